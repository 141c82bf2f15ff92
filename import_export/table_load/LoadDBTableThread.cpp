/*
 * Loads one file, or the clipboard's text, into a table on a background thread. run() has
 * MakeParser open and prepare the input, then a Pipeline acts as the producer: it puts units of
 * raw records or finished rows on a LoadQueue, and ProcessDBRowsThread consumers take and insert
 * them. More consumers start when the queue grows long. Once input ends, the order is fixed: close
 * the queue, join the consumers, settle the reject table, report and flush, then hand the
 * statistics to the observer. The consumers work with pointers into the Pipeline, so it has to
 * outlive them.
 */
#include "import_export/table_load/LoadDBTableThread.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <limits>

#include "engine/database/DBTable.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/platform/Env.h"
#include "engine/values/WorkQueue.h"
#include "import_export/parse/ClipboardText.h"
#include "import_export/parse/DBParser.h"
#include "import_export/table_load/ImportRowFiles.h"
#include "import_export/table_load/LoadQueue.h"
#include "import_export/table_load/LoadRecords.h"
#include "import_export/table_load/LoadTableObserver.h"
#include "import_export/table_load/ProcessDBRowsThread.h"

namespace {

// Raw input handed to a consumer at a time: large enough that one insert call pays off,
// small enough that every consumer gets work early.
constexpr size_t kBatchBytes = size_t(512) << 10;
// Unit size when the producer reads the rows itself; raw records are cut by bytes instead.
constexpr size_t kRowsPerUnit = 4096;
// A queue longer than this adds a consumer, and makes the producer wait.
constexpr size_t kLongQueue = 100000;
// All four are counts of queued rows. The optimisation runs once, when its count is reached; the
// other three repeat at each multiple.
constexpr uint64_t kOptimizeAt = 2000;
constexpr uint64_t kProgressEvery = 8179;
constexpr uint64_t kFlushEvery = 500000;
constexpr uint64_t kNoteEvery = 1000000;

// Tests shrink the units and the long queue (OverrideUnitSizesForTests); 0: the sizes above.
std::atomic<size_t> g_batchBytesOverride{0};
std::atomic<size_t> g_longQueueOverride{0};
// Tests hold a load's first consumer until a second one starts (HoldFirstConsumerForTests).
std::atomic<bool> g_holdFirstConsumer{false};

size_t BatchBytes() {
    const size_t forced = g_batchBytesOverride.load(std::memory_order_relaxed);
    return forced > 0 ? forced : kBatchBytes;
}

size_t LongQueue() {
    const size_t forced = g_longQueueOverride.load(std::memory_order_relaxed);
    return forced > 0 ? forced : kLongQueue;
}

// True when the count passed a multiple of every. A batch adds many rows at once and may jump over
// the exact multiple: from 8000 to 8200 with every 8179 the quotients are 0 and 1, so it is
// crossed.
bool Crossed(uint64_t before, uint64_t after, uint64_t every) { return after / every != before / every; }

// Cuts the status message down to its reason, since the path is already named in the returned
// text. With path a.csv, "a.csv: Denied" becomes "Denied"; a message without that marker is kept
// whole.
QString OpenErrorText(const QString& path, const Platform::Status& status) {
    std::string reason = status.Message();
    const std::string marker = path.toStdString() + ": ";
    size_t at = reason.find(marker);
    if (at != std::string::npos) reason = reason.substr(at + marker.size());
    if (status.Message().rfind("Not a regular file", 0) == 0) reason = "Not a regular file";
    return QStringLiteral("Cannot open %1: %2").arg(path, QString::fromStdString(reason));
}

}  // namespace

LoadDBTableThread::LoadDBTableThread(BrowserTab* owner, std::shared_ptr<Database::DBTable> table,
                                     std::shared_ptr<const TableImportOptions> options, const QString& fileName,
                                     bool singleWorker, bool showProgress, LoadTableObserver* observer,
                                     Platform::Env* env)
    : ProgressThread(owner),
      observer_(observer),
      options_(std::move(options)),
      table_(std::move(table)),
      fileName_(fileName),
      showProgress_(showProgress),
      env_(env ? env : Platform::Env::Default()) {
    // options_ may be null here, and run() tests it again before loading.
    fromClipboard_ = options_ && options_->fromClipboard;
    if (fromClipboard_) {
        fileType_ = static_cast<FileTypeCode>(options_->clipboardFormat);
        // The clipboard belongs to the GUI thread, on which the load is made.
        ReadClipboardText(&clipboardText_);
    } else {
        fileType_ = FileTypeFromSuffix(fileName_);
    }
    // An unrecognised suffix or clipboard format is read as CSV, so the unsupported-type refusal
    // in MakeParser is left for types that are known but not handled.
    if (fileType_ == kFileTypeUnknown) fileType_ = kFileTypeCsv;
    // With singleWorker the limit keeps its initial value; otherwise the load may grow to one
    // consumer per worker thread, and to at least one.
    if (!singleWorker) consumerLimit_ = static_cast<uint16_t>(std::max<uint32_t>(1, WorkerThreadCount()));
}

