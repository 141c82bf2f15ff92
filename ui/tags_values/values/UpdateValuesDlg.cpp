/*
 * Shows a column value with its reference count and collects a replacement as text. Typing, the
 * value picker, the calendar and the null check box all end in the same new-value field, and
 * nothing is converted until OK. Then done has ReadNewValue parse that field by dataType and
 * dateTimeFormat, and stores the result in accepted, which GetNewValue hands out. The constructor
 * settles both the type and the format first, since the old value's text is written with them and
 * the new one read with them.
 */
#include "ui/tags_values/values/UpdateValuesDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/ValueList.h"
#include "engine/values/ValueReader.h"
#include "ui/tags_values/values/ValuesDlg.h"

namespace {

constexpr int kPickerMaxItems = 10000;

}  // namespace

UpdateValuesDlg::UpdateValuesDlg(TagColumn* column, Value* oldValue, unsigned references, bool updateAllFixed,
                                 const QString& dateTimeFormat, QWidget* parent)
    : QDialog(parent),
      column(column),
      dateTimeFormat(dateTimeFormat.isEmpty() ? std::string(FilterCondition::kDefaultDateFormat)
                                              : dateTimeFormat.toStdString()) {
    BuildForm();
    // accept goes through the virtual done, where the new text is checked before the dialog may
    // close.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(checkBox_setToNull, &QCheckBox::stateChanged, this, &UpdateValuesDlg::OnSetValueToNullChanged);
    connect(pushButton_search, &QPushButton::clicked, this, &UpdateValuesDlg::on_pushButton_search_clicked);
    connect(pushButton_calendar, &QPushButton::clicked, this, &UpdateValuesDlg::on_pushButton_calendar_clicked);
    if (updateAllFixed) {
        checkBox_updateAll->setChecked(true);
        checkBox_updateAll->setEnabled(false);
    }
    if (column) {
        label_column2->setText(QString::fromStdString(column->Name()));
        label_type2->setText(QString::fromStdString(DataTypeName(column->ValueType())));
        // The column's type is only the starting point: a usable old value replaces it below, and
        // with neither the type stays STRING.
        dataType = column->ValueType();
    }
    // Stays empty for a missing or untyped null value, so an OK without typing then yields a null
    // value.
    QString text;
    // A null cell stands for no value: its UNKNOWN type says nothing about the column's.
    if (oldValue && !(oldValue->IsNull() && oldValue->Type() == DataType::UNKNOWN)) {
        dataType = oldValue->Type();
        // The member holds the format with the default filled in; the plain name would be the
        // QString parameter here, which may be empty. DATETIME text uses it so that the field
        // starts in the form ReadNewValue parses.
        text = QString::fromStdString(dataType == DataType::DATETIME ? oldValue->ToDateText(this->dateTimeFormat)
                                                                     : oldValue->ToText(nullptr));
    }
    lineEdit_oldValue->setText(text);
    lineEdit_referenceCount->setText(QString::number(references));
    // The field starts with the old text fully selected, so the first key replaces it, while small
    // corrections stay possible.
    lineEdit_newValue->setText(text);
    lineEdit_newValue->selectAll();
    lineEdit_newValue->setFocus();
    pushButton_calendar->setEnabled(dataType == DataType::DATETIME);
}

// Only creates and lays out the widgets; the texts of label_column2 and label_type2 are
// placeholders which the constructor overwrites when there is a column.
void UpdateValuesDlg::BuildForm() {
    setObjectName(QStringLiteral("UpdateValuesDlg"));
    setWindowTitle(QStringLiteral("Update Values"));
    resize(584, 177);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);

    const QString columnTip = QStringLiteral("The column containing the value");
    const QString typeTip = QStringLiteral("The data type of the value");
    auto* form = new QFormLayout;
    form->addRow(Named(new QLabel(QStringLiteral("Column: "), this), "label_column", columnTip),
                 label_column2 = Named(new QLabel(QStringLiteral("TextLabel"), this), "label_column2", columnTip));
    form->addRow(Named(new QLabel(QStringLiteral("Type:"), this), "label_type", typeTip),
                 label_type2 = Named(new QLabel(QStringLiteral("TextLabel"), this), "label_type2", typeTip));
    outer->addLayout(form);

    auto* group = Named(new QGroupBox(QStringLiteral("Update Value:"), this), "groupBox");
    auto* groupRows = new QVBoxLayout(group);
    groupRows->setSpacing(6);
    auto* oldRow = new QHBoxLayout;
    lineEdit_oldValue = Named(new QLineEdit(group), "lineEdit_oldValue");
    lineEdit_oldValue->setReadOnly(true);
    AddFormRow(oldRow, "label_oldValue", QStringLiteral("Old Value:"), lineEdit_oldValue,
               QStringLiteral("The value to update"));
    lineEdit_referenceCount = Named(new QLineEdit(group), "lineEdit_referenceCount");
    AddFormRow(oldRow, "label_referenceCount", QStringLiteral("References"), lineEdit_referenceCount,
               QStringLiteral("How many times this value has been used in the column"), 0);
    checkBox_updateAll = Named(new QCheckBox(QStringLiteral("Update All"), group), "checkBox_updateAll",
                               QStringLiteral("Update the value in all the places it is used"));
    oldRow->addWidget(checkBox_updateAll);
    groupRows->addLayout(oldRow);

    auto* newRow = new QHBoxLayout;
    lineEdit_newValue = Named(new QLineEdit(group), "lineEdit_newValue");
    AddFormRow(newRow, "label_newValue", QStringLiteral("New Value:"), lineEdit_newValue,
               QStringLiteral("The updated value"));
    pushButton_search = Named(new QPushButton(group), "pushButton_search",
                              QStringLiteral("Display a list of values to choose from"));
    pushButton_search->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/query.png")));
    pushButton_search->setMaximumWidth(24);
    pushButton_calendar = Named(new QPushButton(group), "pushButton_calendar",
                                QStringLiteral("Choose a DATETIME value using a calendar"));
    pushButton_calendar->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/calendar.png")));
    checkBox_setToNull = Named(new QCheckBox(QStringLiteral("Set to Null"), group), "checkBox_setToNull",
                               QStringLiteral("Set the new value to Null"));
    newRow->addWidget(pushButton_search);
    newRow->addWidget(pushButton_calendar);
    newRow->addWidget(checkBox_setToNull);
    groupRows->addLayout(newRow);
    outer->addWidget(group);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    checkBox_applyToAll = Named(new QCheckBox(QStringLiteral("Use new value for all updates"), this),
                                "checkBox_applyToAll",
                                QStringLiteral("Use the new value to replace all the selected values"));
    bottom->addWidget(checkBox_applyToAll);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButton = Named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    cancelButton = Named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);
    outer->addLayout(bottom);
}

