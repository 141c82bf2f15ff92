/*
 * Shows a list of values with their reference counts, and keeps a selection flag for each value
 * next to the view's own selection. SetValues takes in a list, and the model then reads it by row,
 * so the order of the values is the order of the rows. Replacing or dropping the list happens
 * inside a model reset, since the model must not touch values that are being deleted. Each
 * reordering clears the flags, because they are matched to values by index alone. Row keys are
 * read only when a command needs them and then stay in the values.
 */
#include "ui/tags_values/values/ValuesTreeView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/common/WaitCursor.h"
#include "app/shell/Domain.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"
#include "engine/values/ValueList.h"
#include "ui/tags_values/values/CachedSizeDelegate.h"
#include "ui/tags_values/values/TagValuesListModel.h"

namespace {

// SortValues' order over borrowed pointers: types apart, NaNs last.
void SortByValue(std::vector<Value*>& values, bool ascending, bool caseSensitive) {
    if (values.empty()) return;
    // The first value's type speaks for the list here. The operator is written into the values
    // themselves and stays there after the sort.
    if (values[0]->Type() == DataType::STRING) {
        for (Value* v : values) v->SetOp(caseSensitive ? CompareOp::EqualsCaseSensitive : CompareOp::Equals);
    }
    std::sort(values.begin(), values.end(), [ascending, caseSensitive](const Value* a, const Value* b) {
        // Types keep the same order in both directions; ascending only turns the order within a
        // type.
        if (a->Type() != b->Type()) return a->Type() < b->Type();
        if (IsDoubleType(a->Type()) || a->Type() == DataType::FLOAT) {
            const double x = a->ToDouble(), y = b->ToDouble();
            const bool xNan = std::isnan(x), yNan = std::isnan(y);
            // A NaN compares false with everything, which would break the strict ordering
            // std::sort relies on. This puts NaNs last in either direction: (1, NaN) is true,
            // while (NaN, 1) and (NaN, NaN) are false.
            if (xNan || yNan) return !xNan && yNan;
            return ascending ? x < y : x > y;
        }
        // Descending swaps the operands instead of negating the result: a negated "less" would be
        // true for equal values, which std::sort does not allow.
        return ascending ? SortOrderLess(*a, *b, caseSensitive) : SortOrderLess(*b, *a, caseSensitive);
    });
}

// std::sort is not stable, so values with equal counts come out in no particular order.
void SortByCount(std::vector<Value*>& values, bool ascending) {
    if (ascending) {
        std::sort(values.begin(), values.end(), [](const Value* a, const Value* b) { return a->RefCount() < b->RefCount(); });
    } else {
        std::sort(values.begin(), values.end(), [](const Value* a, const Value* b) { return a->RefCount() > b->RefCount(); });
    }
}

}  // namespace

// These number settings hold only until SetValues brings the caller's format.
ValuesTreeView::ValuesTreeView(QWidget* parent) : QTreeView(parent) {
    numberFormat.grouping = 0;
    numberFormat.negativeInParentheses = 0;
    numberFormat.fixedDecimals = 1;
    numberFormat.decimals = 2;
    BuildForm();
}

ValuesTreeView::~ValuesTreeView() {
    // The valuesModel reads the values while it lives; it goes first.
    if (released && valuesModel) valuesModel->EndReset();
    setModel(nullptr);
    delete valuesModel;
    valuesModel = nullptr;
    // Runs last, when no model is left that could read the deleted values.
    ClearValues();
}

// The object name and the view as parent are both needed by connectSlotsByName, which looks for
// its senders among the named children.
QAction* ValuesTreeView::MakeAction(const char* objectName, const QString& text, const QString& toolTip) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(objectName));
    if (!toolTip.isEmpty()) action->setToolTip(toolTip);
    return action;
}

