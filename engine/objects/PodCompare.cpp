// Comparing two objects and finding objects of equal content. Duplicates come from the
// pod-wide digest tag alone (each digest stored once with the keys that carry it), so no
// object's content is read.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/BlockSize.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"

namespace {

constexpr uint32_t kDigestTagNumber = 0x60002;
// A gap of exactly 10 still lets the comparison go on: 110 blocks against 100 do, 111 against 100
// end it.
constexpr uint32_t kSizeGapBlocks = 10;
constexpr int kMaxReportedDifferences = 10;

// True for a tag object whose subtype is a single bit out of the AnyValues mask. The last test
// rejects combined bits: 4 & 3 is 0 and passes, 6 & 5 is 4 and fails.
bool IsValuesObject(const VorletRecord& r) {
    return r.type == VorletTypes::Tag && (r.subtype & TagSubtypes::AnyValues) != 0 &&
           (r.subtype & (r.subtype - 1)) == 0;
}

// The digest tag's distinct values with the keys of every object carrying each.
std::vector<std::unique_ptr<Value>> DigestValues(Pod& pod) {
    // Without a digest column the list stays empty, which the callers treat as no duplicates.
    std::vector<std::unique_ptr<Value>> values;
    if (TagColumn* digests = pod.GetTag(kDigestTagNumber)) digests->GetValues(&values, true, nullptr, nullptr);
    return values;
}

// The value walk of two sorted value lists; it stops before an 11th difference.
void CompareValueLists(std::string& report, std::vector<std::unique_ptr<Value>>& a,
                       std::vector<std::unique_ptr<Value>>& b) {
    size_t p = 0, q = 0;
    int differences = 0;
    bool stopped = false;
    auto equal = [](Value& x, const Value& y) { return x.Compare(y) == 0; };
    auto note = [&](const std::string& line) {
        // The flag is raised only when an 11th difference turns up, so a walk with exactly 10 ends
        // normally, without the line about stopping.
        if (differences >= kMaxReportedDifferences) {
            stopped = true;
            return false;
        }
        report += line;
        ++differences;
        return true;
    };
    while (p < a.size() && q < b.size()) {
        Value& vp = *a[p];
        Value& vq = *b[q];
        if (equal(vp, vq)) {
            if (vp.RefCount() != vq.RefCount() &&
                !note("\nDifferent Ref Counts for " + vp.ToText(nullptr) + ". " + std::to_string(vp.RefCount()) +
                      " <--> " + std::to_string(vq.RefCount())))
                break;
            ++p;
            ++q;
        } else if (p + 1 < a.size() && equal(*a[p + 1], vq)) {
            if (!note("\nFirst Vorlet missing value " + vp.ToText(nullptr))) break;
            p += 2;
            ++q;
        } else if (q + 1 < b.size() && equal(*b[q + 1], vp)) {
            if (!note("\nSecond Vorlet missing value " + vq.ToText(nullptr))) break;
            q += 2;
            ++p;
        } else {
            // Neither list matches one step ahead, so the two values are noted as one difference
            // and both sides move on.
            if (!note("\nDifferent values. " + vp.ToText(nullptr) + " <--> " + vq.ToText(nullptr))) break;
            ++p;
            ++q;
        }
    }
    // Leftover values are counted only if the walk reached the end of a list. After an early stop
    // the rest was not compared.
    if (stopped) report += "\nStopped at 10 differences...";
    else if (p < a.size()) report += "\nFirst Vorlet has " + std::to_string(a.size() - p) + " extra values.";
    else if (q < b.size()) report += "\nSecond Vorlet has " + std::to_string(b.size() - q) + " extra values.";
}

}  // namespace

