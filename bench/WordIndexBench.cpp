// Word indexing beside SQLite FTS5 in the same run. The corpus: 1,000 generated text
// documents of lower-case words drawn from a Zipf law over a vocabulary of 50,000 words,
// with numbers and punctuation, 1 GB in all (100 MB with VB_BENCH_QUICK set). Ours: the
// documents as Text objects of a FILE pod, indexed with the default word limits (5-200) by
// one worker and by every worker, made durable (pod flush). Peer: the same documents
// inserted into `fts5(body, tokenize='ascii')` of a database file in one transaction.
//
// Queries, for a rare, a medium and a common word (each of at least 5 letters, so both
// index it): how many documents hold two such words (ours: as the indexes tab counts them,
// the rarer word's documents first; peer: MATCH 'w1 AND w2'), and every hit of
// one word (ours: its positions; peer: its rows of an fts5vocab 'instance' table). The
// answers of both are compared.
//
// Each build runs in a child process of its own, so that its peak RSS is its alone; the
// queries run in the same child after the build. Goals: our build at all workers at most
// 1.0x the peer's time, queries at most 3x, peak RSS at most 2 GB.
//
// `WordIndexBench --ours FOLDER WORKERS` or `--peer FOLDER` is one child alone, for a
// profiler, after a full run left the corpus in FOLDER (kept when VB_BENCH_KEEP is set).
// With VB_BENCH_PHASES set, our child samples its memory every 20 ms and prints on standard
// error, per phase of the build and the queries, the peak resident set and how it divides
// at that moment: the allocator's memory in use, its free memory still resident, and the
// rest (the pod's block cache chunks, which come straight from the system, and the code).
// Phases start at the steady clock's time printed (perf record -k CLOCK_MONOTONIC, then
// perf report --time, profiles one of them); the links object is then loaded as a phase
// of its own before the first query, which is timed without it.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "ChildProcess.h"
#include "CpuTime.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagVorlets.h"
#include "engine/objects/Vorlet.h"
#include "engine/platform/Heap.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "engine/values/WorkQueue.h"
#include "ui/tags_values/indexes/IndexRun.h"
#include "ui/tags_values/indexes/VorletIndex.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDocuments = 1000;
constexpr int kVocabulary = 50000;
// Zipf ranks of the query words' classes; the words are the first of at least 5 letters
// from each rank on (the second word of a pair is the next one).
constexpr int kClassRanks[3] = {20000, 1000, 10};
const char* const kClassNames[3] = {"rare", "medium", "common"};

bool Quick() { return std::getenv("VB_BENCH_QUICK") != nullptr; }
size_t DocumentBytes() { return (Quick() ? size_t{100} : size_t{1000}) * 1000 * 1000 / kDocuments; }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// ---- corpus

std::vector<std::string> Vocabulary() {
    std::mt19937 random(75);
    // Short words are the frequent ones in real text; lengths grow with the rank.
    std::set<std::string> seen;
    std::vector<std::string> words;
    while (words.size() < static_cast<size_t>(kVocabulary)) {
        const size_t rank = words.size();
        const int base = rank < 50 ? 2 : rank < 2000 ? 4 : 5;
        const int length = base + static_cast<int>(random() % 7);
        std::string word;
        for (int i = 0; i < length; ++i) word += static_cast<char>('a' + random() % 26);
        if (seen.insert(word).second) words.push_back(word);
    }
    return words;
}

// The query words: per class two words of at least 5 letters at or after the class's rank.
std::vector<std::pair<std::string, std::string>> QueryWords(const std::vector<std::string>& vocabulary) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int rank : kClassRanks) {
        std::vector<std::string> found;
        for (size_t r = static_cast<size_t>(rank); r < vocabulary.size() && found.size() < 2; ++r)
            if (vocabulary[r].size() >= 5) found.push_back(vocabulary[r]);
        out.emplace_back(found[0], found[1]);
    }
    return out;
}

