#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ValueBlocksSupport.h"

namespace LinksBlockTestFile {
namespace {

using namespace Vorlet;

namespace {

// A locator whose block has the given hash1 index and whose entry has the given id.
uint64_t Loc(uint8_t hash1Index, uint16_t id, uint32_t block = 1, uint8_t hash2Index = 0) {
    return MakeLocator(block, hash1Index, hash2Index, id);
}

bool Add(LinksObject& o, uint64_t key, uint64_t locator) { return o.manager->AddLink(key, &locator); }

}  // namespace

TEST(LinksBlockLayout, ChainOfALinkAndStoredSlots) {
    LinksObject o(50, 50);
    ASSERT_TRUE(Add(o, 1234, Loc(3, 7)));
    std::vector<StructuredBlock*> chain;
    o.manager->CollectChainBlocks(1084, chain);  // row (3 x 7) mod 50 = 21, column 34
    ASSERT_EQ(chain.size(), 1u);
    const uint8_t* d = chain[0]->data;
    EXPECT_EQ(LoadU16(d, 0), 0x78DB);
    EXPECT_EQ(LoadU16(d, 2), 1);
    EXPECT_EQ(d[7], 34);
    EXPECT_EQ(d[8], 21);
    EXPECT_EQ(LoadU64(d, 24), 1234u);
    EXPECT_EQ(LoadU64(d, 32), Loc(3, 7));
    for (size_t i = 40; i < kBlockSize; ++i) ASSERT_EQ(d[i], 0) << i;
    EXPECT_FALSE(Add(o, 0, Loc(3, 7)));
    EXPECT_FALSE(Add(o, 5, 0));
}

TEST(LinksBlockManager, KeyWithLinksInSeveralRows) {
    LinksObject o(16, 16);
    // Rows (1 x 2), (1 x 18) mod 16 = 2, and 9.
    const uint64_t a = Loc(1, 2), b = Loc(1, 18), c = Loc(1, 9);
    ASSERT_TRUE(Add(o, 40, a));
    ASSERT_TRUE(Add(o, 40, b));
    ASSERT_TRUE(Add(o, 40, c));
    ASSERT_TRUE(Add(o, 41, a));
    EXPECT_EQ(o.manager->CountLinks(40), 3u);
    uint64_t found = 0;
    EXPECT_TRUE(o.manager->FindValue(40, &found));
    EXPECT_TRUE(found == a || found == b || found == c);
    std::vector<uint64_t> keys;
    EXPECT_EQ(o.manager->GetKeysForValue(keys, {a, 0xFFFFFFFF}), 2u);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint64_t>{40, 41}));
    uint64_t la = a;
    EXPECT_NE(o.manager->FindKeyForValue(&la), 0u);
    std::vector<LocatorCount> removed;
    EXPECT_EQ(o.manager->RemoveKey(40, removed), 3u);
    EXPECT_EQ(removed.size(), 3u);
    EXPECT_EQ(o.manager->CountLinks(40), 0u);
    EXPECT_EQ(o.manager->entryCount.load(), 1);
    EXPECT_EQ(o.manager->RemoveKey(40, removed), 0u);
}

TEST(LinksBlockManager, FullBlockSpillsAndRemovalPathsRefile) {
    LinksObject o(1, 1);
    for (uint64_t k = 1; k <= 255; ++k) ASSERT_TRUE(Add(o, k, Loc(0, 1)));
    EXPECT_EQ(o.manager->AllBlocksSize(), 2u);
    EXPECT_EQ(o.manager->fullCount.load(), 1);
    EXPECT_EQ(o.manager->partialCount.load(), 1);

    // The second block holds key 255 alone; removing it through the chain walk empties
    // the block and returns it to the empty list.
    const size_t emptyBefore = o.manager->EmptyListSize();
    uint64_t l = Loc(0, 1);
    ASSERT_TRUE(o.manager->RemoveLink(255, &l));
    EXPECT_EQ(o.manager->AllBlocksSize(), 1u);
    EXPECT_EQ(o.manager->EmptyListSize(), emptyBefore + 1);

    // Through a current block (set by FindValue) a block may be left empty in its chain.
    LinksObject c(1, 1);
    ASSERT_TRUE(Add(c, 9, Loc(0, 1)));
    uint64_t found;
    ASSERT_TRUE(c.manager->FindValue(9, &found));
    ASSERT_TRUE(c.manager->RemoveLink(9, &l));
    EXPECT_EQ(c.manager->AllBlocksSize(), 1u);
    EXPECT_FALSE(c.manager->FindValue(9, &found));
    ASSERT_TRUE(Add(c, 10, Loc(0, 1)));
    EXPECT_EQ(c.manager->AllBlocksSize(), 1u);
    EXPECT_FALSE(c.manager->RemoveLink(77, &l));
}

TEST(LinksBlockManager, AppendedDuplicatesAndLimits) {
    LinksObject o(1, 1);
    for (uint16_t id = 1; id <= 5; ++id) ASSERT_TRUE(Add(o, 7, Loc(0, id)));
    ASSERT_TRUE(Add(o, 7, Loc(0, 5)));  // the largest key: appended without a search
    EXPECT_EQ(o.manager->CountLinks(7), 6u);
    ASSERT_TRUE(Add(o, 3, Loc(0, 1)));
    // A pair the search meets is refused by the block and stored in a fresh one.
    EXPECT_TRUE(Add(o, 3, Loc(0, 1)));
    EXPECT_EQ(o.manager->AllBlocksSize(), 2u);
    std::vector<LocatorCount> out;
    uint64_t key = 7;
    EXPECT_EQ(o.manager->GetLinks(out, 1, &key), 6u);
    out.clear();
    EXPECT_EQ(o.manager->GetLinks(out, 0xFFFFFFFF, nullptr), o.manager->entryCount.load() + 0u);
}

TEST(LinksBlock, ContainsLinkWithLocatorSets) {
    LinksObject o(1, 1);
    ASSERT_TRUE(Add(o, 5, Loc(0, 3)));
    ASSERT_TRUE(Add(o, 5, Loc(0, 9)));
    ASSERT_TRUE(Add(o, 6, Loc(0, 4)));
    auto* block = static_cast<LinksBlock*>(o.manager->PlacedBlocks()[0]);
    EXPECT_TRUE(block->ContainsLink(5, nullptr));
    EXPECT_FALSE(block->ContainsLink(8, nullptr));
    std::vector<LocatorCount> one{{Loc(0, 9), 1}}, many{{Loc(0, 1), 1}, {Loc(0, 4), 1}, {Loc(0, 7), 1}};
    EXPECT_TRUE(block->ContainsLink(5, &one));
    EXPECT_FALSE(block->ContainsLink(5, &many));
    EXPECT_TRUE(block->ContainsLink(6, &many));
}

