/*
 * Builds and runs the tab of one domain: a pod list on the left and the sub-tabs of the current
 * profile on the right. The constructor makes the form, reads the profile, builds the sub-tabs,
 * opens the pods and then starts the refresh thread, and the destructor takes this down in a fixed
 * order. Selecting a list item sets currentDomain, which the sub-tabs read through its address,
 * and then notifies them. A timed signal refreshes the items and flushes their pods, and the
 * context menu acts on the pod of the current item.
 */
#include "app/shell/DomainTab.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/common/BigTextDlg.h"
#include "app/common/GetNumberDlg.h"
#include "app/common/MessageBox.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/pods/PodFigures.h"
#include "app/pods/PodList.h"
#include "app/pods/PodListFile.h"
#include "app/pods/PodListWidget.h"
#include "app/pods/PodPropertiesDlg.h"
#include "app/shell/AppPaths.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/EngineSeams.h"
#include "app/shell/ShellHooks.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/UnderConstructionTab.h"
#include "app/shell/UpdatePodInfoThread.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/storage/BlockAllocator.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/IntegrityReport.h"

// The row number is the position in subTabs and selects the icon, so rows and icons must keep the
// same order. The label is the key stored in the settings file, the text is the caption with its
// shortcut mark, and the number finds the factory in Hooks().subTabs. A null tool tip sets none.
const std::array<SubTabKind, kSubTabKinds> kSubTabTable = {{
    {"Create", "&Create", 101, "Create File Vorlets within the selected Pod"},
    {"Query", "&Query", 102, "Find Vorlets within the selected Pod"},
    {"Status", "Stat&us", 103, "Show Vorlet counts within the selected Pod"},
    {"Sync", "S&ync", 104, "Synchronize the selected Pod with another Pod"},
    {"Activators", "&Activators", 112, nullptr},
    {"Catalogs", "Catalogs", 117, nullptr},
    {"Configurations", "Configurations", 113, nullptr},
    {"Databases", "&Databases", 105, nullptr},
    {"Dictionaries", "Dictionaries", 119, nullptr},
    {"Formats", "&Formats", 106, nullptr},
    {"Indexes", "&Indexes", 118, nullptr},
    {"Links", "&Links", 114, nullptr},
    {"Locks", "Loc&ks", 116, nullptr},
    {"Logs", "Lo&gs", 110, nullptr},
    {"Markers", "&Markers", 107, nullptr},
    {"Policies", "&Policies", 108, nullptr},
    {"References", "&References", 115, nullptr},
    {"Sets", "&Sets", 109, nullptr},
    {"Tags", "&Tags", 111, nullptr},
}};

