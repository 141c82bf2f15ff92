#pragma once
// A columnar table held as stored objects of one pod: a "DB Table" set listing a schema
// (one column record per column, the size class in its entry), a key list (one key per
// row) and, per column, a values object (each distinct value once, counted) and a links
// object (row key -> value). In memory a table is one DBTable, always owned through a
// shared pointer: the pod makes and opens tables through the factory Register() installs,
// and keeps one instance per stored table.
//
// Threads: LoadColumns, LoadColumn, FindColumn and the column accessors may be called from
// any number of threads; a column is loaded once (one TagColumn per column number) and
// loaded columns stay put until the table goes, so a pointer handed out stays valid. The
// row keys are guarded by the key mutex. Creating the table and adding columns run on one
// thread with no concurrent change of the same table's column set. Failures answer false,
// 0, null or empty, never throw; LastFailure() says why CreateTable refused.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/RowBatch.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableSizeClass.h"
#include "engine/objects/PodTable.h"
#include "engine/platform/Status.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/TransformationSpec.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

class DBQuery;
struct ExportOptions;
class Pod;
class TagColumn;
class ValueList;
class WorkQueue;
namespace Platform {
class Env;
}  // namespace Platform
namespace Vorlet {
class DBTableVorlet;
class KeyListVorlet;
class LinksVorlet;
class TagSchemaVorlet;
class ValuesVorlet;
}  // namespace Vorlet

namespace Database {

class DBResultSet;
enum class ExportFileMode;
struct ExportProgress;
struct GatheredRow;

// The merge walks over row keys end on this key, so no row may have it.
constexpr uint64_t kSentinelKey = ~uint64_t{0};

// "DBTable: " + table + " Column: " + column: the name of both objects of a column.
std::string ColumnObjectName(const std::string& tableName, const std::string& columnName);
// "Blocks: " + blocks + "   Bytes: " + blocks x 4096 + "   Fragments: " + fragments, each
// with digit grouping.
std::string FormatBlockStats(uint32_t blocks, uint32_t fragments);

class DBTable : public Vorlet::PodTable, public std::enable_shared_from_this<DBTable> {
    struct Passkey {};

public:
    // A new table: its table object is made, stored in pod and named at once, with copies
    // of the given tags other than the name tag; CreateTable makes the rest. The table
    // lacks a table object when that could not be stored.
    static std::shared_ptr<DBTable> Create(const std::string& name, TableSizeClass sizeClass, Pod* pod,
                                           const std::vector<ValueList*>* tags);
    // The stored table of that "DB Table" set; a missing set gives a table without objects
    // on which every operation fails or finds nothing. Null when a read of the set's
    // members, its schema or its key list failed, *why (may be null) saying why: a table
    // of part of its columns or rows would answer short, or with no rows at all.
    static std::shared_ptr<DBTable> Open(VorletID tableObject, Pod* pod, Platform::Status* why = nullptr);
    // Installs Create and Open as the pods' table factory.
    static void Register();
    // Tests let a few thousand cells share a column's bulk add among workers (0: the
    // batch insert's own share size), and count the adds so shared since the process began.
    static void OverrideColumnShareForTests(uint32_t cells);
    static uint64_t SharedColumnAddsForTests();

    DBTable(Passkey, Pod* pod);
    // Closes the column objects, then the schema, key list and table object (each writes
    // its dirty blocks); the stored objects stay.
    ~DBTable() override;
    DBTable(const DBTable&) = delete;
    DBTable& operator=(const DBTable&) = delete;

