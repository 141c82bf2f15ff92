/*
 * Shows the columns as a flat list and moves the selected ones up or down. The order lives twice,
 * in the tree's rows and in the columns vector, and the two must stay in step: row i shows
 * columns[i]. MoveSelected shifts the tree items and calls MoveRecord for each, which finds the
 * record by the column number stored in the item. Display positions are rewritten only in done(),
 * on OK.
 */
#include "ui/database_dialogs/viewer/OrderDBColumnsDlg.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"

OrderDBColumnsDlg::OrderDBColumnsDlg(const std::vector<ColumnRecord>& records, QWidget* parent)
    : QDialog(parent), columns(records) {
    setObjectName(QStringLiteral("OrderDBColumnsDlg"));
    setWindowTitle(QStringLiteral("Change Column Order"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* layout = new QHBoxLayout(this);
    treeWidget_Columns = Named(new QTreeWidget(this), "treeWidget_Columns",
                               QStringLiteral("Current order of the columns to be displayed"));
    treeWidget_Columns->setHeaderLabels({QStringLiteral("Column Name")});
    treeWidget_Columns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeWidget_Columns->setRootIsDecorated(false);
    for (const ColumnRecord& column : columns) {
        auto* item = new QTreeWidgetItem(treeWidget_Columns, {QString::fromStdString(column.Name())});
        // The number ties the row to its record in MoveRecord, which takes the first match, so
        // column numbers must be distinct within the list.
        item->setData(0, Qt::UserRole, static_cast<uint>(column.number));
    }
    layout->addWidget(treeWidget_Columns, 1);

    auto* side = new QVBoxLayout();
    auto* moveUpButton = Named(new QPushButton(QStringLiteral("Move &Up"), this), "moveUpButton",
                               QStringLiteral("Move the selected column(s) up one in the order"));
    moveUpButton->setShortcut(QKeySequence(QStringLiteral("Alt+U")));
    auto* moveDownButton = Named(new QPushButton(QStringLiteral("&Move Down"), this), "moveDownButton",
                                 QStringLiteral("Move the selected column(s) down one in the order"));
    moveDownButton->setShortcut(QKeySequence(QStringLiteral("Alt+M")));
    side->addWidget(moveUpButton);
    side->addWidget(moveDownButton);
    side->addStretch(1);
    side->addLayout(MakeOkCancelRow(this, true));
    layout->addLayout(side);
    // Connected by hand. The slot names also fit the pattern of QMetaObject::connectSlotsByName,
    // so calling that too would move the columns twice per press.
    connect(moveUpButton, &QPushButton::clicked, this, &OrderDBColumnsDlg::on_moveUpButton_clicked);
    connect(moveDownButton, &QPushButton::clicked, this, &OrderDBColumnsDlg::on_moveDownButton_clicked);
}

void OrderDBColumnsDlg::on_moveUpButton_clicked() { MoveSelected(-1); }

void OrderDBColumnsDlg::on_moveDownButton_clicked() { MoveSelected(1); }

void OrderDBColumnsDlg::MoveSelected(int step) {
    const QList<QTreeWidgetItem*> selected = treeWidget_Columns->selectedItems();
    if (selected.isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Nothing to move"), QStringLiteral("No column selected."),
                           QMessageBox::Information);
        return;
    }
    // Rows in the order they move: from the end the block moves towards, whatever the
    // order the user selected them in.
    std::vector<int> rows;
    for (QTreeWidgetItem* item : selected) rows.push_back(treeWidget_Columns->indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end());
    // With A B C D and rows 1 and 2 selected, moving down handles row 2 first: A B D C, then A D B
    // C. Taking row 1 first would put B in row 2, and the next step would move B again instead of
    // C.
    if (step > 0) std::reverse(rows.begin(), rows.end());
    const int end = step < 0 ? 0 : treeWidget_Columns->topLevelItemCount() - 1;
    // One selected item at the end stops the whole move, so the spacing within the selection is
    // kept: with rows 0 and 2 selected, moving up changes nothing.
    if (std::find(rows.begin(), rows.end(), end) != rows.end()) return;

    QList<QTreeWidgetItem*> moved;
    for (int row : rows) {
        QTreeWidgetItem* item = treeWidget_Columns->takeTopLevelItem(row);
        // The item is already out of the tree, so row + step is its final row; moving down into
        // the last row becomes an append.
        treeWidget_Columns->insertTopLevelItem(row + step, item);
        MoveRecord(item->data(0, Qt::UserRole).toUInt(), step);
        moved.append(item);
    }
    // Taking an item out of the tree drops its selection. Selecting the moved items again lets
    // repeated presses carry the same block along.
    treeWidget_Columns->clearSelection();
    for (QTreeWidgetItem* item : moved) item->setSelected(true);
}

void OrderDBColumnsDlg::MoveRecord(uint32_t number, int step) {
    const auto at = std::find_if(columns.begin(), columns.end(),
                                 [number](const ColumnRecord& c) { return c.number == number; });
    if (at == columns.end()) return;
    const auto from = at - columns.begin();
    const auto to = from + step;
    // Keeps the swap inside the vector whatever the caller passes; MoveSelected has already ruled
    // out moves past the ends.
    if (to < 0 || to >= static_cast<long>(columns.size())) return;
    std::swap(columns[static_cast<size_t>(from)], columns[static_cast<size_t>(to)]);
}

void OrderDBColumnsDlg::done(int result) {
    if (result == QDialog::Accepted) {
        // Positions count from 1, so the first record gets 1. After Cancel the records keep their
        // old positions, although Columns() still has them in the order last shown.
        for (size_t i = 0; i < columns.size(); ++i) columns[i].position = static_cast<uint16_t>(i + 1);
    }
    QDialog::done(result);
}
