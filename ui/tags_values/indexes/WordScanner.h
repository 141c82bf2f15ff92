#pragma once
// Cuts the content of one stored object into words: maximal runs of ASCII letters and
// digits, case kept. Content arrives in reads; a word that runs across the end of one read
// is continued by the next, so it is reported once, at the offset of its first byte.
// Memory stays bounded: a pending word keeps at most maxLength + 1 bytes, enough to know
// it is too long. Not thread-safe: one scanner per file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A byte from 1 to 127 that is an ASCII digit or letter.
inline bool IsWordChar(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

class WordScanner {
public:
    // sink gets each word whose length lies within [minLength, maxLength] (and is not
    // empty) with the offset of its first byte in the object's content.
    using Sink = std::function<void(const std::string& word, uint64_t offset)>;
    WordScanner(uint16_t minLength, uint16_t maxLength, Sink sink);

    // Scans length bytes of content that start at byte offset base of the object. With
    // more, a word reaching the end stays pending for the next read.
    void Scan(const uint8_t* data, size_t length, uint64_t base, bool more);
    // The pending word is complete (the next read is passed over, or none comes).
    void EndPending();
    // The pending word is forgotten (a read failed).
    void DropPending();

private:
    void Emit();

    uint16_t minLength;
    uint16_t maxLength;
    Sink sink;
    std::string word;
    size_t wordLength = 0;  // may pass word.size() once the word is known to be too long
    uint64_t wordStart = 0;
    bool pending = false;
};
