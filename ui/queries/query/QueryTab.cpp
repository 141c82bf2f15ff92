/*
 * Runs the stored queries of the current pod and shows their hits in a results list.
 * OnTabActivated loads the query lists and the offered columns when the pod has changed; choosing
 * a list opens its handle in openList and makes one item per readable query, with a QueryInfo
 * record behind it that this class must delete. A change of selection goes through
 * RunSelectedQueries, which refills resultRows, and then ShowResults, which filters into
 * filteredRows if asked and hands the view a pointer to one of the two vectors. The menu actions
 * change the pod first and the items afterwards.
 */
#include "ui/queries/query/QueryTab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>

#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadTagsBox.h"
#include "app/common/WaitCursor.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/platform/Status.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletId.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/query/CreateQueryDlg.h"
#include "ui/queries/query/QueryInfo.h"
#include "ui/queries/results/RecordFilter.h"
#include "ui/queries/results/ResultsListTreeView.h"

namespace {

// Tags with this ID are left out of the tag lines of a query's tooltip.
constexpr uint32_t kNameTag = 0x60001;
// A search limit of this value is shown as "None"; a limit of 0 is shown as "Default".
constexpr uint32_t kNoLimit = 0xFFFFFFFF;
constexpr uint16_t kQueryActivityEvent = 128;
constexpr int kReportBoxWidth = 300;
const char* const kNameTagName = ".vorlet.Name";

// The sets of one list kind hold their members' records; anything else is no query list.
Vorlet::RecordListVorlet* AsRecordList(Vorlet::Vorlet* handle) {
    // The cast gives null for a null handle as well as for a set of another kind, so callers test
    // just the result.
    return dynamic_cast<Vorlet::RecordListVorlet*>(handle);
}

// Adds id to the list of listId in pod; false when the list is not there.
bool AddToList(Pod* pod, VorletID listId, VorletID id) {
    // A null pod ends up as a null list here, and the cast below passes that on, so one test
    // covers no pod, no such object and an object that is no set.
    std::unique_ptr<Vorlet::Vorlet> list = pod ? pod->GetVorlet(listId, 0, 0) : nullptr;
    auto* set = dynamic_cast<Vorlet::SetVorlet*>(list.get());
    if (!set || !set->AddMember(id)) return false;
    // The handle is local and goes away on return, so the new member is written out before success
    // is reported.
    set->FlushBlocks(false, true);
    return true;
}

}  // namespace

// The order matters: BuildForm makes the widgets, BuildQueryMenu hangs its actions on
// listWidget_Queries, and the connections need both. Nothing is loaded here; the lists and columns
// come with the first OnTabActivated.
QueryTab::QueryTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                   ProgressControls* progress, DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent), domainSlot(currentDomainSlot) {
    BuildForm();
    BuildQueryMenu();
    // Explicit rather than by name: the results view holds actions of the same names.
    connect(checkBox_ShowAttachTagsPane, &QCheckBox::stateChanged, this,
            &QueryTab::on_checkBox_ShowAttachTagsPane_stateChanged);
    connect(pushButton_CreateQueryList, &QPushButton::clicked, this,
            &QueryTab::on_pushButton_CreateQueryList_clicked);
    connect(comboBox_QueryLists, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QueryTab::on_queryListsIndexChanged);
    // Selection drives the whole tab: selecting or deselecting a query runs the selected ones
    // again and redraws the results.
    connect(listWidget_Queries, &QListWidget::itemSelectionChanged, this,
            &QueryTab::OnQueryListSelectionChanged);
    connect(listWidget_Queries, &QListWidget::itemDoubleClicked, this,
            &QueryTab::on_queryItemDoubleClicked);
    connect(treeWidget_ResultsColumns, &QTreeWidget::itemChanged, this,
            &QueryTab::on_resultColumnsItemChanged);
    connect(checkBox_Filter_Results, &QCheckBox::stateChanged, this,
            &QueryTab::OnFilterResultsChanged);
    connect(comboBox_FilterType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QueryTab::OnTypeIndexChanged);
    connect(comboBox_FilterSubType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QueryTab::OnSubTypeIndexChanged);
    connect(comboBox_FilterOperator_Name, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QueryTab::OnNameOperatorIndexChanged);
    connect(lineEdit_FilterValue_Name, &QLineEdit::textChanged, this,
            &QueryTab::OnNameFilterValueChanged);
    connect(checkBox_Not, &QCheckBox::clicked, this, &QueryTab::on_checkBox_Not_clicked);
    // Rows deleted through the view have to leave this tab's vectors too, because the view only
    // points at them.
    connect(treeView_ResultsList, &ResultsListTreeView::rowsRemovedSignal, this,
            &QueryTab::OnResultRowsRemoved);
    connect(treeView_ResultsList, &ResultsListTreeView::resultsChangedSignal, this, &QueryTab::ShowResults);
    // Pairs each menu action with its slot, so a new action needs an entry here besides its
    // creation in BuildQueryMenu; without one it would show in the menu and do nothing.
    const std::pair<QAction*, void (QueryTab::*)()> slots[] = {
        {actionCreate_Query, &QueryTab::on_actionCreate_Query_triggered},
        {actionDelete_Query, &QueryTab::on_actionDelete_Query_triggered},
        {actionEdit_Query, &QueryTab::on_actionEdit_Query_triggered},
        {actionRename_Query, &QueryTab::on_actionRename_Query_triggered},
        {actionClone_Query, &QueryTab::on_actionClone_Query_triggered},
        {actionClone_Query_To, &QueryTab::on_actionClone_Query_To_triggered},
        {actionMove_Query_To, &QueryTab::on_actionMove_Query_To_triggered},
        {actionCopy_Query_To, &QueryTab::on_actionCopy_Query_To_triggered},
        {actionQueryProperties, &QueryTab::on_actionQueryProperties_triggered},
        {actionShow_All_Duplicates, &QueryTab::on_actionShow_All_Duplicates_triggered},
        {actionShow_Extra_Duplicates, &QueryTab::on_actionShow_Extra_Duplicates_triggered},
        {actionFilter_Duplicates, &QueryTab::on_actionFilter_Duplicates_triggered},
    };
    for (const auto& [action, slot] : slots) connect(action, &QAction::triggered, this, slot);
    splitter_horizontal->setStretchFactor(0, 1);
    splitter_horizontal->setStretchFactor(1, 4);
    splitter_vertical->setStretchFactor(0, 2);
    splitter_vertical->setStretchFactor(1, 1);
    splitter_tags->setStretchFactor(0, 5);
    splitter_tags->setStretchFactor(1, 3);
    // A new check box is already unchecked, so this emits no stateChanged and the slot does not
    // run. The pane is therefore hidden and disabled by hand in the next two lines.
    checkBox_ShowAttachTagsPane->setChecked(false);
    groupBox_Tags->hide();
    groupBox_Tags->setEnabled(false);
}

