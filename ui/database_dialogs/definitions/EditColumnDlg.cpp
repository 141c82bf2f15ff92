/*
 * Shows one column as a form over a private copy of its record and turns the accepted form back
 * into results. The constructor builds the widgets, fills them, and connects the signals last, so
 * filling runs no slot. After that the slots keep dependent controls in step: the formula row with
 * the type, the WHERE row and the dictionary row with their check boxes. An accepted close goes
 * through done(), which checks the fields, reads the WHERE condition if one is in use, and only
 * then has StoreResults write both results.
 */
#include "ui/database_dialogs/definitions/EditColumnDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/common/ChooseVorletDlg.h"
#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/TypedValue.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/VorletKinds.h"

namespace {

const QString kInsertTitle = QStringLiteral("Insert Table Definition Column");
constexpr size_t kMaxFormulaBytes = 79;
constexpr int kNumberRole = Qt::UserRole;
// Holds the full identifier next to the plain number, because ReadWhereCondition takes the
// column's data type from those bits and the number alone does not carry it.
constexpr int kIdBitsRole = Qt::UserRole + 1;

QString NameOrNotFound(Pod* pod, VorletID id) {
    const std::string name = pod ? pod->GetVorletName(id) : std::string();
    return name.empty() ? QStringLiteral("<Not Found>") : QString::fromStdString(name);
}

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

}  // namespace

// BuildForm has to come first: the widget members are null until it has run, and the later steps
// use them. The type names must be in the list before on_actionTypeChanged, which reads the
// current entry. The record's constraints and dictionary are shown even when editing is false,
// while its name, type, formula and default value are not.
EditColumnDlg::EditColumnDlg(Pod* columnPod, const std::vector<std::pair<ColumnId, QString>>& columns,
                             const std::vector<int32_t>& numericColumns, const QStringList& dataTypeNames,
                             const ColumnRecord& record, bool editing, bool copyingAllowed, QWidget* parent)
    : QDialog(parent), pod(columnPod), columnRecord(record) {
    BuildForm();
    comboBox_dataTypes->addItems(dataTypeNames);
    on_actionTypeChanged();
    // Counts characters, not bytes: 49 two-byte letters pass here yet take 98 bytes in UTF-8,
    // which is why CheckFields measures the encoded length again.
    lineEdit_defaultValue->setMaxLength(49);
    FillFromRecord(editing);
    FillColumnLists(columns, numericColumns);
    groupBox_copyData->setEnabled(copyingAllowed);
    if (copyingAllowed) {
        std::vector<std::pair<CompareOp, std::string>> operators;
        ListFilterOperators(operators);
        // The display name is the only thing stored per operator; ReadWhereCondition maps it back
        // with FilterOperatorByName, so the two must use the same names.
        for (const auto& op : operators) comboBox_CompareOp->addItem(QString::fromStdString(op.second));
        checkBox_Where->setChecked(false);
    }
    SetWhereControlsEnabled(false);
    SetConstraintBoxes(record.constraints);
    // Set before the OnDictionaryChecked call below, which shows the name for this id. That call
    // is made by hand because toggled is not connected yet, and setChecked(false) on an unticked
    // box would emit nothing anyway.
    dictionaryId = record.valuesSourceId;
    checkBox_dictionary->setChecked(dictionaryId != 0);
    OnDictionaryChecked(dictionaryId != 0);

    connect(groupBox_copyData, &QGroupBox::clicked, this, &EditColumnDlg::OnCopyDataClicked);
    connect(checkBox_Where, &QCheckBox::stateChanged, this, &EditColumnDlg::OnWhereChanged);
    connect(comboBox_dataTypes, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &EditColumnDlg::on_actionTypeChanged);
    connect(checkBox_dictionary, &QCheckBox::toggled, this, &EditColumnDlg::OnDictionaryChecked);
    connect(pushButton_addColumn, &QPushButton::clicked, this, &EditColumnDlg::on_pushButton_addColumn_clicked);
    connect(pushButton_findDictionary, &QPushButton::clicked, this,
            &EditColumnDlg::on_pushButton_findDictionary_clicked);
    columnNameLineEdit->setFocus();
}