// run() uses the members until it returns, so the destructor waits for the thread before they go
// away.
LoadDBTableThread::~LoadDBTableThread() { wait(); }

void LoadDBTableThread::OverrideUnitSizesForTests(size_t batchBytes, size_t longQueueRows) {
    g_batchBytesOverride.store(batchBytes, std::memory_order_relaxed);
    g_longQueueOverride.store(longQueueRows, std::memory_order_relaxed);
}

void LoadDBTableThread::HoldFirstConsumerForTests(bool on) {
    g_holdFirstConsumer.store(on, std::memory_order_relaxed);
}

void LoadDBTableThread::RowsAddedSlot(int n) { rowsReported_ += n; }

// Decides who turns records into rows. Row limits count records in input order and the
// nonconforming test needs the finished row, so those loads are read by the producer alone. So are
// JSON Lines with addColumns, because TakeRow must add new columns before their rows are queued.
// CSV columns are created from the header beforehand, so addColumns does not matter there. JSON
// that is not in lines is also read by the producer.
bool LoadDBTableThread::ConsumersReadRecords(DBParser* parser) const {
    const TableImportOptions& o = *options_;
    if (o.firstRow > 0 || o.lastRow > 0 || o.maxRows > 0 || o.skipNonconforming) return false;
    if (dynamic_cast<CsvDBParser*>(parser)) return true;
    return dynamic_cast<JsonDBParser*>(parser) && parser->Mode() == kFileTypeJsonLines && !o.addColumns;
}

// Runs tell later, on the thread of the context object, through its event loop. The queued call
// captures the observer pointer and not this load, so the observer must live until such calls have
// run. Without an observer nothing is queued.
void LoadDBTableThread::TellObserver(std::function<void(LoadTableObserver&)> tell) {
    if (!observer_) return;
    LoadTableObserver* observer = observer_;
    // The owner is this thread's parent and outlives it.
    QObject* context = parent() ? parent() : this;
    QMetaObject::invokeMethod(context, [observer, tell = std::move(tell)] { tell(*observer); }, Qt::QueuedConnection);
}

void LoadDBTableThread::UpdateTableList() {
    TellObserver([](LoadTableObserver& observer) { observer.UpdateTableList(); });
}

void LoadDBTableThread::Report(const QString& text) { ProgressError(text); }

// The closing steps run even when nothing was loaded, for a table without columns or a refused
// file, so the table list and the progress display always reach their end state.
void LoadDBTableThread::run() {
    if (showProgress_) ProgressStart(QStringLiteral(" Rows:  %v"));
    rowsAdded_ = 0;
    if (table_ && options_ && table_->ColumnCount() != 0) {
        table_->LoadColumns({});
        QString errorText;
        bool importNothing = false;
        std::unique_ptr<DBParser> parser = MakeParser(&errorText, &importNothing);
        if (parser && parser->Mode() == kFileTypeJsonLines && ConsumersReadRecords(parser.get())) {
            // The consumers read from the first line; a bad one is theirs to report.
            parser->Rewind();
            // Texts that do not begin this way are still reported.
            if (errorText.startsWith(QStringLiteral("Error: "))) errorText.clear();
        }
        // An error text alone does not stop the load: the rows are still read if a parser came
        // back. A null parser or importNothing is what ends it.
        if (!errorText.isEmpty()) Report(errorText);
        if (parser && !importNothing) {
            LoadResult result = LoadDBTable(parser.get(), options_->validateOnly);
            rowsAdded_ = result.rowsAdded;
            consumersStarted_ = result.consumers;
        }
    }
    UpdateTableList();
    if (showProgress_) {
        ProgressUpdate(rowsAdded_);
        ProgressDone(QStringLiteral("Rows added: %L1").arg(rowsAdded_));
        HideProgressCtrlsAfter(3);
    }
    // The JSON parser holds a pointer to this list; it went out of scope with the block above, so
    // the list can be emptied.
    pendingNewColumns_.clear();
}

