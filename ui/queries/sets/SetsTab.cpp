/*
 * Lets the user browse the sets of the current pod: choosing a set type lists its sets, and
 * choosing a set lists its members, split into member sets and everything else. The list of sets
 * is read once per chosen type into allSets; filtering and sorting then work on shownSets, which
 * only points into it. Members are read from the pod again on each display, so a change to an
 * active member filter simply repeats DisplaySetMembers for currentSet. Activating a member set or
 * pressing the back button goes through that same method.
 */
#include "ui/queries/sets/SetsTab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>

#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/NameTables.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/RecordFilter.h"
#include "ui/queries/results/VorletPropertiesDlg.h"
#include "ui/queries/sets/SetMemberTreeView.h"

namespace {

constexpr uint32_t kNameTag = 0x60001;
// The value under this tag is the parent's name as text, not its id, so reaching the parent takes
// a search by name.
constexpr uint32_t kParentFolderTag = 0x80004;
// Member lists of this size or more are shown with the records as the list returns them, because
// refreshing costs one lookup per member.
constexpr size_t kRefreshBelow = 10000;
// Blocks read at a time when a set's members are checked, so no member is held whole.
constexpr uint32_t kCheckChunkBlocks = 256;

// A STRING filter value from the controls.
Value NameFilter(const QString& text, const QString& opName, bool negate) {
    Value filter = Value::FromText(text.toStdString(), DataType::STRING, CompareOp::EqualsCaseSensitive);
    // Replaces the operator given above with the chosen one. The combo's text is the lookup key,
    // so the entries must be names that FilterOperatorByName knows.
    filter.SetOp(FilterOperatorByName(opName.toStdString()));
    filter.SetNegate(negate);
    return filter;
}

// Puts named entries before unnamed ones and treats two unnamed entries as equal, which keeps the
// ordering valid for std::stable_sort.
bool NameLess(const SetsTab::SetListEntry* a, const SetsTab::SetListEntry* b) {
    if (!a->name || !b->name) return a->name != nullptr && b->name == nullptr;
    return SortOrderLess(*a->name, *b->name, true);
}

}  // namespace

SetsTab::SetsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress, DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent), domainSlot(currentDomainSlot) {
    // Creates the widgets and actions, so it has to run before the connections below.
    BuildForm();
    connect(treeWidget_SetTypes, &QTreeWidget::itemSelectionChanged, this, &SetsTab::OnSetTypeSelectionChanged);
    connect(treeWidget_Sets, &QTreeWidget::itemSelectionChanged, this, &SetsTab::OnSetItemSelectionChanged);
    connect(comboBox_operatorSets, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SetsTab::OnOperatorSetsChanged);
    connect(lineEdit_valueSets, &QLineEdit::textChanged, this, &SetsTab::OnFilterSetsValueChanged);
    connect(comboBox_filterMembersType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SetsTab::OnTypeIndexChanged);
    connect(comboBox_filterMembersSubType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SetsTab::OnSubTypeIndexChanged);
    connect(comboBox_FilterOperator_MemberName, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SetsTab::OnNameOperatorIndexChanged);
    connect(lineEdit_FilterValue_MemberName, &QLineEdit::textChanged, this, &SetsTab::OnNameFilterValueChanged);
    connect(treeWidget_Sets->header(), &QHeaderView::sectionClicked, this, &SetsTab::onColumnClicked);
    // Explicit, not by name: the member lists carry actions of the same names.
    connect(checkBox_filterSets, &QCheckBox::clicked, this, &SetsTab::on_checkBox_filterSets_clicked);
    connect(checkBox_notSets, &QCheckBox::clicked, this, &SetsTab::on_checkBox_notSets_clicked);
    connect(checkBox_filterMembers, &QCheckBox::clicked, this, &SetsTab::on_checkBox_filterMembers_clicked);
    connect(checkBox_notMembers, &QCheckBox::clicked, this, &SetsTab::on_checkBox_notMembers_clicked);
    connect(backButton, &QPushButton::clicked, this, &SetsTab::on_backButton_clicked);
    connect(actionDelete_List, &QAction::triggered, this, &SetsTab::on_actionDelete_List_triggered);
    connect(actionCheck_Integrity, &QAction::triggered, this, &SetsTab::on_actionCheck_Integrity_triggered);
    connect(actionSetProperties, &QAction::triggered, this, &SetsTab::on_actionSetProperties_triggered);
    for (QComboBox* combo : {comboBox_operatorSets, comboBox_FilterOperator_MemberName}) FillOperatorCombo(combo);
}

