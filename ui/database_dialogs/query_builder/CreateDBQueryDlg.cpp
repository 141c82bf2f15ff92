/*
 * Edits a DBQuery through a form, with the query itself as the model. The constructor builds the
 * widgets, loads them from the query, builds the filter tree and then connects the signals.
 * Changes to the plain settings end in ApplyToQuery, which writes the form into the query and
 * reads the SQL text back for the preview. Changes to the shape of the filter go into the query
 * first, and RebuildFilterTree then makes new widgets from the stored conditions. On closing,
 * done() either checks and keeps the result or reverts the query.
 */
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/TypedValue.h"
#include "engine/database/DBQuery.h"
#include "ui/database_dialogs/query_builder/FilterGroup.h"
#include "ui/database_dialogs/query_builder/FilterLine.h"
#include "ui/database_dialogs/query_builder/PresetFilter.h"

namespace {

// Title of the boxes that refuse OK, whatever title the window itself was given.
const char kOkTitle[] = "Create Database Query";

}  // namespace

// The order of the steps matters. Signals are connected after loading, because a handler that ran
// earlier would write a half-loaded form into the query: checking the Order By box would call
// ApplyToQuery while the Limit box is still unchecked, and the stored limit would be replaced by 0
// before it was read.
CreateDBQueryDlg::CreateDBQueryDlg(const QString& title, const std::vector<ColumnRecord>& columns,
                                   const PresetConditions* presets, DBQuery* query, QWidget* parent)
    : QDialog(parent), columns(columns), query(query) {
    setObjectName(QStringLiteral("CreateDBQueryDlg"));
    setWindowTitle(QStringLiteral("Create Database Query"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    BuildForm();
    setWindowTitle(title);
    if (query) {
        pod = query->GetPod();
        parameterColumn = static_cast<int>(query->ParameterColumn());
        // Kept so that done() can put the FROM name back when the dialog is cancelled.
        openedTableName = query->SourceTableName();
    }
    LoadSettings();
    // Presets take precedence over a filter the query already has; without presets the query's
    // first filter is opened for editing.
    if (query && presets && !presets->empty()) {
        ApplyPresets(*presets);
    } else if (query && query->GetFilterCount() > 0) {
        filterIndex = 0;
        query->SetCurrentFilter(0);
        RebuildFilterTree();
    }
    ConnectSlots();
    // Brings the SQL preview up to date even when no filter tree was built above.
    ApplyToQuery();
}

// The retired root has no parent widget, so nothing else would delete it. The current rootGroup
// sits in filterFrame and goes with the dialog's child widgets.
CreateDBQueryDlg::~CreateDBQueryDlg() {
    if (retiredRoot) retiredRoot->ClearChildren();
    delete retiredRoot;
}

void CreateDBQueryDlg::BuildForm() {
    auto* layout = new QVBoxLayout(this);

    lineEdit_QueryName = Named(new QLineEdit(this), "lineEdit_QueryName", QStringLiteral("The name of this query"));
    AddFormRow(layout, "nameLabel", QStringLiteral("Query name:"), lineEdit_QueryName, QString())
        ->setToolTip(QStringLiteral("Specify the name of this query (required)"));
    lineEdit_tableName = Named(new QLineEdit(this), "lineEdit_tableName");
    AddFormRow(layout, "label_tableName", QStringLiteral("Table Name:"), lineEdit_tableName,
               QStringLiteral("The name of the table associated with this query"));

    auto* groupBox = Named(new QGroupBox(QStringLiteral("Query "), this), "groupBox");
    auto* settings = new QVBoxLayout(groupBox);
    auto* columnsRow = new QHBoxLayout;
    columnsRow->addWidget(Named(new QLabel(QStringLiteral("Columns to display:"), groupBox), "columns_label",
                                QStringLiteral("Specify which columns to return")));
    // Radio buttons exclude one another among siblings of one parent. This pair belongs to
    // groupBox and the Ascending and Descending pair to groupBox_OrderBy, so choosing in one pair
    // leaves the other alone.
    radioButton_allColumns = Named(new QRadioButton(QStringLiteral("All"), groupBox), "radioButton_allColumns",
                                   QStringLiteral("Return all the columns in the table"));
    radioButton_selectedColumns =
        Named(new QRadioButton(QStringLiteral("Selected Only"), groupBox), "radioButton_selectedColumns",
              QStringLiteral("Only return the columns selected below"));
    columnsRow->addWidget(radioButton_allColumns);
    columnsRow->addWidget(radioButton_selectedColumns);
    columnsRow->addStretch();
    settings->addLayout(columnsRow);
    listWidget_ColumnsToDisplay =
        Named(new QListWidget(groupBox), "listWidget_ColumnsToDisplay",
              QStringLiteral("Selected columns will be arranged in the order in which they are selected."));
    listWidget_ColumnsToDisplay->setSelectionMode(QAbstractItemView::ExtendedSelection);
    settings->addWidget(listWidget_ColumnsToDisplay);

    auto* shapeRow = new QHBoxLayout;
    groupBox_OrderBy = Named(new QGroupBox(QStringLiteral("Order By:"), groupBox), "groupBox_OrderBy",
                             QStringLiteral("Order the result set using the specified column"));
    groupBox_OrderBy->setCheckable(true);
    groupBox_OrderBy->setChecked(false);
    auto* orderRows = new QVBoxLayout(groupBox_OrderBy);
    comboBox_OrderBy = Named(new QComboBox(groupBox_OrderBy), "comboBox_OrderBy");
    radioButton_Ascending =
        Named(new QRadioButton(QStringLiteral("Ascending"), groupBox_OrderBy), "radioButton_Ascending",
              QStringLiteral("Order numbers from smallest to largest or strings in alphabetical order."));
    radioButton_Ascending->setChecked(true);
    radioButton_Descending =
        Named(new QRadioButton(QStringLiteral("Descending"), groupBox_OrderBy), "radioButton_Descending",
              QStringLiteral("Order numbers from largest to smallest or strings in reverse alphabetical order."));
    orderRows->addWidget(comboBox_OrderBy);
    orderRows->addWidget(radioButton_Ascending);
    orderRows->addWidget(radioButton_Descending);
    shapeRow->addWidget(groupBox_OrderBy);

    groupBox_GroupBy = Named(new QGroupBox(QStringLiteral("Group By:"), groupBox), "groupBox_GroupBy",
                             QStringLiteral("Group the rows by values in the specied column"));
    groupBox_GroupBy->setCheckable(true);
    groupBox_GroupBy->setChecked(false);
    auto* groupRows = new QVBoxLayout(groupBox_GroupBy);
    comboBox_GroupBy = Named(new QComboBox(groupBox_GroupBy), "comboBox_GroupBy");
    groupRows->addWidget(comboBox_GroupBy);
    shapeRow->addWidget(groupBox_GroupBy);

    groupBox_limit = Named(new QGroupBox(QStringLiteral("Limit"), groupBox), "groupBox_limit",
                           QStringLiteral("Limit the number of rows returned by the query"));
    groupBox_limit->setCheckable(true);
    groupBox_limit->setChecked(false);
    auto* limitRows = new QVBoxLayout(groupBox_limit);
    spinBox_limit = Named(new QSpinBox(groupBox_limit), "spinBox_limit", QStringLiteral("Number of rows to limit"));
    // The range starts at 1 because a limit of 0 stands for no limit, which the form expresses by
    // unchecking the group box. LoadSettings clamps to the same upper bound.
    spinBox_limit->setRange(1, 10000000);
    spinBox_limit->setSingleStep(10);
    spinBox_limit->setValue(10);
    limitRows->addWidget(spinBox_limit);
    shapeRow->addWidget(groupBox_limit);
    settings->addLayout(shapeRow);
    layout->addWidget(groupBox);

    lineEdit_sql = Named(new QLineEdit(this), "lineEdit_sql");
    AddFormRow(layout, "label_sql", QStringLiteral("SQL:  "), lineEdit_sql, QString());

    createFilterButton = Named(new QPushButton(QIcon(QStringLiteral(":/VorletBrowser/Resources/create.png")),
                                               QStringLiteral("Create Filter"), this),
                               "createFilterButton",
                               QStringLiteral("Graphically create a 'WHERE' clause for this query."));
    // Push buttons in a dialog are auto-default, so without this Enter in a line edit could press
    // this button and create a filter.
    createFilterButton->setAutoDefault(false);
    layout->addWidget(createFilterButton, 0, Qt::AlignLeft);

    auto* scrollArea = Named(new QScrollArea(this), "scrollArea");
    scrollArea->setWidgetResizable(true);
    auto* contents = Named(new QWidget(scrollArea), "scrollAreaWidgetContents");
    auto* contentsLayout = new QVBoxLayout(contents);
    filterFrame = Named(new QFrame(contents), "filterFrame");
    // The frame owns this layout; the filter tree code reaches it later through
    // filterFrame->layout().
    new QVBoxLayout(filterFrame);
    contentsLayout->addWidget(filterFrame);
    // The stretch takes the spare height, so a small tree stays at the top of the scroll area.
    contentsLayout->addStretch();
    scrollArea->setWidget(contents);
    layout->addWidget(scrollArea, 1);

    layout->addLayout(MakeOkCancelRow(this, false));
}

// Fills the widgets from the query and relies on no signal being connected yet. List rows are
// added in the order of columns, so an index from IndexOfColumn is also a row number in
// listWidget_ColumnsToDisplay.
void CreateDBQueryDlg::LoadSettings() {
    for (const ColumnRecord& column : columns) {
        auto* item = new QListWidgetItem(QString::fromStdString(column.Name()), listWidget_ColumnsToDisplay);
        item->setData(Qt::UserRole, static_cast<int>(column.number));
    }
    if (!query) {
        radioButton_allColumns->setChecked(true);
        FillColumnCombos();
        return;
    }
    lineEdit_QueryName->setText(QString::fromStdString(query->Name()));
    lineEdit_tableName->setText(QString::fromStdString(query->SourceTableName()));
    // Column number 0 means no sorting, and likewise no grouping below; ApplyToQuery writes the
    // same 0 back when a box is unchecked.
    groupBox_OrderBy->setChecked(query->SortColumn() != 0);
    groupBox_GroupBy->setChecked(query->GroupBy() != 0);
    if (query->Limit() != 0) {
        groupBox_limit->setChecked(true);
        // The minimum is taken before the cast, since a stored limit such as 4000000000 does not
        // fit an int. It shows as 10000000, the top of the spin box's range.
        spinBox_limit->setValue(static_cast<int>(std::min<uint32_t>(query->Limit(), 10000000)));
    }
    // An empty selection stands for all columns, and the combos then offer the full list.
    // Otherwise they are filled with the selected columns, in selection order.
    if (query->Selection().empty()) {
        radioButton_allColumns->setChecked(true);
        FillColumnCombos();
    } else {
        radioButton_selectedColumns->setChecked(true);
        for (int number : query->Selection()) {
            const int row = IndexOfColumn(number);
            // A stored number that is not among the dialog's columns has no row to select, so it
            // does not enter selectionOrder either.
            if (row < 0) continue;
            listWidget_ColumnsToDisplay->item(row)->setSelected(true);
            // Recorded by hand, because the selection handler that normally keeps this order is
            // not connected yet.
            selectionOrder.push_back(number);
            SyncColumnCombo(comboBox_OrderBy, number);
            SyncColumnCombo(comboBox_GroupBy, number);
        }
    }
    // The combos carry column numbers as item data, so the stored number is looked up there and
    // not used as an index. When it is not found, the current entry stays.
    const int sortAt = comboBox_OrderBy->findData(static_cast<int>(query->SortColumn()));
    if (sortAt >= 0) comboBox_OrderBy->setCurrentIndex(sortAt);
    const int groupAt = comboBox_GroupBy->findData(static_cast<int>(query->GroupBy()));
    if (groupAt >= 0) comboBox_GroupBy->setCurrentIndex(groupAt);
    (query->Ascending() ? radioButton_Ascending : radioButton_Descending)->setChecked(true);
}

void CreateDBQueryDlg::ConnectSlots() {
    connect(createFilterButton, &QPushButton::clicked, this, &CreateDBQueryDlg::OnCreateFilterButtonClicked);
    connect(listWidget_ColumnsToDisplay, &QListWidget::itemSelectionChanged, this,
            &CreateDBQueryDlg::OnColumnsToDisplayChanged);
    // The clicked signal comes from the user and not from setChecked, so the handlers can set
    // these radio buttons without calling themselves again.
    connect(radioButton_allColumns, &QRadioButton::clicked, this, &CreateDBQueryDlg::OnAllColumnsClicked);
    for (QGroupBox* box : {groupBox_OrderBy, groupBox_GroupBy, groupBox_limit})
        connect(box, &QGroupBox::toggled, this, &CreateDBQueryDlg::OnGroupClicked);
    connect(spinBox_limit, QOverload<int>::of(&QSpinBox::valueChanged), this, &CreateDBQueryDlg::OnLimitValueChanged);
    for (QComboBox* box : {comboBox_OrderBy, comboBox_GroupBy})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CreateDBQueryDlg::OnColumnChanged);
    for (QRadioButton* button : {radioButton_Ascending, radioButton_Descending})
        connect(button, &QRadioButton::clicked, this, &CreateDBQueryDlg::OnRadioButtonClicked);
    // The FROM name goes into the query as typed, like every other setting.
    connect(lineEdit_tableName, &QLineEdit::textChanged, this, [this] { ApplyToQuery(); });
}

QString CreateDBQueryDlg::GetQueryName() const {
    return lineEdit_QueryName->text();
}

std::vector<int> CreateDBQueryDlg::GetSelectedColumns() const {
    if (radioButton_allColumns->isChecked()) return {};
    return selectionOrder;
}

QString CreateDBQueryDlg::GetColumnName(int number) const {
    const int at = IndexOfColumn(number);
    return at < 0 ? QString() : QString::fromStdString(columns[static_cast<size_t>(at)].Name());
}

int CreateDBQueryDlg::GetColumnNumberAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= columns.size()) return 0;
    return static_cast<int>(columns[static_cast<size_t>(index)].number);
}

