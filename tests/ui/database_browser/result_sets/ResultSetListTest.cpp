// The databases tab's result-set list and filter bar: serials, the filtered set, 3D
// matching, refusals that change nothing, and panes that let go of a set before it goes.

#include <QCalendarWidget>
#include <QCheckBox>
#include <QListWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "DictionaryFixture.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "app/common/CalendarPopupDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "engine/database/DBResultSet.h"
#include "ui/database_browser/result_sets/ResultSetList.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/tags_values/values/ValuesTreeView.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

namespace {

using namespace FixtureTables;

// Drives the tab the way a user would: a test sets widgets found by object name, then reads the
// outcome from the panes, the tree, the bar's state and the message boxes seen. Start comes first,
// then AddSet to give the bar a set to work on, then Filter, which derives a second set that
// replaces the first in the pane. Sets are passed around as raw pointers, so the tests tell "same
// set" from "rebuilt set" by comparing addresses.
struct BarWorld : TablesWorld::FixtureWorld {
    ResultSetList& List() { return w.tab->ResultSetsUnit(); }
    // A new select-all set, registered and shown.
    Database::DBResultSet* AddSet() { return OpenTable(table); }
    template <typename W>
    W* Child(const char* name) {
        // findChild matches both the type and the object name and gives null if either differs, so
        // these strings have to stay in step with the tab's widget names.
        return w.tab->findChild<W*>(QLatin1String(name));
    }
    // Column, operator and text in the bar, then "Filter:" checked.
    void Filter(const QString& column, const QString& op, const QString& text) {
        Child<QComboBox>("comboBox_filterColumns")->setCurrentText(column);
        Child<QComboBox>("comboBox_filterOperators")->setCurrentText(op);
        Child<QLineEdit>("lineEdit_FilterValue")->setText(text);
        auto* box = Child<QCheckBox>("checkBox_Filter");
        // Setting a checked box to checked again emits nothing, so a second filter has to go
        // through the Apply button; from the unchecked state the toggle itself applies it.
        if (box->isChecked())
            Child<QPushButton>("pushButton_ApplyFilter")->click();
        else
            box->setChecked(true);
    }
    // Null when the pane shows no set, which the pane tests rely on. The default of 0 serves the
    // tests that work in the first pane.
    Database::DBResultSet* Shown(int pane = 0) { return w.tab->Pane(pane)->ResultSet(); }
    QList<int> Serials() {
        QList<int> serials;
        auto* tree = Child<QTreeWidget>("treeWidget_resultSets");
        // The serial is kept in the item's user data in column 0, apart from its visible text, and
        // the result follows the tree's order from the top.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            serials.append(tree->topLevelItem(i)->data(0, Qt::UserRole).toInt());
        return serials;
    }
};

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own BarWorld, so serials, filters and panes don't
// carry over from one to the next.
class ResultSetListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Deletes from the middle, where reuse would show: with 1, 2 and 3 given out and 2 gone,
    // numbering by count would give 3 again and filling the gap would give 2, but the next serial
    // has to be 4.
    void serialsAreNeverReused() {
        BarWorld b;
        QVERIFY(b.Start());
        Database::DBResultSet* first = b.AddSet();
        Database::DBResultSet* second = b.AddSet();
        b.AddSet();
        QCOMPARE(b.Serials(), (QList<int>{1, 2, 3}));
        // Registering a set also shows it, so the pane holds the newest one.
        QCOMPARE(b.Shown(), b.Tab().ResultSets().back().get());
        QVERIFY(b.List().DeleteResultSet(second));
        QCOMPARE(b.List().SerialOf(b.AddSet()), 4);
        QCOMPARE(b.Serials(), (QList<int>{1, 3, 4}));
        auto* tree = b.Child<QTreeWidget>("treeWidget_resultSets");
        // The label carries the set's name with its column and row counts; the doubled spaces are
        // part of the expected text.
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Fixture  (6 columns,  20 rows)"));
        // Selecting an item shows its set in the active pane.
        tree->setCurrentItem(tree->topLevelItem(0));
        QCOMPARE(b.Shown(), first);
    }

