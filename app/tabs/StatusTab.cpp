/*
 * Gathers one set of statistics from the current pod and shows it as a tree of groups, a table of
 * the clicked group's rows and a chart of those rows. Refresh fills the statistics member and the
 * tree; a click looks the group up by its text in StatusGroupRows, fills the table and chartRows
 * through AddRow, then rebuilds the chart. Clicks read the stored statistics and not the pod, so
 * their numbers date from the last refresh. Chart kind, theme and legend settings live in members
 * because the chart view is replaced for each new group or kind.
 */
#include "app/tabs/StatusTab.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QPieSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <iterator>

#include "app/shell/DomainTab.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodHeader.h"

using namespace QtCharts;

namespace {

// These strings are both the text in the first column of the tree and the keys StatusGroupRows
// compares with, so Refresh and the lookup must use the same constants or a click finds no rows.
const QString kDomainName = QStringLiteral("Domain Name");
const QString kPodName = QStringLiteral("Pod Name");
const QString kClasses = QStringLiteral("Vorlet Classes");
const QString kTypes = QStringLiteral("Vorlet Types");
const QString kFileTypes = QStringLiteral("File Vorlet Types");
const QString kAttributes = QStringLiteral("Vorlet Attributes");
const QString kFragmentation = QStringLiteral("Vorlet Fragmentation");
const QString kTags = QStringLiteral("Tags");
const QString kBlocks = QStringLiteral("Vorlet Blocks");

// Indexed by the position in comboBoxTheme, so the order must match the items the constructor
// adds: index 3 is Brown Sand in both.
constexpr QChart::ChartTheme kThemes[] = {
    QChart::ChartThemeDark,         QChart::ChartThemeBlueIcy,       QChart::ChartThemeLight,
    QChart::ChartThemeBrownSand,    QChart::ChartThemeBlueCerulean,  QChart::ChartThemeBlueNcs,
    QChart::ChartThemeHighContrast, QChart::ChartThemeQt};
constexpr Qt::AlignmentFlag kLegendAlignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignTop, Qt::AlignBottom};

// The attribute counter of a bit, or of the first counter nothing fills for -1.
uint32_t AttributeCount(const TableStatistics& s, int bit) {
    // The place of a bit in kStatisticsAttributeBits is also the index of its counter in
    // s.attributes. A bit found at place 5 reads s.attributes[5]; one that is not listed gives 0
    // instead of reading past the end.
    const auto* begin = std::begin(kStatisticsAttributeBits);
    const auto* end = std::end(kStatisticsAttributeBits);
    const auto* found = std::find(begin, end, bit);
    return found == end ? 0 : s.attributes[found - begin];
}

QString Count(uint64_t n) {
    // The L asks for the locale's digit grouping, so 1234567 reads 1,234,567 under an English
    // locale.
    return QStringLiteral("%L1").arg(n);
}

}  // namespace

