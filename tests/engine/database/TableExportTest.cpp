// Tables and result sets written to export files and text.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "engine/database/CellPosition.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportRun.h"
#include "support/FaultEnv.h"

namespace TableExportTestFile {
namespace {

using Database::DBResultSet;
using Database::ExportFileMode;
using Database::ExportProgress;
using namespace querytest;

namespace {

// Binary mode keeps the line ends as written. A file that cannot be opened gives an empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line end closing the text adds no empty last line, but a blank line in the middle counts, so
// the number of lines checks the delimiters too.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

ExportOptions Csv() {
    ExportOptions o;
    o.FileTypeCode = 2;
    o.header = "Id,Region,Price,Tags,When,Qty\n";
    // The writer puts row delimiters only between rows; this footer ends the last one.
    o.footer = "\n";
    return o;
}

// The CSV line of a Sales row as the export must write it, with the DATETIME column in
// dateFormat.
std::string ExpectedCsvRow(uint64_t key, const std::string& dateFormat) {
    std::string row;
    for (uint32_t c = kId; c <= kQty; ++c) {
        if (c != kId) row += ",";
        // A row without a value here keeps its empty field, so the commas stay in place.
        std::string field;
        for (Value& v : SalesCells(c, key)) {
            if (!field.empty()) field += "|";
            field += c == kWhen ? v.ToDateText(dateFormat) : Database::ExportValueText(v);
        }
        row += field;
    }
    return row;
}

// A CSV line of the Sales table with each field's several values sorted: a column gives
// its values of a row in its own storage order.
std::string SortedValues(const std::string& line) {
    // Splits at commas, then at bars: "5,,35.5,red|blue" becomes "5,,35.5,blue|red". Expected and
    // written lines both pass through here, so the order within a field does not matter.
    std::string out;
    std::stringstream fields(line);
    bool first = true;
    for (std::string field; std::getline(fields, field, ',');) {
        std::vector<std::string> parts;
        std::stringstream values(field);
        for (std::string v; std::getline(values, v, '|');) parts.push_back(v);
        std::sort(parts.begin(), parts.end());
        if (!first) out += ",";
        first = false;
        for (size_t i = 0; i < parts.size(); ++i) out += (i ? "|" : "") + parts[i];
    }
    return out;
}

class TableExportTest : public SalesTableTest {
protected:
    std::string Path(const std::string& name) { return dir.File(name); }
};

TEST_F(TableExportTest, EveryRowAndColumnWithOneOrManyWorkers) {
    table->FindColumn(kWhen)->SetDateTimeFormat("yyyy");
    for (uint32_t workers : {1u, 8u}) {
        ExportOptions options = Csv();
        ExportProgress progress;
        progress.workers = workers;
        // Starts as an error, so the check below proves that a successful export sets it to OK.
        Platform::Status failure = Platform::Status::IOError("not cleared");
        // Each run needs a file of its own, since CreateNew refuses an existing one.
        std::string path = Path("sales" + std::to_string(workers) + ".csv");
        uint64_t cells = table->SaveToFile(path, &options, ExportFileMode::CreateNew, &progress, &failure);
        EXPECT_TRUE(failure.IsOk()) << failure.Message();
        // Cells without a value count too: row 5 has no Region but still adds 6.
        EXPECT_EQ(cells, kRows * 6);
        EXPECT_EQ(progress.rowsDone.load(), static_cast<int64_t>(kRows));
        std::vector<std::string> lines = Lines(ReadFile(path));
        ASSERT_EQ(lines.size(), kRows + 1);
        EXPECT_EQ(lines[0], "Id,Region,Price,Tags,When,Qty");
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(SortedValues(lines[i + 1]), SortedValues(ExpectedCsvRow(keys[i], "yyyy"))) << "row " << keys[i];
        }
    }
}

TEST_F(TableExportTest, JsonLeavesEmptyColumnsOutAndColumnsWithoutFormatTakeTheTables) {
    ExportOptions options;
    options.FileTypeCode = 4;
    std::string path = Path("sales.jsonl");
    ASSERT_GT(table->SaveToFile(path, &options, ExportFileMode::CreateNew, nullptr), 0u);
    std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), kRows);
    // Row 5: no Region (5 % 6 == 5) and no When (5 % 5 == 0); Tags blue, red (5*5 % 8 = 1).
    EXPECT_EQ(lines[4], "{ \"Id\" : 5, \"Price\" : 35.5, \"Tags\" : \"red\", \"Qty\" : 5 }");
    // No column format is set in this test, so When must appear in the table's own format.
    std::string when = SalesCells(kWhen, 1)[0].ToDateText(table->DateTimeFormat());
    EXPECT_EQ(lines[0].find("\"When\" : \"" + when + "\""), lines[0].find("\"When\"")) << lines[0];
}

