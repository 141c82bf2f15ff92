/*
 * Builds and runs the tab that lists a pod's public and private tag definitions and shows the
 * values of the chosen one. Reload fills both lists, and each item carries its tag key in
 * Qt::UserRole. Selecting a single item stores that key in currentTagKey and calls ShowTagValues,
 * which reads the values through the pod, narrowed by BuildFilter when filtering is on, and passes
 * them to the values view. The filter inputs lead back to ShowTagValues, so currentTagKey,
 * filtering and compareOperator are the state the handlers share.
 */
#include "ui/tags_values/tags/TagsTab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/config/ConfigTags.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/ValueReader.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"
#include "ui/tags_values/dictionaries/DictionaryFilter.h"
#include "ui/tags_values/tags/CreateTagDefinitionDlg.h"
#include "ui/tags_values/tags/TagDefTreeWidget.h"
#include "ui/tags_values/values/ValuesTreeView.h"

namespace {

const QString kPublicIcon = QStringLiteral(":/VorletBrowser/Resources/icon_purple.bmp");
// Used by FillList and by the create handler, so a definition added by hand looks the same as one
// that was loaded.
const QString kPrivateIcon = QStringLiteral(":/VorletBrowser/Resources/icon_orange.bmp");

// The shift binds tighter than the mask, so this takes bits 32-39 and drops the constraint bits
// above them. For example, key 0x0000010300000005 gives type number 3 for tag number 5.
DataType TypeOfKey(uint64_t key) { return static_cast<DataType>(key >> 32 & 0xFF); }

QLineEdit* ReadOnlyField(QWidget* parent, const char* name) {
    auto* field = Named(new QLineEdit(parent), name);
    field->setReadOnly(true);
    return field;
}

void SizeHeaderToContents(QTreeWidget* list) {
    // Limits how many rows are measured to find a column's width, which keeps long tag lists quick
    // to lay out. The 300 pixel cap stops one long name from pushing the Values column out of
    // sight.
    list->header()->setResizeContentsPrecision(100);
    list->header()->setMaximumSectionSize(300);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
}

}  // namespace

// The order matters: BuildForm creates the widgets that the next lines dereference, and
// ConnectSignals comes last because filling the operator box there already runs one of this tab's
// slots.
TagsTab::TagsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls, QWidget* parent)
    : BrowserTab(currentDomainSlot, mainWindow, controls, parent) {
    BuildForm();
    treeView_Values->ownerTab = this;
    treeView_Values->mode = Objects;
    treeWidget_PrivateTagNames->ownerTab = this;
    ConnectSignals();
}

