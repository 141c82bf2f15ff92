#pragma once
// The row parser for JSON: one document per file or clipboard text, or JSON Lines (one
// document per line). Each record is flattened into dotted key paths, keys in ascending
// order (a repeated key: the last wins); each path is matched to a column by name and its
// value typed by the column.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QString>
#include <QStringList>

#include "import_export/parse/DBParser.h"

// One entry of the JSON column map: the key path (the column's name) and the column id
// (number in bits 0-31, DataType in bits 32-39).
struct JsonColumn {
    QString keyPath;
    uint64_t columnId = 0;
};

class JsonDBParser : public DBParser {
public:
    // columnMap: the caller's list, read and appended to; it outlives the parser and is
    // changed by others only between Prepare and the first NextRow. mode: 3 or 4.
    JsonDBParser(std::vector<JsonColumn>* columnMap, bool makeValues, bool addColumns, FileTypeCode mode,
                 std::vector<NewColumnSpec>* pendingNewColumns);
    ~JsonDBParser() override;

    // Rows start at this sub-document; empty for the whole record. Set before reading.
    void SetRootPath(const QString& rootPath);

    // Reads and parses the first document. False with "File is empty" or
    // "Error: %1 at offset %2 (line %3, column %4)"; JSON Lines input then goes on with
    // its next line.
    bool Prepare(QString* errorText) override;
    // A bad JSON Lines line and a value that does not suit its column are refused
    // records (positioned errors); reading goes on after them.
    std::unique_ptr<ImportRow> NextRow(bool* atEnd, ImportError* error) override;
    // Back to the first document; prepare again afterwards.
    void Rewind() override;

    // The paths of every object and array met, each once, sorted without regard to case.
    QStringList GetKeyPaths() const;

    // Column discovery: walks up to maxRecords records (NextRow calls) of the prepared input
    // without making values, creating a column for each path the map lacks (with
    // add-columns), then starts over at the first record, as prepared. While values are
    // off, a column this parser made from a number is INTEGER only as long as every number
    // it met was an integer written without a fraction or exponent that fits 64 bits;
    // another number makes it DOUBLE. A load with add-columns discovers before its first
    // row, so that no column is typed by its first value alone. stop, when given, is asked
    // now and then and ends the walk early when it answers true.
    void DiscoverColumns(size_t maxRecords, const std::function<bool()>& stop = nullptr);

    // JSON Lines: the next lines as byte ranges with line numbers, for consumer threads.
    // False at the end or on a failed read (*ioError set).
    bool NextBatch(RecordBatch* batch, size_t targetBytes, ImportError* ioError);
    // The rows of one JSON Lines line (bytes followed by RecordScanner::kPadding readable
    // bytes) appended to *rows, and the refusals of rows with a bad value appended to
    // *refused, as NextRow gives them. False, with the line's refusal appended to
    // *refused, when the line is not JSON. Each consumer thread uses a parser of its own,
    // made without add-columns over the same column map.
    bool RowsFromLine(const char* bytes, size_t length, uint64_t line,
                      std::vector<std::unique_ptr<ImportRow>>* rows, std::vector<ImportError>* refused);

private:
    enum class Kind : uint8_t { Null, Bool, Number, String, Object, Array };
    struct Node {
        std::string_view key;
        std::string_view text;  // a string's text; the JSON text of a number or bool
        size_t offset = 0;      // of the value in the document
        uint32_t firstChild = 0;
        uint32_t nextSibling = 0;  // 0: none (node 0 is the root, never a sibling)
        Kind kind = Kind::Null;
    };
    struct Finished {
        std::unique_ptr<ImportRow> row;
        ImportError error;
    };
    class Builder;

    bool ParseDocument(const char* bytes, size_t length, uint64_t firstLine, ImportError* error);
    bool ReadNextLine(const char** bytes, size_t* length, uint64_t* line, ImportError* error, bool* atEnd);
    void WalkRecord(uint32_t node);
    void WalkObject(uint32_t node, const std::string& prefix);
    void WalkArray(uint32_t node, const std::string& path, bool opensRows);
    void Leaf(const Node& node, const std::string& path);
    void MakeCell(const Node& node, uint64_t columnId);
    void FinishRow();
    void ValueError(const Node& node, std::string reason);
    void AddKeyPath(const std::string& path);
    void WidenToDouble(const JsonColumn& column);
    const JsonColumn* FindColumn(const std::string& name);
    std::unique_ptr<ImportRow> PopFinished(ImportError* error);

    std::vector<JsonColumn>* columnMap_;
    bool makeValues_;
    bool addColumns_;
    std::string rootPath_;
    uint32_t nextColumnNumber_ = 1;

    // The current document and the records still to walk.
    std::unique_ptr<Builder> builder_;
    std::string document_;  // a one-document input, padded
    const char* docBytes_ = nullptr;
    size_t docLength_ = 0;
    // The places of the document's refusals, counted on from the last one.
    RecordLocator places_;
    size_t recordStart_ = 0;  // of the record being walked
    std::vector<Node> nodes_;
    std::vector<uint32_t> records_;  // top-level record nodes
    size_t recordIndex_ = 0;
    bool documentRead_ = false;  // a one-document file is read once, kept for rewinds

    std::unique_ptr<ImportRow> currentRow_;
    ImportError currentError_;
    std::deque<Finished> finished_;

    std::vector<std::string> keyPaths_;
    std::unordered_set<std::string> keyPathSet_;
    std::unordered_map<std::string, size_t> columnIndex_;
    size_t indexedColumns_ = 0;
    // Numbers of the INTEGER columns this parser made from numbers, which a later number
    // with a fraction or exponent widens to DOUBLE while no values are made.
    std::unordered_set<uint32_t> integerColumnsMade_;

    std::unique_ptr<RecordScanner> lines_;
};
