// The highlight rules, the levels and number-format choices, the column order and the column
// chooser, driven as a user drives them.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "ViewerWorld.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/TagColumn.h"
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"
#include "ui/database_dialogs/viewer/HighlightDlg.h"
#include "ui/database_dialogs/viewer/LevelsFilterDlg.h"
#include "ui/database_dialogs/viewer/NumberFormatDlg.h"
#include "ui/database_dialogs/viewer/OrderDBColumnsDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

using namespace ViewerWorld;
using Database::DBResultSet;
using FixtureTables::Column;

namespace {

// Prints the name of a child that is not found and returns null. The tests use the result
// directly, so each name and type must agree with the form.
template <typename T>
T* FindInDisplay(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no %s", name);
    return found;
}

// Presses through a real mouse click, so a disabled button does not react and the dialog's own OK
// and Cancel handling runs.
void PressInDisplay(QWidget* dialog, const char* name) {
    QTest::mouseClick(FindInDisplay<QAbstractButton>(dialog, name), Qt::LeftButton);
}

// The highlight condition set and OK pressed.
void Highlight(HighlightDlg* d, CompareOp op, const QString& text, bool negate = false) {
    // Several tests check afterwards whether the dialog is still visible, which means something
    // only if it was shown first. Calling this again on a dialog that stayed open simply sets new
    // values.
    d->show();
    // Uses the enum value as the combo index, so the form has to list the operators in the enum's
    // order.
    FindInDisplay<QComboBox>(d, "comboBox_WhereComparison")->setCurrentIndex(static_cast<int>(op));
    FindInDisplay<QLineEdit>(d, "lineEdit_WhereValue")->setText(text);
    FindInDisplay<QCheckBox>(d, "checkBox_Not")->setChecked(negate);
    PressInDisplay(d, "okButton");
}

// Reads the first text column of the top-level items from top to bottom, giving the order a user
// sees.
QStringList TreeOrder(QTreeWidget* tree) {
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) names << tree->topLevelItem(i)->text(0);
    return names;
}

// The counterpart of TreeOrder for the dialog's records, so the two lists can be compared
// directly.
QStringList RecordOrder(const std::vector<ColumnRecord>& records) {
    QStringList names;
    for (const ColumnRecord& r : records) names << QString::fromStdString(r.Name());
    return names;
}

// The tree's items of these rows selected, in the order given.
void SelectRows(QTreeWidget* tree, const std::vector<int>& rows) {
    // Clears first, so rows chosen for an earlier step do not move along with the new ones.
    tree->clearSelection();
    for (int row : rows) tree->topLevelItem(row)->setSelected(true);
}

// Given out of order, 4, 1, 9, 2, but std::map keeps its keys sorted, so the dialog reads them as
// 1, 2, 4, 9. The flag decides which radio button lists a column: 4 and 9 carry 1 and count as not
// empty, 1 and 2 carry 0 and count as empty.
std::map<int, ColumnChoice> Choices() {
    std::map<int, ColumnChoice> choices;
    const std::vector<std::pair<int, bool>> columns{{4, true}, {1, false}, {9, true}, {2, false}};
    for (const auto& c : columns) {
        ColumnChoice choice;
        choice.SetColumn(Column(static_cast<uint32_t>(c.first), DataType::STRING, "c" + std::to_string(c.first)));
        choice.flag = c.second ? 1 : 0;
        choices[c.first] = choice;
    }
    return choices;
}

QStringList Listed(QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
}

// Ticks by text because the list is refilled when a radio button changes, which makes row numbers
// unreliable. A name that is not listed changes nothing.
void Tick(QListWidget* list, const QString& name) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == name) list->item(i)->setCheckState(Qt::Checked);
}

// A table of one BOOLEAN column beside the counts: every third row's flag is true.
constexpr uint32_t kFlag = 6;

