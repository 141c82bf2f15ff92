#pragma once
// Numbered sequences of 4096-byte blocks with an optional write-back cache: memory
// streams, pool streams (runs of a FILE or FILE_SET pool), file streams (one file per
// stream in a FOLDER pod) and held streams (a pod without a medium keeps their blocks).
// A stream has no lock: its owner serialises all use; parallel readers may only read
// cached blocks or go to the store.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/platform/Status.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/FileCopy.h"

class BlockDevice;
class BlockAllocator;
class BlockFile;
namespace BlockStreams {
class HeldBlocks;
}
namespace Platform {
class File;
}

namespace BlockStreams {

class StreamManager;
class ExtentManager;

constexpr uint32_t kChunkMaxBlocks = 512;
constexpr uint32_t kChunkWords = kChunkMaxBlocks / 64;

// A chunk's bytes, zeros when made. From this size on they come straight from the system,
// whose zero pages take memory only once written: a pod's blocks are mostly zeros until
// filled (growth reserves, fresh tables, holes of the medium), and a chunk of them would
// otherwise be resident whole. Smaller chunks come from the heap, zeroed there.
constexpr uint32_t kChunkPageMemoryBlocks = 32;

class ChunkMemory {
public:
    ChunkMemory() = default;
    ~ChunkMemory() { Release(); }
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;

    // Zeros for the blocks; false (and empty) when memory is short.
    bool Allocate(uint32_t blocks);
    // The blocks are about to be written, and their writers read them first: their pages
    // are made resident and writable in one go. Left as zero pages, the first read would
    // map the shared zero page and the write after it replace that page on every processor.
    void ReadyForWriting(uint32_t first, uint32_t count);
    unsigned char* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    // The system's pages, whose memory a discard really gives back (heap memory: no).
    bool IsPageMemory() const { return pages_; }

private:
    void Release();

    unsigned char* data_ = nullptr;
    size_t bytes_ = 0;
    bool pages_ = false;  // from the system's pages, else from the heap
};

// Up to 512 consecutive blocks of a stream held in memory. Bit i of word w of a bitmap
// stands for block w * 64 + i of the chunk.
struct CacheChunk {
    uint32_t blockCount = 0;
    uint32_t wordsInUse = 0;
    ChunkMemory data;
    uint64_t dirty[kChunkWords] = {};
    uint64_t handedOut[kChunkWords] = {};

    unsigned char* Block(uint32_t i) { return data.get() + size_t{i} * kBlockSize; }
    static bool Test(const uint64_t* bits, uint32_t i) { return (bits[i / 64] >> (i % 64)) & 1; }
    static void Set(uint64_t* bits, uint32_t i) { bits[i / 64] |= uint64_t{1} << (i % 64); }
    static void Clear(uint64_t* bits, uint32_t i) { bits[i / 64] &= ~(uint64_t{1} << (i % 64)); }
};

class BlockStream {
public:
    enum Kind : uint32_t { kMemory = 1, kPool = 2, kFile = 3, kHeld = 4 };

    virtual ~BlockStream();
    BlockStream(const BlockStream&) = delete;
    BlockStream& operator=(const BlockStream&) = delete;

