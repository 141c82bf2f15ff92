// The test-table generator on file pods: keys, counts of rows the table took, empty and
// multi-value cells, cancelling, the worker cap, and a run beside pod flushes.

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/WorkQueue.h"
#include "ui/database_browser/filling/TestDataEngine.h"
#include "ui/database_browser/filling/TestTableThread.h"

namespace TestTableThreadTestFile {
namespace {

// Packs the record's id into one 64-bit number: the column number in the low 32 bits, the type
// from bit 32, the constraints from bit 40. Both bytes are widened to uint64_t before the shift,
// because shifting a plain 32-bit int by 32 or more is undefined.
ColumnRecord Column(uint32_t number, DataType type, const std::string& name, uint8_t constraints = 0) {
    return ColumnRecord(number | (uint64_t{static_cast<uint8_t>(type)} << 32) | (uint64_t{constraints} << 40), name);
}

// Gives each test a file pod of its own in a fresh folder. The tables and generators of a test
// work on that pod and have to be finished with it before TearDown destroys it.
class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The finished text groups its digits by the default locale. Without this line "100,000
        // rows inserted" would depend on the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The process id keeps test processes running side by side apart, the test name keeps the
        // tests of one process apart. The name of a parameterised test holds a slash, so the path
        // can be two levels deep and needs create_directories.
        folder = std::filesystem::temp_directory_path() /
                 ("vb-generator-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so files of an earlier run may still lie here and
        // would otherwise be opened as this test's pod.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Database::DBTable::Register();
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = (folder / "gen.pod").string();
        d.blockCount = 400000;
        pod = std::make_unique<Pod>(d, 0, 0, 1, nullptr, nullptr);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use pod
        // without checking it. TearDown still runs.
        ASSERT_TRUE(pod->Open());
    }
    void TearDown() override {
        // The override outlives the test that sets it. Clearing it here, not at the end of that
        // test, also covers an assertion that leaves the test early.
        OverrideWorkerThreadCountForTests(0);
        // The pod goes before its folder, since its file lies in there and some platforms refuse
        // to delete a file that is still open.
        pod.reset();
        std::filesystem::remove_all(folder);
    }

    // Null when the pod creates nothing or something other than a DBTable, so callers assert the
    // result before use. Tables that share a pod in one test are given different names.
    std::shared_ptr<Database::DBTable> MakeTable(const std::vector<ColumnRecord>& columns,
                                                 const std::string& name = "Generated") {
        return std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable(name, columns, Database::TableSizeClasses::Medium, nullptr));
    }

    // The number of values of each row's cell in the column, by row key.
    static std::map<uint64_t, size_t> CellSizes(Database::DBTable& table, uint32_t column) {
        std::vector<uint64_t> keys;
        table.GetRowKeys(keys);
        TagColumn* tagColumn = table.LoadColumn(column);
        std::map<uint64_t, size_t> sizes;
        // Walks the table's row keys and not the column's values, so a row with an empty cell is
        // listed with 0 and is not missing. A column that does not load gives 0 for every row.
        for (uint64_t key : keys) {
            std::vector<std::unique_ptr<Value>> values;
            if (tagColumn) tagColumn->GetValuesOfKey(key, values);
            sizes[key] = values.size();
        }
        return sizes;
    }

    std::filesystem::path folder;
    std::unique_ptr<Pod> pod;
};

