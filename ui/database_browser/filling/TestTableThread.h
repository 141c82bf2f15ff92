#pragma once
// Fills a new table with generated rows: keys from a start value by a fixed increment, a
// random value of each column's type in every cell, and on request random empty cells and
// random multi-value cells. Several insert workers share the rows in pieces (the keys of a
// piece are computed when it is taken, never listed whole), each piece drawn and inserted
// in batches of up to 10000 rows; the thread watches them, flushes the table now and then
// and reports progress to its owner tab.
//
// Counts are rows the table took: a row it refused (a primary key already held, say) is
// counted in the statistics as refused, never as inserted.

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "app/shell/ProgressThread.h"
#include "engine/database/RowInsertContext.h"
#include "engine/values/ColumnRecord.h"

class ActivityScope;
class LoadTableObserver;
class Pod;
class WorkQueue;
namespace Database {
class DBTable;
}

struct TestTableRequest {
    uint32_t rows = 0;
    int threads = 1;           // capped at the worker count
    uint64_t keyStart = 1;
    uint64_t keyIncrement = 1;
    int nullInterval = 0;      // average rows between empty cells; 0: none
    int levelInterval = 0;     // average rows between multi-value cells; 0: none
    int maxDepth = 0;          // most values of a multi-value cell (at least 2)
};

class TestTableThread : public ProgressThread {
    Q_OBJECT
public:
    // owner: receives the progress reports; may be null (then nothing is reported).
    // observer: told on the GUI thread through the owner's queue of table-list changes and,
    // at the end, handed the statistics; null keeps them here (TakeStats).
    TestTableThread(Pod* pod, BrowserTab* owner, std::shared_ptr<Database::DBTable> table,
                    const std::vector<ColumnRecord>& columns, const TestTableRequest& request,
                    LoadTableObserver* observer);
    // Stops the run and waits for it.
    ~TestTableThread() override;

    // The run on the calling thread (run() calls it); returns when every worker has ended.
    void Generate();

    const std::shared_ptr<Database::DBTable>& Table() const { return table; }
    uint64_t RowsInserted() const { return rowsInserted.load(); }
    int WorkersStarted() const { return workersStarted.load(); }
    // "%L1 rows inserted", once the run has ended.
    QString DoneText() const { return doneText; }
    std::unique_ptr<TableInsertStats> TakeStats() { return std::move(keptStats); }
    // Test-only: the seed every worker's engine derives from (0: the shared engine's draws).
    void SetSeed(uint32_t seed) { fixedSeed = seed; }

    // Rows first, first + stride, ... (count of them), drawn in that order by one worker.
    struct Piece {
        uint32_t first;
        uint32_t count;
        uint32_t stride;
    };
    // Rows go in a key class at a time: a piece's rows lie keyClasses apart, so their keys
    // fall in one column of every links object's chains (key mod its hash), and the last
    // blocks of the other columns' chains can leave memory until their turn. The pieces of
    // a round, one per class in class order, cover its rows whole; workers take them in turn.
    static std::vector<Piece> PlanPieces(uint32_t rows, uint32_t keyClasses);
    // The classes of the table's links chains that the run's keys meet (1: plain chunks).
    uint32_t KeyClasses() const { return keyClasses; }

protected:
    void run() override;

private:
    struct WorkerPlan;
    void InsertWorker(WorkQueue* queue, uint32_t seed, RowInsertContext* context);
    // Rows first, first + stride, ... (count of them).
    void InsertChunk(WorkerPlan& plan, uint32_t first, uint32_t count, uint32_t stride, RowInsertContext* context);
    // Draws rows first, first + stride, ... (count of them) into the plan's batch, keys and values.
    void DrawRows(WorkerPlan& plan, uint32_t first, uint32_t count, uint32_t stride);
    void StartWorkers(WorkQueue* queue, RowInsertContext* context, std::vector<std::thread>* workers);
    void Monitor(ActivityScope& activity);
    void MakeStats(RowInsertContext* context);
    void TellTableListChanged();
    void Finish(RowInsertContext* context);

    Pod* pod;
    std::shared_ptr<Database::DBTable> table;
    std::vector<ColumnRecord> columns;
    TestTableRequest request;
    LoadTableObserver* observer;
    uint32_t fixedSeed = 0;
    uint32_t keyClasses = 1;
    std::vector<Piece> pieces;

    std::atomic<uint64_t> rowsInserted{0};
    std::atomic<uint64_t> rowsOffered{0};
    std::atomic<bool> millionFlag{false};
    std::atomic<bool> optimised{false};
    std::atomic<int> workersRunning{0};
    std::atomic<int> workersStarted{0};
    std::atomic<uint32_t> insertWorkers{1};
    QString doneText;
    std::unique_ptr<TableInsertStats> keptStats;
};
