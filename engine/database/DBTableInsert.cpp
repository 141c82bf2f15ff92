// Row insertion: keys, cells, the primary key and its conflict options.

#include <algorithm>

#include "engine/database/DBTable.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"

namespace Database {

namespace {

bool UsableRowKey(uint64_t key) { return key != 0 && key != kSentinelKey; }

bool HasValue(const Value* v) { return v && !v->IsNull(); }

}  // namespace

// One row on its way in.
struct DBTable::RowWork {
    uint64_t key = 0;
    bool isNew = false;
    int32_t primaryKey = 0;
    const std::vector<InsertCellPair>* cells = nullptr;
    TableInsertStats* stats = nullptr;
    bool stopOnFailure = false;  // a reject table takes the row whole
    bool ok = true;
    bool refused = false;  // refused before any cell was stored: the table stays as it was
    uint32_t cellsStored = 0;
    uint32_t cellsRefused = 0;
    std::vector<InsertCellPair> stored;  // what was stored, taken back from a row that cannot be whole

    void Stored(const InsertCellPair& cell) {
        ++cellsStored;
        if (stats) ++stats->valuesStored;
        stored.push_back(cell);
    }
    void Rejected(const InsertCellPair& cell) {
        ++cellsRefused;
        if (stats) stats->RecordRejectedCell(cell.first, cell.second);
    }
    void RowRejected() {
        if (stats) ++stats->rowsRejected;
        ok = false;
        refused = true;
    }
};

uint64_t DBTable::NextRowKey() { return NextRowKeys(1); }

bool DBTable::AddKey(uint64_t key) {
    if (!AddKeyToList(key)) return false;
    std::lock_guard<std::mutex> guard(keyMutex_);
    NoteRowKey(key);
    return true;
}

void DBTable::SetColumnMultiValued(int32_t number) {
    TagColumn* column = FindColumn(static_cast<uint32_t>(number));
    if (column && !column->IsMultiValued()) column->SetMultiValued(true);
}

std::mutex& DBTable::RowStripeOf(Value& keyValue) {
    // Both hash bytes file a value in the values store, so equal values share them.
    const size_t h = (size_t{keyValue.ComputeHash()} << 8) | keyValue.SecondHash();
    return rowStripes_[h % kRowStripes];
}

bool DBTable::InsertCell(uint64_t key, const InsertCellPair& cell, bool skipExistingLinks, TableInsertStats* stats) {
    if (!UsableRowKey(key) || !HasValue(cell.second)) return false;
    TagColumn* column = FindColumn(static_cast<uint32_t>(cell.first));
    if (!column) return false;
    Value* v = cell.second;
    v->MutableKeys().assign(1, key);
    bool cut = false;
    const bool added = column->AddValue(v, skipExistingLinks, false, &cut);
    if (cut && added && stats) stats->RecordCutText(cell.first, v);
    return added;
}

bool DBTable::StoreOtherCells(RowWork& row, bool fillBlanks, bool newLevels) {
    // Values of each column this row has so far, by column number: a column named again
    // after other columns ("name=..." fields) is the same column, not a new one.
    std::vector<std::pair<int32_t, uint32_t>> counts;
    for (const InsertCellPair& cell : *row.cells) {
        if (cell.first == 0 || !HasValue(cell.second)) continue;
        if (row.primaryKey != 0 && cell.first == row.primaryKey) continue;
        if (fillBlanks) {
            TagColumn* column = FindColumn(static_cast<uint32_t>(cell.first));
            if (column && column->CountValuesOfKey(row.key) != 0) continue;
        }
        bool skip = false;
        // Cells come mostly in column order: the search usually ends at the back.
        auto at = std::lower_bound(counts.begin(), counts.end(), cell.first,
                                   [](const std::pair<int32_t, uint32_t>& e, int32_t c) { return e.first < c; });
        if (at == counts.end() || at->first != cell.first) {
            uint32_t had = 0;
            if (newLevels) {
                TagColumn* column = FindColumn(static_cast<uint32_t>(cell.first));
                had = column ? column->CountValuesOfKey(row.key) : 0;
            }
            at = counts.insert(at, {cell.first, had});
            skip = newLevels;
        } else {
            skip = newLevels || at->second != 0;
        }
        uint32_t& n = at->second;
        bool stored = false;
        try {
            stored = InsertCell(row.key, cell, skip, row.stats);
        } catch (...) {
            stored = false;  // the cell is passed over, and the row reports it
        }
        if (stored) {
            if (++n > 1) SetColumnMultiValued(cell.first);
            row.Stored(cell);
            continue;
        }
        row.Rejected(cell);
        row.ok = false;
        if (row.stopOnFailure) return false;
    }
    return row.ok;
}

void DBTable::CounterStep(RowWork& row, int32_t counterColumn) {
    TagColumn* column = FindColumn(static_cast<uint32_t>(counterColumn));
    if (!column || !IsNumericType(column->ValueType())) return;
    const DataType type = column->ValueType();
    std::unique_ptr<Value> old = column->GetValue(row.key);
    if (old) {
        old->MutableKeys().assign(1, row.key);
        Value raised(*old);
        raised.MutableKeys().assign(1, row.key);
        raised.Add(Value::FromText("1", type));
        if (column->ReplaceValue(old.get(), &raised) && row.stats) ++row.stats->valuesStored;
        return;
    }
    Value two = Value::FromText("2", type);
    two.MutableKeys().assign(1, row.key);
    if (column->AddValue(&two, false, false) && row.stats) ++row.stats->valuesStored;
}

uint64_t DBTable::FindRowHolding(TagColumn* column, const Value& keyValue) {
    if (!column || !column->Values() || !column->Links()) return 0;
    if (!column->Values()->Usable() || !column->Links()->EnsureLoaded()) return 0;
    // The value's own locator may come from another column, so it is looked up here.
    Value probe(keyValue);
    probe.SetOp(CompareOp::Equals);
    probe.SetNegate(false);
    probe.SetLocator(0);
    uint64_t locator = 0;
    if (!column->Values()->Values()->FindFirstValue(&probe, &locator)) return 0;
    return column->Links()->Links()->FindKeyForValue(&locator);
}

bool DBTable::AddKeyValue(TagColumn* column, Value* keyValue) {
    try {
        return column && column->AddUniqueValue(keyValue);
    } catch (...) {
        return false;  // refused like a taken value; nothing reaches the caller
    }
}

bool DBTable::InsertRow(uint64_t* key, const std::vector<InsertCellPair>& cells, RowInsertContext* context,
                        std::shared_ptr<DBTable> rejectTable, bool* newRow, Platform::Status* failure) {
    if (newRow) *newRow = false;
    if (failure) *failure = Platform::Status();
    if (cells.empty()) return true;
    std::vector<std::pair<TagColumn*, TagColumn::ReadMark>> marks;
    for (const InsertCellPair& cell : cells) {
        if (TagColumn* column = cell.first > 0 ? FindColumn(static_cast<uint32_t>(cell.first)) : nullptr)
            marks.emplace_back(column, column->TakeReadMark());
    }
    RowWork row;
    row.cells = &cells;
    row.stats = context ? context->stats.get() : nullptr;
    row.stopOnFailure = rejectTable != nullptr;
    row.primaryKey = PrimaryKeyColumn();
    const int32_t conflict = context ? context->conflict : InsertConflict::Reject;

    const uint64_t given = key ? *key : 0;
    if (given == 0) {
        row.key = NextRowKey();
        row.isNew = true;
    } else {
        row.key = given;
        row.isNew = !keyList_ || !keyList_->HasMember(given);
    }
    if (!UsableRowKey(row.key)) {
        row.RowRejected();
        return false;
    }

    // Rows with equal primary-key values run one after the other from the uniqueness test
    // to their key, so a losing row sees the winner whole (counter, blanks, levels).
    std::unique_lock<std::mutex> rowLock;
    bool finished = false;  // the conflict option ended the row
    if (row.primaryKey != 0) {
        auto keyCell = std::find_if(cells.begin(), cells.end(),
                                    [&](const InsertCellPair& c) { return c.first == row.primaryKey; });
        if (keyCell == cells.end()) {
            row.RowRejected();
        } else if (!HasValue(keyCell->second)) {
            row.Rejected(*keyCell);
            row.RowRejected();
        } else {
            Value* keyValue = keyCell->second;
            // Cut before the stripe is chosen: the store keeps only what remains.
            const bool cut = Vorlet::CutTextForStore(keyValue);
            rowLock = std::unique_lock<std::mutex>(RowStripeOf(*keyValue));
            TagColumn* column = FindColumn(static_cast<uint32_t>(row.primaryKey));
            // A row that exists keeps the one primary-key value it has.
            uint64_t holder = 0;
            bool keepsOther = false;
            if (!row.isNew && column && column->CountValuesOfKey(row.key) != 0) {
                holder = FindRowHolding(column, *keyValue);
                keepsOther = holder != row.key;
            }
            keyValue->MutableKeys().assign(1, row.key);
            if (keepsOther) {
                row.Rejected(*keyCell);
                row.RowRejected();
            } else if (holder == 0 && AddKeyValue(column, keyValue)) {
                if (cut && row.stats) row.stats->RecordCutText(keyCell->first, keyValue);
                row.Stored(*keyCell);
                StoreOtherCells(row, false, false);
            } else if (conflict == InsertConflict::Reject) {
                row.Rejected(*keyCell);
                row.RowRejected();
            } else {
                if (holder == 0) holder = FindRowHolding(column, *keyValue);
                if (!UsableRowKey(holder)) {
                    // No row holds it (refused for another reason): nothing may go under key 0.
                    row.Rejected(*keyCell);
                    row.RowRejected();
                } else {
                    row.key = holder;
                    row.isNew = false;
                    if (conflict == InsertConflict::FillBlanks) {
                        StoreOtherCells(row, true, false);
                    } else if (conflict == InsertConflict::NewLevels) {
                        StoreOtherCells(row, false, true);
                    } else {
                        if (conflict == InsertConflict::Counter) {
                            try {
                                CounterStep(row, context->counterColumn);
                            } catch (...) {
                                // The counter stays as it was; the row still counts as stored.
                            }
                        }
                        finished = true;
                    }
                }
            }
        }
    } else {
        StoreOtherCells(row, false, false);
    }
    if (finished) return true;

    // A cell refused because a block did not read was never judged: the new row takes back
    // what it stored and gets no key.
    Platform::Status unread;
    for (const auto& [column, mark] : marks)
        if (unread.IsOk()) unread = column->ReadFailureSince(mark);
    if (!row.ok && !unread.IsOk()) {
        if (failure) *failure = unread;
        if (row.isNew) {
            for (const InsertCellPair& cell : row.stored)
                if (TagColumn* column = FindColumn(static_cast<uint32_t>(cell.first))) column->RemoveLink(row.key, cell.second);
            row.refused = true;
        }
    }

    // A row going to the reject table stopped at its first refused cell, so how many it
    // stored says only where that cell stood; it gets no key either way.
    const bool toRejectTable = row.stopOnFailure && !row.ok;
    // A new row whose every cell was refused (columns not loaded, values the columns do not
    // take) stored nothing: it is refused as a whole, or it would be a row without cells.
    if (row.isNew && !row.refused && !toRejectTable && row.cellsStored == 0 && row.cellsRefused != 0)
        row.RowRejected();
    // A refused row, or one going to the reject table, gets no key.
    if (row.isNew && !row.refused && !toRejectTable) {
        if (row.stats) ++row.stats->rowsAdded;
        bool added = AddKey(row.key);
        if (!added) {
            ++TagColumn::valueAddRetryCount;
            added = AddKey(row.key);
        }
        if (added) {
            if (key) *key = row.key;
            if (newRow) *newRow = true;
        } else {
            if (row.stats) row.stats->AddRefusedKey(row.key);
            row.ok = false;
        }
    }
    if (rowLock.owns_lock()) rowLock.unlock();

    if (!row.ok && rejectTable) {
        for (const InsertCellPair& cell : row.stored) {
            if (TagColumn* column = FindColumn(static_cast<uint32_t>(cell.first))) column->RemoveLink(row.key, cell.second);
        }
        RowInsertContext rejectContext;
        rejectContext.stats = std::make_unique<TableInsertStats>();
        uint64_t rejectKey = 0;
        rejectTable->InsertRow(&rejectKey, cells, &rejectContext, nullptr);
    }
    return row.ok;
}

}  // namespace Database
