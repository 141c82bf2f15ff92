// The outside table selector: its lists and columns, kinds kept by the driver's types,
// distinct names after the 49-byte cut, one view per table however it was selected, only
// the shown page's selection, a cancelled query dialog, a view fetched into a table, the
// password prompt, a failed connection, and no registration left behind.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "ModalDriver.h"
#include "engine/database/DBQuery.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/DBTableVorlets.h"
#include "ui/database_dialogs/connectors/ConnectorWorld.h"
#include "ui/database_dialogs/connectors/DBPasswordDlg.h"
#include "ui/database_dialogs/connectors/RemoteCatalog.h"
#include "ui/database_dialogs/connectors/RemoteDbConnection.h"
#include "ui/database_dialogs/connectors/RemoteTableSelectorDlg.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"

using namespace ConnectorWorld;
using namespace OdbcFixture;

namespace {

// Both names share their first 49 bytes, up to and including "limit", so a plain cut at 49 would
// give two columns the same name. The second therefore becomes its first 47 bytes plus "_2", which
// ends in "lim_2" and is again 49 bytes long.
const std::string kLongA = "a_column_name_well_past_the_forty_nine_byte_limit_first";
const std::string kLongB = "a_column_name_well_past_the_forty_nine_byte_limit_second";

// The statements are chained with &&, so the first failure stops the rest and makes the whole
// result false. The column order of sales and the three rows of "Order Details" are checked by
// number and value in the tests below. The view big_sales gives the Views page its one entry.
bool FillFixture(sqlite3* db) {
    return Exec(db, "CREATE TABLE sales(id INTEGER, region TEXT, amount REAL, sold DATETIME, " + kLongA + " TEXT, " +
                        kLongB + " TEXT)") &&
           Exec(db, "INSERT INTO sales VALUES (1, 'North', 12.5, '2024-01-02 10:00:00', 'a', 'b')") &&
           Exec(db, "CREATE TABLE \"Order Details\"(\"Order ID\" INTEGER, \"Unit Price\" REAL, Product TEXT, "
                    "Shipped DATE)") &&
           Exec(db, "INSERT INTO \"Order Details\" VALUES (1, 2.75, 'Tea', '2024-01-02'), (2, 10.5, 'Coffee', "
                    "'2024-03-04'), (3, 0.125, 'Milk', NULL)") &&
           Exec(db, "CREATE VIEW big_sales AS SELECT id, amount FROM sales WHERE amount > 10");
}

// Keeps the order of the tree, so a comparison with a plain list also checks how the entries are
// sorted.
QStringList TopTexts(QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// The children as the sorted tree shows them.
QStringList ChildTexts(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
}

// Takes its list by value because QStringList::sort works in place, which lets a test sort a
// temporary inside a comparison.
QStringList Sorted(QStringList texts) {
    texts.sort();
    return texts;
}

// Without Qt::MatchRecursive, findItems looks at top-level items alone, so a column with the same
// text as a table is not returned. No match gives nullptr, which the callers below use without a
// check, so the text must be one the fixture has.
QTreeWidgetItem* TopItem(QTreeWidget* tree, const QString& text) {
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// A connector and its view set, made as the connector dialog makes them.
VorletID MakeViewSet(Pod& pod) {
    // One spec serves both objects: type and subtype are changed for the set, while class and name
    // carry over from the connector.
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Connector;
    spec.subtype = ConnectorSubtypes::DatabaseConnector;
    spec.name = "Local SQLite";
    std::unique_ptr<Vorlet::Vorlet> connector = pod.CreateVorlet(spec);
    // Zero stands for failure here and in the last line, where the set must also have the expected
    // type and accept the connector.
    if (!connector) return 0;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::RemoteDBQuery;
    std::unique_ptr<Vorlet::Vorlet> set = pod.CreateVorlet(spec);
    auto* views = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(set.get());
    return views && views->SetConnector(connector->Id()) ? views->Id() : 0;
}

// The query dialogs the selector runs, played in turn: a name accepts, an empty text cancels.
class QueryDialogs {
public:
    // Arms the first driver at once, so the object has to exist before PressSetUpView, whose click
    // runs the query dialogs before it returns.
    explicit QueryDialogs(QStringList answers) : answers(std::move(answers)) { Next(); }
    int Seen() const { return seen; }
    // Called while the dialog to be cancelled is still open, which lets a test look at the pod
    // before the cancel takes its objects away.
    std::function<void()> onCancel;

private:
    // Each driver plays one dialog and arms its successor at the end of its own callback. Because
    // that callback is still running, the old driver must not be destroyed here, so the drivers
    // pile up in the vector until this object goes.
    void Next() {
        drivers.push_back(std::make_unique<TypedModalDriver<CreateDBQueryDlg>>([this](CreateDBQueryDlg* d) {
            // A dialog beyond the list gets an empty answer and is cancelled. An unexpected extra
            // dialog therefore does not hang the test but shows up as a higher Seen().
            const QString answer = seen < answers.size() ? answers[seen] : QString();
            ++seen;
            QCOMPARE(d->windowTitle(), QStringLiteral("Create Remote Database View"));
            if (answer.isEmpty()) {
                if (onCancel) onCancel();
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
            } else {
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_QueryName"))->setText(answer);
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
            }
            Next();
        }));
    }
    QStringList answers;
    int seen = 0;
    // The callbacks capture this. Declared last, the vector is destroyed first, so no driver
    // outlives the answers and the counter it uses.
    std::vector<std::unique_ptr<TypedModalDriver<CreateDBQueryDlg>>> drivers;
};

// ConnectorRegistrations of the test connector still in Qt's list.
int ConnectorRegistrations() {
    int n = 0;
    // The bool counts as 0 or 1. Qt's list of names is process-wide, so a connection left over
    // from an earlier test would be counted as well.
    for (const QString& name : QSqlDatabase::connectionNames()) n += name.startsWith(QStringLiteral("Local SQLite#"));
    return n;
}

}  // namespace

// The two database files are made once and shared, and each test that opens the selector gets a
// fresh Selector with its own pod. What a test sets up must follow the order of the dialog's work:
// box answers and the password driver before Open, query dialog drivers before PressSetUpView.
class RemoteTableSelectorTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir folder;
    QString fixture, three;

    // The dialog is given pointers to the pod, the view set and params, which live in the same
    // struct. Members are destroyed in reverse order, so keeping dialog last makes it go before
    // the things it points to.
    struct Selector {
        World world;
        VorletID viewSetId = 0;
        std::unique_ptr<Vorlet::Vorlet> viewSetHandle;
        ConnectionParams params;
        std::unique_ptr<RemoteTableSelectorDlg> dialog;

        QTreeWidget* Tables() const { return dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Tables")); }
        QTreeWidget* Views() const { return dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Views")); }
        Vorlet::RemoteDBQueryVorlet* ViewSet() const {
            // Gives nullptr if the handle is empty or holds another type. ViewIds and the tests
            // use the result without a check, so they depend on MakeViewSet having succeeded.
            return dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(viewSetHandle.get());
        }
        // The views (queries) of the set.
        std::vector<VorletID> ViewIds() const {
            std::vector<VorletID> ids;
            ViewSet()->GetMembers(ids);
            const VorletID connector = ViewSet()->GetConnector();
            // The connector is itself a member of the set, so it is taken out and the queries
            // remain. A set with one view thus gives one id, and a fresh set gives none.
            ids.erase(std::remove(ids.begin(), ids.end(), connector), ids.end());
            return ids;
        }
        bool PressSetUpView() const {
            // The dialog has to be visible first, or the isVisible() test below would say nothing
            // about whether the click closed it. By the time the click returns the query dialogs
            // have been played. A press that is refused or cancelled leaves the dialog on screen
            // and gives false.
            dialog->show();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
            return !dialog->isVisible() && dialog->result() == QDialog::Accepted;
        }
    };

    // Builds the selector on the heap so that the addresses handed to the dialog stay valid when
    // the pointer is returned. The dialog's constructor already connects and may show an error box
    // or the password prompt, so whatever answers those has to be in place before this is called.
    std::unique_ptr<Selector> Open(const ConnectionParams& params) {
        auto s = std::make_unique<Selector>();
        s->viewSetId = MakeViewSet(*s->world.pod);
        s->viewSetHandle = s->world.pod->GetVorlet(s->viewSetId, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
        // The dialog works on this copy, not on the caller's parameters, so a test that wants to
        // see what the dialog did to them must look at s->params.
        s->params = params;
        s->dialog = std::make_unique<RemoteTableSelectorDlg>(s->world.pod.get(), s->ViewSet(), &s->params);
        return s;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(RegisterSqliteDriver());
        fixture = MakeSqliteFile(folder.filePath(QStringLiteral("fixture.db")), FillFixture);
        three = MakeSqliteFile(folder.filePath(QStringLiteral("three.db")), [](sqlite3* db) {
            return Exec(db, "CREATE TABLE t1(a INTEGER)") && Exec(db, "CREATE TABLE t2(b TEXT)") &&
                   Exec(db, "CREATE TABLE t3(c REAL)");
        });
        QVERIFY(!fixture.isEmpty() && !three.isEmpty());
    }

    // Integers of different width and sign share one kind, and so do float and double. A time of
    // day and raw bytes have no kind of their own and become text.
    void fieldKinds_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::newRow("int") << int(QVariant::Int) << int(DataType::INTEGER);
        QTest::newRow("unsigned") << int(QVariant::UInt) << int(DataType::INTEGER);
        QTest::newRow("64-bit") << int(QVariant::LongLong) << int(DataType::INTEGER);
        QTest::newRow("double") << int(QVariant::Double) << int(DataType::DOUBLE);
        // QVariant::Type has no enumerator for float, so the number comes from QMetaType, which
        // uses the same numbering. The test casts it back to QVariant::Type.
        QTest::newRow("float") << int(QMetaType::Float) << int(DataType::DOUBLE);
        QTest::newRow("date") << int(QVariant::Date) << int(DataType::DATETIME);
        QTest::newRow("date-time") << int(QVariant::DateTime) << int(DataType::DATETIME);
        QTest::newRow("bool") << int(QVariant::Bool) << int(DataType::BOOLEAN);
        QTest::newRow("text") << int(QVariant::String) << int(DataType::STRING);
        QTest::newRow("time of day") << int(QVariant::Time) << int(DataType::STRING);
        QTest::newRow("bytes") << int(QVariant::ByteArray) << int(DataType::STRING);
    }
    void fieldKinds() {
        QFETCH(int, type);
        QTEST(int(DataTypeOfField(static_cast<QVariant::Type>(type))), "kind");
    }

    // The fallback statement's quoting, as the driver runs it, for names that need it.
    void fallbackStatementQuotesOddNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("a blank") << "Order Details";
        QTest::newRow("a quote inside") << "we\"ird";
        QTest::newRow("starts with a quote") << "\"quoted";
        QTest::newRow("a dot") << "a.b";
        QTest::newRow("a keyword") << "select";
    }
    void fallbackStatementQuotesOddNames() {
        QFETCH(QString, name);
        // The table is created with quoting done by hand, independently of QuotedTableName, so an
        // error there cannot cancel itself out. The loop doubles inner quotes and the closing
        // quote is in the SQL text: we"ird becomes "we""ird". Unquoted, a.b would mean table b in
        // a database called a.
        const QString file = MakeSqliteFile(folder.filePath(QStringLiteral("odd.db")), [&](sqlite3* db) {
            std::string quoted = "\"";
            for (char c : name.toStdString()) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            return Exec(db, "CREATE TABLE " + quoted + "\"(v INTEGER)") &&
                   Exec(db, "INSERT INTO " + quoted + "\" VALUES (7)");
        });
        QVERIFY(!file.isEmpty());
        {
            // The enclosing block ends the life of db and query before removeDatabase is called,
            // because Qt warns about a connection that is still in use when it is removed.
            const ConnectionSettings settings = SettingsOf(SqliteParams(file), QStringLiteral("odd names"));
            QSqlDatabase db = QSqlDatabase::addDatabase(settings.driverName, settings.registrationName);
            db.setDatabaseName(settings.databaseName);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral("SELECT * FROM %1 LIMIT 1;").arg(QuotedTableName(db.driver(), name))),
                     qPrintable(query.lastError().text()));
            QVERIFY(query.next());
            // The 7 was stored in the oddly named table, so reading it back shows that the quoted
            // name reached that very table and not merely that the statement parsed.
            QCOMPARE(query.value(0).toInt(), 7);
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("odd names"));
    }

