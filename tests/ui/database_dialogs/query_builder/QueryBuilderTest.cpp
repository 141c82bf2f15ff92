// The table query dialog over a small Orders table: the SQL preview after a user's actions,
// preset conditions, the parameter marker, Cancel, refused operands, the dictionary lookup,
// and the query template dialog.

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "DictionaryFixture.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/common/CalendarPopupDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "ui/database_dialogs/query_builder/AttachQueryFromTemplateDlg.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"
#include "ui/database_dialogs/query_builder/FilterGroup.h"
#include "ui/database_dialogs/query_builder/FilterLine.h"
#include "ui/database_dialogs/query_builder/PresetFilter.h"

using FixtureTables::Column;

namespace {

// Column numbers start at 1 because 0 means no column: the tests read 0 back from SortColumn()
// with sorting off and from ParameterColumn() with no marker present.
enum : uint32_t { kCity = 1, kQty = 2, kDateColumn = 3, kPrice = 4 };
// Qty runs from 0 to 11, so the presets case with 9 conditions (Qty 1 to 9) still finds a row for
// each. Fewer than 10 rows would break that count.
constexpr int kOrderRows = 12;
// The second city carries an apostrophe, which SQL has to double, and a letter outside ASCII,
// which sends Act() down its insert() path. OrderRow indexes this array with r % 3, so it must
// keep three entries.
const char* const kCities[] = {"Paris", "Côte d'Azur", "Oslo"};

// The order matters. A new filter line starts on the first column, so the expected SQL begins with
// City, and cancelLeavesTheStoredQuery takes element 0 as City. The space in "unit price" forces a
// quoted name in the SQL.
std::vector<ColumnRecord> OrderColumns() {
    return {Column(kCity, DataType::STRING, "City"), Column(kQty, DataType::INTEGER, "Qty"),
            Column(kDateColumn, DataType::DATETIME, "When"), Column(kPrice, DataType::DOUBLE, "unit price")};
}

// Row r: City cycles through the three cities, Qty r, When a day per row from 2020-01-01.
void OrderRow(uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
    cells->emplace_back(kCity, Value::FromText(kCities[r % 3], DataType::STRING));
    cells->emplace_back(kQty, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
    // The base is midnight UTC on 2020-01-01 in milliseconds, and 86400000 is one day. Row 2 is
    // therefore 2020-01-03 and row 4 is 2020-01-05, the two days that the calendar and
    // typed-operand tests look for.
    cells->emplace_back(kDateColumn, Value::FromInt64(1577836800000LL + static_cast<int64_t>(r) * 86400000LL,
                                                DataType::DATETIME));
    // Quarter steps from 0 to 2.75 have exact binary values, so no rounding enters the stored
    // prices.
    cells->emplace_back(kPrice, Value::FromDouble(static_cast<double>(r) / 4.0, DataType::DOUBLE));
}

}  // namespace

// Each test works on a fresh pod and table. The dialog gets a pointer to a DBQuery and edits it as
// the user acts, so tests compare the preview with the query itself before OK is pressed. Tests
// declare the query ahead of the dialog, which makes the dialog go first when the scope ends.
class QueryBuilderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Declared after dir and before table, so that implicit destruction also runs table, pod,
    // directory, the same order as cleanup().
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;