// kDocuments documents of DocumentBytes() each, one after the other.
bool MakeCorpus(const std::string& path) {
    const std::vector<std::string> vocabulary = Vocabulary();
    std::vector<double> cumulative(vocabulary.size());
    double sum = 0;
    for (size_t r = 0; r < vocabulary.size(); ++r) cumulative[r] = (sum += 1.0 / static_cast<double>(r + 1));
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> uniform(0, sum);
    const char punctuation[] = {',', '.', ';', ':', '!', '?', '\''};
    std::ofstream out(path, std::ios::binary);
    std::string document;
    for (int d = 0; d < kDocuments; ++d) {
        document.clear();
        int n = 0;
        while (document.size() < DocumentBytes()) {
            if (++n % 23 == 0) {
                document += std::to_string(random() % 100000);
            } else {
                const double u = uniform(random);
                document += vocabulary[static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), u) -
                                                           cumulative.begin())];
            }
            if (n % 11 == 0) document += punctuation[random() % sizeof(punctuation)];
            document += n % 13 == 0 ? '\n' : ' ';
        }
        document.resize(DocumentBytes());
        out.write(document.data(), static_cast<std::streamsize>(document.size()));
    }
    return static_cast<bool>(out);
}

class CorpusReader {
public:
    explicit CorpusReader(const std::string& path) : in(path, std::ios::binary) {}
    bool Next(std::string& document) {
        document.resize(DocumentBytes());
        return static_cast<bool>(in.read(document.data(), static_cast<std::streamsize>(document.size())));
    }

private:
    std::ifstream in;
};

std::string CorpusPath(const std::string& folder) { return folder + "/corpus.txt"; }
std::string PodPath(const std::string& folder) { return folder + "/corpus.pod"; }
std::string WorkPodPath(const std::string& folder) { return folder + "/work.pod"; }

std::unique_ptr<Pod> OpenPod(const std::string& path) {
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = path;
    d.blockCount = (Quick() ? 1 : 4) * kBlocksPerGigabyte;
    auto pod = std::make_unique<Pod>(d, 0, 0, 1);
    return pod->Open() ? std::move(pod) : nullptr;
}

// The documents as Text objects of a new pod; their IDs one per line beside it.
int MakePodChild(const std::string& folder) {
    std::filesystem::remove(PodPath(folder));
    auto pod = OpenPod(PodPath(folder));
    if (!pod) return 2;
    CorpusReader reader(CorpusPath(folder));
    std::ofstream ids(folder + "/ids.txt");
    std::string document;
    while (reader.Next(document)) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::File;
        spec.subtype = FileSubtypes::Text;
        auto v = std::make_unique<Vorlet::FileVorlet>(spec);
        if (!pod->AddVorlet(v.get(), true, true, true) || !v->Open(Vorlet::Vorlet::kReadWrite, 0)) return 3;
        const uint32_t blocks = static_cast<uint32_t>((document.size() + 4095) / 4096);
        document.resize(size_t{blocks} * 4096, ' ');
        if (v->WriteBlocks(0, blocks, document.data()) != blocks || !v->SetSizeInBytes(DocumentBytes())) return 4;
        v->Close();
        ids << v->Id() << '\n';
    }
    pod->Flush(false);
    return pod->LastFailure().IsOk() ? 0 : 5;
}

// ---- children's reports: "key value" lines on standard output

struct Figures {
    bool ok = false;
    double wallSeconds = 0;  // of the whole child
    double peakMiB = 0;
    std::map<std::string, double> values;  // reported by the child

    double Get(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? -1 : it->second;
    }
};

Figures RunChild(const std::vector<std::string>& argv) {
    Figures r;
    const ChildRun run = RunChildCommand(argv);
    r.wallSeconds = run.wallSeconds;
    r.ok = run.ok;
    r.peakMiB = run.peakMiB;
    std::istringstream lines(run.output);
    std::string key;
    double value = 0;
    while (lines >> key >> value) r.values[key] = value;
    if (!r.ok) std::fprintf(stderr, "child %s failed: %s\n", argv[1].c_str(), run.output.c_str());
    return r;
}

