#pragma once
// Number display: the user's digit grouping and decimal point come from one injectable
// NumberLocale; everything else prints in the classic locale.

#include <cstdint>
#include <string>

struct NumberLocale {
    std::string groupSeparator;  // empty: no grouping
    std::string decimalPoint = ".";

    // The locale named by the environment (read once, on first use).
    static NumberLocale FromEnvironment();
};

// The locale that grouped numbers use; thread-safe.
NumberLocale CurrentNumberLocale();
// Replaces it (tests, or a program that wants a fixed grouping).
void SetNumberLocale(const NumberLocale& locale);

struct NumberFormat {
    uint8_t grouping = 0;
    uint8_t negativeInParentheses = 0;
    uint8_t fixedDecimals = 0;
    int32_t decimals = 0;
    std::string prefix;
    std::string postfix;

    // A sample negative number in this format, e.g. "($12,345.00)".
    std::string SampleText() const;
};

// Fixed notation in the classic locale; decimals 0 gives no point, a negative count six.
std::string DoubleToFixedText(double x, int decimals);
// The same with the current NumberLocale's grouping and decimal point.
std::string FormatGroupedFixed(double x, int decimals);
// Integers with the current NumberLocale's grouping.
std::string FormatCount(uint64_t n);
std::string FormatGroupedNumber(int n);
// Groups an unsigned decimal digit string with the current locale.
std::string GroupDigits(const std::string& digits);
