/*
 * Builds a viewer window around one result set and lets the user narrow it with a single
 * condition. Three public constructors delegate to a private one that builds the form, then choose
 * or create the set in shown and hand it to ShowSet, which fills the grid, path, column list and
 * row count. The filter bar's slots write column, operator and negation into condition as the user
 * changes them, but the grid follows only when MakeFilteredSet runs, on checking Filter or
 * pressing Apply. Each filtered set is made from shown, so filters replace one another instead of
 * stacking. The grid only points at a set, so it must be moved to another one before the set it
 * shows is freed.
 */
#include "ui/database_dialogs/viewer/DBViewDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <utility>

#include "app/common/FormRows.h"
#include "app/common/WaitCursor.h"
#include "app/shell/BrowserTab.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/Value.h"
#include "ui/database_dialogs/viewer/FilterBarInput.h"
#include "ui/database_dialogs/viewer/ViewerPlacement.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabasesHost.h"
#include "app/common/UnreadRowsBox.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

namespace {

constexpr uint16_t kCreateResultSetEvent = 128;
// Compared directly with the operator combo box's index, so ListFilterOperators must list the
// operators in the order of their CompareOp numbers, starting at 0.
constexpr int kInOperator = static_cast<int>(CompareOp::In);
constexpr int kShownValues = 10;
const QString kFilterTitle = QStringLiteral("Filter");

QPushButton* IconButton(QWidget* parent, const char* name, const char* icon, const QString& tip) {
    auto* button = Named(new QPushButton(parent), name, tip);
    button->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/") + QLatin1String(icon)));
    return button;
}

}  // namespace