void Report(const std::string& key, double value) { std::printf("%s %.9g\n", key.c_str(), value); }

// Repeats a query for about a quarter of a second (3 times at least), after one run that
// is not counted (the first reads the index from the medium); the mean time.
template <typename F>
double TimeQuery(F&& query, double* answer) {
    *answer = query();
    int runs = 0;
    const auto start = Clock::now();
    do {
        *answer = query();
        ++runs;
    } while (runs < 3 || (Seconds(start) < 0.25 && runs < 1000));
    return Seconds(start) / runs;
}

// ---- memory by phase (VB_BENCH_PHASES)

// The allocator's figures where it gives them (tcmalloc), looked up at run time so that the
// bench runs on any allocator; 0 elsewhere.
size_t HeapProperty(const char* name) {
    using Get = int (*)(const char*, size_t*);
    static const Get get = reinterpret_cast<Get>(::dlsym(RTLD_DEFAULT, "MallocExtension_GetNumericProperty"));
    size_t value = 0;
    return get && get(name, &value) ? value : 0;
}

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class PhaseSampler {
public:
    PhaseSampler() : on(std::getenv("VB_BENCH_PHASES") != nullptr) {
        if (on) thread = std::thread([this] { Loop(); });
    }
    ~PhaseSampler() {
        if (!on) return;
        stop.store(true);
        thread.join();
        Print();
    }
    bool On() const { return on; }
    void Enter(const char* name) {
        if (!on) return;
        std::lock_guard<std::mutex> guard(mutex);
        phases.push_back(Phase{name, Clock::now(), {}});
        SampleLocked();
    }

private:
    struct Sample {
        double rss = 0, inUse = 0, heapFree = 0, other = 0;
        double pageFree = 0;  // of heapFree: whole free pages (the rest is in object caches)
    };
    struct Phase {
        std::string name;
        Clock::time_point start;
        Sample peak;
    };
    void Loop() {
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                SampleLocked();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void SampleLocked() {
        if (phases.empty()) return;
        constexpr double kMiB = 1024.0 * 1024.0;
        Sample s;
        s.rss = ResidentMiB();
        const double heap = static_cast<double>(HeapProperty("generic.heap_size") -
                                                HeapProperty("tcmalloc.pageheap_unmapped_bytes")) / kMiB;
        s.inUse = static_cast<double>(HeapProperty("generic.current_allocated_bytes")) / kMiB;
        s.heapFree = heap - s.inUse;
        s.other = s.rss - heap;
        if (s.rss > phases.back().peak.rss) {
            s.pageFree = static_cast<double>(HeapProperty("tcmalloc.pageheap_free_bytes")) / kMiB;
            phases.back().peak = s;
        }
    }
    void Print() {
        for (size_t i = 0; i < phases.size(); ++i) {
            const Phase& p = phases[i];
            const double seconds = std::chrono::duration<double>(
                (i + 1 < phases.size() ? phases[i + 1].start : Clock::now()) - p.start).count();
            std::fprintf(stderr,
                         "phase %-12s at %.3f, %7.2f s: peak RSS %6.0f MiB = heap in use %6.0f + heap free "
                         "%5.0f (%4.0f in free pages) + outside the heap %6.0f\n",
                         p.name.c_str(), std::chrono::duration<double>(p.start.time_since_epoch()).count(), seconds,
                         p.peak.rss, p.peak.inUse, p.peak.heapFree, p.peak.pageFree, p.peak.other);
        }
    }

    const bool on;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Phase> phases;  // guarded by mutex
    std::thread thread;
};

// ---- ours

std::vector<VorletID> DocumentIds(const std::string& folder) {
    std::ifstream in(folder + "/ids.txt");
    std::vector<VorletID> ids;
    VorletID id = 0;
    while (in >> id) ids.push_back(id);
    return ids;
}

int OursChild(const std::string& folder, uint32_t workers) {
    OverrideWorkerThreadCountForTests(workers);
    // Every build starts from the corpus alone.
    std::filesystem::copy_file(PodPath(folder), WorkPodPath(folder), std::filesystem::copy_options::overwrite_existing);
    PhaseSampler phases;
    phases.Enter("open");
    auto pod = OpenPod(WorkPodPath(folder));
    if (!pod) return 2;
    std::vector<VorletRecord> rows;
    pod->GetVorletRecords(DocumentIds(folder), rows);
    if (rows.size() != static_cast<size_t>(kDocuments)) return 3;
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    VorletID listId = 0;
    int64_t words = 0;
    {
        VorletIndex index(pod.get(), "words", IndexSizeClass(rows.size()));
        if (!index.Created()) return 4;
        listId = index.ListId();
        IndexRun run(pod.get(), rows, &index, nullptr, 5, 200, {});
        phases.Enter("build");
        run.Run();
        words = run.WordsStored();
        phases.Enter("close index");
    }
    // As the indexing thread does once the index is released.
    Platform::ReleaseFreeHeapMemory();
    phases.Enter("flush");
    pod->Flush(false);

    Report("build_s", Seconds(start));
    Report("build_cpu_s", ProcessCpuSeconds() - cpuBefore);
    Report("words", static_cast<double>(words));
    Report("workers", WorkerThreadCount());
    if (!pod->LastFailure().IsOk()) return 5;

    auto list = pod->GetVorlet(listId);
    if (!list) return 6;
    std::vector<VorletID> members, valuesIds, linksIds;
    list->GetMembers(members);
    list->GetMembers(valuesIds, VorletTypes::Tag, TagSubtypes::IndexValues);
    list->GetMembers(linksIds, VorletTypes::Tag, TagSubtypes::IndexLinks);
    std::vector<VorletRecord> memberRows;
    pod->GetVorletRecords(members, memberRows);
    uint64_t blocks = 0;
    for (const VorletRecord& row : memberRows) blocks += row.blockCount;
    Report("index_MiB", static_cast<double>(blocks) * 4096 / (1024.0 * 1024.0));
    if (valuesIds.size() != 1 || linksIds.size() != 1) return 7;

    // As the indexes tab opens an index: its words with their counts, once.
    auto values = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod->GetVorlet(valuesIds[0]));
    auto links = Vorlet::DowncastHandle<Vorlet::LinksVorlet>(pod->GetVorlet(linksIds[0]));
    if (!values || !links) return 8;
    phases.Enter("word list");
    std::vector<std::unique_ptr<Value>> all;
    values->GetValues(all, nullptr);
    std::map<std::string, Value*> byText;
    for (auto& v : all) byText[v->Text()] = v.get();

    const auto queries = QueryWords(Vocabulary());
    {
        // The first query after opening: the index's blocks come from the medium.
        Value* a = byText.count(queries[0].first) ? byText[queries[0].first] : nullptr;
        if (!a) return 9;
        std::vector<Value*> selected{a};
        // Apart when sampling: how much of the first query is loading the links object.
        if (phases.On()) {
            phases.Enter("load links");
            links->EnsureLoaded();
        }
        phases.Enter("first query");
        const auto start = Clock::now();
        links->GetKeysForEachValue(selected, UINT32_MAX);
        Report("first_query_s", Seconds(start));
    }
    phases.Enter("queries");
    for (int c = 0; c < 3; ++c) {
        const auto& [first, second] = queries[static_cast<size_t>(c)];
        Value* a = byText.count(first) ? byText[first] : nullptr;
        Value* b = byText.count(second) ? byText[second] : nullptr;
        if (!a || !b) return 9;
        double answer = 0;
        const double pair = TimeQuery(
            [&] {
                // As the indexes tab counts the documents common to its selection.
                const std::vector<Vorlet::LocatorCount> selected{{a->Locator(), a->RefCount()},
                                                                 {b->Locator(), b->RefCount()}};
                return static_cast<double>(links->CountGroupsLinkedToAll(selected, kWordOffsetBits));
            },
            &answer);
        Report(std::string("pair_s_") + kClassNames[c], pair);
        Report(std::string("pair_docs_") + kClassNames[c], answer);
        const double hits = TimeQuery(
            [&] {
                std::vector<Value*> selected{a};
                a->MutableKeys().clear();
                links->GetKeysForEachValue(selected, UINT32_MAX);
                return static_cast<double>(a->Keys().size());
            },
            &answer);
        Report(std::string("hits_s_") + kClassNames[c], hits);
        Report(std::string("hits_") + kClassNames[c], answer);
    }
    return 0;
}

