// The big text viewer: plain text always, find with counted and coloured hits, stepping
// through them, the JSON view and the values constructor's colour cycle.

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/common/BigTextDlg.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "engine/values/Value.h"

namespace {

// Runs the big text dialog through its own widgets: the helpers look children up by object name,
// send mouse and key events, and read back the counter label, the text cursor and the background
// of single characters. The tests compare these with positions worked out from the source text. A
// test that clicks or types shows its dialog first, and a button name that is not found ends the
// whole run through qFatal. Colour expectations follow one order, held in kCycle, and the
// thousands separator in the counter depends on the locale that EnglishLocale sets.
void Click(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name));
    if (!button) qFatal("no button %s", name);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Select-all and Backspace empty the field first, so a second search replaces the first: without
// them "beta" after "alpha" would look for "alphabeta". The search itself starts with the button
// click.
void Find(BigTextDlg* dialog, const QString& text) {
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Search"));
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClicks(search, text);
    Click(dialog, "findButton");
}

// Returns the label's text as shown, digit grouping included, so tests with large counts need
// EnglishLocale in place.
QString Counter(BigTextDlg* dialog) {
    return dialog->findChild<QLabel*>(QStringLiteral("label_counter"))->text();
}

// The background painted over the character at position (transparent when none).
QColor BackgroundAt(BigTextDlg* dialog, int position) {
    QTextCursor cursor(dialog->TextBrowser()->document());
    // QTextCursor::charFormat describes the character before the cursor, so the cursor goes one
    // further: position 0 is read with the cursor at 1.
    cursor.setPosition(position + 1);
    const QBrush brush = cursor.charFormat().background();
    // A missing background comes back as a NoBrush brush that still carries a colour, so it is
    // mapped to transparent to keep "not painted" apart from a painted black.
    return brush.style() == Qt::NoBrush ? QColor(Qt::transparent) : brush.color();
}

// The expected order of highlight colours. The first find or value takes red, the second green,
// and after dark yellow the order starts again at red.
const Qt::GlobalColor kCycle[] = {Qt::red,        Qt::green,       Qt::blue,        Qt::cyan,
                                  Qt::magenta,    Qt::yellow,      Qt::darkRed,     Qt::darkGreen,
                                  Qt::darkBlue,   Qt::darkCyan,    Qt::darkMagenta, Qt::darkYellow};

