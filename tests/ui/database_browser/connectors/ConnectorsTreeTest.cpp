// The connectors tree of the databases tab against a SQLite file reached through ODBC: test
// connection, views run into new and existing tables with every user value bound, the
// parameter prompt, a failed fetch that leaves nothing behind, an append into a table of a
// reopened pod, the table in use while its fetch runs, and the entry actions (rename, delete, clone, export) that must never carry a
// saved password along.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTextBrowser>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "app/common/BigTextDlg.h"
#include "app/common/CreateValueDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/GetStringDlg.h"
#include "app/config/ConfigTables.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/DomainTab.h"
#include "engine/database/DBQuery.h"
#include "engine/database/RowInsertContext.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/values/VorletKinds.h"
#include "ui/database_browser/connectors/ConnectorList.h"
#include "ui/database_dialogs/OdbcFixture.h"
#include "ui/database_dialogs/connectors/CloneConnectorDlg.h"
#include "ui/database_dialogs/connectors/ConnectorPasswordKey.h"
#include "ui/database_dialogs/connectors/ConnectorRecord.h"
#include "ui/database_dialogs/rows/DBAppendConflictsDlg.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"

using namespace TablesWorld;
using namespace OdbcFixture;

namespace {

// The row counts expected in conditionsAreBound_data and appendWithConflictPolicies_data are
// worked out for 1,000 sites, and row 500 must exist, so a change here means working them out
// again.
constexpr int kSites = 1000;
// Searched for as a plain substring in tool tips, message boxes and the exported file, so it must
// not turn up in those texts for any other reason.
const char* const kSecret = "pw-kept-out";

// Remote columns of "sites", numbered in table order.
std::vector<ColumnRecord> SiteColumns() {
    // MakeView finds a column at index number - 1 and RowTexts reads numbers 1 to 5, so the
    // numbers must run from 1 without gaps in list order. "opened" is a STRING because the tests
    // expect its date back exactly as written.
    return {FixtureTables::Column(1, DataType::INTEGER, "id"), FixtureTables::Column(2, DataType::STRING, "name"),
            FixtureTables::Column(3, DataType::STRING, "city"), FixtureTables::Column(4, DataType::STRING, "opened"),
            FixtureTables::Column(5, DataType::DOUBLE, "amount")};
}

// Shared by MakeSites and the checks, so both agree on which rows lack a city: 7, 14 and so on up
// to 994, which is 142 rows.
bool CityIsNull(int id) { return id % 7 == 0; }

// "sites" (1,000 rows: "Site n", one "Côte d'Azur", a city with a comma, NULL cities and
// amounts) and "doomed", which a test drops after making its view.
QString MakeSites(const QString& path) {
    // The callback gives up with false at the first statement that fails. Callers treat an empty
    // path as failure, so each checks the result before using the file.
    return MakeSqliteFile(path, [](sqlite3* db) {
        if (!Exec(db, "CREATE TABLE sites(id INTEGER PRIMARY KEY, name TEXT, city TEXT, opened TEXT, amount REAL)") ||
            !Exec(db, "CREATE TABLE doomed(id INTEGER, name TEXT)") || !Exec(db, "INSERT INTO doomed VALUES (1, 'a')"))
            return false;
        for (int id = 1; id <= kSites; ++id) {
            // The name is placed between single quotes in the SQL text, so the quote in row 500 is
            // doubled; the stored value has one.
            const std::string name = id == 500 ? "Côte d''Azur" : "Site " + std::to_string(id);
            // Cities bring their own quotes, because NULL has to stand unquoted in the statement.
            // Row 3 gets 'Paris, France', row 14 gets NULL and row 16 gets 'City 3', since 16 % 13
            // is 3.
            const std::string city = CityIsNull(id) ? "NULL" : id == 3 ? "'Paris, France'" : "'City " + std::to_string(id % 13) + "'";
            // Row 4 gets 4.5 and row 22 gets NULL. A half is exact in a double, so SiteRowTexts
            // can rebuild the same number as id + 0.5.
            const std::string amount = id % 11 == 0 ? "NULL" : std::to_string(id) + ".5";
            if (!Exec(db, "INSERT INTO sites VALUES (" + std::to_string(id) + ", '" + name + "', " + city +
                              ", '2020-01-01', " + amount + ")"))
                return false;
        }
        return true;
    });
}

// The entry is the set shown in the connectors tree; the connector is the separate object with the
// connection settings that the entry refers to. MakeConnector fills both only after its last step
// succeeded, so an entry of 0 means failure.
struct Fixture {
    VorletID entry = 0;
    VorletID connector = 0;
};

// A connector and its entry in the tab's database, as the connector dialog stores them.
Fixture MakeConnector(Pod* pod, VorletID database, const ConnectionParams& params, const QString& name,
                      const QString& password = QString()) {
    // The connector is made and filled first because the entry stores its ID. The entry joins the
    // database last, after SetConnector succeeded, so the database does not list an entry without
    // a connector.
    Fixture made;
    ConnectorFields fields;
    fields.connectorName = params.connectorName;
    fields.driverName = params.driverName;
    fields.odbcDriver = params.odbcDriver;
    fields.databaseName = params.databaseName;
    fields.hostName = QStringLiteral("localhost");
    // Not the value of any default here: the export test looks for 5433 again after the import,
    // just as the tool tip test looks for the host name.
    fields.port = 5433;
    // The password decides the whole login form. With one, the user is "me", which the tool tip
    // and copy tests look for; without one, the user name stays empty and domain credentials are
    // switched on.
    fields.userName = password.isEmpty() ? QString() : QStringLiteral("me");
    fields.password = password;
    fields.useDomainCredentials = password.isEmpty();
    ConnectorRecordBytes record = RecordOfFields(fields);
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Connector;
    spec.subtype = ConnectorSubtypes::DatabaseConnector;
    spec.name = name.toStdString();
    std::unique_ptr<Vorlet::Vorlet> connector = pod->CreateVorlet(spec);
    auto* settings = dynamic_cast<Vorlet::ConnectorVorlet*>(connector.get());
    // A failed CreateVorlet leaves a null pointer, the cast of which is null too, so this line
    // covers both a missing object and a refused record.
    if (!settings || !settings->SetSettings(record.data(), ConnectorPasswordPolicyFor(!password.isEmpty()))) return made;
    // The spec is used a second time with only type and subtype changed, so the entry and its
    // connector share name and class. The rename test depends on the entry having this name,
    // "Sites", while the record inside the connector has another.
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::RemoteDBQuery;
    std::unique_ptr<Vorlet::Vorlet> set = pod->CreateVorlet(spec);
    auto* entry = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(set.get());
    if (!entry || !entry->SetConnector(settings->Id()) || !pod->AddSetMember(database, entry->Id())) return made;
    made.entry = entry->Id();
    made.connector = settings->Id();
    return made;
}

// The tests fill this by position, as in {"B", "sites", {}, 2, CompareOp::Equals, "x", false}, so
// the order of the fields is part of its use. An empty table name or an empty selection makes
// MakeView skip the matching setter; a selection lists column numbers in the order wanted.
struct ViewSpec {
    std::string name;
    std::string table = "sites";
    std::vector<int> selection;
    int conditionColumn = 0;  // 0: no condition
    CompareOp op = CompareOp::Equals;
    std::string literal;
    bool parameter = false;  // the condition's column is the parameter column
};

// A view of the entry as the table selector stores it.
VorletID MakeView(Pod* pod, VorletID entryId, const ViewSpec& spec) {
    const std::vector<ColumnRecord> columns = SiteColumns();
    VorletID id = 0;
    {
        // The inner block ends the query object's life before the ID is returned, so a test that
        // runs or deletes the view does not meet this object still open.
        DBQuery query(pod, 0, columns, 0);
        if (!spec.table.empty()) query.SetSourceTableName(spec.table);
        if (!spec.selection.empty()) query.SetSelectedColumns(spec.selection);
        if (spec.conditionColumn != 0) {
            // Column numbers start at 1 and the vector at 0: condition column 2 is columns[1],
            // "name".
            const ColumnRecord& column = columns[static_cast<size_t>(spec.conditionColumn - 1)];
            const ColumnId columnId = column.Id();
            // AddFilter creates the condition, and it is then read back as number 1, changed and
            // written with UpdateCondition. Conditions count from 1 and a view made here has at
            // most one, so the number is fixed.
            query.AddFilter(spec.conditionColumn, &columnId);
            FilterCondition condition;
            query.GetCondition(&condition, 1);
            condition.op = static_cast<uint8_t>(spec.op);
            condition.SetLiteralFromText(spec.literal, FilterCondition::kDefaultDateFormat);
            if (!query.UpdateCondition(1, condition)) return 0;
            // Marks the column whose value is asked for when the view runs. The "<ASK>" view of
            // parameterViewAsksItsValue sets this for column 2, and the prompt's title then names
            // that column.
            if (spec.parameter) query.SetParameterColumn(static_cast<uint32_t>(spec.conditionColumn));
        }
        id = query.GetQueryId();
        std::unique_ptr<Vorlet::Vorlet> set = pod->GetVorlet(entryId, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
        auto* entry = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(set.get());
        // Membership in the entry is what puts the view under it in the tree. A failure gives 0,
        // an ID for which the tests find no view.
        if (!entry || !entry->AddMember(id)) return 0;
        query.SetName(spec.name, false);
        if (!query.SetRemoteColumns(columns)) return 0;
    }
    return id;
}

// Walks the tree at all depths, so it finds entries and the views below them alike. Gives null
// when the ID is not shown. The tests look items up again by ID after a refresh instead of keeping
// pointers across it.
QTreeWidgetItem* FindItem(QTreeWidget* tree, VorletID id) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (TabServices::ItemObjectId(*it) == id) return *it;
    }
    return nullptr;
}

