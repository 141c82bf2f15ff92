/*
 * Owns the listed result sets and keeps their list entries, the filter bar and the panes in step.
 * A registered set gets a serial, its list item stores that serial, and a selection is resolved
 * through it back to the set. Edits in the bar are written to record, and ApplyFilter turns record
 * into a filtered set that is shown in the active pane in place of its source. Widget signals also
 * fire when code changes the bar, so updatingFilterBar mutes the handlers during such changes.
 * Panes hold plain pointers, so a set is taken out of them before it is freed.
 */
#include "ui/database_browser/result_sets/ResultSetList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/ValueList.h"
#include "engine/values/ValueReader.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

namespace {

const QString kFilterTitle = QStringLiteral("Filter");
constexpr int kDictionaryType = 8;
constexpr int kDictionarySubtype = 512;

// Operators whose operand is not a value of the column's type.
bool TakesTypedOperand(CompareOp op) {
    return op != CompareOp::MatchAny && op != CompareOp::IsNull && op != CompareOp::MatchRegex;
}

}  // namespace

// Gives the condition its node kind and a date format from the start, as the bar's handlers fill
// in only the column, operator and negation.
PaneFilterState::PaneFilterState() {
    filter.nodeKind = kFilterCondition;
    filter.dateFormat = FilterCondition::kDefaultDateFormat;
}

ResultSetList::ResultSetList(BrowserTab* tab, const FilterBarWidgets& widgets, std::vector<DBQueryTreeView*> panes)
    : QObject(tab), tab(tab), w(widgets), panes(std::move(panes)) {
    Connect();
}

ResultSetList::~ResultSetList() {
    // The panes are emptied first because they point at the sets freed below.
    for (DBQueryTreeView* pane : panes) pane->SetResultSet(nullptr);
    record.filteredSet.reset();
    sets.clear();
}

void ResultSetList::Connect() {
    connect(w.resultSets, &QTreeWidget::itemSelectionChanged, this, &ResultSetList::OnResultSetItemSelectionChanged);
    connect(w.filter, &QCheckBox::stateChanged, this, &ResultSetList::OnFilterStateChanged);
    connect(w.negate, &QCheckBox::stateChanged, this, &ResultSetList::OnNotStateChanged);
    connect(w.columns, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ResultSetList::on_actionFilterColumnIndexChanged);
    connect(w.operators, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ResultSetList::on_actionFilterOperatorIndexChanged);
    connect(w.value, &QLineEdit::textChanged, this, &ResultSetList::on_actionFilterTextChanged);
    connect(w.matchAll, &QRadioButton::toggled, this, &ResultSetList::on_radioButton_3D_Match_All_toggled);
    connect(w.apply, &QPushButton::clicked, this, &ResultSetList::OnApplyFilterBtnClicked);
    connect(w.valuesLookup, &QPushButton::clicked, this, &ResultSetList::OnValuesLookupBtnClicked);
    connect(w.dictionariesLookup, &QPushButton::clicked, this, &ResultSetList::OnDictionariesLookupBtnClicked);
    connect(w.calendar, &QPushButton::clicked, this, &ResultSetList::OnCalendarBtnClicked);
    // No index change has been signalled yet, so the button's first state is set here; later the
    // operator handler and LoadFilterBar keep it right.
    w.dictionariesLookup->setEnabled(w.operators->currentIndex() == kInOperatorIndex);
}

// Takes ownership and returns the serial by which list items refer to the set; 0 stands for no
// set. sets and serials are parallel vectors, so an entry must be added to or removed from both at
// the same index. Serials are not reused, so an old one cannot lead to a newer set.
int ResultSetList::RegisterResultSet(std::unique_ptr<Database::DBResultSet> set) {
    if (!set) return 0;
    const int serial = nextSerial++;
    sets.push_back(std::move(set));
    serials.push_back(serial);
    return serial;
}

// Compares addresses only. The filtered set lives in record and is not registered, so it answers 0
// and callers treat it as unlisted.
int ResultSetList::SerialOf(const Database::DBResultSet* set) const {
    for (size_t i = 0; i < sets.size(); ++i) {
        if (sets[i].get() == set) return serials[i];
    }
    return 0;
}

Database::DBResultSet* ResultSetList::SetOfSerial(int serial) const {
    for (size_t i = 0; i < sets.size(); ++i) {
        if (serials[i] == serial) return sets[i].get();
    }
    return nullptr;
}

QTreeWidgetItem* ResultSetList::ItemOf(int serial) const {
    for (int i = 0; i < w.resultSets->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = w.resultSets->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == serial) return item;
    }
    return nullptr;
}

