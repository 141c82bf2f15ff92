// Many new rows in one call: the cells are regrouped by column so that each column takes
// its values in one bulk add instead of one locked add per cell.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint32_t kRowChunk = 1000;
// A column with more cells than this shares its bulk add among several workers.
constexpr uint32_t kColumnShare = 16384;
std::atomic<uint32_t> g_columnShareOverride{0};
std::atomic<uint64_t> g_sharedColumnAdds{0};

// Workers for a column's add of that many cells.
uint32_t ColumnAddThreads(size_t cells, uint32_t threads) {
    const uint32_t forced = g_columnShareOverride.load(std::memory_order_relaxed);
    const uint32_t n = ThreadsForItems(cells, forced ? forced : kColumnShare, threads);
    if (n > 1) g_sharedColumnAdds.fetch_add(1, std::memory_order_relaxed);
    return n;
}
// A column that takes this many cells in one batch is written to the pod as soon as its add
// is complete, while the other columns are still adding: a bulk load is flushed next, and
// its writes then overlap the adds instead of all following them (a 1M-row flush ~40%
// shorter). Smaller batches leave it to the flush: a later batch changes the chains' last
// blocks again, and those would be written twice.
constexpr size_t kWriteBehindCells = size_t{1} << 18;

bool HasValue(const Value* v) { return v && !v->IsNull(); }

enum RowPath : uint8_t {
    kEmptyRow,  // no cells: true, no key, nothing counted
    kBulkRow,
    kOneRow,    // InsertRow stores it
    kRefused,   // refused whole before any cell was stored
};

// The loaded columns by number, looked up without the table's column lock.
class ColumnSlots {
public:
    explicit ColumnSlots(std::vector<TagColumn*> columns) {
        for (TagColumn* c : columns) slots_.emplace_back(static_cast<int32_t>(c->Number()), c);
        std::sort(slots_.begin(), slots_.end(),
                  [](const std::pair<int32_t, TagColumn*>& a, const std::pair<int32_t, TagColumn*>& b) {
                      return a.first < b.first;
                  });
        // Column numbers are small: a table answers most lookups, which run once per cell.
        const int32_t top = slots_.empty() ? 0 : std::min<int32_t>(slots_.back().first, kDirectNumbers - 1);
        direct_.assign(static_cast<size_t>(std::max<int32_t>(top, 0)) + 1, static_cast<uint32_t>(slots_.size()));
        for (size_t s = 0; s < slots_.size(); ++s)
            if (slots_[s].first >= 0 && slots_[s].first < kDirectNumbers)
                direct_[static_cast<size_t>(slots_[s].first)] = static_cast<uint32_t>(s);
    }
    // The slot of a column number; Count() when the column is not loaded.
    size_t SlotOf(int32_t number) const {
        if (number >= 0 && static_cast<size_t>(number) < direct_.size()) return direct_[static_cast<size_t>(number)];
        auto it = std::lower_bound(slots_.begin(), slots_.end(), number,
                                   [](const std::pair<int32_t, TagColumn*>& s, int32_t n) { return s.first < n; });
        return it != slots_.end() && it->first == number ? static_cast<size_t>(it - slots_.begin()) : slots_.size();
    }
    size_t Count() const { return slots_.size(); }
    TagColumn* Column(size_t slot) const { return slots_[slot].second; }
    int32_t Number(size_t slot) const { return slots_[slot].first; }

private:
    static constexpr int32_t kDirectNumbers = 4096;
    std::vector<std::pair<int32_t, TagColumn*>> slots_;
    std::vector<uint32_t> direct_;  // [number] -> slot, for numbers below kDirectNumbers
};

// Runs body(first, count) over the rows in chunks on `threads` workers.
template <typename Body>
void ForRowChunks(size_t rows, uint32_t threads, Body body) {
    ForChunks(static_cast<uint32_t>(rows), kRowChunk, threads, body);
}

// How far a bulk row's primary-key value got (bits 0-1), and whether its text was cut.
enum KeyState : uint8_t {
    kNoKeyStep = 0,  // not a bulk row, or no primary key
    kKeyRefused = 1,
    kKeyPending = 2,  // added beside the other columns
    kKeyStored = 3,
    kKeyStateMask = 3,
    kKeyCut = 4,
};

// Below this many key values the key column is added first, as before.
constexpr size_t kBesideMinimum = 2 * kRowChunk;

// True when two values of one cell are sure to be stored as two values: of one type, of
// different bytes, neither matching the other, neither a text the store would cut (two long
// texts may be cut to one). Else the cell takes the one-row path, which drops a repeat.
bool SurelyDistinct(Value* a, Value* b) {
    if (a->Type() != b->Type()) return false;
    if (a->Type() == DataType::STRING) {
        if (a->Text().size() > Vorlet::kMaxStoredTextBytes || b->Text().size() > Vorlet::kMaxStoredTextBytes ||
            a->Text() == b->Text())
            return false;
    } else if (a->StoredLength() > sizeof(uint64_t) || b->StoredLength() > sizeof(uint64_t) ||
               a->PayloadBits() == b->PayloadBits()) {
        return false;
    }
    return a->Compare(*b) != 0 && b->Compare(*a) != 0;
}

