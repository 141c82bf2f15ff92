// A read-failure sweep over a small stored pod: for each operation a user can start, a
// clean run counts its reads and gives the answer; then each read in turn fails, once or
// from there on. The operation must answer as the clean run did or fail with the medium's
// reason, nothing else. With reads working again, in the same process, the operation
// answers again (or fails with the reason), rows still go in, and after a flush and a clean
// reopen the pod and the table pass their checks and hold every row the program said it
// stored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportOptions.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/FileObjectSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/TransformationSpec.h"
#include "engine/values/ValueList.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace ReadFailureSweepTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;
using Database::RowBatch;

namespace {

constexpr int64_t kRows = 3000;
enum SweepColumn : uint32_t { kId = 1, kName = 2, kHalf = 3, kPrice = 4 };
constexpr uint32_t kShelfTag = 0x70001;
// Ids of rows inserted during a run: each insert takes a fresh range.
constexpr int64_t kInsertedIds = 1000000;
constexpr int64_t kIdsPerInsert = 10000;

std::vector<ColumnRecord> Columns() {
    return {Column(kId, DataType::INTEGER, "Id"), Column(kName, DataType::STRING, "Name"),
            Column(kHalf, DataType::DOUBLE, "Half"), Column(kPrice, DataType::CURRENCY, "Price")};
}

// The cell of the row whose Id is id: every row holds all four.
Value CellOf(uint32_t column, int64_t id) {
    switch (column) {
    case kId: return Value::FromInt64(id, DataType::INTEGER);
    case kName: return Value::FromText("name " + std::to_string(id % 9), DataType::STRING);
    case kHalf: return Value::FromDouble(static_cast<double>(id) / 2.0, DataType::DOUBLE);
    default: return Value::FromInt64((id % 7) * 125, DataType::CURRENCY);
    }
}

FilterCondition Condition(uint32_t column, CompareOp op, const std::string& literal,
                          const std::vector<ColumnRecord>& columns = Columns()) {
    const ColumnId id = columns[column - 1].Id();
    FilterCondition c = FilterCondition::FromColumn(0, static_cast<int32_t>(column), &id, nullptr, 0,
                                                    static_cast<uint8_t>(op), 0);
    c.SetLiteralFromText(literal, FilterCondition::kDefaultDateFormat);
    return c;
}

bool IsMediumFailure(const Platform::Status& s) {
    return s.Kind() == Platform::ErrorKind::IOError && s.Message().find("Cannot read") != std::string::npos;
}

// A sparse copy of a pod file: the medium is large and mostly holes.
bool CopySparse(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = out >= 0;
    const off_t size = ::lseek(in, 0, SEEK_END);
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0; ok && at < size;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) break;
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        for (off_t p = data; ok && p < hole;) {
            const ssize_t n = ::pread(in, buffer.data(), static_cast<size_t>(std::min<off_t>(hole - p, buffer.size())), p);
            ok = n > 0 && ::pwrite(out, buffer.data(), static_cast<size_t>(n), p) == n;
            p += n > 0 ? n : 0;
        }
        at = hole;
    }
    ok = ok && ::ftruncate(out, size) == 0;
    ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

// What an operation answered: a text that holds the whole answer, and why it failed.
struct Answer {
    std::string text;
    Platform::Status failure;
};

// The answer as a finding shows it: a failure's message, or the text from a little before
// where it parts from other.
std::string Describe(const Answer& a, const std::string& other) {
    if (!a.failure.IsOk()) return "failure '" + a.failure.Message() + "'";
    size_t at = 0;
    while (at < a.text.size() && at < other.size() && a.text[at] == other[at]) ++at;
    const size_t from = at > 40 ? at - 40 : 0;
    return "'" + std::string(from ? "..." : "") + a.text.substr(from, 120) + "'";
}

// Row keys as one text, in the set's order.
std::string KeysText(const std::vector<uint64_t>& keys) {
    uint64_t hash = 1469598103934665603ull;
    for (uint64_t k : keys) hash = (hash ^ k) * 1099511628211ull;
    return std::to_string(keys.size()) + " rows #" + std::to_string(hash);
}

// The stored pod every run starts from, made once per process.
struct StoredPod {
    TempFolder dir;
    std::string file;
    VorletID table = 0, query = 0, fileObject = 0, otherFile = 0;
    std::unique_ptr<Value> shownName;  // the Name cell of the row with Id 3, as the grid read it
};

// Rows with Ids first.., as the table load inserts them (columns loaded first, one batch);
// the Ids the insert said it stored go to stored.
uint32_t InsertIds(DBTable& table, int64_t first, int64_t count, std::vector<int64_t>* stored) {
    std::vector<std::unique_ptr<Value>> values;
    RowBatch batch;
    for (int64_t id = first; id < first + count; ++id) {
        for (uint32_t c = kId; c <= kPrice; ++c) {
            values.push_back(std::make_unique<Value>(CellOf(c, id)));
            batch.Add(static_cast<int32_t>(c), values.back().get());
        }
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<uint64_t> keys;
    std::vector<uint8_t> answers;
    const uint32_t n = table.InsertRows(batch, &context, &keys, &answers);
    for (int64_t i = 0; i < count; ++i) {
        if (static_cast<size_t>(i) < answers.size() && answers[static_cast<size_t>(i)] != 0)
            stored->push_back(first + i);
    }
    return n;
}

const StoredPod& Stored() {
    static const std::unique_ptr<StoredPod> made = [] {
        auto s = std::make_unique<StoredPod>();
        s->file = s->dir.File("pristine.vb");
        PodDescription d = DescribePod(PodStorageKinds::File, s->dir);
        d.path = s->file;
        auto pod = OpenPod(d);
        if (!pod) return s;
        auto table = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("Sweep", Columns(), Database::TableSizeClasses::Small, nullptr));
        if (!table) return s;
        std::vector<int64_t> stored;
        InsertIds(*table, 1, kRows, &stored);
        s->table = table->TableObjectId();
        {
            DBQuery whole(nullptr, 0, Columns(), 0);
            whole.SetCurrentFilter(0);
            std::unique_ptr<DBResultSet> shown = table->CreateResultSet(&whole);
            for (uint32_t row = 0; shown && row < 9 && !s->shownName; ++row)
                if (std::unique_ptr<Value> v = shown->GetValueAt(kName, row); v && v->ToText(nullptr) == "name 3")
                    s->shownName = std::move(v);
        }
        {
            DBQuery query(pod.get(), s->table, {}, 0);
            s->query = query.GetQueryId();
            query.SetName("Threes", false);
            const ColumnId nameId = Columns()[kName - 1].Id();
            query.AddFilter(kName, &nameId);
            query.UpdateCondition(1, Condition(kName, CompareOp::Equals, "name 3"));
            query.SetSelectedColumns({kId, kName, kPrice});
        }
        pod->AddTagDefinition("Shelf", (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kShelfTag, true);
        s->fileObject = StoreFileObject(*pod, std::string(9000, 'f'));
        s->otherFile = StoreFileObject(*pod, "other");
        Value a = Value::FromText("shelf A", DataType::STRING);
        Value b = Value::FromText("shelf B", DataType::STRING);
        pod->SetTagValue(s->fileObject, kShelfTag, &a);
        pod->SetTagValue(s->table, kShelfTag, &a);
        pod->SetTagValue(s->otherFile, kShelfTag, &b);
        table.reset();
        pod->Flush(false);
        return s;
    }();
    return *made;
}

// One run: a fresh copy of the stored pod over a medium that can refuse reads, and what
// the operation works on, reached as the databases tab reaches it.
struct World {
    TempFolder dir;
    PodDescription description;
    FaultEnv env;
    std::unique_ptr<Pod> pod;
    std::shared_ptr<DBTable> table;
    std::shared_ptr<DBResultSet> set;  // the table's rows, as a double click on the table shows them
    std::vector<int64_t> storedIds;    // inserted rows the program said it stored
    std::set<int64_t> triedIds;        // every inserted row asked for
    int round = 0;
    int64_t nextInsert = kInsertedIds;

    VorletID tableId;  // the table OpenTable opens

    explicit World(const std::string& source = Stored().file, VorletID tableToOpen = Stored().table)
        : tableId(tableToOpen) {
        description = DescribePod(PodStorageKinds::File, dir);
        CopySparse(source, description.path);
    }
    Platform::Status OpenPodOnMedium() {
        pod = std::make_unique<Pod>(description, 0, 0, 1, nullptr, &env);
        if (pod->Open()) return Platform::Status();
        Platform::Status why = pod->OpenFailure();
        pod.reset();
        return why;
    }
    // Opens the table as the tab does; why the table did not open when it did not.
    Platform::Status OpenTable() {
        Platform::Status why;
        table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(tableId, true, &why));
        return why;
    }
    // The whole table as the tab's double click makes it: a transient query of every column.
    std::unique_ptr<DBResultSet> WholeSet() {
        std::vector<ColumnRecord> columns;
        table->GetColumnRecords(columns);
        DBQuery query(nullptr, 0, columns, 0);
        query.SetName(table->Name(), true);
        query.SetSourceTableName(table->Name());
        query.SetCurrentFilter(0);
        return table->CreateResultSet(&query);
    }
    uint32_t Insert(int64_t count) {
        const int64_t first = nextInsert;
        nextInsert += kIdsPerInsert;
        for (int64_t id = first; id < first + count; ++id) triedIds.insert(id);
        return InsertIds(*table, first, count, &storedIds);
    }
};

