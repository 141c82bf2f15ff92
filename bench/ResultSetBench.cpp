// Query processing of result sets beside SQLite in the same run, on the 1M-row "sales"
// table: equality on columns of 20 (region), 10,000 (product) and 1M (id) distinct values,
// a range, an AND/OR tree, IN of a 10,000-value dictionary, IS NULL, a sort of every row
// and the reverse order served from the sort cache; every row saved into a new table
// beside SQLite's CREATE TABLE ... AS SELECT; and the column formulas (sum, average,
// minimum, maximum) over a whole column and over 10% of the rows beside SQL aggregates.
// Each query of ours is the filter tree evaluated by a result set over the open table
// (columns loaded, pod warm), and for three of them also as the first query after the pod
// was closed and opened again (its files in the system's cache): the table opened and its
// columns read for that query. SQLite runs the same query on a warm database, once by a
// scan of the rows (NOT INDEXED) and once through an index on the tested column. Both
// collect the matching row ids.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "CpuTime.h"
#include "SalesData.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/FilterCondition.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_BENCH_SQLITE 1
#endif

namespace {

// 200,000 rows by default, so that a run ends within minutes on two cores; VB_SALES_ROWS
// asks for others (1,000,000 for the figures of the goals).
uint32_t Rows() {
    static const uint32_t rows = [] {
        const char* n = std::getenv("VB_SALES_ROWS");
        const unsigned long long asked = n ? std::strtoull(n, nullptr, 10) : 0;
        return asked > 0 && asked <= 100000000 ? static_cast<uint32_t>(asked) : 200000u;
    }();
    return rows;
}
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;
constexpr uint32_t kId = 1, kRegion = 2, kProduct = 3, kQty = 4, kPrice = 5, kNote = 8;

const std::string& Folder() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vb-resultsetbench").string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

const std::vector<sales::Row>& Sales() {
    static const std::vector<sales::Row> rows = sales::Load(Folder(), Rows(), VB_SALES_TOOL);
    return rows;
}

ColumnId IdOf(uint32_t column) {
    return column | (uint64_t{static_cast<uint8_t>(sales::kTypes[column - 1])} << 32);
}

// The dictionary of the IN query: P05000 .. P14999, half of them sold.
std::vector<std::string> DictionaryProducts() {
    std::vector<std::string> out;
    char text[16];
    for (int i = 5000; i < 15000; ++i) {
        std::snprintf(text, sizeof text, "P%05d", i);
        out.push_back(text);
    }
    return out;
}

Value CellOf(const sales::Row& r, uint32_t column) {
    switch (column) {
        case 1: return Value::FromInt64(r.id, DataType::INTEGER);
        case 2: return Value::FromText(r.region, DataType::STRING);
        case 3: return Value::FromText(r.product, DataType::STRING);
        case 4: return Value::FromInt64(r.qty, DataType::INTEGER);
        case 5: return Value::FromDouble(r.price, DataType::DOUBLE);
        case 6: return Value::FromInt64(r.amountCents, DataType::CURRENCY);
        case 7: return Value::FromInt64(r.tsMillis, DataType::DATETIME);
        default: return Value::FromText(r.note, DataType::STRING);
    }
}

// The table, filled column by column (each distinct value once with all its rows), and
// the dictionary, stored and then opened again as a user would find them.
struct Engine {
    PodDescription description;
    VorletID tableId = 0;
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
    std::unique_ptr<Database::DBResultSet> set;

    // The table opened from the pod and a result set of every column over it.
    bool OpenTable() {
        table = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(tableId, false));
        if (!table) return false;
        set = std::make_unique<Database::DBResultSet>(std::vector<uint32_t>{}, table);
        set->SetPod(pod.get());
        for (uint32_t c = 1; c <= sales::kColumns; ++c) set->AddTableColumn(static_cast<int>(c));
        return true;
    }
    // The pod closed and opened again; its table not yet.
    bool Reopen() {
        set.reset();
        table.reset();
        pod.reset();
        pod = std::make_unique<Pod>(description, 0, 0, 1);
        return pod->Open();
    }
};

