#pragma once
// An in-memory view over one table: row keys in display order and the columns shown for
// them. The table's columns are shared with the table and every other set over it;
// temporary columns belong to the sets that hold them (shared-owned, so a child set made
// from this one keeps them alive after this set is gone). Nothing of a set is stored.
//
// Every lookup by column number is a linear search; an unknown number, or a row position
// at or past the row count, gives 0, false, an empty text or null, never an error.
//
// Threads: a set is used from one thread at a time; only the workers of its own
// operations run on it in parallel (the dictionary IN list shares matchMutex_). Sets over
// one table may live on different threads: the table's column objects carry their own
// locks, the sort cache they share included (making, sorting and dropping a set touch it).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/database/CellPosition.h"
#include "engine/platform/Status.h"
#include "engine/database/RowInsertContext.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"

class DBQuery;
struct ExportOptions;
class Pod;
class TagColumn;
struct TransformationSpec;
class WorkQueue;
namespace Platform {
class Env;
}  // namespace Platform

namespace Database {

class DBTable;
struct CellPosition;
enum class ExportFileMode;
struct ExportColumn;
struct ExportProgress;
struct GatheredRow;

class DBResultSet {
public:
    // Over a table (null: a set without one). The table loads the listed columns (every
    // column for an empty list). Rows and columns start empty.
    DBResultSet(const std::vector<uint32_t>& columnNumbers, std::shared_ptr<DBTable> table);
    // A child: the parent's table, name and columns (the same column objects, temporary
    // ones included). With intersect the rows are the given keys that are rows of the
    // parent, in the given order (a key listed twice stays twice); without, the keys as
    // given. Every column's sort state is cleared.
    DBResultSet(DBResultSet* parent, const std::vector<uint64_t>* keys, bool intersect);
    // Clears the sort state of every column and releases this set's hold on the table and
    // on its temporary columns.
    ~DBResultSet();
    DBResultSet(const DBResultSet&) = delete;
    DBResultSet& operator=(const DBResultSet&) = delete;

    // ---- naming, formats, place
    void SetName(const std::string& name) { name_ = name; }
    const std::string& Name() const { return name_; }
    void SetPod(Pod* pod) { pod_ = pod; }
    Pod* GetPod() const { return pod_; }
    void SetNumberFormat(const NumberFormat& format);
    // Null until a format is set.
    const NumberFormat* GetNumberFormat() const { return numberFormat_.get(); }
    void SetDateTimeFormat(const std::string& format) { dateTimeFormat_ = format; }
    const std::string& DateTimeFormat() const { return dateTimeFormat_; }
    // "DATETIME format: " + the format (when set), then "\nNumber format: " + the number
    // format's sample (when set).
    void GetFormatsText(std::string* out) const;
    // 1 without a parent, else one more than the parent's.
    int GetDepth() const;
    DBResultSet* Parent() const { return parent_; }
    const std::shared_ptr<DBTable>& Table() const { return table_; }
    bool HoldsWholeTable() const { return holdsWholeTable_; }
    bool AnyMultiValued() const { return anyMultiValued_; }
    bool Changed() const { return changed_; }
    // Marks this set and every ancestor changed.
    void MarkChanged();

    // ---- rows
    const std::vector<uint64_t>& RowKeys() const { return rowKeys_; }
    uint32_t RowCount() const { return static_cast<uint32_t>(rowKeys_.size()); }

    // ---- columns
    uint16_t ColumnCount() const { return static_cast<uint16_t>(columns_.size()); }
    // The records, in display order.
    std::vector<ColumnRecord> ColumnRecords() const;
    int GetColumnNumber(uint16_t position) const;
    TagColumn* FindColumn(int number) const;
    // Appends the table's loaded column of that number together with the table's record of
    // it (both or neither); false when the table has not loaded it.
    bool AddTableColumn(int number);
    void GetColumnName(std::string* out, int number) const;
    DataType GetColumnType(int number) const;
    // From this set only; the table keeps its column.
    void RemoveColumn(int number);
    void ClearSortState();
    // Takes a column the caller made: numbered (see CreateTempColumn), named and appended.
    // 0, with the column destroyed, for a null column or a name the set has already
    // (ASCII case ignored).
    int AddTempColumn(std::unique_ptr<TagColumn> column, const std::string& name);
    // A new in-memory column from the id word (its number replaced) and name; its number,
    // 0 for a taken name. The first temporary column takes the table's next column number
    // (1 without a table), each further one the number after the last.
    int CreateTempColumn(ColumnId id, const std::string& name);
    // A temporary column, filled from the request's source column (only the rows meeting its
    // condition, when that names a column of the set), values converted to the new type.
    int AddColumn(NewColumnSpec& spec);