// How many rows, from 0, a batch's given keys (first + r * step) place below the sentinel:
// the rows from there on are refused.
size_t RowsBelowSentinel(const RowBatch& rows) {
    const uint64_t first = rows.FirstKey();
    if (first == 0) return rows.RowCount();
    const uint64_t room = kSentinelKey - first, step = rows.KeyStep();
    const uint64_t below = room / step + (room % step != 0 ? 1 : 0);
    return static_cast<size_t>(std::min<uint64_t>(below, rows.RowCount()));
}

uint8_t KeyOutcome(uint8_t outcome) {
    if (!(outcome & TagColumn::kRowValueLinked)) return kKeyRefused;
    return (outcome & TagColumn::kRowValueCut) ? kKeyStored | kKeyCut : kKeyStored;
}

// Counts and samples of the key step in row order, as one row at a time records them;
// answers the key values stored.
uint64_t RecordKeyStep(int32_t primary, const std::vector<uint8_t>& keyState,
                       const std::vector<const InsertCellPair*>& keyCells, TableInsertStats* stats) {
    uint64_t stored = 0;
    for (size_t r = 0; r < keyState.size(); ++r) {
        const uint8_t state = keyState[r] & kKeyStateMask;
        if (state == kKeyStored) {
            ++stored;
            if ((keyState[r] & kKeyCut) && stats) stats->RecordCutText(primary, keyCells[r]->second);
        } else if (state == kKeyRefused && stats) {
            if (keyCells[r]) stats->RecordRejectedCell(primary, keyCells[r]->second);
            ++stats->rowsRejected;
        }
    }
    return stored;
}

// Lets the tasks that depend on the key column's add wait for it.
class KeyStepLatch {
public:
    explicit KeyStepLatch(bool finished) : finished_(finished) {}
    void Finish() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            finished_ = true;
        }
        done_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_;
};

// A column's bulk add; an exception (out of memory) leaves every cell of it refused, and
// nothing reaches the caller.
void AddColumnCells(TagColumn* column, std::vector<Value*>* cells, const TagColumn::CellKeys& rowKeys,
                    uint32_t threads, std::vector<uint8_t>* outcome, bool sharedValues = false) {
    try {
        column->AddRowValues(cells, rowKeys, threads, outcome, sharedValues);
    } catch (...) {
        outcome->assign(cells->size(), 0);
    }
}

}  // namespace

void DBTable::OverrideColumnShareForTests(uint32_t cells) { g_columnShareOverride.store(cells, std::memory_order_relaxed); }

uint64_t DBTable::SharedColumnAddsForTests() { return g_sharedColumnAdds.load(std::memory_order_relaxed); }

bool DBTable::LooksUnheld(TagColumn* column, const std::vector<Value*>& keyValues) {
    // Only decides which way is faster: a value taken after all is still refused.
    constexpr size_t kSample = 1024, kStoreProbes = 64;
    const size_t n = keyValues.size();
    const size_t step = std::max<size_t>(1, n / kSample);
    std::vector<std::pair<DataType, std::string>> seen;
    for (size_t i = 0; i < n; i += step) seen.emplace_back(keyValues[i]->Type(), keyValues[i]->ToText(nullptr));
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return false;
    if (column->Values()->ValueCount() == 0) return true;
    const size_t probeStep = std::max<size_t>(1, n / kStoreProbes);
    for (size_t i = 0; i < n; i += probeStep)
        if (FindRowHolding(column, *keyValues[i]) != 0) return false;
    return true;
}

uint64_t DBTable::NextRowKeys(uint64_t n) {
    std::lock_guard<std::mutex> guard(keyMutex_);
    if (nextRowKey_ == 0) {
        nextRowKey_ = rowKeys_.empty() ? 1 : *std::max_element(rowKeys_.begin(), rowKeys_.end()) + 1;
    }
    const uint64_t first = nextRowKey_;
    // Keys end below the sentinel: a run that reaches it leaves the counter there, so that
    // every later row is refused as one at a time is, and no key wraps round to the table's
    // own rows (whose cells the new row's would join).
    nextRowKey_ = n < kSentinelKey - first ? first + n : kSentinelKey;
    return first;
}

void DBTable::AddKeysTwice(const std::vector<uint64_t>& keys, size_t from, size_t to, std::vector<uint8_t>* added) {
    // As a one-row insert does: a refused key is counted and tried once more; the first
    // tries go in one bulk add.
    std::vector<uint64_t> part;
    part.reserve(to - from);
    for (size_t i = from; i < to; ++i) part.push_back(keys[i] == kSentinelKey ? 0 : keys[i]);
    std::vector<uint8_t> first(part.size(), 0);
    if (keyList_) keyList_->AddNewKeys(part, &first);
    for (size_t i = 0; i < part.size(); ++i) {
        if (first[i]) {
            (*added)[from + i] = 1;
            continue;
        }
        ++TagColumn::valueAddRetryCount;
        (*added)[from + i] = AddKeyToList(keys[from + i]) ? 1 : 0;
    }
}

