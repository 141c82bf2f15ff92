// Cloning a stored 1M-row, 8-column table with its rows, beside `cp` of the same bytes
// (one file as large as the table's objects) in the same run, by wall time. Neither syncs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "RowsTable.h"

namespace {

using namespace rowstable;

// Times two copies of equal size against each other. One pod, built on first use in a fresh temp
// folder, serves both benchmarks: the clone one copies its table inside the pod and deletes each
// copy off the clock, while the other only takes the byte count from it and copies a plain file
// that long. The main function pairs the two results, then closes the pod before deleting the
// folder.
const std::string& Folder() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vb-clonebench").string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

struct Stored {
    std::unique_ptr<Pod> pod;
    VorletID table = 0;
    uint64_t bytes = 0;  // the table's objects, block for block
};

Stored& Source() {
    static Stored stored = [] {
        Stored s;
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = Folder() + "/rows.pod";
        d.blockCount = kPodBlocks;
        s.pod = std::make_unique<Pod>(d, 0, 0, 1);
        // On failure the pod pointer is still set, but table and bytes stay 0.
        if (!s.pod->Open()) return s;
        s.table = BuildRowsTable(*s.pod);
        uint64_t blocks = s.pod->GetVorletSize(s.table);
        std::vector<VorletRecord> members;
        s.pod->GetSetRecords(s.table, members);
        // The table's own blocks are counted first, then those of each member: 10 for the table
        // and members of 200 and 300 make 510 blocks, or 2,088,960 bytes.
        for (const VorletRecord& r : members) blocks += s.pod->GetVorletSize(r.id);
        s.bytes = blocks * 4096;
        return s;
    }();
    return stored;
}

void BM_Table_CloneWithData(benchmark::State& state) {
    Stored& s = Source();
    auto table = std::dynamic_pointer_cast<Database::DBTable>(s.pod ? s.pod->GetDBTable(s.table, true) : nullptr);
    if (!table) {
        state.SkipWithError("no table");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // Only this call and the building of its numbered name are timed.
        const VorletID copy = table->Clone("Copy " + std::to_string(++n), true, false);
        state.PauseTiming();
        if (copy == 0) {
            state.SkipWithError("clone refused");
            break;
        }
        std::vector<VorletID> members;
        std::vector<VorletRecord> records;
        s.pod->GetSetRecords(copy, records);
        for (const VorletRecord& r : records) members.push_back(r.id);
        // The member records don't stand for the copy itself, so its id is added before the one
        // delete call.
        members.push_back(copy);
        s.pod->DeleteVorlets(members, false);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_Table_CloneWithData)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Table_CloneWithData_Cp(benchmark::State& state) {
    const Stored& s = Source();
    const std::string from = Folder() + "/table.bytes";
    const std::string to = Folder() + "/copy.bytes";
    {
        // The inner scope closes the stream, so buffered bytes reach the file before the first
        // copy.
        std::ofstream out(from, std::ios::binary);
        std::vector<char> block(1 << 20, 'x');
        for (uint64_t left = s.bytes; left > 0;) {
            // Full 1 MiB pieces, then the rest: 2.5 MiB goes out as 1, 1 and 0.5.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    for (auto _ : state) {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        state.PauseTiming();
        // Makes each iteration create its target anew instead of overwriting the last one.
        std::filesystem::remove(to);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_Table_CloneWithData_Cp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Table_CloneWithData", "BM_Table_CloneWithData_Cp");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // The pod sits in a function static, which would otherwise outlive main and the folder holding
    // its file.
    Source().pod.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
