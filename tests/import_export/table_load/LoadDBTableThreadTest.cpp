// The table load end to end: a pod's table filled from files by the producer and its
// consumers, with the error and reject files, the counts and the reports.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <atomic>
#include <set>

#include "import_export/parse/ClipboardText.h"
#include "import_export/table_load/ImportRowFiles.h"
#include "LoadHarness.h"
#include "support/FaultEnv.h"

namespace LoadDBTableThreadTestFile {
namespace {

namespace {

// The third value marks the primary key. The column order is the order in which PeopleCsv writes
// its fields, so the two have to change together.
const std::vector<ColumnSpec> kPeople = {
    {"id", DataType::INTEGER, true}, {"name", DataType::STRING}, {"born", DataType::DATETIME}, {"score", DataType::DOUBLE}};

// Makes rows that all load: the remainders keep each field in range, with months 01 to 09 and days
// 10 to 19. Row 1000 comes out as "1000,name 23,2024-02-10T10:00:00,0.5", since 1000 % 977 is 23,
// 1 + 1000 % 9 is 2 and 1000 % 10 is 0. Ids rise by one from firstId, so no key repeats within one
// text.
std::string PeopleCsv(int rows, bool header, int firstId = 1) {
    std::string csv = header ? "id,name,born,score\n" : "";
    for (int i = firstId; i < firstId + rows; ++i) {
        csv += std::to_string(i) + ",name " + std::to_string(i % 977) + ",2024-0" + std::to_string(1 + i % 9) +
               "-1" + std::to_string(i % 10) + "T10:00:00," + std::to_string(i % 100) + ".5\n";
    }
    return csv;
}

int Count(const std::string& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

// A newline at the end adds no empty last entry, so a file of one finished line gives a size of 1
// and an empty file gives 0.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

// The same rows loaded by one consumer and by all: the same table and the same counts.
TEST(LoadDBTableThread, OneAndManyConsumersAgree) {
    // Stays alive for the whole test so that it covers both loads; the check for more than one
    // consumer below depends on the rows being split up.
    SmallLoadUnits smallUnits;
    std::string csv = PeopleCsv(12000, true);
    // A repeated key, an integer that is not one, an unparsable date-time.
    csv += "17,again,2024-01-01T00:00:00,1\n";
    // 12001 is a key no other row uses, so that last row can fail on its date-time alone. The
    // repeated 17 parses well and is refused only by the table, which is why it is counted apart
    // from these two.
    csv += "abc,bad id,2024-01-01T00:00:00,1\n";
    csv += "12001,bad date,2024-13-45T99:00:00,1\n";
    // Index 0 is the load with many consumers and index 1 the one with a single consumer.
    std::vector<std::string> contents[2];
    uint32_t rejected[2], invalid[2], values[2];
    int added[2];
    for (int single = 0; single < 2; ++single) {
        // A new harness and table for each pass: keys left from the first load would make the
        // second refuse every row.
        LoadHarness h;
        auto table = h.MakeTable("People", kPeople);
        ASSERT_TRUE(table);
        LoadOutcome out = h.RunLoad(table, TableImportOptions(), h.WriteFile("people.csv", csv), single == 1);
        ASSERT_TRUE(out.stats);
        if (single == 0) {
            // Without this check the comparison could pass with both loads run by one consumer,
            // and prove nothing.
            EXPECT_GT(out.consumers, 1);
        } else {
            EXPECT_EQ(out.consumers, 1);
        }
        // Consumers take row keys as they insert: compare the rows, not their keys.
        contents[single] = LoadHarness::Rows(*table);
        // With several consumers the order of the stored rows varies from run to run; sorting
        // leaves only the contents to compare.
        std::sort(contents[single].begin(), contents[single].end());
        added[single] = out.rowsAdded;
        rejected[single] = out.stats->rowsRejected;
        invalid[single] = out.stats->invalidRows;
        values[single] = out.stats->invalidValues;
        EXPECT_EQ(out.done, QStringLiteral("Rows added: 12,000"));
        // The reported count has to match the table itself, not just the number of good lines in
        // the text.
        EXPECT_EQ(static_cast<uint64_t>(out.rowsAdded), table->RowCount());
    }
    EXPECT_EQ(contents[0], contents[1]);
    EXPECT_EQ(added[0], added[1]);
    EXPECT_EQ(added[0], 12000);
    EXPECT_EQ(rejected[0], rejected[1]);
    // The repeated key 17 is the one row refused by the table. The bad id and the bad date are
    // counted as invalid rows, one bad value each, which gives the 2 and 2 below.
    EXPECT_EQ(rejected[0], 1u);
    EXPECT_EQ(invalid[0], invalid[1]);
    EXPECT_EQ(invalid[0], 2u);
    EXPECT_EQ(values[0], 2u);
    EXPECT_EQ(values[1], 2u);
}

// One load into a table of id, name and score. The rows are compared as text that also carries the
// column names: "id=1|name=a|score=1.5000".
struct OptionCase {
    const char* name;
    std::string csv;
    // Changes a default set of options; null leaves the defaults as they are.
    std::function<void(TableImportOptions&)> set;
    std::vector<std::string> rows;  // id|name|score of the table afterwards, by key
    QString error;                  // reported, or empty
};

class LoadOptions : public ::testing::TestWithParam<OptionCase> {};

// Loads the case's text with its options, then spells out the whole table row by row, so that a
// wrong column, a stray row or a missing value shows up as a difference in text.
TEST_P(LoadOptions, LoadsWhatTheOptionsSay) {
    const OptionCase& c = GetParam();
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER, true}, {"name", DataType::STRING},
                                   {"score", DataType::DOUBLE}});
    TableImportOptions options;
    // Calling an empty std::function throws, and several cases have none.
    if (c.set) c.set(options);
    LoadOutcome out = h.RunLoad(table, options, h.WriteFile("t.csv", c.csv));
    std::vector<std::string> rows;
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    // Sorted so that the rows line up with the expected list whatever order GetRowKeys returns.
    std::sort(keys.begin(), keys.end());
    for (uint64_t key : keys) {
        std::string row;
        // Asks the table for its columns after the load, so columns added by the load are
        // included. A null cell leaves its separator but no name: a row without a score reads
        // "id=1|name=a|", and with an added column "id=1|name=a||extra=x".
        for (uint16_t i = 0; i < table->ColumnCount(); ++i) {
            if (i != 0) row += '|';
            auto v = table->GetRowValue(table->GetColumnNumber(i), key);
            if (v && !v->IsNull()) row += table->GetColumnName(table->GetColumnNumber(i)) + "=" + v->ToText(nullptr);
        }
        rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
    if (c.error.isEmpty()) {
        EXPECT_TRUE(out.errors.isEmpty()) << out.errors.join("\n").toStdString();
    } else {
        // The message must equal one whole entry of the list; part of an entry would not match.
        // Other errors may stand beside it.
        EXPECT_TRUE(out.errors.contains(c.error)) << out.errors.join("\n").toStdString();
    }
    // The table starts empty, so its rows are the rows added. This holds for the refused file too,
    // which must still report a count of 0.
    EXPECT_EQ(out.done, QStringLiteral("Rows added: %L1").arg(rows.size()));
}

// There is no header, and each id equals its line number, so the ids that remain show directly
// which lines an option let through.
const std::string kFiveRows = "1,a,1.5\n2,b,2.5\n3,c,3.5\n4,d,4.5\n5,e,5.5\n";

// In the blank-line case the empty second line does not use up the limit of three: ids 1, 2 and 3
// load, where counting it would stop after 2. Skipping the first line drops row 1 although it is
// data. An unknown header column is left out without an error unless columns may be added. The
// nonconforming row "2,,2.5" has an empty name and is dropped silently. The quoted "b;c" keeps its
// delimiter as text. The names become test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOptions,
    ::testing::Values(
        OptionCase{"Plain", kFiveRows, nullptr,
                   {"id=1|name=a|score=1.5000", "id=2|name=b|score=2.5000", "id=3|name=c|score=3.5000", "id=4|name=d|score=4.5000",
                    "id=5|name=e|score=5.5000"}, QString()},
        OptionCase{"FirstRowThree", kFiveRows, [](TableImportOptions& o) { o.firstRow = 3; },
                   {"id=3|name=c|score=3.5000", "id=4|name=d|score=4.5000", "id=5|name=e|score=5.5000"}, QString()},
        OptionCase{"LastRowTwo", kFiveRows, [](TableImportOptions& o) { o.lastRow = 2; },
                   {"id=1|name=a|score=1.5000", "id=2|name=b|score=2.5000"}, QString()},
        OptionCase{"MaxRowsThreeAfterABlankLine", "1,a,1.5\n\n2,b,2.5\n3,c,3.5\n4,d,4.5\n",
                   [](TableImportOptions& o) { o.maxRows = 3; },
                   {"id=1|name=a|score=1.5000", "id=2|name=b|score=2.5000", "id=3|name=c|score=3.5000"}, QString()},
        OptionCase{"SkipFirstLineThatIsNoHeader", kFiveRows, [](TableImportOptions& o) { o.skipFirstLine = true; },
                   {"id=2|name=b|score=2.5000", "id=3|name=c|score=3.5000", "id=4|name=d|score=4.5000",
                    "id=5|name=e|score=5.5000"}, QString()},
        OptionCase{"HeaderInAnotherOrder", "score,id,name\n1.5,1,a\n2.5,2,b\n", nullptr,
                   {"id=1|name=a|score=1.5000", "id=2|name=b|score=2.5000"}, QString()},
        OptionCase{"HeaderWithNewColumnIgnored", "id,extra,name\n1,x,a\n2,y,b\n", nullptr,
                   {"id=1|name=a|", "id=2|name=b|"}, QString()},
        OptionCase{"AddColumns", "id,extra,name\n1,x,a\n2,y,b\n", [](TableImportOptions& o) { o.addColumns = true; },
                   {"id=1|name=a||extra=x", "id=2|name=b||extra=y"}, QString()},
        OptionCase{"MissingPrimaryKeyColumn", "name,score\na,1.5\n", nullptr, {},
                   QStringLiteral("CSV file does not have a primary key column")},
        OptionCase{"SkipNonconforming", "1,a,1.5\n2,,2.5\n3,c,3.5\n",
                   [](TableImportOptions& o) { o.skipNonconforming = true; },
                   {"id=1|name=a|score=1.5000", "id=3|name=c|score=3.5000"}, QString()},
        OptionCase{"SemicolonDelimiter", "1;a;1.5\n2;\"b;c\";2.5\n",
                   [](TableImportOptions& o) { o.columnDelimiter = ";"; },
                   {"id=1|name=a|score=1.5000", "id=2|name=b;c|score=2.5000"}, QString()}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// One bad byte past the first unit of the load: that record alone is refused, named and kept.
TEST(LoadDBTableThread, InvalidByteRefusesOneRecord) {
    // Small units put record 3000 beyond the first one, so its line number is right only if lines
    // are counted across units.
    SmallLoadUnits smallUnits;
    LoadHarness h;
    auto table = h.MakeTable("People", kPeople);
    std::string csv = "id,name,born,score\n";
    for (int i = 1; i <= 6000; ++i) {
        std::string name = i == 3000 ? std::string("bad\xFF") + "name" : "name" + std::to_string(i);
        csv += std::to_string(i) + "," + name + ",2024-02-03T04:05:06," + std::to_string(i) + ".25\n";
    }
    const std::string input = h.WriteFile("bad.csv", csv);
    TableImportOptions options;
    options.errorFile = QString::fromStdString(h.folder.File("errors.csv"));
    options.rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
    LoadOutcome out = h.RunLoad(table, options, input);

    EXPECT_EQ(out.done, QStringLiteral("Rows added: 5,999"));
    std::vector<std::string> rows = LoadHarness::Rows(*table);
    ASSERT_EQ(rows.size(), 5999u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Up to index 2998 the id is the index plus 1. Id 3000 is absent, so from index 2999 on it
        // is the index plus 2: index 2999 holds id 3001.
        const int id = static_cast<int>(i) + (i + 1 >= 3000 ? 2 : 1);
        ASSERT_EQ(rows[i].substr(0, rows[i].find('|')), std::to_string(id)) << "row " << i;
    }
    // One error in all: the records after the bad one must not be reported along with it.
    ASSERT_EQ(out.errors.size(), 1) << out.errors.join("\n").toStdString();
    EXPECT_TRUE(out.errors[0].startsWith(QString::fromStdString(input) + ", line 3001, column 9: "))
        << out.errors[0].toStdString();
    ASSERT_TRUE(out.stats);
    EXPECT_EQ(out.stats->invalidRows.load(), 1u);
    const std::vector<std::string> errors = Lines(LoadHarness::ReadFile(options.errorFile.toStdString()));
    ASSERT_EQ(errors.size(), 1u);
    // A search that may only match at position 0 is a prefix test. The line starts with path, line
    // and column; the message after them is left open.
    EXPECT_EQ(errors[0].rfind(input + ",3001,9,", 0), 0u) << errors[0];
    // The bad byte is written as EF BF BD, the UTF-8 form of the replacement character U+FFFD, so
    // the reject file is valid UTF-8 itself. The other fields are kept as they were read.
    EXPECT_EQ(LoadHarness::ReadFile(options.rejectFile.toStdString()),
              "3000,bad\xEF\xBF\xBDname,2024-02-03T04:05:06,3000.25\n");
}

// A write that fails in the middle of a load: the error is reported, and the rows counted
// are the rows the table holds.
TEST(LoadDBTableThread, StoreFailureEndsTheLoadWithItsCount) {
    // Declared before the harness, which holds a pointer to it: locals are destroyed in reverse
    // order, so the environment outlives its user.
    FaultEnv env;
    LoadHarness h(&env);
    auto table = h.MakeTable("People", kPeople);
    ASSERT_TRUE(table);
    const std::string input = h.WriteFile("people.csv", PeopleCsv(60000, true));
    // Counted from the writes already made, so that the failure falls into the load and not into
    // making the table.
    env.failWriteAt = env.writes.load() + 10;  // blocks go out in runs: a load makes few writes
    env.failLaterWrites = true;
    LoadOutcome out = h.RunLoad(table, TableImportOptions(), input, false);
    bool reported = false;
    // Several errors may be reported; it is enough that one of them names the failed write.
    for (const QString& e : out.errors) reported = reported || e.contains(QStringLiteral("Cannot write"));
    EXPECT_TRUE(reported) << out.errors.join("\n").toStdString();
    // Rows that were read but not stored must not be counted.
    EXPECT_EQ(static_cast<uint64_t>(out.rowsAdded), table->RowCount());
    EXPECT_EQ(out.done, QStringLiteral("Rows added: %L1").arg(out.rowsAdded));
    // The harness is destroyed after this and still uses the environment, so the faults are
    // switched off first.
    env.failWriteAt = 0;
    env.failLaterWrites = false;
}

// Cancel in the middle: the table keeps what the consumers stored, and says so.
TEST(LoadDBTableThread, CancelKeepsWhatWasAdded) {
    LoadHarness h;
    auto table = h.MakeTable("People", kPeople);
    // Enough rows that the load is still running when the stop arrives. If it finished first, the
    // check for fewer than 400000 rows would fail.
    const std::string input = h.WriteFile("people.csv", PeopleCsv(400000, true));
    int polls = 0;
    LoadOutcome out = h.RunLoad(table, TableImportOptions(), input, false, [&](LoadDBTableThread* thread) {
        // The counter moves only once the table has rows, because && skips it before that. The
        // stop is therefore asked for exactly once, at the first poll that sees stored rows.
        if (table->RowCount() > 0 && ++polls == 1) thread->RequestStop();
    });
    EXPECT_LT(out.rowsAdded, 400000);
    // The stop may fall at any point, so the exact number is unknown; what must hold is that the
    // count, the table and the final text agree.
    EXPECT_EQ(static_cast<uint64_t>(out.rowsAdded), table->RowCount());
    EXPECT_EQ(out.done, QStringLiteral("Rows added: %L1").arg(out.rowsAdded));
}

// Two loads of one action write their refused rows to one reject file: whole lines, each
// of which imports again into the same cells.
TEST(LoadDBTableThread, RejectLinesOfConcurrentLoadsImportAgain) {
    SmallLoadUnits smallUnits;  // each load runs several consumers
    LoadHarness h;
    auto table = h.MakeTable("People", kPeople);
    // The keys are taken already: every row of both files is refused.
    ASSERT_EQ(h.RunLoad(table, TableImportOptions(), h.WriteFile("first.csv", PeopleCsv(20000, false))).rowsAdded,
              20000);
    // Long names, quotes, padding and blank lines between the rows: the reject lines keep
    // them as the rows' own lines.
    const std::string blanks(20, '\n');
    // Long fields make long reject lines, so that lines from different consumers would show it if
    // they were written in pieces.
    const std::string longName(400, 'n');
    std::string a, b;
    // File a has keys 1 to 10000 and file b 10001 to 20000. All of them are taken in the table,
    // yet none repeats across the files, so the reject file can later load whole into an empty
    // table.
    for (int i = 1; i <= 10000; ++i) {
        // Inside quotes a doubled quote stands for one, so the name reads as: Smith, "Jo" and the
        // long tail. The comma belongs to the name, and the score has a blank before it.
        a += std::to_string(i) + ",\"Smith, \"\"Jo\"\" " + longName + "\",2024-01-01T00:00:00, 1.5\n" + blanks;
        b += std::to_string(10000 + i) + ", padded " + longName + " ,2024-01-0" + std::to_string(1 + i % 9) +
             "T01:02:03,2\n" + blanks;
    }
    // Shared by both loads, which is what makes them write to the same reject file.
    auto options = std::make_shared<TableImportOptions>();
    options->rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
    options->truncateRejectFile = true;
    const std::vector<std::string> inputs = {h.WriteFile("a.csv", a), h.WriteFile("b.csv", b)};
    options->files = QStringList{QString::fromStdString(inputs[0]), QString::fromStdString(inputs[1])};
    QString prepareError;
    // Prepares the files once, before either load starts. Emptying the reject file once per load
    // could wipe lines the other load had already written.
    ASSERT_TRUE(PrepareRowFiles(*options, &prepareError)) << prepareError.toStdString();
    std::vector<LoadOutcome> outs = h.RunLoads(table, options, inputs, false);
    EXPECT_EQ(outs[0].rowsAdded, 0);
    EXPECT_EQ(outs[1].rowsAdded, 0);
    // With one consumer per load, far fewer writers would compete for the file and the test would
    // show less.
    EXPECT_GT(outs[0].consumers, 1);
    EXPECT_GT(outs[1].consumers, 1);

    const std::string rejects = LoadHarness::ReadFile(options->rejectFile.toStdString());
    // One newline per refused row, 10000 from each file; the blank lines between the rows must not
    // be carried over.
    EXPECT_EQ(Count(rejects, '\n'), 20000);
    // The order of the lines depends on the threads, so order is ignored. A multiset still notices
    // a row written twice, which a set would hide.
    std::multiset<std::string> expected, got;
    for (int i = 1; i <= 10000; ++i) {
        // The cells as they are after reading: quotes undone, the padding around " padded " gone,
        // and scores shown with four decimals.
        expected.insert(std::to_string(i) + "|Smith, \"Jo\" " + longName + "|2024-01-01T00:00:00|1.5000");
        expected.insert(std::to_string(10000 + i) + "|padded " + longName + "|2024-01-0" + std::to_string(1 + i % 9) +
                        "T01:02:03|2.0000");
    }
    // An empty table with the same columns, so no key is taken and any refusal must come from a
    // damaged reject line.
    auto fresh = h.MakeTable("Again", kPeople);
    LoadOutcome again = h.RunLoad(fresh, TableImportOptions(), options->rejectFile.toStdString(), false);
    EXPECT_EQ(again.rowsAdded, 20000);
    EXPECT_TRUE(again.errors.isEmpty()) << again.errors.join("\n").toStdString();
    for (const std::string& row : LoadHarness::Rows(*fresh)) got.insert(row);
    EXPECT_EQ(got, expected);
}

// Lone carriage returns end lines for the reader; the input file is never rewritten.
TEST(LoadDBTableThread, LoneCarriageReturnInputIsUnchanged) {
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"name", DataType::STRING}});
    // The last row has no line end at all and must still load, giving three rows.
    const std::string bytes = "1,a\r2,b\r3,c";
    const std::string input = h.WriteFile("cr.csv", bytes);
    LoadOutcome out = h.RunLoad(table, TableImportOptions(), input);
    EXPECT_EQ(out.rowsAdded, 3);
    EXPECT_EQ(LoadHarness::ReadFile(input), bytes);
    EXPECT_EQ(LoadHarness::Rows(*table), (std::vector<std::string>{"1|a", "2|b", "3|c"}));
}

