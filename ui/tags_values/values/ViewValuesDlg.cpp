/*
 * Fills a dialog with a column's distinct values and their reference counts, optionally filtered,
 * and runs delete, update and transform on the selected ones. Each constructor builds the widgets,
 * lets Init wire them, then fills the list, directly or through Reload. Reload turns the filter
 * row into a ValuesFilter, reads the column and passes the outcome to ShowValues. The dialog owns
 * the values in shown while the tree view borrows their pointers, so the view must let go of them
 * before they are freed. A read that fails part way ends in an empty list and a message, not in
 * partial counts.
 */
#include "ui/tags_values/values/ViewValuesDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/Domain.h"
#include "app/shell/ShellHooks.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/platform/Status.h"
#include "engine/platform/System.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/TransformationSpec.h"
#include "engine/values/Transformation.h"
#include "engine/values/ValueList.h"
#include "engine/values/ValueReader.h"
#include "engine/values/ValuesFilter.h"
#include "ui/tags_values/values/TransformValuesDlg.h"
#include "ui/tags_values/values/UpdateValuesDlg.h"
#include "ui/tags_values/values/ValuesTreeView.h"

namespace {

const QString kTransformTitle = QStringLiteral("Transform");
const QString kUpdateTitle = QStringLiteral("Update Values");

// The L in %L1 asks for the locale's digit grouping: 1234567 becomes 1,234,567 in an English
// locale.
QString Counted(uint64_t n) { return QStringLiteral("%L1").arg(n); }

}  // namespace

// Takes ownership of the values passed in, so they must be heap objects that the caller does not
// delete. They are listed as given, without reading the column, but a later reload replaces them
// with what the column holds.
ViewValuesDlg::ViewValuesDlg(Domain** domainSlot, TagColumn* column, Database::DBResultSet* resultSet,
                             const std::vector<Value*>& values, uint64_t rowKey, QWidget* parent)
    : QDialog(parent), domainSlot(domainSlot), rowKey(rowKey) {
    BuildForm();
    for (Value* v : values) {
        // Null entries are left out because ShowValues dereferences every element of shown.
        if (v) shown.emplace_back(v);
    }
    Init(column, resultSet, nullptr);
    SortValues(shown, true, true);
    ShowValues();
}

// Unlike the constructor above, this one is handed no list: the first load reads the column
// through Reload.
ViewValuesDlg::ViewValuesDlg(Domain** domainSlot, TagColumn* column, Database::DBResultSet* resultSet,
                             QWidget* parent)
    : QDialog(parent), domainSlot(domainSlot) {
    BuildForm();
    Init(column, resultSet, nullptr);
    OnFilterChecked();
}

// With showFormats the list holds the column's formats instead of its values, and Delete, Update
// and Transform are disabled. The tab, if there is one, is told how long filling the list of
// formats took.
ViewValuesDlg::ViewValuesDlg(Domain** domainSlot, TagColumn* column, Database::DBResultSet* resultSet,
                             bool showFormats, bool withKeys, BrowserTab* tab, QWidget* parent)
    : QDialog(parent), domainSlot(domainSlot), showFormats(showFormats), withKeys(withKeys) {
    BuildForm();
    Init(column, resultSet, tab);
    OnFilterChecked();
}