bool DBTable::AddKeyToList(uint64_t key) {
    return key != 0 && key != kSentinelKey && keyList_ && keyList_->AddNewKey(key);
}

void DBTable::OrderRowKeysFrom(uint64_t from) {
    std::lock_guard<std::mutex> guard(keyMutex_);
    auto first = std::find_if(rowKeys_.begin(), rowKeys_.end(), [from](uint64_t k) { return k >= from; });
    if (!std::is_sorted(first, rowKeys_.end())) std::sort(first, rowKeys_.end());
}

void DBTable::ExpectRows(uint64_t n) {
    std::lock_guard<std::mutex> guard(keyMutex_);
    if (n > rowKeys_.max_size() - rowKeys_.size()) return;
    try {
        rowKeys_.reserve(rowKeys_.size() + n);
    } catch (const std::bad_alloc&) {
        // Grown as the rows come, then.
    }
}

void DBTable::NoteRowKey(uint64_t key) {
    rowKeys_.push_back(key);
    // While the next key is still to be computed it will be computed past this one.
    if (nextRowKey_ != 0 && key >= nextRowKey_) nextRowKey_ = key + 1;
}

// One InsertRows call: its steps in order, and what they hand each other.
class DBTable::BatchInsert {
public:
    BatchInsert(DBTable& table, const RowBatch& rows, RowInsertContext* context, std::vector<uint64_t>* keys)
        : table_(table),
          rows_(rows),
          context_(context),
          keys_(keys),
          n_(rows.RowCount()),
          stats_(context ? context->stats.get() : nullptr),
          conflict_(context ? context->conflict : InsertConflict::Reject),
          primary_(table.PrimaryKeyColumn()),
          threads_(ThreadsForItems(n_, kRowChunk,
                                   context && context->workers ? context->workers->load() : WorkerThreadCount())),
          slots_(table.LoadedColumns()),
          slotCount_(slots_.Count()),
          chunks_((n_ + kRowChunk - 1) / kRowChunk) {}

    uint32_t Run() {
        PlanRows();
        KeyBulkRows();
        AddPrimaryKeyValues();
        GatherColumnCells();
        AddColumnsAndKeys();
        SettleBulkRows();
        InsertOneRows();
        uint32_t answer = 0;
        for (uint8_t o : ok_) answer += o;
        return answer;
    }
    std::vector<uint8_t>& Answers() { return ok_; }

private:
    // A cell the bulk add stores: the primary key's cells are the key step's.
    bool BulkCell(const InsertCellPair& c) const { return c.first != 0 && HasValue(c.second) && c.first != primary_; }
    // Each cell's slot as PlanRows found it (kNoSlot: not a bulk cell), so that
    // GatherColumnCells reads no value twice; tables of very many loaded columns look it up again.
    static constexpr uint8_t kNoSlot = 0xFF, kNotLoaded = 0xFE;
    static constexpr size_t kSkipCell = ~size_t{0};
    size_t SlotOfCell(size_t i) const {
        if (!cellSlot_.empty())
            return cellSlot_[i] == kNoSlot ? kSkipCell : cellSlot_[i] == kNotLoaded ? slotCount_ : cellSlot_[i];
        return BulkCell(rows_.Cell(i)) ? slots_.SlotOf(rows_.Cell(i).first) : kSkipCell;
    }
    size_t& Place(size_t chunk, size_t slot) { return place_[chunk * slotCount_ + slot]; }
    // Whether row r's cells of the slots in `slots` (each named more than once) may go in
    // with the bulk add: values of their own, surely stored as distinct values.
    bool SeveralValuesFit(size_t r, uint64_t slots) const {
        for (size_t i = rows_.Begin(r); i < rows_.End(r); ++i) {
            const InsertCellPair& a = rows_.Cell(i);
            if (!BulkCell(a)) continue;
            const size_t slot = slots_.SlotOf(a.first);
            if (slot >= 64 || !(slots >> slot & 1)) continue;
            if (rows_.SharesValuesOf(a.first)) return false;
            for (size_t j = i + 1; j < rows_.End(r); ++j) {
                const InsertCellPair& b = rows_.Cell(j);
                if (b.first == a.first && BulkCell(b) && !SurelyDistinct(a.second, b.second)) return false;
            }
        }
        return true;
    }

