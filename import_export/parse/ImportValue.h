#pragma once
// The typing of one imported field: the rules a CSV field and a JSON text share.

#include <string>

#include "engine/values/Value.h"
#include "engine/values/ValueReader.h"
#include "import_export/parse/ImportRow.h"

enum class ImportValueResult {
    Cell,    // *out holds the value
    NoCell,  // the column takes nothing from input (FORMULA)
    Error,   // *reason says why the text is not a value of the type
};

// A value of `type` from a field's text, with the operator "Equals (case sensitive)".
// A number and a BOOLEAN are read as ReadValueText reads what a person types: the whole
// text or a refusal, never the digits it holds. A DATETIME column gets a STRING value of
// the raw text (the consumer converts it); a VORLETID is read as Value::SetFromText reads
// it. A text over 4,000 bytes and a text the type does not read are errors, never a cut
// text, true or another number.
ImportValueResult MakeImportValue(const std::string& text, DataType type, Value* out,
                                  std::string* reason);
// The same, appending the cell (column, value) to *row when there is one.
ImportValueResult AppendImportValue(const std::string& text, DataType type, uint32_t column, ImportRow* row,
                                    std::string* reason);
// A plain number (ReadPlainNumber) of a number type, appended as its cell: the value
// AppendImportValue gives it. False, nothing appended, for any other text or type, or a
// text the type does not read: AppendImportValue decides.
bool AppendPlainNumber(const char* text, size_t length, DataType type, uint32_t column, ImportRow* row);
