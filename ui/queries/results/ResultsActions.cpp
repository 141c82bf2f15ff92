// The results view's actions on the chosen objects themselves: delete, view, classify,
// export, properties, index, integrity, compare, clone and transfers to another pod.

#include <QGuiApplication>
#include <memory>
#include <unordered_set>
#include <vector>

#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "import_export/object_export/ExportToFilesThread.h"
#include "ui/queries/results/ExportToFilesDlg.h"
#include "ui/queries/results/ImageViewerDlg.h"
#include "ui/queries/results/ResultsListTreeView.h"
#include "ui/queries/results/VorletPropertiesDlg.h"
#include "ui/queries/results/VorletSummaryDlg.h"
#include "ui/queries/sets/SetMemberModel.h"
#include "ui/queries/sets/ViewSetDlg.h"

namespace {

const QString kNotYetImplemented = QStringLiteral("Not yet implemented.");
constexpr uint16_t kRecordEvent = MarkerEvents::Record;
// Equal to ImageViewerDlg::kMaxPropertiesRows, so the properties dialog has the same row limit
// from either window.
constexpr size_t kMostPropertiesRows = 10000;
constexpr uint16_t kRecordListFamily = SetSubtypes::RecordList | SetSubtypes::DBTable | SetSubtypes::DBQuery |
                                       SetSubtypes::RemoteDBQuery | SetSubtypes::SubstitutionTable;

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// The class is read from the id alone, without fetching the object. Cloning and transfers use this
// to pass over system objects.
bool IsSystem(VorletID id) {
    return Pod::GetVorletClass(id) == VorletClasses::System;
}

// At least one subtype bit must lie inside the AnyValues mask and none outside it. If the mask
// were 0x0C, subtypes 0x04 and 0x0C would pass, while 0 and 0x14 would fail.
bool IsValuesObject(const VorletRecord& r) {
    return r.type == VorletTypes::Tag && (r.subtype & TagSubtypes::AnyValues) != 0 &&
           (r.subtype & ~TagSubtypes::AnyValues) == 0;
}

bool IsRecordListSet(const VorletRecord& r) {
    return r.type == VorletTypes::Set && (r.subtype & kRecordListFamily) != 0 && (r.subtype & ~kRecordListFamily) == 0;
}

}  // namespace

// Shared by delete and move. The pod is asked about each chosen object instead of relying on what
// the operation reported, so a partial success removes just the rows that are really gone. Rows
// and cached tag values are cleared out before SetResults rebuilds the list, and the signal comes
// last, when listeners can read the new state.
void ResultsListTreeView::DropRowsNoLongerIn(Pod& pod, const std::vector<VorletRecord>& chosen) {
    // Rows of objects the pod still holds stay listed; the rest leave, unfetched rows included.
    std::unordered_set<VorletID> gone;
    for (const VorletRecord& r : chosen) {
        if (!pod.HasVorlet(r.id)) gone.insert(r.id);
    }
    RemoveRows(gone);
    ClearTagValueCaches();
    SetResults(owner, domain, rows, columns);
    Q_EMIT resultsChangedSignal();
}

