/*
 * Turns numbers into display text. std::to_chars writes plain digits whatever the locale, and the
 * grouping functions then insert the separator and decimal point of one process-wide NumberLocale.
 * That locale sits in a mutex-guarded slot, is filled from the environment on first use unless
 * SetNumberLocale came earlier, and is handed out as a copy, so the lock is not held while text is
 * built.
 */
#include "engine/values/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include <QLocale>

namespace {

// Beyond this, a double's fixed text only adds zeros (its exact expansion ends by 1074
// decimals); the bound keeps a stray decimals setting from allocating gigabytes.
constexpr int kMaxDecimals = 1100;

std::mutex& LocaleMutex() {
    static std::mutex m;
    return m;
}

std::optional<NumberLocale>& LocaleSlot() {
    static std::optional<NumberLocale> slot;
    return slot;
}

}  // namespace

NumberLocale NumberLocale::FromEnvironment() {
    QLocale system = QLocale::system();
    NumberLocale locale;
    // When the system omits group separators, groupSeparator stays empty, which GroupDigits takes
    // as no grouping.
    if (!(system.numberOptions() & QLocale::OmitGroupSeparator)) {
        locale.groupSeparator = QString(system.groupSeparator()).toStdString();
    }
    locale.decimalPoint = QString(system.decimalPoint()).toStdString();
    if (locale.decimalPoint.empty()) locale.decimalPoint = ".";
    return locale;
}

NumberLocale CurrentNumberLocale() {
    std::lock_guard<std::mutex> guard(LocaleMutex());
    std::optional<NumberLocale>& slot = LocaleSlot();
    if (!slot) slot = NumberLocale::FromEnvironment();
    return *slot;
}

void SetNumberLocale(const NumberLocale& locale) {
    std::lock_guard<std::mutex> guard(LocaleMutex());
    LocaleSlot() = locale;
}

std::string DoubleToFixedText(double x, int decimals) {
    if (decimals < 0) decimals = 6;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    // The largest double has 309 digits before the point, so sign, point and kMaxDecimals decimals
    // still fit.
    char buffer[330 + kMaxDecimals];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return std::string();
    return std::string(buffer, r.ptr);
}

std::string GroupDigits(const std::string& digits) {
    std::string separator = CurrentNumberLocale().groupSeparator;
    if (separator.empty() || digits.size() <= 3) return digits;
    std::string out;
    out.reserve(digits.size() + (digits.size() / 3) * separator.size());
    // The first group takes the leftover digits: 1234567 has lead 1 and becomes 1,234,567 with a
    // comma separator. A remainder of 0 means a full first group, so the text never starts with a
    // separator.
    size_t lead = digits.size() % 3;
    if (lead == 0) lead = 3;
    out.append(digits, 0, lead);
    for (size_t i = lead; i < digits.size(); i += 3) {
        out += separator;
        out.append(digits, i, 3);
    }
    return out;
}

std::string FormatGroupedFixed(double x, int decimals) {
    std::string fixed = DoubleToFixedText(x, decimals);
    // The minus sign is kept apart because GroupDigits counts every character as a digit.
    size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
    size_t point = fixed.find('.');
    size_t intEnd = point == std::string::npos ? fixed.size() : point;
    for (size_t i = start; i < intEnd; ++i) {
        if (fixed[i] < '0' || fixed[i] > '9') return fixed;  // inf, nan
    }
    NumberLocale locale = CurrentNumberLocale();
    std::string out = fixed.substr(0, start);
    out += GroupDigits(fixed.substr(start, intEnd - start));
    if (point != std::string::npos) {
        out += locale.decimalPoint;
        out.append(fixed, point + 1, std::string::npos);
    }
    return out;
}

std::string FormatCount(uint64_t n) {
    char buffer[24];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), n);
    return GroupDigits(std::string(buffer, r.ptr));
}

std::string FormatGroupedNumber(int n) {
    // Widening before the unsigned negation makes INT_MIN work: -2147483648 gives the magnitude
    // 2147483648, which an int cannot hold.
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
    std::string text = FormatCount(magnitude);
    return n < 0 ? "-" + text : text;
}

std::string NumberFormat::SampleText() const {
    std::string text = prefix + (grouping ? "12,345." : "1234");
    // The count is positive here, so the cast to size_t cannot wrap.
    if (fixedDecimals && decimals > 0) text.append(static_cast<size_t>(std::min(decimals, kMaxDecimals)), '0');
    text += postfix;
    return negativeInParentheses ? "(" + text + ")" : "-" + text;
}
