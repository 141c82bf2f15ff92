/*
 * Shows what changed in two pods since their last sync and copies those changes one way or both.
 * Each side holds a domain, its pod name, three lists of changed records and the event stamp of
 * its last sync. InitLists or a dropped pod picks the sides, ShowChanges gathers the lists and
 * fills the trees, and RunCopy hands one or two directions to CopyChanges. The copy lets events
 * through between batches, so the copying flag keeps the other entry points from changing the
 * sides meanwhile.
 */
#include "app/tabs/SyncTab.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <map>

#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "app/pods/PodListWidget.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "app/tabs/SyncPodsDlg.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"

namespace {

constexpr uint16_t kSyncEventCode = 4;
// Counted separately for each direction: the target is flushed after batches 10, 20, 30 and so on.
constexpr uint32_t kBatchesPerFlush = 10;

QAction* MakeAction(QWidget* owner, const char* name, const char* text, const char* toolTip) {
    auto* action = new QAction(QString::fromLatin1(text), owner);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(QString::fromLatin1(toolTip));
    return action;
}

QPushButton* MakeButton(QWidget* owner, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), owner);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Items of the pod list can hold more lines below the pod name, so names are compared with the
// first line only.
QString FirstLine(const QString& text) { return text.split(QLatin1Char('\n')).value(0); }

// The progress bar works with int, so larger counts are capped: 3,000,000,000 becomes
// 2,147,483,647. The maximum and the running value both pass through here and are capped alike.
int ProgressValue(uint64_t value) {
    return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
}

}  // namespace

// Null means either that no domain was chosen or that the domain has no pod at the moment, so
// callers test the result before each use.
Pod* SyncTab::Side::GetPod() const { return domain ? domain->GetPod() : nullptr; }

SyncTab::SyncTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls,
                 DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, controls, parent) {
    BuildForm();
    // The buttons and the context menu actions lead to the same slots, so the checks in a slot
    // hold for both.
    connect(pushButton_SyncRight, &QPushButton::clicked, this,
            &SyncTab::on_actionSync_Right_triggered);
    connect(pushButton_SyncLeft, &QPushButton::clicked, this, &SyncTab::on_actionSync_Left_triggered);
    connect(pushButton_SyncBoth, &QPushButton::clicked, this, &SyncTab::on_actionSync_Both_triggered);
    connect(pushButton_Refresh, &QPushButton::clicked, this, &SyncTab::InitLists);
    connect(pushButton_SwapSides, &QPushButton::clicked, this, &SyncTab::on_actionSwap_Sides_triggered);
    connect(actionSelect_Left, &QAction::triggered, this, &SyncTab::on_actionSelect_Left_triggered);
    connect(actionSelect_Right, &QAction::triggered, this, &SyncTab::on_actionSelect_Right_triggered);
    connect(actionSync_Left, &QAction::triggered, this, &SyncTab::on_actionSync_Left_triggered);
    connect(actionSync_Right, &QAction::triggered, this, &SyncTab::on_actionSync_Right_triggered);
    connect(actionSync_Both, &QAction::triggered, this, &SyncTab::on_actionSync_Both_triggered);
    for (PodTreeWidget* tree : {treeWidget_SyncList_Left, treeWidget_SyncList_Right}) {
        tree->SetPodDropHandler(
            [this](const QString& podName, PodTreeWidget* on) { OnPodDropped(podName, on); });
    }
    onShowProgressCtrls(false);
}

SyncTab::~SyncTab() = default;

