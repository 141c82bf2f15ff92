// The table load beside its peer in the same run: the 1M-row "sales" CSV loaded by
// LoadDBTableThread (every worker, then one consumer) into a typed table of a FILE pod,
// and the same file imported by the sqlite3 shell (.import --csv) into the same typed
// table; then the rows as JSON Lines through the same load. Each load runs in a child
// process of its own, so each peak RSS is that load's alone.
//
// Prints the times, the ratio ours / peer (goal: at most 1.0), both peak RSS, both CPU
// times, the JSON Lines time over our CSV time and the host's load average.
//
// JsonDocumentRefusals: a one-document JSON of 200,000 records of which 190,000 are refused
// (a fraction for an INTEGER column), beside the same document with none refused; a refused
// row costs no more than its own record, so the ratio refused / clean stays at most 2.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SalesData.h"
#include "SalesTable.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "import_export/table_load/LoadDBTableThread.h"

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;

const std::string& Folder() {
    static const std::string path = sales::FreshFolder("vb-tableloadbench");
    return path;
}

std::string CsvPath() { return Folder() + "/sales.csv"; }
std::string JsonDocumentPath(bool refused) { return Folder() + (refused ? "/refused.json" : "/clean.json"); }

constexpr uint32_t kJsonRecords = 200000;
constexpr uint32_t kJsonRefused = 190000;
// Refused records are spread through the document: all but every 20th.
bool JsonRecordRefused(uint32_t i) { return i % (kJsonRecords / (kJsonRecords - kJsonRefused)) != 0; }

// One record a line, UTF-8 in every record before its refused value.
bool MakeJsonDocument(bool refused) {
    std::ofstream out(JsonDocumentPath(refused), std::ios::binary);
    out << "[\n";
    for (uint32_t i = 0; i < kJsonRecords; ++i) {
        out << "  {\"id\": " << i << ", \"name\": \"Zo\xC3\xAB M\xC3\xBCller " << i % 977 << "\", \"n\": " << i
            << (refused && JsonRecordRefused(i) ? ".5" : "") << (i + 1 < kJsonRecords ? "},\n" : "}\n");
    }
    out << "]\n";
    return static_cast<bool>(out);
}
std::string JsonLinesPath() { return Folder() + "/sales.jsonl"; }

void AppendJsonString(std::string* out, const std::string& text) {
    out->push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') out->push_back('\\');
        out->push_back(c);
    }
    out->push_back('"');
}

// The data set once as CSV (by the shared tool) and once as JSON Lines of the same rows.
bool MakeInputs() {
    if (!sales::WriteCsv(CsvPath(), kRows, VB_SALES_TOOL)) return false;
    std::ifstream in(CsvPath());
    std::ofstream out(JsonLinesPath(), std::ios::binary);
    std::string line, json;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::vector<std::string> f = sales::SplitCsv(line);
        if (f.size() != sales::kColumns) continue;
        json.clear();
        json += "{";
        for (uint32_t c = 0; c < sales::kColumns; ++c) {
            if (f[c].empty()) continue;
            if (json.size() > 1) json += ", ";
            AppendJsonString(&json, sales::kNames[c]);
            json += ": ";
            const bool text = sales::kTypes[c] == DataType::STRING || sales::kTypes[c] == DataType::DATETIME;
            if (text) {
                AppendJsonString(&json, f[c]);
            } else {
                json += f[c];
            }
        }
        json += "}\n";
        out << json;
    }
    return static_cast<bool>(out);
}

struct ChildResult {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
    double cpuSeconds = 0;  // user and system time of the whole child process
};

// Runs argv as a child; its own clock figure comes back on its standard output (ours), or
// the wall time around it is taken (the peer).
ChildResult RunChild(const std::vector<std::string>& argv, bool readSeconds) {
    const ChildRun run = RunChildCommand(argv);
    ChildResult r;
    r.ok = run.ok;
    r.seconds = readSeconds ? std::atof(run.output.c_str()) : run.wallSeconds;
    r.peakMiB = run.peakMiB;
    r.cpuSeconds = run.cpuSeconds;
    if (!r.ok) std::fprintf(stderr, "child failed: %s\n", run.output.c_str());
    return r;
}

ChildResult RunPeer() {
    const std::string db = Folder() + "/peer.sqlite";
    std::filesystem::remove(db);
    std::string create = "CREATE TABLE sales(";
    for (uint32_t c = 0; c < sales::kColumns; ++c) {
        const DataType t = sales::kTypes[c];
        const char* type = t == DataType::INTEGER ? "INTEGER"
                           : (t == DataType::DOUBLE || t == DataType::CURRENCY) ? "REAL"
                                                                                 : "TEXT";
        create += std::string(c ? ", " : "") + sales::kNames[c] + " " + type;
    }
    create += ");";
    return RunChild({"sqlite3", db, create, ".import --csv --skip 1 " + CsvPath() + " sales"}, false);
}

