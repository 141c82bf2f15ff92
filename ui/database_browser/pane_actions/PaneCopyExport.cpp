// Copy, export, chart, display and delete actions of a pane.

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <algorithm>
#include <set>
#include <unordered_set>

#include "app/common/FileDialog.h"
#include "app/common/MessageBox.h"
#include "app/common/OverwriteFileDlg.h"
#include "app/common/WaitCursor.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportOptions.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/ActivityScope.h"
#include "engine/platform/Status.h"
#include "engine/values/Value.h"
#include "import_export/table_export/ExportThread.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "ui/database_browser/pane_actions/PaneSelection.h"
#include "ui/database_browser/pane_actions/TabPaneOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/ShiftQuery.h"
#include "app/common/UnreadRowsBox.h"
#include "ui/tags_values/values/ChartsDlg.h"

namespace {

// Copies, exports, charts, displays or deletes what is selected in a result pane. Copy and export
// first settle whether whole columns or single cells are meant, ask for a format, and let the
// result set write the text; whole-column exports go to a background thread instead. Charting and
// displaying turn selected cells into values that carry the keys of their rows. Deleting works on
// row keys or on single cells and ends by rebinding the pane. Failed reads are gathered in a
// Status or a ColumnReads watch and reported, so that a partial copy, chart or display is refused
// instead of being passed on as complete.
constexpr uint16_t kEngineEvent = 128;
// Applies to copying with everything selected; other selections are copied without a row limit.
constexpr uint64_t kCopyRowLimit = 100000;

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// A pane without a selection model counts as having nothing selected, so callers may use the model
// once this has returned true.
bool HasSelection(const DBQueryTreeView& pane) {
    return pane.selectionModel() && !pane.selectionModel()->selectedIndexes().isEmpty();
}

// The pointers stay valid just as long as the vector they were taken from, which must outlive the
// dialog or view that receives them.
std::vector<Value*> Borrowed(const std::vector<std::unique_ptr<Value>>& values) {
    std::vector<Value*> raw;
    raw.reserve(values.size());
    for (const auto& value : values) raw.push_back(value.get());
    return raw;
}

// The set's columns a write of numbers (none: every column) reads.
void WatchColumns(const Database::DBResultSet& set, const std::vector<int>& numbers, Ui::ColumnReads* reads) {
    // An empty list stands for all columns, as it does for the export. Positions 0 to
    // ColumnCount() - 1 are translated into column numbers, and the second loop then has nothing
    // to do.
    if (numbers.empty()) {
        for (uint16_t position = 0; position < set.ColumnCount(); ++position)
            reads->Watch(set.FindColumn(set.GetColumnNumber(position)));
    }
    for (int number : numbers) reads->Watch(set.FindColumn(number));
}

}  // namespace

// Has three ways to end. True means text holds the copy; false with text set means the text is a
// message for the user; false with empty text means the format dialog was cancelled, the pane had
// no set or selection model, or a read failed. The last case alone sets refused, and the user has
// then been told.
bool TabPaneOperations::WriteSelectionText(DBQueryTreeView& pane, const QString& title, QString* text,
                                           uint64_t* cellCount, bool* refused) {
    text->clear();
    *cellCount = 0;
    *refused = false;
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return false;
    // Stays null when whole columns are selected, and the null pointer is what WriteText receives
    // in place of a cell list.
    std::unique_ptr<std::vector<Database::CellPosition>> cells;
    if (!PaneSelection::WholeColumns(pane)) {
        cells = PaneSelection::SelectedCells(pane);
        if (!cells) {
            *text = QStringLiteral("Nothing selected.");
            return false;
        }
    }
    FormatTypeDlg format(false, false, &pane);
    if (format.exec() != QDialog::Accepted) return false;
    std::vector<int> numbers;
    QStringList names;
    PaneSelection::ChosenColumns(pane, cells.get(), &numbers, &names, false);
    // The header is built with the same delimiter and column names as the rows, so the two line
    // up.
    std::unique_ptr<ExportOptions> options = format.MakeExportOptions();
    options->header = format.GetHeader(true, QString::fromStdString(set->Name()), names, format.GetValueDelimiter())
                          .toStdString();
    options->maxRows = pane.AllSelected() ? kCopyRowLimit : UINT64_MAX;
    std::string out;
    Ui::ColumnReads reads;
    {
        WaitCursor wait;
        // The columns must be watched before the write. WriteText returns a cell count and no
        // error, so a read that fails on the way can be learned from the watch alone.
        WatchColumns(*set, numbers, &reads);
        *cellCount = set->WriteText(&out, options.get(), numbers, cells.get());
    }
    // The partial output stays in the local string and text remains empty, so the caller has
    // nothing to put on the clipboard.
    if (Ui::RefuseUnreadRead(&pane, title, reads.Failure())) {
        *cellCount = 0;
        *refused = true;
        return false;
    }
    *text = QString::fromStdString(out);
    return true;
}

