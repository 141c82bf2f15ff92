// Row parsing of the 1M-row sales file, each figure beside its peer from the same run:
// the record boundary scan (with the UTF-8 check) beside `wc -l` over the same file, and
// the CSV and JSON Lines rows split and typed (no table) beside sqlite3's `.import` of
// the CSV file into an in-memory database (the sqlite3 shell's default).
//
// The data is generated into a temporary folder at start (never committed):
// make_sales_csv.py for the CSV, and the same rows as JSON Lines written from Python's
// csv reader.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "engine/platform/Env.h"
#include "engine/values/WorkQueue.h"
#include "import_export/parse/DBParser.h"
#include "import_export/parse/JsonDBParser.h"

namespace {

constexpr size_t kBatchBytes = size_t(256) << 10;  // stays in the core's cache while scanned

// Filled in by MakeData before the benchmarks run and just read by them afterwards. The byte
// counts are the basis of the reported throughput.
struct Data {
    std::string folder;
    std::string csv;
    std::string jsonl;
    uint64_t csvBytes = 0;
    uint64_t jsonlBytes = 0;
};

Data& TheData() {
    static Data data;
    return data;
}

uint64_t SizeOf(const std::string& path) {
    std::error_code ec;
    return std::filesystem::file_size(path, ec);
}

// Sets the folder before running either command, so that main can remove a half-made one when this
// answers false. The JSON Lines file is derived from the CSV file, so the CSV step has to come
// first.
bool MakeData(size_t rows) {
    Data& d = TheData();
    std::string pattern = (std::filesystem::temp_directory_path() / "vbparsers-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) return false;
    d.folder = pattern;
    d.csv = d.folder + "/sales.csv";
    d.jsonl = d.folder + "/sales.jsonl";
    // The environment variable takes precedence over the path compiled in through the macro of the
    // same name.
    const char* tool = std::getenv("VB_SALES_TOOL");
    std::string command = std::string("python3 '") + (tool ? tool : VB_SALES_TOOL) + "' " + std::to_string(rows) +
                          " '" + d.csv + "'";
    if (std::system(command.c_str()) != 0) return false;
    // The script sits in double quotes for the shell, so its Python strings use single quotes. A
    // \n here is a real line end in the script, while \\n reaches Python as an escape. The keys
    // must equal the names in SalesJsonMap, and int() and float() make qty, price and the like
    // JSON numbers instead of strings.
    std::string toLines =
        "python3 -c \"import csv,json,sys\n"
        "r=csv.reader(open(sys.argv[1],newline=''))\n"
        "h=next(r)\n"
        "o=open(sys.argv[2],'w')\n"
        "for x in r:\n"
        " o.write(json.dumps({'id':int(x[0]),'region':x[1],'product':x[2],'qty':int(x[3]),'price':float(x[4]),"
        "'amount':float(x[5]),'ts':x[6],'note':x[7]},separators=(',',':'))+'\\n')\n\" '" +
        d.csv + "' '" + d.jsonl + "'";
    if (std::system(toLines.c_str()) != 0) return false;
    d.csvBytes = SizeOf(d.csv);
    d.jsonlBytes = SizeOf(d.jsonl);
    return d.csvBytes > 0 && d.jsonlBytes > 0;
}

std::unique_ptr<Platform::File> Open(const std::string& path) {
    return Platform::Env::Default()->OpenFile(path, Platform::OpenMode::ReadExisting, nullptr);
}

// One entry per CSV field in file order, with columns numbered from 1. SalesJsonMap pairs these
// entries with its names by index, so a change of order here must be made there and in the Python
// script too.
const std::vector<ColumnSlot> kSalesMap = {{1, DataType::INTEGER}, {2, DataType::STRING},   {3, DataType::STRING},
                                           {4, DataType::INTEGER}, {5, DataType::DOUBLE},   {6, DataType::CURRENCY},
                                           {7, DataType::DATETIME}, {8, DataType::STRING}};

std::vector<JsonColumn> SalesJsonMap() {
    const char* names[] = {"id", "region", "product", "qty", "price", "amount", "ts", "note"};
    std::vector<JsonColumn> map;
    for (size_t k = 0; k < kSalesMap.size(); ++k) {
        // Packs the column number into the low 32 bits and the data type into the high 32 bits:
        // "region" becomes 2 | (STRING << 32). A column number above 32 bits would spill into the
        // type.
        map.push_back(JsonColumn{names[k], kSalesMap[k].column | (static_cast<uint64_t>(kSalesMap[k].type) << 32)});
    }
    return map;
}

// Batches from one reading thread to `workers` consumers; the caller reads. With one
// worker the caller also consumes, so everything runs on one core.
template <typename NextBatch, typename Consume>
void RunPipeline(uint32_t workers, NextBatch nextBatch, Consume consume) {
    // No thread, lock or queue here: one batch is refilled and consumed in turn, always as worker
    // 0.
    if (workers <= 1) {
        RecordBatch batch;
        while (nextBatch(&batch)) consume(0, batch);
        return;
    }
    std::mutex lock;
    std::condition_variable ready;
    std::condition_variable space;
    // Batches circulate: the reader fills one and queues it in full, a worker consumes it and
    // returns it through spare. Both containers and done are touched under lock while the workers
    // run.
    std::deque<std::unique_ptr<RecordBatch>> full;
    std::vector<std::unique_ptr<RecordBatch>> spare;
    bool done = false;
    // Bounds the waiting batches, so a fast reader cannot fill memory. With 4 workers up to 8 wait
    // and 4 are being consumed, so at most 12 are ever allocated.
    const size_t maxInFlight = 2 * workers;
    std::vector<std::thread> threads;
    for (uint32_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (;;) {
                std::unique_ptr<RecordBatch> batch;
                {
                    std::unique_lock<std::mutex> guard(lock);
                    ready.wait(guard, [&] { return !full.empty() || done; });
                    // Woken with an empty queue means done is set. Testing the queue and not done
                    // lets the workers drain the remaining batches before they leave.
                    if (full.empty()) return;
                    batch = std::move(full.front());
                    full.pop_front();
                }
                // Signalled after the lock is released, so the reader does not wake just to block
                // on it. consume also runs unlocked, which is what lets the workers work in
                // parallel.
                space.notify_one();
                consume(w, *batch);
                std::lock_guard<std::mutex> guard(lock);
                spare.push_back(std::move(batch));
            }
        });
    }
    for (;;) {
        std::unique_ptr<RecordBatch> batch;
        {
            std::unique_lock<std::mutex> guard(lock);
            space.wait(guard, [&] { return full.size() < maxInFlight; });
            if (!spare.empty()) {
                batch = std::move(spare.back());
                spare.pop_back();
            }
        }
        if (!batch) batch = std::make_unique<RecordBatch>();
        // Runs outside the lock, and just on the calling thread, so the parser behind nextBatch
        // needs no locking of its own. On false the unfilled batch is dropped and the shutdown
        // below begins.
        if (!nextBatch(batch.get())) break;
        {
            std::lock_guard<std::mutex> guard(lock);
            full.push_back(std::move(batch));
        }
        ready.notify_one();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so that a worker between testing its condition and going to sleep
        // cannot miss the change.
        done = true;
    }
    ready.notify_all();
    // The threads hold references to this function's locals and to consume, so they must end
    // before it returns. The join also makes the callers' totals complete.
    for (std::thread& t : threads) t.join();
}

