// Space objects stored in a pod on a medium whose Nth write fails, or whose writes after
// the Nth silently vanish, then a crash: a failed write must be visible to the flusher,
// and the reopened maps and run lists must pass the space manager's check with every
// bit and every slot either as flushed before or as it was being flushed.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TestPod.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/ExtentManager.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace SpaceCrashTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint64_t kFreeId = 0x71;
constexpr uint64_t kReservedId = 0x72;
constexpr uint64_t kListIds[3] = {0x81, 0x82, 0x83};

enum class Fault { kFailNthWrite, kFailNthWriteThenRetry, kDropAfterNthWrite };

const char* FaultName(Fault f) {
    switch (f) {
    case Fault::kFailNthWrite: return "FailNthWrite";
    case Fault::kFailNthWriteThenRetry: return "FailNthWriteThenRetry";
    default: return "DropAfterNthWrite";
    }
}

std::unique_ptr<BitmapVorlet> StoredBitmap(TestPod& pod, uint64_t id, uint32_t initialBit, uint16_t segmentBlocks) {
    VorletSpec spec;
    spec.type = 0x0002;
    spec.subtype = UtilitySubtypes::Bitmap;
    spec.bitCount = pod.CapacityBlocks();
    spec.initialBit = initialBit;
    spec.segmentBlocks = segmentBlocks;
    BitmapVorlet memory(spec);
    if (!StoreInPod(pod, memory, id, UtilitySubtypes::Bitmap, memory.GetSizeInBlocks())) return nullptr;
    return std::make_unique<BitmapVorlet>(pod.Stored(id), &pod, pod.table.get());
}

std::vector<bool> BitsOf(BitmapVorlet& b) {
    std::vector<bool> out(b.BitCount());
    for (uint64_t i = 0; i < out.size(); ++i) out[i] = b.Bits()->IsBitSet(i);
    return out;
}

template <typename... Objects>
uint32_t FlushAll(Objects&... objects) {
    return (objects.FlushBlocks(false, true) + ...);
}

template <typename... Objects>
uint32_t DirtyLeft(Objects&... objects) {
    return (objects.Stream()->DirtyBlockCount() + ...);
}

// Sets up the fault for the second phase: its nth write from now fails or is the last
// that reaches the medium.
void Arm(FaultEnv& env, Fault fault, long n) {
    if (fault == Fault::kDropAfterNthWrite) env.dropWritesAfter = env.writes.load() + n;
    else env.failWriteAt = env.writes.load() + n;
}

// After the second phase's flush: whether the fault struck. A failed write must show as
// dirty blocks, or have been seen failing by its writer (failureSeen), or have been
// written again in time, and then nothing may be missing (*exact: the medium must hold
// the last state). With a retry, the next flush on a healthy medium writes everything
// left dirty, and the medium then holds the last state.
template <typename Flush, typename Dirty>
bool Settle(FaultEnv& env, Fault fault, Flush flush, Dirty dirty, bool* exact, bool failureSeen = false) {
    if (fault == Fault::kDropAfterNthWrite) {
        bool struck = env.writes.load() > env.dropWritesAfter.load();
        *exact = !struck;
        return struck;
    }
    bool struck = env.writes.load() >= env.failWriteAt.load();
    bool visible = dirty() != 0 || failureSeen;
    if (!struck) {
        EXPECT_FALSE(visible);
    }
    env.failWriteAt = 0;
    *exact = !visible;
    if (visible && fault == Fault::kFailNthWriteThenRetry) {
        flush();
        EXPECT_EQ(dirty(), 0u);
        *exact = true;
    }
    return struck;
}

// ---- bitmaps ----

struct BitmapCase {
    const char* name;
    uint64_t podBlocks;
    uint16_t segmentBlocks;
    uint32_t largestRun;
    Fault fault;
};

class BitmapCrashTest : public ::testing::TestWithParam<BitmapCase> {};

