// Many threads adding, finding, updating and removing a million random IDs in one table at
// once; afterwards every count, lookup, scan and the table's own check must agree.

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "ObjectTableFixtures.h"
#include "engine/storage/Extent.h"

namespace ObjectTableStressTestFile {
namespace {

namespace {

constexpr size_t kIds = 1'000'000;

std::vector<uint64_t> RandomIds(size_t n, VorletClass c, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> ids;
    ids.reserve(n + n / 8);
    while (ids.size() < n) {
        while (ids.size() < n) {
            uint64_t id = IdOf(c, rng());
            if (id != IdOf(c, 0)) ids.push_back(id);
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    std::shuffle(ids.begin(), ids.end(), rng);
    return ids;
}

}  // namespace

TEST(ObjectTableStressTest, ConcurrentAddFindUpdateRemoveStaysConsistent) {
    const uint32_t threads = 8;
    const VorletClass c = VorletClasses::SemiPrivate;
    TestTable t(1024, c);
    const std::vector<uint64_t> ids = RandomIds(kIds, c, 20261214);
    std::atomic<uint64_t> failures{0};
    std::atomic<uint32_t> addersDone{0};

    // Phase 1: every thread adds its share and reads back what it added; one more thread
    // scans and bulk-reads meanwhile.
    std::vector<std::thread> pool;
    for (uint32_t w = 0; w < threads; ++w) {
        pool.emplace_back([&, w] {
            std::mt19937_64 rng(w);
            for (size_t i = w; i < ids.size(); i += threads) {
                ObjectTableEntry e = EntryOf(ids[i], i % 7 ? 0x1000 : 0x400, 0, 1u << (i % 5));
                e.blockCount = static_cast<uint32_t>(i % 100);
                e.extent = MakeExtent(i, e.blockCount);
                Vorlet::TableEntryHolder h = HolderOf(e);
                if (!t.table.AddEntry(&h, true, false)) ++failures;
                if (!t.table.ContainsEntry(ids[i])) ++failures;
                if (i % 16 == 0) {
                    VorletRecord r;
                    size_t j = w + threads * (rng() % (i / threads + 1));
                    if (!t.table.GetRecord(ids[j], &r) || r.blockCount != j % 100) ++failures;
                }
            }
            ++addersDone;
        });
    }
    std::thread reader([&] {
        while (addersDone.load() < threads) {
            QueryCursor cursor = t.Cursor(50'000);
            std::vector<VorletRecord> out;
            TypeQuery markers(0x400);
            t.table.FindEntries(&cursor, out, &markers);
            for (const VorletRecord& r : out) {
                if (r.type != 0x400) ++failures;
            }
            std::vector<uint64_t> some(ids.begin(), ids.begin() + 5000);
            std::vector<VorletRecord> got;
            t.table.GetRecords(some, got);
        }
    });
    for (auto& th : pool) th.join();
    reader.join();
    ASSERT_EQ(failures.load(), 0u);
    ASSERT_EQ(t.table.Entries(), kIds);

    // Phase 2: each thread updates, finds and removes within its share (every third ID
    // goes) while the others do the same.
    pool.clear();
    for (uint32_t w = 0; w < threads; ++w) {
        pool.emplace_back([&, w] {
            for (size_t i = w; i < ids.size(); i += threads) {
                ObjectTableEntry e;
                if (!t.table.FindEntry(ids[i], &e)) {
                    ++failures;
                    continue;
                }
                if (i % 3 == 0) {
                    if (!t.Remove(ids[i]) || t.table.ContainsEntry(ids[i])) ++failures;
                    continue;
                }
                e.blockCount += 1000;
                e.tagCount = 1;
                if (!t.table.UpdateEntry(e)) ++failures;
                if (!t.table.AddToTagCount(ids[i], 2)) ++failures;
            }
        });
    }
    for (auto& th : pool) th.join();
    ASSERT_EQ(failures.load(), 0u);

    const uint64_t kept = kIds - (kIds + 2) / 3;
    EXPECT_EQ(t.table.Entries(), kept);
    uint64_t segmentEntries = 0;
    for (uint32_t s = 0; s < t.table.SegmentCount(); ++s) segmentEntries += t.table.Segment(s)->Entries();
    EXPECT_EQ(segmentEntries, kept);

    std::vector<VorletRecord> records;
    EXPECT_EQ(t.table.GetRecords(ids, records), kept);
    for (const VorletRecord& r : records) {
        ASSERT_GE(r.blockCount, 1000u);
        ASSERT_EQ(r.tagCount, 3);
    }
    QueryCursor cursor = t.Cursor();
    std::vector<uint64_t> listed;
    EXPECT_EQ(t.table.ListIds(&cursor, listed), kept);
    IntegrityReport report;
    EXPECT_TRUE(t.table.CheckIntegrity(&report, false)) << report.text;
    EXPECT_EQ(report.count, 0u);
}

// Lookups read blocks without their mutex. Here one writer keeps inserting IDs in front of
// a block's kept entries and removing them again, so those entries shift back and forth
// while readers look them up: every read must find its entry whole.
TEST(ObjectTableStressTest, LookupsNeverSeeAnEntryMidMove) {
    const VorletClass c = VorletClasses::Public;
    TestTable t(1, c);  // one block per segment: everything below lands in segment 0's block
    std::vector<uint64_t> kept;
    for (uint64_t i = 0; i < 32; ++i) {
        ObjectTableEntry e = EntryOf(IdOf(c, (i + 1) << 50));
        e.blockCount = static_cast<uint32_t>(i * 3 + 1);
        e.extent = MakeExtent(i + 7, e.blockCount);
        ASSERT_TRUE(t.Add(e));
        kept.push_back(e.id);
    }
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> failures{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            for (size_t n = r; !stop.load(); ++n) {
                const size_t i = n % kept.size();
                ObjectTableEntry e;
                VorletRecord rec;
                if (!t.table.FindEntry(kept[i], &e) || e.id != kept[i] ||
                    e.blockCount != i * 3 + 1 || e.extent != MakeExtent(i + 7, e.blockCount))
                    ++failures;
                if (!t.table.GetRecord(kept[i], &rec) || rec.id != kept[i] ||
                    rec.blockCount != i * 3 + 1)
                    ++failures;
                ++reads;
            }
        });
    }
    std::mt19937_64 rng(5);
    for (int round = 0; round < 2000 || reads.load() < 20000; ++round) {
        std::vector<uint64_t> churn;
        for (int k = 0; k < 24; ++k) churn.push_back(IdOf(c, rng() % (uint64_t{33} << 50)) | 1);
        for (uint64_t id : churn) t.Add(EntryOf(id));
        for (uint64_t id : churn) t.Remove(id);
    }
    stop = true;
    for (auto& th : readers) th.join();
    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(t.table.Segment(0)->Entries(), kept.size());
}

}  // namespace
}  // namespace ObjectTableStressTestFile