// Where an operation starts: nothing open; the pod open; the table too; its rows listed
// (a double click on the table), their cells not read yet.
enum class Ready { Nothing, Pod, Table, Set };

struct Operation {
    const char* name;
    Ready ready;
    std::function<Answer(World&)> run;
    bool everyRead = false;  // fail every read, not only the first 64 and a spread
    long spread = 16;        // reads failed past the first 64, evenly apart
};

Answer FilterRows(World& w, FilterCondition c) {
    std::unique_ptr<DBResultSet> child = w.set->CreateFromFilter(&c, false);
    return {KeysText(child->RowKeys()), child->ReadFailure()};
}

Operation FirstQuery(const char* name, uint32_t column, CompareOp op, const char* literal) {
    return {name, Ready::Set,
            [=](World& w) { return FilterRows(w, Condition(column, op, literal)); }};
}

// The objects the pod lists once open: every entry of the object tables, and the tables
// as the databases tab lists them (name, columns, rows).
Answer OpenAndList(World& w) {
    if (!w.pod) {
        Platform::Status why = w.OpenPodOnMedium();
        if (!why.IsOk()) return {"", why};
    }
    std::ostringstream text;
    for (VorletClass c : {VorletClasses::Public, VorletClasses::Private, VorletClasses::SemiPrivate}) {
        QueryCursor cursor;
        cursor.limit = 0xFFFFFFFF;
        cursor.vorletClass = c;
        std::vector<VorletRecord> records;
        Platform::Status why;
        w.pod->QueryVorletRecords(&cursor, records, nullptr, nullptr, &why);
        if (!why.IsOk()) return {"", why};
        std::sort(records.begin(), records.end(), [](const VorletRecord& a, const VorletRecord& b) { return a.id < b.id; });
        for (const VorletRecord& r : records) text << r.id << ':' << r.type << '/' << r.subtype << ' ';
    }
    std::vector<VorletRecord> tables;
    w.pod->ListSets(tables, SetSubtypes::DBTable);
    for (const VorletRecord& r : tables) {
        std::unique_ptr<Vorlet::Vorlet> object = w.pod->GetVorlet(r.id, 0, 0);
        auto* t = dynamic_cast<Vorlet::DBTableVorlet*>(object.get());
        if (!t) continue;
        std::string name;
        t->GetTableName(name);
        if (!t->NameReadFailure().IsOk()) return {"", t->NameReadFailure()};
        if (!t->ColumnsReadFailure().IsOk()) return {"", t->ColumnsReadFailure()};
        text << '[' << name << ' ' << t->Columns().size() << ' ' << t->GetRowCount() << ']';
    }
    return {text.str(), Platform::Status()};
}

Answer StoredQuery(World& w) {
    DBQuery query(w.pod.get(), w.table->TableObjectId(), {}, Stored().query);
    query.SetSourceTableName(w.table->Name());
    query.SetCurrentFilter(0);
    std::unique_ptr<DBResultSet> set = w.table->CreateResultSet(&query);
    if (!query.LoadFailure().IsOk()) return {"", query.LoadFailure()};
    if (!set) return {"no set", Platform::Status()};
    return {KeysText(set->RowKeys()) + " columns " + std::to_string(set->ColumnCount()), set->ReadFailure()};
}

Answer RowCount(World& w) {
    const Platform::Status why = w.OpenTable();
    if (!w.table) return {"the table did not open", why};
    std::unique_ptr<DBResultSet> set = w.WholeSet();
    if (!set) return {"no set", Platform::Status()};
    return {std::to_string(w.table->RowCount()) + " / " + std::to_string(set->RowCount()), set->ReadFailure()};
}

Answer Aggregate(World& w) {
    Answer a;
    Value sum, average;
    w.set->ComputeFormula(kHalf, 0, &sum, &a.failure);
    if (!a.failure.IsOk()) return a;
    w.set->ComputeFormula(kPrice, 1, &average, &a.failure);
    a.text = sum.ToText(nullptr) + " " + average.ToText(nullptr);
    return a;
}