TEST_F(TableExportTest, TableWithoutRowsWritesNoFile) {
    auto empty = std::dynamic_pointer_cast<Database::DBTable>(
        pod->CreateDBTable("Empty", SalesColumns(), Database::TableSizeClasses::Small, nullptr));
    ASSERT_TRUE(empty);
    ExportOptions options = Csv();
    std::string path = Path("empty.csv");
    // With no rows nothing is written, not even the header and footer, and the path stays free.
    EXPECT_EQ(empty->SaveToFile(path, &options, ExportFileMode::CreateNew, nullptr), 0u);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(TableExportTest, RefusedAndFailedFilesAreReported) {
    ExportOptions options = Csv();
    std::string path = Path("taken.csv");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // export meets it.
    std::ofstream(path) << "keep";
    Platform::Status failure;
    EXPECT_EQ(table->SaveToFile(path, &options, ExportFileMode::CreateNew, nullptr, &failure), 0u);
    EXPECT_FALSE(failure.IsOk());
    EXPECT_EQ(ReadFile(path), "keep");

    FaultEnv env;
    env.failWriteAt = 2;  // the header goes out, the first chunk of rows fails
    std::string failed = Path("failed.csv");
    ExportProgress progress;
    table->SaveToFile(failed, &options, ExportFileMode::CreateNew, &progress, &failure, &env);
    EXPECT_FALSE(failure.IsOk());
    // Rows count as done only once their chunk is written, and the file stays behind holding just
    // the header.
    EXPECT_EQ(progress.rowsDone.load(), 0);
    EXPECT_EQ(ReadFile(failed), options.header);
}

TEST_F(TableExportTest, SortedSetOfTenThousandRowsKeepsItsOrderOnEightWorkers) {
    auto big = std::dynamic_pointer_cast<Database::DBTable>(pod->CreateDBTable(
        "Big", {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::INTEGER, "Score")},
        Database::TableSizeClasses::Small, nullptr));
    ASSERT_TRUE(big);
    const uint64_t rows = 10000;
    for (uint64_t k = 1; k <= rows; ++k) {
        ASSERT_TRUE(big->AddKey(k));
        for (uint32_t c = 1; c <= 2; ++c) {
            // Id is the row key itself. Score scatters the keys: 1 gives 7919, 2 gives 5831, 3
            // gives 3743. As 10007 is prime and larger than any key, no two rows share a score, so
            // the sorted order has no ties.
            int64_t n = c == 1 ? static_cast<int64_t>(k) : static_cast<int64_t>((k * 7919) % 10007);
            Value v = Value::FromInt64(n, DataType::INTEGER);
            v.MutableKeys() = {k};
            ASSERT_TRUE(big->FindColumn(c)->AddValue(&v, false, true));
        }
    }
    DBResultSet set(std::vector<uint32_t>{}, big);
    set.SetPod(pod.get());
    ASSERT_TRUE(set.AddTableColumn(1));
    ASSERT_TRUE(set.AddTableColumn(2));
    std::vector<uint64_t> keys;
    big->GetRowKeys(keys);
    DBResultSet sorted(&set, &keys, false);
    sorted.Sort(2, 2);
    ASSERT_EQ(sorted.RowCount(), rows);
    ASSERT_FALSE(std::is_sorted(sorted.RowKeys().begin(), sorted.RowKeys().end())) << "the sort moved rows";
    ExportOptions options;
    options.FileTypeCode = 2;
    ExportProgress progress;
    progress.workers = 8;
    std::string path = Path("sorted.csv");
    // Only Id is written, one cell a row, so the answer equals the number of rows.
    EXPECT_EQ(sorted.SaveToFile(path, &options, {1}, nullptr, ExportFileMode::CreateNew, &progress), rows);
    std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), rows);
    for (size_t i = 0; i < rows; ++i) {
        // Id equals the row key, so line i must hold the key at place i of the sorted set,
        // whichever worker handled it. ASSERT stops at the first wrong line instead of reporting
        // thousands.
        ASSERT_EQ(lines[i], std::to_string(sorted.RowKeys()[i])) << "line " << i;
    }
    EXPECT_EQ(progress.rowsDone.load(), static_cast<int64_t>(rows));
}

