// Table-definition and connector files: what the readers create in a pod, what the writers
// put in the file, and that reading never touches the file.

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/config/ConfigTables.h"
#include "AppTests.h"
#include "engine/database/TableDefinition.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "ShellFixture.h"

namespace {

// Checks the table-definition and connector files in both directions: JSON is loaded into a pod,
// the stored objects are inspected, and the writers' output is parsed and often loaded again.
// Tests that store objects use a pod backed by a file in the fixture's data folder; those that
// expect nothing to be created use the in-memory pod from this helper, which returns null if Open
// fails. The loaders append the ids they create to the caller's list, and those ids lead on to the
// stored columns or, for connectors, through a query set to the connector itself. In each test the
// fixture is declared before the pod, so the pod is destroyed first.
std::unique_ptr<Pod> MemoryPodForTables() {
    PodDescription description;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    return pod->Open() ? std::move(pod) : nullptr;
}

// Returns null when the pod cannot be opened, so callers verify it first. The path goes through
// QFile::encodeName because the description takes a byte string and not a QString.
std::unique_ptr<Pod> FilePodForTables(const QString& path) {
    PodDescription description;
    description.kind = PodStorageKinds::File;
    description.path = QFile::encodeName(path).toStdString();
    description.blockCount = 10000;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    return pod->Open() ? std::move(pod) : nullptr;
}

// Text that does not parse gives an empty object. Later lookups then yield empty values, and a
// damaged file shows up as a failed comparison.
QJsonObject ReadJson(const QString& path) {
    return QJsonDocument::fromJson(ShellFixture::Read(path)).object();
}

// Loads the document from an in-memory device.
int LoadTables(const QByteArray& json, std::vector<VorletID>& ids, Pod* pod) {
    QBuffer buffer;
    // The data has to be set before open, since QBuffer ignores setData on an open buffer.
    buffer.setData(json);
    buffer.open(QIODevice::ReadOnly);
    return LoadTableDefinitionsJson(&buffer, ids, pod);
}

// Reads through a fresh TableDefinition, so the result comes from the pod and not from an object
// the loader used. The return value of GetColumns is dropped; the size-class test calls it
// directly where that result matters.
std::vector<ColumnRecord> ColumnsOf(Pod* pod, VorletID id) {
    Database::TableDefinition definition(id, pod);
    std::vector<ColumnRecord> columns;
    definition.GetColumns(&columns);
    return columns;
}

// Malformed bytes decode to U+FFFD and encode to something else, so a text that ends in half a
// character fails the comparison. The length is passed explicitly, so a zero byte would not end
// the text early.
bool ReadsBackAsUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUtf8() ==
           QByteArray(text.data(), static_cast<int>(text.size()));
}

// A connector with a saved password, as the databases tab would keep it.
VorletID MakeConnector(Pod& pod, const std::string& password, const std::string& key) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Connector;
    spec.subtype = ConnectorSubtypes::DatabaseConnector;
    spec.name = "Sales";
    std::unique_ptr<Vorlet::Vorlet> made = pod.CreateVorlet(spec);
    auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(made.get());
    // Catches a failed creation as well as an unexpected type, because dynamic_cast of a null
    // pointer is null. Both give id 0, which the caller checks for.
    if (!connector) return 0;
    // Zeroed so that the fields not set below read as empty text or 0.
    uint8_t record[Vorlet::kConnectorRecordSize] = {};
    StoreFixedText(reinterpret_cast<char*>(record + Vorlet::ConnectorOffsets::Name), 256, "Sales");
    StoreFixedText(reinterpret_cast<char*>(record + Vorlet::ConnectorOffsets::Host), 256,
                   "db.example");
    StoreFixedText(reinterpret_cast<char*>(record + Vorlet::ConnectorOffsets::Password), 256,
                   password);
    StoreI32(record, Vorlet::ConnectorOffsets::Port, 5432);
    Vorlet::ConnectorPasswordPolicy policy;
    // The password is kept only because save is set, and it is tied to this key; a test that wants
    // it back has to pass the same one.
    policy.save = true;
    policy.key = key;
    return connector->SetSettings(record, policy) ? connector->Id() : 0;
}

}  // namespace