// Builds rows only from counters already gathered, without touching the pod. Rows with a count of
// 0 are kept, so a group shows the same set of rows whatever the pod holds.
std::vector<StatusRow> StatusGroupRows(const QString& group, const TableStatistics& s) {
    auto row = [](const char* label, uint64_t count) { return StatusRow{QString::fromLatin1(label), count}; };
    if (group == kClasses) {
        return {row("Public Vorlets", s.publicEntries), row("Private Vorlets", s.privateEntries),
                row("Semi-Private Vorlets", s.semiPrivateEntries), row("System Vorlets", s.systemEntries)};
    }
    if (group == kTypes) {
        return {row("File Vorlets", s.fileObjects),         row("Managed Vorlets", s.otherObjects),
                row("Activator Vorlets", s.activators),     row("Collection Vorlets", s.collections),
                row("Configuration Vorlets", s.configurations), row("Connector Vorlets", s.connectors),
                row("Database Vorlets", s.databaseLists),   row("Link Vorlets", s.links),
                row("List Vorlets", s.otherLists),          row("Lock Vorlets", s.locks),
                row("Marker Vorlets", s.markers),           row("Media Points Vorlets", s.mediaPoints),
                row("Menu Vorlets", s.menus),               row("Policy Vorlets", s.policies),
                row("Reference Vorlets", s.references),     row("Schema Vorlets", s.schemas),
                row("Set Vorlets", s.sets),                 row("Tag Vorlets", s.tagObjects),
                row("Trigger Vorlets", s.triggers),         row("Workflow Vorlets", s.workflows)};
    }
    if (group == kFileTypes) {
        static const char* const kKinds[] = {"Audio Vorlets",  "Document Vorlets", "Image Vorlets",
                                             "Message Vorlets", "Script Vorlets",  "Software Vorlets",
                                             "Structured-Data Vorlets", "Text Vorlets", "Video Vorlets",
                                             "Special Vorlets"};
        std::vector<StatusRow> rows;
        // Slot 0 of fileKinds is the unknown kind, so label i takes slot i + 1: Audio at i = 0
        // reads slot 1 and Special at i = 9 reads slot 10. A label added to kKinds has to follow
        // the order of those slots.
        for (size_t i = 0; i < std::size(kKinds); ++i) rows.push_back(row(kKinds[i], s.fileKinds[i + 1].count));
        rows.push_back(row("Unknown Vorlets", s.fileKinds[0].count));
        return rows;
    }
    if (group == kAttributes) {
        // Bit -1: "Partial" has no counter that the statistics fill.
        static const std::pair<const char*, int> kAttributeRows[] = {
            {"Activated Vorlets", 0},        {"Appendable Vorlets", 1},     {"Bootable Vorlets", 3},
            {"Compressed Vorlets", 6},       {"Deleted Vorlets", 7},        {"Derived Vorlets", 8},
            {"Disposable Vorlets", 9},       {"Encrypted Vorlets", 10},     {"Multiple Tags Vorlets", 16},
            {"Memcached Vorlets", 14},       {"Metered Vorlets", 15},       {"Partial Vorlets", -1},
            {"Point-Generator Vorlets", 18}, {"Prepended Vorlets", 19},     {"Quarantined Vorlets", 20},
            {"Read-Only Vorlets", 12},       {"Read-Protected Vorlets", 21}, {"Replicant Vorlets", 22},
            {"Self-Destruct Vorlets", 23},   {"Single-Copy Vorlets", 24},   {"Versioned Vorlets", 28},
            {"Write-Protected Vorlets", 29}};
        std::vector<StatusRow> rows;
        // Rows come out in display order, not bit order: Read-Only, bit 12, stands between bits 20
        // and 21. Each label carries its own bit, so rows can be moved freely.
        for (const auto& [label, bit] : kAttributeRows) rows.push_back(row(label, AttributeCount(s, bit)));
        return rows;
    }
    if (group == kFragmentation) {
        return {row("Unfragmented Vorlets", s.unfragmented), row("Slightly Fragmented Vorlets", s.smallList),
                row("Moderately Fragmented Vorlets", s.mediumList), row("Highly Fragmented Vorlets", s.largeList)};
    }
    if (group == kTags) {
        // The second figure is derived: 100 entries with 30 tagged give 70. It goes into an
        // unsigned count, so tagged must not exceed entries.
        return {row("Vorlets with tags", s.tagged), row("Vorlets without tags", s.entries - s.tagged)};
    }
    if (group == kBlocks) {
        return {row("Public Vorlet Blocks", s.publicBlocks), row("Private Vorlet Blocks", s.privateBlocks),
                row("Semi-Private Vorlet Blocks", s.semiPrivateBlocks),
                row("System Vorlet Blocks", s.systemBlocks)};
    }
    return {};
}