    // ---- values (the caller owns every Value handed out)
    bool ColumnHasValues(int number) const;
    // Distinct values over the rows; only the first value of a multi-valued row counts.
    uint32_t CountUniqueValues(int number) const;
    // Every value of the column over the whole table; with keys, each value then carries
    // the keys of this set's rows linked to it and values without such rows are dropped.
    // A block of the column that could not be read back leaves out as it was, with
    // *failure (may be null) saying why; Ok otherwise.
    void GetColumnValues(int number, std::vector<std::unique_ptr<Value>>* out, bool withKeys,
                         Platform::Status* failure = nullptr) const;
    void FilterValuesToRows(int number, std::vector<std::unique_ptr<Value>>* values) const;
    // A value without keys goes to every row of the set. The column's own value is replaced.
    bool AddValue(int number, Value* value, bool trackMultiple);
    // The value goes to the set's rows without a value in the column; the rows filled, 0
    // for a value of another data type.
    uint32_t FillNulls(int number, Value* value);
    // 1 when replaced (the set and its ancestors are then marked changed), else 0.
    int ReplaceValue(int number, Value* old, Value* replacement);
    uint16_t CountValuesAt(int number, uint32_t row) const;
    // A cell's value(s). With failure given, a cell whose column could not be read back
    // answers null (0, out as it was) and *failure says why: an empty cell is then Ok.
    std::unique_ptr<Value> GetValueAt(int number, uint32_t row, Platform::Status* failure = nullptr) const;
    uint32_t GetValuesAt(int number, uint32_t row, std::vector<std::unique_ptr<Value>>* out,
                         Platform::Status* failure = nullptr) const;
    uint32_t GetValuesForKey(int number, uint64_t key, std::vector<std::unique_ptr<Value>>* out,
                             Platform::Status* failure = nullptr) const;
    // Empty for an unknown row or column or a row without value. DATETIME in the column's
    // own format (else the set's), other types with the column's number format (else the
    // set's, else plain).
    void GetValueTextAt(std::string* out, int number, uint32_t row) const;
    // The text GetValueTextAt gives for v, a value of the column (empty for a column the
    // set lacks).
    void GetValueText(std::string* out, int number, const Value& v) const;
    // One row of a window read: the value GetValueAt gives and, when asked, the number of
    // the cell's values in full (the links' count, not the 16-bit CountValuesAt; that one
    // where the links cannot be read).
    struct RowCell {
        std::unique_ptr<Value> value;
        uint32_t valueCount = 0;
    };
    // The cells of count rows from firstRow in the column, read together: a window's keys
    // are looked up in one pass and its values block by block, far cheaper than a lookup
    // per cell. out gets one cell per row asked for; rows past the end and an unknown
    // column give empty cells. Answers the rows read.
    uint32_t GetRowCells(int number, uint32_t firstRow, uint32_t count, bool withCounts,
                         std::vector<RowCell>* out) const;
    // out[i]: the text GetValueText gives for cells[i]'s value (empty without one). The
    // dates of a window share one formatter, which asks Qt for the zone once per span of
    // hours instead of once per value.
    void GetValueTexts(int number, const std::vector<RowCell>& cells, std::vector<std::string>* out) const;
    // The value's keys become the rows linked to it: this set's rows only, or the table's.
    // False when no row holds it (*failure Ok) and when a block of the column could not
    // be read back (the value without keys, *failure saying why); failure may be null.
    bool GetKeysOfValue(int number, Value* value, bool onlyThisSet, Platform::Status* failure = nullptr) const;

    // ---- sorting: mode 0 none, 1 ascending, 2 descending; rows without a value go last.
    // The named column orders the rows and the set remembers the mode; the set's other
    // columns lose theirs. The column's sort cache serves the reverse order of the same
    // rows without sorting again.
    void Sort(int number, int mode);
    // The mode this set last sorted the column with (0 when another column was sorted since).
    int GetSortMode(int number) const;

