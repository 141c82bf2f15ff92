/*
 * Shows the dictionaries of the current pod in a public and a private tree, with the values of one
 * of them beside the trees. Selecting a single entry opens its vorlet, and ShowDictionaryValues
 * then reads the values, through the filter row when that is on, and hands them to the value view.
 * Edits go to the open dictionary and come back through AfterValuesChanged, which refreshes count
 * and view and flushes. OnTabActivated takes the pod and starts again with no dictionary open.
 * shownId and shownTree are set only while a dictionary is open.
 */
#include "ui/tags_values/dictionaries/DictionariesTab.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <vector>

#include "app/common/CreateValueDlg.h"
#include "app/common/DateTimeFormatDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/FormRows.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/ValueReader.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"
#include "ui/tags_values/dictionaries/CreateDictionaryDlg.h"
#include "ui/tags_values/dictionaries/DictionaryImport.h"
#include "ui/tags_values/values/ValuesTreeView.h"

namespace {

// The key under which the subTabs hook holds this tab's factory.
constexpr int kDictionariesTabID = 119;
// The vorlet id sits under this role in column 0 of a tree item: LoadDictionaries writes it and
// ItemId reads it back.
constexpr int kIdRole = Qt::UserRole;

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// Column 0 holds the value count and column 1 the name. Several rows can be selected, for cloning
// and deleting, although only a single selected row opens a dictionary. With ActionsContextMenu
// the actions that BuildMenus adds to the tree become its context menu, with no further code.
QTreeWidget* MakeDictionaryTree(QWidget* parent, const char* objectName, const QString& heading,
                                const QString& toolTip) {
    auto* tree = Named(new QTreeWidget(parent), objectName, toolTip);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("Values"), heading});
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Bounds how many rows are measured for the column widths, so that a long list is not measured
    // row by row to its end.
    tree->header()->setResizeContentsPrecision(100);
    tree->header()->setMaximumSectionSize(300);
    tree->header()->setStretchLastSection(true);
    return tree;
}

// An empty dictionary gets a blank cell instead of 0. %L1 groups the digits by locale, so 12345
// reads 12,345 in an English one.
QString CountText(uint64_t count) {
    return count == 0 ? QString() : QStringLiteral("%L1").arg(count);
}

// Zero stands for no item, just as shownId uses zero for no open dictionary.
VorletID ItemId(const QTreeWidgetItem* item) {
    return item ? item->data(0, kIdRole).toULongLong() : 0;
}

// Turns owned values into the raw pointers that SetValues is given. Afterwards owned is empty and
// whoever receives the result is responsible for the values, so the result must not be dropped.
std::vector<Value*> Released(std::vector<std::unique_ptr<Value>>& owned) {
    std::vector<Value*> out;
    // Reserved ahead so that push_back does not have to allocate once a value has been released;
    // an exception there would leak it.
    out.reserve(owned.size());
    for (auto& v : owned) out.push_back(v.release());
    owned.clear();
    return out;
}

}  // namespace

DictionariesTab::DictionariesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                                 ProgressControls* progress, DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent) {
    // The order matters: BuildMenus adds actions to the trees, and ConnectValuesView connects to
    // the value view, which BuildForm creates.
    BuildForm();
    BuildMenus();
    ConnectValuesView();
}

DictionariesTab::~DictionariesTab() {
    // The children outlive this class's part of the object: what they signal while they are
    // taken down (a tree's selection emptied, a view's values dropped) must not reach it.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    dictionary.reset();
}

