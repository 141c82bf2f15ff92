// Space objects stored in a pod on a medium whose Nth write fails, then a crash: the
// failure must be visible to the flusher, and the reopened maps must pass the space
// manager's check with every bit either as flushed before or as it was being flushed.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TestPod.h"
#include "engine/storage/BlockStream.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

using namespace Vorlet;

namespace {

constexpr uint64_t kPodBlocks = 4096;
constexpr uint64_t kFreeId = 0x71;
constexpr uint64_t kReservedId = 0x72;

// A bitmap made in memory, copied into the pod and opened from its stored entry.
std::unique_ptr<BitmapVorlet> StoredBitmap(TestPod& pod, uint64_t id, uint32_t initialBit) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;  // system objects refuse Open, and the copy opens it
    spec.type = 0x0002;
    spec.subtype = UtilitySubtypes::Bitmap;
    spec.bitCount = pod.CapacityBlocks();
    spec.initialBit = initialBit;
    BitmapVorlet memory(spec);
    ObjectTableEntry e;
    e.id = id;
    e.type = 0x0002;
    e.subtype = UtilitySubtypes::Bitmap;
    pod.File(e);
    {
        // The memory object's blocks live in its cache: write them out block by block.
        FileVorlet copy(e, &pod, pod.table.get());
        if (!copy.Open(Vorlet::Vorlet::kWrite, 0) || !copy.WriteBlock(0, memory.Header()->data)) return nullptr;
        for (VorletBlock* b : memory.BlockList()) {
            if (!copy.WriteBlock(b->index, b->data)) return nullptr;
        }
        copy.Close();
    }
    return std::make_unique<BitmapVorlet>(pod.Stored(id), &pod, pod.table.get());
}

std::vector<bool> BitsOf(BitmapVorlet& b) {
    std::vector<bool> out(b.BitCount());
    for (uint64_t i = 0; i < out.size(); ++i) out[i] = b.Bits()->IsBitSet(i);
    return out;
}

uint32_t FlushBoth(BitmapVorlet& a, BitmapVorlet& b) {
    return a.FlushBlocks(false, true) + b.FlushBlocks(false, true);
}

uint32_t DirtyLeft(BitmapVorlet& a, BitmapVorlet& b) {
    return a.Stream()->DirtyBlockCount() + b.Stream()->DirtyBlockCount();
}

// Allocations with a growth reserve and frees of some of them, from a seeded mix.
void Churn(SpaceManager& manager, std::mt19937& rng, std::vector<Extent>& held, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        if (!held.empty() && rng() % 3 == 0) {
            size_t k = rng() % held.size();
            ASSERT_TRUE(manager.FreeExtents(&held[k]));
            held[k] = held.back();
            held.pop_back();
            continue;
        }
        std::vector<Extent> out;
        if (manager.Allocate(1 + rng() % 40, out, 0, 8)) held.insert(held.end(), out.begin(), out.end());
    }
}

TEST(SpaceCrashTest, FailedWriteIsReportedAndReopenedMapsHold) {
    bool faultSeen = false;
    for (long n = 1; n < 200; ++n) {
        SCOPED_TRACE(n);
        TempFolder folder;
        std::string file = folder.File("pod.vb");
        FaultEnv env;
        std::vector<bool> freeBefore, reservedBefore, freeAfter, reservedAfter;
        ObjectTableEntry freeEntry, reservedEntry;
        bool faulted = false;
        {
            TestPod pod(&env, kPodBlocks, file);
            auto freeMap = StoredBitmap(pod, kFreeId, 1);
            auto reserved = StoredBitmap(pod, kReservedId, 0);
            ASSERT_TRUE(freeMap && reserved);
            ASSERT_FALSE(freeMap->IsReadOnly() || reserved->IsReadOnly());
            // The space objects' own blocks (the sequential allocator's) are never free.
            freeMap->Bits()->ClearRange(0, pod.allocator.next);
            SpaceManager manager(kPodBlocks, freeMap.get(), reserved.get());
            std::mt19937 rng(static_cast<uint32_t>(n));
            std::vector<Extent> held;
            Churn(manager, rng, held, 60);
            FlushBoth(*freeMap, *reserved);
            ASSERT_EQ(DirtyLeft(*freeMap, *reserved), 0u);
            freeBefore = BitsOf(*freeMap);
            reservedBefore = BitsOf(*reserved);

            env.failWriteAt = env.writes.load() + n;
            Churn(manager, rng, held, 60);
            FlushBoth(*freeMap, *reserved);
            faulted = env.writes.load() >= env.failWriteAt.load();
            // A write that failed leaves its block dirty for the flusher to see.
            EXPECT_EQ(faulted, DirtyLeft(*freeMap, *reserved) != 0);
            freeAfter = BitsOf(*freeMap);
            reservedAfter = BitsOf(*reserved);
            freeEntry = pod.Stored(kFreeId);
            reservedEntry = pod.Stored(kReservedId);
            // Crash: nothing written from here on reaches the medium.
            env.dropWritesAfter = env.writes.load();
        }
        faultSeen = faultSeen || faulted;

        TestPod pod(nullptr, kPodBlocks, file);
        pod.File(freeEntry);
        pod.File(reservedEntry);
        BitmapVorlet freeMap(freeEntry, &pod, pod.table.get());
        BitmapVorlet reserved(reservedEntry, &pod, pod.table.get());
        ASSERT_FALSE(freeMap.IsReadOnly() || reserved.IsReadOnly());
        SpaceManager manager(kPodBlocks, &freeMap, &reserved);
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
        if (!faulted) {
            // Every write of the second flush went through: the maps are as last flushed.
            EXPECT_EQ(freeNow, freeAfter);
            EXPECT_EQ(reservedNow, reservedAfter);
            break;
        }
    }
    EXPECT_TRUE(faultSeen);
}

}  // namespace
