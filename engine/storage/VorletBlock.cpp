#include "engine/storage/VorletBlock.h"

#include <algorithm>
#include <cstring>

#include <thread>

#include "engine/storage/BlockSize.h"
#include "engine/storage/BlockStream.h"

namespace Vorlet {

namespace {
bool Fits(size_t offset, size_t n) {
    return offset <= kBlockSize && n <= kBlockSize - offset;
}
}  // namespace

bool VorletBlock::ReadBytes(size_t offset, void* out, size_t n) {
    if (!out || !Fits(offset, n)) return false;
    ResidentLock guard(this);
    if (!data || !guard) return false;
    std::memcpy(out, data + offset, n);
    return true;
}

bool VorletBlock::WriteBytes(size_t offset, const void* in, size_t n) {
    if (!in || !Fits(offset, n)) return false;
    ResidentLock guard(this);
    if (!data || !guard) return false;
    std::memcpy(data + offset, in, n);
    dirty = 1;
    return true;
}

bool VorletBlock::IsAllZero() {
    ResidentLock guard(this);
    return data && guard && std::all_of(data, data + kBlockSize, [](uint8_t v) { return v == 0; });
}

bool VorletBlock::Reload() {
    for (;;) {
        uint32_t now = residence_.load(std::memory_order_acquire);
        const uint32_t state = now & kStateMask;
        if (state == 0) return true;
        if (state != kReleased) {
            // Another thread is discarding or reading the bytes back: a short wait.
            std::this_thread::yield();
            continue;
        }
        if (!residence_.compare_exchange_weak(now, (now & ~kStateMask) | kLoading, std::memory_order_acquire))
            continue;
        const bool read = data && releasedFrom_ && releasedFrom_->ReadReleasedBlock(storeAt_, data);
        // Loading becomes resident, or released again for the next reader to try.
        residence_.fetch_and(read ? ~kStateMask : ~(kLoading & ~kReleased), std::memory_order_release);
        return read;
    }
}

bool VorletBlock::BeginRelease(BlockStreams::BlockStream* from, uint64_t storeAt) {
    blockMutex.AssertHeld();
    if (!data || dirty || !from) return false;
    if (touched_) {
        touched_ = 0;
        return false;
    }
    uint32_t expected = 0;
    if (!residence_.compare_exchange_strong(expected, kReleasing, std::memory_order_acquire)) return false;
    releasedFrom_ = from;
    storeAt_ = storeAt;
    return true;
}

void VorletBlock::EndRelease(bool released) {
    // Releasing (1) becomes released (2) or resident (0); pins that arrived keep their count.
    if (released) residence_.fetch_add(kReleasing, std::memory_order_release);
    else residence_.fetch_sub(kReleasing, std::memory_order_release);
}

uint32_t ReleaseCleanBlocks(BlockStreams::BlockStream* stream, const std::vector<std::unique_ptr<VorletBlock>>& blocks) {
    if (!stream || !stream->ReleaseAllowed()) return 0;
    // Neighbouring blocks are claimed together, and the runs given back a batch at a time
    // (one system call for many scattered runs). A block whose mutex is busy is in use and
    // stays, as does one a reader has pinned. A claim is made under the mutex and outlives
    // it: whoever takes the mutex or a pin meanwhile waits for the end of the release in
    // ResidentLocked or Pin, then reads the block back. So a batch also ends after a few
    // thousand blocks looked at, to keep such waits short.
    constexpr size_t kRunBlocks = 64;
    constexpr size_t kBatchRuns = 512;
    constexpr size_t kBatchLooks = 8192;
    size_t looked = 0;
    std::vector<VorletBlock*> claimed;  // the batch's blocks, run after run
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    std::vector<uint8_t> given;
    size_t inRun = 0;
    uint32_t released = 0;
    auto endBatch = [&] {
        if (runs.empty()) return;
        stream->ReleaseBlockRuns(runs, &given);
        size_t at = 0;
        for (size_t r = 0; r < runs.size(); ++r) {
            for (uint32_t i = 0; i < runs[r].second; ++i) claimed[at++]->EndRelease(given[r] != 0);
            if (given[r]) released += runs[r].second;
        }
        claimed.clear();
        runs.clear();
        looked = 0;
    };
    auto endRun = [&] {
        if (inRun == 0) return;
        runs.emplace_back(claimed[claimed.size() - inRun]->Index(), static_cast<uint32_t>(inRun));
        inRun = 0;
        if (runs.size() == kBatchRuns) endBatch();
    };
    for (const std::unique_ptr<VorletBlock>& owned : blocks) {
        VorletBlock* b = owned.get();
        if (!b->IsResident()) continue;
        if (inRun != 0 && (inRun == kRunBlocks || b->Index() != claimed.back()->Index() + 1)) endRun();
        if (!claimed.empty() && ++looked >= kBatchLooks) {
            endRun();
            endBatch();
        }
        if (!b->blockMutex.try_lock()) continue;
        uint64_t storeAt = 0;
        const bool claim =
            b->MayLeaveMemory() && stream->MayReleaseBlock(b->Index(), &storeAt) && b->BeginRelease(stream, storeAt);
        b->blockMutex.unlock();
        if (claim) {
            claimed.push_back(b);
            ++inRun;
        } else {
            endRun();
        }
    }
    endRun();
    endBatch();
    return released;
}

}  // namespace Vorlet
