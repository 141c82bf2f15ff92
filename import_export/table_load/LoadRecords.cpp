/*
 * Sorts one raw record into a row, a blank or a refusal, and turns a refusal into lines for the
 * load's files; the two functions meet in the caller, which passes the error set by the first on
 * to the second.
 */
#include "import_export/table_load/LoadRecords.h"

#include <string>

#include "import_export/table_load/ImportRowFiles.h"

RecordRead ReadCsvRecord(const RecordBatch& batch, const RecordSpan& span, const CsvFieldRules& rules,
                         ImportRow* row, ImportError* error, const DateTimeCellReader* readDates,
                         DistinctTexts* texts) {
    // Checked first: a record the scanner marked keeps the scanner's error, even when it is blank,
    // and is not split.
    if (const ImportError* scanned = batch.ErrorOf(span)) {
        *error = *scanned;
        return RecordRead::Refused;
    }
    const char* data = batch.Data(span);
    if (IsBlankRecord(data, span.length)) return RecordRead::Blank;
    if (!SplitCsvRecord(data, span.length, span.line, rules, row, error, readDates, texts)) {
        return RecordRead::Refused;
    }
    return RecordRead::Row;
}

void RefuseRecord(RefusalLines& lines, const LoadRefusals& refusals, const ImportError& error, const char* record,
                  size_t length, const CsvFieldRules* csvRules, const std::vector<uint32_t>& columnOrder) {
    std::vector<std::string> fields;
    const bool readable = csvRules != nullptr && length > 0;
    if (readable) fields = RejectFieldsOfCsvRecord(record, length, *csvRules, columnOrder);
    lines.Refuse(refusals.Source(), error, readable ? &fields : nullptr, refusals.WantRejects(), refusals.WantErrors());
}
