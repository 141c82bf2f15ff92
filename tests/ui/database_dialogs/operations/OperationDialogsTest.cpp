// The result-set operation dialogs driven as a user drives them: pivot values and formula,
// join columns and mismatches, the formula dialogs and table, fill nulls, type conversion and
// value deletion.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>
#include <limits>
#include <memory>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/shell/ShellHooks.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/ValueList.h"
#include "engine/values/WorkQueue.h"
#include "import_export/table_export/ExportValuesDlg.h"
#include "program/Registration.h"
#include "ui/database_dialogs/operations/ChooseFillNullsMethodDlg.h"
#include "ui/database_dialogs/operations/ChooseFormulasDlg.h"
#include "ui/database_dialogs/operations/ChooseJoinColumnsDlg.h"
#include "ui/database_dialogs/operations/ChoosePivotTableFormulaDlg.h"
#include "ui/database_dialogs/operations/ChoosePivotValuesDlg.h"
#include "ui/database_dialogs/operations/ConvertTypeDlg.h"
#include "ui/database_dialogs/operations/DeleteValueDlg.h"
#include "ui/database_dialogs/operations/FormulaDlg.h"
#include "ui/database_dialogs/operations/FormulaGroupTable.h"
#include "ui/database_dialogs/operations/FormulaListDlg.h"
#include "ui/database_dialogs/operations/ShowJoinMismatchesDlg.h"
#include "ui/tags_values/values/ValuesTreeView.h"

using Database::DBResultSet;
using FixtureTables::Column;

