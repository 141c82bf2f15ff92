// Two pods of one domain kept in step through the sync tab: an object copied to the right
// pod, then rewritten in the left one twice (another size, then the same size) and copied
// again each time; the right pod, reopened, holds the last content.

#include <QListWidget>
#include <QProgressBar>
#include <QTreeWidget>
#include <QtTest>
#include <vector>

#include "AppTests.h"
#include "Journey.h"
#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/BlockSize.h"

using namespace Journeys;

namespace {

Pod* PodOf(World& world, const QString& name) {
    QListWidget* pods = world.Domain()->PodListWidget();
    for (int i = 0; i < pods->count(); ++i) {
        if (!pods->item(i)->text().contains(name)) continue;
        auto* domain = pods->item(i)->data(Qt::UserRole).value<Domain*>();
        return domain ? domain->GetPod() : nullptr;
    }
    return nullptr;
}

// Set-up, not a user's step (no road of the program rewrites an object's content in place):
// the object's content becomes `bytes`, through the engine.
bool Rewrite(Pod& pod, VorletID id, const QByteArray& bytes) {
    std::unique_ptr<Vorlet::Vorlet> object = pod.GetVorlet(id, VorletTypes::File, 0);
    if (!object || !object->Open(Vorlet::Vorlet::kWrite, 0)) return false;
    std::vector<uint8_t> block(kBlockSize, 0);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    const bool written = object->WriteBlocks(0, 1, block.data()) == 1 && object->SetSizeInBytes(bytes.size());
    return object->Close() && written;
}

// Set-up: a new public file object of one block.
VorletID AddFile(Pod& pod, const QByteArray& bytes) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Public;
    spec.type = VorletTypes::File;
    spec.subtype = 2;
    spec.name = "notes.txt";
    auto file = std::make_unique<Vorlet::FileVorlet>(spec);
    file->AdoptTags(pod.Tags()->NewTagList(0));
    if (!pod.AddVorlet(file.get(), true, false, true)) return 0;
    const VorletID id = file->Id();
    file.reset();
    return Rewrite(pod, id, bytes) ? id : 0;
}

QByteArray Content(Pod& pod, VorletID id) {
    VorletRecord record;
    if (!pod.GetVorletRecord(id, record) || record.blockCount != 1) return QByteArray("<no such object>");
    const uint64_t size = kBlockSize - (record.slack & kEntrySlackBytesMask);
    std::unique_ptr<Vorlet::Vorlet> object = pod.GetVorlet(id, VorletTypes::File, 0);
    if (!object || !object->Open(Vorlet::Vorlet::kRead, 0)) return QByteArray("<cannot open>");
    std::vector<uint8_t> block(kBlockSize, 0);
    const bool read = object->ReadBlocks(0, 1, block.data()) == 1;
    object->Close();
    if (!read) return QByteArray("<cannot read>");
    return QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<int>(size));
}

// The count the tree shows for a group ("Additions", "Modifications"), 0 when not listed.
int GroupCount(QTreeWidget* tree, const QString& group) {
    QTreeWidgetItem* item = TopItem(tree, group);
    return item ? item->text(1).toInt() : 0;
}

}  // namespace

class SyncJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rewrittenObjectReachesTheOtherPod() {
        World world({QStringLiteral("Left"), QStringLiteral("Right")},
                    {QStringLiteral("Create"), QStringLiteral("Query"), QStringLiteral("Sync")});
        QVERIFY(world.Start());
        Pod* left = PodOf(world, QStringLiteral("Left"));
        QVERIFY(left);
        const QByteArray first("first version of the notes");
        const VorletID id = AddFile(*left, first);  // set-up
        QVERIFY(id != 0);

        QWidget* tab = world.ShowTab(QStringLiteral("Sync"));
        QVERIFY(tab);
        QVERIFY(world.SelectPod(QStringLiteral("Left")));
        auto* leftTree = tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_SyncList_Left"));
        QVERIFY(leftTree);
        // The offscreen platform ends every drag at once (no drop carries a source), so the
        // pods are chosen by Refresh: the selected pod left, the other right.
        auto copyRight = [&](const QString& group) {
            QVERIFY(Click(tab, QStringLiteral("Refresh")));
            QCOMPARE(leftTree->headerItem()->text(0), QStringLiteral("Left"));
            QVERIFY2(GroupCount(leftTree, group) >= 1, qPrintable(group + QStringLiteral(" not listed: ") +
                                                                  TopTexts(leftTree).join(QLatin1Char(','))));
            Dialogs dialogs;
            dialogs.Expect(QStringLiteral("Copy to Right-Side Pod"), [](QDialog* d) {
                QVERIFY(Button(d, QStringLiteral("Copy ALL items to pod on the right side"))->isChecked());
                QVERIFY(Click(d, QStringLiteral("OK")));
            });
            QVERIFY(Click(tab, QStringLiteral("Copy to Right Side...")));
            QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
            JOURNEY_WAIT(world.Window()->Controls()->progressBar->format() == QStringLiteral("Complete"),
                         "the progress bar to read Complete", 20000);
        };
        copyRight(QStringLiteral("Additions"));
        if (QTest::currentTestFailed()) return;
        Pod* right = PodOf(world, QStringLiteral("Right"));
        QVERIFY(right);

        // Another size.
        const QByteArray longer("second version of the notes, somewhat longer");
        QVERIFY(Rewrite(*left, id, longer));  // set-up
        copyRight(QStringLiteral("Modifications"));
        if (QTest::currentTestFailed()) return;

        // The same size.
        QByteArray same = longer;
        same.replace("second", "thirdd");
        QCOMPARE(same.size(), longer.size());
        QVERIFY(Rewrite(*left, id, same));  // set-up
        copyRight(QStringLiteral("Modifications"));
        if (QTest::currentTestFailed()) return;
        QCOMPARE(world.Boxes().Unanswered(), 0);

        world.Close();
        std::unique_ptr<Pod> reopened = world.Reopen(QStringLiteral("Right"));
        QVERIFY(reopened);
        QCOMPARE(Content(*reopened, id), same);
    }
};

VB_APP_TEST(SyncJourney)
#include "SyncJourney.moc"