// Returns null, with errorText set, when the input cannot be used at all. The type is checked
// before the file is opened. For the clipboard no file is opened, and the parser is given the text
// along with a null device.
std::unique_ptr<DBParser> LoadDBTableThread::MakeParser(QString* errorText, bool* importNothing) {
    std::unique_ptr<Platform::File> file;
    if (!fromClipboard_) {
        // Refusals are appended while the input is being read, so an error or reject path naming
        // this same file would feed them back into the load.
        QString refused = CheckRowFilePaths({fileName_}, options_->errorFile, options_->rejectFile);
        if (!refused.isEmpty()) {
            *errorText = refused;
            return nullptr;
        }
    }
    if (fileType_ == kFileTypeXml) {
        *errorText = QStringLiteral("Importing XML files not yet supported");
        return nullptr;
    }
    if (fileType_ != kFileTypeCsv && fileType_ != kFileTypeJson && fileType_ != kFileTypeJsonLines) {
        *errorText = QStringLiteral("%1 file is an unsupported type").arg(fileName_);
        return nullptr;
    }
    if (!fromClipboard_) {
        Platform::Status status;
        file = env_->OpenFile(fileName_.toStdString(), Platform::OpenMode::ReadRegular, &status);
        if (!file) {
            *errorText = OpenErrorText(fileName_, status);
            return nullptr;
        }
    }
    if (fileType_ == kFileTypeCsv) return PrepareCsv(std::move(file), importNothing);

    // Kept in a member because the parser, and later the consumers through reading_, work with a
    // pointer to it.
    jsonColumns_.clear();
    for (uint16_t i = 0; i < table_->ColumnCount(); ++i) {
        const uint32_t number = table_->GetColumnNumber(i);
        jsonColumns_.push_back({QString::fromStdString(table_->GetColumnName(number)), table_->GetColumnIdBits(number)});
    }
    auto json = std::make_unique<JsonDBParser>(&jsonColumns_, true, options_->addColumns, fileType_,
                                               &pendingNewColumns_);
    if (!options_->jsonRoot.isEmpty()) json->SetRootPath(options_->jsonRoot);
    if (fromClipboard_) json->SetClipboardText(clipboardText_);
    json->SetDevice(std::move(file));
    QString prepareError;
    // A failed Prepare still returns the parser; run() decides what to do with the text.
    if (!json->Prepare(&prepareError)) *errorText = prepareError;
    // New columns are typed by every value of the input, not by the first one met.
    if (options_->addColumns) {
        // The whole input may be scanned here before a row is loaded, so the callback lets a
        // cancel end the scan.
        json->DiscoverColumns(std::numeric_limits<size_t>::max(), [this] { return IsCancelled(); });
    }
    return json;
}

