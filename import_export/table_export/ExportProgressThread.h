#pragma once
// The companion of an export: shows the rows written once a second in the owner's progress
// controls, turns Cancel into the export's stop flag, and when the export says it is done
// reports its failures, "Exported: %L1" and the time.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

#include "app/shell/ProgressThread.h"
#include "engine/database/ExportRun.h"

// What an export and its companion share. Any thread.
class ExportShared {
public:
    // The writers add the rows they write whole and read the stop flag through this.
    Database::ExportProgress* Progress() { return &progress; }
    int64_t RowCount() const { return progress.rowsDone.load(); }
    void Stop() { progress.stop.store(true); }
    bool IsStopped() const { return progress.stop.load(); }

    // The export has written (or skipped) its last item; nothing is added after this.
    void Finish() { finished.store(true); }
    bool IsFinished() const { return finished.load(); }

    void AddError(const QString& text);
    QStringList Errors() const;

private:
    Database::ExportProgress progress;
    std::atomic<bool> finished{false};
    mutable QMutex mutex;
    QStringList errors;
};

class ExportProgressThread : public ProgressThread {
    Q_OBJECT
public:
    // shared outlives the thread's run.
    ExportProgressThread(BrowserTab* owner, int64_t total, ExportShared* shared);

protected:
    void run() override;

private:
    int64_t total;
    ExportShared* shared;
};
