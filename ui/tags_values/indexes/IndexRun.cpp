/*
 * Indexes the words of stored objects on plain worker threads. Run starts the workers and joins
 * them; a worker takes rows from one shared queue, gives each indexed row a file key, and
 * IndexFile reads its content window by window into a scanner. The words gather in a batch, which
 * InsertWords groups by word and adds to the index, beside the scan when a second-stage slot is
 * free. A word's position is its file key shifted above the byte offset, and the mapping record
 * written after the file leads from that key back to the object.
 */
#include "ui/tags_values/indexes/IndexRun.h"

#include <algorithm>
#include <thread>

#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/Value.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"
#include "engine/values/WorkQueue.h"
#include "ui/tags_values/indexes/VorletIndex.h"
#include "ui/tags_values/indexes/WordScanner.h"

namespace {

constexpr uint32_t kBlockBytes = 4096;
// Offsets have 40 bits: content of 2^40 bytes or more cannot be placed.
constexpr uint64_t kMaxIndexedBlocks = (uint64_t{1} << kWordOffsetBits) / kBlockBytes;

}  // namespace

// Worker still counts the blocks of a row turned down here, because the total includes them.
bool IsIndexedKind(uint16_t type, uint16_t subtype) {
    if (type != VorletTypes::File) return false;
    return subtype == FileSubtypes::Document || subtype == FileSubtypes::Script ||
           subtype == FileSubtypes::StructuredData || subtype == FileSubtypes::Text;
}

IndexRun::IndexRun(Pod* pod, std::vector<VorletRecord> rowsWithData, VorletIndex* index, ValuesFilter* filter,
                   uint16_t minLength, uint16_t maxLength, Reports reports)
    : pod(pod),
      rows(std::move(rowsWithData)),
      index(index),
      filter(filter),
      minLength(minLength),
      maxLength(maxLength),
      reports(std::move(reports)) {
    for (const VorletRecord& row : rows) totalBlocks += row.blockCount;
    // Whole division: 250 blocks give a step of 2, so a report comes once more than 2 blocks have
    // gathered; under 100 blocks the step is 0 and every count above 0 reports.
    progressStep = totalBlocks / 100;
    queue = std::make_unique<WorkQueue>(static_cast<uint32_t>(rows.size()), 1);
}

// Defined here because WorkQueue is only declared in the header and unique_ptr needs the full type
// to delete it.
IndexRun::~IndexRun() = default;

int64_t IndexRun::BlocksRead() const {
    std::lock_guard<std::mutex> guard(countersMutex);
    return blocksRead;
}

bool IndexRun::StopTaking() const {
    return keysExhausted.load() || (reports.cancelled && reports.cancelled());
}

void IndexRun::Run() {
    if (!pod || !index || rows.empty()) return;
    const uint32_t workers = std::min<uint32_t>(
        {WorkerThreadCount(), static_cast<uint32_t>(rows.size()), kMaxWorkers});
    secondStageCap = std::max<uint32_t>(1, WorkerThreadCount());
    // With 4 workers and the usual width, the workers start at keys 100,000 to 400,000 and the
    // shared counter at 500,000, so no extra block meets a worker's first one.
    nextKeyBlock.store((workers + 1) * keyWidth);
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (uint32_t w = 1; w <= workers; ++w) {
        try {
            threads.emplace_back(&IndexRun::Worker, this, w, workers);
        } catch (const std::system_error&) {
            break;  // the started ones (or this thread) take the rows left
        }
    }
    if (threads.empty()) Worker(1, workers);
    for (std::thread& thread : threads) thread.join();
}