// Builds the column itself from a values object and a links object of the pod. An id of 0 opens
// nothing, and one of the two handles is enough. Init runs with a null column here, so the fields
// it would take from a column are set below where needed, and the number format stays at Init's
// defaults.
ViewValuesDlg::ViewValuesDlg(Domain** domainSlot, VorletID valuesObject, VorletID linksObject, bool showFormats,
                             bool withKeys, QWidget* parent)
    : QDialog(parent), domainSlot(domainSlot), showFormats(showFormats), withKeys(withKeys) {
    BuildForm();
    Init(nullptr, nullptr, nullptr);
    if (pod) {
        auto open = [this](VorletID id) { return id ? pod->GetVorlet(id, 0, 0) : nullptr; };
        std::unique_ptr<Vorlet::Vorlet> values = open(valuesObject);
        std::unique_ptr<Vorlet::Vorlet> links = open(linksObject);
        // The cast works on the raw pointer and ownership moves only when it succeeds. Until the
        // release both pointers hold the same object, so leaving that out would delete it twice.
        // An object of another type stays with the first pointer and is freed at the end of the
        // block.
        std::unique_ptr<Vorlet::ValuesVorlet> valuesHandle(dynamic_cast<Vorlet::ValuesVorlet*>(values.get()));
        if (valuesHandle) values.release();
        std::unique_ptr<Vorlet::LinksVorlet> linksHandle(dynamic_cast<Vorlet::LinksVorlet*>(links.get()));
        if (linksHandle) links.release();
        if (valuesHandle || linksHandle) {
            // ownColumn keeps the column alive for as long as column and the tree view point to
            // it.
            ownColumn = std::make_unique<TagColumn>(std::move(linksHandle), std::move(valuesHandle));
            column = ownColumn.get();
            columnId = column->Id();
            treeView_Values->column = column;
            valueTypeLineEdit->setText(QString::fromStdString(DataTypeName(column->ValueType())));
            pushButton_Calendar->setEnabled(column->ValueType() == DataType::DATETIME);
        }
    }
    // Also reached when nothing could be opened: column is then null and Reload shows an empty
    // list.
    OnFilterChecked();
}

ViewValuesDlg::~ViewValuesDlg() {
    // The list borrows the shown values: it lets go of them before they are freed, telling
    // no one (this dialog is half gone).
    disconnect(treeView_Values, nullptr, this, nullptr);
    // Members are destroyed before the QWidget base deletes the child widgets, so without this
    // call shown would be freed while the view still held its pointers. SetValues emits
    // updateSelectedCountSignal, hence the disconnect first.
    DropShown();
}

// Creates and lays out the widgets but connects nothing; the connections are made in Init. The
// widgets have this dialog as their parent, which deletes them.
void ViewValuesDlg::BuildForm() {
    setObjectName(QStringLiteral("ViewValuesDlg"));
    setWindowTitle(QStringLiteral("Values Viewer"));
    resize(521, 536);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(11, 11, 11, 11);
    auto readOnly = [this](const char* objectName) {
        auto* edit = Named(new QLineEdit(this), objectName);
        edit->setReadOnly(true);
        return edit;
    };
    auto row = [outer] {
        auto* r = new QHBoxLayout;
        r->setSpacing(6);
        // The row joins the outer layout while still empty, so the order of the row() calls fixes
        // the order from top to bottom.
        outer->addLayout(r);
        return r;
    };
    QHBoxLayout* nameRow = row();
    NameLineEdit = readOnly("NameLineEdit");
    AddFormRow(nameRow, "NameLabel", QStringLiteral("Name:"), NameLineEdit,
               QStringLiteral("Name of the Vorlet containing the values"));
    valueTypeLineEdit = readOnly("valueTypeLineEdit");
    AddFormRow(nameRow, "valueTypeLabel", QStringLiteral("Type:"), valueTypeLineEdit,
               QStringLiteral("The data type of all the values in the Vorlet"));
    QHBoxLayout* totalRow = row();
    valueCountLineEdit = readOnly("valueCountLineEdit");
    AddFormRow(totalRow, "valueCountLabel", QStringLiteral("Total Values:     "), valueCountLineEdit,
               QStringLiteral("Total number of unique values within the Vorlet"));
    referenceCountLineEdit = readOnly("referenceCountLineEdit");
    AddFormRow(totalRow, "referenceCountLabel", QStringLiteral("References:"), referenceCountLineEdit,
               QStringLiteral("Number of keys to which the total values are mapped"));
    QHBoxLayout* selectedRow = row();
    selectedCountLineEdit = readOnly("selectedCountLineEdit");
    AddFormRow(selectedRow, "selectedCountLabel", QStringLiteral("Selected Values:"), selectedCountLineEdit,
               QStringLiteral("Number of values below that are currently selected"));
    selectedReferenceCountLineEdit = readOnly("selectedReferenceCountLineEdit");
    AddFormRow(selectedRow, "selectedReferenceCountLabel", QStringLiteral("References:"),
               selectedReferenceCountLineEdit, QStringLiteral("Number of keys to which the selected values are mapped"));

    treeView_Values = Named(new ValuesTreeView(this), "treeView_Values",
                            QStringLiteral("List of the unique values and reference counts of each"));
    treeView_Values->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outer->addWidget(treeView_Values);

    QHBoxLayout* filterRow = row();
    checkBox_Filter = Named(new QCheckBox(QStringLiteral("Filter"), this), "checkBox_Filter",
                            QStringLiteral("Filter the list of values by the given criteria"));
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), this), "checkBox_Not",
                         QStringLiteral("Negate the comparison operation"));
    comboBox_WhereComparison =
        Named(new QComboBox(this), "comboBox_WhereComparison", QStringLiteral("Comparison operation"));
    lineEdit_WhereValue =
        Named(new QLineEdit(this), "lineEdit_WhereValue", QStringLiteral("Value to compare against"));
    pushButton_Calendar = Named(new QPushButton(this), "pushButton_Calendar",
                                QStringLiteral("For DATETIME values, use a calendar to pick a date and time"));
    pushButton_Calendar->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/calendar.png")));
    // The element type is spelled out because the pointers are of different classes, from which no
    // common type would be deduced. Their order is the order from left to right.
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox_Filter, checkBox_Not, comboBox_WhereComparison,
                                                      lineEdit_WhereValue, pushButton_Calendar})
        filterRow->addWidget(w);
}

