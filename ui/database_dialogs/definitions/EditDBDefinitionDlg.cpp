/*
 * Edits a table definition through a working copy and writes it back only on OK. The copy is the
 * workingColumns vector, and the tree shows it row for row: row r and workingColumns[r] are the
 * same column, so each handler that adds, removes or moves a row changes both. Single columns are
 * edited in a nested EditColumnDlg started by RunColumnEditor. An accepted done() checks names and
 * keys, renumbers the columns by position, replaces the definition's columns, putting the old ones
 * back if one is refused, and then records size class, row limit and partitioning.
 */
#include "ui/database_dialogs/definitions/EditDBDefinitionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "engine/objects/Pod.h"
#include "engine/values/ColumnRules.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/Value.h"
#include "ui/database_dialogs/definitions/EditColumnDlg.h"
#include "ui/database_dialogs/definitions/EditDataTypeDlg.h"

using Database::TableSizeClass;
namespace SizeClasses = Database::TableSizeClasses;

namespace {

const QString kAddColumnTitle = QStringLiteral("Add Column");
const QString kNotUnique = QStringLiteral("Could not add column (Hint: Column names must be unique).");
const QString kSaveTitle = QStringLiteral("Save Definition");
// Keeps the column's working number on its name cell, so EditRow can find the record even though
// names may repeat until OK.
constexpr int kNumberRole = Qt::UserRole;

// The order has to match the header labels set in BuildForm. A plain enum is used so that a value
// converts to the int column index Qt expects.
enum Cell { kNameCell, kTypeCell, kConstraintsCell, kDefaultCell, kCheckCell, kFormulaCell, kDictionaryCell };

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

QString Text(const char* field, size_t size) { return QString::fromStdString(LoadFixedText(field, size)); }
QString NameOf(const ColumnRecord& c) { return QString::fromStdString(c.Name()); }

// The "Table Type" choices in the form's order, with the size class each stands for.
struct TableTypeChoice {
    const char* name;
    const char* text;
    TableSizeClass sizeClass;
};
// The order here only sets the order on screen. BuildTableType files each radio button under its
// size class, so with six entries the classes must be 0 to 5 without repeats; otherwise a slot
// would stay null or the write would leave the vector.
const TableTypeChoice kTableTypes[] = {
    {"radioButton_TableType_Tiny", "Tiny                (Table will likely have less than 1,000 rows)", SizeClasses::Tiny},
    {"radioButton_TableType_Small", "Small               (Table will likely have less than 25,000 rows)",
     SizeClasses::Small},
    {"radioButton_TableType_Medium", "Medium           (Table will likely have up to 100,000 rows)",
     SizeClasses::Medium},
    {"radioButton_TableType_Large", "Large              (Table will likely have up to 1 million rows)",
     SizeClasses::Large},
    {"radioButton_TableType_Huge", "Huge               (Table will likely have up to 10 million rows)",
     SizeClasses::Huge},
    {"radioButton_TableType_Enormous", "Enormous        (Table will likely have more than 10 million rows)",
     SizeClasses::Enormous},
};

}  // namespace

// A null definition means a new one is being created, and WriteDefinition makes the object at OK.
// The two calls at the end set the enabled states, because an empty selection and an unticked box
// emit no signal to do it. With review set, the nested column editors run inside this constructor,
// before this dialog is shown.
EditDBDefinitionDlg::EditDBDefinitionDlg(Pod* definitionPod, const QStringList& typeNames,
                                         Database::TableDefinition* edited, bool review, QWidget* parent)
    : QDialog(parent), pod(definitionPod), dataTypeNames(typeNames), definition(edited) {
    BuildForm();
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    Connect();
    if (definition) {
        LoadDefinition(review);
    } else {
        setWindowTitle(QStringLiteral("Create Table Definition"));
        CheckSizeClass(SizeClasses::Large);
    }
    OnColumnSelectionChanged();
    OnPartitioningStateChanged(checkBox_Partition->checkState());
}

EditDBDefinitionDlg::~EditDBDefinitionDlg() = default;

