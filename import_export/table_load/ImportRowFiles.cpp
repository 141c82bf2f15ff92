/*
 * Turns refused import records into CSV lines and appends them to an error file and a reject file.
 * PrepareRowFiles runs before the loads and is the one step that empties files; RowFileWriter
 * opens them for appending. During a load a batch gathers its refusals in a RefusalLines without
 * locks, the RejectFields functions arrange a record's values in table column order, and
 * LoadRefusals::Merge then passes the batch to the statistics, the files and the report. Writes
 * are serialised by process-wide mutexes, while a writer's failure text and a load's report have
 * mutexes of their own.
 */
#include "import_export/table_load/ImportRowFiles.h"

#include <QFile>
#include <QFileInfo>

#include "engine/database/DBTable.h"
#include "engine/database/TableInsertStats.h"
#include "import_export/table_load/TableImportOptions.h"

namespace {

// Serialise the lines of every load of every action, per kind of file.
std::mutex& ErrorFileMutex() {
    // A function's static is made once, on first use, even when several threads arrive together,
    // so the writers of different loads lock the same mutex.
    static std::mutex mutex;
    return mutex;
}
std::mutex& RejectFileMutex() {
    static std::mutex mutex;
    return mutex;
}

// One name per file: links and relative parts resolved for a file that exists.
QString SameFileKey(const QString& path) {
    // canonicalFilePath() is empty for a file that does not exist, as an error file may not before
    // its first use; its absolute path is the key then.
    QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(info.absoluteFilePath()).absoluteFilePath() : canonical;
}

bool CutFile(const QString& path, QString* errorText) {
    QFile file(path);
    // Opening is the whole job: Truncate empties the file or makes it, and the QFile closes it on
    // leaving the function.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;
    if (errorText) *errorText = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
    return false;
}

// Copies text, putting U+FFFD in place of each byte found invalid. FindInvalidUtf8 counts from the
// pointer it is given, so at is added to get a place in text; a result at the end means the rest
// is valid. For the bytes a, 0xFF, b the output is a, U+FFFD, b.
void AppendValidUtf8(std::string* out, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t bad = at + FindInvalidUtf8(text.data() + at, text.size() - at);
        out->append(text, at, bad - at);
        if (bad >= text.size()) break;
        out->append("\xEF\xBF\xBD");
        // Stepping over one byte per replacement keeps the loop moving and lets valid text right
        // after the bad byte be copied.
        at = bad + 1;
    }
}

}  // namespace

QString CheckRowFilePaths(const QStringList& inputs, const QString& errorFile, const QString& rejectFile) {
    const QString errorKey = errorFile.isEmpty() ? QString() : SameFileKey(errorFile);
    const QString rejectKey = rejectFile.isEmpty() ? QString() : SameFileKey(rejectFile);
    // An empty key means that no such file is asked for, so two unset paths do not count as the
    // same file.
    if (!errorKey.isEmpty() && errorKey == rejectKey) {
        return QStringLiteral("The error file and the reject file are the same file: %1").arg(errorFile);
    }
    for (const QString& input : inputs) {
        if (input.isEmpty()) continue;
        const QString key = SameFileKey(input);
        if (!errorKey.isEmpty() && key == errorKey) {
            return QStringLiteral("The error file %1 is also a file to import.").arg(errorFile);
        }
        if (!rejectKey.isEmpty() && key == rejectKey) {
            return QStringLiteral("The reject file %1 is also a file to import.").arg(rejectFile);
        }
    }
    return QString();
}

bool PrepareRowFiles(const TableImportOptions& options, QString* errorText) {
    const QStringList inputs = options.fromClipboard ? QStringList() : options.files;
    // The paths are checked before either file is cut, since truncating first could empty a file
    // that is still to be imported.
    QString refused = CheckRowFilePaths(inputs, options.errorFile, options.rejectFile);
    if (!refused.isEmpty()) {
        if (errorText) *errorText = refused;
        return false;
    }
    if (!options.errorFile.isEmpty() && options.truncateErrorFile && !CutFile(options.errorFile, errorText)) {
        return false;
    }
    if (!options.rejectFile.isEmpty() && options.truncateRejectFile && !CutFile(options.rejectFile, errorText)) {
        return false;
    }
    return true;
}

