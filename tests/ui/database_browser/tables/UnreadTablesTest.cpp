// A listed table whose parts cannot be read back from the pod file is not a table that is
// not there: an action on it says why in one warning box per run, shows nothing made from
// it (no "Passed", no set, no form over it), and works on it again once the file reads.

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AppTests.h"
#include "FixtureTables.h"
#include "app/shell/AppPaths.h"
#include "support/FaultEnv.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_browser/tables/TablesWorld.h"

namespace {

using namespace TablesWorld;
using FixtureTables::Column;

const QString kUnreadTableLead = QStringLiteral("The rows could not be read from the pod:\n");

// The databases tab on one FILE pod read through the fault env, holding the listed tables
// "Alpha" and "Beta" (ten rows each), as the program finds them after a restart: listed,
// and none of them opened yet.
struct UnreadTables {
    explicit UnreadTables(FaultEnv& env) : env(env) {}

    bool Start() {
        if (!StartOnFilePods(w, 1)) return false;
        for (const char* name : {"Alpha", "Beta"}) {
            auto table = FixtureTables::MakeTable(
                *w.pod, name, {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name")}, 10,
                [](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                    cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(row), DataType::INTEGER));
                    cells->emplace_back(2, Value::FromText("name" + std::to_string(row), DataType::STRING));
                });
            if (!table) return false;
            table->Flush(false);
            ids.push_back(table->TableObjectId());
            if (!w.tab->Services().AddToCurrentDatabase(ids.back())) return false;
        }
        w.window.reset();
        w.window = std::make_unique<VorletBrowser>(QStringList{w.list}, &w.valid);
        if (!w.Start()) return false;
        w.Activate();
        return w.tab->TablesTree()->topLevelItemCount() == 2;
    }
    // Exactly the first count tables selected, the first of them current.
    bool SelectTables(int count) {
        QTreeWidget* tree = w.tab->TablesTree();
        tree->clearSelection();
        if (!SelectItem(tree, ids[0])) return false;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            const auto at = std::find(ids.begin(), ids.end(), TabServices::ItemObjectId(item));
            if (at != ids.end() && at - ids.begin() < count) item->setSelected(true);
        }
        return tree->selectedItems().size() == count && TabServices::ItemObjectId(tree->currentItem()) == ids[0];
    }
    void Trigger(const QString& action) {
        for (QAction* a : w.tab->TablesTree()->actions()) {
            if (a->objectName() == action) return a->trigger();
        }
        QFAIL(qPrintable(action));
    }
    // From the next read on, every read of the pod file fails, until ReadAgain.
    void RefuseReads() {
        readsBefore = env.reads.load();
        env.failLaterReads = true;
        env.failReadAt = readsBefore + 1;
    }
    bool Read() const { return env.reads.load() > readsBefore; }
    void ReadAgain() {
        env.failReadAt = 0;
        env.failLaterReads = false;
    }
    // The one box since the last Clear, as the user read it.
    bool SawUnreadBox(const QString& title) const {
        const std::vector<SeenBox>& seen = w.world.boxes.Seen();
        const QString pod = w.world.folder.filePath(QStringLiteral("Pod0.pod"));
        return seen.size() == 1 && seen[0].title == title && seen[0].icon == QMessageBox::Warning &&
               seen[0].text.startsWith(kUnreadTableLead) && seen[0].text.contains(QStringLiteral("Cannot read")) &&
               seen[0].text.contains(pod);
    }
    QString SeenTexts() const {
        QStringList texts;
        for (const SeenBox& box : w.world.boxes.Seen()) texts.append(box.title + QStringLiteral(": ") + box.text);
        return texts.join(QLatin1Char('\n'));
    }

    World w{{QStringLiteral("Databases")}, kDatabasesPosition};
    FaultEnv& env;
    std::vector<VorletID> ids;
    long readsBefore = 0;
};

}  // namespace

class UnreadTablesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { AppPaths::SetPodEnv(nullptr); }

    // "Check Integrity" on one or two tables that do not read: one box for the run, naming
    // the file and the reason, and no "Passed"; once the file reads, each table passes.
    void checkIntegrityOfTablesThatDoNotReadSaysWhyOnce_data() {
        QTest::addColumn<int>("selected");
        QTest::newRow("one table") << 1;
        QTest::newRow("two tables") << 2;
    }
    void checkIntegrityOfTablesThatDoNotReadSaysWhyOnce() {
        QFETCH(int, selected);
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadTables u(env);
        QVERIFY(u.Start());
        QVERIFY(u.SelectTables(selected));
        u.w.world.boxes.AnswerAllWithFirstButton();
        u.RefuseReads();
        u.Trigger(QStringLiteral("actionCheck_Integrity"));
        u.ReadAgain();
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Check Integrity")), qPrintable(u.SeenTexts()));

        u.w.world.boxes.Clear();
        u.Trigger(QStringLiteral("actionCheck_Integrity"));
        QStringList passed{QStringLiteral("Table 'Alpha' Passed ")};
        if (selected == 2) passed << QStringLiteral("Table 'Beta' Passed ");
        QCOMPARE(u.w.world.boxes.Titles(), QStringList{QStringLiteral("Check Integrity")});
        QStringList lines = u.w.world.boxes.Seen()[0].text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines, passed);
    }

    // A double click on a table that does not read: the box says why and no set is listed;
    // once the file reads, the double click lists the table's rows.
    void doubleClickOnATableThatDoesNotReadSaysWhy() {
        FaultEnv env;
        AppPaths::SetPodEnv(&env);
        UnreadTables u(env);
        QVERIFY(u.Start());
        QVERIFY(u.SelectTables(1));
        QTreeWidgetItem* item = u.w.tab->TablesTree()->currentItem();
        u.w.world.boxes.AnswerAllWithFirstButton();
        u.RefuseReads();
        Q_EMIT u.w.tab->TablesTree()->itemDoubleClicked(item, 0);
        u.ReadAgain();
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Query Table")), qPrintable(u.SeenTexts()));
        QVERIFY(u.w.tab->ResultSets().empty());

        u.w.world.boxes.Clear();
        Q_EMIT u.w.tab->TablesTree()->itemDoubleClicked(u.w.tab->TablesTree()->currentItem(), 0);
        QVERIFY2(u.w.world.boxes.Seen().empty(), qPrintable(u.SeenTexts()));
        QCOMPARE(u.w.tab->ResultSets().size(), size_t(1));
        QCOMPARE(u.w.tab->ResultSets().front()->RowCount(), uint32_t(10));
    }

    // The other actions of the tables tree on two tables that do not read: one box for the
    // run, titled by the action; no dialog over a table that did not read (those that ask
    // before they open a table still ask, once per table), and no set listed.
    void tableActionsOnTablesThatDoNotReadSayWhyOnce_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("Properties") << "actionProperties"
                                    << "Properties" << 0;
        QTest::newRow("Add Column") << "actionAdd_Table_Column"
                                    << "Add Column" << 0;
        QTest::newRow("Edit Column") << "actionEdit_Table_Column"
                                     << "Edit Column" << 0;
        QTest::newRow("Transform Data") << "actionTransform_Table_Data"
                                        << "Transform Table" << 0;
        QTest::newRow("Remove Column") << "actionRemove_Table_Columns"
                                       << "Remove Column" << 0;
        QTest::newRow("Order Columns") << "actionOrder_Table_Columns"
                                       << "Order columns" << 0;
        QTest::newRow("Clone") << "actionClone_Table"
                               << "Clone" << 2;
        QTest::newRow("Insert") << "actionInsert_Table_Rows"
                                << "Insert" << 0;
        QTest::newRow("Rename") << "actionRename_Table"
                                << "Rename" << 2;
        QTest::newRow("Select-all Query") << "actionPerform_Select_all_Query"
                                          << "Query Table" << 0;
        QTest::newRow("Create Query") << "actionCreate_Table_Query"
                                      << "Create Table Query" << 0;
    }
    void tableActionsOnTablesThatDoNotReadSayWhyOnce() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(int, dialogs);
        FaultEnv env;
        AppPaths::SetPodEnv(&env);
        UnreadTables u(env);
        QVERIFY(u.Start());
        QVERIFY(u.SelectTables(2));
        u.w.world.boxes.AnswerAllWithFirstButton();
        // The user's part in every dialog that shows: a new name where one is asked, then OK.
        AnswerEvery<QDialog> accept([](QDialog* dialog) {
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
                if (field->objectName() == QLatin1String("cloneNameLineEdit"))
                    field->setText(QStringLiteral("Gamma"));
            }
            dialog->accept();
        });
        u.RefuseReads();
        u.Trigger(action);
        u.ReadAgain();
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(u.SawUnreadBox(title), qPrintable(u.SeenTexts()));
        QCOMPARE(accept.count, dialogs);
        QVERIFY(u.w.tab->ResultSets().empty());
    }
};

VB_APP_TEST(UnreadTablesTest)
#include "UnreadTablesTest.moc"