// Starts from a map that gives the fields the table's columns in order, then reads the first
// record to see whether it is a header. A header replaces the map and is used up; a first record
// that is not one is put back, unless the options drop it.
std::unique_ptr<CsvDBParser> LoadDBTableThread::PrepareCsv(std::unique_ptr<Platform::File> file, bool* importNothing) {
    std::vector<ColumnSlot> columnMap;
    std::vector<ColumnName> headerNames;
    for (uint16_t i = 0; i < table_->ColumnCount(); ++i) {
        const uint32_t number = table_->GetColumnNumber(i);
        // The column's type is in bits 32 to 39 of its id: for id bits 0x300000007 the shift and
        // mask give 3. Column creation below packs the type the same way.
        columnMap.push_back({number, static_cast<DataType>((table_->GetColumnIdBits(number) >> 32) & 0xFF)});
        headerNames.push_back({number, table_->GetColumnName(number)});
    }
    auto csv = std::make_unique<CsvDBParser>(columnMap, nullptr);
    const QString delimiter = options_->columnDelimiter;
    const QString nameDelimiter = options_->nameDelimiter;
    // Just the first character of the option counts; an empty option passes a null QChar.
    csv->SetDelimiter(delimiter.isEmpty() ? QChar() : delimiter.at(0));
    csv->SetNameDelimiter(nameDelimiter.isEmpty() ? QChar() : nameDelimiter.at(0));
    csv->SetCheckNames(options_->checkColumnNames);
    csv->SetHeaderNames(headerNames);
    if (fromClipboard_) csv->SetClipboardText(clipboardText_);
    csv->SetDevice(std::move(file));
    QString prepareError;
    if (!csv->Prepare(&prepareError)) {
        Report(prepareError);
        return csv;
    }
    // The header test, the creation of columns and the key check below are for files; clipboard
    // text skips them.
    if (fromClipboard_) return csv;

    std::vector<std::string> fields;
    bool atEnd = false;
    ImportError error;
    if (!csv->NextFields(&fields, &atEnd, &error)) {
        // The record that could not be read is left to the load, which meets it again from the
        // start.
        csv->Rewind();
        return csv;
    }
    if (MatchCsvHeader(fields, headerNames, columnMap)) {
        if (options_->addColumns) {
            for (size_t i = 0; i < fields.size() && i < columnMap.size(); ++i) {
                // A zero column in the map marks a header field that has no table column.
                if (fields[i].empty() || columnMap[i].column != 0) continue;
                bool known = false;
                for (uint16_t p = 0; p < table_->ColumnCount() && !known; ++p) {
                    // Compared with the table as it is now, including columns made for earlier
                    // fields, so a header that repeats a new name creates one column for it.
                    known = MatchColumnName(table_->GetColumnName(table_->GetColumnNumber(p)), fields[i]);
                }
                if (known) continue;
                ColumnRecord record(uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32, fields[i]);
                const int32_t number = table_->CreateColumn(record, fields[i], -1);
                // If the column could not be created, the field stays without a column and the
                // other fields keep their places.
                if (number <= 0) continue;
                // The new column takes this field's own place, so later fields keep theirs.
                headerNames[i] = {static_cast<uint32_t>(number), fields[i]};
                columnMap[i] = {static_cast<uint32_t>(number), DataType::STRING};
            }
        }
        // Zero means that the table has no primary key. If it has one, a matched header must name
        // it, else the file is not loaded: the parser is returned, but importNothing makes run()
        // skip it.
        const int32_t key = table_->PrimaryKeyColumn();
        if (key != 0) {
            const std::string keyName = table_->GetColumnName(static_cast<uint32_t>(key));
            bool named = false;
            for (const std::string& field : fields) named = named || MatchColumnName(keyName, field);
            if (!named) {
                Report(QStringLiteral("CSV file does not have a primary key column"));
                *importNothing = true;
                return csv;
            }
        }
        // There is no rewind on this path, so reading goes on with the record after the header.
        csv->SetHeaderNames(headerNames);
        csv->SetColumnMap(columnMap);
    } else if (!options_->skipFirstLine) {
        // The first record was read just to test it, so it has to be put back as data. With
        // skipFirstLine it stays used up, which is what skips it.
        csv->Rewind();
    }
    return csv;
}

// ---------------------------------------------------------------------------------------

// One load: the producer's side of the pipeline, its steps in order and what they share.
class LoadDBTableThread::Pipeline {
public:
    // The members are set in the order they are declared, so files_ has opened its files before
    // openFailure_ copies the result. MakeStats has to precede LoadRefusals, which takes the
    // source name from the statistics and keeps pointers to them and to files_.
    Pipeline(LoadDBTableThread& load, DBParser* parser, bool validateOnly)
        : load_(load),
          table_(*load.table_),
          options_(*load.options_),
          pod_(table_.GetPod()),
          scope_(pod_, "LoadDBTable", 128),
          files_(options_.errorFile, options_.rejectFile),
          openFailure_(files_.Failure()),
          csv_(dynamic_cast<CsvDBParser*>(parser)),
          json_(dynamic_cast<JsonDBParser*>(parser)),
          parser_(parser),
          rawRecords_(load.ConsumersReadRecords(parser)) {
        if (!openFailure_.isEmpty()) load_.Report(openFailure_);
        MakeStats(validateOnly);
        refusals_ = std::make_unique<LoadRefusals>(stats_->source, &files_, stats_);
        OpenRejectTable();
        SetUpReading();
    }

