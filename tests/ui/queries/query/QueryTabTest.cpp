// The query tab end to end in a window over two file pods (query objects keep their criteria
// in content, which only file pods keep past a handle): lists and items, the run of the
// selected queries against the pod's own find, the status and time, the filter row, the
// result columns, every query action through its dialogs and boxes, duplicates by digest,
// and the rows the results view reads after a properties run or a deletion.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/GetStringDlg.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"
#include "engine/values/VorletKinds.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "ui/queries/query/CreateQueryDlg.h"
#include "ui/queries/query/QueryInfo.h"
#include "ui/queries/query/QueryTab.h"
#include "ui/queries/results/ResultsListTreeView.h"

namespace {

// The position Start asks the domain tab for. If another sub-tab sits there, the cast to QueryTab
// gives null and Start fails.
constexpr int kQueryPosition = 1;
// duplicatesByDigest stores its digest texts under this tag, and the duplicate actions compare
// them.
constexpr uint32_t kDigestTag = 0x60002;
constexpr uint32_t kRatingTag = 0x70005;
// The full tag ID has the data type above the low 32 bits and the tag number in them.
// AddTagDefinition and the column keys use this form, while SetTagValue takes the bare number.
constexpr uint64_t kRatingTagId =
    (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kRatingTag;

// What Populate stored, kept apart from the pod so that a test can work out the expected rows
// without asking the code it tests.
struct Made {
    VorletID id = 0;
    uint16_t type = 0;
    uint16_t subtype = 0;
    std::string name;  // empty: unnamed
};

// A query for private objects of one type. The other fields keep their defaults, so subtype, size,
// times and tags do not narrow it.
QueryDefinition OfType(uint16_t type) {
    QueryDefinition d;
    d.classes = {VorletClasses::Private};
    d.includeTypes = {{type, 0, 0, 0}};
    return d;
}

// Keeps the order of the rows, so comparing two results through it checks their order as well as
// their content.
std::vector<VorletID> IdsOfRows(const std::vector<VorletRecord>& rows) {
    std::vector<VorletID> ids;
    for (const VorletRecord& r : rows) ids.push_back(r.id);
    return ids;
}

// A window whose only sub-tab is Query, over pods "A" (current) and "B".
class QueryTabWorld {
public:
    // Writes the tab settings and the pod list first and makes the window last, because the window
    // is given the finished list. Nothing is opened until Start.
    QueryTabWorld() {
        {
            // The scope ends the QSettings object, which writes pending values to the file before
            // the window is made.
            QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Viewer"));
            settings.beginWriteArray(QStringLiteral("End User"));
            settings.setArrayIndex(0);
            settings.setValue(QStringLiteral("label"), QStringLiteral("Query"));
            settings.endArray();
        }
        // The order matters: A becomes row 0 of the pod widget and B row 1, which Start and
        // ChoosePod rely on.
        const QString pods =
            world.FilePod(QStringLiteral("A"), world.Data(QStringLiteral("a.pod"))) +
            QLatin1Char(',') +
            world.FilePod(QStringLiteral("B"), world.Data(QStringLiteral("b.pod")));
        list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"), pods);
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
    }
    // Opens the window; the tab is not activated yet.
    bool Start() {
        // Has to succeed before the other members are used, since it fills domainTab, tab, a and
        // b. It gives false when the window, the query tab or one of the two distinct pods is not
        // there.
        if (!window->Start()) return false;
        domainTab = window->CurrentDomainTab();
        tab = domainTab ? qobject_cast<QueryTab*>(domainTab->SubTab(kQueryPosition)) : nullptr;
        if (!tab || domainTab->PodListWidget()->count() != 2) return false;
        a = tab->GetCurrentPod();
        // B is not the current pod, so it is reached through the Domain that its row in the pod
        // widget carries.
        auto* other = domainTab->PodListWidget()->item(1)->data(Qt::UserRole).value<Domain*>();
        b = other ? other->GetPod() : nullptr;
        return a && b && a != b;
    }
    // Tells the domain tab to update the function tab that is already current, which counts as
    // another activation without a change of pod.
    void Activate() { domainTab->UpdateTabs(domainTab->FunctionTabs()->currentIndex()); }
    void ChoosePod(int row) {
        domainTab->PodListWidget()->setCurrentRow(row);
        Activate();
    }
    // The window activated the tab at its start: what the test made since shows once the
    // tab meets pod A again.
    void Reload() {
        // Going to B and back is needed because an activation with the same pod keeps the lists it
        // has already loaded.
        ChoosePod(1);
        ChoosePod(0);
    }

    // Objects of several types, two of three named, some of them twice.
    void Populate(int count) {
        // Three of the four kinds are files and one is a link, so 300 objects give 225 files and
        // 75 links, and 40 give 30 and 10. The counts in the tests come from this.
        const std::pair<uint16_t, uint16_t> kinds[] = {{VorletTypes::File, FileSubtypes::Image},
                                                       {VorletTypes::File, FileSubtypes::Document},
                                                       {VorletTypes::Link, LinkSubtypes::Link},
                                                       {VorletTypes::File, FileSubtypes::Audio}};
        const char* const names[] = {"alpha", "beta", "Gamma", "alphabet"};
        // Names cycle within each kind as well.
        for (int i = 0; i < count; ++i) {
            const auto& [type, subtype] = kinds[i % 4];
            Vorlet::VorletSpec spec;
            spec.vorletClass = VorletClasses::Private;
            spec.type = type;
            spec.subtype = subtype;
            const VorletID id = Store(a, spec);
            // A refused object is left out of the record, so objects lists just what the pod
            // holds.
            if (id == 0) continue;
            Made m{id, type, subtype, {}};
            // Every third object, starting with the first, stays unnamed; the filter tests need
            // such rows for "IS NULL".
            if (i % 3 != 0) {
                // The name changes every four objects, not with each one. Indexes 1 and 2 are
                // "alpha" and 4 and 5 are "beta", so one kind meets several names.
                m.name = names[(i / 4) % 4];
                a->SetVorletName(m.id, m.name, false);
            }
            objects.push_back(m);
        }
    }

    // A file (stored as the import stores it) or an object the pod makes; 0 when refused.
    static VorletID Store(Pod* pod, const Vorlet::VorletSpec& spec, uint32_t blocks = 0) {
        // The pod creates other objects itself, while a file is built here and then added to it.
        if (spec.type != VorletTypes::File) {
            std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
            return made ? made->Id() : 0;
        }
        auto file = std::make_unique<Vorlet::FileVorlet>(spec);
        if (!pod->AddVorlet(file.get(), true, true, true)) return 0;
        // With blocks left at 0 the size is not touched. duplicatesByDigest passes 3 so that its
        // files have a size.
        if (blocks) file->SetSizeInBlocks(blocks);
        return file->Id();
    }

    // Makes a stored query in three steps: the object, its name, then its definition written
    // through QueryInfo. Gives 0 when the object is refused or the definition cannot be written.
    static VorletID MakeQuery(Pod* pod, const std::string& name,
                              const QueryDefinition& definition) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Trigger;
        spec.subtype = TriggerSubtypes::QueryDefinition;
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        if (!made) return 0;
        const VorletID id = made->Id();
        // The handle is let go first, because the name and the definition are written through the
        // pod by ID and should not meet an object still held open here.
        made.reset();
        pod->SetVorletName(id, name, false);
        QueryInfo info;
        info.definition = definition;
        return info.Write(pod, id) ? id : 0;
    }
    // Makes a record list of the query-list kind, which is what the tab offers in its combo box.
    // Members are taken as bare IDs and need not be queries; unreadableMembersAreNamed makes use
    // of that.
    static VorletID MakeList(Pod* pod, const std::string& name,
                             const std::vector<VorletID>& members) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Set;
        spec.subtype = SetSubtypes::RecordList;
        spec.name = name;
        spec.listKind = VorletListKinds::QueryList;
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        // The cast gives null for a refused object as well as for one that is no set, so a single
        // check covers both.
        auto* set = dynamic_cast<Vorlet::SetVorlet*>(made.get());
        if (!set) return 0;
        for (VorletID m : members) set->AddMember(m);
        return made->Id();
    }
    // Sorted: a list keeps its own order.
    static std::vector<VorletID> ListMembers(Pod* pod, VorletID list) {
        std::vector<VorletRecord> records;
        // A member whose object was deleted is still among these records, as
        // unreadableMembersAreNamed expects.
        pod->GetSetRecords(list, records);
        std::vector<VorletID> ids = IdsOfRows(records);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // A list "Mine" in pod A with the queries "Files" and "Links", then the first activation.
    bool StartWithQueries(int objectCount) {
        // The queries and the list are made after the window has started, so Reload has to come
        // last for the tab to show them. Nothing is selected afterwards.
        if (!Start()) return false;
        Populate(objectCount);
        files = MakeQuery(a, "Files", OfType(VorletTypes::File));
        links = MakeQuery(a, "Links", OfType(VorletTypes::Link));
        // The members go in as Links, then Files, the reverse of the name order, so a tab that
        // shows Files first must have sorted them.
        mine = MakeList(a, "Mine", {links, files});
        Reload();
        return files && links && mine;
    }

    template <typename T>
    T* Child(const char* name) const {
        // Looks a widget or action up by its object name. An unknown name gives null, which most
        // callers use without a check, so a renamed widget shows as a crash here.
        return tab->findChild<T*>(QLatin1String(name));
    }
    QListWidget* Queries() const { return Child<QListWidget>("listWidget_Queries"); }
    QListWidgetItem* Item(const QString& text) const {
        const QList<QListWidgetItem*> found = Queries()->findItems(text, Qt::MatchExactly);
        // Two items with the same text also give null, so a query shown twice fails a test just as
        // a missing one does.
        return found.size() == 1 ? found.front() : nullptr;
    }
    // Selects exactly the items of these texts, in this order.
    void Select(const QStringList& texts) {
        // In this multiple-selection list, selecting an item adds to the selection, so the old one
        // has to go first. A text without exactly one matching item is passed over.
        Queries()->clearSelection();
        for (const QString& text : texts)
            if (QListWidgetItem* item = Item(text)) item->setSelected(true);
    }
    // An action that opens a modal dialog or box returns after that has closed, so the driver or
    // the answer must be in place before this call.
    void Trigger(const char* action) { Child<QAction>(action)->trigger(); }
    QString Status() const {
        return window->findChild<QLabel*>(QStringLiteral("label_StatusMessage"))->text();
    }
    QLabel* TimeLabel() const { return window->findChild<QLabel*>(QStringLiteral("label_Time")); }
    // Returns a copy, so a test can hold on to it while the view changes. A view that has no rows
    // set counts as empty.
    std::vector<VorletRecord> ViewRows() const {
        std::vector<VorletRecord>* rows = tab->ResultsView()->Rows();
        return rows ? *rows : std::vector<VorletRecord>();
    }
    // What the pod itself finds for the selected items' stored queries, in selection order.
    std::vector<VorletRecord> PodFinds() const {
        // Reads every definition from the pod again instead of using the one the item carries, so
        // the expected rows do not depend on the tab's own copy.
        std::vector<std::unique_ptr<QueryInfo>> infos;
        for (QListWidgetItem* item : Queries()->selectedItems()) {
            infos.push_back(std::make_unique<QueryInfo>());
            infos.back()->Read(
                a, item->data(Qt::UserRole).value<QueryInfo*>()->definition.queryObject);
        }
        std::vector<QueryDefinition*> definitions;
        // These point into the records held by infos, which therefore has to live until the find
        // is done.
        for (auto& info : infos) definitions.push_back(&info->definition);
        std::vector<VorletRecord> rows;
        a->FindVorlets(definitions, rows);
        return rows;
    }
    // The next GetStringDlg gets this text and OK.
    static std::unique_ptr<TypedModalDriver<GetStringDlg>> TypeInto(const QString& text,
                                                                    QString* title = nullptr) {
        // The returned driver must be kept until the action has run. The text is copied into it,
        // but title is a plain pointer that is written when the dialog opens, so the caller's
        // string must still exist then.
        return std::make_unique<TypedModalDriver<GetStringDlg>>([text, title](GetStringDlg* d) {
            if (title) *title = d->windowTitle();
            d->LineEdit()->setText(text);
            d->accept();
        });
    }
    // The next ChoosePodDlg picks the pod (and the list of that name, when given).
    std::unique_ptr<TypedModalDriver<ChoosePodDlg>> ChooseTarget(Pod* target,
                                                                 const QString& listName,
                                                                 int* offered = nullptr) {
        return std::make_unique<TypedModalDriver<ChoosePodDlg>>([=](ChoosePodDlg* d) {
            // Counted before a row is chosen, so a test can tell which pods the dialog leaves out.
            if (offered) *offered = d->PodList()->count();
            for (int row = 0; row < d->PodList()->count(); ++row) {
                auto* domain = d->PodList()->item(row)->data(Qt::UserRole).value<Domain*>();
                // A target the dialog does not offer leaves the row as it was, and the dialog is
                // accepted with that row.
                if (domain && domain->GetPod() == target) d->PodList()->setCurrentRow(row);
            }
            // The list is looked up after the pod row is set, so the name is sought among the
            // lists offered at that point. A name not found gives index -1, which is no choice at
            // all.
            if (!listName.isEmpty())
                d->ListBox()->setCurrentIndex(d->ListBox()->findText(listName));
            d->accept();
        });
    }

    // Declared before the window and so destroyed after it: the window works on files and settings
    // this fixture provides.
    ShellFixture world;
    QString list;
    // The window is given this member's address, so it too has to be declared ahead of the window.
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    // This pointer and the three after it are null until Start fills them. They are borrowed, and
    // must not be used once the window is gone.
    DomainTab* domainTab = nullptr;
    QueryTab* tab = nullptr;
    Pod* a = nullptr;
    Pod* b = nullptr;
    // In the order of creation, without the queries and lists the tests add.
    std::vector<Made> objects;
    // IDs in pod A, filled by StartWithQueries. In a test that calls Start alone they stay 0.
    VorletID files = 0, links = 0, mine = 0;
};

}  // namespace

