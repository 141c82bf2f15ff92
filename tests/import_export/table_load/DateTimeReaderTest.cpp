// The load's date-time reader must give exactly what ReadDateTimeText gives, instant and
// refusal alike, in every time zone: only the speed may differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/values/DateTimeText.h"
#include "import_export/table_load/DateTimeReader.h"
#include "support/ZoneScope.h"

namespace DateTimeReaderTestFile {
namespace {

std::string Two(int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }

std::string Text(int y, int mo, int d, int h, int mi, int s) {
    std::string year = std::to_string(y);
    year.insert(0, 4 - std::min<size_t>(4, year.size()), '0');
    return year + "-" + Two(mo) + "-" + Two(d) + "T" + Two(h) + ":" + Two(mi) + ":" + Two(s);
}

// Texts in the default form: around the zone changes of the zones below (every 7 min 13 s
// over three local days), random ones over years 1-9999 and 1900-2100, and texts that are
// not valid local times or not quite in the form.
std::vector<std::string> Texts() {
    std::vector<std::string> out = {
        "0001-01-01T00:00:00", "9999-12-31T23:59:59", "2024-02-29T12:00:00", "2023-02-29T12:00:00",
        "1900-02-29T00:00:00", "2000-02-29T23:59:59", "1582-10-10T12:00:00", "1970-01-01T00:00:00",
        "1969-12-31T23:59:59", "2038-01-19T03:14:07", "2038-01-19T03:14:08", "2024-13-01T00:00:00",
        "2024-00-10T00:00:00", "2024-01-00T00:00:00", "2024-01-32T00:00:00", "2024-01-01T24:00:00",
        "2024-01-01T23:60:00", "2024-01-01T23:59:60", "0000-01-01T00:00:00", "2024-01-01 10:00:00",
        " 2024-01-01T10:00:0", "2024-01-01T10:00:00 ", "2024-01-01T10:00:00.5", "2024-1-01T10:00:00",
        "abcd-01-01T00:00:00", "2024-01-01T1a:00:00", "", "-024-01-01T00:00:00", "2024/01/01T00:00:00",
        "+024-01-01T00:00:00", "2024-03-10T02:30:00", "2024-11-03T01:30:00", "2011-12-30T12:00:00",
        "2024-10-06T01:45:00", "2024-04-07T01:45:00"};
    // Change days: New York 2024-03-10 and 11-03, Europe 2024-03-31 and 10-27, Lord Howe
    // 2024-04-07 and 10-06, Apia's skipped 2011-12-30, Kathmandu's 1986-01-01; and the ends
    // of 32-bit time_t, where Qt changes how it places a local time.
    const int days[][3] = {{2024, 3, 10}, {2024, 11, 3}, {2024, 3, 31}, {2024, 10, 27}, {2024, 4, 7}, {2024, 10, 6},
                           {2011, 12, 30}, {1986, 1, 1}, {1970, 1, 1},  {1901, 12, 14}, {2038, 1, 19}, {2037, 12, 31}};
    for (const auto& day : days) {
        for (int second = -86400; second < 2 * 86400; second += 7 * 60 + 13) {
            int d = day[2], s = second;
            if (s < 0) {
                --d;
                s += 86400;
            } else if (s >= 86400) {
                ++d;
                s -= 86400;
            }
            // Day 0 or one past the month's end: an invalid date, which is a case too.
            out.push_back(Text(day[0], day[1], d, s / 3600, s / 60 % 60, s % 60));
        }
    }
    std::mt19937 rng(36);
    for (int i = 0; i < 3000; ++i) {
        const bool recent = i % 2 == 0;
        const int y = recent ? 1900 + static_cast<int>(rng() % 201) : 1 + static_cast<int>(rng() % 9999);
        out.push_back(Text(y, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 31),
                           static_cast<int>(rng() % 24), static_cast<int>(rng() % 60), static_cast<int>(rng() % 60)));
    }
    // The same texts again in another order: cached spans met again, and out of order.
    std::vector<std::string> again = out;
    std::shuffle(again.begin(), again.end(), rng);
    out.insert(out.end(), again.begin(), again.end());
    return out;
}

// Zones with summer time, odd offsets, a skipped day, and one given by a POSIX rule.
class DateTimeReaderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DateTimeReaderTest, ReadsWhatReadDateTimeTextReads) {
    ZoneScope zone(GetParam());
    DateTimeReader reader(kDefaultDateTimeFormat);
    int read = 0;
    for (const std::string& text : Texts()) {
        int64_t expected = -1, got = -2;
        const bool ok = ReadDateTimeText(text, kDefaultDateTimeFormat, &expected);
        ASSERT_EQ(reader.Read(text, &got), ok) << text;
        if (ok) {
            ASSERT_EQ(got, expected) << text;
            ++read;
        }
    }
    EXPECT_GT(read, 3000);
}

