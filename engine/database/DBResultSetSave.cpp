// Saving a result set's rows, or the cells selected in its view, into a table.

#include <algorithm>
#include <utility>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
constexpr uint32_t kRowChunk = 1000;

// Brings the cells of one row together, which both the row count and the insert loop depend on:
// (2,1), (1,3), (1,0) become (1,0), (1,3), (2,1), written as row, column.
bool ByRowThenColumn(const CellPosition& a, const CellPosition& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

// One entry per target column, in its order, before the first row goes in.
void AddStatColumns(RowInsertContext* context, const DBTable& target) {
    TableInsertStats* stats = context ? context->stats.get() : nullptr;
    if (!stats) return;
    for (uint32_t number : target.ColumnOrder())
        stats->AddColumn(static_cast<int32_t>(number), target.GetColumnName(number), target.GetColumnTypeName(number));
}

}  // namespace

// Appends to the table named by tableId, or creates one and stores its id there when it is 0. The
// source is read through once, the target opened or created, a key range reserved and the rows
// copied; then both sides are checked for reads that failed on the way, and if there were any the
// save is undone.
bool DBResultSet::SaveToTable(uint64_t* tableId, const std::string& name, RowInsertContext* context,
                              const std::vector<int>& columns, uint32_t* count,
                              const std::vector<CellPosition>* cells, Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    if (!pod_ || !tableId) return false;
    // Read first: a copy that finds a block unread has a table to take back, which may not
    // read either.
    if (Platform::Status why = UnreadCells(); !why.IsOk()) {
        if (failure) *failure = why;
        return false;
    }
    std::vector<CellPosition> selected;
    if (cells) selected = *cells;
    std::shared_ptr<DBTable> target;
    const bool newTable = *tableId == 0;
    if (!newTable) {
        // The live instance when another holder has it open: rows land where it sees them.
        Platform::Status why;
        target = std::dynamic_pointer_cast<DBTable>(pod_->GetDBTable(*tableId, false, &why));
        if (!target || !target->TableObject()) {
            if (failure) *failure = why;
            return false;
        }
        AddStatColumns(context, *target);
        // Loaded before the marks are taken, because MarksOf sees loaded columns only and a later
        // one would go unchecked.
        if (!target->LoadColumns(std::vector<uint32_t>(columns.begin(), columns.end()))) {
            // A load can fall short without a recorded failure. The save then goes on, and
            // CopyColumnsWorker passes over a column the target cannot supply.
            if (failure) *failure = target->UnloadedColumnFailure();
            if (!target->UnloadedColumnFailure().IsOk()) return false;
        }
    } else {
        std::vector<ColumnRecord> records;
        if (!selected.empty()) {
            std::vector<uint16_t> positions;
            // With selected cells the new table gets the columns those cells lie in, each once and
            // in the set's order; the columns argument plays no part.
            for (const CellPosition& c : selected) positions.push_back(c.column);
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            for (uint16_t p : positions)
                if (p < columns_.size()) records.push_back(columns_[p].record);
        } else {
            for (const SetColumn& c : columns_) {
                const int number = static_cast<int>(c.record.number);
                if (columns.empty() || std::find(columns.begin(), columns.end(), number) != columns.end())
                    records.push_back(c.record);
            }
        }
        target = std::dynamic_pointer_cast<DBTable>(
            pod_->CreateDBTable(name, records, TableSizeClasses::Large, nullptr));
        if (!target) return false;
        *tableId = target->TableObjectId();
        AddStatColumns(context, *target);
    }
    std::sort(selected.begin(), selected.end(), ByRowThenColumn);

    // The keys are reserved whole, so a concurrent insert into the same table cannot take
    // one of them between the rows.
    uint64_t rows = rowKeys_.size();
    if (!selected.empty()) {
        rows = 0;
        // Each distinct row takes one key, so cells in rows 4, 4 and 7 reserve two. This relies on
        // the sort above. A row whose cells hold no values uses no key, so fewer may be needed but
        // not more.
        for (size_t i = 0; i < selected.size(); ++i)
            if (i == 0 || selected[i].row != selected[i - 1].row) ++rows;
    }
    const uint64_t firstKey = target->ReserveRowKeys(rows);
    // Keys end below the sentinel: rows past it would take keys the target's rows hold.
    if (rows > kSentinelKey - firstKey) return false;
    // Both sides are marked before the first row is written, since a failed read on either one
    // makes the copy incomplete.
    const ReadMarks sourceMarks = TakeReadMarks();
    const ReadMarks targetMarks = MarksOf(*target);
    const bool saved = SaveRowsToTable(target, firstKey, context, columns, count,
                                       selected.empty() ? nullptr : &selected, newTable);
    // Checked whatever saved says: a copy that ran to its end may still have missed cells. A
    // source failure is reported ahead of one in the target.
    Platform::Status why = ReadFailureSince(sourceMarks);
    if (why.IsOk()) why = ReadFailureSince(targetMarks);
    if (why.IsOk()) return saved;
    // Cells that did not read would be saved as missing: the rows go again.
    TakeBackSave(std::move(target), tableId, newTable, firstKey, rows);
    if (count) *count = 0;
    if (failure) *failure = why;
    return false;
}