// Allocations with a growth reserve and frees of some of them, from a seeded mix.
void Churn(SpaceManager& manager, std::mt19937& rng, std::vector<Extent>& held, int rounds, uint32_t largestRun) {
    for (int i = 0; i < rounds; ++i) {
        if (!held.empty() && rng() % 3 == 0) {
            size_t k = rng() % held.size();
            ASSERT_TRUE(manager.FreeExtents(&held[k]));
            held[k] = held.back();
            held.pop_back();
            continue;
        }
        std::vector<Extent> out;
        if (manager.Allocate(1 + rng() % largestRun, out, 0, 8)) held.insert(held.end(), out.begin(), out.end());
    }
}

TEST_P(BitmapCrashTest, FaultIsVisibleAndReopenedMapsHold) {
    const BitmapCase& c = GetParam();
    bool faultSeen = false;
    for (long n = 1; n < 300; ++n) {
        SCOPED_TRACE(n);
        TempFolder folder;
        std::string file = folder.File("pod.vb");
        FaultEnv env;
        std::vector<bool> freeBefore, reservedBefore, freeAfter, reservedAfter;
        std::vector<Extent> heldBefore, heldAfter;
        ObjectTableEntry freeEntry, reservedEntry;
        bool faulted = false, exact = false;
        {
            TestPod pod(&env, c.podBlocks, file);
            auto freeMap = StoredBitmap(pod, kFreeId, 1, c.segmentBlocks);
            auto reserved = StoredBitmap(pod, kReservedId, 0, c.segmentBlocks);
            ASSERT_TRUE(freeMap && reserved);
            ASSERT_FALSE(freeMap->IsReadOnly() || reserved->IsReadOnly());
            ASSERT_GT(freeMap->Bits()->SegmentCount(), c.podBlocks > kBitsPerBlock * c.segmentBlocks ? 1u : 0u);
            // The space objects' own blocks (the sequential allocator's) are never free.
            freeMap->Bits()->ClearRange(0, pod.allocator.next);
            SpaceManager manager(c.podBlocks, freeMap.get(), reserved.get());
            std::mt19937 rng(static_cast<uint32_t>(n));
            Churn(manager, rng, heldBefore, 60, c.largestRun);
            FlushAll(*freeMap, *reserved);
            ASSERT_EQ(DirtyLeft(*freeMap, *reserved), 0u);
            freeBefore = BitsOf(*freeMap);
            reservedBefore = BitsOf(*reserved);

            Arm(env, c.fault, n);
            heldAfter = heldBefore;
            Churn(manager, rng, heldAfter, 60, c.largestRun);
            FlushAll(*freeMap, *reserved);
            faulted = Settle(
                env, c.fault, [&] { FlushAll(*freeMap, *reserved); }, [&] { return DirtyLeft(*freeMap, *reserved); },
                &exact);
            freeAfter = BitsOf(*freeMap);
            reservedAfter = BitsOf(*reserved);
            freeEntry = pod.Stored(kFreeId);
            reservedEntry = pod.Stored(kReservedId);
            // Crash: nothing written from here on reaches the medium.
            env.dropWritesAfter = env.writes.load();
        }
        faultSeen = faultSeen || faulted;

        TestPod pod(nullptr, c.podBlocks, file);
        pod.File(freeEntry);
        pod.File(reservedEntry);
        BitmapVorlet freeMap(freeEntry, &pod, pod.table.get());
        BitmapVorlet reserved(reservedEntry, &pod, pod.table.get());
        ASSERT_FALSE(freeMap.IsReadOnly() || reserved.IsReadOnly());
        SpaceManager manager(c.podBlocks, &freeMap, &reserved);
        IntegrityReport report;
        EXPECT_TRUE(manager.CheckIntegrity(&report)) << report.text;
        auto freeNow = BitsOf(freeMap);
        auto reservedNow = BitsOf(reserved);
        ASSERT_EQ(freeNow.size(), freeBefore.size());
        ASSERT_EQ(reservedNow.size(), reservedBefore.size());
        uint64_t torn = 0;
        for (size_t i = 0; i < freeNow.size(); ++i) {
            torn += (freeNow[i] != freeBefore[i] && freeNow[i] != freeAfter[i]) ? 1 : 0;
            torn += (reservedNow[i] != reservedBefore[i] && reservedNow[i] != reservedAfter[i]) ? 1 : 0;
        }
        EXPECT_EQ(torn, 0u);
        // A run held before the fault and still held after it is never free again.
        std::vector<bool> heldAfterBits(freeNow.size(), false);
        for (Extent run : heldAfter) {
            for (uint64_t b = ExtentFirst(run); b < ExtentFirst(run) + ExtentCount(run); ++b) heldAfterBits[b] = true;
        }
        for (Extent run : heldBefore) {
            for (uint64_t b = ExtentFirst(run); b < ExtentFirst(run) + ExtentCount(run); ++b) {
                if (heldAfterBits[b]) {
                    ASSERT_FALSE(freeNow[b]) << "block " << b << " would be handed out twice";
                }
            }
        }
        if (exact) {
            // Every write of the second phase reached the medium: the maps are as last flushed.
            EXPECT_EQ(freeNow, freeAfter);
            EXPECT_EQ(reservedNow, reservedAfter);
        }
        if (!faulted) break;
    }
    EXPECT_TRUE(faultSeen);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, BitmapCrashTest,
    ::testing::Values(BitmapCase{"OneBlockFail", 4096, 128, 40, Fault::kFailNthWrite},
                      BitmapCase{"OneBlockRetry", 4096, 128, 40, Fault::kFailNthWriteThenRetry},
                      BitmapCase{"OneBlockDrop", 4096, 128, 40, Fault::kDropAfterNthWrite},
                      // 5 bitmap blocks in 3 segments of 2, the last one short.
                      BitmapCase{"SegmentsFail", 150000, 2, 3000, Fault::kFailNthWrite},
                      BitmapCase{"SegmentsRetry", 150000, 2, 3000, Fault::kFailNthWriteThenRetry},
                      BitmapCase{"SegmentsDrop", 150000, 2, 3000, Fault::kDropAfterNthWrite}),
    [](const ::testing::TestParamInfo<BitmapCase>& info) { return std::string(info.param.name); });