void ValuesTreeView::BuildForm() {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("ValuesTreeView"));
    setWindowTitle(QStringLiteral("ValuesTreeView"));
    setToolTip(QStringLiteral("A list of values"));
    resize(712, 430);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSortingEnabled(true);
    setExpandsOnDoubleClick(false);
    header()->setSortIndicatorShown(true);

    actionSelect_All = MakeAction("actionSelect_All", QStringLiteral("Select All"), QStringLiteral("Select all the values"));
    actionDisplayAnySelected = MakeAction("actionDisplayAnySelected", QStringLiteral("Display with ANY Selected..."),
                                          QStringLiteral("Display items mapped to any of the selected values"));
    actionDisplayAllSelected = MakeAction("actionDisplayAllSelected", QStringLiteral("Display with ALL Selected..."),
                                          QStringLiteral("Display items mapped to ALL the selected values"));
    actionDisplayAllSelected->setIconText(QStringLiteral("Display with ALL Selected"));
    actionView_Selected_as_Chart = MakeAction("actionView_Selected_as_Chart", QStringLiteral("View Selected as Chart..."));
    actionExport_Selected_to_File =
        MakeAction("actionExport_Selected_to_File", QStringLiteral("Export Selected To File..."));
    actionExport_All_to_File = MakeAction("actionExport_All_to_File", QStringLiteral("Export All To File..."));
    actionCopy_Selected_to_Clipboard =
        MakeAction("actionCopy_Selected_to_Clipboard", QStringLiteral("Copy Selected to Clipboard"));
    actionCopy_Selected_to_Clipboard->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    // Some windows show two lists: the key goes to the one that has the focus.
    actionCopy_Selected_to_Clipboard->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actionCopy_All_to_Clipboard = MakeAction("actionCopy_All_to_Clipboard", QStringLiteral("Copy All to Clipboard"));
    // The three editing commands start disabled and wait for SetDictionaryActionsEnabled.
    for (auto [slot, name, text] : {std::tuple<QAction**, const char*, const char*>{&actionDelete_Values, "actionDelete_Values", "Delete Selected Value(s)"},
                                    {&actionUpdate_Values, "actionUpdate_Values", "Update Selected Value(s)"},
                                    {&actionTransform_Values, "actionTransform_Values", "Transform  Selected Value(s)"}}) {
        *slot = MakeAction(name, QString::fromLatin1(text), QString::fromLatin1(text));
        (*slot)->setIconText(QString::fromLatin1(text));
        (*slot)->setEnabled(false);
    }
    actionCreate_DB_table = MakeAction("actionCreate_DB_table", QStringLiteral("Create DB table from selected"));
    actionCreate_Dictionary = MakeAction("actionCreate_Dictionary", QStringLiteral("Create Dictionary from selected"),
                                         QStringLiteral("Create a new dictionary from selected values"));
    actionAdd_Selected_to_Dictionary =
        MakeAction("actionAdd_Selected_to_Dictionary", QStringLiteral("Add Selected to Dictionary..."),
                   QStringLiteral("Add the selected values to an existing dictionary"));

    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);

    // With this policy Qt builds the context menu from the widget's own actions, so the order of
    // the addAction calls below is the order of the menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto separator = [this] {
        auto* line = new QAction(this);
        line->setSeparator(true);
        addAction(line);
    };
    addAction(actionSelect_All);
    separator();
    addActions({actionDisplayAnySelected, actionDisplayAllSelected, actionView_Selected_as_Chart});
    separator();
    addActions({actionExport_Selected_to_File, actionExport_All_to_File, actionCopy_Selected_to_Clipboard,
                actionCopy_All_to_Clipboard});
    separator();
    addActions({actionDelete_Values, actionUpdate_Values, actionTransform_Values});
    separator();
    addActions({actionCreate_DB_table, actionCreate_Dictionary, actionAdd_Selected_to_Dictionary});
    RefreshHookedActions();
    // Ties slots called on_<object name>_<signal> to the actions by name. It must come after all
    // actions exist, and a renamed action or slot loses its connection without a compile error.
    QMetaObject::connectSlotsByName(this);
}

