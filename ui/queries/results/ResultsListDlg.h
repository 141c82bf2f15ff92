#pragma once
// A dialog that shows a given list of objects in a results view, with the type, subtype
// and name filter of the query tab. The caller owns the rows and keeps them alive while the
// dialog runs; the view may drop deleted rows from the vector it was last handed, and the
// caller asks VorletsDeleted afterwards to refresh its own list. GUI thread only.

#include <QDialog>
#include <QString>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "ui/queries/results/ResultsListModel.h"

class Domain;
class DomainTab;
class Pod;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ResultsListTreeView;

class ResultsListDlg : public QDialog {
    Q_OBJECT
public:
    ResultsListDlg(DomainTab* owner, Domain** currentDomainSlot, std::vector<VorletRecord>* rows,
                   const QString& title, QWidget* parent = nullptr);
    ~ResultsListDlg() override;

    // The results view deleted objects while the dialog ran.
    bool VorletsDeleted() const;
    ResultsListTreeView* View() const { return treeView_ResultsList; }

public Q_SLOTS:
    void OnFilterResultsChanged(int state);
    void OnTypeIndexChanged(int);
    void OnSubTypeIndexChanged(int);
    void on_checkBox_Not_clicked();
    void OnNameOperatorIndexChanged(int);
    void OnNameFilterValueChanged();

private:
    void BuildForm();
    void ShowRows(std::vector<VorletRecord>* shown);
    void ApplyFilter();

    DomainTab* owner;
    Domain** domainSlot;
    Pod* pod = nullptr;
    std::vector<VorletRecord>* rows;
    std::vector<VorletRecord> filtered;
    std::vector<ResultColumn> columns;
    bool haveColumns = false;

    ResultsListTreeView* treeView_ResultsList = nullptr;
    QLabel* label_ItemCount = nullptr;
    QLineEdit* lineEdit_ItemCount = nullptr;
    QLabel* label_spaces = nullptr;
    QCheckBox* checkBox_Filter_Results = nullptr;
    QLabel* label_type = nullptr;
    QComboBox* comboBox_FilterType = nullptr;
    QLabel* label_subtype = nullptr;
    QComboBox* comboBox_FilterSubType = nullptr;
    QLabel* label_name = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_FilterOperator_Name = nullptr;
    QLineEdit* lineEdit_FilterValue_Name = nullptr;
    QPushButton* okButton = nullptr;
};
