#pragma once
// The modal dialog in which the user defines an object query, in create mode (no record
// given: a new query object is stored on OK) or edit mode (the caller's record and its
// stored query object are updated on OK). The Tags tab edits the query object's own tags at
// once; a line at the bottom counts the matches one second after the last change. GUI
// thread only; opened while the current domain has a pod.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include <vector>

#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

class Domain;
class Pod;
class QueryInfo;
class QueryPod;
class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QAbstractItemDelegate;
class ValueList;
namespace Vorlet {
class QueryDefinitionVorlet;
}

class CreateQueryDlg : public QDialog {
    Q_OBJECT
public:
    // currentDomainSlot: the caller's slot of the current domain (its pod is taken once).
    // queryInfo: null to create a query; otherwise the record to edit, changed in place on
    // OK and borrowed for the dialog's life.
    CreateQueryDlg(Domain** currentDomainSlot, QueryInfo* queryInfo, QWidget* parent = nullptr);
    ~CreateQueryDlg() override;

    // After acceptance: the ID of the query object stored (create) or rewritten (edit);
    // 0 before, and when nothing was stored.
    VorletID SavedQueryId() const { return savedQueryId; }
    // The count shown by the last run of UpdateFoundCount.
    uint64_t FoundCount() const { return foundCount; }
    // Replaces the forwarding layer over the pod (tests count finds and refuse stores).
    void UsePodAccess(std::unique_ptr<QueryPod> access);

    // ---- controls to the record and back ----
    // Writes every criterion of the controls into the record's definition (name and
    // query-object ID untouched); nothing for null.
    void FillQueryInfo(QueryInfo* q);
    void FillTypes(QueryInfo* q, bool include);
    void FillAttributes(QueryInfo* q, bool include);
    void ReadEventRanges();
    // 0 unchecked; a loaded size the controls cannot show exactly is answered until the
    // size controls change.
    uint64_t MinSizeBytes();
    // All ones unchecked; otherwise as MinSizeBytes.
    uint64_t MaxSizeBytes();
    void FillMandatoryTags(QueryInfo* q);

    QTreeWidgetItem* CheckTopItem(QTreeWidget* tree, const QString& text, Qt::CheckState state);
    QTreeWidgetItem* CheckChildItem(QTreeWidgetItem* item, const QString& text, Qt::CheckState state);
    void CheckTypeItems(const std::vector<TypeInfo>& list, bool include);
    void CheckAttributeItems(QTreeWidget* tree, uint32_t mask);
    void LoadRanges();
    void SetMinSize(uint64_t bytes);
    void SetMaxSize(uint64_t bytes);

    // ---- the Tags tab ----
    // Appends one row per value of a tag-value list (not the name tag; nothing for null or
    // an empty list).
    void AddTagRows(const ValueList* list);

