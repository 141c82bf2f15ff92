#pragma once
// A cell editor that offers a fixed list of values (the values of a multi-valued cell) in a
// combo box; the model receives the position of the chosen value, not its text.

#include <QItemDelegate>
#include <memory>
#include <vector>

#include "engine/values/Value.h"

class ComboBoxDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // Takes over the choices.
    explicit ComboBoxDelegate(std::vector<std::unique_ptr<Value>> choices, QObject* parent = nullptr);

    // The cell as a standard item with the model's display text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A combo box of the choices' texts, in order.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The current item is the model's edit-role data, read as an unsigned number.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The model gets the current item's position, unsigned, in the edit role.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    std::vector<std::unique_ptr<Value>> choices;
};
