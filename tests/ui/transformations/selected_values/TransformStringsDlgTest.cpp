// The string dialog driven by object names over a Transform.json fixture: presets fill the
// selected row, rows run as a chain, both engines survive patterns they cannot compile, and
// the bounded rules keep a pathological pattern from running away.

#include <QButtonGroup>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <vector>

#include "AppTests.h"
#include "ShellFixture.h"
#include "engine/values/Value.h"
#include "ui/transformations/selected_values/TransformStringsDlg.h"

namespace {

// The doubled backslashes are JSON escapes inside a raw string, so "\\s{2,}" reaches the dialog as
// \s{2,}. StripExtraWS appears twice to show which record wins, and "Trim WS" and "custom1" are
// near misses that must not reach the buttons radioButton_trimWS and radioButton_custom1.
const char kFixture[] = R"json({"transformations": [
  {"transformation": "Misc1", "matchRegEx": "-", "replaceRegEx": "_", "RegExEngine": "std::regex",
   "Description": "Dashes to underscores", "Before": "a-b", "After": "a_b"},
  {"transformation": "TrimLeftWS", "matchRegEx": "^\\s+", "replaceRegEx": "", "RegExEngine": "std::regex",
   "Description": "Drop leading blanks", "Before": "  x", "After": "x"},
  {"transformation": "StripExtraWS", "matchRegEx": "\\s{2,}", "replaceRegEx": " ",
   "Description": "One blank", "Before": "a  b", "After": "a b"},
  {"transformation": "StripExtraWS", "matchRegEx": "second", "replaceRegEx": "never",
   "Description": "Not used", "Before": "", "After": ""},
  {"transformation": "Trim WS", "matchRegEx": "x", "replaceRegEx": "y"},
  {"transformation": "custom1", "matchRegEx": "x", "replaceRegEx": "y"},
  {"transformation": "Misc3", "matchRegEx": "(\\w+), (\\w+)", "replaceRegEx": "$2 $1"}
]})json";

// The name must equal the widget's objectName exactly; findChild returns null for any other name.
QLineEdit* StringsEdit(QWidget* dialog, const QString& name) { return dialog->findChild<QLineEdit*>(name); }
QRadioButton* Radio(QWidget* dialog, const QString& name) { return dialog->findChild<QRadioButton*>(name); }
// Looks for QAbstractButton so that one helper serves push and radio buttons alike. click() emits
// its signals before it returns, so a test can read the outcome on the next line.
void ClickStringsButton(QWidget* dialog, const QString& name) {
    dialog->findChild<QAbstractButton*>(name)->click();
}
QLineEdit* Match(QWidget* dialog, int row) {
    return StringsEdit(dialog, QStringLiteral("lineEdit_transform%1_matchRegEx").arg(row));
}
QLineEdit* Replace(QWidget* dialog, int row) {
    return StringsEdit(dialog, QStringLiteral("lineEdit_transform%1_replaceRegEx").arg(row));
}
// Clicks instead of setting the checked state, so the dialog's click handlers run as they do for a
// user.
void SelectRow(QWidget* dialog, int row) { ClickStringsButton(dialog, QStringLiteral("radioButton_transform%1").arg(row)); }

// Replaces the Before text, presses Test and returns the After text. The answer depends on the
// selected row and the current engine, so a test sets both before it calls this.
QString Test(QWidget* dialog, const QString& before) {
    StringsEdit(dialog, QStringLiteral("lineEdit_beforeValue"))->setText(before);
    ClickStringsButton(dialog, QStringLiteral("pushButton_test"));
    return StringsEdit(dialog, QStringLiteral("lineEdit_afterValue"))->text();
}

// Must be built before the dialog, because the preset file has to exist when the dialog reads it.
// The tests also declare it first so that it is destroyed after the dialog.
struct World {
    ShellFixture shell;
    explicit World(const QByteArray& json = kFixture) {
        QDir(shell.Path(QStringLiteral("program/Config"))).mkpath(QStringLiteral("Transformations"));
        shell.Write(QStringLiteral("program/Config/Transformations/Transform.json"), json);
    }
};

}  // namespace