void EditDBDefinitionDlg::BuildForm() {
    setWindowTitle(QStringLiteral("Edit Database Definition"));
    auto* layout = new QVBoxLayout(this);
    lineEdit_DefinitionName =
        Named(new QLineEdit(this), "lineEdit_DefinitionName", QStringLiteral("Name of the DB table definition"));
    AddFormRow(layout, "label", QStringLiteral("Definition name:"), lineEdit_DefinitionName, QString())
        ->setToolTip(QStringLiteral("Specify the name of the DB table definition"));

    treeWidget_Columns = Named(new QTreeWidget(this), "treeWidget_Columns",
                               QStringLiteral("Each column (and its attributes) that will be in any table based off "
                                              "this definition"));
    treeWidget_Columns->setHeaderLabels({QStringLiteral("Column Name"), QStringLiteral("Column Type"),
                                         QStringLiteral("Constraints"), QStringLiteral("Default Value"),
                                         QStringLiteral("Check Value"), QStringLiteral("Formula"),
                                         QStringLiteral("Dictionary")});
    treeWidget_Columns->setRootIsDecorated(false);
    treeWidget_Columns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeWidget_Columns->setAlternatingRowColors(true);
    QHeaderView* header = treeWidget_Columns->header();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setDefaultSectionSize(125);
    header->setMinimumSectionSize(100);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    auto* middle = new QHBoxLayout;
    middle->addWidget(treeWidget_Columns, 1);
    middle->addWidget(BuildButtons());
    layout->addLayout(middle);

    auto* partitionRow = new QHBoxLayout;
    checkBox_Partition = Named(new QCheckBox(QStringLiteral("Enable Partitioning      "), this), "checkBox_Partition",
                               QStringLiteral("Split up a table based on values in a column"));
    comboBox_PartitionColumn =
        Named(new QComboBox(this), "comboBox_PartitionColumn", QStringLiteral("Column used for partitioning"));
    partitionRow->addWidget(checkBox_Partition);
    partitionRow->addWidget(Named(new QLabel(QStringLiteral("Column:"), this), "label_PartitionColumn",
                                  QStringLiteral("Specify column used for partitioning")));
    partitionRow->addWidget(comboBox_PartitionColumn, 1);
    layout->addLayout(partitionRow);
    layout->addWidget(BuildTableType());

    maxRowsLineEdit =
        Named(new QLineEdit(this), "maxRowsLineEdit", QStringLiteral("Max number of rows that can be added to a table."));
    AddFormRow(layout, "label_MaxRows", QStringLiteral("Max Rows"), maxRowsLineEdit, QString())
        ->setToolTip(QStringLiteral("Limit the number of rows that can be added to a table."));
    layout->addLayout(MakeOkCancelRow(this, false));
}

QWidget* EditDBDefinitionDlg::BuildButtons() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    auto button = [panel, column](const char* name, const char* text, const char* tip) {
        auto* b = Named(new QPushButton(QString::fromUtf8(text), panel), name);
        if (tip) b->setToolTip(QString::fromUtf8(tip));
        column->addWidget(b);
        return b;
    };
    insertBeforeButton = button("insertBeforeButton", "Insert &Before...",
                                "Create a new column ordered before the currently selected one (or at the end if "
                                "nothing selected)");
    insertAfterButton = button("insertAfterButton", "Insert &After...",
                               "Create a new column ordered after the currently selected one (or at the end if "
                               "nothing selected)");
    changeTypeButton =
        button("changeTypeButton", "&Change Type...", "Change the data type of all the currently selected columns");
    editButton = button("editButton", "&Edit...", "Edit each of the currently selected columns");
    pushButton_prefixName = button("pushButton_prefixName", "Prefix Name...", nullptr);
    deleteButton =
        button("deleteButton", "&Delete...", "Remove all the currently selected columns from this definition");
    moveUpButton = button("moveUpButton", "Move &Up", "Move all the currently selected columns up one in their order");
    moveDownButton =
        button("moveDownButton", "&Move Down", "Move all the currently selected columns down one in their order");
    column->addStretch();
    return panel;
}

