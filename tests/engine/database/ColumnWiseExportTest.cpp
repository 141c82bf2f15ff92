// The table's text, CSV and JSON exports read whole columns; their files must be byte for
// byte those of the row-by-row export (per-key reads, Qt's date texts), whatever the cells,
// the format, the separator, the workers, the time zone or the split into files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseTestSupport.h"
#include "FilledTable.h"
#include "engine/database/ColumnWiseExport.h"
#include "engine/database/DBTable.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/TagColumn.h"
#include "support/FaultEnv.h"
#include "support/ZoneScope.h"

namespace ColumnWiseExportTestFile {
namespace {

using Database::ExportFileMode;
using Database::ExportProgress;

namespace {

// The numbers run on from 1, so kTags is 7, kNever is 11 and kCut is 12. They are the column
// numbers Cells switches on and MakeTable looks columns up by. A new column belongs here, in
// Columns and in Cells together.
enum : uint32_t {
    kId = 1,
    kText,
    kDouble,
    kFloat,
    kMoney,
    kWhen,
    kTags,
    kFlag,
    kLat,
    kStamps,
    kNever,
    kCut,
};

// One record per number of the enum, twelve in all. The export test multiplies the row count by
// the size of this list to get the cells it expects, so the list also fixes that answer. kNever
// has no case in Cells and so stays a column without a value in any row.
std::vector<ColumnRecord> Columns() {
    // Dotted headers nest JSON members.
    return {Column(kId, DataType::INTEGER, "Id"),           Column(kText, DataType::STRING, "Text"),
            Column(kDouble, DataType::DOUBLE, "Num.Double"), Column(kFloat, DataType::FLOAT, "Num.Float"),
            Column(kMoney, DataType::CURRENCY, ".Money"),    Column(kWhen, DataType::DATETIME, "When"),
            Column(kTags, DataType::STRING, "Tags"),         Column(kFlag, DataType::BOOLEAN, "Flag."),
            Column(kLat, DataType::LATITUDE, "Geo.Lat"),     Column(kStamps, DataType::DATETIME, "Geo.Stamps"),
            Column(kNever, DataType::INTEGER, "Geo.Never"),  Column(kCut, DataType::STRING, "Cut,here")};
}

// A day in milliseconds, the unit of the instants below.
constexpr int64_t kDay = 86400000;

// The cells of row key in a column; empty: a null cell.
std::vector<Value> Cells(uint32_t column, uint64_t key) {
    // There are 21 texts, and the index below is taken modulo 21, so a text added or removed means
    // changing that number too. They hold separators, quotes, line breaks, control characters,
    // backslashes and multi-byte characters, each of which one of the formats may have to quote or
    // escape.
    static const char* const texts[] = {"plain",   "",           "a,b",     "say \"hi\"",   "line\nbreak", "cr\rx",
                                        "tab\tx",  "semi;colon", "<&>",     "caf\xC3\xA9",  "|pipe|",      "\"",
                                        " lead",   "trail ",     "a|b,c;d", "PLAIN",        "Plain",       "back\\slash",
                                        "\x01\x1f\b\f\x7f", "\\\"", "\xE2\x82\xAC \xF0\x9F\x98\x80"};
    // Fifteen instants in milliseconds since 1970, indexed modulo 15. They sit on both sides of
    // limits where date code tends to change its path: years of fewer or more than four digits,
    // the 32-bit time range, clock changes and the ends of int64.
    static const int64_t instants[] = {0,
                                       -1,
                                       1,
                                       -30610224000000,       // 1000-01-01
                                       -30610224000001,
                                       253402300799999,       // 9999-12-31T23:59:59.999
                                       253402300800000,
                                       -62135596800000,       // 0001-01-01
                                       2147483648000,         // past 32-bit time_t
                                       1711846800000 - 1,     // around a European change
                                       1711846800000,
                                       1729990800000 + 1800000,
                                       951782400123,          // 2000-02-29
                                       std::numeric_limits<int64_t>::min(),
                                       std::numeric_limits<int64_t>::max()};
    std::vector<Value> out;
    const int64_t k = static_cast<int64_t>(key);
    // Each choice below depends on the key alone, so calling Cells again for a key gives the same
    // cells. The product is taken in 64 bits: key 3 gives 7963307283, which 32 bits would cut.
    const uint64_t h = key * 2654435761u;
    switch (column) {
        case kId: out.push_back(Value::FromInt64(k, DataType::INTEGER)); break;
        case kText:
            // Null cells are mixed in by leaving the value out. For key 3, h % 7 is 1 and h % 21
            // is 15, so the cell holds PLAIN.
            if (h % 7 != 3) out.push_back(Value::FromText(texts[h % 21], DataType::STRING));
            break;
        case kDouble: {
            // NaN, the infinities, negative zero and the smallest denormal have no ordinary
            // decimal text, and JSON has no number for NaN or infinity. Both exports have to
            // settle on the same bytes for them.
            static const double doubles[] = {0.1 + 0.2, std::nan(""), HUGE_VAL, -HUGE_VAL, -0.0, 1e300, 5e-324, 2.5};
            if (h % 5 != 1) out.push_back(Value::FromDouble(doubles[h % 8] * ((h % 3) + 1), DataType::DOUBLE));
            break;
        }
        case kFloat:
            if (h % 4 != 2) out.push_back(Value::FromFloat(static_cast<float>(k) / 3.0f));
            break;
        case kMoney:
            // Keys below 50 give negative amounts: key 3 holds -47 * 1001, the raw integer -47047.
            if (h % 6 != 0) out.push_back(Value::FromInt64((k - 50) * 1001, DataType::CURRENCY));
            break;
        case kWhen:
            if (h % 9 != 4) {
                const int64_t at = (h % 3 == 0) ? instants[h % 15] : (k - 150) * 97 * kDay + k * 12345;
                out.push_back(Value::FromInt64(at, DataType::DATETIME));
            }
            break;
        case kTags: {
            static const char* const tags[] = {"red", "gr,een", "bl\"ue", "", "pi|nk", "two\nlines", "Red", "RED"};
            // Bits 3 to 10 of h each switch one tag on, so a row holds none, one or several. Key 3
            // has bits 4, 8 and 10 set there and gets the tags at 1, 5 and 7. Three of the tags
            // differ in letter case alone and must stay apart.
            for (int b = 0; b < 8; ++b)
                if ((h >> (b + 3)) & 1) out.push_back(Value::FromText(tags[b], DataType::STRING));
            break;
        }
        case kFlag:
            if (h % 3 != 0) out.push_back(Value::FromBool(h % 2 == 1));
            break;
        case kLat:
            if (h % 5 != 0) out.push_back(Value::FromDouble(static_cast<double>(k % 180) - 89.75, DataType::LATITUDE));
            break;
        case kStamps:
            // Bits 11 to 13 switch up to three stamps on. The index moves with b, so a row never
            // gets the same instant twice. For key 3, h % 15 is 3 and bits 11 and 13 are set,
            // which gives the instants at 3 and 5.
            for (int b = 0; b < 3; ++b)
                if ((h >> (b + 11)) & 1) out.push_back(Value::FromInt64(instants[(h + b) % 15], DataType::DATETIME));
            break;
        case kCut:
            // The text ends in a semicolon, and the column's own header has a comma in it, so both
            // a header and its cells can clash with a separator. Key 6 gives six letters x and the
            // semicolon.
            if (h % 2 == 0) out.push_back(Value::FromText(std::string(k % 50, 'x') + ";", DataType::STRING));
            break;
        default: break;
    }
    return out;
}

// Reads the bytes as they are, since text mode could change line ends on some platforms. A file
// that cannot be opened gives a marker text, so an output that one path wrote and the other did
// not shows up as a difference.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One export setting, applied alike to the row-by-row export and to SaveToFile. A rowsPerFile of
// -1 keeps the output in one file; reopen has the table flushed and loaded from the pod again
// before either export runs.
struct ExportCase {
    const char* name;
    int32_t type;  // 1 text, 2 CSV, 3 JSON, 4 JSON Lines, 8 custom text
    uint64_t rows;
    const char* separator;
    uint32_t workers;
    const char* zone;
    const char* whenFormat;  // the When column's own format; "" takes the table's
    int64_t rowsPerFile;
    bool reopen;
};

// A table of awkward cells in a FILE pod, and the row-by-row export to compare with.
class AwkwardColumnsTest : public StoredPodTest {
protected:
    // Fills the columns directly, value by value, rather than through a row insert. Answers null
    // as soon as a key or a value is refused, so callers must check the pointer before use.
    std::shared_ptr<Database::DBTable> MakeTable(uint64_t rows) {
        auto table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable("Awkward", Columns(), Database::TableSizeClasses::Small, nullptr));
        if (!table) return nullptr;
        // Keys out of order and with gaps: the rows go out in the table's order, not the keys'.
        for (uint64_t i = 0; i < rows; ++i) {
            // 7919 is prime and divides none of the row counts in use, so i * 7919 % rows visits
            // every remainder once and no key repeats. With 400 rows the keys start 3, 960, 717
            // and are the multiples of 3 up to 1200. A row count that is a multiple of 7919 would
            // repeat keys.
            const uint64_t key = 3 + ((i * 7919) % rows) * 3;
            if (!table->AddKey(key)) return nullptr;
            for (const ColumnRecord& c : Columns()) {
                for (Value& v : Cells(c.number, key)) {
                    if (v.Type() == DataType::STRING && v.Text().empty()) continue;  // the store keeps no empty text
                    // The value carries the row it belongs to in its own key list, so this has to
                    // come before AddValue.
                    v.MutableKeys() = {key};
                    if (!table->FindColumn(c.number)->AddValue(&v, false, true)) {
                        ADD_FAILURE() << "column " << c.number << " refused " << v.ToText(nullptr);
                        return nullptr;
                    }
                }
            }
        }
        // Tags and Stamps are the two columns for which Cells can give several values to one key.
        // The values went straight into the columns, so the marks are set here by hand.
        table->SetColumnMultiValued(kTags);
        table->SetColumnMultiValued(kStamps);
        return table;
    }

