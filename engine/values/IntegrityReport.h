#pragma once
// What an integrity check found: messages, a message limit that lets checks stop early,
// the repair switch with its fix counter, and the lists that checks hand to one another.
// Created by whoever starts a check, passed down by pointer, read after the check returns.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class IntegrityReport {
public:
    IntegrityReport() = default;
    IntegrityReport(const IntegrityReport&) = delete;
    IntegrityReport& operator=(const IntegrityReport&) = delete;

    // Appends "\n" + message and counts it; the text is always appended, also past the
    // limit. True while the count (after this message) is below limit: false tells the
    // caller to stop checking. Thread-safe.
    bool AddMessage(const std::string& message);
    // Appends id to damagedIds unless it is already there. Thread-safe.
    void AddId(uint64_t id);
    // Appends key to missingKeys unless it is already there. Thread-safe.
    void AddMissingKey(uint64_t key);
    // Counts repairs; for checks that repair from several threads. Thread-safe.
    void AddFixes(uint32_t n = 1);

    // Groups a sub-check's findings under one message: the heading, then the sub-report's
    // text between "\n{\n" and "}". Adds the sub-report's fixes. Nothing when the
    // sub-report holds no message. The result is that of AddMessage (true when nothing
    // was added).
    bool AddSubReport(const std::string& heading, const IntegrityReport& sub);

    // Counts and lists read under the lock, for callers that read while workers still run.
    uint32_t MessageCount() const;
    uint32_t FixCount() const;
    std::string Text() const;

    std::vector<uint64_t> damagedIds;
    uint32_t deep = 0;      // not 0: checks go one level deeper (object tables open objects)
    uint8_t repair = 0;     // not 0: checks repair what they can and count it in fixes
    uint32_t fixes = 0;
    uint16_t limit = 0xFFFF;
    // Messages added. Wider than the limit and saturating, so a report full of messages
    // can never wrap round to read as "no messages".
    uint32_t count = 0;
    uint64_t expectedCount = 0;  // not 0: the called check compares its entry count with it
    std::string text;
    mutable std::mutex lock;
    std::vector<uint64_t> keys;         // keys of the table being checked
    std::vector<uint64_t> missingKeys;  // keys that links name but the key list lacks
};
