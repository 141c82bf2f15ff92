/*
 * Checks a table entry's fields for damage, stopping at the first fault, and cuts an entry down to
 * its result-list record.
 */
#include "engine/storage/ObjectTableEntry.h"

#include <cstring>

#include "engine/storage/Extent.h"

namespace {
// Clearing the lowest set bit leaves 0 only when it was the sole one: 4 & 3 is 0, but 6 & 5 is 4.
bool IsSingleBit(uint16_t v) { return v != 0 && (v & (v - 1)) == 0; }
}  // namespace

bool ObjectTableEntry::Check(std::string& message, bool checkExtent) const {
    message.clear();
    if (id == 0) {
        message = "Table entry has a zero VorletID.";
        return false;
    }
    if (!IsSingleBit(type)) {
        message = "Table entry has an unknown Vorlet type.";
        return false;
    }
    if (subtype != 0 && !IsSingleBit(subtype)) {
        message = "Table entry has an unknown Vorlet subtype.";
        return false;
    }
    // Only an unfragmented extent is compared; other kinds pass here whatever their count.
    if (checkExtent && ExtentKind(extent) == ExtentKinds::Unfragmented && ExtentCount(extent) != blockCount) {
        message = "Table entry (" + std::to_string(blockCount) + " Blocks) has a corrupt extent :  " + ExtentText(extent);
        return false;
    }
    return true;
}

VorletRecord VorletRecord::FromEntry(const ObjectTableEntry& e) {
    VorletRecord r;
    std::memcpy(static_cast<void*>(&r), static_cast<const void*>(&e), sizeof r);
    return r;
}
