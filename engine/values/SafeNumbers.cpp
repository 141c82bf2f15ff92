/*
 * Reads numbers from text and writes *out only on success. The two leading-number readers share
 * SkipToDigits and leave the parsing to std::from_chars. DecimalToHundredths works on the digit
 * characters themselves, never through a double, so its rounding follows the decimal text.
 */
#include "engine/values/SafeNumbers.h"

#include <algorithm>

namespace {

// Position after leading white space and a '+' (from_chars takes '-' but not '+').
const char* SkipToDigits(const std::string& text, bool* plus) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    *plus = p < end && *p == '+';
    if (*plus) ++p;
    return p;
}

}  // namespace

bool ReadLeadingInt64(const std::string& text, int64_t* out) {
    bool plus = false;
    const char* p = SkipToDigits(text, &plus);
    const char* end = text.data() + text.size();
    // After a '+' from_chars would still take a '-', so "+-5" is turned away here instead of
    // reading as -5.
    if (plus && p < end && *p == '-') return false;
    int64_t value = 0;
    std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec != std::errc() || r.ptr == p) return false;
    *out = value;
    return true;
}

bool ReadLeadingDouble(const std::string& text, double* out) {
    bool plus = false;
    const char* p = SkipToDigits(text, &plus);
    const char* end = text.data() + text.size();
    if (plus && p < end && *p == '-') return false;
    double value = 0;
    std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ptr == p) return false;
    if (r.ec == std::errc::result_out_of_range) return false;
    *out = value;
    return true;
}

bool DecimalToHundredths(std::string_view text, int64_t* out) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    const size_t digitsStart = i;
    size_t count = 0;                  // digits, leading zeros included
    size_t beforePoint = std::string_view::npos;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++count;
        } else if (text[i] == '.' && beforePoint == std::string_view::npos) {
            beforePoint = count;
        } else {
            break;
        }
    }
    const size_t digitsEnd = i;
    // Without a point all digits stand before it. For "1.005" beforePoint is 1 and whole becomes
    // 3: the digits 1, 0, 0 make 100 and the 5 rounds it up to 101.
    if (beforePoint == std::string_view::npos) beforePoint = count;
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && text[i] == '+') ++i;
        const std::from_chars_result r = std::from_chars(text.data() + i, text.data() + text.size(), exponent);
        if (r.ec != std::errc()) return false;
        // Far past 19 digits either way: every digit is cut off, or the value overflows below.
        exponent = std::max<int64_t>(-1000000, std::min<int64_t>(exponent, 1000000));
    }
    // The hundredths are the first `whole` digits (zeros past the last one); the next rounds.
    const int64_t whole = static_cast<int64_t>(beforePoint) + exponent + 2;
    // One more on the negative side, so that "-92233720368547758.08" gives INT64_MIN.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t value = 0;
    int64_t k = 0;
    bool roundUp = false;
    for (size_t j = digitsStart; j < digitsEnd; ++j) {
        if (text[j] == '.') continue;
        const unsigned d = static_cast<unsigned>(text[j] - '0');
        if (k == whole) {
            roundUp = d >= 5;
            break;
        }
        if (k > whole) break;  // whole < 0: no digit reaches a hundredth
        // The same as value * 10 + d > limit, asked without overflowing.
        if (value > (limit - d) / 10) return false;
        value = value * 10 + d;
        ++k;
    }
    // Fills the missing places: "1.5" has whole 3 but two digits, so 15 becomes 150. A zero value
    // stops at once, however large the exponent.
    for (; k < whole && value != 0; ++k) {
        if (value > limit / 10) return false;
        value *= 10;
    }
    if (roundUp) {
        // Rounding up can itself pass the limit by one.
        if (value == limit) return false;
        ++value;
    }
    *out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    return true;
}