    void PlanRows();
    void KeyBulkRows();
    void AddPrimaryKeyValues();
    void GatherColumnCells();
    void AddColumnsAndKeys();
    void AddKeyColumnTask(std::vector<uint8_t>& results);
    void AddKeyPartTask(size_t part);
    void AddColumnTask(size_t task, std::vector<uint8_t>& results);
    void SettleBulkRows();
    void TakeBackRowsWithoutCells();
    void DropRefusedNewRows();
    void InsertOneRows();

    DBTable& table_;
    const RowBatch& rows_;
    RowInsertContext* context_;
    std::vector<uint64_t>* keys_;
    const size_t n_;
    TableInsertStats* stats_;
    const int32_t conflict_;
    const int32_t primary_;
    const uint32_t threads_;
    const ColumnSlots slots_;
    const size_t slotCount_;
    const size_t chunks_;

    std::vector<uint8_t> cellSlot_;
    std::vector<uint8_t> path_;
    // The slots (below 64) of which a bulk row holds several cells.
    std::atomic<uint64_t> severalSlots_{0};
    std::unique_ptr<uint64_t[]> rowKey_;
    std::vector<uint8_t> ok_;
    std::vector<uint64_t> newKeys_;
    std::vector<uint32_t> newRows_;
    uint64_t valuesStored_ = 0;

    // Sized only for a table with a primary key; read past AddPrimaryKeyValues only with keyBeside_.
    std::vector<uint8_t> keyState_;
    std::vector<const InsertCellPair*> keyCells_;
    std::vector<Value*> keyValues_;
    std::vector<uint32_t> keyRows_;
    TagColumn* keyColumn_ = nullptr;
    TagColumn::CellKeys keyCellKeys_;
    bool keyBeside_ = false;

    std::vector<size_t> place_;  // [chunk][slot]
    std::vector<std::vector<Value*>> columnValues_;
    // Each cell's row, through which its key is read: the row keys are not copied per column.
    std::vector<std::unique_ptr<uint32_t[]>> columnRows_;

    std::vector<uint8_t> keyAdded_;
    size_t keyParts_ = 0;
    std::vector<size_t> columnTasks_;
    size_t keyTasks_ = 0;
    std::vector<std::vector<size_t>> failedRows_;
    std::vector<uint64_t> storedBy_;
    std::optional<KeyStepLatch> keyStep_;
    uint64_t keysStored_ = 0;
    bool writeBehindPod_ = false;
};

// 1: which rows the bulk add can take whole.
void DBTable::BatchInsert::PlanRows() {
    cellSlot_.assign(slotCount_ < kNotLoaded ? rows_.Cells().size() : 0, kNoSlot);
    path_.assign(n_, kBulkRow);
    ForRowChunks(n_, threads_, [&](uint32_t first, uint32_t count) {
        std::vector<int32_t> named;  // columns past the first 64 slots, or not loaded
        for (size_t r = first; r < size_t{first} + count; ++r) {
            if (rows_.Begin(r) == rows_.End(r)) {
                path_[r] = kEmptyRow;
                continue;
            }
            if (primary_ != 0 && conflict_ != InsertConflict::Reject) {
                path_[r] = kOneRow;
                continue;
            }
            named.clear();
            uint64_t seen = 0, several = 0;
            bool twice = false;
            for (size_t i = rows_.Begin(r); i < rows_.End(r); ++i) {
                const InsertCellPair& c = rows_.Cell(i);
                if (!BulkCell(c)) continue;
                const size_t slot = slots_.SlotOf(c.first);
                if (!cellSlot_.empty()) cellSlot_[i] = slot < slotCount_ ? static_cast<uint8_t>(slot) : kNotLoaded;
                if (slot < slotCount_ && !slots_.Column(slot)->MultipleValuesAllowed()) path_[r] = kOneRow;
                if (slot < std::min<size_t>(slotCount_, 64)) {
                    const uint64_t bit = uint64_t{1} << slot;
                    several |= seen & bit;
                    seen |= bit;
                } else {
                    named.push_back(c.first);
                }
            }
            if (named.size() > 1) {
                std::sort(named.begin(), named.end());
                twice = std::adjacent_find(named.begin(), named.end()) != named.end();
            }
            if (twice || (several != 0 && !SeveralValuesFit(r, several))) path_[r] = kOneRow;
            if (several != 0 && path_[r] == kBulkRow) severalSlots_.fetch_or(several, std::memory_order_relaxed);
        }
    });
}

