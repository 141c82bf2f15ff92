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
constexpr size_t kRowsPerUnit = 4096;
// A queue longer than this adds a consumer, and makes the producer wait.
constexpr size_t kLongQueue = 100000;
constexpr uint64_t kOptimizeAt = 2000;
constexpr uint64_t kProgressEvery = 8179;
constexpr uint64_t kFlushEvery = 500000;
constexpr uint64_t kNoteEvery = 1000000;

bool Crossed(uint64_t before, uint64_t after, uint64_t every) { return after / every != before / every; }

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
    fromClipboard_ = options_ && options_->fromClipboard;
    if (fromClipboard_) {
        fileType_ = static_cast<FileTypeCode>(options_->clipboardFormat);
        // The clipboard belongs to the GUI thread, on which the load is made.
        ReadClipboardText(&clipboardText_);
    } else {
        fileType_ = FileTypeFromSuffix(fileName_);
    }
    if (fileType_ == kFileTypeUnknown) fileType_ = kFileTypeCsv;
    if (!singleWorker) consumerLimit_ = static_cast<uint16_t>(std::max<uint32_t>(1, WorkerThreadCount()));
}

LoadDBTableThread::~LoadDBTableThread() { wait(); }

void LoadDBTableThread::RowsAddedSlot(int n) { rowsReported_ += n; }

bool LoadDBTableThread::ConsumersReadRecords(DBParser* parser) const {
    const TableImportOptions& o = *options_;
    if (o.firstRow > 0 || o.lastRow > 0 || o.maxRows > 0 || o.skipNonconforming) return false;
    if (dynamic_cast<CsvDBParser*>(parser)) return true;
    return dynamic_cast<JsonDBParser*>(parser) && parser->Mode() == kFileTypeJsonLines && !o.addColumns;
}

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
            if (errorText.startsWith(QStringLiteral("Error: "))) errorText.clear();
        }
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
    pendingNewColumns_.clear();
}

