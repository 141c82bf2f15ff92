// The query dialog's live count on a warm FILE pod of 1M objects, run as the dialog runs it
// on the GUI thread (controls to a definition, one find, the count line), beside SQLite
// counting the same rows in the same run. Two queries: a type-and-attribute query (File
// Images carrying one attribute bit, 1 in 8 of the objects) and a mandatory-tag query
// (objects carrying one to three values of a tag, 1 in 10). SQLite has an index on
// (type, subtype) and on (tag, key), as a user would give it. The goal is < 250 ms per
// count; ratios are dialog speed over SQLite speed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Domain.h"
#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/query/CreateQueryDlg.h"
#include "ui/queries/query/QueryInfo.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_BENCH_SQLITE 1
#endif

namespace {

constexpr int kObjects = 1000000;
constexpr uint32_t kRankTag = 0x90001;
// The full tag id carries the data type above bit 32 and the tag number in the low 32 bits. The
// definition takes this full id, while the column, the values and the query take the bare
// kRankTag.
constexpr uint64_t kRankTagId = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | kRankTag;
constexpr uint32_t kMarkedBit = VorletAttributes::Appendable;
// The World constructor picks from this with i % 4, so the order decides which objects are images:
// those with i % 4 == 2.
const uint16_t kSubtypes[] = {FileSubtypes::Audio, FileSubtypes::Document, FileSubtypes::Image, FileSubtypes::Text};

// What the SQLite side needs to know about one pod object; the World constructor writes a row per
// object and Peer copies the rows into its tables.
struct Row {
    VorletID id;
    uint16_t subtype;
    uint32_t attributes;
    int rankValues;  // 0..3 values of the rank tag
};

// The objects of both sides: subtypes in turn, the attribute bit on every other object, and
// one object in ten carrying one, two or three rank values.
std::vector<Row>& Rows() {
    static std::vector<Row> rows;
    return rows;
}

std::string ScratchFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vbbench-count-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "");
    }();
    return folder;
}

// The pod, its domain and one stored query per case, built once per run.
struct World {
    // Members are destroyed in reverse order, so the domain, which was given the raw pod pointer,
    // goes before the pod. Keep pod declared first.
    std::unique_ptr<Pod> pod;
    std::unique_ptr<Domain> domain;
    // The dialog is handed the address of this pointer, so it must stay in place for as long as a
    // dialog is open.
    Domain* current = nullptr;
    QueryInfo typeQuery{QStringLiteral("Marked images")};
    QueryInfo tagQuery{QStringLiteral("Ranked")};
    // Both counts are tallied while the objects are made, independently of the pod's query code
    // and of SQLite, and each benchmark's result is held against them.
    uint64_t expectedType = 0;
    uint64_t expectedTag = 0;
    // Empty means the build succeeded; otherwise it holds the reason, which LiveCount shows when
    // it skips.
    std::string failure;

    // Stops at the first step that fails. The half-built World stays in its slot, so the build is
    // not repeated and later benchmarks report the same failure.
    World() {
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = ScratchFolder() + "/count.vb";
        d.blockCount = 4 * kBlocksPerGigabyte;
        pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!pod->Open()) {
            failure = pod->OpenError();
            return;
        }
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Public;
        spec.type = VorletTypes::File;
        std::vector<VorletID> ranked[3];
        Rows().reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            spec.subtype = kSubtypes[i % 4];
            // The bit changes every four objects, so it does not move in step with the subtype:
            // image 2 has it, image 6 does not, image 10 does. Marked images are thus those with i
            // % 8 == 2, or 125,000 of 1M.
            spec.attributes = (i / 4) % 2 == 0 ? kMarkedBit : 0;
            auto handle = std::make_unique<Vorlet::FileVorlet>(spec);
            if (!pod->AddVorlet(handle.get(), true, false, false)) {
                failure = "object refused";
                return;
            }
            // Objects 3, 13, 23 and 33 get 1, 2, 3 and again 1 values, and so on for one object in
            // ten: 100,000 in all.
            const int values = i % 10 == 3 ? 1 + (i / 10) % 3 : 0;
            // List v collects the objects that have more than v values, so object 23 with three
            // values lands in all three lists, and object 3 only in the first.
            for (int v = 0; v < values; ++v) ranked[v].push_back(handle->Id());
            Rows().push_back(Row{handle->Id(), spec.subtype, spec.attributes, values});
            if (spec.subtype == FileSubtypes::Image && spec.attributes) ++expectedType;
            if (values > 0) ++expectedTag;
        }
        // The definition and the column have to exist before values are added below; the column is
        // asked for only if the definition was accepted.
        if (!pod->AddTagDefinition(".bench.rank", kRankTagId, true) || !pod->Tags()->GetOrCreateColumn(kRankTag)) {
            failure = "no rank tag";
            return;
        }
        // Values go in by the list, one call for each value: ranked[0] gets 1, ranked[1] gets 2,
        // ranked[2] gets 3. Object 13 ends with 1 and 2, which is what Peer inserts for rankValues
        // 2.
        for (int v = 0; v < 3; ++v) {
            Value value = Value::FromInt64(v + 1, DataType::INTEGER);
            if (!pod->Tags()->AddValueForKeys(kRankTag, &value, ranked[v])) {
                failure = "rank values refused";
                return;
            }
        }
        pod->Flush(false);

        domain = std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Bench"),
                                          QString::fromStdString(d.path), nullptr, pod.get());
        current = domain.get();
        // Both queries are limited to public objects, so the private query objects created below
        // stay outside the counts.
        typeQuery.definition.classes = {VorletClasses::Public};
        typeQuery.AddTypes({TypeInfo{VorletTypes::File, FileSubtypes::Image, 0, 0}}, true);
        typeQuery.AddAttributes(kMarkedBit, true);
        tagQuery.definition.classes = {VorletClasses::Public};
        // The bounds 1 and 3 cover every object that carries the tag, which is why expectedTag
        // counts all with values > 0. The SQL peer uses the same bounds in its HAVING clause.
        tagQuery.SetMandatoryTag(0, kRankTag, 1, 3);
        // Each definition gets a stored object of its own in the pod, and its id is written into
        // the definition before a dialog opens on it.
        for (QueryInfo* info : {&typeQuery, &tagQuery}) {
            Vorlet::VorletSpec query;
            query.vorletClass = VorletClasses::Private;
            query.type = VorletTypes::Trigger;
            query.subtype = TriggerSubtypes::QueryDefinition;
            std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(query);
            if (!made) {
                failure = "query object refused";
                return;
            }
            info->definition.queryObject = made->Id();
        }
    }
};

