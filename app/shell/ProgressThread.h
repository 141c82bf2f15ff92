#pragma once
// The base of every worker thread: reports start, range, progress, completion, errors and
// timing to the sub-tab that owns it, and carries its own stop flag, which Cancel or
// shutdown sets and run() polls between items.

#include <QString>
#include <QThread>
#include <atomic>

class BrowserTab;
class WorkerRegistry;

class ProgressThread : public QThread {
    Q_OBJECT
public:
    // owner null: the worker reports nothing and is not listed, so nothing cancels it.
    // Otherwise it is listed with the owner's progress controls until destroyed; the owner
    // (its QObject parent) outlives it.
    explicit ProgressThread(BrowserTab* owner);
    ~ProgressThread() override;

    // Any thread. Only this worker sees it.
    void RequestStop() { stopRequested.store(true); }
    bool IsCancelled() const { return stopRequested.load(); }

    BrowserTab* Owner() const { return owner; }

    // Reports, called from run(); each reaches the owner's slot on the GUI thread, in order.
    void ProgressStart(const QString& format);
    void ProgressSetMax(int max);
    void ProgressUpdate(int value);
    void ProgressDone(const QString& text);
    void ProgressError(const QString& text);
    void ShowTiming(int ms);
    void ShowProgressCtrls(bool show);
    // Asks the owner to hide the controls after the seconds (at once when stopped), unless
    // another worker's start shows on them by then. Returns at once: the owner keeps the
    // time, so the worker's thread ends with its work.
    void HideProgressCtrlsAfter(int seconds);

Q_SIGNALS:
    void showProgressCtrlsSignal(bool show);
    void progressStartSignal(QString format);
    void progressUpdateSignal(int value);
    void progressSetMaxSignal(int max);
    void progressErrorSignal(QString text);
    void progressDoneSignal(QString text);
    void showTimingSignal(int ms);
    void hideProgressCtrlsAfterSignal(int seconds);

private:
    BrowserTab* owner;
    WorkerRegistry* registry = nullptr;
    std::atomic<bool> stopRequested{false};
};
