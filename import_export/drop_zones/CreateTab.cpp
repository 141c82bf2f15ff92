/*
 * Lets the user keep sets of drop zones in a pod and create Vorlets from files dropped on a zone,
 * or test Vorlets without files. Activating the tab with a different pod fills the combo with that
 * pod's drop zone lists, and the chosen list is then read member by member into the list widget.
 * An item carries a raw pointer to a DropZoneInfo that the zones vector owns, so items and zones
 * have to be added and removed together. Zone commands change the object in the pod, then the
 * item, and log a line in the tab and the domain. Imports and test runs happen on threads that
 * delete themselves when finished.
 */
#include "import_export/drop_zones/CreateTab.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <utility>

#include "app/common/ContinueListDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/config/ConfigTags.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/platform/Env.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "import_export/drop_zones/CreateDropZoneDlg.h"
#include "import_export/drop_zones/DropZoneListWidget.h"
#include "import_export/file_import/DemoVorletsThread.h"
#include "import_export/file_import/DropZoneInfo.h"
#include "import_export/file_import/ImportFilesThread.h"

namespace {

// The key under which RegisterCreateTab files the factory for this tab in the shell's subTabs.
constexpr int kCreateTabID = 101;
// Demo tag numbers are this value plus a counter that starts at 1, so the first number used is
// 0x10040000 and this one stays unused.
constexpr uint32_t kFirstDemoTag = 0x1003FFFF;

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// The label belongs to its parent, so callers need not delete it. A null toolTip leaves the label
// without one. The texts are read as Latin-1, so a literal with other characters would show
// wrongly.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const char* toolTip) {
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    if (toolTip) label->setToolTip(QLatin1String(toolTip));
    return label;
}

// With digits set, typing is limited to whole numbers from 0 to 2147483647. An empty field is
// still possible, because the validator merely treats it as unfinished input, so code that reads
// the field must cope with empty text. The validator is a child of the field and goes with it.
QLineEdit* MakeField(QWidget* parent, const char* name, int maxWidth, const char* toolTip, bool digits) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setMaximumWidth(maxWidth);
    field->setToolTip(QLatin1String(toolTip));
    if (digits) field->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), field));
    return field;
}

// The index is a TransferMode cast to int and is not range checked. This order, the order of the
// message texts in TransferZones and the order of the enum have to agree: index 1 gives "Move"
// here and "%1 items moved." there.
QString ModeTitle(int mode) {
    static const char* const titles[] = {"Copy", "Move", "Clone"};
    return QLatin1String(titles[mode]);
}

}  // namespace

CreateTab::CreateTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
                     DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent) {
    // The form comes first: AddActions hangs its actions on the list and the tree that BuildForm
    // creates, and the connections below need the finished widgets too.
    BuildForm();
    AddActions();
    listWidget_DropZones->SetOwner(this);
    // This has to follow BuildForm. Setting the drag mode to DragOnly there also switches drops
    // off in Qt, so without this later call the list would refuse dropped files.
    listWidget_DropZones->setAcceptDrops(true);
    // QOverload picks the signal that carries the index; in Qt 5 the combo has a second one of the
    // same name that carries the text.
    connect(comboBox_DropZoneLists, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CreateTab::on_dropZoneListsIndexChanged);
    connect(listWidget_DropZones, &QListWidget::itemDoubleClicked, this, &CreateTab::on_dropZoneItemDoubleClicked);
    connect(pushButton_CreateDropZoneList, &QPushButton::clicked, this,
            &CreateTab::on_pushButton_CreateDropZoneList_clicked);
    connect(pushButton_FindFile, &QPushButton::clicked, this, &CreateTab::on_pushButton_FindFile_clicked);
    connect(pushButton_CreateVorlets, &QPushButton::clicked, this, &CreateTab::on_pushButton_CreateVorlets_clicked);
}

// Empties the list while the zones still exist. The child widgets are destroyed later, by the base
// class, when the members of this class are already gone, and their items would then hold pointers
// to freed zones.
CreateTab::~CreateTab() { ClearZoneList(); }