SetsTab::~SetsTab() = default;

void SetsTab::BuildForm() {
    setObjectName(QStringLiteral("SetsTab"));
    setToolTip(QStringLiteral("Display 'Set' Vorlets for the currently selected Pod."));
    auto* page = new QWidget(this);
    addTab(page, QStringLiteral("Sets"));
    // There is a single page, so the tab bar would offer nothing to choose.
    tabBar()->hide();
    auto named = [](QWidget* w, const char* name, const char* tip) {
        w->setObjectName(QString::fromUtf8(name));
        if (tip) w->setToolTip(QString::fromUtf8(tip));
    };
    auto* layout = new QHBoxLayout(page);
    auto* split = new QSplitter(Qt::Horizontal, page);
    layout->addWidget(split);

    auto* left = new QSplitter(Qt::Vertical, split);
    treeWidget_SetTypes = new QTreeWidget(left);
    named(treeWidget_SetTypes, "treeWidget_SetTypes", "List of the various types of SET Vorlets");
    treeWidget_SetTypes->setHeaderLabels({QStringLiteral("Set Types")});
    actionDelete_List = new QAction(QStringLiteral("Delete List..."), this);
    actionDelete_List->setObjectName(QStringLiteral("actionDelete_List"));
    treeWidget_SetTypes->addAction(actionDelete_List);
    treeWidget_SetTypes->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* setsPane = new QWidget(left);
    auto* setsLayout = new QVBoxLayout(setsPane);
    auto* setsFilter = new QHBoxLayout;
    checkBox_filterSets = new QCheckBox(QStringLiteral("Filter"), setsPane);
    named(checkBox_filterSets, "checkBox_filterSets", "Filter the members by their name");
    checkBox_notSets = new QCheckBox(QStringLiteral("Not"), setsPane);
    named(checkBox_notSets, "checkBox_notSets", "Negate the operator");
    comboBox_operatorSets = new QComboBox(setsPane);
    named(comboBox_operatorSets, "comboBox_operatorSets", "Comparison operator for the filter");
    lineEdit_valueSets = new QLineEdit(setsPane);
    named(lineEdit_valueSets, "lineEdit_valueSets", "Value to compare against when filtering.");
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox_filterSets, checkBox_notSets, comboBox_operatorSets,
                                                      lineEdit_valueSets})
        setsFilter->addWidget(w);
    setsLayout->addLayout(setsFilter);
    treeWidget_Sets = new QTreeWidget(setsPane);
    named(treeWidget_Sets, "treeWidget_Sets", "A list of all the Vorlets matching the chosen type");
    treeWidget_Sets->setHeaderLabels({QStringLiteral("Members"), QStringLiteral("Name")});
    // The tab sorts shownSets itself and rebuilds the tree from it. Sorting by the widget would
    // compare the displayed texts, where "10" comes before "9", and would leave setIds in a
    // different order from the rows. The header is therefore made clickable and given its
    // indicator by hand.
    treeWidget_Sets->setSortingEnabled(false);
    treeWidget_Sets->header()->setSectionsClickable(true);
    treeWidget_Sets->header()->setSortIndicatorShown(true);
    treeWidget_Sets->header()->setSortIndicator(1, Qt::AscendingOrder);
    treeWidget_Sets->setSelectionMode(QAbstractItemView::ExtendedSelection);
    actionSetProperties = new QAction(QStringLiteral("Properties..."), this);
    actionSetProperties->setObjectName(QStringLiteral("actionSetProperties"));
    actionSetProperties->setToolTip(QStringLiteral("Properties for the selected item"));
    actionCheck_Integrity = new QAction(QStringLiteral("Check Integrity"), this);
    actionCheck_Integrity->setObjectName(QStringLiteral("actionCheck_Integrity"));
    treeWidget_Sets->addActions({actionSetProperties, actionCheck_Integrity});
    treeWidget_Sets->setContextMenuPolicy(Qt::ActionsContextMenu);
    setsLayout->addWidget(treeWidget_Sets, 1);
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 2);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    auto* nameRow = new QHBoxLayout;
    backButton = new QPushButton(QStringLiteral("<"), right);
    named(backButton, "backButton", "Move to the parent of the selected SET");
    backButton->setMaximumWidth(25);
    lineEdit_SetName = new QLineEdit(right);
    named(lineEdit_SetName, "lineEdit_SetName", "Name of the current SET");
    nameRow->addWidget(backButton);
    nameRow->addWidget(lineEdit_SetName);
    rightLayout->addLayout(nameRow);
    auto* members = new QSplitter(Qt::Vertical, right);
    treeView_membersSets = new SetMemberTreeView(members);
    named(treeView_membersSets, "treeView_membersSets", "Members of the selected SET that are themselves SET Vorlets");
    treeView_membersOther = new SetMemberTreeView(members);
    named(treeView_membersOther, "treeView_membersOther", "Members of the selected SET that are not SET Vorlets");
    for (SetMemberTreeView* view : {treeView_membersSets, treeView_membersOther}) {
        // Makes the header clickable with a sort indicator. SetMemberModel does not implement
        // sort, so the reordering is done by the view's own handler for the indicator change.
        view->setSortingEnabled(true);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    members->setStretchFactor(0, 1);
    members->setStretchFactor(1, 2);
    rightLayout->addWidget(members, 1);
    FilterRowControls controls;
    // The names and the tool tips are two parallel lists of ten, matched by position; an entry
    // added to one needs its counterpart in the other.
    auto* filterRow = BuildFilterRow(
        right,
        {{"label_spaces", "checkBox_filterMembers", "label_type", "comboBox_filterMembersType", "label_subtype",
          "comboBox_filterMembersSubType", "label_name", "checkBox_notMembers", "comboBox_FilterOperator_MemberName",
          "lineEdit_FilterValue_MemberName"},
         {nullptr, "Filter the set members", "Filter by the Vorlet Type of the member",
          "Filter by the Vorlet Type of the member", "Filter by the Vorlet Subtype of the member",
          "Filter by the Vorlet Subtype of the member", "Filter by the name of the Vorlet",
          "Negate the compare operator", "Choose a comparison operator", "Value to compare against"}},
        &controls);
    checkBox_filterMembers = controls.filter;
    comboBox_filterMembersType = controls.type;
    comboBox_filterMembersSubType = controls.subtype;
    checkBox_notMembers = controls.negate;
    comboBox_FilterOperator_MemberName = controls.op;
    lineEdit_FilterValue_MemberName = controls.value;
    rightLayout->addLayout(filterRow);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
}