TagsTab::~TagsTab() {
    // The children outlive this part of the object; what they signal while they go must
    // not reach a tab that is no longer one.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// Creates the two group boxes before calling the builders, which use them as parents for their
// layouts and widgets. groupBox_2 is added to the splitter first, so the lists are on the left and
// the values on the right, sharing extra width 2 to 3.
void TagsTab::BuildForm() {
    setObjectName(QStringLiteral("TagsTab"));
    resize(1048, 746);
    setWindowTitle(QStringLiteral("TagsTab"));
    setToolTip(QStringLiteral("Display 'Tag' Vorlets for the currently selected Pod."));
    auto* page = new QWidget(this);
    addTab(page, QStringLiteral("Tags"));
    // There is a single page, so its tab bar would serve no purpose.
    tabBar()->hide();
    auto* layout = new QHBoxLayout(page);
    splitter = Named(new QSplitter(Qt::Horizontal, page), "splitter");
    layout->addWidget(splitter);
    groupBox_2 = Named(new QGroupBox(splitter), "groupBox_2");
    groupBox_1 = Named(new QGroupBox(splitter), "groupBox_1");
    splitter->addWidget(groupBox_2);
    splitter->addWidget(groupBox_1);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    BuildListsSide();
    BuildValuesSide();
}

void TagsTab::BuildListsSide() {
    auto* layout = new QVBoxLayout(groupBox_2);
    splitter_2 = Named(new QSplitter(Qt::Vertical, groupBox_2), "splitter_2");
    treeWidget_PublicTagNames = Named(new QTreeWidget(splitter_2), "treeWidget_PublicTagNames",
                                      QStringLiteral("List of Public tags in the pod"));
    treeWidget_PublicTagNames->setHeaderLabels({QStringLiteral("Public Tags"), QStringLiteral("Values")});
    treeWidget_PrivateTagNames = Named(new TagDefTreeWidget(splitter_2), "treeWidget_PrivateTagNames",
                                       QStringLiteral("List of Private tags in the pod"));
    treeWidget_PrivateTagNames->setHeaderLabels({QStringLiteral("Private Tags"), QStringLiteral("Values")});
    treeWidget_PrivateTagNames->setDragEnabled(true);
    treeWidget_PrivateTagNames->setAcceptDrops(true);
    treeWidget_PrivateTagNames->setDragDropMode(QAbstractItemView::DragDrop);
    // The cast gives both entries of the braced list one type, which the loop needs to deduce its
    // element type.
    for (QTreeWidget* list : {treeWidget_PublicTagNames, static_cast<QTreeWidget*>(treeWidget_PrivateTagNames)}) {
        list->setSortingEnabled(true);
        // With this policy Qt builds the context menu from the actions added to the list, so the
        // addAction calls below are all it takes to show the integrity check.
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
        SizeHeaderToContents(list);
        splitter_2->addWidget(list);
    }
    splitter_2->setStretchFactor(0, 3);
    splitter_2->setStretchFactor(1, 1);
    // Each list has its own action, so the slot that runs knows which list's selection to check.
    actionCheck_Integrity_Public = new QAction(QStringLiteral("Check Integrity..."), this);
    actionCheck_Integrity_Public->setObjectName(QStringLiteral("actionCheck_Integrity_Public"));
    actionCheck_Integrity_Public->setToolTip(QStringLiteral("Check the integrity of the selected public tag."));
    treeWidget_PublicTagNames->addAction(actionCheck_Integrity_Public);
    actionCheck_Integrity_Private = new QAction(QStringLiteral("Check Integrity..."), this);
    actionCheck_Integrity_Private->setObjectName(QStringLiteral("actionCheck_Integrity_Private"));
    actionCheck_Integrity_Private->setToolTip(QStringLiteral("Check the integrity of the selected private tag."));
    treeWidget_PrivateTagNames->addAction(actionCheck_Integrity_Private);
    layout->addWidget(splitter_2);

    auto* buttons = new QHBoxLayout();
    pushButton_Refresh = Named(new QPushButton(QStringLiteral("Refresh"), groupBox_2), "pushButton_Refresh",
                               QStringLiteral("Refresh the tag list"));
    buttons->addWidget(pushButton_Refresh);
    buttons->addItem(new QSpacerItem(253, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_CreateTagDefinition = Named(new QPushButton(QStringLiteral("Create..."), groupBox_2),
                                           "pushButton_CreateTagDefinition", QStringLiteral("Create a new Private tag."));
    buttons->addWidget(pushButton_CreateTagDefinition);
    layout->addLayout(buttons);
}

void TagsTab::BuildValuesSide() {
    auto* layout = new QVBoxLayout(groupBox_1);
    tagNameLineEdit = ReadOnlyField(groupBox_1, "tagNameLineEdit");
    AddFormRow(layout, "tagNameLabel", QStringLiteral("Tag Name:"), tagNameLineEdit,
               QStringLiteral("Name of the currently selected tag"));
    valueTypeLineEdit = ReadOnlyField(groupBox_1, "valueTypeLineEdit");
    AddFormRow(layout, "valueTypeLabel", QStringLiteral("Value Type"), valueTypeLineEdit,
               QStringLiteral("Data type of the currently selected tag"));
    auto* counts = new QHBoxLayout();
    valueCountLineEdit = ReadOnlyField(groupBox_1, "valueCountLineEdit");
    AddFormRow(counts, "valueCountLabel", QStringLiteral("Total Values: "), valueCountLineEdit,
               QStringLiteral("Number of unique values for the selected tag."));
    referenceCountLineEdit = ReadOnlyField(groupBox_1, "referenceCountLineEdit");
    AddFormRow(counts, "referenceCountLabel", QStringLiteral("References:"), referenceCountLineEdit,
               QStringLiteral("Number of Vorlets the selected tag is attached to."));
    layout->addLayout(counts);
    auto* selected = new QHBoxLayout();
    selectedCountLineEdit = ReadOnlyField(groupBox_1, "selectedCountLineEdit");
    AddFormRow(selected, "selectedCountLabel", QStringLiteral("   Selected Values:"), selectedCountLineEdit,
               QStringLiteral("Number of values currently selected in the window below."));
    selectedReferenceCountLineEdit = ReadOnlyField(groupBox_1, "selectedReferenceCountLineEdit");
    AddFormRow(selected, "selectedReferenceCountLabel", QStringLiteral("References:"), selectedReferenceCountLineEdit,
               QStringLiteral("Number of Vorlets that have the selected values attached."));
    layout->addLayout(selected);

    treeView_Values = Named(new ValuesTreeView(groupBox_1), "treeView_Values",
                            QStringLiteral("List of all values for the currently selected tag and how many Vorlets "
                                           "each tag is attached to."));
    layout->addWidget(treeView_Values);

    auto* filter = new QHBoxLayout();
    checkBox_filter = Named(new QCheckBox(QStringLiteral("Filter   "), groupBox_1), "checkBox_filter",
                            QStringLiteral("Filter values by the given criteria"));
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), groupBox_1), "checkBox_Not", QStringLiteral("Negate the operation"));
    comboBox_WhereComparison = Named(new QComboBox(groupBox_1), "comboBox_WhereComparison", QStringLiteral("Comparison operator"));
    comboBox_WhereComparison->setMinimumWidth(200);
    pushButton_DictionariesLookup = Named(new QPushButton(groupBox_1), "pushButton_DictionariesLookup",
                                          QStringLiteral("For the 'IN' condition, browse for dictionaries"));
    pushButton_DictionariesLookup->setFixedSize(30, 30);
    pushButton_DictionariesLookup->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/query.png")));
    // Stays disabled until on_actionCurrentIndexChanged sees the IN operator.
    pushButton_DictionariesLookup->setEnabled(false);
    lineEdit_FilterValue = Named(new QLineEdit(groupBox_1), "lineEdit_FilterValue", QStringLiteral("Value to compare to."));
    pushButton_Calendar = Named(new QPushButton(groupBox_1), "pushButton_Calendar",
                                QStringLiteral("For DateTime values, use a calendar to pick a date and time"));
    pushButton_Calendar->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/calendar.png")));
    // Stays disabled until ShowTagValues shows a tag whose type is DATETIME.
    pushButton_Calendar->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox_filter, checkBox_Not, comboBox_WhereComparison,
                                                      pushButton_DictionariesLookup, lineEdit_FilterValue,
                                                      pushButton_Calendar})
        filter->addWidget(w);
    layout->addLayout(filter);
}