void AppendCsvField(std::string* line, const std::string& text) {
    bool quote = !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                                   text.back() == '\t');
    if (!quote) quote = text.find_first_of(",\"\r\n") != std::string::npos;
    if (!quote) {
        AppendValidUtf8(line, text);
        return;
    }
    std::string valid;
    // Quoting was decided on the raw text, and that still holds here: the replacement brings in no
    // comma, quote, line break or blank. A field a"b is written as "a""b".
    AppendValidUtf8(&valid, text);
    line->push_back('"');
    for (char c : valid) {
        if (c == '"') line->push_back('"');
        line->push_back(c);
    }
    line->push_back('"');
}

void AppendCsvLine(std::string* out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) out->push_back(',');
        AppendCsvField(out, fields[i]);
    }
    out->push_back('\n');
}

namespace {

// Column 0 stands for no table column, so it is answered with -1 before the search.
int PositionIn(const std::vector<uint32_t>& columnOrder, uint32_t column) {
    if (column == 0) return -1;
    for (size_t i = 0; i < columnOrder.size(); ++i) {
        if (columnOrder[i] == column) return static_cast<int>(i);
    }
    return -1;
}

// An earlier line first; a refusal without a line after every one with.
bool Before(const ImportError& a, const ImportError& b) {
    if (!b.IsSet()) return true;
    if (a.line == 0) return false;
    return b.line == 0 || a.line < b.line;
}

}  // namespace

std::vector<std::string> RejectFieldsOfRow(const ImportRow& row, const std::vector<uint32_t>& columnOrder,
                                           const std::vector<std::string>& namePrefixes) {
    // One field per table column comes first, empty until a cell fills it, so the columns keep
    // their places. With columnOrder 5, 7 and cells 5=a, 5=b, 9=c the result is a, an empty field,
    // b after its prefix if there is one, then c.
    std::vector<std::string> fields(columnOrder.size());
    // A column named twice in a record has two cells: its field holds the first, and the
    // line still carries the row as read.
    std::vector<char> filled(columnOrder.size(), 0);
    std::vector<std::string> others;
    for (const ImportCell& cell : row) {
        const Value& value = cell.Content();
        // A null leaves the field empty and unmarked, so a later cell of the same column can still
        // take the place.
        if (value.IsNull()) continue;
        const int at = PositionIn(columnOrder, cell.column);
        if (at < 0) {
            others.push_back(value.ToText(nullptr));
        } else if (!filled[at]) {
            fields[at] = value.ToText(nullptr);
            filled[at] = 1;
        } else {
            const size_t place = static_cast<size_t>(at);
            others.push_back((place < namePrefixes.size() ? namePrefixes[place] : std::string()) +
                             value.ToText(nullptr));
        }
    }
    fields.insert(fields.end(), others.begin(), others.end());
    return fields;
}

std::vector<std::string> RejectNamePrefixes(const Database::DBTable& table, const std::vector<uint32_t>& columnOrder,
                                            const CsvFieldRules& rules) {
    std::vector<std::string> prefixes;
    // Without prefixes RejectFieldsOfRow writes a column's further values bare.
    if (!rules.checkNames || rules.nameDelimiter.empty()) return prefixes;
    // The table's names: a reject file is read again without a header.
    for (uint32_t number : columnOrder) prefixes.push_back(table.GetColumnName(number) + rules.nameDelimiter);
    return prefixes;
}

std::vector<std::string> RejectFieldsOfCsvRecord(const char* record, size_t length, const CsvFieldRules& rules,
                                                 const std::vector<uint32_t>& columnOrder) {
    std::vector<std::string> raw;
    SplitCsvFields(record, length, rules.delimiter, &raw);
    std::vector<std::string> fields(columnOrder.size());
    std::vector<char> filled(columnOrder.size(), 0);
    std::vector<std::string> others;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].empty()) continue;
        // A field that names its column stays whole after the table's columns, where it is
        // read by its name again; the others keep their column's place.
        int at = -1;
        // A field beyond the map, or one mapped to column 0, keeps -1 and goes to the others. With
        // a map of columns 5, 7 and unnamed fields x, empty, z the result is x, an empty field,
        // then z.
        if (i < rules.columnMap.size() && !ColumnNamedBy(raw[i], rules))
            at = PositionIn(columnOrder, rules.columnMap[i].column);
        if (at >= 0 && !filled[at]) {
            fields[at] = std::move(raw[i]);
            filled[at] = 1;
        } else {
            others.push_back(std::move(raw[i]));
        }
    }
    fields.insert(fields.end(), others.begin(), others.end());
    return fields;
}

