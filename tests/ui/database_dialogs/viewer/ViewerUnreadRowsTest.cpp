// The viewer's filter over a pod file that refuses the read bringing a column block back:
// a warning box gives the reason, the grid keeps the set it showed, and the filter gives
// its rows once the file reads again.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "BoxScript.h"
#include "ViewerWorld.h"
#include "support/FaultEnv.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"

using namespace ViewerWorld;
using Database::DBResultSet;

namespace {

// Enough rows for the Large table's column blocks to leave memory once written.
constexpr uint64_t kManyRows = 3000;
// Word "w3": rows 3, 10, ... 2998.
constexpr uint32_t kWordThreeRows = 429;

template <typename T>
T* Find(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no %s", name);
    return found;
}

}  // namespace

class ViewerUnreadRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void aFilterWhoseRowsCannotBeReadSaysWhy() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FaultEnv env;  // outlives the pod
        PodDescription described;
        described.kind = PodStorageKinds::File;
        described.path = dir.filePath(QStringLiteral("rows.pod")).toStdString();
        Database::DBTable::Register();
        Pod pod(described, 0, 0, 1, nullptr, &env);
        QVERIFY(pod.Open());
        auto table = FixtureTables::MakeTable(pod, "Rows", RowsColumns(), kManyRows, RowsRow,
                                              Database::TableSizeClasses::Large);
        QVERIFY(table);
        std::unique_ptr<DBResultSet> set = FixtureTables::SelectAll(table);
        QVERIFY(set);
        set->SetPod(&pod);
        TestHost host;
        Domain* domain = nullptr;
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        DBViewDlg viewer(&domain, &host, set.get(), QStringLiteral("All rows"));
        Find<QComboBox>(&viewer, "comboBox_filterColumns")->setCurrentIndex(1);  // Word
        Find<QComboBox>(&viewer, "comboBox_filterOperators")->setCurrentIndex(static_cast<int>(CompareOp::Equals));
        Find<QLineEdit>(&viewer, "lineEdit_FilterValue")->setText(QStringLiteral("w3"));

        // Written out, then released: blocks used since the last pass stay for one more.
        uint32_t released = 0, more = 0;
        table->FlushAndRelease(false, &released);
        table->FlushAndRelease(false, &more);
        QVERIFY2(released + more > 0, "no block left memory: the case misses its point");
        const long readsBefore = env.reads.load();
        env.failLaterReads = true;
        env.failReadAt = readsBefore + 1;
        Find<QCheckBox>(&viewer, "checkBox_Filter")->setChecked(true);
        env.failReadAt = 0;
        env.failLaterReads = false;
        QVERIFY2(env.reads.load() > readsBefore, "nothing was read back: the case misses its point");

        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Create ResultSet")});
        const SeenBox& box = boxes.Seen()[0];
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(box.text.startsWith(QStringLiteral("The rows could not be read from the pod:\n")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("Cannot read")) && box.text.contains(dir.filePath("rows.pod")),
                 qPrintable(box.text));
        QVERIFY(!viewer.FilteredSet());
        QCOMPARE(viewer.Grid()->ResultSet(), set.get());
        QCOMPARE(Find<QLineEdit>(&viewer, "lineEdit_Rows")->text(), QStringLiteral("3,000"));

        boxes.Clear();
        QTest::mouseClick(Find<QAbstractButton>(&viewer, "applyFilterBtn"), Qt::LeftButton);
        QVERIFY(boxes.Seen().empty());
        QVERIFY(viewer.FilteredSet());
        QCOMPARE(viewer.FilteredSet()->RowCount(), kWordThreeRows);
        QCOMPARE(viewer.Grid()->ResultSet(), viewer.FilteredSet());
    }
};

VB_APP_TEST(ViewerUnreadRowsTest)
#include "ViewerUnreadRowsTest.moc"
