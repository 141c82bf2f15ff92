/*
 * Turns the cells of a row into text, CSV, JSON, XML or HTML, with one dispatcher choosing the
 * writer by type number. Cells name their column by number, and each writer matches them against
 * the export's column list and drops those not in it. Text, CSV and HTML first gather one field
 * per column, while JSON and XML follow the order of the cells and leave out columns without
 * content. Values become text through one shared conversion, after which CSV, JSON and the markup
 * formats apply their own quoting or escaping. Header naming and regex splitting stand apart from
 * the row writers.
 */
#include "engine/database/ExportRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "engine/platform/Regex.h"
#include "engine/values/ColumnRecord.h"

namespace Database {

namespace {

// std::to_chars without a precision gives the shortest text that reads back to the same number,
// whatever the locale. It writes no terminating zero, so the end comes from result.ptr.
template <typename T>
std::string ShortestText(T x) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), x);
    return std::string(buffer, result.ptr);
}

// CURRENCY holds cents.
std::string CentsText(int64_t cents) {
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive
    // counterpart does not fit the signed type. The sign is written apart from the digits, so -5
    // becomes "-0.05" although its whole part is 0.
    uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    std::string text = cents < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    uint64_t rest = magnitude % 100;
    // A trailing zero is dropped: 1250 gives "12.5", 1205 gives "12.05" and 1200 gives "12".
    if (rest != 0) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) text += static_cast<char>('0' + rest % 10);
    }
    return text;
}

// Types without a floating-point value count as finite, so only NaN and the infinities answer
// false.
bool IsFiniteNumber(const Value& value) {
    if (IsDoubleType(value.Type())) return std::isfinite(value.ToDouble());
    if (value.Type() == DataType::FLOAT) return std::isfinite(value.ToFloat());
    return true;
}

// A value the markup and JSON rows write: not null and not an empty text.
bool HasContent(const RowCell& cell) {
    if (!cell.value || cell.value->IsNull()) return false;
    return !(cell.value->Type() == DataType::STRING && cell.value->Text().empty());
}

void AppendJsonString(std::string* out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out->push_back('"');
    for (char c : text) {
        // The test for control characters needs the unsigned value: where char is signed, bytes
        // from 0x80 up are negative and would be escaped as if below 0x20. As it is, UTF-8 bytes
        // pass through unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        case '\t': *out += "\\t"; break;
        case '\b': *out += "\\b"; break;
        case '\f': *out += "\\f"; break;
        default:
            if (u < 0x20) {
                *out += "\\u00";
                out->push_back(kHex[u >> 4]);
                out->push_back(kHex[u & 15]);
            } else {
                out->push_back(c);
            }
        }
    }
    out->push_back('"');
}

