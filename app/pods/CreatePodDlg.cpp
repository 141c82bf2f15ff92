/*
 * Lays out the form for a new pod and, when it is accepted, turns the fields into a checked name,
 * size, kind and location. OK and Cancel both end in done(), which runs the check for the selected
 * storage kind; the Check functions may ask the user, make folders and report a refusal through
 * Warn() or Ask(). A refusal returns before QDialog::done(), so exec() goes on running. The result
 * members are set together after the last check, so a refused attempt leaves them as they were.
 */
#include "app/pods/CreatePodDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/MessageBox.h"
#include "engine/storage/BlockFile.h"

namespace {

QString Text(const char* latin1) { return QString::fromLatin1(latin1); }

// The engine's path functions take a narrow string, so the path is encoded the way Qt encodes file
// names on the platform.
std::string Narrow(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool EndsInSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

// The pod list is read again from wherever the program starts next, so a relative
// location would later name another pod.
QString Absolute(const QString& path) {
    // With the current directory /home/work, pods/a becomes /home/work/pods/a; at the root the
    // test for a final slash avoids //pods/a. An empty string counts as relative and would come
    // back as the current directory, so callers test for empty first.
    if (!QDir::isRelativePath(path)) return path;
    QString base = QDir::currentPath();
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + path;
}

}  // namespace

CreatePodDlg::CreatePodDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(Text("CreatePodDlg"));
    setWindowTitle(Text("Create Pod"));
    resize(432, 320);

    auto* top = new QVBoxLayout(this);

    auto* nameBox = new QGroupBox(this);
    auto* form = new QFormLayout(nameBox);
    auto* nameLabel = new QLabel(Text("Pod name:"), nameBox);
    nameLabel->setToolTip(Text("Name of the Pod"));
    podName = new QLineEdit(nameBox);
    podName->setObjectName(Text("lineEdit_podName"));
    podName->setToolTip(Text("Name of the Pod"));
    form->addRow(nameLabel, podName);
    auto* sizeLabel = new QLabel(Text("Size in GB:"), nameBox);
    sizeLabel->setToolTip(Text("Size of the Pod container in GB"));
    sizeGB = new QLineEdit(Text("100"), nameBox);
    sizeGB->setObjectName(Text("lineEdit_sizeGB"));
    sizeGB->setToolTip(Text("Size of the Pod container in GB"));
    form->addRow(sizeLabel, sizeGB);
    top->addWidget(nameBox);

    auto* kindBox = new QGroupBox(Text("Storage Type:"), this);
    auto* grid = new QGridLayout(kindBox);
    // The buttons share kindBox as parent, which is what makes Qt treat them as one exclusive
    // group.
    auto radio = [&](const char* object, const char* label, const char* tip, int row) {
        auto* button = new QRadioButton(Text(label), kindBox);
        button->setObjectName(Text(object));
        button->setToolTip(Text(tip));
        grid->addWidget(button, row, 0);
        return button;
    };
    // Hands the label back through the pointer because the toggled slots grey it together with its
    // field.
    auto pathRow = [&](QLabel** label, const char* object, const char* tip, int row) {
        *label = new QLabel(Text("Path:"), kindBox);
        (*label)->setToolTip(Text(tip));
        auto* edit = new QLineEdit(kindBox);
        edit->setObjectName(Text(object));
        edit->setToolTip(Text(tip));
        grid->addWidget(*label, row, 1);
        grid->addWidget(edit, row, 2);
        return edit;
    };
    singleFile = radio("radioButton_singleFile", "File:", "Pod container is a single, sparse file", 0);
    singleFilePath = pathRow(&singleFileLabel, "lineEdit_singleFilePath",
                             "Path in the file system to the file", 0);
    fileSet = radio("radioButton_fileSet", "File Set:", "Pod container is a set of 4GB files", 1);
    fileSetPath = pathRow(&fileSetLabel, "lineEdit_fileSetPath",
                          "Path in the file system to the file set", 1);
    folder = radio("radioButton_folder", "Folder",
                   "Pod container is a folder (each Vorlet is created as a file)", 2);
    folderPath = pathRow(&folderLabel, "lineEdit_folderPath",
                         "Path in the file system to the folder", 2);
    diskPartition = radio("radioButton_diskPartition", "Partition",
                          "Pod container is an unformatted disk partition", 3);
    diskSet = radio("radioButton_diskSet", "Partition Set",
                    "Pod container is a set of unformatted disk partitions", 4);
    memoryOnly = radio("radioButton_memoryOnly", "Memory Only", "Pod container exists in memory only", 5);
    // These three rows stay visible but cannot be clicked, so the choice is among the file, file
    // set and folder rows.
    for (QRadioButton* unbuilt : {diskPartition, diskSet, memoryOnly}) unbuilt->setEnabled(false);
    top->addWidget(kindBox);