void SetsTab::ShowStatus(const QString& text) {
    if (MainWindow()) MainWindow()->ShowStatusMessage(text);
}

void SetsTab::SetPod(Pod* newPod) {
    pod = newPod;
    lastPod = newPod;
    ListSetTypes();
    if (!pod) {
        const QSignalBlocker blocker(comboBox_filterMembersType);
        comboBox_filterMembersType->clear();
        return;
    }
    FillTypeCombo(comboBox_filterMembersType, pod->Names());
    {
        const QSignalBlocker blocker(comboBox_filterMembersType);
        // Blocked so that the subtype list is not refilled here as well as by the direct call
        // below.
        comboBox_filterMembersType->setCurrentIndex(0);
    }
    // Called directly because no signal comes when the index was 0 already, while the subtypes
    // still have to be filled from the new pod.
    OnTypeIndexChanged(0);
}

void SetsTab::OnTabActivated(int index) {
    if (!CurrentDomain() || index != TabIndex()) return;
    Pod* current = GetCurrentPod();
    // Coming back to the tab with the same pod keeps the lists and the selection as they were.
    if (current == pod) return;
    SetPod(current);
    // The ids on display belong to the previous pod. This follows SetPod because, with the member
    // filter on, SetPod can display members again through OnTypeIndexChanged.
    treeWidget_Sets->clear();
    lineEdit_SetName->clear();
    // An empty vector clears the member views; a null pointer would make them keep their rows.
    std::vector<SetMemberRow> none;
    treeView_membersSets->SetRows(CurrentDomain(), GetDomainTab(), this, &none);
    treeView_membersOther->SetRows(CurrentDomain(), GetDomainTab(), this, &none);
}