// Stacks three bands: the set chooser, the splitter with zones and activities, and the row for
// test Vorlets. The splitter band has the stretch, so it takes the extra height. The widgets get
// Qt parents, which own them; the member pointers are just for access.
void CreateTab::BuildForm() {
    setObjectName(QStringLiteral("CreateTab"));
    setWindowTitle(QStringLiteral("CreateTab"));
    setToolTip(QStringLiteral(
        "Create Vorlets in the selected pod from files in the file system\n by dropping files and/or folders "
        "on one of the defined drop zones."));
    resize(1038, 705);
    auto* layout = new QVBoxLayout(this);

    auto* setRow = new QHBoxLayout;
    setRow->addWidget(MakeLabel(this, "label", "DropZone Set:", "Display the selected list of drop zones."));
    comboBox_DropZoneLists = new QComboBox(this);
    comboBox_DropZoneLists->setObjectName(QStringLiteral("comboBox_DropZoneLists"));
    comboBox_DropZoneLists->setToolTip(QStringLiteral("Current list of drop zones."));
    comboBox_DropZoneLists->setEditable(false);
    comboBox_DropZoneLists->setMinimumWidth(200);
    comboBox_DropZoneLists->setMaximumWidth(500);
    // sizePolicy returns a copy, so the changed policy has to be set back on the combo. The
    // stretch lets it grow with the window up to its maximum of 500 pixels.
    QSizePolicy comboPolicy = comboBox_DropZoneLists->sizePolicy();
    comboPolicy.setHorizontalStretch(1);
    comboBox_DropZoneLists->setSizePolicy(comboPolicy);
    setRow->addWidget(comboBox_DropZoneLists);
    pushButton_CreateDropZoneList = new QPushButton(QStringLiteral("+"), this);
    pushButton_CreateDropZoneList->setObjectName(QStringLiteral("pushButton_CreateDropZoneList"));
    pushButton_CreateDropZoneList->setToolTip(QStringLiteral("Create a new list to which drop zones can be added."));
    pushButton_CreateDropZoneList->setFixedSize(30, 30);
    setRow->addWidget(pushButton_CreateDropZoneList);
    setRow->addStretch();
    layout->addLayout(setRow);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // Being constructed with the splitter as parent makes the widget a pane, in order of
    // construction. The list is therefore pane 0 and the tree pane 1, which the stretch factors
    // below rely on: of 800 extra pixels about 100 go to the list and 700 to the tree.
    listWidget_DropZones = new DropZoneListWidget(splitter);
    listWidget_DropZones->setObjectName(QStringLiteral("listWidget_DropZones"));
    listWidget_DropZones->setToolTip(QStringLiteral(
        "List of available drop zones.\nCreate new ones or clone or edit existing ones.\nDrag and drop any file(s) "
        "or folder(s) on a drop zone to create File Vorlets from them."));
    listWidget_DropZones->setDragEnabled(true);
    listWidget_DropZones->setDragDropMode(QAbstractItemView::DragOnly);
    listWidget_DropZones->setDefaultDropAction(Qt::CopyAction);
    listWidget_DropZones->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listWidget_DropZones->setSortingEnabled(true);
    treeWidget_Activities = new QTreeWidget(splitter);
    treeWidget_Activities->setObjectName(QStringLiteral("treeWidget_Activities"));
    treeWidget_Activities->setToolTip(QStringLiteral("List of actions performed so far on this tab."));
    treeWidget_Activities->setHeaderLabels(
        {QStringLiteral("Pod"), QStringLiteral("DropZone Name"), QStringLiteral("Action")});
    treeWidget_Activities->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column widths are worked out from a sample of 100 rows instead of the whole log, which keeps
    // resizing cheap as activities pile up.
    treeWidget_Activities->header()->setResizeContentsPrecision(100);
    // Otherwise the last column would fill the remaining width instead of fitting its text.
    treeWidget_Activities->header()->setStretchLastSection(false);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 7);
    layout->addWidget(splitter, 1);

    auto* testRow = new QHBoxLayout;
    testRow->addStretch();
    // A labelled field of the row; label and field share the tooltip.
    auto addField = [&](const char* labelName, const char* labelText, const char* fieldName, int width,
                        const char* tip, bool numeric) {
        testRow->addWidget(MakeLabel(this, labelName, labelText, tip));
        QLineEdit* field = MakeField(this, fieldName, width, tip, numeric);
        testRow->addWidget(field);
        return field;
    };
    // addField appends to testRow at once, so the order of these calls, with the buttons in
    // between, is the order on screen from left to right.
    lineEdit_CreateCount =
        addField("label_3", "Vorlets:", "lineEdit_CreateCount", 80, "Create this many test Vorlets", true);
    lineEdit_StreamBlocks = addField("label_2", "Blocks:", "lineEdit_StreamBlocks", 40,
                                     "Write this many blocks (each block is 4K) to each test Vorlet", true);
    lineEdit_TagFile =
        addField("label_15", "Tag File:", "lineEdit_TagFile", 150,
                 "Specify a Json file that contains a description of the tag values to be attached", false);
    pushButton_FindFile = new QPushButton(QStringLiteral("..."), this);
    pushButton_FindFile->setObjectName(QStringLiteral("pushButton_FindFile"));
    pushButton_FindFile->setToolTip(QStringLiteral("Search for the Json tag file in the file system"));
    pushButton_FindFile->setFixedWidth(35);
    testRow->addWidget(pushButton_FindFile);
    lineEdit_TagCount =
        addField("label_4", "Max Tags:", "lineEdit_TagCount", 40,
                 "Attach a random number of tags (up to the specified number) to each test Vorlet", true);
    lineEdit_TagValueCount = addField("label_10", "Max Values:", "lineEdit_TagValueCount", 40,
                                      "Assign each tag a random value up to the number specified", true);
    pushButton_CreateVorlets = new QPushButton(QStringLiteral("Create Test Vorlets"), this);
    pushButton_CreateVorlets->setObjectName(QStringLiteral("pushButton_CreateVorlets"));
    pushButton_CreateVorlets->setToolTip(QStringLiteral(
        "Create the specified number of test Vorlets as if that many files had been dropped on the selected drop "
        "zone.\nUsed to test the software and/or demonstrate its speed."));
    testRow->addWidget(pushButton_CreateVorlets);
    testRow->addStretch();
    layout->addLayout(testRow);
}

