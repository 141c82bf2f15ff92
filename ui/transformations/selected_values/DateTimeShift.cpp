/*
 * Moves an instant by calendar rules: it is turned into local time, split into a day number and
 * milliseconds of the day, rounded down, shifted, and turned back into UTC. LocalClock does both
 * conversions, from a cached offset per time span where it can and through Qt otherwise. A failed
 * conversion or a day outside the supported years ends the work with false, which ApplyTo()
 * reports as a null value.
 */
#include "ui/transformations/selected_values/DateTimeShift.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstring>

#include "engine/values/CivilDays.h"
#include "engine/values/Value.h"

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kHourMs = 3600000;
constexpr int64_t kEpochJulianDay = 2440588;  // 1970-01-01
// The fast path keeps to years whose offsets Qt takes from the zone itself: before 1000 and
// past 2037 (32-bit time_t) it places local times by a stand-in year.
const int64_t kFirstOwnMs = DaysFromCivil(1000, 1, 2) * kDayMs;
// Both limits lie at least a day inside those years, so the ends of a span that get probed stay
// inside them as well, on either side of UTC.
const int64_t kLastOwnMs = DaysFromCivil(2037, 12, 30) * kDayMs;
// Results stay within years -9999 to 9999 as QDate counts them (it has no year 0).
const int64_t kFirstDay = DaysFromCivil(-9998, 1, 1);
// The last day is 9999-12-31. The first uses -9998 because the civil count has a year 0, which
// QDate leaves out.
const int64_t kLastDay = DaysFromCivil(10000, 1, 1) - 1;

// Rounds toward minus infinity, where plain division rounds toward zero. The instant -1 ms gives
// day -1, leaving 86399999 ms in the day, so times before 1970 split correctly.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool QtToLocal(int64_t utc, int64_t* local) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime);
    if (!when.isValid()) return false;
    *local = (when.date().toJulianDay() - kEpochJulianDay) * kDayMs + when.time().msecsSinceStartOfDay();
    return true;
}

bool QtToUtc(int64_t local, int64_t* utc) {
    const int64_t days = FloorDiv(local, kDayMs);
    const QDate date = QDate::fromJulianDay(days + kEpochJulianDay);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(local - days * kDayMs));
    const QDateTime when(date, time, Qt::LocalTime);
    // Validity alone is not enough: Qt may move a skipped time to another one, so the date and
    // time must come back unchanged.
    if (when.isValid() && when.date() == date && when.time() == time) {
        *utc = when.toMSecsSinceEpoch();
        return true;
    }
    // A time the clock skips: read with the offset in force a day before (no zone changes
    // its offset twice in a day), so that it lands as far past the gap as it lies in it.
    int64_t before = 0;
    // Passes a local count as if it were UTC, since only the offset matters. With clocks going
    // from 2:00 to 3:00 and an offset of +1 h before, 2:30 becomes 1:30 UTC, which shows as 3:30.
    if (!QtToLocal(local - kDayMs, &before)) return false;
    *utc = local - (before - (local - kDayMs));
    return true;
}

// The one difference convert(t) - t over [first, last], or kZoneOffsetChanging.
template <typename Convert>
int64_t SpanEntry(int64_t first, int64_t last, Convert convert) {
    // A conversion that fails at either end, or an offset that is not whole seconds, also yields
    // kZoneOffsetChanging, so such spans are asked value by value.
    int64_t a = 0, b = 0;
    if (!convert(first, &a) || !convert(last, &b)) return kZoneOffsetChanging;
    const int64_t offsetA = a - first, offsetB = b - last;
    return offsetA == offsetB && offsetA % 1000 == 0 ? offsetA : kZoneOffsetChanging;
}

// Jan 31 plus one month gives the last day of February. An invalid date comes back as kLastDay +
// 1, just outside the range Apply() accepts.
int64_t MonthsAndYears(int64_t days, int months, int years) {
    if (months == 0 && years == 0) return days;
    const QDate date = QDate::fromJulianDay(days + kEpochJulianDay).addMonths(months).addYears(years);
    return date.isValid() ? date.toJulianDay() - kEpochJulianDay : kLastDay + 1;
}

}  // namespace

