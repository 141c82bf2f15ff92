#pragma once
// Rounding and moving DATETIME instants on the local clock: round down to the start of the
// second, minute, hour, day, month or year, then add or subtract hours (wrapping past
// midnight into the days), days, months and years, as QDate's arithmetic does (a day that
// the target month lacks becomes its last day).

#include <cstdint>

#include "engine/values/ZoneSpans.h"

class Value;

// The local clock of the process's time zone, as Qt places it. Asking Qt costs 10-30 us a
// value and takes a process-wide lock, so the offset of each 6-hour span is asked once (at
// both ends) and applied to every instant in it; spans in which the offset changes, and
// years Qt places by a stand-in year, are asked per value. One clock per thread; a change
// of the time zone during its life is not seen.
class LocalClock {
public:
    // ms since 1970 on the local clock (days × 86400000 + ms of the day); false when Qt
    // cannot place the instant.
    bool ToLocal(int64_t utc, int64_t* local);
    // The instant a local date and time stands for, as a QDateTime in local time places it;
    // a time the clock skips (in a gap) is read with the offset in force before the gap.
    bool ToUtc(int64_t local, int64_t* utc);

private:
    ZoneSpanCache utcSpans_;
    ZoneSpanCache localSpans_;
};

struct DateTimeShift {
    enum Round { NoRounding, Second, Minute, Hour, Day, Month, Year };
    enum Adjust { NoAdjustment, Add, Subtract };

    Round round = NoRounding;
    Adjust adjust = NoAdjustment;
    int hours = 0;   // 0..23
    int days = 0;    // 0..365
    int months = 0;  // 0..12
    int years = 0;   // -9999..9999

    // The shifted instant of utc; false when it is not a date in years -9999 to 9999 or Qt
    // cannot place it.
    bool Apply(int64_t utc, LocalClock& clock, int64_t* out) const;
    // A DATETIME value (default operator) of the shifted input; a null value when the input
    // is null or the result has no place (Apply false).
    Value ApplyTo(const Value& input, LocalClock& clock) const;
};

// A whole number from -9999 to 9999, with an optional sign; empty reads as 0.
bool ReadYearsText(const char* text, int* years);