// 2: keys for the bulk rows, in row order; the new keys and their rows listed. Counted per
// chunk, then written on the workers; every row's key is written (0: not a bulk row), so the
// keys are not zero-filled first.
void DBTable::BatchInsert::KeyBulkRows() {
    rowKey_.reset(new uint64_t[n_]);
    ok_.assign(n_, 1);
    std::vector<size_t> chunkFirst(chunks_ + 1, 0);
    ForRowChunks(n_, threads_, [&](uint32_t first, uint32_t count) {
        size_t bulk = 0;
        for (size_t r = first; r < size_t{first} + count; ++r) bulk += path_[r] == kBulkRow ? 1 : 0;
        chunkFirst[first / kRowChunk + 1] = bulk;
    });
    for (size_t c = 0; c < chunks_; ++c) chunkFirst[c + 1] += chunkFirst[c];
    const size_t bulk = chunkFirst[chunks_];
    // Reserved keys go by row (the one-row path takes its rows' keys too), new ones by bulk row.
    const uint64_t given = rows_.FirstKey();
    const uint64_t step = given != 0 ? rows_.KeyStep() : 1;
    const uint64_t next = given != 0 ? given : bulk != 0 ? table_.NextRowKeys(bulk) : 0;
    newKeys_.resize(bulk);
    newRows_.resize(bulk);
    ForRowChunks(n_, threads_, [&](uint32_t first, uint32_t count) {
        size_t at = chunkFirst[first / kRowChunk];
        for (size_t r = first; r < size_t{first} + count; ++r) {
            if (path_[r] != kBulkRow) {
                rowKey_[r] = 0;
                continue;
            }
            // Wraps past the sentinel only for rows refused below.
            rowKey_[r] = next + (given != 0 ? r * step : at);
            newKeys_[at] = rowKey_[r];
            newRows_[at++] = static_cast<uint32_t>(r);
        }
    });
    // Keys stop below the sentinel: the rows of a run that reaches it are refused, from the
    // one given the sentinel on.
    const uint64_t usable = given != 0 ? RowsBelowSentinel(rows_) : kSentinelKey - next;
    if ((given != 0 ? n_ : bulk) > usable) {
        size_t kept = 0;
        for (size_t i = 0; i < bulk; ++i) {
            const uint32_t r = newRows_[i];
            if ((given != 0 ? r : i) >= usable) {
                path_[r] = kRefused;
                ok_[r] = 0;
                if (stats_) ++stats_->rowsRejected;
                continue;
            }
            newKeys_[kept] = newKeys_[i];
            newRows_[kept++] = r;
        }
        newKeys_.resize(kept);
        newRows_.resize(kept);
    }
}

// 3: the primary-key values; a value another row holds refuses the row (option 0). When a
// sample finds no value held twice, the key column's add runs beside the other columns
// (AddColumnsAndKeys) and a row whose key value turns out taken has its other cells taken back.
void DBTable::BatchInsert::AddPrimaryKeyValues() {
    if (primary_ == 0) return;
    keyState_.assign(n_, kNoKeyStep);
    keyCells_.assign(n_, nullptr);
    const size_t slot = slots_.SlotOf(primary_);
    keyColumn_ = slot < slotCount_ ? slots_.Column(slot) : nullptr;
    const bool usable = keyColumn_ && keyColumn_->Values() && keyColumn_->Values()->ReferenceLimit() == 1;
    for (size_t r = 0; r < n_; ++r) {
        if (path_[r] != kBulkRow) continue;
        keyState_[r] = kKeyRefused;
        for (size_t i = rows_.Begin(r); i < rows_.End(r) && !keyCells_[r]; ++i)
            if (rows_.Cell(i).first == primary_) keyCells_[r] = &rows_.Cell(i);
        if (keyCells_[r] && HasValue(keyCells_[r]->second) && usable) {
            keyValues_.push_back(keyCells_[r]->second);
            keyRows_.push_back(static_cast<uint32_t>(r));
            keyState_[r] = kKeyPending;
        }
    }
    keyBeside_ = keyValues_.size() >= kBesideMinimum && table_.LooksUnheld(keyColumn_, keyValues_);
    keyCellKeys_ = TagColumn::CellKeys{rowKey_.get(), keyRows_.data(), keyRows_.size()};
    if (!keyBeside_) {
        std::vector<uint8_t> outcome;
        if (!keyValues_.empty()) AddColumnCells(keyColumn_, &keyValues_, keyCellKeys_, threads_, &outcome);
        for (size_t i = 0; i < keyRows_.size(); ++i) keyState_[keyRows_[i]] = KeyOutcome(outcome[i]);
        valuesStored_ += RecordKeyStep(primary_, keyState_, keyCells_, stats_);
    }
    // Rows refused here get no other cell and no key; pending rows are decided beside the
    // other columns.
    for (size_t r = 0; r < n_; ++r) {
        if ((keyState_[r] & kKeyStateMask) != kKeyRefused) continue;
        path_[r] = kRefused;
        ok_[r] = 0;
    }
    DropRefusedNewRows();
}

void DBTable::BatchInsert::DropRefusedNewRows() {
    size_t kept = 0;
    for (size_t i = 0; i < newRows_.size(); ++i) {
        if (path_[newRows_[i]] != kBulkRow) continue;
        newKeys_[kept] = newKeys_[i];
        newRows_[kept++] = newRows_[i];
    }
    newKeys_.resize(kept);
    newRows_.resize(kept);
}

