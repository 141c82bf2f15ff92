// A span's entry is asked for once, and every later lookup answers that entry, however
// the spans are met: in runs that grow the window either way, far beyond it, before 1970,
// and in no order. The readers and printers over real zones are checked against Qt in
// DateTimeReaderTest and DateTimeFormatterTest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/values/ZoneSpans.h"

namespace ZoneSpansTestFile {
namespace {

// A stand-in for the zone: a span's offset, changing in every seventh span.
int64_t EntryFor(int64_t span) { return span % 7 == 0 ? kZoneOffsetChanging : (span % 97) * 900000; }

struct OrderCase {
    const char* name;
    std::function<std::vector<int64_t>()> spans;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class ZoneSpanCacheTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ZoneSpanCacheTest, AsksOncePerSpanAndAnswersItsEntry) {
    const std::vector<int64_t> spans = GetParam().spans();
    ZoneSpanCache cache;
    std::map<int64_t, int> asked;
    // Twice over: the second time every span is met again, nothing is asked.
    for (int pass = 0; pass < 2; ++pass) {
        for (const int64_t span : spans) {
            const int64_t got = cache.Entry(span, [&] {
                ++asked[span];
                return EntryFor(span);
            });
            ASSERT_EQ(got, EntryFor(span)) << "span " << span << ", pass " << pass;
        }
    }
    std::vector<int64_t> distinct = spans;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(asked.size(), distinct.size());
    for (const auto& [span, times] : asked) EXPECT_EQ(times, 1) << "span " << span;
}

std::vector<int64_t> SpanRun(int64_t first, int64_t count, int64_t step) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < count; ++i) out.push_back(first + i * step);
    return out;
}

// 2024-01-01 as a span number.
constexpr int64_t k2024 = 19723 * 4;

INSTANTIATE_TEST_SUITE_P(
    Orders, ZoneSpanCacheTest,
    ::testing::Values(
        OrderCase{"Forward", [] { return SpanRun(k2024, 20000, 1); }},
        OrderCase{"Backward", [] { return SpanRun(k2024, 20000, -1); }},
        // Out from the middle, alternately later and earlier.
        OrderCase{"BothWays",
                  [] {
                      std::vector<int64_t> out;
                      for (int64_t i = 0; i < 5000; ++i) out.insert(out.end(), {k2024 + i, k2024 - i - 1});
                      return out;
                  }},
        // Every 400 years from year 1 to 9999 between runs near 2024: spans too far from
        // the others to share a window with them, met again among them.
        OrderCase{"FarApart",
                  [] {
                      std::vector<int64_t> out;
                      for (int64_t span = -719162 * 4; span < 2932896 * 4; span += 146097 * 4) {
                          out.push_back(span);
                          for (const int64_t near : SpanRun(k2024 + span % 1000, 50, 3)) out.push_back(near);
                      }
                      return out;
                  }},
        // Before 1970 and after, in no order, over more than the window holds.
        OrderCase{"Shuffled",
                  [] {
                      std::mt19937_64 rng(14);
                      std::uniform_int_distribution<int64_t> any(-400000, 400000);
                      std::vector<int64_t> out;
                      for (int i = 0; i < 30000; ++i) out.push_back(any(rng));
                      return out;
                  }},
        OrderCase{"OneSpan", [] { return std::vector<int64_t>(100, -1); }}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Caches of several threads share one set of entries: each span is asked for once in all.
TEST(DateTimeSpansTest, SharedEntriesAreAskedForOnce) {
    DateTimeSpans shared;
    std::map<int64_t, int> asked;
    for (int reader = 0; reader < 3; ++reader) {
        ZoneSpanCache own;
        for (const int64_t span : SpanRun(k2024 - 100 * reader, 500, 1)) {
            const int64_t got = own.Entry(span, [&] {
                return shared.Offset(span, [&] {
                    ++asked[span];
                    return EntryFor(span);
                });
            });
            ASSERT_EQ(got, EntryFor(span)) << "reader " << reader << ", span " << span;
        }
    }
    EXPECT_EQ(asked.size(), 700u);
    for (const auto& [span, times] : asked) EXPECT_EQ(times, 1) << "span " << span;
}

}  // namespace
}  // namespace ZoneSpansTestFile
