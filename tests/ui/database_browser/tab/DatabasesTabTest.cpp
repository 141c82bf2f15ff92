// The databases tab's frame: its registration, the database combo, the pane layouts and the
// active pane, the tree menus, and the two tree widgets' drags and drops.

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "app/common/GetStringDlg.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include <QListWidget>
#include "engine/database/DBResultSet.h"
#include "program/Registration.h"
#include "ui/database_browser/tab/DBTableTreeWidgets.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {

// Each test that opens the tab hands this index to its fixture, so it has to follow the tab's
// place in that table.
constexpr int kDatabasesSubTabPosition = 7;  // in the domain tab's sub-tab table

// mimeData and dropMimeData are protected in QTreeWidget; the using-declarations make them public
// so that a test can call them without a real drag. Nothing is overridden, so the calls reach the
// functions of Tree.
template <typename Tree>
struct OpenTree : Tree {
    using Tree::dropMimeData;
    using Tree::mimeData;
};

// The texts come in index order, so comparing the list also checks the order of the entries.
QStringList ComboTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts.append(combo->itemText(i));
    return texts;
}

// The driver has to exist before the click, because the click runs the modal dialog and comes back
// only when it is closed. A failed QVERIFY here leaves this helper and not the calling test, which
// goes on with the failure recorded.
void AddDatabase(DatabasesTab* tab, const QString& name) {
    TypedModalDriver<GetStringDlg> driver([name](GetStringDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_value"))->setText(name);
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    tab->findChild<QPushButton*>(QStringLiteral("addDatabaseBtn"))->click();
    QVERIFY(driver.Done());
}

// The user's double click on the table, listed in the current database first (a fixture):
// its select-all set joins the tab's list.
void DoubleClickTable(DatabasesTab* tab, const std::shared_ptr<Database::DBTable>& table) {
    table->Flush(false);
    tab->AddToCurrentDatabase(table->TableObjectId());  // and lists it
    // The row is looked up by the table's object id, so the table must already be listed; a null
    // item means that it is not.
    QTreeWidgetItem* item = TablesWorld::SelectTable(tab, table->TableObjectId());
    QVERIFY(item);
    // Emitting the widget's signal runs the connected slots directly, with no need for a visible
    // row or a mouse position.
    Q_EMIT tab->TablesTree()->itemDoubleClicked(item, 0);
}

}  // namespace

// Each slot builds its own objects on the stack, so tabs, pods and combo entries do not carry over
// from one test to the next.
class DatabasesTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programRegistersTheTab() {
        ShellFixture world;
        // Emptying the hooks first makes the entry checked below one that RegisterHigherFolders
        // added, not a leftover of an earlier registration.
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        // The count is checked before the subscript below, since subscripting a map with a missing
        // key would insert an empty factory and the test would then call it.
        QVERIFY(Hooks().subTabs.count(DatabasesTab::kTabId));
        // The factory has to cope with four null arguments; the unique_ptr owns the tab it
        // returns.
        std::unique_ptr<BrowserTab> tab(Hooks().subTabs[DatabasesTab::kTabId](nullptr, nullptr, nullptr, nullptr));
        QVERIFY(qobject_cast<DatabasesTab*>(tab.get()));
    }

    void openingThePodPreparesTheViewsOnce() {
        SubTabWorld<DatabasesTab> w({QStringLiteral("Databases")}, kDatabasesSubTabPosition);
        QVERIFY(w.Start());
        QVERIFY(w.tab->ViewsInitialized());
        // The cast gives both sides of QCOMPARE one type and converts the tab's pointer to its
        // DatabasesHost base.
        QCOMPARE(w.tab->Pane(0)->Host(), static_cast<DatabasesHost*>(w.tab));
        const int actions = w.tab->Pane(0)->actions().size();
        // A second call must change nothing: if it set up the panes again, their menus would gain
        // every action twice and the count would differ.
        w.tab->InitializeViews();
        QCOMPARE(w.tab->Pane(0)->actions().size(), actions);
    }

    void databaseCombo() {
        SubTabWorld<DatabasesTab> w({QStringLiteral("Databases")}, kDatabasesSubTabPosition);
        QVERIFY(w.Start());
        w.Activate();
        auto* combo = w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_Database"));
        // A fresh pod already has one database, so the combo is not empty and a current database
        // exists before the user adds one.
        QCOMPARE(ComboTexts(combo), QStringList{QStringLiteral("Default Database")});
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(w.tab->CurrentDatabase() != 0);
        // Each entry carries its database id as item data, and the current database is the id at
        // the current index.
        QCOMPARE(w.tab->CurrentDatabase(), combo->itemData(0).toULongLong());

        // The new entry lands behind the default one, at index 1, and becomes the current database
        // at once.
        AddDatabase(w.tab, QStringLiteral("Sales"));
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(w.tab->CurrentDatabase(), combo->itemData(1).toULongLong());
        // A repeated name is not refused: it makes a third entry, yet the selection rests on the
        // first "Sales" at index 1 and not on the new one at index 2.
        AddDatabase(w.tab, QStringLiteral("Sales"));
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentIndex(), 1);
        // Case counts: "sales" is a name of its own, so its entry at index 3 is selected and not
        // one of the two spelled "Sales".
        AddDatabase(w.tab, QStringLiteral("sales"));
        QCOMPARE(combo->currentIndex(), 3);

        // Activating again with the same pod keeps the list as it is.
        w.Activate();
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->currentIndex(), 3);
    }

    // Another pod brings its own databases; the tab's sets follow the pod shown.
    void switchingPods() {
        SubTabWorld<DatabasesTab> w({QStringLiteral("Databases")}, kDatabasesSubTabPosition);
        // The window the fixture made is dropped before the pod list is replaced, and a new one is
        // built over the list with two pods.
        w.window.reset();
        const QString memory = w.world.FilePod(QStringLiteral("Mem"), QString(), 1, QStringLiteral("MEMORY"));
        const QString other = w.world.FilePod(QStringLiteral("Other"), QString(), 1, QStringLiteral("MEMORY"));
        // The order in this string is the order of the rows in the pod list widget: row 0 is
        // "Mem", row 1 is "Other".
        w.list = w.world.PodList(QStringLiteral("two.json"), QStringLiteral("Local"), memory + QLatin1Char(',') + other);
        w.window = std::make_unique<VorletBrowser>(QStringList{w.list}, &w.valid);
        QVERIFY(w.Start());
        w.Activate();
        auto* combo = w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_Database"));
        AddDatabase(w.tab, QStringLiteral("Sales"));
        QCOMPARE(combo->count(), 2);
        auto table = FixtureTables::MakeFixture(*w.pod);
        QVERIFY(table);
        DoubleClickTable(w.tab, table);
        QCOMPARE(w.tab->ResultSets().size(), size_t(1));
        QCOMPARE(w.tab->ResultSets().front()->GetPod(), w.pod);

        // Changing the row is what a user's click on the other pod does; the tab has to take over
        // the new pod before the call returns, as the checks follow directly.
        w.domainTab->PodListWidget()->setCurrentRow(1);
        Pod* second = w.tab->TabPod();
        QVERIFY(second && second != w.pod);
        // "Sales" belongs to the first pod, so it must be gone from the combo and not be mixed
        // with the second pod's databases.
        QCOMPARE(ComboTexts(combo), QStringList{QStringLiteral("Default Database")});
        // No table was opened in the second pod, yet the tab has a set there, so sets of the first
        // pod must not stay at the front after a switch.
        QCOMPARE(w.tab->ResultSets().front()->GetPod(), second);

        w.domainTab->PodListWidget()->setCurrentRow(0);
        QCOMPARE(w.tab->TabPod(), w.pod);
        QStringList texts = ComboTexts(combo);  // in the pod's order of its lists
        // Sorted, because the test is about which databases come back and not about their order.
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("Default Database"), QStringLiteral("Sales")}));
        QCOMPARE(w.tab->ResultSets().front()->GetPod(), w.pod);
    }

    void layoutsAndTheActivePane() {
        SubTabWorld<DatabasesTab> w({QStringLiteral("Databases")}, kDatabasesSubTabPosition);
        QVERIFY(w.Start());
        DatabasesTab* tab = w.tab;
        auto* layout = tab->findChild<QComboBox*>(QStringLiteral("comboBox_Layout"));
        // Rows are the combo's indexes and columns the panes: layout 1 shows panes 0 and 2, layout
        // 2 shows panes 0 and 1. Pane 0 is shown in all four.
        const bool shown[4][4] = {{true, false, false, false},
                                  {true, false, true, false},
                                  {true, true, false, false},
                                  {true, true, true, true}};
        // Each index differs from the one before, as a combo box reports no change when the same
        // index is set again. The row ends at 3 so that pane 3 is visible for the focus test
        // below.
        for (int index : {3, 1, 2, 0, 3}) {
            layout->setCurrentIndex(index);
            for (int p = 0; p < 4; ++p) {
                QCOMPARE(tab->Frame(p).visible, shown[index][p]);
                // isVisibleTo asks whether the pane would show if the tab did, so the check does
                // not depend on the window being on screen.
                QCOMPARE(tab->Pane(p)->isVisibleTo(tab), shown[index][p]);
            }
            QCOMPARE(tab->ActivePane(), tab->Pane(0));
            QCOMPARE(tab->Pane(0)->objectName(), QStringLiteral("ActivePane"));
            QVERIFY(tab->Pane(0)->styleSheet().contains(QLatin1String("border-top: 3px solid #2980B9")));
        }
        // sendEvent delivers the event before it returns and needs no real keyboard focus, so the
        // new active pane can be checked on the next line.
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(tab->Pane(3), &focus);
        QCOMPARE(tab->ActivePane(), tab->Pane(3));
        QVERIFY(tab->Frame(3).active);
        QVERIFY(!tab->Frame(0).active);
        QCOMPARE(tab->Pane(3)->objectName(), QStringLiteral("ActivePane"));
        // The active colour depends on the pane: pane 0 had #2980B9 above, pane 3 has #DC143C.
        QVERIFY(tab->Pane(3)->styleSheet().contains(QLatin1String("#DC143C")));
        // The object name is also the selector in the pane's style sheet, so name and sheet must
        // change together or the border rule matches nothing.
        QCOMPARE(tab->Pane(0)->objectName(), QStringLiteral("InactivePane"));
        QCOMPARE(tab->Pane(0)->styleSheet(),
                 QStringLiteral("#InactivePane { border: 1px solid black; border-top: 3px solid black; }"));
        // The filter works on the active pane, so it has to move along with the focus.
        QCOMPARE(tab->FilterState().view, tab->Pane(3));

        // Layout 1 hides pane 3, the active one; a hidden pane must not stay active, so pane 0
        // takes over.
        layout->setCurrentIndex(1);
        QCOMPARE(tab->ActivePane(), tab->Pane(0));
        QCOMPARE(tab->Pane(3)->objectName(), QStringLiteral("InactivePane"));
        QVERIFY(!tab->Frame(3).active);
    }

    void treeMenusAndUnbuiltActions() {
        SubTabWorld<DatabasesTab> w({QStringLiteral("Databases")}, kDatabasesSubTabPosition);
        QVERIFY(w.Start());
        auto* tables = w.tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_tables"));
        QStringList texts;
        // Separators become "|", so one string pins the texts, their order and their grouping.
        for (QAction* a : tables->actions()) texts.append(a->isSeparator() ? QStringLiteral("|") : a->text());
        QCOMPARE(texts.join(QLatin1Char(';')),
                 QStringLiteral("Add Table to Database...;Delete...;Rename...;Insert Table Rows...;|;Clone;Clone To...;"
                                "Move To...;Copy To...;|;Create Query...;Add Query From Template...;"
                                "Perform Select-all Query;Transform Data...;|;Add Column...;Edit Column(s)...;"
                                "Order Columns...;Remove Column(s)...;|;Properties...;Check Integrity;Export To File..."));
        auto* resultSets = w.tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets"));
        QCOMPARE(resultSets->actions().last()->text(), QStringLiteral("DateTime Display Format..."));
        // Every tree action has its unit; a pane's unbuilt action answers in the pane's own words.
        w.world.boxes.Answer(QMessageBox::Ok);
        w.tab->Pane(0)->Action(QStringLiteral("actionSave_Column_to_Disk"))->trigger();
        QCOMPARE(w.world.boxes.Seen().size(), size_t(1));
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Not yet implemented."));
    }

    // The tab frees its result sets only after no pane shows them.
    void closingWithASetShown() {
        SubTabWorld<DatabasesTab> w({QStringLiteral("Databases")}, kDatabasesSubTabPosition);
        QVERIFY(w.Start());
        w.Activate();
        auto table = FixtureTables::MakeFixture(*w.pod);
        QVERIFY(table);
        DoubleClickTable(w.tab, table);
        QCOMPARE(w.tab->ResultSets().size(), size_t(1));
        // A plain pointer without ownership: the set belongs to the tab and is valid only while
        // the tab keeps it.
        Database::DBResultSet* shown = w.tab->ResultSets().front().get();
        // The test gives up its own reference, so it does not keep the table alive while the
        // window closes.
        table.reset();
        // All four panes get the same set, whatever the layout shows, so each of them has to let
        // go of it.
        for (int p = 0; p < 4; ++p) w.tab->Pane(p)->SetResultSet(shown);
        QCOMPARE(w.tab->Pane(0)->model()->rowCount(), 20);
        // No check follows, because closing is the test itself: a pane still reading a set that
        // the tab had freed would bring the run down here.
        w.window.reset();
    }

    void dragPayloads() {
        OpenTree<DBTableTreeWidget> tables;
        OpenTree<DBTableDefTreeWidget> definitions;
        QList<QTreeWidgetItem*> three;
        for (int i = 0; i < 3; ++i) three.append(new QTreeWidgetItem(&tables));
        std::unique_ptr<QMimeData> fromTables(tables.mimeData(three));
        // Each dragged item adds four bytes, high byte first: three items of this tree give
        // 00000077 three times, twelve bytes in all.
        QCOMPARE(fromTables->data(QStringLiteral("application/x-vorletdata")).toHex(),
                 QByteArray("000000770000007700000077"));
        QList<QTreeWidgetItem*> threeDefs;
        for (int i = 0; i < 3; ++i) threeDefs.append(new QTreeWidgetItem(&definitions));
        std::unique_ptr<QMimeData> fromDefinitions(definitions.mimeData(threeDefs));
        // The definitions' tree writes a different number for its items, so a receiver can tell
        // the two kinds apart.
        QCOMPARE(fromDefinitions->data(QStringLiteral("application/x-vorletdata")).toHex(),
                 QByteArray("000000d1000000d1000000d1"));
        QCOMPARE(tables.mimeTypes(), (QStringList{QStringLiteral("text/uri-list"), QStringLiteral("application/x-vorletdata")}));
        QCOMPARE(tables.objectName(), QStringLiteral("DBTableTreeWidget"));
        QCOMPARE(definitions.objectName(), QStringLiteral("DBTableDefTreeWidget"));
    }

    void fileDrops() {
        OpenTree<DBTableDefTreeWidget> definitions;
        auto* target = new QTreeWidgetItem(&definitions);
        int calls = 0;
        QTreeWidgetItem* seenTarget = nullptr;
        QStringList seenFiles;
        // The handler writes into locals by reference, so it may only be called while this test
        // runs.
        definitions.SetDropHandler([&](QTreeWidgetItem* item, const QStringList& files) {
            ++calls;
            seenTarget = item;
            seenFiles = files;
        });
        // Items of the program's own trees change nothing.
        QMimeData own;
        own.setData(QStringLiteral("application/x-vorletdata"), QByteArray::fromHex("00000077"));
        // A drag of the program's own items counts as handled: the result is true and the handler
        // is not called.
        QVERIFY(definitions.dropMimeData(target, 0, &own, Qt::CopyAction));
        QCOMPARE(calls, 0);
        // Local files in drop order; a web address is no file.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/a.csv")), QUrl(QStringLiteral("http://example.com/b.csv")),
                       QUrl::fromLocalFile(QStringLiteral("/data/c.json"))});
        // The result is false although the handler ran, so it does not tell whether files were
        // taken. Of the three addresses two are local, and these arrive as plain paths.
        QVERIFY(!definitions.dropMimeData(target, 0, &files, Qt::CopyAction));
        QCOMPARE(calls, 1);
        QCOMPARE(seenTarget, target);
        QCOMPARE(seenFiles, (QStringList{QStringLiteral("/data/a.csv"), QStringLiteral("/data/c.json")}));
        // On the empty area: no item.
        QVERIFY(!definitions.dropMimeData(nullptr, 0, &files, Qt::CopyAction));
        QCOMPARE(calls, 2);
        QCOMPARE(seenTarget, static_cast<QTreeWidgetItem*>(nullptr));
        // Only web addresses: nothing to load.
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("http://example.com/b.csv"))});
        // With no local file left after filtering, the handler is not called with an empty list;
        // the count stays at 2.
        definitions.dropMimeData(target, 0, &web, Qt::CopyAction);
        QCOMPARE(calls, 2);
    }
};

VB_APP_TEST(DatabasesTabTest)
#include "DatabasesTabTest.moc"