TEST(LinksBlockCheck, FindsAndRepairsZeroLocatorsZeroKeysOrderAndMissingKeys) {
    LinksObject o(1, 1);
    for (uint64_t k = 10; k <= 14; ++k) ASSERT_TRUE(Add(o, k, Loc(0, 1)));
    auto* block = static_cast<LinksBlock*>(o.manager->PlacedBlocks()[0]);
    StoreU64(block->Entries(), 1 * 16 + 8, 0);  // key 11 loses its locator
    StoreU64(block->Entries(), 3 * 16, 0);       // key 13 becomes 0 (also out of order)
    StoreU64(block->Entries(), 4 * 16, 12);      // 14 becomes 12 after 0
    IntegrityReport check;
    check.keys = {10, 11, 12, 13, 14};
    uint64_t links = 0;
    EXPECT_FALSE(o.manager->CheckIntegrity(&check, &links));
    EXPECT_EQ(links, 5u);
    EXPECT_NE(check.text.find("Links Block found 1 links with zero locators."), std::string::npos) << check.text;
    EXPECT_NE(check.text.find("Links Block found 1 links with zero keys."), std::string::npos);
    EXPECT_NE(check.text.find("Links Block found link to missing key: 0"), std::string::npos);
    EXPECT_NE(check.text.find("1 links block errors found"), std::string::npos);

    IntegrityReport repair;
    repair.repair = 1;
    repair.keys = {10, 12};
    EXPECT_TRUE(o.manager->CheckIntegrity(&repair)) << repair.text;
    EXPECT_EQ(repair.fixes, 2u);
    EXPECT_EQ(block->StoredCount(), 3);
    EXPECT_EQ(repair.missingKeys, std::vector<uint64_t>{});
    IntegrityReport clean;
    EXPECT_TRUE(o.manager->CheckIntegrity(&clean)) << clean.text;

    // Out of order alone is sorted by the repair.
    StoreU64(block->Entries(), 0, 99);
    IntegrityReport order;
    EXPECT_FALSE(o.manager->CheckIntegrity(&order));
    EXPECT_NE(order.text.find("Links Block found 1 links out of order."), std::string::npos) << order.text;
    order.repair = 1;
    IntegrityReport sorted;
    sorted.repair = 1;
    EXPECT_TRUE(o.manager->CheckIntegrity(&sorted));
    EXPECT_EQ(block->KeyAt(2), 99u);
}

TEST(LinksBlockCheck, MisfiledAndOverfullStoredBlocks) {
    LinksObject o(4, 4);
    uint8_t bytes[kBlockSize] = {};
    StoreU16(bytes, 0, kLinksBlockSignature);
    StoreU16(bytes, 2, 900);  // past the 254 slots
    bytes[7] = 1;
    bytes[8] = 2;
    for (int i = 0; i < 254; ++i) {
        StoreU64(bytes, 24 + i * 16, 1 + 4 * i);
        StoreU64(bytes, 32 + i * 16, Loc(1, 2));
    }
    o.owner.SeedBlock(bytes);
    o.manager->LoadBlocks(-1);
    uint64_t found = 0;
    EXPECT_TRUE(o.manager->FindValue(1 + 4 * 253, &found));
    EXPECT_EQ(o.manager->CountLinks(5), 1u);
    IntegrityReport report;
    EXPECT_FALSE(o.manager->CheckIntegrity(&report));
    EXPECT_NE(report.text.find("Links Block has invalid entry count."), std::string::npos) << report.text;
    EXPECT_EQ(report.text.find("Misfiled blocks found in chains."), std::string::npos);

    o.manager->PlacedBlocks()[0]->data[StructuredBlockHeader::kHash2IndexOffset] = 3;
    IntegrityReport moved;
    EXPECT_FALSE(o.manager->CheckIntegrity(&moved));
    EXPECT_NE(moved.text.find("Misfiled blocks found in chains."), std::string::npos) << moved.text;
}

TEST(LinksScans, ThreadCountsFollowTheChunks) {
    EXPECT_EQ(ThreadsForItems(25000, LinksBlockManager::kKeyLookupChunk, 8), 3u);
    EXPECT_EQ(ThreadsForItems(25000, LinksBlockManager::kKeyWalkChunk, 8), 8u);
    EXPECT_EQ(ThreadsForItems(999, ValuesBlockManager::kAddChunk, 8), 1u);
    EXPECT_EQ(ThreadsForItems(1000000, LinksBlockManager::kKeyWalkChunk, 1), 1u);
}

TEST(LinksScans, KeysValuesAndLimits) {
    LinksObject o(16, 16);
    constexpr uint64_t kKeys = 30000;
    // Key k links to value (k mod 50) + 1; even keys also to value 60.
    for (uint64_t k = 1; k <= kKeys; ++k) {
        ASSERT_TRUE(Add(o, k, Loc(3, static_cast<uint16_t>(k % 50 + 1))));
        if (k % 2 == 0) {
            ASSERT_TRUE(Add(o, k, Loc(3, 60)));
        }
    }
    std::vector<uint64_t> keys;
    for (uint64_t k = 1; k <= kKeys + 100; ++k) keys.push_back(k);

    std::vector<KeyLocator> pairs;
    EXPECT_EQ(o.manager->FindValuesForKeys(keys, pairs, false), kKeys);
    for (const KeyLocator& p : pairs) {
        bool ok = p.second == Loc(3, static_cast<uint16_t>(p.first % 50 + 1)) || p.second == Loc(3, 60);
        ASSERT_TRUE(ok) << p.first;
    }
    pairs.clear();
    EXPECT_EQ(o.manager->FindValuesForKeys(keys, pairs, true), kKeys + kKeys / 2);

    std::vector<LocatorCount> links;
    EXPECT_EQ(o.manager->GetLinksForKeys(keys, links, false), kKeys);
    links.clear();
    EXPECT_EQ(o.manager->GetLinksForKeys(keys, links, true), kKeys + kKeys / 2);

    std::vector<uint64_t> found;
    EXPECT_EQ(o.manager->GetKeysForValueParallel(Loc(3, 60), found, 0, true), 0u);
    EXPECT_EQ(o.manager->GetKeysForValueParallel(Loc(3, 60), found, 0xFFFFFFFF, true), kKeys / 2);
    found.clear();
    std::vector<LocatorCount> values{{Loc(3, 2), 600}, {Loc(3, 60), 15000}};
    EXPECT_EQ(o.manager->GetKeysForValues(found, &values), 15600u);
    found.clear();
    EXPECT_EQ(o.manager->GetKeysForValues(found, nullptr), kKeys + kKeys / 2);

    std::vector<Value> vs(3);
    vs[0].SetLocator(Loc(3, 2));
    vs[1].SetLocator(Loc(3, 60));
    vs[2].SetLocator(Loc(9, 9));
    std::vector<Value*> ptrs{&vs[0], &vs[1], &vs[2]};
    EXPECT_EQ(o.manager->GetKeysForEachValue(ptrs, 0xFFFFFFFF), 600u + 15000u);
    EXPECT_EQ(vs[0].Keys().size(), 600u);
    EXPECT_EQ(vs[1].Keys().size(), 15000u);
    EXPECT_TRUE(vs[2].Keys().empty());
    EXPECT_EQ(o.manager->FindValuesForKeys({}, pairs, true), 0u);
}

