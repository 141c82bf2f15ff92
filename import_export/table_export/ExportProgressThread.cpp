#include "import_export/table_export/ExportProgressThread.h"

#include <QMutexLocker>
#include <algorithm>

#include "engine/objects/ActivityScope.h"

namespace {

constexpr uint16_t kRecordEvent = 128;
constexpr int kSlicesPerSecond = 10;

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

}  // namespace

void ExportShared::AddError(const QString& text) {
    QMutexLocker lock(&mutex);
    errors << text;
}

QStringList ExportShared::Errors() const {
    QMutexLocker lock(&mutex);
    return errors;
}

ExportProgressThread::ExportProgressThread(BrowserTab* owner, int64_t total, ExportShared* shared)
    : ProgressThread(owner), total(total), shared(shared) {}

void ExportProgressThread::run() {
    ProgressStart(QStringLiteral(" Exporting:  %v"));
    ProgressSetMax(ClampToInt(total));
    ActivityScope timer(nullptr, std::string(), kRecordEvent);
    // The export says when its last item is done: a count that never reaches the total (an
    // empty export, a failed write, a Cancel) must not keep this loop alive.
    while (!shared->IsFinished()) {
        ProgressUpdate(ClampToInt(shared->RowCount()));
        for (int slice = 0; slice < kSlicesPerSecond && !shared->IsFinished(); ++slice) {
            QThread::msleep(1000 / kSlicesPerSecond);
            if (IsCancelled()) shared->Stop();
        }
    }
    for (const QString& error : shared->Errors()) ProgressError(error);
    ProgressDone(QStringLiteral("Exported: %L1").arg(static_cast<qlonglong>(shared->RowCount())));
    ShowTiming(ClampToInt(static_cast<int64_t>(timer.ElapsedMs())));
    HideProgressCtrlsAfter(3);
}
