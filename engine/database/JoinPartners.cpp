/*
 * Fetches the values that a join copies from the other side. PartnerValues reads a multi-valued
 * column once per match. For other columns HeldOfRows loads the values into one list and notes,
 * per partner row, which entry it holds; PartnerValues then counts the uses of each entry and
 * hands the values out in match order. Slots from one SortedKeySet tie the two steps together, so
 * both must use the same set.
 */
#include "engine/database/JoinPartners.h"

#include <algorithm>
#include <utility>

#include "engine/objects/SortedKeySet.h"
#include "engine/objects/TagVorlets.h"

namespace Database {

namespace {

// Marks a partner row without a value in heldAt and a match without one in from.
constexpr uint32_t kNoValue = 0xFFFFFFFFu;

// held[i] for each partner row, by its slot among the partners (kNoValue: none).
std::vector<uint32_t> HeldOfRows(TagColumn* source, const std::vector<uint64_t>& partners, const SortedKeySet& rows,
                                 PartnerRead read, std::vector<std::unique_ptr<Value>>* held) {
    std::vector<uint32_t> heldAt(rows.SlotCount(), kNoValue);
    if (read == PartnerRead::ValuesWithRows) {
        // The call gets a copy, so partners stays unchanged.
        std::vector<uint64_t> keys = partners;
        source->GetValues(held, true, &keys, nullptr);
        for (uint32_t i = 0; i < held->size(); ++i) {
            for (uint64_t key : (*held)[i]->Keys()) {
                const size_t slot = rows.Slot(key);
                // Rows outside the partners are skipped. If two values list the same row, the
                // earlier one keeps it.
                if (slot != SortedKeySet::kNone && heldAt[slot] == kNoValue) heldAt[slot] = i;
            }
            (*held)[i]->MutableKeys().clear();
        }
        return heldAt;
    }
    // One link per row, as the values' key lists would have it.
    std::vector<Vorlet::KeyLocator> links = source->LinksOfRows(partners);
    // Rows that share a value share its locator, so each value is loaded once. Links (5, 40), (7,
    // 12) and (9, 40) give locators 12 and 40; rows 5 and 9 then hold entry 1 and row 7 entry 0.
    std::vector<uint64_t> locators;
    locators.reserve(links.size());
    for (const Vorlet::KeyLocator& l : links) locators.push_back(l.second);
    std::sort(locators.begin(), locators.end());
    locators.erase(std::unique(locators.begin(), locators.end()), locators.end());
    // Entry i belongs to locators[i]. An entry that gets no value stays null, and its rows are
    // left at kNoValue below.
    held->resize(locators.size());
    Vorlet::ValuesVorlet* values = source->Values();
    for (size_t i = 0; i < locators.size(); ++i)
        if (values) (*held)[i] = values->GetValue(locators[i]);
    for (const Vorlet::KeyLocator& l : links) {
        const size_t slot = rows.Slot(l.first);
        if (slot == SortedKeySet::kNone || heldAt[slot] != kNoValue) continue;
        // The search always hits, because locators was built from these same links.
        const size_t i = static_cast<size_t>(std::lower_bound(locators.begin(), locators.end(), l.second) - locators.begin());
        if ((*held)[i]) heldAt[slot] = static_cast<uint32_t>(i);
    }
    return heldAt;
}

}  // namespace

std::vector<std::unique_ptr<Value>> PartnerValues(TagColumn* source, const std::vector<uint64_t>& partners,
                                                  const std::vector<PartnerRows>& matches, PartnerRead read) {
    std::vector<std::unique_ptr<Value>> out;
    out.reserve(matches.size());
    // Replaces whatever keys the value had with the rows here, so each result needs a Value of its
    // own.
    auto give = [&out](std::unique_ptr<Value> v, const std::vector<uint64_t>& rows) {
        v->MutableKeys() = rows;
        v->SetRefCount(static_cast<uint32_t>(rows.size()));
        out.push_back(std::move(v));
    };
    if (!source || partners.empty()) return out;
    if (source->IsMultiValued()) {
        for (const PartnerRows& m : matches)
            if (std::unique_ptr<Value> v = source->GetValue(m.partner)) give(std::move(v), *m.rowsHere);
        return out;
    }
    // Each partner row finds its value through its slot among the partners, without
    // sorting the rows.
    const SortedKeySet rows(partners);
    std::vector<std::unique_ptr<Value>> held;
    const std::vector<uint32_t> heldAt = HeldOfRows(source, partners, rows, read, &held);
    // The last match of a value takes it; the ones before take copies.
    std::vector<uint32_t> uses(held.size(), 0);
    // The uses must be fully counted before the first value is given away, hence two passes over
    // the matches.
    std::vector<uint32_t> from(matches.size(), kNoValue);
    for (size_t m = 0; m < matches.size(); ++m) {
        const size_t slot = rows.Slot(matches[m].partner);
        if (slot == SortedKeySet::kNone || heldAt[slot] == kNoValue) continue;
        from[m] = heldAt[slot];
        ++uses[from[m]];
    }
    for (size_t m = 0; m < matches.size(); ++m) {
        const uint32_t i = from[m];
        if (i == kNoValue) continue;
        // With three matches on one value, uses runs 3, 2, 1: the first two get copies and the
        // third takes the original. The entry is null afterwards, but no later match reads it.
        give(--uses[i] == 0 ? std::move(held[i]) : std::make_unique<Value>(*held[i]), *matches[m].rowsHere);
    }
    return out;
}

}  // namespace Database
