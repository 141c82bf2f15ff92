/*
 * Lists the word indexes of the current pod and shows the words of the one picked, with counts of
 * references and documents. Activating the tab fills the list; choosing an entry opens the index's
 * values, links and mapper members, joins values and links in a column and hands that to the value
 * tree, while LoadWords fills the tree through the filter fields. Selecting words sends the tree's
 * signal back here for the counts. The tree only borrows the column, so its pointer must be
 * cleared before the column is replaced or released.
 */
#include "ui/tags_values/indexes/IndexesTab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/MapperVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/platform/Status.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"
#include "ui/tags_values/values/ValuesTreeView.h"

namespace {

// Each list item carries the VorletID of its index under this role; the visible text is only its
// name.
constexpr int kIdRole = Qt::UserRole;

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// The L groups the digits by locale: in an English one 1234567 is shown as 1,234,567.
QString Count(uint64_t n) { return QStringLiteral("%L1").arg(n); }

// Summed in 64 bits, so that many words with large counts do not overflow the total.
uint64_t ReferenceTotal(const std::vector<Value*>& values) {
    uint64_t total = 0;
    for (const Value* v : values) total += v->RefCount();
    return total;
}

// The first member of the list of the given kind, opened; null when there is none.
std::unique_ptr<Vorlet::Vorlet> FirstMember(Pod& pod, Vorlet::Vorlet& list, uint16_t type, uint16_t subtype) {
    std::vector<VorletID> members;
    list.GetMembers(members, type, subtype);
    return members.empty() ? nullptr : pod.GetVorlet(members.front(), type, subtype);
}

QLineEdit* ReadOnlyField(QWidget* parent, const char* name) {
    auto* field = Named(new QLineEdit(parent), name);
    field->setReadOnly(true);
    return field;
}

}  // namespace

IndexesTab::IndexesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
                       DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent) {
    // The form comes first: it creates the tree that the lines below set up and the list that
    // BuildMenu attaches its actions to.
    BuildForm();
    BuildMenu();
    treeView_Values->mode = IndexHits;
    treeView_Values->ownerTab = this;
    treeView_Values->SetDictionaryActionsEnabled(true);
}

IndexesTab::~IndexesTab() {
    // The children outlive this class's part of the object: what they signal while they
    // are taken down must not reach it.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    // The tree, a child widget, is destroyed after this body has run, so it must lose its pointer
    // before ReleaseIndex frees the column.
    treeView_Values->column = nullptr;
    ReleaseIndex();
}