// Connects the widgets first and fills the operator box afterwards. Adding the first entry moves
// the current index from -1 to 0, and the connected slot then sets compareOperator. Filtering is
// still off at that moment, so no values are read.
void TagsTab::ConnectSignals() {
    connect(pushButton_Refresh, &QPushButton::clicked, this, &TagsTab::on_pushButton_Refresh_clicked);
    connect(pushButton_CreateTagDefinition, &QPushButton::clicked, this, &TagsTab::on_pushButton_CreateTagDefinition_clicked);
    connect(treeWidget_PublicTagNames, &QTreeWidget::itemSelectionChanged, this, &TagsTab::OnPublicTagNamesItemSelectionChanged);
    connect(treeWidget_PrivateTagNames, &QTreeWidget::itemSelectionChanged, this, &TagsTab::OnPrivateTagNamesItemSelectionChanged);
    connect(checkBox_filter, &QCheckBox::stateChanged, this, &TagsTab::OnFilterChecked);
    connect(checkBox_Not, &QCheckBox::stateChanged, this, &TagsTab::OnNotFilterChecked);
    connect(lineEdit_FilterValue, &QLineEdit::textChanged, this, &TagsTab::on_actionTextChanged);
    connect(comboBox_WhereComparison, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TagsTab::on_actionCurrentIndexChanged);
    connect(pushButton_Calendar, &QPushButton::clicked, this, &TagsTab::OnCalendarBtnClicked);
    connect(pushButton_DictionariesLookup, &QPushButton::clicked, this, &TagsTab::OnDictionariesLookupBtnClicked);
    connect(actionCheck_Integrity_Public, &QAction::triggered, this, &TagsTab::on_actionCheck_Integrity_Public_triggered);
    connect(actionCheck_Integrity_Private, &QAction::triggered, this, &TagsTab::on_actionCheck_Integrity_Private_triggered);
    connect(treeView_Values, &ValuesTreeView::updateSelectedCountSignal, this, &TagsTab::UpdateSelectionCounts);
    // The first entry makes the operator "Match any"; the list is the operator table in order.
    for (const FilterOperatorEntry& entry : kFilterOperators) comboBox_WhereComparison->addItem(QString::fromUtf8(entry.name));
}

