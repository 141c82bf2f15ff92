// The values viewer's deletion of a value held by many rows (the value's keys read from the
// links, then the value deleted from them) over a FILE pod whose reads fail part way: it
// fails with the medium's reason and every row keeps the value, or it succeeds and no row
// does; never a success that leaves the value on the rows of the blocks that did not read.
// The verdict is taken after reads work again, a flush and a clean reopen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/IntegrityReport.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace DeleteValueReadFailureTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;
using Database::RowBatch;

constexpr int64_t kRows = 20000;
constexpr uint32_t kGroups = 10;
constexpr uint64_t kRowsPerGroup = kRows / kGroups;
enum : uint32_t { kId = 1, kName = 2, kGroup = 3 };

std::vector<ColumnRecord> Columns() {
    return {Column(kId, DataType::INTEGER, "Id"), Column(kName, DataType::STRING, "Name"),
            Column(kGroup, DataType::STRING, "Group")};
}

std::string GroupText(uint32_t g) { return "g" + std::to_string(g); }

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

// The table stored once per process: row i (1..20,000) holds Id i, Name "v" + i and Group
// "g" + i % 10.
struct StoredPod {
    TempFolder dir;
    std::string file;
    VorletID table = 0;
};

const StoredPod& Stored() {
    static const std::unique_ptr<StoredPod> made = [] {
        auto s = std::make_unique<StoredPod>();
        PodDescription d = DescribePod(PodStorageKinds::File, s->dir, 20000);
        s->file = d.path;
        auto pod = OpenPod(d);
        if (!pod) return s;
        auto table = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("Groups", Columns(), Database::TableSizeClasses::Large, nullptr));
        if (!table) return s;
        std::vector<std::unique_ptr<Value>> values;
        RowBatch batch;
        batch.Reserve(kRows, kRows * 3);
        for (int64_t i = 1; i <= kRows; ++i) {
            values.push_back(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER)));
            batch.Add(kId, values.back().get());
            values.push_back(std::make_unique<Value>(Value::FromText("v" + std::to_string(i), DataType::STRING)));
            batch.Add(kName, values.back().get());
            values.push_back(std::make_unique<Value>(
                Value::FromText(GroupText(static_cast<uint32_t>(i % kGroups)), DataType::STRING)));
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

// What the deletion answered.
struct Answer {
    bool deleted = false;
    Platform::Status failure;
};

// How the Group column's links stand when the deletion starts: never read since the
// reopen (the viewer listed the values without their rows), or listed with their rows and
// then sent out of memory block by block, as a long load sends them.
enum class Links { Unread, Released };

// A fresh copy of the stored pod, opened over a medium that can refuse reads.
class World {
public:
    World() : description_(DescribePod(PodStorageKinds::File, dir_, 20000)) {
        copied_ = CopySparse(Stored().file, description_.path);
    }

    // The table open and the Group column's values listed as the viewer lists them.
    void Open(Links links) {
        ASSERT_TRUE(copied_);
        pod_ = OpenPod(description_, &env);
        ASSERT_TRUE(pod_);
        table_ = std::dynamic_pointer_cast<DBTable>(pod_->GetDBTable(Stored().table, false));
        ASSERT_TRUE(table_);
        ASSERT_TRUE(table_->LoadColumns({}));
        column_ = table_->FindColumn(kGroup);
        ASSERT_TRUE(column_);
        std::vector<std::unique_ptr<Value>> listed;
        column_->GetValues(&listed, links == Links::Released, nullptr, nullptr);
        for (auto& v : listed)
            if (v->ToText(nullptr) == GroupText(3)) shown_ = std::move(v);
        ASSERT_TRUE(shown_);
        ASSERT_EQ(shown_->RefCount(), kRowsPerGroup);
        if (links == Links::Unread) return;
        // Written out, then released: blocks used since the last pass stay for one more.
        uint32_t released = 0, more = 0;
        table_->FlushAndRelease(false, &released);
        table_->FlushAndRelease(false, &more);
        ASSERT_GT(released + more, 0u) << "no block left memory: the case misses its point";
    }

    // Read n counted from now fails, and every later one with later.
    void FailRead(long n, bool later) {
        env.failLaterReads = later;
        env.failReadAt = env.reads.load() + n;
    }
    void ReadAgain() {
        env.failReadAt = 0;
        env.failLaterReads = false;
    }

    // The viewer's "Delete all keys mapped" of the shown value.
    Answer Delete() {
        Answer a;
        // As the viewer's delete: the keys, then the value off them, a read mark watching it.
        if (column_->GetKeysOfValue(shown_.get(), {}, std::numeric_limits<uint32_t>::max(), &a.failure)) {
            const TagColumn::ReadMark mark = column_->TakeReadMark();
            a.deleted = column_->DeleteValue(shown_.get());
            if (!a.deleted) a.failure = column_->ReadFailureSince(mark);
        }
        return a;
    }