QGroupBox* EditDBDefinitionDlg::BuildTableType() {
    auto* group = Named(new QGroupBox(QStringLiteral("Table Type"), this), "groupBox_TableType",
                        QStringLiteral("Optimize the table to efficiently store values based on number of rows "
                                       "expected"));
    auto* g = new QVBoxLayout(group);
    // Sized before the loop, which writes by size class rather than appending. Radio buttons with
    // the same parent exclude each other, so at most one is ticked.
    tableTypeRadios.assign(std::size(kTableTypes), nullptr);
    for (const TableTypeChoice& choice : kTableTypes) {
        auto* radio = Named(new QRadioButton(QLatin1String(choice.text), group), choice.name);
        tableTypeRadios[static_cast<size_t>(choice.sizeClass)] = radio;
        g->addWidget(radio);
    }
    return group;
}

void EditDBDefinitionDlg::Connect() {
    connect(treeWidget_Columns, &QTreeWidget::itemDoubleClicked, this, &EditDBDefinitionDlg::OnItemDoubleClicked);
    connect(treeWidget_Columns, &QTreeWidget::itemSelectionChanged, this,
            &EditDBDefinitionDlg::OnColumnSelectionChanged);
    connect(checkBox_Partition, &QCheckBox::stateChanged, this, &EditDBDefinitionDlg::OnPartitioningStateChanged);
    connect(insertAfterButton, &QPushButton::clicked, this, &EditDBDefinitionDlg::on_insertAfterButton_clicked);
    connect(insertBeforeButton, &QPushButton::clicked, this, &EditDBDefinitionDlg::on_insertBeforeButton_clicked);
    connect(changeTypeButton, &QPushButton::clicked, this, &EditDBDefinitionDlg::on_changeTypeButton_clicked);
    connect(editButton, &QPushButton::clicked, this, &EditDBDefinitionDlg::on_editButton_clicked);
    connect(pushButton_prefixName, &QPushButton::clicked, this, &EditDBDefinitionDlg::on_pushButton_prefixName_clicked);
    connect(deleteButton, &QPushButton::clicked, this, &EditDBDefinitionDlg::on_deleteButton_clicked);
    connect(moveUpButton, &QPushButton::clicked, this, &EditDBDefinitionDlg::on_moveUpButton_clicked);
    connect(moveDownButton, &QPushButton::clicked, this, &EditDBDefinitionDlg::on_moveDownButton_clicked);
}

// Rows are added one at a time and each is filled after its review, so it shows the reviewed
// values. Cancelling a review stops only the later reviews: with five columns and a cancel at the
// third, the fourth and fifth still load, unreviewed.
void EditDBDefinitionDlg::LoadDefinition(bool review) {
    lineEdit_DefinitionName->setText(QString::fromStdString(definition->Name()));
    definition->GetColumns(&workingColumns);
    // Above every number before any editor runs, so a column inserted later never takes
    // the number of one the review did not reach.
    for (const ColumnRecord& c : workingColumns) nextColumnNumber = std::max(nextColumnNumber, c.number + 1);
    bool reviewing = review;
    for (size_t i = 0; i < workingColumns.size(); ++i) {
        auto* item = new QTreeWidgetItem(treeWidget_Columns);
        if (reviewing && !ReviewColumn(i)) reviewing = false;
        SetColumnItem(item, workingColumns[i]);
    }
    // The loading constructor reads the size class from the stored definition object.
    CheckSizeClass(definition->SizeClass());
}

void EditDBDefinitionDlg::CheckSizeClass(TableSizeClass sizeClass) {
    // A class outside the known range ticks nothing, and with no button ticked CheckedSizeClass
    // reports Large.
    if (sizeClass < 0 || static_cast<size_t>(sizeClass) >= tableTypeRadios.size()) return;
    tableTypeRadios[static_cast<size_t>(sizeClass)]->setChecked(true);
}

TableSizeClass EditDBDefinitionDlg::CheckedSizeClass() const {
    for (size_t i = 0; i < tableTypeRadios.size(); ++i)
        if (tableTypeRadios[i]->isChecked()) return static_cast<TableSizeClass>(i);
    return SizeClasses::Large;
}

