#pragma once
// The sub-tab that browses a pod's sets: the set kinds, the named sets of the chosen kind
// (with member counts and a name filter), and the members of the chosen set in two lists,
// member sets above the others, with a member filter. Activating a member set walks down,
// "<" walks back up through the Parent Folder tag. GUI thread only; pod calls are
// synchronous under a wait cursor.

#include <memory>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class SetMemberTreeView;

class SetsTab : public BrowserTab {
    Q_OBJECT
public:
    // One named set of the chosen kind.
    struct SetListEntry {
        std::unique_ptr<Value> name;  // carries the set's ID
        VorletID id = 0;
        uint32_t members = 0;
    };

    SetsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress, DomainTab* parent);
    ~SetsTab() override;

    void SetPod(Pod* pod);
    void OnTabActivated(int index) override;
    void DisplaySetMembers(VorletID set);
    // True when the set is consistent: a folder set is among its parent's members (the root,
    // named "/", is its own parent); any other record-list set has every member readable.
    static bool CheckSet(Pod* pod, VorletID set);

    VorletID CurrentSet() const { return currentSet; }
    const std::vector<VorletID>& SetIds() const { return setIds; }

public Q_SLOTS:
    void OnSetTypeSelectionChanged();
    void OnSetItemSelectionChanged();
    void on_checkBox_filterSets_clicked();
    void on_checkBox_notSets_clicked();
    void on_checkBox_filterMembers_clicked();
    void on_checkBox_notMembers_clicked();
    void on_backButton_clicked();
    void on_actionDelete_List_triggered();
    void on_actionCheck_Integrity_triggered();
    void on_actionSetProperties_triggered();
    void OnOperatorSetsChanged(int);
    void OnFilterSetsValueChanged();
    void OnTypeIndexChanged(int);
    void OnSubTypeIndexChanged(int);
    void OnNameOperatorIndexChanged(int);
    void OnNameFilterValueChanged();
    void onColumnClicked(int column);

private:
    void BuildForm();
    void ListSetTypes();
    void ApplySetsFilter();
    void ShowSets(std::vector<SetListEntry*> entries);
    void FillSetsTree();
    void SortShown(int column, bool ascending);
    void ShowStatus(const QString& text);
    VorletID ParentOf(VorletID set, bool* hasParentTag);

    Domain** domainSlot;
    Pod* pod = nullptr;
    std::vector<std::unique_ptr<SetListEntry>> allSets;
    std::vector<SetListEntry*> shownSets;
    std::vector<VorletID> setIds;
    VorletID currentSet = 0;
    bool filterSets = false;
    bool filterMembers = false;

    QTreeWidget* treeWidget_SetTypes = nullptr;
    QCheckBox* checkBox_filterSets = nullptr;
    QCheckBox* checkBox_notSets = nullptr;
    QComboBox* comboBox_operatorSets = nullptr;
    QLineEdit* lineEdit_valueSets = nullptr;
    QTreeWidget* treeWidget_Sets = nullptr;
    QPushButton* backButton = nullptr;
    QLineEdit* lineEdit_SetName = nullptr;
    SetMemberTreeView* treeView_membersSets = nullptr;
    SetMemberTreeView* treeView_membersOther = nullptr;
    QCheckBox* checkBox_filterMembers = nullptr;
    QComboBox* comboBox_filterMembersType = nullptr;
    QComboBox* comboBox_filterMembersSubType = nullptr;
    QCheckBox* checkBox_notMembers = nullptr;
    QComboBox* comboBox_FilterOperator_MemberName = nullptr;
    QLineEdit* lineEdit_FilterValue_MemberName = nullptr;
    QAction* actionDelete_List = nullptr;
    QAction* actionSetProperties = nullptr;
    QAction* actionCheck_Integrity = nullptr;
};