    // The file the row-by-row path writes: every key looked up in every column.
    void WriteByRows(Database::DBTable* table, const std::string& path, const ExportOptions& options,
                     uint32_t workers) {
        // Names come in the order of Columns and keys in the table's row order, as the exported
        // file needs them. The columns are the loaded ones, so a reopened table must have had
        // LoadColumns called first.
        std::vector<std::pair<int32_t, std::string>> names;
        for (const ColumnRecord& c : Columns()) names.emplace_back(static_cast<int32_t>(c.number), c.name);
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        std::vector<TagColumn*> columns;
        table->GetLoadedColumnsInOrder(&columns);
        Database::ExportFileWriter writer(path, options.header, options.footer, options.rowDelimiter,
                                          Database::RowsPerFileOf(options), &options, false, ExportFileMode::CreateNew);
        ExportProgress progress;
        progress.workers = workers;
        Database::ExportRowsInOrder(
            keys,
            [&]() -> Database::GatherRowFn {
                // The inner function holds table, columns and options by reference. That works
                // because they outlive the ExportRowsInOrder call, which is where it is used.
                return [&](uint64_t key, Database::GatheredRow* row) {
                    return table->GatherRowCells(key, columns, row, options.FileTypeCode);
                };
            },
            Database::MakeExportColumns(names), options, &writer, &progress);
        // The file is read back by the caller, so the writer has to be closed by then. A failed
        // ASSERT here leaves this helper but not the test that called it.
        ASSERT_TRUE(writer.Close());
    }
};

class ColumnWiseExportTest : public AwkwardColumnsTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ColumnWiseExportTest, WritesWhatTheRowByRowExportWrites) {
    const ExportCase& c = GetParam();
    // Set before the table is built and kept until the test ends, so both exports turn instants
    // into text under the same zone.
    ZoneScope zone(c.zone);
    auto table = MakeTable(c.rows);
    ASSERT_TRUE(table);
    if (*c.whenFormat) table->FindColumn(kWhen)->SetDateTimeFormat(c.whenFormat);
    if (c.reopen) {
        // The id is read while the table is still held. The flush puts its content in the pod, and
        // the handle is dropped before the pod it came from is closed.
        const uint64_t id = table->TableObjectId();
        table->Flush(false);
        table.reset();
        Reopen();
        table = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(id, false));
        ASSERT_TRUE(table);
        // After a reopen the columns have to be loaded, since WriteByRows asks the table for its
        // loaded columns.
        table->LoadColumns({});
    }
    ExportOptions options;
    options.FileTypeCode = c.type;
    options.valueDelimiter = c.separator;
    options.header = "head\n";
    options.footer = "\nfoot";
    options.rowDelimiter = "\r\n";
    options.maxRowsPerFile = c.rowsPerFile;

