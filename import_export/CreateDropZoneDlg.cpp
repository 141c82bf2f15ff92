/*
 * Makes or updates a drop zone from the dialog's answers: the form of ApplyToZone without
 * arguments creates a DropZoneInfo and passes it to the other form, which sets the name and hands
 * the settings to ApplyToDefinition. ZoneName answers an empty string here, and ApplyToDefinition
 * and the slots have empty bodies, so the zone ends up with an empty name and its settings as they
 * were.
 */
#include "import_export/CreateDropZoneDlg.h"

#include "app/TagDelegate.h"
#include "import_export/DropZoneInfo.h"

CreateDropZoneDlg::CreateDropZoneDlg(Pod* pod, DropZoneInfo* zone, QWidget* parent)
    : QDialog(parent), pod(pod), editMode(zone != nullptr), owner(parent) {}

CreateDropZoneDlg::~CreateDropZoneDlg() = default;

void CreateDropZoneDlg::done(int result) { QDialog::done(result); }

std::unique_ptr<DropZoneInfo> CreateDropZoneDlg::ApplyToZone() {
    auto zone = std::make_unique<DropZoneInfo>(ZoneName());
    ApplyToZone(*zone);
    return zone;
}

DropZoneInfo& CreateDropZoneDlg::ApplyToZone(DropZoneInfo& zone) {
    zone.SetName(ZoneName());
    ApplyToDefinition(zone.Settings());
    return zone;
}

void CreateDropZoneDlg::ApplyToDefinition(FileImportDefinition&) const {}
QString CreateDropZoneDlg::ZoneName() const { return QString(); }

void CreateDropZoneDlg::on_actionCheckAllAttribs_triggered() {}
void CreateDropZoneDlg::on_actionUncheckAllAttribs_triggered() {}
void CreateDropZoneDlg::on_pushButton_AddTags_clicked() {}
void CreateDropZoneDlg::on_actionDelete_Tags_triggered() {}
void CreateDropZoneDlg::on_actionClone_Tags_triggered() {}
void CreateDropZoneDlg::OnFilterStateChanged(int) {}
void CreateDropZoneDlg::on_actionFilterTextChanged(const QString&) {}
void CreateDropZoneDlg::OnEditFilterBtnClicked() {}
