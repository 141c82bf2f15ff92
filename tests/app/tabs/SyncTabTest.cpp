// The sync tab: choosing the two pods by Refresh or by drop, the changes it lists, copies
// one way and both ways, cancel, refusal between domains, and what stays locked meanwhile.

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/pods/PodListWidget.h"
#include "app/shell/AppPaths.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/ShellHooks.h"
#include "app/shell/VorletBrowser.h"
#include "app/tabs/SyncPodsDlg.h"
#include "app/tabs/SyncTab.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/NameTables.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "support/FaultEnv.h"

namespace {

// One block of content: a new public file object.
VorletID AddFile(Pod& pod, uint32_t seed) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Public;
    spec.type = VorletTypes::File;
    spec.subtype = 2;
    auto file = std::make_unique<Vorlet::FileVorlet>(spec);
    file->AdoptTags(pod.Tags()->NewTagList(0));
    if (!pod.AddVorlet(file.get(), true, false, true)) return 0;
    std::vector<uint8_t> block(kBlockSize, static_cast<uint8_t>(seed));
    if (!file->Open(Vorlet::Vorlet::kWrite, 0) || file->WriteBlocks(0, 1, block.data()) != 1) return 0;
    if (!file->SetSizeInBytes(1 + seed % (kBlockSize - 1))) return 0;
    return file->Id();
}

uint64_t FileCount(Pod& pod) {
    std::vector<VorletRecord> files;
    pod.ListVorlets(VorletClasses::Public, VorletTypes::File, 0, files);
    return files.size();
}

Pod* PodOfSyncRow(QListWidget* list, int row) {
    auto* domain = list->item(row)->data(Qt::UserRole).value<Domain*>();
    return domain ? domain->GetPod() : nullptr;
}

// The files a group of the tree counts, or -1 when the tree has no such group. A new pod
// lists objects of its own beside the test's files.
qlonglong GroupCount(QTreeWidget* tree, const QString& group) {
    const QString files = QString::fromStdString(NameTables().TypeName(VorletTypes::File));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->text(0) != group) continue;
        for (int c = 0; c < item->childCount(); ++c) {
            if (item->child(c)->text(0) == files) return QLocale().toLongLong(item->child(c)->text(1));
        }
        return 0;
    }
    return -1;
}

// A window on one domain "Local" of two FILE pods, with a sync tab of the first domain tab.
struct SyncWorld {
    explicit SyncWorld(ShellFixture& world, const QString& domains = QString()) {
        const QString list =
            domains.isEmpty()
                ? world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                world.FilePod("Left", world.Data(QStringLiteral("left.pod"))) + "," +
                                    world.FilePod("Right", world.Data(QStringLiteral("right.pod"))))
                : world.Write(QStringLiteral("list.json"), domains.toUtf8());
        bool valid = false;
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
        started = window->Start();
        tab = window->DomainTabs().at(0);
        sync = qobject_cast<SyncTab*>(
            SubTabOf<SyncTab>()(tab->CurrentDomainSlot(), window.get(), window->Controls(), tab));
    }
    // The tab is not one of the domain tab's own sub-tabs: it goes first.
    ~SyncWorld() { delete sync; }
    SyncWorld(const SyncWorld&) = delete;
    SyncWorld& operator=(const SyncWorld&) = delete;

    QPushButton* Button(const char* name) const {
        return sync->findChild<QPushButton*>(QLatin1String(name));
    }
    QAction* Action(const char* name) const { return sync->findChild<QAction*>(QLatin1String(name)); }
    Pod* LeftPod() const { return PodOfSyncRow(tab->PodListWidget(), 0); }
    Pod* RightPod() const { return PodOfSyncRow(tab->PodListWidget(), 1); }
    QProgressBar* Bar() const { return window->Controls()->progressBar; }

    std::unique_ptr<VorletBrowser> window;
    bool started = false;
    DomainTab* tab = nullptr;
    SyncTab* sync = nullptr;
};

}  // namespace

class SyncTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void batchSize_data() {
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<qulonglong>("batch");
        QTest::newRow("250,000") << 250000ull << 2500ull;
        QTest::newRow("5,000") << 5000ull << 1000ull;
        QTest::newRow("none") << 0ull << 1000ull;
        QTest::newRow("just over the floor") << 100100ull << 1001ull;
    }
    void batchSize() {
        QFETCH(qulonglong, total);
        QTEST(static_cast<qulonglong>(SyncTab::BatchSize(total)), "batch");
    }

    void startsEmptyAndRefreshPicksTheSides() {
        ShellFixture world;
        SyncWorld w(world);
        QVERIFY(w.started);
        QVERIFY(w.sync);
        QCOMPARE(w.sync->toolTip(), QStringLiteral("Synchronize data between two Pods."));
        w.sync->OnTabActivated(0);
        QCOMPARE(w.sync->LeftTree()->topLevelItemCount(), 0);
        QVERIFY(w.sync->LeftName().isEmpty());
        for (const char* none : {"actionSelect_Left", "actionSelect_Right"}) w.Action(none)->trigger();
        w.Button("pushButton_SwapSides")->click();
        QVERIFY(w.sync->LeftName().isEmpty());

        for (uint32_t i = 0; i < 3; ++i) QVERIFY(AddFile(*w.LeftPod(), i));
        w.Button("pushButton_Refresh")->click();
        QCOMPARE(w.sync->LeftName(), QStringLiteral("Left"));
        QCOMPARE(w.sync->RightName(), QStringLiteral("Right"));
        QCOMPARE(w.sync->LeftTree()->headerItem()->text(0), QStringLiteral("Left"));
        QCOMPARE(w.sync->LeftTree()->headerItem()->text(1),
                 QStringLiteral("Vorlets changed since last sync."));
        QCOMPARE(GroupCount(w.sync->LeftTree(), QStringLiteral("Additions")), 3ll);
        // Children sorted by type name, counts adding up to the group's.
        QTreeWidgetItem* additions = w.sync->LeftTree()->topLevelItem(0);
        QCOMPARE(additions->text(0), QStringLiteral("Additions"));
        qlonglong sum = 0;
        for (int c = 0; c < additions->childCount(); ++c) {
            if (c > 0) QVERIFY(additions->child(c - 1)->text(0) < additions->child(c)->text(0));
            sum += additions->child(c)->text(1).toLongLong();
        }
        QCOMPARE(sum, additions->text(1).toLongLong());
        QCOMPARE(GroupCount(w.sync->RightTree(), QStringLiteral("Additions")) <= 0, true);
        QVERIFY(world.boxes.Seen().empty());
    }

    // Refresh flushes both pods: a failed flush shows its reason once, not at every
    // refresh or timed update that meets the same failure.
    void aFailedFlushIsShownOnce() {
        ShellFixture world;
        FaultEnv env;
        AppPaths::SetPodEnv(&env);
        SyncWorld w(world);
        QVERIFY(w.started);
        QVERIFY(AddFile(*w.LeftPod(), 1));
        env.failLaterWrites = true;
        env.failWriteAt = env.writes.load() + 1;
        world.boxes.AnswerAllWithFirstButton();
        // The boxes that name each pod's file: one per pod whose flush wrote something.
        auto naming = [&world](const char* file) {
            int n = 0;
            for (const SeenBox& box : world.boxes.Seen()) {
                if (box.title == QLatin1String("Flush") && box.text.contains(world.Data(QLatin1String(file)))) ++n;
            }
            return n;
        };
        w.Button("pushButton_Refresh")->click();
        QCOMPARE(naming("left.pod"), 1);
        PodHeader* header = w.LeftPod()->Header();
        header->SetSearchLimit(header->SearchLimit() + 1);  // more to write, failing alike
        w.Button("pushButton_Refresh")->click();
        QVERIFY(!w.LeftPod()->LastFailure().IsOk());
        w.tab->onUpdatePodInfo();
        w.tab->onUpdatePodInfo();
        QCOMPARE(naming("left.pod"), 1);
        QVERIFY(naming("right.pod") <= 1);
        QCOMPARE(int(world.boxes.Seen().size()), naming("left.pod") + naming("right.pod"));
        env.failWriteAt = 0;
        env.failLaterWrites = false;
    }

    void refreshWithOnePodSetsTheLeftOnly() {
        ShellFixture world;
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Only", world.Data(QStringLiteral("only.pod"))));
        SyncWorld w(world, QString::fromUtf8(ShellFixture::Read(list)));
        QVERIFY(w.started);
        AddFile(*w.LeftPod(), 1);
        w.Button("pushButton_Refresh")->click();
        QCOMPARE(w.sync->LeftName(), QStringLiteral("Only"));
        QVERIFY(w.sync->RightName().isEmpty());
        QCOMPARE(w.sync->LeftTree()->topLevelItemCount(), 0);
        QCOMPARE(w.sync->RightTree()->topLevelItemCount(), 0);
    }

    void copyToRightLandsAfterReopen() {
        ShellFixture world;
        {
            SyncWorld w(world);
            QVERIFY(w.started);
            for (uint32_t i = 0; i < 5; ++i) QVERIFY(AddFile(*w.LeftPod(), i));
            w.Button("pushButton_Refresh")->click();
            QCOMPARE(GroupCount(w.sync->LeftTree(), QStringLiteral("Additions")), 5ll);

            bool allChecked = false;
            bool selectedEnabled = true;
            TypedModalDriver<SyncPodsDlg> driver([&](SyncPodsDlg* dialog) {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Copy to Right-Side Pod"));
                allChecked = dialog->AllButton()->isChecked();
                selectedEnabled = dialog->SelectedButton()->isEnabled();
                dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            });
            w.Button("pushButton_SyncRight")->click();
            QVERIFY(driver.Done());
            QVERIFY(allChecked);
            QVERIFY(!selectedEnabled);
            QCOMPARE(w.Bar()->format(), QStringLiteral("Complete"));
            QVERIFY(w.sync->RightLastSync() != 0);
            QCOMPARE(FileCount(*w.RightPod()), 5ull);
            // Copied in, so not a change of the right side.
            QCOMPARE(GroupCount(w.sync->RightTree(), QStringLiteral("Additions")), -1ll);
            QVERIFY(w.Button("pushButton_SyncRight")->isEnabled());
            QVERIFY(w.tab->PodListWidget()->isEnabled());
            QVERIFY(world.boxes.Seen().empty());
        }
        PodDescription description;
        description.kind = PodStorageKinds::File;
        description.path = world.Data(QStringLiteral("right.pod")).toStdString();
        description.blockCount = kBlocksPerGigabyte;
        description.blocksPerFile = 1000000;
        Pod reopened(description, 0, 0, 1);
        QVERIFY(reopened.Open());
        QCOMPARE(FileCount(reopened), 5ull);
    }

    void cancelledCopyLocksTheTabAndLeavesTheRestListed() {
        ShellFixture world;
        SyncWorld w(world);
        QVERIFY(w.started);
        for (uint32_t i = 0; i < 2500; ++i) QVERIFY(AddFile(*w.LeftPod(), i));
        w.Button("pushButton_Refresh")->click();

        bool locked = false;
        QTimer::singleShot(0, [&] {
            locked = w.sync->Copying() && !w.tab->PodListWidget()->isEnabled() &&
                     !w.Button("pushButton_SyncRight")->isEnabled() &&
                     !w.Button("pushButton_SyncLeft")->isEnabled() &&
                     !w.Button("pushButton_SyncBoth")->isEnabled() &&
                     !w.Button("pushButton_Refresh")->isEnabled() &&
                     !w.Action("actionSync_Both")->isEnabled() &&
                     w.window->Controls()->cancelButton->isEnabled();
            w.window->Controls()->cancelButton->click();
        });
        w.sync->CopyToRight();
        QVERIFY(locked);
        QCOMPARE(w.Bar()->format(), QStringLiteral("Cancelled"));
        QVERIFY(!w.sync->Copying());
        QVERIFY(w.tab->PodListWidget()->isEnabled());
        QVERIFY(w.Button("pushButton_SyncRight")->isEnabled());
        // One batch of 1,000 went across (the pod's own objects first); the right side was not
        // marked synchronised, so what came is listed as its own.
        const uint64_t copied = FileCount(*w.RightPod());
        QVERIFY(copied > 900 && copied <= 1000);
        QCOMPARE(w.sync->RightLastSync(), 0ull);
        QCOMPARE(GroupCount(w.sync->LeftTree(), QStringLiteral("Additions")), 2500ll);
        QCOMPARE(GroupCount(w.sync->RightTree(), QStringLiteral("Additions")),
                 static_cast<qlonglong>(copied));
        QVERIFY(world.boxes.Seen().empty());
    }

    void copiesBothWays() {
        ShellFixture world;
        SyncWorld w(world);
        QVERIFY(w.started);
        for (uint32_t i = 0; i < 3; ++i) QVERIFY(AddFile(*w.LeftPod(), i));
        for (uint32_t i = 0; i < 2; ++i) QVERIFY(AddFile(*w.RightPod(), 10 + i));
        w.Button("pushButton_Refresh")->click();
        world.boxes.Answer(QMessageBox::No);
        w.Button("pushButton_SyncBoth")->click();
        QCOMPARE(FileCount(*w.RightPod()), 2ull);
        world.boxes.Answer(QMessageBox::Yes);
        w.Button("pushButton_SyncBoth")->click();
        QCOMPARE(world.boxes.Titles(), (QStringList{"Sync Both", "Sync Both"}));
        QCOMPARE(FileCount(*w.LeftPod()), 5ull);
        QCOMPARE(FileCount(*w.RightPod()), 5ull);
        QCOMPARE(w.sync->LeftTree()->topLevelItemCount(), 0);
        QCOMPARE(w.sync->RightTree()->topLevelItemCount(), 0);
    }

    void podsOfDifferentDomainIdsCopyNothing() {
        ShellFixture world;
        // Each pod made alone mints its own domain ID before the shell lists them together.
        for (const char* name : {"left.pod", "right.pod"}) {
            PodDescription description;
            description.kind = PodStorageKinds::File;
            description.path = world.Data(QString::fromLatin1(name)).toStdString();
            description.blockCount = kBlocksPerGigabyte;
            description.blocksPerFile = 1000000;
            Pod pod(description, 0, 0, 1);
            QVERIFY(pod.Open());
            pod.Flush(false);
        }
        SyncWorld w(world);
        QVERIFY(w.started);
        QVERIFY(w.LeftPod()->Header()->DomainId() != w.RightPod()->Header()->DomainId());
        for (uint32_t i = 0; i < 3; ++i) QVERIFY(AddFile(*w.LeftPod(), i));
        w.Button("pushButton_Refresh")->click();
        world.boxes.Answer(QMessageBox::Ok);
        w.sync->CopyToRight();
        QCOMPARE(world.boxes.Titles(), QStringList{"Sync Pods"});
        QCOMPARE(w.sync->RightLastSync(), 0ull);
        QCOMPARE(FileCount(*w.RightPod()), 0ull);
        QCOMPARE(GroupCount(w.sync->LeftTree(), QStringLiteral("Additions")), 3ll);
    }

    void dropsChooseASide() {
        ShellFixture world;
        SyncWorld w(world);
        QVERIFY(w.started);
        w.Button("pushButton_Refresh")->click();
        const uint64_t before = w.sync->RightLastSync();
        world.boxes.Answer(QMessageBox::Ok);
        w.sync->OnPodDropped(QStringLiteral("Right"), w.sync->LeftTree());
        QCOMPARE(world.boxes.Titles(), QStringList{"Sync Pods"});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Right and Left Pod names can't be the same."));
        QCOMPARE(world.boxes.Seen()[0].icon, QMessageBox::Critical);
        QCOMPARE(w.sync->LeftName(), QStringLiteral("Left"));
        QCOMPARE(w.sync->RightLastSync(), before);
        // An unknown name changes nothing.
        w.sync->OnPodDropped(QStringLiteral("Nowhere"), w.sync->RightTree());
        QCOMPARE(w.sync->RightName(), QStringLiteral("Right"));
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
    }

    void dropOnOneSideAlone() {
        ShellFixture world;
        SyncWorld w(world);
        QVERIFY(w.started);
        AddFile(*w.RightPod(), 1);
        w.sync->OnPodDropped(QStringLiteral("Right"), w.sync->LeftTree());
        QCOMPARE(w.sync->LeftName(), QStringLiteral("Right"));
        QVERIFY(w.sync->RightName().isEmpty());
        QCOMPARE(w.sync->LeftLastSync(), 0ull);
        QCOMPARE(w.sync->RightLastSync(), 0ull);
        // Changes show once both sides are named.
        QCOMPARE(w.sync->LeftTree()->topLevelItemCount(), 0);
        w.sync->OnPodDropped(QStringLiteral("Left"), w.sync->RightTree());
        QCOMPARE(w.sync->RightName(), QStringLiteral("Left"));
        QCOMPARE(GroupCount(w.sync->LeftTree(), QStringLiteral("Additions")), 1ll);
        QVERIFY(world.boxes.Seen().empty());
    }

    void dropFromAnotherProgramIsRefused() {
        ShellFixture world;
        SyncWorld w(world);
        QVERIFY(w.started);
        // A drop built here has no source widget, as one from another program.
        QMimeData mime;
        mime.setText(QStringLiteral("Left\nType: FILE"));
        QWidget* viewport = w.sync->LeftTree()->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(!drop.isAccepted());
        QVERIFY(w.sync->LeftName().isEmpty());
    }

    void dropRules_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own domain's pod list") << "own" << true;
        QTest::newRow("another domain's pod list") << "other" << false;
        QTest::newRow("the tree itself") << "self" << false;
        QTest::newRow("another program") << "none" << false;
        QTest::newRow("the other tree") << "sibling" << true;
    }
    void dropRules() {
        QFETCH(QString, source);
        ShellFixture world;
        const QString domains =
            QStringLiteral("{\"domains\":[{\"domainName\":\"One\",\"pods\":[%1]},"
                           "{\"domainName\":\"Two\",\"pods\":[%2]}]}")
                .arg(world.FilePod("A", world.Data(QStringLiteral("a.pod"))),
                     world.FilePod("A", world.Data(QStringLiteral("b.pod"))));
        SyncWorld w(world, domains);
        QVERIFY(w.started);
        QCOMPARE(w.window->DomainTabs().size(), size_t{2});
        const QObject* from = nullptr;
        if (source == QLatin1String("own")) from = w.tab->PodListWidget();
        if (source == QLatin1String("other")) from = w.window->DomainTabs().at(1)->PodListWidget();
        if (source == QLatin1String("self")) from = w.sync->LeftTree();
        if (source == QLatin1String("sibling")) from = w.sync->RightTree();
        QTEST(w.sync->LeftTree()->AcceptsDragFrom(from), "accepted");
    }
};

VB_APP_TEST(SyncTabTest)

#include "SyncTabTest.moc"