std::unique_ptr<DBParser> LoadDBTableThread::MakeParser(QString* errorText, bool* importNothing) {
    std::unique_ptr<Platform::File> file;
    if (!fromClipboard_) {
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
    if (!json->Prepare(&prepareError)) *errorText = prepareError;
    // New columns are typed by every value of the input, not by the first one met.
    if (options_->addColumns) {
        json->DiscoverColumns(std::numeric_limits<size_t>::max(), [this] { return IsCancelled(); });
    }
    return json;
}

std::unique_ptr<CsvDBParser> LoadDBTableThread::PrepareCsv(std::unique_ptr<Platform::File> file, bool* importNothing) {
    std::vector<ColumnSlot> columnMap;
    std::vector<ColumnName> headerNames;
    for (uint16_t i = 0; i < table_->ColumnCount(); ++i) {
        const uint32_t number = table_->GetColumnNumber(i);
        columnMap.push_back({number, static_cast<DataType>((table_->GetColumnIdBits(number) >> 32) & 0xFF)});
        headerNames.push_back({number, table_->GetColumnName(number)});
    }
    auto csv = std::make_unique<CsvDBParser>(columnMap, nullptr);
    const QString delimiter = options_->columnDelimiter;
    const QString nameDelimiter = options_->nameDelimiter;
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
    if (fromClipboard_) return csv;

    std::vector<std::string> fields;
    bool atEnd = false;
    ImportError error;
    if (!csv->NextFields(&fields, &atEnd, &error)) {
        csv->Rewind();
        return csv;
    }
    if (MatchCsvHeader(fields, headerNames, columnMap)) {
        if (options_->addColumns) {
            for (size_t i = 0; i < fields.size() && i < columnMap.size(); ++i) {
                if (fields[i].empty() || columnMap[i].column != 0) continue;
                bool known = false;
                for (uint16_t p = 0; p < table_->ColumnCount() && !known; ++p) {
                    known = MatchColumnName(table_->GetColumnName(table_->GetColumnNumber(p)), fields[i]);
                }
                if (known) continue;
                ColumnRecord record(uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32, fields[i]);
                const int32_t number = table_->CreateColumn(record, fields[i], -1);
                if (number <= 0) continue;
                // The new column takes this field's own place, so later fields keep theirs.
                headerNames[i] = {static_cast<uint32_t>(number), fields[i]};
                columnMap[i] = {static_cast<uint32_t>(number), DataType::STRING};
            }
        }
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
        csv->SetHeaderNames(headerNames);
        csv->SetColumnMap(columnMap);
    } else if (!options_->skipFirstLine) {
        csv->Rewind();
    }
    return csv;
}

// ---------------------------------------------------------------------------------------

LoadDBTableThread::LoadResult LoadDBTableThread::LoadDBTable(DBParser* parser, bool validateOnly) {
    LoadResult result;
    if (!table_) return result;
    Pod* pod = table_->GetPod();
    ActivityScope scope(pod, "LoadDBTable", 128);
    const TableImportOptions& options = *options_;

    RowFileWriter files(options.errorFile, options.rejectFile);
    const QString openFailure = files.Failure();
    if (!openFailure.isEmpty()) Report(openFailure);

    RowInsertContext context;
    context.conflict = options.conflictPolicy;
    context.counterColumn = options.counterColumn;
    context.stats = std::make_unique<TableInsertStats>();
    TableInsertStats* stats = context.stats.get();
    stats->source = fromClipboard_ ? std::string("Clipboard") : fileName_.toStdString();
    stats->validateOnly = validateOnly;
    for (uint16_t i = 0; i < table_->ColumnCount(); ++i) {
        const uint32_t number = table_->GetColumnNumber(i);
        stats->AddColumn(static_cast<int32_t>(number), table_->GetColumnName(number), table_->GetColumnTypeName(number));
    }
    LoadRefusals refusals(stats->source, &files, stats);

    std::shared_ptr<Database::DBTable> rejectTable;
    VorletID rejectTableId = 0;
    if (!options.rejectTable.isEmpty() && pod) {
        rejectTableId = table_->Clone(options.rejectTable.toStdString(), false, false);
        if (rejectTableId != 0) {
            rejectTable = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(rejectTableId, false));
            if (rejectTable) {
                rejectTable->LoadColumns({});
                rejectTable->DropConstraints();
            }
        }
    }

    auto* csv = dynamic_cast<CsvDBParser*>(parser);
    auto* json = dynamic_cast<JsonDBParser*>(parser);
    const bool rawRecords = ConsumersReadRecords(parser);
    ConsumerReading reading;
    reading.mode = csv ? kFileTypeCsv : kFileTypeJsonLines;
    if (csv) reading.rules = csv->FieldRules();
    if (json) {
        reading.mode = rawRecords ? kFileTypeJsonLines : kFileTypeJson;
        reading.jsonColumns = &jsonColumns_;
        reading.jsonRoot = options.jsonRoot;
    }

    LoadQueue queue;
    std::vector<std::unique_ptr<ProcessDBRowsThread>> consumers;
    // The consumers and the workers of their inserts share the cores: an insert call gets
    // twice the consumers' share (a consumer also reads records between its inserts), not the
    // whole worker count, which made eight consumers start up to seven threads per batch each.
    const uint32_t cores = std::max<uint32_t>(1, WorkerThreadCount());
    std::atomic<uint32_t> insertWorkers{cores};
    context.workers = &insertWorkers;
    auto startConsumer = [&] {
        consumers.push_back(std::make_unique<ProcessDBRowsThread>(table_, &queue, &context, &refusals, &reading,
                                                                  rejectTable, this));
        insertWorkers = std::clamp<uint32_t>(2 * cores / static_cast<uint32_t>(consumers.size()), 1, cores);
        consumers.back()->start(QThread::InheritPriority);
    };
    startConsumer();

    uint64_t read = 0, queued = 0;
    bool stop = false;
    // The optimisation waits for the first rows only when the load starts at the top.
    bool optimized = options.firstRow > 0 || options.lastRow > 0;
    QString failure;
    uint32_t columnCount = table_->ColumnCount();
    std::vector<uint32_t> columnOrder;
    for (uint16_t i = 0; i < columnCount; ++i) columnOrder.push_back(table_->GetColumnNumber(i));
    const std::vector<std::string> namePrefixes =
        csv ? RejectNamePrefixes(*table_, columnOrder, csv->FieldRules()) : std::vector<std::string>();
    auto unit = std::make_unique<LoadWork>();

    auto cancelled = [&] {
        if (!IsCancelled()) return false;
        ShowProgressCtrls(false);
        return true;
    };
    // Hands the unit over; while the queue is long, adds consumers, else waits for room.
    auto push = [&] {
        if (unit->Size() == 0) return;
        queue.Push(std::move(unit));
        unit = std::make_unique<LoadWork>();
        while (queue.Waiting() > kLongQueue && !IsCancelled()) {
            if (consumers.size() < consumerLimit_) startConsumer();
            queue.WaitForRoom(kLongQueue, static_cast<int>(consumers.size()));
        }
    };
    // The steps after rows were queued (queued went from before to queued).
    auto steps = [&](uint64_t before) {
        if (!optimized && queued >= kOptimizeAt) {
            optimized = true;
            push();
            while (!queue.WaitDrained(10) && !IsCancelled()) {
            }
            table_->Optimize();
        }
        if (showProgress_ && Crossed(before, queued, kProgressEvery)) ProgressUpdate(static_cast<int>(queued));
        if (Crossed(before, queued, kNoteEvery)) scope.Note("Million rows");
        if (Crossed(before, queued, kFlushEvery)) {
            push();
            table_->Flush(true);
            if (pod) {
                pod->Flush(true);
                Platform::Status stored = pod->LastFailure();
                if (!stored.IsOk()) {
                    failure = QString::fromStdString(stored.Message());
                    stop = true;
                }
            }
            UpdateTableList();
        }
    };

    if (rawRecords) {
        ImportError ioError;
        while (!stop) {
            const bool more = csv ? csv->NextBatch(&unit->records, kBatchBytes, &ioError)
                                  : json->NextBatch(&unit->records, kBatchBytes, &ioError);
            if (!more) {
                if (ioError.IsSet()) failure = QString::fromStdString(ioError.Text());
                break;
            }
            const uint64_t before = queued;
            read += unit->records.records.size();
            queued += unit->records.records.size();
            push();
            steps(before);
            if (cancelled()) break;
        }
    } else {
        // One read at a time, as the row limits count them.
        RecordBatch batch;
        size_t next = 0;
        const std::string& source = refusals.Source();
        for (;;) {
            std::unique_ptr<ImportRow> row;
            ImportError error;
            uint64_t line = 0;
            const char* record = nullptr;
            size_t length = 0;
            bool atEnd = false;
            if (csv) {
                if (next >= batch.records.size()) {
                    next = 0;
                    if (!csv->NextBatch(&batch, kBatchBytes, &error)) {
                        if (error.IsSet()) failure = QString::fromStdString(error.Text());
                        break;
                    }
                }
                const RecordSpan& span = batch.records[next++];
                line = span.line;
                record = batch.Data(span);
                length = span.length;
                row = std::make_unique<ImportRow>();
                if (ReadCsvRecord(batch, span, csv->FieldRules(), row.get(), &error) != RecordRead::Row) row.reset();
            } else {
                row = parser->NextRow(&atEnd, &error);
                if (error.kind == ImportError::Kind::Io) {
                    failure = QString::fromStdString(error.Text());
                    break;
                }
                line = error.line;
            }
            ++read;
            if (options.firstRow > 0 && read < static_cast<uint64_t>(options.firstRow)) {
                row.reset();
            } else if (error.IsSet()) {
                RefusalLines lines;
                RefuseRecord(lines, refusals, error, record, length, csv ? &csv->FieldRules() : nullptr, columnOrder);
                refusals.Merge(lines);
            } else if (row && !row->empty()) {
                if (parser->HasNewColumns()) {
                    for (NewColumnSpec& spec : pendingNewColumns_) {
                        if (table_->AddColumn(spec) != 0) ++columnCount;
                    }
                    pendingNewColumns_.clear();
                }
                if (options.skipNonconforming && row->size() != columnCount) {
                    ImportError dropped;
                    dropped.kind = ImportError::Kind::Input;
                    dropped.line = line;
                    dropped.reason = "The row has " + std::to_string(row->size()) + " values; the table has " +
                                     std::to_string(columnCount) + " columns";
                    std::vector<std::string> fields = RejectFieldsOfRow(*row, columnOrder, namePrefixes);
                    RefusalLines lines;
                    lines.Refuse(source, dropped, &fields, refusals.WantRejects(), refusals.WantErrors());
                    refusals.Merge(lines, false);
                } else {
                    unit->rows.push_back(std::move(row));
                    unit->lines.push_back(line);
                    if (csv) unit->rowRecords.emplace_back(record, length);
                    const uint64_t before = queued++;
                    if (unit->rows.size() >= kRowsPerUnit) push();
                    steps(before);
                }
            }
            if (options.lastRow > 0 && read == static_cast<uint64_t>(options.lastRow)) break;
            if (options.maxRows > 0 && queued == static_cast<uint64_t>(options.maxRows)) break;
            if (stop || cancelled()) break;
            if (atEnd) break;
        }
    }
    if (!stop && !IsCancelled()) push();
    if (stop) queue.Drop();
    if (showProgress_) ProgressUpdate(static_cast<int>(queued));
    queue.SetDone();

    // Join in start order; a cancel drops what still waits, the consumers finish what they hold.
    int32_t added = 0;
    for (auto& consumer : consumers) {
        while (!consumer->Join(10)) {
            if (IsCancelled()) {
                queue.Drop();
                UpdateTableList();
            }
        }
        added += static_cast<int32_t>(consumer->RowsAdded());
    }
    result.consumers = static_cast<int>(consumers.size());
    consumers.clear();

    if (rejectTable) {
        if (rejectTable->RowCount() > 0) {
            rejectTable->Flush(false);
            TellObserver([rejectTableId](LoadTableObserver& observer) {
                observer.AddToCurrentDatabase(rejectTableId);
            });
            rejectTable.reset();
        } else {
            rejectTable.reset();
            pod->DeleteVorlet(rejectTableId, true);
        }
    }

    const QString refusedText = refusals.ReportText();
    if (!refusedText.isEmpty()) Report(refusedText);
    if (files.Failure() != openFailure) Report(files.Failure());

    table_->Flush(false);
    if (pod) {
        pod->Flush(false);
        Platform::Status stored = pod->LastFailure();
        if (!stored.IsOk() && failure.isEmpty()) failure = QString::fromStdString(stored.Message());
    }
    if (!failure.isEmpty()) Report(failure);
    ShowTiming(static_cast<int>(scope.ElapsedMs()));

    // Shared only to travel through the queued call; the observer takes it over.
    std::shared_ptr<std::unique_ptr<TableInsertStats>> done =
        std::make_shared<std::unique_ptr<TableInsertStats>>(std::move(context.stats));
    TellObserver([done](LoadTableObserver& observer) { observer.TableInsertDone(std::move(*done)); });
    result.rowsAdded = added;
    return result;
}