    LoadResult Run() {
        // Held only if a second consumer is possible, because its start is what releases the
        // takes.
        if (load_.consumerLimit_ > 1 && g_holdFirstConsumer.load(std::memory_order_relaxed)) queue_.HoldTakes();
        StartConsumer();
        // The optimisation waits for the first rows only when the load starts at the top.
        optimized_ = options_.firstRow > 0 || options_.lastRow > 0;
        if (rawRecords_) {
            QueueRawRecords();
        } else {
            QueueRowsOneByOne();
        }
        // From here the order matters. The join comes first because the consumers still add
        // refusals, reject rows and statistics. The statistics go last, since handing them over
        // moves them out of context_.
        EndQueue();
        LoadResult result;
        result.rowsAdded = JoinConsumers(&result.consumers);
        KeepOrDropRejectTable();
        ReportAndFlush();
        HandOverStats();
        return result;
    }

private:
    void MakeStats(bool validateOnly);
    void OpenRejectTable();
    void SetUpReading();
    void StartConsumer();
    // Hands the unit over; while the queue is long, adds consumers, else waits for room.
    void Push();
    // The steps after rows were queued (queued_ went from before to queued_).
    void AfterRowsQueued(uint64_t before);
    // Raw records for the consumers to read, a batch a unit.
    void QueueRawRecords();
    // One read at a time, as the row limits count them.
    void QueueRowsOneByOne();
    // The next row read here; false at the end or on an input failure. *row stays null for
    // a record that gives no row.
    bool ReadRow(RecordBatch& batch, size_t& next, std::unique_ptr<ImportRow>* row, ImportError* error,
                 uint64_t* line, const char** record, size_t* length, bool* atEnd);
    // A read row queued, or refused as nonconforming.
    void TakeRow(std::unique_ptr<ImportRow> row, uint64_t line, const char* record, size_t length);
    void EndQueue();
    // Joins the consumers in start order; a cancel drops what still waits, the consumers
    // finish what they hold. Answers the rows they added.
    int32_t JoinConsumers(int* started);
    void KeepOrDropRejectTable();
    void ReportAndFlush();
    // Shared only to travel through the queued call; the observer takes it over.
    void HandOverStats();
    // Unlike a bare IsCancelled(), this also hides the progress controls.
    bool Cancelled() {
        if (!load_.IsCancelled()) return false;
        load_.ShowProgressCtrls(false);
        return true;
    }

    LoadDBTableThread& load_;
    Database::DBTable& table_;
    const TableImportOptions& options_;
    Pod* pod_;
    ActivityScope scope_;
    RowFileWriter files_;
    const QString openFailure_;
    RowInsertContext context_;
    // Borrowed from context_.stats, and usable until HandOverStats moves the object away.
    TableInsertStats* stats_ = nullptr;
    std::unique_ptr<LoadRefusals> refusals_;
    std::shared_ptr<Database::DBTable> rejectTable_;
    VorletID rejectTableId_ = 0;
    CsvDBParser* csv_;
    JsonDBParser* json_;
    DBParser* parser_;
    const bool rawRecords_;
    ConsumerReading reading_;
    LoadQueue queue_;
    // Declared after the queue, the context and the reading rules whose addresses the consumers
    // hold, so the consumers are destroyed before them.
    std::vector<std::unique_ptr<ProcessDBRowsThread>> consumers_;
    uint32_t cores_ = 1;
    // Atomic because StartConsumer changes it while running consumers can read it through
    // context_.workers.
    std::atomic<uint32_t> insertWorkers_{1};
    // read_ counts the records met, including skipped and refused ones on the one-by-one path;
    // queued_ counts those put into units. The first and last row limits go by read_, maxRows by
    // queued_.
    uint64_t read_ = 0, queued_ = 0;
    bool stop_ = false;
    bool optimized_ = false;
    QString failure_;
    uint32_t columnCount_ = 0;
    std::vector<uint32_t> columnOrder_;
    std::vector<std::string> namePrefixes_;
    // Push() replaces the unit as soon as it is handed over, so there is always one to fill.
    std::unique_ptr<LoadWork> unit_ = std::make_unique<LoadWork>();
};

void LoadDBTableThread::Pipeline::MakeStats(bool validateOnly) {
    context_.conflict = options_.conflictPolicy;
    context_.counterColumn = options_.counterColumn;
    context_.stats = std::make_unique<TableInsertStats>();
    stats_ = context_.stats.get();
    stats_->source = load_.fromClipboard_ ? std::string("Clipboard") : load_.fileName_.toStdString();
    stats_->validateOnly = validateOnly;
    // Lists the columns the table has at the start; columns that TakeRow adds later are not
    // entered here.
    for (uint16_t i = 0; i < table_.ColumnCount(); ++i) {
        const uint32_t number = table_.GetColumnNumber(i);
        stats_->AddColumn(static_cast<int32_t>(number), table_.GetColumnName(number), table_.GetColumnTypeName(number));
    }
}

void LoadDBTableThread::Pipeline::OpenRejectTable() {
    if (options_.rejectTable.isEmpty() || !pod_) return;
    rejectTableId_ = table_.Clone(options_.rejectTable.toStdString(), false, false);
    // Without a reject table the load still runs, and rejectTable_ stays null.
    if (rejectTableId_ == 0) return;
    rejectTable_ = std::dynamic_pointer_cast<Database::DBTable>(pod_->GetDBTable(rejectTableId_, false));
    if (rejectTable_) {
        rejectTable_->LoadColumns({});
        // Rows land here because the table refused them, and the cloned constraints could refuse
        // them again.
        rejectTable_->DropConstraints();
    }
}