// ---- run lists ----

// A fragmented stream as the space manager sees it: its runs and the word that names
// them (a list locator once it has two or more runs).
struct ListedStream {
    uint64_t word = 0;
    uint8_t dirty = 0;
    BlockStreams::ExtentManager runs{0, 0, 0, nullptr, nullptr};
    bool touched = false;  // changed or made after the last clean flush
    ListedStream() {
        runs.extentWord = &word;
        runs.dirtyFlag = &dirty;
    }
};

// The stored pieces of a pod's space layer, opened from their entries.
struct StoredSpace {
    StoredSpace(TestPod& pod, const ObjectTableEntry (&entries)[5]) {
        for (const ObjectTableEntry& e : entries) {
            if (pod.Stored(e.id).id != e.id) pod.File(e);
        }
        freeMap = std::make_unique<BitmapVorlet>(entries[0], &pod, pod.table.get());
        reserved = std::make_unique<BitmapVorlet>(entries[1], &pod, pod.table.get());
        for (int k = 0; k < 3; ++k) {
            lists[k] = std::make_unique<ExtentListVorlet>(entries[2 + k], &pod, pod.table.get());
        }
        manager = std::make_unique<SpaceManager>(pod.CapacityBlocks(), freeMap.get(), reserved.get(), nullptr,
                                                 lists[0].get(), lists[1].get(), lists[2].get());
    }
    ~StoredSpace() {
        // The objects flush on the way out, before the manager they grow through goes.
        for (auto& list : lists) list.reset();
        freeMap.reset();
        reserved.reset();
    }
    uint32_t Flush() {
        return FlushAll(*freeMap, *reserved, *lists[0], *lists[1], *lists[2]);
    }
    uint32_t Dirty() { return DirtyLeft(*freeMap, *reserved, *lists[0], *lists[1], *lists[2]); }
    bool ReadOnly() const {
        bool any = freeMap->IsReadOnly() || reserved->IsReadOnly();
        for (const auto& list : lists) any = any || list->IsReadOnly();
        return any;
    }
    uint32_t UsedSlots() {
        uint32_t blocks = 0, runs = 0, used = 0;
        for (auto& list : lists) list->AddStatistics(blocks, runs, used);
        return used;
    }