void DictionariesTab::BuildForm() {
    setObjectName(QStringLiteral("DictionariesTab"));
    setToolTip(QStringLiteral("Display 'Dictionary' Vorlets for the currently selected Pod."));
    auto* layout = new QHBoxLayout(this);

    // splitter_vertical sets its two panes side by side: the trees on the left, the values panel
    // on the right. splitter_horizontal stacks the two trees. A widget created with a splitter as
    // its parent is added to it at once, so the order of creation is the order on screen.
    splitter_vertical = Named(new QSplitter(Qt::Horizontal, this), "splitter_vertical");
    splitter_horizontal =
        Named(new QSplitter(Qt::Vertical, splitter_vertical), "splitter_horizontal");
    treeWidget_publicDictionaries = MakeDictionaryTree(
        splitter_horizontal, "treeWidget_publicDictionaries", QStringLiteral("Public Dictionaries"),
        QStringLiteral("List of public 'Dictionary Vorlets' found in the pod."));
    treeWidget_privateDictionaries = MakeDictionaryTree(
        splitter_horizontal, "treeWidget_privateDictionaries",
        QStringLiteral("Private Dictionaries"),
        QStringLiteral("List of private 'Dictionary Vorlets' found in the pod."));
    splitter_horizontal->setStretchFactor(0, 2);
    splitter_horizontal->setStretchFactor(1, 3);

    auto* valuesPanel = new QWidget(splitter_vertical);
    auto* panelLayout = new QVBoxLayout(valuesPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    auto* counts = new QHBoxLayout;
    auto readOnlyField = [valuesPanel](const char* name) {
        auto* field = Named(new QLineEdit(valuesPanel), name);
        field->setReadOnly(true);
        return field;
    };
    lineEdit_valueType = readOnlyField("lineEdit_valueType");
    AddFormRow(counts, "label_type", QStringLiteral("  Type:"), lineEdit_valueType,
               QStringLiteral("Data type of the selected dictionary."));
    lineEdit_valueCount = readOnlyField("lineEdit_valueCount");
    AddFormRow(counts, "label_total", QStringLiteral("  Values:  "), lineEdit_valueCount,
               QStringLiteral("Number of unique values in the dictionary."));
    lineEdit_selectedCount = readOnlyField("lineEdit_selectedCount");
    AddFormRow(counts, "label_selected", QStringLiteral("  Selected:  "), lineEdit_selectedCount,
               QStringLiteral("Number of selected values."));
    panelLayout->addLayout(counts);

    treeView_values = Named(new ValuesTreeView(valuesPanel), "treeView_values",
                            QStringLiteral("List of values in the selected dictionary."));
    treeView_values->ownerTab = this;
    panelLayout->addWidget(treeView_values, 1);

    auto* filterRow = new QHBoxLayout;
    checkBox_filter = Named(new QCheckBox(QStringLiteral("Filter   "), valuesPanel),
                            "checkBox_filter", QStringLiteral("Filter the dictionary values"));
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), valuesPanel), "checkBox_Not",
                         QStringLiteral("Negate the operator"));
    comboBox_WhereComparison = Named(new QComboBox(valuesPanel), "comboBox_WhereComparison",
                                     QStringLiteral("Comparison operator"));
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    for (const auto& entry : operators)
        comboBox_WhereComparison->addItem(QString::fromStdString(entry.second));
    // Adding the first item already made it the current one, but the slot that follows the
    // operator is not connected yet, so the field is set by hand.
    filterOperator = FilterOperatorByName(comboBox_WhereComparison->currentText().toStdString());
    lineEdit_WhereValue = Named(new QLineEdit(valuesPanel), "lineEdit_WhereValue",
                                QStringLiteral("Value to compare against."));
    filterRow->addWidget(checkBox_filter);
    filterRow->addWidget(checkBox_Not);
    filterRow->addWidget(comboBox_WhereComparison);
    filterRow->addWidget(lineEdit_WhereValue, 1);
    panelLayout->addLayout(filterRow);

    splitter_vertical->setStretchFactor(0, 1);
    splitter_vertical->setStretchFactor(1, 1);
    layout->addWidget(splitter_vertical);

    // Connected only now, so that nothing done while the form is built can run
    // ShowDictionaryValues before the widgets it uses exist.
    connect(treeWidget_publicDictionaries, &QTreeWidget::itemSelectionChanged, this,
            &DictionariesTab::OnPublicDictionariesItemSelectionChanged);
    connect(treeWidget_privateDictionaries, &QTreeWidget::itemSelectionChanged, this,
            &DictionariesTab::OnPrivateDictionariesItemSelectionChanged);
    connect(checkBox_filter, &QCheckBox::stateChanged, this, &DictionariesTab::OnFilterChecked);
    connect(checkBox_Not, &QCheckBox::stateChanged, this, &DictionariesTab::OnNotFilterChecked);
    connect(lineEdit_WhereValue, &QLineEdit::textChanged, this,
            &DictionariesTab::on_actionTextChanged);
    connect(comboBox_WhereComparison, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DictionariesTab::on_actionCurrentIndexChanged);
}