    void done(int result) override;

public Q_SLOTS:
    void on_actionCheckAllClasses_triggered();
    void on_actionUncheckAllClasses_triggered();
    void on_actionCheckAllIncludeTypes_triggered();
    void on_actionUncheckAllIncludeTypes_triggered();
    void on_actionCheckAllExcludeTypes_triggered();
    void on_actionUncheckAllExcludeTypes_triggered();
    void on_actionCheckAllIncludeAttribs_triggered();
    void on_actionUncheckAllIncludeAttribs_triggered();
    void on_actionCheckAllExcludeAttribs_triggered();
    void on_actionUncheckAllExcludeAttribs_triggered();
    void on_actionClone_Tags_triggered();
    void on_actionDelete_Tags_triggered();
    void on_pushButton_AddTags_clicked();
    void on_checkBox_Created_clicked();
    void on_checkBox_Modified_clicked();
    void on_checkBox_Accessed_clicked();
    void on_checkBox_minSize_clicked();
    void on_checkBox_maxSize_clicked();
    void on_checkBox_minTagCount_clicked();
    void on_checkBox_maxTagCount_clicked();
    void on_comboBox_CreatedType_activated(int index);
    void on_comboBox_ModifiedType_activated(int index);
    void on_comboBox_AccessedType_activated(int index);
    void on_pushButton_CreatedMarker1_clicked();
    void on_pushButton_CreatedMarker2_clicked();
    void on_pushButton_ModifiedMarker1_clicked();
    void on_pushButton_ModifiedMarker2_clicked();
    void on_pushButton_AccessedMarker1_clicked();
    void on_pushButton_AccessedMarker2_clicked();
    void on_groupBox_mandatoryTags_clicked();
    void on_eventChanged();
    void on_limitChanged();
    void on_minSizeChanged(int);
    void on_maxSizeChanged(int);
    void on_minTagCountChanged(int value);
    void on_maxTagCountChanged(int);
    void on_minSizeUnitsChanged(int);
    void on_maxSizeUnitsChanged(int);
    void on_minTag1Changed(int value);
    void on_minTag2Changed(int value);
    void on_minTag3Changed(int value);
    void on_maxTag1Changed(int);
    void on_maxTag2Changed(int);
    void on_maxTag3Changed(int);
    void EnableCreatedField2(bool bEnabled);
    void EnableModifiedField2(bool bEnabled);
    void EnableAccessedField2(bool bEnabled);
    void on_treeWidget_VorletClasses_itemChanged(QTreeWidgetItem*, int);
    void on_treeWidget_IncludeVorletTypes_itemChanged(QTreeWidgetItem*, int);
    void on_treeWidget_ExcludeVorletTypes_itemChanged(QTreeWidgetItem*, int);
    void on_treeWidget_IncludeAttributes_itemChanged(QTreeWidgetItem*, int);
    void on_treeWidget_ExcludeAttributes_itemChanged(QTreeWidgetItem*, int);
    void on_radioButton_IncludeAll_toggled();
    void on_radioButton_ExcludeAll_toggled();
    void on_radioButton_defaultSearchLimit_toggled();
    void on_radioButton_noSearchLimit_toggled();
    void on_radioButton_specifiedSearchLimit_toggled();
    void on_radioButton_ShowAllVorlets_clicked();
    void on_radioButton_ShowSecureVorlets_clicked();
    void on_radioButton_ShowUnsecureVorlets_clicked();
    void on_tag1IndexChanged(int);
    void on_tag2IndexChanged(int);
    void on_tag3IndexChanged(int);
    // Restarts the 1000 ms single-shot count; nothing before construction ends.
    void ResetUpdate();
    // Counts the matches of the controls' criteria with one find and shows the count.
    void UpdateFoundCount();

private:
    // One event row (Created, Modified, Last Accessed).
    struct EventRow {
        QCheckBox* check = nullptr;
        QComboBox* type = nullptr;
        QLineEdit* field1 = nullptr;
        QPushButton* marker1 = nullptr;
        QLabel* toLabel = nullptr;
        QLineEdit* field2 = nullptr;
        QPushButton* marker2 = nullptr;
    };
    // One size bound: check box, spin box, unit combo, and a loaded byte count the
    // controls could not show exactly, kept until the user changes them.
    struct SizeControls {
        QCheckBox* check = nullptr;
        QSpinBox* spin = nullptr;
        QComboBox* units = nullptr;
        std::optional<uint64_t> kept;
    };
    struct MandatoryRow {
        QComboBox* tag = nullptr;
        QSpinBox* minimum = nullptr;
        QSpinBox* maximum = nullptr;
    };

    void BuildForm();
    QWidget* BuildTypesTab();
    QWidget* BuildAttributesTab();
    QWidget* BuildRangesTab();
    QWidget* BuildTagsTab();
    void BuildEventRow(QGridLayout* grid, int row, EventRow& out, const QString& prefix, const QString& label,
                       const QString& tip);
    void ConnectControls();
    void LoadClasses(Pod* pod);
    void LoadTypes(Pod* pod, bool include);
    void AddFormatItems(Pod* pod, QTreeWidgetItem* subtypeItem, uint16_t subtype);
    void AddListKindItems(QTreeWidgetItem* listItem);
    void LoadAttributes(Pod* pod, bool include);
    void LoadMandatoryTagCombos(Pod* pod);
    void LoadQuery();
    void LoadMandatoryTags();
    void LoadTagsTable();
    void CheckAllItems(QTreeWidget* tree);
    void UncheckAllItems(QTreeWidget* tree);
    void EventRowClicked(EventRow& row);
    void EventTypeActivated(EventRow& row, int index);
    void EnableField2(EventRow& row, bool enabled);
    void ChooseMarker(QLineEdit* field, const QString& title);
    void SizeChecked(SizeControls& size);
    uint64_t SizeBytes(SizeControls& size, uint64_t unchecked);
    void SetSize(SizeControls& size, uint64_t bytes);
    void SizeControlsChanged(SizeControls& size);
    void ShowNotImplemented();
    // Rows of the selected cells, once each, in the table's order of selected cells.
    std::vector<int> SelectedTagRows() const;
    // The row's tag as a list holding the value.
    std::unique_ptr<ValueList> RowTagList(int row, Value value) const;
    // The DataType of the row's tag.
    DataType RowType(int row) const;
    // Vorlet::RemoveTagValue on the query object, its tag list then read again.
    // False, after a box titled title saying why, when the object's tag values did not
    // read: nothing was removed.
    bool RemoveQueryTagValue(const ValueList* list, const QString& title);
    void FlushQueryObject();
    void TagCellChanged(QTableWidgetItem* item);
    // OK's storing and writing; false, with the reason shown, when either was refused.
    bool StoreQuery();

