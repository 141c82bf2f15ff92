/*
 * Shows a database result set as a flat, sortable grid and turns menu choices, header clicks and
 * double clicks into work on it. AttachToTab wires the view to its host, and SetResultSet puts a
 * new model over the given rows. Menu actions are found by object name and go to the operations
 * object first, with a message box as the fallback. A double click drills down to the source rows
 * of a pivot cell, the rows that share a value, or the rows where the column is empty. The view
 * deletes its model but not the result set, which must therefore stay alive while it is shown.
 */
#include "ui/result_grid/DBQueryTreeView.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <set>
#include <string>

#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/Domain.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/platform/Status.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/WorkQueue.h"
#include "ui/result_grid/DatabaseQueryModel.h"
#include "ui/result_grid/DatabasesHost.h"
#include "ui/result_grid/PaneOperations.h"
#include "ui/result_grid/ShiftQuery.h"
#include "app/common/UnreadRowsBox.h"

const QString DBQueryTreeView::kNotImplemented = QStringLiteral("Not yet implemented.");

namespace {

const QString kCreateResultSetTitle = QStringLiteral("Create ResultSet");

// Describes one context menu action. The name becomes the QAction's object name, the key by which
// the menu lists, Action() and RunAction() find it, so a rename here must be repeated in the menu
// lists.
struct ActionText {
    const char* name;
    const char* text;
    const char* toolTip;  // null: none
    const char* shortcut;
};

const ActionText kActions[DBQueryTreeView::kActionCount] = {
    {"actionSave_Selected_to_Table", "Save selected to table...", "Save the selected values to another table", nullptr},
    {"actionSelect_All", "Select All", "Select All", "Ctrl+A"},
    {"actionExport_to_File", "Export selected to File...", "Export selected items to a File", nullptr},
    {"actionShow_Column_Values", "Show Column Values...", "Show all the unique values in this column", nullptr},
    {"actionFormula_Column_All", "Formula for all values...",
     "Apply a formula to all values in this column (even ones not showing)", nullptr},
    {"actionFormula_Column_Selected", "Formula for selected values...", "Apply a formula to the selected values",
     nullptr},
    {"actionCreate_View", "Create View...", "Create a database view based on this value", nullptr},
    {"actionTransform_ResultSet_Column", "Transform Column...", "Transform Column within the ResultSet", nullptr},
    {"actionCopy_to_Clipboard", "Copy to Clipboard", nullptr, "Ctrl+C"},
    {"actionRemove_Column", "Hide Column", "Hide Column", nullptr},
    {"actionTransform_ResultSet_Selected", "Transform Selected...", "Transform the Selected items.", nullptr},
    {"actionDelete_Selected_Rows", "Delete Selected Rows", nullptr, nullptr},
    {"actionDelete_Selected_Items", "Delete Selected Items", nullptr, nullptr},
    {"actionShow_Column_Formats", "Show Column Formats...", "Show Formats for all values in this column.", nullptr},
    {"actionUpdate_Selected_Items", "Update Selected Items...", nullptr, nullptr},
    {"actionDelete_Column_Values", "Delete Column Values...", "Delete all the values in the column", nullptr},
    {"actionEdit_Column", "Edit Column...", "Edit the existing column.", nullptr},
    {"actionAdd_Column", "Add Temporary Column...", "Add a new column (in memory only) to the result set.", nullptr},
    {"actionDisplay_Selected_Items_Filtered", "Display Selected Items (Filtered)...",
     "Display the rows in this filtered result set with values that match the selected items.", nullptr},
    {"actionDisplay_Selected_Items_All", "Display Selected Items (All)...",
     "Display all rows in the table with values that match the selected items.", nullptr},
    {"actionHighlight_Column", "Highlight...", "Set the background color of column items based on a condition.",
     nullptr},
    {"actionView_as", "View as...", "Display the selected items in a specified format.", nullptr},
    {"actionShow_Selected_Values", "Show all values in selected cells...", "Show all values for the cells selected.",
     nullptr},
    {"actionPivot_Table", "Pivot Table...", nullptr, nullptr},
    {"actionFill_Nulls", "Fill Nulls...", "Replace Null values with a specific value", nullptr},
    {"actionRemove_Null_Rows", "Remove Null Rows", "Remove any rows where this column has a Null value", nullptr},
    {"actionHighlight_All", "Highlight...", "Set the background color of all items based on a condition.", nullptr},
    {"actionFormula_Selected", "Formula of selected...", "Apply a forumula to all the selected values", nullptr},
    {"actionSelect_Rows", "Select Row(s)", "Select all values in the rows of the selected values.", nullptr},
    {"actionChart_Selected", "Chart Selected...", "Display the selected values in a chart", nullptr},
    {"actionCopy_SQL_To_Clipboard", "Copy SQL To Clipboard",
     "Place in the system clipboard the SQL needed to get the current data set.", nullptr},
    {"actionSelect_Columns", "Select Column(s)", "Select all values in the columns of the selected values.", nullptr},
    {"actionAdd_Value_to_All_Rows", "Add Value to All Rows", nullptr, nullptr},
    {"actionAdd_Value", "Add Value...", "Add a new value to the selected cell(s)", nullptr},
    {"actionCheck_Integrity", "Check Integrity", "Do a diagnostic check on the column.", nullptr},
    {"actionSave_Column_to_Disk", "Save Column to Disk", "Make temporary column (in memory only) permanent.", nullptr},
    {"actionNumber_Display_Format", "Number Display Format...", "Choose how to display numbers in this column.",
     nullptr},
    {"actionApply_Levels_Filter", "Apply Levels Filter...", nullptr, nullptr},
    {"actionStack_Values", "Stack Values...",
     "For a column with multiple values with a delimiter between them, separate them out and stack them up",
     nullptr},
    {"actionDateTime_Display_Format", "DateTime Display_Format...", "Choose how to display DateTime for this column",
     nullptr},
    {"actionPut_Value_in_Filter", "Put value in filter", "Put the selected value in the filter", nullptr},
};

// Menus as object names, groups split by null.
const char* const kCellsMenu[] = {
    "actionSelect_All", "actionSelect_Rows", "actionSelect_Columns", nullptr,
    "actionDisplay_Selected_Items_Filtered", "actionDisplay_Selected_Items_All", "actionShow_Selected_Values", nullptr,
    "actionSave_Selected_to_Table", "actionExport_to_File", "actionView_as", "actionCopy_to_Clipboard",
    "actionCopy_SQL_To_Clipboard", nullptr,
    "actionDelete_Selected_Rows", "actionDelete_Selected_Items", "actionUpdate_Selected_Items", "actionAdd_Value",
    nullptr,
    "actionAdd_Column", "actionCreate_View", "actionTransform_ResultSet_Selected", "actionPut_Value_in_Filter", nullptr,
    "actionHighlight_All", "actionFormula_Selected", "actionChart_Selected"};

// Header menu in display order, null starting a new group as above. A name must match one in
// kActions exactly, because Action() gives null for a name it does not find.
const char* const kHeaderMenu[] = {
    "actionShow_Column_Values", "actionShow_Column_Formats", nullptr,
    "actionDelete_Column_Values", "actionAdd_Value_to_All_Rows", "actionFill_Nulls", "actionRemove_Null_Rows",
    "actionTransform_ResultSet_Column", "actionStack_Values", nullptr,
    "actionNumber_Display_Format", "actionDateTime_Display_Format", "actionFormula_Column_All",
    "actionFormula_Column_Selected", "actionHighlight_Column", nullptr,
    "actionPivot_Table", "actionApply_Levels_Filter", nullptr,
    "actionAdd_Column", "actionEdit_Column", "actionRemove_Column", nullptr,
    "actionSave_Column_to_Disk", "actionCheck_Integrity"};

constexpr CompareOp kIsNull = static_cast<CompareOp>(1);
constexpr int kCreateResultSetEvent = 128;

}  // namespace