// The counter reads numbers in the program's locale.
struct EnglishLocale {
    // The default locale is shared by the whole process, so it is set for one scope and put to the
    // C locale at its end. US English groups 1000 as "1,000".
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

class BigTextDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsMarkupAsText_data() {
        QTest::addColumn<QString>("text");
        // Read as HTML, this row would come back as "bold and more", so the comparison with the
        // full text fails if the tags are interpreted.
        QTest::newRow("bold") << "<b>bold</b> and more";
        QTest::newRow("html page") << "<html><body><h1>x</h1></body></html>";
        QTest::newRow("plain") << "a\tb\nc";
    }
    void showsMarkupAsText() {
        QFETCH(QString, text);
        BigTextDlg dialog(QStringLiteral("First 5 lines of file x"), text);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("First 5 lines of file x"));
        QCOMPARE(dialog.TextBrowser()->toPlainText(), text);
        QVERIFY(dialog.TextBrowser()->isReadOnly());
        // With openLinks off, a click on a link cannot replace the text with another page.
        QVERIFY(!dialog.TextBrowser()->openLinks());
    }

    // The two flags after the text enable the JSON box and the fix box. Left out, both boxes are
    // disabled; a true fix flag enables its box but leaves it unticked, so the user has to opt in.
    void checkBoxesFollowTheFlags() {
        BigTextDlg plain(QStringLiteral("t"), QStringLiteral("x"));
        auto* json = plain.findChild<QCheckBox*>(QStringLiteral("checkBox_PrettyJson"));
        auto* fix = plain.findChild<QCheckBox*>(QStringLiteral("checkBox_FixErrors"));
        QVERIFY(!json->isEnabled());
        QVERIFY(!fix->isEnabled());

        BigTextDlg report(QStringLiteral("Errors found"), QStringLiteral("x"), false, true);
        fix = report.findChild<QCheckBox*>(QStringLiteral("checkBox_FixErrors"));
        QVERIFY(fix->isEnabled());
        QVERIFY(!fix->isChecked());
        QVERIFY(!report.GetFixErrors());
        report.show();
        Click(&report, "checkBox_FixErrors");
        Click(&report, "okButton");
        QCOMPARE(report.result(), int(QDialog::Accepted));
        QVERIFY(report.GetFixErrors());
    }

    void findCountsAtMostAThousand() {
        EnglishLocale english;
        QString text;
        // One hit per line gives 1500 hits, 500 more than the viewer counts.
        for (int i = 0; i < 1500; ++i) text += QStringLiteral("line %1 holds Needle\n").arg(i);
        BigTextDlg dialog(QStringLiteral("t"), text);
        dialog.show();
        Find(&dialog, QStringLiteral("needle"));  // any case
        QCOMPARE(Counter(&dialog), QStringLiteral("1 of 1,000"));
        QCOMPARE(dialog.HitCount(), 1000u);
        const int firstHit = text.indexOf(QLatin1String("Needle"));
        QCOMPARE(dialog.TextBrowser()->textCursor().selectionStart(), firstHit);

        // The 1000th hit is painted, the 1001st is not.
        int at = -1;
        // Starting from -1 the first pass searches from 0, and each pass starts one past the last
        // hit, so after 1001 passes the variable holds the 1001st hit.
        for (int i = 0; i < 1001; ++i) at = text.indexOf(QLatin1String("Needle"), at + 1);
        const int hit1001 = at;
        // Searching backwards from just before hit 1001 gives its nearest predecessor, hit 1000.
        const int hit1000 = text.lastIndexOf(QLatin1String("Needle"), hit1001 - 1);
        QCOMPARE(BackgroundAt(&dialog, hit1000), QColor(Qt::red));
        QCOMPARE(BackgroundAt(&dialog, hit1001), QColor(Qt::transparent));

        // Find already stands on hit 1, so 999 clicks reach the last one. The other 101 must stay
        // there and not wrap to the first.
        for (int i = 0; i < 1100; ++i) Click(&dialog, "nextButton");
        QCOMPARE(Counter(&dialog), QStringLiteral("1,000 of 1,000"));
        QCOMPARE(dialog.CurrentHit(), 1000u);
        QCOMPARE(dialog.TextBrowser()->textCursor().selectionStart(), hit1000);
    }

    void stepsForwardAndBack() {
        EnglishLocale english;
        const QString text = QStringLiteral("ab x ab y AB z aB");
        BigTextDlg dialog(QStringLiteral("t"), text);
        dialog.show();
        // Start offsets of the four hits in the text, in both cases of letters.
        const int hits[] = {0, 5, 10, 15};
        struct Step {
            const char* button;
            const char* counter;
            int hit;  // -1: no selection
        };
        // Going back from the first hit leads to a "0 of 4" state without a selection. Another
        // step back stays there, and a step forward returns to hit 1.
        const Step steps[] = {{"findButton", "1 of 4", 0},  {"nextButton", "2 of 4", 1},
                              {"nextButton", "3 of 4", 2},  {"prevButton", "2 of 4", 1},
                              {"prevButton", "1 of 4", 0},  {"prevButton", "0 of 4", -1},
                              {"prevButton", "0 of 4", -1}, {"nextButton", "1 of 4", 0}};
        Find(&dialog, QStringLiteral("ab"));
        for (const Step& step : steps) {
            // The first row checks what Find left behind, so its button is not clicked again.
            if (qstrcmp(step.button, "findButton") != 0) Click(&dialog, step.button);
            QCOMPARE(Counter(&dialog), QLatin1String(step.counter));
            const QTextCursor cursor = dialog.TextBrowser()->textCursor();
            if (step.hit < 0) {
                QVERIFY(!cursor.hasSelection());
            } else {
                QCOMPARE(cursor.selectionStart(), hits[step.hit]);
                // The selection keeps the document's own case, for example "AB" at the third hit,
                // so it is lowered before comparing.
                QCOMPARE(cursor.selectedText().toLower(), QStringLiteral("ab"));
            }
        }

        // A search without a match must also drop the selection left by the one before, and Next
        // has nowhere to go.
        Find(&dialog, QStringLiteral("nowhere"));
        QCOMPARE(Counter(&dialog), QStringLiteral("0 of 0"));
        QVERIFY(!dialog.TextBrowser()->textCursor().hasSelection());
        Click(&dialog, "nextButton");
        QCOMPARE(Counter(&dialog), QStringLiteral("0 of 0"));
    }

    // "alpha" starts at 0 and 11, "beta" at 6 and 17. The second find takes the next colour and
    // leaves the red paint alone, while the hit count covers the latest search: 2, not 4.
    void twoFindsKeepTwoColours() {
        const QString text = QStringLiteral("alpha beta alpha beta");
        BigTextDlg dialog(QStringLiteral("t"), text);
        dialog.show();
        Find(&dialog, QStringLiteral("alpha"));
        Find(&dialog, QStringLiteral("beta"));
        QCOMPARE(BackgroundAt(&dialog, 0), QColor(Qt::red));
        QCOMPARE(BackgroundAt(&dialog, 11), QColor(Qt::red));
        QCOMPARE(BackgroundAt(&dialog, 6), QColor(Qt::green));
        QCOMPARE(BackgroundAt(&dialog, 17), QColor(Qt::green));
        QCOMPARE(BackgroundAt(&dialog, 5), QColor(Qt::transparent));
        QCOMPARE(dialog.HitCount(), 2u);
    }

    void valuesCycleTwelveColours() {
        QString text;
        std::vector<std::unique_ptr<Value>> owned;
        for (int i = 1; i <= 13; ++i) {
            // The closing "x" keeps the words distinct: "w1" would also match inside "w10", but
            // "w1x" does not.
            const std::string word = "w" + std::to_string(i) + "x";
            text += QString::fromStdString(word) + QLatin1Char(' ');
            owned.push_back(std::make_unique<Value>(Value::FromText(word, DataType::STRING)));
            // An empty text takes no colour and leaves the cycle where it was.
            if (i == 4) owned.push_back(std::make_unique<Value>(Value::FromText("", DataType::STRING)));
        }
        std::vector<Value*> values;
        // The dialog gets raw pointers; the owning vector outlives it because it is declared
        // earlier.
        for (auto& v : owned) values.push_back(v.get());
        BigTextDlg dialog(QStringLiteral("Properties"), text, values);
        QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_PrettyJson"))->isEnabled());
        QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_FixErrors"))->isEnabled());
        for (int i = 1; i <= 13; ++i) {
            const int at = text.indexOf(QStringLiteral("w%1x").arg(i));
            // Word 13 gives (13 - 1) % 12 = 0, red again. Word 5 gives index 4, magenta; had the
            // empty value after word 4 used up a colour, it would be yellow.
            QCOMPARE(BackgroundAt(&dialog, at), QColor(kCycle[(i - 1) % 12]));
        }

        const std::vector<Value*> none;
        BigTextDlg bare(QStringLiteral("Properties"), text, none);
        QCOMPARE(BackgroundAt(&bare, 0), QColor(Qt::transparent));
    }

    void prettyJson_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The "<i>" inside a string shows that the indented view is plain text too.
        QTest::newRow("object") << R"({"b":[1,2],"a":{"c":"<i>"}})" << true;
        QTest::newRow("array") << R"([{"x":1},2])" << true;
        QTest::newRow("scalar") << "42" << false;
        QTest::newRow("string scalar") << R"("text")" << false;
        QTest::newRow("broken") << R"({"a":)" << false;
        QTest::newRow("empty") << "" << false;
    }
    void prettyJson() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        BoxScript boxes;
        BigTextDlg dialog(QStringLiteral("t"), text, true, false);
        dialog.show();
        // The box opens during the click below, so its answer has to be queued beforehand.
        if (!valid) boxes.Answer(QMessageBox::Ok);
        Click(&dialog, "checkBox_PrettyJson");
        if (valid) {
            QVERIFY(boxes.Seen().empty());
            const QString indented = QString::fromUtf8(
                QJsonDocument::fromJson(text.toUtf8()).toJson(QJsonDocument::Indented));
            QCOMPARE(dialog.TextBrowser()->toPlainText(), indented);
            // Makes sure the expected text really is indented, so that the comparison above means
            // something.
            QVERIFY(indented.contains(QLatin1String("\n    ")));
        } else {
            QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Show As Json")});
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Error: Not valid Json"));
            QCOMPARE(dialog.TextBrowser()->toPlainText(), text);
        }
        if (valid) {
            // Unticking brings back the original text, with its own spacing and key order.
            Click(&dialog, "checkBox_PrettyJson");
            QCOMPARE(dialog.TextBrowser()->toPlainText(), text);
        }
    }

    void keepsItsOwnCopy() {
        auto text = std::make_unique<QString>(QStringLiteral("{\"key\": \"needle\"}"));
        // The literal's characters live in static storage. Detaching moves them to the heap, so
        // the reset below really frees them and a dialog that had kept a mere reference would be
        // caught.
        text->detach();
        BoxScript boxes;
        BigTextDlg dialog(QStringLiteral("t"), *text, true, false);
        text.reset();
        dialog.show();
        Click(&dialog, "checkBox_PrettyJson");
        Click(&dialog, "checkBox_PrettyJson");
        QCOMPARE(dialog.TextBrowser()->toPlainText(), QStringLiteral("{\"key\": \"needle\"}"));
        Find(&dialog, QStringLiteral("needle"));
        QCOMPARE(dialog.HitCount(), 1u);
    }
};

VB_APP_TEST(BigTextDlgTest)
#include "BigTextDlgTest.moc"
