/*
 * Carries units of work from the load's queue into the table. Each consumer sets up its columns
 * once, then takes units until the queue hands out null. For a unit it reads raw records into
 * rows, gathers pointers to their cells in a batch, reserves row keys in input order, inserts, and
 * hands the refusals over together. The batch points into the unit's rows and into the converted
 * date-times, so neither may move or be freed before the insert and the refusal lines are
 * finished.
 */
#include "import_export/table_load/ProcessDBRowsThread.h"

#include <charconv>
#include <string_view>

#include "engine/database/DBTable.h"
#include "engine/database/RowBatch.h"
#include "engine/database/RowInsertContext.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/DateTimeText.h"
#include "import_export/parse/ImportValue.h"
#include "import_export/parse/JsonDBParser.h"
#include "import_export/table_load/DateTimeReader.h"
#include "import_export/table_load/ImportRowFiles.h"
#include "import_export/table_load/LoadQueue.h"
#include "import_export/table_load/LoadRecords.h"

namespace {

const char kTableRefused[] = "The table refused the row (missing or duplicate primary key?)";
// Column numbers below this find their position by a table, the others by a search.
constexpr uint32_t kDirectPositions = 4096;
// Emptied rows kept beyond one unit's worth only cost memory.
constexpr size_t kSpareRows = 16384;

// Takes a whole decimal number with spaces and tabs around it: " 1500 " gives 1500 and "-5" gives
// -5. Blank text, "1500x", "+1500" and a number beyond int64_t all fail, since from_chars must
// succeed and stop exactly at the last character kept.
bool ReadMsSinceEpoch(const std::string& text, int64_t* ms) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return false;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    std::from_chars_result r = std::from_chars(first, last, *ms);
    return r.ec == std::errc() && r.ptr == last;
}

}  // namespace

ProcessDBRowsThread::ProcessDBRowsThread(std::shared_ptr<Database::DBTable> table, LoadQueue* queue,
                                         RowInsertContext* context, LoadRefusals* refusals,
                                         const ConsumerReading* reading,
                                         std::shared_ptr<Database::DBTable> rejectTable, QObject* loadThread)
    : DatabaseThread(std::move(table)),
      queue_(queue),
      context_(context),
      refusals_(refusals),
      reading_(reading),
      rejectTable_(std::move(rejectTable)) {
    if (loadThread) connect(this, SIGNAL(RowsAddedSignal(int)), loadThread, SLOT(RowsAddedSlot(int)));
}

// run() uses this object's buffers and parser, so they must outlive it. The wait lasts until the
// queue lets run() leave its loop, so the producer has to end the queue first.
ProcessDBRowsThread::~ProcessDBRowsThread() { wait(); }

void ProcessDBRowsThread::run() {
    // Without a table no unit is taken and no signal is sent, but ended_ is still set so that
    // Join() can answer true.
    if (!table_) {
        ended_.store(true, std::memory_order_release);
        return;
    }
    SetUpColumns();
    if (reading_->mode == kFileTypeJsonLines) {
        jsonParser_ = std::make_unique<JsonDBParser>(reading_->jsonColumns, true, false, kFileTypeJsonLines, nullptr);
        if (!reading_->jsonRoot.isEmpty()) jsonParser_->SetRootPath(reading_->jsonRoot);
    }
    // EndTurn() needs the unit alive, and the unit is freed before Finished(), so its memory is
    // gone once WaitDrained() sees no busy consumer. Between units rowRecords_ and batch_ may
    // still point at what was freed; Process() clears them before use.
    while (std::unique_ptr<LoadWork> work = queue_->Take()) {
        Process(*work);
        queue_->EndTurn(*work);
        work.reset();
        queue_->Finished();
    }
    Q_EMIT RowsAddedSignal(static_cast<int>(rowsAdded_.load()));
    ended_.store(true, std::memory_order_release);
}