DBQueryTreeView::DBQueryTreeView(QWidget* parent)
    : QTreeView(parent),
      paneColour(QStringLiteral("#2980B9")),
      paneIcon(QStringLiteral(":/VorletBrowser/Resources/icon_blue.bmp")) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("DBQueryTreeView"));
    resize(427, 315);
    // No user gesture opens an editor, which leaves the double click free for drilling down.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    // Without branch decoration and expanding, the tree looks and behaves like a plain table.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Makes the header clickable and gives it a sort indicator, whose change signal leads to
    // onColumnClicked.
    setSortingEnabled(true);
    setExpandsOnDoubleClick(false);
    // Rows of one height: a fetch then lays out no row it does not show.
    setUniformRowHeights(true);
    setWindowTitle(QStringLiteral("DBQueryTreeView"));
    CreateActions();
    // Declarations alone apply to the view itself (Qt refuses a bare "{ ... }" block).
    setStyleSheet(QStringLiteral("border-top: 3px solid black;"));
    // Columns follow their contents, so the user cannot drag their widths. The limits below keep
    // this affordable: no column grows past 1000 pixels, and the precision of 100 bounds how many
    // rows are measured, at the price that a wider cell further down may be cut off.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setMaximumSectionSize(1000);
    header()->setResizeContentsPrecision(100);
    header()->setStretchLastSection(false);
}