// An ID the tree does not show leaves nothing selected. The current item and the selection are two
// separate states of a QTreeWidget, so both are set.
void SelectOnly(QTreeWidget* tree, VorletID id) {
    tree->clearSelection();
    if (QTreeWidgetItem* item = FindItem(tree, id)) {
        tree->setCurrentItem(item);
        item->setSelected(true);
    }
}

// The action's slot runs inside trigger(), including any modal dialog it opens, so drivers and box
// answers must be set up before this call. QVERIFY2 returns only from this helper: a missing
// action is recorded as a failure, but the calling test goes on.
void Trigger(DatabasesTab* tab, const char* action) {
    QAction* found = tab->findChild<QAction*>(QLatin1String(action));
    QVERIFY2(found, action);
    found->trigger();
}

// Clicks the button instead of calling accept(), so the dialog's own handling of OK runs. The
// dialog must have a child named okButton.
void PressOk(QDialog* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click(); }

// Answers the save-to-table dialog: a new table of that name, or the listed table (by name).
std::unique_ptr<TypedModalDriver<SaveToDBTableDlg>> SaveInto(const QString& newName, const QString& existing = QString()) {
    // The names are captured by value because the driver works long after this function has
    // returned. The caller has to keep the returned driver alive until the dialog has been
    // answered, hence the local "save" in each test.
    return std::make_unique<TypedModalDriver<SaveToDBTableDlg>>([=](SaveToDBTableDlg* dialog) {
        if (existing.isEmpty()) {
            dialog->findChild<QLineEdit*>(QStringLiteral("tableNameLineEdit"))->setText(newName);
        } else {
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_existingTable"))->setChecked(true);
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("listWidget_tables"));
            // A listed text needs only to begin with the name, and the first hit is taken, so no
            // table name in a test should be the beginning of another. Without a hit the dialog
            // keeps whatever was selected.
            const QList<QListWidgetItem*> found = list->findItems(existing, Qt::MatchStartsWith);
            if (!found.isEmpty()) list->setCurrentItem(found.front());
        }
        PressOk(dialog);
    });
}

// The table the tab's database lists under that name (0: none).
VorletID ListedTable(Pod* pod, VorletID database, const std::string& name) {
    // Looks through the members of the database, not through the pod's tables, so a table that
    // exists without being listed in the database counts as missing. The first table with the name
    // wins.
    std::vector<VorletRecord> members;
    pod->GetSetRecords(database, members);
    for (const VorletRecord& member : members) {
        if (member.type == VorletTypes::Set && member.subtype == SetSubtypes::DBTable && pod->GetVorletName(member.id) == name)
            return member.id;
    }
    return 0;
}

