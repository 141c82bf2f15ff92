// A clone, copy, move or sync into a second FILE pod while a read of the operation fails
// (one read n, or every read from n on): either it fails with the medium's reason and the
// target holds no new object after a clean reopen (a move leaves the original in the source
// with its name and tags), or it succeeds and the target holds the object with its name and
// tags (a move's original is gone). A named, tagged file object travels alone; a table
// travels with its members (its columns are named objects too), all of them or none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/VorletKinds.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace TransferReadFailureTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;
using Database::RowBatch;

constexpr uint32_t kDigestTag = 0x60002;  // .vorlet.SHA1
constexpr uint32_t kRows = 300;
constexpr uint64_t kPodBlocks = 4000;
const char* const kFileName = "report";
const char* const kDigest = "digest-of-report";
const char* const kTableName = "T";
// Every read up to here is failed in turn (once; from there on, a shorter start will do:
// later reads fail too); past it a spread.
constexpr long kEveryReadOnce = 24;
constexpr long kEveryReadLater = 12;

std::vector<ColumnRecord> Columns() { return {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name")}; }

bool InsertRows(DBTable& table) {
    std::vector<std::unique_ptr<Value>> values;
    RowBatch batch;
    batch.Reserve(kRows, kRows * 2);
    for (uint32_t i = 0; i < kRows; ++i) {
        values.push_back(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER)));
        batch.Add(1, values.back().get());
        values.push_back(std::make_unique<Value>(Value::FromText("v" + std::to_string(i), DataType::STRING)));
        batch.Add(2, values.back().get());
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<uint64_t> keys;
    return table.InsertRows(batch, &context, &keys, nullptr) == kRows;
}

FilterCondition Condition(uint32_t column, DataType type, CompareOp op, const std::string& literal) {
    const ColumnId id = (uint64_t{static_cast<uint8_t>(type)} << 32) | column;
    FilterCondition c = FilterCondition::FromColumn(0, static_cast<int32_t>(column), &id, nullptr, 0,
                                                    static_cast<uint8_t>(op), 0);
    c.SetLiteralFromText(literal, FilterCondition::kDefaultDateFormat);
    return c;
}

// A File object of three blocks, named, with a digest tag.
VorletID MakeFile(Pod& pod) {
    auto file = std::make_unique<Vorlet::FileVorlet>(SpecOf(VorletClasses::Public, VorletTypes::File, 2));
    if (!pod.AddVorlet(file.get(), true, true, true) || !file->Open(Vorlet::Vorlet::kReadWrite, 0)) return 0;
    std::vector<uint8_t> data(3 * kBlockSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    if (file->WriteBlocks(0, 3, data.data()) != 3) return 0;
    const VorletID id = file->Id();
    file.reset();
    pod.SetVorletName(id, kFileName, false);
    Value digest = Value::FromText(kDigest, DataType::STRING);
    return pod.SetTagValue(id, kDigestTag, &digest) ? id : 0;
}

std::string DigestOf(Pod& pod, VorletID id) {
    std::unique_ptr<Value> v = pod.GetTagValue(id, kDigestTag);
    return v ? v->Text() : "";
}

// Objects a user made (not the pods' own machinery).
uint64_t UserObjects(Pod& pod) { return pod.GetVorletCount(0) + pod.GetVorletCount(3); }

// The source pod (a table and, made after the sync window opened, the file object) and
// an empty target pod of the same domain, stored once; each run works on fresh copies.
class Stored {
public:
    void Store() {
        std::unique_ptr<Pod> source = Make(golden_, "source.vb", 0, 1);
        ASSERT_TRUE(source);
        domain_ = source->Header()->DomainId();
        std::unique_ptr<Pod> target = Make(golden_, "target.vb", domain_, 2);
        ASSERT_TRUE(target);
        auto table = std::dynamic_pointer_cast<DBTable>(
            source->CreateDBTable(kTableName, Columns(), Database::TableSizeClasses::Small, nullptr));
        ASSERT_TRUE(table);
        ASSERT_TRUE(InsertRows(*table));
        tableId = table->TableObjectId();
        source->GetSetRecords(tableId, tableMembers);
        ASSERT_GE(tableMembers.size(), 4u) << "key list, schema and two columns";
        table.reset();
        source->Flush(false);
        windowStart = source->NextEventStamp();
        fileId = MakeFile(*source);
        ASSERT_NE(fileId, 0u);
        source->Flush(false);
        targetObjects = UserObjects(*target);
        source.reset();
        target.reset();
        for (const char* name : {"source.vb", "target.vb"}) images_.push_back(Image::Of(golden_.File(name), name));
    }

    // Fresh copies of both pods, opened over the fault-injecting medium.
    void Open(TempFolder& work, std::unique_ptr<Pod>* source, std::unique_ptr<Pod>* target) {
        for (const Image& image : images_) image.WriteTo(work.File(image.name));
        ReadAgain();
        *source = Make(work, "source.vb", domain_, 1);
        *target = Make(work, "target.vb", domain_, 2);
        ASSERT_TRUE(*source && *target);
    }

    std::unique_ptr<Pod> Reopen(TempFolder& work, const char* name) {
        ReadAgain();
        return Make(work, name, domain_, name[0] == 's' ? 1 : 2);
    }

    void FailRead(long n, bool later) {
        env.failLaterReads = later;
        env.failReadAt = env.reads.load() + n;
    }
    void ReadAgain() {
        env.failReadAt = 0;
        env.failLaterReads = false;
    }

    FaultEnv env;
    VorletID tableId = 0;
    VorletID fileId = 0;
    std::vector<VorletRecord> tableMembers;
    uint64_t windowStart = 0;
    uint64_t targetObjects = 0;

private:
    // A pod file as its blocks that hold anything: the medium is large and mostly holes,
    // and each run starts from a fresh copy.
    struct Image {
        const char* name;
        uint64_t size = 0;
        std::vector<std::pair<uint64_t, std::vector<char>>> blocks;

        static Image Of(const std::string& path, const char* name) {
            Image image{name, std::filesystem::file_size(path), {}};
            // Only the parts that hold data are read: the file system knows where they lie.
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) return image;
            off_t at = 0;
            for (;;) {
                const off_t data = ::lseek(fd, at, SEEK_DATA);
                if (data < 0) break;
                const off_t hole = ::lseek(fd, data, SEEK_HOLE);
                std::vector<char> bytes(static_cast<size_t>(hole - data));
                if (::pread(fd, bytes.data(), bytes.size(), data) != static_cast<ssize_t>(bytes.size())) break;
                image.blocks.emplace_back(static_cast<uint64_t>(data), std::move(bytes));
                at = hole;
            }
            ::close(fd);
            return image;
        }
        void WriteTo(const std::string& path) const {
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                for (const auto& [at, bytes] : blocks) {
                    out.seekp(static_cast<std::streamoff>(at));
                    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                }
            }
            std::filesystem::resize_file(path, size);
        }
    };

    std::unique_ptr<Pod> Make(TempFolder& folder, const char* name, uint64_t domain, uint16_t number) {
        PodDescription d = DescribePod(PodStorageKinds::File, folder, kPodBlocks);
        d.path = folder.File(name);
        auto pod = std::make_unique<Pod>(d, 0, domain, number, nullptr, &env);
        if (!pod->Open()) return nullptr;
        return pod;
    }

    TempFolder golden_;
    std::vector<Image> images_;
    uint64_t domain_ = 0;
};

