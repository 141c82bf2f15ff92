// The links and values managers answer key and value lookups through their in-memory
// indexes. With a small bucket grid the chains run to dozens of blocks; every answer must
// still match a model of the operations, after repairs, after emptying, and when the
// stored blocks are loaded by a fresh manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "ValueBlocksSupport.h"
#include "engine/values/IntegrityReport.h"

namespace KeyIndexTestFile {
namespace {

using namespace Vorlet;

namespace {

using LinkModel = std::map<uint64_t, std::multiset<uint64_t>>;  // key -> its locators

uint64_t LocatorNo(uint32_t i) { return MakeLocator(1 + i / 500, static_cast<uint8_t>(i % 3), 0, static_cast<uint16_t>(1 + i % 500)); }

void ExpectLinks(LinksBlockManager& m, const LinkModel& model, uint64_t keys) {
    EXPECT_TRUE(m.KeyIndexCovers());
    for (uint64_t key = 1; key <= keys; ++key) {
        auto it = model.find(key);
        const size_t want = it == model.end() ? 0 : it->second.size();
        ASSERT_EQ(m.CountLinks(key), want) << key;
        EXPECT_EQ(m.HasLink(key, nullptr), want != 0) << key;
        uint64_t locator = 0;
        ASSERT_EQ(m.FindValue(key, &locator), want != 0) << key;
        if (want == 0) continue;
        EXPECT_GE(it->second.count(locator), 1u) << key;
        std::vector<LocatorCount> one{{*it->second.begin(), 1}}, none{{LocatorNo(99999), 1}};
        EXPECT_TRUE(m.HasLink(key, &one)) << key;
        EXPECT_FALSE(m.HasLink(key, &none)) << key;
        std::vector<LocatorCount> pairs;
        m.GetLinks(pairs, 0xFFFFFFFF, &key);
        std::multiset<uint64_t> got;
        for (const LocatorCount& p : pairs) got.insert(p.locator);
        EXPECT_EQ(got, it->second) << key;
    }
}

void RandomLinkOps(LinksBlockManager& m, LinkModel& model, uint64_t keys, int count, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < count; ++n) {
        const uint64_t key = 1 + rng() % keys;
        uint64_t locator = LocatorNo(rng() % 40);
        std::multiset<uint64_t>& has = model[key];
        const int op = static_cast<int>(rng() % 10);
        if (op < 7) {
            ASSERT_TRUE(m.AddLink(key, &locator));
            has.insert(locator);
        } else if (op < 9) {
            auto at = has.find(locator);
            ASSERT_EQ(m.RemoveLink(key, &locator), at != has.end()) << key;
            if (at != has.end()) has.erase(at);
        } else {
            std::vector<LocatorCount> out;
            ASSERT_EQ(m.RemoveKey(key, out), has.size()) << key;
            has.clear();
        }
    }
}

}  // namespace

TEST(LinksKeyIndex, LongChainsMatchAModelThroughRepairReloadAndEmptying) {
    LinksObject o(2, 2);
    LinkModel model;
    constexpr uint64_t kKeys = 4000;
    RandomLinkOps(*o.manager, model, kKeys, 30000, 5);
    ASSERT_GT(o.manager->AllBlocksSize(), 40u) << "chains of a dozen blocks and more";
    ExpectLinks(*o.manager, model, kKeys);

    // A repairing check that finds nothing to mend leaves every answer as it was.
    IntegrityReport repair;
    repair.repair = 1;
    EXPECT_TRUE(o.manager->CheckIntegrity(&repair)) << repair.text;
    ExpectLinks(*o.manager, model, kKeys);

    // A fresh manager over the stored blocks builds its index as they load.
    LinksObject reloaded(2, 2);
    for (StructuredBlock* b : o.manager->PlacedBlocks()) reloaded.owner.SeedBlock(b->data);
    reloaded.manager->LoadBlocks(-1);
    ExpectLinks(*reloaded.manager, model, kKeys);
    EXPECT_EQ(reloaded.manager->IndexedPairs(), o.manager->IndexedPairs());
    RandomLinkOps(*reloaded.manager, model, kKeys, 5000, 6);
    ExpectLinks(*reloaded.manager, model, kKeys);

    ASSERT_TRUE(reloaded.manager->RemoveAllEntries());
    EXPECT_EQ(reloaded.manager->IndexedPairs(), 0u);
    ExpectLinks(*reloaded.manager, {}, kKeys);
    uint64_t locator = LocatorNo(1);
    EXPECT_TRUE(reloaded.manager->AddLink(7, &locator));
    ExpectLinks(*reloaded.manager, {{7, {LocatorNo(1)}}}, kKeys);
}

// Values: adds of new and known values (each text in two letter cases, two values), drops
// by value and by locator; references and finds against a model, then a reload.
TEST(ValuesIndex, LongChainsMatchAModelThroughDropsAndReload) {
    ValuesObject o(DataType::STRING, 1, 1);
    std::map<int, uint32_t> refs;  // value number x 2 + upper -> references
    auto text = [](int i, bool upper) { return Text((upper ? "NAME-" : "name-") + std::to_string(i)); };
    std::mt19937 rng(9);
    for (int n = 0; n < 30000; ++n) {
        const int i = static_cast<int>(rng() % 3000);
        const bool upper = rng() % 2;
        const int at = i * 2 + upper;
        Value v = text(i, upper);
        const int op = static_cast<int>(rng() % 10);
        if (op < 7) {
            bool isNew = false;
            ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
            EXPECT_EQ(isNew, refs[at] == 0) << at;
            ++refs[at];
        } else if (op < 9) {
            ASSERT_EQ(o.manager->RemoveValue(&v), refs[at] != 0) << at;
            if (refs[at]) --refs[at];
        } else if (refs[at]) {
            // Through the locator, as links removals drop references.
            std::vector<LocatorCount> found;
            ASSERT_EQ(o.manager->FindValues(&v, found), 1u);
            std::vector<LocatorCount> drop{{found[0].locator, refs[at]}};
            int64_t removed = 0;
            ASSERT_TRUE(o.manager->DropReferences(drop, &removed));
            EXPECT_EQ(removed, 1);
            refs[at] = 0;
        }
    }
    ASSERT_GT(o.manager->AllBlocksSize(), 8u) << "one chain of many blocks";
    auto expectAll = [&](ValuesBlockManager& m) {
        EXPECT_TRUE(m.ValueIndexCovers());
        for (int i = 0; i < 3000; ++i) {
            for (const bool upper : {false, true}) {
                Value v = text(i, upper);
                const uint32_t own = refs[i * 2 + upper];
                ASSERT_EQ(m.GetReferenceCount(&v), own) << i;
                std::vector<LocatorCount> found;
                ASSERT_EQ(m.FindValues(&v, found), own ? 1u : 0u) << i;
                found.clear();
                v.SetOp(CompareOp::Equals);
                ASSERT_EQ(m.FindValues(&v, found), (refs[i * 2] ? 1u : 0u) + (refs[i * 2 + 1] ? 1u : 0u)) << i;
            }
        }
    };
    expectAll(*o.manager);
    ValuesObject reloaded(DataType::STRING, 1, 1);
    for (StructuredBlock* b : o.manager->PlacedBlocks()) reloaded.owner.SeedBlock(b->data);
    reloaded.manager->LoadBlocks(-1);
    expectAll(*reloaded.manager);
    // A known value added to the reloaded object is found through the rebuilt index, not
    // stored a second time.
    for (int at = 0; at < 6000; ++at) {
        if (!refs[at]) continue;
        Value v = text(at / 2, at % 2);
        bool isNew = false;
        ASSERT_TRUE(reloaded.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
        EXPECT_FALSE(isNew) << at;
        ++refs[at];
    }
    expectAll(*reloaded.manager);
}

// The double family through the index: equal values in one chain are stored once, -0.0
// and +0.0 included; where the two fall in different chains each stays its own value,
// as the removals and finds by value walk only the value's chain.
struct DoubleIndexCase {
    DataType type;
    uint8_t hash1;
    uint8_t hash2;
};

class DoubleValuesIndex : public ::testing::TestWithParam<DoubleIndexCase> {};

TEST_P(DoubleValuesIndex, MatchesAModelThroughDropsAndReload) {
    const DoubleIndexCase c = GetParam();
    ValuesObject o(c.type, c.hash1, c.hash2);
    constexpr int kValues = 5000;
    auto number = [&](int i) {
        // Two zeros of either sign, the rest spread over negatives and positives.
        const double x = i == 0 ? -0.0 : i == 1 ? 0.0 : (i - kValues / 2) * 0.37;
        return Value::FromDouble(x, c.type);
    };
    // A stored value is named by its chain and its value with the zeros' sign dropped.
    using Identity = std::pair<uint32_t, double>;
    auto identity = [&](ValuesBlockManager& m, int i) {
        Value v = number(i);
        const double x = v.ToDouble();
        return Identity{m.SlotOfValue(&v), x == 0.0 ? 0.0 : x};
    };
    std::map<Identity, uint32_t> refs;
    std::mt19937 rng(11);
    for (int n = 0; n < 40000; ++n) {
        // The zeros come often, so both signs meet in every state.
        const int i = rng() % 8 == 0 ? static_cast<int>(rng() % 2) : static_cast<int>(rng() % kValues);
        Value v = number(i);
        uint32_t& r = refs[identity(*o.manager, i)];
        const int op = static_cast<int>(rng() % 10);
        if (op < 7) {
            bool isNew = false;
            ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
            EXPECT_EQ(isNew, r == 0) << i;
            ++r;
        } else if (op < 9) {
            ASSERT_EQ(o.manager->RemoveValue(&v), r != 0) << i;
            if (r) --r;
        } else if (r) {
            std::vector<LocatorCount> found;
            v.SetOp(CompareOp::Equals);
            ASSERT_EQ(o.manager->FindValues(&v, found), 1u) << i;
            std::vector<LocatorCount> drop{{found[0].locator, r}};
            int64_t removed = 0;
            ASSERT_TRUE(o.manager->DropReferences(drop, &removed));
            EXPECT_EQ(removed, 1);
            r = 0;
        }
    }
    ASSERT_GT(o.manager->AllBlocksSize(), 8u) << "chains of several blocks";
    auto expectAll = [&](ValuesBlockManager& m) {
        EXPECT_TRUE(m.ValueIndexCovers());
        for (int i = 0; i < kValues; ++i) {
            Value v = number(i);
            const uint32_t want = refs[identity(m, i)];
            ASSERT_EQ(m.GetReferenceCount(&v), want) << i;
            std::vector<LocatorCount> found;
            v.SetOp(CompareOp::Equals);
            ASSERT_EQ(m.FindValues(&v, found), want ? 1u : 0u) << i;
        }
    };
    expectAll(*o.manager);
    ValuesObject reloaded(c.type, c.hash1, c.hash2);
    for (StructuredBlock* b : o.manager->PlacedBlocks()) reloaded.owner.SeedBlock(b->data);
    reloaded.manager->LoadBlocks(-1);
    expectAll(*reloaded.manager);
    for (int i = 0; i < kValues; ++i) {
        Value v = number(i);
        uint32_t& r = refs[identity(*reloaded.manager, i)];
        bool isNew = false;
        ASSERT_TRUE(reloaded.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
        EXPECT_EQ(isNew, r == 0) << i;
        ++r;
    }
    expectAll(*reloaded.manager);

    // A NaN equals nothing, itself included: each add stores it anew.
    const Value nan = Value::FromDouble(std::numeric_limits<double>::quiet_NaN(), c.type);
    for (int n = 0; n < 2; ++n) {
        Value v = nan;
        bool isNew = false;
        ASSERT_TRUE(reloaded.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
        EXPECT_TRUE(isNew);
    }
}

// One chain (both zeros share it) and sixteen (-0.0 and +0.0 apart).
INSTANTIATE_TEST_SUITE_P(Types, DoubleValuesIndex,
                         ::testing::Values(DoubleIndexCase{DataType::DOUBLE, 1, 1},
                                           DoubleIndexCase{DataType::DOUBLE, 16, 1},
                                           DoubleIndexCase{DataType::LATITUDE, 1, 1},
                                           DoubleIndexCase{DataType::LONGITUDE, 16, 1},
                                           DoubleIndexCase{DataType::ALTITUDE, 1, 1}));

}  // namespace
}  // namespace KeyIndexTestFile