// Describes the columns in the order used by FlaggedRow, and both must agree on the column numbers
// and types.
std::vector<ColumnRecord> FlaggedColumns() {
    return {Column(kId, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(kWhen, DataType::DATETIME, "When"),
            Column(kCount, DataType::INTEGER, "Count"), Column(kFlag, DataType::BOOLEAN, "Flag")};
}

void FlaggedRow(uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
    cells->emplace_back(kId, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
    // Milliseconds since 1970: the base is 2020-01-01T00:00:00 UTC and each row adds one day. Row
    // 2 gives 1577836800000 + 2 * 86400000 = 1578009600000, or 2020-01-03, so a given midnight
    // belongs to one row only.
    cells->emplace_back(kWhen, Value::FromInt64(1577836800000LL + static_cast<int64_t>(r) * 86400000LL, DataType::DATETIME));
    // The last digit of the row number, so each digit from 0 to 9 appears in 30 of the 300 rows.
    cells->emplace_back(kCount, Value::FromInt64(static_cast<int64_t>(r % 10), DataType::INTEGER));
    cells->emplace_back(kFlag, Value::FromBool(r % 3 == 0));
}

// The cells of the column a grid colours with the rule.
int ColouredCells(DBResultSet* set, int column, std::unique_ptr<ValuesFilter>& rule, int colour) {
    // Builds a grid with the rule as its background highlight and counts the cells that get a
    // colour. The rule is moved into the grid, so the caller's pointer is null afterwards and its
    // values must be checked beforehand. Returns -1 if the grid does not show the column.
    DBQueryTreeView grid;
    grid.AttachToTab(nullptr, nullptr);
    grid.SetResultSet(set);
    grid.SetHighlightRule(column, colour, std::move(rule), true);
    // The model loads rows in pages and rowCount() covers only the loaded ones, so everything is
    // fetched before counting.
    QAbstractItemModel* model = grid.model();
    while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
    // Rules are set by column number but cells are addressed by position in the grid, so the
    // number has to be looked up among the columns shown.
    int position = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (grid.ColumnNumberAt(static_cast<uint16_t>(c)) == column) position = c;
    if (position < 0) return -1;
    int count = 0;
    // A cell without a highlight returns an invalid QVariant for its background, so validity alone
    // tells whether it is coloured.
    for (int r = 0; r < model->rowCount(); ++r) count += model->index(r, position).data(Qt::BackgroundRole).isValid() ? 1 : 0;
    return count;
}

}  // namespace

// Each test opens one of the display dialogs without a modal loop: it shows the dialog, sets its
// widgets, clicks OK or Cancel, and reads the result from the dialog object, which stays alive
// after closing. Highlight rules go one step further and are moved into a real grid, whose
// background role shows which cells match. Where a refusal is expected, a BoxScript answers the
// message box and records its text. All of them work on a new in-memory table of 300 rows,
// released after the set that reads it and before the pod that holds it.
class DisplayDialogsTest : public QObject {
    Q_OBJECT
private:
    // The order matters for destruction: the set goes first, then the table, then the pod.
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
    std::unique_ptr<DBResultSet> set;

private Q_SLOTS:
    void init() {
        pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        table = FixtureTables::MakeTable(*pod, "Rows", RowsColumns(), kRows, RowsRow);
        QVERIFY(table);
        set = FixtureTables::SelectAll(table);
        QVERIFY(set);
        // The highlight dialog puts this name in its window title.
        set->SetName("Rows");
    }
    void cleanup() {
        // Released from the dependent end, as the set reads from the table and the table lives in
        // the pod.
        set.reset();
        table.reset();
        pod.reset();
    }

    // OK at once: Cyan, background, no rules; the column-type choice per radio.
    void highlightDefaults() {
        HighlightDlg whole(set.get());
        QCOMPARE(whole.windowTitle(), QStringLiteral("Highlight values in result set Rows"));
        whole.show();
        PressInDisplay(&whole, "okButton");
        QCOMPARE(whole.colour, 10);
        QVERIFY(whole.background);
        QVERIFY(!whole.disabled);
        // An empty value text makes no rule, and OK accepts that without a message.
        QCOMPARE(whole.RuleCount(), 0);
        // Asking for a rule that does not exist gives null, so callers can test the pointer
        // instead of the index.
        QVERIFY(!whole.GetRule(0));
        QCOMPARE(whole.GetColumnTypes(), 0);
        // The choice is read from the radio buttons at the time of the call, so it still changes
        // after the dialog has been accepted: 0 for all columns, 1 for strings, 2 for numbers.
        FindInDisplay<QRadioButton>(&whole, "radioButton_stringsOnly")->setChecked(true);
        QCOMPARE(whole.GetColumnTypes(), 1);
        FindInDisplay<QRadioButton>(&whole, "radioButton_numbersOnly")->setChecked(true);
        QCOMPARE(whole.GetColumnTypes(), 2);

        HighlightDlg one(set->FindColumn(kWord));
        QCOMPARE(one.windowTitle(), QStringLiteral("Highlight values in column Word"));
        // The dialog has not been shown yet, so isVisible() would be false for every child.
        // isHidden() is true only for a widget hidden explicitly.
        QVERIFY(FindInDisplay<QWidget>(&one, "groupBox_columnTypes")->isHidden());
        // With a single column there is no type to choose, and the answer is 0 as for all columns.
        QCOMPARE(one.GetColumnTypes(), 0);
        one.show();
        FindInDisplay<QRadioButton>(&one, "radioButton_Red")->setChecked(true);
        FindInDisplay<QRadioButton>(&one, "radioButton_text")->setChecked(true);
        PressInDisplay(&one, "okButton");
        QCOMPARE(one.colour, 7);
        QVERIFY(!one.background);
    }

    // "Disable" then OK sets disabled; then Cancel changes nothing.
    void highlightDisable_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void highlightDisable() {
        QFETCH(bool, accept);
        HighlightDlg d(set->FindColumn(kWord));
        d.show();
        // Changed from the default so that the colour tells whether the dialog's choices were
        // taken over.
        FindInDisplay<QRadioButton>(&d, "radioButton_Blue")->setChecked(true);
        PressInDisplay(&d, "pushButton_disable");
        // Disable only sets the flag; the user still has to close the dialog with OK or Cancel.
        QVERIFY(d.isVisible());
        FindInDisplay<QLineEdit>(&d, "lineEdit_WhereValue")->setText(QStringLiteral("w1"));
        PressInDisplay(&d, accept ? "okButton" : "cancelButton");
        QCOMPARE(d.result(), int(accept ? QDialog::Accepted : QDialog::Rejected));
        // The flag stays set after Cancel as well, so a caller has to look at the dialog's result
        // before acting on it.
        QVERIFY(d.disabled);
        // OK takes over Blue, which is 9; after Cancel the colour is still the default 10,
        // although the Blue button is checked.
        QCOMPARE(d.colour, accept ? 9 : 10);
        QCOMPARE(d.RuleCount(), accept ? 1 : 0);
    }

    // One rule per column: "IN" gives each column its own rule with every item; another
    // operator gives a rule per column position, read in that column's type.
    void highlightRulesPerColumn() {
        // Dropping Id and When leaves Word, Count and Text at positions 0, 1 and 2, so the text
        // columns and the number column read the same list differently.
        auto three = std::make_unique<DBResultSet>(set.get(), &set->RowKeys(), false);
        three->RemoveColumn(kId);
        three->RemoveColumn(kWhen);
        QCOMPARE(int(three->ColumnCount()), 3);
        HighlightDlg in(three.get());
        // The list contains an empty item and a repeated one. Both are dropped, which leaves "w1"
        // and "5" for a text column.
        Highlight(&in, CompareOp::In, QStringLiteral("w1,,5,w1"), true);
        QCOMPARE(in.RuleCount(), 3);
        std::set<ValuesFilter*> distinct{in.GetRule(0), in.GetRule(1), in.GetRule(2)};
        // A std::set of pointers merges equal ones, so a size of 3 means that no two columns share
        // a rule. Each rule has a single owner and is later moved to its own column.
        QCOMPARE(int(distinct.size()), 3);
        QCOMPARE(int(in.GetRule(0)->Values().size()), 2);  // "w1" and "5" as texts
        QCOMPARE(int(in.GetRule(1)->Values().size()), 1);  // 5 as an INTEGER; "w1" is none
        QCOMPARE(in.GetRule(1)->Values()[0]->ToInt64(), 5);
        // Three columns take positions 0 to 2, so 3 is just past the end and gives null.
        QVERIFY(!in.GetRule(3));

        HighlightDlg equals(set.get());
        Highlight(&equals, CompareOp::Equals, QStringLiteral("7"));
        // The count is the number of column positions, not of usable rules: position 2 is counted
        // although it holds null. This keeps a rule's index equal to the position of its column.
        QCOMPARE(equals.RuleCount(), 5);
        QVERIFY(!equals.GetRule(5));
        QCOMPARE(equals.GetRule(0)->Values()[0]->Type(), DataType::INTEGER);
        QCOMPARE(equals.GetRule(1)->Values()[0]->Type(), DataType::STRING);
        QVERIFY(!equals.GetRule(2));  // "7" is no DATETIME: the column colours nothing, never 1970
        QCOMPARE(equals.GetRule(3)->Values()[0]->ToInt64(), 7);
        // The rules are moved out, so the dialog has none left and a second call could not hand
        // out the same rule again.
        const auto rules = equals.TakeRules();
        QCOMPARE(int(rules.size()), 5);
        QCOMPARE(equals.RuleCount(), 0);
    }

    // "IN" 5,7 on an INTEGER column colours exactly those cells; on a STRING column the
    // items match ignoring case. A refused pattern colours nothing and paints without harm.
    void highlightColoursCells_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("coloured");
        // Values 5 and 7 each stand in 30 of the 300 rows, which makes 60 cells.
        QTest::newRow("IN on INTEGER") << int(kCount) << int(CompareOp::In) << "5,7" << 60;
        // Words repeat every 7 rows and 300 = 42 * 7 + 6, so w1 and w2 each appear 43 times: 86
        // cells. Written as "W1", the first is found only if case is ignored.
        QTest::newRow("IN on STRING, case ignored") << int(kWord) << int(CompareOp::In) << "W1,w2" << 86;
        // A refused pattern still gives a rule, so the count of rules is 1, but the rule matches
        // no cell.
        QTest::newRow("refused pattern") << int(kText) << int(CompareOp::MatchRegex) << "(a*)*b" << 0;
        QTest::newRow("unbalanced pattern") << int(kText) << int(CompareOp::MatchRegex) << "(" << 0;
    }
    void highlightColoursCells() {
        QFETCH(int, column);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(int, coloured);
        HighlightDlg d(set->FindColumn(column));
        Highlight(&d, static_cast<CompareOp>(op), text);
        // A dialog made for one column has its rule at index 0, whatever the column's number is.
        QCOMPARE(d.RuleCount(), 1);
        DBQueryTreeView grid;
        grid.AttachToTab(nullptr, nullptr);
        grid.SetResultSet(set.get());
        auto rules = d.TakeRules();
        grid.SetHighlightRule(column, d.colour, std::move(rules[0]), d.background);
        // All pages are loaded before counting; the row count is then checked so that a partial
        // load cannot pass for fewer coloured cells.
        QAbstractItemModel* model = grid.model();
        while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
        QCOMPARE(model->rowCount(), kRows);
        int position = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (grid.ColumnNumberAt(static_cast<uint16_t>(c)) == column) position = c;
        QVERIFY(position >= 0);
        int count = 0;
        // Counts through the model, so the result does not depend on which rows would fit in the
        // window.
        for (int r = 0; r < kRows; ++r) count += model->index(r, position).data(Qt::BackgroundRole).isValid() ? 1 : 0;
        QCOMPARE(count, coloured);
        grid.resize(400, 300);
        grid.show();
        // Painting needs a window that is really on the screen. repaint() then draws at once
        // instead of waiting for the event loop, so a rule that fails while painting fails inside
        // this test.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.repaint();
    }

    // The value is read strictly as the column's type: a text that is no such value is
    // refused on OK with a box naming it and the type, and the dialog stays open; one that
    // reads is the rule's value ("false" is false, never true) and colours exactly the cells
    // holding it. (BOOLEAN values never match by comparison, so a BOOLEAN column's colours
    // are not counted.)
    void highlightReadsTypedText_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");  // the box's text, or empty
        QTest::addColumn<qlonglong>("bits");   // the rule's value
        QTest::addColumn<int>("coloured");     // -1: not counted
        const int flag = static_cast<int>(kFlag);
        const int in = static_cast<int>(CompareOp::In), equals = static_cast<int>(CompareOp::Equals);
        const qlonglong none = 0;
        QTest::newRow("INTEGER abc") << int(kCount) << equals << "abc" << "\"abc\" is not a valid INTEGER." << none << 0;
        // Reading is strict: "5.0" equals a whole number but is not written as one, so it is
        // refused.
        QTest::newRow("INTEGER 5.0") << int(kCount) << equals << "5.0" << "\"5.0\" is not a valid INTEGER." << none
                                     << 0;
        // Thirty rows end in the digit 5.
        QTest::newRow("INTEGER 5") << int(kCount) << equals << "5" << QString() << qlonglong(5) << 30;
        // One bad item refuses the whole list, and the message names that item and not the full
        // text. Compare the search over a whole set, where an item only has to fit one of the
        // columns.
        QTest::newRow("INTEGER IN with a word") << int(kCount) << in << "5,x" << "\"x\" is not a valid INTEGER." << none
                                                << 0;
        QTest::newRow("DATETIME 7") << int(kWhen) << equals << "7"
                                    << "\"7\" is not a valid DATETIME (yyyy-MM-ddThh:mm:ss)." << none << 0;
        // The expected number is row 2 of the table, two days after the base date of 2020-01-01,
        // and no other row has it.
        QTest::newRow("DATETIME a day") << int(kWhen) << equals << "2020-01-03T00:00:00" << QString()
                                        << qlonglong(1578009600000) << 1;
        // False is stored as 0, so the checks also require that a rule exists; otherwise a missing
        // value could be mistaken for false.
        QTest::newRow("BOOLEAN false") << flag << equals << "false" << QString() << qlonglong(0) << -1;
        QTest::newRow("BOOLEAN TRUE") << flag << equals << "TRUE" << QString() << qlonglong(1) << -1;
        QTest::newRow("BOOLEAN maybe") << flag << equals << "maybe"
                                       << "\"maybe\" is not a BOOLEAN (true/false, 1/0, yes/no)." << none << 0;
    }
    void highlightReadsTypedText() {
        QFETCH(int, column);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(qlonglong, bits);
        QFETCH(int, coloured);
        // Added to the same pod under its own name, as the standard table has no BOOLEAN column.
        auto flagged = FixtureTables::MakeTable(*pod, "Flagged", FlaggedColumns(), kRows, FlaggedRow);
        QVERIFY(flagged);
        auto flaggedSet = FixtureTables::SelectAll(flagged);
        QVERIFY(flaggedSet);
        BoxScript boxes;
        // OK opens a modal box when the text is refused, and the test would hang there without an
        // automatic answer.
        boxes.AnswerAllWithFirstButton();
        HighlightDlg d(flaggedSet->FindColumn(column));
        Highlight(&d, static_cast<CompareOp>(op), text);
        if (!refusal.isEmpty()) {
            QVERIFY(d.isVisible());
            QCOMPARE(boxes.Titles(), QStringList{"Highlight"});
            QCOMPARE(boxes.Seen()[0].text, refusal);
            // A refused text leaves no rule behind, not even for the items of a list that could be
            // read.
            QCOMPARE(d.RuleCount(), 0);
            // The refused dialog is still open; closing it with Cancel shows that a refusal does
            // not block the way out.
            PressInDisplay(&d, "cancelButton");
            QCOMPARE(d.result(), int(QDialog::Rejected));
            return;
        }
        QVERIFY(boxes.Seen().empty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.RuleCount(), 1);
        auto rules = d.TakeRules();
        QCOMPARE(int(rules[0]->Values().size()), 1);
        // Compares the stored bits, so one column of the data table can hold the expected value
        // for numbers, dates and booleans alike.
        QCOMPARE(qlonglong(rules[0]->Values()[0]->PayloadBits()), bits);
        // Comes last because the rule is moved into the grid here; rules[0] is null afterwards.
        if (coloured >= 0) QCOMPARE(ColouredCells(flaggedSet.get(), column, rules[0], d.colour), coloured);
    }

    // Over a whole set the text is read in each column's type: a column it is no value of
    // gets no rule; a text no chosen column reads is refused naming the first such type.
    void highlightWholeSetReadsEachColumnsType() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        HighlightDlg all(set.get());
        Highlight(&all, CompareOp::Equals, QStringLiteral("abc"));
        QCOMPARE(all.result(), int(QDialog::Accepted));
        // Five positions although only the two text columns have a rule; the others hold null and
        // colour nothing.
        QCOMPARE(all.RuleCount(), 5);
        QVERIFY(!all.GetRule(0));
        QCOMPARE(QString::fromStdString(all.GetRule(1)->Values()[0]->Text()), QStringLiteral("abc"));
        QVERIFY(!all.GetRule(2));
        QVERIFY(!all.GetRule(3));
        QVERIFY(all.GetRule(4));
        QVERIFY(boxes.Seen().empty());

        HighlightDlg numbers(set.get());
        numbers.show();
        // Leaves out the text columns, which would accept "abc", so no chosen column can read it
        // and the dialog has to refuse.
        FindInDisplay<QRadioButton>(&numbers, "radioButton_numbersOnly")->setChecked(true);
        Highlight(&numbers, CompareOp::Equals, QStringLiteral("abc"));
        QVERIFY(numbers.isVisible());
        QCOMPARE(boxes.Titles(), QStringList{"Highlight"});
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("\"abc\" is not a valid INTEGER."));
        // Clearing makes the next message the first one again, so index 0 below refers to the new
        // attempt.
        boxes.Clear();
        Highlight(&numbers, CompareOp::In, QStringLiteral("5,zz"));
        QVERIFY(numbers.isVisible());
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("\"zz\" is not a valid INTEGER."));
        boxes.Clear();
        // The same dialog is used for a third try: after two refusals it must still accept a good
        // text.
        Highlight(&numbers, CompareOp::In, QStringLiteral("5,7"));
        QCOMPARE(numbers.result(), int(QDialog::Accepted));
        QVERIFY(boxes.Seen().empty());
        // The count stays at five with numbers only; columns not chosen keep their position
        // without a rule.
        QCOMPARE(numbers.RuleCount(), 5);
        QVERIFY(numbers.GetRule(0));
        QCOMPARE(int(numbers.GetRule(3)->Values().size()), 2);
        QVERIFY(!numbers.GetRule(2));  // no item is a DATETIME: no rule, rather than one matching every cell
    }

    // The levels: the minimum may not exceed the maximum, not even to cancel.
    void levels() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // Built without arguments, so it starts from its own defaults of 2 and 10, which are valid
        // together.
        LevelsFilterDlg d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Apply Filter based on levels"));
        d.show();
        QCOMPARE(d.GetMinLevels(), 2);
        QCOMPARE(d.GetMaxLevels(), 10);
        // The boxes can hold 6 and 5 at the same time: the spin boxes do not limit each other, and
        // the rule is checked only when the dialog is about to close.
        FindInDisplay<QSpinBox>(&d, "spinBox_minLevels")->setValue(6);
        FindInDisplay<QSpinBox>(&d, "spinBox_maxLevels")->setValue(5);
        PressInDisplay(&d, "okButton");
        QVERIFY(d.isVisible());
        PressInDisplay(&d, "cancelButton");
        QVERIFY(d.isVisible());
        // One message for OK and one for Cancel, so both ways of closing go through the same
        // check.
        QCOMPARE(boxes.Titles(), (QStringList{"Error", "Error"}));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Min Levels cannot be greater than Max Levels"));
        // Equal values are allowed: 5 and 5 pass, so only a strictly greater minimum is refused.
        FindInDisplay<QSpinBox>(&d, "spinBox_minLevels")->setValue(5);
        PressInDisplay(&d, "okButton");
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.GetMinLevels(), 5);
        QCOMPARE(d.GetMaxLevels(), 5);
        LevelsFilterDlg defaults;
        defaults.show();
        PressInDisplay(&defaults, "okButton");
        QCOMPARE(defaults.result(), int(QDialog::Accepted));
        // Still the two messages from before, so the untouched defaults were accepted silently.
        QCOMPARE(int(boxes.Seen().size()), 2);
    }

    // Every field shows the caller's format and comes back through OK; Cancel leaves it.
    void numberFormat_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void numberFormat() {
        QFETCH(bool, accept);
        // Every field is given a value that can be recognised later, so one that was not loaded
        // into the form, or was mixed up with another, shows in the checks.
        NumberFormat start;
        start.grouping = 1;
        start.negativeInParentheses = 1;
        start.fixedDecimals = 1;
        start.decimals = 3;
        start.prefix = "$";
        start.postfix = "%";
        NumberFormatDlg d(start);
        d.show();
        QVERIFY(FindInDisplay<QCheckBox>(&d, "checkBox_useCommas")->isChecked());
        QVERIFY(FindInDisplay<QCheckBox>(&d, "checkBox_useParens")->isChecked());
        QVERIFY(FindInDisplay<QCheckBox>(&d, "checkBox_usePrecision")->isChecked());
        QCOMPARE(FindInDisplay<QSpinBox>(&d, "spinBox_precision")->value(), 3);
        QCOMPARE(FindInDisplay<QLineEdit>(&d, "lineEdit_prefix")->text(), QStringLiteral("$"));
        QCOMPARE(FindInDisplay<QLineEdit>(&d, "lineEdit_postfix")->text(), QStringLiteral("%"));
        // Each field is changed to something else, so after OK no old value can pass for a new
        // one, and after Cancel no new value can pass for an old one.
        FindInDisplay<QCheckBox>(&d, "checkBox_useCommas")->setChecked(false);
        FindInDisplay<QCheckBox>(&d, "checkBox_useParens")->setChecked(false);
        FindInDisplay<QCheckBox>(&d, "checkBox_usePrecision")->setChecked(false);
        // Set after the precision box was unchecked: the number of decimals is kept on its own, so
        // 7 comes back although fixed decimals are off.
        FindInDisplay<QSpinBox>(&d, "spinBox_precision")->setValue(7);
        // The euro sign takes several bytes in UTF-8, so this also checks the conversion between
        // QString and std::string. The leading space in the postfix must survive too.
        FindInDisplay<QLineEdit>(&d, "lineEdit_prefix")->setText(QStringLiteral("€"));
        FindInDisplay<QLineEdit>(&d, "lineEdit_postfix")->setText(QStringLiteral(" pts"));
        PressInDisplay(&d, accept ? "okButton" : "cancelButton");
        // The dialog keeps its own format, and the start value passed in is not written to;
        // callers take the result from here.
        const NumberFormat& f = d.Format();
        QCOMPARE(f.grouping, uint8_t(accept ? 0 : 1));
        QCOMPARE(f.negativeInParentheses, uint8_t(accept ? 0 : 1));
        QCOMPARE(f.fixedDecimals, uint8_t(accept ? 0 : 1));
        QCOMPARE(f.decimals, accept ? 7 : 3);
        QCOMPARE(f.prefix, std::string(accept ? "€" : "$"));
        QCOMPARE(f.postfix, std::string(accept ? " pts" : "%"));
    }

    // Selected columns move as a block, whatever order they were selected in, and stop at
    // the ends; OK numbers the display orders 1..n in the order shown.
    void columnOrder() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        std::vector<ColumnRecord> records;
        // The records are copied into a vector that the dialog works from, so the set's own order
        // does not change until OrderColumns is called.
        set->GetColumnRecords(&records);
        OrderDBColumnsDlg d(records);
        d.show();
        auto* tree = FindInDisplay<QTreeWidget>(&d, "treeWidget_Columns");
        QCOMPARE(TreeOrder(tree), (QStringList{"Id", "Word", "When", "Count", "Text"}));

        PressInDisplay(&d, "moveUpButton");
        QCOMPARE(boxes.Titles(), QStringList{"Nothing to move"});
        // With no selection the user gets a message, unlike a move that is stopped at an end,
        // which is silent.
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("No column selected."));

        SelectRows(tree, {0});
        PressInDisplay(&d, "moveUpButton");
        QCOMPARE(TreeOrder(tree), (QStringList{"Id", "Word", "When", "Count", "Text"}));

        // Rows 2 and 1 are When and Word. If they were moved in the order of selection, they could
        // swap places or push each other instead of passing Id together.
        SelectRows(tree, {2, 1});  // lower item first
        PressInDisplay(&d, "moveUpButton");
        QCOMPARE(TreeOrder(tree), (QStringList{"Word", "When", "Id", "Count", "Text"}));
        // Word is already first, so the block stays as it is. When must not move up past Word just
        // because there is an item above it.
        PressInDisplay(&d, "moveUpButton");  // the block is at the top
        QCOMPARE(TreeOrder(tree), (QStringList{"Word", "When", "Id", "Count", "Text"}));
        // The block keeps its selection from move to move. Each press lets one item pass: first
        // Id, then Count, then Text, which leaves Word and When at the bottom.
        PressInDisplay(&d, "moveDownButton");
        PressInDisplay(&d, "moveDownButton");
        PressInDisplay(&d, "moveDownButton");
        QCOMPARE(TreeOrder(tree), (QStringList{"Id", "Count", "Text", "Word", "When"}));
        PressInDisplay(&d, "moveDownButton");  // the block is at the bottom
        QCOMPARE(TreeOrder(tree), (QStringList{"Id", "Count", "Text", "Word", "When"}));
        // The records follow every move at once, before OK is pressed.
        QCOMPARE(RecordOrder(d.Columns()), TreeOrder(tree));
        // Only the message about the missing selection; the presses at the top and at the bottom
        // added none.
        QCOMPARE(int(boxes.Seen().size()), 1);

        PressInDisplay(&d, "okButton");
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Positions start at 1 while the vector starts at 0, so Id gets 1 and When gets 5.
        for (size_t i = 0; i < d.Columns().size(); ++i) QCOMPARE(d.Columns()[i].position, uint16_t(i + 1));
        std::vector<int> numbers;
        for (const ColumnRecord& r : d.Columns()) numbers.push_back(static_cast<int>(r.number));
        // Hands the result to the set as column numbers in the new order. Word was second and is
        // now fourth, so it is found at index 3.
        set->OrderColumns(numbers);
        QCOMPARE(set->GetColumnNumber(0), int(kId));
        QCOMPARE(set->GetColumnNumber(3), int(kWord));
    }

    // The chooser: nothing ticked warns; one only when multiple are not allowed; refilling
    // drops ticks; the choice comes back in ascending column order.
    void columnChooser() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // The dialogs receive a pointer to this map, so it is declared before both and outlives
        // them.
        const auto choices = Choices();
        // The two flags are used in opposite ways in this test: true, false allows the empty and
        // not-empty lists but only one column; false, true below allows several columns but not
        // those lists.
        ChooseDBColumnsDlg d(QStringLiteral("Choose a column to pivot:"), &choices, true, false);
        QCOMPARE(d.windowTitle(), QStringLiteral("Choose a column to pivot:"));
        d.show();
        auto* list = FindInDisplay<QListWidget>(&d, "listWidget_columns");
        // The order is that of the column numbers, not the order in which the choices were added.
        QCOMPARE(Listed(list), (QStringList{"c1", "c2", "c4", "c9"}));

        PressInDisplay(&d, "okButton");
        QVERIFY(d.isVisible());
        // The newest message is read with back(), as the script keeps those from earlier steps.
        QCOMPARE(boxes.Seen().back().text, QStringLiteral("At least one column must be selected"));
        QCOMPARE(boxes.Seen().back().title, QStringLiteral("Columns"));

        Tick(list, QStringLiteral("c9"));
        Tick(list, QStringLiteral("c2"));
        PressInDisplay(&d, "okButton");
        QVERIFY(d.isVisible());
        QCOMPARE(boxes.Seen().back().text, QStringLiteral("Only one column can be selected"));
        // A refused OK stores nothing, so a caller never sees the two ticks as a choice.
        QVERIFY(d.Chosen().empty());

        // click() is used here because it acts as a user would and causes the list to be filled
        // again; columns 1 and 2 have flag 0.
        FindInDisplay<QRadioButton>(&d, "radioButton_showEmpty")->click();
        QCOMPARE(Listed(list), (QStringList{"c1", "c2"}));
        FindInDisplay<QRadioButton>(&d, "radioButton_showNotEmpty")->click();
        QCOMPARE(Listed(list), (QStringList{"c4", "c9"}));
        FindInDisplay<QRadioButton>(&d, "radioButton_showAll")->click();
        // c9 and c2 were ticked before the lists changed. Coming back to the full list must not
        // bring those ticks back, or a hidden choice could be accepted.
        for (int i = 0; i < list->count(); ++i) QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);

        Tick(list, QStringLiteral("c4"));
        PressInDisplay(&d, "okButton");
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.Chosen(), std::vector<int>{4});
        // Two refusals in all, so the last OK with the single tick on c4 went through without a
        // message.
        QCOMPARE(int(boxes.Seen().size()), 2);

        ChooseDBColumnsDlg many(QStringLiteral("Choose one or more columns to hide:"), &choices, false, true);
        many.show();
        QVERIFY(!FindInDisplay<QRadioButton>(&many, "radioButton_showEmpty")->isEnabled());
        QVERIFY(!FindInDisplay<QRadioButton>(&many, "radioButton_showNotEmpty")->isEnabled());
        auto* manyList = FindInDisplay<QListWidget>(&many, "listWidget_columns");
        Tick(manyList, QStringLiteral("c9"));
        Tick(manyList, QStringLiteral("c1"));
        // Clears both ticks, so the two set next are the only ones that count.
        FindInDisplay<QAction>(&many, "actionUncheckAll")->trigger();
        Tick(manyList, QStringLiteral("c9"));
        Tick(manyList, QStringLiteral("c1"));
        PressInDisplay(&many, "okButton");
        // c9 was ticked before c1 and the result is still 1, 9: the choice follows the list and
        // not the order of ticking.
        QCOMPARE(many.Chosen(), (std::vector<int>{1, 9}));
        // The action works on the list even after the dialog has closed, and here it ticks all
        // four columns.
        FindInDisplay<QAction>(&many, "actionCheckAll")->trigger();
        for (int i = 0; i < manyList->count(); ++i) QCOMPARE(manyList->item(i)->checkState(), Qt::Checked);
    }
};

// As the class is defined in a source file, the moc output for Q_OBJECT is included directly
// below.
VB_APP_TEST(DisplayDialogsTest)
#include "DisplayDialogsTest.moc"
