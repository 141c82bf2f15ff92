#pragma once
// What a row import stored and what it refused, shared by every thread that inserts into
// one table: the totals change with atomic increments, the refused-key list under the
// record's mutex, and each column's entry under its own mutex.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/values/Value.h"

// The refused (and the cut) values of one target column.
struct SaveTargetColumn {
    int32_t columnNumber = 0;
    std::string columnName;
    std::string dataTypeName;
    uint32_t rejectedCount = 0;
    uint32_t longestRejected = 0;       // stored bytes of the longest refused value
    uint32_t zeroReferenceRejected = 0;  // refused values whose reference count was 0
    uint16_t sampleLimit = 10;
    std::vector<std::unique_ptr<Value>> samples;  // distinct refused values, sampleLimit at most
    // Texts stored cut to the store's limit, with samples of what was kept.
    uint32_t cutCount = 0;
    std::vector<std::unique_ptr<Value>> cutSamples;
    std::mutex mutex;
};

struct TableInsertStats {
    std::atomic<uint64_t> valuesStored{0};
    std::atomic<uint32_t> rowsAdded{0};
    std::atomic<uint32_t> rowsRejected{0};
    std::atomic<uint32_t> textsCut{0};
    // Records of an import that could not be read or typed (never stored), and the fields
    // among them that did not read as their column's type.
    std::atomic<uint32_t> invalidRows{0};
    std::atomic<uint32_t> invalidValues{0};
    std::string source;  // the imported file, or "Clipboard"
    bool validateOnly = false;

    std::mutex mutex;                  // refusedKeys
    std::vector<uint64_t> refusedKeys;  // row keys the key list refused twice

    // One entry per target column, made before the first row and not changed while rows
    // go in (entries are found without a lock).
    std::vector<std::unique_ptr<SaveTargetColumn>> columns;

    // Appends an entry with zero counters, no samples and the sample limit 10.
    SaveTargetColumn* AddColumn(int32_t number, const std::string& name, const std::string& typeName);
    SaveTargetColumn* FindColumn(int32_t number) const;
    // A refused cell: its column's entry (none: nothing is recorded) counts it and keeps
    // a copy of the value as a sample unless the samples are full or hold an equal value.
    void RecordRejectedCell(int32_t column, const Value* value);
    // A text stored cut (value: what was kept): counted in the total and in its column's
    // entry, with a sample.
    void RecordCutText(int32_t column, const Value* value);
    void AddRefusedKey(uint64_t key);
    std::vector<uint64_t> RefusedKeys();
};
