/*
 * Serves numbered 4096-byte blocks from an optional cache of memory chunks, with a store behind it
 * that the derived streams supply: none for a memory stream, runs of device blocks, a file, or a
 * shared set of held blocks. The chunk list is sorted by first block, and each chunk keeps one bit
 * per block for dirty and one for handed out. LoadChunks brings blocks in, cached reads and writes
 * then touch memory alone, and Flush or FlushBlock carries dirty blocks through WriteBack to the
 * store. blockCount_ bounds the calls, so growth raises it before loading, while shrinking lowers
 * it and leaves the chunks loaded. The mutex here guards only the record of a failed read-back;
 * the chunk list and its bits are changed without a lock.
 */
#include "engine/storage/BlockStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/platform/Cpu.h"
#include "engine/platform/System.h"
#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/DiskBlockMapper.h"
#include "engine/storage/ExtentManager.h"
#include "engine/storage/HeldBlocks.h"
#include "engine/storage/StreamManager.h"

namespace BlockStreams {

namespace {

// Copies the pattern with memcpy, so data needs no alignment; one block takes 1024 copies.
void FillWords(unsigned char* data, size_t blocks, uint32_t pattern) {
    for (size_t i = 0; i < blocks * (kBlockSize / 4); ++i) std::memcpy(data + i * 4, &pattern, 4);
}

// A chunk of up to n zero blocks; halves while memory is short, null when not even one fits.
std::unique_ptr<CacheChunk> NewChunk(uint32_t n) {
    // nothrow makes a failed allocation of the chunk object end like one of its data: with null,
    // which the loader takes as the end of what it can load.
    std::unique_ptr<CacheChunk> chunk(new (std::nothrow) CacheChunk());
    if (!chunk) return nullptr;
    // A request for 100 blocks tries 100, 50, 25, 12, 6, 3 and 1. The caller learns the size it
    // got from blockCount and asks again for the rest.
    for (; n > 0; n /= 2) {
        if (chunk->data.Allocate(n)) break;
    }
    if (n == 0) return nullptr;
    chunk->blockCount = n;
    // One bitmap word covers 64 blocks, so 64 blocks use one word and 65 use two; scans of the
    // dirty bits stop there.
    chunk->wordsInUse = (n + 63) / 64;
    return chunk;
}

}  // namespace

// Drops any memory held before. Both sources give memory that reads as zeros, and pages_ records
// which one it was, because Release has to hand each kind back in its own way.
bool ChunkMemory::Allocate(uint32_t blocks) {
    Release();
    const size_t bytes = size_t{blocks} * kBlockSize;
    if (bytes == 0) return false;
    if (blocks >= kChunkPageMemoryBlocks) {
        data_ = static_cast<unsigned char*>(Platform::AllocateZeroedPages(bytes));
        pages_ = data_ != nullptr;
    }
    // Refused pages (the process may be out of mappings) fall back to the heap.
    if (!data_) data_ = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (data_) bytes_ = bytes;
    return data_ != nullptr;
}

// first counts from the start of the chunk, not of the stream.
void ChunkMemory::ReadyForWriting(uint32_t first, uint32_t count) {
    if (!pages_ || count == 0) return;  // heap memory was written with its zeros
    Platform::PopulateForWriting(data_ + size_t{first} * kBlockSize, size_t{count} * kBlockSize);
}

// Works on empty memory too: pages_ is then false and free accepts null. Resetting all three
// fields makes a second call do nothing.
void ChunkMemory::Release() {
    if (pages_) Platform::FreeZeroedPages(data_, bytes_);
    else std::free(data_);
    data_ = nullptr;
    bytes_ = 0;
    pages_ = false;
}

// ---- base ----

BlockStream::BlockStream(uint64_t id, uint32_t kind, uint32_t blockCount, bool cached,
                         bool persistent)
    : id_(id), kind_(kind), blockCount_(blockCount), cached_(cached), persistent_(persistent) {}

// Whatever is still dirty is lost here: the derived part is already destroyed, so virtual calls
// would reach only the base's empty store. Derived streams with a store therefore flush in their
// own destructors.
BlockStream::~BlockStream() {
    FreeChunks();
    if (manager_) manager_->UnregisterStream(this);
}

void BlockStream::FreeChunks() {
    chunks_.clear();
}

// Binary search for the first chunk that starts past the block; the one before it is the only
// chunk that can hold it, as chunks do not overlap. With chunks of 64 blocks at 0 and 100, block
// 70 leads to the chunk at 0, and 70 >= 64 means not cached. index is set only on success.
CacheChunk* BlockStream::FindChunk(uint32_t block, uint32_t* index) const {
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), block,
                               [](uint32_t b, const ChunkRef& ref) { return b < ref.first; });
    if (it == chunks_.begin()) return nullptr;
    --it;
    if (block - it->first >= it->chunk->blockCount) return nullptr;
    if (index) *index = block - it->first;
    return it->chunk.get();
}

// Answers how many blocks from first on are cached without a gap, counting those that were loaded
// before. Less than count means the stream ends, memory ran short or a read came back short.
uint32_t BlockStream::LoadChunks(uint32_t first, uint32_t count, bool fill, uint32_t pattern) {
    return LoadChunksReading(first, count, fill, pattern, true);
}

// New blocks hold zeros and are not dirty, whatever the store has at their places. The caller has
// to fill them before their contents mean anything.
uint32_t BlockStream::MapChunksUnread(uint32_t first, uint32_t count) {
    return LoadChunksReading(first, count, false, 0, false);
}

// Blames the first block that did not arrive: 64 blocks asked from 128 with 10 read gives block
// 138.
void BlockStream::NoteShortRead(uint32_t first, uint32_t asked, uint32_t got) {
    if (got >= asked) return;
    PrintDebugText("Debug - ReadPersistentBlocks (%d instead of %d) at start %d\n", static_cast<int>(got),
                   static_cast<int>(asked), static_cast<int>(first));
    FailRunReadBack(first + got);
}

// Undoes TakeCachedBlock for the range, so that the blocks can be taken again; bytes and dirty
// bits stay.
void BlockStream::ReturnCachedBlocks(uint32_t first, uint32_t count) {
    ForEachCachedRun(first, count, [](CacheChunk* chunk, uint32_t at, uint32_t n) {
        for (uint32_t i = at; i < at + n; ++i) CacheChunk::Clear(chunk->handedOut, i);
    });
}