QueryTab::~QueryTab() {
    // The records are plain pointers in the item data, which Qt does not delete with the items.
    // They must be freed here, while the list widget still exists; the base class destroys the
    // child widgets after this body.
    ClearQueryItems();
    openList.reset();
}

// Builds the page as two columns. On the left stand the list chooser, the queries above the
// results columns, and the check box of the tags pane; on the right stand the results beside the
// tags pane, with the filter row below. The widgets get parents as they are made, so Qt deletes
// them with the tab.
void QueryTab::BuildForm() {
    setObjectName(QStringLiteral("QueryTab"));
    setToolTip(
        QStringLiteral("Find Vorlets within the selected Pod that match the criteria of a query."));
    auto* page = new QWidget(this);
    addTab(page, QStringLiteral("Query"));
    // With a single page there is nothing to switch between, so the bar is hidden.
    tabBar()->hide();
    // Sets the object name and, unless tip is null, the tooltip. Both are read as Latin-1, so the
    // literals passed in must stay within that character set.
    auto named = [](QWidget* w, const char* name, const char* tip) {
        w->setObjectName(QString::fromLatin1(name));
        if (tip) w->setToolTip(QString::fromLatin1(tip));
    };
    auto* layout = new QHBoxLayout(page);
    splitter_horizontal = new QSplitter(Qt::Horizontal, page);
    named(splitter_horizontal, "splitter_horizontal", nullptr);
    layout->addWidget(splitter_horizontal);

    auto* left = new QWidget(splitter_horizontal);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* listRow = new QHBoxLayout;
    label_queryList = new QLabel(QStringLiteral("Query Set:"), left);
    named(label_queryList, "label_queryList", nullptr);
    comboBox_QueryLists = new QComboBox(left);
    named(comboBox_QueryLists, "comboBox_QueryLists", "Currently selected list of queries.");
    comboBox_QueryLists->setEditable(false);
    pushButton_CreateQueryList = new QPushButton(QStringLiteral("+"), left);
    named(pushButton_CreateQueryList, "pushButton_CreateQueryList", "Add a new query list.");
    listRow->addWidget(label_queryList);
    listRow->addWidget(comboBox_QueryLists, 1);
    listRow->addWidget(pushButton_CreateQueryList);
    leftLayout->addLayout(listRow);
    splitter_vertical = new QSplitter(Qt::Vertical, left);
    named(splitter_vertical, "splitter_vertical", nullptr);
    listWidget_Queries = new QListWidget(splitter_vertical);
    named(listWidget_Queries, "listWidget_Queries", "List of available queries");
    // Several queries can be selected at once; they are then searched together in one FindVorlets
    // call, and most menu actions work through the whole selection.
    listWidget_Queries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeWidget_ResultsColumns = new QTreeWidget(splitter_vertical);
    named(treeWidget_ResultsColumns, "treeWidget_ResultsColumns",
          "Metadata and tag values to be shown in the results window.");
    treeWidget_ResultsColumns->setHeaderLabels({QStringLiteral("Results Columns:")});
    leftLayout->addWidget(splitter_vertical, 1);
    checkBox_ShowAttachTagsPane =
        new QCheckBox(QStringLiteral("Display Tags to be Attached"), left);
    named(checkBox_ShowAttachTagsPane, "checkBox_ShowAttachTagsPane",
          "Display a list of tags that can be attached to any Vorlet.");
    leftLayout->addWidget(checkBox_ShowAttachTagsPane);

    auto* right = new QWidget(splitter_horizontal);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    splitter_tags = new QSplitter(Qt::Horizontal, right);
    named(splitter_tags, "splitter_tags", nullptr);
    treeView_ResultsList = new ResultsListTreeView(splitter_tags);
    named(treeView_ResultsList, "treeView_ResultsList",
          "Results of the currently selected queries.");
    treeView_ResultsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    groupBox_Tags = MakeAttachTagsPane(splitter_tags);
    named(groupBox_Tags, "groupBox_Tags",
          "Available tags that can be attached to one or more Vorlets.");
    groupBox_Tags->setTitle(QStringLiteral("Attach Tags"));
    rightLayout->addWidget(splitter_tags, 1);

    // BuildFilterRow makes the controls and reports them through this local struct. The pointers
    // are copied into members below, since the slots and ShowResults use them long after the
    // struct is gone.
    FilterRowControls controls;
    // The two inner lists run in parallel, ten object names and then ten tooltips in the same
    // order. The leading null keeps label_spaces without a tooltip and the others in step, so an
    // entry added to one list needs its partner in the other.
    auto* filterRow = BuildFilterRow(
        right,
        {{"label_spaces", "checkBox_Filter_Results", "label_type", "comboBox_FilterType",
          "label_subtype", "comboBox_FilterSubType", "label_name", "checkBox_Not",
          "comboBox_FilterOperator_Name", "lineEdit_FilterValue_Name"},
         {nullptr, "Filter the values by the specified criteria", "Type of Vorlet to filter on",
          "Type of Vorlet to filter on", "Subtype of Vorlet to filter on",
          "Subtype of Vorlet to filter on", "Match the Vorlet name to the given value",
          "Negate the specified operator", "Comparison operator", "Value to compare against"}},
        &controls);
    checkBox_Filter_Results = controls.filter;
    comboBox_FilterType = controls.type;
    comboBox_FilterSubType = controls.subtype;
    checkBox_Not = controls.negate;
    comboBox_FilterOperator_Name = controls.op;
    lineEdit_FilterValue_Name = controls.value;
    rightLayout->addLayout(filterRow);
}

// The action is a child of the tab, which deletes it; the list widget only refers to it. Name,
// text and tooltip are read as Latin-1.
QAction* QueryTab::MakeAction(const char* name, const char* text, const char* toolTip) {
    auto* action = new QAction(QString::fromLatin1(text), this);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(QString::fromLatin1(toolTip));
    return action;
}

