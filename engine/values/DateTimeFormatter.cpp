/*
 * The constructor cuts a format once into runs, each a field letter with its width or a literal,
 * and decides whether this code can print it. Append then adds a local offset to the instant,
 * divides out day and time of day, and walks the runs. Offsets are looked up in two steps, by span
 * and then by hour, and both steps can answer that the offset is changing. Foreign formats, years
 * out of range and changing hours fall back to DateTimeToText. The hour map is filled during
 * Append without a lock.
 */
#include "engine/values/DateTimeFormatter.h"

#include <QDateTime>

#include "engine/values/CivilDays.h"
#include "engine/values/DateTimeText.h"

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kHourMs = 3600000;
// Julian day of 1970-01-01.
constexpr int64_t kEpochJulianDay = 2440588;
// Past these instants (a day's margin beyond years 1000 and 9999) Qt is asked directly.
constexpr int64_t kFirstOwnMs = -30610224000000 - kDayMs;  // 1000-01-01T00:00:00Z
constexpr int64_t kLastOwnMs = 253402300800000 + kDayMs;   // 10000-01-01T00:00:00Z

// Rounds toward minus infinity where C++ division truncates toward zero: -1 ms divided by a day
// gives -1, not 0. Without it the time of day would come out negative before 1970.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Local time of the instant as Qt sees it, as ms since 1970 on the local clock.
bool QtLocalMs(int64_t ms, int64_t* local) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    if (!when.isValid()) return false;
    *local = (when.date().toJulianDay() - kEpochJulianDay) * kDayMs + when.time().msecsSinceStartOfDay();
    return true;
}

// Digits come out lowest first and are written back in reverse. The width is a minimum: 7 at width
// 2 gives 07, 12 at width 1 stays 12. n must not be negative.
void AppendNumber(std::string* out, int64_t n, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (int i = count; i < width; ++i) out->push_back('0');
    while (count > 0) out->push_back(digits[--count]);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

DateTimeFormatter::DateTimeFormatter(std::string format) : format_(std::move(format)) {
    own_ = !format_.empty() && format_ != kMsSinceEpochFormat;
    for (size_t i = 0; own_ && i < format_.size();) {
        const char c = format_[i];
        size_t run = 1;
        while (i + run < format_.size() && format_[i + run] == c) ++run;
        Field field;
        switch (c) {
            case 'y': own_ = run == 2 || run == 4; break;
            case 'M':
            case 'd':
            case 'h':
            case 'H':
            case 'm':
            case 's': own_ = run <= 2; break;
            case 'z': own_ = run == 1 || run == 3; break;
            default:
                // A quote starts quoted text in Qt formats and other letters may be Qt tokens, so
                // either hands the whole format to Qt.
                if (c == '\'' || (IsLetter(c) && c != 'T')) own_ = false;
                field.literal.assign(run, c);
                break;
        }
        if (field.literal.empty()) {
            field.letter = c;
            field.width = static_cast<uint8_t>(run);
        }
        fields_.push_back(std::move(field));
        i += run;
    }
}

// The far end is the first instant of the next span, so a change exactly on that boundary also
// marks this span as changing.
bool DateTimeFormatter::SpanOffset(int64_t start, int64_t length, int64_t* offset) {
    int64_t first = 0, last = 0;
    if (!QtLocalMs(start, &first) || !QtLocalMs(start + length, &last)) return false;
    // Whole seconds, unchanged from one end to the other (no zone changes twice in an hour).
    if (first - start != last - (start + length) || (first - start) % 1000 != 0) return false;
    *offset = first - start;
    return true;
}

bool DateTimeFormatter::OffsetOf(int64_t ms, int64_t* offset) {
    const int64_t span = FloorDiv(ms, kZoneSpanMs);
    int64_t entry = spans_.Entry(span, [&] {
        int64_t o = 0;
        return SpanOffset(span * kZoneSpanMs, kZoneSpanMs, &o) ? o : kZoneOffsetChanging;
    });
    if (entry == kZoneOffsetChanging) {
        const int64_t hour = FloorDiv(ms, kHourMs);
        auto found = hours_.find(hour);
        // A changing hour is stored too, so Qt is not asked about it again.
        if (found == hours_.end()) {
            int64_t o = 0;
            found = hours_.emplace(hour, SpanOffset(hour * kHourMs, kHourMs, &o) ? o : kZoneOffsetChanging).first;
        }
        entry = found->second;
    }
    *offset = entry;
    return entry != kZoneOffsetChanging;
}

void DateTimeFormatter::Append(int64_t ms, std::string* out) {
    int64_t offset = 0;
    // The range test comes before OffsetOf, so the span arithmetic there cannot overflow on
    // extreme instants.
    if (!own_ || ms < kFirstOwnMs || ms > kLastOwnMs || !OffsetOf(ms, &offset)) {
        *out += DateTimeToText(ms, format_);
        return;
    }
    // Example: ms -1 with offset 3600000 gives local 3599999, which is day 0 at 00:59:59.999.
    const int64_t local = ms + offset;
    const int64_t days = FloorDiv(local, kDayMs);
    const int64_t inDay = local - days * kDayMs;
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    // The day's margin and the offset let local years 999 and 10000 get this far.
    if (year < 1000 || year > 9999) {
        *out += DateTimeToText(ms, format_);
        return;
    }
    const int64_t hour = inDay / kHourMs;
    const int64_t minute = inDay / 60000 % 60;
    const int64_t second = inDay / 1000 % 60;
    const int64_t milli = inDay % 1000;
    for (const Field& f : fields_) {
        switch (f.letter) {
            case 0: *out += f.literal; break;
            case 'y': AppendNumber(out, f.width == 4 ? year : year % 100, f.width); break;
            case 'M': AppendNumber(out, month, f.width); break;
            case 'd': AppendNumber(out, day, f.width); break;
            // Both letters print 0 to 23, because a format with an AM/PM token is not printed
            // here.
            case 'h':
            case 'H': AppendNumber(out, hour, f.width); break;
            case 'm': AppendNumber(out, minute, f.width); break;
            case 's': AppendNumber(out, second, f.width); break;
            case 'z': {
                // Milliseconds as a fraction: three digits, "z" without trailing zeros.
                const size_t at = out->size();
                AppendNumber(out, milli, 3);
                // 120 becomes 12, and 0 becomes 000 and then 0, since the first digit is kept.
                if (f.width == 1) {
                    size_t end = out->size();
                    while (end > at + 1 && (*out)[end - 1] == '0') --end;
                    out->resize(end);
                }
                break;
            }
            default: break;
        }
    }
}

std::string DateTimeFormatter::Text(int64_t ms) {
    std::string text;
    Append(ms, &text);
    return text;
}