// Primary Key is shown in place of Not Null, and Unique appears only while the Not Null bit is
// clear. A column with just the foreign key and check bits reads Foreign Key, Check, and no bits
// give an empty cell.
QString EditDBDefinitionDlg::ConstraintText(uint8_t bits) {
    QStringList parts;
    if (IsPrimaryKeyConstraint(bits)) {
        parts << QStringLiteral("Primary Key");
    } else if (bits & ColumnConstraints::NotNull) {
        parts << QStringLiteral("Not Null");
    }
    if ((bits & ColumnConstraints::Unique) && !(bits & ColumnConstraints::NotNull)) parts << QStringLiteral("Unique");
    if (bits & ColumnConstraints::ForeignKey) parts << QStringLiteral("Foreign Key");
    if (bits & ColumnConstraints::Check) parts << QStringLiteral("Check");
    return parts.join(QStringLiteral(", "));
}

// Rewrites every cell from the record, so it serves new and existing rows alike. The item need not
// be in the tree yet, which InsertColumn relies on.
void EditDBDefinitionDlg::SetColumnItem(QTreeWidgetItem* item, const ColumnRecord& column) {
    item->setData(kNameCell, kNumberRole, column.number);
    item->setText(kNameCell, NameOf(column));
    item->setText(kTypeCell, QString::fromStdString(DataTypeName(static_cast<DataType>(column.dataType))));
    item->setText(kConstraintsCell, ConstraintText(column.constraints));
    item->setText(kDefaultCell, Text(column.defaultValue, sizeof(column.defaultValue)));
    item->setText(kCheckCell, QString());
    item->setText(kFormulaCell, Text(column.formula, sizeof(column.formula)));
    QString dictionary;
    if (column.valuesSourceId != 0) {
        const std::string name = pod ? pod->GetVorletName(column.valuesSourceId) : std::string();
        dictionary = name.empty() ? QStringLiteral("<Not Found>") : QString::fromStdString(name);
    }
    item->setText(kDictionaryCell, dictionary);
}

// The pointer goes into the vector and is invalid after an insert or erase. Lookup is by working
// number, not position, and returns null when nothing matches.
ColumnRecord* EditDBDefinitionDlg::WorkingColumn(uint32_t number) {
    for (ColumnRecord& c : workingColumns)
        if (c.number == number) return &c;
    return nullptr;
}

// Skips the column itself by number, so working numbers must be unique and a new column must have
// its number before this is called.
bool EditDBDefinitionDlg::NameTakenByOther(const ColumnRecord& column) const {
    return std::any_of(workingColumns.begin(), workingColumns.end(), [&column](const ColumnRecord& c) {
        return c.number != column.number && SameColumnName(c.Name(), column.Name());
    });
}

// Passes every working column to the editor, including the one being edited, and offers the
// numeric ones to formulas. Copying is switched off, so only the column record is read back. A
// cancel returns false and leaves the record as it was.
bool EditDBDefinitionDlg::RunColumnEditor(ColumnRecord* record, bool editing) {
    std::vector<std::pair<ColumnId, QString>> columns;
    std::vector<int32_t> numeric;
    for (const ColumnRecord& c : workingColumns) {
        columns.emplace_back(c.Id(), NameOf(c));
        if (IsNumericType(static_cast<DataType>(c.dataType))) numeric.push_back(static_cast<int32_t>(c.number));
    }
    EditColumnDlg editor(pod, columns, numeric, dataTypeNames, *record, editing, false, this);
    if (editor.exec() != QDialog::Accepted) return false;
    *record = editor.GetColumnRecord();
    return true;
}

// Reopens the editor until the name is unique or the user cancels, each round starting from the
// last accepted values. The values are stored before the name test, so a cancel after a clash
// keeps the clashing name in the working copy, where CheckColumns stops it at OK.
bool EditDBDefinitionDlg::ReviewColumn(size_t at) {
    ColumnRecord edited = workingColumns[at];
    for (;;) {
        if (!RunColumnEditor(&edited, true)) return false;
        workingColumns[at] = edited;
        if (!NameTakenByOther(edited)) return true;
        Inform(this, kAddColumnTitle, kNotUnique);
    }
}

void EditDBDefinitionDlg::EditRow(QTreeWidgetItem* item) {
    if (!item) return;
    ColumnRecord* column = WorkingColumn(item->data(kNameCell, kNumberRole).toUInt());
    if (!column) return;
    // Edited on a copy. The pointer stays good across the nested editor because that dialog works
    // on its own record and never touches workingColumns.
    ColumnRecord edited = *column;
    // Names are checked by OK.
    if (!RunColumnEditor(&edited, true)) return;
    *column = edited;
    SetColumnItem(item, *column);
}