    void listsAndColumnsOnExpand() {
        BoxScript boxes;
        auto s = Open(SqliteParams(fixture));
        QCOMPARE(s->dialog->windowTitle(), QStringLiteral("Remote Table Selector"));
        QCOMPARE(s->dialog->findChild<QLabel*>(QStringLiteral("label_Tables"))->text(),
                 QStringLiteral("Database:  Local SQLite"));
        QCOMPARE(TopTexts(s->Tables()), (QStringList{"Order Details", "sales"}));
        QCOMPARE(TopTexts(s->Views()), QStringList{"big_sales"});
        QTreeWidgetItem* details = TopItem(s->Tables(), QStringLiteral("Order Details"));
        // Before it is opened, a table has a single blank child as a placeholder, which makes the
        // item expandable. The column names replace it on expansion.
        QCOMPARE(ChildTexts(details), QStringList{" "});
        details->setExpanded(true);
        // The columns are listed by name: "Unit Price" is the second column of the table but comes
        // last here.
        QCOMPARE(ChildTexts(details), (QStringList{"Order ID", "Product", "Shipped", "Unit Price"}));
        QTreeWidgetItem* sales = TopItem(s->Tables(), QStringLiteral("sales"));
        sales->setExpanded(true);
        // Both long names are 49 bytes here. The first is simply cut, while the second would then
        // be a duplicate and gets its "_2" ending within the same limit.
        QCOMPARE(ChildTexts(sales), Sorted({"id", "region", "amount", "sold", QString::fromStdString(kLongA.substr(0, 49)),
                                            QString::fromStdString(kLongB.substr(0, 47) + "_2")}));
        QTreeWidgetItem* view = TopItem(s->Views(), QStringLiteral("big_sales"));
        view->setExpanded(true);
        QCOMPARE(ChildTexts(view), (QStringList{"amount", "id"}));
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    // A table and one of its columns selected: one view, its columns typed by the driver.
    void aTableAndItsColumnMakeOneView() {
        BoxScript boxes;
        auto s = Open(SqliteParams(fixture));
        QTreeWidgetItem* sales = TopItem(s->Tables(), QStringLiteral("sales"));
        sales->setExpanded(true);
        sales->setSelected(true);
        // The child is a column of the table selected just above, so both selections must fold
        // into one view. If they were handled separately, Seen() would be 2 and the set would hold
        // two views.
        sales->child(2)->setSelected(true);
        QueryDialogs dialogs({QStringLiteral("Sales view")});
        QVERIFY(s->PressSetUpView());
        QCOMPARE(dialogs.Seen(), 1);
        const std::vector<VorletID> views = s->ViewIds();
        QCOMPARE(views.size(), size_t(1));
        QVERIFY(s->ViewSet()->GetConnector() != 0);
        QCOMPARE(QString::fromStdString(s->world.pod->GetVorletName(views[0])), QStringLiteral("Sales view"));
        // Reads the view back from the pod by its id, so the checks below cover what was stored
        // and not what the dialogs held in memory.
        DBQuery query(s->world.pod.get(), 0, {}, views[0]);
        QCOMPARE(query.SourceTableName(), std::string("sales"));
        QCOMPARE(query.Name(), std::string("Sales view"));
        const std::vector<ColumnRecord>& columns = query.Columns();
        QCOMPARE(columns.size(), size_t(6));
        // The kinds follow the order in which the table declares its columns: id, region, amount,
        // sold and the two long names. The sorted order of the tree has no effect on the view.
        const DataType kinds[] = {DataType::INTEGER, DataType::STRING, DataType::DOUBLE, DataType::DATETIME,
                                  DataType::STRING, DataType::STRING};
        for (size_t i = 0; i < columns.size(); ++i) {
            // Column numbers start at 1, so the record at index 0 has number 1.
            QCOMPARE(columns[i].number, uint32_t(i + 1));
            QCOMPARE(int(columns[i].dataType), int(kinds[i]));
        }
        QCOMPARE(columns[5].Name(), kLongB.substr(0, 47) + "_2");
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    void onlyTheShownPageCounts() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        auto s = Open(SqliteParams(fixture));
        // This selection stays in place after the switch to the Views page. The press must still
        // act as if nothing were selected, show the box and create no view.
        TopItem(s->Tables(), QStringLiteral("sales"))->setSelected(true);
        s->dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        QVERIFY(!s->PressSetUpView());
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("No Table or View Selected")});
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Select an item from the list."));
        QVERIFY(s->ViewIds().empty());
        TopItem(s->Views(), QStringLiteral("big_sales"))->setSelected(true);
        // Created only now because the refused press above must not reach a query dialog. The
        // table is still selected on the hidden page, yet one dialog and one view of big_sales are
        // expected.
        QueryDialogs dialogs({QStringLiteral("Big")});
        QVERIFY(s->PressSetUpView());
        QCOMPARE(dialogs.Seen(), 1);
        const std::vector<VorletID> views = s->ViewIds();
        QCOMPARE(views.size(), size_t(1));
        QCOMPARE(DBQuery(s->world.pod.get(), 0, {}, views[0]).SourceTableName(), std::string("big_sales"));
    }

    // The second of three query dialogs cancelled: the first view stays, nothing of the
    // second does, the third is not asked and the selector stays open.
    void cancelInTheSecondOfThree() {
        BoxScript boxes;
        auto s = Open(SqliteParams(three));
        QCOMPARE(TopTexts(s->Tables()), (QStringList{"t1", "t2", "t3"}));
        for (const char* name : {"t1", "t2", "t3"}) TopItem(s->Tables(), QLatin1String(name))->setSelected(true);
        QueryDialogs dialogs({QStringLiteral("first"), QString(), QStringLiteral("third")});
        uint64_t withSecond = 0;
        // Taken while the second dialog is open, when the pod already holds objects for that view.
        // The later count, made with the same argument, must be lower, which shows that cancelling
        // removed them while the first view stayed.
        dialogs.onCancel = [&] { withSecond = s->world.pod->GetVorletCount(5); };
        QVERIFY(!s->PressSetUpView());
        QVERIFY(s->dialog->isVisible());
        // Three answers were prepared but two dialogs were seen, so the cancel ended the run
        // before t3 was asked about.
        QCOMPARE(dialogs.Seen(), 2);
        const std::vector<VorletID> views = s->ViewIds();
        QCOMPARE(views.size(), size_t(1));
        QCOMPARE(QString::fromStdString(s->world.pod->GetVorletName(views[0])), QStringLiteral("first"));
        QVERIFY(withSecond > 0);
        QVERIFY2(s->world.pod->GetVorletCount(5) < withSecond, "the cancelled view's objects are gone");
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    // The view of "Order Details", run as the databases tab runs it: its rows in a table,
    // the REAL column with its fractions and the DATE column as date-times.
    void aViewOfAnOddNameFetchesItsRows() {
        BoxScript boxes;
        auto s = Open(SqliteParams(fixture));
        TopItem(s->Tables(), QStringLiteral("Order Details"))->setSelected(true);
        QueryDialogs dialogs({QStringLiteral("Details")});
        QVERIFY(s->PressSetUpView());
        const std::vector<VorletID> views = s->ViewIds();
        QCOMPARE(views.size(), size_t(1));
        DBQuery view(s->world.pod.get(), 0, {}, views[0]);
        // The table is built from the view's own columns, so the fetched values must fit the kinds
        // the selector derived from the driver's types.
        auto table = std::dynamic_pointer_cast<Database::DBTable>(
            s->world.pod->CreateDBTable("Details", view.Columns(), 0, nullptr));
        QVERIFY(table);
        RecordingHost host;
        ConnectionParams params = SqliteParams(fixture);
        // A separate connection from the one the selector opened, with its own parameters and a
        // host that records the statistics when the fetch is done.
        RemoteDbConnection connection(s->world.pod.get(), &params, &host);
        QVERIFY(connection.Open());
        const RemoteStatement statement = StatementOfQuery(view, 0, nullptr);
        // On failure the message shows the statement and, if a box appeared, its text. The check
        // for an empty list keeps Seen()[0] from being read when there was none.
        QVERIFY2(connection.RunRemoteQuery(table, statement, 0, 0),
                 qPrintable(statement.text + QLatin1Char(' ') + (boxes.Seen().empty() ? QString() : boxes.Seen()[0].text)));
        QTRY_VERIFY(host.stats);
        QCOMPARE(table->RowCount(), 3u);
        QCOMPARE(host.stats->invalidValues.load(), 0u);
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        // Prices are keyed by Order ID because the order of the row keys is not something to rely
        // on.
        std::map<int64_t, double> prices;
        int shipped = 0;
        for (uint64_t key : keys) {
            prices[table->GetRowValue(1, key)->ToInt64()] = table->GetRowValue(2, key)->ToDouble();
            // Column 4 is Shipped, after Order ID, Unit Price and Product. The Milk row has no
            // date, and the test accepts either a null pointer or a null value for it, so two of
            // the three rows are counted.
            const std::unique_ptr<Value> when = table->GetRowValue(4, key);
            if (when && !when->IsNull()) {
                QCOMPARE(int(when->Type()), int(DataType::DATETIME));
                ++shipped;
            }
        }
        // The prices 2.75, 10.5 and 0.125 have exact binary forms, so comparing the doubles for
        // equality holds. A price without such a form could need a tolerance.
        QCOMPARE(prices, (std::map<int64_t, double>{{1, 2.75}, {2, 10.5}, {3, 0.125}}));
        QCOMPARE(shipped, 2);
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    void thePromptedPasswordIsUsedOnceAndKeptNowhere_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("answered") << true;
        QTest::newRow("cancelled: connects without") << false;
    }
    void thePromptedPasswordIsUsedOnceAndKeptNowhere() {
        QFETCH(bool, accept);
        BoxScript boxes;
        const QString secret = QStringLiteral("once-only-secret");
        ConnectionParams params = SqliteParams(fixture);
        params.userName = QStringLiteral("u1");
        // Must exist before Open, since the selector asks for the password while it is being
        // constructed.
        TypedModalDriver<DBPasswordDlg> prompt([&](DBPasswordDlg* d) {
            QCOMPARE(d->findChild<QGroupBox*>()->title(), QStringLiteral("Enter password for user:  u1"));
            // The text is typed in the cancelled case as well, so that row also shows that a
            // password left in a cancelled prompt is not kept.
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_Password"))->setText(secret);
            const char* button = accept ? "okButton" : "cancelButton";
            QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        });
        auto s = Open(params);
        // Confirms that the prompt did appear. Without it, the checks inside the driver could be
        // skipped unnoticed.
        QVERIFY(prompt.Done());
        // The lists are filled in both cases, so a cancelled prompt does not stop the selector
        // from connecting.
        QCOMPARE(TopTexts(s->Tables()), (QStringList{"Order Details", "sales"}));
        QCOMPARE(s->params.password, QString());
        QCOMPARE(ConnectorRegistrations(), 1);
        // topLevelWidgets also returns hidden windows, so a closed prompt that still exists with
        // the password in its field would be found here.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QLineEdit* edit : top->findChildren<QLineEdit*>()) QVERIFY(edit->text() != secret);
        }
        // The selector keeps its connection registered for as long as it lives, one until here,
        // and destroying it must bring the count to zero.
        s->dialog.reset();
        QCOMPARE(ConnectorRegistrations(), 0);
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    void aConnectionThatDoesNotOpen() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        ConnectionParams params = SqliteParams(fixture);
        params.odbcDriver = QStringLiteral("No Such Driver");
        // The failure is reported from inside the constructor, yet the dialog is still built and
        // usable, with both lists empty.
        auto s = Open(params);
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Open database")});
        // The selector words its failure differently from RemoteDbConnection::TestConnection,
        // whose text starts with "Driver QODBC: ".
        QVERIFY(!boxes.Seen()[0].text.startsWith(QStringLiteral("Driver ")));
        QCOMPARE(s->Tables()->topLevelItemCount(), 0);
        QCOMPARE(s->Views()->topLevelItemCount(), 0);
        // Clears the record so that the next comparison of titles sees just the box from the
        // button press.
        boxes.Clear();
        QVERIFY(!s->PressSetUpView());
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("No Table or View Selected")});
        s->dialog.reset();
        QCOMPARE(ConnectorRegistrations(), 0);
    }
};

VB_APP_TEST(RemoteTableSelectorTest)
#include "RemoteTableSelectorTest.moc"
