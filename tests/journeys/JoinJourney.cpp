// Two tables opened into two listed result sets, joined with "Join with...", the joined set
// filtered by the filter bar (also with "Match All"), then saved with "Save To Table..." into a
// new table; the pod, reopened, holds the joined rows.

#include <QComboBox>
#include <QListWidget>
#include <QtTest>

#include "AppTests.h"
#include "DatabaseRoad.h"

using namespace Journeys;

namespace {

// Paris occurs twice, so one row of the cities table has to serve two people in the join.
const char kPeople[] =
    "id,name,city\n"
    "1,Ann,Paris\n"
    "2,Bob,Rome\n"
    "3,Cid,Paris\n";
// The join column is called "town" here and "city" above, so the two sides can be told apart in
// the dialog.
const char kCities[] =
    "town,country\n"
    "Paris,France\n"
    "Rome,Italy\n";

// Matches the start of the label, so text that follows the table name does not matter. The first
// match wins; null means no such set is listed.
QTreeWidgetItem* SetItem(QTreeWidget* sets, const QString& name) {
    for (int i = 0; i < sets->topLevelItemCount(); ++i)
        if (sets->topLevelItem(i)->text(0).startsWith(name)) return sets->topLevelItem(i);
    return nullptr;
}

// Each row as one line, sorted.
QStringList Lines(const Rows& rows) {
    QStringList lines;
    for (const QStringList& row : rows) lines.append(row.join(QLatin1Char(',')));
    lines.sort();
    return lines;
}

}  // namespace

// The joined set is the thread through the slot: it is made, filtered twice, saved and read back,
// and the same expected lines, `joined`, serve right after the join and again on the reopened pod.
class JoinJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void joinTwoSetsAndSaveTheJoin() {
        World world;
        QVERIFY(world.Start());
        auto* tab = world.ShowTabAs<DatabasesTab>(QStringLiteral("Databases"));
        QVERIFY(tab);
        // Filled through the pointer by each load below, as text, and compared before the next
        // load overwrites it.
        QString rows;
        JOURNEY_STEP(DropAndLoad(tab, world.Write(QStringLiteral("people.csv"), kPeople), QStringLiteral("people"),
                                 QStringLiteral(","), &rows));
        QCOMPARE(rows, QStringLiteral("3"));
        JOURNEY_STEP(DropAndLoad(tab, world.Write(QStringLiteral("cities.csv"), kCities), QStringLiteral("cities"),
                                 QStringLiteral(","), &rows));
        QCOMPARE(rows, QStringLiteral("2"));
        JOURNEY_STEP(OpenTable(tab, QStringLiteral("people"), 3));
        JOURNEY_STEP(OpenTable(tab, QStringLiteral("cities"), 2));
        auto* sets = tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets"));
        QVERIFY(sets);
        QCOMPARE(sets->topLevelItemCount(), 2);
        QVERIFY2(SetItem(sets, QStringLiteral("people")) && SetItem(sets, QStringLiteral("cities")),
                 qPrintable(TopTexts(sets).join(QLatin1Char('|'))));

