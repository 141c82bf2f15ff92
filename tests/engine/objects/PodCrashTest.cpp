// A pod killed without a flush: every write after a point is lost. The pod must reopen
// with every object flushed before the point, or refuse with a reason; never open empty
// over its old data.

#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SpaceManager.h"
#include "support/FaultEnv.h"
#include "support/CaseName.h"

namespace PodCrashTestFile {
namespace {

using namespace Vorlet;

namespace {

// Cycles the class through the values 0, 1 and 2, so one batch spreads over three classes. A
// creation that fails is skipped, so the result can be shorter than n, and a caller that needs
// every link checks the size. Each handle dies at the end of its pass, leaving just the ID.
std::vector<VorletID> AddLinks(Pod& pod, int n) {
    std::vector<VorletID> ids;
    for (int i = 0; i < n; ++i) {
        VorletSpec spec;
        spec.vorletClass = static_cast<VorletClass>(i % 3);
        spec.type = VorletTypes::Link;
        spec.subtype = 1;
        std::unique_ptr<Vorlet::Vorlet> v = pod.CreateVorlet(spec);
        if (v) ids.push_back(v->Id());
    }
    return ids;
}

struct CrashKind {
    PodStorageKind kind;
    bool fromCreation;  // the writes vanish while the new pod is being formatted
};

class PodCrashTest : public ::testing::TestWithParam<CrashKind> {};

// Each pass kills a pod at a later write and reopens what arrived. The limit runs 1, 5, 21, 85 and
// so on, and the loop has no bound of its own: it ends after the first pass in which no write was
// dropped before the pod's destruction.
TEST_P(PodCrashTest, ReopensWithFlushedObjectsOrRefuses) {
    const CrashKind c = GetParam();
    int reopened = 0, refused = 0;
    for (long lost = 1;; lost = lost * 4 + 1) {
        SCOPED_TRACE(lost);
        TempFolder dir;
        PodDescription d = DescribePod(c.kind, dir, c.kind == PodStorageKinds::Folder ? 100000 : 0);
        FaultEnv env;
        std::vector<VorletID> flushed;
        bool dropped;
        {
            // Set before the pod opens, so the count starts with the writes that format it. In
            // this mode flushed stays empty, and a reopened pod is held to its integrity alone.
            if (c.fromCreation) env.dropWritesAfter = lost;
            auto pod = OpenPod(d, &env);
            ASSERT_TRUE(pod);
            if (!c.fromCreation) {
                flushed = AddLinks(*pod, 20);
                ASSERT_EQ(flushed.size(), 20u);
                pod->Flush(false);
                // The limit is an absolute write count, so it is taken from the writes made so
                // far. With 40 writes done and lost at 5, the writes up to number 45 arrive and
                // number 46 is the first one lost.
                env.dropWritesAfter = env.writes.load() + lost;
            }
            AddLinks(*pod, 20);
            pod->Flush(false);
            AddLinks(*pod, 5);  // killed here: the destructor's writes are lost too
            // Read while the pod is still alive, so the writes of its destructor do not count.
            // Otherwise those writes could keep the loop going after every earlier write had
            // arrived.
            dropped = env.writes.load() > env.dropWritesAfter.load();
        }
        // Opened after the first pod is gone and without the fault environment, so it sees just
        // what reached the disk. It is built directly because a refused Open must leave an object
        // that can still give its reason.
        Pod pod(d, 0, 0, 1);
        if (!pod.Open()) {
            EXPECT_FALSE(pod.OpenError().empty());
            ++refused;
        } else {
            ++reopened;
            for (VorletID id : flushed) {
                std::unique_ptr<Vorlet::Vorlet> v(pod.GetVorlet(id, 0, 0));
                ASSERT_TRUE(v) << VorletIdToText(id);
                EXPECT_FALSE(v->IsDamaged());
            }
            if (pod.Space()) {
                IntegrityReport report;
                EXPECT_TRUE(pod.Space()->CheckIntegrity(&report)) << report.text;
            }
        }
        // Tested after the checks, so the last pass, which lost nothing before destruction, is
        // verified too.
        if (!dropped) break;
    }
    EXPECT_GT(reopened, 0);
    if (c.fromCreation) {
        // Shows that the smallest limits really cut the formatting short; without it the refusal
        // branch could go unused and the test would still pass.
        EXPECT_GT(refused, 0);
    }
}

// Writes that fail during a flush stay pending and go out with the next one.
TEST(PodFlushTest, FailedWritesAreRetriedByTheNextFlush) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    FaultEnv env;
    std::vector<VorletID> ids;
    uint64_t events = 0;
    {
        auto pod = OpenPod(d, &env);
        ASSERT_TRUE(pod);
        ids = AddLinks(*pod, 12);
        env.failLaterWrites = true;
        // Makes the very next write the first to fail, so the flush below meets the fault at once.
        env.failWriteAt = env.writes.load() + 1;
        pod->Flush(false);
        // Zero alone has to end the failures, since failLaterWrites stays set. The second flush
        // then has to carry what the first could not write.
        env.failWriteAt = 0;
        pod->Flush(false);
        events = pod->EventCounter();
        // With the destructor's writes dropped as well, the objects found after reopening can owe
        // their survival to nothing later than the second flush.
        env.dropWritesAfter = env.writes.load();  // killed: nothing after this flush arrives
    }
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    // The counter may have moved on while reopening, but a lower value would mean the pod fell
    // back to a state before the second flush.
    EXPECT_GE(pod->EventCounter(), events);
    for (VorletID id : ids) EXPECT_TRUE(pod->HasVorlet(id)) << VorletIdToText(id);
}

// A write or sync that fails during a flush is the flush's failure, named with the file.
enum class FlushFault { kWrite, kSync, kFolderSync };

struct FlushFaultCase {
    const char* name;
    PodStorageKind kind;
    FlushFault fault;
};

class PodFlushFaultTest : public ::testing::TestWithParam<FlushFaultCase> {};

TEST_P(PodFlushFaultTest, FailedFlushSaysWhyAndTheNextOneRecovers) {
    const FlushFaultCase& c = GetParam();
    TempFolder dir;
    PodDescription d = DescribePod(c.kind, dir, c.kind == PodStorageKinds::Folder ? 100000 : 0);
    FaultEnv env;
    std::vector<VorletID> ids;
    {
        auto pod = OpenPod(d, &env);
        ASSERT_TRUE(pod);
        // A clean start proves that the failure seen further down comes from the fault armed below
        // and not from opening.
        EXPECT_TRUE(pod->LastFailure().IsOk()) << pod->LastFailure().Message();
        // Faults are armed after the pod has opened, so formatting succeeds and the fault strikes
        // the work that follows.
        switch (c.fault) {
        case FlushFault::kWrite:
            env.failWriteAt = env.writes.load() + 1;
            env.failLaterWrites = true;
            break;
        case FlushFault::kSync: env.failSync = true; break;
        case FlushFault::kFolderSync: env.failFolderSync = true; break;
        }
        // Capturing starts before the links are made, so output from creation and flush is both
        // kept out of the test log. The text is thrown away.
        testing::internal::CaptureStdout();
        ids = AddLinks(*pod, 12);
        pod->Flush(false);
        testing::internal::GetCapturedStdout();
        // Copied before the next flush, which must reset the pod's own status to OK.
        Platform::Status failure = pod->LastFailure();
        EXPECT_FALSE(failure.IsOk());
        EXPECT_EQ(failure.Kind(), Platform::ErrorKind::IOError);
        EXPECT_NE(failure.Message().find(d.path), std::string::npos) << failure.Message();
        // All three faults are cleared whichever one the case armed, so the next flush runs
        // without faults.
        env.failWriteAt = 0;
        env.failSync = false;
        env.failFolderSync = false;
        pod->Flush(false);
        EXPECT_TRUE(pod->LastFailure().IsOk()) << pod->LastFailure().Message();
    }
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    for (VorletID id : ids) EXPECT_TRUE(pod->HasVorlet(id)) << VorletIdToText(id);
}

INSTANTIATE_TEST_SUITE_P(Cases, PodFlushFaultTest,
                         ::testing::Values(FlushFaultCase{"FileWrite", PodStorageKinds::File, FlushFault::kWrite},
                                           FlushFaultCase{"FileSync", PodStorageKinds::File, FlushFault::kSync},
                                           FlushFaultCase{"FileSetWrite", PodStorageKinds::FileSet, FlushFault::kWrite},
                                           FlushFaultCase{"FileSetSync", PodStorageKinds::FileSet, FlushFault::kSync},
                                           FlushFaultCase{"FolderWrite", PodStorageKinds::Folder, FlushFault::kWrite},
                                           FlushFaultCase{"FolderSync", PodStorageKinds::Folder, FlushFault::kSync},
                                           FlushFaultCase{"FolderEntries", PodStorageKinds::Folder,
                                                          FlushFault::kFolderSync}),
                         [](const ::testing::TestParamInfo<FlushFaultCase>& info) { return info.param.name; });

// A power cut at a sync loses every write not synced before it. Whatever flush it
// strikes, the pod reopens whole with every object of the flushes that completed before.
class PodPowerCutTest : public ::testing::TestWithParam<PodStorageKind> {};

TEST_P(PodPowerCutTest, EverythingFlushedBeforeTheCutIsKept) {
    const PodStorageKind kind = GetParam();
    int struck = 0;
    // Every sync point of the first flushes, then a sample of the many file syncs of the
    // later ones.
    for (long cutAt = 1;; cutAt += cutAt < 12 ? 1 : cutAt / 4) {
        // cutAt takes 1 to 12 one by one, then grows by a quarter of itself, rounded down: 15, 18,
        // 22, 27.
        SCOPED_TRACE(cutAt);
        TempFolder dir;
        PodDescription d = DescribePod(kind, dir, kind == PodStorageKinds::Folder ? 100000 : 0);
        FaultEnv env;
        env.trackSyncs = true;
        env.cutAtSync = cutAt;
        std::vector<VorletID> durable;
        bool formatted = false;
        testing::internal::CaptureStdout();
        {
            Pod pod(d, 0, 0, 1, nullptr, &env);
            // A successful Open is not enough, because the cut may have struck during it. In that
            // case no round runs and durable stays empty.
            formatted = pod.Open() && !env.cut;
            for (int round = 0; formatted && round < 4; ++round) {
                std::vector<VorletID> ids = AddLinks(pod, 8);
                pod.Flush(false);
                // The round whose flush was struck is left out, as its objects may or may not
                // survive. A cut in the third flush leaves durable with the 16 links of the first
                // two.
                if (env.cut) break;
                EXPECT_TRUE(pod.LastFailure().IsOk()) << pod.LastFailure().Message();
                durable.insert(durable.end(), ids.begin(), ids.end());
            }
            AddLinks(pod, 3);  // cut before these reach the medium
        }
        // Must come before the break and before the next pass, since GoogleTest allows one stdout
        // capture at a time.
        testing::internal::GetCapturedStdout();
        // Read after the pod is destroyed, so a cut during destruction counts too. When cutAt lies
        // beyond the last sync, nothing was struck and the loop is done.
        if (!env.cut) break;
        ++struck;
        env.LoseUnsyncedWrites();
        Pod pod(d, 0, 0, 1);
        if (!pod.Open()) {
            // Only a pod whose formatting never became durable may be refused.
            EXPECT_FALSE(formatted) << pod.OpenError();
            EXPECT_FALSE(pod.OpenError().empty());
            continue;
        }
        for (VorletID id : durable) {
            std::unique_ptr<Vorlet::Vorlet> v(pod.GetVorlet(id, 0, 0));
            ASSERT_TRUE(v) << VorletIdToText(id);
            EXPECT_FALSE(v->IsDamaged());
        }
        if (pod.Space()) {
            IntegrityReport report;
            EXPECT_TRUE(pod.Space()->CheckIntegrity(&report)) << report.text;
        }
    }
    // Guards against an empty success: if syncs were no longer counted, the first pass would end
    // the loop without a single cut.
    EXPECT_GT(struck, 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PodPowerCutTest,
                         ::testing::Values(PodStorageKinds::File, PodStorageKinds::FileSet, PodStorageKinds::Folder),
                         [](const ::testing::TestParamInfo<PodStorageKind>& info) {
                             return PodStorageKindText(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Kinds, PodCrashTest,
                         ::testing::Values(CrashKind{PodStorageKinds::File, false}, CrashKind{PodStorageKinds::File, true},
                                           CrashKind{PodStorageKinds::FileSet, false},
                                           CrashKind{PodStorageKinds::Folder, false},
                                           CrashKind{PodStorageKinds::Folder, true}),
                         [](const ::testing::TestParamInfo<CrashKind>& info) {
                             // The joined text can hold spaces, which GoogleTest does not accept
                             // in a parameter name, so it goes through CaseName.
                             return CaseName(PodStorageKindText(info.param.kind) +
                                             (info.param.fromCreation ? " from creation" : ""));
                         });

}  // namespace

}  // namespace
}  // namespace PodCrashTestFile