    const std::string old = dir.File("old.out");
    WriteByRows(table.get(), old, options, c.workers);
    const std::string now = dir.File("new.out");
    ExportProgress progress;
    progress.workers = c.workers;
    Platform::Status failure;
    const uint64_t cells = table->SaveToFile(now, &options, ExportFileMode::CreateNew, &progress, &failure);
    ASSERT_TRUE(failure.IsOk()) << failure.Message();
    // The answer counts null cells too: 400 rows of twelve columns make 4800, however many of them
    // hold a value.
    EXPECT_EQ(cells, c.rows * Columns().size());
    EXPECT_EQ(progress.rowsDone.load(), static_cast<int64_t>(c.rows));

    const std::string oldText = ReadFile(old);
    // Header and footer together are ten characters and the marker for a missing file is nine, so
    // more than 20 shows that rows were written. Without this check two empty outputs would pass
    // as equal.
    ASSERT_GT(oldText.size(), 20u);
    EXPECT_EQ(ReadFile(now), oldText);
    // The first file keeps the plain name and the later ones get _2, _3 and so on. 400 rows at 150
    // a file make 400 / 150 + 1 = 3 files, so suffixes 2 and 3 are compared.
    for (int n = 2; c.rowsPerFile > 0 && n <= static_cast<int>(c.rows / c.rowsPerFile) + 1; ++n) {
        const std::string suffix = "_" + std::to_string(n) + ".out";
        EXPECT_EQ(ReadFile(dir.File("new" + suffix)), ReadFile(dir.File("old" + suffix))) << suffix;
    }
}

