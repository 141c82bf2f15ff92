/*
 * Turns a pane's selection into cell positions, or into column numbers and names, for code that
 * writes them out. ChosenColumns tries the select-all flag first, then the column bits, and the
 * cell list last, so a caller needs SelectedCells just when WholeColumns is false. A position
 * counts the view's columns from 0, while a number is the result set's own id for a column;
 * GetColumnNumber leads from the first to the second.
 */
#include "ui/database_browser/pane_actions/PaneSelection.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <set>
#include <string>

#include "engine/database/DBResultSet.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace PaneSelection {

std::unique_ptr<std::vector<Database::CellPosition>> SelectedCells(const DBQueryTreeView& pane) {
    const QItemSelectionModel* selection = pane.selectionModel();
    if (!selection) return nullptr;
    const QModelIndexList indexes = selection->selectedIndexes();
    if (indexes.isEmpty()) return nullptr;
    auto cells = std::make_unique<std::vector<Database::CellPosition>>();
    cells->reserve(static_cast<size_t>(indexes.size()));
    for (const QModelIndex& index : indexes) {
        Database::CellPosition cell;
        cell.column = static_cast<uint16_t>(index.column());
        cell.row = static_cast<uint32_t>(index.row());
        cells->push_back(cell);
    }
    // Stable, so cells of one column keep the order selectedIndexes gave them; rows are not
    // sorted.
    std::stable_sort(cells->begin(), cells->end(),
                     [](const Database::CellPosition& a, const Database::CellPosition& b) { return a.column < b.column; });
    return cells;
}

bool WholeColumns(const DBQueryTreeView& pane) { return pane.AllSelected() || !pane.SelectedColumns().empty(); }

QString ColumnName(const DBQueryTreeView& pane, int number) {
    if (!pane.ResultSet()) return QString();
    std::string name;
    pane.ResultSet()->GetColumnName(&name, number);
    return QString::fromStdString(name);
}

void ChosenColumns(const DBQueryTreeView& pane, const std::vector<Database::CellPosition>* cells,
                   std::vector<int>* numbers, QStringList* names, bool cutAtComma) {
    // Cleared before the set is checked, so a pane without a set gives empty lists and not the
    // caller's old entries.
    numbers->clear();
    names->clear();
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    std::vector<uint16_t> positions;
    if (pane.AllSelected()) {
        for (uint16_t p = 0; p < set->ColumnCount(); ++p) positions.push_back(p);
    } else if (!pane.SelectedColumns().empty()) {
        const std::vector<bool>& bits = pane.SelectedColumns();
        for (size_t p = 0; p < bits.size(); ++p)
            if (bits[p]) positions.push_back(static_cast<uint16_t>(p));
    } else if (cells) {
        // The set drops repeats and sorts: cells in columns 3, 1, 3 give positions 1, 3.
        std::set<uint16_t> distinct;
        for (const Database::CellPosition& cell : *cells) distinct.insert(cell.column);
        positions.assign(distinct.begin(), distinct.end());
    }
    for (uint16_t position : positions) {
        const int number = set->GetColumnNumber(position);
        QString name = ColumnName(pane, number);
        if (cutAtComma) name = name.section(QLatin1Char(','), 0, 0);
        numbers->push_back(number);
        names->append(name);
    }
}

}  // namespace PaneSelection
