// Export files: split series, appending, refusals, and a storage fault in the middle of a
// parallel export.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportRun.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace ExportFileWriterTestFile {
namespace {

using namespace Database;

namespace {

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened gives
// an empty text, so a check for absence needs Exists instead.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// text is in place before the next one runs.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Seven rows at three per file fall into files of 3, 3 and 1. Each file carries its own header and
// footer, and the separator stands only between rows, so r3 is followed directly by F.
TEST(ExportFileWriter, SevenRowsAtThreePerFile) {
    TempFolder folder;
    std::string path = folder.File("out.csv");
    {
        ExportFileWriter writer(path, "H\n", "F\n", "\n", 3, nullptr, false, ExportFileMode::CreateNew);
        for (int i = 1; i <= 7; ++i) ASSERT_TRUE(writer.WriteRow("r" + std::to_string(i)));
        EXPECT_TRUE(writer.Close());
        // The count runs over the whole series and does not start again with each file.
        EXPECT_EQ(writer.RowCount(), 7u);
    }
    EXPECT_EQ(ReadFile(path), "H\nr1\nr2\nr3F\n");
    EXPECT_EQ(ReadFile(folder.File("out_2.csv")), "H\nr4\nr5\nr6F\n");
    EXPECT_EQ(ReadFile(folder.File("out_3.csv")), "H\nr7F\n");
    EXPECT_FALSE(Exists(folder.File("out_4.csv")));
}

// Only a dot after the last slash or backslash starts an extension, and only the last such dot
// counts: out.tar.gz splits into out.tar and .gz, while the dot in data.v1 is part of a folder
// name.
TEST(ExportFileWriter, SplitNamesTakeTheExtensionFromTheLastComponent) {
    struct Case {
        std::string name, base, extension;
    };
    const Case cases[] = {
        {"/data.v1/out", "/data.v1/out", ""},
        {"/data.v1/out.csv", "/data.v1/out", ".csv"},
        {"/data/out.tar.gz", "/data/out.tar", ".gz"},
        {"out", "out", ""},
        {"dir.x\\out", "dir.x\\out", ""},
    };
    for (const Case& c : cases) {
        std::string base, extension;
        SplitExtension(c.name, &base, &extension);
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(extension, c.extension) << c.name;
    }
    TempFolder folder;
    std::string path = folder.File("data.v1/out");
    {
        // With one row per file the second row must open out_2 beside the first file. Cutting at
        // the folder's dot would put the number into the folder name instead.
        ExportFileWriter writer(path, "", "", "\n", 1, nullptr, false, ExportFileMode::CreateNew);
        ASSERT_TRUE(writer.WriteRow("a"));
        ASSERT_TRUE(writer.WriteRow("b"));
    }
    EXPECT_EQ(ReadFile(folder.File("data.v1/out_2")), "b");
}

// The name out.csv is free, so two rows go in. The third needs out_2.csv, which CreateNew refuses
// to replace. By then the first file already has its footer, and the failure sticks: later rows
// and Close report false, and the row count stays at 2.
TEST(ExportFileWriter, ExistingSplitFileStopsTheExport) {
    TempFolder folder;
    WriteFile(folder.File("out_2.csv"), "keep");
    ExportFileWriter writer(folder.File("out.csv"), "H", "F", "\n", 2, nullptr, false, ExportFileMode::CreateNew);
    EXPECT_TRUE(writer.WriteRow("1"));
    EXPECT_TRUE(writer.WriteRow("2"));
    EXPECT_FALSE(writer.WriteRow("3"));
    EXPECT_FALSE(writer.WriteRow("4")) << "no row goes anywhere after the failure";
    EXPECT_FALSE(writer.LastFailure().IsOk());
    EXPECT_EQ(writer.RowCount(), 2u);
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(ReadFile(folder.File("out.csv")), "H1\n2F");
    EXPECT_EQ(ReadFile(folder.File("out_2.csv")), "keep");
}

struct AppendCase {
    const char* name;
    int32_t type;
    std::string existing;  // empty: no file
    ExportFileMode mode;
    bool opens;
    std::string after;  // the file after rows "a" and "b"
};

// The footer has two bytes. Appending JSON cuts it off, adds a separator only if something follows
// the header, then writes the rows and the footer again: "[\nx\n]" becomes "[\nx" + ",\na" +
// ",\nb" + "\n]". A file that does not end in the footer, or is shorter than it, is refused.
const AppendCase kAppend[] = {
    {"JsonBeforeItsFooter", 3, "[\nx\n]", ExportFileMode::Append, true, "[\nx,\na,\nb\n]"},
    {"JsonWithOnlyHeaderAndFooter", 3, "[\n\n]", ExportFileMode::Append, true, "[\na,\nb\n]"},
    {"JsonWithoutItsFooterIsRefused", 3, "[\nx\n", ExportFileMode::Append, false, "[\nx\n"},
    {"JsonTooShortIsRefused", 3, "]", ExportFileMode::Append, false, "]"},
    {"XmlWritesTheHeaderAgain", 5, "[\nx\n]", ExportFileMode::Append, true, "[\nx\n][\na,\nb\n]"},
    {"CsvContinuesWithASeparator", 2, "x", ExportFileMode::Append, true, "x,\na,\nb\n]"},
    {"CsvIntoAnEmptyFile", 2, "", ExportFileMode::Append, true, "a,\nb\n]"},
    {"CreateNewRefusesAnExistingFile", 2, "x", ExportFileMode::CreateNew, false, "x"},
};

class AppendTest : public ::testing::TestWithParam<AppendCase> {};

// A refused file must come through byte for byte, even though rows are still offered to its
// writer.
TEST_P(AppendTest, KeepsTheFileWhole) {
    const AppendCase& c = GetParam();
    TempFolder folder;
    std::string path = folder.File("out.txt");
    // An empty text normally means that no file is made, so the case of a file that exists but has
    // no bytes is picked out by its name.
    if (!c.existing.empty() || c.name == std::string("CsvIntoAnEmptyFile")) WriteFile(path, c.existing);
    ExportOptions options;
    options.FileTypeCode = c.type;
    {
        // Only type 5 passes true for the flag before the mode, and its expected text is the one
        // with a second header after the old content. No Close is called, so the footer has to be
        // written when the writer goes out of scope.
        ExportFileWriter writer(path, "[\n", "\n]", ",\n", 0, &options, c.type == 5, c.mode);
        EXPECT_EQ(writer.IsOpen(), c.opens);
        EXPECT_EQ(writer.LastFailure().IsOk(), c.opens);
        EXPECT_EQ(writer.WriteRow("a"), c.opens);
        EXPECT_EQ(writer.WriteRow("b"), c.opens);
    }
    EXPECT_EQ(ReadFile(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(Modes, AppendTest, ::testing::ValuesIn(kAppend),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows 0..n-1 as "row <i>", one column.
uint64_t ExportNumbered(uint64_t n, ExportFileWriter* writer, ExportProgress* progress) {
    // Each key is its own row number, so the exported text shows at once whether a row was lost,
    // doubled or moved.
    std::vector<uint64_t> keys(n);
    for (uint64_t i = 0; i < n; ++i) keys[i] = i;
    ExportOptions options;
    options.FileTypeCode = 1;
    std::vector<ExportColumn> columns = {{1, "N"}};
    return ExportRowsInOrder(
        keys,
        []() -> GatherRowFn {
            return [](uint64_t key, GatheredRow* row) {
                // The row owns the value and the cell only points to it. The value is held by a
                // unique_ptr, so its address stays the same when the vector grows.
                row->values.push_back(
                    std::make_unique<Value>(Value::FromInt64(static_cast<int64_t>(key), DataType::INTEGER)));
                row->cells.push_back(RowCell{1, row->values.back().get()});
                return 1u;
            };
        },
        columns, options, writer, progress);
}

// Takes the range from (included) to to (excluded), with a line end after each number: 0 and 3
// give "0\n1\n2\n".
std::string Numbered(uint64_t from, uint64_t to) {
    std::string text;
    for (uint64_t i = from; i < to; ++i) text += std::to_string(i) + "\n";
    return text;
}

// Write 5 is refused while eight workers still have rows to deliver. The rows of the four writes
// before it must be whole, in order and counted alike by the writer and the progress.
TEST(ExportRowsInOrder, FailedFifthWriteStopsEveryWorkerWithWholeRows) {
    // A million rows (the whole export, were nothing to fail) on eight workers.
    TempFolder folder;
    FaultEnv env;
    env.failWriteAt = 5;
    std::string path = folder.File("out.txt");
    ExportProgress progress;
    progress.workers = 8;
    uint64_t rowsWritten = 0;
    {
        ExportFileWriter writer(path, "", "", "\n", 0, nullptr, false, ExportFileMode::CreateNew, &env);
        ExportNumbered(1000000, &writer, &progress);
        EXPECT_FALSE(writer.LastFailure().IsOk());
        rowsWritten = writer.RowCount();
        EXPECT_FALSE(writer.Close());
    }
    EXPECT_EQ(rowsWritten, 4u * kExportChunk) << "four chunks went out before the fifth write failed";
    EXPECT_EQ(static_cast<uint64_t>(progress.rowsDone.load()), rowsWritten);
    // The count includes the refused write itself, so 5 means that nobody tried a sixth.
    EXPECT_EQ(env.writes.load(), 5) << "no worker wrote after the failure";
    std::string text = ReadFile(path);
    // The separator stands between rows and the footer is empty, so the file has no last line end.
    // One is added here to match Numbered.
    EXPECT_EQ(text + "\n", Numbered(0, rowsWritten)) << "whole rows, in order, nothing after them";
}

TEST(ExportRowsInOrder, ChunksKeepTheirOrderAndStopEndsAfterTheChunkInHand) {
    TempFolder folder;
    std::string path = folder.File("out.txt");
    ExportProgress progress;
    progress.workers = 8;
    {
        // The footer is a line end, which closes the last row, so here the file equals Numbered
        // without any addition.
        ExportFileWriter writer(path, "", "\n", "\n", 0, nullptr, false, ExportFileMode::CreateNew);
        EXPECT_EQ(ExportNumbered(30000, &writer, &progress), 30000u);
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(ReadFile(path), Numbered(0, 30000));
    EXPECT_EQ(progress.rowsDone.load(), 30000);

    ExportProgress stopped;
    stopped.workers = 8;
    // The stop is set before the export starts, so not a single chunk goes out. Stopping is no
    // failure: Close still succeeds and writes the footer.
    stopped.stop = true;
    std::string second = folder.File("stopped.txt");
    {
        ExportFileWriter writer(second, "H", "F", "\n", 0, nullptr, false, ExportFileMode::CreateNew);
        EXPECT_EQ(ExportNumbered(30000, &writer, &stopped), 0u);
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(ReadFile(second), "HF") << "a stopped export still closes its file with the footer";
    EXPECT_EQ(stopped.rowsDone.load(), 0);
}

}  // namespace

}  // namespace
}  // namespace ExportFileWriterTestFile
