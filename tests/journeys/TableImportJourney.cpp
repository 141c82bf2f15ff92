// A CSV file dropped on the empty definitions tree becomes a definition and a loaded table;
// the table double-clicked lists its result set, the filter bar narrows the pane, the listed
// set goes to files as CSV and JSON, and "Delete All" leaves the tab holding no set.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include "AppTests.h"
#include "DatabaseRoad.h"

using namespace Journeys;

namespace {

// Follows one small table through import, display, filtering, export and storage, with this text
// as the only source of truth. SplitRows turns it into the rows that the pane, both export files
// and the reopened pod are compared with, sorted on both sides so that row order does not count.
// The steps build on each other: the double click makes the result set that is exported and later
// deleted, and the table's id is read while the tree still exists, for use after Close().
const char kCsv[] =
    "id,name,city\n"
    "1,Ann,Paris\n"
    "2,Bob,Rome\n"
    "3,Cid,Paris\n"
    "4,Dee,Oslo\n"
    "5,Eve,Paris\n";

// A file that cannot be opened reads as empty text, so the waits below can poll for an export
// before it exists.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class TableImportJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void csvToTableToFiles() {
        World world;
        QVERIFY(world.Start());
        const QString csv = world.Write(QStringLiteral("people.csv"), kCsv);
        const Rows source = SplitRows(QString::fromLatin1(kCsv), QLatin1Char(','));
        auto* tab = world.ShowTabAs<DatabasesTab>(QStringLiteral("Databases"));
        QVERIFY(tab);

        QString rows;
        // The helper hands back the loaded row count as text, hence the comparison with a number
        // turned into a string.
        JOURNEY_STEP(DropAndLoad(tab, csv, QStringLiteral("people"), QStringLiteral(","), &rows));
        QCOMPARE(rows, QString::number(source.size()));
        const VorletID table = ItemId(TopItem(tab->TablesTree(), QStringLiteral("people")));
        JOURNEY_STEP(OpenTable(tab, QStringLiteral("people"), source.size()));
        QCOMPARE(Sorted(PaneRows(tab->ActivePane())), Sorted(source));

        // The set the double click made is listed.
        auto* sets = tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets"));
        QVERIFY(sets);
        // Exactly one set is required here because the export below picks row 0 without looking at
        // its name.
        QCOMPARE(sets->topLevelItemCount(), 1);

        // The filter bar: Filter on, city Equals Paris, Apply.
        JOURNEY_STEP(FilterActivePane(tab, QStringLiteral("city"), QStringLiteral("Equals"), QStringLiteral("Paris")));
        // Ann, Cid and Eve live in Paris, so three of the five people remain.
        JOURNEY_WAIT(PaneRows(tab->ActivePane()).size() == 3, "the filter to leave the three Paris rows", 5000);
        // The count alone would also accept three wrong rows; contains() matches a whole field,
        // not a part of one.
        for (const QStringList& row : PaneRows(tab->ActivePane())) QVERIFY2(row.contains(QStringLiteral("Paris")), qPrintable(row.join(',')));

        // The listed set to files, as CSV and as JSON: every source row in each.
        ClickCell(sets, sets->model()->index(0, 0));
        // The pane is still filtered to three rows, yet both exports must hold every source row.
        const QString csvOut = world.Path(QStringLiteral("people-out.csv"));
        const QString jsonOut = world.Path(QStringLiteral("people-out.json"));
        {
            Dialogs dialogs;
            Files files;
            dialogs.Expect(QStringLiteral("Choose Format"), [](QDialog* d) {
                QVERIFY(Click(d, QStringLiteral("CSV (comma separated values)")));
                QAbstractButton* header = Button(d, QStringLiteral("Include Header"));
                // A click toggles the box, so it is clicked only when off. The header makes the
                // export the same shape as the source text, and SplitRows treats both alike.
                if (!header->isChecked()) QVERIFY(Click(d, QStringLiteral("Include Header")));
                QVERIFY(Click(d, QStringLiteral("OK")));
            });
            files.Expect(QStringLiteral("Export to File"), {csvOut});
            QVERIFY(Trigger(sets, QStringLiteral("Export To File...")));
            QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
            QVERIFY2(files.AllDone(), qPrintable(files.Missing()));
            // Answered dialogs only mean that the path was chosen; the file may still be in the
            // making.
            JOURNEY_WAIT(SplitRows(ReadAll(csvOut), QLatin1Char(',')).size() == source.size(), "the CSV export written", 10000);
            Rows written = SplitRows(ReadAll(csvOut), QLatin1Char(','));
            // The source has no quotation marks, so removing those the export may put around
            // fields loses nothing.
            for (QStringList& row : written)
                for (QString& field : row) field.remove(QLatin1Char('"'));
            QCOMPARE(Sorted(written), Sorted(source));
        }
        {
            Dialogs dialogs;
            Files files;
            dialogs.Expect(QStringLiteral("Choose Format"), [](QDialog* d) {
                QVERIFY(Click(d, QStringLiteral("Json (Javascript Object Notation)")));
                QVERIFY(Click(d, QStringLiteral("OK")));
            });
            files.Expect(QStringLiteral("Export to File"), {jsonOut});
            QVERIFY(Trigger(sets, QStringLiteral("Export To File...")));
            QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
            QVERIFY2(files.AllDone(), qPrintable(files.Missing()));
            // Incomplete JSON does not parse and yields an empty array, so the wait passes only on
            // a finished document.
            JOURNEY_WAIT(QJsonDocument::fromJson(ReadAll(jsonOut).toUtf8()).array().size() == source.size(),
                         "the JSON export written", 10000);
            Rows written;
            for (const QJsonValue& row : QJsonDocument::fromJson(ReadAll(jsonOut).toUtf8()).array()) {
                const QJsonObject object = row.toObject();
                QStringList fields;
                // The keys are named in source order because QJsonObject iterates them sorted,
                // which would give city, id, name.
                for (const char* key : {"id", "name", "city"}) {
                    const QJsonValue field = object.value(QLatin1String(key));
                    // An id exported as a number becomes text again, 1.0 giving "1", to match the
                    // source field.
                    fields.append(field.isDouble() ? QString::number(field.toDouble()) : field.toString());
                }
                written.append(fields);
            }
            QCOMPARE(Sorted(written), Sorted(source));
        }

        // Delete All once the exports let go of the set: the list is empty and the tab keeps none.
        JOURNEY_WAIT(tab->findChildren<QThread*>().isEmpty(), "the export threads to end", 10000);
        QVERIFY(Trigger(sets, QStringLiteral("Delete All")));
        QCOMPARE(sets->topLevelItemCount(), 0);
        // The tree and the tab's own collection are checked separately, since an emptied list does
        // not prove that the sets were released.
        QCOMPARE(tab->ResultSets().size(), size_t{0});
        QCOMPARE(world.Boxes().Unanswered(), 0);

        world.Close();
        std::unique_ptr<Pod> pod = world.Reopen(QStringLiteral("Pod0"));
        QVERIFY(pod);
        // Deleting the result sets must leave the table itself whole in the pod.
        QCOMPARE(Sorted(StoredRows(*pod, table, 3)), Sorted(source));
    }
};

VB_APP_TEST(TableImportJourney)
#include "TableImportJourney.moc"