// Reads the rows' values in the set's columns and throws them away, just to bring out read
// failures before anything is written. The keys are sorted in a copy, so the order of the rows
// shown is untouched. With 10000 keys the blocks are 4096, 4096 and 1808, which bounds the values
// held at once.
Platform::Status DBResultSet::UnreadCells() const {
    constexpr size_t kChunk = 4096;
    std::vector<uint64_t> keys = rowKeys_;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::unique_ptr<Value>> values(std::min(kChunk, keys.size()));
    for (const SetColumn& c : columns_) {
        if (!c.column) continue;
        const TagColumn::ReadMark mark = c.column->TakeReadMark();
        for (size_t at = 0; at < keys.size(); at += kChunk) {
            const size_t n = std::min(kChunk, keys.size() - at);
            c.column->GetValuesOfKeys(keys.data() + at, n, values.data(), nullptr);
            // The same slots serve the next block and the next column, so they are emptied to keep
            // old values from lingering there.
            for (size_t i = 0; i < n; ++i) values[i].reset();
            if (Platform::Status why = c.column->ReadFailureSince(mark); !why.IsOk()) return why;
        }
    }
    return Platform::Status();
}

// The counterpart of TakeReadMarks for another table, limited to the columns it has loaded. The
// pointers are borrowed, so the table has to stay alive until the marks are checked.
DBResultSet::ReadMarks DBResultSet::MarksOf(const DBTable& table) {
    ReadMarks marks;
    std::vector<TagColumn*> loaded;
    table.GetLoadedColumnsInOrder(&loaded);
    for (TagColumn* c : loaded) {
        const TagColumn::ReadMark mark = c->TakeReadMark();
        marks.columns.push_back({c, mark.links, mark.values});
    }
    return marks;
}

// A new table is deleted whole and its id set back to 0. An existing one loses just the reserved
// range, from firstKey to firstKey + rows - 1, and keeps its earlier rows.
void DBResultSet::TakeBackSave(std::shared_ptr<DBTable> target, uint64_t* tableId, bool newTable, uint64_t firstKey,
                               uint64_t rows) {
    if (newTable) {
        // The caller's reference was moved in here and is let go first, so this call does not hold
        // the table while it is being deleted.
        target.reset();
        pod_->DeleteVorlet(*tableId, true);
        *tableId = 0;
        return;
    }
    // Key by key, without the check DeleteKeys makes first: the rows were just written, and
    // their blocks are in memory even when the medium reads nothing.
    for (uint64_t i = 0; i < rows; ++i) target->DeleteKey(firstKey + i, true);
    target->Flush(false);
}

