// The insert report over the statistics of one run, and the expansion of dropped folders.

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "ui/database_browser/tables/DropExpansion.h"
#include "ui/database_browser/tables/InsertReport.h"

namespace {

// The column takes the next free number: after "Quiet", which report() adds as 1, it becomes 2.
// The number of samples is independent of the refused count, so 1200 refusals can go with no
// sample, one or ten. The fixed 7 is the "Longest value = 7 bytes" of the expected texts.
void AddRefusedColumn(TableInsertStats& stats, const char* name, uint32_t refused, int samples, uint32_t zeroRefs) {
    SaveTargetColumn* column = stats.AddColumn(static_cast<int32_t>(stats.columns.size() + 1), name, "STRING");
    column->rejectedCount = refused;
    column->longestRejected = 7;
    column->zeroReferenceRejected = zeroRefs;
    for (int s = 0; s < samples; ++s)
        column->samples.push_back(std::make_unique<Value>(Value::FromText("v" + std::to_string(s), DataType::STRING)));
}

// The scan is judged by which files it lists, so the content does not matter. A failed QVERIFY
// leaves this helper only, and the test then fails on the missing file.
void WriteFile(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a\n");
}

}  // namespace

class InsertReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. The expected texts hold grouped numbers such as "1,200", which
    // would look different under another machine's default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The values of each row follow the order of these columns, and their names and types must
    // match the QFETCH calls in report(). For samples, -1 means no refused column at all, while 0
    // means a refused column without a sample.
    void report_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("validation");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("rejected");
        QTest::addColumn<int>("invalidValues");
        QTest::addColumn<int>("refusedKeys");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("zeroRefs");
        QTest::addColumn<QString>("expected");
        const QString none;
        // Five rows added and nothing refused give an empty text; a null QString compares equal to
        // an empty one.
        QTest::newRow("clean insert shows nothing") << 3 << false << 5 << 0 << 0 << 0 << -1 << 0 << none;
        // Validation replaces the whole report: 4 rejected rows, 2 invalid values, 1 refused key
        // and a column with 3 samples are all set, and none of them shows.
        QTest::newRow("validation only its line, also for 0")
            << 3 << true << 0 << 4 << 2 << 1 << 3 << 0 << QStringLiteral("0 invalid rows were found during validation.\n");
        // With 0 rows added the first line appears, and the rejected count follows as a line of
        // its own, grouped as 1,200.
        QTest::newRow("every row refused by the key")
            << 3 << false << 0 << 1200 << 0 << 0 << -1 << 0
            << QStringLiteral("There were no conforming rows processed.\n"
                              "There were 1,200 rejected rows (missing or duplicate primary key?)\n");
        // Two rows were added, so the line about no conforming rows is absent; the two counts have
        // a line each.
        QTest::newRow("invalid values and refused keys")
            << 3 << false << 2 << 0 << 3 << 2 << -1 << 0
            << QStringLiteral("There were 3 invalid values\nThere were 2 row keys that could not be added.\n");
        // An empty sample list drops the line of values, and a zero count of references drops the
        // bracket. The refused count in a column line is not grouped: 1200, not 1,200.
        QTest::newRow("column without samples")
            << 3 << false << 1 << 0 << 0 << 0 << 0 << 0
            << QStringLiteral("Column Name (STRING) unable to insert 1200 values. Longest value = 7 bytes.\n");
        // The references are grouped, 1,500, unlike the refused count before them. One sample
        // stands for 1200 refusals and still no dots follow, so the dots do not come from
        // comparing the two numbers.
        QTest::newRow("one sample and zero references")
            << 3 << false << 1 << 0 << 0 << 0 << 1 << 1500
            << QStringLiteral("Column Name (STRING) unable to insert 1200 values. Longest value = 7 bytes. "
                              "(1,500 ZERO refCounts)\n    Value(s): v0\n");
        // Ten samples, v0 to v9, are what brings the dots.
        QTest::newRow("a full sample list ends in dots")
            << 3 << false << 1 << 0 << 0 << 0 << 10 << 0
            << QStringLiteral("Column Name (STRING) unable to insert 1200 values. Longest value = 7 bytes.\n"
                              "    Value(s): v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, ...\n");
        // The same refused column with ten samples is set as in the row above, but at level 0 the
        // lines about rows remain and the column's line goes.
        QTest::newRow("level 0 leaves the columns out")
            << 0 << false << 0 << 2 << 0 << 0 << 10 << 0
            << QStringLiteral("There were no conforming rows processed.\n"
                              "There were 2 rejected rows (missing or duplicate primary key?)\n");
    }
    void report() {
        QFETCH(int, level);
        QFETCH(bool, validation);
        QFETCH(int, added);
        QFETCH(int, rejected);
        QFETCH(int, invalidValues);
        QFETCH(int, refusedKeys);
        QFETCH(int, samples);
        QFETCH(int, zeroRefs);
        QFETCH(QString, expected);
        TableInsertStats stats;
        stats.source = "rows.csv";
        stats.validateOnly = validation;
        stats.rowsAdded = static_cast<uint32_t>(added);
        stats.rowsRejected = static_cast<uint32_t>(rejected);
        stats.invalidValues = static_cast<uint32_t>(invalidValues);
        // The keys run from 1 and are all different, so each call stands for another row.
        for (int k = 0; k < refusedKeys; ++k) stats.AddRefusedKey(static_cast<uint64_t>(k + 1));
        // A column with nothing refused never shows.
        stats.AddColumn(1, "Quiet", "INTEGER");
        // Skipped for -1, which leaves "Quiet" as the only column of the statistics.
        if (samples >= 0) AddRefusedColumn(stats, "Name", 1200, samples, static_cast<uint32_t>(zeroRefs));
        QCOMPARE(InsertReportText(stats, static_cast<uint8_t>(level)), expected);
        QCOMPARE(InsertReportTitle(stats), QStringLiteral("Problems importing data from: rows.csv"));
    }

    // A row with a cell of a column the table lacks goes to the reject table, and is no
    // rejected row (those are primary-key refusals), whichever of its cells comes first.
    void aRowForTheRejectTableIsNoRejectedRow_data() {
        QTest::addColumn<bool>("unknownFirst");
        QTest::newRow("unknown column first") << true;
        QTest::newRow("unknown column last") << false;
    }
    void aRowForTheRejectTableIsNoRejectedRow() {
        QFETCH(bool, unknownFirst);
        std::unique_ptr<Pod> pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        const std::vector<ColumnRecord> columns{FixtureTables::Column(1, DataType::INTEGER, "Id"),
                                                FixtureTables::Column(2, DataType::STRING, "Name")};
        // Supplies no cells. Both tables start empty, so the row counts below come from the one
        // insert alone.
        auto none = [](uint64_t, std::vector<std::pair<int32_t, Value>>*) {};
        auto table = FixtureTables::MakeTable(*pod, "Rows", columns, 0, none);
        auto rejects = FixtureTables::MakeTable(*pod, "Rows rejects", columns, 0, none);
        QVERIFY(table && rejects);
        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        context.stats->source = "rows.csv";
        // The statistics know the table's two columns and not column 9. "Id" is also labelled
        // STRING, which does not show because no column line is expected.
        for (const ColumnRecord& c : columns)
            context.stats->AddColumn(static_cast<int32_t>(c.number), c.Name(), "STRING");
        Value known = Value::FromText("x", DataType::STRING);
        Value unknown = Value::FromText("nowhere", DataType::STRING);
        // The pairs hold pointers to the two values above, which therefore have to live until
        // InsertRow returns.
        std::vector<Database::InsertCellPair> cells{{2, &known}};
        // Column 9 is in neither table. The cells become 9, 2 or 2, 9, so the unknown one is met
        // before or after a good one.
        cells.insert(unknownFirst ? cells.begin() : cells.end(), Database::InsertCellPair{9, &unknown});
        uint64_t key = 0;
        // False means that the row did not enter the table; the counts below show that it went to
        // the reject table instead, once.
        QVERIFY(!table->InsertRow(&key, cells, &context, rejects));
        QCOMPARE(table->RowCount(), uint64_t{0});
        QCOMPARE(rejects->RowCount(), uint64_t{1});
        // A line about rejected rows would follow if this row had been counted as one, as it does
        // for the refused keys in report_data.
        QCOMPARE(InsertReportText(*context.stats, 3), QStringLiteral("There were no conforming rows processed.\n"));
    }

    // A tree with a link to its own parent and a link to a file outside it: the scan ends and
    // lists every file once.
    void dropOfALinkLoopEnds() {
        QTemporaryDir root;
        const QString tree = root.filePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub")));
        WriteFile(tree + QStringLiteral("/a.csv"));
        WriteFile(tree + QStringLiteral("/sub/b.csv"));
        WriteFile(root.filePath(QStringLiteral("outside.csv")));
        // Following this link leads from sub back to tree, so a scan that only compared paths
        // would go on through sub/up/sub/up without end.
        QVERIFY(QFile::link(tree, tree + QStringLiteral("/sub/up")));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside.csv")), tree + QStringLiteral("/sub/out.csv")));
        // The same outside file dropped beside the tree is not listed again.
        int questions = 0;
        // Answers for every folder at once: go down into subfolders, and do not ask again.
        DropExpansion expansion([&questions](const QString&, DropExpansion::FolderScan* scan) {
            ++questions;
            scan->recurse = true;
            scan->applyToAll = true;
            return true;
        });
        QStringList files;
        // The tree is dropped twice, and outside.csv comes both directly and through the link in
        // sub.
        expansion.CollectDroppedFiles({tree, root.filePath(QStringLiteral("outside.csv")), tree}, &files);
        // One question covers the second drop of the tree and the folders below it too.
        QCOMPARE(questions, 1);
        QStringList canonical;
        // The same file can be reached by its own path or through a link, so the test compares
        // canonical paths and does not care which one was listed.
        for (const QString& file : files) canonical.append(QFileInfo(file).canonicalFilePath());
        canonical.sort();
        // Three files in all. The list is compared with duplicates kept, so a file listed twice
        // would fail the test.
        QStringList expected{QFileInfo(tree + QStringLiteral("/a.csv")).canonicalFilePath(),
                             QFileInfo(tree + QStringLiteral("/sub/b.csv")).canonicalFilePath(),
                             QFileInfo(root.filePath(QStringLiteral("outside.csv"))).canonicalFilePath()};
        expected.sort();
        QCOMPARE(canonical, expected);
    }

    // Without "apply to all" each folder asks; a cancelled question scans the top level only.
    void folderQuestions() {
        QTemporaryDir root;
        // mkpath creates the parents as well, so each call makes the dropped folder and its "deep"
        // subfolder.
        for (const char* folder : {"one/deep", "two/deep"}) QVERIFY(QDir().mkpath(root.filePath(QLatin1String(folder))));
        for (const char* file : {"one/x.csv", "one/deep/y.csv", "two/z.txt", "two/deep/w.csv"})
            WriteFile(root.filePath(QLatin1String(file)));
        int questions = 0;
        // Returning false is the cancelled question; the scan settings are left as they came.
        DropExpansion expansion([&questions](const QString&, DropExpansion::FolderScan*) {
            ++questions;
            return false;
        });
        QStringList files;
        expansion.CollectDroppedFiles({root.filePath(QStringLiteral("one")), root.filePath(QStringLiteral("two"))},
                                      &files);
        // One question for each dropped folder, and none for the "deep" folders, as these are not
        // entered.
        QCOMPARE(questions, 2);
        files.sort();
        // y.csv and w.csv lie one level down and are missing. z.txt is listed, so files are not
        // picked by their extension.
        QCOMPARE(files, (QStringList{root.filePath(QStringLiteral("one/x.csv")), root.filePath(QStringLiteral("two/z.txt"))}));
    }
};

VB_APP_TEST(InsertReportTest)
#include "InsertReportTest.moc"
