// The pod properties report, the log dialogs, the about and help
// dialogs and the multiple-progress-bars dialog, driven as a user would.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include "app/menu_dialogs/AboutDlg.h"
#include "app/menu_dialogs/HelpDlg.h"
#include "app/menu_dialogs/LogFlushIntervalDlg.h"
#include "app/menu_dialogs/NewLogInstanceDlg.h"
#include "app/pods/PodPropertiesDlg.h"
#include "app/shell/MultipleProgressBarDlg.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodHeader.h"

namespace {

// Looks the child up by object name and type together, so a widget of another class under the same
// name counts as missing too. The warning gives the name before null goes back. Callers use the
// result at once, so the names must match the dialogs' object names.
template <typename T>
T* ReportChild(QWidget& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (!child) qWarning("missing child %s", qPrintable(name));
    return child;
}

void ClickReportButton(QWidget& dialog, const char* button) {
    QTest::mouseClick(ReportChild<QPushButton>(dialog, QLatin1String(button)), Qt::LeftButton);
}

}  // namespace

// Builds each dialog directly, without the browser window, reaches its widgets through ReportChild
// and compares exact texts and numbers. Number grouping follows the default locale, so
// initTestCase fixes it before the tests and cleanupTestCase puts the old one back. The dialogs
// that get clicked are opened with show() and not exec(), so a click returns to the test with the
// outcome ready in result().
class ReportDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanupTestCase() { QLocale::setDefault(saved); }

    void podProperties() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString path = tmp.filePath(QStringLiteral("one.pod"));
        Pod pod(PodDescription{PodStorageKinds::File, path.toStdString(), kBlocksPerGigabyte, 0},
                0, 0, 1);
        QVERIFY(pod.Open());
        pod.Header()->SetPodName("One");
        pod.Header()->SetSearchLimit(1234567);

        PodPropertiesDlg dialog(&pod, path, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Properties"));
        QCOMPARE(dialog.size(), QSize(497, 375));
        const QString text = ReportChild<QTextBrowser>(dialog, QStringLiteral("textBrowser"))->toPlainText();
        // The pod has kBlocksPerGigabyte blocks, shown as 244,141; at 4096 bytes each that makes
        // 1,000,001,536 bytes, a little over a decimal gigabyte. The number after Free Blocks is
        // left open.
        QVERIFY2(text.startsWith(QStringLiteral("Properties for Pod: 'One'\n\nPath: %1\n\n"
                                                "Total Blocks:  244,141  (1,000,001,536 bytes)\n"
                                                "Free Blocks:  ")
                                     .arg(path)),
                 qPrintable(text));
        // indexOf gives -1 for a text that is not there. The free line is already known to exist
        // here, so a missing used line fails the comparison below just as a wrong order does.
        const int used = text.indexOf(QLatin1String("Used Blocks:  "));
        QVERIFY(text.indexOf(QLatin1String("Free Blocks:  ")) < used);
        // A leading newline ties each label to the start of a line, and a double one to a new
        // group after a blank line. Without it "Private Vorlets:" would also be found inside
        // "Semi-Private Vorlets:".
        for (const char* line :
             {"\nReserved Blocks:  ", "\nDisposable Blocks:  ", "\n\nTotal Vorlets:  ",
              "\nPublic Vorlets:  ", "\nPrivate Vorlets:  ", "\nSemi-Private Vorlets:  ",
              "\nSystem Vorlets:  ", "\n\nTotal Fragments:  ", "\nSmall Fragment Blocks:  ",
              "\nSmall Fragment Lists:  ", "\nMedium Fragment Blocks:  ",
              "\nMedium Fragment Lists:  ", "\nLarge Fragment Blocks:  ",
              "\nLarge Fragment Lists:  "})
            QVERIFY2(text.contains(QLatin1String(line)), line);
        QVERIFY2(text.endsWith(QLatin1String("\n\nDefault Search Limit:  1,234,567\n")),
                 qPrintable(text.right(60)));
        QVERIFY(pod.GetVorletCount(5) > 0);
        QVERIFY(text.contains(
            QStringLiteral("\nTotal Vorlets:  %L1\n").arg(static_cast<qulonglong>(pod.GetVorletCount(5)))));

        PodPropertiesDlg empty(nullptr, path, nullptr);
        QVERIFY(ReportChild<QTextBrowser>(empty, QStringLiteral("textBrowser"))->toPlainText().isEmpty());
    }

    void newLogInstance() {
        BoxScript boxes;
        NewLogInstanceDlg dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("NewLogInstanceDlg"));
        dialog.show();
        // The answer must be waiting before the click, because the box opens and closes inside it;
        // the checks on Seen() right after the click rely on that.
        boxes.Answer(QMessageBox::Ok);
        ClickReportButton(dialog, "okButton");
        QCOMPARE(boxes.Seen().size(), size_t(1));
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Log Name field is empty"));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Please enter a log name."));
        QCOMPARE(boxes.Seen()[0].icon, QMessageBox::Critical);
        QVERIFY(dialog.isVisible());

        // A single space is enough: only an empty field is refused, and the name comes back
        // untrimmed. The count of seen boxes stays at 1, so the second OK complains about nothing.
        QTest::keyClicks(ReportChild<QLineEdit>(dialog, QStringLiteral("lineEdit_NewLogName")),
                         QStringLiteral(" "));
        ClickReportButton(dialog, "okButton");
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.LogName(), QStringLiteral(" "));
        QCOMPARE(boxes.Seen().size(), size_t(1));
    }

    // Cancel with the name still empty closes without the complaint that OK gives, so the name is
    // checked on the OK path only.
    void newLogInstanceCancel() {
        BoxScript boxes;
        NewLogInstanceDlg dialog(nullptr);
        dialog.show();
        ClickReportButton(dialog, "cancelButton");
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    void logFlushInterval() {
        LogFlushIntervalDlg dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Flush Interval for Logs"));
        auto* spin = ReportChild<QSpinBox>(dialog, QStringLiteral("spinBox_FlushInterval_InSecs"));
        dialog.show();
        ClickReportButton(dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Interval(), 60);

        // Typed or stepped past either end, the box stays within 1-3600.
        spin->setValue(1);
        QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(spin->value(), 1);
        spin->setValue(3600);
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 3600);
        // Selecting first makes the digits replace 3600 instead of being added to it. The check is
        // only an upper bound, so it does not depend on how many of the four digits the box
        // accepts.
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("9999"));
        QVERIFY(spin->value() <= 3600);
        spin->setValue(0);
        QCOMPARE(spin->value(), 1);
    }

    void about() {
        // Without a parent window there is no size to report, so the text stops after the revision
        // line. With one, a size line follows, as the second dialog shows.
        AboutDlg alone(nullptr);
        QCOMPARE(alone.windowTitle(), QStringLiteral("About Vorlets"));
        QVERIFY(ReportChild<QLabel>(alone, QStringLiteral("label"))
                    ->text()
                    .endsWith(QLatin1String("BETA Version .9   Revision 133\n")));
        QVERIFY(!ReportChild<QPushButton>(alone, QStringLiteral("okButton"))->toolTip().isEmpty());

        QMainWindow window;
        window.resize(812, 604);
        AboutDlg dialog(&window);
        const QString text = ReportChild<QLabel>(dialog, QStringLiteral("label"))->text();
        QCOMPARE(text, QStringLiteral("Welcome to the Realm: The World of Vorlets\n\n"
                                      "VorletBrowser Application\n"
                                      "BETA Version .9   Revision 133\n"
                                      "Current Window Size = 812 x 604"));
        // Cancel only: the other button opens a web browser.
        dialog.show();
        ClickReportButton(dialog, "cancelButton");
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void help_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");  // empty: the file is not made
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing") << "Help.html" << QByteArray() << "Unable to open: Help.html";
        QTest::newRow("utf-8 html") << "Help.html"
                                    << QByteArray("<html><body><p>Caf\xc3\xa9 au lait</p></body></html>")
                                    << QString::fromUtf8("Caf\xc3\xa9 au lait");
        // Both rows that have content use an .html name, so what the file holds, not its
        // extension, decides how it is shown. Here "<" must survive instead of opening a tag.
        QTest::newRow("plain text keeps its markup-like text")
            << "Release Notes.html" << QByteArray("1 < 2 and caf\xc3\xa9")
            << QString::fromUtf8("1 < 2 and caf\xc3\xa9");
    }
    void help() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString saved = QDir::currentPath();
        // The file names are relative, so the dialog finds them through the current directory. It
        // goes back as soon as the dialog is built and before the comparisons, because a failing
        // QCOMPARE leaves the function at once. The local saved hides the locale member of the
        // same name.
        QDir::setCurrent(tmp.path());
        if (!content.isEmpty()) {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.write(content);
        }
        HelpDlg dialog(file, nullptr);
        QDir::setCurrent(saved);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("General Help"));
        QCOMPARE(dialog.size(), QSize(1121, 635));
        QTEST(ReportChild<QTextBrowser>(dialog, QStringLiteral("textBrowser"))->toPlainText(), "shown");
    }

    void multipleProgressBars() {
        MultipleProgressBarDlg dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Multiple ProgressBars"));
        dialog.show();
        auto bar = [&](int k) {
            return ReportChild<QProgressBar>(dialog, QStringLiteral("progressBar_%1").arg(k));
        };
        auto label = [&](int k) { return ReportChild<QLabel>(dialog, QStringLiteral("label_%1").arg(k)); };
        // The ticks below come from calling UpdateTests directly. The timer needs a running event
        // loop to fire and these calls follow each other without one, so the number of steps is
        // exact.
        auto* timer = dialog.findChild<QTimer*>();
        QVERIFY(timer && !timer->isActive());
        // Row 5 has no label: its status is written into the bar's format, where QProgressBar
        // replaces %p by the percentage. label(5) would therefore be null.
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("label_5")));

        ClickReportButton(dialog, "startBtn");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 300);
        QCOMPARE(label(6)->text(), QStringLiteral("Test 6 STARTED..."));
        QCOMPARE(bar(5)->format(), QStringLiteral("Test 5 STARTED... %p% complete "));
        for (int tick = 0; tick < 3; ++tick) dialog.UpdateTests();
        // Bar k starts at k and gains k per tick, so after 3 ticks it holds k + 3k = 4k: 4 for the
        // first, 24 for the sixth.
        for (int k = 1; k <= 6; ++k) QCOMPARE(bar(k)->value(), 4 * k);

        // Twelve more ticks make 15 and bring test 6 to 6 + 15 * 6 = 96, still running. The 16th
        // would give 102, so the test ends and its bar shows 100. Bar 1 is then at 1 + 16 = 17.
        for (int tick = 3; tick < 15; ++tick) dialog.UpdateTests();
        QCOMPARE(label(6)->text(), QStringLiteral("Test 6 STARTED..."));
        dialog.UpdateTests();  // the 16th
        QCOMPARE(label(6)->text(), QStringLiteral("Test 6 is FINISHED"));
        QCOMPARE(bar(6)->value(), 100);
        QCOMPARE(bar(1)->value(), 17);

        // Hidden rows keep counting.
        ReportChild<QComboBox>(dialog, QStringLiteral("comboBox_NumberOfTestsToRun"))
            ->setCurrentText(QStringLiteral("2"));
        QVERIFY(bar(2)->isVisible() && label(2)->isVisible());
        for (int k = 3; k <= 6; ++k) QVERIFY(!bar(k)->isVisible());
        QVERIFY(!label(3)->isVisible());
        // Row 3 is hidden but still reaches 54. Test 5 is at 5 + 17 * 5 = 90; two more ticks bring
        // it to exactly 100, which already counts as finished.
        dialog.UpdateTests();  // the 17th
        QCOMPARE(bar(3)->value(), 3 + 17 * 3);
        QCOMPARE(bar(5)->format(), QStringLiteral("Test 5 STARTED... %p% complete "));
        dialog.UpdateTests();  // the 18th
        dialog.UpdateTests();  // the 19th finishes test 5 on its bar
        QCOMPARE(bar(5)->format(), QStringLiteral("Test 5 is FINISHED"));
        ReportChild<QComboBox>(dialog, QStringLiteral("comboBox_NumberOfTestsToRun"))
            ->setCurrentText(QStringLiteral("6"));
        QVERIFY(bar(6)->isVisible() && label(6)->isVisible());
        QCOMPARE(bar(3)->value(), 3 + 19 * 3);

        // Stopping overwrites the status of a finished test as well: test 5 changes from finished
        // to stopped. The values stay, with bar 1 at 1 + 19 = 20.
        ClickReportButton(dialog, "stopBtn");
        QVERIFY(!timer->isActive());
        QCOMPARE(label(1)->text(), QStringLiteral("Test 1 is stopped"));
        QCOMPARE(bar(5)->format(), QStringLiteral("Test 5 is stopped"));
        QCOMPARE(bar(1)->value(), 20);

        // Start again begins from the start values.
        ClickReportButton(dialog, "startBtn");
        dialog.UpdateTests();
        QCOMPARE(bar(1)->value(), 2);
        QCOMPARE(bar(6)->value(), 12);
        ClickReportButton(dialog, "cancelBtn");
        QVERIFY(!dialog.isVisible());
    }

private:
    QLocale saved;
};

VB_APP_TEST(ReportDialogsTest)
#include "ReportDialogsTest.moc"