void SetsTab::ListSetTypes() {
    treeWidget_SetTypes->clear();
    if (!pod) return;
    const NameTables& names = pod->Names();
    // Tries the 16 one-bit codes 1, 2, 4 up to 0x8000. The counter is 32 bits wide because a
    // 16-bit one would wrap from 0x8000 to 0 and the loop would not end.
    for (uint32_t code = 1; code <= 0x8000; code <<= 1) {
        const std::string name = names.SubtypeName(VorletTypes::Set, static_cast<uint16_t>(code));
        if (name.empty()) continue;
        auto* item = new QTreeWidgetItem(treeWidget_SetTypes, {QString::fromStdString(name)});
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<ushort>(code)));
        // Only the subtype with code 1 is divided further; its children carry list kind codes
        // instead of subtype codes.
        if (code != 1) continue;
        NameList kinds;
        names.ListListKinds(kinds);
        for (const NameEntry& kind : kinds) {
            auto* child = new QTreeWidgetItem(item, {QString::fromStdString(kind.name)});
            child->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<ushort>(kind.code)));
        }
    }
}

void SetsTab::OnSetTypeSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = treeWidget_SetTypes->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.front();
    {
        WaitCursor wait;
        // These are plain pointers into allSets, so they are dropped together with the entries
        // they point to.
        shownSets.clear();
        allSets.clear();
        std::vector<VorletRecord> records;
        if (pod) {
            const auto code = static_cast<uint16_t>(item->data(0, Qt::UserRole).toUInt());
            // The stored number means a list kind on a child item and a set subtype on a top-level
            // one, so the item's level decides which query gets it.
            if (item->parent())
                pod->GetListsOfKind(records, code);
            else
                pod->ListSets(records, code);
        }
        for (const VorletRecord& record : records) {
            std::unique_ptr<Value> name = pod->GetTagValue(record.id, kNameTag);
            // Sets without a name value are left out of the list altogether.
            if (!name) continue;
            // Each entry has its own allocation, so pointers kept in shownSets stay valid while
            // allSets grows.
            auto entry = std::make_unique<SetListEntry>();
            entry->name = std::move(name);
            entry->id = record.id;
            entry->members = static_cast<uint32_t>(record.info);
            allSets.push_back(std::move(entry));
        }
        std::vector<SetMemberRow> none;
        treeView_membersSets->SetRows(CurrentDomain(), GetDomainTab(), this, &none);
        treeView_membersOther->SetRows(CurrentDomain(), GetDomainTab(), this, &none);
        ApplySetsFilter();
    }
    lineEdit_SetName->clear();
}