uint64_t CreateDBQueryDlg::GetColumnIdAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= columns.size()) return 0;
    return columns[static_cast<size_t>(index)].Id();
}

// Turns a column number into its position in columns, or -1 if there is none. The two differ: with
// columns numbered 4 and 7, number 7 gives 1.
int CreateDBQueryDlg::IndexOfColumn(int number) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (static_cast<int>(columns[i].number) == number) return static_cast<int>(i);
    return -1;
}

// Refreshes the settings and the preview without rebuilding the tree, so the filter line that
// reports the edit keeps its widgets and its focus.
bool CreateDBQueryDlg::StoreCondition(quint16 nodeId, const FilterCondition& condition) {
    if (!query || !query->UpdateCondition(nodeId, condition)) return false;
    ApplyToQuery();
    return true;
}

// Adds the column once: a number already in the box or unknown to the dialog changes nothing.
void CreateDBQueryDlg::SyncColumnCombo(QComboBox* box, int number) {
    if (box->findData(number) >= 0) return;
    const int at = IndexOfColumn(number);
    if (at < 0) return;
    box->addItem(QString::fromStdString(columns[static_cast<size_t>(at)].Name()), number);
}

// Clearing a box drops its current choice, and the first column added becomes the new one. Once
// signals are connected, this runs ApplyToQuery in between with no current entry, whose data reads
// as 0; OnAllColumnsClicked therefore applies the form again at its end.
void CreateDBQueryDlg::FillColumnCombos() {
    for (QComboBox* box : {comboBox_OrderBy, comboBox_GroupBy}) {
        box->clear();
        for (const ColumnRecord& column : columns)
            box->addItem(QString::fromStdString(column.Name()), static_cast<int>(column.number));
    }
}