// In ResultRows mode the display commands depend on a hook, in the other modes they are always on.
// Mode and hooks may change after construction, so SetValues calls this again for every list.
void ValuesTreeView::RefreshHookedActions() {
    const bool display = mode != ResultRows || static_cast<bool>(Hooks().showValueRows);
    actionDisplayAnySelected->setEnabled(display);
    actionDisplayAllSelected->setEnabled(display);
    actionCreate_DB_table->setEnabled(static_cast<bool>(Hooks().saveToDBTable));
}

// Runs once, from the first SetValues. A second run would connect the signals again, and each
// click or activation would be handled twice.
void ValuesTreeView::CreateModel() {
    valuesModel = new TagValuesListModel(this, {QStringLiteral("References"), QStringLiteral("Values")}, this);
    setModel(valuesModel);
    // Columns are sized to their contents: the same cells are asked for their sizes several
    // times per list, each time laying their texts out unless remembered.
    auto* sizing = new CachedSizeDelegate(this);
    sizing->Watch(valuesModel);
    sizing->SetSizedByText(true);
    setItemDelegate(sizing);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column widths are measured on a sample of about 100 rows, so a long list does not have to be
    // measured whole.
    header()->setResizeContentsPrecision(100);
    header()->setStretchLastSection(true);
    connect(this, &QAbstractItemView::activated, this, &ValuesTreeView::onActivated);
    connect(header(), &QHeaderView::sortIndicatorChanged, this, &ValuesTreeView::onColumnClicked);
    ResetModel();
}

void ValuesTreeView::ResetModel() {
    if (valuesModel) valuesModel->onResetModel();
}

// The first call binds owner and domain and creates the model; later calls ignore both arguments
// and only exchange the list. The pointers are copied, not the values: with ownsValues the view
// deletes them when the list is replaced, released or destroyed, otherwise the caller must keep
// them alive that long.
void ValuesTreeView::SetValues(QWidget* owner, Domain* domain, const QString& title, const std::vector<Value*>& values,
                               bool ownsValues, const NumberFormat& numberFormat, const QString& dateTimeFormat) {
    if (!setUp) {
        this->owner = owner;
        BindDomain(domain);
        CreateModel();
        setUp = true;
    }
    // The valuesModel must not read a list that is being dropped: it shows nothing from
    // here until its reset ends with the new list in place.
    if (valuesModel && !released) valuesModel->BeginReset();
    // After ReleaseValues the reset is already open and was not begun again. Either way exactly
    // one reset is open now, and the EndReset below closes it.
    released = false;
    // Must come before the new ownsValues is stored, since the old flag decides whether the old
    // values are deleted.
    ClearValues();
    this->ownsValues = ownsValues;
    this->values = values;
    // A new list starts with the highest reference counts on top.
    SortByCount(this->values, false);
    // A bound column's name takes precedence over the title passed in.
    this->title = column ? QString::fromStdString(column->Name()) : title;
    // Taken from the first value after sorting. An empty list leaves the previous type in place.
    if (!this->values.empty()) valueType = this->values.front()->Type();
    this->dateTimeFormat = dateTimeFormat.toStdString();
    this->numberFormat = numberFormat;
    RefreshHookedActions();
    if (valuesModel) valuesModel->EndReset();
    // A shown list takes its first rows now, as its next layout would ask: it is then laid
    // out and its columns sized once with them, not first empty and again when they come.
    if (valuesModel && isVisible() && valuesModel->canFetchMore(QModelIndex())) valuesModel->fetchMore(QModelIndex());
    ResetSelection();
    Q_EMIT updateSelectedCountSignal();
}

// Drops the values but leaves the model's reset open, so nothing reads the list until SetValues or
// the destructor closes it. The released flag keeps a second call from opening another reset.
void ValuesTreeView::ReleaseValues() {
    if (valuesModel && !released) {
        valuesModel->BeginReset();
        released = true;
    }
    ClearValues();
}

void ValuesTreeView::BindDomain(Domain* domain) {
    this->domain = domain;
    pod = domain ? domain->GetPod() : nullptr;
}

