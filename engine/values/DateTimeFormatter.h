#pragma once
// DATETIME texts of one format for many values, the same texts DateTimeToText gives.
//
// Exports print millions of dates, and Qt's formatter costs 10-30 us a value, most of it
// in the local time-zone lookup, which also serialises threads. This formatter asks Qt
// only for the local offset of each 6-hour span it meets (an hour when the offset changes
// within the span) and prints the fields itself. What it does not make itself goes to
// DateTimeToText: formats with other tokens than yyyy yy M MM d dd h hh H HH m mm s ss z
// zzz (literals: 'T' and non-letters other than the quote), local years outside
// 1000-9999, and hours in which the offset changes.
//
// Threads: one formatter per thread. The offsets are kept for the formatter's life, so a
// change of the process's time zone meanwhile is not seen by it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/values/ZoneSpans.h"

class DateTimeFormatter {
public:
    explicit DateTimeFormatter(std::string format);

    // Appends the text of ms since 1970 UTC in the format to out.
    void Append(int64_t ms, std::string* out);
    std::string Text(int64_t ms);
    // Whether the format's fields are printed here (else every value goes to Qt).
    bool IsOwnFormat() const { return own_; }

private:
    struct Field {
        char letter = 0;  // 0: literal text
        uint8_t width = 0;
        std::string literal;
    };
    // The local offset (ms) in force over the whole span holding ms, or false when it
    // changes within its hour or Qt cannot place it.
    bool OffsetOf(int64_t ms, int64_t* offset);
    bool SpanOffset(int64_t start, int64_t length, int64_t* offset);

    std::string format_;
    std::vector<Field> fields_;
    bool own_ = false;
    // UTC spans; UTC hour -> offset (or kZoneOffsetChanging) in the spans whose offset
    // changes, a few a year: a map, not a window.
    ZoneSpanCache spans_;
    std::unordered_map<int64_t, int64_t> hours_;
};
