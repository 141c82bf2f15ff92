// The chain filters of a values object: an add looks a value up only where its chain's
// filter may hold it, so a filter that forgot a stored value would store it twice. Adds
// through the filters must find every known value, the one-at-a-time and the bulk path
// alike, without filling the value index; long chains of repeated values turn to the index.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ValueBlocksSupport.h"
#include "engine/storage/ChainFilter.h"
#include "support/CountedEntries.h"

namespace ChainFilterTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFF;

TEST(ChainFilter, HoldsEveryKeyAddedAndRarelyAnotherUntilCrowded) {
    for (const uint64_t sized : {1ull, 100ull, 4096ull, 50000ull}) {
        ChainFilter filter;
        EXPECT_FALSE(filter.Built());
        filter.Reset(sized);
        std::mt19937_64 rng(sized);
        std::vector<uint64_t> keys(2 * sized);
        for (uint64_t& k : keys) k = rng();
        // Index keys of numbers are raw bits: neighbours must not share bits.
        for (uint64_t i = 0; i < sized; ++i) keys[i] = i + 1;
        for (uint64_t k : keys) filter.Add(k);
        EXPECT_FALSE(filter.Crowded()) << sized << ": room for twice the keys it was sized for";
        for (uint64_t k : keys) ASSERT_TRUE(filter.MayHold(k)) << sized;
        uint64_t wrong = 0;
        constexpr uint64_t kProbes = 100000;
        for (uint64_t i = 0; i < kProbes; ++i) wrong += filter.MayHold(rng()) ? 1 : 0;
        EXPECT_LT(wrong, kProbes * 3 / 100) << sized << ": false yes";
        // Sized for up to 4 x sized (the line count is a power of two), at least one line.
        for (uint64_t i = 0; i < 2 * sized + 43; ++i) keys.push_back(rng());
        for (size_t i = 2 * sized; i < keys.size(); ++i) filter.Add(keys[i]);
        EXPECT_TRUE(filter.Crowded()) << sized;
        // Extended twice over: the old segments keep answering, the new take the rest.
        for (int round = 0; round < 2; ++round) {
            filter.Extend();
            EXPECT_FALSE(filter.Crowded());
            for (uint64_t i = filter.Keys(); i > 0; --i) keys.push_back(rng());
            for (size_t i = keys.size() - filter.Keys(); i < keys.size(); ++i) filter.Add(keys[i]);
        }
        EXPECT_EQ(filter.Keys(), keys.size());
        for (uint64_t k : keys) ASSERT_TRUE(filter.MayHold(k)) << sized << ": crowded or extended still holds";
        wrong = 0;
        for (uint64_t i = 0; i < kProbes; ++i) wrong += filter.MayHold(rng()) ? 1 : 0;
        EXPECT_LT(wrong, kProbes * 6 / 100) << sized << ": false yes over three segments";
        filter.Drop();
        EXPECT_FALSE(filter.Built());
    }
}

std::vector<Value*> Pointers(std::vector<Value>& values) {
    std::vector<Value*> out;
    for (Value& v : values) {
        v.SetRefCount(1);
        out.push_back(&v);
    }
    return out;
}

struct TypeCase {
    DataType type;
    Value (*make)(int i);
};

Value MakeText(int i) { return Value::FromText("Value_" + std::to_string(i), DataType::STRING); }
Value MakeInt(int i) { return Value::FromInt64(i * 7919LL - 40000, DataType::INTEGER); }
Value MakeDouble(int i) { return Value::FromDouble(i == 0 ? -0.0 : i * 0.37, DataType::DOUBLE); }
Value MakeFloat(int i) { return Value::FromFloat(i == 0 ? -0.0f : static_cast<float>(i) * 0.37f); }

const TypeCase kTypes[] = {{DataType::STRING, MakeText},
                           {DataType::INTEGER, MakeInt},
                           {DataType::DOUBLE, MakeDouble},
                           {DataType::FLOAT, MakeFloat}};

