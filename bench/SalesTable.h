#pragma once
// The "sales" data set stored for the export benchmarks: as a table of a pod, filled by one
// batch insert, and as an SQLite database file that the sqlite3 command line loaded from the
// tool's CSV (the peer of an export).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SalesData.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"

namespace sales {

// A folder of the temporary folder, emptied: a run starts from nothing.
inline std::string FreshFolder(const std::string& name) {
    std::string p = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// The data set's columns, numbered from 1 in the tool's order.
inline std::vector<ColumnRecord> Columns() {
    std::vector<ColumnRecord> columns;
    for (uint32_t c = 0; c < kColumns; ++c) {
        columns.emplace_back((c + 1) | (uint64_t{static_cast<uint8_t>(kTypes[c])} << 32),
                             kNames[c]);
    }
    return columns;
}

// The rows as the table "sales" of pod, every column loaded; null when it cannot be made.
inline std::shared_ptr<Database::DBTable> MakeTable(Pod& pod, const std::vector<Row>& rows) {
    auto table = std::dynamic_pointer_cast<Database::DBTable>(
        pod.CreateDBTable("sales", Columns(), Database::TableSizeClasses::Enormous, nullptr));
    if (!table) return nullptr;
    std::vector<Value> values = RowValues(rows);
    Database::RowBatch batch;
    batch.Reserve(rows.size(), rows.size() * kColumns);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (uint32_t c = 0; c < kColumns; ++c) {
            Value* v = &values[i * kColumns + c];
            if (!(c == 7 && rows[i].note.empty())) batch.Add(static_cast<int32_t>(c + 1), v);
        }
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    if (table->InsertRows(batch, &context, nullptr) != rows.size()) return nullptr;
    return table;
}

// The tool's rows as the table of a FILE pod folder/sales.pod of podBlocks blocks.
struct StoredTable {
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;  // null when anything failed
};
inline StoredTable MakeStoredTable(const std::string& folder, uint32_t rows, const char* builtTool,
                                   uint64_t podBlocks) {
    StoredTable stored;
    const std::vector<Row> data = Load(folder, rows, builtTool);
    if (data.size() != rows) return stored;
    Database::DBTable::Register();
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = folder + "/sales.pod";
    d.blockCount = podBlocks;
    stored.pod = std::make_unique<Pod>(d, 0, 0, 1);
    if (stored.pod->Open()) stored.table = MakeTable(*stored.pod, data);
    return stored;
}

// folder/sales.db holding rows of the tool in the table "sales", loaded by the sqlite3
// command line; empty on failure.
inline std::string MakeSqliteDatabase(const std::string& folder, uint32_t rows,
                                      const char* builtTool) {
    const std::string db = folder + "/sales.db";
    const std::string csv = folder + "/peer.csv";
    if (!WriteCsv(csv, rows, builtTool)) return std::string();
    std::string load =
        "sqlite3 '" + db +
        "' 'CREATE TABLE sales(id INTEGER, region TEXT, product TEXT, qty INTEGER, price REAL, "
        "amount REAL, ts TEXT, note TEXT)' '.import --csv --skip 1 " +
        csv + " sales'";
    if (std::system(load.c_str()) != 0) return std::string();
    std::filesystem::remove(csv);
    return db;
}

// The peer's run: the sqlite3 command line writing the rows of db's "sales" as CSV to out,
// once per iteration.
inline void RunSqliteCsvExport(benchmark::State& state, const std::string& db,
                               const std::string& out, uint32_t rows) {
    if (db.empty()) {
        state.SkipWithError("the peer database could not be made");
        return;
    }
    const std::string command = "sqlite3 -csv '" + db + "' 'SELECT * FROM sales' > '" + out + "'";
    uint64_t bytes = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        bytes += std::filesystem::file_size(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
    state.counters["MB"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}

}  // namespace sales
