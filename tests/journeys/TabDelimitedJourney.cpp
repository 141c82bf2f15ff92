// A tab-delimited file takes the same road: the tab typed once in the definition dialog
// reaches the import, so the header names the columns and every line loads as one row.

#include <QtTest>

#include "AppTests.h"
#include "DatabaseRoad.h"

using namespace Journeys;

namespace {

const char kTsv[] =
    "id\tname\tcity\n"
    "1\tAnn\tParis, France\n"
    "2\tBob\tRome\n"
    "3\tCid\tOslo\n";

}  // namespace

class TabDelimitedJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tsvToTable() {
        World world;
        QVERIFY(world.Start());
        const QString tsv = world.Write(QStringLiteral("people.tsv"), kTsv);
        const Rows source = SplitRows(QString::fromLatin1(kTsv), QLatin1Char('\t'));
        auto* tab = world.ShowTabAs<DatabasesTab>(QStringLiteral("Databases"));
        QVERIFY(tab);

        QString rows;
        world.Boxes().Answer(QMessageBox::Yes);  // "Treat ... as a CSV file?"
        JOURNEY_STEP(DropAndLoad(tab, tsv, QStringLiteral("people"), QStringLiteral("\t"), &rows, true));
        // Without the delimiter carried over, each line loads as one field and the header as a row.
        QCOMPARE(world.Boxes().Titles(), QStringList{QStringLiteral("Unknown File Type")});
        QCOMPARE(rows, QString::number(source.size()));
        const VorletID table = ItemId(TopItem(tab->TablesTree(), QStringLiteral("people")));
        JOURNEY_STEP(OpenTable(tab, QStringLiteral("people"), source.size()));
        QCOMPARE(Sorted(PaneRows(tab->ActivePane())), Sorted(source));
        QCOMPARE(world.Boxes().Unanswered(), 0);

        world.Close();
        std::unique_ptr<Pod> pod = world.Reopen(QStringLiteral("Pod0"));
        QVERIFY(pod);
        QCOMPARE(Sorted(StoredRows(*pod, table, 3)), Sorted(source));
    }
};

VB_APP_TEST(TabDelimitedJourney)
#include "TabDelimitedJourney.moc"