    std::unique_ptr<BitmapVorlet> freeMap, reserved;
    std::unique_ptr<ExtentListVorlet> lists[3];
    std::unique_ptr<SpaceManager> manager;
};

constexpr uint64_t kListPodBlocks = 16384;
constexpr uint32_t kListRoom = 1100;  // reserved behind each list: two growths of 500

// Streams are made, grow by some runs (moving between slot sizes) and are deleted; the
// first four grow most, so they reach the large list, and enough of the others reach the
// medium one to fill its first block.
void ChurnStreams(SpaceManager& manager, std::mt19937& rng, std::vector<std::unique_ptr<ListedStream>>& streams,
                  int rounds) {
    for (int i = 0; i < rounds; ++i) {
        uint32_t action = rng() % 10;
        ListedStream* s;
        uint32_t add;
        if (action <= 2 || streams.size() < 4) {
            streams.push_back(std::make_unique<ListedStream>());
            s = streams.back().get();
            add = 2;
        } else if (action == 3) {
            size_t k = rng() % streams.size();
            if (k < 4) continue;
            ASSERT_TRUE(manager.FreeExtents(&streams[k]->word));
            streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        } else {
            bool firstFour = action >= 7;
            s = streams[rng() % (firstFour ? 4 : streams.size())].get();
            if (s->runs.extents.size() > 400) continue;
            add = 1 + rng() % (firstFour ? 12 : 8);
        }
        s->touched = true;
        for (uint32_t r = 0; r < add; ++r) {
            std::vector<Extent> out;
            ASSERT_TRUE(manager.Allocate(1 + rng() % 3, out, 0, 0));
            // Kept apart even when they touch, so every run counts.
            s->runs.extents.push_back(out[0]);
            s->runs.totalBlocks += ExtentCount(out[0]);
        }
        s->runs.changed = true;
        ASSERT_TRUE(SpaceManager::SaveExtentsCallback(&s->runs, &manager));
        ASSERT_NE(ExtentKind(s->word), ExtentKinds::Unfragmented);
    }
}

class ListCrashTest : public ::testing::TestWithParam<Fault> {};

constexpr uint64_t kFileA = 0x61;
constexpr uint64_t kFileB = 0x62;
constexpr uint32_t kFileBlocksBefore = 20;
constexpr uint32_t kFileBlocksAfter = 30;

std::vector<uint8_t> FileBlock(uint64_t id, uint32_t index) {
    return std::vector<uint8_t>(kBlockSize, static_cast<uint8_t>(id * 31 + index));
}

// Writes blocks [from, to) of the files in turns, so each one grows by single blocks
// between the other's and its runs end up in a list slot. False when a write failed.
bool WriteInTurns(TestPod& pod, const std::vector<uint64_t>& ids, uint32_t from, uint32_t to) {
    std::vector<std::unique_ptr<FileVorlet>> files;
    for (uint64_t id : ids) {
        files.push_back(std::make_unique<FileVorlet>(pod.Stored(id), &pod, pod.table.get()));
        if (!files.back()->Open(Vorlet::Vorlet::kWrite, 0)) return false;
    }
    bool ok = true;
    for (uint32_t i = from; i < to; ++i) {
        for (size_t k = 0; k < files.size(); ++k) ok = files[k]->WriteBlock(i, FileBlock(ids[k], i).data()) && ok;
    }
    for (auto& f : files) f->Close();
    return ok;
}