// 4: the other cells, gathered by column in row order (counted per chunk first, so the
// workers write to places of their own).
void DBTable::BatchInsert::GatherColumnCells() {
    place_.assign(chunks_ * slotCount_, 0);
    ForRowChunks(n_, threads_, [&](uint32_t first, uint32_t count) {
        const size_t chunk = first / kRowChunk;
        for (size_t r = first; r < size_t{first} + count; ++r) {
            if (path_[r] != kBulkRow) continue;
            for (size_t i = rows_.Begin(r); i < rows_.End(r); ++i) {
                const size_t s = SlotOfCell(i);
                if (s < slotCount_) ++Place(chunk, s);
            }
        }
    });
    std::vector<size_t> columnSize(slotCount_, 0);
    for (size_t s = 0; s < slotCount_; ++s) {
        for (size_t c = 0; c < chunks_; ++c) {
            const size_t k = Place(c, s);
            Place(c, s) = columnSize[s];
            columnSize[s] += k;
        }
    }
    columnValues_.resize(slotCount_);
    columnRows_.resize(slotCount_);
    {
        // Made on the workers, a column each: the first touch of this much fresh memory costs
        // more than the filling.
        WorkQueue queue(static_cast<uint32_t>(slotCount_), 1);
        RunWorkers(ThreadsForItems(n_, kRowChunk, std::min<uint32_t>(threads_, static_cast<uint32_t>(slotCount_))),
                   [&](uint32_t) {
                       uint32_t s = 0, count = 0;
                       while (queue.TakeRange(&s, &count)) {
                           columnValues_[s].resize(columnSize[s]);
                           // Written whole below: not zero-filled first.
                           columnRows_[s].reset(new uint32_t[columnSize[s]]);
                       }
                   });
    }
    std::atomic<uint32_t> withoutCells{0};
    ForRowChunks(n_, threads_, [&](uint32_t first, uint32_t count) {
        const size_t chunk = first / kRowChunk;
        uint32_t refused = 0;
        for (size_t r = first; r < size_t{first} + count; ++r) {
            if (path_[r] != kBulkRow) continue;
            bool placed = false;
            for (size_t i = rows_.Begin(r); i < rows_.End(r); ++i) {
                const size_t s = SlotOfCell(i);
                if (s == kSkipCell) continue;
                const InsertCellPair& c = rows_.Cell(i);
                if (s == slotCount_) {
                    // A column that is not loaded refuses the cell; the row keeps its others.
                    if (stats_) stats_->RecordRejectedCell(c.first, c.second);
                    ok_[r] = 0;
                    continue;
                }
                placed = true;
                const size_t p = Place(chunk, s)++;
                columnValues_[s][p] = c.second;
                columnRows_[s][p] = static_cast<uint32_t>(r);
            }
            // Every cell refused and no key value stored: a row without cells, refused whole.
            if (!placed && !ok_[r] && primary_ == 0) {
                path_[r] = kRefused;
                ++refused;
            }
        }
        withoutCells.fetch_add(refused, std::memory_order_relaxed);
    });
    if (withoutCells.load() == 0) return;
    if (stats_) stats_->rowsRejected += withoutCells.load();
    DropRefusedNewRows();
}

// 5: each column's bulk add and the new rows' keys as tasks of their own, side by side. A
// big column's add also takes workers of its own (its chains are shared out among them), so
// that the columns left at the end, the slowest, use the cores the quick ones gave back;
// small batches, such as a load's, keep one worker per column. A key column added here goes
// first; the others wait for it before they count, and the keys before they start.
void DBTable::BatchInsert::AddColumnsAndKeys() {
    keyAdded_.assign(newKeys_.size(), 0);
    keyParts_ = std::min<size_t>(threads_, (newKeys_.size() + kRowChunk - 1) / kRowChunk);
    for (size_t s = 0; s < slotCount_; ++s)
        if (!columnValues_[s].empty()) columnTasks_.push_back(s);
    // The columns with most cells first, the key parts last.
    std::stable_sort(columnTasks_.begin(), columnTasks_.end(),
                     [&](size_t a, size_t b) { return columnValues_[a].size() > columnValues_[b].size(); });
    keyTasks_ = keyBeside_ ? 1 : 0;
    failedRows_.resize(slotCount_);
    storedBy_.assign(slotCount_, 0);
    keyStep_.emplace(!keyBeside_);
    writeBehindPod_ = table_.pod_ && table_.pod_->StorageKind() != PodStorageKinds::Memory;
    const size_t tasks = keyTasks_ + columnTasks_.size() + keyParts_;
    WorkQueue taskQueue(static_cast<uint32_t>(tasks), 1);
    RunWorkers(static_cast<uint32_t>(std::min<size_t>(threads_, tasks)), [&](uint32_t) {
        uint32_t task = 0, count = 0;
        std::vector<uint8_t> results;
        while (taskQueue.TakeRange(&task, &count)) {
            if (task < keyTasks_) {
                AddKeyColumnTask(results);
                continue;
            }
            task -= static_cast<uint32_t>(keyTasks_);
            if (task >= columnTasks_.size()) {
                AddKeyPartTask(task - columnTasks_.size());
                continue;
            }
            AddColumnTask(columnTasks_[task], results);
        }
    });
}