void TabPaneOperations::CopyToClipboard(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Copy to Clipboard");
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) return Inform(&pane, title, QStringLiteral("Failed to initialize clipboard."));
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return;
    const QModelIndexList indexes = pane.selectionModel()->selectedIndexes();
    // A lone cell skips the format dialog and is copied as plain text with one value per line: a
    // cell of three values gives three lines. A single index may also be part of a whole-column
    // selection, which takes the formatted path below.
    if (indexes.size() == 1 && !PaneSelection::WholeColumns(pane)) {
        const int number = set->GetColumnNumber(static_cast<uint16_t>(indexes.front().column()));
        std::vector<std::unique_ptr<Value>> values;
        Platform::Status unread;
        set->GetValuesAt(number, static_cast<uint32_t>(indexes.front().row()), &values, &unread);
        // Leaves before the clipboard is touched, so its earlier content survives a failed read.
        if (Ui::RefuseUnreadRead(&pane, title, unread)) return;
        QStringList lines;
        for (const auto& value : values) lines.append(QString::fromStdString(value->ToText(nullptr)));
        clipboard->setText(lines.join(QLatin1Char('\n')));
        return Inform(&pane, title, QStringLiteral("Values in 1 cell copied"));
    }
    QString text;
    uint64_t cells = 0;
    bool refused = false;
    if (WriteSelectionText(pane, title, &text, &cells, &refused)) {
        clipboard->setText(text);
        Inform(&pane, title, QStringLiteral("Values in %1 cells copied").arg(cells));
    } else if (!text.isEmpty()) {
        // Text after a false result is a message such as "Nothing selected."; a cancel or a
        // refused read leaves it empty, and no further box appears.
        Inform(&pane, title, text);
    }
}

void TabPaneOperations::CopySqlToClipboard(DBQueryTreeView&) {
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(QStringLiteral("Not Yet Implemented"));
}

void TabPaneOperations::ExportToFile(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Export to File");
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return;
    std::unique_ptr<std::vector<Database::CellPosition>> cells;
    const bool wholeColumns = PaneSelection::WholeColumns(pane);
    if (!wholeColumns) {
        cells = PaneSelection::SelectedCells(pane);
        if (!cells) return Inform(&pane, title, QStringLiteral("Nothing selected"));
    }
    FormatTypeDlg format(false, true, &pane);
    if (format.exec() != QDialog::Accepted) return;
    const QString setName = QString::fromStdString(set->Name());
    // The two strings are joined as they are, so the extension has to bring its own dot.
    QString proposal = setName + format.GetFileExtension();
    if (tab.MainWindow()) proposal = tab.MainWindow()->defaultExportFolder + QLatin1Char('/') + proposal;
    const QStringList chosen = Ui::ChooseFile(&pane, Ui::FileDialogKind::SaveFile,
                                              QStringLiteral("Export Results to File"), proposal,
                                              format.GetFileFilter(), true);
    if (chosen.isEmpty() || chosen.front().isEmpty()) return;
    const QString fileName = chosen.front();
    // Carries the choice between a new file and an addition to an existing one; it decides both
    // the header asked for and the file mode of the cell export.
    bool firstPart = true;
    if (QFileInfo::exists(fileName)) {
        OverwriteFileDlg overwrite(fileName, &pane);
        if (overwrite.exec() != QDialog::Accepted) return;
        // Overwriting removes the old file first and gives up if that fails. Declining to
        // overwrite keeps the file and appends to it, so what follows is no longer a first part.
        if (overwrite.GetOverwrite()) {
            if (!overwrite.RemoveFileWithRetry()) return;
        } else {
            firstPart = false;
        }
    }
    std::vector<int> numbers;
    QStringList names;
    PaneSelection::ChosenColumns(pane, cells.get(), &numbers, &names, true);
    std::unique_ptr<ExportOptions> options = format.MakeExportOptions();
    const QString header = format.GetHeader(firstPart, setName, names, format.GetValueDelimiter());
    // Without splitting, -1 takes the place of a row limit per file.
    options->maxRowsPerFile = format.IsSplit() ? format.MaxRowsPerFile() : -1;
    // Whole columns can be long, so they are written by a thread and this method returns at once.
    // With everything selected an empty list is passed, standing for all columns. The header
    // travels as its own argument because the thread takes it together with the set.
    if (wholeColumns) {
        WaitCursor wait;
        // Only the chosen columns go, under a header of their names.
        StartColumnExport(pane, fileName, header, std::move(options),
                          pane.AllSelected() ? std::vector<int>{} : numbers);
        return;
    }
    // From here on cells is set, since the whole-column case has returned.
    options->header = header.toStdString();
    uint64_t written = 0;
    Ui::ColumnReads reads;
    {
        ActivityScope activity(pane.GetPod(), "ExportToFile", kEngineEvent);
        WaitCursor wait;
        Database::ExportProgress progress;
        WatchColumns(*set, numbers, &reads);
        written = set->SaveToFile(fileName.toStdString(), options.get(), numbers, cells.get(),
                                  firstPart ? Database::ExportFileMode::CreateNew : Database::ExportFileMode::Append,
                                  &progress);
        ShowTiming(activity.ElapsedMs());
    }
    // Cells that did not read went out empty: the file is no copy of them.
    if (Ui::RefuseUnreadRead(&pane, title, reads.Failure())) return;
    Inform(&pane, title, QStringLiteral("Successfully wrote %L1 cells.").arg(written));
}