// Builds the context menus from one table. A row names the member that receives the action and the
// slot it triggers, both as pointers to members, so the static table can serve more than one tab
// instance. To add a command, add a row, a QAction member and a slot.
void CreateTab::AddActions() {
    struct ActionRow {
        QAction* CreateTab::*field;
        const char* name;
        const char* text;
        const char* toolTip;
        void (CreateTab::*slot)();
        // True puts the action in the menu of the zone list, false in that of the activity tree.
        bool onZones;
        // Adds a separator below the action. Rename has it, which sets the commands on the zone
        // itself apart from those that clone, move or copy it.
        bool separatorAfter;
    };
    static const ActionRow rows[] = {
        {&CreateTab::actionCreate_Drop_Zone, "actionCreate_Drop_Zone", "Create Drop Zone...",
         "Create a new drop zone in the current Drop Zone Set.", &CreateTab::on_actionCreate_Drop_Zone_triggered,
         true, false},
        {&CreateTab::actionEdit_Drop_Zone, "actionEdit_Drop_Zone", "Edit...", "Edit any selected drop zones.",
         &CreateTab::on_actionEdit_Drop_Zone_triggered, true, false},
        {&CreateTab::actionDelete_Drop_Zone, "actionDelete_Drop_Zone", "Delete", "Delete any selected drop zones.",
         &CreateTab::on_actionDelete_Drop_Zone_triggered, true, false},
        {&CreateTab::actionRename_Drop_Zone, "actionRename_Drop_Zone", "Rename...",
         "Rename any selected drop zones.", &CreateTab::on_actionRename_Drop_Zone_triggered, true, true},
        {&CreateTab::actionClone_Drop_Zone, "actionClone_Drop_Zone", "Clone...",
         "Create a clone of any selected drop zones in the current Drop Zone Set.",
         &CreateTab::on_actionClone_Drop_Zone_triggered, true, false},
        {&CreateTab::actionClone_Drop_Zone_To, "actionClone_Drop_Zone_To", "Clone To...",
         "Clone any selected drop zones to another list or pod.", &CreateTab::on_actionClone_Drop_Zone_To_triggered,
         true, false},
        {&CreateTab::actionMove_Drop_Zone_To, "actionMove_Drop_Zone_To", "Move To...",
         "Move any selected drop zones to another list or pod.", &CreateTab::on_actionMove_Drop_Zone_To_triggered,
         true, false},
        {&CreateTab::actionCopy_Drop_Zone_To, "actionCopy_Drop_Zone_To", "Copy To...",
         "Copy any selected drop zones to another pod.", &CreateTab::on_actionCopy_Drop_Zone_To_triggered, true,
         false},
        {&CreateTab::actionShow_Errors, "actionShow_Errors", "Show Errors...", "Display any file errors so far.",
         &CreateTab::on_actionShow_Errors_triggered, false, false},
        {&CreateTab::actionClear_Errors, "actionClear_Errors", "Clear Errors",
         "Remove any file errors from the error list.", &CreateTab::on_actionClear_Errors_triggered, false, false},
    };
    for (const ActionRow& row : rows) {
        auto* action = new QAction(QLatin1String(row.text), this);
        action->setObjectName(QLatin1String(row.name));
        action->setToolTip(QLatin1String(row.toolTip));
        // Stores the new action in the member the row points to, so that actionEdit_Drop_Zone and
        // the others are valid once the loop has run.
        this->*row.field = action;
        connect(action, &QAction::triggered, this, row.slot);
        QWidget* owner = row.onZones ? static_cast<QWidget*>(listWidget_DropZones) : treeWidget_Activities;
        owner->addAction(action);
        if (row.separatorAfter) {
            auto* separator = new QAction(this);
            separator->setSeparator(true);
            owner->addAction(separator);
        }
    }
    // With this policy Qt builds the context menu from the widget's own actions, in the order they
    // were added, so the order of the table rows is the order in the menu.
    listWidget_DropZones->setContextMenuPolicy(Qt::ActionsContextMenu);
    treeWidget_Activities->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Gives an empty string without a pod or without its header, so activity lines can still be
// written then, with an empty first column.
QString CreateTab::PodName() const {
    Pod* pod = GetCurrentPod();
    return pod && pod->Header() ? QString::fromStdString(pod->Header()->PodName()) : QString();
}

// Returns a copy made under the lock. Import threads are handed the address of the same list, and
// a copy lets the error dialog stay open without holding the mutex.
QStringList CreateTab::FileErrors() {
    QMutexLocker guard(Mutex());
    return fileErrors;
}

// Refills the tab when the domain's pod is not the one seen last time. For the same pod it returns
// early, which keeps the chosen set and the listed zones as they were. Without a pod the combo and
// the zones end up empty, while the domain's activities are still shown.
void CreateTab::OnTabActivated(int index) {
    Domain* domain = CurrentDomain();
    if (index != TabIndex() || !domain) return;
    Pod* pod = domain->GetPod();
    if (pod == lastPod) return;
    lastPod = pod;
    {
        // Filling the combo must not reload zones set by set.
        const QSignalBlocker block(comboBox_DropZoneLists);
        comboBox_DropZoneLists->clear();
    }
    // The combo was cleared with its signals blocked, so the index handler did not run and the
    // zones and the set id have to be reset by hand.
    ClearZoneList();
    currentSetId = 0;
    if (pod) {
        const QSignalBlocker block(comboBox_DropZoneLists);
        for (VorletClass vorletClass : {VorletClasses::Public, VorletClasses::Private}) {
            std::vector<VorletRecord> records;
            pod->ListVorlets(vorletClass, VorletTypes::Set, SetSubtypes::RecordList, records);
            for (const VorletRecord& record : records) {
                // The kind of list sits in the top 16 bits of info: 0x0005000000000000 gives 5.
                // Record lists of other kinds are passed over.
                if (static_cast<uint16_t>(record.info >> 48) != VorletListKinds::DropZoneList) continue;
                comboBox_DropZoneLists->addItem(QString::fromStdString(pod->GetVorletName(record.id)),
                                                QVariant::fromValue<qulonglong>(record.id));
            }
        }
        setsListed = true;
        // Signals are still blocked here, so the index is copied by hand and the zones are loaded
        // once, by the call below. A pod without drop zone lists gives index -1, which ReloadZones
        // turns into set id 0.
        comboBox_DropZoneLists->setCurrentIndex(comboBox_DropZoneLists->count() > 0 ? 0 : -1);
        currentSetIndex = comboBox_DropZoneLists->currentIndex();
        ReloadZones();
    }
    treeWidget_Activities->clear();
    // Entries have the form RecordActivity gives them, pod, zone and text parted by newlines.
    // value() yields an empty string for a missing part instead of reading out of range. The lines
    // go straight to the tree, since RecordActivity would add them to the domain a second time.
    for (const QString& entry : domain->Activities()) {
        const QStringList parts = entry.split(QLatin1Char('\n'));
        onAddItemToActivityList(parts.value(0), parts.value(1), parts.value(2));
    }
}

void CreateTab::on_dropZoneListsIndexChanged(int index) {
    currentSetIndex = index;
    ReloadZones();
}

// Rebuilds the zone list from the set at currentSetIndex and makes that set current. Until the
// lists have been read once it does nothing. Zones listed before are freed here, so a DropZoneInfo
// pointer or item held across this call is dangling.
void CreateTab::ReloadZones() {
    if (!setsListed) return;
    ClearZoneList();
    // The id comes from the item data stored with the combo entry. Id 0 stands for no set: zones
    // are then not listed, and creating one is refused.
    currentSetId = currentSetIndex >= 0 ? comboBox_DropZoneLists->itemData(currentSetIndex).toULongLong() : 0;
    Pod* pod = GetCurrentPod();
    if (!pod || currentSetId == 0) return;
    std::vector<VorletRecord> records;
    {
        std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(currentSetId, VorletTypes::Set, SetSubtypes::RecordList);
        auto* set = dynamic_cast<Vorlet::RecordListVorlet*>(handle.get());
        if (!set) {
            // An object that cannot be opened as a record list must not stay current, or later
            // commands would try to add members to it.
            currentSetId = 0;
            return;
        }
        set->GetRecords(records, 0, 0);
    }
    // The set's handle went out of scope with the block above, so it is released before the
    // members are opened. A member that fails to load gets no item but stays in the set.
    for (const VorletRecord& record : records) AddZoneItem(pod, record.id);
}

// Loads the zone from the pod by id and shows it. On a failed load it returns false before
// anything has been added, so the items and the zones vector stay in step.
bool CreateTab::AddZoneItem(Pod* pod, VorletID id) {
    auto zone = std::make_unique<DropZoneInfo>(QString::fromStdString(pod->GetVorletName(id)));
    if (!zone->Load(pod, id)) return false;
    auto* item = new QListWidgetItem(QIcon(QStringLiteral(":/VorletBrowser/Resources/target.png")), zone->Name());
    // The item borrows the zone. The pointer survives growth of the zones vector, because that
    // moves the unique_ptrs and not the objects they own.
    item->setData(Qt::UserRole, QVariant::fromValue(zone.get()));
    item->setToolTip(zone->ToolTip(pod));
    listWidget_DropZones->addItem(item);
    item->setSizeHint(listWidget_DropZones->ZoneItemSize(item));
    zones.push_back(std::move(zone));
    return true;
}

// Items go first, since they point into zones.
void CreateTab::ClearZoneList() {
    listWidget_DropZones->clear();
    zones.clear();
}

// Reads the zone pointer before the item goes, as it is stored in the item. Deleting a
// QListWidgetItem also takes it out of its list widget. The zone is then found by address, and the
// loop stops after the erase because the iterator is no longer valid.
void CreateTab::RemoveZoneItem(QListWidgetItem* item) {
    DropZoneInfo* zone = ZoneOf(item);
    delete item;
    for (auto it = zones.begin(); it != zones.end(); ++it) {
        if (it->get() == zone) {
            zones.erase(it);
            break;
        }
    }
}

// The result is borrowed from zones and is null for a null item or one without a zone, which is
// why the callers test it.
DropZoneInfo* CreateTab::ZoneOf(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).value<DropZoneInfo*>() : nullptr;
}