// Inputs that cannot be read as files are refused at once, never waited on.
TEST(LoadDBTableThread, UnopenableInputsAreNamed) {
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}});
    // All three names end in .csv, so the refusal must come from what the path is and not from its
    // suffix.
    const std::string folder = h.folder.File("sub.csv");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    const std::string fifo = h.folder.File("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = h.folder.File("missing.csv");
    for (const std::string& path : {folder, fifo, missing}) {
        LoadOutcome out = h.RunLoad(table, TableImportOptions(), path);
        ASSERT_EQ(out.errors.size(), 1) << path;
        EXPECT_TRUE(out.errors[0].startsWith(QStringLiteral("Cannot open %1: ").arg(QString::fromStdString(path))))
            << out.errors[0].toStdString();
        EXPECT_GT(out.errors[0].size(), QString::fromStdString(path).size() + 13);
        // Even an input that never opened ends with the usual count, so a listener gets its
        // closing report.
        EXPECT_EQ(out.done, QStringLiteral("Rows added: 0"));
    }
}

// Which of the three paths coincide; each case sets exactly one flag.
struct PathCase {
    const char* name;
    bool errorIsInput;
    bool rejectIsInput;
    bool errorIsReject;
};

class RowFilePaths : public ::testing::TestWithParam<PathCase> {};

