/*
 * Turns the bytes of one CSV record into typed cells or plain field texts. ForEachField holds the
 * quoting and trimming rules and hands each field to a callback, which is how SplitCsvRecord and
 * SplitCsvFields share one grammar. SplitCsvRecord picks a column and type by position or by a
 * name in the field, tries the cheap conversions first and refuses the record at the first bad
 * field. ReadCsvRecord puts a scanner in front of it and sorts the outcomes into row, blank line,
 * refusal and end.
 */
#include "import_export/parse/CsvRecord.h"

#include <cstring>
#include <string_view>

#include "import_export/parse/DistinctTexts.h"
#include "import_export/parse/ImportValue.h"
#include "import_export/parse/RecordScanner.h"

namespace {

// The first delimiter at or after `from`, or length.
size_t FindDelimiter(const char* p, size_t from, size_t length, const std::string& d) {
    const char d0 = d[0];
    const size_t dl = d.size();
    while (from < length) {
        // memchr looks for the first byte only; a longer delimiter is then compared in full. On a
        // mismatch the search resumes one byte further on.
        const void* hit = std::memchr(p + from, d0, length - from);
        if (hit == nullptr) return length;
        size_t at = static_cast<size_t>(static_cast<const char*>(hit) - p);
        if (dl == 1 || (at + dl <= length && std::memcmp(p + at, d.data(), dl) == 0)) return at;
        from = at + 1;
    }
    return length;
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool IsValidCsvDelimiter(const std::string& delimiter, std::string* reason) {
    auto refuse = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (delimiter.empty()) return refuse("The delimiter is empty.");
    if (delimiter.size() > 4 || FindInvalidUtf8(delimiter.data(), delimiter.size()) != delimiter.size()) {
        return refuse("The delimiter must be one character.");
    }
    unsigned char lead = static_cast<unsigned char>(delimiter[0]);
    // The lead byte tells how many bytes the character has. "ab" starts with 0x61, so 1 is
    // expected but 2 are present, and it is refused; C3 A9 expects 2 and passes.
    size_t expected = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (expected != delimiter.size()) return refuse("The delimiter must be one character.");
    char c = delimiter[0];
    if (c == '"' || c == '\r' || c == '\n' || c == '\0') {
        return refuse("The delimiter cannot be a quote, a carriage return, a line feed or NUL.");
    }
    return true;
}

bool IsBlankRecord(const char* record, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (!IsBlankChar(record[i])) return false;
    }
    return true;
}

namespace {

// Calls onField(position, field, scratch, offset of the field's first character) for every
// field of the record, empty ones included; stops early when onField returns false. The
// field's text is a view into the record, or into scratch for quoted text.
template <typename OnField>
bool ForEachField(const char* p, size_t n, const std::string& d, OnField onField) {
    // With a tab or space as delimiter, skipping leading blanks must stop at it, or empty fields
    // would vanish: tab, tab, x is three fields, the first two empty.
    const bool blankDelimiter = d.size() == 1 && IsBlankChar(d[0]);
    std::string text;
    std::string_view field;
    size_t i = 0;
    size_t position = 0;
    for (;;) {
        size_t j = i;
        while (j < n && IsBlankChar(p[j]) && !(blankDelimiter && p[j] == d[0])) ++j;
        const size_t fieldAt = j;
        size_t k;
        if (j < n && p[j] == '"') {
            text.clear();
            size_t m = j + 1;
            for (;;) {
                const void* hit = std::memchr(p + m, '"', n - m);
                if (hit == nullptr) {  // never closed: the scanner has refused the record
                    text.append(p + m, n - m);
                    m = n;
                    break;
                }
                size_t q = static_cast<size_t>(static_cast<const char*>(hit) - p);
                text.append(p + m, q - m);
                // A doubled quote adds one quote and reading goes on behind the pair; a single one
                // closes the text. For "a""b"c the scratch grows from a to a" to a"b, and the code
                // below then appends c.
                if (q + 1 < n && p[q + 1] == '"') {
                    text.push_back('"');
                    m = q + 2;
                } else {
                    m = q + 1;
                    break;
                }
            }
            k = FindDelimiter(p, m, n, d);
            size_t restEnd = k;
            while (restEnd > m && IsBlankChar(p[restEnd - 1])) --restEnd;
            if (restEnd > m && !IsBlankRecord(p + m, restEnd - m)) text.append(p + m, restEnd - m);
            // The view points into the scratch, so it holds only until the callback or the next
            // quoted field changes that string.
            field = text;
        } else {
            k = FindDelimiter(p, j, n, d);
            size_t e = k;
            while (e > j && IsBlankChar(p[e - 1])) --e;
            field = std::string_view(p + j, e - j);
        }
        if (!onField(position, field, text, fieldAt)) return false;
        // The record ends where no further delimiter was found. In "a," the delimiter is at 1, so
        // the loop runs once more with i = 2 and delivers an empty second field.
        if (k >= n) return true;
        i = k + d.size();
        ++position;
    }
}

}  // namespace

const ColumnName* ColumnNamedBy(const std::string& field, const CsvFieldRules& rules, size_t* valueAt) {
    if (!rules.checkNames || rules.nameDelimiter.empty()) return nullptr;
    // The first name delimiter decides, and the name must match exactly, case included. "Age=41"
    // cuts at 3, so a header Age matches and the value starts at 4; in "Age=4=1" the value is
    // "4=1".
    const size_t cut = field.find(rules.nameDelimiter);
    if (cut == std::string::npos) return nullptr;
    for (const ColumnName& header : rules.headerNames) {
        if (header.name.size() != cut || field.compare(0, cut, header.name) != 0) continue;
        if (valueAt) *valueAt = cut + rules.nameDelimiter.size();
        return &header;
    }
    return nullptr;
}

bool SplitCsvRecord(const char* p, size_t n, uint64_t line, const CsvFieldRules& rules,
                    ImportRow* row, ImportError* error, const DateTimeCellReader* readDates, DistinctTexts* texts) {
    row->clear();
    std::string reason;
    const std::vector<ColumnSlot>& map = rules.columnMap;
    // Cells are moved on each growth: room for a whole record once.
    if (row->capacity() < map.size()) row->reserve(map.size());
    return ForEachField(p, n, rules.delimiter, [&](size_t position, std::string_view field, std::string& text,
                                                   size_t fieldAt) {
        // An empty field gives no cell but still uses up its position, so the fields after it keep
        // their columns.
        if (field.empty()) return true;
        uint32_t column = 0;
        DataType type = DataType::STRING;
        // The two shortcuts below need a position in the map and checkNames off, because a field
        // that may name its column could belong to a different slot.
        const bool inMap = position < map.size();
        if (inMap) {
            column = map[position].column;
            type = map[position].type;
        }
        // A plain number needs no text of its own (one in a field of no column is refused below).
        if (inMap && !rules.checkNames && AppendPlainNumber(field.data(), field.size(), type, column, row)) return true;
        // Nor does a shared text: the view finds its value.
        if (texts != nullptr && inMap && !rules.checkNames && type == DataType::STRING &&
            texts->Shares(column, field.size())) {
            row->emplace_back();
            row->back().column = column;
            row->back().shared = texts->Find(column, field);
            return true;
        }
        // Quoted text already lies in the scratch, which the equal pointers show; other fields are
        // copied there because the steps below need a std::string they may cut.
        if (field.data() != text.data()) text.assign(field.data(), field.size());
        bool named = false;
        size_t valueAt = 0;
        if (const ColumnName* header = ColumnNamedBy(text, rules, &valueAt)) {
            column = header->column;
            text.erase(0, valueAt);
            // A named field takes the type of its own column, wherever that column stands in the
            // map, in place of the type of the position it was found at.
            for (const ColumnSlot& slot : map) {
                if (slot.column == column) {
                    type = slot.type;
                    break;
                }
            }
            named = true;
        }
        // Empty fields have returned earlier, so surplus delimiters at the end do no harm: with
        // three columns, "a,b,c,," passes and "a,b,c,d" is refused. A surplus field that names its
        // column is accepted.
        if (!inMap && !named && !map.empty()) {
            SetRecordError(error, ImportError::Kind::Input, p, fieldAt, line,
                           "more fields than the " + std::to_string(map.size()) + " columns");
            return false;
        }
        // Reached with nothing left when a field is just a name and its delimiter, such as "Age=":
        // no cell, as for an empty field.
        if (text.empty()) return true;
        int64_t ms = 0;
        // When the date reader declines a text, or the text is too long to offer, it goes on to
        // the general conversion below.
        if (type == DataType::DATETIME && readDates != nullptr && text.size() <= Value::kMaxTextBytes &&
            (*readDates)(column, text, &ms)) {
            row->emplace_back(column, [ms] { return Value::FromInt64(ms, DataType::DATETIME); });
            return true;
        }
        if (AppendImportValue(text, type, column, row, &reason) != ImportValueResult::Error) return true;
        SetRecordError(error, ImportError::Kind::Value, p, fieldAt, line, reason);
        return false;
    });
}

void SplitCsvFields(const char* record, size_t length, const std::string& delimiter,
                    std::vector<std::string>* fields) {
    fields->clear();
    ForEachField(record, length, delimiter, [&](size_t, std::string_view field, std::string&, size_t) {
        fields->emplace_back(field);
        return true;
    });
}

std::unique_ptr<ImportRow> ReadCsvRecord(RecordScanner& reader, const CsvFieldRules& rules,
                                         bool* atEnd, ImportError* error) {
    *atEnd = false;
    if (error) error->Clear();
    const char* record = nullptr;
    size_t length = 0;
    uint64_t line = 0;
    ImportError local;
    // Callers may pass a null error, yet the steps below write to one, so a local stands in.
    ImportError* err = error ? error : &local;
    switch (reader.NextRecord(&record, &length, &line, err)) {
        case RecordScanner::Status::End:
        // Both end the input; the caller tells a failed read from a normal end by the error.
        case RecordScanner::Status::IoError:
            *atEnd = true;
            return nullptr;
        case RecordScanner::Status::Refused:
            err->record.assign(record, length);
            return nullptr;
        case RecordScanner::Status::Record:
            break;
    }
    if (IsBlankRecord(record, length)) return nullptr;
    auto row = std::make_unique<ImportRow>();
    if (!SplitCsvRecord(record, length, line, rules, row.get(), err)) {
        // The refused record's bytes are copied into the error, so the caller can show them along
        // with the position.
        err->record.assign(record, length);
        return nullptr;
    }
    return row;
}
