#pragma once
// Filling a dictionary from text, one value per line, commas kept, empty lines skipped.
// Each line is read strictly as the dictionary's type (DATETIME in
// "yyyy-MM-ddThh:mm:ss"): a line that does not read is refused, never stored as 0, false
// or 1970.

#include <QString>
#include <cstdint>
#include <string>

namespace Vorlet {
class ValuesVorlet;
}

struct DictionaryImportCount {
    uint64_t saved = 0;    // lines the dictionary stored (a repeat adds a reference)
    uint64_t refused = 0;  // lines that did not read as the type or that the dictionary refused
};

// Adds every line of clipboard text as it is: lines end at LF only, and a CR before the
// LF is the line end's (a CRLF clipboard); blanks are the value's (" pear" stays " pear").
DictionaryImportCount AddDictionaryClipboardLines(Vorlet::ValuesVorlet& dictionary, const std::string& text);

// Adds every line of the file, whatever the line ends (CRLF, LF or a lone CR), blanks cut
// from both ends; a file that cannot be opened adds nothing.
DictionaryImportCount AddDictionaryFileLines(Vorlet::ValuesVorlet& dictionary, const QString& path);

// "%L1 values saved." and, when lines were refused, "%L1 values saved, %L2 refused.".
QString DictionaryImportText(const DictionaryImportCount& count);
