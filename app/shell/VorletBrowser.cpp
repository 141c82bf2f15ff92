/*
 * Runs the main window from construction to shutdown. The constructor builds the menus from a
 * table, probes the pod-list files, reads the settings and prepares the pod list without loading
 * it. Start then takes the instance lock, loads the list and makes the domain tabs. Menu slots
 * work on the shared pod list, the user's defaults or the tab in front, and some need a dialog
 * supplied through the hooks. Closing the window writes the settings, while the destructor stops
 * the background work, saves the pod list and releases tabs, pods and lock in that order.
 */
#include "app/shell/VorletBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>

#include "app/common/DateTimeFormatDlg.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/menu_dialogs/AboutDlg.h"
#include "app/menu_dialogs/ChooseProfileDlg.h"
#include "app/menu_dialogs/ChooseStyleSheetDlg.h"
#include "app/menu_dialogs/HelpDlg.h"
#include "app/menu_dialogs/LogFlushIntervalDlg.h"
#include "app/menu_dialogs/NewLogInstanceDlg.h"
#include "app/pods/PodList.h"
#include "app/pods/PodListFile.h"
#include "app/shell/AppPaths.h"
#include "app/shell/DomainTab.h"
#include "app/shell/MultipleProgressBarDlg.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/storage/BlockFile.h"

namespace {

// Settings are outside input: bounded before use.
constexpr int kMaxSettingText = 4096;
// Geometry above this size is skipped whole, whereas text above its limit is cut.
constexpr int kMaxGeometryBytes = 64 * 1024;
constexpr int kMaxPrecision = 15;
// Passed to RunTest as it stands; the confirmation box announces ten times this number,
// 100,000,000 keys.
constexpr uint64_t kPodTestCount = 10000000;

// ApplyStyleSheet appends these after the style file, so where both set the same property with
// equal specificity, these win.
const char* const kPaddingRules =
    "QHeaderView::section{ padding-top: 5px; padding-bottom: 5px; padding-left: 5px; "
    "padding-right: 10px; }"
    "QTreeView::item{ padding-left: 5px; padding-right: 10px; }"
    "QTableView::item{ padding-left: 5px; padding-right: 10px; }";

// One menu entry or separator. The menu field must equal a title in BuildForm's menuRows: the
// lookup there would insert a null menu for an unknown title and then call through it.
struct ActionRow {
    const char* menu;
    const char* name;  // null: a separator
    const char* text;
    const char* toolTip;
    void (VorletBrowser::*slot)();
};

// Rows appear in their menus in this order. The name becomes the object name and the key that
// Action() looks up; BuildForm also fetches three of these names by literal to enable them, so
// renaming a row means changing it there too.
const ActionRow kActions[] = {
    {"Domain", "actionCreateDomain", "Create...", "Create a new domain",
     &VorletBrowser::on_actionCreateDomain_triggered},
    {"Pod", "actionCreatePod", "Create...", "Create a new pod",
     &VorletBrowser::on_actionCreatePod_triggered},
    {"Pod", "actionDestroyPod", "Destroy...", "Destroy an existing pod",
     &VorletBrowser::on_actionDestroyPod_triggered},
    {"Settings", "actionChooseProfile", "Choose Profile...",
     "Choose which tabs are visible for the user",
     &VorletBrowser::on_actionChooseProfile_triggered},
    {"Settings", "actionChooseStylesheet", "Choose Stylesheet",
     "Choose how windows controls are displayed",
     &VorletBrowser::on_actionChooseStylesheet_triggered},
    {"Settings", nullptr, nullptr, nullptr, nullptr},
    {"Settings", "actionSetDefaultExportFolder", "Set Default Export Folder",
     "Set the default folder where exported items are stored.",
     &VorletBrowser::on_actionSetDefaultExportFolder_triggered},
    {"Settings", "actionSetDefaultNumberFormat", "Set Default Number Format",
     "Set the default for how numbers are displayed.",
     &VorletBrowser::on_actionSetDefaultNumberFormat_triggered},
    {"Settings", "actionSetDefaultDateTimeFormat", "Set Default DateTime Format",
     "Set the default for how DateTime values are displayed.",
     &VorletBrowser::on_actionSetDefaultDateTimeFormat_triggered},
    {"Tools", "actionViewLogs", "View Logs", "View the logs",
     &VorletBrowser::on_actionViewLogs_triggered},
    {"Tools", "actionLogFlushInterval", "Log Flush Interval", "Change the log flush interval",
     &VorletBrowser::on_actionLogFlushInterval_triggered},
    {"Tools", "actionNewLogInstance", "New Log Instance", "Create a new log instance",
     &VorletBrowser::on_actionNewLogInstance_triggered},
    {"Tools", "actionSetReportingLevel", "Set Reporting Level", "Set the reporting level",
     &VorletBrowser::on_actionSetReportingLevel_triggered},
    {"Tools", nullptr, nullptr, nullptr, nullptr},
    {"Tools", "actionTestMultipleProgressBars", "Test Multiple ProgressBars...",
     "Test multiple progressBars", &VorletBrowser::on_actionTestMultipleProgressBars_triggered},
    {"Tools", "actionRunPodTest", "Run Pod Test", "Run a pod test",
     &VorletBrowser::on_actionRunPodTest_triggered},
    {"Tools", "actionShowDebugValue", "Show Debug Value", "Display the debug info",
     &VorletBrowser::on_actionShowDebugValue_triggered},
    {"Help", "actionAbout", "About...", "About the running browser",
     &VorletBrowser::on_actionAbout_triggered},
    {"Help", "actionGeneralHelp", "General...", "General help about Vorlets",
     &VorletBrowser::on_actionGeneralHelp_triggered},
    {"Help", "actionReleaseNotes", "Release Notes...", "Release notes for all revisions ",
     &VorletBrowser::on_actionReleaseNotes_triggered},
};

// Cuts at 4096 UTF-16 units, not bytes: 4096 letters "é" pass whole and later take 8192 bytes as
// UTF-8. A value that has no text form gives an empty string.
QString BoundedText(const QVariant& value) {
    return value.toString().left(kMaxSettingText);
}

}  // namespace

