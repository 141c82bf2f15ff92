/*
 * Turns a JSON document, or lines that each hold one, into rows of typed cells. Prepare opens the
 * input and parses the first document; ParseDocument has the Builder make a flat node tree and
 * lists its records. NextRow walks one record at a time: Leaf finds or adds the column of a
 * scalar, MakeCell adds its cell to the current row, and FinishRow queues the row or its error.
 * RowsFromLine does the same for a line handed in by the caller. Prepare must succeed before
 * NextRow is of use, and only one document's nodes exist at a time.
 */
#include "import_export/parse/JsonDBParser.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/values/SafeNumbers.h"
#include "import_export/parse/ClipboardText.h"
#include "import_export/parse/ImportValue.h"

namespace ondemand = simdjson::ondemand;

namespace {

// The four characters JSON allows between tokens. A vertical tab or form feed is not among them,
// so a line holding one is not blank and goes to the parser.
bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view TrimJson(std::string_view s) {
    while (!s.empty() && IsJsonSpace(s.back())) s.remove_suffix(1);
    while (!s.empty() && IsJsonSpace(s.front())) s.remove_prefix(1);
    return s;
}

// For the content of text cells, not for JSON syntax: it also strips vertical tabs and form feeds,
// and a string of nothing but such characters comes out empty.
std::string TrimText(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' ||
                          s.back() == '\v' || s.back() == '\f')) {
        s.remove_suffix(1);
    }
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' ||
                          s.front() == '\v' || s.front() == '\f')) {
        s.remove_prefix(1);
    }
    return std::string(s);
}

// Returns how many bytes to drop from the front, 3 or 0; the length test comes first so that short
// input is not read past its end.
size_t SkipBom(const char* p, size_t n) {
    return n >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
                   static_cast<unsigned char>(p[2]) == 0xBF
               ? 3
               : 0;
}

