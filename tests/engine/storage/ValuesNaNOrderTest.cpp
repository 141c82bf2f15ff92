// NaN in floating values objects: a NaN equals nothing, so each one is a value of its own,
// and it is kept after every number, so the numbers of its block stay sorted and findable.
// Stores built one value at a time and in bulk are searched, counted, dropped from,
// reloaded and checked; blocks written in the order older pods may hold (a NaN before
// numbers) are found by the check and sorted by its repair with every value and count kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ValueBlocksSupport.h"
#include "engine/storage/StructuredBlock.h"
#include "engine/storage/ValueLocator.h"
#include "engine/values/IntegrityReport.h"
#include "support/CountedEntries.h"

namespace ValuesNaNOrderTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFF;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A NaN of another sign and payload than kNaN: NaNs differ in their bytes, not their order.
double OtherNaN() {
    uint64_t bits = 0xFFF8000000000123ull;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

Value Make(DataType type, double x) {
    if (type == DataType::FLOAT) return Value::FromFloat(static_cast<float>(x));
    return Value::FromDouble(x, type);
}

uint64_t Bits(const Value& v) {
    uint64_t bits = 0;
    std::memcpy(&bits, v.RawData(), 8);
    return v.Type() == DataType::FLOAT ? bits & 0xFFFFFFFFull : bits;
}

bool IsNaN(const Value& v) { return std::isnan(v.ToDouble()); }

bool Checks(ValuesBlockManager& m, std::string* text) {
    IntegrityReport report;
    const bool ok = m.CheckIntegrity(&report);
    *text = report.text;
    return ok && report.text.empty();
}

// Every stored block under its own index, so the locators handed out still name the values.
std::unique_ptr<ValuesObject> Reloaded(ValuesObject& from, DataType type, uint8_t hash1, uint8_t hash2) {
    auto fresh = std::make_unique<ValuesObject>(type, hash1, hash2);
    for (uint32_t i = 1; i <= from.owner.ContentBlocks(); ++i) fresh->owner.SeedBlock(from.owner.Content(i));
    fresh->manager->LoadBlocks(-1);
    return fresh;
}

struct NaNCase {
    const char* name;
    DataType type;
    uint8_t hash1;
    uint8_t hash2;
    std::vector<double> values;  // added in this order, value i with 1 + i % 3 references
};

std::vector<double> ManyWithNaN() {
    std::vector<double> out;
    for (int i = 0; i < 3000; ++i) {
        double x = (i * 7919 % 2000 - 1000) * 0.25;
        if (i % 37 == 3) x = kNaN;
        if (i % 53 == 5) x = OtherNaN();
        if (i % 101 == 7) x = i % 2 ? kInf : -kInf;
        if (i % 89 == 9) x = i % 2 ? 0.0 : -0.0;
        out.push_back(x);
    }
    return out;
}

// What the store must hold: numbers equal under "Equals" in one chain share an entry; each
// NaN is an entry of its own.
struct Model {
    std::vector<int> entryOf;  // per value added
    std::vector<uint64_t> references;  // per entry
    std::vector<bool> isNaN;  // per entry
};

Model Expected(const NaNCase& c, ValuesBlockManager& m) {
    Model model;
    std::vector<std::tuple<uint32_t, double, int>> numbers;  // slot, value, entry
    for (size_t i = 0; i < c.values.size(); ++i) {
        Value v = Make(c.type, c.values[i]);
        const double x = v.ToDouble();
        int entry = -1;
        if (!std::isnan(x)) {
            const uint32_t slot = m.SlotOfValue(&v);
            for (const auto& [s, y, e] : numbers)
                if (s == slot && y == x) entry = e;
            if (entry < 0) numbers.emplace_back(slot, x, static_cast<int>(model.references.size()));
        }
        if (entry < 0) {
            entry = static_cast<int>(model.references.size());
            model.references.push_back(0);
            model.isNaN.push_back(std::isnan(x));
        }
        model.entryOf.push_back(entry);
        model.references[static_cast<size_t>(entry)] += 1 + i % 3;
    }
    return model;
}

// Every entry answers as the model says: by locator, and numbers by value as well.
void ExpectHolds(ValuesBlockManager& m, const NaNCase& c, const Model& model, const std::vector<uint64_t>& locators,
                 const std::vector<bool>& dropped, const char* step) {
    SCOPED_TRACE(step);
    uint64_t total = 0;
    int entries = 0;
    for (size_t e = 0; e < model.references.size(); ++e) {
        if (dropped[e]) continue;
        total += model.references[e];
        ++entries;
    }
    EXPECT_EQ(CountedEntries(m), entries);
    EXPECT_EQ(m.GetReferenceCount(nullptr), total);
    for (size_t i = 0; i < c.values.size(); ++i) {
        const size_t e = static_cast<size_t>(model.entryOf[i]);
        Value probe = Make(c.type, c.values[i]);
        probe.SetOp(CompareOp::Equals);
        std::vector<LocatorCount> found;
        const uint32_t hits = m.FindValues(&probe, found);
        std::unique_ptr<Value> stored = m.ValueByLocator(locators[e]);
        if (dropped[e]) {
            EXPECT_FALSE(stored) << i;
            EXPECT_EQ(hits, 0u) << i;
            continue;
        }
        ASSERT_TRUE(stored) << i;
        EXPECT_EQ(stored->RefCount(), model.references[e]) << i;
        if (model.isNaN[e]) {
            // Found by locator only, with the bytes it was added with.
            EXPECT_EQ(Bits(*stored), Bits(Make(c.type, c.values[i]))) << i;
            EXPECT_EQ(hits, 0u) << i;
            EXPECT_EQ(m.GetReferenceCount(&probe), 0u) << i;
            continue;
        }
        EXPECT_EQ(stored->ToDouble(), probe.ToDouble()) << i;
        ASSERT_EQ(hits, 1u) << i << " " << c.values[i];
        EXPECT_EQ(found[0].locator, locators[e]) << i;
        EXPECT_EQ(found[0].count, model.references[e]) << i;
        EXPECT_EQ(m.GetReferenceCount(&probe), model.references[e]) << i;
    }
}

class ValuesNaNOrder : public ::testing::TestWithParam<NaNCase> {};

TEST_P(ValuesNaNOrder, AddedOneAtATimeOrInBulkStaySearchableThroughDropsAndReload) {
    const NaNCase& c = GetParam();
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "bulk" : "one at a time");
        auto o = std::make_unique<ValuesObject>(c.type, c.hash1, c.hash2);
        const Model model = Expected(c, *o->manager);
        std::vector<Value> values;
        for (size_t i = 0; i < c.values.size(); ++i) {
            values.push_back(Make(c.type, c.values[i]));
            values.back().SetRefCount(static_cast<uint32_t>(1 + i % 3));
        }
        if (bulk) {
            std::vector<Value*> ptrs;
            for (Value& v : values) ptrs.push_back(&v);
            std::vector<uint8_t> added;
            int fresh = 0;
            EXPECT_EQ(o->manager->AddValuesByChain(ptrs, 4, &added, &fresh), values.size());
            EXPECT_EQ(fresh, static_cast<int>(model.references.size()));
        } else {
            for (Value& v : values) ASSERT_TRUE(o->manager->AddValue(&v, kNoLimit, nullptr));
        }
        // Values of one entry share its locator.
        std::vector<uint64_t> locators(model.references.size(), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            uint64_t& l = locators[static_cast<size_t>(model.entryOf[i])];
            if (l == 0) l = values[i].Locator();
            EXPECT_EQ(values[i].Locator(), l) << i;
        }
        std::vector<bool> dropped(model.references.size(), false);
        std::string text;
        EXPECT_TRUE(Checks(*o->manager, &text)) << text;
        ExpectHolds(*o->manager, c, model, locators, dropped, "added");

        // Numbers again, one at a time: each finds its entry; no second copy is stored.
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (model.isNaN[static_cast<size_t>(model.entryOf[i])]) continue;
            Value again = Make(c.type, c.values[i]);
            bool isNew = false;  // in: search for an equal value first
            ASSERT_TRUE(o->manager->AddValue(&again, kNoLimit, &isNew));
            EXPECT_FALSE(isNew) << i << " " << c.values[i];
            EXPECT_EQ(again.Locator(), locators[static_cast<size_t>(model.entryOf[i])]) << i;
            Value back = Make(c.type, c.values[i]);
            ASSERT_TRUE(o->manager->RemoveValue(&back)) << i;
        }
        ExpectHolds(*o->manager, c, model, locators, dropped, "numbers added and removed again");

        // Every other entry dropped by its locator, NaNs included; a number by value too.
        for (size_t e = 0; e < model.references.size(); e += 2) {
            std::vector<LocatorCount> drop{{locators[e], static_cast<uint32_t>(model.references[e])}};
            int64_t removed = 0;
            EXPECT_TRUE(o->manager->DropReferences(drop, &removed)) << e;
            EXPECT_EQ(removed, 1) << e;
            dropped[e] = true;
        }
        for (size_t i = 0; i < c.values.size(); ++i) {
            const size_t e = static_cast<size_t>(model.entryOf[i]);
            if (dropped[e] || model.isNaN[e]) continue;
            Value gone = Make(c.type, c.values[i]);
            gone.SetRefCount(static_cast<uint32_t>(model.references[e]));
            ASSERT_TRUE(o->manager->RemoveValue(&gone)) << i;
            dropped[e] = true;
            break;
        }
        EXPECT_TRUE(Checks(*o->manager, &text)) << text;
        ExpectHolds(*o->manager, c, model, locators, dropped, "after drops");

        o = Reloaded(*o, c.type, c.hash1, c.hash2);
        EXPECT_TRUE(Checks(*o->manager, &text)) << text;
        ExpectHolds(*o->manager, c, model, locators, dropped, "reloaded");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValuesNaNOrder,
    ::testing::Values(
        NaNCase{"NaNFirst", DataType::DOUBLE, 1, 1, {kNaN, 1, 2, 3, -1, 0.5}},
        NaNCase{"NaNInTheMiddle", DataType::DOUBLE, 1, 1, {1, 2, kNaN, 0.5, 3, 1.5, 2, 0.25}},
        NaNCase{"NaNLast", DataType::DOUBLE, 1, 1, {3, 1, 2, kNaN}},
        NaNCase{"SeveralNaNs", DataType::DOUBLE, 1, 1, {kNaN, 5, OtherNaN(), 2, kNaN, 7, kNaN, 1, 9, 3, 5, 2}},
        NaNCase{"SignedZerosOneChain", DataType::DOUBLE, 1, 1, {0.0, -0.0, kNaN, -0.0, 1, -1, 0.0}},
        NaNCase{"SignedZerosApart", DataType::DOUBLE, 16, 1, {0.0, -0.0, kNaN, -0.0, 1, -1, 0.0}},
        NaNCase{"Infinities", DataType::LATITUDE, 1, 1, {kInf, -kInf, kNaN, 0, OtherNaN(), 1e308, -1e308, kInf}},
        NaNCase{"FloatsWithNaN", DataType::FLOAT, 1, 1, {kNaN, 2.5, -1, kInf, kNaN, -kInf, 0.0, -0.0, 2.5}},
        NaNCase{"ManyInOneChain", DataType::DOUBLE, 1, 1, ManyWithNaN()},
        NaNCase{"ManyOverChains", DataType::ALTITUDE, 16, 4, ManyWithNaN()},
        NaNCase{"ManyFloats", DataType::FLOAT, 4, 4, ManyWithNaN()}),
    [](const ::testing::TestParamInfo<NaNCase>& info) { return std::string(info.param.name); });

