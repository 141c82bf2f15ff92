#pragma once
// Numeric conversions without undefined behaviour: out-of-range doubles saturate, NaN
// gives 0, and "wrapping" integer arithmetic goes through unsigned words.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

constexpr double kTwoPow63 = 9223372036854775808.0;

inline int64_t SaturateToInt64(double integral) {
    if (std::isnan(integral)) return 0;
    if (integral >= kTwoPow63) return std::numeric_limits<int64_t>::max();
    if (integral < -kTwoPow63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(integral);
}
inline bool FitsInt64(double integral) {
    return !std::isnan(integral) && integral < kTwoPow63 && integral >= -kTwoPow63;
}
// Rounds halves away from zero.
inline int64_t RoundToInt64(double x) { return SaturateToInt64(std::round(x)); }
inline int64_t TruncToInt64(double x) { return SaturateToInt64(std::trunc(x)); }

// What IEEE narrowing gives, without the undefined behaviour of an out-of-range cast.
inline float NarrowToFloat(double x) {
    if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
    if (x > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (x < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

inline int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }
// Truncating division; INT64_MIN / -1 wraps to INT64_MIN. b must not be 0.
inline int64_t WrapDiv(int64_t a, int64_t b) { return (b == -1) ? WrapNeg(a) : a / b; }

// Leading white space skipped, an optional sign, then as many characters as form a number;
// the rest is ignored. False when no number leads the text (or an integer is out of range).
// Locale-independent.
bool ReadLeadingInt64(const std::string& text, int64_t* out);
bool ReadLeadingDouble(const std::string& text, double* out);

// a + b into *sum; false, with *sum unchanged, when the sum does not fit in 64 bits.
inline bool AddInt64Checked(int64_t a, int64_t b, int64_t* sum) {
    if ((b > 0 && a > std::numeric_limits<int64_t>::max() - b) ||
        (b < 0 && a < std::numeric_limits<int64_t>::min() - b))
        return false;
    *sum = a + b;
    return true;
}

// A decimal text (an optional sign, digits with at most one point, an optional exponent:
// checked by the caller) as hundredths, rounded half away from zero on its decimal digits:
// "1.005" gives 101 and "0.29" gives 29, where the nearest doubles (1.00499..., 0.28999...)
// would give 100 and 28. False when the hundredths do not fit in 64 bits.
bool DecimalToHundredths(std::string_view text, int64_t* out);