// The stored record of a connector, read with the settings' key.
ConnectorFields StoredFields(Pod* pod, VorletID connector) {
    std::unique_ptr<Vorlet::Vorlet> object =
        pod->GetVorlet(connector, VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
    auto* settings = dynamic_cast<Vorlet::ConnectorVorlet*>(object.get());
    // The record starts zeroed and is decoded even when the connector could not be opened. An
    // empty password alone therefore proves little, and the tests also compare a field known to be
    // set, the user "me" or port 5433.
    ConnectorRecordBytes record{};
    if (settings) settings->GetSettings(record.data(), ExistingConnectorPasswordKey());
    return FieldsOfRecord(record);
}

// Gives 0 when the ID is not a connector entry. In the copy tests this is how the new connector is
// reached, since only the entry is a member of the database.
VorletID ConnectorOf(Pod* pod, VorletID entry) {
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(entry, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
    auto* set = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(object.get());
    return set ? set->GetConnector() : 0;
}

// Each row of the table as "id|name|city|opened|amount", every column loaded first; an
// empty field is a cell the row lacks. Sorted.
QStringList RowTexts(Pod* pod, VorletID id) {
    auto table = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(id, false));
    QStringList out;
    // A table that cannot be opened or loaded gives an empty list, which cannot equal the expected
    // rows. Columns are loaded explicitly because the table may come from a freshly reopened pod.
    if (!table || !table->LoadColumns({})) return out;
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    for (uint64_t key : keys) {
        QStringList fields;
        for (uint32_t column = 1; column <= 5; ++column) {
            std::unique_ptr<Value> v = table->GetRowValue(column, key);
            // A missing cell and a NULL value read the same: row 77, which has neither city nor
            // amount, becomes "77|Site 77||2020-01-01|".
            fields.append(v && !v->IsNull() ? QString::fromStdString(v->ToText(nullptr)) : QString());
        }
        out.append(fields.join('|'));
    }
    // This is text order, not number order: "10|" comes before "2|". An expected list must be
    // sorted the same way before the two are compared.
    out.sort();
    return out;
}

// The row texts of "sites" as RowTexts gives them once fetched into SiteColumns.
QStringList SiteRowTexts() {
    // Repeats the rules of MakeSites for names, NULLs and cities, so the two must change together.
    // The list is in ID order; the caller sorts it after adding its own rows.
    QStringList out;
    for (int id = 1; id <= kSites; ++id) {
        const QString name = id == 500 ? QStringLiteral("Côte d'Azur") : QStringLiteral("Site %1").arg(id);
        const QString city = CityIsNull(id) ? QString() : id == 3 ? QStringLiteral("Paris, France") : QStringLiteral("City %1").arg(id % 13);
        // Goes through the same Value::ToText as RowTexts, so the comparison does not depend on
        // how that function writes a double.
        const QString amount =
            id % 11 == 0 ? QString() : QString::fromStdString(Value::FromDouble(id + 0.5, DataType::DOUBLE).ToText(nullptr));
        out.append(QStringList{QString::number(id), name, city, QStringLiteral("2020-01-01"), amount}.join('|'));
    }
    return out;
}

}  // namespace

