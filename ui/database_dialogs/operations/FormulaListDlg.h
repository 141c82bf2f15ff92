#pragma once
// A table of formulas per row group: one row per value of a grouping column, and for each
// number column the formulas the user ticks in ChooseFormulasDlg (asked in the constructor).
// Everything is computed in the constructor; the caller then runs the dialog to show it.
// GUI thread only; the workers never touch a widget.

#include <QDialog>
#include <vector>

#include "engine/platform/Status.h"
#include "ui/database_dialogs/operations/FormulaGroupTable.h"

class QTableWidget;
class TagColumn;
class Value;

class FormulaListDlg : public QDialog {
    Q_OBJECT
public:
    // groups: values of the grouping column, each carrying the keys of the rows holding it,
    // in the order shown; columns: the number columns, in the order shown. Both borrowed for
    // the constructor only.
    FormulaListDlg(const QString& title, const QString& groupColumnName, const std::vector<Value*>& groups,
                   const std::vector<TagColumn*>& columns, QWidget* parent = nullptr);

    // Threads the computation ran on (0 when nothing was computed).
    uint32_t ThreadsUsed() const { return threadsUsed; }
    // Why the table is empty: a number column did not read (Ok otherwise). The caller then
    // shows the box instead of the dialog.
    const Platform::Status& ReadFailure() const { return readFailure; }

    // Headers, group texts ("value [rows]") and the computed cells of rows into table. GUI
    // thread, after the computation has finished.
    static void FillTable(QTableWidget* table, const QString& groupColumnName, const std::vector<Value*>& groups,
                          const std::vector<TagColumn*>& columns, const FormulaChoice& formulas,
                          const std::vector<FormulaGroupRow>& rows);

private:
    QTableWidget* tableWidget = nullptr;
    uint32_t threadsUsed = 0;
    Platform::Status readFailure;
};