// Writes the plain settings, the FROM name included, and then asks the query for its SQL, so the
// preview reflects what was just set. The query name is not written here; it is read through
// GetQueryName. While applying is set, a nested call returns at once.
void CreateDBQueryDlg::ApplyToQuery() {
    if (!query || applying) return;
    applying = true;
    query->SetSelectedColumns(GetSelectedColumns());
    query->SetSourceTableName(lineEdit_tableName->text().toStdString());
    if (groupBox_OrderBy->isChecked())
        query->SetSort(comboBox_OrderBy->currentData().toInt(), radioButton_Ascending->isChecked());
    else
        query->SetSort(0, true);
    query->SetGroupBy(groupBox_GroupBy->isChecked() ? comboBox_GroupBy->currentData().toInt() : 0);
    query->SetLimit(groupBox_limit->isChecked() ? static_cast<uint32_t>(spinBox_limit->value()) : 0);
    // A negative number would wrap when made unsigned, -1 becoming 4294967295, so it is raised to
    // 0, which means no parameter column.
    query->SetParameterColumn(static_cast<uint32_t>(std::max(parameterColumn, 0)));
    std::string sql;
    query->GetSqlText(&sql, static_cast<uint16_t>(filterIndex));
    lineEdit_sql->setText(QString::fromStdString(sql));
    applying = false;
}

