#pragma once
// The values viewer: the distinct values of one column with their reference counts, one
// filter condition over them, the counts of all and of the selected values, and the
// delete, update and transform commands of the list. Opened on a column of a result set
// (restricted to the set's rows when it holds only some rows of its table) or on a stored
// values object. A filter text is read strictly as the column's type: one that does not
// read filters nothing (checking "Filter" or changing the operator says so in a box). The
// dialog has no buttons; closing it rejects. GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

namespace Platform {
class Status;
}

class BrowserTab;
class Domain;
class Pod;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TagColumn;
class ValuesFilter;
class ValuesTreeView;
namespace Database {
class DBResultSet;
}

class ViewValuesDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the given values as they are and takes them over; no reload until the filter
    // changes. rowKey: the one cell they come from (0: none).
    ViewValuesDlg(Domain** domainSlot, TagColumn* column, Database::DBResultSet* resultSet,
                  const std::vector<Value*>& values, uint64_t rowKey, QWidget* parent = nullptr);
    // The column's values (those of the set's rows).
    ViewValuesDlg(Domain** domainSlot, TagColumn* column, Database::DBResultSet* resultSet,
                  QWidget* parent = nullptr);
    // The column's values, or its text formats; tab shows the formats listing's time.
    ViewValuesDlg(Domain** domainSlot, TagColumn* column, Database::DBResultSet* resultSet, bool showFormats,
                  bool withKeys, BrowserTab* tab, QWidget* parent = nullptr);
    // A stored values object (and links object; 0 opens none) of the current pod; the
    // dialog builds and owns its column over them.
    ViewValuesDlg(Domain** domainSlot, VorletID valuesObject, VorletID linksObject, bool showFormats,
                  bool withKeys, QWidget* parent = nullptr);
    ~ViewValuesDlg() override;

    // The plain texts of the selected values, in display order.
    QStringList GetSelectedValues() const;
    // The name field (and the dialog's name) for a values object.
    void SetNameText(const QString& name);

    ValuesTreeView* ListView() const { return treeView_Values; }
    // The values shown now, sorted ascending.
    std::vector<Value*> ShownValues() const;

public Q_SLOTS:
    void OnFilterChecked();
    void on_actionCurrentIndexChanged(int index);
    void on_actionTextChanged(const QString& text);
    void OnNotFilterChecked(int state);
    void OnCalendarBtnClicked();
    void on_actionDelete_Values_triggered();
    void on_actionUpdate_Values_triggered();
    void on_actionTransform_Values_triggered();
    void UpdateSelectionCounts();

private:
    void BuildForm();
    void Init(TagColumn* column, Database::DBResultSet* resultSet, BrowserTab* tab);
    // Reloads from the column; report: a filter text that does not read gets a box.
    void Reload(bool report);
    // The filter of the bar (null: none). False, with *refusal set, when the text does not
    // read as the column's type.
    bool BuildFilter(std::unique_ptr<ValuesFilter>* out, QString* refusal) const;
    bool ReadOperand(const std::string& text, CompareOp op, Value* out, QString* refusal) const;
    void RefilterIfOn();
    // counted false: the counts stay empty (the values did not read).
    void ShowValues(bool counted = true);
    void DropShown();
    // Every key of a value shown without them; the read failure when the links did not read.
    Platform::Status LoadKeys(Value* value);
    // The value's keys read, then replaced; *refused when a read failed (the box shown with
    // title), and the caller goes no further.
    bool ReplaceShownValue(Value* value, Value* replacement, const QString& title, bool* refused);

    QLineEdit* NameLineEdit = nullptr;
    QLineEdit* valueTypeLineEdit = nullptr;
    QLineEdit* valueCountLineEdit = nullptr;
    QLineEdit* referenceCountLineEdit = nullptr;
    QLineEdit* selectedCountLineEdit = nullptr;
    QLineEdit* selectedReferenceCountLineEdit = nullptr;
    ValuesTreeView* treeView_Values = nullptr;
    QCheckBox* checkBox_Filter = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_WhereComparison = nullptr;
    QLineEdit* lineEdit_WhereValue = nullptr;
    QPushButton* pushButton_Calendar = nullptr;

    Domain** domainSlot = nullptr;
    bool showFormats = false;
    bool withKeys = false;
    std::unique_ptr<TagColumn> ownColumn;
    TagColumn* column = nullptr;
    QString name;
    uint64_t columnId = 0;
    std::vector<std::unique_ptr<Value>> shown;
    Pod* pod = nullptr;
    Database::DBResultSet* resultSet = nullptr;
    BrowserTab* tab = nullptr;
    uint64_t rowKey = 0;
    std::vector<std::unique_ptr<Value>> formatsCache;
    bool formatsFetched = false;
    std::vector<uint64_t> rowKeys;
    NumberFormat numberFormat;
    std::string dateTimeFormat = "yyyy-MM-ddThh:mm:ss";
};
