/*
 * Serves a flat table to the view from three counters: the rows that exist, the rows announced so
 * far and the columns. The view asks canFetchMore and then fetchMore, which raises the announced
 * count; the texts come from the owning view's cache.
 */
#include "app/tabs/LogMessageModel.h"

#include <QFont>
#include <algorithm>
#include <limits>

#include "app/tabs/LogMessageTreeView.h"

namespace {

// Qt counts in int, so a count of 3,000,000,000 is reported as 2,147,483,647 instead of turning
// negative.
int ClampToInt(uint64_t n) {
    return static_cast<int>(std::min<uint64_t>(n, std::numeric_limits<int>::max()));
}

}  // namespace

LogMessageModel::LogMessageModel(LogMessageTreeView* owner) : owner(owner) {}

int LogMessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ClampToInt(fetched);
}

int LogMessageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ClampToInt(columns);
}

QVariant LogMessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<uint64_t>(index.row()) >= total)
        return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0) return QString::number(row);
            return owner ? owner->CachedText(static_cast<size_t>(row)) : QString();
        case Qt::ToolTipRole:
            return QStringLiteral(
                       "FOR TESTING ONLY:\nThis is a sample Log list\ntool tip.\n\nMessage number:  %1")
                .arg(row);
        case Qt::FontRole:
            return QFont(QStringLiteral("Courier New"), 9);
        default:
            return {};
    }
}

QVariant LogMessageModel::headerData(int section, Qt::Orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    return QStringLiteral("Column %1").arg(section);
}

bool LogMessageModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && fetched < total;
}

void LogMessageModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    // The subtraction cannot wrap, since fetched never exceeds total. A total of 250 would arrive
    // as 100, 100 and 50 rows.
    const uint64_t n = std::min(total - fetched, kBatchRows);
    if (n == 0) return;
    // The last row is inclusive: with 100 fetched and 100 more, rows 100 to 199 are announced.
    beginInsertRows(QModelIndex(), ClampToInt(fetched), ClampToInt(fetched + n - 1));
    fetched += n;
    endInsertRows();
    Q_EMIT numberPopulatedSignal(static_cast<int>(n));
}

void LogMessageModel::onResetModel() {
    beginResetModel();
    total = 0;
    fetched = 0;
    endResetModel();
}

// No method sets the columns back to 2, so showing a log afterwards takes a new model.
void LogMessageModel::onClearModel() {
    beginResetModel();
    total = 0;
    columns = 0;
    fetched = 0;
    endResetModel();
}