// The L in %L2 groups the digits by locale: 1234567 rows read as 1,234,567 in an English one.
QString ResultSetList::ItemText(const Database::DBResultSet& set) const {
    // The name goes in whole: a '%' in it is no placeholder.
    return QString::fromStdString(set.Name()) +
           QStringLiteral("  (%1 columns,  %L2 rows)").arg(set.ColumnCount()).arg(set.RowCount());
}

// The set must be registered first; without a serial nothing is added. The new set becomes the
// current one and is shown in the active pane.
void ResultSetList::AddResultSetItem(Database::DBResultSet* set) {
    const int serial = SerialOf(set);
    if (!serial) return;
    auto* item = new QTreeWidgetItem(w.resultSets);
    item->setText(0, ItemText(*set));
    if (record.view) item->setIcon(0, record.view->PaneIcon());
    item->setData(0, Qt::UserRole, serial);
    if (VorletBrowser* window = tab->MainWindow()) {
        // The window's default formats are set before GetFormatsText is called, so the tooltip
        // describes the formats the set now has.
        set->SetNumberFormat(window->defaultNumberFormat);
        set->SetDateTimeFormat(window->defaultDateTimeFormat.toStdString());
        std::string formats;
        set->GetFormatsText(&formats);
        item->setToolTip(0, QString::fromStdString(formats));
    }
    record.resultSet = set;
    FillFilterColumns(set, w.columns);
    // Filling the combo box is muted, so the handler is called by hand to put the first column in
    // record. It reads record.resultSet, which is why that is set above.
    on_actionFilterColumnIndexChanged(0);
    ApplyFilter(set, w.filter->isChecked());
}

// Rewrites the entry and the status after the set's row or column count has changed. A null or
// unlisted set is ignored.
void ResultSetList::UpdateResultSetItem(Database::DBResultSet* set) {
    QTreeWidgetItem* item = set ? ItemOf(SerialOf(set)) : nullptr;
    if (!item) return;
    item->setText(0, ItemText(*set));
    ShowResultSetStatus(set);
}

void ResultSetList::FillFilterColumns(Database::DBResultSet* set, QComboBox* combo) {
    // The former flag is restored rather than cleared, because LoadFilterBar calls this while its
    // own muting is on and must stay muted afterwards.
    const bool guard = updatingFilterBar;
    updatingFilterBar = true;
    combo->clear();
    if (set) {
        for (const ColumnRecord& column : set->ColumnRecords()) combo->addItem(QString::fromStdString(column.Name()));
    }
    updatingFilterBar = guard;
}

void ResultSetList::ShowResultSetStatus(Database::DBResultSet* set) {
    QLabel* label = tab->Controls() ? tab->Controls()->greenLabel : nullptr;
    if (!label) return;
    if (!set) {
        label->hide();
        return;
    }
    label->setText(QStringLiteral(" Columns: %1,  Rows: %L2 ").arg(set->ColumnCount()).arg(set->RowCount()));
    label->show();
}

// Looks at all the panes, not just the active one, since the same set may be on show in several.
void ResultSetList::ClearPanesShowing(const Database::DBResultSet* set) {
    if (!set) return;
    for (DBQueryTreeView* pane : panes) {
        if (pane->ResultSet() == set) pane->SetResultSet(nullptr);
    }
}

// Panes let go of the filtered set before it is freed. Calling this with no filtered set is
// harmless.
void ResultSetList::DropFilteredSet() {
    ClearPanesShowing(record.filteredSet.get());
    record.filteredSet.reset();
    record.filteredSource = nullptr;
}

// Removes what still refers to the set without freeing the set itself. A filtered set made from it
// goes too, as its source is about to disappear.
void ResultSetList::ForgetResultSetInPanes(Database::DBResultSet* set) {
    if (!set) return;
    ClearPanesShowing(set);
    if (record.filteredSet && (record.filteredSource == set || record.filteredSet.get() == set)) DropFilteredSet();
    if (record.resultSet == set) record.resultSet = nullptr;
    ShowResultSetStatus(nullptr);
}

// True means the user has been told and the caller must stop. Without an inUse callback no set
// counts as in use.
bool ResultSetList::RefuseInUse(const Database::DBResultSet* set, const QString& title) {
    if (!set || !inUse || !inUse(set)) return false;
    Ui::ShowMessageBox(tab, title,
                       QStringLiteral("The result set \"%1\" is in use by a running task and cannot be deleted "
                                      "until that ends.")
                           .arg(QString::fromStdString(set->Name())),
                       QMessageBox::Information);
    return true;
}

