/*
 * Fills and reads one block of menu items in place: adding locks blockMutex itself, while reading
 * leaves the lock to the caller, so a reader already holding it can call straight in.
 */
#include "engine/storage/MenuBlock.h"

#include <algorithm>
#include <cstring>

namespace Vorlet {

MenuBlock::MenuBlock(uint32_t index, uint8_t* data, uint8_t hash1)
    : StructuredBlock(index, data, hash1, 1, kMenuBlockCapacity, kMenuItemSize) {}

bool MenuBlock::AddMenuItem(const MenuItem& item) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!data || IsFull()) return false;
    uint16_t n = StoredCount();
    const uint64_t typeBits = (static_cast<uint64_t>(LoadU16(item.bytes.data(), 14)) << 16) |
                              LoadU16(item.bytes.data(), 12);
    // The first item overwrites the kind word instead of ORing into it, so bits left in the buffer
    // cannot leak in; types 1 and then 4 leave 5.
    if (n == 0) {
        StoreU16(data, StructuredBlockHeader::kSignatureOffset, kMenuBlockSignature);
        StoreU64(data, StructuredBlockHeader::kKindWordOffset, typeBits);
    } else {
        StoreU64(data, StructuredBlockHeader::kKindWordOffset, KindWord() | typeBits);
    }
    uint8_t* at = Entries() + static_cast<size_t>(n) * kMenuItemSize;
    std::memcpy(at, item.bytes.data(), kMenuItemSize - 1);
    at[kMenuItemSize - 1] = 0;
    SetCount(static_cast<uint16_t>(n + 1));
    return true;
}

void MenuBlock::AppendItems(std::vector<MenuItem>& out) const {
    if (!data) return;
    // The clamp keeps a stored count above 32 from reading past the entry area.
    const uint16_t n = std::min<uint16_t>(StoredCount(), kMenuBlockCapacity);
    for (uint16_t i = 0; i < n; ++i) {
        MenuItem item;
        std::memcpy(item.bytes.data(), Entries() + static_cast<size_t>(i) * kMenuItemSize, kMenuItemSize);
        out.push_back(item);
    }
}

}  // namespace Vorlet
