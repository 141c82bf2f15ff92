#pragma once
// The result-set viewer: one result set in its own result pane, with a one-condition filter
// bar above it and the row count and the set's path below. Panes open it to drill down, so
// viewers nest, each further down and right. It never changes a table. GUI thread only.
//
// Ownership: the set the viewer makes (from values or keys) and every filtered set are the
// viewer's and go with it; a set the caller hands in stays the caller's, who frees it after
// the dialog. The caller's value and key lists are only read.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/FilterCondition.h"

class DatabasesHost;
class DBQueryTreeView;
class Domain;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class Value;
namespace Database {
class DBResultSet;
}

class DBViewDlg : public QDialog {
    Q_OBJECT
public:
    // The rows of resultSet's table holding any of the values (every one: matchAllValues),
    // each value carrying its row keys; withinResultSet keeps only resultSet's rows. Titled
    // "column (values)" or, from the whole table, "column [values]", then " (All)" or " (Any)".
    // An empty list shows resultSet itself (the caller's rows without a value).
    DBViewDlg(Domain** domainSlot, DatabasesHost* tab, Database::DBResultSet* resultSet,
              const std::vector<Value*>& values, bool withinResultSet, const QString& columnName,
              bool matchAllValues, QWidget* parent = nullptr);
    // The rows of the keys behind chosen pivot cells, from source's table; titled "Selected Rows".
    DBViewDlg(Domain** domainSlot, DatabasesHost* tab, Database::DBResultSet* source,
              const std::vector<uint64_t>& keys, QWidget* parent = nullptr);
    // The caller's set under the title; timings are not reported.
    DBViewDlg(Domain** domainSlot, DatabasesHost* tab, Database::DBResultSet* resultSet, const QString& title,
              QWidget* parent = nullptr);
    ~DBViewDlg() override;

    // The set shown without a filter (null when there is none) and the filtered one (null
    // while no filter is on).
    Database::DBResultSet* ShownSet() const { return shown; }
    Database::DBResultSet* FilteredSet() const { return filtered.get(); }
    const FilterCondition& Condition() const { return condition; }
    DBQueryTreeView* Grid() const { return treeView_DBList; }

    // The title's value part: "NULL" for none, else the first ten texts joined by ", ", then
    // " + N more..." for the values beyond ten.
    static QString ValuesText(const std::vector<Value*>& values);
    // The names of the set's ancestors and its own, root first, joined by "/".
    static QString PathOf(const Database::DBResultSet* set);

public Q_SLOTS:
    void OnFilterStateChanged(int state);
    void OnNotStateChanged(int state);
    void on_actionFilterColumnIndexChanged(int index);
    void on_actionFilterOperatorIndexChanged(int index);
    void on_actionFilterTextChanged(const QString& text);
    void OnValuesLookupBtnClicked();
    void OnDictionariesLookupBtnClicked();
    void OnCalendarBtnClicked();
    void OnApplyFilterBtnClicked();

private:
    DBViewDlg(Domain** domainSlot, DatabasesHost* tab, Database::DBResultSet* passed, QWidget* parent);
    void BuildForm();
    void Place(const Database::DBResultSet* passed);
    void FillOperators();
    // Shows the shown set: path, grid, columns, match-all choice, row count.
    void ShowSet(DatabasesHost* host);
    // Replaces the filtered set by a new one from the bar; false when the text was refused.
    bool MakeFilteredSet();
    void ShowRowCount(const Database::DBResultSet* set);
    void ReportTiming(uint64_t ms);

    Domain** domainSlot = nullptr;
    DatabasesHost* tab = nullptr;  // null in the titled form: no timings
    Database::DBResultSet* shown = nullptr;
    std::unique_ptr<Database::DBResultSet> ownedShown;
    std::unique_ptr<Database::DBResultSet> filtered;
    FilterCondition condition;
    int matchAll = 0;

    QCheckBox* checkBox_Filter = nullptr;
    QComboBox* comboBox_filterColumns = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_filterOperators = nullptr;
    QPushButton* pushButton_ValuesLookup = nullptr;
    QPushButton* pushButton_DictionariesLookup = nullptr;
    QLineEdit* lineEdit_FilterValue = nullptr;
    QPushButton* pushButton_Calendar = nullptr;
    QPushButton* applyFilterBtn = nullptr;
    DBQueryTreeView* treeView_DBList = nullptr;
    QLineEdit* lineEdit_Rows = nullptr;
    QLineEdit* lineEdit_Path = nullptr;
};