// Four workers share the rows, yet the keys must come out as 7, 10, 13 and so on up to 7 + 3 *
// 99999 = 300004, and the table, the generator and its statistics must agree on the count.
TEST_F(GeneratorTest, KeysCountFromTheStartByTheIncrementAndEveryRowIsCounted) {
    auto table = MakeTable({Column(1, DataType::STRING, "Name"), Column(2, DataType::DOUBLE, "Ratio")});
    ASSERT_TRUE(table);
    TestTableRequest request;
    request.rows = 100000;
    request.threads = 4;
    request.keyStart = 7;
    request.keyIncrement = 3;
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    TestTableThread generator(pod.get(), nullptr, table, columns, request, nullptr);
    generator.SetSeed(11);
    // Called directly and not through start(), so the work is over when the call returns and the
    // counts can be read without waiting.
    generator.Generate();
    EXPECT_EQ(generator.RowsInserted(), 100000u);
    EXPECT_EQ(table->RowCount(), 100000u);
    EXPECT_EQ(generator.DoneText().toStdString(), "100,000 rows inserted");
    std::unique_ptr<TableInsertStats> stats = generator.TakeStats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->rowsAdded.load(), 100000u);
    EXPECT_EQ(stats->source, "Test Data Generator");
    ASSERT_EQ(stats->columns.size(), 2u);
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    // After sorting, key i must be exactly 7 + 3 * i, which rules out gaps and repeats in one pass
    // without assuming any listing order.
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(keys.size(), 100000u);
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], 7 + 3 * i);
    for (const auto& entry : CellSizes(*table, 1)) ASSERT_EQ(entry.second, 1u);
}

// The key column is filled with random integers, so rows collide: 30,000 draws over 19,999
// possible values leave at least 10,001 rows refused. The counts must follow what the table took,
// not what was asked.
TEST_F(GeneratorTest, WithAnIntegerPrimaryKeyOnlyTheRowsTakenAreCounted) {
    auto table = MakeTable({Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
                            Column(2, DataType::STRING, "Name")});
    ASSERT_TRUE(table);
    TestTableRequest request;
    request.rows = 30000;
    request.threads = 2;
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    TestTableThread generator(pod.get(), nullptr, table, columns, request, nullptr);
    generator.SetSeed(5);
    generator.Generate();
    const uint64_t taken = generator.RowsInserted();
    EXPECT_LE(taken, 19999u);  // the key's values lie in -9999..9999
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(table->RowCount(), taken);
    EXPECT_EQ(generator.DoneText(), QStringLiteral("%L1 rows inserted").arg(static_cast<qulonglong>(taken)));
    std::unique_ptr<TableInsertStats> stats = generator.TakeStats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->rowsAdded.load(), taken);
    // Each drawn row is either added or rejected. Had 15,000 been taken, 15,000 would have to be
    // rejected.
    EXPECT_EQ(stats->rowsRejected.load(), 30000u - taken);
}

// A table, the options, and what every row's cells must show.
struct CellCase {
    // Also serves as the GoogleTest parameter name, so it must be unique within the suite and made
    // of letters, digits and underscores.
    const char* name;
    std::vector<ColumnRecord> columns;
    // 0 turns empty cells off. Otherwise the gap to the next row with an empty cell is drawn from
    // 1 to this number, so 1 means every row.
    int nullInterval;
    // The same countdown for rows with a multi-value cell: 0 for none, 1 for every row.
    int levelInterval;
    // The most values a multi-value cell may hold. Such a cell has at least 2, so a bound of 2
    // means exactly 2.
    int maxDepth;
    // Per row: the values of each column's cell, in column order; true when they fit.
    std::function<bool(const std::vector<size_t>&)> rowFits;
};

class GeneratorCellsTest : public GeneratorTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(GeneratorCellsTest, EveryRowHasTheCellsAsked) {
    const CellCase& c = GetParam();
    auto table = MakeTable(c.columns);
    ASSERT_TRUE(table);
    TestTableRequest request;
    request.rows = 3000;
    request.threads = 2;
    request.nullInterval = c.nullInterval;
    request.levelInterval = c.levelInterval;
    request.maxDepth = c.maxDepth;
    TestTableThread generator(pod.get(), nullptr, table, c.columns, request, nullptr);
    generator.SetSeed(3);
    generator.Generate();
    // Without at least one row the loop below would check nothing and still pass. The exact number
    // is left open, because the cases with an integer key lose rows to collisions.
    ASSERT_GT(generator.RowsInserted(), 0u);
    EXPECT_EQ(table->RowCount(), generator.RowsInserted());
    std::vector<std::map<uint64_t, size_t>> sizes;
    for (const ColumnRecord& column : c.columns) sizes.push_back(CellSizes(*table, column.number));
    for (const auto& row : sizes[0]) {
        std::vector<size_t> cells;
        // The maps all come from the same list of row keys, so at() finds the row in each column,
        // also where its cell is empty.
        for (const auto& column : sizes) cells.push_back(column.at(row.first));
        ASSERT_TRUE(c.rowFits(cells)) << c.name << " row " << row.first;
    }
}

