// The row fetch from an outside database beside its peers in the same run. The 1M-row
// "sales" set sits in a SQLite file written by the sqlite3 library (BIGINT, TEXT, REAL,
// DATETIME texts, NULL notes) and is read three ways:
//   OdbcFetch             RemoteDbConnection through QODBC and the SQLite ODBC driver into a
//                         new table of a FILE pod, until the table is flushed, the statistics
//                         delivered and the connection's thread gone;
//   SqliteReadPeer        the sqlite3 library stepping the same SELECT, every column as text;
//   BareOdbcLoopPeer      QSqlQuery on the same connection text, forward-only, every value
//                         read into a QVariant and nothing else.
// Repetitions of the three (five unless --benchmark_repetitions says otherwise) are
// interleaved at random: the host may be busy, and a figure taken under load says little
// unless its peers ran under the same load. Goals, on the medians: our time at most 15x the
// sqlite3 read and at most 1.3x the bare loop.
//
// Both QODBC readings spend about half their time in Qt's ODBC plugin, zeroing a buffer of
// the column's declared width for every text field read (the SQLite driver declares TEXT
// 65,536 characters wide): the bare loop is the floor for any reader through QODBC.
//
// OdbcFetchCancel: the time from a cancel during the same fetch to its end (rows flushed,
// statistics delivered, thread gone); goal under one second.
//
// The SQLite ODBC driver is registered for this process only, in an odbcinst.ini of the
// benchmark's own temporary folder (ODBCSYSINI / ODBCINI).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchRatio.h"
#include "CpuTime.h"
#include "SalesData.h"
#include "SalesTable.h"
#include "app/common/MessageBox.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "ui/database_dialogs/connectors/ConnectionParams.h"
#include "ui/database_dialogs/connectors/RemoteDbConnection.h"
#include "ui/result_grid/DatabasesHost.h"

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;
const char* const kSelect = "SELECT id, region, product, qty, price, amount, ts, note FROM sales";

// Of this process alone: another run at the same time keeps its own source file.
const std::string& Folder() {
    static const std::string path = sales::FreshFolder("vb-odbcfetchbench-" + std::to_string(::getpid()));
    return path;
}
std::string SourcePath() { return Folder() + "/sales.db"; }

// ---- The source file -----------------------------------------------------------------

// Milliseconds since 1970 as "yyyy-MM-dd hh:mm:ss" (UTC), the form SQLite keeps DATETIME in.
std::string DateTimeText(int64_t ms) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    struct tm parts {};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool InsertRows(sqlite3* db, const std::vector<sales::Row>& rows) {
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO sales VALUES(?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr) !=
        SQLITE_OK) {
        return false;
    }
    bool ok = true;
    for (const sales::Row& r : rows) {
        const std::string when = DateTimeText(r.tsMillis);
        sqlite3_bind_int64(insert, 1, r.id);
        sqlite3_bind_text(insert, 2, r.region.data(), static_cast<int>(r.region.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, r.product.data(), static_cast<int>(r.product.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, r.qty);
        sqlite3_bind_double(insert, 5, r.price);
        sqlite3_bind_double(insert, 6, static_cast<double>(r.amountCents) / 100.0);
        sqlite3_bind_text(insert, 7, when.data(), static_cast<int>(when.size()), SQLITE_TRANSIENT);
        if (r.note.empty()) {
            sqlite3_bind_null(insert, 8);
        } else {
            sqlite3_bind_text(insert, 8, r.note.data(), static_cast<int>(r.note.size()), SQLITE_STATIC);
        }
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        if (!ok) break;
    }
    sqlite3_finalize(insert);
    return ok;
}

// The tool's rows in SourcePath(), declared types as an outside database would have them.
bool MakeSourceFile() {
    const std::vector<sales::Row> rows = sales::Load(Folder(), kRows, VB_SALES_TOOL);
    if (rows.size() != kRows) return false;
    std::filesystem::remove(SourcePath());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(SourcePath().c_str(), &db) == SQLITE_OK;
    ok = ok && Exec(db,
                    "CREATE TABLE sales(id BIGINT, region TEXT, product TEXT, qty BIGINT, price REAL, "
                    "amount REAL, ts DATETIME, note TEXT)");
    ok = ok && Exec(db, "BEGIN") && InsertRows(db, rows) && Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

const bool& SourceMade() {
    static const bool made = MakeSourceFile();
    return made;
}

// ---- The ODBC side -------------------------------------------------------------------

QString SqliteDriverLibrary() {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
                            "/usr/local/lib"}) {
        const QString path = QString::fromUtf8(dir) + QStringLiteral("/libsqlite3odbc.so");
        if (QFile::exists(path)) return path;
    }
    return QString();
}

