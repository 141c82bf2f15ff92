// The import side dialogs as a user meets them: their defaults, Peek opening one viewer
// per selected file, and the classify dialog adding files only with its box checked.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QtTest>
#include <fstream>

#include "app/common/BigTextDlg.h"
#include "import_export/table_load/ImportSideDlgs.h"
#include "ModalDriver.h"
#include "support/TempFolder.h"

// Builds each dialog in memory and checks what its widgets and getters report, finding the widgets
// by object name, so renaming one in a dialog breaks the lookup here. The defaults tests never
// show their dialog: they read it, change a widget and read it again. The tests that run a modal
// dialog set up a driver first, because the call that opens the dialog returns only after it has
// closed. Qt Test runs the private slots on one object, so they share its temporary folder.
class ImportSideDlgsTest : public QObject {
    Q_OBJECT
private:
    TempFolder folder;

    // The temporary stream is destroyed at the end of its statement, so the file is closed before
    // its path is returned. Binary mode keeps line ends such as "\r\n" exactly as given on every
    // platform.
    QString Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder.File(name), std::ios::binary) << bytes;
        return QString::fromStdString(folder.File(name));
    }

private Q_SLOTS:
    void jsonRootDefaults() {
        ChooseJsonRootDlg dialog({"a", "a.b", "c"});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Json Root"));
        auto* combo = dialog.findChild<QComboBox*>("comboBox_jsonRoot");
        QVERIFY(combo);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(dialog.GetRoot(), QStringLiteral("a"));
        combo->setCurrentIndex(1);
        QCOMPARE(dialog.GetRoot(), QStringLiteral("a.b"));
        QCOMPARE(dialog.findChild<QPushButton*>("okButton")->text(), QStringLiteral("Set New Root"));
        QCOMPARE(dialog.findChild<QPushButton*>("cancelButton")->text(), QStringLiteral("Keep Default"));
    }

    void fileMatchingDefaults() {
        FileMatchingDlg dialog(QStringLiteral("/data/in"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("/data/in"));
        QVERIFY(dialog.findChild<QCheckBox*>("checkBox_walkTree")->isChecked());
        QVERIFY(dialog.findChild<QRadioButton*>("radioButton_allFiles")->isChecked());
        QVERIFY(!dialog.findChild<QCheckBox*>("checkBox_applyAll")->isChecked());
        QVERIFY(dialog.LookInSubFolders());
        QVERIFY(!dialog.ApplyToAll());
        QVERIFY(dialog.Pattern().isEmpty());
        // The pattern text alone changes nothing: while the all-files button is checked, Pattern()
        // stays empty. Only the switch to the other radio button below makes it return "*.csv".
        dialog.findChild<QLineEdit*>("lineEdit_filePattern")->setText("*.csv");
        QVERIFY(dialog.Pattern().isEmpty());
        dialog.findChild<QRadioButton*>("radioButton")->click();
        QVERIFY(!dialog.findChild<QRadioButton*>("radioButton_allFiles")->isChecked());
        QCOMPARE(dialog.Pattern(), QStringLiteral("*.csv"));
    }

    void classifyDefaults() {
        ClassifyCsvFilesDlg dialog({"x.dat", "y.txt"});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Classify files"));
        auto* list = dialog.findChild<QListWidget*>("listWidget_Files");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->selectedItems().size(), 2);
        QVERIFY(!dialog.findChild<QCheckBox*>("checkBox_treatAsCsv")->isChecked());
        QVERIFY(dialog.CsvFiles().isEmpty());
    }

    // Qt Test runs classifyAddsOnlyWithItsBox once per row added here; the column names and types
    // must match its QFETCH lines. The last row has the box checked but cancels, so the box alone
    // must not add files.
    void classifyAddsOnlyWithItsBox_data() {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("checked, OK") << true << true << QStringList{"a.dat", "c.dat"};
        QTest::newRow("unchecked, OK") << false << true << QStringList();
        QTest::newRow("checked, Cancel") << true << false << QStringList();
    }

    void classifyAddsOnlyWithItsBox() {
        QFETCH(bool, checked);
        QFETCH(bool, accept);
        QFETCH(QStringList, expected);
        ClassifyCsvFilesDlg dialog({"a.dat", "b.dat", "c.dat"});
        ModalDriver driver([&](QDialog* shown) {
            auto* list = shown->findChild<QListWidget*>("listWidget_Files");
            // Deselects b.dat, so an accepted, checked dialog must return a.dat and c.dat rather
            // than the whole list.
            list->item(1)->setSelected(false);
            shown->findChild<QCheckBox*>("checkBox_treatAsCsv")->setChecked(checked);
            shown->findChild<QPushButton*>(accept ? "okButton" : "cancelButton")->click();
        });
        const int result = dialog.exec();
        QVERIFY(driver.Done());
        QCOMPARE(result, accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dialog.CsvFiles(), expected);
    }

    void peekOpensAViewerPerSelectedFile() {
        // Seven lines exceed the five shown, two.dat has a CRLF and no final line end, and
        // none.dat is never written, yet it must still get a viewer, with empty text.
        const QStringList files = {Write("one.dat", "1\n2\n3\n4\n5\n6\n7\n"), Write("two.dat", "x\r\ny"),
                                   QString::fromStdString(folder.File("none.dat"))};
        ClassifyCsvFilesDlg dialog(files);
        QStringList titles, texts;
        // Title and text are read before accept() closes the viewer.
        auto record = [&](BigTextDlg* viewer) {
            titles << viewer->windowTitle();
            texts << viewer->TextBrowser()->toPlainText();
            viewer->accept();
        };
        // One driver per file, all in place before the click, since the viewers open and close
        // within it.
        TypedModalDriver<BigTextDlg> first(record), second(record), third(record);
        dialog.findChild<QPushButton*>("peekButton")->click();
        QCOMPARE(titles, (QStringList{"First 5 lines of file " + files[0], "First 5 lines of file " + files[1],
                                      "First 5 lines of file " + files[2]}));
        QCOMPARE(texts, (QStringList{"1\n2\n3\n4\n5\n", "x\ny", ""}));
    }
};

QTEST_MAIN(ImportSideDlgsTest)
#include "ImportSideDlgsTest.moc"
