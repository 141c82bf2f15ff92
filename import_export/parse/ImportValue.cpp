/*
 * Types one field's text for a column and appends the cell to a row. AppendImportValue chooses the
 * rule by type; numbers first try AppendPlainNumber, and only a text it declines goes to the
 * fuller reader. MakeImportValue runs the same rules through a row of its own. A refused text
 * leaves the row with the cells it had.
 */
#include "import_export/parse/ImportValue.h"

bool AppendPlainNumber(const char* text, size_t length, DataType type, uint32_t column, ImportRow* row) {
    int64_t bits = 0;
    double real = 0;
    if (!ReadPlainNumber(text, length, type, &bits, &real)) return false;
    // INTEGER and CURRENCY travel in the 64-bit integer, the other number types in the double.
    const bool floating = type != DataType::INTEGER && type != DataType::CURRENCY;
    row->emplace_back(column, [&] { return floating ? Value::FromDouble(real, type) : Value::FromInt64(bits, type); });
    return true;
}

ImportValueResult AppendImportValue(const std::string& text, DataType type, uint32_t column, ImportRow* row,
                                    std::string* reason) {
    switch (type) {
        case DataType::FORMULA:
            return ImportValueResult::NoCell;
        case DataType::STRING:
        case DataType::DATETIME:
            // The limit is in bytes, not characters; a text of exactly the limit passes.
            if (text.size() > Value::kMaxTextBytes) {
                *reason = "text of " + std::to_string(text.size()) + " bytes is longer than " +
                          std::to_string(Value::kMaxTextBytes);
                return ImportValueResult::Error;
            }
            row->emplace_back(column, [&] { return Value::FromText(text, DataType::STRING); });
            return ImportValueResult::Cell;
        case DataType::BOOLEAN: {
            Value word;
            // Read into a local value first, so a refused text adds no cell.
            if (!ReadValueText(text, type, std::string(), &word, reason)) return ImportValueResult::Error;
            row->emplace_back(column, std::move(word));
            return ImportValueResult::Cell;
        }
        case DataType::INTEGER:
        case DataType::CURRENCY:
        case DataType::FLOAT:
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: {
            if (AppendPlainNumber(text.data(), text.size(), type, column, row)) return ImportValueResult::Cell;
            // The whole text reads as the type or the field is refused: "1e3" is 1000, never
            // 13; "12x" and "0.5" are no INTEGER, never 12 and 0.
            Value number;
            if (!ReadValueText(text, type, std::string(), &number, reason)) return ImportValueResult::Error;
            row->emplace_back(column, std::move(number));
            return ImportValueResult::Cell;
        }
        default: {
            // The cell comes first because SetFromText reads into an existing value of the type; a
            // text it refuses must take the cell back out.
            row->emplace_back(column, [&] { return Value::FromText(std::string(), type); });
            if (!row->back().value.SetFromText(text)) {
                row->pop_back();
                *reason = QuoteForMessage(text) + " is not a valid " + DataTypeName(type);
                return ImportValueResult::Error;
            }
            return ImportValueResult::Cell;
        }
    }
}

ImportValueResult MakeImportValue(const std::string& text, DataType type, Value* out, std::string* reason) {
    // Column 0 is enough, as only the value leaves this row; *out is untouched unless the result
    // is Cell.
    ImportRow one;
    ImportValueResult result = AppendImportValue(text, type, 0, &one, reason);
    if (result == ImportValueResult::Cell) *out = std::move(one.front().value);
    return result;
}
