/*
 * Turns one text field of an import into a typed Value. AppendImportValue picks the conversion by
 * the column's type and either adds one cell to the row, adds none for a FORMULA, or returns Error
 * with a reason, leaving the row's cells as they were. MakeImportValue sends a single value down
 * the same path through a throwaway row.
 */
#include "import_export/ImportValue.h"

#include "engine/values/AsciiText.h"

bool ReadBooleanWord(const std::string& text, bool* value) {
    // The longest accepted word, "false", has 5 characters, so longer text is turned down before
    // it is copied.
    if (text.size() > 5) return false;
    std::string lower = text;
    AsciiLowerInPlace(lower);
    if (lower == "true" || lower == "1" || lower == "yes") {
        *value = true;
        return true;
    }
    if (lower == "false" || lower == "0" || lower == "no") {
        *value = false;
        return true;
    }
    return false;
}

std::string QuoteForMessage(const std::string& text) {
    constexpr size_t kShown = 40;
    if (text.size() <= kShown) return "\"" + text + "\"";
    size_t keep = Utf8SafeLength(text.data(), text.size(), kShown);
    return "\"" + text.substr(0, keep) + "...\"";
}

ImportValueResult AppendImportValue(const std::string& text, DataType type, uint32_t column, ImportRow* row,
                                    std::string* reason) {
    switch (type) {
        case DataType::FORMULA:
            return ImportValueResult::NoCell;
        case DataType::STRING:
        case DataType::DATETIME:
            if (text.size() > Value::kMaxTextBytes) {
                *reason = "text of " + std::to_string(text.size()) + " bytes is longer than " +
                          std::to_string(Value::kMaxTextBytes);
                return ImportValueResult::Error;
            }
            // A DATETIME field is stored as STRING text too, so its text is not checked as a date
            // here.
            row->emplace_back(column, [&] { return Value::FromText(text, DataType::STRING); });
            return ImportValueResult::Cell;
        case DataType::BOOLEAN: {
            bool b = false;
            if (!ReadBooleanWord(text, &b)) {
                *reason = QuoteForMessage(text) + " is not a BOOLEAN (true/false, 1/0, yes/no)";
                return ImportValueResult::Error;
            }
            row->emplace_back(column, [&] { return Value::FromBool(b); });
            return ImportValueResult::Cell;
        }
        default: {
            // The cell is added first, with empty text that only gives it its type, and is then
            // parsed in place. A refusal must therefore take it off again.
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
    ImportRow one;
    ImportValueResult result = AppendImportValue(text, type, 0, &one, reason);
    // NoCell and Error leave *out untouched, and the row is empty then, so front() may be called
    // only for Cell.
    if (result == ImportValueResult::Cell) *out = std::move(one.front().value);
    return result;
}