// The choice depends on the argument count, not on what was found. {"browser"} gives the folder's
// Pods.json, {"browser", "A.JSON", "-x"} gives only "A.JSON", and {"browser", "-x"} gives an empty
// list without falling back to the default. Order and duplicates are kept.
QStringList CollectPodListFiles(const QStringList& arguments, const QString& applicationFolder) {
    QStringList files;
    if (arguments.size() > 1) {
        for (const QString& argument : arguments) {
            if (argument.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
                files.append(argument);
        }
    } else {
        files.append(applicationFolder + QStringLiteral("/Pods") + QStringLiteral(".json"));
    }
    return files;
}

VorletBrowser::VorletBrowser(const QStringList& podListFiles, bool* anyValid, QWidget* parent)
    : QMainWindow(parent), defaultExportFolder(AppPaths::ApplicationFolder()) {
    // Comes first because the message boxes below use this window as parent and the margins are
    // set on the central widget's layout made here.
    BuildForm();

    // The probe only reads: a missing file is reported, never created.
    QStringList valid;
    // Each bad file is reported and skipped without ending the probe. Of three paths, one missing
    // and one malformed, the third alone stays in the list and *anyValid becomes true.
    for (const QString& path : podListFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Ui::ShowMessageBox(this, QStringLiteral("File not found."), path,
                               QMessageBox::Critical);
            continue;
        }
        if (!IsDomainsJson(file)) {
            Ui::ShowMessageBox(this, QStringLiteral("Pod information not valid."), path,
                               QMessageBox::Critical);
            continue;
        }
        valid.append(path);
    }
    // The window is completed even when no file passed, so the caller has to look at this flag; it
    // may pass null if it does not care.
    if (anyValid) *anyValid = !valid.isEmpty();

    centralWidget()->layout()->setContentsMargins(3, 3, 3, 3);
    // Sets the locale behind the %L placeholders used in this window's messages, so 100000000 is
    // shown as 100,000,000 whatever the system's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setWindowTitle(
        QStringLiteral("VorletBrowser  --  %1").arg(QCoreApplication::applicationFilePath()));
    // Must come before BuildStatusBar, which dereferences the set to fill in its widgets, and
    // before any domain tab, which is given this pointer.
    progressControls = MakeProgressControls();
    ReadSettings();
    BuildStatusBar();
    // Only files that passed the probe are ever loaded or written back.
    podList = std::make_unique<PodList>(valid);
    ApplyStyleSheet(QStringLiteral("Coffee"));
}

