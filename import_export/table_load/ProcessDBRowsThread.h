#pragma once
// The consumers of a table load: each takes units from the load's queue, reads raw
// records into rows, turns DATETIME texts into date-times, inserts the rows in batches,
// and writes what it refuses (and what the table refuses) to the error and reject files.
//
// Threads: a consumer runs on its own thread beside the other consumers of its load; the
// queue, the table, the insert context and the refusals are shared and guard themselves.
// The producer reads RowsAdded() after joining the consumer.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/ProgressThread.h"
#include "engine/database/RowBatch.h"
#include "engine/values/Value.h"
#include "import_export/parse/CsvRecord.h"
#include "import_export/parse/DistinctTexts.h"
#include "import_export/parse/ImportFileUtils.h"
#include "import_export/parse/ImportRow.h"
#include "import_export/table_load/DateTimeReader.h"

class JsonDBParser;
class LoadQueue;
class LoadRefusals;
struct JsonColumn;
struct LoadWork;
struct RefusalLines;
struct RowInsertContext;
namespace Database {
class DBTable;
}

// A worker thread that holds a table; reports nothing (no owner).
class DatabaseThread : public ProgressThread {
    Q_OBJECT
public:
    explicit DatabaseThread(std::shared_ptr<Database::DBTable> table)
        : ProgressThread(nullptr), table_(std::move(table)) {}

protected:
    std::shared_ptr<Database::DBTable> table_;
};

// How a consumer reads the raw records of its load.
struct ConsumerReading {
    FileTypeCode mode = kFileTypeCsv;  // CSV, or JSON Lines
    CsvFieldRules rules;                // CSV
    // JSON Lines: the load's column map (not changed while consumers run) and root path.
    std::vector<JsonColumn>* jsonColumns = nullptr;
    QString jsonRoot;
    // The date-time spans the consumers of the load have met.
    std::shared_ptr<DateTimeSpans> dateSpans = std::make_shared<DateTimeSpans>();
};

class ProcessDBRowsThread : public DatabaseThread {
    Q_OBJECT
public:
    // Every pointer is the producer's and outlives the consumer. rejectTable may be null.
    ProcessDBRowsThread(std::shared_ptr<Database::DBTable> table, LoadQueue* queue, RowInsertContext* context,
                        LoadRefusals* refusals, const ConsumerReading* reading,
                        std::shared_ptr<Database::DBTable> rejectTable, QObject* loadThread);
    ~ProcessDBRowsThread() override;

    // Rows this consumer added; read after the thread has ended.
    uint32_t RowsAdded() const { return rowsAdded_.load(); }
    // Waits up to ms for the thread to end; true once it has. The flag it reads makes
    // everything run() did visible to the caller (QThread::wait alone is not seen by
    // thread checkers).
    bool Join(unsigned long ms) { return wait(ms) && ended_.load(std::memory_order_acquire); }

Q_SIGNALS:
    // Once, at the end, with the rows this consumer added.
    void RowsAddedSignal(int n);

protected:
    void run() override;

private:
    struct Column {
        uint32_t number = 0;
        DataType type = DataType::UNKNOWN;
        std::string dateFormat;  // DATETIME only
        std::unique_ptr<DateTimeReader> reader;  // DATETIME only; this consumer's
    };

    void SetUpColumns();
    // The columns whose equal texts share one value per unit: none when a row may take the
    // one-row path (a reject table, a primary key with a conflict option, fields naming
    // their columns), else the STRING columns that take many values and have no limit.
    void SetUpSharedTexts();
    void Process(LoadWork& work);
    // The rows of the unit's raw records appended to rows/lines/records; refusals noted.
    void ReadRecords(LoadWork& work, RefusalLines& refused);
    // Position of the column in table order, or -1.
    int Position(uint32_t column) const;
    // A DATETIME text of the column (a DATETIME one with a format) read into *ms.
    bool ReadDateTime(Column& column, const std::string& text, int64_t* ms);
    // The reject-line fields of a row; record: the row's raw record when read here.
    std::vector<std::string> RejectFields(const ImportRow& row, const std::string_view* record,
                                          uint64_t line) const;
    // An empty row, from the rows of earlier units when there are any.
    std::unique_ptr<ImportRow> TakeRow();
    // Keeps a row, or the unit's rows, emptied, for the next units (up to a cap).
    void KeepRow(std::unique_ptr<ImportRow> row);
    void KeepRows(std::vector<std::unique_ptr<ImportRow>>& rows);

    LoadQueue* queue_;
    RowInsertContext* context_;
    LoadRefusals* refusals_;
    const ConsumerReading* reading_;
    std::shared_ptr<Database::DBTable> rejectTable_;
    std::vector<Column> columns_;
    std::vector<uint32_t> columnOrder_;
    std::vector<std::string> rejectNamePrefixes_;  // RejectNamePrefixes of the load
    bool hasDateTime_ = false;
    std::unique_ptr<JsonDBParser> jsonParser_;
    // Per unit, reused so that their room is not asked for again on every unit: the raw
    // record of each row read here (views into the unit's bytes), DATETIME cells read as
    // date-times, the rows handed to the table, and emptied rows.
    std::vector<std::string_view> rowRecords_;
    std::vector<Value> converted_;
    Database::RowBatch batch_;
    std::vector<std::unique_ptr<ImportRow>> spareRows_;
    DateTimeCellReader readDates_;  // ReadDateTime for the split
    DistinctTexts texts_;           // the values of the unit's shared texts
    bool shareTexts_ = false;
    std::vector<int16_t> positions_;  // column number -> Position() below kDirectPositions
    std::atomic<uint32_t> rowsAdded_{0};
    std::atomic<bool> ended_{false};
};