// An error or reject file that is an input, or both the same file: refused before reading.
TEST_P(RowFilePaths, AreRefusedBeforeReading) {
    const PathCase& c = GetParam();
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"name", DataType::STRING}});
    const std::string bytes = "1,a\n2,b\n";
    const std::string input = h.WriteFile("in.csv", bytes);
    TableImportOptions options;
    // Truncation is on to make the order matter: if a file were opened before the paths are
    // compared, the input would be emptied, and the comparison of its bytes at the end would fail.
    options.truncateErrorFile = options.truncateRejectFile = true;
    options.errorFile = QString::fromStdString(c.errorIsInput ? input : h.folder.File("e.csv"));
    // The input is spelled with "./" here, so comparing the path texts would miss that it is the
    // same file. In the case of two equal outputs, e.csv has not been created by the test, so the
    // match must not depend on an existing file.
    options.rejectFile =
        QString::fromStdString(c.rejectIsInput ? h.folder.File("./in.csv") : c.errorIsReject ? h.folder.File("e.csv")
                                                                                            : h.folder.File("r.csv"));
    options.files = QStringList{QString::fromStdString(input)};
    QString refused;
    EXPECT_FALSE(PrepareRowFiles(options, &refused));
    EXPECT_FALSE(refused.isEmpty());
    // The load is run despite the refusal: it must check by itself, stop with the same message as
    // its only error, and add nothing.
    LoadOutcome out = h.RunLoad(table, options, input);
    EXPECT_EQ(out.rowsAdded, 0);
    EXPECT_EQ(out.errors, QStringList{refused});
    EXPECT_EQ(LoadHarness::ReadFile(input), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowFilePaths,
                         ::testing::Values(PathCase{"ErrorFileIsInput", true, false, false},
                                           PathCase{"RejectFileIsInput", false, true, false},
                                           PathCase{"ErrorFileIsRejectFile", false, false, true}),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// Date-times read with their column's format; a text that does not read is refused, never 1970.
TEST(LoadDBTableThread, DateTimesReadOrAreRefused) {
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"when", DataType::DATETIME}});
    TableImportOptions options;
    options.errorFile = QString::fromStdString(h.folder.File("errors.csv"));
    options.rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
    // Row 3 is truly the start of 1970. It has to load, which shows that the date itself is
    // allowed and only the unreadable text of row 2 is refused.
    const std::string input = h.WriteFile("d.csv", "1,2024-05-06T07:08:09\n2,not a date\n3,1970-01-01T00:00:00\n");
    LoadOutcome out = h.RunLoad(table, options, input);
    EXPECT_EQ(out.rowsAdded, 2);
    EXPECT_EQ(LoadHarness::Rows(*table),
              (std::vector<std::string>{"1|2024-05-06T07:08:09", "3|1970-01-01T00:00:00"}));
    ASSERT_EQ(out.errors.size(), 1);
    // In "2,not a date" the value begins at the third character: the column counts characters in
    // the line, not fields.
    EXPECT_TRUE(out.errors[0].startsWith(QString::fromStdString(input) + ", line 2, column 3: "))
        << out.errors[0].toStdString();
    EXPECT_EQ(LoadHarness::ReadFile(options.rejectFile.toStdString()), "2,not a date\n");
    ASSERT_TRUE(out.stats);
    EXPECT_EQ(out.stats->invalidValues.load(), 1u);
}