enum class Kind { Clone, Copy, Move, Sync };

// What the operation answered: the object it made in the target (0 when it made none)
// and why it failed.
struct Answer {
    VorletID made = 0;
    Platform::Status why;
};

// The call the screens make, over the subject opened in the source with reads working.
Answer RunTransfer(Kind kind, Stored& stored, Pod& source, Pod& target, VorletID subject, long failAt, bool later) {
    Answer a;
    if (kind == Kind::Sync) {
        // The window's changes, listed as the sync tab lists them.
        source.Flush(false);
        const uint64_t to = source.NextEventStamp();
        std::vector<VorletRecord> created, modified, deleted;
        for (uint8_t cls = 0; cls <= 2; ++cls)
            source.GetChangesSince(cls, created, modified, deleted, stored.windowStart, to);
        if (failAt != 0) stored.FailRead(failAt, later);
        Pod::SyncCounts counts;
        while (target.SyncFrom(&source, created, modified, &deleted, 0, &counts) != 0 && counts.failure.IsOk()) {
        }
        stored.ReadAgain();
        a.why = counts.failure;
        if (a.why.IsOk() && target.HasVorlet(subject)) a.made = subject;
        return a;
    }
    std::unique_ptr<Vorlet::Vorlet> handle = source.GetVorlet(subject, 0, 0);
    if (!handle) {
        a.why = Platform::Status::NotFound("the subject did not open");
        return a;
    }
    if (failAt != 0) stored.FailRead(failAt, later);
    switch (kind) {
    case Kind::Clone: a.made = target.CloneVorlet(handle.get(), true, true, nullptr, &a.why); break;
    case Kind::Copy: a.made = target.CopyVorlet(handle.get(), true, &a.why) != 0 ? subject : 0; break;
    case Kind::Move: a.made = target.MoveVorlet(handle.get(), true, &a.why) != 0 ? subject : 0; break;
    case Kind::Sync: break;
    }
    stored.ReadAgain();
    if (kind == Kind::Move && a.made != 0) {
        // The caller's part: the object itself leaves the source once its copy is stored.
        handle.reset();
        EXPECT_TRUE(source.DeleteVorlet(subject, false));
    }
    return a;
}