// The tab owns the action. A tree it is added to only refers to it, so one action could be put on
// several widgets.
QAction* DictionariesTab::MakeAction(const char* objectName, const QString& text,
                                     const QString& toolTip) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    action->setToolTip(toolTip);
    return action;
}

void DictionariesTab::BuildMenus() {
    actionClonePublicDictionary =
        MakeAction("actionClonePublicDictionary", QStringLiteral("Clone..."),
                   QStringLiteral("Clone the selected public dictionary"));
    actionClonePublicDictionaryTo =
        MakeAction("actionClonePublicDictionaryTo", QStringLiteral("Clone To..."),
                   QStringLiteral("Clone the selected public dictionary to another pod"));
    treeWidget_publicDictionaries->addActions(
        {actionClonePublicDictionary, actionClonePublicDictionaryTo});

    actionCreateDictionary =
        MakeAction("actionCreateDictionary", QStringLiteral("Create Dictionary..."),
                   QStringLiteral("Create a new dictionary"));
    actionDeleteDictionary =
        MakeAction("actionDeleteDictionary", QStringLiteral("Delete Dictionary"),
                   QStringLiteral("Delete the selected dictionary"));
    actionAddValues =
        MakeAction("actionAddValues", QStringLiteral("Add Values..."),
                   QStringLiteral("Add one or more values to the selected dictionary"));
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    actionClonePrivateDictionary =
        MakeAction("actionClonePrivateDictionary", QStringLiteral("Clone.."),
                   QStringLiteral("Clone the selected private dictionary"));
    actionClonePrivateDictionaryTo =
        MakeAction("actionClonePrivateDictionaryTo", QStringLiteral("Clone To..."),
                   QStringLiteral("Clone the selected private dictionary to another pod"));
    // The order in this list is the order in the context menu.
    treeWidget_privateDictionaries->addActions(
        {actionCreateDictionary, actionDeleteDictionary, actionAddValues, separator,
         actionClonePrivateDictionary, actionClonePrivateDictionaryTo});

    connect(actionClonePublicDictionary, &QAction::triggered, this,
            &DictionariesTab::on_actionClonePublicDictionary_triggered);
    connect(actionClonePublicDictionaryTo, &QAction::triggered, this,
            &DictionariesTab::on_actionClonePublicDictionaryTo_triggered);
    connect(actionCreateDictionary, &QAction::triggered, this,
            &DictionariesTab::on_actionCreateDictionary_triggered);
    connect(actionDeleteDictionary, &QAction::triggered, this,
            &DictionariesTab::on_actionDeleteDictionary_triggered);
    connect(actionAddValues, &QAction::triggered, this,
            &DictionariesTab::on_actionAddValues_triggered);
    connect(actionClonePrivateDictionary, &QAction::triggered, this,
            &DictionariesTab::on_actionClonePrivateDictionary_triggered);
    connect(actionClonePrivateDictionaryTo, &QAction::triggered, this,
            &DictionariesTab::on_actionClonePrivateDictionaryTo_triggered);
}

void DictionariesTab::ConnectValuesView() {
    connect(treeView_values, &ValuesTreeView::updateSelectedCountSignal, this,
            &DictionariesTab::UpdateSelectedCount);
    connect(treeView_values, &ValuesTreeView::updateDictionariesSignal, this,
            &DictionariesTab::LoadPrivateDictionaries);
    // The view's own actions are looked up by object name, so these strings have to match the
    // names given there. A name that is not found is passed over silently, and its handler then
    // never runs.
    const std::pair<const char*, void (DictionariesTab::*)()> handlers[] = {
        {"actionDelete_Values", &DictionariesTab::on_actionDelete_Values_triggered},
        {"actionUpdate_Values", &DictionariesTab::on_actionUpdate_Values_triggered},
        {"actionTransform_Values", &DictionariesTab::on_actionTransform_Values_triggered},
    };
    for (const auto& [name, slot] : handlers) {
        if (auto* action = treeView_values->findChild<QAction*>(QLatin1String(name)))
            connect(action, &QAction::triggered, this, slot);
    }
}

