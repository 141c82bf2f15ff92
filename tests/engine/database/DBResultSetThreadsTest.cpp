// Result sets over one table on two threads at once, as an export thread beside the
// window's: each makes, filters, sorts and drops its own sets while the other empties and
// fills the sort caches of the same columns. Each thread must get its own rows, sorted.
// Run under ThreadSanitizer (VB_TSAN) this also shows the shared caches are locked.
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QueryFixture.h"

namespace DBResultSetThreadsTestFile {
namespace {

using Database::DBResultSet;
using namespace querytest;

constexpr int kRounds = 60;

struct Lane {
    FilterCondition condition;
    std::set<uint64_t> expected;
    std::vector<std::string> faults;
};

class ResultSetThreadsTest : public SalesTableTest {
protected:
    // Rounds of: a set over every column (the columns' caches emptied), a child by the
    // lane's filter, sorted by two shared columns both ways, then both sets dropped.
    void RunLane(Lane* lane, std::atomic<int>* ready) {
        ready->fetch_add(1);
        while (ready->load() < 2) std::this_thread::yield();
        for (int round = 0; round < kRounds && lane->faults.size() < 5; ++round) {
            auto root = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, table);
            root->SetPod(pod.get());
            for (uint32_t c = kId; c <= kQty; ++c) root->AddTableColumn(static_cast<int>(c));
            std::unique_ptr<DBResultSet> child = root->CreateFromFilter(&lane->condition, false);
            if (!child || !child->ReadFailure().IsOk()) {
                lane->faults.push_back("round " + std::to_string(round) + ": no child");
                continue;
            }
            for (uint32_t column : {kPrice, kWhen}) {
                for (int mode : {1, 2, 1}) {
                    child->Sort(static_cast<int>(column), mode);
                    const std::vector<uint64_t>& rows = child->RowKeys();
                    const std::set<uint64_t> got(rows.begin(), rows.end());
                    const std::string at = "round " + std::to_string(round) + ", column " +
                                           std::to_string(column) + ", mode " + std::to_string(mode) + ": ";
                    if (got != lane->expected || rows.size() != lane->expected.size()) {
                        lane->faults.push_back(at + std::to_string(rows.size()) + " rows, not the filter's " +
                                               std::to_string(lane->expected.size()));
                    } else if (::testing::AssertionResult sorted = SortedBy(rows, column, mode); !sorted) {
                        lane->faults.push_back(at + sorted.message());
                    }
                }
            }
        }
    }
};

TEST_F(ResultSetThreadsTest, TwoThreadsSortTheirOwnSetsOfOneTable) {
    Lane lanes[2];
    lanes[0].condition = Leaf(kPrice, CompareOp::GreaterThan, "20");
    lanes[1].condition = Leaf(kQty, CompareOp::LessThan, "5");
    for (Lane& lane : lanes) {
        lane.expected = Reference(kRows).Evaluate({lane.condition}, false);
        ASSERT_GT(lane.expected.size(), 10u);
        ASSERT_LT(lane.expected.size(), kRows);
    }
    ASSERT_NE(lanes[0].expected, lanes[1].expected) << "the lanes' rows differ, so one cache cannot serve both";

    std::atomic<int> ready{0};
    std::thread other([&] { RunLane(&lanes[1], &ready); });
    RunLane(&lanes[0], &ready);
    other.join();
    for (int i = 0; i < 2; ++i) {
        std::string all;
        for (const std::string& f : lanes[i].faults) all += f + "\n";
        EXPECT_TRUE(lanes[i].faults.empty()) << "lane " << i << ":\n" << all;
    }
}

}  // namespace
}  // namespace DBResultSetThreadsTestFile
