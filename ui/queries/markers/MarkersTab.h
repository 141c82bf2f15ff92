#pragma once
// The Markers sub-tab: the pod's event log. Lists the markers of the checked event types in
// event-counter order with the time since the previous one; a selected marker shows how long
// ago it occurred and its distance to every other, its activity's partner highlighted.
// Creates Time markers (while activity logging is on) and deletes markers by type.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/storage/ObjectTableEntry.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;

// Milliseconds as "1.234 seconds", "1 min 0 secs", "1 hours 0 mins" or "1 days 0 hours".
QString FormatDuration(uint64_t ms);

class MarkersTab : public BrowserTab {
    Q_OBJECT
public:
    MarkersTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
               DomainTab* parent);
    ~MarkersTab() override;

    void OnTabActivated(int index) override;
    // Fills the event types once per tab (all checked), then lists.
    void LoadMarkerTypes(Pod* pod);
    void EnableCreateButton(bool enable);
    void ListMarkers();

    uint16_t EventMask() const { return eventMask; }
    QTreeWidget* MarkerList() const { return treeWidget_MarkerList; }
    QListWidget* EventList() const { return listWidget_MarkerEvents; }

public Q_SLOTS:
    void OnMarkerListItemSelectionChanged();
    void on_actionCheckAll_triggered();
    void on_actionUncheckAll_triggered();
    void OnItemChanged(QListWidgetItem* item);
    void on_pushButton_Create_clicked();
    void on_pushButton_Delete_clicked();

private:
    void BuildForm();
    void SetAllChecked(bool checked);

    uint16_t eventMask = 0xFFFF;
    bool listingSuspended = true;
    bool typesLoaded = false;
    std::vector<std::unique_ptr<MarkerRecord>> rowRecords;

    QListWidget* listWidget_MarkerEvents = nullptr;
    QPushButton* pushButton_Delete = nullptr;
    QPushButton* pushButton_Create = nullptr;
    QLabel* label = nullptr;
    QLineEdit* lineEdit_MarkersFound = nullptr;
    QTreeWidget* treeWidget_MarkerList = nullptr;
    QAction* actionCheckAll = nullptr;
    QAction* actionUncheckAll = nullptr;
};
