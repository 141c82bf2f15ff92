/*
 * Builds a form whose parameter fields follow the chosen transformation, and turns that form into
 * a TransformationSpec. Each entry of the combo box carries its Transformation code as item data;
 * a change of entry goes through FieldsOf to ShowGroups, which hides what the code does not use.
 * OK runs through done, which checks the shown texts and closes the dialog only if they fit.
 * GetTransformation then reads the widgets, so it works on the form as it was left.
 */
#include "ui/tags_values/values/TransformValuesDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/values/Transformation.h"

namespace {

// The parameter fields a transformation shows; keep: the choice leaves them as they are.
struct FieldUse {
    bool keep;
    bool count;
    const char* info1;  // null: hidden
    const char* info2;
    bool tables;
};

// Maps a code to its fields; info1 and info2 double as the label texts, and a null hides the label
// with its edit. Codes without a case need no parameters and hide everything, so a new
// transformation with operands needs its own case here.
FieldUse FieldsOf(Transformation code) {
    using T = Transformation;
    switch (code) {
        case T::NoWhiteSpace:
        case T::SingleWhiteSpace:
        case T::TrimPunctuation:
        case T::TrimSingle:
            return {true, false, nullptr, nullptr, false};
        case T::Right:
        case T::Left:
        case T::Truncate:
        case T::CutTail:
            return {false, true, nullptr, nullptr, false};
        case T::Replace:
            return {false, false, "Old text:", "New text:", false};
        case T::ReplaceList:
            return {false, false, nullptr, nullptr, true};
        case T::Prefix:
            return {false, false, "Prefix text:", nullptr, false};
        case T::Postfix:
            return {false, false, "Postfix text:", nullptr, false};
        case T::Wrap:
            return {false, false, "Prefix text:", "Postfix text:", false};
        case T::Strip:
        case T::CutBefore:
        case T::CutUntil:
        case T::CutAt:
        case T::CutAfter:
        case T::CutTailIf:
            return {false, false, "Text to find:", nullptr, false};
        case T::Insert:
            return {false, false, "Text to insert:", "Offset:", false};
        case T::Remove:
            return {false, true, "Offset:", nullptr, false};
        // Only the second edit is shown, so the new text reaches the record as parameter 1, not
        // parameter 0.
        case T::ReplaceConstant:
            return {false, false, nullptr, "New text:", false};
        case T::PadBegin:
        case T::PadEnd:
            return {false, false, "Pad Character:", "Min Length:", false};
        default:
            return {false, false, nullptr, nullptr, false};
    }
}

}  // namespace

TransformValuesDlg::TransformValuesDlg(bool basicOnly,
                                       const std::vector<std::pair<VorletID, std::string>>& substitutionTables,
                                       QWidget* parent)
    : QDialog(parent) {
    BuildForm();
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before the entries are added: the first addItem on an empty combo box makes that
    // entry current, and the signal sets the fields to match it.
    connect(comboBox_transformations, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TransformValuesDlg::on_actionTransformIndexChanged);
    TransformationList list;
    if (basicOnly)
        ListBasicTransformations(list);
    else
        ListTransformationsWithOperands(list);
    for (const auto& entry : list)
        comboBox_transformations->addItem(QString::fromStdString(entry.second), QVariant::fromValue(entry.first));
    // The id is stored as qulonglong since GetTransformation reads it back with toULongLong.
    for (const auto& table : substitutionTables)
        comboBox_substitutionTables->addItem(QString::fromStdString(table.second),
                                             QVariant::fromValue<qulonglong>(table.first));
}

void TransformValuesDlg::BuildForm() {
    setObjectName(QStringLiteral("TransformValuesDlg"));
    setWindowTitle(QStringLiteral("Choose Transformation"));
    resize(568, 99);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    comboBox_transformations = Named(new QComboBox(this), "comboBox_transformations");
    QLabel* label = AddFormRow(top, "label_transformation", QStringLiteral("Transformation:"),
                               comboBox_transformations, QString());
    label->setMaximumWidth(90);
    outer->addLayout(top);

    auto* fields = new QHBoxLayout;
    spinBox_Count = Named(new QSpinBox(this), "spinBox_Count");
    spinBox_Count->setRange(0, 99);
    label_Count = AddFormRow(fields, "label_Count", QStringLiteral("Letter count:"), spinBox_Count, QString(), 0);
    lineEdit1 = Named(new QLineEdit(this), "lineEdit1");
    label_Info1 = AddFormRow(fields, "label_Info1", QString(), lineEdit1, QString());
    lineEdit2 = Named(new QLineEdit(this), "lineEdit2");
    label_Info2 = AddFormRow(fields, "label_Info2", QString(), lineEdit2, QString());
    fields->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    comboBox_substitutionTables = Named(new QComboBox(this), "comboBox_substitutionTables");
    comboBox_substitutionTables->setMinimumWidth(300);
    fields->addWidget(comboBox_substitutionTables);
    outer->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButton = Named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    cancelButton = Named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    outer->addLayout(buttons);
}