VorletBrowser::~VorletBrowser() {
    // Workers are joined before anything else is taken apart, so none is still running when the
    // tabs and pods are released below.
    for (const auto& controls : controlsRegistry) controls->workers.CancelAndJoinAll();
    // The pointers are collected once and reused for the deletion further down: deleting a page
    // removes it from the tab widget and shifts the indexes of the others, which would upset a
    // loop over positions.
    const std::vector<DomainTab*> tabs = DomainTabs();
    for (DomainTab* tab : tabs) tab->StopUpdates();
    QString error;
    // Saved only after the workers and tab updates have been stopped, and while the entries still
    // exist. A failure is reported but does not halt the shutdown; the box has no parent because
    // this window is being destroyed.
    if (podList && !podList->SaveIfDirty(&error)) {
        Ui::ShowMessageBox(
            nullptr, QStringLiteral("Pod List"),
            QStringLiteral("The pod list could not be written; the file keeps its old content.\n%1")
                .arg(error),
            QMessageBox::Warning);
    }
    // The tabs hold their pod-list entries and the progress set: they go first.
    for (DomainTab* tab : tabs) delete tab;
    podList.reset();
    // The lock is released last, so another instance cannot start and read the pod-list files
    // before they have been written and the pods let go.
    singleInstance.reset();
}

void VorletBrowser::BuildForm() {
    setObjectName(QStringLiteral("VorletBrowser"));
    resize(1447, 711);
    setWindowTitle(QStringLiteral("Vorlet Browser"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* layout = new QHBoxLayout(central);
    layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    domainTabs = new QTabWidget(central);
    domainTabs->setObjectName(QStringLiteral("domainTabs"));
    domainTabs->setIconSize(QSize(16, 16));
    domainTabs->setDocumentMode(false);
    domainTabs->setTabsClosable(true);
    // The tab bar stays hidden while there are fewer than two domains; a single domain fills the
    // window without a visible tab.
    domainTabs->setTabBarAutoHide(true);
    layout->addWidget(domainTabs);
    setCentralWidget(central);

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // Maps a menu's title, not its object name, to the menu; the action rows refer to it by that
    // title.
    std::map<QString, QMenu*> menus;
    const struct {
        const char* name;
        const char* title;
        const char* toolTip;
    } menuRows[] = {
        {"menuDomain", "Domain", "Each pod is a member of a data domain within the Vorlet Realm"},
        {"menuPod", "Pod", "A pod is a virtual container for Vorlets"},
        {"menuSettings", "Settings", nullptr},
        {"menuTools", "Tools", nullptr},
        {"menuHelp", "Help", nullptr},
    };
    for (const auto& row : menuRows) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(row.title));
        menu->setObjectName(QLatin1String(row.name));
        if (row.toolTip) menu->setToolTip(QString::fromLatin1(row.toolTip));
        // A QMenu does not show the tool tips of its actions unless this is set, so the texts in
        // the action table would stay unseen.
        menu->setToolTipsVisible(true);
        menus[QString::fromLatin1(row.title)] = menu;
    }
    for (const ActionRow& row : kActions) {
        QMenu* menu = menus[QString::fromLatin1(row.menu)];
        // A separator row has null for its other fields too, so it has to be handled before they
        // are read, and it gets no entry in the action map.
        if (!row.name) {
            menu->addSeparator();
            continue;
        }
        auto* action = new QAction(QString::fromLatin1(row.text), this);
        action->setObjectName(QLatin1String(row.name));
        action->setToolTip(QString::fromLatin1(row.toolTip));
        connect(action, &QAction::triggered, this, row.slot);
        menu->addAction(action);
        actions[QLatin1String(row.name)] = action;
    }
    // What the dialogs of later work open stays off until they are registered.
    const ShellHooks& hooks = Hooks();
    // The hooks are read once, while the window is built. A dialog registered afterwards leaves
    // its action disabled, so registration has to precede the construction of the window.
    actions[QStringLiteral("actionCreateDomain")]->setEnabled(
        static_cast<bool>(hooks.createDomainDialog));
    actions[QStringLiteral("actionCreatePod")]->setEnabled(
        static_cast<bool>(hooks.createPodDialog));
    actions[QStringLiteral("actionSetDefaultNumberFormat")]->setEnabled(
        static_cast<bool>(hooks.numberFormatDialog));
    statusBar()->setObjectName(QStringLiteral("statusBar"));
}

