/*
 * Collects what a row import refuses or stores cut, per column and in total. A recorder finds its
 * column's entry without a lock and then locks just that entry, so threads reporting on different
 * columns do not wait for each other. AddColumn therefore has to be done for the whole table
 * before rows go in.
 */
#include "engine/database/TableInsertStats.h"

#include <algorithm>

namespace {

// Keeps a copy of value unless the samples are full or hold an equal one.
void AddSample(std::vector<std::unique_ptr<Value>>& samples, uint16_t limit, const Value& value) {
    if (samples.size() >= limit) return;
    for (const std::unique_ptr<Value>& s : samples) {
        if (s->Type() == value.Type() && s->Compare(value) == 0) return;
    }
    auto copy = std::make_unique<Value>(value);
    copy->MutableKeys().clear();
    samples.push_back(std::move(copy));
}

}  // namespace

SaveTargetColumn* TableInsertStats::AddColumn(int32_t number, const std::string& name, const std::string& typeName) {
    auto entry = std::make_unique<SaveTargetColumn>();
    entry->columnNumber = number;
    entry->columnName = name;
    entry->dataTypeName = typeName;
    columns.push_back(std::move(entry));
    // The entry sits behind a unique_ptr, so this pointer stays good when the vector grows.
    return columns.back().get();
}

SaveTargetColumn* TableInsertStats::FindColumn(int32_t number) const {
    for (const std::unique_ptr<SaveTargetColumn>& c : columns) {
        if (c->columnNumber == number) return c.get();
    }
    return nullptr;
}

void TableInsertStats::RecordRejectedCell(int32_t column, const Value* value) {
    SaveTargetColumn* entry = FindColumn(column);
    if (!entry) return;
    std::lock_guard<std::mutex> guard(entry->mutex);
    ++entry->rejectedCount;
    // A refusal without a value is still counted, but leaves no sample or length.
    if (!value) return;
    AddSample(entry->samples, entry->sampleLimit, *value);
    const size_t length = value->StoredLength();
    // Clamped before the cast: a length of 2^32 + 5 would otherwise be recorded as 5.
    entry->longestRejected = std::max<uint32_t>(entry->longestRejected,
                                                static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX)));
    if (value->RefCount() == 0) ++entry->zeroReferenceRejected;
}

void TableInsertStats::RecordCutText(int32_t column, const Value* value) {
    // Counted before the lookup, so a cut text of an unlisted column still reaches the total.
    ++textsCut;
    SaveTargetColumn* entry = FindColumn(column);
    if (!entry) return;
    std::lock_guard<std::mutex> guard(entry->mutex);
    ++entry->cutCount;
    if (value) AddSample(entry->cutSamples, entry->sampleLimit, *value);
}

void TableInsertStats::AddRefusedKey(uint64_t key) {
    std::lock_guard<std::mutex> guard(mutex);
    refusedKeys.push_back(key);
}

std::vector<uint64_t> TableInsertStats::RefusedKeys() {
    std::lock_guard<std::mutex> guard(mutex);
    return refusedKeys;
}
