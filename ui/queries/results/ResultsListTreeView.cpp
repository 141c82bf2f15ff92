/*
 * Displays a list of records as a flat table, builds and caches the cell texts, and sorts, rereads
 * or removes rows in place. SetResults is the entry point: it takes borrowed rows and columns,
 * drops the old model and caches, and shows the first portion through a new ResultsListModel.
 * While painting, the model calls CellText, which picks a text by column key and may ask the pod.
 * A header click reaches onColumnClicked, which reorders the same vector and calls SetResults
 * again. Model rows are vector positions, so texts cached by row go stale whenever rows move.
 */
#include "ui/queries/results/ResultsListTreeView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTabWidget>
#include <algorithm>
#include <utility>

#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "engine/objects/Pod.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace {

QString PlainNumber(uint64_t n) {
    return QString::number(n);
}

// Uses the locale's digit grouping: 1234567 becomes 1,234,567 in an English locale, where
// PlainNumber gives 1234567.
QString GroupedNumber(uint64_t n) {
    return QStringLiteral("%L1").arg(static_cast<qulonglong>(n));
}

// Turns the record's info field into text. What info holds depends on type and subtype, and
// several kinds use only its low 32 or 16 bits. Combinations not listed give an empty text, and
// only the File case needs the pod.
QString MiscTextOf(Pod* pod, const VorletRecord& r) {
    const uint32_t low32 = static_cast<uint32_t>(r.info);
    const uint16_t low16 = static_cast<uint16_t>(r.info);
    switch (r.type) {
    case VorletTypes::Utility:
        switch (r.subtype) {
        case UtilitySubtypes::Bitmap:
            // The top bit is masked off before the number is shown: info 0x8000000000000005 gives
            // "5 Bits".
            return QStringLiteral("%1 Bits").arg(GroupedNumber(r.info & ~(uint64_t{1} << 63)));
        case UtilitySubtypes::Table: return QStringLiteral("%1 Records").arg(GroupedNumber(r.info));
        case UtilitySubtypes::ExtentList: return QStringLiteral("%1 Extents").arg(GroupedNumber(low32));
        default: return QString();
        }
    case VorletTypes::Trigger:
        return QStringLiteral("Target - %1").arg(QString::fromStdString(VorletIdToText(r.info)));
    case VorletTypes::Tag:
        // The subtype is tested here as a set of bits, unlike the exact matches above, and links
        // win if both tests would match.
        if (r.subtype & TagSubtypes::AnyLinks) return QStringLiteral("%1 Links").arg(GroupedNumber(low32));
        if (r.subtype & TagSubtypes::AnyValues) return QStringLiteral("%1 Values").arg(GroupedNumber(low32));
        return QString();
    case VorletTypes::Set: return QStringLiteral("%1 Members").arg(GroupedNumber(low32));
    case VorletTypes::Schema:
        switch (r.subtype) {
        case SchemaSubtypes::FileFormats: return QStringLiteral("%1 Formats").arg(GroupedNumber(low16));
        case SchemaSubtypes::TagDefinitions: return QStringLiteral("%1 Tags").arg(GroupedNumber(low16));
        case SchemaSubtypes::DBColumnDefinitions:
        case SchemaSubtypes::DBTableColumns:
        case SchemaSubtypes::DBQueryColumns: return QStringLiteral("%1 Columns").arg(GroupedNumber(low16));
        default: return QString();
        }
    case VorletTypes::Marker: return low16 != 0 ? QStringLiteral("Ref: %1").arg(PlainNumber(low16)) : QString();
    case VorletTypes::Link: return QStringLiteral("%1 Mappings").arg(GroupedNumber(r.info));
    case VorletTypes::File:
        // Zero gives "Unknown", while a nonzero code that the pod cannot name, say 12, gives
        // "Unknown Format(12)".
        return low16 != 0 ? FormatNameText(pod, r.subtype, low16) : QStringLiteral("Unknown");
    case VorletTypes::Configuration:
        return QStringLiteral("Target(%1)").arg(QString::fromStdString(VorletIdToText(r.info)));
    default: return QString();
    }
}