// Called from the podOpened hook set up in RegisterDictionariesTab. No dictionary needs to be open
// at this point: the handlers test for that themselves when they run.
void DictionariesTab::EnableDictionaryActions() {
    treeView_values->SetDictionaryActionsEnabled(true);
    // Transform opens the dialogs of a higher folder: without them there is nothing to run.
    if (auto* transform =
            treeView_values->findChild<QAction*>(QStringLiteral("actionTransform_Values")))
        transform->setEnabled(static_cast<bool>(Hooks().transformValues));
}

// Receives the index of whichever tab was activated and ignores it unless it is this one. Coming
// back to the tab therefore reloads both lists and closes the dictionary that was open.
void DictionariesTab::OnTabActivated(int index) {
    Domain* domain = CurrentDomain();
    if (!domain || index != TabIndex()) return;
    treeView_values->BindDomain(domain);
    // Set before the lists load, because LoadDictionaries reads it. The open handle may still
    // belong to the former pod, so it is dropped here too, and the final ShowDictionaryValues
    // leaves an empty view with a count of 0.
    pod = domain->GetPod();
    ReleaseDictionary();
    LoadPublicDictionaries();
    LoadPrivateDictionaries();
    treeView_values->column = nullptr;
    treeView_values->SetValues(GetDomainTab(), domain, QString(), {}, true, NumberFormat{},
                               dateTimeFormat);
    ShowDictionaryValues();
}

// The three fields go together: code that finds shownId set relies on dictionary being there, as
// AfterValuesChanged does.
void DictionariesTab::ReleaseDictionary() {
    dictionary.reset();
    shownId = 0;
    shownTree = nullptr;
}

void DictionariesTab::LoadPublicDictionaries() {
    LoadDictionaries(treeWidget_publicDictionaries, VorletClasses::Public);
}

void DictionariesTab::LoadPrivateDictionaries() {
    LoadDictionaries(treeWidget_privateDictionaries, VorletClasses::Private);
}

// Rebuilds the tree from the pod's records; without a pod it stays empty. The old items are
// deleted, so no item pointer may be kept across this call. That is why ShownItem searches by id.
// The open dictionary itself is not touched, only the tree's selection is lost.
void DictionariesTab::LoadDictionaries(QTreeWidget* tree, VorletClass storeClass) {
    tree->clear();
    if (!pod) return;
    std::vector<VorletRecord> records;
    pod->ListVorlets(storeClass, VorletTypes::Tag, TagSubtypes::DictionaryValues, records);
    QList<QTreeWidgetItem*> items;
    for (const VorletRecord& record : records) {
        auto* item = new QTreeWidgetItem;
        // The count comes from the low 32 bits of the record's info, without opening the vorlet:
        // an info of 0x100000005 would show as 5.
        item->setText(0, CountText(static_cast<uint32_t>(record.info)));
        item->setText(1, QString::fromStdString(pod->GetVorletName(record.id)));
        item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(record.id));
        items.append(item);
    }
    tree->addTopLevelItems(items);
    tree->sortItems(1, Qt::AscendingOrder);
}

void DictionariesTab::OnPublicDictionariesItemSelectionChanged() {
    OnDictionarySelected(treeWidget_publicDictionaries);
}

void DictionariesTab::OnPrivateDictionariesItemSelectionChanged() {
    OnDictionarySelected(treeWidget_privateDictionaries);
}

// Opens the dictionary when exactly one row is selected. With none or several selected the one
// already open stays, so extending a selection from one row to three in order to delete them does
// not empty the value view.
void DictionariesTab::OnDictionarySelected(QTreeWidget* tree) {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.size() != 1) return;
    ReleaseDictionary();
    // A format chosen for one dictionary is not carried over to the next; ShowDictionaryValues
    // asks again if the new one holds DATETIME values.
    dateTimeFormat.clear();
    const VorletID id = ItemId(selected.front());
    if (pod) {
        dictionary = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(
            pod->GetVorlet(id, VorletTypes::Tag, TagSubtypes::DictionaryValues));
    }
    // If the vorlet cannot be opened as a dictionary, the id and tree stay cleared and the view is
    // shown empty.
    if (dictionary) {
        shownId = id;
        shownTree = tree;
    }
    ShowDictionaryValues();
}