// Names by prices: the count of rows holding both, as the pane's "Pivot Table" makes it.
Answer PivotCounts(World& w) {
    std::vector<std::unique_ptr<Value>> rowValues, pivotValues;
    Platform::Status why;
    w.set->GetColumnValues(kName, &rowValues, true, &why);
    if (!why.IsOk()) return {"", why};
    w.set->GetColumnValues(kPrice, &pivotValues, true, &why);
    if (!why.IsOk()) return {"", why};
    for (auto* values : {&rowValues, &pivotValues})
        for (auto& v : *values) std::sort(v->MutableKeys().begin(), v->MutableKeys().end());
    if (rowValues.empty() || pivotValues.empty()) return {"no values", Platform::Status()};
    std::unique_ptr<DBResultSet> pivot =
        DBResultSet::CreateFromPivot(w.set, true, "Name", Columns()[kName - 1].Id(), &rowValues, &pivotValues, 0, "",
                                     nullptr, nullptr, nullptr);
    if (!pivot) return {"no pivot", Platform::Status()};
    // Rows and columns come in the values' stored order, which a reload may change: each row
    // is compared as its named cells, the rows as a set.
    std::vector<std::string> rows;
    for (uint32_t row = 0; row < pivot->RowCount(); ++row) {
        std::vector<std::string> cells;
        for (uint16_t p = 0; p < pivot->ColumnCount(); ++p) {
            std::string name, cell;
            pivot->GetColumnName(&name, pivot->GetColumnNumber(p));
            pivot->GetValueTextAt(&cell, pivot->GetColumnNumber(p), row);
            cells.push_back(name + "=" + cell);
        }
        std::sort(cells.begin(), cells.end());
        std::string text;
        for (const std::string& cell : cells) text += cell + ",";
        rows.push_back(text + ";");
    }
    std::sort(rows.begin(), rows.end());
    std::string text;
    for (const std::string& row : rows) text += row;
    return {text, Platform::Status()};
}

// The rows of a cell's value, as a double click on the cell asks for them: the cell was
// shown earlier, and its column's blocks have left memory since.
Answer KeysOfValue(World& w) {
    Value v(*Stored().shownName);
    Platform::Status why;
    const bool found = w.set->GetKeysOfValue(kName, &v, true, &why);
    std::vector<uint64_t> keys = v.Keys();
    std::sort(keys.begin(), keys.end());
    return {(found ? "found " : "none ") + KeysText(keys), why};
}

// A window of the grid: each column's cells of 200 rows, as the grid fetches them.
Answer RowCells(World& w) {
    std::vector<std::pair<TagColumn*, TagColumn::ReadMark>> marks;
    for (uint32_t c = kId; c <= kPrice; ++c) {
        if (TagColumn* column = w.set->FindColumn(static_cast<int>(c))) marks.emplace_back(column, column->TakeReadMark());
    }
    std::string text;
    for (uint32_t c = kId; c <= kPrice; ++c) {
        std::vector<DBResultSet::RowCell> cells;
        const uint32_t n = w.set->GetRowCells(static_cast<int>(c), 1000, 200, true, &cells);
        std::vector<std::string> texts;
        w.set->GetValueTexts(static_cast<int>(c), cells, &texts);
        text += std::to_string(n) + ":";
        for (size_t i = 0; i < texts.size(); ++i) text += texts[i] + "x" + std::to_string(cells[i].valueCount) + ",";
    }
    Answer a{text, Platform::Status()};
    for (const auto& [column, mark] : marks) {
        if (a.failure.IsOk()) a.failure = column->ReadFailureSince(mark);
    }
    return a;
}

Answer CsvExport(World& w) {
    ExportOptions options;
    options.FileTypeCode = 2;
    const std::string file = w.dir.File("export" + std::to_string(w.round) + ".csv");
    Database::ExportProgress progress;
    Answer a;
    const uint64_t visited =
        w.table->SaveToFile(file, &options, Database::ExportFileMode::CreateNew, &progress, &a.failure);
    if (!a.failure.IsOk()) return a;
    std::ifstream in(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char ch : content) hash = (hash ^ ch) * 1099511628211ull;
    a.text = std::to_string(visited) + " " + std::to_string(content.size()) + " #" + std::to_string(hash);
    return a;
}

// Rows as the table load stores them: the columns loaded, then one batch.
Answer InsertThousand(World& w) {
    if (!w.table->LoadColumns({})) return {"columns did not load", w.table->UnloadedColumnFailure()};
    std::vector<std::pair<TagColumn*, TagColumn::ReadMark>> marks;
    for (uint32_t c = kId; c <= kPrice; ++c) {
        if (TagColumn* column = w.table->FindColumn(c)) marks.emplace_back(column, column->TakeReadMark());
    }
    Answer a{"stored " + std::to_string(w.Insert(1000)), Platform::Status()};
    for (const auto& [column, mark] : marks) {
        if (a.failure.IsOk()) a.failure = column->ReadFailureSince(mark);
    }
    return a;
}

Answer TagLookup(World& w) {
    Value v = Value::FromText("shelf A", DataType::STRING);
    std::vector<VorletID> found;
    Platform::Status why;
    w.pod->GetKeysWithTagValue(kShelfTag, found, &v, &why);
    std::sort(found.begin(), found.end());
    std::string text;
    for (VorletID id : found) text += std::to_string(id) + " ";
    return {text, why};
}

const Operation kOperations[] = {
    // Each run opens the pod afresh: a narrower spread, still through the tag load and
    // the table objects' reads near the end.
    {"OpenAndList", Ready::Nothing, OpenAndList, false, 8},
    FirstQuery("IdEquals", kId, CompareOp::Equals, "1234"),
    FirstQuery("IdRange", kId, CompareOp::LessThan, "2000"),
    FirstQuery("IdIn", kId, CompareOp::In, "10,20,30,2999"),
    FirstQuery("NameEquals", kName, CompareOp::Equals, "name 3"),
    FirstQuery("NameRange", kName, CompareOp::LessThan, "name 4"),
    FirstQuery("NameIn", kName, CompareOp::In, "name 1,name 7"),
    FirstQuery("HalfEquals", kHalf, CompareOp::Equals, "600.5"),
    FirstQuery("HalfRange", kHalf, CompareOp::LessThan, "1000"),
    FirstQuery("HalfIn", kHalf, CompareOp::In, "1.5,2,700"),
    FirstQuery("PriceEquals", kPrice, CompareOp::Equals, "2.50"),
    FirstQuery("PriceRange", kPrice, CompareOp::LessThan, "5"),
    FirstQuery("PriceIn", kPrice, CompareOp::In, "0,7.50"),
    // Every read: those of the query's own objects (members, selection, filters) among them.
    {"StoredQuery", Ready::Table, StoredQuery, true},
    {"RowCount", Ready::Pod, RowCount},
    {"Aggregate", Ready::Set, Aggregate},
    {"PivotCounts", Ready::Set, PivotCounts},
    {"KeysOfValue", Ready::Set, KeysOfValue},
    {"RowCells", Ready::Set, RowCells},
    {"CsvExport", Ready::Table, CsvExport},
    {"InsertThousand", Ready::Table, InsertThousand},
    {"TagLookup", Ready::Pod, TagLookup},
};

