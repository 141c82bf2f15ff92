#pragma once
// The settings of one connection to an outside database, as the connector dialog and the
// databases tab fill them, and what a connection made from them is set to.

#include <QString>

// Plain data owned by its filler.
struct ConnectionParams {
    QString connectorName;  // names the connection (a registration of its own per use)
    QString driverName;     // the Qt SQL driver type, e.g. "QODBC"
    QString odbcDriver;     // the ODBC driver named in the connection string
    QString hostName;
    QString port;  // decimal text; empty: no port
    QString databaseName;
    QString userName;  // empty: integrated security
    QString password;
};

// What a connection is set to before it opens, password left out: it never leaves the
// connection's own thread.
struct ConnectionSettings {
    QString registrationName;  // the name in Qt's list of connections
    QString driverName;
    QString databaseName;  // for "QODBC" and "QODBC3" the ODBC connection string
    QString hostName;      // empty for the ODBC drivers
    int port = -1;         // -1: none set; a port text that is no number gives 0
    QString userName;      // set only with a non-empty user name
    bool passwordSet = false;
};

// The settings of params under registrationName. For the driver types "QODBC" and "QODBC3"
// (case-sensitive) the database name is "DRIVER={d};SERVER=h;DATABASE=b;" (plus
// "Integrated Security=SSPI;" without a user name), each field put in once as typed, so a
// "%2" typed in one never pulls in another field.
ConnectionSettings SettingsOf(const ConnectionParams& params, const QString& registrationName);