// Finds the row of the open dictionary by its id. Gives null when nothing is open or when the tree
// no longer lists it.
QTreeWidgetItem* DictionariesTab::ShownItem() const {
    if (!shownTree || shownId == 0) return nullptr;
    for (int i = 0; i < shownTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = shownTree->topLevelItem(i);
        if (ItemId(item) == shownId) return item;
    }
    return nullptr;
}

// Reads the filter row into filter, with the operand parsed as the open dictionary's type. Needs
// an open dictionary. On false, reason says why and filter may already hold earlier operands of a
// list, so the caller must not use it.
bool DictionariesTab::BuildFilter(ValuesFilter& filter, QString* reason) const {
    const DataType type = dictionary->ValueType();
    const std::string format = dateTimeFormat.isEmpty() ? std::string(kDefaultDateTimeFormat)
                                                        : dateTimeFormat.toStdString();
    const std::string text = lineEdit_WhereValue->text().toStdString();
    filter.negate = checkBox_Not->isChecked() ? 1 : 0;
    std::vector<std::pair<std::string, CompareOp>> operands;
    // In is not passed on as an operator. The text is split and each part becomes an Equals
    // operand, so a list of 3 and 7 gives two operands, Equals 3 and Equals 7. Any other operator
    // takes the whole text as one operand.
    if (filterOperator == CompareOp::In) {
        for (const std::string& part : SplitUniqueList(text))
            operands.emplace_back(part, CompareOp::Equals);
    } else {
        operands.emplace_back(text, filterOperator);
    }
    for (const auto& [operandText, op] : operands) {
        Value operand;
        std::string why;
        if (!ReadValueText(operandText, type, format, &operand, &why)) {
            *reason = QString::fromStdString(why);
            return false;
        }
        operand.SetOp(op);
        // Compiled here first so that a bad pattern is refused with a reason before any scan
        // starts.
        if (op == CompareOp::MatchRegex && !operand.PrecompilePattern()) {
            *reason = QStringLiteral("%1 is not a usable regular expression.")
                          .arg(QString::fromStdString(QuoteForMessage(operandText)));
            return false;
        }
        filter.AddValue(operand);
    }
    // The filter holds copies; patterns are compiled before a scan may share them.
    for (const auto& operand : filter.Values()) {
        if (operand->Op() == CompareOp::MatchRegex) operand->PrecompilePattern();
    }
    return true;
}

// An empty reason takes the refusal back. filterRefusalShown remembers whether the status line
// holds a message from here, so that a refresh without a refusal does not hide a message that some
// other code put there.
void DictionariesTab::ShowFilterRefusal(const QString& reason) {
    if (!MainWindow()) return;
    if (reason.isEmpty()) {
        if (filterRefusalShown) MainWindow()->HideStatusMessage();
    } else {
        MainWindow()->ShowStatusMessage(reason);
    }
    filterRefusalShown = !reason.isEmpty();
}

// The one path that fills the value view; selection, filter changes and edits end here. It clears
// the last refusal, reads the values of the open dictionary and passes them on. With no dictionary
// open, or a refused filter, values stays empty and the view is emptied as well.
void DictionariesTab::ShowDictionaryValues() {
    ShowFilterRefusal(QString());
    lineEdit_valueType->clear();
    std::vector<std::unique_ptr<Value>> values;
    if (dictionary) {
        const DataType type = dictionary->ValueType();
        lineEdit_valueType->setText(QString::fromStdString(DataTypeName(type)));
        if (filterOn) {
            ValuesFilter filter;
            QString reason;
            if (BuildFilter(filter, &reason)) {
                WaitCursor wait;
                dictionary->GetValues(values, &filter);
            } else {
                // A filter text that is not a value of the type matches nothing.
                ShowFilterRefusal(reason);
            }
        } else {
            WaitCursor wait;
            dictionary->GetValues(values, nullptr);
        }
        // Asked after the blocks holding the wait cursor have ended, so the dialog does not open
        // under it. If the user cancels, dateTimeFormat stays empty and the question returns at
        // the next refresh.
        if (type == DataType::DATETIME && dateTimeFormat.isEmpty()) AskDateTimeFormat();
    }
    // Has to come before Released, which empties values and would make the count 0. With the
    // filter on this is the number of matches: if 12 of 40 values pass, the field shows 12.
    lineEdit_valueCount->setText(QStringLiteral("%L1").arg(values.size()));
    treeView_values->SetValues(GetDomainTab(), CurrentDomain(), QString(), Released(values), true,
                               NumberFormat{}, dateTimeFormat);
}

