// Rows inserted as one batch give what the same rows inserted one by one give.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/database/FilledTable.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/WorkQueue.h"
#include "support/CaseData.h"
#include "support/CaseName.h"

namespace DBTableBatchInsertTestFile {
namespace {

using Database::DBTable;
using Database::InsertCellPair;
using Database::RowBatch;

namespace {

// Rows as the cases write them: each cell a column number and a text ("" a null value);
// column 1 is INTEGER (STRING where the case says so), the others STRING.
using CellText = std::pair<int32_t, std::string>;
using RowTexts = std::vector<CellText>;

std::unique_ptr<Value> MakeValue(const CellText& cell, bool textKey) {
    if (cell.second.empty()) return std::make_unique<Value>();
    if (cell.first == 1 && !textKey) return std::make_unique<Value>(Value::FromInt64(std::stoll(cell.second), DataType::INTEGER));
    return std::make_unique<Value>(Value::FromText(cell.second, DataType::STRING));
}

// Fresh values for every insert: an insert marks the values it is given.
class Rows {
public:
    explicit Rows(const std::vector<RowTexts>& rows, bool textKey = false) {
        for (const RowTexts& row : rows) {
            for (const CellText& cell : row) {
                values_.push_back(MakeValue(cell, textKey));
                batch_.Add(cell.first, values_.back().get());
            }
            batch_.EndRow();
        }
    }
    const RowBatch& Batch() const { return batch_; }
    std::vector<InsertCellPair> Row(size_t i) const {
        return {batch_.Cells().begin() + static_cast<std::ptrdiff_t>(batch_.Begin(i)),
                batch_.Cells().begin() + static_cast<std::ptrdiff_t>(batch_.End(i))};
    }

private:
    std::vector<std::unique_ptr<Value>> values_;
    RowBatch batch_;
};

// The same rows with one value per distinct text of columns 2, 3 and 9, as a table load
// gives them (texts too long to be stored whole keep a value of their own).
class SharedRows {
public:
    explicit SharedRows(const std::vector<RowTexts>& rows, bool textKey = false) {
        std::map<CellText, Value*> made;
        for (const RowTexts& row : rows) {
            for (const CellText& cell : row) {
                const bool shared = cell.first != 1 && !cell.second.empty() &&
                                    cell.second.size() <= Vorlet::kMaxStoredTextBytes;
                Value*& value = made[cell];
                if (!shared || value == nullptr) {
                    values_.push_back(MakeValue(cell, textKey));
                    if (shared) value = values_.back().get();
                }
                batch_.Add(cell.first, shared ? value : values_.back().get());
            }
            batch_.EndRow();
        }
        batch_.SetSharedColumns({2, 3, 9});
    }
    const RowBatch& Batch() const { return batch_; }

private:
    std::vector<std::unique_ptr<Value>> values_;
    RowBatch batch_;
};

std::string LongText() {
    std::string text;
    while (text.size() < 5000) text += "\xE2\x82\xAC";  // three-byte characters
    return text;
}

// What a table holds and what the statistics counted, in a form two tables can be
// compared by: one line per row (in row order of the batch) and per counter.
std::vector<std::string> Describe(DBTable& table, const std::vector<uint64_t>& keys, const TableInsertStats& stats) {
    std::vector<std::string> out;
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string line = "row " + std::to_string(i) + (keys[i] ? ":" : ": no key");
        for (uint32_t column : table.ColumnOrder()) {
            std::vector<std::unique_ptr<Value>> values;
            if (keys[i] && table.FindColumn(column)) table.FindColumn(column)->GetValuesOfKey(keys[i], values);
            std::vector<std::string> texts;
            for (const auto& v : values) texts.push_back(v->ToText(nullptr));
            std::sort(texts.begin(), texts.end());
            line += " " + std::to_string(column) + "=";
            for (const std::string& t : texts) line += "[" + t.substr(0, 12) + "/" + std::to_string(t.size()) + "]";
        }
        out.push_back(line);
    }
    out.push_back("rows " + std::to_string(table.RowCount()));
    out.push_back("stored " + std::to_string(stats.valuesStored.load()) + " added " +
                  std::to_string(stats.rowsAdded.load()) + " rejected " + std::to_string(stats.rowsRejected.load()) +
                  " cut " + std::to_string(stats.textsCut.load()) + " refused keys " +
                  std::to_string(stats.refusedKeys.size()));
    for (const auto& entry : stats.columns) {
        std::string samples;
        for (const auto& s : entry->samples) samples += "[" + s->ToText(nullptr) + "]";
        out.push_back("column " + std::to_string(entry->columnNumber) + " rejected " +
                      std::to_string(entry->rejectedCount) + samples + " cut " + std::to_string(entry->cutCount));
    }
    for (uint32_t column : table.ColumnOrder()) {
        TagColumn* c = table.FindColumn(column);
        if (!c) continue;
        out.push_back("column " + std::to_string(column) + " values " + std::to_string(c->Values()->ValueCount()) +
                      " links " + std::to_string(c->Links()->LinkCount()) + (c->IsMultiValued() ? " multi" : ""));
    }
    return out;
}

struct BatchCase {
    const char* name;
    bool primaryKey;
    int32_t conflict;
    CaseData<std::vector<RowTexts>> before;  // inserted one by one first into both tables
    CaseData<std::vector<RowTexts>> rows;
    bool textKey = false;  // column 1 holds texts
    bool sharedAdds = false;  // each column's add is shared among workers
};

// Many rows of few distinct values, with a null and a cell of an unknown column here and
// there, so the batch runs on workers and groups equal values.
std::vector<RowTexts> ManyRows(uint32_t n, bool keyed) {
    std::vector<RowTexts> rows;
    for (uint32_t i = 0; i < n; ++i) {
        RowTexts row;
        row.emplace_back(1, std::to_string(keyed ? i + 1 : i % 7));
        row.emplace_back(2, "region " + std::to_string(i % 5));
        row.emplace_back(3, i % 11 == 0 ? "" : "note " + std::to_string(i % 13));
        if (i % 997 == 0) row.emplace_back(9, "nowhere");
        rows.push_back(row);
    }
    return rows;
}

// Unique-looking primary keys with a few taken ones spread thinly (a value twice in the
// batch, a value a row held before, texts differing only in case), so the key column is
// added beside the others and the rows that lose take back their other cells. The rows
// without a usable key come last.
std::vector<RowTexts> SparseTakenKeys(uint32_t n, bool textKey) {
    auto key = [&](uint32_t i) { return textKey ? "Key-" + std::to_string(i) : std::to_string(i + 10); };
    std::vector<RowTexts> rows;
    for (uint32_t i = 0; i < n; ++i) {
        RowTexts row;
        row.emplace_back(1, key(i));
        row.emplace_back(2, "region " + std::to_string(i % 5));
        row.emplace_back(3, i % 11 == 0 ? "" : "note " + std::to_string(i));
        rows.push_back(row);
    }
    rows[1001][0].second = key(5);   // taken earlier in the batch
    rows[1003][0].second = key(7);
    rows[1003][2].second = LongText();  // cut, then taken back with its row
    rows[1501][0].second = textKey ? "held" : "1";  // taken before the batch
    rows[2001][0].second = textKey ? "KEY-9" : key(9);
    rows[2003][0].second = textKey ? "key-11" : key(11);
    rows[2005].emplace_back(9, "nowhere");
    rows[2007][1].second = "";  // a null cell of a row that stays
    if (textKey) rows[2009][0].second = LongText() + "x";  // a key value cut
    rows.push_back({{1, ""}, {2, "null key"}});
    rows.push_back({{2, "no key cell"}});
    rows.push_back({{1, key(n)}, {2, "two"}, {2, "names"}});  // one row at a time
    rows.push_back({{1, key(13)}, {3, "last, taken"}});
    return rows;
}

// Rows whose columns' adds are shared among workers under kColumnShareCells (set by the
// cases marked sharedAdds): texts differing only in case, values repeated and unique,
// nulls, cut texts, cells of a column not loaded, and now and then a row with two values
// in one column (taken one row at a time). Past 5,000 so every pattern of the generators
// below comes at least twice.
constexpr uint32_t kSharedRows = 6000;
constexpr uint32_t kColumnShareCells = 1024;
std::vector<RowTexts> SharedColumnRows(uint32_t n) {
    static const char* const kRegions[] = {"Region ", "REGION ", "region "};
    std::vector<RowTexts> rows;
    for (uint32_t i = 0; i < n; ++i) {
        RowTexts row;
        row.emplace_back(1, i % 13 == 0 ? "" : std::to_string(i % 97));
        // A row of the one-row path goes in after the batch's others: its texts are its own,
        // so which spelling of a case-only pair is kept does not depend on that.
        const bool twoValues = i % 1999 == 0;
        row.emplace_back(2, twoValues ? "first " + std::to_string(i) : kRegions[i % 3] + std::to_string(i % 5));
        row.emplace_back(3, i % 11 == 0 ? "" : i % 4999 == 0 ? LongText() + std::to_string(i) : "Note " + std::to_string(i / 2));
        if (i % 997 == 0) row.emplace_back(9, "nowhere");
        if (twoValues) row.emplace_back(2, "second " + std::to_string(i));
        rows.push_back(row);
    }
    return rows;
}

// Rows that each name column 2 twice, so all go in one at a time, on several workers;
// their texts are few, so with values shared by equal texts the rows side by side hold
// the same values.
std::vector<RowTexts> AloneRowsOfFewTexts(uint32_t n) {
    std::vector<RowTexts> rows;
    for (uint32_t i = 0; i < n; ++i)
        rows.push_back({{1, std::to_string(i % 7)}, {2, "first " + std::to_string(i % 3)},
                        {2, "second " + std::to_string(i % 4)}, {3, "note " + std::to_string(i % 5)}});
    return rows;
}

// A column whose texts are mostly distinct (not worth grouping by the sample) but for one
// of every eight cells, which hold a few texts spread over the whole batch; enough cells
// that the column's add is shared among workers.
std::vector<RowTexts> MostlyDistinctTexts(uint32_t n) {
    std::vector<RowTexts> rows;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string note = i % 8 == 0 ? "common " + std::to_string(i % 3) : "note " + std::to_string(i);
        rows.push_back({{1, std::to_string(i % 97)}, {2, "region " + std::to_string(i % 5)}, {3, note}});
    }
    return rows;
}

// A text too long to be stored whole, cut to the very text other cells share: the cut
// value and the shared one fall in one group, whichever of them comes first; enough cells
// that the column's add is shared among workers.
std::vector<RowTexts> CutToASharedText(uint32_t n) {
    const std::string longest(Vorlet::kMaxStoredTextBytes, 'w');
    std::vector<RowTexts> rows;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string note = i % 5000 == 0 ? longest + "w" : i % 2 == 0 ? longest : "note " + std::to_string(i % 9);
        rows.push_back({{1, std::to_string(i % 97)}, {2, "region " + std::to_string(i % 5)}, {3, note}});
    }
    return rows;
}

