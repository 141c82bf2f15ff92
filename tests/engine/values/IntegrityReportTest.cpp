/*
 * Exercises the report that an integrity check fills with messages, damaged ids, missing keys and
 * a number of fixes. AddMessage both stores text and tells the caller whether to go on, so the
 * tests pin its result, the count and the text together. Other tests fill one report from several
 * threads and fold a finished sub-report into a parent.
 */
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/values/IntegrityReport.h"

namespace IntegrityReportTestFile {
namespace {

TEST(IntegrityReportTest, LimitStopsChecksButKeepsEveryMessage) {
    IntegrityReport report;
    EXPECT_EQ(report.limit, 0xFFFF);
    report.limit = 3;
    EXPECT_TRUE(report.AddMessage("a"));
    EXPECT_TRUE(report.AddMessage("b"));
    // With a limit of 3 the third message is the first to return false. The fourth is still
    // counted and appended, so the result only asks the caller to stop.
    EXPECT_FALSE(report.AddMessage("c"));
    EXPECT_FALSE(report.AddMessage("d"));
    EXPECT_EQ(report.count, 4u);
    EXPECT_EQ(report.text, "\na\nb\nc\nd");
}

TEST(IntegrityReportTest, MessageCountNeverWrapsToZero) {
    IntegrityReport report;
    for (int i = 0; i < 65536; ++i) report.AddMessage("x");
    EXPECT_EQ(report.MessageCount(), 65536u) << "a 16-bit count would read 0 here: a failed check as success";

    // At the top of the 32-bit range the count must stay put, since a plain increment would wrap
    // it to 0.
    report.count = 0xFFFFFFFFu;
    EXPECT_FALSE(report.AddMessage("more"));
    EXPECT_EQ(report.count, 0xFFFFFFFFu);
}

TEST(IntegrityReportTest, IdsAndKeysAreRecordedOnceAcrossThreads) {
    IntegrityReport report;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&report] {
            for (uint64_t i = 0; i < 200; ++i) {
                // Each thread offers each of the 50 ids four times and each of the 20 keys ten
                // times, so duplicates arrive within a thread and between threads. Fixes are not
                // merged: 4 threads times 200 calls gives 800.
                report.AddId(i % 50);
                report.AddMissingKey(1000 + i % 20);
                report.AddFixes();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(report.damagedIds.size(), 50u);
    EXPECT_EQ(report.missingKeys.size(), 20u);
    EXPECT_EQ(report.FixCount(), 800u);
}

TEST(IntegrityReportTest, NewReportRepairsNothing) {
    IntegrityReport report;
    report.AddMissingKey(7);
    EXPECT_EQ(report.repair, 0);
    EXPECT_EQ(report.deep, 0u);
    EXPECT_EQ(report.fixes, 0u);
    EXPECT_EQ(report.missingKeys, std::vector<uint64_t>{7});
}

TEST(IntegrityReportTest, SubReportIsGroupedUnderOneHeading) {
    IntegrityReport parent, sub, clean;
    sub.AddMessage("Column 3 has 2 duplicate values");
    sub.AddMessage("Links count differs");
    sub.AddFixes(2);
    EXPECT_TRUE(parent.AddSubReport("Column: name", sub));
    // Two messages below one heading raise the parent's count by one, while the sub-report's fixes
    // are added in full.
    EXPECT_EQ(parent.count, 1u);
    EXPECT_EQ(parent.text, "\nColumn: name\n{\n\nColumn 3 has 2 duplicate values\nLinks count differs}");
    EXPECT_EQ(parent.fixes, 2u);

    EXPECT_TRUE(parent.AddSubReport("Column: clean", clean));
    EXPECT_EQ(parent.count, 1u);
}

}  // namespace
}  // namespace IntegrityReportTestFile