    // A failed QVERIFY returns from this function only, but since init() does nothing else, Qt
    // sees the failure and skips the test function.
    void OpenPod() {
        dir = std::make_unique<QTemporaryDir>();
        pod = DictionaryFixture::FilePod(*dir);
        QVERIFY(pod);
        // A query keeps its FROM name in this tag, which a pod's configuration defines.
        QVERIFY(pod->AddTagDefinition(
            ".query.from", (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | Vorlet::kQueryTableTagNumber, true));
        table = FixtureTables::MakeTable(*pod, "Orders", OrderColumns(), kOrderRows, OrderRow);
        QVERIFY(table);
    }
    // Gives a new query: the last argument is 0 here, while tests that reread a stored query pass
    // its id. Both names are filled in because OK refuses a blank query name or table name.
    std::unique_ptr<DBQuery> NewQuery() {
        auto query = std::make_unique<DBQuery>(pod.get(), table->TableObjectId(), std::vector<ColumnRecord>{}, 0);
        query->SetName("Q", false);
        query->SetSourceTableName("Orders");
        return query;
    }
    static QList<FilterLine*> LinesOf(const CreateDBQueryDlg& dialog) {
        return dialog.RootGroup() ? dialog.RootGroup()->findChildren<FilterLine*>() : QList<FilterLine*>();
    }
    // findChildren() does not return the object it is called on, so the root is put in by hand.
    // That makes group 0 the root, which "andor:0" relies on.
    static QList<FilterGroup*> GroupsOf(const CreateDBQueryDlg& dialog) {
        QList<FilterGroup*> groups;
        if (!dialog.RootGroup()) return groups;
        groups.append(dialog.RootGroup());
        groups.append(dialog.RootGroup()->findChildren<FilterGroup*>());
        return groups;
    }
    static QString Sql(const CreateDBQueryDlg& dialog) {
        return dialog.findChild<QLineEdit*>("lineEdit_sql")->text();
    }
    // Ctrl is held so that a click adds to the selection instead of replacing it. The names are
    // clicked in the order given, because the dialog reports selected columns in selection order.
    static void ClickItems(QListWidget* list, const QStringList& names) {
        for (const QString& name : names) {
            QListWidgetItem* item = list->findItems(name, Qt::MatchExactly).value(0);
            QVERIFY(item);
            // visualItemRect() is in viewport coordinates, so the click has to go to the viewport
            // and not to the list widget around it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(item).center());
        }
    }
    // One user action on the dialog; "verb:argument:argument".
    static void Act(CreateDBQueryDlg& dialog, const QString& action) {
        // Free text may contain colons too. "type:1:2020-01-05T00:00:00" splits into five parts,
        // and the type branch joins parts 2 to 4 back together with colons.
        const QStringList part = action.split(QLatin1Char(':'));
        const QString verb = part[0];
        const QList<FilterLine*> lines = LinesOf(dialog);
        // value(i) gives a null pointer for an index past the end, so an action must name a line
        // that exists at that moment.
        auto line = [&](int i) { return lines.value(i); };
        if (verb == "filter") {
            QTest::mouseClick(dialog.findChild<QPushButton*>("createFilterButton"), Qt::LeftButton);
        } else if (verb == "type") {
            // Typed key by key; text outside ASCII has no test key and goes in as an input method would.
            const QString text = part.mid(2).join(QLatin1Char(':'));
            // One character at or above 0x80 turns this false for the whole text, so "Côte d'Azur"
            // is inserted in one piece. Both paths add at the cursor and keep what is already
            // there; use "clear" first to replace it.
            bool ascii = true;
            for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
            if (ascii)
                QTest::keyClicks(line(part[1].toInt())->ValueEdit(), text);
            else
                line(part[1].toInt())->ValueEdit()->insert(text);
        } else if (verb == "clear") {
            QLineEdit* edit = line(part[1].toInt())->ValueEdit();
            // Select and delete with a key instead of calling clear(), so the edit sees the change
            // as a user's edit.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
        } else if (verb == "op") {
            QComboBox* box = line(part[1].toInt())->OperatorBox();
            // The text must match an entry exactly, including case. findText() gives -1 otherwise,
            // and index -1 leaves the box with no choice.
            box->setCurrentIndex(box->findText(part[2]));
        } else if (verb == "column") {
            QComboBox* box = line(part[1].toInt())->ColumnBox();
            box->setCurrentIndex(box->findText(part[2]));
        } else if (verb == "split") {
            // The button is searched for inside the chosen line, since each line has one of the
            // same object name.
            QTest::mouseClick(line(part[1].toInt())->findChild<QPushButton*>("splitButton"), Qt::LeftButton);
        } else if (verb == "close") {
            QTest::mouseClick(line(part[1].toInt())->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        } else if (verb == "not") {
            QTest::mouseClick(line(part[1].toInt())->NotBox(), Qt::LeftButton);
        } else if (verb == "andor") {
            // The number here counts groups, not lines: the AND/OR choice belongs to a group and
            // applies to what it joins.
            QComboBox* box = GroupsOf(dialog).value(part[1].toInt())->AndOrBox();
            box->setCurrentIndex(box->findText(part[2]));
        } else if (verb == "select") {
            // A comma separates the column names and spaces are kept, so "unit price,City" selects
            // two columns.
            ClickItems(dialog.findChild<QListWidget*>("listWidget_ColumnsToDisplay"), part[1].split(QLatin1Char(',')));
        } else if (verb == "all") {
            QTest::mouseClick(dialog.findChild<QRadioButton*>("radioButton_allColumns"), Qt::LeftButton);
        } else if (verb == "order") {
            // An unchecked checkable group box disables its children, and a disabled radio button
            // ignores clicks. The box is therefore checked before the column and direction are
            // set.
            dialog.findChild<QGroupBox*>("groupBox_OrderBy")->setChecked(true);
            QComboBox* box = dialog.findChild<QComboBox*>("comboBox_OrderBy");
            box->setCurrentIndex(box->findText(part[1]));
            // value(2) is an empty string when the third part is absent, so "order:Qty" leaves the
            // direction as it stands and only "desc" clicks the button.
            if (part.value(2) == "desc")
                QTest::mouseClick(dialog.findChild<QRadioButton*>("radioButton_Descending"), Qt::LeftButton);
        } else if (verb == "group") {
            dialog.findChild<QGroupBox*>("groupBox_GroupBy")->setChecked(true);
            QComboBox* box = dialog.findChild<QComboBox*>("comboBox_GroupBy");
            box->setCurrentIndex(box->findText(part[1]));
        } else if (verb == "limit") {
            dialog.findChild<QGroupBox*>("groupBox_limit")->setChecked(true);
            QSpinBox* spin = dialog.findChild<QSpinBox*>("spinBox_limit");
            // Selecting first lets the typed digits replace the shown number; otherwise they would
            // be added to it.
            spin->selectAll();
            QTest::keyClicks(spin, part[1]);
        } else if (verb == "from") {
            QLineEdit* edit = dialog.findChild<QLineEdit*>("lineEdit_tableName");
            edit->selectAll();
            QTest::keyClicks(edit, part[1]);
        } else {
            // QFAIL leaves Act() only. ActAll() then sees the failed state and stops.
            QFAIL(qPrintable("unknown action " + action));
        }
    }
    // Failed checks inside Act() cannot end the caller, so the state is tested after each action.
    // This keeps later actions from running on a dialog that is not in the planned state.
    static void ActAll(CreateDBQueryDlg& dialog, const QStringList& actions) {
        for (const QString& action : actions) {
            Act(dialog, action);
            if (QTest::currentTestFailed()) return;
        }
    }

private Q_SLOTS:
    // Qt calls this before each test function and again before each data row, so rows such as
    // those of sqlPreview do not see one another's changes.
    void init() { OpenPod(); }
    // The table came from the pod and the pod keeps its file in the directory, so they are
    // released in that order. Dropping the QTemporaryDir removes the folder, which must wait until
    // the pod has let go of its file.
    void cleanup() {
        table.reset();
        pod.reset();
        dir.reset();
    }

    // Each row holds the actions and the whole SQL text expected, compared character by character,
    // so spacing and brackets count as well.
    void sqlPreview_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("sql");
        QTest::newRow("no filter") << QStringList{} << "SELECT * FROM Orders;";
        // The new line starts on the first column with Equals and no value. An empty text operand
        // still makes a condition, written as ''.
        QTest::newRow("create filter") << QStringList{"filter"} << "SELECT * FROM Orders WHERE (City = '');";
        QTest::newRow("typed value, quoted")
            << QStringList{"filter", "type:0:Côte d'Azur"} << "SELECT * FROM Orders WHERE (City = 'Côte d''Azur');";
        // Contains becomes a case-insensitive ILIKE with % on both sides of the typed text.
        QTest::newRow("contains") << QStringList{"filter", "op:0:Contains", "type:0:ar"}
                                  << "SELECT * FROM Orders WHERE (City ILIKE '%ar%');";
        // Typed numbers are written unquoted with a comma and a space between them. Text items are
        // quoted and joined by a bare comma, as filterLineFollowsItsColumnAndOperator shows.
        QTest::newRow("IN on a number column")
            << QStringList{"filter", "column:0:Qty", "op:0:IN", "type:0:1,2,3"}
            << "SELECT * FROM Orders WHERE (Qty IN (1, 2, 3));";
        QTest::newRow("IS NULL") << QStringList{"filter", "op:0:IS NULL"} << "SELECT * FROM Orders WHERE (City IS NULL);";
        // The number comes out with four decimals, so 2.5 reads 2.5000, and the column name is
        // quoted because of its space.
        QTest::newRow("greater than on a spaced name")
            << QStringList{"filter", "column:0:unit price", "op:0:Greater than", "type:0:2.5"}
            << "SELECT * FROM Orders WHERE (\"unit price\" > 2.5000);";
        // A split copies the line with its value and joins the two with OR, so the same condition
        // appears twice inside an outer pair of brackets.
        QTest::newRow("split is OR")
            << QStringList{"filter", "type:0:Oslo", "split:0"}
            << "SELECT * FROM Orders WHERE ((City = 'Oslo') OR (City = 'Oslo'));";
        // The second line starts as a copy holding "Oslo". Once it is on Qty, "clear:1" has to
        // empty it before 5 is typed, or the digit would be added to the copied word.
        QTest::newRow("split, AND, second line edited")
            << QStringList{"filter", "type:0:Oslo", "split:0", "andor:0:AND", "column:1:Qty", "op:1:Greater than",
                           "clear:1", "type:1:5"}
            << "SELECT * FROM Orders WHERE ((City = 'Oslo') AND (Qty > 5));";
        QTest::newRow("not") << QStringList{"filter", "type:0:Oslo", "not:0"}
                             << "SELECT * FROM Orders WHERE NOT(City = 'Oslo');";
        // With no condition left the WHERE word goes too, not just its contents.
        QTest::newRow("close the only line") << QStringList{"filter", "type:0:Oslo", "close:0"}
                                             << "SELECT * FROM Orders;";
        // The OR disappears with the closed line, and the survivor is left in a single pair of
        // brackets, exactly as if it had never been split.
        QTest::newRow("close one of two") << QStringList{"filter", "type:0:Oslo", "split:0", "close:0"}
                                          << "SELECT * FROM Orders WHERE (City = 'Oslo');";
        // "unit price" is column 4 but was clicked first, so it leads the list; table order plays
        // no part.
        QTest::newRow("selected in selection order")
            << QStringList{"select:unit price,City"} << "SELECT \"unit price\", City FROM Orders;";
        QTest::newRow("selected, then all") << QStringList{"select:Qty", "all"} << "SELECT * FROM Orders;";
        QTest::newRow("order by descending") << QStringList{"order:Qty:desc"}
                                             << "SELECT * FROM Orders ORDER BY Qty DESC;";
        QTest::newRow("group by") << QStringList{"group:City"} << "SELECT * FROM Orders GROUP BY City;";
        QTest::newRow("limit") << QStringList{"limit:25"} << "SELECT * FROM Orders LIMIT 25;";
        QTest::newRow("FROM name quoted") << QStringList{"from:old orders"} << "SELECT * FROM \"old orders\";";
    }
    void sqlPreview() {
        QFETCH(QStringList, actions);
        QFETCH(QString, sql);
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
        dialog.show();
        // Key and mouse events need a window that is on screen and laid out, so the test waits for
        // it before acting.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ActAll(dialog, actions);
        QCOMPARE(Sql(dialog), sql);
        std::string fromQuery;
        // OK has not been pressed yet. The query already gives the same text as the preview, which
        // shows that edits reach it as they are made.
        query->GetSqlText(&fromQuery, static_cast<uint16_t>(query->CurrentFilter()));
        QCOMPARE(QString::fromStdString(fromQuery), sql);
        // A row may have changed the table name, as "from:old orders" does. Known names are put
        // back so that OK has nothing to refuse.
        dialog.findChild<QLineEdit*>("lineEdit_QueryName")->setText("Q");
        dialog.findChild<QLineEdit*>("lineEdit_tableName")->setText("Orders");
        BoxScript boxes;
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Follows one line through changes of column and operator. The calendar button depends on the
    // column being a date, the dictionary button on the operator being IN. The line pointer is
    // kept across these changes and is not used after the line is closed.
    void filterLineFollowsItsColumnAndOperator() {
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
        dialog.show();
        ActAll(dialog, {"filter"});
        QVERIFY(!dialog.findChild<QPushButton*>("createFilterButton")->isEnabled());
        FilterLine* line = LinesOf(dialog).value(0);
        QVERIFY(line);
        QVERIFY(!line->CalendarButton()->isEnabled());
        QVERIFY(!line->DictionariesButton()->isEnabled());
        // Adding or removing an operator means updating this count, and a shift in the order
        // affects index 16 below.
        QCOMPARE(line->OperatorBox()->count(), 18);
        QCOMPARE(line->OperatorBox()->currentText(), QStringLiteral("Equals"));
        // The box carries the CompareOp as item data, so the code behind an entry does not depend
        // on its position or its text.
        QCOMPARE(line->OperatorBox()->itemData(16).value<CompareOp>(), CompareOp::In);
        ActAll(dialog, {"column:0:When"});
        QVERIFY(line->CalendarButton()->isEnabled());
        ActAll(dialog, {"column:0:City", "op:0:IN"});
        QVERIFY(!line->CalendarButton()->isEnabled());
        QVERIFY(line->DictionariesButton()->isEnabled());
        // A comma between two words becomes two items under IN, one text under Equals.
        ActAll(dialog, {"type:0:a,b"});
        QCOMPARE(Sql(dialog), QStringLiteral("SELECT * FROM Orders WHERE (City IN ('a','b'));"));
        ActAll(dialog, {"op:0:Equals"});
        QVERIFY(!line->DictionariesButton()->isEnabled());
        QCOMPARE(Sql(dialog), QStringLiteral("SELECT * FROM Orders WHERE (City = 'a,b');"));
        // The last line deleted: the filter goes and Create Filter comes back.
        ActAll(dialog, {"close:0"});
        QVERIFY(dialog.findChild<QPushButton*>("createFilterButton")->isEnabled());
        QCOMPARE(query->GetFilterCount(), uint16_t(0));
    }

    // The letters give the tree in prefix order: a node, then its left subtree, then its right. A
    // tree of n conditions has 2n - 1 letters.
    void presets_data() {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<QString>("kinds");  // prefix order: O for OR, c for a condition
        QTest::newRow("1") << 1 << "c";
        QTest::newRow("2") << 2 << "Occ";
        QTest::newRow("4") << 4 << "OOccOcc";
        // Read as O, then c, then OOccOcc: the first condition stands alone on the left and the
        // other four form a balanced tree on the right, giving 9 nodes. The case of 9 does the
        // same with 1 and 8.
        QTest::newRow("5") << 5 << "OcOOccOcc";
        QTest::newRow("8") << 8 << "OOOccOccOOccOcc";
        QTest::newRow("9") << 9 << "OcOOOccOccOOccOcc";
    }
    void presets() {
        QFETCH(int, pairs);
        QFETCH(QString, kinds);
        // The presets hold plain pointers, so this vector owns the values. They are allocated one
        // by one because elements stored directly would move when the vector grows.
        std::vector<std::unique_ptr<Value>> held;
        CreateDBQueryDlg::PresetConditions presets;
        for (int i = 0; i < pairs; ++i) {
            held.push_back(std::make_unique<Value>(Value::FromText(std::to_string(i + 1), DataType::STRING)));
            presets.emplace_back(int32_t(kQty), held.back().get());
            // Makes the list one longer than pairs, yet the checks below still expect exactly
            // pairs conditions.
            if (i == 0) presets.emplace_back(int32_t(99), held.back().get());  // no such column: skipped
        }
        std::unique_ptr<DBQuery> query = NewQuery();
        // Presets are applied by the constructor; the dialog is never shown and no action is run.
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), &presets, query.get());
        std::vector<FilterCondition> nodes;
        QVERIFY(query->GetFilterConditions(0, &nodes));
        QString shape;
        std::set<uint16_t> ids;
        QStringList values;
        for (const FilterCondition& node : nodes) {
            shape += node.nodeKind == kFilterOr ? QLatin1Char('O') : QLatin1Char('c');
            ids.insert(node.id);
            if (node.nodeKind == kFilterCondition) {
                QCOMPARE(node.columnNumber, int32_t(kQty));
                // The preset was given as text, but the literal takes the type of its column, so
                // "3" is stored as the integer 3.
                QCOMPARE(node.LiteralType(), DataType::INTEGER);
                QCOMPARE(node.Op(), CompareOp::Equals);
                values.append(QString::fromStdString(node.LiteralText()));
            }
        }
        QCOMPARE(shape, kinds);
        // A set drops duplicates, so equal sizes mean that no two nodes share an id.
        QCOMPARE(ids.size(), nodes.size());
        QStringList expected;
        for (int i = 0; i < pairs; ++i) expected.append(QString::number(i + 1));
        QCOMPARE(values, expected);
        QCOMPARE(LinesOf(dialog).size(), pairs);
        // There is one group for each OR, which is pairs - 1. A single condition has no OR but
        // still needs the root group, hence the minimum of 1.
        QCOMPARE(GroupsOf(dialog).size(), std::max(1, pairs - 1));
        // isHidden() is used because the dialog is not shown: isVisible() would be false in both
        // cases. With one condition there is nothing to join, so the box is hidden.
        QCOMPARE(dialog.RootGroup()->AndOrBox()->isHidden(), pairs == 1);
        QVERIFY(!dialog.findChild<QPushButton*>("createFilterButton")->isEnabled());

        // The query compares numbers: Qty 1..pairs of the 12 rows.
        std::unique_ptr<Database::DBResultSet> rows = table->CreateResultSet(query.get());
        QVERIFY(rows);
        QCOMPARE(int(rows->RowCount()), pairs);
    }

