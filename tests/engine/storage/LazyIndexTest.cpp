// A links or values manager over stored blocks fills its in-memory index at the first
// lookup, not as the blocks load. Whichever lookup comes first, and however many threads
// ask at once, the answers are those of a manager whose writers built the index.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "ValueBlocksSupport.h"

namespace LazyIndexTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr int kThreads = 8;
constexpr uint64_t kKeys = 3000;
constexpr uint32_t kLocators = 40;

uint64_t LocatorNo(uint32_t i) {
    return MakeLocator(1 + i / 500, static_cast<uint8_t>(i % 3), 0,
                       static_cast<uint16_t>(1 + i % 500));
}

// key -> its locators, written through a manager whose writers index as they go.
struct StoredLinks {
    LinksObject original{2, 2};
    std::map<uint64_t, std::multiset<uint64_t>> model;

    StoredLinks() {
        std::mt19937 rng(11);
        for (int n = 0; n < 12000; ++n) {
            const uint64_t key = 1 + rng() % kKeys;
            uint64_t locator = LocatorNo(rng() % kLocators);
            if (original.manager->AddLink(key, &locator)) model[key].insert(locator);
        }
    }
    std::unique_ptr<LinksObject> Reload() const {
        auto fresh = std::make_unique<LinksObject>(2, 2);
        for (StructuredBlock* b : original.manager->PlacedBlocks()) fresh->owner.SeedBlock(b->data);
        fresh->manager->LoadBlocks(-1);
        return fresh;
    }
    size_t Want(uint64_t key) const {
        auto it = model.find(key);
        return it == model.end() ? 0 : it->second.size();
    }
};

// The key lookups that read the index, one key each; false at the first wrong answer.
bool KeyAnswersMatch(LinksBlockManager& m, const StoredLinks& s, uint64_t key) {
    const size_t want = s.Want(key);
    uint64_t locator = 0;
    std::vector<LocatorCount> pairs;
    return m.CountLinks(key) == want && m.HasLink(key, nullptr) == (want != 0) &&
           m.FindValue(key, &locator) == (want != 0) && m.GetLinks(pairs, 0xFFFFFFFF, &key) == want;
}

// Which lookup comes first decides nothing: each kind of first use fills the whole index.
enum class FirstUse { CountLinks, HasLink, FindValue, GetLinks, RemoveLink, RemoveKey };
const char* const kFirstUseNames[] = {"CountLinks", "HasLink",    "FindValue",
                                      "GetLinks",   "RemoveLink", "RemoveKey"};

class LinksFirstLookup : public ::testing::TestWithParam<FirstUse> {};

TEST_P(LinksFirstLookup, FillsTheIndexWithEveryStoredBlock) {
    StoredLinks s;
    std::unique_ptr<LinksObject> lazy = s.Reload();
    EXPECT_EQ(lazy->manager->IndexedPairs(), 0u) << "nothing indexed before the first lookup";
    uint64_t key = s.model.begin()->first;
    uint64_t locator = *s.model.begin()->second.begin();
    std::vector<LocatorCount> pairs;
    switch (GetParam()) {
        case FirstUse::CountLinks:
            EXPECT_EQ(lazy->manager->CountLinks(key), s.Want(key));
            break;
        case FirstUse::HasLink:
            EXPECT_TRUE(lazy->manager->HasLink(key, nullptr));
            break;
        case FirstUse::FindValue:
            EXPECT_TRUE(lazy->manager->FindValue(key, &locator));
            break;
        case FirstUse::GetLinks:
            EXPECT_EQ(lazy->manager->GetLinks(pairs, 0xFFFFFFFF, &key), s.Want(key));
            break;
        case FirstUse::RemoveLink:
            ASSERT_TRUE(lazy->manager->RemoveLink(key, &locator));
            s.model[key].erase(s.model[key].find(locator));
            break;
        case FirstUse::RemoveKey:
            EXPECT_EQ(lazy->manager->RemoveKey(key, pairs), s.Want(key));
            s.model.erase(key);
            break;
    }
    EXPECT_TRUE(lazy->manager->KeyIndexCovers());
    for (uint64_t k = 1; k <= kKeys; ++k) ASSERT_TRUE(KeyAnswersMatch(*lazy->manager, s, k)) << k;
}