// FindValuesForKeys against per-key reads of the same manager: every link of every
// requested key with allLinks, one link of each key with a link otherwise, whatever the
// order of the requested keys, the worker count and the state of the workers' current
// blocks. Chains hold several blocks, some filled out of key order, keys have links in
// several rows, and the request repeats keys and holds keys without links.
TEST(LinksScans, KeyLookupsMatchPerKeyReads) {
    LinksObject o(8, 8);
    constexpr uint64_t kKeys = 40000;
    for (uint64_t k = 1; k <= kKeys; ++k) {
        ASSERT_TRUE(Add(o, k, Loc(static_cast<uint8_t>(k % 7 + 1), static_cast<uint16_t>(k % 50 + 1))));
        if (k % 3 == 0) {
            ASSERT_TRUE(Add(o, k, Loc(3, static_cast<uint16_t>(60 + k % 5))));
        }
    }
    for (uint64_t k = kKeys; k >= 1 && k <= kKeys; k -= 7) ASSERT_TRUE(Add(o, k, Loc(5, 7)));

    std::vector<uint64_t> ascending;
    for (uint64_t k = 0; k <= kKeys + 3000; ++k) ascending.push_back(k);
    for (uint64_t k = 1; k <= kKeys; k += 97) ascending.push_back(k);
    std::vector<uint64_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<uint64_t> shuffled = ascending;
    uint32_t seed = 99;
    for (size_t i = shuffled.size() - 1; i > 0; --i) {
        seed = seed * 1103515245u + 12345u;
        std::swap(shuffled[i], shuffled[(seed >> 8) % (i + 1)]);
    }

    std::vector<std::vector<uint64_t>> links(kKeys + 1);
    for (uint64_t k = 1; k <= kKeys; ++k) {
        std::vector<LocatorCount> read;
        o.manager->GetLinks(read, 0xFFFFFFFF, &k);
        for (const LocatorCount& l : read) links[k].push_back(l.locator);
        ASSERT_FALSE(links[k].empty()) << k;
    }
    auto linksOf = [&](uint64_t key) -> const std::vector<uint64_t>& {
        static const std::vector<uint64_t> none;
        return key >= 1 && key <= kKeys ? links[key] : none;
    };

    struct Case {
        const char* order;
        const std::vector<uint64_t>* keys;
        uint32_t workers;
    };
    const Case cases[] = {{"ascending", &ascending, 1}, {"descending", &descending, 1}, {"shuffled", &shuffled, 1},
                          {"ascending", &ascending, 3}, {"descending", &descending, 8}, {"shuffled", &shuffled, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + ", workers " + std::to_string(c.workers));
        const std::vector<uint64_t>& keys = *c.keys;
        std::vector<KeyLocator> all{{7, 7}};  // appended to, not replaced
        std::vector<KeyLocator> expectedAll{{7, 7}};
        for (uint64_t k : keys)
            for (uint64_t l : linksOf(k)) expectedAll.push_back({k, l});
        EXPECT_EQ(o.manager->FindValuesForKeys(keys, all, true, c.workers), expectedAll.size() - 1);
        if (c.workers == 1) {
            EXPECT_EQ(all, expectedAll);
        } else {
            std::sort(all.begin(), all.end());
            std::sort(expectedAll.begin(), expectedAll.end());
            EXPECT_EQ(all, expectedAll);
        }

        std::vector<KeyLocator> one;
        std::vector<uint64_t> expectedKeys;
        for (uint64_t k : keys)
            if (!linksOf(k).empty()) expectedKeys.push_back(k);
        EXPECT_EQ(o.manager->FindValuesForKeys(keys, one, false, c.workers), expectedKeys.size());
        std::vector<uint64_t> foundKeys;
        for (const KeyLocator& p : one) {
            foundKeys.push_back(p.first);
            const std::vector<uint64_t>& l = linksOf(p.first);
            if (l.size() == 1)
                ASSERT_EQ(p.second, l[0]) << p.first;
            else
                ASSERT_NE(std::find(l.begin(), l.end(), p.second), l.end()) << p.first;
        }
        if (c.workers > 1) {
            std::sort(foundKeys.begin(), foundKeys.end());
            std::sort(expectedKeys.begin(), expectedKeys.end());
        }
        EXPECT_EQ(foundKeys, expectedKeys);
    }
}