namespace {

// Column numbers count from 1 and OpsColumns() lists the columns in the same order, so a column's
// position in the result set is its number less one: kB is number 4 at position 3. The join test
// uses positions, most other tests use numbers.
enum : uint32_t { kIdColumn = 1, kGroup = 2, kA = 3, kB = 4, kBig = 5, kWordColumn = 6, kWhenColumn = 7 };
// Row keys run from 1 to this number. OpsRow() has data for exactly these rows, so a larger table
// needs a longer kA_ as well.
constexpr int kTableRows = 8;

std::vector<ColumnRecord> OpsColumns() {
    return {Column(kIdColumn, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(kGroup, DataType::STRING, "Grp"),
            Column(kA, DataType::INTEGER, "A"),       Column(kB, DataType::DOUBLE, "B"),
            Column(kBig, DataType::INTEGER, "Big"),   Column(kWordColumn, DataType::STRING, "Word"),
            Column(kWhenColumn, DataType::DATETIME, "When")};
}

// Rows 1-3 in group "g", 4-5 "h", 6-8 "k"; A 3, 3, 7, 1, 2, null, 5, 6; B r / 2; Big 2^62 in
// rows 1 and 2; Word "x" in rows 1-5, "y" in 6-8 and row 8 also "z".
void OpsRow(uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
    // Indexed directly by row key, so entry 0 is only a filler. The -1 for row 6 marks a missing
    // value: the test below adds no cell for it, which makes the null that the formula tests rely
    // on.
    static const int64_t kA_[] = {0, 3, 3, 7, 1, 2, -1, 5, 6};
    cells->emplace_back(kIdColumn, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
    cells->emplace_back(kGroup, Value::FromText(r <= 3 ? "g" : r <= 5 ? "h" : "k", DataType::STRING));
    if (kA_[r] >= 0) cells->emplace_back(kA, Value::FromInt64(kA_[r], DataType::INTEGER));
    cells->emplace_back(kB, Value::FromDouble(static_cast<double>(r) / 2.0, DataType::DOUBLE));
    // Two values of 2^62 add up to 2^63, one more than the largest int64_t. Each fits alone and
    // their sum does not, which is what formulaOverflow() needs.
    if (r <= 2) cells->emplace_back(kBig, Value::FromInt64(int64_t{1} << 62, DataType::INTEGER));
    cells->emplace_back(kWordColumn, Value::FromText(r <= 5 ? "x" : "y", DataType::STRING));
    // A second cell for the same row and column: row 8 holds both "y" and "z" in Word.
    if (r == 8) cells->emplace_back(kWordColumn, Value::FromText("z", DataType::STRING));
    // Each row's value lies 86400000 above that of the row before, so no two rows share one. The
    // row is widened to 64 bits before it is multiplied.
    cells->emplace_back(kWhenColumn, Value::FromInt64(1577836800000LL + static_cast<int64_t>(r) * 86400000LL,
                                                DataType::DATETIME));
}

// Finds a descendant widget by type and object name. The name is logged on a miss, since most
// callers use the pointer at once and the log is then the only place that says which widget was
// absent.
template <typename T>
T* Find(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no %s", name);
    return found;
}

// Sends a real mouse click to the middle of the button, so a disabled button ignores it, as it
// would for a user. The tests call show() before pressing, which gives the buttons their place and
// size.
void Press(QWidget* dialog, const char* name) { QTest::mouseClick(Find<QAbstractButton>(dialog, name), Qt::LeftButton); }

// Text values, value i carrying counts[i] made-up keys.
std::vector<std::unique_ptr<Value>> TextValues(const QStringList& texts, const std::vector<int>& counts) {
    // The key counter runs on across the values, so no two of them share a key: counts {1, 2} give
    // the first value key 1 and the second keys 2 and 3. The counts list needs an entry for every
    // text.
    std::vector<std::unique_ptr<Value>> values;
    uint64_t key = 1;
    for (int i = 0; i < texts.size(); ++i) {
        values.push_back(std::make_unique<Value>(Value::FromText(texts[i].toStdString(), DataType::STRING)));
        for (int k = 0; k < counts[static_cast<size_t>(i)]; ++k) values.back()->MutableKeys().push_back(key++);
    }
    return values;
}

// Turns the values to text in their present order, so that a comparison checks the order as well
// as the content.
QStringList Texts(const std::vector<std::unique_ptr<Value>>& values) {
    QStringList texts;
    for (const auto& v : values) texts << QString::fromStdString(v->ToText(nullptr));
    return texts;
}

QStringList Headers(QTableWidget* table) {
    QStringList labels;
    for (int c = 0; c < table->columnCount(); ++c) labels << table->horizontalHeaderItem(c)->text();
    return labels;
}

// The column's values, each with every key linked to it.
std::vector<std::unique_ptr<Value>> ValuesOf(TagColumn* column) {
    // The caller owns the returned objects and may sort them or shorten their key lists;
    // deleteValue() does the latter to hand a dialog an incomplete value.
    std::vector<std::unique_ptr<Value>> values;
    column->GetValues(&values, true, nullptr, nullptr);
    return values;
}

}  // namespace

// The tests share one small table of known content, built anew by init() before each test or data
// row, so a test may change or delete its data. The usual path is to construct a dialog, show it,
// press its buttons with mouse events and compare its widgets, getters or public fields with
// numbers worked out from OpsRow(). Message boxes are answered by a BoxScript. Dialogs that open
// inside another call are handled by a TypedModalDriver, which has to exist before that call.
class OperationDialogsTest : public QObject {
    Q_OBJECT
private:
    // Declared from the owner outwards: the table is made in the pod and the result set selects
    // from the table. Members are destroyed in reverse order, the same order that cleanup() uses.
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
    std::unique_ptr<DBResultSet> set;

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. A failed QVERIFY here
    // returns early and the test function is then not run, so the tests can use set without
    // checking it.
    void init() {
        pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        table = FixtureTables::MakeTable(*pod, "Ops", OpsColumns(), kTableRows, OpsRow);
        QVERIFY(table);
        set = FixtureTables::SelectAll(table);
        QVERIFY(set);
        set->SetName("Ops");
    }
    // Releases the result set before its table and the table before its pod. The worker count goes
    // back to 0 here and not in the test that overrides it, because cleanup() also runs after a
    // check has failed and left the test early.
    void cleanup() {
        set.reset();
        table.reset();
        pod.reset();
        OverrideWorkerThreadCountForTests(0);
    }

    void registrationSetsDeleteValue() {
        // The hook is emptied first, so that a registration made earlier in the same program
        // cannot satisfy the check.
        Hooks().deleteValue = nullptr;
        RegisterHigherFolders();
        QVERIFY(static_cast<bool>(Hooks().deleteValue));
    }

    // Each mode's order over "c", "A", "b", "B" (held by 1, 2, 3, 4 rows), case-sensitive.
    void pivotValueOrders_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        // Case-sensitive order puts the capitals first: A, B, b, c. The other rows pick from this
        // order or from the key counts.
        QTest::newRow("all") << "radioButton_allValues" << "" << 0 << QStringList{"A", "B", "b", "c"};
        QTest::newRow("first 2") << "radioButton_firstValues" << "spinBox_firstValues" << 2 << QStringList{"A", "B"};
        // Zero is a valid count and gives an empty result that is still accepted.
        QTest::newRow("first 0") << "radioButton_firstValues" << "spinBox_firstValues" << 0 << QStringList{};
        // The last values come back from the end backwards, c before b, not in ascending order.
        QTest::newRow("last 2") << "radioButton_lastValues" << "spinBox_lastValues" << 2 << QStringList{"c", "b"};
        // Ranked by number of keys, largest first: B has 4 and b has 3.
        QTest::newRow("most 2") << "radioButton_mostValues" << "spinBox_mostValues" << 2 << QStringList{"B", "b"};
        // Ranked by number of keys, smallest first: c has 1 and A has 2.
        QTest::newRow("least 2") << "radioButton_leastValues" << "spinBox_leastValues" << 2 << QStringList{"c", "A"};
    }
    void pivotValueOrders() {
        QFETCH(QString, radio);
        QFETCH(QString, spin);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        // The texts are handed over unsorted, and their counts rise in that same order, so an
        // order by text and an order by count give different results.
        auto values = TextValues({"c", "A", "b", "B"}, {1, 2, 3, 4});
        ChoosePivotValuesDlg dlg(QStringLiteral("Word"), values, 4);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Column Word has 4 unique values"));
        QCOMPARE(Find<QRadioButton>(&dlg, "radioButton_allValues")->text(), QStringLiteral("Pivot all 4 values"));
        dlg.show();
        Press(&dlg, radio.toLatin1().constData());
        // Each count box is enabled by its own radio button, so the button is pressed first. The
        // row for all values has no count box and leaves the name empty.
        if (!spin.isEmpty()) {
            auto* box = Find<QSpinBox>(&dlg, spin.toLatin1().constData());
            QVERIFY(box->isEnabled());
            box->setValue(count);
        }
        Press(&dlg, "okButton");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The chosen values replace what the vector held before, in the order of the chosen mode.
        dlg.GetPivotValues(&values);
        QCOMPARE(Texts(values), expected);
    }

    // Three values tie with 4 keys for the two places left after the one with 9. Which two are
    // taken is left open, so only the key counts are checked: 9, 4, 4, and never the value with 1.
    void pivotMostValuesTies() {
        auto values = TextValues({"p", "q", "r", "s", "t"}, {9, 4, 4, 4, 1});
        ChoosePivotValuesDlg dlg(QStringLiteral("W"), values, 5);
        dlg.show();
        Press(&dlg, "radioButton_mostValues");
        Find<QSpinBox>(&dlg, "spinBox_mostValues")->setValue(3);
        Press(&dlg, "okButton");
        dlg.GetPivotValues(&values);
        QCOMPARE(values.size(), size_t{3});
        QCOMPARE(values[0]->Keys().size(), size_t{9});
        QCOMPARE(values[1]->Keys().size(), size_t{4});
        QCOMPARE(values[2]->Keys().size(), size_t{4});
    }

    // 4,000 values, default 2,500: the first 2,500 in order; the others freed (ASan sees a
    // double or missing free).
    void pivotMaximum() {
        std::vector<std::unique_ptr<Value>> values;
        // Filled from 3999 down to 0, so the dialog has to sort: the values merely taken as they
        // came would begin with 3999.
        for (int i = 3999; i >= 0; --i)
            values.push_back(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER)));
        // The third argument is the most values that may be pivoted. Here 4,000 exceed 2,500, so
        // the first option names the maximum instead of offering all; with 4 values and a maximum
        // of 4 the test above expects "Pivot all 4 values".
        ChoosePivotValuesDlg dlg(QStringLiteral("N"), values, 2500);
        QCOMPARE(Find<QRadioButton>(&dlg, "radioButton_allValues")->text(),
                 QStringLiteral("Pivot the maximum (2,500 values)"));
        // The limit applies to every count box, also while it is disabled, so no mode can ask for
        // more than 2,500.
        for (const char* name : {"spinBox_firstValues", "spinBox_lastValues", "spinBox_mostValues", "spinBox_leastValues"}) {
            QCOMPARE(Find<QSpinBox>(&dlg, name)->maximum(), 2500);
            QVERIFY(!Find<QSpinBox>(&dlg, name)->isEnabled());
        }
        dlg.show();
        Press(&dlg, "okButton");
        dlg.GetPivotValues(&values);
        // The values kept are 0 to 2499, the lowest 2,500 of the 4,000.
        QCOMPARE(values.size(), size_t{2500});
        QCOMPARE(values.front()->ToInt64(), int64_t{0});
        QCOMPARE(values.back()->ToInt64(), int64_t{2499});
    }

    void pivotCustom() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        auto values = TextValues({"a", "b"}, {1, 1});
        ChoosePivotValuesDlg dlg(QStringLiteral("W"), values, 2);
        dlg.show();
        Press(&dlg, "radioButton_custom");
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Custom")});
        QCOMPARE(boxes.Seen().front().text, QStringLiteral("This feature has not been implemented."));
        Press(&dlg, "okButton");
        dlg.GetPivotValues(&values);
        QVERIFY(values.empty());
    }

    void pivotFormula() {
        std::map<int, ColumnChoice> columns;
        // The larger column number goes in first on purpose. A std::map is walked in ascending key
        // order, so A, number 3, must still head the list in the dialog.
        for (uint32_t number : {kB, kA}) {
            ColumnChoice choice;
            choice.SetColumn(Column(number, DataType::INTEGER, number == kA ? "A" : "B"));
            columns[static_cast<int>(number)] = choice;
        }
        // The last argument tells whether the dialog's own column can be summed. With false,
        // counting is preselected and the plain sum is disabled, which leaves only the sum over
        // another column.
        ChoosePivotTableFormulaDlg dlg(QStringLiteral("Choose Formula"), columns, false);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Choose Formula"));
        QVERIFY(Find<QRadioButton>(&dlg, "radioButton_count")->isChecked());
        QVERIFY(!Find<QRadioButton>(&dlg, "radioButton_sum")->isEnabled());
        auto* list = Find<QComboBox>(&dlg, "comboBox_columnToSum");
        QVERIFY(!list->isEnabled());
        QCOMPARE(list->itemText(0), QStringLiteral("A"));  // ascending column number
        dlg.show();
        Press(&dlg, "radioButton_sumOther");
        QVERIFY(list->isEnabled());
        // Entry 1 of the list is B. The dialog must report its column number, 4, and not the list
        // index.
        list->setCurrentIndex(1);
        Press(&dlg, "okButton");
        QCOMPARE(dlg.formula, 2);
        QCOMPARE(dlg.sumColumn, int(kB));

        // The opposite case: the plain sum is allowed and preselected, and with no other columns
        // to offer, summing another one is disabled.
        ChoosePivotTableFormulaDlg numeric(QStringLiteral("t"), {}, true);
        QVERIFY(Find<QRadioButton>(&numeric, "radioButton_sum")->isChecked());
        QVERIFY(!Find<QRadioButton>(&numeric, "radioButton_sumOther")->isEnabled());
    }

    void joinColumns() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // Both candidates are built from the fixture's result set with all its row keys, so each
        // has 7 columns and 8 rows, and only names and pointers tell them apart.
        auto other = std::make_unique<DBResultSet>(set.get(), &set->RowKeys(), true);
        other->SetName("Other");
        auto third = std::make_unique<DBResultSet>(set.get(), &set->RowKeys(), true);
        third->SetName("Third");
        ChooseJoinColumnsDlg dlg(nullptr, set.get(), {{7, other.get()}, {9, third.get()}});
        auto* candidates = Find<QListWidget>(&dlg, "listView_Join_Candidates");
        QCOMPARE(candidates->count(), 2);
        QCOMPARE(candidates->item(0)->text(), QStringLiteral("Other  (7 columns,  8 rows)"));
        dlg.show();
        auto* right = Find<QComboBox>(&dlg, "comboBox_rightColumn1");
        auto* left = Find<QComboBox>(&dlg, "comboBox_leftColumn1");
        // The right result set is given to the constructor, so its column list can be used at
        // once. The left lists stay empty until a candidate is selected.
        QCOMPARE(left->count(), 0);
        // Chosen before any left set, so that the checks further down can show that a change of
        // the left set leaves it alone.
        right->setCurrentIndex(2);

        Press(&dlg, "okButton");  // no left set
        candidates->setCurrentRow(1);
        QCOMPARE(dlg.leftResultSet, third.get());
        QCOMPARE(left->count(), 7);
        left->setCurrentIndex(3);
        // Starting from one row of columns, six presses would lead to 7; the count must stop at 5.
        for (int i = 0; i < 6; ++i) Press(&dlg, "moreButton");
        QCOMPARE(dlg.joinColumnCount, 5);
        Press(&dlg, "okButton");  // several rows
        candidates->setCurrentRow(0);  // a new left set refills the left lists only
        QCOMPARE(dlg.leftResultSet, other.get());
        // The fifth left list is refilled too, so a new left set reaches every row and not just
        // the first.
        QCOMPARE(Find<QComboBox>(&dlg, "comboBox_leftColumn5")->count(), 7);
        QCOMPARE(right->currentIndex(), 2);
        // Six presses starting from 5 would pass below zero; the last remaining row cannot be
        // removed.
        for (int i = 0; i < 6; ++i) Press(&dlg, "lessButton");
        QCOMPARE(dlg.joinColumnCount, 1);
        Press(&dlg, "radioButton_innerJoin");
        Press(&dlg, "okButton");  // not a left join
        // One box for each of the three refused presses so far, in the order in which they were
        // provoked. The dialog must still be open after them, as the test goes on with the same
        // one.
        QCOMPARE(boxes.Titles(), (QStringList{"Join", "Join", "Join"}));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("A left result set must be selected from the list."));
        QCOMPARE(boxes.Seen()[1].text, QStringLiteral("Currently only JOIN operations on a single column are supported."));
        QCOMPARE(boxes.Seen()[2].text, QStringLiteral("Currently only the Left (Outer) JOIN operation is supported."));
        QVERIFY(dlg.isVisible());
        Press(&dlg, "radioButton_leftJoin");
        // Set again because selecting the other candidate refilled the left list after index 3 had
        // been chosen in it.
        left->setCurrentIndex(4);
        Press(&dlg, "okButton");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.GetJoinType(), 1);
        QCOMPARE(dlg.joinColumnCount, 1);
        // These are positions counted from 0 in the result sets, not column numbers: 4 on the left
        // is Big and 2 on the right is A.
        QCOMPARE(int(dlg.leftColumnPositions[0]), 4);
        QCOMPARE(int(dlg.rightColumnPositions[0]), 2);
    }

    // Gives the sides different sizes, two values and one, so that lists filled the wrong way
    // round would show.
    void joinMismatches() {
        auto left = TextValues({"a", "b"}, {1, 2});
        auto right = TextValues({"c"}, {1});
        ShowJoinMismatchesDlg dlg(nullptr, set.get(), left, set.get(), right);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Join Tables"));
        auto* leftList = dlg.findChild<ValuesTreeView*>(QStringLiteral("treeView_leftMismatches"));
        auto* rightList = dlg.findChild<ValuesTreeView*>(QStringLiteral("treeView_rightMismatches"));
        QVERIFY(leftList && rightList);
        QCOMPARE(leftList->Values().size(), size_t{2});
        QCOMPARE(rightList->Values().size(), size_t{1});
        QCOMPARE(leftList->resultSet, set.get());
    }

    // The dialog shows two values lists: Ctrl+C copies the selection of the one that has
    // the focus.
    void joinMismatchesCopyKeyActsInTheFocusedList() {
        // Two values on each side, so that each list has a second row to select. Copying that row
        // cannot be mistaken for copying whatever comes first.
        auto left = TextValues({"a", "b"}, {1, 2});
        auto right = TextValues({"c", "d"}, {1, 1});
        ShowJoinMismatchesDlg dlg(nullptr, set.get(), left, set.get(), right);
        dlg.show();
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // The right list comes first and then the left, so the focus has to move within the same
        // dialog, and the key must follow it in both directions.
        for (const char* name : {"treeView_rightMismatches", "treeView_leftMismatches"}) {
            // The offscreen platform gives no window back its activation after a modal one.
            dlg.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dlg));
            auto* list = Find<ValuesTreeView>(&dlg, name);
            QVERIFY(list);
            while (list->model()->canFetchMore(QModelIndex())) list->model()->fetchMore(QModelIndex());
            // Read only after the loop above has fetched all rows, since a model that loads in
            // steps has no valid index for a row it has not fetched yet.
            const QModelIndex second = list->model()->index(1, 0);
            QVERIFY(second.isValid());
            // Takes the expected text from the list's own value 1, so the test relies on the view
            // showing the values in the order of Values().
            const QString expected = QString::fromStdString(list->Values()[1]->ToText(nullptr));
            // One click does both things the copy needs: it selects the row and gives the list the
            // focus. The next line checks the focus before the key is sent.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(second).center());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
            // Cleared in each round, so that text left over from the previous list cannot pass for
            // a copy from this one.
            QApplication::clipboard()->clear();
            // Ctrl+C opens the export dialog modally, and keyClick() does not return until it
            // closes. The driver that accepts it must therefore be in place first; Done() then
            // confirms that the dialog did appear.
            TypedModalDriver<ExportValuesDlg> format([](ExportValuesDlg* d) { d->accept(); });
            QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
            QVERIFY2(format.Done(), name);
            // Surrounding white space, such as a line end after the copied row, does not count.
            QCOMPARE(QApplication::clipboard()->text().trimmed(), expected);
        }
        // Also makes sure that the shortcut was not answered with a message box in either list.
        QVERIFY(boxes.Seen().empty());
    }

    // List form and both result-set forms: each radio fills its own field.
    void formulaDialog() {
        // The list holds plain pointers into this vector, so the vector must outlive the dialog
        // and must not grow after they are taken.
        std::vector<Value> ints{Value::FromInt64(1, DataType::INTEGER), Value::FromInt64(2, DataType::INTEGER),
                                Value::FromInt64(-5, DataType::INTEGER)};
        std::vector<Value*> list{&ints[0], &ints[1], &ints[2]};
        FormulaDlg dlg(QStringLiteral("3 Selected values"), list, nullptr);
        dlg.show();
        // The sum is there as soon as the dialog opens, 1 + 2 - 5 = -2, while the average stays
        // empty until its button is pressed.
        QCOMPARE(Find<QLineEdit>(&dlg, "lineEdit_Sum")->text(), QStringLiteral("-2"));
        QVERIFY(Find<QLineEdit>(&dlg, "lineEdit_Average")->text().isEmpty());
        Press(&dlg, "radioButton_Average");
        QCOMPARE(Find<QLineEdit>(&dlg, "lineEdit_Average")->text(), QStringLiteral("0"));  // -2 / 3 truncates
        Press(&dlg, "radioButton_Minimum");
        Press(&dlg, "radioButton_Maximum");
        QCOMPARE(Find<QLineEdit>(&dlg, "lineEdit_Minimum")->text(), QStringLiteral("-5"));
        QCOMPARE(Find<QLineEdit>(&dlg, "lineEdit_Maximum")->text(), QStringLiteral("2"));
        // Choosing other formulas leaves the results already shown in place.
        QCOMPARE(Find<QLineEdit>(&dlg, "lineEdit_Sum")->text(), QStringLiteral("-2"));

        // Selected cells of rows 1-3 (positions 0-2) in A: 3, 3, 7; the average truncates.
        const std::vector<uint32_t> rows{0, 1, 2};
        // The pointer to the positions limits the formulas to these rows: 3 + 3 + 7 = 13, and 13 /
        // 3 gives 4 after truncation.
        FormulaDlg selected(QStringLiteral("Column: A (Selected)"), set.get(), kA, DataType::INTEGER, &rows, nullptr);
        selected.show();
        QCOMPARE(Find<QLineEdit>(&selected, "lineEdit_Sum")->text(), QStringLiteral("13"));
        Press(&selected, "radioButton_Average");
        QCOMPARE(Find<QLineEdit>(&selected, "lineEdit_Average")->text(), QStringLiteral("4"));

        // Row 6 has no A: no minimum to show.
        const std::vector<uint32_t> empty{5};
        FormulaDlg none(QStringLiteral("t"), set.get(), kA, DataType::INTEGER, &empty, nullptr);
        none.show();
        Press(&none, "radioButton_Minimum");
        QVERIFY(Find<QLineEdit>(&none, "lineEdit_Minimum")->text().isEmpty());

        // A null pointer for the positions means the whole column: 3 + 3 + 7 + 1 + 2 + 5 + 6 = 27,
        // with the null of row 6 left out.
        FormulaDlg whole(QStringLiteral("Column: A (All)"), set.get(), kA, DataType::INTEGER, nullptr, nullptr);
        whole.show();
        QCOMPARE(Find<QLineEdit>(&whole, "lineEdit_Sum")->text(), QStringLiteral("27"));
        Press(&whole, "radioButton_Maximum");
        QCOMPARE(Find<QLineEdit>(&whole, "lineEdit_Maximum")->text(), QStringLiteral("7"));
    }

    // Two values of 2^62: the sum does not fit, in every form.
    void formulaOverflow() {
        std::vector<Value> big{Value::FromInt64(int64_t{1} << 62, DataType::INTEGER),
                               Value::FromInt64(int64_t{1} << 62, DataType::INTEGER)};
        std::vector<Value*> list{&big[0], &big[1]};
        FormulaDlg dlg(QStringLiteral("t"), list, nullptr);
        // The word takes the place of a number wrapped round to a negative one. It is there
        // without show(), so the first sum is computed in the constructor.
        QCOMPARE(Find<QLineEdit>(&dlg, "lineEdit_Sum")->text(), QStringLiteral("overflow"));
        dlg.show();
        Press(&dlg, "radioButton_Average");  // the exact sum's average fits
        QCOMPARE(Find<QLineEdit>(&dlg, "lineEdit_Average")->text(), QStringLiteral("4,611,686,018,427,387,904"));
        // Only rows 1 and 2 have a value in Big, so the whole column holds the same two numbers as
        // the list above.
        FormulaDlg whole(QStringLiteral("t"), set.get(), kBig, DataType::INTEGER, nullptr, nullptr);
        QCOMPARE(Find<QLineEdit>(&whole, "lineEdit_Sum")->text(), QStringLiteral("overflow"));
        const std::vector<uint32_t> rows{0, 1};
        FormulaDlg selected(QStringLiteral("t"), set.get(), kBig, DataType::INTEGER, &rows, nullptr);
        QCOMPARE(Find<QLineEdit>(&selected, "lineEdit_Sum")->text(), QStringLiteral("overflow"));

        // The per-group sums are checked the same way.
        TagColumn* column = set->FindColumn(kBig);
        Value group = Value::FromText("g", DataType::STRING);
        // The keys say which rows belong to the group: 1 and 2, the two rows that hold 2^62.
        group.MutableKeys() = {1, 2};
        std::vector<FormulaGroupRow> out;
        // A default FormulaChoice asks for the sum alone, so the row that comes out has a single
        // cell.
        FormulaChoice sumOnly;
        FormulaGroupTable::Compute({&group}, {column}, sumOnly, 1, &out);
        QCOMPARE(out[0].cells, std::vector<QString>{QStringLiteral("overflow")});
    }

    // The expected number of threads grows with the groups but is capped by the workers: 25 groups
    // use 3 of 8, 1000 groups use all 8, and with a single worker it stays at 1. Five groups are
    // too few for a second thread.
    void formulaTableThreads_data() {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("threads");
        QTest::newRow("5, 8") << 5 << 8 << 1;
        QTest::newRow("25, 8") << 25 << 8 << 3;
        QTest::newRow("1000, 8") << 1000 << 8 << 8;
        QTest::newRow("1000, 1") << 1000 << 1 << 1;
    }
    void formulaTableThreads() {
        QFETCH(int, groups);
        QFETCH(int, workers);
        QFETCH(int, threads);
        QCOMPARE(int(FormulaGroupTable::ThreadCount(size_t(groups), uint32_t(workers))), threads);
        std::vector<Value> values;
        // Reserved in full, because pointers to the elements are collected while the vector grows.
        // A reallocation would leave the earlier ones dangling.
        values.reserve(size_t(groups));
        std::vector<Value*> pointers;
        for (int i = 0; i < groups; ++i) {
            values.push_back(Value::FromInt64(i, DataType::INTEGER));
            // The groups cycle through the 8 rows: group 0 gets key 1, group 7 key 8, and group 8
            // key 1 again. Every group thus has a row that exists, however many groups there are.
            values.back().MutableKeys() = {uint64_t(i % kTableRows) + 1};
            pointers.push_back(&values.back());
        }
        std::vector<FormulaGroupRow> rows;
        FormulaChoice all{true, true, true, true};
        const uint32_t used = FormulaGroupTable::Compute(pointers, {set->FindColumn(kA), set->FindColumn(kB)}, all,
                                                         uint32_t(workers), &rows);
        // Compute() returns the number of threads it used, which must agree with what
        // ThreadCount() announced.
        QCOMPARE(int(used), threads);
        QCOMPARE(rows.size(), size_t(groups));
        for (int i = 0; i < groups; ++i) {
            // Guards the division of work between threads: a group that was skipped would show 0
            // and one taken by two threads 2.
            QCOMPARE(rows[size_t(i)].timesComputed, 1);
            // Two columns with four formulas each. The cells run through all formulas of one
            // column before the next begins, so B's sum is cell 4.
            QCOMPARE(rows[size_t(i)].cells.size(), size_t{8});
        }
        // Group 0 holds row 1: A 3, B 0.5.
        QCOMPARE(rows[0].cells[0], QStringLiteral("3"));
        // Sums of a DOUBLE column are shown with two decimals, those of an INTEGER column with
        // none.
        QCOMPARE(rows[0].cells[4], QStringLiteral("0.50"));
    }

    // A multi-valued cell counts each of its values; a row in two groups counts in both; a
    // row without a value counts in neither. Row keys close together and far apart.
    void formulaTableMultiValued_data() {
        // The factor by which all row keys are multiplied. With 1 the keys are 1 to 5, with
        // 10000000 they are 10000000 to 50000000; the expected results are the same, so the
        // spacing of keys must not matter.
        QTest::addColumn<uint64_t>("step");
        QTest::newRow("close keys") << uint64_t{1};
        QTest::newRow("far keys") << uint64_t{10000000};
    }
    void formulaTableMultiValued() {
        QFETCH(uint64_t, step);
        // Packs the data type into the upper 32 bits and 9 into the lower ones. The type is
        // widened to 64 bits first, as a shift by 32 would not fit a narrower integer.
        TagColumn column((uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | 9, "N", 3);
        // Row 1 holds 4 and 6, row 2 5, row 3 10, row 4 1; row 5 nothing.
        const std::vector<std::pair<uint64_t, int64_t>> cells = {{1, 4}, {1, 6}, {2, 5}, {3, 10}, {4, 1}};
        // Each cell is added as a value of its own with one key. Row 1 appears twice, with 4 and
        // 6, which is what makes the column multi-valued.
        for (const auto& [row, number] : cells) {
            Value v = Value::FromInt64(number, DataType::INTEGER);
            v.MutableKeys() = {row * step};
            v.SetRefCount(1);
            QVERIFY(column.AddValue(&v, false, true));
        }
        column.SetMultiValued(true);
        Value g1 = Value::FromText("g1", DataType::STRING);
        // The keys are deliberately out of order, so the result must not depend on a group's keys
        // being sorted.
        g1.MutableKeys() = {3 * step, 1 * step, 2 * step};
        Value g2 = Value::FromText("g2", DataType::STRING);
        g2.MutableKeys() = {4 * step, 5 * step};
        Value g3 = Value::FromText("g3", DataType::STRING);
        // Row 2 also belongs to g1. Its 5 must count in full in both groups.
        g3.MutableKeys() = {2 * step};
        Value g4 = Value::FromText("g4", DataType::STRING);
        g4.MutableKeys() = {5 * step};
        std::vector<FormulaGroupRow> rows;
        FormulaGroupTable::Compute({&g1, &g2, &g3, &g4}, {&column}, FormulaChoice{true, true, true, true}, 2, &rows);
        QCOMPARE(rows.size(), size_t{4});
        // Rows 1 to 3 hold four values, not three: 4 + 6 + 5 + 10 = 25, and 25 / 4 gives 6 after
        // truncation. The cells are sum, average, minimum and maximum.
        QCOMPARE(rows[0].cells, (std::vector<QString>{"25", "6", "4", "10"}));
        // Row 5 has no value and must not enter the divisor: the average of g2 is 1 / 1 and not 1
        // / 2.
        QCOMPARE(rows[1].cells, (std::vector<QString>{"1", "1", "1", "1"}));
        QCOMPARE(rows[2].cells, (std::vector<QString>{"5", "5", "5", "5"}));
        // A group without any value has a sum and an average of 0, but no minimum or maximum, so
        // those cells stay empty.
        QCOMPARE(rows[3].cells, (std::vector<QString>{"0", "0", "", ""}));
    }

    // A group holding 3, 3 and 7: SUM 13, AVG 4, MIN 3, MAX 7; the dialog's table after the
    // formulas chosen in Choose Formulas.
    void formulaListTable() {
        // Fixes the number of workers, so the test does not depend on the machine it runs on.
        // cleanup() takes the override back.
        OverrideWorkerThreadCountForTests(8);
        auto groups = ValuesOf(set->FindColumn(kGroup));
        // Puts group "g" first, so that table row 0 is the group whose results are checked.
        SortValues(groups, true, true);
        std::vector<Value*> pointers;
        // The dialogs get plain pointers, while groups keeps the ownership for the rest of the
        // test.
        for (auto& g : groups) pointers.push_back(g.get());
        // The constructor of FormulaListDlg opens the choice dialog modally, so the driver has to
        // be created before it. The sum is not ticked here, yet it appears in the results, so it
        // is on from the start.
        TypedModalDriver<ChooseFormulasDlg> all([](ChooseFormulasDlg* d) {
            for (const char* name : {"checkBox_avg", "checkBox_min", "checkBox_max"})
                Find<QCheckBox>(d, name)->setChecked(true);
            Press(d, "okButton");
        });
        FormulaListDlg dlg(QStringLiteral("Formulas for column Grp"), QStringLiteral("Grp"), pointers,
                           {set->FindColumn(kA)});
        QVERIFY(all.Done());
        auto* table = Find<QTableWidget>(&dlg, "tableWidget");
        QCOMPARE(table->rowCount(), 3);
        // A group is labelled with its value and, in brackets, the number of its rows.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("g [3]"));
        QStringList row;
        // Column 0 holds the group's label, so the four formulas are in columns 1 to 4.
        for (int c = 1; c < 5; ++c) row << table->item(0, c)->text();
        QCOMPARE(row, (QStringList{"13", "4", "3", "7"}));

        TypedModalDriver<ChooseFormulasDlg> sumMax([](ChooseFormulasDlg* d) {
            Find<QCheckBox>(d, "checkBox_max")->setChecked(true);
            Press(d, "okButton");
        });
        FormulaListDlg two(QStringLiteral("t"), QStringLiteral("Grp"), pointers,
                           {set->FindColumn(kA), set->FindColumn(kB)});
        QVERIFY(sumMax.Done());
        // The formulas are grouped under each source column, and a formula that was not chosen
        // gets no column at all.
        QCOMPARE(Headers(Find<QTableWidget>(&two, "tableWidget")),
                 (QStringList{"Grp", "SUM (A)", "MAX (A)", "SUM (B)", "MAX (B)"}));

        // Cancelling the choice leaves the outer dialog constructed but its table empty, without
        // even the column for the groups.
        TypedModalDriver<ChooseFormulasDlg> cancel([](ChooseFormulasDlg* d) { Press(d, "cancelButton"); });
        FormulaListDlg cancelled(QStringLiteral("t"), QStringLiteral("Grp"), pointers, {set->FindColumn(kA)});
        QVERIFY(cancel.Done());
        QCOMPARE(Find<QTableWidget>(&cancelled, "tableWidget")->rowCount(), 0);
        QCOMPARE(Find<QTableWidget>(&cancelled, "tableWidget")->columnCount(), 0);
    }

    void fillNulls() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // When comes first and A second, so list index 0 is the DATETIME column and index 1 the
        // INTEGER one.
        std::vector<TagColumn*> columns{set->FindColumn(kWhenColumn), set->FindColumn(kA)};
        {
            ChooseFillNullsMethodDlg dlg(columns);
            dlg.show();
            // OK without any choice is a valid answer: no column and no filter.
            Press(&dlg, "okButton");
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(!dlg.GetChosenColumn());
            QVERIFY(!dlg.GetFilter());
        }
        ChooseFillNullsMethodDlg dlg(columns);
        dlg.show();
        // The controls open up in two steps: the radio button enables the column list, and only
        // the filter check box enables the filter's value.
        QVERIFY(!Find<QComboBox>(&dlg, "comboBox_columns")->isEnabled());
        Press(&dlg, "radioButton_column");
        QVERIFY(!Find<QLineEdit>(&dlg, "lineEdit_FilterValue")->isEnabled());
        Find<QCheckBox>(&dlg, "checkBox_filter")->setChecked(true);
        QVERIFY(Find<QLineEdit>(&dlg, "lineEdit_FilterValue")->isEnabled());
        auto* operators = Find<QComboBox>(&dlg, "comboBox_filterOperators");
        QCOMPARE(operators->count(), 18);
        // The button for a list of values belongs to some operators only: it is enabled at index
        // 16 and disabled again at index 2. Index 2 then stays chosen for the rest of the test.
        operators->setCurrentIndex(16);
        QVERIFY(Find<QPushButton>(&dlg, "InFilterBtn")->isEnabled());
        operators->setCurrentIndex(2);
        QVERIFY(!Find<QPushButton>(&dlg, "InFilterBtn")->isEnabled());
        // Sent key by key, so the dialog sees every unfinished form of the date on the way.
        QTest::keyClicks(Find<QLineEdit>(&dlg, "lineEdit_FilterValue"), QStringLiteral("2020-01-31T10:00:00"));
        QCOMPARE(boxes.Seen().size(), size_t{0});  // half-typed values raise no box
        auto* columnList = Find<QComboBox>(&dlg, "comboBox_columns");
        columnList->setCurrentIndex(1);  // INTEGER: refused with a box
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Fill Nulls with:")});
        // Back to the DATETIME column, for which the typed value is valid, so that OK accepts
        // without a second box.
        columnList->setCurrentIndex(0);
        Press(&dlg, "okButton");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.GetChosenColumn(), columns[0]);
        const FilterCondition* filter = dlg.GetFilter();
        QVERIFY(filter);
        QCOMPARE(filter->columnNumber, int32_t(kWhenColumn));
        // The operator is reported as the index chosen in the list.
        QCOMPARE(int(filter->op), 2);
        Value literal;
        // Reads the value back out of the condition and formats it, which shows that the typed
        // text was parsed as a date and time without loss.
        filter->LiteralValue(literal);
        QCOMPARE(QString::fromStdString(literal.ToDateText("yyyy-MM-ddThh:mm:ss")),
                 QStringLiteral("2020-01-31T10:00:00"));

        // Without "With Filter" there is no filter.
        ChooseFillNullsMethodDlg plain(columns);
        plain.show();
        // The column is chosen but the filter box stays unticked, so the column must come back
        // without a filter.
        Press(&plain, "radioButton_column");
        Press(&plain, "okButton");
        QCOMPARE(plain.GetChosenColumn(), columns[0]);
        QVERIFY(!plain.GetFilter());
    }

    void convertType() {
        ConvertTypeDlg dlg(QStringLiteral("New type for column: B"), DataType::DOUBLE);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("New type for column: B"));
        // The column's present type cannot be chosen as the new one, so its button is disabled.
        QVERIFY(!Find<QRadioButton>(&dlg, "radioButton_Double")->isEnabled());
        QVERIFY(!Find<QRadioButton>(&dlg, "radioButton_String")->isChecked());
        dlg.show();
        // No type was selected, and the string button is not even checked, yet OK must give
        // STRING.
        Press(&dlg, "okButton");
        QCOMPARE(dlg.GetNewType(), DataType::STRING);
        ConvertTypeDlg chosen(QStringLiteral("t"), DataType::BOOLEAN);
        chosen.show();
        // Also shows that a choice replaces the STRING that comes back when nothing is selected.
        Press(&chosen, "radioButton_Longitude");
        Press(&chosen, "okButton");
        QCOMPARE(chosen.GetNewType(), DataType::LONGITUDE);
    }

    void deleteValue() {
        TagColumn* words = set->FindColumn(kWordColumn);
        auto values = ValuesOf(words);
        Value* x = nullptr;
        Value* y = nullptr;
        // Looked up by text, as the order of the values does not matter here. The third value,
        // "z", is not needed.
        for (auto& v : values) {
            if (v->Text() == "x") x = v.get();
            if (v->Text() == "y") y = v.get();
        }
        QVERIFY(x && y);
        QCOMPARE(x->Keys().size(), size_t{5});

        {  // key 0 offers only the whole deletion
            DeleteValueDlg dlg(words, 0, x);
            QVERIFY(!Find<QRadioButton>(&dlg, "radioButton_deleteSingle")->isEnabled());
            QVERIFY(Find<QRadioButton>(&dlg, "radioButton_deleteAll")->isChecked());
        }
        {  // one link
            // Key 7 names the one row whose link is to go, and with a key given the single
            // deletion is preselected.
            DeleteValueDlg dlg(words, 7, y);
            QVERIFY(Find<QRadioButton>(&dlg, "radioButton_deleteSingle")->isChecked());
            dlg.show();
            Press(&dlg, "okButton");
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(!words->GetValue(7));
            // Rows 6 and 7 share the value "y", so the link of row 6 must survive the deletion in
            // row 7.
            QVERIFY(words->GetValue(6));
        }
        {  // handed 2 of its 5 keys: deleted whole
            // Shortens only the test's own object; the column still links "x" to rows 1 to 5. The
            // deletion must follow the column's links, since the two keys left in the object would
            // miss three rows.
            x->MutableKeys().resize(2);
            DeleteValueDlg dlg(words, 0, x);
            dlg.show();
            Press(&dlg, "okButton");
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            for (uint64_t key = 1; key <= 5; ++key) QVERIFY(!words->GetValue(key));
            IntegrityReport report;
            // The cells being gone is not enough: the column's own bookkeeping must still agree
            // after the deletion.
            QVERIFY(words->CheckIntegrity(&report));
        }
        {  // a column that refuses: the box, Rejected
            BoxScript boxes;
            boxes.AnswerAllWithFirstButton();
            // A column without its two vorlets cannot carry out the deletion. The casts give the
            // null pointers a type, which selects the constructor that takes these two pointers.
            TagColumn broken(static_cast<Vorlet::LinksVorlet*>(nullptr), static_cast<Vorlet::ValuesVorlet*>(nullptr));
            DeleteValueDlg dlg(&broken, 0, y);
            dlg.show();
            Press(&dlg, "okButton");
            // A failed deletion must not look like a completed one to the caller: the box is shown
            // and the result stays Rejected.
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Delete Value")});
        }
    }
};

VB_APP_TEST(OperationDialogsTest)
#include "OperationDialogsTest.moc"
