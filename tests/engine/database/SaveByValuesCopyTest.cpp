// A result set saved into a new table, whose columns may take block copies of the source's
// values objects, against the same set saved into an empty table made beforehand (every
// value stored one by one): the same cells in the same order, the same counts, the same
// answer; then the same changes on both, a reopen, clean checks, and the source unchanged.
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "support/CaseName.h"

namespace SaveByValuesCopyTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;
using namespace querytest;

namespace {

enum : uint32_t { kKey = 1, kCity = 2, kLabels = 3, kCount = 4, kNote = 5, kWeight = 6 };
constexpr uint64_t kSourceRows = 600;

std::vector<ColumnRecord> Columns() {
    return {Column(kKey, DataType::INTEGER, "Key"),      Column(kCity, DataType::STRING, "City"),
            Column(kLabels, DataType::STRING, "Labels"), Column(kCount, DataType::INTEGER, "Count"),
            Column(kNote, DataType::STRING, "Note"),     Column(kWeight, DataType::DOUBLE, "Weight")};
}

// Nulls in every column but the first, texts differing only in case (one stored value),
// a multi-valued column, values many rows share and values only one row has.
std::vector<Value> Cells(uint32_t column, uint64_t k) {
    std::vector<Value> out;
    switch (column) {
        case kKey: out.push_back(Value::FromInt64(static_cast<int64_t>(k * 7), DataType::INTEGER)); break;
        case kCity: {
            static const char* const cities[] = {"Oslo", "oslo", "OSLO", "Rome", "rome", nullptr, "Lima"};
            if (const char* city = cities[k % 7]) out.push_back(Value::FromText(city, DataType::STRING));
            break;
        }
        case kLabels: {
            static const char* const labels[] = {"a", "b", "c"};
            for (int b = 0; b < 3; ++b)
                if (((k * 3) % 8) & (1u << b)) out.push_back(Value::FromText(labels[b], DataType::STRING));
            break;
        }
        case kCount:
            if (k % 8 != 3) out.push_back(Value::FromInt64(static_cast<int64_t>(k % 10), DataType::INTEGER));
            break;
        case kNote:
            if (k % 11 == 0) {
                out.push_back(Value::FromText("solo " + std::to_string(k), DataType::STRING));
            } else if (k % 4 != 0) {
                out.push_back(Value::FromText("shared " + std::to_string(k % 3), DataType::STRING));
            }
            break;
        case kWeight:
            if (k % 9 != 0) out.push_back(Value::FromDouble(static_cast<double>(k % 13) + 0.25, DataType::DOUBLE));
            break;
        default: break;
    }
    return out;
}

// What a table shows: each key's cells in the order they are read, each column's stored
// values with their counts, and the objects' own counts.
struct TableDump {
    std::map<uint64_t, std::map<uint32_t, std::vector<std::string>>> cells;
    std::map<uint32_t, std::map<std::string, uint32_t>> counts;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> items;  // column -> (values, links)
    uint64_t rows = 0;

