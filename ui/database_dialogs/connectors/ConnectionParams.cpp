/*
 * Turns the texts a user filled in into the values a Qt SQL connection is set to, choosing between
 * an ODBC connection string and separate host and database fields.
 */
#include "ui/database_dialogs/connectors/ConnectionParams.h"

ConnectionSettings SettingsOf(const ConnectionParams& params, const QString& registrationName) {
    ConnectionSettings s;
    s.registrationName = registrationName;
    s.driverName = params.driverName;
    const bool withUser = !params.userName.isEmpty();
    if (params.driverName == QLatin1String("QODBC") || params.driverName == QLatin1String("QODBC3")) {
        // Driver "SQL Server", host "db1" and database "sales" without a user give "DRIVER={SQL
        // Server};SERVER=db1;DATABASE=sales;Integrated Security=SSPI;".
        QString pattern = QStringLiteral("DRIVER={%1};SERVER=%2;DATABASE=%3;");
        if (!withUser) pattern += QStringLiteral("Integrated Security=SSPI;");
        // The three-argument arg() substitutes in one pass: a marker typed into a field stays text.
        s.databaseName = pattern.arg(params.odbcDriver, params.hostName, params.databaseName);
    } else {
        s.hostName = params.hostName;
        s.databaseName = params.databaseName;
    }
    if (!params.port.isEmpty()) {
        bool ok = false;
        const int port = params.port.toInt(&ok);
        s.port = ok ? port : 0;
    }
    // A password counts only beside a user name; without one, passwordSet stays false.
    if (withUser) {
        s.userName = params.userName;
        s.passwordSet = !params.password.isEmpty();
    }
    return s;
}
