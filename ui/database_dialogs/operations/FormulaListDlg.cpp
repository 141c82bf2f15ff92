/*
 * Asks which formulas to show, computes them for every group and fills a table, all while the
 * dialog is being constructed. FormulaGroupTable::Compute delivers one slot of finished texts per
 * group, and FillTable places them by position under the headers. The table stays empty when there
 * are no columns, the choice is cancelled or a column does not read; only the last sets
 * readFailure.
 */
#include "ui/database_dialogs/operations/FormulaListDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/common/FormRows.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/Value.h"
#include "engine/values/WorkQueue.h"
#include "ui/database_dialogs/operations/ChooseFormulasDlg.h"
#include "ui/database_dialogs/operations/FormulaGroupTable.h"

namespace {

// The order, column by column and then SUM, AVG, MIN, MAX, must match the order in which
// FormulaGroupTable pushes its cells, because nothing else ties a cell to its header.
QStringList HeaderLabels(const QString& groupColumnName, const std::vector<TagColumn*>& columns,
                         const FormulaChoice& formulas) {
    QStringList labels{groupColumnName};
    for (TagColumn* column : columns) {
        const QString name = QString::fromStdString(column->Name());
        if (formulas.sum) labels << QStringLiteral("SUM (%1)").arg(name);
        if (formulas.avg) labels << QStringLiteral("AVG (%1)").arg(name);
        if (formulas.min) labels << QStringLiteral("MIN (%1)").arg(name);
        if (formulas.max) labels << QStringLiteral("MAX (%1)").arg(name);
    }
    return labels;
}

}  // namespace

FormulaListDlg::FormulaListDlg(const QString& title, const QString& groupColumnName,
                               const std::vector<Value*>& groups, const std::vector<TagColumn*>& columns,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FormulaListDlg"));
    // Set before the dialog is shown, since setWindowFlags hides a visible widget.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    tableWidget = Named(new QTableWidget(this), "tableWidget", QStringLiteral("List of available formulas"));
    layout->addWidget(tableWidget);
    if (columns.empty()) return;

    ChooseFormulasDlg chooser;
    // Leaves threadsUsed at 0 and readFailure Ok, as having no columns does.
    if (chooser.exec() != QDialog::Accepted) return;
    const FormulaChoice formulas = chooser.GetFormulas();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<FormulaGroupRow> rows;
    threadsUsed = FormulaGroupTable::Compute(groups, columns, formulas, WorkerThreadCount(), &rows, &readFailure);
    // Only now, with every worker joined, does the table take the results.
    if (readFailure.IsOk()) FillTable(tableWidget, groupColumnName, groups, columns, formulas, rows);
    // No return may slip in between setting and restoring the cursor, or the wait cursor would
    // stay.
    QApplication::restoreOverrideCursor();
    tableWidget->resizeColumnsToContents();
}

void FormulaListDlg::FillTable(QTableWidget* table, const QString& groupColumnName, const std::vector<Value*>& groups,
                               const std::vector<TagColumn*>& columns, const FormulaChoice& formulas,
                               const std::vector<FormulaGroupRow>& rows) {
    const QStringList labels = HeaderLabels(groupColumnName, columns, formulas);
    // The table is sized before any setItem, which ignores positions outside the current rows and
    // columns.
    table->setRowCount(static_cast<int>(groups.size()));
    table->setColumnCount(labels.size());
    table->setHorizontalHeaderLabels(labels);
    for (size_t i = 0; i < groups.size(); ++i) {
        const QString text = QStringLiteral("%1 [%2]")
                                 .arg(QString::fromStdString(groups[i]->ToText(nullptr)))
                                 .arg(groups[i]->Keys().size());
        // The table takes ownership of the items.
        table->setItem(static_cast<int>(i), 0, new QTableWidgetItem(text));
        // A group without a computed slot keeps its text and has blank cells.
        if (i >= rows.size()) continue;
        // Cells shift by one because column 0 holds the group's text. With two number columns and
        // SUM and MAX ticked, cells[2] is the second column's SUM and lands in table column 3.
        for (size_t c = 0; c < rows[i].cells.size(); ++c)
            table->setItem(static_cast<int>(i), static_cast<int>(c + 1), new QTableWidgetItem(rows[i].cells[c]));
    }
}