    // ---- query processing (DBResultSetQuery.cpp)
    // Fills the set from the query: name, columns, rows (its first filter's tree), order
    // and limit. False without a table, and false with no rows when the stored query did
    // not load whole or a block of a column it read could not be read back from the store
    // (ReadFailure says why).
    bool ProcessQuery(DBQuery* query);
    // Why the rows of this set are not the query's or filter's answer: a block of a column
    // they were read from did not come back from the store. Ok otherwise.
    const Platform::Status& ReadFailure() const { return readFailure_; }
    // Evaluates the node at *cursor and its subtree into out (ascending, each key once),
    // leaving the cursor behind the subtree.
    void EvaluateFilterNode(std::vector<uint64_t>* out, const std::vector<FilterCondition>* conditions,
                            uint16_t* cursor, bool matchAllValues);
    // Appends to out the intersection (nodeKind 2) or union (any other kind) of the two
    // lists, each key once; sorts both lists. Writes "Time Elapsed: " and the elapsed
    // 100 ns ticks to the debug output.
    static void MergeKeyLists(std::vector<uint64_t>* left, std::vector<uint64_t>* right, int nodeKind,
                              std::vector<uint64_t>* out);
    // The rows whose value in the condition's column is (negate: is not) one of its list
    // values; "DICT:" + name takes a dictionary's values. Each row once.
    void ProcessInList(const FilterCondition* condition, std::vector<uint64_t>* out);
    // The column values equal to a literal (negate: to none of them). matches borrow from
    // values; NOT IN removes and deletes the listed ones from values.
    void MatchInList(std::vector<std::unique_ptr<Value>>* literals, std::vector<std::unique_ptr<Value>>* values,
                     std::vector<Value*>* matches, bool negate);
    // One worker of a dictionary IN list: takes index ranges of the ascending literals
    // from the queue and appends the equal values (ascending) to matches under matchMutex_.
    void InListWorker(WorkQueue* queue, const std::vector<std::unique_ptr<Value>>* literals,
                      const std::vector<std::unique_ptr<Value>>* values, std::vector<Value*>* matches);
    // Removes from values (ascending) every value equal to one of list (descending). The
    // values left are no longer in order.
    static void RemoveListedValues(std::vector<std::unique_ptr<Value>>* values,
                                   std::vector<std::unique_ptr<Value>>* list);