// A strict weak order over values of any types: values of one type by the values' own
// order, different types by type code (never met within one tag, whose values share a type).
struct ValueOrder {
    bool descending;
    bool operator()(const std::pair<const Value*, size_t>& a, const std::pair<const Value*, size_t>& b) const {
        // Type codes ascend in both directions; the descending flag reverses only values of one
        // type.
        if (a.first->Type() != b.first->Type()) return a.first->Type() < b.first->Type();
        // Descending uses Greater rather than a negated Less, because std::sort needs a comparison
        // that is false for equal values.
        return descending ? a.first->Greater(*b.first) : a.first->Less(*b.first);
    }
};

}  // namespace

ResultsListTreeView::ResultsListTreeView(QWidget* parent) : QTreeView(parent) {
    BuildForm();
}

ResultsListTreeView::~ResultsListTreeView() {
    // The model goes before the view's own parts; Qt must not touch it afterwards.
    setModel(nullptr);
}

void ResultsListTreeView::BuildForm() {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("ResultsListTreeView"));
    resize(712, 430);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDragDropOverwriteMode(true);
    setDefaultDropAction(Qt::CopyAction);
    setAlternatingRowColors(true);
    setRootIsDecorated(false);
    setUniformRowHeights(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Makes the header clickable and lets it move its sort indicator. The model does not override
    // sort(), so Qt's own sort call changes nothing; the new order comes from onColumnClicked.
    setSortingEnabled(true);
    header()->setSortIndicatorShown(true);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);

    actionSelect_All = MakeAction("actionSelect_All", "Select All", "Select All");
    actionDelete_Vorlets = MakeAction("actionDelete_Vorlets", "Delete Selected...", "Delete Vorlets");
    actionView = MakeAction("actionView", "View Selected...", "View");
    actionExport_to_Files = MakeAction("actionExport_to_Files", "Export to Files...", "Export to Files");
    actionSave_to_List = MakeAction("actionSave_to_List", "Save to List...",
                                    "Save all selected Vorlets to a List Vorlet");
    actionSave_to_Menu = MakeAction("actionSave_to_Menu", "Save to Menu...", nullptr);
    actionSave_to_Collection = MakeAction("actionSave_to_Collection", "Save to Collection...", nullptr);
    actionProperties = MakeAction("actionProperties", "Properties...", "Properties");
    actionSelect_Results_List_Columns =
        MakeAction("actionSelect_Results_List_Columns", "Select Results List Columns", nullptr);
    actionCreate_Index = MakeAction("actionCreate_Index", "Create Index...", nullptr);
    actionCheck_Integrity = MakeAction("actionCheck_Integrity", "Check Integrity",
                                       "Validate the integrity of the selected Vorlet(s)");
    actionClone_Vorlet = MakeAction("actionClone_Vorlet", "Clone Selected",
                                    "Make a clone of each of the selected Vorlets");
    actionCopy_Selected_To = MakeAction("actionCopy_Selected_To", "Copy Selected_To...",
                                        "Copy the selected Vorlets to another Pod");
    actionMove_Selected_To = MakeAction("actionMove_Selected_To", "Move Selected To...",
                                        "Move each of the selected Vorlets to another Pod");
    actionClone_Selected_To = MakeAction("actionClone_Selected_To", "Clone Selected To...",
                                         "Clone each of the selected Vorlets to another Pod");
    actionCompare_Contents = MakeAction("actionCompare_Contents", "Compare Contents..", nullptr);
    actionOpen_With = MakeAction("actionOpen_With", "Open With...", "Open the file using the chosen application");
    actionClassify_Files =
        MakeAction("actionClassify_Files", "Classify Selected Files...",
                   "If any of the selected are File Vorlets, change their current file type.");

    // Each action is paired with its handler and connected explicitly, so these connections do not
    // depend on object names. A new action needs an entry here to do something, and a line in
    // BuildContextMenu to appear in the menu.
    const std::pair<QAction*, void (ResultsListTreeView::*)()> slots[] = {
        {actionSelect_All, &ResultsListTreeView::on_actionSelect_All_triggered},
        {actionDelete_Vorlets, &ResultsListTreeView::on_actionDelete_Vorlets_triggered},
        {actionView, &ResultsListTreeView::on_actionView_triggered},
        {actionExport_to_Files, &ResultsListTreeView::on_actionExport_to_Files_triggered},
        {actionSave_to_List, &ResultsListTreeView::on_actionSave_to_List_triggered},
        {actionSave_to_Menu, &ResultsListTreeView::on_actionSave_to_Menu_triggered},
        {actionSave_to_Collection, &ResultsListTreeView::on_actionSave_to_Collection_triggered},
        {actionProperties, &ResultsListTreeView::on_actionProperties_triggered},
        {actionCreate_Index, &ResultsListTreeView::on_actionCreate_Index_triggered},
        {actionCheck_Integrity, &ResultsListTreeView::on_actionCheck_Integrity_triggered},
        {actionClone_Vorlet, &ResultsListTreeView::on_actionClone_Vorlet_triggered},
        {actionCopy_Selected_To, &ResultsListTreeView::on_actionCopy_Selected_To_triggered},
        {actionMove_Selected_To, &ResultsListTreeView::on_actionMove_Selected_To_triggered},
        {actionClone_Selected_To, &ResultsListTreeView::on_actionClone_Selected_To_triggered},
        {actionCompare_Contents, &ResultsListTreeView::on_actionCompare_Contents_triggered},
        {actionOpen_With, &ResultsListTreeView::on_actionOpen_With_triggered},
        {actionClassify_Files, &ResultsListTreeView::on_actionClassify_Files_triggered},
    };
    for (const auto& [action, slot] : slots) connect(action, &QAction::triggered, this, slot);
}

