/*
 * Exports stored files on a worker thread and reports the outcome to the tab that started it.
 * ExportToFiles builds the worker, ties its deletion to the finished signal and starts it, so its
 * caller gets no handle back. While run goes through the rows it counts in local variables, and it
 * takes the mutex once, at the end, to add them to the totals. The closing message is built from
 * that sum.
 */
#include "import_export/object_export/ExportToFilesThread.h"

#include <QString>
#include <algorithm>
#include <climits>

#include "app/shell/BrowserTab.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodExport.h"
#include "engine/objects/Vorlet.h"
#include "engine/platform/Status.h"
#include "engine/platform/System.h"
#include "engine/values/VorletId.h"

namespace {
constexpr uint16_t kImportExportEvent = 256;

// Progress values are ints, so a larger count is capped: 3,000,000,000 rows give 2147483647
// instead of a wrapped number.
int ProgressValue(size_t n) { return static_cast<int>(std::min<size_t>(n, INT_MAX)); }
}  // namespace

ExportToFilesThread::ExportToFilesThread(BrowserTab* owner, Pod* pod, std::unique_ptr<ExportTotals> totals,
                                         QMutex* totalsLock, const std::vector<VorletRecord>& rows,
                                         const std::string& targetFolder, bool keepOriginalPath, bool useFileName,
                                         bool skipNotImported)
    : ProgressThread(owner),
      pod(pod),
      totals(std::move(totals)),
      totalsLock(totalsLock),
      rows(rows),
      targetFolder(targetFolder),
      keepOriginalPath(keepOriginalPath),
      useFileName(useFileName),
      skipNotImported(skipNotImported) {
    // The member must be named through this: the parameter of the same name has been moved from
    // and is null here. run and Totals dereference the member unchecked.
    if (!this->totals) this->totals = std::make_unique<ExportTotals>();
}

// Blocks until run has ended, since run uses members that are destroyed right after this body.
ExportToFilesThread::~ExportToFilesThread() { wait(); }

ExportTotals ExportToFilesThread::Totals() const {
    if (!totalsLock) return *totals;
    QMutexLocker guard(totalsLock);
    return *totals;
}

void ExportToFilesThread::run() {
    if (!pod) return;
    ActivityScope scope(pod, "ExportToFiles", kImportExportEvent);
    ProgressStart(QStringLiteral(" Exporting vorlet:  %v  out of:  %L1").arg(rows.size()));
    ProgressSetMax(ProgressValue(rows.size()));
    uint32_t exported = 0;
    uint32_t errors = 0;
    uint32_t skipped = 0;
    for (const VorletRecord& row : rows) {
        // Cancelling leaves the loop, not the method, so the counts reached so far are still added
        // and reported.
        if (IsCancelled()) break;
        std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(row.id, 0, 0);
        Platform::Status why;
        if (object && skipNotImported && OriginalPathOf(object.get()).empty()) {
            ++skipped;
        } else if (object && ExportVorletToFile(object.get(), targetFolder, keepOriginalPath, useFileName, nullptr, &why)) {
            ++exported;
            ProgressUpdate(ProgressValue(exported));
        } else {
            // The done text carries only the count; the reason goes to the debug output.
            ++errors;
            Platform::DebugOutput("ExportToFiles: " + (object ? why.Message() : "object " + VorletIdToText(row.id) +
                                                                           " cannot be opened."));
        }
    }
    ExportTotals sum;
    {
        // With a null totalsLock, QMutexLocker locks nothing. The sum is copied inside the block
        // so that the reports below run without the mutex.
        QMutexLocker guard(totalsLock);
        totals->exported += exported;
        totals->errors += errors;
        totals->skipped += skipped;
        sum = *totals;
    }
    ShowTiming(static_cast<int>(std::min<uint64_t>(scope.ElapsedMs(), INT_MAX)));
    QString done = QStringLiteral("Exported %L1 Vorlets with %L2 errors.").arg(sum.exported).arg(sum.errors);
    if (sum.skipped != 0) done += QStringLiteral(" Skipped %L1 Vorlets that were not imported.").arg(sum.skipped);
    ProgressDone(done);
    HideProgressCtrlsAfter(3);
}

void ExportToFiles(BrowserTab& tab, const std::vector<VorletRecord>& rows, const std::string& folder,
                   bool keepOriginalPath, bool useFileName, bool skipNotImported) {
    auto* thread = new ExportToFilesThread(&tab, tab.GetCurrentPod(), std::make_unique<ExportTotals>(), tab.Mutex(),
                                           rows, folder, keepOriginalPath, useFileName, skipNotImported);
    // Connected before start, so that even a run that ends at once, as with a null pod, leads to
    // the deletion.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}
