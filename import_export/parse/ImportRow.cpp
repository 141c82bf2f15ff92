/*
 * Gives import errors their place and text, and checks UTF-8. A RecordLocator turns a byte offset
 * into a line and column by counting on from a place it already knows: the last one, the
 * checkpoint or the record's start. SetRecordError has a locator find the place and fills the
 * error with it.
 */
#include "import_export/parse/ImportRow.h"

#include <simdjson.h>

std::string ImportError::Text() const {
    if (kind == Kind::Io || kind == Kind::None) return reason;
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}

void LocateInRecord(const char* record, size_t offset, uint64_t firstLine, uint64_t* line,
                    uint64_t* column) {
    RecordLocator(record, firstLine).Locate(offset, line, column);
}

RecordLocator::RecordLocator(const char* record, uint64_t firstLine) : record_(record) {
    start_.line = firstLine;
    checkpoint_ = start_;
    last_ = start_;
}

void RecordLocator::CountTo(Place* place, size_t offset) const {
    uint64_t l = place->line;
    uint64_t c = place->column;
    bool afterCr = place->afterCr;
    for (size_t i = place->offset; i < offset; ++i) {
        const unsigned char b = static_cast<unsigned char>(record_[i]);
        if (b == '\n') {
            if (!afterCr) {
                ++l;
                c = 1;
            }
            afterCr = false;
        } else if (b == '\r') {
            ++l;
            c = 1;
            afterCr = true;
        } else {
            afterCr = false;
            // Continuation bytes (10xxxxxx) add no column, so a two-byte character counts once.
            if ((b & 0xC0) != 0x80) ++c;
        }
    }
    *place = Place{offset, l, c, afterCr};
}

void RecordLocator::Locate(size_t offset, uint64_t* line, uint64_t* column) {
    // Counting only goes forward, so an earlier offset needs an earlier place to start from.
    if (offset < last_.offset) last_ = offset < checkpoint_.offset ? start_ : checkpoint_;
    CountTo(&last_, offset);
    *line = last_.line;
    *column = last_.column;
}

void RecordLocator::SetCheckpoint(size_t offset) {
    if (offset == checkpoint_.offset) return;
    if (offset < last_.offset) last_ = offset < checkpoint_.offset ? start_ : checkpoint_;
    CountTo(&last_, offset);
    checkpoint_ = last_;
}

void SetRecordError(ImportError* error, ImportError::Kind kind, const char* record, size_t offset,
                    uint64_t firstLine, std::string reason) {
    RecordLocator places(record, firstLine);
    SetRecordError(error, kind, places, offset, std::move(reason));
}

void SetRecordError(ImportError* error, ImportError::Kind kind, RecordLocator& places, size_t offset,
                    std::string reason) {
    if (error == nullptr) return;
    error->kind = kind;
    error->offset = offset;
    places.Locate(offset, &error->line, &error->column);
    error->reason = std::move(reason);
}

bool IsValidUtf8(const char* data, size_t length) { return simdjson::validate_utf8(data, length); }

size_t FindInvalidUtf8(const char* data, size_t length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < length) {
        unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t need;
        uint32_t cp;
        // C0 and C1 could only begin overlong forms, so they are refused as lead bytes; 80 to BF
        // cannot lead at all.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
        } else {
            return i;
        }
        for (size_t k = 1; k <= need; ++k) {
            // A sequence that is cut short or broken is reported at its lead byte, not at the byte
            // that breaks it.
            if (i + k >= length || (p[i + k] & 0xC0) != 0x80) return i;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points above U+10FFFF.
        if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return i;
        }
        i += need + 1;
    }
    return length;
}