// The view is the action's parent and so deletes it. With a null toolTip Qt falls back to a tip
// made from the action's text.
QAction* ResultsListTreeView::MakeAction(const char* name, const char* text, const char* toolTip) {
    auto* action = new QAction(QString::fromLatin1(text), this);
    action->setObjectName(QLatin1String(name));
    if (toolTip) action->setToolTip(QString::fromLatin1(toolTip));
    return action;
}

// Must run only once per view, which SetResults ensures with its connected flag. A second run
// would sort twice for one header click and add the separators to the menu again.
void ResultsListTreeView::ConnectSignals() {
    connect(this, &QAbstractItemView::activated, this, &ResultsListTreeView::onActivated);
    // Queued: the sort replaces the header's model, which must not happen inside its click.
    connect(
        header(), &QHeaderView::sortIndicatorChanged, this,
        [this](int logicalIndex, Qt::SortOrder order) { onColumnClicked(logicalIndex, order); },
        Qt::QueuedConnection);
    BuildContextMenu();
}

// With Qt::ActionsContextMenu the menu is the widget's own action list, so the order of the
// addAction calls is the order in the menu.
void ResultsListTreeView::BuildContextMenu() {
    const auto separator = [this] {
        auto* line = new QAction(this);
        line->setSeparator(true);
        addAction(line);
    };
    addAction(actionSelect_All);
    separator();
    for (QAction* a : {actionView, actionOpen_With, actionClassify_Files, actionExport_to_Files,
                       actionCreate_Index, actionCompare_Contents})
        addAction(a);
    separator();
    for (QAction* a : {actionClone_Vorlet, actionClone_Selected_To, actionCopy_Selected_To,
                       actionMove_Selected_To, actionDelete_Vorlets})
        addAction(a);
    separator();
    for (QAction* a : {actionSave_to_Collection, actionSave_to_List, actionSave_to_Menu}) addAction(a);
    separator();
    addAction(actionProperties);
    addAction(actionCheck_Integrity);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Asks the domain each time instead of keeping the pointer, so a changed pod is seen at the next
// call. Callers must handle null.
Pod* ResultsListTreeView::CurrentPod() const {
    return domain ? domain->GetPod() : nullptr;
}

// Returns a pointer into the borrowed vector, or null for a row outside it. The pointer goes bad
// when rows are erased, and points to another record after a sort, so it should not be kept across
// either.
const VorletRecord* ResultsListTreeView::RowAt(int row) const {
    if (!rows || row < 0 || static_cast<size_t>(row) >= rows->size()) return nullptr;
    return &(*rows)[static_cast<size_t>(row)];
}

const std::vector<VorletID>& ResultsListTreeView::IdList() {
    // Built when first asked: a list of millions of rows shows its first page sooner.
    if (idListStale) {
        // The ids follow the present row order. SetResults and RemoveRows mark the list stale, and
        // the next call then rebuilds it in the same vector, changing what earlier callers see
        // through their reference.
        idList.clear();
        if (rows) {
            idList.reserve(rows->size());
            for (const VorletRecord& r : *rows) idList.push_back(r.id);
        }
        idListStale = false;
    }
    return idList;
}

// Empties each column's cache but keeps the vector's length, since TagValueText indexes it by
// column.
void ResultsListTreeView::ClearTagValueCaches() {
    for (TextCache& cache : tagValueCaches) cache.clear();
}

// Type and subtype names come from the pod, while the other texts are kept by row number. A new
// domain outdates the first group and a new row order the second, so SetResults drops both.
void ResultsListTreeView::ClearCaches() {
    typeNames.clear();
    for (TextCache& cache : subtypeNames) cache.clear();
    miscTexts.clear();
    ClearTagValueCaches();
}

// Shows newRows under newColumns, borrowing both: they must stay alive while the view shows them.
// It also serves as the refresh after the vector was reordered or shortened, and may then be given
// the view's current pointers. A null newColumns gives a single "Vorlet ID" column. The order
// matters: the old model goes first, then rows, columns and caches are set, and only then is the
// new model created and filled.
void ResultsListTreeView::SetResults(DomainTab* newOwner, Domain* newDomain,
                                     std::vector<VorletRecord>* newRows,
                                     std::vector<ResultColumn>* newColumns) {
    settingResults = true;
    // The view does not free the selection models it is given up: each list would leave two.
    std::unique_ptr<QItemSelectionModel> oldSelection(selectionModel());
    // Detaches the model before model.reset() destroys it, so that the view never refers to a dead
    // model. Qt also installs a fresh selection model for its empty state, which the next line
    // takes over.
    setModel(nullptr);
    std::unique_ptr<QItemSelectionModel> emptySelection(selectionModel());
    model.reset();

    // The view's own list handed back (a re-show after a sort or a delete) stays the view's.
    if (newColumns && newColumns != ownColumns.get()) {
        // A list other than the view's own replaces it, and the view's own is freed. When the
        // pointer is the view's own list, neither branch runs, because resetting it here would
        // destroy the list that columns points to.
        columns = newColumns;
        ownColumns.reset();
    } else if (!newColumns && (!ownColumns || columns != ownColumns.get())) {
        // Reached with null columns unless the view already shows its own list, which is then kept
        // as it is.
        ownColumns = std::make_unique<std::vector<ResultColumn>>();
        ownColumns->push_back({"Vorlet ID", true, ResultColumn::Id});
        columns = ownColumns.get();
    }
    domain = newDomain;
    rows = newRows;
    // Set even when the vector is the same one, since its order or length may have changed.
    idListStale = true;

    if (!connected) {
        // Owner and owning tab are fixed by the first call, and later values of newOwner are
        // ignored. The tab is whichever is current at that moment, so the first call has to come
        // while the right tab is in front. It stays null if that widget is not a BrowserTab.
        owner = newOwner;
        owningTab = owner && owner->FunctionTabs()
                        ? qobject_cast<BrowserTab*>(owner->FunctionTabs()->currentWidget())
                        : nullptr;
        ConnectSignals();
        connected = true;
    }

    ClearCaches();
    // Caps the count at 32767 columns, which also keeps the cast to int in range.
    const int columnCount = static_cast<int>(std::min<size_t>(columns->size(), 0x7FFF));
    // The keys are copied, so cell texts and tag sorts use the keys as they were at this call,
    // while header texts are read from the columns themselves.
    columnKeys.assign(static_cast<size_t>(columnCount), 0);
    for (int i = 0; i < columnCount; ++i) columnKeys[static_cast<size_t>(i)] = (*columns)[static_cast<size_t>(i)].key;
    // One cache per column; ClearCaches only emptied the old ones, and their number may differ
    // from the new column count.
    tagValueCaches.assign(static_cast<size_t>(columnCount), TextCache());

    model = std::make_unique<ResultsListModel>(this, columns, columnCount);
    setModel(model.get());
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Limits how many rows Qt measures to fit a column's width. Each measured cell costs a
    // CellText call, which for a tag column can mean a pod lookup.
    header()->setResizeContentsPrecision(100);
    header()->setStretchLastSection(false);
    // A new model reports no rows until this call reads the size through Rows(), so rows must be
    // set by now. The fetch below then shows up to 1000 rows at once.
    model->onResetModel();
    if (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
    settingResults = false;
}

// Returns copies, so callers may remove rows from the list while they work through the result.
// After Select All it returns the whole vector, including rows the model has not handed out: with
// 5000 rows and 1000 loaded, the selection model knows 1000 but the result holds 5000.
std::vector<VorletRecord> ResultsListTreeView::ChosenRows(bool all) const {
    std::vector<VorletRecord> out;
    if (rows && (all || allChosen)) {
        out = *rows;
    } else if (rows && selectionModel()) {
        for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
            if (const VorletRecord* record = RowAt(index.row())) out.push_back(*record);
        }
    }
    return out;
}

// Replaces the contents of out with the chosen rows. If there are none it tells the user and
// returns false, so callers can simply stop; a null out returns false without a message.
bool ResultsListTreeView::CollectRows(const QString& title, std::vector<VorletRecord>* out, bool all) {
    if (!out) return false;
    *out = ChosenRows(all);
    if (out->empty()) {
        Ui::ShowMessageBox(this, title, BrowserTab::kNothingSelected, QMessageBox::Information);
        return false;
    }
    return true;
}

// Reads the chosen records from the pod again and overwrites them in place. No row moves, so the
// model and the selection stay valid.
void ResultsListTreeView::RefreshRows(bool all) {
    Pod* pod = CurrentPod();
    if (!pod || !rows) return;
    const auto reread = [pod](VorletRecord& record) {
        VorletRecord fresh;
        // If the pod cannot deliver the record, the old one is left untouched.
        if (pod->GetVorletRecord(record.id, fresh)) record = fresh;
    };
    if (all || allChosen) {
        for (VorletRecord& record : *rows) reread(record);
    } else if (selectionModel()) {
        for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
            // RowAt serves only as a range check here, since it returns a const record and reread
            // has to write.
            if (RowAt(index.row())) reread((*rows)[static_cast<size_t>(index.row())]);
        }
    }
    // Tags were attached: the values shown must be read again.
    ClearTagValueCaches();
    // A repaint is enough, because the model asks for the cell texts again when the cells are
    // drawn.
    viewport()->update();
}