void LoadDBTableThread::Pipeline::SetUpReading() {
    reading_.mode = csv_ ? kFileTypeCsv : kFileTypeJsonLines;
    if (csv_) reading_.rules = csv_->FieldRules();
    if (json_) {
        // JSON Lines is passed on as such only when the consumers parse the lines themselves.
        reading_.mode = rawRecords_ ? kFileTypeJsonLines : kFileTypeJson;
        reading_.jsonColumns = &load_.jsonColumns_;
        reading_.jsonRoot = options_.jsonRoot;
    }
    // The consumers and the workers of their inserts share the cores: an insert call gets
    // twice the consumers' share (a consumer also reads records between its inserts), not the
    // whole worker count, which made eight consumers start up to seven threads per batch each.
    cores_ = std::max<uint32_t>(1, WorkerThreadCount());
    insertWorkers_ = cores_;
    context_.workers = &insertWorkers_;
    columnCount_ = table_.ColumnCount();
    // This order stays fixed for the whole load. TakeRow raises columnCount_ for a new column but
    // does not extend the order, so in a reject line such a column's value follows the table's
    // original columns.
    for (uint16_t i = 0; i < columnCount_; ++i) columnOrder_.push_back(table_.GetColumnNumber(i));
    if (csv_) namePrefixes_ = RejectNamePrefixes(table_, columnOrder_, csv_->FieldRules());
}

void LoadDBTableThread::Pipeline::StartConsumer() {
    consumers_.push_back(std::make_unique<ProcessDBRowsThread>(load_.table_, &queue_, &context_, refusals_.get(),
                                                               &reading_, rejectTable_, &load_));
    // Shared out again at each start. With 8 cores, one or two consumers give each insert 8
    // workers, four give 4 and eight give 2; the result stays between 1 and the number of cores.
    insertWorkers_ = std::clamp<uint32_t>(2 * cores_ / static_cast<uint32_t>(consumers_.size()), 1, cores_);
    consumers_.back()->start(QThread::InheritPriority);
    if (consumers_.size() > 1) queue_.ReleaseTakes();
}

void LoadDBTableThread::Pipeline::Push() {
    if (unit_->Size() == 0) return;
    queue_.Push(std::move(unit_));
    unit_ = std::make_unique<LoadWork>();
    const size_t longQueue = LongQueue();
    // Each pass starts at most one more consumer and then waits for room. At the consumer limit it
    // just waits, which bounds the input held in memory when inserts are slower than reading. A
    // cancel ends the wait.
    while (queue_.Waiting() > longQueue && !load_.IsCancelled()) {
        if (consumers_.size() < load_.consumerLimit_) StartConsumer();
        queue_.WaitForRoom(longQueue, static_cast<int>(consumers_.size()));
    }
}

void LoadDBTableThread::Pipeline::AfterRowsQueued(uint64_t before) {
    // Done once, while the table is quiet. The open unit is pushed so that it gets inserted too,
    // held takes are released because the queue could not drain otherwise, and since this thread
    // is the one filling the queue, nothing new arrives during Optimize(). The short waits let a
    // cancel through.
    if (!optimized_ && queued_ >= kOptimizeAt) {
        optimized_ = true;
        Push();
        queue_.ReleaseTakes();
        while (!queue_.WaitDrained(10) && !load_.IsCancelled()) {
        }
        table_.Optimize();
    }
    if (load_.showProgress_ && Crossed(before, queued_, kProgressEvery)) load_.ProgressUpdate(static_cast<int>(queued_));
    if (Crossed(before, queued_, kNoteEvery)) scope_.Note("Million rows");
    if (Crossed(before, queued_, kFlushEvery)) {
        // Hands over the rows gathered so far, but does not wait for the consumers to insert them
        // before the flush.
        Push();
        table_.FlushAndRelease(true);
        if (pod_) {
            pod_->Flush(true);
            Platform::Status stored = pod_->LastFailure();
            if (!stored.IsOk()) {
                failure_ = QString::fromStdString(stored.Message());
                // Once storing has failed there is no use in reading on: both reading loops test
                // stop_, EndQueue drops what waits, and ReportAndFlush shows the text.
                stop_ = true;
            }
        }
        load_.UpdateTableList();
    }
}