void TabPaneOperations::StartColumnExport(DBQueryTreeView& pane, const QString& fileName, const QString& header,
                                          std::unique_ptr<ExportOptions> options, std::vector<int> columns) {
    Database::DBResultSet* set = pane.ResultSet();
    auto* thread = new ExportThread(&tab, fileName, {{set, header}}, std::move(options), std::move(columns));
    // The set is in use until the thread has ended: it may not be deleted, replaced or freed.
    tab.Services().UseResultSet(set);
    // Recorded before the thread starts, so that the entry is already there when its end is
    // reported.
    RunningExport running;
    running.thread = thread;
    running.id = thread;
    running.set = set;
    exports.push_back(running);
    // The pointer serves as a mere identity for finding the entry again, so the handler need not
    // touch the thread object through it. With the tab as context the handler runs on the tab's
    // thread, and the connection goes away with the tab. It is made before start(), or a very
    // short export could finish unnoticed.
    const void* id = thread;
    QObject::connect(thread, &QThread::finished, &tab, [this, id] { ExportEnded(id); });
    thread->start();
}

void TabPaneOperations::ChartSelected(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!HasSelection(pane) || !set) return;
    // Duplicates stay: two cells of one value chart as two entries of the same count.
    std::vector<std::unique_ptr<Value>> values;
    Platform::Status unread;
    {
        WaitCursor wait;
        for (const QModelIndex& index : pane.selectionModel()->selectedIndexes()) {
            const int number = set->GetColumnNumber(static_cast<uint16_t>(index.column()));
            std::unique_ptr<Value> value = set->GetValueAt(number, static_cast<uint32_t>(index.row()), &unread);
            // Stops at the first failed read, so the status still holds that failure when it is
            // checked after the loop.
            if (!unread.IsOk()) break;
            if (!value) continue;
            // The value's own keys are replaced by those of all rows in this result that hold it,
            // and their number becomes the charted count. A value found in 3 rows gets a count of
            // 3, even if just one of its cells was selected.
            value->MutableKeys().clear();
            set->GetKeysOfValue(number, value.get(), true, &unread);
            if (!unread.IsOk()) break;
            value->SetRefCount(static_cast<uint32_t>(value->Keys().size()));
            values.push_back(std::move(value));
        }
    }
    if (Ui::RefuseUnreadRead(&pane, QStringLiteral("Chart Selected"), unread)) return;
    // The chart works on borrowed pointers; values is declared earlier and so outlives it.
    ChartsDlg chart(QStringLiteral("Selected Values"), Borrowed(values), QStringList(), 0xFFFF, nullptr);
    chart.exec();
}