// Must run once, after BuildForm: it dereferences the widgets, and a second call would double the
// connections and the operator list. It loads no values, which is left to the constructors.
void ViewValuesDlg::Init(TagColumn* column, Database::DBResultSet* resultSet, BrowserTab* tab) {
    this->column = column;
    this->resultSet = resultSet;
    this->tab = tab;
    // These defaults hold when neither the column nor the result set brings a number format.
    // Further down the column's own format wins over the result set's, and the date format follows
    // the same order.
    numberFormat.fixedDecimals = 1;
    numberFormat.decimals = 2;
    // The slot is read again whenever the list is handed to the view, so a domain changed in it is
    // picked up there, while pod is taken from it once, at the end of this method.
    Domain* domain = domainSlot ? *domainSlot : nullptr;
    treeView_Values->BindDomain(domain);
    treeView_Values->SetDictionaryActionsEnabled(!showFormats);
    treeView_Values->ownerTab = tab;

    connect(lineEdit_WhereValue, &QLineEdit::textChanged, this, &ViewValuesDlg::on_actionTextChanged);
    connect(checkBox_Not, &QCheckBox::stateChanged, this, &ViewValuesDlg::OnNotFilterChecked);
    connect(comboBox_WhereComparison, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ViewValuesDlg::on_actionCurrentIndexChanged);
    connect(checkBox_Filter, &QCheckBox::stateChanged, this, &ViewValuesDlg::OnFilterChecked);
    connect(pushButton_Calendar, &QPushButton::clicked, this, &ViewValuesDlg::OnCalendarBtnClicked);
    connect(treeView_Values, &ValuesTreeView::updateSelectedCountSignal, this, &ViewValuesDlg::UpdateSelectionCounts);
    // The view creates these three actions but leaves their handling to its owner, so they are
    // found by object name and connected here. A name that is not found is skipped.
    const std::pair<const char*, void (ViewValuesDlg::*)()> commands[] = {
        {"actionDelete_Values", &ViewValuesDlg::on_actionDelete_Values_triggered},
        {"actionUpdate_Values", &ViewValuesDlg::on_actionUpdate_Values_triggered},
        {"actionTransform_Values", &ViewValuesDlg::on_actionTransform_Values_triggered}};
    for (const auto& [actionName, slot] : commands) {
        if (auto* action = treeView_Values->findChild<QAction*>(QLatin1String(actionName)))
            connect(action, &QAction::triggered, this, slot);
    }
    // Deleting goes through the delete dialog of a higher folder.
    if (!Hooks().deleteValue) {
        // Has to come after SetDictionaryActionsEnabled above, which may have enabled the action
        // together with Update and Transform.
        if (auto* action = treeView_Values->findChild<QAction*>(QStringLiteral("actionDelete_Values")))
            action->setEnabled(false);
    }

    {
        // The first item added moves the index from -1 to 0, which would call the slot connected
        // above in the middle of the set-up.
        const QSignalBlocker quiet(comboBox_WhereComparison);
        std::vector<std::pair<CompareOp, std::string>> operators;
        ListFilterOperators(operators);
        for (const auto& op : operators) comboBox_WhereComparison->addItem(QString::fromStdString(op.second));
        comboBox_WhereComparison->setCurrentIndex(0);
    }

    if (resultSet && resultSet->AsRowSubset()) {
        rowKeys = resultSet->RowKeys();
        // std::unique drops only neighbouring duplicates, so the sort must come first: 7, 3, 7
        // becomes 3, 7, 7 and then 3, 7.
        std::sort(rowKeys.begin(), rowKeys.end());
        rowKeys.erase(std::unique(rowKeys.begin(), rowKeys.end()), rowKeys.end());
    }
    if (column) {
        name = QString::fromStdString(column->Name());
        columnId = column->Id();
        if (NameLineEdit->text().isEmpty()) NameLineEdit->setText(name);
        valueTypeLineEdit->setText(QString::fromStdString(DataTypeName(column->ValueType())));
        if (column->GetNumberFormat())
            numberFormat = *column->GetNumberFormat();
        else if (resultSet && resultSet->GetNumberFormat())
            numberFormat = *resultSet->GetNumberFormat();
        if (column->HasDateTimeFormat())
            dateTimeFormat = column->DateTimeFormat();
        else if (resultSet && !resultSet->DateTimeFormat().empty())
            dateTimeFormat = resultSet->DateTimeFormat();
        pushButton_Calendar->setEnabled(column->ValueType() == DataType::DATETIME);
    }
    // Stays null without a domain. Transform then does nothing, and the constructor that takes
    // object ids opens no column.
    pod = domain ? domain->GetPod() : nullptr;
}

