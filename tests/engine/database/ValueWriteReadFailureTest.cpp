// A value written into a loaded column whose blocks are out of memory, with one read of
// the write failing: the write either fails with the medium's reason and leaves the table
// as it was, or succeeds with the cells a clean write gives. Never a value stored twice:
// a block that did not come back is not a block without the value.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/IntegrityReport.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace ValueWriteReadFailureTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;
using Database::RowBatch;

constexpr int64_t kRows = 20000;
enum : uint32_t { kId = 1, kName = 2, kGroup = 3 };
// Row (and key) 5 holds "v5"; "v100" is stored already, at key 100.
constexpr uint64_t kKey = 5;
constexpr long kReadsFailed = 24;

std::vector<ColumnRecord> Columns() {
    return {Column(kId, DataType::INTEGER, "Id"), Column(kName, DataType::STRING, "Name"),
            Column(kGroup, DataType::STRING, "Group")};
}

bool IsMediumFailure(const Platform::Status& s) {
    return s.Kind() == Platform::ErrorKind::IOError && s.Message().find("Cannot read") != std::string::npos;
}

// A copy of a pod file keeping its holes.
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
            const ssize_t n =
                ::pread(in, buffer.data(), static_cast<size_t>(std::min<off_t>(hole - p, buffer.size())), p);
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

// The stored pod every run starts from, made once per process.
struct StoredPod {
    TempFolder dir;
    std::string file;
    VorletID table = 0;
};

const StoredPod& Stored() {
    static const std::unique_ptr<StoredPod> made = [] {
        auto s = std::make_unique<StoredPod>();
        s->file = s->dir.File("pristine.vb");
        PodDescription d = DescribePod(PodStorageKinds::File, s->dir);
        d.path = s->file;
        auto pod = OpenPod(d);
        if (!pod) return s;
        auto table = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("Values", Columns(), Database::TableSizeClasses::Small, nullptr));
        if (!table) return s;
        std::vector<std::unique_ptr<Value>> values;
        RowBatch batch;
        for (int64_t id = 1; id <= kRows; ++id) {
            values.push_back(std::make_unique<Value>(Value::FromInt64(id, DataType::INTEGER)));
            batch.Add(kId, values.back().get());
            values.push_back(std::make_unique<Value>(Value::FromText("v" + std::to_string(id), DataType::STRING)));
            batch.Add(kName, values.back().get());
            values.push_back(std::make_unique<Value>(Value::FromText("g" + std::to_string(id % 10), DataType::STRING)));
            batch.Add(kGroup, values.back().get());
            batch.EndRow();
        }
        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        std::vector<uint64_t> keys;
        if (table->InsertRows(batch, &context, &keys, nullptr) != kRows) return s;
        s->table = table->TableObjectId();
        table.reset();
        pod->Flush(false);
        return s;
    }();
    return *made;
}

// One run: a fresh copy of the stored pod over a medium that can refuse reads, the table
// open, its columns loaded in passing (their blocks out of memory until used), its rows
// listed, and the cell of key 5 in Name read as the grid reads it.
struct World {
    TempFolder dir;
    PodDescription description;
    FaultEnv env;
    std::unique_ptr<Pod> pod;
    std::shared_ptr<DBTable> table;
    std::unique_ptr<DBResultSet> set;
    TagColumn* name = nullptr;
    std::unique_ptr<Value> shown;  // the cell of key 5, with its locator