// Known values come back through both paths, interleaved with new ones, and each value is
// stored once with every reference; +0.0 finds -0.0. No step fills the value index.
TEST(ChainFilterAdds, FindKnownValuesOnBothPathsWithoutTheValueIndex) {
    constexpr int kKnown = 3000;
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ValuesObject o(c.type, 4, 4);
        std::vector<Value> first;
        for (int i = 0; i < kKnown; i += 2) first.push_back(c.make(i));
        std::vector<uint8_t> added;
        int fresh = 0;
        std::vector<Value*> firstPtrs = Pointers(first);
        o.manager->AddValuesByChain(firstPtrs, 4, &added, &fresh);
        ASSERT_EQ(fresh, kKnown / 2);
        // Odd values one at a time; then every value again in bulk and once more singly.
        for (int i = 1; i < kKnown; i += 2) {
            Value v = c.make(i);
            bool isNew = false;
            ASSERT_TRUE(o.manager->AddValue(&v, kNoLimit, &isNew));
            ASSERT_TRUE(isNew) << i;
        }
        std::vector<Value> again;
        for (int i = 0; i < kKnown; ++i) again.push_back(c.make(i));
        again.push_back(Value::FromValue(c.make(0)));
        std::vector<Value*> againPtrs = Pointers(again);
        fresh = 0;
        ASSERT_EQ(o.manager->AddValuesByChain(againPtrs, 4, &added, &fresh), static_cast<uint32_t>(kKnown + 1));
        EXPECT_EQ(fresh, 0) << "a known value stored again by the bulk add";
        for (int i = 0; i < kKnown; ++i) {
            Value v = c.make(i);
            bool isNew = false;
            ASSERT_TRUE(o.manager->AddValue(&v, kNoLimit, &isNew));
            ASSERT_FALSE(isNew) << "a known value stored again one at a time: " << i;
        }
        Value positiveZero = c.type == DataType::FLOAT ? Value::FromFloat(0.0f) : Value::FromDouble(0.0, c.type);
        if (c.type == DataType::FLOAT || c.type == DataType::DOUBLE) {
            bool isNew = false;
            ASSERT_TRUE(o.manager->AddValue(&positiveZero, kNoLimit, &isNew));
            EXPECT_FALSE(isNew) << "+0.0 beside -0.0";
        }
        EXPECT_EQ(o.manager->IndexedPairs(), 0u) << "the filters' lookups filled the value index";
        EXPECT_EQ(CountedEntries(o.manager), kKnown);
        for (int i = 0; i < kKnown; ++i) {
            Value probe = c.make(i);
            EXPECT_EQ(o.manager->GetReferenceCount(&probe), i == 0 ? 4u + (c.type == DataType::FLOAT ||
                                                                           c.type == DataType::DOUBLE)
                                                                    : 3u)
                << i;
        }
        IntegrityReport report;
        EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
    }
}

// One chain of many blocks whose values keep coming back: walks cost a block or more per
// lookup, so the adds turn to the value index, and go on finding every value.
TEST(ChainFilterAdds, LongChainsOfRepeatedValuesTurnToTheValueIndex) {
    constexpr int kDistinct = 20000;
    ValuesObject o(DataType::INTEGER, 1, 1);
    std::vector<Value> values;
    for (int i = 0; i < kDistinct; ++i) values.push_back(MakeInt(i));
    std::vector<Value*> ptrs = Pointers(values);
    std::vector<uint8_t> added;
    int fresh = 0;
    o.manager->AddValuesByChain(ptrs, 2, &added, &fresh);
    ASSERT_EQ(fresh, kDistinct);
    for (int round = 0; round < 2; ++round) {
        fresh = 0;
        ASSERT_EQ(o.manager->AddValuesByChain(ptrs, 2, &added, &fresh), static_cast<uint32_t>(kDistinct));
        EXPECT_EQ(fresh, 0);
    }
    EXPECT_GT(o.manager->IndexedPairs(), 0u) << "long walks kept on";
    EXPECT_TRUE(o.manager->ValueIndexCovers());
    EXPECT_EQ(CountedEntries(o.manager), kDistinct);
    for (int i = 0; i < kDistinct; i += 97) {
        Value probe = MakeInt(i);
        EXPECT_EQ(o.manager->GetReferenceCount(&probe), 3u) << i;
    }
}