    // ---- derived sets (DBResultSetDerived.cpp) and column formulas (DBResultSetFormula.cpp)
    // A child set holds the rows with between minimum and maximum values (both included)
    // in the column.
    struct LevelsFilter {
        int32_t column = 0;
        uint16_t minimum = 0;
        uint16_t maximum = 0;
    };
    // A child of the rows meeting the condition; its name is the condition's readable
    // text. With matchAll a row of a multi-valued column counts only when all its values
    // meet it. A set holding no rows, or every row of its table, searches the whole table.
    // No condition: an empty child without a name. Never null. A block of the column that
    // could not be read back leaves the child without rows, its ReadFailure saying why.
    std::unique_ptr<DBResultSet> CreateFromFilter(const FilterCondition* condition, bool matchAll);
    // A child of the rows (ascending keys) holding minimum..maximum values in the column,
    // named "Levels <minimum> - <maximum>"; a row without values never qualifies. An empty
    // set searches the whole table. Never null.
    std::unique_ptr<DBResultSet> CreateFromLevels(const LevelsFilter* filter);
    // A child of the rows the values carry (all: carried by every value), ascending, each
    // once; with onlyRowsOfThisSet the keys that are not rows of this set are left out.
    // Null when the values carry no key.
    std::unique_ptr<DBResultSet> CreateFromValues(const std::vector<Value*>& values, bool all,
                                                  bool onlyRowsOfThisSet);
    // A child of the keys in the given order; null for an empty list.
    std::unique_ptr<DBResultSet> CreateFromKeys(const std::vector<uint64_t>& keys, bool onlyRowsOfThisSet);
    // The condition's literal as an operand carrying its operator and negation; a pattern
    // is compiled here, once, before any worker reads it.
    static Value ConditionOperand(const FilterCondition& condition);
    // Appends this set's rows (in its order) that lack (withoutValue) or hold a value in the
    // column; answers out's size. A column the set lacks selects nothing.
    uint32_t SelectRowsByPresence(int column, std::vector<uint64_t>* out, bool withoutValue);
    // This set when it has no table, or holds some but not all of its table's rows; else null.
    DBResultSet* AsRowSubset();
    // The condition or levels filter this set was made from; null for other sets.
    const FilterCondition* Filter() const { return hasFilter_ ? &filter_ : nullptr; }
    const LevelsFilter* Levels() const { return hasLevels_ ? &levels_ : nullptr; }
    // formula 0 sum, 1 average, 2 minimum, 3 maximum of a numeric column over the set's
    // rows (the whole column when the set holds none, or every row of its table), into out
    // (TagColumn::ComputeAggregate). 0, out unchanged, for a column the set lacks or that is
    // not numeric; an overflow leaves out null. *failure (may be null) says why.
    uint32_t ComputeFormula(int column, int formula, Value* out, Platform::Status* failure = nullptr);
    // Applies the transformation to the column, for the set's rows or (wholeTableColumn,
    // no new column asked for) the whole table column; answers the values changed. The
    // set's rows then stand in ascending key order. New columns join the set (and, with
    // the transformation's add-to-table flag, its table); without the keep flag they replace the
    // source columns in the set. A conversion of type changes only the id word of the
    // column's record, in the set and in the table. When the column's transformation or one
    // of its new columns was refused (a name the set already shows, a column the table
    // refuses) nothing changes: 0, the set's rows in their old order, and *failure (may be
    // null) says why.
    uint32_t TransformColumn(int column, TransformationSpec* spec, bool wholeTableColumn,
                             Platform::Status* failure = nullptr);

private:
    // The child's filters and formats, as the derived sets make them.
    void CopyFormatsTo(DBResultSet* child) const;
    FilterCondition filter_;
    bool hasFilter_ = false;
    LevelsFilter levels_;
    bool hasLevels_ = false;

public:
    // ---- saving to a table (DBResultSetSave.cpp)
    // Copies the set's rows (the listed column numbers, empty: all) or only the given cells
    // into the table *tableId (appended under new keys) or, for *tableId 0, into a new table
    // named name made from the set's column records, whose ID is written back. *count rises
    // by the values copied (rows in a table with a primary key and no cells). False, with
    // nothing copied, when the target cannot be opened or made. False too, with the rows
    // taken back (a new table removed, *tableId 0 again) and *failure (may be null) naming
    // the medium's reason, when a block of the set's or the target's columns did not read.
    bool SaveToTable(uint64_t* tableId, const std::string& name, RowInsertContext* context,
                     const std::vector<int>& columns, uint32_t* count, const std::vector<CellPosition>* cells,
                     Platform::Status* failure = nullptr);
    // The copy itself; the rows get the keys firstKey, firstKey + 1, ... in the set's order
    // (cells: sorted by row, then column). newTable: target was just made and no one else
    // uses it, so its empty columns may take copies of the source's values objects.
    bool SaveRowsToTable(std::shared_ptr<DBTable> target, uint64_t firstKey, RowInsertContext* context,
                         const std::vector<int>& columns, uint32_t* count, const std::vector<CellPosition>* cells,
                         bool newTable = false);

    // ---- row and column maintenance (DBResultSetRows.cpp)
    void GetColumnRecords(std::vector<ColumnRecord>* out) const;
    // An all-zero record for a position or number the set lacks.
    ColumnRecord GetColumnRecordAt(uint16_t position) const;
    ColumnRecord GetColumnRecord(int number) const;
    // The set's columns become the listed ones in that order (the first of each number);
    // unknown numbers are skipped.
    void OrderColumns(const std::vector<int>& numbers);
    // Every column of that number takes the flag (links header, counts); true also sets
    // AnyMultiValued.
    void SetColumnMultiValued(int number, bool multiValued);
    // The table column's flag; false while no column of the set is multi-valued.
    bool ColumnHasMultipleValues(int number);
    // Clears the flag of loaded table columns (number 0: all) no row holds several values
    // of any more; false without a table.
    bool RefreshMultiValueFlags(int number);
    // Removes the rows of those keys from the set and, with fromTable, those found in the
    // set from the table too; the rows removed from the set. With fromTable, 0 and nothing
    // removed, *failure (may be null) naming the medium's reason, when the table's cells
    // of the keys do not read.
    uint32_t DeleteKeys(const std::vector<uint64_t>& keys, bool fromTable, Platform::Status* failure = nullptr);
    // Removes the rows without a value in the column (and, with fromTable, from the table).
    uint32_t RemoveNullRows(int number, bool fromTable);
    // 0 without a table or primary key.
    int GetPrimaryKeyColumn() const;
    bool HasPrimaryKey() const { return GetPrimaryKeyColumn() != 0; }