void QueryTab::BuildQueryMenu() {
    actionCreate_Query = MakeAction("actionCreate_Query", "Create Query...", "Create Query");
    actionDelete_Query = MakeAction("actionDelete_Query", "Delete", "Delete Query");
    actionEdit_Query = MakeAction("actionEdit_Query", "Edit...", "Edit Query");
    actionRename_Query = MakeAction("actionRename_Query", "Rename...", "Rename Query");
    actionClone_Query = MakeAction("actionClone_Query", "Clone...", "Clone any selected Vorlets");
    actionClone_Query_To = MakeAction("actionClone_Query_To", "Clone To...",
                                      "Clone any selected queries to the current query set");
    actionMove_Query_To = MakeAction("actionMove_Query_To", "Move To...",
                                     "Move any selected queries to another list or pod");
    actionCopy_Query_To =
        MakeAction("actionCopy_Query_To", "Copy To...", "Copy any selected queries to another pod");
    actionQueryProperties =
        MakeAction("actionQueryProperties", "Properties...",
                   "Provide information about the Vorlets matching this query.");
    actionShow_All_Duplicates =
        MakeAction("actionShow_All_Duplicates", "Show All Duplicates",
                   "Display Vorlets that share the same SHA-1 tag (including originals).");
    actionShow_Extra_Duplicates =
        MakeAction("actionShow_Extra_Duplicates", "Show Extra Duplicates",
                   "Display extra Vorlets that share the same SHA-1 tag (excluding originals).");
    actionFilter_Duplicates = MakeAction("actionFilter_Duplicates", "Filter Duplicates",
                                         "Only show unique Vorlets in the list.");
    // Makes a new action for each separator. Adding the same action to a widget again would move
    // it instead of showing it twice, so one shared separator would not do.
    const auto separator = [this] {
        auto* line = new QAction(this);
        line->setSeparator(true);
        listWidget_Queries->addAction(line);
    };
    // The order in which actions are added is the order of the menu.
    listWidget_Queries->addActions(
        {actionCreate_Query, actionDelete_Query, actionEdit_Query, actionRename_Query});
    separator();
    listWidget_Queries->addActions(
        {actionClone_Query, actionClone_Query_To, actionMove_Query_To, actionCopy_Query_To});
    separator();
    listWidget_Queries->addAction(actionQueryProperties);
    separator();
    listWidget_Queries->addActions(
        {actionShow_All_Duplicates, actionShow_Extra_Duplicates, actionFilter_Duplicates});
    // With this policy Qt builds the context menu from the widget's own actions, so no menu object
    // or request handler is needed.
    listWidget_Queries->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Null for a null item and for one without a record, so callers test the result before use. The
// pointer stays owned by the item's entry: it is valid until ClearQueryItems or RemoveQueryItem
// deletes it, and callers must not delete it.
QueryInfo* QueryTab::InfoOf(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).value<QueryInfo*>() : nullptr;
}

// The assignment destroys the handle held before, so pointers taken from the old openList must not
// be used after this call. Passing null closes the list.
void QueryTab::ReplaceOpenList(std::unique_ptr<Vorlet::Vorlet> list) {
    openList = std::move(list);
}

// Adds or removes one member of the open list and writes the change out. It works on the handle
// kept in openList, not on the list items: the caller updates the widget according to the answer.
// False means that no set is open, the list has left the pod, or the set refused the change.
bool QueryTab::ChangeOpenList(VorletID id, bool add) {
    auto* set = dynamic_cast<Vorlet::SetVorlet*>(openList.get());
    Pod* pod = GetCurrentPod();
    // A list deleted since it was opened (from a results list, say) takes no change: the
    // handle would write into blocks that are no longer the list's.
    if (!set || !pod || !pod->HasVorlet(currentListId)) return false;
    // Both calls answer with success, so one test serves adding and removing, and a refused change
    // returns before anything is flushed.
    if (!(add ? set->AddMember(id) : set->RemoveMember(id))) return false;
    // Written through at once: other handles of the list (a copy, a chooser) read the pod.
    set->FlushBlocks(false, true);
    return true;
}

// Guards the menu actions that need a query: with an empty selection it tells the user under the
// action's own title and answers false, and the caller just returns.
bool QueryTab::HasSelection(const QString& title) {
    if (!listWidget_Queries->selectedItems().isEmpty()) return true;
    Ui::ShowMessageBox(this, title, kNothingSelected, QMessageBox::Information);
    return false;
}

// ---- activation and loading ----

void QueryTab::OnTabActivated(int index) {
    // The signal carries the index of whichever tab was activated, so other tabs' activations are
    // ignored here, as is any activation without a domain.
    if (!CurrentDomain() || index != TabIndex()) return;
    Pod* pod = GetCurrentPod();
    // The expensive loading is done only when the pod differs from the one last shown. Coming back
    // to the tab with the same pod keeps the open list, the selection and the chosen columns.
    if (pod != lastPod) {
        // Keeps on_resultColumnsItemChanged quiet until LoadResultColumns has filled the tree
        // again.
        columnsLoaded = false;
        LoadQueryLists(pod);
        LoadResultColumns(pod);
        lastPod = pod;
        if (pod)
            FillTypeCombo(comboBox_FilterType, pod->Names());
        else
            comboBox_FilterType->clear();
        FillOperatorCombo(comboBox_FilterOperator_Name);
        comboBox_FilterType->setCurrentIndex(0);
        // Called directly because setCurrentIndex emits nothing when the index is already 0, and
        // the subtypes would then still be those of the previous pod.
        OnTypeIndexChanged(0);
    }
    // Runs on every activation, since the pod may have changed while another tab was in front.
    // After a change of pod nothing is selected yet, so this empties resultRows and ShowResults
    // clears the view.
    RunSelectedQueries();
    ShowResults();
    groupBox_Tags->SetResultsView(CurrentDomain(), treeView_ResultsList);
}

