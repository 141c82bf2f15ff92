#pragma once
// The mount table (pod block 1, one TableBlock) and the four object tables it lists: the
// IDs of the pod's system objects, and how each table is laid out and reserves growth.

#include <cstdint>

#include "engine/values/VorletId.h"

namespace MountTable {

constexpr uint64_t kPodBlock = 1;

constexpr VorletID kSmallExtentListId = 0xC000000000000001ULL;
constexpr VorletID kMediumExtentListId = 0xC000000000000002ULL;
constexpr VorletID kLargeExtentListId = 0xC000000000000003ULL;
constexpr VorletID kFreeBitmapId = 0xC000000000000011ULL;
constexpr VorletID kReservedBitmapId = 0xC000000000000012ULL;
constexpr VorletID kDisposableBitmapId = 0xC000000000000013ULL;
constexpr VorletID kPrivateTableId = 0xC000000000000021ULL;
constexpr VorletID kPublicTableId = 0xC000000000000022ULL;
constexpr VorletID kSemiPrivateTableId = 0xC000000000000023ULL;
constexpr VorletID kSystemTableId = 0xC000000000000024ULL;

// Entries a pod's mount table holds: with space objects, and a FOLDER pod's (tables only).
constexpr uint32_t kPoolPodEntries = 10;
constexpr uint32_t kFolderPodEntries = 4;

constexpr uint16_t kTableSegmentSize = 1024;

struct ObjectTableLayout {
    VorletID id;
    VorletClass vorletClass;
    uint32_t growthReserve;  // blocks the space manager keeps contiguous for growth
    uint16_t segmentSize;
};

constexpr ObjectTableLayout kObjectTables[4] = {
    {kPrivateTableId, VorletClasses::Private, 409600, kTableSegmentSize},
    {kPublicTableId, VorletClasses::Public, 409600, kTableSegmentSize},
    {kSemiPrivateTableId, VorletClasses::SemiPrivate, 5120, kTableSegmentSize},
    {kSystemTableId, VorletClasses::System, 5120, kTableSegmentSize},
};

// The table holding the IDs of a class; null for a class outside 0..3.
constexpr const ObjectTableLayout* TableForClass(VorletClass c) {
    for (const ObjectTableLayout& t : kObjectTables) {
        if (t.vorletClass == c) return &t;
    }
    return nullptr;
}

static_assert((kSmallExtentListId & kClassBits) == kClassBits && (kSystemTableId & kClassBits) == kClassBits,
              "system objects are of class System");
static_assert(kSmallExtentListId < kFreeBitmapId && kFreeBitmapId < kPrivateTableId, "mount table sorts by ID");

}  // namespace MountTable