bool ResultSetList::DeleteResultSet(Database::DBResultSet* set) {
    const int serial = SerialOf(set);
    if (!serial) return false;
    if (RefuseInUse(set, QStringLiteral("Delete Result Set"))) return false;
    // The filtered set made from this one would be dropped with it, so it must be free as well.
    // Both checks come before any change, so a refusal leaves the list and the panes as they were.
    if (record.filteredSource == set && RefuseInUse(record.filteredSet.get(), QStringLiteral("Delete Result Set")))
        return false;
    ForgetResultSetInPanes(set);
    {
        // The item that becomes current in its place is not a choice the user made: the
        // pane stays empty.
        const QSignalBlocker quiet(w.resultSets);
        delete ItemOf(serial);
    }
    // SerialOf found this serial above, so the search cannot miss. The index serves both vectors,
    // and erasing from sets destroys the set: the caller's pointer is dead after a true result.
    const auto at = std::find(serials.begin(), serials.end(), serial) - serials.begin();
    serials.erase(serials.begin() + at);
    sets.erase(sets.begin() + at);
    return true;
}

// ReadLiteral and the calendar button both use this format, so a date the calendar writes is read
// back in the same form. An empty stored format falls back to the default.
std::string ResultSetList::FilterDateFormat() const {
    return filterDateFormat.empty() ? std::string(FilterCondition::kDefaultDateFormat) : filterDateFormat;
}

// Reads the bar's text into the condition. False means a box has told the user why and no filter
// may be built; condition may then be partly changed, so callers pass a copy.
bool ResultSetList::ReadLiteral(FilterCondition* condition) {
    const QString text = w.value->text();
    if (text.isEmpty()) return true;
    const std::string format = FilterDateFormat();
    const DataType type = condition->LiteralType();
    const QString columnName = QString::fromStdString(condition->columnName);
    // Each operand is tried by itself first, so the box can name the one that fails: with In on a
    // numeric column and the items 4, 7 and x, the first two pass and x is reported. Dictionary
    // references are skipped because they are not values of the column's type.
    if (type != DataType::STRING && TakesTypedOperand(condition->Op())) {
        std::vector<std::string> items{text.toStdString()};
        if (condition->Op() == CompareOp::In) items = SplitUniqueList(text.toStdString());
        for (const std::string& item : items) {
            if (condition->Op() == CompareOp::In && DictionaryReference(item, nullptr)) continue;
            Value read;
            std::string reason;
            if (ReadValueText(FilterCondition::Trimmed(item), type, format, &read, &reason)) continue;
            Ui::ShowMessageBox(tab, kFilterTitle,
                               QStringLiteral("'%1' is not a valid %2 for column %3. No filter was applied.")
                                   .arg(QString::fromStdString(item), QString::fromStdString(DataTypeName(type)),
                                        columnName),
                               QMessageBox::Information);
            return false;
        }
    }
    switch (condition->SetLiteralFromText(text.toStdString(), format)) {
        case LiteralFit::Whole:
            return true;
        case LiteralFit::TextCut:
            Ui::ShowMessageBox(tab, kFilterTitle,
                               QStringLiteral("The filter text for column %1 is longer than %2 bytes. No filter "
                                              "was applied.")
                                   .arg(columnName)
                                   .arg(FilterCondition::kMaxLiteralText),
                               QMessageBox::Information);
            return false;
        case LiteralFit::ValuesDropped:
            Ui::ShowMessageBox(tab, kFilterTitle,
                               QStringLiteral("The list for column %1 holds more than %2 numbers. No filter was "
                                              "applied.")
                                   .arg(columnName)
                                   .arg(FilterCondition::kMaxNumbers),
                               QMessageBox::Information);
            return false;
    }
    // Reached by a LiteralFit that has no case above, which then counts as a refusal.
    return false;
}

