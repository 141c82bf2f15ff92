/*
 * Tracks workers in two lists under one mutex. Add enters a worker, MarkShown puts it last in
 * started, and Remove takes it out of both.
 */
#include "app/shell/ProgressControls.h"

#include <QMutexLocker>
#include <algorithm>

#include "app/shell/ProgressThread.h"

namespace {

void Erase(std::vector<ProgressThread*>& list, ProgressThread* worker) {
    list.erase(std::remove(list.begin(), list.end(), worker), list.end());
}

}  // namespace

void WorkerRegistry::Add(ProgressThread* worker) {
    QMutexLocker lock(&mutex);
    workers.push_back(worker);
}

void WorkerRegistry::Remove(ProgressThread* worker) {
    QMutexLocker lock(&mutex);
    Erase(workers, worker);
    Erase(started, worker);
}

void WorkerRegistry::MarkShown(ProgressThread* worker) {
    QMutexLocker lock(&mutex);
    // A worker that is no longer listed is not put back, so started holds only workers that are
    // also in workers.
    if (std::find(workers.begin(), workers.end(), worker) == workers.end()) return;
    Erase(started, worker);
    started.push_back(worker);
}

bool WorkerRegistry::CancelShown() {
    QMutexLocker lock(&mutex);
    // With A, B and C shown in that order and C finished, C is dropped and B is asked to stop.
    while (!started.empty()) {
        ProgressThread* worker = started.back();
        if (!worker->isFinished()) {
            worker->RequestStop();
            return true;
        }
        started.pop_back();
    }
    return false;
}

void WorkerRegistry::CancelAndJoinAll() {
    std::vector<ProgressThread*> all;
    {
        // Only the copy is made under the lock; holding it while waiting would block any thread
        // that calls the registry.
        QMutexLocker lock(&mutex);
        all = workers;
    }
    // All are asked before the first wait, so they wind down together.
    for (ProgressThread* worker : all) worker->RequestStop();
    for (ProgressThread* worker : all) worker->wait();
}

size_t WorkerRegistry::Count() const {
    QMutexLocker lock(&mutex);
    return workers.size();
}