// An empty info text hides both the label and its edit; the edit keeps its text while hidden.
void TransformValuesDlg::ShowGroups(bool count, const QString& info1, const QString& info2, bool tables) {
    label_Count->setVisible(count);
    spinBox_Count->setVisible(count);
    label_Info1->setText(info1);
    label_Info1->setVisible(!info1.isEmpty());
    lineEdit1->setVisible(!info1.isEmpty());
    label_Info2->setText(info2);
    label_Info2->setVisible(!info2.isEmpty());
    lineEdit2->setVisible(!info2.isEmpty());
    comboBox_substitutionTables->setVisible(tables);
}

void TransformValuesDlg::on_actionTransformIndexChanged(int index) {
    // A combo box reports -1 when nothing is current, and there is no item data to read then.
    if (index < 0) return;
    const FieldUse use = FieldsOf(comboBox_transformations->itemData(index).value<Transformation>());
    if (use.keep) return;
    ShowGroups(use.count, use.info1 ? QString::fromLatin1(use.info1) : QString(),
               use.info2 ? QString::fromLatin1(use.info2) : QString(), use.tables);
}

// accept and reject both end here, so Cancel skips the check, and a return without the base call
// leaves the dialog open.
void TransformValuesDlg::done(int code) {
    if (code == QDialog::Accepted) {
        for (const auto& [edit, label] : {std::pair<QLineEdit*, QLabel*>{lineEdit1, label_Info1}, {lineEdit2, label_Info2}}) {
            // isHidden is true only for an edit that was hidden itself, not because the dialog is
            // off screen, so it tells which fields the transformation uses.
            if (edit->isHidden()) continue;
            // The limit counts UTF-8 bytes, not characters: ten letters of two bytes each make 20
            // bytes and are refused, though 19 plain letters pass.
            const QByteArray bytes = edit->text().toUtf8();
            if (static_cast<size_t>(bytes.size()) < TransformationSpec::kParameterBytes) continue;
            QString field = label->text();
            // The label doubles as the field's name in the message: "Old text:" is quoted as "Old
            // text".
            if (field.endsWith(QLatin1Char(':'))) field.chop(1);
            Ui::ShowMessageBox(this, windowTitle(),
                               QStringLiteral("'%1' is longer than the %2 bytes that \"%3\" may hold.")
                                   .arg(edit->text())
                                   .arg(TransformationSpec::kParameterBytes - 1)
                                   .arg(field),
                               QMessageBox::Information);
            edit->setFocus();
            return;
        }
    }
    QDialog::done(code);
}

void TransformValuesDlg::GetTransformation(TransformationSpec& spec) const {
    spec = TransformationSpec();
    const int index = comboBox_transformations->currentIndex();
    // With no current entry the code falls back to Uppercase, so spec still gets a definite code.
    const auto code = index < 0 ? Transformation::Uppercase
                                : comboBox_transformations->itemData(index).value<Transformation>();
    spec.code = static_cast<uint32_t>(code);
    bool ok = false;
    // A text that is not a number, or is 0, gives position 0; the spin box range of 0 to 99 keeps
    // the cast to 16 bits lossless.
    const int count = spinBox_Count->text().toInt(&ok);
    spec.position = static_cast<uint16_t>(ok && count > 0 ? count : 0);
    // Hidden fields are copied too (cut to fit at a character boundary).
    spec.SetParameter(0, lineEdit1->text().toStdString());
    spec.SetParameter(1, lineEdit2->text().toStdString());
    // Other codes keep the table id of the fresh spec; for ReplaceList 0 stands for no table
    // chosen.
    if (code == Transformation::ReplaceList) {
        const int table = comboBox_substitutionTables->currentIndex();
        spec.substitutionTable = table < 0 ? 0 : comboBox_substitutionTables->itemData(table).toULongLong();
    }
}
