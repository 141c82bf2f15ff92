#include "app/common/TagDelegate.h"

#include <QComboBox>
#include <QCompleter>
#include <QTableWidget>
#include <memory>
#include <vector>

#include "engine/objects/Pod.h"
#include "engine/values/Value.h"

TagDelegate::TagDelegate(QWidget* owner, Pod* pod, int valueColumn, QTableWidget* table)
    : QItemDelegate(nullptr), owner(owner), pod(pod), valueColumn(valueColumn), table(table) {}

QWidget* TagDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (index.column() != valueColumn) return QItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    QTableWidgetItem* nameItem = table ? table->item(index.row(), 0) : nullptr;
    const uint32_t tagNumber =
        nameItem ? static_cast<uint32_t>(nameItem->data(Qt::UserRole).toULongLong() & 0xFFFFFFFFu) : 0;
    if (pod && tagNumber != 0) {
        std::vector<std::unique_ptr<Value>> values;
        pod->GetTagValues(tagNumber, values, 0, nullptr);
        for (const auto& value : values) {
            if (value) combo->addItem(QString::fromStdString(value->ToText(nullptr)));
        }
    }
    connect(combo, &QComboBox::editTextChanged, this, &TagDelegate::tagValueChanged);
    connect(combo, &QComboBox::textActivated, this, &TagDelegate::itemActivated);
    return combo;
}

void TagDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (index.column() != valueColumn || !combo) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // Starting from the cell's own text keeps an edit that only opens and closes the editor
    // from replacing the value with the first listed one.
    combo->setEditText(index.data(Qt::DisplayRole).toString());
}

void TagDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (index.column() != valueColumn || !combo) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, combo->currentText(), Qt::EditRole);
}

namespace {

// The owner is reached by slot name so this delegate needs no dialog header; an owner
// without the slot is left alone.
void CallOwnerSlot(QWidget* owner, const char* slot, const char* signature) {
    if (owner && owner->metaObject()->indexOfSlot(signature) >= 0) QMetaObject::invokeMethod(owner, slot);
}

}  // namespace

void TagDelegate::tagValueChanged(const QString&) { CallOwnerSlot(owner, "ResetUpdate", "ResetUpdate()"); }

void TagDelegate::itemActivated(const QString&) { CallOwnerSlot(owner, "UpdateFoundCount", "UpdateFoundCount()"); }
