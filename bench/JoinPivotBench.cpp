// Joins and pivot tables of result sets beside SQLite in the same run. The 1M-row "sales"
// table (id, region, product, amount) joins a 10,000-row products table on product, and a
// 100k-row table joins another of 100k distinct keys (90% shared); SQLite runs the same
// LEFT JOIN with an index on the right key and reads every row it gives. The pivot counts
// and sums amount per region (20) over 50 products; SQLite runs the GROUP BY over the same
// rows. Ours starts from sets of whole tables (queries without filters). The pivot's inputs
// (the region and product values with their rows, which the browser reads to offer the
// choice of values) are read outside the timing, and once more inside it (_WithInputs).
// The events pivot counts the 1M rows of the shared "events" file by state (50) across
// phase (8), against SQLite's GROUP BY state, phase; it prints the memory the pivot adds
// at its peak beside the size of the rows' keys.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "CpuTime.h"
#include "SalesData.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowBatch.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
// Set only where the SQLite header is found, so the file still builds without it. The peer
// databases and the _SQLite benchmarks are then left out.
#define VB_BENCH_SQLITE 1
#endif

namespace {

// Ours and Peer both check the loaded rows against this count, so a short load skips the
// benchmarks instead of timing a smaller table.
constexpr uint32_t kSalesRows = 1000000;
constexpr uint32_t kProducts = 10000;
constexpr uint32_t kKeyRows = 100000;
// The left keys run from 0 to 99,999 and the right ones from 10,000 to 109,999. The 90,000 from
// 10,000 to 99,999 are in both tables, and 10,000 on each side have no partner.
constexpr uint32_t kKeyOffset = 10000;  // the right keys start here: 90% of them match
constexpr uint32_t kPivotProducts = 50;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;
constexpr uint32_t kEventRows = 1000000;
// These count from 0. Phase is the higher of the two, so a line with more than kEventPhase fields
// has both.
constexpr size_t kEventState = 5, kEventPhase = 6;  // the file's columns

// The first call wipes what an earlier run left and makes the folder anew. Later calls only return
// the path, so the pods and CSV files made in between stay.
const std::string& Folder() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vb-joinpivotbench").string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

// Loaded once and read by both the pod and the SQLite setup, which therefore hold the same sales
// rows.
const std::vector<sales::Row>& Sales() {
    static const std::vector<sales::Row> rows = sales::Load(Folder(), kSalesRows, VB_SALES_TOOL);
    return rows;
}

// The zero padding makes text order the same as number order: 49 gives P00049, which sorts before
// P00050. PivotInputs relies on this when it cuts the list with a text comparison.
std::string ProductName(uint32_t i) {
    char text[16];
    std::snprintf(text, sizeof text, "P%05u", i);
    return text;
}

// The rows of every table as cells, column by column in the table's order.
struct TableData {
    const char* name;
    std::vector<ColumnRecord> columns;
    std::vector<std::vector<Value>> rows;
};

// The record's id holds the column number in the low 32 bits and the type above them. The type is
// widened to 64 bits before the shift, because shifting a 32-bit value by 32 is undefined.
ColumnRecord ColumnOf(uint32_t number, DataType type, const char* name) {
    return ColumnRecord(number | (uint64_t{static_cast<uint8_t>(type)} << 32), name);
}

TableData SalesTable() {
    // Column numbers start at 1 while positions in a row start at 0, so product is number 3 at
    // position 2. The functions below use both, and a change to this order must be carried into
    // Join and Pivot.
    TableData t{"sales",
                {ColumnOf(1, DataType::INTEGER, "id"), ColumnOf(2, DataType::STRING, "region"),
                 ColumnOf(3, DataType::STRING, "product"), ColumnOf(4, DataType::CURRENCY, "amount")},
                {}};
    for (const sales::Row& r : Sales()) {
        t.rows.push_back({Value::FromInt64(r.id, DataType::INTEGER), Value::FromText(r.region, DataType::STRING),
                          Value::FromText(r.product, DataType::STRING),
                          Value::FromInt64(r.amountCents, DataType::CURRENCY)});
    }
    return t;
}

TableData ProductsTable() {
    TableData t{"products",
                {ColumnOf(1, DataType::STRING, "product"), ColumnOf(2, DataType::STRING, "category"),
                 ColumnOf(3, DataType::DOUBLE, "list_price"), ColumnOf(4, DataType::INTEGER, "supplier")},
                {}};
    // The values depend on i alone, so every call gives the same table. For i = 2 the price is
    // 1.25 + (15838 % 10000) / 100 = 59.63, and the prices run from 1.25 to 101.24.
    for (uint32_t i = 0; i < kProducts; ++i) {
        t.rows.push_back({Value::FromText(ProductName(i), DataType::STRING),
                          Value::FromText("C" + std::to_string(i % 40), DataType::STRING),
                          Value::FromDouble(1.25 + (i * 7919 % 10000) / 100.0, DataType::DOUBLE),
                          Value::FromInt64(i % 300, DataType::INTEGER)});
    }
    return t;
}

// 100k distinct keys from first on, in a shuffled order.
TableData KeysTable(const char* name, uint32_t first, uint32_t seed) {
    TableData t{name,
                {ColumnOf(1, DataType::INTEGER, "key"), ColumnOf(2, DataType::DOUBLE, "measure"),
                 ColumnOf(3, DataType::STRING, "label")},
                {}};
    std::vector<uint32_t> keys(kKeyRows);
    for (uint32_t i = 0; i < kKeyRows; ++i) keys[i] = first + i;
    // The generator is seeded by the caller, so the same first key and seed give the same order
    // again. Peer depends on this to load the rows that Ours has stored.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
    for (uint32_t k : keys) {
        t.rows.push_back({Value::FromInt64(k, DataType::INTEGER), Value::FromDouble(k * 0.5, DataType::DOUBLE),
                          Value::FromText("L" + std::to_string(k), DataType::STRING)});
    }
    return t;
}

// Members are destroyed in reverse order, so the table pointers held here go before the pod they
// were made in. Keep the pod first.
struct Engine {
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> sales, products, left, right;
};

// Creates the table and inserts all rows as one batch. The result is null if the table can't be
// made or if the number of rows inserted differs from the number given, so a partly filled table
// is not handed on.
std::shared_ptr<Database::DBTable> Store(Pod& pod, const TableData& data) {
    auto table = std::dynamic_pointer_cast<Database::DBTable>(
        pod.CreateDBTable(data.name, data.columns, Database::TableSizeClasses::Enormous, nullptr));
    if (!table) return nullptr;
    Database::RowBatch batch;
    batch.Reserve(data.rows.size(), data.rows.size() * data.columns.size());
    // Cells are added by column number, not by their place in the row. The batch gets pointers
    // into data, which has to stay alive until InsertRows is done; the callers' temporaries last
    // until Store returns.
    for (const std::vector<Value>& row : data.rows) {
        for (size_t c = 0; c < row.size(); ++c)
            batch.Add(static_cast<int32_t>(data.columns[c].number), const_cast<Value*>(&row[c]));
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    return table->InsertRows(batch, &context, nullptr) == data.rows.size() ? table : nullptr;
}

// Built on the first call, which Join and Pivot make before their timed loops. A failure is kept
// as well: later calls get the same engine without tables and do not try again.
Engine& Ours() {
    static Engine engine = [] {
        Engine e;
        if (Sales().size() != kSalesRows) return e;
        Database::DBTable::Register();
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = Folder() + "/joins.pod";
        d.blockCount = kPodBlocks;
        e.pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!e.pod->Open()) return Engine();
        e.sales = Store(*e.pod, SalesTable());
        e.products = Store(*e.pod, ProductsTable());
        e.left = Store(*e.pod, KeysTable("left", 0, 1));
        e.right = Store(*e.pod, KeysTable("right", kKeyOffset, 2));
        // One missing table discards them all, so callers need to test only sales to know that the
        // four are there.
        if (!e.sales || !e.products || !e.left || !e.right) return Engine();
        return e;
    }();
    return engine;
}

// The state and phase of every row of the "events" file, made by the shared tool.
struct EventRow {
    std::string state, phase;
};

// Runs the tool once and keeps the rows in memory for both the pod and SQLite. If the command
// fails the list is empty, and the count checks in OursEvents and PeerEvents then leave their side
// unbuilt.
const std::vector<EventRow>& Events() {
    static const std::vector<EventRow> rows = [] {
        std::vector<EventRow> out;
        const char* tool = std::getenv("VB_EVENTS_TOOL");
        const std::string csv = Folder() + "/events.csv";
        // VB_EVENTS_TOOL in the environment takes precedence over the path compiled in under the
        // same name. The single quotes let the paths contain spaces.
        const std::string command = std::string("python3 '") + (tool ? tool : VB_EVENTS_TOOL) + "' " +
                                    std::to_string(kEventRows) + " '" + csv + "'";
        if (std::system(command.c_str()) != 0) return out;
        std::ifstream in(csv);
        std::string line;
        std::getline(in, line);  // header
        out.reserve(kEventRows);
        while (std::getline(in, line)) {
            std::vector<std::string> f = sales::SplitCsv(line);
            // A line with too few fields is dropped, which leaves the total short of kEventRows
            // and so makes the events benchmarks skip. The strings can be moved because f is
            // thrown away after each line.
            if (f.size() > kEventPhase) out.push_back({std::move(f[kEventState]), std::move(f[kEventPhase])});
        }
        std::filesystem::remove(csv);
        return out;
    }();
    return rows;
}

TableData EventsTable() {
    TableData t{"events", {ColumnOf(1, DataType::STRING, "state"), ColumnOf(2, DataType::STRING, "phase")}, {}};
    t.rows.reserve(Events().size());
    for (const EventRow& r : Events())
        t.rows.push_back({Value::FromText(r.state, DataType::STRING), Value::FromText(r.phase, DataType::STRING)});
    return t;
}

struct EventsEngine {
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> events;
};

// Kept apart from Ours, with a pod of its own, so that running only the events benchmarks does not
// build the sales tables, and the other way round.
EventsEngine& OursEvents() {
    static EventsEngine engine = [] {
        EventsEngine e;
        if (Events().size() != kEventRows) return e;
        Database::DBTable::Register();
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = Folder() + "/events.pod";
        d.blockCount = kPodBlocks;
        e.pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!e.pod->Open()) return EventsEngine();
        e.events = Store(*e.pod, EventsTable());
        if (!e.events) return EventsEngine();
        return e;
    }();
    return engine;
}