// The order matters: ClearHighlightRules still calls the model, so it comes before the delete, and
// the view lets go of the model before the model is destroyed.
DBQueryTreeView::~DBQueryTreeView() {
    ClearHighlightRules();
    setModel(nullptr);
    delete queryModel;
}

void DBQueryTreeView::CreateActions() {
    for (const ActionText& entry : kActions) {
        // The view has to be the direct parent, because Action() searches direct children and
        // nothing deeper.
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(entry.name));
        action->setText(QString::fromUtf8(entry.text));
        // Without a tool tip of its own, a QAction falls back to its text.
        if (entry.toolTip) action->setToolTip(QString::fromUtf8(entry.toolTip));
        if (entry.shortcut) {
            action->setShortcut(QKeySequence(QLatin1String(entry.shortcut)));
            // A window shows up to four panes: a window-wide key would match each and run none.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        const QString name = action->objectName();
        // The name is captured by copy because the connection outlives this loop pass.
        connect(action, &QAction::triggered, this, [this, name] { RunAction(name); });
    }
}

// Looks the action up by object name and returns null if there is none.
QAction* DBQueryTreeView::Action(const QString& objectName) const {
    return findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

// Offers the action to the operations object, and a true result ends it there. If there is no such
// object, or it declines, the user gets the standard notice, titled with the action's text or, for
// an unknown name, with the name itself.
void DBQueryTreeView::RunAction(const QString& objectName) {
    if (operations && operations->RunAction(*this, objectName)) return;
    QAction* action = Action(objectName);
    const QString title = action ? action->text() : objectName;
    Ui::ShowMessageBox(this, title, kNotImplemented, QMessageBox::Information);
}

// Under ActionsContextMenu, Qt builds the right-click menu from the widget's own action list, so
// the order of the addAction calls is the order of the menu. Adding the actions to the widget is
// also what brings their shortcuts to life. The header needs a menu made for the clicked column
// and therefore uses a signal instead.
void DBQueryTreeView::BuildCellsMenu() {
    setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const char* name : kCellsMenu) {
        if (!name) {
            auto* separator = new QAction(this);
            separator->setSeparator(true);
            addAction(separator);
            continue;
        }
        addAction(Action(QLatin1String(name)));
    }
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QWidget::customContextMenuRequested, this, &DBQueryTreeView::ShowContextMenu);
}

// Stores the column first, so that an action chosen from the menu can tell which column it was
// opened on; a negative position becomes 0. The actions still belong to the view, so destroying
// the returned menu leaves them intact, while its separators go with it.
std::unique_ptr<QMenu> DBQueryTreeView::BuildHeaderMenu(int position) {
    contextColumn = static_cast<uint16_t>(std::max(position, 0));
    auto menu = std::make_unique<QMenu>(header());
    for (const char* name : kHeaderMenu) {
        if (!name)
            menu->addSeparator();
        else
            menu->addAction(Action(QLatin1String(name)));
    }
    return menu;
}

void DBQueryTreeView::ShowContextMenu(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) return;
    std::unique_ptr<QMenu> menu = BuildHeaderMenu(index.column());
    // exec returns once the menu has closed, so the menu can be destroyed at the end of this
    // method.
    menu->exec(header()->mapToGlobal(position));
}

void DBQueryTreeView::onSectionMoved(int, int, int) {}

