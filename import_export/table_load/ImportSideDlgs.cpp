/*
 * Builds three modal dialogs in code and hands their choices back through getters. Each
 * constructor lays out its widgets, parents them to the dialog, which deletes them with itself,
 * and ends with the shared OK and Cancel row. Two of the dialogs read their widgets when asked, so
 * they must still exist when the caller reads them after exec(). The file classifier instead
 * copies its selection into a list as it closes, and only when it is accepted.
 */
#include "import_export/table_load/ImportSideDlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/BigTextDlg.h"
#include "app/common/DialogButtons.h"
#include "import_export/parse/ImportFileUtils.h"

ChooseJsonRootDlg::ChooseJsonRootDlg(const QStringList& keyPaths, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Choose Json Root"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Root Object:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setToolTip(QStringLiteral("Available Json sub-documents"));
    comboBox_jsonRoot = new QComboBox(this);
    comboBox_jsonRoot->setObjectName(QStringLiteral("comboBox_jsonRoot"));
    comboBox_jsonRoot->setToolTip(
        QStringLiteral("Pick a sub-document with the Json file and treat it as if it were the top-level document"));
    // With no paths the box stays empty and GetRoot() gives an empty string.
    comboBox_jsonRoot->addItems(keyPaths);
    row->addWidget(label);
    row->addWidget(comboBox_jsonRoot, 1);
    layout->addLayout(row);
    layout->addLayout(MakeOkCancelRow(this, true));
    // The buttons are looked up by object name among this dialog's children, so MakeOkCancelRow
    // must use exactly these names and its row must be added first. The pointers are used at once,
    // without a null test.
    auto* ok = findChild<QPushButton*>(QStringLiteral("okButton"));
    auto* cancel = findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ok->setText(QStringLiteral("Set New Root"));
    ok->setToolTip(QStringLiteral("Set the selected value as the root object"));
    cancel->setText(QStringLiteral("Keep Default"));
    cancel->setToolTip(QStringLiteral("Do not change the root object"));
}

// Gives the current item however the dialog was closed. "Keep Default" is the cancel button, so
// the caller has to look at the result of exec() before using this text.
QString ChooseJsonRootDlg::GetRoot() const { return comboBox_jsonRoot->currentText(); }

// ---------------------------------------------------------------------------------------

ClassifyCsvFilesDlg::ClassifyCsvFilesDlg(const QStringList& files, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Classify files"));
    resize(410, 456);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Unknown Files:"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* groupLayout = new QVBoxLayout(group);
    listWidget_Files = new QListWidget(group);
    listWidget_Files->setObjectName(QStringLiteral("listWidget_Files"));
    listWidget_Files->setToolTip(QStringLiteral("Files that have an unknown extension"));
    // Set before the items are selected below: under single selection, the default, selecting one
    // item would clear the one before it.
    listWidget_Files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listWidget_Files->addItems(files);
    for (int i = 0; i < listWidget_Files->count(); ++i) listWidget_Files->item(i)->setSelected(true);
    groupLayout->addWidget(listWidget_Files);
    auto* peek = new QPushButton(QStringLiteral("Peek"), group);
    peek->setObjectName(QStringLiteral("peekButton"));
    peek->setToolTip(QStringLiteral("Show the first few lines of the selected file"));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press Peek
    // instead of OK.
    peek->setAutoDefault(false);
    // Connected by hand. The slot's name also fits Qt's connectSlotsByName pattern, so calling
    // that as well would run the slot twice for one click.
    connect(peek, &QPushButton::clicked, this, &ClassifyCsvFilesDlg::on_peekButton_clicked);
    groupLayout->addWidget(peek, 0, Qt::AlignLeft);
    layout->addWidget(group);
    checkBox_treatAsCsv = new QCheckBox(QStringLiteral("Treat selected files as CSV"), this);
    checkBox_treatAsCsv->setObjectName(QStringLiteral("checkBox_treatAsCsv"));
    checkBox_treatAsCsv->setToolTip(
        QStringLiteral("Even though the files have unknown extensions, their data is formated in CSV"));
    layout->addWidget(checkBox_treatAsCsv);
    layout->addLayout(MakeOkCancelRow(this, true));
}

