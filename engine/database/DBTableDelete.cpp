// Taking rows and cells out of a table, and finding the rows without a value in a column.
#include <algorithm>
#include <mutex>
#include <vector>
#include <thread>

#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Cpu.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint16_t kTableEvent = 0x80;
// Lists this long go to workers in chunks of this many keys.
constexpr uint32_t kDeleteChunk = 1000;

// 0 is no key, and ~0 ends the merge walks over sorted key lists.
bool IsRowKey(uint64_t key) { return key != 0 && key != ~uint64_t{0}; }

}  // namespace

std::vector<TagColumn*> DBTable::LoadedColumns() const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    std::vector<TagColumn*> out;
    out.reserve(loaded_.size());
    for (const std::shared_ptr<TagColumn>& c : loaded_) out.push_back(c.get());
    return out;
}

bool DBTable::LoadEveryColumn() {
    if (LoadColumns({})) return true;
    // A column without stored links holds no row, so nothing of a deleted row can hide in
    // it; one whose links could not be opened might.
    const auto objects = ColumnObjects();
    for (uint32_t number : ColumnOrder()) {
        if (FindColumn(number)) continue;
        auto it = objects.find(number);
        if (it != objects.end() && it->second.first != 0) return false;
    }
    return true;
}

bool DBTable::DeleteRow(uint64_t key, const std::vector<TagColumn*>& columns) {
    if (!IsRowKey(key) || !keyList_ || !keyList_->RemoveMember(key)) return false;
    for (TagColumn* c : columns) c->DeleteKey(key);
    return true;
}

bool DBTable::DeleteKey(uint64_t key, bool removeFromRowKeys) {
    if (!IsRowKey(key) || !keyList_ || !LoadEveryColumn()) return false;
    if (!DeleteRow(key, LoadedColumns())) return false;
    if (removeFromRowKeys) RemoveRowKey(key);
    return true;
}

void DBTable::RemoveRowKey(uint64_t key) {
    std::lock_guard<std::mutex> guard(keyMutex_);
    auto it = std::find(rowKeys_.begin(), rowKeys_.end(), key);
    if (it != rowKeys_.end()) rowKeys_.erase(it);
}

void DBTable::DeleteKeysWorker(WorkQueue& queue, uint32_t* total) {
    const std::vector<TagColumn*> columns = LoadedColumns();
    uint32_t deleted = 0;
    std::vector<uint64_t> chunk;
    while (queue.TakeChunk(chunk)) {
        for (uint64_t key : chunk) {
            if (DeleteRow(key, columns)) ++deleted;
        }
    }
    std::lock_guard<std::mutex> guard(columnMutex_);
    *total += deleted;
}

Platform::Status DBTable::UnreadCellsOf(const std::vector<uint64_t>& keys) {
    std::vector<uint64_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::unique_ptr<Value>> values(sorted.size());
    for (TagColumn* c : LoadedColumns()) {
        const TagColumn::ReadMark mark = c->TakeReadMark();
        c->GetValuesOfKeys(sorted.data(), sorted.size(), values.data(), nullptr);
        for (std::unique_ptr<Value>& v : values) v.reset();
        if (Platform::Status why = c->ReadFailureSince(mark); !why.IsOk()) return why;
    }
    return Platform::Status();
}

uint32_t DBTable::DeleteKeys(const std::vector<uint64_t>& keys, Platform::Status* failure) {
    ActivityScope activity(pod_, "Table DeleteKeys", kTableEvent);
    if (failure) *failure = Platform::Status();
    if (keys.empty() || !keyList_ || !LoadEveryColumn()) return 0;
    // A cell whose links did not read would stay behind its deleted row.
    if (Platform::Status why = UnreadCellsOf(keys); !why.IsOk()) {
        if (failure) *failure = why;
        return 0;
    }
    uint32_t total = 0;
    if (keys.size() < kDeleteChunk) {
        const std::vector<TagColumn*> columns = LoadedColumns();
        for (uint64_t key : keys) {
            if (!DeleteRow(key, columns)) continue;
            RemoveRowKey(key);
            ++total;
        }
        return total;
    }
    WorkQueue queue = WorkQueue::ForIds(&keys, kDeleteChunk);
    RunWorkers(ThreadsForItems(keys.size(), kDeleteChunk), [&](uint32_t) { DeleteKeysWorker(queue, &total); });
    if (total != 0) {
        // One read of the key list instead of a search of the row keys per deleted key.
        std::vector<uint64_t> remaining;
        keyList_->GetKeys(remaining);
        std::lock_guard<std::mutex> guard(keyMutex_);
        rowKeys_ = std::move(remaining);
    }
    return total;
}