// Keeps at most one old tree alive. If tree A is showing, the next rebuild retires it, and the one
// after that deletes A and retires its successor. A caller may therefore still be running inside a
// widget of the tree being retired, but must not hold on to one across two rebuilds.
void CreateDBQueryDlg::RetireRootGroup() {
    if (retiredRoot) retiredRoot->ClearChildren();
    delete retiredRoot;
    retiredRoot = rootGroup;
    rootGroup = nullptr;
    if (!retiredRoot) return;
    // The old tree outlives its removal, so it has to be hidden and taken out of the layout.
    // Dropping the parent leaves retiredRoot as its sole owner.
    retiredRoot->hide();
    filterFrame->layout()->removeWidget(retiredRoot);
    retiredRoot->setParent(nullptr);
}

// Makes the widgets anew from the query's conditions, so the query must be changed before this is
// called. The first node returned is the root and becomes rootGroup; BuildFilterWidgets gets the
// whole list to fill it.
void CreateDBQueryDlg::RebuildFilterTree() {
    std::vector<FilterCondition> nodes;
    if (query && filterIndex >= 0) query->GetFilterConditions(static_cast<uint16_t>(filterIndex), &nodes);
    // A new filter can be started only while no condition is there to show.
    createFilterButton->setEnabled(nodes.empty());
    RetireRootGroup();
    if (nodes.empty()) {
        if (query && filterIndex >= 0) {
            // A filter whose last condition was removed is dropped from the query too, and the
            // index steps back, from 0 to -1, which stands for no filter.
            query->RemoveFilter(static_cast<uint16_t>(filterIndex));
            --filterIndex;
        }
        // No condition is left to ask a value for.
        parameterColumn = 0;
    } else {
        rootGroup = new FilterGroup(this, false, nodes.front().nodeKind, nodes.front().id, filterFrame);
        filterFrame->layout()->addWidget(rootGroup);
        BuildFilterWidgets(rootGroup, nodes);
    }
    // Applied after the tree is settled, so the query gets the final parameterColumn and the
    // preview uses the final filterIndex.
    ApplyToQuery();
}