    bool operator==(const TableDump& o) const {
        return cells == o.cells && counts == o.counts && items == o.items && rows == o.rows;
    }
};

TableDump Dump(DBTable& table) {
    TableDump d;
    std::vector<uint64_t> keys;
    table.GetRowKeys(keys);
    d.rows = table.RowCount();
    for (const ColumnRecord& r : Columns()) {
        TagColumn* c = table.FindColumn(r.number);
        if (!c) continue;
        for (uint64_t key : keys) {
            std::vector<std::unique_ptr<Value>> values;
            c->GetValuesOfKey(key, values);
            for (const auto& v : values) d.cells[key][r.number].push_back(v->ToText(nullptr));
        }
        std::vector<std::unique_ptr<Value>> all;
        std::vector<uint64_t> none;
        c->GetValues(&all, false, &none, nullptr);
        for (const auto& v : all) d.counts[r.number][v->ToText(nullptr)] = v->RefCount();
        d.items[r.number] = {c->Values()->ValueCount(), c->Links()->LinkCount()};
    }
    return d;
}

void PrintTo(const TableDump& d, std::ostream* os) {
    *os << d.rows << " rows, ";
    for (const auto& [column, n] : d.items) *os << "column " << column << ": " << n.first << "/" << n.second << " ";
}

struct CopyCase {
    const char* name;
    enum Shape {
        Whole, Reversed, Shuffled, MostRows, MostWithStrangers, CaseBlind, Half, EveryThird, SingleRow, Empty
    } shape;
    bool copied;  // the single-valued columns take block copies
    bool inMemory = false;  // a MEMORY pod (never copies by blocks): no reopen
    // Enough rows for each column's links to fill many blocks, read on several workers.
    uint64_t sourceRows = kSourceRows;
    // Labels' keys with two or three values, without the column marked multi-valued: the
    // copy must still find them and store the column value by value.
    bool labelsMarked = true;
    // Both tables checked before the changes (the check marks such a column multi-valued).
    bool checkFirst = true;
    // The source's columns not loaded when the copy reads them (the pod opened afresh): the
    // links are read from the store, not from loaded blocks.
    bool sourceStored = false;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class SaveByValuesCopyTest : public StoredPodTest, public ::testing::WithParamInterface<CopyCase> {
protected:
    void SetUp() override {
        StoredPodTest::SetUp();
        if (GetParam().inMemory) {
            pod.reset();
            d = DescribePod(PodStorageKinds::Memory, dir);
            pod = OpenPod(d);
            ASSERT_TRUE(pod);
        }
        // Buckets of their own, so a copied values object shows by its layout.
        source = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("Source", Columns(), Database::TableSizeClasses::Small, nullptr));
        ASSERT_TRUE(source);
        sourceId = source->TableObjectId();
        const CopyCase& c = GetParam();
        for (uint64_t k = 1; k <= c.sourceRows; ++k) {
            ASSERT_TRUE(source->AddKey(k));
            for (const ColumnRecord& r : Columns()) {
                for (Value& v : Cells(r.number, k)) {
                    v.MutableKeys() = {k};
                    ASSERT_TRUE(
                        source->FindColumn(r.number)->AddValue(&v, false, c.labelsMarked || r.number != kLabels));
                }
            }
        }
        if (c.labelsMarked) source->SetColumnMultiValued(kLabels);
        ASSERT_EQ(source->FindColumn(kLabels)->IsMultiValued(), c.labelsMarked);
        source->Flush(false);
    }

    std::vector<uint64_t> Rows(CopyCase::Shape shape) {
        std::vector<uint64_t> rows;
        source->GetRowKeys(rows);
        std::mt19937_64 rng(7);
        std::vector<uint64_t> some;
        switch (shape) {
            case CopyCase::Whole: return rows;
            case CopyCase::Reversed: std::reverse(rows.begin(), rows.end()); return rows;
            case CopyCase::Shuffled: std::shuffle(rows.begin(), rows.end(), rng); return rows;
            case CopyCase::MostRows:
            case CopyCase::MostWithStrangers:
                for (uint64_t k : rows)
                    if (k % 5 != 0) some.push_back(k);
                if (shape == CopyCase::MostWithStrangers)
                    some.insert(some.begin() + 10, {GetParam().sourceRows + 50, 100000});
                std::shuffle(some.begin(), some.end(), rng);
                return some;
            case CopyCase::CaseBlind: {
                // A case-blind query: City is "oslo", "ROME" or "lima".
                DBResultSet whole(std::vector<uint32_t>{}, source);
                EXPECT_TRUE(whole.AddTableColumn(kCity));
                const std::vector<FilterCondition> tree = {
                    Group(kFilterOr), Leaf(kCity, CompareOp::Equals, "oslo"), Group(kFilterOr),
                    Leaf(kCity, CompareOp::Equals, "ROME"), Leaf(kCity, CompareOp::Equals, "lima")};
                uint16_t cursor = 0;
                whole.EvaluateFilterNode(&some, &tree, &cursor, false);
                return some;
            }
            case CopyCase::Half:
            case CopyCase::EveryThird:
                for (size_t i = 0; i < rows.size(); i += shape == CopyCase::Half ? 2 : 3) some.push_back(rows[i]);
                return some;
            case CopyCase::SingleRow: return {rows[17]};
            case CopyCase::Empty: return {};
        }
        return rows;
    }