// ---- peer

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

int PeerChild(const std::string& folder) {
    const std::string path = folder + "/peer.sqlite";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 2;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    if (!Exec(db, "CREATE VIRTUAL TABLE t USING fts5(body, tokenize='ascii')") || !Exec(db, "BEGIN")) return 3;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO t(body) VALUES (?)", -1, &insert, nullptr) != SQLITE_OK) return 4;
    CorpusReader reader(CorpusPath(folder));
    std::string document;
    while (reader.Next(document)) {
        sqlite3_bind_text(insert, 1, document.data(), static_cast<int>(document.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) return 5;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (!Exec(db, "COMMIT")) return 6;
    Report("build_s", Seconds(start));
    Report("build_cpu_s", ProcessCpuSeconds() - cpuBefore);

    // The index alone (its segments and their index), without the documents' copy.
    sqlite3_stmt* size = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT sum(pgsize) FROM dbstat WHERE name IN ('t_data', 't_idx')", -1, &size,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(size) == SQLITE_ROW) {
        Report("index_MiB", sqlite3_column_double(size, 0) / (1024.0 * 1024.0));
    }
    sqlite3_finalize(size);
    Report("file_MiB", static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0));

    if (!Exec(db, "CREATE VIRTUAL TABLE v USING fts5vocab(t, 'instance')")) return 7;
    sqlite3_stmt* pair = nullptr;
    sqlite3_stmt* hits = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE t MATCH ?", -1, &pair, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT doc, offset FROM v WHERE term = ?", -1, &hits, nullptr) != SQLITE_OK)
        return 8;
    const auto queries = QueryWords(Vocabulary());
    {
        sqlite3_bind_text(hits, 1, queries[0].first.c_str(), -1, SQLITE_TRANSIENT);
        const auto start = Clock::now();
        while (sqlite3_step(hits) == SQLITE_ROW) {
        }
        sqlite3_reset(hits);
        Report("first_query_s", Seconds(start));
    }
    for (int c = 0; c < 3; ++c) {
        // Named, not a structured binding: a lambda below uses it (C++17 lambdas cannot).
        const std::string& first = queries[static_cast<size_t>(c)].first;
        const std::string match = first + " AND " + queries[static_cast<size_t>(c)].second;
        double answer = 0;
        const double pairSeconds = TimeQuery(
            [&] {
                sqlite3_bind_text(pair, 1, match.c_str(), -1, SQLITE_TRANSIENT);
                double n = sqlite3_step(pair) == SQLITE_ROW ? sqlite3_column_double(pair, 0) : -1;
                sqlite3_reset(pair);
                return n;
            },
            &answer);
        Report(std::string("pair_s_") + kClassNames[c], pairSeconds);
        Report(std::string("pair_docs_") + kClassNames[c], answer);
        const double hitSeconds = TimeQuery(
            [&] {
                sqlite3_bind_text(hits, 1, first.c_str(), -1, SQLITE_TRANSIENT);
                int64_t n = 0, sum = 0;
                while (sqlite3_step(hits) == SQLITE_ROW) {
                    sum += sqlite3_column_int64(hits, 0) + sqlite3_column_int64(hits, 1);
                    ++n;
                }
                sqlite3_reset(hits);
                benchmark::DoNotOptimize(sum);
                return static_cast<double>(n);
            },
            &answer);
        Report(std::string("hits_s_") + kClassNames[c], hitSeconds);
        Report(std::string("hits_") + kClassNames[c], answer);
    }
    sqlite3_finalize(pair);
    sqlite3_finalize(hits);
    return 0;
}