size_t Count(const std::vector<size_t>& cells, size_t n) { return std::count(cells.begin(), cells.end(), n); }

// KeyOnly asks for empty and multi-value cells in every row but gets neither, as a lone key column
// has no other column to put them in. DepthTwo draws from 2..2, so one cell holds 2 values and the
// other two hold 1. BOOLEAN has no random value, so its cell stays empty even when it is the one
// picked for several values.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorCellsTest,
    ::testing::Values(
        CellCase{"KeyOnly",
                 {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey)},
                 1, 1, 3,
                 [](const std::vector<size_t>& cells) { return cells[0] == 1; }},
        CellCase{"TwoColumnsNullEveryRow",
                 {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::STRING, "S")},
                 1, 0, 0,
                 [](const std::vector<size_t>& cells) { return cells[0] == 1 && cells[1] == 0; }},
        CellCase{"DepthTwo",
                 {Column(1, DataType::STRING, "S"), Column(2, DataType::DOUBLE, "D"), Column(3, DataType::INTEGER, "I")},
                 0, 1, 2,
                 [](const std::vector<size_t>& cells) { return Count(cells, 2) == 1 && Count(cells, 1) == 2; }},
        CellCase{"BooleanStaysEmpty",
                 {Column(1, DataType::BOOLEAN, "B"), Column(2, DataType::STRING, "S")},
                 0, 1, 4,
                 [](const std::vector<size_t>& cells) { return cells[0] == 0 && cells[1] >= 1 && cells[1] <= 4; }},
        CellCase{"LevelEveryRow",
                 {Column(1, DataType::STRING, "S"), Column(2, DataType::CURRENCY, "C"), Column(3, DataType::LATITUDE, "L")},
                 0, 1, 5,
                 [](const std::vector<size_t>& cells) {
                     size_t multi = 0;
                     for (size_t n : cells) {
                         // No empty cells were asked for and the depth is 5, so each cell must
                         // hold 1 to 5 values.
                         if (n > 5 || n == 0) return false;
                         if (n > 1) ++multi;
                     }
                     // An interval of 1 picks one column in every row, and the picked cell gets at
                     // least 2 values, so exactly one cell stands out.
                     return multi == 1;
                 }}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