// Walks the range in pieces. Stretches already loaded are kept, or overwritten and dirtied when
// fill is set, and each gap gets new chunks of at most kChunkMaxBlocks. With blocks 0 to 9 loaded,
// a call for 0 to 99 steps over ten blocks and makes chunks for the other ninety.
uint32_t BlockStream::LoadChunksReading(uint32_t first, uint32_t count, bool fill, uint32_t pattern, bool read) {
    if (!cached_ || first >= blockCount_ || count == 0) return 0;
    // Comparing count with what is left avoids an overflow of first + count: first 10 with count
    // UINT32_MAX in a stream of 50 gives end 50.
    uint32_t end = first + std::min(count, blockCount_ - first);
    uint32_t block = first;
    while (block < end) {
        uint32_t at;
        if (CacheChunk* chunk = FindChunk(block, &at)) {
            uint32_t n = std::min(chunk->blockCount - at, end - block);
            // Blocks can be loaded already when a stream grows again after a Shrink, which keeps
            // the chunks. Their old bytes must give way to the pattern.
            if (fill) {
                FillWords(chunk->Block(at), n, pattern);
                for (uint32_t i = at; i < at + n; ++i) CacheChunk::Set(chunk->dirty, i);
            }
            block += n;
            continue;
        }
        // The gap up to the next loaded chunk.
        auto next = std::upper_bound(chunks_.begin(), chunks_.end(), block,
                                     [](uint32_t b, const ChunkRef& ref) { return b < ref.first; });
        // Stopping at the next chunk keeps chunks from overlapping, which FindChunk depends on.
        // next is also the insert position that keeps the list sorted.
        uint32_t gapEnd = next == chunks_.end() ? end : std::min(end, next->first);
        // The chunk may be smaller than asked when memory is short; the loop then tries another
        // for the rest of the gap.
        std::unique_ptr<CacheChunk> chunk = NewChunk(std::min(gapEnd - block, kChunkMaxBlocks));
        if (!chunk) break;
        uint32_t n = chunk->blockCount;
        // A new chunk holds zeros: they need no writing, and holes of the store no reading.
        if (fill) {
            if (pattern != 0) FillWords(chunk->data.get(), n, pattern);
            // Dirty even for zeros, since the store may hold other bytes at these places.
            // WriteBack finds out whether a write is needed.
            for (uint32_t i = 0; i < n; ++i) CacheChunk::Set(chunk->dirty, i);
        } else if (persistent_ && read) {
            // The min keeps the count within the chunk whatever the store answers.
            const uint32_t got = std::min(n, ReadStoredBlocksOverZeros(block, n, chunk->data.get()));
            if (got < n) {
                // The blocks not read stay out of the cache, never zeros standing in for
                // them: the load ends short here and a later load reads them again.
                NoteShortRead(block, n, got);
                if (got == 0) break;
                // The memory stays as allocated, but lookups see only the blocks that were read. A
                // later load finds a gap from block + got on and makes a new chunk there.
                chunk->blockCount = got;
                chunk->wordsInUse = (got + 63) / 64;
                chunks_.insert(next, ChunkRef{block, std::move(chunk)});
                block += got;
                break;
            }
        }
        chunks_.insert(next, ChunkRef{block, std::move(chunk)});
        block += n;
    }
    return block - first;
}

// Calls run(chunk, place in the chunk, length) for each cached stretch in ascending order. A
// stretch never crosses a chunk, so a range over two neighbouring chunks gives two calls; blocks
// not cached are stepped over one at a time.
template <typename RunFn>
void BlockStream::ForEachCachedRun(uint32_t first, uint32_t count, RunFn&& run) const {
    if (first >= blockCount_) return;
    const uint32_t end = first + std::min(count, blockCount_ - first);
    for (uint32_t block = first; block < end;) {
        uint32_t at;
        CacheChunk* chunk = FindChunk(block, &at);
        if (!chunk) {
            ++block;
            continue;
        }
        const uint32_t n = std::min(chunk->blockCount - at, end - block);
        run(chunk, at, n);
        block += n;
    }
}

void BlockStream::ReadyForWriting(uint32_t first, uint32_t count) {
    ForEachCachedRun(first, count,
                     [](CacheChunk* chunk, uint32_t at, uint32_t n) { chunk->data.ReadyForWriting(at, n); });
}

// Gives out the address of a cached block once: until ReturnCachedBlocks clears the bit, a second
// call answers null, as it does for a block that is not cached. The address points into the chunk
// and is good only while the chunk lives.
unsigned char* BlockStream::TakeCachedBlock(uint32_t block) {
    if (block >= blockCount_) return nullptr;
    uint32_t at;
    CacheChunk* chunk = FindChunk(block, &at);
    if (!chunk || CacheChunk::Test(chunk->handedOut, at)) return nullptr;
    CacheChunk::Set(chunk->handedOut, at);
    return chunk->Block(at);
}

// Also the way back for a block whose dirty bit was taken but whose write failed, as
// BlockRunWriter does for each block of a failed run.
bool BlockStream::MarkDirty(uint32_t block) {
    if (block >= blockCount_) return false;
    uint32_t at;
    CacheChunk* chunk = FindChunk(block, &at);
    if (!chunk) return false;
    CacheChunk::Set(chunk->dirty, at);
    return true;
}

// Answers 1 only for a dirty block that went through WriteBack; 0 covers clean, not cached and
// failed alike.
uint32_t BlockStream::FlushBlock(uint32_t block) {
    if (!cached_ || !persistent_ || block >= blockCount_) return 0;
    uint32_t at;
    CacheChunk* chunk = FindChunk(block, &at);
    if (!chunk || !CacheChunk::Test(chunk->dirty, at)) return 0;
    if (!WriteBack(block, 1, chunk->Block(at))) {
        PrintDebugText("%sDebug: Write failed for block %d)\n", FailurePrefix(), static_cast<int>(block));
        return 0;
    }
    // Must follow the write: WriteStoredBlock may call RefreshCache, which sets the dirty bit
    // again. It also leaves a block whose write failed dirty.
    CacheChunk::Clear(chunk->dirty, at);
    return 1;
}