// Every test builds a QueryTabWorld of its own, so pods, settings and box answers do not carry
// over. What the tests share is the default locale, which init sets and cleanup puts back.
class QueryTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Counts are shown with the default locale's digit grouping (%L1), so a fixed locale makes the
    // expected texts the same on every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void theMenuAndTheTagsPane() {
        QueryTabWorld w;
        QVERIFY(w.Start());
        QCOMPARE(w.tab->toolTip(),
                 QStringLiteral(
                     "Find Vorlets within the selected Pod that match the criteria of a query."));
        QStringList menu;
        // Separators become "-" so that the comparison covers the grouping of the menu as well as
        // its entries.
        for (QAction* action : w.Queries()->actions())
            menu << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(menu, (QStringList{"Create Query...", "Delete", "Edit...", "Rename...", "-",
                                    "Clone...", "Clone To...", "Move To...", "Copy To...", "-",
                                    "Properties...", "-", "Show All Duplicates",
                                    "Show Extra Duplicates", "Filter Duplicates"}));
        // With this policy Qt builds the context menu from the widget's own actions, so the list
        // checked above is the menu the user sees.
        QCOMPARE(w.Queries()->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(w.Queries()->selectionMode(), QAbstractItemView::ExtendedSelection);
        auto* pane = w.Child<QWidget>("groupBox_Tags");
        auto* show = w.Child<QCheckBox>("checkBox_ShowAttachTagsPane");
        QVERIFY(!show->isChecked());
        // isHidden tells whether the pane itself was hidden, whatever its parents do; isVisible
        // would also be false in a window that is not shown.
        QVERIFY(pane->isHidden());
        QVERIFY(!pane->isEnabled());
        show->click();
        QVERIFY(!pane->isHidden());
        QVERIFY(pane->isEnabled());
        show->click();
        QVERIFY(pane->isHidden());
        QVERIFY(!pane->isEnabled());
    }

    void listsItemsAndTheRunOfTheSelectedQueries() {
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(300));
        auto* lists = w.Child<QComboBox>("comboBox_QueryLists");
        QCOMPARE(lists->count(), 1);
        QCOMPARE(lists->currentText(), QStringLiteral("Mine"));
        QCOMPARE(w.tab->CurrentListId(), w.mine);
        // Sorted by name, none selected: nothing ran and the view holds no rows.
        QCOMPARE(w.Queries()->count(), 2);
        QCOMPARE(w.Queries()->item(0)->text(), QStringLiteral("Files"));
        QCOMPARE(w.Queries()->item(1)->text(), QStringLiteral("Links"));
        QVERIFY(w.Queries()->selectedItems().isEmpty());
        QVERIFY(w.ViewRows().empty());
        QCOMPARE(w.Status(), QStringLiteral("0  Vorlets found"));
        QVERIFY(w.TimeLabel()->isHidden());

        // Selecting is enough to run a query; no button is pressed before the rows are compared.
        w.Select({QStringLiteral("Files")});
        const std::vector<VorletRecord> files = w.PodFinds();
        // Three of every four of the 300 objects are files: 225.
        QCOMPARE(files.size(), size_t{225});
        // The tab's rows and the view's rows are checked separately, as they can differ once a
        // filter or a duplicate action is in use.
        QCOMPARE(IdsOfRows(w.tab->ResultRows()), IdsOfRows(files));
        QCOMPARE(IdsOfRows(w.ViewRows()), IdsOfRows(files));
        QCOMPARE(w.Status(), QStringLiteral("225  Vorlets found"));
        QVERIFY(!w.TimeLabel()->isHidden());
        QVERIFY(w.TimeLabel()->text().startsWith(QStringLiteral(" Time: ")));
        QVERIFY(w.TimeLabel()->text().endsWith(QStringLiteral(" ms")));

        // Both in one find: the hits of each in the order of the selection, repeats kept.
        w.Select({QStringLiteral("Links"), QStringLiteral("Files")});
        const std::vector<VorletRecord> both = w.PodFinds();
        // 75 links and then 225 files. Links is selected first, against the order of the items, so
        // the comparison would notice rows taken in item order.
        QCOMPARE(both.size(), size_t{300});
        QCOMPARE(IdsOfRows(w.tab->ResultRows()), IdsOfRows(both));
        QCOMPARE(w.Status(), QStringLiteral("300  Vorlets found"));

        // Another activation with the same pod runs again and keeps the lists.
        w.Activate();
        QCOMPARE(IdsOfRows(w.tab->ResultRows()), IdsOfRows(both));
        QCOMPARE(w.Queries()->selectedItems().size(), 2);
    }

    // Made in the query dialog, the query joins the open list, becomes current and runs;
    // edited there, its item follows.
    void aQueryMadeAndEditedInTheDialog() {
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(40));
        // The driver acts when the dialog appears during the trigger below. It leaves just the
        // Private class checked, whatever the dialog had checked at first.
        auto made = std::make_unique<TypedModalDriver<CreateQueryDlg>>([](CreateQueryDlg* d) {
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_QueryName"))
                ->setText(QStringLiteral("Private things"));
            auto* classes = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget_VorletClasses"));
            for (int i = 0; i < classes->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = classes->topLevelItem(i);
                item->setCheckState(
                    0, item->text(0) == QLatin1String("Private") ? Qt::Checked : Qt::Unchecked);
            }
            d->accept();
        });
        w.Trigger("actionCreate_Query");
        QVERIFY(made->Done());
        QListWidgetItem* item = w.Item(QStringLiteral("Private things"));
        QVERIFY(item);
        QCOMPARE(w.Queries()->currentItem(), item);
        // The item's record carries the ID of the stored object, which shows that the query was
        // saved and not just listed.
        const VorletID id = item->data(Qt::UserRole).value<QueryInfo*>()->definition.queryObject;
        QVERIFY(id != 0);
        const std::vector<VorletID> members = QueryTabWorld::ListMembers(w.a, w.mine);
        QVERIFY(std::find(members.begin(), members.end(), id) != members.end());
        QCOMPARE(w.Queries()->selectedItems(), QList<QListWidgetItem*>{item});
        const std::vector<VorletRecord> found = w.PodFinds();
        // Not exactly 40, because the stored queries and the list itself are private objects too
        // and match the new query.
        QVERIFY(found.size() >= 40);
        QCOMPARE(IdsOfRows(w.tab->ResultRows()), IdsOfRows(found));
        QCOMPARE(w.Status(), QStringLiteral("%L1  Vorlets found").arg(found.size()));

        auto edited = std::make_unique<TypedModalDriver<CreateQueryDlg>>([](CreateQueryDlg* d) {
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_QueryName"))
                ->setText(QStringLiteral("Mine only"));
            d->findChild<QRadioButton*>(QStringLiteral("radioButton_specifiedSearchLimit"))
                ->click();
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_searchLimit"))
                ->setText(QStringLiteral("7"));
            d->accept();
        });
        // Works on the selected item, which is the query made above, since creating it also
        // selected it.
        w.Trigger("actionEdit_Query");
        QVERIFY(edited->Done());
        // The item pointer from before the edit is still in use, so the tab has to update the item
        // in place and not replace it.
        QCOMPARE(item->text(), QStringLiteral("Mine only"));
        QVERIFY(item->toolTip().endsWith(QStringLiteral("Limit: 7")));
        // Without a limit there were at least 40 hits, so seven rows show both that the limit was
        // stored and that the edited query ran again.
        QCOMPARE(w.tab->ResultRows().size(), size_t{7});
    }

    void theResultColumns() {
        QueryTabWorld w;
        QVERIFY(w.Start());
        // Defined in pod A before the reload, because the tab gathers the offered columns when it
        // meets the pod.
        QVERIFY(w.a->AddTagDefinition(".test.rating", kRatingTagId, true));
        w.Reload();
        auto* tree = w.Child<QTreeWidget>("treeWidget_ResultsColumns");
        QStringList offered;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            offered << tree->topLevelItem(i)->text(0);
        const QStringList fixed = {
            QStringLiteral("Vorlet ID"),      QStringLiteral("Vorlet Type"),
            QStringLiteral("Vorlet Subtype"), QStringLiteral("Miscellaneous"),
            QStringLiteral("Tags"),           QStringLiteral("Blocks"),
            QStringLiteral(".vorlet.Name")};
        QCOMPARE(offered.mid(0, 7), fixed);
        // The name is a fixed column as well as a tag of the pod, so it could easily be offered
        // twice.
        QCOMPARE(offered.count(QStringLiteral(".vorlet.Name")), 1);
        QVERIFY(offered.contains(QStringLiteral(".test.rating")));
        // Checked exactly when among the first seven: the fixed columns start checked, and the tag
        // columns after them start unchecked.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            QCOMPARE(tree->topLevelItem(i)->checkState(0) == Qt::Checked, i < 7);
        QCOMPARE(w.tab->ShownColumns().size(), size_t{7});

        // Unchecking one hands the checked ones in the offered order; checking a tag adds it.
        tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QTreeWidgetItem* rating =
            tree->findItems(QStringLiteral(".test.rating"), Qt::MatchExactly).front();
        // Row 1, "Vorlet Type", went out and one tag came in, so 7 - 1 + 1 leaves seven columns
        // again. The count alone would not show the change, hence the comparison of names.
        rating->setCheckState(0, Qt::Checked);
        std::vector<std::string> shown;
        for (const ResultColumn& c : w.tab->ShownColumns()) shown.push_back(c.name);
        QCOMPARE(shown,
                 (std::vector<std::string>{"Vorlet ID", "Vorlet Subtype", "Miscellaneous", "Tags",
                                           "Blocks", ".vorlet.Name", ".test.rating"}));
        QCOMPARE(w.tab->ShownColumns().back().key, kRatingTagId);
        // Compares addresses: the view reads the tab's own vector, so that vector must stay in
        // place while the view uses it.
        QCOMPARE(w.tab->ResultsView()->Columns(), &w.tab->ShownColumns());
        // Kept over another activation with the same pod.
        w.Activate();
        QCOMPARE(w.tab->ShownColumns().size(), size_t{7});
        QCOMPARE(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
        // Another pod starts from its own defaults again.
        w.ChoosePod(1);
        QCOMPARE(w.tab->ShownColumns().size(), size_t{7});
        QCOMPARE(tree->topLevelItem(1)->checkState(0), Qt::Checked);
        // The rating tag was defined in pod A alone, so pod B must not offer it.
        QVERIFY(tree->findItems(QStringLiteral(".test.rating"), Qt::MatchExactly).isEmpty());
    }

    void theFilterRow_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("subtype");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("negate");
        QTest::addColumn<QString>("text");
        const int file = VorletTypes::File;
        const int any = VorletTypes::AnyType;
        // A subtype of 0 in these rows means that the test leaves the subtype box as it is.
        QTest::newRow("any type, equals") << any << 0 << "Equals" << false << "alpha";
        QTest::newRow("any type ignores the subtype")
            << any << int{FileSubtypes::Image} << "Equals" << false << "alpha";
        // Keeps "beta" and "Gamma". "alphabet" starts with "alpha" too and drops out, and unnamed
        // objects stay out although the test is negated.
        QTest::newRow("not starts with") << any << 0 << "Starts with" << true << "alpha";
        QTest::newRow("case-sensitive contains")
            << any << 0 << "Contains (case sensitive)" << false << "amm";
        // Both "alpha" and "alphabet" pass the name test, but only on images; documents and audio
        // files of the same name must be dropped by the subtype.
        QTest::newRow("file images by name")
            << file << int{FileSubtypes::Image} << "Starts with" << false << "al";
        QTest::newRow("links only")
            << int{VorletTypes::Link} << int{kAnySubtype} << "Match any" << false << "";
        QTest::newRow("is null: unnamed only") << any << 0 << "IS NULL" << false << "";
        QTest::newRow("not is null: named only") << any << 0 << "IS NULL" << true << "";
    }
    void theFilterRow() {
        QFETCH(int, type);
        QFETCH(int, subtype);
        QFETCH(QString, op);
        QFETCH(bool, negate);
        QFETCH(QString, text);
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(120));
        // Both queries together give all 120 objects, so each filter case starts from links and
        // files alike.
        w.Select({QStringLiteral("Links"), QStringLiteral("Files")});
        auto* types = w.Child<QComboBox>("comboBox_FilterType");
        auto* subtypes = w.Child<QComboBox>("comboBox_FilterSubType");
        QCOMPARE(types->itemText(0), QStringLiteral("Any Type"));
        // 0xFFFF has all 16 type bits set, so masking any nonzero type with it leaves something
        // over and every type passes.
        QCOMPARE(types->itemData(0).toInt(), 0xFFFF);
        // The type is set before the subtype is looked up, so findData searches the subtypes
        // offered for that type.
        types->setCurrentIndex(types->findData(type));
        if (subtype != 0) subtypes->setCurrentIndex(subtypes->findData(subtype));
        w.Child<QComboBox>("comboBox_FilterOperator_Name")->setCurrentText(op);
        w.Child<QLineEdit>("lineEdit_FilterValue_Name")->setText(text);
        if (negate) w.Child<QCheckBox>("checkBox_Not")->click();
        // Nothing is filtered until "Filter" is checked.
        QCOMPARE(w.ViewRows().size(), size_t{120});

        // The unfiltered rows in the order of the find. The expected rows are picked from them in
        // turn, so the comparison also checks that filtering keeps the order.
        const std::vector<VorletRecord> all = w.tab->ResultRows();
        std::map<VorletID, Made> made;
        for (const Made& m : w.objects) made[m.id] = m;
        const std::string wanted = text.toStdString();
        // The test's own model of the name filter, fed with the names Populate recorded. An
        // operator it has no line for, such as "Match any", leaves hit true and accepts every
        // named object.
        const auto nameTest = [&](const std::string& name) {
            // Comes before the check for an empty name, because this is the one operator an
            // unnamed object can pass. Below that check unnamed objects fail, negated or not.
            if (op == QLatin1String("IS NULL")) return negate ? !name.empty() : name.empty();
            if (name.empty()) return false;
            bool hit = true;
            if (op == QLatin1String("Equals")) hit = name == wanted;
            // rfind with position 0 can match at the very start only, so this is a prefix test
            // that does not search the rest of the name.
            if (op == QLatin1String("Starts with")) hit = name.rfind(wanted, 0) == 0;
            if (op == QLatin1String("Contains (case sensitive)"))
                hit = name.find(wanted) != std::string::npos;
            return negate ? !hit : hit;
        };
        std::vector<VorletID> expected;
        for (const VorletRecord& r : all) {
            const Made& m = made[r.id];
            // Types and subtypes are treated as bit masks: a row passes when it shares at least
            // one bit with the choice.
            if ((m.type & type) == 0) continue;
            // Read from the box and not from the test data, because a data row with 0 leaves the
            // box at whatever entry it shows.
            const int chosenSubtype = subtypes->currentData().toInt();
            if (type != VorletTypes::AnyType && (m.subtype & chosenSubtype) == 0) continue;
            if (nameTest(m.name)) expected.push_back(r.id);
        }
        // A case that drops every row, or none, would pass with a broken filter too, so both are
        // ruled out before filtering.
        QVERIFY(!expected.empty());
        QVERIFY(expected.size() < all.size());
        w.Child<QCheckBox>("checkBox_Filter_Results")->click();
        QCOMPARE(IdsOfRows(w.ViewRows()), expected);
        // With the filter on, the view shows the filtered rows, so both must match the model, and
        // the status counts these and not the full result.
        QCOMPARE(IdsOfRows(w.tab->FilteredRows()), expected);
        QCOMPARE(w.Status(), QStringLiteral("%L1  Vorlets found").arg(expected.size()));
        // The result rows stay whole, and unchecking shows them again.
        QCOMPARE(w.tab->ResultRows().size(), all.size());
        w.Child<QCheckBox>("checkBox_Filter_Results")->click();
        QCOMPARE(w.ViewRows().size(), all.size());
    }

    void tooltipOfAQueryItem_data() {
        QTest::addColumn<uint>("limit");
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<QString>("lastLine");
        // Two limits have words of their own: 0 reads as "Default" and 0xFFFFFFFF as "None". Other
        // values appear as the number.
        QTest::newRow("default") << 0u << false << "Limit: Default";
        QTest::newRow("none") << 0xFFFFFFFFu << true << "Limit: None";
        QTest::newRow("a number") << 500u << true << "Limit: 500";
    }
    void tooltipOfAQueryItem() {
        QFETCH(uint, limit);
        QFETCH(bool, tagged);
        QFETCH(QString, lastLine);
        QueryTabWorld w;
        QVERIFY(w.Start());
        QVERIFY(w.a->AddTagDefinition(".test.rating", kRatingTagId, true));
        QueryDefinition d = OfType(VorletTypes::File);
        d.searchLimit = limit;
        const VorletID query = QueryTabWorld::MakeQuery(w.a, "Rated", d);
        if (tagged) {
            Value v = Value::FromText("five stars", DataType::STRING);
            // The value goes onto the query object itself, as the tooltip lists the tags of the
            // query and not those of its hits.
            QVERIFY(w.a->SetTagValue(query, kRatingTag, &v));
        }
        QVERIFY(QueryTabWorld::MakeList(w.a, "Mine", {query}));
        w.Reload();
        QListWidgetItem* item = w.Item(QStringLiteral("Rated"));
        QVERIFY(item);
        const QStringList lines = item->toolTip().split(QLatin1Char('\n'));
        QueryInfo stored;
        QVERIFY(stored.Read(w.a, query));
        // The tooltip has three parts in order: the pod's description of the stored definition,
        // the tags if there are any, and the limit as its last line.
        QVERIFY(item->toolTip().startsWith(
            QString::fromStdString(w.a->DescribeQuery(stored.definition))));
        QCOMPARE(lines.back(), lastLine);
        // The heading appears just when there is something to list; a query whose only tag is its
        // name has none.
        QCOMPARE(lines.contains(QStringLiteral("Tags:")), tagged);
        QCOMPARE(lines.filter(QStringLiteral(".test.rating")).size(), tagged ? 1 : 0);
        // The name is a tag of the query object too, and never listed.
        QVERIFY(lines.filter(QStringLiteral(".vorlet.Name")).isEmpty());
        // Without a query there is nothing to describe, and the answer is an empty text.
        QCOMPARE(QueryTab::QueryToolTip(w.a, nullptr), QString());
    }

    void nothingSelectedIsAnswered_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::newRow("edit") << "actionEdit_Query"
                              << "Edit Query";
        QTest::newRow("rename") << "actionRename_Query"
                                << "Rename";
        QTest::newRow("clone") << "actionClone_Query"
                               << "Clone";
        // The "To" actions use the plain verb as their title, so "Clone..." and "Clone To..."
        // answer alike.
        QTest::newRow("clone to") << "actionClone_Query_To"
                                  << "Clone";
        QTest::newRow("copy to") << "actionCopy_Query_To"
                                 << "Copy";
        QTest::newRow("move to") << "actionMove_Query_To"
                                 << "Move";
        QTest::newRow("properties") << "actionQueryProperties"
                                    << "Properties";
        QTest::newRow("filter duplicates") << "actionFilter_Duplicates"
                                           << "Filter Duplicates";
        QTest::newRow("all duplicates") << "actionShow_All_Duplicates"
                                        << "Show Duplicates";
        QTest::newRow("extra duplicates") << "actionShow_Extra_Duplicates"
                                          << "Show Extra Duplicates";
    }
    void nothingSelectedIsAnswered() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(4));
        // Set before the trigger, so that the box is closed at once and the trigger can return.
        w.world.boxes.AnswerAllWithFirstButton();
        // The world comes up with its two queries unselected, so the list has items and it is the
        // empty selection that is answered.
        w.Trigger(action.toLatin1().constData());
        QCOMPARE(w.world.boxes.Seen().size(), size_t{1});
        QCOMPARE(w.world.boxes.Seen()[0].title, title);
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Nothing selected."));
        // "Delete" with nothing selected says nothing.
        w.world.boxes.Clear();
        w.Trigger("actionDelete_Query");
        QVERIFY(w.world.boxes.Seen().empty());
    }

    void aPodWithoutListsGetsItsFirstList() {
        QueryTabWorld w;
        QVERIFY(w.Start());
        w.Activate();
        auto* lists = w.Child<QComboBox>("comboBox_QueryLists");
        QCOMPARE(lists->count(), 0);
        QCOMPARE(w.tab->CurrentListId(), VorletID{0});
        // With no list to join, the action must stop at this box and not open the query dialog,
        // for which no driver is set up.
        w.world.boxes.AnswerAllWithFirstButton();
        w.Trigger("actionCreate_Query");
        QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Create Query")});
        QCOMPARE(w.world.boxes.Seen()[0].text,
                 QStringLiteral("Must have a Query List. Create one first."));

        QString title;
        auto typed = QueryTabWorld::TypeInto(QStringLiteral("Searches"), &title);
        // The dialog runs inside the click, so the driver has to exist already. It also records
        // the window title on its way.
        w.Child<QPushButton>("pushButton_CreateQueryList")->click();
        QVERIFY(typed->Done());
        QCOMPARE(title, QStringLiteral("Create Query List"));
        QCOMPARE(lists->count(), 1);
        QCOMPARE(lists->currentText(), QStringLiteral("Searches"));
        const VorletID made = w.tab->CurrentListId();
        // The list is checked in the pod and not just in the combo box: it must have the type,
        // subtype and list kind that MakeList uses too, or the tab would not find it next time.
        VorletRecord record;
        QVERIFY(w.a->GetVorletRecord(made, record));
        QCOMPARE(record.type, uint16_t{VorletTypes::Set});
        QCOMPARE(record.subtype, uint16_t{SetSubtypes::RecordList});
        QCOMPARE(record.ListKind(), uint16_t{VorletListKinds::QueryList});
        QCOMPARE(Pod::GetVorletClass(made), uint8_t{VorletClasses::Private});
        QCOMPARE(w.a->GetVorletName(made), std::string("Searches"));
        // The new list is current and empty; no query is taken into it from elsewhere.
        QCOMPARE(w.Queries()->count(), 0);
    }

    void renameAndCloneInPlace() {
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(40));
        w.Select({QStringLiteral("Links")});
        QString title;
        auto renamed = QueryTabWorld::TypeInto(QStringLiteral("Shortcuts"), &title);
        w.Trigger("actionRename_Query");
        QVERIFY(renamed->Done());
        QCOMPARE(title, QStringLiteral("Rename query: Links"));
        // The new name has to reach three places: the stored object here, the item's text, and the
        // record the item carries.
        QCOMPARE(w.a->GetVorletName(w.links), std::string("Shortcuts"));
        QListWidgetItem* item = w.Item(QStringLiteral("Shortcuts"));
        QVERIFY(item);
        QCOMPARE(item->data(Qt::UserRole).value<QueryInfo*>()->name, QStringLiteral("Shortcuts"));

        // The rename left Links selected under its new name, so the query to clone is selected
        // anew.
        w.Select({QStringLiteral("Files")});
        auto cloned = QueryTabWorld::TypeInto(QStringLiteral("More files"), &title);
        w.Trigger("actionClone_Query");
        QVERIFY(cloned->Done());
        QCOMPARE(title, QStringLiteral("Clone query: Files"));
        QListWidgetItem* clone = w.Item(QStringLiteral("More files"));
        QVERIFY(clone);
        QCOMPARE(w.Queries()->currentItem(), clone);
        const VorletID cloneId =
            clone->data(Qt::UserRole).value<QueryInfo*>()->definition.queryObject;
        // A clone is an object of its own; with the same ID, editing one would change the other.
        QVERIFY(cloneId != w.files);
        QCOMPARE(w.a->GetVorletName(cloneId), std::string("More files"));
        // The clone keeps the criteria and joins the list.
        QueryInfo stored;
        // Read from the pod, so the criteria are known to be stored with the clone and not just
        // held by its item.
        QVERIFY(stored.Read(w.a, cloneId));
        QCOMPARE(stored.definition.includeTypes.size(), size_t{1});
        QCOMPARE(stored.definition.includeTypes[0].type, uint16_t{VorletTypes::File});
        const std::vector<VorletID> members = QueryTabWorld::ListMembers(w.a, w.mine);
        QVERIFY(std::find(members.begin(), members.end(), cloneId) != members.end());
    }

    void copyAndMoveToTheSecondPod() {
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(8));
        const VorletID theirs = QueryTabWorld::MakeList(w.b, "Theirs", {});
        QVERIFY(theirs);

        // Copy To never offers the current pod; the copy keeps its ID.
        w.Select({QStringLiteral("Files")});
        // Starts at -1 so that a dialog that never opened cannot pass for one that offered a
        // count.
        int offered = -1;
        auto copy = w.ChooseTarget(w.b, QStringLiteral("Theirs"), &offered);
        w.Trigger("actionCopy_Query_To");
        QVERIFY(copy->Done());
        // Of the two pods the current one is left out, which leaves one.
        QCOMPARE(offered, 1);
        QVERIFY(w.b->HasVorlet(w.files));
        // A copy leaves the original where it was, so the same ID now exists in both pods.
        QVERIFY(w.a->HasVorlet(w.files));
        QCOMPARE(QueryTabWorld::ListMembers(w.b, theirs), std::vector<VorletID>{w.files});
        QVERIFY(w.Item(QStringLiteral("Files")));

        // Move To another pod: the query leaves this pod, its list and the tab.
        w.Select({QStringLiteral("Links")});
        auto move = w.ChooseTarget(w.b, QStringLiteral("Theirs"));
        w.Trigger("actionMove_Query_To");
        QVERIFY(move->Done());
        QVERIFY(w.b->HasVorlet(w.links));
        QVERIFY(!w.a->HasVorlet(w.links));
        // ListMembers sorts by ID and the test does not know which of the two is smaller, so the
        // expected pair is put in order with min and max.
        QCOMPARE(QueryTabWorld::ListMembers(w.b, theirs),
                 (std::vector<VorletID>{std::min(w.files, w.links), std::max(w.files, w.links)}));
        QCOMPARE(QueryTabWorld::ListMembers(w.a, w.mine), std::vector<VorletID>{w.files});
        QVERIFY(!w.Item(QStringLiteral("Links")));
        QueryInfo moved;
        // The definition must have come along with the object, not just its ID and its place in
        // the list.
        QVERIFY(moved.Read(w.b, w.links));
        QCOMPARE(moved.definition.includeTypes.size(), size_t{1});
        QCOMPARE(moved.definition.includeTypes[0].type, uint16_t{VorletTypes::Link});

        // Clone To the second pod: a new object there, in the chosen list; nothing leaves.
        w.Select({QStringLiteral("Files")});
        auto clone = w.ChooseTarget(w.b, QStringLiteral("Theirs"));
        w.Trigger("actionClone_Query_To");
        QVERIFY(clone->Done());
        const std::vector<VorletID> members = QueryTabWorld::ListMembers(w.b, theirs);
        QCOMPARE(members.size(), size_t{3});
        // The clone's ID is not known in advance. It is found as the member that is neither the
        // copied nor the moved query.
        const auto made = std::find_if(members.begin(), members.end(), [&w](VorletID id) {
            return id != w.files && id != w.links;
        });
        QVERIFY(made != members.end());
        QVERIFY(w.b->HasVorlet(*made));
        QVERIFY(!w.a->HasVorlet(*made));
        QVERIFY(w.Item(QStringLiteral("Files")));
    }

    void moveWithinThePodMovesOnlyTheMembership() {
        QueryTabWorld w;
        QVERIFY(w.Start());
        const VorletID files = QueryTabWorld::MakeQuery(w.a, "Files", OfType(VorletTypes::File));
        const VorletID mine = QueryTabWorld::MakeList(w.a, "Mine", {files});
        const VorletID other = QueryTabWorld::MakeList(w.a, "Other", {});
        QVERIFY(files && mine && other);
        w.Reload();
        // Two lists exist here, and the test does not rely on which of them the tab opens first.
        w.Child<QComboBox>("comboBox_QueryLists")->setCurrentText(QStringLiteral("Mine"));
        QCOMPARE(w.tab->CurrentListId(), mine);
        w.Select({QStringLiteral("Files")});
        // The target is the current pod, which Move To must therefore offer, although Copy To
        // leaves it out.
        auto move = w.ChooseTarget(w.a, QStringLiteral("Other"));
        w.Trigger("actionMove_Query_To");
        QVERIFY(move->Done());
        // Had the move been done as a copy and a delete, as between two pods, the object would be
        // gone from the only pod that holds it.
        QVERIFY(w.a->HasVorlet(files));
        QVERIFY(QueryTabWorld::ListMembers(w.a, mine).empty());
        QCOMPARE(QueryTabWorld::ListMembers(w.a, other), std::vector<VorletID>{files});
        QCOMPARE(w.Queries()->count(), 0);
    }

    // Clone To the current pod and list makes the clone but adds no membership and no item.
    void cloneToTheCurrentListAddsNoMembership() {
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(8));
        w.Select({QStringLiteral("Files")});
        // All private query objects of the pod, counted before and after, because the clone
        // appears in neither the list nor the widget and could not be noticed there.
        std::vector<VorletRecord> before;
        w.a->ListVorlets(VorletClasses::Private, VorletTypes::Trigger,
                         TriggerSubtypes::QueryDefinition, before);
        auto clone = w.ChooseTarget(w.a, QStringLiteral("Mine"));
        w.Trigger("actionClone_Query_To");
        QVERIFY(clone->Done());
        std::vector<VorletRecord> after;
        w.a->ListVorlets(VorletClasses::Private, VorletTypes::Trigger,
                         TriggerSubtypes::QueryDefinition, after);
        // One more object is stored, while the list keeps its two members and the widget its two
        // items.
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(QueryTabWorld::ListMembers(w.a, w.mine).size(), size_t{2});
        QCOMPARE(w.Queries()->count(), 2);
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes deletes") << true;
        QTest::newRow("no keeps everything") << false;
    }
    void deleteAsksFirst() {
        QFETCH(bool, yes);
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(8));
        w.Select({QStringLiteral("Files"), QStringLiteral("Links")});
        // One answer is enough for two selected queries, as the question is asked once for the
        // whole selection.
        w.world.boxes.Answer(yes ? QMessageBox::Yes : QMessageBox::No);
        w.Trigger("actionDelete_Query");
        QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Delete")});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Delete all selected items?"));
        QCOMPARE(w.Queries()->count(), yes ? 0 : 2);
        // Yes must remove the object, the membership and the item of each query; No must leave all
        // three.
        QCOMPARE(w.a->HasVorlet(w.files), !yes);
        QCOMPARE(w.a->HasVorlet(w.links), !yes);
        QCOMPARE(QueryTabWorld::ListMembers(w.a, w.mine).size(), size_t{yes ? 0u : 2u});
        // The rows follow the selection that is left.
        QCOMPARE(w.tab->ResultRows().empty(), yes);
    }

    // A query made (created or cloned) while its list is no longer stored (deleted from a
    // results list, say) is neither shown nor kept: the box names it and no unlisted query
    // object is left behind.
    void aQueryThatCannotJoinItsListIsNotKept_data() {
        QTest::addColumn<bool>("clone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("create") << false << "Create Query"
                                << "Late";
        QTest::newRow("clone") << true << "Clone"
                               << "More files";
    }
    void aQueryThatCannotJoinItsListIsNotKept() {
        QFETCH(bool, clone);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(8));
        // Taken before the list goes, so that the comparison at the end finds a query object left
        // behind.
        std::vector<VorletRecord> before;
        w.a->ListVorlets(VorletClasses::Private, VorletTypes::Trigger,
                         TriggerSubtypes::QueryDefinition, before);
        // Deleted directly in the pod and without a reload, so the tab still shows "Mine" and
        // finds out when it tries to add the query.
        QVERIFY(w.a->DeleteVorlet(w.mine, false));
        w.world.boxes.Answer(QMessageBox::Ok);
        if (clone) {
            w.Select({QStringLiteral("Files")});
            QString asked;
            auto cloned = QueryTabWorld::TypeInto(name, &asked);
            w.Trigger("actionClone_Query");
            QVERIFY(cloned->Done());
        } else {
            auto made = std::make_unique<TypedModalDriver<CreateQueryDlg>>([&name](CreateQueryDlg* d) {
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_QueryName"))->setText(name);
                auto* classes = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget_VorletClasses"));
                // Checks every class, so the definition has classes to search and the dialog can
                // be accepted.
                for (int i = 0; i < classes->topLevelItemCount(); ++i)
                    classes->topLevelItem(i)->setCheckState(0, Qt::Checked);
                d->accept();
            });
            w.Trigger("actionCreate_Query");
            QVERIFY(made->Done());
        }
        // A single box, under the title of the action that was tried. The name dialog or query
        // dialog before it went through as usual.
        QCOMPARE(w.world.boxes.Titles(), QStringList{title});
        QCOMPARE(w.world.boxes.Seen()[0].text,
                 QStringLiteral("The query \"%1\" could not be added to the query list \"Mine\", so "
                                "it was not kept.")
                     .arg(name));
        QVERIFY(!w.Item(name));
        QCOMPARE(w.Queries()->count(), 2);
        std::vector<VorletRecord> after;
        w.a->ListVorlets(VorletClasses::Private, VorletTypes::Trigger,
                         TriggerSubtypes::QueryDefinition, after);
        // The same IDs as before, so the object that was made for the new query has been deleted
        // again.
        QCOMPARE(IdsOfRows(after), IdsOfRows(before));
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // Members that do not read as queries (an object deleted since, or one of another kind)
    // stay in the stored list, and one box names them when the list is shown.
    void unreadableMembersAreNamed() {
        QueryTabWorld w;
        QVERIFY(w.Start());
        const VorletID files = QueryTabWorld::MakeQuery(w.a, "Files", OfType(VorletTypes::File));
        const VorletID gone = QueryTabWorld::MakeQuery(w.a, "Gone", OfType(VorletTypes::Link));
        // A named link stands in for a member of another kind: it exists, but QueryInfo cannot
        // read it as a query.
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Link;
        spec.subtype = LinkSubtypes::Link;
        spec.name = "Notes";
        const VorletID notes = QueryTabWorld::Store(w.a, spec);
        const VorletID mine = QueryTabWorld::MakeList(w.a, "Mine", {files, gone, notes});
        QVERIFY(files && gone && notes && mine);
        // Deleted after the list was made, so the list still holds the ID of an object that is no
        // longer there.
        QVERIFY(w.a->DeleteVorlet(gone, false));
        // The box comes up while the list is being loaded, so its answer has to be ready before
        // the reload.
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Reload();
        QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Query List")});
        // One line each, in the list's own order.
        QStringList lines = w.world.boxes.Seen()[0].text.split(QLatin1Char('\n'));
        QCOMPARE(lines.takeFirst(),
                 QStringLiteral("These queries of the query list \"Mine\" could not be read:"));
        // The test does not know the order the list keeps, so both sides are sorted once the
        // heading line is taken off.
        lines.sort();
        // A deleted object has no name left to show and appears as its ID in text form; the link
        // still has its name and appears in quotes.
        QStringList named{QString::fromStdString(VorletIdToText(gone)),
                          QStringLiteral("\"Notes\"")};
        named.sort();
        QCOMPARE(lines, named);
        QCOMPARE(w.Queries()->count(), 1);
        QVERIFY(w.Item(QStringLiteral("Files")));
        std::vector<VorletID> stored = {files, gone, notes};
        std::sort(stored.begin(), stored.end());
        // Showing the list must not tidy it: all three members are still stored, the two
        // unreadable ones included.
        QCOMPARE(QueryTabWorld::ListMembers(w.a, mine), stored);
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // A query that cannot be deleted keeps its item, its membership and its object, and the
    // box names it; one whose object is already gone just leaves.
    void deleteThatFailsKeepsTheQuery_data() {
        QTest::addColumn<bool>("listGone");
        QTest::newRow("its list is no longer stored") << true;
        QTest::newRow("its object is already gone") << false;
    }
    void deleteThatFailsKeepsTheQuery() {
        QFETCH(bool, listGone);
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(8));
        w.Select({QStringLiteral("Files")});
        // Done after the selection, so the tab still shows an item whose list or object has gone
        // from the pod.
        QVERIFY(w.a->DeleteVorlet(listGone ? w.mine : w.files, false));
        w.world.boxes.Answer(QMessageBox::Yes);
        // The second box appears just when the delete fails. An answer too many would be left over
        // and fail the check of Unanswered at the end.
        if (listGone) w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionDelete_Query");
        if (listGone) {
            QCOMPARE(w.world.boxes.Titles(),
                     (QStringList{QStringLiteral("Delete"), QStringLiteral("Delete")}));
            QCOMPARE(w.world.boxes.Seen()[1].text,
                     QStringLiteral("These queries could not be deleted:\n\"Files\""));
            QVERIFY(w.Item(QStringLiteral("Files")));
            // The object is kept because its membership could not be removed.
            QVERIFY(w.a->HasVorlet(w.files));
        } else {
            QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Delete")});
            QVERIFY(!w.Item(QStringLiteral("Files")));
            // With the object already gone there is nothing left to fail: the membership and the
            // item are cleared without a second box, and Links stays.
            QCOMPARE(QueryTabWorld::ListMembers(w.a, w.mine), std::vector<VorletID>{w.links});
        }
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    void duplicatesByDigest() {
        QueryTabWorld w;
        QVERIFY(w.Start());
        std::vector<VorletID> same;
        VorletID unique = 0;
        // Two files share a digest and the third has another. That gives one pair, so the counts
        // below are 2 for all duplicates, 1 for the extra one and 2 after filtering.
        for (const char* digest : {"5e1f0000000000000000000000000000000000aa",
                                   "5e1f0000000000000000000000000000000000aa",
                                   "0bb0000000000000000000000000000000000001"}) {
            Vorlet::VorletSpec spec;
            spec.vorletClass = VorletClasses::Private;
            spec.type = VorletTypes::File;
            spec.subtype = FileSubtypes::Document;
            const VorletID id = QueryTabWorld::Store(w.a, spec, 3);
            QVERIFY(id != 0);
            Value v = Value::FromText(digest, DataType::STRING);
            QVERIFY(w.a->SetTagValue(id, kDigestTag, &v));
            // The first two IDs are the pair, and the third is the file that has no duplicate.
            if (same.size() < 2)
                same.push_back(id);
            else
                unique = id;
        }
        const VorletID files = QueryTabWorld::MakeQuery(w.a, "Files", OfType(VorletTypes::File));
        QVERIFY(QueryTabWorld::MakeList(w.a, "Mine", {files}));
        w.Reload();
        w.Select({QStringLiteral("Files")});
        QCOMPARE(w.tab->ResultRows().size(), size_t{3});
        const auto sorted = [](std::vector<VorletID> ids) {
            std::sort(ids.begin(), ids.end());
            return ids;
        };

        w.world.boxes.AnswerAllWithFirstButton();
        w.Trigger("actionShow_All_Duplicates");
        QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Duplicate Streams")});
        // The count is of the surplus, not of the files involved: two equal files make one
        // duplicate.
        QVERIFY(w.world.boxes.Seen()[0].text.startsWith(QStringLiteral("Duplicates found:   1")));
        QCOMPARE(sorted(IdsOfRows(w.ViewRows())), sorted(same));
        QCOMPARE(w.Status(), QStringLiteral("2  Vorlets found"));

        w.world.boxes.Clear();
        w.Trigger("actionShow_Extra_Duplicates");
        QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Duplicate Streams")});
        QCOMPARE(w.ViewRows().size(), size_t{1});
        // Either of the pair may be the one counted as extra; the test does not fix which.
        QVERIFY(w.ViewRows()[0].id == same[0] || w.ViewRows()[0].id == same[1]);

        w.world.boxes.Clear();
        w.Trigger("actionFilter_Duplicates");
        QVERIFY(w.world.boxes.Seen().empty());
        // One of the pair and the unique file. The unique one was not in the view just before, so
        // the action must work from the whole result and not from the rows on display.
        const std::vector<VorletID> kept = IdsOfRows(w.ViewRows());
        QCOMPARE(kept.size(), size_t{2});
        QVERIFY(std::find(kept.begin(), kept.end(), unique) != kept.end());
    }

    // Properties counts its own run; the rows the view reads stay as they were handed.
    void propertiesRunsIntoRowsOfItsOwn() {
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(40));
        w.Select({QStringLiteral("Links")});
        // A copy, because the tab's own rows are compared with it after the action.
        const std::vector<VorletRecord> before = w.tab->ResultRows();
        QCOMPARE(before.size(), size_t{10});
        // Compares addresses: the view reads the tab's vector directly, so a run that refilled
        // that vector would change rows under the view.
        QCOMPARE(w.tab->ResultsView()->Rows(), &w.tab->ResultRows());
        // Objects gone from the pod since the view was handed its rows.
        for (size_t i = 0; i < 4; ++i) QVERIFY(w.a->DeleteVorlet(before[i].id, false));
        qulonglong blocks = 0, tags = 0;
        // The expected sums start at index 4 and so cover the six links that are left, using the
        // counts from the earlier find.
        for (size_t i = 4; i < before.size(); ++i) {
            blocks += before[i].blockCount;
            tags += before[i].tagCount;
        }
        w.world.boxes.AnswerAllWithFirstButton();
        w.Trigger("actionQueryProperties");
        QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Vorlets")});
        // Bytes are the blocks times 4096, and the three totals are written with digit grouping.
        QCOMPARE(w.world.boxes.Seen()[0].text,
                 QStringLiteral("6 Vorlets Match\n\n%L1 Total Blocks (%L2 Bytes)\n%L3 Total Tags")
                     .arg(blocks)
                     .arg(blocks * 4096)
                     .arg(tags));
        // Still the ten rows from before, the four deleted ones among them, because the properties
        // run did not touch them.
        QCOMPARE(IdsOfRows(w.tab->ResultRows()), IdsOfRows(before));
        QCOMPARE(w.tab->ResultsView()->Model()->Total(), 10);

        // With every object gone: "No Vorlets Found".
        for (size_t i = 4; i < before.size(); ++i) QVERIFY(w.a->DeleteVorlet(before[i].id, false));
        w.world.boxes.Clear();
        w.Trigger("actionQueryProperties");
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("No Vorlets Found"));
    }

    // Rows the view drops after deleting objects leave the tab's result rows as well, so
    // the filter does not bring them back.
    void deletedObjectsLeaveResultAndFilteredRows() {
        QueryTabWorld w;
        QVERIFY(w.StartWithQueries(40));
        w.Select({QStringLiteral("Files")});
        // Turning the filter on makes the view read the filtered rows in place of the result rows,
        // as the address check that follows shows.
        w.Child<QCheckBox>("checkBox_Filter_Results")->click();
        QCOMPARE(w.tab->ResultsView()->Rows(), &w.tab->FilteredRows());
        const std::vector<VorletRecord> before = w.tab->ResultRows();
        // Guards the indexes 0 and 5 used next.
        QVERIFY(w.tab->FilteredRows().size() > 5);
        const std::unordered_set<VorletID> deleted = {w.tab->FilteredRows()[0].id,
                                                      w.tab->FilteredRows()[5].id};
        // The pod is changed first, and then the view is told which rows to drop, as after a
        // deletion made from the view itself.
        for (VorletID id : deleted) QVERIFY(w.a->DeleteVorlet(id, false));
        QCOMPARE(w.tab->ResultsView()->RemoveRows(deleted), size_t{2});
        // Filters the result rows anew. Had the deleted rows been dropped from the filtered copy
        // alone, they would return here.
        w.tab->ShowResults();
        // True when a deleted ID is still among the rows; used on the tab's rows and on those the
        // view reads.
        const auto holds = [&deleted](const std::vector<VorletRecord>& rows) {
            return std::any_of(rows.begin(), rows.end(),
                               [&](const VorletRecord& r) { return deleted.count(r.id); });
        };
        // 40 objects hold 30 files, so 28 rows are left.
        QCOMPARE(w.tab->ResultRows().size(), before.size() - 2);
        QVERIFY(!holds(w.tab->ResultRows()));
        QVERIFY(!holds(w.ViewRows()));
        // With the filter off the view goes back to the result rows, where the deleted objects
        // must be missing too.
        w.Child<QCheckBox>("checkBox_Filter_Results")->click();
        QCOMPARE(w.ViewRows().size(), before.size() - 2);
        QVERIFY(!holds(w.ViewRows()));
    }
};

VB_APP_TEST(QueryTabTest)
#include "QueryTabTest.moc"
