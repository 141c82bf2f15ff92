/*
 * Fills a new table object with entries and checks its header fields, duplicate refusal and
 * statistics, then opens stored objects whose first block was written by hand with one bad header
 * field. A new object takes its table from the spec, while a stored one depends on what its header
 * block says. When that header is refused, the object turns read-only, has no table, and both
 * statistics and content checks return false.
 */
#include "engine/objects/TableVorlet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/objects/TestPod.h"
#include "engine/storage/BlockSize.h"
#include "engine/values/StoredBytes.h"

namespace TableVorletTestFile {
namespace {

using namespace Vorlet;

namespace {

VorletSpec TableSpec(VorletClass tableClass) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::System;
    spec.type = 0x0002;
    spec.subtype = UtilitySubtypes::Table;
    spec.initialBlocks = 1;
    spec.segmentBlocks = 4;
    spec.tableClass = tableClass;
    return spec;
}

// The class takes the top two bits, so n has to stay below 2^62 or it would change the class.
uint64_t IdOf(VorletClass c, uint64_t n) { return (uint64_t{c} << 62) | n; }

TEST(TableVorletTest, EntriesAreFiledCountedAndChecked) {
    TableVorlet table(TableSpec(VorletClasses::Public));
    ASSERT_NE(table.Table(), nullptr);
    EXPECT_EQ(table.Header()->U8(HeaderOffsets::TableClass), VorletClasses::Public);
    EXPECT_EQ(table.Header()->U16(HeaderOffsets::SegmentSize), 4);
    for (uint64_t n = 1; n <= 300; ++n) {
        TableEntryHolder holder;
        holder.entry.id = IdOf(VorletClasses::Public, n);
        holder.entry.type = n % 2 ? 0x1000 : 0x0001;
        ASSERT_TRUE(table.Table()->AddEntry(&holder, false, true)) << n;
    }
    // Entry 7 was filed above with this same id and type (7 is odd, hence 0x1000). The add must
    // fail and leave the counts below at 300, not 301.
    TableEntryHolder duplicate;
    duplicate.entry.id = IdOf(VorletClasses::Public, 7);
    duplicate.entry.type = 0x1000;
    EXPECT_FALSE(table.Table()->AddEntry(&duplicate, false, true));
    TableStatistics stats;
    std::memset(&stats, 0, sizeof stats);
    ASSERT_TRUE(table.AddStatistics(&stats));
    EXPECT_EQ(stats.entries, 300u);
    EXPECT_EQ(stats.publicEntries, 300u);
    IntegrityReport report;
    EXPECT_TRUE(table.CheckContents(&report, false)) << report.text;
}

TEST(TableVorletTest, DamagedHeaderLeavesNoTable) {
    struct Case {
        const char* what;
        uint64_t magic;
        uint8_t tableClass;
        uint16_t segmentSize;
    };
    // Each row spoils one field and keeps the other two valid, so a failure points at a single
    // header check.
    const Case cases[] = {{"no magic", 0, VorletClasses::Private, 4},
                          {"class beyond System", kVorletHeaderMagic, 7, 4},
                          {"segment size 0", kVorletHeaderMagic, VorletClasses::Private, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPod pod;
        ObjectTableEntry e;
        e.id = 0x81;
        e.type = 0x0002;
        e.subtype = UtilitySubtypes::Table;
        pod.File(e);
        std::vector<uint8_t> block(kBlockSize, 0);
        StoreU64(block.data(), HeaderOffsets::Magic, c.magic);
        StoreU8(block.data(), HeaderOffsets::TableClass, c.tableClass);
        StoreU16(block.data(), HeaderOffsets::SegmentSize, c.segmentSize);
        {
            // The inner scope destroys the raw writer before the table object opens the same
            // entry.
            FileVorlet raw(e, &pod, pod.table.get());
            ASSERT_TRUE(raw.Open(Vorlet::Vorlet::kReadWrite, 0));
            ASSERT_TRUE(raw.WriteBlock(0, block.data()));
        }
        TableVorlet opened(pod.Stored(0x81), &pod, pod.table.get());
        EXPECT_TRUE(opened.IsReadOnly());
        EXPECT_EQ(opened.Table(), nullptr);
        TableStatistics stats{};
        EXPECT_FALSE(opened.AddStatistics(&stats));
        EXPECT_FALSE(opened.CheckContents(nullptr, false));
    }
}

}  // namespace

}  // namespace
}  // namespace TableVorletTestFile
