#pragma once
// A menu block: up to 32 menu items of 126 bytes, in the order added.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/storage/StructuredBlock.h"

namespace Vorlet {

constexpr size_t kMenuItemSize = 126;
constexpr uint16_t kMenuBlockCapacity = 32;
static_assert(kMenuBlockCapacity * kMenuItemSize <= kEntryAreaSize, "32 menu items per block");

// bytes 0-31 the item's member record (u64 ID at 0, u32 type word at 12), byte 32 the item
// flag, bytes 33-124 the text (not necessarily terminated), byte 125 always 0.
struct MenuItem {
    static constexpr size_t kFlagOffset = 32;
    static constexpr size_t kTextOffset = 33;
    static constexpr size_t kTextBytes = 92;
    std::array<uint8_t, kMenuItemSize> bytes{};
    uint64_t Id() const { return LoadU64(bytes.data(), 0); }
    uint32_t TypeWord() const { return LoadU32(bytes.data(), 12); }
};
static_assert(sizeof(MenuItem) == kMenuItemSize, "menu items are 126 bytes");
static_assert(MenuItem::kTextOffset + MenuItem::kTextBytes == kMenuItemSize - 1, "text ends before the last byte");

class MenuBlock : public StructuredBlock {
public:
    MenuBlock(uint32_t index, uint8_t* data, uint8_t hash1);

    // Appends the item (its last byte stored as 0) and ORs its type bits into the kind word.
    bool AddMenuItem(const MenuItem& item);
    // Appends the stored items in slot order, without blockMutex.
    void AppendItems(std::vector<MenuItem>& out) const;
    uint64_t KindWord() const { return data ? LoadU64(data, StructuredBlockHeader::kKindWordOffset) : 0; }
};

}  // namespace Vorlet