// ---------------------------------------------------------------- lists

void TagsTab::OnTabActivated(int index) {
    // Activations meant for other tabs are ignored, and without a domain the tab keeps what it
    // shows.
    if (!CurrentDomain() || index != TabIndex()) return;
    Reload();
}

// Rebuilds both lists from the current pod and empties the values side. currentTagKey is kept on
// purpose: nothing is selected afterwards, but a later filter change can show the same tag again
// if it is still listed. Without a pod both lists stay empty.
void TagsTab::Reload() {
    treeView_Values->BindDomain(CurrentDomain());
    // The formats are copied from the main window at each reload, so a changed default takes
    // effect here at the next activation or refresh.
    if (VorletBrowser* window = MainWindow()) {
        dateTimeFormat = window->defaultDateTimeFormat.toStdString();
        numberFormat = window->defaultNumberFormat;
    }
    {
        // Clearing the lists must not show anything on the right.
        const QSignalBlocker quietPublic(treeWidget_PublicTagNames);
        const QSignalBlocker quietPrivate(treeWidget_PrivateTagNames);
        treeWidget_PublicTagNames->clear();
        treeWidget_PrivateTagNames->clear();
    }
    tagNameLineEdit->clear();
    valueTypeLineEdit->clear();
    valueCountLineEdit->clear();
    referenceCountLineEdit->clear();
    // Cleared before the empty list is set, so the view does not go on pointing at the column of
    // the tag shown before.
    treeView_Values->column = nullptr;
    treeView_Values->SetValues(GetDomainTab(), CurrentDomain(), title, {}, false, numberFormat,
                               QString::fromStdString(dateTimeFormat));
    if (Pod* pod = GetCurrentPod()) {
        FillList(treeWidget_PublicTagNames, pod, true);
        FillList(treeWidget_PrivateTagNames, pod, false);
    }
    // Puts both lists back in name order, even if the user had sorted them by another column.
    treeWidget_PublicTagNames->sortByColumn(0, Qt::AscendingOrder);
    treeWidget_PrivateTagNames->sortByColumn(0, Qt::AscendingOrder);
}