bool NeedsCsvQuotes(const std::string& text, char separator) {
    for (char c : text) {
        if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

// The fields of a row, one per column of the list: a column's values joined by
// multiSeparator, a column without values empty. Cells of columns not in the list are
// skipped.
std::vector<std::string> RowFields(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                                   const std::string& multiSeparator, std::vector<bool>* filledOut = nullptr) {
    std::vector<std::string> fields(columns.size());
    // Kept apart from the text because an empty string is also a value: "" followed by "a" must
    // give "|a", which a test for an empty field would miss.
    std::vector<bool> filled(columns.size(), false);
    size_t current = 0;
    for (const RowCell& cell : cells) {
        // Cells come in column order; look ahead from the current column first.
        size_t at = current;
        while (at < columns.size() && columns[at].number != cell.number) ++at;
        if (at == columns.size()) {
            // A cell that lies before the current column is looked up again from the start. With
            // columns 1, 2, 3 and cells 3, 1, the second search runs off the end and then finds
            // column 1 here.
            for (at = 0; at < columns.size() && columns[at].number != cell.number; ++at) {
            }
            if (at == columns.size()) continue;
        }
        // Staying on the found column lets further values of the same column match at the first
        // comparison.
        current = at;
        if (!cell.value || cell.value->IsNull()) continue;
        if (filled[at]) fields[at] += multiSeparator;
        fields[at] += ExportValueText(*cell.value);
        filled[at] = true;
    }
    if (filledOut) *filledOut = std::move(filled);
    return fields;
}

bool IsNameStart(unsigned char c) {
    // Every byte from 0x80 up is accepted, which keeps multi-byte UTF-8 characters in one piece.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameByte(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::vector<ExportColumn> MakeExportColumns(const std::vector<std::pair<int32_t, std::string>>& columns) {
    std::vector<ExportColumn> out;
    out.reserve(columns.size());
    std::set<std::string> taken;
    // All headers are gathered before any suffix is given, so a later column's own name is already
    // known. For "a", "a", "a_2" the second column skips "a_2" and becomes "a_3", and the third
    // keeps its name.
    for (const auto& [number, name] : columns) taken.insert(TruncateAtComma(name));
    std::set<std::string> used;
    for (const auto& [number, name] : columns) {
        std::string header = TruncateAtComma(name);
        if (used.count(header) != 0) {
            // Never take a header that another column has as its own.
            for (int n = 2;; ++n) {
                std::string candidate = header + "_" + std::to_string(n);
                if (used.count(candidate) == 0 && taken.count(candidate) == 0) {
                    header = candidate;
                    break;
                }
            }
        }
        used.insert(header);
        out.push_back(ExportColumn{number, header});
    }
    return out;
}

std::string ExportValueText(const Value& value) {
    if (value.IsNull()) return std::string();
    switch (value.Type()) {
    case DataType::CURRENCY: return CentsText(value.ToInt64());
    // Floats are not widened to double first: 0.1f prints as "0.1", while its double value would
    // need many more digits.
    case DataType::FLOAT: return ShortestText(value.ToFloat());
    case DataType::DOUBLE:
    case DataType::LATITUDE:
    case DataType::LONGITUDE:
    case DataType::ALTITUDE: return ShortestText(value.ToDouble());
    default: return value.ToText(nullptr);
    }
}

// Null options mean the defaults of ExportOptions. Text uses the whole delimiter string, while CSV
// takes its first character and falls back to a comma when it is empty.
void FormatExportRow(int32_t type, std::string* out, const std::vector<ExportColumn>& columns,
                     const std::vector<RowCell>& cells, const ExportOptions* options) {
    static const ExportOptions kDefaults;
    const ExportOptions& o = options ? *options : kDefaults;
    switch (type) {
    case 1:
    case 8: *out += FormatTextRow(columns, cells, o.valueDelimiter); break;
    case 2: *out += FormatCsvRow(columns, cells, o.valueDelimiter.empty() ? ',' : o.valueDelimiter[0]); break;
    case 3: *out += FormatJsonRow(columns, cells, true); break;
    case 4: *out += FormatJsonRow(columns, cells, false); break;
    case 5: *out += FormatXmlRow(columns, cells, o.xmlRowTag); break;
    case 9: *out += FormatHtmlRow(columns, cells); break;
    default: break;
    }
}

std::string FormatTextRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                          const std::string& separator) {
    // Each column gets a field even without a value, so positions stay fixed: three columns with
    // only the second filled as "x" give ",x,".
    std::vector<std::string> fields = RowFields(columns, cells, separator == "," ? "|" : ",");
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) row += separator;
        row += fields[i];
    }
    return row;
}

std::string FormatCsvRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                         char separator) {
    // The character that joins several values differs from the separator in the usual comma case,
    // so such a field needs no quotes merely for holding two values.
    std::vector<std::string> fields = RowFields(columns, cells, separator == ',' ? "|" : ",");
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) row.push_back(separator);
        AppendCsvField(&row, fields[i], separator);
    }
    return row;
}

