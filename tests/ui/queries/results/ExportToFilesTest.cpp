// Export of stored files: the dialog's checks and its three remembered choices, and the
// worker writing each object inside the chosen folder, refusing stored names that would
// lead elsewhere, never overwriting, and reporting its totals to the tab.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "app/shell/Domain.h"
#include "app/shell/ProgressControls.h"
#include "AppTests.h"
#include "engine/objects/FileObjectSupport.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodExport.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "import_export/file_import/FileImporter.h"
#include "import_export/object_export/ExportToFilesThread.h"
#include "ShellFixture.h"
#include "support/TempFolder.h"
#include "ui/queries/results/ExportToFilesDlg.h"
#include "ui/queries/results/ResultsListTreeView.h"

namespace {

namespace fs = std::filesystem;

// Puts the type's byte above bit 31 and the number in the low 32 bits, so a type byte of 3 with
// number 5 gives 0x300000005. The byte is widened to 64 bits before the shift, because shifting a
// 32-bit value by 32 is undefined.
uint64_t TagIdOf(DataType type, uint32_t number) { return (uint64_t{static_cast<uint8_t>(type)} << 32) | number; }

// Reads in binary mode so the bytes compare exactly. A file that cannot be opened yields an empty
// string, so a missing export shows up as a content mismatch and not as an exception.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, because an ofstream does not. An existing file is truncated,
// and the temporary stream is flushed and closed at the end of the statement, so the content can
// be read straight afterwards.
void WriteAll(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Counts regular files at any depth and leaves folders out, so an export to data/x/f.txt adds one
// and not three. The root has to exist, since the iterator throws when it cannot open it.
size_t FilesBelow(const std::string& root) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// A FILE pod in a temporary folder (content outlives the handles), with the file-system tags.
struct FilePodWorld {
    // Opens the pod and registers the tag columns before a test stores anything. A constructor
    // cannot fail a test by itself, so failure is left visible as a null pod.
    FilePodWorld() {
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = podDir.File("pod.vb");
        pod = std::make_unique<Pod>(d, 0, 0, 1);
        // Tests check w.pod before going on. After a failed open neither the tag definitions nor
        // the output folder is set.
        if (!pod->Open()) {
            pod.reset();
            return;
        }
        // Each row pairs a tag's name with its number and its value type; TagIdOf combines the
        // last two into the ID under which the column is defined, so a wrong type here would
        // define a different tag.
        const struct {
            const char* name;
            uint32_t number;
            DataType type;
        } tags[] = {{".fs.FileName", FileSystemTags::FileName, DataType::STRING},
                    {".fs.Folders", FileSystemTags::Folders, DataType::STRING},
                    {".fs.FullPath", FileSystemTags::FullPath, DataType::STRING},
                    {".fs.ParentFolder", FileSystemTags::ParentFolder, DataType::STRING},
                    {".fs.AncestorFolders", FileSystemTags::AncestorFolders, DataType::STRING},
                    {".fs.FileExtension", FileSystemTags::FileExtension, DataType::STRING},
                    {".fs.Created", FileSystemTags::CreateDateTime, DataType::DATETIME},
                    {".fs.Modified", FileSystemTags::ModifyDateTime, DataType::DATETIME},
                    {".fs.Accessed", FileSystemTags::AccessDateTime, DataType::DATETIME},
                    {".fs.Imported", FileSystemTags::ImportDateTime, DataType::DATETIME}};
        for (const auto& t : tags) pod->AddTagDefinition(t.name, TagIdOf(t.type, t.number), true);
        out = outDir.Path();
    }

    // A file object holding content, with the given path and name tags (null: none).
    VorletRecord Store(const std::string& content, const char* pathTag, const char* nameTag) {
        // Stays default constructed when storing or tagging fails, which is why a test can compare
        // the returned ID with 0 to notice the failure.
        VorletRecord record;
        const VorletID id = StoreFileObject(*pod, content);
        if (id == 0) return record;
        for (auto [tag, text] : {std::pair{FileTags::Path, pathTag}, std::pair{FileTags::Name, nameTag}}) {
            // A null text leaves the tag unset, which differs from setting it to some value: the
            // worker falls back to another name for an object without the tag.
            if (!text) continue;
            Value value = Value::FromText(text, DataType::STRING);
            if (!pod->SetTagValue(id, tag, &value)) return record;
        }
        // The record is fetched after the tags are set, so it describes the object in its final
        // state.
        pod->GetVorletRecord(id, record);
        return record;
    }

    // Runs one export to its end without an owner.
    ExportTotals Export(const std::vector<VorletRecord>& rows, bool keepPath, bool useFileName,
                        bool skipNotImported = false) {
        // The null owner means there is no tab to report to, so the result is taken from Totals()
        // after the thread has ended. The thread works on this struct's pod and lock, so it must
        // be finished before the struct goes away.
        ExportToFilesThread thread(nullptr, pod.get(), std::make_unique<ExportTotals>(), &lock, rows, out, keepPath,
                                   useFileName, skipNotImported);
        thread.start();
        // qFail records the failure but does not leave the function, so the stop request and the
        // second wait still run. They matter because destroying a QThread that is still running
        // aborts the whole test program.
        if (!thread.wait(120000)) {
            QTest::qFail("the export to files did not end within 120 s", __FILE__, __LINE__);
            thread.RequestStop();
            thread.wait(30000);
        }
        // Read after the wait, when the worker no longer changes its totals.
        return thread.Totals();
    }

    // Members are destroyed in reverse order, so the pod goes before the folder that holds its
    // file. Pod and export use separate folders, which lets a test count the files in each on its
    // own.
    TempFolder podDir;
    TempFolder outDir;
    std::string out;
    std::unique_ptr<Pod> pod;
    QMutex lock;
};

// A results list over a memory pod, as the results tab shows it.
struct ListWorld {
    // Fills the list with records that have IDs but no stored objects. That is enough for the
    // dialog, which picks rows and does not read content.
    explicit ListWorld(size_t count) {
        auto owned = std::make_unique<Pod>(PodDescription(), 0, 0, 1);
        owned->Open();
        // The domain takes over the pod here, whereas the tab tests pass a plain pointer in the
        // place before and keep the ownership themselves.
        domain = std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Mem"), QString(),
                                          nullptr, nullptr, std::move(owned));
        for (size_t i = 0; i < count; ++i) {
            VorletRecord r;
            // Gives distinct IDs from 0x1000 upwards, so a count of 3 yields 0x1000 to 0x1002 and
            // a test can tell which rows came back.
            r.id = 0x1000 + i;
            r.type = VorletTypes::File;
            rows.push_back(r);
        }
        // The view is given the address of rows, so the vector is filled first and must not change
        // behind the view. With the view declared last, it is destroyed before the rows and the
        // domain it was given.
        view.SetResults(nullptr, domain.get(), &rows, nullptr);
    }
    std::unique_ptr<Domain> domain;
    std::vector<VorletRecord> rows;
    ResultsListTreeView view;
};

// Finds a descendant by object name and type. qFatal ends the program with the name in the
// message, so a renamed control is reported here and not as a null pointer in the caller.
template <typename W>
W* Child(QObject* parent, const char* name) {
    W* w = parent->findChild<W*>(QLatin1String(name));
    if (!w) qFatal("no child %s", name);
    return w;
}

// Presses OK as the user does: file export chosen, the given save-to choice and folder.
void PressOk(ExportToFilesDlg& dlg, const char* saveTo, const QString& folder) {
    // Comes first because choosing the file export enables groupBox_3, and click() has no effect
    // on a disabled button.
    Child<QRadioButton>(&dlg, "radioButton_ExportVorlets")->click();
    Child<QRadioButton>(&dlg, saveTo)->click();
    Child<QLineEdit>(&dlg, "lineEdit_ExportFolder")->setText(folder);
    // The click runs the dialog's checks before it returns, including the message boxes they
    // raise. Answers therefore have to be given to the fixture before this call.
    Child<QPushButton>(&dlg, "okButton")->click();
}

// Opens a new settings object at each call. Used as a temporary, it is destroyed at the end of the
// statement, which writes pending values out, so the next reader sees them.
std::unique_ptr<QSettings> ExportSettings() { return AppPaths::OpenSettings(QStringLiteral("ExportToFiles")); }

// Stands in for the sub-tab that started the export: owns the status bar's progress set.
class OwnerTab : public BrowserTab {
    Q_OBJECT
public:
    // The base class receives the address of controls before that member is constructed, so the
    // widget pointers can be filled in no earlier than in this body.
    explicit OwnerTab(Domain** slot) : BrowserTab(slot, nullptr, &controls, nullptr) {
        controls.progressBar = &bar;
        controls.cancelButton = &cancel;
        controls.timeLabel = &time;
    }
    // Runs before any member is destroyed, so a worker cannot outlive the widgets and controls it
    // reports to. This also covers a failed comparison, which returns from the test while the
    // worker may still be running.
    ~OwnerTab() override { controls.workers.CancelAndJoinAll(); }
    void OnTabActivated(int) override {}
    QProgressBar bar;
    QPushButton cancel;
    QLabel time;
    ProgressControls controls;
};

}  // namespace