// Shows the zone's present name and tooltip. The list is sorted, so a new text can move the item
// to another row; the callers loop over item pointers, not rows, and are not disturbed by that.
void CreateTab::RenewItem(QListWidgetItem* item, Pod* pod) {
    DropZoneInfo* zone = ZoneOf(item);
    if (!zone) return;
    item->setText(zone->Name());
    item->setToolTip(zone->ToolTip(pod));
}

// Adds the line to the tree alone. RecordActivity is the one that also keeps it at the domain,
// from where OnTabActivated can show it again.
void CreateTab::onAddItemToActivityList(QString podName, QString zoneName, QString text) {
    auto* line = new QTreeWidgetItem(treeWidget_Activities, {podName, zoneName, text});
    line->setIcon(0, QIcon(QStringLiteral(":/VorletBrowser/Resources/icon_purple.bmp")));
    line->setBackground(0, QColor(255, 200, 70));
}

void CreateTab::RecordActivity(const QString& zoneName, const QString& text) {
    const QString podName = PodName();
    onAddItemToActivityList(podName, zoneName, text);
    // The three texts go into one arg call, which replaces the markers in a single pass, so a zone
    // name that itself contains "%1" is kept as it is. The newlines are what OnTabActivated splits
    // at.
    if (Domain* domain = CurrentDomain())
        domain->AddActivity(QStringLiteral("%1\n%2\n%3").arg(podName, zoneName, text));
}

