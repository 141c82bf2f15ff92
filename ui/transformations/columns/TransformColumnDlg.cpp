/*
 * Collects one column transformation from a form and writes it into a TransformationSpec, whose
 * texts have fixed sizes. The constructor builds and connects the widgets before it fills the
 * combo boxes, because the index slot must already be listening when the first transformation goes
 * in. While the dialog is open, the slots show the operands the chosen transformation uses and
 * enable the inputs of the condition and the new column. OK passes through done(), which checks
 * the texts before closing; GetTransformationSpec then reads the widgets directly and relies on
 * those checks.
 */
#include "ui/transformations/columns/TransformColumnDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/values/ColumnRules.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/Value.h"
#include "ui/tags_values/values/ValuesDlg.h"

namespace {

const char kNameTitle[] = "Column Name";
const char kTextTitle[] = "Transform Column";
// Keep this in step with the tooltips of the two Peek buttons, which promise the first 10,000
// values.
constexpr int kPeekLimit = 10000;
// One byte less than the field, so a text of exactly kParameterBytes bytes is already refused.
constexpr int kMaxParameterBytes = static_cast<int>(TransformationSpec::kParameterBytes) - 1;
// The condition value and the replacement hold at most 99 bytes, as the record's readers expect.
constexpr int kMaxConditionBytes = 99;
constexpr int kMaxReplacementBytes = static_cast<int>(TransformationSpec::kFallbackTextBytes) - 1;

// The code travels as item data; the type is registered once, under its own name.
int TransformationMetaType() {
    // The static registers the type at the first call and later calls return the same id. The
    // index slot and GetTransformationSpec compare it with an item's userType() before they take a
    // code out of the item.
    static const int id = qRegisterMetaType<Transformation>("Transformation");
    return id;
}

// %L1 writes the number with the default locale's digit grouping: in an English locale 12345
// becomes "(12,345 Unique Values)". The cast picks one arg() overload whatever type size_t is on
// the platform.
QString CountText(size_t count) { return QStringLiteral("(%L1 Unique Values)").arg(static_cast<qulonglong>(count)); }

// Measures UTF-8 bytes, not characters, because that is what the record stores. With a limit of
// 99, a text of 49 "é" takes 98 bytes and fits, while 50 take 100 and do not.
bool Fits(const QLineEdit* edit, int maxBytes) { return edit->text().toUtf8().size() <= maxBytes; }

}  // namespace

TransformColumnDlg::TransformColumnDlg(const QString& columnName, const QStringList& columnNames,
                                       const std::vector<Value*>& columnValues,
                                       const std::vector<Value*>& resultValues, bool basicOnly,
                                       const SubstitutionTables& substitutionTables,
                                       const QString& dateTimeFormat, QWidget* parent)
    : QDialog(parent),
      columnNames_(columnNames),
      columnValues_(columnValues),
      resultValues_(resultValues),
      dateTimeFormat_(dateTimeFormat) {
    TransformationMetaType();
    setObjectName(QStringLiteral("TransformColumnDlg"));
    BuildForm();
    setWindowTitle(QStringLiteral("Transform column: %1").arg(columnName));

    label_columnValueCount->setText(CountText(columnValues_.size()));
    label_resultValueCount->setText(CountText(resultValues_.size()));
    // The starting choice is the narrower one, so AllColumnValues() is false unless the user picks
    // the other button.
    radioButton_onlyResultValues->setChecked(true);

    // The first entry becomes current as it goes in and sets the operand inputs.
    TransformationList transformations;
    if (basicOnly) {
        ListBasicTransformations(transformations);
    } else {
        ListTransformationsWithOperands(transformations);
    }
    for (const auto& entry : transformations)
        comboBox_transformations->addItem(QString::fromStdString(entry.second), QVariant::fromValue(entry.first));

    // The "Condition:" and "Create New Column" boxes start unchecked and have sent no
    // stateChanged, so the disabled state that their slots would set is set by hand here and
    // below.
    label_columnName->setEnabled(false);
    lineEdit_newColumnName->setEnabled(false);
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    // Unlike the transformations, an operator carries no item data: GetTransformationSpec finds it
    // again from the shown text. A text changed or translated here must still be one that
    // FilterOperatorByName knows.
    for (const auto& op : operators) comboBox_WhereCondition->addItem(QString::fromStdString(op.second));
    radioButton_Transfer->setChecked(true);
    checkBox_not->setEnabled(false);
    comboBox_WhereCondition->setEnabled(false);
    lineEdit_value->setEnabled(false);
    groupBox_transferOptions->setEnabled(false);

    // The id goes in as qulonglong because GetTransformationSpec reads it back with toULongLong().
    for (const auto& table : substitutionTables)
        comboBox_substitutionTables->addItem(QString::fromStdString(table.second),
                                             QVariant::fromValue<qulonglong>(table.first));
}