    void theFilteredSetIsNamedByItsConditionAndNotListed() {
        BarWorld b;
        QVERIFY(b.Start());
        Database::DBResultSet* set = b.AddSet();
        QVERIFY(!b.Child<QPushButton>("pushButton_DictionariesLookup")->isEnabled());
        // Amounts rise by 1.25 a row, so 12.50 is row 10 and a strict comparison leaves rows 11 to
        // 20, ten in all.
        b.Filter(QStringLiteral("Amount"), QStringLiteral("Greater than"), QStringLiteral("12.50"));
        Database::DBResultSet* filtered = b.Shown();
        QVERIFY(filtered && filtered != set);
        // The pane has a plain pointer to the set that the bar's state holds, so the two must
        // change together.
        QCOMPARE(filtered, b.List().State().filteredSet.get());
        QCOMPARE(filtered->RowCount(), 10u);
        std::string condition;
        // Builds the expected name from the bar's own filter, so the test keeps to whatever
        // wording ToWhereText produces; the later search for "Amount" makes sure that wording
        // isn't empty of the column.
        b.List().State().filter.ToWhereText(condition, false);
        QCOMPARE(filtered->Name(), condition);
        QVERIFY(filtered->Name().find("Amount") != std::string::npos);
        // Date texts are written and read in the shown set's format, so the derived set has to
        // carry over its parent's.
        QCOMPARE(filtered->DateTimeFormat(), set->DateTimeFormat());
        QCOMPARE(b.Serials(), QList<int>{1});

        // Off: the filtered set goes and the set shows again; Match All with the filter on
        // builds it again at once.
        b.Child<QCheckBox>("checkBox_Filter")->setChecked(false);
        QCOMPARE(b.Shown(), set);
        QVERIFY(!b.List().State().filteredSet);
        b.Filter(QStringLiteral("Tags"), QStringLiteral("Equals"), QStringLiteral("tag0"));
        QCOMPARE(b.Shown()->RowCount(), 15u);  // rows holding tag0 among their tags
        b.Child<QRadioButton>("radioButton_3D_Match_All")->setChecked(true);
        QVERIFY(b.Tab().Is3DMatchAll());
        QCOMPARE(b.Shown()->RowCount(), 5u);  // rows whose only tag is tag0
        // Compared again because the switch to Match All replaced the filtered set, and the pane
        // must have moved to the new one.
        QCOMPARE(b.Shown(), b.List().State().filteredSet.get());
    }