// The registry owns the set and the caller gets a plain pointer. Since each set is allocated on
// its own, that pointer stays valid when the vector grows. The destructor walks the registry to
// join the workers, so a set made elsewhere would be missed. Ids count up from 1.
ProgressControls* VorletBrowser::MakeProgressControls() {
    auto controls = std::make_unique<ProgressControls>();
    controls->id = nextControlsId++;
    controlsRegistry.push_back(std::move(controls));
    return controlsRegistry.back().get();
}

// Fills the existing progress set with widgets that Qt parentage owns, not the set. Those added as
// permanent sit at the right end of the bar; the three labels added last sit at the left and start
// hidden.
void VorletBrowser::BuildStatusBar() {
    ProgressControls& c = *progressControls;
    c.statusMessage = new QLabel(this);
    c.statusMessage->setObjectName(QStringLiteral("label_StatusMessage"));
    c.statusMessage->hide();
    c.progressBar = new QProgressBar(this);
    c.progressBar->setObjectName(QStringLiteral("progressBar"));
    c.progressBar->setRange(0, 100);
    c.progressBar->setValue(15);
    c.cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    c.cancelButton->setObjectName(QStringLiteral("cancelProgressButton"));
    statusBar()->addPermanentWidget(c.statusMessage);
    statusBar()->addPermanentWidget(c.progressBar);
    statusBar()->addPermanentWidget(c.cancelButton);
    c.timeLabel = new QLabel(this);
    c.timeLabel->setObjectName(QStringLiteral("label_Time"));
    c.timeLabel->setStyleSheet(
        QStringLiteral("QLabel { background-color : lightblue; color : black; }"));
    c.timeLabel->hide();
    c.greenLabel = new QLabel(this);
    c.greenLabel->setObjectName(QStringLiteral("label_Green"));
    c.greenLabel->setStyleSheet(
        QStringLiteral("QLabel { background-color : lightgreen; color : black; }"));
    c.greenLabel->hide();
    c.plainLabel = new QLabel(this);
    c.plainLabel->setObjectName(QStringLiteral("label_Plain"));
    c.plainLabel->hide();
    statusBar()->addWidget(c.timeLabel);
    statusBar()->addWidget(c.greenLabel);
    statusBar()->addWidget(c.plainLabel);
    connect(c.cancelButton, &QPushButton::clicked, this,
            &VorletBrowser::on_cancelProgressButton_clicked);
}