// Neither looks at the dirty bit nor changes it. A caller that took the bit with TakeDirty still
// owes the write after this.
bool BlockStream::CopyBlockOut(uint32_t block, unsigned char* out) {
    if (!cached_ || !persistent_ || block >= blockCount_ || !out) return false;
    uint32_t at;
    CacheChunk* chunk = FindChunk(block, &at);
    if (!chunk) return false;
    std::memcpy(out, chunk->Block(at), kBlockSize);
    return true;
}

bool BlockStream::WriteCopiesBack(uint32_t first, uint32_t count, const unsigned char* copies) {
    // A range that runs past the end is refused whole, not cut short, since the caller learns only
    // true or false.
    if (!cached_ || !persistent_ || first >= blockCount_ || count > blockCount_ - first) return false;
    // The cached blocks may have changed since they were copied. Without this flag RefreshCache
    // would put the older copies over them and mark them dirty.
    writingCopies_ = true;
    const bool ok = WriteBack(first, count, copies);
    writingCopies_ = false;
    return ok;
}

// Puts zeros in the store at the places of the cached blocks in the range and marks those blocks
// clean, leaving their bytes in memory alone. Blocks not cached are passed over and do not count
// as a failure.
bool BlockStream::WriteZeroBlocks(uint32_t first, uint32_t count) {
    if (!cached_ || !persistent_ || first >= blockCount_ || count > blockCount_ - first) return false;
    constexpr uint32_t kZeroRun = 64;
    // One shared buffer of 256 KiB, made on first use; longer stretches go out in pieces of 64
    // blocks.
    static const std::vector<unsigned char> zeros(size_t{kZeroRun} * kBlockSize, 0);
    bool ok = true;
    for (uint32_t block = first; block < first + count;) {
        uint32_t at;
        CacheChunk* chunk = FindChunk(block, &at);
        if (!chunk) {
            ++block;
            continue;
        }
        const uint32_t n = std::min({chunk->blockCount - at, first + count - block, kZeroRun});
        // Keeps RefreshCache from writing the zeros into the cached blocks.
        writingCopies_ = true;
        const bool written = WriteBack(block, n, zeros.data());
        writingCopies_ = false;
        if (written) {
            for (uint32_t i = at; i < at + n; ++i) CacheChunk::Clear(chunk->dirty, i);
        } else {
            // The failed piece keeps its dirty bits, and the remaining pieces are still tried.
            ok = false;
        }
        block += n;
    }
    return ok;
}

// Tests and clears in one step. On true the caller owes the write and has to call MarkDirty if it
// fails, or the change never reaches the store.
bool BlockStream::TakeDirty(uint32_t block) {
    if (block >= blockCount_) return false;
    uint32_t at;
    CacheChunk* chunk = FindChunk(block, &at);
    if (!chunk || !CacheChunk::Test(chunk->dirty, at)) return false;
    CacheChunk::Clear(chunk->dirty, at);
    return true;
}

// Swaps the lists, so block addresses stay valid, and the dirty and handed-out bits move along
// with the chunks. It is refused when this stream has chunks of its own, which the swap would hand
// to the other. Neither block count changes.
bool BlockStream::TakeChunksFrom(BlockStream* other) {
    if (!other || other == this || !chunks_.empty()) return false;
    chunks_.swap(other->chunks_);
    return true;
}

Platform::Status BlockStream::ReadBackFailure() const {
    std::lock_guard<std::mutex> guard(readBackMutex_);
    return readBackFailure_;
}

// Keeps the latest failure only, while the counter counts each one. A status that is Ok tells
// nothing about the cause and is replaced by a general error, so the record does not read as
// success. The answer is false so that a reader can return it directly.
bool BlockStream::FailReadBack(uint64_t storeAt, Platform::Status why) {
    if (why.IsOk()) {
        why = Platform::Status::IOError("Cannot read back block " + std::to_string(storeAt) + " of stream " +
                                        std::to_string(id_));
    }
    {
        std::lock_guard<std::mutex> guard(readBackMutex_);
        readBackFailure_ = std::move(why);
    }
    // Raised after the record is in place: a thread that sees the new count with an acquire load
    // finds this failure or a later one.
    readBackFailures_.fetch_add(1, std::memory_order_release);
    return false;
}

void BlockStream::FailRunReadBack(uint32_t block) {
    // Starts as the stream's own number, which serves where LocateStoredBlock sets no other.
    uint64_t storeAt = block;
    LocateStoredBlock(block, &storeAt);
    FailReadBack(storeAt, StoreReadFailure(storeAt));
}

// Memory can be given back only where the block can be read again, hence a cached stream with a
// pool or file store behind it.
bool BlockStream::ReleaseAllowed() const {
    return releaseAllowed_ && cached_ && persistent_ && (kind_ == kPool || kind_ == kFile);
}

// On true, *storeAt is the place to pass to ReadReleasedBlock when the block is needed again.
// Blocks in heap memory are refused, since only page memory can be discarded piecewise.
bool BlockStream::MayReleaseBlock(uint32_t block, uint64_t* storeAt) {
    if (!ReleaseAllowed() || block >= blockCount_ || !storeAt) return false;
    uint32_t at;
    CacheChunk* chunk = FindChunk(block, &at);
    if (!chunk || !chunk->data.IsPageMemory()) return false;
    // The store does not have the latest bytes of a dirty block yet; discarding its page would
    // lose them.
    if (CacheChunk::Test(chunk->dirty, at)) return false;
    return LocateStoredBlock(block, storeAt);
}

