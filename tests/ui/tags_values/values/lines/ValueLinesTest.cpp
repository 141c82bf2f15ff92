// The lines of a values export, split-file names, the export through a fault-injecting file
// system, and the word positions shared by selected words of a word index.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "ui/tags_values/values/ValueLines.h"

namespace ValueLinesTestFile {
namespace {

namespace {

// The values are held by pointer, so the addresses in list stay valid while owned grows. Both keep
// the order of adding, which is the order of the exported lines.
struct Values {
    std::vector<std::unique_ptr<Value>> owned;
    std::vector<Value*> list;

    Value* Add(const std::string& text, uint32_t count = 1, DataType type = DataType::STRING) {
        owned.push_back(std::make_unique<Value>(Value::FromText(text, type)));
        owned.back()->SetRefCount(count);
        list.push_back(owned.back().get());
        return list.back();
    }
    // The text, w0, w1 and so on, just tells the words apart. The reference count stays at 1
    // however many keys are given.
    Value* AddKeys(const std::vector<uint64_t>& keys) {
        Value* v = Add("w" + std::to_string(list.size()));
        v->MutableKeys() = keys;
        return v;
    }
};

// Read in binary, so line ends are compared byte for byte. A file that cannot be opened reads as
// empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// text is on file before the next step.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The document sits above bit 40 and the offset below it, so sorting the plain numbers sorts by
// document first and offset second. Pos(1, 5) is 1099511627781. The offset must stay under 2 to
// the power of 40.
uint64_t Pos(uint64_t document, uint64_t offset) { return (document << 40) | offset; }

}  // namespace

TEST(ValueLineTest, ValuesOnlyAndCountsQuoteAsRfc4180) {
    struct Case {
        std::string text;
        uint32_t count;
        std::string plain;
        std::string counted;
    };
    // Values alone are written raw, even with a line break inside. With counts, a text holding a
    // comma, a quote, LF or CR is quoted and its quotes doubled, so a lone quote becomes four. The
    // accented letter needs no quoting.
    const Case cases[] = {
        {"plain", 1234, "plain\n", "plain,1234\n"},
        {"a,b", 3, "a,b\n", "\"a,b\",3\n"},
        {"x\"y,z", 2, "x\"y,z\n", "\"x\"\"y,z\",2\n"},
        {"\"", 1, "\"\n", "\"\"\"\",1\n"},
        {"two\nlines", 5, "two\nlines\n", "\"two\nlines\",5\n"},
        {"cr\rhere", 6, "cr\rhere\n", "\"cr\rhere\",6\n"},
        {"é", 7, "é\n", "é,7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Built in a lambda so that the value can be given its count and still be const for the
        // calls below.
        const Value v = [&] {
            Value made = Value::FromText(c.text, DataType::STRING);
            made.SetRefCount(c.count);
            return made;
        }();
        std::string plain, counted;
        AppendValueLine(&plain, v, ValueLineKind::ValuesOnly, nullptr);
        AppendValueLine(&counted, v, ValueLineKind::ValuesAndCounts, nullptr);
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(counted, c.counted);
    }
}

TEST(ValueLineTest, NumberFormatAppliesOnlyWhenGiven) {
    Value v = Value::FromText("1234", DataType::INTEGER);
    NumberFormat format;
    format.grouping = 1;
    format.prefix = "#";
    std::string formatted, plain;
    AppendValueLine(&formatted, v, ValueLineKind::ValuesOnly, &format);
    AppendValueLine(&plain, v, ValueLineKind::ValuesOnly, nullptr);
    EXPECT_EQ(plain, "1234\n");
    // Only the prefix and the fact of a difference are checked, not the exact grouping, which is
    // left to the number format.
    EXPECT_NE(formatted, plain);
    EXPECT_EQ(formatted.front(), '#');
}

// The suffix goes before the extension of the last path part, or at its end if it has none. The
// dot in out.d belongs to a folder and must not be taken for the start of an extension.
TEST(ValueLineTest, SplitNamesTakeTheSuffixFromTheFileNameOnly) {
    EXPECT_EQ(SplitFilePath("out.d/list", 2), "out.d/list_2");
    EXPECT_EQ(SplitFilePath("/tmp/out.d/list.csv", 3), "/tmp/out.d/list_3.csv");
    EXPECT_EQ(SplitFilePath("C:/out/list.csv", 2), "C:/out/list_2.csv");
    EXPECT_EQ(SplitFilePath("values", 10), "values_10");
}

TEST(ValueExportTest, SplitsEveryRowsPerFileIntoNumberedFiles) {
    TempFolder folder;
    Values values;
    for (int i = 1; i <= 7; ++i) values.Add("v" + std::to_string(i));
    const std::string path = folder.File("out.d/list");
    // Seven values at 3 to a file give files of 3, 3 and 1 lines. The first keeps the plain name
    // and numbering starts at 2.
    const ValueExportResult result = ExportValueLines(values.list, ValueLineKind::ValuesOnly, nullptr, path, 3, nullptr);
    EXPECT_EQ(result.outcome, ValueExportResult::Outcome::Written);
    // The total over the three files, not the count of the last one.
    EXPECT_EQ(result.written, 7u);
    EXPECT_EQ(ReadFile(path), "v1\nv2\nv3\n");
    EXPECT_EQ(ReadFile(folder.File("out.d/list_2")), "v4\nv5\nv6\n");
    EXPECT_EQ(ReadFile(folder.File("out.d/list_3")), "v7\n");
    EXPECT_FALSE(std::ifstream(folder.File("out_2.d/list")).good());
}

TEST(ValueExportTest, ATakenSplitNameStopsAndKeepsEarlierFiles) {
    TempFolder folder;
    Values values;
    for (int i = 1; i <= 7; ++i) values.Add("v" + std::to_string(i));
    const std::string path = folder.File("list.csv");
    // Takes the name of the third file, so the export gets through two files before it meets the
    // obstacle.
    WriteFile(folder.File("list_3.csv"), "old\n");
    const ValueExportResult result = ExportValueLines(values.list, ValueLineKind::ValuesOnly, nullptr, path, 3, nullptr);
    EXPECT_EQ(result.outcome, ValueExportResult::Outcome::SplitNotCreated);
    EXPECT_EQ(result.splitPath, folder.File("list_3.csv"));
    // Two full files of 3 lines. The seventh value is not counted, as its file was never created.
    EXPECT_EQ(result.written, 6u);
    EXPECT_EQ(ReadFile(path), "v1\nv2\nv3\n");
    EXPECT_EQ(ReadFile(folder.File("list_2.csv")), "v4\nv5\nv6\n");
    EXPECT_EQ(ReadFile(folder.File("list_3.csv")), "old\n");
}

TEST(ValueExportTest, AnExistingFileIsContinuedAtItsEnd) {
    TempFolder folder;
    Values values;
    values.Add("a", 2);
    const std::string path = folder.File("values.csv");
    WriteFile(path, "old,1\n");
    // Rows per file of -1 means no splitting. The first path may exist already and is appended to,
    // unlike the numbered names, which have to be new.
    const ValueExportResult result =
        ExportValueLines(values.list, ValueLineKind::ValuesAndCounts, nullptr, path, -1, nullptr);
    EXPECT_EQ(result.outcome, ValueExportResult::Outcome::Written);
    EXPECT_EQ(ReadFile(path), "old,1\na,2\n");
}

TEST(ValueExportTest, AFailedWriteStopsAndCountsOnlyWholeLines) {
    TempFolder folder;
    Values values;
    for (int i = 1; i <= 7; ++i) values.Add("v" + std::to_string(i));
    FaultEnv env;
    // The fifth write fails. As each line is one write, v1 to v4 are on file, and the count of 4
    // agrees with what can be read back.
    env.failWriteAt = 5;
    const std::string path = folder.File("values.csv");
    const ValueExportResult result = ExportValueLines(values.list, ValueLineKind::ValuesOnly, nullptr, path, -1, &env);
    EXPECT_EQ(result.outcome, ValueExportResult::Outcome::WriteFailed);
    EXPECT_EQ(result.written, 4u);
    EXPECT_FALSE(result.failure.IsOk());
    EXPECT_EQ(ReadFile(path), "v1\nv2\nv3\nv4\n");
}

TEST(ValueExportTest, AFileThatCannotBeOpenedWritesNothing) {
    TempFolder folder;
    Values values;
    values.Add("a");
    // A regular file stands where the path needs a folder, so opening fails whatever rights the
    // test runs with.
    WriteFile(folder.File("plain"), "x");
    const ValueExportResult result =
        ExportValueLines(values.list, ValueLineKind::ValuesOnly, nullptr, folder.File("plain/inside.csv"), -1, nullptr);
    EXPECT_EQ(result.outcome, ValueExportResult::Outcome::NotOpened);
    EXPECT_EQ(result.written, 0u);
}

TEST(ValueExportTest, PythonsCsvReaderGetsTheSameTextsAndCounts) {
    TempFolder folder;
    Values values;
    values.Add("a,b", 3);
    values.Add("x\"y,z", 2);
    values.Add("line\nbreak", 4);
    values.Add("é", 1);
    const std::string path = folder.File("values.csv");
    // Counts values, not lines of text: the one with a break inside takes two lines in the file
    // but counts once.
    ASSERT_EQ(ExportValueLines(values.list, ValueLineKind::ValuesAndCounts, nullptr, path, -1, nullptr).written, 4u);
    const std::string script = folder.File("read.py");
    // newline='' leaves line breaks inside quoted fields to the csv reader. Output goes out as
    // UTF-8 bytes, so the locale of the child process does not affect the comparison.
    WriteFile(script,
              "import csv, sys\n"
              "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
              "    for row in csv.reader(f):\n"
              "        sys.stdout.buffer.write(repr(row).encode('utf-8') + b'\\n')\n");
    const ChildOutcome python = RunCommand({"python3", script, path}, std::chrono::seconds(60));
    ASSERT_TRUE(EndedWell(python));
    EXPECT_EQ(python.answer,
              "['a,b', '3']\n"
              "['x\"y,z', '2']\n"
              "['line\\nbreak', '4']\n"
              "['é', '1']\n");
}

TEST(IndexKeysTest, AnyAndAllOverPositionVectors) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint64_t>> words;
        std::vector<uint64_t> any;
        std::vector<uint64_t> all;
    };
    // "Any" is the sorted union of positions. "All" keeps the positions of every word, but only in
    // documents where each word occurs. In the shared case the words have documents 1, 3, 4 and 1,
    // 2, 3, so documents 1 and 3 stay while Pos(4, 1) and Pos(2, 6) drop out.
    const Case cases[] = {
        {"one word", {{Pos(2, 7), Pos(1, 5), Pos(1, 3)}}, {Pos(1, 3), Pos(1, 5), Pos(2, 7)},
         {Pos(1, 3), Pos(1, 5), Pos(2, 7)}},
        {"disjoint documents", {{Pos(1, 1), Pos(1, 9)}, {Pos(2, 4)}}, {Pos(1, 1), Pos(1, 9), Pos(2, 4)}, {}},
        {"shared documents with several hits each",
         {{Pos(3, 10), Pos(1, 2), Pos(1, 8), Pos(4, 1)}, {Pos(1, 5), Pos(2, 6), Pos(3, 1), Pos(3, 20)}},
         {Pos(1, 2), Pos(1, 5), Pos(1, 8), Pos(2, 6), Pos(3, 1), Pos(3, 10), Pos(3, 20), Pos(4, 1)},
         {Pos(1, 2), Pos(1, 5), Pos(1, 8), Pos(3, 1), Pos(3, 10), Pos(3, 20)}},
        {"three words, one document shared by all",
         {{Pos(1, 1), Pos(2, 1)}, {Pos(2, 2), Pos(1, 2)}, {Pos(2, 3)}},
         {Pos(1, 1), Pos(1, 2), Pos(2, 1), Pos(2, 2), Pos(2, 3)},
         {Pos(2, 1), Pos(2, 2), Pos(2, 3)}},
        {"an empty key list", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Values values;
        for (const auto& keys : c.words) values.AddKeys(keys);
        // Starts with a stray entry to show that the result replaces the content of the vector,
        // also for an empty list. The second call reuses the vector for the same reason.
        std::vector<uint64_t> positions{99};
        GetIndexKeys(values.list, false, positions);
        EXPECT_EQ(positions, c.any);
        GetIndexKeys(values.list, true, positions);
        EXPECT_EQ(positions, c.all);
    }
}

}  // namespace
}  // namespace ValueLinesTestFile
