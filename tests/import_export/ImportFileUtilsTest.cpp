// File types by suffix, names, previews, sizes and the lone-CR test, through the
// platform layer; import files are opened for reading only.

#include <gtest/gtest.h>

#include "import_export/parse/ImportFileUtils.h"
#include "ParserTestUtil.h"
#include "support/TempFolder.h"

namespace ImportFileUtilsTestFile {
namespace {

// The tests call the file helpers on names and on small files whose bytes they write themselves,
// and compare the answers with fixed values. Suffix cases are a table run through one
// parameterized body; the others are plain tests. A test that needs a file makes its own
// TempFolder, so no state passes between tests. The last test goes further than the helpers: it
// runs a CSV parser over a file and then compares the file's bytes with those written.
struct SuffixCase {
    const char* path;
    FileTypeCode type;
};

class FileTypes : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(FileTypes, BySuffix) { EXPECT_EQ(FileTypeFromSuffix(GetParam().path), GetParam().type); }

// The suffix is what follows the last point of the last path part, in either letter case:
// "archive.tar.gz" is judged by "gz", and "dir.csv/file" has none because its point belongs to a
// folder.
INSTANTIATE_TEST_SUITE_P(Suffix, FileTypes,
                         ::testing::Values(SuffixCase{"data.JSONL", kFileTypeJsonLines}, SuffixCase{"page.htm", kFileTypeHtml},
                                           SuffixCase{"a/b.html", kFileTypeHtml}, SuffixCase{"archive.tar.gz", kFileTypeUnknown},
                                           SuffixCase{"README", kFileTypeUnknown}, SuffixCase{"x.Csv", kFileTypeCsv},
                                           SuffixCase{"x.json", kFileTypeJson}, SuffixCase{"x.xml", kFileTypeXml},
                                           SuffixCase{"x.xls", kFileTypeXls}, SuffixCase{"x.XLSX", kFileTypeXlsx},
                                           SuffixCase{"dir.csv/file", kFileTypeUnknown}));

// With false the name is cut at its last point only, so "report.2024.csv" keeps "report.2024".
// With true the suffix stays, but a bare point at the end goes. FileSuffix returns the letters as
// written.
TEST(FileNames, BaseNamesAndSuffixes) {
    EXPECT_EQ(FileBaseName("/a/b/report.2024.csv", false), "report.2024");
    EXPECT_EQ(FileBaseName("/a/b/report.2024.csv", true), "report.2024.csv");
    EXPECT_EQ(FileBaseName("/a/b/name.", true), "name");
    EXPECT_EQ(FileBaseName("/a.b/README", true), "README");
    EXPECT_EQ(FileSuffix(std::string("/a/b/x.tar.gz")), "gz");
    EXPECT_EQ(FileSuffix(std::string("/a.b/README")), "");
    EXPECT_EQ(FileSuffix(QString("t.JSON")), QString("JSON"));
}

TEST(FileLists, FormatsAndFilter) {
    std::vector<std::pair<QString, FileTypeCode>> formats;
    ImportFormatList(formats);
    // The size is asserted first because the next lines index entries 2 and 3; the order of the
    // list is part of what is checked.
    ASSERT_EQ(formats.size(), 5u);
    EXPECT_EQ(formats[2].first, QString("Json Lines"));
    EXPECT_EQ(formats[3].second, kFileTypeHtml);
    EXPECT_EQ(ImportFileFilter(), QString("CSV (*.csv);;Json (*.json);;XML (*.xml);;XLS (*.xls);;XLSX (*.xlsx);;HTML (*.html)"));
}

TEST(FilePreview, FirstLinesWithAnyLineEnd) {
    TempFolder folder;
    std::string path = folder.File("p.csv");
    // Nine bytes, four lines and all three line ends. The preview writes each end as one LF, while
    // FileSize counts the bytes on disk.
    WriteFileBytes(path, "a\r\nb\rc\nd\n");
    QString p = QString::fromStdString(path);
    EXPECT_EQ(PeekFileLines(p, 3), QString("a\nb\nc\n"));
    EXPECT_EQ(PeekFileLines(p, 10), QString("a\nb\nc\nd\n"));
    EXPECT_EQ(PeekFileLines(QString::fromStdString(folder.File("none")), 3), QString());
    EXPECT_EQ(FileSize(p), 9);
    EXPECT_EQ(FileSize(QString::fromStdString(folder.File("none"))), 0);
}

TEST(FileLineEnds, LoneCarriageReturnsInTheFirst10000Bytes) {
    TempFolder folder;
    struct Case {
        std::string bytes;
        bool lone;
    } cases[] = {
        {"a\r\nb\r\n", false},
        {"a\rb", true},
        {"ab\r", true},
        {std::string(9999, 'x') + "\r\n", true},  // the LF is byte 10001, past the bytes read
        {std::string(10000, 'x') + "\r", false},
    };
    // Each case gets a file of its own; n is already raised when a failure prints it, so the first
    // case shows as 1.
    int n = 0;
    for (const Case& c : cases) {
        std::string path = folder.File("f" + std::to_string(n++));
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(HasLoneCarriageReturns(QString::fromStdString(path)), c.lone) << n;
    }
    EXPECT_FALSE(HasLoneCarriageReturns(QString::fromStdString(folder.File("missing"))));
}

TEST(ImportFiles, AreOpenedForReadingOnly) {
    TempFolder folder;
    std::string path = folder.File("r.csv");
    WriteFileBytes(path, "a\rb\n");
    QString error;
    auto file = OpenImportFile(QString::fromStdString(path), &error);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->WriteAt(0, "x", 1));
    EXPECT_EQ(OpenImportFile(QString::fromStdString(folder.File("gone.csv")), &error), nullptr);
    EXPECT_TRUE(error.contains("gone.csv")) << error.toStdString();
}

// Reading a file with lone CRs leaves it exactly as it was.
TEST(ImportFiles, ReadingNeverChangesTheInput) {
    TempFolder folder;
    std::string path = folder.File("cr.csv");
    const std::string bytes = "a,1\rb,2\r\nc,3\r";
    WriteFileBytes(path, bytes);
    CsvDBParser parser(StringMap(2), nullptr);
    parser.SetDevice(OpenForTest(path));
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"1:a|2:1", "1:b|2:2", "1:c|2:3"}));
    auto file = OpenForTest(path);
    // The buffer is longer than the 13 bytes written, so bytes added at the end would show as well
    // as changed ones.
    std::string after(64, '\0');
    size_t got = 0;
    ASSERT_TRUE(file->ReadAt(0, &after[0], after.size(), &got));
    after.resize(got);
    EXPECT_EQ(after, bytes);
}

}  // namespace
}  // namespace ImportFileUtilsTestFile
