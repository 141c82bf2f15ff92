// The connection to an outside database: what it is set to, the test boxes, statements that
// take user values only as bound values, a refused statement, and registrations that go with
// the connection.

#include <QSqlDatabase>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "ui/database_dialogs/OdbcFixture.h"
#include "engine/database/DBQuery.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/values/FilterCondition.h"
#include "ui/database_dialogs/connectors/RemoteDbConnection.h"

using namespace OdbcFixture;

namespace {

// Registrations of the test connector still in Qt's list.
int Registrations() {
    // Qt keeps its connection names for the whole process, so a registration that one test leaves
    // behind raises the count seen by the tests after it.
    int n = 0;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QStringLiteral("Local SQLite#"))) ++n;
    }
    return n;
}

// Identifies the column by number and id but leaves columnName unset, so userValuesAreBound fills
// in the name itself before it calls ToParameterText.
FilterCondition Leaf(const ColumnRecord& column, CompareOp op, const std::string& text) {
    FilterCondition c;
    c.columnNumber = static_cast<int32_t>(column.number);
    c.columnId = column.Id();
    c.op = static_cast<uint8_t>(op);
    c.otherColumn = -1;
    c.SetLiteralFromText(text, FilterCondition::kDefaultDateFormat);
    return c;
}

}  // namespace