// Brings the world to where the operation starts, every read working.
::testing::AssertionResult Prepare(World& w, Ready ready) {
    if (ready == Ready::Nothing) return ::testing::AssertionSuccess();
    const Platform::Status why = w.OpenPodOnMedium();
    if (!why.IsOk()) return ::testing::AssertionFailure() << "the pod did not open: " << why.Message();
    if (ready == Ready::Pod) return ::testing::AssertionSuccess();
    w.OpenTable();
    if (!w.table) return ::testing::AssertionFailure() << "the table did not open";
    if (ready == Ready::Table) return ::testing::AssertionSuccess();
    w.set = w.WholeSet();
    if (!w.set || !w.set->ReadFailure().IsOk()) return ::testing::AssertionFailure() << "the table's rows did not show";
    return ::testing::AssertionSuccess();
}

// The rows of the reopened table: each inserted row the program said it stored, each row
// of the stored pod, every cell as stored; rows of inserts not reported stored may be
// there with the cells they kept. Then the stored query answers over what is there.
void CheckContents(Pod& pod, const World& w, std::vector<std::string>* findings) {
    auto table = std::dynamic_pointer_cast<DBTable>(pod.GetDBTable(Stored().table, true));
    if (!table) return findings->push_back("the table did not open after a clean reopen");
    IntegrityReport report;
    if (!table->CheckIntegrity(&report)) findings->push_back("table check:" + report.text);
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    DBQuery whole(nullptr, 0, columns, 0);
    whole.SetCurrentFilter(0);
    std::unique_ptr<DBResultSet> set = table->CreateResultSet(&whole);
    if (!set || !set->ReadFailure().IsOk()) return findings->push_back("the table's rows did not show after a reopen");
    std::vector<std::vector<DBResultSet::RowCell>> cells(kPrice + 1);
    for (uint32_t c = kId; c <= kPrice; ++c) set->GetRowCells(static_cast<int>(c), 0, set->RowCount(), true, &cells[c]);
    std::set<int64_t> wanted(w.storedIds.begin(), w.storedIds.end());
    for (int64_t id = 1; id <= kRows; ++id) wanted.insert(id);
    // A row of an insert that failed may keep the cells it stored (the rest refused): such a
    // row may lack cells, never hold a wrong one.
    const size_t unreported = w.triedIds.size() - w.storedIds.size();
    std::map<int64_t, int> seen;
    uint32_t wrongCells = 0, noId = 0, threes = 0;
    for (uint32_t row = 0; row < set->RowCount(); ++row) {
        const DBResultSet::RowCell& nameCell = cells[kName][row];
        threes += nameCell.value && nameCell.value->ToText(nullptr) == "name 3" ? 1 : 0;
        const DBResultSet::RowCell& idCell = cells[kId][row];
        if (!idCell.value) {
            ++noId;
            continue;
        }
        const int64_t id = idCell.value->ToInt64();
        ++seen[id];
        const bool whole = wanted.count(id) != 0;
        for (uint32_t c = kName; c <= kPrice; ++c) {
            const DBResultSet::RowCell& cell = cells[c][row];
            if (!cell.value && !whole) continue;
            if (!cell.value || cell.valueCount != 1 || cell.value->ToText(nullptr) != CellOf(c, id).ToText(nullptr))
                ++wrongCells;
        }
    }
    uint32_t missing = 0, twice = 0, strangers = 0;
    for (int64_t id : wanted) missing += seen.count(id) ? 0 : 1;
    for (const auto& [id, times] : seen) {
        twice += times > 1 ? 1 : 0;
        strangers += (id >= 1 && id <= kRows) || w.triedIds.count(id) ? 0 : 1;
    }
    if (noId > unreported || wrongCells || missing || twice || strangers) {
        findings->push_back("after a reopen " + std::to_string(set->RowCount()) + " rows: " + std::to_string(missing) +
                            " stored rows missing, " + std::to_string(wrongCells) + " wrong cells, " +
                            std::to_string(noId) + " rows without an Id, " + std::to_string(twice) + " Ids twice, " +
                            std::to_string(strangers) + " unknown Ids");
    }
    DBQuery query(&pod, table->TableObjectId(), {}, Stored().query);
    query.SetCurrentFilter(0);
    std::unique_ptr<DBResultSet> threesSet = table->CreateResultSet(&query);
    if (!threesSet || threesSet->RowCount() != threes || !threesSet->ReadFailure().IsOk())
        findings->push_back("after a reopen the stored query answers " +
                            std::to_string(threesSet ? threesSet->RowCount() : 0) + " of " + std::to_string(threes));
}

// A run of the operation with reads failing from the fault on (failAt 0: none); the
// answer, and what went wrong against the control (none when control is null).
Answer RunOnce(const Operation& op, long failAt, bool fromThereOn, const Answer* control, long* reads,
               std::vector<std::string>* findings) {
    World w;
    const ::testing::AssertionResult ready = Prepare(w, op.ready);
    if (!ready) {
        findings->push_back(std::string("not ready: ") + ready.message());
        return {};
    }
    const long before = w.env.reads.load();
    w.env.failLaterReads = fromThereOn;
    w.env.failReadAt = failAt == 0 ? 0 : before + failAt;
    const Answer answer = op.run(w);
    w.env.failReadAt = 0;
    w.env.failLaterReads = false;
    if (reads) *reads = w.env.reads.load() - before;
    if (!control) return answer;
    auto judge = [&](const char* when, const Answer& a) {
        if (a.failure.IsOk() ? a.text == control->text : IsMediumFailure(a.failure)) return;
        findings->push_back(std::string(when) + " answered " + Describe(a, control->text) + ", not " +
                            Describe(*control, a.text));
    };
    judge("under the fault", answer);

    // Reads work again, in the same process.
    w.round = 1;
    if (op.ready != Ready::Nothing && !w.table && w.pod) w.OpenTable();
    if (op.ready == Ready::Set && w.table && !w.set) w.set = w.WholeSet();
    if (op.ready == Ready::Nothing || w.pod) judge("once reads worked", op.run(w));
    if (!w.pod && !w.OpenPodOnMedium().IsOk()) {
        findings->push_back("the pod did not open once reads worked");
        return answer;
    }
    if (!w.table) w.OpenTable();
    if (!w.table) {
        findings->push_back("the table did not open once reads worked");
    } else if (!w.table->LoadColumns({})) {
        findings->push_back("the columns did not load once reads worked");
    } else if (const uint32_t n = w.Insert(20); n != 20) {
        findings->push_back("an insert once reads worked stored " + std::to_string(n) + " of 20 rows");
    }
    w.set.reset();
    w.table.reset();
    w.pod->Flush(false);
    if (!w.pod->LastFailure().IsOk()) findings->push_back("flush: " + w.pod->LastFailure().Message());
    w.pod.reset();

    auto pod = OpenPod(w.description);
    if (!pod) return findings->push_back("the pod did not open cleanly"), answer;
    IntegrityReport report;
    if (!pod->CheckIntegrity(&report)) findings->push_back("pod check:" + report.text);
    CheckContents(*pod, w, findings);
    return answer;
}

// Reads to fail: each of the first 64 (every one, for an operation that asks), then a
// spread over the rest.
std::vector<long> ReadsToFail(long reads, bool everyRead, long spread) {
    std::set<long> out;
    for (long n = 1; n <= (everyRead ? reads : std::min<long>(reads, 64)); ++n) out.insert(n);
    if (reads > 64) {
        for (long i = 1; i <= spread; ++i) out.insert(64 + (reads - 64) * i / spread);
    }
    return {out.begin(), out.end()};
}