TransformColumnDlg::~TransformColumnDlg() = default;

// The order of the build calls is the order on screen. The connections come last because they need
// the widgets those calls create.
void TransformColumnDlg::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    BuildApplyOptions(layout);
    BuildOperands(layout);
    BuildCondition(layout);
    BuildNewColumn(layout);
    layout->addLayout(MakeOkCancelRow(this, false));

    connect(comboBox_transformations, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TransformColumnDlg::on_actionTransformIndexChanged);
    // The Peek buttons have no members and are found by the object names given in
    // BuildApplyOptions. A name changed in one place only makes findChild return null, and the
    // button then does nothing. The peek slots also follow Qt's on_<object>_<signal> naming, so
    // adding a connectSlotsByName call would connect them a second time and open the list twice
    // per click.
    connect(findChild<QPushButton*>(QStringLiteral("pushButton_peekColumnValues")), &QPushButton::clicked, this,
            &TransformColumnDlg::on_pushButton_peekColumnValues_clicked);
    connect(findChild<QPushButton*>(QStringLiteral("pushButton_peekResultValues")), &QPushButton::clicked, this,
            &TransformColumnDlg::on_pushButton_peekResultValues_clicked);
    connect(checkBox_createNewColumn, &QCheckBox::stateChanged, this, &TransformColumnDlg::OnNewColumnStateChanged);
    connect(checkBox_condition, &QCheckBox::stateChanged, this, &TransformColumnDlg::OnConditionStateChanged);
}

void TransformColumnDlg::BuildApplyOptions(QVBoxLayout* layout) {
    groupBox_applyOptions =
        Named(new QGroupBox(QStringLiteral("Apply transformations against:"), this), "groupBox_applyOptions");
    auto* grid = new QVBoxLayout(groupBox_applyOptions);
    auto addChoice = [grid](QRadioButton* button, QLabel* count, QPushButton* peek) {
        auto* row = new QHBoxLayout;
        row->addWidget(button, 1);
        row->addWidget(count);
        row->addWidget(peek);
        // Adding the row to the group box's layout makes the group box the parent of the row's
        // widgets. Radio buttons exclude each other within one parent, so this pair stays
        // independent of the three buttons in groupBox_transferOptions.
        grid->addLayout(row);
    };
    radioButton_onlyResultValues =
        Named(new QRadioButton(QStringLiteral("Only values found in the current result set")),
              "radioButton_onlyResultValues", QStringLiteral("Only transform values that are in this result set"));
    label_resultValueCount = Named(new QLabel, "label_resultValueCount",
                                   QStringLiteral("Unique column values found in this result set"));
    addChoice(radioButton_onlyResultValues, label_resultValueCount,
              Named(new QPushButton(QStringLiteral("Peek...")), "pushButton_peekResultValues",
                    QStringLiteral("Show a list of the first 10,000 values found in this result set")));
    radioButton_allColumnValues = Named(
        new QRadioButton(QStringLiteral("All unique column values in the table") + QString(10, QLatin1Char(' '))),
        "radioButton_allColumnValues",
        QStringLiteral("Transform values that are in the table column, even if they are not part of this result set"));
    label_columnValueCount =
        Named(new QLabel, "label_columnValueCount", QStringLiteral("Unique column values found in the table"));
    addChoice(radioButton_allColumnValues, label_columnValueCount,
              Named(new QPushButton(QStringLiteral("Peek...")), "pushButton_peekColumnValues",
                    QStringLiteral("Show a list of the first 10,000 values found in the table")));
    layout->addWidget(groupBox_applyOptions);
}