    virtual bool AttachExtents(uint64_t* extentWord, uint8_t* dirtyFlag);
    // Sets every 32-bit word of the blocks to pattern; the result is the blocks filled.
    virtual uint32_t Fill(uint32_t pattern, uint32_t first, uint32_t count);
    virtual uint32_t Resize(uint32_t newCount);
    virtual void SetReserve(uint32_t blocks) { growthReserve_ = blocks; }
    // Adds n blocks of the pattern at the end; the result is the blocks added.
    virtual uint32_t Grow(uint32_t n, uint32_t pattern);
    // Drops the last n blocks (the store keeps them for a later Grow); returns 0.
    virtual uint32_t Shrink(uint32_t n);
    // Through the cache when cached, else to the store.
    virtual bool ReadBlock(uint32_t block, void* buffer);
    virtual bool WriteBlock(uint32_t block, const void* buffer);
    virtual uint32_t ReadBlocks(uint32_t first, uint32_t count, void* buffer);
    virtual uint32_t WriteBlocks(uint32_t first, uint32_t count, const void* buffer);
    // Always the store behind the cache.
    virtual bool ReadStoredBlock(uint32_t block, void* buffer);
    virtual bool WriteStoredBlock(uint32_t block, const void* buffer);
    virtual uint32_t ReadStoredBlocks(uint32_t first, uint32_t count, void* buffer);
    virtual uint32_t WriteStoredBlocks(uint32_t first, uint32_t count, const void* buffer);
    // Copies stored blocks [first, first + count) into the same blocks of target's store
    // without passing them through memory, where both stores allow it; the result is the
    // blocks copied in order (0: the caller copies through a buffer).
    virtual uint32_t CopyStoredBlocksTo(BlockStream* target, uint32_t first, uint32_t count);
    // Copies `bytes` stored bytes from block `first` on into target, a file outside the
    // store, at offset `at` (the last block may be cut short), without passing them through
    // memory where the medium allows. Declined when the store cannot, when the bytes reach
    // past the stream, or when cached blocks hold changes the store does not have yet.
    virtual FileCopy CopyStoredBytesToFile(uint32_t first, uint64_t bytes, Platform::File* target, uint64_t at);
    // Writes every dirty block to the store; the result is the blocks written (a zero block
    // the store already reads as zeros counts without being written, so holes of a sparse
    // medium stay holes). Blocks that failed stay dirty (DirtyBlockCount) and are tried
    // again at the next flush. Nothing is synced: the medium's owner does that.
    virtual uint32_t Flush();
    // Starts what was written to the store on its way to the device without waiting, so the
    // medium's later sync overlaps the owner's other work. A hint: the sync still decides.
    virtual void StartStoreWriteBack() {}

    // Loads [first, first + count) into the cache, block by block, reading the store (or
    // filling with pattern and marking dirty when fill is set; already cached blocks are
    // then filled too). The result is the blocks now cached from first on. A read that
    // falls short ends the load there: the blocks not read stay out of the cache (never
    // zeros in their place), the failure is counted with the medium's reason
    // (ReadBackFailures), and a later load reads them again.
    uint32_t LoadChunks(uint32_t first, uint32_t count, bool fill, uint32_t pattern);
    // Cache chunks for [first, first + count) holding zeros, clean, with nothing read from
    // the store: for an owner that reads the stored blocks itself in passing and leaves
    // those that hold data out of memory until used (VorletBlock residence), so that blocks
    // of zeros take no memory and the others only once used. The result is as LoadChunks'.
    uint32_t MapChunksUnread(uint32_t first, uint32_t count);
    // The owner's own read of blocks [first, first + asked) found the store short after
    // got blocks: said as a short load says it, and counted as a failed read of block
    // first + got with the medium's reason (ReadBackFailures). The owner makes nothing of
    // the blocks not read: they stay unread, for a later load to read again.
    void NoteShortRead(uint32_t first, uint32_t asked, uint32_t got);
    // Cached blocks an owner took (TakeCachedBlock) and made nothing of, so that a later
    // load may take them again: those past a read of the owner's own that fell short.
    void ReturnCachedBlocks(uint32_t first, uint32_t count);
    // ReadStoredBlocks into a buffer that holds zeros: a store that knows its holes leaves
    // them unread, so the buffer's pages there are never touched. Same result and bytes.
    virtual uint32_t ReadStoredBlocksOverZeros(uint32_t first, uint32_t count, void* zeroed) {
        return ReadStoredBlocks(first, count, zeroed);
    }
    // True when the store can tell without reading that the blocks are a hole (zeros);
    // false when it cannot (then StoreHoldsZeros reads them).
    virtual bool StoredBlocksReadAsHole(uint32_t, uint32_t) { return false; }
    // The runs (first, count) of stored blocks [first, first + count) that may hold data,
    // ascending; the blocks between them read as zeros. False when the store cannot tell
    // (this form).
    virtual bool StoredDataRuns(uint32_t, uint32_t, std::vector<std::pair<uint32_t, uint32_t>>* runs) {
        runs->clear();
        return false;
    }
    // Cached blocks [first, first + count) are about to be written after being read, as
    // grown blocks that a manager fills one by one: their memory is made writable now, in
    // one go per chunk, keeping its contents. Blocks left alone stay off the resident set
    // until written, but a read before the first write costs that write far more.
    void ReadyForWriting(uint32_t first, uint32_t count);
    // The block's memory inside its chunk, handed out once; null when beyond the count,
    // not cached or already handed out.
    unsigned char* TakeCachedBlock(uint32_t block);
    bool MarkDirty(uint32_t block);
    // Writes one dirty cached block to the store now and clears its dirty state; 1 when
    // written. An owner calls it under the block's own lock, so the store never receives
    // a block halfway through a change. A failed write keeps the block dirty.
    uint32_t FlushBlock(uint32_t block);
    // Clears the block's dirty state; true when it was dirty. The owner then keeps the
    // block pending itself.
    bool TakeDirty(uint32_t block);
    // For an owner that writes its blocks in runs: copies a cached block that FlushBlock
    // would write once dirty to out, under the block's own lock; false when there is none
    // to write.
    bool CopyBlockOut(uint32_t block, unsigned char* out);
    // Writes such copies of blocks [first, first + count) to the store as FlushBlock does
    // (holes stay holes) and leaves the cache alone: its blocks may have changed since they
    // were copied. False when some write failed; the dirty state is the owner's to restore.
    bool WriteCopiesBack(uint32_t first, uint32_t count, const unsigned char* copies);
    // Blocks [first, first + count) just grown with zeros: their zeros go to the store (none
    // where it already reads as zeros) from a buffer of the stream's own, not from the
    // cache, and the blocks are clean after. Their pages are then first touched when a block
    // is used. False when a write failed; the blocks it left stay dirty.
    bool WriteZeroBlocks(uint32_t first, uint32_t count);
    // Moves other's chunks (with their dirty state) into this stream without copying;
    // refused when this stream already has chunks.
    bool TakeChunksFrom(BlockStream* other);

