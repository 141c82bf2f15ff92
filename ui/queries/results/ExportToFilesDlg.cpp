/*
 * Runs a form whose answers become plain fields that the caller reads once the dialog is accepted.
 * The constructor builds the widgets, fills them from the settings, then selects the tag export
 * and enables the controls to match; the build comes first because the later steps write into its
 * widgets. Accepting and rejecting both end in done(). On acceptance it checks the folder, copies
 * the radio states into the fields, takes the rows from the source view and stores the settings.
 * Several steps there return early, which leaves the dialog open with its controls as they were.
 */
#include "ui/queries/results/ExportToFilesDlg.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FileDialog.h"
#include "app/common/MessageBox.h"
#include "app/shell/AppPaths.h"
#include "ui/queries/results/ResultsListTreeView.h"

namespace {

const QString kTitle = QStringLiteral("Export to Files");
// These names and values are stored in the settings. After one is respelled, choices saved under
// the old spelling are no longer recognised and LoadSettings falls back to its defaults.
const QString kSettingsApp = QStringLiteral("ExportToFiles");
const QString kWhatKey = QStringLiteral("WhatToExport");
const QString kSaveToKey = QStringLiteral("SaveVorletsTo");
const QString kFolderKey = QStringLiteral("ExportFolder");
const QString kSelectedItems = QStringLiteral("SelectedItems");
const QString kAllItems = QStringLiteral("AllItems");
const QString kIgnoreNotImported = QStringLiteral("OriginalPath_IgnoreNotImported");
const QString kSaveNotImported = QStringLiteral("OriginalPath_SaveNotImportedToPath");
const QString kSaveAll = QStringLiteral("SaveAllToPath");
// Compared with a strict "greater than": 10,000 rows go through unasked, 10,001 bring up the
// question.
constexpr size_t kAskAboveRows = 10000;

// Names a new widget and returns it with its own type, so creation, naming and assignment fit in
// one expression. The name has a function: connectSlotsByName finds the sender for
// on_pushButton_BrowseFile_clicked by the name pushButton_BrowseFile. An empty toolTip sets none.
template <typename W>
W* Named(W* widget, const char* name, const QString& toolTip = QString()) {
    widget->setObjectName(QLatin1String(name));
    if (!toolTip.isEmpty()) widget->setToolTip(toolTip);
    return widget;
}

}  // namespace

// The choice between tags and files is not stored, so each dialog opens on the tag export whatever
// was chosen last time.
ExportToFilesDlg::ExportToFilesDlg(ResultsListTreeView* source, QWidget* parent)
    : QDialog(parent), source(source) {
    BuildForm();
    LoadSettings();
    // The slots are already connected by BuildForm, so this change runs the tags slot by itself.
    // The next line changes nothing and therefore sends no signal.
    radioButton_ExportTags->setChecked(true);
    radioButton_ExportVorlets->setChecked(false);
    // toggled fires on changes only: put every control in the state of its radio now.
    on_radioButton_ExportTags_toggled(radioButton_ExportTags->isChecked());
    on_radioButton_ExportVorlets_toggled(radioButton_ExportVorlets->isChecked());
}

ExportToFilesDlg::~ExportToFilesDlg() = default;

