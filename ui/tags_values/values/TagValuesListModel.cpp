/*
 * Serves the view's value list to Qt's table view in pages instead of all at once. A reset takes
 * the current list size into total and shows no rows; Qt then asks canFetchMore and calls
 * fetchMore, which raises loaded towards total. The cells are read straight from view->Values()
 * whenever data is asked for, so nothing is copied here and the list must not change outside a
 * reset.
 */
#include "ui/tags_values/values/TagValuesListModel.h"

#include <QFont>
#include <QIcon>
#include <algorithm>

#include "engine/values/Value.h"
#include "ui/tags_values/values/ValuesTreeView.h"

TagValuesListModel::TagValuesListModel(ValuesTreeView* view, const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), view(view), headers(headers), columns(static_cast<uint32_t>(headers.size())) {
    // The static makes the registration run once per process, however many models are built.
    static const int registered = qRegisterMetaType<Value*>("Value*");
    (void)registered;
}

int TagValuesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(loaded);
}

int TagValuesListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns);
}

bool TagValuesListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && loaded < total;
}

void TagValuesListModel::fetchMore(const QModelIndex& parent) {
    // A view may ask again while it is told of the rows being inserted: that ask waits.
    if (parent.isValid() || loaded >= total || fetching) return;
    fetching = true;
    // The last page is shorter: with total 2500 the calls add 1000, 1000 and then 500 rows.
    const uint32_t n = std::min(total - loaded, kFetchRows);
    // Qt wants the inclusive last row, hence the - 1; loaded may grow only between the begin and
    // end calls.
    beginInsertRows(QModelIndex(), static_cast<int>(loaded), static_cast<int>(loaded + n - 1));
    loaded += n;
    endInsertRows();
    fetching = false;
    Q_EMIT numberPopulatedSignal(static_cast<int>(n));
}

QVariant TagValuesListModel::data(const QModelIndex& index, int role) const {
    const std::vector<Value*>& values = view->Values();
    // Both bounds are checked because loaded is the count told to Qt, while the list itself may be
    // shorter in the middle of a change.
    if (!index.isValid() || index.row() < 0 || static_cast<uint32_t>(index.row()) >= loaded ||
        static_cast<size_t>(index.row()) >= values.size())
        return QVariant();
    const Value* value = values[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0) return QStringLiteral("%L1").arg(value->RefCount());
            if (index.column() == 1) return view->CellText(*value);
            return QVariant();
        case Qt::DecorationRole:
            if (index.column() == 0) return rowIcon;
            return QVariant();
        case Qt::FontRole:
            return rowFont;
        case Qt::UserRole:
            return QVariant::fromValue(const_cast<Value*>(value));
        default:
            return QVariant();
    }
}

QVariant TagValuesListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::InitialSortOrderRole) return Qt::AscendingOrder;
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < headers.size())
        return headers[section];
    return QVariant();
}

void TagValuesListModel::onResetModel() {
    BeginReset();
    EndReset();
}

void TagValuesListModel::BeginReset() {
    beginResetModel();
    loaded = 0;
    total = 0;
}

void TagValuesListModel::EndReset() {
    loaded = 0;
    total = static_cast<uint32_t>(view->Values().size());
    endResetModel();
}