// Worker threads add and remove links of overlapping keys together with the references
// of their values; at the end every value's count equals the links that name it.
TEST(LinksScans, ConcurrentAddsAndRemovesKeepCountsEqualToLinks) {
    ValuesObject values(DataType::INTEGER, 8, 8);
    LinksObject links(8, 8);
    constexpr int kThreads = 8, kRounds = 4000, kDistinct = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            uint32_t seed = 12345u + t;
            for (int i = 0; i < kRounds; ++i) {
                seed = seed * 1103515245u + 12345u;
                const int n = static_cast<int>((seed >> 8) % kDistinct);
                const uint64_t key = 1 + (seed >> 4) % 500;
                Value v = Int(n);
                bool isNew = false;
                if (!values.manager->AddValue(&v, 0xFFFFFFFF, &isNew)) continue;
                uint64_t locator = v.Locator();
                ASSERT_TRUE(links.manager->AddLink(key, &locator));
                if (i % 3 == 0) {
                    ASSERT_TRUE(links.manager->RemoveLink(key, &locator));
                    Value drop = Int(n);
                    ASSERT_TRUE(values.manager->RemoveValue(&drop));
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    std::vector<LocatorCount> stored;
    for (StructuredBlock* b : values.manager->PlacedBlocks()) {
        std::vector<std::unique_ptr<Value>> held;
        static_cast<ValuesBlock*>(b)->CollectValues(held, nullptr);
        for (const std::unique_ptr<Value>& v : held) stored.push_back({v->Locator(), v->RefCount()});
    }
    ASSERT_FALSE(stored.empty());
    uint64_t referenced = 0;
    for (const LocatorCount& s : stored) {
        std::vector<uint64_t> keys;
        EXPECT_EQ(links.manager->GetKeysForValue(keys, {s.locator, 0xFFFFFFFF}), s.count);
        referenced += s.count;
    }
    EXPECT_EQ(referenced, static_cast<uint64_t>(links.manager->entryCount.load()));
    EXPECT_EQ(values.manager->GetReferenceCount(nullptr), referenced);
    IntegrityReport vr, lr;
    EXPECT_TRUE(values.manager->CheckIntegrity(&vr)) << vr.text;
    EXPECT_TRUE(links.manager->CheckIntegrity(&lr)) << lr.text;
}

// Threads add and remove the very same few links at once. A block refuses a link it holds
// already, so the copies of one link spread over several blocks of its chain, and emptied
// blocks leave the chain and come back: a removal must still find a copy while another
// thread's add of that link lands in a block the removal has not looked at yet.
TEST(LinksScans, ConcurrentRemovalsOfOneLinkFindACopyWhileOthersAddIt) {
    LinksObject o(2, 2);
    constexpr int kThreads = 8, kRounds = 6000;
    const uint64_t locators[] = {Loc(1, 1), Loc(1, 2)};
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            uint32_t seed = 777u + t;
            for (int i = 0; i < kRounds; ++i) {
                seed = seed * 1103515245u + 12345u;
                const uint64_t key = 2 + 2 * ((seed >> 8) % 2);  // one column
                uint64_t locator = locators[(seed >> 12) % 2];
                if (!o.manager->AddLink(key, &locator)) {
                    ++lost;
                    continue;
                }
                if (!o.manager->RemoveLink(key, &locator)) ++lost;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(o.manager->entryCount.load(), 0);
    std::vector<LocatorCount> left;
    EXPECT_EQ(o.manager->GetLinks(left, 0xFFFFFFFF, nullptr), 0u);
    EXPECT_TRUE(o.manager->KeyIndexCovers());
}

TEST(LinksScans, KeysForValuesStopsNearTheLimit) {
    LinksObject o(1, 1);
    // 5000 keys to one value spread over 20 blocks; the expected count of 10 is met by
    // the first chunk, so the answer holds the keys of that chunk only.
    for (uint64_t k = 1; k <= 5000; ++k) ASSERT_TRUE(Add(o, k, Loc(0, 1)));
    std::vector<uint64_t> keys;
    std::vector<LocatorCount> values{{Loc(0, 1), 10}};
    uint32_t n = o.manager->GetKeysForValues(keys, &values);
    EXPECT_GE(n, 10u);
    EXPECT_EQ(n, keys.size());
    std::vector<LocatorCount> none{{Loc(0, 2), 10}};
    keys.clear();
    EXPECT_EQ(o.manager->GetKeysForValues(keys, &none), 0u);
}

// Keys of a value are read only from the blocks whose locator summary admits it: the
// answers must be those of a walk of every block of the row, in its order, in parallel or
// not, with or without a limit, and must follow later adds and removals.
TEST(LinksScans, KeysForValueSkipOnlyBlocksWithoutTheValue) {
    LinksObject o(1, 1);
    const uint64_t common = Loc(0, 1), rare = Loc(0, 2), absent = Loc(0, 3);
    // Enough blocks holding the common value for the parallel read; the last block is
    // partly filled and holds no link to the rare value.
    const uint64_t keys = uint64_t{LinksBlockManager::kParallelBlocks + 100} * kLinksPerBlock + 100;
    for (uint64_t k = 1; k <= keys; ++k) ASSERT_TRUE(Add(o, k, k % 1000 == 0 ? rare : common));
    auto walk = [&](uint64_t locator) {
        std::vector<StructuredBlock*> chain;
        o.manager->CollectChainBlocks(0, chain);
        std::vector<uint64_t> out;
        for (StructuredBlock* b : chain) static_cast<LinksBlock*>(b)->KeysForLocator(locator, out);
        return out;
    };
    auto read = [&](uint64_t locator, uint32_t limit, bool parallel) {
        std::vector<uint64_t> out;
        const uint32_t n = o.manager->GetKeysForValueParallel(locator, out, limit, parallel);
        EXPECT_EQ(n, out.size());
        return out;
    };
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel);
        EXPECT_EQ(read(common, UINT32_MAX, parallel), walk(common));
        EXPECT_EQ(read(rare, UINT32_MAX, parallel), walk(rare));
        EXPECT_EQ(read(rare, UINT32_MAX, parallel).size(), keys / 1000);
        EXPECT_TRUE(read(absent, UINT32_MAX, parallel).empty());
        // A limit met by the first chunk of blocks: that chunk's keys only.
        const std::vector<uint64_t> limited = read(common, 10, parallel);
        const std::vector<uint64_t> all = walk(common);
        EXPECT_GT(limited.size(), 10u);
        EXPECT_LT(limited.size(), all.size());
        EXPECT_TRUE(std::equal(limited.begin(), limited.end(), all.begin()));
    }
    // After the summaries were made: links added to a block that had none to their values
    // (a new one and one that had none anywhere), and a removal.
    ASSERT_TRUE(Add(o, keys + 1, rare));
    ASSERT_TRUE(Add(o, keys + 5, absent));
    uint64_t gone = rare;
    ASSERT_TRUE(o.manager->RemoveLink(1000, &gone));
    for (bool parallel : {false, true}) {
        std::vector<uint64_t> found = read(rare, UINT32_MAX, parallel);
        EXPECT_EQ(found, walk(rare));
        EXPECT_EQ(std::count(found.begin(), found.end(), keys + 1), 1);
        EXPECT_EQ(std::count(found.begin(), found.end(), 1000u), 0);
        EXPECT_EQ(read(absent, UINT32_MAX, parallel), std::vector<uint64_t>{keys + 5});
    }
}

// Documents holding words, as a word index stores them: key = document << 40 | offset.
// Groups found through the skipping read must equal those of every stored link, for words
// sharing no, some or all documents, a word repeated within its documents, a word without
// links, documents added one after another and interleaved (blocks spanning many of
// them), a row read by one worker and by several, and after adds and removals.
TEST(LinksScans, KeyGroupsOfValueMatchEveryLink) {
    LinksObject o;
    constexpr unsigned kShift = 40;
    // One row for all: the words' links share chains with the filler's.
    const uint64_t even = Loc(1, 1), third = Loc(1, 17), every = Loc(1, 33), odd = Loc(1, 49), none = Loc(1, 65),
                   filler = Loc(1, 81), wide = Loc(1, 97);
    std::map<uint64_t, std::set<uint64_t>> stored;  // keys by locator
    auto add = [&](uint64_t doc, uint64_t offset, uint64_t locator) {
        const uint64_t key = doc << kShift | offset;
        uint64_t l = locator;
        ASSERT_TRUE(o.manager->AddLink(key, &l));
        stored[locator].insert(key);
    };
    // Enough links that the row is read by several workers for the filler and for the word
    // that stands in a few neighbouring key columns (one share of the walk) per document.
    constexpr uint64_t kDocs = 60, kWords = 8000;
    auto fillDocument = [&](uint64_t doc, uint64_t offset) {
        uint64_t word = filler;
        if (offset % 97 == 5 && doc % 2 == 0) word = even;  // several times a document
        else if (offset == 300 && doc % 3 == 0) word = third;
        else if (offset == 650) word = every;
        else if (offset == 10 && doc % 2 == 1) word = odd;
        else if ((offset + 16 - doc % 16) % 16 < 3) word = wide;  // in 3 neighbouring key columns
        add(doc, offset, word);
    };
    // Documents 1-30 one after another, 31-60 word by word in turn.
    for (uint64_t doc = 1; doc <= kDocs / 2; ++doc)
        for (uint64_t offset = 0; offset < kWords; ++offset) fillDocument(doc, offset);
    for (uint64_t offset = 0; offset < kWords; ++offset)
        for (uint64_t doc = kDocs / 2 + 1; doc <= kDocs; ++doc) fillDocument(doc, offset);
    {
        std::vector<StructuredBlock*> row;  // slots row x 16 + column
        for (uint16_t column = 0; column < 16; ++column) o.manager->CollectChainBlocks(16 + column, row);
        ASSERT_GE(row.size(), LinksBlockManager::kParallelGroupBlocks + 100);
    }
    auto groupsOf = [&](uint64_t locator) {
        std::set<uint64_t> groups;
        for (uint64_t key : stored[locator]) groups.insert(key >> kShift);
        return std::vector<uint64_t>(groups.begin(), groups.end());
    };
    auto common = [&](std::vector<uint64_t> locators) {
        std::vector<uint64_t> out = groupsOf(locators[0]);
        for (size_t i = 1; i < locators.size(); ++i) {
            std::vector<uint64_t> kept, other = groupsOf(locators[i]);
            std::set_intersection(out.begin(), out.end(), other.begin(), other.end(), std::back_inserter(kept));
            out.swap(kept);
        }
        return out;
    };
    auto check = [&] {
        const std::vector<uint64_t> words{even, third, every, odd, none, filler, wide};
        for (uint64_t word : words) {
            std::vector<uint64_t> found;
            EXPECT_EQ(o.manager->KeyGroupsOfValue(word, kShift, nullptr, found), groupsOf(word).size());
            EXPECT_EQ(found, groupsOf(word)) << word;
        }
        // A limiting list holding groups without the word and groups beyond every key.
        const std::vector<uint64_t> within{2, 3, 4, 9, 31, 33, 36, 59, 60, 500};
        for (uint64_t word : words) {
            std::vector<uint64_t> found, expected, all = groupsOf(word);
            o.manager->KeyGroupsOfValue(word, kShift, &within, found);
            std::set_intersection(all.begin(), all.end(), within.begin(), within.end(), std::back_inserter(expected));
            EXPECT_EQ(found, expected) << word;
        }
        const std::vector<std::vector<uint64_t>> sets{
            {even, third}, {even, odd}, {even, every}, {third, even, every}, {every, filler}, {even, none}, {none}, {odd},
            {wide, every}, {wide, third},
            // Enough values for the one read of every block.
            {even, third, every, odd, none, Loc(1, 113), Loc(1, 129), Loc(1, 145), Loc(1, 161), Loc(1, 177),
             Loc(1, 193), Loc(1, 209), Loc(1, 225), Loc(1, 241), Loc(1, 257), Loc(1, 273), Loc(1, 289)}};
        for (const auto& set : sets) {
            std::vector<LocatorCount> values;
            std::set<uint64_t> any;
            for (uint64_t l : set) {
                // Counts deliberately off: they order the work, never the answer.
                values.push_back({l, static_cast<uint32_t>(l % 7)});
                for (uint64_t g : groupsOf(l)) any.insert(g);
            }
            EXPECT_EQ(o.manager->CountGroupsLinkedToAll(values, kShift), common(set).size()) << set.size();
            EXPECT_EQ(o.manager->CountGroupsLinkedToAny(values, kShift), any.size()) << set.size();
        }
    };
    ASSERT_EQ(common({even, odd}).size(), 0u);
    ASSERT_EQ(common({even, third}).size(), 10u);
    ASSERT_EQ(common({even, every}).size(), 30u);
    check();
    // After the summaries were made: the odd word gains a document it shares with the even
    // one, the even word loses every link of documents 4 and 34, the word without links
    // gets one.
    add(4, 900, odd);
    add(44, 901, none);
    for (uint64_t doc : {uint64_t{4}, uint64_t{34}}) {
        for (uint64_t offset = 0; offset < kWords; ++offset) {
            const uint64_t key = doc << kShift | offset;
            if (!stored[even].count(key)) continue;
            uint64_t l = even;
            ASSERT_TRUE(o.manager->RemoveLink(key, &l));
            stored[even].erase(key);
        }
    }
    check();
    EXPECT_EQ(common({even, odd}).size(), 0u);
    EXPECT_EQ(common({odd, third}).size(), 10u);
}

// Lookups by value skip their row's blocks while no block of it was written since the
// summaries were made. A writer links new values into those very blocks while readers
// ask: a link whose add finished before a lookup began must be found, and a stable value's
// keys are found in full every time.
TEST(LinksScans, LookupsByValueSeeLinksAddedBeforeThem) {
    LinksObject o(1, 1);
    const uint64_t stable = Loc(0, 1);
    constexpr uint64_t kKeys = 20 * kLinksPerBlock;
    std::vector<uint64_t> stableKeys;
    for (uint64_t k = 1; k <= kKeys; k += 2) {
        ASSERT_TRUE(Add(o, k, stable));
        stableKeys.push_back(k);
    }
    constexpr uint16_t kAdded = 3000;
    std::atomic<uint16_t> added{0};  // values 2 .. added + 1 are linked
    std::atomic<int> missed{0}, wrong{0};
    std::thread writer([&] {
        for (uint16_t i = 0; i < kAdded; ++i) {
            // Even keys, spread over the blocks that already hold the stable value.
            uint64_t locator = Loc(0, static_cast<uint16_t>(i + 2));
            if (!o.manager->AddLink(2 + (uint64_t{i} * 97 % (kKeys / 2)) * 2, &locator)) ++wrong;
            added.store(static_cast<uint16_t>(i + 1), std::memory_order_release);
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (added.load(std::memory_order_acquire) < kAdded) {
                const uint16_t done = added.load(std::memory_order_acquire);
                if (done != 0) {
                    std::vector<uint64_t> keys;
                    o.manager->GetKeysForValueParallel(Loc(0, static_cast<uint16_t>(done + 1)), keys, UINT32_MAX,
                                                       false);
                    if (keys.size() != 1) ++missed;
                }
                std::vector<uint64_t> keys;
                o.manager->GetKeysForValueParallel(stable, keys, UINT32_MAX, false);
                std::sort(keys.begin(), keys.end());
                if (keys != stableKeys) ++wrong;
            }
        });
    }
    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(missed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LinksBlock, KeySummaryNeverHidesAKeyThroughAddsRemovalsReuseAndReload) {
    std::vector<uint8_t> bytes(kBlockSize, 0);
    LinksBlock block(1, bytes.data(), 1, 1);
    auto add = [&](uint64_t key) {
        uint64_t locator = Loc(0, static_cast<uint16_t>(key & 0xFFF), 1);
        return block.AddLink(key, &locator);
    };
    auto found = [&](uint64_t key) {
        uint64_t locator = 0;
        return block.FindValue(key, &locator);
    };
    // Keys out of order, spread so that the range test alone passes the absent ones between.
    for (uint64_t i = 0; i < kLinksPerBlock; ++i) ASSERT_TRUE(add(((i * 7919) % kLinksPerBlock) * 1000 + 1));
    int passed = 0;
    for (uint64_t i = 0; i < kLinksPerBlock; ++i) {
        EXPECT_TRUE(found(i * 1000 + 1)) << i;
        passed += block.MayHoldKey(i * 1000 + 500);
    }
    EXPECT_LT(passed, 25) << "the summary should rule out most absent keys inside the range";
    // A second block over the same bytes sums up what is stored.
    LinksBlock reloaded(1, bytes.data(), 1, 1);
    for (uint64_t i = 0; i < kLinksPerBlock; ++i) EXPECT_TRUE(reloaded.MayHoldKey(i * 1000 + 1)) << i;
    // Emptied and reused: the old keys are gone, the new ones found.
    std::vector<LocatorCount> removed;
    for (uint64_t i = 0; i < kLinksPerBlock; ++i) ASSERT_EQ(block.RemoveKey(i * 1000 + 1, removed), 1u) << i;
    for (uint64_t key = 5; key < 5 + 100 * 3; key += 3) ASSERT_TRUE(add(key));
    for (uint64_t i = 0; i < kLinksPerBlock; ++i) EXPECT_FALSE(found(i * 1000 + 1)) << i;
    for (uint64_t key = 5; key < 5 + 100 * 3; key += 3) EXPECT_TRUE(found(key)) << key;
    EXPECT_EQ(block.CountKey(8), 1u);
    EXPECT_EQ(block.CountKey(9), 0u);
}

// Lookups test block summaries without locks while other threads fill, empty and reuse
// blocks around them: a key or text that stays stored must be found every time.
TEST(LinksScans, ConcurrentFindsSeeEveryStableKeyAndText) {
    ValuesObject values(DataType::STRING, 2, 2);
    LinksObject links(4, 4);
    constexpr uint64_t kStable = 1500;
    auto stableText = [](uint64_t i) { return "stable" + std::to_string(i); };
    std::vector<uint64_t> stableKeys;
    for (uint64_t i = 1; i <= kStable; ++i) {
        Value v = Text(stableText(i));
        bool isNew = false;
        ASSERT_TRUE(values.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
        uint64_t locator = v.Locator();
        ASSERT_TRUE(links.manager->AddLink(i * 2, &locator));
        stableKeys.push_back(i * 2);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 0; round < 6; ++round) {
                for (uint64_t i = 0; i < 400; ++i) {
                    const uint64_t key = 100001 + 2 * (w * 400 + i);
                    Value v = Text("churn" + std::to_string(w * 1000 + i));
                    bool isNew = false;
                    if (!values.manager->AddValue(&v, 0xFFFFFFFF, &isNew)) continue;
                    uint64_t locator = v.Locator();
                    links.manager->AddLink(key, &locator);
                }
                for (uint64_t i = 0; i < 400; ++i) {
                    const uint64_t key = 100001 + 2 * (w * 400 + i);
                    std::vector<LocatorCount> removed;
                    links.manager->RemoveKey(key, removed);
                    Value v = Text("churn" + std::to_string(w * 1000 + i));
                    values.manager->RemoveValue(&v);
                }
            }
        });
    }
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&, r] {
            while (!stop.load()) {
                for (uint64_t i = 1 + r; i <= kStable; i += 7) {
                    uint64_t locator = 0;
                    if (!links.manager->FindValue(i * 2, &locator)) ++misses;
                    Value c = Value::FromText("STABLE" + std::to_string(i), DataType::STRING, CompareOp::Equals);
                    std::vector<LocatorCount> out;
                    if (values.manager->FindValues(&c, out) != 1) ++misses;
                }
                std::vector<KeyLocator> pairs;
                if (links.manager->FindValuesForKeys(stableKeys, pairs, false) != kStable) ++misses;
            }
        });
    }
    for (int w = 0; w < 3; ++w) threads[w].join();
    stop = true;
    for (size_t t = 3; t < threads.size(); ++t) threads[t].join();
    EXPECT_EQ(misses.load(), 0);
    IntegrityReport vr, lr;
    EXPECT_TRUE(values.manager->CheckIntegrity(&vr)) << vr.text;
    EXPECT_TRUE(links.manager->CheckIntegrity(&lr)) << lr.text;
}