// The file reopened through its list slot holds its blocks, none of them free.
void ExpectFileHolds(TestPod& pod, StoredSpace& space, uint64_t id, uint32_t blocks) {
    ObjectTableEntry e = pod.Stored(id);
    ASSERT_EQ(e.blockCount, blocks);
    ASSERT_NE(ExtentKind(e.extent), ExtentKinds::Unfragmented);
    FileVorlet f(e, &pod, pod.table.get());
    ASSERT_FALSE(f.IsDamaged());
    ASSERT_TRUE(f.Open(Vorlet::Vorlet::kRead, 0));
    std::vector<uint8_t> block(kBlockSize);
    for (uint32_t i = 0; i < blocks; ++i) {
        ASSERT_EQ(f.ReadBlocks(i, 1, block.data()), 1u);
        ASSERT_EQ(block, FileBlock(id, i)) << "file " << id << " block " << i;
    }
    std::vector<Extent> runs;
    ASSERT_TRUE(space.manager->ListOfKind(ExtentKind(e.extent))->GetExtents(e.extent, runs));
    for (Extent run : runs) {
        for (uint64_t b = ExtentFirst(run); b < ExtentFirst(run) + ExtentCount(run); ++b) {
            ASSERT_FALSE(space.freeMap->Bits()->IsBitSet(b)) << "block " << b << " would be handed out twice";
        }
    }
}

