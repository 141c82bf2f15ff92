#pragma once
// The base of every sub-tab of a domain tab: knows its domain tab, the main window, the
// domain tab's current pod and the status bar's progress set, and shows its workers'
// reports there.

#include <QMutex>
#include <QString>
#include <QTabWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/Domain.h"

class DomainTab;
class Pod;
class ProgressThread;
class VorletBrowser;
struct ProgressControls;
struct VorletRecord;

class BrowserTab : public QTabWidget, public DomainEventListener {
    Q_OBJECT
public:
    // A DomainTab parent registers the tab as its listener.
    BrowserTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls,
               QWidget* parent);
    ~BrowserTab() override;

    // The pod of the current Domain, or null.
    Pod* GetCurrentPod() const;
    Domain* CurrentDomain() const { return currentDomainSlot ? *currentDomainSlot : nullptr; }
    // Shows " Time: %L1 ms" in the status bar.
    void ShowTiming(quint64 ms);

    DomainTab* GetDomainTab() const { return domainTab; }
    VorletBrowser* MainWindow() const { return mainWindow; }
    ProgressControls* Controls() const { return progressControls; }
    QMutex* Mutex() { return &mutex; }
    int TabIndex() const { return tabIndex; }
    void SetTabIndex(int index) { tabIndex = index; }
    // Builds a word index over the rows' objects in a worker, through the registered hook.
    void CreateIndexForSelection(const std::vector<VorletRecord>& rows);

    static const QString kNothingSelected;
    static const QString kNotImplemented;

public Q_SLOTS:
    void onShowProgressCtrls(bool show);
    // worker: whose start this is; the bar's Cancel then reaches that worker.
    void onProgressStart(const QString& format, ProgressThread* worker = nullptr);
    void onProgressSetMax(int max);
    void onProgressUpdate(int value);
    void onProgressError(const QString& text);
    void onProgressDone(const QString& text);
    void onShowTiming(int ms);
    // Hides the bar and Cancel after the seconds (at once for 0 or less), unless a start
    // shows on them meanwhile: a finished worker never hides the next one's progress.
    void onHideProgressCtrlsAfter(int seconds);

protected:
    // For sub-tabs: the pod they showed last, to notice a change.
    Pod* lastPod = nullptr;

private:
    DomainTab* domainTab = nullptr;
    VorletBrowser* mainWindow;
    Domain** currentDomainSlot;
    int tabIndex = -1;
    ProgressControls* progressControls;
    QMutex mutex;
};
