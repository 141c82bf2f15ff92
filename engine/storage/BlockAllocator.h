#pragma once
// Hands out pool blocks as runs appended to extent managers: sequentially from a moving
// next block until the space manager installs its callbacks, through them afterwards.
// No lock: sequential use happens on the opening thread; the callbacks lock themselves.

#include <cstdint>

namespace BlockStreams {
class ExtentManager;
}

class BlockAllocator {
public:
    using AllocateFn = bool (*)(uint32_t blocks, BlockStreams::ExtentManager* manager, void* context);
    using ExtentsFn = bool (*)(BlockStreams::ExtentManager* manager, void* context);

    static constexpr uint32_t kLargestRun = 0xFFFFFF;

    BlockAllocator(uint64_t next = 10, uint32_t gap = 0, uint32_t largestRun = kLargestRun);

    // Appends runs of `blocks` blocks in total to manager. True for 0 blocks; false for a
    // missing manager, a request that does not fit below total, a run the manager refused
    // or a failed callback.
    bool Allocate(uint32_t blocks, BlockStreams::ExtentManager* manager);

    void InstallAllocate(AllocateFn fn) { allocate = fn; allocateInstalled = fn != nullptr; }
    void InstallLoadExtents(ExtentsFn fn) { loadExtents = fn; loadInstalled = fn != nullptr; }
    void InstallSaveExtents(ExtentsFn fn) { saveExtents = fn; saveInstalled = fn != nullptr; }
    // The three callbacks and the context they are handed, at once; all null uninstalls.
    void Install(void* callbackContext, AllocateFn allocateFn, ExtentsFn loadFn, ExtentsFn saveFn) {
        context = callbackContext;
        InstallAllocate(allocateFn);
        InstallLoadExtents(loadFn);
        InstallSaveExtents(saveFn);
    }
    // Requests must fit below this block (0: no limit).
    void SetTotal(uint64_t blocks) { total = blocks; }

    void* context = nullptr;
    uint64_t next;
    uint32_t gap;
    uint64_t total = 0;
    uint32_t largestRun;
    bool readOnly = false;  // a read-only pod neither loads nor saves extent lists
    bool allocateInstalled = false;
    AllocateFn allocate = nullptr;
    bool loadInstalled = false;
    ExtentsFn loadExtents = nullptr;
    bool saveInstalled = false;
    ExtentsFn saveExtents = nullptr;
};