TEST_P(ListCrashTest, FaultIsVisibleAndReopenedListsHold) {
    const Fault fault = GetParam();
    bool faultSeen = false, grewInPhaseTwo = false;
    for (long n = 1; n < 400; ++n) {
        SCOPED_TRACE(n);
        TempFolder folder;
        std::string file = folder.File("pod.vb");
        FaultEnv env;
        ObjectTableEntry entries[5], fileA, fileB;
        std::vector<std::unique_ptr<ListedStream>> streams;
        bool fileWritesOk = true;
        uint64_t spaceBlocks = 0;
        bool faulted = false, exact = false;
        {
            TestPod pod(&env, kListPodBlocks, file);
            ASSERT_TRUE(StoredBitmap(pod, kFreeId, 1, 128));
            ASSERT_TRUE(StoredBitmap(pod, kReservedId, 0, 128));
            // Each list is stored with one block of slots and room behind it to grow into.
            std::vector<uint64_t> listEnds;
            pod.allocator.gap = kListRoom;
            for (uint32_t kind = 1; kind <= 3; ++kind) {
                VorletSpec spec;
                spec.type = 0x0002;
                spec.subtype = UtilitySubtypes::ExtentList;
                spec.extentListKind = kind;
                ExtentListVorlet memory(spec);
                ASSERT_TRUE(StoreInPod(pod, memory, kListIds[kind - 1], UtilitySubtypes::ExtentList, 2));
                listEnds.push_back(pod.allocator.next - kListRoom);
            }
            pod.allocator.gap = 0;
            entries[0] = pod.Stored(kFreeId);
            entries[1] = pod.Stored(kReservedId);
            for (int k = 0; k < 3; ++k) entries[2 + k] = pod.Stored(kListIds[k]);
            StoredSpace space(pod, entries);
            ASSERT_FALSE(space.ReadOnly());
            spaceBlocks = pod.allocator.next;
            space.freeMap->Bits()->ClearRange(0, spaceBlocks);
            for (uint64_t end : listEnds) space.reserved->Bits()->SetRange(end, kListRoom);
            space.manager->Install(&pod.allocator);
            for (uint64_t id : {kFileA, kFileB}) {
                ObjectTableEntry e;
                e.id = id;
                e.type = 0x1000;
                pod.File(e);
            }
            ASSERT_TRUE(WriteInTurns(pod, {kFileA, kFileB}, 0, kFileBlocksBefore));

            std::mt19937 rng(static_cast<uint32_t>(n));
            ChurnStreams(*space.manager, rng, streams, 80);
            if (HasFatalFailure()) return;
            space.Flush();
            ASSERT_EQ(space.Dirty(), 0u);
            for (auto& s : streams) s->touched = false;
            uint32_t listBlocksBefore = 0;
            for (auto& list : space.lists) listBlocksBefore += list->GetSizeInBlocks();

            Arm(env, fault, n);
            fileWritesOk = WriteInTurns(pod, {kFileB}, kFileBlocksBefore, kFileBlocksAfter);
            ChurnStreams(*space.manager, rng, streams, 50);
            if (HasFatalFailure()) return;
            space.Flush();
            faulted = Settle(
                env, fault, [&] { space.Flush(); }, [&] { return space.Dirty(); }, &exact, !fileWritesOk);
            uint32_t listBlocksAfter = 0;
            for (auto& list : space.lists) listBlocksAfter += list->GetSizeInBlocks();
            grewInPhaseTwo = grewInPhaseTwo || listBlocksAfter > listBlocksBefore;
            entries[0] = pod.Stored(kFreeId);
            entries[1] = pod.Stored(kReservedId);
            for (int k = 0; k < 3; ++k) entries[2 + k] = pod.Stored(kListIds[k]);
            fileA = pod.Stored(kFileA);
            fileB = pod.Stored(kFileB);
            env.dropWritesAfter = env.writes.load();  // crash
        }
        faultSeen = faultSeen || faulted;

        TestPod pod(nullptr, kListPodBlocks, file);
        StoredSpace space(pod, entries);
        ASSERT_FALSE(space.ReadOnly());
        space.manager->Install(&pod.allocator);
        pod.File(fileA);
        pod.File(fileB);
        // The file written only before the fault reads back whole through its list slot.
        ExpectFileHolds(pod, space, kFileA, kFileBlocksBefore);
        if (exact && fileWritesOk) ExpectFileHolds(pod, space, kFileB, kFileBlocksAfter);
        if (HasFatalFailure()) return;
        IntegrityReport report;
        EXPECT_TRUE(space.manager->CheckIntegrity(&report)) << report.text;
        // Streams untouched since the clean flush keep their runs, and none of their
        // blocks is free to be handed out again.
        for (auto& s : streams) {
            if (s->touched && !exact) continue;
            ExtentListVorlet* list = space.manager->ListOfKind(ExtentKind(s->word));
            ASSERT_NE(list, nullptr);
            std::vector<Extent> runs;
            ASSERT_TRUE(list->GetExtents(s->word, runs));
            ASSERT_EQ(runs, s->runs.extents);
            for (Extent run : runs) {
                for (uint64_t b = ExtentFirst(run); b < ExtentFirst(run) + ExtentCount(run); ++b) {
                    ASSERT_FALSE(space.freeMap->Bits()->IsBitSet(b)) << "block " << b << " would be handed out twice";
                }
            }
        }
        if (exact) {
            // Everything reached the medium: each block is free, reserved, held or the
            // space layer's own (the rooms behind the lists are counted there and, until
            // grown into, as reserved), and each slot belongs to a live stream.
            uint64_t held = fileA.blockCount + fileB.blockCount;
            for (auto& s : streams) held += s->runs.totalBlocks;
            uint64_t listGrowth = 0;
            for (auto& list : space.lists) listGrowth += list->GetSizeInBlocks() - 2;
            EXPECT_EQ(space.freeMap->SetCount() + space.reserved->SetCount() + held + spaceBlocks + listGrowth,
                      kListPodBlocks + 3 * kListRoom);
            EXPECT_EQ(space.UsedSlots(), streams.size() + 2);
        }
        if (!faulted) break;
    }
    EXPECT_TRUE(faultSeen);
    EXPECT_TRUE(grewInPhaseTwo);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListCrashTest,
                         ::testing::Values(Fault::kFailNthWrite, Fault::kFailNthWriteThenRetry,
                                           Fault::kDropAfterNthWrite),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return std::string(FaultName(info.param));
                         });

}  // namespace

}  // namespace
}  // namespace SpaceCrashTestFile