namespace {

// These must equal labels of kSubTabTable exactly; a label without a match would be stored with
// tabID 0 and would show no tab.
const char* const kDefaultEndUser[] = {"Create",  "Query",   "Status",  "Databases", "Dictionaries",
                                       "Formats", "Indexes", "Markers", "Sets",      "Tags"};
// Settings are outside input: read no more than a profile can use.
constexpr int kMaxProfileEntries = 64;
constexpr int kMaxSettingText = 256;

constexpr uint64_t kAllocatorFirstBlock = 1000;
constexpr uint32_t kAllocatorGap = 10000;
constexpr uint32_t kAllocatorLargestRun = 0xFFFFFF;
constexpr uint32_t kBlocksPerDataFile = 1000000;

// Exact, case-sensitive match: "Query" gives 102, an unknown label 0.
int32_t TabIdOf(const QString& label) {
    for (const SubTabKind& kind : kSubTabTable) {
        if (label == QLatin1String(kind.label)) return kind.tabID;
    }
    return 0;
}

// Only these kinds have a medium on disk; the engine holds every other kind in memory.
bool KeepsMediumInMemory(int kind) {
    // The test is by exclusion, so a kind number outside the known set also counts as memory, and
    // RefuseMedium then skips its path check.
    return kind != PodStorageKinds::File && kind != PodStorageKinds::FileSet &&
           kind != PodStorageKinds::Folder;
}

// One key per storage: canonical when it exists, else the cleaned absolute path.
QString StorageKey(const PodEntry& entry) {
    // canonicalFilePath() resolves symbolic links but is empty for a path that does not exist. A
    // missing "/data/a/../pods" then gets the key "/data/pods", so two spellings of one new path
    // still match.
    const QFileInfo info(entry.path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QAction* MakeAction(QWidget* owner, const char* name, const char* text, const char* toolTip) {
    auto* action = new QAction(QString::fromLatin1(text), owner);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(QString::fromLatin1(toolTip));
    return action;
}

}  // namespace

DomainTab::DomainTab(QWidget* parent, VorletBrowser* mainWindow, DomainEntry* entry,
                     ProgressControls* controls)
    : QWidget(parent), mainWindow(mainWindow), entry(entry) {
    // Must come first: the later steps use podList and functionTabs.
    BuildForm();

    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(QStringLiteral("TabLists"));
    const int stored = settings->beginReadArray(QStringLiteral("End User"));
    settings->endArray();
    // True on the first start and also when the stored list is empty; the default profile is then
    // written and read back below like any other.
    if (stored <= 0) {
        WriteDefaultProfile(*settings);
        // Writes now, so that status() can already tell whether the file could be stored. A
        // failure is noted with the main window and does not stop the tab.
        settings->sync();
        if (settings->status() != QSettings::NoError && mainWindow)
            mainWindow->NoteSettingsFailure(settings->fileName());
    }
    ReadCurrentProfile(*settings);
    // Closes the settings file before the sub-tabs are built.
    settings.reset();

    BuildSubTabs(controls);
    // Must precede LoadPods, because OpenPod hands the model to each Domain it makes.
    if (Hooks().makeTagsModel) tagsModel = Hooks().makeTagsModel(this);

    // Connected after the sub-tabs are built, so adding pages does not notify a half-built set,
    // and before LoadPods, so that its selection of the first row sets currentDomain.
    connect(podList, &QListWidget::currentItemChanged, this, &DomainTab::listPodSelectionChanged);
    connect(functionTabs, &QTabWidget::currentChanged, this, &DomainTab::UpdateTabs);
    podList->setIconSize(QSize(110, 100));
    podList->setSpacing(4);
    LoadPods(podList, nullptr);

    updateThread = std::make_unique<UpdatePodInfoThread>(AppPaths::UpdateIntervalMs());
    // The signal comes from the refresh thread. The queued connection runs the slot in this tab's
    // thread, where the widgets may be touched.
    connect(updateThread.get(), &UpdatePodInfoThread::updatePodInfoSignal, this,
            &DomainTab::onUpdatePodInfo, Qt::QueuedConnection);
    updateThread->start(QThread::InheritPriority);
}

DomainTab::~DomainTab() {
    // Makes the slots return early if something still calls them during the teardown.
    destroying = true;
    StopUpdates();
    // Deleting pages and items changes the current index and the current item; without these two
    // lines that would call slots of a tab being destroyed.
    disconnect(podList, nullptr, this, nullptr);
    disconnect(functionTabs, nullptr, this, nullptr);
    // Sub-tabs go while this tab is whole (they unregister); the Domain handles, and with
    // them the pods, go with the remaining children.
    for (BrowserTab*& tab : subTabs) {
        delete tab;
        tab = nullptr;
    }
    listeners.clear();
    currentDomain = nullptr;
    // The items hold plain pointers to Domain handles, which are children of this tab and are
    // deleted later by the base class.
    delete podList;
    podList = nullptr;
}

void DomainTab::BuildForm() {
    setObjectName(QStringLiteral("DomainTab"));
    resize(887, 710);
    setWindowTitle(QStringLiteral("DomainTab"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    layout->addWidget(splitter);

    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("layoutWidget"));
    auto* column = new QVBoxLayout(left);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    podList = new ::PodListWidget(left);
    podList->setObjectName(QStringLiteral("listWidget_PodList"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setVerticalStretch(1);
    podList->setSizePolicy(policy);
    // The view starts no drags of its own; they come from the mouse handlers of PodListWidget.
    podList->setDragDropMode(QAbstractItemView::DropOnly);
    podList->setDefaultDropAction(Qt::CopyAction);
    podList->setAlternatingRowColors(false);
    podList->setSelectionMode(QAbstractItemView::SingleSelection);
    podList->setViewMode(QListView::ListMode);
    podList->setToolTip(QStringLiteral("List of Vorlet pods found in the current Domain"));
    column->addWidget(podList);
    monitorPerformance = new QCheckBox(QStringLiteral("Monitor Performance"), left);
    monitorPerformance->setObjectName(QStringLiteral("checkBox_MonitorPerformance"));
    monitorPerformance->setMinimumWidth(275);
    monitorPerformance->setToolTip(QStringLiteral(
        "Create 'Marker Vorlets' before and after operations to track time elapsed."));
    column->addWidget(monitorPerformance);
    // clicked is sent for user actions but not for setChecked(), so showing another pod's state in
    // listPodSelectionChanged does not write it back to the pod.
    connect(monitorPerformance, &QCheckBox::clicked, this,
            &DomainTab::on_checkBox_MonitorPerformance_clicked);

    functionTabs = new QTabWidget(splitter);
    functionTabs->setObjectName(QStringLiteral("functionTabs"));
    QSizePolicy tabsPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tabsPolicy.setHorizontalStretch(1);
    functionTabs->setSizePolicy(tabsPolicy);
    functionTabs->setTabsClosable(false);
    functionTabs->setMovable(false);
    // Extra width goes to the two sides at a ratio of 1 to 20, so the sub-tabs get nearly all of
    // it when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 20);

    struct ActionRow {
        const char* name;
        const char* text;
        const char* toolTip;
        void (DomainTab::*slot)();
        bool enabled;
    };
    // The row order is the menu order. The create entry is enabled only if its hook is registered
    // by the time this tab is built; a later registration does not enable it.
    const ActionRow rows[] = {
        {"actionCreatePod", "Create Pod...", "Create a new Pod",
         &DomainTab::on_actionCreatePod_triggered, static_cast<bool>(Hooks().createPodDialog)},
        {"actionHidePod", "Hide Pod...", "Remove Pod from List",
         &DomainTab::on_actionHidePod_triggered, true},
        {"actionDestroyPod", "Destroy Pod...", "Destroy Pod on Disk",
         &DomainTab::on_actionDestroyPod_triggered, true},
        {nullptr, nullptr, nullptr, nullptr, false},
        {"actionProperties", "Properties...", "More info about the pod.",
         &DomainTab::on_actionProperties_triggered, true},
        {"actionCheck", "Check...", "Check the integrity of the pod",
         &DomainTab::on_actionCheck_triggered, true},
        {"actionCopy_To", "Copy To...", "Copy all Vorlets to another pod",
         &DomainTab::on_actionCopy_To_triggered, true},
        {"actionFlush_To_Disk", "Flush To Disk",
         "Flush any system blocks held in cache to the disk",
         &DomainTab::on_actionFlush_To_Disk_triggered, true},
        {"actionSet_Search_Limit", "Set Search Limit",
         "Pod default for limiting number of Vorlets returned from a query.",
         &DomainTab::on_actionSet_Search_Limit_triggered, true},
        {nullptr, nullptr, nullptr, nullptr, false},
        {"actionView_Cached_Vorlets", "View Cached Vorlets...", "View Cached Vorlets",
         &DomainTab::on_actionView_Cached_Vorlets_triggered, true},
        {"actionView_Cached_DB_Tables", "View Cached DB Tables...", "View Cached DB Tables",
         &DomainTab::on_actionView_Cached_DB_Tables_triggered, true},
    };
    for (const ActionRow& row : rows) {
        // A row without a name stands for a separator.
        if (!row.name) {
            auto* separator = new QAction(this);
            separator->setSeparator(true);
            podList->addAction(separator);
            continue;
        }
        QAction* action = MakeAction(this, row.name, row.text, row.toolTip);
        action->setEnabled(row.enabled);
        connect(action, &QAction::triggered, this, row.slot);
        podList->addAction(action);
    }
    // Makes Qt build the context menu from the actions added to podList above.
    podList->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Writes one array element per label plus the profile name, which lies outside the array. The
// caller syncs the file.
void DomainTab::WriteDefaultProfile(QSettings& settings) {
    settings.beginWriteArray(QStringLiteral("End User"));
    int index = 0;
    for (const char* label : kDefaultEndUser) {
        settings.setArrayIndex(index++);
        settings.setValue(QStringLiteral("label"), QString::fromLatin1(label));
        settings.setValue(QStringLiteral("tabID"), TabIdOf(QString::fromLatin1(label)));
    }
    settings.endArray();
    settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("End User"));
}

void DomainTab::ReadCurrentProfile(QSettings& settings) {
    // The profile name does not choose the array: the labels below come from "End User" in any
    // case. Its effect is in BuildSubTabs, where "Administrator" builds every kind.
    currentProfile =
        settings.value(QStringLiteral("CurrentProfile")).toString().left(kMaxSettingText);
    // beginReadArray returns the size stated in the file. A file that claims 500 entries is read
    // up to 64.
    const int count =
        std::min(settings.beginReadArray(QStringLiteral("End User")), kMaxProfileEntries);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        visibleLabels.append(
            settings.value(QStringLiteral("label")).toString().left(kMaxSettingText));
    }
    settings.endArray();
}

// Walks the table once, so the tabs appear in table order whatever the order of labels in the
// settings. A label listed twice makes one tab, and an unknown label makes none.
void DomainTab::BuildSubTabs(ProgressControls* controls) {
    const bool administrator = currentProfile == QLatin1String("Administrator");
    for (int position = 0; position < kSubTabKinds; ++position) {
        const SubTabKind& kind = kSubTabTable[position];
        const QString label = QString::fromLatin1(kind.label);
        const bool listed = visibleLabels.contains(label);
        if (listed || administrator) {
            BrowserTab* tab = nullptr;
            // find() rather than [] keeps the lookup from adding an empty factory to the shared
            // hooks.
            auto factory = Hooks().subTabs.find(kind.tabID);
            if (factory != Hooks().subTabs.end() && factory->second) {
                tab = factory->second(&currentDomain, mainWindow, controls, this);
            }
            // Used when no factory is registered and also when a factory returns null, so the kind
            // still gets a page.
            if (!tab) tab = new UnderConstructionTab(&currentDomain, mainWindow, controls, this);
            if (tab->objectName().isEmpty()) tab->setObjectName(QStringLiteral("subTab_") + label);
            // position counts table rows, index counts pages that were added. With the default
            // profile, Databases is row 7 but page 3, because four kinds before it are left out.
            // Activation compares pages, so the tab is given index.
            subTabs[position] = tab;
            const int index =
                functionTabs->addTab(tab, SubTabIcon(position), QString::fromLatin1(kind.text));
            tab->SetTabIndex(index);
            if (kind.toolTip) functionTabs->setTabToolTip(index, QString::fromLatin1(kind.toolTip));
        }
        // Recorded for every kind, built or not. For an administrator visible still says whether
        // the profile lists the kind, not whether a page exists.
        auto info = std::make_unique<TabInfo>();
        info->label = label;
        info->tabID = kind.tabID;
        info->visible = listed;
        tabInfos.push_back(std::move(info));
    }
}

// The listener is borrowed and must unregister before it is destroyed, as ~BrowserTab does.
void DomainTab::AddListener(DomainEventListener* listener) {
    listeners.push_back(listener);
}

void DomainTab::RemoveListener(DomainEventListener* listener) {
    // Removes every occurrence; an unknown listener changes nothing.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// The name comes from the header of the current pod, not from entry, and is empty without a
// current pod or header.
QString DomainTab::CurrentDomainName() const {
    if (!currentDomain || !currentDomain->GetPod() || !currentDomain->GetPod()->Header())
        return QString();
    return QString::fromLatin1(currentDomain->GetPod()->Header()->DomainName().c_str());
}

void DomainTab::StopUpdates() {
    if (updateThread) updateThread->Stop();
}

// The argument is ignored in favour of the widget's own index, so a pod change and a page change
// can share this method.
void DomainTab::UpdateTabs(int) {
    if (destroying) return;
    if (mainWindow) mainWindow->HideStatusMessage();
    const int current = functionTabs->currentIndex();
    // Iterates over a copy, because a listener may register or unregister during its call and that
    // would invalidate the iterators of listeners.
    const std::vector<DomainEventListener*> snapshot = listeners;
    for (DomainEventListener* listener : snapshot) listener->OnTabActivated(current);
}

void DomainTab::listPodSelectionChanged(QListWidgetItem* current, QListWidgetItem*) {
    // Clearing the selection keeps currentDomain at its former value. The handle stays valid,
    // since it belongs to this tab and not to the list item.
    if (destroying || !current) return;
    auto* domain = current->data(Qt::UserRole).value<Domain*>();
    if (!domain) return;
    // Must be set before UpdateTabs, because the sub-tabs read it through its address while they
    // are notified.
    currentDomain = domain;
    if (Pod* pod = domain->GetPod()) {
        const bool on = pod->monitorPerformance.load();
        // Shows the pod's own flag: the box is shared by the pods of the list.
        monitorPerformance->setChecked(on);
        for (auto& call : Hooks().monitorPerformanceShown) call(*this, on);
    }
    UpdateTabs(functionTabs->currentIndex());
}

void DomainTab::on_checkBox_MonitorPerformance_clicked() {
    if (!currentDomain || !currentDomain->GetPod()) return;
    const bool on = monitorPerformance->isChecked();
    currentDomain->GetPod()->monitorPerformance.store(on);
    for (auto& call : Hooks().monitorPerformanceShown) call(*this, on);
}

void DomainTab::onUpdatePodInfo() {
    // Called before the early return, so the thread learns of the delivery even while the tab is
    // going away.
    if (updateThread) updateThread->Handled();
    if (destroying) return;
    // count() is read again on each pass because UpdatePodItem may open a message box, whose event
    // loop lets the list change in between.
    for (int row = 0; row < podList->count(); ++row) UpdatePodItem(podList->item(row));
}

// ---- pods ----

QString DomainTab::RefuseMedium(const PodEntry& podEntry) const {
    // Returns the reason why a path must not be opened, or an empty string. Kinds held in memory
    // and entries without a path have no file that could clash.
    if (KeepsMediumInMemory(podEntry.type) || podEntry.path.isEmpty()) return QString();
    const QString key = StorageKey(podEntry);
    if (mainWindow && mainWindow->Pods()) {
        for (const auto& domain : mainWindow->Pods()->Domains()) {
            for (const auto& other : domain->pods) {
                // Skips the entry itself, entries that are not open and pods held in memory. The
                // search covers the pods of every domain, not just this tab's.
                if (other.get() == &podEntry || !other->pod || KeepsMediumInMemory(other->type))
                    continue;
                if (StorageKey(*other) == key) {
                    return QStringLiteral("The same storage is already open as pod \"%1\".")
                        .arg(other->name);
                }
            }
        }
    }
    // Canonical form: a folder path given with its trailing "/" names the folder, not a
    // child of it.
    const QFileInfo info(QDir::cleanPath(QFileInfo(podEntry.path).absoluteFilePath()));
    // An existing path passes. A missing one passes if its folder exists, because opening it may
    // create the pod: for "/data/new/" the cleaned path is "/data/new" and the folder tested is
    // "/data".
    if (!info.exists()) {
        // A missing parent is often an unmounted disk: no empty pod is made in its place.
        const QString parent = info.absolutePath();
        if (!QFileInfo(parent).isDir())
            return QStringLiteral("The folder %1 does not exist.").arg(parent);
    }
    return QString();
}

// Adds an item for the entry to list and opens the pod first if it is not open yet. The handle
// that opens a pod owns it, while later handles for the same entry, such as those in a second
// list, borrow it. Returns null with *reason set if the pod is refused or fails to open; the entry
// and the list are then unchanged.
QListWidgetItem* DomainTab::OpenPod(PodEntry* podEntry, QListWidget* list, bool loadConfig,
                                    QString* reason) {
    std::unique_ptr<Pod> owned;
    if (!podEntry->pod) {
        const QString refusal = RefuseMedium(*podEntry);
        if (!refusal.isEmpty()) {
            if (reason) *reason = refusal;
            return nullptr;
        }
        std::unique_ptr<BlockAllocator> allocator;
        // A folder pod gets no block allocator; the other kinds get one with the constants above.
        if (podEntry->type != PodStorageKinds::Folder) {
            allocator = std::make_unique<BlockAllocator>(kAllocatorFirstBlock, kAllocatorGap,
                                                         kAllocatorLargestRun);
        }
        PodDescription description;
        description.kind = static_cast<PodStorageKind>(podEntry->type);
        description.path = podEntry->path.toUtf8().toStdString();
        // A negative size counts as 0, since the cast would turn it into a huge number. The cast
        // comes before the multiplication, so the product is formed in 64 bits.
        description.blockCount =
            static_cast<uint64_t>(std::max(podEntry->sizeInGB, 0)) * kBlocksPerGigabyte;
        description.blocksPerFile = kBlocksPerDataFile;
        owned = std::make_unique<Pod>(description, 0, domainId, podNumber, std::move(allocator),
                                      AppPaths::PodEnv());
        // On failure the return destroys the pod, and podEntry->pod stays null, so a later attempt
        // starts afresh. The reason is taken while the pod still exists.
        if (!owned->Open()) {
            if (reason) *reason = PodOpenFailureReason(*owned);
            return nullptr;
        }
        // Configuration goes only into a newly made pod, so opening an existing one does not
        // import it again. A missing folder gives a warning and the pod stays open.
        if (owned->IsNew() && loadConfig) {
            const QString configFolder = AppPaths::ApplicationFolder() + QStringLiteral("/Config");
            if (QFileInfo(configFolder).isDir()) {
                if (Hooks().importConfig) Hooks().importConfig(*owned, configFolder);
            } else {
                Ui::ShowMessageBox(this, configFolder,
                                   QStringLiteral("Path to configuration not found."),
                                   QMessageBox::Warning);
            }
        }
        // The id read from this pod's header is passed to the next pods opened by this tab.
        if (owned->Header()) domainId = owned->Header()->DomainId();
        // Advances after a successful open alone, so a failed pod uses up no number.
        ++podNumber;
        // The hooks run before the entry points to the pod and before its Domain and list item
        // exist, so they get the pod as an argument.
        NotifyPodOpened(owned.get());
        // A plain pointer; ownership passes to the Domain handle below. While it is set, the entry
        // counts as open here and in RefuseMedium.
        podEntry->pod = owned.get();
    }
    const QString domainName = entry ? entry->domainName : QString();
    auto* domain = new Domain(this, domainName, podEntry->name, podEntry->path, tagsModel,
                              podEntry->pod, std::move(owned));
    auto* item = new QListWidgetItem(list);
    // The item stores just the pointer. Deleting the item therefore leaves the handle and its pod
    // alive until this tab is destroyed.
    item->setData(Qt::UserRole, QVariant::fromValue(domain));
    UpdatePodItem(item);
    return item;
}

void DomainTab::ShowLoadFailure(const PodEntry& podEntry, const QString& reason) {
    QString text =
        QStringLiteral(
            "Failed to load. Path: %1\nCheck user file permissions or run as administrator")
            .arg(podEntry.path);
    // Appended after arg(), so a "%1" inside the reason is not taken for a placeholder.
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    Ui::ShowMessageBox(this, QStringLiteral("Pod: %1").arg(podEntry.name), text,
                       QMessageBox::Warning);
}

bool DomainTab::LoadPods(QListWidget* list, Pod* excluded) {
    if (entry) {
        for (const auto& podEntry : entry->pods) {
            // With null nothing is skipped. Otherwise the pod given is left out of the list, which
            // suits a choice of some other pod.
            if (excluded && podEntry->pod == excluded) continue;
            QString reason;
            // One pod that fails does not stop the rest: its box is shown and the loop goes on.
            if (!OpenPod(podEntry.get(), list, true, &reason)) ShowLoadFailure(*podEntry, reason);
        }
    }
    // Leaving and re-entering row 0 sends currentItemChanged even if that row was current already.
    // In an empty list the second call selects nothing.
    list->setCurrentRow(-1);
    list->setCurrentRow(0);
    return true;
}

// Leaves out the kinds that were not built, so positions in the result are not rows of
// kSubTabTable.
std::vector<BrowserTab*> DomainTab::SubTabs() const {
    std::vector<BrowserTab*> built;
    for (BrowserTab* tab : subTabs) {
        if (tab) built.push_back(tab);
    }
    return built;
}

void DomainTab::NotifyPodOpened(Pod* pod) {
    if (!pod) return;
    for (auto& call : Hooks().podOpened) call(*this, *pod);
}

// Gathers the pod's figures, flushes it and then rewrites icon, tool tip and text. Besides showing
// the pod, a call therefore writes its pending blocks, and the timed refresh relies on that. Items
// without a handle or pod are left alone.
void DomainTab::UpdatePodItem(QListWidgetItem* item) {
    if (!item) return;
    auto* domain = item->data(Qt::UserRole).value<Domain*>();
    if (!domain || !domain->GetPod()) return;
    Pod& pod = *domain->GetPod();
    const bool folder = pod.StorageKind() == PodStorageKinds::Folder;
    const PodFill fill = ComputePodFill(pod.GetUsedBlocks(), pod.GetSizeInBlocks());
    const uint64_t objects = pod.GetVorletCount(5);
    std::vector<VorletRecord> cached;
    pod.GetCachedVorlets(cached);
    std::vector<VorletRecord> tables;
    pod.GetCachedTables(tables);
    const QLocale locale;
    const QString fixedDate = locale.toString(QDateTime(QDate(2000, 1, 1), QTime(12, 0, 0)),
                                              QStringLiteral("ddd d MMM yyyy hh:mm:ss"));
    const SpaceFigures space = ReadSpaceFigures(pod);
    const QString kindName =
        QString::fromStdString(Pod::GetStorageKindName(static_cast<int>(pod.StorageKind())));
    const QString podName =
        pod.Header() ? QString::fromLatin1(pod.Header()->PodName().c_str()) : QString();

    QString blockLines;
    // A folder pod shows neither block figures nor a fill level.
    if (!folder) {
        blockLines = QStringLiteral("Total Blocks = %L1\n").arg(space.total) +
                     QStringLiteral("Free Blocks = %L1\n").arg(space.free) +
                     QStringLiteral("Reserved Blocks = %L1\n").arg(space.reserved) +
                     QStringLiteral("Disposable Blocks = %L1\n").arg(space.disposable);
    }
    const QString dateLines =
        QStringLiteral("Last Accessed:   %1\nSync Date:   %2\n").arg(fixedDate, fixedDate);
    // The three values are substituted in one pass, so a path that contains "%2" is shown as it
    // is.
    QString toolTip = QStringLiteral("Path:  %1\n%2%3").arg(domain->Path(), blockLines, dateLines);
    if (!folder) toolTip += QStringLiteral("%1 percent full").arg(fill.percent);

    // The name must stay alone on the first line: the hide and destroy questions cut it out there,
    // and a pod tree takes it as the name of a dropped pod.
    QString text = QStringLiteral("%1\n").arg(podName) + QStringLiteral("Type: %1\n").arg(kindName);
    if (!folder)
        text += QStringLiteral("%L1 MB used of %L2 GB\n").arg(fill.usedMB).arg(fill.capacityGB);
    text += QStringLiteral("%L1 Vorlets\n").arg(objects);
    text += QStringLiteral("%L1 Cached Vorlets\n").arg(static_cast<qulonglong>(cached.size()));
    text += QStringLiteral("%1 Cached DB Tables").arg(static_cast<qulonglong>(tables.size()));
    // The block and cache figures above were read before this flush. The result adds a line just
    // when it is above 0, so an idle pod's text stays short.
    const uint32_t flushed = pod.Flush(true);
    // Read right after the flush, so that the line in the text reflects its outcome.
    const bool durable = pod.LastFailure().IsOk();
    if (!durable) text += QStringLiteral("\nFlush failed");
    else if (flushed > 0) text += QStringLiteral("\n%L1 Blocks Flushed").arg(flushed);

    item->setIcon(PodFillIcon(fill.iconPercent));
    item->setToolTip(toolTip);
    item->setText(text);
    // Last: the box runs an event loop, in which the next refresh may come.
    CheckFlush(pod, false);
}

// Reports the pod's last failure and returns whether there was none. The timed refresh passes
// false, so a disk that stays full shows its box once and not at each interval; the menu command
// passes true and gets the box every time.
bool DomainTab::CheckFlush(Pod& pod, bool always) {
    const Platform::Status failure = pod.LastFailure();
    if (failure.IsOk()) {
        // Forgetting the text after a success makes the same failure show again if it returns
        // later.
        shownFlushFailures.erase(&pod);
        return true;
    }
    // A pod without a former failure gets an empty string here, which differs from a failure that
    // has a text.
    std::string& shown = shownFlushFailures[&pod];
    if (!always && shown == failure.Message()) return false;
    // Stored before the box opens: its event loop may run the next refresh, which would otherwise
    // put a second box with the same text on top.
    shown = failure.Message();
    const QString podName =
        pod.Header() ? QString::fromLatin1(pod.Header()->PodName().c_str()) : QString();
    Ui::ShowMessageBox(this, QStringLiteral("Flush"),
                       QStringLiteral("The pod \"%1\" could not be written to disk.\n%2")
                           .arg(podName, QString::fromStdString(failure.Message())),
                       QMessageBox::Warning);
    return false;
}

void DomainTab::UpdateCurrentPodItem() {
    UpdatePodItem(podList->currentItem());
}

// Follows the list's current item. It is null when nothing is selected, whereas currentDomain then
// still holds the previous handle.
Domain* DomainTab::CurrentItemDomain() const {
    QListWidgetItem* item = podList->currentItem();
    return item ? item->data(Qt::UserRole).value<Domain*>() : nullptr;
}

void DomainTab::on_actionCreatePod_triggered() {
    if (!Hooks().createPodDialog || !entry) return;
    NewPodRequest request;
    if (!Hooks().createPodDialog(this, &request)) return;
    auto made = std::make_unique<PodEntry>();
    made->name = request.name;
    made->path = request.path;
    made->type = request.type;
    made->sizeInGB = request.sizeInGB;
    // Kept so that a failed creation can put the flag back: a list that was unchanged before is
    // then not marked as changed.
    const bool wasDirty = entry->dirty;
    PodEntry* podEntry = entry->AddPod(std::move(made));
    entry->dirty = true;
    QString reason;
    QListWidgetItem* item = OpenPod(podEntry, podList, request.loadConfig, &reason);
    if (item) {
        // Selecting the item runs listPodSelectionChanged, which makes the new pod current for the
        // sub-tabs.
        podList->setCurrentItem(item);
        return;
    }
    // A pod that could not be made leaves nothing behind in the list.
    const PodEntry shown = *podEntry;
    // The entry goes away here, so the failure box below uses the copy made just before.
    entry->RemovePod(podEntry);
    entry->dirty = wasDirty;
    ShowLoadFailure(shown, reason);
}

void DomainTab::on_actionHidePod_triggered() {
    QListWidgetItem* item = podList->currentItem();
    if (!item || !CurrentItemDomain()) return;
    // The item's text has several lines; the question quotes the first, the pod's name.
    const QString name = item->text().section(QLatin1Char('\n'), 0, 0);
    const auto answer =
        Ui::ShowMessageBox(this, QStringLiteral("Hide Pod"),
                           QStringLiteral("Do you want to hide \"%1\"?\n\nThe data will remain "
                                          "intact, but will remain hidden until "
                                          "the program restarts")
                               .arg(name),
                           QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) return;
    // takeItem() hands the item to the caller, who must delete it. The entry and the open pod are
    // untouched, so the pod goes on existing without an item and is no longer refreshed by
    // onUpdatePodInfo.
    delete podList->takeItem(podList->row(item));
    // As in LoadPods, this sends a change signal for the new first item.
    podList->setCurrentRow(-1);
    podList->setCurrentRow(0);
}

void DomainTab::on_actionDestroyPod_triggered() {
    QListWidgetItem* item = podList->currentItem();
    if (!item || !CurrentItemDomain()) return;
    const QString name = item->text().section(QLatin1Char('\n'), 0, 0);
    const auto answer = Ui::ShowMessageBox(
        this, QStringLiteral("Destroy Pod"),
        QStringLiteral(
            "Do you want to destroy \"%1\"?\n\nIMPORTANT: This will destroy the actual data!")
            .arg(name),
        QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) return;
    Ui::ShowMessageBox(this, QStringLiteral("Destroy Pod"), QStringLiteral("Not yet implemented."),
                       QMessageBox::Information);
}

void DomainTab::on_actionProperties_triggered() {
    Domain* domain = CurrentItemDomain();
    if (!domain || !domain->GetPod()) return;
    // The text is built in the constructor, so changes to the pod while the dialog is open do not
    // show in it.
    PodPropertiesDlg dialog(domain->GetPod(), domain->Path(), nullptr);
    dialog.exec();
}

void DomainTab::on_actionCheck_triggered() {
    Domain* domain = CurrentItemDomain();
    if (!domain || !domain->GetPod()) return;
    IntegrityReport report;
    report.repair = 0;
    report.limit = 0xFFFF;
    // The check runs in this thread and blocks the window. The cursor is restored before either
    // result is shown, so the boxes appear with the normal one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool passed = domain->GetPod()->CheckIntegrity(&report);
    QApplication::restoreOverrideCursor();
    if (passed) {
        Ui::ShowMessageBox(this, QStringLiteral("Check Integrity"), QStringLiteral("Pod is OK!"),
                           QMessageBox::Information);
        return;
    }
    BigTextDlg viewer(QStringLiteral("Pod has Errors!"), QString::fromStdString(report.Text()), false, true);
    viewer.exec();
}

void DomainTab::on_actionCopy_To_triggered() {
    Domain* domain = CurrentItemDomain();
    if (!domain || !domain->GetPod()) return;
    ChoosePodDlg dialog(mainWindow, 0, domain->GetPod(), false, nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.ChosenPod() && dialog.ChosenPod() != domain->GetPod()) {
        Ui::ShowMessageBox(this, QStringLiteral("Copy Pod"), QStringLiteral("Not yet implemented."),
                           QMessageBox::Information);
    }
}

void DomainTab::on_actionView_Cached_Vorlets_triggered() {
    Domain* domain = CurrentItemDomain();
    if (!domain || !domain->GetPod()) return;
    std::vector<VorletRecord> records;
    // The records are a copy taken now; the viewer does not follow later changes of the cache. An
    // empty result is reported without asking for the hook.
    domain->GetPod()->GetCachedVorlets(records);
    if (records.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Vorlets"),
                           QStringLiteral("No cached Vorlets found."), QMessageBox::Information);
    } else if (Hooks().showResultsList) {
        Hooks().showResultsList(this, domain, records, QStringLiteral("Cached Vorlets"));
    } else {
        Ui::ShowMessageBox(this, QStringLiteral("Vorlets"), QStringLiteral("Not yet implemented."),
                           QMessageBox::Information);
    }
}

void DomainTab::on_actionView_Cached_DB_Tables_triggered() {
    Domain* domain = CurrentItemDomain();
    if (!domain || !domain->GetPod()) return;
    std::vector<VorletRecord> records;
    domain->GetPod()->GetCachedTables(records);
    if (records.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("DB Tables"),
                           QStringLiteral("No cached tables found."), QMessageBox::Information);
    } else if (Hooks().showResultsList) {
        Hooks().showResultsList(this, domain, records, QStringLiteral("Cached Tables"));
    } else {
        Ui::ShowMessageBox(this, QStringLiteral("DB Tables"), QStringLiteral("Not yet implemented."),
                           QMessageBox::Information);
    }
}

void DomainTab::on_actionFlush_To_Disk_triggered() {
    Domain* domain = CurrentItemDomain();
    if (!domain || !domain->GetPod()) return;
    const uint32_t flushed = domain->GetPod()->Flush(false);
    // The refresh may have shown this failure already, so true forces the box. On failure the
    // count is not reported.
    if (!CheckFlush(*domain->GetPod(), true)) return;
    Ui::ShowMessageBox(this, QStringLiteral("Flush"),
                       QStringLiteral("%L1 blocks flushed.").arg(flushed),
                       QMessageBox::Information);
}

void DomainTab::on_actionSet_Search_Limit_triggered() {
    Domain* domain = CurrentItemDomain();
    // The limit lives in the header, so a pod without one cannot be given a limit.
    if (!domain || !domain->GetPod() || !domain->GetPod()->Header()) return;
    PodHeader* header = domain->GetPod()->Header();
    const QString title = QStringLiteral("Set Default Pod Search Limit");
    GetNumberDlg dialog(title, QStringLiteral("Limit:"), QString::number(header->SearchLimit()), nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog takes any int; a negative one would wrap to a limit of billions.
    const int limit = dialog.GetNumber();
    if (limit < 0) {
        Ui::ShowMessageBox(this, title, QStringLiteral("Limit must be 0 or more."), QMessageBox::Warning);
        return;
    }
    // Nonnegative here, so the conversion keeps the value; 0 is accepted. The figure is the one
    // shown as "Default Search Limit" in the properties.
    header->SetSearchLimit(static_cast<uint32_t>(limit));
}
