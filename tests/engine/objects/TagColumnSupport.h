#pragma once
// Columns and values for the tag-column tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/TagColumn.h"

inline uint64_t ColumnIdOf(DataType type, uint32_t number) {
    return (uint64_t{static_cast<uint8_t>(type)} << 32) | number;
}

// A value carrying the keys it is added under.
inline Value KeyedInt(int64_t n, std::vector<uint64_t> keys = {}) {
    Value v = Value::FromInt64(n, DataType::INTEGER);
    v.MutableKeys() = std::move(keys);
    v.SetRefCount(static_cast<uint32_t>(std::max<size_t>(1, v.Keys().size())));
    return v;
}

inline Value KeyedText(const std::string& s, std::vector<uint64_t> keys = {}) {
    Value v = Value::FromText(s, DataType::STRING);
    v.MutableKeys() = std::move(keys);
    v.SetRefCount(static_cast<uint32_t>(std::max<size_t>(1, v.Keys().size())));
    return v;
}

// The stored reference count of one value, 0 when absent.
inline uint64_t StoredRefs(TagColumn& column, Value v) {
    return column.Values()->Values()->GetReferenceCount(&v);
}

inline bool ColumnChecks(TagColumn& column, std::string* text = nullptr, bool repair = false) {
    IntegrityReport report;
    report.repair = repair ? 1 : 0;
    bool ok = column.CheckIntegrity(&report);
    if (text) *text = report.text;
    return ok;
}

// The integers a key carries, sorted.
inline std::vector<int64_t> IntsOfKey(TagColumn& column, uint64_t key) {
    std::vector<std::unique_ptr<Value>> values;
    column.GetValuesOfKey(key, values);
    std::vector<int64_t> out;
    for (const std::unique_ptr<Value>& v : values) out.push_back(v->ToInt64());
    std::sort(out.begin(), out.end());
    return out;
}