    autoPopulate =
        new QCheckBox(Text("Automatically populate with Vorlets defined in Config folder"), this);
    autoPopulate->setObjectName(Text("checkBox_autoPopulate"));
    autoPopulate->setChecked(true);
    top->addWidget(autoPopulate);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(Text("OK"), this);
    ok->setObjectName(Text("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(Text("Cancel"), this);
    cancel->setObjectName(Text("cancelButton"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    // QDialog::accept() and reject() call the virtual done(), so the override sees both buttons.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(singleFile, &QRadioButton::toggled, this, &CreatePodDlg::on_radioButton_singleFile_toggled);
    connect(fileSet, &QRadioButton::toggled, this, &CreatePodDlg::on_radioButton_fileSet_toggled);
    connect(folder, &QRadioButton::toggled, this, &CreatePodDlg::on_radioButton_folder_toggled);

    // toggled is emitted on a change only, and these two buttons start unchecked, so their path
    // fields are greyed by direct calls.
    on_radioButton_fileSet_toggled(false);
    on_radioButton_folder_toggled(false);
    singleFile->setChecked(true);
    on_radioButton_singleFile_toggled(true);

    setTabOrder(podName, sizeGB);
    setTabOrder(sizeGB, singleFile);
    setTabOrder(singleFile, singleFilePath);
    setTabOrder(singleFilePath, fileSet);
    setTabOrder(fileSet, fileSetPath);
    setTabOrder(fileSetPath, diskPartition);
    setTabOrder(diskPartition, diskSet);
    setTabOrder(diskSet, memoryOnly);
    setTabOrder(memoryOnly, ok);
    setTabOrder(ok, cancel);
}

// Unlike the other results this is read from the live check box, not copied in done().
bool CreatePodDlg::AutoPopulate() const { return autoPopulate->isChecked(); }

// The three toggled slots work as a set: choosing File Set sends false to this one and true to the
// next, which leaves one path row enabled.
void CreatePodDlg::on_radioButton_singleFile_toggled(bool bEnabled) {
    singleFileLabel->setEnabled(bEnabled);
    singleFilePath->setEnabled(bEnabled);
}

void CreatePodDlg::on_radioButton_fileSet_toggled(bool bEnabled) {
    fileSetLabel->setEnabled(bEnabled);
    fileSetPath->setEnabled(bEnabled);
}

void CreatePodDlg::on_radioButton_folder_toggled(bool bEnabled) {
    folderLabel->setEnabled(bEnabled);
    folderPath->setEnabled(bEnabled);
}

// Returns false in every case so that a check can show its box and fail in one statement.
bool CreatePodDlg::Warn(const QString& title, const QString& text) {
    Ui::ShowMessageBox(this, title, text, QMessageBox::Warning, QMessageBox::Ok);
    return false;
}

// Anything but Yes counts as a refusal.
bool CreatePodDlg::Ask(const QString& title, const QString& text) {
    return Ui::ShowMessageBox(this, title, text, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Changes location in place: on success it is absolute and ends in a separator, so pods/a under
// /home/work comes out as /home/work/pods/a/. An existing file is refused, an existing folder
// needs a Yes, and for a new one the parent folders are made.
bool CreatePodDlg::CheckFolder(QString& location) {
    const QString title = Text("FOLDER");
    if (location.isEmpty()) return Warn(title, Text("Folder Path must be specified."));
    location = Absolute(location);
    const std::string narrow = Narrow(location);
    if (IsExistingFile(narrow)) return Warn(title, Text("Path is to an existing file."));
    if (IsExistingFolder(narrow)) {
        if (!Ask(title, Text("Folder already exists. Load it?"))) return false;
    } else if (!EnsureParentFolders(narrow)) {
        return Warn(title, Text("Folder path cannot be created."));
    }
    if (!EndsInSeparator(location)) location += QLatin1Char('/');
    return true;
}

// Expects a path already made absolute by done(). A new file gets its parent folders here; an
// existing one is accepted if the user agrees to load it.
bool CreatePodDlg::CheckFile(const QString& location) {
    const QString title = Text("FILE");
    if (location.isEmpty()) return Warn(title, Text("File path must be specified."));
    const std::string narrow = Narrow(location);
    if (IsExistingFolder(narrow)) return Warn(title, Text("File path is an existing folder, not a file."));
    if (IsExistingFile(narrow)) return Ask(title, Text("File already exists. Load it?"));
    if (!EnsureParentFolders(narrow))
        return Warn(title, Text("Folder containing file cannot be created."));
    return true;
}

// Unlike the other two checks, an existing folder is accepted without a question; a missing one is
// created.
bool CreatePodDlg::CheckFileSet(const QString& location) {
    const QString title = Text("FILE_SET");
    if (location.isEmpty())
        return Warn(title, Text("Path to a folder that will contain the file set must be specified."));
    const std::string narrow = Narrow(location);
    if (!IsExistingFolder(narrow) && !CreateFolderPath(narrow))
        return Warn(title, Text("Folder for file set cannot be created."));
    return true;
}

void CreatePodDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    const QString typedName = podName->text();
    if (typedName.isEmpty()) {
        Warn(Text("Pod Name"), Text("Name must be specified."));
        return;
    }
    // A negative size would become a huge block count; it is refused before any folder is
    // made. Text that is not a number still gives 0, which the engine raises.
    bool isNumber = false;
    // A number too large for int, such as 3000000000, also fails the conversion and becomes 0.
    int size = sizeGB->text().toInt(&isNumber, 10);
    if (!isNumber) size = 0;
    if (size < 0) {
        Warn(Text("Size in GB"), Text("Size must be 0 or more."));
        return;
    }

    QString location;
    PodStorageKind chosen = PodStorageKinds::File;
    if (folder->isChecked()) {
        chosen = PodStorageKinds::Folder;
        location = folderPath->text();
        // CheckFolder() makes the path absolute itself, so the raw text is passed.
        if (!CheckFolder(location)) return;
    } else if (singleFile->isChecked()) {
        chosen = PodStorageKinds::File;
        location = singleFilePath->text();
        // Left empty when nothing was typed, so that CheckFile() still reports it.
        if (!location.isEmpty()) location = Absolute(location);
        if (!CheckFile(location)) return;
    } else if (fileSet->isChecked()) {
        chosen = PodStorageKinds::FileSet;
        location = fileSetPath->text();
        if (!location.isEmpty()) location = Absolute(location);
        if (!CheckFileSet(location)) return;
        if (!EndsInSeparator(location)) location += QLatin1Char('/');
    } else if (diskPartition->isChecked()) {
        // The three branches from here on set the kind alone and leave location empty.
        chosen = PodStorageKinds::Partition;
    } else if (diskSet->isChecked()) {
        chosen = PodStorageKinds::PartitionSet;
    } else if (memoryOnly->isChecked()) {
        chosen = PodStorageKinds::Memory;
    }

    // Stored before QDialog::done() so that the getters are valid when exec() returns.
    name = typedName;
    path = location;
    kind = chosen;
    sizeInGB = size;
    QDialog::done(result);
}
