#pragma once
// Creates or edits a table query in place: name, FROM name, the columns returned (all, or the
// selected ones in the order of selection), ORDER BY, GROUP BY, a row limit and a WHERE tree
// built from FilterGroup and FilterLine widgets. Every change goes into the query at once and
// the SQL preview is refreshed from the query's own text. OK refuses a missing name or FROM
// name and operands that do not read as their column's type or do not fit a condition;
// Cancel leaves the query as it was opened. The query stays the caller's.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/Value.h"

class DBQuery;
class FilterGroup;
class FilterLine;
class Pod;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CreateDBQueryDlg : public QDialog {
    Q_OBJECT
public:
    // (column number, value) pairs read, not owned, from a result grid's selected cells.
    using PresetConditions = std::vector<std::pair<int32_t, Value*>>;

    // presets: null for none. query: edited in place, not owned.
    CreateDBQueryDlg(const QString& title, const std::vector<ColumnRecord>& columns,
                     const PresetConditions* presets, DBQuery* query, QWidget* parent = nullptr);
    ~CreateDBQueryDlg() override;

    // Read after OK.
    QString GetQueryName() const;
    // The selected columns in selection order; empty when "All" is checked.
    std::vector<int> GetSelectedColumns() const;

    void done(int result) override;

    // ---- for the filter widgets
    QString GetColumnName(int number) const;
    // Number and identifier bits of the index-th column of the dialog; 0 out of range.
    int GetColumnNumberAt(int index) const;
    uint64_t GetColumnIdAt(int index) const;
    const std::vector<ColumnRecord>& Columns() const { return columns; }
    // Writes the node into the query; on success refreshes the preview. The query's answer.
    bool StoreCondition(quint16 nodeId, const FilterCondition& condition);
    DBQuery* Query() const { return query; }
    Pod* QueryPod() const { return pod; }
    int ParameterColumn() const { return parameterColumn; }
    void SetParameterColumn(int column) { parameterColumn = column; }
    FilterGroup* RootGroup() const { return rootGroup; }

public Q_SLOTS:
    void OnCreateFilterButtonClicked();
    void OnSplitButtonClicked(quint16 filterID);
    void OnDeleteButtonClicked(quint16 filterID);
    void OnColumnsToDisplayChanged();
    void OnAllColumnsClicked(bool checked);
    void OnGroupClicked(bool checked);
    void OnLimitValueChanged(int value);
    void OnColumnChanged(int index);
    void OnRadioButtonClicked(bool checked);

private:
    void BuildForm();
    void LoadSettings();
    void ConnectSlots();
    void ApplyToQuery();
    void RebuildFilterTree();
    void RetireRootGroup();
    void ApplyPresets(const PresetConditions& presets);
    void SyncColumnCombo(QComboBox* box, int number);
    void FillColumnCombos();
    void TrackSelectionOrder();
    // The first line whose operand does not read as its column's type or does not fit a
    // condition is named in a box and gets the focus; false then.
    bool CheckOperands();
    bool CheckOperand(FilterLine* line);
    FilterLine* LineOfNode(quint16 nodeId) const;
    int IndexOfColumn(int number) const;

    QLineEdit* lineEdit_QueryName = nullptr;
    QLineEdit* lineEdit_tableName = nullptr;
    QRadioButton* radioButton_allColumns = nullptr;
    QRadioButton* radioButton_selectedColumns = nullptr;
    QListWidget* listWidget_ColumnsToDisplay = nullptr;
    QGroupBox* groupBox_OrderBy = nullptr;
    QComboBox* comboBox_OrderBy = nullptr;
    QRadioButton* radioButton_Ascending = nullptr;
    QRadioButton* radioButton_Descending = nullptr;
    QGroupBox* groupBox_GroupBy = nullptr;
    QComboBox* comboBox_GroupBy = nullptr;
    QGroupBox* groupBox_limit = nullptr;
    QSpinBox* spinBox_limit = nullptr;
    QLineEdit* lineEdit_sql = nullptr;
    QFrame* filterFrame = nullptr;
    QPushButton* createFilterButton = nullptr;

    Pod* pod = nullptr;
    std::vector<ColumnRecord> columns;
    DBQuery* query = nullptr;
    int16_t filterIndex = -1;
    FilterGroup* rootGroup = nullptr;
    // A rebuild may start inside a signal of the old tree's widgets, so the old root is
    // deleted at the next rebuild or with the dialog, never under its own handler.
    FilterGroup* retiredRoot = nullptr;
    int parameterColumn = 0;
    std::vector<int> selectionOrder;
    std::string openedTableName;
    bool applying = false;
};
