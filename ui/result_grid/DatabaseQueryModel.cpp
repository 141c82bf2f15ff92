/*
 * Serves a flat result set to a Qt item view. onResetModel takes the set and its column records,
 * works out labels, alignments and row totals, and exposes the first rows; the view then pulls
 * further rows through fetchMore. Painting goes through data, which finds the engine's column
 * number for a position and reads text and highlight values from one shared block of rows per
 * column. Those blocks, the tooltips and the alignments are caches tied to the current set, so a
 * new set has to come in through onResetModel.
 */
#include "ui/result_grid/DatabaseQueryModel.h"

#include <QBrush>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/common/WaitCursor.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/values/Value.h"
#include "ui/result_grid/ComboBoxDelegate.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/HighlightRule.h"

namespace {

// Numeric and coordinate types align right; a type not listed here, including one added later,
// aligns left.
bool IsRightAligned(DataType type) {
    switch (type) {
    case DataType::INTEGER:
    case DataType::CURRENCY:
    case DataType::DOUBLE:
    case DataType::FLOAT:
    case DataType::LATITUDE:
    case DataType::LONGITUDE:
    case DataType::ALTITUDE: return true;
    default: return false;
    }
}

// The names stand in type-code order and codes start at 1, so code 3 reads kNames[2], "INTEGER".
// Codes 0 and 14 or above give "UNKNOWN" instead of reading outside the array.
QString TypeLine(uint8_t type) {
    static const char* const kNames[] = {"CHAR",     "STRING",    "INTEGER", "BOOLEAN",  "DATETIME",
                                         "CURRENCY", "FORMULA",   "VORLET_ID", "DOUBLE", "FLOAT",
                                         "LATITUDE", "LONGITUDE", "ALTITUDE"};
    const char* name = type >= 1 && type <= 13 ? kNames[type - 1] : "UNKNOWN";
    return QStringLiteral("Type: ") + QLatin1String(name);
}

}  // namespace

DatabaseQueryModel::DatabaseQueryModel(DBQueryTreeView* view, std::shared_ptr<Database::DBTable> table,
                                       QObject* parent)
    : QAbstractTableModel(parent), view(view), table(std::move(table)) {
    cellFont.setFamily(QStringLiteral("Courier New"));
    cellFont.setPointSize(9);
}

DatabaseQueryModel::~DatabaseQueryModel() = default;

// Counts the rows handed to the view so far, not the set's total. A valid parent has no children
// because the table is flat.
int DatabaseQueryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fetchedRows);
}

int DatabaseQueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCountValue;
}

// Gives 0 for a column the set lacks or a row past its end, so callers need no range check of
// their own. The links are asked by row key, not by row position.
uint32_t DatabaseQueryModel::CellValueCount(const Database::DBResultSet& set, int number, uint32_t row) {
    TagColumn* column = set.FindColumn(number);
    if (!column || row >= set.RowCount()) return 0;
    // The set's own count is 16 bits wide; the links hold the full one.
    Vorlet::LinksVorlet* links = column->Links();
    if (links && links->Usable()) return links->Links()->CountLinks(set.RowKeys()[row]);
    return set.CountValuesAt(number, row);
}

// Reads up to kWindowRows rows of one column from first on. Fewer may come back near the end of
// the set, and count records how many, which is what Holds tests against.
void DatabaseQueryModel::FillWindow(CellWindow* window, int number, uint32_t first) const {
    std::vector<Database::DBResultSet::RowCell> cells;
    const bool multiValued = resultSet->ColumnHasMultipleValues(number);
    const uint32_t n = resultSet->GetRowCells(number, first, kWindowRows, multiValued, &cells);
    window->first = first;
    window->count = n;
    // Empty, not null: the text of a cell without a value, as a std::string converts.
    window->texts.assign(n, QString::fromStdString(std::string()));
    window->values.resize(n);
    cells.resize(n);
    std::vector<std::string> texts;
    // The texts are made while the cells still own their values; the loop below moves those values
    // out.
    resultSet->GetValueTexts(number, cells, &texts);
    for (uint32_t i = 0; i < n; ++i) {
        Database::DBResultSet::RowCell& cell = cells[i];
        // A cell with three values shows "<Multiple>(3)". A cell with a single value shows its
        // text even in a column that has multiple values elsewhere.
        if (multiValued && cell.valueCount > 1) {
            window->texts[i] = QStringLiteral("<Multiple>(%1)").arg(cell.valueCount);
        } else if (cell.value) {
            window->texts[i] = QString::fromStdString(texts[i]);
        }
        // A null value is moved as well, so a null entry marks a cell without a value for
        // HighlightBrush.
        window->values[i] = std::move(cell.value);
    }
}

