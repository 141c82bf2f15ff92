#include <algorithm>
#include <random>
#include <functional>
#include <set>
#include <thread>

#include "engine/storage/TableSegmentIndex.h"

namespace TableSegmentIndexTestFile {
namespace {

using Vorlet::TableSegmentIndex;

// The index against a plain multiset of (ID, segment) pairs, through enough adds and
// removals that shards grow and probe runs close up after deletions.
TEST(TableSegmentIndexTest, MatchesAMultisetOfPairs) {
    TableSegmentIndex index;
    std::multiset<std::pair<uint64_t, uint32_t>> model;
    std::mt19937_64 rng(11);
    std::vector<uint64_t> ids;
    for (int i = 0; i < 40000; ++i) ids.push_back(i % 3 ? rng() : static_cast<uint64_t>(i + 1));
    auto verify = [&](uint64_t id) {
        std::set<uint32_t> expected;
        for (auto it = model.lower_bound({id, 0}); it != model.end() && it->first == id; ++it) expected.insert(it->second);
        uint32_t got[8];
        uint32_t n = index.Find(id, got, 8);
        ASSERT_EQ(std::set<uint32_t>(got, got + n), expected) << id;
        ASSERT_TRUE(std::is_sorted(got, got + n));
        for (uint32_t s : {0u, 1u, 2u, 3u}) ASSERT_EQ(index.Holds(id, s), expected.count(s) == 1);
        // The short forms stop at the first match only while no ID of the shard repeats,
        // so they must still see a second segment.
        uint32_t one = ~0u;
        const uint32_t k = index.FindOne(id, &one);
        ASSERT_EQ(k, std::min<size_t>(expected.size(), 2)) << id;
        if (k == 1) {
            ASSERT_EQ(one, *expected.begin());
        }
        one = ~0u;
        const int quick = index.QuickFind(id, &one);
        if (expected.empty()) {
            ASSERT_EQ(quick, 0) << id;
        } else if (expected.size() > 1 || quick != 1) {
            ASSERT_EQ(quick, -1) << id;
        } else {
            ASSERT_EQ(one, *expected.begin());
        }
    };
    // A load's batch first, over a pair filed alone: repeats within it and across, ID 0 left out.
    {
        std::vector<std::pair<uint64_t, uint32_t>> batch;
        for (int i = 0; i < 30000; ++i) batch.emplace_back(ids[rng() % ids.size()], static_cast<uint32_t>(rng() % 4));
        batch.emplace_back(0, 1);
        index.Add(batch[5].first, batch[5].second);
        model.insert(batch[5]);
        index.AddMany(batch);
        for (const auto& pair : batch) {
            if (pair.first != 0) model.insert(pair);
        }
        ASSERT_EQ(index.Size(), model.size());
        for (size_t i = 0; i < ids.size(); i += 3) verify(ids[i]);
    }
    for (int step = 0; step < 300000; ++step) {
        uint64_t id = ids[rng() % ids.size()];
        uint32_t seg = static_cast<uint32_t>(rng() % 4);
        if (rng() % 3) {
            index.Add(id, seg);
            model.insert({id, seg});
        } else {
            auto it = model.find({id, seg});
            ASSERT_EQ(index.Remove(id, seg), it != model.end());
            if (it != model.end()) model.erase(it);
        }
        if (step % 97 == 0) verify(id);
    }
    ASSERT_EQ(index.Size(), model.size());
    for (uint64_t id : ids) verify(id);
    // Emptied again, every probe run is gone.
    for (const auto& [id, seg] : std::vector<std::pair<uint64_t, uint32_t>>(model.begin(), model.end()))
        ASSERT_TRUE(index.Remove(id, seg));
    EXPECT_EQ(index.Size(), 0u);
    model.clear();
    for (size_t i = 0; i < ids.size(); i += 7) verify(ids[i]);
    uint32_t out[2];
    EXPECT_EQ(index.Find(0, out, 2), 0u);
    EXPECT_EQ(index.FindOne(0, out), 0u);
    index.Add(0, 1);
    EXPECT_FALSE(index.Holds(0, 1)) << "ID 0 marks a free slot and is never filed";
}

// An ID filed twice makes its shard walk whole probe runs; once the repeat is gone the
// first match answers again, and the other IDs never lose a segment meanwhile.
TEST(TableSegmentIndexTest, RepeatsAreCountedThroughAddsAndRemovals) {
    TableSegmentIndex index;
    const uint64_t id = 0x1234567;
    uint32_t seg = 0;
    index.Add(id, 1);
    EXPECT_EQ(index.QuickFind(id, &seg), 1);
    EXPECT_EQ(seg, 1u);
    index.Add(id, 2);
    EXPECT_EQ(index.FindOne(id, &seg), 2u);
    EXPECT_EQ(index.QuickFind(id, &seg), -1);
    index.Add(id, 2);  // the same pair again: still two segments
    EXPECT_EQ(index.FindOne(id, &seg), 2u);
    ASSERT_TRUE(index.Remove(id, 1));
    EXPECT_EQ(index.FindOne(id, &seg), 1u);
    EXPECT_EQ(seg, 2u);
    EXPECT_EQ(index.QuickFind(id, &seg), -1) << "(id, 2) is still filed twice";
    ASSERT_TRUE(index.Remove(id, 2));
    EXPECT_EQ(index.QuickFind(id, &seg), 1);
    EXPECT_EQ(seg, 2u);
    ASSERT_TRUE(index.Remove(id, 2));
    EXPECT_EQ(index.QuickFind(id, &seg), 0);

    // Removing IDs filed once must leave the count of the repeated ones alone.
    TableSegmentIndex many;
    for (uint64_t i = 1; i <= 20000; ++i) many.Add(i * 7919, 0);
    for (uint64_t i = 10; i <= 20000; i += 10) many.Add(i * 7919, 1);
    for (uint64_t i = 1; i <= 20000; ++i) {
        if (i % 10 == 0) continue;
        ASSERT_TRUE(many.Remove(i * 7919, 0));
    }
    for (uint64_t i = 10; i <= 20000; i += 10) {
        ASSERT_EQ(many.FindOne(i * 7919, &seg), 2u) << i;
        ASSERT_EQ(many.QuickFind(i * 7919, &seg), -1) << i;
    }
}

// A load's pairs kept for first use: whichever call comes first finds them all filed, the
// lock-free form sends its caller to the full one until then, and first users racing each
// other file them once.
TEST(TableSegmentIndexTest, PairsKeptForFirstUseAreFiledByTheFirstCall) {
    std::vector<std::pair<uint64_t, uint32_t>> batch;
    for (uint64_t i = 1; i <= 5000; ++i) batch.emplace_back(i * 104729, static_cast<uint32_t>(i % 3));
    batch.emplace_back(104729, 2);  // filed twice: a damaged table's repeat
    const uint64_t other = 77;      // not in the batch
    const std::vector<std::pair<const char*, std::function<void(TableSegmentIndex&)>>> firstCalls = {
        {"Find", [](TableSegmentIndex& x) { uint32_t s[2]; EXPECT_EQ(x.Find(104729, s, 2), 2u); }},
        {"FindOne", [](TableSegmentIndex& x) { uint32_t s = 9; EXPECT_EQ(x.FindOne(2 * 104729, &s), 1u); EXPECT_EQ(s, 2u); }},
        {"Holds", [](TableSegmentIndex& x) { EXPECT_TRUE(x.Holds(3 * 104729, 0)); }},
        {"Size", [](TableSegmentIndex& x) { EXPECT_EQ(x.Size(), 5001u); }},
        {"Remove", [](TableSegmentIndex& x) { EXPECT_TRUE(x.Remove(104729, 2)); x.Add(104729, 2); }},
        {"Add", [&](TableSegmentIndex& x) { x.Add(other, 1); ASSERT_TRUE(x.Remove(other, 1)); }},
        {"AddMany", [&](TableSegmentIndex& x) { x.AddMany({{other, 1}}); ASSERT_TRUE(x.Remove(other, 1)); }},
        {"QuickFind", [](TableSegmentIndex& x) {
             uint32_t s = 9;
             EXPECT_EQ(x.QuickFind(2 * 104729, &s), -1) << "not filed yet: ask the full lookup";
             EXPECT_EQ(x.FindOne(2 * 104729, &s), 1u);
             EXPECT_EQ(x.QuickFind(2 * 104729, &s), 1);
         }},
    };
    for (const auto& [name, call] : firstCalls) {
        SCOPED_TRACE(name);
        TableSegmentIndex index;
        index.AddOnFirstUse(batch);
        call(index);
        ASSERT_EQ(index.Size(), batch.size());
        uint32_t segments[4];
        for (const auto& [id, segment] : batch) {
            const uint32_t n = index.Find(id, segments, 4);
            ASSERT_TRUE(std::find(segments, segments + n, segment) != segments + n) << id;
        }
        EXPECT_FALSE(index.Holds(other, 1));
    }

    TableSegmentIndex raced;
    raced.AddOnFirstUse(batch);
    std::vector<std::thread> threads;
    std::vector<int> missed(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (size_t k = t; k < batch.size() - 1; k += 8) {
                uint32_t s = 9;
                if (raced.FindOne(batch[k].first, &s) == 0) ++missed[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(missed[t], 0) << t;
    EXPECT_EQ(raced.Size(), batch.size()) << "filed once, whoever came first";
}

}  // namespace
}  // namespace TableSegmentIndexTestFile