// Erases the records whose ids are in the set and returns how many went: with rows A, B, C and the
// set B, X the result is 1. The model is not told, so its row total and the Miscellaneous texts
// still fit the old list until SetResults runs.
size_t ResultsListTreeView::RemoveRows(const std::unordered_set<VorletID>& deleted) {
    if (!rows || deleted.empty()) return 0;
    const size_t before = rows->size();
    rows->erase(std::remove_if(rows->begin(), rows->end(),
                               [&deleted](const VorletRecord& r) { return deleted.count(r.id) != 0; }),
                rows->end());
    // These texts are kept by row number, so after the erase a row would show the value of a
    // record that stood there before.
    ClearTagValueCaches();
    idListStale = true;
    const size_t dropped = before - rows->size();
    // Sent only if something was dropped, and it carries the whole set, including ids that were
    // not in this list.
    if (dropped != 0) Q_EMIT rowsRemovedSignal(deleted);
    return dropped;
}

// The sort code is twice the field number, plus 1 for descending: 7 means field 3, tagCount,
// descending. Unknown fields leave the order alone. std::sort is not stable, so records with equal
// keys may change places.
void ResultsListTreeView::SortRows(std::vector<VorletRecord>* rows, int sortCode) {
    if (!rows || rows->empty()) return;
    const bool descending = (sortCode & 1) != 0;
    const auto sortBy = [rows, descending](auto field) {
        if (descending) {
            // Descending compares with > instead of negating <, which would be true for equal keys
            // and break std::sort's rules.
            std::sort(rows->begin(), rows->end(),
                      [field](const VorletRecord& a, const VorletRecord& b) { return field(a) > field(b); });
        } else {
            std::sort(rows->begin(), rows->end(),
                      [field](const VorletRecord& a, const VorletRecord& b) { return field(a) < field(b); });
        }
    };
    switch (sortCode >> 1) {
    case 0: sortBy([](const VorletRecord& r) { return r.id; }); break;
    case 1: sortBy([](const VorletRecord& r) { return r.type; }); break;
    case 2: sortBy([](const VorletRecord& r) { return r.subtype; }); break;
    case 3: sortBy([](const VorletRecord& r) { return r.tagCount; }); break;
    case 4: sortBy([](const VorletRecord& r) { return r.blockCount; }); break;
    default: break;
    }
}

