/*
 * Maps a stream's block numbers, counted from 0, onto an ordered list of pool runs and moves data
 * between them and the device's mapper. Load builds the list from the stored word and Append
 * extends it. A single run lives in the stored word itself, while Save hands a longer list to the
 * allocator's callback. Transfers use Locate to find the pool block and the rest of its run, work
 * piece by piece and stop at the first short one, so a returned count covers the leading blocks in
 * order.
 */
#include "engine/storage/ExtentManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockRuns.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/DiskBlockMapper.h"

namespace BlockStreams {

namespace {
// Caps the pattern buffer of FillRuns at 512 blocks of 4096 bytes, which is 2 MiB.
constexpr uint32_t kFillChunkBlocks = 512;
constexpr size_t kListWarning = 4096;

// The debug text prints with %d, so only the low 32 bits are shown: block 4294967301 appears as 5.
int Low32(uint64_t block) { return static_cast<int>(static_cast<uint32_t>(block)); }
}  // namespace

ExtentManager::ExtentManager(uint64_t streamId, uint32_t total, uint32_t reserve,
                             BlockDevice* pool, BlockAllocator* alloc, uint32_t largest)
    : id(streamId),
      totalBlocks(total),
      growthReserve(reserve),
      largestRun(largest),
      device(pool),
      allocator(alloc) {}

void ExtentManager::StoreWord(Extent word) {
    // A stream without a stored word, or one whose list failed to load, keeps its runs in memory
    // only.
    if (!extentWord) return;
    *extentWord = word;
    if (dirtyFlag) *dirtyFlag = 1;
}

bool ExtentManager::Load(uint64_t* word, uint8_t* flag) {
    if (!word) {
        totalBlocks = 0;  // no stored word, so no runs behind the stream
        return true;
    }
    extentWord = word;
    dirtyFlag = flag;
    extents.clear();
    Extent stored = *word;
    // On entry totalBlocks is the size asked for. It restarts from zero because Append adds to it,
    // and the sum at the end sets it from the runs really held.
    uint32_t wanted = totalBlocks;
    totalBlocks = 0;
    bool ok = true;
    if (stored == 0) {
        // A zero word means nothing is stored yet: a stream that wants blocks gets them now, and
        // fails to load if there is no allocator.
        if (wanted != 0) ok = allocator && allocator->Allocate(wanted, this);
    } else if (ExtentKind(stored) != ExtentKinds::Unfragmented) {
        if (allocator && !allocator->readOnly && allocator->loadInstalled && allocator->loadExtents) {
            // A list that cannot be read fails the load, and the locator is let go so that
            // no later run can be stored over it: the runs behind it are still the stream's.
            ok = allocator->loadExtents(this, allocator->context) && !extents.empty();
            // Without a device the limit is 0, which IsStoredRun takes as no limit.
            uint64_t limit = device ? device->blockCount : 0;
            uint64_t listed = 0;
            for (Extent run : extents) {
                ok = ok && IsStoredRun(run, limit);
                listed += ExtentCount(run);
            }
            // Stream blocks are numbered in 32 bits.
            ok = ok && listed <= UINT32_MAX;
            if (!ok) {
                extents.clear();
                extentWord = nullptr;
                dirtyFlag = nullptr;
            }
        }
    } else {
        extents.push_back(stored);
    }
    uint64_t sum = 0;
    for (Extent run : extents) sum += ExtentCount(run);
    totalBlocks = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
    return ok;
}

bool ExtentManager::Save() {
    // A single run is already in the stored word, put there by Append, so only lists of two or
    // more runs need filing.
    if (!changed || extents.size() < 2) return true;
    if (!allocator || allocator->readOnly || !allocator->saveInstalled || !allocator->saveExtents) {
        changed = false;
        return true;
    }
    // A list that could not be filed keeps the stored word stale: stay changed so the next
    // flush tries again, and say so.
    if (!allocator->saveExtents(this, allocator->context)) return false;
    changed = false;
    return true;
}

// All checks come before the first change, so a refused run leaves the list, the stored word and
// totalBlocks untouched.
bool ExtentManager::Append(const Extent& run) {
    if (run == 0) return false;
    uint64_t first = ExtentFirst(run);
    uint32_t count = ExtentCount(run);
    // The sum cannot wrap: first has at most 38 bits and count 24, and they are added in 64 bits.
    if (device && first + count > device->blockCount) return false;
    if (uint64_t{totalBlocks} + count > UINT32_MAX) return false;
    if (extents.empty()) {
        extents.push_back(run);
        StoreWord(run);
    } else {
        if (extents.size() == kListWarning) PrintDebugText("Debug - ExtentList just passed 4095");
        Extent& last = extents.back();
        uint64_t lastCount = ExtentCount(last);
        // A merge that would pass the 24-bit count keeps the run separate.
        if (ExtentFirst(last) + lastCount == first && lastCount + count <= kExtentMaxCount) {
            // Runs that touch become one: 8 blocks at 100 followed by 4 at 108 give 12 at 100.
            // This keeps the list short and may spare the stream a list slot.
            last = MakeExtent(ExtentFirst(last), static_cast<uint32_t>(lastCount + count));
            // The stored word mirrors the list only while there is one run; from the second run
            // on, it is up to Save to file the list.
            if (extents.size() == 1) StoreWord(last);
        } else {
            extents.push_back(run);
        }
    }
    totalBlocks += count;
    changed = true;
    return true;
}

// Walks the runs from the start, taking each run's length off block. With runs of 8 blocks at 100
// and 4 at 300, block 10 becomes 2 in the second run: pool block 302 with 2 left. The outputs are
// set only on true.
bool ExtentManager::Locate(uint32_t block, uint64_t* poolBlock, uint32_t* left) const {
    for (Extent run : extents) {
        uint32_t n = ExtentCount(run);
        if (block < n) {
            *poolBlock = ExtentFirst(run) + block;
            *left = n - block;
            return true;
        }
        block -= n;
    }
    return false;
}

// Splits the range where the runs end and calls op once per piece. With runs of 8 blocks at 100
// and 4 at 300, 4 blocks from stream block 6 go as 2 at 106 and 2 at 300. The device must not be
// null; callers deal with that case first.
template <typename Op>
uint32_t ExtentManager::Transfer(uint32_t first, uint32_t count, unsigned char* buffer,
                                 bool isWrite, Op op) {
    if (extents.empty() || count == 0) return 0;
    DiskBlockMapper* mapper = device->Mapper();
    uint32_t done = 0;
    while (done < count) {
        uint64_t pool;
        uint32_t left;
        if (!Locate(first + done, &pool, &left)) break;
        uint32_t piece = std::min(count - done, left);
        unsigned char* at = buffer ? buffer + size_t{done} * kBlockSize : nullptr;
        uint64_t moved = 0;
        if (piece > 1) {
            if (!mapper || pool >= device->blockCount || !buffer) {
                if (isWrite) PrintDebugText("Debug - Write Mapper Problem (start: %d)\n", Low32(pool));
            } else {
                // A run reaching past the pool is cut here, so moved falls short of piece and the
                // transfer ends after the blocks that exist.
                uint64_t n = std::min<uint64_t>(piece, device->blockCount - pool);
                moved = op(mapper, pool, n, at);
            }
        } else if (mapper && buffer) {
            // The pool limit is not tested here, because the mapper's single-block calls refuse a
            // block outside their count.
            moved = op(mapper, pool, 0, at);  // 0 asks for the single-block form
        }
        done += static_cast<uint32_t>(moved);
        // A short piece ends the transfer, so later blocks never land at a wrong offset.
        if (moved < piece) break;
    }
    return done;
}

uint32_t ExtentManager::ReadRuns(uint32_t first, uint32_t count, void* buffer) {
    if (!device) {
        // A stream without a device reads as zeros, and the full count is reported as read.
        if (buffer) std::memset(buffer, 0, size_t{count} * kBlockSize);
        return count;
    }
    return Transfer(first, count, static_cast<unsigned char*>(buffer), false,
                    [](DiskBlockMapper* m, uint64_t pool, uint64_t n, unsigned char* at) -> uint64_t {
                        if (n == 0) return m->ReadBlock(pool, at) ? 1 : 0;
                        return m->ReadBlocks(pool, n, at);
                    });
}

uint32_t ExtentManager::ReadRunsOverZeros(uint32_t first, uint32_t count, void* zeroed) {
    if (!device) return count;  // no medium: every block reads as zeros
    return Transfer(first, count, static_cast<unsigned char*>(zeroed), false,
                    [](DiskBlockMapper* m, uint64_t pool, uint64_t n, unsigned char* at) -> uint64_t {
                        // The mapper's over-zeros form takes runs only, so a lone block is simply
                        // read.
                        if (n == 0) return m->ReadBlock(pool, at) ? 1 : 0;
                        return m->ReadBlocksOverZeros(pool, n, at);
                    });
}

// One piece that is not a hole, cannot be told or lies outside the runs makes the whole answer
// false, so true holds for every block asked about.
bool ExtentManager::RunsReadAsHole(uint32_t first, uint32_t count) const {
    DiskBlockMapper* mapper = device ? device->Mapper() : nullptr;
    if (!mapper || count == 0) return false;
    for (uint32_t done = 0; done < count;) {
        uint64_t pool;
        uint32_t left;
        if (!Locate(first + done, &pool, &left)) return false;
        const uint32_t piece = std::min(count - done, left);
        if (!mapper->ReadsAsHole(pool, piece)) return false;
        done += piece;
    }
    return true;
}

bool ExtentManager::DataRuns(uint32_t first, uint32_t count, std::vector<std::pair<uint32_t, uint32_t>>* runs) const {
    runs->clear();
    DiskBlockMapper* mapper = device ? device->Mapper() : nullptr;
    if (!mapper || count == 0) return false;
    std::vector<std::pair<uint64_t, uint64_t>> inPiece;
    for (uint32_t done = 0; done < count;) {
        uint64_t pool;
        uint32_t left;
        if (!Locate(first + done, &pool, &left)) break;
        const uint32_t piece = std::min(count - done, left);
        if (!mapper->DataRuns(pool, piece, &inPiece)) break;
        for (const auto& [start, length] : inPiece) {
            // The mapper answers in pool blocks, so the distance from the piece's start is carried
            // over to stream blocks. For a piece at pool block 106 that is stream block 6, data at
            // 107 is reported as 7.
            AppendBlockRun(runs, first + done + static_cast<uint32_t>(start - pool), static_cast<uint32_t>(length));
        }
        done += piece;
        if (done == count) return true;
    }
    // A partial list is dropped, since blocks missing from it would be taken for zeros.
    runs->clear();
    return false;
}

uint32_t ExtentManager::WriteRuns(uint32_t first, uint32_t count, const void* buffer) {
    if (!device) return count;
    // Transfer has one buffer type for both directions; the const is cast away only to pass
    // through it, and the write calls take the buffer as const again.
    return Transfer(first, count, static_cast<unsigned char*>(const_cast<void*>(buffer)), true,
                    [](DiskBlockMapper* m, uint64_t pool, uint64_t n, unsigned char* at) -> uint64_t {
                        if (n == 0) return m->WriteBlock(pool, at) ? 1 : 0;
                        return m->WriteBlocks(pool, n, at);
                    });
}

uint32_t ExtentManager::CopyRunsTo(ExtentManager* target, uint32_t first, uint32_t count) {
    // Both streams must be on the same device, because CopyBlocks works within one medium.
    if (!target || !device || target->device != device || extents.empty() || count == 0) return 0;
    DiskBlockMapper* mapper = device->Mapper();
    if (!mapper) return 0;
    uint32_t done = 0;
    while (done < count) {
        uint64_t from, to;
        uint32_t fromLeft, toLeft;
        if (!Locate(first + done, &from, &fromLeft) || !target->Locate(first + done, &to, &toLeft))
            break;
        // A piece ends where either stream's run ends, so both sides stay contiguous: with 8
        // blocks left here and 3 in the target, 3 are copied first. The pool runs of the two
        // streams must not overlap, as CopyBlocks requires.
        const uint32_t piece = std::min({count - done, fromLeft, toLeft});
        if (from >= device->blockCount || to >= device->blockCount) break;
        const uint64_t moved = mapper->CopyBlocks(from, to, piece);
        done += static_cast<uint32_t>(moved);
        if (moved < piece) break;
    }
    return done;
}

// Either every byte is copied or the result is false; pieces written before a failure stay in the
// target.
bool ExtentManager::CopyRunsToFile(uint32_t first, uint64_t bytes, Platform::File* target, uint64_t at) {
    if (!target || !device) return false;
    if (bytes == 0) return true;
    DiskBlockMapper* mapper = device->Mapper();
    if (!mapper || extents.empty()) return false;
    uint64_t done = 0;
    while (done < bytes) {
        // done is a whole number of blocks at each pass, since only the last piece can end inside
        // a block. With 2 blocks left in the first run, 10000 bytes go as 8192 and then 1808.
        const uint64_t block = uint64_t{first} + done / kBlockSize;
        uint64_t pool;
        uint32_t left;
        if (block > UINT32_MAX || !Locate(static_cast<uint32_t>(block), &pool, &left)) return false;
        const uint64_t piece = std::min(bytes - done, uint64_t{left} * kBlockSize);
        // The length is rounded up, so a tail of 1808 bytes needs one whole block. The first test
        // keeps the subtraction from wrapping.
        if (pool >= device->blockCount || (piece + kBlockSize - 1) / kBlockSize > device->blockCount - pool) {
            return false;
        }
        if (!mapper->CopyBytesToFile(pool, piece, target, at + done)) return false;
        done += piece;
    }
    return true;
}

uint32_t ExtentManager::FillRuns(uint32_t pattern, uint32_t first, uint32_t count) {
    // This check comes before the one for the device, so a stream without runs fills nothing even
    // when it has no device.
    if (extents.empty()) return 0;
    if (!device) return count;
    if (count == 0) return 0;
    DiskBlockMapper* mapper = device->Mapper();
    uint32_t done = 0;
    while (done < count) {
        uint64_t pool;
        uint32_t left;
        if (!Locate(first + done, &pool, &left)) break;
        uint32_t piece = std::min(count - done, left);
        uint32_t pieceDone = 0;
        while (pieceDone < piece) {
            uint32_t n = std::min(piece - pieceDone, kFillChunkBlocks);
            std::unique_ptr<uint32_t[]> words;
            // When memory is short the chunk is halved, from 512 blocks to 256 and so on down to
            // 1. If even one block cannot be had, the count filled so far is returned.
            while (n > 0) {
                words.reset(new (std::nothrow) uint32_t[size_t{n} * (kBlockSize / 4)]);
                if (words) break;
                n /= 2;
            }
            if (n == 0) return done;
            std::fill_n(words.get(), size_t{n} * (kBlockSize / 4), pattern);
            uint64_t at = pool + pieceDone;
            uint64_t written = 0;
            if (!mapper || at >= device->blockCount) {
                PrintDebugText("Debug - Write Mapper Problem (start: %d)\n", Low32(at));
            } else {
                // A chunk that crosses the end of the pool is cut, so written is less than n and
                // the fill stops there.
                written = mapper->WriteBlocks(at, std::min<uint64_t>(n, device->blockCount - at),
                                              words.get());
            }
            done += static_cast<uint32_t>(written);
            pieceDone += static_cast<uint32_t>(written);
            if (written < n) return done;  // a block not written is not filled
        }
    }
    return done;
}

}  // namespace BlockStreams