void DictionariesTab::AskDateTimeFormat() {
    DateTimeFormatDlg dialog(QStringLiteral("Set DATETIME format:"), QString(), false, false, this);
    if (dialog.exec() == QDialog::Accepted) dateTimeFormat = dialog.GetFormat();
}

// Refreshes in both directions, since switching the filter off has to bring the full list back.
// The other filter slots refresh only while it is on.
void DictionariesTab::OnFilterChecked(int state) {
    filterOn = state == Qt::Checked;
    ShowDictionaryValues();
}

void DictionariesTab::OnNotFilterChecked(int) {
    if (filterOn) ShowDictionaryValues();
}

void DictionariesTab::on_actionTextChanged(const QString&) {
    if (filterOn) ShowDictionaryValues();
}

void DictionariesTab::on_actionCurrentIndexChanged(int) {
    // Followed even while the filter is off, so that checking the box later uses the operator on
    // display.
    filterOperator = FilterOperatorByName(comboBox_WhereComparison->currentText().toStdString());
    if (filterOn) ShowDictionaryValues();
}

void DictionariesTab::UpdateSelectedCount() {
    lineEdit_selectedCount->setText(QStringLiteral("%L1").arg(treeView_values->SelectedCount()));
}

// Creates the vorlet, imports into it and reloads the private list. The list is reloaded on the
// early exits too, after a cancelled dialog or when there is no pod or the creation fails.
void DictionariesTab::on_actionCreateDictionary_triggered() {
    CreateDictionaryDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        LoadPrivateDictionaries();
        return;
    }
    const QString name = dialog.GetName();
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Tag;
    spec.subtype = TagSubtypes::DictionaryValues;
    spec.name = name.toStdString();
    // Packs the data type above bit 32 and sets bit 0: a type numbered 5 would give 0x500000001.
    // The type is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    spec.tagId = 1 | (uint64_t{static_cast<uint8_t>(dialog.GetDataType())} << 32);
    spec.hash1 = 16;
    spec.hash2 = 16;
    auto made =
        pod ? Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod->CreateVorlet(spec)) : nullptr;
    if (!made) {
        LoadPrivateDictionaries();
        return;
    }
    ImportInto(*made, static_cast<int>(dialog.GetImportMode()), name);
    // Written out and the handle dropped before the reload, because the list takes its counts from
    // the pod's records and not from this handle.
    made->FlushBlocks(false, true);
    made.reset();
    LoadPrivateDictionaries();
}

// mode carries a CreateDictionaryDlg::ImportMode as an int. None returns without a message; the
// other two modes end with a box that reports the count.
void DictionariesTab::ImportInto(Vorlet::ValuesVorlet& made, int mode, const QString& name) {
    using Mode = CreateDictionaryDlg::ImportMode;
    DictionaryImportCount count;
    switch (static_cast<Mode>(mode)) {
        case Mode::None:
            return;
        case Mode::File: {
            WaitCursor wait;
            const QStringList chosen =
                Ui::ChooseFile(this, Ui::FileDialogKind::OpenFile,
                               QStringLiteral("Import Dictionary from a CSV file."),
                               QStringLiteral("/home"), QStringLiteral("CSV files (*.csv)"));
            // A cancelled file dialog, or a path that is not a regular file, imports nothing; the
            // box below then reports the untouched count.
            if (!chosen.isEmpty() && !chosen.front().isEmpty() &&
                QFileInfo(chosen.front()).isFile())
                count = AddDictionaryFileLines(made, chosen.front());
            break;
        }
        case Mode::Clipboard: {
            const QClipboard* clipboard = QGuiApplication::clipboard();
            if (clipboard) count = AddDictionaryClipboardLines(made, clipboard->text().toStdString());
            break;
        }
    }
    Inform(this, QStringLiteral("Dictionary: %1").arg(name), DictionaryImportText(count));
}