    bool editMode = false;
    QWidget* queryTab = nullptr;
    Domain** domainSlot = nullptr;
    QTimer* countTimer = nullptr;
    uint64_t foundCount = 0;
    QueryInfo* queryInfo = nullptr;
    std::unique_ptr<QueryInfo> ownQueryInfo;
    Pod* pod = nullptr;
    std::unique_ptr<QueryPod> podAccess;
    VorletID savedQueryId = 0;
    std::unique_ptr<Vorlet::QueryDefinitionVorlet> queryObject;
    const QString nothingSelectedText = QStringLiteral("Nothing Selected.");
    const QString notImplementedText = QStringLiteral("This feature has not yet been implemented");
    uint64_t eventBounds[6] = {};
    int specifiedLimit = 10000000;
    // Set while the dialog itself changes cells or size controls, so only the user's
    // changes count as edits.
    bool filling = false;

    QLabel* label = nullptr;
    QLabel* label_QueryName = nullptr;
    QLineEdit* lineEdit_QueryName = nullptr;
    QTreeWidget* treeWidget_VorletClasses = nullptr;
    QGroupBox* groupBox_limitCount = nullptr;
    QRadioButton* radioButton_defaultSearchLimit = nullptr;
    QRadioButton* radioButton_noSearchLimit = nullptr;
    QRadioButton* radioButton_specifiedSearchLimit = nullptr;
    QLineEdit* lineEdit_searchLimit = nullptr;
    QTabWidget* tabWidget = nullptr;
    QTreeWidget* treeWidget_IncludeVorletTypes = nullptr;
    QTreeWidget* treeWidget_ExcludeVorletTypes = nullptr;
    QRadioButton* radioButton_IncludeAllCheckedAttributes = nullptr;
    QRadioButton* radioButton_IncludeAnyCheckedAttributes = nullptr;
    QTreeWidget* treeWidget_IncludeAttributes = nullptr;
    QRadioButton* radioButton_ExcludeAllCheckedAttributes = nullptr;
    QRadioButton* radioButton_ExcludeAnyCheckedAttributes = nullptr;
    QTreeWidget* treeWidget_ExcludeAttributes = nullptr;
    QGroupBox* groupBox_EventRange = nullptr;
    EventRow created;
    EventRow modified;
    EventRow accessed;
    SizeControls minSize;
    SizeControls maxSize;
    QCheckBox* checkBox_minTagCount = nullptr;
    QSpinBox* spinBox_minTagCount = nullptr;
    QCheckBox* checkBox_maxTagCount = nullptr;
    QSpinBox* spinBox_maxTagCount = nullptr;
    QRadioButton* radioButton_ShowAllVorlets = nullptr;
    QRadioButton* radioButton_ShowSecureVorlets = nullptr;
    QRadioButton* radioButton_ShowUnsecureVorlets = nullptr;
    QTableWidget* tableWidget_Tags = nullptr;
    std::unique_ptr<QAbstractItemDelegate> tagDelegate;
    QPushButton* pushButton_AddTags = nullptr;
    QGroupBox* groupBox_mandatoryTags = nullptr;
    MandatoryRow mandatory[3];
    QLineEdit* lineEdit_QueryFoundCount = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QAction* actionCheckAllClasses = nullptr;
    QAction* actionUncheckAllClasses = nullptr;
    QAction* actionCheckAllIncludeTypes = nullptr;
    QAction* actionUncheckAllIncludeTypes = nullptr;
    QAction* actionCheckAllExcludeTypes = nullptr;
    QAction* actionUncheckAllExcludeTypes = nullptr;
    QAction* actionCheckAllIncludeAttribs = nullptr;
    QAction* actionUncheckAllIncludeAttribs = nullptr;
    QAction* actionCheckAllExcludeAttribs = nullptr;
    QAction* actionUncheckAllExcludeAttribs = nullptr;
    QAction* actionClone_Tags = nullptr;
    QAction* actionDelete_Tags = nullptr;
    QAction* actionShow_Marker_Dialog = nullptr;
};