void SyncTab::BuildForm() {
    setObjectName(QStringLiteral("SyncTab"));
    resize(861, 591);
    setToolTip(QStringLiteral("Synchronize data between two Pods."));
    actionSelect_Left = MakeAction(this, "actionSelect_Left", "Select Left...",
                                   "Select a pod for the left window");
    actionSync_Left =
        MakeAction(this, "actionSync_Left", "Sync Left...", "Sync with Left-Side Pod");
    actionSelect_Right = MakeAction(this, "actionSelect_Right", "Select Right...",
                                    "Select a pod for the right window");
    actionSelect_Right->setIconText(QStringLiteral("Select Right"));
    actionSync_Right =
        MakeAction(this, "actionSync_Right", "Sync Right...", "Sync with Right-Side Pod");
    actionSync_Both =
        MakeAction(this, "actionSync_Both", "Sync Both...", "Sync Both Sides (Sync everything)");

    auto* column = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    // The menu of a tree offers the copy that leads away from it: the left tree gets Sync Right
    // and the right tree Sync Left. ActionsContextMenu builds the menu from the tree's own actions
    // in the order they are added, so each tree needs a separator of its own.
    auto makeTree = [this, splitter](const char* name, QAction* select, QAction* first,
                                     QAction* second) {
        auto* tree = new PodTreeWidget(splitter);
        tree->setObjectName(QLatin1String(name));
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setColumnCount(2);
        tree->setHeaderLabels(
            {QStringLiteral("Name"), QStringLiteral("Vorlets changed since last sync")});
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tree->header()->setResizeContentsPrecision(100);
        tree->header()->setStretchLastSection(false);
        auto* separator = new QAction(tree);
        separator->setSeparator(true);
        tree->addActions({select, separator, first, second});
        tree->setContextMenuPolicy(Qt::ActionsContextMenu);
        splitter->addWidget(tree);
        return tree;
    };
    treeWidget_SyncList_Left =
        makeTree("treeWidget_SyncList_Left", actionSelect_Left, actionSync_Right, actionSync_Both);
    treeWidget_SyncList_Right =
        makeTree("treeWidget_SyncList_Right", actionSelect_Right, actionSync_Left, actionSync_Both);
    column->addWidget(splitter);

    auto* row = new QHBoxLayout;
    pushButton_SyncRight = MakeButton(this, "pushButton_SyncRight", "Copy to Right Side...");
    pushButton_SwapSides = MakeButton(this, "pushButton_SwapSides", "Swap Sides");
    pushButton_SyncBoth = MakeButton(this, "pushButton_SyncBoth", "Copy Both Sides...");
    pushButton_Refresh = MakeButton(this, "pushButton_Refresh", "Refresh");
    pushButton_SyncLeft = MakeButton(this, "pushButton_SyncLeft", "Copy to Left Side...");
    row->addWidget(pushButton_SyncRight);
    row->addStretch();
    row->addWidget(pushButton_SwapSides);
    row->addStretch();
    row->addWidget(pushButton_SyncBoth);
    row->addStretch();
    row->addWidget(pushButton_Refresh);
    row->addStretch();
    row->addWidget(pushButton_SyncLeft);
    column->addLayout(row);
}

// One hundredth of the total, but at least 1000, so large copies move in about a hundred steps and
// small ones are not cut into tiny batches. A total of 500,000 gives 5000, while 50,000 gives 500
// and is raised to 1000.
uint64_t SyncTab::BatchSize(uint64_t total) { return std::max<uint64_t>(total / 100, 1000); }

// Returns the domain of the first list item whose first line equals the name. The result is null
// without a list, without a match, or when the matching item carries no domain.
Domain* SyncTab::FindPodItem(const QString& podName) const {
    QListWidget* list = GetDomainTab() ? GetDomainTab()->PodListWidget() : nullptr;
    if (!list) return nullptr;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (FirstLine(item->text()) == podName) {
            return item->data(Qt::UserRole).value<Domain*>();
        }
    }
    return nullptr;
}

// Fills in only the sides that are still missing, then gathers and shows the changes. Once both
// are chosen, the Refresh button keeps the pair and just lists again.
void SyncTab::InitLists() {
    if (copying) return;
    if (!right.domain) {
        if (!left.domain) {
            left.domain = CurrentDomain();
            if (!left.domain) return;
        }
        left.name = left.domain->PodName();
        QListWidget* list = GetDomainTab() ? GetDomainTab()->PodListWidget() : nullptr;
        // Takes the first pod in list order whose name differs from the left one. If there is
        // none, the right side stays empty and ShowChanges leaves both trees blank.
        for (int row = 0; list && row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (FirstLine(item->text()) == left.name) continue;
            auto* domain = item->data(Qt::UserRole).value<Domain*>();
            // A plain dropped item carries no pod.
            if (!domain) continue;
            right.domain = domain;
            right.name = domain->PodName();
            break;
        }
    } else if (!left.domain) {
        // Reached when only the right side has been chosen, for example by a drop on the right
        // tree; the current domain then becomes the left side.
        left.domain = CurrentDomain();
        if (!left.domain) return;
        left.name = left.domain->PodName();
    }
    SetHeaders();
    ShowChanges();
}

