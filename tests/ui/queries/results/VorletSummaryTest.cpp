// The object summary report of the results list, driven as a user would.

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QtTest>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "engine/storage/ObjectTableEntry.h"
#include "ui/queries/results/VorletSummaryDlg.h"

// Declared before any test names the type in QFETCH (an optimising build needs it there).
Q_DECLARE_METATYPE(std::vector<VorletRecord>)

namespace {

// Assigns just the two fields that the expected texts are worked out from, so a case that depends
// on another field has to set it itself.
VorletRecord Row(uint32_t blocks, uint8_t tags) {
    VorletRecord row;
    row.blockCount = blocks;
    row.tagCount = tags;
    return row;
}

}  // namespace

// vorletSummary runs once for each row of vorletSummary_data. The expected texts contain grouped
// digits, so the default locale is switched before the first case and put back after the last,
// which keeps later test classes in the same process unaffected.
class VorletSummaryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The commas in texts such as "32,768" come from the US English locale; under the machine's
    // own locale the comparison could fail.
    void initTestCase() {
        saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanupTestCase() { QLocale::setDefault(saved); }

    void vorletSummary_data() {
        QTest::addColumn<std::vector<VorletRecord>>("rows");
        QTest::addColumn<QString>("text");
        // Blocks add up to 3 + 5 = 8, and at 4,096 bytes a block that gives 32,768 bytes; tags
        // give 2 + 0 = 2.
        QTest::newRow("two rows") << std::vector<VorletRecord>{Row(3, 2), Row(5, 0)}
                                  << "Summary of 2 selected Vorlets\n\n8 total blocks (32,768 bytes)\n"
                                     "2 total tags\n";
        QTest::newRow("none") << std::vector<VorletRecord>{}
                              << "Summary of 0 selected Vorlets\n\n0 total blocks (0 bytes)\n"
                                 "0 total tags\n";
        // Block counts are summed past 32 bits and tag counts past 8.
        QTest::newRow("large sums")
            << std::vector<VorletRecord>{Row(0xFFFFFFFFu, 255), Row(0xFFFFFFFFu, 255)}
            << "Summary of 2 selected Vorlets\n\n8,589,934,590 total blocks "
               "(35,184,372,080,640 bytes)\n510 total tags\n";
    }
    void vorletSummary() {
        QFETCH(std::vector<VorletRecord>, rows);
        BoxScript boxes;
        VorletSummaryDlg dialog(rows, nullptr);
        QTEST(dialog.findChild<QLabel*>(QStringLiteral("label"))->text(), "text");
        // Shown without exec(), so control returns here and the test can click the button itself.
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

private:
    QLocale saved;
};

VB_APP_TEST(VorletSummaryTest)
#include "VorletSummaryTest.moc"