void AppendCsvField(std::string* out, const std::string& field, char separator) {
    if (!NeedsCsvQuotes(field, separator)) {
        *out += field;
        return;
    }
    out->push_back('"');
    for (char c : field) {
        // A quote inside the field is written twice, so a"b becomes "a""b".
        if (c == '"') out->push_back('"');
        out->push_back(c);
    }
    out->push_back('"');
}

// Keys are stored already quoted and escaped, so JsonRowWriter can compare and copy them as they
// are. "a.b" gives two keys and "a." only one.
std::vector<std::string> JsonKeyPath(const std::string& header) {
    std::vector<std::string> path;
    size_t start = 0;
    for (size_t dot = header.find('.'); dot != std::string::npos; dot = header.find('.', start)) {
        path.emplace_back();
        AppendJsonString(&path.back(), header.substr(start, dot - start));
        start = dot + 1;
    }
    // The path.empty() test guarantees at least one key. FormatJsonRow relies on it, since it
    // takes an empty path to mean one not made yet.
    if (start < header.size() || path.empty()) {
        path.emplace_back();
        AppendJsonString(&path.back(), header.substr(start));
    }
    return path;
}

bool AppendJsonValue(std::string* out, const Value& value) {
    if (value.IsNull() || (value.Type() == DataType::STRING && value.Text().empty())) return false;
    // JSON has no number form for NaN or infinity, so those fall through to the quoted branch.
    if (IsNumericType(value.Type()) && IsFiniteNumber(value)) {
        *out += ExportValueText(value);
    } else {
        AppendJsonString(out, ExportValueText(value));
    }
    return true;
}

JsonRowWriter::JsonRowWriter(std::string* out, bool inArray) : out_(out) { *out_ += inArray ? "  { " : "{ "; }

// Closes the objects the new path does not share with the previous one, then opens the rest. After
// a.b = 1, the path a.c shares "a", closes nothing and adds only "c", giving { "a" : { "b" : 1,
// "c" : 2. A following path d shares nothing and first closes "a".
void JsonRowWriter::Member(const std::vector<std::string>& path, const char* value, size_t size) {
    // Only open objects can be shared: the last key of either path is a member's own.
    const size_t open = last_ ? last_->size() : 0;
    size_t shared = 0;
    while (shared + 1 < open && shared + 1 < path.size() && (*last_)[shared] == path[shared]) ++shared;
    for (size_t i = shared; i + 1 < open; ++i) *out_ += " }";
    for (size_t i = shared; i < path.size(); ++i) {
        if (!firstMember_) *out_ += ", ";
        *out_ += path[i];
        *out_ += " : ";
        // A key with more keys after it opens an object, and the first member inside that object
        // takes no comma.
        firstMember_ = i + 1 < path.size();
        if (firstMember_) *out_ += "{ ";
    }
    out_->append(value, size);
    firstMember_ = false;
    // Only the address is kept for the next comparison, so the caller's path must stay in place
    // and unchanged.
    last_ = &path;
}

void JsonRowWriter::End() {
    const size_t open = last_ ? last_->size() : 0;
    // One brace belongs to the row and one to each open object: last path a.c needs two. A row
    // without members still needs its own, hence the minimum of 1.
    for (size_t i = 0; i < std::max<size_t>(open, 1); ++i) *out_ += " }";
}