INSTANTIATE_TEST_SUITE_P(Uses, LinksFirstLookup,
                         ::testing::Values(FirstUse::CountLinks, FirstUse::HasLink,
                                           FirstUse::FindValue, FirstUse::GetLinks,
                                           FirstUse::RemoveLink, FirstUse::RemoveKey),
                         [](const ::testing::TestParamInfo<FirstUse>& info) {
                             return std::string(kFirstUseNames[static_cast<int>(info.param)]);
                         });

// Eight threads make their first lookups at once; four of them also add links to keys of
// their own while the index is being filled, and those links are found afterwards.
TEST(LazyKeyIndex, EightThreadsAtTheFirstLookupAgreeWithTheWriters) {
    StoredLinks s;
    std::unique_ptr<LinksObject> lazy = s.Reload();
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::map<uint64_t, std::multiset<uint64_t>>> added(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (uint64_t k = 1 + static_cast<uint64_t>(t); k <= kKeys; k += kThreads) {
                if (t % 2 == 1) {
                    // Keys above the stored ones, one writer each.
                    const uint64_t fresh = kKeys + k;
                    uint64_t locator = LocatorNo(static_cast<uint32_t>(k % kLocators));
                    if (lazy->manager->AddLink(fresh, &locator)) added[t][fresh].insert(locator);
                }
                if (!KeyAnswersMatch(*lazy->manager, s, k)) ++wrong;
            }
        });
    }
    go = true;
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    for (const auto& perThread : added) s.model.insert(perThread.begin(), perThread.end());
    EXPECT_TRUE(lazy->manager->KeyIndexCovers());
    for (uint64_t k = 1; k <= 2 * kKeys; ++k)
        ASSERT_TRUE(KeyAnswersMatch(*lazy->manager, s, k)) << k;
}

// Values: the first adds of known values (from several threads) must find them through the
// index rather than store them twice; finds agree with the references.
TEST(LazyValueIndex, EightThreadsAddingKnownValuesFindThemOnce) {
    constexpr int kDistinct = 2000;
    ValuesObject original(DataType::INTEGER, 2, 2);
    for (int i = 0; i < kDistinct; ++i) {
        Value v = Int(i * 7919LL + 1);
        ASSERT_TRUE(original.manager->AddValue(&v, 0xFFFFFFFF, nullptr));
    }
    ValuesObject lazy(DataType::INTEGER, 2, 2);
    for (StructuredBlock* b : original.manager->PlacedBlocks()) lazy.owner.SeedBlock(b->data);
    lazy.manager->LoadBlocks(-1);
    EXPECT_EQ(lazy.manager->IndexedPairs(), 0u);

    std::atomic<int> stored{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = t; i < kDistinct; i += kThreads) {
                Value v = Int(i * 7919LL + 1);
                bool isNew = false;
                if (!lazy.manager->AddValue(&v, 0xFFFFFFFF, &isNew) || isNew) ++stored;
            }
        });
    }
    go = true;
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(stored.load(), 0) << "a known value stored again, or refused";
    EXPECT_TRUE(lazy.manager->ValueIndexCovers());
    for (int i = 0; i < kDistinct; ++i) {
        Value v = Int(i * 7919LL + 1);
        ASSERT_EQ(lazy.manager->GetReferenceCount(&v), 2u) << i;
        std::vector<LocatorCount> found;
        v.SetOp(CompareOp::Equals);
        ASSERT_EQ(lazy.manager->FindValues(&v, found), 1u) << i;
    }
}

}  // namespace

}  // namespace
}  // namespace LazyIndexTestFile
