// New rows' cells added in bulk with their row keys beside the values, against one add per
// cell carrying its key: the same stored values and counts, the same links, the same marks
// left in each cell.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TagColumnSupport.h"

namespace TagColumnRowAddTestFile {
namespace {

struct RowAddCase {
    const char* name;
    DataType type;
    uint32_t rows;
    uint32_t distinct;        // values spread over the cells (0: every cell its own)
    uint32_t nullEvery;       // every n-th cell a null pointer, n+1-th a null value (0: none)
    bool caseTwins;           // texts differing only in case
    bool longTexts;           // some texts longer than the store takes
    uint32_t referenceLimit;  // the column refuses values with more references (0: none)
    bool heldBefore;          // the column already holds some values, some keys with two
    uint32_t failEvery;       // every n-th cell a value of another type, which the store refuses (0: none)
    uint32_t threads;
};

Value CellValue(const RowAddCase& c, uint32_t i, std::mt19937_64& rng) {
    const uint64_t pick = c.distinct ? rng() % c.distinct : i;
    if (c.failEvery && i % c.failEvery == c.failEvery - 1) {
        return c.type == DataType::STRING ? Value::FromInt64(static_cast<int64_t>(pick), DataType::INTEGER)
                                          : Value::FromText("t" + std::to_string(pick), DataType::STRING);
    }
    switch (c.type) {
        case DataType::STRING: {
            std::string text = "Cell" + std::to_string(pick);
            if (c.caseTwins && i % 3 == 0) text = "cELL" + std::to_string(pick);
            if (c.longTexts && pick % 5 == 0) text += std::string(4100 + pick % 7, static_cast<char>('a' + pick % 26));
            return Value::FromText(text, DataType::STRING);
        }
        case DataType::DOUBLE: return Value::FromDouble(pick % 4 == 0 ? -0.0 : static_cast<double>(pick) / 4, c.type);
        default: return Value::FromInt64(static_cast<int64_t>(pick) - 50, c.type);
    }
}

// The batch: cells (nulls as null pointers) with their row keys. As a table's batch gives
// them: cell i is of row rows[i], whose key is rowKeys[rows[i]]; the rows between are of
// other columns, or refused (key 0).
struct Batch {
    std::vector<std::unique_ptr<Value>> owned;
    std::vector<Value*> cells;
    std::vector<uint32_t> rows;
    std::vector<uint64_t> rowKeys;
    TagColumn::CellKeys Keys() const { return {rowKeys.data(), rows.data(), rows.size()}; }
};

Batch MakeBatch(const RowAddCase& c, bool keysInValues) {
    Batch b;
    std::mt19937_64 rng(c.rows * 7 + c.distinct);
    for (uint32_t i = 0; i < c.rows; ++i) {
        const uint64_t key = 1000 + i;
        b.rowKeys.resize(b.rowKeys.size() + i % 3, i % 2 ? 0 : 7);  // rows not of this column
        b.rows.push_back(static_cast<uint32_t>(b.rowKeys.size()));
        b.rowKeys.push_back(key);
        if (c.nullEvery && i % c.nullEvery == 0) {
            b.cells.push_back(nullptr);
            continue;
        }
        auto v = std::make_unique<Value>(CellValue(c, i, rng));
        if (c.nullEvery && i % c.nullEvery == 1) v->SetNull(true);
        if (keysInValues) v->MutableKeys().assign(1, key);
        b.cells.push_back(v.get());
        b.owned.push_back(std::move(v));
    }
    return b;
}

std::unique_ptr<TagColumn> MakeColumn(const RowAddCase& c, const std::string& name) {
    auto column = std::make_unique<TagColumn>(ColumnIdOf(c.type, 4), name, 7);
    if (c.referenceLimit) column->Values()->SetReferenceLimit(c.referenceLimit);
    if (c.heldBefore) {
        std::mt19937_64 rng(99);
        RowAddCase plain = c;
        plain.failEvery = 0;
        for (uint64_t k = 1; k <= 60; ++k) {
            Value v = CellValue(plain, static_cast<uint32_t>(k), rng);
            v.MutableKeys().assign(1, k);
            column->AddValue(&v, false, true);
            if (k % 10 == 0) {
                plain.distinct = 0;  // a value of its own: the key's second
                Value w = CellValue(plain, static_cast<uint32_t>(100001 + 2 * k), rng);
                plain.distinct = c.distinct;
                w.MutableKeys().assign(1, k);
                column->AddValue(&w, false, true);
            }
        }
    }
    return column;
}

// Everything an add leaves in a column.
struct Contents {
    std::map<uint64_t, std::vector<std::string>> cells;  // each key's values, sorted
    std::map<std::string, uint32_t> counts;              // each stored value's references
    uint32_t valueCount = 0;
    uint32_t linkCount = 0;
    uint64_t textsCut = 0;
    bool multiValued = false;
    bool clean = false;
    std::string report;
};

// Type and stored bytes (a cell's null flag aside).
std::string Shown(const Value& v) {
    return std::to_string(static_cast<int>(v.Type())) + ":" +
           (v.Type() == DataType::STRING ? v.Text() : std::to_string(v.PayloadBits()));
}

Contents Read(TagColumn& column, uint64_t lastKey) {
    Contents s;
    for (uint64_t key = 1; key <= lastKey; ++key) {
        std::vector<std::unique_ptr<Value>> values;
        column.GetValuesOfKey(key, values);
        if (values.empty()) continue;
        std::vector<std::string>& shown = s.cells[key];
        for (const std::unique_ptr<Value>& v : values) shown.push_back(Shown(*v));
        std::sort(shown.begin(), shown.end());
    }
    std::vector<std::unique_ptr<Value>> all;
    std::vector<uint64_t> none;
    column.GetValues(&all, false, &none, nullptr);
    for (const std::unique_ptr<Value>& v : all) s.counts[Shown(*v)] += v->RefCount();
    s.valueCount = column.Values()->ValueCount();
    s.linkCount = column.Links()->LinkCount();
    s.textsCut = column.TextsCut();
    s.multiValued = column.IsMultiValued();
    s.clean = ColumnChecks(column, &s.report);
    return s;
}

void ExpectSameContents(const Contents& got, const Contents& want, const char* path) {
    SCOPED_TRACE(path);
    EXPECT_EQ(got.cells.size(), want.cells.size());
    for (const auto& [key, shown] : want.cells) {
        auto it = got.cells.find(key);
        ASSERT_TRUE(it != got.cells.end()) << "key " << key;
        EXPECT_EQ(it->second, shown) << "key " << key;
    }
    EXPECT_EQ(got.counts, want.counts);
    EXPECT_EQ(got.valueCount, want.valueCount);
    EXPECT_EQ(got.linkCount, want.linkCount);
    EXPECT_EQ(got.textsCut, want.textsCut);
    EXPECT_EQ(got.multiValued, want.multiValued);
    EXPECT_TRUE(got.clean) << got.report;
}

class TagColumnRowAddPaths : public ::testing::TestWithParam<RowAddCase> {};

TEST_P(TagColumnRowAddPaths, KeysBesideMatchSingleAdds) {
    const RowAddCase& c = GetParam();
    Batch beside = MakeBatch(c, false);
    Batch single = MakeBatch(c, true);
    const uint64_t lastKey = 1000 + c.rows;

    std::unique_ptr<TagColumn> besideColumn = MakeColumn(c, "B");
    std::unique_ptr<TagColumn> singleColumn = MakeColumn(c, "S");
    std::vector<uint8_t> besideOutcome;
    besideColumn->AddRowValues(&beside.cells, beside.Keys(), c.threads, &besideOutcome);
    std::vector<uint8_t> singleOutcome(single.cells.size(), 0);
    for (size_t i = 0; i < single.cells.size(); ++i) {
        Value* v = single.cells[i];
        if (!v) continue;
        bool cut = false;
        const bool linked = singleColumn->AddValue(v, false, false, &cut);
        singleOutcome[i] = (linked ? TagColumn::kRowValueLinked : 0) | (cut ? TagColumn::kRowValueCut : 0);
    }

    const Contents want = Read(*singleColumn, lastKey);
    ExpectSameContents(Read(*besideColumn, lastKey), want, "keys beside");
    EXPECT_EQ(besideOutcome, singleOutcome);

    // Each cell marked as its own add marks it; keys beside leave the cell's keys alone.
    for (size_t i = 0; i < beside.cells.size(); ++i) {
        const Value* b = beside.cells[i];
        const Value* s = single.cells[i];
        if (!s) continue;
        SCOPED_TRACE("cell " + std::to_string(i));
        EXPECT_EQ(b->Text(), s->Text());
        EXPECT_EQ(b->RefCount(), s->RefCount());
        EXPECT_TRUE(b->Keys().empty());
        if (!(singleOutcome[i] & TagColumn::kRowValueLinked)) continue;
        // The stored value the cell names (equal values fold into the first one stored).
        std::unique_ptr<Value> want = singleColumn->Values()->GetValue(s->Locator());
        std::unique_ptr<Value> got = besideColumn->Values()->GetValue(b->Locator());
        ASSERT_TRUE(want && got);
        EXPECT_EQ(Shown(*got), Shown(*want));
    }
}

// The same cells grouped by the caller first, each group one value carrying its cells' keys
// (cells of texts equal only once cut stay apart), added at once: the column ends as after
// one add per cell, and the answer counts the keys linked. Under a reference limit nothing
// is added. Texts cut are counted once per value, not per cell.
TEST_P(TagColumnRowAddPaths, GroupedValuesWithKeysMatchSingleAdds) {
    const RowAddCase& c = GetParam();
    Batch cells = MakeBatch(c, false);
    Batch single = MakeBatch(c, true);
    const uint64_t lastKey = 1000 + c.rows;

    std::vector<std::unique_ptr<Value>> groups;
    std::vector<std::vector<uint64_t>> keysOf;
    std::map<std::pair<bool, std::string>, size_t> groupOf;
    for (size_t i = 0; i < cells.cells.size(); ++i) {
        const Value* v = cells.cells[i];
        if (!v) continue;
        const auto [at, fresh] = groupOf.emplace(std::make_pair(v->IsNull(), Shown(*v)), groups.size());
        if (fresh) {
            groups.push_back(std::make_unique<Value>(*v));
            keysOf.emplace_back();
        }
        keysOf[at->second].push_back(cells.Keys()[i]);
    }
    std::vector<Value*> values;
    std::vector<size_t> keyStart{0};
    std::vector<uint64_t> keys;
    for (size_t g = 0; g < groups.size(); ++g) {
        values.push_back(groups[g].get());
        keys.insert(keys.end(), keysOf[g].begin(), keysOf[g].end());
        keyStart.push_back(keys.size());
    }

    std::unique_ptr<TagColumn> groupedColumn = MakeColumn(c, "G");
    std::unique_ptr<TagColumn> singleColumn = MakeColumn(c, "S");
    const Contents before = Read(*groupedColumn, lastKey);
    const size_t linked = groupedColumn->AddValuesWithKeys(values, keyStart, keys, c.threads);
    if (c.referenceLimit) {
        EXPECT_EQ(linked, 0u);
        ExpectSameContents(Read(*groupedColumn, lastKey), before, "refused under a limit");
        return;
    }
    size_t singleLinked = 0;
    for (Value* v : single.cells)
        if (v && singleColumn->AddValue(v, false, false)) ++singleLinked;
    Contents want = Read(*singleColumn, lastKey);
    Contents got = Read(*groupedColumn, lastKey);
    uint64_t groupsCut = 0;
    for (const auto& [group, at] : groupOf) {
        const Value& v = *groups[at];
        if (v.Type() == DataType::STRING && v.Text().size() + 2 < group.second.size()) ++groupsCut;  // "2:" + text
    }
    EXPECT_EQ(got.textsCut, groupsCut);
    got.textsCut = want.textsCut;
    ExpectSameContents(got, want, "grouped with keys");
    EXPECT_EQ(linked, singleLinked);
}

const RowAddCase kRowAddCases[] = {
    // name, type, rows, distinct, nullEvery, caseTwins, longTexts, limit, heldBefore, failEvery, threads
    {"TextsRepeated", DataType::STRING, 3000, 12, 0, false, false, 0, false, 0, 1},
    {"TextsRepeatedOnWorkers", DataType::STRING, 5000, 40, 0, false, false, 0, false, 0, 4},
    {"TextsAllDistinct", DataType::STRING, 3000, 0, 0, false, false, 0, false, 0, 4},
    {"TextsWithNulls", DataType::STRING, 2500, 30, 7, false, false, 0, false, 0, 2},
    {"TextsCaseTwins", DataType::STRING, 3000, 25, 0, true, false, 0, false, 0, 3},
    {"TextsCutLong", DataType::STRING, 1200, 20, 0, true, true, 0, false, 0, 2},
    {"TextsCutDistinct", DataType::STRING, 800, 0, 11, false, true, 0, false, 0, 1},
    {"TextsIntoHeldColumn", DataType::STRING, 3000, 50, 0, true, false, 0, true, 0, 4},
    {"TextsManyHeldOnWorkers", DataType::STRING, 6000, 300, 0, false, false, 0, true, 0, 4},
    {"TextsUnderReferenceLimit", DataType::STRING, 1500, 300, 5, false, false, 1, false, 0, 1},
    {"TextsWithRefusedValues", DataType::STRING, 2000, 30, 9, false, false, 0, false, 13, 2},
    {"IntegersRepeated", DataType::INTEGER, 4000, 9, 0, false, false, 0, false, 0, 4},
    {"IntegersDistinctHeld", DataType::INTEGER, 4000, 0, 6, false, false, 0, true, 0, 1},
    {"IntegersRefusedTexts", DataType::INTEGER, 2000, 100, 0, false, false, 0, false, 7, 3},
    {"DoublesSignedZeros", DataType::DOUBLE, 3000, 16, 10, false, false, 0, true, 0, 2},
    {"DoublesRefusedTexts", DataType::DOUBLE, 2000, 40, 0, false, false, 0, false, 9, 3},
    {"CurrencyUnderLimit", DataType::CURRENCY, 1500, 50, 0, false, false, 3, false, 0, 1},
    {"OneCell", DataType::STRING, 1, 1, 0, false, false, 0, false, 0, 1},
    // More groups than the grouping table's first size: it grows while cells are met.
    {"TextsManyGroups", DataType::STRING, 12000, 1500, 13, true, false, 0, false, 0, 4},
    {"IntegersManyGroupsHeld", DataType::INTEGER, 12000, 1500, 0, false, false, 0, true, 17, 2},
    // A batch whose first 1024 cells look distinct; a sample in proportion to the batch
    // finds its repeats.
    // Enough cells that the links are listed by key column on several workers.
    {"IntegersDistinctBigOnWorkers", DataType::INTEGER, 40000, 0, 9, false, false, 0, true, 0, 4},
    {"IntegersSpreadOverBigBatch", DataType::INTEGER, 131072, 2000, 0, false, false, 0, false, 0, 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, TagColumnRowAddPaths, ::testing::ValuesIn(kRowAddCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Empty input, keys not matching the values and cells whose key is 0 (no key): nothing
// linked, nothing marked linked.
TEST(TagColumnRowAdd, EmptyOrUnkeyedCellsLinkNothing) {
    TagColumn column(ColumnIdOf(DataType::STRING, 4), "C", 7);
    std::vector<uint64_t> keys;
    auto keysOf = [&](std::vector<uint64_t> k) {
        keys = std::move(k);
        return TagColumn::CellKeys{keys.data(), nullptr, keys.size()};
    };
    std::vector<Value*> none;
    std::vector<uint8_t> outcome{9};
    column.AddRowValues(&none, keysOf({}), 2, &outcome);
    EXPECT_TRUE(outcome.empty());

    Value a = Value::FromText("a", DataType::STRING);
    Value b = Value::FromText("a", DataType::STRING);
    std::vector<Value*> cells{&a, &b};
    column.AddRowValues(&cells, keysOf({5}), 2, &outcome);  // one key for two cells: refused whole
    EXPECT_EQ(outcome, (std::vector<uint8_t>{0, 0}));
    column.AddRowValues(&cells, keysOf({0, 0}), 2, &outcome);
    EXPECT_EQ(outcome, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(column.Links()->LinkCount(), 0u);
    EXPECT_TRUE(a.Keys().empty());

    // Distinct cells go in ungrouped, one key each: a cell with key 0 gets no link.
    Value c = Value::FromText("c", DataType::STRING);
    Value d = Value::FromText("d", DataType::STRING);
    std::vector<Value*> distinct{&c, &d};
    column.AddRowValues(&distinct, keysOf({0, 0}), 2, &outcome);
    EXPECT_EQ(outcome, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(column.Links()->LinkCount(), 0u);
    Value e = Value::FromText("e", DataType::STRING);
    Value f = Value::FromText("f", DataType::STRING);
    std::vector<Value*> mixed{&e, &f};
    column.AddRowValues(&mixed, keysOf({7, 0}), 2, &outcome);
    EXPECT_EQ(outcome, (std::vector<uint8_t>{TagColumn::kRowValueLinked, 0}));
    EXPECT_EQ(column.Links()->LinkCount(), 1u);
    std::vector<std::unique_ptr<Value>> got;
    column.GetValuesOfKey(7, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->Text(), "e");
}

}  // namespace
}  // namespace TagColumnRowAddTestFile
