/*
 * Paints and edits the value column of a tags table and leaves other columns to QItemDelegate. An
 * edit runs through createEditor, which fills a combo box from the pod, setEditorData, which puts
 * the cell's text into it, and setModelData, which writes the text back only if it changed and
 * reads as the tag's type. The tag comes from the key in column 0 of the same row. Typing and
 * picking are passed on to the owner when it is a CreateQueryDlg.
 */
#include "ui/tags_values/tags/TagDelegate.h"

#include <QComboBox>
#include <QCompleter>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/common/TypedValue.h"
#include "engine/objects/Pod.h"
#include "engine/values/Value.h"
#include "ui/queries/query/CreateQueryDlg.h"

TagDelegate::TagDelegate(QWidget* owner, Pod* pod, int valueColumn, QTableWidget* table)
    : QItemDelegate(nullptr), owner(owner), pod(pod), valueColumn(valueColumn), table(table) {}

void TagDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.column() != valueColumn) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem aligned = option;
    aligned.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    drawBackground(painter, aligned, index);
    drawDisplay(painter, aligned, aligned.rect, index.data(Qt::DisplayRole).toString());
    drawFocus(painter, aligned, aligned.rect);
}

QWidget* TagDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (index.column() != valueColumn) return QItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("tagValueEditor"));
    combo->setEditable(true);
    // The completer exists only once the combo box is editable, so setEditable must come first.
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    const QTableWidgetItem* nameItem = table ? table->item(index.row(), 0) : nullptr;
    // The cast keeps the low 32 bits of the key, the tag number. A key of 0x500000123 gives 0x123
    // here, and setModelData takes the type, 5, from the bits above. A missing item gives 0 and an
    // editor without offers.
    const auto tagNumber = static_cast<uint32_t>(nameItem ? nameItem->data(Qt::UserRole).toULongLong() : 0);
    if (pod && tagNumber != 0) {
        // Read anew for each editor, so it offers what is stored now.
        std::vector<std::unique_ptr<Value>> values;
        pod->GetTagValues(tagNumber, values, 0, nullptr);
        for (const auto& value : values) {
            if (value) combo->addItem(QString::fromStdString(value->ToText(nullptr)));
        }
    }
    // Connected after filling, because adding the first entry changes the edit text and would
    // otherwise count as typing.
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
    const QSignalBlocker quiet(combo);
    combo->setEditText(index.data(Qt::DisplayRole).toString());
}

void TagDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (index.column() != valueColumn || !combo) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = combo->currentText();
    // Unchanged text is not checked, so closing an editor raises no refusal over what the cell
    // already held.
    if (text == index.data(Qt::DisplayRole).toString()) return;
    const QTableWidgetItem* nameItem = table ? table->item(index.row(), 0) : nullptr;
    const uint64_t tagKey = nameItem ? nameItem->data(Qt::UserRole).toULongLong() : 0;
    Value ignored;
    QString refusal;
    // The parsed value is dropped; the reading only decides whether the text may be stored. On
    // refusal the cell keeps its old text.
    if (!Ui::ReadTypedValue(text, static_cast<DataType>(tagKey >> 32 & 0xFF), &ignored, &refusal)) {
        // A modal box now would take the focus from the editor, which commits it again.
        QPointer<QWidget> parent = owner ? owner : table;
        // Runs once control is back in the event loop. The QPointer turns null if the parent
        // widget is gone by then, and with the delegate as context the call is dropped if the
        // delegate is.
        QTimer::singleShot(0, this, [parent, refusal] {
            Ui::ShowTypedValueRefusal(parent, QStringLiteral("Tag Value"), refusal);
        });
        return;
    }
    model->setData(index, text, Qt::EditRole);
}

// The cast gives null for any other owner, so outside the query dialog this does nothing.
void TagDelegate::tagValueChanged(const QString&) {
    if (auto* query = qobject_cast<CreateQueryDlg*>(owner)) query->ResetUpdate();
}

// A pick that changes the text passes through tagValueChanged first, so the count here follows the
// restarted timer.
void TagDelegate::itemActivated(const QString&) {
    if (auto* query = qobject_cast<CreateQueryDlg*>(owner)) query->UpdateFoundCount();
}
