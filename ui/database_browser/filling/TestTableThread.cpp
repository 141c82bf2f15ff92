#include "ui/database_browser/filling/TestTableThread.h"

#include <QMetaObject>
#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <system_error>

#include "app/shell/BrowserTab.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowBatch.h"
#include "engine/objects/ActivityScope.h"
#include "engine/platform/System.h"
#include "engine/values/WorkQueue.h"
#include "import_export/table_load/LoadTableObserver.h"
#include "ui/database_browser/filling/TestDataEngine.h"

namespace {

constexpr uint32_t kChunk = 10000;
// Rows of one key class a worker takes in a row (in batches of kChunk). A round is this many
// rows of every class (10,000,000 for a Huge table): a chain's last block, written and gone
// from memory once its class's turn has passed, is read back only a round later.
constexpr uint64_t kClassRows = 10 * kChunk;
constexpr uint64_t kOptimiseAfter = 2000;
constexpr uint64_t kMillion = 1000000;
constexpr int kPassMs = 250;
constexpr int kPassesPerFlush = 10;

// The values of a part, at addresses that stay put while it grows (the batch points at
// them): slabs of values, kept from one part to the next. Only the part's values are held,
// not room for the most a part could draw.
class DrawnValues {
public:
    void Clear() {
        for (size_t i = 0; i < size_; ++i) At(i) = Value();
        size_ = 0;
    }
    Value* Add(Value&& value) {
        if (size_ == slabs_.size() * kSlab) slabs_.push_back(std::make_unique<Value[]>(kSlab));
        Value& at = At(size_++);
        at = std::move(value);
        return &at;
    }
    size_t Size() const { return size_; }
    Value& At(size_t i) { return slabs_[i / kSlab][i % kSlab]; }

private:
    static constexpr size_t kSlab = 4096;
    std::vector<std::unique_ptr<Value[]>> slabs_;
    size_t size_ = 0;
};

}  // namespace

// What one worker draws from: its own engine and the countdowns of its empty and
// multi-value cells.
struct TestTableThread::WorkerPlan {
    std::mt19937 engine;
    int64_t nowMs = 0;
    size_t columnCount = 0;
    int32_t keyColumn = 0;
    bool nulls = false;
    bool levels = false;
    int64_t nullSpan = 1;
    int64_t levelSpan = 1;
    int64_t depth = 2;
    int64_t nullCountdown = 1;
    int64_t levelCountdown = 1;
    size_t nullPosition = 0;
    size_t levelPosition = 0;
    uint64_t rowsDone = 0;
    // The rows of the part being inserted and the values they hold, kept for the next part.
    // The values lie in slabs: made one by one on the heap, millions of them kept every
    // worker waiting on the allocator.
    Database::RowBatch batch;
    DrawnValues made;
};

TestTableThread::TestTableThread(Pod* pod, BrowserTab* owner, std::shared_ptr<Database::DBTable> table,
                                 const std::vector<ColumnRecord>& columns, const TestTableRequest& request,
                                 LoadTableObserver* observer)
    : ProgressThread(owner), pod(pod), table(std::move(table)), columns(columns), request(request),
      observer(observer) {
    const int capped = std::min<int>(std::max(this->request.threads, 1), static_cast<int>(WorkerThreadCount()));
    this->request.threads = std::max(capped, 1);
    if (this->table) {
        // Keys step by the increment: the classes of key mod hash that they meet.
        const uint64_t hash = std::max<uint8_t>(Database::BucketsOf(this->table->SizeClass()).linksHash, 1);
        const uint64_t step = std::max<uint64_t>(this->request.keyIncrement, 1);
        keyClasses = static_cast<uint32_t>(hash / std::gcd(hash, step));
    }
}

TestTableThread::~TestTableThread() {
    RequestStop();
    wait();
}

void TestTableThread::run() { Generate(); }

void TestTableThread::MakeStats(RowInsertContext* context) {
    auto stats = std::make_unique<TableInsertStats>();
    stats->source = "Test Data Generator";
    for (const ColumnRecord& column : columns)
        stats->AddColumn(static_cast<int32_t>(column.number), column.Name(),
                         DataTypeName(static_cast<DataType>(column.dataType)));
    context->stats = std::move(stats);
}

void TestTableThread::TellTableListChanged() {
    if (!observer || !Owner()) return;
    LoadTableObserver* told = observer;
    QMetaObject::invokeMethod(Owner(), [told] { told->UpdateTableList(); },
                              Qt::QueuedConnection);
}