void CreateDBQueryDlg::OnCreateFilterButtonClicked() {
    if (columns.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Create Filter"), QStringLiteral("No columns found."),
                           QMessageBox::Information);
        return;
    }
    // A new filter starts as one condition on the first column, to be changed in its line
    // afterwards. The filter count is read again to see whether the query took it; if not,
    // filterIndex stays as it was.
    if (query && query->GetFilterCount() == 0) {
        const ColumnId id = columns.front().Id();
        query->AddFilter(static_cast<int>(columns.front().number), &id);
        if (query->GetFilterCount() > 0) filterIndex = 0;
    }
    RebuildFilterTree();
}

// The query splits the condition and the rebuild shows the outcome. The clicked line belongs to
// the tree that is retired here, which is why that tree is not deleted at once.
void CreateDBQueryDlg::OnSplitButtonClicked(quint16 filterID) {
    if (query) query->SplitCondition(filterID);
    RebuildFilterTree();
}

// The line's text and column are read before the rebuild, which takes the line out of rootGroup.
// Removing a condition on another column, or one with an ordinary value, leaves parameterColumn
// alone, unless it was the last condition and RebuildFilterTree clears it.
void CreateDBQueryDlg::OnDeleteButtonClicked(quint16 filterID) {
    // The "<ASK>" line leaves: no condition asks for the parameter any more.
    if (FilterLine* line = LineOfNode(filterID)) {
        if (line->ValueText() == QLatin1String(kAskParameterMarker) &&
            GetColumnNumberAt(line->ColumnBox()->currentIndex()) == parameterColumn)
            parameterColumn = 0;
    }
    if (query) query->RemoveCondition(filterID);
    RebuildFilterTree();
}