void DBTable::BatchInsert::AddKeyColumnTask(std::vector<uint8_t>& results) {
    AddColumnCells(keyColumn_, &keyValues_, keyCellKeys_, ColumnAddThreads(keyValues_.size(), threads_),
                   &results);
    for (size_t i = 0; i < keyRows_.size(); ++i) keyState_[keyRows_[i]] = KeyOutcome(results[i]);
    keysStored_ = RecordKeyStep(primary_, keyState_, keyCells_, stats_);
    keyStep_->Finish();
    if (writeBehindPod_ && keyValues_.size() >= kWriteBehindCells) keyColumn_->FlushObjects(false);
}

void DBTable::BatchInsert::AddKeyPartTask(size_t part) {
    keyStep_->Wait();
    const size_t per = (newKeys_.size() + keyParts_ - 1) / keyParts_;
    const size_t from = std::min(newKeys_.size(), part * per);
    const size_t to = std::min(newKeys_.size(), (part + 1) * per);
    if (!keyBeside_) {
        table_.AddKeysTwice(newKeys_, from, to, &keyAdded_);
        return;
    }
    std::vector<uint64_t> kept;
    std::vector<size_t> keptAt;
    for (size_t i = from; i < to; ++i) {
        if (keyState_[newRows_[i]] == kKeyRefused) continue;
        kept.push_back(newKeys_[i]);
        keptAt.push_back(i);
    }
    std::vector<uint8_t> added(kept.size(), 0);
    table_.AddKeysTwice(kept, 0, kept.size(), &added);
    for (size_t i = 0; i < kept.size(); ++i) keyAdded_[keptAt[i]] = added[i];
}

void DBTable::BatchInsert::AddColumnTask(size_t s, std::vector<uint8_t>& results) {
    const int32_t number = slots_.Number(s);
    TagColumn* column = slots_.Column(s);
    std::vector<Value*>& cells = columnValues_[s];
    AddColumnCells(column, &cells, TagColumn::CellKeys{rowKey_.get(), columnRows_[s].get(), cells.size()},
                   ColumnAddThreads(cells.size(), threads_), &results,
                   rows_.SharesValuesOf(number));
    keyStep_->Wait();
    // A row's cells of a column lie side by side: two of them stored make the column one of
    // several values per row, as the one-row path marks it.
    const bool several = s < 64 && (severalSlots_.load(std::memory_order_relaxed) >> s & 1);
    bool multiValued = false;
    size_t lastRow = ~size_t{0};
    uint32_t linkedInRow = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const size_t r = columnRows_[s][i];
        if (keyBeside_ && keyState_[r] == kKeyRefused) {
            // The row's key value was taken after all: the row gets none of its cells.
            if (results[i] & TagColumn::kRowValueLinked) column->RemoveLink(rowKey_[r], cells[i]);
            continue;
        }
        if (results[i] & TagColumn::kRowValueLinked) {
            if (several) {
                if (r != lastRow) {
                    lastRow = r;
                    linkedInRow = 0;
                }
                multiValued = multiValued || ++linkedInRow > 1;
            }
            ++storedBy_[s];
            if ((results[i] & TagColumn::kRowValueCut) && stats_) stats_->RecordCutText(number, cells[i]);
            continue;
        }
        if (stats_) stats_->RecordRejectedCell(number, cells[i]);
        failedRows_[s].push_back(r);
    }
    if (multiValued) table_.SetColumnMultiValued(number);
    const bool writeNow = writeBehindPod_ && cells.size() >= kWriteBehindCells;  // before the cells are let go
    std::vector<Value*>().swap(cells);
    columnRows_[s].reset();
    if (writeNow) column->FlushObjects(false);
}

// A row whose cells the columns all refused stored nothing, yet its key went in beside the
// adds: the key is taken back and the row refused whole, as InsertRow refuses it.
void DBTable::BatchInsert::TakeBackRowsWithoutCells() {
    if (primary_ != 0) return;  // a keyed bulk row left here stored its key value
    std::vector<size_t> failed;
    for (size_t s = 0; s < slotCount_; ++s) failed.insert(failed.end(), failedRows_[s].begin(), failedRows_[s].end());
    if (failed.empty()) return;
    std::sort(failed.begin(), failed.end());
    std::vector<size_t> empty;
    for (size_t a = 0, b = 0; a < failed.size(); a = b) {
        const size_t r = failed[a];
        while (b < failed.size() && failed[b] == r) ++b;
        size_t placed = 0;
        for (size_t i = rows_.Begin(r); i < rows_.End(r); ++i) placed += SlotOfCell(i) < slotCount_ ? 1 : 0;
        if (placed == b - a) empty.push_back(r);
    }
    for (size_t i = 0; i < newRows_.size() && !empty.empty(); ++i) {
        if (!std::binary_search(empty.begin(), empty.end(), size_t{newRows_[i]})) continue;
        // A key that stays in the list keeps its row: it is counted as the row it is.
        if (keyAdded_[i] && !(table_.keyList_ && table_.keyList_->RemoveMember(newKeys_[i]))) continue;
        keyAdded_[i] = 0;
        path_[newRows_[i]] = kRefused;
        if (stats_) ++stats_->rowsRejected;
    }
}

