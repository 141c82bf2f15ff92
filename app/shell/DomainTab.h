#pragma once
// The main-window page of one domain: the domain's pods on the left, the sub-tabs of the
// user's profile on the right, the current pod, and the refresh of the pods.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Domain.h"

class BrowserTab;
class Pod;
class QAbstractItemModel;
class QAction;
class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QSettings;
class QSplitter;
class QTabWidget;
class UpdatePodInfoThread;
class VorletBrowser;
struct DomainEntry;
struct PodEntry;
struct ProgressControls;

struct TabInfo {
    QString label;
    int32_t tabID = 0;
    bool visible = false;  // in the "End User" list
};

// One sub-tab kind, in creation order.
struct SubTabKind {
    const char* label;
    const char* text;
    int32_t tabID;
    const char* toolTip;  // null: none
};
constexpr int kSubTabKinds = 19;
extern const std::array<SubTabKind, kSubTabKinds> kSubTabTable;

class DomainTab : public QWidget {
    Q_OBJECT
public:
    DomainTab(QWidget* parent, VorletBrowser* mainWindow, DomainEntry* entry,
              ProgressControls* controls);
    // Stops the refresh, destroys the sub-tabs, then the Domain handles with their pods.
    ~DomainTab() override;

    void AddListener(DomainEventListener* listener);
    void RemoveListener(DomainEventListener* listener);

    // "TabLists": the default "End User" list and "CurrentProfile" = "End User".
    static void WriteDefaultProfile(QSettings& settings);
    void ReadCurrentProfile(QSettings& settings);

    // The domain name in the current pod's header; empty without a current pod.
    QString CurrentDomainName() const;

    // Opens (or, when already open, wraps) the entry's pod and lists it; null when it failed,
    // with *reason (when given) telling why.
    QListWidgetItem* OpenPod(PodEntry* entry, QListWidget* list, bool loadConfig,
                             QString* reason = nullptr);
    bool LoadPods(QListWidget* list, Pod* excluded);
    void NotifyPodOpened(Pod* pod);
    void UpdatePodItem(QListWidgetItem* item);
    void UpdateCurrentPodItem();
    // After a flush of pod: when it failed, a box titled "Flush" gives the engine's reason.
    // A failure already shown for this pod is shown again only when always is set (the
    // user asked for the flush), so a timed refresh does not repeat it every tick. False
    // when the flush failed.
    bool CheckFlush(Pod& pod, bool always);
    // Ends the update thread and waits for it; idempotent.
    void StopUpdates();

    QTabWidget* FunctionTabs() const { return functionTabs; }
    QListWidget* PodListWidget() const { return podList; }
    BrowserTab* SubTab(int position) const { return subTabs[position]; }
    // Every built sub-tab, in table order (positions whose tab is not built are left out).
    std::vector<BrowserTab*> SubTabs() const;
    const std::vector<std::unique_ptr<TabInfo>>& TabInfos() const { return tabInfos; }
    Domain* CurrentDomain() const { return currentDomain; }
    Domain** CurrentDomainSlot() { return &currentDomain; }
    DomainEntry* Entry() const { return entry; }
    VorletBrowser* MainWindow() const { return mainWindow; }
    const QString& CurrentProfile() const { return currentProfile; }
    uint64_t NextDomainId() const { return domainId; }
    uint8_t NextPodNumber() const { return podNumber; }

public Q_SLOTS:
    void UpdateTabs(int index);
    void listPodSelectionChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void on_checkBox_MonitorPerformance_clicked();
    void onUpdatePodInfo();

    void on_actionCreatePod_triggered();
    void on_actionHidePod_triggered();
    void on_actionDestroyPod_triggered();
    void on_actionProperties_triggered();
    void on_actionCheck_triggered();
    void on_actionCopy_To_triggered();
    void on_actionView_Cached_Vorlets_triggered();
    void on_actionView_Cached_DB_Tables_triggered();
    void on_actionFlush_To_Disk_triggered();
    void on_actionSet_Search_Limit_triggered();

private:
    void BuildForm();
    void BuildSubTabs(ProgressControls* controls);
    void ShowLoadFailure(const PodEntry& entry, const QString& reason);
    // Why a medium must not be opened or made for this entry; empty when it may.
    QString RefuseMedium(const PodEntry& entry) const;
    Domain* CurrentItemDomain() const;

    VorletBrowser* mainWindow;
    std::vector<std::unique_ptr<TabInfo>> tabInfos;
    std::unique_ptr<UpdatePodInfoThread> updateThread;
    std::vector<DomainEventListener*> listeners;
    QString currentProfile;
    QStringList visibleLabels;
    Domain* currentDomain = nullptr;
    QAbstractItemModel* tagsModel = nullptr;
    std::array<BrowserTab*, kSubTabKinds> subTabs{};
    uint64_t domainId = 0;
    uint8_t podNumber = 1;
    DomainEntry* entry;
    bool destroying = false;
    // The flush failure last shown per pod; a pod whose flush succeeds leaves it.
    std::map<const Pod*, std::string> shownFlushFailures;

    QSplitter* splitter = nullptr;
    QListWidget* podList = nullptr;
    QCheckBox* monitorPerformance = nullptr;
    QTabWidget* functionTabs = nullptr;
};
