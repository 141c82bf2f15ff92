// Definitions moved, copied and cloned to other databases and pods, a move into a pod that
// refuses new objects, and definitions written to "TableDef.json" and read into a fresh pod.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "TablesWorld.h"
#include "app/common/FileDialog.h"
#include "app/config/ConfigTables.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/AppPaths.h"
#include "app/shell/DomainTab.h"
#include "engine/database/RefuseNthCreateEnv.h"
#include "engine/database/TableDefinition.h"
#include "ui/database_browser/tables/DefinitionList.h"

namespace {

using namespace TablesWorld;

// A stored definition of the columns, joined to the tab's current database and listed.
VorletID ListedDefinition(World& w, const std::string& name, const std::vector<ColumnRecord>& columns) {
    // Stays 0 until Save has succeeded, so 0 tells the caller that a step failed.
    VorletID id = 0;
    {
        // The inner block ends this object's life before the id is joined to a database; from
        // there on only the id is used, and the list works from what Save put into the pod.
        Database::TableDefinition definition(name);
        for (const ColumnRecord& column : columns) {
            // Columns go in one by one in vector order. A refused column gives up before Save, so
            // no partly built definition is stored by this helper.
            if (!definition.AddColumn(column, 0xFFFF)) return 0;
        }
        if (!definition.Save(w.pod)) return 0;
        id = definition.GetId();
    }
    // The object is saved in w.pod but joined to the current database of the tab, so the first pod
    // has to be the one shown when this is called.
    if (!w.tab->Services().AddToCurrentDatabase(id)) return 0;
    // Without the refresh the tree would not show the new item, and the tests take topLevelItem(0)
    // straight after this call.
    w.tab->Definitions().RefreshDefinitionList();
    return id;
}

std::vector<ColumnRecord> TwoColumns() {
    return {FixtureTables::Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
            FixtureTables::Column(2, DataType::STRING, "Item")};
}

// The pod shown as podIndex in the domain tab, made current there once so that it has its
// default database; the first pod is shown again afterwards.
Pod* VisitPodForTransfer(World& w, int podIndex) {
    // The row change takes effect within the call, so TabPod already answers for the newly shown
    // pod on the next line.
    w.domainTab->PodListWidget()->setCurrentRow(podIndex);
    Pod* pod = w.tab->TabPod();
    // Callers go on to use w.pod together with the tab's current database, and both must mean the
    // first pod again.
    w.domainTab->PodListWidget()->setCurrentRow(0);
    return pod;
}

// Filled only once the dialog has been accepted. A null pod or a database of 0 therefore means
// that the wanted target was not picked.
struct Choice {
    Pod* pod = nullptr;
    VorletID database = 0;
};

// Answers the pod dialog with that pod and database, and remembers what it was given.
std::unique_ptr<TypedModalDriver<ChoosePodDlg>> ChooseTarget(const QString& podName, const QString& database,
                                                              Choice* chosen, QStringList* offered) {
    // The capture copies the two names but only the pointers chosen and offered, so the caller's
    // objects must outlive the driver. The tests declare them before it for that reason.
    return std::make_unique<TypedModalDriver<ChoosePodDlg>>([=](ChoosePodDlg* dialog) {
        QListWidget* pods = dialog->PodList();
        int row = -1;
        for (int i = 0; i < pods->count(); ++i) {
            // An item's text can run over several lines with the pod's name on the first, so the
            // part before the first newline is compared.
            const QString name = pods->item(i)->text().section(QLatin1Char('\n'), 0, 0);
            offered->append(name);
            // The loop goes on after a match because offered has to hold every pod in the list:
            // the tests check which pods were on offer and print the names on failure.
            if (name == podName) row = i;
        }
        // With no such pod nothing is clicked and chosen keeps its empty values.
        if (row < 0) return;
        pods->setCurrentRow(row);
        // The pod is picked first because the same database name, such as "Default Database", can
        // exist in more than one pod. An unknown name gives index -1, which leaves the box without
        // a selection.
        dialog->ListBox()->setCurrentIndex(dialog->ListBox()->findText(database));
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        // Read after the click on OK, while the step still holds the dialog.
        chosen->pod = dialog->ChosenPod();
        chosen->database = dialog->ChosenList();
    });
}

// The action runs inside trigger(), including the modal dialog, so the driver and the box answers
// must be in place before this call. A failed QVERIFY2 here leaves only this helper, not the test
// that called it.
void TriggerTransfer(DatabasesTab* tab, const char* action) {
    QAction* found = tab->findChild<QAction*>(QLatin1String(action));
    QVERIFY2(found, action);
    found->trigger();
}

// The fields a definition file carries.
bool SameColumn(const ColumnRecord& a, const ColumnRecord& b) {
    // Compared field by field, since the two character buffers may differ after their terminating
    // zero and still hold the same text.
    return a.number == b.number && a.dataType == b.dataType && a.constraints == b.constraints &&
           a.Name() == b.Name() && std::strcmp(a.defaultValue, b.defaultValue) == 0 &&
           std::strcmp(a.formula, b.formula) == 0;
}

}  // namespace

class TransfersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Set once for the whole run, so that text formatted through the default locale does not vary
    // with the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Qt Test pairs this with transferCounts by name, and each column name must match a QFETCH
    // there. leftInSource speaks of the source database, not of the pod: a move within Pod0 leaves
    // the database but not the pod.
    void transferCounts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("pod");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("leftInSource");
        QTest::addColumn<bool>("sameIdInTarget");
        // Another pod: the object goes there and joins the chosen database.
        QTest::newRow("move to another pod") << "actionMove_Definition_To" << "Pod1" << "Default Database"
                                             << "1 Items moved." << false << true;
        QTest::newRow("copy to another pod") << "actionCopy_Definition_To" << "Pod1" << "Default Database"
                                             << "1 Items copied." << true << true;
        QTest::newRow("clone to another pod") << "actionClone_Definition_To" << "Pod1" << "Default Database"
                                              << "1 Items cloned." << true << false;
        // The same pod: a move to another database is a change of database; a clone is a
        // new object wherever it goes.
        QTest::newRow("move to another database") << "actionMove_Definition_To" << "Pod0" << "Second"
                                                  << "1 Items moved." << false << true;
        // Nothing changes, so the report counts 0 and the object stays a member. The last value is
        // not reached, because the test returns early when the target is the source database.
        QTest::newRow("move to the same database") << "actionMove_Definition_To" << "Pod0" << "Default Database"
                                                   << "0 Items moved." << true << true;
        QTest::newRow("clone to another database") << "actionClone_Definition_To" << "Pod0" << "Second"
                                                   << "1 Items cloned." << true << false;
        QTest::newRow("clone to the same database") << "actionClone_Definition_To" << "Pod0" << "Default Database"
                                                    << "1 Items cloned." << true << false;
    }
    void transferCounts() {
        QFETCH(QString, action);
        QFETCH(QString, pod);
        QFETCH(QString, database);
        QFETCH(QString, report);
        QFETCH(bool, leftInSource);
        QFETCH(bool, sameIdInTarget);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 2));
        // The visit gives Pod1 the default database that the dialog is later asked to find.
        QVERIFY(VisitPodForTransfer(w, 1));
        QVERIFY(w.pod->CreateList(1, "Second") != 0);
        const VorletID source = w.tab->CurrentDatabase();
        const VorletID id = ListedDefinition(w, "Orders", TwoColumns());
        QVERIFY(id != 0);
        QTreeWidget* tree = w.tab->DefinitionsTree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        tree->topLevelItem(0)->setSelected(true);
        // Must precede the trigger, because the report box is shown while the action is still
        // running.
        w.world.boxes.AnswerAllWithFirstButton();
        Choice chosen;
        QStringList offered;
        auto driver = ChooseTarget(pod, database, &chosen, &offered);
        TriggerTransfer(w.tab, qPrintable(action));
        QVERIFY2(driver->Done(), qPrintable(offered.join(',')));
        QVERIFY(chosen.pod && chosen.database != 0);
        // A copy is never offered the pod it copies from.
        QCOMPARE(offered.contains(QStringLiteral("Pod0")), !action.contains(QLatin1String("Copy")));
        QCOMPARE(w.world.boxes.Seen().back().text, report);

        const std::vector<uint64_t> sourceMembers = DatabaseMembers(w.pod, source);
        QCOMPARE(Holds(sourceMembers, id), leftInSource);
        // Moved to "Second" in Pod0, leftInSource is false but the pods are equal, so the object
        // must still exist. Moved to Pod1, both sides are false and it must be gone from Pod0.
        QCOMPARE(w.pod->HasVorlet(id), leftInSource || chosen.pod == w.pod);
        std::vector<uint64_t> targetMembers = DatabaseMembers(chosen.pod, chosen.database);
        if (chosen.database == source) {
            // The database keeps what it had; a clone stays out of it.
            QCOMPARE(targetMembers, std::vector<uint64_t>{id});
            return;
        }
        // Both kinds of target, "Second" and the default database of Pod1, start empty, so the
        // transferred object is the only member.
        QCOMPARE(targetMembers.size(), size_t(1));
        QCOMPARE(targetMembers.front() == id, sameIdInTarget);
        // Opened from the target pod, so that the columns prove the content arrived and not just
        // an id in the list.
        Database::TableDefinition arrived(targetMembers.front(), chosen.pod);
        QCOMPARE(arrived.GetId(), VorletID(targetMembers.front()));
        std::vector<ColumnRecord> columns;
        QVERIFY(arrived.GetColumns(&columns));
        QCOMPARE(columns.size(), size_t(2));
    }

    // A move into a pod that refuses new objects stores nothing there, so the definition
    // stays where it was, in its pod and its database.
    void moveToAPodThatRefusesNewObjects() {
        RefuseNthCreateEnv env;  // outlives the pods
        // Set before the world exists, so that the pods it opens are opened with this env.
        AppPaths::SetPodEnv(&env);
        {
            World w({QStringLiteral("Databases")}, kDatabasesPosition);
            QVERIFY(StartOnPods(w, {QStringLiteral("FILE"), QStringLiteral("FOLDER")}));
            Pod* away = VisitPodForTransfer(w, 1);
            QVERIFY(away && away != w.pod);
            const VorletID source = w.tab->CurrentDatabase();
            const VorletID id = ListedDefinition(w, "Orders", TwoColumns());
            QVERIFY(id != 0);
            w.tab->DefinitionsTree()->topLevelItem(0)->setSelected(true);
            w.world.boxes.AnswerAllWithFirstButton();
            Choice chosen;
            QStringList offered;
            auto driver = ChooseTarget(QStringLiteral("Pod1"), QStringLiteral("Default Database"), &chosen, &offered);
            // Armed only now, because the visit and ListedDefinition create objects too. With the
            // count back at 0 and refuseAt at 1, the first create of the move is the one refused.
            env.creates = 0;
            env.refuseAt = 1;
            TriggerTransfer(w.tab, "actionMove_Definition_To");
            // Disarmed before the checks, so that only the move itself meets the refusal.
            env.refuseAt = 0;
            QVERIFY2(driver->Done(), qPrintable(offered.join(',')));
            QCOMPARE(chosen.pod, away);
            QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("0 Items moved."));
            QVERIFY(w.pod->HasVorlet(id));
            QVERIFY(Holds(DatabaseMembers(w.pod, source), id));
            QVERIFY(!away->HasVorlet(id));
            QVERIFY(DatabaseMembers(away, chosen.database).empty());
            QCOMPARE(w.tab->DefinitionsTree()->topLevelItemCount(), 1);
        }
        // Comes after the inner block, when the world and its pods are gone and nothing of them
        // still uses the local env.
        AppPaths::SetPodEnv(nullptr);
    }

    // Every column type and constraint written by "Export to File" reads back into a fresh
    // pod as the same column records.
    void definitionsThroughTableDefJson() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 2));
        Pod* fresh = VisitPodForTransfer(w, 1);
        QVERIFY(fresh);
        using FixtureTables::Column;
        // Single constraints, one pair of combined bits and none at all. PrimaryKey is left out
        // because the first column alone is the key.
        const uint8_t kConstraints[] = {ColumnConstraints::NotNull, ColumnConstraints::Unique,
                                        ColumnConstraints::Check, ColumnConstraints::ForeignKey,
                                        ColumnConstraints::NotNull | ColumnConstraints::Check, 0};
        std::vector<ColumnRecord> columns{Column(1, DataType::INTEGER, "Key", ColumnConstraints::PrimaryKey)};
        const DataType kTypes[] = {DataType::CHAR,     DataType::STRING,   DataType::INTEGER,  DataType::BOOLEAN,
                                   DataType::DATETIME, DataType::CURRENCY, DataType::FORMULA,  DataType::VORLETID,
                                   DataType::DOUBLE,   DataType::FLOAT,    DataType::LATITUDE, DataType::LONGITUDE,
                                   DataType::ALTITUDE};
        // The key has number 1, and 13 types times 6 constraint values take numbers 2 to 79, which
        // makes 79 columns with names up to "C79".
        uint32_t number = 2;
        for (DataType type : kTypes) {
            for (uint8_t constraint : kConstraints) {
                columns.push_back(Column(number, type, "C" + std::to_string(number), constraint));
                ++number;
            }
        }
        // Index 2 is column "C3", the CHAR column with Unique; it gives the comparison a default
        // value to carry through the file.
        std::strcpy(columns[2].defaultValue, "none");
        const VorletID id = ListedDefinition(w, "Everything", columns);
        QVERIFY(id != 0);
        // The columns as the pod returns them are the reference for the comparison at the end, so
        // that it measures the trip through the file only.
        std::vector<ColumnRecord> stored;
        {
            Database::TableDefinition definition(id, w.pod);
            QVERIFY(definition.GetColumns(&stored));
        }
        QCOMPARE(stored.size(), columns.size());

        const QString path = w.world.folder.filePath(QStringLiteral("TableDef.json"));
        QStringList asked;
        w.world.boxes.AnswerAllWithFirstButton();
        // Stands in for the file dialog: it notes what was requested and answers with a path in
        // the test's own folder.
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest& request) {
            asked << request.caption << request.folder << request.filter;
            return QStringList{path};
        });
        w.tab->DefinitionsTree()->topLevelItem(0)->setSelected(true);
        TriggerTransfer(w.tab, "actionExport_Definition_To_Json");
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(asked, (QStringList{QStringLiteral("Export to File"), QStringLiteral("TableDef.json"),
                                     QStringLiteral("Json files (*.json)")}));
        QCOMPARE(w.world.boxes.Seen().back().title, QStringLiteral("Export Table Definition(s)"));
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Exported 1 Definitions."));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        std::vector<VorletID> ids;
        // The count is checked first, since a mismatch ends the test before ids.front() is used.
        QCOMPARE(LoadTableDefinitionsJson(&file, ids, fresh), 1);
        Database::TableDefinition read(ids.front(), fresh);
        QCOMPARE(read.Name(), std::string("Everything"));
        QCOMPARE(read.PrimaryKeyColumn(), 1);
        std::vector<ColumnRecord> back;
        QVERIFY(read.GetColumns(&back));
        // Equal sizes make it valid to index back with the positions of stored; the loop also
        // requires the same column order, and a failure names the column.
        QCOMPARE(back.size(), stored.size());
        for (size_t c = 0; c < stored.size(); ++c)
            QVERIFY2(SameColumn(back[c], stored[c]), qPrintable(QString::fromStdString(stored[c].Name())));
    }
};

VB_APP_TEST(TransfersTest)
#include "TransfersTest.moc"