const DatabaseQueryModel::CellWindow& DatabaseQueryModel::WindowOf(int position, int number, uint32_t row) const {
    if (windows.size() != static_cast<size_t>(columnCountValue)) windows.resize(static_cast<size_t>(columnCountValue));
    CellWindow& window = windows[static_cast<size_t>(position)];
    if (Holds(window, row)) return window;
    // A view paints from the top: a window starts at the row asked for, or ends at it when
    // the view scrolled up just past the one held.
    uint32_t first = row;
    // With rows 200 to 263 held, asking for row 199 loads 136 to 199, so further upward steps hit
    // the window. Row 100 is 64 or more rows away and starts a new window at 100. Near the top the
    // start stops at 0: row 30 with a window from 64 loads from 0.
    if (window.count != 0 && row < window.first && window.first - row < kWindowRows)
        first = row + 1 >= kWindowRows ? row + 1 - kWindowRows : 0;
    FillWindow(&window, number, first);
    // One queued drop serves all windows filled before it runs. Being queued, it cannot clear the
    // vector while a caller still uses the reference returned here, and Qt discards it if the
    // model is destroyed first.
    if (!dropQueued) {
        dropQueued = true;
        QMetaObject::invokeMethod(const_cast<DatabaseQueryModel*>(this), [this] { DropWindows(); },
                                  Qt::QueuedConnection);
    }
    return window;
}

void DatabaseQueryModel::DropWindows() const {
    windows.clear();
    dropQueued = false;
}

// The first matching rule in the view's order decides the colour. Background and text rules are
// kept apart by the flag, so one cell can get both.
QVariant DatabaseQueryModel::HighlightBrush(int position, int number, uint32_t row, bool background) const {
    if (!view) return QVariant();
    // The value is read only for a cell some rule may colour: most columns have none.
    const CellWindow* window = nullptr;
    for (const auto& rule : view->HighlightRules()) {
        if (rule->columnNumber != number || rule->background != background || !rule->filter) continue;
        if (!window) window = &WindowOf(position, number, row);
        Value* value = Holds(*window, row) ? window->values[row - window->first].get() : nullptr;
        // A cell without a value matches no rule, so the remaining rules need not be tried.
        if (!value) return QVariant();
        if (rule->filter->Matches(value, 1))
            return QBrush(static_cast<Qt::GlobalColor>(rule->colour), Qt::SolidPattern);
    }
    return QVariant();
}

QVariant DatabaseQueryModel::data(const QModelIndex& index, int role) const {
    // Tested against the total, not the fetched rows. The column test also keeps the position
    // inside the windows vector, which has one entry per column.
    if (!resultSet || !index.isValid() || static_cast<uint64_t>(index.row()) >= totalRows ||
        index.column() >= columnCountValue)
        return QVariant();
    const int number = resultSet->GetColumnNumber(static_cast<uint16_t>(index.column()));
    const auto row = static_cast<uint32_t>(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const CellWindow& window = WindowOf(index.column(), number, row);
        // A set that lost rows since the last reset has none to read there.
        return Holds(window, row) ? window.texts[row - window.first] : QString::fromStdString(std::string());
    }
    case Qt::FontRole: return cellFont;
    case Qt::TextAlignmentRole:
        return static_cast<size_t>(index.column()) < alignments.size() ? alignments[static_cast<size_t>(index.column())]
                                                                        : static_cast<int>(Qt::AlignLeft);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
        if (!highlightEnabled) return QVariant();
        return HighlightBrush(index.column(), number, row, role == Qt::BackgroundRole);
    default: return QVariant();
    }
}

// The value passed in is not stored. An edit request on a cell with more than one value puts a
// delegate holding that cell's values on the whole column; other cells are refused with false.
bool DatabaseQueryModel::setData(const QModelIndex& index, const QVariant&, int role) {
    if (role != Qt::EditRole || !index.isValid() || !resultSet) return false;
    const int number = resultSet->GetColumnNumber(static_cast<uint16_t>(index.column()));
    const auto row = static_cast<uint32_t>(index.row());
    if (CellValueCount(*resultSet, number, row) <= 1 || !view) return false;
    std::vector<std::unique_ptr<Value>> values;
    resultSet->GetValuesForKey(number, resultSet->RowKeys()[row], &values);
    // The view keeps the delegate; one it had on the column before is replaced.
    QAbstractItemDelegate* previous = view->itemDelegateForColumn(index.column());
    view->setItemDelegateForColumn(index.column(), new ComboBoxDelegate(std::move(values), view));
    // Setting a delegate does not delete the earlier one. Only a ComboBoxDelegate is removed, and
    // by deleteLater, since it may still be in use during this call.
    if (qobject_cast<ComboBoxDelegate*>(previous)) previous->deleteLater();
    return true;
}

QVariant DatabaseQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        if (orientation == Qt::Horizontal && section >= 0 && section < headerLabels.size())
            return headerLabels[section];
        return QVariant();
    case Qt::ToolTipRole: return BuildTooltip(section);
    // The first click on a header therefore sorts ascending.
    case Qt::InitialSortOrderRole: return static_cast<int>(Qt::AscendingOrder);
    default: return QVariant();
    }
}

bool DatabaseQueryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && incremental && fetchedRows < totalRows;
}