// Rows holding several values in one cell: distinct ones (the bulk add takes them), and
// ones the store may hold as one value (a repeat, texts differing in case, long texts cut
// to the same text, a repeat after another value), which one row at a time drops. Few
// enough rows take the one-row path that one worker takes them in order: the samples of
// refused repeats are the same with values shared by equal texts.
std::vector<RowTexts> SeveralValuesInACell(uint32_t n) {
    std::vector<RowTexts> rows;
    for (uint32_t i = 0; i < n; ++i) {
        RowTexts row{{1, std::to_string(i % 50)}, {2, "name " + std::to_string(i % 40)}};
        if (i % 3 == 0) row.emplace_back(2, "other " + std::to_string(i));
        if (i % 5 == 0) row.emplace_back(1, std::to_string(1000 + i));
        if (i % 7 == 0) row.emplace_back(2, "name " + std::to_string(i % 40));
        if (i % 11 == 0) row.insert(row.end(), {{3, "Case"}, {3, "case"}});
        if (i % 13 == 0) row.insert(row.end(), {{3, LongText() + "x"}, {3, LongText() + "y"}});
        if (i % 17 == 0) row.insert(row.end(), {{3, "p"}, {3, "q"}, {3, "p"}});
        rows.push_back(row);
    }
    return rows;
}