// Puts the dropped pod on the side whose tree received it. A drop is ignored during a copy or when
// the name is not in the pod list, and one that would put the same pod on both sides is refused
// before anything changes.
void SyncTab::OnPodDropped(const QString& podName, PodTreeWidget* tree) {
    if (copying) return;
    Domain* domain = FindPodItem(podName);
    if (!domain) return;
    const bool isLeft = tree == treeWidget_SyncList_Left;
    Side& side = isLeft ? left : right;
    const Side& other = isLeft ? right : left;
    if (podName == other.name) {
        Ui::ShowMessageBox(this, QStringLiteral("Sync Pods"),
                           QStringLiteral("Right and Left Pod names can't be the same."),
                           QMessageBox::Critical);
        return;
    }
    side.domain = domain;
    side.name = podName;
    // FillTree keeps the existing lists when a stamp has not moved, so records of the former pod
    // could otherwise remain listed.
    for (Side* each : {&left, &right}) {
        each->created.clear();
        each->modified.clear();
        each->deleted.clear();
    }
    // While one side is missing both stamps go back to 0, so the first gathering for a completed
    // pair starts from stamp 0.
    if (!left.domain || !right.domain) {
        left.lastSync = 0;
        right.lastSync = 0;
    }
    SetHeaders();
    ShowChanges();
}

void SyncTab::SetHeaders() {
    const QString changed = QStringLiteral("Vorlets changed since last sync.");
    treeWidget_SyncList_Left->setHeaderLabels({left.name, changed});
    treeWidget_SyncList_Right->setHeaderLabels({right.name, changed});
}

void SyncTab::ShowChanges() {
    // Override cursors are stacked, so each set needs its restore; an early return between the two
    // would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    treeWidget_SyncList_Left->clear();
    treeWidget_SyncList_Right->clear();
    if (!left.name.isEmpty() && !right.name.isEmpty()) {
        FillTree(left, treeWidget_SyncList_Left);
        FillTree(right, treeWidget_SyncList_Right);
    }
    QApplication::restoreOverrideCursor();
}

// Brings the change lists of one side up to date and shows them by kind and type name. The lists
// are stored in the side itself, and RunCopy later copies from them.
void SyncTab::FillTree(Side& side, PodTreeWidget* tree) {
    Pod* pod = side.GetPod();
    if (!pod) return;
    pod->Flush(false);
    if (GetDomainTab()) GetDomainTab()->CheckFlush(*pod, false);
    // Read after the flush and used as the upper end for all three classes below, so their lists
    // cover the same span of events.
    const uint64_t to = pod->NextEventStamp();
    // An unmoved stamp means no events since the last sync, so the lists are kept as they stand.
    // Otherwise they are emptied once before the loop, because classes 0, 1 and 2 all gather into
    // the same three lists.
    if (side.lastSync != to) {
        side.created.clear();
        side.modified.clear();
        side.deleted.clear();
        for (uint8_t vorletClass = 0; vorletClass <= 2; ++vorletClass) {
            pod->GetChangesSince(vorletClass, side.created, side.modified, side.deleted,
                                 side.lastSync, to);
        }
    }
    const std::pair<const char*, const std::vector<VorletRecord>*> groups[] = {
        {"Additions", &side.created}, {"Modifications", &side.modified}, {"Deletions", &side.deleted}};
    for (const auto& group : groups) {
        if (group.second->empty()) continue;
        // Counting by type first means one name lookup per type instead of one per record. Types
        // that share a name are then added up: 3 records of one and 4 of another show as a single
        // line with 7. The map also sorts the lines by name.
        std::map<uint16_t, uint64_t> perType;
        for (const VorletRecord& record : *group.second) ++perType[record.type];
        std::map<QString, uint64_t> perName;
        for (const auto& type : perType)
            perName[QString::fromStdString(pod->Names().TypeName(type.first))] += type.second;
        auto* top = new QTreeWidgetItem(tree);
        top->setText(0, QString::fromLatin1(group.first));
        top->setText(1, QStringLiteral("%L1").arg(static_cast<qulonglong>(group.second->size())));
        for (const auto& name : perName) {
            auto* child = new QTreeWidgetItem(top);
            child->setText(0, name.first);
            child->setText(1, QStringLiteral("%L1").arg(static_cast<qulonglong>(name.second)));
        }
        top->setExpanded(true);
    }
}

