// The chain-at-a-time bulk add of a values object against AddValue one value at a time on
// a twin object: the same answers per value, stored values, counts and lookups, a clean
// check and a covering index; then removals and further adds, one at a time and in bulk,
// keep both alike, also after the blocks are loaded by a fresh manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ValueBlocksSupport.h"
#include "engine/values/IntegrityReport.h"
#include "support/CountedEntries.h"

namespace ValuesBulkAddTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFF;

// A batch entry: a value with its references, or a hole (a null pointer in the batch).
struct Item {
    bool hole = false;
    Value value;
};

using Maker = std::function<std::vector<Item>(int round)>;

struct BulkCase {
    const char* name;
    DataType type;
    uint8_t hash1;
    uint8_t hash2;
    // Values added one at a time to both objects before the bulk add (round 0).
    Maker before;
    Maker batch;
};

Item With(Value v, uint32_t refs) {
    v.SetRefCount(refs);
    return Item{false, std::move(v)};
}

// Each value with refs references, as the list a bulk add takes.
std::vector<Value*> WithRefs(std::vector<Value>& values, uint32_t refs) {
    std::vector<Value*> ptrs;
    for (Value& v : values) {
        v.SetRefCount(refs);
        ptrs.push_back(&v);
    }
    return ptrs;
}

std::string Bytes(Value& v) {
    if (v.Type() == DataType::STRING) return v.Text();
    return std::string(static_cast<const char*>(v.RawData()), 8);
}

// Every stored value as (bytes, references), in a fixed order.
std::vector<std::pair<std::string, uint32_t>> Stored(ValuesBlockManager& m) {
    std::vector<std::unique_ptr<Value>> all;
    for (StructuredBlock* b : m.PlacedBlocks()) static_cast<ValuesBlock*>(b)->CollectValues(all, nullptr);
    std::vector<std::pair<std::string, uint32_t>> out;
    for (auto& v : all) out.emplace_back(Bytes(*v), v->RefCount());
    std::sort(out.begin(), out.end());
    return out;
}

class Twins {
public:
    explicit Twins(const BulkCase& c)
        : c_(c),
          single_(std::make_unique<ValuesObject>(c.type, c.hash1, c.hash2)),
          bulk_(std::make_unique<ValuesObject>(c.type, c.hash1, c.hash2)) {}

    void OneByOne(std::vector<Item> items) {
        for (int side = 0; side < 2; ++side) {
            std::vector<Item> copy = items;
            for (Item& it : copy) {
                if (it.hole) continue;
                bool isNew = false;
                Object(side).AddValue(&it.value, kNoLimit, &isNew);
            }
        }
    }

    // The batch both ways; every per-value answer must agree.
    void Bulk(const std::vector<Item>& items) {
        std::vector<Item> one = items, many = items;
        std::vector<uint8_t> want(items.size(), 0);
        int wantNew = 0;
        for (size_t i = 0; i < one.size(); ++i) {
            if (one[i].hole) continue;
            bool isNew = false;
            want[i] = single_->manager->AddValue(&one[i].value, kNoLimit, &isNew) ? 1 : 0;
            if (want[i] && isNew) ++wantNew;
        }
        std::vector<Value*> ptrs;
        for (Item& it : many) ptrs.push_back(it.hole ? nullptr : &it.value);
        std::vector<uint8_t> added;
        std::vector<uint64_t> locators;
        int newCount = 0;
        const uint32_t answered = bulk_->manager->AddValuesByChain(ptrs, 4, &added, &newCount, &locators);
        ASSERT_EQ(added, want);
        ASSERT_EQ(locators.size(), many.size());
        EXPECT_EQ(answered, static_cast<uint32_t>(std::count(want.begin(), want.end(), uint8_t{1})));
        EXPECT_EQ(newCount, wantNew);
        for (size_t i = 0; i < many.size(); ++i) {
            if (!added[i]) {
                EXPECT_EQ(locators[i], 0u) << i;
                continue;
            }
            Value& v = many[i].value;
            // The locator handed back is the one the Value was given.
            EXPECT_EQ(locators[i], v.Locator()) << i;
            // The locator names the stored value of its very bytes; the operator is the
            // caller's again.
            EXPECT_EQ(v.Op(), one[i].value.Op()) << i;
            std::unique_ptr<Value> stored = bulk_->manager->ValueByLocator(v.Locator());
            ASSERT_TRUE(stored) << i;
            Value probe = v;
            probe.SetOp(CompareOp::EqualsCaseSensitive);
            if (!std::isnan(probe.Type() == DataType::STRING ? 0.0 : probe.ToDouble())) {
                EXPECT_EQ(probe.CompareRaw(stored->RawData()), 0) << i;
            }
            // Later adds of the batch (other types, one at a time) may add to it.
            EXPECT_GE(v.ResultCount(), v.RefCount()) << i;
            EXPECT_LE(v.ResultCount(), stored->RefCount()) << i;
        }
    }

