#pragma once
// One run of word indexing over stored objects, without any Qt: worker threads take one row
// at a time, read the object's content in windows of at most 5000 blocks, cut it into words
// (WordScanner) and hand the words the filter passes in batches of 1,000,000 (and the rest
// of each object) to the index, beside the scan on second-stage threads; a batch goes in
// as one grouped add.
// CreateIndexThread drives it and turns its reports into progress.
//
// File keys: worker w (from 1) numbers its files from w × width (width 100,000); one that
// uses its block up takes the next free block of width keys, counted above the last
// worker's. A key that would reach 2^24 stops the run with an error.
//
// Memory: the second-stage threads of the whole run are capped at the worker count; a
// worker whose batch fills while the cap is reached inserts the batch itself. A batch
// keeps one Value per distinct word and 12 bytes per word met.
//
// Threads: Run blocks until every thread it started has been joined. The reports are
// called on worker threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/Value.h"

class Pod;
class ValuesFilter;
class VorletIndex;
class WorkQueue;

// File objects of subtype Document, Script, Structured Data or Text.
bool IsIndexedKind(uint16_t type, uint16_t subtype);

class IndexRun {
public:
    static constexpr uint32_t kReadBlocks = 5000;
    static constexpr size_t kBatchWords = 1000000;
    static constexpr uint32_t kMaxWorkers = 167;
    static constexpr uint32_t kKeyBlockWidth = 100000;

    struct Reports {
        // Asked before every row; true stops taking rows (files in progress are finished).
        std::function<bool()> cancelled;
        // The blocks read so far, after every step of blocks (total / 100).
        std::function<void(int64_t blocksRead)> progress;
    };

    // The rows are those with data (block count above 0); pod, index and filter (may be
    // null) are borrowed and must outlive Run. minLength and maxLength bound the words.
    IndexRun(Pod* pod, std::vector<VorletRecord> rows, VorletIndex* index, ValuesFilter* filter,
             uint16_t minLength, uint16_t maxLength, Reports reports);
    ~IndexRun();

    // Tests: a narrower block of file keys per worker.
    void SetKeyBlockWidth(uint32_t width) { keyWidth = width; }
    // Tests: smaller batches, so that a small document fills several.
    void SetBatchWords(size_t words) { batchWords = words; }
    // Runs the workers (min(worker count, rows, 167)) and joins them.
    void Run();

    int64_t TotalBlocks() const { return totalBlocks; }
    int64_t BlocksRead() const;
    // Words the index stored (refused ones are not counted).
    int64_t WordsStored() const { return wordsStored.load(); }
    // The run ran out of file keys; the rows left were not indexed.
    bool KeysExhausted() const { return keysExhausted.load(); }

private:
    struct WorkerKeys {
        uint32_t next = 0;
        uint32_t end = 0;
    };

    // Words of one object in the order met, each beside its position. A batch makes one
    // Value per distinct text, and the filter is asked once per distinct word; a word met
    // is the place of its Value in distinct. The index takes each Value once, with all its
    // positions.
    struct WordBatch {
        static constexpr uint32_t kRefused = UINT32_MAX;
        std::vector<std::unique_ptr<Value>> distinct;
        // Keyed by the text of a Value of distinct: its place, kRefused when the filter
        // refuses the word.
        std::unordered_map<std::string_view, uint32_t> byText;
        std::vector<uint32_t> words;  // the words the filter passes
        std::vector<uint64_t> positions;
    };

    void Worker(uint32_t workerNumber, uint32_t workers);
    bool NextFileKey(WorkerKeys& keys, uint32_t* key);
    // The words of one object that the index stored.
    int64_t IndexFile(uint64_t id, uint64_t keyBase);
    // Appends one word met at position to the batch (unless the filter refuses it).
    void AddToBatch(WordBatch& batch, const std::string& word, uint64_t position);
    // The batch's words added to the index in one go; the batch is emptied.
    int64_t InsertWords(WordBatch& batch);
    void CountBlocks(uint32_t count);
    bool StopTaking() const;

    Pod* pod;
    std::vector<VorletRecord> rows;
    std::unique_ptr<WorkQueue> queue;
    VorletIndex* index;
    ValuesFilter* filter;
    uint16_t minLength;
    uint16_t maxLength;
    Reports reports;
    uint32_t keyWidth = kKeyBlockWidth;
    size_t batchWords = kBatchWords;

    int64_t totalBlocks = 0;
    int64_t progressStep = 0;
    mutable std::mutex countersMutex;
    int64_t blocksRead = 0;         // guarded by countersMutex
    int64_t blocksSinceReport = 0;  // guarded by countersMutex
    std::atomic<int64_t> wordsStored{0};
    std::atomic<uint32_t> nextKeyBlock{0};
    std::atomic<bool> keysExhausted{false};
    std::atomic<uint32_t> secondStageRunning{0};
    uint32_t secondStageCap = 1;
};