void SyncTab::on_actionSync_Left_triggered() {
    if (copying) return;
    SyncPodsDlg dialog(QStringLiteral("Copy to Left-Side Pod"), QStringLiteral("Copy Left"),
                       QStringLiteral("Copy ONLY selected items to pod on the left side"),
                       QStringLiteral("Copy ALL items to pod on the left side"), nullptr);
    // Any other way of closing the dialog copies nothing. The radio buttons are not read, since
    // the dialog fixes the choice to all items.
    if (dialog.exec() != QDialog::Accepted) return;
    CopyToLeft();
}

void SyncTab::on_actionSync_Right_triggered() {
    if (copying) return;
    SyncPodsDlg dialog(QStringLiteral("Copy to Right-Side Pod"), QStringLiteral("Copy Right"),
                       QStringLiteral("Copy ONLY selected items to pod on the right side"),
                       QStringLiteral("Copy ALL items to pod on the right side"), nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    CopyToRight();
}

void SyncTab::on_actionSync_Both_triggered() {
    if (copying) return;
    if (Ui::ShowMessageBox(this, QStringLiteral("Sync Both"),
                           QStringLiteral("Do you want to sync both sides with each other?"),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    CopyBothWays();
}

void SyncTab::CopyToLeft() { RunCopy(true, false); }
void SyncTab::CopyToRight() { RunCopy(false, true); }
void SyncTab::CopyBothWays() { RunCopy(true, true); }

// CopyChanges processes events between batches, so the user could otherwise start another copy or
// swap sides in the middle of one. Drops and InitLists check the flag themselves. The cancel
// button is not among the disabled controls, because it has to work during the copy.
void SyncTab::SetCopying(bool on) {
    copying = on;
    for (QPushButton* button : {pushButton_SyncRight, pushButton_SwapSides, pushButton_SyncBoth,
                                pushButton_Refresh, pushButton_SyncLeft})
        button->setEnabled(!on);
    for (QAction* action :
         {actionSelect_Left, actionSync_Left, actionSelect_Right, actionSync_Right, actionSync_Both})
        action->setEnabled(!on);
    if (GetDomainTab() && GetDomainTab()->PodListWidget())
        GetDomainTab()->PodListWidget()->setEnabled(!on);
}

// Runs one or both directions from start to finish: progress display, cancel button, locked
// controls, the copy itself, and then fresh lists and messages. Nothing happens unless both sides
// have a pod.
void SyncTab::RunCopy(bool toLeft, bool toRight) {
    if (copying) return;
    Pod* leftPod = left.GetPod();
    Pod* rightPod = right.GetPod();
    if (!leftPod || !rightPod) return;
    // The count comes from the source side: with 300 changes on the right and 200 on the left, a
    // copy to the left counts 300 and a copy both ways 500.
    const uint64_t total = (toLeft ? right.Count() : 0) + (toRight ? left.Count() : 0);
    onShowProgressCtrls(true);
    onProgressStart(QStringLiteral("Synchronizing:  %p%"));
    onProgressSetMax(ProgressValue(total));

    // Reset before the button is connected, so a cancel from an earlier copy does not end this one
    // at once.
    cancelled = false;
    QMetaObject::Connection cancel;
    if (Controls() && Controls()->cancelButton) {
        cancel = connect(Controls()->cancelButton, &QPushButton::clicked, this,
                         [this] { cancelled = true; });
    }
    SetCopying(true);
    Outcome outcome = Outcome::Copied;
    QStringList refused;
    Platform::Status unread;
    {
        // Both scopes end with this block, before the controls are enabled and the lists are
        // gathered again.
        ActivityScope rightScope(rightPod, std::string(), kSyncEventCode);
        ActivityScope leftScope(leftPod, std::string(), kSyncEventCode);
        const uint64_t batch = BatchSize(total);
        // Shared by both directions, so in a copy both ways the progress bar carries on from the
        // first into the second.
        uint64_t sum = 0;
        // Both ways copies the left side's changes as they were before the first copy.
        const Side leftBefore = left;
        if (total != 0) {
            if (toLeft && right.Count() != 0) {
                outcome = CopyChanges(left, right, batch, sum, &unread);
                if (outcome == Outcome::Refused) refused << left.name;
            }
            // A refused pair refuses the other way too: one box says so.
            if (toRight && outcome == Outcome::Copied && leftBefore.Count() != 0) {
                const Outcome second = CopyChanges(right, leftBefore, batch, sum, &unread);
                if (second == Outcome::Refused) refused << right.name;
                if (second != Outcome::Copied) outcome = second;
            }
        }
    }
    SetCopying(false);
    // Without this, each copy would leave one more handler on the cancel button. The connection is
    // empty when there was no button to connect.
    if (cancel) disconnect(cancel);
    onProgressDone(outcome == Outcome::Cancelled ? QStringLiteral("Cancelled")
                   : outcome == Outcome::Unread  ? QStringLiteral("Stopped")
                                                 : QStringLiteral("Complete"));
    // Runs whatever the outcome, since a cancelled or stopped copy may already have written
    // batches to a pod.
    ShowChanges();
    if (GetDomainTab()) GetDomainTab()->onUpdatePodInfo();
    Ui::RefuseUnreadRead(this, QStringLiteral("Sync Pods"), unread);
    for (const QString& name : refused) {
        Ui::ShowMessageBox(this, QStringLiteral("Sync Pods"),
                           QStringLiteral("Nothing was copied to pod '%1': the two pods do not "
                                          "belong to the same domain.")
                               .arg(name),
                           QMessageBox::Warning);
    }
}

// Copies one direction in batches until SyncFrom reports nothing more handled. The source is taken
// by value because SyncFrom uses up the lists, so the caller's lists stay whole; the target is a
// reference because its lastSync is updated.
SyncTab::Outcome SyncTab::CopyChanges(Side& target, Side source, uint64_t batch, uint64_t& sum,
                                      Platform::Status* unread) {
    Pod* targetPod = target.GetPod();
    Pod* sourcePod = source.GetPod();
    if (!targetPod || !sourcePod) return Outcome::Refused;
    uint32_t batches = 0;
    while (!cancelled) {
        Pod::SyncCounts counts;
        const uint64_t handled = targetPod->SyncFrom(sourcePod, source.created, source.modified,
                                                     &source.deleted, batch, &counts);
        // If successive calls handle 1000, 1000, 500 and 0, sum grows by 2500 and the fourth call
        // ends the loop.
        sum += handled;
        if (!counts.failure.IsOk()) {
            // What was not copied stays listed, and the window stays open for the next sync.
            *unread = counts.failure;
            return Outcome::Unread;
        }
        // Written out every few batches: the flush after the copy would otherwise hold the
        // event loop for as long as the whole copy takes to reach the disk, while a flush
        // per batch syncs the files a hundred times.
        if (++batches % kBatchesPerFlush == 0) {
            targetPod->Flush(true);
            if (GetDomainTab()) GetDomainTab()->CheckFlush(*targetPod, false);
        }
        onProgressUpdate(ProgressValue(sum));
        // Keeps the window alive and lets a click on the cancel button set cancelled, which the
        // loop condition sees before the next batch.
        QApplication::processEvents();
        if (handled == 0) break;
        // A handle deleted while events ran ends the copy.
        if (!target.GetPod() || !source.GetPod()) return Outcome::Cancelled;
    }
    // Also catches a cancel that arrived during the last round, after which the loop left through
    // break.
    if (cancelled) return Outcome::Cancelled;
    // SyncFrom leaves the lists untouched only when it refuses the pair (different domains).
    if (source.Count() != 0) return Outcome::Refused;
    // Moves only after a full copy, so a cancelled, refused or stopped one keeps the old starting
    // point. The stamp is read after the records were written, so FillTree does not count them as
    // the target's own new changes.
    target.lastSync = targetPod->NextEventStamp();
    return Outcome::Copied;
}
