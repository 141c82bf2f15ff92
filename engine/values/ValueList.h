#pragma once
// Groups of values: the values of one tag or column, sorting, the keys linked to a group,
// and the text prefix that marks a reference to a dictionary.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/Value.h"

// A STRING whose text, upper-cased, begins with this refers to a dictionary.
extern const char kDictionaryPrefix[];  // "DICT:"

// True when text refers to a dictionary; *name (optional) receives the rest of the text
// after the prefix, without leading spaces and tabs.
bool DictionaryReference(const std::string& text, std::string* name);

// The values one object carries for one tag, or the distinct values of a column. Owns
// every Value in it.
class ValueList {
public:
    // id: tag or column number in bits 0-31, element DataType in bits 32-39 (null: 0).
    explicit ValueList(const uint64_t* id, uint64_t secondWord = 0);
    ValueList(const ValueList& other);  // deep copy
    ValueList(ValueList&& other) noexcept;
    ValueList& operator=(const ValueList&) = delete;
    ValueList& operator=(ValueList&& other) noexcept;
    ~ValueList();

    static ValueList FromValueList(const ValueList& other) { return ValueList(other); }

    // Deletes every value; the list can be reused.
    void Clear();
    // Null out of range; the list keeps ownership.
    Value* At(uint32_t index) const;
    void SetName(const std::string& name) { this->name = name; }
    // Adds v unless an equal value (ignoring case) is listed, in which case v is deleted.
    // True in both cases, and v has been taken (left null). False, with v left to the
    // caller, for null, a type other than the element type, or a stored size above 4000.
    bool AddUnique(std::unique_ptr<Value>&& v);
    // name + " = " + the first 20 values in double quotes, separated by ", ".
    std::string ToText() const;
    DataType ElementType() const { return static_cast<DataType>((id >> 32) & 0xFF); }

    std::vector<std::unique_ptr<Value>> values;
    uint64_t id = 0;
    uint64_t secondWord = 0;
    std::string name;
};

// Sorts in place, unstable. Mixed types group by type code and NaNs go last, so the
// order is strict weak whatever the list holds. When the first value is a STRING every
// value's operator becomes 3 (case-sensitive) or 2 first.
void SortValues(std::vector<std::unique_ptr<Value>>& values, bool ascending, bool caseSensitive);

// The keys linked to the values, united or intersected, sorted ascending. With
// highWordOnly, each value's keys lose their low 32 bits and repeats first.
void CollectValueKeys(const std::vector<Value*>& values, std::vector<uint64_t>& keys, bool intersect,
                      bool highWordOnly);

// The order SortValues uses (ascending), exposed for searches over a sorted list.
bool SortOrderLess(const Value& a, const Value& b, bool caseSensitive);