// Readers of one load share the spans they meet, each on its own thread, meeting them in
// orders of their own: every reader still reads what ReadDateTimeText reads.
TEST_P(DateTimeReaderTest, ReadersSharingSpansReadWhatReadDateTimeTextReads) {
    ZoneScope zone(GetParam());
    const std::vector<std::string> texts = Texts();
    std::vector<int64_t> expected(texts.size(), 0);
    std::vector<char> readable(texts.size(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        readable[i] = ReadDateTimeText(texts[i], kDefaultDateTimeFormat, &expected[i]) ? 1 : 0;
    }
    constexpr int kReaders = 6;
    auto spans = std::make_shared<DateTimeSpans>();
    std::vector<std::vector<std::string>> wrong(kReaders);
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; ++t) {
        threads.emplace_back([&, t] {
            std::vector<size_t> order(texts.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            if (t % 2 == 1) std::reverse(order.begin(), order.end());
            if (t >= 2) std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
            DateTimeReader reader(kDefaultDateTimeFormat, spans);
            for (size_t i : order) {
                int64_t got = -2;
                const bool ok = reader.Read(texts[i], &got);
                if (ok != (readable[i] != 0) || (ok && got != expected[i])) wrong[t].push_back(texts[i]);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kReaders; ++t) {
        EXPECT_TRUE(wrong[t].empty()) << "reader " << t << " misread " << wrong[t].size() << ", first "
                                      << (wrong[t].empty() ? "" : wrong[t][0]);
    }
}

// Other formats are Qt's to read; the reader hands them over unchanged.
TEST_P(DateTimeReaderTest, OtherFormatsReadAsBefore) {
    ZoneScope zone(GetParam());
    struct Case {
        const char* format;
        std::vector<std::string> texts;
    } cases[] = {
        {"dd.MM.yyyy", {"31.12.2024", "29.02.2023", "01.01.0001", "2024-01-01T00:00:00", ""}},
        {"yyyy-MM-dd hh:mm:ss", {"2024-03-10 02:30:00", "2024-03-31 02:30:00", "2024-01-01T10:00:00"}},
        {"yyyy-MM-ddThh:mm:ss.zzz", {"2024-01-01T10:00:00.123", "2024-01-01T10:00:00", "2024-10-27T02:30:00.5"}},
    };
    for (const Case& c : cases) {
        DateTimeReader reader(c.format);
        for (const std::string& text : c.texts) {
            int64_t expected = -1, got = -2;
            const bool ok = ReadDateTimeText(text, c.format, &expected);
            ASSERT_EQ(reader.Read(text, &got), ok) << c.format << ": " << text;
            if (ok) {
                EXPECT_EQ(got, expected) << c.format << ": " << text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, DateTimeReaderTest,
                         ::testing::Values("UTC", "CET-1CEST,M3.5.0,M10.5.0/3", "America/New_York", "Asia/Kathmandu",
                                           "Australia/Lord_Howe", "Pacific/Apia"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c && *c != ','; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace DateTimeReaderTestFile
