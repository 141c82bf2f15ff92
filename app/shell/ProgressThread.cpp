/*
 * Turns report calls made in run() into signals connected to the owner's slots, and keeps the
 * worker listed for Cancel and shutdown. The constructor connects and registers; the destructor
 * waits, then unregisters.
 */
#include "app/shell/ProgressThread.h"

#include "app/shell/BrowserTab.h"
#include "app/shell/ProgressControls.h"

ProgressThread::ProgressThread(BrowserTab* owner) : QThread(owner), owner(owner) {
    // Without an owner, registry stays null and the report methods emit nothing.
    if (!owner) return;
    // Emitted from the worker's thread, so each report is queued to the GUI thread.
    connect(this, &ProgressThread::progressStartSignal, owner,
            [this, owner](const QString& format) { owner->onProgressStart(format, this); });
    connect(this, &ProgressThread::progressSetMaxSignal, owner, &BrowserTab::onProgressSetMax);
    connect(this, &ProgressThread::progressUpdateSignal, owner, &BrowserTab::onProgressUpdate);
    connect(this, &ProgressThread::progressDoneSignal, owner, &BrowserTab::onProgressDone);
    connect(this, &ProgressThread::progressErrorSignal, owner, &BrowserTab::onProgressError);
    connect(this, &ProgressThread::showTimingSignal, owner, &BrowserTab::onShowTiming);
    connect(this, &ProgressThread::showProgressCtrlsSignal, owner,
            &BrowserTab::onShowProgressCtrls);
    connect(this, &ProgressThread::hideProgressCtrlsAfterSignal, owner, &BrowserTab::onHideProgressCtrlsAfter);
    // An owner without controls still gets the reports, but the worker is not listed.
    if (ProgressControls* controls = owner->Controls()) {
        registry = &controls->workers;
        registry->Add(this);
    }
}

ProgressThread::~ProgressThread() {
    // Destroying a QThread that still runs is fatal, so the end of run() is awaited first; the
    // worker also stays listed, and can be asked to stop, until then. Members of a derived class
    // are already gone here, so a run() that uses them must have ended earlier.
    wait();
    if (registry) registry->Remove(this);
}

void ProgressThread::ProgressStart(const QString& format) {
    if (owner) Q_EMIT progressStartSignal(format);
}

void ProgressThread::ProgressSetMax(int max) {
    if (owner) Q_EMIT progressSetMaxSignal(max);
}

void ProgressThread::ProgressUpdate(int value) {
    if (owner) Q_EMIT progressUpdateSignal(value);
}

void ProgressThread::ProgressDone(const QString& text) {
    if (owner) Q_EMIT progressDoneSignal(text);
}

void ProgressThread::ProgressError(const QString& text) {
    if (owner) Q_EMIT progressErrorSignal(text);
}

void ProgressThread::ShowTiming(int ms) {
    if (owner) Q_EMIT showTimingSignal(ms);
}

void ProgressThread::ShowProgressCtrls(bool show) {
    if (owner) Q_EMIT showProgressCtrlsSignal(show);
}

// A worker asking for 5 seconds sends 5 if it ran through and 0 if it was asked to stop.
void ProgressThread::HideProgressCtrlsAfter(int seconds) {
    // Without a tab there are no controls to hide.
    if (owner) Q_EMIT hideProgressCtrlsAfterSignal(IsCancelled() ? 0 : seconds);
}