void IndexesTab::BuildForm() {
    setObjectName(QStringLiteral("IndexesTab"));
    setToolTip(QStringLiteral("Display 'Index' Vorlets for the currently selected Pod."));
    auto* layout = new QHBoxLayout(this);
    auto* splitter_horizontal = Named(new QSplitter(Qt::Horizontal, this), "splitter_horizontal");
    auto* panel = Named(new QWidget(splitter_horizontal), "layoutWidget");
    listWidget_results = Named(new QListWidget(splitter_horizontal), "listWidget_results");
    splitter_horizontal->setStretchFactor(0, 1);
    splitter_horizontal->setStretchFactor(1, 1);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    auto* splitter_vertical = Named(new QSplitter(Qt::Vertical, panel), "splitter_vertical");
    listWidget_indexes = Named(new QListWidget(splitter_vertical), "listWidget_indexes",
                               QStringLiteral("Indexes currently found in the Pod.\nCreate a new index by right-clicking "
                                              "or on the 'Query' or 'Tags' tabs."));
    // Several indexes can be selected for deleting, but only the current item is the one opened.
    listWidget_indexes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy Qt builds the context menu from the actions BuildMenu adds to the list, in
    // the order they are added.
    listWidget_indexes->setContextMenuPolicy(Qt::ActionsContextMenu);
    treeView_Values = Named(new ValuesTreeView(splitter_vertical), "treeView_Values",
                            QStringLiteral("Words indexed in the selected index."));
    splitter_vertical->setStretchFactor(0, 1);
    splitter_vertical->setStretchFactor(1, 2);
    panelLayout->addWidget(splitter_vertical, 1);

    auto* firstRow = new QHBoxLayout;
    lineEdit_refCount = ReadOnlyField(panel, "lineEdit_refCount");
    AddFormRow(firstRow, "label_refCount", QStringLiteral("References:"), lineEdit_refCount,
               QStringLiteral("Total number of references in the index if none selected.\nOr total number of "
                              "references for the selected values"));
    lineEdit_valueCount = ReadOnlyField(panel, "lineEdit_valueCount");
    AddFormRow(firstRow, "label_valueCount", QStringLiteral("Values:"), lineEdit_valueCount,
               QStringLiteral("Total Number of values in the index.\nOr number of selected values"));
    checkBox_filter = Named(new QCheckBox(QStringLiteral("Filter"), panel), "checkBox_filter",
                            QStringLiteral("Apply filter to the indexed values"));
    checkBox_not = Named(new QCheckBox(QStringLiteral("Not"), panel), "checkBox_not",
                         QStringLiteral("Negate the filter operator"));
    comboBox_operator = Named(new QComboBox(panel), "comboBox_operator", QStringLiteral("Operator for the filter"));
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    // LoadWords turns the chosen text back into an operator through FilterOperatorByName, so the
    // entries must show exactly the names ListFilterOperators gives.
    for (const auto& entry : operators) comboBox_operator->addItem(QString::fromStdString(entry.second));
    lineEdit_filterValue = Named(new QLineEdit(panel), "lineEdit_filterValue", QStringLiteral("Value to filter on"));
    firstRow->addWidget(checkBox_filter);
    firstRow->addWidget(checkBox_not);
    firstRow->addWidget(comboBox_operator);
    firstRow->addWidget(lineEdit_filterValue, 1);
    panelLayout->addLayout(firstRow);

    auto* secondRow = new QHBoxLayout;
    lineEdit_indexCount = ReadOnlyField(panel, "lineEdit_indexCount");
    AddFormRow(secondRow, "label_indexCount", QStringLiteral("Vorlets -    Total:"), lineEdit_indexCount,
               QStringLiteral("Number of Vorlets used to build the selected index"));
    lineEdit_unique = ReadOnlyField(panel, "lineEdit_unique");
    AddFormRow(secondRow, "label_unique", QStringLiteral("...with 1 or more selected values:"), lineEdit_unique,
               QStringLiteral("Number of unique Vorlets that contain at least one of the selected values"));
    lineEdit_common = ReadOnlyField(panel, "lineEdit_common");
    AddFormRow(secondRow, "label_common", QStringLiteral("...with all selected values: "), lineEdit_common,
               QStringLiteral("Number of unique Vorlets that contain all the selected value(s)"));
    spinBox_distance = Named(new QSpinBox(panel), "spinBox_distance");
    spinBox_distance->setRange(0, 999);
    AddFormRow(secondRow, "label_distance", QStringLiteral("Distance: "), spinBox_distance,
               QStringLiteral("Minimum distance (in bytes) between two values"), 0);
    panelLayout->addLayout(secondRow);
    layout->addWidget(splitter_horizontal);

    // The connections come last: filling the operator list above changes its current index, which
    // would otherwise call a slot while the form is half built.
    connect(listWidget_indexes, &QListWidget::itemSelectionChanged, this, &IndexesTab::OnIndexListSelectionChanged);
    // setChecked does not emit clicked, so ticking the box from code would not reload the words.
    connect(checkBox_filter, &QCheckBox::clicked, this, &IndexesTab::on_checkBox_filter_clicked);
    connect(checkBox_not, &QCheckBox::clicked, this, &IndexesTab::on_checkBox_not_clicked);
    connect(comboBox_operator, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &IndexesTab::OnOperatorChanged);
    connect(lineEdit_filterValue, &QLineEdit::textChanged, this, &IndexesTab::OnFilterValueChanged);
    connect(spinBox_distance, QOverload<int>::of(&QSpinBox::valueChanged), this, &IndexesTab::on_distanceChanged);
    connect(treeView_Values, &ValuesTreeView::updateSelectedCountSignal, this, &IndexesTab::OnSelectedValuesChanged);
    // This action belongs to the tree and is found by its object name; without a match the tab's
    // delete handler stays unconnected.
    if (auto* deleteValues = treeView_Values->findChild<QAction*>(QStringLiteral("actionDelete_Values")))
        connect(deleteValues, &QAction::triggered, this, &IndexesTab::on_actionDelete_Values_triggered);
}

QAction* IndexesTab::MakeAction(const char* objectName, const QString& text, const QString& toolTip) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    action->setToolTip(toolTip);
    return action;
}

