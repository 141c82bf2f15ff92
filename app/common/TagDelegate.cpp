#include "app/common/TagDelegate.h"

#include <QComboBox>
#include <QCompleter>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/common/TypedValue.h"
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
    const QString text = combo->currentText();
    if (text == index.data(Qt::DisplayRole).toString()) return;
    // A text that does not read as the row's tag type never reaches the cell. The box waits
    // until the edit has closed: a modal box here would take the focus from the editor,
    // which commits it once more.
    const QTableWidgetItem* nameItem = table ? table->item(index.row(), 0) : nullptr;
    const uint64_t tagId = nameItem ? nameItem->data(Qt::UserRole).toULongLong() : 0;
    const auto type = static_cast<DataType>(tagId >> 32 & 0xFF);
    Value ignored;
    QString refusal;
    if (!Ui::ReadTypedValue(text, type, &ignored, &refusal)) {
        QPointer<QWidget> parent = owner ? owner : table;
        QTimer::singleShot(0, this, [parent, refusal] {
            Ui::ShowTypedValueRefusal(parent, QStringLiteral("Tag Value"), refusal);
        });
        return;
    }
    model->setData(index, text, Qt::EditRole);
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
