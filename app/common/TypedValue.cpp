/*
 * Reads typed text into a Value and lets a table cell remember the exact value behind its text.
 * SetHeldValueCell stores the value and the text it was shown with under two item roles. CellValue
 * compares the cell's present text with the stored one to choose between the held value and a
 * strict read. Both roles must be written together, because the matching text is what shows that
 * the held value still applies.
 */
#include "app/common/TypedValue.h"

#include <QTableWidgetItem>

#include "app/common/MessageBox.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/ValueReader.h"

namespace Ui {

namespace {

// The text the cell showed when its value was kept.
constexpr int kHeldTextRole = kHeldValueRole + 1;

}  // namespace

bool ReadTypedValue(const QString& text, DataType type, Value* out, QString* refusal) {
    std::string reason;
    if (ReadValueText(text.toStdString(), type, kDefaultDateTimeFormat, out, &reason)) return true;
    *refusal = QString::fromStdString(reason) + QLatin1Char('.');
    return false;
}

void ShowTypedValueRefusal(QWidget* parent, const QString& title, const QString& refusal) {
    ShowMessageBox(parent, title, refusal, QMessageBox::Information);
}

bool ReadTypedValue(QWidget* parent, const QString& title, const QString& text, DataType type, Value* out) {
    QString refusal;
    if (ReadTypedValue(text, type, out, &refusal)) return true;
    ShowTypedValueRefusal(parent, title, refusal);
    return false;
}

void SetHeldValueCell(QTableWidgetItem* cell, const Value& value) {
    const QString text = QString::fromStdString(value.ToText(nullptr));
    cell->setText(text);
    cell->setData(kHeldValueRole, QVariant::fromValue(SharedValue(std::make_shared<const Value>(value))));
    cell->setData(kHeldTextRole, text);
}

bool HeldValue(const QTableWidgetItem* cell, Value* out) {
    // A missing role converts to a null pointer, so a cell without a value ends in false just as a
    // null cell does.
    const SharedValue held = cell ? cell->data(kHeldValueRole).value<SharedValue>() : SharedValue();
    if (!held) return false;
    // Its content only: the keys and counts of the list it came from stay there.
    Value copy;
    copy.Assign(*held);
    *out = std::move(copy);
    return true;
}

void RestoreHeldText(QTableWidgetItem* cell) {
    // Without the validity test a cell that keeps no value would be blanked.
    if (cell && cell->data(kHeldValueRole).isValid()) cell->setText(cell->data(kHeldTextRole).toString());
}

bool CellValue(const QTableWidgetItem* cell, DataType type, Value* out, QString* refusal) {
    const QString text = cell ? cell->text() : QString();
    Value held;
    const bool shownAsSet = cell && cell->data(kHeldTextRole).toString() == text;
    // With a DOUBLE 0.123456 shown as "0.1235", the untouched cell gives 0.123456, and after
    // typing "0.1236" it gives 0.1236. A held value of another type is not used; the text is then
    // read as the wanted type.
    if (shownAsSet && HeldValue(cell, &held) && held.Type() == type) {
        *out = std::move(held);
        return true;
    }
    return ReadTypedValue(text, type, out, refusal);
}

}  // namespace Ui