// HasLink walks every block of the key's column: over chains of many blocks, keys linked
// early, late or to another value are each told apart, also after some are removed.
TEST(LinksBlockManager, HasLinkOverLongChainsSeesEveryKeyAndNoOther) {
    LinksObject o(1, 2);
    const uint64_t a = Loc(0, 2), b = Loc(0, 3);
    constexpr uint64_t kKeys = 20000;
    // Odd keys link to a, every fifth also to b; even keys stay unlinked.
    for (uint64_t k = 1; k < 2 * kKeys; k += 2) {
        ASSERT_TRUE(Add(o, k, a)) << k;
        if (k % 5 == 0) {
            ASSERT_TRUE(Add(o, k, b)) << k;
        }
    }
    ASSERT_GT(o.manager->PlacedBlocks().size(), 16u) << "the links should span many blocks";
    const std::vector<LocatorCount> toA{{a, 1}}, toB{{b, 1}};
    for (uint64_t k = 1; k < 2 * kKeys + 2; ++k) {
        const bool linked = k % 2 == 1 && k < 2 * kKeys;
        ASSERT_EQ(o.manager->HasLink(k, nullptr), linked) << k;
        ASSERT_EQ(o.manager->HasLink(k, &toA), linked) << k;
        ASSERT_EQ(o.manager->HasLink(k, &toB), linked && k % 5 == 0) << k;
    }
    for (uint64_t k = 1; k < 2 * kKeys; k += 6) {
        uint64_t l = a;
        ASSERT_TRUE(o.manager->RemoveLink(k, &l)) << k;
    }
    for (uint64_t k = 1; k < 2 * kKeys; k += 2) {
        const bool keptA = (k - 1) % 6 != 0;
        EXPECT_EQ(o.manager->HasLink(k, &toA), keptA) << k;
        EXPECT_EQ(o.manager->HasLink(k, nullptr), keptA || k % 5 == 0) << k;
    }
}