// Runs to its end before the body of the delegating constructor, so the widgets exist when that
// body calls ShowSet. The passed set serves only to place the window here; shown is still null,
// and the slots that need a set return at once.
DBViewDlg::DBViewDlg(Domain** slot, DatabasesHost* host, Database::DBResultSet* passed, QWidget* parent)
    : QDialog(parent), domainSlot(slot), tab(host) {
    setObjectName(QStringLiteral("DBViewDlg"));
    setWindowTitle(QStringLiteral("Selected Rows"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    condition.nodeKind = kFilterCondition;
    condition.dateFormat = FilterCondition::kDefaultDateFormat;
    BuildForm();
    Place(passed);
    FillOperators();
    treeView_DBList->SetFilterColumnCombo(comboBox_filterColumns);
    // This limit counts characters while the literal is checked in bytes, so a text with
    // multi-byte characters can pass here and still be refused by ReadOperand.
    lineEdit_FilterValue->setMaxLength(static_cast<int>(FilterCondition::kLiteralSize));
}

// The title doubles as the name of the set. For column Size with values 3 and 5, any of them,
// taken from the whole table, it reads "Size [3, 5] (Any)"; within the result set it reads "Size
// (3, 5) (Any)".
DBViewDlg::DBViewDlg(Domain** slot, DatabasesHost* host, Database::DBResultSet* resultSet,
                     const std::vector<Value*>& values, bool withinResultSet, const QString& columnName,
                     bool matchAllValues, QWidget* parent)
    : DBViewDlg(slot, host, resultSet, parent) {
    const QString valueText = ValuesText(values);
    const QString title = columnName + (withinResultSet ? QStringLiteral(" (") : QStringLiteral(" [")) + valueText +
                          (withinResultSet ? QStringLiteral(")") : QStringLiteral("]")) +
                          (matchAllValues ? QStringLiteral(" (All)") : QStringLiteral(" (Any)"));
    if (values.empty()) {
        // The caller's set is shown directly and ownedShown stays empty, so the destructor does
        // not free it.
        shown = resultSet;
    } else if (resultSet) {
        WaitCursor wait;
        ActivityScope activity(resultSet->GetPod(), "Create ResultSet", kCreateResultSetEvent);
        ownedShown = resultSet->CreateFromValues(values, matchAllValues, withinResultSet);
        ReportTiming(activity.ElapsedMs());
        // Filtering and the dictionary lookup later take the pod from the shown set, so a newly
        // made set is given its source's pod.
        if (ownedShown) ownedShown->SetPod(resultSet->GetPod());
        shown = ownedShown.get();
    }
    setWindowTitle(title);
    // The name has to be set before ShowSet, which builds the path from the names. With an empty
    // value list this renames the caller's own set.
    if (shown) shown->SetName(title.toStdString());
    ShowSet(host);
}

DBViewDlg::DBViewDlg(Domain** slot, DatabasesHost* host, Database::DBResultSet* source,
                     const std::vector<uint64_t>& keys, QWidget* parent)
    : DBViewDlg(slot, host, source, parent) {
    if (source) {
        WaitCursor wait;
        ActivityScope activity(source->GetPod(), "Create ResultSet", kCreateResultSetEvent);
        ownedShown = source->CreateFromKeys(keys, false);
        ReportTiming(activity.ElapsedMs());
        if (ownedShown) ownedShown->SetPod(source->GetPod());
        shown = ownedShown.get();
    }
    // Only the set's name, and so the last part of the path, becomes "Selected Pivot"; the window
    // keeps the title "Selected Rows" from the delegated constructor.
    if (shown) shown->SetName("Selected Pivot");
    ShowSet(host);
}

DBViewDlg::DBViewDlg(Domain** slot, DatabasesHost* host, Database::DBResultSet* resultSet, const QString& title,
                     QWidget* parent)
    : DBViewDlg(slot, host, resultSet, parent) {
    // This form attaches its grid to the tab but reports no timings.
    tab = nullptr;
    shown = resultSet;
    setWindowTitle(title);
    if (shown) shown->SetName(title.toStdString());
    ShowSet(host);
}

// The grid is a child widget, which the base class deletes only after this class's members are
// gone. Without the detaching here it would outlive the sets it points to.
DBViewDlg::~DBViewDlg() {
    // The pane lets go of the sets before they are freed: the filtered one, then its parent.
    treeView_DBList->SetResultSet(nullptr);
    filtered.reset();
    ownedShown.reset();
}

// Twelve values give ten texts and then " + 2 more...", while exactly ten give no suffix. A null
// entry adds an empty text but still counts as one of the ten.
QString DBViewDlg::ValuesText(const std::vector<Value*>& values) {
    if (values.empty()) return QStringLiteral("NULL");
    QStringList texts;
    for (size_t i = 0; i < values.size() && i < kShownValues; ++i)
        texts.append(values[i] ? QString::fromStdString(values[i]->ToText(nullptr)) : QString());
    QString text = texts.join(QStringLiteral(", "));
    if (values.size() > kShownValues)
        text += QStringLiteral(" + %1 more...").arg(static_cast<qulonglong>(values.size() - kShownValues));
    return text;
}

// Walks from the set up through Parent() and puts each name in front, so a set C under B under A
// gives "A/B/C". A null set gives an empty path.
QString DBViewDlg::PathOf(const Database::DBResultSet* set) {
    QStringList names;
    for (const Database::DBResultSet* s = set; s; s = s->Parent()) names.prepend(QString::fromStdString(s->Name()));
    return names.join(QLatin1Char('/'));
}

void DBViewDlg::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    checkBox_Filter = Named(new QCheckBox(QStringLiteral("Filter:"), this), "checkBox_Filter",
                            QStringLiteral("Filter rows based on specified criteria"));
    comboBox_filterColumns =
        Named(new QComboBox(this), "comboBox_filterColumns", QStringLiteral("Select column to filter on"));
    comboBox_filterColumns->setMinimumWidth(150);
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), this), "checkBox_Not",
                         QStringLiteral("Negate the condition to the right"));
    comboBox_filterOperators = Named(new QComboBox(this), "comboBox_filterOperators",
                                     QStringLiteral("Specify the condition the column must meet"));
    comboBox_filterOperators->setMinimumWidth(150);
    pushButton_ValuesLookup = IconButton(this, "pushButton_ValuesLookup", "query.png",
                                         QStringLiteral("Browse for values in the selected column"));
    pushButton_ValuesLookup->setFixedSize(30, 30);
    pushButton_DictionariesLookup = IconButton(this, "pushButton_DictionariesLookup", "query.png",
                                               QStringLiteral("For the 'IN' condition, browse for dictionaries"));
    pushButton_DictionariesLookup->setFixedSize(30, 30);
    lineEdit_FilterValue = Named(new QLineEdit(this), "lineEdit_FilterValue",
                                 QStringLiteral("Value(s) to match against the condition.\nFor the 'IN' condition, "
                                                "separate values by a comma."));
    lineEdit_FilterValue->setMinimumWidth(200);
    pushButton_Calendar = IconButton(this, "pushButton_Calendar", "calendar.png",
                                     QStringLiteral("For DateTime values, use a calendar to pick a date and time"));
    applyFilterBtn = Named(new QPushButton(QStringLiteral("Apply"), this), "applyFilterBtn",
                           QStringLiteral("Apply any changes made to the left"));
    applyFilterBtn->setFixedSize(80, 30);
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox_Filter, comboBox_filterColumns, checkBox_Not,
                                                      comboBox_filterOperators, pushButton_ValuesLookup,
                                                      pushButton_DictionariesLookup})
        bar->addWidget(w);
    bar->addWidget(lineEdit_FilterValue, 1);
    bar->addWidget(pushButton_Calendar);
    bar->addWidget(applyFilterBtn);
    layout->addLayout(bar);

    treeView_DBList = Named(new DBQueryTreeView(this), "treeView_DBList", QStringLiteral("Rows and columns in the result set"));
    treeView_DBList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeView_DBList->setSelectionBehavior(QAbstractItemView::SelectItems);
    layout->addWidget(treeView_DBList, 1);

    auto* bottom = new QHBoxLayout();
    lineEdit_Rows = Named(new QLineEdit(this), "lineEdit_Rows");
    lineEdit_Rows->setReadOnly(true);
    lineEdit_Rows->setMaximumWidth(200);
    AddFormRow(bottom, "label_Rows", QStringLiteral("Rows"), lineEdit_Rows, QStringLiteral("Rows in the current Result Set"), 0);
    lineEdit_Path = Named(new QLineEdit(this), "lineEdit_Path");
    lineEdit_Path->setReadOnly(true);
    AddFormRow(bottom, "label_Path", QStringLiteral("Path:"), lineEdit_Path, QStringLiteral("Result set tree path"));
    layout->addLayout(bottom);

    // These three start disabled and are switched by the slots: the dictionary button by the In
    // operator, the calendar by a DATETIME column and Apply by the Filter check box.
    pushButton_DictionariesLookup->setEnabled(false);
    pushButton_Calendar->setEnabled(false);
    applyFilterBtn->setEnabled(false);

    connect(checkBox_Filter, &QCheckBox::stateChanged, this, &DBViewDlg::OnFilterStateChanged);
    connect(checkBox_Not, &QCheckBox::stateChanged, this, &DBViewDlg::OnNotStateChanged);
    connect(comboBox_filterColumns, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DBViewDlg::on_actionFilterColumnIndexChanged);
    connect(comboBox_filterOperators, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DBViewDlg::on_actionFilterOperatorIndexChanged);
    connect(lineEdit_FilterValue, &QLineEdit::textChanged, this, &DBViewDlg::on_actionFilterTextChanged);
    connect(pushButton_ValuesLookup, &QPushButton::clicked, this, &DBViewDlg::OnValuesLookupBtnClicked);
    connect(pushButton_DictionariesLookup, &QPushButton::clicked, this, &DBViewDlg::OnDictionariesLookupBtnClicked);
    connect(pushButton_Calendar, &QPushButton::clicked, this, &DBViewDlg::OnCalendarBtnClicked);
    connect(applyFilterBtn, &QPushButton::clicked, this, &DBViewDlg::OnApplyFilterBtnClicked);
    connect(treeView_DBList, &DBQueryTreeView::updateResultSetSignal, this, [this] {
        if (shown) ShowRowCount(shown);
    });
}