        // The cities set selected, joined with the people set on the town.
        ClickItem(sets, SetItem(sets, QStringLiteral("cities")));
        Dialogs dialogs;
        // The set picked from the list becomes the left side of the join: "city" is a column of
        // people and "town" one of cities, although cities is the set selected in the tree.
        dialogs.Expect(QStringLiteral("Choose Join Columns"), [](QDialog* d) {
            auto* candidates = d->findChild<QListWidget*>();
            // Two sets are open and the selected one is not offered to itself, which leaves
            // exactly one candidate.
            QVERIFY(candidates && candidates->count() == 1);
            ClickCell(candidates, candidates->model()->index(0, 0));
            QVERIFY(Button(d, QStringLiteral("Left (Outer) Join"))->isChecked());
            QVERIFY(Choose(LabelledAs<QComboBox>(d, QStringLiteral("Left Column:")), QStringLiteral("city")));
            QVERIFY(Choose(LabelledAs<QComboBox>(d, QStringLiteral("Right Column:")), QStringLiteral("town")));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        world.Boxes().Answer(QMessageBox::Ok);
        QVERIFY(Trigger(sets, QStringLiteral("Join with...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing() + QStringLiteral(" boxes: ") + world.Boxes().Titles().join(',') + (world.Boxes().Seen().empty() ? QString() : world.Boxes().Seen().back().text)));
        QCOMPARE(world.Boxes().Seen().back().text, QStringLiteral("Successfully joined tables."));
        // The left set widened by the right set's columns other than the one joined on.
        const QStringList joined{"1,Ann,Paris,France", "2,Bob,Rome,Italy", "3,Cid,Paris,France"};
        // Ann's Paris finds the town Paris and gains France; "town" itself is not repeated, so a
        // row has four columns: id, name, city, country. Lines() sorts, so the order of rows in
        // the pane is not tested.
        QCOMPARE(Lines(PaneRows(tab->ActivePane())), joined);

        // The filter bar works on the joined set: country Equals France, without a box.
        const QStringList inFrance{"1,Ann,Paris,France", "3,Cid,Paris,France"};
        // Counted so that a box raised by the filter shows up as a difference. The join's own box
        // is already in the list, so back() below has an element to read.
        const size_t boxesBefore = world.Boxes().Seen().size();
        JOURNEY_STEP(
            FilterActivePane(tab, QStringLiteral("country"), QStringLiteral("Equals"), QStringLiteral("France")));
        QVERIFY2(world.Boxes().Seen().size() == boxesBefore,
                 qPrintable(world.Boxes().Seen().back().text));
        // The pane may be refreshed after the filter call returns, hence the wait; the message
        // carries the rows actually shown.
        JOURNEY_WAIT(Lines(PaneRows(tab->ActivePane())) == inFrance,
                     "the filter to leave the joined France rows, not " +
                         Lines(PaneRows(tab->ActivePane())).join(QLatin1Char('|')),
                     5000);

        // "Match All" filters the same joined set again.
        QVERIFY(Click(tab, QStringLiteral("Match All")));
        // With a single condition, demanding that all of them match cannot change the result, so
        // the same two rows are expected.
        QVERIFY(Button(tab, QStringLiteral("Match All"))->isChecked());
        QVERIFY2(world.Boxes().Seen().size() == boxesBefore,
                 qPrintable(world.Boxes().Seen().back().text));
        QCOMPARE(Lines(PaneRows(tab->ActivePane())), inFrance);

        // The joined (people) set, selected by the join, saved into a new table.
        QVERIFY(SetItem(sets, QStringLiteral("people")) && SetItem(sets, QStringLiteral("people"))->isSelected());
        // The join step has already left the queue, so this one is next in the same Dialogs
        // object.
        dialogs.Expect(QStringLiteral("Save To Database Table"), [](QDialog* d) {
            QAbstractButton* asNew = Button(d, QStringLiteral("Save To New Table:"));
            QVERIFY(asNew && asNew->isChecked());
            // The name field has no label of its own; it is found as the widget that follows the
            // button in its layout.
            Type(Next(asNew), QStringLiteral("people and countries"));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        // A standing step, accepted if the dialog comes up and not reported by Missing() if it
        // does not.
        dialogs.Whenever(QStringLiteral("Problems importing data from"), [](QDialog* d) { d->accept(); });
        world.Boxes().Answer(QMessageBox::Ok);
        QVERIFY(Trigger(sets, QStringLiteral("Save To Table...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        QCOMPARE(world.Boxes().Seen().back().title, QStringLiteral("Save to Table"));
        // 3 rows of 4 columns make 12 values. The two rows left by the filter would make 8, so
        // this also proves that the save writes the whole joined set and not the filtered view.
        QCOMPARE(world.Boxes().Seen().back().text, QStringLiteral("Successfully wrote 12 values."));
        QTreeWidgetItem* saved = TopItem(tab->TablesTree(), QStringLiteral("people and countries"));
        QVERIFY(saved);
        // Column 1 of the tables tree is compared with the number of columns, column 2 with the
        // number of rows.
        QCOMPARE(saved->text(1), QStringLiteral("4"));
        QCOMPARE(saved->text(2), QStringLiteral("3"));
        // Read while the tree still exists; after Close() the id is the remaining way to the
        // table.
        const VorletID id = ItemId(saved);
        QCOMPARE(world.Boxes().Unanswered(), 0);

        world.Close();
        std::unique_ptr<Pod> pod = world.Reopen(QStringLiteral("Pod0"));
        QVERIFY(pod);
        QCOMPARE(Lines(StoredRows(*pod, id, 4)), joined);
    }
};

VB_APP_TEST(JoinJourney)
#include "JoinJourney.moc"