void IndexesTab::BuildMenu() {
    auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    // One row per menu entry: object name, text, tool tip and slot. A null name stands for a
    // separator, and its other fields are not used.
    const std::tuple<const char*, QString, QString, void (IndexesTab::*)()> entries[] = {
        {"actionCreate_Index", QStringLiteral("Create Index..."), QStringLiteral("Create a new index"),
         &IndexesTab::on_actionCreate_Index_triggered},
        {"actionAdd_to_Index", QStringLiteral("Add to index"),
         QStringLiteral("Index additional files and add them to this index"), &IndexesTab::on_actionAdd_to_Index_triggered},
        {"actionDelete_Index", QStringLiteral("Delete Index"), QStringLiteral("Delete the selected index"),
         &IndexesTab::on_actionDelete_Index_triggered},
        {nullptr, {}, {}, nullptr},
        {"actionClone_Index", QStringLiteral("Clone..."), QStringLiteral("Make a clone of the selected index"),
         &IndexesTab::on_actionClone_Index_triggered},
        {"actionClone_Index_To", QStringLiteral("Clone To..."), QStringLiteral("Clone the selected index to another pod"),
         &IndexesTab::on_actionClone_Index_To_triggered},
        {nullptr, {}, {}, nullptr},
        {"actionProperties", QStringLiteral("Properties..."), QStringLiteral("Display properties of the selected index"),
         &IndexesTab::on_actionProperties_triggered},
        {"actionCheck_Integrity", QStringLiteral("Check Integrity..."),
         QStringLiteral("Check (and/or fix) the integrity of the index"), &IndexesTab::on_actionCheck_Integrity_triggered},
    };
    for (const auto& [name, text, toolTip, slot] : entries) {
        if (!name) {
            listWidget_indexes->addAction(separator());
            continue;
        }
        QAction* action = MakeAction(name, text, toolTip);
        connect(action, &QAction::triggered, this, slot);
        listWidget_indexes->addAction(action);
    }
}

// Acts only when index is this tab's own and a domain is set. Each such call reads the list of
// indexes anew, so one added meanwhile shows up when the user comes back to the tab.
void IndexesTab::OnTabActivated(int index) {
    Domain* domain = CurrentDomain();
    if (!domain || index != TabIndex()) return;
    treeView_Values->BindDomain(domain);
    LoadIndexList();
}

void IndexesTab::ReleaseIndex() {
    // The column was built on plain pointers to the other two, so it is released first. An
    // openedListId of 0 means that no index is open.
    column.reset();
    valuesObject.reset();
    linksObject.reset();
    openedListId = 0;
}

void IndexesTab::LoadIndexList() {
    listWidget_indexes->clear();
    treeView_Values->SetValues(GetDomainTab(), CurrentDomain(), QString(), {}, true, NumberFormat{}, QString());
    // The fields are emptied before the pod is looked up, so without a pod the form is left blank
    // and not with the numbers of the last one.
    for (QLineEdit* field : {lineEdit_refCount, lineEdit_valueCount, lineEdit_indexCount, lineEdit_unique, lineEdit_common})
        field->clear();
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    std::vector<VorletRecord> lists;
    pod->GetListsOfKind(lists, VorletListKinds::Index);
    for (const VorletRecord& record : lists) {
        auto* item = new QListWidgetItem(QString::fromStdString(pod->GetVorletName(record.id)), listWidget_indexes);
        item->setData(kIdRole, QVariant::fromValue<qulonglong>(record.id));
    }
}

// Opens the index of the current item, not of each selected one. Its parts are found as members of
// the list object by type and subtype: values, links and mapper.
void IndexesTab::OnIndexListSelectionChanged() {
    QListWidgetItem* item = listWidget_indexes->currentItem();
    Pod* pod = GetCurrentPod();
    if (!item || !pod) return;
    const VorletID listId = item->data(kIdRole).toULongLong();
    std::unique_ptr<Vorlet::Vorlet> list = pod->GetVorlet(listId);
    if (!list) return;
    // The tree's pointer and the column go before valuesObject and linksObject are replaced, since
    // the column still points at the old ones.
    treeView_Values->column = nullptr;
    column.reset();
    auto values = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(
        FirstMember(*pod, *list, VorletTypes::Tag, TagSubtypes::IndexValues));
    if (values) {
        valuesObject = std::move(values);
        openedListId = listId;
        LoadWords();
    }
    auto links = Vorlet::DowncastHandle<Vorlet::LinksVorlet>(
        FirstMember(*pod, *list, VorletTypes::Tag, TagSubtypes::IndexLinks));
    if (links) linksObject = std::move(links);
    // Needs both parts; while column is null, on_actionDelete_Values_triggered does nothing.
    if (valuesObject && linksObject) column = std::make_unique<TagColumn>(linksObject.get(), valuesObject.get());
    treeView_Values->column = column.get();
    auto mapper = Vorlet::DowncastHandle<Vorlet::MapperVorlet>(
        FirstMember(*pod, *list, VorletTypes::Link, LinkSubtypes::Mapper));
    if (mapper) {
        treeView_Values->indexMapId = mapper->Id();
        // The low 32 bits of the mapper entry's info are shown as the number of indexed objects.
        lineEdit_indexCount->setText(Count(static_cast<uint32_t>(mapper->Entry().info)));
    }
}