// The depth comes from the set handed in, not from the one made from it, and counts as 0 without a
// set.
void DBViewDlg::Place(const Database::DBResultSet* passed) {
    const int depth = passed ? passed->GetDepth() : 0;
    setGeometry(ViewerPlacement::ViewerGeometry(depth, ViewerPlacement::AvailableAreaAtPointer()));
}

// The slots are already connected here. Adding the first operator to the empty combo box selects
// it, which runs on_actionFilterOperatorIndexChanged(0) and gives condition its starting operator.
// The columns follow later, in ShowSet, once there is a set to ask.
void DBViewDlg::FillOperators() {
    comboBox_filterColumns->clear();
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    for (const auto& entry : operators) comboBox_filterOperators->addItem(QString::fromStdString(entry.second));
}

// Needs shown to be settled and named. When no set could be made, the form stays empty and the
// slots that work on the set do nothing.
void DBViewDlg::ShowSet(DatabasesHost* host) {
    if (!shown) return;
    lineEdit_Path->setText(PathOf(shown));
    treeView_DBList->AttachToTab(host, nullptr);
    treeView_DBList->SetFilterValueEdit(lineEdit_FilterValue);
    treeView_DBList->SetFilterColumnCombo(comboBox_filterColumns);
    treeView_DBList->SetResultSet(shown);
    std::vector<ColumnRecord> columns;
    shown->GetColumnRecords(&columns);
    // Items go in by column position, the index the filter slots use to look the column up again.
    // When the combo box is empty, the first item becomes current and its slot puts that column
    // into condition, which works only because shown is already set.
    for (const ColumnRecord& column : columns) comboBox_filterColumns->addItem(QString::fromStdString(column.Name()));
    // Read once, when the viewer opens; a later change of the host's choice does not reach this
    // viewer. Without a host it stays 0.
    if (host) matchAll = host->Is3DMatchAll() ? 1 : 0;
    ShowRowCount(shown);
}

// The L in the format groups digits by locale, so 1234567 reads 1,234,567 in an English one. A
// null set counts as 0 rows.
void DBViewDlg::ShowRowCount(const Database::DBResultSet* set) {
    lineEdit_Rows->setText(QStringLiteral("%L1").arg(set ? set->RowCount() : 0u));
}