// The widgets are parented to the dialog or to one of its group boxes, so Qt deletes them with it.
// Radio buttons exclude one another only among siblings, so the parent given to each one also
// decides its set. Four independent sets result: which items, what to export, the file name and
// the save location.
void ExportToFilesDlg::BuildForm() {
    setObjectName(QStringLiteral("ExportToFilesDlg"));
    setWindowTitle(QStringLiteral("Export Vorlets to Files"));
    auto* column = new QVBoxLayout(this);

    groupBox_items = Named(new QGroupBox(QStringLiteral("Vorlets to export:"), this), "groupBox_items",
                           QStringLiteral("Choose which items in the Vorlet list will be exported"));
    auto* itemsColumn = new QVBoxLayout(groupBox_items);
    radioButton_SelectedItems =
        Named(new QRadioButton(QStringLiteral("Selected Vorlets only"), groupBox_items), "radioButton_SelectedItems");
    radioButton_AllItems = Named(new QRadioButton(QStringLiteral("All Vorlets in the list"), groupBox_items),
                                 "radioButton_AllItems",
                                 QStringLiteral("In the list of Vorlets, which items should be exported?"));
    itemsColumn->addWidget(radioButton_SelectedItems);
    itemsColumn->addWidget(radioButton_AllItems);
    column->addWidget(groupBox_items);

    groupBox = Named(new QGroupBox(QStringLiteral("What to Export:"), this), "groupBox");
    auto* whatGrid = new QGridLayout(groupBox);
    radioButton_ExportTags = Named(new QRadioButton(QStringLiteral("Export tags to a file"), groupBox),
                                   "radioButton_ExportTags",
                                   QStringLiteral("Export only the tag values for the Vorlets to a text file"));
    label_Tag = Named(new QLabel(QStringLiteral("         Tag:"), groupBox), "label_Tag");
    comboBox_TagName = Named(new QComboBox(groupBox), "comboBox_TagName", QStringLiteral("Choose which tag to export"));
    label_FileName = Named(new QLabel(QStringLiteral("     File:"), groupBox), "label_FileName");
    lineEdit_ExportFile = Named(new QLineEdit(groupBox), "lineEdit_ExportFile",
                                QStringLiteral("Select the target text file to store the tag values"));
    pushButton_BrowseFile = Named(new QPushButton(QStringLiteral("..."), groupBox), "pushButton_BrowseFile",
                                  QStringLiteral("Browse the file system for the text file"));
    radioButton_ExportVorlets =
        Named(new QRadioButton(QStringLiteral("Export Vorlets to the file system"), groupBox), "radioButton_ExportVorlets");
    whatGrid->addWidget(radioButton_ExportTags, 0, 0, 1, 3);
    whatGrid->addWidget(label_Tag, 1, 0);
    whatGrid->addWidget(comboBox_TagName, 1, 1, 1, 2);
    whatGrid->addWidget(label_FileName, 2, 0);
    whatGrid->addWidget(lineEdit_ExportFile, 2, 1);
    whatGrid->addWidget(pushButton_BrowseFile, 2, 2);
    whatGrid->addWidget(radioButton_ExportVorlets, 3, 0, 1, 3);

    // Nested inside groupBox, yet its radio buttons have groupBox_2 as parent, so picking a file
    // name does not uncheck radioButton_ExportVorlets.
    groupBox_2 = Named(new QGroupBox(QStringLiteral("What to use as file name:"), groupBox), "groupBox_2",
                       QStringLiteral("When creating files in the file system use this for the file name"));
    auto* nameColumn = new QVBoxLayout(groupBox_2);
    radioButton_FileName = Named(new QRadioButton(QStringLiteral(".FileSystem.FileName tag (if it exists)"), groupBox_2),
                                 "radioButton_FileName", QStringLiteral("Use the value of this tag as the file name"));
    radioButton_VorletID = Named(new QRadioButton(QStringLiteral("Vorlet ID"), groupBox_2), "radioButton_VorletID",
                                 QStringLiteral("Convert the Vorlet ID to a string and use as a file name"));
    // Not kept in the settings either: a new dialog starts with the file-name tag.
    radioButton_FileName->setChecked(true);
    nameColumn->addWidget(radioButton_FileName);
    nameColumn->addWidget(radioButton_VorletID);

    groupBox_3 = Named(new QGroupBox(QStringLiteral("Save vorlets to:"), groupBox), "groupBox_3",
                       QStringLiteral("Where to store the Vorlets being exported"));
    auto* saveColumn = new QVBoxLayout(groupBox_3);
    radioButton_OriginalPath_Ignore = Named(
        new QRadioButton(QStringLiteral("Their original location (ignore any that were not imported)"), groupBox_3),
        "radioButton_OriginalPath_Ignore", QStringLiteral("Use the same path as when the file was imported"));
    radioButton_OriginalPath_Save = Named(
        new QRadioButton(
            QStringLiteral("Their original location (save any that were not imported to path specified below)"),
            groupBox_3),
        "radioButton_OriginalPath_Save");
    radioButton_SaveAll = Named(
        new QRadioButton(QStringLiteral(" Save all vorlets to path specified below (ignore original location)"),
                         groupBox_3),
        "radioButton_SaveAll");
    lineEdit_ExportFolder = Named(new QLineEdit(groupBox_3), "lineEdit_ExportFolder",
                                  QStringLiteral("Specify a folder where to save the Vorlets"));
    pushButton_BrowseFolder = Named(new QPushButton(QStringLiteral("..."), groupBox_3), "pushButton_BrowseFolder",
                                    QStringLiteral("Browse the file system for a folder"));
    saveColumn->addWidget(radioButton_OriginalPath_Ignore);
    saveColumn->addWidget(radioButton_OriginalPath_Save);
    saveColumn->addWidget(radioButton_SaveAll);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(lineEdit_ExportFolder);
    folderRow->addWidget(pushButton_BrowseFolder);
    saveColumn->addLayout(folderRow);

    // The label without text, together with the layout spacing, indents the group under its radio
    // button; the stretch of 1 gives the group the spare width.
    auto* indented = new QHBoxLayout;
    indented->addWidget(Named(new QLabel(groupBox), "label_indent"));
    indented->addWidget(groupBox_2, 1);
    whatGrid->addLayout(indented, 4, 0, 1, 3);
    auto* indented2 = new QHBoxLayout;
    indented2->addWidget(Named(new QLabel(groupBox), "label_indent_2"));
    indented2->addWidget(groupBox_3, 1);
    whatGrid->addLayout(indented2, 5, 0, 1, 3);
    column->addWidget(groupBox);

    column->addLayout(MakeOkCancelRow(this, true));
    // Has to come after the widgets are made and named: it connects the slots to the children it
    // finds at this moment, and a widget added later would stay unconnected.
    QMetaObject::connectSlotsByName(this);
}