class BatchInsertTest : public ::testing::TestWithParam<BatchCase> {
protected:
    void SetUp() override {
        if (GetParam().sharedAdds) DBTable::OverrideColumnShareForTests(kColumnShareCells);
        pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 200000));
        ASSERT_TRUE(pod);
    }
    void TearDown() override { DBTable::OverrideColumnShareForTests(0); }
    // The case's rows under new keys and, in a second table, under keys given from first by
    // step (below); answers the second table.
    std::shared_ptr<DBTable> InsertUnderGivenKeys(uint64_t first, uint64_t step, uint64_t* usedFirst);
    std::shared_ptr<DBTable> Make(const std::string& name) {
        const uint8_t key = GetParam().primaryKey ? ColumnConstraints::PrimaryKey : 0;
        return std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable(
            name,
            {Column(1, GetParam().textKey ? DataType::STRING : DataType::INTEGER, "Id", key), Column(2, DataType::STRING, "Name"),
             Column(3, DataType::STRING, "Note")},
            Database::TableSizeClasses::Tiny, nullptr));
    }
    RowInsertContext ContextFor(DBTable& table) {
        RowInsertContext context;
        context.conflict = GetParam().conflict;
        context.counterColumn = 1;
        context.stats = std::make_unique<TableInsertStats>();
        for (uint32_t n : table.ColumnOrder())
            context.stats->AddColumn(static_cast<int32_t>(n), table.GetColumnName(n), table.GetColumnTypeName(n));
        context.stats->AddColumn(9, "Nowhere", "STRING");
        return context;
    }
    void InsertBefore(DBTable& table, RowInsertContext& context) {
        const std::vector<RowTexts> rows = GetParam().before();
        Rows before(rows, GetParam().textKey);
        for (size_t i = 0; i < rows.size(); ++i) {
            uint64_t key = 0;
            table.InsertRow(&key, before.Row(i), &context, nullptr);
        }
    }
    TempFolder dir;
    std::unique_ptr<Pod> pod;
};

TEST_P(BatchInsertTest, StoresWhatOneRowAtATimeStores) {
    const BatchCase& c = GetParam();
    const std::vector<RowTexts> rows = c.rows();
    auto single = Make("Single");
    auto batched = Make("Batched");
    ASSERT_TRUE(single && batched);
    RowInsertContext singleContext = ContextFor(*single);
    RowInsertContext batchContext = ContextFor(*batched);
    InsertBefore(*single, singleContext);
    InsertBefore(*batched, batchContext);

    Rows one(rows, c.textKey);
    std::vector<uint64_t> singleKeys(rows.size(), 0);
    std::vector<bool> singleAnswers;
    uint32_t singleTrue = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool ok = single->InsertRow(&singleKeys[i], one.Row(i), &singleContext, nullptr);
        singleAnswers.push_back(ok);
        singleTrue += ok ? 1 : 0;
    }

    Rows all(rows, c.textKey);
    std::vector<uint64_t> batchKeys;
    std::vector<uint8_t> batchAnswers;
    const uint64_t sharedBefore = DBTable::SharedColumnAddsForTests();
    const uint32_t batchTrue = batched->InsertRows(all.Batch(), &batchContext, &batchKeys, &batchAnswers);
    ASSERT_EQ(batchKeys.size(), rows.size());
    if (c.sharedAdds && WorkerThreadCount() > 1) {
        EXPECT_GE(DBTable::SharedColumnAddsForTests() - sharedBefore, 2u) << "columns' adds shared among workers";
    }

    EXPECT_EQ(batchTrue, singleTrue);
    ASSERT_EQ(batchAnswers.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(batchAnswers[i] != 0, singleAnswers[i]) << "row " << i;
    EXPECT_EQ(Describe(*batched, batchKeys, *batchContext.stats), Describe(*single, singleKeys, *singleContext.stats));
    std::vector<uint64_t> rowKeys;
    batched->GetRowKeys(rowKeys);
    std::sort(rowKeys.begin(), rowKeys.end());
    EXPECT_EQ(std::adjacent_find(rowKeys.begin(), rowKeys.end()), rowKeys.end()) << "no key twice";
    for (uint64_t key : batchKeys) {
        if (key) {
            EXPECT_TRUE(std::binary_search(rowKeys.begin(), rowKeys.end(), key)) << key;
        }
    }
    EXPECT_GT(batched->NextRowKey(), rowKeys.empty() ? 0 : rowKeys.back());
    IntegrityReport report;
    EXPECT_TRUE(batched->CheckIntegrity(&report)) << report.Text();
}

