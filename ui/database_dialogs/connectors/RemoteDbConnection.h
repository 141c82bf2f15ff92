#pragma once
// One user action on an outside database: test a connection, or run one statement and copy
// its rows into a table of the pod. Lives on its caller's stack, on the GUI thread.
//
// The connection lives on a DBConnectorThread of its own from Open to its end, so the GUI
// thread never waits on rows: Open starts that thread and waits for the open's outcome,
// RunRemoteQuery for the statement's; after a successful statement the thread fetches on its
// own and then closes the connection. Each use registers its connection under a name of its
// own (the connector's name and a number), so two fetches never share one.
//
// Calling order: construct, Open, RunRemoteQuery, and Close when that returns false;
// TestConnection stands alone. The destructor closes a connection still held.

#include <QPointer>
#include <QString>
#include <memory>

#include "ui/database_dialogs/connectors/ConnectionParams.h"
#include "ui/database_dialogs/connectors/DBConnectorThread.h"
#include "ui/database_dialogs/connectors/RemoteStatement.h"

class DatabasesHost;
class Pod;
namespace Database {
class DBTable;
}

class RemoteDbConnection {
public:
    // params must outlive this object. host: the databases tab that gets a fetch's progress
    // (on its own tab), table list refresh and statistics; null for a test of the connection.
    RemoteDbConnection(Pod* pod, ConnectionParams* params, DatabasesHost* host = nullptr);
    ~RemoteDbConnection();
    RemoteDbConnection(const RemoteDbConnection&) = delete;
    RemoteDbConnection& operator=(const RemoteDbConnection&) = delete;

    // Registers and opens the connection; reports nothing itself. A connection held from an
    // earlier Open is closed first.
    bool Open();
    // Opens, shows "Success!" under "Open Database" or the driver's error under "Open
    // database", and closes again.
    bool TestConnection();
    // Runs the statement on the open connection under the wait cursor and, on success, leaves
    // the rows to the fetch (conflictPolicy and counterColumn: the append-conflicts answer, 0
    // and 0 when none was asked). False, with nothing run, for an empty table pointer; false
    // with a "Query database" box (when the driver says why) for a statement that fails, the
    // connection still open. The plain text runs as it is: it must hold no user value.
    bool RunRemoteQuery(std::shared_ptr<Database::DBTable> table, const QString& sqlText, int conflictPolicy,
                        int counterColumn);
    // The same for a statement whose user values are bound to its placeholders.
    bool RunRemoteQuery(std::shared_ptr<Database::DBTable> table, const RemoteStatement& statement,
                        int conflictPolicy, int counterColumn);
    // Closes the connection when one is held; its registration goes with it.
    void Close();

    // What the last connection of this object was set to (no password), also after the
    // hand-over while its thread still exists; empty before Open.
    ConnectionSettings Settings() const;
    // The thread holding the connection (null when none): for a view of its progress.
    DBConnectorThread* Worker() const { return held ? held.get() : handedOver.data(); }

private:
    Pod* pod;
    ConnectionParams* params;
    DatabasesHost* host;
    std::unique_ptr<DBConnectorThread> held;  // the connection, until handed over or closed
    QPointer<DBConnectorThread> handedOver;   // fetching on its own; deletes itself when done
    ConnectionSettings last;
};
