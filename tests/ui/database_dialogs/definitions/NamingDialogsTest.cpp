// The dialogs that only ask and hand back: the clone names, the data type, and the
// parameters of test definitions and test tables, with OK's refusals in their order.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "BoxScript.h"
#include "ui/database_dialogs/definitions/CloneNameDlg.h"
#include "ui/database_dialogs/definitions/CreateTestDBDefinitionDlg.h"
#include "ui/database_dialogs/definitions/CreateTestDBTableDlg.h"
#include "ui/database_dialogs/definitions/EditDataTypeDlg.h"

namespace {

// Looks up a child by type and object name; findChild searches the whole tree below the parent, so
// widgets nested in group boxes are found too. A miss returns null after a warning, which puts the
// wanted name in the test log before a caller uses the pointer.
template <typename T>
T* NamingDialogChild(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (!child) qWarning("no child %s", name);
    return child;
}

// The click() call runs the dialog's handlers before it returns, so result() and the getters can
// be read on the next line. A box raised by the refusal opens inside this call, so its answer has
// to be scripted beforehand.
void PressOk(QDialog& dialog) { NamingDialogChild<QPushButton>(&dialog, "okButton")->click(); }

}  // namespace

// Each test builds a dialog without showing it, sets its child widgets by object name, presses OK
// and reads result() and the getters. A new QDialog has the result Rejected, so Rejected after OK
// means that OK did not accept. Where a refusal is expected, a BoxScript answers the message box
// and records its title and text for the checks that follow.
class NamingDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row for each kind of clone dialog. The name edit has a different object name in the
    // vorlet row, so the name is a column of its own, and the two blanks after the colon belong to
    // the expected titles.
    void cloneDialogsOpenWithTheItemsName_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("windowTitle");
        QTest::addColumn<QString>("groupTitle");
        QTest::addColumn<QString>("editName");
        QTest::addColumn<bool>("refusesEmpty");
        QTest::newRow("query") << "query" << "Clone Query" << "Cloning query:  Orders by day" << "cloneNameLineEdit"
                               << true;
        QTest::newRow("vorlet") << "vorlet" << "Clone Vorlet" << "Cloning:  'Orders by day'"
                                << "nameOfCloneLineEdit" << false;
        QTest::newRow("table") << "table" << "Clone Table Instance" << "Cloning table:  Orders by day"
                               << "cloneNameLineEdit" << false;
    }
    // Runs each row's dialog twice: first with the name left as it opened, then with the name
    // emptied. Both passes end in Accepted, the query's only after a refusal and a second press.
    void cloneDialogsOpenWithTheItemsName() {
        QFETCH(QString, kind);
        QFETCH(QString, windowTitle);
        QFETCH(QString, groupTitle);
        QFETCH(QString, editName);
        QFETCH(bool, refusesEmpty);
        const QString item = QStringLiteral("Orders by day");
        // Makes a fresh dialog of the row's kind. The return type is spelled out because the three
        // branches return pointers to different classes, from which a lambda could not deduce one
        // type. Any kind other than query and vorlet gives the table dialog.
        auto make = [&]() -> std::unique_ptr<CloneNameDlg> {
            if (kind == QLatin1String("query")) return std::make_unique<CloneDBQueryDlg>(item);
            if (kind == QLatin1String("vorlet")) return std::make_unique<CloneVorletDlg>(item);
            return std::make_unique<CloneDBTableDlg>(item);
        };
        std::unique_ptr<CloneNameDlg> dialog = make();
        QCOMPARE(dialog->windowTitle(), windowTitle);
        QCOMPARE(NamingDialogChild<QGroupBox>(dialog.get(), "groupBox_Cloning")->title(), groupTitle);
        QLineEdit* name = NamingDialogChild<QLineEdit>(dialog.get(), qPrintable(editName));
        QCOMPARE(name->text(), item);
        QCOMPARE(name->toolTip(), QStringLiteral("Assign this name to the clone"));
        // OK on the untouched dialog: the name it opened with must already be acceptable and come
        // back unchanged.
        PressOk(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->GetCloneName(), item);

        // An emptied name: only the query's clone refuses it.
        dialog = make();
        NamingDialogChild<QLineEdit>(dialog.get(), qPrintable(editName))->clear();
        BoxScript boxes;
        // An answer is scripted only where a box is expected. For the other kinds the script stays
        // empty, and the check further down that nothing was seen proves that they accept the
        // empty name silently.
        if (refusesEmpty) boxes.Answer(QMessageBox::Ok);
        PressOk(*dialog);
        if (refusesEmpty) {
            // The refusal must leave the dialog usable, so the same dialog then gets a name and is
            // pressed again instead of being rebuilt.
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Seen().size(), size_t{1});
            QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Clone Query"));
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Must specify a name."));
            NamingDialogChild<QLineEdit>(dialog.get(), qPrintable(editName))->setText(QStringLiteral("Copy"));
            PressOk(*dialog);
            QCOMPARE(dialog->GetCloneName(), QStringLiteral("Copy"));
        } else {
            QVERIFY(boxes.Seen().empty());
            // QString() is a null string, which Qt compares as equal to an empty one, so this
            // holds whichever of the two the getter returns.
            QCOMPARE(dialog->GetCloneName(), QString());
        }
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // The first dialog pins the defaults, both options on. The second unticks only the data box
    // and shows that the queries option does not follow it.
    void cloneTableTakesDataAndQueriesUnlessUnticked() {
        CloneDBTableDlg untouched(QStringLiteral("Orders"));
        PressOk(untouched);
        QVERIFY(untouched.GetCopyData());
        QVERIFY(untouched.GetCloneQueries());

        CloneDBTableDlg unticked(QStringLiteral("Orders"));
        NamingDialogChild<QCheckBox>(&unticked, "checkBoxCopyData")->setChecked(false);
        PressOk(unticked);
        QVERIFY(!unticked.GetCopyData());
        QVERIFY(unticked.GetCloneQueries());
    }

    void dataTypeDialogOffersTheCallersList() {
        const QStringList names{QStringLiteral("STRING"), QStringLiteral("INTEGER"), QStringLiteral("DOUBLE")};
        EditDataTypeDlg atOnce(names);
        QCOMPARE(atOnce.windowTitle(), QStringLiteral("Change Selected Type(s) To:"));
        auto* combo = NamingDialogChild<QComboBox>(&atOnce, "comboBox_dataTypes");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->maxVisibleItems(), 15);
        PressOk(atOnce);
        // Nothing was chosen, so the combo's first entry counts: QComboBox makes the first item
        // current when an empty list is filled.
        QCOMPARE(atOnce.ChosenTypeName(), QStringLiteral("STRING"));

        EditDataTypeDlg chosen(names);
        // Indexes count from 0, so 2 is the third name, DOUBLE.
        NamingDialogChild<QComboBox>(&chosen, "comboBox_dataTypes")->setCurrentIndex(2);
        PressOk(chosen);
        QCOMPARE(chosen.ChosenTypeName(), QStringLiteral("DOUBLE"));
    }

    void testDefinitionNeedsAName() {
        CreateTestDBDefinitionDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Database Columns"));
        auto* count = NamingDialogChild<QSpinBox>(&dialog, "spinBox_columns");
        QCOMPARE(count->value(), 1);
        // QSpinBox pulls a value outside its range to the nearest limit: 0 becomes 1 and 5000
        // becomes 4096. The 4096 stays in the box and is what GetColumnCount() must return at the
        // end of the test.
        count->setValue(0);
        QCOMPARE(count->value(), 1);
        count->setValue(5000);
        QCOMPARE(count->value(), 4096);
        QVERIFY(NamingDialogChild<QRadioButton>(&dialog, "radioButton_stringsOnly")->isChecked());
        {
            // The script lives only in this block, so it covers the refused press and is gone
            // before the second one, which is expected to raise no box.
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            PressOk(dialog);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Missing name")});
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Please specify a name for the definition."));
        }
        NamingDialogChild<QLineEdit>(&dialog, "lineEdit_definitionName")->setText(QStringLiteral("Wide"));
        // The two radio buttons exclude each other, so checking this one must turn
        // GetStringsOnly() to false, although the strings button was checked at the start.
        NamingDialogChild<QRadioButton>(&dialog, "radioButton_randomTypes")->setChecked(true);
        PressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetName(), QStringLiteral("Wide"));
        QCOMPARE(dialog.GetColumnCount(), 4096);
        QVERIFY(!dialog.GetStringsOnly());
    }

    // The rows sit on both sides of each limit: row counts 1 to 100000000, key start and increment
    // 1 to 1000000. Every refused row but the last has one bad field, so the title of the box
    // tells which check fired.
    void testTableChecksItsFields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("keyStart");
        QTest::addColumn<QString>("keyIncrement");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        const QString rowCount = QStringLiteral("Invalid row count");
        const QString start = QStringLiteral("Invalid key start");
        const QString increment = QStringLiteral("Invalid key increment");
        QTest::newRow("one row") << "T" << "1" << "1" << "1" << "";
        QTest::newRow("100 million rows") << "T" << "100000000" << "1" << "1" << "";
        QTest::newRow("no rows") << "T" << "0" << "1" << "1" << rowCount;
        QTest::newRow("100 million and one") << "T" << "100000001" << "1" << "1" << rowCount;
        QTest::newRow("empty row count") << "T" << "" << "1" << "1" << rowCount;
        // The digits before the letter must not be read as 12: the whole text has to be a number.
        QTest::newRow("letters in row count") << "T" << "12a" << "1" << "1" << rowCount;
        QTest::newRow("key start 1 million") << "T" << "10" << "1000000" << "1" << "";
        QTest::newRow("key start 0") << "T" << "10" << "0" << "1" << start;
        QTest::newRow("key start 1 million and one") << "T" << "10" << "1000001" << "1" << start;
        QTest::newRow("increment 1 million") << "T" << "10" << "1" << "1000000" << "";
        QTest::newRow("increment 0") << "T" << "10" << "1" << "0" << increment;
        QTest::newRow("increment 1 million and one") << "T" << "10" << "1" << "1000001" << increment;
        // All four fields are wrong here, yet one title is expected: the name is checked first and
        // the checks stop at the first failure.
        QTest::newRow("name first") << "" << "0" << "0" << "0" << QStringLiteral("Missing name");
    }
    void testTableChecksItsFields() {
        QFETCH(QString, name);
        QFETCH(QString, rows);
        QFETCH(QString, keyStart);
        QFETCH(QString, keyIncrement);
        QFETCH(QString, refusal);
        CreateTestDBTableDlg dialog;
        auto* group = NamingDialogChild<QGroupBox>(&dialog, "groupBox_test");
        // The test fields are disabled until the test table radio button is checked, so it is
        // checked before the fields are filled.
        QVERIFY(!group->isEnabled());
        NamingDialogChild<QRadioButton>(&dialog, "radioButton_testTable")->setChecked(true);
        QVERIFY(group->isEnabled());
        NamingDialogChild<QLineEdit>(&dialog, "lineEdit_tableName")->setText(name);
        NamingDialogChild<QLineEdit>(&dialog, "lineEdit_rowCount")->setText(rows);
        NamingDialogChild<QLineEdit>(&dialog, "lineEdit_keyStart")->setText(keyStart);
        NamingDialogChild<QLineEdit>(&dialog, "lineEdit_keyIncrement")->setText(keyIncrement);
        BoxScript boxes;
        if (!refusal.isEmpty()) boxes.Answer(QMessageBox::Ok);
        PressOk(dialog);
        if (refusal.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(boxes.Seen().empty());
            // An accepted row must return the numbers as typed, so the row's own text, converted,
            // is the expected value.
            QCOMPARE(dialog.RowCount(), rows.toLongLong());
            QCOMPARE(dialog.KeyStart(), keyStart.toLongLong());
            QCOMPARE(dialog.KeyIncrement(), keyIncrement.toLongLong());
        } else {
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // The whole list of titles is compared, so a second box after the first refusal would
            // fail the test as well.
            QCOMPARE(boxes.Titles(), QStringList{refusal});
        }
    }

    void regularTableClosesAtOnceAndUncheckedOptionsGiveZero() {
        CreateTestDBTableDlg regular;
        // No field is filled in: without the test table option, OK must not apply the checks on
        // name, row count and keys.
        PressOk(regular);
        QCOMPARE(regular.result(), int(QDialog::Accepted));
        QVERIFY(!regular.IsTestTable());

        CreateTestDBTableDlg test;
        QCOMPARE(test.windowTitle(), QStringLiteral("Create Table"));
        // Both key fields open with 1 and are left alone below, so a name and a row count are
        // enough for OK to accept.
        QCOMPARE(NamingDialogChild<QLineEdit>(&test, "lineEdit_keyStart")->text(), QStringLiteral("1"));
        QCOMPARE(NamingDialogChild<QLineEdit>(&test, "lineEdit_keyIncrement")->text(), QStringLiteral("1"));
        NamingDialogChild<QRadioButton>(&test, "radioButton_testTable")->setChecked(true);
        NamingDialogChild<QLineEdit>(&test, "lineEdit_tableName")->setText(QStringLiteral("Random"));
        NamingDialogChild<QLineEdit>(&test, "lineEdit_rowCount")->setText(QStringLiteral("500"));
        NamingDialogChild<QSpinBox>(&test, "spinBox_threadCount")->setValue(4);
        // The spin boxes get their numbers while the check boxes are still off. The getters must
        // then give 0, not 7, 9 and 5, because an unticked option counts as zero whatever its spin
        // box holds.
        NamingDialogChild<QSpinBox>(&test, "spinBox_nullRows")->setValue(7);
        NamingDialogChild<QSpinBox>(&test, "spinBox_levelRows")->setValue(9);
        NamingDialogChild<QSpinBox>(&test, "spinBox_levelDepth")->setValue(5);
        PressOk(test);
        QCOMPARE(test.result(), int(QDialog::Accepted));
        QVERIFY(test.IsTestTable());
        QCOMPARE(test.TableName(), QStringLiteral("Random"));
        QCOMPARE(test.ThreadCount(), 4);
        QCOMPARE(test.RowsBetweenNulls(), 0);
        QCOMPARE(test.RowsBetweenLevels(), 0);
        QCOMPARE(test.MaxLevelDepth(), 0);
        // The dialog is already accepted, yet ticking the boxes changes what the getters return:
        // they read the widgets when called, not at the time of OK. The levels box governs two
        // getters, the rows between levels and the depth.
        NamingDialogChild<QCheckBox>(&test, "checkBox_randomNulls")->setChecked(true);
        NamingDialogChild<QCheckBox>(&test, "checkBox_randomLevels")->setChecked(true);
        QCOMPARE(test.RowsBetweenNulls(), 7);
        QCOMPARE(test.RowsBetweenLevels(), 9);
        QCOMPARE(test.MaxLevelDepth(), 5);
    }
};

VB_APP_TEST(NamingDialogsTest)
#include "NamingDialogsTest.moc"
