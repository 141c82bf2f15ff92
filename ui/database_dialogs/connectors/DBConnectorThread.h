#pragma once
// The thread that owns one connection to an outside database for all its life: it registers
// and opens the connection, executes the one statement it is handed, copies the rows into a
// table of the pod, closes the connection and removes its registration. Qt's SQL module
// binds a connection to the thread that made it, so no other thread ever touches it.
//
// The GUI thread (RemoteDbConnection) drives it and waits for each answer: start(), then
// WaitOpened(); Execute() (on success the thread goes on to fetch and is on its own from
// there) or Finish(). The fetch polls IsCancelled between rows: a cancel (the status bar's
// Cancel, shutdown's CancelAndJoinAll, the owner going) stops it within a second, with the
// rows added so far inserted, counted and flushed.
//
// Reports, in order: start " Fetching:  %v", maximum, an update each time the rows added
// pass a multiple of 10,000 and the final count, then "Rows added: %L1" (or "Cancelled", or
// an error that ended the rows early, reported with ProgressError and counted as one
// invalid row), the table list refresh and the statistics to the host, hiding after 3 s.

#include <QString>
#include <QVariant>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/shell/ProgressThread.h"
#include "ui/database_dialogs/connectors/ConnectionParams.h"
#include "ui/database_dialogs/connectors/RemoteStatement.h"

class DatabasesHost;
class Pod;
class QSqlQuery;
struct TableInsertStats;
namespace Database {
class DBTable;
}

class DBConnectorThread : public ProgressThread {
    Q_OBJECT
public:
    // The answer to an open or an execute. errorType is QSqlError::ErrorType (0: none).
    struct Outcome {
        bool ok = false;
        int errorType = 0;
        QString errorText;
        QString driverName;
    };

    // params are copied (the password stays with this object and its connection); the
    // connection is registered under registrationName. owner: the tab that gets the progress
    // and lists the worker (null: no reports, not cancellable from the bar); host: where the
    // statistics and the table list refresh go (may be null). The caller starts it.
    DBConnectorThread(Pod* pod, const ConnectionParams& params, QString registrationName, BrowserTab* owner,
                      DatabasesHost* host);
    // Stops a fetch, closes the connection and waits for the thread.
    ~DBConnectorThread() override;

    // GUI thread, after start(): the open's answer.
    Outcome WaitOpened();
    // GUI thread, after an open: runs the statement forward-only (bound when it has values).
    // On success the thread fetches into table with the conflict policy and counter column;
    // on failure it stays open for another statement or Finish.
    Outcome Execute(std::shared_ptr<Database::DBTable> table, RemoteStatement statement, int conflictPolicy,
                    int counterColumn);
    // GUI thread, when no fetch was started: closes the connection; the thread then ends.
    void Finish();

    // What the connection was set to (no password).
    const ConnectionSettings& Settings() const { return settings; }

protected:
    void run() override;

private:
    enum class Command { None, Execute, Finish };
    struct Job {
        std::shared_ptr<Database::DBTable> table;
        RemoteStatement statement;
        int conflictPolicy = 0;
        int counterColumn = 0;
    };

    // Worker thread.
    void OpenConnection();
    // Waits for the next command; Finish when cancelled.
    Command NextCommand(Job* job);
    // Executes the job's statement; true when the rows are to be fetched.
    bool ExecuteJob(QSqlQuery& query, const Job& job);
    void Fetch(QSqlQuery& query, const Job& job);
    void Answer(const Outcome& outcome);
    void Deliver(std::unique_ptr<TableInsertStats> stats);

    Pod* pod;
    ConnectionParams params;
    ConnectionSettings settings;
    DatabasesHost* host;

    std::mutex mutex;
    std::condition_variable changed;
    Command command = Command::None;
    Job pending;
    bool answered = false;
    bool ended = false;  // the thread is past its last answer
    Outcome answer;
};