// The text goes both into report and into the return value. The early exits replace what was
// gathered so far, while later findings are appended to it.
std::string Pod::CompareVorlets(std::string& report, const VorletRecord& first, const VorletRecord& second) {
    if (first.type != second.type) return report = "The two Vorlets have different types.";
    if (first.subtype != second.subtype) return report = "The two Vorlets have different subtypes.";
    report = "The two Vorlets have the same Type and Subtype.";
    if (first.blockCount == second.blockCount) {
        report += "\nThe two Vorlets have the same size.";
    } else if (first.blockCount > second.blockCount && first.blockCount - second.blockCount > kSizeGapBlocks) {
        return report = "The first Vorlet is bigger by more than 10 blocks.";
    } else if (second.blockCount > first.blockCount && second.blockCount - first.blockCount > kSizeGapBlocks) {
        return report = "The second Vorlet is bigger by more than 10 blocks.";
    } else {
        report += "\nThe two Vorlets have different sizes.";
    }
    if (!IsValuesObject(first)) return report;

    // Opening with the recorded type and subtype yields null if the stored object no longer
    // matches its record; the report then ends with what the records alone could tell.
    std::unique_ptr<Vorlet::Vorlet> a = GetVorlet(first.id, first.type, first.subtype);
    std::unique_ptr<Vorlet::Vorlet> b = GetVorlet(second.id, second.type, second.subtype);
    auto* va = dynamic_cast<Vorlet::ValuesVorlet*>(a.get());
    auto* vb = dynamic_cast<Vorlet::ValuesVorlet*>(b.get());
    if (!va || !vb) return report;
    if (va->TagId() != vb->TagId()) report += "\nThe Tag Vorlets have different Definitions.";
    std::vector<std::unique_ptr<Value>> valuesA, valuesB;
    va->GetValues(valuesA, nullptr);
    vb->GetValues(valuesB, nullptr);
    if (valuesA.size() != valuesB.size()) report += "\nThe Tag Vorlets have different number of values.";
    // The walk compares by position and looks only one value ahead, so both lists must be in the
    // same order first.
    SortValues(valuesA, true, true);
    SortValues(valuesB, true, true);
    CompareValueLists(report, valuesA, valuesB);
    return report;
}

// Keeps one record for each digest and returns how many others it dropped. If keys 5, 7 and 9
// share a digest and are all listed, 5 stays and the result is 2. The survivor is the first in the
// digest's key order, not in the caller's, and the records come back in a new order. With no
// digests at all the list is left as it was.
uint32_t Pod::FindDuplicates(std::vector<VorletRecord>& records) {
    std::vector<std::unique_ptr<Value>> digests = DigestValues(*this);
    if (digests.empty()) return 0;

    std::vector<VorletRecord> kept;
    std::unordered_map<VorletID, size_t> candidates;  // ID -> its first record
    for (size_t i = 0; i < records.size(); ++i) {
        const VorletRecord& r = records[i];
        // Records without blocks or without tags are kept outright and take no part in the
        // matching.
        if (r.blockCount == 0 || r.tagCount == 0) kept.push_back(r);
        else candidates.emplace(r.id, i);
    }
    std::unordered_set<VorletID> placed;  // candidates met under a digest
    uint32_t dropped = 0;
    for (const std::unique_ptr<Value>& digest : digests) {
        bool firstFound = false;
        for (uint64_t key : digest->Keys()) {
            auto it = candidates.find(key);
            if (it == candidates.end() || placed.count(key)) continue;
            VorletRecord stored;
            // A key whose record cannot be fetched is not marked as placed, so the final loop
            // keeps its record.
            if (!GetVorletRecord(key, stored)) continue;
            placed.insert(key);
            if (!firstFound) {
                firstFound = true;
                kept.push_back(records[it->second]);
            } else {
                ++dropped;
            }
        }
    }
    // An object without a digest has nothing to be a duplicate of: it stays.
    for (size_t i = 0; i < records.size(); ++i) {
        const VorletRecord& r = records[i];
        auto it = candidates.find(r.id);
        if (it != candidates.end() && it->second == i && !placed.count(r.id)) kept.push_back(r);
    }
    records.swap(kept);
    return dropped;
}

std::string Pod::DescribeDuplicates(std::string& text, std::vector<VorletRecord>& records, bool includeFirst) {
    std::vector<std::unique_ptr<Value>> digests = DigestValues(*this);
    std::vector<VorletID> ids;
    ids.reserve(records.size());
    for (const VorletRecord& r : records) ids.push_back(r.id);
    // Sorted for the binary search that is made for each key of each digest.
    std::sort(ids.begin(), ids.end());

    std::vector<VorletRecord> found;
    uint64_t count = 0, blocks = 0;
    for (const std::unique_ptr<Value>& digest : digests) {
        // A value carried by at most one object cannot name a duplicate.
        if (digest->RefCount() <= 1) continue;
        bool firstFound = false;
        for (uint64_t key : digest->Keys()) {
            if (!std::binary_search(ids.begin(), ids.end(), key)) continue;
            VorletRecord stored;
            if (!GetVorletRecord(key, stored)) continue;
            if (!firstFound) {
                // The first listed object of a digest counts as the original. It may join the list
                // but never the totals: three equal objects give a count of 2, even when
                // includeFirst puts all three in the list.
                firstFound = true;
                if (includeFirst) found.push_back(stored);
                continue;
            }
            found.push_back(stored);
            ++count;
            blocks += stored.blockCount;
        }
    }
    // The caller's records are replaced by freshly fetched ones, grouped by digest.
    records.swap(found);
    text = "Duplicates found:   " + FormatCount(count) + "\nBlocks duplicated:   " + FormatCount(blocks) +
           "\nBytes duplicated:   " + FormatCount(blocks * kBlockSize);
    return text;
}