    void ExpectAlike(const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Stored(*bulk_->manager), Stored(*single_->manager));
        EXPECT_EQ(CountedEntries(bulk_->manager), CountedEntries(single_->manager));
        EXPECT_EQ(bulk_->manager->entryCount.load(), single_->manager->entryCount.load());
        EXPECT_EQ(bulk_->manager->GetReferenceCount(nullptr), single_->manager->GetReferenceCount(nullptr));
        EXPECT_EQ(bulk_->manager->fullCount.load() + bulk_->manager->partialCount.load(),
                  static_cast<int32_t>(bulk_->manager->AllBlocksSize()));
        EXPECT_TRUE(bulk_->manager->ValueIndexCovers());
        IntegrityReport report;
        EXPECT_TRUE(bulk_->manager->CheckIntegrity(&report)) << report.text;
        // Lookups by value: references and finds agree for every value either holds.
        std::vector<std::unique_ptr<Value>> all;
        for (StructuredBlock* b : single_->manager->PlacedBlocks())
            static_cast<ValuesBlock*>(b)->CollectValues(all, nullptr);
        for (auto& v : all) {
            if (v->Type() != DataType::STRING && std::isnan(v->ToDouble())) continue;
            for (CompareOp op : {CompareOp::Equals, CompareOp::EqualsCaseSensitive}) {
                Value probe = *v;
                probe.SetOp(op);
                EXPECT_EQ(bulk_->manager->GetReferenceCount(&probe), single_->manager->GetReferenceCount(&probe));
                std::vector<LocatorCount> a, b;
                EXPECT_EQ(bulk_->manager->FindValues(&probe, a), single_->manager->FindValues(&probe, b));
            }
        }
    }

    // Drops every third value's references by value and every fifth by locator, on both.
    void DropSome() {
        std::vector<std::unique_ptr<Value>> all;
        for (StructuredBlock* b : single_->manager->PlacedBlocks())
            static_cast<ValuesBlock*>(b)->CollectValues(all, nullptr);
        std::sort(all.begin(), all.end(), [](auto& x, auto& y) { return Bytes(*x) < Bytes(*y); });
        for (size_t i = 0; i < all.size(); ++i) {
            Value& v = *all[i];
            if (v.Type() != DataType::STRING && std::isnan(v.ToDouble())) continue;
            for (int side = 0; side < 2; ++side) {
                ValuesBlockManager& m = Object(side);
                Value probe = v;
                probe.SetOp(CompareOp::EqualsCaseSensitive);
                if (i % 3 == 0) {
                    probe.SetRefCount(1);
                    EXPECT_TRUE(m.RemoveValue(&probe)) << i;
                } else if (i % 5 == 0) {
                    std::vector<LocatorCount> found;
                    ASSERT_EQ(m.FindValues(&probe, found), 1u) << i;
                    std::vector<LocatorCount> drop{{found[0].locator, v.RefCount()}};
                    int64_t removed = 0;
                    EXPECT_TRUE(m.DropReferences(drop, &removed)) << i;
                }
            }
        }
    }

    // The bulk object's blocks under a fresh manager, which fills its index when first asked.
    void Reload() {
        single_ = Reloaded(*single_);
        bulk_ = Reloaded(*bulk_);
    }

