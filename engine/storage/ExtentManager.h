#pragma once
// The runs of one pool stream: maps stream blocks to pool blocks, moves runs through the
// pool's mapper, appends the runs the allocator hands out and keeps the owner's stored
// word current. No lock: the stream's owner serialises all use.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/storage/Extent.h"

class BlockDevice;
class BlockAllocator;
namespace Platform {
class File;
}

namespace BlockStreams {

class ExtentManager {
public:
    ExtentManager(uint64_t id, uint32_t totalBlocks, uint32_t growthReserve, BlockDevice* device,
                  BlockAllocator* allocator, uint32_t largestRun = kExtentMaxCount);

    // Takes the owner's stored word and dirty flag and loads the runs it names. A zero
    // word asks the allocator for totalBlocks; false when that was refused, or when the
    // installed load callback could not read a list word's runs or read damaged ones.
    bool Load(uint64_t* extentWord, uint8_t* dirtyFlag);
    // Stores a list of two or more runs through the allocator's save callback. False when
    // the callback refused: the runs stay marked changed for the next save.
    bool Save();
    // Appends a run (kind 0), merging it into the last run when they touch and the sum
    // still fits 24 bits. False for a zero word or a run beyond the device.
    bool Append(const Extent& run);

    // Stream block -> pool block; false when no run holds it. *left = blocks of the run
    // from there on.
    bool Locate(uint32_t block, uint64_t* poolBlock, uint32_t* left) const;

    // Multi-block transfers. The result is the blocks moved in order from first; it stops
    // at the first piece that moved short, so anything below count is a failure.
    uint32_t ReadRuns(uint32_t first, uint32_t count, void* buffer);
    uint32_t WriteRuns(uint32_t first, uint32_t count, const void* buffer);
    // ReadRuns into a buffer that already holds zeros: blocks the mapper knows to lie in a
    // hole stay unread and their pages untouched. Same result and bytes as ReadRuns.
    uint32_t ReadRunsOverZeros(uint32_t first, uint32_t count, void* zeroed);
    // Copies count blocks from first into the same blocks of target, whose runs lie on the
    // same device, without passing them through memory where the device can. The result
    // is the blocks copied in order from first.
    uint32_t CopyRunsTo(ExtentManager* target, uint32_t first, uint32_t count);
    // Copies `bytes` bytes of the stream from block first on into target, a file outside
    // the pool, at offset `at`, run by run through the device's mapper (the last block may
    // be cut short). False unless every byte was copied; a failed write is in
    // target->LastFailure().
    bool CopyRunsToFile(uint32_t first, uint64_t bytes, Platform::File* target, uint64_t at);
    // True when the device's mapper says every block of [first, first + count) lies in a
    // hole (reads as zeros); false when some may not or it cannot tell.
    bool RunsReadAsHole(uint32_t first, uint32_t count) const;
    // The runs (first, count) of stream blocks [first, first + count) that may hold data,
    // ascending; the blocks between them read as zeros. False when the medium cannot tell.
    bool DataRuns(uint32_t first, uint32_t count, std::vector<std::pair<uint32_t, uint32_t>>* runs) const;
    // Writes pattern into count blocks from first; the result counts blocks written.
    uint32_t FillRuns(uint32_t pattern, uint32_t first, uint32_t count);

    // For the space manager that files run lists, and the pod that frees them.
    uint64_t Id() const { return id; }
    const std::vector<Extent>& Runs() const { return extents; }
    Extent LastRun() const { return extents.empty() ? 0 : extents.back(); }
    uint32_t GrowthReserve() const { return growthReserve; }
    // The entry's extent word: a run, or the locator of a stored run list.
    bool HasWord() const { return extentWord != nullptr; }
    Extent Word() const { return extentWord ? *extentWord : 0; }
    // Stores the word and marks the entry dirty.
    void SetWord(Extent word) { StoreWord(word); }
    // The runs as loaded from a stored list: nothing left to save.
    void ReplaceRuns(std::vector<Extent> runs) {
        extents = std::move(runs);
        changed = false;
    }
    // Drops the mark of runs not yet saved, for a stream about to be deleted.
    void ForgetUnsaved() { changed = false; }

    uint64_t id;
    uint64_t* extentWord = nullptr;
    uint8_t* dirtyFlag = nullptr;
    std::vector<Extent> extents;
    bool changed = false;
    uint32_t totalBlocks;
    uint32_t growthReserve;
    uint32_t largestRun;
    BlockDevice* device;
    BlockAllocator* allocator;

private:
    void StoreWord(Extent word);
    template <typename Op>
    uint32_t Transfer(uint32_t first, uint32_t count, unsigned char* buffer, bool isWrite, Op op);
};

}  // namespace BlockStreams