// The cases cross the five file types with one or more workers, date formats, zones with
// whole-hour and half-hour summer time, split files and 20000-row tables. The separators include
// an empty one and one of four characters.
const ExportCase kCases[] = {
    {"CommaOneWorker", 2, 400, ",", 1, "UTC", "", -1, false},
    {"CommaEightWorkers", 2, 400, ",", 8, "UTC", "", -1, false},
    {"SemicolonOwnDateFormat", 2, 400, ";", 4, "UTC", "dd.MM.yyyy hh:mm:ss.zzz", -1, false},
    {"TabQtOnlyDateFormat", 2, 300, "\t", 3, "UTC", "dddd d MMMM yyyy h:mm AP", -1, false},
    {"ZoneWithSummerTime", 2, 400, ",", 8, "CET-1CEST,M3.5.0,M10.5.0/3", "", -1, false},
    {"HalfHourZoneAfterReopen", 2, 400, ",", 8, "Australia/Lord_Howe", "yyyy-MM-dd H:m:s.z", -1, true},
    {"SplitFiles", 2, 400, ",", 8, "UTC", "", 150, false},
    {"SeveralChunks", 2, 20000, "|", 8, "America/New_York", "", -1, false},
    {"JsonLinesOneWorker", 4, 400, ",", 1, "UTC", "", -1, false},
    {"JsonLinesThreeWorkersOwnDateFormat", 4, 400, ",", 3, "UTC", "dd.MM.yyyy hh:mm:ss.zzz", -1, false},
    {"JsonLinesQtOnlyDateFormatAfterReopen", 4, 300, ",", 8, "CET-1CEST,M3.5.0,M10.5.0/3",
     "dddd d MMMM yyyy h:mm AP", -1, true},
    {"JsonLinesSplitFiles", 4, 400, ",", 8, "Australia/Lord_Howe", "", 150, false},
    {"JsonLinesSeveralChunks", 4, 20000, ",", 8, "America/New_York", "", -1, false},
    {"JsonArrayEightWorkers", 3, 400, ",", 8, "UTC", "", -1, false},
    {"JsonArraySplitFilesSeveralChunks", 3, 20000, ",", 3, "UTC", "", 7000, false},
    {"TextCommaJoinsWithBars", 1, 400, ",", 3, "UTC", "", -1, false},
    {"CustomTextLongSeparator", 8, 400, " :: ", 8, "UTC", "", 150, false},
    {"CustomTextNoSeparator", 8, 300, "", 1, "UTC", "", -1, false},
};