// ---- blocks in the order older pods may hold

struct StoredEntry {
    uint16_t id;
    uint32_t count;
    double x;
};

struct DamagedCase {
    const char* name;
    DataType type;
    std::vector<StoredEntry> entries;  // in stored order
    bool outOfOrder;
    // Numbers a missed search stored twice: the repair keeps both entries, which links may
    // name, and the check goes on reporting them.
    int duplicates;
};

// One values block of the only chain (1 x 1), written byte for byte.
std::vector<uint8_t> WriteBlock(const DamagedCase& c) {
    std::vector<uint8_t> block(kBlockSize, 0);
    StructuredBlockHeader h;
    h.signature = kValuesBlockSignature;
    h.count = static_cast<uint16_t>(c.entries.size());
    h.entrySize = 16;
    uint16_t nextId = 1;
    for (const StoredEntry& e : c.entries) {
        h.totalReferences += e.count;
        if (e.id >= nextId) nextId = static_cast<uint16_t>(e.id + 1);
    }
    h.nextId = nextId;
    h.Store(block.data());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        uint8_t* at = block.data() + kEntryAreaOffset + i * 16;
        std::memcpy(at, &c.entries[i].id, 2);
        std::memcpy(at + 4, &c.entries[i].count, 4);
        Value v = Make(c.type, c.entries[i].x);
        std::memcpy(at + 8, v.RawData(), c.type == DataType::FLOAT ? 4 : 8);
    }
    return block;
}