// QDialog's accept() and reject() both end here, which makes it the one place to collect the
// result. A cancelled dialog, or an unticked box, leaves csvFiles empty. The names are appended,
// so one dialog object is meant for one exec().
void ClassifyCsvFilesDlg::done(int result) {
    if (result == QDialog::Accepted && checkBox_treatAsCsv->isChecked()) {
        for (QListWidgetItem* item : listWidget_Files->selectedItems()) csvFiles << item->text();
    }
    QDialog::done(result);
}

void ClassifyCsvFilesDlg::on_peekButton_clicked() {
    for (QListWidgetItem* item : listWidget_Files->selectedItems()) {
        const QString path = item->text();
        // The viewer lives on the stack and exec() blocks until it is closed, so the next file's
        // viewer opens after that. With nothing selected the loop shows nothing.
        BigTextDlg viewer(QStringLiteral("First 5 lines of file %1").arg(path), PeekFileLines(path, 5), false, false,
                          this);
        viewer.exec();
    }
}

// ---------------------------------------------------------------------------------------

FileMatchingDlg::FileMatchingDlg(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    resize(445, 175);
    auto* layout = new QVBoxLayout(this);
    checkBox_walkTree = new QCheckBox(QStringLiteral("Look in sub folders"), this);
    checkBox_walkTree->setObjectName(QStringLiteral("checkBox_walkTree"));
    checkBox_walkTree->setToolTip(
        QStringLiteral("In the file system, traverse the directory tree when searching for files"));
    // Sub folders are searched unless the user unticks this; the apply-to-all box below starts
    // unticked.
    checkBox_walkTree->setChecked(true);
    layout->addWidget(checkBox_walkTree);

    auto* group = new QGroupBox(QStringLiteral("Find Files"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    group->setToolTip(QStringLiteral("Find files based on specified criteria"));
    auto* groupLayout = new QVBoxLayout(group);
    radioButton_allFiles = new QRadioButton(QStringLiteral("Any files (e.g. *.*)"), group);
    radioButton_allFiles->setObjectName(QStringLiteral("radioButton_allFiles"));
    radioButton_allFiles->setToolTip(QStringLiteral("Find all files"));
    radioButton_allFiles->setChecked(true);
    radioButton = new QRadioButton(QStringLiteral("Only files that match:"), group);
    radioButton->setObjectName(QStringLiteral("radioButton"));
    radioButton->setToolTip(QStringLiteral("Limit search to only file names that match the given criteria"));
    // The group keeps exactly one of the two buttons checked, so a false AllFiles() means that the
    // pattern is wanted.
    auto* buttons = new QButtonGroup(this);
    buttons->addButton(radioButton_allFiles);
    buttons->addButton(radioButton);
    // The field stays enabled with either choice; text typed while "Any files" is checked is
    // ignored by Pattern().
    lineEdit_filePattern = new QLineEdit(group);
    lineEdit_filePattern->setObjectName(QStringLiteral("lineEdit_filePattern"));
    lineEdit_filePattern->setToolTip(QStringLiteral("Match file names on this pattern"));
    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(radioButton);
    patternRow->addWidget(lineEdit_filePattern, 1);
    groupLayout->addWidget(radioButton_allFiles);
    groupLayout->addLayout(patternRow);
    layout->addWidget(group);

    checkBox_applyAll = new QCheckBox(QStringLiteral("Apply to all folders dropped"), this);
    checkBox_applyAll->setObjectName(QStringLiteral("checkBox_applyAll"));
    checkBox_applyAll->setToolTip(QStringLiteral("Apply the settings specified to every folder dropped"));
    layout->addWidget(checkBox_applyAll);
    layout->addLayout(MakeOkCancelRow(this, true));
}

bool FileMatchingDlg::LookInSubFolders() const { return checkBox_walkTree->isChecked(); }
bool FileMatchingDlg::ApplyToAll() const { return checkBox_applyAll->isChecked(); }
bool FileMatchingDlg::AllFiles() const { return radioButton_allFiles->isChecked(); }
// An empty result has two causes, "Any files" or a pattern left blank, and AllFiles() tells them
// apart.
QString FileMatchingDlg::Pattern() const { return AllFiles() ? QString() : lineEdit_filePattern->text(); }
