#pragma once
// The list in which the user sees and acts on stored objects. It shows the caller's rows
// with the caller's columns through a ResultsListModel, sorts the rows in place when a
// header is clicked, tracks the chosen rows (the selection, or every row after "Select
// All", the unfetched ones included) and offers the context menu of actions on them.
//
// The caller owns the rows and the column list, keeps them alive while the view may show
// them, and calls SetResults again after changing them. Every read of a row is
// bounds-checked: rows may shrink under the view before the next SetResults. GUI thread
// only.

#include <QString>
#include <QTreeView>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "ui/queries/results/ResultsListModel.h"

class BrowserTab;
class Domain;
class DomainTab;
class Pod;
class QAction;
class QHBoxLayout;

class ResultsListTreeView : public QTreeView {
    Q_OBJECT
public:
    // Above this many rows a tag-column sort asks first.
    static constexpr size_t kTagSortQuestionRows = 500000;

    explicit ResultsListTreeView(QWidget* parent = nullptr);
    ~ResultsListTreeView() override;

    // Shows rows with columns (null: one "Vorlet ID" column the view keeps). The first call
    // fixes the owner and the owning tab (the owner's current sub-tab). Empties the text
    // caches and starts a new model at the first portion.
    void SetResults(DomainTab* owner, Domain* domain, std::vector<VorletRecord>* rows,
                    std::vector<ResultColumn>* columns);
    // The chosen rows: every row with all or after "Select All", else the selection.
    std::vector<VorletRecord> ChosenRows(bool all) const;
    // The chosen rows into out. False, after "Nothing selected." under title, when there
    // are none.
    bool CollectRows(const QString& title, std::vector<VorletRecord>* out, bool all);
    // Reads the chosen rows' records again from the pod and forgets the tag values shown,
    // so attached tags appear at the next paint. Nothing without a pod.
    void RefreshRows(bool all);
    // Drops every row whose ID is in deleted, in one pass, and empties the tag-value caches;
    // the caller then shows the rows again with SetResults. Answers the rows dropped; when
    // any were, rowsRemovedSignal tells the tab that owns other copies of them.
    size_t RemoveRows(const std::unordered_set<VorletID>& deleted);

    // Transfer modes of TransferToPod.
    static constexpr int kTransferMove = 0;
    static constexpr int kTransferCopy = 1;
    static constexpr int kTransferClone = 2;
    // Moves, copies or clones the rows' objects (never System ones) to a pod the user picks
    // other than the current one; answers the objects transferred (0 when cancelled). A
    // move counts an object only once it has left the current pod: one whose copy is stored
    // but whose original stays is counted in *copiedOnly (when given) instead.
    unsigned TransferToPod(const std::vector<VorletRecord>& rows, int mode, unsigned* copiedOnly = nullptr);

    // How Delete (and a move, for the original it leaves behind) removes objects; the pod's
    // DeleteVorlets unless replaced (tests refuse some). Answers the objects removed; the
    // pod is asked afterwards which are gone.
    using DeleteObjects = std::function<uint32_t(Pod& pod, const std::vector<VorletID>& ids)>;
    void SetDeleteObjects(DeleteObjects remove) { deleteObjects = std::move(remove); }

    // Sorts by a fixed column: codes 0/1 ID, 2/3 type, 4/5 subtype, 6/7 tag count, 8/9 block
    // count; even ascending, odd descending. Not stable. Other codes leave the rows.
    static void SortRows(std::vector<VorletRecord>* rows, int sortCode);
    // Sorts by the tag value of a tag column; rows without the tag keep their order after
    // the others, in both directions. Nothing without a pod or for a fixed column.
    void SortByTagColumn(int column, bool descending);

    // Cell texts, for the model.
    QString CellText(const QModelIndex& index);
    QString TypeText(uint16_t type);
    QString SubtypeText(uint16_t type, uint16_t subtype, uint16_t listKind);
    QString MiscText(int row, const VorletRecord& record);
    QString TagValueText(int row, int column, const VorletRecord& record);