void TabPaneOperations::DisplaySelectedItems(DBQueryTreeView& pane, bool onlyThisResult) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!HasSelection(pane) || !set) return;
    const QModelIndexList indexes = pane.selectionModel()->selectedIndexes();
    // A pivot cell stands for a group of source rows, so its selection is resolved to the keys of
    // those rows and shown from the source set. The shared pointer keeps the source alive
    // meanwhile.
    if (std::shared_ptr<Database::DBResultSet> source = set->PivotSource()) {
        std::vector<uint64_t> keys;
        for (const QModelIndex& index : indexes) {
            const auto row = static_cast<uint32_t>(index.row());
            const uint64_t key = row < set->RowCount() ? set->RowKeys()[row] : 0;
            // Pivot cells are numbered row by row, with row keys counting from 1. With 4 columns,
            // key 3 and column 1 give (3 - 1) * 4 + 1 = 9. The row's key is used instead of its
            // place in the grid, so the cell is found whatever order the rows are in.
            const int64_t cell = (static_cast<int64_t>(key) - 1) * set->ColumnCount() + index.column();
            const std::vector<uint64_t>& cellKeys = set->GetPivotCellKeys(static_cast<int>(cell));
            keys.insert(keys.end(), cellKeys.begin(), cellKeys.end());
        }
        if (!keys.empty()) ShowPivotCellRows(pane, *source, keys);
        return;
    }
    std::vector<std::unique_ptr<Value>> values;
    QString columnName;
    Platform::Status unread;
    {
        WaitCursor wait;
        for (const QModelIndex& index : indexes) {
            const int number = set->GetColumnNumber(static_cast<uint16_t>(index.column()));
            // Set anew for each cell, so with several columns selected the last one visited gives
            // the name.
            columnName = PaneSelection::ColumnName(pane, number);
            std::unique_ptr<Value> value = set->GetValueAt(number, static_cast<uint32_t>(index.row()), &unread);
            if (!unread.IsOk()) break;
            if (!value) continue;
            value->MutableKeys().clear();
            // The flag decides whether the keys are limited to the rows of this result or taken
            // from all rows holding the value; the two menu commands differ in this.
            set->GetKeysOfValue(number, value.get(), onlyThisResult, &unread);
            if (!unread.IsOk()) break;
            values.push_back(std::move(value));
        }
    }
    const QString title = onlyThisResult ? QStringLiteral("Display Selected Items (Filtered)")
                                         : QStringLiteral("Display Selected Items (All)");
    if (Ui::RefuseUnreadRead(&pane, title, unread)) return;
    ViewValueRows(pane, *set, Borrowed(values), columnName, onlyThisResult, ResultGrid::ShiftHeld());
}

void TabPaneOperations::DeleteAllTableRows(DBQueryTreeView& pane) {
    const auto answer = Ui::ShowMessageBox(&pane, QStringLiteral("Remove all rows"),
                                           QStringLiteral("This will destroy all data in the table. Continue?"),
                                           QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes || !pane.Table()) return;
    ActivityScope activity(pane.GetPod(), "DeleteTableRows", kEngineEvent);
    WaitCursor wait;
    pane.Table()->DeleteAllRows();
    pane.Table()->Flush(false);
    // The shown set lets go of the keys too: no rows of empty cells remain.
    if (Database::DBResultSet* set = pane.ResultSet()) {
        // A copy is needed: DeleteKeys shrinks the set's own key list, and a reference to that
        // list would change while it is being walked. The false keeps the call to the shown set,
        // the table having been emptied above.
        const std::vector<uint64_t> keys = set->RowKeys();
        set->DeleteKeys(keys, false);
    }
    ShowTiming(activity.ElapsedMs());
}