void EditDBDefinitionDlg::OnItemDoubleClicked(QTreeWidgetItem* item, int) { EditRow(item); }

void EditDBDefinitionDlg::OnColumnSelectionChanged() {
    const bool any = !treeWidget_Columns->selectedItems().isEmpty();
    // Insert After is left out so that the first column can be added while nothing is selected.
    // Prefix Name is left out too; its handler returns when no row is selected.
    for (QPushButton* b : {insertBeforeButton, changeTypeButton, editButton, deleteButton, moveUpButton, moveDownButton})
        b->setEnabled(any);
}

void EditDBDefinitionDlg::OnPartitioningStateChanged(int state) {
    const bool on = state == Qt::Checked;
    comboBox_PartitionColumn->setEnabled(on);
    if (!on) return;
    // Refilled in row order on each tick, so at that point a list index equals the row index, and
    // WriteDefinition stores the index as the partition column.
    comboBox_PartitionColumn->clear();
    for (int r = 0; r < treeWidget_Columns->topLevelItemCount(); ++r)
        comboBox_PartitionColumn->addItem(treeWidget_Columns->topLevelItem(r)->text(kNameCell));
}

void EditDBDefinitionDlg::InsertColumn(bool before) {
    ColumnRecord column;
    if (!RunColumnEditor(&column, false)) return;
    // Numbered before the name test, which needs the number to tell this column from the others. A
    // refused name still uses up a number; the gap does no harm because NumberedColumns renumbers
    // by position.
    column.number = nextColumnNumber++;
    if (NameTakenByOther(column)) {
        Inform(this, kAddColumnTitle, kNotUnique);
        return;
    }
    QTreeWidgetItem* current = treeWidget_Columns->currentItem();
    int at = treeWidget_Columns->topLevelItemCount();
    // With row 2 of five current, before gives 2 and after gives 3, pushing later rows down; with
    // no current row the column goes to the end, at 5.
    if (current) at = treeWidget_Columns->indexOfTopLevelItem(current) + (before ? 0 : 1);
    auto* item = new QTreeWidgetItem;
    SetColumnItem(item, column);
    treeWidget_Columns->insertTopLevelItem(at, item);
    workingColumns.insert(workingColumns.begin() + at, column);
    treeWidget_Columns->scrollToItem(item);
    item->setSelected(true);
}

void EditDBDefinitionDlg::on_insertAfterButton_clicked() { InsertColumn(false); }
void EditDBDefinitionDlg::on_insertBeforeButton_clicked() { InsertColumn(true); }

// selectedItems promises no order, so the rows are sorted: MoveRows reads the lowest and highest
// from the ends, and the delete handler walks backwards.
std::vector<int> EditDBDefinitionDlg::SelectedRows() const {
    std::vector<int> rows;
    for (QTreeWidgetItem* item : treeWidget_Columns->selectedItems())
        rows.push_back(treeWidget_Columns->indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void EditDBDefinitionDlg::SelectRows(const std::vector<int>& rows) {
    for (int r : rows) treeWidget_Columns->topLevelItem(r)->setSelected(true);
}

void EditDBDefinitionDlg::on_changeTypeButton_clicked() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    EditDataTypeDlg chooser(dataTypeNames, this);
    if (chooser.exec() != QDialog::Accepted) return;
    const QString typeName = chooser.ChosenTypeName();
    const DataType type = DataTypeFromName(typeName.toStdString());
    for (int r : rows) {
        treeWidget_Columns->topLevelItem(r)->setText(kTypeCell, typeName);
        workingColumns[static_cast<size_t>(r)].dataType = static_cast<uint8_t>(type);
    }
}

void EditDBDefinitionDlg::on_editButton_clicked() {
    // The row list is taken once, before the first editor opens. Cancelling one editor leaves that
    // column alone and goes on to the next.
    for (int r : SelectedRows()) EditRow(treeWidget_Columns->topLevelItem(r));
}

void EditDBDefinitionDlg::on_pushButton_prefixName_clicked() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    GetStringDlg ask(QStringLiteral("Prefix Column Name"), QStringLiteral("Prefix:"), QString(), this);
    if (ask.exec() != QDialog::Accepted) return;
    // The dot is added here: prefix Order turns Id into Order.Id.
    const std::string prefix = ask.GetString().toStdString() + ".";
    for (int r : rows) {
        ColumnRecord& column = workingColumns[static_cast<size_t>(r)];
        // Cut like any name to its stored length; OK compares names as stored.
        column.SetName(prefix + column.Name());
        SetColumnItem(treeWidget_Columns->topLevelItem(r), column);
    }
}

