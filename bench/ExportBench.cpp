// Table export beside its peer in the same run: the 1M-row "sales" table written as CSV
// and as JSON Lines with every worker, against the sqlite3 command line writing the same
// rows of the same data as CSV (SELECT * in -csv mode into a file).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "SalesData.h"
#include "engine/database/DBTable.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportRun.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;

const std::string& Folder() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vb-exportbench").string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

struct Engine {
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
};

// The table, filled by one batch insert with every column loaded.
Engine& Ours() {
    static Engine engine = [] {
        Engine e;
        const std::vector<sales::Row> rows = sales::Load(Folder(), kRows, VB_SALES_TOOL);
        if (rows.size() != kRows) return e;
        Database::DBTable::Register();
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = Folder() + "/sales.pod";
        d.blockCount = kPodBlocks;
        e.pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!e.pod->Open()) return Engine();
        std::vector<ColumnRecord> columns;
        for (uint32_t c = 0; c < sales::kColumns; ++c) {
            columns.emplace_back((c + 1) | (uint64_t{static_cast<uint8_t>(sales::kTypes[c])} << 32), sales::kNames[c]);
        }
        e.table = std::dynamic_pointer_cast<Database::DBTable>(
            e.pod->CreateDBTable("sales", columns, Database::TableSizeClasses::Enormous, nullptr));
        if (!e.table) return Engine();
        std::vector<Value> values;
        values.reserve(size_t{kRows} * sales::kColumns);
        Database::RowBatch batch;
        batch.Reserve(kRows, size_t{kRows} * sales::kColumns);
        for (const sales::Row& r : rows) {
            values.push_back(Value::FromInt64(r.id, DataType::INTEGER));
            values.push_back(Value::FromText(r.region, DataType::STRING));
            values.push_back(Value::FromText(r.product, DataType::STRING));
            values.push_back(Value::FromInt64(r.qty, DataType::INTEGER));
            values.push_back(Value::FromDouble(r.price, DataType::DOUBLE));
            values.push_back(Value::FromInt64(r.amountCents, DataType::CURRENCY));
            values.push_back(Value::FromInt64(r.tsMillis, DataType::DATETIME));
            values.push_back(Value::FromText(r.note, DataType::STRING));
        }
        for (uint32_t i = 0; i < kRows; ++i) {
            for (uint32_t c = 0; c < sales::kColumns; ++c) {
                Value* v = &values[size_t{i} * sales::kColumns + c];
                if (!(c == 7 && rows[i].note.empty())) batch.Add(static_cast<int32_t>(c + 1), v);
            }
            batch.EndRow();
        }
        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        if (e.table->InsertRows(batch, &context, nullptr) != kRows) return Engine();
        return e;
    }();
    return engine;
}

// The same rows in an SQLite database file, loaded by the command line from the tool's CSV.
const std::string& PeerDatabase() {
    static const std::string path = [] {
        const std::string db = Folder() + "/sales.db";
        const std::string csv = Folder() + "/peer.csv";
        const char* tool = std::getenv("VB_SALES_TOOL");
        std::string make = std::string("python3 '") + (tool ? tool : VB_SALES_TOOL) + "' " +
                           std::to_string(kRows) + " '" + csv + "'";
        if (std::system(make.c_str()) != 0) return std::string();
        std::string load = "sqlite3 '" + db +
                           "' 'CREATE TABLE sales(id INTEGER, region TEXT, product TEXT, qty INTEGER, price REAL, "
                           "amount REAL, ts TEXT, note TEXT)' '.import --csv --skip 1 " + csv + " sales'";
        if (std::system(load.c_str()) != 0) return std::string();
        std::filesystem::remove(csv);
        return db;
    }();
    return path;
}

void Export(benchmark::State& state, int32_t type) {
    Engine& e = Ours();
    if (!e.table) {
        state.SkipWithError("the sales table could not be made");
        return;
    }
    ExportOptions options;
    options.FileTypeCode = type;
    const std::string path = Folder() + "/out.txt";
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        Database::ExportProgress progress;
        Platform::Status failure;
        e.table->SaveToFile(path, &options, Database::ExportFileMode::CreateNew, &progress, &failure);
        if (!failure.IsOk() || progress.rowsDone.load() != kRows) {
            state.SkipWithError("the export failed");
            return;
        }
        bytes += std::filesystem::file_size(path);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    state.counters["MB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}

void BM_Export_Csv(benchmark::State& state) { Export(state, 2); }
BENCHMARK(BM_Export_Csv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_Export_JsonLines(benchmark::State& state) { Export(state, 4); }
BENCHMARK(BM_Export_JsonLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Export_Csv_SQLiteCli(benchmark::State& state) {
    const std::string& db = PeerDatabase();
    if (db.empty()) {
        state.SkipWithError("the peer database could not be made");
        return;
    }
    const std::string path = Folder() + "/peer-out.csv";
    const std::string command = "sqlite3 -csv '" + db + "' 'SELECT * FROM sales' > '" + path + "'";
    uint64_t bytes = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        bytes += std::filesystem::file_size(path);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    state.counters["MB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_Export_Csv_SQLiteCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Export_Csv", "BM_Export_Csv_SQLiteCli");
    reporter.AddPair("BM_Export_JsonLines", "BM_Export_Csv_SQLiteCli");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // The table goes before the pod it lives in.
    Ours().table.reset();
    Ours().pod.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
