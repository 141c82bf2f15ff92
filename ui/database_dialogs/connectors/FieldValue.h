#pragma once
// One field of an outside row as a value of its table column's type, taken from the
// driver's own type (a number as a number, a date-time with its milliseconds, a bool as a
// bool), never through a guessed text form.

#include <QVariant>
#include <string>

#include "engine/values/Value.h"

enum class FieldResult {
    Cell,     // *out holds the value
    Empty,    // NULL, an empty text, or a column that takes nothing (FORMULA, UNKNOWN)
    Invalid,  // the field does not fit the column; *out holds its text as a STRING sample
};

// Texts are read whole by the strict reader (engine/values/ValueReader.h); a DATETIME text
// in ISO form ("yyyy-MM-dd hh:mm:ss.zzz", 'T' or a blank between date and time), local
// time. BOOLEAN takes a bool, the integers 0 and 1 and the words the strict reader takes.
// An integer column takes a floating number only when it is whole and in range. Cells get
// the operator "Equals".
// scratch: where the field's text is made, its room reused from call to call (may be null).
FieldResult FieldToValue(const QVariant& field, DataType type, Value* out, std::string* scratch = nullptr);

// The UTF-8 text a STRING or CHAR column stores of field, written over *out (its room kept):
// a text as it is (an unpaired surrogate as '?', as QString::toUtf8 writes it), a number or
// a date-time in its own text form; empty for NULL.
void FieldText(const QVariant& field, std::string* out);
