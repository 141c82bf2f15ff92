#pragma once
// One connection to an outside database for browsing its tables and views, held by a
// thread of its own from Open to the object's end (Qt's SQL module binds a connection to
// the thread that made it). Every call runs on that thread while the caller waits. The
// registration name is the connector's name with a suffix no other use has; the
// destructor closes the connection, removes the registration and joins the thread.

#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"
#include "ui/database_dialogs/connectors/ConnectionParams.h"

class QSqlDatabase;
class QSqlDriver;

// The name in the driver's identifier quotes (as its escapeIdentifier puts them round a
// plain name), inner closing quotes doubled: escapeIdentifier itself leaves a name that
// starts or ends with a quote as it is and splits names at dots.
QString QuotedTableName(const QSqlDriver* driver, const QString& name);

// The kind a column of an outside table keeps: integers INTEGER, floating point DOUBLE,
// dates and date-times DATETIME, bool BOOLEAN, everything else STRING.
DataType DataTypeOfField(QVariant::Type type);

// Column records of outside fields (number = position + 1, the name cut to 49 bytes and
// made distinct from the names before it with "_2", "_3"...).
struct RemoteField {
    QString name;
    QVariant::Type type = QVariant::Invalid;
};
std::vector<ColumnRecord> ColumnRecordsOfFields(const std::vector<RemoteField>& fields);

class RemoteCatalog : public QThread {
    Q_OBJECT
public:
    struct Outcome {
        bool ok = false;
        int errorType = 0;  // QSqlError::ErrorType
        QString errorText;
    };
    // The fields of one table; when the catalog had none, the fallback statement and its
    // outcome.
    struct Columns {
        std::vector<RemoteField> fields;
        QString statement;
        Outcome statementOutcome;
    };

    RemoteCatalog();
    ~RemoteCatalog() override;

    // Registers and opens the connection under a name of its own. The password is used for
    // this open only and not kept.
    Outcome Open(const ConnectionParams& params, QString password);
    bool IsOpen() const { return opened; }
    // The registration name ("" before Open).
    QString RegistrationName() const { return registration; }

    QStringList Tables();
    QStringList Views();
    // The table's fields from the catalog; without any, those of its first row through
    // "SELECT * FROM <name> LIMIT 1;" with the name quoted by the driver's identifier quote.
    Columns ColumnsOf(const QString& table);

protected:
    void run() override;

private:
    // Runs task on the connection's thread and waits for it.
    void Call(const std::function<void(QSqlDatabase&)>& task);

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void(QSqlDatabase&)> pending;
    bool stop = false;
    bool busy = false;
    QString registration;
    bool opened = false;
};