// The class has no fields: each slot builds its own fixture and pod, so the tests do not depend on
// their order.
class ConfigTablesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // sizeClass is what the pod must hold and writtenType what the writer makes of it. tableType
    // is raw JSON with its own quotes, which lets one row pass the number 7.
    void constraintsAndSizeClassesWrittenBack_data() {
        QTest::addColumn<QString>("tableType");
        QTest::addColumn<int>("sizeClass");
        QTest::addColumn<QString>("writtenType");
        QTest::addColumn<QString>("constraints");  // JSON members of the column, may be empty
        QTest::addColumn<QStringList>("written");  // empty: no "constraints" member
        QTest::newRow("PK") << "\"TINY\"" << 1 << "TINY"
                            << R"("constraints": ["PK"])" << QStringList{"PK"};
        // NOT_NULL and UNIQUE together are the same as a primary key, so the writer gives the
        // single name PK. LARGE is stored as class 0.
        QTest::newRow("NOT_NULL and UNIQUE")
            << "\"LARGE\"" << 0 << "LARGE"
            << R"("constraints": ["NOT_NULL", "UNIQUE"])" << QStringList{"PK"};
        // The writer has its own order, with NOT_NULL before CHECK whatever the input order.
        // "Tiny" does not match because the case differs, so class 0 is stored and written back as
        // LARGE.
        QTest::newRow("CHECK before NOT_NULL")
            << "\"Tiny\"" << 0 << "LARGE"
            << R"("constraints": ["CHECK", "NOT_NULL"])" << QStringList{"NOT_NULL", "CHECK"};
        QTest::newRow("none") << "\"ENORMOUS\"" << 5 << "ENORMOUS" << QString() << QStringList{};
        // Names are matched by case, so "pk" is ignored, as is the number 8. The two valid names
        // beside them are still taken.
        QTest::newRow("unknown and wrong-typed names")
            << "7" << 0 << "LARGE"
            << R"("constraints": ["pk", 8, "UNIQUE", "FOREIGN_KEY"])"
            << QStringList{"UNIQUE", "FOREIGN_KEY"};
        // A plain string is not accepted in place of the array, even when it is a valid name.
        QTest::newRow("constraints not an array") << "\"MEDIUM\"" << 3 << "MEDIUM"
                                                  << R"("constraints": "PK")" << QStringList{};
    }
    // Takes one table from JSON to pod to file and back to pod, checking it at each stage. The
    // column's type is given as "integer" to show that data types, unlike size classes, are
    // matched without regard to case.
    void constraintsAndSizeClassesWrittenBack() {
        QFETCH(QString, tableType);
        QFETCH(int, sizeClass);
        QFETCH(QString, writtenType);
        QFETCH(QString, constraints);
        QFETCH(QStringList, written);
        ShellFixture world;
        std::unique_ptr<Pod> pod = FilePodForTables(world.Data(QStringLiteral("tables.pod")));
        QVERIFY(pod);
        const QString column =
            QStringLiteral(R"({"columnName": "Id", "dataType": "integer", "formula": "x+1")") +
            (constraints.isEmpty() ? QString() : QStringLiteral(", ") + constraints) +
            QStringLiteral("}");
        // Both parts are inserted in one arg call, so a marker inside the column text would not be
        // expanded.
        const QString json =
            QStringLiteral(R"({"tables": [{"tableName": "T", "tableType": %1, "columns": [%2]}]})")
                .arg(tableType, column);
        std::vector<VorletID> ids;
        QCOMPARE(LoadTables(json.toUtf8(), ids, pod.get()), 1);
        {
            // The block ends the life of this definition before the writer reads the same table.
            Database::TableDefinition definition(ids[0], pod.get());
            QCOMPARE(definition.SizeClass(), sizeClass);
            std::vector<ColumnRecord> columns;
            QVERIFY(definition.GetColumns(&columns));
            QCOMPARE(columns.size(), size_t{1});
            QCOMPARE(static_cast<int>(columns[0].dataType),
                     static_cast<int>(DataTypeFromName("INTEGER")));
            QCOMPARE(columns[0].formula[0], '\0');  // "formula" is not read
        }
        const QString path = world.Path(QStringLiteral("TableDef.json"));
        QCOMPARE(SaveTableDefinitionsJson(path, ids, pod.get()), 1);
        const QJsonObject table =
            ReadJson(path).value(QStringLiteral("tables")).toArray().at(0).toObject();
        QCOMPARE(table.value(QStringLiteral("tableType")).toString(), writtenType);
        const QJsonObject back = table.value(QStringLiteral("columns")).toArray().at(0).toObject();
        QCOMPARE(back.value(QStringLiteral("dataType")).toString(), QStringLiteral("INTEGER"));
        // A column without constraints must lack the member altogether; an empty array in the file
        // would fail here.
        QCOMPARE(back.contains(QStringLiteral("constraints")), !written.isEmpty());
        QStringList names;
        for (const QJsonValue& name : back.value(QStringLiteral("constraints")).toArray())
            names << name.toString();
        QCOMPARE(names, written);
        // The written file reads back into the same size class.
        QFile file(path);
        // Opened for reading only, so the loader has no way to write to the file through this
        // device.
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        std::vector<VorletID> again;
        QCOMPARE(LoadTableDefinitionsJson(&file, again, pod.get()), 1);
        QCOMPARE(Database::TableDefinition(again[0], pod.get()).SizeClass(),
                 writtenType == "LARGE" ? 0 : sizeClass);
    }

    // One bad column must not stop the load: the refused ones each show a box, and the columns and
    // tables after them are still created.
    void columnsAreNumberedCutAndRefusedWithOneBox() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        std::unique_ptr<Pod> pod = FilePodForTables(world.Data(QStringLiteral("tables.pod")));
        QVERIFY(pod);
        const QString longName = QString(60, QLatin1Char('n'));
        // 48 ASCII bytes and a 2-byte character across the 49-byte cut.
        const QString acrossCut =
            QString(48, QLatin1Char('a')) + QString::fromUtf8("\xC3\xA9") + QStringLiteral("z");
        // The default value has 48 + 2 + 1 = 51 bytes, so a plain cut at 49 would keep only the
        // first byte of the two-byte character. The 60-letter name is pure ASCII and can use all
        // 49.
        const QString json = QStringLiteral(R"({"tables": [
            {"tableName": "People", "columns": [
                {"columnName": "%1", "dataType": "STRING", "defaultValue": "%2"},
                {"columnName": "Name", "dataType": "STRING"},
                {"columnName": "NAME", "dataType": "STRING"},
                {"columnName": "City", "dataType": "nonsense"},
                "not an object"
            ]},
            {"tableName": "Empty"}
        ]})")
                                 .arg(longName, acrossCut);
        std::vector<VorletID> ids{42};  // appended to, not cleared
        // The loader returns the length of the whole id list, not the number of new tables: the 42
        // already there plus two tables make 3.
        QCOMPARE(LoadTables(json.toUtf8(), ids, pod.get()), 3);
        QCOMPARE(ids[0], VorletID{42});
        // The case-only difference gives one box; the empty name of the non-object another.
        QCOMPARE(world.boxes.Titles(), (QStringList{"Add Column", "Add Column"}));
        QCOMPARE(
            world.boxes.Seen()[0].text,
            QStringLiteral("Could not add column 'NAME'. (Hint: Column names must be unique)."));
        QCOMPARE(world.boxes.Seen()[0].icon, QMessageBox::Information);

        // Index 1, because the 42 from the caller still stands at index 0.
        const std::vector<ColumnRecord> columns = ColumnsOf(pod.get(), ids[1]);
        QCOMPARE(columns.size(), size_t{3});
        QCOMPARE(columns[0].Name(), std::string(49, 'n'));
        QCOMPARE(columns[0].number, 1u);
        const std::string defaultValue =
            LoadFixedText(columns[0].defaultValue, sizeof(columns[0].defaultValue));
        QCOMPARE(defaultValue, std::string(48, 'a'));  // the character is not cut in half
        QVERIFY(ReadsBackAsUtf8(defaultValue));
        QCOMPARE(columns[1].Name(), std::string("Name"));
        QCOMPARE(columns[1].number, 2u);
        QCOMPARE(columns[2].Name(), std::string("City"));
        QCOMPARE(columns[2].number, 4u);  // the refused column used up number 3
        // An unknown data type does not refuse the column; it is stored with type 0.
        QCOMPARE(static_cast<int>(columns[2].dataType), 0);
        QCOMPARE(QString::fromStdString(pod->GetVorletName(ids[2])), QStringLiteral("Empty"));
        // A table without a "columns" member is created under its name and stays empty.
        QVERIFY(ColumnsOf(pod.get(), ids[2]).empty());
    }

    // The name has 47 + 3 = 50 bytes. A cut at 49 would leave two of the three bytes, so stepping
    // back by one is not enough; both must go, which leaves 47.
    void columnNameCutKeepsWholeCharacters() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = FilePodForTables(world.Data(QStringLiteral("tables.pod")));
        QVERIFY(pod);
        // 47 ASCII bytes and a 3-byte character across the 49-byte cut.
        const QString name = QString(47, QLatin1Char('b')) + QChar(0x20AC);
        std::vector<VorletID> ids;
        QCOMPARE(
            LoadTables(QStringLiteral(
                           R"({"tables": [{"tableName": "T", "columns": [{"columnName": "%1"}]}]})")
                           .arg(name)
                           .toUtf8(),
                       ids, pod.get()),
            1);
        const std::vector<ColumnRecord> columns = ColumnsOf(pod.get(), ids[0]);
        QCOMPARE(columns.size(), size_t{1});
        QCOMPARE(columns[0].Name(), std::string(47, 'b'));
    }

    // Separates valid JSON of the wrong shape, which is quietly not a table file, from text that
    // does not parse. Only the latter gives a box, and an empty file belongs to it.
    void syntaxErrorsAndTheProbe_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isTables");
        QTest::addColumn<int>("parseBoxes");
        QTest::newRow("tables") << QByteArray(R"({"tables": []})") << true << 0;
        QTest::newRow("tables not an array") << QByteArray(R"({"tables": {}})") << false << 0;
        QTest::newRow("array at the top") << QByteArray(R"([{"tables": []}])") << false << 0;
        QTest::newRow("syntax error") << QByteArray(R"({"tables": [)") << false << 1;
        QTest::newRow("empty") << QByteArray() << false << 1;
    }
    // Runs the probe and then the loader on the same open file, which works only if each returns
    // to the start when it is done.
    void syntaxErrorsAndTheProbe() {
        QFETCH(QByteArray, json);
        QFETCH(bool, isTables);
        QFETCH(int, parseBoxes);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        std::unique_ptr<Pod> pod = MemoryPodForTables();
        const QString path = world.Write(QStringLiteral("t.json"), json);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(IsTablesJson(&file), isTables);
        QCOMPARE(file.pos(), qint64{0});  // rewound, so the caller can read it again
        // The probe stays silent even for a syntax error, so it can be tried on a file of unknown
        // kind. The loader is the one that reports.
        QVERIFY(world.boxes.Seen().empty());
        std::vector<VorletID> ids{7};
        const int count = LoadTableDefinitionsJson(&file, ids, pod.get());
        QCOMPARE(file.pos(), qint64{0});
        QCOMPARE(static_cast<int>(world.boxes.Seen().size()), parseBoxes);
        // A syntax error returns 0. Otherwise the result is the length of the list, which is 1
        // because the 7 is still its only entry, so a result above 0 does not prove that a table
        // was created.
        QCOMPARE(count, parseBoxes ? 0 : 1);
        QCOMPARE(ids, std::vector<VorletID>{7});
        // The first line of the box text names the file; the rest is not compared.
        if (parseBoxes) QCOMPARE(world.boxes.Seen()[0].text.section(QLatin1Char('\n'), 0, 0), path);
    }

    // Covers when the writer leaves a file alone and when it replaces it in full.
    void writerReplacesALongerFileAndSkipsUnknownIds() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = FilePodForTables(world.Data(QStringLiteral("tables.pod")));
        QVERIFY(pod);
        std::vector<VorletID> ids;
        QCOMPARE(
            LoadTables(
                R"({"tables": [{"tableName": "A", "columns": [{"columnName": "k", "dataType": "STRING"}]},
                                            {"tableName": "B", "tableType": "SMALL"}]})",
                ids, pod.get()),
            2);
        // Far longer than the JSON written later, so bytes left over from the old file would show.
        const QString path = world.Write(QStringLiteral("TableDef.json"), QByteArray(8192, 'x'));
        const QByteArray before = ShellFixture::Read(path);
        // With no ids or no pod the writer must give up before it opens the file, as opening it
        // for writing could already empty it.
        QCOMPARE(SaveTableDefinitionsJson(path, {}, pod.get()), 0);
        QCOMPARE(SaveTableDefinitionsJson(path, ids, nullptr), 0);
        QCOMPARE(ShellFixture::Read(path), before);  // untouched

        // The id in the middle names no table in this pod. It is skipped and not counted, and the
        // tables around it keep their order.
        std::vector<VorletID> withUnknown{ids[0], 0x1234, ids[1]};
        QCOMPARE(SaveTableDefinitionsJson(path, withUnknown, pod.get()), 2);
        const QByteArray bytes = ShellFixture::Read(path);
        // Works only while no name or value in this test's tables contains the letter x.
        QVERIFY(!bytes.contains('x'));
        const QJsonArray tables = ReadJson(path).value(QStringLiteral("tables")).toArray();
        QCOMPARE(tables.size(), 2);
        QCOMPARE(tables[0].toObject().value(QStringLiteral("tableName")).toString(),
                 QStringLiteral("A"));
        QCOMPARE(tables[1].toObject().value(QStringLiteral("tableType")).toString(),
                 QStringLiteral("SMALL"));
        // Pins the exact layout: four blanks per level, and the members in the alphabetical order
        // in which QJsonObject keeps its keys. "formula" is written even though the loader does
        // not read it. The comma at the end means that another member follows "columns".
        const QByteArray expectedColumn =
            "            \"columns\": [\n"
            "                {\n"
            "                    \"columnName\": \"k\",\n"
            "                    \"dataType\": \"STRING\",\n"
            "                    \"defaultValue\": \"\",\n"
            "                    \"formula\": \"\"\n"
            "                }\n"
            "            ],\n";
        // Prints the whole written file when the comparison fails.
        QVERIFY2(bytes.contains(expectedColumn), bytes.constData());
    }

    // Follows connectors from a file into the pod, out to a second file and in again. The password
    // is lost at the first step, while the port must survive all of them.
    void connectorsReadWithoutPasswordAndWrittenWithPort() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = FilePodForTables(world.Data(QStringLiteral("connectors.pod")));
        QVERIFY(pod);
        // 2 + 150 x 2 bytes: the 255-byte cut falls inside a character.
        const QString host = QStringLiteral("hh") + QString(150, QChar(0x00E9));
        const QString path =
            world.Write(QStringLiteral("DBConnectors.json"), QStringLiteral(R"({"connectors": [
            {"connectorName": "Sales", "driverName": "QODBC", "odbcDriver": "Driver 18", "hostName": "%1",
             "databaseName": "sales", "userName": "ann", "password": "s3cret", "port": 5432},
            {"connectorName": "Half", "port": 2.5},
            3
        ]})")
                                                                 .arg(host)
                                                                 .toUtf8());
        const QByteArray original = ShellFixture::Read(path);
        std::vector<VorletID> views;
        // The ids returned are those of the query sets, not of the connectors. The bare 3 in the
        // array also produces a set, which makes three.
        QCOMPARE(LoadConnectorsJson(path, views, pod.get()), 3);
        QCOMPARE(ShellFixture::Read(path), original);

        std::vector<VorletID> connectors;
        // Each set leads to its connector through GetConnector. Both carry the same name, and the
        // set must be of the private class. The connector ids are collected for the writer below.
        for (VorletID view : views) {
            std::unique_ptr<Vorlet::Vorlet> handle =
                pod->GetVorlet(view, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
            auto* set = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(handle.get());
            QVERIFY(set);
            QVERIFY(Pod::GetVorletClass(view) == VorletClasses::Private);
            connectors.push_back(set->GetConnector());
            QVERIFY(connectors.back() != 0);
            QCOMPARE(pod->GetVorletName(view), pod->GetVorletName(connectors.back()));
        }
        QCOMPARE(QString::fromStdString(pod->GetVorletName(views[0])), QStringLiteral("Sales"));
        {
            std::unique_ptr<Vorlet::Vorlet> handle =
                pod->GetVorlet(connectors[0], VorletTypes::Connector, 1);
            auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(handle.get());
            QVERIFY(connector);
            uint8_t record[Vorlet::kConnectorRecordSize];
            // The key plays no part in the outcome here, because the import stored no password.
            QVERIFY(connector->GetSettings(record, "any key"));
            const std::string storedHost = LoadFixedText(
                reinterpret_cast<const char*>(record + Vorlet::ConnectorOffsets::Host), 256);
            // The host has 2 + 150 x 2 = 302 bytes in a field of 256, which leaves 255 for text.
            // After "hh" there are 253 bytes, room for 126 characters of two bytes, so 2 + 252 =
            // 254 are kept.
            QCOMPARE(storedHost.size(), size_t{254});  // 2 + 126 whole characters
            QVERIFY(ReadsBackAsUtf8(storedHost));
            // A zero first byte means an empty text, although the file did contain a password.
            QCOMPARE(record[Vorlet::ConnectorOffsets::Password], uint8_t{0});
            QCOMPARE(record[Vorlet::ConnectorOffsets::UseDomainCredentials], uint8_t{0});
            QCOMPARE(LoadI32(record, Vorlet::ConnectorOffsets::Port), 5432);
        }

        // The old content is longer than the new. Anything left of it after the closing brace
        // would make the text invalid, and ReadJson would return no connectors.
        const QString out = world.Write(QStringLiteral("out.json"), QByteArray(4096, 'x'));
        // The middle id is a query set and not a connector, so the writer skips it and reports
        // two.
        QCOMPARE(SaveConnectorsJson(out, {connectors[0], views[0], connectors[1]}, pod.get()), 2);
        const QJsonArray written = ReadJson(out).value(QStringLiteral("connectors")).toArray();
        QCOMPARE(written.size(), 2);
        const QJsonObject first = written[0].toObject();
        QVERIFY(!first.contains(QStringLiteral("password")));
        QCOMPARE(first.value(QStringLiteral("port")).toInt(), 5432);
        QCOMPARE(first.value(QStringLiteral("driverName")).toString(), QStringLiteral("QODBC"));
        QCOMPARE(first.value(QStringLiteral("odbcDriver")).toString(), QStringLiteral("Driver 18"));
        QCOMPARE(first.value(QStringLiteral("databaseName")).toString(), QStringLiteral("sales"));
        QCOMPARE(first.value(QStringLiteral("userName")).toString(), QStringLiteral("ann"));
        QCOMPARE(written[1].toObject().value(QStringLiteral("port")).toInt(),
                 0);  // 2.5 is not a port

        // Read back: the port round-trips.
        std::vector<VorletID> again;
        // The list starts empty, so the returned length is also the number of connectors read.
        QCOMPARE(LoadConnectorsJson(out, again, pod.get()), 2);
        // The handle owns the object that set points to, so it has to stay alive until
        // GetConnector has been called.
        std::unique_ptr<Vorlet::Vorlet> view =
            pod->GetVorlet(again[0], VorletTypes::Set, SetSubtypes::RemoteDBQuery);
        auto* set = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(view.get());
        QVERIFY(set);
        std::unique_ptr<Vorlet::Vorlet> handle =
            pod->GetVorlet(set->GetConnector(), VorletTypes::Connector, 1);
        auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(handle.get());
        QVERIFY(connector);
        uint8_t record[Vorlet::kConnectorRecordSize];
        QVERIFY(connector->GetSettings(record));
        QCOMPARE(LoadI32(record, Vorlet::ConnectorOffsets::Port), 5432);
    }

    // Writes the same connector twice, first without and then with the password, and finally
    // imports the result.
    void connectorPasswordOnlyWhenAskedAndThenOwnerOnly() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = FilePodForTables(world.Data(QStringLiteral("connectors.pod")));
        QVERIFY(pod);
        const VorletID id = MakeConnector(*pod, "s3cret", "settings-key");
        QVERIFY(id != 0);
        const QString path = world.Write(QStringLiteral("DBConnectors.json"), QByteArray("old"));
        // The existing file starts out readable by group and others. The export with the password
        // must narrow these rights, not just choose tight ones for a new file.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));

        // Without the fourth argument no password is exported, even though this connector has one
        // stored.
        QCOMPARE(SaveConnectorsJson(path, {id}, pod.get()), 1);
        // The raw bytes are searched as well as the parsed member, so the password may not turn up
        // under some other name either.
        QVERIFY(!ShellFixture::Read(path).contains("s3cret"));
        QVERIFY(!ReadJson(path)
                     .value(QStringLiteral("connectors"))
                     .toArray()[0]
                     .toObject()
                     .contains(QStringLiteral("password")));

        ConnectorPasswordExport withPassword;
        withPassword.include = true;
        // The same key that MakeConnector saved the password with.
        withPassword.key = "settings-key";
        QCOMPARE(SaveConnectorsJson(path, {id}, pod.get(), withPassword), 1);
        const QJsonObject written =
            ReadJson(path).value(QStringLiteral("connectors")).toArray()[0].toObject();
        QCOMPARE(written.value(QStringLiteral("password")).toString(), QStringLiteral("s3cret"));
        QCOMPARE(written.value(QStringLiteral("port")).toInt(), 5432);
        // Owner, group and other bits: 0600.
        QCOMPARE(static_cast<int>(QFileInfo(path).permissions() & 0x7077),
                 static_cast<int>(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        // Importing that file stores no password.
        std::vector<VorletID> views;
        QCOMPARE(LoadConnectorsJson(path, views, pod.get()), 1);
        std::unique_ptr<Vorlet::Vorlet> view =
            pod->GetVorlet(views[0], VorletTypes::Set, SetSubtypes::RemoteDBQuery);
        auto* set = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(view.get());
        QVERIFY(set);
        std::unique_ptr<Vorlet::Vorlet> handle =
            pod->GetVorlet(set->GetConnector(), VorletTypes::Connector, 1);
        auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(handle.get());
        QVERIFY(connector);
        uint8_t record[Vorlet::kConnectorRecordSize];
        // Read with the key from before, so an empty password here means that none was stored, not
        // that the key was wrong.
        QVERIFY(connector->GetSettings(record, "settings-key"));
        QCOMPARE(record[Vorlet::ConnectorOffsets::Password], uint8_t{0});
    }

    // Covers a missing file, a syntax error and a null pod. The object count taken first is
    // compared again after the two failed loads.
    void connectorFileThatFailsCreatesNothing() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        std::unique_ptr<Pod> pod = MemoryPodForTables();
        QVERIFY(pod);
        const uint64_t before = pod->GetVorletCount(5);
        std::vector<VorletID> ids{9};
        const QString missing = world.Path(QStringLiteral("missing.json"));
        // The result is again the length of the list, here the 9 that the caller put in. A missing
        // file therefore gives 1 and not 0, adds nothing and shows no box.
        QCOMPARE(LoadConnectorsJson(missing, ids, pod.get()), 1);
        QVERIFY(!QFileInfo::exists(missing));
        // The first connector is complete, but the array is never closed. Since nothing may be
        // created, the whole text has to parse before the first object is made.
        const QString broken =
            world.Write(QStringLiteral("broken.json"), R"({"connectors": [{"connectorName": "x"})");
        QCOMPARE(LoadConnectorsJson(broken, ids, pod.get()), 0);
        // Exactly one box for both loads, and it comes from the broken file.
        QCOMPARE(world.boxes.Titles().size(), 1);
        QCOMPARE(ids, std::vector<VorletID>{9});
        QCOMPARE(pod->GetVorletCount(5), before);
        // The same broken file gives 1 and not 0 when there is no pod, so the reader must turn
        // back on the null pod before it gets to the syntax error.
        QCOMPARE(LoadConnectorsJson(broken, ids, nullptr), 1);
    }
};

// As the class with Q_OBJECT is defined in this .cpp file, its .moc has to be included after it.
VB_APP_TEST(ConfigTablesTest)
#include "ConfigTablesTest.moc"