// The list widget tells what is selected but not in which order, so the order is kept by comparing
// with the previous state: numbers no longer selected are removed, then new ones are appended.
// With 3, 1 stored and columns 1, 2 and 4 now selected, 3 is erased and 2 and 4 follow, giving 1,
// 2, 4.
void CreateDBQueryDlg::TrackSelectionOrder() {
    std::set<int> selected;
    for (int row = 0; row < listWidget_ColumnsToDisplay->count(); ++row) {
        QListWidgetItem* item = listWidget_ColumnsToDisplay->item(row);
        if (item->isSelected()) selected.insert(item->data(Qt::UserRole).toInt());
    }
    selectionOrder.erase(std::remove_if(selectionOrder.begin(), selectionOrder.end(),
                                        [&](int number) { return selected.count(number) == 0; }),
                         selectionOrder.end());
    // Items selected together (a range) join in list order.
    for (int row = 0; row < listWidget_ColumnsToDisplay->count(); ++row) {
        const int number = listWidget_ColumnsToDisplay->item(row)->data(Qt::UserRole).toInt();
        if (selected.count(number) && std::find(selectionOrder.begin(), selectionOrder.end(), number) ==
                                          selectionOrder.end())
            selectionOrder.push_back(number);
    }
}

void CreateDBQueryDlg::OnColumnsToDisplayChanged() {
    TrackSelectionOrder();
    // Also unchecks All, its sibling; while that is checked, GetSelectedColumns returns an empty
    // list and the selection would not reach the query.
    radioButton_selectedColumns->setChecked(true);
    ApplyToQuery();
}

void CreateDBQueryDlg::OnAllColumnsClicked(bool checked) {
    if (checked) {
        // If something was selected, this calls OnColumnsToDisplayChanged, which empties
        // selectionOrder but also checks Selected Only.
        listWidget_ColumnsToDisplay->clearSelection();
        FillColumnCombos();
    }
    // Checks All again after clearing the selection has switched the pair over, and must come
    // before ApplyToQuery for the query to get all columns.
    radioButton_allColumns->setChecked(checked);
    ApplyToQuery();
}

// The new state is read from the widgets in ApplyToQuery, so the argument is not needed; the next
// three handlers work the same way.
void CreateDBQueryDlg::OnGroupClicked(bool) {
    ApplyToQuery();
}

void CreateDBQueryDlg::OnLimitValueChanged(int) {
    ApplyToQuery();
}

void CreateDBQueryDlg::OnColumnChanged(int) {
    ApplyToQuery();
}

void CreateDBQueryDlg::OnRadioButtonClicked(bool) {
    ApplyToQuery();
}

// The search goes through nested groups as well. It starts at rootGroup, so a line of the retired
// tree with the same node id is not found.
FilterLine* CreateDBQueryDlg::LineOfNode(quint16 nodeId) const {
    if (!rootGroup) return nullptr;
    for (FilterLine* line : rootGroup->findChildren<FilterLine*>())
        if (line->NodeId() == nodeId) return line;
    return nullptr;
}

// Turns the presets into equality conditions, joins them into one node tree and stores that as a
// filter. Pairs with an unknown column or a null value are skipped: with columns 1 and 2, presets
// for 2 and 9 give one condition.
void CreateDBQueryDlg::ApplyPresets(const PresetConditions& presets) {
    std::vector<FilterCondition> conditions;
    for (const auto& preset : presets) {
        const int at = IndexOfColumn(preset.first);
        if (at < 0 || !preset.second) continue;
        const ColumnId id = columns[static_cast<size_t>(at)].Id();
        FilterCondition condition = FilterCondition::FromColumn(
            0, preset.first, &id, nullptr, 0, static_cast<uint8_t>(CompareOp::Equals), 0);
        // Read in the column's own type, so that a number compares as a number.
        condition.SetLiteralFromText(preset.second->ToText(nullptr), FilterCondition::kDefaultDateFormat);
        conditions.push_back(condition);
    }
    if (conditions.empty()) return;
    if (!StoreFilterNodes(query, JoinPresetConditions(conditions))) return;
    // The query's current filter is taken as the one just stored, and the tree is built from it.
    filterIndex = query->CurrentFilter();
    RebuildFilterTree();
}

