#pragma once
// The queue between a table load's producer and its consumers: units of work, each a
// batch of raw records for the consumer to read or a batch of rows read already.
//
// Threads: one producer, any number of consumers. Everything is guarded by the queue's
// mutex; idle consumers and a producer waiting for room sleep on conditions.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "import_export/parse/ImportRow.h"
#include "import_export/parse/RecordScanner.h"

namespace Database {
class DBTable;
}

struct LoadWork {
    // Raw records (CSV records or JSON lines) that the consumer reads and types.
    RecordBatch records;
    // Rows the producer read, with the line each started on (0: not known).
    std::vector<std::unique_ptr<ImportRow>> rows;
    std::vector<uint64_t> lines;
    // Raw bytes of the rows' records (row i's record at rowRecords[i]), kept to place a
    // field the consumer refuses; may be empty.
    std::vector<std::string> rowRecords;
    // The unit's place in the input, set when queued: units reserve their rows' keys in it.
    uint64_t turn = 0;

    size_t Size() const { return records.records.size() + rows.size(); }
};

class LoadQueue {
public:
    void Push(std::unique_ptr<LoadWork> work);
    // The next unit; null once the producer is done and the queue is empty. The consumer
    // calls Finished() when it has stored the unit.
    std::unique_ptr<LoadWork> Take();
    void Finished();
    // No more units will come; idle consumers wake and leave. Ends a hold.
    void SetDone();
    // Until ReleaseTakes() or SetDone(), Take() hands out nothing and units pile up (a
    // test's way to make the queue long whatever the consumers' speed).
    void HoldTakes();
    void ReleaseTakes();
    // Frees every queued unit (a cancel or a failure); the units taken stay with their
    // consumers.
    void Drop();
    // Records and rows waiting.
    size_t Waiting() const;
    // Waits until at most `count` records and rows wait, or ms pass. True when they do.
    bool WaitForRoom(size_t count, int ms);
    // Waits until the queue is empty and no consumer holds a unit, or ms pass.
    bool WaitDrained(int ms);
    // Reserves n row keys of the table (none for 0) once every unit queued before this one
    // has had its turn, and passes the turn on: units read side by side number their rows
    // in input order. The first key, 0 for none. A unit taken has its turn exactly once,
    // through this or EndTurn, or the units after it wait for ever.
    uint64_t ReserveKeysInTurn(const LoadWork& work, Database::DBTable& table, uint64_t n);
    // Passes the unit's turn on, in turn, if it has not had it.
    void EndTurn(const LoadWork& work);
    // The lowest key reserved in turn; 0 for none.
    uint64_t FirstReservedKey() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable taken_;   // a consumer took or finished a unit
    std::condition_variable queued_;  // a unit came, or done was set
    std::deque<std::unique_ptr<LoadWork>> units_;
    size_t waiting_ = 0;
    size_t busy_ = 0;  // units taken and not yet finished
    bool done_ = false;
    bool held_ = false;
    uint64_t queuedTurns_ = 0;  // turns handed to queued units
    uint64_t turn_ = 0;         // the unit whose turn it is
    uint64_t firstKey_ = 0;
    std::condition_variable turnPassed_;
};