// Adds one item per definition. The full key goes into Qt::UserRole of column 0, where selection,
// IsListed and CheckTagItem read it back. The list owns the items. Since sorting is on, an item
// may change position when its text is set, so it is reached through its pointer and not by row.
void TagsTab::FillList(QTreeWidget* list, Pod* pod, bool isPublic) {
    const QIcon icon(isPublic ? kPublicIcon : kPrivateIcon);
    std::vector<ColumnRecord> definitions;
    pod->GetTagDefinitions(isPublic, definitions, 0);
    for (const ColumnRecord& definition : definitions) {
        auto* item = new QTreeWidgetItem(list);
        item->setIcon(0, icon);
        item->setText(0, QString::fromStdString(definition.Name()));
        const uint64_t count = TagValueCount(definition.Id());
        // A tag without values keeps a blank cell instead of a 0. %L1 groups digits by locale, so
        // 1234567 appears as 1,234,567 in an English one.
        if (count > 0) item->setText(1, QStringLiteral("%L1").arg(count));
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(definition.Id()));
    }
}

uint64_t TagsTab::TagValueCount(uint64_t tagKey) {
    Pod* pod = GetCurrentPod();
    if (!pod) return 0;
    TagInfo info;
    std::string name;
    // A failed lookup counts as 0, which FillList turns into a blank cell.
    return pod->GetTagInfo(tagKey, info, name) ? info.valueCount : 0;
}

// Compares the whole 64-bit key, not just the tag number, so a definition with the same number but
// another type does not match. The search walks both lists item by item.
bool TagsTab::IsListed(uint64_t key) const {
    for (const QTreeWidget* list :
         {static_cast<const QTreeWidget*>(treeWidget_PublicTagNames), static_cast<const QTreeWidget*>(treeWidget_PrivateTagNames)}) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toULongLong() == key) return true;
        }
    }
    return false;
}

void TagsTab::on_pushButton_Refresh_clicked() {
    WaitCursor wait;
    // Passing the tab's own index satisfies the index test in OnTabActivated, so only a missing
    // domain can stop the reload.
    OnTabActivated(TabIndex());
}

void TagsTab::OnListSelectionChanged(QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    // With no item or several items selected, the tag already shown stays. The other list's
    // selection is not touched, so currentTagKey follows whichever list last came to have exactly
    // one item selected.
    if (selected.size() != 1) return;
    currentTagKey = selected[0]->data(0, Qt::UserRole).toULongLong();
    ShowTagValues();
}

void TagsTab::OnPublicTagNamesItemSelectionChanged() { OnListSelectionChanged(treeWidget_PublicTagNames); }

void TagsTab::OnPrivateTagNamesItemSelectionChanged() { OnListSelectionChanged(treeWidget_PrivateTagNames); }

// ---------------------------------------------------------------- values

void TagsTab::OnFilterChecked() {
    filtering = checkBox_filter->isChecked();
    // Runs for both states of the box, because switching the filter off has to bring back the full
    // list.
    ShowTagValues();
}

// The filter inputs can be prepared while the filter is off without causing a read; they are
// picked up when the box is checked.
void TagsTab::RefilterIfOn() {
    if (filtering) ShowTagValues();
}

// Runs on each edit, so half-typed operands reach BuildFilter too. Text set by the calendar and
// dictionary pickers also arrives here, which is why they do not refilter themselves.
void TagsTab::on_actionTextChanged(const QString&) { RefilterIfOn(); }

void TagsTab::OnNotFilterChecked() { RefilterIfOn(); }

void TagsTab::on_actionCurrentIndexChanged(int index) {
    // The operator is looked up by its displayed name, so the names in kFilterOperators must be
    // ones that FilterOperatorByName knows.
    compareOperator = FilterOperatorByName(comboBox_WhereComparison->currentText().toStdString());
    // Compares a row number with the enum's number. This holds only while IN stands in
    // kFilterOperators at the row equal to CompareOp::In, so reordering either one breaks the
    // button.
    pushButton_DictionariesLookup->setEnabled(index == static_cast<int>(CompareOp::In));
    RefilterIfOn();
}

