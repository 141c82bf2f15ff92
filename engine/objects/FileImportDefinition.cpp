/*
 * Turns a drop zone's import settings into a fixed-size block and back, and into readable text.
 * Store and Load mirror each other field by field through the shared offsets, so a change to one
 * needs the same change in the other. Tags take part only in the text, since neither of the two
 * touches them.
 */
#include "engine/objects/FileImportDefinition.h"

#include <cstring>

#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/Pod.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/Value.h"

namespace Off = DropZoneOffsets;

bool FileImportDefinition::Store(uint8_t* block) const {
    // Checked before the block is cleared, so a refusal leaves the old contents whole. Ten entries
    // fit: the last starts at 8 + 8 * 9 = 80 and ends just before the attributes at 88.
    if (!block || types.size() > kMaxStoredTypes) return false;
    std::memset(block, 0, kStoredSize);
    StoreU8(block, Off::TypeCount, static_cast<uint8_t>(types.size()));
    for (size_t i = 0; i < types.size(); ++i) {
        const size_t at = Off::Types + 8 * i;
        StoreU16(block, at, types[i].type);
        StoreU16(block, at + 2, types[i].subtype);
        StoreU16(block, at + 4, types[i].third);
        StoreU16(block, at + 6, types[i].zero);
    }
    StoreU32(block, Off::Attributes, attributes);
    StoreU16(block, Off::FileSystemTags, fileSystemTags);
    StoreU8(block, Off::IgnoreDuplicates, ignoreDuplicates);
    StoreU8(block, Off::CreateNewFolders, createNewFolders);
    StoreU8(block, Off::CopyDataStream, copyDataStream);
    StoreU8(block, Off::CreateSha1, createSha1);
    return true;
}

bool FileImportDefinition::Load(const uint8_t* block, FileImportDefinition& out) {
    // Resetting first means every early return leaves plain defaults, with nothing left over from
    // the caller's earlier use of out.
    out = FileImportDefinition();
    if (!block) return false;
    const size_t count = LoadU8(block, Off::TypeCount);
    // The count is a whole byte and can claim up to 255 entries; past 10 the loop would read the
    // other fields as types.
    if (count > kMaxStoredTypes) return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = Off::Types + 8 * i;
        TypeInfo t;
        t.type = LoadU16(block, at);
        t.subtype = LoadU16(block, at + 2);
        t.third = LoadU16(block, at + 4);
        t.zero = LoadU16(block, at + 6);
        out.types.push_back(t);
    }
    out.attributes = LoadU32(block, Off::Attributes);
    out.fileSystemTags = LoadU16(block, Off::FileSystemTags);
    out.ignoreDuplicates = LoadU8(block, Off::IgnoreDuplicates);
    out.createNewFolders = LoadU8(block, Off::CreateNewFolders);
    out.copyDataStream = LoadU8(block, Off::CopyDataStream);
    out.createSha1 = LoadU8(block, Off::CreateSha1);
    return true;
}

std::string FileImportDefinition::GetDescription(Pod* pod) const {
    // Stands in for the pod's tables when there is no pod, and must outlive the reference bound on
    // the next line.
    const NameTables fresh;
    const NameTables& names = pod ? pod->Names() : fresh;
    std::string text;
    std::string part;
    if (!types.empty()) {
        DescribeTypes(part, pod ? pod->Formats() : nullptr, names, types);
        text += "Types:\n  [" + part + "]\n";
    }
    if (attributes != 0) {
        DescribeAttributes(part, names, attributes);
        text += "Attributes:\n  [" + part + "]\n";
    }
    if (!tags.empty()) {
        text += "Tags:\n";
        for (const std::unique_ptr<ValueList>& list : tags) {
            if (!list) continue;
            for (const std::unique_ptr<Value>& value : list->values) {
                if (value) text += "  " + list->name + " = " + value->ToText(nullptr) + "\n";
            }
        }
    }
    return text;
}
