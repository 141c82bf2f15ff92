#pragma once
// DATETIME texts of one format read into ms since 1970 UTC: the same instants, and the
// same refusals, as ReadDateTimeText.
//
// A load reads a date-time in most rows, and each local-time conversion of the C library
// takes a process-wide lock (and, without TZ, looks at the zone file again), so the
// consumers of a load queued behind one another. This reader asks for the local offset of
// each 6-hour span of local time it meets, by reading the span's first and last second
// through ReadDateTimeText, and reads the plain default form itself. Everything else goes
// to ReadDateTimeText: other formats, texts not exactly in the default form, invalid dates
// and times, years after 2037, and spans in which the offset changes (no zone changes
// twice in 6 hours).
//
// Threads: one reader per thread. Readers of one load may share their spans' offsets
// (DateTimeSpans), so each span is asked for once per load, not once per reader. The
// offsets are kept for the readers' life, so a change of the process's time zone meanwhile
// is not seen by them.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/values/ZoneSpans.h"

class DateTimeReader {
public:
    // shared: spans already met by the other readers of the load; null for none.
    explicit DateTimeReader(std::string format, std::shared_ptr<DateTimeSpans> shared = nullptr);

    // False when the text does not read as a date-time of the format.
    bool Read(const std::string& text, int64_t* ms);

private:
    // The offset (local minus UTC, ms) over the whole 6-hour span from spanHour of the
    // day of text (a valid default-form text; days: that day since 1970-01-01), or false
    // when it changes within the span or an end of it is not a valid local time.
    bool SpanOffset(const std::string& text, int64_t days, int spanHour, int64_t* offset);
    // The span's entry (offset or kZoneOffsetChanging) from this reader's spans, else the
    // shared spans, else asked for.
    int64_t EntryOf(const std::string& text, int64_t days, int hour, int64_t span);

    std::string format_;
    bool own_ = false;
    std::shared_ptr<DateTimeSpans> shared_;
    ZoneSpanCache spans_;
};
