// The sets tab and set member lists over the folder objects a small file import leaves: a
// root "/" naming itself as parent, nested folder lists with their Parent Folder tag, files
// as members; walking down by activating member sets and back with "<", the counts, the
// member filter, and the set check, also of a folder its parent does not hold.

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/shell/Domain.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "support/TempFolder.h"
#include "ui/queries/sets/SetMemberTreeView.h"
#include "ui/queries/sets/SetsTab.h"
#include "ui/queries/sets/ViewSetDlg.h"

namespace {

// Builds a small tree of folders and files in a pod on disk, then drives the sets tab and the
// member dialog over it by selecting, clicking and triggering as a user would. FolderWorld stores
// each folder's parent as a path in a tag and records membership in a separate step, and the
// integrity checks depend on the two being able to disagree. The helpers Ids and Names read what a
// member list holds, so the tests can compare whole lists. Widgets are found by object name, which
// ties these tests to the names set in the dialogs.
constexpr uint32_t kParentFolderTag = 0x80004;
// The full column id packs the data type code into the upper 32 bits and the tag number into the
// lower 32, so the lower half here is 0x00080004. Widening to 64 bits has to come before the
// shift, as shifting a 32-bit value by 32 is undefined.
constexpr uint64_t kParentFolderId = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kParentFolderTag;

// Membership runs / to /data, /data to /data/sub and b.txt, and /data/sub to a.txt. The pod and
// slot pointers are borrowed: the domain owns both the pod and itself through the unique_ptr, so
// neither may be used after this object is gone.
class FolderWorld {
public:
    FolderWorld() {
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = folder.File("pod.vb");
        auto owned = std::make_unique<Pod>(d, 0, 0, 1);
        // Leaving early keeps pod null and the ids 0, which is why the tests begin by verifying
        // them before they go on.
        if (!owned->Open()) return;
        // Ownership of the opened pod moves into the domain here, so the raw pointer has to be
        // fetched back from the domain afterwards.
        domain = std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Files"), QString(),
                                          nullptr, nullptr, std::move(owned));
        slot = domain.get();
        pod = domain->GetPod();
        // The definition is added just when the pod does not know the tag yet, and this has to
        // come before the first Folder call, which stores a value under it.
        if (pod->GetTagDefinition(kParentFolderTag) == 0) pod->AddTagDefinition(".file.ParentFolder", kParentFolderId, true);
        root = Folder("/", "/");
        data = Folder("/data", "/");
        sub = Folder("/data/sub", "/data");
        stray = Folder("/stray", "/");  // claims "/" as parent, which does not hold it
        a = File("a.txt");
        b = File("b.txt");
        // These calls create the actual memberships; Folder has written nothing but the parent's
        // path. Leaving out a call for /stray is what makes it the broken case.
        Add(root, data);
        Add(data, sub);
        Add(data, b);
        Add(sub, a);
    }
    // The parent is stored as path text, not as an id, so the folder it names need not exist yet.
    // That lets the root name itself while it is being created.
    VorletID Folder(const std::string& path, const std::string& parent) {
        const VorletID id = pod->CreateList(VorletListKinds::Folder, path);
        Value v = Value::FromText(parent, DataType::STRING);
        pod->SetTagValue(id, kParentFolderTag, &v);
        return id;
    }
    // Adds the object first and names it second, because the name is attached through the id that
    // the object has after being added. A failed add returns 0, which the tests check for a and b.
    VorletID File(const std::string& name) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::File;
        spec.subtype = FileSubtypes::Text;
        auto v = std::make_unique<Vorlet::FileVorlet>(spec);
        if (!pod->AddVorlet(v.get(), true, true, true)) return 0;
        const VorletID id = v->Id();
        v.reset();
        pod->SetVorletName(id, name, false);
        return id;
    }
    // An id that yields no object, or an object that is not a set, is passed over silently. A
    // mistake in the world's setup therefore shows up later, as a missing member in a comparison.
    void Add(VorletID set, VorletID member) {
        auto v = pod->GetVorlet(set, 0, 0);
        if (auto* s = dynamic_cast<Vorlet::SetVorlet*>(v.get())) s->AddMember(member);
    }

    // Members are destroyed in reverse order, so declaring the temporary folder before the domain
    // means the domain and its pod go first and the folder holding their file goes last.
    TempFolder folder;
    std::unique_ptr<Domain> domain;
    // The tab and the dialog take the address of this pointer, not its value, so it has to be a
    // member that outlives them.
    Domain* slot = nullptr;
    Pod* pod = nullptr;
    VorletID root = 0, data = 0, sub = 0, stray = 0, a = 0, b = 0;
};