// Chooses from allSets without reading the pod, then hands the result to ShowSets for sorting and
// display. With the filter on and the value box empty, nothing is chosen and the list is empty.
void SetsTab::ApplySetsFilter() {
    std::vector<SetListEntry*> kept;
    if (!filterSets) {
        for (const auto& entry : allSets) kept.push_back(entry.get());
    } else if (!lineEdit_valueSets->text().isEmpty()) {
        WaitCursor wait;
        Value filter =
            NameFilter(lineEdit_valueSets->text(), comboBox_operatorSets->currentText(), checkBox_notSets->isChecked());
        for (const auto& entry : allSets)
            if (entry->name && filter.Compare(*entry->name) == 0) kept.push_back(entry.get());
    }
    ShowSets(std::move(kept));
}

// Sorts the pointers only; the entries and allSets keep their order. The member count is compared
// as a number. Descending order is the stable ascending result reversed, so sets with equal keys
// change places as well.
void SetsTab::SortShown(int column, bool ascending) {
    auto less = [column](const SetListEntry* a, const SetListEntry* b) {
        return column == 0 ? a->members < b->members : NameLess(a, b);
    };
    std::stable_sort(shownSets.begin(), shownSets.end(), less);
    if (!ascending) std::reverse(shownSets.begin(), shownSets.end());
}

void SetsTab::ShowSets(std::vector<SetListEntry*> entries) {
    shownSets = std::move(entries);
    // A newly chosen list starts out ordered by name, with the direction taken from the header.
    SortShown(1, treeWidget_Sets->header()->sortIndicatorOrder() == Qt::AscendingOrder);
    FillSetsTree();
    ShowStatus(QStringLiteral("%L1  Sets").arg(static_cast<qulonglong>(shownSets.size())));
}

void SetsTab::FillSetsTree() {
    // Keeps the rebuild from reaching OnSetItemSelectionChanged, so the members on the right stay
    // as they are when the sets are only sorted or filtered.
    const QSignalBlocker blocker(treeWidget_Sets);
    treeWidget_Sets->clear();
    setIds.clear();
    if (!pod) return;
    for (const SetListEntry* entry : shownSets) {
        auto* item = new QTreeWidgetItem(
            treeWidget_Sets, {QStringLiteral("%L1").arg(entry->members),
                              entry->name ? QString::fromStdString(entry->name->ToText(nullptr)) : QString()});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(entry->id));
        // Kept in the same order as the tree's rows, as the properties dialog receives this list.
        setIds.push_back(entry->id);
    }
}

void SetsTab::onColumnClicked(int column) {
    if (column != 0 && column != 1) return;
    // The header has already flipped its indicator when it reports the click, so the order read
    // here is the new one.
    SortShown(column, treeWidget_Sets->header()->sortIndicatorOrder() == Qt::AscendingOrder);
    FillSetsTree();
}

void SetsTab::OnSetItemSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = treeWidget_Sets->selectedItems();
    if (selected.isEmpty()) return;
    // With several sets selected, the first in the returned list decides whose members are shown.
    const VorletID id = selected.front()->data(0, Qt::UserRole).toULongLong();
    if (id != 0) DisplaySetMembers(id);
}

