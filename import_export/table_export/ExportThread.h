#pragma once
// Writes tables or result sets one after the other into one file (or split file set) off
// the GUI thread, with an ExportProgressThread showing the rows written in the owner's
// progress controls.
//
// The save dialog has asked before a replace: an existing target file is removed once
// before the first item; later items of the export append to it. Every split-file name the
// export will write is checked first, and an existing one stops the export ("File %1
// exists.") before anything is written. A writer failure reaches the owner as "Could not
// write %1: %2" before the done text, which counts the rows written.
//
// Lifecycle: the starter calls start() and keeps no pointer; the thread deletes itself
// (deleteLater) once finished. A thread still running when its owner goes is stopped and
// waited for.

#include <QString>
#include <QThread>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/database/ExportOptions.h"
#include "import_export/table_export/ExportProgressThread.h"

class BrowserTab;

namespace Database {
class DBResultSet;
class DBTable;
}  // namespace Database

namespace Platform {
class Env;
}  // namespace Platform

class ExportThread : public QThread {
    Q_OBJECT
public:
    // Each item with the header written before it (FormatTypeDlg::GetHeader).
    using TableList = std::vector<std::pair<std::shared_ptr<Database::DBTable>, QString>>;
    using ResultSetList = std::vector<std::pair<Database::DBResultSet*, QString>>;
    using OwnedResultSetList =
        std::vector<std::pair<std::unique_ptr<Database::DBResultSet>, QString>>;

    // Result sets the caller shows: borrowed, they must outlive the thread's run. columns:
    // the column numbers written (empty: every column).
    ExportThread(BrowserTab* owner, const QString& fileName, ResultSetList resultSets,
                 std::unique_ptr<ExportOptions> options, std::vector<int> columns = {});
    // Result sets made only for this export: each is destroyed after its turn, also when a
    // Cancel skipped it.
    ExportThread(BrowserTab* owner, const QString& fileName, OwnedResultSetList resultSets,
                 std::unique_ptr<ExportOptions> options);
    ExportThread(BrowserTab* owner, const QString& fileName, TableList tables,
                 std::unique_ptr<ExportOptions> options);
    // Stops a running export and waits for it.
    ~ExportThread() override;

    // The companion, for watching its reports; valid until this thread is destroyed.
    ExportProgressThread* Companion() const { return companion; }
    // The file system the export goes through (tests inject faults); before start(). null:
    // the process's own. It must outlive the run.
    void SetEnv(Platform::Env* env);
    // Writes after what an existing file holds instead of replacing it (the user chose to
    // append); before start().
    void SetAppend(bool append) { appendToExisting = append; }

protected:
    void run() override;

private:
    struct Item {
        std::shared_ptr<Database::DBTable> table;
        Database::DBResultSet* resultSet = nullptr;
        std::unique_ptr<Database::DBResultSet> owned;
        QString header;
        uint64_t rows = 0;
        std::vector<int> columns;
    };

    ExportThread(BrowserTab* owner, const QString& fileName,
                 std::unique_ptr<ExportOptions> options);
    // Counts the rows of the items and makes the companion; the end of every constructor.
    void MakeCompanion(BrowserTab* owner);
    // Removes an existing target and refuses a split-file name that is taken; false (with
    // the reason recorded) when the export must not begin.
    bool PrepareTarget();
    void WriteItem(Item& item, bool first);
    void Fail(const QString& file, const std::string& reason);

    QString fileName;
    std::vector<Item> items;
    std::unique_ptr<ExportOptions> options;
    Platform::Env* env;
    ExportShared shared;
    ExportProgressThread* companion = nullptr;  // the owner's child; started by run(), deleted here
    bool failed = false;
    bool appendToExisting = false;
};