// The clipboard is read when the load is made (on the GUI thread), not when it runs.
TEST(LoadDBTableThread, ClipboardIsReadWhenTheLoadIsMade) {
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"name", DataType::STRING}});
    // Atomic because a reader called from the load's own thread would change it while the test
    // thread may read it.
    std::atomic<int> reads{0};
    RegisterClipboardTextReader([&](std::string* text) {
        ++reads;
        *text = "1,one\n2,two\n";
        return true;
    });
    auto options = std::make_shared<TableImportOptions>();
    options->fromClipboard = true;
    // Declared before the thread object, so it is destroyed after it; the thread is given a
    // pointer to it.
    TestTab tab;
    auto thread = std::make_unique<LoadDBTableThread>(&tab, table, options, QString(), true, false, &tab);
    // Checked before start(), so this one read can only have come from the constructor.
    EXPECT_EQ(reads.load(), 1);
    // A second reader with other text: if the running load read the clipboard again, the count
    // would become 2 and the row "9|late" could appear.
    RegisterClipboardTextReader([&](std::string* text) {
        ++reads;
        *text = "9,late\n";
        return true;
    });
    thread->start();
    const bool ended = thread->wait(120000);
    // Done before the assertion, which leaves the function when it fails. The registered reader
    // refers to the local counter and must not stay behind once that is gone.
    RegisterClipboardTextReader(nullptr);
    ASSERT_TRUE(ended) << "the clipboard load did not end within 120 s";
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(thread->RowsAdded(), 2);
    EXPECT_EQ(LoadHarness::Rows(*table), (std::vector<std::string>{"1|one", "2|two"}));
    // Reports sent from the load's thread wait in this thread's event queue; without handling them
    // here the tab would not have its statistics yet.
    QCoreApplication::processEvents();
    ASSERT_EQ(tab.stats.size(), 1u);
    EXPECT_EQ(tab.stats[0]->source, "Clipboard");
}