// The rows one worker seeded with `seed` draws, each inserted on its own with its key
// (start + i * increment), piece after piece in the order given: empty and multi-value
// cells as the generator places them, a repeated value of a cell drawn again. Answers the
// rows taken.
uint64_t InsertDrawnRowByRow(Database::DBTable& table, const std::vector<ColumnRecord>& columns,
                             const TestTableRequest& request, const std::vector<TestTableThread::Piece>& pieces,
                             uint32_t seed, RowInsertContext* context) {
    // Flattens the pieces into row numbers in the order a single worker meets them: first 2,
    // stride 5 and count 3 give 2, 7, 12.
    std::vector<uint32_t> order;
    for (const TestTableThread::Piece& piece : pieces)
        for (uint32_t t = 0; t < piece.count; ++t) order.push_back(piece.first + t * piece.stride);
    // The comparison rests on this engine making the same draws in the same order as the
    // generator's worker. One draw added, dropped or moved below changes every value after it.
    std::mt19937 engine(seed);
    const int64_t e = static_cast<int64_t>(columns.size());
    const int32_t keyColumn = table.PrimaryKeyColumn();
    // With a single column there is nothing to empty beside a key, and the search for a non-key
    // position below would never end.
    const bool nulls = request.nullInterval != 0 && e > 1;
    const bool levels = request.levelInterval != 0 && !(keyColumn != 0 && e < 2);
    // An interval of 0 is raised to 1 so that the range 1..span is never empty. The countdowns are
    // drawn even when their feature is off, which keeps the engine in step.
    const int64_t nullSpan = std::max(request.nullInterval, 1), levelSpan = std::max(request.levelInterval, 1);
    const int64_t depth = std::max(request.maxDepth, 2);
    int64_t nullCountdown = DrawInteger(engine, 1, nullSpan);
    int64_t levelCountdown = DrawInteger(engine, 1, levelSpan);
    // Both positions are drawn again before they are used. These first draws matter only because
    // they move the engine on.
    int64_t nullPosition = DrawInteger(engine, 0, e - 1);
    int64_t levelPosition = DrawInteger(engine, 0, e - 1);
    uint64_t taken = 0;
    for (uint32_t i : order) {
        // A countdown drawn as 2 skips one row: the first row lowers it to 1, the second finds 1
        // and becomes the row with the empty cell. When nulls is false the countdown is not
        // touched.
        const bool nullRow = nulls && nullCountdown-- == 1;
        if (nullRow) {
            // Draws again until the position is not the key column, because a row needs its key
            // value.
            do {
                nullPosition = DrawInteger(engine, 0, e - 1);
            } while (static_cast<int32_t>(columns[static_cast<size_t>(nullPosition)].number) == keyColumn);
            nullCountdown = DrawInteger(engine, 1, nullSpan);
        }
        const bool levelRow = levels && levelCountdown-- == 1;
        if (levelRow) {
            // This may hit the column just chosen to be empty. The skip in the cell loop then wins
            // and the row has no multi-value cell.
            levelPosition = DrawInteger(engine, 0, e - 1);
            levelCountdown = DrawInteger(engine, 1, levelSpan);
        }
        std::vector<std::unique_ptr<Value>> made;
        // Holds plain pointers to the values that made owns. When made grows it moves its
        // unique_ptrs, not the values, so the pointers stay good until the row is inserted.
        std::vector<Database::InsertCellPair> cells;
        for (int64_t p = 0; p < e; ++p) {
            if (nullRow && p == nullPosition) continue;
            const ColumnRecord& column = columns[static_cast<size_t>(p)];
            // The number of values is drawn only for the picked cell, and only after the cells
            // before it have drawn theirs.
            const int64_t wanted = levelRow && p == levelPosition ? DrawInteger(engine, 2, depth) : 1;
            // Marks where this cell's values begin, so that repeats are looked for within the cell
            // and not across the row.
            const size_t before = made.size();
            while (static_cast<int64_t>(made.size() - before) < wanted) {
                std::unique_ptr<Value> value = MakeRandomValue(static_cast<DataType>(column.dataType), engine, 0);
                // A type without random values, such as BOOLEAN, yields null. The cell stays
                // empty, and without the break the loop would not end.
                if (!value) break;
                // A repeat is thrown away without being counted, so the loop draws on until the
                // cell has the wanted number of different values.
                if (std::any_of(made.begin() + static_cast<std::ptrdiff_t>(before), made.end(),
                                [&](const std::unique_ptr<Value>& m) { return m->Compare(*value) == 0; }))
                    continue;
                cells.emplace_back(static_cast<int32_t>(column.number), value.get());
                made.push_back(std::move(value));
            }
        }
        // The key depends on the row number alone: start 7, increment 3 and row 4 give 19. A
        // refused row therefore leaves a gap and does not shift the keys after it.
        uint64_t key = request.keyStart + uint64_t{i} * request.keyIncrement;
        if (table.InsertRow(&key, cells, context, nullptr)) ++taken;
    }
    return taken;
}

