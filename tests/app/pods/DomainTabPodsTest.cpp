// The pods of a domain tab: opening, creating and refusing media, the list items with their
// figures and icons, and the pod actions.

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <set>

#include "app/pods/CreatePodDlg.h"
#include "app/pods/PodFigures.h"
#include "app/pods/PodList.h"
#include "app/shell/AppPaths.h"
#include "app/shell/DomainTab.h"
#include "app/shell/RegisterShell.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodStatistics.h"
#include "engine/objects/TagColumn.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/storage/PodHeader.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "support/FaultEnv.h"

namespace {

// Finds an action of the pod list by object name, which does not change with the wording of the
// menu. Gives null when there is none; most tests use the result at once, so the names must match.
QAction* PodAction(DomainTab* tab, const char* name) {
    for (QAction* action : tab->PodListWidget()->actions()) {
        if (action->objectName() == QLatin1String(name)) return action;
    }
    return nullptr;
}

// Goes from a list item through the Domain pointer under Qt::UserRole to its pod. A null item,
// which QListWidget::item() gives for a row that does not exist, and an item without a domain both
// give null.
Pod* ItemPod(QListWidgetItem* item) {
    auto* domain = item ? item->data(Qt::UserRole).value<Domain*>() : nullptr;
    return domain ? domain->GetPod() : nullptr;
}

}  // namespace