void LoadDBTableThread::Pipeline::QueueRawRecords() {
    ImportError ioError;
    const size_t batchBytes = BatchBytes();
    while (!stop_) {
        // The batch is read straight into the open unit. Push() then puts an empty unit in its
        // place, so the next batch does not touch records a consumer already holds.
        const bool more = csv_ ? csv_->NextBatch(&unit_->records, batchBytes, &ioError)
                               : json_->NextBatch(&unit_->records, batchBytes, &ioError);
        if (!more) {
            // An input failure ends the reading, but batches queued before it are still inserted.
            // At a plain end ioError is not set.
            if (ioError.IsSet()) failure_ = QString::fromStdString(ioError.Text());
            break;
        }
        const uint64_t before = queued_;
        read_ += unit_->records.records.size();
        queued_ += unit_->records.records.size();
        Push();
        AfterRowsQueued(before);
        if (Cancelled()) break;
    }
}

// For CSV, a batch is read ahead and handed out one record per call, and next tells where to go
// on. The record pointer leads into that batch and holds until the next refill. For JSON the
// parser gives whole rows, and the record pointer stays as the caller set it.
bool LoadDBTableThread::Pipeline::ReadRow(RecordBatch& batch, size_t& next, std::unique_ptr<ImportRow>* row,
                                          ImportError* error, uint64_t* line, const char** record, size_t* length,
                                          bool* atEnd) {
    if (csv_) {
        if (next >= batch.records.size()) {
            next = 0;
            if (!csv_->NextBatch(&batch, kBatchBytes, error)) {
                if (error->IsSet()) failure_ = QString::fromStdString(error->Text());
                return false;
            }
        }
        const RecordSpan& span = batch.records[next++];
        *line = span.line;
        *record = batch.Data(span);
        *length = span.length;
        *row = std::make_unique<ImportRow>();
        // A record without a row still answers true, so it is counted as read. The caller tells a
        // refused one by the error being set.
        if (ReadCsvRecord(batch, span, csv_->FieldRules(), row->get(), error) != RecordRead::Row) row->reset();
        return true;
    }
    *row = parser_->NextRow(atEnd, error);
    // An input failure ends the reading; other errors belong to one record and are returned for
    // the caller to refuse.
    if (error->kind == ImportError::Kind::Io) {
        failure_ = QString::fromStdString(error->Text());
        return false;
    }
    *line = error->line;
    return true;
}

void LoadDBTableThread::Pipeline::TakeRow(std::unique_ptr<ImportRow> row, uint64_t line, const char* record,
                                          size_t length) {
    // New columns go into the table before the row that brought them is queued, as a consumer may
    // insert it at once. Just those the table accepted raise the count used by the test below.
    if (parser_->HasNewColumns()) {
        for (NewColumnSpec& spec : load_.pendingNewColumns_) {
            if (table_.AddColumn(spec) != 0) ++columnCount_;
        }
        load_.pendingNewColumns_.clear();
    }
    // With five columns, a row of four values is refused here. It is counted and written to the
    // files but left out of the report, and since queued_ does not grow, it does not use up
    // maxRows.
    if (options_.skipNonconforming && row->size() != columnCount_) {
        ImportError dropped;
        dropped.kind = ImportError::Kind::Input;
        dropped.line = line;
        dropped.reason = "The row has " + std::to_string(row->size()) + " values; the table has " +
                         std::to_string(columnCount_) + " columns";
        std::vector<std::string> fields = RejectFieldsOfRow(*row, columnOrder_, namePrefixes_);
        RefusalLines lines;
        lines.Refuse(refusals_->Source(), dropped, &fields, refusals_->WantRejects(), refusals_->WantErrors());
        refusals_->Merge(lines, false);
        return;
    }
    unit_->rows.push_back(std::move(row));
    unit_->lines.push_back(line);
    // A copy, because the batch behind the pointer is refilled while the unit may still wait in
    // the queue.
    if (csv_) unit_->rowRecords.emplace_back(record, length);
    const uint64_t before = queued_++;
    if (unit_->rows.size() >= kRowsPerUnit) Push();
    AfterRowsQueued(before);
}