StatusTab::StatusTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls,
                     DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, controls, parent) {
    // The form comes first because everything after it uses its widgets. The boxes are filled
    // before their signals are connected, since the first item added to an empty combo box makes
    // index 0 current and emits currentIndexChanged.
    BuildForm();
    comboBoxChartType->addItems({QStringLiteral("Bar Graph"), QStringLiteral("Pie Chart")});
    comboBoxTheme->addItems({QStringLiteral("Dark"), QStringLiteral("Blue Icy"), QStringLiteral("Light"),
                             QStringLiteral("Brown Sand"), QStringLiteral("Blue Cerulean"),
                             QStringLiteral("Blue Ncs"), QStringLiteral("High Contrast"), QStringLiteral("Qt")});
    comboBoxLegend->addItems({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Top"),
                              QStringLiteral("Bottom"), QStringLiteral("None")});
    connect(treeWidget_MainList, &QTreeWidget::itemClicked, this, &StatusTab::OnMainListItemClicked);
    connect(comboBoxChartType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &StatusTab::on_actionChartTypeChanged);
    connect(comboBoxTheme, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &StatusTab::on_actionThemeChanged);
    connect(comboBoxLegend, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &StatusTab::on_actionLegendChanged);
    connect(pushButton_Refresh, &QPushButton::clicked, this, &StatusTab::on_pushButton_Refresh_clicked);
    // Builds a first chart with no rows, because the theme and legend slots return early without a
    // chart view. It needs only the form, not statsModel, which is made just after.
    on_actionChartTypeChanged(0);

    statsModel = new QStandardItemModel(0, 2, this);
    statsModel->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Count")});
    tableView_StatsList->setModel(statsModel);
    // The view does not delete the selection model that setModel made for it.
    QItemSelectionModel* made = tableView_StatsList->selectionModel();
    // The new selection model is set before the old one is deleted, so the view is not left
    // pointing at a deleted object. The tab owns the new one as its parent.
    tableView_StatsList->setSelectionModel(new QItemSelectionModel(statsModel, this));
    delete made;
}

StatusTab::~StatusTab() = default;

void StatusTab::BuildForm() {
    setObjectName(QStringLiteral("StatusTab"));
    resize(929, 878);
    setToolTip(QStringLiteral("Display status information about the currently selected Pod."));
    auto* layout = new QHBoxLayout(this);
    auto* horizontalSplitter = new QSplitter(Qt::Horizontal, this);
    horizontalSplitter->setObjectName(QStringLiteral("horizontalSplitter"));
    layout->addWidget(horizontalSplitter);

    // A widget created with a splitter as its parent becomes the next pane, so creation order
    // decides the indices used by setStretchFactor: left is pane 0 and right is pane 1.
    auto* left = new QWidget(horizontalSplitter);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto* verticalSplitter = new QSplitter(Qt::Vertical, left);
    verticalSplitter->setObjectName(QStringLiteral("verticalSplitter"));
    treeWidget_MainList = new QTreeWidget(verticalSplitter);
    treeWidget_MainList->setObjectName(QStringLiteral("treeWidget_MainList"));
    treeWidget_MainList->setColumnCount(2);
    treeWidget_MainList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Total Count")});
    treeWidget_MainList->setToolTip(QStringLiteral("List of available statistics for the pod"));
    treeWidget_MainList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    treeWidget_MainList->header()->setResizeContentsPrecision(100);
    treeWidget_MainList->header()->setStretchLastSection(false);
    tableView_StatsList = new QTableView(verticalSplitter);
    tableView_StatsList->setObjectName(QStringLiteral("tableView_StatsList"));
    tableView_StatsList->setToolTip(QStringLiteral("Values for the selected statistic"));
    tableView_StatsList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableView_StatsList->horizontalHeader()->setResizeContentsPrecision(100);
    tableView_StatsList->horizontalHeader()->setStretchLastSection(false);
    verticalSplitter->setStretchFactor(0, 1);
    verticalSplitter->setStretchFactor(1, 2);
    leftColumn->addWidget(verticalSplitter);
    auto* buttons = new QHBoxLayout();
    pushButton_Refresh = new QPushButton(QStringLiteral("Refresh"), left);
    pushButton_Refresh->setObjectName(QStringLiteral("pushButton_Refresh"));
    buttons->addWidget(pushButton_Refresh);
    buttons->addStretch();
    leftColumn->addLayout(buttons);

    auto* right = new QWidget(horizontalSplitter);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    graphLayout = new QVBoxLayout();
    graphLayout->setObjectName(QStringLiteral("graphLayout"));
    // The place for the chart, empty until on_actionChartTypeChanged adds a view. The stretch of 1
    // gives it the spare height over the row of choices below.
    rightColumn->addLayout(graphLayout, 1);
    auto* choices = new QHBoxLayout();
    // Adds a label and a box to the row in call order. A null tip leaves both without a tool tip.
    auto addBox = [&](const char* text, const char* name, const char* tip) {
        auto* label = new QLabel(QString::fromLatin1(text), right);
        auto* box = new QComboBox(right);
        box->setObjectName(QString::fromLatin1(name));
        if (tip) {
            label->setToolTip(QString::fromLatin1(tip));
            box->setToolTip(QString::fromLatin1(tip));
        }
        choices->addWidget(label);
        choices->addWidget(box);
        return box;
    };
    comboBoxChartType = addBox("Chart Type:", "comboBoxChartType", "Type of chart to display the statistics");
    comboBoxTheme = addBox("   Theme: ", "comboBoxTheme", "Color scheme for the chart");
    comboBoxLegend = addBox("   Legend:", "comboBoxLegend", "Where to display the legend");
    checkBoxAntiAliasing = new QCheckBox(QStringLiteral("Anti-aliasing"), right);
    checkBoxAntiAliasing->setObjectName(QStringLiteral("checkBoxAntiAliasing"));
    checkBoxAntiAliasing->setChecked(true);
    checkBoxAntiAliasing->setToolTip(QStringLiteral("Smooth out the chart"));
    choices->addWidget(checkBoxAntiAliasing);
    choices->addStretch();
    rightColumn->addLayout(choices);
    horizontalSplitter->setStretchFactor(0, 1);
    horizontalSplitter->setStretchFactor(1, 2);
}

