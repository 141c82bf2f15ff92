// The save-to-table choices: the candidate lists and their switch, both refusals, and the
// duplicate-key policy with its counter column.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/DBTableVorlets.h"
#include "ui/database_dialogs/rows/DBAppendConflictsDlg.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"
#include "program/Registration.h"

using FixtureTables::Column;

namespace {

// Takes any widget as the root, so it serves both the save dialog and the duplicate-key dialog. A
// wrong name or type gives null.
template <typename W>
W* FindInSaveDialog(QWidget* dialog, const char* name) {
    return dialog->findChild<W*>(QLatin1String(name));
}

// Reads the labels in list order as they are shown, including the star that a keyed table carries.
QStringList Texts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
}

}  // namespace

// Three empty tables are made once and afterwards used only through their IDs; the tests read the
// choices made in the dialogs and add no rows. Dialogs run through Choose or the hook are modal,
// so a TypedModalDriver set up beforehand does the clicking, while the others are built and read
// directly.
class SaveToDBTableDlgTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Pod> pod;
    // Zero means no table, both for a failed creation and for a dialog without a selection.
    VorletID keyed = 0, plain = 0, wide = 0;

    // Opens the tables anew for every dialog. The release call gives up the first pointer's
    // ownership so that the downcast pointer can be owned by the new handle.
    SaveToDBTableDlg::TableHandles Handles(std::initializer_list<VorletID> ids) {
        SaveToDBTableDlg::TableHandles out;
        for (VorletID id : ids) {
            std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id);
            out.emplace_back(dynamic_cast<Vorlet::DBTableVorlet*>(v.release()));
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        auto make = [&](const std::string& name, std::vector<ColumnRecord> columns) {
            auto t = std::dynamic_pointer_cast<Database::DBTable>(pod->CreateDBTable(name, columns, 0, nullptr));
            // The lambda expects a key to be the first column, since it looks at that record alone
            // and passes column number 1.
            if (columns[0].IsPrimaryKey()) t->SetPrimaryKeyColumn(1);
            // Flushed before the local handle goes away, because later tests reach the table
            // through its ID alone.
            t->Flush(false);
            return t->TableObject()->Id();
        };
        keyed = make("Keyed", {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
                               Column(2, DataType::STRING, "Name")});
        plain = make("Plain", {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name")});
        wide = make("Wide", {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name"),
                             Column(3, DataType::DOUBLE, "Ratio")});
        QVERIFY(keyed && plain && wide);
    }
    void cleanupTestCase() { pod.reset(); }

    void listsSwitchAndChoicesRead() {
        // The first list holds the tables shown at the start, the second those that appear when
        // the show-more box is checked.
        SaveToDBTableDlg dialog(Handles({keyed, plain}), Handles({wide}), QStringLiteral("Rows"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Save To Database Table"));
        auto* list = FindInSaveDialog<QListWidget>(&dialog, "listWidget_tables");
        auto* more = FindInSaveDialog<QCheckBox>(&dialog, "checkBox_showMore");
        QVERIFY(FindInSaveDialog<QRadioButton>(&dialog, "radioButton_newTable")->isChecked());
        QCOMPARE(FindInSaveDialog<QLineEdit>(&dialog, "tableNameLineEdit")->text(), QStringLiteral("Rows"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Plain"));
        // The star marks a table with a primary key. Plain has the same columns without a key and
        // gets none.
        QCOMPARE(list->item(0)->text(), QStringLiteral("Keyed*"));
        list->setCurrentRow(1);
        QCOMPARE(dialog.GetSelectedTable(), VorletID(0));  // "Save To New Table:" is checked
        FindInSaveDialog<QRadioButton>(&dialog, "radioButton_existingTable")->setChecked(true);
        // The row selected earlier counts as soon as the existing-table button is checked: a table
        // is returned only when both choices are made.
        QCOMPARE(dialog.GetSelectedTable(), plain);
        more->setChecked(true);
        // The switch swaps one list for the other instead of adding to it. The current row is
        // lost, so the selected table goes back to 0.
        QCOMPARE(Texts(list), QStringList{"Wide"});
        QVERIFY(!list->currentItem());
        QCOMPARE(dialog.GetSelectedTable(), VorletID(0));
        more->setChecked(false);
        QCOMPARE(list->count(), 2);
        // Switching back restores the two entries but not the earlier choice of Plain.
        QVERIFY(!list->currentItem());
    }

    void refusalsKeepTheDialogOpen_data() {
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("new table without a name") << false << "Table Name" << "Must specify a name.";
        QTest::newRow("append without a table") << true << "Existing Table" << "Must select a table to append.";
    }
    void refusalsKeepTheDialogOpen() {
        QFETCH(bool, append);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        bool stayedOpen = false;
        TypedModalDriver<SaveToDBTableDlg> driver([&](SaveToDBTableDlg* d) {
            // The name is emptied in both cases. The append case must still complain only about
            // the table, which shows that a blank name does not matter there.
            FindInSaveDialog<QLineEdit>(d, "tableNameLineEdit")->clear();
            if (append) FindInSaveDialog<QRadioButton>(d, "radioButton_existingTable")->setChecked(true);
            FindInSaveDialog<QPushButton>(d, "okButton")->click();
            // Read straight after the refused click and before reject, which closes the dialog so
            // that Choose can return.
            stayedOpen = d->isVisible();
            d->reject();
        });
        // Starts at 1, not 0, so the later comparison can tell an untouched value from one reset
        // to no table.
        VorletID table = 1;
        QVERIFY(!SaveToDBTableDlg::Choose(nullptr, Handles({plain}), {}, QStringLiteral("x"), &table, nullptr));
        QVERIFY(driver.Done());
        QVERIFY(stayedOpen);
        QCOMPARE(table, VorletID(1));
        QCOMPARE(static_cast<int>(boxes.Seen().size()), 1);
        QTEST(boxes.Seen()[0].title, "title");
        QTEST(boxes.Seen()[0].text, "text");
    }

    void appendAcceptedNamesTheTable() {
        TypedModalDriver<SaveToDBTableDlg> driver([&](SaveToDBTableDlg* d) {
            FindInSaveDialog<QRadioButton>(d, "radioButton_existingTable")->setChecked(true);
            FindInSaveDialog<QListWidget>(d, "listWidget_tables")->setCurrentRow(0);
            FindInSaveDialog<QPushButton>(d, "okButton")->click();
        });
        VorletID table = 0;
        QString name;
        QVERIFY(SaveToDBTableDlg::Choose(nullptr, Handles({keyed}), {}, QStringLiteral("x"), &table, &name));
        QCOMPARE(table, keyed);
        // The suggested name comes back unchanged even though an existing table was chosen.
        QCOMPARE(name, QStringLiteral("x"));
    }

    void conflictPolicyAndCounter_data() {
        // The radio index and the expected policy are the same number. The counter is a column
        // number from the list, not a combo row: row 0 gives 7 and row 1 gives 9.
        QTest::addColumn<int>("radio");     // -1: untouched
        QTest::addColumn<int>("comboRow");  // -1: untouched
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("counter");
        QTest::newRow("untouched: reject, first column") << -1 << -1 << true << 0 << 7;
        QTest::newRow("counter without the combo: first column") << 2 << -1 << true << 2 << 7;
        QTest::newRow("counter on the second column") << 2 << 1 << true << 2 << 9;
        QTest::newRow("fill blanks") << 1 << -1 << true << 1 << 7;
        QTest::newRow("new levels") << 3 << -1 << true << 3 << 7;
        // The fourth button is checked but the dialog is rejected, so the policy stays at 0 and
        // the choice is dropped.
        QTest::newRow("cancel keeps the policy") << 3 << -1 << false << 0 << 7;
    }
    void conflictPolicyAndCounter() {
        QFETCH(int, radio);
        QFETCH(int, comboRow);
        QFETCH(bool, accept);
        // The order matters, because the data rows pick a button by its index here.
        const char* const radios[] = {"radioButton_rejectDuplicates", "radioButton_updateNulls",
                                      "radioButton_incrementCounter", "radioButton_addValues"};
        DBAppendConflictsDlg dialog({{7, QStringLiteral("Count")}, {9, QStringLiteral("Total")}});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Duplicate Keys"));
        QVERIFY(FindInSaveDialog<QRadioButton>(&dialog, radios[0])->isChecked());
        if (radio >= 0) FindInSaveDialog<QRadioButton>(&dialog, radios[radio])->setChecked(true);
        if (comboRow >= 0) FindInSaveDialog<QComboBox>(&dialog, "comboBox_columns")->setCurrentIndex(comboRow);
        // The dialog is never shown; closing it with a result code is enough to settle the two
        // values read next.
        dialog.done(accept ? QDialog::Accepted : QDialog::Rejected);
        QTEST(int(dialog.conflictPolicy), "policy");
        QTEST(int(dialog.counterColumn), "counter");
    }

    void noNumericColumnLeavesCounterZero() {
        DBAppendConflictsDlg dialog({});
        QCOMPARE(FindInSaveDialog<QComboBox>(&dialog, "comboBox_columns")->count(), 0);
        // With no columns the combo has no current row, and accepting must leave the counter at 0,
        // meaning no column.
        dialog.done(QDialog::Accepted);
        QCOMPARE(int(dialog.counterColumn), 0);
    }

    // The program hands the values list this dialog: the IDs it gives are listed by name, and
    // the table chosen comes back.
    void programSetsTheSaveHook() {
        ShellFixture world;
        // The hooks are emptied first, so finding the save hook afterwards proves that
        // RegisterHigherFolders set it.
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        QVERIFY(Hooks().saveToDBTable);
        QStringList listed;
        TypedModalDriver<SaveToDBTableDlg> driver([&](SaveToDBTableDlg* d) {
            auto* list = FindInSaveDialog<QListWidget>(d, "listWidget_tables");
            // Copied while the dialog is open, since its list widget is gone once the hook
            // returns.
            listed = Texts(list);
            FindInSaveDialog<QRadioButton>(d, "radioButton_existingTable")->setChecked(true);
            // Entries follow the order of the IDs passed to the hook, so row 1 is Wide.
            list->setCurrentRow(1);
            FindInSaveDialog<QPushButton>(d, "okButton")->click();
        });
        VorletID table = 0;
        QString name;
        QVERIFY(Hooks().saveToDBTable(nullptr, pod.get(), {plain, wide}, {}, QStringLiteral("x"), &table, &name));
        QVERIFY(driver.Done());
        QCOMPARE(listed, (QStringList{"Plain", "Wide"}));
        QCOMPARE(table, wide);
        // Emptied again so that later tests do not find the hooks set here.
        Hooks() = ShellHooks{};
    }
};

VB_APP_TEST(SaveToDBTableDlgTest)
#include "SaveToDBTableDlgTest.moc"