private:
    ValuesBlockManager& Object(int side) { return side == 0 ? *single_->manager : *bulk_->manager; }

    std::unique_ptr<ValuesObject> Reloaded(ValuesObject& from) {
        auto fresh = std::make_unique<ValuesObject>(c_.type, c_.hash1, c_.hash2);
        for (StructuredBlock* b : from.manager->PlacedBlocks()) fresh->owner.SeedBlock(b->data);
        fresh->manager->LoadBlocks(-1);
        return fresh;
    }

    const BulkCase& c_;
    std::unique_ptr<ValuesObject> single_;
    std::unique_ptr<ValuesObject> bulk_;
};

class ValuesBulkAdd : public ::testing::TestWithParam<BulkCase> {};

TEST_P(ValuesBulkAdd, MatchesOneAtATimeThroughDropsAddsAndReload) {
    const BulkCase& c = GetParam();
    Twins twins(c);
    twins.OneByOne(c.before(0));
    twins.Bulk(c.batch(0));
    twins.ExpectAlike("first bulk add");
    twins.DropSome();
    twins.ExpectAlike("after drops");
    twins.OneByOne(c.batch(1));
    twins.Bulk(c.batch(2));
    twins.ExpectAlike("more adds");
    twins.Reload();
    twins.Bulk(c.batch(3));
    twins.ExpectAlike("bulk add after reload");
}

std::vector<Item> None(int) { return {}; }

// Distinct integers, the fast path into empty chains; each round a new range and part of the last.
std::vector<Item> Integers(int round) {
    std::vector<Item> out;
    for (int i = 0; i < 20000; ++i) out.push_back(With(Value::FromInt64(round * 15000 + i, DataType::INTEGER), 1));
    return out;
}

// Few distinct values met many times, with holes, several references, and values the
// store refuses (no references).
std::vector<Item> Repeats(int round) {
    std::vector<Item> out;
    for (int i = 0; i < 6000; ++i) {
        if (i % 97 == 0) out.push_back(Item{true, Value()});
        out.push_back(With(Value::FromInt64((i * 7 + round) % 400 - 200, DataType::CURRENCY), 1 + i % 3));
        if (i % 250 == 0) out.push_back(With(Value::FromInt64(5, DataType::CURRENCY), 0));
    }
    return out;
}

std::vector<Item> RepeatsBefore(int) {
    std::vector<Item> out;
    for (int i = -200; i < 200; i += 3) out.push_back(With(Value::FromInt64(i, DataType::CURRENCY), 2));
    return out;
}

