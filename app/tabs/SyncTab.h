#pragma once
// The Sync sub-tab: two pods of the domain side by side, each with the objects added,
// modified and deleted since this tab last synchronised it, and the copy of one side's
// changes into the other pod (or both ways) in batches on the GUI thread.

#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/platform/Status.h"
#include "engine/storage/ObjectTableEntry.h"

class PodTreeWidget;
class QAction;
class QPushButton;

class SyncTab : public BrowserTab {
    Q_OBJECT
public:
    SyncTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls,
            DomainTab* parent);
    ~SyncTab() override;

    // The tab loads nothing when it becomes current.
    void OnTabActivated(int) override {}

    // A tree was given a pod name by a drop (the trees accept drags only from their own
    // domain tab: the name is looked up in this domain).
    void OnPodDropped(const QString& podName, PodTreeWidget* tree);

    // Batch size of a copy of total records: total / 100, at least 1000.
    static uint64_t BatchSize(uint64_t total);

    // The copies without their confirmation: to the right pod, to the left pod, or both ways.
    void CopyToRight();
    void CopyToLeft();
    void CopyBothWays();

    // A copy's event loop is running.
    bool Copying() const { return copying; }

    PodTreeWidget* LeftTree() const { return treeWidget_SyncList_Left; }
    PodTreeWidget* RightTree() const { return treeWidget_SyncList_Right; }
    const QString& LeftName() const { return left.name; }
    const QString& RightName() const { return right.name; }
    uint64_t LeftLastSync() const { return left.lastSync; }
    uint64_t RightLastSync() const { return right.lastSync; }

public Q_SLOTS:
    void InitLists();
    void on_actionSync_Left_triggered();
    void on_actionSync_Right_triggered();
    void on_actionSync_Both_triggered();
    void on_actionSelect_Left_triggered() {}
    void on_actionSelect_Right_triggered() {}
    void on_actionSwap_Sides_triggered() {}

private:
    struct Side {
        QPointer<Domain> domain;  // the domain tab may delete it (Hide Pod)
        QString name;
        uint64_t lastSync = 0;
        std::vector<VorletRecord> created, modified, deleted;

        Pod* GetPod() const;
        uint64_t Count() const { return created.size() + modified.size() + deleted.size(); }
    };
    // Unread: a read of either pod failed for an object; the copy stopped there.
    enum class Outcome { Copied, Cancelled, Refused, Unread };

    void BuildForm();
    void SetHeaders();
    void ShowChanges();
    void FillTree(Side& side, PodTreeWidget* tree);
    // Copies every listed change of source into target's pod in batches; sum is the running
    // progress. Moves target.lastSync only when the copy ran to its end; unread gets why a
    // read stopped it.
    Outcome CopyChanges(Side& target, Side source, uint64_t batch, uint64_t& sum, Platform::Status* unread);
    // Runs the copies one direction after the other: false for left-to-right first.
    void RunCopy(bool toLeft, bool toRight);
    void SetCopying(bool on);
    Domain* FindPodItem(const QString& podName) const;

    Side left;
    Side right;
    bool copying = false;
    bool cancelled = false;

    PodTreeWidget* treeWidget_SyncList_Left = nullptr;
    PodTreeWidget* treeWidget_SyncList_Right = nullptr;
    QPushButton* pushButton_SyncRight = nullptr;
    QPushButton* pushButton_SwapSides = nullptr;
    QPushButton* pushButton_SyncBoth = nullptr;
    QPushButton* pushButton_Refresh = nullptr;
    QPushButton* pushButton_SyncLeft = nullptr;
    QAction* actionSelect_Left = nullptr;
    QAction* actionSync_Left = nullptr;
    QAction* actionSelect_Right = nullptr;
    QAction* actionSync_Right = nullptr;
    QAction* actionSync_Both = nullptr;
};
