/*
 * Runs one action on an outside database from the GUI thread, with the connection kept by a
 * DBConnectorThread. Open and TestConnection first close what is held, then start a new thread and
 * wait for the outcome of its open. RunRemoteQuery waits for the statement only; on success it
 * gives the thread up from held to handedOver, so Close and the destructor no longer touch it.
 */
#include "ui/database_dialogs/connectors/RemoteDbConnection.h"

#include <QMessageBox>
#include <QSqlError>
#include <atomic>

#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "engine/objects/ActivityScope.h"
#include "ui/result_grid/DatabasesHost.h"

namespace {

constexpr uint16_t kRecordEvent = 128;

// A registration name no other use of the same connector has.
QString RegistrationName(const QString& connectorName) {
    static std::atomic<uint64_t> uses{0};
    return connectorName + QStringLiteral("#") + QString::number(++uses);
}

}  // namespace

RemoteDbConnection::RemoteDbConnection(Pod* pod, ConnectionParams* params, DatabasesHost* host)
    : pod(pod), params(params), host(host) {}

RemoteDbConnection::~RemoteDbConnection() { Close(); }

bool RemoteDbConnection::Open() {
    Close();
    if (!params) return false;
    BrowserTab* owner = host ? host->HostTab() : nullptr;
    held = std::make_unique<DBConnectorThread>(pod, *params, RegistrationName(params->connectorName), owner, host);
    // Kept apart from the thread, so Settings can still answer after held is released or closed.
    last = held->Settings();
    held->start();
    return held->WaitOpened().ok;
}

bool RemoteDbConnection::TestConnection() {
    DBConnectorThread::Outcome outcome;
    {
        // The block ends the wait cursor before a message box appears.
        WaitCursor wait;
        Close();
        if (!params) return false;
        held = std::make_unique<DBConnectorThread>(pod, *params, RegistrationName(params->connectorName),
                                                   nullptr, nullptr);
        last = held->Settings();
        held->start();
        outcome = held->WaitOpened();
    }
    if (outcome.ok) {
        Ui::ShowMessageBox(nullptr, QStringLiteral("Open Database"), QStringLiteral("Success!"),
                           QMessageBox::Information);
    } else if (outcome.errorType != QSqlError::NoError) {
        Ui::ShowMessageBox(nullptr, QStringLiteral("Open database"),
                           QStringLiteral("Driver %1: ").arg(outcome.driverName) + outcome.errorText,
                           QMessageBox::Warning);
    }
    Close();
    return outcome.ok;
}

bool RemoteDbConnection::RunRemoteQuery(std::shared_ptr<Database::DBTable> table, const QString& sqlText,
                                        int conflictPolicy, int counterColumn) {
    RemoteStatement statement;
    statement.text = sqlText;
    return RunRemoteQuery(std::move(table), statement, conflictPolicy, counterColumn);
}

bool RemoteDbConnection::RunRemoteQuery(std::shared_ptr<Database::DBTable> table, const RemoteStatement& statement,
                                        int conflictPolicy, int counterColumn) {
    if (!table || !held) return false;
    DBConnectorThread::Outcome outcome;
    {
        WaitCursor wait;
        ActivityScope activity(pod, "Remote DB Query", kRecordEvent);
        outcome = held->Execute(std::move(table), statement, conflictPolicy, counterColumn);
    }
    if (outcome.ok) {
        // The thread fetches, closes and ends on its own; its owner (or this hand-over) frees it.
        DBConnectorThread* worker = held.release();
        // Connected before isFinished is asked: a thread that ends in between is caught by one or
        // the other. If both apply, the second deleteLater does no harm.
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        if (worker->isFinished()) worker->deleteLater();
        // A QPointer, so it turns null by itself once the thread object is deleted.
        handedOver = worker;
        return true;
    }
    if (outcome.errorType != QSqlError::NoError) {
        Ui::ShowMessageBox(nullptr, QStringLiteral("Query database"), outcome.errorText, QMessageBox::Warning);
    }
    return false;
}

void RemoteDbConnection::Close() {
    if (!held) return;
    // Has to come before reset, as Qt aborts the program when a QThread is destroyed while still
    // running.
    held->Finish();
    held.reset();
}

ConnectionSettings RemoteDbConnection::Settings() const { return last; }