// ---------------------------------------------------------------------------------------

RowFileWriter::RowFileWriter(const QString& errorPath, const QString& rejectPath) {
    auto open = [this](const QString& path) -> std::unique_ptr<QFile> {
        if (path.isEmpty()) return nullptr;
        auto file = std::make_unique<QFile>(path);
        // Unbuffered appends: each write lands at the end as it stands, after other loads' lines.
        if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return file;
        Fail(QStringLiteral("Cannot open %1: %2").arg(path, file->errorString()));
        return nullptr;
    };
    // The error file is opened first, so if both fail its message is the one Failure() keeps.
    errorFile_ = open(errorPath);
    rejectFile_ = open(rejectPath);
}

// Defined here because the header just forward-declares QFile, and unique_ptr needs the full type
// to delete it.
RowFileWriter::~RowFileWriter() = default;

void RowFileWriter::AppendErrors(const std::string& lines) { Append(errorFile_.get(), ErrorFileMutex(), lines); }

void RowFileWriter::AppendRejects(const std::string& lines) { Append(rejectFile_.get(), RejectFileMutex(), lines); }

void RowFileWriter::Append(QFile* file, std::mutex& kindMutex, const std::string& lines) {
    if (!file || lines.empty()) return;
    std::lock_guard<std::mutex> guard(kindMutex);
    // A short write counts as a failure as well as -1. Fail() takes failureMutex_ while the kind's
    // mutex is held, so code holding failureMutex_ must not come back into Append.
    const qint64 wrote = file->write(lines.data(), static_cast<qint64>(lines.size()));
    if (wrote != static_cast<qint64>(lines.size())) {
        Fail(QStringLiteral("Cannot write %1: %2").arg(file->fileName(), file->errorString()));
    }
}

void RowFileWriter::Fail(const QString& text) {
    std::lock_guard<std::mutex> guard(failureMutex_);
    // Later failures are dropped: the first one is the likeliest cause of the rest.
    if (failure_.isEmpty()) failure_ = text;
}

QString RowFileWriter::Failure() const {
    std::lock_guard<std::mutex> guard(failureMutex_);
    return failure_;
}

// ---------------------------------------------------------------------------------------

void RefusalLines::Refuse(const std::string& source, const ImportError& error,
                          const std::vector<std::string>* rejectFields, bool wantRejects, bool wantErrors) {
    ++rows;
    if (error.kind == ImportError::Kind::Value) ++values;
    if (Before(error, first)) first = error;
    if (wantErrors) {
        // A line or column of 0 means unknown and is written as an empty field, so the line keeps
        // its four fields.
        std::vector<std::string> fields{source, error.line ? std::to_string(error.line) : std::string(),
                                        error.column ? std::to_string(error.column) : std::string(), error.reason};
        AppendCsvLine(&errors, fields);
    }
    if (wantRejects && rejectFields) AppendCsvLine(&rejects, *rejectFields);
}

void LoadRefusals::Merge(RefusalLines& lines, bool report) {
    // Nothing is written for a batch without refused rows, even if its texts hold lines; rows the
    // table refused go through WriteTableRefusals.
    if (lines.rows == 0) return;
    if (stats_) {
        stats_->invalidRows += lines.rows;
        stats_->invalidValues += lines.values;
    }
    if (files_) {
        files_->AppendErrors(lines.errors);
        files_->AppendRejects(lines.rejects);
    }
    if (!report) return;
    std::lock_guard<std::mutex> guard(mutex_);
    count_ += lines.rows;
    // Consumers merge in whatever order they finish, so the lines are compared here instead of
    // keeping the first arrival.
    if (Before(lines.first, first_)) first_ = lines.first;
}

void LoadRefusals::WriteTableRefusals(const std::string& errors, const std::string& rejects) {
    if (!files_) return;
    files_->AppendErrors(errors);
    files_->AppendRejects(rejects);
}

QString LoadRefusals::ReportText() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ == 0) return QString();
    std::string where = first_.line ? ", line " + std::to_string(first_.line) : std::string();
    if (first_.line && first_.column) where += ", column " + std::to_string(first_.column);
    QString text = QString::fromStdString(source_ + where + ": " + first_.reason);
    if (count_ > 1) text += QStringLiteral("\n%L1 more records were refused.").arg(count_ - 1);
    return text;
}
