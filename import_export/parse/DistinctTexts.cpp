/*
 * Keeps one value for each distinct text of chosen columns, so that repeated cells of a batch can
 * point at it. SetColumns gives each column an open-addressing hash table, Shares tells whether
 * Find may be called for a text, and Find looks the text up or makes its value in a common deque.
 * Clear ends the batch: it empties the tables, frees the values and stops sharing in columns that
 * gained too little.
 */
#include "import_export/parse/DistinctTexts.h"

#include <cstring>
#include <functional>
#include <string>

#include "engine/objects/TagVorlets.h"

namespace {

constexpr size_t kFirstTableSize = 256;
// A column is judged on a batch of at least this many cells; sharing pays while at most
// three of four texts are distinct (the bulk add groups equal values by the same rule).
constexpr size_t kJudgedCells = 512;

}  // namespace

void DistinctTexts::SetColumns(const std::vector<uint32_t>& columns) {
    values_.clear();
    tableOf_.clear();
    tables_.clear();
    columns_.clear();
    for (uint32_t column : columns) {
        // Column 5 alone makes six places here, the first five at -1; a column named twice keeps
        // its first table.
        if (column >= tableOf_.size()) tableOf_.resize(size_t{column} + 1, -1);
        if (tableOf_[column] >= 0) continue;
        tableOf_[column] = static_cast<int32_t>(tables_.size());
        tables_.emplace_back();
        tables_.back().entries.resize(kFirstTableSize);
        tables_.back().column = column;
        columns_.push_back(column);
    }
}

bool DistinctTexts::Shares(uint32_t column, size_t textBytes) const {
    return column < tableOf_.size() && tableOf_[column] >= 0 && textBytes <= Vorlet::kMaxStoredTextBytes;
}

void DistinctTexts::Grow(Table& table) {
    // Doubling keeps the length a power of two, which the mask needs. Places depend on the mask,
    // so the entries are placed anew and `used` is rebuilt.
    std::vector<Entry> old(table.entries.size() * 2);
    old.swap(table.entries);
    const size_t mask = table.entries.size() - 1;
    table.used.clear();
    for (const Entry& e : old) {
        if (e.data == nullptr) continue;
        size_t at = e.hash & mask;
        while (table.entries[at].data != nullptr) at = (at + 1) & mask;
        table.entries[at] = e;
        table.used.push_back(static_cast<uint32_t>(at));
    }
}

Value* DistinctTexts::Find(uint32_t column, std::string_view text) {
    Table& table = tables_[static_cast<size_t>(tableOf_[column])];
    ++table.finds;
    // No more than half the places are taken (256 places grow at 128 texts), so the probe below
    // meets a free one and ends.
    if (table.used.size() * 2 >= table.entries.size()) Grow(table);
    const uint64_t hash = std::hash<std::string_view>()(text);
    const size_t mask = table.entries.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Entry& e = table.entries[at];
        if (e.data == nullptr) {
            values_.push_back(Value::FromText(std::string(text), DataType::STRING));
            // A deque does not move its elements when it grows at the end, so this pointer and the
            // text pointer in the entry hold until the values are cleared.
            Value* value = &values_.back();
            // Cached now, while one thread holds the value: later readers only read them.
            value->Size();
            value->SecondHash();
            e = Entry{hash, value->Text().data(), static_cast<uint32_t>(text.size()), value};
            table.used.push_back(static_cast<uint32_t>(at));
            return value;
        }
        if (e.hash == hash && e.size == text.size() && std::memcmp(e.data, text.data(), text.size()) == 0) return e.value;
    }
}

void DistinctTexts::Clear() {
    bool dropped = false;
    for (Table& table : tables_) {
        // With 600 finds, 451 distinct texts (1804 > 1800) end the sharing and 450 do not.
        if (tableOf_[table.column] >= 0 && table.finds >= kJudgedCells && table.used.size() * 4 > table.finds * 3) {
            tableOf_[table.column] = -1;
            std::vector<Entry>().swap(table.entries);
            table.used.clear();
            dropped = true;
        }
        for (uint32_t at : table.used) table.entries[at] = Entry();
        table.used.clear();
        table.finds = 0;
    }
    if (dropped) {
        columns_.clear();
        for (const Table& table : tables_)
            if (tableOf_[table.column] >= 0) columns_.push_back(table.column);
    }
    values_.clear();
}