// JSON Lines go through the consumers; a bad line is refused with its place.
TEST(LoadDBTableThread, JsonLinesLoad) {
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"name", DataType::STRING}});
    // The third line is cut off and the fourth has no name. Loading must go on after the bad line,
    // and the absent key leaves a null cell, shown as "4|".
    const std::string input =
        h.WriteFile("rows.jsonl", "{\"id\": 1, \"name\": \"a\"}\n{\"id\": 2, \"name\": \"b\"}\n{oops\n{\"id\": 4}\n");
    LoadOutcome out = h.RunLoad(table, TableImportOptions(), input, false);
    EXPECT_EQ(out.rowsAdded, 3);
    EXPECT_EQ(LoadHarness::Rows(*table), (std::vector<std::string>{"1|a", "2|b", "4|"}));
    ASSERT_EQ(out.errors.size(), 1);
    EXPECT_TRUE(out.errors[0].startsWith(QString::fromStdString(input) + ", line 3")) << out.errors[0].toStdString();
}

// A reject table gets the rows the table refuses; an empty one is deleted.
TEST(LoadDBTableThread, RejectTableTakesRefusedRows) {
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER, true}, {"name", DataType::STRING}});
    TableImportOptions options;
    options.rejectTable = "T rejects";
    // The third row repeats key 1 and is the one refusal; the table keeps its first two rows.
    LoadOutcome out = h.RunLoad(table, options, h.WriteFile("t.csv", "1,a\n2,b\n1,again\n"));
    EXPECT_EQ(out.rowsAdded, 2);
    ASSERT_TRUE(out.stats);
    EXPECT_EQ(out.stats->rowsRejected.load(), 1u);
}