class ReadFailureSweep : public ::testing::TestWithParam<Operation> {};

}  // namespace

TEST_P(ReadFailureSweep, AnswersInFullOrFailsWithTheReasonAndLeavesTheTableWhole) {
    const Operation& op = GetParam();
    ASSERT_TRUE(Stored().query != 0 && Stored().shownName) << "the stored pod was not made";
    std::vector<std::string> findings;
    long reads = 0;
    const Answer control = RunOnce(op, 0, false, nullptr, &reads, &findings);
    ASSERT_TRUE(findings.empty()) << findings.front();
    ASSERT_TRUE(control.failure.IsOk()) << control.failure.Message();
    ASSERT_GT(reads, 0) << "the operation reads nothing: the case misses its point";
    std::vector<std::string> report;
    for (long n : ReadsToFail(reads, op.everyRead, op.spread)) {
        for (bool fromThereOn : {false, true}) {
            findings.clear();
            RunOnce(op, n, fromThereOn, &control, nullptr, &findings);
            for (const std::string& f : findings)
                report.push_back("read " + std::to_string(n) + (fromThereOn ? " on: " : " once: ") + f);
        }
    }
    std::string text;
    for (size_t i = 0; i < report.size() && i < 40; ++i) text += "\n  " + report[i];
    EXPECT_TRUE(report.empty()) << op.name << ", " << reads << " reads, control " << Describe(control, "") << ": "
                                << report.size() << " findings" << text;
}