bool DBTable::DeleteAllRows() {
    if (!LoadEveryColumn()) return false;
    if (keyList_) {
        keyList_->RemoveAllMembers();
        // A key list that cannot change keeps its rows, and so do the columns.
        if (keyList_->MemberCount() != 0) return false;
        std::lock_guard<std::mutex> guard(keyMutex_);
        rowKeys_.clear();
    }
    bool emptied = true;
    for (TagColumn* c : LoadedColumns()) emptied = c->Clear() && emptied;
    return emptied;
}

bool DBTable::DeleteCell(uint64_t key, int32_t column) {
    if (!IsRowKey(key) || column <= 0 || !GetSchemaRecord(static_cast<uint32_t>(column), nullptr)) return false;
    TagColumn* c = LoadColumn(static_cast<uint32_t>(column));
    return c && c->DeleteKey(key) != 0;
}

namespace {

// Keys of [low, high] marked in one bit each; the caller checks the range is dense enough.
class KeyBits {
public:
    KeyBits(uint64_t low, uint64_t high) : low_(low), high_(high), words_((high - low) / 64 + 1, 0) {}
    void Mark(uint64_t k) {
        if (k >= low_ && k <= high_) words_[(k - low_) / 64] |= uint64_t{1} << ((k - low_) % 64);
    }
    bool Has(uint64_t k) const {
        return k >= low_ && k <= high_ && (words_[(k - low_) / 64] >> ((k - low_) % 64) & 1) != 0;
    }
    // The marked keys, ascending.
    void AppendTo(std::vector<uint64_t>* out) const {
        for (size_t w = 0; w < words_.size(); ++w) {
            for (uint64_t word = words_[w]; word != 0; word &= word - 1) {
                out->push_back(low_ + w * 64 + Platform::CountTrailingZeros64(word));
            }
        }
    }

private:
    uint64_t low_, high_;
    std::vector<uint64_t> words_;
};

// Whether keys spanning [low, high] are dense enough (a word per key or better) for KeyBits.
bool DenseKeys(uint64_t low, uint64_t high, size_t count) { return high >= low && (high - low) / 64 < count; }

}  // namespace

uint32_t DBTable::GetNullKeys(int32_t column, std::vector<uint64_t>* out, bool withValues) {
    if (!out || column <= 0) return 0;
    TagColumn* c = FindColumn(static_cast<uint32_t>(column));
    if (!c) return 0;
    std::vector<uint64_t> filled;
    c->GetKeysWithValues(&filled, nullptr, nullptr);
    const size_t before = out->size();
    // Row keys are dense in their range: one bit per key instead of sorting the lists.
    if (withValues) {
        if (filled.empty()) return 0;
        const auto [low, high] = std::minmax_element(filled.begin(), filled.end());
        if (DenseKeys(*low, *high, filled.size())) {
            KeyBits bits(*low, *high);
            for (uint64_t k : filled) bits.Mark(k);
            bits.AppendTo(out);
        } else {
            // A row with several values in a multi-valued column is still one row.
            std::sort(filled.begin(), filled.end());
            filled.erase(std::unique(filled.begin(), filled.end()), filled.end());
            out->insert(out->end(), filled.begin(), filled.end());
        }
        return static_cast<uint32_t>(out->size() - before);
    }
    std::vector<uint64_t> rows;
    GetRowKeys(rows);
    if (rows.empty()) return 0;
    if (!std::is_sorted(rows.begin(), rows.end())) std::sort(rows.begin(), rows.end());
    if (DenseKeys(rows.front(), rows.back(), rows.size())) {
        KeyBits bits(rows.front(), rows.back());
        for (uint64_t k : filled) bits.Mark(k);
        for (uint64_t row : rows)
            if (!bits.Has(row)) out->push_back(row);
        return static_cast<uint32_t>(out->size() - before);
    }
    std::sort(filled.begin(), filled.end());
    // Walks both lists by index rather than behind sentinels, so every key value is fair.
    size_t f = 0;
    for (uint64_t row : rows) {
        while (f < filled.size() && filled[f] < row) ++f;
        if (f == filled.size() || filled[f] != row) out->push_back(row);
    }
    return static_cast<uint32_t>(out->size() - before);
}

}  // namespace Database