    // ---- writing rows out (DBResultSetExport.cpp); columns: the numbers written, in that
    // order (empty: every column of the set, in its order). With selected cells (not null,
    // not empty) only those are written, row by row in row then column order, on the
    // caller's thread; the result then counts the selected cells.
    // Every row, in the set's order, to the file (or file set) in the options' format, on
    // up to progress->workers threads (progress may be null); answers the columns visited
    // over the rows. A refused file or a failed write ends the export with *failure set
    // (may be null); the file then holds whole rows only.
    uint64_t SaveToFile(const std::string& fileName, const ExportOptions* options, const std::vector<int>& columns,
                        const std::vector<CellPosition>* cells, ExportFileMode mode, ExportProgress* progress,
                        Platform::Status* failure = nullptr, Platform::Env* env = nullptr);
    // Appends the header, the first min(rows, options' maxRows) rows (or the selected
    // cells) joined by the row separator, and the footer; answers the columns visited.
    uint64_t WriteText(std::string* out, const ExportOptions* options, const std::vector<int>& columns,
                       const std::vector<CellPosition>* cells = nullptr) const;
    // The cells of one row (a null cell for an empty column in CSV, type 2); answers the
    // columns visited.
    uint32_t GatherRowCells(uint64_t key, const std::vector<int>& columns, GatheredRow* row, int fileType) const;

    // ---- join (DBResultSetJoin.cpp)
    // One pair of join columns: a position in this set and one in the other set.
    struct JoinPair {
        uint16_t here = 0;
        uint16_t there = 0;
    };
    // Left outer join: every column of other but its join column becomes a temporary column
    // of this set (after its own, in other's order; a name this set already has, ASCII case
    // ignored, takes "_2", "_3"... until free). A row whose join value equals (texts
    // case-sensitively) a join value of other's rows gets the values of the first such row
    // (lowest key); other rows keep empty cells. Only a single pair fills the columns.
    // unmatchedHere / unmatchedOther (may be null) receive the join values of either side
    // that found no partner, each carrying its rows in its own set. False, with nothing
    // changed, for no pairs, a position out of range or join columns of different types.
    bool Join(const DBResultSet* other, const std::vector<JoinPair>& pairs,
              std::vector<std::unique_ptr<Value>>* unmatchedHere, std::vector<std::unique_ptr<Value>>* unmatchedOther);

    // ---- pivot tables (DBResultSetPivot.cpp)
    // A set without a table: row k (1..n) stands for rowValues[k - 1]; columns "Total"
    // (withTotal), the row column (rowColumnId's type and constraints under rowColumnName),
    // then the cells. formula 0 counts the source rows holding both values, 2 sums
    // summedColumn over them (borrowed for the call), each with one column per pivot value
    // named by its text (4 decimals for the double types; a taken name, ASCII case ignored,
    // takes "_2", "_3"...); formula 1 sums the pivot values themselves into one column named
    // sumColumnName. A row holding several pivot values counts under each. Integer sums that
    // overflow leave the cell (and its row's total) empty; FLOAT sums are added as doubles.
    // Every value's keys must be source row keys, sorted. Both lists are consumed, except
    // when the answer is null: no row values, or a column could not be made ("Total", the
    // row column under a name "Total" takes, a cell column). *rowsDone (may be null) rises as rows finish, from worker threads.
    // The pivot remembers source weakly: PivotSource() is null once the source is gone.
    static std::unique_ptr<DBResultSet> CreateFromPivot(
        const std::shared_ptr<DBResultSet>& source, bool withTotal, const std::string& rowColumnName,
        ColumnId rowColumnId, std::vector<std::unique_ptr<Value>>* rowValues,
        std::vector<std::unique_ptr<Value>>* pivotValues, int formula, const std::string& sumColumnName,
        std::atomic<uint32_t>* rowsDone, const NumberFormat* numberFormat, TagColumn* summedColumn);
    // The source rows behind one cell: (row key - 1) * cells per row + position, positions
    // counting "Total" (when present), the row label, then the pivot columns. The label and
    // "Total" cells hold the row's pivot cell lists one after the other. Empty for a cell
    // without a list. A copy: the pivot keeps each source row once per cell it counts in.
    std::vector<uint64_t> GetPivotCellKeys(int cell) const;
    std::shared_ptr<DBResultSet> PivotSource() const { return pivotSource_.lock(); }

private:
    std::weak_ptr<DBResultSet> pivotSource_;
    // The source rows behind pivot row k's cells at pivotRows_[k - 1]: the pivot cells'
    // lists one after the other, and where each ends.
    struct PivotRowKeys {
        std::vector<uint64_t> keys;
        std::vector<size_t> ends;
    };
    std::vector<PivotRowKeys> pivotRows_;
    int pivotCellsPerRow_ = 0;
    uint32_t pivotLabelPosition_ = 0;  // "Total" (when present) stands before it
    mutable std::mutex pivotMutex_;  // the pivot workers' rows