// The first tests check plain functions for figures and icons. The others start a browser on a
// list written by the fixture and drive the tab through its actions, with dialogs replaced by
// functions set in Hooks() or operated by a driver. Whatever a modal dialog or box waits for is
// set up before trigger(). Some tests keep the browser in a block of its own, so that files can be
// checked after its shutdown.
class DomainTabPodsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fillFigures_data() {
        QTest::addColumn<qulonglong>("used");
        QTest::addColumn<qulonglong>("size");
        QTest::addColumn<qulonglong>("mb");
        QTest::addColumn<qulonglong>("gb");
        QTest::addColumn<qlonglong>("percent");
        QTest::addColumn<int>("iconPercent");
        // Sizes count blocks of 4096 bytes and the results use decimal units: 1,000,000 blocks are
        // 4,096,000,000 bytes, so 4096 MB, and 24,414,100 blocks are just over 100 GB. The used
        // share is a little over 4 percent and is rounded down.
        QTest::newRow("100 GB, 1,000,000 used")
            << 1000000ull << 24414100ull << 4096ull << 100ull << 4ll << 4;
        // 1000 blocks are about 4 MB, which rounds down to 0 GB. The percentage is then 0 as well,
        // although the 5000 used blocks are more than the size given.
        QTest::newRow("under 1 GB") << 5000ull << 1000ull << 20ull << 0ull << 0ll << 0;
        QTest::newRow("empty folder pod") << 0ull << 0ull << 0ull << 0ull << 0ll << 0;
        // 500,000 of 244,141 blocks is 204 percent. That number is reported as it is, while the
        // one that picks the icon stops at 100.
        QTest::newRow("over full") << 500000ull << 244141ull << 2048ull << 1ull << 204ll << 100;
    }
    void fillFigures() {
        QFETCH(qulonglong, used);
        QFETCH(qulonglong, size);
        const PodFill fill = ComputePodFill(used, size);
        QTEST(static_cast<qulonglong>(fill.usedMB), "mb");
        QTEST(static_cast<qulonglong>(fill.capacityGB), "gb");
        QTEST(static_cast<qlonglong>(fill.percent), "percent");
        QTEST(static_cast<int>(fill.iconPercent), "iconPercent");
    }

    void icons_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // Fills round down to a step that has an icon: 1 uses 00, 4 uses 02, 14 uses 10, 97 uses
        // 95 and 99 uses 98. The full icon starts at 100, and larger values such as 255 are cut
        // back to it.
        QTest::newRow("fill 1") << PodFillIconPath(1) << "percentX00";
        QTest::newRow("fill 2") << PodFillIconPath(2) << "percentX02";
        QTest::newRow("fill 4") << PodFillIconPath(4) << "percentX02";
        QTest::newRow("fill 5") << PodFillIconPath(5) << "percentX05";
        QTest::newRow("fill 14") << PodFillIconPath(14) << "percentX10";
        QTest::newRow("fill 97") << PodFillIconPath(97) << "percentX95";
        QTest::newRow("fill 99") << PodFillIconPath(99) << "percentX98";
        QTest::newRow("fill 100") << PodFillIconPath(100) << "percentX100";
        QTest::newRow("fill 255") << PodFillIconPath(255) << "percentX100";
        QTest::newRow("image file") << VorletTypeIconPath(4096, 4, 0) << "image";
        QTest::newRow("odd file subtype") << VorletTypeIconPath(4096, 3, 0) << "unknown";
        // For type 16 with subtype 1 the third argument decides: 4 gives the folder icon, 2 the
        // set icon.
        QTest::newRow("folder set") << VorletTypeIconPath(16, 1, 4) << "folder";
        QTest::newRow("database set") << VorletTypeIconPath(16, 1, 2) << "set";
        QTest::newRow("schema") << VorletTypeIconPath(64, 0, 0) << "unknown";
        QTest::newRow("sub-tab 7") << SubTabIconPath(7) << "database";
        QTest::newRow("sub-tab 8") << SubTabIconPath(8) << "unknown";
    }
    void icons() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(path,
                 QStringLiteral(":/VorletBrowser/Resources/") + name + QStringLiteral(".png"));
        // A path that starts with ":/" is looked up in the resources built into the program, so a
        // correct name without an image behind it still fails.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }

    void fillIconsOfOneStepAreSharedAndStepsStayApart() {
        // Copies of one icon share their cacheKey(), so equal keys for 2 and 4 show that both
        // fills get the same icon object. The pixel comparisons further down show that the sharing
        // does not hand out the image of another step.
        QCOMPARE(PodFillIcon(2).cacheKey(), PodFillIcon(4).cacheKey());
        QVERIFY(PodFillIcon(2).cacheKey() != PodFillIcon(97).cacheKey());
        const QImage shown = PodFillIcon(97).pixmap(QSize(110, 100)).toImage();
        // Two null images compare equal, so without this check the next comparison could pass with
        // no picture at all.
        QVERIFY(!shown.isNull());
        QCOMPARE(shown, QIcon(PodFillIconPath(97)).pixmap(QSize(110, 100)).toImage());
        QVERIFY(shown != QIcon(PodFillIconPath(2)).pixmap(QSize(110, 100)).toImage());
    }

    void recordIconReadsTheSetKindFromTheTopBits() {
        VorletRecord record;
        record.type = 16;
        record.subtype = 1;
        // Places 4 in the bits from 48 up; the shift and the cast to uint16_t below bring the same
        // 4 back. It is widened to 64 bits first, because shifting a 32-bit int that far is
        // undefined.
        record.info = uint64_t{4} << 48;
        QCOMPARE(VorletRecordIcon(record).cacheKey() != 0, true);
        QCOMPARE(VorletTypeIconPath(record.type, record.subtype,
                                    static_cast<uint16_t>(record.info >> 48)),
                 QStringLiteral(":/VorletBrowser/Resources/folder.png"));
    }

    void listsPodsWithTheirFigures() {
        ShellFixture world;
        const QString filePod = world.Data(QStringLiteral("home.pod"));
        const QString folderPod = world.Data(QStringLiteral("folder"));
        // Home gets a size of 2 GB, Stack a size of 0. Without a capacity there is nothing to
        // measure against, so the folder pod's item and tool tip must leave out megabytes, blocks
        // and percent.
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", filePod, 2) + "," +
                                               world.FilePod("Stack", folderPod, 0, "FOLDER"));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        QListWidget* pods = tab->PodListWidget();
        QCOMPARE(pods->objectName(), QStringLiteral("listWidget_PodList"));
        QCOMPARE(pods->count(), 2);
        QCOMPARE(pods->currentRow(), 0);
        QCOMPARE(tab->CurrentDomain()->GetPod(), ItemPod(pods->item(0)));

        // value() gives an empty string for a missing line, so a text that is too short fails the
        // comparison instead of reading past the end.
        const QStringList fileLines = pods->item(0)->text().split(QLatin1Char('\n'));
        QCOMPARE(fileLines.value(0), QStringLiteral("Home"));
        QCOMPARE(fileLines.value(1), QStringLiteral("Type: FILE"));
        QVERIFY(fileLines.value(2).endsWith(QStringLiteral(" MB used of 2 GB")));
        // 2 GB at 244,141 blocks each make 488,282 blocks.
        QVERIFY(pods->item(0)->toolTip().startsWith(QStringLiteral("Path:  ") + filePod +
                                                    QStringLiteral("\nTotal Blocks = 488,282\n")));
        QVERIFY(pods->item(0)->toolTip().contains(
            QStringLiteral("Last Accessed:   Sat 1 Jan 2000 12:00:00\n")));
        QVERIFY(pods->item(0)->toolTip().endsWith(QStringLiteral(" percent full")));

        const QString folderText = pods->item(1)->text();
        QVERIFY(folderText.startsWith(QStringLiteral("Stack\nType: FOLDER\n")));
        QVERIFY(!folderText.contains(QStringLiteral("MB used")));
        QVERIFY(!pods->item(1)->toolTip().contains(QStringLiteral("Blocks =")));
        QVERIFY(!pods->item(1)->toolTip().contains(QStringLiteral("percent")));
        // The header carries the names of the pod-list entry.
        QCOMPARE(QString::fromStdString(ItemPod(pods->item(1))->Header()->PodName()),
                 QStringLiteral("Stack"));
        QCOMPARE(tab->CurrentDomainName(), QStringLiteral("Local"));
        QVERIFY(world.boxes.Seen().empty());
    }

    void createdPodJoinsTheDomainOfTheFirst() {
        ShellFixture world;
        const QString first = world.Data(QStringLiteral("first.pod"));
        const QString second = world.Data(QStringLiteral("second.pod"));
        // Answers in place of the create dialog: it fills in the request and returns true, as if
        // the user had pressed OK. With loadConfig set, creating the pod also runs importConfig,
        // which the counter below records.
        Hooks().createPodDialog = [&second](QWidget*, NewPodRequest* request) {
            request->name = QStringLiteral("Second");
            request->path = second;
            request->type = 1;
            request->sizeInGB = 1;
            request->loadConfig = true;
            return true;
        };
        int imports = 0;
        Hooks().importConfig = [&imports](Pod&, const QString& folder) {
            ++imports;
            QVERIFY(folder.endsWith(QStringLiteral("/Config")));
        };
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("First", first));
        uint64_t firstDomainId = 0;
        {
            // The first pod exists before this start: it is opened, not created.
            bool valid = false;
            // The first start finds no file, so First is created and its configuration is imported
            // once. The block ends this browser so that the second start meets an existing pod.
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
        }
        QCOMPARE(imports, 1);
        {
            bool valid = false;
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
            QCOMPARE(imports, 1);  // an existing pod imports nothing
            DomainTab* tab = window.DomainTabs().at(0);
            // The domain id is read before the creation, because the new pod has to take it over
            // rather than get one of its own. With one pod in the domain the next number is 2;
            // afterwards it is 3.
            firstDomainId = ItemPod(tab->PodListWidget()->item(0))->Header()->DomainId();
            QCOMPARE(tab->NextPodNumber(), uint8_t{2});
            QVERIFY(PodAction(tab, "actionCreatePod")->isEnabled());
            PodAction(tab, "actionCreatePod")->trigger();
            QCOMPARE(tab->PodListWidget()->count(), 2);
            QCOMPARE(tab->PodListWidget()->currentRow(), 1);
            Pod* made = ItemPod(tab->PodListWidget()->item(1));
            QVERIFY(made->IsNew());
            QCOMPARE(made->Header()->DomainId(), firstDomainId);
            QCOMPARE(tab->NextPodNumber(), uint8_t{3});
            QCOMPARE(imports, 2);
            // The entry now counts as changed. The list file is read only after the block, when
            // the browser has shut down and Second must have been saved to it.
            QVERIFY(tab->Entry()->dirty);
        }
        QVERIFY(ShellFixture::Read(list).contains("\"name\": \"Second\""));
        QVERIFY(world.boxes.Seen().empty());
    }

    void refusedMediaCreateNothing_data() {
        QTest::addColumn<QString>("listed");   // pods of the list; %1 = data folder
        QTest::addColumn<QString>("created");  // path of the pod Create Pod asks for
        QTest::addColumn<QString>("reason");   // part of the box's third line
        // The detour through x names the same file as %1/a.pod with different characters, so
        // comparing the plain strings would not notice the match.
        QTest::newRow("same path twice")
            << QStringLiteral("%1/a.pod") << QStringLiteral("%1/./x/../a.pod")
            << QStringLiteral("already open as pod \"A\"");
        QTest::newRow("missing parent folder")
            << QStringLiteral("%1/a.pod") << QStringLiteral("%1/unmounted/b.pod")
            << QStringLiteral("does not exist");
    }
    void refusedMediaCreateNothing() {
        QFETCH(QString, listed);
        QFETCH(QString, created);
        QFETCH(QString, reason);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        const QString dataFolder = world.Data(QString()).chopped(1);
        QDir(dataFolder).mkpath(QStringLiteral("x"));
        const QString requested = created.arg(dataFolder);
        Hooks().createPodDialog = [&requested](QWidget*, NewPodRequest* request) {
            request->name = QStringLiteral("B");
            request->path = requested;
            request->type = 1;
            request->sizeInGB = 1;
            request->loadConfig = false;
            return true;
        };
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("A", listed.arg(dataFolder)));
        // Kept to compare with the file after the browser has shut down, the point at which a
        // changed entry would have been saved.
        const QByteArray listBefore = ShellFixture::Read(list);
        {
            bool valid = false;
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
            DomainTab* tab = window.DomainTabs().at(0);
            // Takes the first 4096 bytes of the pod that is already open, to show that a refused
            // request for the same path overwrote nothing there.
            const QByteArray podBefore = ShellFixture::Read(listed.arg(dataFolder)).left(4096);
            PodAction(tab, "actionCreatePod")->trigger();
            QCOMPARE(world.boxes.Titles(), QStringList{"Pod: B"});
            // The box gives three lines: the path exactly as requested and not in a tidied form,
            // then a fixed hint, then the reason, which differs between the rows.
            const QStringList lines = world.boxes.Seen()[0].text.split(QLatin1Char('\n'));
            QCOMPARE(lines.value(0), QStringLiteral("Failed to load. Path: ") + requested);
            QCOMPARE(lines.value(1),
                     QStringLiteral("Check user file permissions or run as administrator"));
            QVERIFY2(lines.value(2).contains(reason), qPrintable(lines.value(2)));
            QCOMPARE(tab->PodListWidget()->count(), 1);
            QCOMPARE(tab->Entry()->pods.size(), size_t{1});
            // A refused pod must neither join the entry nor mark it as changed, or the shutdown
            // would save the list again.
            QVERIFY(!tab->Entry()->dirty);
            QCOMPARE(ShellFixture::Read(listed.arg(dataFolder)).left(4096), podBefore);
        }
        // The refusal must not create the missing parent folder on the way.
        QVERIFY(!QFileInfo::exists(dataFolder + QStringLiteral("/unmounted")));
        QCOMPARE(ShellFixture::Read(list), listBefore);
    }

    void aListedNonPodFileKeepsItsBytes() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        // 12,288 bytes, three full blocks of 4096, so the file is neither empty nor broken off
        // within a block.
        QByteArray bytes(3 * 4096, 'x');
        const QString notAPod = world.Write(QStringLiteral("data/notes.txt"), bytes);
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Notes", notAPod));
        {
            bool valid = false;
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
            QCOMPARE(world.boxes.Titles(), QStringList{"Pod: Notes"});
            QCOMPARE(window.DomainTabs().at(0)->PodListWidget()->count(), 0);
            // With its only pod refused the tab has no current domain, so code that calls
            // CurrentDomain() has to allow for null.
            QCOMPARE(window.DomainTabs().at(0)->CurrentDomain(), nullptr);
        }
        QCOMPARE(ShellFixture::Read(notAPod), bytes);
    }

    void podActionsAskAndChangeNoData() {
        ShellFixture world;
        const QString pod = world.Data(QStringLiteral("home.pod"));
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", pod));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        QVERIFY(PodAction(tab, "actionCheck")->isEnabled());
        QVERIFY(PodAction(tab, "actionCopy_To")->isEnabled());
        // Destroying opens two boxes in a row, the question and the notice that follows OK, so two
        // answers are queued.
        world.boxes.Answer(QMessageBox::Ok);
        world.boxes.Answer(QMessageBox::Ok);
        PodAction(tab, "actionDestroyPod")->trigger();
        QCOMPARE(world.boxes.Titles(), (QStringList{"Destroy Pod", "Destroy Pod"}));
        QCOMPARE(world.boxes.Seen()[1].text, QStringLiteral("Not yet implemented."));
        QVERIFY(QFileInfo::exists(pod));

        // Empties the record of boxes, so that the box of the next action is at index 0 again.
        world.boxes.Clear();
        world.boxes.Answer(QMessageBox::Ok);
        PodAction(tab, "actionFlush_To_Disk")->trigger();
        QCOMPARE(world.boxes.Titles(), QStringList{"Flush"});
        QVERIFY(world.boxes.Seen()[0].text.endsWith(QStringLiteral(" blocks flushed.")));

        world.boxes.Clear();
        world.boxes.Answer(QMessageBox::Ok);
        PodAction(tab, "actionCheck")->trigger();
        QCOMPARE(world.boxes.Titles(), QStringList{"Check Integrity"});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Pod is OK!"));

        world.boxes.Clear();
        world.boxes.Answer(QMessageBox::Ok);
        PodAction(tab, "actionView_Cached_Vorlets")->trigger();
        QCOMPARE(world.boxes.Seen().at(0).text, QStringLiteral("No cached Vorlets found."));

        world.boxes.Clear();
        Domain* hidden = tab->CurrentDomain();
        // Cancel is tried first and must leave the item in place. Both boxes stay in the record,
        // so the text of the second is read from index 1.
        world.boxes.Answer(QMessageBox::Cancel);
        PodAction(tab, "actionHidePod")->trigger();
        QCOMPARE(tab->PodListWidget()->count(), 1);
        world.boxes.Answer(QMessageBox::Ok);
        PodAction(tab, "actionHidePod")->trigger();
        // The first 30 characters end just after the blank line: 20 up to the name, 6 for the name
        // in quotes, the question mark, two newlines and the T. The rest of the text is left open.
        QCOMPARE(world.boxes.Seen().at(1).text.left(30),
                 QStringLiteral("Do you want to hide \"Home\"?\n\nT"));
        QCOMPARE(tab->PodListWidget()->count(), 0);
        QCOMPARE(tab->CurrentDomain(), hidden);  // still open until the end
        QVERIFY(hidden->GetPod() != nullptr);
        QCOMPARE(world.boxes.Unanswered(), 0);
    }

    void setSearchLimitWritesTheHeaderOnlyOnAChange() {
        ShellFixture world;
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", world.Data(QStringLiteral("home.pod"))));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        PodHeader* header = tab->CurrentDomain()->GetPod()->Header();
        // Opens the limit dialog through its action, types the text and presses OK; the driver
        // does this while trigger() is held up by the modal dialog. If shown is given, the title
        // and the old field text are recorded before the field is overwritten, joined by a bar.
        const auto enter = [&](const QString& text, QString* shown = nullptr) {
            ModalDriver driver([&](QDialog* dialog) {
                if (shown) *shown = dialog->windowTitle() + "|" + dialog->findChild<QLineEdit*>("lineEdit_value")->text();
                dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_value"))->setText(text);
                dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            });
            PodAction(tab, "actionSet_Search_Limit")->trigger();
            QVERIFY(driver.Ran());
        };
        QString shown;
        enter(QStringLiteral("500"), &shown);
        QCOMPARE(shown, QStringLiteral("Set Default Pod Search Limit|") + QString::number(PodHeader::kOpenSearchLimit));
        QCOMPARE(header->SearchLimit(), 500u);
        QVERIFY(header->IsDirty());
        // Removes the mark left by the first change. Only then can entering the same 500 again
        // show that an equal value does not touch the header.
        header->ClearDirty();
        enter(QStringLiteral("500"));
        QVERIFY(!header->IsDirty());
        // A negative number would wrap to billions: refused, the limit stays.
        world.boxes.Answer(QMessageBox::Ok);
        enter(QStringLiteral("-1"));
        QCOMPARE(world.boxes.Titles(), QStringList{"Set Default Pod Search Limit"});
        QCOMPARE(header->SearchLimit(), 500u);
        QVERIFY(!header->IsDirty());
    }

    void runPodTestAsksFirst() {
        ShellFixture world;
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("One", world.Data("one.pod")) + "," +
                                               world.FilePod("Two", world.Data("two.pod")));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        // The question must name this pod, the second of the first domain. Its count is compared
        // after the answer No, to show that the test run added nothing.
        Pod* second = window.Pods()->Domain(0)->pods[1]->pod;
        QVERIFY(second);
        const uint64_t objects = second->GetVorletCount(5);
        world.boxes.Answer(QMessageBox::No);
        window.Action(QStringLiteral("actionRunPodTest"))->trigger();
        QCOMPARE(world.boxes.Titles(), QStringList{"Run Pod Test"});
        QVERIFY(world.boxes.Seen()[0].text.contains(QStringLiteral("\"Two\"")));
        QVERIFY(world.boxes.Seen()[0].text.contains(QStringLiteral("100,000,000 keys")));
        QCOMPARE(second->GetVorletCount(5), objects);
    }

    // The dialog hands FOLDER and FILE_SET paths back with a trailing "/": the pod folder
    // is then the path itself, not a child of it.
    void createPodThroughTheDialog_data() {
        QTest::addColumn<QString>("kindButton");
        QTest::addColumn<QString>("pathField");
        QTest::addColumn<QString>("location");  // below the data folder, as typed
        QTest::addColumn<QString>("kindName");
        // Each kind has its own path field to go with its radio button, so a row names both. The
        // locations are typed without a trailing slash in all three.
        QTest::newRow("file") << "radioButton_singleFile"
                              << "lineEdit_singleFilePath"
                              << "pods/new.pod"
                              << "FILE";
        QTest::newRow("folder") << "radioButton_folder"
                                << "lineEdit_folderPath"
                                << "pods/A"
                                << "FOLDER";
        QTest::newRow("file set") << "radioButton_fileSet"
                                  << "lineEdit_fileSetPath"
                                  << "pods/S"
                                  << "FILE_SET";
    }
    void createPodThroughTheDialog() {
        QFETCH(QString, kindButton);
        QFETCH(QString, pathField);
        QFETCH(QString, location);
        QFETCH(QString, kindName);
        ShellFixture world;
        // Connects the real dialogs, where other tests put a lambda in their place. The domain
        // starts without pods, so the one made here lands in row 0.
        RegisterShellDialogs(Hooks());
        const QString typed = world.Data(location);
        const QString list =
            world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"), QString());
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        TypedModalDriver<CreatePodDlg> user([&](CreatePodDlg* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_podName"))->setText(QStringLiteral("Made"));
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_sizeGB"))->setText(QStringLiteral("1"));
            dialog->findChild<QRadioButton*>(kindButton)->click();
            dialog->findChild<QLineEdit*>(pathField)->setText(typed);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        PodAction(tab, "actionCreatePod")->trigger();
        QVERIFY(user.Done());
        // The message may be built even when the check passes, so it must not touch Seen()[0]
        // while there is no box.
        QVERIFY2(world.boxes.Seen().empty(),
                 qPrintable(world.boxes.Seen().empty() ? QString() : world.boxes.Seen()[0].text));
        QCOMPARE(tab->PodListWidget()->count(), 1);
        QCOMPARE(tab->PodListWidget()->currentRow(), 0);
        Pod* made = ItemPod(tab->PodListWidget()->item(0));
        QVERIFY(made && made->IsNew());
        QVERIFY(tab->PodListWidget()->item(0)->text().contains(QStringLiteral("Type: ") + kindName));
        QCOMPARE(tab->Entry()->pods.size(), size_t{1});
        // True for FOLDER and FILE_SET, false for FILE: the stored path ends in a slash just when
        // the pod is not a single file.
        QCOMPARE(tab->Entry()->pods[0]->path.endsWith(QLatin1Char('/')), kindName != QLatin1String("FILE"));
        QVERIFY(QFileInfo::exists(typed));
    }

    // A flush that failed says why, naming the file, once: the timed refresh does not repeat
    // the box for the same failure, and shows a new one after a flush that succeeded.
    void aFailedFlushShowsItsReasonOnce() {
        ShellFixture world;
        // Declared before the browser and set before it starts, because the pods do their file
        // work through it and it has to exist for as long as they do.
        FaultEnv env;
        AppPaths::SetPodEnv(&env);
        const QString podPath = world.Data(QStringLiteral("home.pod"));
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", podPath));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        QListWidgetItem* item = tab->PodListWidget()->item(0);
        Pod* pod = ItemPod(item);
        QVERIFY(pod);
        // Switching on arms the environment from the next write: with 12 writes counted so far,
        // the 13th is the first to fail and later ones fail too. The raised search limit changes
        // the header, so that the flush has something to write; without a write there would be
        // nothing to fail.
        auto failWrites = [&](bool on) {
            env.failLaterWrites = on;
            env.failWriteAt = on ? env.writes.load() + 1 : 0;
            if (on) pod->Header()->SetSearchLimit(pod->Header()->SearchLimit() + 1);  // to write
        };

        world.boxes.Answer(QMessageBox::Ok);
        PodAction(tab, "actionFlush_To_Disk")->trigger();
        QCOMPARE(world.boxes.Titles(), QStringList{"Flush"});
        QVERIFY(world.boxes.Seen()[0].text.endsWith(QStringLiteral(" blocks flushed.")));

        world.boxes.Clear();
        failWrites(true);
        world.boxes.Answer(QMessageBox::Ok);
        PodAction(tab, "actionFlush_To_Disk")->trigger();
        QCOMPARE(world.boxes.Titles(), QStringList{"Flush"});
        // A copy, since the record of boxes grows later and this text is compared again with that
        // of the second failure.
        const SeenBox shown = world.boxes.Seen()[0];
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QVERIFY2(shown.text.startsWith(QStringLiteral("The pod \"Home\" could not be written to disk.\n")),
                 qPrintable(shown.text));
        QVERIFY2(shown.text.contains(podPath), qPrintable(shown.text));
        QVERIFY(!shown.text.contains(QStringLiteral("blocks flushed")));

        // No answers are queued for these refreshes: the failure has been shown already, so only
        // the last line of the item still reports it.
        for (int tick = 0; tick < 3; ++tick) tab->onUpdatePodInfo();
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
        QVERIFY(item->text().endsWith(QStringLiteral("\nFlush failed")));

        // One good refresh clears the mark on the item and ends the reported failure. Without that
        // the next one, which has the same text, would be taken for the old one and stay silent.
        failWrites(false);
        tab->onUpdatePodInfo();
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
        QVERIFY(!item->text().contains(QStringLiteral("Flush failed")));

        // Two refreshes but one queued answer: the first opens the box, the second finds the
        // failure already reported.
        failWrites(true);
        world.boxes.Answer(QMessageBox::Ok);
        tab->onUpdatePodInfo();
        tab->onUpdatePodInfo();
        QCOMPARE(world.boxes.Titles(), (QStringList{"Flush", "Flush"}));
        QCOMPARE(world.boxes.Seen()[1].text, shown.text);
        // Lets writes work again before the browser closes its pods at the end of the test.
        failWrites(false);
        QCOMPARE(world.boxes.Unanswered(), 0);
    }

    // The item, View Cached DB Tables and Show Debug Value give what the engine counts.
    void menuAnswersShowTheEngineFigures() {
        Database::DBTable::Register();
        ShellFixture world;
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", world.Data(QStringLiteral("home.pod"))));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        Pod* pod = ItemPod(tab->PodListWidget()->item(0));
        QVERIFY(pod);

        world.boxes.Answer(QMessageBox::Ok);
        PodAction(tab, "actionView_Cached_DB_Tables")->trigger();
        QCOMPARE(world.boxes.Titles(), QStringList{"DB Tables"});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("No cached tables found."));
        world.boxes.Clear();

        std::set<VorletID> made;
        std::vector<std::shared_ptr<Vorlet::PodTable>> held;  // an idle table may be evicted
        for (const char* name : {"First", "Second"}) {
            // The first value packs two numbers: 1 in the low half and the data type from bit 32
            // up. The type is widened to 64 bits before the shift, since shifting a 32-bit number
            // by 32 is undefined.
            const std::vector<ColumnRecord> columns{
                ColumnRecord(0x1 | (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32), "Id")};
            auto table = pod->CreateDBTable(name, columns, Database::TableSizeClasses::Small, nullptr);
            QVERIFY(table && table->TableObject());
            made.insert(table->TableObject()->Id());
            held.push_back(std::move(table));
        }
        QCOMPARE(made.size(), size_t{2});
        tab->UpdateCurrentPodItem();
        QVERIFY2(tab->PodListWidget()->item(0)->text().contains(QStringLiteral("\n2 Cached DB Tables")),
                 qPrintable(tab->PodListWidget()->item(0)->text()));

        std::set<VorletID> listed;
        QString title;
        // With tables cached, the action hands their records to this hook and opens no box. The
        // ids go into a set, so the comparison with made ignores the order in which they arrive.
        Hooks().showResultsList = [&](QWidget*, Domain* domain, const std::vector<VorletRecord>& records,
                                      const QString& shownTitle) {
            QCOMPARE(domain, tab->CurrentDomain());
            for (const VorletRecord& record : records) listed.insert(record.id);
            title = shownTitle;
        };
        PodAction(tab, "actionView_Cached_DB_Tables")->trigger();
        QVERIFY(world.boxes.Seen().empty());
        QCOMPARE(title, QStringLiteral("Cached Tables"));
        QCOMPARE(listed, made);

        // Puts a known number into the counter, so that the box must show exactly 1,234,567
        // whatever has been counted so far.
        const uint64_t retries = TagColumn::valueAddRetryCount.exchange(1234567);
        world.boxes.Answer(QMessageBox::Ok);
        window.Action(QStringLiteral("actionShowDebugValue"))->trigger();
        TagColumn::valueAddRetryCount += retries;
        QCOMPARE(world.boxes.Titles(), QStringList{"Debug Value"});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Value = 1,234,567"));
    }

    // The tool tip's block lines are the engine's space statistics.
    void itemSpaceFiguresAreThePodStatistics() {
        ShellFixture world;
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", world.Data(QStringLiteral("home.pod"))));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        Pod* pod = ItemPod(tab->PodListWidget()->item(0));
        QVERIFY(pod);
        // Refreshes the item just before the statistics are read, so that both describe the same
        // state of the pod. A write between the two could change the free blocks.
        tab->UpdateCurrentPodItem();
        SpaceStatistics statistics;
        pod->GetSpaceStatistics(statistics);
        const QString tip = tab->PodListWidget()->item(0)->toolTip();
        const QLocale locale;
        for (const auto& [label, figure] :
             {std::pair{"Total Blocks = ", statistics.capacity}, std::pair{"Free Blocks = ", statistics.free},
              std::pair{"Reserved Blocks = ", statistics.reserved},
              std::pair{"Disposable Blocks = ", statistics.disposable}}) {
            // Label, grouped number and newline are searched as one piece. Without the newline a
            // figure of 24 would also be found at the start of 244,141.
            const QString line = QLatin1String(label) + locale.toString(static_cast<qulonglong>(figure));
            QVERIFY2(tip.contains(line + QLatin1Char('\n')), qPrintable(line + " in " + tip));
        }
        // Zeros on both sides would match as well, so this makes sure that the statistics were
        // filled in.
        QVERIFY(statistics.free > 0);
    }
};

VB_APP_TEST(DomainTabPodsTest)
#include "DomainTabPodsTest.moc"
