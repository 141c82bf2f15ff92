#include "engine/values/ValueReader.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/values/AsciiText.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/SafeNumbers.h"
#include "engine/values/VorletId.h"

namespace {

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
    int64_t bits = 0;
    double real = 0;
    if (!ReadNumberText(text.data(), text.size(), type, &bits, &real)) return false;
    if (type == DataType::FLOAT) {
        *out = Value::FromFloat(static_cast<float>(real));
    } else {
        *out = IsDoubleType(type) ? Value::FromDouble(real, type) : Value::FromInt64(bits, type);
    }
    return true;
}

// An optional sign, then digits only, at least one. *start is past a leading '+'.
bool IsIntegerText(const char* p, size_t n, size_t* start) {
    size_t i = n > 0 && (p[0] == '-' || p[0] == '+') ? 1 : 0;
    *start = i > 0 && p[0] == '+' ? 1 : 0;
    if (i == n) return false;
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

// An optional sign, digits with at most one point (at least one digit), then optionally
// 'e' or 'E', an optional sign and digits. *start is past a leading '+'.
bool IsDecimalText(const char* p, size_t n, size_t* start) {
    size_t i = 0;
    if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
    *start = i > 0 && p[0] == '+' ? 1 : 0;
    bool digit = false, point = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digit) return false;
    if (i == n) return true;
    if (p[i] != 'e' && p[i] != 'E') return false;
    ++i;
    if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
    if (i == n) return false;
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

size_t CurrencySignLength(const char* p, size_t n) {
    for (const char* sign : kCurrencySigns) {
        const size_t length = std::char_traits<char>::length(sign);
        if (n >= length && std::char_traits<char>::compare(p, sign, length) == 0) return length;
    }
    return 0;
}

// A CURRENCY text written as money: "(" money ")", a negative, or an optional sign and
// money, where money is an optional currency sign right before a decimal whose integer
// part may group its digits by three with ','. *decimal gets the plain decimal ("-1234.56").
// False for a text with none of these marks (a plain decimal is read as such) and for one
// with anything else: a blank, a second sign, an exponent, a group of other than three.
bool MoneyToDecimal(const char* p, size_t n, std::string* decimal) {
    size_t i = 0, end = n;
    bool negative = false, marked = false;
    if (n >= 2 && p[0] == '(' && p[n - 1] == ')') {
        negative = marked = true;
        i = 1;
        --end;
    } else if (n > 0 && (p[0] == '-' || p[0] == '+')) {
        negative = p[0] == '-';
        i = 1;
    }
    if (const size_t sign = CurrencySignLength(p + i, end - i)) {
        marked = true;
        i += sign;
    }
    decimal->assign(negative ? "-" : "");
    const size_t firstDigit = i;
    size_t group = 0;  // digits since the start or the last ','
    bool grouped = false, digits = false;
    for (; i < end; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            decimal->push_back(c);
            ++group;
            digits = true;
        } else if (c == ',') {
            // "0,5" and "1,5" are decimals of another locale, never 5 or 15.
            const bool fits = grouped ? group == 3 : group >= 1 && group <= 3 && p[firstDigit] != '0';
            if (!fits) return false;
            grouped = marked = true;
            group = 0;
        } else {
            break;
        }
    }
    if (grouped && group != 3) return false;
    if (i < end && p[i] == '.') {
        decimal->push_back('.');
        for (++i; i < end && p[i] >= '0' && p[i] <= '9'; ++i) {
            decimal->push_back(p[i]);
            digits = true;
        }
    }
    return marked && digits && i == end;
}

// CURRENCY: a decimal number or a money text, in hundredths on its decimal digits.
bool ReadCurrencyText(const char* p, size_t n, int64_t* bits) {
    std::string money;
    if (MoneyToDecimal(p, n, &money)) {
        p = money.data();
        n = money.size();
    }
    size_t start = 0;
    if (!IsDecimalText(p, n, &start)) return false;
    // Beyond a double, or too small to be told from 0, as for the other number types.
    double d = 0;
    const std::from_chars_result r = std::from_chars(p + start, p + n, d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != p + n || !std::isfinite(d)) return false;
    return DecimalToHundredths(std::string_view(p, n), bits);
}

// A text of the type's number form, read or not (out of range).
bool IsNumberForm(const std::string& text, DataType type) {
    size_t start = 0;
    std::string money;
    if (type == DataType::INTEGER) return IsIntegerText(text.data(), text.size(), &start);
    if (type == DataType::CURRENCY && MoneyToDecimal(text.data(), text.size(), &money)) return true;
    return IsDecimalText(text.data(), text.size(), &start);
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
            if (IsNumberForm(text, type)) {
                *reason = QuoteForMessage(text) + " is out of the range of " + DataTypeName(type);
                return false;
            }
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

bool ReadNumberText(const char* p, size_t n, DataType type, int64_t* bits, double* real) {
    if (type != DataType::FLOAT && ReadPlainNumber(p, n, type, bits, real)) return true;
    size_t start = 0;
    if (type == DataType::INTEGER) {
        if (!IsIntegerText(p, n, &start)) return false;
        const std::from_chars_result r = std::from_chars(p + start, p + n, *bits);
        return r.ec == std::errc() && r.ptr == p + n;
    }
    if (type == DataType::CURRENCY) return ReadCurrencyText(p, n, bits);
    const bool floating = IsDoubleType(type) || type == DataType::FLOAT;
    if (!floating || !IsDecimalText(p, n, &start)) return false;
    // from_chars takes no '+'; out of range, either way, is an error of its own.
    if (type == DataType::FLOAT) {
        float f = 0;
        const std::from_chars_result r = std::from_chars(p + start, p + n, f, std::chars_format::general);
        if (r.ec != std::errc() || r.ptr != p + n || !std::isfinite(f)) return false;
        *real = f;
        return true;
    }
    double d = 0;
    const std::from_chars_result r = std::from_chars(p + start, p + n, d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != p + n || !std::isfinite(d)) return false;
    *real = d;
    return true;
}

// Most numbers in a load are plain, and are read here on a shorter road than from_chars
// over the general grammar. Value::SetFromText reads such a text to the same value, but
// for the CURRENCY halves the double it goes through misses (see ValueReader.h).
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
        // An INTEGER has no fraction: "0.5" is no INTEGER, never 0.
        if (c == '.' && !point && !integer) {
            point = true;
            continue;
        }
        return false;
    }
    if (count == 0) return false;
    if (integer) {
        if (count <= 18) {
            *bits = negative ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits);
            return true;
        }
        const std::from_chars_result r = std::from_chars(p, p + n, *bits);
        return r.ec == std::errc() && r.ptr == p + n;
    }
    // CURRENCY is read on its decimal digits, not through the double nearest them.
    if (type == DataType::CURRENCY) return DecimalToHundredths(std::string_view(p, n), bits);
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
        if (r.ec != std::errc() || r.ptr != p + n) return false;
    }
    *real = d;
    return true;
}

std::string QuoteForMessage(const std::string& text) {
    constexpr size_t kShown = 40;
    if (text.size() <= kShown) return "\"" + text + "\"";
    size_t keep = Utf8SafeLength(text.data(), text.size(), kShown);
    return "\"" + text.substr(0, keep) + "...\"";
}
