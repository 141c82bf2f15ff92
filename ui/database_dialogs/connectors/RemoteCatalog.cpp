/*
 * Lets a caller browse an outside database whose connection lives on another thread. Open, Tables,
 * Views and ColumnsOf wrap their work in a function that Call leaves in pending; run takes it,
 * runs it with the connection and clears busy, and the caller sleeps on the same condition
 * variable until then. Open has to succeed first: before that the other three return empty
 * results. The free functions quote table names and turn the driver's field types into column
 * records.
 */
#include "ui/database_dialogs/connectors/RemoteCatalog.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

#include "engine/database/UniqueColumnName.h"
#include "engine/values/AsciiText.h"
#include "ui/database_dialogs/connectors/ConnectorRecord.h"

namespace {

QString NewRegistrationName(const QString& connectorName) {
    static std::atomic<uint64_t> uses{0};
    return connectorName + QStringLiteral("#tables") + QString::number(++uses);
}

}  // namespace

QString QuotedTableName(const QSqlDriver* driver, const QString& name) {
    QString open = QStringLiteral("\""), close = QStringLiteral("\"");
    if (driver) {
        // The quotes are read off a quoted "a": "[a]" gives "[" and "]", so a table named x]y
        // comes out as [x]]y]. Text is needed on both sides of the letter; a driver that returns a
        // bare "a" leaves the double quotes in place.
        const QString probe = driver->escapeIdentifier(QStringLiteral("a"), QSqlDriver::TableName);
        const int at = probe.indexOf(QLatin1Char('a'));
        if (at > 0 && at < probe.size() - 1) {
            open = probe.left(at);
            close = probe.mid(at + 1);
        }
    }
    QString inner = name;
    inner.replace(close, close + close);
    return open + inner + close;
}

namespace {

RemoteCatalog::Outcome OutcomeOf(const QSqlError& error) {
    RemoteCatalog::Outcome out;
    out.errorType = static_cast<int>(error.type());
    out.errorText = error.text();
    return out;
}

std::vector<RemoteField> FieldsOf(const QSqlRecord& record) {
    std::vector<RemoteField> fields;
    for (int i = 0; i < record.count(); ++i) fields.push_back({record.fieldName(i), record.field(i).type()});
    return fields;
}

}  // namespace

DataType DataTypeOfField(QVariant::Type type) {
    // Switched on as an int because the list holds QMetaType numbers, such as Long and Short, that
    // QVariant::Type has no names for. A plain time has no case here and becomes STRING.
    switch (static_cast<int>(type)) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar: return DataType::INTEGER;
        case QMetaType::Double:
        case QMetaType::Float: return DataType::DOUBLE;
        case QMetaType::QDate:
        case QMetaType::QDateTime: return DataType::DATETIME;
        case QMetaType::Bool: return DataType::BOOLEAN;
        default: return DataType::STRING;
    }
}

std::vector<ColumnRecord> ColumnRecordsOfFields(const std::vector<RemoteField>& fields) {
    std::vector<ColumnRecord> records;
    std::vector<std::string> names;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Names are compared without regard to ASCII case, so "ID" after "Id" counts as taken and
        // gets a suffix.
        const std::string name = Database::UniqueColumnName(fields[i].name.toStdString(), [&](const std::string& c) {
            for (const std::string& taken : names) {
                if (AsciiEqualNoCase(taken, c)) return true;
            }
            return false;
        });
        names.push_back(name);
        // The low 32 bits hold the position from 1, the bits above them the type: a DOUBLE in
        // third place gives 3 | (DOUBLE << 32).
        const ColumnId id = static_cast<uint32_t>(i + 1) |
                            (uint64_t{static_cast<uint8_t>(DataTypeOfField(fields[i].type))} << 32);
        records.emplace_back(id, name);
    }
    return records;
}

RemoteCatalog::RemoteCatalog() = default;