bool IndexRun::NextFileKey(WorkerKeys& keys, uint32_t* key) {
    if (keys.next == keys.end) {
        const uint64_t block = nextKeyBlock.fetch_add(keyWidth);
        if (block >= kFileKeyLimit) {
            keysExhausted.store(true);
            return false;
        }
        keys.next = static_cast<uint32_t>(block);
        keys.end = static_cast<uint32_t>(block + keyWidth);
    }
    // A block can start below the limit and cross it: one from 16,700,000 ends at 16,800,000, but
    // the keys stop at 2^24, which is 16,777,216.
    if (keys.next >= kFileKeyLimit) {
        keysExhausted.store(true);
        return false;
    }
    *key = keys.next++;
    return true;
}

void IndexRun::Worker(uint32_t workerNumber, uint32_t) {
    WorkerKeys keys;
    keys.next = workerNumber * keyWidth;
    keys.end = keys.next + keyWidth;
    uint64_t wordTotal = 0;
    uint32_t first = 0;
    uint32_t n = 0;
    while (!StopTaking() && queue->TakeRange(&first, &n)) {
        const VorletRecord& row = rows[first];
        if (!IsIndexedKind(row.type, row.subtype) || row.blockCount == 0) {
            CountBlocks(row.blockCount);
            continue;
        }
        uint32_t key = 0;
        // Leaving by break still reaches the sum below, so the words of the files already done are
        // counted.
        if (!NextFileKey(keys, &key)) break;
        // The key is widened first, since a 32-bit value cannot be shifted by 40 bits.
        wordTotal += static_cast<uint64_t>(IndexFile(row.id, uint64_t{key} << kWordOffsetBits));
        Vorlet::MappingRecord record;
        record.key = row.id;
        record.value = key;
        record.payload = wordTotal;
        index->AddMapping(record);  // a refused record is not reported
    }
    wordsStored.fetch_add(static_cast<int64_t>(wordTotal));
}

void IndexRun::CountBlocks(uint32_t count) {
    int64_t report = -1;
    {
        std::lock_guard<std::mutex> guard(countersMutex);
        blocksRead += count;
        blocksSinceReport += count;
        if (blocksSinceReport > progressStep) {
            blocksSinceReport = 0;
            report = blocksRead;
        }
    }
    // Flush and callback run outside the lock, so other workers can go on counting meanwhile.
    if (report < 0) return;
    index->Flush();
    if (reports.progress) reports.progress(report);
}

int64_t IndexRun::IndexFile(uint64_t id, uint64_t keyBase) {
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id);
    if (!object || !object->Open(Vorlet::Vorlet::kRead, 0)) return 0;
    const uint32_t blocks = object->GetSizeInBlocks();
    if (blocks == 0 || blocks >= kMaxIndexedBlocks) {
        object->Close();
        return 0;
    }
    const uint32_t slackBytes = object->Entry().slack & kEntrySlackBytesMask;
    const uint32_t readSize = std::min(blocks, kReadBlocks);
    std::vector<uint8_t> buffer(size_t{readSize} * kBlockBytes);

    std::atomic<int64_t> stored{0};
    std::vector<std::thread> secondStage;
    WordBatch batch;
    auto handOver = [&] {
        // The batch is shared with the thread's lambda so that it is still here to be inserted on
        // this thread when the start fails.
        auto full = std::make_shared<WordBatch>(std::move(batch));
        batch = WordBatch();
        uint32_t running = secondStageRunning.load();
        // Claims one slot for the whole run: a failed exchange reloads running, so the loop ends
        // with a slot taken or with running at the cap.
        while (running < secondStageCap && !secondStageRunning.compare_exchange_weak(running, running + 1)) {
        }
        if (running < secondStageCap) {
            try {
                secondStage.emplace_back([this, full, &stored] {
                    stored.fetch_add(InsertWords(*full));
                    secondStageRunning.fetch_sub(1);
                });
                return;
            } catch (const std::system_error&) {
                secondStageRunning.fetch_sub(1);
            }
        }
        stored.fetch_add(InsertWords(*full));
    };
    WordScanner scanner(minLength, maxLength, [&](const std::string& word, uint64_t offset) {
        AddToBatch(batch, word, keyBase + offset);
        if (batch.words.size() >= batchWords) handOver();
    });

    uint32_t firstBlock = 0;
    uint32_t count = readSize;
    while (count != 0) {
        // A short read ends the file here; the word still open at the end of the last window is
        // dropped, the words already gathered still go in.
        if (object->ReadBlocks(firstBlock, count, buffer.data()) != count) {
            scanner.DropPending();
            break;
        }
        const bool last = firstBlock + count == blocks;
        size_t length = size_t{count} * kBlockBytes;
        if (last) length = length > slackBytes ? length - slackBytes : 0;
        if (length != 0 && buffer[0] >= 0x80) {
            scanner.EndPending();  // a passed-over read ends the word before it
        } else {
            scanner.Scan(buffer.data(), length, uint64_t{firstBlock} * kBlockBytes, !last);
        }
        CountBlocks(count);
        firstBlock += count;
        count = std::min(readSize, blocks - firstBlock);
    }
    scanner.EndPending();
    // Frees up to 20,480,000 bytes before the last insert; clear would keep them allocated.
    buffer = std::vector<uint8_t>();
    if (!batch.words.empty()) stored.fetch_add(InsertWords(batch));
    // The threads write to the local stored, so they must end before it is read and goes out of
    // scope.
    for (std::thread& thread : secondStage) thread.join();
    object->Close();
    return stored.load();
}