// The counts of what the bulk adds stored, and the new rows' keys joining the table's.
void DBTable::BatchInsert::SettleBulkRows() {
    valuesStored_ += keysStored_;
    for (size_t s = 0; s < slotCount_; ++s) {
        valuesStored_ += storedBy_[s];
        for (size_t r : failedRows_[s]) ok_[r] = 0;
    }
    if (stats_) stats_->valuesStored += valuesStored_;
    TakeBackRowsWithoutCells();
    uint32_t rowsAdded = 0;
    {
        std::lock_guard<std::mutex> guard(table_.keyMutex_);
        std::vector<uint64_t>& rowKeys = table_.rowKeys_;
        // Grown once for a big batch, still doubling for many small ones.
        if (rowKeys.capacity() < rowKeys.size() + newKeys_.size())
            rowKeys.reserve(std::max(rowKeys.size() + newKeys_.size(), rowKeys.capacity() * 2));
        for (size_t i = 0; i < newKeys_.size(); ++i) {
            if (keyAdded_[i]) table_.NoteRowKey(newKeys_[i]);
        }
    }
    for (size_t i = 0; i < newKeys_.size(); ++i) {
        if (path_[newRows_[i]] == kRefused || (keyBeside_ && keyState_[newRows_[i]] == kKeyRefused)) {
            path_[newRows_[i]] = kRefused;
            ok_[newRows_[i]] = 0;
            continue;
        }
        ++rowsAdded;
        if (keyAdded_[i]) {
            if (keys_) (*keys_)[newRows_[i]] = newKeys_[i];
        } else {
            ok_[newRows_[i]] = 0;
            if (stats_) stats_->AddRefusedKey(newKeys_[i]);
        }
    }
    if (stats_) stats_->rowsAdded += rowsAdded;
}

// 6: the rows that take the one-row path.
void DBTable::BatchInsert::InsertOneRows() {
    std::vector<size_t> oneRows;
    for (size_t r = 0; r < n_; ++r)
        if (path_[r] == kOneRow) oneRows.push_back(r);
    const uint64_t given = rows_.FirstKey();
    const size_t keyed = RowsBelowSentinel(rows_);
    ForRowChunks(oneRows.size(), ThreadsForItems(oneRows.size(), kRowChunk, threads_), [&](uint32_t first, uint32_t count) {
        std::vector<InsertCellPair> cells;
        std::vector<Value> own;
        for (uint32_t i = first; i < first + count; ++i) {
            const size_t r = oneRows[i];
            cells.assign(rows_.Cells().begin() + static_cast<std::ptrdiff_t>(rows_.Begin(r)),
                         rows_.Cells().begin() + static_cast<std::ptrdiff_t>(rows_.End(r)));
            if (rows_.SharedValues()) {
                // A row added alone marks its values, and rows run side by side: a value
                // other rows share is copied first.
                own.clear();
                own.reserve(cells.size());
                for (InsertCellPair& cell : cells) {
                    if (!cell.second) continue;
                    // As the cell's own value would come: not yet stored anywhere.
                    Value& copy = own.emplace_back(*cell.second);
                    copy.SetLocator(0);
                    copy.MutableKeys().clear();
                    copy.SetRefCount(1);
                    cell.second = &copy;
                }
            }
            // A given key past the sentinel is refused as the sentinel is, never wrapped round.
            uint64_t key = given == 0 ? 0 : r < keyed ? given + r * rows_.KeyStep() : kSentinelKey;
            ok_[r] = table_.InsertRow(&key, cells, context_, nullptr) ? 1 : 0;
            // A reserved key comes back unchanged whether or not the row took it (a conflict
            // option may put the row's cells into the row holding its primary-key value).
            if (given != 0 && key != 0 && !(table_.keyList_ && table_.keyList_->HasMember(key))) key = 0;
            if (keys_) (*keys_)[r] = key;
        }
    });
}

uint32_t DBTable::InsertRows(const RowBatch& rows, RowInsertContext* context, std::vector<uint64_t>* keys,
                             std::vector<uint8_t>* answers) {
    const size_t n = rows.RowCount();
    if (keys) keys->assign(n, 0);
    if (answers) answers->clear();
    if (n == 0) return 0;
    BatchInsert insert(*this, rows, context, keys);
    const uint32_t answer = insert.Run();
    if (answers) answers->swap(insert.Answers());
    return answer;
}

}  // namespace Database
