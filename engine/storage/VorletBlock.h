#pragma once
// A block object: one 4096-byte content block of a stored object, over the block's bytes
// in the stream cache. The owner makes and owns block objects; the bytes belong to the
// cache and are never freed here.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/values/CheckedMutex.h"

namespace BlockStreams {
class BlockStream;
}

namespace Vorlet {

class VorletBlock {
public:
    // data: kBlockSize bytes, or null for a block the cache could not hand out.
    VorletBlock(uint32_t index, uint8_t* data) : index(index), data(data) {}
    virtual ~VorletBlock() = default;
    VorletBlock(const VorletBlock&) = delete;
    VorletBlock& operator=(const VorletBlock&) = delete;

    // What callers outside the block's own kind use; each takes blockMutex.
    bool HasData() const { return data != nullptr; }
    uint32_t Index() const { return index; }
    bool IsStructured() const { return structured != 0; }
    // Copies n bytes at offset out of the block, or into it (marking it dirty); false
    // without data or past the block's end.
    bool ReadBytes(size_t offset, void* out, size_t n);
    bool WriteBytes(size_t offset, const void* in, size_t n);
    // Whether every byte is zero; false without data.
    bool IsAllZero();
    // A flush's step for one block, under its mutex: when pending() (changes the stream
    // knows of) or the block's own flag says it has changes, either keeps it dirty (keep())
    // or calls write(), clearing the flag when that answers true. A block without changes
    // is left before keep() is asked: it may have left memory, and keep() reads its bytes.
    template <typename Keep, typename Pending, typename Write>
    void FlushLocked(Keep keep, Pending pending, Write write) {
        std::lock_guard<CheckedMutex> guard(blockMutex);
        const bool changed = pending();
        if (!changed && !dirty) return;
        if (keep()) {
            dirty = 1;
            return;
        }
        if (write()) dirty = 0;
    }

    // ---- Residence ----
    // A clean, full block of some kinds may leave memory (ReleaseCleanBlocks): its page is
    // given back to the system and its bytes are read again from the stream's store when
    // next needed. The pointer `data` stays valid throughout; only its contents go. So every
    // access to the bytes is bracketed: under blockMutex by ResidentLocked() (a release is
    // claimed under the mutex, so none begins while it is held), without it by a pin
    // (BlockPin), which a release never overtakes.

    // Kinds whose every reader and writer goes through the residence calls, and only
    // when the block takes no further entries; false for every other kind.
    virtual bool MayLeaveMemory() { return false; }
    // Whether the block may start out of memory when its object is opened
    // (MoveOutOfMemory): any kind whose every access goes through the residence calls,
    // also where only blocks that take no further entries are released later.
    virtual bool MayStartOutOfMemory() { return MayLeaveMemory(); }
    // The caller holds blockMutex: brings the bytes back if they left. False (the bytes
    // still gone) when the store could not be read: the caller then touches nothing.
    // Notes the use too: a block used since the last release pass stays for the next.
    bool ResidentLocked() {
        touched_ = 1;
        return (residence_.load(std::memory_order_acquire) & kStateMask) == 0 || Reload();
    }
    // For readers without blockMutex: the bytes stay until Unpin. False (nothing pinned)
    // when they had left and the store could not be read.
    bool Pin() {
        const uint32_t was = residence_.fetch_add(1, std::memory_order_acquire);
        if ((was & kStateMask) == 0 || Reload()) return true;
        residence_.fetch_sub(1, std::memory_order_release);
        return false;
    }
    void Unpin() { residence_.fetch_sub(1, std::memory_order_release); }
    bool IsResident() const { return (residence_.load(std::memory_order_acquire) & kStateMask) == 0; }