// Reads the inputs afresh on each call. There are three cases: IN takes a list of operands,
// MatchAny and IsNull take none, and the other operators take the whole text as one operand.
std::unique_ptr<ValuesFilter> TagsTab::BuildFilter(Pod* pod, DataType type, QString* refusal, bool* nothing) {
    auto filter = std::make_unique<ValuesFilter>();
    filter->negate = checkBox_Not->isChecked() ? 1 : 0;
    const std::string text = lineEdit_FilterValue->text().toStdString();
    // Parses one operand as the tag's type and adds it with its operator, which is stored on the
    // value and not on the filter. On failure it stores the reason with a full stop appended, and
    // the caller must then return null.
    auto read = [&](const std::string& part, CompareOp op) -> bool {
        Value value;
        std::string reason;
        if (!ReadValueText(part, type, dateTimeFormat, &value, &reason)) {
            *refusal = QString::fromStdString(reason) + QLatin1Char('.');
            return false;
        }
        value.SetOp(op);
        filter->AddValue(value);
        return true;
    };
    if (compareOperator == CompareOp::In) {
        // Equals ignores case, so the list is ordered the same way for its searches.
        filter->caseSensitive = 0;
        for (const std::string& part : SplitUniqueList(text)) {
            // References are tested first because their text would otherwise be parsed as a value,
            // and DICT:Colors does not read as a number, for example. Ordinary parts are added as
            // Equals, so the filter holds a set of alternatives. One unreadable part discards the
            // whole filter, including parts already added.
            if (IsDictionaryReference(part)) {
                AddDictionaryValuesToFilter(part, pod, filter.get(), 0);
            } else if (!read(part, CompareOp::Equals)) {
                return nullptr;
            }
        }
        // An empty list would pass every value; an IN of nothing lists nothing.
        *nothing = filter->Values().empty();
        return filter;
    }
    // The text box is not parsed here, so text left over from another operator cannot cause a
    // refusal. The value is added only to carry the operator.
    if (compareOperator == CompareOp::MatchAny || compareOperator == CompareOp::IsNull) {
        // The operand plays no part.
        filter->AddValue(Value::FromText(std::string(), type, compareOperator));
        return filter;
    }
    // The text is not split here, so a comma is part of the operand.
    if (!read(text, compareOperator)) return nullptr;
    return filter;
}