// The names go to the test framework unchanged, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnWiseExportTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed write stops a column-wise export on every worker: the failure is reported and
// the file keeps the header and whole rows only, as many as were counted done.
TEST_F(AwkwardColumnsTest, FailedWriteLeavesOnlyTheWholeRowsCounted) {
    // The whole output is written first without faults and serves as the yardstick. Each round
    // then exports the same table with a different write failing, and checks that what reached the
    // disk is a start of that output, cut at the end of a row.
    ZoneScope zone("UTC");
    auto table = MakeTable(20000);
    ASSERT_TRUE(table);
    ExportOptions options;
    options.FileTypeCode = 4;
    options.header = "head\n";
    options.footer = "\nfoot";
    options.rowDelimiter = "\r\n";
    const std::string old = dir.File("old.jsonl");
    WriteByRows(table.get(), old, options, 8);
    const std::string oldText = ReadFile(old);
    ASSERT_GT(oldText.size(), 1000000u) << "rows for several writes";
    bool rowsBeforeAFailure = false;
    // An early failure can come before any row is counted, a later one after some were. Each round
    // has its own FaultEnv and file, so one round leaves nothing behind for the next.
    for (const long failAt : {1L, 2L, 4L}) {
        SCOPED_TRACE(failAt);
        FaultEnv env;
        env.failWriteAt = failAt;
        env.failLaterWrites = true;
        const std::string path = dir.File("failed" + std::to_string(failAt) + ".jsonl");
        ExportProgress progress;
        progress.workers = 8;
        Platform::Status failure;
        table->SaveToFile(path, &options, ExportFileMode::CreateNew, &progress, &failure, &env);
        EXPECT_FALSE(failure.IsOk());
        const std::string text = ReadFile(path);
        ASSERT_LT(text.size(), oldText.size());
        EXPECT_EQ(oldText.compare(0, text.size(), text), 0) << "the file is a start of the whole output";
        const int64_t done = progress.rowsDone.load();
        // With no row counted, the file may hold the header or less, and there are no rows to
        // check.
        if (done == 0) {
            EXPECT_LE(text.size(), options.header.size());
            continue;
        }
        // JSON rows hold no raw line break: the rows written are the separators plus one.
        size_t separators = 0;
        // Neither the header nor the footer contains the two-character delimiter, so each hit
        // stands between two rows: three rows written show two hits.
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++separators;
        EXPECT_EQ(static_cast<int64_t>(separators) + 1, done);
        // The footer's write can be the one that fails.
        EXPECT_TRUE(oldText.compare(text.size(), 2, "\r\n") == 0 || text.size() + options.footer.size() == oldText.size())
            << "the file ends at the end of a row";
        rowsBeforeAFailure = true;
    }
    // Rounds without counted rows leave the loop body early. This makes sure that at least one
    // round went through the row checks.
    EXPECT_TRUE(rowsBeforeAFailure) << "a failure after whole rows were written";
}