// Resident memory of this process now, and at its peak since the last ResetPeakResident.
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just the beginning of a longer one.
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line)) {
        // The kernel gives these fields in kB, and strtod skips the blanks before the number and
        // stops at the unit. A line "VmRSS: 204800 kB" gives 200.
        if (line.compare(0, wanted.size(), wanted) == 0)
            return std::strtod(line.c_str() + wanted.size(), nullptr) / 1024.0;
    }
    // Reached when the file can't be read or has no such field, as on systems other than Linux;
    // the memory figures are then 0.
    return 0;
}
// Writing 5 here makes Linux set the peak, VmHWM, back to the current resident size. The temporary
// stream is closed at the end of the statement, so the reset has been written when the function
// returns.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Every row and column of the table, as a query without filters makes it.
std::unique_ptr<Database::DBResultSet> WholeSet(const std::shared_ptr<Database::DBTable>& table) {
    DBQuery query(nullptr, 0, {}, 0);
    return table->CreateResultSet(&query);
}

void Join(benchmark::State& state, bool products) {
    Engine& e = Ours();
    // Testing sales is enough, since Ours gives either all four tables or none.
    if (!e.sales) {
        state.SkipWithError("the tables could not be made");
        return;
    }
    // The right set is made once and serves every iteration. The left one, on which Join is
    // called, is made afresh each time with the clock paused.
    std::unique_ptr<Database::DBResultSet> there = WholeSet(products ? e.products : e.right);
    // Join pairs take positions counted from 0: product is third in sales, and key is first in the
    // left table. The right side's join column is at position 0 in both cases.
    const uint16_t herePosition = products ? 2 : 0;
    size_t unmatched = 0;
    double cpuSeconds = 0;  // of every thread: the join's workers are most of it
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Database::DBResultSet> here = WholeSet(products ? e.sales : e.left);
        std::vector<std::unique_ptr<Value>> unmatchedHere, unmatchedThere;
        state.ResumeTiming();
        // The CPU clock is read right around the call, so making and dropping the left set stays
        // out of all_cpu_ms.
        const double cpuStart = ProcessCpuSeconds();
        const bool joined = here->Join(there.get(), {Database::DBResultSet::JoinPair{herePosition, 0}}, &unmatchedHere,
                                       &unmatchedThere);
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        if (!joined) {
            state.SkipWithError("the join was refused");
            return;
        }
        state.PauseTiming();
        unmatched = unmatchedHere.size() + unmatchedThere.size();
        here.reset();
        state.ResumeTiming();
    }
    state.counters["unmatched"] = static_cast<double>(unmatched);
    // Seconds over all iterations become milliseconds per iteration; the test avoids dividing by
    // zero.
    if (state.iterations() > 0) state.counters["all_cpu_ms"] = cpuSeconds * 1e3 / static_cast<double>(state.iterations());
}