    // Flushed and closed; reopened clean: the checks' texts (empty when clean) and the rows
    // of each group.
    void Reopen(std::string* problems, std::vector<uint64_t>* rowsOfGroup) {
        ReadAgain();
        column_ = nullptr;
        table_.reset();
        pod_->Flush(false);
        pod_.reset();
        auto pod = OpenPod(description_);
        ASSERT_TRUE(pod);
        IntegrityReport podReport;
        if (!pod->CheckIntegrity(&podReport)) *problems += "pod: " + podReport.text;
        auto table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(Stored().table, false));
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->LoadColumns({}));
        IntegrityReport tableReport;
        if (!table->CheckIntegrity(&tableReport)) *problems += "table: " + tableReport.text;
        DBResultSet set(std::vector<uint32_t>{}, table);
        ASSERT_TRUE(set.AddTableColumn(kGroup));
        rowsOfGroup->clear();
        for (uint32_t g = 0; g < kGroups; ++g) {
            const ColumnId id = Columns()[kGroup - 1].Id();
            FilterCondition c = FilterCondition::FromColumn(0, static_cast<int32_t>(kGroup), &id, nullptr, 0,
                                                            static_cast<uint8_t>(CompareOp::Equals), 0);
            c.SetLiteralFromText(GroupText(g), FilterCondition::kDefaultDateFormat);
            std::unique_ptr<DBResultSet> rows = set.CreateFromFilter(&c, false);
            ASSERT_TRUE(rows->ReadFailure().IsOk()) << rows->ReadFailure().Message();
            rowsOfGroup->push_back(rows->RowCount());
        }
    }

    FaultEnv env;

private:
    TempFolder dir_;
    PodDescription description_;
    bool copied_ = false;
    std::unique_ptr<Pod> pod_;
    std::shared_ptr<DBTable> table_;
    TagColumn* column_ = nullptr;
    std::unique_ptr<Value> shown_;
};

// The reads of a clean deletion, counted once per process and kind of links.
long CountReads(Links links) {
    World w;
    w.Open(links);
    const long before = w.env.reads.load();
    const Answer a = w.Delete();
    return a.deleted ? w.env.reads.load() - before : -1;
}

long ControlReads(Links links) {
    static const long unread = CountReads(Links::Unread);
    static const long released = CountReads(Links::Released);
    return links == Links::Unread ? unread : released;
}

// Where the first failed read falls: a read counted from the deletion's start, or a share
// of the clean deletion's reads (so the case follows the links' layout).
struct Case {
    const char* name;
    Links links;
    long read;     // 0: take share instead
    double share;  // of the control's reads, at least read 1
    bool laterReadsFail;
};

const Case kCases[] = {
    {"UnreadLinksFirstReadOn", Links::Unread, 1, 0, true},
    {"UnreadLinksSecondReadOn", Links::Unread, 2, 0, true},
    {"UnreadLinksHalfWayOn", Links::Unread, 0, 0.5, true},
    {"UnreadLinksSecondReadOnce", Links::Unread, 2, 0, false},
    {"UnreadLinksLastReadOnce", Links::Unread, 0, 1.0, false},
    {"ReleasedLinksFirstReadOn", Links::Released, 1, 0, true},
    {"ReleasedLinksSecondReadOn", Links::Released, 2, 0, true},
    {"ReleasedLinksThirdReadOn", Links::Released, 3, 0, true},
    {"ReleasedLinksHalfWayOn", Links::Released, 0, 0.5, true},
    {"ReleasedLinksLastReadOn", Links::Released, 0, 1.0, true},
    {"ReleasedLinksSecondReadOnce", Links::Released, 2, 0, false},
    {"ReleasedLinksHalfWayOnce", Links::Released, 0, 0.5, false},
    {"ReleasedLinksLastReadOnce", Links::Released, 0, 1.0, false},
};

class DeleteValueReadFailure : public ::testing::TestWithParam<Case> {};

TEST_P(DeleteValueReadFailure, AllRowsKeepTheValueOrNone) {
    const Case& c = GetParam();
    const long control = ControlReads(c.links);
    ASSERT_GT(control, 3) << "the clean deletion read next to nothing: the case misses its point";
    const long n = c.read != 0 ? c.read : std::max(1L, static_cast<long>(static_cast<double>(control) * c.share));
    const std::string where = "read " + std::to_string(n) + " of " + std::to_string(control);

    World w;
    ASSERT_NO_FATAL_FAILURE(w.Open(c.links));
    w.FailRead(n, c.laterReadsFail);
    const long before = w.env.reads.load();
    const Answer a = w.Delete();
    ASSERT_GE(w.env.reads.load() - before, n) << where << ": the failed read was never reached";
    std::string problems;
    std::vector<uint64_t> rows;
    ASSERT_NO_FATAL_FAILURE(w.Reopen(&problems, &rows));

    EXPECT_EQ(problems, "") << where;
    if (a.deleted) {
        EXPECT_TRUE(a.failure.IsOk()) << where << ": " << a.failure.Message();
        EXPECT_EQ(rows[3], 0u) << where << ": deleted, yet rows keep the value";
    } else {
        EXPECT_TRUE(IsMediumFailure(a.failure)) << where << ": refused without the medium's reason: '"
                                                << a.failure.Message() << "'";
        EXPECT_EQ(rows[3], kRowsPerGroup) << where << ": refused, yet rows lost the value";
    }
    for (uint32_t g = 0; g < kGroups; ++g) {
        if (g == 3) continue;
        EXPECT_EQ(rows[g], kRowsPerGroup) << where << ": the rows of " << GroupText(g);
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, DeleteValueReadFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace DeleteValueReadFailureTestFile