// Each private slot is a separate test with its own World, values and dialog. The dialog gets
// pointers to local Value objects, which are therefore declared ahead of it and outlive it.
// Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class TransformStringsDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnRowOneWithStdRegexAndNoChoice() {
        World world;
        Value v = Value::FromText("a", DataType::STRING);
        std::vector<Value*> values{&v};
        TransformStringsDlg dialog(QStringLiteral("Transform STRING values"), values);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Transform STRING values"));
        QVERIFY(Radio(&dialog, QStringLiteral("radioButton_transform1"))->isChecked());
        QCOMPARE(StringsEdit(&dialog, QStringLiteral("lineEdit_engine"))->text(), QStringLiteral("std::regex"));
        // Counts checked choices and skips the row selectors, which share the prefix
        // radioButton_transform and of which row 1 is rightly checked. A count, unlike a bare
        // check, shows in the failure how many were on.
        int checked = 0;
        for (QRadioButton* b : dialog.findChildren<QRadioButton*>()) {
            if (!b->objectName().startsWith(QLatin1String("radioButton_transform")) && b->isChecked()) ++checked;
        }
        QCOMPARE(checked, 0);
        QCOMPARE(world.shell.boxes.Seen().size(), size_t(0));
    }

    void tooltipsComeFromTheFirstRecordOfTheExactName() {
        World world;
        Value v = Value::FromText("a", DataType::STRING);
        std::vector<Value*> values{&v};
        TransformStringsDlg dialog(QStringLiteral("T"), values);
        QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_misc1"))->toolTip(),
                 QStringLiteral("Description:  Dashes to underscores\nExample:  'a-b' ==> 'a_b'"));
        // Two records bear this name; the text must come from the first, not from the one
        // described as "Not used".
        QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_stripExtraWS"))->toolTip(),
                 QStringLiteral("Description:  One blank\nExample:  'a  b' ==> 'a b'"));
        QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_trimWS"))->toolTip(), QString());
        QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_custom1"))->toolTip(), QString());
    }

    void choiceFillsAndRelabelsOnlyTheSelectedRow() {
        World world;
        Value v = Value::FromText("a", DataType::STRING);
        std::vector<Value*> values{&v};
        TransformStringsDlg dialog(QStringLiteral("T"), values);
        // Row 3 is not the default row, so a dialog that filled row 1 regardless of the selection
        // would fail here.
        SelectRow(&dialog, 3);
        ClickStringsButton(&dialog, QStringLiteral("radioButton_stripExtraWS"));
        QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_transform3"))->text(), QStringLiteral("Strip Extra WS"));
        QCOMPARE(Match(&dialog, 3)->text(), QStringLiteral("\\s{2,}"));
        QCOMPARE(Replace(&dialog, 3)->text(), QStringLiteral(" "));
        for (int row : {1, 2, 4, 5}) {
            QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_transform%1").arg(row))->text(),
                     QStringLiteral("Transform %1").arg(row));
            QVERIFY(Match(&dialog, row)->text().isEmpty());
        }
        // The preset changes the row's label but not its tooltip, which still tells where the
        // row's input comes from.
        QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_transform3"))->toolTip(),
                 QStringLiteral("Feed the output for Transform 2 through this transformation"));
        // A choice without a record empties the row but still relabels it; one choice is checked.
        ClickStringsButton(&dialog, QStringLiteral("radioButton_padLeft"));
        QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_transform3"))->text(), QStringLiteral("Pad Left"));
        QVERIFY(Match(&dialog, 3)->text().isEmpty());
        QVERIFY(Replace(&dialog, 3)->text().isEmpty());
        QVERIFY(Radio(&dialog, QStringLiteral("radioButton_padLeft"))->isChecked());
        QVERIFY(!Radio(&dialog, QStringLiteral("radioButton_stripExtraWS"))->isChecked());
    }

    void rowsRunAsAChainUpToTheSelectedRow() {
        World world;
        Value v = Value::FromText("a", DataType::STRING);
        std::vector<Value*> values{&v};
        TransformStringsDlg dialog(QStringLiteral("T"), values);
        // Row 1 is selected on opening, so this preset lands there and the next one in row 2. For
        // "  a-b-c" row 1 gives "  a_b_c", and row 2 then drops the leading blanks to give
        // "a_b_c".
        ClickStringsButton(&dialog, QStringLiteral("radioButton_misc1"));
        SelectRow(&dialog, 2);
        ClickStringsButton(&dialog, QStringLiteral("radioButton_trimLeftWS"));
        for (const char* engine : {"std::regex", "QRegularExpression"}) {
            QCOMPARE(StringsEdit(&dialog, QStringLiteral("lineEdit_engine"))->text(), QString::fromLatin1(engine));
            QCOMPARE(Test(&dialog, QStringLiteral("  a-b-c")), QStringLiteral("a_b_c"));
            // With row 1 selected the chain stops before the trim in row 2, so the two leading
            // blanks stay.
            SelectRow(&dialog, 1);
            QCOMPARE(Test(&dialog, QStringLiteral("  a-b-c")), QStringLiteral("  a_b_c"));
            SelectRow(&dialog, 2);
            // Switches the engine for the next pass. After two passes the dialog is back at
            // std::regex, with row 2 selected and "  a-b-c" still in the Before box.
            ClickStringsButton(&dialog, QStringLiteral("pushButton_engine"));
        }
        // Engine re-runs Test on the Before box.
        StringsEdit(&dialog, QStringLiteral("lineEdit_afterValue"))->clear();
        ClickStringsButton(&dialog, QStringLiteral("pushButton_engine"));
        QCOMPARE(StringsEdit(&dialog, QStringLiteral("lineEdit_afterValue"))->text(), QStringLiteral("a_b_c"));
        // Group references, in both engines.
        SelectRow(&dialog, 1);
        // Overwrites row 1, and because row 1 is selected the trim in row 2 takes no part. The
        // groups catch "Doe" and "Jane", and "$2 $1" puts them back in the opposite order.
        ClickStringsButton(&dialog, QStringLiteral("radioButton_misc3"));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(Test(&dialog, QStringLiteral("Doe, Jane")), QStringLiteral("Jane Doe"));
            ClickStringsButton(&dialog, QStringLiteral("pushButton_engine"));
        }
    }

    void patternsTheEnginesRefuseChangeNothing_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("before");
        QTest::newRow("unclosed group") << "(" << "a(b";
        QTest::newRow("unclosed class") << "[a-" << "a-b";
        // There is no 'b' in the text, so the pattern cannot match, but plain backtracking would
        // try a huge number of ways to split the run of 'a' first. The row checks that the attempt
        // ends and leaves the text as it was.
        QTest::newRow("nested repeat over 4000 'a'") << "(a*)*b" << QString(4000, QLatin1Char('a'));
    }
    void patternsTheEnginesRefuseChangeNothing() {
        QFETCH(QString, pattern);
        QFETCH(QString, before);
        World world;
        Value v = Value::FromText("a", DataType::STRING);
        std::vector<Value*> values{&v};
        TransformStringsDlg dialog(QStringLiteral("T"), values);
        Match(&dialog, 1)->setText(pattern);
        // A visible replacement, so that even one accidental match would make After differ from
        // Before.
        Replace(&dialog, 1)->setText(QStringLiteral("X"));
        // One pass for each engine. The button also runs Test again by itself, so the pattern
        // meets the newly chosen engine once more before the next explicit check.
        for (int engine = 0; engine < 2; ++engine) {
            QCOMPARE(Test(&dialog, before), before);
            ClickStringsButton(&dialog, QStringLiteral("pushButton_engine"));
        }
    }

    void malformedFileGivesTheBoxesAndEmptyTooltips() {
        // The JSON breaks off inside the first record, so there is no usable preset at all.
        World world(QByteArray("{\"transformations\": [ {"));
        // Has to be set before the dialog is constructed, since the boxes appear during
        // construction and would otherwise have no answer waiting.
        world.shell.boxes.AnswerAllWithFirstButton();
        Value v = Value::FromText("a", DataType::STRING);
        std::vector<Value*> values{&v};
        TransformStringsDlg dialog(QStringLiteral("T"), values);
        const auto& seen = world.shell.boxes.Seen();
        QCOMPARE(seen.size(), size_t(2));  // the reader's parse box, then the dialog's
        QCOMPARE(seen[1].title, world.shell.Path(QStringLiteral("program/Config/Transformations/Transform.json")));
        QCOMPARE(seen[1].text, QStringLiteral("Error parsing Json file"));
        // Row selectors are left out because their tooltips do not come from the file.
        for (QRadioButton* b : dialog.findChildren<QRadioButton*>()) {
            if (!b->objectName().startsWith(QLatin1String("radioButton_transform"))) QVERIFY(b->toolTip().isEmpty());
        }
        // Choices keep working without records: the row takes the choice's label and its pattern
        // stays empty.
        ClickStringsButton(&dialog, QStringLiteral("radioButton_uppercaseAll"));
        QCOMPARE(Radio(&dialog, QStringLiteral("radioButton_transform1"))->text(), QStringLiteral("Uppercase all"));
        QVERIFY(Match(&dialog, 1)->text().isEmpty());
    }

    void loadNextWalksTheValuesAndOkAccepts() {
        World world;
        Value a = Value::FromText("one", DataType::STRING), b = Value::FromText("two", DataType::STRING),
              c = Value::FromText("three", DataType::STRING);
        std::vector<Value*> values{&a, &b, &c};
        TransformStringsDlg dialog(QStringLiteral("T"), values);
        QStringList shown;
        // Four clicks over three values: the first click loads the first value, and the fourth
        // stays on "three" instead of wrapping round. Load First then returns to "one".
        for (int i = 0; i < 4; ++i) {
            ClickStringsButton(&dialog, QStringLiteral("pushButton_loadNext"));
            shown << StringsEdit(&dialog, QStringLiteral("lineEdit_beforeValue"))->text();
        }
        ClickStringsButton(&dialog, QStringLiteral("pushButton_loadFirst"));
        shown << StringsEdit(&dialog, QStringLiteral("lineEdit_beforeValue"))->text();
        QCOMPARE(shown, (QStringList{"one", "two", "three", "three", "one"}));
        ClickStringsButton(&dialog, QStringLiteral("okButton"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // No row holds a pattern here, and accepting the dialog leaves the value's text as it was.
        QCOMPARE(a.Text(), std::string("one"));
    }

    // The shipped presets do what their own examples say, in both engines.
    void shippedPresetsMatchTheirExamples() {
        QFile shipped(QStringLiteral(VB_SHIPPED_TRANSFORMS));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        // The shipped file is copied into the fixture's folder, so the dialog reads it by the same
        // path as in the other tests.
        World world(shipped.readAll());
        Value v = Value::FromText("a", DataType::STRING);
        std::vector<Value*> values{&v};
        TransformStringsDlg dialog(QStringLiteral("T"), values);
        QCOMPARE(world.shell.boxes.Seen().size(), size_t(0));
        // One known choice leads to the group that holds all of them, which spares the test a list
        // of names.
        auto* group = dialog.findChildren<QRadioButton*>(QStringLiteral("radioButton_uppercaseAll")).front()->group();
        QVERIFY(group);
        const QList<QAbstractButton*> choices = group->buttons();
        // Must be changed along with the dialog when a choice is added or removed; otherwise a
        // choice missing from the group would go untested unnoticed.
        QCOMPARE(choices.size(), 41);
        for (QAbstractButton* choice : choices) {
            const QString tip = choice->toolTip();
            QVERIFY2(tip.startsWith(QLatin1String("Description:  ")), qPrintable(choice->objectName()));
            // The examples are cut out of the tooltip itself. The opening marker is 12 characters
            // long and the arrow marker 7. In "Description:  X\nExample:  'a-b' ==> 'a_b'" the
            // markers start at 15 and 30, so Before is 3 characters from 27 and After 3 characters
            // from 37, without the closing quote.
            const int example = tip.indexOf(QLatin1String("\nExample:  '"));
            const int arrow = tip.lastIndexOf(QLatin1String("' ==> '"));
            const QString before = tip.mid(example + 12, arrow - example - 12);
            const QString after = tip.mid(arrow + 7, tip.size() - arrow - 8);
            // Row 1 stays selected throughout, so each choice overwrites the one before it and
            // runs alone, not as part of a chain.
            choice->click();
            for (int engine = 0; engine < 2; ++engine) {
                QCOMPARE(Test(&dialog, before), after);
                ClickStringsButton(&dialog, QStringLiteral("pushButton_engine"));
            }
        }
    }
};

VB_APP_TEST(TransformStringsDlgTest)
#include "TransformStringsDlgTest.moc"