// Gathers the pages of all runs for one platform call; given holds 1 for each run that went and 0
// for each that stayed. Dirty bits are not checked here, so each block should have passed
// MayReleaseBlock. The chunks stay listed and lookups still find the blocks, so their bytes must
// be read back before use.
void BlockStream::ReleaseBlockRuns(const std::vector<std::pair<uint32_t, uint32_t>>& runs,
                                   std::vector<uint8_t>* given) {
    given->assign(runs.size(), 0);
    if (!ReleaseAllowed()) return;
    std::vector<Platform::PageRange> pages;
    for (size_t i = 0; i < runs.size(); ++i) {
        // Marks where this run's pages start, so they can be taken off again: if its first chunk
        // is page memory and its second is heap, the pages of the first must not go either.
        const size_t before = pages.size();
        uint32_t covered = 0;
        ForEachCachedRun(runs[i].first, runs[i].second, [&](CacheChunk* chunk, uint32_t at, uint32_t n) {
            if (!chunk->data.IsPageMemory()) return;
            pages.push_back({chunk->Block(at), size_t{n} * kBlockSize});
            covered += n;
        });
        // A run only partly in page memory stays whole.
        if (covered == runs[i].second) (*given)[i] = 1;
        else pages.resize(before);
    }
    Platform::DiscardPageRanges(pages.data(), pages.size());
}

// Counts set bits without looking at blockCount_. It is right after a shrink because
// DropDirtyBeyondCount has cleared the bits past the end.
uint32_t BlockStream::DirtyBlockCount() const {
    uint32_t n = 0;
    for (const auto& ref : chunks_) {
        for (uint32_t w = 0; w < ref.chunk->wordsInUse; ++w) n += Platform::PopCount64(ref.chunk->dirty[w]);
    }
    return n;
}

bool BlockStream::CacheRead(uint32_t block, void* buffer) const {
    if (block >= blockCount_ || !buffer) return false;
    uint32_t at;
    CacheChunk* chunk = FindChunk(block, &at);
    if (!chunk) return false;
    std::memcpy(buffer, chunk->Block(at), kBlockSize);
    return true;
}

bool BlockStream::CacheWrite(uint32_t block, const void* buffer) {
    if (block >= blockCount_ || !buffer) return false;
    uint32_t at;
    CacheChunk* chunk = FindChunk(block, &at);
    if (!chunk) return false;
    // buffer may be the cached block itself, as handed out by TakeCachedBlock. Then there is
    // nothing to copy, and memcpy must not be given overlapping memory; the call just marks the
    // block dirty.
    if (chunk->Block(at) != buffer) std::memcpy(chunk->Block(at), buffer, kBlockSize);
    CacheChunk::Set(chunk->dirty, at);
    return true;
}

// Blocks keep their place in the buffer: a block that is not cached leaves its slot
// untouched and is not counted.
uint32_t BlockStream::CacheReadBlocks(uint32_t first, uint32_t count, void* buffer) const {
    if (first >= blockCount_ || !buffer) return 0;
    count = std::min(count, blockCount_ - first);
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (CacheRead(first + i, out + size_t{i} * kBlockSize)) ++done;
    }
    return done;
}

// Slot i of the buffer belongs to block first + i, cached or not. A block not cached is skipped
// and uncounted, so a short answer does not tell which ones were missed.
uint32_t BlockStream::CacheWriteBlocks(uint32_t first, uint32_t count, const void* buffer) {
    if (first >= blockCount_ || !buffer) return 0;
    count = std::min(count, blockCount_ - first);
    auto* in = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (CacheWrite(first + i, in + size_t{i} * kBlockSize)) ++done;
    }
    return done;
}

// Touches cached blocks only; one that is not loaded keeps its contents in the store and is not
// counted.
uint32_t BlockStream::CacheFill(uint32_t pattern, uint32_t first, uint32_t count) {
    if (first >= blockCount_) return 0;
    count = std::min(count, blockCount_ - first);
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        CacheChunk* chunk = FindChunk(first + i, &at);
        if (!chunk) continue;
        FillWords(chunk->Block(at), 1, pattern);
        CacheChunk::Set(chunk->dirty, at);
        ++done;
    }
    return done;
}

// Brings cached blocks into line with bytes on their way to the store. It leaves them dirty, which
// is why the flushing methods clear the bits only after their writes.
void BlockStream::RefreshCache(uint32_t first, uint32_t count, const void* buffer) {
    if (!cached_ || !buffer || first >= blockCount_ || writingCopies_) return;
    count = std::min(count, blockCount_ - first);
    auto* in = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        uint32_t at;
        CacheChunk* chunk = FindChunk(first + done, &at);
        if (!chunk) {
            ++done;
            continue;
        }
        uint32_t n = std::min(chunk->blockCount - at, count - done);
        const unsigned char* src = in + size_t{done} * kBlockSize;
        // In a flush the data is the chunk's own memory, and no copy is made.
        if (src != chunk->Block(at)) std::memcpy(chunk->Block(at), src, size_t{n} * kBlockSize);
        for (uint32_t i = at; i < at + n; ++i) CacheChunk::Set(chunk->dirty, i);
        done += n;
    }
}

// Flush goes by the dirty bits and not by blockCount_, so bits past a lowered end have to go or it
// would write there. For a chunk of 64 blocks at 64, a new count of 100 clears bits 36 to 63, and
// a count of 50 clears them all.
void BlockStream::DropDirtyBeyondCount() {
    for (auto& ref : chunks_) {
        CacheChunk* chunk = ref.chunk.get();
        // Added in 64 bits, as a chunk near the top of the 32-bit range could wrap.
        if (uint64_t{ref.first} + chunk->blockCount <= blockCount_) continue;
        uint32_t from = blockCount_ > ref.first ? blockCount_ - ref.first : 0;
        for (uint32_t i = from; i < chunk->blockCount; ++i) CacheChunk::Clear(chunk->dirty, i);
    }
}

// The count goes up first because LoadChunks refuses blocks past it, and is then settled to what
// memory allowed: 100 blocks growing by 50 with room for 20 end at 120, and the answer is 20.
uint32_t BlockStream::GrowCache(uint32_t n, uint32_t pattern) {
    uint32_t old = blockCount_;
    if (n > UINT32_MAX - old) return 0;
    blockCount_ = old + n;
    uint32_t added = LoadChunks(old, n, true, pattern);
    blockCount_ = old + added;
    return added;
}

// Base answer for streams that keep no run list; the pool stream overrides it.
bool BlockStream::AttachExtents(uint64_t*, uint8_t*) { return false; }

uint32_t BlockStream::Fill(uint32_t pattern, uint32_t first, uint32_t count) {
    return CacheFill(pattern, first, count);
}

