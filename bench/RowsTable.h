/*
 * Computes each cell from nothing but its column and row number, so every run stores the same
 * table. BuildRowsTable works column by column: it groups the row numbers under the values they
 * hold and hands each column its whole set at once. The key lists among the table's set records
 * are filled afterwards with every row number, and the flush comes last.
 */
#pragma once
// The stored 1M-row, 8-column INTEGER table the table benchmarks share.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/storage/PodStorage.h"

namespace rowstable {

constexpr uint64_t kRows = 1000000;
constexpr uint32_t kColumns = 8;
// Distinct values per column: a key-like column, then ever fewer.
constexpr uint32_t kDistinct[kColumns] = {1000000, 50000, 1000, 100, 10, 5000, 200, 2};
// Capacity of the benchmark pods: 4 GB of sparse file.
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;

// The multiplier is odd and no multiple of 5, so it shares no factor with any entry of kDistinct
// and the rows spread evenly: over a million rows, column 0 meets each value once and column 1
// each value 20 times. Row 1 of column 0 gives 2654435761 % 1000000 = 435761.
inline int64_t ValueOf(uint32_t column, uint64_t row) {
    return static_cast<int64_t>((row * 2654435761ULL + column) % kDistinct[column]);
}

// The column number takes the low 32 bits, the data type bits 32 to 39, and the constraints start
// at bit 40.
inline ColumnRecord IntegerColumn(uint32_t number, const std::string& name, uint8_t constraints = 0) {
    return ColumnRecord(number | (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) |
                            (uint64_t{constraints} << 40),
                        name);
}

// Makes table "Rows" in the pod and flushes the pod: its table object's ID, 0 on failure.
inline VorletID BuildRowsTable(Pod& pod) {
    Database::DBTable::Register();
    std::vector<ColumnRecord> columns;
    for (uint32_t c = 0; c < kColumns; ++c) columns.push_back(IntegerColumn(c + 1, "C" + std::to_string(c + 1)));
    auto table = std::dynamic_pointer_cast<Database::DBTable>(pod.CreateDBTable("Rows", columns, 5, nullptr));
    if (!table) return 0;
    for (uint32_t c = 0; c < kColumns; ++c) {
        std::vector<Value> values;
        values.reserve(kDistinct[c]);
        for (uint32_t i = 0; i < kDistinct[c]; ++i) values.push_back(Value::FromInt64(i, DataType::INTEGER));
        for (uint64_t r = 1; r <= kRows; ++r) values[static_cast<size_t>(ValueOf(c, r))].AddKey(r);
        std::vector<Value*> pointers;
        // Pointers are taken only once values is complete, as growth would move its elements.
        for (Value& v : values) {
            if (v.Keys().empty()) continue;
            v.SetRefCount(static_cast<uint32_t>(v.Keys().size()));
            pointers.push_back(&v);
        }
        table->FindColumn(c + 1)->AddValues(&pointers, false, true);
    }
    std::vector<VorletRecord> members;
    pod.GetSetRecords(table->TableObjectId(), members);
    for (const VorletRecord& r : members) {
        if (r.type != VorletTypes::Set || r.subtype != SetSubtypes::KeyList) continue;
        std::unique_ptr<Vorlet::Vorlet> handle = pod.GetVorlet(r.id, 0, 0);
        auto* keys = dynamic_cast<Vorlet::KeyListVorlet*>(handle.get());
        std::vector<VorletID> all(kRows);
        for (uint64_t i = 0; i < kRows; ++i) all[i] = i + 1;
        if (keys) keys->AddMembers(all);
    }
    // The ID is read first, because the reset leaves no table to ask.
    const VorletID made = table->TableObjectId();
    table.reset();
    pod.RemoveOpenTable(made);
    pod.Flush(false);
    return made;
}

}  // namespace rowstable
