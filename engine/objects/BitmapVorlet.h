#pragma once
// A bitmap stored as an object: header block, then blocks of 32768 bits filed into
// segments by a BitmapBlockManager. The pod keeps its free, reserved and disposable block
// maps in these. Callers serialise bit operations with Mutex().

#include <memory>
#include <mutex>

#include "engine/objects/Vorlet.h"
#include "engine/storage/BitmapBlockManager.h"

namespace Vorlet {

class BitmapVorlet : public UtilityVorlet {
public:
    // New: spec.bitCount bits (at most 2^36) of spec.initialBit, spec.segmentBlocks blocks
    // per segment.
    explicit BitmapVorlet(const VorletSpec& spec);
    // Opened: rebuilds the segments from the header's bit count. A damaged header leaves
    // the handle read-only with no bits.
    BitmapVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~BitmapVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager.get(); }
    // The report's expectedCount (0 = not given) must equal the bit count; then the bits
    // and the managed-object check.
    bool CheckIntegrity(IntegrityReport* report) override;

    std::mutex& Mutex() { return bitmapMutex; }
    // Null only when the header was unusable.
    BitmapBlockManager* Bits() { return manager.get(); }
    uint64_t BitCount() const { return manager ? manager->BitCount() : 0; }
    uint64_t SetCount() const { return manager ? manager->SetCount() : 0; }
    uint8_t InitialBit() const { return initialBit; }

private:
    void StoreInfo();

    std::unique_ptr<BitmapBlockManager> manager;
    uint8_t initialBit = 0;
    uint16_t segmentSize = 128;
    std::mutex bitmapMutex;
};

}  // namespace Vorlet
