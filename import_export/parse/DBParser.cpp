/*
 * Feeds a table import with rows from a CSV file or the clipboard, and recognises a header line.
 * Prepare checks the delimiters and builds the scanner from the source the base class hands out;
 * NextRow, NextFields and NextBatch then draw on that one scanner, so they share a position in the
 * input. Before Prepare they report the end. MatchCsvHeader can rewrite the names and the column
 * map to the order of the fields in the file, which suits the mapping by position used when
 * records are split.
 */
#include "import_export/parse/DBParser.h"

#include <utility>

#include "engine/platform/Env.h"
#include "engine/values/AsciiText.h"
#include "import_export/parse/ClipboardText.h"

DBParser::DBParser(FileTypeCode mode, std::vector<NewColumnSpec>* pendingNewColumns)
    : mode_(mode), pendingNewColumns_(pendingNewColumns) {}

DBParser::~DBParser() = default;

void DBParser::SetDevice(std::unique_ptr<Platform::File> device) {
    device_ = std::move(device);
    fromClipboard_ = device_ == nullptr;
}

bool DBParser::HasNewColumns() const { return pendingNewColumns_ != nullptr && !pendingNewColumns_->empty(); }

void DBParser::SetClipboardText(std::string utf8) {
    clipboardText_ = std::move(utf8);
    // The flag, not the text, records that the caller supplied something, so an empty text given
    // here still keeps ClipboardText from reading the clipboard.
    clipboardGiven_ = true;
}

void DBParser::ClipboardText(std::string* utf8) {
    if (clipboardGiven_) {
        *utf8 = clipboardText_;
    } else {
        // The result can be ignored: on failure the text is left empty, and the import simply
        // finds no records.
        ReadClipboardText(utf8);
    }
}

std::unique_ptr<ImportSource> DBParser::TakeSource() {
    if (fromClipboard_) return ImportSource::FromBytes(buffer_);
    // The device is moved out, so a file source can be taken just once.
    return ImportSource::FromFile(std::move(device_));
}

// ---------------------------------------------------------------------------------------

namespace {

// One QChar can become several UTF-8 bytes: a semicolon gives one, the section sign U+00A7 gives
// C2 A7. The rules therefore hold delimiters as strings.
std::string CharText(QChar c) { return QString(c).toUtf8().toStdString(); }

}  // namespace

CsvDBParser::CsvDBParser(std::vector<ColumnSlot> columnMap, std::vector<NewColumnSpec>* pendingNewColumns)
    : DBParser(kFileTypeCsv, pendingNewColumns) {
    rules_.columnMap = std::move(columnMap);
}

CsvDBParser::~CsvDBParser() = default;

void CsvDBParser::SetDelimiter(QChar delimiter) { rules_.delimiter = CharText(delimiter); }
void CsvDBParser::SetCheckNames(bool checkNames) { rules_.checkNames = checkNames; }
void CsvDBParser::SetNameDelimiter(QChar nameDelimiter) { rules_.nameDelimiter = CharText(nameDelimiter); }
void CsvDBParser::SetHeaderNames(std::vector<ColumnName> headerNames) { rules_.headerNames = std::move(headerNames); }
void CsvDBParser::SetColumnMap(std::vector<ColumnSlot> columnMap) { rules_.columnMap = std::move(columnMap); }

bool CsvDBParser::Prepare(QString* errorText) {
    std::string reason;
    if (!IsValidCsvDelimiter(rules_.delimiter, &reason)) {
        if (errorText) *errorText = QString::fromStdString(reason);
        return false;
    }
    if (rules_.checkNames && rules_.nameDelimiter.empty()) {
        if (errorText) *errorText = QStringLiteral("The name delimiter is empty.");
        return false;
    }
    if (FromClipboard()) {
        std::string text;
        ClipboardText(&text);
        SetBuffer(std::move(text));
        reader_ = std::make_unique<RecordScanner>(TakeSource(), RecordSyntax::Csv, rules_.delimiter);
    } else if (!reader_) {
        // Built on the first Prepare only, because TakeSource has given the file away by the
        // second. The clipboard branch above builds a new scanner from fresh text on each call.
        reader_ = std::make_unique<RecordScanner>(TakeSource(), RecordSyntax::Csv, rules_.delimiter);
    }
    return true;
}