    // ---- PodTable
    // Each loaded column (links, values), then schema, key list and table object; answers
    // the sum of the counts they report.
    uint32_t Flush(bool keepPartial) override;
    // For long inserts: Flush, and each loaded column's full blocks written out leave memory
    // until read again (TagColumn::ReleaseWrittenBlocks), column by column as soon as they
    // are written, so a long flush under a running insert does not hold all that arrives
    // meanwhile. Answers the blocks written; released (may be null) gets the blocks that left.
    uint32_t FlushAndRelease(bool keepPartial, uint32_t* released = nullptr);
    Vorlet::DBTableVorlet* TableObject() const override { return tableObject_.get(); }
    uint16_t ColumnCount() const override;
    std::vector<uint32_t> ColumnOrder() const override;
    // Refused (false, nothing made) without pod or table object, with a schema already, or
    // for a column list CheckColumnRecords refuses. Makes the schema, one column per record
    // (with the whole record, default value, formula and values source included, in the
    // schema) and the key list; a creation that fails midway removes every object it made,
    // the table object too.
    bool CreateTable(const std::vector<ColumnRecord>& columns, const std::string& name, int sizeClass) override;
    // Loads the numbered columns (empty: every schema column) not loaded yet, on at most
    // the worker count of threads; true when every wanted column is loaded.
    bool LoadColumns(const std::vector<uint32_t>& numbers) override;
    // Why a schema column is not loaded (after LoadColumns answered false): the first such
    // column and what keeps it from loading. Ok when every schema column is loaded.
    Platform::Status ColumnLoadFailure() const;
    // A copy of the row keys, ascending as read at open, then in the order rows came.
    void GetRowKeys(std::vector<uint64_t>& out) override;
    std::unique_ptr<Value> GetRowValue(uint32_t column, uint64_t key) override;

    // ---- columns
    // The loaded column of that number, loading it first; null when its objects are missing
    // or did not read (ColumnReadFailure then says why; the next load reads them again).
    TagColumn* LoadColumn(uint32_t number);
    // Why the last load of the column failed on a read of the medium; Ok when it did not.
    Platform::Status ColumnReadFailure(uint32_t number) const;
    // The IDs of the column's links and values objects among the table's members.
    bool FindColumnObjects(uint32_t number, VorletID* links, VorletID* values);
    // Makes a column's two objects and attaches them; the new column's number (a number 0
    // in the record takes the next one), 0 on failure, with nothing left behind.
    int32_t CreateColumn(const ColumnRecord& record, const std::string& name, int32_t referenceLimit);
    // Attaches existing objects as a column (number 0: the next); 0 when refused: 4096
    // columns loaded, no table object, an object missing, or the schema refuses the record.
    // The objects go with the column on success and back to the caller otherwise.
    int32_t AttachColumn(std::unique_ptr<Vorlet::LinksVorlet>& links, std::unique_ptr<Vorlet::ValuesVorlet>& values,
                         const std::string& name, int32_t number);
    int32_t NextColumnNumber();
    // 0 clears the key. A non-zero number must be a loaded column: its values take the
    // reference limit 1 and a row takes one value at most.
    bool SetPrimaryKeyColumn(int32_t number);

    // ---- column changes (DBTableColumns.cpp)
    // A new column (CreateColumn, reference limit -1) filled from the request's source column,
    // only the rows its condition selects when it names a column; values the new column
    // refuses are skipped. 0 when the column could not be made.
    int32_t AddColumn(NewColumnSpec& spec);
    // The columns leave the table's lists and the stored schema and table object; with
    // deleteObjects their objects leave the pod, discarded unwritten. A removed column stays
    // readable (empty once its objects are gone) for result sets that still hold it.
    bool RemoveColumns(const std::vector<int>& numbers, bool deleteObjects);
    // The record replaces the column's, number kept; false when the schema or the table
    // object lacks the column, after every other step.
    bool UpdateColumn(int number, const ColumnRecord& record);
    // Loaded columns lose their constraint bits and the table its primary key; the stored
    // records keep their bits.
    void DropConstraints();
    // TagColumn::Transform over the transformation's columns (the first transformed, the others
    // appended); new columns are attached, the sources removed unless kept. Answers the
    // values changed. When the table refuses one of the new columns (a name in use, the
    // column limit) none of them stays and the sources are kept: 0, *failure says which.
    uint32_t TransformColumns(const TransformationSpec& spec, Platform::Status* failure = nullptr);
    bool SetColumnRecords(const std::vector<ColumnRecord>& records);
    void GetColumnRecords(std::vector<ColumnRecord>& out) const;