TEST_F(TableExportTest, WriteTextHonoursTheRowLimitAndTheColumnChoice) {
    std::unique_ptr<DBResultSet> set = ColumnsSet();
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    DBResultSet rows(set.get(), &keys, false);
    ExportOptions options;
    options.FileTypeCode = 2;
    options.header = "<";
    options.footer = ">";
    options.rowDelimiter = ";";
    struct Case {
        uint64_t maxRows;
        std::vector<int> columns;
        uint64_t rowsWritten;
    };
    // Three rows of two columns named in reverse; all rows with an empty choice, which means all
    // columns; and no rows, which still writes header and footer.
    for (const Case& c : {Case{3, {kQty, kId}, 3}, Case{UINT64_MAX, {}, kRows}, Case{0, {}, 0}}) {
        options.maxRows = c.maxRows;
        std::string out;
        uint64_t visited = rows.WriteText(&out, &options, c.columns);
        size_t width = c.columns.empty() ? 6 : c.columns.size();
        // Visited cells, empty ones included: the first case gives 3 * 2 = 6 though row 3 has no
        // Qty.
        EXPECT_EQ(visited, c.rowsWritten * width);
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out.front(), '<');
        EXPECT_EQ(out.back(), '>');
        if (c.rowsWritten == 0) {
            EXPECT_EQ(out, "<>");
        }
        if (c.maxRows == 3) {
            EXPECT_EQ(out, "<1,1;2,2;3,>") << "chosen columns keep the set's order; row 3 has no Qty";
        }
    }
}

TEST_F(TableExportTest, SelectedCellsComeOutRowByRowInRowOrder) {
    std::unique_ptr<DBResultSet> set = ColumnsSet();
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    DBResultSet rows(set.get(), &keys, false);
    // Row positions 4 (key 5, no Region) and 1 (key 2), given out of order; two cells of row 1.
    const std::vector<Database::CellPosition> cells = {{1, 4}, {5, 1}, {0, 1}};
    ExportOptions options;
    options.FileTypeCode = 1;
    options.valueDelimiter = ";";
    options.rowDelimiter = "|";
    options.header = "<";
    options.footer = ">";
    std::string out;
    // Three selected cells are counted, though the Region one is empty.
    EXPECT_EQ(rows.WriteText(&out, &options, {}, &cells), 3u);
    // Each pair is a column place, then a row position. Row 1 fills places 0 and 5 with 2 and
    // leaves four empty between them; row 4 has only its missing Region, so all six places are
    // empty.
    EXPECT_EQ(out, "<2;;;;;2|;;;;;>");

    options.FileTypeCode = 4;
    options.header.clear();
    options.footer.clear();
    options.rowDelimiter = "\n";
    ExportProgress progress;
    progress.stop = true;  // not consulted for a selection
    std::string path = Path("selected.jsonl");
    EXPECT_EQ(rows.SaveToFile(path, &options, {}, &cells, ExportFileMode::CreateNew, &progress), 3u);
    // JSON leaves the empty cell out, so row 4 becomes an object without members but still has its
    // line.
    EXPECT_EQ(ReadFile(path), "{ \"Id\" : 2, \"Qty\" : 2 }\n{  }");
    // Two rows were written for the three cells.
    EXPECT_EQ(progress.rowsDone.load(), 2);
}

}  // namespace

}  // namespace
}  // namespace TableExportTestFile
