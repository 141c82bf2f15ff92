#include <algorithm>
#include <random>
#include <set>

#include "engine/storage/TableSegmentIndex.h"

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
    };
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
    index.Add(0, 1);
    EXPECT_FALSE(index.Holds(0, 1)) << "ID 0 marks a free slot and is never filed";
}
