#pragma once
// One CSV record into one import row: RFC 4180 quoting, the field rule (trimming, the
// column map, fields that name their column) and the typing of each field.
//
// Quoting: a double quote opens quoted text only as a field's first character after
// blanks; inside it the delimiter, CR and LF are text and "" is one quote; the quoted text
// is kept exactly. A quote anywhere else is a plain character. Text after the closing
// quote, up to the delimiter, is appended with its trailing blanks dropped. Unquoted
// fields are trimmed of spaces and tabs. An empty field (also "") gives no cell.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import_export/parse/ImportRow.h"

class DistinctTexts;
class RecordScanner;

struct CsvFieldRules {
    // Field i belongs to slot i; an empty map takes any number of fields as STRING cells
    // of column 0, a non-empty one refuses a record with more non-empty fields.
    std::vector<ColumnSlot> columnMap;
    std::string delimiter = ",";  // UTF-8 bytes of one character
    bool checkNames = false;
    std::string nameDelimiter = "=";  // UTF-8 bytes of one character
    std::vector<ColumnName> headerNames;
};

// A delimiter is one character other than a quote, CR, LF or NUL. False with the reason.
bool IsValidCsvDelimiter(const std::string& delimiter, std::string* reason);

// True for a record of nothing but spaces and tabs: it yields no row.
bool IsBlankRecord(const char* record, size_t length);

// Reads the text of a DATETIME field of the column into ms since 1970 UTC; false leaves
// the field a STRING cell of its text (for the caller to convert or refuse later).
using DateTimeCellReader = std::function<bool(uint32_t column, const std::string& text, int64_t* ms)>;

// With rules that read column names in records, the header entry a field names
// ("name=value") and where its value starts; null when it names none.
const ColumnName* ColumnNamedBy(const std::string& field, const CsvFieldRules& rules, size_t* valueAt = nullptr);

// Splits a record (its bytes without the line end; line is the line it starts on) into
// *row, replacing what it held. False with *error set (a positioned input or value error)
// when the record is refused. With readDates, DATETIME fields it reads become date-times.
// With texts, a STRING field of a column it shares becomes a cell pointing at the value
// texts holds for that text (ImportCell::shared), valid until texts is cleared.
bool SplitCsvRecord(const char* record, size_t length, uint64_t line, const CsvFieldRules& rules,
                    ImportRow* row, ImportError* error, const DateTimeCellReader* readDates = nullptr,
                    DistinctTexts* texts = nullptr);

// The fields of a record by position, empty ones kept, untyped (a header line).
void SplitCsvFields(const char* record, size_t length, const std::string& delimiter,
                    std::vector<std::string>* fields);

// The next record of the reader as a row. Null with *atEnd set at the end of the input
// (or after an I/O error, which is in *error); null with *error set for a refused record,
// after which the next call goes on with the following record; null with neither for a
// blank line.
std::unique_ptr<ImportRow> ReadCsvRecord(RecordScanner& reader, const CsvFieldRules& rules,
                                         bool* atEnd, ImportError* error);