class DamagedValuesBlock : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedValuesBlock, CheckFindsItAndRepairKeepsEveryValueAndCount) {
    const DamagedCase& c = GetParam();
    const std::vector<uint8_t> bytes = WriteBlock(c);
    auto o = std::make_unique<ValuesObject>(c.type, 1, 1);
    const uint32_t blockIndex = 1;  // the first content block
    o->owner.SeedBlock(bytes.data());
    o->manager->LoadBlocks(-1);

    IntegrityReport found;
    EXPECT_EQ(o->manager->CheckIntegrity(&found), !c.outOfOrder) << found.text;
    EXPECT_EQ(found.text.find("out of order") != std::string::npos, c.outOfOrder) << found.text;

    IntegrityReport repair;
    repair.repair = 1;
    o->manager->CheckIntegrity(&repair);
    EXPECT_EQ(repair.fixes, c.outOfOrder ? 1u : 0u) << repair.text;

    uint64_t total = 0;
    for (const StoredEntry& e : c.entries) total += e.count;
    auto expectChecked = [&](ValuesBlockManager& m) {
        std::string text;
        EXPECT_EQ(Checks(m, &text), c.duplicates == 0) << text;
        EXPECT_EQ(text.find("out of order"), std::string::npos) << text;
        if (c.duplicates != 0) {
            EXPECT_NE(text.find("Found " + std::to_string(c.duplicates) + " duplicate values."), std::string::npos)
                << text;
        }
    };
    // The locators of the entries holding a number equal to x.
    auto equalTo = [&](double x) {
        std::vector<uint64_t> out;
        for (const StoredEntry& e : c.entries)
            if (Make(c.type, e.x).ToDouble() == Make(c.type, x).ToDouble()) out.push_back(MakeLocator(blockIndex, 0, 0, e.id));
        std::sort(out.begin(), out.end());
        return out;
    };
    auto expectWhole = [&](ValuesBlockManager& m, const char* step) {
        SCOPED_TRACE(step);
        expectChecked(m);
        EXPECT_EQ(CountedEntries(m), static_cast<int>(c.entries.size()));
        EXPECT_EQ(m.GetReferenceCount(nullptr), total);
        for (const StoredEntry& e : c.entries) {
            // The locators that links hold still name each value with its count.
            const uint64_t locator = MakeLocator(blockIndex, 0, 0, e.id);
            std::unique_ptr<Value> stored = m.ValueByLocator(locator);
            ASSERT_TRUE(stored) << e.id;
            EXPECT_EQ(Bits(*stored), Bits(Make(c.type, e.x))) << e.id;
            EXPECT_EQ(stored->RefCount(), e.count) << e.id;
            if (IsNaN(*stored)) continue;
            Value probe = Make(c.type, e.x);
            probe.SetOp(CompareOp::Equals);
            std::vector<LocatorCount> hits;
            m.FindValues(&probe, hits);
            std::vector<uint64_t> found;
            for (const LocatorCount& h : hits) {
                found.push_back(h.locator);
                if (h.locator == locator) {
                    EXPECT_EQ(h.count, e.count) << e.x;
                }
            }
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, equalTo(e.x)) << e.x;
        }
    };
    expectWhole(*o->manager, "repaired");
    o = Reloaded(*o, c.type, 1, 1);
    expectWhole(*o->manager, "reloaded");
    // Adds find what the block holds: no number is stored twice.
    for (const StoredEntry& e : c.entries) {
        Value again = Make(c.type, e.x);
        bool isNew = false;
        ASSERT_TRUE(o->manager->AddValue(&again, kNoLimit, &isNew));
        EXPECT_EQ(isNew, IsNaN(again)) << e.x;
        if (!isNew) {
            const std::vector<uint64_t> equal = equalTo(e.x);
            EXPECT_NE(std::find(equal.begin(), equal.end(), again.Locator()), equal.end()) << e.x;
        }
    }
    expectChecked(*o->manager);
}