// Reads the view's full row list, which also contains rows the model has not populated yet, so no
// fetch is needed before comparing ids.
std::vector<VorletID> Ids(const SetMemberTreeView* view) {
    std::vector<VorletID> out;
    for (const SetMemberRow& row : view->Rows()) out.push_back(row.record.id);
    return out;
}

// An unnamed member gives an empty string instead of being skipped, so positions here match those
// from Ids.
QStringList Names(const SetMemberTreeView* view) {
    QStringList out;
    for (const SetMemberRow& row : view->Rows())
        out << (row.name ? QString::fromStdString(row.name->ToText(nullptr)) : QString());
    return out;
}

}  // namespace

class SetsTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Goes from the root to /data and /data/sub, climbs back, then filters, all on one tab. The
    // steps build on each other: each one starts from the set the previous one left displayed.
    void walkDownAndBack() {
        FolderWorld w;
        QVERIFY(w.pod);
        QVERIFY(w.root && w.data && w.sub && w.stray);
        QVERIFY(w.a && w.b);
        SetsTab tab(&w.slot, nullptr, nullptr, nullptr);
        tab.SetPod(w.pod);
        auto* kinds = tab.findChild<QTreeWidget*>(QStringLiteral("treeWidget_SetTypes"));
        QTreeWidgetItem* folderKind = nullptr;
        // The kind's label is taken from the pod's own name table, so the search below does not
        // depend on how the label is spelled.
        const QString folderName = QString::fromStdString(w.pod->Names().ListKindName(VorletListKinds::Folder));
        for (int i = 0; i < kinds->topLevelItemCount() && !folderKind; ++i)
            for (int c = 0; c < kinds->topLevelItem(i)->childCount(); ++c)
                if (kinds->topLevelItem(i)->child(c)->text(0) == folderName) folderKind = kinds->topLevelItem(i)->child(c);
        QVERIFY(folderKind);
        // Selecting the item is enough to fill the list of sets, with no click needed.
        folderKind->setSelected(true);

        auto* sets = tab.findChild<QTreeWidget*>(QStringLiteral("treeWidget_Sets"));
        QCOMPARE(sets->topLevelItemCount(), 4);
        QStringList listed;
        for (int i = 0; i < sets->topLevelItemCount(); ++i) listed << sets->topLevelItem(i)->text(1);
        QCOMPARE(listed, (QStringList{"/", "/data", "/data/sub", "/stray"}));
        // Column 0 holds the member count: /data has /data/sub and b.txt, which makes 2.
        QCOMPARE(sets->topLevelItem(1)->text(0), QStringLiteral("2"));

        auto* memberSets = tab.findChild<SetMemberTreeView*>(QStringLiteral("treeView_membersSets"));
        auto* others = tab.findChild<SetMemberTreeView*>(QStringLiteral("treeView_membersOther"));
        auto* name = tab.findChild<QLineEdit*>(QStringLiteral("lineEdit_SetName"));
        sets->topLevelItem(0)->setSelected(true);
        QCOMPARE(tab.CurrentSet(), w.root);
        QCOMPARE(name->text(), QStringLiteral("/"));
        // /stray also names "/" as its parent but is absent here, which shows that the list
        // follows membership and not the parent tag.
        QCOMPARE(Ids(memberSets), std::vector<VorletID>{w.data});
        QVERIFY(others->Rows().empty());

        // Down: activate the member set.
        memberSets->Model()->fetchMore(QModelIndex());
        // The model hands out rows on demand, so the fetch just before is needed for index (0, 0)
        // to refer to a row.
        memberSets->setCurrentIndex(memberSets->model()->index(0, 0));
        memberSets->selectionModel()->select(memberSets->model()->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Calls the slot directly, so the result does not depend on the platform's activation
        // gesture, such as a single or double click.
        memberSets->onActivated(memberSets->model()->index(0, 0));
        QCOMPARE(tab.CurrentSet(), w.data);
        QCOMPARE(name->text(), QStringLiteral("/data"));
        // One set's members are split over the two lists: /data/sub is itself a set and goes to
        // the first, b.txt goes to the second.
        QCOMPARE(Ids(memberSets), std::vector<VorletID>{w.sub});
        QCOMPARE(Ids(others), std::vector<VorletID>{w.b});
        QCOMPARE(Names(others), QStringList{QStringLiteral("b.txt")});
        others->Model()->fetchMore(QModelIndex());
        QCOMPARE(others->model()->data(others->model()->index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("b.txt"));
        QCOMPARE(others->model()->data(others->model()->index(0, 1), Qt::DisplayRole).toString(),
                 QString::fromStdString(w.pod->Names().TypeName(VorletTypes::File)));
        // Jumps to /data/sub without activating a row, so the presses of "<" below start from a
        // set that was not reached by walking down.
        tab.DisplaySetMembers(w.sub);
        QCOMPARE(Ids(others), std::vector<VorletID>{w.a});
        QVERIFY(memberSets->Rows().empty());

        // Back up with "<", twice; the root names itself, so a third press stays there.
        auto* back = tab.findChild<QPushButton*>(QStringLiteral("backButton"));
        back->click();
        QCOMPARE(tab.CurrentSet(), w.data);
        QCOMPARE(Ids(others), std::vector<VorletID>{w.b});
        back->click();
        QCOMPARE(tab.CurrentSet(), w.root);
        QCOMPARE(Ids(memberSets), std::vector<VorletID>{w.data});
        back->click();
        QCOMPARE(tab.CurrentSet(), w.root);

        // The member filter: "IS NULL" keeps the unnamed; with "Not", the named.
        tab.DisplaySetMembers(w.data);
        auto* op = tab.findChild<QComboBox*>(QStringLiteral("comboBox_FilterOperator_MemberName"));
        op->setCurrentIndex(op->findText(QStringLiteral("IS NULL")));
        tab.findChild<QCheckBox*>(QStringLiteral("checkBox_filterMembers"))->click();
        // b.txt is the one member of /data in this list and it has a name, so nothing matches;
        // ticking "Not" next brings it back.
        QVERIFY(others->Rows().empty());
        tab.findChild<QCheckBox*>(QStringLiteral("checkBox_notMembers"))->click();
        QCOMPARE(Ids(others), std::vector<VorletID>{w.b});
    }

    // Checks sets in two ways: first through the static function, one id at a time, then through
    // the tab's action over a selection, which reports one total for the lot.
    void checkIntegrity() {
        FolderWorld w;
        QVERIFY(w.pod && w.root && w.a);
        // The root names itself as parent but was not added to itself, and it still has to pass.
        QVERIFY(SetsTab::CheckSet(w.pod, w.root));
        QVERIFY(SetsTab::CheckSet(w.pod, w.data));
        QVERIFY(SetsTab::CheckSet(w.pod, w.sub));
        QVERIFY(!SetsTab::CheckSet(w.pod, w.stray));
        QVERIFY(!SetsTab::CheckSet(w.pod, w.a));  // not a set

        SetsTab tab(&w.slot, nullptr, nullptr, nullptr);
        tab.SetPod(w.pod);
        auto* kinds = tab.findChild<QTreeWidget*>(QStringLiteral("treeWidget_SetTypes"));
        kinds->topLevelItem(0)->setSelected(true);  // every list set
        auto* sets = tab.findChild<QTreeWidget*>(QStringLiteral("treeWidget_Sets"));
        // A lower bound is used because this group is not limited to folders, so the pod may list
        // further sets here.
        QVERIFY(sets->topLevelItemCount() >= 4);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // Passing the condition to setSelected also deselects /stray if it was selected, leaving
        // the sets that are expected to pass.
        for (int i = 0; i < sets->topLevelItemCount(); ++i)
            sets->topLevelItem(i)->setSelected(sets->topLevelItem(i)->text(1) != QStringLiteral("/stray"));
        // The member lists inside the tab carry an action with this same name, so a recursive
        // search could return one of theirs. Searching direct children gives the tab's own.
        tab.findChild<QAction*>(QStringLiteral("actionCheck_Integrity"), Qt::FindDirectChildrenOnly)->trigger();
        // One box for the whole selection, not one for each set.
        QCOMPARE(boxes.Seen().size(), size_t{1});
        QCOMPARE(boxes.Seen().back().title, QStringLiteral("Check Integrity"));
        QCOMPARE(boxes.Seen().back().text, QStringLiteral("No errors found."));
        // With /stray added to the selection, it alone fails, so the total rises from none to 1.
        for (int i = 0; i < sets->topLevelItemCount(); ++i) sets->topLevelItem(i)->setSelected(true);
        tab.findChild<QAction*>(QStringLiteral("actionCheck_Integrity"), Qt::FindDirectChildrenOnly)->trigger();
        QCOMPARE(boxes.Seen().back().text, QStringLiteral("1 errors found."));
    }

    // Feeds the dialog 2,500 made-up rows that have no objects behind them in the pod, enough to
    // need several fetches, with ids and missing names chosen to show up sorting mistakes.
    void memberListPagesAndSorts() {
        FolderWorld w;
        QVERIFY(w.pod);
        std::vector<SetMemberRow> rows;
        for (int i = 0; i < 2500; ++i) {
            VorletRecord r;
            // Odd i gives an id with the top bit set and even i a small one: 1 gives
            // 0x8000000000000001, 2 gives 3. A signed comparison would sort the large ids before
            // the small ones.
            r.id = static_cast<VorletID>(i % 2 ? 0x8000000000000000ull + i : i + 1);
            r.type = VorletTypes::File;
            r.subtype = FileSubtypes::Text;
            std::unique_ptr<Value> name;
            // Every third row, starting with i = 0, stays unnamed. Adding 1000 gives each number
            // four digits (n1001 up to n3498), so text order agrees with number order.
            if (i % 3) name = std::make_unique<Value>(Value::FromText("n" + std::to_string(1000 + i), DataType::STRING));
            rows.push_back({r, std::move(name)});
        }
        ViewSetDlg dialog(&w.slot, nullptr, "big", &rows, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Members of Set: big"));
        // %L1 groups the digits by the default locale, so the expected text follows whatever
        // locale the test runs in.
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Members"))->text(), QStringLiteral("%L1").arg(2500));
        SetMemberTreeView* view = dialog.View();
        QCOMPARE(view->Rows().size(), size_t{2500});
        // Attached after the dialog has been built, so it counts just the fetches made by the loop
        // below.
        QSignalSpy spy(view->Model(), &SetMemberModel::numberPopulatedSignal);
        while (view->Model()->canFetchMore(QModelIndex())) view->Model()->fetchMore(QModelIndex());
        // 2,500 rows arrive in three fetches, the last bringing the remaining 500.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).toInt(), 500);

        view->onColumnClicked(0, Qt::AscendingOrder);
        QVERIFY(view->Rows().front().record.id < 0x8000000000000000ull);
        QVERIFY(view->Rows().back().record.id >= 0x8000000000000000ull);
        // Column 3 is the name. Unnamed rows come last in ascending order and first in descending
        // order, so they behave as the greatest value.
        view->onColumnClicked(3, Qt::AscendingOrder);
        QVERIFY(view->Rows().front().name);
        QVERIFY(!view->Rows().back().name);
        view->onColumnClicked(3, Qt::DescendingOrder);
        QVERIFY(!view->Rows().front().name);

        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // With the selection cleared, each of the three actions has to answer with its own box
        // instead of doing anything; the titles then confirm one box per action, in the order
        // triggered.
        view->clearSelection();
        view->findChild<QAction*>(QStringLiteral("actionProperties"))->trigger();
        view->findChild<QAction*>(QStringLiteral("actionView_Selected"))->trigger();
        view->findChild<QAction*>(QStringLiteral("actionCheck_Integrity"))->trigger();
        QCOMPARE(boxes.Titles(), (QStringList{"Results Properties", "View", "Check Integrity"}));
        for (const SeenBox& box : boxes.Seen()) QCOMPARE(box.text, QStringLiteral("Nothing Selected."));
    }
};

VB_APP_TEST(SetsTabTest)
#include "SetsTabTest.moc"
