#pragma once
// One raw record of a table load read into a row, or refused, the same way whether a
// consumer reads it or the producer does (row limits make the producer read every record).
//
// Threads: any; nothing is shared.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "import_export/parse/CsvRecord.h"
#include "import_export/parse/ImportRow.h"
#include "import_export/parse/RecordScanner.h"

class LoadRefusals;
struct RefusalLines;

enum class RecordRead {
    Row,      // *row holds the record's cells (none for a record of empty fields)
    Blank,    // spaces and tabs only: no row
    Refused,  // *error says why: the scanner's error or the split's
};

// The CSV record of the batch at span split into *row (replacing what it held). readDates,
// texts: as SplitCsvRecord.
RecordRead ReadCsvRecord(const RecordBatch& batch, const RecordSpan& span, const CsvFieldRules& rules,
                         ImportRow* row, ImportError* error, const DateTimeCellReader* readDates = nullptr,
                         DistinctTexts* texts = nullptr);

// Notes a refused record in lines for the load's files. Its reject line holds its fields
// (columnOrder: the table's column numbers in table order) when csvRules is given and the
// record has bytes; else it has none.
void RefuseRecord(RefusalLines& lines, const LoadRefusals& refusals, const ImportError& error, const char* record,
                  size_t length, const CsvFieldRules* csvRules, const std::vector<uint32_t>& columnOrder);
