#pragma once
// Reorders the columns of a result set or table: selected columns move up or down one place
// per press, as a block, and stop at the ends. After OK the records come back in the new
// order with display orders 1..n. GUI thread only.

#include <QDialog>
#include <vector>

#include "engine/values/ColumnRecord.h"

class QTreeWidget;

class OrderDBColumnsDlg : public QDialog {
    Q_OBJECT
public:
    OrderDBColumnsDlg(const std::vector<ColumnRecord>& columns, QWidget* parent = nullptr);

    // The records in the order shown (renumbered after OK).
    const std::vector<ColumnRecord>& Columns() const { return columns; }

    void done(int result) override;

public Q_SLOTS:
    void on_moveUpButton_clicked();
    void on_moveDownButton_clicked();

private:
    // Moves the selected items one row (-1 up, +1 down) unless one of them is at that end.
    void MoveSelected(int step);
    void MoveRecord(uint32_t number, int step);

    std::vector<ColumnRecord> columns;
    QTreeWidget* treeWidget_Columns = nullptr;
};