void BM_Join_Products(benchmark::State& state) { Join(state, true); }
void BM_Join_DistinctKeys(benchmark::State& state) { Join(state, false); }
// Real time is what counts here, because the CPU time of the calling thread would miss the work
// done by the join's workers. Each pair also uses the same number of iterations on both sides.
BENCHMARK(BM_Join_Products)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Join_DistinctKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The browser's inputs: every region and the 50 chosen products, each with its rows (sorted).
void PivotInputs(Database::DBResultSet& source, std::vector<std::unique_ptr<Value>>* rows,
                 std::vector<std::unique_ptr<Value>>* pivots) {
    // This is P00049. Product names above it in text order are removed below, leaving P00000 to
    // P00049, the same fifty that ChosenProducts names for SQLite.
    const std::string last = ProductName(kPivotProducts - 1);
    // Columns are asked for by number here, so 2 is region and 3 is product, unlike the positions
    // used in Join.
    source.GetColumnValues(2, rows, true);
    source.GetColumnValues(3, pivots, true);
    pivots->erase(std::remove_if(pivots->begin(), pivots->end(),
                                 [&](const std::unique_ptr<Value>& v) { return v->Text() > last; }),
                  pivots->end());
    // The check comes first so that keys already in order cost one pass and no sort. In the
    // _WithInputs benchmarks this work is part of the measured time.
    for (auto* list : {rows, pivots})
        for (auto& v : *list)
            if (!std::is_sorted(v->Keys().begin(), v->Keys().end()))
                std::sort(v->MutableKeys().begin(), v->MutableKeys().end());
}