// Works on the text alone, with three outcomes: an empty text gives a null value, a readable one a
// value of dataType, and the rest false with *out untouched.
bool UpdateValuesDlg::ReadNewValue(Value* out, QString* refusal) const {
    const QString text = lineEdit_newValue->text();
    // Tested before parsing, so an empty text is null for STRING columns too and is not an empty
    // string.
    if (text.isEmpty()) {
        *out = Value();
        return true;
    }
    Value read;
    std::string reason;
    if (!ReadValueText(text.toStdString(), dataType, dateTimeFormat, &read, &reason)) {
        *refusal = QStringLiteral("'%1' is not a valid %2").arg(text, QString::fromStdString(DataTypeName(dataType)));
        return false;
    }
    read.SetOp(CompareOp::EqualsCaseSensitive);
    *out = std::move(read);
    return true;
}

// A refused text returns before the base call, which is what keeps the dialog open; Cancel goes
// straight through and leaves accepted as it was.
void UpdateValuesDlg::done(int code) {
    if (code == QDialog::Accepted) {
        Value read;
        QString refusal;
        if (!ReadNewValue(&read, &refusal)) {
            Ui::ShowMessageBox(this, windowTitle(), refusal, QMessageBox::Information);
            return;
        }
        accepted = std::move(read);
    }
    QDialog::done(code);
}

Value UpdateValuesDlg::GetNewValue() const { return Value(accepted); }

bool UpdateValuesDlg::UseForAllUpdates() const { return checkBox_applyToAll->isChecked(); }

bool UpdateValuesDlg::UpdateAll() const { return checkBox_updateAll->isChecked(); }

// Clearing the field is the whole effect, because an empty text already means null to
// ReadNewValue; unchecking does not bring the old text back.
void UpdateValuesDlg::OnSetValueToNullChanged(int state) {
    if (state == Qt::Checked) lineEdit_newValue->clear();
}

// Reads the column's values, sorts them and lets the user pick one; the choice only fills the
// field and is parsed on OK like typed text.
void UpdateValuesDlg::on_pushButton_search_clicked() {
    if (!column) return;
    std::vector<std::unique_ptr<Value>> values;
    // Taken before the read, so that ReadFailureSince reports the failures of this GetValues and
    // not older ones.
    const TagColumn::ReadMark mark = column->TakeReadMark();
    column->GetValues(&values, false, nullptr, nullptr);
    // A picker of the values that did read would offer them as the column's.
    if (Ui::RefuseUnreadRead(this, windowTitle(), column->ReadFailureSince(mark))) return;
    SortValues(values, true, true);
    // The picker gets plain pointers while values keeps ownership; values is declared first and so
    // outlives the picker.
    std::vector<Value*> borrowed;
    borrowed.reserve(values.size());
    for (const auto& v : values) borrowed.push_back(v.get());
    ValuesDlg picker(borrowed, kPickerMaxItems, QString::fromStdString(dateTimeFormat), nullptr);
    if (picker.exec() == QDialog::Accepted) lineEdit_newValue->setText(picker.GetSelectedValue());
}

// The chosen time becomes a DATETIME value only to be written with dateTimeFormat; the field then
// holds text in the form that OK parses, and a cancelled calendar changes nothing.
void UpdateValuesDlg::on_pushButton_calendar_clicked() {
    CalendarPopupDlg calendar;
    if (calendar.exec() != QDialog::Accepted) return;
    const Value date = Value::FromInt64(calendar.GetDateTime(), DataType::DATETIME);
    lineEdit_newValue->setText(QString::fromStdString(date.ToDateText(dateTimeFormat)));
}