    ::testing::AssertionResult Open() {
        description = DescribePod(PodStorageKinds::File, dir);
        if (!CopySparse(Stored().file, description.path)) return ::testing::AssertionFailure() << "no copy";
        pod = std::make_unique<Pod>(description, 0, 0, 1, nullptr, &env);
        if (!pod->Open()) return ::testing::AssertionFailure() << "the pod did not open";
        table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(Stored().table, true));
        if (!table || !table->LoadColumns({})) return ::testing::AssertionFailure() << "the table did not load";
        name = table->FindColumn(kName);
        std::vector<ColumnRecord> columns;
        table->GetColumnRecords(columns);
        DBQuery whole(nullptr, 0, columns, 0);
        whole.SetCurrentFilter(0);
        set = table->CreateResultSet(&whole);
        if (!name || !set || !set->ReadFailure().IsOk()) return ::testing::AssertionFailure() << "no rows";
        const std::vector<uint64_t>& keys = set->RowKeys();
        const auto row = std::find(keys.begin(), keys.end(), kKey);
        if (row == keys.end()) return ::testing::AssertionFailure() << "no row of key 5";
        shown = set->GetValueAt(kName, static_cast<uint32_t>(row - keys.begin()));
        if (!shown || shown->ToText(nullptr) != "v5" || shown->Locator() == 0)
            return ::testing::AssertionFailure() << "key 5 does not show v5 with its locator";
        return ::testing::AssertionSuccess();
    }
};

// What a write answered, and why it failed.
struct Outcome {
    bool done = false;
    Platform::Status failure;
};

struct WriteCase {
    const char* name;
    bool (*write)(World&);
    bool laterReadsFail;  // every read from the failed one on, not that one alone
};

// "Update Selected Items..." on the cell: the shown value, its key, replaced by v100.
bool ReplaceShownByStored(World& w) {
    Value old(*w.shown);
    old.MutableKeys().clear();
    old.AddKey(kKey);
    Value replacement = Value::FromText("v100", DataType::STRING);
    return w.name->ReplaceValue(&old, &replacement);
}

// "Add Value..." of v100 to the row of key 5.
bool AddStoredToRow(World& w) {
    Value added = Value::FromText("v100", DataType::STRING);
    added.MutableKeys() = {kKey};
    added.SetRefCount(1);
    return w.name->AddValue(&added, true, false);
}

Outcome RunWrite(World& w, const WriteCase& c, long failAt, long* reads) {
    const TagColumn::ReadMark mark = w.name->TakeReadMark();
    const long before = w.env.reads.load();
    w.env.failLaterReads = c.laterReadsFail;
    w.env.failReadAt = failAt == 0 ? 0 : before + failAt;
    Outcome outcome;
    outcome.done = c.write(w);
    w.env.failReadAt = 0;
    w.env.failLaterReads = false;
    if (reads) *reads = w.env.reads.load() - before;
    if (!outcome.done) outcome.failure = w.name->ReadFailureSince(mark);
    return outcome;
}

// The Name column after a flush and a clean reopen, as one text: each row's key, cell
// and count of values, every value of key 5, and the column's distinct values; findings
// gets what the pod and table checks report.
std::string StoredNames(const World& w, std::vector<std::string>* findings) {
    auto pod = OpenPod(w.description);
    if (!pod) return findings->push_back("the pod did not open cleanly"), "";
    IntegrityReport podReport;
    if (!pod->CheckIntegrity(&podReport)) findings->push_back("pod check: " + podReport.text);
    auto table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(Stored().table, true));
    if (!table || !table->LoadColumns({})) return findings->push_back("the table did not load after a reopen"), "";
    IntegrityReport report;
    if (!table->CheckIntegrity(&report)) findings->push_back("table check: " + report.text);
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    DBQuery whole(nullptr, 0, columns, 0);
    whole.SetCurrentFilter(0);
    std::unique_ptr<DBResultSet> set = table->CreateResultSet(&whole);
    if (!set) return findings->push_back("no rows after a reopen"), "";
    std::vector<DBResultSet::RowCell> cells;
    set->GetRowCells(kName, 0, set->RowCount(), true, &cells);
    std::string text;
    for (size_t row = 0; row < cells.size(); ++row) {
        text += std::to_string(set->RowKeys()[row]) + "=";
        if (cells[row].value) text += cells[row].value->ToText(nullptr) + "x" + std::to_string(cells[row].valueCount);
        text += ",";
    }
    TagColumn* name = table->FindColumn(kName);
    std::vector<std::unique_ptr<Value>> ofKey;
    name->GetValuesOfKey(kKey, ofKey);
    std::vector<std::string> texts;
    for (const auto& v : ofKey) texts.push_back(v->ToText(nullptr));
    std::sort(texts.begin(), texts.end());
    text += " key 5:";
    for (const std::string& t : texts) text += " " + t;
    text += " values " + std::to_string(name->Values()->ValueCount());
    return text;
}