// Reads the members into two local lists and hands them to the two views at the end, whatever
// happened before. An id of 0, a missing pod or a set that cannot be opened therefore empties both
// views and reports 0 members.
void SetsTab::DisplaySetMembers(VorletID set) {
    lineEdit_SetName->clear();
    std::vector<SetMemberRow> sets;
    std::vector<SetMemberRow> others;
    std::unique_ptr<Vorlet::Vorlet> handle = (set != 0 && pod) ? pod->GetVorlet(set, 0, 0) : nullptr;
    if (!handle) {
        currentSet = 0;
    } else {
        ActivityScope activity(pod, "DisplaySetMembers", 128);
        WaitCursor wait;
        uint16_t typeMask = 0;
        uint16_t subtypeMask = 0;
        std::unique_ptr<Value> filter;
        // With the box unchecked both masks stay 0 and filter stays null, and the tests below then
        // let all members that are not sets through.
        if (checkBox_filterMembers->isChecked()) {
            typeMask = static_cast<uint16_t>(comboBox_filterMembersType->currentData().toInt());
            subtypeMask = static_cast<uint16_t>(comboBox_filterMembersSubType->currentData().toInt());
            filter = std::make_unique<Value>(NameFilter(lineEdit_FilterValue_MemberName->text(),
                                                        comboBox_FilterOperator_MemberName->currentText(),
                                                        checkBox_notMembers->isChecked()));
        }
        if (auto* list = dynamic_cast<Vorlet::RecordListVorlet*>(handle.get())) {
            lineEdit_SetName->setText(QString::fromStdString(handle->GetName()));
            currentSet = set;
            auto refreshed = [this](std::vector<VorletRecord>& records) {
                // A list of 9999 records is refreshed from the pod one by one; a list of 10000 is
                // left as it is.
                if (records.size() >= kRefreshBelow) return;
                for (VorletRecord& r : records) pod->GetVorletRecord(r.id, r);
            };
            std::vector<VorletRecord> records;
            list->GetRecords(records, typeMask, subtypeMask);
            refreshed(records);
            const bool isNull = filter && filter->Op() == CompareOp::IsNull;
            const bool negate = filter && filter->Negate();
            for (const VorletRecord& r : records) {
                // Sets are collected separately below, so they are skipped here to avoid showing
                // them in both views.
                if (r.type == VorletTypes::Set) continue;
                std::unique_ptr<Value> name;
                // The record already tells whether there can be a name, which saves a tag lookup
                // for members without one.
                if (r.tagCount != 0 && (r.flags & kEntryHasNameFlag)) name = pod->GetDefinedTagValue(r.id, kNameTag);
                // An unnamed member passes an active filter only for a plain IsNull. It does not
                // match a negated comparison, so "not equal to x" hides it. A named member passes
                // for a negated IsNull without comparing; in all other cases Compare decides,
                // where 0 means a match.
                bool shown;
                if (name)
                    shown = !filter || (isNull && negate) || filter->Compare(*name) == 0;
                else
                    shown = !filter || (isNull && !negate);
                if (shown) others.push_back({r, std::move(name)});
            }
            std::vector<VorletRecord> memberSets;
            // The member filter plays no part in this second query or the loop after it, so the
            // member sets stay listed while the other members are being filtered.
            list->GetRecords(memberSets, VorletTypes::Set, 0);
            refreshed(memberSets);
            for (const VorletRecord& r : memberSets) {
                // The refresh may have changed the type given by the list, so it is tested again.
                if (r.type != VorletTypes::Set) continue;
                sets.push_back({r, pod->GetDefinedTagValue(r.id, kNameTag)});
            }
        }
        // The handle is declared outside this block; releasing it here ends its use while the
        // activity scope is still open.
        handle.reset();
    }
    const size_t total = sets.size() + others.size();
    treeView_membersSets->SetRows(CurrentDomain(), GetDomainTab(), this, &sets);
    treeView_membersOther->SetRows(CurrentDomain(), GetDomainTab(), this, &others);
    ShowStatus(QStringLiteral("%L1  Members").arg(static_cast<qulonglong>(total)));
}

// Finds the parent in two steps: the set's parent tag gives a name, and a search for that name
// gives the id. hasParentTag lets the caller tell a set without the tag from one whose search
// returned 0, as both give 0.
VorletID SetsTab::ParentOf(VorletID set, bool* hasParentTag) {
    *hasParentTag = false;
    if (!pod) return 0;
    std::unique_ptr<Value> parentPath = pod->GetTagValue(set, kParentFolderTag);
    if (!parentPath) return 0;
    *hasParentTag = true;
    // The search takes a tag definition id rather than the tag code, so the code is translated
    // first.
    const uint64_t nameId = pod->GetTagDefinition(kNameTag);
    ValueList byName(&nameId);
    byName.values.push_back(
        std::make_unique<Value>(Value::FromText(parentPath->ToText(nullptr), DataType::STRING)));
    return pod->FindVorletIdByTagValue(&byName);
}