// Registers the driver "SQLite3" for this process only; false when it is not installed.
// Runs before the first ODBC use.
bool RegisterSqliteDriver() {
    const QString library = SqliteDriverLibrary();
    if (library.isEmpty()) return false;
    const QString folder = QString::fromStdString(Folder());
    QFile inst(folder + QStringLiteral("/odbcinst.ini"));
    if (!inst.open(QIODevice::WriteOnly)) return false;
    inst.write(QStringLiteral("[ODBC]\nTrace=No\n\n[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1\nSetup=%1\n")
                   .arg(library)
                   .toUtf8());
    inst.close();
    QFile dsns(folder + QStringLiteral("/odbc.ini"));
    if (!dsns.open(QIODevice::WriteOnly)) return false;
    dsns.close();
    qputenv("ODBCSYSINI", QFile::encodeName(folder));
    qputenv("ODBCINI", QFile::encodeName(folder + QStringLiteral("/odbc.ini")));
    return true;
}

bool& DriverRegistered() {
    static bool registered = false;
    return registered;
}

// The connection as a user types it: rows streamed, integers 64-bit.
ConnectionParams SourceParams() {
    ConnectionParams p;
    p.connectorName = QStringLiteral("Sales SQLite");
    p.driverName = QStringLiteral("QODBC");
    p.odbcDriver = QStringLiteral("SQLite3");
    p.databaseName = QString::fromStdString(SourcePath()) + QStringLiteral(";BigInt=1;StepAPI=1");
    return p;
}

// The databases tab as a fetch sees it: keeps the statistics, shows no progress.
class BenchHost : public DatabasesHost {
public:
    std::shared_ptr<Database::DBTable> OpenTable(uint64_t) override { return nullptr; }
    bool Is3DMatchAll() const override { return false; }
    void DBTableInsertSlot(std::unique_ptr<TableInsertStats> s) override { stats = std::move(s); }
    void onUpdateTableList() override {}
    void BindPane(DBQueryTreeView&) override {}
    BrowserTab* HostTab() override { return nullptr; }
    QStringList DataTypeNames() const override { return {}; }

    std::unique_ptr<TableInsertStats> stats;
};

// A new FILE pod holding an empty "Sales" table of the data set's columns.
struct Target {
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
    std::string path;

    explicit Target(std::string podPath) : path(std::move(podPath)) {
        std::filesystem::remove(path);
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = path;
        d.blockCount = kPodBlocks;
        pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!pod->Open()) return;
        table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable("Sales", sales::Columns(), Database::TableSizeClasses::Large, nullptr));
    }
    ~Target() {
        table.reset();
        pod.reset();
        std::filesystem::remove(path);
    }
};