// A missing key leaves the export folder and date format as they are, so the constructor's and the
// header's defaults survive a first run. The number format is different: it is rebuilt from local
// defaults and replaced as a whole, so a second call drops changes that were not yet written.
void VorletBrowser::ReadSettings() {
    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(QStringLiteral("Settings"));
    if (settings->contains(QStringLiteral("geometry"))) {
        const QByteArray geometry = settings->value(QStringLiteral("geometry")).toByteArray();
        // An oversized value is ignored and the window keeps the size set in BuildForm.
        if (geometry.size() <= kMaxGeometryBytes) restoreGeometry(geometry);
    }
    if (settings->contains(QStringLiteral("defaultExportFolder"))) {
        defaultExportFolder = BoundedText(settings->value(QStringLiteral("defaultExportFolder")));
    }
    if (settings->contains(QStringLiteral("defaultDateTimeFormat"))) {
        defaultDateTimeFormat =
            BoundedText(settings->value(QStringLiteral("defaultDateTimeFormat")));
    }
    // Without stored keys numbers get two fixed decimals; each key found overrides just its own
    // field.
    NumberFormat format;
    format.fixedDecimals = 1;
    format.decimals = 2;
    if (settings->contains(QStringLiteral("numberFormat_useCommas")))
        format.grouping = settings->value(QStringLiteral("numberFormat_useCommas")).toBool();
    if (settings->contains(QStringLiteral("numberFormat_wrapNegatives")))
        format.negativeInParentheses =
            settings->value(QStringLiteral("numberFormat_wrapNegatives")).toBool();
    if (settings->contains(QStringLiteral("numberFormat_usePrecision")))
        format.fixedDecimals =
            settings->value(QStringLiteral("numberFormat_usePrecision")).toBool();
    if (settings->contains(QStringLiteral("numberFormat_precision"))) {
        // Text that is no number converts to 0. The clamp then keeps the result within 0 to 15: a
        // stored 40 becomes 15 and -3 becomes 0.
        const int precision = settings->value(QStringLiteral("numberFormat_precision")).toInt();
        format.decimals = std::max(0, std::min(precision, kMaxPrecision));
    }
    // Prefix and postfix are held as UTF-8 in a std::string; WriteSettings converts them back with
    // fromStdString, which also expects UTF-8.
    if (settings->contains(QStringLiteral("numberFormat_prefix")))
        format.prefix = BoundedText(settings->value(QStringLiteral("numberFormat_prefix")))
                            .toUtf8()
                            .toStdString();
    if (settings->contains(QStringLiteral("numberFormat_postfix")))
        format.postfix = BoundedText(settings->value(QStringLiteral("numberFormat_postfix")))
                             .toUtf8()
                             .toStdString();
    defaultNumberFormat = format;
}

// The keys must match those in ReadSettings, or a value is written and never found again. The
// integer flags are stored as booleans, which is how they are read back.
void VorletBrowser::WriteSettings() {
    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(QStringLiteral("Settings"));
    settings->setValue(QStringLiteral("geometry"), saveGeometry());
    settings->setValue(QStringLiteral("defaultExportFolder"), defaultExportFolder);
    settings->setValue(QStringLiteral("defaultDateTimeFormat"), defaultDateTimeFormat);
    settings->setValue(QStringLiteral("numberFormat_useCommas"), defaultNumberFormat.grouping != 0);
    settings->setValue(QStringLiteral("numberFormat_wrapNegatives"),
                       defaultNumberFormat.negativeInParentheses != 0);
    settings->setValue(QStringLiteral("numberFormat_usePrecision"),
                       defaultNumberFormat.fixedDecimals != 0);
    settings->setValue(QStringLiteral("numberFormat_precision"), defaultNumberFormat.decimals);
    settings->setValue(QStringLiteral("numberFormat_prefix"),
                       QString::fromStdString(defaultNumberFormat.prefix));
    settings->setValue(QStringLiteral("numberFormat_postfix"),
                       QString::fromStdString(defaultNumberFormat.postfix));
    // QSettings may delay its writing, so status() would not yet show a failed write; sync()
    // forces it now.
    settings->sync();
    if (settings->status() != QSettings::NoError) NoteSettingsFailure(settings->fileName());
}