void EditColumnDlg::BuildForm() {
    setWindowTitle(QStringLiteral("Edit Column"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildAttributes());
    layout->addWidget(BuildCopyData());
    layout->addWidget(BuildConstraints());
    lineEdit_defaultValue =
        Named(new QLineEdit(this), "lineEdit_defaultValue",
              QStringLiteral("Value entered here will be substituted for any Null values in the column."));
    auto* defaultLabel = AddFormRow(layout, "defaultValueLabel", QStringLiteral("Default Value:"),
                                    lineEdit_defaultValue, QString());
    defaultLabel->setToolTip(QStringLiteral("Specify a default value for the column."));
    layout->addLayout(MakeOkCancelRow(this, true));
}

QGroupBox* EditColumnDlg::BuildAttributes() {
    auto* group = Named(new QGroupBox(QStringLiteral("Column Attributes:"), this), "groupBox_ColumnAttribs");
    auto* g = new QVBoxLayout(group);
    columnNameLineEdit = Named(new QLineEdit(group), "columnNameLineEdit", QStringLiteral("Column name"));
    AddFormRow(g, "columnNameLabel", QStringLiteral("Name:"), columnNameLineEdit, QString())
        ->setToolTip(QStringLiteral("Enter a column name"));
    comboBox_dataTypes = Named(new QComboBox(group), "comboBox_dataTypes", QStringLiteral("Column data type"));
    comboBox_dataTypes->setMaxVisibleItems(15);
    AddFormRow(g, "columnTypeLabel", QStringLiteral("Type:"), comboBox_dataTypes, QString())
        ->setToolTip(QStringLiteral("Select a data type for the column"));

    auto* formulaRow = new QHBoxLayout;
    label_formula = Named(new QLabel(QStringLiteral("Formula:"), group), "label_formula",
                          QStringLiteral("Specify the formula if the data type is FORMULA"));
    lineEdit_formula = Named(new QLineEdit(group), "lineEdit_formula", QStringLiteral("Formula"));
    comboBox_formulaColumn = Named(new QComboBox(group), "comboBox_formulaColumn",
                                   QStringLiteral("Select a Formula Column (Numbers only)"));
    pushButton_addColumn = Named(new QPushButton(QStringLiteral("Add"), group), "pushButton_addColumn",
                                 QStringLiteral("Add this column to the formula"));
    formulaRow->addWidget(label_formula);
    formulaRow->addWidget(lineEdit_formula, 1);
    formulaRow->addWidget(comboBox_formulaColumn);
    formulaRow->addWidget(pushButton_addColumn);
    g->addLayout(formulaRow);
    return group;
}

QGroupBox* EditColumnDlg::BuildCopyData() {
    groupBox_copyData = Named(new QGroupBox(QStringLiteral("Copy data from existing column"), this),
                              "groupBox_copyData",
                              QStringLiteral("When adding a column to an existing table, values from another "
                                             "column can be automatically added to the new one."));
    // Making the group checkable puts a tick in its title that also enables or disables its
    // contents; StoreResults reads that tick to decide whether values are copied at all.
    groupBox_copyData->setCheckable(true);
    groupBox_copyData->setChecked(false);
    auto* g = new QVBoxLayout(groupBox_copyData);
    comboBox_sourceColumn = Named(new QComboBox(groupBox_copyData), "comboBox_sourceColumn",
                                  QStringLiteral("Column where values will be copied."));
    AddFormRow(g, "label_column", QStringLiteral("Column:"), comboBox_sourceColumn, QString())
        ->setToolTip(QStringLiteral("Select column where values will be copied."));

    auto* whereRow = new QHBoxLayout;
    checkBox_Where = Named(new QCheckBox(QStringLiteral("Where:"), groupBox_copyData), "checkBox_Where",
                           QStringLiteral("Only copy values that meet the specified 'WHERE' clause"));
    comboBox_WhereColumn = Named(new QComboBox(groupBox_copyData), "comboBox_WhereColumn",
                                 QStringLiteral("Column for the WHERE clause"));
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), groupBox_copyData), "checkBox_Not",
                         QStringLiteral("WHERE NOT operator"));
    comboBox_CompareOp =
        Named(new QComboBox(groupBox_copyData), "comboBox_CompareOp", QStringLiteral("WHERE operator"));
    lineEdit_WhereValue =
        Named(new QLineEdit(groupBox_copyData), "lineEdit_WhereValue", QStringLiteral("WHERE value"));
    whereRow->addWidget(checkBox_Where);
    whereRow->addWidget(comboBox_WhereColumn);
    whereRow->addWidget(checkBox_Not);
    whereRow->addWidget(comboBox_CompareOp);
    whereRow->addWidget(lineEdit_WhereValue, 1);
    g->addLayout(whereRow);
    return groupBox_copyData;
}

