/*
 * Serves a view's member rows to Qt in growing portions: rowCount reports only what has been
 * fetched so far, and fetchMore raises that number as the view asks for more. The rows stay in the
 * view, and data reads them and their type and subtype texts from there on each call. Since total
 * is a snapshot of the view's row count, a change to the rows must be followed by a reset or a new
 * model.
 */
#include "ui/queries/sets/SetMemberModel.h"

#include <algorithm>

#include "app/shell/ShellIcons.h"
#include "engine/values/VorletId.h"
#include "ui/queries/sets/SetMemberTreeView.h"

SetMemberModel::SetMemberModel(SetMemberTreeView* view)
    : QAbstractTableModel(view), view(view), cellFont(QStringLiteral("Courier New"), 9) {
    total = static_cast<int>(view->Rows().size());
}

int SetMemberModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fetched;
}

int SetMemberModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

bool SetMemberModel::canFetchMore(const QModelIndex&) const {
    return fetched < total;
}

void SetMemberModel::fetchMore(const QModelIndex&) {
    // With 2500 rows, three fetches bring 1000, 1000 and 500; after that n is 0 and no insertion
    // is announced.
    const int n = std::min(total - fetched, kPortion);
    if (n <= 0) return;
    // The last index is inclusive, so the first 1000 rows are announced as 0 to 999.
    beginInsertRows(QModelIndex(), fetched, fetched + n - 1);
    fetched += n;
    endInsertRows();
    Q_EMIT numberPopulatedSignal(n);
}

QVariant SetMemberModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= total) return QVariant();
    const std::vector<SetMemberRow>& rows = view->Rows();
    // Checked against the live rows as well, because they may have become fewer since total was
    // taken.
    if (static_cast<size_t>(index.row()) >= rows.size()) return QVariant();
    const SetMemberRow& row = rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return QString::fromStdString(VorletIdToText(row.record.id));
        case 1: return view->TypeText(row.record.type);
        case 2: return view->SubtypeText(row.record.type, row.record.subtype);
        case 3: return row.name ? QString::fromStdString(row.name->ToText(nullptr)) : QString();
        default: return QVariant();
        }
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(VorletRecordIcon(row.record)) : QVariant();
    case Qt::FontRole:
        return cellFont;
    default:
        return QVariant();
    }
}

QVariant SetMemberModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    switch (section) {
    case 0: return QStringLiteral("VorletID");
    case 1: return QStringLiteral("Type");
    case 2: return QStringLiteral("Subtype");
    case 3: return QStringLiteral("Name");
    default: return QVariant();
    }
}

void SetMemberModel::onResetModel() {
    beginResetModel();
    total = static_cast<int>(view->Rows().size());
    fetched = 0;
    endResetModel();
}

void SetMemberModel::onClearModel() {
    beginResetModel();
    total = 0;
    columns = 0;
    fetched = 0;
    endResetModel();
}