std::string FormatJsonRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                          bool inArray) {
    std::string row;
    JsonRowWriter writer(&row, inArray);
    // Sized once and never resized, because the writer keeps a pointer to the last path used.
    std::vector<std::vector<std::string>> paths(columns.size());  // made when first used
    std::string value;  // the current column's member value
    std::string one;
    size_t current = 0;
    uint32_t count = 0;  // values in value
    // Finishes the gathered column: closes the array if there were several values, then writes the
    // member. With nothing gathered it does nothing, so it can be called at each change of column
    // and once more at the end.
    auto member = [&] {
        if (count == 0) return;
        if (count > 1) value += " ]";
        if (paths[current].empty()) paths[current] = JsonKeyPath(columns[current].header);
        writer.Member(paths[current], value.data(), value.size());
        value.clear();
        count = 0;
    };
    for (const RowCell& cell : cells) {
        if (!HasContent(cell)) continue;
        // A column's values are one member; a cell of a column not in the list joins none.
        if (count == 0 || cell.number != columns[current].number) {
            size_t at = 0;
            while (at < columns.size() && columns[at].number != cell.number) ++at;
            // Skipped without ending the current member, so values of one column on both sides of
            // such a cell still form one array.
            if (at == columns.size()) continue;
            // Must run before current changes, because the pending values belong to the old
            // column.
            member();
            current = at;
        }
        one.clear();
        AppendJsonValue(&one, *cell.value);
        // The bracket is put in front only when a second value arrives: 1 stays bare, and 1 then 2
        // become [ 1, 2 ].
        if (count == 1) value.insert(0, "[ ");
        if (count != 0) value += ", ";
        value += one;
        ++count;
    }
    member();
    writer.End();
    return row;
}

std::string FormatXmlRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells,
                         const std::string& rowElement) {
    std::string element = ValidElementName(rowElement);
    std::map<int32_t, std::string> names;
    // Names are made valid once per column, so the cells below only look them up. If a number
    // occurs twice, emplace keeps the first name.
    for (const ExportColumn& c : columns) names.emplace(c.number, ValidElementName(c.header));
    std::string row = " <" + element + ">";
    for (const RowCell& cell : cells) {
        if (!HasContent(cell)) continue;
        auto found = names.find(cell.number);
        if (found == names.end()) continue;
        row += "<" + found->second + ">" + EscapeMarkup(ExportValueText(*cell.value)) + "</" + found->second + ">";
    }
    row += "</" + element + ">";
    return row;
}

std::string FormatHtmlRow(const std::vector<ExportColumn>& columns, const std::vector<RowCell>& cells) {
    std::vector<bool> filled;
    std::vector<std::string> fields = RowFields(columns, cells, ", ", &filled);
    std::string row = "  <tr>";
    // Only trailing columns without a value are cut. Gaps before them keep an empty cell so later
    // values stay under their column: a, none, c, none gives three cells. An empty text counts as
    // a value here.
    size_t end = fields.size();
    while (end > 0 && !filled[end - 1]) --end;
    for (size_t i = 0; i < end; ++i) row += "<td>" + EscapeMarkup(fields[i]) + "</td>";
    row += "</tr>";
    return row;
}

// Takes the text before each match and moves start past it. "a,,b," split at "," gives "a", "" and
// "b"; after the last match start equals the size, so nothing is added. For the same reason an
// empty text gives no pieces at all when the pattern finds no match in it.
std::vector<std::string> SplitByRegex(const std::string& text, const std::string& pattern) {
    std::vector<std::string> pieces;
    std::regex expression;
    try {
        expression = std::regex(pattern, std::regex::ECMAScript | Platform::BoundedRegexFlags());
    } catch (const std::regex_error&) {
        return {text};
    }
    size_t start = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
        // An empty match anywhere discards the pieces found so far and returns the text whole.
        if (it->length(0) == 0) return {text};
        pieces.push_back(text.substr(start, static_cast<size_t>(it->position(0)) - start));
        start = static_cast<size_t>(it->position(0) + it->length(0));
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

std::string EscapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the & of an entity just written is not escaped again.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string ValidElementName(const std::string& text) {
    std::string name;
    name.reserve(text.size() + 1);
    for (char c : text) name.push_back(IsNameByte(static_cast<unsigned char>(c)) ? c : '_');
    // The result is never empty: "" becomes "_", and "2nd price" becomes "_2nd_price".
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) name.insert(name.begin(), '_');
    return name;
}

}  // namespace Database
