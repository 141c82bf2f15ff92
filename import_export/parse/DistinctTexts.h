#pragma once
// One STRING value per distinct text of a column, for the cells of one batch of records:
// a column of few distinct texts (a status, a country) makes, copies and hashes each text
// once per batch instead of once per cell, and its cells point at the one value.
//
// Threads: one user. Ownership: the values are the object's, valid until Clear.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "engine/values/Value.h"

class DistinctTexts {
public:
    // The columns (by number) whose texts are shared; others never are. Clears.
    void SetColumns(const std::vector<uint32_t>& columns);
    // Whether a text of the column is shared: a shared column and a text short enough
    // never to be cut when stored, so that every cell pointing at it is stored alike.
    bool Shares(uint32_t column, size_t textBytes) const;
    // The STRING value of text in column (a shared column): the one made for an equal
    // text since the last Clear, else a new one.
    Value* Find(uint32_t column, std::string_view text);
    // The columns shared now, in SetColumns' order.
    const std::vector<uint32_t>& Columns() const { return columns_; }
    // Frees the values; the tables keep their room for the next batch. A column whose
    // texts in the batch were mostly distinct is shared no more: a value per cell costs
    // less there than the lookups and the grouped store they lead to.
    void Clear();

private:
    struct Entry {
        uint64_t hash = 0;
        const char* data = nullptr;  // the value's own text; null: free
        uint32_t size = 0;
        Value* value = nullptr;
    };
    struct Table {
        std::vector<Entry> entries;  // a power of two long
        std::vector<uint32_t> used;  // places taken, cleared one by one
        uint32_t column = 0;
        size_t finds = 0;  // since the last Clear
    };
    void Grow(Table& table);

    std::vector<int32_t> tableOf_;  // column number -> index into tables_, -1: not shared
    std::vector<Table> tables_;
    std::vector<uint32_t> columns_;
    std::deque<Value> values_;
};