// An argument of 0 stands for WorkerThreadCount(); other values are the worker count itself.
uint32_t Workers(const benchmark::State& state) {
    return state.range(0) == 0 ? WorkerThreadCount() : static_cast<uint32_t>(state.range(0));
}

// The measured time includes starting the shell and the tool. A nonzero exit status marks the
// benchmark as failed.
void Command(benchmark::State& state, const std::string& command, uint64_t bytes) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}

void BM_WcLines(benchmark::State& state) {
    const Data& d = TheData();
    Command(state, "wc -l < '" + d.csv + "' > /dev/null", d.csvBytes);
}

void BM_SqliteImport(benchmark::State& state) {
    const Data& d = TheData();
    Command(state, "sqlite3 :memory: \".import --csv '" + d.csv + "' sales\"", d.csvBytes);
}

// Record starts, line numbers and the UTF-8 and NUL check, on the calling thread.
void BM_ScanRecords(benchmark::State& state) {
    const Data& d = TheData();
    uint64_t records = 0;
    for (auto _ : state) {
        // A new parser and a newly opened file per iteration make each pass read from the start.
        // records is reset as well, so the counter shows one pass and not the sum.
        CsvDBParser parser(kSalesMap, nullptr);
        parser.SetDevice(Open(d.csv));
        QString error;
        parser.Prepare(&error);
        RecordBatch batch;
        ImportError ioError;
        records = 0;
        while (parser.NextBatch(&batch, kBatchBytes, &ioError)) records += batch.records.size();
        // The loop above just stops when NextBatch answers false; ioError tells a failed read from
        // the end of the file.
        if (ioError.IsSet()) state.SkipWithError(ioError.Text().c_str());
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(static_cast<int64_t>(d.csvBytes * state.iterations()));
}

void BM_TypedCsv(benchmark::State& state) {
    const Data& d = TheData();
    const uint32_t workers = Workers(state);
    // Atomic because several workers add to them at once. They are reset per iteration, so the
    // counter reports the rows of the last pass.
    std::atomic<uint64_t> rows{0};
    std::atomic<uint64_t> refused{0};
    for (auto _ : state) {
        rows = 0;
        refused = 0;
        CsvDBParser parser(kSalesMap, nullptr);
        parser.SetDevice(Open(d.csv));
        QString error;
        parser.Prepare(&error);
        ImportError ioError;
        RunPipeline(
            workers, [&](RecordBatch* batch) { return parser.NextBatch(batch, kBatchBytes, &ioError); },
            [&](uint32_t, const RecordBatch& batch) {
                // Row, error and counts are local to the call, so workers share nothing while
                // splitting. The atomics are touched once per batch, which keeps contention out of
                // the per-row cost.
                ImportRow row;
                ImportError e;
                uint64_t n = 0, bad = 0;
                for (const RecordSpan& span : batch.records) {
                    if (span.line == 1) continue;  // the header line
                    // A record the scan already marked as bad is counted as refused without being
                    // split.
                    if (batch.ErrorOf(span) ||
                        !SplitCsvRecord(batch.Data(span), span.length, span.line, parser.FieldRules(), &row, &e)) {
                        ++bad;
                    } else {
                        ++n;
                    }
                }
                rows += n;
                refused += bad;
            });
        // Refused rows would mean less work was timed than the byte count claims, so the result is
        // marked as an error.
        if (refused != 0) state.SkipWithError("refused records in the sales file");
    }
    state.counters["rows"] = static_cast<double>(rows.load());
    state.counters["workers"] = workers;
    state.SetBytesProcessed(static_cast<int64_t>(d.csvBytes * state.iterations()));
}

void BM_TypedJsonLines(benchmark::State& state) {
    const Data& d = TheData();
    const uint32_t workers = Workers(state);
    std::vector<JsonColumn> map = SalesJsonMap();
    std::atomic<uint64_t> rows{0};
    std::atomic<uint64_t> refused{0};
    for (auto _ : state) {
        rows = 0;
        refused = 0;
        // This parser just reads and cuts batches; the typing is done by the consumers below. All
        // of them point to the same map, which outlives them.
        JsonDBParser reader(&map, true, false, kFileTypeJsonLines, nullptr);
        reader.SetDevice(Open(d.jsonl));
        QString error;
        reader.Prepare(&error);
        bool atEnd = false;
        ImportError first;
        if (reader.NextRow(&atEnd, &first)) ++rows;  // the line Prepare parsed
        std::vector<std::unique_ptr<JsonDBParser>> consumers;
        for (uint32_t w = 0; w < workers; ++w) {
            // One parser per worker, picked by the index w, so no two threads call RowsFromLine on
            // the same object. The vector is complete before the threads start.
            consumers.push_back(std::make_unique<JsonDBParser>(&map, true, false, kFileTypeJsonLines, nullptr));
        }
        ImportError ioError;
        RunPipeline(
            workers, [&](RecordBatch* batch) { return reader.NextBatch(batch, kBatchBytes, &ioError); },
            [&](uint32_t w, const RecordBatch& batch) {
                std::vector<std::unique_ptr<ImportRow>> out;
                std::vector<ImportError> refusals;
                uint64_t bad = 0;
                for (const RecordSpan& span : batch.records) {
                    if (batch.ErrorOf(span)) {
                        ++bad;
                    } else {
                        consumers[w]->RowsFromLine(batch.Data(span), span.length, span.line, &out, &refusals);
                    }
                    // Counts and frees the finished rows in groups, so a batch of many short lines
                    // does not keep all its rows in memory. The remainder is added after the loop.
                    if (out.size() >= 256) {
                        rows += out.size();
                        out.clear();
                    }
                }
                rows += out.size();
                refused += bad + refusals.size();
            });
        if (refused != 0) state.SkipWithError("refused lines in the sales file");
    }
    state.counters["rows"] = static_cast<double>(rows.load());
    state.counters["workers"] = workers;
    state.SetBytesProcessed(static_cast<int64_t>(d.jsonlBytes * state.iterations()));
}

// Seconds per iteration of each benchmark run, for the time ratios.
class TimeReporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Division by 1e3 turns milliseconds into seconds, so it holds just for benchmarks
        // registered with kMillisecond, as all below are. The key is the full run name, and a
        // later run of the same name replaces the earlier figure.
        for (const Run& run : runs) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
        RatioReporter::ReportRuns(runs);
    }
    // Lower is better: 0.25 means a quarter of the peer's time. Prints nothing when either run is
    // absent, for example filtered out on the command line, or when the peer's time is not
    // positive. A goal of 0 prints the ratio without a verdict.
    void PrintTimeRatio(const std::string& ours, const std::string& peer, double goal) const {
        auto a = seconds_.find(ours);
        auto b = seconds_.find(peer);
        if (a == seconds_.end() || b == seconds_.end() || b->second <= 0) return;
        double ratio = a->second / b->second;
        std::printf("time %s / %s: %.3f (%.3f s vs %.3f s", ours.c_str(), peer.c_str(), ratio, a->second, b->second);
        if (goal > 0) std::printf("; goal <= %.2f: %s", goal, ratio <= goal ? "met" : "NOT met");
        std::printf(")\n");
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

// Real time is used because much of the work happens in child processes or worker threads, which
// the main thread's CPU time would leave out.
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScanRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SqliteImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TypedCsv)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TypedJsonLines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    size_t rows = 1000000;
    if (const char* n = std::getenv("VB_SALES_ROWS")) rows = std::strtoull(n, nullptr, 10);
    if (!MakeData(rows)) {
        // Without python3, the data tool or sqlite3 there is nothing to compare: skip.
        std::printf("ParserBench skipped: cannot make the sales data (python3 and the sales tool needed)\n");
        std::error_code ec;
        if (!TheData().folder.empty()) std::filesystem::remove_all(TheData().folder, ec);
        // Exits with success, so a machine without the tools counts as skipped and not failed.
        return 0;
    }
    std::printf("sales data: %zu rows, CSV %.1f MiB, JSON Lines %.1f MiB, %u workers\n", rows,
                TheData().csvBytes / 1048576.0, TheData().jsonlBytes / 1048576.0, WorkerThreadCount());
    TimeReporter reporter;
    reporter.AddPair("BM_ScanRecords", "BM_WcLines");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("goals (same run):\n");
    reporter.PrintRatios();
    std::printf("(boundary scan rate / wc -l rate: goal >= 0.50)\n");
    // These names must match the registration exactly, with argument, iteration count and
    // real_time suffix. If Iterations(3) changes above and not here, the lookup fails and the line
    // silently disappears. The one-worker runs carry no goal; the all-worker runs are held to 0.25
    // and 0.5.
    reporter.PrintTimeRatio("BM_TypedCsv/1/iterations:3/real_time", "BM_SqliteImport/iterations:3/real_time", 0);
    reporter.PrintTimeRatio("BM_TypedCsv/0/iterations:3/real_time", "BM_SqliteImport/iterations:3/real_time", 0.25);
    reporter.PrintTimeRatio("BM_TypedJsonLines/1/iterations:3/real_time", "BM_SqliteImport/iterations:3/real_time", 0);
    reporter.PrintTimeRatio("BM_TypedJsonLines/0/iterations:3/real_time", "BM_SqliteImport/iterations:3/real_time", 0.5);
    std::error_code ec;
    std::filesystem::remove_all(TheData().folder, ec);
    return 0;
}