// A row that a conflict option puts into the row holding its primary-key value is stored,
// not refused: it reaches neither the reject file and the error file (which would apply it
// a second time when imported again) nor a reject table, and adds no row to the count. A
// row without a key is refused either way.
TEST(LoadDBTableThread, RowsMergedByAConflictOptionAreNoRefusals) {
    struct Case {
        int32_t conflict;
        std::vector<std::string> rows;  // by key: each column's values, sorted, joined by '+'
    };
    // Row 1 is held as name a with the rest blank, and "1,x,e1" arrives. FillBlanks keeps a and
    // fills the empty extra with e1. Counter leaves both alone and sets the blank count to 2.
    // NewLevels adds x beside a and also takes e1. Row 2 is never touched, and row 3 is new in
    // each case.
    const Case cases[] = {
        {InsertConflict::FillBlanks, {"1|a|e1|", "2|b||", "3|c|e3|"}},
        {InsertConflict::Counter, {"1|a||2", "2|b||", "3|c|e3|"}},
        {InsertConflict::NewLevels, {"1|a+x|e1|", "2|b||", "3|c|e3|"}},
    };
    for (const Case& c : cases) {
        // Refusals go either to a reject table or to the two files, so each conflict option is run
        // once with each.
        for (const bool rejectTable : {false, true}) {
            SCOPED_TRACE("conflict option " + std::to_string(c.conflict) + (rejectTable ? ", reject table" : ", files"));
            LoadHarness h;
            auto table = h.MakeTable("T", {{"id", DataType::INTEGER, true},
                                           {"name", DataType::STRING},
                                           {"extra", DataType::STRING},
                                           {"count", DataType::INTEGER}});
            ASSERT_EQ(h.RunLoad(table, TableImportOptions(), h.WriteFile("held.csv", "1,a\n2,b\n")).rowsAdded, 2);
            auto options = std::make_shared<TableImportOptions>();
            options->conflictPolicy = c.conflict;
            // Columns are numbered from 1 here, so 4 is "count". It is set in every case, but only
            // Counter changes that column.
            options->counterColumn = 4;
            // One row for each outcome: key 1 is merged, key 3 is added, and the last has no key
            // and is refused.
            const std::string input = h.WriteFile("in.csv", "1,x,e1\n3,c,e3\n,no key,e9\n");
            if (rejectTable) {
                options->rejectTable = "T rejects";
            } else {
                options->rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
                options->errorFile = QString::fromStdString(h.folder.File("errors.csv"));
                options->files = QStringList{QString::fromStdString(input)};
                QString prepareError;
                ASSERT_TRUE(PrepareRowFiles(*options, &prepareError)) << prepareError.toStdString();
            }
            std::vector<LoadOutcome> outs = h.RunLoads(table, options, {input}, false);
            // Only key 3 counts as added; the merged row changes the table without adding to it.
            EXPECT_EQ(outs[0].rowsAdded, 1);
            EXPECT_EQ(outs[0].done, QStringLiteral("Rows added: %L1").arg(1));
            if (rejectTable) {
                // The reject table is found through the load's own list of what it added to the
                // database, so that list must hold it and nothing else.
                ASSERT_EQ(outs[0].addedToDatabase.size(), 1u);
                auto rejects =
                    std::dynamic_pointer_cast<Database::DBTable>(h.pod->GetDBTable(outs[0].addedToDatabase[0], false));
                ASSERT_TRUE(rejects);
                // Just the row without a key: its id and count are null and show as empty cells.
                // The merged row must not appear.
                EXPECT_EQ(LoadHarness::Rows(*rejects), (std::vector<std::string>{"|no key|e9|"}));
            } else {
                // Reject lines carry a field per column of the table.
                EXPECT_EQ(LoadHarness::ReadFile(options->rejectFile.toStdString()), ",no key,e9,\n");
                const std::vector<std::string> errors = Lines(LoadHarness::ReadFile(options->errorFile.toStdString()));
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_NE(errors[0].find(",3,"), std::string::npos) << errors[0];
            }
            std::vector<uint64_t> keys;
            table->GetRowKeys(keys);
            // Sorted by row key, so the two rows held before the load come first and the new one
            // last, as the cases list them.
            std::sort(keys.begin(), keys.end());
            std::vector<std::string> rows;
            for (uint64_t key : keys) {
                std::string row;
                for (uint16_t i = 0; i < table->ColumnCount(); ++i)
                    row += (i ? "|" : "") + LoadHarness::CellText(table->FindColumn(table->GetColumnNumber(i)), key);
                rows.push_back(row);
            }
            EXPECT_EQ(rows, c.rows);
        }
    }
}