// The dialog tests use ListWorld, whose records have no content behind them, and the worker tests
// use FilePodWorld with real objects. Each test builds its worlds on the stack, so the order of
// the declarations decides what outlives what. A function ending in _data supplies the rows for
// the test of the same name.
class ExportToFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The three choices come back in a new dialog exactly as OK stored them.
    void settingsRoundTrip_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("saveTo");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("keepPath");
        QTest::addColumn<bool>("skips");
        // The save-to choice gives two separate flags. Both original-path choices keep the path,
        // and only the ignoring one also skips objects that were not imported; saving all sets
        // neither.
        QTest::newRow("selected, original, ignore") << "radioButton_SelectedItems" << "radioButton_OriginalPath_Ignore"
                                                    << "OriginalPath_IgnoreNotImported" << true << true;
        QTest::newRow("all, original, save") << "radioButton_AllItems" << "radioButton_OriginalPath_Save"
                                             << "OriginalPath_SaveNotImportedToPath" << true << false;
        QTest::newRow("all, save all") << "radioButton_AllItems" << "radioButton_SaveAll" << "SaveAllToPath" << false
                                       << false;
    }
    void settingsRoundTrip() {
        QFETCH(QString, items);
        QFETCH(QString, saveTo);
        QFETCH(QString, stored);
        QFETCH(bool, keepPath);
        QFETCH(bool, skips);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();  // "No Vorlets match the selection." when nothing is selected
        ListWorld list(3);
        const QString folder = world.Path(QStringLiteral("data"));
        {
            // The inner block destroys this dialog before the settings are read and the second one
            // is built, so the choices can reach the second one through the stored settings alone.
            ExportToFilesDlg dlg(&list.view, nullptr);
            Child<QRadioButton>(&dlg, items.toLatin1().constData())->click();
            PressOk(dlg, saveTo.toLatin1().constData(), folder);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(dlg.KeepOriginalPath(), keepPath);
            QCOMPARE(dlg.SkipNotImported(), skips);
            QCOMPARE(dlg.TargetFolder(), folder.toStdString());
            // The list has three rows and no selection, so "all" yields 3 and "selected" yields 0.
            // The dialog is accepted in both cases.
            QCOMPARE(dlg.Rows().size(), items == "radioButton_AllItems" ? size_t{3} : size_t{0});
        }
        std::unique_ptr<QSettings> settings = ExportSettings();
        QCOMPARE(settings->value("WhatToExport").toString(),
                 items == "radioButton_AllItems" ? QStringLiteral("AllItems") : QStringLiteral("SelectedItems"));
        QCOMPARE(settings->value("SaveVorletsTo").toString(), stored);
        QCOMPARE(settings->value("ExportFolder").toString(), folder);
        // This dialog is constructed but not shown, so the stored choices must already be in the
        // controls when the constructor returns.
        ExportToFilesDlg again(&list.view, nullptr);
        QVERIFY(Child<QRadioButton>(&again, items.toLatin1().constData())->isChecked());
        QVERIFY(Child<QRadioButton>(&again, saveTo.toLatin1().constData())->isChecked());
        QCOMPARE(Child<QLineEdit>(&again, "lineEdit_ExportFolder")->text(), folder);
    }

    void startsWithTagExportAndDefaults() {
        ShellFixture world;
        // Built without a results list: the dialog must open and switch its controls without one.
        // No choice is stored beforehand, so what is checked here are the defaults.
        ExportToFilesDlg dlg(nullptr, nullptr);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Export Vorlets to Files"));
        QVERIFY(Child<QRadioButton>(&dlg, "radioButton_ExportTags")->isChecked());
        QVERIFY(!Child<QRadioButton>(&dlg, "radioButton_ExportVorlets")->isChecked());
        QVERIFY(Child<QRadioButton>(&dlg, "radioButton_SelectedItems")->isChecked());
        QVERIFY(Child<QRadioButton>(&dlg, "radioButton_OriginalPath_Ignore")->isChecked());
        QVERIFY(Child<QRadioButton>(&dlg, "radioButton_FileName")->isChecked());
        // groupBox_3 and the export file field are enabled in opposition: the tag export enables
        // the file field, the file export enables the box. The same pair is checked again after
        // the switch.
        QVERIFY(!Child<QWidget>(&dlg, "groupBox_3")->isEnabled());
        QVERIFY(Child<QLineEdit>(&dlg, "lineEdit_ExportFile")->isEnabled());
        Child<QRadioButton>(&dlg, "radioButton_ExportVorlets")->click();
        QVERIFY(Child<QWidget>(&dlg, "groupBox_3")->isEnabled());
        QVERIFY(!Child<QLineEdit>(&dlg, "lineEdit_ExportFile")->isEnabled());
        QVERIFY(Child<QLineEdit>(&dlg, "lineEdit_ExportFolder")->text().isEmpty());
    }

    // The tag export is not built: OK with it chosen (as the dialog opens) says so, stays
    // open and remembers nothing; the file export is never run in its place.
    void tagExportIsNotCarriedOut() {
        ShellFixture world;
        world.boxes.Answer(QMessageBox::Ok);
        ListWorld list(2);
        ExportToFilesDlg dlg(&list.view, nullptr);
        // Shown without exec(), so the test keeps control. Without this call the later isVisible()
        // check would fail even for a dialog that stayed open.
        dlg.show();
        Child<QRadioButton>(&dlg, "radioButton_AllItems")->click();
        Child<QLineEdit>(&dlg, "lineEdit_ExportFolder")->setText(world.Path(QStringLiteral("data")));
        QVERIFY(Child<QRadioButton>(&dlg, "radioButton_ExportTags")->isChecked());
        // finished is emitted when a dialog is accepted and also when it is rejected, so a count
        // of 0 shows that OK closed it in neither way.
        QSignalSpy finished(&dlg, &QDialog::finished);
        Child<QPushButton>(&dlg, "okButton")->click();
        QCOMPARE(finished.count(), 0);
        QVERIFY(dlg.isVisible());
        QCOMPARE(world.boxes.Titles(), QStringList{QStringLiteral("Export to Files")});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Not yet implemented."));
        QCOMPARE(world.boxes.Seen()[0].icon, QMessageBox::Information);
        // All items of a two-row list are chosen at this point, so an empty result shows that the
        // refusal comes before any rows are collected.
        QVERIFY(dlg.Rows().empty());
        QVERIFY(!ExportSettings()->contains("ExportFolder"));
        QVERIFY(!ExportSettings()->contains("WhatToExport"));
        // Choosing the file export then goes through.
        Child<QRadioButton>(&dlg, "radioButton_ExportVorlets")->click();
        // The same dialog object is used again, with the items choice and the folder set before
        // the refusal. Getting both rows shows that the refused OK left those entries intact.
        Child<QPushButton>(&dlg, "okButton")->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Rows().size(), size_t{2});
        QCOMPARE(world.boxes.Unanswered(), 0);
    }

    // A refused OK keeps the dialog open and the remembered folder as it was.
    void folderChecks_data() {
        QTest::addColumn<QString>("saveTo");
        QTest::addColumn<QString>("folder");  // "<file>/x": below a regular file
        QTest::addColumn<int>("answer");      // the Yes/No question's answer, 0 when none is asked
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("accepted");
        // Shared by the three rows with an empty folder, since each save-to choice needs one. The
        // other texts contain %1, which the test replaces with the folder.
        const QString need = QStringLiteral(
            "Need to indicate location where vorlets are to be saved.\nSpecify a path in the edit field below.");
        QTest::newRow("empty, original ignore") << "radioButton_OriginalPath_Ignore" << "" << 0 << need << false;
        QTest::newRow("empty, original save") << "radioButton_OriginalPath_Save" << "" << 0 << need << false;
        QTest::newRow("empty, save all") << "radioButton_SaveAll" << "" << 0 << need << false;
        // Neither new nor new/sub exists, so a Yes has to create the parent as well, and a No must
        // leave nothing behind.
        QTest::newRow("missing, not created") << "radioButton_SaveAll" << "new/sub" << int(QMessageBox::No)
                                              << "Folder  \"%1\"  doesn't exist.  Do you want to create it?" << false;
        QTest::newRow("missing, created") << "radioButton_SaveAll" << "new/sub" << int(QMessageBox::Yes)
                                          << "Folder  \"%1\"  doesn't exist.  Do you want to create it?" << true;
        // A folder cannot be made below a regular file, so the user's Yes is followed by an error:
        // two boxes in one OK.
        QTest::newRow("cannot be created") << "radioButton_OriginalPath_Save" << "<file>/x" << int(QMessageBox::Yes)
                                           << "Error trying to create the directory: %1" << false;
    }
    void folderChecks() {
        QFETCH(QString, saveTo);
        QFETCH(QString, folder);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(bool, accepted);
        ShellFixture world;
        const QString previous = world.Path(QStringLiteral("data"));
        // Seeds a remembered folder, so a refused OK that wrote its own folder would be noticed at
        // the end.
        ExportSettings()->setValue("ExportFolder", previous);
        if (folder.startsWith("<file>")) {
            folder.replace("<file>", world.Write(QStringLiteral("plain"), "x"));
        } else if (!folder.isEmpty()) {
            folder = world.Path(folder);
        }
        // The answer to the question is given before the one to the error box, in the order in
        // which the boxes appear when the folder cannot be created.
        if (answer) world.boxes.Answer(QMessageBox::StandardButton(answer));
        const bool critical = box.startsWith("Need") || box.startsWith("Error");
        if (critical) world.boxes.Answer(QMessageBox::Ok);
        ListWorld list(2);
        ExportToFilesDlg dlg(&list.view, nullptr);
        Child<QRadioButton>(&dlg, "radioButton_AllItems")->click();
        QSignalSpy finished(&dlg, &QDialog::finished);
        PressOk(dlg, saveTo.toLatin1().constData(), folder);
        QCOMPARE(finished.count(), accepted ? 1 : 0);
        // Holds in each case with a folder: a No creates nothing, a Yes creates the folder, and
        // below a regular file the creation fails.
        if (!folder.isEmpty()) QCOMPARE(QDir(folder).exists(), accepted);
        // An empty folder raises the error alone and a missing one the question alone, so one box
        // each. Only the row that answers Yes and then fails has both a critical text and an
        // answer, which makes two.
        QCOMPARE(world.boxes.Seen().size(), size_t(critical && answer ? 2 : 1));
        QCOMPARE(world.boxes.Seen().back().text, box.contains("%1") ? box.arg(folder) : box);
        QCOMPARE(world.boxes.Seen().back().title, QStringLiteral("Export to Files"));
        QCOMPARE(world.boxes.Seen().back().icon, critical ? QMessageBox::Critical : QMessageBox::Question);
        QCOMPARE(ExportSettings()->value("ExportFolder").toString(), accepted ? folder : previous);
        // The refused text stays in the field, so the user can correct it.
        if (!accepted) QCOMPARE(Child<QLineEdit>(&dlg, "lineEdit_ExportFolder")->text(), folder);
    }

    // Over 10,000 rows asks first; no rows closes after saying so.
    void rowCountQuestions_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("accepted");
        // The two counts sit on either side of the bound: 10,000 rows pass without a box, and
        // 10,001 is the first count that asks.
        QTest::newRow("10,000: no question") << 10000 << true << 0 << QString() << true;
        // Formatted with the default locale, so the expected text carries whatever group separator
        // the running system uses.
        QTest::newRow("10,001 refused") << 10001 << true << int(QMessageBox::No)
                                        << QLocale().toString(10001) << false;
        QTest::newRow("10,001 confirmed") << 10001 << true << int(QMessageBox::Yes)
                                          << QLocale().toString(10001) << true;
        // An answer of 0 together with a box text marks a message without a Yes/No choice. The
        // dialog still closes as accepted, with no rows.
        QTest::newRow("nothing selected") << 5 << false << 0 << "No Vorlets match the selection." << true;
    }
    void rowCountQuestions() {
        QFETCH(int, count);
        QFETCH(bool, all);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(bool, accepted);
        ShellFixture world;
        if (answer) world.boxes.Answer(QMessageBox::StandardButton(answer));
        if (!answer && !box.isEmpty()) world.boxes.AnswerAllWithFirstButton();
        ListWorld list(static_cast<size_t>(count));
        ExportToFilesDlg dlg(&list.view, nullptr);
        Child<QRadioButton>(&dlg, all ? "radioButton_AllItems" : "radioButton_SelectedItems")->click();
        QSignalSpy finished(&dlg, &QDialog::finished);
        PressOk(dlg, "radioButton_SaveAll", world.Path(QStringLiteral("data")));
        QCOMPARE(finished.count(), accepted ? 1 : 0);
        if (box.isEmpty()) {
            QVERIFY(world.boxes.Seen().empty());
        } else {
            QVERIFY(!world.boxes.Seen().empty());
            // Looks for a part of the text, because the question row supplies just the number. The
            // full text is printed on failure.
            QVERIFY2(world.boxes.Seen().back().text.contains(box), qPrintable(world.boxes.Seen().back().text));
        }
        if (accepted) QCOMPARE(dlg.Rows().size(), all ? size_t(count) : size_t{0});
    }

    // The chosen rows follow the selection.
    void selectedRowsOnly() {
        ShellFixture world;
        ListWorld list(4);
        // Row 2 is selected before row 0, and the rows are expected back in that order, 2 then 0,
        // not in list order.
        list.view.selectionModel()->select(list.view.Model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list.view.selectionModel()->select(list.view.Model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ExportToFilesDlg dlg(&list.view, nullptr);
        PressOk(dlg, "radioButton_SaveAll", world.Path(QStringLiteral("data")));
        QCOMPARE(dlg.Rows().size(), size_t{2});
        QCOMPARE(dlg.Rows()[0].id, list.rows[2].id);
        QCOMPARE(dlg.Rows()[1].id, list.rows[0].id);
    }

    // Stored names that would lead out of the folder or name no single file are refused and
    // counted; the export goes on with the next object. (An empty name cannot be stored in
    // the tag columns; only a handle's own list holds one, which the engine's tests cover.)
    void refusedNamesAreCounted_data() {
        QTest::addColumn<QString>("pathTag");  // "-": none
        QTest::addColumn<QString>("nameTag");
        QTest::addColumn<bool>("keepPath");
        QTest::addColumn<QString>("lands");  // relative to the folder; empty: refused
        QTest::newRow("path ../x") << "../x" << "-" << true << "";
        // Goes down one level and up two, so it ends one level above the folder although it starts
        // with a harmless part.
        QTest::newRow("path a/../../b") << "a/../../b" << "-" << true << "";
        QTest::newRow("name a/b") << "-" << "a/b" << false << "";
        QTest::newRow("name ..") << "-" << ".." << false << "";
        // The leading slash does not make the target absolute: the path is placed below the
        // folder. It already includes the file name, so the name tag is not appended to it.
        QTest::newRow("original path") << "/data/x/f.txt" << "f.txt" << true << "data/x/f.txt";
        // The same climbing path as in the first row does no harm here, because without keepPath
        // the worker goes by the name.
        QTest::newRow("path ignored, name used") << "../x" << "n.txt" << false << "n.txt";
    }
    void refusedNamesAreCounted() {
        QFETCH(QString, pathTag);
        QFETCH(QString, nameTag);
        QFETCH(bool, keepPath);
        QFETCH(QString, lands);
        FilePodWorld w;
        QVERIFY(w.pod);
        // Named strings keep the c_str() pointers passed to Store valid during the call;
        // temporaries made in a separate statement would be gone.
        const std::string path = pathTag.toStdString(), name = nameTag.toStdString();
        const VorletRecord tagged = w.Store("payload", pathTag == "-" ? nullptr : path.c_str(),
                                            nameTag == "-" ? nullptr : name.c_str());
        // Stands after the tagged object in the export, so its file proves that the worker went on
        // after a refusal. With neither tag set, it is written under the text of its ID.
        const VorletRecord plain = w.Store("plain", nullptr, nullptr);
        QVERIFY(tagged.id != 0 && plain.id != 0);
        const ExportTotals totals = w.Export({tagged, plain}, keepPath, true);
        QCOMPARE(totals.exported, lands.isEmpty() ? 1u : 2u);
        QCOMPARE(totals.errors, lands.isEmpty() ? 1u : 0u);
        QCOMPARE(ReadAll(w.out + "/" + VorletIdToText(plain.id)), std::string("plain"));
        if (!lands.isEmpty()) QCOMPARE(ReadAll(w.out + "/" + lands.toStdString()), std::string("payload"));
        // Catches a refused object written under some other name inside the folder, which reading
        // the expected files would miss.
        QCOMPARE(FilesBelow(w.out), lands.isEmpty() ? size_t{1} : size_t{2});
        QCOMPARE(FilesBelow(w.podDir.Path()), size_t{1});  // only the pod: nothing escaped beside it
    }

    // A dropped file comes back byte for byte below the folder in its original path; a
    // second export finds it there and leaves it alone.
    void importedFileComesBackInItsOriginalPath() {
        FilePodWorld w;
        QVERIFY(w.pod);
        TempFolder tree;
        // Three whole blocks and a partial fourth, so the export must join blocks and cut the last
        // one to the stored length.
        std::string content(3 * kBlockSize + 123, '\0');
        // i * 131 alone would repeat every 256 bytes; the i / 7 term shifts the pattern, so
        // misplaced data does not look right by chance. At i = 7 the value is (917 + 1) & 0xFF =
        // 150.
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
        const std::string original = tree.File("data/x/f.txt");
        WriteAll(original, content);
        FileImportDefinition zone;
        FileImporter importer(w.pod.get(), "Inbox", zone);
        // The folder is dropped, not the file, so the importer has to descend to data/x/f.txt. The
        // counts are read once Run has returned.
        importer.Run({tree.File("data")}, nullptr);
        QCOMPARE(importer.Counts().fileObjects.load(), 1u);
        std::vector<VorletRecord> members;
        QVERIFY(w.pod->GetSetRecords(importer.ImportListId(), members));
        std::vector<VorletRecord> files;
        // Turns the members of the import list into the records of type File to be exported, which
        // must be exactly the one imported file.
        w.pod->CollectExportRecords(members, files, VorletTypes::File);
        QCOMPARE(files.size(), size_t{1});

        ExportTotals first = w.Export(files, true, true);
        QCOMPARE(first.exported, 1u);
        QCOMPARE(first.errors, 0u);
        const std::string back = w.out + original;  // original is absolute
        QVERIFY(ReadAll(back) == content);

        // Writes different content over the exported file. With the old bytes in place, an
        // overwrite by the second export would go unnoticed.
        WriteAll(back, "changed by the user");
        ExportTotals second = w.Export(files, true, true);
        // A target that already exists counts as an error and not as an export.
        QCOMPARE(second.exported, 0u);
        QCOMPARE(second.errors, 1u);
        QCOMPARE(ReadAll(back), std::string("changed by the user"));
    }

    // Through the tab: the worker reports its totals in the done text and ends on its own.
    void tabReportsTheDoneText() {
        FilePodWorld w;
        QVERIFY(w.pod);
        const VorletRecord good = w.Store("abc", nullptr, "good.txt");
        const VorletRecord climbing = w.Store("def", "../../x", nullptr);
        // The pod is passed as a plain pointer and stays owned by w, which is declared earlier and
        // so outlives the domain and the tab.
        Domain domain(nullptr, QStringLiteral("Local"), QStringLiteral("Disk"), QString(), nullptr, w.pod.get());
        // The tab takes the address of this pointer, so the variable is declared before the tab
        // and lives longer.
        Domain* slot = &domain;
        OwnerTab tab(&slot);
        // The same object is listed twice on purpose. The first good.txt is written, the climbing
        // path is refused, and the second good.txt finds its file already there, which makes 1
        // export and 2 errors.
        ExportToFiles(tab, {good, climbing, good}, w.out, true, true, false);
        // The waiting macro runs the event loop, which the worker's report needs in order to reach
        // the widgets in this thread.
        QTRY_COMPARE_WITH_TIMEOUT(tab.bar.format(), QStringLiteral("Exported 1 Vorlets with 2 errors."), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(tab.time.text().startsWith(" Time: "), 5000);
        QCOMPARE(ReadAll(w.out + "/good.txt"), std::string("abc"));
        tab.cancel.click();  // ends the wait before the controls hide
        // The worker has to leave the set on its own; the tab's destructor would otherwise join it
        // and hide that it had not.
        QTRY_COMPARE_WITH_TIMEOUT(tab.controls.workers.Count(), size_t{0}, 10000);
    }

    // "Ignore any that were not imported" leaves out the objects without an original path and
    // counts them in the done text; "save any that were not imported" writes them into the
    // folder under their names.
    void notImportedSkippedOrSaved_data() {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("done");
        // Of the three objects only the first has a path tag, so ignoring leaves 1 export and 2
        // skipped, while saving writes all 3 and the done text has no sentence about skipping.
        QTest::newRow("ignore") << true
                                << "Exported 1 Vorlets with 0 errors. Skipped 2 Vorlets that were not imported.";
        QTest::newRow("save to the folder") << false << "Exported 3 Vorlets with 0 errors.";
    }
    void notImportedSkippedOrSaved() {
        QFETCH(bool, skip);
        QFETCH(QString, done);
        FilePodWorld w;
        QVERIFY(w.pod);
        // The path is just a tag value here; no such file is needed on disk.
        const VorletRecord imported = w.Store("from disk", "/home/u/a.txt", "a.txt");
        const VorletRecord named = w.Store("named", nullptr, "b.txt");
        const VorletRecord bare = w.Store("bare", nullptr, nullptr);
        Domain domain(nullptr, QStringLiteral("Local"), QStringLiteral("Disk"), QString(), nullptr, w.pod.get());
        Domain* slot = &domain;
        OwnerTab tab(&slot);
        ExportToFiles(tab, {imported, named, bare}, w.out, true, true, skip);
        QTRY_COMPARE_WITH_TIMEOUT(tab.bar.format(), done, 20000);
        QCOMPARE(ReadAll(w.out + "/home/u/a.txt"), std::string("from disk"));
        QCOMPARE(fs::exists(w.out + "/b.txt"), !skip);
        QCOMPARE(fs::exists(w.out + "/" + VorletIdToText(bare.id)), !skip);
        QCOMPARE(FilesBelow(w.out), skip ? size_t{1} : size_t{3});
        // Runs again into the same folder. When skipping, the two objects without a path are
        // skipped once more and the imported one meets its file: 2 skipped, 1 error. When saving,
        // all three meet their files: 0 skipped, 3 errors.
        const ExportTotals totals = w.Export({imported, named, bare}, true, true, skip);
        QCOMPARE(totals.skipped, skip ? 2u : 0u);  // the written ones are never overwritten
        QCOMPARE(totals.errors, skip ? 1u : 3u);
        tab.cancel.click();
        QTRY_COMPARE_WITH_TIMEOUT(tab.controls.workers.Count(), size_t{0}, 10000);
    }

    // Without a pod the worker ends at once and reports nothing.
    void noPodNoReport() {
        // The slot itself exists but points to no domain, which is how the export finds itself
        // without a pod.
        Domain* none = nullptr;
        OwnerTab tab(&none);
        // A marker text, so that any report would be seen as a change of the format.
        tab.bar.setFormat(QStringLiteral("before"));
        ExportToFiles(tab, {VorletRecord{}}, "/nonexistent", true, true, false);
        QTRY_COMPARE_WITH_TIMEOUT(tab.controls.workers.Count(), size_t{0}, 10000);
        // The worker may be gone while something it posted is still queued. Delivering pending
        // events first keeps the next check from passing too early.
        QCoreApplication::processEvents();
        QCOMPARE(tab.bar.format(), QStringLiteral("before"));
    }
};

// The moc output has to be included below because classes with Q_OBJECT are defined in this source
// file and not in a header.
VB_APP_TEST(ExportToFilesTest)
#include "ExportToFilesTest.moc"