    // The values lookup opens the viewer on the bar's column of the shown set; the values
    // selected there replace the text, or join the list of an IN.
    void theValuesLookupTakesTheViewersSelection() {
        BarWorld b;
        QVERIFY(b.Start());
        b.AddSet();
        b.Child<QComboBox>("comboBox_filterColumns")->setCurrentText(QStringLiteral("City"));
        b.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("Equals"));
        auto* text = b.Child<QLineEdit>("lineEdit_FilterValue");
        text->setText(QStringLiteral("old"));
        // Runs one lookup from click to close and reports whether the driver did its work. The
        // driver is built before the click because the click doesn't return until the dialog has
        // closed.
        auto pick = [&b](const QStringList& wanted, QStringList* listed) {
            TypedModalDriver<ViewValuesDlg> driver([&](ViewValuesDlg* v) {
                ValuesTreeView* view = v->ListView();
                // Has the model load its rows first, so that the indexes selected below exist.
                view->model()->fetchMore(QModelIndex());
                listed->clear();
                for (const Value* value : v->ShownValues()) listed->append(QString::fromStdString(value->ToText(nullptr)));
                const std::vector<Value*> values = view->Values();
                // Relies on Values() and the model's rows having the same order, as position i in
                // one is used as row i in the other.
                for (int i = 0; i < int(values.size()); ++i) {
                    if (wanted.contains(QString::fromStdString(values[i]->ToText(nullptr))))
                        view->selectionModel()->select(view->model()->index(i, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
                // The viewer is closed by rejecting it, and the selection still counts: the bar
                // takes what is selected, whatever the dialog's result.
                v->reject();
            });
            b.Child<QPushButton>("pushButton_ValuesLookup")->click();
            return driver.Done();
        };
        QStringList listed;
        QVERIFY(pick({QStringLiteral("Lima")}, &listed));
        // Each city is listed once although the table has 20 rows, and Oslo isn't among them,
        // which the IN steps and the dictionary test make use of.
        QCOMPARE(listed, (QStringList{"Doha", "Kyiv", "Lima", "Rome"}));
        QCOMPARE(text->text(), QStringLiteral("Lima"));
        // Closed with nothing selected: the text empties, as the selection says.
        QVERIFY(pick({}, &listed));
        QCOMPARE(text->text(), QString());

        b.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("IN"));
        text->setText(QStringLiteral("Oslo"));
        QVERIFY(pick({QStringLiteral("Doha"), QStringLiteral("Rome")}, &listed));
        // Under IN the picks go after what was typed, separated by commas, in the viewer's order.
        QCOMPARE(text->text(), QStringLiteral("Oslo,Doha,Rome"));
        QVERIFY(pick({}, &listed));
        // An empty selection adds nothing to a list, whereas under Equals it cleared the text.
        QCOMPARE(text->text(), QStringLiteral("Oslo,Doha,Rome"));
    }

    // For an IN, the dictionaries lookup names the chosen dictionaries in the list; the
    // filter then takes their values.
    void theDictionariesLookupAddsTheChosenDictionaries() {
        BarWorld b;
        QVERIFY(b.Start());
        // The dictionary has to exist before the lookup is clicked, since the chooser is expected
        // to offer it by name.
        QVERIFY(DictionaryFixture::MakeDictionary(*b.w.pod, VorletClasses::Public, "North", DataType::STRING,
                                                  {"Oslo", "Kyiv"}));
        b.AddSet();
        b.Child<QComboBox>("comboBox_filterColumns")->setCurrentText(QStringLiteral("City"));
        b.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("IN"));
        auto* text = b.Child<QLineEdit>("lineEdit_FilterValue");
        text->setText(QStringLiteral("Lima"));
        auto* lookup = b.Child<QPushButton>("pushButton_DictionariesLookup");
        QVERIFY(lookup->isEnabled());

        // Cancelled: the text stays.
        TypedModalDriver<ChooseVorletDlg> cancel([](ChooseVorletDlg* d) { d->reject(); });
        lookup->click();
        QVERIFY(cancel.Done());
        QCOMPARE(text->text(), QStringLiteral("Lima"));

        // Declared ahead of the driver because its callback fills this by reference while the
        // chooser is open.
        QStringList offered;
        TypedModalDriver<ChooseVorletDlg> choose([&offered](ChooseVorletDlg* d) {
            for (int i = 0; i < d->List()->count(); ++i) {
                offered.append(d->List()->item(i)->text());
                d->List()->item(i)->setSelected(true);
            }
            d->accept();
        });
        lookup->click();
        QVERIFY(choose.Done());
        QCOMPARE(offered, QStringList{"North"});
        // The DICT: prefix marks an entry as a dictionary's name instead of a city to match
        // literally; the row count below shows it being expanded.
        QCOMPARE(text->text(), QStringLiteral("Lima,DICT:North"));
        b.Filter(QStringLiteral("City"), QStringLiteral("IN"), text->text());
        QCOMPARE(b.Shown()->RowCount(), 8u);  // Lima's four rows and Kyiv's; no row holds Oslo

        b.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("Equals"));
        // The button follows the operator: the same column that allowed the lookup under IN
        // refuses it under Equals.
        QVERIFY(!lookup->isEnabled());
    }

    // The calendar is offered for a DATETIME column only; its date goes into the text in the
    // set's format, and the filter reads it back.
    void theCalendarWritesTheDateInTheSetsFormat() {
        BarWorld b;
        QVERIFY(b.Start());
        b.AddSet();
        auto* calendarButton = b.Child<QPushButton>("pushButton_Calendar");
        b.Child<QComboBox>("comboBox_filterColumns")->setCurrentText(QStringLiteral("City"));
        QVERIFY(!calendarButton->isEnabled());
        b.Child<QComboBox>("comboBox_filterColumns")->setCurrentText(QStringLiteral("When"));
        QVERIFY(calendarButton->isEnabled());
        b.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("Greater equal"));
        auto* text = b.Child<QLineEdit>("lineEdit_FilterValue");
        text->setText(QStringLiteral("kept"));

        TypedModalDriver<CalendarPopupDlg> cancel([](CalendarPopupDlg* c) { c->reject(); });
        calendarButton->click();
        QVERIFY(cancel.Done());
        QCOMPARE(text->text(), QStringLiteral("kept"));

        TypedModalDriver<CalendarPopupDlg> pick([](CalendarPopupDlg* c) {
            c->Calendar()->setSelectedDate(QDate(2020, 1, 15));
            // Clears the time of day so that the picked moment is midnight; otherwise the text
            // could differ from the expected value.
            c->findChild<QPushButton*>(QStringLiteral("pushButton_clearTime"))->click();
            c->accept();
        });
        calendarButton->click();
        QVERIFY(pick.Done());
        // Milliseconds since 1970-01-01 UTC: 18276 days of 86400000 ms give 2020-01-15 at 00:00.
        const Value expected = Value::FromInt64(1579046400000LL, DataType::DATETIME);
        QCOMPARE(text->text(), QString::fromStdString(expected.ToDateText(b.Shown()->DateTimeFormat())));
        b.Filter(QStringLiteral("When"), QStringLiteral("Greater equal"), text->text());
        QCOMPARE(b.Shown()->RowCount(), 7u);  // rows 14..20
    }

    // An IN list whose one entry names no existing dictionary still counts as a condition. The
    // outcome is an empty filtered set over the same table, not the unfiltered rows and not an
    // empty pane.
    void anUnknownDictionaryAloneMatchesNoRow() {
        BarWorld b;
        QVERIFY(b.Start());
        b.AddSet();
        b.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("IN"));
        QVERIFY(b.Child<QPushButton>("pushButton_DictionariesLookup")->isEnabled());
        b.Filter(QStringLiteral("City"), QStringLiteral("IN"), QStringLiteral("DICT:Nowhere"));
        QVERIFY(b.Shown());
        QCOMPARE(b.Shown()->RowCount(), 0u);
        QCOMPARE(b.Shown()->Table(), b.table);
    }

    // A money text in a CURRENCY column filters by the value the bar read from it: the
    // amounts are 1.25 to 25.00 in steps of 1.25.
    void moneyOperandsFilterByTheirValue_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("rows");
        QTest::newRow("currency sign") << "Greater than" << "$12.50" << 10u;
        QTest::newRow("equals with a sign") << "Equals" << "$2.50" << 1u;
        // Were the comma to end the number, the operand would be 1 and no row would match, the
        // lowest amount being 1.25; read as 1000, it admits all 20.
        QTest::newRow("groups of three") << "Less than" << "1,000" << 20u;
        // Parentheses mean a negative, so the operand is -1.25 and every row is above it. Taken as
        // +1.25 it would lose row 1 and give 19.
        QTest::newRow("negative in parentheses") << "Greater than" << "($1.25)" << 20u;
        // Rounds to 8.75, the amount of row 7, leaving rows 8 to 20, which is 13. Rounding down to
        // 8.74 would let row 7 in and give 14.
        QTest::newRow("half on the decimal digits") << "Greater than" << "8.745" << 13u;
        // Rounds up to 10.00, the amount of row 8; 9.99 would match nothing.
        QTest::newRow("equals a half on the decimal digits") << "Equals" << "9.995" << 1u;
    }
    void moneyOperandsFilterByTheirValue() {
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(uint, rows);
        BarWorld b;
        QVERIFY(b.Start());
        b.AddSet();
        b.Filter(QStringLiteral("Amount"), op, text);
        // Checked before the row count, so an operand refused with a message fails here and not as
        // a puzzling count.
        QVERIFY(b.w.world.boxes.Seen().empty());
        QVERIFY(b.Shown());
        QCOMPARE(b.Shown()->RowCount(), rows);
    }

    // Each row is one way for the text not to fit the condition, with the exact message the user
    // gets. The message names the column and, for a bad value, quotes it.
    void aTextTheConditionCannotTakeChangesNothing_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The limit counts bytes, not characters: 60 characters would be under 95, but U+00E9
        // takes two bytes in UTF-8, making 120.
        QTest::newRow("120-byte contains") << "City" << "Contains" << QString(60, QChar(0xE9))
                                           << "The filter text for column City is longer than 95 bytes. No filter "
                                              "was applied.";
        QTest::newRow("thirteen numbers") << "Id" << "IN" << "1,2,3,4,5,6,7,8,9,10,11,12,13"
                                          << "The list for column Id holds more than 12 numbers. No filter was "
                                             "applied.";
        QTest::newRow("typo in a number") << "Amount" << "Greater than" << "12x"
                                          << "'12x' is not a valid CURRENCY for column Amount. No filter was applied.";
        // One bad entry refuses the whole list, and the message quotes that entry alone; the valid
        // 3 isn't applied by itself.
        QTest::newRow("typo in a list") << "Id" << "IN" << "3,x9"
                                        << "'x9' is not a valid INTEGER for column Id. No filter was applied.";
        QTest::newRow("date not in the format") << "When" << "Greater than" << "15/01/2020"
                                                << "'15/01/2020' is not a valid DATETIME for column When. No filter "
                                                   "was applied.";
    }
    void aTextTheConditionCannotTakeChangesNothing() {
        QFETCH(QString, column);
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(QString, message);
        BarWorld b;
        QVERIFY(b.Start());
        b.AddSet();
        // A valid filter goes in first, so there is a filtered set and a stored literal for the
        // refusal to leave alone. It also leaves the box checked, so the refused text arrives
        // through Apply.
        b.Filter(QStringLiteral("Ratio"), QStringLiteral("Less than"), QStringLiteral("1"));
        Database::DBResultSet* before = b.Shown();
        QCOMPARE(before->RowCount(), 7u);
        auto literalBytes = [&b] {
            // Bound by reference so that sizeof covers the whole member; the QByteArray then
            // copies those bytes, giving a snapshot that later changes can't reach.
            const auto& literal = b.List().State().filter.literal;
            return QByteArray(reinterpret_cast<const char*>(literal), sizeof(literal));
        };
        const QByteArray literal = literalBytes();
        // The answer is queued before the filter is applied, because the message box opens inside
        // that call.
        b.w.world.boxes.Answer(QMessageBox::Ok);
        b.Filter(column, op, text);
        QCOMPARE(b.w.world.boxes.Seen().size(), size_t(1));
        QCOMPARE(b.w.world.boxes.Seen()[0].title, QStringLiteral("Filter"));
        QCOMPARE(b.w.world.boxes.Seen()[0].text, message);
        // The same address means the old set was neither dropped nor rebuilt, even with equal
        // contents.
        QCOMPARE(b.Shown(), before);
        QCOMPARE(b.List().State().filteredSet.get(), before);
        // Comparing the raw bytes catches a literal that was partly overwritten before the text
        // was refused.
        QCOMPARE(literalBytes(), literal);
    }

    // Panes hold plain pointers, so each pane showing a set must drop it before the set is
    // destroyed, not just the active one. Covers a listed set first, then a listed set whose
    // filtered child is on show.
    void panesLetGoOfAForgottenSet() {
        BarWorld b;
        QVERIFY(b.Start());
        // This layout gives the four panes, 0 to 3, that the test fills.
        b.Child<QComboBox>("comboBox_Layout")->setCurrentIndex(3);
        Database::DBResultSet* kept = b.AddSet();
        Database::DBResultSet* gone = b.AddSet();
        b.Tab().SetActivePane(b.Tab().Pane(0));
        b.Tab().Pane(0)->SetResultSet(kept);
        b.Tab().Pane(1)->SetResultSet(gone);
        b.Tab().Pane(2)->SetResultSet(gone);
        // Clears by set, not by pane: panes 1 and 2 both showed it and both empty, while pane 0
        // keeps its own. The set itself is still alive here and is deleted below.
        b.Tab().ForgetResultSetInPanes(gone);
        QVERIFY(!b.Shown(1));
        QVERIFY(!b.Shown(2));
        QCOMPARE(b.Shown(0), kept);
        QVERIFY(b.List().DeleteResultSet(gone));
        QCOMPARE(b.Tab().Pane(1)->model()->rowCount(), 0);

        // A filtered child of the set, shown in the active pane, goes with it.
        auto* tree = b.Child<QTreeWidget>("treeWidget_resultSets");
        // Makes the remaining set the bar's current one, so that the filter below derives its
        // child from it.
        tree->setCurrentItem(tree->topLevelItem(0));
        QCOMPARE(b.Shown(0), kept);
        b.Filter(QStringLiteral("Amount"), QStringLiteral("Greater than"), QStringLiteral("20"));
        Database::DBResultSet* child = b.Shown(0);
        QVERIFY(child && child != kept);
        // Puts the child in an inactive pane as well, so that deleting its parent has to clear
        // more than the active pane.
        b.Tab().Pane(3)->SetResultSet(child);
        QVERIFY(b.List().DeleteResultSet(kept));
        QVERIFY(!b.Shown(0));
        QVERIFY(!b.Shown(3));
        QVERIFY(!b.List().State().filteredSet);
        // The bar must forget the parent too, or a later filter would start from a deleted set.
        QVERIFY(!b.List().State().resultSet);
        for (int p = 0; p < 4; ++p) QCOMPARE(b.Tab().Pane(p)->model()->rowCount(), 0);
    }

    // Applying a new filter replaces the old filtered set, so a pane other than the active one may
    // still point at it. That pane ends up empty; it isn't moved to the new set.
    void aNewFilterLeavesNoPaneOnTheOldOne() {
        BarWorld b;
        QVERIFY(b.Start());
        b.Child<QComboBox>("comboBox_Layout")->setCurrentIndex(3);
        b.AddSet();
        b.Filter(QStringLiteral("Amount"), QStringLiteral("Greater than"), QStringLiteral("20"));
        Database::DBResultSet* old = b.Shown(0);
        b.Tab().Pane(2)->SetResultSet(old);
        b.Filter(QStringLiteral("Amount"), QStringLiteral("Greater than"), QStringLiteral("10"));
        QVERIFY(!b.Shown(2));
        // 10.00 is row 8, so rows 9 to 20 remain; the earlier limit of 20 left only four, which
        // tells the new set from the old.
        QCOMPARE(b.Shown(0)->RowCount(), 12u);
    }
};

VB_APP_TEST(ResultSetListTest)
#include "ResultSetListTest.moc"
