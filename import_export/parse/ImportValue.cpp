#include "import_export/parse/ImportValue.h"

#include <charconv>
#include <cmath>

#include "engine/values/AsciiText.h"
#include "engine/values/SafeNumbers.h"

namespace {

// Most numbers in a load are plain: an optional leading minus, digits and at most one
// point. Value::SetFromText first copies a number's text without the characters it
// ignores (grouping, a sign elsewhere, a second point); for a plain text that copy is the
// text itself, so it is read here as SetFromText reads it: *bits for an integer-coded
// type, *real for a floating one. False for any other text or type, and for a text that
// does not read: SetFromText then reads it and gives its answer.
bool ReadPlainNumber(const char* p, size_t n, DataType type, int64_t* bits, double* real) {
    const bool integer = type == DataType::INTEGER;
    const bool floating = type == DataType::DOUBLE || type == DataType::LATITUDE || type == DataType::LONGITUDE ||
                          type == DataType::ALTITUDE || type == DataType::CURRENCY;
    if (!integer && !floating) return false;
    const bool negative = n > 0 && p[0] == '-';
    // Digits as one integer, while it stays exact: up to 15 digits (below 2^53).
    uint64_t digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (size_t i = negative ? 1 : 0; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
            if (point) ++decimals;
            continue;
        }
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        return false;
    }
    if (count == 0) return false;
    if (integer) {
        if (count <= 18 && !point) {
            *bits = negative ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits);
            return true;
        }
        const std::from_chars_result r = std::from_chars(p, p + n, *bits);
        return r.ec == std::errc() && r.ptr != p;
    }
    double d = 0;
    if (count <= 15) {
        // An exact integer over an exact power of ten: one correctly rounded division, the
        // double nearest the decimal, as from_chars gives it.
        static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        d = static_cast<double>(digits) / kPowers[decimals];
        if (negative) d = -d;
    } else {
        const std::from_chars_result r = std::from_chars(p, p + n, d, std::chars_format::fixed);
        if (r.ec != std::errc() || r.ptr == p) return false;
    }
    if (type != DataType::CURRENCY) {
        *real = d;
        return true;
    }
    const double cents = std::round(d * 100.0);
    if (!FitsInt64(cents)) return false;
    *bits = static_cast<int64_t>(cents);
    return true;
}

}  // namespace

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

bool AppendPlainNumber(const char* text, size_t length, DataType type, uint32_t column, ImportRow* row) {
    int64_t bits = 0;
    double real = 0;
    if (!ReadPlainNumber(text, length, type, &bits, &real)) return false;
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
            if (text.size() > Value::kMaxTextBytes) {
                *reason = "text of " + std::to_string(text.size()) + " bytes is longer than " +
                          std::to_string(Value::kMaxTextBytes);
                return ImportValueResult::Error;
            }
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
            if (AppendPlainNumber(text.data(), text.size(), type, column, row)) return ImportValueResult::Cell;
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
    if (result == ImportValueResult::Cell) *out = std::move(one.front().value);
    return result;
}