void ViewValuesDlg::SetNameText(const QString& text) {
    name = text;
    NameLineEdit->setText(text);
}

// The pointers are borrowed from shown and are good only until shown is next changed, as by a
// reload or a delete.
std::vector<Value*> ViewValuesDlg::ShownValues() const {
    std::vector<Value*> out;
    out.reserve(shown.size());
    for (const auto& v : shown) out.push_back(v.get());
    return out;
}

// Returns texts rather than pointers, so the caller may keep them after a reload has freed the
// values.
QStringList ViewValuesDlg::GetSelectedValues() const {
    std::vector<Value*> selected;
    treeView_Values->GetSelectedValues(selected);
    QStringList texts;
    for (const Value* v : selected) texts.append(QString::fromStdString(v->ToText(nullptr)));
    return texts;
}

// Hands the view an empty list instead of calling ReleaseValues, which would leave a model reset
// open until a next SetValues. shown is cleared only after the view has let go.
void ViewValuesDlg::DropShown() {
    if (treeView_Values)
        treeView_Values->SetValues(nullptr, domainSlot ? *domainSlot : nullptr, QString(), {}, false, numberFormat,
                                   QString::fromStdString(dateTimeFormat));
    shown.clear();
}

// Reads one operand in the column's type, so column must not be null. For a STRING column the text
// is taken as typed and cannot be refused. For other types a text that does not read returns
// false, fills refusal and leaves out untouched.
bool ViewValuesDlg::ReadOperand(const std::string& text, CompareOp op, Value* out, QString* refusal) const {
    const DataType type = column->ValueType();
    Value operand;
    if (type == DataType::STRING) {
        operand = Value::FromText(text, DataType::STRING, op);
    } else {
        std::string reason;
        if (!ReadValueText(text, type, dateTimeFormat, &operand, &reason)) {
            *refusal = QStringLiteral("'%1' is not a valid %2")
                           .arg(QString::fromStdString(text), QString::fromStdString(DataTypeName(type)));
            return false;
        }
        // ReadValueText is not given the operator, so it is set once the text has been read.
        operand.SetOp(op);
    }
    *out = std::move(operand);
    return true;
}

