#include "engine/values/ValueReader.h"

#include <charconv>
#include <cmath>

#include "engine/values/AsciiText.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/SafeNumbers.h"
#include "engine/values/VorletId.h"

namespace {

// An optional leading '-', digits and (when allowed) at most one '.', at least one digit.
// On such a text Value::SetFromText ignores no character, so its value is the text's own.
bool IsPlainNumber(const std::string& text, bool pointAllowed) {
    bool digit = false, point = false;
    for (size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && pointAllowed && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "XXXX-XXXX-XXXX-XXXX" (the text form of an ID) or 1 to 16 hexadecimal digits.
bool IsVorletIdText(const std::string& text) {
    const bool grouped = text.size() == 19 && text[4] == '-' && text[9] == '-' && text[14] == '-';
    if (!grouped && (text.empty() || text.size() > 16)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (grouped && (i == 4 || i == 9 || i == 14)) continue;
        if (HexDigitValue(text[i]) < 0) return false;
    }
    return true;
}

bool ReadNumber(const std::string& text, DataType type, Value* out) {
    if (!IsPlainNumber(text, type != DataType::INTEGER)) return false;
    int64_t bits = 0;
    double real = 0;
    if (type == DataType::FLOAT) {
        Value v = Value::FromText(std::string(), DataType::FLOAT);
        if (!v.SetFromText(text) || !std::isfinite(v.ToFloat())) return false;
        *out = std::move(v);
        return true;
    }
    if (!ReadPlainNumber(text.data(), text.size(), type, &bits, &real)) return false;
    *out = IsDoubleType(type) ? Value::FromDouble(real, type) : Value::FromInt64(bits, type);
    return true;
}

}  // namespace

bool ReadValueText(const std::string& text, DataType type, const std::string& dateFormat, Value* out,
                   std::string* reason) {
    switch (type) {
        case DataType::STRING:
            if (text.size() > Value::kMaxTextBytes) {
                *reason = QuoteForMessage(text) + " is not a valid STRING: " + std::to_string(text.size()) +
                          " bytes, more than " + std::to_string(Value::kMaxTextBytes);
                return false;
            }
            *out = Value::FromText(text, DataType::STRING);
            return true;
        case DataType::BOOLEAN: {
            bool b = false;
            if (!ReadBooleanWord(text, &b)) {
                *reason = QuoteForMessage(text) + " is not a BOOLEAN (true/false, 1/0, yes/no)";
                return false;
            }
            *out = Value::FromBool(b);
            return true;
        }
        case DataType::DATETIME: {
            int64_t ms = 0;
            if (!ReadDateTimeText(text, dateFormat, &ms)) {
                *reason = QuoteForMessage(text) + " is not a valid DATETIME (" + dateFormat + ")";
                return false;
            }
            *out = Value::FromInt64(ms, DataType::DATETIME);
            return true;
        }
        case DataType::VORLETID: {
            VorletID id = 0;
            if (IsVorletIdText(text) && VorletIdFromText(text, &id)) {
                *out = Value::FromInt64(static_cast<int64_t>(id), DataType::VORLETID);
                return true;
            }
            break;
        }
        case DataType::INTEGER:
        case DataType::CURRENCY:
        case DataType::FLOAT:
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE:
            if (ReadNumber(text, type, out)) return true;
            break;
        default:
            // UNKNOWN, CHAR, FORMULA and unknown codes carry no payload: every text would
            // become the same empty value, which no values object stores. Saying so keeps
            // the user from trying other texts.
            *reason = QuoteForMessage(text) + " is not a valid " + DataTypeName(type) + ": this type holds no data";
            return false;
    }
    *reason = QuoteForMessage(text) + " is not a valid " + DataTypeName(type);
    return false;
}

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

// Most numbers in a load are plain. Value::SetFromText first copies a number's text
// without the characters it ignores (grouping, a sign elsewhere, a second point); for a
// plain text that copy is the text itself, so it is read here as SetFromText reads it,
// on a shorter road.
bool ReadPlainNumber(const char* p, size_t n, DataType type, int64_t* bits, double* real) {
    const bool integer = type == DataType::INTEGER;
    const bool floating = IsDoubleType(type) || type == DataType::CURRENCY;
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

std::string QuoteForMessage(const std::string& text) {
    constexpr size_t kShown = 40;
    if (text.size() <= kShown) return "\"" + text + "\"";
    size_t keep = Utf8SafeLength(text.data(), text.size(), kShown);
    return "\"" + text.substr(0, keep) + "...\"";
}
