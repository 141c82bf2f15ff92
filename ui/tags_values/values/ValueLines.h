#pragma once
// What a values list writes of its values, without any widget: the line of one value, the
// names of split files, the export of a list of lines to one file or a series of files, and
// the word positions that a selection of words of a word index shares.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/Env.h"
#include "engine/platform/Status.h"

class Value;
struct NumberFormat;

// Export kinds of the values list, as the export dialog numbers them.
enum class ValueLineKind : int { ValuesOnly = 0, ValuesAndCounts = 1 };

// The value's text (format: null for the plain text) and a line feed; with counts, the text
// as one RFC 4180 field (quoted, its quotes doubled, when it holds a comma, a quote, CR or
// LF), a comma and the reference count in plain decimal. Appended to *out.
void AppendValueLine(std::string* out, const Value& value, ValueLineKind kind, const NumberFormat* format);

// The k-th file (k >= 2) of a split export of path: the part before the last "." of the file
// name, "_" + k, then that "." and what follows it. The folders are never touched:
// "out.d/list" gives "out.d/list_2".
std::string SplitFilePath(const std::string& path, int k);

struct ValueExportResult {
    enum class Outcome {
        Written,          // every line is in the files
        NotOpened,        // the first file could be neither created nor opened
        SplitNotCreated,  // splitPath could not be created; the earlier files are kept
        WriteFailed,      // a write failed; the file is cut back to the lines written whole
    };
    Outcome outcome = Outcome::Written;
    uint64_t written = 0;   // values whose lines are in the files
    std::string splitPath;  // SplitNotCreated: the file that could not be made
    Platform::Status failure;
};

// Writes one line per value, in list order, to path: a new file (missing folders made), else
// the existing file continued at its end. With rowsPerFile > 0, every rowsPerFile lines the
// next split file (SplitFilePath) is created; one that exists stops the export. One write
// per line, nothing held back. env null: the process's own.
ValueExportResult ExportValueLines(const std::vector<Value*>& values, ValueLineKind kind, const NumberFormat* format,
                                   const std::string& path, int64_t rowsPerFile, Platform::Env* env);

// The positions (keys) of the selected words of a word index, sorted ascending. A position's
// document is position >> 40. Without all: every key of every value. With all: the keys of
// every value, kept only in the documents that hold every value. Empty selection: empty.
void GetIndexKeys(const std::vector<Value*>& selection, bool all, std::vector<uint64_t>& positions);