// Runs in two stages: read the values if there is a pod and a listed tag, then update the counts
// and the view in either case. When the first stage is skipped, the second therefore shows zero
// counts and an empty list.
void TagsTab::ShowTagValues() {
    std::vector<std::unique_ptr<Value>> read;
    Pod* pod = GetCurrentPod();
    // Cleared up front so that a reason from an earlier attempt does not outlive it.
    filterRefusal.clear();
    // After a reload the tag is found again by its key; a tag no longer listed shows nothing.
    if (pod && currentTagKey != 0 && IsListed(currentTagKey)) {
        const DataType type = TypeOfKey(currentTagKey);
        pushButton_Calendar->setEnabled(type == DataType::DATETIME);
        TagInfo info;
        std::string name;
        pod->GetTagInfo(currentTagKey, info, name);
        title = QString::fromStdString(name);
        tagNameLineEdit->setText(title);
        valueTypeLineEdit->setText(QString::fromStdString(DataTypeName(type)));
        std::unique_ptr<ValuesFilter> filter;
        bool nothing = false;
        if (filtering) filter = BuildFilter(pod, type, &filterRefusal, &nothing);
        // The cast keeps the low 32 bits, which are the tag number, and drops the type and
        // constraint bits. Key 0x0000000300000005 becomes 5.
        const auto tagNumber = static_cast<uint32_t>(currentTagKey);
        // A null filter has two meanings here. With filtering off it is passed on and the read is
        // unfiltered; with filtering on it means the text was refused, and reading anyway would
        // list every value as if it had matched. An IN list that came out empty skips the read as
        // well.
        if ((!filtering || filter) && !nothing) {
            WaitCursor wait;
            pod->GetTagValues(tagNumber, read, 0, filter.get());
        }
        // Set even when the read was skipped, so the view refers to the column of the tag named
        // above it. It has to precede the SetValues call below.
        treeView_Values->column = pod->GetTag(tagNumber);
        if (!filterRefusal.isEmpty() && MainWindow()) MainWindow()->ShowStatusMessage(filterRefusal);
    }
    std::vector<Value*> values;
    uint32_t references = 0;
    for (auto& value : read) {
        // References are summed over the values listed. Two values with reference counts 3 and 5
        // give 2 total values and 8 references, and with a filter on, both figures cover only the
        // values that passed.
        references += value->RefCount();
        // After release() this method no longer frees the values; the raw pointers are handed to
        // the view through SetValues.
        values.push_back(value.release());
    }
    valueCountLineEdit->setText(QStringLiteral("%L1").arg(values.size()));
    referenceCountLineEdit->setText(QStringLiteral("%L1").arg(references));
    treeView_Values->SetValues(GetDomainTab(), CurrentDomain(), title, values, true, numberFormat,
                               QString::fromStdString(dateTimeFormat));
}

// Runs when the values view signals a changed selection. The values are only read here. The
// references are added up per value, as in ShowTagValues, so selecting values with counts 3 and 5
// shows 2 and 8.
void TagsTab::UpdateSelectionCounts() {
    std::vector<Value*> selected;
    treeView_Values->GetSelectedValues(selected);
    uint64_t references = 0;
    for (const Value* value : selected) references += value->RefCount();
    selectedCountLineEdit->setText(QStringLiteral("%L1").arg(selected.size()));
    selectedReferenceCountLineEdit->setText(QStringLiteral("%L1").arg(references));
}

// ---------------------------------------------------------------- filter helpers

void TagsTab::OnCalendarBtnClicked() {
    CalendarPopupDlg calendar(nullptr);
    if (calendar.exec() != QDialog::Accepted) return;
    const Value chosen = Value::FromInt64(calendar.GetDateTime(), DataType::DATETIME, CompareOp::EqualsCaseSensitive);
    // Written in the same dateTimeFormat that BuildFilter parses with, so the chosen date can be
    // read back. It replaces the text in the box, and that change refilters if the filter is on.
    lineEdit_FilterValue->setText(QString::fromStdString(chosen.ToDateText(dateTimeFormat)));
}

// Adds the chosen dictionaries to the operand list as DICT: references instead of copying their
// contents. BuildFilter resolves them each time it runs, so the filter follows what the dictionary
// holds at that moment.
void TagsTab::OnDictionariesLookupBtnClicked() {
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    ChooseVorletDlg chooser(pod, VorletTypes::Tag, TagSubtypes::DictionaryValues, QStringLiteral("Choose Dictionary:"), {},
                            this);
    if (chooser.exec() != QDialog::Accepted) return;
    QStringList references;
    for (VorletID id : chooser.GetSelectedIDs())
        references << QStringLiteral("DICT:") + QString::fromStdString(pod->GetVorletName(id));
    QString text = lineEdit_FilterValue->text();
    // Existing operands are kept. With "red" in the box and dictionaries A and B chosen, the text
    // becomes "red,DICT:A,DICT:B"; an empty box gets no leading comma.
    if (!text.isEmpty()) text += QLatin1Char(',');
    lineEdit_FilterValue->setText(text + references.join(QLatin1Char(',')));
}

// ---------------------------------------------------------------- definitions