    // ---- clone and rename (DBTableClone.cpp)
    // A new table under newName: a copy of every object (withData) or the same columns and
    // no rows; withQueries copies the queries, pointed at the new table. The new table
    // object's ID; 0, with nothing left behind, when any part could not be made.
    VorletID Clone(const std::string& newName, bool withData, bool withQueries);
    // Every object of the table takes the new name, and every query reads FROM it; their
    // names are stored before the answer. False, *why (may be null) the reason, with every
    // name as it was, when one of their tag lists (or the objects) did not read or a name
    // could not be stored.
    bool Rename(const std::string& newName, Platform::Status* why = nullptr);

    // ---- accessors by column number (0 / empty / null for a number the table lacks)
    uint32_t GetColumnNumber(uint16_t position) const;  // schema order, 0-based
    uint64_t GetColumnIdBits(uint32_t number) const;
    // The id word and name; every other field zero.
    ColumnRecord GetColumnRecord(uint32_t number) const;
    // The record as the schema keeps it, every field.
    bool GetSchemaRecord(uint32_t number, ColumnRecord* out) const;
    std::string GetColumnName(uint32_t number) const;
    std::string GetColumnTypeName(uint32_t number) const;
    // UNKNOWN when not loaded.
    DataType GetColumnType(uint32_t number) const;
    bool ColumnHasValues(uint32_t number) const;
    // The loaded column, null when not loaded (never loads).
    TagColumn* FindColumn(uint32_t number) const;
    uint32_t LoadedColumnCount() const;
    // Numeric columns of the table object's own list other than its key column.
    void GetNumericColumns(std::vector<std::pair<int32_t, std::string>>* out) const;

    // ---- rows (DBTableInsert.cpp)
    // Stores one row. *key 0 asks for a new key (written back when the row was added);
    // another key names the row (added when the key list lacks it). Each stored value's
    // key list becomes the row key; the caller keeps the values. With a primary key the
    // context's conflict option decides what a taken value does; refused rows and cells
    // are counted in the context's statistics and, with a reject table, the row's stored
    // cells are taken back and the row goes there under a new key. False when the row, a
    // cell or a new row's key was refused; keys 0 and 0xFFFFFFFFFFFFFFFF always are. A new
    // row whose cells were all refused (a column not loaded: the caller loads the columns it
    // fills, LoadColumns) stored nothing: it takes no key and counts as rejected, not added.
    // newRow (may be null) tells whether the row was added as a row of its own: a row that
    // a conflict option put into the row holding its primary-key value was not. A cell
    // refused because a block of its column did not read makes the row false with
    // *failure (may be null) naming the medium's reason; a new row then keeps no cell and
    // takes no key.
    // Threads: any number at once; rows with equal primary-key values are serialised.
    bool InsertRow(uint64_t* key, const std::vector<InsertCellPair>& cells, RowInsertContext* context,
                   std::shared_ptr<DBTable> rejectTable, bool* newRow = nullptr, Platform::Status* failure = nullptr);
    // Many new rows at once, each as InsertRow(&key 0, its cells, context, no reject table)
    // would store it, but a column's cells of all rows go in with one bulk add (values, then
    // links by key) on up to the worker count of threads. Rows that need the one-row path (a
    // column named twice, unless its values there are surely distinct values of the row's
    // own; a conflict option other than 0 with a primary key; a column that takes one value
    // per row other than the primary key) take it, on the same workers.
    // With rows.FirstKey() the rows take the keys given for them (row i first + i * KeyStep();
    // a key at or past the sentinel refuses its row), else new ones, the bulk rows' first.
    // keys (may be null) gets each row's new key, 0 for a row that got none; answers (may be
    // null) 1 for each row InsertRow would have answered true for (a row a conflict option
    // put into the row holding its primary-key value gets no key, yet is stored). Answers
    // the rows InsertRow would have answered true for; a row whose cells were all refused gets
    // no key, as there. A column given 262,144 cells or more is
    // written to a stored pod (not a memory one) once its cells are in, as Flush would.
    // Threads: any number at once, beside InsertRow. A row of the batch becomes whole only
    // when the call returns: a concurrent InsertRow whose conflict option is 1-3 may meet
    // its primary-key value before its other cells.
    uint32_t InsertRows(const RowBatch& rows, RowInsertContext* context, std::vector<uint64_t>* keys,
                        std::vector<uint8_t>* answers = nullptr);
    // A key no row has yet: the highest row key + 1 at the first call, then one more each.
    uint64_t NextRowKey();
    // n keys in a row that no row has yet (none handed out again); the first.
    uint64_t ReserveRowKeys(uint64_t n) { return NextRowKeys(n); }
    // Room in the row keys for n more rows that are on their way: a long insert that knows
    // its rows then never copies the keys to grow them (at 10 million rows 80 MB, beside
    // the 128 MB of the doubled copy). Only a hint: nothing is kept when memory is short.
    void ExpectRows(uint64_t n);
    // The row keys from the first one at or above `from` on, ascending, as reopening the
    // table lists them: rows inserted under reserved keys by several threads at once join
    // the row keys in the order their inserts end.
    void OrderRowKeysFrom(uint64_t from);
    // False for keys 0 and 0xFFFFFFFFFFFFFFFF, without a key list, or when the key list
    // holds the key already or cannot take it.
    bool AddKey(uint64_t key);
    // AddKey of each key on worker threads, the row keys then extended once in the keys'
    // order; added (may be null) gets 1 for each key added. Answers the keys added.
    uint64_t AddKeys(const std::vector<uint64_t>& keys, std::vector<uint8_t>* added = nullptr);
    // Flags every loaded column of that number multi-valued (links header included).
    void SetColumnMultiValued(int32_t number);