// Keeps each file once, however often it fails, so the message at close does not repeat a path.
void VorletBrowser::NoteSettingsFailure(const QString& file) {
    if (!settingsFailures.contains(file)) settingsFailures.append(file);
}

void VorletBrowser::closeEvent(QCloseEvent* event) {
    // Written before the list is examined, so a failure of this very write is part of the report.
    WriteSettings();
    if (!settingsFailures.isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Settings"),
                           QStringLiteral("The settings could not be written to:\n%1")
                               .arg(settingsFailures.join(QLatin1Char('\n'))),
                           QMessageBox::Warning);
        // Emptied so that closing the window again does not report the same failures.
        settingsFailures.clear();
    }
    // A failed write does not keep the window open; the user is told and the close goes ahead.
    event->accept();
}

// On success the member holds the lock until the destructor resets it. On failure the object is
// dropped again, so a non-null member means that this window has the lock.
bool VorletBrowser::CheckSingleInstance() {
    singleInstance = std::make_unique<QLockFile>(AppPaths::LockFile());
    // Only a lock whose holder has died is stale, however old it is.
    singleInstance->setStaleLockTime(0);
    // A zero timeout makes a single attempt instead of waiting for the holder to quit.
    if (singleInstance->tryLock(0)) return true;
    singleInstance.reset();
    Ui::ShowMessageBox(this, QStringLiteral("Error:"),
                       QStringLiteral("Another instance of the browser is already running."),
                       QMessageBox::Warning);
    return false;
}

bool VorletBrowser::Start() {
    // The lock comes before the load, so a second instance opens none of the listed pods.
    if (!CheckSingleInstance()) return false;
    // If the load fails the window is still shown, just without tabs, and Start returns true.
    // Otherwise tabs are added in list order, which FindDomainTab relies on, and the last domain
    // ends up in front.
    if (podList->Load()) {
        for (const auto& domain : podList->Domains()) AddDomainTab(domain.get());
    }
    show();
    return true;
}

// The name is lowered to find the file: "Coffee" reads StyleSheets/coffee.qss in the application
// folder. If it cannot be opened, the style in force stays and the padding rules are not applied
// either.
void VorletBrowser::ApplyStyleSheet(const QString& name) {
    QFile file(AppPaths::ApplicationFolder() + QStringLiteral("/StyleSheets/") + name.toLower() +
               QStringLiteral(".qss"));
    if (!file.open(QIODevice::ReadOnly)) return;
    // At most 4 MiB are read, and the text ends at the first zero byte. Latin-1 maps each byte to
    // one character, so the decoding cannot fail.
    QByteArray bytes = file.read(4 * 1024 * 1024);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    qApp->setStyleSheet(QString::fromLatin1(bytes) + QLatin1String(kPaddingRules));
}

// Appends the tab and brings it to the front. A null entry is accepted and gives a tab without a
// title. The progress set is shared by the tabs, not made anew for each.
DomainTab* VorletBrowser::AddDomainTab(DomainEntry* entry) {
    auto* tab = new DomainTab(this, this, entry, progressControls);
    const int index = domainTabs->addTab(tab, entry ? entry->domainName : QString());
    domainTabs->setCurrentIndex(index);
    return tab;
}

// Null when there is no tab, because the cast passes a null current widget through; callers have
// to test for it.
DomainTab* VorletBrowser::CurrentDomainTab() const {
    return qobject_cast<DomainTab*>(domainTabs->currentWidget());
}

// Finds the name in the pod list and uses its position there as the tab index. This holds only
// while the tabs stand in the list's order with none missing or moved. The comparison is
// case-sensitive and the first match wins; an unknown name gives null.
DomainTab* VorletBrowser::FindDomainTab(const QString& domainName) const {
    if (!podList) return nullptr;
    const auto& domains = podList->Domains();
    for (size_t i = 0; i < domains.size(); ++i) {
        if (domains[i]->domainName == domainName)
            return qobject_cast<DomainTab*>(domainTabs->widget(static_cast<int>(i)));
    }
    return nullptr;
}