// Tries the integer form first, because a double would round whole numbers beyond 2^53. The second
// attempt accepts whole values written otherwise: "2.0" gives 2 and "1e3" gives 1000, while "2.5"
// is refused. On false *out may already hold a part of the text, such as the 2 of "2.5", so
// callers must look at the result.
bool ReadWholeNumber(std::string_view text, int64_t* out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return true;
    double d = 0;
    auto rd = std::from_chars(text.data(), text.data() + text.size(), d);
    if (rd.ec != std::errc() || rd.ptr != text.data() + text.size()) return false;
    // The range test must precede the cast: converting a double that int64_t cannot hold is
    // undefined behaviour.
    if (std::trunc(d) != d || !FitsInt64(d)) return false;
    *out = static_cast<int64_t>(d);
    return true;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view t) {
    size_t i = 0;
    auto digits = [&]() {
        size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    // After a leading 0 no further digit is taken, so "01" stops at the 1 and fails the final test
    // that the whole text was used.
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

// An integer written without a fraction or exponent that an INTEGER column holds.
bool IsPlainIntegerText(std::string_view text) {
    // Range counts as well as form: "9223372036854775808" is one too large for int64_t and returns
    // false, as "2.0" and "1e3" do. Leaf then makes such a column DOUBLE.
    int64_t n = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

// Turns one document into the node tree: children linked in ascending key order, the
// last of repeated keys kept. String views point into the parser's string buffer and
// the document's bytes, valid until the next document.
class JsonDBParser::Builder {
public:
    // Fills *nodes with the root at index 0, which lets 0 mean "none" in the child and sibling
    // links. The bytes need SIMDJSON_PADDING readable bytes behind them, since the view below
    // promises them to the parser. On an error *nodes may hold half a tree, which ParseDocument
    // drops, and *errorAt is an offset from `bytes`, 0 when no place is known.
    simdjson::error_code Build(const char* bytes, size_t length, std::vector<Node>* nodes, size_t* errorAt) {
        nodes_ = nodes;
        nodes_->clear();
        start_ = bytes;
        end_ = bytes + length;
        ondemand::document doc;
        simdjson::error_code e = parser_.iterate(simdjson::padded_string_view(bytes, length, length + simdjson::SIMDJSON_PADDING)).get(doc);
        if (!e) {
            nodes_->push_back(Node{});
            ondemand::json_type type;
            e = doc.type().get(type);
            if (!e) {
                if (type == ondemand::json_type::object) {
                    (*nodes_)[0].kind = Kind::Object;
                    ondemand::object object;
                    e = doc.get_object().get(object);
                    if (!e) e = BuildObject(object, 0, 0);
                } else if (type == ondemand::json_type::array) {
                    (*nodes_)[0].kind = Kind::Array;
                    ondemand::array array;
                    e = doc.get_array().get(array);
                    if (!e) e = BuildArray(array, 0, 0);
                } else {
                    // A root such as 42 or "text" holds no records and is refused, although it is
                    // valid JSON.
                    e = simdjson::TAPE_ERROR;
                    lastAt_ = start_;
                }
            }
            if (!e) {
                // Past the root, the location is out of bounds unless something follows.
                const char* at = nullptr;
                // A location that can still be read means bytes are left over: for {"a":1} 5 the
                // error points at the 5.
                if (!doc.current_location().get(at)) {
                    e = simdjson::TRAILING_CONTENT;
                    lastAt_ = at;
                }
            }
            if (e && e != simdjson::TRAILING_CONTENT) {
                // Where the parser stopped; else the last value read.
                const char* at = nullptr;
                if (!doc.current_location().get(at)) lastAt_ = at;
            }
        }
        *errorAt = lastAt_ && lastAt_ >= start_ && lastAt_ <= end_ ? static_cast<size_t>(lastAt_ - start_) : 0;
        // The pointer belongs to this document's bytes; left set, it could be compared with the
        // next document's buffer.
        lastAt_ = nullptr;
        return e;
    }

private:
    // Returns an index rather than a reference, because each push_back may move the nodes.
    uint32_t AddNode(std::string_view key, Kind kind) {
        Node n;
        n.key = key;
        n.kind = kind;
        nodes_->push_back(n);
        return static_cast<uint32_t>(nodes_->size() - 1);
    }

    // Remembers the latest token as the error place Build falls back on when the parser has no
    // location to give.
    void Mark(std::string_view token) {
        if (token.data() >= start_ && token.data() <= end_) lastAt_ = token.data();
    }

    // Adds the node of one value and, for an object or array, its whole subtree. The parser reads
    // forward only, so the token is taken before the value is consumed, and a container is
    // finished before the caller moves to its next element. *index is set only once the value has
    // been accepted; on an error the caller must not link it.
    simdjson::error_code BuildValue(ondemand::value value, std::string_view key, uint32_t* index, size_t depth) {
        std::string_view token = value.raw_json_token();
        Mark(token);
        ondemand::json_type type;
        simdjson::error_code e = value.type().get(type);
        if (e) return e;
        size_t offset = static_cast<size_t>(token.data() - start_);
        switch (type) {
            case ondemand::json_type::object: {
                ondemand::object object;
                if ((e = value.get_object().get(object))) return e;
                *index = AddNode(key, Kind::Object);
                (*nodes_)[*index].offset = offset;
                // One level deeper means another scratch list, so the child's keys do not
                // overwrite those the parent is still collecting.
                return BuildObject(object, *index, depth + 1);
            }
            case ondemand::json_type::array: {
                ondemand::array array;
                if ((e = value.get_array().get(array))) return e;
                *index = AddNode(key, Kind::Array);
                (*nodes_)[*index].offset = offset;
                return BuildArray(array, *index, depth + 1);
            }
            case ondemand::json_type::string: {
                std::string_view text;
                if ((e = value.get_string().get(text))) return e;
                *index = AddNode(key, Kind::String);
                (*nodes_)[*index].text = text;
                break;
            }
            case ondemand::json_type::number: {
                // Checked by the grammar alone: numbers beyond 64 bits are valid JSON,
                // refused only by the columns that cannot hold them.
                std::string_view text = TrimJson(token);
                if (!IsJsonNumber(text)) return simdjson::NUMBER_ERROR;
                *index = AddNode(key, Kind::Number);
                (*nodes_)[*index].text = text;
                break;
            }
            case ondemand::json_type::boolean: {
                bool b;
                if ((e = value.get_bool().get(b))) return e;
                *index = AddNode(key, Kind::Bool);
                (*nodes_)[*index].text = b ? "true" : "false";
                break;
            }
            case ondemand::json_type::null: {
                bool isNull = false;
                if ((e = value.is_null().get(isNull))) return e;
                // The type is judged by the first letter, so a wrong word that begins with n can
                // get this far.
                if (!isNull) return simdjson::N_ATOM_ERROR;
                *index = AddNode(key, Kind::Null);
                break;
            }
            default:
                return simdjson::TAPE_ERROR;
        }
        (*nodes_)[*index].offset = offset;
        return simdjson::SUCCESS;
    }

    // One list of child indices per nesting depth, reused by later objects at that depth to spare
    // allocations. The resize may move the lists, so a reference from here does not survive a
    // deeper call; BuildObject therefore looks its list up again by depth.
    std::vector<uint32_t>& Scratch(size_t depth) {
        if (scratch_.size() <= depth) scratch_.resize(depth + 1);
        scratch_[depth].clear();
        return scratch_[depth];
    }

    // Collects the children in document order, sorts them by key and only then links them. For
    // {"b":1,"a":2,"b":3} the sorted list is a=2, b=1, b=3; b=1 is skipped because its neighbour
    // has the same key, leaving a=2 and b=3. Keys compare byte by byte, so "Z" comes before "a".
    simdjson::error_code BuildObject(ondemand::object object, uint32_t parent, size_t depth) {
        Scratch(depth);
        for (auto field : object) {
            std::string_view key;
            simdjson::error_code e = field.unescaped_key().get(key);
            if (e) return e;
            ondemand::value value;
            if ((e = field.value().get(value))) return e;
            uint32_t index = 0;
            if ((e = BuildValue(value, key, &index, depth))) return e;
            // BuildValue may have grown deeper scratch lists; this depth's list is intact.
            scratch_[depth].push_back(index);
        }
        // These references are taken only now: the loop above adds nodes and lists, which could
        // have moved them. From here on nothing is added, so the link pointer below stays good
        // too.
        std::vector<uint32_t>& list = scratch_[depth];
        std::vector<Node>& nodes = *nodes_;
        auto less = [&](uint32_t a, uint32_t b) { return nodes[a].key < nodes[b].key; };
        if (list.size() <= 32) {
            // Records have few keys: an insertion sort, stable and without a buffer.
            for (size_t k = 1; k < list.size(); ++k) {
                uint32_t item = list[k];
                size_t j = k;
                for (; j > 0 && less(item, list[j - 1]); --j) list[j] = list[j - 1];
                list[j] = item;
            }
        } else {
            // Must be stable like the insertion sort above, or the last of repeated keys would no
            // longer be the one kept.
            std::stable_sort(list.begin(), list.end(), less);
        }
        uint32_t* link = &nodes[parent].firstChild;
        for (size_t k = 0; k < list.size(); ++k) {
            // The skipped node stays in the vector, but no link leads to it, so the walk does not
            // see it or its children.
            if (k + 1 < list.size() && nodes[list[k]].key == nodes[list[k + 1]].key) continue;  // the last wins
            *link = list[k];
            link = &nodes[list[k]].nextSibling;
        }
        return simdjson::SUCCESS;
    }

    simdjson::error_code BuildArray(ondemand::array array, uint32_t parent, size_t depth) {
        // Index 0 is the root and so no element's, which makes it a usable mark for "no element
        // yet". Elements keep their document order.
        uint32_t last = 0;
        for (auto element : array) {
            ondemand::value value;
            simdjson::error_code e = element.get(value);
            if (e) return e;
            uint32_t index = 0;
            if ((e = BuildValue(value, std::string_view(), &index, depth))) return e;
            if (last == 0) {
                (*nodes_)[parent].firstChild = index;
            } else {
                (*nodes_)[last].nextSibling = index;
            }
            last = index;
        }
        return simdjson::SUCCESS;
    }

    // Kept between documents so that its buffers are reused, which matters when each line is a
    // document of its own.
    ondemand::parser parser_;
    std::vector<std::vector<uint32_t>> scratch_;
    std::vector<Node>* nodes_ = nullptr;
    const char* start_ = nullptr;
    const char* end_ = nullptr;
    const char* lastAt_ = nullptr;
};

// Any mode but JSON Lines is treated as one JSON document. The column map is held by pointer, not
// copied: it must outlive the parser, and Leaf appends to it when addColumns is set.
JsonDBParser::JsonDBParser(std::vector<JsonColumn>* columnMap, bool makeValues, bool addColumns,
                           FileTypeCode mode, std::vector<NewColumnSpec>* pendingNewColumns)
    : DBParser(mode == kFileTypeJsonLines ? kFileTypeJsonLines : kFileTypeJson, pendingNewColumns),
      columnMap_(columnMap),
      makeValues_(makeValues),
      addColumns_(addColumns),
      builder_(std::make_unique<Builder>()) {}

JsonDBParser::~JsonDBParser() = default;

// The path is written as WalkObject builds it, keys joined by dots, as in "data.items". When it is
// empty, each record makes at most one row and columns go by their full paths.
void JsonDBParser::SetRootPath(const QString& rootPath) { rootPath_ = rootPath.toUtf8().toStdString(); }

// Moves only the line reader. The records already parsed stay until Prepare is called, so a
// restart is Rewind and then Prepare.
void JsonDBParser::Rewind() {
    if (lines_) lines_->Rewind();
}

// Drops the state of any earlier pass and parses the first document, so its records wait for
// NextRow. It may be called again: a file read whole is parsed from the kept bytes, the clipboard
// is read anew, and a line reader over a file goes on from where it stands unless Rewind came
// first. False means an empty input, a failed read or a first document that was refused.
bool JsonDBParser::Prepare(QString* errorText) {
    keyPaths_.clear();
    keyPathSet_.clear();
    records_.clear();
    nodes_.clear();
    recordIndex_ = 0;
    finished_.clear();
    currentRow_.reset();
    currentError_.Clear();
    indexedColumns_ = 0;
    columnIndex_.clear();
    auto fail = [&](const QString& text) {
        if (errorText) *errorText = text;
        return false;
    };

    const char* bytes = nullptr;
    size_t length = 0;
    uint64_t line = 1;
    if (Mode() == kFileTypeJson || FromClipboard()) {
        // The source is taken once only; later calls for a file parse the bytes already held in
        // document_.
        if (!documentRead_ || FromClipboard()) {
            documentRead_ = true;
            if (FromClipboard()) {
                ClipboardText(&document_);
            } else {
                std::string reason;
                std::unique_ptr<ImportSource> source = TakeSource();
                if (!source->ReadAll(&document_, &reason)) return fail(QString::fromStdString(reason));
            }
            document_.erase(0, SkipBom(document_.data(), document_.size()));
        }
        // Made anew on each call, since the clipboard text was just read again, so reading starts
        // at its first line.
        if (Mode() == kFileTypeJsonLines) {
            // Clipboard lines: read them through the same line reader.
            lines_ = std::make_unique<RecordScanner>(ImportSource::FromBytes(document_), RecordSyntax::Lines, "\n");
        }
    } else if (!lines_) {
        lines_ = std::make_unique<RecordScanner>(TakeSource(), RecordSyntax::Lines, "\n");
    }
    auto refused = [&](const ImportError& error) {
        return fail(QStringLiteral("Error: %1 at offset %2 (line %3, column %4)")
                        .arg(QString::fromStdString(error.reason))
                        .arg(error.offset)
                        .arg(error.line)
                        .arg(error.column));
    };
    ImportError error;
    if (Mode() == kFileTypeJson) {
        size_t used = document_.size();
        // Growing and then shrinking leaves the capacity in place, so the padding the parser may
        // read past the end belongs to the string's buffer while its length is unchanged.
        document_.resize(used + simdjson::SIMDJSON_PADDING, '\0');
        document_.resize(used);
        if (TrimJson(document_).empty()) return fail(QStringLiteral("File is empty"));
        bytes = document_.data();
        length = document_.size();
    } else {
        bool atEnd = false;
        if (!ReadNextLine(&bytes, &length, &line, &error, &atEnd)) {
            // No error set means the reader reached the end and found blank lines at most.
            if (!error.IsSet()) return fail(QStringLiteral("File is empty"));
            if (error.kind == ImportError::Kind::Io) return fail(QString::fromStdString(error.reason));
            return refused(error);
        }
    }
    if (!ParseDocument(bytes, length, line, &error)) return refused(error);
    return true;
}

// The next line that is not blank. False at the end (*atEnd) or for a refused line.
bool JsonDBParser::ReadNextLine(const char** bytes, size_t* length, uint64_t* line, ImportError* error,
                                bool* atEnd) {
    *atEnd = false;
    // There is no reader before Prepare has made one, and this counts as the end of the input.
    if (!lines_) {
        *atEnd = true;
        return false;
    }
    for (;;) {
        switch (lines_->NextRecord(bytes, length, line, error)) {
            // Both stop the reading for good; callers tell them apart by whether *error is set.
            case RecordScanner::Status::End:
            case RecordScanner::Status::IoError:
                *atEnd = true;
                return false;
            case RecordScanner::Status::Refused:
                error->record.assign(*bytes, *length);
                return false;
            case RecordScanner::Status::Record:
                break;
        }
        if (!TrimJson(std::string_view(*bytes, *length)).empty()) return true;
    }
}

// Parses one document into the node tree and its records. On failure *error is an input
// error at the faulty byte and the document's records are dropped.
bool JsonDBParser::ParseDocument(const char* bytes, size_t length, uint64_t firstLine, ImportError* error) {
    records_.clear();
    recordIndex_ = 0;
    // Only pointers are kept, here and in places_: the bytes must stay in place while the records
    // are walked, because ValueError reads them to count lines and to copy a refused line.
    docBytes_ = bytes;
    docLength_ = length;
    places_ = RecordLocator(bytes, firstLine);
    recordStart_ = 0;
    size_t at = 0;
    std::string reason;
    simdjson::error_code e = simdjson::SUCCESS;
    // The parser checks UTF-8 as it indexes the document; only a refusal is located here.
    e = builder_->Build(bytes, length, &nodes_, &at);
    if (e == simdjson::UTF8_ERROR) {
        // The UTF-8 check gives no useful place, so a slower scan finds the first bad byte.
        at = FindInvalidUtf8(bytes, length);
        reason = "invalid UTF-8";
    } else if (e) {
        reason = simdjson::error_message(e);
    }
    if (e) {
        nodes_.clear();
        error->kind = ImportError::Kind::Input;
        SetRecordError(error, ImportError::Kind::Input, bytes, std::min(at, length), firstLine, reason);
        if (Mode() == kFileTypeJsonLines) error->record.assign(bytes, length);
        return false;
    }
    const Node& root = nodes_[0];
    if (root.kind == Kind::Array) {
        // Each element of a root array is a record, whatever its kind: [{"a":1},5] gives two, and
        // WalkRecord makes nothing of the 5. An empty array gives none.
        for (uint32_t k = root.firstChild; k != 0; k = nodes_[k].nextSibling) records_.push_back(k);
    } else {
        records_.push_back(0);
    }
    // Columns numbered after the highest in the map.
    uint32_t highest = 0;
    // The cast keeps the low 32 bits of the id, which are the column number; the type lies above
    // them.
    for (const JsonColumn& c : *columnMap_) highest = std::max(highest, static_cast<uint32_t>(c.columnId));
    nextColumnNumber_ = highest + 1;
    return true;
}

// The index from key path to map position is built as needed: new entries are added on the next
// call, and a map that has shrunk is indexed afresh. Of equal key paths the first in the map wins.
// An entry's key path must not change in place, which would go unnoticed, and the returned pointer
// holds only until the map grows.
const JsonColumn* JsonDBParser::FindColumn(const std::string& name) {
    if (indexedColumns_ > columnMap_->size()) {
        columnIndex_.clear();
        indexedColumns_ = 0;
    }
    while (indexedColumns_ < columnMap_->size()) {
        columnIndex_.emplace((*columnMap_)[indexedColumns_].keyPath.toUtf8().toStdString(), indexedColumns_);
        ++indexedColumns_;
    }
    auto it = columnIndex_.find(name);
    return it == columnIndex_.end() ? nullptr : &(*columnMap_)[it->second];
}

void JsonDBParser::AddKeyPath(const std::string& path) {
    // The set filters repeats while the vector keeps the order in which the paths were first met.
    if (keyPathSet_.insert(path).second) keyPaths_.push_back(path);
}

QStringList JsonDBParser::GetKeyPaths() const {
    QStringList paths;
    for (const std::string& p : keyPaths_) paths.append(QString::fromStdString(p));
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return paths;
}

// Closes the current row, if there is one. An error outweighs the cells: the whole row is dropped
// and a null row carrying the error is queued. With neither cells nor an error nothing is queued,
// so extra calls do no harm.
void JsonDBParser::FinishRow() {
    if (currentError_.IsSet()) {
        finished_.push_back(Finished{nullptr, std::move(currentError_)});
        // Moving the error out leaves its kind as it was; without this the next row would be
        // refused too.
        currentError_.Clear();
        currentRow_.reset();
        return;
    }
    if (currentRow_) finished_.push_back(Finished{std::move(currentRow_), ImportError()});
}

void JsonDBParser::WalkRecord(uint32_t node) {
    // Keeps the record's first byte for ValueError, which counts lines and columns from there.
    recordStart_ = nodes_[node].offset;
    if (nodes_[node].kind == Kind::Object) WalkObject(node, std::string());
}

// Walks the children under dotted paths: the 1 in {"a":{"b":1}} is met as "a.b". With an empty
// prefix the key alone is the path.
void JsonDBParser::WalkObject(uint32_t node, const std::string& prefix) {
    for (uint32_t k = nodes_[node].firstChild; k != 0; k = nodes_[k].nextSibling) {
        const Node& child = nodes_[k];
        std::string path;
        if (prefix.empty()) {
            path.assign(child.key);
        } else {
            path.reserve(prefix.size() + 1 + child.key.size());
            path.append(prefix).push_back('.');
            path.append(child.key);
        }
        bool opensRows = !rootPath_.empty() && path == rootPath_;
        // Closes the row left open by an earlier object at the root path. With root "a.r",
        // {"a":[{"r":{"x":1}},{"r":{"x":2}}]} queues x=1 when the second r is met, and x=2 at the
        // end of the record.
        if (opensRows) FinishRow();
        switch (child.kind) {
            case Kind::Object:
                // Only objects and arrays are noted, so GetKeyPaths lists no paths of scalars.
                AddKeyPath(path);
                WalkObject(k, path);
                break;
            case Kind::Array:
                AddKeyPath(path);
                WalkArray(k, path, opensRows);
                break;
            default:
                Leaf(child, path);
                break;
        }
    }
}

// Elements take the path of the array itself, with no index, and nested arrays are walked as if
// flat. Outside the root path the elements share one row, so {"t":[1,2]} makes two cells for
// column t. At the root path each object element ends its own row.
void JsonDBParser::WalkArray(uint32_t node, const std::string& path, bool opensRows) {
    for (uint32_t k = nodes_[node].firstChild; k != 0; k = nodes_[k].nextSibling) {
        const Node& element = nodes_[k];
        if (element.kind == Kind::Object) {
            WalkObject(k, path);
            if (opensRows) FinishRow();
        } else if (element.kind == Kind::Array) {
            WalkArray(k, path, opensRows);
        } else {
            Leaf(element, path);
        }
    }
}

void JsonDBParser::Leaf(const Node& node, const std::string& path) {
    // A null makes neither a cell nor a column, so a key that is null throughout the input adds
    // nothing to the map.
    if (node.kind == Kind::Null) return;
    std::string rest;
    if (!rootPath_.empty()) {
        // Only what lies below the root path counts. With root "items", "items.x" becomes "x";
        // "items" itself is too short, and "itemsList.x" has an L where the dot must be.
        if (path.size() <= rootPath_.size() + 1 || path.compare(0, rootPath_.size(), rootPath_) != 0 ||
            path[rootPath_.size()] != '.') {
            return;
        }
        rest = path.substr(rootPath_.size() + 1);
    }
    const std::string& name = rootPath_.empty() ? path : rest;
    const JsonColumn* column = FindColumn(name);
    if (column == nullptr) {
        if (!addColumns_) return;
        DataType type = DataType::UNKNOWN;
        if (node.kind == Kind::Bool) {
            type = DataType::BOOLEAN;
        } else if (node.kind == Kind::Number) {
            // A number written with a fraction or an exponent ("2.0", "1e3") makes a DOUBLE column.
            type = IsPlainIntegerText(node.text) ? DataType::INTEGER : DataType::DOUBLE;
        } else if (node.kind == Kind::String) {
            type = DataType::STRING;
        }
        const uint32_t number = nextColumnNumber_++;
        // The number fills the low 32 bits and the type starts at bit 32; MakeCell and
        // WidenToDouble take the id apart in the same way.
        uint64_t id = static_cast<uint64_t>(number) | (static_cast<uint64_t>(type) << 32);
        columnMap_->push_back(JsonColumn{QString::fromStdString(name), id});
        if (PendingNewColumns() != nullptr) {
            ColumnRecord record;
            record.SetId(id);
            PendingNewColumns()->emplace_back(record, name);
        }
        // Only INTEGER columns made by this parser may be widened later; those the caller supplied
        // keep their type.
        if (type == DataType::INTEGER) integerColumnsMade_.insert(number);
        // Looked up again because the push_back may have moved the entries; the lookup also adds
        // the new column to the index.
        column = FindColumn(name);
        if (column == nullptr) return;
    } else if (!makeValues_ && node.kind == Kind::Number &&
               integerColumnsMade_.count(static_cast<uint32_t>(column->columnId)) != 0 &&
               !IsPlainIntegerText(node.text)) {
        // While columns are only being discovered, a later number can still correct the type:
        // after 1 in one record, 2.5 in another turns the column from INTEGER to DOUBLE.
        WidenToDouble(*column);
    }
    if (makeValues_) MakeCell(node, column->columnId);
}

void JsonDBParser::WidenToDouble(const JsonColumn& column) {
    // Copied first, because `column` refers to an entry of the map that the loop below rewrites.
    const uint32_t number = static_cast<uint32_t>(column.columnId);
    integerColumnsMade_.erase(number);
    const uint64_t id = static_cast<uint64_t>(number) | (static_cast<uint64_t>(DataType::DOUBLE) << 32);
    for (JsonColumn& entry : *columnMap_) {
        if (static_cast<uint32_t>(entry.columnId) == number) entry.columnId = id;
    }
    if (PendingNewColumns() == nullptr) return;
    // The pending columns hold their own copy of the id and must agree with the map.
    for (NewColumnSpec& spec : *PendingNewColumns()) {
        if (static_cast<uint32_t>(spec.record.Id()) == number) spec.record.SetId(id);
    }
}

// Runs NextRow with values off, so that Leaf adds and widens columns but makes no cells, then puts
// the parser back at the first record. Without cells no rows are queued, so each call handles one
// record at most and maxRecords limits the records looked at.
void JsonDBParser::DiscoverColumns(size_t maxRecords, const std::function<bool()>& stop) {
    const bool makeValues = makeValues_;
    makeValues_ = false;
    for (size_t n = 0; n < maxRecords; ++n) {
        bool atEnd = false;
        NextRow(&atEnd, nullptr);
        if (atEnd) break;
        // The callback is asked after every 4096 calls, first when n is 4095; a shorter run does
        // not ask it.
        if (stop && n % 4096 == 4095 && stop()) break;
    }
    makeValues_ = makeValues;
    // Columns that made values keep their type.
    if (makeValues_) integerColumnsMade_.clear();
    finished_.clear();
    currentRow_.reset();
    currentError_.Clear();
    if (Mode() == kFileTypeJson) {
        // The document stays parsed: its records are walked again.
        recordIndex_ = 0;
        return;
    }
    // Prepare clears the key paths, so those found here are put aside and restored after it.
    // Rewind must come before Prepare, which reads the first line again.
    std::vector<std::string> keyPaths = std::move(keyPaths_);
    std::unordered_set<std::string> keyPathSet = std::move(keyPathSet_);
    Rewind();
    QString ignored;  // the first line's refusal was reported by the first Prepare
    Prepare(&ignored);
    keyPaths_ = std::move(keyPaths);
    keyPathSet_ = std::move(keyPathSet);
}

// Records the fault but does not stop the walk: further cells of the row may still be made, and
// FinishRow drops them all with the row.
void JsonDBParser::ValueError(const Node& node, std::string reason) {
    if (currentError_.IsSet()) return;  // the first fault of a row is reported
    // Keys are walked in their sorted order, not the document's: a record's places are
    // counted from its start.
    places_.SetCheckpoint(recordStart_);
    SetRecordError(&currentError_, ImportError::Kind::Value, places_, node.offset, std::move(reason));
    if (Mode() == kFileTypeJsonLines) currentError_.record.assign(docBytes_, docLength_);
}

void JsonDBParser::MakeCell(const Node& node, uint64_t columnId) {
    // Takes apart the id that Leaf puts together: the byte at bit 32 is the type, the low 32 bits
    // the number.
    const DataType type = static_cast<DataType>(static_cast<uint8_t>(columnId >> 32));
    const uint32_t number = static_cast<uint32_t>(columnId);
    if (!currentRow_) {
        currentRow_ = std::make_unique<ImportRow>();
        // Capped at 64 cells, so that a very wide map does not cost a large allocation for each
        // sparse row.
        currentRow_->reserve(std::min<size_t>(columnMap_->size(), 64));
    }
    ImportRow& row = *currentRow_;
    const size_t before = row.size();
    std::string reason;
    auto typeError = [&]() {
        ValueError(node, QuoteForMessage(std::string(node.text.empty() && node.kind != Kind::String ? "(value)" : node.text)) +
                             " is not a valid " + DataTypeName(type));
    };
    // A JSON number is read by the column's own reader; a JSON string goes through the text rules
    // every import uses.
    auto numberOrText = [&](auto&& appendNumber) {
        // A number must satisfy the column's own reader. Anything that is neither number nor
        // string, such as true for an INTEGER column, is refused as the wrong type.
        if (node.kind == Kind::Number) {
            if (!appendNumber()) typeError();
        } else if (node.kind == Kind::String) {
            if (AppendImportValue(std::string(node.text), type, number, &row, &reason) == ImportValueResult::Error) {
                ValueError(node, reason);
            }
        } else {
            typeError();
        }
    };
    switch (type) {
        case DataType::STRING:
        case DataType::DATETIME: {
            // Numbers and booleans enter a text column as JSON writes them: 1.50 stays "1.50" and
            // true becomes "true". Only strings are trimmed.
            std::string text = node.kind == Kind::String ? TrimText(node.text) : std::string(node.text);
            if (text.empty()) return;
            // Appended as STRING for a DATETIME column as well, so the text is not checked as a
            // date here.
            if (AppendImportValue(text, DataType::STRING, number, &row, &reason) != ImportValueResult::Cell) {
                ValueError(node, reason);
            }
            break;
        }
        case DataType::INTEGER:
            numberOrText([&] {
                int64_t n = 0;
                if (!ReadWholeNumber(node.text, &n)) return false;
                row.emplace_back(number, [&] { return Value::FromInt64(n, DataType::INTEGER); });
                return true;
            });
            break;
        case DataType::BOOLEAN: {
            bool b = false;
            // Goes by the node's text whatever its kind; a JSON boolean already has the word
            // "true" or "false" as its text.
            if (!ReadBooleanWord(std::string(node.text), &b)) return typeError();
            row.emplace_back(number, [&] { return Value::FromBool(b); });
            break;
        }
        case DataType::CURRENCY:
            numberOrText([&] {
                int64_t cents = 0;
                // Works from the number's own text, not from a double, so binary rounding does not
                // enter before the integer is made.
                if (!DecimalToHundredths(node.text, &cents)) return false;
                row.emplace_back(number, [&] { return Value::FromInt64(cents, DataType::CURRENCY); });
                return true;
            });
            break;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE:
            numberOrText([&] {
                double d = 0;
                auto r = std::from_chars(node.text.data(), node.text.data() + node.text.size(), d);
                // The whole text must be used and fit a double: 1e999 is out of range and refused
                // rather than stored as infinity.
                if (r.ec != std::errc() || r.ptr != node.text.data() + node.text.size()) return false;
                row.emplace_back(number, [&] { return Value::FromDouble(d, type); });
                return true;
            });
            break;
        default:
            break;  // UNKNOWN, CHAR, FORMULA, VORLETID and FLOAT take no cells
    }
    // A row is made only by a cell (or a refusal).
    if (row.empty() && before == 0 && !currentError_.IsSet()) currentRow_.reset();
}

// The queue must not be empty. A null row stands for a refused one, and its reason is lost when
// the caller passes no error.
std::unique_ptr<ImportRow> JsonDBParser::PopFinished(ImportError* error) {
    Finished f = std::move(finished_.front());
    finished_.pop_front();
    if (f.error.IsSet() && error) *error = std::move(f.error);
    return std::move(f.row);
}

// Serves queued rows first, then reads another line if the records are used up, then walks one
// record. A null result is not the end by itself: the record may have made no row or been refused,
// so callers go on until *atEnd. For one document *atEnd comes together with the last row; for
// lines it comes with a null once the reader has no more.
std::unique_ptr<ImportRow> JsonDBParser::NextRow(bool* atEnd, ImportError* error) {
    *atEnd = false;
    if (error) error->Clear();
    const bool document = Mode() == kFileTypeJson;
    // One record can make several rows. With root "items", {"items":[{"x":1},{"x":2}]} queues both
    // on the first call, which returns x=1 with *atEnd false; the second call finds x=2 here and,
    // in a single document, sets *atEnd.
    if (!finished_.empty()) {
        auto row = PopFinished(error);
        *atEnd = document && finished_.empty() && recordIndex_ >= records_.size();
        return row;
    }
    if (Mode() == kFileTypeJsonLines && recordIndex_ >= records_.size()) {
        const char* bytes = nullptr;
        size_t length = 0;
        uint64_t line = 0;
        ImportError local;
        // The line reader and ParseDocument write to the error without a null test, so a caller
        // who passes none gets a local one.
        ImportError* err = error ? error : &local;
        if (!ReadNextLine(&bytes, &length, &line, err, atEnd)) return nullptr;
        if (!ParseDocument(bytes, length, line, err)) {
            // The line is refused; the next call reads on.
            return nullptr;
        }
    }
    if (recordIndex_ < records_.size()) {
        WalkRecord(records_[recordIndex_]);
        ++recordIndex_;
        // The record's last row is finished at the record's end.
        FinishRow();
    }
    if (!finished_.empty()) {
        auto row = PopFinished(error);
        *atEnd = document && finished_.empty() && recordIndex_ >= records_.size();
        return row;
    }
    *atEnd = document && recordIndex_ >= records_.size();
    return nullptr;
}

// Fetches raw lines without parsing them. It draws on the same reader as Prepare and NextRow, and
// returns false when there is none, as for a single document.
bool JsonDBParser::NextBatch(RecordBatch* batch, size_t targetBytes, ImportError* ioError) {
    if (!lines_) return false;
    return lines_->NextBatch(batch, targetBytes, ioError);
}

// Parses one line and appends its rows and refusals at once, without using the line reader. It
// overwrites the nodes, records and queue that NextRow works on, so the two must not be mixed
// within a line. False means the line itself was refused; rows refused for a value go to *refused
// while the result stays true. A blank line adds nothing and returns true.
bool JsonDBParser::RowsFromLine(const char* bytes, size_t length, uint64_t line,
                                std::vector<std::unique_ptr<ImportRow>>* rows, std::vector<ImportError>* refused) {
    if (TrimJson(std::string_view(bytes, length)).empty()) return true;
    finished_.clear();
    currentRow_.reset();
    currentError_.Clear();
    ImportError error;
    if (!ParseDocument(bytes, length, line, &error)) {
        refused->push_back(std::move(error));
        return false;
    }
    for (; recordIndex_ < records_.size(); ++recordIndex_) {
        WalkRecord(records_[recordIndex_]);
        FinishRow();
    }
    // Rows and refusals each keep their order, but how they were interleaved is not passed on; an
    // error's line number still tells where it belongs.
    for (Finished& f : finished_) {
        if (f.error.IsSet()) {
            refused->push_back(std::move(f.error));
        } else {
            rows->push_back(std::move(f.row));
        }
    }
    finished_.clear();
    return true;
}
