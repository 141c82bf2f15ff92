// The create sub-tab on two file pods, driven as a user would: drop-zone sets, drops on the
// zone list (the row rule, Shift, remote URLs, a list cleared while imports run), the zone
// actions with their boxes and dialogs, and the activity lines kept per pod.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "app/common/GetStringDlg.h"
#include "app/config/ConfigImport.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "import_export/drop_zones/CreateDropZoneDlg.h"
#include "import_export/drop_zones/CreateTab.h"
#include "import_export/drop_zones/DropZoneListWidget.h"
#include "import_export/file_import/DemoVorletsThread.h"
#include "import_export/file_import/DropZoneInfo.h"
#include "import_export/file_import/ImportFilesThread.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// Both numbers sit in the low 32 bits of a tag-list id. zonesLoadTagsAndTooltip expects A before
// B, which is both the order in which it adds them and their numeric order.
constexpr uint32_t kTagA = 0x1003FF00;
constexpr uint32_t kTagB = 0x1003FF01;

// Builds a tag list that holds a single text value, in the form FileImportDefinition::tags stores.
// The caller owns the list.
std::unique_ptr<ValueList> StringTag(uint32_t tag, const char* text) {
    // The type is widened before the shift because shifting a 32-bit value by 32 is undefined. The
    // upper half holds the data type and the lower half the tag, so for kTagA a cast of the id to
    // uint32_t gives 0x1003FF00 back.
    const uint64_t id = (static_cast<uint64_t>(DataType::STRING) << 32) | tag;
    auto list = std::make_unique<ValueList>(&id);
    list->AddUnique(std::make_unique<Value>(Value::FromText(text, DataType::STRING)));
    return list;
}

// A window whose only sub-tab is Create, on the file pods "Home" and "Away" of one domain.
class CreateWorld {
public:
    // Everything the window depends on is put in place first: the stored sub-tab list, the tab's
    // registration, the tag definitions with their importer, and the pod list. The window is built
    // last, and the pods are reached only in Start().
    CreateWorld() {
        {
            // The inner block ends the life of the QSettings object, whose destructor writes
            // pending changes to the file. The entries are therefore on disk before the window is
            // built.
            QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Viewer"));
            // No size is given, so endArray() records it from the highest index written. Index 0
            // alone makes a list of one entry.
            settings.beginWriteArray(QStringLiteral("End User"));
            settings.setArrayIndex(0);
            settings.setValue(QStringLiteral("label"), QStringLiteral("Create"));
            settings.endArray();
        }
        RegisterCreateTab(Hooks());
        // The new pods define the file-system tags as the shipped configuration does.
        const QString tags = world.Path(QStringLiteral("program/Config/TagDefinitions/Global"));
        // QFile::copy creates no directories, so the target folder has to exist before the copy.
        QDir().mkpath(tags);
        // VB_CONFIG_DIR must expand to a plain string literal, since QStringLiteral joins it to
        // the text after it at compile time.
        QFile::copy(QStringLiteral(VB_CONFIG_DIR "/TagDefinitions/Global/FileSystem.json"),
                    tags + QStringLiteral("/FileSystem.json"));
        Hooks().importConfig = ImportConfigFolder;
        // The order of the pods matters: Start() takes row 0 as home and row 1 as away, and the
        // tests pass the same rows to ShowPod().
        const QString list = world.PodList(
            QStringLiteral("list.json"), QStringLiteral("Local"),
            world.FilePod(QStringLiteral("Home"), world.Data(QStringLiteral("home.pod"))) + "," +
                world.FilePod(QStringLiteral("Away"), world.Data(QStringLiteral("away.pod"))));
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
    }
    ~CreateWorld() {
        // The query is static and outlives one fixture. In shiftMakesNoFolderObjects it holds a
        // reference to a local that is declared after the fixture and so dies before it. Clearing
        // the query ahead of the window's teardown keeps that dead reference from being called.
        DropZoneListWidget::SetModifierQuery({});
        window.reset();
    }

    // Has to succeed before any other member is used, since domainTab, tab, home and away are null
    // until then. Tests wrap it in QVERIFY, which leaves the test function on failure.
    bool Start() {
        if (!window->Start()) return false;
        domainTab = window->CurrentDomainTab();
        if (!domainTab) return false;
        tab = qobject_cast<CreateTab*>(domainTab->SubTab(0));
        home = PodAt(0);
        away = PodAt(1);
        ShowPod(0);
        return tab && home && away;
    }
    // The row must exist, because only the Domain stored in the item is checked for null, not the
    // item itself.
    Pod* PodAt(int row) const {
        auto* domain = domainTab->PodListWidget()->item(row)->data(Qt::UserRole).value<Domain*>();
        return domain ? domain->GetPod() : nullptr;
    }
    // The user picks a pod in the pod list; the tab is told as on a switch.
    void ShowPod(int row) {
        domainTab->PodListWidget()->setCurrentRow(row);
        // Passes the index of the sub-tab already in front, so the pod changes while the sub-tab
        // stays the same.
        domainTab->UpdateTabs(domainTab->FunctionTabs()->currentIndex());
    }