// Equal texts of a column sharing one value (without a conflict option, as a load shares
// them) store what a value per cell stores, on the bulk path and the one-row path.
TEST_P(BatchInsertTest, StoresTheSameWithValuesSharedByEqualTexts) {
    const BatchCase& c = GetParam();
    if (c.conflict != 0) GTEST_SKIP() << "a load shares no values under a conflict option";
    const std::vector<RowTexts> rows = c.rows();
    auto own = Make("Own");
    auto shared = Make("Shared");
    ASSERT_TRUE(own && shared);
    RowInsertContext ownContext = ContextFor(*own);
    RowInsertContext sharedContext = ContextFor(*shared);
    InsertBefore(*own, ownContext);
    InsertBefore(*shared, sharedContext);

    Rows each(rows, c.textKey);
    std::vector<uint64_t> ownKeys;
    const uint32_t ownTrue = own->InsertRows(each.Batch(), &ownContext, &ownKeys);
    SharedRows equal(rows, c.textKey);
    std::vector<uint64_t> sharedKeys;
    const uint32_t sharedTrue = shared->InsertRows(equal.Batch(), &sharedContext, &sharedKeys);

    EXPECT_EQ(sharedTrue, ownTrue);
    EXPECT_EQ(Describe(*shared, sharedKeys, *sharedContext.stats), Describe(*own, ownKeys, *ownContext.stats));
    IntegrityReport report;
    EXPECT_TRUE(shared->CheckIntegrity(&report)) << report.Text();
}

