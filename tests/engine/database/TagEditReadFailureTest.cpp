// Renames and single-valued tag sets over a FILE pod whose medium fails one read of the
// edit (read n once, or every read from n on). Verdict after reads work again, a flush and
// a clean reopen: the edit failed with the medium's reason and every object's names and
// tags are as before, or it succeeded and they are as a clean run leaves them; either way
// each object holds one name and the pod and table checks are clean.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/database/DBQuery.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/FileObjectSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/values/IntegrityReport.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace TagEditReadFailureTestFile {
namespace {

using Database::DBTable;
using Database::RowBatch;

constexpr uint32_t kSha1TagNumber = 0x60002;
constexpr uint32_t kShelfTag = 0x70001;
constexpr int64_t kRows = 500;
// Reads failed in turn: every one up to here, then a spread up to the edit's count.
constexpr long kEveryReadUpTo = 48;

std::vector<ColumnRecord> Columns() {
    return {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name")};
}

// Kind and text are both checked, so an edit that fails with some other I/O error, or with a
// reason of its own, does not pass as a failed read.
bool IsMediumFailure(const Platform::Status& s) {
    return s.Kind() == Platform::ErrorKind::IOError && s.Message().find("Cannot read") != std::string::npos;
}

// Only ranges holding data are copied, so the many copies this test makes stay small. The answer
// is false when a file cannot be opened, read, written or sized.
bool CopySparse(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = out >= 0;
    const off_t size = ::lseek(in, 0, SEEK_END);
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0; ok && at < size;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        // No data from here to the end: the rest is one hole, which the ftruncate below restores.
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
    // Writes end with the last data. If that lies at 6 MiB of a 10 MiB file, this brings the copy
    // to the full 10 MiB.
    ok = ok && ::ftruncate(out, size) == 0;
    ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

// The pod every run copies: a table "Stock" with a stored query on it, and a file object
// named "old name" carrying a SHA1 and a shelf.
struct StoredPod {
    TempFolder dir;
    std::string file;
    VorletID table = 0, query = 0, fileObject = 0;
};

// Built once, on the first call, and then shared by all runs, which copy its file and use its IDs.
// The early returns leave fileObject, the last ID set, at 0, and the test asserts on it.
const StoredPod& Stored() {
    static const std::unique_ptr<StoredPod> made = [] {
        auto s = std::make_unique<StoredPod>();
        s->file = s->dir.File("pristine.vb");
        PodDescription d = DescribePod(PodStorageKinds::File, s->dir, 6000);
        d.path = s->file;
        auto pod = OpenPod(d);
        if (!pod) return s;
        auto table = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("Stock", Columns(), Database::TableSizeClasses::Small, nullptr));
        if (!table) return s;
        // The batch holds bare pointers, so the values must stay alive until InsertRows returns.
        std::vector<std::unique_ptr<Value>> values;
        RowBatch batch;
        for (int64_t id = 1; id <= kRows; ++id) {
            values.push_back(std::make_unique<Value>(Value::FromInt64(id, DataType::INTEGER)));
            batch.Add(1, values.back().get());
            values.push_back(std::make_unique<Value>(Value::FromText("item " + std::to_string(id), DataType::STRING)));
            batch.Add(2, values.back().get());
            batch.EndRow();
        }
        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        std::vector<uint64_t> keys;
        if (table->InsertRows(batch, &context, &keys, nullptr) != kRows) return s;
        s->table = table->TableObjectId();
        // The tag a stored query's FROM name lives in, as the configuration defines it.
        pod->AddTagDefinition(".query.from",
                              (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | Vorlet::kQueryTableTagNumber,
                              true);
        {
            DBQuery query(pod.get(), s->table, {}, 0);
            s->query = query.GetQueryId();
            query.SetName("Recent", false);
            query.SetSourceTableName("Stock");
        }
        // A tag ID carries the data type in the upper 32 bits and the tag number in the lower 32.
        pod->AddTagDefinition("Shelf", (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kShelfTag, true);
        s->fileObject = StoreFileObject(*pod, std::string(9000, 'f'));
        pod->SetVorletName(s->fileObject, "old name", false);
        Value digest = Value::FromText("digest-1", DataType::STRING);
        Value shelf = Value::FromText("shelf A", DataType::STRING);
        pod->SetTagValue(s->fileObject, kSha1TagNumber, &digest);
        pod->SetTagValue(s->fileObject, kShelfTag, &shelf);
        // The table goes before the flush, and the pod closes as the lambda returns, so the file
        // is complete before a World copies it.
        table.reset();
        pod->Flush(false);
        return s;
    }();
    return *made;
}

// Every object's tag values (name included) as one text, and how many objects hold more
// than one name.
struct TagsSnapshot {
    std::string text;
    int objectsWithSeveralNames = 0;
    // When this is not OK, text is still empty, so callers check it before comparing.
    Platform::Status failure;
};

TagsSnapshot Snapshot(Pod& pod) {
    TagsSnapshot s;
    std::ostringstream text;
    for (VorletClass c : {VorletClasses::Public, VorletClasses::Private, VorletClasses::SemiPrivate}) {
        QueryCursor cursor;
        cursor.limit = 0xFFFFFFFF;
        cursor.vorletClass = c;
        std::vector<VorletRecord> records;
        pod.QueryVorletRecords(&cursor, records, nullptr, nullptr, &s.failure);
        if (!s.failure.IsOk()) return s;
        // Ordered by ID here, and the tags sorted further down, so that two snapshots do not
        // differ merely because storage gave things in another order.
        std::sort(records.begin(), records.end(),
                  [](const VorletRecord& a, const VorletRecord& b) { return a.id < b.id; });
        for (const VorletRecord& r : records) {
            std::unique_ptr<Vorlet::Vorlet> handle = pod.GetVorlet(r.id, 0, 0);
            // Recorded in the text instead of ending the snapshot, so an object that no longer
            // opens makes the comparison fail and shows its ID.
            if (!handle) {
                text << r.id << " did not open\n";
                continue;
            }
            std::vector<std::unique_ptr<ValueList>> lists;
            handle->GetTags(lists, nullptr);
            std::vector<std::string> items;
            int names = 0;
            for (const auto& l : lists) {
                for (const auto& v : l->values) {
                    // The cast keeps the low 32 bits, the tag number, and drops the type. Counting
                    // values, not lists, catches a second name within one list as well as in
                    // another.
                    if (static_cast<uint32_t>(l->id) == Vorlet::kNameTagNumber) ++names;
                    items.push_back(std::to_string(static_cast<uint32_t>(l->id)) + "=" + (v ? v->ToText(nullptr) : ""));
                }
            }
            if (names > 1) ++s.objectsWithSeveralNames;
            std::sort(items.begin(), items.end());
            text << r.id << ':';
            for (const auto& i : items) text << ' ' << i;
            text << '\n';
        }
    }
    s.text = text.str();
    return s;
}

// One run over a fresh copy of the stored pod.
struct World {
    // Members go in reverse order: the pod first, while the env it was opened with and the folder
    // with its file still exist.
    TempFolder dir;
    PodDescription description;
    FaultEnv env;
    std::unique_ptr<Pod> pod;

    World() {
        description = DescribePod(PodStorageKinds::File, dir);
        CopySparse(Stored().file, description.path);
        ReadAgain();
        pod = OpenPod(description, &env);
    }
    void FailRead(long n, bool later) {
        env.failLaterReads = later;
        // Counted from now on: after 120 reads, n = 3 fails read 123, so what opening the pod has
        // read does not matter.
        env.failReadAt = env.reads.load() + n;
    }
    void ReadAgain() {
        env.failReadAt = 0;
        env.failLaterReads = false;
    }
    // Reads work again; what the edit left open goes, the pod is flushed and reopened.
    void Reopen() {
        // Comes first, as the flush may read too and would otherwise meet the failure still armed.
        ReadAgain();
        if (pod) pod->Flush(false);
        pod.reset();
        pod = OpenPod(description, &env);
    }
};

// What an edit answered.
struct Answer {
    // Kept apart from failure, so that the test can catch a success that carries a reason and a
    // refusal that has none.
    bool done = false;
    Platform::Status failure;
};

struct Edit {
    const char* name;
    // Runs the edit on the open pod; what it opened goes before it returns.
    std::function<Answer(World&)> run;
};

Answer RenameFileObject(World& w) {
    Answer a;
    a.done = w.pod->SetVorletName(Stored().fileObject, "new name", false, &a.failure);
    return a;
}

Answer SetSha1(World& w) {
    Answer a;
    // The mark is taken before the object is opened, so that when GetVorlet gives no handle the
    // pod can be asked for a read failure of this very opening and not an older one.
    const uint64_t mark = w.pod->ObjectReadMark(Stored().fileObject);
    std::unique_ptr<Vorlet::Vorlet> handle = w.pod->GetVorlet(Stored().fileObject, 0, 0);
    if (!handle) {
        a.failure = w.pod->ObjectReadFailureSince(Stored().fileObject, mark);
        return a;
    }
    const uint64_t tagId = w.pod->GetTagDefinition(kSha1TagNumber);
    Value digest = Value::FromText("digest-2", DataType::STRING);
    a.done = handle->SetTagValue(tagId, &digest, &a.failure);
    // SetTagValue and SaveTags both have to succeed. SaveTags is skipped after a refusal, so the
    // first reason is not overwritten.
    if (a.done) a.done = handle->SaveTags(&a.failure);
    return a;
}

// The table is opened with reads working, as the tables list has it open before a rename.
Answer RenameTable(World& w, const std::function<void()>& failFromHere) {
    Answer a;
    auto table = std::dynamic_pointer_cast<DBTable>(w.pod->GetDBTable(Stored().table, false));
    if (!table) {
        a.failure = Platform::Status::InvalidArgument("the table did not open with reads working");
        return a;
    }
    // Notes the read count and, if asked, arms the failure between opening the table and renaming
    // it, so the reads of opening are neither failed nor counted.
    failFromHere();
    a.done = table->Rename("Renamed", &a.failure);
    return a;
}

// The edit's reads in a clean run, and the names and tags it leaves.
struct Control {
    long reads = 0;
    TagsSnapshot before;
    TagsSnapshot after;
};

class TagEditReadFailureTest : public ::testing::TestWithParam<Edit> {};

// A failAt of 0 runs the edit undisturbed, as the control run needs; later makes the reads after
// failAt fail as well. If reads is not null, it gets the number of reads of the edit alone.
Answer RunEdit(const Edit& edit, World& w, long failAt, bool later, long* reads) {
    // This edit has no run function: its count must start after the table is open, a moment that
    // only the callback can see.
    if (std::string(edit.name) == "RenameTable") {
        long start = 0;
        Answer a = RenameTable(w, [&] {
            start = w.env.reads.load();
            if (failAt != 0) w.FailRead(failAt, later);
        });
        if (reads) *reads = w.env.reads.load() - start;
        return a;
    }
    const long start = w.env.reads.load();
    if (failAt != 0) w.FailRead(failAt, later);
    Answer a = edit.run(w);
    if (reads) *reads = w.env.reads.load() - start;
    return a;
}

void ExpectCleanChecks(Pod& pod, const std::string& where) {
    IntegrityReport podReport;
    EXPECT_TRUE(pod.CheckIntegrity(&podReport)) << where << ": the pod check found errors";
    auto table = std::dynamic_pointer_cast<DBTable>(pod.GetDBTable(Stored().table, false));
    ASSERT_TRUE(table) << where << ": the table does not open";
    IntegrityReport tableReport;
    EXPECT_TRUE(table->CheckIntegrity(&tableReport)) << where << ": the table check found errors";
}

TEST_P(TagEditReadFailureTest, FailsWithTheReasonAndChangesNothingOrDoesWhatACleanRunDoes) {
    const Edit& edit = GetParam();
    ASSERT_NE(Stored().fileObject, 0u);
    Control control;
    {
        // The state before the edit comes from a copy of its own, so taking the snapshot does not
        // disturb the control run's reads.
        World w;
        ASSERT_TRUE(w.pod);
        control.before = Snapshot(*w.pod);
        ASSERT_TRUE(control.before.failure.IsOk());
        ASSERT_EQ(control.before.objectsWithSeveralNames, 0);
    }
    {
        World w;
        ASSERT_TRUE(w.pod);
        Answer a = RunEdit(edit, w, 0, false, &control.reads);
        ASSERT_TRUE(a.done) << a.failure.Message();
        ASSERT_TRUE(a.failure.IsOk()) << a.failure.Message();
        // Snapshots after an edit are taken from the reopened pod, so they show what was stored
        // and not what was held in memory.
        w.Reopen();
        ASSERT_TRUE(w.pod);
        control.after = Snapshot(*w.pod);
        ASSERT_TRUE(control.after.failure.IsOk());
        ASSERT_NE(control.after.text, control.before.text) << "the clean edit changed nothing";
        EXPECT_EQ(control.after.objectsWithSeveralNames, 0) << control.after.text;
        ExpectCleanChecks(*w.pod, "control");
    }
    ASSERT_GT(control.reads, 0) << "the edit reads nothing: no read to fail";

    std::vector<long> points;
    for (long n = 1; n <= std::min(control.reads, kEveryReadUpTo); ++n) points.push_back(n);
    // With 100 reads the points are 1 to 48, then 56, 64, 72, 80, 88 and 96; with 30 reads just 1
    // to 30.
    for (long n = kEveryReadUpTo + 8; n <= control.reads; n += 8) points.push_back(n);
    int failures = 0;
    for (bool later : {false, true}) {
        for (long n : points) {
            const std::string where =
                std::string(edit.name) + (later ? ", reads failing from read " : ", read failing once at ") +
                std::to_string(n);
            // A fresh copy for each run, so what one failed read leaves behind cannot affect the
            // next point.
            World w;
            ASSERT_TRUE(w.pod) << where;
            Answer a = RunEdit(edit, w, n, later, nullptr);
            w.Reopen();
            ASSERT_TRUE(w.pod) << where << ": the pod does not reopen";
            const TagsSnapshot now = Snapshot(*w.pod);
            ASSERT_TRUE(now.failure.IsOk()) << where;
            EXPECT_EQ(now.objectsWithSeveralNames, 0) << where << "\n" << now.text;
            // Both outcomes are allowed, as an edit may get past a failed read, but the names and
            // tags must match one of the two snapshots in full.
            if (a.done) {
                EXPECT_TRUE(a.failure.IsOk()) << where << ": success with a failure " << a.failure.Message();
                EXPECT_EQ(now.text, control.after.text) << where << ": success, but not what a clean run leaves";
            } else {
                ++failures;
                EXPECT_TRUE(IsMediumFailure(a.failure))
                    << where << ": refused without the medium's reason: '" << a.failure.Message() << "'";
                EXPECT_EQ(now.text, control.before.text) << where << ": refused, but the names or tags changed";
            }
            ExpectCleanChecks(*w.pod, where);
        }
    }
    // Guards the test itself: if no run was refused, the branch for refusals above has checked
    // nothing.
    EXPECT_GT(failures, 0) << edit.name << ": no failed read made the edit fail";
}

INSTANTIATE_TEST_SUITE_P(Edits, TagEditReadFailureTest,
                         ::testing::Values(Edit{"RenameFileObject", RenameFileObject}, Edit{"SetSha1", SetSha1},
                                           Edit{"RenameTable", nullptr}),
                         [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TagEditReadFailureTestFile