struct Case {
    const char* name;
    Kind kind;
    bool table;  // the table and its members, else the file object
    bool laterReadsFail;
};

// The table opened in the pod answers every row, under its name and its columns' names.
void ExpectWholeTable(Pod& pod, VorletID table, const std::string& where) {
    EXPECT_EQ(pod.GetVorletName(table), kTableName) << where;
    Platform::Status why;
    auto opened = std::dynamic_pointer_cast<DBTable>(pod.GetDBTable(table, false, &why));
    ASSERT_TRUE(opened) << where << ": " << why.Message();
    EXPECT_EQ(opened->GetColumnName(1), "Id") << where;
    EXPECT_EQ(opened->GetColumnName(2), "Name") << where;
    EXPECT_EQ(opened->RowCount(), kRows) << where;
    DBResultSet set(std::vector<uint32_t>{}, opened);
    ASSERT_TRUE(set.AddTableColumn(1) && set.AddTableColumn(2)) << where;
    // Every Id, and one Name: each column's cells read.
    const struct {
        FilterCondition condition;
        uint64_t rows;
    } filters[] = {{Condition(1, DataType::INTEGER, CompareOp::GreaterEqual, "0"), kRows},
                   {Condition(2, DataType::STRING, CompareOp::Equals, "v7"), 1}};
    for (const auto& f : filters) {
        std::unique_ptr<DBResultSet> rows = set.CreateFromFilter(&f.condition, false);
        ASSERT_TRUE(rows) << where;
        EXPECT_TRUE(rows->ReadFailure().IsOk()) << where << ": " << rows->ReadFailure().Message();
        EXPECT_EQ(rows->RowCount(), f.rows) << where;
    }
    IntegrityReport report;
    EXPECT_TRUE(opened->LoadColumns({}) && opened->CheckIntegrity(&report)) << where << ": " << report.text;
}

void ExpectWholeFile(Pod& pod, VorletID id, const std::string& where) {
    EXPECT_EQ(pod.GetVorletName(id), kFileName) << where;
    EXPECT_EQ(DigestOf(pod, id), kDigest) << where;
    std::unique_ptr<Vorlet::Vorlet> handle = pod.GetVorlet(id, 0, 0);
    ASSERT_TRUE(handle) << where;
    EXPECT_EQ(handle->GetSizeInBlocks(), 3u) << where;
}

void ExpectPodSound(Pod& pod, const std::string& where) {
    IntegrityReport report;
    EXPECT_TRUE(pod.CheckIntegrity(&report)) << where << ": " << report.text;
}

