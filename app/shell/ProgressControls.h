#pragma once
// The status bar's one progress set, shared by every sub-tab, and the registry of the
// worker threads that report to it.

#include <QMutex>
#include <cstdint>
#include <vector>

class ProgressThread;
class QLabel;
class QProgressBar;
class QPushButton;

// Every running worker with an owner is listed here from construction to destruction.
// Cancel reaches one worker: the one whose start the bar shows (the latest started that
// is still listed). Thread-safe.
class WorkerRegistry {
public:
    void Add(ProgressThread* worker);
    void Remove(ProgressThread* worker);
    // The worker's start report reached the bar.
    void MarkShown(ProgressThread* worker);
    // The Cancel button: asks the shown worker to stop; false when none runs.
    bool CancelShown();
    // Shutdown: asks every worker to stop, then waits until each has ended.
    void CancelAndJoinAll();
    size_t Count() const;

private:
    mutable QMutex mutex;
    std::vector<ProgressThread*> workers;  // in order of registration
    std::vector<ProgressThread*> started;  // in order their start was shown
};

struct ProgressControls {
    QLabel* statusMessage = nullptr;
    QLabel* greenLabel = nullptr;
    QLabel* plainLabel = nullptr;
    QLabel* timeLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* cancelButton = nullptr;
    uint32_t id = 0;
    // Starts shown on the bar so far (GUI thread): a delayed hide checks none came since.
    uint64_t starts = 0;
    WorkerRegistry workers;
};
