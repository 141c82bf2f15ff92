/*
 * Lists the logger sets of the current pod and opens the one that is double-clicked in the message
 * table beside the list. A refresh stores each vorlet's ID in its list item, and the double-click
 * reads that ID back, checks the record again and hands it to the message view. The refresh also
 * empties the message table, so the two panes do not show different pods. The current domain and
 * pod are asked for through the base class at each use and are not kept here.
 */
#include "app/tabs/LogsTab.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <vector>

#include "app/shell/DomainTab.h"
#include "app/tabs/LogInstanceTreeWidget.h"
#include "app/tabs/LogMessageTreeView.h"
#include "engine/objects/Pod.h"
#include "engine/values/NameTables.h"

namespace {

// The same subtype filters the pod's listing and the check on double-click, so both must go on
// using this constant.
constexpr uint16_t kLoggerSubtype = 8;

bool IsLogger(const VorletRecord& record) {
    return record.type == VorletTypes::Set && record.subtype == kLoggerSubtype;
}

}  // namespace

// BuildForm has to come first, because it creates the widgets and actions that are connected here.
// The on_ slots are connected by hand although their names fit Qt's connectSlotsByName pattern;
// calling that here as well would run each of them twice per signal.
LogsTab::LogsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
                 DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent) {
    BuildForm();
    // The list's context menu policy is ActionsContextMenu, so adding the actions to the widget is
    // what puts them in its right-click menu.
    treeWidget_LogInstances->addAction(actionCreate_Query);
    treeWidget_LogInstances->addAction(actionPerform_Select_all_Query);
    connect(treeWidget_LogInstances, &QTreeWidget::itemDoubleClicked, this,
            &LogsTab::OnLogInstancesItemDoubleClicked);
    connect(pushButton_TestLogging, &QPushButton::clicked, this,
            &LogsTab::on_pushButton_TestLogging_clicked);
    connect(actionCreate_Query, &QAction::triggered, this, &LogsTab::on_actionCreate_Query_triggered);
    connect(actionPerform_Select_all_Query, &QAction::triggered, this,
            &LogsTab::on_actionPerform_Select_all_Query_triggered);
    // Index 0 is the log list and index 1 the message table, in the order BuildForm creates them.
    // Spare width is shared 2 to 7 between them.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 7);
}

void LogsTab::BuildForm() {
    setObjectName(QStringLiteral("LogsTab"));
    resize(840, 468);
    setWindowTitle(QStringLiteral("LogsTab"));
    setToolTip(QStringLiteral("Display 'Log' Vorlets for the currently selected Pod."));
    auto* layout = new QVBoxLayout(this);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The button row below has no vertical stretch, so extra height goes to the splitter.
    policy.setVerticalStretch(1);
    splitter->setSizePolicy(policy);
    // A widget created with the splitter as its parent becomes its next pane, so creation order
    // decides left and right.
    treeWidget_LogInstances = new LogInstanceTreeWidget(splitter);
    treeWidget_LogInstances->setObjectName(QStringLiteral("treeWidget_LogInstances"));
    treeWidget_LogInstances->setColumnCount(1);
    treeWidget_LogInstances->setHeaderLabels({QStringLiteral("Log Instances")});
    // Double-click is left out of the edit triggers and, two lines on, out of expanding, so that
    // it only opens the log.
    treeWidget_LogInstances->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed);
    treeWidget_LogInstances->setExpandsOnDoubleClick(false);
    treeWidget_LogInstances->setContextMenuPolicy(Qt::ActionsContextMenu);
    treeView_LogMessages = new LogMessageTreeView(splitter);
    treeView_LogMessages->setObjectName(QStringLiteral("treeView_LogMessages"));
    treeView_LogMessages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeView_LogMessages->setSelectionBehavior(QAbstractItemView::SelectItems);
    layout->addWidget(splitter);

    auto* row = new QHBoxLayout();
    row->addStretch();
    label_RowInfo = new QLabel(this);
    label_RowInfo->setObjectName(QStringLiteral("label_RowInfo"));
    row->addWidget(label_RowInfo);
    pushButton_TestLogging = new QPushButton(QStringLiteral("Test Logging..."), this);
    pushButton_TestLogging->setObjectName(QStringLiteral("pushButton_TestLogging"));
    row->addWidget(pushButton_TestLogging);
    auto* countLabel = new QLabel(QStringLiteral("Messages to create:"), this);
    countLabel->setObjectName(QStringLiteral("label"));
    row->addWidget(countLabel);
    spinBox_LogMessageCount = new QSpinBox(this);
    spinBox_LogMessageCount->setObjectName(QStringLiteral("spinBox_LogMessageCount"));
    // The upper limit stays below the largest int, 2,147,483,647, which is what QSpinBox can hold.
    spinBox_LogMessageCount->setRange(0, 999999999);
    spinBox_LogMessageCount->setSingleStep(100);
    spinBox_LogMessageCount->setValue(1000000);
    row->addWidget(spinBox_LogMessageCount);
    layout->addLayout(row);

    actionCreate_Query = new QAction(QStringLiteral("Create Query..."), this);
    actionCreate_Query->setObjectName(QStringLiteral("actionCreate_Query"));
    actionCreate_Query->setToolTip(QStringLiteral("Create Query"));
    actionPerform_Select_all_Query = new QAction(QStringLiteral("Perform Select-all Query"), this);
    actionPerform_Select_all_Query->setObjectName(QStringLiteral("actionPerform_Select_all_Query"));
    actionPerform_Select_all_Query->setToolTip(QStringLiteral("Perform Select-all Query"));
}