// Collects one cell of a row: values owns what was read and cells points to it, so both must be
// kept until the row is inserted and then cleared together. Growing values moves the owners, not
// the objects pointed to. False means the key has two or more values, which tells the caller to
// flag the target column as multi-valued.
bool DBResultSet::AppendCells(TagColumn* column, int number, uint64_t key, std::vector<std::unique_ptr<Value>>* values,
                              std::vector<std::pair<int32_t, Value*>>* cells) const {
    if (!column) return true;
    // The vectors already hold the row's earlier columns; only entries from here on become new
    // cells. They also lose their source row keys, which mean nothing in the target.
    const size_t before = values->size();
    bool single = true;
    if (column->CountValuesOfKey(key) >= 2) {
        column->GetValuesOfKey(key, *values);
        single = false;
    } else if (std::unique_ptr<Value> v = column->GetValue(key)) {
        values->push_back(std::move(v));
    }
    for (size_t i = before; i < values->size(); ++i) {
        (*values)[i]->MutableKeys().clear();
        cells->emplace_back(number, (*values)[i].get());
    }
    return single;
}

// Works in one of three ways: selected cells row by row, whole rows through InsertRow when the
// target has a primary key, or else column by column. What count gains differs accordingly: cells,
// rows inserted, or the number the column copies report.
bool DBResultSet::SaveRowsToTable(std::shared_ptr<DBTable> target, uint64_t firstKey, RowInsertContext* context,
                                  const std::vector<int>& columns, uint32_t* count,
                                  const std::vector<CellPosition>* cells, bool newTable) {
    if (!target) return false;
    // Stands in for a null count, so the branches and workers can add to it without a test.
    uint32_t local = 0;
    if (!count) count = &local;
    ActivityScope activity(pod_, "SaveToTable", kActivityEvent);

    if (cells && !cells->empty()) {
        std::vector<std::unique_ptr<Value>> values;
        std::vector<InsertCellPair> pairs;
        uint64_t key = firstKey;
        // Closes the current row. A row without cells takes no key, so the keys used run on from
        // firstKey without gaps. The pairs point into values and are cleared first.
        auto insert = [&] {
            if (pairs.empty()) return;
            uint64_t k = key++;
            target->InsertRow(&k, pairs, context, nullptr);
            *count += static_cast<uint32_t>(pairs.size());
            pairs.clear();
            values.clear();
        };
        uint32_t lastRow = 0;
        for (size_t i = 0; i < cells->size(); ++i) {
            const CellPosition& cell = (*cells)[i];
            // A change of row writes out the row before it; the last row has no successor and is
            // written by the call after the loop.
            if (i != 0 && cell.row != lastRow) insert();
            lastRow = cell.row;
            // Positions outside the set are skipped only after lastRow is updated, so the next
            // change of row is still noticed.
            if (cell.row >= rowKeys_.size() || cell.column >= columns_.size()) continue;
            const SetColumn& c = columns_[cell.column];
            const int number = static_cast<int>(c.record.number);
            if (!AppendCells(c.column.get(), number, rowKeys_[cell.row], &values, &pairs))
                target->SetColumnMultiValued(number);
        }
        insert();
        target->Flush(false);
        return true;
    }

    const uint32_t n = RowCount();
    // With a primary key each row goes through InsertRow, which can turn down a single row. The
    // key reserved for such a row stays unused.
    if (target->PrimaryKeyColumn() != 0) {
        std::vector<int> numbers = columns;
        if (numbers.empty())
            for (const SetColumn& c : columns_) numbers.push_back(static_cast<int>(c.record.number));
        // Rows and their keys are taken as one range, so row i always gets key firstKey + i.
        WorkQueue queue(n, kRowChunk);
        RunWorkers(ThreadsForItems(n, kRowChunk),
                   [&](uint32_t) { InsertRowsWorker(&queue, target.get(), firstKey, &numbers, context, count); });
    } else {
        std::vector<uint64_t> positions;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const int number = static_cast<int>(columns_[i].record.number);
            if (columns.empty() || std::find(columns.begin(), columns.end(), number) != columns.end())
                positions.push_back(i);
        }
        const uint32_t before = *count;
        WorkQueue queue = WorkQueue::FromIdCopy(positions);
        // No more workers than columns, and at least one: 3 columns with 8 worker threads give 3.
        const uint32_t threads =
            std::max<uint32_t>(1, std::min<uint32_t>(WorkerThreadCount(), static_cast<uint32_t>(positions.size())));
        // Row i gets firstKey + i, the same numbering the column copies derive from firstKey, so
        // the key list and the cells agree.
        std::vector<uint64_t> keys(n);
        for (uint32_t i = 0; i < n; ++i) keys[i] = firstKey + i;
        // The new rows' keys go into the key list beside the column copies, as a batch
        // insert does: neither waits for the other.
        RunWorkers(2, [&](uint32_t task) {
            if (task == 0) {
                target->AddKeys(keys);
            } else {
                RunWorkers(threads,
                           [&](uint32_t) { CopyColumnsWorker(&queue, target.get(), firstKey, newTable, count); });
            }
        });
        // The column copies are not given the context as InsertRow is, so its statistics are added
        // here. Subtracting before leaves out whatever count held on entry.
        if (context && context->stats) {
            context->stats->valuesStored += *count - before;
            context->stats->rowsAdded += n;
        }
    }
    target->Flush(false);
    return true;
}