void ValuesTreeView::SetDictionaryActionsEnabled(bool enabled) {
    valueEditingEnabled = enabled;
    actionDelete_Values->setEnabled(enabled);
    actionUpdate_Values->setEnabled(enabled);
    actionTransform_Values->setEnabled(enabled);
}

// Deletes the values only if the view owns them, but empties the list in both cases, so a repeated
// call finds nothing to delete twice.
void ValuesTreeView::ClearValues() {
    if (ownsValues) {
        for (Value* v : values) DeleteValue(v);
    }
    values.clear();
}

// One flag per value, at the same index. It has to run after every change of order or length, or
// the flags would point at other values.
void ValuesTreeView::ResetSelection() {
    selected.assign(values.size(), false);
}

// The type of the list's first value chooses the date form here, not the type of the value being
// drawn.
QString ValuesTreeView::CellText(const Value& value) const {
    if (valueType == DataType::DATETIME) return QString::fromStdString(value.ToDateText(dateTimeFormat));
    return QString::fromStdString(value.ToText(&numberFormat));
}

// Returns the values in list order, however they were selected. The pointers still belong to the
// list and end with it.
void ValuesTreeView::GetSelectedValues(std::vector<Value*>& out) const {
    out.clear();
    for (size_t i = 0; i < values.size() && i < selected.size(); ++i) {
        if (selected[i]) out.push_back(values[i]);
    }
}

unsigned ValuesTreeView::SelectedCount() const {
    return static_cast<unsigned>(std::count(selected.begin(), selected.end(), true));
}

// Carries Qt's changes over into the flags: newly selected rows 2 to 4 set flags 2, 3 and 4. Only
// ranges that start at column 0 count, as one of them is enough to stand for its rows. The bounds
// test drops rows that the flags do not cover.
void ValuesTreeView::selectionChanged(const QItemSelection& selectedItems, const QItemSelection& deselectedItems) {
    auto mark = [this](const QItemSelection& ranges, bool on) {
        for (const QItemSelectionRange& range : ranges) {
            if (range.left() > 0) continue;
            for (int row = range.top(); row <= range.bottom(); ++row) {
                if (row >= 0 && static_cast<size_t>(row) < selected.size()) selected[static_cast<size_t>(row)] = on;
            }
        }
    };
    mark(selectedItems, true);
    mark(deselectedItems, false);
    Q_EMIT updateSelectedCountSignal();
    QTreeView::selectionChanged(selectedItems, deselectedItems);
}

namespace {

// Besides control characters such as tab and line feed, this rejects every byte of a non-ASCII
// UTF-8 character. True therefore also means the text is a single line; an empty text passes.
bool PrintableAscii(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) return false;
    }
    return true;
}

bool PrintableAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    }
    return true;
}

}  // namespace

bool ValuesTreeView::RowsOfOneLine(int first, int last) const {
    // A row's height is the tallest of its cells. Texts of one line in printable ASCII are
    // drawn in the row font itself, never a fallback font of other line metrics, so every
    // such row is as high as the reference count cell with its icon.
    const QLocale locale;
    // The numbers in the cells may use the locale's digits and group separator. If either lies
    // outside ASCII, as a no-break space does, no row qualifies.
    if (locale.zeroDigit() != QLatin1Char('0') || !PrintableAscii(QString(locale.groupSeparator()))) return false;
    if (first < 0 || last < first || static_cast<size_t>(last) >= values.size()) return false;
    for (int row = first; row <= last; ++row) {
        const Value& value = *values[static_cast<size_t>(row)];
        // A non-null string is tested on its stored text; everything else on the text its cell
        // would show.
        const bool plainText = valueType != DataType::DATETIME && value.Type() == DataType::STRING && !value.IsNull();
        if (plainText ? !PrintableAscii(value.Text()) : !PrintableAscii(CellText(value))) return false;
    }
    return true;
}

void ValuesTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // Rows come at the end, after a reset at row 0; one row that may differ ends the
    // shortcut for the list.
    if (!parent.isValid()) setUniformRowHeights((start == 0 || uniformRowHeights()) && RowsOfOneLine(start, end));
    // The height flag is set before the base class takes in the rows. If rows 0 to 99 qualify and
    // a later batch holds a line feed, the flag goes off and stays off until rows arrive at 0
    // again.
    QTreeView::rowsInserted(parent, start, end);
}

