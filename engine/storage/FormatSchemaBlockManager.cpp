/*
 * Guards the rule that extensions stay unique by scanning the stored records before a write,
 * comparing without regard to ASCII case. Adding and replacing hold managerMutex from the scan to
 * the write, while removal needs only the format id. Records are read in place as bytes, at the
 * offsets FormatRecord fixes.
 */
#include "engine/storage/FormatSchemaBlockManager.h"

#include "engine/storage/OrderedRecordBlock.h"
#include "engine/values/AsciiText.h"

namespace Vorlet {

namespace {
std::string StoredExtension(const uint8_t* record) {
    return LoadFixedText(reinterpret_cast<const char*>(record) + offsetof(FormatRecord, extension),
                         sizeof(FormatRecord::extension));
}
}  // namespace

bool FormatSchemaBlockManager::AddFormat(const FormatRecord& record) {
    // Held across the test and the append so two adds of one extension cannot both pass.
    std::lock_guard<CheckedMutex> managerGuard(managerMutex);
    const std::string extension = record.Extension();
    bool duplicate = false;
    // The flag is assigned anew for each record, so the visit has to end at the first match or a
    // later record would clear it.
    VisitRecords(sizeof(FormatRecord), [&](const uint8_t* stored) {
        duplicate = AsciiEqualNoCase(StoredExtension(stored), extension);
        return !duplicate;
    });
    if (duplicate) return false;
    return AppendRecord(&record, sizeof(FormatRecord));
}

bool FormatSchemaBlockManager::ReplaceFormat(const FormatRecord& record) {
    // Held across the test and the write, as in AddFormat.
    std::lock_guard<CheckedMutex> managerGuard(managerMutex);
    const std::string extension = record.Extension();
    bool targetSeen = false;
    bool clash = false;
    VisitRecords(sizeof(FormatRecord), [&](const uint8_t* stored) {
        // The first record with this id is exempt because it is the one overwritten. Later records
        // of the same id are still compared: with 7/txt and 7/log stored, replacing 7 by log is
        // refused.
        if (!targetSeen && LoadU16(stored, offsetof(FormatRecord, formatId)) == record.formatId) {
            targetSeen = true;
            return true;
        }
        clash = AsciiEqualNoCase(StoredExtension(stored), extension);
        return !clash;
    });
    if (!targetSeen || clash) return false;
    // Has to meet the records in the order of the scan above, since only the first record with the
    // id was exempted there.
    for (StructuredBlock* placed : PlacedBlocks()) {
        auto* block = dynamic_cast<OrderedRecordBlock*>(placed);
        if (block && block->ReplaceFirst(&record, sizeof record, [&record](const uint8_t* stored) {
                return LoadU16(stored, offsetof(FormatRecord, formatId)) == record.formatId;
            }))
            return true;
    }
    return false;
}

bool FormatSchemaBlockManager::RemoveFormat(const uint16_t* formatId) {
    if (!formatId) return false;
    const uint16_t id = *formatId;
    return RemoveFirstRecord(sizeof(FormatRecord), [id](const uint8_t* stored) {
        return LoadU16(stored, offsetof(FormatRecord, formatId)) == id;
    });
}

}  // namespace Vorlet
