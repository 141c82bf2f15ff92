#pragma once
// Row parsers of a table import: the DBParser interface and the CSV parser, plus the
// header match a load makes on the first CSV record.
//
// Calling order: construct, set the options, SetDevice, Prepare, then NextRow until
// *atEnd is set, then destroy. A parser is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "engine/values/ColumnRecord.h"
#include "import_export/parse/CsvRecord.h"
#include "import_export/parse/ImportFileUtils.h"
#include "import_export/parse/ImportRow.h"
#include "import_export/parse/RecordScanner.h"

namespace Platform {
class File;
}

class DBParser {
public:
    virtual ~DBParser();
    DBParser(const DBParser&) = delete;
    DBParser& operator=(const DBParser&) = delete;

    // The next row, owned by the caller. Null with *atEnd set at the end of the input;
    // null with *error set for a refused record (an input or value error, positioned) or
    // a failed read (which also sets *atEnd); null with neither for a record that yields
    // no row (a blank line). After a refused record the next call goes on with the
    // following one where the input allows.
    virtual std::unique_ptr<ImportRow> NextRow(bool* atEnd, ImportError* error) = 0;
    // Reading starts over at the first record.
    virtual void Rewind() = 0;
    // Makes the parser ready to read; false with *errorText when it cannot.
    virtual bool Prepare(QString* errorText) = 0;

    // The input file, owned and closed by the parser; null reads the clipboard.
    void SetDevice(std::unique_ptr<Platform::File> device);
    // True when the pending list exists and holds requests.
    bool HasNewColumns() const;
    // The clipboard's text, read by the caller on the GUI thread: Prepare then reads no
    // clipboard itself. Set before Prepare.
    void SetClipboardText(std::string utf8);

    FileTypeCode Mode() const { return mode_; }
    bool FromClipboard() const { return fromClipboard_; }

protected:
    // pendingNewColumns: the caller's list of columns to add, or null; not owned.
    DBParser(FileTypeCode mode, std::vector<NewColumnSpec>* pendingNewColumns);

    // The source for a scanner: the device, or (with the clipboard) the buffer's bytes.
    std::unique_ptr<ImportSource> TakeSource();
    void SetBuffer(std::string bytes) { buffer_ = std::move(bytes); }
    std::vector<NewColumnSpec>* PendingNewColumns() const { return pendingNewColumns_; }
    // The clipboard's text into *utf8: the one the caller gave, else read now.
    void ClipboardText(std::string* utf8);

private:
    FileTypeCode mode_;
    bool fromClipboard_ = true;
    std::unique_ptr<Platform::File> device_;
    std::string buffer_;
    std::vector<NewColumnSpec>* pendingNewColumns_;
    bool clipboardGiven_ = false;
    std::string clipboardText_;
};

// Delimited text. The options are set before Prepare; the parser only reads them.
class CsvDBParser : public DBParser {
public:
    CsvDBParser(std::vector<ColumnSlot> columnMap, std::vector<NewColumnSpec>* pendingNewColumns);
    ~CsvDBParser() override;

    std::unique_ptr<ImportRow> NextRow(bool* atEnd, ImportError* error) override;
    void Rewind() override;
    // Reads the clipboard's text when the source is the clipboard; false when the
    // delimiter or the name delimiter is not a single allowed character.
    bool Prepare(QString* errorText) override;

    // The next records as byte ranges with line numbers, about targetBytes of input, for
    // other threads to split and type with SplitCsvRecord and FieldRules(). False at the
    // end of the input or on a failed read (*ioError set). Mixing it with NextRow keeps
    // the order of records.
    bool NextBatch(RecordBatch* batch, size_t targetBytes, ImportError* ioError);

    // The next record's fields by position, untyped, empty ones kept: the header test.
    // Blank lines are passed over. False at the end or with *error for a refused record.
    bool NextFields(std::vector<std::string>* fields, bool* atEnd, ImportError* error);

    void SetDelimiter(QChar delimiter);
    void SetCheckNames(bool checkNames);
    void SetNameDelimiter(QChar nameDelimiter);
    void SetHeaderNames(std::vector<ColumnName> headerNames);
    void SetColumnMap(std::vector<ColumnSlot> columnMap);

    const CsvFieldRules& FieldRules() const { return rules_; }

private:
    CsvFieldRules rules_;
    std::unique_ptr<RecordScanner> reader_;
};

// True when the field text names the column: equal with ASCII case ignored, or equal so
// to one of the parts of a column name that holds a comma.
bool MatchColumnName(const std::string& columnName, const std::string& fieldText);

// Whether the first record (its fields by position, CsvDBParser::NextFields) is a line of
// column names; when it is, headerNames and columnMap are rewritten in the order of its
// fields, a field naming no column getting (0, "") and (0, STRING). An empty header
// field keeps its position and names no column.
bool MatchCsvHeader(const std::vector<std::string>& firstRecordFields, std::vector<ColumnName>& headerNames,
                    std::vector<ColumnSlot>& columnMap);