// There are three outcomes: true with a filter, true with out null when nothing is to be filtered,
// and false with refusal filled when a text does not read. An empty text with Equals gives no
// filter on a numeric column, but on a STRING column it compares with the empty string. Needs a
// column once the filter box is checked.
bool ViewValuesDlg::BuildFilter(std::unique_ptr<ValuesFilter>* out, QString* refusal) const {
    out->reset();
    if (!checkBox_Filter->isChecked()) return true;
    const CompareOp op = FilterOperatorByName(comboBox_WhereComparison->currentText().toStdString());
    const std::string text = lineEdit_WhereValue->text().toStdString();
    auto filter = std::make_unique<ValuesFilter>();
    filter->negate = checkBox_Not->isChecked() ? 1 : 0;
    if (op == CompareOp::In) {
        // Each item matches by "Equals", which ignores case: a long list is sorted the same
        // way for its searches, or 21 items and more would match case by case.
        filter->caseSensitive = 0;
        for (const std::string& part : SplitUniqueList(text)) {
            Value operand;
            // One item that does not read refuses the whole list; out is still null then, as it is
            // set only at the end.
            if (!ReadOperand(part, CompareOp::Equals, &operand, refusal)) return false;
            filter->AddValue(operand);
        }
    } else if (op == CompareOp::MatchAny || op == CompareOp::IsNull || !text.empty() ||
               column->ValueType() == DataType::STRING) {
        Value operand;
        // These two operators go around ReadOperand, so an empty or unreadable text cannot refuse
        // them.
        if (op == CompareOp::MatchAny || op == CompareOp::IsNull) {
            operand = Value::FromText(text, column->ValueType(), op);
            operand.SetOp(op);
        } else if (!ReadOperand(text, op, &operand, refusal)) {
            return false;
        }
        filter->AddValue(operand);
    } else {
        // No number or date typed yet: nothing to compare with.
        return true;
    }
    *out = std::move(filter);
    return true;
}

// Also the first load of three constructors. The filter box is still unchecked then, so no operand
// is read and none can be refused.
void ViewValuesDlg::OnFilterChecked() { Reload(true); }

// Rebuilds shown from the column, so Value pointers taken earlier, such as a selection, are dead
// once it gets past the filter check. report decides whether an unreadable operand raises a
// message box or only changes the tool tip of the text field.
void ViewValuesDlg::Reload(bool report) {
    std::unique_ptr<ValuesFilter> filter;
    if (column) {
        QString refusal;
        if (!BuildFilter(&filter, &refusal)) {
            // The list stays as it is: a text that does not read filters nothing.
            lineEdit_WhereValue->setToolTip(refusal);
            if (report) Ui::ShowMessageBox(this, windowTitle(), refusal + QLatin1Char('.'), QMessageBox::Information);
            return;
        }
        lineEdit_WhereValue->setToolTip(QStringLiteral("Value to compare against"));
    }
    // The list lets go of the shown values before they are freed; ShowValues below gives it
    // the new ones, both within one reset of its model.
    treeView_Values->ReleaseValues();
    shown.clear();
    if (!column) {
        // Needed even with nothing to show, because it ends the model reset that ReleaseValues
        // began.
        ShowValues();
        return;
    }
    Platform::Status unread;
    {
        WaitCursor wait;
        std::vector<uint64_t>* keys = rowKeys.empty() ? nullptr : &rowKeys;
        // Taken before the read, so that the failure asked for afterwards is one of this read and
        // not of an earlier one.
        const TagColumn::ReadMark mark = column->TakeReadMark();
        if (showFormats) {
            const int64_t start = Platform::SteadyMilliseconds();
            // The formats are read once and kept unfiltered, since GetFormats is not given the
            // filter. Checking, changing or unchecking the filter then works on the cache without
            // another read.
            if (!formatsFetched) {
                column->GetFormats(&formatsCache, withKeys, keys);
                unread = column->ReadFailureSince(mark);
                // Formats read in part are not the column's: the next reload reads them again.
                if (unread.IsOk())
                    formatsFetched = true;
                else
                    formatsCache.clear();
            }
            for (const auto& entry : formatsCache) {
                // The list gets copies because shown is cleared on every reload, while the cached
                // entries must last for the next one.
                if (!filter || filter->Matches(entry.get(), entry->RefCount()))
                    shown.push_back(std::make_unique<Value>(*entry));
            }
            if (tab) tab->ShowTiming(static_cast<quint64>(Platform::SteadyMilliseconds() - start));
        } else {
            // Here nothing is cached: the filter goes into the read itself and each reload asks
            // the column again, which is how the list catches up after an update or a transform.
            column->GetValues(&shown, withKeys, keys, filter.get());
            unread = column->ReadFailureSince(mark);
        }
        filter.reset();
        // Some values, or values with some of their rows, would pass for the column's.
        if (!unread.IsOk()) shown.clear();
        SortValues(shown, true, true);
    }
    ShowValues(unread.IsOk());
    // Comes last because it may open a message box, which handles events: by now the wait cursor
    // is gone and the view has its new list, with no model reset left open.
    Ui::RefuseUnreadRead(this, windowTitle(), unread);
}

