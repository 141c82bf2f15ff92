// The bulk link add against AddLink one pair at a time: the same answers, the same blocks
// and counts, and a key index that names every block once a lookup has filled it, whether
// that fill began before the bulk add or after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ValueBlocksSupport.h"

using namespace Vorlet;

namespace {

enum class Pairs {
    FewLocatorsManyKeys,
    OneKeyManyLocators,
    RandomWithRepeats,
    SpillsLongChains,
    InvalidMixedIn,
    FewPairsWideSlots,  // fewer pairs than the slots they span
};

struct BulkCase {
    const char* name;
    uint8_t hash1;
    uint8_t hash2;
    Pairs pairs;
    bool fillFirst;  // a lookup fills the key index before the add
};

uint64_t LocatorNo(uint32_t i) {
    return MakeLocator(1 + i / 400, static_cast<uint8_t>(i % 5), static_cast<uint8_t>(i % 3),
                       static_cast<uint16_t>(1 + i % 400));
}

std::vector<KeyLocator> MakePairs(Pairs kind) {
    std::vector<KeyLocator> out;
    std::mt19937_64 rng(7);
    switch (kind) {
        case Pairs::FewLocatorsManyKeys:
            for (uint64_t k = 1; k <= 6000; ++k) out.emplace_back(k, LocatorNo(static_cast<uint32_t>(k % 4)));
            break;
        case Pairs::OneKeyManyLocators:
            for (uint32_t i = 0; i < 3000; ++i) out.emplace_back(42, LocatorNo(i));
            break;
        case Pairs::RandomWithRepeats:
            // Repeated pairs: a block refuses a pair it holds, which then goes to another block.
            for (int i = 0; i < 8000; ++i) out.emplace_back(1 + rng() % 900, LocatorNo(static_cast<uint32_t>(rng() % 60)));
            break;
        case Pairs::SpillsLongChains:
            // Keys that come down, so every add lands inside full blocks' ranges.
            for (uint64_t k = 20000; k >= 1; --k) out.emplace_back(k, LocatorNo(0));
            break;
        case Pairs::FewPairsWideSlots:
            for (int i = 0; i < 40; ++i) out.emplace_back(1 + rng() % 100000, LocatorNo(static_cast<uint32_t>(rng() % 5000)));
            out.emplace_back(out.front());
            break;
        case Pairs::InvalidMixedIn:
            for (uint64_t k = 0; k < 3000; ++k) out.emplace_back(k % 7 == 0 ? 0 : k, k % 11 == 0 ? 0 : LocatorNo(7));
            break;
    }
    return out;
}

// Each placed block that holds links, as its chain slot and its links in stored order,
// sorted: two managers agree when they filed the same links into the same fills of blocks.
std::vector<std::pair<uint32_t, std::vector<KeyLocator>>> Layout(LinksBlockManager& m) {
    std::vector<std::pair<uint32_t, std::vector<KeyLocator>>> out;
    for (StructuredBlock* b : m.PlacedBlocks()) {
        std::vector<KeyLocator> links;
        static_cast<LinksBlock*>(b)->VisitLinks([&](uint64_t key, uint64_t locator) { links.emplace_back(key, locator); });
        if (links.empty()) continue;
        out.emplace_back(m.SlotOfLink(links.front().first, links.front().second), std::move(links));
    }
    std::sort(out.begin(), out.end());
    return out;
}

class LinksBulkAdd : public ::testing::TestWithParam<BulkCase> {};

TEST_P(LinksBulkAdd, MatchesOneLinkAtATime) {
    const BulkCase& c = GetParam();
    const std::vector<KeyLocator> pairs = MakePairs(c.pairs);
    LinksObject single(c.hash1, c.hash2), bulk(c.hash1, c.hash2);
    if (c.fillFirst) {
        EXPECT_EQ(single.manager->CountLinks(1), 0u);
        EXPECT_EQ(bulk.manager->CountLinks(1), 0u);
    }
    std::vector<uint8_t> want(pairs.size(), 0);
    uint32_t wantCount = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        uint64_t l = pairs[i].second;
        if (pairs[i].first != 0 && l != 0 && single.manager->AddLink(pairs[i].first, &l)) {
            want[i] = 1;
            ++wantCount;
        }
    }
    std::vector<uint8_t> added;
    EXPECT_EQ(bulk.manager->AddLinks(pairs, added), wantCount);
    EXPECT_EQ(added, want);
    if (!c.fillFirst) {
        EXPECT_EQ(bulk.manager->IndexedPairs(), 0u) << "pairs left to the fill";
    }