// Joins here, while the mutex, the condition variable and the registration that run uses still
// exist. If no thread was ever started, wait returns at once.
RemoteCatalog::~RemoteCatalog() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    wait();
}

void RemoteCatalog::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stop || pending; });
        // Tests pending, not stop, so a task already handed over still runs before the thread
        // ends.
        if (!pending) break;
        const std::function<void(QSqlDatabase&)> work = std::move(pending);
        pending = nullptr;
        lock.unlock();
        {
            // False keeps the lookup from opening the connection. During Open's own task the name
            // is not registered yet and db is invalid, which is why that task ignores its
            // argument.
            QSqlDatabase db = QSqlDatabase::database(registration, false);
            work(db);
        }
        lock.lock();
        busy = false;
        changed.notify_all();
    }
    lock.unlock();
    if (registration.isEmpty() || !QSqlDatabase::contains(registration)) return;
    {
        // This handle must be gone before removeDatabase, which otherwise finds the connection
        // still in use; hence the inner block.
        QSqlDatabase db = QSqlDatabase::database(registration, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(registration);
}

// The task may capture the caller's locals by reference, since Call returns only after it has run
// or without starting it. A task must not use Call itself: it would wait for a busy flag that only
// its own end clears.
void RemoteCatalog::Call(const std::function<void(QSqlDatabase&)>& task) {
    if (!isRunning()) start();
    if (!isRunning()) return;  // no thread: the connection cannot be used
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !busy; });
    pending = task;
    busy = true;
    changed.notify_all();
    changed.wait(lock, [&] { return !busy; });
}

RemoteCatalog::Outcome RemoteCatalog::Open(const ConnectionParams& params, QString password) {
    Outcome out;
    if (!registration.isEmpty()) {
        WipeText(&password);
        return out;  // one connection per catalog
    }
    const ConnectionSettings settings = SettingsOf(params, NewRegistrationName(params.connectorName));
    // Set before Call, because run looks the connection up by this name and removes it at the end.
    // It stays set after a failed open, so another Open on this object does nothing and returns ok
    // false.
    registration = settings.registrationName;
    Call([&](QSqlDatabase&) {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.driverName, settings.registrationName);
        db.setDatabaseName(settings.databaseName);
        if (!settings.hostName.isEmpty()) db.setHostName(settings.hostName);
        if (settings.port >= 0) db.setPort(settings.port);
        // Without a user name the password is not passed on either.
        if (!settings.userName.isEmpty()) {
            db.setUserName(settings.userName);
            db.setPassword(password);
        }
        if (db.open()) {
            out.ok = true;
        } else {
            out = OutcomeOf(db.lastError());
        }
        // The driver has what it needs; the connection's copy goes too.
        db.setPassword(QString());
    });
    WipeText(&password);
    opened = out.ok;
    return out;
}

QStringList RemoteCatalog::Tables() {
    QStringList names;
    if (opened) Call([&](QSqlDatabase& db) { names = db.tables(QSql::Tables); });
    return names;
}

QStringList RemoteCatalog::Views() {
    QStringList names;
    if (opened) Call([&](QSqlDatabase& db) { names = db.tables(QSql::Views); });
    return names;
}

RemoteCatalog::Columns RemoteCatalog::ColumnsOf(const QString& table) {
    Columns out;
    if (!opened) return out;
    Call([&](QSqlDatabase& db) {
        out.fields = FieldsOf(db.record(table));
        if (!out.fields.empty()) return;
        out.statement = QStringLiteral("SELECT * FROM %1 LIMIT 1;").arg(QuotedTableName(db.driver(), table));
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (query.exec(out.statement)) {
            out.statementOutcome.ok = true;
            // The record describes the result's columns without stepping to a row, so an empty
            // table still yields its fields.
            out.fields = FieldsOf(query.record());
        } else {
            out.statementOutcome = OutcomeOf(query.lastError());
        }
    });
    return out;
}