Engine& Ours() {
    static Engine engine = [] {
        Engine e;
        const std::vector<sales::Row>& rows = Sales();
        if (rows.size() != Rows()) return e;
        Database::DBTable::Register();
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = Folder() + "/sales.pod";
        d.blockCount = kPodBlocks;
        VorletID tableId = 0;
        {
            auto pod = std::make_unique<Pod>(d, 0, 0, 1);
            if (!pod->Open()) return e;
            std::vector<ColumnRecord> columns;
            for (uint32_t c = 1; c <= sales::kColumns; ++c) columns.emplace_back(IdOf(c), sales::kNames[c - 1]);
            auto table = std::dynamic_pointer_cast<Database::DBTable>(
                pod->CreateDBTable("sales", columns, Database::TableSizeClasses::Enormous, nullptr));
            if (!table) return e;
            tableId = table->TableObjectId();
            for (uint32_t c = 1; c <= sales::kColumns; ++c) {
                std::vector<Value> values;
                std::unordered_map<std::string, size_t> slot;
                for (const sales::Row& r : rows) {
                    if (c == kNote && r.note.empty()) continue;
                    Value v = CellOf(r, c);
                    const std::string key = v.Type() == DataType::STRING ? v.Text() : std::to_string(v.PayloadBits());
                    auto [it, isNew] = slot.emplace(key, values.size());
                    if (isNew) values.push_back(std::move(v));
                    values[it->second].AddKey(static_cast<uint64_t>(r.id));
                }
                std::vector<Value*> pointers;
                for (Value& v : values) {
                    v.SetRefCount(static_cast<uint32_t>(v.Keys().size()));
                    pointers.push_back(&v);
                }
                table->FindColumn(c)->AddValues(&pointers, false, true);
            }
            std::vector<VorletRecord> members;
            pod->GetSetRecords(tableId, members);
            for (const VorletRecord& r : members) {
                if (r.type != VorletTypes::Set || r.subtype != SetSubtypes::KeyList) continue;
                std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(r.id, 0, 0);
                auto* keys = dynamic_cast<Vorlet::KeyListVorlet*>(handle.get());
                std::vector<VorletID> all;
                for (const sales::Row& row : rows) all.push_back(static_cast<VorletID>(row.id));
                if (keys) keys->AddMembers(all);
            }
            Vorlet::VorletSpec spec;
            spec.vorletClass = VorletClasses::Public;
            spec.type = VorletTypes::Tag;
            spec.subtype = TagSubtypes::DictionaryValues;
            spec.tagId = 90 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32);
            spec.name = "Products";
            std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
            if (auto* dictionary = dynamic_cast<Vorlet::ValuesVorlet*>(made.get())) {
                for (const std::string& p : DictionaryProducts()) {
                    Value v = Value::FromText(p, DataType::STRING);
                    dictionary->AddValue(&v, false);
                }
            }
            made.reset();
            table.reset();
            pod->Flush(false);
        }
        e.description = d;
        e.tableId = tableId;
        e.pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!e.pod->Open() || !e.OpenTable()) return Engine();
        return e;
    }();
    return engine;
}

FilterCondition Leaf(uint32_t column, CompareOp op, const std::string& literal) {
    const ColumnId id = IdOf(column);
    FilterCondition c =
        FilterCondition::FromColumn(0, static_cast<int32_t>(column), &id, nullptr, 0, static_cast<uint8_t>(op), 0);
    c.SetLiteralFromText(literal, FilterCondition::kDefaultDateFormat);
    return c;
}

FilterCondition Group(int32_t kind) { return FilterCondition::FromNode(0, kind, 0); }

// One query in both forms.
struct Query {
    std::vector<FilterCondition> tree;
    const char* where;
};

const std::map<std::string, Query>& Queries() {
    static const std::map<std::string, Query> queries = {
        {"Region", {{Leaf(kRegion, CompareOp::EqualsCaseSensitive, "R07")}, "region = 'R07'"}},
        {"Product", {{Leaf(kProduct, CompareOp::EqualsCaseSensitive, "P01234")}, "product = 'P01234'"}},
        {"Id", {{Leaf(kId, CompareOp::EqualsCaseSensitive, "123457")}, "id = 123457"}},
        {"Range",
         {{Group(kFilterAnd), Leaf(kPrice, CompareOp::GreaterThan, "100"), Leaf(kPrice, CompareOp::LessThan, "200")},
          "price > 100 AND price < 200"}},
        {"Tree",
         {{Group(kFilterAnd), Group(kFilterOr), Leaf(kRegion, CompareOp::EqualsCaseSensitive, "R03"),
           Leaf(kRegion, CompareOp::EqualsCaseSensitive, "R05"), Leaf(kQty, CompareOp::GreaterThan, "50")},
          "(region = 'R03' OR region = 'R05') AND qty > 50"}},
        {"InDictionary", {{Leaf(kProduct, CompareOp::In, "DICT:Products")}, "product IN (SELECT value FROM dict)"}},
        {"IsNull", {{Leaf(kNote, CompareOp::IsNull, "")}, "note IS NULL"}},
    };
    return queries;
}