// A JSON document read by the producer; a new key under add-columns becomes a column
// before its row is queued.
TEST(LoadDBTableThread, JsonDocumentAddsColumns) {
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"name", DataType::STRING}});
    TableImportOptions options;
    options.addColumns = true;
    // Only the second object has "extra", so the column appears after the first row was read; that
    // row keeps a null there, shown as "1|a|".
    const std::string input =
        h.WriteFile("rows.json", "[{\"id\": 1, \"name\": \"a\"}, {\"id\": 2, \"name\": \"b\", \"extra\": \"z\"}]");
    LoadOutcome out = h.RunLoad(table, options, input, false);
    EXPECT_TRUE(out.errors.isEmpty()) << out.errors.join("\n").toStdString();
    EXPECT_EQ(out.rowsAdded, 2);
    ASSERT_EQ(table->ColumnCount(), 3);
    EXPECT_EQ(table->GetColumnName(table->GetColumnNumber(2)), "extra");
    EXPECT_EQ(LoadHarness::Rows(*table), (std::vector<std::string>{"1|a|", "2|b|z"}));
}

// A new number column is typed by every value of the input: twenty records whose first
// "m" is 12 and a later one 11.5 all load, into a DOUBLE column, as a document and as lines.
TEST(LoadDBTableThread, JsonNumberColumnTypedByEveryValue) {
    for (const char* file : {"twenty.json", "twenty.jsonl"}) {
        SCOPED_TRACE(file);
        const bool lines = std::string(file).find(".jsonl") != std::string::npos;
        std::string text = lines ? "" : "[\n";
        std::vector<std::string> expected;
        for (int i = 0; i < 20; ++i) {
            // Record 13 is the only one with a fraction. A column typed from the first value, 12,
            // would be an integer and could not hold 11.5.
            const std::string m = i == 0 ? "12" : i == 13 ? "11.5" : std::to_string(i);
            // In the document form a comma follows each object but the last; in the lines form
            // there is none.
            text += "{\"id\": " + std::to_string(i + 1) + ", \"m\": " + m + "}" + (lines || i == 19 ? "\n" : ",\n");
            // A DOUBLE reads back with four decimals.
            expected.push_back(std::to_string(i + 1) + "|" + (i == 13 ? "11.5" : i == 0 ? "12" : std::to_string(i)) +
                               (i == 13 ? "000" : ".0000"));
        }
        if (!lines) text += "]";
        LoadHarness h;
        auto table = h.MakeTable("T", {{"id", DataType::INTEGER}});
        TableImportOptions options;
        options.addColumns = true;
        LoadOutcome out = h.RunLoad(table, options, h.WriteFile(file, text), false);
        EXPECT_TRUE(out.errors.isEmpty()) << out.errors.join("\n").toStdString();
        EXPECT_EQ(out.rowsAdded, 20);
        ASSERT_EQ(table->ColumnCount(), 2);
        const uint32_t m = table->GetColumnNumber(1);
        EXPECT_EQ(table->GetColumnName(m), "m");
        // The data type sits in bits 32 to 39 of the column's id bits.
        EXPECT_EQ(static_cast<DataType>((table->GetColumnIdBits(m) >> 32) & 0xFF), DataType::DOUBLE);
        EXPECT_EQ(LoadHarness::Rows(*table), expected);
    }
}