// One chain grown value by value far past the size its filter is rebuilt at: the filter,
// rebuilt while small and extended after, still holds every value.
TEST(ChainFilterAdds, AFilterGrownByManyAddsHoldsEveryValue) {
    constexpr int kDistinct = 6000;
    ValuesObject o(DataType::DOUBLE, 1, 1);
    for (int i = 0; i < kDistinct; ++i) {
        Value v = MakeDouble(i + 1);
        bool isNew = false;
        ASSERT_TRUE(o.manager->AddValue(&v, kNoLimit, &isNew));
        ASSERT_TRUE(isNew) << i;
    }
    EXPECT_EQ(o.manager->IndexedPairs(), 0u);
    std::vector<Value> again;
    for (int i = 0; i < kDistinct; ++i) again.push_back(MakeDouble(i + 1));
    std::vector<Value*> ptrs = Pointers(again);
    std::vector<uint8_t> added;
    int fresh = 0;
    ASSERT_EQ(o.manager->AddValuesByChain(ptrs, 2, &added, &fresh), static_cast<uint32_t>(kDistinct));
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(CountedEntries(o.manager), kDistinct);
}

// Blocks loaded into a chain after its filter was built: their values must be found.
TEST(ChainFilterAdds, BlocksLoadedAfterTheFilterIsBuiltAreSearched) {
    ValuesObject original(DataType::INTEGER, 1, 1);
    constexpr int kDistinct = 2000;
    for (int i = 0; i < kDistinct; ++i) {
        Value v = MakeInt(i);
        ASSERT_TRUE(original.manager->AddValue(&v, kNoLimit, nullptr));
    }
    std::vector<StructuredBlock*> blocks = original.manager->PlacedBlocks();
    ASSERT_GT(blocks.size(), 2u);
    ValuesObject later(DataType::INTEGER, 1, 1);
    later.owner.SeedBlock(blocks[0]->data);
    later.manager->LoadBlocks(-1);
    // Builds the chain's filter from the first block alone.
    Value unseen = MakeInt(kDistinct + 5);
    ASSERT_TRUE(later.manager->AddValue(&unseen, kNoLimit, nullptr));
    for (size_t b = 1; b < blocks.size(); ++b) later.owner.SeedBlock(blocks[b]->data);
    later.manager->LoadBlocks(-1);
    for (int i = 0; i < kDistinct; ++i) {
        Value v = MakeInt(i);
        bool isNew = false;
        ASSERT_TRUE(later.manager->AddValue(&v, kNoLimit, &isNew));
        ASSERT_FALSE(isNew) << i;
    }
    EXPECT_EQ(CountedEntries(later.manager), kDistinct + 1);
}

// Reopened, a chain's filter is built only by the first single add whose walk finds
// nothing: known values found before it, a new value, and known and new values after it
// must each be stored once with every reference, in every type.
TEST(ChainFilterAdds, KnownValuesBeforeAndAfterTheFirstNewOneAreFoundOnceEach) {
    constexpr int kKnown = 1500;
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ValuesObject original(c.type, 2, 2);
        for (int i = 0; i < kKnown; ++i) {
            Value v = c.make(i);
            ASSERT_TRUE(original.manager->AddValue(&v, kNoLimit, nullptr)) << i;
        }
        ValuesObject o(c.type, 2, 2);
        for (StructuredBlock* b : original.manager->PlacedBlocks()) o.owner.SeedBlock(b->data);
        o.manager->LoadBlocks(-1);
        auto addSingly = [&](int i, bool wantNew) {
            Value v = c.make(i);
            bool isNew = false;  // asked: the add looks the value up
            ASSERT_TRUE(o.manager->AddValue(&v, kNoLimit, &isNew)) << i;
            ASSERT_EQ(isNew, wantNew) << i;
        };
        for (int i = 0; i < kKnown; i += 3) addSingly(i, false);
        for (int i = kKnown; i < kKnown + 40; ++i) addSingly(i, true);
        for (int i = 0; i < kKnown + 40; i += 2) addSingly(i, false);
        EXPECT_EQ(o.manager->IndexedPairs(), 0u) << "the filters' lookups filled the value index";
        EXPECT_EQ(CountedEntries(o.manager), kKnown + 40);
        for (int i = 0; i < kKnown + 40; ++i) {
            Value probe = c.make(i);
            const uint32_t want = 1 + (i < kKnown && i % 3 == 0) + (i % 2 == 0);
            ASSERT_EQ(o.manager->GetReferenceCount(&probe), want) << i;
        }
        IntegrityReport report;
        EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
    }
}

}  // namespace

}  // namespace
}  // namespace ChainFilterTestFile