// Builds the filtered set when a filter is on, or drops it when apply is false, then shows the
// outcome in the active pane. A null set means the current one. The early returns leave the pane
// showing what it did.
void ResultSetList::ApplyFilter(Database::DBResultSet* set, bool apply) {
    if (!set) set = record.resultSet;
    if (!set) return;
    // The filtered set goes below (replaced or dropped): not while an export writes it.
    if (RefuseInUse(record.filteredSet.get(), kFilterTitle)) return;
    if (apply && record.filterApplied) {
        // Work is done on a copy, so record takes the new condition only once its text has been
        // read whole.
        FilterCondition condition = record.filter;
        condition.dateFormat = FilterDateFormat();
        // A text the condition cannot take whole changes nothing: not the pane, not the record.
        if (!ReadLiteral(&condition)) return;
        record.filter = condition;
        // Apply is switched off because the pane is about to match the bar; the next edit switches
        // it on again through BarEdited.
        w.apply->setEnabled(false);
        set->ClearSortState();
        std::unique_ptr<Database::DBResultSet> filtered;
        if (record.view) {
            {
                WaitCursor wait;
                filtered = record.view->CreateResultSetFromFilter(set, &record.filter);
            }
            // Rows that could not be read (the pane said why): the pane keeps what it showed,
            // and Apply stays at hand for when the pod reads again.
            if (!filtered) {
                w.apply->setEnabled(w.filter->isChecked());
                return;
            }
        }
        // The old filtered set is dropped only now that the new one exists, so a failed read above
        // still has something to show.
        DropFilteredSet();
        record.filteredSet = std::move(filtered);
        if (record.filteredSet) {
            record.filteredSource = set;
            record.filteredSet->SetPod(set->GetPod());
        }
    }
    Database::DBResultSet* shownSet = set;
    if (apply) {
        shownSet = record.filteredSet.get();
    } else {
        DropFilteredSet();
    }
    if (!record.view) return;
    record.view->SetFilterValueEdit(w.value);
    record.view->SetResultSet(shownSet);
    ShowResultSetStatus(shownSet);
}

// Sets the bar's widgets from record. Muting matters here: otherwise the setters would run the
// handlers, which write to record while it is being read and would apply the filter midway.
void ResultSetList::LoadFilterBar(Database::DBResultSet* set) {
    const bool guard = updatingFilterBar;
    updatingFilterBar = true;
    FillFilterColumns(set, w.columns);
    if (set) {
        // The Filter box follows the set being loaded, not its former state. Choosing a listed set
        // that has no filter therefore unticks the box, and ApplyFilter then shows that set whole.
        const bool madeByFilter = set->Filter() != nullptr;
        w.apply->setEnabled(madeByFilter);
        w.filter->setChecked(madeByFilter);
        record.filterApplied = madeByFilter;
        w.negate->setChecked(record.filter.negate != 0);
        w.columns->setCurrentIndex(record.filterColumnIndex);
        w.operators->setCurrentIndex(record.filterOperatorIndex);
        w.value->setText(record.filterText);
        // The muted operator handler does not run for the index set above, so the button is
        // updated here.
        w.dictionariesLookup->setEnabled(record.filterOperatorIndex == kInOperatorIndex);
    }
    updatingFilterBar = guard;
}

// Apply needs the Filter box ticked, whatever enable says. The current set's sort state is cleared
// in either case.
void ResultSetList::EnableApplyFilter(bool enable) {
    w.apply->setEnabled(enable && w.filter->isChecked());
    if (record.resultSet) record.resultSet->ClearSortState();
}

void ResultSetList::PaneActivated(DBQueryTreeView* pane) {
    record.view = pane;
    // While a filter is applied the bar and the status describe the filtered set, not its source.
    // The pane's own contents are not set again here.
    Database::DBResultSet* set = record.filterApplied && record.filteredSet ? record.filteredSet.get() : record.resultSet;
    LoadFilterBar(set);
    ShowResultSetStatus(set);
}

void ResultSetList::BarEdited() { EnableApplyFilter(true); }

void ResultSetList::OnResultSetItemSelectionChanged() {
    QTreeWidgetItem* item = w.resultSets->currentItem();
    if (!item) return;
    ShowListedSet(SetOfSerial(item->data(0, Qt::UserRole).toInt()));
}

// The order matters: LoadFilterBar may change the Filter box, and ApplyFilter is then given the
// box's new state.
void ResultSetList::ShowListedSet(Database::DBResultSet* set) {
    QTreeWidgetItem* item = set ? ItemOf(SerialOf(set)) : nullptr;
    if (!item) return;
    if (record.view) item->setIcon(0, record.view->PaneIcon());
    record.resultSet = set;
    LoadFilterBar(set);
    ApplyFilter(set, w.filter->isChecked());
}

// Takes effect at once, unlike the other edits in the bar: ticking filters the current set, and
// unticking drops the filtered set and shows the source again.
void ResultSetList::OnFilterStateChanged(int state) {
    if (updatingFilterBar) return;
    BarEdited();
    record.filterApplied = state == Qt::Checked;
    w.apply->setEnabled(record.filterApplied);
    ApplyFilter(nullptr, record.filterApplied);
}

// Only records the choice; the pane changes when the filter is next applied.
void ResultSetList::OnNotStateChanged(int state) {
    if (updatingFilterBar) return;
    BarEdited();
    record.filter.negate = state == Qt::Checked ? 1 : 0;
}