// Returns a snapshot in tab order; the pointers are not owned by the caller and do not outlive
// their tabs.
std::vector<DomainTab*> VorletBrowser::DomainTabs() const {
    std::vector<DomainTab*> tabs;
    for (int i = 0; i < domainTabs->count(); ++i) {
        if (auto* tab = qobject_cast<DomainTab*>(domainTabs->widget(i))) tabs.push_back(tab);
    }
    return tabs;
}

void VorletBrowser::ShowStatusMessage(const QString& text) {
    QLabel* label = progressControls->statusMessage;
    label->setStyleSheet(
        QStringLiteral("QLabel { background-color : lightgreen; color : black; padding-left: 10px; "
                       "padding-right: 10px; }"));
    label->show();
    label->setText(text);
}

// The text is cleared as well, so a later show of the label cannot bring back an old message.
void VorletBrowser::HideStatusMessage() {
    progressControls->statusMessage->hide();
    progressControls->statusMessage->clear();
}

// Uses find rather than the index operator, which would insert a null action for an unknown name;
// such a name returns null here.
QAction* VorletBrowser::Action(const QString& objectName) const {
    auto it = actions.find(objectName);
    return it == actions.end() ? nullptr : it->second;
}

void VorletBrowser::on_actionCreateDomain_triggered() {
    // The menu action is disabled without the hook, but this slot is public and can be called
    // directly, so the test is needed here too.
    if (!Hooks().createDomainDialog) return;
    QString name;
    if (!Hooks().createDomainDialog(this, &name)) return;
    // The pod list owns the new entry and the tab only refers to it. When AddDomain returns null
    // no tab is made, which keeps tabs and domains in step.
    if (DomainEntry* entry = podList->AddDomain(name, true)) AddDomainTab(entry);
}

void VorletBrowser::on_actionCreatePod_triggered() {
    // Pod actions are passed on to the domain tab in front and do nothing when there is none.
    if (DomainTab* tab = CurrentDomainTab()) tab->on_actionCreatePod_triggered();
}

void VorletBrowser::on_actionDestroyPod_triggered() {
    if (DomainTab* tab = CurrentDomainTab()) tab->on_actionDestroyPod_triggered();
}

void VorletBrowser::on_actionChooseProfile_triggered() {
    ChooseProfileDlg dialog(this);
    dialog.exec();
}

void VorletBrowser::on_actionChooseStylesheet_triggered() {
    ChooseStyleSheetDlg dialog;
    if (dialog.exec() == QDialog::Accepted) ApplyStyleSheet(dialog.StyleName());
}

