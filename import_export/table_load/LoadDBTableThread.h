#pragma once
// Imports one source (a CSV, JSON or JSON Lines file, or the clipboard's text) into one
// table: the producer of the load pipeline. It reads records and queues them for its
// ProcessDBRowsThread consumers (1 at first, more while the queue is long, up to the
// worker count or 1), reports progress to its owner tab, and tells its observer what the
// owner must do (update the table list, keep the reject table) and at the end hands it the
// TableInsertStats.
//
// Threads: made on the GUI thread (the clipboard is read then), run on its own. The
// options are shared by the loads of one action and only read.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ProgressThread.h"
#include "engine/database/TableInsertStats.h"
#include "engine/values/ColumnRecord.h"
#include "import_export/parse/ImportFileUtils.h"
#include "import_export/parse/JsonDBParser.h"
#include "import_export/table_load/TableImportOptions.h"

class ActivityScope;
class BrowserTab;
class LoadTableObserver;
class CsvDBParser;
class DBParser;
class LoadQueue;
class LoadRefusals;
class RowFileWriter;
struct ConsumerReading;
struct LoadWork;
namespace Database {
class DBTable;
}
namespace Platform {
class Env;
}

class LoadDBTableThread : public ProgressThread {
    Q_OBJECT
public:
    // owner: receives the progress reports; may be null. fileName: empty for the clipboard.
    // observer: told on the GUI thread through the owner's event queue (through this
    // thread's when there is no owner); null frees the stats and keeps no reject table in a
    // database. env: the file access for the input (null: the default).
    LoadDBTableThread(BrowserTab* owner, std::shared_ptr<Database::DBTable> table,
                      std::shared_ptr<const TableImportOptions> options, const QString& fileName, bool singleWorker,
                      bool showProgress, LoadTableObserver* observer, Platform::Env* env = nullptr);
    ~LoadDBTableThread() override;

    // Rows the table gained, once the thread has ended.
    int32_t RowsAdded() const { return rowsAdded_; }
    // Consumers started by the last load.
    int ConsumersStarted() const { return consumersStarted_; }
    // Tests only: from now on a unit of raw input holds about batchBytes, and a queue of more
    // than longQueueRows rows adds a consumer (0: the load's own size again), so that a small
    // input takes a large one's paths: many units, several consumers side by side.
    static void OverrideUnitSizesForTests(size_t batchBytes, size_t longQueueRows);
    // Tests only: while on, a load that may run several consumers lets its first take no
    // work until the queue, left untaken, grew long enough to start a second, so that
    // several run side by side however fast the first would have been. The hold also ends
    // when the producer waits for the queue to drain (its first rows, before the table is
    // optimised) or ends it: with the load's own sizes that comes before a second starts.
    static void HoldFirstConsumerForTests(bool on);

    struct LoadResult {
        int32_t rowsAdded = 0;
        int consumers = 0;
    };
    // The pipeline over a prepared parser.
    LoadResult LoadDBTable(DBParser* parser, bool validateOnly);

public Q_SLOTS:
    // A consumer's closing report; the count the load uses is read after joining it.
    void RowsAddedSlot(int n);

protected:
    void run() override;

private:
    class Pipeline;

    std::unique_ptr<DBParser> MakeParser(QString* errorText, bool* importNothing);
    std::unique_ptr<CsvDBParser> PrepareCsv(std::unique_ptr<Platform::File> file, bool* importNothing);
    // Whether consumers read the raw records: not when the producer must see every row
    // (row limits, dropped nonconforming rows, columns added from JSON keys, one-document JSON).
    bool ConsumersReadRecords(DBParser* parser) const;
    void UpdateTableList();
    // Runs tell(observer) on the GUI thread, when there is an observer.
    void TellObserver(std::function<void(LoadTableObserver&)> tell);
    void Report(const QString& text);

    LoadTableObserver* observer_;
    std::shared_ptr<const TableImportOptions> options_;
    std::shared_ptr<Database::DBTable> table_;
    int32_t rowsAdded_ = 0;
    std::atomic<int32_t> rowsReported_{0};
    QString fileName_;
    FileTypeCode fileType_ = kFileTypeCsv;
    bool fromClipboard_ = false;
    std::string clipboardText_;
    std::vector<JsonColumn> jsonColumns_;
    std::vector<NewColumnSpec> pendingNewColumns_;
    uint16_t consumerLimit_ = 1;
    bool showProgress_ = false;
    int consumersStarted_ = 0;
    Platform::Env* env_;
    ConsumerReading* reading_ = nullptr;  // of the running load
};