class TransferReadFailure : public ::testing::TestWithParam<Case> {
protected:
    // One run failing read n (0: none) and its verdict after a flush and a clean reopen;
    // answers whether it failed, and through reads the reads the operation made.
    bool RunAndJudge(Stored& stored, long n, long* reads) {
        const Case& c = GetParam();
        const std::string where = n == 0 ? std::string("control") : "read " + std::to_string(n);
        const VorletID subject = c.table ? stored.tableId : stored.fileId;
        TempFolder work;
        Answer answer;

        {
            std::unique_ptr<Pod> source, target;
            stored.Open(work, &source, &target);
            if (!source || !target) {
                ADD_FAILURE() << where << ": the pods did not open";
                return false;
            }
            const long before = stored.env.reads.load();
            answer = RunTransfer(c.kind, stored, *source, *target, subject, n, c.laterReadsFail);
            if (reads) *reads = stored.env.reads.load() - before;
            source->Flush(false);
            target->Flush(false);
        }
        std::unique_ptr<Pod> source = stored.Reopen(work, "source.vb");
        std::unique_ptr<Pod> target = stored.Reopen(work, "target.vb");
        if (!source || !target) {
            ADD_FAILURE() << where << ": the pods did not reopen";
            return false;
        }
        ExpectPodSound(*source, where + ", source");
        ExpectPodSound(*target, where + ", target");
        const bool failed = answer.made == 0;
        if (failed) {
            EXPECT_EQ(answer.why.Kind(), Platform::ErrorKind::IOError) << where << ": " << answer.why.Message();
            EXPECT_NE(answer.why.Message().find("Cannot read"), std::string::npos)
                << where << ": refused without the medium's reason: " << answer.why.Message();
            EXPECT_EQ(UserObjects(*target), stored.targetObjects) << where << ": the target kept what it made";
            if (c.table) ExpectWholeTable(*source, stored.tableId, where + ", the source");
            else ExpectWholeFile(*source, stored.fileId, where + ", the source");
            return true;
        }
        EXPECT_TRUE(answer.why.IsOk()) << where << ": made, yet failed: " << answer.why.Message();
        if (c.table) ExpectWholeTable(*target, answer.made, where + ", the target");
        else ExpectWholeFile(*target, answer.made, where + ", the target");
        if (c.kind == Kind::Move) {
            EXPECT_FALSE(source->HasVorlet(subject)) << where << ": the moved original stayed";
            if (c.table) {
                for (const VorletRecord& r : stored.tableMembers)
                    EXPECT_FALSE(source->HasVorlet(r.id)) << where << ": a moved member stayed";
            }
        }
        return false;
    }
};

// A clean run counts the operation's reads; then each read in turn fails (every one up to
// the case's start, then a spread), once or from there on.
TEST_P(TransferReadFailure, TheReasonAndNothingMadeOrTheWholeObject) {
    Stored stored;
    ASSERT_NO_FATAL_FAILURE(stored.Store());
    long reads = 0;
    ASSERT_FALSE(RunAndJudge(stored, 0, &reads)) << "the control failed";
    ASSERT_GT(reads, 3) << "the operation read next to nothing: the case misses its point";
    uint32_t failed = 0;
    const long every = GetParam().laterReadsFail ? kEveryReadLater : kEveryReadOnce;
    for (long n = 1; n <= reads; n += n < every ? 1 : std::max<long>(1, reads / 6)) {
        if (RunAndJudge(stored, n, nullptr)) ++failed;
        if (HasFailure()) break;  // the first read that breaks it is the one to look at
    }
    EXPECT_GT(failed, 0u) << "no failed read reached the operation";
}

const Case kCases[] = {
    {"CloneFile", Kind::Clone, false, false},     {"CloneFileLaterReads", Kind::Clone, false, true},
    {"CopyFile", Kind::Copy, false, false},       {"CopyFileLaterReads", Kind::Copy, false, true},
    {"MoveFile", Kind::Move, false, false},       {"MoveFileLaterReads", Kind::Move, false, true},
    {"SyncFile", Kind::Sync, false, false},       {"SyncFileLaterReads", Kind::Sync, false, true},
    {"CloneTable", Kind::Clone, true, false},     {"CloneTableLaterReads", Kind::Clone, true, true},
    {"CopyTable", Kind::Copy, true, false},       {"CopyTableLaterReads", Kind::Copy, true, true},
    {"MoveTable", Kind::Move, true, false},       {"MoveTableLaterReads", Kind::Move, true, true},
};

INSTANTIATE_TEST_SUITE_P(Transfers, TransferReadFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TransferReadFailureTestFile
