#pragma once
// The error and reject files of a table import, and the refused records they receive.
//
// Files: the caller of an import action checks the paths and cuts the files once
// (PrepareRowFiles); each load then appends to them through its own RowFileWriter. Lines
// reach a file whole and after the lines already in it, whichever load writes them: every
// write is one append of whole lines under a process-wide mutex per kind of file.
//
// Error lines are CSV: file, line, column, reason. Reject lines are RFC 4180 CSV in UTF-8:
// the table's columns in table order holding the original field text, then the fields
// that matched no column; they import again into the same cells.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "import_export/parse/CsvRecord.h"
#include "import_export/parse/ImportRow.h"

class QFile;
struct TableImportOptions;
struct TableInsertStats;
namespace Database {
class DBTable;
}

// Empty when fine; else why the paths are refused: an error or reject path that names an
// input file, or the two naming one file.
QString CheckRowFilePaths(const QStringList& inputs, const QString& errorFile, const QString& rejectFile);

// Once per import action, before its loads start: checks the paths against the options'
// files, then cuts (or makes) the files whose truncate flag is set. False with the reason.
bool PrepareRowFiles(const TableImportOptions& options, QString* errorText);

// Appends one RFC 4180 field: quoted (quotes doubled) when it holds a comma, a quote, CR or
// LF, or starts or ends with a blank (the reader trims unquoted fields). Invalid UTF-8
// becomes U+FFFD, so the file stays UTF-8.
void AppendCsvField(std::string* line, const std::string& text);
// Fields joined by commas, then "\n".
void AppendCsvLine(std::string* out, const std::vector<std::string>& fields);

// The reject-line fields of a row: its cells of the table's columns (columnOrder: their
// numbers in table order) as text, then the cells of other columns. A column's second and
// later cells go with the latter, in row order, each after its prefix in namePrefixes (by
// columnOrder position) when there is one.
std::vector<std::string> RejectFieldsOfRow(const ImportRow& row, const std::vector<uint32_t>& columnOrder,
                                           const std::vector<std::string>& namePrefixes = {});
// The prefixes for RejectFieldsOfRow when the load reads column names in its records: the
// table's column names, each with the name delimiter, so a column's further values import
// again into that column. Empty when it does not.
std::vector<std::string> RejectNamePrefixes(const Database::DBTable& table, const std::vector<uint32_t>& columnOrder,
                                            const CsvFieldRules& rules);
// The same for a CSV record refused while typing: its fields placed by the column map, a
// field that names its column ("name=value", when the load reads names) kept whole with
// the others.
std::vector<std::string> RejectFieldsOfCsvRecord(const char* record, size_t length, const CsvFieldRules& rules,
                                                 const std::vector<uint32_t>& columnOrder);

// One load's handles on the two files, opened for appending (made when missing). A path
// that is empty or cannot be opened gives no file; OpenFailure() says why.
class RowFileWriter {
public:
    RowFileWriter(const QString& errorPath, const QString& rejectPath);
    ~RowFileWriter();
    RowFileWriter(const RowFileWriter&) = delete;
    RowFileWriter& operator=(const RowFileWriter&) = delete;

    bool HasErrorFile() const { return errorFile_ != nullptr; }
    bool HasRejectFile() const { return rejectFile_ != nullptr; }
    // Whole lines, each ending in "\n". Any thread.
    void AppendErrors(const std::string& lines);
    void AppendRejects(const std::string& lines);
    // The first open or write failure, naming the file; empty when none.
    QString Failure() const;

private:
    void Append(QFile* file, std::mutex& kindMutex, const std::string& lines);
    void Fail(const QString& text);

    std::unique_ptr<QFile> errorFile_;
    std::unique_ptr<QFile> rejectFile_;
    mutable std::mutex failureMutex_;
    QString failure_;
};

// What one batch of work refused, gathered without locks and then merged once.
struct RefusalLines {
    std::string errors;   // error-file lines
    std::string rejects;  // reject-file lines
    uint32_t rows = 0;    // records that could not be read or typed
    uint32_t values = 0;  // of them, those refused for a field's value
    ImportError first;    // the refusal with the lowest line

    // A record refused while reading it. rejectFields: its fields in reject-line order,
    // null when they could not be read.
    void Refuse(const std::string& source, const ImportError& error, const std::vector<std::string>* rejectFields,
                bool wantRejects, bool wantErrors);
};

// The refusals of one load: counted in the stats, written to the files, and the first
// kept for the report.
class LoadRefusals {
public:
    LoadRefusals(std::string source, RowFileWriter* files, TableInsertStats* stats)
        : source_(std::move(source)), files_(files), stats_(stats) {}

    const std::string& Source() const { return source_; }
    bool WantRejects() const { return files_ && files_->HasRejectFile(); }
    bool WantErrors() const { return files_ && files_->HasErrorFile(); }
    // Any thread. Without report the refusals are counted and written but not reported
    // (rows the user asked to drop).
    void Merge(RefusalLines& lines, bool report = true);
    // Rows the table refused: their reject and error lines only (the insert counted them).
    void WriteTableRefusals(const std::string& errors, const std::string& rejects);

    // "<source>, line L, column C: reason" of the first refusal, then the count of the
    // others; empty when nothing was refused.
    QString ReportText() const;

private:
    std::string source_;
    RowFileWriter* files_;
    TableInsertStats* stats_;
    mutable std::mutex mutex_;
    ImportError first_;
    uint64_t count_ = 0;
};