// Older code put each NaN first in its block (it compared below every probe) and every
// number a search met a NaN for before it; the ids are those of the adds' order.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DamagedValuesBlock,
    ::testing::Values(
        DamagedCase{"NaNFirst", DataType::DOUBLE, {{4, 1, kNaN}, {1, 2, 1}, {2, 1, 2}, {3, 5, 3}}, true, 0},
        DamagedCase{"NumberBeforeNaN",
                    DataType::DOUBLE,
                    {{5, 1, 0.5}, {4, 3, kNaN}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}},
                    true,
                    0},
        // 0.5 and 0.7 went before the NaN, and a search for 1 then turned left at it.
        DamagedCase{"NumberStoredTwice",
                    DataType::DOUBLE,
                    {{4, 1, 0.5}, {5, 2, 0.7}, {6, 3, 1}, {3, 1, kNaN}, {1, 4, 1}, {2, 1, 2}},
                    true,
                    1},
        DamagedCase{"NaNsAmongNumbers",
                    DataType::LONGITUDE,
                    {{7, 1, kNaN}, {3, 2, -2}, {6, 1, OtherNaN()}, {1, 1, 4}, {2, 9, 7}, {5, 1, kNaN}, {4, 1, 11}},
                    true,
                    0},
        DamagedCase{"InfinitiesAndZeros",
                    DataType::DOUBLE,
                    {{3, 1, kNaN}, {1, 1, -kInf}, {4, 1, -0.0}, {2, 1, kInf}},
                    true,
                    0},
        DamagedCase{"Floats", DataType::FLOAT, {{3, 1, kNaN}, {1, 4, -1}, {4, 1, kNaN}, {2, 1, 4}}, true, 0},
        DamagedCase{"NaNsAlreadyLast", DataType::DOUBLE, {{1, 1, -3}, {2, 1, 8}, {4, 2, kNaN}, {3, 1, OtherNaN()}},
                    false,
                    0}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace
}  // namespace ValuesNaNOrderTestFile