    // ---- Blocks leaving memory (cached pool and file streams only) ----
    // Blocks whose bytes the store holds may give their memory back and be read again when
    // needed; the block objects see to their readers (VorletBlock residence). Memory and
    // held streams have nothing behind them and never release.
    // Whether the cached block may leave memory now: the stream allows it, the block lies in
    // the system's pages and is not dirty. *storeAt
    // then says where ReadReleasedBlock finds it. The owner serialises, as for every call.
    bool MayReleaseBlock(uint32_t block, uint64_t* storeAt);
    // Gives the memory of runs of blocks, (first, count) each, back to the system, all
    // together (Platform::DiscardPageRanges); each block passed MayReleaseBlock and is
    // claimed against its readers. They read as zeros until brought back. given[i] (sized
    // to the runs) says whether run i was given back.
    void ReleaseBlockRuns(const std::vector<std::pair<uint32_t, uint32_t>>& runs, std::vector<uint8_t>* given);
    // Reads a released block back from where MayReleaseBlock said. Any thread may call it
    // beside the owner's use of the stream: it touches only the medium. False when the read
    // failed (the medium's error is kept there).
    virtual bool ReadReleasedBlock(uint64_t, void*) { return false; }
    // A run of blocks out of memory read back together (ReadStoredBlocks) fell short at
    // block: counted as that block's failed read-back, with the medium's reason where it
    // keeps one, so the reader fails as it would reading the block alone.
    void FailRunReadBack(uint32_t block);
    // Blocks that failed to come back so far, and why the last one did. A reader that
    // meets such a block touches nothing of it and answers as if it held nothing, so an
    // operation over many blocks takes the count before it starts and, finding it grown
    // at the end, fails with the reason instead of answering short. Any thread.
    uint64_t ReadBackFailures() const { return readBackFailures_.load(std::memory_order_acquire); }
    Platform::Status ReadBackFailure() const;
    // On by default for the streams that can release; off keeps every block in memory.
    void SetReleaseAllowed(bool on) { releaseAllowed_ = on; }
    bool ReleaseAllowed() const;

    uint64_t Id() const { return id_; }
    uint32_t GetKind() const { return kind_; }
    uint32_t BlockCount() const { return blockCount_; }
    uint32_t GrowthReserve() const { return growthReserve_; }
    bool IsCached() const { return cached_; }
    void SetCached(bool on) { cached_ = on; }
    bool IsPersistent() const { return persistent_; }
    StreamManager* Manager() const { return manager_; }
    void SetManager(StreamManager* manager) { manager_ = manager; }
    size_t ChunkCount() const { return chunks_.size(); }
    bool IsBlockCached(uint32_t block) const { return FindChunk(block) != nullptr; }
    uint32_t DirtyBlockCount() const;

protected:
    struct ChunkRef {
        uint32_t first;
        std::unique_ptr<CacheChunk> chunk;
    };