void ValuesTreeView::on_actionSelect_All_triggered() {
    // selectAll reaches only the rows the model has handed out so far. The flags are filled
    // afterwards for every value, so with 200 of 5000 rows fetched the selection still counts
    // 5000. The signal is then sent again with the full number.
    selectAll();
    std::fill(selected.begin(), selected.end(), true);
    Q_EMIT updateSelectedCountSignal();
}

// Sorts the values themselves, then clears the flags, which would otherwise mark whichever values
// moved into those places, and resets the model so that it reads the new order.
void ValuesTreeView::onColumnClicked(int logicalIndex, Qt::SortOrder order) {
    const bool ascending = order == Qt::AscendingOrder;
    if (logicalIndex == 0) SortByCount(values, ascending);
    if (logicalIndex == 1) SortByValue(values, ascending, true);
    ResetSelection();
    ResetModel();
}

// Fills in the keys of those values that have none yet and reports whether the read succeeded.
// Keys once loaded stay in the values, so a second display of the same selection reads nothing.
// Without a column or its links there is nothing to read, and the status is fine.
Platform::Status ValuesTreeView::LoadKeys(const std::vector<Value*>& list) {
    if (!column || list.empty() || !column->Links()) return Platform::Status();
    WaitCursor wait;
    std::vector<Value*> missing;
    for (Value* v : list) {
        if (v->Keys().empty()) missing.push_back(v);
    }
    if (missing.empty()) return Platform::Status();
    // The mark is taken before the read, so that ReadFailureSince reports only failures that
    // happened after it.
    const TagColumn::ReadMark mark = column->TakeReadMark();
    column->Links()->GetKeysForEachValue(missing, UINT32_MAX);
    const Platform::Status unread = column->ReadFailureSince(mark);
    // The keys of the blocks that did read are not the values' rows.
    if (!unread.IsOk())
        for (Value* v : missing) v->MutableKeys().clear();
    // Values whose keys were cleared count as missing again, so the next call repeats the read for
    // them.
    return unread;
}

// Pairs each selected value's locator with its reference count. The counting methods below work
// from these pairs and need no LoadKeys beforehand.
std::vector<Vorlet::LocatorCount> ValuesTreeView::SelectedLocators() const {
    std::vector<Value*> selection;
    GetSelectedValues(selection);
    std::vector<Vorlet::LocatorCount> out;
    out.reserve(selection.size());
    for (const Value* v : selection) out.push_back({v->Locator(), v->RefCount()});
    return out;
}

unsigned ValuesTreeView::CountDocuments(Platform::Status* unread) {
    // Reset first, so an early return does not leave an old failure in the caller's status.
    if (unread) *unread = Platform::Status();
    const std::vector<Vorlet::LocatorCount> selection = SelectedLocators();
    if (selection.empty() || !column || !column->Links()) return 0;
    WaitCursor wait;
    const TagColumn::ReadMark mark = column->TakeReadMark();
    const unsigned count = column->Links()->CountGroupsLinkedToAny(selection, kDocumentShift);
    // The count is returned even when the read failed, so a caller that needs the exact number
    // must look at the status as well.
    if (unread) *unread = column->ReadFailureSince(mark);
    return count;
}

// Works as CountDocuments does, but asks for the groups linked to all selected values instead of
// any of them.
unsigned ValuesTreeView::CountCommonDocuments(int, Platform::Status* unread) {
    if (unread) *unread = Platform::Status();
    const std::vector<Vorlet::LocatorCount> selection = SelectedLocators();
    if (selection.empty() || !column || !column->Links()) return 0;
    WaitCursor wait;
    const TagColumn::ReadMark mark = column->TakeReadMark();
    const unsigned count = column->Links()->CountGroupsLinkedToAll(selection, kDocumentShift);
    if (unread) *unread = column->ReadFailureSince(mark);
    return count;
}