QGroupBox* EditColumnDlg::BuildConstraints() {
    auto* group = Named(new QGroupBox(QStringLiteral("Constraints"), this), "groupBox_constraints",
                        QStringLiteral("Enable any special constraints for this column"));
    auto* g = new QVBoxLayout(group);
    auto box = [group](const char* name, const char* text, const char* tip) {
        return Named(new QCheckBox(QLatin1String(text), group), name, QLatin1String(tip));
    };
    checkBox_primaryKey = box("checkBox_primaryKey", "Primary Key", "Primary Key constraint");
    checkBox_notNull = box("checkBox_notNull", "Not Null", "Not Null constraint");
    checkBox_unique = box("checkBox_unique", "Unique", "Unique constraint");
    checkBox_check = box("checkBox_check", "Check", "Check constraint");
    checkBox_foreignKey = box("checkBox_foreignKey", "Foreign Key", "Foreign Key constraint");
    g->addWidget(checkBox_primaryKey);
    g->addWidget(checkBox_notNull);
    g->addWidget(checkBox_unique);

    // A CHECK constraint is recorded only as its bit: the condition controls are shown, not read.
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(checkBox_check);
    checkRow->addWidget(Named(new QLabel(QStringLiteral("                          Condition:  "), group),
                              "label_checkCondition"));
    checkRow->addWidget(Named(new QCheckBox(QStringLiteral("Not"), group), "checkBox_checkNot"));
    checkRow->addWidget(Named(new QComboBox(group), "comboBox_checkOperation"));
    checkRow->addWidget(Named(new QLineEdit(group), "lineEdit_checkValue"), 1);
    g->addLayout(checkRow);
    g->addWidget(checkBox_foreignKey);

    auto* dictionaryRow = new QHBoxLayout;
    checkBox_dictionary = box("checkBox_dictionary", "Dictionary",
                              "Only values found in the dictionary can be added to this column");
    lineEdit_dictionaryName =
        Named(new QLineEdit(group), "lineEdit_dictionaryName", QStringLiteral("Associate a dictionary with this column"));
    // Read-only, because the text is only a view of dictionaryId: typing a name here could not
    // change the id that gets stored.
    lineEdit_dictionaryName->setReadOnly(true);
    pushButton_findDictionary = Named(new QPushButton(QStringLiteral("..."), group), "pushButton_findDictionary",
                                      QStringLiteral("Browse for a dictionary"));
    dictionaryRow->addWidget(checkBox_dictionary);
    dictionaryRow->addWidget(lineEdit_dictionaryName, 1);
    dictionaryRow->addWidget(pushButton_findDictionary);
    g->addLayout(dictionaryRow);
    return group;
}

// For a new column this returns at once, leaving name, formula and default value empty and the
// first type selected.
void EditColumnDlg::FillFromRecord(bool editing) {
    if (!editing) return;
    setWindowTitle(QStringLiteral("Edit Column"));
    columnNameLineEdit->setText(QString::fromStdString(columnRecord.Name()));
    lineEdit_formula->setText(
        QString::fromStdString(LoadFixedText(columnRecord.formula, sizeof(columnRecord.formula))));
    lineEdit_defaultValue->setText(
        QString::fromStdString(LoadFixedText(columnRecord.defaultValue, sizeof(columnRecord.defaultValue))));
    const QString typeName =
        QString::fromStdString(DataTypeName(static_cast<DataType>(columnRecord.dataType)));
    for (int i = 0; i < comboBox_dataTypes->count(); ++i) {
        if (comboBox_dataTypes->itemText(i).compare(typeName, Qt::CaseInsensitive) == 0) {
            comboBox_dataTypes->setCurrentIndex(i);
            break;
        }
    }
    // Called by hand because the combo box signal is not connected yet; the earlier call in the
    // constructor saw the first listed type, not this record's.
    on_actionTypeChanged();
    columnNameLineEdit->selectAll();
}