// Takes the type names and the current domain from the host and lets the host bind this pane. With
// a null host, or a host without a browser tab, domain ends up null and so does pod.
void DBQueryTreeView::AttachToTab(DatabasesHost* host, QLabel* label) {
    tab = host;
    statusLabel = label;
    domain = nullptr;
    if (tab) {
        dataTypeNames = tab->DataTypeNames();
        BrowserTab* browserTab = tab->HostTab();
        if (browserTab) {
            // A local copy, so the lambda keeps the host it was connected for even if tab changes
            // later.
            DatabasesHost* target = tab;
            // The signal carries a raw pointer that this receiver takes ownership of, so a second
            // receiver doing the same would free the stats twice. With browserTab as the context
            // object, Qt drops the connection when that tab is destroyed.
            connect(this, &DBQueryTreeView::DBTableInsertSignal, browserTab,
                    [target](TableInsertStats* stats) { target->DBTableInsertSlot(std::unique_ptr<TableInsertStats>(stats)); });
            domain = browserTab->CurrentDomain();
        }
        tab->BindPane(*this);
    }
    pod = domain ? domain->GetPod() : nullptr;
    connect(header(), &QHeaderView::sortIndicatorChanged, this, &DBQueryTreeView::onColumnClicked);
    connect(header(), &QHeaderView::sectionMoved, this, &DBQueryTreeView::onSectionMoved);
    connect(this, &QAbstractItemView::doubleClicked, this, &DBQueryTreeView::onItemDoubleClicked);
    // A second pass would add the separators again and connect the header signal twice, opening
    // the header menu twice for one click.
    if (!menusBuilt) BuildCellsMenu();
    menusBuilt = true;
}

// While a result set is shown, pod stays the one taken from that set, so a change of domain does
// not part the rows from their pod. Otherwise pod follows the domain and is null when the domain
// is.
void DBQueryTreeView::SetDomain(Domain* current) {
    domain = current;
    if (!resultSet) pod = domain ? domain->GetPod() : nullptr;
}

// Replaces the model along with the result set. queryModel is null during the clean-up, so
// ClearHighlightRules leaves the outgoing model alone, and the old model is deleted only after
// setModel has moved the view to the new one. The selection flags, status text and highlight rules
// describe the old rows and are dropped.
void DBQueryTreeView::SetResultSet(Database::DBResultSet* set) {
    DatabaseQueryModel* old = queryModel;
    queryModel = nullptr;
    allSelected = false;
    selectedColumns.clear();
    if (statusLabel) statusLabel->clear();
    columnRecords.clear();
    ClearHighlightRules();
    resultSet = set;
    // A null set still gets a model, but with no column records; table and pod keep their earlier
    // values.
    if (resultSet) {
        table = resultSet->Table();
        pod = resultSet->GetPod();
    }
    queryModel = new DatabaseQueryModel(this, table, nullptr);
    setModel(queryModel);
    delete old;
    if (resultSet) columnRecords = resultSet->ColumnRecords();
    queryModel->onResetModel(columnRecords, resultSet);
}

// Runs the filter on the source and hands the new set to the caller, who owns it. The result is
// null when source or condition is missing, or when the check for unread rows refuses the set.
std::unique_ptr<Database::DBResultSet> DBQueryTreeView::CreateResultSetFromFilter(Database::DBResultSet* source,
                                                                                  const FilterCondition* condition) {
    if (!source || !condition) return nullptr;
    std::unique_ptr<Database::DBResultSet> child;
    {
        // The inner scope closes the activity before the unread-rows check, so whatever that check
        // does falls outside it. The elapsed time has to be read while the scope is still open.
        ActivityScope activity(pod, "Create ResultSet", kCreateResultSetEvent);
        child = source->CreateFromFilter(condition, tab && tab->Is3DMatchAll());
        if (tab && tab->HostTab()) tab->HostTab()->ShowTiming(activity.ElapsedMs());
    }
    if (Ui::RefuseUnreadRows(this, kCreateResultSetTitle, child.get())) return nullptr;
    return child;
}

// Turns a column position into the column's number. A position past the end gives 0: with three
// records, position 2 gives the last record's number and position 3 gives 0.
int DBQueryTreeView::ColumnNumberAt(uint16_t position) const {
    return position < columnRecords.size() ? static_cast<int>(columnRecords[position].number) : 0;
}

// Keeps at most one rule per column by removing the column's earlier rule before adding the new
// one at the end. With rules for columns 4 and 7, setting 4 again leaves the order 7, 4.
void DBQueryTreeView::SetHighlightRule(int32_t columnNumber, int32_t colour, std::shared_ptr<ValuesFilter> filter,
                                       bool background) {
    highlightRules.erase(std::remove_if(highlightRules.begin(), highlightRules.end(),
                                        [&](const std::unique_ptr<HighlightRule>& r) { return r->columnNumber == columnNumber; }),
                         highlightRules.end());
    auto rule = std::make_unique<HighlightRule>();
    rule->columnNumber = columnNumber;
    rule->colour = colour;
    rule->filter = std::move(filter);
    rule->background = background;
    highlightRules.push_back(std::move(rule));
    if (queryModel) queryModel->SetHighlightEnabled(true);
    // The cells are painted on the viewport, so the update has to be asked of it and not of the
    // view.
    viewport()->update();
}