// The tests share one SQLite file, made in initTestCase and then only read, while each test that
// connects builds its own connection and parameters. The checks on Registrations() rely on earlier
// tests having let go of their connections.
class RemoteDbConnectionTest : public QObject {
    Q_OBJECT
private:
    // QTemporaryDir deletes its directory when destroyed, so the database file lasts as long as
    // this test object.
    QTemporaryDir folder;
    QString places;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(RegisterSqliteDriver());
        places = MakeSqliteFile(folder.filePath(QStringLiteral("places.db")), [](sqlite3* db) {
            // Doubled quotes are SQL escapes, so the first name is stored as Côte d'Azur. The rows
            // are near misses of one another: '500 items' would match 50% if the percent sign
            // acted as a wildcard. The last test counts these seven rows, so adding one here means
            // changing that number too.
            return Exec(db, "CREATE TABLE places(name TEXT)") &&
                   Exec(db, "INSERT INTO places VALUES ('Côte d''Azur'), ('50% off'), ('500 items'), ('a_b'), "
                            "('x'), ('Cote d''Azur'), ('what 50%')");
        });
        QVERIFY(!places.isEmpty());
    }

    // The first five columns are what a user enters, the last five what SettingsOf must make of
    // it. A portSet of -1 stands for an empty port field.
    void settingsFromFields_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("databaseName");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<int>("portSet");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("passwordSet");
        QTest::newRow("QODBC without user: integrated security, no user or password")
            << "QODBC" << "H" << "D" << "" << "" << "DRIVER={SQL Server};SERVER=H;DATABASE=D;Integrated Security=SSPI;"
            << "" << -1 << "" << false;
        // With a user name the connection string loses its Integrated Security part, and user and
        // port travel in their own settings instead of in the string.
        QTest::newRow("QODBC3 with user") << "QODBC3" << "H" << "D" << "1433" << "sa"
                                          << "DRIVER={SQL Server};SERVER=H;DATABASE=D;" << "" << 1433 << "sa" << true;
        // The typed h%3 and d%2 look like QString::arg place markers. Filling a template with one
        // arg() call after another could replace them with a later field, so they must come out
        // unchanged.
        QTest::newRow("a typed %2 stays text") << "QODBC" << "h%3" << "d%2;BigInt=1" << "" << "u"
                                               << "DRIVER={SQL Server};SERVER=h%3;DATABASE=d%2;BigInt=1;" << ""
                                               << -1 << "u" << true;
        // The driver name is matched by case: "qodbc" gets no connection string, and D and H stay
        // separate fields. The port "x1" is not a number and gives 0, unlike an empty port, which
        // gives -1.
        QTest::newRow("lower-case driver: fields apart") << "qodbc" << "H" << "D" << "x1" << ""
                                                          << "D" << "H" << 0 << "" << false;
        QTest::newRow("other driver") << "QPSQL" << "H" << "D" << "5432" << "u" << "D" << "H" << 5432 << "u" << true;
    }
    void settingsFromFields() {
        QFETCH(QString, driver);
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, port);
        QFETCH(QString, user);
        // The port stands before the database here, the reverse of the order in the data table.
        // These fields are text, so a swap would still compile.
        ConnectionParams p{QStringLiteral("C"), driver, QStringLiteral("SQL Server"), host, port, database, user,
                           QStringLiteral("secret")};
        const ConnectionSettings s = SettingsOf(p, QStringLiteral("C#1"));
        QTEST(s.databaseName, "databaseName");
        QTEST(s.hostName, "hostName");
        QTEST(s.port, "portSet");
        QTEST(s.userName, "userName");
        QTEST(s.passwordSet, "passwordSet");
        // For QODBC the database name is a whole connection string, so this makes sure the
        // password was not written into it. The settings report it through the passwordSet flag.
        QVERIFY(!s.databaseName.contains(QStringLiteral("secret")));
    }

    void testConnectionSaysSoAndCloses_data() {
        QTest::addColumn<QString>("odbcDriver");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textStart");
        // The two titles differ in the case of one letter, "Database" on success and "database" on
        // failure, and the comparison is exact.
        QTest::newRow("opens") << "SQLite3" << true << "Open Database" << "Success!";
        QTest::newRow("unknown driver") << "No Such Driver" << false << "Open database" << "Driver QODBC: ";
    }
    void testConnectionSaysSoAndCloses() {
        QFETCH(QString, odbcDriver);
        BoxScript boxes;
        // Must come before TestConnection, which shows its message box before it returns.
        boxes.AnswerAllWithFirstButton();
        ConnectionParams p = SqliteParams(places);
        p.odbcDriver = odbcDriver;
        p.userName = QStringLiteral("me");
        p.password = QStringLiteral("pw-not-shown");
        RemoteDbConnection connection(nullptr, &p);
        QTEST(connection.TestConnection(), "ok");
        // Success and failure both show exactly one box. Checking the count first also keeps the
        // Seen()[0] below within range.
        QCOMPARE(static_cast<int>(boxes.Seen().size()), 1);
        QTEST(boxes.Seen()[0].title, "title");
        QFETCH(QString, textStart);
        QVERIFY2(boxes.Seen()[0].text.startsWith(textStart), qPrintable(boxes.Seen()[0].text));
        QVERIFY(!boxes.Seen()[0].text.contains(QStringLiteral("pw-not-shown")));
        QVERIFY(connection.Settings().passwordSet);
        QVERIFY(connection.Settings().registrationName.startsWith(QStringLiteral("Local SQLite#")));
        // The connection object is still in scope here, so a count of zero shows that
        // TestConnection itself drops the registration and does not leave that to the destructor.
        QCOMPARE(Registrations(), 0);
    }

    void eachUseRegistersItsOwnName() {
        ConnectionParams p = SqliteParams(places);
        // Both are built from the same parameters and are open together. QSqlDatabase::addDatabase
        // replaces an existing connection of the same name, so a shared name would let the second
        // Open pull the first connection away.
        RemoteDbConnection a(nullptr, &p), b(nullptr, &p);
        QVERIFY(a.Open());
        QVERIFY(b.Open());
        QVERIFY(a.Settings().registrationName != b.Settings().registrationName);
        QCOMPARE(Registrations(), 2);
        a.Close();
        b.Close();
        QCOMPARE(Registrations(), 0);
    }

    // User values reach the outside database only as bound values.
    void userValuesAreBound_data() {
        // The operator is stored as int, which a QTest column holds without a metatype
        // declaration, and is cast back to CompareOp where Leaf is called.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QStringList>("rows");
        // Written into the statement between quotes, this text would close the literal and add a
        // condition that is true for each row. As a bound value it is just a name that no row has,
        // hence the empty list.
        QTest::newRow("a quote trick matches nothing")
            << int(CompareOp::Equals) << "x') OR ('1'='1" << "" << QStringList{};
        QTest::newRow("a quote in a value matches its row")
            << int(CompareOp::Equals) << "Côte d'Azur" << "" << QStringList{QStringLiteral("Côte d'Azur")};
        // The literal <ASK> is a marker that BoundParameters replaces with the asked value. Rows
        // with an empty "asked" pass no such value.
        QTest::newRow("asked value in place of the marker")
            << int(CompareOp::Equals) << "<ASK>" << "Côte d'Azur" << QStringList{QStringLiteral("Côte d'Azur")};
        // As a wildcard the percent sign would let '500 items' match too. Escaped, it leaves the
        // two names that contain 50% as typed.
        QTest::newRow("asked 50% is a literal percent")
            << int(CompareOp::ContainsCaseSensitive) << "<ASK>" << "50%"
            << QStringList{QStringLiteral("50% off"), QStringLiteral("what 50%")};
        // An unescaped underscore matches one character of any kind, so 'what 50%' would also be
        // found, through its "at".
        QTest::newRow("typed underscore is literal") << int(CompareOp::ContainsCaseSensitive) << "a_" << ""
                                                     << QStringList{QStringLiteral("a_b")};
        // Ignoring case (upper-cased on both sides), the same escaping.
        QTest::newRow("any case") << int(CompareOp::Contains) << "AZUR" << ""
                                  << QStringList{QStringLiteral("Côte d'Azur"), QStringLiteral("Cote d'Azur")};
        QTest::newRow("typed underscore is literal, any case")
            << int(CompareOp::Contains) << "A_" << "" << QStringList{QStringLiteral("a_b")};
        // Unescaped, the trailing percent sign would turn "ends with" into "contains 50" and also
        // bring in '50% off' and '500 items'.
        QTest::newRow("asked 50% is a literal percent, any case")
            << int(CompareOp::EndsWith) << "<ASK>" << "50%" << QStringList{QStringLiteral("what 50%")};
    }
    void userValuesAreBound() {
        QFETCH(int, op);
        QFETCH(QString, literal);
        QFETCH(QString, asked);
        QFETCH(QStringList, rows);
        BoxScript boxes;
        auto pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        const ColumnRecord name = FixtureTables::Column(1, DataType::STRING, "name");
        auto table = std::dynamic_pointer_cast<Database::DBTable>(pod->CreateDBTable("places", {name}, 0, nullptr));
        QVERIFY(table);
        // The condition's statement part as a table query writes it (DBQuery::GetSqlStatement).
        FilterCondition condition = Leaf(name, static_cast<CompareOp>(op), literal.toStdString());
        condition.columnName = "name";
        std::string where;
        std::vector<std::unique_ptr<Value>> parameters;
        // Splits the condition in two: the SQL text goes to where, and the values go to parameters
        // to be bound later.
        condition.ToParameterText(where, parameters);
        const Value askedValue = Value::FromText(asked.toStdString(), DataType::STRING);
        RemoteStatement statement;
        statement.text = QStringLiteral("SELECT name FROM places WHERE ") + QString::fromStdString(where);
        statement.values = BoundParameters(parameters, asked.isEmpty() ? nullptr : &askedValue);
        // These are pieces of values used in the rows above. Finding one in the text would mean
        // that a value was written into the statement instead of being bound.
        for (const char* userText : {"Azur", "'1'", "50", "a_"}) {
            QVERIFY2(!statement.text.contains(QLatin1String(userText)), qPrintable(statement.text));
        }

        ConnectionParams p = SqliteParams(places);
        RecordingHost host;
        RemoteDbConnection connection(pod.get(), &p, &host);
        QVERIFY(connection.Open());
        boxes.AnswerAllWithFirstButton();
        const bool ran = connection.RunRemoteQuery(table, statement, 0, 0);
        QVERIFY2(ran, qPrintable(statement.text + QStringLiteral(" / ") + (boxes.Seen().empty() ? QString() : boxes.Seen()[0].text)));
        // The statistics may arrive after RunRemoteQuery has returned, so this runs the event loop
        // until they do. Reading the table sooner could miss rows.
        QTRY_VERIFY(host.stats);
        QStringList got;
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        for (uint64_t key : keys) got.append(QString::fromStdString(table->GetRowValue(1, key)->Text()));
        // The statement has no ORDER BY, so both lists are sorted before they are compared.
        got.sort();
        rows.sort();
        QCOMPARE(got, rows);
        // Nothing here calls Close: once the fetch is over the connection gives up its
        // registration by itself.
        QTRY_COMPARE(Registrations(), 0);
        QCOMPARE(boxes.Unanswered(), 0);
    }

    void refusedStatementLeavesTableAndConnection() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        auto pod = FixtureTables::MemoryPod();
        auto table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable("t", {FixtureTables::Column(1, DataType::STRING, "name")}, 0, nullptr));
        QVERIFY(table);
        ConnectionParams p = SqliteParams(places);
        RemoteDbConnection connection(pod.get(), &p);
        QVERIFY(!connection.RunRemoteQuery(table, QStringLiteral("SELECT 1"), 0, 0));  // not open: nothing runs
        QVERIFY(connection.Open());
        // A missing table is refused as quietly as a closed connection, with false and no box, so
        // the single box expected further down can come only from the misspelt statement.
        QVERIFY(!connection.RunRemoteQuery(nullptr, QStringLiteral("SELECT * FROM places"), 0, 0));
        QVERIFY(boxes.Seen().empty());
        QVERIFY(!connection.RunRemoteQuery(table, QStringLiteral("SELEC name FROM places"), 0, 0));
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Query database")});
        QCOMPARE(table->RowCount(), 0u);
        // A statement the database refuses leaves the connection registered, whereas a completed
        // fetch, as below, releases it.
        QCOMPARE(Registrations(), 1);
        // The connection stays open for another statement.
        QVERIFY(connection.RunRemoteQuery(table, QStringLiteral("SELECT name FROM places"), 0, 0));
        QTRY_COMPARE(Registrations(), 0);
        QTRY_COMPARE(table->RowCount(), 7u);
    }
};

VB_APP_TEST(RemoteDbConnectionTest)
#include "RemoteDbConnectionTest.moc"