// Puts each column in the source and WHERE lists, and in the formula list only when its number is
// in numericColumns. With columns 1, 2 and 3 and numericColumns holding 2, the formula list gets
// just column 2.
void EditColumnDlg::FillColumnLists(const std::vector<std::pair<ColumnId, QString>>& columns,
                                    const std::vector<int32_t>& numericColumns) {
    for (const auto& column : columns) {
        const int32_t number = static_cast<int32_t>(ColumnNumberOf(column.first));
        for (QComboBox* list : {comboBox_sourceColumn, comboBox_WhereColumn}) {
            list->addItem(column.second, number);
            list->setItemData(list->count() - 1, QVariant::fromValue<qulonglong>(column.first), kIdBitsRole);
        }
        if (std::find(numericColumns.begin(), numericColumns.end(), number) != numericColumns.end())
            comboBox_formulaColumn->addItem(column.second, number);
    }
}

// When the bits pass the primary key test, Primary Key is ticked and Unique and Not Null stay
// clear even if their bits are set. ConstraintBits later rebuilds the byte from the ticks alone.
void EditColumnDlg::SetConstraintBoxes(uint8_t bits) {
    if (IsPrimaryKeyConstraint(bits)) {
        checkBox_primaryKey->setChecked(true);
    } else {
        checkBox_unique->setChecked(bits & ColumnConstraints::Unique);
        checkBox_notNull->setChecked(bits & ColumnConstraints::NotNull);
    }
    checkBox_check->setChecked(bits & ColumnConstraints::Check);
    checkBox_foreignKey->setChecked(bits & ColumnConstraints::ForeignKey);
}

void EditColumnDlg::SetWhereControlsEnabled(bool on) {
    // The list type is spelled out because the members have different widget classes, and a bare
    // braced list would not deduce a common QWidget pointer.
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox_Not, comboBox_WhereColumn, comboBox_CompareOp,
                                                      lineEdit_WhereValue})
        w->setEnabled(on);
}

// Ticking the group enables its contents, so the WHERE controls are set again from their own check
// box. Unticking needs nothing here, since the group disables its contents itself.
void EditColumnDlg::OnCopyDataClicked(bool checked) {
    if (checked) SetWhereControlsEnabled(checkBox_Where->isChecked());
}

void EditColumnDlg::OnWhereChanged(int state) { SetWhereControlsEnabled(state == Qt::Checked); }

DataType EditColumnDlg::ChosenType() const {
    return DataTypeFromName(comboBox_dataTypes->currentText().toStdString());
}

// Only enables or disables: formula text already typed stays, so switching to another type and
// back to FORMULA brings it back unchanged. CheckFields and StoreResults ignore the text for other
// types.
void EditColumnDlg::on_actionTypeChanged() {
    const bool formula = ChosenType() == DataType::FORMULA;
    for (QWidget* w : std::initializer_list<QWidget*>{label_formula, lineEdit_formula, comboBox_formulaColumn,
                                                      pushButton_addColumn})
        w->setEnabled(formula);
}

// insert() works at the cursor and replaces selected text, so with the cursor after 2* and Qty
// chosen the formula becomes 2*(Qty).
void EditColumnDlg::on_pushButton_addColumn_clicked() {
    lineEdit_formula->insert(QStringLiteral("(") + comboBox_formulaColumn->currentText() + QStringLiteral(")"));
}

void EditColumnDlg::ShowDictionaryName() {
    lineEdit_dictionaryName->setText(dictionaryId == 0 ? QString() : NameOrNotFound(pod, dictionaryId));
}

// Unticking forgets the dictionary as well as clearing its name, so ticking again starts with an
// empty name and OK is refused until one is chosen.
void EditColumnDlg::OnDictionaryChecked(bool on) {
    lineEdit_dictionaryName->setEnabled(on);
    pushButton_findDictionary->setEnabled(on);
    if (!on) {
        lineEdit_dictionaryName->clear();
        dictionaryId = 0;
        return;
    }
    ShowDictionaryName();
}