void ProcessDBRowsThread::SetUpColumns() {
    const uint16_t count = table_->ColumnCount();
    columns_.clear();
    columnOrder_.clear();
    for (uint16_t i = 0; i < count; ++i) {
        Column c;
        c.number = table_->GetColumnNumber(i);
        // The data type sits in bits 32 to 39 of the id bits: 0x0000000500000007 gives type 5.
        c.type = static_cast<DataType>((table_->GetColumnIdBits(c.number) >> 32) & 0xFF);
        if (c.type == DataType::DATETIME) {
            hasDateTime_ = true;
            // A column without a format of its own reads the table's, as the table shows it.
            TagColumn* column = table_->FindColumn(c.number);
            c.dateFormat = column && column->HasDateTimeFormat() ? column->DateTimeFormat() : table_->DateTimeFormat();
            // The reader belongs to this consumer alone; the spans it is given are shared by the
            // load's consumers.
            c.reader = std::make_unique<DateTimeReader>(c.dateFormat, reading_->dateSpans);
        }
        columnOrder_.push_back(c.number);
        columns_.push_back(std::move(c));
    }
    // Worked out once for all reject lines; for JSON Lines the prefixes stay empty.
    if (reading_->mode == kFileTypeCsv) rejectNamePrefixes_ = RejectNamePrefixes(*table_, columnOrder_, reading_->rules);
    positions_.assign(kDirectPositions, -1);
    // Columns numbered 7 and 3, in that order, give positions_[7] = 0 and positions_[3] = 1, and
    // the other entries stay -1. Going backwards lets the lowest position stand if a number came
    // twice, as the search in Position() would find it.
    for (size_t i = columns_.size(); i-- > 0;) {
        if (columns_[i].number < kDirectPositions) positions_[columns_[i].number] = static_cast<int16_t>(i);
    }
    // Records read here get their date-times as they are split: no STRING cell for them.
    readDates_ = [this](uint32_t column, const std::string& text, int64_t* ms) {
        const int at = Position(column);
        return at >= 0 && ReadDateTime(columns_[at], text, ms);
    };
    SetUpSharedTexts();
}

void ProcessDBRowsThread::SetUpSharedTexts() {
    shareTexts_ = false;
    if (reading_->mode != kFileTypeCsv || rejectTable_ || reading_->rules.checkNames) return;
    const int32_t primary = table_->PrimaryKeyColumn();
    // With a primary key, texts are shared only while a conflict refuses the new row. A primary
    // key column of 0 means the table has none.
    if (primary != 0 && context_->conflict != InsertConflict::Reject) return;
    std::vector<uint32_t> shared;
    for (const Column& c : columns_) {
        // The primary key column itself is left out even when the other STRING columns share their
        // texts.
        if (c.type != DataType::STRING || static_cast<int32_t>(c.number) == primary) continue;
        TagColumn* column = table_->FindColumn(c.number);
        if (!column || !column->MultipleValuesAllowed() || !column->Values() ||
            column->Values()->ReferenceLimit() != Vorlet::kNoReferenceLimit) {
            continue;
        }
        shared.push_back(c.number);
    }
    texts_.SetColumns(shared);
    // With no column to share, the split gets no text store and the batch no shared columns.
    shareTexts_ = !shared.empty();
}

// False stands both for a column that reads no date-times and for a text that does not fit.
// Process() therefore checks type and format itself before it takes false as a refusal.
bool ProcessDBRowsThread::ReadDateTime(Column& column, const std::string& text, int64_t* ms) {
    if (column.type != DataType::DATETIME || column.dateFormat.empty()) return false;
    return column.dateFormat == kMsSinceEpochFormat ? ReadMsSinceEpoch(text, ms) : column.reader->Read(text, ms);
}

std::vector<std::string> ProcessDBRowsThread::RejectFields(const ImportRow& row, const std::string_view* record,
                                                           uint64_t line) const {
    if (record != nullptr) {
        // Date-times read while splitting have lost their text: the record gives it again.
        ImportRow original;
        ImportError error;
        // No date reader and no text store are passed, so the date-times are not converted this
        // time. If the split fails, the row as it stands supplies the fields below.
        if (SplitCsvRecord(record->data(), record->size(), line, reading_->rules, &original, &error)) {
            return RejectFieldsOfRow(original, columnOrder_, rejectNamePrefixes_);
        }
    }
    return RejectFieldsOfRow(row, columnOrder_, rejectNamePrefixes_);
}