// A table's rows in listed order with each cell's values (sorted texts), each column's
// stored values and links, and the counts of the insert: two tables compared line by line.
std::vector<std::string> Describe(Database::DBTable& table, const TableInsertStats& stats) {
    std::vector<std::string> out;
    std::vector<uint64_t> keys;
    // Rows are written in the table's own listing order, so two tables with equal rows in a
    // different order do not compare equal.
    table.GetRowKeys(keys);
    for (uint64_t key : keys) {
        std::string line = std::to_string(key) + ":";
        for (uint32_t column : table.ColumnOrder()) {
            std::vector<std::unique_ptr<Value>> values;
            table.LoadColumn(column)->GetValuesOfKey(key, values);
            std::vector<std::string> texts;
            for (const auto& v : values) texts.push_back(v->ToText(nullptr));
            // The order of the values within a cell is not part of the comparison, so it is evened
            // out here.
            std::sort(texts.begin(), texts.end());
            line += " " + std::to_string(column) + "=";
            // The brackets keep two values "a" and "b" apart from the single value "ab".
            for (const std::string& t : texts) line += "[" + t + "]";
        }
        out.push_back(line);
    }
    out.push_back("rows " + std::to_string(keys.size()) + " added " + std::to_string(stats.rowsAdded.load()) +
                  " rejected " + std::to_string(stats.rowsRejected.load()) + " refused keys " +
                  std::to_string(stats.refusedKeys.size()));
    for (const auto& entry : stats.columns)
        out.push_back("column " + std::to_string(entry->columnNumber) + " rejected " +
                      std::to_string(entry->rejectedCount));
    out.push_back("stored " + std::to_string(stats.valuesStored.load()));
    // The column totals reveal values or links that a refused row left behind, which the lines per
    // row could not show.
    for (uint32_t column : table.ColumnOrder()) {
        TagColumn* c = table.LoadColumn(column);
        out.push_back("column " + std::to_string(column) + " values " + std::to_string(c->Values()->ValueCount()) +
                      " links " + std::to_string(c->Links()->LinkCount()));
    }
    return out;
}

struct RowByRowCase {
    const char* name;
    std::vector<ColumnRecord> columns;
    uint64_t keyStart;
    int nullInterval;
    int levelInterval;
    int maxDepth;
};

class GeneratorRowByRowTest : public GeneratorTest, public ::testing::WithParamInterface<RowByRowCase> {};

