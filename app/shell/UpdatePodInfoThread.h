#pragma once
// Asks its domain tab every interval to refresh and flush the listed pods. It only waits
// and signals; the work runs on the GUI thread. Stop() wakes it at once.

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

class UpdatePodInfoThread : public QThread {
    Q_OBJECT
public:
    explicit UpdatePodInfoThread(int intervalMs);
    ~UpdatePodInfoThread() override;

    // Ends the thread and waits for it. GUI thread.
    void Stop();
    // The tab has handled the last signal; the next one may be sent.
    void Handled() { pending.store(false); }

Q_SIGNALS:
    void updatePodInfoSignal();

protected:
    void run() override;

private:
    int intervalMs;
    QMutex mutex;
    QWaitCondition wake;
    bool stop = false;
    // One signal at a time: a busy GUI thread does not collect a queue of refreshes.
    std::atomic<bool> pending{false};
};
