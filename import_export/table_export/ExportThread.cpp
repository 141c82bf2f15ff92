/*
 * Writes a list of result sets or tables, in order, to a target file on a worker thread while a
 * companion thread shows the progress. The constructors fill the item list and count its rows on
 * the owner's thread; run then starts the companion, clears the way for the target and writes item
 * after item. The two threads meet in the shared state, which carries the row count, stop flag,
 * errors and finished flag. Marking it finished is what lets the companion end.
 */
#include "import_export/table_export/ExportThread.h"

#include <algorithm>

#include "app/shell/BrowserTab.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/platform/Env.h"
#include "engine/platform/Status.h"

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace

ExportThread::ExportThread(BrowserTab* owner, const QString& fileName,
                           std::unique_ptr<ExportOptions> options)
    : QThread(owner),
      fileName(fileName),
      options(std::move(options)),
      env(Platform::Env::Default()) {}

ExportThread::ExportThread(BrowserTab* owner, const QString& fileName, ResultSetList resultSets,
                           std::unique_ptr<ExportOptions> options, std::vector<int> columns)
    : ExportThread(owner, fileName, std::move(options)) {
    // These result sets are borrowed: the item keeps a plain pointer, so they must outlive the
    // writing.
    for (auto& [resultSet, header] : resultSets) {
        items.emplace_back();
        items.back().resultSet = resultSet;
        items.back().header = header;
        items.back().columns = columns;
    }
    MakeCompanion(owner);
}

ExportThread::ExportThread(BrowserTab* owner, const QString& fileName,
                           OwnedResultSetList resultSets, std::unique_ptr<ExportOptions> options)
    : ExportThread(owner, fileName, std::move(options)) {
    for (auto& [resultSet, header] : resultSets) {
        items.emplace_back();
        items.back().owned = std::move(resultSet);
        // Taken from the item, because the move has just emptied the list's own pointer.
        items.back().resultSet = items.back().owned.get();
        items.back().header = header;
    }
    MakeCompanion(owner);
}

ExportThread::ExportThread(BrowserTab* owner, const QString& fileName, TableList tables,
                           std::unique_ptr<ExportOptions> options)
    : ExportThread(owner, fileName, std::move(options)) {
    for (auto& [table, header] : tables) {
        items.emplace_back();
        items.back().table = std::move(table);
        items.back().header = header;
    }
    MakeCompanion(owner);
}

// Runs last in each constructor, since it needs the filled items. The row counts stored here later
// decide the split file names and which item starts the file.
void ExportThread::MakeCompanion(BrowserTab* owner) {
    int64_t total = 0;
    for (Item& item : items) {
        item.rows = item.table ? item.table->RowCount() : item.resultSet->RowCount();
        total += static_cast<int64_t>(item.rows);
    }
    // Made here, on the owner's thread, so that it can be the owner's child.
    companion = new ExportProgressThread(owner, total, &shared);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

ExportThread::~ExportThread() {
    // The stop flag comes before the wait so that an export still running can end early. Because
    // run itself waits for the companion, neither thread is running when the companion is deleted.
    shared.Stop();
    companion->RequestStop();
    wait();
    // Made after this thread as the owner's child, so the owner never deletes it first.
    delete companion;
}

void ExportThread::SetEnv(Platform::Env* env) {
    this->env = env ? env : Platform::Env::Default();
}

void ExportThread::Fail(const QString& file, const std::string& reason) {
    // Also ends the item loop in run, so later items are not written after a failure.
    failed = true;
    shared.AddError(QStringLiteral("Could not write %1: %2").arg(file, FromUtf8(reason)));
}

bool ExportThread::PrepareTarget() {
    const std::string target = fileName.toStdString();
    if (options && options->maxRowsPerFile > 0) {
        uint64_t files = 1;
        for (const Item& item : items) {
            const uint64_t perFile = static_cast<uint64_t>(options->maxRowsPerFile);
            // Rounds up, and takes the largest item rather than the sum: 250 rows at 100 per file
            // give (250 + 99) / 100 = 3, so the names ending in _2 and _3 are checked below.
            files = std::max(files, (item.rows + perFile - 1) / perFile);
        }
        std::string base;
        std::string extension;
        Database::SplitExtension(target, &base, &extension);
        for (uint64_t n = 2; n <= files; ++n) {
            const std::string name = base + "_" + std::to_string(n) + extension;
            Platform::FileInfo info;
            // A lookup that fails counts as an existing file. This check precedes the delete
            // below, so a refusal leaves the old target in place.
            if (!env->GetFileInfo(name, &info) || info.kind != Platform::FileKind::Missing) {
                shared.AddError(QStringLiteral("File %1 exists.").arg(FromUtf8(name)));
                return false;
            }
        }
    }
    if (appendToExisting) return true;
    Platform::FileInfo info;
    // A missing target, another kind of file or a failed lookup passes through, leaving any
    // problem to the write.
    if (env->GetFileInfo(target, &info) &&
        (info.kind == Platform::FileKind::Regular || info.kind == Platform::FileKind::Link) &&
        !env->DeleteFile(target)) {
        Fail(fileName, "the existing file cannot be removed");
        return false;
    }
    return true;
}

void ExportThread::WriteItem(Item& item, bool first) {
    // The options are shared by all items, so the header must be set anew before each save.
    options->header = item.header.toStdString();
    // The first item makes the file (unless appending); the export's later items go on at its end.
    const auto mode = first && !appendToExisting ? Database::ExportFileMode::CreateNew
                                                  : Database::ExportFileMode::Append;
    Platform::Status failure;
    if (item.table) {
        item.table->SaveToFile(fileName.toStdString(), options.get(), mode, shared.Progress(),
                               &failure, env);
    } else {
        item.resultSet->SaveToFile(fileName.toStdString(), options.get(), item.columns, nullptr, mode,
                                   shared.Progress(), &failure, env);
    }
    if (!failure.IsOk()) Fail(fileName, failure.Message());
}

void ExportThread::run() {
    companion->start(QThread::InheritPriority);
    if (options && PrepareTarget()) {
        bool first = true;
        // The header the caller chose for the item that starts the file.
        const QString firstHeader = items.empty() ? QString() : items.front().header;
        for (Item& item : items) {
            if (shared.IsStopped() || failed) break;
            // An item without rows makes no file, so the next one still comes first and
            // starts the file with the first item's header.
            const bool made = item.rows > 0;
            // With items of 0, 5 and 3 rows, the second still counts as first and gets the first
            // header; the third is appended under its own.
            if (first) item.header = firstHeader;
            WriteItem(item, first);
            if (made) first = false;
            // Frees each owned result set once written, rather than holding them all to the end.
            if (item.owned) item.owned.reset();
        }
    }
    // Result sets made for the export go whether they were written or skipped.
    items.clear();
    // Must come before the wait, on refused and failed exports too: the companion loops until this
    // flag is set.
    shared.Finish();
    companion->wait();
    options.reset();
}