// One worker's batched chunks (the first split where the table is optimised) store what
// the same seeded rows store inserted one at a time: every row under its stepped key, its
// cells and their values, the columns' values and links, the rows refused and counted.
TEST_P(GeneratorRowByRowTest, BatchedChunksStoreWhatRowByRowInsertsStore) {
    const RowByRowCase& c = GetParam();
    auto generated = MakeTable(c.columns);
    auto reference = MakeTable(c.columns, "Reference");
    ASSERT_TRUE(generated && reference);
    TestTableRequest request;
    request.rows = 25000;
    // The reference replays one sequence of draws from one seed. With more workers, which one
    // draws which row would depend on timing.
    request.threads = 1;
    request.keyStart = c.keyStart;
    request.keyIncrement = 3;
    request.nullInterval = c.nullInterval;
    request.levelInterval = c.levelInterval;
    request.maxDepth = c.maxDepth;
    TestTableThread generator(pod.get(), nullptr, generated, c.columns, request, nullptr);
    generator.SetSeed(21);
    generator.Generate();
    std::unique_ptr<TableInsertStats> stats = generator.TakeStats();
    ASSERT_TRUE(stats);

    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    // Describe writes a line for each column entry of the statistics, so the reference needs the
    // same columns in the same order as the generator's own statistics.
    for (const ColumnRecord& column : c.columns)
        context.stats->AddColumn(static_cast<int32_t>(column.number), column.Name(),
                                 DataTypeName(static_cast<DataType>(column.dataType)));
    // With one class the rows would run straight through in order, and the comparison would say
    // nothing about the order of the pieces.
    ASSERT_GT(generator.KeyClasses(), 1u);
    // Uses the generator's own row and class counts and its seed, 21. With another plan or seed,
    // other values would land on other keys.
    const uint64_t taken = InsertDrawnRowByRow(
        *reference, c.columns, request, TestTableThread::PlanPieces(request.rows, generator.KeyClasses()), 21, &context);
    reference->OrderRowKeysFrom(request.keyStart);  // listed by key, as the generator leaves them

    EXPECT_EQ(generator.RowsInserted(), taken);
    EXPECT_EQ(Describe(*generated, *stats), Describe(*reference, *context.stats));
    std::vector<uint64_t> keys;
    generated->GetRowKeys(keys);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (uint64_t key : keys) ASSERT_EQ((key - c.keyStart) % 3, 0u) << key;
    // 25,000 random integers from 19,999 possible values must collide, so a table with such a key
    // has to end up with fewer rows than asked.
    if (generated->PrimaryKeyColumn() != 0) {
        EXPECT_LT(keys.size(), request.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorRowByRowTest,
    ::testing::Values(
        RowByRowCase{"NoKeyEmptyAndMultiValueCells",
                     {Column(1, DataType::STRING, "S"), Column(2, DataType::INTEGER, "I"),
                      Column(3, DataType::DOUBLE, "D"), Column(4, DataType::CURRENCY, "C"),
                      Column(5, DataType::BOOLEAN, "B"), Column(6, DataType::LATITUDE, "L")},
                     7, 3, 4, 3},
        RowByRowCase{"IntegerKeyRefusals",
                     {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
                      Column(2, DataType::STRING, "S"), Column(3, DataType::FLOAT, "F")},
                     1, 5, 0, 0},
        RowByRowCase{"IntegerKeyRefusalsWithMultiValueCells",
                     {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
                      Column(2, DataType::STRING, "S"), Column(3, DataType::ALTITUDE, "A")},
                     4, 0, 5, 2}),
    [](const ::testing::TestParamInfo<RowByRowCase>& info) { return std::string(info.param.name); });

// Every row in exactly one piece; a piece's rows in one key class, the pieces of a round
// one per class in class order.
TEST(GeneratorPieces, CoverEveryRowOnceAClassAtATime) {
    struct Case {
        uint32_t rows;
        uint32_t classes;
    };
    // Besides even splits these cover a remainder (4,000,001 rows over 100 classes), fewer rows
    // than classes (7 over 50), a single class, and no rows at all.
    for (const Case c : {Case{25000, 5}, Case{10000000, 100}, Case{4000001, 100}, Case{7, 50}, Case{99999, 1},
                         Case{0, 100}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.classes) + " classes");
        const std::vector<TestTableThread::Piece> pieces = TestTableThread::PlanPieces(c.rows, c.classes);
        std::vector<uint8_t> seen(c.rows, 0);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const TestTableThread::Piece& p = pieces[i];
            ASSERT_GT(p.count, 0u);
            ASSERT_EQ(p.stride, c.classes);
            // With 5 classes, pieces 0 to 4 must start in classes 0 to 4 and piece 5 in class 0
            // again. With one class the remainder is 0 on both sides, so there is nothing to
            // check.
            if (c.classes > 1) {
                EXPECT_EQ(p.first % c.classes, i % c.classes);
            }
            // Counts in 64 bits, so a piece that runs too far shows as a row out of range and does
            // not wrap round to a valid one.
            for (uint64_t t = 0; t < p.count; ++t) {
                const uint64_t row = p.first + t * p.stride;
                ASSERT_LT(row, c.rows);
                ASSERT_EQ(seen[row]++, 0) << "row " << row << " twice";
            }
        }
        // No row was seen twice, so as many ones as there are rows means that none was left out.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(c.rows));
    }
}

