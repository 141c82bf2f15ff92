// The values list over 1,000,000 distinct STRING values with Zipf reference counts: handing
// the list to the view with Select All, and exporting "Values and their reference counts"
// to CSV one write per line, beside the sqlite3 command line writing the same (value,
// count) rows as CSV.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/values/Value.h"
#include "ui/tags_values/values/ValueLines.h"
#include "ui/tags_values/values/ValuesTreeView.h"

namespace {

// Times a list widget taking a million values and selecting them all, and times exporting that
// selection with its counts to a file, next to a sqlite3 process that writes the same rows. The
// benchmarks share one set of values, built on first use and kept until exit, and one temporary
// folder that main removes at the end. Each benchmark prepares its input before its timed loop and
// stops with an error if a pass comes out incomplete.
constexpr uint32_t kValues = 1000000;

// The static local runs the lambda once, on the first call, so leftovers of an earlier run are
// cleared at that point and files made later in this run stay.
const std::string& Folder() {
    static const std::string path = [] {
        const std::string folder = (std::filesystem::temp_directory_path() / "vb-valuesbench").string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }();
    return path;
}

// Value i has rank i + 1 and about kValues / rank references (at least 1), in shuffled order.
std::vector<std::unique_ptr<Value>>& Values() {
    static std::vector<std::unique_ptr<Value>> values = [] {
        std::vector<std::unique_ptr<Value>> made;
        made.reserve(kValues);
        uint64_t state = 88172645463325252ull;
        for (uint32_t i = 0; i < kValues; ++i) {
            // A xorshift step with a fixed seed, so each run gets the same texts. The state must
            // not start at zero, because it would then stay zero.
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            // The trailing index keeps the texts distinct even where two remainders are equal.
            made.push_back(std::make_unique<Value>(
                Value::FromText("value-" + std::to_string(state % 1000000007ull) + "-" + std::to_string(i),
                                DataType::STRING)));
            // Adding 1 avoids a division by zero at i = 0. The counts run 1000000, 500000, 333333
            // and so on, and are 1 from i = 500000 on.
            made.back()->SetRefCount(std::max<uint32_t>(1, kValues / (i + 1)));
        }
        return made;
    }();
    return values;
}

// The pointers stay owned by the static vector, which is not changed after it is built, so they
// remain valid through every benchmark.
std::vector<Value*> Borrowed() {
    std::vector<Value*> list;
    list.reserve(Values().size());
    for (auto& v : Values()) list.push_back(v.get());
    return list;
}

void BM_Values_SetValuesSelectAll(benchmark::State& state) {
    const std::vector<Value*> list = Borrowed();
    std::unique_ptr<ValuesTreeView> view;
    for (auto _ : state) {
        // Making and dropping the widget is not part of the work.
        state.PauseTiming();
        view = std::make_unique<ValuesTreeView>();
        state.ResumeTiming();
        view->SetValues(nullptr, nullptr, QStringLiteral("Bench"), list, false, NumberFormat(), QString());
        view->on_actionSelect_All_triggered();
        if (view->SelectedCount() != kValues) {
            state.SkipWithError("Select All missed values");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kValues);
}
BENCHMARK(BM_Values_SetValuesSelectAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Values_ExportCounts(benchmark::State& state) {
    ValuesTreeView view;
    view.SetValues(nullptr, nullptr, QStringLiteral("Bench"), Borrowed(), false, NumberFormat(), QString());
    view.on_actionSelect_All_triggered();
    std::vector<Value*> selection;
    view.GetSelectedValues(selection);
    const std::string path = Folder() + "/values.csv";
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Removed with the clock stopped, so each timed pass creates the file anew.
        std::filesystem::remove(path);
        state.ResumeTiming();
        const ValueExportResult result =
            ExportValueLines(selection, ValueLineKind::ValuesAndCounts, nullptr, path, -1, nullptr);
        if (result.outcome != ValueExportResult::Outcome::Written || result.written != kValues) {
            state.SkipWithError("the export failed");
            return;
        }
        bytes += std::filesystem::file_size(path);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kValues);
    // The mean file size per pass, in units of 1,000,000 bytes.
    state.counters["MB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_Values_ExportCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same rows in an SQLite table, loaded by the command line from a CSV of them.
std::string PeerDatabase() {
    // Returns an empty string if the load fails, which the caller tests for.
    const std::string db = Folder() + "/values.db";
    const std::string csv = Folder() + "/peer-in.csv";
    {
        // The inner scope closes the stream, so all rows are written out before sqlite3 reads the
        // file.
        std::ofstream out(csv, std::ios::binary);
        std::string line;
        for (const auto& v : Values()) {
            // The line is appended to, so without clearing it each row would repeat the ones
            // before it.
            line.clear();
            AppendValueLine(&line, *v, ValueLineKind::ValuesAndCounts, nullptr);
            out << line;
        }
    }
    // The table is created before the import, so sqlite3 takes the first CSV line as data and not
    // as column names.
    const std::string load = "sqlite3 '" + db + "' 'CREATE TABLE v(value TEXT, count INTEGER)' '.import --csv " + csv +
                             " v'";
    if (std::system(load.c_str()) != 0) return std::string();
    std::filesystem::remove(csv);
    return db;
}

void BM_Values_ExportCounts_SQLiteCli(benchmark::State& state) {
    // Static, so the database is loaded once and outside the timed loop.
    static const std::string db = PeerDatabase();
    if (db.empty()) {
        state.SkipWithError("the peer database could not be made");
        return;
    }
    const std::string out = Folder() + "/peer-out.csv";
    // The redirection empties the output file on each pass. The measured time includes starting
    // the shell and sqlite3.
    const std::string command = "sqlite3 -csv '" + db + "' 'SELECT value, count FROM v' > '" + out + "'";
    uint64_t bytes = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        bytes += std::filesystem::file_size(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kValues);
    state.counters["MB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}
// Wall time is needed here, since the work happens in a child process whose CPU time is not this
// process's own.
BENCHMARK(BM_Values_ExportCounts_SQLiteCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Values_ExportCounts", "BM_Values_ExportCounts_SQLiteCli");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // With an error code, a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