void ResultSetList::on_actionFilterColumnIndexChanged(int index) {
    if (updatingFilterBar) return;
    BarEdited();
    Database::DBResultSet* set = record.resultSet;
    // An empty combo box reports -1, which the cast below would turn into position 65535.
    if (index < 0 || !set) return;
    const auto position = static_cast<uint16_t>(index);
    const ColumnRecord column = set->GetColumnRecordAt(position);
    // A position in the combo box is not the column's number, so the set translates it. The
    // condition carries the number, the id and the name.
    record.filter.columnNumber = set->GetColumnNumber(position);
    record.filter.columnId = column.Id();
    record.filter.columnName = column.Name();
    record.filterColumnIndex = index;
    const bool isDate = static_cast<DataType>(column.dataType) == DataType::DATETIME;
    w.calendar->setEnabled(isDate);
    if (isDate) {
        TagColumn* tagColumn = set->FindColumn(record.filter.columnNumber);
        // A date format of the column's own wins over that of the set, so dates in the filter text
        // are read in the format that applies to this column.
        filterDateFormat =
            tagColumn && tagColumn->HasDateTimeFormat() ? tagColumn->DateTimeFormat() : set->DateTimeFormat();
    }
}

void ResultSetList::on_actionFilterOperatorIndexChanged(int index) {
    if (updatingFilterBar) return;
    BarEdited();
    if (index < 0) return;
    // The index is stored as the operator itself, so the entries of the combo box must stand in
    // the order of the CompareOp values. The check above keeps out -1, which would become 255.
    record.filter.op = static_cast<uint8_t>(index);
    record.filterOperatorIndex = index;
    w.dictionariesLookup->setEnabled(index == kInOperatorIndex);
}

void ResultSetList::on_actionFilterTextChanged(const QString& text) {
    if (updatingFilterBar) return;
    BarEdited();
    record.filterText = text;
}

void ResultSetList::on_radioButton_3D_Match_All_toggled(bool) {
    ApplyFilter(nullptr, w.filter->isChecked());
}

void ResultSetList::OnApplyFilterBtnClicked() { ApplyFilter(nullptr, true); }

// Adds to a list with a comma: a and then b,c gives a,b,c. Setting the text signals textChanged,
// so record.filterText follows without further work.
void ResultSetList::AppendToValue(const QString& text) {
    const QString old = w.value->text();
    w.value->setText(old.isEmpty() ? text : old + QLatin1Char(',') + text);
}

void ResultSetList::OnValuesLookupBtnClicked() {
    Database::DBResultSet* set = record.resultSet;
    if (!set || !set->Table()) return;
    const int index = w.columns->currentIndex();
    if (index < 0) return;
    TagColumn* column = set->FindColumn(set->GetColumnNumber(static_cast<uint16_t>(index)));
    if (!column) return;
    Domain* domain = tab->CurrentDomain();
    ViewValuesDlg viewer(&domain, column, set, tab);
    viewer.exec();
    const QStringList chosen = viewer.GetSelectedValues();
    // In takes a list, so the chosen values are added to what is there. Other operators get one
    // operand, so the first chosen value replaces the text.
    if (w.operators->currentIndex() == kInOperatorIndex) {
        if (!chosen.isEmpty()) AppendToValue(chosen.join(QLatin1Char(',')));
    } else {
        w.value->setText(chosen.isEmpty() ? QString() : chosen.front());
    }
}

// Each chosen name is added with the dictionary prefix, which marks it as a reference and not a
// plain value. The button is enabled only for the In operator, the one for which ReadLiteral looks
// for references.
void ResultSetList::OnDictionariesLookupBtnClicked() {
    Pod* pod = tab->GetCurrentPod();
    if (!pod) return;
    ChooseVorletDlg chooser(pod, kDictionaryType, kDictionarySubtype, QStringLiteral("Choose Dictionary:"), {}, tab);
    if (chooser.exec() != QDialog::Accepted) return;
    QStringList names;
    for (VorletID id : chooser.GetSelectedIDs())
        names.append(QLatin1String(kDictionaryPrefix) + QString::fromStdString(pod->GetVorletName(id)));
    if (!names.isEmpty()) AppendToValue(names.join(QLatin1Char(',')));
}

void ResultSetList::OnCalendarBtnClicked() {
    CalendarPopupDlg calendar;
    if (calendar.exec() != QDialog::Accepted) return;
    const Value date = Value::FromInt64(calendar.GetDateTime(), DataType::DATETIME);
    // Replaces the text with the date written in the format in which ReadLiteral will read it.
    w.value->setText(QString::fromStdString(date.ToDateText(FilterDateFormat())));
}