void EditColumnDlg::on_pushButton_findDictionary_clicked() {
    // Cleared before the chooser opens, so cancelling it, or accepting with nothing selected,
    // leaves no dictionary rather than the earlier one.
    dictionaryId = 0;
    ChooseVorletDlg chooser(pod, VorletTypes::Tag, TagSubtypes::DictionaryValues, QStringLiteral("Choose Dictionary:"),
                            {}, this);
    if (chooser.exec() == QDialog::Accepted) {
        const std::vector<VorletID> chosen = chooser.GetSelectedIDs();
        if (!chosen.empty()) dictionaryId = chosen.front();
    }
    ShowDictionaryName();
}

// A ticked box without an id is refused, an id of 0 with the box clear passes, and any other id
// must open as a dictionary whose value type equals the chosen type. The type can change after the
// dictionary was picked, so the match is tested at OK.
bool EditColumnDlg::CheckDictionary() {
    if (checkBox_dictionary->isChecked() && dictionaryId == 0) {
        Inform(this, QStringLiteral("Dictionary"), QStringLiteral("A dictionary was not specified."));
        return false;
    }
    if (dictionaryId == 0) return true;
    // The unique_ptr owns the opened object until this method returns, and dictionary only points
    // into it. A null pod gives a null handle, and dynamic_cast of null is null, so it ends in the
    // same refusal as an object of another class.
    std::unique_ptr<Vorlet::Vorlet> handle =
        pod ? pod->GetVorlet(dictionaryId, VorletTypes::Tag, TagSubtypes::DictionaryValues) : nullptr;
    auto* dictionary = dynamic_cast<Vorlet::TagVorlet*>(handle.get());
    if (!dictionary) {
        Inform(this, QStringLiteral("Dictionary"), QStringLiteral("The specified dictionary was not found."));
        return false;
    }
    if (dictionary->ValueType() != ChosenType()) {
        Inform(this, QStringLiteral("Dictionary mismatch"),
               QStringLiteral("The value type of the specified dictionary is different than the value type of "
                              "this column."));
        return false;
    }
    return true;
}

bool EditColumnDlg::CheckFields() {
    if (columnNameLineEdit->text().isEmpty()) {
        Inform(this, kInsertTitle, QStringLiteral("Column name is empty."));
        columnNameLineEdit->setFocus();
        return false;
    }
    if (!CheckDictionary()) return false;
    if (ChosenType() == DataType::FORMULA && lineEdit_formula->text().isEmpty()) {
        Inform(this, kInsertTitle, QStringLiteral("A formula must be specified."));
        lineEdit_formula->setFocus();
        return false;
    }
    // A default value is stored whole or not at all.
    if (lineEdit_defaultValue->text().toUtf8().size() >= static_cast<int>(sizeof(columnRecord.defaultValue))) {
        // The limit shown is one less than the field's size, leaving a byte for the terminator: a
        // 50-byte field would accept 49 bytes and refuse 50.
        Inform(this, kInsertTitle,
               QStringLiteral("Default Value: the value is longer than %1 bytes and cannot be stored whole.")
                   .arg(sizeof(columnRecord.defaultValue) - 1));
        lineEdit_defaultValue->setFocus();
        return false;
    }
    return true;
}