// Answers the count reached, which stays below newCount when Grow adds fewer blocks than asked.
// Added blocks are filled with zeros.
uint32_t BlockStream::Resize(uint32_t newCount) {
    if (newCount > blockCount_) Grow(newCount - blockCount_, 0);
    else if (newCount < blockCount_) Shrink(blockCount_ - newCount);
    return blockCount_;
}

uint32_t BlockStream::Grow(uint32_t n, uint32_t pattern) { return GrowCache(n, pattern); }

// Stops at zero when n exceeds the count. The chunks stay loaded for a later Grow, which
// overwrites them. The answer is 0, not the number of blocks removed.
uint32_t BlockStream::Shrink(uint32_t n) {
    blockCount_ -= std::min(n, blockCount_);
    DropDirtyBeyondCount();
    return 0;
}

// A cached stream does not fall back to the store: a block that was not loaded answers false, so
// LoadChunks has to come first.
bool BlockStream::ReadBlock(uint32_t block, void* buffer) {
    return cached_ ? CacheRead(block, buffer) : ReadStoredBlock(block, buffer);
}

bool BlockStream::WriteBlock(uint32_t block, const void* buffer) {
    return cached_ ? CacheWrite(block, buffer) : WriteStoredBlock(block, buffer);
}

uint32_t BlockStream::ReadBlocks(uint32_t first, uint32_t count, void* buffer) {
    return cached_ ? CacheReadBlocks(first, count, buffer) : ReadStoredBlocks(first, count, buffer);
}

uint32_t BlockStream::WriteBlocks(uint32_t first, uint32_t count, const void* buffer) {
    return cached_ ? CacheWriteBlocks(first, count, buffer) : WriteStoredBlocks(first, count, buffer);
}

// Answers of a stream with no store, such as the memory stream: nothing read, nothing written.
// Streams with a store override them.
bool BlockStream::ReadStoredBlock(uint32_t, void*) { return false; }
bool BlockStream::WriteStoredBlock(uint32_t, const void*) { return false; }
uint32_t BlockStream::ReadStoredBlocks(uint32_t, uint32_t, void*) { return 0; }
uint32_t BlockStream::WriteStoredBlocks(uint32_t, uint32_t, const void*) { return 0; }
uint32_t BlockStream::CopyStoredBlocksTo(BlockStream*, uint32_t, uint32_t) {
    return 0;
}
FileCopy BlockStream::CopyStoredBytesToFile(uint32_t, uint64_t, Platform::File*, uint64_t) {
    return FileCopy::Declined;
}

namespace {

bool IsZeroBlock(const unsigned char* block) {
    static const unsigned char kZeros[kBlockSize] = {};
    return std::memcmp(block, kZeros, kBlockSize) == 0;
}

// Zero blocks are checked against the store this many at a time.
constexpr uint32_t kZeroProbeBlocks = 256;

}  // namespace

// True only when every block was seen to be zeros or the store reports a hole. A failed or short
// read answers false, so in doubt the block is written rather than left out.
bool BlockStream::StoreHoldsZeros(uint32_t first, uint32_t count) {
    // Reading a hole costs more than it seems: the kernel zero-fills a whole read-ahead
    // window of page cache for each probe.
    if (StoredBlocksReadAsHole(first, count)) return true;
    // At most 1 MiB, reused for each round: 600 blocks are read as 256, 256 and 88.
    std::vector<unsigned char> probe(size_t{std::min(count, kZeroProbeBlocks)} * kBlockSize);
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min(count - done, kZeroProbeBlocks);
        if (ReadStoredBlocks(first + done, n, probe.data()) != n) return false;
        for (uint32_t i = 0; i < n; ++i) {
            if (!IsZeroBlock(probe.data() + size_t{i} * kBlockSize)) return false;
        }
        done += n;
    }
    return true;
}

// A block of zeros whose place on the medium already reads as zeros (a hole of a sparse
// file, never written) is not written: new objects, tables and maps are mostly zeros, and
// writing them would fill the holes for nothing. Anything else goes out as it is.
bool BlockStream::WriteBack(uint32_t first, uint32_t count, const unsigned char* data) {
    // Cuts the range into runs that are all zeros or free of zero blocks. Two data blocks, three
    // zero blocks and one data block become a write of two, a check of three and a write of one.
    uint32_t at = 0;
    while (at < count) {
        bool zero = IsZeroBlock(data + size_t{at} * kBlockSize);
        uint32_t n = 1;
        while (at + n < count && IsZeroBlock(data + size_t{at + n} * kBlockSize) == zero) ++n;
        if (!zero || !StoreHoldsZeros(first + at, n)) {
            // A run written only in part counts as failed.
            if (n == 1 ? !WriteStoredBlock(first + at, data + size_t{at} * kBlockSize)
                       : WriteStoredBlocks(first + at, n, data + size_t{at} * kBlockSize) != n) {
                // Earlier runs may be in the store by now. Callers keep the whole range dirty on
                // false, so those are simply written again.
                return false;
            }
        }
        at += n;
    }
    return true;
}

// Works through the dirty bits a word at a time. A failed write leaves its blocks dirty and the
// rest still go out. The answer includes zero blocks that WriteBack left to a hole.
uint32_t BlockStream::Flush() {
    if (!cached_ || !persistent_) return 0;
    uint32_t written = 0;
    for (auto& ref : chunks_) {
        CacheChunk* chunk = ref.chunk.get();
        for (uint32_t w = 0; w < chunk->wordsInUse; ++w) {
            uint64_t bits = chunk->dirty[w];
            if (bits == 0) continue;
            // Bit 0 of word w stands for this stream block: word 2 of a chunk that starts at 100
            // begins at 228.
            uint32_t base = ref.first + w * 64;
            if (bits == ~uint64_t{0}) {
                // Neighbouring full words of the chunk go out together as one run.
                uint32_t words = 1;
                while (w + words < chunk->wordsInUse &&
                       chunk->dirty[w + words] == ~uint64_t{0}) {
                    ++words;
                }
                // Three full words make one call for 192 blocks. If it fails, all 192 stay dirty.
                if (WriteBack(base, words * 64, chunk->Block(w * 64))) {
                    // Cleared only now, as the write may have set the bits again through
                    // RefreshCache.
                    for (uint32_t i = 0; i < words; ++i) chunk->dirty[w + i] = 0;
                    written += words * 64;
                } else {
                    PrintDebugText("%sDebug: Write failed for blocks %d)\n", FailurePrefix(),
                                   static_cast<int>(base));
                }
                // The loop's own ++w makes the last step past the run.
                w += words - 1;
                continue;
            }
            // A partly dirty word goes out block by block. bits is a copy taken before the writes,
            // so bits that change during them do not disturb the walk.
            for (uint32_t i = 0; i < 64; ++i) {
                if (!((bits >> i) & 1)) continue;
                if (WriteBack(base + i, 1, chunk->Block(w * 64 + i))) {
                    chunk->dirty[w] &= ~(uint64_t{1} << i);
                    ++written;
                } else {
                    PrintDebugText("%sDebug: Write failed for block %d)\n", FailurePrefix(),
                                   static_cast<int>(base + i));
                }
            }
        }
    }
    return written;
}