// The table is flushed (and the table list refreshed) at its row steps only after a read
// that queued a row: blank lines queue nothing.
TEST(LoadDBTableThread, BlankLinesCauseNoFlushes) {
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"name", DataType::STRING}});
    TableImportOptions options;
    options.maxRows = 5;  // the producer reads row by row
    // The one row comes after 100,000 blank lines, so an update at steps among those lines would
    // push the number well past the limit of 2.
    const std::string input = h.WriteFile("blank.csv", std::string(100000, '\n') + "1,a\n");
    LoadOutcome out = h.RunLoad(table, options, input);
    EXPECT_EQ(out.rowsAdded, 1);
    EXPECT_LE(out.tableListUpdates, 2);
}

struct SuffixCase {
    const char* name;
    const char* file;
    int rows;
    const char* error;  // %1: the path
};

class LoadBySuffix : public ::testing::TestWithParam<SuffixCase> {};

// The file type comes from the suffix; an unknown or missing one reads as CSV.
TEST_P(LoadBySuffix, ReadsOrRefuses) {
    const SuffixCase& c = GetParam();
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"name", DataType::STRING}});
    // The content is the same valid CSV under every name, so only the suffix can change the
    // outcome.
    const std::string input = h.WriteFile(c.file, "1,a\n2,b\n");
    LoadOutcome out = h.RunLoad(table, TableImportOptions(), input);
    EXPECT_EQ(out.rowsAdded, c.rows);
    // An empty text means that no error is expected.
    if (*c.error) {
        QString expected = QString::fromLatin1(c.error);
        // arg() warns when the text has no placeholder, and the XML message has none.
        if (expected.contains(QStringLiteral("%1"))) expected = expected.arg(QString::fromStdString(input));
        // Compares the whole list, so the refusal must be the only error.
        EXPECT_EQ(out.errors, QStringList{expected});
    } else {
        EXPECT_TRUE(out.errors.isEmpty()) << out.errors.join("\n").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadBySuffix,
                         ::testing::Values(SuffixCase{"NoSuffix", "plain", 2, ""},
                                           SuffixCase{"UnknownSuffix", "rows.dat", 2, ""},
                                           SuffixCase{"Xml", "rows.xml", 0, "Importing XML files not yet supported"},
                                           SuffixCase{"Xlsx", "rows.xlsx", 0, "%1 file is an unsupported type"}),
                         [](const ::testing::TestParamInfo<SuffixCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace LoadDBTableThreadTestFile
