#pragma once
// Outside databases for the tests: SQLite files written with the sqlite3 library, reached
// through Qt's ODBC driver and the SQLite ODBC driver registered in a test-local
// odbcinst.ini (ODBCSYSINI / ODBCINI point at a temporary folder; nothing system-wide is
// read or changed). And a databases tab stand-in that records what a fetch hands it.

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "app/shell/ProgressControls.h"
#include "ui/database_dialogs/connectors/ConnectionParams.h"
#include "ui/result_grid/DatabasesHost.h"

namespace OdbcFixture {

// The SQLite 3 ODBC driver library of this machine; empty when it is not installed.
inline QString SqliteDriverLibrary() {
    for (const QString& dir : {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"), QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
                               QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/local/lib")}) {
        const QString path = dir + QStringLiteral("/libsqlite3odbc.so");
        if (QFile::exists(path)) return path;
    }
    return QString();
}

// Registers the driver "SQLite3" for this process only; false when the driver is missing.
// Call before the first ODBC use.
inline bool RegisterSqliteDriver() {
    static QTemporaryDir folder;
    static const bool registered = [] {
        const QString library = SqliteDriverLibrary();
        if (library.isEmpty() || !folder.isValid()) return false;
        QFile inst(folder.filePath(QStringLiteral("odbcinst.ini")));
        if (!inst.open(QIODevice::WriteOnly)) return false;
        inst.write(QStringLiteral("[ODBC]\nTrace=No\n\n[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1\nSetup=%1\n")
                       .arg(library)
                       .toUtf8());
        inst.close();
        QFile dsns(folder.filePath(QStringLiteral("odbc.ini")));
        if (!dsns.open(QIODevice::WriteOnly)) return false;
        dsns.close();
        qputenv("ODBCSYSINI", QFile::encodeName(folder.path()));
        qputenv("ODBCINI", QFile::encodeName(folder.filePath(QStringLiteral("odbc.ini"))));
        return true;
    }();
    return registered;
}

// The connection to a SQLite file: rows streamed, integers 64-bit, as a user types it.
inline ConnectionParams SqliteParams(const QString& file, const QString& driverType = QStringLiteral("QODBC")) {
    ConnectionParams p;
    p.connectorName = QStringLiteral("Local SQLite");
    p.driverName = driverType;
    p.odbcDriver = QStringLiteral("SQLite3");
    p.databaseName = file + QStringLiteral(";BigInt=1;StepAPI=1");
    return p;
}

// Runs SQL on a SQLite file through the library; false with the message on failure.
inline bool Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    sqlite3_free(message);
    return ok;
}

// A SQLite file made by fill (inside one transaction); empty path on failure.
inline QString MakeSqliteFile(const QString& path, const std::function<bool(sqlite3*)>& fill) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return QString();
    }
    const bool ok = Exec(db, "BEGIN") && fill(db) && Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok ? path : QString();
}

// A sub-tab with nothing of its own.
class PlainTab : public BrowserTab {
public:
    using BrowserTab::BrowserTab;
    void OnTabActivated(int) override {}
};

// A tab with a real status-bar progress set, so workers register and Cancel reaches them.
struct ProgressWorld {
    ProgressWorld() {
        controls.statusMessage = new QLabel(&holder);
        controls.greenLabel = new QLabel(&holder);
        controls.plainLabel = new QLabel(&holder);
        controls.timeLabel = new QLabel(&holder);
        controls.progressBar = new QProgressBar(&holder);
        controls.cancelButton = new QPushButton(&holder);
        tab = std::make_unique<PlainTab>(nullptr, nullptr, &controls, nullptr);
    }
    ~ProgressWorld() { tab.reset(); }
    QWidget holder;
    ProgressControls controls;
    std::unique_ptr<BrowserTab> tab;
};

// The databases tab as a fetch sees it: records the statistics and the refreshes.
class RecordingHost : public DatabasesHost {
public:
    explicit RecordingHost(BrowserTab* tab = nullptr) : tab(tab) {}
    std::shared_ptr<Database::DBTable> OpenTable(uint64_t) override { return nullptr; }
    bool Is3DMatchAll() const override { return false; }
    void DBTableInsertSlot(std::unique_ptr<TableInsertStats> s) override {
        events.append(QStringLiteral("stats"));
        stats = std::move(s);
    }
    void onUpdateTableList() override { events.append(QStringLiteral("tables")); }
    void BindPane(DBQueryTreeView&) override {}
    BrowserTab* HostTab() override { return tab; }
    QStringList DataTypeNames() const override { return {}; }

    BrowserTab* tab;
    QStringList events;
    std::unique_ptr<TableInsertStats> stats;
};

}  // namespace OdbcFixture
