/*
 * Gathers what checks find and repair, with one mutex per report guarding the text, counters and
 * lists. The methods that touch these members take the lock themselves, and the mutex is not
 * recursive, so none may call another while holding it. Findings of a sub-check are folded in
 * through the same methods.
 */
#include "engine/values/IntegrityReport.h"

#include <algorithm>
#include <limits>

namespace {
void AppendOnce(std::vector<uint64_t>& list, uint64_t value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}
}  // namespace

bool IntegrityReport::AddMessage(const std::string& message) {
    std::lock_guard<std::mutex> guard(lock);
    if (count < std::numeric_limits<uint32_t>::max()) ++count;
    text += '\n';
    text += message;
    return count < limit;
}

void IntegrityReport::AddId(uint64_t id) {
    std::lock_guard<std::mutex> guard(lock);
    AppendOnce(damagedIds, id);
}

void IntegrityReport::AddMissingKey(uint64_t key) {
    std::lock_guard<std::mutex> guard(lock);
    AppendOnce(missingKeys, key);
}

void IntegrityReport::AddFixes(uint32_t n) {
    std::lock_guard<std::mutex> guard(lock);
    // Compares n with the room left before adding, as the sum itself could wrap: at 4294967290,
    // adding 10 gives 4294967295.
    fixes = (std::numeric_limits<uint32_t>::max() - fixes < n) ? std::numeric_limits<uint32_t>::max()
                                                              : fixes + n;
}

bool IntegrityReport::AddSubReport(const std::string& heading, const IntegrityReport& sub) {
    std::string subText;
    uint32_t subCount, subFixes;
    {
        // The sub-report is copied and unlocked before this report is locked, so two locks are
        // never held together.
        std::lock_guard<std::mutex> guard(sub.lock);
        subText = sub.text;
        subCount = sub.count;
        subFixes = sub.fixes;
    }
    if (subFixes != 0) AddFixes(subFixes);
    if (subCount == 0) return true;
    return AddMessage(heading + "\n{\n" + subText + "}");
}

uint32_t IntegrityReport::MessageCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return count;
}

uint32_t IntegrityReport::FixCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return fixes;
}

std::string IntegrityReport::Text() const {
    std::lock_guard<std::mutex> guard(lock);
    return text;
}
