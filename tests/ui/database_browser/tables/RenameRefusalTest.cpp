// A rename from the tables list whose tag values cannot be read back from the pod file is
// not shown as done: a warning box names the file and the reason, and the table keeps its
// name in the list and in the pod. Once the file reads again the same rename is made.

#include <QAction>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <string>

#include "AppTests.h"
#include "ModalDriver.h"
#include "app/common/GetStringDlg.h"
#include "app/shell/AppPaths.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "support/FaultEnv.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_browser/tables/TablesWorld.h"

namespace {

const QString kLead = QStringLiteral("The tag values could not be read from the pod:\n");

// The table's name as its item shows it (a mark of its state set apart).
QString ItemText(DatabasesTab* tab, VorletID id) {
    QTreeWidget* tables = tab->TablesTree();
    for (int i = 0; i < tables->topLevelItemCount(); ++i) {
        if (TabServices::ItemObjectId(tables->topLevelItem(i)) == id)
            return tables->topLevelItem(i)->text(0).remove(QLatin1Char('*'));
    }
    return QString();
}

}  // namespace

class RenameRefusalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { AppPaths::SetPodEnv(nullptr); }

    void aTableRenameOverUnreadTagsSaysWhy() {
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        TablesWorld::World w({QStringLiteral("Databases")}, TablesWorld::kDatabasesPosition);
        QVERIFY(TablesWorld::StartOnFilePods(w, 1));
        VorletID id = 0;
        QString oldName;
        {
            std::shared_ptr<Database::DBTable> table = TablesWorld::ListedFixture(w);
            QVERIFY(table);
            id = table->TableObjectId();
            oldName = QString::fromStdString(table->Name());
        }
        // The program closes and opens the pod again: the names are in the file only.
        QVERIFY(TablesWorld::StartOnFilePods(w, 1));
        QTreeWidgetItem* item = TablesWorld::SelectTable(w.tab, id);
        QVERIFY(item);
        QCOMPARE(ItemText(w.tab, id), oldName);
        // The user looks at the rows first: the table is open when the rename comes.
        Q_EMIT w.tab->TablesTree()->itemDoubleClicked(item, 0);
        QCOMPARE(w.tab->ResultSets().size(), size_t(1));

        w.world.boxes.Clear();
        w.world.boxes.AnswerAllWithFirstButton();
        long readsBefore = 0;
        TypedModalDriver<GetStringDlg> refused([&](GetStringDlg* dialog) {
            dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Renamed"));
            // From here on every read of the pod file fails.
            readsBefore = env.reads.load();
            env.failLaterReads = true;
            env.failReadAt = readsBefore + 1;
            dialog->accept();
        });
        w.tab->findChild<QAction*>(QStringLiteral("actionRename_Table"))->trigger();
        env.failReadAt = 0;
        env.failLaterReads = false;
        QVERIFY(refused.Done());
        QVERIFY2(env.reads.load() > readsBefore, "nothing was read back: the case misses its point");
        QCOMPARE(w.world.boxes.Seen().size(), size_t(1));
        const SeenBox& box = w.world.boxes.Seen().front();
        QCOMPARE(box.title, QStringLiteral("Rename"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(box.text.startsWith(kLead), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("Cannot read")), qPrintable(box.text));
        QVERIFY2(box.text.contains(w.world.folder.filePath(QStringLiteral("Pod0.pod"))), qPrintable(box.text));
        // The list the action refreshed while the file did not read is refreshed again.
        w.tab->onUpdateTableList();
        QCOMPARE(ItemText(w.tab, id), oldName);
        QCOMPARE(QString::fromStdString(w.pod->GetVorletName(id)), oldName);

        // The file reads again: the same rename is made, without a box.
        w.world.boxes.Clear();
        QVERIFY(TablesWorld::SelectTable(w.tab, id));
        TypedModalDriver<GetStringDlg> made([](GetStringDlg* dialog) {
            dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Renamed"));
            dialog->accept();
        });
        w.tab->findChild<QAction*>(QStringLiteral("actionRename_Table"))->trigger();
        QVERIFY(made.Done());
        QVERIFY(w.world.boxes.Seen().empty());
        QCOMPARE(QString::fromStdString(w.pod->GetVorletName(id)), QStringLiteral("Renamed"));
        QCOMPARE(ItemText(w.tab, id), QStringLiteral("Renamed"));
    }
};

VB_APP_TEST(RenameRefusalTest)
#include "RenameRefusalTest.moc"