void ResultsListTreeView::on_actionDelete_Vorlets_triggered() {
    Pod* pod = CurrentPod();
    if (!pod) return;
    const QString title = QStringLiteral("Delete");
    std::vector<VorletRecord> chosen;
    if (!CollectRows(title, &chosen, false)) return;
    if (Ui::ShowMessageBox(this, title, QStringLiteral("Do you want to delete the selected vorlet(s)?"),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    std::vector<VorletID> ids;
    ids.reserve(chosen.size());
    for (const VorletRecord& r : chosen) ids.push_back(r.id);
    uint32_t count = 0;
    {
        // The inner block ends the wait cursor and the activity before the list is rebuilt.
        WaitCursor wait;
        ActivityScope activity(pod, "DeleteVorlets", kRecordEvent);
        // A deleteObjects callback, when set, takes the place of the pod's own deletion; its
        // result is used as the number of deleted objects.
        count = deleteObjects ? deleteObjects(*pod, ids) : pod->DeleteVorlets(ids, false);
    }
    // Set before DropRowsNoLongerIn, which emits resultsChangedSignal, so that a directly
    // connected slot already sees the new value.
    objectsDeleted = count != 0;
    DropRowsNoLongerIn(*pod, chosen);
    if (owner) owner->UpdateCurrentPodItem();
}

void ResultsListTreeView::on_actionView_triggered() {
    const QString title = QStringLiteral("View");
    std::vector<VorletRecord> chosen;
    if (!CollectRows(title, &chosen, false)) return;
    Pod* pod = CurrentPod();
    if (!pod) return;
    // Rows are sorted into three kinds, and those that fit none are dropped without a word. The
    // closing message appears just when nothing at all was viewed, so a mixed selection shows what
    // it can.
    std::vector<VorletRecord> values, images, sets;
    for (const VorletRecord& r : chosen) {
        if (IsValuesObject(r)) values.push_back(r);
        else if (r.type == VorletTypes::File && r.subtype == FileSubtypes::Image) images.push_back(r);
        else if (IsRecordListSet(r)) sets.push_back(r);
    }
    bool viewed = false;
    if (!images.empty()) viewed = ShowImages(images) || viewed;
    for (const VorletRecord& set : sets) {
        std::vector<VorletRecord> members;
        std::string name;
        {
            // The block closes the set's handle before the modal dialog opens; members and name
            // are copied out first. The cast also gives null for a null handle, so a set that
            // cannot be fetched is skipped the same way as one of another class.
            std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(set.id, 0, 0);
            auto* list = dynamic_cast<Vorlet::RecordListVorlet*>(handle.get());
            if (!list) continue;
            list->GetRecords(members, 0, 0);
            name = list->GetName();
        }
        // An empty set opens no dialog and does not count as viewed; chosen alone, it leads to the
        // message at the end.
        if (members.empty()) continue;
        std::vector<SetMemberRow> memberRows;
        memberRows.reserve(members.size());
        for (const VorletRecord& m : members)
            memberRows.push_back({m, pod->GetDefinedTagValue(m.id, Vorlet::kNameTagNumber)});
        // The dialog gets a pointer to memberRows, which outlives it because exec() returns before
        // the loop body ends.
        ViewSetDlg dialog(&domain, owner, name, &memberRows, this);
        dialog.exec();
        viewed = true;
    }
    // Without a values viewer a values object is passed over like any item that cannot be viewed.
    if (Hooks().viewValues) {
        for (const VorletRecord& r : values) {
            const QString name = QString::fromStdString(pod->GetVorletName(r.id));
            // A false result ends the run through the remaining values objects, not just the
            // current one. The selection still counts as viewed.
            if (!Hooks().viewValues(&domain, r.id, 0, false, true, name, nullptr)) break;
        }
        viewed = viewed || !values.empty();
    }
    if (!viewed) Inform(this, title, QStringLiteral("The selected item cannot be viewed."));
}

void ResultsListTreeView::on_actionOpen_With_triggered() {
    const QString title = QStringLiteral("Open With");
    std::vector<VorletRecord> chosen;
    CollectRows(title, &chosen, false);
    // Nothing is launched: an outside program would run on untrusted stored content.
    Inform(this, title, kNotYetImplemented);
}

void ResultsListTreeView::on_actionClassify_Files_triggered() {
    const QString title = QStringLiteral("Classify Files");
    std::vector<VorletRecord> chosen;
    if (!CollectRows(title, &chosen, false)) return;
    std::vector<VorletID> files;
    for (const VorletRecord& r : chosen)
        if (r.type == VorletTypes::File) files.push_back(r.id);
    if (files.empty()) {
        Inform(this, title, QStringLiteral("No File Vorlets found in the selected list."));
        return;
    }
    Pod* pod = CurrentPod();
    if (!pod || !Hooks().chooseFileType) return;
    uint64_t key = 0;
    if (!Hooks().chooseFileType(pod, &key)) return;
    // The key packs the category in bits 16 to 31 and the format in bits 32 to 47; the casts drop
    // the higher bits. A key of 0x0000000500020001 gives category 2 and format 5, and its lowest
    // 16 bits are not used here.
    const uint16_t category = static_cast<uint16_t>(key >> 16);
    const uint16_t format = static_cast<uint16_t>(key >> 32);
    uint64_t classified = 0;
    {
        WaitCursor wait;
        // Files that ClassifyFile turns down are left out of the count, so the number told may be
        // smaller than the number chosen. %L1 writes it with the locale's digit grouping.
        for (VorletID id : files)
            if (pod->ClassifyFile(id, category, format)) ++classified;
    }
    Inform(this, title, QStringLiteral("Successfully classified %L1 files.").arg(static_cast<qulonglong>(classified)));
}

// Blocks until the viewer is closed. The result is true regardless of what the user did there, so
// the View action takes images as viewed.
bool ResultsListTreeView::ShowImages(const std::vector<VorletRecord>& images) {
    ImageViewerDlg viewer(&domain, owner, images, this);
    viewer.exec();
    return true;
}

void ResultsListTreeView::on_actionExport_to_Files_triggered() {
    const QString title = QStringLiteral("Export to Files");
    std::vector<VorletRecord> chosen;
    if (!CollectRows(title, &chosen, false)) return;
    ExportToFilesDlg dialog(this, nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    // The pod is asked for after the modal dialog has closed, so the records come from the pod
    // that is current then. What is exported follows from the dialog's Rows(), narrowed to file
    // objects.
    Pod* pod = CurrentPod();
    if (!pod) return;
    std::vector<VorletRecord> files;
    pod->CollectExportRecords(dialog.Rows(), files, VorletTypes::File);
    if (files.empty()) {
        Inform(this, title, QStringLiteral("No File Vorlets found in the selected list."));
        return;
    }
    if (owningTab)
        ExportToFiles(*owningTab, files, dialog.TargetFolder(), dialog.KeepOriginalPath(), dialog.UseFileName(),
                      dialog.SkipNotImported());
}

void ResultsListTreeView::on_actionProperties_triggered() {
    const QString title = QStringLiteral("Properties");
    std::vector<VorletRecord> chosen;
    if (!CollectRows(title, &chosen, false)) return;
    if (!CurrentPod()) return;
    // Holding Shift while the action runs, with two or more rows chosen, opens the summary
    // instead. queryKeyboardModifiers reads the actual keyboard state, not that of the last event
    // Qt handled. This branch comes before the row limit, so the summary receives the full
    // selection.
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) && chosen.size() > 1) {
        VorletSummaryDlg summary(chosen, this);
        summary.exec();
        return;
    }
    if (chosen.size() > kMostPropertiesRows) chosen.resize(kMostPropertiesRows);
    VorletPropertiesDlg dialog(&domain, owner, &chosen, IdList(), this);
    // The pod item is refreshed just after an accepted dialog; closing it any other way leaves the
    // tree as it was.
    if (dialog.exec() == QDialog::Accepted && owner) owner->UpdateCurrentPodItem();
}

// The activated index is ignored: the properties open for the rows CollectRows returns, which may
// be more than the one activated.
void ResultsListTreeView::onActivated(const QModelIndex&) {
    on_actionProperties_triggered();
}

void ResultsListTreeView::on_actionCreate_Index_triggered() {
    std::vector<VorletRecord> chosen;
    if (!CollectRows(QStringLiteral("Create Index"), &chosen, false)) return;
    if (owningTab) owningTab->CreateIndexForSelection(chosen);
}

void ResultsListTreeView::on_actionCheck_Integrity_triggered() {
    const QString title = QStringLiteral("Check Integrity");
    std::vector<VorletRecord> chosen;
    if (!CollectRows(title, &chosen, false)) return;
    Pod* pod = CurrentPod();
    if (!pod) return;
    // One activity spans the whole run, message boxes included, rather than one for each object.
    ActivityScope activity(pod, "CheckIntegrity", kRecordEvent);
    for (const VorletRecord& r : chosen) {
        IntegrityReport report;
        bool passed = false;
        QString name;
        {
            // The block restores the cursor and releases the object before a message box waits for
            // the user. An object that cannot be fetched is skipped without a message.
            WaitCursor wait;
            std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(r.id, 0, 0);
            if (!handle) continue;
            passed = handle->CheckIntegrity(&report);
            name = QString::fromStdString(handle->GetName());
        }
        const QMessageBox::StandardButtons buttons = QMessageBox::Ok | QMessageBox::Cancel;
        // A pass names the object in the text under the usual title; a failure moves the name into
        // the title to leave the text to the report.
        const QMessageBox::StandardButton answer =
            passed ? Ui::ShowMessageBox(this, title, QStringLiteral("Vorlet '%1' Passed").arg(name),
                                        QMessageBox::Information, buttons)
                   : Ui::ShowMessageBox(this, QStringLiteral("Vorlet '%1' Failed Integrity Check").arg(name),
                                        QString::fromStdString(report.Text()), QMessageBox::Information, buttons);
        // Cancel skips the objects still to be checked; Ok goes on to the next.
        if (answer == QMessageBox::Cancel) return;
    }
}

void ResultsListTreeView::on_actionCompare_Contents_triggered() {
    const QString title = QStringLiteral("Compare Contents");
    std::vector<VorletRecord> chosen;
    if (!CollectRows(title, &chosen, false)) return;
    if (chosen.size() != 2) {
        Inform(this, title, QStringLiteral("Exactly two items must be selected to compare."));
        return;
    }
    Pod* pod = CurrentPod();
    if (!pod) return;
    std::string report;
    {
        WaitCursor wait;
        // The two records go in the order CollectRows delivered them.
        pod->CompareVorlets(report, chosen[0], chosen[1]);
    }
    Inform(this, title, QString::fromStdString(report));
}

void ResultsListTreeView::on_actionClone_Vorlet_triggered() {
    std::vector<VorletRecord> chosen;
    if (!CollectRows(QStringLiteral("Clone"), &chosen, false)) return;
    Pod* pod = CurrentPod();
    if (!pod) return;
    WaitCursor wait;
    ActivityScope activity(pod, "CloneVorlet", kRecordEvent);
    for (const VorletRecord& r : chosen) {
        if (IsSystem(r.id)) continue;
        std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(r.id, 0, 0);
        if (handle) pod->CloneVorlet(handle.get(), true, true, nullptr);
    }
}

// Returns how many objects were moved, copied or cloned into the pod the user picks. It is 0 when
// the dialog is cancelled or the chosen pod is the current one. copiedOnly may be null; otherwise
// it is zeroed first, so it is valid on the early returns too, and then counts originals that
// stayed behind after a move.
unsigned ResultsListTreeView::TransferToPod(const std::vector<VorletRecord>& chosen, int mode, unsigned* copiedOnly) {
    if (copiedOnly) *copiedOnly = 0;
    Pod* pod = CurrentPod();
    if (!pod) return 0;
    ChoosePodDlg dialog(owner ? owner->MainWindow() : nullptr, 0, pod, false, nullptr);
    if (dialog.exec() != QDialog::Accepted) return 0;
    Pod* target = dialog.ChosenPod();
    if (!target || target == pod) return 0;
    WaitCursor wait;
    unsigned count = 0;
    for (const VorletRecord& r : chosen) {
        if (IsSystem(r.id)) continue;
        std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(r.id, 0, 0);
        if (!handle) continue;
        switch (mode) {
        case kTransferMove: {
            const uint32_t moved = target->MoveVorlet(handle.get(), true);
            // The handle to the original is closed before that object is deleted, so no open
            // handle outlives it. When nothing was moved, the original is left alone.
            handle.reset();
            if (moved == 0) break;
            // The engine moves the members; the original itself goes here. Counted as moved
            // only once it has left this pod: otherwise the target keeps a copy.
            if (deleteObjects) {
                deleteObjects(*pod, {r.id});
            } else {
                pod->DeleteVorlet(r.id, false);
            }
            // HasVorlet decides, as the results of both deletion calls are ignored. If MoveVorlet
            // reports 3 and the original is gone, count grows by 3; if it is still here, count
            // grows by 2 and copiedOnly by 1.
            if (!pod->HasVorlet(r.id)) {
                count += moved;
            } else {
                count += moved - 1;
                if (copiedOnly) ++*copiedOnly;
            }
            break;
        }
        // CopyVorlet's result is added as it is and may exceed 1 for one chosen object, whereas a
        // successful clone adds exactly 1 however much it brought along.
        case kTransferCopy: count += target->CopyVorlet(handle.get(), true); break;
        case kTransferClone:
            if (target->CloneVorlet(handle.get(), true, true, nullptr) != 0) ++count;
            break;
        default: break;
        }
    }
    return count;
}

// Common course of the three transfer actions: collect, transfer, report, and for a move bring the
// list up to date. The text must contain %1, which receives the count.
void ResultsListTreeView::RunTransfer(int mode, const QString& title, const QString& text) {
    std::vector<VorletRecord> chosen;
    if (!CollectRows(title, &chosen, false)) return;
    unsigned copiedOnly = 0;
    const unsigned count = TransferToPod(chosen, mode, &copiedOnly);
    QString told = text.arg(count);
    if (copiedOnly != 0)
        told += QStringLiteral("\n%1 Vorlets copied but not moved: their originals could not be deleted.")
                    .arg(copiedOnly);
    Inform(this, title, told);
    Pod* pod = CurrentPod();
    // Moved objects are no longer here; a move that moved nothing leaves every row listed.
    if (mode == kTransferMove && count != 0 && pod) {
        // Chosen rows that did not move, such as system objects, survive because
        // DropRowsNoLongerIn checks them against the pod. If one object was copied but could not
        // be deleted, count is 0 and this step is skipped, which is right since its row still
        // stands for a stored object.
        DropRowsNoLongerIn(*pod, chosen);
        if (owner) owner->UpdateCurrentPodItem();
    }
}

void ResultsListTreeView::on_actionCopy_Selected_To_triggered() {
    RunTransfer(kTransferCopy, QStringLiteral("Copy to"), QStringLiteral("%1 Vorlets copied."));
}

void ResultsListTreeView::on_actionMove_Selected_To_triggered() {
    RunTransfer(kTransferMove, QStringLiteral("Move to"), QStringLiteral("%1 Vorlets moved."));
}

void ResultsListTreeView::on_actionClone_Selected_To_triggered() {
    RunTransfer(kTransferClone, QStringLiteral("Clone to"), QStringLiteral("%1 Vorlets cloned."));
}
