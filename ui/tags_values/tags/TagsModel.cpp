/*
 * Holds tag rows in memory and serves them to Qt views as a flat, read-only table. A refill runs
 * BeginReset, Clear, one AddRow per tag, then EndReset, since Clear and AddRow send no change
 * signals themselves. The views then read the text back through data().
 */
#include "ui/tags_values/tags/TagsModel.h"

TagsModel::TagsModel(const QStringList& headers, QObject* parent) : QAbstractTableModel(parent), headers(headers) {}

int TagsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int TagsModel::columnCount(const QModelIndex&) const { return headers.size(); }

QVariant TagsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    // The row is tested for a negative value before the cast to size_t, which would turn -1 into a
    // huge number.
    if (role != Qt::DisplayRole || index.row() < 0 || static_cast<size_t>(index.row()) >= rows.size())
        return QVariant();
    const TagsModelRow& row = rows[static_cast<size_t>(index.row())];
    if (index.column() == 0) return QString::fromStdString(row.tagName);
    return row.value ? QString::fromStdString(row.value->ToText(nullptr)) : QString();
}

QVariant TagsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers.size())
        return QVariant();
    return headers[section];
}

Qt::ItemFlags TagsModel::flags(const QModelIndex& index) const { return QAbstractTableModel::flags(index); }

void TagsModel::Clear() { rows.clear(); }

void TagsModel::AddRow(const std::string& tagName, uint64_t tagKey, std::unique_ptr<Value> value) {
    TagsModelRow row;
    row.tagName = tagName;
    row.tagKey = tagKey;
    // The row owns its value through a unique_ptr and cannot be copied, so both the value and the
    // finished row are moved.
    row.value = std::move(value);
    rows.push_back(std::move(row));
}

uint64_t TagsModel::TagKeyAt(int row) const {
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)].tagKey : 0;
}

const Value* TagsModel::ValueAt(int row) const {
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)].value.get() : nullptr;
}