// The WHERE value is read strictly in its column's type (each item of an IN list), so the
// condition compares values of that type: "Qty Greater than 5" compares numbers.
bool EditColumnDlg::ReadWhereCondition(FilterCondition* out) {
    // currentIndex is -1 when the list is empty; number and id then both fall back to 0.
    const int whereAt = comboBox_WhereColumn->currentIndex();
    const int32_t whereColumn = whereAt < 0 ? 0 : comboBox_WhereColumn->itemData(whereAt, kNumberRole).toInt();
    const uint64_t whereId = whereAt < 0 ? 0 : comboBox_WhereColumn->itemData(whereAt, kIdBitsRole).toULongLong();
    const CompareOp op = FilterOperatorByName(comboBox_CompareOp->currentText().toStdString());
    const QString text = lineEdit_WhereValue->text();
    // MatchAny and IsNull compare with no value, so whatever text is in the field is not tested
    // for them.
    if (op != CompareOp::MatchAny && op != CompareOp::IsNull) {
        const DataType type = static_cast<DataType>(ColumnDataTypeOf(whereId));
        // For In, empty parts are dropped, so 3,,5 is tested as 3 and 5. For other operators the
        // whole text is one item, commas included.
        const QStringList items =
            op == CompareOp::In ? text.split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList{text};
        for (const QString& item : items) {
            Value read;
            QString refusal;
            if (!Ui::ReadTypedValue(item, type, &read, &refusal)) {
                Ui::ShowTypedValueRefusal(this, kInsertTitle, refusal);
                lineEdit_WhereValue->setFocus();
                return false;
            }
        }
    }
    FilterCondition condition = FilterCondition::FromColumn(1, whereColumn, &whereId, nullptr, 0,
                                                            static_cast<uint8_t>(op), checkBox_Not->isChecked() ? 1 : 0);
    // The literal comes from the text as typed; the values read in the loop served only to test
    // it. The caller's condition is assigned after this, so a refusal leaves it untouched.
    condition.SetLiteralFromText(text.toStdString(), FilterCondition::kDefaultDateFormat);
    *out = condition;
    return true;
}

uint8_t EditColumnDlg::ConstraintBits() const {
    uint8_t bits = 0;
    if (checkBox_primaryKey->isChecked()) bits |= ColumnConstraints::PrimaryKey;
    if (checkBox_foreignKey->isChecked()) bits |= ColumnConstraints::ForeignKey;
    if (checkBox_unique->isChecked()) bits |= ColumnConstraints::Unique;
    if (checkBox_notNull->isChecked()) bits |= ColumnConstraints::NotNull;
    if (checkBox_check->isChecked()) bits |= ColumnConstraints::Check;
    return bits;
}

// Runs only after done() has passed its checks, so it has no way to refuse; it reads the widgets
// again rather than taking checked values. For types other than FORMULA the record's old formula
// bytes are left alone.
void EditColumnDlg::StoreResults(const FilterCondition& condition) {
    const DataType type = ChosenType();
    if (type == DataType::FORMULA) {
        // The formula field is wider than a formula may be: the text stops at 79 bytes.
        std::fill(std::begin(columnRecord.formula), std::end(columnRecord.formula), '\0');
        // Only 80 bytes are offered to StoreFixedText, 79 of text and one more, so bytes further
        // along the wider field stay zero from the fill above.
        StoreFixedText(columnRecord.formula, kMaxFormulaBytes + 1, lineEdit_formula->text().toStdString());
    }
    const std::string name = columnNameLineEdit->text().toStdString();
    columnRecord.SetName(name);
    columnRecord.dataType = static_cast<uint8_t>(type);

    // The request starts from a blank record and does not copy columnRecord: formula, default
    // value and dictionary reach the caller only through the column record.
    NewColumnSpec spec(ColumnRecord(), name);
    spec.record.dataType = static_cast<uint8_t>(type);
    if (groupBox_copyData->isChecked()) {
        const int sourceAt = comboBox_sourceColumn->currentIndex();
        spec.sourceColumn = sourceAt < 0 ? 0 : comboBox_sourceColumn->itemData(sourceAt, kNumberRole).toInt();
        if (checkBox_Where->isChecked()) spec.condition = condition;
    }
    const uint8_t bits = ConstraintBits();
    columnRecord.constraints = bits;
    spec.record.constraints = bits;
    newColumnSpec = spec;

    columnRecord.valuesSourceId = checkBox_dictionary->isChecked() ? dictionaryId : 0;
    StoreFixedText(columnRecord.defaultValue, sizeof(columnRecord.defaultValue),
                   lineEdit_defaultValue->text().toStdString());
}

// QDialog sends accept() and reject() through done(), so one override guards every OK. Returning
// without calling the base keeps the dialog open.
void EditColumnDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    if (!CheckFields()) return;
    FilterCondition condition;
    // ReadWhereCondition is reached only when both the group and WHERE are ticked, so leftover
    // text in an unused WHERE field cannot block OK.
    if (groupBox_copyData->isChecked() && checkBox_Where->isChecked() && !ReadWhereCondition(&condition)) return;
    StoreResults(condition);
    QDialog::done(result);
}