// Made on first use; let go before the application, since its query records are widgets.
std::unique_ptr<World>& WorldSlot() {
    static std::unique_ptr<World> world;
    return world;
}

World& TheWorld() {
    // The slot is filled before any benchmark measures, and the same World serves both queries and
    // Peer.
    if (!WorldSlot()) WorldSlot() = std::make_unique<World>();
    return *WorldSlot();
}

// The count as the dialog runs it one second after the last change.
void LiveCount(benchmark::State& state, QueryInfo World::*query, uint64_t World::*expected) {
    World& world = TheWorld();
    if (!world.failure.empty()) {
        state.SkipWithError(world.failure.c_str());
        return;
    }
    CreateQueryDlg dialog(&world.current, &(world.*query), nullptr);  // counts once: warm
    for (auto _ : state) dialog.UpdateFoundCount();
    // Checked after the loop, off the clock; a fast but wrong count is reported as an error
    // instead of a rate.
    if (dialog.FoundCount() != world.*expected) state.SkipWithError("wrong count");
    state.counters["found"] = static_cast<double>(dialog.FoundCount());
}

void BM_LiveCount_TypeAttribute(benchmark::State& s) { LiveCount(s, &World::typeQuery, &World::expectedType); }
void BM_LiveCount_MandatoryTag(benchmark::State& s) { LiveCount(s, &World::tagQuery, &World::expectedTag); }