void DatabaseQueryModel::fetchMore(const QModelIndex& parent) {
    // This check guarantees at least one row is left, so the inclusive end of the insert range
    // below never falls before its start.
    if (!canFetchMore(parent)) return;
    // A set of 25,400 rows shows 1000 after the reset, then grows by 1000 per call until the last
    // call adds 400.
    const uint64_t n = std::min(totalRows - fetchedRows, kFetchStep);
    beginInsertRows(QModelIndex(), static_cast<int>(fetchedRows), static_cast<int>(fetchedRows + n - 1));
    fetchedRows += n;
    endInsertRows();
    Q_EMIT numberPopulatedSignal(static_cast<int>(n));
}

void DatabaseQueryModel::onResetModel(const std::vector<ColumnRecord>& columns, Database::DBResultSet* pResultSet) {
    // The held windows belong to the previous set and must go before the new one is read.
    DropWindows();
    resultSet = pResultSet;
    columnRecords = columns;
    columnCountValue = static_cast<int32_t>(columnRecords.size());
    tooltipCache.clear();
    // An empty entry means the tooltip has not been built yet.
    for (size_t i = 0; i < columnRecords.size(); ++i) tooltipCache[static_cast<int32_t>(i)] = QString();
    // Needs columnRecords and resultSet already assigned, since the label marks are looked up in
    // the set.
    BuildHeaderLabels();
    if (resultSet) {
        totalRows = resultSet->RowCount();
        columnCountValue = resultSet->ColumnCount();
    } else {
        totalRows = 0;
        columnCountValue = 0;
    }
    // A column's type is fixed between resets; the alignment is asked for every painted cell.
    alignments.clear();
    for (int32_t c = 0; resultSet && c < columnCountValue; ++c) {
        const DataType type = resultSet->GetColumnType(resultSet->GetColumnNumber(static_cast<uint16_t>(c)));
        alignments.push_back(static_cast<int>(IsRightAligned(type) ? Qt::AlignRight : Qt::AlignLeft));
    }
    // A set of 24,999 rows is handed over whole; one of 25,000 starts with the first 1000.
    incremental = totalRows >= kIncrementalFrom;
    beginResetModel();
    fetchedRows = incremental ? std::min(totalRows, kFetchStep) : totalRows;
    endResetModel();
}

void DatabaseQueryModel::onClearModel() {
    DropWindows();
    columnCountValue = 0;
    totalRows = 0;
    beginResetModel();
    fetchedRows = 0;
    endResetModel();
}

// Marks are added from the inside out: "[Name]" for multiple values, otherwise "Name*" for the
// primary key, then parentheses around either when the column has no pod, as in "(Name*)".
void DatabaseQueryModel::BuildHeaderLabels() {
    headerLabels.clear();
    for (const ColumnRecord& record : columnRecords) {
        QString label = QString::fromStdString(record.Name());
        if (resultSet) {
            const int number = static_cast<int>(record.number);
            if (resultSet->ColumnHasMultipleValues(number)) {
                label = QStringLiteral("[%1]").arg(label);
            } else if (resultSet->HasPrimaryKey() && number == resultSet->GetPrimaryKeyColumn()) {
                label += QLatin1Char('*');
            }
            TagColumn* column = resultSet->FindColumn(number);
            if (column && !column->GetPod()) label = QStringLiteral("(%1)").arg(label);
        }
        headerLabels.append(label);
    }
}

// Built on first request and kept until the next reset, so the unique-value count is taken once
// per column.
QString DatabaseQueryModel::BuildTooltip(int position) const {
    if (position < 0 || static_cast<size_t>(position) >= columnRecords.size()) return QString();
    QString& cached = tooltipCache[position];
    if (!cached.isEmpty() || !resultSet) return cached;
    WaitCursor wait;
    const ColumnRecord& record = columnRecords[static_cast<size_t>(position)];
    const int number = static_cast<int>(record.number);
    QString text;
    // Counting is skipped for a set of 1,000,000 rows or more unless it holds the whole table; the
    // tooltip then starts with the type line. %L1 writes the count with the locale's digit
    // grouping.
    if (resultSet->HoldsWholeTable() || resultSet->RowCount() < 1000000)
        text += QStringLiteral("%L1 Unique Values\n").arg(resultSet->CountUniqueValues(number));
    text += TypeLine(record.dataType);
    if (resultSet->ColumnHasMultipleValues(number)) {
        text += QStringLiteral("\nHas multiple levels");
    } else if (resultSet->HasPrimaryKey() &&
               static_cast<uint32_t>(resultSet->GetPrimaryKeyColumn()) == record.number) {
        text += QStringLiteral("\nPrimary Key");
    }
    if (record.dataType == static_cast<uint8_t>(DataType::DATETIME)) {
        TagColumn* column = resultSet->FindColumn(number);
        if (column && column->HasDateTimeFormat())
            text += QStringLiteral("\nFormat: %1").arg(QString::fromStdString(column->DateTimeFormat()));
    }
    cached = text;
    return cached;
}