void DBViewDlg::ReportTiming(uint64_t ms) {
    if (tab && tab->HostTab()) tab->HostTab()->ShowTiming(ms);
}

// Callers must have checked that shown is not null. The new set is kept in a local until it is
// accepted, so a refused text or unreadable rows return false with the grid and the previous
// filtered set still in place. In the second case condition already holds the new operand.
bool DBViewDlg::MakeFilteredSet() {
    if (!FilterBar::ReadOperand(this, kFilterTitle, lineEdit_FilterValue->text(), &condition)) return false;
    std::unique_ptr<Database::DBResultSet> made;
    {
        WaitCursor wait;
        ActivityScope activity(shown->GetPod(), "Create ResultSet", kCreateResultSetEvent);
        made = shown->CreateFromFilter(&condition, matchAll == 1);
        ReportTiming(activity.ElapsedMs());
    }
    // Rows that could not be read are not "no rows": the grid keeps what it showed.
    if (Ui::RefuseUnreadRows(this, QStringLiteral("Create ResultSet"), made.get())) return false;
    if (made) made->SetPod(shown->GetPod());
    // The grid moves to the new set first, because the assignment on the next line frees the old
    // filtered set it was showing.
    treeView_DBList->SetResultSet(made.get());
    filtered = std::move(made);
    ShowRowCount(filtered.get());
    return true;
}

// If the text is refused on checking, the box stays checked and Apply stays enabled, so the user
// can correct the text and press Apply.
void DBViewDlg::OnFilterStateChanged(int state) {
    const bool on = state == Qt::Checked;
    applyFilterBtn->setEnabled(on);
    if (!shown) return;
    if (on) {
        MakeFilteredSet();
        return;
    }
    // The grid must be back on the unfiltered set before the filtered one is freed.
    treeView_DBList->SetResultSet(shown);
    filtered.reset();
    ShowRowCount(shown);
    shown->ClearSortState();
}

// Changes only the condition; the rows shown stay as they are until the next filter is made.
void DBViewDlg::OnNotStateChanged(int state) { condition.negate = state == Qt::Checked ? 1 : 0; }

// The index is a position in the set, which is not the same as the column's own number, so the
// number is looked up and stored separately. An emptied combo box reports -1, which is ignored.
void DBViewDlg::on_actionFilterColumnIndexChanged(int index) {
    if (!shown || index < 0) return;
    const auto position = static_cast<uint16_t>(index);
    const ColumnRecord column = shown->GetColumnRecordAt(position);
    condition.columnNumber = shown->GetColumnNumber(position);
    condition.columnId = column.Id();
    condition.columnName = column.Name();
    pushButton_Calendar->setEnabled(static_cast<DataType>(column.dataType) == DataType::DATETIME);
}

void DBViewDlg::on_actionFilterOperatorIndexChanged(int index) {
    if (index < 0) return;
    // The list position is stored as the operator's number, under the same ordering rule as
    // kInOperator.
    condition.op = static_cast<uint8_t>(index);
    pushButton_DictionariesLookup->setEnabled(index == kInOperator);
}

void DBViewDlg::on_actionFilterTextChanged(const QString&) {
    // The text is read, strictly, when a filter is made from it (Apply, or checking Filter).
}

void DBViewDlg::OnValuesLookupBtnClicked() {
    if (!shown) return;
    const int index = comboBox_filterColumns->currentIndex();
    if (index < 0) return;
    TagColumn* column = shown->FindColumn(shown->GetColumnNumber(static_cast<uint16_t>(index)));
    if (!column) return;
    ViewValuesDlg values(domainSlot, column, shown, this);
    values.exec();
    const QStringList chosen = values.GetSelectedValues();
    // In takes the whole choice and adds it to the text, while other operators have room for one
    // value and replace it. With "3" in the field and 5 and 7 chosen, In gives "3,5,7" and the
    // others give "5".
    if (comboBox_filterOperators->currentIndex() == kInOperator) {
        FilterBar::AppendItems(lineEdit_FilterValue, chosen.join(QLatin1Char(',')));
    } else {
        lineEdit_FilterValue->setText(chosen.isEmpty() ? QString() : chosen.front());
    }
}

void DBViewDlg::OnDictionariesLookupBtnClicked() {
    if (!shown || !shown->GetPod()) return;
    FilterBar::AppendItems(lineEdit_FilterValue, FilterBar::ChooseDictionaryItems(shown->GetPod(), this));
}

// The date is written in condition's own format, the one ReadOperand later reads it with, and it
// replaces the text instead of being appended.
void DBViewDlg::OnCalendarBtnClicked() {
    QString text;
    if (FilterBar::PickDateTimeText(condition.dateFormat, this, &text)) lineEdit_FilterValue->setText(text);
}

void DBViewDlg::OnApplyFilterBtnClicked() {
    if (!shown) return;
    MakeFilteredSet();
}