    // Drops hit-test the laid-out list.
    void ShowWindow() {
        // A window that is not exposed in time gives a warning and the test goes on. Pending
        // events are then handled so that item rectangles are settled before a caller turns them
        // into drop points.
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
        QApplication::processEvents();
    }
    // Makes the set directly in the pod, past the tab. The set box learns of it only on the next
    // pod change, which is why callers go to the other pod and back.
    static VorletID MakeSet(Pod* pod, const char* name) {
        return pod->CreateList(VorletListKinds::DropZoneList, name);
    }
    // Makes a zone with engine calls alone, so tests can prepare stored zones without the dialog.
    // Returns the new id, or 0 when the object is not a file import trigger, its definition is
    // refused, the set is 0 or the set does not take it. With a set of 0 the object has already
    // been created by the time 0 is returned.
    static VorletID MakeZone(Pod* pod, VorletID set, const char* name, const FileImportDefinition& settings) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Trigger;
        spec.subtype = TriggerSubtypes::DropZone;
        spec.name = name;
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        auto* trigger = dynamic_cast<Vorlet::FileImportTriggerVorlet*>(made.get());
        if (!trigger || !trigger->SetDefinition(settings)) return 0;
        // The tags go onto the trigger object itself as well as into its definition. Only raw
        // pointers are passed, so the caller's definition keeps its lists and can be used for
        // another zone.
        for (const auto& list : settings.tags) trigger->AddTag(list.get(), true);
        return set != 0 && pod->AddSetMember(set, trigger->Id()) ? trigger->Id() : 0;
    }
    // Zones "A" and "B" (sorted so) in the set "Zones" of Home, shown.
    void TwoZones() {
        const VorletID set = MakeSet(home, "Zones");
        // A default definition has createNewFolders switched on: shiftMakesNoFolderObjects reads 1
        // from zone A after a reload and relies on that.
        FileImportDefinition plain;
        MakeZone(home, set, "A", plain);
        MakeZone(home, set, "B", plain);
        // Listing happens on a pod change: show Away, then Home again.
        ShowPod(1);
        ShowPod(0);
    }
    // Reads the set from the pod rather than from the widgets, so a test can compare what is
    // stored with what is shown. A set that cannot be opened gives the same empty result as a set
    // without members.
    static std::vector<VorletID> Members(Pod* pod, VorletID set) {
        std::vector<VorletID> ids;
        std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(set, VorletTypes::Set, SetSubtypes::RecordList);
        if (handle) handle->GetMembers(ids, 0, 0);
        return ids;
    }

    // The widgets are found by object name, so renaming one in the tab's form makes the lookup
    // return null and the tests that use it crash instead of failing a check.
    QComboBox* Sets() const { return tab->findChild<QComboBox*>(QStringLiteral("comboBox_DropZoneLists")); }
    DropZoneListWidget* Zones() const {
        return tab->findChild<DropZoneListWidget*>(QStringLiteral("listWidget_DropZones"));
    }
    // Names come in list order, so comparisons against this also check the sorting of the zones.
    QStringList ZoneNames() const {
        QStringList names;
        for (int i = 0; i < Zones()->count(); ++i) names << Zones()->item(i)->text();
        return names;
    }
    // Replaces the selection. Names that are not listed are skipped silently, and selecting two
    // zones works only while the list's selection mode allows more than one.
    void Select(const QStringList& names) {
        Zones()->clearSelection();
        for (int i = 0; i < Zones()->count(); ++i) {
            if (names.contains(Zones()->item(i)->text())) Zones()->item(i)->setSelected(true);
        }
    }
    // The action's slot runs before trigger() returns, including any dialog or box it opens. A
    // modal driver or box answer therefore has to be set up before this call.
    void Trigger(const char* action) { tab->findChild<QAction*>(QLatin1String(action))->trigger(); }
    // Each activity line as "pod|zone|text".
    QStringList Lines() const {
        QStringList lines;
        auto* tree = tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Activities"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* line = tree->topLevelItem(i);
            lines << QStringList{line->text(0), line->text(1), line->text(2)}.join(QLatin1Char('|'));
        }
        return lines;
    }
    // Every worker of the kind that the tab started has finished, reported and gone.
    template <typename Worker = ImportFilesThread>
    bool ImportsDone() {
        // wait() blocks this thread without running its event loop, so whatever the workers queued
        // for the tab is delivered only afterwards. With no worker running the loop is skipped,
        // which suits drops that should start nothing.
        for (Worker* thread : tab->findChildren<Worker*>()) {
            if (!thread->wait(120000)) {
                qWarning("an import thread of the tab was still running after 120 s");
                return false;
            }
        }
        // Runs the event loop briefly so that queued reports reach the activity tree before the
        // caller reads it.
        QTest::qWait(20);
        // Finished workers remain children of the tab until their deletion is handled in the event
        // loop. Waiting for none to be left also keeps a later call from picking up old ones.
        return QTest::qWaitFor([this] { return tab->findChildren<Worker*>().isEmpty(); }, 5000);
    }
    // Drags the URLs over the zone list's viewport and drops them at a point, as the desktop
    // would.
    void DropAt(const QPoint& point, const QList<QUrl>& urls) {
        // The events only point at this local object. That is enough because sendEvent() returns
        // after the event has been handled, so the data outlives all three.
        QMimeData data;
        data.setUrls(urls);
        // The events carry no modifier. Shift is simulated through
        // DropZoneListWidget::SetModifierQuery instead.
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Zones()->viewport(), &enter);
        // The move has to come before the drop, as QAbstractItemView works out its drop indicator
        // while handling moves, and the indicator's row decides which zone is meant.
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Zones()->viewport(), &move);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Zones()->viewport(), &drop);
    }
    QString File(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(world.Path(QStringLiteral("drop")));
        return world.Write(QStringLiteral("drop/") + name, bytes);
    }
    // Uses only the count that is returned and throws the records away. Tests compare it with an
    // earlier count, so folders that were there from the start do not matter.
    static uint64_t FolderObjects(Pod* pod) {
        std::vector<VorletRecord> lists;
        return pod->GetListsOfKind(lists, VorletListKinds::Folder);
    }

    // Declared first and so destroyed last, which keeps the fixture's folders and box script alive
    // until the window is gone.
    ShellFixture world;
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    // These four pointers are borrowed, not owned. They are set in Start() and must not be used
    // once the window has been reset.
    DomainTab* domainTab = nullptr;
    CreateTab* tab = nullptr;
    Pod* home = nullptr;
    Pod* away = nullptr;
};