// Reads the words of the open index, through the filter when its box is ticked, and puts them into
// the tree. The filter is built afresh from the fields on each call, so a change to one of them
// while it is on takes effect by calling this again.
void IndexesTab::LoadWords() {
    std::vector<std::unique_ptr<Value>> words;
    bool show = true;
    if (valuesObject) {
        WaitCursor wait;
        if (checkBox_filter->isChecked()) {
            const std::string text = lineEdit_filterValue->text().toStdString();
            // With the filter on and its text empty, nothing is read and ShowWords is not called.
            show = !text.empty();
            if (show) {
                ValuesFilter filter;
                filter.negate = checkBox_not->isChecked() ? 1 : 0;
                const CompareOp op = FilterOperatorByName(comboBox_operator->currentText().toStdString());
                std::vector<std::pair<std::string, CompareOp>> operands;
                // In takes a list: each part of the text becomes an operand of its own, compared
                // with Equals. The other operators take the whole text as one operand.
                if (op == CompareOp::In) {
                    for (const std::string& part : SplitUniqueList(text)) operands.emplace_back(part, CompareOp::Equals);
                } else {
                    operands.emplace_back(text, op);
                }
                for (const auto& [operandText, operandOp] : operands)
                    filter.AddValue(Value::FromText(operandText, DataType::STRING, operandOp));
                // Regular expressions are compiled here, before the read; one that fails, or a
                // filter left with no operand, makes the whole filter unusable.
                bool usable = !filter.Values().empty();
                for (const auto& operand : filter.Values()) {
                    if (operand->Op() == CompareOp::MatchRegex && !operand->PrecompilePattern()) usable = false;
                }
                // A filter that cannot be applied keeps nothing rather than everything.
                if (usable) valuesObject->GetValues(words, &filter);
            }
        } else {
            valuesObject->GetValues(words, nullptr);
        }
    }
    std::vector<Value*> shown;
    if (show) {
        shown.reserve(words.size());
        // release gives up the ownership, so this tab frees none of the words once the tree has
        // been given the pointers.
        for (auto& word : words) shown.push_back(word.release());
        ShowWords(shown);
    }
    treeView_Values->BindDomain(CurrentDomain());
    if (MainWindow()) MainWindow()->ShowStatusMessage(QStringLiteral("%L1  Values").arg(shown.size()));
}

void IndexesTab::ShowWords(std::vector<Value*> words) {
    lineEdit_refCount->setText(Count(ReferenceTotal(words)));
    lineEdit_valueCount->setText(Count(words.size()));
    // The reference total below reads the words again, so they must still be alive after this
    // call.
    treeView_Values->SetValues(GetDomainTab(), CurrentDomain(), QString(), words, true, NumberFormat{}, QString());
    // SetValues reports an empty selection; the totals of the whole list stand.
    lineEdit_refCount->setText(Count(ReferenceTotal(words)));
    lineEdit_valueCount->setText(Count(words.size()));
}

// Reloads in both directions: turning the filter off must bring the whole list back. The three
// handlers below reload only while it is on, since their fields have no effect otherwise.
void IndexesTab::on_checkBox_filter_clicked() { LoadWords(); }

void IndexesTab::on_checkBox_not_clicked() {
    if (checkBox_filter->isChecked()) LoadWords();
}

void IndexesTab::OnOperatorChanged(int) {
    if (checkBox_filter->isChecked()) LoadWords();
}

void IndexesTab::OnFilterValueChanged(const QString&) {
    if (checkBox_filter->isChecked()) LoadWords();
}

// The distance enters only the count of documents with all selected words, but both counts are
// taken again, as UpdateSelectionCounts does them together.
void IndexesTab::on_distanceChanged(int value) {
    distance = value;
    UpdateSelectionCounts();
}

// Runs on the tree's signal. With nothing selected both fields become 0, which is why ShowWords
// writes its totals a second time.
void IndexesTab::OnSelectedValuesChanged() {
    treeView_Values->GetSelectedValues(selectedValues);
    lineEdit_valueCount->setText(Count(selectedValues.size()));
    lineEdit_refCount->setText(Count(ReferenceTotal(selectedValues)));
    UpdateSelectionCounts();
}

