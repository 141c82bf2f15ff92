#pragma once
// The databases tab's in-memory result sets: the list with its serial numbers, the active
// pane's filter record and the filter bar that narrows the shown set by one condition. The
// tab owns one and forwards its result-set calls here. A set leaves a pane before it is
// freed: forgetting a set clears every pane that shows it or the filtered set made from it,
// and a filtered set that is replaced leaves every pane first. GUI thread only.

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBResultSet.h"
#include "engine/values/FilterCondition.h"

class BrowserTab;
class DBQueryTreeView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The tab's widgets the list and the bar work with.
struct FilterBarWidgets {
    QTreeWidget* resultSets = nullptr;
    QRadioButton* matchAll = nullptr;
    QCheckBox* filter = nullptr;
    QComboBox* columns = nullptr;
    QCheckBox* negate = nullptr;
    QComboBox* operators = nullptr;
    QPushButton* valuesLookup = nullptr;
    QPushButton* dictionariesLookup = nullptr;
    QLineEdit* value = nullptr;
    QPushButton* calendar = nullptr;
    QPushButton* apply = nullptr;
};

// The filter of the active pane, as the filter bar edits it.
struct PaneFilterState {
    Database::DBResultSet* resultSet = nullptr;  // one of the listed sets, or null
    std::unique_ptr<Database::DBResultSet> filteredSet;
    Database::DBResultSet* filteredSource = nullptr;  // the set the filtered one was made from
    DBQueryTreeView* view = nullptr;
    bool filterApplied = false;
    FilterCondition filter;
    int32_t filterColumnIndex = 0;
    int32_t filterOperatorIndex = 0;
    QString filterText;

    PaneFilterState();
};

class ResultSetList : public QObject {
    Q_OBJECT
public:
    static constexpr int kInOperatorIndex = 16;

    // Connects the bar's widgets; panes are the tab's result panes.
    ResultSetList(BrowserTab* tab, const FilterBarWidgets& widgets, std::vector<DBQueryTreeView*> panes);
    // Empties every pane, then frees the sets.
    ~ResultSetList() override;

    // Takes the set over and gives it the next serial (1 for the first, never reused).
    int RegisterResultSet(std::unique_ptr<Database::DBResultSet> set);
    // Lists a registered set and shows it in the active pane.
    void AddResultSetItem(Database::DBResultSet* set);
    // Makes a listed set the active pane record's shown set, as choosing its item does: the
    // item takes the active pane's icon, the bar loads from the set and the pane shows it.
    void ShowListedSet(Database::DBResultSet* set);
    // Rewrites the set's item text and the status.
    void UpdateResultSetItem(Database::DBResultSet* set);
    // The set's column names, in its order, into combo (no filter slot reacts).
    void FillFilterColumns(Database::DBResultSet* set, QComboBox* combo);
    // " Columns: %1,  Rows: %L2 " in the status label; null hides it.
    void ShowResultSetStatus(Database::DBResultSet* set);
    // No pane shows the set, nor a filtered set made from it, any longer; the record lets
    // go of both.
    void ForgetResultSetInPanes(Database::DBResultSet* set);
    // Takes the set off the list and frees it (forgetting it in the panes first). False
    // when it is not listed, or (with a box saying so) while a running task uses it.
    bool DeleteResultSet(Database::DBResultSet* set);
    // Whether a running task (an export) reads the set; such a set is neither freed nor,
    // as the filtered set, replaced.
    void SetInUseQuery(std::function<bool(const Database::DBResultSet*)> query) { inUse = std::move(query); }
    // Shows the set (null: the record's), filtered by the bar when apply.
    void ApplyFilter(Database::DBResultSet* set, bool apply);
    void LoadFilterBar(Database::DBResultSet* set);
    void EnableApplyFilter(bool enable);
    // The active pane changed (the last step of the tab's SetActivePane).
    void PaneActivated(DBQueryTreeView* pane);
    // The serial of a listed set; 0 for any other.
    int SerialOf(const Database::DBResultSet* set) const;
    Database::DBResultSet* SetOfSerial(int serial) const;
    const std::vector<std::unique_ptr<Database::DBResultSet>>& Sets() const { return sets; }
    const PaneFilterState& State() const { return record; }

public Q_SLOTS:
    void OnResultSetItemSelectionChanged();
    void OnFilterStateChanged(int state);
    void OnNotStateChanged(int state);
    void on_actionFilterColumnIndexChanged(int index);
    void on_actionFilterOperatorIndexChanged(int index);
    void on_actionFilterTextChanged(const QString& text);
    void on_radioButton_3D_Match_All_toggled(bool checked);
    void OnApplyFilterBtnClicked();
    void OnValuesLookupBtnClicked();
    void OnDictionariesLookupBtnClicked();
    void OnCalendarBtnClicked();

private:
    void Connect();
    QString ItemText(const Database::DBResultSet& set) const;
    QTreeWidgetItem* ItemOf(int serial) const;
    // After a bar edit: Apply follows the Filter box; the shown set's sort state is cleared.
    void BarEdited();
    // The bar's text read into a copy of the condition; false (with a box) when it does
    // not read as the column's type or does not fit the literal.
    bool ReadLiteral(FilterCondition* condition);
    // Frees the filtered set after every pane has let go of it.
    void DropFilteredSet();
    // True (with a box titled title) while a running task uses set.
    bool RefuseInUse(const Database::DBResultSet* set, const QString& title);
    void ClearPanesShowing(const Database::DBResultSet* set);
    std::string FilterDateFormat() const;
    void AppendToValue(const QString& text);

    BrowserTab* tab;
    FilterBarWidgets w;
    std::vector<DBQueryTreeView*> panes;
    std::vector<std::unique_ptr<Database::DBResultSet>> sets;
    std::vector<int> serials;
    int nextSerial = 1;
    PaneFilterState record;
    std::string filterDateFormat;
    bool updatingFilterBar = false;
    std::function<bool(const Database::DBResultSet*)> inUse;
};