// Removes the rows from the shown set and, on Yes, from the table as well; No leaves the table
// alone. The keys must not be a reference to the set's own list, which changes during the call.
void TabPaneOperations::DeleteRowsByKeys(DBQueryTreeView& pane, const std::vector<uint64_t>& keys) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const auto answer = Ui::ShowMessageBox(&pane, QStringLiteral("Also remove selected rows from table?"),
                                           QStringLiteral("This will destroy %L1 rows in the table.").arg(keys.size()),
                                           QMessageBox::Warning,
                                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Anything other than a plain Yes or No, such as a closed box, is treated as Cancel.
    if (answer == QMessageBox::Cancel || (answer != QMessageBox::Yes && answer != QMessageBox::No)) return;
    ActivityScope activity(pane.GetPod(), "DeleteResultSetRows", kEngineEvent);
    Platform::Status unread;
    {
        WaitCursor wait;
        set->DeleteKeys(keys, answer == QMessageBox::Yes, &unread);
        // The table is flushed just when its rows were to be removed; dropping rows from the
        // result alone gives it nothing to write.
        if (answer == QMessageBox::Yes && pane.Table()) pane.Table()->Flush(false);
    }
    ShowTiming(activity.ElapsedMs());
    // Comes after the deletion and undoes nothing; it tells the user that some data could not be
    // read on the way.
    Ui::RefuseUnreadRead(&pane, QStringLiteral("Delete Rows"), unread);
}

// Chooses by row count. If the set has as many rows as its table, the table is emptied in one go;
// if a filter left 40 of 1000, those 40 keys are deleted singly. The keys are copied for the call
// because the set's own list shrinks during it.
void TabPaneOperations::DeleteEverythingSelected(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    if (set->Table() && set->RowCount() == set->Table()->RowCount())
        DeleteAllTableRows(pane);
    else
        DeleteRowsByKeys(pane, std::vector<uint64_t>(set->RowKeys()));
}

// The pane is rebound first and the signal sent last, so listeners find the grid, the entry and
// the table list already renewed.
void TabPaneOperations::RebuildAfterDelete(DBQueryTreeView& pane, bool refreshEntry) {
    Database::DBResultSet* set = pane.ResultSet();
    pane.SetResultSet(set);
    if (refreshEntry) RefreshEntry(set);
    tab.onUpdateTableList();
    Q_EMIT pane.updateResultSetSignal();
}

void TabPaneOperations::DeleteSelectedRows(DBQueryTreeView& pane) {
    if (!pane.selectionModel()) return;
    Database::DBResultSet* set = pane.ResultSet();
    if (pane.AllSelected() && set) {
        DeleteEverythingSelected(pane);
    } else if (set && HasSelection(pane)) {
        std::vector<uint64_t> keys;
        // The selection lists cells, not rows, so a row turns up once for each selected column.
        // Three columns selected in rows 4 and 7 give six indexes but two keys, and the prompt
        // then states the right number of rows.
        std::unordered_set<int> seen;
        for (const QModelIndex& index : pane.selectionModel()->selectedIndexes()) {
            if (!seen.insert(index.row()).second) continue;
            const auto row = static_cast<uint32_t>(index.row());
            keys.push_back(row < set->RowCount() ? set->RowKeys()[row] : 0);
        }
        DeleteRowsByKeys(pane, keys);
    }
    // Reached after a declined prompt too; the pane is then simply bound to the same set again.
    RebuildAfterDelete(pane, true);
}

void TabPaneOperations::DeleteSelectedItems(DBQueryTreeView& pane) {
    if (!pane.selectionModel()) return;
    Database::DBResultSet* set = pane.ResultSet();
    // With everything selected whole rows are deleted, under the prompts of that path, instead of
    // going cell by cell.
    if (pane.AllSelected()) {
        DeleteEverythingSelected(pane);
    } else if (HasSelection(pane)) {
        const auto answer = Ui::ShowMessageBox(
            &pane, QStringLiteral("Remove selected items"),
            QStringLiteral("This will destroy all the selected items in the table. Continue?"), QMessageBox::Warning,
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes && set && pane.Table()) {
            ActivityScope activity(pane.GetPod(), "DeleteSelected", kEngineEvent);
            WaitCursor wait;
            // Collects the columns that really lost a cell. Their flags are worked out after the
            // loop, once per column, because only then is it settled which cells still hold
            // several values; 500 deleted cells of one column cost one refresh.
            std::set<int> changed;
            for (const QModelIndex& index : pane.selectionModel()->selectedIndexes()) {
                const auto row = static_cast<uint32_t>(index.row());
                const uint64_t key = row < set->RowCount() ? set->RowKeys()[row] : 0;
                const int number = set->GetColumnNumber(static_cast<uint16_t>(index.column()));
                if (pane.Table()->DeleteCell(key, number)) changed.insert(number);
            }
            for (int number : changed) set->RefreshMultiValueFlags(number);
            ShowTiming(activity.ElapsedMs());
        }
    }
    RebuildAfterDelete(pane, false);
}