class ConnectorsTreeTest : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so the one sites file made in initTestCase serves the test
    // functions that use Start. They only read it; the test that drops a table makes its own file.
    QTemporaryDir folder;
    QString sites;

    // A tab on a file pod whose database holds one connector to the sites file.
    bool Start(World& w, Fixture* made, int pods = 1, const QString& password = QString(),
               const QString& odbcDriver = QStringLiteral("SQLite3")) {
        if (!StartOnFilePods(w, pods)) return false;
        // Each further pod shown once, so that it has its default database.
        for (int p = 1; p < pods; ++p) {
            // Selecting row p and then row 0 again ends on the first pod, and the check after the
            // loop makes sure the tab followed. Everything later in the tests assumes that the
            // tab's pod is w.pod.
            w.domainTab->PodListWidget()->setCurrentRow(p);
            w.domainTab->PodListWidget()->setCurrentRow(0);
        }
        if (w.tab->TabPod() != w.pod) return false;
        // The outside table's name lives in this tag, which a pod's configuration defines.
        w.pod->AddTagDefinition(".query.from",
                                (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | Vorlet::kQueryTableTagNumber,
                                true);
        ConnectionParams params = SqliteParams(sites);
        // Replaces just the driver name, so testConnection can ask for a driver that is not
        // installed while the rest of the connection stays valid.
        params.odbcDriver = odbcDriver;
        *made = MakeConnector(w.pod, w.tab->CurrentDatabase(), params, QStringLiteral("Sites"), password);
        // The entry was written straight into the pod, past the user interface, so the tree has to
        // be told. Tests do the same after MakeView.
        w.tab->Connectors().RefreshConnectorList();
        return made->entry != 0;
    }

    // Runs the view by a double click into a new table of that name; the table's ID once
    // its fetch has ended (0 when none was made).
    VorletID RunIntoNewTable(World& w, VorletID view, const QString& name) {
        // Must exist before the double click: the save dialog is modal and is answered inside the
        // signal call below.
        auto save = SaveInto(name);
        QTreeWidgetItem* item = FindItem(w.tab->ConnectorsTree(), view);
        if (!item) return 0;
        // Sends the signal directly, so no item needs to be visible or hit by a mouse position. By
        // the time it returns, the new table is in the database and can be found by name.
        Q_EMIT w.tab->ConnectorsTree()->itemDoubleClicked(item, 0);
        const VorletID table = ListedTable(w.pod, w.tab->CurrentDatabase(), name.toStdString());
        // Waits at most 20 seconds in steps of 20 ms. qWait runs the event loop, which the end of
        // a fetch needs before the table's use count drops. After a timeout the ID is returned all
        // the same, and the caller's checks of the rows decide.
        for (int waited = 0; table != 0 && w.tab->Services().TableUses(table) > 0 && waited < 20000; waited += 20)
            QTest::qWait(20);
        return table;
    }

    // The names a fetched table holds (column 2 of the view's columns).
    QStringList Names(Pod* pod, VorletID id) {
        auto table = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(id, false));
        QStringList out;
        if (!table) return out;
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        for (uint64_t key : keys) {
            // A row without a name cell is skipped. The size of the list still equals the number
            // of rows fetched, because every site has a name.
            if (std::unique_ptr<Value> v = table->GetRowValue(2, key)) out.append(QString::fromStdString(v->Text()));
        }
        out.sort();
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        // Keeps texts that Qt formats by the default locale the same on each machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(RegisterSqliteDriver());
        // Done by hand here because RegisterTablesOnce is a GoogleTest environment and this is a
        // Qt test. It comes before any test creates or opens a table.
        Database::DBTable::Register();
        sites = MakeSites(folder.filePath(QStringLiteral("sites.db")));
        QVERIFY(!sites.isEmpty());
    }

    void testConnection_data() {
        QTest::addColumn<QString>("odbcDriver");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textStart");
        // The two titles differ in the case of one letter, "Database" against "database", and
        // QCOMPARE tells them apart. Only the start of the text is compared, as the failure text
        // goes on after the driver prefix.
        QTest::newRow("installed driver") << "SQLite3" << "Open Database" << "Success!";
        QTest::newRow("driver not installed") << "No Such Driver" << "Open database" << "Driver QODBC: ";
    }
    void testConnection() {
        QFETCH(QString, odbcDriver);
        QFETCH(QString, title);
        QFETCH(QString, textStart);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made, 1, QString(), odbcDriver));
        w.world.boxes.AnswerAllWithFirstButton();
        // A view item stands for its entry.
        const VorletID view = MakeView(w.pod, made.entry, {"All", "sites", {}, 0, CompareOp::Equals, "", false});
        w.tab->Connectors().RefreshConnectorList();
        // The view is selected and not its entry, so the action has to go from the view up to the
        // entry to find the connection.
        SelectOnly(w.tab->ConnectorsTree(), view);
        Trigger(w.tab, "actionTest_Connection");
        // Exactly one box, so neither a second error after the first nor a silent failure passes.
        QCOMPARE(static_cast<int>(w.world.boxes.Seen().size()), 1);
        QCOMPARE(w.world.boxes.Seen()[0].title, title);
        QVERIFY2(w.world.boxes.Seen()[0].text.startsWith(textStart), qPrintable(w.world.boxes.Seen()[0].text));
        // The tab goes on working: the tree lists the entry and its view again.
        w.tab->Connectors().RefreshConnectorList();
        QVERIFY(FindItem(w.tab->ConnectorsTree(), made.entry));
        QVERIFY(FindItem(w.tab->ConnectorsTree(), view));
    }

    // Entry tool tip, view tool tip, and what Copy SQL puts on the clipboard.
    void treeShowsEntriesAndViews() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made, 1, QString::fromLatin1(kSecret)));
        // One view with a reordered selection and one with a condition, so their SQL texts differ
        // and the copied text shows whether both are there.
        const VorletID a = MakeView(w.pod, made.entry, {"A", "sites", {3, 1}, 0, CompareOp::Equals, "", false});
        const VorletID b = MakeView(w.pod, made.entry, {"B", "sites", {}, 2, CompareOp::Equals, "x", false});
        w.tab->Connectors().RefreshConnectorList();
        QTreeWidget* tree = w.tab->ConnectorsTree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* entry = tree->topLevelItem(0);
        QCOMPARE(entry->text(0), QStringLiteral("Sites"));
        QCOMPARE(entry->childCount(), 2);
        QVERIFY(entry->isExpanded());
        QVERIFY(entry->toolTip(0).startsWith(QStringLiteral("Connecting to database ")));
        QVERIFY(entry->toolTip(0).endsWith(QStringLiteral(" on localhost as me")));
        // Goes over the views as well as the entry. The check means something because Start stored
        // the secret in this connector.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            QVERIFY(!(*it)->toolTip(0).contains(QLatin1String(kSecret)));
        QVERIFY(FindItem(tree, a)->toolTip(0).startsWith(QStringLiteral("SELECT ")));

        w.world.boxes.AnswerAllWithFirstButton();
        // Selects the entry along with its two views. The expected text holds the views alone, so
        // an entry in the selection must add nothing to the clipboard.
        tree->selectAll();
        Trigger(w.tab, "actionCopy_Connector_SQL_To_Clipboard");
        const QString copied = QApplication::clipboard()->text();
        // Each selected view's text once, followed by an empty line; in selection order.
        const QString textA = FindItem(tree, a)->toolTip(0) + "\n\n";
        const QString textB = FindItem(tree, b)->toolTip(0) + "\n\n";
        QVERIFY2(copied == textA + textB || copied == textB + textA, qPrintable(copied));
        // With just the entry selected there is no SQL to copy, and saving to a table is refused
        // by name. Each message is read as the last box seen, so the order of these calls matters.
        SelectOnly(tree, made.entry);
        Trigger(w.tab, "actionCopy_Connector_SQL_To_Clipboard");
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Nothing selected."));
        Trigger(w.tab, "actionSave_Connector_View_to_Table");
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Selected Item (Sites) is not a view."));
    }

    // Columns 3 then 1: a new table with those two columns in that order, every remote row,
    // NULL fields absent.
    void selectedColumnsMakeANewTable() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made));
        w.world.boxes.AnswerAllWithFirstButton();
        // Accepts each report dialog that opens during the test; being modal, an unanswered one
        // would hold the test up.
        AnswerEvery<BigTextDlg> reports([](BigTextDlg* dialog) { dialog->accept(); });
        const VorletID view = MakeView(w.pod, made.entry, {"City and id", "sites", {3, 1}, 0, CompareOp::Equals, "", false});
        w.tab->Connectors().RefreshConnectorList();
        const VorletID id = RunIntoNewTable(w, view, QStringLiteral("Cities"));
        QVERIFY(id != 0);
        auto table = std::dynamic_pointer_cast<Database::DBTable>(w.pod->GetDBTable(id, false));
        QVERIFY(table);
        // Position 0 is column 3 (city), position 1 column 1 (id).
        QCOMPARE(table->GetColumnNumber(0), 3u);
        QCOMPARE(table->GetColumnNumber(1), 1u);
        // Column number 0 at position 2 marks the end, so the table has the two chosen columns and
        // no third.
        QCOMPARE(table->GetColumnNumber(2), 0u);
        QCOMPARE(table->RowCount(), uint64_t(kSites));
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        int nullCities = 0;
        int paris = 0;
        for (uint64_t key : keys) {
            std::unique_ptr<Value> city = table->GetRowValue(3, key);
            std::unique_ptr<Value> siteId = table->GetRowValue(1, key);
            QVERIFY(siteId && !siteId->IsNull());
            // Both forms of a missing city are accepted here, no value at all and a NULL value.
            if (!city || city->IsNull()) {
                ++nullCities;
                // Compares the city with the ID of the same row, so a fetch that mixed up cells
                // between rows would fail even with the right number of NULLs.
                QVERIFY(CityIsNull(static_cast<int>(siteId->ToInt64())));
            } else if (city->Text() == "Paris, France") {
                ++paris;
            }
        }
        // Whole-number division: 1000 / 7 is 142, the count of IDs from 7 to 994 that CityIsNull
        // picks.
        QCOMPARE(nullCities, kSites / 7);
        QCOMPARE(paris, 1);
    }

    // Every literal travels bound: a quote is data, a quote trick matches nothing, and an
    // "Ends with" 10 is the pattern it says.
    void conditionsAreBound_data() {
        // The counts follow from the names "Site 1" to "Site 1000". "SITE 11" is contained in Site
        // 11 and in Site 110 to Site 119, which makes 11; there is no Site 1100 to add to them. An
        // empty oneName means that no name is looked for.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("oneName");
        QTest::newRow("a quote inside a value") << int(CompareOp::Equals) << "Côte d'Azur" << 1 << "Côte d'Azur";
        // Pasted into the SQL text, this value would close the string and add a condition true for
        // all rows, giving 1,000. As a bound value it is compared as a whole and equals no name.
        QTest::newRow("a quote trick") << int(CompareOp::Equals) << "x' OR '1'='1" << 0 << "";
        // The ten are Site 10, Site 110 and so on up to Site 910.
        QTest::newRow("ends with 10") << int(CompareOp::EndsWithCaseSensitive) << "10" << 10 << "Site 110";
        // The forms that ignore case run on a database without ILIKE.
        QTest::newRow("contains, any case") << int(CompareOp::Contains) << "SITE 11" << 11 << "Site 110";
        // The ô is written in the same case as in the stored name, and only plain letters differ.
        // SQLite's own case folding covers ASCII letters alone, so a capital Ô would not match.
        QTest::newRow("starts with a quote, any case") << int(CompareOp::StartsWith) << "CôTE d'" << 1 << "Côte d'Azur";
        QTest::newRow("ends with, any case") << int(CompareOp::EndsWith) << "E 1000" << 1 << "Site 1000";
    }
    void conditionsAreBound() {
        QFETCH(int, op);
        QFETCH(QString, literal);
        QFETCH(int, rows);
        QFETCH(QString, oneName);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made));
        w.world.boxes.AnswerAllWithFirstButton();
        AnswerEvery<BigTextDlg> reports([](BigTextDlg* dialog) { dialog->accept(); });
        // The condition is on column 2, "name". The empty selection leaves all columns in the
        // view, so Names can read column 2 of the new table.
        const VorletID view = MakeView(
            w.pod, made.entry, {"Filtered", "sites", {}, 2, static_cast<CompareOp>(op), literal.toStdString(), false});
        w.tab->Connectors().RefreshConnectorList();
        const VorletID id = RunIntoNewTable(w, view, QStringLiteral("Filtered"));
        // When no table was made, the failure message lists the titles of the boxes seen and the
        // last box's text, which is where the program gives its reason.
        QVERIFY2(id != 0, qPrintable(w.world.boxes.Titles().join('|') + (w.world.boxes.Seen().empty() ? QString() : w.world.boxes.Seen().back().text)));
        const QStringList names = Names(w.pod, id);
        QCOMPARE(names.size(), rows);
        if (!oneName.isEmpty()) QVERIFY2(names.contains(oneName), qPrintable(names.join('|')));
        // Tests the ending only for the case-sensitive operator; for the others the second half is
        // true. "Site 1000" is a right answer for "E 1000" although it does not end with that text
        // exactly.
        for (const QString& name : names) QVERIFY(name.endsWith(literal) || op != int(CompareOp::EndsWithCaseSensitive));
    }

    // The value entered for the parameter column is bound in place of "<ASK>"; a cancelled
    // prompt runs with "<ASK>" bound, which matches no row.
    void parameterViewAsksItsValue_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("entered") << true << 1;
        QTest::newRow("cancelled") << false << 0;
    }
    void parameterViewAsksItsValue() {
        QFETCH(bool, answer);
        QFETCH(int, rows);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made));
        w.world.boxes.AnswerAllWithFirstButton();
        AnswerEvery<BigTextDlg> reports([](BigTextDlg* dialog) { dialog->accept(); });
        const VorletID view =
            MakeView(w.pod, made.entry, {"Ask", "sites", {}, 2, CompareOp::Equals, "<ASK>", true});
        w.tab->Connectors().RefreshConnectorList();
        QString title;
        // Answers the value prompt, which opens during the run, so it is set up beforehand. It
        // captures by reference, and the title is checked only after the run has returned.
        TypedModalDriver<CreateValueDlg> prompt([&](CreateValueDlg* dialog) {
            title = dialog->windowTitle();
            if (!answer) return dialog->reject();
            dialog->LineEdit()->setText(QStringLiteral("Côte d'Azur"));
            dialog->accept();
        });
        const VorletID id = RunIntoNewTable(w, view, QStringLiteral("Asked"));
        // Holds in both cases: the prompt must have been shown whether it was then accepted or
        // cancelled.
        QVERIFY(prompt.Done());
        QCOMPARE(title, QStringLiteral("Enter Value for Column: name"));
        // Cancelling the prompt does not cancel the run. A table is made either way, and in the
        // cancelled case it has no rows.
        QVERIFY(id != 0);
        const QStringList names = Names(w.pod, id);
        QCOMPARE(names.size(), rows);
        if (rows == 1) QCOMPARE(names.front(), QStringLiteral("Côte d'Azur"));
    }

    // A view whose remote table is gone fails and leaves no table and no database member;
    // one that names no outside table is refused before anything is made.
    void failedViewLeavesNothing_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("remote table dropped") << "doomed";
        QTest::newRow("no outside table stored") << "";
    }
    void failedViewLeavesNothing() {
        QFETCH(QString, table);
        // A private folder and file, because this test drops a table and the shared sites file
        // must stay as it is for the others.
        QTemporaryDir own;
        const QString file = MakeSites(own.filePath(QStringLiteral("own.db")));
        QVERIFY(!file.isEmpty());
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        // Start would connect to the shared file, so this test sets up its pod itself and has to
        // define the tag too. The key packs the data type into the upper 32 bits and the tag
        // number into the lower 32.
        w.pod->AddTagDefinition(".query.from",
                                (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | Vorlet::kQueryTableTagNumber,
                                true);
        const Fixture made = MakeConnector(w.pod, w.tab->CurrentDatabase(), SqliteParams(file), QStringLiteral("Own"));
        QVERIFY(made.entry);
        const VorletID view =
            MakeView(w.pod, made.entry, {"Gone", table.toStdString(), {}, 0, CompareOp::Equals, "", false});
        QVERIFY(view);
        // Drops the table over a direct SQLite connection after the view has been stored, and
        // closes it before the view runs, so this connection holds no lock on the file by then.
        sqlite3* db = nullptr;
        QVERIFY(sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK);
        QVERIFY(Exec(db, "DROP TABLE doomed"));
        sqlite3_close(db);
        w.tab->Connectors().RefreshConnectorList();
        w.world.boxes.AnswerAllWithFirstButton();
        // Counts are taken just before the run, in two places: the members of the database and,
        // below, the tables of the whole pod. The second catches a table that was made and taken
        // off the list but left behind in the pod.
        const size_t membersBefore = DatabaseMembers(w.pod, w.tab->CurrentDatabase()).size();
        std::vector<VorletRecord> tablesBefore;
        w.pod->ListSets(tablesBefore, SetSubtypes::DBTable);
        // Stands ready in case the save dialog opens. Its Done() is not checked, because the view
        // without an outside table is refused before anything is made.
        auto save = SaveInto(QStringLiteral("Never"));
        // Calls RunView directly, since its result is what tells success from failure; a double
        // click gives none.
        QVERIFY(!w.tab->Connectors().RunView(FindItem(w.tab->ConnectorsTree(), view)));
        // The failure has to be shown to the user, whatever its wording.
        QVERIFY(!w.world.boxes.Seen().empty());
        QCOMPARE(ListedTable(w.pod, w.tab->CurrentDatabase(), "Never"), VorletID(0));
        QCOMPARE(DatabaseMembers(w.pod, w.tab->CurrentDatabase()).size(), membersBefore);
        std::vector<VorletRecord> tablesAfter;
        w.pod->ListSets(tablesAfter, SetSubtypes::DBTable);
        QCOMPARE(tablesAfter.size(), tablesBefore.size());
    }

    // Appending into a keyed table: policy 0 rejects the keys it holds, policy 1 merges them;
    // the rows added and rejected are the ones the insert report shows.
    void appendWithConflictPolicies_data() {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("reportLine");
        // Sites 1 to 100 are already in the table when the full view is appended, so 100 keys
        // collide and 900 rows are new. Both policies end at 1,000 rows and differ in what the
        // report says about those 100.
        QTest::newRow("0 rejects duplicates") << "radioButton_rejectDuplicates" << kSites
                                              << "There were 100 rejected rows (missing or duplicate primary key?)";
        // The empty report line stands for "no rejected rows": merging rows into existing keys
        // must not be reported as a rejection.
        QTest::newRow("1 fills NULL fields") << "radioButton_updateNulls" << kSites << "";
    }
    void appendWithConflictPolicies() {
        QFETCH(QString, policy);
        QFETCH(int, rowsAfter);
        QFETCH(QString, reportLine);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made));
        w.world.boxes.AnswerAllWithFirstButton();
        auto keyed = std::dynamic_pointer_cast<Database::DBTable>(w.pod->CreateDBTable(
            "Keyed",
            {FixtureTables::Column(1, DataType::INTEGER, "id", ColumnConstraints::PrimaryKey),
             FixtureTables::Column(2, DataType::STRING, "name")},
            0, nullptr));
        QVERIFY(keyed);
        const VorletID keyedId = keyed->TableObjectId();
        // The test gives up its own handle before the program works with the table; from here on
        // it goes by the ID.
        keyed.reset();
        // The save dialog is expected to list this table, and it was created straight in the pod,
        // so it has to be added to the tab's database first.
        QVERIFY(w.tab->Services().AddToCurrentDatabase(keyedId));
        // The condition is on column 1, at most 100, and the selection of columns 1 and 2 matches
        // the two columns of the keyed table.
        const VorletID first = MakeView(w.pod, made.entry,
                                        {"First 100", "sites", {1, 2}, 1, CompareOp::LessEqual, "100", false});
        const VorletID all = MakeView(w.pod, made.entry, {"Id and name", "sites", {1, 2}, 0, CompareOp::Equals, "", false});
        w.tab->Connectors().RefreshConnectorList();
        QStringList reports;
        AnswerEvery<BigTextDlg> report([&](BigTextDlg* dialog) {
            reports.append(dialog->TextBrowser()->toPlainText());
            dialog->accept();
        });
        // One append opens two modal dialogs in turn, the choice of table and then the conflict
        // policy, so both drivers are set up before the action runs. The wait at the end lets the
        // fetch finish, so a second append starts on a table no longer in use.
        const auto append = [&](VorletID view, const QString& chosen) {
            auto save = SaveInto(QString(), QStringLiteral("Keyed"));
            TypedModalDriver<DBAppendConflictsDlg> conflicts([chosen](DBAppendConflictsDlg* dialog) {
                dialog->findChild<QRadioButton*>(chosen)->setChecked(true);
                PressOk(dialog);
            });
            SelectOnly(w.tab->ConnectorsTree(), view);
            Trigger(w.tab, "actionSave_Connector_View_to_Table");
            QVERIFY(conflicts.Done());
            QTRY_VERIFY_WITH_TIMEOUT(w.tab->Services().TableUses(keyedId) == 0, 20000);
        };
        append(first, QStringLiteral("radioButton_rejectDuplicates"));
        // Drops what the first append reported, so the checks below see the reports of the second
        // append alone.
        reports.clear();
        append(all, policy);
        auto table = std::dynamic_pointer_cast<Database::DBTable>(w.pod->GetDBTable(keyedId, false));
        QVERIFY(table);
        QCOMPARE(table->RowCount(), uint64_t(rowsAfter));
        // The report may open after the table's use count has reached 0, so it is waited for. When
        // no line is expected the condition is true at once.
        QTRY_VERIFY(reports.size() >= (reportLine.isEmpty() ? 0 : 1));
        if (!reportLine.isEmpty()) QVERIFY2(reports.join('\n').contains(reportLine), qPrintable(reports.join('\n')));
        else QVERIFY2(!reports.join('\n').contains(QStringLiteral("rejected rows")), qPrintable(reports.join('\n')));
    }

    // A view appended to a table of a reopened pod, whose columns nothing has loaded yet:
    // every fetched row arrives with all its cells, and is still whole after another reopen.
    void appendIntoAReopenedTableKeepsEveryCell() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made));
        w.world.boxes.AnswerAllWithFirstButton();
        const VorletID view = MakeView(w.pod, made.entry, {"All", "sites", {}, 0, CompareOp::Equals, "", false});
        QVERIFY(view);
        QStringList expected;
        VorletID keptId = 0;
        {
            // The table handle and the insert context end with this block, so the test holds
            // neither when the pod is closed.
            auto kept = std::dynamic_pointer_cast<Database::DBTable>(w.pod->CreateDBTable("Kept", SiteColumns(), 0, nullptr));
            QVERIFY(kept);
            keptId = kept->TableObjectId();
            RowInsertContext context;
            // IDs 5001 to 5010 lie above the sites' 1 to 1,000, so old and fetched rows can be
            // told apart.
            for (int i = 1; i <= 10; ++i) {
                Value id = Value::FromInt64(5000 + i, DataType::INTEGER);
                Value name = Value::FromText("Old " + std::to_string(i), DataType::STRING);
                Value opened = Value::FromText("2019-12-31", DataType::STRING);
                uint64_t key = 0;
                // Columns 3 and 5 are left out on purpose. These rows must keep their gaps after
                // the append, as in "5001|Old 1||2019-12-31|".
                QVERIFY(kept->InsertRow(&key, {{1, &id}, {2, &name}, {4, &opened}}, &context, nullptr));
                expected.append(QStringLiteral("%1|Old %2||2019-12-31|").arg(5000 + i).arg(i));
            }
            // Writes the rows out before the pod is closed and read again from its file.
            kept->Flush(false);
        }
        QVERIFY(w.tab->Services().AddToCurrentDatabase(keptId));
        expected += SiteRowTexts();
        expected.sort();

        // The pod opened again, as after a restart of the program.
        const auto reopen = [&w] {
            // The old window is destroyed first. Assigning the new one alone would construct it
            // while the old one still had the pod's files open.
            w.window.reset();
            w.window = std::make_unique<VorletBrowser>(QStringList{w.list}, &w.valid);
            if (!w.Start()) return false;
            w.Activate();
            w.tab->Connectors().RefreshConnectorList();
            return true;
        };
        QVERIFY(reopen());
        QStringList reports;
        AnswerEvery<BigTextDlg> report([&](BigTextDlg* dialog) {
            reports.append(dialog->TextBrowser()->toPlainText());
            dialog->accept();
        });
        {
            auto save = SaveInto(QString(), QStringLiteral("Kept"));
            // The view's ID was taken before the pod was reopened and still names the same stored
            // object.
            SelectOnly(w.tab->ConnectorsTree(), view);
            Trigger(w.tab, "actionSave_Connector_View_to_Table");
            // One use right after the action returns shows that the fetch has started and holds
            // the table; the wait below then covers its end.
            QCOMPARE(w.tab->Services().TableUses(keptId), 1);
            QTRY_VERIFY_WITH_TIMEOUT(w.tab->Services().TableUses(keptId) == 0, 20000);
        }
        QVERIFY2(!reports.join('\n').contains(QStringLiteral("rejected")), qPrintable(reports.join('\n')));
        const QStringList fetched = RowTexts(w.pod, keptId);
        // Sizes are compared first, so lost or doubled rows show up as a plain number before the
        // lists are compared.
        QCOMPARE(fetched.size(), expected.size());
        QCOMPARE(fetched, expected);

        // The first comparison could be met by cells still in memory. After this second reopen the
        // rows have to come from the file.
        QVERIFY(reopen());
        QCOMPARE(RowTexts(w.pod, keptId), expected);
    }

    // The table a fetch writes is in use until the fetch ends.
    void targetTableInUseWhileFetching() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made));
        w.world.boxes.AnswerAllWithFirstButton();
        AnswerEvery<BigTextDlg> reports([](BigTextDlg* dialog) { dialog->accept(); });
        const VorletID view = MakeView(w.pod, made.entry, {"All", "sites", {}, 0, CompareOp::Equals, "", false});
        w.tab->Connectors().RefreshConnectorList();
        auto save = SaveInto(QStringLiteral("Busy"));
        // RunView returns while the fetch is still going, so the test can look at the table in
        // between. The test must not run the event loop before the use count is checked.
        QVERIFY(w.tab->Connectors().RunView(FindItem(w.tab->ConnectorsTree(), view)));
        const VorletID table = ListedTable(w.pod, w.tab->CurrentDatabase(), "Busy");
        QVERIFY(table != 0);
        // No event has run since the fetch started: its thread is still held.
        QCOMPARE(w.tab->Services().TableUses(table), 1);
        SelectTable(w.tab, table);
        Trigger(w.tab, "actionDelete_Table");
        // Boxes are answered with their first button, so a question about deleting would be agreed
        // to; what keeps the table is its being in use.
        QVERIFY(w.pod->HasVorlet(table));
        bool refused = false;
        // Looks through all boxes seen, since the refusal need not be the last one.
        for (const auto& box : w.world.boxes.Seen()) refused = refused || box.text.contains(QStringLiteral("is in use"));
        QVERIFY(refused);
        QTRY_VERIFY_WITH_TIMEOUT(w.tab->Services().TableUses(table) == 0, 20000);
        // The same action is tried again once the fetch has ended, and now it must remove the
        // table. That shows the refusal came from the use and not from the table itself.
        w.tab->onUpdateTableList();
        SelectTable(w.tab, table);
        Trigger(w.tab, "actionDelete_Table");
        QVERIFY(!w.pod->HasVorlet(table));
    }

    // Clone, Clone To and Copy To leave the saved password out of the new connector; the
    // original keeps it.
    void copiesCarryNoPassword_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("clone") << "actionClone_Connector";
        QTest::newRow("clone to") << "actionClone_Connector_To";
        QTest::newRow("copy to") << "actionCopy_Connector_To";
    }
    void copiesCarryNoPassword() {
        QFETCH(QString, action);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made, 2, QString::fromLatin1(kSecret)));
        // Makes sure that the secret was really stored. Otherwise the empty password in the copy
        // would be no finding.
        QCOMPARE(StoredFields(w.pod, made.connector).password, QString::fromLatin1(kSecret));
        MakeView(w.pod, made.entry, {"All", "sites", {}, 0, CompareOp::Equals, "", false});
        w.tab->Connectors().RefreshConnectorList();
        w.world.boxes.AnswerAllWithFirstButton();
        SelectOnly(w.tab->ConnectorsTree(), made.entry);
        // For a plain clone the copy lands in the same pod and database. For the other two actions
        // the dialog driver overwrites both variables through its captured references.
        Pod* target = w.pod;
        VorletID targetDatabase = w.tab->CurrentDatabase();
        std::unique_ptr<TypedModalDriver<CloneConnectorDlg>> clone;
        std::unique_ptr<TypedModalDriver<ChoosePodDlg>> choose;
        if (action == QLatin1String("actionClone_Connector")) {
            clone = std::make_unique<TypedModalDriver<CloneConnectorDlg>>([](CloneConnectorDlg* dialog) {
                dialog->findChild<QLineEdit*>(QStringLiteral("cloneNameLineEdit"))->setText(QStringLiteral("Twin"));
                // The original has a view, so cloning with this box ticked takes the path that
                // copies views too.
                dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxCloneViews"))->setChecked(true);
                PressOk(dialog);
            });
        } else {
            choose = std::make_unique<TypedModalDriver<ChoosePodDlg>>([&](ChoosePodDlg* dialog) {
                QListWidget* pods = dialog->PodList();
                for (int i = 0; i < pods->count(); ++i) {
                    // Chooses the second pod, which Start has shown once so that it has the
                    // "Default Database" picked below.
                    if (pods->item(i)->text().startsWith(QStringLiteral("Pod1"))) pods->setCurrentRow(i);
                }
                dialog->ListBox()->setCurrentIndex(dialog->ListBox()->findText(QStringLiteral("Default Database")));
                dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                // Read after OK was pressed, while the driver still has the dialog at hand.
                target = dialog->ChosenPod();
                targetDatabase = dialog->ChosenList();
            });
        }
        Trigger(w.tab, action.toLatin1().constData());
        // Exactly one of the two drivers exists, depending on the action, and its dialog must have
        // appeared.
        QVERIFY(clone ? clone->Done() : choose->Done());
        QVERIFY(target);
        // The new entry: the one in the target database that is not the original.
        std::vector<VorletRecord> members;
        target->GetSetRecords(targetDatabase, members);
        VorletID copyEntry = 0;
        for (const VorletRecord& member : members) {
            // The original is left out by ID only when the target is its own pod. In another pod,
            // an entry found is the copy whatever its ID.
            if (member.type == VorletTypes::Set && member.subtype == SetSubtypes::RemoteDBQuery &&
                (target != w.pod || member.id != made.entry))
                copyEntry = member.id;
        }
        QVERIFY(copyEntry != 0);
        const VorletID copyConnector = ConnectorOf(target, copyEntry);
        QVERIFY(copyConnector != 0);
        const ConnectorFields copied = StoredFields(target, copyConnector);
        // The user name shows that the settings were copied and could be read, which gives the
        // empty password on the next line its meaning.
        QCOMPARE(copied.userName, QStringLiteral("me"));
        QVERIFY(copied.password.isEmpty());
        // The copy must clear the password in the new record and not in the one it was read from.
        QCOMPARE(StoredFields(w.pod, made.connector).password, QString::fromLatin1(kSecret));
        for (const auto& box : w.world.boxes.Seen()) QVERIFY(!box.text.contains(QLatin1String(kSecret)));
    }

    // Export writes no password; the port survives the file and its import.
    void exportLeavesThePasswordOut() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made, 1, QString::fromLatin1(kSecret)));
        const VorletID view = MakeView(w.pod, made.entry, {"All", "sites", {}, 0, CompareOp::Equals, "", false});
        w.tab->Connectors().RefreshConnectorList();
        const QString path = w.world.folder.filePath(QStringLiteral("DBConnectors.json"));
        QStringList asked;
        // Takes the place of the file dialog and notes three strings for each request, in the
        // order caption, folder and filter.
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest& request) {
            asked << request.caption << request.folder << request.filter;
            return QStringList{path};
        });
        w.world.boxes.AnswerAllWithFirstButton();
        // Only a view selected: no connector.
        SelectOnly(w.tab->ConnectorsTree(), view);
        Trigger(w.tab, "actionExport_Connector_To_Json");
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Exported 0 Connectors."));
        SelectOnly(w.tab->ConnectorsTree(), made.entry);
        Trigger(w.tab, "actionExport_Connector_To_Json");
        // Removed as soon as the exports are done, because the answerer refers to local variables
        // of this test.
        Ui::SetFileDialogAnswerer({});
        // Compares the first request only, however many of the two exports asked for a file.
        QCOMPARE(asked.mid(0, 3), (QStringList{QStringLiteral("Export to File"), QStringLiteral("DBConnectors.json"),
                                               QStringLiteral("Json files (*.json)")}));
        QCOMPARE(w.world.boxes.Seen().back().title, QStringLiteral("Export Connector(s)"));
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Exported 1 Connectors."));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // Searches the raw bytes, so the secret would be found under any key; the check below adds
        // that there is no "password" key, not even an empty one.
        QVERIFY(!bytes.contains(kSecret));
        const QJsonArray connectors = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("connectors")).toArray();
        QCOMPARE(connectors.size(), 1);
        QVERIFY(!connectors[0].toObject().contains(QStringLiteral("password")));
        std::vector<VorletID> imported;
        // Imports into the same pod, next to the original. The returned count and the IDs in the
        // list belong to the newly made entries, from which ConnectorOf leads to the settings.
        QCOMPARE(LoadConnectorsJson(path, imported, w.pod), 1);
        const ConnectorFields back = StoredFields(w.pod, ConnectorOf(w.pod, imported.front()));
        QCOMPARE(back.port, 5433);
        QVERIFY(back.password.isEmpty());
    }

    // Rename names the entry, not the connection inside its record; delete takes an entry out
    // of the database only when its object went.
    void renameAndDelete() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        Fixture made;
        QVERIFY(Start(w, &made));
        const VorletID view = MakeView(w.pod, made.entry, {"All", "sites", {}, 0, CompareOp::Equals, "", false});
        w.tab->Connectors().RefreshConnectorList();
        SelectOnly(w.tab->ConnectorsTree(), made.entry);
        QString title;
        TypedModalDriver<GetStringDlg> rename([&](GetStringDlg* dialog) {
            title = dialog->windowTitle();
            // Finds the line edit by type alone.
            dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Renamed"));
            dialog->accept();
        });
        Trigger(w.tab, "actionRename_Connector");
        QVERIFY(rename.Done());
        QCOMPARE(title, QStringLiteral("Rename connector: Sites"));
        // The stored name and the tree's text are checked separately, so a rename that reached
        // only one of them fails.
        QCOMPARE(QString::fromStdString(w.pod->GetVorletName(made.entry)), QStringLiteral("Renamed"));
        QCOMPARE(FindItem(w.tab->ConnectorsTree(), made.entry)->text(0), QStringLiteral("Renamed"));
        // "Local SQLite" is the connection name inside the record, set from the parameters when
        // the connector was made; "Sites" was the name of the objects around it.
        QCOMPARE(StoredFields(w.pod, made.connector).connectorName, QStringLiteral("Local SQLite"));

        // "No" keeps everything.
        w.world.boxes.Answer(QMessageBox::No);
        SelectOnly(w.tab->ConnectorsTree(), view);
        Trigger(w.tab, "actionDelete_Connector");
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Delete all selected items?"));
        QVERIFY(w.pod->HasVorlet(view));
        // From here on questions are answered with their first button, and the same deletion that
        // "No" stopped must go through.
        w.world.boxes.AnswerAllWithFirstButton();
        SelectOnly(w.tab->ConnectorsTree(), view);
        Trigger(w.tab, "actionDelete_Connector");
        QVERIFY(!w.pod->HasVorlet(view));
        // The entry stays when its last view is deleted.
        QCOMPARE(FindItem(w.tab->ConnectorsTree(), made.entry)->childCount(), 0);
        SelectOnly(w.tab->ConnectorsTree(), made.entry);
        Trigger(w.tab, "actionDelete_Connector");
        QVERIFY(!w.pod->HasVorlet(made.entry));
        // Deleting the entry must take its connector along; the database does not list the
        // connector itself, so it would otherwise stay behind unseen.
        QVERIFY(!w.pod->HasVorlet(made.connector));
        // Checks the database's member list as well as the objects, since a member whose object is
        // gone would be a dangling ID.
        QVERIFY(!Holds(DatabaseMembers(w.pod, w.tab->CurrentDatabase()), made.entry));
        QCOMPARE(w.tab->ConnectorsTree()->topLevelItemCount(), 0);
    }
};

VB_APP_TEST(ConnectorsTreeTest)
#include "ConnectorsTreeTest.moc"
