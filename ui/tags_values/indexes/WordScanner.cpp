/*
 * Walks each read byte by byte, skipping separators and gathering a run in word. Scan and
 * EndPending finish a run through Emit, which applies the length limits, calls sink and resets the
 * state.
 */
#include "ui/tags_values/indexes/WordScanner.h"

#include <utility>

WordScanner::WordScanner(uint16_t minLength, uint16_t maxLength, Sink sink)
    : minLength(minLength), maxLength(maxLength), sink(std::move(sink)) {}

void WordScanner::Scan(const uint8_t* data, size_t length, uint64_t base, bool more) {
    size_t i = 0;
    while (i < length) {
        if (!pending) {
            while (i < length && !IsWordChar(data[i])) ++i;
            if (i == length) break;
            wordStart = base + i;
            word.clear();
            wordLength = 0;
        }
        const size_t begin = i;
        while (i < length && IsWordChar(data[i])) ++i;
        const size_t run = i - begin;
        // With maxLength 5 an empty word has room for 6 bytes: a run of 9 stores 6, but wordLength
        // becomes 9 and Emit refuses it.
        const size_t room = static_cast<size_t>(maxLength) + 1 > word.size() ? maxLength + 1 - word.size() : 0;
        word.append(reinterpret_cast<const char*>(data + begin), run < room ? run : room);
        wordLength += run;
        pending = true;
        if (i == length && more) return;
        Emit();
    }
    if (!more) EndPending();
}

void WordScanner::EndPending() {
    if (pending) Emit();
}

void WordScanner::DropPending() {
    pending = false;
    word.clear();
    wordLength = 0;
}

void WordScanner::Emit() {
    // sink receives a reference to word, which is cleared right afterwards, so it must copy what
    // it keeps.
    if (wordLength != 0 && wordLength >= minLength && wordLength <= maxLength) sink(word, wordStart);
    DropPending();
}