void RunOurs(benchmark::State& state, const std::string& name) {
    Engine& e = Ours();
    if (!e.set) {
        state.SkipWithError("no table");
        return;
    }
    const std::vector<FilterCondition>& tree = Queries().at(name).tree;
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<uint64_t> keys;
        uint16_t cursor = 0;
        e.set->EvaluateFilterNode(&keys, &tree, &cursor, false);
        rows = keys.size();
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The query as the first after the pod was reopened (untimed): the table's open and the
// reading of what the query needs are timed with it. The set is left over the reopened pod.
void RunFirst(benchmark::State& state, const std::string& name) {
    Engine& e = Ours();
    if (!e.set) {
        state.SkipWithError("no table");
        return;
    }
    const std::vector<FilterCondition>& tree = Queries().at(name).tree;
    size_t rows = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!e.Reopen()) {
            state.SkipWithError("reopen failed");
            return;
        }
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();
        if (!e.OpenTable()) {
            state.SkipWithError("no table after reopening");
            return;
        }
        std::vector<uint64_t> keys;
        uint16_t cursor = 0;
        e.set->EvaluateFilterNode(&keys, &tree, &cursor, false);
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        rows = keys.size();
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["cpu_ms"] = cpuSeconds * 1000 / static_cast<double>(state.iterations());
}

void BM_FirstQuery_Product(benchmark::State& s) { RunFirst(s, "Product"); }
void BM_FirstQuery_Id(benchmark::State& s) { RunFirst(s, "Id"); }
void BM_FirstQuery_Range(benchmark::State& s) { RunFirst(s, "Range"); }
BENCHMARK(BM_FirstQuery_Product)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstQuery_Id)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstQuery_Range)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Query_Region(benchmark::State& s) { RunOurs(s, "Region"); }
void BM_Query_Product(benchmark::State& s) { RunOurs(s, "Product"); }
void BM_Query_Id(benchmark::State& s) { RunOurs(s, "Id"); }
void BM_Query_Range(benchmark::State& s) { RunOurs(s, "Range"); }
void BM_Query_Tree(benchmark::State& s) { RunOurs(s, "Tree"); }
void BM_Query_InDictionary(benchmark::State& s) { RunOurs(s, "InDictionary"); }
void BM_Query_IsNull(benchmark::State& s) { RunOurs(s, "IsNull"); }
BENCHMARK(BM_Query_Region)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Query_Product)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Query_Id)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Query_Range)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Query_Tree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Query_InDictionary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Query_IsNull)->Unit(benchmark::kMillisecond)->UseRealTime();

// A child set of every row of the table; null (the run skipped) without the table.
std::unique_ptr<Database::DBResultSet> EveryRow(benchmark::State& state) {
    Engine& e = Ours();
    if (!e.set) {
        state.SkipWithError("no table");
        return nullptr;
    }
    std::vector<uint64_t> all;
    e.table->GetRowKeys(all);
    return std::make_unique<Database::DBResultSet>(e.set.get(), &all, false);
}