void StatusTab::OnTabActivated(int index) {
    // A refresh gathers the statistics anew, so it runs only when this very tab is activated and a
    // domain is present.
    if (CurrentDomain() && index == TabIndex()) Refresh();
}

void StatusTab::on_pushButton_Refresh_clicked() {
    Refresh();
}

// Gathers the statistics, then rebuilds the tree from them. Without a domain or pod it returns
// before anything is cleared, so the earlier figures stay on screen.
void StatusTab::Refresh() {
    Domain* domain = CurrentDomain();
    Pod* pod = domain ? domain->GetPod() : nullptr;
    if (!pod) return;
    pod->GetStatistics(statistics);

    treeWidget_MainList->clear();
    statsModel->removeRows(0, statsModel->rowCount());
    // Goes back to 0 together with the removed rows, because AddRow uses it as the insert
    // position.
    rowCounter = 0;

    const PodHeader* header = pod->Header();
    const QBrush named(QColor(255, 200, 70));
    const QIcon icon(QStringLiteral(":/VorletBrowser/Resources/icon_purple.bmp"));
    auto add = [&](const QString& name, const QString& total) {
        return new QTreeWidgetItem(treeWidget_MainList, QStringList{name, total});
    };
    // A pod without a header still gets both items, with blank text, so they keep places 0 and 1,
    // which the icon loop below relies on.
    for (const auto& [name, text] :
         {std::pair{kDomainName, header ? QString::fromLatin1(header->DomainName().c_str()) : QString()},
          std::pair{kPodName, header ? QString::fromLatin1(header->PodName().c_str()) : QString()}}) {
        QTreeWidgetItem* item = add(name, text);
        item->setBackground(0, named);
        item->setBackground(1, named);
    }
    QTreeWidgetItem* classes = add(kClasses, Count(statistics.entries));
    add(kTypes, QString());
    add(kFileTypes, QString());
    add(kAttributes, QString());
    add(kFragmentation, QString());
    add(kTags, Count(statistics.tagTotal));
    add(kBlocks, Count(statistics.blocks));
    // Starts at 2 to pass over the domain and pod names, so the seven groups at 2 to 8 get the
    // icon. Another item added above the groups would shift this start.
    for (int i = 2; i < treeWidget_MainList->topLevelItemCount(); ++i) {
        treeWidget_MainList->topLevelItem(i)->setIcon(0, icon);
    }
    classes->setSelected(true);

    if (DomainTab* tab = GetDomainTab()) tab->UpdateCurrentPodItem();
}