    // The record of a row, or null past the end of the rows.
    const VorletRecord* RowAt(int row) const;
    std::vector<VorletRecord>* Rows() const { return rows; }
    std::vector<ResultColumn>* Columns() const { return columns; }
    Domain* CurrentDomain() const { return domain; }
    Pod* CurrentPod() const;
    DomainTab* Owner() const { return owner; }
    BrowserTab* OwningTab() const { return owningTab; }
    ResultsListModel* Model() const { return model.get(); }
    // The IDs of all rows in row order as of the last SetResults.
    const std::vector<VorletID>& IdList();
    bool ObjectsDeleted() const { return objectsDeleted; }

Q_SIGNALS:
    void rowsRemovedSignal(const std::unordered_set<VorletID>& deleted);
    // The rows were set anew after objects left the pod: the owner shows its results again.
    void resultsChangedSignal();

public Q_SLOTS:
    void on_actionSelect_All_triggered();
    void on_actionDelete_Vorlets_triggered();
    void on_actionView_triggered();
    void on_actionOpen_With_triggered();
    void on_actionClassify_Files_triggered();
    void on_actionExport_to_Files_triggered();
    void on_actionSave_to_Collection_triggered();
    void on_actionSave_to_List_triggered();
    void on_actionSave_to_Menu_triggered();
    void on_actionProperties_triggered();
    void on_actionCreate_Index_triggered();
    void on_actionCheck_Integrity_triggered();
    void on_actionCompare_Contents_triggered();
    void on_actionClone_Vorlet_triggered();
    void on_actionCopy_Selected_To_triggered();
    void on_actionMove_Selected_To_triggered();
    void on_actionClone_Selected_To_triggered();
    void onActivated(const QModelIndex& index);
    void onColumnClicked(int logicalIndex, int order);

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    using TextCache = std::unordered_map<int, QString>;

    void BuildForm();
    void ConnectSignals();
    void BuildContextMenu();
    void ClearCaches();
    void ClearTagValueCaches();
    QAction* MakeAction(const char* name, const char* text, const char* toolTip);
    // Drops the chosen rows whose objects the pod no longer holds and shows the rest again,
    // through the owning query tab when there is one.
    void DropRowsNoLongerIn(Pod& pod, const std::vector<VorletRecord>& chosen);
    // The image viewer over the image rows; true when it was shown.
    bool ShowImages(const std::vector<VorletRecord>& images);
    void RunTransfer(int mode, const QString& title, const QString& text);
    // which: 0 collection, 1 list, 2 menu.
    void SaveChosenToSet(int which);
    // Private sets of the subtype named exactly name.
    static std::vector<VorletRecord> FindPrivateSets(Pod& pod, uint16_t subtype, const std::string& name);

    std::vector<VorletRecord>* rows = nullptr;
    Domain* domain = nullptr;
    DomainTab* owner = nullptr;
    BrowserTab* owningTab = nullptr;
    std::unique_ptr<ResultsListModel> model;
    std::vector<ResultColumn>* columns = nullptr;
    std::unique_ptr<std::vector<ResultColumn>> ownColumns;
    // One key and one tag-value cache per column of the list, whatever its length.
    std::vector<uint64_t> columnKeys;
    std::vector<TextCache> tagValueCaches;
    TextCache typeNames;
    std::array<TextCache, 16> subtypeNames;
    TextCache miscTexts;
    std::vector<VorletID> idList;
    bool idListStale = true;
    bool connected = false;
    bool settingResults = false;  // header signals during SetResults are not clicks
    bool allChosen = false;
    bool objectsDeleted = false;
    DeleteObjects deleteObjects;

    QHBoxLayout* horizontalLayout = nullptr;
    QAction* actionSelect_All = nullptr;
    QAction* actionDelete_Vorlets = nullptr;
    QAction* actionView = nullptr;
    QAction* actionExport_to_Files = nullptr;
    QAction* actionSave_to_List = nullptr;
    QAction* actionSave_to_Menu = nullptr;
    QAction* actionSave_to_Collection = nullptr;
    QAction* actionProperties = nullptr;
    QAction* actionSelect_Results_List_Columns = nullptr;
    QAction* actionCreate_Index = nullptr;
    QAction* actionCheck_Integrity = nullptr;
    QAction* actionClone_Vorlet = nullptr;
    QAction* actionCopy_Selected_To = nullptr;
    QAction* actionMove_Selected_To = nullptr;
    QAction* actionClone_Selected_To = nullptr;
    QAction* actionCompare_Contents = nullptr;
    QAction* actionOpen_With = nullptr;
    QAction* actionClassify_Files = nullptr;
};