// Texts that differ only in letter case, each a value of its own; lengths spread over
// several entry sizes; a text too long for the store is refused.
std::vector<Item> Texts(int round) {
    std::vector<Item> out;
    for (int i = 0; i < 5000; ++i) {
        const int n = (i * 13 + round * 5) % 1500;
        std::string t = "Name-" + std::to_string(n) + std::string(static_cast<size_t>(n % 7) * 23, 'x');
        if (i % 2) std::transform(t.begin(), t.end(), t.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
        out.push_back(With(Value::FromText(t, DataType::STRING), 1));
        if (i % 1000 == 0) {
            // Cut to 4000 bytes, one more than the store takes.
            out.push_back(With(Value::FromText(std::string(4100, 'b'), DataType::STRING), 1));
        }
    }
    return out;
}

std::vector<Item> TextsBefore(int) {
    std::vector<Item> out;
    for (int n = 0; n < 1500; n += 4) out.push_back(With(Value::FromText("name-" + std::to_string(n) + std::string(static_cast<size_t>(n % 7) * 23, 'X'), DataType::STRING), 1));
    return out;
}

// Texts sharing their first 8 folded bytes (one order key) over several entry sizes, in
// either case and repeated; and short texts (whole in their order key) in either case.
std::vector<Item> SharedPrefixTexts(int round) {
    std::vector<Item> out;
    for (int i = 0; i < 4000; ++i) {
        const int n = (i * 7 + round * 11) % 900;
        std::string t = std::string(i % 3 ? "note 1a2" : "NOTE 1A2") + std::to_string(n % 37) +
                        std::string(static_cast<size_t>(n % 5) * 9, static_cast<char>('a' + n % 26));
        if (i % 4 == 1) std::transform(t.begin(), t.end(), t.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
        out.push_back(With(Value::FromText(t, DataType::STRING), 1 + i % 2));
        if (i % 5 == 0) out.push_back(With(Value::FromText(i % 10 ? "p" + std::to_string(n % 50) : "P" + std::to_string(n % 50), DataType::STRING), 1));
    }
    return out;
}

std::vector<Item> SharedPrefixBefore(int) {
    std::vector<Item> out;
    for (int n = 0; n < 37; n += 3) out.push_back(With(Value::FromText("Note 1A2" + std::to_string(n) + "aaaaaaaaa", DataType::STRING), 1));
    for (int n = 0; n < 50; n += 7) out.push_back(With(Value::FromText("p" + std::to_string(n), DataType::STRING), 1));
    return out;
}

// Zeros of either sign (equal, apart only where their chains differ), repeats and spread
// values.
std::vector<Item> Doubles(int round) {
    std::vector<Item> out;
    for (int i = 0; i < 4000; ++i) {
        double x = (i % 1200 - 600) * 0.37 + round;
        if (i % 50 == 0) x = -0.0;
        if (i % 50 == 1) x = 0.0;
        out.push_back(With(Value::FromDouble(x, DataType::DOUBLE), 1 + i % 2));
    }
    return out;
}

// NaNs of both signs and infinities among them: each NaN stored anew after the numbers of
// its block, whose merges and searches still find every number.
std::vector<Item> DoublesWithNaN(int round) {
    std::vector<Item> out = Doubles(round);
    uint64_t negative = 0xFFF8000000000000ull;
    double otherNaN;
    std::memcpy(&otherNaN, &negative, sizeof otherNaN);
    for (size_t i = static_cast<size_t>(round); i < out.size(); i += 61) {
        const double x = i % 3 == 0 ? std::numeric_limits<double>::quiet_NaN()
                         : i % 3 == 1 ? otherNaN
                                      : (i % 2 ? 1 : -1) * std::numeric_limits<double>::infinity();
        out[i] = With(Value::FromDouble(x, DataType::DOUBLE), 1 + i % 2);
    }
    return out;
}

// Enough of the above for one chain's run to be dealt into buckets before it is sorted
// (about twice the shortest run dealt): signs, zeros of either sign, infinities and NaNs among repeats.
std::vector<Item> ManyDoubles(int round) {
    std::vector<Item> out;
    for (int part = 0; part < 2; ++part) {
        for (Item& it : DoublesWithNaN(round * 2 + part)) out.push_back(std::move(it));
    }
    return out;
}

std::vector<Item> Latitudes(int round) {
    std::vector<Item> out = Doubles(round);
    // Other members of the family go one at a time.
    for (int i = 0; i < 200; ++i) out.push_back(With(Value::FromDouble(i * 0.5, DataType::LATITUDE), 1));
    return out;
}

// Singles: repeats, zeros of either sign, infinities and NaNs of both signs (each NaN
// stored anew after the numbers of its block).
std::vector<Item> Floats(int round) {
    std::vector<Item> out;
    uint32_t negative = 0xFFC00000u;
    float otherNaN;
    std::memcpy(&otherNaN, &negative, sizeof otherNaN);
    for (int i = 0; i < 3000; ++i) {
        float x = static_cast<float>((i + round) % 700 - 350) * 0.25f;
        if (i % 50 == 0) x = -0.0f;
        if (i % 50 == 1) x = 0.0f;
        if (i % 61 == 2) x = i % 2 ? std::numeric_limits<float>::quiet_NaN() : otherNaN;
        if (i % 97 == 3) x = (i % 2 ? 1 : -1) * std::numeric_limits<float>::infinity();
        out.push_back(With(Value::FromFloat(x), 1 + i % 2));
    }
    return out;
}

std::vector<Item> FloatsBefore(int) {
    std::vector<Item> out;
    for (int i = 0; i < 700; i += 13) out.push_back(With(Value::FromFloat(static_cast<float>(i - 350) * 0.25f), 1));
    out.push_back(With(Value::FromFloat(std::numeric_limits<float>::quiet_NaN()), 1));
    return out;
}

// Many values into one chain whose blocks already hold some: merges into partly filled
// blocks, then fresh ones.
std::vector<Item> OneChain(int round) {
    std::vector<Item> out;
    for (int i = 0; i < 3000; ++i) out.push_back(With(Value::FromInt64((i * 31 + round * 17) % 5000, DataType::DATETIME), 1));
    return out;
}

std::vector<Item> OneChainBefore(int) {
    std::vector<Item> out;
    for (int i = 0; i < 5000; i += 9) out.push_back(With(Value::FromInt64(i, DataType::DATETIME), 1));
    return out;
}

// More values than the bulk add builds records for at a time (a batch of chains after
// another), few of them distinct, in several references each.
std::vector<Item> ManyRecords(int round) {
    std::vector<Item> out;
    for (int i = 0; i < 140000; ++i)
        out.push_back(With(Value::FromInt64((i * 7919 + round * 13) % 3000, DataType::INTEGER), 1 + i % 2));
    return out;
}

std::vector<Item> ManyRecordsBefore(int) {
    std::vector<Item> out;
    for (int i = 0; i < 3000; i += 11) out.push_back(With(Value::FromInt64(i, DataType::INTEGER), 1));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValuesBulkAdd,
    ::testing::Values(BulkCase{"DistinctIntegersEmptyStore", DataType::INTEGER, 16, 16, None, Integers},
                      BulkCase{"RepeatsHolesAndRefusals", DataType::CURRENCY, 4, 4, RepeatsBefore, Repeats},
                      BulkCase{"TextsOfEitherCaseOneChain", DataType::STRING, 1, 1, TextsBefore, Texts},
                      BulkCase{"TextsOfEitherCaseManyChains", DataType::STRING, 16, 8, TextsBefore, Texts},
                      BulkCase{"TextsOfOnePrefixOneChain", DataType::STRING, 1, 1, SharedPrefixBefore, SharedPrefixTexts},
                      BulkCase{"TextsOfOnePrefixManyChains", DataType::STRING, 8, 4, SharedPrefixBefore, SharedPrefixTexts},
                      // Texts of two first letters crowd into two rows of a wide grid.
                      BulkCase{"TextsOfOnePrefixWideGrid", DataType::STRING, 20, 20, SharedPrefixBefore, SharedPrefixTexts},
                      BulkCase{"DoublesOneChain", DataType::DOUBLE, 1, 1, None, Doubles},
                      BulkCase{"DoublesZerosApart", DataType::DOUBLE, 16, 1, None, Doubles},
                      BulkCase{"DoublesWithNaNOneChain", DataType::DOUBLE, 1, 1, DoublesWithNaN, DoublesWithNaN},
                      BulkCase{"DoublesWithNaNManyChains", DataType::DOUBLE, 16, 4, DoublesWithNaN, DoublesWithNaN},
                      BulkCase{"ManyDoublesOneChain", DataType::DOUBLE, 1, 1, DoublesWithNaN, ManyDoubles},
                      BulkCase{"DoubleFamily", DataType::DOUBLE, 4, 2, None, Latitudes},
                      BulkCase{"FloatsOneChain", DataType::FLOAT, 1, 1, FloatsBefore, Floats},
                      BulkCase{"FloatsManyChains", DataType::FLOAT, 4, 4, FloatsBefore, Floats},
                      BulkCase{"MergesIntoHeldBlocks", DataType::DATETIME, 1, 1, OneChainBefore, OneChain},
                      BulkCase{"RecordsInBatchesOfChains", DataType::INTEGER, 16, 16, ManyRecordsBefore, ManyRecords},
                      // One chain's run longer than a batch.
                      BulkCase{"OneChainLongerThanABatch", DataType::INTEGER, 1, 1, ManyRecordsBefore, ManyRecords}),
    [](const ::testing::TestParamInfo<BulkCase>& info) { return std::string(info.param.name); });

// Later batches merge into the block the first one left partly filled: new values before
// every held one, between them, side by side and after them all, over several merges. The
// block stays in order (the check reads it), and every value is found at its own locator.
TEST(ValuesBulkAddEdges, MergesIntoAHeldBlockInItsOrder) {
    struct Case {
        DataType type;
        std::vector<std::vector<std::string>> batches;
    };
    const Case cases[] = {
        {DataType::INTEGER, {{"10", "20", "30", "40"}, {"5", "15", "16", "45"}, {"1", "17", "35", "99", "-3"}}},
        {DataType::STRING, {{"bb", "dd", "ff"}, {"AA", "cc", "CC", "gg"}, {"Bb", "ee", "aa", "zz"}}},
    };
    for (const Case& c : cases) {
        ValuesObject o(c.type, 1, 1);
        std::vector<std::vector<Value>> kept;
        size_t stored = 0;
        for (const auto& texts : c.batches) {
            std::vector<Value> values;
            for (const std::string& t : texts) values.push_back(Value::FromText(t, c.type));
            std::vector<Value*> ptrs = WithRefs(values, 1);
            std::vector<uint8_t> added;
            int fresh = 0;
            EXPECT_EQ(o.manager->AddValuesByChain(ptrs, 1, &added, &fresh), texts.size());
            EXPECT_EQ(fresh, static_cast<int>(texts.size()));
            stored += texts.size();
            kept.push_back(std::move(values));
        }
        EXPECT_EQ(o.manager->AllBlocksSize(), 1u) << "every batch merged into the first block";
        EXPECT_EQ(CountedEntries(o.manager), static_cast<int>(stored));
        std::set<uint64_t> locators;
        for (const auto& batch : kept) {
            for (const Value& v : batch) {
                Value probe = Value::FromValue(v);
                std::vector<LocatorCount> found;
                ASSERT_EQ(o.manager->FindValues(&probe, found), 1u) << v.ToText(nullptr);
                EXPECT_EQ(found[0].locator, v.Locator()) << v.ToText(nullptr);
                locators.insert(v.Locator());
            }
        }
        EXPECT_EQ(locators.size(), stored);
        IntegrityReport report;
        EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
    }
}

// An empty batch and a batch of holes change nothing.
TEST(ValuesBulkAddEdges, EmptyAndHolesOnly) {
    ValuesObject o(DataType::INTEGER, 4, 4);
    std::vector<uint8_t> added{1, 1};
    int fresh = 0;
    EXPECT_EQ(o.manager->AddValuesByChain({}, 4, &added, &fresh), 0u);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(o.manager->AddValuesByChain({nullptr, nullptr}, 4, &added, &fresh), 0u);
    EXPECT_EQ(added, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(o.manager->AllBlocksSize(), 0u);
}

// A NaN equals nothing, itself included: each one is stored as a value of its own.
TEST(ValuesBulkAddEdges, EachNaNStoredAlone) {
    ValuesObject o(DataType::DOUBLE, 4, 4);
    std::vector<Value> values;
    for (int i = 0; i < 10; ++i) values.push_back(Value::FromDouble(std::numeric_limits<double>::quiet_NaN(), DataType::DOUBLE));
    std::vector<Value*> ptrs = WithRefs(values, 2);
    std::vector<uint8_t> added;
    int fresh = 0;
    EXPECT_EQ(o.manager->AddValuesByChain(ptrs, 4, &added, &fresh), 10u);
    EXPECT_EQ(fresh, 10);
    EXPECT_EQ(CountedEntries(o.manager), 10);
    EXPECT_EQ(o.manager->GetReferenceCount(nullptr), 20u);
    std::set<uint64_t> locators;
    for (Value& v : values) locators.insert(v.Locator());
    EXPECT_EQ(locators.size(), 10u);
    EXPECT_EQ(locators.count(0), 0u);
}

// Bulk adds side by side on one object (the table load's consumers do that): overlapping
// batches, also meeting single adds, store each value once with every reference counted;
// a text's two spellings are two values.
TEST(ValuesBulkAddEdges, ConcurrentBulkAddsStoreEachValueOnce) {
    for (const DataType type : {DataType::INTEGER, DataType::STRING}) {
        ValuesObject o(type, 4, 4);
        constexpr int kThreads = 4, kValues = 3000;
        auto make = [type](int i) {
            return type == DataType::STRING ? Value::FromText((i % 2 ? "Item " : "ITEM ") + std::to_string(i / 2), type)
                                            : Value::FromInt64(i / 2, type);
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::vector<Value> values;
                for (int i = t * 500; i < t * 500 + kValues; ++i) values.push_back(make(i));
                std::vector<Value*> ptrs = WithRefs(values, 1);
                std::vector<uint8_t> added;
                int fresh = 0;
                if (t == kThreads - 1) {
                    for (Value* v : ptrs) {
                        bool isNew = false;
                        o.manager->AddValue(v, kNoLimit, &isNew);
                    }
                } else {
                    EXPECT_EQ(o.manager->AddValuesByChain(ptrs, 2, &added, &fresh), static_cast<uint32_t>(kValues));
                }
            });
        }
        for (std::thread& th : threads) th.join();
        // Integer i/2 came from each thread whose range held i or its twin; a text from
        // each whose range held i.
        const bool texts = type == DataType::STRING;
        std::vector<uint32_t> want((kThreads - 1) * 500 + kValues, 0);
        for (int t = 0; t < kThreads; ++t)
            for (int i = t * 500; i < t * 500 + kValues; ++i) ++want[static_cast<size_t>(i)];
        uint64_t total = 0;
        for (size_t i = 0; i + 1 < want.size(); i += 2) {
            for (size_t k = i; k < i + (texts ? 2 : 1); ++k) {
                Value probe = make(static_cast<int>(k));
                const uint32_t refs = texts ? want[k] : want[i] + want[i + 1];
                EXPECT_EQ(o.manager->GetReferenceCount(&probe), refs) << k;
                std::vector<LocatorCount> found;
                EXPECT_EQ(o.manager->FindValues(&probe, found), 1u) << k;
                probe.SetOp(CompareOp::Equals);
                found.clear();
                EXPECT_EQ(o.manager->FindValues(&probe, found), texts ? 2u : 1u) << k;
                total += refs;
            }
        }
        EXPECT_EQ(o.manager->GetReferenceCount(nullptr), total);
        EXPECT_EQ(CountedEntries(o.manager), static_cast<int>(texts ? want.size() : want.size() / 2));
        EXPECT_TRUE(o.manager->ValueIndexCovers());
        IntegrityReport report;
        EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
    }
}

// An object that cannot grow: the values that found no block are refused, none half stored.
TEST(ValuesBulkAddEdges, ObjectThatCannotGrowRefusesTheRest) {
    ValuesObject o(DataType::INTEGER, 1, 1);
    o.owner.growLimit = 2;
    std::vector<Value> values;
    for (int i = 0; i < 1000; ++i) values.push_back(Value::FromInt64(i, DataType::INTEGER));
    std::vector<Value*> ptrs = WithRefs(values, 1);
    std::vector<uint8_t> added;
    int fresh = 0;
    const uint32_t n = o.manager->AddValuesByChain(ptrs, 4, &added, &fresh);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 1000u);
    EXPECT_EQ(static_cast<int>(n), fresh);
    EXPECT_EQ(CountedEntries(o.manager), static_cast<int>(n));
    for (size_t i = 0; i < values.size(); ++i) {
        Value probe = values[i];
        probe.SetOp(CompareOp::Equals);
        EXPECT_EQ(o.manager->GetReferenceCount(&probe), added[i] ? 1u : 0u) << i;
    }
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
}

}  // namespace

}  // namespace
}  // namespace ValuesBulkAddTestFile