void StatusTab::OnMainListItemClicked(QTreeWidgetItem* item, int) {
    if (!item) return;
    const QString group = item->text(0);
    std::vector<StatusRow> rows = StatusGroupRows(group, statistics);
    // The domain and pod name items have no rows, so a click on them leaves the table and the
    // chart as they were.
    if (rows.empty()) return;
    statsModel->setHeaderData(0, Qt::Horizontal, group);
    statsModel->removeRows(0, statsModel->rowCount());
    rowCounter = 0;
    chartRows.clear();
    for (const StatusRow& row : rows) AddRow(row);
    // Passing the current kind redraws the chart without switching between bar and pie. It must
    // follow the loop that fills chartRows, its only source of data.
    on_actionChartTypeChanged(chartType);
}

// Adds the row to the table as formatted text and to chartRows as a raw number, keeping both in
// the same order. rowCounter has to equal the table's row count, because an insert position beyond
// the end adds nothing.
void StatusTab::AddRow(const StatusRow& row) {
    statsModel->insertRow(rowCounter);
    statsModel->setData(statsModel->index(rowCounter, 0), row.label);
    statsModel->setData(statsModel->index(rowCounter, 1), Count(row.count));
    chartRows.push_back(row);
    ++rowCounter;
}

void StatusTab::ApplyLegend(QChart* chart) const {
    chart->legend()->setVisible(legendVisible);
    chart->legend()->setAlignment(legendAlignment);
}

// Builds a new chart from chartRows: 0, the first item of comboBoxChartType, gives bars and any
// other value a pie.
void StatusTab::on_actionChartTypeChanged(int type) {
    chartType = type;
    // The view owns its chart, and the chart its series and axis, so this one delete frees them
    // all and also takes the view out of graphLayout. On the first call the pointer is null, which
    // delete ignores.
    delete chartView;
    chartView = nullptr;
    const bool antiAliasing = checkBoxAntiAliasing->isChecked();

    auto* chart = new QChart();
    if (chartType == 0) {
        auto* axis = new QValueAxis();
        auto* series = new QBarSeries();
        uint64_t largest = 0;
        for (const StatusRow& row : chartRows) {
            // One set per row, each with a single value, gives the rows their own legend entries.
            auto* set = new QBarSet(row.label);
            *set << static_cast<qreal>(row.count);
            series->append(set);
            largest = std::max(largest, row.count);
        }
        // The extra 1 percent keeps the tallest bar just below the upper edge: a largest count of
        // 200 gives a range of 0 to 202.
        axis->setRange(0, 1.01 * static_cast<qreal>(largest));
        series->setLabelsVisible(true);
        chart->addSeries(series);
        chart->setAnimationOptions(QChart::SeriesAnimations);
        ApplyLegend(chart);
        chart->setTheme(theme);
        chart->addAxis(axis, Qt::AlignLeft);
        // attachAxis works only once the series and the axis are in the same chart, so addSeries
        // and addAxis must both come first.
        series->attachAxis(axis);
    } else {
        auto* series = new QPieSeries();
        for (const StatusRow& row : chartRows) series->append(row.label, static_cast<qreal>(row.count));
        chart->addSeries(series);
        ApplyLegend(chart);
        chart->setTheme(theme);
    }
    chartView = new QChartView(chart, this);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setRenderHint(QPainter::Antialiasing, antiAliasing);
    graphLayout->addWidget(chartView);
}

// Stores the theme as well as applying it, so charts built later use it too. The range check also
// covers -1, which a combo box sends when no item is current.
void StatusTab::on_actionThemeChanged(int index) {
    if (!chartView || index < 0 || index >= static_cast<int>(std::size(kThemes))) return;
    theme = kThemes[index];
    chartView->chart()->setTheme(theme);
}

void StatusTab::on_actionLegendChanged(int index) {
    if (!chartView || index < 0) return;
    // Left to Bottom are indices 0 to 3 and pick an alignment. None is index 4, past the end of
    // the array, so it hides the legend and leaves legendAlignment as it was.
    if (index < static_cast<int>(std::size(kLegendAlignments))) {
        legendAlignment = kLegendAlignments[index];
        legendVisible = true;
    } else {
        legendVisible = false;
    }
    ApplyLegend(chartView->chart());
}
