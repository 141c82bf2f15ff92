#include "import_export/table_load/DateTimeReader.h"

#include <QDate>
#include <QTime>

#include "engine/values/CivilDays.h"
#include "engine/values/DateTimeText.h"

namespace {

constexpr int64_t kDayMs = 86400000;
// Past 32-bit time_t's range Qt places a local time by a stand-in year, whose offset is not
// the same over a span even where its ends agree: those years go to Qt.
constexpr int kLastOwnYear = 2037;
// Where the digits of "yyyy-MM-ddThh:mm:ss" stand.
constexpr size_t kDigitAt[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};

// The text of a default-form reading with its time set to hour:mm:ss of the same day.
std::string AtHour(const std::string& text, int hour, const char* minutesSeconds) {
    std::string out = text;
    out[11] = static_cast<char>('0' + hour / 10);
    out[12] = static_cast<char>('0' + hour % 10);
    out.replace(14, 5, minutesSeconds);
    return out;
}

}  // namespace

DateTimeReader::DateTimeReader(std::string format, std::shared_ptr<DateTimeSpans> shared)
    : format_(std::move(format)), shared_(std::move(shared)) {
    own_ = format_ == kDefaultDateTimeFormat;
}

bool DateTimeReader::SpanOffset(const std::string& text, int64_t days, int spanHour, int64_t* offset) {
    // The span's first and last second, read as before: their instants give the offset.
    const int64_t first = days * kDayMs + spanHour * int64_t{3600000};
    const int64_t last = first + kZoneSpanMs - 1000;
    int64_t firstUtc = 0, lastUtc = 0;
    if (!ReadDateTimeText(AtHour(text, spanHour, "00:00"), format_, &firstUtc) ||
        !ReadDateTimeText(AtHour(text, spanHour + kZoneSpanHours - 1, "59:59"), format_, &lastUtc)) {
        return false;
    }
    if (first - firstUtc != last - lastUtc) return false;
    *offset = first - firstUtc;
    return true;
}

bool DateTimeReader::Read(const std::string& t, int64_t* ms) {
    if (!own_ || t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') {
        return ReadDateTimeText(t, format_, ms);
    }
    int v[14];
    for (size_t i = 0; i < 14; ++i) {
        const char c = t[kDigitAt[i]];
        if (c < '0' || c > '9') return ReadDateTimeText(t, format_, ms);
        v[i] = c - '0';
    }
    const int y = ((v[0] * 10 + v[1]) * 10 + v[2]) * 10 + v[3];
    const int mo = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
    const int h = v[8] * 10 + v[9], mi = v[10] * 10 + v[11], s = v[12] * 10 + v[13];
    if (y > kLastOwnYear || !QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s)) {
        return ReadDateTimeText(t, format_, ms);
    }
    const int64_t days = DaysFromCivil(y, mo, d);
    const int64_t local = days * kDayMs + ((h * 60 + mi) * 60 + s) * int64_t{1000};
    const int64_t span = days * (24 / kZoneSpanHours) + h / kZoneSpanHours;
    const int64_t offset = EntryOf(t, days, h, span);
    if (offset == kZoneOffsetChanging) return ReadDateTimeText(t, format_, ms);
    *ms = local - offset;
    return true;
}

int64_t DateTimeReader::EntryOf(const std::string& text, int64_t days, int hour, int64_t span) {
    return spans_.Entry(span, [&] {
        auto make = [&] {
            int64_t offset = 0;
            const int spanHour = hour / kZoneSpanHours * kZoneSpanHours;
            return SpanOffset(text, days, spanHour, &offset) ? offset : kZoneOffsetChanging;
        };
        return shared_ ? shared_->Offset(span, make) : make();
    });
}