// Each case's rows are made when its test runs.
using Made = std::vector<RowTexts>;
const BatchCase kBatchCases[] = {
    {"plain rows",
     false,
     0,
     {},
     [] {
         return Made{{{1, "5"}, {2, "a"}, {3, "x"}},
                     {{1, "5"}, {2, "a"}},             // equal values of earlier rows
                     {{2, "b"}, {3, ""}},              // a null cell
                     {},                               // an empty row
                     {{0, "7"}, {2, "c"}},             // a cell of column 0
                     {{2, "d"}, {9, "lost"}},          // a column not loaded
                     {{2, "e"}, {2, "f"}, {3, "y"}},   // two values in one column
                     {{3, "z"}, {3, "z"}},             // two equal values in one column
                     {{2, LongText()}, {3, LongText()}}};
     }},
    {"plain rows on workers", false, 0, {}, [] { return ManyRows(3500, false); }},
    {"primary key, reject",
     true,
     0,
     [] { return Made{{{1, "1"}, {2, "held"}}}; },
     [] {
         return Made{{{1, "2"}, {2, "a"}, {3, "x"}},
                     {{1, "1"}, {2, "taken before"}},  // a value an earlier row holds
                     {{1, "2"}, {2, "taken here"}},    // a value an earlier row of the batch holds
                     {{2, "no key cell"}},
                     {{1, ""}, {2, "null key"}},
                     {{1, "3"}, {1, "4"}, {2, "second key cell passed over"}},
                     {{1, "5"}, {2, "a"}, {2, "a"}}};
     }},
    {"primary key on workers", true, 0, {}, [] { return ManyRows(2500, true); }},
    {"primary key duplicates on workers",
     true,
     0,
     {},
     [] {
         std::vector<RowTexts> rows = ManyRows(2500, true);
         for (uint32_t i = 0; i < 400; ++i) rows.push_back({{1, std::to_string(i * 3 + 1)}, {2, "again"}});
         return rows;
     }},
    {"primary key taken here and there", true, 0, [] { return Made{{{1, "1"}, {2, "held"}}}; },
     [] { return SparseTakenKeys(3000, false); }},
    {"text primary key taken here and there",
     true,
     0,
     [] { return Made{{{1, "held"}, {2, "held"}}}; },
     [] { return SparseTakenKeys(3000, true); },
     true},
    {"cells of columns not loaded",
     false,
     0,
     {},
     [] {
         return Made{{{2, "a"}, {9, "lost"}, {9, "lost again"}},  // the same column twice, not loaded
                     {{2, "b"}, {9, "lost"}, {8, "lost too"}},
                     {{2, "c"}, {3, "d"}}};
     }},
    {"columns shared among workers", false, 0, {}, [] { return SharedColumnRows(kSharedRows); }, false, true},
    {"primary key with columns shared among workers",
     true,
     0,
     [] { return Made{{{1, "1"}, {2, "held"}}}; },
     [] { return SparseTakenKeys(kSharedRows, false); },
     false,
     true},
    {"text primary key with columns shared among workers",
     true,
     0,
     [] { return Made{{{1, "held"}, {2, "held"}}}; },
     [] { return SparseTakenKeys(kSharedRows, true); },
     true,
     true},
    {"rows added alone on workers", false, 0, {}, [] { return AloneRowsOfFewTexts(3000); }},
    {"several values in a cell", false, 0, {}, [] { return SeveralValuesInACell(1200); }},
    {"mostly distinct texts shared among workers", false, 0, {}, [] { return MostlyDistinctTexts(kSharedRows); }, false, true},
    {"a text cut to a shared one among workers", false, 0, {}, [] { return CutToASharedText(kSharedRows); }, false, true},
    {"primary key, counter",
     true,
     2,
     [] { return Made{{{1, "1"}, {2, "held"}}}; },
     [] { return Made{{{1, "1"}, {2, "counted"}}, {{1, "2"}, {2, "new"}}, {{1, "2"}, {2, "counted in the batch"}}}; }},
    {"primary key, fill blanks",
     true,
     1,
     [] { return Made{{{1, "1"}, {2, "held"}}}; },
     [] { return Made{{{1, "1"}, {2, "not over"}, {3, "filled"}}, {{1, "3"}, {2, "new"}}}; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, BatchInsertTest, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return CaseName(info.param.name); });

// A caller inserting from several threads caps each call's workers; every cap, down to the
// caller's thread alone, stores what one row at a time stores.
TEST_P(BatchInsertTest, StoresTheSameWithItsWorkersCapped) {
    const BatchCase& c = GetParam();
    const std::vector<RowTexts> rows = c.rows();
    auto single = Make("Single");
    ASSERT_TRUE(single);
    RowInsertContext singleContext = ContextFor(*single);
    InsertBefore(*single, singleContext);
    Rows one(rows, c.textKey);
    std::vector<uint64_t> singleKeys(rows.size(), 0);
    uint32_t singleTrue = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        singleTrue += single->InsertRow(&singleKeys[i], one.Row(i), &singleContext, nullptr) ? 1 : 0;
    const std::vector<std::string> expected = Describe(*single, singleKeys, *singleContext.stats);

    for (uint32_t cap : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE("workers " + std::to_string(cap));
        auto batched = Make("Capped " + std::to_string(cap));
        ASSERT_TRUE(batched);
        RowInsertContext context = ContextFor(*batched);
        InsertBefore(*batched, context);
        const std::atomic<uint32_t> workers{cap};  // 0 counts as 1
        context.workers = &workers;
        Rows all(rows, c.textKey);
        std::vector<uint64_t> keys;
        const uint64_t sharedBefore = DBTable::SharedColumnAddsForTests();
        EXPECT_EQ(batched->InsertRows(all.Batch(), &context, &keys), singleTrue);
        if (c.sharedAdds) {
            // Capped at one worker, no add is shared; from two, each column's is.
            const uint64_t shared = DBTable::SharedColumnAddsForTests() - sharedBefore;
            if (cap < 2) {
                EXPECT_EQ(shared, 0u);
            } else {
                EXPECT_GE(shared, 2u) << "columns' adds shared among workers";
            }
        }
        EXPECT_EQ(Describe(*batched, keys, *context.stats), expected);
        IntegrityReport report;
        EXPECT_TRUE(batched->CheckIntegrity(&report)) << report.Text();
    }
}

// Inserts the case's rows into a table under new keys and into a second one under keys
// given from a first by a step (first 0: reserved in the second table, step 1): a row
// with a key of its own holds first + step × i, one without answers 0 in both, and the
// second table otherwise holds what new keys give the first. Answers the second table.
std::shared_ptr<DBTable> BatchInsertTest::InsertUnderGivenKeys(uint64_t first, uint64_t step, uint64_t* usedFirst) {
    const BatchCase& c = GetParam();
    const std::vector<RowTexts> rows = c.rows();
    auto fresh = Make("Fresh");
    auto given = Make("Given");
    EXPECT_TRUE(fresh && given);
    if (!fresh || !given) return nullptr;
    RowInsertContext freshContext = ContextFor(*fresh);
    RowInsertContext givenContext = ContextFor(*given);
    InsertBefore(*fresh, freshContext);
    InsertBefore(*given, givenContext);
    Rows a(rows, c.textKey);
    std::vector<uint64_t> freshKeys;
    const uint32_t freshTrue = fresh->InsertRows(a.Batch(), &freshContext, &freshKeys);

    Rows b(rows, c.textKey);
    if (first == 0) first = given->ReserveRowKeys(rows.size());
    *usedFirst = first;
    RowBatch batch = b.Batch();
    batch.SetFirstKey(first);
    if (step != 1) batch.SetKeyStep(step);
    std::vector<uint64_t> keys;
    EXPECT_EQ(given->InsertRows(batch, &givenContext, &keys), freshTrue);
    EXPECT_EQ(keys.size(), rows.size());
    if (keys.size() != rows.size()) return nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(keys[i] != 0, freshKeys[i] != 0) << "row " << i;
        if (keys[i] != 0) {
            EXPECT_EQ(keys[i], first + step * i) << "row " << i;
        }
    }
    EXPECT_EQ(Describe(*given, keys, *givenContext.stats), Describe(*fresh, freshKeys, *freshContext.stats));
    return given;
}