void EditDBDefinitionDlg::on_deleteButton_clicked() {
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Inform(this, QStringLiteral("Nothing to delete"), QStringLiteral("No column selected."));
        return;
    }
    if (Ui::ShowMessageBox(this, QStringLiteral("Delete Selected Columns"), QStringLiteral("Remove columns"),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // From the highest row down, so the remaining indexes stay right: for rows 1 and 3, removing 1
    // first would shift 3 to 2. takeTopLevelItem gives up ownership, so the item is deleted here.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        delete treeWidget_Columns->takeTopLevelItem(*r);
        workingColumns.erase(workingColumns.begin() + *r);
    }
}

// Moves every selected row one place by step (-1 up, +1 down) with its working column,
// nearest the moving end first; nothing moves when a selected row is already at that end.
void EditDBDefinitionDlg::MoveRows(int step) {
    // Must not be empty: front() and back() below are undefined on an empty vector, so both
    // handlers test the selection before calling.
    std::vector<int> rows = SelectedRows();
    const int last = treeWidget_Columns->topLevelItemCount() - 1;
    if ((step < 0 && rows.front() == 0) || (step > 0 && rows.back() == last)) return;
    // With A B C D and rows 1 and 2 selected, step +1 moves C first to give A B D C, then B to
    // give A D B C. Taking B first would swap it with C, and the second step would then move B
    // again instead of C.
    if (step > 0) std::reverse(rows.begin(), rows.end());
    for (int& r : rows) {
        QTreeWidgetItem* item = treeWidget_Columns->takeTopLevelItem(r);
        treeWidget_Columns->insertTopLevelItem(r + step, item);
        // Taking an item out and reinserting it one place away swaps two neighbours, so the
        // records are swapped to match.
        std::swap(workingColumns[static_cast<size_t>(r)], workingColumns[static_cast<size_t>(r + step)]);
        r += step;
    }
    // Each r was advanced in the loop, so rows now holds the new positions; the old selection is
    // cleared because taking items out disturbs it.
    treeWidget_Columns->clearSelection();
    SelectRows(rows);
}

void EditDBDefinitionDlg::on_moveUpButton_clicked() {
    if (SelectedRows().empty()) {
        Inform(this, QStringLiteral("Nothing to move"), QStringLiteral("No column selected."));
        return;
    }
    MoveRows(-1);
}

void EditDBDefinitionDlg::on_moveDownButton_clicked() {
    if (SelectedRows().empty()) {
        Inform(this, QStringLiteral("Nothing to move"), QStringLiteral("No column selected."));
        return;
    }
    MoveRows(1);
}

// Works on a copy, so the working numbers and those stored on the tree items stay matched if OK is
// refused. Working numbers 4, 9, 2 become 1, 2, 3 by position.
std::vector<ColumnRecord> EditDBDefinitionDlg::NumberedColumns() const {
    std::vector<ColumnRecord> numbered = workingColumns;
    uint32_t n = 1;
    for (ColumnRecord& c : numbered) c.number = n++;
    return numbered;
}