    BlockStream(uint64_t id, uint32_t kind, uint32_t blockCount, bool cached, bool persistent);

    CacheChunk* FindChunk(uint32_t block, uint32_t* index = nullptr) const;
    // run(chunk, first index in it, count) for each cached run of blocks in [first, first + count).
    template <typename RunFn>
    void ForEachCachedRun(uint32_t first, uint32_t count, RunFn&& run) const;
    bool CacheRead(uint32_t block, void* buffer) const;
    bool CacheWrite(uint32_t block, const void* buffer);
    uint32_t CacheReadBlocks(uint32_t first, uint32_t count, void* buffer) const;
    uint32_t CacheWriteBlocks(uint32_t first, uint32_t count, const void* buffer);
    uint32_t CacheFill(uint32_t pattern, uint32_t first, uint32_t count);
    // Refreshes the cached copies of blocks that are about to be written to the store.
    void RefreshCache(uint32_t first, uint32_t count, const void* buffer);
    // Forgets the dirty state of blocks at and beyond the current count.
    void DropDirtyBeyondCount();
    // Common growth of memory and pool streams: raises the count by the blocks cached.
    uint32_t GrowCache(uint32_t n, uint32_t pattern);
    // Writes a dirty run back to the store; zero blocks that the store already holds as
    // zeros are left alone. False when some write failed.
    bool WriteBack(uint32_t first, uint32_t count, const unsigned char* data);
    bool StoreHoldsZeros(uint32_t first, uint32_t count);
    uint32_t LoadChunksReading(uint32_t first, uint32_t count, bool fill, uint32_t pattern, bool read);
    // Printed before a flush failure text.
    virtual const char* FailurePrefix() const { return ""; }
    // Where block's bytes lie in the store, for ReadReleasedBlock; false when nowhere.
    virtual bool LocateStoredBlock(uint32_t, uint64_t*) { return false; }
    // A failed ReadReleasedBlock: keeps the reason (the medium's, else one naming the
    // place) and counts it. Always answers false.
    bool FailReadBack(uint64_t storeAt, Platform::Status why);
    // Why the last read of the store at storeAt failed, where the medium keeps it.
    virtual Platform::Status StoreReadFailure(uint64_t) { return Platform::Status(); }
    void FreeChunks();

    uint64_t id_;
    uint32_t kind_;
    StreamManager* manager_ = nullptr;
    uint32_t blockCount_;
    uint32_t growthReserve_ = 0;
    bool cached_;
    bool persistent_;
    bool writingCopies_ = false;  // RefreshCache leaves the cache alone while set
    bool releaseAllowed_ = true;
    std::vector<ChunkRef> chunks_;  // sorted by first block; ranges never overlap
    // Read-backs run on any thread, beside the owner's use of the stream.
    std::atomic<uint64_t> readBackFailures_{0};
    mutable std::mutex readBackMutex_;
    Platform::Status readBackFailure_;  // under readBackMutex_
};

// Held only in memory: always cached, nothing behind the cache.
class MemoryBlockStream : public BlockStream {
public:
    MemoryBlockStream(uint64_t id, uint32_t blockCount);
};

// Runs of a FILE or FILE_SET pool, found through its extent manager (owned).
class PoolBlockStream : public BlockStream {
public:
    // extents may be null.
    PoolBlockStream(uint64_t id, uint32_t blockCount, uint32_t growthReserve, bool cached,
                    std::unique_ptr<ExtentManager> extents, BlockDevice* device,
                    BlockAllocator* allocator);
    ~PoolBlockStream() override;

    bool AttachExtents(uint64_t* extentWord, uint8_t* dirtyFlag) override;
    uint32_t Fill(uint32_t pattern, uint32_t first, uint32_t count) override;
    void SetReserve(uint32_t blocks) override;
    uint32_t Grow(uint32_t n, uint32_t pattern) override;
    bool ReadStoredBlock(uint32_t block, void* buffer) override;
    bool WriteStoredBlock(uint32_t block, const void* buffer) override;
    uint32_t ReadStoredBlocks(uint32_t first, uint32_t count, void* buffer) override;
    uint32_t WriteStoredBlocks(uint32_t first, uint32_t count, const void* buffer) override;
    uint32_t CopyStoredBlocksTo(BlockStream* target, uint32_t first, uint32_t count) override;
    FileCopy CopyStoredBytesToFile(uint32_t first, uint64_t bytes, Platform::File* target, uint64_t at) override;
    uint32_t Flush() override;
    void StartStoreWriteBack() override;

