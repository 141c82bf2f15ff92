#pragma once
// The delegate of the value column of a tags table (column 0 of each row holds the tag key
// under Qt::UserRole): an editable combo box offering the values the row's tag has in the
// pod, completing typed text without regard to case. In the query dialog every keystroke
// restarts its count timer and picking an entry counts at once. A text that does not read
// as the tag's type never reaches the cell: it is named in a box "Tag Value" once the edit
// has closed.

#include <QItemDelegate>

class Pod;
class QTableWidget;

class TagDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // No QObject parent: the owner installs it on the table and deletes it after the table
    // has dropped it. pod and table are borrowed.
    TagDelegate(QWidget* owner, Pod* pod, int valueColumn, QTableWidget* table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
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