INSTANTIATE_TEST_SUITE_P(Operations, ReadFailureSweep, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// ---- The write-failure sweep: the same medium under the program's writes. A write that
// fails reports the medium's reason and leaves the pod exactly as it was; one that answers
// success leaves what a clean run leaves. Either way, after a flush and a clean reopen, the
// pod and every table pass their checks.
namespace {

enum WideColumn : uint32_t { kWideId = 1, kWideName = 2, kWideGroup = 3, kWideNote = 4 };
constexpr int64_t kWideRows = 4000;
// A name the column holds, stored late: a search for it walks the values blocks before it.
const char* const kHeldName = "v3997";
constexpr uint64_t kSha1Tag = 0x200060002ULL;
// Transformation::Prefix: its header brings Qt's keywords into the files built with this one.
constexpr uint32_t kPrefixTransformation = 14;
constexpr uint64_t kShelfTagId = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kShelfTag;

std::vector<ColumnRecord> WideColumns() {
    return {Column(kWideId, DataType::INTEGER, "Id"), Column(kWideName, DataType::STRING, "Name"),
            Column(kWideGroup, DataType::STRING, "Group"), Column(kWideNote, DataType::STRING, "Note")};
}

Value WideText(const std::string& text) { return Value::FromText(text, DataType::STRING); }

// Rows as the table load stores them; odd Ids have no Note.
void InsertWide(DBTable& table, int64_t first, int64_t count) {
    std::vector<std::unique_ptr<Value>> values;
    RowBatch batch;
    for (int64_t id = first; id < first + count; ++id) {
        auto add = [&](uint32_t column, Value v) {
            values.push_back(std::make_unique<Value>(std::move(v)));
            batch.Add(static_cast<int32_t>(column), values.back().get());
        };
        add(kWideId, Value::FromInt64(id, DataType::INTEGER));
        add(kWideName, WideText("v" + std::to_string(id)));
        add(kWideGroup, WideText("g" + std::to_string(id % 10)));
        if (id % 2 == 0) add(kWideNote, WideText("n" + std::to_string(id % 50)));
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<uint64_t> keys;
    std::vector<uint8_t> answers;
    table.InsertRows(batch, &context, &keys, &answers);
}

// The pod the writes start from: a table of many distinct names (Wide) with a stored
// query, a small table of the same columns (Archive), a file object with a name, a digest
// and a shelf, another with a shelf; and an empty second pod.
struct WritePod {
    TempFolder dir;
    std::string file, targetFile;
    VorletID wide = 0, archive = 0, fileObject = 0;
    uint64_t keyOf5 = 0;                           // the row with Id 5
    std::unique_ptr<Value> shownName, shownGroup;  // its Name (v5) and Group (g5) as the grid read them
};

const WritePod& StoredForWrites() {
    static const std::unique_ptr<WritePod> made = [] {
        auto s = std::make_unique<WritePod>();
        s->file = s->dir.File("writes.vb");
        s->targetFile = s->dir.File("target.vb");
        PodDescription d = DescribePod(PodStorageKinds::File, s->dir);
        d.path = s->file;
        auto pod = OpenPod(d);
        if (!pod) return s;
        for (auto [name, id, rows] : {std::tuple<const char*, VorletID*, int64_t>{"Wide", &s->wide, kWideRows},
                                      {"Archive", &s->archive, 50}}) {
            auto table = std::dynamic_pointer_cast<DBTable>(
                pod->CreateDBTable(name, WideColumns(), Database::TableSizeClasses::Small, nullptr));
            if (!table) return s;
            InsertWide(*table, rows == kWideRows ? 1 : 9001, rows);
            *id = table->TableObjectId();
        }
        {
            auto table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(s->wide, true));
            DBQuery whole(nullptr, 0, WideColumns(), 0);
            whole.SetCurrentFilter(0);
            std::unique_ptr<DBResultSet> shown = table ? table->CreateResultSet(&whole) : nullptr;
            for (uint32_t row = 0; shown && row < 9 && !s->shownName; ++row) {
                std::unique_ptr<Value> name = shown->GetValueAt(kWideName, row);
                if (!name || name->ToText(nullptr) != "v5") continue;
                s->keyOf5 = shown->RowKeys()[row];
                s->shownGroup = shown->GetValueAt(kWideGroup, row);
                s->shownName = std::move(name);
            }
            DBQuery query(pod.get(), s->wide, {}, 0);
            query.SetName("Threes", false);
            const ColumnId groupId = WideColumns()[kWideGroup - 1].Id();
            query.AddFilter(kWideGroup, &groupId);
            query.UpdateCondition(1, Condition(kWideGroup, CompareOp::Equals, "g3", WideColumns()));
        }
        pod->AddTagDefinition("Shelf", kShelfTagId, true);
        s->fileObject = StoreFileObject(*pod, std::string(9000, 'f'));
        const VorletID other = StoreFileObject(*pod, "other");
        pod->SetVorletName(s->fileObject, "Report", false);
        Value a = WideText("shelf A"), b = WideText("shelf B"), digest = WideText("digest-1");
        pod->SetTagValue(s->fileObject, kShelfTag, &a);
        pod->SetTagValue(other, kShelfTag, &b);
        if (auto file = pod->GetVorlet(s->fileObject, 0, 0)) file->SetTagValue(kSha1Tag, &digest);
        pod->Flush(false);
        pod.reset();
        PodDescription t = DescribePod(PodStorageKinds::File, s->dir);
        t.path = s->targetFile;
        if (auto target = OpenPod(t)) target->Flush(false);
        return s;
    }();
    return *made;
}

// A write's world: the Wide table open, its rows listed and its columns loaded (values
// blocks still on the medium), the second pod open when the write needs it.
struct WriteWorld : World {
    PodDescription targetDescription;
    std::unique_ptr<Pod> target;

    WriteWorld() : World(StoredForWrites().file, StoredForWrites().wide) {
        targetDescription = DescribePod(PodStorageKinds::File, dir);
        targetDescription.path = dir.File("target.vb");
        CopySparse(StoredForWrites().targetFile, targetDescription.path);
    }
    bool OpenTarget() {
        target = std::make_unique<Pod>(targetDescription, 0, 0, 1, nullptr, &env);
        if (target->Open()) return true;
        target.reset();
        return false;
    }
};

// Read marks of every loaded column of the tables a write touches.
struct ColumnMarks {
    std::vector<std::pair<TagColumn*, TagColumn::ReadMark>> marks;
    explicit ColumnMarks(std::initializer_list<DBTable*> tables) {
        for (DBTable* table : tables) {
            for (uint32_t c = kWideId; c <= kWideNote; ++c)
                if (TagColumn* column = table ? table->FindColumn(c) : nullptr)
                    marks.emplace_back(column, column->TakeReadMark());
        }
    }
    Platform::Status Since() const {
        for (const auto& [column, mark] : marks)
            if (Platform::Status why = column->ReadFailureSince(mark); !why.IsOk()) return why;
        return Platform::Status();
    }
};

// The answer of a write: its text when it answered done; otherwise its refusal, with the
// reason it gave or, where it gives none, a read it rested on that failed (as a screen
// checks its reads after a refusal).
Answer Judged(bool done, std::string text, Platform::Status reason) {
    if (done) return {std::move(text), Platform::Status()};
    if (reason.IsOk()) reason = Platform::Status::InvalidArgument("refused without a reason");
    return {"", reason};
}

Answer ColumnWrite(World& w, const std::function<std::pair<bool, std::string>(Platform::Status*)>& write,
                   DBTable* other = nullptr) {
    const ColumnMarks marks({w.table.get(), other});
    Platform::Status why;
    auto [done, text] = write(&why);
    return Judged(done, text, why.IsOk() ? marks.Since() : why);
}

Value Shown(const std::unique_ptr<Value>& cell) { return Value(*cell); }

Answer AddValueToRow(World& w) {
    return ColumnWrite(w, [&](Platform::Status*) {
        Value added = WideText(kHeldName);
        added.MutableKeys() = {StoredForWrites().keyOf5};
        return std::make_pair(w.set->AddValue(kWideName, &added, false), std::string("added"));
    });
}

// The pane's "Update Selected Items...": the cell's value (with its locator) for the row's
// key, replaced by a value the column holds already.
Answer ReplaceInRow(World& w) {
    return ColumnWrite(w, [&](Platform::Status*) {
        Value old = Shown(StoredForWrites().shownName);
        old.MutableKeys() = {StoredForWrites().keyOf5};
        Value replacement = WideText(kHeldName);
        return std::make_pair(w.set->ReplaceValue(kWideName, &old, &replacement) == 1, std::string("replaced"));
    });
}

// "Update All": the keys of the cell's value first, then every row of them.
Answer ReplaceInAllRows(World& w) {
    return ColumnWrite(w, [&](Platform::Status* why) {
        Value old = Shown(StoredForWrites().shownGroup);
        old.MutableKeys().clear();
        w.set->GetKeysOfValue(kWideGroup, &old, false, why);
        if (!why->IsOk()) return std::make_pair(false, std::string());
        Value replacement = WideText("g7");
        return std::make_pair(w.set->ReplaceValue(kWideGroup, &old, &replacement) == 1, std::string("replaced"));
    });
}

// The values viewer's delete: the value's keys, then the value off every one of them.
Answer DeleteValueOfManyRows(World& w) {
    return ColumnWrite(w, [&](Platform::Status*) {
        TagColumn* column = w.table->FindColumn(kWideGroup);
        Value value = Shown(StoredForWrites().shownGroup);
        value.MutableKeys().clear();
        const bool done = column && column->GetKeysOfValue(&value, {}, std::numeric_limits<uint32_t>::max()) &&
                          column->DeleteValue(&value);
        return std::make_pair(done, std::string("deleted"));
    });
}

Answer FillNulls(World& w) {
    return ColumnWrite(w, [&](Platform::Status*) {
        Value value = WideText("filled");
        const uint32_t n = w.set->FillNulls(kWideNote, &value);
        return std::make_pair(n > 0, std::to_string(n) + " filled");
    });
}

Answer TransformColumn(World& w) {
    return ColumnWrite(w, [&](Platform::Status* why) {
        TransformationSpec spec;
        spec.code = kPrefixTransformation;
        spec.count = 1;
        spec.sourceColumns[0] = kWideGroup;
        spec.SetParameter(0, "x-");
        const uint32_t n = w.set->TransformColumn(kWideGroup, &spec, true, why);
        return std::make_pair(n > 0, std::to_string(n) + " changed");
    });
}

// A row as the insert rows dialog adds it, with a name and a group the table has.
Answer InsertRow(World& w) {
    return ColumnWrite(w, [&](Platform::Status* why) {
        Value id = Value::FromInt64(7001, DataType::INTEGER);
        Value name = WideText(kHeldName), group = WideText("g3"), note = WideText("new");
        std::vector<Database::InsertCellPair> cells{
            {kWideId, &id}, {kWideName, &name}, {kWideGroup, &group}, {kWideNote, &note}};
        uint64_t key = w.table->NextRowKey();
        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        const bool inserted = w.table->InsertRow(&key, cells, &context, nullptr, nullptr, why);
        return std::make_pair(inserted, std::to_string(key));
    });
}

std::unique_ptr<DBResultSet> GroupThree(World& w) {
    FilterCondition c = Condition(kWideGroup, CompareOp::Equals, "g3", WideColumns());
    return w.set->CreateFromFilter(&c, false);
}

Answer SaveToTable(World& w, VorletID into) {
    std::unique_ptr<DBResultSet> rows = GroupThree(w);
    if (!rows->ReadFailure().IsOk()) return {"", rows->ReadFailure()};
    std::shared_ptr<DBTable> archive;
    if (into) archive = std::dynamic_pointer_cast<DBTable>(w.pod->GetDBTable(into, true));
    if (archive) archive->LoadColumns({});
    return ColumnWrite(
        w,
        [&](Platform::Status* why) {
            uint64_t table = into;
            uint32_t count = 0;
            RowInsertContext context;
            context.stats = std::make_unique<TableInsertStats>();
            const bool saved = rows->SaveToTable(&table, into ? "" : "Saved", &context, {}, &count, nullptr, why);
            return std::make_pair(saved && table != 0, std::to_string(count) + " saved");
        },
        archive.get());
}

Answer SaveToNewTable(World& w) { return SaveToTable(w, 0); }
Answer SaveToExistingTable(World& w) { return SaveToTable(w, StoredForWrites().archive); }

// The pane's delete of its selected rows, from the table too.
Answer DeleteRows(World& w) {
    std::vector<uint64_t> keys(w.set->RowKeys().begin() + 100, w.set->RowKeys().begin() + 400);
    return ColumnWrite(w, [&](Platform::Status* why) {
        const uint32_t n = w.set->DeleteKeys(keys, true, why);
        return std::make_pair(n == keys.size(), std::to_string(n) + " deleted");
    });
}

// Object writes. A handle that does not come says why through the object table's marks.
std::unique_ptr<Vorlet::Vorlet> Handle(Pod& pod, VorletID id, Platform::Status* why) {
    const uint64_t mark = pod.ObjectReadMark(id);
    std::unique_ptr<Vorlet::Vorlet> handle = pod.GetVorlet(id, 0, 0);
    if (!handle) *why = pod.ObjectReadFailureSince(id, mark);
    return handle;
}

Answer RenameTable(World& w) {
    Platform::Status why;
    const bool renamed = w.table->Rename("Renamed", &why);
    return Judged(renamed, "renamed", why);
}

Answer RenameFile(World& w) {
    Platform::Status why;
    const bool renamed = w.pod->SetVorletName(StoredForWrites().fileObject, "Renamed report", false, &why);
    return Judged(renamed, "renamed", why);
}

// The tag editors: a handle, the edit, the handle gone (its tag list saved).
Answer SetDigest(World& w) {
    Platform::Status why;
    std::unique_ptr<Vorlet::Vorlet> file = Handle(*w.pod, StoredForWrites().fileObject, &why);
    if (!file) return Judged(false, "", why);
    Value digest = WideText("digest-2");
    const bool set = file->SetTagValue(kSha1Tag, &digest, &why) && file->SaveTags(&why);
    file.reset();
    return Judged(set, "set", why);
}

Answer AddShelf(World& w) {
    Platform::Status why;
    std::unique_ptr<Vorlet::Vorlet> file = Handle(*w.pod, StoredForWrites().fileObject, &why);
    if (!file) return Judged(false, "", why);
    ValueList list(&kShelfTagId);
    list.values.push_back(std::make_unique<Value>(WideText("shelf C")));
    uint32_t added = file->AddTag(&list, true, &why);
    if (added != 0 && !file->SaveTags(&why)) added = 0;
    file.reset();
    return Judged(added == 1, std::to_string(added) + " added", why);
}

Answer CloneToOtherPod(World& w) {
    auto& ww = static_cast<WriteWorld&>(w);
    Platform::Status why;
    std::unique_ptr<Vorlet::Vorlet> file = Handle(*w.pod, StoredForWrites().fileObject, &why);
    if (!file) return Judged(false, "", why);
    const VorletID clone = ww.target->CloneVorlet(file.get(), true, false, nullptr, &why);
    return Judged(clone != 0, "cloned", why);
}

Answer CopyToOtherPod(World& w) {
    auto& ww = static_cast<WriteWorld&>(w);
    Platform::Status why;
    std::unique_ptr<Vorlet::Vorlet> file = Handle(*w.pod, StoredForWrites().fileObject, &why);
    if (!file) return Judged(false, "", why);
    const uint32_t n = ww.target->CopyVorlet(file.get(), false, &why);
    return Judged(n == 1, std::to_string(n) + " copied", why);
}

Answer DeleteObject(World& w) {
    Platform::Status why;
    const bool deleted = w.pod->DeleteVorlet(StoredForWrites().fileObject, false, &why);
    return Judged(deleted, "deleted", why);
}

struct WriteOperation {
    const char* name;
    std::function<Answer(World&)> run;
    bool table = true;     // the Wide table open and its rows listed; otherwise only the pod
    bool target = false;   // the second pod open
    long spread = 16;
};

// Where the write starts: the Wide table's rows shown (columns loaded, values blocks still
// on the medium) or only the pod, and the second pod when asked.
::testing::AssertionResult PrepareWrite(WriteWorld& w, const WriteOperation& op) {
    if (::testing::AssertionResult ready = Prepare(w, op.table ? Ready::Set : Ready::Pod); !ready) return ready;
    if (op.table && !w.table->LoadColumns({})) return ::testing::AssertionFailure() << "the columns did not load";
    if (op.target && !w.OpenTarget()) return ::testing::AssertionFailure() << "the second pod did not open";
    return ::testing::AssertionSuccess();
}

// What a pod holds, as one text: its objects (IDs of objects the stored pod lacks read
// "new"), their names and tags; each table's name, columns and row keys, and each column's
// values with their keys and references. The pod and table checks go to findings.
std::string PodContents(Pod& pod, std::set<VorletID>* known, bool learn, std::vector<std::string>* findings) {
    IntegrityReport report;
    if (!pod.CheckIntegrity(&report)) findings->push_back("pod check:" + report.text);
    std::vector<std::string> objects;
    for (VorletClass c : {VorletClasses::Public, VorletClasses::Private, VorletClasses::SemiPrivate}) {
        QueryCursor cursor;
        cursor.limit = 0xFFFFFFFF;
        cursor.vorletClass = c;
        std::vector<VorletRecord> records;
        Platform::Status why;
        pod.QueryVorletRecords(&cursor, records, nullptr, nullptr, &why);
        if (!why.IsOk()) findings->push_back("the objects did not list after a reopen: " + why.Message());
        for (const VorletRecord& r : records) {
            if (learn) known->insert(r.id);
            std::ostringstream line;
            line << (known->count(r.id) ? std::to_string(r.id) : "new") << ' ' << r.type << '/' << r.subtype << " tags "
                 << int{r.tagCount};
            std::vector<std::unique_ptr<ValueList>> tags;
            pod.GetVorletTags(r.id, tags);
            std::vector<std::string> lists;
            for (const auto& list : tags) {
                std::string text = std::to_string(list->id) + "=";
                for (const auto& v : list->values) text += v->ToText(nullptr) + ";";
                lists.push_back(text);
            }
            std::sort(lists.begin(), lists.end());
            for (const std::string& l : lists) line << ' ' << l;
            objects.push_back(line.str());
        }
    }
    std::sort(objects.begin(), objects.end());
    std::string text;
    for (const std::string& o : objects) text += o + "\n";
    std::vector<VorletRecord> tables;
    pod.ListSets(tables, SetSubtypes::DBTable);
    std::sort(tables.begin(), tables.end(), [](const VorletRecord& a, const VorletRecord& b) { return a.id < b.id; });
    std::vector<std::string> tableTexts;
    for (const VorletRecord& r : tables) {
        Platform::Status why;
        auto table = std::dynamic_pointer_cast<DBTable>(pod.GetDBTable(r.id, true, &why));
        if (!table) {
            findings->push_back("a table did not open after a reopen: " + why.Message());
            continue;
        }
        IntegrityReport tableReport;
        if (!table->CheckIntegrity(&tableReport)) findings->push_back("table check:" + tableReport.text);
        std::ostringstream t;
        t << "[" << table->Name();
        std::vector<ColumnRecord> columns;
        table->GetColumnRecords(columns);
        for (const ColumnRecord& c : columns) t << ' ' << c.number << ':' << c.Name();
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        t << "] " << KeysText(keys) << "\n";
        if (!table->LoadColumns({})) findings->push_back("the columns did not load after a reopen");
        for (const ColumnRecord& c : columns) {
            TagColumn* column = table->FindColumn(c.number);
            if (!column) continue;
            std::vector<std::unique_ptr<Value>> values;
            column->GetValues(&values, true, nullptr, nullptr);
            std::vector<std::string> entries;
            for (auto& v : values) {
                std::sort(v->MutableKeys().begin(), v->MutableKeys().end());
                entries.push_back(v->ToText(nullptr) + " x" + std::to_string(v->RefCount()) + " " + KeysText(v->Keys()));
            }
            std::sort(entries.begin(), entries.end());
            t << c.number << ":";
            for (const std::string& e : entries) t << ' ' << e << ',';
            t << "\n";
        }
        tableTexts.push_back(t.str());
    }
    std::sort(tableTexts.begin(), tableTexts.end());
    for (const std::string& t : tableTexts) text += t;
    return text;
}

// What the stored pod holds, both pods' texts; the IDs it has.
struct PodsContents {
    std::string pod, target;
};
std::set<VorletID>& KnownIds() {
    static std::set<VorletID> known;
    return known;
}

// A run of the write with reads failing from the fault on (failAt 0: none; run null: the
// world as stored); the answer, and the pods' contents after a flush and a clean reopen.
Answer RunWrite(const WriteOperation& op, bool doRun, long failAt, bool fromThereOn, long* reads,
                PodsContents* contents, std::vector<std::string>* findings) {
    WriteWorld w;
    if (const ::testing::AssertionResult ready = PrepareWrite(w, op); !ready) {
        findings->push_back(std::string("not ready: ") + ready.message());
        return {};
    }
    const long before = w.env.reads.load();
    w.env.failLaterReads = fromThereOn;
    w.env.failReadAt = failAt == 0 ? 0 : before + failAt;
    Answer answer;
    if (doRun) answer = op.run(w);
    w.set.reset();
    w.table.reset();  // handles go: what they hold is written
    w.env.failReadAt = 0;
    w.env.failLaterReads = false;
    if (reads) *reads = w.env.reads.load() - before;

    for (auto [pod, description, text] : {std::tuple{&w.pod, &w.description, &contents->pod},
                                          std::tuple{&w.target, &w.targetDescription, &contents->target}}) {
        if (pod->get()) {
            (*pod)->Flush(false);
            if (!(*pod)->LastFailure().IsOk()) findings->push_back("flush: " + (*pod)->LastFailure().Message());
            pod->reset();
        }
        if (!op.target && text == &contents->target) continue;
        auto reopened = OpenPod(*description);
        if (!reopened) {
            findings->push_back("a pod did not open cleanly");
            continue;
        }
        *text = PodContents(*reopened, &KnownIds(), !doRun, findings);
    }
    return answer;
}

const WriteOperation kWrites[] = {
    {"RenameTable", RenameTable},
    {"RenameFileObject", RenameFile, false},
    {"SetSingleValuedTag", SetDigest, false},
    {"AddTagValue", AddShelf, false},
    {"CloneIntoSecondPod", CloneToOtherPod, false, true, 8},
    {"CopyIntoSecondPod", CopyToOtherPod, false, true},
    {"DeleteObject", DeleteObject, false},
    {"AddValueToRow", AddValueToRow},
    {"ReplaceValueInRow", ReplaceInRow},
    {"ReplaceValueInAllRows", ReplaceInAllRows},
    {"DeleteValueOfManyRows", DeleteValueOfManyRows},
    {"FillNulls", FillNulls},
    {"TransformColumn", TransformColumn},
    {"InsertRow", InsertRow},
    {"SaveIntoNewTable", SaveToNewTable},
    {"SaveIntoExistingTable", SaveToExistingTable},
    {"DeleteRows", DeleteRows},
};

void PrintTo(const WriteOperation& op, std::ostream* out) { *out << op.name; }

class WriteFailureSweep : public ::testing::TestWithParam<WriteOperation> {};

}  // namespace

TEST_P(WriteFailureSweep, FailsWithTheReasonChangingNothingOrDoesWhatACleanRunDoes) {
    const WriteOperation& op = GetParam();
    ASSERT_TRUE(StoredForWrites().shownName && StoredForWrites().archive != 0) << "the stored pods were not made";
    std::vector<std::string> findings;
    PodsContents pristine, control;
    RunWrite(op, false, 0, false, nullptr, &pristine, &findings);
    ASSERT_TRUE(findings.empty()) << findings.front();
    long reads = 0;
    const Answer done = RunWrite(op, true, 0, false, &reads, &control, &findings);
    ASSERT_TRUE(findings.empty()) << findings.front();
    ASSERT_TRUE(done.failure.IsOk()) << done.failure.Message();
    ASSERT_NE(control.pod + control.target, pristine.pod + pristine.target) << "the write changes nothing";
    ASSERT_GT(reads, 0) << "the write reads nothing: the case misses its point";
    RecordProperty("reads", static_cast<int>(reads));
    std::vector<std::string> report;
    for (long n : ReadsToFail(reads, false, op.spread)) {
        for (bool fromThereOn : {false, true}) {
            findings.clear();
            PodsContents after;
            const Answer a = RunWrite(op, true, n, fromThereOn, nullptr, &after, &findings);
            const PodsContents& wanted = a.failure.IsOk() ? control : pristine;
            if (a.failure.IsOk() && a.text != done.text)
                findings.push_back("answered " + Describe(a, done.text) + ", not " + Describe(done, a.text));
            if (!a.failure.IsOk() && !IsMediumFailure(a.failure))
                findings.push_back("failed without the medium's reason: " + a.failure.Message());
            for (auto [got, want, which] : {std::tuple{&after.pod, &wanted.pod, "the pod"},
                                            std::tuple{&after.target, &wanted.target, "the second pod"}}) {
                if (*got != *want)
                    findings.push_back(std::string(a.failure.IsOk() ? "answered success, " : "failed, ") + which +
                                       " holds " + Describe({*got, {}}, *want) + ", not " +
                                       Describe({*want, {}}, *got));
            }
            for (const std::string& f : findings)
                report.push_back("read " + std::to_string(n) + (fromThereOn ? " on: " : " once: ") + f);
        }
    }
    std::string text;
    for (size_t i = 0; i < report.size() && i < 40; ++i) text += "\n  " + report[i];
    EXPECT_TRUE(report.empty()) << op.name << ", " << reads << " reads: " << report.size() << " findings" << text;
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteFailureSweep, ::testing::ValuesIn(kWrites),
                         [](const ::testing::TestParamInfo<WriteOperation>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ReadFailureSweepTestFile