void SetsTab::on_backButton_clicked() {
    bool hasParent = false;
    const VorletID parent = ParentOf(currentSet, &hasParent);
    // A set without the tag has nowhere to go back to, and the display stays unchanged.
    if (!hasParent) return;
    currentSet = parent;
    // If the search returned 0, this call empties both member views and the name.
    DisplaySetMembers(parent);
}

// Checks one set in one of two ways. With a parent tag, the parent has to be found and has to list
// this set among its members. Without the tag, the set itself has to open as a record list, and
// the blocks of its members are read through. A record that cannot be fetched, or is not of the
// set type, fails at once.
bool SetsTab::CheckSet(Pod* pod, VorletID set) {
    VorletRecord record;
    if (!pod || !pod->GetVorletRecord(set, record) || record.type != VorletTypes::Set) return false;
    if (std::unique_ptr<Value> parentPath = pod->GetTagValue(set, kParentFolderTag)) {
        const uint64_t nameId = pod->GetTagDefinition(kNameTag);
        ValueList byName(&nameId);
        byName.values.push_back(
            std::make_unique<Value>(Value::FromText(parentPath->ToText(nullptr), DataType::STRING)));
        const VorletID parent = pod->FindVorletIdByTagValue(&byName);
        // Only the root, named "/", may be its own parent. It is settled here, without looking for
        // it in its own member list.
        if (parent == set) {
            std::unique_ptr<Value> name = pod->GetTagValue(set, kNameTag);
            return name && name->ToText(nullptr) == "/";
        }
        // When no parent is found the pointer stays null, the cast below yields null as well, and
        // the check fails.
        std::unique_ptr<Vorlet::Vorlet> parentSet = parent ? pod->GetVorlet(parent, 0, 0) : nullptr;
        auto* list = dynamic_cast<Vorlet::RecordListVorlet*>(parentSet.get());
        if (!list) return false;
        std::vector<VorletRecord> members;
        list->GetRecords(members, 0, 0);
        // The parent tag alone is not enough: the link must also exist in the other direction,
        // from the parent's list to this set.
        return std::any_of(members.begin(), members.end(), [set](const VorletRecord& r) { return r.id == set; });
    }
    std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(set, 0, 0);
    auto* list = dynamic_cast<Vorlet::RecordListVorlet*>(handle.get());
    if (!list) return false;
    std::vector<VorletRecord> members;
    list->GetRecords(members, 0, 0);
    std::vector<std::pair<uint64_t, std::unique_ptr<Vorlet::Vorlet>>> opened;
    for (const VorletRecord& r : members) {
        std::unique_ptr<Vorlet::Vorlet> member = pod->GetVorlet(r.id, 0, 0);
        // Members without blocks have nothing to read and are left out. GetFirstBlock is called
        // before the pointer moves, because emplace_back receives only a reference to member and
        // moves it when building the pair.
        if (member && member->GetSizeInBlocks() > 0) opened.emplace_back(member->GetFirstBlock(), std::move(member));
    }
    // Reading by ascending first block goes through the storage in one direction instead of in
    // list order.
    std::sort(opened.begin(), opened.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // One buffer of 256 blocks of 4096 bytes, 1 MiB, is reused for all members, so memory does not
    // grow with member size.
    std::vector<uint8_t> chunk(size_t{kCheckChunkBlocks} * 4096);
    for (auto& entry : opened) {
        Vorlet::Vorlet& member = *entry.second;
        if (!member.Open(Vorlet::Vorlet::kRead, 0)) continue;
        const uint32_t blocks = member.GetSizeInBlocks();
        // A member of 600 blocks is read as 256, 256 and 88 blocks; the shorter last read stays
        // inside the member.
        for (uint32_t first = 0; first < blocks; first += kCheckChunkBlocks)
            member.ReadBlocks(first, std::min(kCheckChunkBlocks, blocks - first), chunk.data());
        member.Close();
    }
    return true;
}

void SetsTab::on_actionCheck_Integrity_triggered() {
    int failed = 0;
    {
        ActivityScope activity(pod, "CheckIntegrity", 128);
        // Ends with the inner scope, so the wait cursor is gone when the result box opens.
        WaitCursor wait;
        for (QTreeWidgetItem* item : treeWidget_Sets->selectedItems())
            if (!CheckSet(pod, item->data(0, Qt::UserRole).toULongLong())) ++failed;
    }
    Ui::ShowMessageBox(this, QStringLiteral("Check Integrity"),
                       failed == 0 ? QStringLiteral("No errors found.") : QStringLiteral("%L1 errors found.").arg(failed),
                       QMessageBox::Information);
}

void SetsTab::on_actionSetProperties_triggered() {
    std::vector<VorletRecord> records;
    for (QTreeWidgetItem* item : treeWidget_Sets->selectedItems()) {
        VorletRecord record;
        // A record that cannot be read is replaced by a blank one, so the dialog still gets one
        // record per selected set and nothing a failed read left behind.
        if (!pod || !pod->GetVorletRecord(item->data(0, Qt::UserRole).toULongLong(), record)) record = VorletRecord();
        records.push_back(record);
    }
    // setIds covers all the sets shown, not just the selected ones, in the order of the tree.
    VorletPropertiesDlg dialog(domainSlot, GetDomainTab(), &records, setIds, this);
    dialog.exec();
}

void SetsTab::on_actionDelete_List_triggered() {}

void SetsTab::on_checkBox_filterSets_clicked() {
    filterSets = checkBox_filterSets->isChecked();
    // Applied in both directions, since switching the filter off has to bring the full list back.
    // The other filter controls act only while it is on.
    ApplySetsFilter();
}

void SetsTab::on_checkBox_notSets_clicked() {
    if (filterSets) ApplySetsFilter();
}

void SetsTab::OnOperatorSetsChanged(int) {
    if (filterSets) ApplySetsFilter();
}

void SetsTab::OnFilterSetsValueChanged() {
    if (filterSets) ApplySetsFilter();
}

void SetsTab::on_checkBox_filterMembers_clicked() {
    // This copy only decides whether the other filter controls trigger a redisplay;
    // DisplaySetMembers reads the box itself. It follows user clicks, so checking the box from
    // code would leave it behind.
    filterMembers = checkBox_filterMembers->isChecked();
    DisplaySetMembers(currentSet);
}

void SetsTab::on_checkBox_notMembers_clicked() {
    if (filterMembers) DisplaySetMembers(currentSet);
}

void SetsTab::OnTypeIndexChanged(int) {
    // The subtypes on offer depend on the type, so they are refilled on each change, even with the
    // member filter off. The index is -1 when the type list is empty.
    if (pod && comboBox_filterMembersType->currentIndex() >= 0) {
        FillSubtypeCombo(comboBox_filterMembersSubType, pod->Names(),
                         static_cast<uint16_t>(comboBox_filterMembersType->currentData().toInt()));
    } else {
        // Keeps the clearing from causing its own redisplay through OnSubTypeIndexChanged; the
        // last line of this method covers it once.
        const QSignalBlocker blocker(comboBox_filterMembersSubType);
        comboBox_filterMembersSubType->clear();
    }
    if (filterMembers) DisplaySetMembers(currentSet);
}

void SetsTab::OnSubTypeIndexChanged(int) {
    if (filterMembers) DisplaySetMembers(currentSet);
}

void SetsTab::OnNameOperatorIndexChanged(int) {
    if (filterMembers) DisplaySetMembers(currentSet);
}

void SetsTab::OnNameFilterValueChanged() {
    // The signal comes with each edit of the text, so every keystroke reads the set's members
    // again while the filter is on.
    if (filterMembers) DisplaySetMembers(currentSet);
}