    EXPECT_EQ(bulk.manager->entryCount.load(), single.manager->entryCount.load());
    EXPECT_EQ(bulk.manager->fullCount.load(), single.manager->fullCount.load());
    EXPECT_EQ(bulk.manager->partialCount.load(), single.manager->partialCount.load());
    EXPECT_EQ(bulk.manager->AllBlocksSize(), single.manager->AllBlocksSize());
    EXPECT_TRUE(Layout(*bulk.manager) == Layout(*single.manager));
    EXPECT_TRUE(bulk.manager->KeyIndexCovers());
    for (const KeyLocator& p : pairs) {
        if (p.first == 0) continue;
        ASSERT_EQ(bulk.manager->CountLinks(p.first), single.manager->CountLinks(p.first)) << p.first;
    }
    IntegrityReport report;
    EXPECT_TRUE(bulk.manager->CheckIntegrity(&report));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinksBulkAdd,
    ::testing::Values(BulkCase{"FewLocators_16x16", 16, 16, Pairs::FewLocatorsManyKeys, false},
                      BulkCase{"FewLocators_1x1_Filled", 1, 1, Pairs::FewLocatorsManyKeys, true},
                      BulkCase{"OneKey_4x8", 4, 8, Pairs::OneKeyManyLocators, false},
                      BulkCase{"Repeats_2x2", 2, 2, Pairs::RandomWithRepeats, false},
                      BulkCase{"Repeats_2x2_Filled", 2, 2, Pairs::RandomWithRepeats, true},
                      BulkCase{"Spills_1x1", 1, 1, Pairs::SpillsLongChains, false},
                      BulkCase{"Spills_3x2_Filled", 3, 2, Pairs::SpillsLongChains, true},
                      BulkCase{"Invalid_4x4", 4, 4, Pairs::InvalidMixedIn, false},
                      BulkCase{"FewPairsWide_200x200", 200, 200, Pairs::FewPairsWideSlots, false},
                      BulkCase{"Random_16x16_Filled", 16, 16, Pairs::RandomWithRepeats, true}),
    [](const ::testing::TestParamInfo<BulkCase>& info) { return std::string(info.param.name); });

// Bulk adds on several threads while others make the first lookups: every link is found,
// however the fill and the adds interleave.
TEST(LinksBulkAddThreads, AddsDuringTheFirstFillAreAllFound) {
    constexpr int kWriters = 4;
    constexpr uint64_t kPerWriter = 5000;
    LinksObject o(4, 4);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&o, w] {
            for (uint64_t from = 0; from < kPerWriter; from += 250) {
                std::vector<KeyLocator> pairs;
                for (uint64_t k = from; k < from + 250; ++k)
                    pairs.emplace_back(1 + w * kPerWriter + k, LocatorNo(static_cast<uint32_t>(k % 9)));
                std::vector<uint8_t> added;
                o.manager->AddLinks(pairs, added);
            }
        });
    }
    for (int r = 0; r < 4; ++r) threads.emplace_back([&o] { o.manager->CountLinks(3); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(o.manager->entryCount.load(), static_cast<int32_t>(kWriters * kPerWriter));
    EXPECT_TRUE(o.manager->KeyIndexCovers());
    for (uint64_t k = 1; k <= kWriters * kPerWriter; ++k) ASSERT_EQ(o.manager->CountLinks(k), 1u) << k;
}

}  // namespace