// Runs the GUI thread's events until the fetch has delivered its statistics and its thread
// is gone.
void WaitForEnd(const BenchHost& host, const RemoteDbConnection& connection) {
    while (!host.stats || connection.Worker()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

std::vector<double>& Times(const char* which) {
    static std::vector<double> ours, sqlite, bare;
    return which[0] == 'o' ? ours : which[0] == 's' ? sqlite : bare;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool Ready(benchmark::State& state) {
    if (!DriverRegistered()) {
        state.SkipWithError("the SQLite ODBC driver is not installed");
        return false;
    }
    if (!SourceMade()) {
        state.SkipWithError("the sales SQLite file could not be made");
        return false;
    }
    return true;
}

// ---- The three readings ----------------------------------------------------------------

void OdbcFetch(benchmark::State& state) {
    if (!Ready(state)) return;
    ConnectionParams params = SourceParams();
    for (auto _ : state) {
        Target target(Folder() + "/fetch.pod");
        if (!target.table) return state.SkipWithError("the target table could not be made");
        BenchHost host;
        const double cpuBefore = ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        {
            RemoteDbConnection connection(target.pod.get(), &params, &host);
            if (!connection.Open() || !connection.RunRemoteQuery(target.table, QString::fromUtf8(kSelect), 0, 0)) {
                return state.SkipWithError("the fetch did not start");
            }
            WaitForEnd(host, connection);
        }
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = ProcessCpuSeconds() - cpuBefore;
        if (target.table->RowCount() != kRows || host.stats->invalidValues != 0) {
            std::fprintf(stderr, "rows %llu, invalid values %llu\n",
                         static_cast<unsigned long long>(target.table->RowCount()),
                         static_cast<unsigned long long>(host.stats->invalidValues));
            return state.SkipWithError("the table does not hold every row");
        }
        Times("ours").push_back(seconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void SqliteReadPeer(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        sqlite3* db = nullptr;
        sqlite3_stmt* select = nullptr;
        uint64_t rows = 0, bytes = 0;
        if (sqlite3_open_v2(SourcePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr) == SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW) {
                for (int c = 0; c < static_cast<int>(sales::kColumns); ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_text(select, c));
                    bytes += static_cast<uint64_t>(sqlite3_column_bytes(select, c));
                }
                ++rows;
            }
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = ProcessCpuSeconds() - cpuBefore;
        benchmark::DoNotOptimize(bytes);
        if (rows != kRows) return state.SkipWithError("sqlite3 did not read every row");
        Times("sqlite").push_back(seconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BareOdbcLoopPeer(benchmark::State& state) {
    if (!Ready(state)) return;
    const QString name = QStringLiteral("bare loop");
    const ConnectionSettings settings = SettingsOf(SourceParams(), name);
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        uint64_t rows = 0, values = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(settings.driverName, name);
            db.setDatabaseName(settings.databaseName);
            if (db.open()) {
                QSqlQuery query(db);
                query.setForwardOnly(true);
                if (query.exec(QString::fromUtf8(kSelect))) {
                    while (query.next()) {
                        for (int c = 0; c < static_cast<int>(sales::kColumns); ++c) {
                            const QVariant v = query.value(c);
                            values += v.isNull() ? 0 : 1;
                        }
                        ++rows;
                    }
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = ProcessCpuSeconds() - cpuBefore;
        benchmark::DoNotOptimize(values);
        if (rows != kRows) return state.SkipWithError("the bare loop did not read every row");
        Times("bare").push_back(seconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

// A cancel one second into the fetch: how long until it has ended.
void OdbcFetchCancel(benchmark::State& state) {
    if (!Ready(state)) return;
    ConnectionParams params = SourceParams();
    for (auto _ : state) {
        Target target(Folder() + "/cancel.pod");
        if (!target.table) return state.SkipWithError("the target table could not be made");
        BenchHost host;
        RemoteDbConnection connection(target.pod.get(), &params, &host);
        if (!connection.Open() || !connection.RunRemoteQuery(target.table, QString::fromUtf8(kSelect), 0, 0)) {
            return state.SkipWithError("the fetch did not start");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Clock::time_point start = Clock::now();
        if (DBConnectorThread* worker = connection.Worker()) worker->RequestStop();
        WaitForEnd(host, connection);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        state.counters["rows_added"] = static_cast<double>(host.stats->rowsAdded.load());
        if (target.table->RowCount() != host.stats->rowsAdded.load()) {
            return state.SkipWithError("the rows added are not the table's rows");
        }
    }
}

BENCHMARK(OdbcFetch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteReadPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareOdbcLoopPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OdbcFetchCancel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The goals on the medians of the interleaved repetitions.
void PrintGoals() {
    const double ours = Median(Times("ours")), sqlite = Median(Times("sqlite")), bare = Median(Times("bare"));
    if (ours <= 0 || sqlite <= 0 || bare <= 0) return;
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) load[0] = -1;
    std::printf("medians of %zu/%zu/%zu runs: ours %.3f s, sqlite3 read %.3f s, bare QODBC loop %.3f s; "
                "ours / sqlite3 %.2fx (goal: at most 15x), ours / bare loop %.2fx (goal: at most 1.3x), "
                "bare loop / sqlite3 %.2fx; load average %.1f\n",
                Times("ours").size(), Times("sqlite").size(), Times("bare").size(), ours, sqlite, bare,
                ours / sqlite, ours / bare, bare / sqlite, load[0]);
    std::printf("goals: %s\n", ours <= 15 * sqlite && ours <= 1.3 * bare ? "met" : "NOT met");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    DriverRegistered() = RegisterSqliteDriver();
    QApplication application(argc, argv);
    Database::DBTable::Register();
    // A box (a statement the driver refused) is printed and answered: the run fails, never waits.
    Ui::SetMessageBoxAnswerer([](const Ui::MessageBoxRequest& box) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(box.title), qPrintable(box.text));
        return QMessageBox::Ok;
    });
    // Five repetitions each, ours and the peers taking turns, unless the command line says
    // otherwise (its flags come later and win).
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    reporter.AddPair("OdbcFetch", "SqliteReadPeer");
    reporter.AddPair("OdbcFetch", "BareOdbcLoopPeer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    PrintGoals();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
