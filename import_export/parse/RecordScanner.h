#pragma once
// Finds the records of delimited text or JSON Lines in one pass over the input: record
// byte ranges with their line numbers, the input checked for UTF-8 and NUL bytes on the
// way. The input is read, never changed; LF, CRLF and a lone CR each end a line, and a
// leading byte-order mark is skipped.
//
// Speed: a record without a double quote is found with memchr alone (the last positions
// of LF, CR and quote are kept, so each byte is searched once per character); only
// records holding a quote walk the quote rules byte by byte. The UTF-8 check runs once
// over each window of records and is repeated per record only when it fails.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import_export/parse/ImportRow.h"

namespace Platform {
class File;
}

// The bytes of one import: a file read through the platform layer, or a text in memory
// (the clipboard's). Read by one thread.
class ImportSource {
public:
    virtual ~ImportSource() = default;
    static std::unique_ptr<ImportSource> FromFile(std::unique_ptr<Platform::File> file);
    static std::unique_ptr<ImportSource> FromBytes(std::string bytes);

    // Reads up to n bytes; *got is 0 at the end. False on an I/O error, with the reason
    // (naming the file and the system's text) in *error.
    virtual bool Read(char* out, size_t n, size_t* got, std::string* error) = 0;
    // Reading starts over at the first byte.
    virtual void Rewind() = 0;
    // The whole input, read from the start (for one-document JSON). False on an I/O error.
    bool ReadAll(std::string* out, std::string* error);
};

enum class RecordSyntax {
    Csv,    // RFC 4180 quoting: a quoted field may hold delimiters and line ends
    Lines,  // one record per line (JSON Lines)
};

// One record of a batch: its bytes (without the line end) and the line it starts on.
struct RecordSpan {
    size_t offset = 0;
    uint32_t length = 0;
    uint32_t error = 0;  // 0, or 1 + the index of its error in RecordBatch::errors
    uint64_t line = 0;
};

// Records moved out of the scanner for other threads to split and type. The bytes are
// followed by at least RecordScanner::kPadding readable bytes past the last record.
struct RecordBatch {
    std::vector<char> bytes;
    std::vector<RecordSpan> records;
    std::vector<ImportError> errors;

    const char* Data(const RecordSpan& record) const { return bytes.data() + record.offset; }
    const ImportError* ErrorOf(const RecordSpan& record) const {
        return record.error == 0 ? nullptr : &errors[record.error - 1];
    }
};

class RecordScanner {
public:
    // A record longer than this is refused; its bytes are skipped, never held whole.
    static constexpr size_t kMaxRecordBytes = size_t(16) << 20;
    static constexpr size_t kPadding = 64;
    // Reads of this size keep the window in a core's cache while it is scanned.
    static constexpr size_t kReadChunk = size_t(256) << 10;

    // delimiter: the UTF-8 bytes of the field delimiter (CSV only); the caller has checked
    // it is not empty and holds no quote, CR, LF or NUL.
    RecordScanner(std::unique_ptr<ImportSource> source, RecordSyntax syntax, std::string delimiter);
    ~RecordScanner();
    RecordScanner(const RecordScanner&) = delete;
    RecordScanner& operator=(const RecordScanner&) = delete;

    enum class Status {
        Record,   // *record and *length are valid until the next call
        Refused,  // an input error for one record (*error, and *record and *length as for
                  // Record, empty when too long to hold); the next call goes on after it
        End,
        IoError,  // *error holds the reason; later calls answer End
    };
    Status NextRecord(const char** record, size_t* length, uint64_t* line, ImportError* error);

    // Moves the next records, about targetBytes of input and at least one record, into
    // batch, replacing what it held (its byte buffer is reused). False when the input has
    // ended and nothing was added, or on an I/O error (then *ioError is set).
    bool NextBatch(RecordBatch* batch, size_t targetBytes, ImportError* ioError);

    // Starts over at the first byte of the input.
    void Rewind();

private:
    enum class Scan { Done, NeedMore };

    bool Fill(size_t want, ImportError* ioError);
    void ScanWindow();
    void ScanPlainLines();
    Scan ScanOne(RecordSpan* out);
    Scan ScanQuoted(size_t start, RecordSpan* out);
    bool OpensField(size_t pos, size_t recordStart) const;
    void FinishRecord(RecordSpan* out, size_t start, size_t end, size_t next, uint64_t linesInside);
    void CheckBytes(size_t from, size_t to, size_t firstSpan);
    // The first c at or after from (end_ when none), from the cache while it is not behind.
    size_t Find(size_t* cache, size_t from, char c) const {
        return *cache != kNotSearched && *cache >= from ? *cache : Search(cache, from, c);
    }
    size_t Search(size_t* cache, size_t from, char c) const;
    void ResetState();

    std::unique_ptr<ImportSource> source_;
    RecordSyntax syntax_;
    std::string delimiter_;

    std::vector<char> buf_;  // input bytes in [0, end_), kPadding more allocated
    size_t end_ = 0;
    size_t scanStart_ = 0;  // first byte of the record not yet scanned to its end
    bool inputEnded_ = false;
    bool ioFailed_ = false;
    bool bomChecked_ = false;
    uint64_t line_ = 1;  // line of scanStart_

    std::vector<RecordSpan> pending_;
    std::vector<ImportError> errors_;
    size_t nextPending_ = 0;

    // The resumable state of the record at scanStart_ while its end is not yet read.
    bool midRecord_ = false;
    size_t resume_ = 0;
    bool inQuote_ = false;
    uint64_t linesInside_ = 0;
    size_t quoteOpen_ = 0;
    bool oversized_ = false;
    bool dropped_ = false;          // its first bytes are gone: only the refusal is left to find
    bool floorFieldStart_ = false;  // whether the first byte kept is at a field's start

    // Positions found by the last searches (kNotSearched until searched in this window).
    static constexpr size_t kNotSearched = ~size_t(0);
    mutable size_t nextLf_ = kNotSearched, nextCr_ = kNotSearched, nextQuote_ = kNotSearched;
};