// ---- memory ----

MemoryBlockStream::MemoryBlockStream(uint64_t id, uint32_t blockCount)
    : BlockStream(id, kMemory, blockCount, true, false) {}

// ---- pool ----

PoolBlockStream::PoolBlockStream(uint64_t id, uint32_t blockCount, uint32_t growthReserve,
                                 bool cached, std::unique_ptr<ExtentManager> extents, BlockDevice* device,
                                 BlockAllocator* allocator)
    : BlockStream(id, kPool, blockCount, cached, true),
      extents_(std::move(extents)),
      device_(device),
      allocator_(allocator) {
    growthReserve_ = growthReserve;
}

// The flush has to happen here, while extents_ and device_ still exist and virtual calls still
// reach this class.
PoolBlockStream::~PoolBlockStream() {
    Flush();
    if (extents_) extents_->Save();
}

// Loads the run list and tops it up to the stream's size: a stream of 100 blocks whose list covers
// 80 asks the allocator for 20. False when there is no list, it cannot be loaded or the blocks are
// refused.
bool PoolBlockStream::AttachExtents(uint64_t* extentWord, uint8_t* dirtyFlag) {
    if (!extents_) return false;
    if (!extents_->Load(extentWord, dirtyFlag)) return false;
    if (allocator_ && blockCount_ > extents_->totalBlocks) {
        return allocator_->Allocate(blockCount_ - extents_->totalBlocks, extents_.get());
    }
    return true;
}

uint32_t PoolBlockStream::Fill(uint32_t pattern, uint32_t first, uint32_t count) {
    if (cached_) return CacheFill(pattern, first, count);
    if (first >= blockCount_) return 0;
    count = std::min(count, blockCount_ - first);
    return extents_ ? extents_->FillRuns(pattern, first, count) : count;
}

// The run list keeps its own copy of the reserve, so both are set together.
void PoolBlockStream::SetReserve(uint32_t blocks) {
    growthReserve_ = blocks;
    if (extents_) extents_->growthReserve = blocks;
}

// Grows the cache first and then the store. n becomes what the cache could take, so no device
// blocks are asked for that memory has no room for.
uint32_t PoolBlockStream::Grow(uint32_t n, uint32_t pattern) {
    if (n == 0) return 0;
    uint32_t old = blockCount_;
    if (n > UINT32_MAX - old) return 0;
    if (cached_) {
        n = GrowCache(n, pattern);
        if (n == 0) return 0;
    } else {
        blockCount_ = old + n;
    }
    // Runs kept from an earlier Shrink are used before new blocks are asked for.
    if (extents_ && blockCount_ > extents_->totalBlocks) {
        // Only the shortfall is asked for: with runs for 100 blocks, growing from 90 to 120 needs
        // 20.
        uint32_t need = blockCount_ - extents_->totalBlocks;
        if (!allocator_ || !allocator_->Allocate(need, extents_.get())) {
            // The whole growth is taken back. GrowCache marked the new blocks dirty, and those
            // bits must go, or Flush would try to write blocks that have no place on the device.
            blockCount_ = old;
            DropDirtyBeyondCount();
            return 0;
        }
    }
    return n;
}

// Turns a stream block into a device block, refusing one past the device's end. It uses extents_
// and device_ unchecked, so callers test both first.
bool PoolBlockStream::PoolBlock(uint32_t block, const void* buffer, uint64_t* pool) const {
    uint32_t left;
    if (!extents_->Locate(block, pool, &left)) return false;
    return *pool < device_->blockCount && buffer != nullptr;
}

bool PoolBlockStream::ReadStoredBlock(uint32_t block, void* buffer) {
    if (block >= blockCount_) return false;
    // With no run list or no device, blocks read as zeros.
    if (!extents_ || !device_) {
        if (!buffer) return false;
        std::memset(buffer, 0, kBlockSize);
        return true;
    }
    uint64_t pool;
    if (!PoolBlock(block, buffer, &pool)) return false;
    return device_->Mapper() && device_->Mapper()->ReadBlock(pool, buffer);
}

bool PoolBlockStream::WriteStoredBlock(uint32_t block, const void* buffer) {
    if (block >= blockCount_) return false;
    // Comes before the store write, so cached readers see the new bytes even if that write fails;
    // the block is then dirty and goes out with a later flush.
    RefreshCache(block, 1, buffer);
    if (!extents_ || !device_) return true;
    uint64_t pool;
    if (!PoolBlock(block, buffer, &pool)) return false;
    return device_->Mapper() && device_->Mapper()->WriteBlock(pool, buffer);
}

uint32_t PoolBlockStream::ReadStoredBlocks(uint32_t first, uint32_t count, void* buffer) {
    if (first >= blockCount_ || count == 0) return 0;
    count = std::min(count, blockCount_ - first);
    if (!extents_) {
        if (!buffer) return 0;
        std::memset(buffer, 0, size_t{count} * kBlockSize);
        return count;
    }
    return extents_->ReadRuns(first, count, buffer);
}

uint32_t PoolBlockStream::WriteStoredBlocks(uint32_t first, uint32_t count, const void* buffer) {
    if (first >= blockCount_ || count == 0) return 0;
    count = std::min(count, blockCount_ - first);
    RefreshCache(first, count, buffer);
    if (!extents_) return count;
    return extents_->WriteRuns(first, count, buffer);
}

