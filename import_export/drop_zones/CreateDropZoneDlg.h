#pragma once
// The modal dialog that defines a new drop zone or edits one: accepted types, attribute
// flags, file-system tags, fixed tags and the five import switches. It stores nothing in
// the pod; after an accepted run the caller takes the settings with ApplyToZone.

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "engine/values/FilterCondition.h"
#include "engine/values/ValueList.h"

class DropZoneInfo;
struct FileImportDefinition;
class Pod;
class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QAbstractItemDelegate;

class CreateDropZoneDlg : public QDialog {
    Q_OBJECT
public:
    // zone null: create mode, the controls in their initial states. Otherwise edit mode:
    // the controls show the zone, which stays untouched until ApplyToZone. pod and zone
    // are borrowed and must outlive the dialog; parent owns the tag-value editor.
    CreateDropZoneDlg(Pod* pod, DropZoneInfo* zone, QWidget* parent = nullptr);
    ~CreateDropZoneDlg() override;

    // On OK keeps the dialog open, with a message, when the name is empty, no type is
    // checked, more types are checked than a zone can store, or a tag row's value text does
    // not read as its tag's type (a row shows its stored value until its text is edited).
    void done(int result) override;

    // After an accepted run. Without a zone: a new zone named after the name field. With
    // one: renames the zone, rewrites its settings (its tag lists replaced) and returns it.
    std::unique_ptr<DropZoneInfo> ApplyToZone();
    DropZoneInfo& ApplyToZone(DropZoneInfo& zone);

    // The same, into a bare settings record (the name is ZoneName()).
    void ApplyToDefinition(FileImportDefinition& settings) const;
    QString ZoneName() const;

public Q_SLOTS:
    void on_actionCheckAllAttribs_triggered();
    void on_actionUncheckAllAttribs_triggered();
    void on_pushButton_AddTags_clicked();
    void on_actionDelete_Tags_triggered();
    void on_actionClone_Tags_triggered();
    void OnFilterStateChanged(int state);
    void on_actionFilterTextChanged(const QString& text);
    void OnEditFilterBtnClicked();

private:
    void BuildControls();
    void FillTypes();
    void FillAttributes();
    void FillFileSystemTags();
    void LoadZone(const QString& zoneName, const FileImportDefinition& settings);
    void AddTagRows(const ValueList& list);
    QList<int> SelectedTagRows() const;
    int CheckedTypeCount() const;
    // Every tag row's value reads as its tag's type; else a box names the first that does
    // not, its cell becomes current, and the answer is false.
    bool TagRowsRead();
    DataType RowType(int row) const;

    Pod* pod;
    bool editMode;
    QWidget* owner;
    FilterCondition filter;
    std::unique_ptr<QAbstractItemDelegate> tagDelegate;

    QLineEdit* lineEdit_DropZoneName = nullptr;
    QTreeWidget* treeWidget_VorletTypes = nullptr;
    QTreeWidget* treeWidget_VorletAttributes = nullptr;
    QCheckBox* checkBox_createFolders = nullptr;
    QCheckBox* checkBox_addToFolder = nullptr;
    QCheckBox* checkBox_copyDataStream = nullptr;
    QCheckBox* checkBox_createSHA1 = nullptr;
    QCheckBox* checkBox_ignoreDuplicates = nullptr;
    QCheckBox* checkBox_Filter = nullptr;
    QLineEdit* lineEdit_FilterValue = nullptr;
    QPushButton* pushButton_EditFilter = nullptr;
    QListWidget* listWidget_FSTags = nullptr;
    QTableWidget* tableWidget_Tags = nullptr;
    QPushButton* pushButton_AddTags = nullptr;
    QAction* actionCheckAllAttribs = nullptr;
    QAction* actionUncheckAllAttribs = nullptr;
    QAction* actionClone_Tags = nullptr;
    QAction* actionDelete_Tags = nullptr;
};