void DBQueryTreeView::ClearHighlightRules() {
    highlightRules.clear();
    // There is no model yet when SetResultSet calls this, hence the check.
    if (queryModel) queryModel->SetHighlightEnabled(false);
}

// Sorts the result set itself and then resets the model, which shows the rows in their new order.
// A column whose sort mode is 0 is first checked for size, unless Shift is held; any answer but
// Yes returns before the sort.
void DBQueryTreeView::onColumnClicked(int logicalIndex, Qt::SortOrder order) {
    // Qt can report section -1 when the sort indicator is cleared, so the lower bound matters as
    // well as the upper one.
    if (!resultSet || logicalIndex < 0 || logicalIndex >= resultSet->ColumnCount()) return;
    const int number = resultSet->GetColumnNumber(static_cast<uint16_t>(logicalIndex));
    if (resultSet->GetSortMode(number) == 0 && !ResultGrid::ShiftHeld()) {
        const uint64_t unique = resultSet->CountUniqueValues(number);
        // The limit grows with the number of worker threads: with 8 threads, 800,000 unique values
        // sort without a question and 800,001 ask first. The count is widened before the
        // multiplication so that the product is computed in 64 bits.
        if (unique > uint64_t{WorkerThreadCount()} * 100000) {
            const auto answer = Ui::ShowMessageBox(
                this, QStringLiteral("Sort"),
                QStringLiteral("The set of unique values is very large. This may take a minute or more to sort. Continue?"),
                QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes) return;
        }
    }
    {
        WaitCursor wait;
        // 1 asks for ascending and 2 for descending order.
        resultSet->Sort(number, order == Qt::AscendingOrder ? 1 : 2);
    }
    queryModel->onResetModel(columnRecords, resultSet);
}

// Finds the source rows summed up in one pivot cell and passes them on. Nothing happens if the
// cell has no keys or no operations object is set.
void DBQueryTreeView::ShowPivotCell(const QModelIndex& index) {
    // Holding the shared pointer keeps the source alive while the operations object works on it by
    // reference.
    std::shared_ptr<Database::DBResultSet> source = resultSet->PivotSource();
    if (!source) return;
    const auto row = static_cast<uint32_t>(index.row());
    const uint64_t key = row < resultSet->RowCount() ? resultSet->RowKeys()[row] : 0;
    // Cells are numbered row by row from 0, using the row's key, which counts from 1, and not its
    // place in the view. With 5 columns, key 3 and column 2 give (3 - 1) * 5 + 2 = 12.
    const int64_t cell = (static_cast<int64_t>(key) - 1) * resultSet->ColumnCount() + index.column();
    const std::vector<uint64_t>& keys = resultSet->GetPivotCellKeys(static_cast<int>(cell));
    if (keys.empty() || !operations) return;
    operations->ShowPivotCellRows(*this, *source, keys);
}

// Filters the shown result set down to the rows where this column is null and moves the child set
// to the operations object. With no such object the child is dropped and the user sees the notice.
// A null child ends the gesture without a message here.
void DBQueryTreeView::DrillIntoEmptyCell(int number, const QString& columnName) {
    auto condition = std::make_unique<FilterCondition>();
    condition->id = 1;
    condition->columnNumber = number;
    // Packs the column type into the upper 32 bits and the number into the lower: type 3 and
    // number 5 give 3 * 4294967296 + 5 = 12884901893. The unsigned casts stop a negative value
    // from spreading its sign bits into the rest of the id.
    condition->columnId = (uint64_t{static_cast<uint8_t>(resultSet->GetColumnType(number))} << 32) |
                          static_cast<uint32_t>(number);
    // The id from the column's own record, where there is one, replaces the packed one.
    for (const ColumnRecord& record : columnRecords) {
        if (static_cast<int>(record.number) == number) condition->columnId = record.Id();
    }
    condition->op = static_cast<uint8_t>(kIsNull);
    condition->negate = 0;
    std::unique_ptr<Database::DBResultSet> child;
    {
        ActivityScope activity(pod, "Create ResultSet", kCreateResultSetEvent);
        child = resultSet->CreateFromFilter(condition.get(), false);
        if (tab && tab->HostTab()) tab->HostTab()->ShowTiming(activity.ElapsedMs());
    }
    if (!child || Ui::RefuseUnreadRows(this, kCreateResultSetTitle, child.get())) return;
    if (operations)
        operations->ShowChildResult(*this, std::move(child), columnName);
    else
        Ui::ShowMessageBox(this, columnName, kNotImplemented, QMessageBox::Information);
}

