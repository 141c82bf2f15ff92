#pragma once
// What a block manager needs from the stored object that owns its blocks. The managed
// objects of the object store implement it; tests use an in-memory owner.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/storage/VorletBlock.h"

namespace Vorlet {

class BlockOwner {
public:
    virtual ~BlockOwner() = default;

    // Makes block objects for the content blocks not yet in the block list (count -1 =
    // all) and answers how many blocks the stream had to bring in; 0 = nothing new.
    // Takes BlockListMutex() itself.
    virtual uint32_t LoadBlocks(int count) = 0;
    // LoadBlocks(-1) for a manager that files each block by its stored header: the owner
    // reads the stored blocks in passing, calls place(block) for each while the block reads
    // them, and keeps in memory only what cannot leave it; the others come in on first use.
    // Answers false, having done nothing, where it does not load so (the caller then
    // loads as before); *loaded is then LoadBlocks' answer.
    // Before a walk over most of the blocks: brings the blocks that are out of memory back
    // in runs of neighbours, a read per run, rather than a read per block as each is met.
    // Answers the blocks brought in.
    virtual uint32_t BringInBlocks() { return 0; }
    virtual bool LoadBlocksInPassing(const std::function<void(VorletBlock*)>& /*place*/, uint32_t* /*loaded*/) {
        return false;
    }
    // Grows the stream by up to count blocks whose 32-bit words all hold fill, appends one
    // block object per new block to the block list; answers the number added, 0 when it
    // cannot grow. Takes BlockListMutex() itself.
    virtual uint32_t AddBlocks(uint32_t count, uint32_t fill) = 0;
    // As AddBlocks, for blocks the caller fills one by one soon, each read before it is
    // written: their memory is made writable before any block object reads it.
    virtual uint32_t AddBlocksToWrite(uint32_t count, uint32_t fill) { return AddBlocks(count, fill); }
    // The block factory: a block object of the owner's kind over data (4096 bytes in the
    // stream cache) at a stream index; last marks the stream's last block. Null for null
    // data.
    virtual std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) = 0;
    // Content blocks a load left without a block object because they hold nothing (stored
    // as zeros, or never written): true at their stream indexes (the vector may end before
    // the stream does), handed over once. A manager deals them as blocks made on first use,
    // not as missing ones.
    virtual std::vector<bool> TakeBlocksMadeOnUse() { return {}; }
    // Makes the block object of one such block now, owned as the others are (appended to the
    // block list); null when the index is not one of them, was made already or its memory
    // cannot be had. Takes BlockListMutex() itself; a caller that may race another for the
    // same index serialises the two.
    virtual VorletBlock* MakeBlockOnUse(uint32_t) { return nullptr; }

    virtual uint16_t OwnerType() const = 0;
    virtual uint16_t OwnerSubtype() const = 0;
    // Bucket counts as the owner holds them (from its creation request or its header).
    virtual uint8_t Hash1() const = 0;
    virtual uint8_t Hash2() const = 0;
    // True when the owner was created in this session, false when opened from an entry.
    virtual bool IsNew() const = 0;
    // The object header block (block 0), or null when the owner has none yet.
    virtual VorletBlock* HeaderBlock() = 0;

    // The block objects in the order made (owned by the owner; managers only borrow them),
    // with the number a manager has taken over; both guarded by BlockListMutex(). Only
    // TakeNewBlocks advances the counter.
    virtual std::mutex& BlockListMutex() = 0;
    virtual std::vector<std::unique_ptr<VorletBlock>>& BlockList() = 0;
    virtual uint32_t& BlocksTakenOver() = 0;
};

}  // namespace Vorlet