void TransformColumnDlg::BuildOperands(QVBoxLayout* layout) {
    comboBox_transformations = Named(new QComboBox(this), "comboBox_transformations");
    AddFormRow(layout, "label_transformation", QStringLiteral("Transformation:"), comboBox_transformations,
               QStringLiteral("Choose the transformation to apply to values"));
    spinBox_Count = Named(new QSpinBox(this), "spinBox_Count");
    // The range rules out negative counts and keeps the value well within the uint16_t position
    // field it is cast to.
    spinBox_Count->setRange(0, 99);
    label_Count = AddFormRow(layout, "label_Count", QStringLiteral("Letter count:"), spinBox_Count,
                             QStringLiteral("Specify the number of characters in the string to apply the transformation "),
                             0);
    lineEdit1 = Named(new QLineEdit(this), "lineEdit1");
    label_Info1 = AddFormRow(layout, "label_Info1", QString(), lineEdit1, QString());
    lineEdit2 = Named(new QLineEdit(this), "lineEdit2");
    label_Info2 = AddFormRow(layout, "label_Info2", QString(), lineEdit2, QString());
    comboBox_substitutionTables = Named(new QComboBox(this), "comboBox_substitutionTables");
    layout->addWidget(comboBox_substitutionTables);
    // The inputs start hidden and the index slot shows those that are needed. With an empty
    // transformation list the slot does not run and they stay hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{label_Count, spinBox_Count, label_Info1, lineEdit1, label_Info2,
                                                      lineEdit2, comboBox_substitutionTables})
        w->hide();
}

// These widgets are created without a parent. Adding the row to the dialog's layout gives them the
// dialog as parent, which is also what deletes them with it.
void TransformColumnDlg::BuildCondition(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    checkBox_condition = Named(new QCheckBox(QStringLiteral("Condition:")), "checkBox_condition",
                               QStringLiteral("Apply the transformation only to values that match the specified condition"));
    checkBox_not = Named(new QCheckBox(QStringLiteral("Not")), "checkBox_not",
                         QStringLiteral("Negate the condition operator"));
    comboBox_WhereCondition =
        Named(new QComboBox, "comboBox_WhereCondition", QStringLiteral("Choose a condition operator"));
    lineEdit_value = Named(new QLineEdit, "lineEdit_value", QStringLiteral("Specify a value for the condition operator"));
    row->addWidget(checkBox_condition);
    row->addWidget(checkBox_not);
    row->addWidget(comboBox_WhereCondition);
    row->addWidget(lineEdit_value, 1);
    layout->addLayout(row);
}