// ---- the run: corpus once, then the children

struct Run {
    bool ok = false;
    Figures peer, oursOne, oursAll;
};

const std::string& Folder() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vb-wordindexbench-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        return made ? std::string(made) : std::string();
    }();
    return path;
}

Figures BuildOurs(const std::string& self, const char* workers) {
    Figures f = RunChild({self, "--ours", Folder(), workers});
    std::filesystem::remove(WorkPodPath(Folder()));
    return f;
}

const Run& TheRun() {
    static const Run run = [] {
        Run r;
        const std::string self = SelfPath();
        if (Folder().empty() || !MakeCorpus(CorpusPath(Folder())) || !RunChild({self, "--make-pod", Folder()}).ok)
            return r;
        r.peer = RunChild({self, "--peer", Folder()});
        r.oursOne = BuildOurs(self, "1");
        r.oursAll = BuildOurs(self, "0");
        r.ok = r.peer.ok && r.oursOne.ok && r.oursAll.ok;
        return r;
    }();
    return run;
}

const Figures* FiguresOf(int who) {
    const Run& r = TheRun();
    if (!r.ok) return nullptr;
    return who == 0 ? &r.peer : who == 1 ? &r.oursOne : &r.oursAll;
}

void SetTime(benchmark::State& state, const Figures* f, const std::string& key) {
    for (auto _ : state) {
        if (!f || f->Get(key) <= 0) {
            state.SkipWithError("no figure");
            return;
        }
        state.SetIterationTime(f->Get(key));
    }
}