void VorletBrowser::on_actionSetDefaultExportFolder_triggered() {
    GetStringDlg dialog(QStringLiteral("Default Export Folder: "), QStringLiteral("Path:"),
                        defaultExportFolder, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Taken over before the folder is checked, so answering No also keeps the new path as the
    // default.
    defaultExportFolder = dialog.GetString();
    // The folder helpers take a byte path, so the name is converted to the encoding that Qt uses
    // for file names.
    const std::string path = QFile::encodeName(defaultExportFolder).toStdString();
    if (!IsExistingFolder(path)) {
        const auto answer = Ui::ShowMessageBox(this, QStringLiteral("Export Folder"),
                                               QStringLiteral("Folder does not exist. Create it?"),
                                               QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        // A folder that cannot be made stays the default: the exports report it when they run.
        if (answer == QMessageBox::Yes) CreateFolderPath(path);
    }
    // Stored right away, whereas a changed number or date format stays in memory until
    // WriteSettings runs at close.
    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(QStringLiteral("Settings"));
    settings->setValue(QStringLiteral("defaultExportFolder"), defaultExportFolder);
}

void VorletBrowser::on_actionSetDefaultNumberFormat_triggered() {
    // The dialog edits a copy, so a cancelled dialog leaves the default untouched.
    NumberFormat format = defaultNumberFormat;
    if (Hooks().numberFormatDialog && Hooks().numberFormatDialog(this, &format))
        defaultNumberFormat = format;
}

void VorletBrowser::on_actionSetDefaultDateTimeFormat_triggered() {
    DateTimeFormatDlg dialog(QStringLiteral("Set system default DATETIME format:"), defaultDateTimeFormat,
                             false, false, this);
    if (dialog.exec() == QDialog::Accepted) defaultDateTimeFormat = dialog.GetFormat();
}

// The interval is not applied anywhere yet.
void VorletBrowser::on_actionLogFlushInterval_triggered() {
    LogFlushIntervalDlg dialog(nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    Ui::ShowMessageBox(this, QStringLiteral("Log Flush Interval"),
                       QStringLiteral("Not yet implemented."), QMessageBox::Information);
}

// The name is not used further yet.
void VorletBrowser::on_actionNewLogInstance_triggered() {
    NewLogInstanceDlg dialog(nullptr);
    dialog.exec();
}

void VorletBrowser::on_actionTestMultipleProgressBars_triggered() {
    MultipleProgressBarDlg dialog(this);
    dialog.exec();
}

void VorletBrowser::on_actionRunPodTest_triggered() {
    // The target is fixed: the second pod of the first domain, whichever tab is in front. With no
    // domain, fewer than two pods or no pod object in that entry, the action ends silently.
    DomainEntry* domain = podList->Domain(0);
    if (!domain || domain->pods.size() < 2 || !domain->pods[1]->pod) return;
    PodEntry& entry = *domain->pods[1];
    // The test writes its keys into the pod for good and holds the window while it runs.
    const auto answer =
        Ui::ShowMessageBox(this, QStringLiteral("Run Pod Test"),
                           QStringLiteral("Run the store test on pod \"%1\"?\n\nIt writes %L2 keys "
                                          "into the pod, which keeps them, "
                                          "and the window waits until it ends.")
                               .arg(entry.name)
                               .arg(static_cast<qulonglong>(kPodTestCount * 10)),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    const uint32_t result = entry.pod->RunTest(kPodTestCount);
    Ui::ShowMessageBox(this, QStringLiteral("Run Test"),
                       QStringLiteral("Return value = %1").arg(result), QMessageBox::Information);
}

void VorletBrowser::on_actionShowDebugValue_triggered() {
    // Reads a static counter of TagColumn, so the value is not tied to one pod or tab. It is shown
    // with digit grouping: 1234567 appears as 1,234,567.
    Ui::ShowMessageBox(this, QStringLiteral("Debug Value"),
                       QStringLiteral("Value = %L1").arg(static_cast<qulonglong>(TagColumn::valueAddRetryCount.load())),
                       QMessageBox::Information);
}

void VorletBrowser::on_actionViewLogs_triggered() {
    Ui::ShowMessageBox(this, QStringLiteral("View Logs"), QStringLiteral("Not yet implemented."),
                       QMessageBox::Information);
}

void VorletBrowser::on_actionSetReportingLevel_triggered() {
    SetReportingLevel(0);
}

void VorletBrowser::on_actionAbout_triggered() {
    AboutDlg dialog(this);
    dialog.exec();
}

// Bare names: the help files lie in the folder the program is started from.
void VorletBrowser::on_actionGeneralHelp_triggered() {
    HelpDlg dialog(QStringLiteral("Help.html"), this);
    dialog.exec();
}

void VorletBrowser::on_actionReleaseNotes_triggered() {
    // Also a bare name, resolved like that of the general help.
    HelpDlg dialog(QStringLiteral("Release Notes.html"), this);
    dialog.exec();
}

void VorletBrowser::on_cancelProgressButton_clicked() {
    // The button acts on the progress set that the tabs share, so it does not matter which domain
    // is in front.
    progressControls->workers.CancelShown();
}

// Accepts 0 to 5 and ignores anything higher without a message: starting from the initial 3, a
// call with 6 leaves 3.
void VorletBrowser::SetReportingLevel(uint8_t level) {
    if (level <= 5) reportingLevel = level;
}
