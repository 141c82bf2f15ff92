// The record operations of the ordered block manager. Records never move between blocks:
// an append goes to the first placed block with room, a removal closes the gap inside
// its own block, so the order of a list survives removals and refills.

#include <cstring>
#include <type_traits>

#include "engine/storage/OrderedRecordBlock.h"
#include "engine/storage/ScatteredBlockManager.h"
#include "engine/values/AsciiText.h"

namespace Vorlet {

// AddColumnRecord passes the raw bytes of a ColumnRecord and GetColumnRecords fills one with
// memcpy, which C++ defines only for trivially copyable types.
static_assert(std::is_trivially_copyable<ColumnRecord>::value, "column records are copied as bytes");

namespace {
// Null for a block of another kind. The record walks skip such blocks, while ClearRecordsHeld just
// resets their count.
OrderedRecordBlock* RecordBlock(StructuredBlock* block) { return dynamic_cast<OrderedRecordBlock*>(block); }
}  // namespace

// Tries the placed blocks in list order and asks for an empty one only when none accepts the
// record. The list lock ends with the inner scope, so TakeEmptyBlock and PlaceBlock are called
// without it.
bool OrderedBlockManager::AppendRecord(const void* record, size_t size) {
    if (!record || size == 0) return false;
    {
        std::lock_guard<std::mutex> listGuard(allBlocksMutex);
        for (StructuredBlock* placed : allBlocks) {
            OrderedRecordBlock* block = RecordBlock(placed);
            if (!block) continue;
            std::lock_guard<CheckedMutex> guard(block->blockMutex);
            // Append refuses a wrong record size as well as a full block, so a block with records
            // of another size is passed over here too.
            if (!block->Append(record, size)) continue;
            ++entryCount;
            // The block had room a moment ago and was counted as partial. The append that fills
            // its last slot, the tenth record of ten slots for example, moves it to the full ones.
            if (block->IsFull()) {
                ++fullCount;
                --partialCount;
            }
            return true;
        }
    }
    StructuredBlock* empty = TakeEmptyBlock();
    if (!empty) return false;
    OrderedRecordBlock* block = RecordBlock(empty);
    bool stored = false;
    if (block) {
        std::lock_guard<CheckedMutex> guard(block->blockMutex);
        stored = block->Append(record, size);
    }
    if (!stored) {
        // A block of another kind (or without data) goes back unused.
        AddToEmptyList(empty);
        return false;
    }
    // Placed only after the record is in, so a refused record leaves no extra block in the list.
    PlaceBlock(block);
    ++entryCount;
    return true;
}

// visit runs under the list lock and the block's lock, so it must not call back into operations
// that take either. Its pointer leads into the block's own data: copy whatever has to outlast the
// call. Returning false ends the whole walk, not just the current block.
void OrderedBlockManager::VisitRecords(size_t size, const std::function<bool(const uint8_t*)>& visit) {
    if (size == 0) return;
    std::lock_guard<std::mutex> listGuard(allBlocksMutex);
    for (StructuredBlock* placed : allBlocks) {
        OrderedRecordBlock* block = RecordBlock(placed);
        if (!block || block->RecordSize() != size) continue;
        std::lock_guard<CheckedMutex> guard(block->blockMutex);
        for (uint16_t slot = 0, n = block->EntryCount(); slot < n; ++slot) {
            if (!visit(block->RecordAt(slot))) return;
        }
    }
}

// Removes at most one record per call. Among several matches the earliest in list and slot order
// goes and the others stay.
bool OrderedBlockManager::RemoveFirstRecord(size_t size, const std::function<bool(const uint8_t*)>& match) {
    if (size == 0) return false;
    std::lock_guard<std::mutex> listGuard(allBlocksMutex);
    for (StructuredBlock* placed : allBlocks) {
        OrderedRecordBlock* block = RecordBlock(placed);
        if (!block || block->RecordSize() != size) continue;
        std::lock_guard<CheckedMutex> guard(block->blockMutex);
        // A damaged count is left for the check to report, not rewritten by a removal.
        if (block->CountIsDamaged()) continue;
        for (uint16_t slot = 0, n = block->EntryCount(); slot < n; ++slot) {
            if (!match(block->RecordAt(slot))) continue;
            // Read before the removal, because the lowered count no longer shows that the block
            // was full.
            bool wasFull = block->IsFull();
            if (!block->RemoveAt(slot)) return false;
            --entryCount;
            if (wasFull) {
                --fullCount;
                ++partialCount;
            }
            return true;
        }
    }
    return false;
}

// Empties the blocks where they stand: they stay in allBlocks, so later appends refill them in
// list order. It does not take managerMutex itself; ClearRecords and ReplaceColumnRecords hold it
// around the call.
void OrderedBlockManager::ClearRecordsHeld() {
    std::lock_guard<std::mutex> listGuard(allBlocksMutex);
    for (StructuredBlock* placed : allBlocks) {
        std::lock_guard<CheckedMutex> guard(placed->blockMutex);
        // Counted as the block was placed: a full block now has room.
        bool wasFull = placed->IsFull();
        if (OrderedRecordBlock* block = RecordBlock(placed)) block->ClearRecords();
        else placed->SetCount(0);
        if (wasFull) {
            --fullCount;
            ++partialCount;
        }
    }
    entryCount = 0;
}

bool OrderedBlockManager::ClearRecords() {
    std::lock_guard<CheckedMutex> managerGuard(managerMutex);
    ClearRecordsHeld();
    return true;
}

bool OrderedBlockManager::AddColumnRecord(const ColumnRecord& record) {
    return AppendRecord(&record, sizeof(ColumnRecord));
}

bool OrderedBlockManager::AddColumnRecords(const std::vector<ColumnRecord>& records) {
    bool all = true;
    // The call stands to the left of && so that it runs for every record. The other way round, the
    // first failure would skip all records after it.
    for (const ColumnRecord& record : records) all = AddColumnRecord(record) && all;
    return all;
}

// Numbers are compared as 32-bit patterns, so -1 matches a stored 0xFFFFFFFF.
bool OrderedBlockManager::RemoveColumnRecord(int32_t columnNumber) {
    const uint32_t number = static_cast<uint32_t>(columnNumber);
    return RemoveFirstRecord(sizeof(ColumnRecord), [number](const uint8_t* record) {
        return LoadU32(record, offsetof(ColumnRecord, number)) == number;
    });
}

// Adds to whatever out already holds, and answers true even when there are no records.
bool OrderedBlockManager::GetColumnRecords(std::vector<ColumnRecord>& out) {
    VisitRecords(sizeof(ColumnRecord), [&out](const uint8_t* record) {
        out.emplace_back();
        std::memcpy(&out.back(), record, sizeof(ColumnRecord));
        return true;
    });
    return true;
}

bool OrderedBlockManager::ReplaceColumnRecords(const std::vector<ColumnRecord>& records) {
    // Held throughout so two replacements never interleave their records.
    std::lock_guard<CheckedMutex> managerGuard(managerMutex);
    ClearRecordsHeld();
    // The old records are gone by now, so false means that the list may hold only some of the new
    // ones.
    return AddColumnRecords(records);
}

// An id of 0 means not found. The first name that matches without regard to ASCII case ends the
// walk, even when its column number is 0 and id therefore stays 0.
void OrderedBlockManager::FindColumnIdByName(uint64_t& id, const std::string& name) {
    id = 0;
    VisitRecords(sizeof(ColumnRecord), [&id, &name](const uint8_t* record) {
        std::string stored = LoadFixedText(reinterpret_cast<const char*>(record) + offsetof(ColumnRecord, name),
                                           sizeof(ColumnRecord::name));
        if (!AsciiEqualNoCase(stored, name)) return true;
        uint64_t word = LoadU64(record, 0);
        id = ColumnNumberOf(word) != 0 ? word : 0;
        return false;
    });
}

}  // namespace Vorlet