void TransformColumnDlg::BuildNewColumn(QVBoxLayout* layout) {
    checkBox_createNewColumn = Named(new QCheckBox(QStringLiteral("Create New Column"), this),
                                     "checkBox_createNewColumn",
                                     QStringLiteral("Put the transformed values in a separate column"));
    layout->addWidget(checkBox_createNewColumn);
    lineEdit_newColumnName = Named(new QLineEdit(this), "lineEdit_newColumnName");
    label_columnName = AddFormRow(layout, "label_columnName", QStringLiteral("Column Name:"), lineEdit_newColumnName,
                                  QStringLiteral("Specify the name of the new column"));
    checkBox_addColumnToTable = Named(new QCheckBox(QStringLiteral("Add Column to the table"), this),
                                      "checkBox_addColumnToTable",
                                      QStringLiteral("Make the new column a part of the table"));
    checkBox_addColumnToTable->setEnabled(false);
    layout->addWidget(checkBox_addColumnToTable);

    groupBox_transferOptions =
        Named(new QGroupBox(QStringLiteral("For new column, values that do not match condition should be:"), this),
              "groupBox_transferOptions");
    auto* options = new QVBoxLayout(groupBox_transferOptions);
    radioButton_Transfer = Named(new QRadioButton(QStringLiteral("Transferred unchanged")), "radioButton_Transfer",
                                 QStringLiteral("Keep the value unchanged if it does not meet the condition to be transformed"));
    radioButton_Null = Named(new QRadioButton(QStringLiteral("Set to Null")), "radioButton_Null",
                             QStringLiteral("Set the value to Null if it does not meet the condition to be transformed"));
    radioButton_Replace = Named(new QRadioButton(QStringLiteral("Replaced with:")), "radioButton_Replace",
                                QStringLiteral("Replace the value if it does not meet the condition to be transformed"));
    lineEdit_replaceValue =
        Named(new QLineEdit, "lineEdit_replaceValue", QStringLiteral("Specify a replacement value"));
    options->addWidget(radioButton_Transfer);
    options->addWidget(radioButton_Null);
    auto* replaceRow = new QHBoxLayout;
    replaceRow->addWidget(radioButton_Replace);
    replaceRow->addWidget(lineEdit_replaceValue, 1);
    options->addLayout(replaceRow);
    layout->addWidget(groupBox_transferOptions);
}

// Switching the transformation only shows, hides and relabels the inputs; it does not clear them.
// A text typed for Prefix stays in lineEdit1 after a switch to Truncate, is still measured by
// CheckTexts and still goes into parameter 0 of the record.
void TransformColumnDlg::on_actionTransformIndexChanged(int index) {
    // Qt reports -1 when the combo box has no current item.
    if (index < 0) return;
    const QVariant data = comboBox_transformations->itemData(index);
    if (data.userType() != TransformationMetaType()) return;
    // Every code starts from nothing shown and empty labels; the transformations without
    // operands (the later ones too) leave it so.
    for (QWidget* w : std::initializer_list<QWidget*>{label_Count, spinBox_Count, label_Info1, lineEdit1, label_Info2,
                                                      lineEdit2, comboBox_substitutionTables})
        w->hide();
    // CheckTexts names an operand by its label, so a label left over from the previous
    // transformation would put the wrong name in its message.
    label_Info1->setText(QString());
    label_Info2->setText(QString());
    auto first = [this](const char* text) {
        label_Info1->setText(QString::fromLatin1(text));
        label_Info1->show();
        lineEdit1->show();
    };
    auto second = [this](const char* text) {
        label_Info2->setText(QString::fromLatin1(text));
        label_Info2->show();
        lineEdit2->show();
    };
    auto letterCount = [this] {
        label_Count->show();
        spinBox_Count->show();
    };
    // The input chosen here decides where an operand lands in the record: first() goes to
    // parameter 0, second() to parameter 1 and letterCount() to position. A case must therefore
    // match what the code applying the transformation reads, not just look right on screen.
    switch (data.value<Transformation>()) {
        case Transformation::Right:
        case Transformation::Left:
        case Transformation::Truncate:
        case Transformation::CutTail: letterCount(); break;
        case Transformation::Replace:
            first("Old text:");
            second("New text:");
            break;
        case Transformation::ReplaceList: comboBox_substitutionTables->show(); break;
        case Transformation::Prefix: first("Prefix text:"); break;
        case Transformation::Postfix: first("Postfix text:"); break;
        case Transformation::Wrap:
            first("Prefix text:");
            second("Postfix text:");
            break;
        case Transformation::Strip:
        case Transformation::CutBefore:
        case Transformation::CutUntil:
        case Transformation::CutAt:
        case Transformation::CutAfter:
        case Transformation::CutTailIf: first("Text to find:"); break;
        case Transformation::Insert:
            first("Text to insert:");
            second("Offset:");
            break;
        // Remove keeps its offset in parameter 0, whereas Insert keeps it in parameter 1 behind
        // the text. A letter count of 3 with offset "2" gives position 3 and parameter 0 "2".
        case Transformation::Remove:
            letterCount();
            first("Offset:");
            break;
        // Only the second input is shown, so the new text lands in parameter 1, the same place as
        // for Replace.
        case Transformation::ReplaceConstant: second("New text:"); break;
        case Transformation::PadBegin:
        case Transformation::PadEnd:
            first("Pad Character:");
            second("Min Length:");
            break;
        default: break;
    }
}