void TestTableThread::Generate() {
    if (!table) return;
    ActivityScope activity(pod, "TestTable Insert", 128);
    RowInsertContext context;
    MakeStats(&context);
    // The workers and the threads of their inserts share the cores: a worker draws its rows
    // between inserts, so each insert gets twice its share.
    const uint32_t cores = std::max<uint32_t>(1, WorkerThreadCount());
    insertWorkers.store(std::clamp<uint32_t>(2 * cores / static_cast<uint32_t>(request.threads), 1, cores));
    context.workers = &insertWorkers;
    ProgressStart(QStringLiteral(" Inserting:  %v"));
    ProgressSetMax(static_cast<int>(request.rows));
    table->ExpectRows(request.rows);
    pieces = PlanPieces(request.rows, keyClasses);
    WorkQueue queue(static_cast<uint32_t>(pieces.size()), 1);
    std::vector<std::thread> workers;
    StartWorkers(&queue, &context, &workers);
    Monitor(activity);
    for (std::thread& worker : workers) worker.join();
    // Rows join the row keys as their batches end, the workers' batches in any order (and a
    // batch's rows added one at a time after its others): listed by key, as reopening lists them.
    table->OrderRowKeysFrom(request.keyStart);
    ShowTiming(static_cast<int>(activity.ElapsedMs()));
    Finish(&context);
}

void TestTableThread::StartWorkers(WorkQueue* queue, RowInsertContext* context, std::vector<std::thread>* workers) {
    for (int i = 0; i < request.threads; ++i) {
        const uint32_t seed = fixedSeed != 0 ? fixedSeed + static_cast<uint32_t>(i) : TestDataEngine::Shared().NextSeed();
        workersRunning.fetch_add(1);
        try {
            workers->emplace_back(&TestTableThread::InsertWorker, this, queue, seed, context);
        } catch (const std::system_error&) {
            // No thread: this one does the rest of the work itself.
            InsertWorker(queue, seed, context);
            return;
        }
        workersStarted.fetch_add(1);
        if (i == 0) {
            // The first worker runs alone until the table is optimised for bulk rows.
            while (!optimised.load() && workersRunning.load() > 0 && !IsCancelled()) {
                ProgressUpdate(static_cast<int>(rowsOffered.load()));
                msleep(kPassMs);
            }
            table->Flush(false);
            TellTableListChanged();
        }
        // Every worker asked for is started, also when the ones before have taken every key
        // already (they end at once): how many run must not depend on how fast the first was.
        if (IsCancelled()) return;
        msleep(50);
    }
}

void TestTableThread::Monitor(ActivityScope& activity) {
    for (int pass = 1; workersRunning.load() > 0 && !IsCancelled(); ++pass) {
        ProgressUpdate(static_cast<int>(rowsOffered.load()));
        if (millionFlag.exchange(false)) activity.Note("Million rows");
        msleep(kPassMs);
        // Full blocks are written between the periodic flushes too, and every column's
        // written blocks leave memory right after its write: so they stay a pass at most.
        table->FlushAndRelease(pass % kPassesPerFlush != 0);
        if (pass % kPassesPerFlush == 0) TellTableListChanged();
    }
}

void TestTableThread::Finish(RowInsertContext* context) {
    doneText = QStringLiteral("%L1 rows inserted").arg(static_cast<qulonglong>(rowsInserted.load()));
    ProgressDone(doneText);
    table->Flush(false);
    TellTableListChanged();
    HideProgressCtrlsAfter(3);
    if (observer && Owner()) {
        // Shared only to travel through the queued call; the observer takes it over.
        auto stats = std::make_shared<std::unique_ptr<TableInsertStats>>(std::move(context->stats));
        LoadTableObserver* told = observer;
        QMetaObject::invokeMethod(Owner(),
                                  [told, stats] { told->TableInsertDone(std::move(*stats)); }, Qt::QueuedConnection);
    } else {
        keptStats = std::move(context->stats);
    }
}

void TestTableThread::InsertWorker(WorkQueue* queue, uint32_t seed, RowInsertContext* context) {
    WorkerPlan plan;
    plan.engine.seed(seed);
    plan.nowMs = Platform::SystemMilliseconds();
    plan.columnCount = columns.size();
    plan.keyColumn = table->PrimaryKeyColumn();
    const int64_t e = static_cast<int64_t>(plan.columnCount);
    plan.nulls = request.nullInterval != 0 && e > 1;
    plan.levels = request.levelInterval != 0 && !(plan.keyColumn != 0 && e < 2);
    plan.nullSpan = std::max(request.nullInterval, 1);
    plan.levelSpan = std::max(request.levelInterval, 1);
    plan.depth = std::max(request.maxDepth, 2);
    if (e > 0) {
        plan.nullCountdown = DrawInteger(plan.engine, 1, plan.nullSpan);
        plan.levelCountdown = DrawInteger(plan.engine, 1, plan.levelSpan);
        plan.nullPosition = static_cast<size_t>(DrawInteger(plan.engine, 0, e - 1));
        plan.levelPosition = static_cast<size_t>(DrawInteger(plan.engine, 0, e - 1));
    }
    uint32_t first = 0;
    uint32_t count = 0;
    while (queue->TakeRange(&first, &count) && !IsCancelled()) {
        for (uint32_t i = first; i < first + count && !IsCancelled(); ++i)
            InsertChunk(plan, pieces[i].first, pieces[i].count, pieces[i].stride, context);
    }
    workersRunning.fetch_sub(1);
}