// Keys reserved beforehand go to the rows in batch order, row i taking first + i, on the
// bulk path and the one-row path alike (a loader numbering units read side by side in
// input order); the table otherwise holds what new keys give it, and a row that got no key
// of its own (refused, or merged by a conflict option) answers 0.
TEST_P(BatchInsertTest, ReservedKeysGoToTheRowsInBatchOrder) {
    uint64_t first = 0;
    auto reserved = InsertUnderGivenKeys(0, 1, &first);
    ASSERT_TRUE(reserved);
    std::vector<uint64_t> listed;
    reserved->OrderRowKeysFrom(first);
    reserved->GetRowKeys(listed);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    IntegrityReport report;
    EXPECT_TRUE(reserved->CheckIntegrity(&report)) << report.Text();
}

// Keys the caller chose, stepping by more than one (a generator's start and increment), go
// to the rows by the step on both paths; the table otherwise holds what new keys give it.
TEST_P(BatchInsertTest, GivenKeysStepFromTheFirstByTheKeyStep) {
    uint64_t first = 0;
    auto stepped = InsertUnderGivenKeys(1000007, 3, &first);
    ASSERT_TRUE(stepped);
    IntegrityReport report;
    EXPECT_TRUE(stepped->CheckIntegrity(&report)) << report.Text();
}

// Tables of more loaded columns than the batch's quick per-row and per-cell bookkeeping
// covers: rows naming a column twice (low, high, not loaded) take the one-row path, the
// rest the batch, and both give what one row at a time gives.
class ManyColumnsBatchTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ManyColumnsBatchTest, StoresWhatOneRowAtATimeStores) {
    const int32_t columns = static_cast<int32_t>(GetParam());
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 400000));
    ASSERT_TRUE(pod);
    auto make = [&](const std::string& name) {
        std::vector<ColumnRecord> records;
        for (int32_t c = 1; c <= columns; ++c)
            records.push_back(Column(static_cast<uint32_t>(c), DataType::STRING, "C" + std::to_string(c)));
        return std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable(name, records, Database::TableSizeClasses::Tiny, nullptr));
    };
    auto single = make("Single");
    auto batched = make("Batched");
    ASSERT_TRUE(single && batched);
    const int32_t high = columns - 1, missing = columns + 5;
    std::vector<RowTexts> texts;
    for (int32_t i = 0; i < 60; ++i) {
        RowTexts row;
        for (int32_t c = 1 + i % 7; c <= columns; c += 1 + (i * 13) % 61)
            row.emplace_back(c, c % 3 == 0 ? "" : "v" + std::to_string((i + c) % 9));
        row.emplace_back(high, "high " + std::to_string(i % 4));
        if (i % 10 == 1) row.emplace_back(high, "high again");
        if (i % 10 == 3) row.emplace_back(2, "low again");
        if (i % 10 == 5) row.emplace_back(missing, "lost");
        if (i % 10 == 7) {
            row.emplace_back(missing, "lost");
            row.emplace_back(missing, "lost again");
        }
        texts.push_back(row);
    }
    auto context = [&](DBTable& table) {
        RowInsertContext c;
        c.stats = std::make_unique<TableInsertStats>();
        for (uint32_t n : table.ColumnOrder())
            c.stats->AddColumn(static_cast<int32_t>(n), table.GetColumnName(n), table.GetColumnTypeName(n));
        c.stats->AddColumn(missing, "Missing", "STRING");
        return c;
    };
    RowInsertContext singleContext = context(*single), batchContext = context(*batched);
    Rows one(texts, true), all(texts, true);
    std::vector<uint64_t> singleKeys(texts.size(), 0), batchKeys;
    uint32_t singleTrue = 0;
    for (size_t i = 0; i < texts.size(); ++i)
        singleTrue += single->InsertRow(&singleKeys[i], one.Row(i), &singleContext, nullptr) ? 1 : 0;
    EXPECT_EQ(batched->InsertRows(all.Batch(), &batchContext, &batchKeys), singleTrue);
    EXPECT_EQ(Describe(*batched, batchKeys, *batchContext.stats), Describe(*single, singleKeys, *singleContext.stats));
    IntegrityReport report;
    EXPECT_TRUE(batched->CheckIntegrity(&report)) << report.Text();
}

INSTANTIATE_TEST_SUITE_P(Columns, ManyColumnsBatchTest, ::testing::Values(5u, 70u, 300u));