// HasLink to given values walks their chains until the walks have cost what filling the
// key index would (slots x links per block walks), then fills it: both give the same
// answers over chains of many blocks, keys linked early, late, to the other value or not.
TEST(LinksBlockManager, HasLinkToGivenValuesAnswersTheSameByChainWalkAndByIndex) {
    LinksObject o(1, 2);
    const uint64_t a = Loc(0, 2), b = Loc(0, 3);
    constexpr uint64_t kKeys = 20000;
    for (uint64_t k = 1; k < 2 * kKeys; k += 2) {
        ASSERT_TRUE(Add(o, k, a)) << k;
        if (k % 5 == 0) {
            ASSERT_TRUE(Add(o, k, b)) << k;
        }
    }
    ASSERT_GT(o.manager->PlacedBlocks().size(), 16u) << "the links should span many blocks";
    const std::vector<LocatorCount> toA{{a, 1}}, toB{{b, 1}}, toBoth{{a, 1}, {b, 1}};
    const uint64_t walks = uint64_t{2} * Vorlet::kLinksPerBlock;
    auto check = [&](uint64_t k) {
        const bool linked = k % 2 == 1 && k < 2 * kKeys;
        switch (k % 3) {
            case 0: return o.manager->HasLink(k, &toA) == linked;
            case 1: return o.manager->HasLink(k, &toB) == (linked && k % 5 == 0);
            default: return o.manager->HasLink(k, &toBoth) == linked;
        }
    };
    // Keys from below the first to above the last, a step apart that meets every residue.
    const uint64_t step = 2 * kKeys / (walks - 8) + 1;
    uint64_t asked = 0;
    for (uint64_t k = 0; k < 2 * kKeys + 2 && asked < walks; k += step, ++asked) ASSERT_TRUE(check(k)) << k;
    EXPECT_EQ(o.manager->IndexedPairs(), 0u) << "the walks stand in for the index";
    for (uint64_t k = 1; k < 2 * kKeys + 2; ++k) ASSERT_TRUE(check(k)) << k;
    EXPECT_GT(o.manager->IndexedPairs(), 0u) << "after as many walks the index serves";
}

// The key summary is made by a block's first lookup by key, not when the block object is
// made over stored bytes nor by adds. Each kind of lookup by key, met first by a block in
// each state, must find every key the block holds; once made, the summary must keep
// admitting keys added after it and rule out most absent ones.
TEST(LinksBlock, FirstLookupByKeyMakesASummaryThatHidesNoKey) {
    struct Lookup {
        const char* name;
        bool (*finds)(LinksBlock&, uint64_t);
    };
    const Lookup lookups[] = {
        {"FindValue", [](LinksBlock& b, uint64_t k) { uint64_t l = 0; return b.FindValue(k, &l); }},
        {"GetLinks", [](LinksBlock& b, uint64_t k) { std::vector<LocatorCount> out; return b.GetLinks(out, &k) > 0; }},
        {"ContainsLink", [](LinksBlock& b, uint64_t k) { return b.ContainsLink(k, nullptr); }},
        {"CountKey", [](LinksBlock& b, uint64_t k) { return b.CountKey(k) > 0; }},
        {"RemoveLink", [](LinksBlock& b, uint64_t k) {
             // Removes the link and puts it back: found when the removal finds it.
             uint64_t l = Loc(0, static_cast<uint16_t>(k & 0xFFF));
             return b.RemoveLink(k, &l) && b.AddLink(k, &l);
         }},
    };
    auto add = [](LinksBlock& b, uint64_t key) {
        uint64_t l = Loc(0, static_cast<uint16_t>(key & 0xFFF));
        return b.AddLink(key, &l);
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        std::vector<uint8_t> bytes(kBlockSize, 0);
        std::set<uint64_t> held;
        {
            LinksBlock writer(1, bytes.data(), 1, 1);
            for (uint64_t i = 0; i < 200; ++i) {
                const uint64_t key = ((i * 7919) % 200) * 1000 + 1;
                ASSERT_TRUE(add(writer, key));
                held.insert(key);
            }
        }
        auto findsAll = [&](LinksBlock& b) {
            int missed = 0;
            for (uint64_t key : held) missed += !lookup.finds(b, key);
            return missed;
        };
        {
            // Reopened: the range alone answers until the first lookup.
            LinksBlock reopened(1, bytes.data(), 1, 1);
            EXPECT_FALSE(reopened.HasKeySummary());
            EXPECT_EQ(findsAll(reopened), 0);
            EXPECT_TRUE(reopened.HasKeySummary());
        }
        // Reopened, then added to: the adds make no summary, the lookup's holds them.
        LinksBlock block(1, bytes.data(), 1, 1);
        for (uint64_t key = 1500; key < 1500 + 40 * 1000; key += 1000) {
            ASSERT_TRUE(add(block, key));
            held.insert(key);
        }
        EXPECT_FALSE(block.HasKeySummary());
        EXPECT_EQ(findsAll(block), 0);
        ASSERT_TRUE(block.HasKeySummary());
        // Adds after the summary set their bits in it.
        for (uint64_t key = 2700; key < 2700 + 14 * 1000; key += 1000) {
            ASSERT_TRUE(add(block, key));
            held.insert(key);
        }
        EXPECT_EQ(findsAll(block), 0);
        int passed = 0;
        for (uint64_t i = 0; i < 200; ++i) passed += block.MayHoldKey(i * 1000 + 300);
        EXPECT_LT(passed, 25) << "the summary should rule out most absent keys inside the range";
        // Removals: the removed keys are gone, the rest found, by this object and by one
        // made over the bytes afterwards.
        std::vector<LocatorCount> removed;
        for (uint64_t i = 0; i < 200; i += 4) {
            ASSERT_EQ(block.RemoveKey(i * 1000 + 1, removed), 1u) << i;
            held.erase(i * 1000 + 1);
        }
        EXPECT_EQ(findsAll(block), 0);
        uint64_t locator = 0;
        for (uint64_t i = 0; i < 200; i += 4) EXPECT_FALSE(block.FindValue(i * 1000 + 1, &locator)) << i;
        LinksBlock afterRemovals(1, bytes.data(), 1, 1);
        EXPECT_FALSE(afterRemovals.HasKeySummary());
        EXPECT_EQ(findsAll(afterRemovals), 0);
    }
}

