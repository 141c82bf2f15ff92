// Where a new definition comes from: the source choice with its format row, the naming
// dialog with its peek, and the clipboard peek shared by the import dialogs.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QtTest>

#include "AppTests.h"
#include "BoxScript.h"
#include "ModalDriver.h"
#include "app/common/BigTextDlg.h"
#include "support/TempFolder.h"
#include "ui/database_dialogs/definitions/CreateDBDefinitionDlg.h"
#include "ui/database_dialogs/definitions/CreateTableDefinitionDlg.h"
#include "ui/database_dialogs/definitions/DefinitionWorld.h"
#include "ui/database_dialogs/definitions/ShowClipboardContents.h"

using DefinitionWorld::Child;
using DefinitionWorld::Press;

// Drives the definition dialogs and the clipboard peek through their widgets, found by object
// name, and compares the getters, dialog results and message boxes with what is expected. Qt Test
// calls a slot ending in _data first and then runs the slot of the same name once per row, with
// QFETCH reading that row's columns. A dialog is shown only where its visibility is checked;
// elsewhere buttons are clicked on a hidden dialog. BoxScript is created before the press that may
// raise a message box, and its record is read afterwards. The clipboard belongs to the whole
// application, so each test that peeks at it sets its own text first.
class DefinitionSourceDlgsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sourceChoiceFormatRowFollowsClipboardRadio_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<bool>("rowEnabled");
        QTest::addColumn<int>("chosen");  // index of the getter that answers true
        QTest::newRow("file") << "radioButton_CreateFromFile" << false << 0;
        QTest::newRow("clipboard") << "radioButton_CreateFromClipboard" << true << 1;
        QTest::newRow("scratch") << "radioButton_CreateFromScratch" << false << 2;
        QTest::newRow("test definition") << "radioButton_CreateTestDefinition" << false << 3;
    }
    // Starts from the default "From a file" choice, goes through the clipboard radio to the row's
    // radio, then accepts and reads the getters.
    void sourceChoiceFormatRowFollowsClipboardRadio() {
        QFETCH(QString, radio);
        QFETCH(bool, rowEnabled);
        QFETCH(int, chosen);
        CreateTableDefinitionDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Table Definition"));
        QVERIFY(Child<QRadioButton>(&dialog, "radioButton_CreateFromFile")->isChecked());
        QCOMPARE(Child<QRadioButton>(&dialog, "radioButton_CreateFromFile")->text(),
                 QStringLiteral("From a  file"));
        auto* formats = Child<QComboBox>(&dialog, "comboBox_ClipboardFormat");
        QStringList names;
        for (int i = 0; i < formats->count(); ++i) names << formats->itemText(i);
        // The order counts here: the format test below selects by index, and index 3 has to be
        // HTML.
        QCOMPARE(names, (QStringList{"CSV", "Json", "Json Lines", "HTML", "XML"}));
        // From clipboard and back again: the row follows the radio both ways.
        Child<QRadioButton>(&dialog, "radioButton_CreateFromClipboard")->setChecked(true);
        // In the clipboard row this button is already checked, so nothing toggles and the enabled
        // state must come from the line before. In the other rows it takes the check away from the
        // clipboard radio, which has to disable the format row again.
        Child<QRadioButton>(&dialog, radio.toLatin1().constData())->setChecked(true);
        for (const char* name :
             {"label_ClipboardFormat", "comboBox_ClipboardFormat", "pushButton_PeekClipboard"})
            QCOMPARE(Child<QWidget>(&dialog, name)->isEnabled(), rowEnabled);
        Press(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const bool answers[] = {dialog.GetFromFile(), dialog.GetFromClipboard(),
                                dialog.GetFromScratch(), dialog.GetTestDefinition()};
        // Exactly one getter may answer true. With "scratch", chosen is 2, so the answers must be
        // false, false, true, false.
        for (int i = 0; i < 4; ++i) QCOMPARE(answers[i], i == chosen);
        QCOMPARE(dialog.GetClipboardFormat(), 2);  // the list was never touched
    }

    void sourceChoiceFormatIsTheEntrysCode() {
        CreateTableDefinitionDlg dialog;
        Child<QRadioButton>(&dialog, "radioButton_CreateFromClipboard")->setChecked(true);
        // The getter returns a code stored with the entry and not its position: index 3, HTML,
        // must give 9.
        Child<QComboBox>(&dialog, "comboBox_ClipboardFormat")->setCurrentIndex(3);
        QCOMPARE(dialog.GetClipboardFormat(), 9);
        // isHidden() is used because the dialog is not shown: isVisible() would be false for each
        // child, even one that would appear with the dialog.
        QVERIFY(!Child<QWidget>(&dialog, "label_ClipboardFormat")->isHidden());
    }

    void namingStartStates_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sourceControls");
        QTest::newRow("file") << "/data/a.csv"
                              << "a" << true;
        QTest::newRow("clipboard") << "CLIPBOARD"
                                   << "" << true;
        QTest::newRow("no source") << ""
                                   << "Json data" << false;
    }
    // The name passed in must appear unchanged, with or without a source. The template box and the
    // peek button depend on the source alone: an empty one disables both, while a path or the
    // clipboard word enables them.
    void namingStartStates() {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(bool, sourceControls);
        CreateDBDefinitionDlg dialog(source, name, QPoint(40, 50));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Database Table Definition"));
        // Compared before any show(), as a window manager may move a window once it is on screen.
        QCOMPARE(dialog.pos(), QPoint(40, 50));
        QCOMPARE(Child<QLineEdit>(&dialog, "lineEdit_name")->text(), name);
        QCOMPARE(Child<QLineEdit>(&dialog, "lineEdit_delimiter")->text(), QStringLiteral(","));
        QVERIFY(!Child<QCheckBox>(&dialog, "checkBox_template")->isChecked());
        QCOMPARE(Child<QCheckBox>(&dialog, "checkBox_template")->isEnabled(), sourceControls);
        QCOMPARE(Child<QPushButton>(&dialog, "pushButton_peek")->isEnabled(), sourceControls);
    }

    // Also without a source the name is asked for; the answers are read as typed.
    void namingRefusesAnEmptyNameThenAnswers() {
        BoxScript boxes;
        // The box is raised inside the click, so its answer must be arranged before the press.
        boxes.AnswerAllWithFirstButton();
        CreateDBDefinitionDlg dialog{QString(), QString(), QPoint()};
        // Without show() the dialog would be invisible from the start, and the later check that
        // accepting closes it would prove nothing.
        dialog.show();
        Press(&dialog, "okButton");
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.Seen().size(), size_t(1));
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Create Definition"));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Must specify a name."));
        Child<QLineEdit>(&dialog, "lineEdit_name")->setText(QStringLiteral("Orders"));
        // Two characters, so a getter that kept only the first would be noticed.
        Child<QLineEdit>(&dialog, "lineEdit_delimiter")->setText(QStringLiteral(";;"));
        Press(&dialog, "okButton");
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetName(), QStringLiteral("Orders"));
        QCOMPARE(dialog.GetDelimiter(), QStringLiteral(";;"));
        QVERIFY(!dialog.GetUseFirstLineAsTemplate());
        // Still the one box from the first press: the accepted name raised no second one.
        QCOMPARE(boxes.Seen().size(), size_t(1));
    }

    // The name is empty here as well, but Cancel must skip the name check, so no box is expected
    // and no answer is scripted.
    void namingCancelWithoutNameCloses() {
        BoxScript boxes;
        CreateDBDefinitionDlg dialog{QString(), QString(), QPoint()};
        dialog.show();
        Press(&dialog, "cancelButton");
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(boxes.Seen().empty());
    }

    // "CLIPBOARD" exactly peeks at the clipboard; "clipboard" is a file path (here a
    // missing one, which shows an empty viewer); a file shows its first 5 lines.
    void namingPeekBySource_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("viewerText");  // empty title: the clipboard box instead
        // A null string marks the clipboard case. The "" in the next row becomes an empty but
        // non-null string, which stands for a viewer without text, so the two must not be swapped.
        QTest::newRow("clipboard word") << "CLIPBOARD" << QString();
        QTest::newRow("lower case is a path") << "clipboard"
                                              << "";
        QTest::newRow("file") << "FILE"
                              << "1\n2\n3\n4\n5\n";
    }
    void namingPeekBySource() {
        QFETCH(QString, source);
        QFETCH(QString, viewerText);
        TempFolder folder;
        if (source == QLatin1String("FILE")) {
            // "FILE" is only a marker in the table; the real path is known once the temporary
            // folder exists, and it replaces the marker for the title check too.
            source = QString::fromStdString(folder.File("lines.csv"));
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Seven lines are written so that a limit of five has something to cut. The QFile is
            // destroyed at the end of this block, which flushes and closes it before the dialog
            // reads the path.
            file.write("1\n2\n3\n4\n5\n6\n7\n");
        }
        // Filled for the path rows too, so a lower-case "clipboard" wrongly taken for the
        // clipboard would bring up a box with this text.
        QApplication::clipboard()->setText(QStringLiteral("a,b\n1,2"));
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        QString title, text;
        // Must exist before the press, since the viewer is opened and dealt with during it. Title
        // and text are copied out while the viewer is open, because the checks run after accept()
        // has closed it.
        TypedModalDriver<BigTextDlg> viewer([&](BigTextDlg* d) {
            title = d->windowTitle();
            text = d->TextBrowser()->toPlainText();
            d->accept();
        });
        CreateDBDefinitionDlg dialog(source, QStringLiteral("x"), QPoint());
        Press(&dialog, "pushButton_peek");
        // Each row must take one route only: either the message box without a viewer, or the
        // viewer without a message box.
        if (viewerText.isNull()) {
            QCOMPARE(boxes.Seen().size(), size_t(1));
            QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Clipboard contents"));
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("a,b\n1,2"));
            QVERIFY(!viewer.Ran());
        } else {
            QVERIFY(viewer.Done());
            QCOMPARE(title, QStringLiteral("First 5 lines of file %1").arg(source));
            QCOMPARE(text, viewerText);
            QVERIFY(boxes.Seen().empty());
        }
    }

    void clipboardPeekCutsAfter1000Characters_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("shownTail");
        QTest::newRow("empty") << 0 << "";
        QTest::newRow("1000 whole") << 1000 << "9";
        QTest::newRow("1001 cut") << 1001 << "9...";
    }
    void clipboardPeekCutsAfter1000Characters() {
        QFETCH(int, length);
        QFETCH(QString, shownTail);
        QString text;
        // The character at position i is the digit i % 10, so position 999 holds 9 and position
        // 1000 holds 0. A 1001-character text must therefore end in "9..."; a cut one character
        // late would show "0...".
        for (int i = 0; i < length; ++i) text.append(QChar('0' + i % 10));
        QApplication::clipboard()->setText(text);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        ShowClipboardContents(nullptr);
        QCOMPARE(boxes.Seen().size(), size_t(1));
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Clipboard contents"));
        QCOMPARE(boxes.Seen()[0].icon, QMessageBox::Information);
        const QString shown = boxes.Seen()[0].text;
        // The three dots come on top of the limit: 1001 characters give 1003, while 1000 stay
        // 1000. An empty clipboard still raises the box, with a text of length 0.
        QCOMPARE(shown.size(), std::min(length, 1000) + (length > 1000 ? 3 : 0));
        if (!shownTail.isEmpty()) QVERIFY(shown.endsWith(shownTail));
        // left(1000) drops the dots, leaving the part that must match the start of the original.
        QVERIFY(text.startsWith(shown.left(1000)));
    }

    void sourceChoicePeeksTheClipboard() {
        QApplication::clipboard()->setText(QStringLiteral("x;y"));
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        CreateTableDefinitionDlg dialog;
        // Needed before the press: the peek button is enabled only with this radio, and click()
        // does nothing on a disabled button.
        Child<QRadioButton>(&dialog, "radioButton_CreateFromClipboard")->setChecked(true);
        Press(&dialog, "pushButton_PeekClipboard");
        QCOMPARE(boxes.Titles(), QStringList{"Clipboard contents"});
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("x;y"));
    }
};

// The .moc include has to stay after the class, because a Q_OBJECT class defined in a .cpp file
// needs its generated code compiled in the same unit.
VB_APP_TEST(DefinitionSourceDlgsTest)
#include "DefinitionSourceDlgsTest.moc"