// Copies between two pool streams on the same device, from store to store. It takes the bytes the
// store has, so blocks still dirty in this stream need a flush first to be part of the copy. 0
// also covers the cases where it does not apply.
uint32_t PoolBlockStream::CopyStoredBlocksTo(BlockStream* target, uint32_t first, uint32_t count) {
    auto* to = dynamic_cast<PoolBlockStream*>(target);
    if (!to || to == this || !device_ || to->device_ != device_ || !extents_ || !to->extents_)
        return 0;
    // Cached blocks of the target would not see the copy.
    if (to->ChunkCount() != 0) return 0;
    if (first >= blockCount_ || first >= to->blockCount_) return 0;
    count = std::min({count, blockCount_ - first, to->blockCount_ - first});
    return extents_->CopyRunsTo(to->extents_.get(), first, count);
}

// Declined means nothing was tried, Failed that the copy was tried and did not succeed.
FileCopy PoolBlockStream::CopyStoredBytesToFile(uint32_t first, uint64_t bytes, Platform::File* target,
                                                uint64_t at) {
    if (!target || !device_ || !extents_ || first >= blockCount_) return FileCopy::Declined;
    // Rounded up to whole blocks: 5000 bytes need two.
    if ((bytes + kBlockSize - 1) / kBlockSize > blockCount_ - first) return FileCopy::Declined;
    // The store would hand out older bytes than the stream's own readers see.
    if (DirtyBlockCount() != 0) return FileCopy::Declined;
    return extents_->CopyRunsToFile(first, bytes, target, at) ? FileCopy::Copied : FileCopy::Failed;
}

// zeroed must hold zeros on entry, so parts that are zeros in the store need no copying. For the
// same reason a stream without a run list can answer count and leave the memory as it is.
uint32_t PoolBlockStream::ReadStoredBlocksOverZeros(uint32_t first, uint32_t count, void* zeroed) {
    if (first >= blockCount_ || count == 0 || !zeroed) return 0;
    count = std::min(count, blockCount_ - first);
    if (!extents_) return count;
    return extents_->ReadRunsOverZeros(first, count, zeroed);
}

bool PoolBlockStream::StoredBlocksReadAsHole(uint32_t first, uint32_t count) {
    if (!extents_ || first >= blockCount_ || count > blockCount_ - first) return false;
    return extents_->RunsReadAsHole(first, count);
}

// runs is emptied before the checks, so a refused range leaves no old entries behind.
bool PoolBlockStream::StoredDataRuns(uint32_t first, uint32_t count,
                                     std::vector<std::pair<uint32_t, uint32_t>>* runs) {
    runs->clear();
    if (!extents_ || first >= blockCount_ || count > blockCount_ - first) return false;
    return extents_->DataRuns(first, count, runs);
}

// Use *storeAt only on true: it may have been set before the check against the device's end fails.
bool PoolBlockStream::LocateStoredBlock(uint32_t block, uint64_t* storeAt) {
    uint32_t left;
    return extents_ && device_ && block < blockCount_ && extents_->Locate(block, storeAt, &left) &&
           *storeAt < device_->blockCount;
}

// Takes the device block found by MayReleaseBlock, not a stream block, so the run list is not
// consulted again. A failure is recorded before false is answered.
bool PoolBlockStream::ReadReleasedBlock(uint64_t storeAt, void* buffer) {
    DiskBlockMapper* mapper = device_ ? device_->Mapper() : nullptr;
    if (mapper && buffer && mapper->ReadBlock(storeAt, buffer)) return true;
    return FailReadBack(storeAt, mapper ? mapper->ReadFailureAt(storeAt) : Platform::Status());
}

Platform::Status PoolBlockStream::StoreReadFailure(uint64_t storeAt) {
    DiskBlockMapper* mapper = device_ ? device_->Mapper() : nullptr;
    return mapper ? mapper->ReadFailureAt(storeAt) : Platform::Status();
}

void PoolBlockStream::StartStoreWriteBack() {
    if (device_ && device_->Mapper()) device_->Mapper()->StartWriteBack();
}

// Writes the blocks first and the run list after them. A failed save does not change the answer;
// runsUnsaved_ holds the outcome of the latest flush.
uint32_t PoolBlockStream::Flush() {
    uint32_t written = BlockStream::Flush();
    runsUnsaved_ = extents_ && !extents_->Save();
    if (runsUnsaved_) PrintDebugText("%sDebug: Run list of stream %llu not saved\n", FailurePrefix(),
                                    static_cast<unsigned long long>(id_));
    return written;
}

// ---- file ----

FileBlockStream::FileBlockStream(uint64_t id, uint32_t blockCount, std::unique_ptr<BlockFile> file)
    : BlockStream(id, kFile, blockCount, false, true), file_(std::move(file)) {}

FileBlockStream::~FileBlockStream() {
    Flush();
    // Leaves the registry before the file goes, so a sync walking it never meets a
    // stream halfway through destruction; writes not yet synced go to the next sync.
    if (manager_) {
        if (file_->HasUnsyncedWrites()) manager_->KeepForSync(file_->Path());
        manager_->UnregisterStream(this);
        // Keeps the base destructor from unregistering the stream a second time.
        manager_ = nullptr;
    } else if (file_->HasUnsyncedWrites()) {
        // With no manager to pass the path to, no later sync would cover these writes.
        file_->Sync();
    }
}

// Uncached, the pattern is written to the file block by block, and only the writes that succeed
// are counted.
uint32_t FileBlockStream::Fill(uint32_t pattern, uint32_t first, uint32_t count) {
    if (cached_) return CacheFill(pattern, first, count);
    if (first >= blockCount_) return 0;
    count = std::min(count, blockCount_ - first);
    unsigned char block[kBlockSize];
    for (size_t i = 0; i < kBlockSize; i += 4) std::memcpy(block + i, &pattern, 4);
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) done += file_->WriteBlock(uint64_t{first} + i, block) ? 1 : 0;
    return done;
}

// Only moves the count, unlike the base version: no blocks are filled or loaded, and the file
// itself is not touched.
uint32_t FileBlockStream::Resize(uint32_t newCount) {
    blockCount_ = newCount;
    DropDirtyBeyondCount();
    return blockCount_;
}