void LoadDBTableThread::Pipeline::QueueRowsOneByOne() {
    RecordBatch batch;
    size_t next = 0;
    for (;;) {
        std::unique_ptr<ImportRow> row;
        ImportError error;
        uint64_t line = 0;
        const char* record = nullptr;
        size_t length = 0;
        bool atEnd = false;
        if (!ReadRow(batch, next, &row, &error, &line, &record, &length, &atEnd)) break;
        ++read_;
        // Comes before the error test, so bad records ahead of the first row are passed over
        // without being refused. With firstRow 3 and lastRow 5, records 1 and 2 are skipped, 3 to
        // 5 are handled, and the loop ends after 5.
        if (options_.firstRow > 0 && read_ < static_cast<uint64_t>(options_.firstRow)) {
            row.reset();
        } else if (error.IsSet()) {
            RefusalLines lines;
            RefuseRecord(lines, *refusals_, error, record, length, csv_ ? &csv_->FieldRules() : nullptr, columnOrder_);
            refusals_->Merge(lines);
        } else if (row && !row->empty()) {
            TakeRow(std::move(row), line, record, length);
        }
        if (options_.lastRow > 0 && read_ == static_cast<uint64_t>(options_.lastRow)) break;
        if (options_.maxRows > 0 && queued_ == static_cast<uint64_t>(options_.maxRows)) break;
        if (stop_ || Cancelled()) break;
        // Tested last, because the final row can arrive together with atEnd and must be queued
        // first.
        if (atEnd) break;
    }
}

void LoadDBTableThread::Pipeline::EndQueue() {
    // Sends the last, partly filled unit. After a stop or a cancel it is left out.
    if (!stop_ && !load_.IsCancelled()) Push();
    if (stop_) queue_.Drop();
    if (load_.showProgress_) load_.ProgressUpdate(static_cast<int>(queued_));
    // Needed on each path, also after a stop or cancel: it tells the consumers that no more units
    // will come, and JoinConsumers waits for them to end.
    queue_.SetDone();
}

int32_t LoadDBTableThread::Pipeline::JoinConsumers(int* started) {
    int32_t added = 0;
    for (auto& consumer : consumers_) {
        // Joined in short waits so that a cancel is noticed while a consumer is busy; what still
        // waits in the queue is dropped then.
        while (!consumer->Join(10)) {
            if (load_.IsCancelled()) {
                queue_.Drop();
                load_.UpdateTableList();
            }
        }
        added += static_cast<int32_t>(consumer->RowsAdded());
    }
    *started = static_cast<int>(consumers_.size());
    consumers_.clear();
    // The consumers' inserts ended in any order: the rows are listed in input order again.
    if (const uint64_t first = queue_.FirstReservedKey()) table_.OrderRowKeysFrom(first);
    return added;
}

void LoadDBTableThread::Pipeline::KeepOrDropRejectTable() {
    if (!rejectTable_) return;
    if (rejectTable_->RowCount() > 0) {
        // Flushed before the observer is told, so the table is stored by the time it is added to
        // the database. The lambda takes a copy of the id because it may run after this Pipeline
        // is gone.
        rejectTable_->Flush(false);
        const VorletID rejectTableId = rejectTableId_;
        load_.TellObserver(
            [rejectTableId](LoadTableObserver& observer) { observer.AddToCurrentDatabase(rejectTableId); });
        rejectTable_.reset();
    } else {
        // No row was refused into it. The reference is let go before the stored table is deleted;
        // the consumers' references ended when they were joined.
        rejectTable_.reset();
        pod_->DeleteVorlet(rejectTableId_, true);
    }
}

void LoadDBTableThread::Pipeline::ReportAndFlush() {
    const QString refusedText = refusals_->ReportText();
    if (!refusedText.isEmpty()) load_.Report(refusedText);
    // A failure to open was already reported by the constructor, so just a different text, such as
    // a later write failure, is shown here.
    if (files_.Failure() != openFailure_) load_.Report(files_.Failure());

    table_.Flush(false);
    if (pod_) {
        pod_->Flush(false);
        Platform::Status stored = pod_->LastFailure();
        // An earlier failure keeps its place, since the final flush may fail merely as a result of
        // it.
        if (!stored.IsOk() && failure_.isEmpty()) failure_ = QString::fromStdString(stored.Message());
    }
    if (!failure_.isEmpty()) load_.Report(failure_);
    load_.ShowTiming(static_cast<int>(scope_.ElapsedMs()));
}

void LoadDBTableThread::Pipeline::HandOverStats() {
    // std::function needs a copyable callable and a unique_ptr cannot be copied, so the lambda
    // shares a holder and the observer moves the statistics out of it. Without an observer they
    // are freed here.
    std::shared_ptr<std::unique_ptr<TableInsertStats>> done =
        std::make_shared<std::unique_ptr<TableInsertStats>>(std::move(context_.stats));
    load_.TellObserver([done](LoadTableObserver& observer) { observer.TableInsertDone(std::move(*done)); });
}

LoadDBTableThread::LoadResult LoadDBTableThread::LoadDBTable(DBParser* parser, bool validateOnly) {
    if (!table_) return LoadResult();
    // The temporary lives until Run() has returned its result, by which time the consumers are
    // joined.
    return Pipeline(*this, parser, validateOnly).Run();
}
