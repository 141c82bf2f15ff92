#pragma once
// Turning one row of cells into the text of an export format. The row writers are pure
// functions of their arguments, so export workers call them in parallel.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/ExportOptions.h"
#include "engine/values/Value.h"

namespace Database {

// One column of an export, in export order.
struct ExportColumn {
    int32_t number = 0;
    std::string header;
};

// One cell of a row: a column of the list and a borrowed value (null: no value). A column
// with several values in the row has several cells in a row.
struct RowCell {
    int32_t number = 0;
    const Value* value = nullptr;
};

// The export columns of (number, column name) pairs: each header is the name cut before its
// first ','. Headers that come out equal are made unique by a "_2", "_3", ... suffix (one
// no other column has), so that no two columns share one JSON member or XML element.
std::vector<ExportColumn> MakeExportColumns(const std::vector<std::pair<int32_t, std::string>>& columns);

// A value as export text: a null value is empty, numbers are the shortest text that reads
// back to the same number (CURRENCY exactly to the cent), non-finite numbers "nan", "inf",
// "-inf"; other types their plain text.
std::string ExportValueText(const Value& value);

// Appends the row's text in the format of type (1 text, 2 CSV, 3 JSON array element,
// 4 JSON line, 5 XML, 8 custom text, 9 HTML); other types append nothing.
void FormatExportRow(int32_t type, std::string* out, const std::vector<ExportColumn>& columns,
                     const std::vector<RowCell>& cells, const ExportOptions* options);

// One field per column joined by separator (text and custom text); a column's several
// values are joined by '|' when the separator is ",", else by ','.
std::string FormatTextRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                          const std::string& separator);
// As the text row with a one-character separator; a field holding the separator, a double
// quote, CR or LF is enclosed in double quotes with its quotes doubled.
std::string FormatCsvRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                         char separator);
// Appends one CSV field: enclosed in double quotes, its quotes doubled, when it holds the
// separator, a double quote, CR or LF.
void AppendCsvField(std::string* out, const std::string& field, char separator);
// An object whose members are the columns with values; a header with '.' nests objects,
// several values of a column make an array. Keys and texts are escaped; finite numbers are
// bare, everything else a string.
std::string FormatJsonRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                          bool inArray);
// The member keys a JSON row nests a header under: the texts between its '.'s, each as a
// JSON string. An empty text before a '.' is kept, a trailing one is not; an empty header
// is one empty key.
std::vector<std::string> JsonKeyPath(const std::string& header);
// Appends value as a JSON member value (a finite number bare, anything else a string);
// false, appending nothing, for a value JSON rows leave out (null or an empty text).
bool AppendJsonValue(std::string* out, const Value& value);

// Writes one JSON row object member by member. Consecutive members whose key paths share
// leading keys share those open objects. The paths (from JsonKeyPath) must outlive the row.
class JsonRowWriter {
public:
    JsonRowWriter(std::string* out, bool inArray);
    // A member: the keys of path, then value (JSON text).
    void Member(const std::vector<std::string>& path, const char* value, size_t size);
    // Closes the open objects and the row.
    void End();

private:
    std::string* out_;
    const std::vector<std::string>* last_ = nullptr;
    bool firstMember_ = true;
};

// One element per value, named after the column; names are made valid element names and
// text is escaped.
std::string FormatXmlRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                         const std::string& rowElement);
// A table row up to the last column with a value; several values of a column share its
// cell, joined by ", ". Text is escaped.
std::string FormatHtmlRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells);

// The pieces of text between the matches of pattern (ECMAScript); an empty piece before a
// match is kept, a trailing empty piece is not. A pattern that does not compile, or one
// that matches the empty text, leaves the whole text as the only piece.
std::vector<std::string> SplitByRegex(const std::string& text, const std::string& pattern);

// Text with &, <, > and " replaced by their entities.
std::string EscapeMarkup(const std::string& text);
// A valid XML element name made from text: bytes other than letters, digits, '_', '-', '.'
// and non-ASCII become '_'; a name not starting with a letter, '_' or non-ASCII gets '_'
// before it.
std::string ValidElementName(const std::string& text);

}  // namespace Database