void CreateTab::DropFilesOnZone(QListWidgetItem* item, std::vector<std::string> paths, bool shiftUp) {
    Pod* pod = GetCurrentPod();
    DropZoneInfo* zone = ZoneOf(item);
    if (!pod || !zone || paths.empty()) return;
    if (!shiftUp) {
        zone->Settings().createNewFolders = 0;
        zone->Settings().addToFolder = 0;
    }
    // The thread gets the address of fileErrors, the list that Show Errors displays and Clear
    // Errors empties. The paths are moved into it, so they are gone from here on.
    auto* thread = new ImportFilesThread(pod, this, &fileErrors, zone->Name(), zone->Settings(), std::move(paths));
    // No pointer to the thread is kept; it is deleted through the event loop after it has
    // finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void CreateTab::on_pushButton_CreateDropZoneList_clicked() {
    GetStringDlg dialog(QStringLiteral("Create DropZone List"), QStringLiteral("List Name:"), QString(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    const QString name = dialog.GetString();
    const VorletID id = pod->CreateList(VorletListKinds::DropZoneList, name.toStdString());
    // Id 0 means the list was not made, so no entry appears in the combo.
    if (id == 0) return;
    comboBox_DropZoneLists->addItem(name, QVariant::fromValue<qulonglong>(id));
    setsListed = true;
    // Selecting the entry opens the set and lists its zones.
    comboBox_DropZoneLists->setCurrentIndex(comboBox_DropZoneLists->count() - 1);
}

void CreateTab::on_dropZoneItemDoubleClicked() { on_actionEdit_Drop_Zone_triggered(); }

// Writes a zone from the dialog into a new trigger object, puts it in the current set and lists
// it. The zone passed in is not kept: AddZoneItem reads a fresh one back from the pod, so the list
// shows what was stored. Returns false if the object or its definition could not be made.
bool CreateTab::StoreNewZone(Pod* pod, const DropZoneInfo& zone) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Trigger;
    spec.subtype = TriggerSubtypes::DropZone;
    std::unique_ptr<Vorlet::Vorlet> object = pod->CreateVorlet(spec);
    auto* trigger = dynamic_cast<Vorlet::FileImportTriggerVorlet*>(object.get());
    if (!trigger) return false;
    trigger->SetName(zone.Name().toStdString(), false);
    if (!trigger->SetDefinition(zone.Settings())) {
        // Nothing half-made stays behind.
        pod->RemoveVorlet(std::move(object));
        return false;
    }
    for (const auto& list : zone.Settings().tags) trigger->AddTag(list.get(), true);
    // The id is needed after the handle is gone, and the handle is released before AddZoneItem
    // opens the same object again.
    const VorletID id = trigger->Id();
    object.reset();
    if (currentSetId != 0) pod->AddSetMember(currentSetId, id);
    AddZoneItem(pod, id);
    RecordActivity(zone.Name(), QStringLiteral("Created drop zone."));
    return true;
}

// Expects a zone that already holds the new name and settings. oldName has to come from the
// caller, because the zone no longer knows it.
void CreateTab::StoreEditedZone(Pod* pod, QListWidgetItem* item, const QString& oldName) {
    DropZoneInfo* zone = ZoneOf(item);
    if (!zone) return;
    zone->Store(pod, zone->Id());
    if (zone->Name() != oldName) pod->SetVorletName(zone->Id(), zone->Name().toStdString(), false);
    if (std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(zone->Id(), 0, 0)) {
        // The object's tags become the zone's: those the dialog dropped or replaced leave it,
        // so a reload shows what the user saw.
        std::vector<std::unique_ptr<ValueList>> stored;
        object->GetTags(stored, nullptr);
        for (const auto& list : stored) {
            // The low 32 bits of the id are the tag number, the upper ones the data type, so the
            // cast compares the number whatever the type. The name tag is spared, or the object
            // would lose the name it has just been given.
            if (list && static_cast<uint32_t>(list->id) != Vorlet::kNameTagNumber) object->RemoveTagValue(list.get());
        }
        // Added after the removals, so a value found in both the old and the new tags is there at
        // the end.
        for (const auto& list : zone->Settings().tags) object->AddTag(list.get(), true);
    }
    RenewItem(item, pod);
    RecordActivity(zone->Name(), QStringLiteral("Edited drop zone."));
}

void CreateTab::on_actionCreate_Drop_Zone_triggered() {
    if (currentSetId == 0) {
        Inform(this, QStringLiteral("Create Drop Zone"), QStringLiteral("Must have a Drop Zone List. Create one first."));
        return;
    }
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    // The object is made only on OK, so a cancelled dialog leaves nothing behind.
    CreateDropZoneDlg dialog(pod, nullptr, this);
    if (dialog.exec() != QDialog::Accepted) return;
    std::unique_ptr<DropZoneInfo> zone = dialog.ApplyToZone();
    if (zone) StoreNewZone(pod, *zone);
}

// Null has two causes: nothing is selected, which is reported here, or there is no current pod,
// which is silent. Callers can therefore just return.
Pod* CreateTab::SelectedZonesAndPod(const QString& title, QList<QListWidgetItem*>* selected) {
    *selected = listWidget_DropZones->selectedItems();
    if (selected->isEmpty()) {
        Inform(this, title, kNothingSelected);
        return nullptr;
    }
    return GetCurrentPod();
}

void CreateTab::on_actionEdit_Drop_Zone_triggered() {
    QList<QListWidgetItem*> selected;
    Pod* pod = SelectedZonesAndPod(QStringLiteral("Edit"), &selected);
    if (!pod) return;
    // Also reached by a double click on an item. The selected zones are edited one after another,
    // and cancelling one dialog skips that zone and goes on with the next.
    for (QListWidgetItem* item : selected) {
        DropZoneInfo* zone = ZoneOf(item);
        if (!zone) continue;
        CreateDropZoneDlg dialog(pod, zone, this);
        if (dialog.exec() != QDialog::Accepted) continue;
        // Must be taken before ApplyToZone, which renames the zone. StoreEditedZone compares the
        // two names to decide whether to rename the object.
        const QString oldName = zone->Name();
        dialog.ApplyToZone(*zone);
        StoreEditedZone(pod, item, oldName);
    }
}

void CreateTab::on_actionRename_Drop_Zone_triggered() {
    QList<QListWidgetItem*> selected;
    Pod* pod = SelectedZonesAndPod(QStringLiteral("Rename"), &selected);
    if (!pod) return;
    for (QListWidgetItem* item : selected) {
        DropZoneInfo* zone = ZoneOf(item);
        // Zones whose object is no longer in the pod are skipped, since there is nothing to
        // rename.
        if (!zone || !pod->HasVorlet(zone->Id())) continue;
        const QString oldName = zone->Name();
        GetStringDlg dialog(QStringLiteral("Rename drop zone: ") + oldName, QStringLiteral("New Name:"), oldName, this);
        if (dialog.exec() != QDialog::Accepted) continue;
        const QString newName = dialog.GetString();
        pod->SetVorletName(zone->Id(), newName.toStdString(), false);
        zone->SetName(newName);
        RenewItem(item, pod);
        // Logged under the old name, so the line tells both what the zone was called and what it
        // became.
        RecordActivity(oldName, QStringLiteral("Renamed drop zone to: %1.").arg(newName));
    }
}

void CreateTab::on_actionClone_Drop_Zone_triggered() {
    QList<QListWidgetItem*> selected;
    Pod* pod = SelectedZonesAndPod(QStringLiteral("Clone"), &selected);
    if (!pod) return;
    // The selection is a copy taken earlier, so the clones that AddZoneItem puts in the list
    // during the loop are not cloned in turn.
    for (QListWidgetItem* item : selected) {
        DropZoneInfo* zone = ZoneOf(item);
        if (!zone) continue;
        const QString name = zone->Name();
        GetStringDlg dialog(QStringLiteral("Clone drop zone: ") + name, QStringLiteral("Clone Name:"), name, this);
        if (dialog.exec() != QDialog::Accepted) continue;
        std::unique_ptr<Vorlet::Vorlet> source = pod->GetVorlet(zone->Id(), 0, 0);
        if (!source) continue;
        const QString cloneName = dialog.GetString();
        const VorletID cloneId = pod->CloneVorlet(source.get(), true, true, nullptr);
        source.reset();
        if (cloneId == 0) {
            RecordActivity(name, QStringLiteral("Could not clone drop zone %1.").arg(name));
            continue;
        }
        // The clone is made first and named afterwards. AddZoneItem reads the name from the pod,
        // so the new name must be set before the item is made.
        pod->SetVorletName(cloneId, cloneName.toStdString(), false);
        if (currentSetId != 0) pod->AddSetMember(currentSetId, cloneId);
        AddZoneItem(pod, cloneId);
        RecordActivity(name, QStringLiteral("Cloned drop zone to %1.").arg(cloneName));
    }
}

void CreateTab::on_actionDelete_Drop_Zone_triggered() {
    const QList<QListWidgetItem*> selected = listWidget_DropZones->selectedItems();
    if (selected.isEmpty()) {
        Inform(this, QStringLiteral("Delete"), kNothingSelected);
        return;
    }
    if (Ui::ShowMessageBox(this, QStringLiteral("Delete"), QStringLiteral("Delete all selected items?"),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    for (QListWidgetItem* item : selected) {
        DropZoneInfo* zone = ZoneOf(item);
        if (!zone) continue;
        // The zone leaves the set before its object is deleted, so the set does not list a missing
        // member in between.
        if (currentSetId != 0) pod->RemoveSetMember(currentSetId, zone->Id());
        pod->DeleteVorlet(zone->Id(), false);
        RecordActivity(zone->Name(), QStringLiteral("Removed drop zone."));
    }
    // Items and zones are freed in a second pass, because the loop above still reads the zone's id
    // and name.
    for (QListWidgetItem* item : selected) RemoveZoneItem(item);
}

void CreateTab::on_actionCopy_Drop_Zone_To_triggered() { TransferZones(TransferMode::Copy); }
void CreateTab::on_actionMove_Drop_Zone_To_triggered() { TransferZones(TransferMode::Move); }
void CreateTab::on_actionClone_Drop_Zone_To_triggered() { TransferZones(TransferMode::Clone); }

// Handles the three "To..." commands. Clone makes a new object in the target pod. Copy and Move
// transfer the object if the target is another pod; within the same pod they leave it in place and
// change set membership alone. The closing message gives the number of zones that were really
// transferred or added to a list.
void CreateTab::TransferZones(TransferMode mode) {
    const QString title = ModeTitle(static_cast<int>(mode));
    const QList<QListWidgetItem*> selected = listWidget_DropZones->selectedItems();
    if (selected.isEmpty()) {
        Inform(this, title, kNothingSelected);
        return;
    }
    uint32_t count = 0;
    Pod* pod = GetCurrentPod();
    if (pod) {
        ChoosePodDlg dialog(MainWindow(), 2, mode == TransferMode::Copy ? pod : nullptr, true, this);
        Pod* target = dialog.exec() == QDialog::Accepted ? dialog.ChosenPod() : nullptr;
        if (target) {
            const VorletID targetList = dialog.ChosenList();
            // True if a list was chosen that is not the one on display. List 7 chosen in the same
            // pod while set 7 is shown gives false, but list 7 in another pod gives true, as ids
            // are compared within one pod.
            const bool otherSet = targetList != 0 && !(target == pod && targetList == currentSetId);
            // Paired with restoreOverrideCursor after the loop. The skips in between are continue
            // statements that stay inside the loop; an early return added here would leave the
            // wait cursor on.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            std::vector<QListWidgetItem*> moved;
            for (QListWidgetItem* item : selected) {
                DropZoneInfo* zone = ZoneOf(item);
                if (!zone) continue;
                std::unique_ptr<Vorlet::Vorlet> source = pod->GetVorlet(zone->Id(), 0, 0);
                if (!source) continue;
                // The id to enter in the target list. A copied or moved zone is entered under its
                // own id, a clone under its new one, and a failed clone leaves 0 and is skipped
                // below.
                VorletID member = zone->Id();
                bool counted = false;
                bool leftPod = false;
                if (mode == TransferMode::Clone) {
                    member = target->CloneVorlet(source.get(), true, true, nullptr);
                    counted = member != 0;
                } else if (target != pod) {
                    counted = mode == TransferMode::Copy ? target->CopyVorlet(source.get(), true) > 0
                                                         : target->MoveVorlet(source.get(), true) > 0;
                    // Set when the object really went to another pod. Moving from set 5 to set 7
                    // of the same pod leaves it false, so the zone is taken out of set 5 but its
                    // object is not deleted.
                    leftPod = counted && mode == TransferMode::Move;
                }
                source.reset();
                if (member == 0) continue;
                if (otherSet && target->AddSetMember(targetList, member)) counted = true;
                if (mode == TransferMode::Move && (otherSet || leftPod)) {
                    // The object the item names is no longer in this set (or this pod).
                    if (currentSetId != 0) pod->RemoveSetMember(currentSetId, zone->Id());
                    if (leftPod) pod->DeleteVorlet(zone->Id(), false);
                    moved.push_back(item);
                }
                if (counted) ++count;
            }
            // Done after the loop, so the items in selected stay valid while it runs.
            for (QListWidgetItem* item : moved) RemoveZoneItem(item);
            QApplication::restoreOverrideCursor();
        }
    }
    static const char* const texts[] = {"%1 items copied.", "%1 items moved.", "%1 items cloned."};
    Inform(this, title, QString::fromLatin1(texts[static_cast<int>(mode)]).arg(count));
}

void CreateTab::on_actionShow_Errors_triggered() {
    ContinueListDlg dialog(QStringLiteral("File Errors"), FileErrors(), this);
    dialog.exec();
}

void CreateTab::on_actionClear_Errors_triggered() {
    // The same lock as in FileErrors, so the list is not copied while it is being emptied.
    QMutexLocker guard(Mutex());
    fileErrors.clear();
}

void CreateTab::on_pushButton_FindFile_clicked() {
    const QStringList chosen = Ui::ChooseFile(this, Ui::FileDialogKind::OpenFile,
                                              QStringLiteral("Attach random tags defined in a Json file."),
                                              QStringLiteral("/home"), QStringLiteral("Json files (*.json)"));
    // value(0) gives an empty string if the result has no entry, which clears the field.
    lineEdit_TagFile->setText(chosen.value(0));
}

// Starts one thread for each selected zone, with the same count, blocks and tag limits. The tag
// values are gathered anew for each zone, because they are moved into its thread.
void CreateTab::on_pushButton_CreateVorlets_clicked() {
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    const QString title = QStringLiteral("Create Vorlets");
    bool ok = false;
    const long long count = lineEdit_CreateCount->text().toLongLong(&ok, 10);
    if (!ok || count <= 0) {
        Inform(this, title, QStringLiteral("Enter a value to create that's greater than 0."));
        return;
    }
    // An empty field reads as 0, which means no tags. Large numbers are cut to 65535 before the
    // narrowing, so 70000 gives 65535 and does not wrap round to 4464.
    const long long maxTagsRead = lineEdit_TagCount->text().toLongLong();
    long long maxValues = lineEdit_TagValueCount->text().toLongLong();
    // Negative numbers would count as huge unsigned ones: they mean none.
    const uint16_t maxTags = maxTagsRead > 0 ? static_cast<uint16_t>(std::min<long long>(maxTagsRead, 0xFFFF)) : 0;
    if (maxValues < 0) maxValues = 0;
    // Tags without values would attach nothing, so a tag limit with no value limit falls back to
    // 10 values per tag.
    if (maxTags != 0 && maxValues == 0) maxValues = 10;
    const QList<QListWidgetItem*> selected = listWidget_DropZones->selectedItems();
    if (selected.isEmpty()) {
        Inform(this, title,
               QStringLiteral("No drop zone was selected the \"Drop Zones\" list.  Can't create vorlets."));
        return;
    }
    const QString tagFile = lineEdit_TagFile->text();
    for (QListWidgetItem* item : selected) {
        DropZoneInfo* zone = ZoneOf(item);
        if (!zone) continue;
        std::vector<DemoTagValue> pairs;
        if (maxTags != 0) {
            if (!tagFile.isEmpty()) {
                if (!Platform::Env::Default()->IsFile(tagFile.toStdString())) {
                    Inform(this, title, QStringLiteral("File specified as the tag file not found."));
                    return;
                }
                if (!LoadTagValuesJson(tagFile, pairs, pod)) {
                    Inform(this, title, QStringLiteral("Errors found in the tag file."));
                    return;
                }
            } else {
                // The counter is wider than maxTags on purpose: a 16-bit one could not pass 65535,
                // and the loop would not end at that limit.
                for (uint32_t i = 1; i <= maxTags; ++i) {
                    // The data type goes in the upper 32 bits and the tag number in the lower: for
                    // i = 1 the number is 0x10040000.
                    const uint64_t tag = (static_cast<uint64_t>(DataType::STRING) << 32) | (kFirstDemoTag + i);
                    // Only a tag made now gets values: the pod answers true for one it holds.
                    if (pod->GetTagDefinition(kFirstDemoTag + i) != 0 ||
                        !pod->AddTagDefinition(QStringLiteral("Demo Tag %1").arg(i).toStdString(), tag, false))
                        continue;
                    // With 10 values the texts run from "0 Tag" to "9 Tag".
                    for (long long v = 0; v < maxValues; ++v) {
                        pairs.emplace_back(tag, std::make_unique<Value>(Value::FromText(
                                                    QStringLiteral("%1 Tag").arg(v).toStdString(), DataType::STRING)));
                    }
                }
            }
        }
        // Empty text reads as 0 blocks.
        const uint32_t blocks = lineEdit_StreamBlocks->text().toUInt();
        auto* thread = new DemoVorletsThread(pod, this, *zone, static_cast<uint32_t>(std::min<long long>(count, 0xFFFFFFFF)),
                                             blocks, std::move(pairs), maxTags);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::InheritPriority);
    }
}

// Registers a factory and builds nothing yet. The lambda captures nothing, so it does not depend
// on the lifetime of hooks.
void RegisterCreateTab(ShellHooks& hooks) {
    hooks.subTabs[kCreateTabID] = [](Domain** slot, VorletBrowser* window, ProgressControls* controls,
                                     DomainTab* parent) -> BrowserTab* {
        return new CreateTab(slot, window, controls, parent);
    };
}