    // ---- taking rows and cells away
    // Every deleting call first loads all columns, so no link of the row stays behind in a
    // column that was not loaded yet (a later row with the same key would inherit it). A
    // column whose objects exist but cannot be opened refuses the call before anything
    // changes. Keys 0 and ~0 are never rows.
    // True when the key list held the key; its links leave every column. With
    // removeFromRowKeys its first occurrence leaves the row keys too.
    bool DeleteKey(uint64_t key, bool removeFromRowKeys);
    // The keys deleted. From 1000 keys on, workers share the keys in chunks of 1000 and the
    // row keys are then rebuilt from the key list, in its storage order. 0, with nothing
    // deleted and *failure (may be null) naming the medium's reason, when a loaded column's
    // cells of the keys did not read (UnreadCellsOf).
    uint32_t DeleteKeys(const std::vector<uint64_t>& keys, Platform::Status* failure = nullptr);
    // Why the cells of the keys in the loaded columns do not read; Ok when they do.
    Platform::Status UnreadCellsOf(const std::vector<uint64_t>& keys);
    // Empties the key list, the row keys and every column; the next row key goes on. True
    // when everything was emptied.
    bool DeleteAllRows();
    // The key's links in that column (loaded first); false when it had none.
    bool DeleteCell(uint64_t key, int32_t column);
    // Appends the rows without a value in the loaded column, ascending (withValues: the rows
    // with one, ascending); answers the keys appended, 0 for a column not loaded.
    uint32_t GetNullKeys(int32_t column, std::vector<uint64_t>* out, bool withValues);

    // ---- checking
    // The table object, schema and key list and their agreement, then every column (loaded
    // first) on up to the worker count of threads. A part of the table (schema, key list,
    // column object) that the pod lacks and a schema column that cannot load are errors,
    // named; so is an empty key list beside columns that link rows, whose keys then count
    // as missing. With the report's repair flag, keys that links name but the key list
    // lacks are added to it and to the row keys, the next row key moves past them, each
    // counts one fix, and the table is flushed. True when no error was found; the check
    // never stops early.
    bool CheckIntegrity(IntegrityReport* report);

