#pragma once
// Writes the stored files of File objects into a folder in a worker thread (ExportToFiles),
// reporting progress, timing and totals to the tab that started it.

#include <QMutex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ProgressThread.h"
#include "engine/storage/ObjectTableEntry.h"

class BrowserTab;
class Pod;

// The figures of one export, added once at its end under the owner tab's mutex.
struct ExportTotals {
    uint32_t exported = 0;
    uint32_t errors = 0;
    uint32_t skipped = 0;  // left out for want of an original path
};

class ExportToFilesThread : public ProgressThread {
    Q_OBJECT
public:
    // pod null: the run ends at once without a report. pod must outlive the thread.
    // totalsLock guards *totals (the owner tab's mutex; may be null when there is no owner).
    // The rows and the folder are copied. skipNotImported leaves out (and counts) the objects
    // without an original path instead of writing them into the folder.
    ExportToFilesThread(BrowserTab* owner, Pod* pod, std::unique_ptr<ExportTotals> totals, QMutex* totalsLock,
                        const std::vector<VorletRecord>& rows, const std::string& targetFolder,
                        bool keepOriginalPath, bool useFileName, bool skipNotImported);
    ~ExportToFilesThread() override;

    // A copy of the totals, taken under the lock; final once the thread has finished.
    ExportTotals Totals() const;

protected:
    void run() override;

private:
    Pod* pod;
    std::unique_ptr<ExportTotals> totals;
    QMutex* totalsLock;
    std::vector<VorletRecord> rows;
    std::string targetFolder;
    bool keepOriginalPath;
    bool useFileName;
    bool skipNotImported;
};

// Writes the stored files of rows below folder in a worker that reports to tab and deletes
// itself when done; returns at once. Without a current pod the worker ends silently.
void ExportToFiles(BrowserTab& tab, const std::vector<VorletRecord>& rows, const std::string& folder,
                   bool keepOriginalPath, bool useFileName, bool skipNotImported);