#ifdef VB_BENCH_SQLITE
bool Run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The same objects and tag values in SQLite, in memory (the pod's file is in the page cache).
sqlite3*& PeerSlot() {
    static sqlite3* db = nullptr;
    return db;
}

sqlite3* Peer() {
    sqlite3*& db = PeerSlot();
    if (db) return db;
    db = [] {
        // Called for its side effect: building the World fills Rows(), which the loop below
        // copies.
        TheWorld();
        sqlite3* made = nullptr;
        sqlite3_open(":memory:", &made);
        // The inserts run in one transaction; without BEGIN SQLite would commit each of the more
        // than a million rows on its own.
        bool ok = Run(made, "CREATE TABLE objects(id INTEGER PRIMARY KEY, type INTEGER, subtype INTEGER, "
                            "attributes INTEGER)") &&
                  Run(made, "CREATE TABLE tags(key INTEGER, tag INTEGER, value INTEGER)") && Run(made, "BEGIN");
        sqlite3_stmt* object = nullptr;
        sqlite3_stmt* tag = nullptr;
        ok = ok && sqlite3_prepare_v2(made, "INSERT INTO objects VALUES(?, ?, ?, ?)", -1, &object, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(made, "INSERT INTO tags VALUES(?, ?, ?)", -1, &tag, nullptr) == SQLITE_OK;
        for (const Row& row : Rows()) {
            if (!ok) break;
            sqlite3_bind_int64(object, 1, static_cast<int64_t>(row.id));
            sqlite3_bind_int(object, 2, VorletTypes::File);
            sqlite3_bind_int(object, 3, row.subtype);
            sqlite3_bind_int64(object, 4, row.attributes);
            ok = sqlite3_step(object) == SQLITE_DONE;
            // A statement has to be reset after a step before new values can be bound to it.
            sqlite3_reset(object);
            for (int v = 0; ok && v < row.rankValues; ++v) {
                sqlite3_bind_int64(tag, 1, static_cast<int64_t>(row.id));
                sqlite3_bind_int(tag, 2, static_cast<int>(kRankTag));
                sqlite3_bind_int(tag, 3, v + 1);
                ok = sqlite3_step(tag) == SQLITE_DONE;
                sqlite3_reset(tag);
            }
        }
        // The statements are finalized on the failure path too, since sqlite3_close refuses a
        // connection with open statements; finalizing a null statement does nothing.
        sqlite3_finalize(object);
        sqlite3_finalize(tag);
        // The indexes are built after the rows are in, which saves updating them at each insert.
        // ANALYZE then gives the query planner its statistics.
        ok = ok && Run(made, "COMMIT") && Run(made, "CREATE INDEX objects_kind ON objects(type, subtype)") &&
             Run(made, "CREATE INDEX tags_tag ON tags(tag, key)") && Run(made, "ANALYZE");
        if (!ok) {
            sqlite3_close(made);
            // The cast gives both returns of the lambda the same type, which its deduced return
            // type requires.
            return static_cast<sqlite3*>(nullptr);
        }
        return made;
    }();
    return db;
}

void ClosePeer() {
    if (PeerSlot()) sqlite3_close(PeerSlot());
    PeerSlot() = nullptr;
}

void SqliteCount(benchmark::State& state, const char* sql, uint64_t World::*expected) {
    sqlite3* db = Peer();
    sqlite3_stmt* count = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &count, nullptr) != SQLITE_OK) {
        state.SkipWithError("SQLite peer not built");
        return;
    }
    int64_t found = 0;
    // A count(*) without GROUP BY yields exactly one row, so a single step is enough; the reset
    // readies the statement for the next pass.
    auto once = [&] {
        sqlite3_step(count);
        found = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
    };
    once();  // warm
    for (auto _ : state) once();
    // Must happen before ClosePeer, or the connection could not be closed.
    sqlite3_finalize(count);
    if (static_cast<uint64_t>(found) != TheWorld().*expected) state.SkipWithError("wrong count");
    state.counters["found"] = static_cast<double>(found);
}

void BM_LiveCount_TypeAttribute_SQLite(benchmark::State& s) {
    // The literals repeat VorletTypes::File, FileSubtypes::Image and kMarkedBit as Peer stored
    // them. If one of those constants changes, this text has to follow, or the count no longer
    // matches.
    SqliteCount(s, "SELECT count(*) FROM objects WHERE type = 4096 AND subtype = 4 AND (attributes & 2) = 2",
                &World::expectedType);
}
void BM_LiveCount_MandatoryTag_SQLite(benchmark::State& s) {
    // 589825 is kRankTag, 0x90001, in decimal. The inner query groups the tag rows by object and
    // keeps those with one to three: object 23 has three rows but counts once.
    SqliteCount(s,
                "SELECT count(*) FROM objects WHERE id IN (SELECT key FROM tags WHERE tag = 589825 GROUP BY key "
                "HAVING count(*) BETWEEN 1 AND 3)",
                &World::expectedTag);
}
BENCHMARK(BM_LiveCount_TypeAttribute_SQLite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LiveCount_MandatoryTag_SQLite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

BENCHMARK(BM_LiveCount_TypeAttribute)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LiveCount_MandatoryTag)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this has to come first; the
    // dialogs then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_LiveCount_TypeAttribute", "BM_LiveCount_TypeAttribute_SQLite");
    reporter.AddPair("BM_LiveCount_MandatoryTag", "BM_LiveCount_MandatoryTag_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatios();
    for (const char* name : {"BM_LiveCount_TypeAttribute", "BM_LiveCount_MandatoryTag"}) {
        const double rate = reporter.Rate(name);
        // Skips a benchmark without a rate and keeps the division below from dividing by zero.
        if (rate <= 0) continue;
        // Turns counts per second into time per count: a rate of 5 gives 200 ms and meets the
        // goal, a rate of 4 gives 250 ms and just misses it.
        const double ms = 1000.0 / rate;
        std::printf("%s at 1M objects, warm: %.1f ms (goal < 250 ms: %s)\n", name, ms, ms < 250 ? "met" : "MISSED");
    }
    std::fflush(stdout);
#ifdef VB_BENCH_SQLITE
    ClosePeer();
#endif
    // The World goes while the application still exists, and before the folder with its pod file
    // is removed.
    WorldSlot().reset();
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
    benchmark::Shutdown();
    return 0;
}