// Every row sorted by price from scratch (a new set, its column's cache dropped, each run).
void BM_Sort_Price(benchmark::State& state) {
    std::unique_ptr<Database::DBResultSet> base = EveryRow(state);
    if (!base) return;
    std::unique_ptr<Database::DBResultSet> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.reset();
        rows = std::make_unique<Database::DBResultSet>(base.get(), &base->RowKeys(), false);
        state.ResumeTiming();
        rows->Sort(kPrice, 1);
        benchmark::DoNotOptimize(rows->RowKeys().data());
    }
}
BENCHMARK(BM_Sort_Price)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The reverse order of the same rows, from the cache the first sort left.
void BM_Sort_PriceReverse(benchmark::State& state) {
    std::unique_ptr<Database::DBResultSet> rows = EveryRow(state);
    if (!rows) return;
    rows->Sort(kPrice, 1);
    int mode = 1;
    for (auto _ : state) {
        mode = mode == 1 ? 2 : 1;
        rows->Sort(kPrice, mode);
        benchmark::DoNotOptimize(rows->RowKeys().data());
    }
}
BENCHMARK(BM_Sort_PriceReverse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Every row of the table saved into a new table (no primary key: whole columns copied).
void BM_SaveToTable(benchmark::State& state) {
    std::unique_ptr<Database::DBResultSet> rows = EveryRow(state);
    if (!rows) return;
    rows->SetPod(Ours().pod.get());
    int run = 0;
    uint32_t count = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        uint64_t id = 0;
        count = 0;
        const double cpuStart = ProcessCpuSeconds();
        if (!rows->SaveToTable(&id, "copy" + std::to_string(run++), nullptr, {}, &count, nullptr)) {
            state.SkipWithError("save refused");
            return;
        }
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
    }
    state.counters["values"] = static_cast<double>(count);
    // The CPU time of every thread (the CPU column counts only the main thread's).
    state.counters["cpu_ms"] = cpuSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveToTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A share of the rows (argument 0: percent, spread over the table) saved into a new table
// (argument 1 = 0: its columns may take block copies of the source's values objects) or
// into an empty table made beforehand (1: every value stored one by one): where the copy
// pays.
void BM_SaveToTable_Share(benchmark::State& state) {
    std::unique_ptr<Database::DBResultSet> every = EveryRow(state);
    if (!every) return;
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < every->RowKeys().size(); ++i)
        if (i % 100 < static_cast<size_t>(state.range(0))) keys.push_back(every->RowKeys()[i]);
    Database::DBResultSet rows(every.get(), &keys, false);
    Pod* pod = Ours().pod.get();
    rows.SetPod(pod);
    std::vector<ColumnRecord> records;
    rows.GetColumnRecords(&records);
    static int run = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        uint64_t id = 0;
        const std::string name = "share" + std::to_string(run++);
        if (state.range(1) == 1) {
            auto made = std::dynamic_pointer_cast<Database::DBTable>(
                pod->CreateDBTable(name, records, Database::TableSizeClasses::Large, nullptr));
            id = made ? made->TableObjectId() : 0;
        }
        state.ResumeTiming();
        uint32_t count = 0;
        const double cpuStart = ProcessCpuSeconds();
        if ((state.range(1) == 1 && id == 0) || !rows.SaveToTable(&id, name, nullptr, {}, &count, nullptr)) {
            state.SkipWithError("save refused");
            return;
        }
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        // The pod has room for a few copies only.
        state.PauseTiming();
        pod->RemoveOpenTable(id);
        pod->DeleteVorlet(id, true);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpuSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveToTable_Share)
    ->ArgsProduct({{25, 50, 75, 90}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// ---- column formulas: sum, average, minimum and maximum (arguments: column, formula) of
// qty (INTEGER, few values), price (DOUBLE, many) and amount (CURRENCY), over the whole
// column and over the rows of two of the 20 regions (10%).
constexpr uint32_t kAmount = 6;
const char* const kFormulaSql[] = {"sum", "avg", "min", "max"};
const char* const kTenPercentWhere = "region IN ('R03', 'R05')";

std::unique_ptr<Database::DBResultSet> TenPercent(benchmark::State& state) {
    Engine& e = Ours();
    if (!e.set) {
        state.SkipWithError("no table");
        return nullptr;
    }
    const std::vector<FilterCondition> tree = {Group(kFilterOr), Leaf(kRegion, CompareOp::EqualsCaseSensitive, "R03"),
                                               Leaf(kRegion, CompareOp::EqualsCaseSensitive, "R05")};
    std::vector<uint64_t> keys;
    uint16_t cursor = 0;
    e.set->EvaluateFilterNode(&keys, &tree, &cursor, false);
    return std::make_unique<Database::DBResultSet>(e.set.get(), &keys, false);
}

void RunFormula(benchmark::State& state, bool restricted) {
    std::unique_ptr<Database::DBResultSet> rows = restricted ? TenPercent(state) : nullptr;
    Database::DBResultSet* set = restricted ? rows.get() : Ours().set.get();
    if (!set) {
        state.SkipWithError("no table");
        return;
    }
    const int column = static_cast<int>(state.range(0)), formula = static_cast<int>(state.range(1));
    // Warm, as the peer is: the first reading of a column loads its blocks.
    Value first;
    uint32_t taken = set->ComputeFormula(column, formula, &first);
    for (auto _ : state) {
        Value out;
        taken = set->ComputeFormula(column, formula, &out);
        benchmark::DoNotOptimize(out.PayloadBits());
    }
    state.counters["rows"] = static_cast<double>(restricted ? set->RowCount() : Rows());
    state.counters["taken"] = static_cast<double>(taken);
}

void BM_Formula_Whole(benchmark::State& s) { RunFormula(s, false); }
void BM_Formula_TenPercent(benchmark::State& s) { RunFormula(s, true); }
BENCHMARK(BM_Formula_Whole)
    ->ArgsProduct({{kQty, kPrice, kAmount}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Formula_TenPercent)
    ->ArgsProduct({{kQty, kPrice, kAmount}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef VB_BENCH_SQLITE

sqlite3* Peer() {
    static sqlite3* db = [] {
        const std::vector<sales::Row>& rows = Sales();
        sqlite3* handle = nullptr;
        if (rows.size() != Rows()) return handle;
        const std::string path = Folder() + "/sales.sqlite";
        std::filesystem::remove(path);
        if (sqlite3_open(path.c_str(), &handle) != SQLITE_OK) return handle;
        sqlite3_exec(handle, "PRAGMA cache_size=-2000000; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(handle,
                     "CREATE TABLE sales(id INTEGER, region TEXT, product TEXT, qty INTEGER, price REAL, "
                     "amount INTEGER, ts INTEGER, note TEXT); CREATE TABLE dict(value TEXT PRIMARY KEY);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        sales::InsertIntoSqlite(handle, "sales", rows);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO dict VALUES(?)", -1, &insert, nullptr);
        for (const std::string& p : DictionaryProducts()) {
            sqlite3_bind_text(insert, 1, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(handle,
                     "CREATE INDEX i_id ON sales(id); CREATE INDEX i_region ON sales(region); "
                     "CREATE INDEX i_product ON sales(product); CREATE INDEX i_price ON sales(price); "
                     "CREATE INDEX i_note ON sales(note); ANALYZE;",
                     nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

void RunPeer(benchmark::State& state, const std::string& sql) {
    sqlite3* db = Peer();
    sqlite3_stmt* query = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        state.SkipWithError(db ? sqlite3_errmsg(db) : "no database");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<uint64_t> ids;
        while (sqlite3_step(query) == SQLITE_ROW) ids.push_back(static_cast<uint64_t>(sqlite3_column_int64(query, 0)));
        sqlite3_reset(query);
        rows = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    sqlite3_finalize(query);
    state.counters["rows"] = static_cast<double>(rows);
}

void RunPeerQuery(benchmark::State& state, const std::string& name, bool indexed) {
    RunPeer(state, std::string("SELECT id FROM sales") + (indexed ? "" : " NOT INDEXED") + " WHERE " +
                       Queries().at(name).where);
}

#define PEER_PAIR(Name)                                                                          \
    void BM_Query_##Name##_SQLiteScan(benchmark::State& s) { RunPeerQuery(s, #Name, false); }    \
    void BM_Query_##Name##_SQLiteIndexed(benchmark::State& s) { RunPeerQuery(s, #Name, true); }  \
    BENCHMARK(BM_Query_##Name##_SQLiteScan)->Unit(benchmark::kMillisecond)->UseRealTime();      \
    BENCHMARK(BM_Query_##Name##_SQLiteIndexed)->Unit(benchmark::kMillisecond)->UseRealTime();

PEER_PAIR(Region)
PEER_PAIR(Product)
PEER_PAIR(Id)
PEER_PAIR(Range)
PEER_PAIR(Tree)
PEER_PAIR(InDictionary)
PEER_PAIR(IsNull)

void BM_Sort_Price_SQLiteScan(benchmark::State& s) { RunPeer(s, "SELECT id FROM sales NOT INDEXED ORDER BY price"); }
BENCHMARK(BM_Sort_Price_SQLiteScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
void BM_Sort_Price_SQLiteIndexed(benchmark::State& s) { RunPeer(s, "SELECT id FROM sales ORDER BY price"); }
BENCHMARK(BM_Sort_Price_SQLiteIndexed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SaveToTable_SQLite(benchmark::State& state) {
    sqlite3* db = Peer();
    if (!db) {
        state.SkipWithError("no database");
        return;
    }
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        if (sqlite3_exec(db, "CREATE TABLE copy AS SELECT * FROM sales", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        state.PauseTiming();
        sqlite3_exec(db, "DROP TABLE copy", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpuSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveToTable_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same formula in SQL; the restricted one reaches its rows through the region index.
// Minimum and maximum run twice: as SQLite plans them (those of price come from the price
// index) and as a table without that index answers: over the rows (NOT INDEXED), or the
// restricted one through the region index alone.
void RunPeerFormula(benchmark::State& state, bool restricted, bool scan = false) {
    sqlite3* db = Peer();
    const char* plan = !scan ? "" : restricted ? " INDEXED BY i_region" : " NOT INDEXED";
    const std::string sql = std::string("SELECT ") + kFormulaSql[state.range(1)] + "(" +
                            sales::kNames[state.range(0) - 1] + ") FROM sales" + plan +
                            (restricted ? std::string(" WHERE ") + kTenPercentWhere : std::string());
    sqlite3_stmt* query = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        state.SkipWithError(db ? sqlite3_errmsg(db) : "no database");
        return;
    }
    for (auto _ : state) {
        double result = 0;
        while (sqlite3_step(query) == SQLITE_ROW) result = sqlite3_column_double(query, 0);
        sqlite3_reset(query);
        benchmark::DoNotOptimize(result);
    }
    sqlite3_finalize(query);
}

void BM_Formula_Whole_SQLite(benchmark::State& s) { RunPeerFormula(s, false); }
void BM_Formula_Whole_SQLiteScan(benchmark::State& s) { RunPeerFormula(s, false, true); }
void BM_Formula_TenPercent_SQLite(benchmark::State& s) { RunPeerFormula(s, true); }
void BM_Formula_TenPercent_SQLiteScan(benchmark::State& s) { RunPeerFormula(s, true, true); }
BENCHMARK(BM_Formula_Whole_SQLite)
    ->ArgsProduct({{kQty, kPrice, kAmount}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Formula_Whole_SQLiteScan)
    ->ArgsProduct({{kQty, kPrice, kAmount}, {2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Formula_TenPercent_SQLite)
    ->ArgsProduct({{kQty, kPrice, kAmount}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Formula_TenPercent_SQLiteScan)
    ->ArgsProduct({{kQty, kPrice, kAmount}, {2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    for (const char* name : {"Region", "Product", "Id", "Range", "Tree", "InDictionary", "IsNull"}) {
        const std::string ours = std::string("BM_Query_") + name;
        reporter.AddPair(ours, ours + "_SQLiteScan");
        reporter.AddPair(ours, ours + "_SQLiteIndexed");
    }
    for (const char* name : {"Product", "Id", "Range"}) {
        reporter.AddPair(std::string("BM_FirstQuery_") + name, std::string("BM_Query_") + name + "_SQLiteScan");
    }
    reporter.AddPair("BM_Sort_Price", "BM_Sort_Price_SQLiteScan");
    reporter.AddPair("BM_Sort_Price", "BM_Sort_Price_SQLiteIndexed");
    reporter.AddPair("BM_Sort_PriceReverse", "BM_Sort_Price");
    reporter.AddPair("BM_SaveToTable", "BM_SaveToTable_SQLite");
    reporter.AddPair("BM_Formula_Whole", "BM_Formula_Whole_SQLite");
    reporter.AddPair("BM_Formula_Whole", "BM_Formula_Whole_SQLiteScan");
    reporter.AddPair("BM_Formula_TenPercent", "BM_Formula_TenPercent_SQLite");
    reporter.AddPair("BM_Formula_TenPercent", "BM_Formula_TenPercent_SQLiteScan");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
#ifdef VB_BENCH_SQLITE
    if (sqlite3* db = Peer()) sqlite3_close(db);
#endif
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