// In the child: one load into a new table of a new FILE pod (the sales columns, or those of
// the JSON documents, which add `expected` rows); prints its seconds.
int LoadChild(const std::string& input, bool singleWorker, bool jsonDocument, int32_t expected) {
    int argc = 1;
    char name[] = "TableLoadBench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Database::DBTable::Register();
    const std::string podPath = input + ".pod";
    std::filesystem::remove(podPath);
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = podPath;
    d.blockCount = kPodBlocks;
    auto pod = std::make_unique<Pod>(d, 0, 0, 1);
    if (!pod->Open()) return 2;
    std::vector<ColumnRecord> columns = sales::Columns();
    if (jsonDocument) {
        columns = {ColumnRecord(1 | (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32), "id"),
                   ColumnRecord(2 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32), "name"),
                   ColumnRecord(3 | (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32), "n")};
    }
    auto table = std::dynamic_pointer_cast<Database::DBTable>(
        pod->CreateDBTable("Sales", columns, Database::TableSizeClasses::Large, nullptr));
    if (!table) return 3;
    auto options = std::make_shared<const TableImportOptions>();
    const auto start = std::chrono::steady_clock::now();
    int32_t added = 0;
    {
        // The load holds the table: it goes before the table and the pod.
        LoadDBTableThread load(nullptr, table, options, QString::fromStdString(input), singleWorker, false, nullptr);
        load.start();
        load.wait();
        added = load.RowsAdded();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (added != expected) {
        std::printf("rows added %d\n", added);
        return 4;
    }
    std::printf("%.4f\n", seconds);
    std::fflush(stdout);
    table.reset();
    pod.reset();
    std::filesystem::remove(podPath);
    return 0;
}

void TableLoad(benchmark::State& state) {
    static const bool made = MakeInputs();
    if (!made) {
        state.SkipWithError("the sales data set could not be made");
        return;
    }
    const std::string self = SelfPath();
    for (auto _ : state) {
        const ChildResult peer = RunPeer();
        const ChildResult all = RunChild({self, "--load-child", CsvPath(), "all"}, true);
        const ChildResult one = RunChild({self, "--load-child", CsvPath(), "one"}, true);
        const ChildResult jsonl = RunChild({self, "--load-child", JsonLinesPath(), "all"}, true);
        if (!peer.ok || !all.ok || !one.ok || !jsonl.ok) {
            state.SkipWithError("a load failed");
            return;
        }
        state.SetIterationTime(all.seconds);
        state.counters["peer_s"] = peer.seconds;
        state.counters["ours_s"] = all.seconds;
        state.counters["ratio"] = all.seconds / peer.seconds;
        state.counters["ours_MiB"] = all.peakMiB;
        state.counters["peer_MiB"] = peer.peakMiB;
        state.counters["ours_cpu_s"] = all.cpuSeconds;
        state.counters["peer_cpu_s"] = peer.cpuSeconds;
        state.counters["one_s"] = one.seconds;
        state.counters["jsonl_s"] = jsonl.seconds;
        state.counters["jsonl_vs_csv"] = jsonl.seconds / all.seconds;
        double load[1] = {0};
        if (::getloadavg(load, 1) != 1) load[0] = -1;
        // On a busy host the parallel load's wall time says little; its CPU time (the whole
        // child: pod made and closed too) says what the work costs.
        std::printf("sqlite3 .import %.3f s (CPU %.2f s, peak %.0f MiB); LoadDBTableThread all workers %.3f s "
                    "(CPU %.2f s, peak %.0f MiB), ratio %.2f; one consumer %.3f s (CPU %.2f s); JSON Lines %.3f s "
                    "(%.2fx CSV); load average %.1f\n",
                    peer.seconds, peer.cpuSeconds, peer.peakMiB, all.seconds, all.cpuSeconds, all.peakMiB,
                    all.seconds / peer.seconds, one.seconds, one.cpuSeconds, jsonl.seconds, jsonl.seconds / all.seconds,
                    load[0]);
    }
}
BENCHMARK(TableLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void JsonDocumentRefusals(benchmark::State& state) {
    static const bool made = MakeJsonDocument(false) && MakeJsonDocument(true);
    if (!made) {
        state.SkipWithError("the JSON documents could not be made");
        return;
    }
    const std::string self = SelfPath();
    for (auto _ : state) {
        const ChildResult clean =
            RunChild({self, "--json-child", JsonDocumentPath(false), std::to_string(kJsonRecords)}, true);
        const ChildResult refused =
            RunChild({self, "--json-child", JsonDocumentPath(true), std::to_string(kJsonRecords - kJsonRefused)}, true);
        if (!clean.ok || !refused.ok) {
            state.SkipWithError("a load failed");
            return;
        }
        state.SetIterationTime(refused.seconds);
        state.counters["clean_s"] = clean.seconds;
        state.counters["refused_s"] = refused.seconds;
        state.counters["ratio"] = refused.seconds / clean.seconds;
        std::printf("JSON document of %u records: none refused %.3f s (CPU %.2f s); %u refused %.3f s (CPU %.2f s); "
                    "ratio refused / clean %.2f (goal: at most 2)\n",
                    kJsonRecords, clean.seconds, clean.cpuSeconds, kJsonRefused, refused.seconds, refused.cpuSeconds,
                    refused.seconds / clean.seconds);
    }
}
BENCHMARK(JsonDocumentRefusals)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--load-child") == 0) {
        return LoadChild(argv[2], std::strcmp(argv[3], "one") == 0, false, static_cast<int32_t>(kRows));
    }
    if (argc == 4 && std::strcmp(argv[1], "--json-child") == 0) {
        return LoadChild(argv[2], false, true, std::atoi(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
