// Date-time texts asked on several threads at the start of a process, as an export's or a
// load's workers ask them, must be what one thread gets: every year Qt prints, around clock
// changes, in zones with summer time. Each run happens in a fresh child process (this test
// executable started again for it), because what went wrong (Qt setting itself up on first
// use) happens once per process.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/values/CivilDays.h"
#include "engine/values/DateTimeFormatter.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/WorkQueue.h"
#include "support/ChildProcess.h"
#include "support/ZoneScope.h"

namespace DateTimeThreadsTestFile {
namespace {

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

const char kOwnFormat[] = "dd.MM.yyyy hh:mm:ss.zzz";
const char kQtOnlyFormat[] = "dddd d MMMM yyyy h:mm AP";

// The UTC day of the n-th (n > 0) or last (n = 0) Sunday of a month.
int64_t SundayOf(int64_t year, int month, int n) {
    const auto weekday = [](int64_t day) { return ((day + 4) % 7 + 7) % 7; };  // 0: Sunday
    if (n > 0) {
        const int64_t first = DaysFromCivil(year, month, 1);
        return first + (7 - weekday(first)) % 7 + 7 * (n - 1);
    }
    const int64_t last = DaysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) - 1;
    return last - weekday(last);
}

// Instants in years 1, 999, 1000, 9999, 10000, 99999, before year 1 and in between: the
// turn of each year on either side of UTC, mid-year, and around Central Europe's (last
// Sundays of March and October, 01:00 UTC) and New York's (second Sunday of March, 07:00;
// first of November, 06:00) clock changes by that year's calendar; then instants Qt
// cannot place.
std::vector<int64_t> Instants() {
    std::vector<int64_t> out;
    for (const int64_t year : {-99, 1, 999, 1000, 1970, 2024, 2038, 2100, 9999, 10000, 99999}) {
        const int64_t newYear = DaysFromCivil(year, 1, 1) * kDay;
        out.insert(out.end(), {newYear, newYear - 13 * kHour, newYear + 13 * kHour - 1,
                               DaysFromCivil(year, 7, 1) * kDay + 12 * kHour + 345});
        for (const int month : {3, 10}) {
            const int64_t change = SundayOf(year, month, 0) * kDay + kHour;
            for (const int64_t step : {-kHour, int64_t{-1000}, int64_t{0}, 30 * kMinute, kHour}) out.push_back(change + step);
        }
        const int64_t spring = SundayOf(year, 3, 2) * kDay + 7 * kHour;
        const int64_t autumn = SundayOf(year, 11, 1) * kDay + 6 * kHour;
        for (const int64_t step : {-30 * kMinute, int64_t{0}, 30 * kMinute}) {
            out.push_back(spring + step);
            out.push_back(autumn + step);
        }
    }
    out.insert(out.end(), {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()});
    return out;
}

// Everything the engine makes of one instant through Qt and beside it: the texts of the
// stored form, a formatter's own format and one only Qt prints (by Qt and by a formatter),
// and two of them read back. One line, fields split by tabs.
std::string AnswerFor(int64_t ms, DateTimeFormatter* standard, DateTimeFormatter* own,
                      DateTimeFormatter* qtOnly) {
    const std::string text = DateTimeToText(ms, kDefaultDateTimeFormat);
    const std::string qtText = DateTimeToText(ms, kQtOnlyFormat);
    std::string line = text + '\t' + standard->Text(ms) + '\t' + DateTimeToText(ms, kOwnFormat) + '\t' +
                       own->Text(ms) + '\t' + qtText + '\t' + qtOnly->Text(ms);
    for (const auto& [read, format] : {std::make_pair(text, kDefaultDateTimeFormat),
                                       std::make_pair(qtText, kQtOnlyFormat)}) {
        int64_t back = 0;
        line += ReadDateTimeText(read, format, &back) ? '\t' + std::to_string(back) : std::string("\trefused");
    }
    return line;
}

// Lines "index<TAB>answer" for the instants threads give, on threads started together (the
// first Qt calls of each meet); thread t takes every threads-th instant from start + t.
std::string AnswerOnThreads(const std::vector<int64_t>& instants, int threads, size_t start) {
    std::vector<std::string> lines(threads);
    std::atomic<int> waiting{threads};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            DateTimeFormatter standard(kDefaultDateTimeFormat), own(kOwnFormat), qtOnly(kQtOnlyFormat);
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            for (size_t n = t; n < instants.size(); n += threads) {
                const size_t i = (start + n) % instants.size();
                lines[t] += std::to_string(i) + '\t' + AnswerFor(instants[i], &standard, &own, &qtOnly) + '\n';
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

struct ZoneCase {
    const char* name;
    const char* tz;
};

class DateTimeThreadsTest : public ::testing::TestWithParam<ZoneCase> {};

// The child work "threads/start": the answers of that run, on this fresh process's threads.
std::string ChildWorkName(int threads, size_t start) { return std::to_string(threads) + "/" + std::to_string(start); }

// Keeps this process's worker pool busy until destroyed: the children are started while its
// threads are inside runs (allocating), as they are in a full test run.
class BusyPool {
public:
    BusyPool()
        : driver([this] {
              while (!stop.load()) {
                  RunWorkers(4, [](uint32_t i) {
                      std::vector<std::string> held;
                      for (int n = 0; n < 200; ++n) held.push_back(std::string(64 + n, static_cast<char>('a' + i)));
                  });
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~BusyPool() {
        stop.store(true);
        driver.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread driver;
};

TEST_P(DateTimeThreadsTest, FreshProcessesOnOneAndEightThreadsGiveTheOneThreadAnswers) {
    ZoneScope zone(GetParam().tz);
    const std::vector<int64_t> instants = Instants();
    if (!ChildWork().empty()) {
        int threads = 0;
        size_t start = 0;
        ASSERT_EQ(std::sscanf(ChildWork().c_str(), "%d/%zu", &threads, &start), 2) << ChildWork();
        ASSERT_TRUE(WriteChildAnswer(AnswerOnThreads(instants, threads, start)));
        return;
    }
    // Each child is a fresh program, so Qt is first set up there by the run's own threads.
    struct Run {
        int threads;
        size_t start;
        std::string out;
    };
    std::vector<Run> runs = {{1, 0, {}}};
    // Before the mend, threads met in Qt's set-up in one fresh process in 20 on 8 threads
    // (with sanitizers) and in one in 4 on 16.
    for (size_t child = 0; child < 40; ++child) runs.push_back({child % 2 == 0 ? 8 : 16, child * 17, {}});
    {
        // A few children at a time: most of a child's time is its start.
        BusyPool busy;
        std::vector<ChildOutcome> outcomes(runs.size());
        std::atomic<size_t> next{0};
        std::vector<std::thread> starters;
        for (int s = 0; s < 4; ++s) {
            starters.emplace_back([&] {
                for (size_t i; (i = next++) < runs.size();)
                    outcomes[i] = RunSelf(ChildWorkName(runs[i].threads, runs[i].start), std::chrono::seconds(120));
            });
        }
        for (std::thread& starter : starters) starter.join();
        for (size_t i = 0; i < runs.size(); ++i) {
            ASSERT_TRUE(EndedWell(outcomes[i])) << ChildWorkName(runs[i].threads, runs[i].start);
            runs[i].out = outcomes[i].answer;
        }
    }

    std::vector<std::string> want;
    DateTimeFormatter standard(kDefaultDateTimeFormat), own(kOwnFormat), qtOnly(kQtOnlyFormat);
    for (const int64_t ms : instants) want.push_back(AnswerFor(ms, &standard, &own, &qtOnly));
    // The table reaches years Qt prints with five digits and before year 1.
    const auto midYear = [&](int64_t year) {
        const int64_t at = DaysFromCivil(year, 7, 1) * kDay + 12 * kHour + 345;
        return want[std::find(instants.begin(), instants.end(), at) - instants.begin()].substr(0, 12);
    };
    EXPECT_EQ(midYear(99999), "99999-07-01T");
    EXPECT_EQ(midYear(-99), "-0100-07-01T") << "Qt has no year 0";

    for (const Run& run : runs) {
        SCOPED_TRACE(testing::Message() << run.threads << " threads from " << run.start);
        std::istringstream lines(run.out);
        std::vector<int> seen(instants.size(), 0);
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            const size_t i = std::stoul(line.substr(0, tab));
            ASSERT_LT(i, instants.size());
            ++seen[i];
            EXPECT_EQ(line.substr(tab + 1), want[i]) << "at " << instants[i];
        }
        EXPECT_EQ(seen, std::vector<int>(instants.size(), 1)) << "every instant answered once";
    }
}

// A local time the clock shows twice reads as the earlier instant, whatever was read before
// it (the C library leans on the offset of its last conversion); other times are unmoved.
TEST(RepeatedLocalTimeTest, ReadsAsTheEarlierInstantWhateverWasReadBefore) {
    struct Case {
        const char* tz;
        const char* text;
        const char* format;
        int64_t ms;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-10-27T02:30:00", kDefaultDateTimeFormat, 1729989000000},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "27.10.2024 02:30:00.000", kOwnFormat, 1729989000000},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "1970-10-25T02:30:00", kDefaultDateTimeFormat, 25662600000},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-10-27T03:30:00", kDefaultDateTimeFormat, 1729996200000},
        {"America/New_York", "2024-11-03T01:30:00", kDefaultDateTimeFormat, 1730611800000},
        {"Australia/Lord_Howe", "2024-04-07T01:45:00", kDefaultDateTimeFormat, 1712414700000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tz << " " << c.text);
        ZoneScope zone(c.tz);
        for (const char* before : {"2024-01-15T12:00:00", "2024-07-15T12:00:00", "2024-01-15T12:00:00"}) {
            int64_t ignored = 0;
            ASSERT_TRUE(ReadDateTimeText(before, kDefaultDateTimeFormat, &ignored));
            int64_t ms = 0;
            ASSERT_TRUE(ReadDateTimeText(c.text, c.format, &ms)) << "after " << before;
            EXPECT_EQ(ms, c.ms) << "after " << before;
            EXPECT_EQ(DateTimeToText(ms, c.format), c.text);
        }
    }
}

const ZoneCase kZones[] = {
    {"Utc", "UTC"},
    {"CentralEuropePosixRule", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"NewYork", "America/New_York"},
    {"LordHowe", "Australia/Lord_Howe"},
};

INSTANTIATE_TEST_SUITE_P(Zones, DateTimeThreadsTest, ::testing::ValuesIn(kZones),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace DateTimeThreadsTestFile