TEST(BatchInsertEdgeTest, AnEmptyBatchAndATableWithoutKeyList) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 100000));
    ASSERT_TRUE(pod);
    auto table = DBTable::Create("Bare", Database::TableSizeClasses::Tiny, pod.get(), nullptr);
    ASSERT_TRUE(table && table->TableObject());
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<uint64_t> keys{7};
    EXPECT_EQ(table->InsertRows(RowBatch(), &context, &keys), 0u);
    EXPECT_TRUE(keys.empty());

    // No column: rows whose every cell is refused ask for no key, as one at a time.
    Rows refused({{{2, "x"}}, {{2, "y"}}});
    EXPECT_EQ(table->InsertRows(refused.Batch(), &context, &keys), 0u);
    EXPECT_EQ(keys, (std::vector<uint64_t>{0, 0}));
    EXPECT_TRUE(context.stats->RefusedKeys().empty());
    EXPECT_EQ(context.stats->rowsRejected.load(), 2u);
    EXPECT_EQ(context.stats->rowsAdded.load(), 0u);

    // No key list: every row's key is refused twice and listed, as one at a time (rows of
    // an empty cell, which refuse none).
    Rows blank({{{2, ""}}, {{2, ""}}});
    const uint64_t retriesBefore = TagColumn::valueAddRetryCount.load();
    EXPECT_EQ(table->InsertRows(blank.Batch(), &context, &keys), 0u);
    EXPECT_EQ(keys, (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(context.stats->RefusedKeys().size(), 2u);
    EXPECT_EQ(context.stats->rowsAdded.load(), 2u);
    EXPECT_GE(TagColumn::valueAddRetryCount.load(), retriesBefore + 2);
}

// A batch big enough that each column is written to the pod as soon as its cells are in,
// while the other columns still add, and after the rows whose key value was taken have had
// their cells taken back: nothing is left for the flush, and the reopened pod holds what
// the table held.
TEST(BatchInsertEdgeTest, ColumnsWrittenOnceTheirCellsAreInKeepThemOnReopen) {
    TempFolder dir;
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    auto table = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable(
        "Big", {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::STRING, "Name"),
                Column(3, DataType::STRING, "Note")},
        Database::TableSizeClasses::Large, nullptr));
    ASSERT_TRUE(table);
    const VorletID id = table->TableObjectId();
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    // Every column, the notes' with their nulls too, above the size written at once.
    Rows rows(SparseTakenKeys(300000, false));
    std::vector<uint64_t> keys;
    table->InsertRows(rows.Batch(), &context, &keys);
    EXPECT_EQ(context.stats->rowsRejected.load(), 7u);
    for (uint32_t c = 1; c <= 3; ++c) {
        TagColumn* column = table->FindColumn(c);
        ASSERT_TRUE(column);
        // Only the objects' own records are left (thousands of blocks without the early write).
        EXPECT_LT(column->FlushObjects(false), 16u) << "column " << c << " was written once its cells were in";
    }
    // Every 61st row (the taken ones among them) and the columns' counts.
    std::vector<uint64_t> some;
    for (size_t i = 0; i < keys.size(); i += 61) some.push_back(keys[i]);
    for (size_t i : {1001, 1003, 1501, 2001, 2003, 2005, 2007}) some.push_back(keys[i]);
    const std::vector<std::string> held = Describe(*table, some, *context.stats);
    table.reset();
    pod->RemoveOpenTable(id);
    pod.reset();

    pod = OpenPod(d);
    ASSERT_TRUE(pod);
    table = OpenTable(*pod, id);
    ASSERT_TRUE(table && table->LoadColumns({}));
    EXPECT_EQ(Describe(*table, some, *context.stats), held);
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
}

// New keys running past the top of the range, across chunks of the batch: the rows given
// the sentinel and key 0 are refused and counted, the rows on either side stored with
// every cell; with a primary key the refused rows' key values stay free for later rows.
// Row keys end below the sentinel. Once a run of new keys reaches it, that row and every
// later new row is refused and counted, in the batch and after it, one row at a time too:
// no key wraps round to the rows the table holds, whose cells the new rows' would join.
TEST(BatchInsertEdgeTest, NewKeysReachingTheTopRefuseEveryRowFromThere) {
    for (const bool primaryKey : {false, true}) {
        SCOPED_TRACE(primaryKey ? "primary key" : "no primary key");
        TempFolder dir;
        auto pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 200000));
        ASSERT_TRUE(pod);
        auto table = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable(
            "Top",
            {Column(1, DataType::INTEGER, "Id", primaryKey ? ColumnConstraints::PrimaryKey : 0),
             Column(2, DataType::STRING, "Name"), Column(3, DataType::STRING, "Note")},
            Database::TableSizeClasses::Tiny, nullptr));
        ASSERT_TRUE(table);
        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        Rows early({{{1, "-1"}, {2, "early"}}, {{1, "-2"}, {2, "early"}}, {{1, "-3"}, {2, "early"}}});
        for (size_t i = 0; i < 3; ++i) {
            uint64_t key = 0;
            ASSERT_TRUE(table->InsertRow(&key, early.Row(i), &context, nullptr));
            ASSERT_EQ(key, i + 1);
        }
        Rows top({{{1, "999999"}, {2, "top"}}});
        uint64_t key = Database::kSentinelKey - 1000;
        ASSERT_TRUE(table->InsertRow(&key, top.Row(0), &context, nullptr));
        const std::vector<RowTexts> texts = ManyRows(3500, primaryKey);
        Rows rows(texts);
        std::vector<uint64_t> keys;
        // Rows 0 and 997 hold a cell of a column not loaded; row 999 (beside a chunk's end)
        // would get the sentinel.
        EXPECT_EQ(table->InsertRows(rows.Batch(), &context, &keys), 997u);
        ASSERT_EQ(keys.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            ASSERT_EQ(keys[i], i < 999 ? Database::kSentinelKey - 999 + i : 0) << "row " << i;
        // Later rows, one at a time and in a batch, find no key either.
        Rows later({{{1, "-4"}, {2, "later"}}, {{1, "-5"}, {2, "later"}}});
        uint64_t laterKey = 0;
        EXPECT_FALSE(table->InsertRow(&laterKey, later.Row(0), &context, nullptr));
        std::vector<uint64_t> laterKeys;
        EXPECT_EQ(table->InsertRows(later.Batch(), &context, &laterKeys), 0u);
        EXPECT_EQ(laterKeys, std::vector<uint64_t>(2, 0));
        EXPECT_EQ(context.stats->rowsRejected.load(), 3500u - 999 + 3);
        EXPECT_EQ(context.stats->rowsAdded.load(), 3u + 1 + 999);
        EXPECT_EQ(table->RowCount(), 3u + 1 + 999);
        // The early rows keep their own cells alone.
        const std::vector<std::string> described = Describe(*table, {1, 2, 3}, *context.stats);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(described[i], "row " + std::to_string(i) + ": 1=[-" + std::to_string(i + 1) + "/2] 2=[early/5] 3=");
        IntegrityReport report;
        EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
    }
}