// Passes shown to the view and fills in the totals. With counted false both totals are left blank,
// since a 0 after a failed read would pass for a column without values.
void ViewValuesDlg::ShowValues(bool counted) {
    uint32_t references = 0;
    for (const auto& v : shown) references += v->RefCount();
    valueCountLineEdit->setText(counted ? Counted(shown.size()) : QString());
    referenceCountLineEdit->setText(counted ? Counted(references) : QString());
    treeView_Values->viewerTab = tab;
    treeView_Values->mode = resultSet ? ResultRows : Objects;
    treeView_Values->column = column;
    treeView_Values->resultSet = resultSet;
    // The false leaves the ownership of the values with this dialog. The selected counts need no
    // reset here, because SetValues emits updateSelectedCountSignal and so runs
    // UpdateSelectionCounts.
    treeView_Values->SetValues(nullptr, domainSlot ? *domainSlot : nullptr, QString(), ShownValues(), false,
                               numberFormat, QString::fromStdString(dateTimeFormat));
}

// Adds up the reference counts of the selected values: two values with counts 3 and 5 show as 2
// selected and 8 references.
void ViewValuesDlg::UpdateSelectionCounts() {
    std::vector<Value*> selected;
    treeView_Values->GetSelectedValues(selected);
    uint32_t references = 0;
    for (const Value* v : selected) references += v->RefCount();
    selectedCountLineEdit->setText(Counted(selected.size()));
    selectedReferenceCountLineEdit->setText(Counted(references));
}

// Picking an operator is a finished step, so a text that does not read raises the message box
// here, unlike during typing.
void ViewValuesDlg::on_actionCurrentIndexChanged(int) {
    if (!lineEdit_WhereValue->text().isEmpty() && checkBox_Filter->isChecked()) Reload(true);
}

void ViewValuesDlg::on_actionTextChanged(const QString&) { RefilterIfOn(); }

void ViewValuesDlg::OnNotFilterChecked(int) { RefilterIfOn(); }

// Runs on each change of the text and of the Not box. It reloads without a message box, as a
// half-typed number or date often does not read yet and would raise one at every keystroke.
void ViewValuesDlg::RefilterIfOn() {
    if (checkBox_Filter->isChecked()) Reload(false);
}

void ViewValuesDlg::OnCalendarBtnClicked() {
    CalendarPopupDlg calendar;
    if (calendar.exec() != QDialog::Accepted) return;
    const Value date = Value::FromInt64(calendar.GetDateTime(), DataType::DATETIME);
    // Written in the same date format that ReadOperand reads with. Setting the text emits
    // textChanged, so a checked filter is applied again without a call here.
    lineEdit_WhereValue->setText(QString::fromStdString(date.ToDateText(dateTimeFormat)));
}

// Reads the keys only when the value has none yet, so a value that was loaded with its keys costs
// no second read. The status stays OK in that case.
Platform::Status ViewValuesDlg::LoadKeys(Value* value) {
    Platform::Status unread;
    if (value->Keys().empty()) column->GetKeysOfValue(value, {}, std::numeric_limits<uint32_t>::max(), &unread);
    return unread;
}

// Returns true only if the column made the replacement and no read failed. A failed read, of the
// value's keys beforehand or of the column during the replacement, is shown to the user and sets
// refused, which tells the calling loop to stop. False with refused false means only that this
// value was not replaced.
bool ViewValuesDlg::ReplaceShownValue(Value* value, Value* replacement, const QString& title, bool* refused) {
    const Platform::Status unread = LoadKeys(value);
    if (Ui::RefuseUnreadRead(this, title, unread)) {
        *refused = true;
        return false;
    }
    const TagColumn::ReadMark mark = column->TakeReadMark();
    const bool replaced = column->ReplaceValue(value, replacement);
    *refused = Ui::RefuseUnreadRead(this, title, column->ReadFailureSince(mark));
    return replaced && !*refused;
}

