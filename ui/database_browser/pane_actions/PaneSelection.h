#pragma once
// What a pane's selection stands for, as the copy, export and save actions read it:
// everything ("Select All"), whole columns ("Select Column(s)") or the picked cells.
// GUI thread only.

#include <QStringList>
#include <memory>
#include <vector>

#include "engine/database/CellPosition.h"

class DBQueryTreeView;

namespace PaneSelection {

// One entry per selected index, ordered by column position; null when nothing is
// selected (or the pane has no selection model).
std::unique_ptr<std::vector<Database::CellPosition>> SelectedCells(const DBQueryTreeView& pane);

// The columns an output writes: every position with "Select All", the chosen positions
// after "Select Column(s)", else the distinct positions of cells, ascending. Numbers and
// names come back in that order; cutAtComma keeps each name up to its first ",".
void ChosenColumns(const DBQueryTreeView& pane, const std::vector<Database::CellPosition>* cells,
                   std::vector<int>* numbers, QStringList* names, bool cutAtComma);

// Whole columns or everything are selected (the cell list is then not used).
bool WholeColumns(const DBQueryTreeView& pane);

// The name of column number in the pane's set ("" without a set).
QString ColumnName(const DBQueryTreeView& pane, int number);

}  // namespace PaneSelection