void IndexesTab::UpdateSelectionCounts() {
    // Without a selection there is nothing to look up, and the fields go blank instead of showing
    // 0.
    if (selectedValues.empty()) {
        lineEdit_unique->clear();
        lineEdit_common->clear();
        return;
    }
    Platform::Status unread;
    const unsigned any = treeView_Values->CountDocuments(&unread);
    // The second count is skipped once the first has met unread links; its 0 is not shown, because
    // the check below leaves first.
    const unsigned all = unread.IsOk() ? treeView_Values->CountCommonDocuments(distance, &unread) : 0;
    // A count of the documents whose links did read would pass for the index's.
    if (!unread.IsOk()) {
        lineEdit_unique->clear();
        lineEdit_common->clear();
        Ui::RefuseUnreadRead(this, QStringLiteral("Indexes"), unread);
        return;
    }
    lineEdit_unique->setText(Count(any));
    lineEdit_common->setText(Count(all));
}

void IndexesTab::on_actionDelete_Values_triggered() {
    std::vector<Value*> words;
    treeView_Values->GetSelectedValues(words);
    if (!column || words.empty()) return;
    // A word goes with the links of its keys: read them first where the view has not.
    std::vector<Value*> unread;
    for (Value* word : words)
        if (word->Keys().empty()) unread.push_back(word);
    // The mark is taken just before the read, so that ReadFailureSince below answers for this read
    // and not for an earlier failure.
    const TagColumn::ReadMark mark = column->TakeReadMark();
    if (!unread.empty() && column->Links()) column->Links()->GetKeysForEachValue(unread, UINT32_MAX);
    // A word deleted from the keys that did read would stay on the others.
    const Platform::Status why = column->ReadFailureSince(mark);
    if (!why.IsOk()) {
        // Keys that did arrive are dropped again: the next attempt picks the words to read by
        // their empty key lists, and a partly filled one would pass for complete.
        for (Value* word : unread) word->MutableKeys().clear();
        Ui::RefuseUnreadRead(this, QStringLiteral("Delete Values"), why);
        return;
    }
    // A result of 0 leaves the tree as it is; otherwise the words are read again so that the
    // deleted ones disappear.
    if (column->DeleteValues(&words, true) != 0) LoadWords();
}

void IndexesTab::on_actionDelete_Index_triggered() {
    // selectedItems returns a list of its own, so items can be deleted while the loop below runs
    // over it.
    const QList<QListWidgetItem*> items = listWidget_indexes->selectedItems();
    if (items.isEmpty()) {
        Inform(this, QStringLiteral("Delete Index"), QStringLiteral("Nothing selected."));
        return;
    }
    if (Ui::ShowMessageBox(this, QStringLiteral("Delete Index"),
                           QStringLiteral("This will destroy the selected indexes. Continue?"), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    for (QListWidgetItem* item : items) {
        const VorletID id = item->data(kIdRole).toULongLong();
        // Compared anew for each item: deleting one can change the selection, and
        // OnIndexListSelectionChanged then opens another index, perhaps the next to go.
        if (id == openedListId) {
            // The held handles would store the deleted members again when released.
            treeView_Values->column = nullptr;
            treeView_Values->indexMapId = 0;
            treeView_Values->SetValues(GetDomainTab(), CurrentDomain(), QString(), {}, true, NumberFormat{}, QString());
            ReleaseIndex();
        }
        // Deleting the item also takes it out of the list widget. An index the pod did not delete
        // keeps its item.
        if (pod->DeleteVorlet(id, true)) delete item;
    }
}

void IndexesTab::NotBuilt(const QString& title, bool needsSelection) {
    if (needsSelection && listWidget_indexes->selectedItems().isEmpty()) {
        Inform(this, title, QStringLiteral("Nothing selected."));
        return;
    }
    Inform(this, title, QStringLiteral("This feature has not yet been implemented."));
}

void IndexesTab::on_actionCreate_Index_triggered() { NotBuilt(QStringLiteral("Create Index"), false); }
void IndexesTab::on_actionAdd_to_Index_triggered() { NotBuilt(QStringLiteral("Add to Index"), true); }
void IndexesTab::on_actionClone_Index_triggered() { NotBuilt(QStringLiteral("Clone Index"), true); }
void IndexesTab::on_actionClone_Index_To_triggered() { NotBuilt(QStringLiteral("Clone Index to"), true); }
void IndexesTab::on_actionProperties_triggered() { NotBuilt(QStringLiteral("Properties"), true); }
void IndexesTab::on_actionCheck_Integrity_triggered() { NotBuilt(QStringLiteral("Check Integrity"), true); }