// Asks the hook about each selected value and takes out of the list just those for which it
// returns true: with three selected and two confirmed, two rows go. The column is not read again,
// so the filter is not applied anew.
void ViewValuesDlg::on_actionDelete_Values_triggered() {
    if (!Hooks().deleteValue) return;
    std::vector<Value*> selected;
    treeView_Values->GetSelectedValues(selected);
    std::vector<Value*> deleted;
    for (Value* v : selected) {
        if (Hooks().deleteValue(this, column, rowKey, v)) deleted.push_back(v);
    }
    if (deleted.empty()) return;
    std::vector<std::unique_ptr<Value>> kept;
    // Keeps the deleted values alive until the method returns, as the view points to them until
    // ShowValues has given it the new list. kept preserves the order of shown, so no new sort is
    // needed.
    std::vector<std::unique_ptr<Value>> gone;
    for (auto& v : shown)
        (std::find(deleted.begin(), deleted.end(), v.get()) == deleted.end() ? kept : gone).push_back(std::move(v));
    // The list lets go of the old pointers before any is freed.
    shown = std::move(kept);
    ShowValues();
}

// Asks for a new value per selected value until the user chooses to use one for all. With five
// selected and that choice made in the second dialog, the third to fifth get the same value
// without being asked. Cancelling stops the loop but keeps the replacements already made.
void ViewValuesDlg::on_actionUpdate_Values_triggered() {
    if (!column) return;
    std::vector<Value*> selected;
    treeView_Values->GetSelectedValues(selected);
    Value newValue;
    bool useForAll = false;
    bool changed = false;
    for (Value* v : selected) {
        if (!useForAll) {
            UpdateValuesDlg dialog(column, v, v->RefCount(), true, QString::fromStdString(dateTimeFormat), this);
            if (dialog.exec() != QDialog::Accepted) break;
            useForAll = dialog.UseForAllUpdates();
            newValue = dialog.GetNewValue();
        }
        // The texts alone do not decide: a null and a non-null value may read the same, and
        // replacing one by the other is still a change.
        if (newValue.ToText(nullptr) == v->ToText(nullptr) && newValue.IsNull() == v->IsNull()) continue;
        // A fresh copy for each value, because ReplaceValue gets a pointer it may write through
        // and newValue may be needed for the values that follow.
        Value replacement(newValue);
        bool refused = false;
        if (ReplaceShownValue(v, &replacement, kUpdateTitle, &refused)) changed = true;
        // The values after one that could not be read are left as they are.
        if (refused) break;
    }
    // Must wait until the loop is over, since a reload frees the values that selected points to.
    if (changed) Reload(false);
}

// Applies one transformation to all selected values. The pod is needed up front for the
// substitution tables the dialog offers, while a missing column is noticed only after the dialog
// closes.
void ViewValuesDlg::on_actionTransform_Values_triggered() {
    if (!pod) return;
    std::vector<std::pair<VorletID, std::string>> tables;
    pod->ListSubstitutionTables(tables);
    TransformValuesDlg dialog(false, tables, nullptr);
    if (dialog.exec() != QDialog::Accepted || !column) return;
    TransformationSpec spec;
    dialog.GetTransformation(spec);
    if (spec.code == static_cast<uint32_t>(Transformation::Convert)) {
        Ui::ShowMessageBox(this, kTransformTitle, QStringLiteral("Cannot convert selected values"),
                           QMessageBox::Information);
        return;
    }
    std::vector<Value*> selected;
    treeView_Values->GetSelectedValues(selected);
    int count = 0;
    bool refused = false;
    {
        // The block ends the wait cursor before the box with the count is shown.
        WaitCursor wait;
        for (Value* v : selected) {
            // The transformation works on a copy, because ReplaceShownValue needs the listed value
            // unchanged to tell the column what is being replaced.
            Value copy = Value::FromValue(*v);
            if (!TransformValue(copy, spec)) continue;
            if (ReplaceShownValue(v, &copy, kTransformTitle, &refused)) ++count;
            // No count after a value that could not be read: it would stand for values
            // transformed on every row.
            if (refused) break;
        }
    }
    if (!refused)
        Ui::ShowMessageBox(this, kTransformTitle, QStringLiteral("%1 Values Transformed.").arg(count),
                           QMessageBox::Information);
    // Runs after a refusal too: if the third of four values could not be read, the first two may
    // already be replaced, so no count is shown but the list is still brought up to date.
    if (count > 0) Reload(false);
}