// Fills the list chooser with the query lists of the pod and opens the first. Signals of the combo
// box are blocked throughout, because clearing, adding and selecting would each be able to start
// on_queryListsIndexChanged; it is called once by hand at the end instead.
void QueryTab::LoadQueryLists(Pod* pod) {
    {
        const QSignalBlocker blocker(comboBox_QueryLists);
        comboBox_QueryLists->clear();
    }
    ClearQueryItems();
    if (pod) {
        std::vector<VorletRecord> sets;
        // Public sets are asked for first and private ones second, into the same vector, which
        // gives the order of the entries.
        pod->ListVorlets(VorletClasses::Public, VorletTypes::Set, SetSubtypes::RecordList, sets);
        pod->ListVorlets(VorletClasses::Private, VorletTypes::Set, SetSubtypes::RecordList, sets);
        const QSignalBlocker blocker(comboBox_QueryLists);
        for (const VorletRecord& set : sets) {
            // Record-list sets also hold other kinds of list; only those marked as query lists are
            // offered.
            if (set.ListKind() != VorletListKinds::QueryList) continue;
            // The ID travels as the item's data, and on_queryListsIndexChanged reads it back from
            // there. Names are for display only, so two lists of the same name stay distinct.
            comboBox_QueryLists->addItem(QString::fromStdString(pod->GetVorletName(set.id)),
                                         QVariant::fromValue<qulonglong>(set.id));
        }
    }
    // Lets the index and selection slots work from now on; until the first load they return at
    // once.
    queryListsLoaded = true;
    {
        const QSignalBlocker blocker(comboBox_QueryLists);
        comboBox_QueryLists->setCurrentIndex(0);
    }
    // Also right when the pod has no lists: index 0 is then not below a count of 0, so the slot
    // sets currentListId to 0 and leaves no list open.
    on_queryListsIndexChanged(0);
}

// Switches to the list at index. The old items and the old handle go first, so a list that cannot
// be opened leaves an empty widget and no openList, and ChangeOpenList then refuses changes
// instead of making them to the previous list.
void QueryTab::on_queryListsIndexChanged(int index) {
    if (!queryListsLoaded) return;
    ClearQueryItems();
    ReplaceOpenList(nullptr);
    // An index out of range, such as the -1 of an empty combo box, gives ID 0, which the code
    // below takes as no list.
    currentListId = index >= 0 && index < comboBox_QueryLists->count()
                        ? comboBox_QueryLists->itemData(index).toULongLong()
                        : 0;
    Pod* pod = GetCurrentPod();
    std::unique_ptr<Vorlet::Vorlet> list =
        pod && currentListId ? pod->GetVorlet(currentListId, 0, 0) : nullptr;
    if (!list) return;
    std::vector<VorletRecord> members;
    // The members are copied out while the local handle still owns the list; the next step moves
    // it into openList. A handle that is no record list is still kept open, with no items.
    if (Vorlet::RecordListVorlet* records = AsRecordList(list.get()))
        records->GetRecords(members, 0, 0);
    ReplaceOpenList(std::move(list));
    // A member that does not read as a query stays in the stored list; the user is told
    // which, rather than finding it missing.
    QStringList unreadable;
    // Items are added without selecting them, so opening a list runs no query.
    for (const VorletRecord& member : members)
        if (!AddQueryItem(member.id, false)) unreadable << QueryLabel(pod, member.id);
    if (!unreadable.isEmpty())
        Ui::ShowMessageBox(
            this, QStringLiteral("Query List"),
            QStringLiteral("These queries of the query list \"%1\" could not be read:\n%2")
                .arg(comboBox_QueryLists->itemText(index), unreadable.join(QLatin1Char('\n'))),
            QMessageBox::Warning);
}

void QueryTab::ClearQueryItems() {
    // The loop deletes records whose items still point at them, and clear() would signal a changed
    // selection. Blocked, no slot can run the queries over deleted records.
    const QSignalBlocker blocker(listWidget_Queries);
    for (int i = 0; i < listWidget_Queries->count(); ++i)
        delete InfoOf(listWidget_Queries->item(i));
    listWidget_Queries->clear();
}

// Takes a single query out of the widget, with signals left on, so the results follow the smaller
// selection. It does not touch the pod; the callers have already changed what is stored there.
void QueryTab::RemoveQueryItem(QListWidgetItem* item) {
    // The record outlives its item: the selection change of the removal runs the queries
    // still selected, and none of them may be gone.
    std::unique_ptr<QueryInfo> info(InfoOf(item));
    delete item;
}

// Names a query in messages: one called Photos gives "Photos" in quotes, while an unnamed one, or
// any query without a pod, gives its ID as text.
QString QueryTab::QueryLabel(Pod* pod, VorletID id) {
    const std::string name = pod ? pod->GetVorletName(id) : std::string();
    return name.empty() ? QString::fromStdString(VorletIdToText(id))
                        : QLatin1Char('"') + QString::fromStdString(name) + QLatin1Char('"');
}

// Reads the query from the pod and adds an item for it. False means that there is no pod or that
// the ID does not read as a query, and no item is made. Loading a list, creating and cloning all
// come through here, so name, tooltip and record are set up alike.
bool QueryTab::AddQueryItem(VorletID queryId, bool select) {
    Pod* pod = GetCurrentPod();
    if (!pod) return false;
    // Held by a unique_ptr until the item exists, so a failed Read frees the record on return.
    auto info = std::make_unique<QueryInfo>(QString::fromStdString(pod->GetVorletName(queryId)));
    if (!info->Read(pod, queryId)) return false;
    auto* item = new QListWidgetItem(QIcon(QStringLiteral(":/VorletBrowser/Resources/query.png")),
                                     info->name);
    item->setToolTip(QueryToolTip(pod, info.get()));
    // From here the item data is the record's sole holder. Removing the item by any way other than
    // ClearQueryItems or RemoveQueryItem would leak it.
    item->setData(Qt::UserRole, QVariant::fromValue(info.release()));
    listWidget_Queries->addItem(item);
    // Sorting can move any row, so callers must hold on to item pointers rather than row numbers
    // across this call.
    listWidget_Queries->sortItems(Qt::AscendingOrder);
    // Making the item current also selects it, which emits the selection change, so a newly made
    // query runs at once.
    if (select) listWidget_Queries->setCurrentItem(item);
    return true;
}

// Builds the tooltip from the pod's description of the criteria, then the query object's own tags,
// then the search limit. Without a pod just the limit line is left; without a record the text is
// empty.
QString QueryTab::QueryToolTip(Pod* pod, const QueryInfo* info) {
    if (!info) return QString();
    QString text = pod ? QString::fromStdString(pod->DescribeQuery(info->definition)) : QString();
    std::vector<std::unique_ptr<ValueList>> tags;
    // The tags belong to the stored query object, so they are read by its ID and not from the
    // definition.
    if (pod && pod->GetVorletTags(info->definition.queryObject, tags)) {
        bool first = true;
        for (const std::unique_ptr<ValueList>& list : tags) {
            // The name is already the item's text. Only the low 32 bits of the tag's ID are
            // compared.
            if (!list || static_cast<uint32_t>(list->id) == kNameTag) continue;
            // The heading is written with the first tag that is really shown, so a query carrying
            // nothing but a name gets no empty "Tags:" section.
            if (first) text += QStringLiteral("\nTags:");
            first = false;
            text += QLatin1Char('\n') + QString::fromStdString(list->ToText());
        }
    }
    const uint32_t limit = info->definition.searchLimit;
    // Two values have a meaning of their own: 0 reads "Default" and 0xFFFFFFFF reads "None". Any
    // other is shown as a number, so 500 gives "Limit: 500".
    const QString limitText = limit == 0          ? QStringLiteral("Default")
                              : limit == kNoLimit ? QStringLiteral("None")
                                                  : QString::number(limit);
    return text + QStringLiteral("\nLimit: %1").arg(limitText);
}