std::unique_ptr<ImportRow> CsvDBParser::NextRow(bool* atEnd, ImportError* error) {
    if (error) error->Clear();
    if (!reader_) {
        *atEnd = true;
        return nullptr;
    }
    return ReadCsvRecord(*reader_, rules_, atEnd, error);
}

bool CsvDBParser::NextFields(std::vector<std::string>* fields, bool* atEnd, ImportError* error) {
    *atEnd = false;
    if (error) error->Clear();
    fields->clear();
    if (!reader_) {
        *atEnd = true;
        return false;
    }
    for (;;) {
        const char* record = nullptr;
        size_t length = 0;
        uint64_t line = 0;
        switch (reader_->NextRecord(&record, &length, &line, error)) {
            case RecordScanner::Status::End:
            case RecordScanner::Status::IoError:
                *atEnd = true;
                return false;
            case RecordScanner::Status::Refused:
                // atEnd stays false here, which tells a refused record from the end of the input.
                return false;
            case RecordScanner::Status::Record:
                break;
        }
        if (IsBlankRecord(record, length)) continue;
        SplitCsvFields(record, length, rules_.delimiter, fields);
        return true;
    }
}

bool CsvDBParser::NextBatch(RecordBatch* batch, size_t targetBytes, ImportError* ioError) {
    if (!reader_) return false;
    return reader_->NextBatch(batch, targetBytes, ioError);
}

void CsvDBParser::Rewind() {
    if (reader_) reader_->Rewind();
}

// ---------------------------------------------------------------------------------------

bool MatchColumnName(const std::string& columnName, const std::string& fieldText) {
    // The whole name is tried before its parts, so a field holding the full name with its comma
    // matches too. For a column "City,Town" the field "town" matches through the second part.
    if (AsciiEqualNoCase(columnName, fieldText)) return true;
    std::vector<std::string> parts = SplitAtCommas(columnName);
    if (parts.size() < 2) return false;
    for (const std::string& part : parts) {
        if (AsciiEqualNoCase(part, fieldText)) return true;
    }
    return false;
}

bool MatchCsvHeader(const std::vector<std::string>& firstRecordFields, std::vector<ColumnName>& headerNames,
                    std::vector<ColumnSlot>& columnMap) {
    std::vector<ColumnName> newNames;
    size_t matched = 0;
    size_t cells = 0;
    for (const std::string& field : firstRecordFields) {
        const ColumnName* match = nullptr;
        if (!field.empty()) {
            ++cells;
            for (const ColumnName& name : headerNames) {
                if (MatchColumnName(name.name, field)) {
                    match = &name;
                    break;
                }
            }
        }
        if (match) {
            // A field without a match still gets an entry, which keeps the new list aligned with
            // the field positions.
            newNames.push_back(*match);
            ++matched;
        } else {
            newNames.push_back(ColumnName{});
        }
    }
    const size_t columns = headerNames.size();
    // At least one name must match: with one or no cell, "half the cells" is none.
    bool header = matched >= 1;
    // With more than two columns one match may be chance, so three matches or half of the cells or
    // columns are required. For 8 columns and 8 cells, 2 matches fail and 3 pass; for 4 and 4, 2
    // pass. The halves round down, so with 3 columns a single match is enough.
    if (header && columns > 2) header = matched >= 3 || matched >= cells / 2 || matched >= columns / 2;
    // Both lists are still unchanged at this point, so the caller can go on to treat the record as
    // data.
    if (!header) return false;
    std::vector<ColumnSlot> newMap;
    newMap.reserve(newNames.size());
    for (const ColumnName& name : newNames) {
        ColumnSlot slot{0, DataType::STRING};
        // Column 0 marks a field that names no column; its slot stays (0, STRING), so the fields
        // after it keep their positions.
        if (name.column != 0) {
            for (const ColumnSlot& s : columnMap) {
                if (s.column == name.column) {
                    slot = s;
                    break;
                }
            }
        }
        newMap.push_back(slot);
    }
    headerNames = std::move(newNames);
    columnMap = std::move(newMap);
    return true;
}