// Acts only when the index is this tab's own, so activating another tab does not reload the list.
void LogsTab::OnTabActivated(int index) {
    if (CurrentDomain() && index == TabIndex()) RefreshLogInstances();
}

// Clears the list before looking for a pod, so with no pod selected it ends up empty rather than
// keeping the entries of the previous one.
void LogsTab::RefreshLogInstances() {
    treeWidget_LogInstances->clear();
    Pod* pod = GetCurrentPod();
    if (pod) {
        std::vector<VorletRecord> records;
        // The pod does the filtering by class, type and subtype; whatever it puts into records
        // becomes one item each.
        pod->ListVorlets(VorletClasses::SemiPrivate, VorletTypes::Set, kLoggerSubtype, records);
        const QIcon icon(QStringLiteral(":/VorletBrowser/Resources/icon_orange.bmp"));
        for (const VorletRecord& record : records) {
            // Name and count are not read from the log yet.
            const QString name = QStringLiteral("<Unknown Log>");
            const uint64_t items = 0;
            auto* item = new QTreeWidgetItem(treeWidget_LogInstances);
            item->setText(0, QStringLiteral("%1 (%2 Items)").arg(name).arg(items));
            item->setIcon(0, icon);
            // An edited name lives only in the item's text, and the next refresh replaces it.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            // The ID is stored as quint64 so that toULongLong gets it back whole in the slots
            // below.
            item->setData(0, Qt::UserRole, QVariant::fromValue<quint64>(record.id));
            item->setExpanded(true);
        }
    }
    // Runs with or without a pod. It leaves the table without columns until LoadLog creates a new
    // model.
    treeView_LogMessages->ClearMessages();
}

void LogsTab::OnLogInstancesItemDoubleClicked(QTreeWidgetItem* item, int) {
    if (!item) return;
    bool converted = false;
    VorletID id = item->data(0, Qt::UserRole).toULongLong(&converted);
    // An ID that cannot be read becomes 0 and still goes through the record lookup below, which
    // decides whether anything opens.
    if (!converted) id = 0;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    VorletRecord record;
    // LoadLog does not check the kind, so this test keeps other vorlets out. The record is fetched
    // anew, not remembered from the refresh; if the lookup fails, the table stays as it was.
    if (!pod->GetVorletRecord(id, record) || !IsLogger(record)) return;
    treeView_LogMessages->LoadLog(CurrentDomain(), id);
}

void LogsTab::on_pushButton_TestLogging_clicked() {
    if (!GetCurrentPod()) return;
    bool converted = false;
    // Parses the displayed text in base 10, so a prefix or suffix set on the spin box would make
    // the conversion fail. A count of 0, which the range allows, returns before the refresh.
    const qlonglong count = spinBox_LogMessageCount->text().toLongLong(&converted, 10);
    if (!converted || count <= 0) return;
    // Qt keeps override cursors on a stack, so each set needs one restore; a return between the
    // two would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    RefreshLogInstances();
}

void LogsTab::on_actionCreate_Query_triggered() {
    const QList<QTreeWidgetItem*> selected = treeWidget_LogInstances->selectedItems();
    // first() must not be called on an empty list.
    if (selected.isEmpty()) return;
    // Queries over log messages are not built; the ID is all there is to read.
    const VorletID id = selected.first()->data(0, Qt::UserRole).toULongLong();
    Q_UNUSED(id);
}

void LogsTab::on_actionPerform_Select_all_Query_triggered() {}
