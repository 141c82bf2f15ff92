#include "engine/values/DateTimeText.h"

#include <charconv>
#include <limits>

#include <QCalendar>
#include <QDateTime>
#include <QLocale>

const char kDefaultDateTimeFormat[] = "yyyy-MM-ddThh:mm:ss";
const char kMsSinceEpochFormat[] = "MS_SINCE_EPOCH";

namespace {
// Month and day names must not follow the user's locale: the texts are stored. Each call
// takes its own (shared, cheap) copy, as threads may not share one QLocale instance.
// Qt 5 sets up its calendars on first use without a lock: threads meeting there at the
// start of a process got "" for valid dates, read nothing, or crashed. So the Gregorian
// calendar is made once, under this static's guard, and every text and reading below asks
// for the locale before any other Qt date call.
QLocale EnglishLocale() {
    static const QLocale english = [] {
        static_cast<void>(QCalendar());
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }();
    return english;
}
}  // namespace

std::string DateTimeToText(int64_t ms, const std::string& format) {
    if (format == kMsSinceEpochFormat) {
        char buffer[24];
        std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), ms);
        return std::string(buffer, r.ptr);
    }
    const QLocale english = EnglishLocale();
    QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    if (!when.isValid()) return std::string();
    return english.toString(when, QString::fromStdString(format)).toStdString();
}

namespace {

bool Digits(const std::string& t, size_t at, size_t n, int* out) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
    }
    *out = v;
    return true;
}

// A local time the clock shows twice (when it is put back) reads as the earlier instant.
// The C library picks by the offset of whatever it converted last in the process, so one
// text could read differently from one call, or thread, to the next. when: a reading of
// that local time, either instant.
int64_t EarlierOfRepeated(const QDateTime& when) {
    constexpr int64_t kBefore = 6 * 3600000;  // no zone changes its clock twice in 6 hours
    const int64_t ms = when.toMSecsSinceEpoch();
    if (ms < std::numeric_limits<int64_t>::min() + kBefore) return ms;
    const int64_t back = QDateTime::fromMSecsSinceEpoch(ms - kBefore, Qt::LocalTime).offsetFromUtc() -
                         int64_t{when.offsetFromUtc()};
    if (back <= 0) return ms;
    const int64_t earlier = ms - back * 1000;
    const QDateTime other = QDateTime::fromMSecsSinceEpoch(earlier, Qt::LocalTime);
    return other.isValid() && other.date() == when.date() && other.time() == when.time() ? earlier : ms;
}

// The stored default form read without Qt's general format parser, which costs some
// microseconds a value. Anything that is not a plain, valid, unambiguous local time in
// exactly that form is left to the general parser, so the results are the same.
bool ReadDefaultForm(const std::string& t, int64_t* ms) {
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return false;
    int y, mo, d, h, mi, s;
    if (!Digits(t, 0, 4, &y) || !Digits(t, 5, 2, &mo) || !Digits(t, 8, 2, &d) ||
        !Digits(t, 11, 2, &h) || !Digits(t, 14, 2, &mi) || !Digits(t, 17, 2, &s)) {
        return false;
    }
    if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s)) return false;
    QDate date(y, mo, d);
    QTime time(h, mi, s);
    QDateTime when(date, time, Qt::LocalTime);
    if (!when.isValid() || when.date() != date || when.time() != time) return false;  // e.g. a DST gap
    *ms = EarlierOfRepeated(when);
    return true;
}

}  // namespace

int64_t TextToDateTime(const std::string& text, const std::string& format) {
    int64_t ms = 0;
    return ReadDateTimeText(text, format, &ms) ? ms : 0;
}

bool ReadDateTimeText(const std::string& text, const std::string& format, int64_t* ms) {
    const QLocale english = EnglishLocale();
    if (format == kDefaultDateTimeFormat && ReadDefaultForm(text, ms)) return true;
    std::string kept = text;
    size_t point = kept.rfind('.');
    if (point != std::string::npos && kept.size() > point + 4) kept.resize(point + 4);
    QDateTime when = english.toDateTime(QString::fromStdString(kept), QString::fromStdString(format));
    if (!when.isValid()) return false;
    *ms = EarlierOfRepeated(when);
    return true;
}