// Tests the cases in a fixed order: pivot result, cell with several values, failed read, empty
// cell, single value. The pivot test comes first because its cells lead to rows of another result
// set. The failed read must be ruled out before the null test, since both can come without a
// value.
void DBQueryTreeView::onItemDoubleClicked(const QModelIndex& index) {
    if (!resultSet || !queryModel || !index.isValid()) return;
    if (resultSet->PivotSource()) {
        ShowPivotCell(index);
        return;
    }
    const QString text = queryModel->data(index, Qt::DisplayRole).toString();
    // The model's display text is what marks a cell with several values; the gesture then does the
    // same as the menu action.
    if (text.startsWith(QLatin1String("<Multiple>"))) {
        RunAction(QStringLiteral("actionShow_Selected_Values"));
        return;
    }
    const int number = resultSet->GetColumnNumber(static_cast<uint16_t>(index.column()));
    std::string name;
    resultSet->GetColumnName(&name, number);
    const QString columnName = QString::fromStdString(name);
    Platform::Status unread;
    std::unique_ptr<Value> value = resultSet->GetValueAt(number, static_cast<uint32_t>(index.row()), &unread);
    // A cell that did not read is no empty cell to drill into.
    if (Ui::RefuseUnreadRead(this, kCreateResultSetTitle, unread)) return;
    if (!value) {
        DrillIntoEmptyCell(number, columnName);
        return;
    }
    // Read once before the lookup, so that the lookup and the later hand-over get the same !shift
    // even if the key is released in between.
    const bool shift = ResultGrid::ShiftHeld();
    {
        WaitCursor wait;
        // The lookup comes before the hand-over so that a failed read stops the gesture here. It
        // borrows the value, which is moved away only afterwards.
        resultSet->GetKeysOfValue(number, value.get(), !shift, &unread);
    }
    // The same gesture on an empty cell makes its set under this title.
    if (Ui::RefuseUnreadRead(this, kCreateResultSetTitle, unread)) return;
    if (operations)
        operations->ShowRowsOfValue(*this, std::move(value), columnName, !shift, ResultGrid::ShiftHeld());
    else
        Ui::ShowMessageBox(this, columnName, kNotImplemented, QMessageBox::Information);
}

// Keeps the status label in step with the selection. When the view selects by program, the text
// comes from allSelected or selectedColumns, which must be set beforehand, and the row count of
// the whole set, so the selected cells need not be listed. A selection by the user is counted cell
// by cell instead.
void DBQueryTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QItemSelectionModel* selection = selectionModel();
    if (selection) {
        const uint64_t rows = resultSet ? resultSet->RowCount() : 0;
        if (selectingProgrammatically) {
            if (statusLabel) {
                const int columns = allSelected
                                        ? static_cast<int>(columnRecords.size())
                                        : static_cast<int>(std::count(selectedColumns.begin(), selectedColumns.end(), true));
                statusLabel->setText(QStringLiteral(" All cells selected in: %1 column(s), %L2 row(s) ").arg(columns).arg(rows));
                statusLabel->show();
            }
        } else {
            // These flags stand for whole columns selected by program, which a change by the user
            // may no longer match.
            allSelected = false;
            selectedColumns.clear();
            const QModelIndexList indexes = selection->selectedIndexes();
            // Sets drop the repeats: cells (0,1), (0,2) and (4,1) make 3 cells in 2 columns and 2
            // rows.
            std::set<int> distinctRows, distinctColumns;
            for (const QModelIndex& i : indexes) {
                distinctRows.insert(i.row());
                distinctColumns.insert(i.column());
            }
            if (statusLabel && !distinctRows.empty() && !distinctColumns.empty()) {
                statusLabel->setText(QStringLiteral(" %L1 cell(s) selected in: %2 column(s), %L3 row(s) ")
                                         .arg(indexes.size())
                                         .arg(distinctColumns.size())
                                         .arg(distinctRows.size()));
                statusLabel->show();
            } else if (statusLabel) {
                statusLabel->hide();
            }
        }
    }
    // The base class repaints the changed cells, so this call has to be reached on all paths.
    QTreeView::selectionChanged(selected, deselected);
}
