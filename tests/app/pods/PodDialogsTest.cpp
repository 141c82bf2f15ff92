// The create-pod and create-domain dialogs, driven as a user would: fields typed, OK
// pressed, the boxes read through the message-box seam.

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/pods/CreateDomainDlg.h"
#include "app/pods/CreatePodDlg.h"
#include "AppTests.h"
#include "BoxScript.h"

namespace {

// Looks through the whole widget tree under parent for a T with this object name. A wrong name or
// a wrong type gives null, and the warning then says which child was asked for.
template <typename T>
T* Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QLatin1String(name));
    if (!child) qWarning("missing child %s", name);
    return child;
}

// Replaces the field's content through key events, so the field handles them as real typing.
// Select-all and Delete clear a preset such as the size's 100. They also do all the work when text
// is empty, because keyClicks then sends nothing.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Restores the working folder a case moved to.
class WorkingFolder {
public:
    // The old folder is captured in the initializer, before the body changes it; the other way
    // round, the destructor would restore the new one.
    explicit WorkingFolder(const QString& path) : saved(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~WorkingFolder() { QDir::setCurrent(saved); }

private:
    QString saved;
};

}  // namespace

// Qt Test runs each private slot as a case and feeds it the rows of the slot with the same name
// plus _data. The pod cases share one pattern: script the answer to a box, fill the form, press
// OK, then compare the boxes seen, the dialog's state and the folders on disk.
class PodDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values in a row are streamed in the order of the addColumn calls, so a new column needs a
    // value at the same position in every row. Refused rows carry "", 0 and 0 for path, size and
    // kind as fillers, since createPod reads those three only after an accept.
    void createPod_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kindButton");
        QTest::addColumn<QString>("typedPath");  // <tmp> is the case's temporary folder
        QTest::addColumn<QString>("prepare");    // "folder", "file" or "" at typedPath
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("untickPopulate");
        QTest::addColumn<int>("answer");  // the button that answers a question box
        // An empty title means that no box may appear at all.
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("sizeInGB");
        // Number behind the dialog's Kind(): the rows expect 1 for a single file, 2 for a file set
        // and 5 for a folder.
        QTest::addColumn<int>("kind");
        // Must be a folder after OK; the next column must not exist as either file or folder. Both
        // are skipped when empty.
        QTest::addColumn<QString>("mustExist");
        QTest::addColumn<QString>("mustNotExist");

        const QString file = QStringLiteral("radioButton_singleFile");
        const QString folder = QStringLiteral("radioButton_folder");
        const QString fileSet = QStringLiteral("radioButton_fileSet");
        // Stands for "no question expected". If such a row still names a box title, createPod
        // answers with Ok and expects a warning icon.
        const int none = QMessageBox::NoButton;
        const int yes = QMessageBox::Yes;
        const int no = QMessageBox::No;
        // Name and path are both wrong here, yet only the name box may show, which pins the order
        // of the checks.
        QTest::newRow("empty name is checked before the empty path")
            << "" << file << "" << "" << "100" << false << none << "Pod Name"
            << "Name must be specified." << false << "" << 0 << 0 << "" << "";
        // A single space passes as a name, so the one box is about the path.
        QTest::newRow("blank name and empty file path")
            << " " << file << "" << "" << "100" << false << none << "FILE"
            << "File path must be specified." << false << "" << 0 << 0 << "" << "";
        // Without a trailing separator only the parent, Pods, is made. The returned path still
        // gains a slash: Pods/A becomes Pods/A/.
        QTest::newRow("folder: parents made, the folder itself not")
            << "P" << folder << "<tmp>/Pods/A" << "" << "100" << false << none << "" << ""
            << true << "<tmp>/Pods/A/" << 100 << 5 << "<tmp>/Pods" << "<tmp>/Pods/A";
        QTest::newRow("folder ending in a separator is made")
            << "P" << folder << "<tmp>/Pods/B/" << "" << "100" << false << none << "" << ""
            << true << "<tmp>/Pods/B/" << 100 << 5 << "<tmp>/Pods/B" << "";
        // The literal holds one backslash. It counts as the closing separator, so folder C is made
        // and no slash is added after it.
        QTest::newRow("folder ending in a backslash keeps it and is made")
            << "P" << folder << "<tmp>/Pods/C\\" << "" << "100" << false << none << "" << ""
            << true << "<tmp>/Pods/C\\" << 100 << 5 << "<tmp>/Pods/C" << "";
        QTest::newRow("folder on an existing file")
            << "P" << folder << "<tmp>/taken" << "file" << "100" << false << none << "FOLDER"
            << "Path is to an existing file." << false << "" << 0 << 0 << "" << "";
        QTest::newRow("folder existing, Yes loads it")
            << "P" << folder << "<tmp>/old" << "folder" << "100" << false << yes << "FOLDER"
            << "Folder already exists. Load it?" << true << "<tmp>/old/" << 100 << 5 << "" << "";
        QTest::newRow("file on an existing folder")
            << "P" << file << "<tmp>/dir" << "folder" << "100" << false << none << "FILE"
            << "File path is an existing folder, not a file." << false << "" << 0 << 0 << ""
            << "";
        QTest::newRow("file existing, Yes returns it unchanged")
            << "P" << file << "<tmp>/p.pod" << "file" << "100" << false << yes << "FILE"
            << "File already exists. Load it?" << true << "<tmp>/p.pod" << 100 << 1 << "" << "";
        QTest::newRow("file existing, No keeps the dialog open")
            << "P" << file << "<tmp>/p.pod" << "file" << "100" << false << no << "FILE"
            << "File already exists. Load it?" << false << "" << 0 << 0 << "" << "";
        // Linux lets nobody make folders under /proc, not even root, so this fails whatever rights
        // the test runs with.
        QTest::newRow("file whose folder cannot be made")
            << "P" << file << "/proc/x/p.pod" << "" << "100" << false << none << "FILE"
            << "Folder containing file cannot be created." << false << "" << 0 << 0 << "" << "";
        QTest::newRow("new file: its folders are made, the file not")
            << "P" << file << "<tmp>/a/b/p.pod" << "" << "250" << false << none << "" << ""
            << true << "<tmp>/a/b/p.pod" << 250 << 1 << "<tmp>/a/b" << "<tmp>/a/b/p.pod";
        // Unlike the folder kind, which asks before loading an existing folder, a file set raises
        // no box here.
        QTest::newRow("file set on an existing folder is taken silently")
            << "P" << fileSet << "<tmp>/set" << "folder" << "100" << false << none << "" << ""
            << true << "<tmp>/set/" << 100 << 2 << "" << "";
        QTest::newRow("file set makes its whole path")
            << "P" << fileSet << "<tmp>/s1/s2" << "" << "100" << false << none << "" << ""
            << true << "<tmp>/s1/s2/" << 100 << 2 << "<tmp>/s1/s2" << "";
        QTest::newRow("file set path empty")
            << "P" << fileSet << "" << "" << "100" << false << none << "FILE_SET"
            << "Path to a folder that will contain the file set must be specified." << false
            << "" << 0 << 0 << "" << "";
        QTest::newRow("size that is not a number gives 0")
            << "P" << file << "<tmp>/p.pod" << "" << "abc" << false << none << "" << "" << true
            << "<tmp>/p.pod" << 0 << 1 << "" << "";
        // The parent neg is what must be missing: a valid size would have had it made, as Pods is
        // in the first folder row.
        QTest::newRow("negative size is refused before any folder is made")
            << "P" << folder << "<tmp>/neg/A" << "" << "-5" << false << none << "Size in GB"
            << "Size must be 0 or more." << false << "" << 0 << 0 << "" << "<tmp>/neg";
        // Resolved against the working folder, which createPod sets to the temporary one, so p.pod
        // comes back as <tmp>/p.pod.
        QTest::newRow("relative file comes back absolute")
            << "P" << file << "p.pod" << "" << "100" << false << none << "" << "" << true
            << "<tmp>/p.pod" << 100 << 1 << "" << "";
        QTest::newRow("relative folder comes back absolute")
            << "P" << folder << "Pods/R" << "" << "100" << false << none << "" << "" << true
            << "<tmp>/Pods/R/" << 100 << 5 << "<tmp>/Pods" << "";
        QTest::newRow("auto-populate unticked")
            << "P" << file << "<tmp>/p.pod" << "" << "100" << true << none << "" << "" << true
            << "<tmp>/p.pod" << 100 << 1 << "" << "";
    }

    void createPod() {
        QFETCH(QString, name);
        QFETCH(QString, kindButton);
        QFETCH(QString, typedPath);
        QFETCH(QString, prepare);
        QFETCH(QString, size);
        QFETCH(bool, untickPopulate);
        QFETCH(int, answer);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        QFETCH(bool, accepted);

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // Symbolic links are resolved so that root matches the path the system reports for the
        // current folder. Otherwise the relative rows could differ in spelling where the temporary
        // folder lies behind a link.
        const QString root = QDir(tmp.path()).canonicalPath();
        // Takes its text by value because replace edits in place; the fetched row strings stay
        // untouched.
        auto at = [&](QString text) { return text.replace(QLatin1String("<tmp>"), root); };
        // Declared after tmp, so it is destroyed first and the process has left the temporary
        // folder before that is deleted.
        WorkingFolder cwd(root);
        const QString location = at(typedPath);
        if (prepare == QLatin1String("folder")) QVERIFY(QDir().mkpath(location));
        if (prepare == QLatin1String("file")) {
            QFile made(location);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }

        // The reply is scripted before OK is pressed, because the box appears while that click is
        // being handled. A Yes row queues Yes, a warning row queues Ok, and a row without a title
        // queues nothing.
        BoxScript boxes;
        if (answer != QMessageBox::NoButton)
            boxes.Answer(static_cast<QMessageBox::StandardButton>(answer));
        else if (!boxTitle.isEmpty())
            boxes.Answer(QMessageBox::Ok);
        CreatePodDlg dialog(nullptr);
        dialog.show();
        Type(Child<QLineEdit>(dialog, "lineEdit_podName"), name);
        Type(Child<QLineEdit>(dialog, "lineEdit_sizeGB"), size);
        auto* kindRadio = Child<QRadioButton>(dialog, qPrintable(kindButton));
        QVERIFY(kindRadio);
        // The kind comes before the path, since only the chosen kind's path field is enabled; the
        // check below confirms it before typing.
        kindRadio->click();
        const char* pathField = kindButton == QLatin1String("radioButton_folder")
                                    ? "lineEdit_folderPath"
                                    : kindButton == QLatin1String("radioButton_fileSet")
                                          ? "lineEdit_fileSetPath"
                                          : "lineEdit_singleFilePath";
        auto* pathEdit = Child<QLineEdit>(dialog, pathField);
        QVERIFY(pathEdit && pathEdit->isEnabled());
        Type(pathEdit, location);
        if (untickPopulate) Child<QCheckBox>(dialog, "checkBox_autoPopulate")->click();
        QTest::mouseClick(Child<QPushButton>(dialog, "okButton"), Qt::LeftButton);

        if (boxTitle.isEmpty()) {
            // QCOMPARE wants the same type on both sides, hence the size_t.
            QCOMPARE(boxes.Seen().size(), size_t(0));
        } else {
            QCOMPARE(boxes.Seen().size(), size_t(1));
            QCOMPARE(boxes.Seen()[0].title, boxTitle);
            QCOMPARE(boxes.Seen()[0].text, boxText);
            // Rows with a Yes or No answer expect a question; the other boxes are warnings.
            QCOMPARE(boxes.Seen()[0].icon,
                     answer == QMessageBox::NoButton ? QMessageBox::Warning : QMessageBox::Question);
        }
        // An accept closes the dialog, while a refusal leaves it open for correction.
        QCOMPARE(dialog.isVisible(), !accepted);
        if (accepted) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.Name(), name);
            QFETCH(QString, path);
            QCOMPARE(dialog.Path(), at(path));
            QTEST(dialog.SizeInGB(), "sizeInGB");
            QTEST(static_cast<int>(dialog.Kind()), "kind");
            QCOMPARE(dialog.AutoPopulate(), !untickPopulate);
        }
        // Checked after refusals too: the negative size row relies on it to show that nothing was
        // made.
        QFETCH(QString, mustExist);
        QFETCH(QString, mustNotExist);
        if (!mustExist.isEmpty()) QVERIFY(QFileInfo(at(mustExist)).isDir());
        if (!mustNotExist.isEmpty()) QVERIFY(!QFileInfo::exists(at(mustNotExist)));
        // Fields stay as the user left them after a refusal.
        if (!accepted) {
            QCOMPARE(Child<QLineEdit>(dialog, "lineEdit_podName")->text(), name);
            QCOMPARE(pathEdit->text(), location);
        }
    }

    // Checks the form's defaults before anything is typed, then the switch of kind and Cancel.
    void createPodForm() {
        BoxScript boxes;
        CreatePodDlg dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Pod"));
        QCOMPARE(dialog.size(), QSize(432, 320));
        QCOMPARE(Child<QLineEdit>(dialog, "lineEdit_sizeGB")->text(), QStringLiteral("100"));
        QVERIFY(Child<QRadioButton>(dialog, "radioButton_singleFile")->isChecked());
        QVERIFY(Child<QLineEdit>(dialog, "lineEdit_singleFilePath")->isEnabled());
        QVERIFY(!Child<QLineEdit>(dialog, "lineEdit_fileSetPath")->isEnabled());
        QVERIFY(!Child<QLineEdit>(dialog, "lineEdit_folderPath")->isEnabled());
        // These kinds are offered on the form but cannot be chosen.
        for (const char* unbuilt :
             {"radioButton_diskPartition", "radioButton_diskSet", "radioButton_memoryOnly"})
            QVERIFY(!Child<QRadioButton>(dialog, unbuilt)->isEnabled());
        QCOMPARE(Child<QRadioButton>(dialog, "radioButton_fileSet")->toolTip(),
                 QStringLiteral("Pod container is a set of 4GB files"));
        QVERIFY(Child<QCheckBox>(dialog, "checkBox_autoPopulate")->isChecked());

        // Choosing the folder kind moves the enabled path row with it.
        dialog.show();
        Child<QRadioButton>(dialog, "radioButton_folder")->click();
        QVERIFY(Child<QLineEdit>(dialog, "lineEdit_folderPath")->isEnabled());
        QVERIFY(!Child<QLineEdit>(dialog, "lineEdit_singleFilePath")->isEnabled());

        // Cancel closes at once, whatever the fields hold.
        QTest::mouseClick(Child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    void createDomain_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("a name") << "D2";
        // An empty domain name is accepted without a box, unlike an empty pod name.
        QTest::newRow("empty is handed on") << "";
    }
    void createDomain() {
        QFETCH(QString, typed);
        BoxScript boxes;
        CreateDomainDlg dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Domain"));
        dialog.show();
        Type(Child<QLineEdit>(dialog, "domainName"), typed);
        // The button is fetched by its standard role, as the button box creates it and gives this
        // test no object name to search for.
        Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.DomainName(), typed);
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }
};

// The moc include has to follow the class, because Q_OBJECT is used in a .cpp and the generated
// code needs the full definition.
VB_APP_TEST(PodDialogsTest)
#include "PodDialogsTest.moc"