// Asks once for the whole selection, and not at all when it is empty. The private list is reloaded
// in any case, even after a No.
void DictionariesTab::on_actionDeleteDictionary_triggered() {
    const QList<QTreeWidgetItem*> selected = treeWidget_privateDictionaries->selectedItems();
    if (!selected.isEmpty() &&
        Ui::ShowMessageBox(this, QStringLiteral("Delete"),
                           QStringLiteral("Delete all selected items?"), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        std::vector<VorletID> ids;
        for (const QTreeWidgetItem* item : selected) ids.push_back(ItemId(item));
        // Remembered so that the view is refreshed once after the loop and not in the middle of
        // the deletions.
        bool shownGone = false;
        for (VorletID id : ids) {
            // The handle goes first: its release must not write blocks the deletion freed.
            if (id == shownId && shownTree == treeWidget_privateDictionaries) {
                ReleaseDictionary();
                shownGone = true;
            }
            if (pod) pod->DeleteVorlet(id, false);
        }
        if (shownGone) ShowDictionaryValues();
    }
    LoadPrivateDictionaries();
}

// Callers run this after a change to the open dictionary. It refills the value view, so they
// finish with the pointers from GetSelectedValues before calling it.
void DictionariesTab::AfterValuesChanged(bool countChanged) {
    if (countChanged) {
        // Only the one cell is rewritten, because rebuilding the tree would lose its selection. A
        // row is found only while a dictionary is open, which is what allows the use of dictionary
        // here.
        if (QTreeWidgetItem* item = ShownItem())
            item->setText(0, CountText(dictionary->ValueCount()));
    }
    ShowDictionaryValues();
    // Tested again because the refresh above can run the modal format dialog.
    if (dictionary) dictionary->FlushBlocks(false, true);
}

// Opens the entry dialog again after each value, until the user cancels it, so that several values
// can be added in a row. The view is refreshed and the dictionary flushed only when AddValue
// reports success.
void DictionariesTab::on_actionAddValues_triggered() {
    if (!dictionary) {
        Inform(this, QStringLiteral("Add Values"), kNothingSelected);
        return;
    }
    for (;;) {
        CreateValueDlg dialog(nullptr, dictionary->ValueType(), QString(), QString(), this);
        if (!dateTimeFormat.isEmpty()) dialog.SetDateTimeFormat(dateTimeFormat.toStdString());
        if (dialog.exec() != QDialog::Accepted) return;
        // A copy is added, with its reference count set to 1, so one entry in the dialog adds one
        // reference.
        Value entered = Value::FromValue(dialog.GetValue());
        entered.SetRefCount(1);
        if (dictionary->AddValue(&entered, false)) AfterValuesChanged(true);
        if (!dictionary) return;
    }
}

// Asks for a name for each selected dictionary in turn. Cancelling one dialog skips only that
// dictionary: with three selected and the second cancelled, the first and third are still cloned.
void DictionariesTab::CloneDictionaries(QTreeWidget* tree, const QString& title) {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty()) {
        Inform(this, title, kNothingSelected);
        return;
    }
    // Ids and names are copied out first, because the dialogs run an event loop in which the tree
    // may be reloaded and its items deleted.
    std::vector<std::pair<VorletID, QString>> sources;
    for (const QTreeWidgetItem* item : selected) sources.emplace_back(ItemId(item), item->text(1));
    for (const auto& [id, name] : sources) {
        GetStringDlg ask(QStringLiteral("Clone Dictionary"), QStringLiteral("Clone Name:"), name,
                         this);
        if (ask.exec() != QDialog::Accepted || !pod) continue;
        const VorletID clone = pod->CloneVorletById(id, true, true, nullptr);
        // An id of 0 means that no clone was made, so there is nothing to name.
        if (clone != 0) pod->SetVorletName(clone, ask.GetString().toStdString(), false);
    }
    // Only the private list is reloaded, also when the sources were public ones.
    LoadPrivateDictionaries();
}

void DictionariesTab::on_actionClonePublicDictionary_triggered() {
    CloneDictionaries(treeWidget_publicDictionaries, QStringLiteral("Clone"));
}

void DictionariesTab::on_actionClonePrivateDictionary_triggered() {
    CloneDictionaries(treeWidget_privateDictionaries, QStringLiteral("Clone"));
}

void DictionariesTab::CloneTo(QTreeWidget* tree) {
    Inform(this, QStringLiteral("Clone to"),
           tree->selectedItems().isEmpty() ? kNothingSelected : kNotImplemented);
}