    // When no preset names a known column, no empty filter is left behind: there is no root group,
    // and the user can still create a filter by hand.
    void presetsOnUnknownColumnsOnly() {
        Value v = Value::FromText("x", DataType::STRING);
        CreateDBQueryDlg::PresetConditions presets{{77, &v}, {78, &v}};
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), &presets, query.get());
        QCOMPARE(query->GetFilterCount(), uint16_t(0));
        QVERIFY(!dialog.RootGroup());
        QVERIFY(dialog.findChild<QPushButton*>("createFilterButton")->isEnabled());
    }

    // Checks that the node list is one complete tree for each size from 1 to 40. The exact shape
    // is pinned by the rows of presets_data.
    void joinPresetConditionsTreesOfAnySize() {
        // Every count gives a full binary tree: n conditions in order, n - 1 ORs, and each
        // OR's subtrees differ by at most their power-of-two split.
        for (size_t n = 1; n <= 40; ++n) {
            std::vector<FilterCondition> conditions(n);
            // The column number serves only as a serial number here, so that the order can be
            // checked after joining.
            for (size_t i = 0; i < n; ++i) conditions[i].columnNumber = static_cast<int32_t>(i);
            const std::vector<FilterCondition> nodes = JoinPresetConditions(conditions);
            QCOMPARE(nodes.size(), 2 * n - 1);
            // Counts the subtrees still to be read. An OR fills one place and opens two, a net
            // gain of one; a condition fills one. For "Occ" the count goes 1, 2, 1, 0.
            int open = 1;
            int32_t next = 0;
            std::set<uint16_t> ids;
            for (const FilterCondition& node : nodes) {
                // Reaching 0 early would mean that the tree was complete and nodes were left over;
                // ending above 0 would mean that some were lacking.
                QVERIFY(open > 0);
                ids.insert(node.id);
                if (node.nodeKind == kFilterOr) {
                    ++open;
                } else {
                    QCOMPARE(node.columnNumber, next++);
                    --open;
                }
            }
            QCOMPARE(open, 0);
            QCOMPARE(ids.size(), nodes.size());
        }
        // The empty list is checked apart from the loop, since 2 * n - 1 does not hold for n = 0.
        QVERIFY(JoinPresetConditions({}).empty());
    }

    // Follows the parameter column while the marker text appears, moves with its column, is spoilt
    // and is deleted, then checks that OK stores it with the query.
    void askParameter() {
        std::unique_ptr<DBQuery> query = NewQuery();
        VorletID queryId = 0;
        {
            CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
            dialog.show();
            ActAll(dialog, {"filter", "type:0:<ASK>"});
            QCOMPARE(dialog.ParameterColumn(), int(kCity));
            ActAll(dialog, {"column:0:Qty"});
            QCOMPARE(dialog.ParameterColumn(), int(kQty));
            // Another value on that column clears it; the marker brings it back.
            ActAll(dialog, {"split:0", "type:1:7"});
            QCOMPARE(dialog.ParameterColumn(), 0);
            // The marker counts only when it is the whole value, so one extra character keeps the
            // column at 0.
            QTest::keyClicks(LinesOf(dialog).value(0)->ValueEdit(), "x");
            QCOMPARE(dialog.ParameterColumn(), 0);
            LinesOf(dialog).value(0)->ValueEdit()->setText("<ASK>");
            QCOMPARE(dialog.ParameterColumn(), int(kQty));
            // Deleting the marker's line clears it.
            ActAll(dialog, {"close:0"});
            QCOMPARE(dialog.ParameterColumn(), 0);
            LinesOf(dialog).value(0)->ValueEdit()->setText("<ASK>");
            QCOMPARE(dialog.ParameterColumn(), int(kQty));
            BoxScript boxes;
            QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(query->ParameterColumn(), uint32_t(kQty));
            queryId = query->GetQueryId();
        }
        // The edited object is destroyed first, so the value read next has to come from the pod.
        query.reset();
        DBQuery reread(pod.get(), table->TableObjectId(), {}, queryId);
        QCOMPARE(reread.ParameterColumn(), uint32_t(kQty));
    }

    // The last line takes the whole filter with it, a different path from closing one of two
    // lines. The query is checked as well as the dialog, without OK being pressed.
    void deletingTheWholeFilterClearsTheParameter() {
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
        dialog.show();
        ActAll(dialog, {"filter", "type:0:<ASK>"});
        QCOMPARE(dialog.ParameterColumn(), int(kCity));
        ActAll(dialog, {"close:0"});
        QCOMPARE(dialog.ParameterColumn(), 0);
        QCOMPARE(query->ParameterColumn(), uint32_t(0));
    }

    // Stores a query without a dialog, edits it through one, cancels, and compares the stored SQL
    // before, after, and once more from a reopened pod.
    void cancelLeavesTheStoredQuery() {
        VorletID queryId = 0;
        {
            std::unique_ptr<DBQuery> query = NewQuery();
            query->SetSort(kQty, true);
            query->SetLimit(50);
            const ColumnId city = OrderColumns()[0].Id();
            query->AddFilter(kCity, &city);
            FilterCondition first;
            std::vector<FilterCondition> nodes;
            // AddFilter() makes the condition without a value. The node is read back, given its
            // literal and written again under its own id.
            QVERIFY(query->GetFilterConditions(0, &nodes));
            first = nodes[0];
            first.SetLiteralFromText("Oslo", FilterCondition::kDefaultDateFormat);
            QVERIFY(query->UpdateCondition(first.id, first));
            queryId = query->GetQueryId();
        }
        // Opens the query anew by its id on each call, so it reports what the pod holds and not
        // what an edited object has in memory.
        auto storedSql = [&] {
            DBQuery stored(pod.get(), table->TableObjectId(), {}, queryId);
            std::string sql;
            stored.GetSqlText(&sql, 0);
            return QString::fromStdString(sql);
        };
        const QString before = storedSql();
        QCOMPARE(before, QStringLiteral("SELECT * FROM Orders WHERE (City = 'Oslo') ORDER BY Qty ASC LIMIT 50;"));
        {
            DBQuery query(pod.get(), table->TableObjectId(), {}, queryId);
            CreateDBQueryDlg dialog("Edit Query", OrderColumns(), nullptr, &query);
            dialog.show();
            ActAll(dialog, {"order:City:desc", "limit:7", "type:0: and more", "from:Other", "split:0"});
            // Guards the test itself: had the actions changed nothing, the comparison after Cancel
            // would prove nothing.
            QVERIFY(Sql(dialog) != before);
            QTest::mouseClick(dialog.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        // The dialog and its query are already destroyed here, so this also covers anything their
        // destructors might write.
        QCOMPARE(storedSql(), before);
        // And after the pod is closed and opened again.
        const VorletID tableId = table->TableObjectId();
        table.reset();
        pod.reset();
        pod = DictionaryFixture::FilePod(*dir);
        QVERIFY(pod);
        table = Database::DBTable::Open(tableId, pod.get());
        QVERIFY(table);
        QCOMPARE(storedSql(), before);
    }

    void refusedOperands_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("box");
        // 96 bytes is one more than a condition holds, and the 13 numbers of the next row are one
        // more than the 12 allowed, so both rows sit just past the limit.
        QTest::newRow("96-byte Contains text")
            << QStringList{"filter", "op:0:Contains", "type:0:" + QString(96, QLatin1Char('x'))}
            << "The value for column City does not fit in a condition: at most 95 bytes of text or 12 numbers.";
        QTest::newRow("13 IN numbers")
            << QStringList{"filter", "column:0:Qty", "op:0:IN", "type:0:1,2,3,4,5,6,7,8,9,10,11,12,13"}
            << "The value for column Qty does not fit in a condition: at most 95 bytes of text or 12 numbers.";
        QTest::newRow("a word for a number") << QStringList{"filter", "column:0:Qty", "type:0:two"}
                                             << "Column Qty: \"two\" is not a valid INTEGER.";
        // The items are checked one by one: 1 passes, and the message names only the bad item,
        // with the space before it removed.
        QTest::newRow("an IN item that is no number")
            << QStringList{"filter", "column:0:Qty", "op:0:IN", "type:0:1, x"} << "Column Qty: \"x\" is not a valid INTEGER.";
        QTest::newRow("a date in another form") << QStringList{"filter", "column:0:When", "type:0:01/02/2020"}
                                                << "Column When: \"01/02/2020\" is not a valid DATETIME (yyyy-MM-ddThh:mm:ss).";
    }
    // A refused value leaves the dialog open after exactly one box, so the user can correct it.
    void refusedOperands() {
        QFETCH(QStringList, actions);
        QFETCH(QString, box);
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
        dialog.show();
        ActAll(dialog, actions);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(int(boxes.Seen().size()), 1);
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Create Database Query"));
        QCOMPARE(boxes.Seen()[0].text, box);
    }

    // Shows that spaces after commas are accepted and that a date in the full form passes. The
    // copied line has to be cleared before the date is typed.
    void acceptedTypedOperands() {
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
        dialog.show();
        ActAll(dialog, {"filter", "column:0:Qty", "op:0:IN", "type:0:1, 2,3", "split:0", "column:1:When", "op:1:Equals",
                        "clear:1", "type:1:2020-01-05T00:00:00"});
        BoxScript boxes;
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        std::unique_ptr<Database::DBResultSet> rows = table->CreateResultSet(query.get());
        QVERIFY(rows);
        // Rows 1, 2 and 3 match the IN list and row 4 matches 2020-01-05. The split joins them
        // with OR; with AND no row would match.
        QCOMPARE(int(rows->RowCount()), 4);  // Qty 1, 2, 3 or day 4
    }

    void okNeedsNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("box");
        QTest::newRow("no name") << "" << "Orders" << "Must specify a query name.";
        QTest::newRow("no FROM name") << "Q" << "" << "Must specify a table name.";
    }
    // NewQuery() has filled both names, so the texts set here replace them and leave exactly one
    // blank per row.
    void okNeedsNames() {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, box);
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
        dialog.show();
        dialog.findChild<QLineEdit*>("lineEdit_QueryName")->setText(name);
        dialog.findChild<QLineEdit*>("lineEdit_tableName")->setText(from);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.Titles(), QStringList{"Create Database Query"});
        QCOMPARE(boxes.Seen()[0].text, box);
    }

    // With no columns there is nothing to put a condition on: the button shows a box and the query
    // stays without a filter.
    void noColumns() {
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", {}, nullptr, query.get());
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        QTest::mouseClick(dialog.findChild<QPushButton*>("createFilterButton"), Qt::LeftButton);
        QCOMPARE(boxes.Titles(), QStringList{"Create Filter"});
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("No columns found."));
        QCOMPARE(query->GetFilterCount(), uint16_t(0));
    }

    // Checks the opposite direction to the other tests: settings already in the query must appear
    // in the widgets when the dialog is built.
    void loadedSettingsAndSelection() {
        std::unique_ptr<DBQuery> query = NewQuery();
        query->SetSelectedColumns({kPrice, kCity});
        query->SetSort(kCity, false);
        query->SetLimit(250);
        CreateDBQueryDlg dialog("Edit Query", OrderColumns(), nullptr, query.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Query"));
        QVERIFY(dialog.findChild<QRadioButton*>("radioButton_selectedColumns")->isChecked());
        // The selection keeps the query's order, 4 then 1, not the order of the table.
        QCOMPARE(dialog.GetSelectedColumns(), (std::vector<int>{kPrice, kCity}));
        QComboBox* order = dialog.findChild<QComboBox*>("comboBox_OrderBy");
        QCOMPARE(order->count(), 2);  // only the selected columns until All is clicked
        QCOMPARE(order->currentText(), QStringLiteral("City"));
        QVERIFY(dialog.findChild<QRadioButton*>("radioButton_Descending")->isChecked());
        QVERIFY(dialog.findChild<QGroupBox*>("groupBox_limit")->isChecked());
        QCOMPARE(dialog.findChild<QSpinBox*>("spinBox_limit")->value(), 250);
        QCOMPARE(dialog.findChild<QSpinBox*>("spinBox_limit")->maximum(), 10000000);
        dialog.show();
        ActAll(dialog, {"all"});
        QVERIFY(dialog.GetSelectedColumns().empty());
        QCOMPARE(order->count(), 4);
        // Unchecked: sort column 0 and ascending, whatever the box shows.
        dialog.findChild<QGroupBox*>("groupBox_OrderBy")->setChecked(false);
        QCOMPARE(query->SortColumn(), uint32_t(0));
        QVERIFY(query->Ascending());
        dialog.findChild<QGroupBox*>("groupBox_limit")->setChecked(false);
        // A limit of 0 stands for no limit, in the same way as sort column 0 stands for no
        // sorting.
        QCOMPARE(query->Limit(), uint32_t(0));
    }

    void dictionaryLookupAppendsReferences() {
        QVERIFY(DictionaryFixture::MakeDictionary(*pod, VorletClasses::Public, "Fruit", DataType::STRING, {"pear"}));
        QVERIFY(DictionaryFixture::MakeDictionary(*pod, VorletClasses::Private, "Veg", DataType::STRING, {"leek"}));
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
        dialog.show();
        // IN has to be chosen first, because the dictionary button is enabled only with that
        // operator. The typed word shows that the chosen names are added and do not replace it.
        ActAll(dialog, {"filter", "op:0:IN", "type:0:apple"});
        FilterLine* line = LinesOf(dialog).value(0);
        // The driver is set up before the click, since the click opens a modal dialog and does not
        // return until that dialog closes. The function passed in runs while it is open.
        TypedModalDriver<ChooseVorletDlg> choose([](ChooseVorletDlg* chooser) {
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Choose Dictionary:"));
            // One dictionary is public and one private, so a count of 2 shows that both classes
            // are offered.
            QCOMPARE(chooser->List()->count(), 2);
            chooser->List()->item(0)->setSelected(true);
            chooser->List()->item(1)->setSelected(true);
            chooser->accept();
        });
        QTest::mouseClick(line->DictionariesButton(), Qt::LeftButton);
        // Confirms that the handler ran; without this, its checks could be passed over unnoticed.
        QVERIFY(choose.Done());
        QCOMPARE(line->ValueEdit()->text(), QStringLiteral("apple,DICT:Fruit,DICT:Veg"));
        QCOMPARE(line->ValueText(), QStringLiteral("apple,DICT:Fruit,DICT:Veg"));
        // In the preview a dictionary reference is an ordinary quoted text item, not the list of
        // words behind it.
        QCOMPARE(Sql(dialog), QStringLiteral("SELECT * FROM Orders WHERE (City IN ('apple','DICT:Fruit','DICT:Veg'));"));
    }

    // Uses the line's calendar button on a date column. The word "old" is there to show that the
    // chosen day replaces the text, unlike the dictionary lookup, which adds to it.
    void calendarWritesTheChosenDay() {
        std::unique_ptr<DBQuery> query = NewQuery();
        CreateDBQueryDlg dialog("Create Table Query", OrderColumns(), nullptr, query.get());
        dialog.show();
        ActAll(dialog, {"filter", "column:0:When", "type:0:old"});
        FilterLine* line = LinesOf(dialog).value(0);
        TypedModalDriver<CalendarPopupDlg> pick([](CalendarPopupDlg* calendar) {
            calendar->Calendar()->setSelectedDate(QDate(2020, 1, 3));
            // The rows lie at midnight and the operator is Equals, so the time has to be zero for
            // the day to match.
            QTest::mouseClick(calendar->findChild<QPushButton*>("pushButton_clearTime"), Qt::LeftButton);
            calendar->accept();
        });
        QTest::mouseClick(line->CalendarButton(), Qt::LeftButton);
        QVERIFY(pick.Done());
        QCOMPARE(line->ValueEdit()->text(), QStringLiteral("2020-01-03T00:00:00"));
        std::unique_ptr<Database::DBResultSet> rows = table->CreateResultSet(query.get());
        QVERIFY(rows);
        QCOMPARE(int(rows->RowCount()), 1);  // the row of 2 January plus one day
    }

    void templateDialog() {
        // A tag id holds the data type in its upper 32 bits and the tag number in the lower 32.
        // The type is widened to 64 bits before the shift, as a shift by 32 is not defined for a
        // narrower integer. SetTagValue() below takes the number alone.
        const uint64_t tagId = Vorlet::kQueryTemplateTagNumber | (uint64_t{uint8_t(DataType::STRING)} << 32);
        pod->AddTagDefinition(".query.Template", tagId, true);
        std::vector<VorletID> ids;
        // Two queries share a name, so the dialog must tell them apart by id.
        for (const char* name : {"Monthly", "Untagged", "Monthly", "Top"}) {
            std::unique_ptr<DBQuery> query = NewQuery();
            query->SetName(name, false);
            ids.push_back(query->GetQueryId());
            // The id is already in the list at this point, so the dialog receives four ids and has
            // to leave out the one without a template tag.
            if (std::string(name) == "Untagged") continue;
            Value v = Value::FromText(name, DataType::STRING);
            QVERIFY(pod->SetTagValue(ids.back(), Vorlet::kQueryTemplateTagNumber, &v));
        }
        AttachQueryFromTemplateDlg dialog(pod.get(), ids);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Attach Query from Template"));
        auto* list = dialog.findChild<QListWidget*>("listWidget_templates");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Monthly"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Monthly"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("Top"));
        QVERIFY(dialog.GetSelectedTemplates().empty());
        dialog.show();
        for (int row : {2, 0}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(list->item(row)).center());
        }
        // List rows 0, 1 and 2 stand for ids 0, 2 and 3. Clicking row 2 and then row 0 gives
        // ids[3] before ids[0], so the result follows the clicks and not the list.
        QCOMPARE(dialog.GetSelectedTemplates(), (std::vector<VorletID>{ids[3], ids[0]}));
        // Without a pod no tag can be read, so the list stays empty although ids are given.
        AttachQueryFromTemplateDlg empty(nullptr, ids);
        QCOMPARE(empty.findChild<QListWidget*>("listWidget_templates")->count(), 0);
    }

};

// The .moc include that follows is needed because a Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would not be built in.
VB_APP_TEST(QueryBuilderTest)
#include "QueryBuilderTest.moc"