// Column 12 is answered from the table, column 5000 by the search, as it lies past the 4096 direct
// entries. A column the table does not have gives -1 either way.
int ProcessDBRowsThread::Position(uint32_t column) const {
    if (column < positions_.size()) return positions_[column];
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].number == column) return static_cast<int>(i);
    }
    return -1;
}

std::unique_ptr<ImportRow> ProcessDBRowsThread::TakeRow() {
    if (spareRows_.empty()) return std::make_unique<ImportRow>();
    std::unique_ptr<ImportRow> row = std::move(spareRows_.back());
    spareRows_.pop_back();
    return row;
}

void ProcessDBRowsThread::KeepRow(std::unique_ptr<ImportRow> row) {
    // A null row is ignored, and one over the cap is freed on return. Rows are emptied before they
    // are stored, so TakeRow() can hand them out as they are.
    if (!row || spareRows_.size() >= kSpareRows) return;
    row->clear();
    spareRows_.push_back(std::move(row));
}

void ProcessDBRowsThread::KeepRows(std::vector<std::unique_ptr<ImportRow>>& rows) {
    for (std::unique_ptr<ImportRow>& row : rows) KeepRow(std::move(row));
    rows.clear();
}

// Rows and lines grow in step, one line per row. Only CSV rows also add a raw record, as one JSON
// line may give several rows or none.
void ProcessDBRowsThread::ReadRecords(LoadWork& work, RefusalLines& refused) {
    const RecordBatch& batch = work.records;
    std::vector<std::unique_ptr<ImportRow>> jsonRows;
    std::vector<ImportError> jsonRefused;
    for (const RecordSpan& span : batch.records) {
        const char* data = batch.Data(span);
        if (reading_->mode == kFileTypeCsv) {
            std::unique_ptr<ImportRow> row = TakeRow();
            ImportError error;
            const RecordRead read = ReadCsvRecord(batch, span, reading_->rules, row.get(), &error,
                                                  hasDateTime_ ? &readDates_ : nullptr, shareTexts_ ? &texts_ : nullptr);
            if (read == RecordRead::Refused) {
                RefuseRecord(refused, *refusals_, error, data, span.length, &reading_->rules, columnOrder_);
            }
            // A row without cells is dropped like a blank record: it is neither inserted nor
            // refused.
            if (read != RecordRead::Row || row->empty()) {
                KeepRow(std::move(row));
                continue;
            }
            work.rows.push_back(std::move(row));
            work.lines.push_back(span.line);
            // A view, not a copy: it holds only while the unit's raw bytes do, which is until
            // run() frees the unit.
            rowRecords_.emplace_back(data, span.length);
        } else {
            if (const ImportError* error = batch.ErrorOf(span)) {
                RefuseRecord(refused, *refusals_, *error, data, span.length, nullptr, columnOrder_);
                continue;
            }
            // The loop below moves the rows out and leaves null pointers behind, which
            // row->empty() would follow if they were still here for the next line.
            jsonRows.clear();
            jsonRefused.clear();
            jsonParser_->RowsFromLine(data, span.length, span.line, &jsonRows, &jsonRefused);
            for (auto& row : jsonRows) {
                if (row->empty()) continue;
                work.rows.push_back(std::move(row));
                work.lines.push_back(span.line);
            }
            // A line may give rows and refusals together: its good rows are kept, and each refusal
            // is noted with the same raw line.
            for (const ImportError& error : jsonRefused) {
                RefuseRecord(refused, *refusals_, error, data, span.length, nullptr, columnOrder_);
            }
        }
    }
}

