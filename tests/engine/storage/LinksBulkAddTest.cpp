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
#include "support/CountedEntries.h"

namespace LinksBulkAddTestFile {
namespace {

using namespace Vorlet;

namespace {

enum class Pairs {
    FewLocatorsManyKeys,
    OneKeyManyLocators,
    RandomWithRepeats,
    SpillsLongChains,
    InvalidMixedIn,
    OnlyInvalid,        // every pair has a zero key or a zero locator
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
        case Pairs::OnlyInvalid:
            for (uint64_t k = 0; k < 50; ++k) out.emplace_back(k % 2 ? 0 : k + 1, k % 2 ? LocatorNo(7) : 0);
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
        EXPECT_TRUE(static_cast<LinksBlock*>(b)->VisitLinks(
            [&](uint64_t key, uint64_t locator) { links.emplace_back(key, locator); }));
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
                      BulkCase{"OnlyInvalid_4x4", 4, 4, Pairs::OnlyInvalid, false},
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

// ---- many small batches into chains that already hold links

// What a table's column add hands over per batch: one call per key column, keys ascending.
enum class Batches {
    RisingKeys,  // each batch's keys above the last: links appended to the chains' last blocks
    InterleavedRanges,  // two loaders' batches take turns, one's keys below the other's
    FewValues,          // five values: long chains whose last block fills within a batch
    Repeats,            // pairs repeated within and across batches: a block refuses one it holds
    EmptiedBetween,     // keys removed between batches, emptying the blocks last added to
    GrowthStops,        // the object cannot grow past a few blocks mid-way
    MixedColumns,       // every key column in one call
    InvalidMixedIn,     // zero keys and zero locators among them
    Empty,              // batches without pairs
};

struct BatchCase {
    const char* name;
    uint8_t hash1;
    uint8_t hash2;
    Batches batches;
    bool fillFirst;  // a lookup fills the key index before the first batch
};

// Every chain in chain order, each block as its links in stored order.
std::vector<std::vector<std::vector<KeyLocator>>> Chains(LinksBlockManager& m) {
    std::vector<std::vector<std::vector<KeyLocator>>> out(m.ChainSlotCount());
    for (uint32_t slot = 0; slot < m.ChainSlotCount(); ++slot) {
        std::vector<StructuredBlock*> chain;
        m.CollectChainBlocks(static_cast<uint16_t>(slot), chain);
        for (StructuredBlock* b : chain) {
            std::vector<KeyLocator> links;
            EXPECT_TRUE(static_cast<LinksBlock*>(b)->VisitLinks(
                [&](uint64_t key, uint64_t locator) { links.emplace_back(key, locator); }));
            out[slot].push_back(std::move(links));
        }
    }
    return out;
}

// The batches of one case; between batches, keys to remove (EmptiedBetween).
struct BatchPlan {
    std::vector<std::vector<KeyLocator>> batches;
    std::vector<std::vector<uint64_t>> removeAfter;
};

BatchPlan MakeBatches(Batches kind) {
    BatchPlan plan;
    std::mt19937_64 rng(11);
    auto rows = [&](uint64_t from, uint64_t count, uint32_t values) {
        std::vector<KeyLocator> out;
        for (uint64_t k = from; k < from + count; ++k)
            out.emplace_back(k, LocatorNo(static_cast<uint32_t>(rng() % values)));
        return out;
    };
    switch (kind) {
        case Batches::RisingKeys:
        case Batches::GrowthStops:
        case Batches::MixedColumns:
            for (uint64_t b = 0; b < 40; ++b) plan.batches.push_back(rows(1 + b * 150, 150, 2000));
            break;
        case Batches::InterleavedRanges:
            for (uint64_t b = 0; b < 30; ++b)
                plan.batches.push_back(rows((b % 2 ? 1 : 500000) + b / 2 * 170, 170, 700));
            break;
        case Batches::FewValues:
            for (uint64_t b = 0; b < 40; ++b) plan.batches.push_back(rows(1 + b * 300, 300, 5));
            break;
        case Batches::Repeats:
            for (uint64_t b = 0; b < 30; ++b) {
                std::vector<KeyLocator> batch;
                for (int i = 0; i < 120; ++i)
                    batch.emplace_back(1 + rng() % 600,
                                       LocatorNo(static_cast<uint32_t>(rng() % 40)));
                plan.batches.push_back(batch);
            }
            break;
        case Batches::EmptiedBetween:
            for (uint64_t b = 0; b < 30; ++b) {
                plan.batches.push_back(rows(1 + b * 200, 200, 30));
                // The batch's keys but a few: most blocks it filled empty out again, and may
                // be taken by other chains before the next batch.
                std::vector<uint64_t> gone;
                for (uint64_t k = 1 + b * 200; k < 1 + (b + 1) * 200; ++k)
                    if (k % 37 != 0) gone.push_back(k);
                plan.removeAfter.resize(plan.batches.size());
                plan.removeAfter.back() = gone;
            }
            break;
        case Batches::InvalidMixedIn:
            for (uint64_t b = 0; b < 20; ++b) {
                std::vector<KeyLocator> batch = rows(1 + b * 100, 100, 300);
                for (size_t i = 0; i < batch.size(); i += 9) batch[i].first = 0;
                for (size_t i = 4; i < batch.size(); i += 13) batch[i].second = 0;
                plan.batches.push_back(batch);
            }
            break;
        case Batches::Empty:
            plan.batches.resize(3);
            break;
    }
    plan.removeAfter.resize(plan.batches.size());
    return plan;
}

class LinksSmallBatches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(LinksSmallBatches, MatchOneLinkAtATimeChainByChain) {
    const BatchCase& c = GetParam();
    const BatchPlan plan = MakeBatches(c.batches);
    LinksObject single(c.hash1, c.hash2), bulk(c.hash1, c.hash2);
    if (c.batches == Batches::GrowthStops) {
        single.owner.growLimit = 15;
        bulk.owner.growLimit = 15;
    }
    if (c.fillFirst) {
        EXPECT_EQ(single.manager->CountLinks(1), 0u);
        EXPECT_EQ(bulk.manager->CountLinks(1), 0u);
    }
    uint32_t refused = 0;
    for (size_t b = 0; b < plan.batches.size(); ++b) {
        const std::vector<KeyLocator>& batch = plan.batches[b];
        std::vector<uint8_t> want(batch.size(), 0);
        for (size_t i = 0; i < batch.size(); ++i) {
            uint64_t l = batch[i].second;
            want[i] = batch[i].first != 0 && l != 0 && single.manager->AddLink(batch[i].first, &l)
                          ? 1
                          : 0;
        }
        // One call per key column in the order the column add makes them, or all at once.
        std::vector<std::vector<size_t>> calls;
        if (c.batches == Batches::MixedColumns) {
            calls.emplace_back();
            for (size_t i = 0; i < batch.size(); ++i) calls.back().push_back(i);
        } else {
            calls.resize(c.hash1);
            for (size_t i = 0; i < batch.size(); ++i) calls[batch[i].first % c.hash1].push_back(i);
        }
        for (const std::vector<size_t>& call : calls) {
            std::vector<KeyLocator> pairs;
            for (size_t i : call) pairs.push_back(batch[i]);
            std::vector<uint8_t> added;
            uint32_t wantCount = 0;
            for (size_t i : call) wantCount += want[i];
            ASSERT_EQ(bulk.manager->AddLinks(pairs, added), wantCount) << "batch " << b;
            for (size_t j = 0; j < call.size(); ++j)
                ASSERT_EQ(added[j], want[call[j]]) << "batch " << b << " pair " << call[j];
            for (size_t i : call)
                refused += batch[i].first != 0 && batch[i].second != 0 && !want[i];
        }
        for (uint64_t key : plan.removeAfter[b]) {
            std::vector<LocatorCount> a, z;
            ASSERT_EQ(bulk.manager->RemoveKey(key, a), single.manager->RemoveKey(key, z)) << key;
        }
        ASSERT_TRUE(Chains(*bulk.manager) == Chains(*single.manager)) << "after batch " << b;
    }
    if (c.batches == Batches::GrowthStops) {
        EXPECT_GT(refused, 0u) << "the case must refuse pairs";
    }
    EXPECT_EQ(bulk.manager->entryCount.load(), single.manager->entryCount.load());
    EXPECT_EQ(bulk.manager->fullCount.load(), single.manager->fullCount.load());
    EXPECT_EQ(bulk.manager->partialCount.load(), single.manager->partialCount.load());
    EXPECT_EQ(bulk.manager->AllBlocksSize(), single.manager->AllBlocksSize());
    EXPECT_EQ(bulk.manager->EmptyListSize(), single.manager->EmptyListSize());
    EXPECT_EQ(CountedEntries(bulk.manager), bulk.manager->entryCount.load());
    EXPECT_TRUE(bulk.manager->KeyIndexCovers());
    for (const std::vector<KeyLocator>& batch : plan.batches) {
        for (const KeyLocator& p : batch) {
            if (p.first == 0) continue;
            ASSERT_EQ(bulk.manager->CountLinks(p.first), single.manager->CountLinks(p.first))
                << p.first;
        }
    }
    IntegrityReport report;
    EXPECT_TRUE(bulk.manager->CheckIntegrity(&report));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinksSmallBatches,
    ::testing::Values(BatchCase{"Rising_50x50", 50, 50, Batches::RisingKeys, false},
                      BatchCase{"Rising_4x4_Filled", 4, 4, Batches::RisingKeys, true},
                      BatchCase{"Interleaved_8x16", 8, 16, Batches::InterleavedRanges, false},
                      BatchCase{"Interleaved_8x16_Filled", 8, 16, Batches::InterleavedRanges, true},
                      BatchCase{"FewValues_50x50", 50, 50, Batches::FewValues, false},
                      BatchCase{"FewValues_1x1", 1, 1, Batches::FewValues, false},
                      BatchCase{"Repeats_3x5", 3, 5, Batches::Repeats, false},
                      BatchCase{"Repeats_3x5_Filled", 3, 5, Batches::Repeats, true},
                      BatchCase{"Emptied_6x6", 6, 6, Batches::EmptiedBetween, false},
                      BatchCase{"Emptied_6x6_Filled", 6, 6, Batches::EmptiedBetween, true},
                      BatchCase{"GrowthStops_5x5", 5, 5, Batches::GrowthStops, false},
                      BatchCase{"Mixed_50x50", 50, 50, Batches::MixedColumns, false},
                      BatchCase{"Mixed_7x3_Filled", 7, 3, Batches::MixedColumns, true},
                      BatchCase{"Invalid_10x10", 10, 10, Batches::InvalidMixedIn, false},
                      BatchCase{"Empty_4x4", 4, 4, Batches::Empty, false}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// Loaders adding small batches to the same chains while another removes what the first
// batches added (emptied blocks go to other chains) and readers look keys up: every link
// kept is found once, and the counts agree with the chains.
TEST(LinksSmallBatchesThreads, ConcurrentBatchesRemovalsAndLookupsKeepEveryLink) {
    constexpr int kLoaders = 4;
    constexpr uint64_t kBatches = 40, kBatchRows = 120;
    constexpr uint8_t kHash = 6;
    LinksObject o(kHash, kHash);
    auto keyOf = [](int loader, uint64_t batch, uint64_t row) {
        return 1 + (batch * kLoaders + loader) * kBatchRows + row;
    };
    // Batches below this are removed by the remover once their loader is past them.
    constexpr uint64_t kRemoved = 10;
    std::atomic<uint64_t> done[kLoaders] = {};
    std::vector<std::thread> threads;
    for (int w = 0; w < kLoaders; ++w) {
        threads.emplace_back([&, w] {
            for (uint64_t b = 0; b < kBatches; ++b) {
                std::vector<std::vector<KeyLocator>> calls(kHash);
                for (uint64_t r = 0; r < kBatchRows; ++r) {
                    const uint64_t key = keyOf(w, b, r);
                    calls[key % kHash].emplace_back(
                        key, LocatorNo(static_cast<uint32_t>((key * 7) % 50)));
                }
                for (const std::vector<KeyLocator>& pairs : calls) {
                    std::vector<uint8_t> added;
                    o.manager->AddLinks(pairs, added);
                }
                done[w].store(b + 1);
            }
        });
    }
    threads.emplace_back([&] {
        for (uint64_t b = 0; b < kRemoved; ++b) {
            for (int w = 0; w < kLoaders; ++w) {
                while (done[w].load() <= b) std::this_thread::yield();
                for (uint64_t r = 0; r < kBatchRows; ++r) {
                    std::vector<LocatorCount> out;
                    o.manager->RemoveKey(keyOf(w, b, r), out);
                }
            }
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) {
            uint64_t l = 0;
            o.manager->FindValue(keyOf(round % kLoaders, kBatches - 1, round % kBatchRows), &l);
        }
    });
    for (std::thread& t : threads) t.join();
    for (int w = 0; w < kLoaders; ++w) {
        for (uint64_t b = 0; b < kBatches; ++b) {
            for (uint64_t r = 0; r < kBatchRows; ++r) {
                const uint64_t key = keyOf(w, b, r);
                ASSERT_EQ(o.manager->CountLinks(key), b < kRemoved ? 0u : 1u) << key;
            }
        }
    }
    EXPECT_EQ(o.manager->entryCount.load(),
              static_cast<int32_t>(kLoaders * (kBatches - kRemoved) * kBatchRows));
    EXPECT_EQ(CountedEntries(o.manager), o.manager->entryCount.load());
    EXPECT_TRUE(o.manager->KeyIndexCovers());
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report));
}

}  // namespace

}  // namespace
}  // namespace LinksBulkAddTestFile
