#pragma once
// The Create sub-tab: the current pod's drop-zone sets, the zones of the chosen set (drops
// on them start file imports), the actions on zones, the tab's activity list (its own lines
// kept in the domain's history so a return to the pod shows them again) and the row that
// makes test objects.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/storage/ObjectTableEntry.h"

class DropZoneInfo;
class DropZoneListWidget;
class QAction;
class QComboBox;
class QLineEdit;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
struct ShellHooks;

class CreateTab : public BrowserTab {
    Q_OBJECT
public:
    CreateTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
              DomainTab* parent);
    ~CreateTab() override;

    void OnTabActivated(int index) override;

    // A drop of local paths on item's zone: starts an import of a copy of the zone's
    // settings, so the zone may be edited or deleted while the import runs. shiftUp false
    // (Shift held) clears the zone's folder switches until the zone is loaded again.
    void DropFilesOnZone(QListWidgetItem* item, std::vector<std::string> paths, bool shiftUp);
    // Lists the zones of the current set.
    void ReloadZones();

    // The file errors of the tab's imports; guarded by Mutex().
    QStringList FileErrors();

public Q_SLOTS:
    void on_pushButton_CreateVorlets_clicked();
    void on_pushButton_FindFile_clicked();
    void on_actionCreate_Drop_Zone_triggered();
    void on_actionDelete_Drop_Zone_triggered();
    void on_actionEdit_Drop_Zone_triggered();
    void on_actionRename_Drop_Zone_triggered();
    void on_actionClone_Drop_Zone_triggered();
    void on_actionClone_Drop_Zone_To_triggered();
    void on_actionCopy_Drop_Zone_To_triggered();
    void on_actionMove_Drop_Zone_To_triggered();
    void on_actionShow_Errors_triggered();
    void on_actionClear_Errors_triggered();
    void on_pushButton_CreateDropZoneList_clicked();
    void on_dropZoneListsIndexChanged(int index);
    void on_dropZoneItemDoubleClicked();
    void onAddItemToActivityList(QString podName, QString zoneName, QString text);

private:
    enum class TransferMode { Copy, Move, Clone };

    void BuildForm();
    void AddActions();
    // Appends an item for zone object id when its settings load; false otherwise.
    bool AddZoneItem(Pod* pod, VorletID id);
    // Deletes every zone, then the items.
    void ClearZoneList();
    // Deletes one item and its zone.
    void RemoveZoneItem(QListWidgetItem* item);
    static DropZoneInfo* ZoneOf(const QListWidgetItem* item);
    // The selected zone items and the current pod; "Nothing selected." under title and null
    // when no item is selected, null without a pod.
    Pod* SelectedZonesAndPod(const QString& title, QList<QListWidgetItem*>* selected);
    void RenewItem(QListWidgetItem* item, Pod* pod);
    // An activity line and the same entry in the domain's history.
    void RecordActivity(const QString& zoneName, const QString& text);
    QString PodName() const;
    // Stores a zone the drop-zone dialog made: a new trigger object named after it, with
    // its settings and tags, in the current set and the list.
    bool StoreNewZone(Pod* pod, const DropZoneInfo& zone);
    // After the dialog changed item's zone: stores its settings, its tags and, when the
    // name changed, the object's name, as a reload would show it.
    void StoreEditedZone(Pod* pod, QListWidgetItem* item, const QString& oldName);
    void TransferZones(TransferMode mode);
    // The set is opened for each change, so every change reaches the pod at once and other
    // readers (the pod dialog, a reload) see it.
    VorletID currentSetId = 0;
    int currentSetIndex = -1;
    bool setsListed = false;
    // Every listed zone; items only borrow them.
    std::vector<std::unique_ptr<DropZoneInfo>> zones;
    QStringList fileErrors;

    QComboBox* comboBox_DropZoneLists = nullptr;
    QPushButton* pushButton_CreateDropZoneList = nullptr;
    DropZoneListWidget* listWidget_DropZones = nullptr;
    QTreeWidget* treeWidget_Activities = nullptr;
    QLineEdit* lineEdit_CreateCount = nullptr;
    QLineEdit* lineEdit_StreamBlocks = nullptr;
    QLineEdit* lineEdit_TagFile = nullptr;
    QPushButton* pushButton_FindFile = nullptr;
    QLineEdit* lineEdit_TagCount = nullptr;
    QLineEdit* lineEdit_TagValueCount = nullptr;
    QPushButton* pushButton_CreateVorlets = nullptr;
    QAction* actionCreate_Drop_Zone = nullptr;
    QAction* actionEdit_Drop_Zone = nullptr;
    QAction* actionDelete_Drop_Zone = nullptr;
    QAction* actionRename_Drop_Zone = nullptr;
    QAction* actionClone_Drop_Zone = nullptr;
    QAction* actionClone_Drop_Zone_To = nullptr;
    QAction* actionMove_Drop_Zone_To = nullptr;
    QAction* actionCopy_Drop_Zone_To = nullptr;
    QAction* actionShow_Errors = nullptr;
    QAction* actionClear_Errors = nullptr;
};

// Makes sub-tab 101 a CreateTab.
void RegisterCreateTab(ShellHooks& hooks);