// Builds: ours by one worker (argument 1) and by every worker (argument 0).
void IndexBuildOurs(benchmark::State& state) {
    const Figures* f = FiguresOf(state.range(0) == 1 ? 1 : 2);
    SetTime(state, f, "build_s");
    if (!f) return;
    state.counters["peak_MiB"] = f->peakMiB;
    state.counters["index_MiB"] = f->Get("index_MiB");
    state.counters["cpu_s"] = f->Get("build_cpu_s");
    state.counters["workers"] = f->Get("workers");
}
void IndexBuildSqliteFts5(benchmark::State& state) {
    const Figures* f = FiguresOf(0);
    SetTime(state, f, "build_s");
    if (!f) return;
    state.counters["peak_MiB"] = f->peakMiB;
    state.counters["index_MiB"] = f->Get("index_MiB");
    state.counters["cpu_s"] = f->Get("build_cpu_s");
}
// Queries by word class (0 rare, 1 medium, 2 common), over the index built by every worker.
void TwoWordDocumentsOurs(benchmark::State& state) {
    SetTime(state, FiguresOf(2), std::string("pair_s_") + kClassNames[state.range(0)]);
}
void TwoWordDocumentsSqliteFts5(benchmark::State& state) {
    SetTime(state, FiguresOf(0), std::string("pair_s_") + kClassNames[state.range(0)]);
}
void WordHitsOurs(benchmark::State& state) {
    SetTime(state, FiguresOf(2), std::string("hits_s_") + kClassNames[state.range(0)]);
}
void WordHitsSqliteFts5(benchmark::State& state) {
    SetTime(state, FiguresOf(0), std::string("hits_s_") + kClassNames[state.range(0)]);
}
BENCHMARK(IndexBuildSqliteFts5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexBuildOurs)->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TwoWordDocumentsSqliteFts5)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoWordDocumentsOurs)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(WordHitsSqliteFts5)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(WordHitsOurs)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void PrintSummary() {
    const Run& r = TheRun();
    if (!r.ok) {
        std::printf("the run failed\n");
        return;
    }
    const double corpusMiB = static_cast<double>(DocumentBytes()) * kDocuments / (1024.0 * 1024.0);
    std::printf("\ncorpus %.0f MiB in %d documents; %.0f words stored by ours (limits 5-200)\n", corpusMiB, kDocuments,
                r.oursAll.Get("words"));
    std::printf("build: sqlite fts5 %.2f s (CPU %.2f s, peak %.0f MiB, index %.0f MiB, file %.0f MiB)\n",
                r.peer.Get("build_s"), r.peer.Get("build_cpu_s"), r.peer.peakMiB, r.peer.Get("index_MiB"),
                r.peer.Get("file_MiB"));
    for (const Figures* f : {&r.oursOne, &r.oursAll}) {
        std::printf("build: ours %.0f worker(s) %.2f s (CPU %.2f s, peak %.0f MiB, index %.0f MiB): %.2fx the peer's "
                    "time\n",
                    f->Get("workers"), f->Get("build_s"), f->Get("build_cpu_s"), f->peakMiB, f->Get("index_MiB"),
                    f->Get("build_s") / r.peer.Get("build_s"));
    }
    bool answersAgree = true;
    double worstQuery = 0;
    for (int c = 0; c < 3; ++c) {
        const std::string name = kClassNames[c];
        for (const char* kind : {"pair", "hits"}) {
            const std::string timeKey = std::string(kind) + "_s_" + name;
            const std::string answerKey = std::string(kind) == "pair" ? "pair_docs_" + name : "hits_" + name;
            const double ratio = r.oursAll.Get(timeKey) / r.peer.Get(timeKey);
            worstQuery = std::max(worstQuery, ratio);
            const bool agree = r.oursAll.Get(answerKey) == r.peer.Get(answerKey);
            answersAgree = answersAgree && agree;
            std::printf("%s %s: ours %.1f us, sqlite %.1f us (%.2fx the peer's time); answers %.0f / %.0f%s\n",
                        kind, name.c_str(), r.oursAll.Get(timeKey) * 1e6, r.peer.Get(timeKey) * 1e6, ratio,
                        r.oursAll.Get(answerKey), r.peer.Get(answerKey), agree ? "" : " DIFFER");
        }
    }
    std::printf("first query after opening (one rare word's hits): ours %.1f ms, sqlite %.1f ms\n",
                r.oursAll.Get("first_query_s") * 1e3, r.peer.Get("first_query_s") * 1e3);
    const double buildRatio = r.oursAll.Get("build_s") / r.peer.Get("build_s");
    const double peak = std::max(r.oursOne.peakMiB, r.oursAll.peakMiB);
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) load[0] = -1;
    std::printf("goals: build at all workers <= 1.0x: %.2fx %s; queries <= 3x: worst %.2fx %s; peak RSS <= 2 GB: %.0f "
                "MiB %s; answers %s; load average %.1f\n",
                buildRatio, buildRatio <= 1.0 ? "met" : "MISSED", worstQuery, worstQuery <= 3.0 ? "met" : "MISSED",
                peak, peak <= 2048 ? "met" : "MISSED", answersAgree ? "agree" : "DIFFER", load[0]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make-pod") == 0) return MakePodChild(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--ours") == 0)
        return OursChild(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    if (argc == 3 && std::strcmp(argv[1], "--peer") == 0) return PeerChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("IndexBuildOurs", "IndexBuildSqliteFts5");
    reporter.AddPair("TwoWordDocumentsOurs", "TwoWordDocumentsSqliteFts5");
    reporter.AddPair("WordHitsOurs", "WordHitsSqliteFts5");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    PrintSummary();
    benchmark::Shutdown();
    if (!std::getenv("VB_BENCH_KEEP") && !Folder().empty()) std::filesystem::remove_all(Folder());
    return 0;
}
