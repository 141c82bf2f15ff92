#pragma once
// The settings of one drop zone, and their stored form: one plain 4096-byte block of the
// zone's trigger object. The tag lists and the add-to-folder flag are not stored; a
// record read back has no tags and the flag set.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/NameTables.h"
#include "engine/values/ValueList.h"

class Pod;

namespace DropZoneOffsets {
constexpr size_t TypeCount = 0;  // u8; 7 zero bytes follow
constexpr size_t Types = 8;      // n x 8 bytes
constexpr size_t Attributes = 88;
constexpr size_t FileSystemTags = 92;
constexpr size_t IgnoreDuplicates = 94;
constexpr size_t CreateNewFolders = 95;
constexpr size_t CopyDataStream = 96;
constexpr size_t CreateSha1 = 97;
constexpr size_t End = 98;  // zero from here to the block's end
}  // namespace DropZoneOffsets

struct FileImportDefinition {
    static constexpr size_t kStoredSize = 4096;
    // The type entries end where the attribute mask begins.
    static constexpr size_t kMaxStoredTypes = (DropZoneOffsets::Attributes - DropZoneOffsets::Types) / 8;

    uint32_t attributes = 0;
    std::vector<TypeInfo> types;  // empty accepts every file
    std::vector<std::unique_ptr<ValueList>> tags;
    uint16_t fileSystemTags = 0xFFFF;
    uint8_t ignoreDuplicates = 0;
    uint8_t createNewFolders = 1;
    uint8_t addToFolder = 1;
    uint8_t copyDataStream = 1;
    uint8_t createSha1 = 1;

    // Writes all kStoredSize bytes of block. False, block untouched, when there are more
    // type entries than the stored form has room for (they would overlap the fields).
    bool Store(uint8_t* block) const;
    // Reads a stored block into out (from the defaults). False, out left at the defaults,
    // when the block's type count exceeds the room: such a block is damaged.
    static bool Load(const uint8_t* block, FileImportDefinition& out);

    // The zone's tooltip text: a "Types:" section, an "Attributes:" section and a "Tags:"
    // section (one line per value), each only when it has something to say; names come
    // from the pod's name tables and formats (pod may be null: names of a fresh table, no
    // format texts). Empty for a zone without types, attributes and tags.
    std::string GetDescription(Pod* pod) const;
};
static_assert(FileImportDefinition::kMaxStoredTypes == 10, "a drop zone stores up to 10 type entries");
