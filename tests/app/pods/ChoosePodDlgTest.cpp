// The choose-pod dialog: the pods it offers (through the domain tabs' own handles), the
// lists of the chosen pod, and the default database it makes only on OK.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/pods/ChoosePodDlg.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/values/NameTables.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// The list items keep a Domain pointer under Qt::UserRole. value() gives null when the role holds
// something else, and the result is then null too. The row must be within the list.
Pod* ItemPod(QListWidget* list, int row) {
    auto* domain = list->item(row)->data(Qt::UserRole).value<Domain*>();
    return domain ? domain->GetPod() : nullptr;
}

}  // namespace

// Each test writes a pod list, starts a browser on it and opens the dialog over its tabs, then
// checks what is offered and chosen. The fixture is declared before the browser, so it outlives
// it. Where a pod must stay untouched, its GetVorletCount(5) is taken before and compared after.
class ChoosePodDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyPodExcludedGivesNothing() {
        ShellFixture world;
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", world.Data(QStringLiteral("h.pod"))));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        Pod* home = window.DomainTabs().at(0)->CurrentDomain()->GetPod();
        ChoosePodDlg dialog(&window, 0, home, true, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Pod"));
        QCOMPARE(dialog.DomainBox()->currentText(), QStringLiteral("Local"));
        // The only pod is the one passed in to be left out, so the pod list is empty, and the
        // chosen pod and list fall back to null and 0.
        QCOMPARE(dialog.PodList()->count(), 0);
        QCOMPARE(dialog.ChosenPod(), nullptr);
        QCOMPARE(dialog.ListBox()->count(), 0);
        QCOMPARE(dialog.ChosenList(), 0ull);
    }

    void defaultDatabaseIsMadeOnlyOnOk() {
        ShellFixture world;
        const QString list = world.PodList(
            QStringLiteral("list.json"), QStringLiteral("Local"),
            world.FilePod("Home", world.Data(QStringLiteral("h.pod"))) + "," +
                world.FilePod("Away", world.Data(QStringLiteral("a.pod"))));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        QListWidget* pods = window.DomainTabs().at(0)->PodListWidget();
        Pod* home = ItemPod(pods, 0);
        Pod* away = ItemPod(pods, 1);
        // Baseline for both halves of the test: cancelling must leave it as it is, OK must raise
        // it by exactly one.
        const uint64_t objects = away->GetVorletCount(5);
        {
            // Default Database is only an entry in the box here, with no object behind it in the
            // pod. The block destroys the dialog before the count is compared, so its destructor
            // is covered too.
            ChoosePodDlg dialog(&window, 0, home, true, nullptr);
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_lists"))->text(),
                     QStringLiteral("Databases:"));
            QCOMPARE(dialog.ChosenPod(), away);
            QCOMPARE(dialog.ListBox()->count(), 1);
            QCOMPARE(dialog.ListBox()->itemText(0), QStringLiteral("Default Database"));
            dialog.reject();
        }
        QCOMPARE(away->GetVorletCount(5), objects);

