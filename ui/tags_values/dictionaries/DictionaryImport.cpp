/*
 * Splits text into lines and stores each as one value of a dictionary. The clipboard path and the
 * file path cut lines by different rules, then meet in AddValueText, the one place that reads a
 * value, hands it to the dictionary and counts the result. File lines first pass through AddLines
 * and AddLine, which split at lone CRs and trim blanks.
 */
#include "ui/tags_values/dictionaries/DictionaryImport.h"

#include <QFile>
#include <algorithm>

#include "engine/objects/TagVorlets.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/ValueReader.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// One value from [begin, end): an empty line adds nothing.
void AddValueText(Vorlet::ValuesVorlet& dictionary, const char* begin, const char* end,
                  DictionaryImportCount& count) {
    // Neither counter moves here, so saved plus refused can be less than the number of lines.
    if (begin == end) return;
    Value value;
    std::string reason;
    if (!ReadValueText(std::string(begin, end), dictionary.ValueType(), kDefaultDateTimeFormat,
                       &value, &reason)) {
        ++count.refused;
        return;
    }
    value.SetRefCount(1);
    if (dictionary.AddValue(&value, false)) {
        ++count.saved;
    } else {
        ++count.refused;
    }
}

// A line of a file, blanks cut from both ends.
void AddLine(Vorlet::ValuesVorlet& dictionary, const char* begin, const char* end,
             DictionaryImportCount& count) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    AddValueText(dictionary, begin, end, count);
}

// CR and LF both end a line: a CRLF pair leaves an empty line between them, which is skipped.
void AddLines(Vorlet::ValuesVorlet& dictionary, const char* data, size_t size,
              DictionaryImportCount& count) {
    const char* end = data + size;
    const char* start = data;
    for (const char* p = data; p < end; ++p) {
        if (*p != '\r' && *p != '\n') continue;
        AddLine(dictionary, start, p, count);
        start = p + 1;
    }
    // The rest after the last line end, which is empty when the chunk closed with one.
    AddLine(dictionary, start, end, count);
}

}  // namespace

DictionaryImportCount AddDictionaryClipboardLines(Vorlet::ValuesVorlet& dictionary,
                                                  const std::string& text) {
    DictionaryImportCount count;
    const char* const end = text.data() + text.size();
    const char* start = text.data();
    for (;;) {
        // Without a further LF this gives end, so the last line needs no terminator. The lineEnd >
        // start test below keeps lineEnd[-1] from reaching back before an empty line.
        const char* lineEnd = std::find(start, end, '\n');
        // A CRLF clipboard's CR ends its line; any other byte, a blank too, is the value's.
        const char* valueEnd = lineEnd > start && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        AddValueText(dictionary, start, valueEnd, count);
        if (lineEnd == end) break;
        start = lineEnd + 1;
    }
    return count;
}

DictionaryImportCount AddDictionaryFileLines(Vorlet::ValuesVorlet& dictionary,
                                             const QString& path) {
    DictionaryImportCount count;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return count;
    while (!file.atEnd()) {
        // readLine cuts at LF only and keeps it, so a file with lone CRs arrives as one chunk for
        // AddLines to split.
        const QByteArray line = file.readLine();
        // A failed read gives an empty line without reaching the end, and the loop could then run
        // for ever.
        if (line.isEmpty()) break;
        AddLines(dictionary, line.constData(), static_cast<size_t>(line.size()), count);
    }
    return count;
}

QString DictionaryImportText(const DictionaryImportCount& count) {
    if (count.refused == 0) return QStringLiteral("%L1 values saved.").arg(count.saved);
    return QStringLiteral("%L1 values saved, %L2 refused.").arg(count.saved).arg(count.refused);
}