// Reorders the rows by their value of the column's tag, with one pod lookup per row. Rows without
// a value go last in both directions and keep their order. With A = 5, B without a value and C =
// 2, ascending gives C, A, B and descending gives A, C, B.
void ResultsListTreeView::SortByTagColumn(int column, bool descending) {
    Pod* pod = CurrentPod();
    if (!pod || !rows || column < 0 || static_cast<size_t>(column) >= columnKeys.size()) return;
    const uint64_t key = columnKeys[static_cast<size_t>(column)];
    if (key <= ResultColumn::Tags) return;
    // The tag number is the low half of the key: 0x0000000700000102 gives 0x102.
    const uint32_t tagNumber = static_cast<uint32_t>(key);

    std::vector<std::unique_ptr<Value>> values;
    std::vector<std::pair<const Value*, size_t>> valued;
    std::vector<size_t> unvalued;
    values.reserve(rows->size());
    valued.reserve(rows->size());
    for (size_t i = 0; i < rows->size(); ++i) {
        std::unique_ptr<Value> value = pod->GetTagValue((*rows)[i].id, tagNumber);
        if (value) {
            // The pair borrows the value and the vector on the next line owns it. Moving a
            // unique_ptr does not move the object, so the pointer stays good until values is
            // destroyed at the end.
            valued.emplace_back(value.get(), i);
            values.push_back(std::move(value));
        } else {
            unvalued.push_back(i);
        }
    }
    // Row positions travel with their values, so no row is searched for afterwards.
    std::sort(valued.begin(), valued.end(), ValueOrder{descending});
    std::vector<VorletRecord> sorted;
    sorted.reserve(rows->size());
    for (const auto& entry : valued) sorted.push_back((*rows)[entry.second]);
    for (size_t i : unvalued) sorted.push_back((*rows)[i]);
    // Swaps only the contents: the vector object is still the one the caller handed in, so
    // pointers to it remain valid.
    rows->swap(sorted);
}

