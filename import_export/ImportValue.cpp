#include "import_export/ImportValue.h"

#include "engine/values/AsciiText.h"

bool ReadBooleanWord(const std::string& text, bool* value) {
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

ImportValueResult MakeImportValue(const std::string& text, DataType type, Value* out,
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
            *out = Value::FromText(text, DataType::STRING);
            return ImportValueResult::Cell;
        case DataType::BOOLEAN: {
            bool b = false;
            if (!ReadBooleanWord(text, &b)) {
                *reason = QuoteForMessage(text) + " is not a BOOLEAN (true/false, 1/0, yes/no)";
                return ImportValueResult::Error;
            }
            *out = Value::FromBool(b);
            return ImportValueResult::Cell;
        }
        default: {
            *out = Value::FromText(std::string(), type);
            if (!out->SetFromText(text)) {
                *reason = QuoteForMessage(text) + " is not a valid " + DataTypeName(type);
                return ImportValueResult::Error;
            }
            return ImportValueResult::Cell;
        }
    }
}