// Checks in two stages: the text must read as the column's type, and then it must fit into a
// condition. Nothing is written to the query.
bool CreateDBQueryDlg::CheckOperand(FilterLine* line) {
    const int index = line->ColumnBox()->currentIndex();
    if (index < 0 || static_cast<size_t>(index) >= columns.size()) return true;
    const ColumnRecord& column = columns[static_cast<size_t>(index)];
    const DataType type = static_cast<DataType>(ColumnDataTypeOf(column.Id()));
    // The index is used directly as a CompareOp, so the entries of the operator box must stay in
    // the order of the enum.
    const CompareOp op = static_cast<CompareOp>(line->OperatorBox()->currentIndex());
    const QString text = line->ValueText();
    // Lines without a literal to check pass: these operators take none, an empty text is let
    // through, and the marker stands for a value asked for later.
    if (op == CompareOp::MatchAny || op == CompareOp::IsNull || text.isEmpty() ||
        text == QLatin1String(kAskParameterMarker))
        return true;
    const QString columnName = QString::fromStdString(column.Name());
    // Returns false so that a failed check can show its message, move the focus and leave in one
    // statement.
    auto refuse = [&](const QString& message) {
        Ui::ShowMessageBox(this, QString::fromLatin1(kOkTitle), message, QMessageBox::Information);
        line->ValueEdit()->setFocus();
        return false;
    };
    // Text needs no parsing, so a string column goes straight to the size check.
    if (type != DataType::STRING) {
        std::vector<std::string> items;
        // For In the text is a list whose items are read one by one after trimming, so a single
        // unreadable item refuses the whole line.
        if (op == CompareOp::In) {
            for (const std::string& item : SplitUniqueList(text.toStdString()))
                items.push_back(FilterCondition::Trimmed(item));
        } else {
            items.push_back(text.toStdString());
        }
        for (const std::string& item : items) {
            Value read;
            QString refusal;
            if (!Ui::ReadTypedValue(QString::fromStdString(item), type, &read, &refusal))
                return refuse(QStringLiteral("Column %1: %2").arg(columnName, refusal));
        }
    }
    const ColumnId id = column.Id();
    // A throwaway condition with the same column and operator. It is given the literal just to
    // learn whether the whole of it fits.
    FilterCondition probe =
        FilterCondition::FromColumn(0, static_cast<int32_t>(column.number), &id, nullptr, 0,
                                    static_cast<uint8_t>(op), 0);
    if (probe.SetLiteralFromText(text.toStdString(), FilterCondition::kDefaultDateFormat) != LiteralFit::Whole)
        return refuse(QStringLiteral("The value for column %1 does not fit in a condition: at most %L2 bytes of text "
                                     "or %L3 numbers.")
                          .arg(columnName)
                          .arg(FilterCondition::kMaxLiteralText)
                          .arg(FilterCondition::kMaxNumbers));
    return true;
}

bool CreateDBQueryDlg::CheckOperands() {
    if (!rootGroup) return true;
    for (FilterLine* line : rootGroup->findChildren<FilterLine*>())
        if (!CheckOperand(line)) return false;
    return true;
}

// OK, Cancel, Escape and closing the window end up here, so the checks and the revert sit in one
// place. Returning before QDialog::done keeps the dialog open, with the focus on the field to
// correct.
void CreateDBQueryDlg::done(int result) {
    if (result == QDialog::Accepted) {
        const QString title = QString::fromLatin1(kOkTitle);
        if (lineEdit_QueryName->text().isEmpty()) {
            Ui::ShowMessageBox(this, title, QStringLiteral("Must specify a query name."), QMessageBox::Information);
            lineEdit_QueryName->setFocus();
            return;
        }
        if (lineEdit_tableName->text().isEmpty()) {
            Ui::ShowMessageBox(this, title, QStringLiteral("Must specify a table name."), QMessageBox::Information);
            lineEdit_tableName->setFocus();
            return;
        }
        // CheckOperands has already shown its message and set the focus.
        if (!CheckOperands()) return;
        ApplyToQuery();
    } else if (query) {
        // The FROM name was written into the query as typed; the revert takes back the rest
        // (settings now, filters and stored names when the handle goes).
        query->SetSourceTableName(openedTableName);
        query->RevertChanges();
    }
    QDialog::done(result);
}