// A missing or unknown value matches none of the comparisons, so a first start gives the selected
// items, the original location with the others ignored, and an empty folder field. A stored
// "SaveAllToPath" checks radioButton_SaveAll instead.
void ExportToFilesDlg::LoadSettings() {
    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(kSettingsApp);
    const bool all = settings->value(kWhatKey).toString() == kAllItems;
    (all ? radioButton_AllItems : radioButton_SelectedItems)->setChecked(true);
    const QString saveTo = settings->value(kSaveToKey).toString();
    if (saveTo == kSaveNotImported) {
        radioButton_OriginalPath_Save->setChecked(true);
    } else if (saveTo == kSaveAll) {
        radioButton_SaveAll->setChecked(true);
    } else {
        radioButton_OriginalPath_Ignore->setChecked(true);
    }
    lineEdit_ExportFolder->setText(settings->value(kFolderKey).toString());
}

// Runs in both directions: choosing the file export unchecks this radio button, which calls this
// with false and the other slot with true.
void ExportToFilesDlg::on_radioButton_ExportTags_toggled(bool checked) {
    for (QWidget* w : std::initializer_list<QWidget*>{label_Tag, comboBox_TagName, label_FileName,
                                                      lineEdit_ExportFile, pushButton_BrowseFile}) {
        w->setEnabled(checked);
    }
}

// Disabling a group box disables its children too, so two calls cover five radio buttons, the
// folder field and its browse button.
void ExportToFilesDlg::on_radioButton_ExportVorlets_toggled(bool checked) {
    groupBox_2->setEnabled(checked);
    groupBox_3->setEnabled(checked);
}

void ExportToFilesDlg::on_pushButton_BrowseFile_clicked() {
    const QStringList chosen =
        Ui::ChooseFile(this, Ui::FileDialogKind::SaveFile, QStringLiteral("Export to File"), QString(),
                       QStringLiteral("*.txt"));
    // An empty list or an empty first entry leaves the typed text alone.
    if (!chosen.isEmpty() && !chosen.front().isEmpty()) lineEdit_ExportFile->setText(chosen.front());
}

// Only fills the field. Whether the folder exists is tested on OK, so typed and browsed paths go
// through the same check.
void ExportToFilesDlg::on_pushButton_BrowseFolder_clicked() {
    const QStringList chosen =
        Ui::ChooseFile(this, Ui::FileDialogKind::Folder, QStringLiteral("Open Directory"), QStringLiteral("/home"));
    if (!chosen.isEmpty() && !chosen.front().isEmpty()) lineEdit_ExportFolder->setText(chosen.front());
}