// Lock-free lookups by key while a writer adds to the same blocks and the lookups' first
// visits make the summaries: every key stored before the readers started, and every key
// the writer has reported added, is found.
TEST(LinksScans, LookupsByKeyFindEveryKeyWhileSummariesAreMadeBesideAWriter) {
    constexpr int kBlocks = 4;
    constexpr int kRounds = 30;
    constexpr uint64_t kStable = 100;
    std::atomic<int> missed{0}, refused{0};
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::vector<uint8_t>> bytes(kBlocks, std::vector<uint8_t>(kBlockSize, 0));
        std::vector<std::unique_ptr<LinksBlock>> blocks;
        for (int b = 0; b < kBlocks; ++b) {
            LinksBlock writer(1, bytes[b].data(), 1, 1);
            for (uint64_t i = 0; i < kStable; ++i) {
                uint64_t l = Loc(0, static_cast<uint16_t>(i + 1));
                ASSERT_TRUE(writer.AddLink(i * 10 + 5, &l));
            }
            blocks.push_back(std::make_unique<LinksBlock>(1, bytes[b].data(), 1, 1));
        }
        std::atomic<uint64_t> added{0};  // keys i * 10 + 7 for i < added are in every block
        std::thread writer([&] {
            for (uint64_t i = 0; i < kStable; ++i) {
                for (int b = 0; b < kBlocks; ++b) {
                    uint64_t l = Loc(0, static_cast<uint16_t>(i + 1000));
                    if (!blocks[b]->AddLink(i * 10 + 7, &l)) ++refused;
                }
                added.store(i + 1, std::memory_order_release);
            }
        });
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&, r] {
                for (uint64_t pass = 0; pass < 3; ++pass) {
                    for (uint64_t i = 0; i < kStable; ++i) {
                        LinksBlock& block = *blocks[(i + r + pass) % kBlocks];
                        uint64_t l = 0;
                        if (!block.FindValue(i * 10 + 5, &l)) ++missed;
                        const uint64_t upTo = added.load(std::memory_order_acquire);
                        if (upTo && !block.FindValue((i % upTo) * 10 + 7, &l)) ++missed;
                        if (r == 0 && block.CountKey(i * 10 + 5) != 1) ++missed;
                    }
                }
            });
        }
        writer.join();
        for (std::thread& t : readers) t.join();
        for (int b = 0; b < kBlocks; ++b) {
            EXPECT_TRUE(blocks[b]->HasKeySummary());
            for (uint64_t i = 0; i < kStable; ++i) {
                uint64_t l = 0;
                EXPECT_TRUE(blocks[b]->FindValue(i * 10 + 7, &l)) << i;
            }
        }
    }
    EXPECT_EQ(missed.load(), 0);
    EXPECT_EQ(refused.load(), 0);
}

