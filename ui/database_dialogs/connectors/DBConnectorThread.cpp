#include "ui/database_dialogs/connectors/DBConnectorThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "app/shell/BrowserTab.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowBatch.h"
#include "engine/database/RowInsertContext.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "import_export/parse/DistinctTexts.h"
#include "ui/database_dialogs/connectors/FieldValue.h"
#include "ui/result_grid/DatabasesHost.h"

namespace {

constexpr uint16_t kRecordEvent = 128;
constexpr uint32_t kReportEvery = 10000;
// Rows handed from the reading thread to the inserting one at a time: large enough that a
// batch insert pays off, small enough that a cancel waits for little.
constexpr size_t kBatchRows = 2048;
// Batches read ahead of the insert; the reader waits beyond that.
constexpr size_t kBatchesAhead = 4;
constexpr auto kPoll = std::chrono::milliseconds(50);

// Fields of whole rows, row after row, as the driver gave them.
struct FieldBatch {
    std::vector<QVariant> fields;
    size_t rows = 0;
};

// Batches from the reader to the inserter. Closed: no more will come; dropped: what waits
// is thrown away (a cancel).
class BatchQueue {
public:
    // Waits while the queue is full; false when it was dropped.
    bool Push(FieldBatch batch, const ProgressThread& worker) {
        std::unique_lock<std::mutex> lock(mutex);
        while (batches.size() >= kBatchesAhead && !dropped) {
            if (worker.IsCancelled()) return false;
            changed.wait_for(lock, kPoll);
        }
        if (dropped) return false;
        batches.push_back(std::move(batch));
        changed.notify_all();
        return true;
    }
    // False once closed and empty, or dropped.
    bool Pop(FieldBatch* batch) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return dropped || closed || !batches.empty(); });
        if (dropped || batches.empty()) return false;
        *batch = std::move(batches.front());
        batches.pop_front();
        changed.notify_all();
        return true;
    }
    void Close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        changed.notify_all();
    }
    void Drop() {
        std::lock_guard<std::mutex> lock(mutex);
        dropped = true;
        batches.clear();
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<FieldBatch> batches;
    bool closed = false;
    bool dropped = false;
};

// The target's columns in schema order, as the rows map onto them by position.
struct TargetColumns {
    std::vector<int32_t> numbers;
    std::vector<DataType> types;
};

TargetColumns ColumnsOf(const Database::DBTable& table) {
    TargetColumns out;
    const uint16_t count = table.ColumnCount();
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t number = table.GetColumnNumber(i);
        out.numbers.push_back(static_cast<int32_t>(number));
        out.types.push_back(static_cast<DataType>((table.GetColumnIdBits(number) >> 32) & 0xFF));
    }
    return out;
}

std::unique_ptr<TableInsertStats> NewStats(const Database::DBTable& table, const TargetColumns& columns) {
    auto stats = std::make_unique<TableInsertStats>();
    stats->source = "DB Connector";
    for (int32_t number : columns.numbers) {
        stats->AddColumn(number, table.GetColumnName(static_cast<uint32_t>(number)),
                         table.GetColumnTypeName(static_cast<uint32_t>(number)));
    }
    return stats;
}

// Converts and inserts the batches on its own thread while the worker reads the next ones.
class RowInserter {
public:
    RowInserter(DBConnectorThread& worker, Database::DBTable& table, const TargetColumns& columns,
                RowInsertContext& context)
        : worker(worker), table(table), columns(columns), context(context) {
        texts.SetColumns(SharedColumns());
        thread = std::thread([this] { Run(); });
    }
    ~RowInserter() { Join(); }

    BatchQueue queue;
    // Ends the batches; waits until every queued one is in (or dropped).
    void Join() {
        queue.Close();
        if (thread.joinable()) thread.join();
    }
    uint64_t Added() const { return added.load(); }

private:
    void Run() {
        FieldBatch batch;
        while (queue.Pop(&batch)) {
            if (worker.IsCancelled()) {
                queue.Drop();
                return;
            }
            Insert(batch);
        }
    }

    // The STRING columns whose equal texts in a batch may share one value, by the rules a
    // table load keeps: never the primary key's (and none at all when a key conflict may
    // merge rows), a column of one value per row, or a column with a reference limit.
    std::vector<uint32_t> SharedColumns() const {
        std::vector<uint32_t> shared;
        const int32_t primary = table.PrimaryKeyColumn();
        if (primary != 0 && context.conflict != InsertConflict::Reject) return shared;
        for (size_t c = 0; c < columns.numbers.size(); ++c) {
            const int32_t number = columns.numbers[c];
            if (columns.types[c] != DataType::STRING || number == primary) continue;
            TagColumn* column = table.FindColumn(static_cast<uint32_t>(number));
            if (!column || !column->MultipleValuesAllowed() || !column->Values() ||
                column->Values()->ReferenceLimit() != Vorlet::kNoReferenceLimit) {
                continue;
            }
            shared.push_back(static_cast<uint32_t>(number));
        }
        return shared;
    }

