#pragma once
// Hands out runs of pod blocks to growing streams, keeps a growth reserve behind each new
// run, takes released runs back and files the run lists of fragmented streams. Installed
// in the pod's block allocator; every allocation and release runs under one mutex.
//
// Lock order: the space manager's mutex, then a bitmap's mutex, then list block mutexes.
// The mutex is recursive: filing a run list can grow a stored list, whose stream then
// asks this manager for blocks on the same thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "engine/storage/Extent.h"
#include "engine/values/IntegrityReport.h"

class BlockAllocator;

namespace BlockStreams {
class ExtentManager;
}

namespace Vorlet {

class BitmapVorlet;
class ExtentListVorlet;

// Where the reserved bitmap is searched from when nothing else is left.
constexpr uint64_t kReservedSearchStart = 1000000;

class SpaceManager {
public:
    // free must be given; the others may be null (left out by the pod's options). The
    // objects belong to the caller and must outlive the manager.
    SpaceManager(uint64_t capacity, BitmapVorlet* freeBitmap, BitmapVorlet* reservedBitmap = nullptr,
                 BitmapVorlet* disposableBitmap = nullptr, ExtentListVorlet* smallList = nullptr,
                 ExtentListVorlet* mediumList = nullptr, ExtentListVorlet* largeList = nullptr);

    // n blocks as one run into out (emptied first), preferring the reserve right after
    // lastExtent; false with nothing taken when no run of n exists.
    bool Allocate(uint32_t n, std::vector<Extent>& out, Extent lastExtent, uint32_t growthReserve);
    // Takes one run of n set bits from the bitmap; n becomes 0 on success.
    bool AllocateFromBitmap(uint32_t& n, std::vector<Extent>& out, BitmapVorlet* bitmap, uint64_t startHint);
    // Moves up to count free, unreserved blocks from first on into the reserved bitmap.
    uint32_t Reserve(uint64_t first, uint32_t count);
    // Returns a stream's runs (one run, or a list slot's runs and then the slot) to the
    // free bitmap. False for a word that names blocks beyond the pod or a missing slot;
    // nothing is freed then.
    bool FreeExtents(const uint64_t* extentWord);
    // Returns a removed stream's runs as it last held them, then the run-list slot that
    // listed them (listWord 0: none). False, with nothing freed, for a run beyond the pod.
    bool FreeRuns(const std::vector<Extent>& runs, uint64_t listWord);
    bool CheckIntegrity(IntegrityReport* report);

    // Makes this manager the allocator's callbacks and context.
    void Install(BlockAllocator* allocator);
    static bool AllocateCallback(uint32_t n, BlockStreams::ExtentManager* extents, void* manager);
    static bool LoadExtentsCallback(BlockStreams::ExtentManager* extents, void* manager);
    static bool SaveExtentsCallback(BlockStreams::ExtentManager* extents, void* manager);

    // A run handed to a stream. Its owner may hold it for a while before its stored entry
    // lists it (growth of a handle not yet written back), so the block-ownership check
    // takes such runs of live streams as held.
    struct Handout {
        uint64_t first;
        uint64_t count;
        uint64_t stream;
    };
    // The runs handed out since they were last settled, ascending by first block.
    std::vector<Handout> Handouts();
    // Forgets the runs of streams that liveStreams() (the IDs of the live streams, sorted;
    // asked under the manager's mutex, so no run is noted meanwhile) lacks: their owners
    // wrote their entries back when they went, or were removed. With held, also the runs
    // held() finds in stored entries.
    void SettleHandouts(const std::function<std::vector<uint64_t>()>& liveStreams,
                        const std::function<bool(uint64_t first, uint64_t count)>& held);

    uint64_t Capacity() const { return capacity; }
    ExtentListVorlet* ListOfKind(uint32_t kind) const;

private:
    bool SaveExtents(BlockStreams::ExtentManager* extents);
    // Copies the stream's blocks into new runs, as few as runs may be long, and makes them
    // its runs; *moved gets the old ones, still taken. False, with nothing changed, when
    // there is no room or a copy failed. The caller holds mutex.
    bool MoveIntoFewerRuns(BlockStreams::ExtentManager* extents, std::vector<Extent>* moved);
    // First fit of n set bits in the free bitmap from its floor; keeps the floors.
    bool TakeFreeRun(uint32_t n, std::vector<Extent>& out);
    // Lowers the floors of the runs that the free region around [first, first + n) can hold.
    void NoteFreed(uint64_t first, uint64_t n);
    bool LoadExtents(BlockStreams::ExtentManager* extents);
    // n blocks right after last from the reserved bitmap (or, with orFree, from the free
    // bitmap), all from one of them; the caller holds the mutex.
    bool TakeRunBehind(Extent last, uint32_t n, std::vector<Extent>& out, bool orFree);
    // The stream of one of the run lists.
    bool IsListStream(const BlockStreams::ExtentManager* extents) const;
    // The caller holds mutex; checks every run before freeing any.
    bool FreeRunsLocked(const std::vector<Extent>& runs, ExtentListVorlet* list, uint64_t listWord);

    // The caller holds mutex. Growth right behind a stream's last run extends its record.
    void NoteHandout(uint64_t stream, Extent run);
    // The caller holds mutex; cuts [first, first + count) out of the records.
    void ForgetHandout(uint64_t first, uint64_t count);

    uint64_t capacity;
    BitmapVorlet* freeBitmap;
    BitmapVorlet* reservedBitmap;
    BitmapVorlet* disposableBitmap;
    ExtentListVorlet* smallList;
    ExtentListVorlet* mediumList;
    ExtentListVorlet* largeList;
    std::recursive_mutex mutex;
    // freeFloor[n]: no run of n free blocks starts below it, so a first-fit search for n
    // starts there instead of at block 0 and gives the same run. Valid because free bits
    // are set only through FreeExtents; clearing them elsewhere keeps every floor true.
    static constexpr uint32_t kFloorRuns = 256;
    std::vector<uint64_t> freeFloor = std::vector<uint64_t>(kFloorRuns + 1, 0);
    uint64_t rover = 0;  // where the next free-bitmap search starts
    std::map<uint64_t, Handout> handouts;  // by first block; under mutex
};

}  // namespace Vorlet