// HasLink to given values walks only the blocks whose key range holds the key, from ranges
// kept beside each chain. Every path that changes the links (adds, bulk adds, removals that
// empty blocks for other chains to reuse, a repairing check, emptying the object, a fresh
// manager loading the stored blocks) must leave the ranges covering every stored key and
// the answers equal to a plain scan of every stored link, for keys in the ranges, between
// them, below and above them.
namespace {

struct RangeShape {
    const char* name;
    // The n-th base key in the order the links are added.
    uint64_t (*keyAt)(uint64_t n, uint64_t count);
};

struct RangeStep {
    const char* name;
    // Changes the object; model holds (key, locator) of every link it should hold after.
    void (*change)(std::unique_ptr<LinksObject>& o, std::set<std::pair<uint64_t, uint64_t>>& model);
    // Removals find their blocks through the key index and a repair fills it, which then
    // answers HasLink too: the ranges kept are checked directly.
    bool fillsKeyIndex;
};

constexpr uint64_t kRangeBase = 1000;  // base keys from here; keys below it are free
constexpr uint64_t kRangeKeys = 6000;
const uint64_t kA = Loc(1, 2), kB = Loc(1, 3), kC = Loc(1, 4);  // rows 0, 1 and 0 of two

using LinkSet = std::set<std::pair<uint64_t, uint64_t>>;

void AddTracked(LinksObject& o, LinkSet& model, uint64_t key, uint64_t locator) {
    ASSERT_TRUE(Add(o, key, locator)) << key;
    model.insert({key, locator});
}

LinkSet ScanAllLinks(LinksBlockManager& m) {
    LinkSet links;
    for (StructuredBlock* b : m.PlacedBlocks())
        EXPECT_TRUE(static_cast<LinksBlock*>(b)->VisitLinks([&](uint64_t k, uint64_t l) { links.insert({k, l}); }));
    return links;
}

// The base keys' links: every key to A but each third, each fourth to B, each seventh to C.
void AddBase(LinksObject& o, LinkSet& model, const RangeShape& shape) {
    for (uint64_t n = 0; n < kRangeKeys; ++n) {
        const uint64_t i = shape.keyAt(n, kRangeKeys);
        const uint64_t key = kRangeBase + i;
        if (i % 3 != 0) AddTracked(o, model, key, kA);
        if (i % 4 == 0) AddTracked(o, model, key, kB);
        if (i % 7 == 0) AddTracked(o, model, key, kC);
    }
}

// Keys asked: a sample through the base range, the keys just beside it, below and above.
std::vector<uint64_t> ProbeKeys(const LinkSet& model) {
    std::set<uint64_t> keys{1, 2, kRangeBase - 1, kRangeBase, kRangeBase + kRangeKeys - 1, kRangeBase + kRangeKeys,
                            UINT64_MAX - 1, UINT64_MAX};
    for (uint64_t k = 3; k < kRangeBase + kRangeKeys + 2000; k += 151) keys.insert(k);
    // Some keys the model holds beyond the base, each with its neighbours.
    uint64_t taken = 0;
    for (const auto& link : model) {
        if (link.first >= kRangeBase && link.first < kRangeBase + kRangeKeys) continue;
        if (taken++ % 11 != 0) continue;
        keys.insert({link.first - 1, link.first, link.first + 1});
    }
    return {keys.begin(), keys.end()};
}

void ExpectScanAnswers(LinksBlockManager& m, const LinkSet& model) {
    const LinkSet scanned = ScanAllLinks(m);
    ASSERT_EQ(scanned, model) << "the stored links differ from what was added";
    const std::vector<std::vector<LocatorCount>> asked{{{kA, 1}}, {{kB, 1}}, {{kA, 1}, {kC, 1}}};
    for (uint64_t key : ProbeKeys(model)) {
        for (const std::vector<LocatorCount>& values : asked) {
            bool linked = false;
            for (const LocatorCount& v : values) linked = linked || scanned.count({key, v.locator}) != 0;
            ASSERT_EQ(m.HasLink(key, &values), linked) << "key " << key << " to " << values.size() << " value(s)";
        }
    }
}

const RangeShape kRangeShapes[] = {
    // Ascending: blocks of one value hold ranges apart, the others' later blocks overlap them.
    {"ascending", [](uint64_t n, uint64_t) { return n; }},
    // Scattered: every block's range spans about the whole base.
    {"scattered", [](uint64_t n, uint64_t count) { return n * 7919 % count; }},
};

const RangeStep kRangeSteps[] = {
    {"adds above the stored keys",
     [](std::unique_ptr<LinksObject>& o, LinkSet& model) {
         for (uint64_t k = kRangeBase + kRangeKeys; k < kRangeBase + kRangeKeys + 900; ++k)
             AddTracked(*o, model, k, k % 2 ? kA : kB);
     },
     false},
    {"adds below and between the stored keys",
     [](std::unique_ptr<LinksObject>& o, LinkSet& model) {
         for (uint64_t k = kRangeBase - 1; k > kRangeBase - 600; --k) AddTracked(*o, model, k, kC);
         // Base keys every third of which had no link to A.
         for (uint64_t i = 0; i < kRangeKeys; i += 3 * 5) AddTracked(*o, model, kRangeBase + i, kA);
     },
     false},
    {"bulk adds across chains",
     [](std::unique_ptr<LinksObject>& o, LinkSet& model) {
         std::vector<KeyLocator> pairs;
         for (uint64_t k = 1; k < 400; k += 3) pairs.push_back({k, kA});
         for (uint64_t i = 0; i < kRangeKeys; i += 3 * 7) pairs.push_back({kRangeBase + i, kA});
         for (uint64_t k = kRangeBase + kRangeKeys + 5000; k > kRangeBase + kRangeKeys; k -= 7)
             pairs.push_back({k, k % 3 ? kB : kC});
         std::vector<uint8_t> added;
         ASSERT_EQ(o->manager->AddLinks(pairs, added), pairs.size());
         model.insert(pairs.begin(), pairs.end());
     },
     false},
    {"removals empty blocks that other chains reuse",
     [](std::unique_ptr<LinksObject>& o, LinkSet& model) {
         // Every even key goes: the chains of that key column empty.
         const size_t emptyBefore = o->manager->EmptyListSize();
         for (uint64_t k = kRangeBase; k < kRangeBase + kRangeKeys; k += 2) {
             std::vector<LocatorCount> out;
             o->manager->RemoveKey(k, out);
             for (auto it = model.lower_bound({k, 0}); it != model.end() && it->first == k;) it = model.erase(it);
         }
         EXPECT_GT(o->manager->EmptyListSize(), emptyBefore + 4) << "blocks should have been emptied";
         // New keys of the other key column take the emptied blocks.
         for (uint64_t k = kRangeBase + kRangeKeys + 1; k < kRangeBase + kRangeKeys + 3000; k += 2)
             AddTracked(*o, model, k, k % 4 == 1 ? kB : kA);
     },
     true},
    {"removals of single links",
     [](std::unique_ptr<LinksObject>& o, LinkSet& model) {
         for (auto it = model.begin(); it != model.end();) {
             if (it->first % 5 != 0) {
                 ++it;
                 continue;
             }
             uint64_t locator = it->second;
             ASSERT_TRUE(o->manager->RemoveLink(it->first, &locator)) << it->first;
             it = model.erase(it);
         }
     },
     true},
    {"a fresh manager loads the stored blocks in two parts, then takes more",
     [](std::unique_ptr<LinksObject>& o, LinkSet& model) {
         auto reopened = std::make_unique<LinksObject>(2, 2);
         const std::vector<StructuredBlock*> stored = o->manager->PlacedBlocks();
         const size_t half = stored.size() / 2;
         for (size_t i = 0; i < half; ++i) reopened->owner.SeedBlock(stored[i]->data);
         reopened->manager->LoadBlocks(-1);
         LinkSet firstPart;
         for (size_t i = 0; i < half; ++i)
             ASSERT_TRUE(static_cast<LinksBlock*>(stored[i])->VisitLinks(
                 [&](uint64_t k, uint64_t l) { firstPart.insert({k, l}); }));
         // The chains' ranges are made over the first part; the second part loads into them.
         ExpectScanAnswers(*reopened->manager, firstPart);
         for (size_t i = half; i < stored.size(); ++i) reopened->owner.SeedBlock(stored[i]->data);
         reopened->manager->LoadBlocks(-1);
         o = std::move(reopened);
         EXPECT_TRUE(o->manager->KeyRangesCover());
         ExpectScanAnswers(*o->manager, model);
         for (uint64_t k = kRangeBase + kRangeKeys; k < kRangeBase + kRangeKeys + 700; ++k)
             AddTracked(*o, model, k, kC);
     },
     false},
    {"a repairing check, then adds",
     [](std::unique_ptr<LinksObject>& o, LinkSet& model) {
         IntegrityReport repair;
         repair.repair = 1;
         EXPECT_TRUE(o->manager->CheckIntegrity(&repair)) << repair.text;
         for (uint64_t k = 500; k < 900; ++k) AddTracked(*o, model, k, kA);
     },
     true},
    {"emptying the object, then adds",
     [](std::unique_ptr<LinksObject>& o, LinkSet& model) {
         ASSERT_TRUE(o->manager->RemoveAllEntries());
         model.clear();
         ExpectScanAnswers(*o->manager, model);
         for (uint64_t k = kRangeBase + 10; k < kRangeBase + 2000; k += 3) AddTracked(*o, model, k, k % 2 ? kA : kB);
     },
     false},
};

class LinkKeyRangesTest : public ::testing::TestWithParam<RangeStep> {};

}  // namespace

TEST_P(LinkKeyRangesTest, HasLinkToGivenValuesMatchesAScanOfEveryLink) {
    for (const RangeShape& shape : kRangeShapes) {
        SCOPED_TRACE(shape.name);
        auto o = std::make_unique<LinksObject>(2, 2);
        LinkSet model;
        AddBase(*o, model, shape);
        ASSERT_GT(o->manager->AllBlocksSize(), 4u * 4) << "chains of several blocks";
        // Asked once before the change, so the change meets the chains' ranges made.
        ExpectScanAnswers(*o->manager, model);
        GetParam().change(o, model);
        EXPECT_TRUE(o->manager->KeyRangesCover());
        ExpectScanAnswers(*o->manager, model);
        EXPECT_TRUE(o->manager->KeyRangesCover());
        if (!GetParam().fillsKeyIndex) {
            EXPECT_EQ(o->manager->IndexedPairs(), 0u) << "the answers should have come from the chain walks";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, LinkKeyRangesTest, ::testing::ValuesIn(kRangeSteps),
                         [](const ::testing::TestParamInfo<RangeStep>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
}  // namespace LinksBlockTestFile