    void Insert(const FieldBatch& batch) {
        const size_t count = columns.numbers.size();
        values.clear();
        values.reserve(batch.rows * count);  // pointers into it stay put while the batch goes in
        rows.Clear();
        // The last batch is in: its shared values may go.
        texts.Clear();
        if (!texts.Columns().empty()) rows.SetSharedColumns({texts.Columns().begin(), texts.Columns().end()});
        for (size_t r = 0; r < batch.rows; ++r) {
            const size_t before = rows.Cells().size();
            for (size_t c = 0; c < count; ++c) AddCell(batch.fields[r * count + c], c);
            // A row without a value is no row: it takes no key.
            if (rows.Cells().size() > before) rows.EndRow();
        }
        if (rows.RowCount() == 0) return;
        const uint64_t before = added.load();
        const uint64_t now = before + table.InsertRows(rows, &context, nullptr);
        added.store(now);
        if (now / kReportEvery != before / kReportEvery) worker.ProgressUpdate(static_cast<int>(now));
    }

    void AddCell(const QVariant& field, size_t position) {
        const int32_t number = columns.numbers[position];
        const uint32_t column = static_cast<uint32_t>(number);
        if (columns.types[position] == DataType::STRING && texts.Shares(column, 0)) {
            FieldText(field, &text);
            if (text.empty()) return;
            if (texts.Shares(column, text.size())) {
                Value* shared = texts.Find(column, text);
                shared->SetOp(CompareOp::Equals);  // as FieldToValue makes a cell
                rows.Add(number, shared);
                return;
            }
        }
        Value value;
        switch (FieldToValue(field, columns.types[position], &value, &text)) {
            case FieldResult::Cell:
                values.push_back(std::move(value));
                rows.Add(number, &values.back());
                break;
            case FieldResult::Invalid:
                ++context.stats->invalidValues;
                context.stats->RecordRejectedCell(number, &value);
                break;
            case FieldResult::Empty: break;
        }
    }

    DBConnectorThread& worker;
    Database::DBTable& table;
    const TargetColumns& columns;
    RowInsertContext& context;
    std::vector<Value> values;
    DistinctTexts texts;  // the batch's shared STRING values
    std::string text;     // a field's text, its room reused
    Database::RowBatch rows;
    std::atomic<uint64_t> added{0};
    std::thread thread;
};

}  // namespace

DBConnectorThread::DBConnectorThread(Pod* pod, const ConnectionParams& params, QString registrationName,
                                     BrowserTab* owner, DatabasesHost* host)
    : ProgressThread(owner), pod(pod), params(params), host(host) {
    settings = SettingsOf(params, registrationName);
}

DBConnectorThread::~DBConnectorThread() {
    RequestStop();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (command == Command::None) command = Command::Finish;
        changed.notify_all();
    }
    wait();
}

DBConnectorThread::Outcome DBConnectorThread::WaitOpened() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return answered || ended; });
    answered = false;
    return answer;
}

DBConnectorThread::Outcome DBConnectorThread::Execute(std::shared_ptr<Database::DBTable> table,
                                                      RemoteStatement statement, int conflictPolicy,
                                                      int counterColumn) {
    std::unique_lock<std::mutex> lock(mutex);
    pending = Job{std::move(table), std::move(statement), conflictPolicy, counterColumn};
    command = Command::Execute;
    answered = false;
    changed.notify_all();
    changed.wait(lock, [&] { return answered || ended; });
    if (!answered) return Outcome{};
    answered = false;
    return answer;
}

void DBConnectorThread::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        command = Command::Finish;
        changed.notify_all();
    }
    wait();
}

void DBConnectorThread::Answer(const Outcome& outcome) {
    std::lock_guard<std::mutex> lock(mutex);
    answer = outcome;
    answered = true;
    changed.notify_all();
}

DBConnectorThread::Command DBConnectorThread::NextCommand(Job* job) {
    std::unique_lock<std::mutex> lock(mutex);
    while (command == Command::None && !IsCancelled()) changed.wait_for(lock, kPoll);
    const Command next = IsCancelled() ? Command::Finish : command;
    command = Command::None;
    if (next == Command::Execute) *job = std::move(pending);
    pending = Job{};
    return next;
}

void DBConnectorThread::OpenConnection() {
    QSqlDatabase db = QSqlDatabase::addDatabase(settings.driverName, settings.registrationName);
    db.setDatabaseName(settings.databaseName);
    if (!settings.hostName.isEmpty()) db.setHostName(settings.hostName);
    if (settings.port >= 0) db.setPort(settings.port);
    if (!settings.userName.isEmpty()) {
        db.setUserName(settings.userName);
        db.setPassword(params.password);
    }
    // The password has done its work; it is not kept in this object any longer.
    params.password.fill(QLatin1Char('\0'));
    params.password.clear();
    Outcome outcome;
    outcome.driverName = settings.driverName;
    outcome.ok = db.open();
    if (!outcome.ok) {
        const QSqlError error = db.lastError();
        outcome.errorType = static_cast<int>(error.type());
        outcome.errorText = error.text();
    }
    Answer(outcome);
}