    // The export columns: the chosen ones in the set's order, headers cut at the comma.
    std::vector<ExportColumn> ExportColumns(const std::vector<int>& columns) const;

    struct SetColumn {
        ColumnRecord record;
        // A table column aliases the table's ownership; a temporary one owns its object.
        std::shared_ptr<TagColumn> column;
        int sortMode = 0;
    };

    const SetColumn* Find(int number) const;
    SetColumn* Find(int number);
    bool NameTaken(const std::string& name) const;
    // The transformation's new columns join the set (and, with its add-to-table flag, the
    // table) under their result names, all of them or none: on a refusal every one made
    // leaves the pod and *failure (may be null) names the column refused.
    bool JoinTransformedColumns(std::vector<std::unique_ptr<TagColumn>>& made, const TransformationSpec& spec,
                                Pod* pod, Platform::Status* failure);
    int NextTempNumber();
    int AppendTempColumn(std::shared_ptr<TagColumn> column, const std::string& name);
    // The row key at a position, false past the end.
    bool KeyAt(uint32_t row, uint64_t* key) const;
    std::vector<uint64_t> SortedRows() const;
    // The set's column or, failing that, the table's loaded column of that number.
    TagColumn* QueryColumn(int number) const;
    // Read marks of every column a query of the set may read (TagColumn::TakeReadMark),
    // and the first failure since them (Ok when none).
    struct ReadMarks {
        struct Mark {
            TagColumn* column;
            uint64_t links;
            uint64_t values;
        };
        std::vector<Mark> columns;
    };
    ReadMarks TakeReadMarks() const;
    static ReadMarks MarksOf(const DBTable& table);  // of the table's loaded columns
    // Why the cells of the set's rows do not read; Ok when they do.
    Platform::Status UnreadCells() const;
    Platform::Status ReadFailureSince(const ReadMarks& marks) const;
    // Undoes a save whose reads failed: removes a new table, or the rows given to an old one.
    void TakeBackSave(std::shared_ptr<DBTable> target, uint64_t* tableId, bool newTable, uint64_t firstKey,
                      uint64_t rows);
    // Loads and reads the dictionary's values; false when no dictionary has the name.
    bool ReadDictionary(const std::string& name, std::vector<std::unique_ptr<Value>>* out) const;
    void SortRowsBy(int number, int mode);
    // Save workers: rows by chunk into a table with a primary key; whole columns otherwise.
    void InsertRowsWorker(WorkQueue* queue, DBTable* target, uint64_t firstKey, const std::vector<int>* columns,
                          RowInsertContext* context, uint32_t* count);
    void CopyColumnsWorker(WorkQueue* queue, DBTable* target, uint64_t firstKey, bool newTable, uint32_t* count);
    // Appends the key's values of the set's column (copies without keys) as cells of that
    // number; false when the column holds several values for the key.
    bool AppendCells(TagColumn* column, int number, uint64_t key, std::vector<std::unique_ptr<Value>>* values,
                     std::vector<std::pair<int32_t, Value*>>* cells) const;
    // Keeps the rows whose keys are not in sorted; appends the keys of the rows dropped.
    uint32_t KeepRowsNotIn(const std::vector<uint64_t>& sorted, std::vector<uint64_t>* dropped);

    std::vector<uint64_t> rowKeys_;
    Platform::Status readFailure_;
    std::shared_ptr<DBTable> table_;
    int lastTempColumn_ = 0;
    std::string name_;
    bool holdsWholeTable_ = false;
    std::mutex matchMutex_;
    std::mutex statsMutex_;  // the save workers' count
    Pod* pod_ = nullptr;
    std::vector<SetColumn> columns_;
    DBResultSet* parent_ = nullptr;
    bool changed_ = false;
    bool anyMultiValued_ = false;
    std::unique_ptr<NumberFormat> numberFormat_;
    std::string dateTimeFormat_ = FilterCondition::kDefaultDateFormat;
};

}  // namespace Database