    // ---- writing rows to files (DBTableExport.cpp)
    // Every row with every column, in row-key order, to the file (or file set) in the
    // options' format, on up to progress->workers threads (progress may be null). Answers
    // the columns visited over the rows; 0, with no file made, for a table without rows.
    // A refused file or a failed write ends the export with *failure set (may be null);
    // the file then holds whole rows only.
    uint64_t SaveToFile(const std::string& fileName, const ExportOptions* options, ExportFileMode mode,
                        ExportProgress* progress, Platform::Status* failure = nullptr,
                        Platform::Env* env = nullptr);
    // The loaded column of every schema column, in schema order.
    void GetLoadedColumnsInOrder(std::vector<TagColumn*>* out) const;
    // Why the first schema column that is not loaded did not load (its read failure, else
    // not found); for callers whose LoadColumns failed.
    Platform::Status UnloadedColumnFailure() const;
    // The cells of one row over columns (a null cell for an empty column in CSV, type 2);
    // answers the columns visited.
    uint32_t GatherRowCells(uint64_t key, const std::vector<TagColumn*>& columns, GatheredRow* row,
                            int32_t fileType) const;

    // ---- the rest
    // A result set of the query's rows over the columns it uses (DBResultSetQuery.cpp);
    // null when no shared pointer owns this table.
    std::unique_ptr<DBResultSet> CreateResultSet(DBQuery* query);
    bool AddQuery(VorletID query);
    // The first value of the JSON-root tag (Vorlet::kJsonRootTagNumber) on the table object
    // as text; empty without one.
    void GetTagText(std::string* out);
    bool Optimize();
    // Loads every column, then describes the storage of the key list and of both objects
    // of each column, with totals.
    void GetPropertiesText(std::string* out);

    VorletID TableObjectId() const { return tableObjectId_; }
    const std::string& Name() const { return name_; }
    TableSizeClass SizeClass() const { return sizeClass_; }
    int32_t PrimaryKeyColumn() const { return primaryKeyColumn_.load(); }
    uint64_t RowCount() const;
    // The DATETIME format of columns without their own.
    const std::string& DateTimeFormat() const { return dateTimeFormat_; }
    Pod* GetPod() const { return pod_; }
    const Platform::Status& LastFailure() const { return lastFailure_; }

private:
    // Number -> (links, values) of every column among the table object's members.
    std::map<uint32_t, std::pair<VorletID, VorletID>> ColumnObjects() const;
    TagColumn* LoadColumnFrom(uint32_t number, VorletID links, VorletID values);
    int32_t Attach(std::unique_ptr<Vorlet::LinksVorlet>& links, std::unique_ptr<Vorlet::ValuesVorlet>& values,
                   const std::string& name, int32_t number, const ColumnRecord* whole);
    bool AddSchemaColumn(const ColumnRecord& record);
    void LoadColumnMap();
    // Open's reads of the table object's members, its schema and its key list; why one of
    // them failed (Ok when none did).
    Platform::Status ReadWhatOpens();
    // The loaded columns now; they stay valid while the table lives.
    std::vector<TagColumn*> LoadedColumns() const;
    // Every column loaded, or false when one whose links exist could not be opened.
    bool LoadEveryColumn();
    // The key leaves the key list, then its links leave the given columns.
    bool DeleteRow(uint64_t key, const std::vector<TagColumn*>& columns);
    // The first occurrence of the key leaves the row keys.
    void RemoveRowKey(uint64_t key);
    void DeleteKeysWorker(WorkQueue& queue, uint32_t* total);
    // Names each schema column that did not load, and why; false when one did not.
    bool CheckColumnsLoaded(IntegrityReport* report);
    // One line for each schema column that is not loaded, saying why it cannot be.
    std::vector<std::string> UnloadedColumns() const;
    // The repair of a key list that is gone or cannot be written: a new one, in the table in
    // its place, holding every row the columns link. Answers the keys added; 0, with a
    // message saying the table is not repaired, when the rows cannot all be found (a
    // column that did not load, links that cannot be read) or the list cannot be made.
    uint32_t RebuildKeyList(IntegrityReport* report, bool columnsLoaded);
    // Every row key (not 0 or the sentinel) that a loaded column links, ascending, once,
    // into *out. False, with *why naming the column, when a column's links could not all
    // be read: *out then lacks that column's rows.
    bool LinkedRows(std::vector<uint64_t>* out, std::string* why) const;
    // Takes column indexes from the queue; clears *pass under checkMutex_ for a failed one.
    static void CheckColumnsWorker(DBTable* table, WorkQueue& queue, IntegrityReport* report, bool* pass);
    bool FailCreate(Platform::Status why);
    VorletID CloneWithData(const std::string& newName, bool withQueries);
    VorletID CloneWithoutData(const std::string& newName, bool withQueries);
    // Closes and removes every object that CreateTable made, the table object last.
    void RemoveCreatedObjects(const std::vector<VorletID>& made);
    // Row insertion helpers (DBTableInsert.cpp).
    struct RowWork;
    // InsertRows' steps and the state they share (DBTableBatchInsert.cpp).
    class BatchInsert;
    bool InsertCell(uint64_t key, const InsertCellPair& cell, bool skipExistingLinks, TableInsertStats* stats);
    bool StoreOtherCells(RowWork& row, bool fillBlanks, bool newLevels);
    void CounterStep(RowWork& row, int32_t counterColumn);
    uint64_t FindRowHolding(TagColumn* column, const Value& keyValue);
    bool AddKeyValue(TagColumn* column, Value* keyValue);
    std::mutex& RowStripeOf(Value& keyValue);
    // n keys in a row that no row has yet; the first.
    uint64_t NextRowKeys(uint64_t n);
    // keys[from, to) into the key list only (the caller adds them to the row keys), with
    // the one second try of a new row's key; (*added)[i] set to 1 for each key stored.
    void AddKeysTwice(const std::vector<uint64_t>& keys, size_t from, size_t to, std::vector<uint8_t>* added);
    bool AddKeyToList(uint64_t key);
    // A key just added to the key list joins the row keys; keyMutex_ held.
    void NoteRowKey(uint64_t key);
    uint32_t FlushColumns(bool keepPartial, uint32_t* released);
    // False when a sample of a batch's primary-key values shows one held twice or by a row.
    bool LooksUnheld(TagColumn* column, const std::vector<Value*>& keyValues);