// Passes an existing folder at once and otherwise offers to create it; an empty path, a declined
// offer and a failed creation are refused. The folder is made before the rows are gathered, so it
// stays on disk even when the question about a large export is then answered with No.
bool ExportToFilesDlg::CheckFolder(const QString& folder) {
    // An empty field would write beside wherever the program was started: every choice
    // needs a folder.
    if (folder.isEmpty()) {
        Ui::ShowMessageBox(this, kTitle,
                           QStringLiteral("Need to indicate location where vorlets are to be saved.\n"
                                          "Specify a path in the edit field below."),
                           QMessageBox::Critical);
        return false;
    }
    // Must follow the test for an empty path, because QDir takes an empty path as the current
    // directory, which would pass here.
    if (QDir(folder).exists()) return true;
    const QString question = QStringLiteral("Folder  \"%1\"  doesn't exist.  Do you want to create it?").arg(folder);
    if (Ui::ShowMessageBox(this, kTitle, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes) {
        return false;
    }
    // mkpath makes missing parents as well: for /a/b/c with only /a present it creates both b and
    // c.
    if (!QDir().mkpath(folder)) {
        Ui::ShowMessageBox(this, kTitle, QStringLiteral("Error trying to create the directory: %1").arg(folder),
                           QMessageBox::Critical);
        return false;
    }
    return true;
}

// Replaces the rows of an earlier OK instead of adding to them, so a second attempt cannot double
// them. A null source and an empty choice both give false.
bool ExportToFilesDlg::GatherRows(bool all) {
    rows = source ? source->ChosenRows(all) : std::vector<VorletRecord>();
    return !rows.empty();
}

// QDialog's accept() and reject() both lead here, which makes this the place to hold back an OK:
// returning without calling QDialog::done keeps the dialog open. A rejection passes straight
// through, with no checks and no settings written.
void ExportToFilesDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    // The tag export is offered but not built: OK must not write files in its place.
    if (radioButton_ExportTags->isChecked()) {
        Ui::ShowMessageBox(this, kTitle, QStringLiteral("Not yet implemented."), QMessageBox::Information);
        return;
    }
    const QString folder = lineEdit_ExportFolder->text();
    if (!CheckFolder(folder)) return;
    // From here on the fields change although the OK may still be declined; they count only after
    // acceptance, and the next OK overwrites them.
    useFileName = radioButton_FileName->isChecked();
    targetFolder = folder.toStdString();
    // Two flags carry three choices. Ignoring what was not imported sets both to true, saving it
    // to the folder sets keepOriginalPath to true and skipNotImported to false, and saving
    // everything to the folder sets both to false.
    keepOriginalPath = !radioButton_SaveAll->isChecked();
    skipNotImported = radioButton_OriginalPath_Ignore->isChecked();
    const QString saveTo = radioButton_SaveAll->isChecked()             ? kSaveAll
                           : radioButton_OriginalPath_Save->isChecked() ? kSaveNotImported
                                                                        : kIgnoreNotImported;
    const bool all = radioButton_AllItems->isChecked();
    const bool any = GatherRows(all);
    // The question is the second operand of &&, so it appears only above the limit. %L1 groups the
    // digits by locale: 12345 reads 12,345 in an English one.
    if (rows.size() > kAskAboveRows &&
        Ui::ShowMessageBox(this, kTitle,
                           QStringLiteral("Exporting %L1 vorlets. Are you sure you want to export that many?")
                               .arg(static_cast<qulonglong>(rows.size())),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // Remembered only once OK goes through, so a refused OK leaves the last export's choices.
    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(kSettingsApp);
    settings->setValue(kFolderKey, folder);
    settings->setValue(kSaveToKey, saveTo);
    settings->setValue(kWhatKey, all ? kAllItems : kSelectedItems);
    // An empty choice is still accepted: after the message the dialog closes, and the caller finds
    // Rows() empty.
    if (!any) {
        Ui::ShowMessageBox(this, kTitle, QStringLiteral("No Vorlets match the selection."), QMessageBox::Information);
    }
    QDialog::done(QDialog::Accepted);
}
