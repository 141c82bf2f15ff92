// The result-set viewer over a table of 300 rows: titles, counts and paths of its three forms,
// what each form frees, placement, the filter bar with its lookups, and the texts it refuses.

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "DictionaryFixture.h"
#include "ModalDriver.h"
#include "ViewerWorld.h"
#include "app/common/CalendarPopupDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "engine/values/VorletKinds.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"
#include "ui/tags_values/values/ValuesTreeView.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

using namespace ViewerWorld;
using Database::DBResultSet;

namespace {

// Finds a child by object name and type, searching the whole widget tree; a base type such as
// QAbstractButton also matches its subclasses. A miss prints the name and returns null, and
// callers use the result directly, so the names here must match those in the form.
template <typename T>
T* FindInViewer(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no %s", name);
    return found;
}

// Reads the text as the form shows it, so the checks on counts and paths include the formatting
// and not just the stored numbers.
QString Text(QWidget* dialog, const char* name) { return FindInViewer<QLineEdit>(dialog, name)->text(); }

// The viewer's filter bar set as a user sets it.
void SetBar(QWidget* viewer, int column, CompareOp op, const QString& text) {
    // The index is a place in the combo box, not a column number: 1 is the word column, 2 the
    // DATETIME, 3 the count and 4 the long text.
    FindInViewer<QComboBox>(viewer, "comboBox_filterColumns")->setCurrentIndex(column);
    // The enum value doubles as the combo index, so the form must list the operators in the order
    // CompareOp declares them.
    FindInViewer<QComboBox>(viewer, "comboBox_filterOperators")->setCurrentIndex(static_cast<int>(op));
    // Setting the bar filters nothing by itself. The new condition takes effect when Filter is
    // checked or Apply is pressed.
    FindInViewer<QLineEdit>(viewer, "lineEdit_FilterValue")->setText(text);
}

// A real click goes through the widget's event handling, so a disabled button ignores it just as
// it would for a user.
void Apply(QWidget* viewer) { QTest::mouseClick(FindInViewer<QAbstractButton>(viewer, "applyFilterBtn"), Qt::LeftButton); }

// The Id values first..last, carrying the keys of their rows in the table.
std::vector<std::unique_ptr<Value>> Ids(DBResultSet& set, int first, int last) {
    std::vector<std::unique_ptr<Value>> values;
    for (int id = first; id <= last; ++id) {
        // Ids count from 1 and row indexes from 0, so Id 150 is read at row 149. When last is
        // below first the loop does not run and the result is empty, which the NULL case of the
        // title test uses.
        values.push_back(set.GetValueAt(kId, static_cast<uint32_t>(id - 1)));
        set.GetKeysOfValue(kId, values.back().get(), false);
    }
    return values;
}

// The viewer is handed raw pointers while the unique_ptr vector keeps ownership. The owning vector
// must therefore outlive any viewer built from the borrowed one.
std::vector<Value*> Borrowed(const std::vector<std::unique_ptr<Value>>& owned) {
    std::vector<Value*> out;
    for (const auto& v : owned) out.push_back(v.get());
    return out;
}

// Selects the listed texts in a values viewer's list.
void SelectValues(ViewValuesDlg* d, const QStringList& texts) {
    // The list loads its rows in pages, and a model index exists only for a loaded row. Everything
    // is fetched first so that a wanted text far down can still be selected.
    ValuesTreeView* view = d->ListView();
    while (view->model()->canFetchMore(QModelIndex())) view->model()->fetchMore(QModelIndex());
    const std::vector<Value*>& listed = view->Values();
    for (size_t row = 0; row < listed.size(); ++row) {
        // The whole text must match, case included, so asking for "w1" does not also select a
        // value such as "w10". A text that is not listed is skipped without a warning.
        if (!texts.contains(QString::fromStdString(listed[row]->ToText(nullptr)))) continue;
        // Select without Clear adds each row to those already selected, so several texts end up
        // chosen together.
        view->selectionModel()->select(view->model()->index(static_cast<int>(row), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

}  // namespace

// Each test builds a viewer over a fresh in-memory table of 300 rows, works its widgets by object
// name, and then checks both the widgets and the sets behind them. The viewer borrows the result
// set it is given and creates further sets for chosen values, chosen keys and filters, so the
// tests also compare set pointers to tell the two kinds apart. Modal dialogs are answered by a
// driver or a box script, which must exist before the click that opens the dialog. The set is
// released before its table, and the table before its pod.
class DBViewDlgTest : public QObject {
    Q_OBJECT
private:
    // Declared in order of dependence: members are destroyed in reverse, so even without cleanup()
    // the set would go before the table and the table before the pod.
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
    std::unique_ptr<DBResultSet> set;
    // One host serves all the tests of the class, so its bound counter keeps growing from test to
    // test. That is why the check on it asks for more than zero and not for an exact number.
    TestHost host;
    // Stays null throughout; the viewers receive the address of this pointer, not a domain.
    Domain* domain = nullptr;

private Q_SLOTS:
    // The expected row counts are written with a comma for thousands, as in "12,345", so the
    // locale is fixed and does not depend on the machine running the test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale is global to the process, so the US setting is not left behind for
    // whatever runs afterwards.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }
    void init() {
        pod = FixtureTables::MemoryPod();
        // A failed QVERIFY returns from init() at once, so the lines below can rely on the pod
        // being there. QtTest then skips the test function for that round.
        QVERIFY(pod);
        table = FixtureTables::MakeTable(*pod, "Rows", RowsColumns(), kRows, RowsRow);
        QVERIFY(table);
        set = FixtureTables::SelectAll(table);
        QVERIFY(set);
        // This name is the first part of the path shown for any set derived from this one.
        set->SetName("Rows");
        set->SetPod(pod.get());
        // The counts expected later, such as 30, 60 and 240, are shares of 300, so a fixture of
        // another size is caught here first.
        QCOMPARE(set->RowCount(), uint32_t{kRows});
    }
    void cleanup() {
        // Goes from the dependent object to the one it rests on: set, table, pod.
        set.reset();
        table.reset();
        pod.reset();
    }

    // The values form's title: the first ten values, the rest counted; parentheses for the
    // set's rows, brackets for the table's; "(All)" or "(Any)". The set it makes takes the title.
    void valuesFormTitles_data() {
        // The column "rows" holds the expected count, with -1 standing for the case where the
        // viewer has no set to show at all.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("within");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("rows");
        // With no values the title says NULL and the viewer shows the set it was given, so all 300
        // rows are expected.
        QTest::newRow("none") << 0 << true << false << "Id (NULL) (Any)" << kRows;
        QTest::newRow("one") << 1 << true << false << "Id (1) (Any)" << 1;
        QTest::newRow("ten, whole table, all") << 10 << false << true << "Id [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] (All)" << -1;
        // Ten values are spelled out and the rest are only counted, so eleven gives "+ 1 more...".
        // The row count is still 11: shortening affects the title and not the search.
        QTest::newRow("eleven") << 11 << true << false << "Id (1, 2, 3, 4, 5, 6, 7, 8, 9, 10 + 1 more...) (Any)" << 11;
    }
    void valuesFormTitles() {
        QFETCH(int, count);
        QFETCH(bool, within);
        QFETCH(bool, all);
        QFETCH(QString, title);
        QFETCH(int, rows);
        // Declared before the viewer so that it is destroyed after it; the viewer works with
        // borrowed pointers into this vector.
        const auto owned = Ids(*set, 1, count);
        DBViewDlg viewer(&domain, &host, set.get(), Borrowed(owned), within, QStringLiteral("Id"), all);
        QCOMPARE(viewer.windowTitle(), title);
        if (rows < 0) {
            // No row holds ten different ids: nothing to show, the bar does nothing.
            QVERIFY(!viewer.ShownSet());
            QCOMPARE(Text(&viewer, "lineEdit_Rows"), QString());
            // Without a set there are no columns to offer, so the combo box stays empty.
            QCOMPARE(FindInViewer<QComboBox>(&viewer, "comboBox_filterColumns")->count(), 0);
            FindInViewer<QCheckBox>(&viewer, "checkBox_Filter")->setChecked(true);
            // Checking Filter enables Apply even here, but no filtered set comes of it.
            QVERIFY(FindInViewer<QAbstractButton>(&viewer, "applyFilterBtn")->isEnabled());
            QVERIFY(!viewer.FilteredSet());
            return;
        }
        QVERIFY(viewer.ShownSet());
        // The title is also the set's name, which is how it later appears as the last part of a
        // path.
        QCOMPARE(QString::fromStdString(viewer.ShownSet()->Name()), title);
        QCOMPARE(Text(&viewer, "lineEdit_Rows"), QString::number(rows));
        // One entry for each of the five columns of the table.
        QCOMPARE(FindInViewer<QComboBox>(&viewer, "comboBox_filterColumns")->count(), 5);
        QVERIFY(host.bound > 0);
    }

    // Parentheses: only the set's rows; brackets: the table's.
    void valuesFormTakesRowsFromTheSetOrTheTable() {
        // A set narrower than its table is needed to tell the two lookups apart; over the full set
        // both would find the same rows.
        auto firstHundred = RowsOnly(set.get(), 100);
        firstHundred->SetPod(pod.get());
        // Id 150 lies in the table but beyond the first hundred rows. The value is read from the
        // full set because the narrow one does not hold it.
        const auto owned = Ids(*set, 150, 150);
        {
            DBViewDlg inside(&domain, &host, firstHundred.get(), Borrowed(owned), true, QStringLiteral("Id"), false);
            // Either outcome counts as finding nothing: no set at all, or a set without rows.
            QVERIFY(!inside.ShownSet() || inside.ShownSet()->RowCount() == 0);
        }
        DBViewDlg whole(&domain, &host, firstHundred.get(), Borrowed(owned), false, QStringLiteral("Id"), false);
        QVERIFY(whole.ShownSet());
        // The same value over the same narrow set now finds its row, because the false argument
        // widens the search to the table.
        QCOMPARE(whole.ShownSet()->RowCount(), 1u);
        QCOMPARE(whole.windowTitle(), QStringLiteral("Id [150] (Any)"));
    }

    // Row counts grouped by the locale; the path runs from the root set to the shown one.
    void rowCountAndPath() {
        // The number has to be above 999 for a thousands separator to appear at all.
        auto child = RowsOnly(set.get(), 12345);
        child->SetName("Filtered");
        // The grandchild gets no name here. The viewer's title becomes its name, so the path ends
        // in "Levels" after "Rows" and "Filtered".
        auto grandchild = RowsOnly(child.get(), 12345);
        DBViewDlg viewer(&domain, &host, grandchild.get(), QStringLiteral("Levels"));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Levels"));
        QCOMPARE(Text(&viewer, "lineEdit_Rows"), QStringLiteral("12,345"));
        QCOMPARE(Text(&viewer, "lineEdit_Path"), QStringLiteral("Rows/Filtered/Levels"));
    }

    // Checking Filter makes a filtered set; Apply replaces it; unchecking shows the set
    // again, frees the filtered one and clears the set's sort state.
    void filterOnApplyOff() {
        BoxScript boxes;
        set->Sort(kCount, 1);
        // Makes sure that a sort is really in force; otherwise the check for 0 at the end would
        // pass without proving anything.
        QVERIFY(set->GetSortMode(kCount) != 0);
        DBViewDlg viewer(&domain, &host, set.get(), QStringLiteral("All rows"));
        auto* filter = FindInViewer<QCheckBox>(&viewer, "checkBox_Filter");
        QVERIFY(!FindInViewer<QAbstractButton>(&viewer, "applyFilterBtn")->isEnabled());
        SetBar(&viewer, 3, CompareOp::Equals, QStringLiteral("3"));
        // Checking the box filters at once with what the bar holds; Apply is only needed for later
        // changes.
        filter->setChecked(true);
        QVERIFY(viewer.FilteredSet());
        // The count column takes ten different values spread evenly over 300 rows, so each value
        // is found in 30.
        QCOMPARE(viewer.FilteredSet()->RowCount(), 30u);
        // The grid must show the filtered set itself and not a copy, or the row count and the
        // cells could drift apart.
        QCOMPARE(viewer.Grid()->ResultSet(), viewer.FilteredSet());
        QCOMPARE(Text(&viewer, "lineEdit_Rows"), QStringLiteral("30"));

        SetBar(&viewer, 3, CompareOp::GreaterThan, QStringLiteral("7"));
        Apply(&viewer);
        // Above 7 leaves only 8 and 9, and two values of 30 rows each make 60.
        QCOMPARE(viewer.FilteredSet()->RowCount(), 60u);
        QCOMPARE(Text(&viewer, "lineEdit_Rows"), QStringLiteral("60"));
        FindInViewer<QCheckBox>(&viewer, "checkBox_Not")->setChecked(true);
        Apply(&viewer);
        // Not turns the result round: 300 - 60 = 240. Changing the check box alone does nothing
        // until Apply is pressed.
        QCOMPARE(viewer.FilteredSet()->RowCount(), 240u);
        QCOMPARE(viewer.Grid()->ResultSet(), viewer.FilteredSet());

        filter->setChecked(false);
        QVERIFY(!viewer.FilteredSet());
        // Back to the very set the caller passed in, compared by pointer.
        QCOMPARE(viewer.Grid()->ResultSet(), set.get());
        QCOMPARE(Text(&viewer, "lineEdit_Rows"), QStringLiteral("300"));
        QCOMPARE(set->GetSortMode(kCount), 0);
        QVERIFY(!FindInViewer<QAbstractButton>(&viewer, "applyFilterBtn")->isEnabled());
        QVERIFY(boxes.Seen().empty());
    }

    // An emptied value text keeps the literal in force.
    void emptiedTextKeepsTheLiteral() {
        DBViewDlg viewer(&domain, &host, set.get(), QStringLiteral("All rows"));
        SetBar(&viewer, 3, CompareOp::Equals, QStringLiteral("3"));
        FindInViewer<QCheckBox>(&viewer, "checkBox_Filter")->setChecked(true);
        // The text is cleared after the literal 3 has been taken into the condition. The 30 rows
        // after Apply show that the 3 still counts; an empty text is not read as a search for
        // nothing.
        FindInViewer<QLineEdit>(&viewer, "lineEdit_FilterValue")->clear();
        Apply(&viewer);
        QCOMPARE(viewer.FilteredSet()->RowCount(), 30u);
    }

    // Who frees what: the sets the viewer makes go with it (the sanitizer's leak check); the
    // caller's sets stay readable after it.
    void ownershipPerForm() {
        // Five values, three keys, a NULL lookup and a plain titled set cover the ways of building
        // a viewer. Each viewer sits in its own block so that it is destroyed before the checks
        // that follow it.
        const auto owned = Ids(*set, 1, 5);
        { DBViewDlg madeFromValues(&domain, &host, set.get(), Borrowed(owned), true, QStringLiteral("Id"), false); }
        { DBViewDlg madeFromKeys(&domain, &host, set.get(), std::vector<uint64_t>{3, 1, 2}); }
        {
            DBViewDlg pivot(&domain, &host, set.get(), std::vector<uint64_t>{3, 1, 2});
            QCOMPARE(pivot.windowTitle(), QStringLiteral("Selected Rows"));
            QCOMPARE(pivot.ShownSet()->RowCount(), 3u);
            // For chosen keys the window title and the set's name differ: "Selected Rows" against
            // "Selected Pivot".
            QCOMPARE(QString::fromStdString(pivot.ShownSet()->Name()), QStringLiteral("Selected Pivot"));
            // Left checked on purpose: the viewer is destroyed with a filtered set still in place,
            // so its destructor has to deal with that set as well as the one it shows.
            FindInViewer<QCheckBox>(&pivot, "checkBox_Filter")->setChecked(true);
        }
        auto nullRows = RowsOnly(set.get(), 7);
        {
            DBViewDlg empty(&domain, &host, nullRows.get(), {}, true, QStringLiteral("Word"), false);
            // With no values the viewer shows the caller's set itself, so it must not free it. The
            // two reads after the block would touch freed memory if it did.
            QCOMPARE(empty.ShownSet(), nullRows.get());
            FindInViewer<QCheckBox>(&empty, "checkBox_Filter")->setChecked(true);
        }
        QCOMPARE(nullRows->RowCount(), 7u);
        // Showing a borrowed set renames it, and the new name stays after the viewer has gone.
        QCOMPARE(QString::fromStdString(nullRows->Name()), QStringLiteral("Word (NULL) (Any)"));
        {
            DBViewDlg titled(&domain, &host, set.get(), QStringLiteral("Pivot Table"));
            FindInViewer<QCheckBox>(&titled, "checkBox_Filter")->setChecked(true);
        }
        QCOMPARE(set->RowCount(), uint32_t{kRows});
        QCOMPARE(QString::fromStdString(set->Name()), QStringLiteral("Pivot Table"));
    }

    // Each nesting level 25 pixels further down and right; no screen under the pointer: the
    // primary screen.
    void placement() {
        auto child = RowsOnly(set.get(), 10);
        {
            // Replaces the real screen with a fixed 1000 by 800 area, so the expected rectangles
            // do not depend on the display.
            FixedScreen screen(QRect(0, 0, 1000, 800));
            DBViewDlg outer(&domain, &host, set.get(), QStringLiteral("outer"));
            DBViewDlg inner(&domain, &host, child.get(), QStringLiteral("inner"));
            // The corner is 100 plus 25 for each level: the root set is level 1 and gives 125, its
            // child is level 2 and gives 150. The size, 750 by 600, is three quarters of the
            // screen and is the same at both levels.
            QCOMPARE(outer.geometry(), QRect(125, 125, 750, 600));
            QCOMPARE(inner.geometry(), QRect(150, 150, 750, 600));
            DBViewDlg none(&domain, &host, nullptr, QStringLiteral("none"));
            // A viewer without a set counts as level 0, so no offset is added.
            QCOMPARE(none.geometry().topLeft(), QPoint(100, 100));
        }
        // An empty rectangle stands for a pointer that is on no screen.
        FixedScreen nowhere{QRect()};
        DBViewDlg viewer(&domain, &host, set.get(), QStringLiteral("outer"));
        QScreen* primary = QGuiApplication::primaryScreen();
        QVERIFY(primary);
        // The expected value comes from the placement function itself, as the primary screen's
        // size varies by machine. The level is 1 because the set has no parent.
        QCOMPARE(viewer.geometry(), ViewerPlacement::ViewerGeometry(1, primary->availableGeometry()));
    }

    // The column's values: "IN" appends the chosen ones, another operator takes the first,
    // and choosing nothing empties the text.
    void valuesLookup_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("after");
        const int in = static_cast<int>(CompareOp::In);
        const int equals = static_cast<int>(CompareOp::Equals);
        QTest::newRow("IN appends") << in << "w1" << QStringList{"w2", "w3"} << "w1,w2,w3";
        QTest::newRow("IN on empty") << in << "" << QStringList{"w4"} << "w4";
        // For IN an empty choice adds nothing and the text stays, while for the other operators it
        // clears the text.
        QTest::newRow("IN, nothing chosen") << in << "w1" << QStringList{} << "w1";
        QTest::newRow("other replaces") << equals << "old" << QStringList{"w4", "w5"} << "w4";
        QTest::newRow("nothing chosen empties") << equals << "old" << QStringList{} << "";
    }
    void valuesLookup() {
        QFETCH(int, op);
        QFETCH(QString, before);
        QFETCH(QStringList, chosen);
        QFETCH(QString, after);
        DBViewDlg viewer(&domain, &host, set.get(), QStringLiteral("All rows"));
        SetBar(&viewer, 1, static_cast<CompareOp>(op), before);
        // The click below does not return until the values dialog closes, so the driver has to be
        // waiting before it.
        TypedModalDriver<ViewValuesDlg> values([&](ViewValuesDlg* d) {
            SelectValues(d, chosen);
            // The dialog is rejected and the selection still counts: the viewer reads what was
            // selected, not how the dialog was closed.
            d->reject();
        });
        QTest::mouseClick(FindInViewer<QAbstractButton>(&viewer, "pushButton_ValuesLookup"), Qt::LeftButton);
        // Catches the case where no dialog came up, in which an unchanged text could otherwise
        // pass for the right answer.
        QVERIFY(values.Done());
        QCOMPARE(Text(&viewer, "lineEdit_FilterValue"), after);
    }

    // Dictionaries chosen for "IN" are appended as "DICT:" items, which the filter expands.
    void dictionaryLookup() {
        // Declared first so that the directory is removed only after the pod and everything using
        // its files have been destroyed.
        QTemporaryDir dir;
        auto filePod = DictionaryFixture::FilePod(dir);
        QVERIFY(filePod);
        auto fileTable = FixtureTables::MakeTable(*filePod, "Rows", RowsColumns(), kRows, RowsRow);
        QVERIFY(fileTable);
        QVERIFY(DictionaryFixture::MakeDictionary(*filePod, VorletClasses::Public, "Evens", DataType::STRING, {"w2", "w4"}));
        QVERIFY(DictionaryFixture::MakeDictionary(*filePod, VorletClasses::Public, "Six", DataType::STRING, {"w6"}, 91));
        auto fileSet = FixtureTables::SelectAll(fileTable);
        fileSet->SetPod(filePod.get());
        DBViewDlg viewer(&domain, &host, fileSet.get(), QStringLiteral("All rows"));
        auto* dictionaries = FindInViewer<QAbstractButton>(&viewer, "pushButton_DictionariesLookup");
        SetBar(&viewer, 1, CompareOp::Equals, QStringLiteral("w1"));
        // A dictionary stands for a list of values, so the button is only offered for IN.
        QVERIFY(!dictionaries->isEnabled());
        SetBar(&viewer, 1, CompareOp::In, QStringLiteral("w1"));
        QVERIFY(dictionaries->isEnabled());
        TypedModalDriver<ChooseVorletDlg> chooser([](ChooseVorletDlg* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Choose Dictionary:"));
            for (int i = 0; i < d->List()->count(); ++i) d->List()->item(i)->setSelected(true);
            QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        QTest::mouseClick(dictionaries, Qt::LeftButton);
        QVERIFY(chooser.Done());
        const QString text = Text(&viewer, "lineEdit_FilterValue");
        // The order of the dictionaries in the chooser is not fixed, so both orders are accepted.
        // The typed "w1" must come first in either case.
        QVERIFY2(text == QStringLiteral("w1,DICT:Evens,DICT:Six") || text == QStringLiteral("w1,DICT:Six,DICT:Evens"),
                 qPrintable(text));
        FindInViewer<QCheckBox>(&viewer, "checkBox_Filter")->setChecked(true);
        uint32_t expected = 0;
        // Words repeat every 7 rows. The typed w1, w2 and w4 from Evens and w6 from Six cover four
        // remainders of 43 rows each, 172 in all; if the "DICT:" items were taken as plain words
        // only the 43 rows of w1 would match.
        for (int r = 1; r <= kRows; ++r) expected += (r % 7 == 1 || r % 7 == 2 || r % 7 == 4 || r % 7 == 6) ? 1 : 0;
        QVERIFY(viewer.FilteredSet());
        QCOMPARE(viewer.FilteredSet()->RowCount(), expected);
    }

    // The calendar is for DATETIME columns; its text is the one the filter reads.
    void calendarWritesTheDateFormat() {
        BoxScript boxes;
        DBViewDlg viewer(&domain, &host, set.get(), QStringLiteral("All rows"));
        auto* calendar = FindInViewer<QAbstractButton>(&viewer, "pushButton_Calendar");
        QVERIFY(!calendar->isEnabled());
        SetBar(&viewer, 2, CompareOp::LessEqual, QString());
        QVERIFY(calendar->isEnabled());
        TypedModalDriver<CalendarPopupDlg> pick([](CalendarPopupDlg* d) {
            d->Calendar()->setSelectedDate(QDate(2020, 1, 11));
            d->accept();
        });
        QTest::mouseClick(calendar, Qt::LeftButton);
        QVERIFY(pick.Done());
        const QString text = Text(&viewer, "lineEdit_FilterValue");
        // The day is fixed by the test but the time of day is not, so only the shape of the time
        // is checked.
        QVERIFY2(QRegularExpression(QStringLiteral("^2020-01-11T\\d\\d:\\d\\d:\\d\\d$")).match(text).hasMatch(),
                 qPrintable(text));
        FindInViewer<QCheckBox>(&viewer, "checkBox_Filter")->setChecked(true);
        QVERIFY(boxes.Seen().empty());
        QVERIFY(viewer.FilteredSet());
        // Reading the text back through the filter proves that it is a full DATETIME: ten rows are
        // dated no later than the moment picked.
        QCOMPARE(viewer.FilteredSet()->RowCount(), 10u);
        SetBar(&viewer, 3, CompareOp::LessThan, QString());
        // The button follows the column, so moving back to a number column disables it again.
        QVERIFY(!calendar->isEnabled());
    }

    // Patterns that do not compile, or that the pattern rules refuse, match no row.
    void refusedPatternsMatchNothing_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("some");
        QTest::newRow("unbalanced") << "(" << false;
        // This pattern can make a backtracking matcher try a huge number of splits on a long run
        // of a's. It is refused before matching, so the test ends quickly and with no rows.
        QTest::newRow("nested repeat over 4,000 a's") << "(a*)*b" << false;
        QTest::newRow("plain") << "^x1" << true;
    }
    void refusedPatternsMatchNothing() {
        QFETCH(QString, pattern);
        QFETCH(bool, some);
        DBViewDlg viewer(&domain, &host, set.get(), QStringLiteral("All rows"));
        SetBar(&viewer, 4, CompareOp::MatchRegex, pattern);
        FindInViewer<QCheckBox>(&viewer, "checkBox_Filter")->setChecked(true);
        // A refused pattern still gives a filtered set, only an empty one. That differs from the
        // refused texts below, which leave the earlier set in place.
        QVERIFY(viewer.FilteredSet());
        QCOMPARE(viewer.FilteredSet()->RowCount() > 0, some);
        // Runs the same condition a second time through the button, which must agree with the
        // check box.
        Apply(&viewer);
        QCOMPARE(viewer.FilteredSet()->RowCount() > 0, some);
    }

    // A text the condition cannot take whole is refused with a box; nothing is applied.
    void refusedTexts_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says");
        // 60 characters, 120 bytes: within the line edit's 96 characters, past the literal's bytes.
        QTest::newRow("120-byte Contains") << 1 << int(CompareOp::Contains) << QString(60, QChar(0xE9))
                                           << "longer than 95 bytes";
        // The last column of each case is a piece of the message, enough to tell one reason for
        // refusal from another.
        QTest::newRow("not an INTEGER") << 3 << int(CompareOp::Equals) << "abc" << "INTEGER";
        QTest::newRow("IN item not an INTEGER") << 3 << int(CompareOp::In) << "1,x" << "INTEGER";
        // One number more than the condition can hold, so the limit of 12 is tested right at its
        // edge.
        QTest::newRow("thirteen numbers") << 3 << int(CompareOp::In) << "1,2,3,4,5,6,7,8,9,10,11,12,13"
                                          << "more than 12";
        // A day without a time is not a complete DATETIME, so it is refused rather than taken as
        // midnight.
        QTest::newRow("not a DATETIME") << 2 << int(CompareOp::Equals) << "2020-01-11" << "DATETIME";
    }
    void refusedTexts() {
        QFETCH(int, column);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QString, says);
        BoxScript boxes;
        // The message box is modal; without an automatic answer Apply would wait for a user.
        boxes.AnswerAllWithFirstButton();
        DBViewDlg viewer(&domain, &host, set.get(), QStringLiteral("All rows"));
        // A valid filter is put in place first, so that there is something a refused text could
        // wrongly replace.
        SetBar(&viewer, 3, CompareOp::Equals, QStringLiteral("3"));
        FindInViewer<QCheckBox>(&viewer, "checkBox_Filter")->setChecked(true);
        DBResultSet* before = viewer.FilteredSet();
        QVERIFY(before);
        QCOMPARE(before->RowCount(), 30u);
        // Copied by value, since a reference would follow any change and the comparison at the end
        // would always hold.
        const FilterCondition kept = viewer.Condition();
        SetBar(&viewer, column, static_cast<CompareOp>(op), text);
        // Shows that the line edit kept the whole text, so the refusal comes from the condition
        // and not from a text cut short on the way.
        QCOMPARE(Text(&viewer, "lineEdit_FilterValue"), text);
        Apply(&viewer);
        QCOMPARE(int(boxes.Seen().size()), 1);
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Filter"));
        QVERIFY2(boxes.Seen()[0].text.contains(says), qPrintable(boxes.Seen()[0].text));
        const QString name = FindInViewer<QComboBox>(&viewer, "comboBox_filterColumns")->itemText(column);
        QVERIFY2(boxes.Seen()[0].text.contains(name), qPrintable(boxes.Seen()[0].text));
        // The same pointer means that the filtered set was not even rebuilt, let alone changed.
        QCOMPARE(viewer.FilteredSet(), before);
        QCOMPARE(viewer.Grid()->ResultSet(), before);
        QCOMPARE(Text(&viewer, "lineEdit_Rows"), QStringLiteral("30"));
        // Compares the whole literal buffer byte by byte, so a partly written new value would show
        // even if its beginning looked right.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(viewer.Condition().literal), FilterCondition::kLiteralSize),
                 QByteArray(reinterpret_cast<const char*>(kept.literal), FilterCondition::kLiteralSize));
        QCOMPARE(viewer.Condition().valueCount, kept.valueCount);
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code is included right
// after this line.
VB_APP_TEST(DBViewDlgTest)
#include "DBViewDlgTest.moc"