// The stop flag is set before the call, so not one row may go out. The file is then header and
// footer alone for all five types, the JSON array included.
TEST_F(StoredPodTest, ColumnWiseExportStopsBeforeWritingWhenAsked) {
    auto table = std::dynamic_pointer_cast<Database::DBTable>(
        pod->CreateDBTable("Small", Columns(), Database::TableSizeClasses::Small, nullptr));
    ASSERT_TRUE(table);
    for (uint64_t key = 1; key <= 10; ++key) ASSERT_TRUE(table->AddKey(key));
    for (const int32_t type : {1, 2, 3, 4, 8}) {
        SCOPED_TRACE(type);
        ExportOptions options;
        options.FileTypeCode = type;
        options.header = "H";
        options.footer = "F";
        ExportProgress stopped;
        stopped.stop = true;
        const std::string path = dir.File("stopped" + std::to_string(type) + ".out");
        EXPECT_EQ(table->SaveToFile(path, &options, ExportFileMode::CreateNew, &stopped), 0u);
        EXPECT_EQ(stopped.rowsDone.load(), 0);
        EXPECT_EQ(ReadFile(path), "HF") << "a stopped export still closes its file with the footer";
    }
}

// Keys that stand twice, and formats other than text, CSV and JSON, are left to the row
// path before anything is written; no keys are no rows.
TEST_F(StoredPodTest, ColumnWiseExportLeavesRepeatedKeysToTheRowPath) {
    auto table = std::dynamic_pointer_cast<Database::DBTable>(
        pod->CreateDBTable("Small", Columns(), Database::TableSizeClasses::Small, nullptr));
    ASSERT_TRUE(table);
    for (uint64_t key = 1; key <= 3; ++key) {
        ASSERT_TRUE(table->AddKey(key));
        Value v = Value::FromText("k" + std::to_string(key), DataType::STRING);
        v.MutableKeys() = {key};
        ASSERT_TRUE(table->FindColumn(kText)->AddValue(&v, false, true));
    }
    std::vector<TagColumn*> columns;
    table->GetLoadedColumnsInOrder(&columns);
    // Only Text is exported although columns holds all the loaded ones.
    const std::vector<Database::ExportColumn> exportColumns = Database::MakeExportColumns({{kText, "Text"}});
    const std::vector<uint64_t> keys = {2, 1, 2};
    for (const int32_t type : {2, 4}) {
        ExportOptions options;
        options.FileTypeCode = type;
        Database::ExportFileWriter writer(dir.File("repeated" + std::to_string(type) + ".out"), "", "", "\n",
                                          Database::RowsPerFileOf(options), &options, false, ExportFileMode::CreateNew);
        // The answer is an optional: empty means the keys or the format were not taken on, a
        // number means the export was done. The repeated key 2 has to be noticed before the first
        // row is written, or the caller's row-by-row run would write into a file already begun.
        EXPECT_FALSE(Database::ExportByColumns(keys, columns, exportColumns, "", options, &writer, nullptr));
        EXPECT_EQ(writer.RowCount(), 0u) << "nothing written before the caller goes row by row";
    }
    ExportOptions lines;
    lines.FileTypeCode = 4;
    Database::ExportFileWriter none(dir.File("none.out"), "", "", "\n", Database::RowsPerFileOf(lines), &lines, false,
                                    ExportFileMode::CreateNew);
    // Compared with an optional holding 0, since an empty optional would tell the caller to start
    // over row by row.
    EXPECT_EQ(Database::ExportByColumns({}, columns, exportColumns, "", lines, &none, nullptr), std::optional<uint64_t>(0))
        << "no rows: nothing to do";
    EXPECT_EQ(none.RowCount(), 0u);
    ExportOptions xml;
    xml.FileTypeCode = 5;
    Database::ExportFileWriter writer(dir.File("xml.out"), "", "", "\n", Database::RowsPerFileOf(xml), &xml, true,
                                      ExportFileMode::CreateNew);
    EXPECT_FALSE(Database::ExportByColumns({1, 2, 3}, columns, exportColumns, "", xml, &writer, nullptr))
        << "XML is written row by row";
}

}  // namespace

}  // namespace
}  // namespace ColumnWiseExportTestFile
