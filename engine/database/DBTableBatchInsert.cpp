// Many new rows in one call: the cells are regrouped by column so that each column takes
// its values in one bulk add instead of one locked add per cell.

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint32_t kRowChunk = 1000;
// A column with more cells than this shares its bulk add among several workers.
constexpr uint32_t kColumnShare = 16384;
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
                    uint32_t threads, std::vector<uint8_t>* outcome) {
    try {
        column->AddRowValues(cells, rowKeys, threads, outcome);
    } catch (...) {
        outcome->assign(cells->size(), 0);
    }
}

}  // namespace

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

void DBTable::NoteRowKey(uint64_t key) {
    rowKeys_.push_back(key);
    // While the next key is still to be computed it will be computed past this one.
    if (nextRowKey_ != 0 && key >= nextRowKey_) nextRowKey_ = key + 1;
}

uint32_t DBTable::InsertRows(const RowBatch& rows, RowInsertContext* context, std::vector<uint64_t>* keys) {
    const size_t n = rows.RowCount();
    if (keys) keys->assign(n, 0);
    if (n == 0) return 0;
    TableInsertStats* stats = context ? context->stats.get() : nullptr;
    const int32_t conflict = context ? context->conflict : InsertConflict::Reject;
    const int32_t primary = PrimaryKeyColumn();
    const uint32_t threads =
        ThreadsForItems(n, kRowChunk, context && context->workers ? context->workers->load() : WorkerThreadCount());
    const ColumnSlots slots(LoadedColumns());
    const size_t slotCount = slots.Count();

    // A cell the bulk add stores: the primary key's cells are the key step's.
    auto bulkCell = [&](const InsertCellPair& c) { return c.first != 0 && HasValue(c.second) && c.first != primary; };
    // Each cell's slot as step 1 found it (kNoSlot: not a bulk cell), so that step 4 reads no
    // value twice; tables of very many loaded columns look it up again.
    constexpr uint8_t kNoSlot = 0xFF, kNotLoaded = 0xFE;
    std::vector<uint8_t> cellSlot(slotCount < kNotLoaded ? rows.Cells().size() : 0, kNoSlot);
    constexpr size_t kSkipCell = ~size_t{0};
    auto slotOfCell = [&](size_t i) -> size_t {
        if (!cellSlot.empty()) return cellSlot[i] == kNoSlot ? kSkipCell : cellSlot[i] == kNotLoaded ? slotCount : cellSlot[i];
        return bulkCell(rows.Cell(i)) ? slots.SlotOf(rows.Cell(i).first) : kSkipCell;
    };

    // 1: which rows the bulk add can take whole.
    std::vector<uint8_t> path(n, kBulkRow);
    ForRowChunks(n, threads, [&](uint32_t first, uint32_t count) {
        std::vector<int32_t> named;  // columns past the first 64 slots, or not loaded
        for (size_t r = first; r < size_t{first} + count; ++r) {
            if (rows.Begin(r) == rows.End(r)) {
                path[r] = kEmptyRow;
                continue;
            }
            if (primary != 0 && conflict != InsertConflict::Reject) {
                path[r] = kOneRow;
                continue;
            }
            named.clear();
            uint64_t seen = 0;
            bool twice = false;
            for (size_t i = rows.Begin(r); i < rows.End(r); ++i) {
                const InsertCellPair& c = rows.Cell(i);
                if (!bulkCell(c)) continue;
                const size_t slot = slots.SlotOf(c.first);
                if (!cellSlot.empty()) cellSlot[i] = slot < slotCount ? static_cast<uint8_t>(slot) : kNotLoaded;
                if (slot < slotCount && !slots.Column(slot)->MultipleValuesAllowed()) path[r] = kOneRow;
                if (slot < std::min<size_t>(slotCount, 64)) {
                    const uint64_t bit = uint64_t{1} << slot;
                    twice = twice || (seen & bit) != 0;
                    seen |= bit;
                } else {
                    named.push_back(c.first);
                }
            }
            if (named.size() > 1) {
                std::sort(named.begin(), named.end());
                twice = twice || std::adjacent_find(named.begin(), named.end()) != named.end();
            }
            if (twice) path[r] = kOneRow;
        }
    });

    // 2: keys for the bulk rows, in row order; the new keys and their rows listed. Counted
    // per chunk, then written on the workers; every row's key is written (0: not a bulk row),
    // so the keys are not zero-filled first.
    const size_t chunks = (n + kRowChunk - 1) / kRowChunk;
    std::unique_ptr<uint64_t[]> rowKey(new uint64_t[n]);
    std::vector<uint8_t> ok(n, 1);
    std::vector<uint64_t> newKeys;
    std::vector<uint32_t> newRows;
    {
        std::vector<size_t> chunkFirst(chunks + 1, 0);
        ForRowChunks(n, threads, [&](uint32_t first, uint32_t count) {
            size_t bulk = 0;
            for (size_t r = first; r < size_t{first} + count; ++r) bulk += path[r] == kBulkRow ? 1 : 0;
            chunkFirst[first / kRowChunk + 1] = bulk;
        });
        for (size_t c = 0; c < chunks; ++c) chunkFirst[c + 1] += chunkFirst[c];
        const size_t bulk = chunkFirst[chunks];
        const uint64_t next = bulk != 0 ? NextRowKeys(bulk) : 0;
        newKeys.resize(bulk);
        newRows.resize(bulk);
        ForRowChunks(n, threads, [&](uint32_t first, uint32_t count) {
            size_t at = chunkFirst[first / kRowChunk];
            for (size_t r = first; r < size_t{first} + count; ++r) {
                if (path[r] != kBulkRow) {
                    rowKey[r] = 0;
                    continue;
                }
                rowKey[r] = next + at;
                newKeys[at] = rowKey[r];
                newRows[at++] = static_cast<uint32_t>(r);
            }
        });
        // Keys stop below the sentinel: the rows of a run that reaches it are refused, from
        // the one given the sentinel on.
        const uint64_t usable = kSentinelKey - next;
        if (bulk > usable) {
            size_t kept = 0;
            for (size_t i = 0; i < bulk; ++i) {
                const uint32_t r = newRows[i];
                if (i >= usable) {
                    path[r] = kRefused;
                    ok[r] = 0;
                    if (stats) ++stats->rowsRejected;
                    continue;
                }
                newKeys[kept] = newKeys[i];
                newRows[kept++] = r;
            }
            newKeys.resize(kept);
            newRows.resize(kept);
        }
    }
    uint64_t valuesStored = 0;

    // 3: the primary-key values; a value another row holds refuses the row (option 0). When
    // a sample finds no value held twice, the key column's add runs beside the other columns
    // (step 5) and a row whose key value turns out taken has its other cells taken back.
    // Sized only for a table with a primary key; read past step 3 only with keyBeside.
    std::vector<uint8_t> keyState(primary != 0 ? n : 0, kNoKeyStep);
    std::vector<const InsertCellPair*> keyCells(primary != 0 ? n : 0, nullptr);
    std::vector<Value*> keyValues;
    std::vector<uint32_t> keyRows;
    TagColumn* keyColumn = nullptr;
    TagColumn::CellKeys keyCellKeys;
    bool keyBeside = false;
    if (primary != 0) {
        const size_t slot = slots.SlotOf(primary);
        keyColumn = slot < slotCount ? slots.Column(slot) : nullptr;
        const bool usable = keyColumn && keyColumn->Values() && keyColumn->Values()->ReferenceLimit() == 1;
        for (size_t r = 0; r < n; ++r) {
            if (path[r] != kBulkRow) continue;
            keyState[r] = kKeyRefused;
            for (size_t i = rows.Begin(r); i < rows.End(r) && !keyCells[r]; ++i)
                if (rows.Cell(i).first == primary) keyCells[r] = &rows.Cell(i);
            if (keyCells[r] && HasValue(keyCells[r]->second) && usable) {
                keyValues.push_back(keyCells[r]->second);
                keyRows.push_back(static_cast<uint32_t>(r));
                keyState[r] = kKeyPending;
            }
        }
        keyBeside = keyValues.size() >= kBesideMinimum && LooksUnheld(keyColumn, keyValues);
        keyCellKeys = TagColumn::CellKeys{rowKey.get(), keyRows.data(), keyRows.size()};
        if (!keyBeside) {
            std::vector<uint8_t> outcome;
            if (!keyValues.empty()) AddColumnCells(keyColumn, &keyValues, keyCellKeys, threads, &outcome);
            for (size_t i = 0; i < keyRows.size(); ++i)
                keyState[keyRows[i]] = KeyOutcome(outcome[i]);
            valuesStored += RecordKeyStep(primary, keyState, keyCells, stats);
        }
        // Rows refused here get no other cell and no key; pending rows are decided in step 5.
        for (size_t r = 0; r < n; ++r) {
            if ((keyState[r] & kKeyStateMask) != kKeyRefused) continue;
            path[r] = kRefused;
            ok[r] = 0;
        }
        size_t kept = 0;
        for (size_t i = 0; i < newRows.size(); ++i) {
            if (path[newRows[i]] != kBulkRow) continue;
            newKeys[kept] = newKeys[i];
            newRows[kept++] = newRows[i];
        }
        newKeys.resize(kept);
        newRows.resize(kept);
    }

    // 4: the other cells, gathered by column in row order (counted per chunk first, so the
    // workers write to places of their own).
    std::vector<size_t> place(chunks * slotCount, 0);  // [chunk][slot]
    auto at = [&](size_t chunk, size_t slot) -> size_t& { return place[chunk * slotCount + slot]; };
    ForRowChunks(n, threads, [&](uint32_t first, uint32_t count) {
        const size_t chunk = first / kRowChunk;
        for (size_t r = first; r < size_t{first} + count; ++r) {
            if (path[r] != kBulkRow) continue;
            for (size_t i = rows.Begin(r); i < rows.End(r); ++i) {
                const size_t s = slotOfCell(i);
                if (s < slotCount) ++at(chunk, s);
            }
        }
    });
    std::vector<size_t> columnSize(slotCount, 0);
    for (size_t s = 0; s < slotCount; ++s) {
        for (size_t c = 0; c < chunks; ++c) {
            const size_t k = at(c, s);
            at(c, s) = columnSize[s];
            columnSize[s] += k;
        }
    }
    // Each cell's row, through which its key is read: the row keys are not copied per column.
    std::vector<std::vector<Value*>> columnValues(slotCount);
    std::vector<std::unique_ptr<uint32_t[]>> columnRows(slotCount);
    {
        // Made on the workers, a column each: the first touch of this much fresh memory costs
        // more than the filling.
        WorkQueue queue(static_cast<uint32_t>(slotCount), 1);
        RunWorkers(ThreadsForItems(n, kRowChunk, std::min<uint32_t>(threads, static_cast<uint32_t>(slotCount))),
                   [&](uint32_t) {
                       uint32_t s = 0, count = 0;
                       while (queue.TakeRange(&s, &count)) {
                           columnValues[s].resize(columnSize[s]);
                           // Written whole below: not zero-filled first.
                           columnRows[s].reset(new uint32_t[columnSize[s]]);
                       }
                   });
    }
    ForRowChunks(n, threads, [&](uint32_t first, uint32_t count) {
        const size_t chunk = first / kRowChunk;
        for (size_t r = first; r < size_t{first} + count; ++r) {
            if (path[r] != kBulkRow) continue;
            for (size_t i = rows.Begin(r); i < rows.End(r); ++i) {
                const size_t s = slotOfCell(i);
                if (s == kSkipCell) continue;
                const InsertCellPair& c = rows.Cell(i);
                if (s == slotCount) {
                    // A column that is not loaded refuses the cell; the row still goes in.
                    if (stats) stats->RecordRejectedCell(c.first, c.second);
                    ok[r] = 0;
                    continue;
                }
                const size_t p = at(chunk, s)++;
                columnValues[s][p] = c.second;
                columnRows[s][p] = static_cast<uint32_t>(r);
            }
        }
    });
    // 5: each column's bulk add and the new rows' keys as tasks of their own, side by side.
    // A big column's add also takes workers of its own (its chains are shared out among
    // them), so that the columns left at the end, the slowest, use the cores the quick ones
    // gave back; small batches, such as a load's, keep one worker per column. A key column
    // added here goes first; the others wait for it before they count, and the keys before
    // they start.
    std::vector<uint8_t> keyAdded(newKeys.size(), 0);
    const size_t keyParts = std::min<size_t>(threads, (newKeys.size() + kRowChunk - 1) / kRowChunk);
    std::vector<size_t> columnTasks;
    for (size_t s = 0; s < slotCount; ++s)
        if (!columnValues[s].empty()) columnTasks.push_back(s);
    // The columns with most cells first, the key parts last.
    std::stable_sort(columnTasks.begin(), columnTasks.end(),
                     [&](size_t a, size_t b) { return columnValues[a].size() > columnValues[b].size(); });
    const size_t keyTasks = keyBeside ? 1 : 0;
    std::vector<std::vector<size_t>> failedRows(slotCount);
    std::vector<uint64_t> storedBy(slotCount, 0);
    KeyStepLatch keyStep(!keyBeside);
    uint64_t keysStored = 0;
    const size_t tasks = keyTasks + columnTasks.size() + keyParts;
    const bool storedPod = pod_ && pod_->StorageKind() != PodStorageKinds::Memory;
    auto writeBehind = [&](size_t cells) { return storedPod && cells >= kWriteBehindCells; };
    WorkQueue taskQueue(static_cast<uint32_t>(tasks), 1);
    RunWorkers(static_cast<uint32_t>(std::min<size_t>(threads, tasks)), [&](uint32_t) {
        uint32_t task = 0, count = 0;
        std::vector<uint8_t> results;
        while (taskQueue.TakeRange(&task, &count)) {
            if (task < keyTasks) {
                AddColumnCells(keyColumn, &keyValues, keyCellKeys, ThreadsForItems(keyValues.size(), kColumnShare, threads),
                               &results);
                for (size_t i = 0; i < keyRows.size(); ++i) keyState[keyRows[i]] = KeyOutcome(results[i]);
                keysStored = RecordKeyStep(primary, keyState, keyCells, stats);
                keyStep.Finish();
                if (writeBehind(keyValues.size())) keyColumn->FlushObjects(false);
                continue;
            }
            task -= static_cast<uint32_t>(keyTasks);
            if (task >= columnTasks.size()) {
                keyStep.Wait();
                const size_t part = task - columnTasks.size();
                const size_t per = (newKeys.size() + keyParts - 1) / keyParts;
                const size_t from = std::min(newKeys.size(), part * per);
                const size_t to = std::min(newKeys.size(), (part + 1) * per);
                if (!keyBeside) {
                    AddKeysTwice(newKeys, from, to, &keyAdded);
                    continue;
                }
                std::vector<uint64_t> kept;
                std::vector<size_t> keptAt;
                for (size_t i = from; i < to; ++i) {
                    if (keyState[newRows[i]] == kKeyRefused) continue;
                    kept.push_back(newKeys[i]);
                    keptAt.push_back(i);
                }
                std::vector<uint8_t> added(kept.size(), 0);
                AddKeysTwice(kept, 0, kept.size(), &added);
                for (size_t i = 0; i < kept.size(); ++i) keyAdded[keptAt[i]] = added[i];
                continue;
            }
            const size_t s = columnTasks[task];
            const int32_t number = slots.Number(s);
            TagColumn* column = slots.Column(s);
            std::vector<Value*>& cells = columnValues[s];
            AddColumnCells(column, &cells, TagColumn::CellKeys{rowKey.get(), columnRows[s].get(), cells.size()},
                           ThreadsForItems(cells.size(), kColumnShare, threads), &results);
            keyStep.Wait();
            for (size_t i = 0; i < cells.size(); ++i) {
                const size_t r = columnRows[s][i];
                if (keyBeside && keyState[r] == kKeyRefused) {
                    // The row's key value was taken after all: the row gets none of its cells.
                    if (results[i] & TagColumn::kRowValueLinked) column->RemoveLink(rowKey[r], cells[i]);
                    continue;
                }
                if (results[i] & TagColumn::kRowValueLinked) {
                    ++storedBy[s];
                    if ((results[i] & TagColumn::kRowValueCut) && stats) stats->RecordCutText(number, cells[i]);
                    continue;
                }
                if (stats) stats->RecordRejectedCell(number, cells[i]);
                failedRows[s].push_back(r);
            }
            const bool writeNow = writeBehind(cells.size());  // before the cells are let go
            std::vector<Value*>().swap(cells);
            columnRows[s].reset();
            if (writeNow) column->FlushObjects(false);
        }
    });
    valuesStored += keysStored;
    for (size_t s = 0; s < slotCount; ++s) {
        valuesStored += storedBy[s];
        for (size_t r : failedRows[s]) ok[r] = 0;
    }
    if (stats) stats->valuesStored += valuesStored;
    uint32_t rowsAdded = 0;
    {
        std::lock_guard<std::mutex> guard(keyMutex_);
        // Grown once for a big batch, still doubling for many small ones.
        if (rowKeys_.capacity() < rowKeys_.size() + newKeys.size())
            rowKeys_.reserve(std::max(rowKeys_.size() + newKeys.size(), rowKeys_.capacity() * 2));
        for (size_t i = 0; i < newKeys.size(); ++i) {
            if (keyAdded[i]) NoteRowKey(newKeys[i]);
        }
    }
    for (size_t i = 0; i < newKeys.size(); ++i) {
        if (keyBeside && keyState[newRows[i]] == kKeyRefused) {
            path[newRows[i]] = kRefused;
            ok[newRows[i]] = 0;
            continue;
        }
        ++rowsAdded;
        if (keyAdded[i]) {
            if (keys) (*keys)[newRows[i]] = newKeys[i];
        } else {
            ok[newRows[i]] = 0;
            if (stats) stats->AddRefusedKey(newKeys[i]);
        }
    }
    if (stats) stats->rowsAdded += rowsAdded;

    // 6: the rows that take the one-row path.
    std::vector<size_t> oneRows;
    for (size_t r = 0; r < n; ++r)
        if (path[r] == kOneRow) oneRows.push_back(r);
    ForRowChunks(oneRows.size(), ThreadsForItems(oneRows.size(), kRowChunk), [&](uint32_t first, uint32_t count) {
        std::vector<InsertCellPair> cells;
        for (uint32_t i = first; i < first + count; ++i) {
            const size_t r = oneRows[i];
            cells.assign(rows.Cells().begin() + static_cast<std::ptrdiff_t>(rows.Begin(r)),
                         rows.Cells().begin() + static_cast<std::ptrdiff_t>(rows.End(r)));
            uint64_t key = 0;
            ok[r] = InsertRow(&key, cells, context, nullptr) ? 1 : 0;
            if (keys) (*keys)[r] = key;
        }
    });

    uint32_t answer = 0;
    for (uint8_t o : ok) answer += o;
    return answer;
}

}  // namespace Database