// Takes ranges of rows and derives each key from the row's position, so the result does not depend
// on which worker gets a range. Each worker has its own buffers; the shared count is raised once
// per range, under the lock, by the rows InsertRow accepted.
void DBResultSet::InsertRowsWorker(WorkQueue* queue, DBTable* target, uint64_t firstKey,
                                   const std::vector<int>* columns, RowInsertContext* context, uint32_t* count) {
    std::vector<std::unique_ptr<Value>> values;
    std::vector<InsertCellPair> pairs;
    uint32_t first = 0;
    uint32_t n = 0;
    while (queue->TakeRange(&first, &n)) {
        uint32_t inserted = 0;
        for (uint32_t i = first; i < first + n; ++i) {
            for (int number : *columns) {
                const SetColumn* c = Find(number);
                if (c && !AppendCells(c->column.get(), number, rowKeys_[i], &values, &pairs)) {
                    // One worker at a time rewrites a column's links header.
                    std::lock_guard<std::mutex> guard(statsMutex_);
                    target->SetColumnMultiValued(number);
                }
            }
            uint64_t key = firstKey + i;
            if (target->InsertRow(&key, pairs, context, nullptr)) ++inserted;
            pairs.clear();
            values.clear();
        }
        std::lock_guard<std::mutex> guard(statsMutex_);
        *count += inserted;
    }
}

// Takes column positions from the queue, where each stands once, and copies each column whole for
// all the rows. Reads and copies run without the lock, which guards only the shared count.
void DBResultSet::CopyColumnsWorker(WorkQueue* queue, DBTable* target, uint64_t firstKey, bool newTable,
                                    uint32_t* count) {
    std::vector<uint64_t> chunk;
    while (queue->TakeChunk(chunk)) {
        for (uint64_t position : chunk) {
            const SetColumn& source = columns_[position];
            TagColumn* column = target->LoadColumn(source.record.number);
            if (!column) continue;
            // A new table's columns hold no rows yet, which is the case the first call is for;
            // columns of an existing table are added to.
            const uint32_t copied = newTable ? source.column->CopyRowsToNewColumn(column, rowKeys_, firstKey)
                                             : source.column->CopyRowsTo(column, rowKeys_, firstKey);
            if (source.column->IsMultiValued() != column->IsMultiValued())
                column->SetMultiValued(source.column->IsMultiValued());
            // Written out here, beside the columns still being copied, rather than one
            // column after another in the table's closing flush.
            column->FlushObjects(false);
            std::lock_guard<std::mutex> guard(statsMutex_);
            *count += copied;
        }
    }
}

}  // namespace Database
