// The table import dialog: its starting states and getters, the files list and the
// classification of unknown suffixes, table-name codes at a fixed clock, delimiters, the
// checks on OK, the file check, the definition edit and the file peek.

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QtTest>

#include "AppTests.h"
#include "BoxScript.h"
#include "ModalDriver.h"
#include "app/common/BigTextDlg.h"
#include "engine/database/TableDefinition.h"
#include "import_export/table_load/ImportSideDlgs.h"
#include "support/TempFolder.h"
#include "ui/database_dialogs/definitions/DefinitionWorld.h"
#include "ui/database_dialogs/definitions/EditDBDefinitionDlg.h"
#include "ui/database_dialogs/rows/CreateDBTableDlg.h"

using DefinitionWorld::Child;
using DefinitionWorld::Press;

namespace {

// Builds the dialog with a fixed title and the shared type names, so a test passes only what it
// varies. The defaults give no definition and no pod, which leaves the edit button disabled.
std::unique_ptr<CreateDBTableDlg> Dialog(const QStringList& paths,
                                         const QString& name = QStringLiteral("T"),
                                         VorletID definition = 0, Pod* pod = nullptr) {
    return std::make_unique<CreateDBTableDlg>(QStringLiteral("Create Table from definition:  D"),
                                              name, paths, definition, pod,
                                              DefinitionWorld::TypeNames());
}

// True only when the file opens and takes every byte. There is no text mode, so line ends such as
// "\r\n" reach the disk unchanged, and the QFile destructor flushes and closes before a caller
// reads the file.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A file that cannot be opened also gives an empty array, so callers should compare with non-empty
// content to tell the two apart.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Enabled as far as the dialog's own switches go, whatever the "Import Data" group says.
bool SwitchedOn(QWidget* dialog, const char* name) {
    // isEnabledTo asks whether the widget would be enabled if the group were. A control that is
    // grey only because the group is unchecked still counts as on; one disabled explicitly does
    // not.
    return Child<QWidget>(dialog, name)
        ->isEnabledTo(Child<QGroupBox>(dialog, "groupBox_importData"));
}

// These are expected to be on while files are the source and off while the clipboard is.
const char* const kFileControls[] = {"pushButton_browse", "comboBox_files", "pushButton_peekFiles",
                                     "checkBox_combineFiles", "checkBox_skipFirstLine"};
// The exact opposite of the file controls: on only for the clipboard source.
const char* const kClipboardControls[] = {"label_clipboardFormat", "comboBox_clipboardFormat",
                                          "pushButton_peekClipboard"};
// These follow the "Limit Rows" check box, whichever source is chosen.
const char* const kLimitControls[] = {"label_firstRow",  "spinBox_firstRow", "label_lastRow",
                                      "spinBox_lastRow", "label_maxRows",    "spinBox_maxRows"};

}  // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row of
// that table. A failed QCOMPARE or QVERIFY returns from the slot at once, so anything that must be
// undone belongs in cleanup or a destructor.
class CreateDBTableDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every test and every data row, also after a failed one. The clock
    // is static, so a fixed one left behind would reach the tests that follow.
    void cleanup() { CreateDBTableDlg::SetClock({}); }

    // Three list sizes are enough: none selects the clipboard, one selects files without
    // combining, and two also turns combining on.
    void startingStatesAndGetters_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("no path") << QStringList();
        QTest::newRow("one path") << QStringList{"/data/a.csv"};
        QTest::newRow("two paths") << QStringList{"/data/a.csv", "/data/b.json"};
    }
    void startingStatesAndGetters() {
        QFETCH(QStringList, paths);
        BoxScript boxes;
        auto dialog = Dialog(paths, QStringLiteral("Orders"));
        // Nearly every expected starting state below follows from this one flag: paths given means
        // files as the source and import switched on.
        const bool files = !paths.isEmpty();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Create Table from definition:  D"));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QVERIFY(!Child<QPushButton>(dialog.get(), "pushButton_editDefinition")->isEnabled());
        QCOMPARE(Child<QLineEdit>(dialog.get(), "lineEdit_name")->text(), QStringLiteral("Orders"));
        QCOMPARE(Child<QRadioButton>(dialog.get(), "radioButton_files")->isChecked(), files);
        for (const char* name : kFileControls) QCOMPARE(SwitchedOn(dialog.get(), name), files);
        for (const char* name : kClipboardControls)
            QCOMPARE(SwitchedOn(dialog.get(), name), !files);
        for (const char* name : kLimitControls) QVERIFY(!SwitchedOn(dialog.get(), name));
        // The delimiter field starts disabled, yet GetNameDelimiter below still returns its
        // default "=".
        QVERIFY(!SwitchedOn(dialog.get(), "lineEdit_fieldNameDelimiter"));
        // Without files the group is unchecked and everything in it inactive.
        QCOMPARE(Child<QCheckBox>(dialog.get(), "checkBox_skipNonconformingRows")->isEnabled(),
                 files);

        QCOMPARE(dialog->GetImportData(), files);
        QCOMPARE(dialog->GetFromClipboard(), !files);
        QCOMPARE(dialog->GetClipboardFormat(), 2);
        QCOMPARE(dialog->GetFiles(), paths);
        // Combining is preset only for more than one path: one path gives false, two give true.
        QCOMPARE(dialog->GetCombineFiles(), paths.size() > 1);
        QVERIFY(!dialog->GetSkipFirstLine());
        QVERIFY(!dialog->GetLimitRows());
        // One comparison covers all three limits, which read 0 while "Limit Rows" is unchecked.
        QCOMPARE(dialog->GetFirstRow() + dialog->GetLastRow() + dialog->GetMaxRows(), 0);
        QVERIFY(!dialog->GetSkipNonconformingRows());
        QVERIFY(!dialog->GetAddColumns());
        QCOMPARE(dialog->GetColumnDelimiter(), QStringLiteral(","));
        QVERIFY(!dialog->GetCheckColumnNames());
        QCOMPARE(dialog->GetNameDelimiter(), QStringLiteral("="));
        QVERIFY(dialog->GetErrorFile().isEmpty() && dialog->GetRejectFile().isEmpty());
        QVERIFY(dialog->GetRejectTable().isEmpty());
        QVERIFY(!dialog->GetTruncateErrorFile() && !dialog->GetTruncateRejectFile());
        // A name without codes comes back as it is, even for index 0 with an empty file list.
        QCOMPARE(dialog->GetTableName(0), QStringLiteral("Orders"));

        // The order of the entries matters as much as their text, because the getter's number
        // depends on the selected position.
        QStringList formats;
        auto* formatBox = Child<QComboBox>(dialog.get(), "comboBox_clipboardFormat");
        for (int i = 0; i < formatBox->count(); ++i) formats << formatBox->itemText(i);
        QCOMPARE(formats, (QStringList{"CSV", "Json", "Json Lines", "HTML", "XML"}));
        // The getter's number is not the raw combo index: selecting index 4, "XML", must read as
        // 5.
        formatBox->setCurrentIndex(4);
        QCOMPARE(dialog->GetClipboardFormat(), 5);

        // The user switches the source; the controls follow.
        Child<QRadioButton>(dialog.get(), files ? "radioButton_clipboard" : "radioButton_files")
            ->setChecked(true);
        // Checking one radio button unchecks the other, so both expectations are now the reverse
        // of those at the start. With one path, for example, the file controls go off and the
        // clipboard controls come on.
        for (const char* name : kFileControls) QCOMPARE(SwitchedOn(dialog.get(), name), !files);
        for (const char* name : kClipboardControls) QCOMPARE(SwitchedOn(dialog.get(), name), files);
        QVERIFY(boxes.Seen().empty());
    }

    // Starts with no paths, so the clipboard stays the source throughout. The file options must
    // still be reported as checked, since their getters do not depend on the source.
    void switchedGettersFollowTheControls() {
        auto dialog = Dialog({});
        // Without paths the group starts unchecked, and GetImportData is expected to be true
        // further down.
        Child<QGroupBox>(dialog.get(), "groupBox_importData")->setChecked(true);
        for (const char* name :
             {"checkBox_skipFirstLine", "checkBox_combineFiles", "checkBox_skipNonconformingRows",
              "checkBox_addColumns", "checkBox_fieldNameCheck", "checkBox_truncateErrorFile",
              "checkBox_truncateRejectFile", "checkBox_limitRows"})
            Child<QCheckBox>(dialog.get(), name)->setChecked(true);
        for (const char* name : kLimitControls) QVERIFY(SwitchedOn(dialog.get(), name));
        Child<QSpinBox>(dialog.get(), "spinBox_firstRow")->setValue(3);
        // QSpinBox clamps a value to its maximum, which is 99 unless set. Reading this number back
        // shows that the range was widened far enough.
        Child<QSpinBox>(dialog.get(), "spinBox_lastRow")->setValue(999999999);
        Child<QSpinBox>(dialog.get(), "spinBox_maxRows")->setValue(7);
        Child<QLineEdit>(dialog.get(), "lineEdit_fieldNameDelimiter")->setText(QStringLiteral(":"));
        Child<QLineEdit>(dialog.get(), "lineEdit_errorFile")->setText(QStringLiteral("e"));
        Child<QLineEdit>(dialog.get(), "lineEdit_rejectFile")->setText(QStringLiteral("r"));
        Child<QLineEdit>(dialog.get(), "lineEdit_rejectTable")->setText(QStringLiteral("Rejects"));
        QVERIFY(dialog->GetImportData());
        QVERIFY(dialog->GetSkipFirstLine() && dialog->GetCombineFiles() &&
                dialog->GetSkipNonconformingRows());
        QVERIFY(dialog->GetAddColumns() && dialog->GetCheckColumnNames());
        QVERIFY(dialog->GetTruncateErrorFile() && dialog->GetTruncateRejectFile());
        QCOMPARE(dialog->GetFirstRow(), 3);
        QCOMPARE(dialog->GetLastRow(), 999999999);
        QCOMPARE(dialog->GetMaxRows(), 7);
        QCOMPARE(dialog->GetNameDelimiter(), QStringLiteral(":"));
        QCOMPARE(dialog->GetErrorFile(), QStringLiteral("e"));
        QCOMPARE(dialog->GetRejectFile(), QStringLiteral("r"));
        QCOMPARE(dialog->GetRejectTable(), QStringLiteral("Rejects"));
    }

    // Browsing starts in the home folder with the import filter; csv, JSON and jsonl are
    // listed at once, xml and txt offered for classification.
    void browsedFilesListedOrClassified_data() {
        QTest::addColumn<bool>("treatAsCsv");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("listed");
        // The upper-case suffix in "b.JSON" checks that known suffixes are recognised whatever
        // their case.
        const QStringList known{"/d/a.csv", "/d/b.JSON", "/d/c.jsonl"};
        // Files accepted as CSV are added after the known ones, so the expected list is a plain
        // concatenation.
        QTest::newRow("accepted as CSV")
            << true << true << (known + QStringList{"/d/d.xml", "/d/e.txt"});
        // OK with the box unchecked drops the unknown files, and so does Cancel with the box
        // checked in the next row. Only both together add them.
        QTest::newRow("accepted unchecked") << false << true << known;
        QTest::newRow("cancelled") << true << false << known;
    }
    void browsedFilesListedOrClassified() {
        QFETCH(bool, treatAsCsv);
        QFETCH(bool, accept);
        QFETCH(QStringList, listed);
        BoxScript boxes;
        auto dialog = Dialog({});
        Child<QGroupBox>(dialog.get(), "groupBox_importData")->setChecked(true);
        Child<QRadioButton>(dialog.get(), "radioButton_files")->setChecked(true);
        Ui::FileDialogRequest asked;
        // Stands in for the real file dialog: it keeps the request for the checks below and
        // returns five paths. None of them has to exist, as browsing only looks at the names.
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest& request) {
            asked = request;
            return QStringList{"/d/a.csv", "/d/b.JSON", "/d/c.jsonl", "/d/d.xml", "/d/e.txt"};
        });
        QStringList offered;
        // The driver must exist before the button is pressed, because the press does not return
        // until the modal classification dialog has been closed from in here.
        TypedModalDriver<ClassifyCsvFilesDlg> classify([&](ClassifyCsvFilesDlg* d) {
            auto* list = Child<QListWidget>(d, "listWidget_Files");
            for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
            Child<QCheckBox>(d, "checkBox_treatAsCsv")->setChecked(treatAsCsv);
            Press(d, accept ? "okButton" : "cancelButton");
        });
        Press(dialog.get(), "pushButton_browse");
        QVERIFY(classify.Done());
        QCOMPARE(asked.kind, Ui::FileDialogKind::OpenFiles);
        QCOMPARE(asked.caption, QStringLiteral("Create a table by importing a data file"));
        QCOMPARE(asked.folder, QDir::homePath());
        QCOMPARE(asked.filter, QStringLiteral("CSV (*.csv);;Json (*.json);;XML (*.xml);;XLS "
                                              "(*.xls);;XLSX (*.xlsx);;HTML (*.html)"));
        // Only the two unknown suffixes may be offered; the known three must not appear in the
        // classification list.
        QCOMPARE(offered, (QStringList{"/d/d.xml", "/d/e.txt"}));
        QCOMPARE(dialog->GetFiles(), listed);
    }

    void cancelledBrowseAddsNothing() {
        BoxScript boxes;
        auto dialog = Dialog({"/d/a.csv"});
        // An empty answer is what cancelling looks like to the dialog. The path already listed
        // must survive it.
        Ui::SetFileDialogAnswerer([](const Ui::FileDialogRequest&) { return QStringList(); });
        Press(dialog.get(), "pushButton_browse");
        QCOMPARE(dialog->GetFiles(), QStringList{"/d/a.csv"});
    }

    void tableNameCodesAtAFixedClock_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        // The file name code uses the part before the first dot, so "q1.sales.csv" gives "q1" and
        // not "q1.sales".
        QTest::newRow("file and time")
            << "%F-%h%m%s" << QStringList{"/data/q1.sales.csv"} << 0 << "q1-235958";
        QTest::newRow("year twice") << "%Y%Y" << QStringList() << 0 << "20252025";
        // Codes are case-sensitive: %M is the month and %m the minute, while %f and %y are no
        // codes and stay in the text.
        QTest::newRow("date, lower-case codes stay")
            << "%F_%Y-%M-%D %f%y" << QStringList{"/x/orders.2023.csv"} << 0
            << "orders_2025-12-31 %f%y";
        // %F is replaced before the month code. "%F" first becomes "sales%M", and the %M that came
        // from the file name then turns into 12.
        QTest::newRow("base name holding a code")
            << "%F" << QStringList{"/d/sales%M.csv"} << 0 << "sales12";
        QTest::newRow("second file") << "%F" << QStringList{"/d/a.csv", "/d/b.csv"} << 1 << "b";
        // An index beyond the list, like an empty list, makes %F an empty string, so "t%F" leaves
        // just "t".
        QTest::newRow("index past the list") << "t%F" << QStringList{"/d/a.csv"} << 1 << "t";
        QTest::newRow("clipboard source") << "%F%D" << QStringList() << 0 << "31";
    }
    void tableNameCodesAtAFixedClock() {
        QFETCH(QString, name);
        QFETCH(QStringList, paths);
        QFETCH(int, index);
        // Month 12, day 31, hour 23, minute 59 and second 58 all differ, so two codes that were
        // mixed up would show in the result.
        CreateDBTableDlg::SetClock(
            [] { return QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58)); });
        auto dialog = Dialog(paths, name);
        QTEST(dialog->GetTableName(index), "expected");
    }

    void columnDelimiters_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("delimiter");
        // An empty field falls back to the comma instead of giving an empty delimiter.
        QTest::newRow("empty") << ""
                               << ",";
        // The bracketed names are matched without regard to case.
        QTest::newRow("<tAb>") << "<tAb>"
                               << "\t";
        QTest::newRow("<space>") << "<space>"
                                 << " ";
        QTest::newRow("<Comma>") << "<Comma>"
                                 << ",";
        QTest::newRow("bar") << "|"
                             << "|";
        QTest::newRow("two colons") << "::"
                                    << "::";
        // The text is not trimmed. If it were, a single blank would become empty and turn into a
        // comma.
        QTest::newRow("one blank") << " "
                                   << " ";
        // A bracketed name counts only when it is the whole text; with a trailing blank it is
        // taken literally.
        QTest::newRow("<TAB> and a blank") << "<TAB> "
                                           << "<TAB> ";
    }
    void columnDelimiters() {
        QFETCH(QString, typed);
        auto dialog = Dialog({});
        Child<QLineEdit>(dialog.get(), "lineEdit_fieldDelimiter")->setText(typed);
        QTEST(dialog->GetColumnDelimiter(), "delimiter");
    }

    void okChecksLimitsAndOutputs_data() {
        QTest::addColumn<bool>("limit");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // The data function runs before the test has made its temporary folder, so the rows hold a
        // marker that is swapped for the real path later.
        QTest::addColumn<QString>("errorFile");  // "FOLDER": an existing folder
        QTest::addColumn<QString>("rejectFile");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::newRow("first 5 last 4") << true << 5 << 4 << ""
                                        << ""
                                        << "Limit Rows";
        // A last row of 0 does not mean "no end" here: 10 is greater than 0, so it is refused like
        // 5 and 4.
        QTest::newRow("first 10 last 0") << true << 10 << 0 << ""
                                         << ""
                                         << "Limit Rows";
        // Equal values pass, as only a last row below the first is refused.
        QTest::newRow("zeros pass") << true << 0 << 0 << ""
                                    << ""
                                    << "";
        // The same 5 and 4 pass when the limit is unchecked, and the getters then return 0 instead
        // of the values left in the spin boxes.
        QTest::newRow("unchecked with values") << false << 5 << 4 << ""
                                               << ""
                                               << "";
        QTest::newRow("error file is a folder") << false << 0 << 0 << "FOLDER"
                                                << ""
                                                << "Error File";
        QTest::newRow("reject file is a folder") << false << 0 << 0 << ""
                                                 << "FOLDER"
                                                 << "Reject File";
    }
    void okChecksLimitsAndOutputs() {
        QFETCH(bool, limit);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, errorFile);
        QFETCH(QString, rejectFile);
        QFETCH(QString, refusal);
        TempFolder folder;
        // An empty name yields the path of the temporary folder itself, which exists and can never
        // be opened as an output file.
        const QString existingFolder = QString::fromStdString(folder.File(""));
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        auto dialog = Dialog({"/d/a.csv"});
        // A refusal is recognised by the dialog still being visible, which needs it to be shown
        // first.
        dialog->show();
        Child<QSpinBox>(dialog.get(), "spinBox_firstRow")->setValue(first);
        Child<QSpinBox>(dialog.get(), "spinBox_lastRow")->setValue(last);
        Child<QSpinBox>(dialog.get(), "spinBox_maxRows")->setValue(3);
        Child<QCheckBox>(dialog.get(), "checkBox_limitRows")->setChecked(limit);
        Child<QLineEdit>(dialog.get(), "lineEdit_errorFile")
            ->setText(errorFile == "FOLDER" ? existingFolder : "");
        Child<QLineEdit>(dialog.get(), "lineEdit_rejectFile")
            ->setText(rejectFile == "FOLDER" ? existingFolder : "");
        Press(dialog.get(), "okButton");
        if (refusal.isEmpty()) {
            QVERIFY(boxes.Seen().empty());
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QCOMPARE(dialog->GetFirstRow(), limit ? first : 0);
            QCOMPARE(dialog->GetLastRow(), limit ? last : 0);
            QCOMPARE(dialog->GetMaxRows(), limit ? 3 : 0);
            return;
        }
        QVERIFY(dialog->isVisible());
        // Exactly one box may appear, with the refused check as its title.
        QCOMPARE(boxes.Titles(), QStringList{refusal});
        const QString text =
            refusal == "Limit Rows"   ? "Last Row must be greater or equal to First Row."
            : refusal == "Error File" ? "The error file specified cannot be created."
                                      : "The reject file specified cannot be created.";
        QCOMPARE(boxes.Seen()[0].text, text);
        QCOMPARE(boxes.Seen()[0].icon, QMessageBox::Information);
        Press(dialog.get(), "cancelButton");
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // Cancel runs none of the checks: the bad values are still in the fields, yet no second
        // box appears.
        QCOMPARE(boxes.Seen().size(), size_t(1));
    }

    void canCreateFile() {
        TempFolder folder;
        const QString root = QString::fromStdString(folder.File(""));
        // An empty path means that no such file is wanted, so it passes.
        QVERIFY(CreateDBTableDlg::CanCreateFile(QString()));
        QVERIFY(!CreateDBTableDlg::CanCreateFile(root));  // an existing folder

        const QString nested = root + QStringLiteral("/new/deeper/errors.txt");
        QVERIFY(CreateDBTableDlg::CanCreateFile(nested));
        QVERIFY(QFileInfo(root + QStringLiteral("/new/deeper")).isDir());  // the folders stay
        QVERIFY(!QFileInfo::exists(nested));                               // the file does not

        const QString existing = root + QStringLiteral("/kept.txt");
        QVERIFY(WriteFile(existing, "keep me"));
        // The check may not truncate a file that is already there, hence the comparison of its
        // content afterwards.
        QVERIFY(CreateDBTableDlg::CanCreateFile(existing));
        QCOMPARE(ReadFile(existing), QByteArray("keep me"));

        // Below a regular file nothing can be made, whoever runs the test (root included).
        QVERIFY(!CreateDBTableDlg::CanCreateFile(existing + QStringLiteral("/x.log")));
        QVERIFY(!CreateDBTableDlg::CanCreateFile(existing + QStringLiteral("/sub/x.log")));
        // A failed check must not leave a folder behind, nor replace the regular file that stands
        // in its way.
        QVERIFY(!QFileInfo::exists(existing + QStringLiteral("/sub")));
        QVERIFY(QFileInfo(existing).isFile());
    }

    void editDefinitionSavesOnlyWhenAccepted_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }
    void editDefinitionSavesOnlyWhenAccepted() {
        QFETCH(bool, accept);
        // A file pod: the definition is read back after the pod is reopened.
        DefinitionWorld::FilePod pod;
        QVERIFY(pod);
        VorletID id = 0;
        {
            Database::TableDefinition definition("Orders");
            // The column's number, 1, sits in the low 32 bits and its type code starts at bit 32.
            // The code is widened to 64 bits first, since shifting an int by 32 is undefined.
            QVERIFY(definition.AddColumn(
                ColumnRecord(1 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32), "Name"),
                0xFFFF));
            QVERIFY(definition.Save(pod.get()));
            id = definition.GetId();
        }
        BoxScript boxes;
        {
            // The inner block destroys the dialog before the pod it points to is reopened below.
            auto dialog = Dialog({}, QStringLiteral("Orders"), id, pod.get());
            QVERIFY(Child<QPushButton>(dialog.get(), "pushButton_editDefinition")->isEnabled());
            QString shownName;
            TypedModalDriver<EditDBDefinitionDlg> editor([&](EditDBDefinitionDlg* d) {
                auto* name = Child<QLineEdit>(d, "lineEdit_DefinitionName");
                shownName = name->text();
                // The name is changed in both rows, so the cancelled one shows that an edit really
                // is thrown away.
                name->setText(QStringLiteral("Renamed"));
                Press(d, accept ? "okButton" : "cancelButton");
            });
            Press(dialog.get(), "pushButton_editDefinition");
            QVERIFY(editor.Done());
            QCOMPARE(shownName, QStringLiteral("Orders"));
        }
        QVERIFY(boxes.Seen().empty());
        QVERIFY(pod.Reopen());
        // The pod pointer is fetched anew after the reopen rather than kept from before it.
        Database::TableDefinition reread(id, pod.get());
        QCOMPARE(QString::fromStdString(reread.Name()),
                 accept ? QStringLiteral("Renamed") : QStringLiteral("Orders"));
        std::vector<ColumnRecord> columns;
        QVERIFY(reread.GetColumns(&columns));
        // Saving under a new name must neither lose nor double the definition's column.
        QCOMPARE(columns.size(), size_t(1));
    }

    void editDefinitionWithoutPodDoesNothing() {
        BoxScript boxes;
        // The id is not 0 but there is no pod to load it from, so the editor must not open.
        auto dialog = Dialog({}, QStringLiteral("T"), 77, nullptr);
        TypedModalDriver<EditDBDefinitionDlg> editor([](EditDBDefinitionDlg*) {});
        Press(dialog.get(), "pushButton_editDefinition");
        QVERIFY(!editor.Ran());
    }

    void peekFilesOpensOneViewerPerFile() {
        TempFolder folder;
        const QString a = QString::fromStdString(folder.File("a.csv"));
        const QString b = QString::fromStdString(folder.File("b.csv"));
        QByteArray many;
        // Thirty lines exceed the 25 that the viewer shows, so the cut can be seen.
        for (int i = 1; i <= 30; ++i) many += QByteArray::number(i) + "\n";
        QVERIFY(WriteFile(a, many));
        QVERIFY(WriteFile(b, "x,y\r\n"));
        BoxScript boxes;
        auto dialog = Dialog({a, b});
        QStringList titles, texts;
        auto record = [&](BigTextDlg* d) {
            titles << d->windowTitle();
            texts << d->TextBrowser()->toPlainText();
            // Closing the viewer lets the press go on to the next file.
            d->accept();
        };
        // One driver for each expected viewer; both append to the same lists, so the order of the
        // titles is the order of opening.
        TypedModalDriver<BigTextDlg> first(record);
        TypedModalDriver<BigTextDlg> second(record);
        Press(dialog.get(), "pushButton_peekFiles");
        QVERIFY(first.Done() && second.Done());
        QCOMPARE(titles,
                 (QStringList{"First 25 lines of file " + a, "First 25 lines of file " + b}));
        // The text ends in a line break, so splitting leaves an empty last piece; skipping it
        // keeps the count at 25.
        QCOMPARE(texts[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 25);
        // The carriage return is gone from the shown text, while the final line break stays.
        QCOMPARE(texts[1], QStringLiteral("x,y\n"));
    }

    void nameHelpAndClipboardPeek() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        auto dialog = Dialog({});
        Press(dialog.get(), "pushButton_nameHelp");
        QCOMPARE(boxes.Titles(), QStringList{"Table Name"});
        QCOMPARE(boxes.Seen()[0].text,
                 QStringLiteral("Special Characters:\n\n%F = File Name\n%D = Current Day\n%M = "
                                "Month\n%Y = Year\n%h = Hour\n%m = Minute\n%s = Second"));
        // The clipboard is already the source, but without paths the group is unchecked, which
        // keeps the peek button disabled.
        Child<QGroupBox>(dialog.get(), "groupBox_importData")->setChecked(true);
        Press(dialog.get(), "pushButton_peekClipboard");
        // Titles accumulates over the whole test, so the earlier help box is still first in the
        // list.
        QCOMPARE(boxes.Titles(), (QStringList{"Table Name", "Clipboard contents"}));
    }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this source file
// rather than in a header.
VB_APP_TEST(CreateDBTableDlgTest)
#include "CreateDBTableDlgTest.moc"