// withInputs: the inputs are read inside the timing too.
void Pivot(benchmark::State& state, int formula, bool withInputs) {
    Engine& e = Ours();
    if (!e.sales) {
        state.SkipWithError("the tables could not be made");
        return;
    }
    std::shared_ptr<Database::DBResultSet> source = WholeSet(e.sales);
    size_t cells = 0;
    for (auto _ : state) {
        // The pivot gets these lists through non-const pointers, so each iteration reads its own
        // and none depends on what an earlier pivot did to them.
        std::vector<std::unique_ptr<Value>> rows, pivots;
        if (!withInputs) state.PauseTiming();
        PivotInputs(*source, &rows, &pivots);
        if (!withInputs) state.ResumeTiming();
        // Region is taken by position, 1, and amount by number, 4. The amount column is passed
        // only for the sum; a count gets null there.
        std::unique_ptr<Database::DBResultSet> pivot = Database::DBResultSet::CreateFromPivot(
            source, true, "region", source->ColumnRecords()[1].Id(), &rows, &pivots, formula, "", nullptr, nullptr,
            formula == 2 ? source->FindColumn(4) : nullptr);
        // Fifty products and two further columns make 52. If the data lacked one of the chosen
        // products, the benchmark would fail here and not report the time of a smaller pivot.
        if (!pivot || pivot->ColumnCount() != kPivotProducts + 2) {
            state.SkipWithError("the pivot failed");
            return;
        }
        // With 20 regions this is 20 x 52 = 1,040 cells. The row count is widened first so that
        // the product is computed as size_t.
        cells = size_t{pivot->RowCount()} * pivot->ColumnCount();
    }
    state.counters["cells"] = static_cast<double>(cells);
}