// Sorts by the clicked column and shows the rows again. Columns with a fixed record field go
// through SortRows, and any other column except Miscellaneous is sorted by its tag values. The
// order argument is Qt's, 0 for ascending and 1 for descending.
void ResultsListTreeView::onColumnClicked(int logicalIndex, int order) {
    if (settingResults || !columns || logicalIndex < 0 || static_cast<size_t>(logicalIndex) >= columns->size()) return;
    const std::string& name = (*columns)[static_cast<size_t>(logicalIndex)].name;
    // Fixed columns are recognised by header text, not by key, so a changed title must be changed
    // here too or the click takes the tag path. Codes are already doubled for SortRows: "Tags" is
    // 6, and descending makes it 7.
    static const std::pair<const char*, int> fixed[] = {
        {"Vorlet ID", 0}, {"Vorlet Type", 2}, {"Vorlet Subtype", 4}, {"Tags", 6}, {"Blocks", 8}};
    int sortCode = -1;
    for (const auto& [fixedName, code] : fixed) {
        if (name == fixedName) sortCode = code + (order != 0 ? 1 : 0);
    }
    if (sortCode >= 0) {
        {
            WaitCursor wait;
            SortRows(rows, sortCode);
        }
        // The vector was reordered behind the model's back. A new model and empty caches keep rows
        // and texts together.
        SetResults(owner, domain, rows, columns);
        return;
    }
    if (name == "Miscellaneous") {
        // There is no sort for this column, so the rows are shown again in their present order.
        SetResults(owner, domain, rows, columns);
        return;
    }
    const size_t count = rows ? rows->size() : 0;
    // A tag sort reads a value from the pod for each row, so the user is asked first for long
    // lists. The fixed columns need no lookup and no question.
    if (count > kTagSortQuestionRows) {
        const QMessageBox::StandardButton answer = Ui::ShowMessageBox(
            this, QStringLiteral("Sorting on %1").arg(QString::fromStdString(name)),
            QStringLiteral("There are %1 items in this list. Are you sure you want to do this?")
                .arg(static_cast<qulonglong>(count)),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    {
        // The inner block ends the wait cursor before the list is rebuilt, and it starts only
        // after the question has been answered.
        WaitCursor wait;
        SortByTagColumn(logicalIndex, order != 0);
    }
    SetResults(owner, domain, rows, columns);
}

void ResultsListTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // A change of selection ends the choice of all rows. If 1000 of 5000 rows are loaded and one
    // is deselected after Select All, actions cover the 999 still selected.
    allChosen = false;
    QTreeView::selectionChanged(selected, deselected);
}

void ResultsListTreeView::on_actionSelect_All_triggered() {
    selectAll();
    // Must follow selectAll(), which can call selectionChanged and so clear the flag. Qt selects
    // only the rows loaded so far; the flag extends the choice to the rest.
    allChosen = true;
}

// ---- cell texts ----

QString ResultsListTreeView::CellText(const QModelIndex& index) {
    // The row is checked against the vector as it is now, so a model that still counts removed
    // rows gets a placeholder instead of reading past the end.
    const VorletRecord* record = RowAt(index.row());
    if (!record || index.column() < 0 || static_cast<size_t>(index.column()) >= columnKeys.size())
        return QStringLiteral("???");
    switch (columnKeys[static_cast<size_t>(index.column())]) {
    case ResultColumn::Id: return QString::fromStdString(VorletIdToText(record->id));
    case ResultColumn::Type: return TypeText(record->type);
    case ResultColumn::Subtype:
        return SubtypeText(record->type, record->subtype, record->ListKind());
    case ResultColumn::Miscellaneous: return MiscText(index.row(), *record);
    case ResultColumn::Tags: return PlainNumber(record->tagCount);
    case ResultColumn::Blocks: return GroupedNumber(record->blockCount);
    // Keys other than the fixed ones are tag ids.
    default: return TagValueText(index.row(), index.column(), *record);
    }
}

QString ResultsListTreeView::TypeText(uint16_t type) {
    Pod* pod = CurrentPod();
    if (!pod) return QStringLiteral("???");
    // The name is fetched once per type and then reused for each row of that type, until
    // SetResults clears the caches.
    auto found = typeNames.find(type);
    if (found != typeNames.end()) return found->second;
    return typeNames.emplace(type, QString::fromStdString(pod->Names().TypeName(type))).first->second;
}

QString ResultsListTreeView::SubtypeText(uint16_t type, uint16_t subtype, uint16_t listKind) {
    Pod* pod = CurrentPod();
    if (!pod) return QString();
    // A record list is named by its list kind, not its subtype. It has to bypass the cache, which
    // is keyed by subtype and would give every such list the name of the first one.
    if (type == VorletTypes::Set && subtype == SetSubtypes::RecordList)
        return QString::fromStdString(pod->Names().ListKindName(listKind));
    // Each type has its own cache, because subtype numbers are looked up together with their type.
    // The modulo keeps the index inside the array.
    TextCache& cache = subtypeNames[TypeFlagToIndex(type) % subtypeNames.size()];
    auto found = cache.find(subtype);
    if (found != cache.end()) return found->second;
    return cache.emplace(subtype, QString::fromStdString(pod->Names().SubtypeName(type, subtype))).first->second;
}

QString ResultsListTreeView::MiscText(int row, const VorletRecord& record) {
    Pod* pod = CurrentPod();
    if (!pod) return QString();
    // Keyed by row number, so an entry holds only while the record stays at that row; SetResults
    // empties the cache after a sort.
    auto found = miscTexts.find(row);
    if (found != miscTexts.end()) return found->second;
    return miscTexts.emplace(row, MiscTextOf(pod, record)).first->second;
}

QString ResultsListTreeView::TagValueText(int row, int column, const VorletRecord& record) {
    Pod* pod = CurrentPod();
    if (!pod || column < 0 || static_cast<size_t>(column) >= columnKeys.size()) return QString();
    TextCache& cache = tagValueCaches[static_cast<size_t>(column)];
    auto found = cache.find(row);
    if (found != cache.end()) return found->second;
    // Only the low 32 bits of the key, the tag number, are passed to the pod.
    std::unique_ptr<Value> value =
        pod->GetTagValue(record.id, static_cast<uint32_t>(columnKeys[static_cast<size_t>(column)]));
    // A missing value is looked up again at the next paint: it may be attached meanwhile.
    if (!value) return QString();
    // The text is kept and the value itself is freed on return. An empty text from an existing
    // value is cached too, unlike a missing value.
    return cache.emplace(row, QString::fromStdString(value->ToText(nullptr))).first->second;
}