void DictionariesTab::on_actionClonePublicDictionaryTo_triggered() {
    CloneTo(treeWidget_publicDictionaries);
}

void DictionariesTab::on_actionClonePrivateDictionaryTo_triggered() {
    CloneTo(treeWidget_privateDictionaries);
}

// Removes one reference per selected value. The refresh waits until the loop is over, because it
// refills the view the selection was taken from. When no removal succeeds, nothing is redrawn or
// flushed.
void DictionariesTab::on_actionDelete_Values_triggered() {
    std::vector<Value*> selection;
    treeView_values->GetSelectedValues(selection);
    if (selection.empty() || !dictionary) return;
    uint32_t removed = 0;
    for (const Value* v : selection) {
        // One reference each: a value added twice stays with one reference less.
        Value copy = Value::FromValue(*v);
        copy.SetRefCount(1);
        if (dictionary->RemoveValue(&copy)) ++removed;
    }
    if (removed > 0) AfterValuesChanged(true);
}

void DictionariesTab::on_actionUpdate_Values_triggered() {
    std::vector<Value*> selection;
    treeView_values->GetSelectedValues(selection);
    if (selection.empty() || !dictionary) return;
    Inform(this, QStringLiteral("Update"), kNotImplemented);
    AfterValuesChanged(false);
}

void DictionariesTab::on_actionTransform_Values_triggered() {
    if (!dictionary || !Hooks().transformValues) return;
    std::vector<Value*> selection;
    treeView_values->GetSelectedValues(selection);
    if (selection.empty()) {
        Inform(this, QStringLiteral("Transform"), kNothingSelected);
        return;
    }
    const QString name = QString::fromStdString(dictionary->GetName());
    using Kind = ShellHooks::TransformKind;
    // The first selected value decides for the whole selection; a type that is neither STRING nor
    // DATETIME goes to the number dialog.
    Kind kind = Kind::Numbers;
    QString title = QStringLiteral("Transform number values in Dictionary: %1").arg(name);
    if (selection.front()->Type() == DataType::STRING) {
        kind = Kind::Strings;
        title = QStringLiteral("Transform STRING values in Dictionary: %1").arg(name);
    } else if (selection.front()->Type() == DataType::DATETIME) {
        kind = Kind::DateTimes;
        title = QStringLiteral("Transform DATETIME values in Dictionary: %1").arg(name);
    }
    std::function<Value(const Value&)> transform;
    uint32_t transformed = 0;
    if (Hooks().transformValues(this, kind, title, selection, &transform)) {
        if (kind == Kind::Strings || !transform) {
            Inform(this, QStringLiteral("Transform"), kNotImplemented);
        } else {
            for (const Value* v : selection) {
                Value replacement = transform(*v);
                // A null or UNKNOWN result means the value could not be transformed, and it stays
                // in the dictionary as it is.
                if (replacement.IsNull() || replacement.Type() == DataType::UNKNOWN) continue;
                Value old = Value::FromValue(*v);
                // The new value takes over the old one's reference count: a value added 4 times is
                // replaced by one that also counts 4.
                replacement.SetRefCount(old.RefCount());
                // Only accepted replacements count: with 5 values selected, one null result and
                // one refused replacement, the message says 3.
                if (dictionary->ReplaceValue(&old, &replacement)) ++transformed;
            }
            if (transformed > 0) AfterValuesChanged(true);
        }
    }
    Inform(this, QStringLiteral("Transform"),
           QStringLiteral("%1 values transformed.").arg(transformed));
}

// Puts the tab's factory behind its key and adds a podOpened handler to whatever handlers are
// already in that list.
void RegisterDictionariesTab(ShellHooks& hooks) {
    hooks.subTabs[kDictionariesTabID] = SubTabOf<DictionariesTab>();
    hooks.podOpened.push_back([](DomainTab& domainTab, Pod&) {
        for (int position = 0; position < kSubTabKinds; ++position) {
            // The handler does not know where the tab sits, so it tries the positions one by one.
            // qobject_cast gives null for a tab of another class and for an empty position alike.
            if (auto* tab = qobject_cast<DictionariesTab*>(domainTab.SubTab(position)))
                tab->EnableDictionaryActions();
        }
    });
}