bool LocalClock::ToLocal(int64_t utc, int64_t* local) {
    if (utc < kFirstOwnMs || utc > kLastOwnMs) return QtToLocal(utc, local);
    const int64_t span = FloorDiv(utc, kZoneSpanMs);
    const int64_t offset = utcSpans_.Entry(span, [&] {
        return SpanEntry(span * kZoneSpanMs, span * kZoneSpanMs + kZoneSpanMs - 1000, QtToLocal);
    });
    if (offset == kZoneOffsetChanging) return QtToLocal(utc, local);
    *local = utc + offset;
    return true;
}

bool LocalClock::ToUtc(int64_t local, int64_t* utc) {
    if (local < kFirstOwnMs || local > kLastOwnMs) return QtToUtc(local, utc);
    const int64_t span = FloorDiv(local, kZoneSpanMs);
    // Keyed by local time and holding the opposite sign (-3600000 for a zone one hour ahead),
    // hence a cache apart from utcSpans_.
    const int64_t offset = localSpans_.Entry(span, [&] {
        return SpanEntry(span * kZoneSpanMs, span * kZoneSpanMs + kZoneSpanMs - 1000, QtToUtc);
    });
    if (offset == kZoneOffsetChanging) return QtToUtc(local, utc);
    *utc = local + offset;
    return true;
}

bool DateTimeShift::Apply(int64_t utc, LocalClock& clock, int64_t* out) const {
    int64_t local = 0;
    if (!clock.ToLocal(utc, &local)) return false;
    int64_t days = FloorDiv(local, kDayMs);
    int64_t inDay = local - days * kDayMs;
    if (days < kFirstDay || days > kLastDay) return false;

    int64_t year = 0;
    int month = 0, day = 0;
    // inDay is never negative here, so each remainder rounds down, before 1970 too. Month turns
    // 2024-05-17 into 2024-05-01, and Year into 2024-01-01.
    switch (round) {
        case NoRounding: break;
        case Second: inDay -= inDay % 1000; break;
        case Minute: inDay -= inDay % 60000; break;
        case Hour: inDay -= inDay % kHourMs; break;
        case Day: inDay = 0; break;
        case Month:
        case Year:
            CivilFromDays(days, &year, &month, &day);
            days = DaysFromCivil(year, round == Month ? month : 1, 1);
            inDay = 0;
            break;
    }

    const int64_t shift = hours * kHourMs;
    if (adjust == Add) {
        // One carry is enough because hours stays below 24. 23:30 plus 2 h gives 25, so the day
        // moves on by one and the time wraps to 01:30.
        const int carry = inDay / kHourMs + hours >= 24 ? 1 : 0;
        inDay = (inDay + shift) % kDayMs;
        days = MonthsAndYears(days + this->days + carry, months, years);
    } else if (adjust == Subtract) {
        const int borrow = inDay / kHourMs - hours < 0 ? 1 : 0;
        inDay = (inDay - shift + kDayMs) % kDayMs;
        // Months go before days here, after them in Add, and the order shows: March 31 less a
        // month and a day is February 27 in a common year, but days first would give February 28.
        days = MonthsAndYears(days, -months, 0);
        days = MonthsAndYears(days - this->days - borrow, 0, -years);
    }
    if (days < kFirstDay || days > kLastDay) return false;
    return clock.ToUtc(days * kDayMs + inDay, out);
}

Value DateTimeShift::ApplyTo(const Value& input, LocalClock& clock) const {
    int64_t ms = 0;
    if (input.IsNull() || !Apply(input.ToInt64(), clock, &ms)) return Value();
    return Value::FromInt64(ms, DataType::DATETIME);
}

bool ReadYearsText(const char* text, int* years) {
    const size_t length = std::strlen(text);
    size_t at = 0;
    bool negative = false;
    if (length > 0 && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    if (length == 0) {
        *years = 0;
        return true;
    }
    // Refuses a lone sign, and more than four digits, which also keeps n from overflowing. On
    // failure *years is left alone.
    if (at == length || length - at > 4) return false;
    int n = 0;
    for (; at < length; ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        n = n * 10 + (text[at] - '0');
    }
    *years = negative ? -n : n;
    return true;
}
