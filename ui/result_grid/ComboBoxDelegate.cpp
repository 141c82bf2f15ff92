/*
 * Draws a cell as a standard item and edits it through a combo box filled from the stored choices.
 * Data passes between editor and model as a position: setEditorData selects the item at the
 * model's edit-role number, and setModelData writes the current index back.
 */
#include "ui/result_grid/ComboBoxDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <utility>

ComboBoxDelegate::ComboBoxDelegate(std::vector<std::unique_ptr<Value>> choices, QObject* parent)
    : QItemDelegate(parent), choices(std::move(choices)) {}

void ComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    item.text = index.data(Qt::DisplayRole).toString();
    // The style draws the text only when this flag is set.
    item.features |= QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

QWidget* ComboBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QComboBox(parent);
    // A null choice still gets an empty item, so the positions after it do not shift.
    for (const std::unique_ptr<Value>& choice : choices)
        editor->addItem(choice ? QString::fromStdString(choice->ToText(nullptr)) : QString());
    return editor;
}

void ComboBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) return;
    box->setCurrentIndex(static_cast<int>(index.model()->data(index, Qt::EditRole).toUInt()));
}

void ComboBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* box = qobject_cast<QComboBox*>(editor);
    // Index -1 means no current item; cast to unsigned it would become a huge position.
    if (!box || box->currentIndex() < 0) return;
    model->setData(index, static_cast<uint>(box->currentIndex()), Qt::EditRole);
}

void ComboBoxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    editor->setGeometry(option.rect);
}
