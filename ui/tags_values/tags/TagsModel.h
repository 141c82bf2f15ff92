#pragma once
// The rows of the tag list shown in the attach-tags panes: {tag name, tag key, value}. One per
// domain tab, shared by all its pods and panes. GUI thread only.

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/Value.h"

struct TagsModelRow {
    std::string tagName;
    uint64_t tagKey = 0;  // tag number (bits 0-31), DataType (32-39), constraint bits (40-47)
    std::unique_ptr<Value> value;
};

class TagsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TagsModel(const QStringList& headers, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Column 0 the tag name, every other column the value's text.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Drops every row; the caller brackets it with beginResetModel/endResetModel.
    void Clear();
    // Takes the value over. Inside a reset the caller brackets.
    void AddRow(const std::string& tagName, uint64_t tagKey, std::unique_ptr<Value> value);
    // 0 for a row that does not exist.
    uint64_t TagKeyAt(int row) const;
    // The row's value (the model keeps it); null for a row that does not exist.
    const Value* ValueAt(int row) const;
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

private:
    std::vector<TagsModelRow> rows;
    QStringList headers;
};