        ChoosePodDlg dialog(&window, 0, home, true, nullptr);
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.ChosenList() != 0);
        VorletRecord record;
        QVERIFY(away->GetVorletRecord(dialog.ChosenList(), record));
        // The list kind sits in the top 16 bits of the 64-bit info, so shifting right by 48 leaves
        // just that number.
        QCOMPARE(static_cast<int>(record.info >> 48), int(VorletListKinds::Database));
        QCOMPARE(QString::fromStdString(away->GetVorletName(dialog.ChosenList())),
                 QStringLiteral("Default Database"));
        QCOMPARE(away->GetVorletCount(5), objects + 1);
        QVERIFY(world.boxes.Seen().empty());
    }

    void listsOfTheKindAndTheirReset() {
        ShellFixture world;
        const QString list = world.PodList(
            QStringLiteral("list.json"), QStringLiteral("Local"),
            world.FilePod("Home", world.Data(QStringLiteral("h.pod"))) + "," +
                world.FilePod("Queries", world.Data(QStringLiteral("q.pod"))) + "," +
                world.FilePod("Bare", world.Data(QStringLiteral("b.pod"))));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        QListWidget* pods = window.DomainTabs().at(0)->PodListWidget();
        Pod* queries = ItemPod(pods, 1);
        Pod* bare = ItemPod(pods, 2);
        const VorletID queryList = queries->CreateList(VorletListKinds::QueryList, "Saved");
        QVERIFY(queryList != 0);
        // A list of another kind in the same pod: the dialog must show one entry, not two.
        QVERIFY(queries->CreateList(VorletListKinds::DropZoneList, "Drops") != 0);
        const uint64_t bareObjects = bare->GetVorletCount(5);

        ChoosePodDlg dialog(&window, 1, ItemPod(pods, 0), false, nullptr);
        // The dialog is not shown, so isVisible() would be false for any child. isVisibleTo()
        // tells whether the box would appear along with the dialog. It would not, yet it is still
        // filled and still decides ChosenList().
        QVERIFY(!dialog.ListBox()->isVisibleTo(&dialog));
        QCOMPARE(dialog.ChosenPod(), queries);
        QCOMPARE(dialog.ListBox()->count(), 1);
        QCOMPARE(dialog.ChosenList(), static_cast<qulonglong>(queryList));
        // The pod in the tab's first row is left out, so the rows are shifted: Bare is row 1 here
        // and row 2 in the tab. Moving to a pod without query lists must clear the list chosen
        // before.
        dialog.PodList()->setCurrentRow(1);
        QCOMPARE(dialog.ChosenPod(), bare);
        QCOMPARE(dialog.ListBox()->count(), 0);
        QCOMPARE(dialog.ChosenList(), 0ull);
        dialog.accept();
        // A query-list choice never makes a database.
        QCOMPARE(bare->GetVorletCount(5), bareObjects);
    }

    void copyToOffersTheOtherPodsAndWritesNothing() {
        ShellFixture world;
        const QString list = world.PodList(
            QStringLiteral("list.json"), QStringLiteral("Local"),
            world.FilePod("Home", world.Data(QStringLiteral("h.pod"))) + "," +
                world.FilePod("Away", world.Data(QStringLiteral("a.pod"))));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        Pod* away = ItemPod(tab->PodListWidget(), 1);
        const uint64_t objects = away->GetVorletCount(5);
        QAction* copyTo = nullptr;
        for (QAction* action : tab->PodListWidget()->actions())
            if (action->objectName() == QLatin1String("actionCopy_To")) copyTo = action;
        QVERIFY(copyTo && copyTo->isEnabled());
        // The start value -1 tells a driver that did not run from a dialog that offered no pods.
        int offered = -1;
        // trigger() does not return until the modal dialog is closed, so the driver that presses
        // OK and the answer for the message box are both set up before it.
        TypedModalDriver<ChoosePodDlg> driver([&](ChoosePodDlg* dialog) {
            offered = dialog->PodList()->count();
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        world.boxes.Answer(QMessageBox::Ok);
        copyTo->trigger();
        QVERIFY(driver.Done());
        QCOMPARE(offered, 1);
        QCOMPARE(world.boxes.Titles(), QStringList{"Copy Pod"});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Not yet implemented."));
        QCOMPARE(away->GetVorletCount(5), objects);
    }

    void listsTheOpenPodsWithoutNewHandles() {
        ShellFixture world;
        // The arg() with three arguments fills the places in one pass, so a percent sequence
        // inside a path is not taken for another placeholder.
        const QString list = world.Write(
            QStringLiteral("list.json"),
            QStringLiteral("{\"domains\":[{\"domainName\":\"One\",\"pods\":[%1,%2]},"
                           "{\"domainName\":\"Two\",\"pods\":[%3]}]}")
                .arg(world.FilePod("A", world.Data(QStringLiteral("a.pod"))),
                     world.FilePod("Gone", world.Path(QStringLiteral("missing/g.pod"))),
                     world.FilePod("B", world.Data(QStringLiteral("b.pod"))))
                .toUtf8());
        bool valid = false;
        // Must come before the browser: the box for the pod that cannot load appears while the
        // browser starts.
        world.boxes.AnswerAllWithFirstButton();
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        // The pod whose folder is missing failed to load once, at start.
        const size_t loadBoxes = world.boxes.Seen().size();
        QCOMPARE(loadBoxes, size_t{1});
        // The tab added last is current: its domain is preselected.
        QCOMPARE(window.CurrentDomainTab(), window.DomainTabs().at(1));
        // Domain objects per tab before the first dialog exists. A dialog that opened its own
        // handle under a tab would raise the count, and a hundred rounds would add up.
        std::vector<int> handles;
        for (DomainTab* tab : window.DomainTabs())
            handles.push_back(tab->findChildren<Domain*>().size());
        for (int i = 0; i < 100; ++i) {
            ChoosePodDlg dialog(&window, 0, nullptr, true, nullptr);
            QCOMPARE(dialog.DomainBox()->currentText(), QStringLiteral("Two"));
            QCOMPARE(dialog.PodList()->count(), 1);
            // Domain One lists two pods, but Gone did not load, so only A is offered.
            dialog.DomainBox()->setCurrentIndex(0);
            QCOMPARE(dialog.PodList()->count(), 1);
            QCOMPARE(dialog.PodList()->item(0)->text().section(QLatin1Char('\n'), 0, 0),
                     QStringLiteral("A"));
        }
        for (size_t t = 0; t < handles.size(); ++t)
            QCOMPARE(window.DomainTabs().at(t)->findChildren<Domain*>().size(), handles[t]);
        // No further box means that the dialogs did not try to load Gone again.
        QCOMPARE(world.boxes.Seen().size(), loadBoxes);
    }
};

VB_APP_TEST(ChoosePodDlgTest)

#include "ChoosePodDlgTest.moc"