    ExtentManager* Extents() const { return extents_.get(); }
    // The runs changed and could not be filed in a run list: the stored word is stale until
    // a later flush files them.
    bool RunsUnsaved() const { return runsUnsaved_; }
    BlockDevice* Device() const { return device_; }
    BlockAllocator* Allocator() const { return allocator_; }
    bool ReadReleasedBlock(uint64_t storeAt, void* buffer) override;
    Platform::Status StoreReadFailure(uint64_t storeAt) override;
    uint32_t ReadStoredBlocksOverZeros(uint32_t first, uint32_t count, void* zeroed) override;
    bool StoredBlocksReadAsHole(uint32_t first, uint32_t count) override;
    bool StoredDataRuns(uint32_t first, uint32_t count, std::vector<std::pair<uint32_t, uint32_t>>* runs) override;

protected:
    const char* FailurePrefix() const override { return "POOL -"; }
    bool LocateStoredBlock(uint32_t block, uint64_t* storeAt) override;

private:
    bool PoolBlock(uint32_t block, const void* buffer, uint64_t* pool) const;

    std::unique_ptr<ExtentManager> extents_;
    BlockDevice* device_;
    BlockAllocator* allocator_;
    bool runsUnsaved_ = false;
};

// One file of its own (FOLDER pods); cached only after taking over a memory stream.
class FileBlockStream : public BlockStream {
public:
    // file must be open.
    FileBlockStream(uint64_t id, uint32_t blockCount, std::unique_ptr<BlockFile> file);
    ~FileBlockStream() override;

    uint32_t Fill(uint32_t pattern, uint32_t first, uint32_t count) override;
    uint32_t Resize(uint32_t newCount) override;
    uint32_t Grow(uint32_t n, uint32_t pattern) override;
    bool ReadStoredBlock(uint32_t block, void* buffer) override;
    bool WriteStoredBlock(uint32_t block, const void* buffer) override;
    uint32_t ReadStoredBlocks(uint32_t first, uint32_t count, void* buffer) override;
    uint32_t WriteStoredBlocks(uint32_t first, uint32_t count, const void* buffer) override;
    void StartStoreWriteBack() override;

    BlockFile* File() const { return file_.get(); }
    bool ReadReleasedBlock(uint64_t storeAt, void* buffer) override;
    Platform::Status StoreReadFailure(uint64_t storeAt) override;
    uint32_t ReadStoredBlocksOverZeros(uint32_t first, uint32_t count, void* zeroed) override;
    bool StoredBlocksReadAsHole(uint32_t first, uint32_t count) override;
    bool StoredDataRuns(uint32_t first, uint32_t count, std::vector<std::pair<uint32_t, uint32_t>>* runs) override;

protected:
    bool LocateStoredBlock(uint32_t block, uint64_t* storeAt) override;

private:
    std::unique_ptr<BlockFile> file_;
};

// A stream of a pod without a medium: its store is the blocks the pod holds for the
// stream's ID, so what one handle of an object flushed is there for the next handle.
class HeldBlockStream : public BlockStream {
public:
    // blocks must not be null; the stream shares them with the pod and every stream of the ID.
    HeldBlockStream(uint64_t id, uint32_t blockCount, uint32_t growthReserve, bool cached,
                    std::shared_ptr<HeldBlocks> blocks);
    ~HeldBlockStream() override;

    uint32_t Fill(uint32_t pattern, uint32_t first, uint32_t count) override;
    uint32_t Grow(uint32_t n, uint32_t pattern) override;
    bool ReadStoredBlock(uint32_t block, void* buffer) override;
    bool WriteStoredBlock(uint32_t block, const void* buffer) override;
    uint32_t ReadStoredBlocks(uint32_t first, uint32_t count, void* buffer) override;
    uint32_t WriteStoredBlocks(uint32_t first, uint32_t count, const void* buffer) override;
    uint32_t ReadStoredBlocksOverZeros(uint32_t first, uint32_t count, void* zeroed) override;
    bool StoredBlocksReadAsHole(uint32_t first, uint32_t count) override;

private:
    std::shared_ptr<HeldBlocks> blocks_;
};

}  // namespace BlockStreams
