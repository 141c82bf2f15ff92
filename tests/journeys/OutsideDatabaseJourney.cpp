// An outside SQLite database reached through the ODBC connector: the connector made in its
// dialog, a view of one table set up, the view fetched into a new table of the pod, the table's
// rows shown; the pod, reopened, holds them.

#include <QComboBox>
#include <QTreeWidget>
#include <QtTest>

#include "AppTests.h"
#include "Journey.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_dialogs/OdbcFixture.h"
#include "ui/result_grid/DBQueryTreeView.h"

using namespace Journeys;

namespace {

// Checks that rows of a foreign database arrive complete in a pod's file. Name() supplies the text
// both for the inserted rows and for the expected list, which is compared twice: with the pane's
// column and, once the window is closed, with values read through the engine. Each dialog's answer
// is queued before the action that opens the dialog, since AllDone() is asked as soon as that
// action returns. The table's id is taken from the tree before Close(), because the reopened pod
// is searched by it.
constexpr int kRows = 40;

QString Name(int id) { return QStringLiteral("Site %1").arg(id); }

}  // namespace

class OutsideDatabaseJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fetchATableThroughTheConnector() {
        if (!OdbcFixture::RegisterSqliteDriver()) QSKIP("the SQLite ODBC driver is not installed");
        World world;
        const QString file = OdbcFixture::MakeSqliteFile(world.Path(QStringLiteral("outside.db")), [](sqlite3* db) {
            if (!OdbcFixture::Exec(db, "CREATE TABLE sites(id INTEGER PRIMARY KEY, name TEXT)")) return false;
            // Ids run from 1 to kRows inclusive, the same range the expected list is built from;
            // the first failing statement ends the fill.
            for (int id = 1; id <= kRows; ++id)
                if (!OdbcFixture::Exec(db, "INSERT INTO sites VALUES (" + std::to_string(id) + ", '" +
                                               Name(id).toStdString() + "')"))
                    return false;
            return true;
        });
        QVERIFY(!file.isEmpty());
        QVERIFY(world.Start());
        auto* tab = world.ShowTabAs<DatabasesTab>(QStringLiteral("Databases"));
        QVERIFY(tab);
        auto* connectors = tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_connectors"));
        QVERIFY(connectors);

        // Create Connector...: the fields as the connector's README tells a user to type them.
        Dialogs dialogs;
        // A QVERIFY that fails in a step returns from the lambda only, not from the test. The
        // dialog then stays open, is rejected and counted, and the AllDone() check after the
        // trigger stops the journey.
        dialogs.Expect(QStringLiteral("Database Connector"), [&](QDialog* d) {
            Type(Labelled(d, QStringLiteral("Name of Connector:")), QStringLiteral("Sites"));
            QVERIFY(Choose(LabelledAs<QComboBox>(d, QStringLiteral("Driver:")), QStringLiteral("QODBC")));
            Type(Labelled(d, QStringLiteral("ODBC Driver Name:")), QStringLiteral("SQLite3"));
            Type(Labelled(d, QStringLiteral("Host Name:")), QStringLiteral("localhost"));
            // The driver's options travel in the database name field, after the file path and a
            // semicolon.
            Type(Labelled(d, QStringLiteral("Database Name:")), file + QStringLiteral(";BigInt=1;StepAPI=1"));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        QVERIFY(Trigger(connectors, QStringLiteral("Create Connector...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        QTreeWidgetItem* entry = TopItem(connectors, QStringLiteral("Sites"));
        QVERIFY(entry);

        // Create View...: the table "sites", all its columns.
        ClickItem(connectors, entry);
        dialogs.Expect(QStringLiteral("Remote Table Selector"), [](QDialog* d) {
            auto* tables = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Tables"));
            QVERIFY(tables);
            JOURNEY_WAIT(TopItem(tables, QStringLiteral("sites")), "the outside table listed", 10000);
            ClickItem(tables, TopItem(tables, QStringLiteral("sites")));
            QVERIFY(Click(d, QStringLiteral("Set up View...")));
        });
        // Queued together with the selector's step, because the one "Create View..." trigger below
        // leads through both dialogs.
        dialogs.Expect(QStringLiteral("Create Remote Database View"), [](QDialog* d) {
            Type(Labelled(d, QStringLiteral("Query name:")), QStringLiteral("All sites"));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        QVERIFY(Trigger(connectors, QStringLiteral("Create View...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        // Looked up afresh, so the check does not depend on the tree having kept its earlier
        // items.
        entry = TopItem(connectors, QStringLiteral("Sites"));
        QVERIFY(entry && entry->childCount() == 1);
        QCOMPARE(entry->child(0)->text(0), QStringLiteral("All sites"));

        // The view double-clicked: fetched into a new table.
        dialogs.Expect(QStringLiteral("Save To Database Table"), [](QDialog* d) {
            QAbstractButton* asNew = Button(d, QStringLiteral("Save To New Table:"));
            // The new-table choice must already be the dialog's default; the step only fills the
            // field beside it.
            QVERIFY(asNew && asNew->isChecked());
            Type(Next(asNew), QStringLiteral("Fetched sites"));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        DoubleClickItem(connectors, entry->child(0));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        QCOMPARE(world.Boxes().Titles(), QStringList{});
        QTreeWidget* tables = tab->TablesTree();
        JOURNEY_WAIT(TopItem(tables, QStringLiteral("Fetched sites")), "the fetched table listed", 20000);
        // A missing or non-numeric value converts to 0, which the next check refuses.
        const VorletID id = TopItem(tables, QStringLiteral("Fetched sites"))->data(0, Qt::UserRole).toULongLong();
        QVERIFY(id != 0);

        // Its rows, double-clicked into the pane, once the fetch ended.
        auto* pane = tab->ActivePane();
        QVERIFY(pane);
        QStringList shown;
        // Each poll double-clicks the table again and rereads the name column, because a table
        // opened while the fetch still runs can show fewer than 40 rows.
        JOURNEY_WAIT(([&] {
                         tables->clearSelection();
                         DoubleClickItem(tables, TopItem(tables, QStringLiteral("Fetched sites")));
                         shown = ViewTexts(pane, 1);
                         return shown.size() == kRows;
                     }()),
                     "the fetched rows in the pane", 20000);
        QStringList expected;
        for (int id = 1; id <= kRows; ++id) expected.append(Name(id));
        // Both lists are sorted as text, so "Site 10" comes before "Site 2" in each and the order
        // of the rows does not matter.
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
        QCOMPARE(world.Boxes().Unanswered(), 0);

        world.Close();
        std::unique_ptr<Pod> pod = world.Reopen(QStringLiteral("Pod0"));
        QVERIFY(pod);
        auto table = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(id, false));
        QVERIFY(table && table->LoadColumns({}));
        QCOMPARE(table->RowCount(), uint64_t(kRows));
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        QStringList stored;
        // The names are under column 2 here, but at index 1 in the pane's view. A row without a
        // value is skipped, which leaves the list short and fails the comparison.
        for (uint64_t key : keys)
            if (std::unique_ptr<Value> v = table->GetRowValue(2, key)) stored.append(QString::fromStdString(v->Text()));
        stored.sort();
        QCOMPARE(stored, expected);
    }
};

VB_APP_TEST(OutsideDatabaseJourney)
#include "OutsideDatabaseJourney.moc"