// Reads work again: a flush, the pod closed, and what it stores.
std::string FlushAndRead(World& w, std::vector<std::string>* findings) {
    w.set.reset();
    w.table.reset();
    w.pod->Flush(false);
    if (!w.pod->LastFailure().IsOk()) findings->push_back("flush: " + w.pod->LastFailure().Message());
    w.pod.reset();
    return StoredNames(w, findings);
}

// Where two texts part, for a finding.
std::string Parting(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t from = at > 40 ? at - 40 : 0;
    return "'" + a.substr(from, 100) + "' where expected '" + b.substr(from, 100) + "'";
}

const WriteCase kWrites[] = {
    {"ReplaceOneReadFails", ReplaceShownByStored, false},
    {"ReplaceEveryLaterReadFails", ReplaceShownByStored, true},
    {"AddOneReadFails", AddStoredToRow, false},
    {"AddEveryLaterReadFails", AddStoredToRow, true},
};

class ValueWriteReadFailure : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ValueWriteReadFailure, FailsWithTheReasonChangingNothingOrStoresWhatACleanWriteStores) {
    const WriteCase& c = GetParam();
    ASSERT_NE(Stored().table, 0u) << "the stored pod was not made";
    std::vector<std::string> findings;
    std::string before, control;
    long reads = 0;
    {
        World w;
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(RunWrite(w, c, 0, &reads).done) << "the clean write failed";
        control = FlushAndRead(w, &findings);
    }
    {
        World w;
        ASSERT_TRUE(w.Open());
        before = FlushAndRead(w, &findings);
    }
    ASSERT_TRUE(findings.empty()) << findings.front();
    ASSERT_NE(before, control) << "the clean write changed nothing";
    // How many blocks the write reads back depends on where the pod's fresh IDs put the
    // values (one to four here): every one of them is failed below, whatever their number.
    ASSERT_GT(reads, 0) << "the write read nothing: the case misses its point";

    std::vector<std::string> report;
    uint32_t reached = 0;  // runs whose failed read was one of the write's
    for (long n = 1; n <= kReadsFailed; ++n) {
        findings.clear();
        World w;
        ASSERT_TRUE(w.Open());
        long ran = 0;
        const Outcome outcome = RunWrite(w, c, n, &ran);
        if (ran >= n) ++reached;
        if (!outcome.done) {
            if (!IsMediumFailure(outcome.failure))
                findings.push_back("refused without the medium's reason: '" + outcome.failure.Message() + "'");
        }
        const std::string after = FlushAndRead(w, &findings);
        const std::string& wanted = outcome.done ? control : before;
        if (after != wanted)
            findings.push_back(std::string(outcome.done ? "done" : "refused") + " and then " + Parting(after, wanted));
        for (const std::string& f : findings) report.push_back("read " + std::to_string(n) + ": " + f);
    }
    std::string text;
    for (size_t i = 0; i < report.size() && i < 30; ++i) text += "\n  " + report[i];
    EXPECT_TRUE(report.empty()) << c.name << ", " << reads << " reads in the clean write: " << report.size()
                                << " findings" << text;
    EXPECT_GT(reached, 0u) << "no failed read reached the write: the case misses its point";
}

INSTANTIATE_TEST_SUITE_P(Writes, ValueWriteReadFailure, ::testing::ValuesIn(kWrites),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ValueWriteReadFailureTestFile