void IndexRun::AddToBatch(WordBatch& batch, const std::string& word, uint64_t position) {
    uint32_t place = WordBatch::kRefused;
    const auto known = batch.byText.find(std::string_view(word));
    if (known != batch.byText.end()) {
        place = known->second;
    } else {
        auto made = std::make_unique<Value>(Value::FromText(word, DataType::STRING, CompareOp::EqualsCaseSensitive));
        // Each word goes in with one reference: the filter sees that count.
        if (!made->Text().empty() && (!filter || filter->Matches(made.get(), 1)))
            place = static_cast<uint32_t>(batch.distinct.size());
        // The key views the Value's own text, which stays put when distinct grows; a refused Value
        // is kept too, as its key still needs it.
        batch.byText.emplace(std::string_view(made->Text()), place);
        batch.distinct.push_back(std::move(made));
    }
    if (place == WordBatch::kRefused) return;
    batch.words.push_back(place);
    batch.positions.push_back(position);
}

// A counting sort by distinct word. Words 0, 2, 0 at positions 5, 9, 20 with three distinct ones
// give start 0, 2, 2, 3 and positions 5, 20, 9; word 1 has an empty range and is left out, so
// wordStart is 0, 2, 3.
int64_t IndexRun::InsertWords(WordBatch& batch) {
    // The lookup goes first: the index may cut the texts it is keyed by.
    batch.byText = {};
    // Each distinct word's positions together, in the order met.
    const size_t distinct = batch.distinct.size();
    std::vector<size_t> start(distinct + 1, 0);
    for (uint32_t place : batch.words) ++start[place + 1];
    for (size_t d = 0; d < distinct; ++d) start[d + 1] += start[d];
    std::vector<uint64_t> positions(batch.positions.size());
    {
        std::vector<size_t> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < batch.words.size(); ++i) positions[next[batch.words[i]]++] = batch.positions[i];
    }
    batch.words = std::vector<uint32_t>();
    batch.positions = std::vector<uint64_t>();
    // Words the filter refused hold no positions and stay out.
    std::vector<Value*> words;
    std::vector<size_t> wordStart{0};
    words.reserve(distinct);
    wordStart.reserve(distinct + 1);
    for (size_t d = 0; d < distinct; ++d) {
        if (start[d + 1] == start[d]) continue;
        words.push_back(batch.distinct[d].get());
        wordStart.push_back(start[d + 1]);
    }
    const int64_t stored = index->AddWords(words, wordStart, positions);
    batch = WordBatch();
    return stored;
}
