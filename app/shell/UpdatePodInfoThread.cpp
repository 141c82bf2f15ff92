/*
 * Runs a timed loop that emits a refresh signal only after the last was handled, and ends when
 * Stop wakes it.
 */
#include "app/shell/UpdatePodInfoThread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

UpdatePodInfoThread::UpdatePodInfoThread(int intervalMs) : intervalMs(intervalMs) {}

UpdatePodInfoThread::~UpdatePodInfoThread() {
    Stop();
}

void UpdatePodInfoThread::Stop() {
    {
        QMutexLocker lock(&mutex);
        stop = true;
        wake.wakeAll();
    }
    wait();
}

void UpdatePodInfoThread::run() {
    QMutexLocker lock(&mutex);
    while (!stop) {
        // A fixed deadline keeps early wakeups from restarting the interval.
        QDeadlineTimer deadline(intervalMs);
        while (!stop && !deadline.hasExpired()) wake.wait(&mutex, deadline);
        if (stop) break;
        if (!pending.exchange(true)) Q_EMIT updatePodInfoSignal();
    }
}