std::vector<TestTableThread::Piece> TestTableThread::PlanPieces(uint32_t rows, uint32_t keyClasses) {
    std::vector<Piece> planned;
    const uint64_t classes = std::max<uint32_t>(keyClasses, 1);
    if (classes == 1) {
        for (uint64_t first = 0; first < rows; first += kChunk)
            planned.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(std::min<uint64_t>(kChunk, rows - first)), 1});
        return planned;
    }
    // Rounds of about kClassRows rows a class, the rows shared evenly among the rounds; each
    // begins on a multiple of the classes, so piece c of every round is of class c.
    const uint64_t rounds = std::max<uint64_t>(1, (rows + classes * kClassRows - 1) / (classes * kClassRows));
    auto boundary = [&](uint64_t r) { return r == rounds ? rows : rows * r / rounds / classes * classes; };
    for (uint64_t r = 0; r < rounds; ++r) {
        const uint64_t begin = boundary(r), end = boundary(r + 1);
        for (uint64_t c = 0; c < classes && begin + c < end; ++c)
            planned.push_back({static_cast<uint32_t>(begin + c),
                               static_cast<uint32_t>((end - begin - c + classes - 1) / classes),
                               static_cast<uint32_t>(classes)});
    }
    return planned;
}

void TestTableThread::InsertChunk(WorkerPlan& plan, uint32_t first, uint32_t count, uint32_t stride,
                                  RowInsertContext* context) {
    for (uint32_t done = 0; done < count;) {
        // The first worker's first rows go alone, so that the table is optimised after them.
        uint32_t part = std::min(count - done, kChunk);
        if (!optimised.load() && plan.rowsDone < kOptimiseAfter)
            part = static_cast<uint32_t>(std::min<uint64_t>(part, kOptimiseAfter - plan.rowsDone));
        DrawRows(plan, first + done * stride, part, stride);
        const uint64_t taken = table->InsertRows(plan.batch, context, nullptr);
        done += part;
        if (!optimised.load() && (plan.rowsDone += part) == kOptimiseAfter) {
            table->Optimize();
            optimised.store(true);
        }
        rowsOffered.fetch_add(part);
        const uint64_t before = rowsInserted.fetch_add(taken);
        if (before / kMillion != (before + taken) / kMillion) millionFlag.store(true);
        if (IsCancelled()) break;
    }
}

void TestTableThread::DrawRows(WorkerPlan& plan, uint32_t first, uint32_t count, uint32_t stride) {
    const int64_t e = static_cast<int64_t>(plan.columnCount);
    DrawnValues& made = plan.made;
    Database::RowBatch& batch = plan.batch;
    made.Clear();
    batch.Clear();
    batch.Reserve(count, count * plan.columnCount);
    batch.SetFirstKey(request.keyStart + static_cast<uint64_t>(first) * request.keyIncrement);
    batch.SetKeyStep(request.keyIncrement * uint64_t{stride});
    for (uint32_t i = 0; i < count; ++i) {
        bool nullRow = false;
        bool levelRow = false;
        if (plan.nulls && plan.nullCountdown-- == 1) {
            nullRow = true;
            do {
                plan.nullPosition = static_cast<size_t>(DrawInteger(plan.engine, 0, e - 1));
            } while (static_cast<int32_t>(columns[plan.nullPosition].number) == plan.keyColumn);
            plan.nullCountdown = DrawInteger(plan.engine, 1, plan.nullSpan);
        }
        if (plan.levels && plan.levelCountdown-- == 1) {
            levelRow = true;
            plan.levelPosition = static_cast<size_t>(DrawInteger(plan.engine, 0, e - 1));
            plan.levelCountdown = DrawInteger(plan.engine, 1, plan.levelSpan);
        }
        for (size_t p = 0; p < plan.columnCount; ++p) {
            const auto number = static_cast<int32_t>(columns[p].number);
            const auto type = static_cast<DataType>(columns[p].dataType);
            if (nullRow && p == plan.nullPosition) continue;
            const size_t before = made.Size();
            const int64_t wanted = levelRow && p == plan.levelPosition ? DrawInteger(plan.engine, 2, plan.depth) : 1;
            while (static_cast<int64_t>(made.Size() - before) < wanted) {
                std::optional<Value> value = DrawRandomValue(type, plan.engine, plan.nowMs);
                if (!value) break;
                bool repeated = false;
                for (size_t m = before; m < made.Size() && !repeated; ++m) repeated = made.At(m).Compare(*value) == 0;
                if (repeated) continue;
                batch.Add(number, made.Add(std::move(*value)));
            }
        }
        batch.EndRow();
    }
}