    mutable std::mutex columnMutex_;  // loaded_, loading_, schemaColumns_, columnMap_
    // Held by a flush of the columns and by what discards column objects, so inserts need
    // not wait out a flush on columnMutex_; taken before columnMutex_.
    std::mutex flushMutex_;
    std::condition_variable columnLoaded_;
    std::mutex checkMutex_;        // the pass flag while column checks run
    mutable std::mutex keyMutex_;  // rowKeys_
    VorletID tableObjectId_ = 0;
    Pod* pod_ = nullptr;
    std::unique_ptr<Vorlet::DBTableVorlet> tableObject_;
    std::unique_ptr<Vorlet::KeyListVorlet> keyList_;
    std::unique_ptr<Vorlet::TagSchemaVorlet> schema_;
    std::string name_;
    std::atomic<int32_t> primaryKeyColumn_{0};
    std::vector<uint64_t> rowKeys_;
    uint32_t nextColumnNumber_ = 0;
    TableSizeClass sizeClass_ = TableSizeClasses::Large;
    std::string dateTimeFormat_ = "yyyy-MM-ddThh:mm:ss";
    std::vector<ColumnRecord> schemaColumns_;
    // In load order. Shared so a removed column outlives its removal (retired_) while a
    // result set aliasing the table may still read it.
    std::vector<std::shared_ptr<TagColumn>> loaded_;
    std::vector<std::shared_ptr<TagColumn>> retired_;
    std::vector<uint32_t> loading_;                   // numbers another thread is loading
    std::map<uint32_t, Platform::Status> unreadColumns_;  // why their last load did not read
    std::map<uint32_t, ColumnRecord> columnMap_;
    Platform::Status lastFailure_;
    uint64_t nextRowKey_ = 0;  // keyMutex_; 0 = not computed yet
    // Rows with equal primary-key values take the same stripe for their whole insert.
    static constexpr size_t kRowStripes = 1024;
    std::unique_ptr<std::mutex[]> rowStripes_{new std::mutex[kRowStripes]};
};

}  // namespace Database
