#pragma once
// Stand-in for the tag-value delegate of the tags subsystem, with its constructor: in the
// value column an editable combo box of the values the row's tag already has in the pod.
// When the owner has the slots ResetUpdate and UpdateFoundCount (the query dialog), typing
// calls the first and picking an entry the second. A typed text that does not read as the
// row's tag type is refused with a box and leaves the cell as it was. The real delegate
// replaces this file.

#include <QItemDelegate>

class Pod;
class QTableWidget;

class TagDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // No QObject parent: the owner installs it on the table and deletes it.
    TagDelegate(QWidget* owner, Pod* pod, int valueColumn, QTableWidget* table);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

public Q_SLOTS:
    void tagValueChanged(const QString& text);
    void itemActivated(const QString& text);

private:
    QWidget* owner;
    Pod* pod;
    int valueColumn;
    QTableWidget* table;
};
