// The formatter must print exactly what Qt's formatting (DateTimeToText) prints, for every
// instant, in every time zone: exports of old and new code are compared byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/values/DateTimeFormatter.h"
#include "engine/values/DateTimeText.h"
#include "support/ZoneScope.h"

namespace DateTimeFormatterTestFile {
namespace {

// Compares DateTimeFormatter with DateTimeToText on one table of instants, once per entry of
// kZones. Each test sets the zone for its own scope, builds the instants, then makes a formatter
// per format and asks both sides for the text of the same millisecond value. One test takes
// formats the formatter has to print itself and runs the whole table; the other takes mostly
// formats it has to hand on and samples the table.
constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 24 * kHour;

// Instants at the edges that matter: the epoch, the ends of the years the formatter prints
// itself, leap days, 32-bit time_t's end, zone changes of the zones below (every 11 minutes
// across each change day), far instants, and random ones over years 900-10100.
std::vector<int64_t> Instants() {
    // The small negative values catch division that rounds toward zero: -999 is 23:59:59.001 on
    // 1969-12-31 in UTC, and -1000 is 23:59:59.000. The 13-hour shifts move the turn of the year
    // into local time: 13 hours before year 10000 in UTC, a zone at +13 already shows 10000-01-01
    // 00:00.
    std::vector<int64_t> out = {0,
                                -1,
                                1,
                                999,
                                -999,
                                -1000,
                                1700000000123,
                                951782400000,                            // 2000-02-29
                                4107542400000,                           // 2100-02-28
                                2147483647000,                           // 2038-01-19T03:14:07Z
                                2147483648000,
                                2147483647999,
                                -2147483648000,
                                -30610224000000,                         // 1000-01-01Z
                                -30610224000000 - 1,
                                -30610224000000 + 13 * kHour,
                                -30610224000000 - 13 * kHour,
                                253402300799999,                         // 9999-12-31T23:59:59.999Z
                                253402300800000,
                                253402300800000 - 13 * kHour,
                                253402300800000 + 13 * kHour,
                                -62135596800000,                         // 0001-01-01Z
                                -62135596800001,
                                -12219292800000,                         // 1582-10-15Z
                                -12219292800001,
                                std::numeric_limits<int64_t>::max(),
                                std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::max() / 2,
                                std::numeric_limits<int64_t>::min() / 2};
    // Days with zone changes: 2024-03-10 (New York), 2024-03-31 and 2024-10-27 (Europe),
    // 2024-04-07 and 2024-10-06 (Lord Howe, half an hour), 1970-04-26, 2050-03-27.
    const int64_t changeDays[] = {19792, 19813, 19993, 19820, 19972, 115, 29306};
    for (int64_t day : changeDays) {
        // Three UTC days surround each change, since its UTC instant can lie on the day before or
        // after the local date. A step of 11 minutes puts at least five instants into a repeated
        // hour and two into a repeated half hour; the extra 13 ms keep seconds and milliseconds
        // from staying at zero.
        for (int64_t at = (day - 1) * kDay; at < (day + 2) * kDay; at += 11 * 60000 + 13) out.push_back(at);
    }
    // The fixed seed gives the same instants on every run, so a failure can be repeated.
    std::mt19937_64 rng(26);
    std::uniform_int_distribution<int64_t> years(-33765264000000, 256557974400000);  // 900 .. 10100
    // The wide range alone would put only about 2 in 100 draws into these two centuries, where
    // zones change their offsets most.
    std::uniform_int_distribution<int64_t> recent(-2208988800000, 4102444800000);    // 1900 .. 2100
    for (int i = 0; i < 1000; ++i) {
        out.push_back(years(rng));
        out.push_back(recent(rng));
    }
    return out;
}

struct ZoneCase {
    const char* name;
    const char* tz;
};

class DateTimeFormatterTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(DateTimeFormatterTest, PrintsWhatQtPrints) {
    ZoneScope zone(GetParam().tz);
    const char* formats[] = {"yyyy-MM-ddThh:mm:ss", "yyyy-MM-ddThh:mm:ss.zzz", "dd.MM.yyyy", "d/M/yy H:m:s.z",
                             "yyyyMMddHHmmss"};
    const std::vector<int64_t> instants = Instants();
    for (const char* format : formats) {
        DateTimeFormatter formatter(format);
        // Without this check a formatter that passed every format on to Qt would compare Qt with
        // itself below and pass.
        EXPECT_TRUE(formatter.IsOwnFormat()) << format;
        for (int64_t ms : instants) {
            ASSERT_EQ(formatter.Text(ms), DateTimeToText(ms, format)) << format << " at " << ms;
        }
    }
}

TEST_P(DateTimeFormatterTest, FormatsItCannotPrintGoToQt) {
    ZoneScope zone(GetParam().tz);
    struct Case {
        const char* format;
        bool own;
    } cases[] = {{"dddd d MMMM yyyy", false}, {"yyyy-MM-dd hh:mm AP", false}, {"'Day' d", false},
                 {"yyy", false},              {"MS_SINCE_EPOCH", false},     {"", false},
                 {"zz", false},               {"h:mm t", false},             {"yyyy", true}};
    const std::vector<int64_t> instants = Instants();
    for (const Case& c : cases) {
        DateTimeFormatter formatter(c.format);
        EXPECT_EQ(formatter.IsOwnFormat(), c.own) << c.format;
        // Every 37th instant is enough here: 130 of the 4780.
        for (size_t i = 0; i < instants.size(); i += 37) {
            ASSERT_EQ(formatter.Text(instants[i]), DateTimeToText(instants[i], c.format)) << c.format;
        }
    }
}

// In a POSIX rule the sign is reversed, so CET-1 is one hour ahead of UTC; M3.5.0 is the last
// Sunday of March, and /3 puts the autumn change at 03:00 local time.
const ZoneCase kZones[] = {
    {"Utc", "UTC"},
    {"CentralEuropePosixRule", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"NewYork", "America/New_York"},
    {"Kathmandu", "Asia/Kathmandu"},
    {"LordHowe", "Australia/Lord_Howe"},
    {"London", "Europe/London"},
    {"Samoa", "Pacific/Apia"},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Zones, DateTimeFormatterTest, ::testing::ValuesIn(kZones),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace DateTimeFormatterTestFile