// Rebuilds offeredColumns and the check tree that mirrors it. The user's earlier ticks are not
// carried over: a newly loaded pod starts with the built-in columns and the name shown, and the
// other tags unticked.
void QueryTab::LoadResultColumns(Pod* pod) {
    {
        const QSignalBlocker blocker(treeWidget_ResultsColumns);
        treeWidget_ResultsColumns->clear();
    }
    offeredColumns = {{"Vorlet ID", true, ResultColumn::Id},
                      {"Vorlet Type", true, ResultColumn::Type},
                      {"Vorlet Subtype", true, ResultColumn::Subtype},
                      {"Miscellaneous", true, ResultColumn::Miscellaneous},
                      {"Tags", true, ResultColumn::Tags},
                      {"Blocks", true, ResultColumn::Blocks}};
    if (pod) {
        // The name column is looked up by name in this pod and added ahead of the other tags,
        // ticked from the start.
        offeredColumns.push_back({kNameTagName, true, pod->FindTagIdByName(kNameTagName)});
        for (const bool isPublic : {true, false}) {
            std::vector<ColumnRecord> definitions;
            pod->GetTagDefinitions(isPublic, definitions, 0);
            for (const ColumnRecord& d : definitions) {
                const std::string name = d.Name();
                // Definitions numbered 0 are passed over, and so is the public name tag, which was
                // added above and would otherwise appear twice. A private tag of the same name is
                // still offered.
                if (d.number == 0 || (isPublic && name == kNameTagName)) continue;
                offeredColumns.push_back({name, false, d.Id()});
            }
        }
    }
    // Setting the check state of an item emits itemChanged, which would rerun the queries for each
    // row while the tree is being filled.
    const QSignalBlocker blocker(treeWidget_ResultsColumns);
    for (const ResultColumn& column : offeredColumns) {
        auto* item =
            new QTreeWidgetItem(treeWidget_ResultsColumns, {QString::fromStdString(column.name)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, column.shown ? Qt::Checked : Qt::Unchecked);
        // The key ties the row to its entry in offeredColumns: one of the ResultColumn values for
        // a built-in column, the tag's ID for a tag.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(column.key));
    }
    columnsLoaded = true;
}

void QueryTab::on_resultColumnsItemChanged(QTreeWidgetItem* item, int) {
    if (!columnsLoaded || !item) return;
    const uint64_t key = item->data(0, Qt::UserRole).toULongLong();
    // Matched by key rather than by row, so the slot does not depend on the order of the tree.
    for (ResultColumn& column : offeredColumns)
        if (column.key == key) column.shown = item->checkState(0) == Qt::Checked;
    RunSelectedQueries();
    ShowResults();
}

// ---- running and showing ----

uint64_t QueryTab::RunQueriesInto(std::vector<VorletRecord>& out) {
    // Emptied before any test, so a return without a search leaves no rows of an earlier run.
    // Nothing here draws: the caller decides whether the rows go to the view or into a report.
    out.clear();
    std::vector<QueryDefinition*> definitions;
    // The search gets pointers into the records of the selected items, not copies. The records
    // must therefore stay alive until FindVorlets returns.
    for (QListWidgetItem* item : listWidget_Queries->selectedItems())
        if (QueryInfo* info = InfoOf(item)) definitions.push_back(&info->definition);
    Pod* pod = GetCurrentPod();
    if (definitions.empty() || !pod) return 0;
    // Opened only once there is something to search, so an empty selection starts no activity; it
    // also supplies the elapsed time shown below.
    ActivityScope activity(pod, "PodQuery", kQueryActivityEvent);
    uint64_t found = 0;
    {
        // The inner block ends the wait cursor as soon as the search is over, before the timing is
        // shown.
        WaitCursor wait;
        found = pod->FindVorlets(definitions, out);
    }
    ShowTiming(activity.ElapsedMs());
    return found;
}

// Refills the rows the view reads in place, so callers follow it with ShowResults to bring the
// view in line with them.
uint64_t QueryTab::RunSelectedQueries() {
    return RunQueriesInto(resultRows);
}

// Hands the view the current rows and the ticked columns without searching again. Filtering writes
// to filteredRows and leaves resultRows whole, so the filter can be changed or switched off
// without running a query. For example, with 10 hits of which 3 pass the filter, the view gets 3
// rows; after unticking the filter it gets all 10 again.
void QueryTab::ShowResults() {
    // Rebuilt from offeredColumns each time, which keeps the shown columns in the order in which
    // they are offered.
    shownColumns.clear();
    for (const ResultColumn& column : offeredColumns)
        if (column.shown) shownColumns.push_back(column);
    // Points at a member in either case. The view receives this address, so a local vector must
    // not be used here.
    std::vector<VorletRecord>* handed = &resultRows;
    if (checkBox_Filter_Results->isChecked()) {
        RecordFilter filter;
        // The combo entries carry the type numbers as their data, so the filter does not depend on
        // the displayed names.
        filter.type = static_cast<uint16_t>(comboBox_FilterType->currentData().toInt());
        filter.subtype = static_cast<uint16_t>(comboBox_FilterSubType->currentData().toInt());
        filter.nameText = lineEdit_FilterValue_Name->text();
        filter.operatorName = comboBox_FilterOperator_Name->currentText();
        filter.negate = checkBox_Not->isChecked();
        filteredRows.clear();
        FilterRecords(GetCurrentPod(), resultRows, filter, filteredRows);
        handed = &filteredRows;
    }
    // Both vectors are passed by address and must outlive the view's use of them, which is why
    // they are members.
    treeView_ResultsList->SetResults(GetDomainTab(), CurrentDomain(), handed, &shownColumns);
    // The count is that of the rows handed over, so with the filter on it is the filtered number.
    // The L in the placeholder groups digits by locale: 12345 reads 12,345 in an English one.
    if (MainWindow())
        MainWindow()->ShowStatusMessage(
            QStringLiteral("%L1  Vorlets found").arg(static_cast<qulonglong>(handed->size())));
}

// Drops the deleted IDs from both vectors. Either may be the one shown, and rows left in
// resultRows would come back when the filter is changed. With 7 deleted, rows 5, 7, 9 become 5, 9.
// The vectors are edited in place, so the addresses held by the view still hold.
void QueryTab::OnResultRowsRemoved(const std::unordered_set<VorletID>& deleted) {
    const auto gone = [&deleted](const VorletRecord& r) { return deleted.count(r.id) != 0; };
    for (std::vector<VorletRecord>* rows : {&resultRows, &filteredRows})
        rows->erase(std::remove_if(rows->begin(), rows->end(), gone), rows->end());
}

// ---- filter row ----

void QueryTab::OnFilterResultsChanged(int) {
    // Unlike the other filter slots this one redraws in both states, because unticking the box has
    // to bring the full rows back.
    ShowResults();
}

// The subtypes depend on the type, so they are filled again first and the results redrawn
// afterwards; the other way round the filter would use a subtype of the previous type.
void QueryTab::OnTypeIndexChanged(int) {
    Pod* pod = GetCurrentPod();
    // The index is -1 while the combo box is empty, and there is then no type whose subtypes could
    // be listed.
    if (pod && comboBox_FilterType->currentIndex() >= 0)
        FillSubtypeCombo(comboBox_FilterSubType, pod->Names(),
                         static_cast<uint16_t>(comboBox_FilterType->currentData().toInt()));
    else
        comboBox_FilterSubType->clear();
    if (checkBox_Filter_Results->isChecked()) ShowResults();
}

// Changing a criterion matters only while the filter is on. With it off the controls can be set up
// in advance, and ShowResults reads them all when the box is ticked.
void QueryTab::OnSubTypeIndexChanged(int) {
    if (checkBox_Filter_Results->isChecked()) ShowResults();
}

void QueryTab::on_checkBox_Not_clicked() {
    if (checkBox_Filter_Results->isChecked()) ShowResults();
}

void QueryTab::OnNameOperatorIndexChanged(int) {
    if (checkBox_Filter_Results->isChecked()) ShowResults();
}

// Runs on each keystroke. That costs a pass over the rows already found, not a new search of the
// pod.
void QueryTab::OnNameFilterValueChanged() {
    if (checkBox_Filter_Results->isChecked()) ShowResults();
}

void QueryTab::OnQueryListSelectionChanged() {
    // Ignores selection changes until the query lists have been loaded for the first time.
    if (!queryListsLoaded) return;
    RunSelectedQueries();
    ShowResults();
}

void QueryTab::on_checkBox_ShowAttachTagsPane_stateChanged() {
    const bool shown = checkBox_ShowAttachTagsPane->isChecked();
    groupBox_Tags->setVisible(shown);
    // Disabled as well as hidden, to match the state the constructor sets up.
    groupBox_Tags->setEnabled(shown);
}

// ---- lists and queries ----

void QueryTab::on_pushButton_CreateQueryList_clicked() {
    GetStringDlg dialog(QStringLiteral("Create Query List"), QStringLiteral("Query List Name:"),
                        QString(), this);
    // The pod is fetched after the dialog has closed, so the list goes into the pod that is
    // current at that moment.
    if (dialog.exec() != QDialog::Accepted) return;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    const QString name = dialog.GetString();
    Vorlet::VorletSpec spec;
    // The class, type, subtype and list kind must agree with what LoadQueryLists looks for; a set
    // made with other values would not be offered after the next load.
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::RecordList;
    spec.name = name.toStdString();
    spec.listKind = VorletListKinds::QueryList;
    std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
    if (!made) return;
    currentListId = made->Id();
    // The ID is all that is needed from here on. The creating handle is released before the
    // chooser opens the list again through a handle of its own.
    made.reset();
    comboBox_QueryLists->addItem(name, QVariant::fromValue<qulonglong>(currentListId));
    // The index change is what opens the new list, through on_queryListsIndexChanged. If the combo
    // box was empty, addItem has already made the entry current and sent that signal, and this
    // line changes nothing.
    comboBox_QueryLists->setCurrentIndex(comboBox_QueryLists->count() - 1);
}

void QueryTab::on_actionCreate_Query_triggered() {
    // Tested before the dialog opens, so that nobody fills in a query that no list could take.
    if (!dynamic_cast<Vorlet::SetVorlet*>(openList.get())) {
        Ui::ShowMessageBox(this, QStringLiteral("Create Query"),
                           QStringLiteral("Must have a Query List. Create one first."),
                           QMessageBox::Information);
        return;
    }
    // A null record means a new query; editing passes the item's record instead. The dialog stores
    // the query itself and reports its ID, with 0 for nothing saved.
    CreateQueryDlg dialog(domainSlot, nullptr, this);
    if (dialog.exec() != QDialog::Accepted || dialog.SavedQueryId() == 0) return;
    KeepNewQuery(dialog.SavedQueryId(), QStringLiteral("Create Query"));
}

// Puts a newly stored query into the open list and shows it, for both creating and cloning. The
// membership is stored first and the item made second. True means that the query is both listed
// and shown; in the other cases the user has been told why.
bool QueryTab::KeepNewQuery(VorletID id, const QString& title) {
    Pod* pod = GetCurrentPod();
    // Read at the start, because the name can no longer be looked up once the object has been
    // deleted below.
    const QString label = QueryLabel(pod, id);
    if (!ChangeOpenList(id, true)) {
        // Listed nowhere, the new query object could never be found again.
        if (pod) pod->DeleteVorlet(id, false);
        Ui::ShowMessageBox(
            this, title,
            QStringLiteral("The query %1 could not be added to the query list \"%2\", so it was "
                           "not kept.")
                .arg(label, comboBox_QueryLists->currentText()),
            QMessageBox::Warning);
        return false;
    }
    // A query that fails here stays stored and stays a member of the list; only its item is
    // missing.
    if (AddQueryItem(id, true)) return true;
    Ui::ShowMessageBox(this, title,
                       QStringLiteral("The query %1 was added to the query list but could not be read.")
                           .arg(label),
                       QMessageBox::Warning);
    return false;
}

void QueryTab::on_queryItemDoubleClicked(QListWidgetItem*) {
    on_actionEdit_Query_triggered();
}

void QueryTab::on_actionEdit_Query_triggered() {
    if (!HasSelection(QStringLiteral("Edit Query"))) return;
    // Takes the selected queries one after another, each with a dialog of its own. Cancelling one
    // goes on to the next rather than ending the round.
    for (QListWidgetItem* item : listWidget_Queries->selectedItems()) {
        QueryInfo* info = InfoOf(item);
        CreateQueryDlg dialog(domainSlot, info, this);
        if (dialog.exec() != QDialog::Accepted) continue;
        if (Pod* pod = GetCurrentPod(); pod && info) {
            item->setText(info->name);
            item->setToolTip(QueryToolTip(pod, info));
        }
        // Run after each accepted dialog, so the results already follow this edit while the next
        // query is being edited.
        RunSelectedQueries();
        ShowResults();
    }
}

// Deletes the selected queries in two stages. The loop takes each one out of the stored list and
// then out of the pod, sorting the items into gone and kept; the widget is changed only after
// that. If the object of the second of three queries cannot be deleted, the first and third
// disappear and the second stays, named in the message.
void QueryTab::on_actionDelete_Query_triggered() {
    const QList<QListWidgetItem*> selected = listWidget_Queries->selectedItems();
    if (selected.isEmpty()) return;
    if (Ui::ShowMessageBox(this, QStringLiteral("Delete"),
                           QStringLiteral("Delete all selected items?"), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    // A query whose removal fails keeps its item, its membership and its object, so the list
    // shows what is stored.
    QStringList kept;
    std::vector<QListWidgetItem*> gone;
    for (QListWidgetItem* item : selected) {
        const QueryInfo* info = InfoOf(item);
        // Without a record there is nothing stored to delete, so just the item goes.
        if (!info) {
            gone.push_back(item);
            continue;
        }
        // Copied out of the record, as the ID is needed for the membership, the object and the
        // message.
        const VorletID id = info->definition.queryObject;
        // The membership goes first; if that is refused the object is not touched, so the list
        // does not end up naming a deleted query.
        if (!ChangeOpenList(id, false)) {
            kept << QueryLabel(pod, id);
            continue;
        }
        // An object deleted elsewhere meanwhile is gone all the same.
        if (!pod->DeleteVorlet(id, false) && pod->HasVorlet(id)) {
            // The object is still there, so its membership, removed above, is put back.
            ChangeOpenList(id, true);
            kept << QueryLabel(pod, id);
            continue;
        }
        gone.push_back(item);
    }
    // Each removal can change the selection and so run the remaining queries. Done here, those
    // runs come after all the deletions in the pod.
    for (QListWidgetItem* item : gone) RemoveQueryItem(item);
    if (!kept.isEmpty())
        Ui::ShowMessageBox(this, QStringLiteral("Delete"),
                           QStringLiteral("These queries could not be deleted:\n%1")
                               .arg(kept.join(QLatin1Char('\n'))),
                           QMessageBox::Warning);
}

void QueryTab::on_actionRename_Query_triggered() {
    if (!HasSelection(QStringLiteral("Rename"))) return;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    for (QListWidgetItem* item : listWidget_Queries->selectedItems()) {
        QueryInfo* info = InfoOf(item);
        // Passes over queries whose object has been deleted from the pod since the list was
        // loaded.
        if (!info || !pod->HasVorlet(info->definition.queryObject)) continue;
        GetStringDlg dialog(QStringLiteral("Rename query: ") + item->text(),
                            QStringLiteral("New Name:"), item->text(), this);
        if (dialog.exec() != QDialog::Accepted) continue;
        const QString name = dialog.GetString();
        Platform::Status why;
        pod->SetVorletName(info->definition.queryObject, name.toStdString(), false, &why);
        // When the store reports unread tags the item and its record keep the old name, so the
        // widget does not show a name that was refused.
        if (Ui::RefuseUnreadTags(this, QStringLiteral("Rename"), why)) continue;
        // The item text and the record's name are kept equal; the next edit hands the record to
        // the dialog and takes the text back from it.
        item->setText(name);
        info->name = name;
        item->setToolTip(QueryToolTip(pod, info));
    }
}

void QueryTab::on_actionClone_Query_triggered() {
    if (!HasSelection(QStringLiteral("Clone"))) return;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    // Adding items re-sorts the list: work from the selection as it was.
    std::vector<std::pair<QString, VorletID>> chosen;
    for (QListWidgetItem* item : listWidget_Queries->selectedItems())
        if (const QueryInfo* info = InfoOf(item))
            chosen.emplace_back(item->text(), info->definition.queryObject);
    for (const auto& [text, id] : chosen) {
        GetStringDlg dialog(QStringLiteral("Clone query: ") + text, QStringLiteral("Clone Name:"),
                            text, this);
        if (dialog.exec() != QDialog::Accepted) continue;
        std::unique_ptr<Vorlet::Vorlet> source = pod->GetVorlet(id, 0, 0);
        if (!source) continue;
        // An ID of 0 means that no clone was made. The user is told, and the remaining queries are
        // still offered.
        const VorletID cloneId = pod->CloneVorlet(source.get(), true, true, nullptr);
        source.reset();
        if (cloneId == 0) {
            Ui::ShowMessageBox(this, QStringLiteral("Clone"),
                               QStringLiteral("The query \"%1\" could not be cloned.").arg(text),
                               QMessageBox::Warning);
            continue;
        }
        Platform::Status why;
        // The name has to be set before KeepNewQuery, which reads the label and the item text from
        // the pod.
        pod->SetVorletName(cloneId, dialog.GetString().toStdString(), false, &why);
        // The answer is not used: the user is told about unread tags, but the clone exists by now
        // and is listed all the same.
        Ui::RefuseUnreadTags(this, QStringLiteral("Clone"), why);
        KeepNewQuery(cloneId, QStringLiteral("Clone"));
    }
}

void QueryTab::on_actionClone_Query_To_triggered() {
    // The open list's ID goes along so that TransferQueries can tell whether the chosen list is
    // the one the queries are already in.
    if (HasSelection(QStringLiteral("Clone")))
        TransferQueries(listWidget_Queries->selectedItems(), Clone, currentListId);
}

void QueryTab::on_actionCopy_Query_To_triggered() {
    if (HasSelection(QStringLiteral("Copy")))
        TransferQueries(listWidget_Queries->selectedItems(), Copy, currentListId);
}

void QueryTab::on_actionMove_Query_To_triggered() {
    if (HasSelection(QStringLiteral("Move")))
        TransferQueries(listWidget_Queries->selectedItems(), Move, currentListId);
}

// Serves Clone To, Copy To and Move To. For each query it first brings the object into the chosen
// pod where that is needed, then adds it to the chosen list, and for a move takes it out of the
// list open here. The answer is the number of queries for which something was stored, each counted
// once.
int QueryTab::TransferQueries(const QList<QListWidgetItem*>& items, TransferMode mode,
                              VorletID currentList) {
    Pod* pod = GetCurrentPod();
    if (!pod) return 0;
    ChoosePodDlg chooser(MainWindow(), 1, mode == Copy ? pod : nullptr, true, nullptr);
    if (chooser.exec() != QDialog::Accepted || !chooser.ChosenPod()) return 0;
    Pod* target = chooser.ChosenPod();
    const VorletID targetList = chooser.ChosenList();
    int count = 0;
    // Set after the chooser has closed, so the wait cursor covers the transfer and not the dialog.
    WaitCursor wait;
    std::vector<QListWidgetItem*> gone;
    for (QListWidgetItem* item : items) {
        const QueryInfo* info = InfoOf(item);
        if (!info) continue;
        VorletID queryId = info->definition.queryObject;
        bool counted = false;
        bool leftThisPod = false;
        if (std::unique_ptr<Vorlet::Vorlet> source = pod->GetVorlet(queryId, 0, 0)) {
            if (mode == Clone) {
                // A clone is made even when the target is this pod, since it is a new object
                // either way.
                const VorletID cloneId = target->CloneVorlet(source.get(), true, true, nullptr);
                if (cloneId != 0) {
                    // From here the ID is that of the clone, so the chosen list gets the clone and
                    // not the original.
                    queryId = cloneId;
                    counted = true;
                }
            } else if (target != pod) {
                // Reached only for another pod. Within the same pod the object is already where it
                // should be, and copying or moving comes down to the list membership below.
                counted = (mode == Move ? target->MoveVorlet(source.get(), true)
                                        : target->CopyVorlet(source.get(), true)) != 0;
                // The engine's move leaves the source object to its caller: once the copy is
                // stored there the original goes, or the move would leave two of it.
                if (mode == Move && counted) {
                    // The handle on the original is released before the object is deleted.
                    source.reset();
                    leftThisPod = pod->DeleteVorlet(queryId, false);
                }
            }
        }
        // True when a list was chosen and it is not the open one. With list 5 open in this pod,
        // choosing list 5 here gives false and list 6 gives true; list 5 of another pod also gives
        // true, because IDs are compared only within the same pod. No list, ID 0, gives false.
        const bool otherList = targetList != 0 && !(target == pod && targetList == currentList);
        // AddToList stands before the test of counted on purpose: the other way round, a query
        // already counted for its object would skip the call and not be added to the list.
        if (otherList && AddToList(target, targetList, queryId) && !counted) counted = true;
        if (mode == Move && (otherList || leftThisPod)) {
            ChangeOpenList(info->definition.queryObject, false);
            gone.push_back(item);
        }
        if (counted) ++count;
    }
    // Left until the loop is done, because each removal deletes a record and can run the queries
    // still selected.
    for (QListWidgetItem* item : gone) RemoveQueryItem(item);
    return count;
}

// ---- reports ----

void QueryTab::on_actionQueryProperties_triggered() {
    if (!HasSelection(QStringLiteral("Properties"))) return;
    // Rows of its own: the results view reads the tab's rows in place.
    std::vector<VorletRecord> rows;
    // Searches afresh, so the figures cover all hits of the selected queries, whatever the filter
    // row or an earlier duplicate filter has left in the view.
    RunQueriesInto(rows);
    QString text;
    if (rows.empty()) {
        text = QStringLiteral("No Vorlets Found");
    } else {
        uint64_t blocks = 0;
        uint64_t tags = 0;
        for (const VorletRecord& r : rows) {
            blocks += r.blockCount;
            tags += r.tagCount;
        }
        // Bytes are counted at 4096 per block, so 3 blocks are reported as 12288 bytes. The sums
        // are 64 bits wide, and the numbers are grouped as the locale does it.
        text = QStringLiteral("%L1 Vorlets Match\n\n%L2 Total Blocks (%L3 Bytes)\n%L4 Total Tags")
                   .arg(static_cast<qulonglong>(rows.size()))
                   .arg(static_cast<qulonglong>(blocks))
                   .arg(static_cast<qulonglong>(blocks * 4096))
                   .arg(static_cast<qulonglong>(tags));
    }
    Ui::ShowMessageBox(nullptr, QStringLiteral("Vorlets"), text, QMessageBox::NoIcon,
                       QMessageBox::Ok, kReportBoxWidth);
}

void QueryTab::on_actionFilter_Duplicates_triggered() {
    if (!HasSelection(QStringLiteral("Filter Duplicates"))) return;
    // Starts from the full hits again, so using the action twice does not work on rows that were
    // already thinned out.
    RunSelectedQueries();
    Pod* pod = GetCurrentPod();
    // Works on resultRows itself, so the reduced rows are what ShowResults then filters and shows.
    // The effect lasts until the queries run again, for instance on the next change of selection.
    if (pod && !resultRows.empty()) pod->FindDuplicates(resultRows);
    ShowResults();
}

// Does the work of both duplicate reports, which differ in their title and in whether the
// originals are listed. The report covers all hits in resultRows, even while the filter row
// narrows the view.
void QueryTab::ShowDuplicates(const QString& title, bool includeOriginals) {
    if (!HasSelection(title)) return;
    RunSelectedQueries();
    Pod* pod = GetCurrentPod();
    if (pod && !resultRows.empty()) {
        std::string report;
        pod->DescribeDuplicates(report, resultRows, includeOriginals);
        Ui::ShowMessageBox(nullptr, QStringLiteral("Duplicate Streams"),
                           QString::fromStdString(report), QMessageBox::NoIcon, QMessageBox::Ok,
                           kReportBoxWidth);
    }
    // Needed even when no report was shown: the run above has refilled the rows the view points
    // at.
    ShowResults();
}

void QueryTab::on_actionShow_All_Duplicates_triggered() {
    ShowDuplicates(QStringLiteral("Show Duplicates"), true);
}

void QueryTab::on_actionShow_Extra_Duplicates_triggered() {
    ShowDuplicates(QStringLiteral("Show Extra Duplicates"), false);
}