    std::shared_ptr<DBTable> source;
    VorletID sourceId = 0;
};

TEST_P(SaveByValuesCopyTest, NewTableEqualsValueByValueCopy) {
    const CopyCase& c = GetParam();
    const TableDump sourceBefore = Dump(*source);
    const std::vector<uint64_t> rows = Rows(c.shape);
    if (c.shape == CopyCase::CaseBlind) {
        ASSERT_GT(rows.size(), c.sourceRows * 3 / 4);
        ASSERT_LT(rows.size(), c.sourceRows);
    }

    if (c.sourceStored) {
        source.reset();
        Reopen();
        source = OpenTable(*pod, sourceId);
        ASSERT_TRUE(source);
    }
    std::unique_ptr<DBResultSet> root = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, source);
    for (const ColumnRecord& r : Columns()) ASSERT_TRUE(root->AddTableColumn(static_cast<int>(r.number)));
    auto set = std::make_unique<DBResultSet>(root.get(), &rows, false);
    set->SetPod(pod.get());

    // The reference: an empty table made first, which the save fills value by value.
    // A MEMORY pod's table lives as long as its instance.
    auto made = std::dynamic_pointer_cast<DBTable>(
        pod->CreateDBTable("Reference", Columns(), Database::TableSizeClasses::Large, nullptr));
    ASSERT_TRUE(made);
    uint64_t referenceId = made->TableObjectId();
    if (!c.inMemory) {
        made.reset();
        pod->RemoveOpenTable(referenceId);
    }
    uint32_t referenceCount = 0;
    uint64_t copiedId = 0;
    uint32_t copiedCount = 0;
    // The value-by-value save loads the source's columns: the block copy goes first when it
    // is to read them from the store.
    if (c.sourceStored) {
        ASSERT_TRUE(set->SaveToTable(&copiedId, "Copied", nullptr, {}, &copiedCount, nullptr));
    }
    ASSERT_TRUE(set->SaveToTable(&referenceId, "", nullptr, {}, &referenceCount, nullptr));
    if (!c.sourceStored) {
        ASSERT_TRUE(set->SaveToTable(&copiedId, "Copied", nullptr, {}, &copiedCount, nullptr));
    }
    EXPECT_EQ(copiedCount, referenceCount);

    auto reference = OpenTable(*pod, referenceId);
    auto copied = OpenTable(*pod, copiedId);
    ASSERT_TRUE(reference && copied);
    ASSERT_TRUE(reference->LoadColumns({}));
    ASSERT_TRUE(copied->LoadColumns({}));
    EXPECT_EQ(copied->RowCount(), rows.size());
    EXPECT_EQ(Dump(*copied), Dump(*reference));
    for (const ColumnRecord& r : Columns()) {
        const bool sameLayout =
            copied->FindColumn(r.number)->Values()->Hash1() == source->FindColumn(r.number)->Values()->Hash1();
        EXPECT_EQ(sameLayout, c.copied && r.number != kLabels) << r.Name();
    }
    // Each target takes the source's mark, whichever way it was copied.
    EXPECT_EQ(reference->FindColumn(kLabels)->IsMultiValued(), c.labelsMarked);
    EXPECT_EQ(copied->FindColumn(kLabels)->IsMultiValued(), c.labelsMarked);
    // The check brings each column's mark up to date: a column with keys of several values
    // is marked and read whole from then on. So both tables are checked, or neither.
    auto checkBoth = [&](const char* when) {
        for (const std::shared_ptr<DBTable>& t : {reference, copied}) {
            IntegrityReport report;
            EXPECT_TRUE(t->CheckIntegrity(&report)) << when << ": " << report.text;
        }
        EXPECT_EQ(copied->FindColumn(kLabels)->IsMultiValued(), reference->FindColumn(kLabels)->IsMultiValued())
            << when;
        EXPECT_EQ(Dump(*copied), Dump(*reference)) << when;
    };
    if (c.checkFirst) checkBoth("fresh");