    // Release in two steps, with the stream's owner serialising releases: BeginRelease,
    // under blockMutex, claims a clean, unpinned block (false when pinned, dirty or not
    // resident); the owner then discards its page and calls EndRelease(true), or keeps it
    // with EndRelease(false), with or without the mutex. Readers and writers arriving in
    // between wait for the end. from and storeAt say where the bytes are read back
    // (BlockStream::ReadReleasedBlock).
    // A block used under its mutex since the last pass (ResidentLocked) is kept once:
    // blocks a long insert keeps coming back to (values that recur, chains being filled)
    // stay in memory instead of being read back after every pass.
    bool BeginRelease(BlockStreams::BlockStream* from, uint64_t storeAt);
    void EndRelease(bool released);
    // The caller holds blockMutex: whether the block was used under it since the last ask
    // (or release pass), starting a new span. A flush asks it of a partial block that may
    // leave memory, to tell one still being filled from one whose chain has gone quiet.
    bool TakeUse() {
        blockMutex.AssertHeld();
        const bool used = touched_ != 0;
        touched_ = 0;
        return used;
    }
    // For an owner reading a run of blocks that are out of memory with one read: claims
    // the block for it (false when it is in memory or another thread is moving it); then
    // EndBringIn says whether its bytes are now at data. One not read stays out, for its
    // next user to read back (and meet the failure) as ever.
    bool BeginBringIn() {
        uint32_t now = residence_.load(std::memory_order_acquire);
        return (now & kStateMask) == kReleased &&
               residence_.compare_exchange_strong(now, (now & ~kStateMask) | kLoading, std::memory_order_acquire);
    }
    void EndBringIn(bool read) {
        residence_.fetch_and(read ? ~kStateMask : ~(kLoading & ~kReleased), std::memory_order_release);
    }
    // For an owner that read the block's stored bytes in passing and had it filed from
    // them while data pointed there: the block moves to home, its page in the stream cache
    // (zeros until then), and starts out of memory, its bytes coming in on first use as a
    // released block's do. Only while the owner's load still holds every other user off.
    void MoveOutOfMemory(uint8_t* home, BlockStreams::BlockStream* from, uint64_t storeAt) {
        data = home;
        StartOutOfMemory(from, storeAt);
    }

    uint8_t structured = 0;  // 1 for structured blocks: flush keeps partial ones in memory
    uint8_t dirty = 0;       // bytes changed since they were handed to the stream
    uint32_t index;          // the block's index in the owner's stream
    uint8_t* data;           // not owned; may be null
    CheckedMutex blockMutex;  // taken by every block-level operation

protected:
    // Before the block is shared: its bytes were read elsewhere (the owner looked at them
    // in passing) and are not in memory; they come in on first use from where storeAt
    // says, as a released block's do. The memory at data must read as zeros until then.
    void StartOutOfMemory(BlockStreams::BlockStream* from, uint64_t storeAt) {
        releasedFrom_ = from;
        storeAt_ = storeAt;
        residence_.store(kReleased, std::memory_order_release);
    }

    // The write that fills a block is no sign of further use: nothing is added to a full
    // block, so it may leave memory at the first release pass after it is written, not a
    // pass later. The caller holds blockMutex.
    void FilledByThisWrite() { touched_ = 0; }

private:
    // Brings the bytes back, or waits for the thread doing so; false when the read failed.
    bool Reload();

    // Pins in the low bits; the state in the two high bits.
    static constexpr uint32_t kReleasing = 1u << 30;
    static constexpr uint32_t kReleased = 2u << 30;
    static constexpr uint32_t kLoading = 3u << 30;
    static constexpr uint32_t kStateMask = 3u << 30;
    std::atomic<uint32_t> residence_{0};
    uint8_t touched_ = 0;  // under blockMutex
    BlockStreams::BlockStream* releasedFrom_ = nullptr;
    uint64_t storeAt_ = 0;
};

// Keeps a block's bytes in memory for a reader that takes no lock.
class BlockPin {
public:
    explicit BlockPin(VorletBlock* block) : block_(block && block->Pin() ? block : nullptr) {}
    ~BlockPin() {
        if (block_) block_->Unpin();
    }
    BlockPin(const BlockPin&) = delete;
    BlockPin& operator=(const BlockPin&) = delete;
    // False: the bytes could not be brought back (an I/O error); read nothing.
    explicit operator bool() const { return block_ != nullptr; }

private:
    VorletBlock* block_;
};

// blockMutex held, with the bytes in memory: test it before touching them.
class ResidentLock {
public:
    explicit ResidentLock(VorletBlock* block) : guard_(block->blockMutex), resident_(block->ResidentLocked()) {}
    // False: the bytes could not be brought back (an I/O error); read or write nothing.
    explicit operator bool() const { return resident_; }

private:
    std::lock_guard<CheckedMutex> guard_;
    bool resident_;
};

// Releases the blocks of the list that may leave memory now (MayLeaveMemory, clean in the
// stream and as objects, not pinned, mutex free), neighbours together; answers how many.
// The caller serialises the stream's use (holds the owner's block list lock). Nothing for
// streams that keep their blocks (memory, held, release switched off).
uint32_t ReleaseCleanBlocks(BlockStreams::BlockStream* stream, const std::vector<std::unique_ptr<VorletBlock>>& blocks);

}  // namespace Vorlet
