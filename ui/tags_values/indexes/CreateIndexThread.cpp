/*
 * Builds a word index over the selected objects on a background thread. CreateIndexForSelection
 * drops rows without data, asks for the settings, creates the index object and hands rows, index
 * and filter to a CreateIndexThread, which owns them from then on. The thread's run passes them to
 * an IndexRun and reports progress, timing and the outcome through the ProgressThread calls.
 */
#include "ui/tags_values/indexes/CreateIndexThread.h"

#include <QMessageBox>
#include <algorithm>
#include <limits>

#include "app/common/MessageBox.h"
#include "app/shell/BrowserTab.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/platform/Heap.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"
#include "ui/tags_values/indexes/CreateIndexDlg.h"
#include "ui/tags_values/indexes/IndexRun.h"
#include "ui/tags_values/indexes/VorletIndex.h"

namespace {

// Progress calls here are given an int, so larger counts stop at its maximum: 3,000,000,000 blocks
// become 2,147,483,647.
int ClampToInt(int64_t n) { return static_cast<int>(std::min<int64_t>(n, std::numeric_limits<int>::max())); }

}  // namespace

CreateIndexThread::CreateIndexThread(BrowserTab* owner, Pod* pod, std::vector<VorletRecord> rows,
                                     std::unique_ptr<VorletIndex> index, std::unique_ptr<ValuesFilter> filter)
    : ProgressThread(owner),
      pod(pod),
      rows(std::move(rows)),
      index(std::move(index)),
      filter(std::move(filter)),
      keyWidth(IndexRun::kKeyBlockWidth) {}

// Waits for run to end, since the members it works on are destroyed next.
CreateIndexThread::~CreateIndexThread() { wait(); }

// Works once per object: the rows are moved into the run, and the index and filter are released at
// the end.
void CreateIndexThread::run() {
    if (!pod || !index || !index->Created()) return;
    {
        ActivityScope activity(pod, "CreateIndex", MarkerEvents::Index);
        // Without a filter the limits are the full 16-bit range, so no length that fits it is
        // excluded.
        const uint16_t minLength = filter ? filter->minLength : 0;
        const uint16_t maxLength = filter ? filter->maxLength : 0xFFFF;
        IndexRun::Reports reports;
        reports.cancelled = [this] { return IsCancelled(); };
        reports.progress = [this](int64_t blocks) { ProgressUpdate(ClampToInt(blocks)); };
        IndexRun indexRun(pod, std::move(rows), index.get(), filter.get(), minLength, maxLength, reports);
        indexRun.SetKeyBlockWidth(keyWidth);
        ProgressStart(QStringLiteral(" Indexing block:  %v  out of:  %L1").arg(indexRun.TotalBlocks()));
        ProgressSetMax(ClampToInt(indexRun.TotalBlocks()));
        indexRun.Run();
        words = indexRun.WordsStored();
        ShowTiming(ClampToInt(static_cast<int64_t>(activity.ElapsedMs())));
        ProgressUpdate(ClampToInt(indexRun.BlocksRead()));
        // Running out of keys is reported as an error, yet with the count of words stored up to
        // then.
        if (indexRun.KeysExhausted()) {
            ProgressError(QStringLiteral("Index full: no file keys left. Indexed %L1 Words").arg(words));
        } else {
            ProgressDone(QStringLiteral("Indexed %L1 Words").arg(words));
        }
        HideProgressCtrlsAfter(3);
        index.reset();
        filter.reset();
    }
    // The index's block objects and the run's batches were most of the heap, and the
    // allocator would keep their memory resident for reuse.
    Platform::ReleaseFreeHeapMemory();
}

void CreateIndexForSelection(BrowserTab* owner, const std::vector<VorletRecord>& rows) {
    std::vector<VorletRecord> kept;
    for (const VorletRecord& row : rows) {
        // Objects without blocks would add nothing to index, and they would distort the count in
        // the title and the size class.
        if (row.blockCount != 0) kept.push_back(row);
    }
    if (kept.empty()) {
        Ui::ShowMessageBox(owner, QStringLiteral("Create Index"),
                           QStringLiteral("None of the selected Vorlets have any data."), QMessageBox::Information);
        return;
    }
    Pod* pod = owner ? owner->GetCurrentPod() : nullptr;
    const QString title = QStringLiteral("Create Index for %L1 selected items (with data)").arg(kept.size());
    QString defaultName;
    if (kept.size() == 1 && pod) defaultName = QString::fromStdString(pod->GetVorletName(kept.front().id));
    CreateIndexDlg dialog(pod, title, defaultName, owner);
    if (dialog.exec() != QDialog::Accepted) return;

    // The size class is taken from kept here, before the rows are moved into the thread below.
    auto index = std::make_unique<VorletIndex>(pod, dialog.IndexName().toStdString(), IndexSizeClass(kept.size()));
    if (pod && !index->Created()) {
        Ui::ShowMessageBox(owner, QStringLiteral("Create Index"),
                           QStringLiteral("The index could not be created in the pod."), QMessageBox::Information);
        return;
    }
    // The filter is read from the dialog while it still exists. The thread has no parent to delete
    // it here, so its finished signal schedules the deletion.
    auto* thread = new CreateIndexThread(owner, pod, std::move(kept), std::move(index), dialog.BuildValuesFilter());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}