void DBConnectorThread::run() {
    OpenConnection();
    {
        QSqlDatabase db = QSqlDatabase::database(settings.registrationName, false);
        Job job;
        for (Command next = NextCommand(&job); next == Command::Execute; next = NextCommand(&job)) {
            QSqlQuery query(db);
            if (ExecuteJob(query, job)) {
                Fetch(query, job);
                break;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(settings.registrationName);
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    changed.notify_all();
}

bool DBConnectorThread::ExecuteJob(QSqlQuery& query, const Job& job) {
    Outcome outcome;
    outcome.driverName = settings.driverName;
    query.setForwardOnly(true);
    if (job.statement.values.empty()) {
        outcome.ok = query.exec(job.statement.text);
    } else {
        outcome.ok = query.prepare(job.statement.text);
        for (const QVariant& value : job.statement.values) query.addBindValue(value);
        if (outcome.ok) outcome.ok = query.exec();
    }
    if (!outcome.ok) {
        const QSqlError error = query.lastError();
        outcome.errorType = static_cast<int>(error.type());
        outcome.errorText = error.text();
    }
    Answer(outcome);
    return outcome.ok;
}

void DBConnectorThread::Fetch(QSqlQuery& query, const Job& job) {
    Database::DBTable& table = *job.table;
    const TargetColumns columns = ColumnsOf(table);
    const size_t count = columns.numbers.size();
    const int fieldCount = query.record().count();
    RowInsertContext context;
    context.conflict = job.conflictPolicy;
    context.counterColumn = job.counterColumn;
    context.stats = NewStats(table, columns);

    ProgressStart(QStringLiteral(" Fetching:  %v"));
    const int size = query.size();
    ProgressSetMax(size < 0 ? 0 : size);
    // Cells go only into loaded columns: a table not opened since its pod was has none yet,
    // and its rows would go in without cells.
    if (!table.LoadColumns({})) {
        query.finish();
        ProgressError(QString::fromStdString(table.ColumnLoadFailure().Message()));
        HideProgressCtrlsAfter(3);
        return;
    }

    QString error;
    bool cancelled = false;
    uint64_t added = 0;
    {
        ActivityScope activity(pod, "DB Inserts", kRecordEvent);
        RowInserter inserter(*this, table, columns, context);
        FieldBatch batch;
        batch.fields.reserve(kBatchRows * count);
        while (count > 0 && !(cancelled = IsCancelled()) && query.next()) {
            // Fields map onto the schema by position: surplus fields are not read, missing ones stay empty.
            for (size_t c = 0; c < count; ++c) {
                batch.fields.push_back(static_cast<int>(c) < fieldCount ? query.value(static_cast<int>(c)) : QVariant());
            }
            if (++batch.rows == kBatchRows) {
                if (!inserter.queue.Push(std::move(batch), *this)) break;
                batch = FieldBatch{};
                batch.fields.reserve(kBatchRows * count);
            }
        }
        cancelled = cancelled || IsCancelled();
        // A driver that fails part-way ends the rows as if they were all: say so.
        const QSqlError last = query.lastError();
        if (!cancelled && last.type() != QSqlError::NoError) error = last.text();
        if (!cancelled && batch.rows > 0) inserter.queue.Push(std::move(batch), *this);
        inserter.Join();
        cancelled = cancelled || IsCancelled();
        added = inserter.Added();
    }
    query.finish();

    ProgressUpdate(static_cast<int>(added));
    if (!error.isEmpty()) {
        ++context.stats->invalidRows;
        ProgressError(error);
    } else if (cancelled) {
        ProgressDone(QStringLiteral("Cancelled"));
    } else {
        ProgressDone(QStringLiteral("Rows added: %L1").arg(added));
    }
    table.Flush(false);
    Deliver(std::move(context.stats));
    HideProgressCtrlsAfter(3);
}

void DBConnectorThread::Deliver(std::unique_ptr<TableInsertStats> stats) {
    if (!host) return;
    // The host lives on the GUI thread; the owner (or, without one, the application) carries
    // the calls there, and drops them when it is gone.
    QObject* context = Owner() ? static_cast<QObject*>(Owner()) : QCoreApplication::instance();
    if (!context) return;
    DatabasesHost* target = host;
    auto held = std::make_shared<std::unique_ptr<TableInsertStats>>(std::move(stats));
    QMetaObject::invokeMethod(
        context,
        [target, held] {
            target->onUpdateTableList();
            target->DBTableInsertSlot(std::move(*held));
        },
        Qt::QueuedConnection);
}