TypedModalDriver<GetStringDlg> TypeString(const QString& text) {
    // The text is captured by copy because the driver runs this later, when the caller's temporary
    // string no longer exists. The driver must be alive when the dialog opens, and Done() then
    // tells whether it was handled.
    return TypedModalDriver<GetStringDlg>([text](GetStringDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_value"))->setText(text);
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
}

// Names the zone and checks one entry under File > category in the drop-zone dialog, then OK.
TypedModalDriver<CreateDropZoneDlg> DefineZone(const QString& name, const QString& category, const QString& entry) {
    return TypedModalDriver<CreateDropZoneDlg>([=](CreateDropZoneDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_DropZoneName"))->setText(name);
        auto* types = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget_VorletTypes"));
        const QList<QTreeWidgetItem*> found =
            types->findItems(entry, Qt::MatchExactly | Qt::MatchRecursive);
        // The search covers the whole tree, and the same entry text may stand under several
        // categories, so the direct parent's text picks the right one. An empty entry checks
        // nothing, leaving a zone without types.
        for (QTreeWidgetItem* item : found) {
            if (!entry.isEmpty() && item->parent() && item->parent()->text(0) == category)
                item->setCheckState(0, Qt::Checked);
        }
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
}

// Joins title and text as "title: text" in the order the boxes appeared. Comparing the whole list
// therefore also catches a box that should not have come up.
QStringList Texts(const BoxScript& boxes) {
    QStringList texts;
    for (const SeenBox& box : boxes.Seen()) texts << box.title + QStringLiteral(": ") + box.text;
    return texts;
}

}  // namespace

// Qt Test calls each private slot as a test and runs a slot named with the suffix _data first to
// fill its rows. Each test function, for each row, builds a CreateWorld of its own, so no pod
// content carries over between them.
class CreateTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPodWithoutSetsGetsOneFromPlus() {
        CreateWorld w;
        QVERIFY(w.Start());
        QCOMPARE(w.Sets()->count(), 0);
        QCOMPARE(w.Zones()->count(), 0);
        // Must be set before the action, since the box blocks inside Trigger() until it is
        // answered.
        w.world.boxes.AnswerAllWithFirstButton();
        w.Trigger("actionCreate_Drop_Zone");
        QCOMPARE(Texts(w.world.boxes),
                 QStringList{QStringLiteral("Create Drop Zone: Must have a Drop Zone List. Create one first.")});

        auto name = TypeString(QStringLiteral("Imports"));
        w.tab->findChild<QPushButton*>(QStringLiteral("pushButton_CreateDropZoneList"))->click();
        QVERIFY(name.Done());
        QCOMPARE(w.Sets()->count(), 1);
        QCOMPARE(w.Sets()->currentText(), QStringLiteral("Imports"));
        // The set box keeps the id of the stored set as item data, which links what is shown to
        // the object in the pod.
        const VorletID set = w.Sets()->currentData().toULongLong();
        VorletRecord record;
        QVERIFY(w.home->GetVorletRecord(set, record));
        // The list kind occupies the top 16 bits of info, so shifting right by 48 leaves just the
        // kind.
        QCOMPARE(static_cast<int>(record.info >> 48), int(VorletListKinds::DropZoneList));
        QCOMPARE(w.Zones()->count(), 0);
        // A set made elsewhere gets its zones listed once chosen.
        FileImportDefinition settings;
        QVERIFY(CreateWorld::MakeZone(w.home, set, "Pictures", settings) != 0);
        // MakeZone() wrote straight to the pod, so the list stays empty until the zones are read
        // again.
        w.tab->ReloadZones();
        QCOMPARE(w.ZoneNames(), QStringList{QStringLiteral("Pictures")});
    }

    void createDropZoneListsTheZoneWithItsTooltip() {
        CreateWorld w;
        QVERIFY(w.Start());
        {
            // The block destroys this driver before the next one is made, so only one waits for a
            // dialog at a time.
            auto name = TypeString(QStringLiteral("Imports"));
            w.tab->findChild<QPushButton*>(QStringLiteral("pushButton_CreateDropZoneList"))->click();
            QVERIFY(name.Done());
        }
        {
            auto define = DefineZone(QStringLiteral("Pictures"), QStringLiteral("Image"), QStringLiteral("Any with a Format"));
            w.Trigger("actionCreate_Drop_Zone");
            QVERIFY(define.Done());
        }
        QCOMPARE(w.ZoneNames(), QStringList{QStringLiteral("Pictures")});
        // The entry checked under Image appears in the description as "All formats", with its path
        // of categories in front. The name line comes first, followed by the list of types.
        QCOMPARE(w.Zones()->item(0)->toolTip(),
                 QStringLiteral("Drop Zone:  Pictures\nTypes:\n  [File|Image|All formats]\n"));
        QCOMPARE(w.Lines(), QStringList{QStringLiteral("Home|Pictures|Created drop zone.")});
        const VorletID set = w.Sets()->currentData().toULongLong();
        const std::vector<VorletID> members = CreateWorld::Members(w.home, set);
        QCOMPARE(members.size(), size_t(1));
        QCOMPARE(QString::fromStdString(w.home->GetVorletName(members[0])), QStringLiteral("Pictures"));
        // A cancelled dialog makes nothing.
        const uint64_t objects = w.home->GetVorletCount(5);
        {
            TypedModalDriver<CreateDropZoneDlg> cancel([](CreateDropZoneDlg* dialog) { dialog->reject(); });
            w.Trigger("actionCreate_Drop_Zone");
            QVERIFY(cancel.Done());
        }
        // Counting objects in the pod, rather than rows in the list, would also reveal a zone
        // object that was made before the dialog was accepted and then left behind.
        QCOMPARE(w.home->GetVorletCount(5), objects);
    }

    // An edit that renames the zone renames its object, and the object's tags become the
    // zone's (dropped ones leave, kept ones are not doubled): a reload shows what the user saw.
    void editStoresWhatTheDialogShows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dropTags");
        QTest::addColumn<QStringList>("values");
        // Both rows start from a zone with the single value "alpha". With the tags deleted in the
        // dialog nothing may be read back; left alone, exactly one "alpha" must return, so a
        // second copy added on saving would fail the row.
        QTest::newRow("renamed, tags dropped") << "New" << true << QStringList{};
        QTest::newRow("unchanged") << "Old" << false << QStringList{QStringLiteral("alpha")};
    }
    void editStoresWhatTheDialogShows() {
        QFETCH(QString, name);
        QFETCH(bool, dropTags);
        QFETCH(QStringList, values);
        CreateWorld w;
        QVERIFY(w.Start());
        FileImportDefinition settings;
        settings.tags.push_back(StringTag(kTagA, "alpha"));
        const VorletID set = CreateWorld::MakeSet(w.home, "Zones");
        const VorletID id = CreateWorld::MakeZone(w.home, set, "Old", settings);
        QVERIFY(id != 0);
        // The set and zone were made past the tab, so a change to the other pod and back is needed
        // to list them.
        w.ShowPod(1);
        w.ShowPod(0);
        w.Select({QStringLiteral("Old")});
        {
            // Capturing by reference is fine here because the dialog runs inside Trigger() below,
            // while the test's locals still exist.
            TypedModalDriver<CreateDropZoneDlg> edit([&](CreateDropZoneDlg* dialog) {
                dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_DropZoneName"))->setText(name);
                if (dropTags) {
                    dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget_Tags"))->selectAll();
                    dialog->findChild<QAction*>(QStringLiteral("actionDelete_Tags"))->trigger();
                }
                auto* types = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget_VorletTypes"));
                // A type is checked in both rows, so the tooltip changes even where name and tags
                // do not. That gives the comparison after the reload something to lose.
                for (QTreeWidgetItem* item : types->findItems(QStringLiteral("Any without a Format"),
                                                              Qt::MatchExactly | Qt::MatchRecursive)) {
                    if (item->parent()->text(0) == QStringLiteral("Text")) item->setCheckState(0, Qt::Checked);
                }
                dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            });
            w.Trigger("actionEdit_Drop_Zone");
            QVERIFY(edit.Done());
        }
        QCOMPARE(w.ZoneNames(), QStringList{name});
        QCOMPARE(w.Lines(), QStringList{QStringLiteral("Home|%1|Edited drop zone.").arg(name)});
        // Keeps the tooltip as the tab shows it right after the edit. Comparing it at the end with
        // the one built after a reload proves that the edit was stored and not just displayed.
        const QString shown = w.Zones()->item(0)->toolTip();
        w.tab->ReloadZones();
        QCOMPARE(w.ZoneNames(), QStringList{name});
        QCOMPARE(QString::fromStdString(w.home->GetVorletName(id)), name);
        auto* zone = w.Zones()->item(0)->data(Qt::UserRole).value<DropZoneInfo*>();
        QStringList loaded;
        // Flattens the values of all tag lists into one, so a doubled value is seen whether it
        // sits in the same list or in a second one.
        for (const auto& list : zone->Settings().tags) {
            for (const auto& value : list->values) loaded << QString::fromStdString(value->ToText(nullptr));
        }
        QCOMPARE(loaded, values);
        QCOMPARE(w.Zones()->item(0)->toolTip(), shown);
    }

    // What a listed zone carries: its tag lists but never the name tag, and its tooltip.
    void zonesLoadTagsAndTooltip_data() {
        QTest::addColumn<bool>("withTags");
        QTest::addColumn<uint32_t>("attributes");
        // Only this row has neither tags nor attributes, so it alone is checked against a fixed
        // tooltip: the name line with an empty description after it.
        QTest::newRow("defaults") << false << 0u;
        QTest::newRow("tags A and B") << true << 0u;
        QTest::newRow("attributes") << false << 0x10u;
    }
    void zonesLoadTagsAndTooltip() {
        QFETCH(bool, withTags);
        QFETCH(uint32_t, attributes);
        CreateWorld w;
        QVERIFY(w.Start());
        FileImportDefinition settings;
        settings.attributes = attributes;
        if (withTags) {
            settings.tags.push_back(StringTag(kTagA, "alpha"));
            settings.tags.push_back(StringTag(kTagB, "beta"));
        }
        const VorletID set = CreateWorld::MakeSet(w.home, "Zones");
        const VorletID id = CreateWorld::MakeZone(w.home, set, "Zone", settings);
        QVERIFY(id != 0);
        w.ShowPod(1);
        w.ShowPod(0);
        QCOMPARE(w.ZoneNames(), QStringList{QStringLiteral("Zone")});
        QListWidgetItem* item = w.Zones()->item(0);
        auto* zone = item->data(Qt::UserRole).value<DropZoneInfo*>();
        QVERIFY(zone);
        QCOMPARE(zone->Id(), id);
        QStringList tags;
        // The cast drops the data type in the upper half of the id. The list for kTagA thus reads
        // "1003ff00", matching the expected text made from the bare tag.
        for (const auto& list : zone->Settings().tags) tags << QString::number(static_cast<uint32_t>(list->id), 16);
        const QStringList expectedTags =
            withTags ? QStringList{QString::number(kTagA, 16), QString::number(kTagB, 16)} : QStringList{};
        QCOMPARE(tags, expectedTags);
        // The expected text uses the settings the tab loaded, so this checks that the tooltip
        // agrees with the zone. The stored content itself is covered by the id and tag checks
        // above.
        const QString expected = QStringLiteral("Drop Zone:  Zone\n") +
                                 QString::fromStdString(zone->Settings().GetDescription(w.home));
        QCOMPARE(item->toolTip(), expected);
        if (!withTags && attributes == 0) QCOMPARE(item->toolTip(), QStringLiteral("Drop Zone:  Zone\n"));
        QCOMPARE(item->sizeHint().height(), 25);
    }

    // Which zone a drop reaches: the item above the drop indicator's row.
    void dropReachesTheItemAboveTheIndicator_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("height");  // fraction of the row's height; > 1 below the item
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("zone");   // empty: nothing starts
        // The indicator falls below a row in its lower half and above it in its upper half. On B,
        // 0.75 therefore reaches B and 0.25 reaches A. Above the first row there is no item, so
        // nothing starts. The last row repeats a point that works and changes only the URLs.
        QTest::newRow("lower half of the second") << 1 << 0.75 << false << "B";
        QTest::newRow("upper half of the second") << 1 << 0.25 << false << "A";
        QTest::newRow("below the last") << 1 << 3.0 << false << "B";
        QTest::newRow("upper half of the first") << 0 << 0.25 << false << "";
        QTest::newRow("remote URLs only") << 1 << 0.75 << true << "";
    }
    void dropReachesTheItemAboveTheIndicator() {
        QFETCH(int, row);
        QFETCH(double, height);
        QFETCH(bool, remote);
        QFETCH(QString, zone);
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        QCOMPARE(w.ZoneNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        w.ShowWindow();
        const QRect rect = w.Zones()->visualItemRect(w.Zones()->item(row));
        // With rows 25 pixels high, 0.75 gives an offset of 18 and 0.25 an offset of 6. A factor
        // of 3.0 gives 75, well past the end of B, the last row.
        const QPoint point(rect.center().x(), rect.top() + static_cast<int>(rect.height() * height));
        QList<QUrl> urls;
        if (remote) {
            urls << QUrl(QStringLiteral("https://example.invalid/one.txt"));
        } else {
            urls << QUrl::fromLocalFile(w.File(QStringLiteral("one.txt"), "first"))
                 << QUrl::fromLocalFile(w.File(QStringLiteral("two.txt"), "second"));
        }
        // Lines already present are counted so that mid() below leaves only those the drop caused.
        const QStringList before = w.Lines();
        w.DropAt(point, urls);
        QVERIFY(w.ImportsDone());
        const QStringList lines = w.Lines().mid(before.size());
        // The wait for imports has already passed here, so a worker started by mistake would have
        // had time to report.
        if (zone.isEmpty()) {
            QCOMPARE(lines, QStringList{});
            return;
        }
        // The first two lines are fixed by the two files dropped. Later lines depend on the
        // import, so they are only required to name the same pod and zone.
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.at(0), QStringLiteral("Home|%1|2 Items dropped on drop zone.").arg(zone));
        QCOMPARE(lines.at(1), QStringLiteral("Home|%1|Found 2 files matching the drop zone.").arg(zone));
        for (const QString& line : lines) QVERIFY2(line.startsWith(QStringLiteral("Home|%1|").arg(zone)), qPrintable(line));
        QCOMPARE(w.tab->FileErrors(), QStringList{});
    }

    // Shift clears the zone's folder switches for this drop and the later ones on the item.
    void shiftMakesNoFolderObjects() {
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        bool shift = true;
        // Captures the flag by reference, so the test can let go of Shift between drops by
        // changing the variable.
        DropZoneListWidget::SetModifierQuery([&shift] { return shift ? Qt::ShiftModifier : Qt::NoModifier; });
        w.ShowWindow();
        const QRect rect = w.Zones()->visualItemRect(w.Zones()->item(0));
        // Three quarters down the first row is its lower half, so the indicator falls below A and
        // the drop reaches A.
        const QPoint lower(rect.center().x(), rect.top() + rect.height() * 3 / 4);
        const uint64_t folders = CreateWorld::FolderObjects(w.home);
        w.DropAt(lower, {QUrl::fromLocalFile(w.File(QStringLiteral("one.txt"), "first"))});
        QVERIFY(w.ImportsDone());
        auto* zone = w.Zones()->item(0)->data(Qt::UserRole).value<DropZoneInfo*>();
        QCOMPARE(int(zone->Settings().createNewFolders), 0);
        QCOMPARE(int(zone->Settings().addToFolder), 0);
        shift = false;
        // Shift is up for this drop, yet the folder count must not move: the first drop changed
        // the switches on the listed zone, and they stay off until the list is read again.
        w.DropAt(lower, {QUrl::fromLocalFile(w.File(QStringLiteral("two.txt"), "second"))});
        QVERIFY(w.ImportsDone());
        QCOMPARE(CreateWorld::FolderObjects(w.home), folders);
        // A reload reads the stored switches again.
        w.tab->ReloadZones();
        // The pointer is fetched anew because the reload rebuilds the list, and the earlier one
        // belonged to an item that is gone.
        zone = w.Zones()->item(0)->data(Qt::UserRole).value<DropZoneInfo*>();
        QCOMPARE(int(zone->Settings().createNewFolders), 1);
        w.DropAt(lower, {QUrl::fromLocalFile(w.File(QStringLiteral("three.txt"), "third"))});
        QVERIFY(w.ImportsDone());
        QVERIFY(CreateWorld::FolderObjects(w.home) > folders);
    }

    // Imports copy their zone: clearing or reloading the list while they run frees nothing
    // they read (the sanitizers watch this).
    void importsOutliveTheirZones() {
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        QList<QUrl> urls;
        // Forty files of 5000 bytes give the workers enough to do to overlap with the reloads. The
        // fill letter repeats after 26 files, so f0.txt and f26.txt have the same content.
        for (int i = 0; i < 40; ++i)
            urls << QUrl::fromLocalFile(w.File(QStringLiteral("f%1.txt").arg(i), QByteArray(5000, char('a' + i % 26))));
        for (int round = 0; round < 3; ++round) {
            // Calls the tab directly, so neither a shown window nor a hit test is needed. Each
            // round starts one small import on B and one of all forty files on A, which makes six
            // over the three rounds.
            w.tab->DropFilesOnZone(w.Zones()->item(1), {urls.value(round).toLocalFile().toStdString()}, true);
            std::vector<std::string> paths;
            for (const QUrl& url : urls) paths.push_back(url.toLocalFile().toStdString());
            w.tab->DropFilesOnZone(w.Zones()->item(0), std::move(paths), true);
            // The reload follows at once, without waiting, so the items just passed in are
            // replaced while their imports may still be running.
            w.tab->ReloadZones();
        }
        w.ShowPod(1);
        QVERIFY(w.ImportsDone());
        w.ShowPod(0);
        QCOMPARE(w.ZoneNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    }

    void deletingTwoZonesAsksOnce() {
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        const VorletID set = w.Sets()->currentData().toULongLong();
        // The ids are read before the deletion, because the set no longer lists them afterwards
        // and the check on the objects still needs them.
        const std::vector<VorletID> ids = CreateWorld::Members(w.home, set);
        QCOMPARE(ids.size(), size_t(2));
        w.Select({QStringLiteral("A"), QStringLiteral("B")});
        // Supplies a single answer for the single question expected.
        w.world.boxes.Answer(QMessageBox::Yes);
        w.Trigger("actionDelete_Drop_Zone");
        QCOMPARE(Texts(w.world.boxes), QStringList{QStringLiteral("Delete: Delete all selected items?")});
        QCOMPARE(w.Lines(), (QStringList{QStringLiteral("Home|A|Removed drop zone."),
                                         QStringLiteral("Home|B|Removed drop zone.")}));
        QCOMPARE(w.Zones()->count(), 0);
        // The objects must be gone from the pod itself, not merely taken out of the set.
        for (VorletID id : ids) QVERIFY(!w.home->HasVorlet(id));
        w.tab->ReloadZones();
        QCOMPARE(w.Zones()->count(), 0);
    }

    // Actions without a selection say so under their own title.
    void actionsNeedASelection_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::newRow("edit") << "actionEdit_Drop_Zone" << "Edit";
        QTest::newRow("delete") << "actionDelete_Drop_Zone" << "Delete";
        QTest::newRow("rename") << "actionRename_Drop_Zone" << "Rename";
        QTest::newRow("clone") << "actionClone_Drop_Zone" << "Clone";
        QTest::newRow("copy to") << "actionCopy_Drop_Zone_To" << "Copy";
        QTest::newRow("move to") << "actionMove_Drop_Zone_To" << "Move";
        QTest::newRow("clone to") << "actionClone_Drop_Zone_To" << "Clone";
    }
    void actionsNeedASelection() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        w.Zones()->clearSelection();
        w.world.boxes.AnswerAllWithFirstButton();
        // The temporary byte array lives until the end of the full statement, so the pointer stays
        // valid throughout the call.
        w.Trigger(action.toLatin1().constData());
        QCOMPARE(Texts(w.world.boxes), QStringList{title + QStringLiteral(": Nothing selected.")});
        QCOMPARE(w.Lines(), QStringList{});
    }

    void renameAndCloneReachTheStoredObjects() {
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        w.Select({QStringLiteral("A")});
        {
            auto name = TypeString(QStringLiteral("Photos"));
            w.Trigger("actionRename_Drop_Zone");
            QVERIFY(name.Done());
        }
        w.Select({QStringLiteral("B")});
        {
            auto name = TypeString(QStringLiteral("Copy of B"));
            w.Trigger("actionClone_Drop_Zone");
            QVERIFY(name.Done());
        }
        // The rename line keeps the old name in the zone column and gives the new one in its text.
        QCOMPARE(w.Lines(), (QStringList{QStringLiteral("Home|A|Renamed drop zone to: Photos."),
                                         QStringLiteral("Home|B|Cloned drop zone to Copy of B.")}));
        w.tab->ReloadZones();
        QCOMPARE(w.ZoneNames(),
                 (QStringList{QStringLiteral("B"), QStringLiteral("Copy of B"), QStringLiteral("Photos")}));
        // Three members are the renamed A, B and the clone. A rename that made a new object and
        // left the old one would give four.
        QCOMPARE(CreateWorld::Members(w.home, w.Sets()->currentData().toULongLong()).size(), size_t(3));
    }

    // Copy, Move and Clone To the other pod's set, the pod dialog answered.
    void transfersToTheOtherPod_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("leftAtHome");
        QTest::addColumn<bool>("sameIds");
        // Copy and clone both leave the two zones at home, but a copy keeps the ids while a clone
        // gets new ones. Move also keeps the ids and leaves nothing behind.
        QTest::newRow("copy") << "actionCopy_Drop_Zone_To" << "Copy: 2 items copied." << 2 << true;
        QTest::newRow("move") << "actionMove_Drop_Zone_To" << "Move: 2 items moved." << 0 << true;
        QTest::newRow("clone") << "actionClone_Drop_Zone_To" << "Clone: 2 items cloned." << 2 << false;
    }
    void transfersToTheOtherPod() {
        QFETCH(QString, action);
        QFETCH(QString, report);
        QFETCH(int, leftAtHome);
        QFETCH(bool, sameIds);
        CreateWorld w;
        QVERIFY(w.Start());
        const VorletID target = CreateWorld::MakeSet(w.away, "Arrivals");
        w.TwoZones();
        const VorletID homeSet = w.Sets()->currentData().toULongLong();
        const std::vector<VorletID> ids = CreateWorld::Members(w.home, homeSet);
        w.Select({QStringLiteral("A"), QStringLiteral("B")});
        w.world.boxes.AnswerAllWithFirstButton();
        QStringList offered;
        TypedModalDriver<ChoosePodDlg> choose([&](ChoosePodDlg* dialog) {
            // The pod's name is the first line of the item's text, so everything after the first
            // line break is cut off.
            for (int i = 0; i < dialog->PodList()->count(); ++i) offered << dialog->PodList()->item(i)->text().section(QLatin1Char('\n'), 0, 0);
            // The pod is chosen before the set box is searched, since "Arrivals" is a set of Away.
            // Were Away not offered, indexOf() would give -1 and select no row, and the check
            // after the dialog would print what was offered.
            dialog->PodList()->setCurrentRow(offered.indexOf(QStringLiteral("Away")));
            QComboBox* lists = dialog->ListBox();
            lists->setCurrentIndex(lists->findText(QStringLiteral("Arrivals")));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.Trigger(action.toLatin1().constData());
        QVERIFY(choose.Done());
        QVERIFY2(offered.contains(QStringLiteral("Away")), qPrintable(offered.join(',')));
        QCOMPARE(Texts(w.world.boxes), QStringList{report});
        const std::vector<VorletID> arrived = CreateWorld::Members(w.away, target);
        QCOMPARE(arrived.size(), size_t(2));
        for (VorletID id : arrived) {
            QVERIFY(w.away->HasVorlet(id));
            // Each id that arrived must be one of the old ids for copy and move, and none of them
            // for clone.
            QCOMPARE(std::find(ids.begin(), ids.end(), id) != ids.end(), sameIds);
        }
        // What is left at home is checked in three places: the stored set, the list on screen and,
        // below, the objects in the pod. A move that only emptied the set would fail the last one.
        QCOMPARE(int(CreateWorld::Members(w.home, homeSet).size()), leftAtHome);
        QCOMPARE(w.Zones()->count(), leftAtHome);
        int stillHome = 0;
        for (VorletID id : ids) stillHome += w.home->HasVorlet(id) ? 1 : 0;
        QCOMPARE(stillHome, leftAtHome);
    }

    void copyNeverOffersTheCurrentPod() {
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        w.Select({QStringLiteral("A")});
        w.world.boxes.AnswerAllWithFirstButton();
        QStringList offered;
        TypedModalDriver<ChoosePodDlg> look([&](ChoosePodDlg* dialog) {
            for (int i = 0; i < dialog->PodList()->count(); ++i) offered << dialog->PodList()->item(i)->text().section(QLatin1Char('\n'), 0, 0);
            dialog->reject();
        });
        w.Trigger("actionCopy_Drop_Zone_To");
        QVERIFY(look.Done());
        // The whole list is compared, so Home appearing in it fails the test. Cancelling still
        // brings up the report, with a count of 0.
        QCOMPARE(offered, QStringList{QStringLiteral("Away")});
        QCOMPARE(Texts(w.world.boxes), QStringList{QStringLiteral("Copy: 0 items copied.")});
    }

    // A return to a pod shows the tab's own lines again, not the imports'.
    void switchingPodsReplaysOwnLines() {
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        w.tab->DropFilesOnZone(w.Zones()->item(1), {w.File(QStringLiteral("one.txt"), "x").toStdString()}, true);
        QVERIFY(w.ImportsDone());
        w.Select({QStringLiteral("A")});
        {
            auto name = TypeString(QStringLiteral("Photos"));
            w.Trigger("actionRename_Drop_Zone");
            QVERIFY(name.Done());
        }
        // More than one line proves that the import on B had reported too. Otherwise its absence
        // after the return to Home would show nothing.
        QVERIFY(w.Lines().size() > 1);
        w.ShowPod(1);
        QCOMPARE(w.Lines(), QStringList{});
        w.ShowPod(0);
        QCOMPARE(w.Lines(), QStringList{QStringLiteral("Home|A|Renamed drop zone to: Photos.")});
    }

    // The test-object row refuses what it cannot run.
    void testObjectRowRefusals_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("tagFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("no count") << "" << true << "" << "Enter a value to create that's greater than 0.";
        QTest::newRow("zero") << "0" << true << "" << "Enter a value to create that's greater than 0.";
        QTest::newRow("no zone") << "5" << false << ""
                                 << "No drop zone was selected the \"Drop Zones\" list.  Can't create vorlets.";
        QTest::newRow("missing tag file") << "5" << true << "/nonexistent/tags.json"
                                          << "File specified as the tag file not found.";
        // "<broken>" is a marker, not a path. The rows are made before a fixture exists, so the
        // test writes the file later and puts its real path in place of the marker.
        QTest::newRow("broken tag file") << "5" << true << "<broken>" << "Errors found in the tag file.";
    }
    void testObjectRowRefusals() {
        QFETCH(QString, count);
        QFETCH(bool, select);
        QFETCH(QString, tagFile);
        QFETCH(QString, message);
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        if (select) w.Select({QStringLiteral("A")});
        else w.Zones()->clearSelection();
        w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_CreateCount"))->setText(count);
        w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_TagCount"))->setText(QStringLiteral("2"));
        if (tagFile == QStringLiteral("<broken>")) tagFile = w.world.Write(QStringLiteral("tags.json"), "{\"tags\": [");
        w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_TagFile"))->setText(tagFile);
        w.world.boxes.AnswerAllWithFirstButton();
        w.tab->findChild<QPushButton*>(QStringLiteral("pushButton_CreateVorlets"))->click();
        // A broken file is first reported by the reader itself; the action's word comes last.
        QVERIFY(!w.world.boxes.Seen().empty());
        QCOMPARE(Texts(w.world.boxes).last(), QStringLiteral("Create Vorlets: ") + message);
        // A refusal must come before the generator thread is created, so the tab may have none as
        // a child.
        QCOMPARE(w.tab->findChildren<DemoVorletsThread*>().size(), 0);
    }

    // The row starts the generator on the selected zone; a second run finds its demo tag
    // definitions made and so attaches no demo tags.
    void testObjectsRunOnTheSelectedZone() {
        CreateWorld w;
        QVERIFY(w.Start());
        w.TwoZones();
        w.Select({QStringLiteral("B")});
        w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_CreateCount"))->setText(QStringLiteral("50"));
        w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_StreamBlocks"))->setText(QStringLiteral("1"));
        w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_TagCount"))->setText(QStringLiteral("2"));
        const uint64_t before = w.home->GetVorletCount(5);
        auto* press = w.tab->findChild<QPushButton*>(QStringLiteral("pushButton_CreateVorlets"));
        press->click();
        QVERIFY(w.ImportsDone<DemoVorletsThread>());
        // At least fifty and not exactly, because the first run also makes its demo tag
        // definitions, which may add objects of their own.
        QVERIFY(w.home->GetVorletCount(5) >= before + 50);
        // Fifty objects with one stream block each give the 50 blocks. The number of tags is
        // captured rather than fixed, since only its drop between the two runs matters.
        const QRegularExpression report(QStringLiteral("^Home\\|B\\|Created 50 vorlets with (\\d+) tags and 50 blocks\\.$"));
        // value() returns an empty string for an index out of range, so an empty activity list
        // fails the match below with a message instead of asserting.
        const QRegularExpressionMatch first = report.match(w.Lines().value(w.Lines().size() - 1));
        QVERIFY2(first.hasMatch(), qPrintable(w.Lines().join('\n')));
        press->click();
        QVERIFY(w.ImportsDone<DemoVorletsThread>());
        const QRegularExpressionMatch second = report.match(w.Lines().value(w.Lines().size() - 1));
        QVERIFY2(second.hasMatch(), qPrintable(w.Lines().join('\n')));
        // Only the first run had demo tags to spread over its objects.
        QVERIFY2(second.captured(1).toInt() < first.captured(1).toInt(),
                 qPrintable(first.captured(1) + QLatin1Char('/') + second.captured(1)));
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // Move To another set of the same pod moves the zone between the sets.
    void moveBetweenSetsOfThePod() {
        CreateWorld w;
        QVERIFY(w.Start());
        // Made before TwoZones(), whose pod change then lists both sets at once.
        const VorletID other = CreateWorld::MakeSet(w.home, "Other");
        w.TwoZones();
        QCOMPARE(w.Sets()->count(), 2);
        // With two sets in the box the right one is chosen by name, so the test does not depend on
        // which is shown first.
        w.Sets()->setCurrentIndex(w.Sets()->findText(QStringLiteral("Zones")));
        const VorletID zonesSet = w.Sets()->currentData().toULongLong();
        QCOMPARE(w.ZoneNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        w.Select({QStringLiteral("A")});
        w.world.boxes.AnswerAllWithFirstButton();
        TypedModalDriver<ChoosePodDlg> choose([&](ChoosePodDlg* dialog) {
            for (int i = 0; i < dialog->PodList()->count(); ++i) {
                // Unlike Copy, Move offers the current pod as well. The line break in the prefix
                // limits the match to a pod called exactly "Home".
                if (dialog->PodList()->item(i)->text().startsWith(QStringLiteral("Home\n"))) dialog->PodList()->setCurrentRow(i);
            }
            dialog->ListBox()->setCurrentIndex(dialog->ListBox()->findText(QStringLiteral("Other")));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.Trigger("actionMove_Drop_Zone_To");
        QVERIFY(choose.Done());
        QCOMPARE(Texts(w.world.boxes), QStringList{QStringLiteral("Move: 1 items moved.")});
        QCOMPARE(w.ZoneNames(), QStringList{QStringLiteral("B")});
        QCOMPARE(CreateWorld::Members(w.home, zonesSet).size(), size_t(1));
        const std::vector<VorletID> moved = CreateWorld::Members(w.home, other);
        QCOMPARE(moved.size(), size_t(1));
        QCOMPARE(QString::fromStdString(w.home->GetVorletName(moved[0])), QStringLiteral("A"));
    }

    void cancellingTheTagFileDialogEmptiesTheField() {
        CreateWorld w;
        QVERIFY(w.Start());
        auto* field = w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_TagFile"));
        field->setText(QStringLiteral("old.json"));
        // The first click gets a path and the second an empty string, which the answerer turns
        // into an empty list, as for a cancelled dialog. takeFirst() needs an entry, so there may
        // be no third request.
        QStringList answers{QStringLiteral("/tmp/tags.json"), QString()};
        Ui::FileDialogRequest asked;
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest& request) {
            asked = request;
            const QString answer = answers.takeFirst();
            return answer.isEmpty() ? QStringList{} : QStringList{answer};
        });
        auto* find = w.tab->findChild<QPushButton*>(QStringLiteral("pushButton_FindFile"));
        find->click();
        QCOMPARE(field->text(), QStringLiteral("/tmp/tags.json"));
        QCOMPARE(asked.caption, QStringLiteral("Attach random tags defined in a Json file."));
        QCOMPARE(asked.filter, QStringLiteral("Json files (*.json)"));
        find->click();
        // The path set by the first click must not survive the cancel.
        QCOMPARE(field->text(), QString());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
VB_APP_TEST(CreateTabTest)
#include "CreateTabTest.moc"
