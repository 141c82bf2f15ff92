#pragma once
// A value the user types, read by the one strict reader (engine/values/ValueReader.h): the
// whole text reads as the type, or the dialog refuses it with a box naming the text and
// the type. And the value a shown cell stands for, so that a value shown in a shorter text
// form (a DOUBLE's four decimals, a FLOAT) is used as stored, never read back from its text.

#include <QMetaType>
#include <QString>
#include <memory>

#include "engine/values/Value.h"

class QTableWidgetItem;
class QWidget;

using SharedValue = std::shared_ptr<const Value>;
Q_DECLARE_METATYPE(SharedValue)

namespace Ui {

// `text` read strictly as a value of `type` with operator "Equals (case sensitive)"; a
// DATETIME in the form values show ("yyyy-MM-ddThh:mm:ss", local time). On refusal *out
// is unchanged, *refusal names the text and the type, and the answer is false.
bool ReadTypedValue(const QString& text, DataType type, Value* out, QString* refusal);
// The same; a refusal is shown in an information box titled `title`.
bool ReadTypedValue(QWidget* parent, const QString& title, const QString& text, DataType type, Value* out);
// The refusal box: an information box titled `title` with the refusal's text.
void ShowTypedValueRefusal(QWidget* parent, const QString& title, const QString& refusal);

// The item data role under which a cell keeps the value it shows.
constexpr int kHeldValueRole = 0x0100 + 40;  // Qt::UserRole + 40
// Shows `value` in a tag row's value cell (Value::ToText) and keeps a copy of it there.
void SetHeldValueCell(QTableWidgetItem* cell, const Value& value);
// The value a tag row's value cell stands for: the kept value while the cell shows the
// text it was set with, else the cell's text read strictly as `type` (ReadTypedValue). A
// missing cell reads as an empty text.
bool CellValue(const QTableWidgetItem* cell, DataType type, Value* out, QString* refusal);
// The value a cell keeps, whatever it shows now; false when it keeps none.
bool HeldValue(const QTableWidgetItem* cell, Value* out);
// The cell shows again the text it was set with (nothing when it keeps no value).
void RestoreHeldText(QTableWidgetItem* cell);

}  // namespace Ui