// The whole vector is passed together with the limit, so cutting the list is left to ValuesDlg.
// exec() blocks until the list is closed, and this dialog keeps its state meanwhile.
void TransformColumnDlg::Peek(const std::vector<Value*>& values) {
    ValuesDlg dialog(values, kPeekLimit, dateTimeFormat_, nullptr);
    dialog.exec();
}

void TransformColumnDlg::on_pushButton_peekColumnValues_clicked() { Peek(columnValues_); }

void TransformColumnDlg::on_pushButton_peekResultValues_clicked() { Peek(resultValues_); }

// Unchecking disables the inputs but keeps their contents. They are still copied into the record,
// where filterOn tells whether the condition was checked.
void TransformColumnDlg::OnConditionStateChanged(int state) {
    const bool on = state == Qt::Checked;
    checkBox_not->setEnabled(on);
    comboBox_WhereCondition->setEnabled(on);
    lineEdit_value->setEnabled(on);
    // The choices for values that do not match need both a condition and a new column. Either box
    // may be checked last, so this slot and OnNewColumnStateChanged each look at the other's box
    // too.
    groupBox_transferOptions->setEnabled(on && checkBox_createNewColumn->isChecked());
}

void TransformColumnDlg::OnNewColumnStateChanged(int state) {
    const bool on = state == Qt::Checked;
    label_columnName->setEnabled(on);
    lineEdit_newColumnName->setEnabled(on);
    checkBox_addColumnToTable->setEnabled(on);
    groupBox_transferOptions->setEnabled(on && checkBox_condition->isChecked());
}

bool TransformColumnDlg::CheckNewColumnName() {
    const QString name = lineEdit_newColumnName->text();
    // Returns false so that each test can show its box and leave the function in one statement;
    // the user sees the first failure only.
    const auto refuse = [this](const QString& text) {
        Ui::ShowMessageBox(this, QString::fromLatin1(kNameTitle), text, QMessageBox::Warning);
        return false;
    };
    if (name.isEmpty()) return refuse(QStringLiteral("The new column name must be specified"));
    // The table's own rule: "city" beside "City" is the same name, and it would be refused
    // when the column is made.
    const std::string bytes = name.toStdString();
    for (const QString& existing : columnNames_) {
        if (SameColumnName(existing.toStdString(), bytes))
            return refuse(QStringLiteral("The new column name matches an existing column name"));
    }
    // The limit counts UTF-8 bytes, and a name of exactly kMaxColumnNameBytes bytes passes.
    if (bytes.size() > kMaxColumnNameBytes)
        return refuse(QStringLiteral("The new column name is longer than %1 bytes").arg(kMaxColumnNameBytes));
    return true;
}