    // The same row added to both and the same rows removed from both.
    for (const std::shared_ptr<DBTable>& t : {reference, copied}) {
        Value city = Value::FromText("ROME", DataType::STRING);
        Value count = Value::FromInt64(4, DataType::INTEGER);
        Value note = Value::FromText("solo 55", DataType::STRING);
        uint64_t key = 0;
        ASSERT_TRUE(t->InsertRow(&key,
                                 {{static_cast<int32_t>(kCity), &city},
                                  {static_cast<int32_t>(kCount), &count},
                                  {static_cast<int32_t>(kNote), &note}},
                                 nullptr, nullptr));
        for (uint64_t gone : {uint64_t{1}, uint64_t{2}}) {
            if (gone <= rows.size()) {
                ASSERT_TRUE(t->DeleteKey(gone, true));
            }
        }
    }
    EXPECT_EQ(Dump(*copied), Dump(*reference));
    checkBoth("after the changes");
    const TableDump changed = Dump(*reference);

    if (c.inMemory) return;  // the pod check reads stored extents, which a MEMORY pod lacks

    const VorletID copiedTable = copiedId;
    set.reset();
    root.reset();
    reference.reset();
    made.reset();
    copied.reset();
    source.reset();
    Reopen();
    copied = OpenTable(*pod, copiedTable);
    source = OpenTable(*pod, sourceId);
    ASSERT_TRUE(copied && source);
    ASSERT_TRUE(copied->LoadColumns({}));
    ASSERT_TRUE(source->LoadColumns({}));
    EXPECT_EQ(Dump(*copied), changed);
    EXPECT_EQ(Dump(*source), sourceBefore);
    IntegrityReport reopened;
    EXPECT_TRUE(copied->CheckIntegrity(&reopened)) << reopened.text;
    IntegrityReport whole;
    EXPECT_TRUE(pod->CheckIntegrity(&whole)) << whole.text;
}

const CopyCase kCopyCases[] = {
    {"WholeTable", CopyCase::Whole, true},
    {"WholeTableReversed", CopyCase::Reversed, true},
    {"WholeTableShuffled", CopyCase::Shuffled, true},
    {"MostRows", CopyCase::MostRows, true},
    {"MostRowsAndKeysTheSourceLacks", CopyCase::MostWithStrangers, true},
    {"CaseBlindQueryRows", CopyCase::CaseBlind, true},
    {"HalfTheRows", CopyCase::Half, true},
    {"EveryThirdRow", CopyCase::EveryThird, false},
    {"SingleRow", CopyCase::SingleRow, false},
    {"EmptySet", CopyCase::Empty, false},
    {"WholeTableInMemoryPod", CopyCase::Whole, false, true},
    {"MostRowsInMemoryPod", CopyCase::MostRows, false, true},
    {"ManyRowsShuffled", CopyCase::Shuffled, true, false, 6000},
    {"ManyRowsMostAndKeysTheSourceLacks", CopyCase::MostWithStrangers, true, false, 6000},
    {"ManyRowsCaseBlindQuery", CopyCase::CaseBlind, true, false, 6000},
    {"ManyRowsEveryThirdRow", CopyCase::EveryThird, false, false, 6000},
    {"UnmarkedMultiValuedColumn", CopyCase::Whole, true, false, kSourceRows, false},
    {"ManyRowsUnmarkedMultiValuedColumn", CopyCase::Shuffled, true, false, 6000, false},
    {"UnmarkedMultiValuedColumnChangedUnchecked", CopyCase::Whole, true, false, kSourceRows, false, false},
    {"ManyRowsUnmarkedMultiValuedColumnChangedUnchecked", CopyCase::Shuffled, true, false, 6000, false, false},
    {"StoredWholeTable", CopyCase::Whole, true, false, kSourceRows, true, true, true},
    {"StoredEmptySet", CopyCase::Empty, false, false, kSourceRows, true, true, true},
    {"StoredManyRowsShuffled", CopyCase::Shuffled, true, false, 6000, true, true, true},
    {"StoredManyRowsMostAndKeysTheSourceLacks", CopyCase::MostWithStrangers, true, false, 6000,
     true, true, true},
    {"StoredManyRowsCaseBlindQuery", CopyCase::CaseBlind, true, false, 6000, true, true, true},
    {"StoredManyRowsEveryThirdRow", CopyCase::EveryThird, false, false, 6000, true, true, true},
    {"StoredManyRowsUnmarkedMultiValuedColumn", CopyCase::Shuffled, true, false, 6000, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SaveByValuesCopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace

}  // namespace
}  // namespace SaveByValuesCopyTestFile