// Names are compared as stored (cut to the record's field, ASCII case ignored), so two
// names that differ only past the cut are the same name.
bool EditDBDefinitionDlg::CheckColumns() {
    if (lineEdit_DefinitionName->text().isEmpty()) {
        Inform(this, kSaveTitle, QStringLiteral("The definition must have a name."));
        return false;
    }
    if (workingColumns.empty()) {
        Inform(this, kSaveTitle, QStringLiteral("At least one column must be defined."));
        return false;
    }
    // Compares each column with all earlier ones, so the message names the later column of a
    // clashing pair.
    for (size_t j = 1; j < workingColumns.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            if (!SameColumnName(workingColumns[i].Name(), workingColumns[j].Name())) continue;
            Inform(this, kAddColumnTitle,
                   QStringLiteral("Unable to add Column %1. (Hint: Column names must be unique)")
                       .arg(NameOf(workingColumns[j])));
            return false;
        }
    }
    const ColumnRecord* key = nullptr;
    for (const ColumnRecord& c : workingColumns) {
        if (!c.IsPrimaryKey()) continue;
        if (key) {
            Inform(this, kSaveTitle,
                   QStringLiteral("Only one column can be the primary key: %1 and %2 are both marked Primary Key.")
                       .arg(NameOf(*key), NameOf(c)));
            return false;
        }
        key = &c;
    }
    // Checks the renumbered copies, the same records done() goes on to write, rather than the
    // working ones with their gaps.
    const Platform::Status checked = CheckColumnRecords(NumberedColumns());
    if (!checked.IsOk()) {
        Inform(this, kSaveTitle, QString::fromStdString(checked.Message()));
        return false;
    }
    return true;
}

// Undo step for WriteDefinition: empties the definition again, since some new columns may already
// be in, then adds the saved ones. AddColumn stands left of && so that each old column is tried
// even after one has failed.
bool EditDBDefinitionDlg::PutBackColumns(const std::vector<ColumnRecord>& old, const std::string& oldName) {
    definition->RemoveAllColumns();
    bool ok = true;
    for (const ColumnRecord& c : old) ok = definition->AddColumn(c, 0xFFFF) && ok;
    if (definition->Name() != oldName) definition->SetName(oldName);
    // Emptying a stored definition wrote its object at once: write the old columns back.
    if (definition->GetId() != 0 && definition->DefinitionPod()) ok = definition->Save(definition->DefinitionPod()) && ok;
    return ok;
}

bool EditDBDefinitionDlg::WriteDefinition(const std::vector<ColumnRecord>& columns) {
    const std::string name = lineEdit_DefinitionName->text().toStdString();
    // created owns a new definition and definition points at it, so the rest of the method, and
    // done(), treat both cases alike.
    if (!definition) {
        created = std::make_unique<Database::TableDefinition>(name);
        definition = created.get();
    }
    // Taken before RemoveAllColumns, because PutBackColumns needs the old columns and name if a
    // new column is refused.
    std::vector<ColumnRecord> old;
    definition->GetColumns(&old);
    const std::string oldName = definition->Name();
    definition->RemoveAllColumns();
    if (definition->Name() != name) definition->SetName(name);
    const bool partitioned = checkBox_Partition->isChecked();
    for (const ColumnRecord& c : columns) {
        if (!definition->AddColumn(c, 0xFFFF)) {
            // Read before PutBackColumns, whose own AddColumn calls could replace the last
            // failure.
            const QString why = QString::fromStdString(definition->LastFailure().Message());
            const bool restored = PutBackColumns(old, oldName);
            Inform(this, kSaveTitle,
                   QStringLiteral("The columns could not be written: %1\n%2")
                       .arg(why, restored ? QStringLiteral("The definition keeps its previous columns.")
                                          : QStringLiteral("The previous columns could not all be put back.")));
            // Dropping the new object resets definition to null, so the next OK creates a fresh
            // one.
            if (created) {
                created.reset();
                definition = nullptr;
            }
            return false;
        }
        if (partitioned && NameOf(c) == comboBox_PartitionColumn->currentText())
            partitionColumn = static_cast<uint16_t>(comboBox_PartitionColumn->currentIndex());
    }
    return true;
}

// Any result other than Accepted closes at once with the definition unwritten. On a refusal the
// early return keeps the dialog and its working columns for another try.
void EditDBDefinitionDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    // Every check runs before anything is written, so a refused OK leaves a stored
    // definition as it was.
    if (!CheckColumns() || !WriteDefinition(NumberedColumns())) return;
    // toInt refuses an empty field and separators: 5000 gives a limit of 5000, while an empty
    // field or 5,000 gives 0.
    bool ok = false;
    const int limit = maxRowsLineEdit->text().toInt(&ok, 10);
    rowLimit = ok ? limit : 0;
    // After the columns; the caller's Save writes it to the stored object.
    definition->SetSizeClass(CheckedSizeClass());
    partitioning = checkBox_Partition->isChecked();
    QDialog::done(result);
}