// Measures the texts in a fixed order and stops at the first that is too long, so one click on OK
// shows at most one box. Hidden and disabled inputs are measured as well, because
// GetTransformationSpec stores them too.
bool TransformColumnDlg::CheckTexts() {
    // A cut operand, condition or replacement would change what the transformation does.
    struct Field {
        const QLineEdit* edit;
        QString name;
        int maxBytes;
    };
    // A visible operand goes by its label on screen. A hidden one has an empty label and needs a
    // name of its own, or the message would quote nothing.
    const Field fields[] = {
        {lineEdit1, label_Info1->text().isEmpty() ? QStringLiteral("first operand") : label_Info1->text(),
         kMaxParameterBytes},
        {lineEdit2, label_Info2->text().isEmpty() ? QStringLiteral("second operand") : label_Info2->text(),
         kMaxParameterBytes},
        {lineEdit_value, checkBox_condition->text(), kMaxConditionBytes},
        {lineEdit_replaceValue, radioButton_Replace->text(), kMaxReplacementBytes},
    };
    for (const Field& field : fields) {
        // A text of exactly maxBytes passes. A condition value of 100 ASCII letters is refused
        // with: The text in "Condition:" is longer than 99 bytes.
        if (Fits(field.edit, field.maxBytes)) continue;
        Ui::ShowMessageBox(this, QString::fromLatin1(kTextTitle),
                           QStringLiteral("The text in \"%1\" is longer than %2 bytes.").arg(field.name).arg(field.maxBytes),
                           QMessageBox::Warning);
        return false;
    }
    return true;
}

// QDialog's accept() and reject() both end here, so one override covers every button. Returning
// without calling the base keeps the dialog open with its inputs intact. Cancel skips the checks,
// and the column name is checked only when a new column is wanted, so an empty name does not block
// the other cases.
void TransformColumnDlg::done(int result) {
    if (result == QDialog::Accepted) {
        if (checkBox_createNewColumn->isChecked() && !CheckNewColumnName()) return;
        if (!CheckTexts()) return;
    }
    QDialog::done(result);
}

bool TransformColumnDlg::AllColumnValues() const { return radioButton_allColumnValues->isChecked(); }

void TransformColumnDlg::GetTransformationSpec(TransformationSpec& out) const {
    out = TransformationSpec();
    const QVariant code = comboBox_transformations->currentData();
    // With an empty list currentData() is an invalid QVariant, whose type does not match, and the
    // code becomes 0.
    out.code = code.userType() == TransformationMetaType() ? static_cast<uint32_t>(code.value<Transformation>()) : 0;
    out.SetParameter(0, lineEdit1->text().toStdString());
    out.SetParameter(1, lineEdit2->text().toStdString());
    out.position = static_cast<uint16_t>(spinBox_Count->value());
    // The combo box has a current table whatever the transformation is, so the id is stored for
    // ReplaceList alone. Otherwise, or with no tables, the field keeps the value of a fresh
    // record.
    if (out.code == static_cast<uint32_t>(Transformation::ReplaceList) && comboBox_substitutionTables->count() > 0)
        out.substitutionTable = comboBox_substitutionTables->currentData().toULongLong();
    StoreFixedText(out.resultNames[0], TransformationSpec::kResultNameBytes,
                   lineEdit_newColumnName->text().toStdString());
    out.intoNewColumn = checkBox_createNewColumn->isChecked() ? 1 : 0;
    out.filterOn = checkBox_condition->isChecked() ? 1 : 0;
    out.filterNegate = checkBox_not->isChecked() ? 1 : 0;
    out.filterOperator =
        static_cast<uint8_t>(FilterOperatorByName(comboBox_WhereCondition->currentText().toStdString()));
    StoreFixedText(out.filterText, TransformationSpec::kFilterTextBytes, lineEdit_value->text().toStdString());
    // Transferred unchanged gives 0, Set to Null gives 1 and Replaced with gives 2. The last needs
    // no test of its own: the constructor checks the first button and the three exclude each
    // other, so one of them is on.
    out.otherRows = radioButton_Transfer->isChecked() ? 0 : radioButton_Null->isChecked() ? 1 : 2;
    StoreFixedText(out.fallbackText, TransformationSpec::kFallbackTextBytes,
                   lineEdit_replaceValue->text().toStdString());
    // This flag carries the "Add Column to the table" box. Disabling a check box does not uncheck
    // it, so the flag can be 1 while intoNewColumn is 0.
    out.resultSetFlag = checkBox_addColumnToTable->isChecked() ? 1 : 0;
}