uint32_t FileBlockStream::Grow(uint32_t n, uint32_t pattern) {
    uint32_t old = blockCount_;
    if (n > UINT32_MAX - old) return 0;
    // Only a cached stream has the pattern filled in; otherwise the count alone changes.
    if (cached_) return GrowCache(n, pattern);
    blockCount_ = old + n;
    return n;
}

bool FileBlockStream::ReadStoredBlock(uint32_t block, void* buffer) {
    return block < blockCount_ && file_->ReadBlock(block, buffer);
}

bool FileBlockStream::WriteStoredBlock(uint32_t block, const void* buffer) {
    return block < blockCount_ && file_->WriteBlock(block, buffer);
}

uint32_t FileBlockStream::ReadStoredBlocksOverZeros(uint32_t first, uint32_t count, void* zeroed) {
    if (first >= blockCount_ || count == 0) return 0;
    return file_->ReadBlocksOverZeros(first, std::min(count, blockCount_ - first), zeroed);
}

bool FileBlockStream::StoredBlocksReadAsHole(uint32_t first, uint32_t count) {
    return first < blockCount_ && count <= blockCount_ - first && file_->ReadsAsHole(first, count);
}

bool FileBlockStream::StoredDataRuns(uint32_t first, uint32_t count,
                                     std::vector<std::pair<uint32_t, uint32_t>>* runs) {
    runs->clear();
    std::vector<std::pair<uint64_t, uint64_t>> inFile;
    if (first >= blockCount_ || count > blockCount_ - first || !file_->DataRuns(first, count, &inFile)) return false;
    for (const auto& [start, length] : inFile) {
        runs->emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(length));
    }
    return true;
}

void FileBlockStream::StartStoreWriteBack() { file_->StartWriteBack(); }

// A stream block sits at the same number in the file, so there is nothing to look up.
bool FileBlockStream::LocateStoredBlock(uint32_t block, uint64_t* storeAt) {
    if (block >= blockCount_) return false;
    *storeAt = block;
    return true;
}

bool FileBlockStream::ReadReleasedBlock(uint64_t storeAt, void* buffer) {
    if (buffer && file_->ReadBlock(storeAt, buffer)) return true;
    return FailReadBack(storeAt, file_->LastFailure());
}

// Reports the file's last failure whatever block is asked about, so it has to be called right
// after the failed read.
Platform::Status FileBlockStream::StoreReadFailure(uint64_t) { return file_->LastFailure(); }

uint32_t FileBlockStream::ReadStoredBlocks(uint32_t first, uint32_t count, void* buffer) {
    if (first >= blockCount_ || count == 0) return 0;
    return file_->ReadBlocks(first, std::min(count, blockCount_ - first), buffer);
}

uint32_t FileBlockStream::WriteStoredBlocks(uint32_t first, uint32_t count, const void* buffer) {
    if (first >= blockCount_ || count == 0) return 0;
    return file_->WriteBlocks(first, std::min(count, blockCount_ - first), buffer);
}

// ---- held ----

HeldBlockStream::HeldBlockStream(uint64_t id, uint32_t blockCount, uint32_t growthReserve, bool cached,
                                 std::shared_ptr<HeldBlocks> blocks)
    : BlockStream(id, kHeld, blockCount, cached, true), blocks_(std::move(blocks)) {
    growthReserve_ = growthReserve;
}

// Flushes while blocks_ is still held. The set is shared, so what is written here outlives the
// stream if another holder remains.
HeldBlockStream::~HeldBlockStream() { Flush(); }

uint32_t HeldBlockStream::Fill(uint32_t pattern, uint32_t first, uint32_t count) {
    if (cached_) return CacheFill(pattern, first, count);
    if (first >= blockCount_) return 0;
    count = std::min(count, blockCount_ - first);
    unsigned char block[kBlockSize];
    FillWords(block, 1, pattern);
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) done += blocks_->Write(first + i, 1, block);
    return done;
}

uint32_t HeldBlockStream::Grow(uint32_t n, uint32_t pattern) {
    uint32_t old = blockCount_;
    if (n > UINT32_MAX - old) return 0;
    if (cached_) return GrowCache(n, pattern);
    // Blocks never written read as zeros: only another pattern is written out.
    blockCount_ = old + n;
    if (pattern != 0) {
        // Fill refuses blocks past blockCount_, so the count was raised before this call and is
        // then settled to the number written: 7 of 10 grows the stream by 7.
        uint32_t filled = Fill(pattern, old, n);
        blockCount_ = old + filled;
        return filled;
    }
    return n;
}

bool HeldBlockStream::ReadStoredBlock(uint32_t block, void* buffer) {
    return block < blockCount_ && blocks_->Read(block, 1, buffer) == 1;
}

bool HeldBlockStream::WriteStoredBlock(uint32_t block, const void* buffer) {
    // The null check comes before RefreshCache and the store, so a refused call changes neither.
    if (block >= blockCount_ || !buffer) return false;
    RefreshCache(block, 1, buffer);
    return blocks_->Write(block, 1, buffer) == 1;
}

uint32_t HeldBlockStream::ReadStoredBlocks(uint32_t first, uint32_t count, void* buffer) {
    if (first >= blockCount_ || count == 0) return 0;
    return blocks_->Read(first, std::min(count, blockCount_ - first), buffer);
}

uint32_t HeldBlockStream::WriteStoredBlocks(uint32_t first, uint32_t count, const void* buffer) {
    if (first >= blockCount_ || count == 0 || !buffer) return 0;
    count = std::min(count, blockCount_ - first);
    // Uses the count already cut to the stream's end, so cache and store receive the same blocks.
    RefreshCache(first, count, buffer);
    return blocks_->Write(first, count, buffer);
}

uint32_t HeldBlockStream::ReadStoredBlocksOverZeros(uint32_t first, uint32_t count, void* zeroed) {
    if (first >= blockCount_ || count == 0) return 0;
    return blocks_->ReadOverZeros(first, std::min(count, blockCount_ - first), zeroed);
}

bool HeldBlockStream::StoredBlocksReadAsHole(uint32_t first, uint32_t count) {
    return blocks_->IsHole(first, count);
}

}  // namespace BlockStreams