// Formula 0 counts the rows and 2 sums the amount.
void BM_Pivot_Count(benchmark::State& state) { Pivot(state, 0, false); }
void BM_Pivot_Sum(benchmark::State& state) { Pivot(state, 2, false); }
void BM_Pivot_Count_WithInputs(benchmark::State& state) { Pivot(state, 0, true); }
void BM_Pivot_Sum_WithInputs(benchmark::State& state) { Pivot(state, 2, true); }
BENCHMARK(BM_Pivot_Count)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Pivot_Sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Pivot_Count_WithInputs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Pivot_Sum_WithInputs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The events pivot: state across phase, counted. withInputs: the values with their rows are
// read inside the timing too.
void EventsPivot(benchmark::State& state, bool withInputs) {
    EventsEngine& e = OursEvents();
    if (!e.events) {
        state.SkipWithError("the events table could not be made");
        return;
    }
    std::shared_ptr<Database::DBResultSet> source = WholeSet(e.events);
    size_t cells = 0;
    double cpuSeconds = 0, addedMiB = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Value>> rows, pivots;
        if (!withInputs) state.PauseTiming();
        // State is column number 1 and phase is 2, as EventsTable declares them.
        source->GetColumnValues(1, &rows, true);
        source->GetColumnValues(2, &pivots, true);
        for (auto* list : {&rows, &pivots})
            for (auto& v : *list)
                if (!std::is_sorted(v->Keys().begin(), v->Keys().end()))
                    std::sort(v->MutableKeys().begin(), v->MutableKeys().end());
        if (!withInputs) state.ResumeTiming();
        // The order matters: the resident size is read once the inputs exist, then the peak is
        // reset, then the pivot runs. Without the reset, the peak would still show the higher use
        // from loading the data. From 900 MiB before to a peak of 960, the pivot added 60.
        const double residentBefore = StatusMiB("VmRSS");
        ResetPeakResident();
        const double cpuStart = ProcessCpuSeconds();
        std::unique_ptr<Database::DBResultSet> pivot = Database::DBResultSet::CreateFromPivot(
            source, true, "state", source->ColumnRecords()[0].Id(), &rows, &pivots, 0, "", nullptr, nullptr, nullptr);
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        // The largest growth of any iteration is kept, not the average.
        addedMiB = std::max(addedMiB, StatusMiB("VmHWM") - residentBefore);
        // Fifty states give the rows; eight phases and two further columns give the 10 columns.
        if (!pivot || pivot->RowCount() != 50 || pivot->ColumnCount() != 10) {
            state.SkipWithError("the pivot failed");
            return;
        }
        cells = size_t{pivot->RowCount()} * pivot->ColumnCount();
        // The result is released explicitly while the clock is stopped. Left to the end of the
        // loop body, its release would be timed.
        state.PauseTiming();
        pivot.reset();
        state.ResumeTiming();
    }
    // One 8-byte key per row: 1,000,000 rows come to about 7.6 MiB. An added_per_row_keys of 2
    // therefore means the pivot needed some 15 MiB more at its peak.
    const double keysMiB = static_cast<double>(source->RowCount()) * sizeof(uint64_t) / (1024.0 * 1024.0);
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["all_cpu_ms"] = cpuSeconds * 1e3 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    // The pivot's own peak: the inputs are read before it.
    state.counters["added_MiB"] = addedMiB;
    state.counters["added_per_row_keys"] = keysMiB > 0 ? addedMiB / keysMiB : 0;
}