void TagsTab::on_pushButton_CreateTagDefinition_clicked() {
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    std::vector<std::string> typeNames;
    ListDataTypeNames(typeNames);
    CreateTagDefinitionDlg dialog(typeNames, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string name = dialog.Name().toStdString();
    const DataType type = DataTypeFromName(dialog.TypeName().toStdString());
    uint32_t number = pod->FindTagNumberByName(name);
    // A name that already has a tag number keeps it, so the same name can be defined again with
    // another type. A result of 0 means the name is unknown, and the next private number is used.
    if (number == 0) number = pod->NextPrivateTagNumber();
    // Packs the number into bits 0-31 and the type into bits 32-39, the layout TypeOfKey reads.
    // Number 5 with type number 3 gives 0x0000000300000005. The type must be widened to 64 bits
    // before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t key = uint64_t{number} | uint64_t{static_cast<uint8_t>(type)} << 32;
    if (!pod->AddTagDefinition(name, key, false)) {
        Ui::ShowMessageBox(this, QStringLiteral("Error"), QStringLiteral("Unable to define the tag within the current pod."),
                           QMessageBox::Warning);
        return;
    }
    // The pod keeps a private definition under the private bit.
    const uint64_t storedKey = key | kPrivateTagBit;
    // The item is added directly instead of reloading, which leaves the values on the right as
    // they are. The Values cell is left blank.
    auto* item = new QTreeWidgetItem(treeWidget_PrivateTagNames);
    item->setIcon(0, QIcon(kPrivateIcon));
    item->setText(0, QString::fromStdString(name));
    // Has to be the key as stored, in the form FillList gets from the pod; with the plain key the
    // item would not match its entry after the next reload.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(storedKey));
}

void TagsTab::DefineTagsFromFiles(const QStringList& paths) {
    uint64_t defined = 0;
    if (Pod* pod = GetCurrentPod()) {
        for (const QString& path : paths) {
            // Both variables are fresh for each file, so neither definitions nor the public flag
            // carry over to the next one.
            std::vector<TagDefinitionPair> definitions;
            bool isPublic = false;
            LoadTagDefinitionsJson(path, definitions, isPublic);
            for (const TagDefinitionPair& definition : definitions) {
                // A definition the pod rejects is skipped and the rest still go in. If one of
                // three is rejected, the message reports 2.
                if (pod->AddTagDefinition(definition.first, definition.second, isPublic)) ++defined;
            }
        }
    }
    Ui::ShowMessageBox(this, QStringLiteral("Define Tags"), QStringLiteral("Successfully defined %1 new tags.").arg(defined),
                       QMessageBox::Information);
    // Reloads only when something was added; otherwise the lists and the values shown stay
    // untouched.
    if (defined > 0) on_pushButton_Refresh_clicked();
}

void TagsTab::CheckTagItem(QTreeWidgetItem* item) {
    Pod* pod = GetCurrentPod();
    if (!item || !pod) return;
    // The check works on the tag number alone, so the upper half of the key is cut off.
    const auto tagNumber = static_cast<uint32_t>(item->data(0, Qt::UserRole).toULongLong());
    IntegrityReport report;
    report.limit = 65535;
    const bool passed = pod->CheckTagIntegrity(&report, tagNumber);
    // The report's text is shown only on failure; a pass gets a fixed message.
    Ui::ShowMessageBox(this, item->text(0),
                       passed ? QStringLiteral("Check Integrity - Passed.") : QString::fromStdString(report.Text()),
                       QMessageBox::Information);
}

void TagsTab::on_actionCheck_Integrity_Public_triggered() {
    // Each selected tag is checked on its own and gets its own message box, in turn.
    for (QTreeWidgetItem* item : treeWidget_PublicTagNames->selectedItems()) CheckTagItem(item);
}

void TagsTab::on_actionCheck_Integrity_Private_triggered() {
    for (QTreeWidgetItem* item : treeWidget_PrivateTagNames->selectedItems()) CheckTagItem(item);
}