// Stepped keys stop below the sentinel as well: the row whose key would reach or pass it,
// and every row after it, is refused and counted on either path, and no key wraps round.
TEST(BatchInsertEdgeTest, SteppedKeysReachingTheTopRefuseTheRowsFromThere) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 200000));
    ASSERT_TRUE(pod);
    auto table = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable(
        "Top", {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name")},
        Database::TableSizeClasses::Tiny, nullptr));
    ASSERT_TRUE(table);
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    // Rows 1 and 4 name column 2 twice: the one-row path.
    Rows rows({{{1, "0"}, {2, "a"}},
               {{1, "1"}, {2, "b"}, {2, "c"}},
               {{1, "2"}, {2, "d"}},
               {{1, "3"}, {2, "e"}},
               {{1, "4"}, {2, "f"}, {2, "g"}},
               {{1, "5"}, {2, "h"}}});
    RowBatch batch = rows.Batch();
    batch.SetFirstKey(Database::kSentinelKey - 10);
    batch.SetKeyStep(4);
    std::vector<uint64_t> keys;
    EXPECT_EQ(table->InsertRows(batch, &context, &keys), 3u);
    const uint64_t top = Database::kSentinelKey;
    EXPECT_EQ(keys, (std::vector<uint64_t>{top - 10, top - 6, top - 2, 0, 0, 0}));
    EXPECT_EQ(context.stats->rowsAdded.load(), 3u);
    EXPECT_EQ(context.stats->rowsRejected.load(), 3u);
    EXPECT_EQ(table->RowCount(), 3u);
    const std::vector<std::string> described = Describe(*table, keys, *context.stats);
    EXPECT_EQ(described[1], "row 1: 1=[1/1] 2=[b/1][c/1]");
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
}

}  // namespace

namespace {

// Batches racing for the same primary-key values: every value ends in exactly one row,
// whole, and every losing row is refused and counted; the losers' other cells are gone.
// The larger batches share each column's add among workers as well.
class BatchInsertRaceTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BatchInsertRaceTest, EqualKeyValuesFromSeveralBatchesGiveOneRowEach) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 400000));
    ASSERT_TRUE(pod);
    auto table = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable(
        "Race",
        {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::STRING, "Name"),
         Column(3, DataType::STRING, "Note")},
        Database::TableSizeClasses::Tiny, nullptr));
    ASSERT_TRUE(table);
    constexpr uint32_t kBatches = 4;
    const uint32_t kRows = GetParam();
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<std::unique_ptr<Rows>> batches;
    for (uint32_t b = 0; b < kBatches; ++b) {
        std::vector<RowTexts> rows;
        // Each batch holds every value once, in its own order; its other cells name it.
        for (uint32_t i = 0; i < kRows; ++i) {
            const uint32_t id = (i * (2 * b + 1) + b * 7) % kRows + 1;
            rows.push_back({{1, std::to_string(id)}, {2, "batch " + std::to_string(b)}, {3, "note " + std::to_string(id)}});
        }
        batches.push_back(std::make_unique<Rows>(rows));
    }
    std::vector<uint32_t> answers(kBatches, 0);
    std::vector<std::thread> threads;
    for (uint32_t b = 0; b < kBatches; ++b)
        threads.emplace_back([&, b] { answers[b] = table->InsertRows(batches[b]->Batch(), &context, nullptr); });
    for (std::thread& t : threads) t.join();

    uint32_t stored = 0;
    for (uint32_t a : answers) stored += a;
    EXPECT_EQ(stored, kRows);
    EXPECT_EQ(table->RowCount(), kRows);
    EXPECT_EQ(context.stats->rowsRejected.load(), kRows * (kBatches - 1));
    EXPECT_EQ(context.stats->rowsAdded.load(), kRows);
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    ASSERT_EQ(keys.size(), kRows);
    std::vector<std::string> ids;
    for (uint64_t key : keys) {
        std::vector<std::string> cells;
        for (uint32_t column = 1; column <= 3; ++column) {
            std::vector<std::unique_ptr<Value>> values;
            table->FindColumn(column)->GetValuesOfKey(key, values);
            ASSERT_EQ(values.size(), 1u) << "key " << key << " column " << column;
            cells.push_back(values[0]->ToText(nullptr));
        }
        EXPECT_EQ(cells[2], "note " + cells[0]);
        ids.push_back(cells[0]);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a value in two rows";
    for (uint32_t column = 1; column <= 3; ++column)
        EXPECT_EQ(table->FindColumn(column)->Links()->LinkCount(), kRows) << column;
    EXPECT_EQ(table->FindColumn(3)->Values()->ValueCount(), kRows);
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchInsertRaceTest, ::testing::Values(3000u, 20000u));

}  // namespace

}  // namespace
}  // namespace DBTableBatchInsertTestFile