void BM_Pivot_Events_Count(benchmark::State& state) { EventsPivot(state, false); }
void BM_Pivot_Events_Count_WithInputs(benchmark::State& state) { EventsPivot(state, true); }
BENCHMARK(BM_Pivot_Events_Count)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Pivot_Events_Count_WithInputs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

#ifdef VB_BENCH_SQLITE

// The same tables in an in-memory SQLite database, the right join keys indexed.
sqlite3* Peer() {
    // Built on first use and then kept. When the sales rows are short the handle stays null, and
    // RunPeer skips the benchmark.
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        if (Sales().size() != kSalesRows || sqlite3_open(":memory:", &handle) != SQLITE_OK) return handle;
        // A table that could not be made shows up later, when RunPeer fails to prepare the query
        // that names it.
        auto exec = [&](const std::string& sql) { sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr); };
        // One transaction holds all the inserts, which spares SQLite a commit for each row.
        exec("BEGIN");
        // The first keys and seeds match those in Ours, so both sides join the same rows. The
        // added s keeps the table names apart from the LEFT and RIGHT of the join syntax.
        for (const TableData& t : {ProductsTable(), KeysTable("lefts", 0, 1), KeysTable("rights", kKeyOffset, 2)}) {
            std::string create = std::string("CREATE TABLE ") + t.name + "(";
            std::string insert = std::string("INSERT INTO ") + t.name + " VALUES(";
            // For products this builds "CREATE TABLE products(product, category, list_price,
            // supplier" and an insert with four question marks. The columns have no declared type,
            // so SQLite keeps each value in the type it is bound with.
            for (size_t c = 0; c < t.columns.size(); ++c) {
                create += (c ? ", " : "") + t.columns[c].Name();
                insert += c ? ", ?" : "?";
            }
            exec(create + ")");
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(handle, (insert + ")").c_str(), -1, &s, nullptr);
            for (const std::vector<Value>& row : t.rows) {
                for (size_t c = 0; c < row.size(); ++c) {
                    // SQLite counts parameters from 1.
                    const int at = static_cast<int>(c + 1);
                    if (row[c].Type() == DataType::STRING) {
                        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the
                        // string returned by Text() need not outlive this statement.
                        sqlite3_bind_text(s, at, row[c].Text().c_str(), -1, SQLITE_TRANSIENT);
                    } else if (row[c].Type() == DataType::DOUBLE) {
                        sqlite3_bind_double(s, at, row[c].ToDouble());
                    } else {
                        sqlite3_bind_int64(s, at, row[c].ToInt64());
                    }
                }
                sqlite3_step(s);
                // A statement that has been stepped must be reset before new values can be bound
                // to it.
                sqlite3_reset(s);
            }
            sqlite3_finalize(s);
        }
        // This table is wider than the four columns stored in the pod, but the queries below read
        // only id, region, product and amount.
        exec("CREATE TABLE sales(id INTEGER, region TEXT, product TEXT, qty INTEGER, price REAL, amount INTEGER, "
             "ts INTEGER, note TEXT)");
        sales::InsertIntoSqlite(handle, "sales", Sales());
        exec("COMMIT");
        // The indexes are made after the load, so each is built once from the full table and not
        // updated with every insert. They serve the lookup of each left row's key on the right
        // side.
        exec("CREATE INDEX products_product ON products(product)");
        exec("CREATE INDEX rights_key ON rights(key)");
        return handle;
    }();
    return db;
}

