/*
 * Keeps the borrowed results view it is given as its source and closes with the result code
 * unchanged.
 */
#include "app/ExportToFilesDlg.h"

#include "app/ResultsListTreeView.h"

ExportToFilesDlg::ExportToFilesDlg(ResultsListTreeView* source, QWidget* parent)
    : QDialog(parent), source(source) {}

ExportToFilesDlg::~ExportToFilesDlg() = default;

void ExportToFilesDlg::done(int result) { QDialog::done(result); }

// The names follow the on_object_signal pattern that QMetaObject::connectSlotsByName matches, so
// renaming a slot would break a connection made that way.
void ExportToFilesDlg::on_radioButton_ExportTags_toggled(bool) {}
void ExportToFilesDlg::on_radioButton_ExportVorlets_toggled(bool) {}
void ExportToFilesDlg::on_pushButton_BrowseFile_clicked() {}
void ExportToFilesDlg::on_pushButton_BrowseFolder_clicked() {}
void ExportToFilesDlg::BuildForm() {}
void ExportToFilesDlg::LoadSettings() {}
bool ExportToFilesDlg::CheckFolder(const QString&) { return false; }
bool ExportToFilesDlg::GatherRows(bool) { return false; }