// Reading and converting come before the keys are reserved, because the reservation waits for the
// units queued earlier; until then consumers work side by side. It is made even when no row is
// left, since asking for 0 keys still passes the turn on. Rows that fail before it use up no key.
void ProcessDBRowsThread::Process(LoadWork& work) {
    RefusalLines refused;
    const std::string& source = refusals_->Source();
    const bool wantRejects = refusals_->WantRejects(), wantErrors = refusals_->WantErrors();
    rowRecords_.clear();
    // The last unit's rows are gone (kept emptied or freed with it): so may their values.
    texts_.Clear();
    if (!work.records.records.empty()) ReadRecords(work, refused);
    std::vector<std::unique_ptr<ImportRow>>& rows = work.rows;
    // Gives every row a line, so work.lines[r] can be read without a check; rows that came without
    // one get 0, which the table's refusals below write as a blank.
    work.lines.resize(rows.size(), 0);
    // Rows read here carry views of their records; rows the producer read, copies.
    const bool ownRecords = !rowRecords_.empty() && rowRecords_.size() == rows.size();
    // The bound for r when a record is looked up below: rows may have come without their records,
    // and then an error keeps just the row's line.
    const size_t recordCount = ownRecords ? rowRecords_.size() : work.rowRecords.size();

    // DATETIME texts become date-times beside the cells, so a refused row keeps its text.
    // The batch's cells bound the date-times: converted_ never grows while pointed into.
    std::vector<Value>& converted = converted_;
    converted.clear();
    if (hasDateTime_) {
        size_t cellCount = 0;
        for (const std::unique_ptr<ImportRow>& row : rows) cellCount += row->size();
        converted.reserve(cellCount);
    }
    Database::RowBatch& batch = batch_;
    batch.Clear();
    if (shareTexts_) {
        batch.SetSharedColumns(std::vector<int32_t>(texts_.Columns().begin(), texts_.Columns().end()));
    }
    batch.Reserve(rows.size(), rows.size() * columns_.size());
    // Maps a batch row back to its row in the unit: if row 1 of rows 0, 1, 2 is refused, this
    // holds 0 and 2, and batch row 1 is unit row 2.
    std::vector<size_t> batchRows;
    batchRows.reserve(rows.size());
    // One row's cells are collected here first and reach the batch only when the whole row is
    // readable, so a refused row leaves no partial row there.
    std::vector<Database::InsertCellPair> cells;
    for (size_t r = 0; r < rows.size(); ++r) {
        cells.clear();
        bool readable = true;
        for (ImportCell& cell : *rows[r]) {
            Value* value = cell.Target();
            // Date-times converted during the split are no longer STRING and pass through. Texts
            // of a DATETIME column without a format also pass, unchanged, for the table to judge.
            if (hasDateTime_ && value->Type() == DataType::STRING) {
                const int at = Position(cell.column);
                if (at >= 0 && columns_[at].type == DataType::DATETIME && !columns_[at].dateFormat.empty()) {
                    const std::string& format = columns_[at].dateFormat;
                    const std::string& text = value->Text();
                    int64_t ms = 0;
                    if (!ReadDateTime(columns_[at], text, &ms)) {
                        ImportError error;
                        error.kind = ImportError::Kind::Value;
                        error.line = work.lines[r];
                        error.reason = QuoteForMessage(text) + " is not a date and time of the format " + format;
                        if (r < recordCount) {
                            const std::string_view record = ownRecords ? rowRecords_[r] : work.rowRecords[r];
                            // Looks for the field by its text to give the error an exact place. A
                            // field written differently in the record, say with doubled quotes,
                            // may not be found, and then the error keeps the row's starting line.
                            size_t offset = record.find(text);
                            if (offset != std::string::npos && error.line != 0) {
                                LocateInRecord(record.data(), offset, error.line, &error.line, &error.column);
                            }
                        }
                        // Passes the row's starting line, not error.line, which may have moved to
                        // the field's own line just above.
                        std::vector<std::string> fields =
                            RejectFields(*rows[r], ownRecords ? &rowRecords_[r] : nullptr, work.lines[r]);
                        refused.Refuse(source, error, &fields, wantRejects, wantErrors);
                        readable = false;
                        // The first unreadable date-time settles the row, so it gets one error
                        // however many of its cells are bad.
                        break;
                    }
                    converted.push_back(Value::FromInt64(ms, DataType::DATETIME));
                    // Only the pointer given to the table changes; the cell keeps its text for a
                    // reject line, should the table refuse the row.
                    value = &converted.back();
                }
            }
            cells.emplace_back(static_cast<int32_t>(cell.column), value);
        }
        if (!readable) continue;
        for (const Database::InsertCellPair& cell : cells) batch.Add(cell.first, cell.second);
        batch.EndRow();
        batchRows.push_back(r);
    }

    // Keys in input order, whichever consumer inserts first: a table without a primary key
    // lists its rows in the order of the file.
    const uint64_t firstKey = queue_->ReserveKeysInTurn(work, *table_, batchRows.size());
    // One flag per batch row, not per unit row; what is still 0 after the insert is written as a
    // refusal of the table.
    std::vector<char> stored(batchRows.size(), 0);
    uint32_t added = 0;
    if (rejectTable_) {
        // Rows the table refuses go to the reject table: one row at a time.
        for (size_t i = 0; i < batchRows.size(); ++i) {
            // Copies out row i's share of the batch's flat cell list. Keys count up with i but
            // stop at the sentinel: if firstKey is two below it, rows 0 and 1 get the two keys
            // before it, and row 2 and later ones get the sentinel itself.
            std::vector<Database::InsertCellPair> rowCells(batch.Cells().begin() + batch.Begin(i),
                                                           batch.Cells().begin() + batch.End(i));
            // Past the sentinel the key is refused as the sentinel is, never wrapped round.
            uint64_t key = i < Database::kSentinelKey - firstKey ? firstKey + i : Database::kSentinelKey;
            // A row a conflict option put into the row holding its primary-key value is
            // stored but adds no row, as on the batch path.
            bool newRow = false;
            stored[i] = table_->InsertRow(&key, rowCells, context_, rejectTable_, &newRow) ? 1 : 0;
            added += newRow ? 1 : 0;
        }
    } else if (batch.RowCount() != 0) {
        std::vector<uint64_t> keys;
        std::vector<uint8_t> answers;
        batch.SetFirstKey(firstKey);
        table_->InsertRows(batch, context_, &keys, &answers);
        // With keys {10, 0, 0} and answers {1, 1, 0}, row 0 is new, row 1 went into an existing
        // row and row 2 was refused: two stored, one added. A row beyond the end of keys stays
        // marked as refused.
        for (size_t i = 0; i < batchRows.size() && i < keys.size(); ++i) {
            // A row a conflict option put into the row holding its primary-key value adds no
            // row, yet was stored: it is no refusal.
            stored[i] = keys[i] != 0 || (i < answers.size() && answers[i]) ? 1 : 0;
            added += keys[i] != 0 ? 1 : 0;
        }
    }
    rowsAdded_ += added;

    std::string tableErrors, tableRejects;
    for (size_t i = 0; i < batchRows.size(); ++i) {
        // Both insert paths end here, so a row refused while a reject table is in use is also
        // written to the files that are wanted.
        if (stored[i]) continue;
        const size_t r = batchRows[i];
        if (wantRejects) {
            const std::string_view* record = ownRecords ? &rowRecords_[r] : nullptr;
            AppendCsvLine(&tableRejects, RejectFields(*rows[r], record, work.lines[r]));
        }
        if (wantErrors) {
            // The third field stays blank, as the table's answer names no place within the record.
            AppendCsvLine(&tableErrors, {source, work.lines[r] ? std::to_string(work.lines[r]) : std::string(),
                                         std::string(), kTableRefused});
        }
    }
    // Refusals are gathered locally and handed over once per unit, those from reading before those
    // from the table.
    refusals_->Merge(refused);
    refusals_->WriteTableRefusals(tableErrors, tableRejects);
    // Only rows read here come back here: others would just pile up.
    if (ownRecords) KeepRows(rows);
}