// The events' state and phase in an in-memory SQLite database of their own.
sqlite3* PeerEvents() {
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        if (Events().size() != kEventRows || sqlite3_open(":memory:", &handle) != SQLITE_OK) return handle;
        sqlite3_exec(handle, "CREATE TABLE events(state TEXT, phase TEXT); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO events VALUES(?, ?)", -1, &s, nullptr);
        for (const EventRow& r : Events()) {
            // SQLITE_STATIC lets SQLite use the text without copying it. That holds because the
            // rows belong to the static list in Events(), which stays unchanged while the
            // statement runs.
            sqlite3_bind_text(s, 1, r.state.data(), static_cast<int>(r.state.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 2, r.phase.data(), static_cast<int>(r.phase.size()), SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

// Steps through every row, reading every column.
void RunPeer(benchmark::State& state, const std::string& sql, sqlite3* db = Peer()) {
    // The default argument is evaluated only when a caller leaves db out, so the events query,
    // which passes its own database, does not cause the sales database to be built.
    sqlite3_stmt* s = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError("no SQLite peer");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        // Restarted in each iteration, so the counter shows the rows of one pass and not the total
        // of all.
        rows = 0;
        int64_t sink = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            // Asking for the byte length makes SQLite produce each value, turning numbers into
            // text to measure them. The sum goes to DoNotOptimize so that it counts as used.
            for (int c = 0; c < sqlite3_column_count(s); ++c) sink += sqlite3_column_bytes(s, c);
        }
        // Takes the statement back to its first row for the next iteration; it is prepared only
        // once, outside the timing.
        sqlite3_reset(s);
        benchmark::DoNotOptimize(sink);
    }
    sqlite3_finalize(s);
    state.counters["rows"] = static_cast<double>(rows);
}

// Gives 'P00000', 'P00001' and so on up to 'P00049', quoted and separated by commas for the IN
// list.
std::string ChosenProducts() {
    std::string list;
    for (uint32_t i = 0; i < kPivotProducts; ++i) list += (i ? ", '" : "'") + ProductName(i) + "'";
    return list;
}

void BM_Join_Products_SQLite(benchmark::State& state) {
    RunPeer(state,
            "SELECT s.id, s.region, s.product, s.amount, p.category, p.list_price, p.supplier FROM sales s "
            "LEFT JOIN products p ON p.product = s.product");
}
void BM_Join_DistinctKeys_SQLite(benchmark::State& state) {
    RunPeer(state, "SELECT l.key, l.measure, l.label, r.measure, r.label FROM lefts l LEFT JOIN rights r ON r.key = l.key");
}
// SQLite returns one row for each region and product that occur together, at most 20 x 50 = 1,000,
// where the pivot lays the products out as columns.
void BM_Pivot_Count_SQLite(benchmark::State& state) {
    RunPeer(state, "SELECT region, product, COUNT(*) FROM sales WHERE product IN (" + ChosenProducts() +
                       ") GROUP BY region, product");
}
void BM_Pivot_Sum_SQLite(benchmark::State& state) {
    RunPeer(state, "SELECT region, product, SUM(amount) FROM sales WHERE product IN (" + ChosenProducts() +
                       ") GROUP BY region, product");
}
void BM_Pivot_Events_Count_SQLite(benchmark::State& state) {
    // At most 50 x 8 = 400 groups come back, from the separate events database.
    RunPeer(state, "SELECT state, phase, COUNT(*) FROM events GROUP BY state, phase", PeerEvents());
}
BENCHMARK(BM_Join_Products_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Join_DistinctKeys_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Pivot_Count_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Pivot_Sum_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Pivot_Events_Count_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

#endif

}  // namespace

// Nothing is loaded here. Each benchmark builds the data it needs on first use, so a filter on the
// command line also limits the setup.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Pairs are matched by name, so a benchmark and its peer must differ only by the _SQLite
    // ending: BM_Pivot_Sum goes with BM_Pivot_Sum_SQLite.
    for (const char* name : {"BM_Join_Products", "BM_Join_DistinctKeys", "BM_Pivot_Count", "BM_Pivot_Sum"})
        reporter.AddPair(name, std::string(name) + "_SQLite");
    // The _WithInputs forms share the peer of the plain ones, since SQLite's GROUP BY finds the
    // regions and products within its own measured time.
    reporter.AddPair("BM_Pivot_Count_WithInputs", "BM_Pivot_Count_SQLite");
    reporter.AddPair("BM_Pivot_Sum_WithInputs", "BM_Pivot_Sum_SQLite");
    reporter.AddPair("BM_Pivot_Events_Count", "BM_Pivot_Events_Count_SQLite");
    reporter.AddPair("BM_Pivot_Events_Count_WithInputs", "BM_Pivot_Events_Count_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