TEST_F(GeneratorTest, CancelledRunLeavesExactlyTheReportedRows) {
    auto table = MakeTable({Column(1, DataType::STRING, "Name"), Column(2, DataType::INTEGER, "N")});
    ASSERT_TRUE(table);
    TestTableRequest request;
    request.rows = 400000;
    request.threads = 2;
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    TestTableThread generator(pod.get(), nullptr, table, columns, request, nullptr);
    generator.start();
    // Cancels about half way, when rows are in the table and many are still to come. The isRunning
    // check ends the wait should the generator stop by itself.
    while (generator.isRunning() && generator.RowsInserted() < request.rows / 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    generator.RequestStop();
    ASSERT_TRUE(generator.wait(120000)) << "the generator did not end within 120 s of the cancel";
    EXPECT_LT(generator.RowsInserted(), request.rows);
    // The table, the generator and the statistics must agree after a cancel too: a row stored but
    // not reported, or the reverse, shows here.
    EXPECT_EQ(table->RowCount(), generator.RowsInserted());
    EXPECT_EQ(generator.TakeStats()->rowsAdded.load(), generator.RowsInserted());
}

// Every worker asked for (at most the worker count) starts, whether the first has taken
// every key before the second start (one row) or not.
TEST_F(GeneratorTest, ThreadsAreCappedAtTheWorkerCount) {
    OverrideWorkerThreadCountForTests(4);
    // Both sizes use the one pod, so the row count goes into the table's name.
    for (const int rows : {1, 100000}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        auto table = MakeTable({Column(1, DataType::STRING, "Name")}, "Capped" + std::to_string(rows));
        ASSERT_TRUE(table);
        TestTableRequest request;
        request.rows = rows;
        request.threads = 50;
        std::vector<ColumnRecord> columns;
        table->GetColumnRecords(columns);
        TestTableThread generator(pod.get(), nullptr, table, columns, request, nullptr);
        generator.Generate();
        EXPECT_EQ(generator.WorkersStarted(), 4);
        EXPECT_EQ(table->RowCount(), static_cast<uint64_t>(rows));
    }
}

TEST_F(GeneratorTest, RunsBesidePodFlushes) {
    auto table = MakeTable({Column(1, DataType::STRING, "Name"), Column(2, DataType::ALTITUDE, "A")});
    ASSERT_TRUE(table);
    TestTableRequest request;
    request.rows = 60000;
    request.threads = 3;
    request.nullInterval = 10;
    request.levelInterval = 10;
    request.maxDepth = 3;
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    TestTableThread generator(pod.get(), nullptr, table, columns, request, nullptr);
    std::atomic<bool> done{false};
    // Between creating this thread and joining it there is no assertion that could return early:
    // destroying a std::thread that is still joinable ends the process. done must be set before
    // the join, or the loop would never stop.
    std::thread flusher([&] {
        while (!done.load()) {
            pod->Flush(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    generator.Generate();
    done.store(true);
    flusher.join();
    // The table has no primary key, so no row can be refused and the full number is expected.
    EXPECT_EQ(table->RowCount(), 60000u);
    EXPECT_EQ(generator.RowsInserted(), 60000u);
}

TEST(RandomValues, LieInTheirTypesRanges) {
    std::mt19937 engine(1);
    const int64_t now = 1700000000000;
    for (int i = 0; i < 2000; ++i) {
        auto integer = MakeRandomValue(DataType::INTEGER, engine, now);
        ASSERT_GE(integer->ToInt64(), -9999);
        ASSERT_LE(integer->ToInt64(), 9999);
        auto when = MakeRandomValue(DataType::DATETIME, engine, now);
        ASSERT_LT(when->ToInt64(), now);
        ASSERT_GE(when->ToInt64(), now - 100000000000LL);
        auto latitude = MakeRandomValue(DataType::LATITUDE, engine, now);
        ASSERT_GE(latitude->ToDouble(), -90.0);
        ASSERT_LT(latitude->ToDouble(), 90.0);
        auto text = MakeRandomValue(DataType::STRING, engine, now);
        // rfind with position 0 looks only at the start of the text, which makes this a test for
        // the prefix.
        ASSERT_EQ(text->ToText(nullptr).rfind("Value_", 0), 0u);
        ASSERT_EQ(text->Op(), CompareOp::EqualsCaseSensitive);
    }
    // For these types the function returns null, which InsertDrawnRowByRow above relies on to
    // leave a cell empty.
    for (DataType none : {DataType::UNKNOWN, DataType::CHAR, DataType::BOOLEAN, DataType::FORMULA, DataType::VORLETID})
        EXPECT_FALSE(MakeRandomValue(none, engine, now));
}

}  // namespace
}  // namespace TestTableThreadTestFile
