/*
 * Stores mapping records in a power-of-two table with linear probing. Both ways of adding grow the
 * table before they pick a slot, so a free slot remains and probe runs end. Lookup follows the
 * same run and reports a used slot whose key is 0 as ambiguous.
 */
#include "engine/objects/MappingIndex.h"

namespace {
constexpr unsigned kInitialBits = 10;
}

size_t MappingIndex::SlotOf(uint32_t value) const {
    const size_t mask = slots_.size() - 1;
    // Multiplicative hashing spreads clustered numbers (document numbers count up).
    size_t at = static_cast<size_t>((uint64_t{value} * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
    while (slots_[at].value != 0 && slots_[at].value != value) at = (at + 1) & mask;
    return at;
}

void MappingIndex::GrowIfNeeded() {
    // Must run before SlotOf, which needs a non-empty table. With 1024 slots, 716 records fit
    // (7160 <= 7168); adding one more doubles the table to 2048.
    if (!slots_.empty() && (used_ + 1) * 10 <= slots_.size() * 7) return;
    std::vector<Vorlet::MappingRecord> old;
    old.swap(slots_);
    bits_ = old.empty() ? kInitialBits : bits_ + 1;
    slots_.assign(size_t{1} << bits_, Vorlet::MappingRecord());
    // Slots depend on bits_, so records are placed anew; ambiguous ones keep their key 0.
    for (const Vorlet::MappingRecord& m : old) {
        if (m.value != 0) slots_[SlotOf(m.value)] = m;
    }
}

void MappingIndex::AddFirst(const Vorlet::MappingRecord& mapping) {
    if (mapping.value == 0) return;
    GrowIfNeeded();
    Vorlet::MappingRecord& slot = slots_[SlotOf(mapping.value)];
    if (slot.value != 0) return;
    slot = mapping;
    slot.reserved = 0;
    ++used_;
}

void MappingIndex::AddLater(const Vorlet::MappingRecord& mapping) {
    if (mapping.value == 0) return;
    GrowIfNeeded();
    Vorlet::MappingRecord& slot = slots_[SlotOf(mapping.value)];
    if (slot.value != 0) {
        slot.key = 0;
        return;
    }
    slot = mapping;
    slot.reserved = 0;
    ++used_;
}

MappingIndex::Lookup MappingIndex::Find(uint32_t value, Vorlet::MappingRecord* out) const {
    if (value == 0 || slots_.empty()) return Lookup::Missing;
    const Vorlet::MappingRecord& slot = slots_[SlotOf(value)];
    if (slot.value == 0) return Lookup::Missing;
    if (slot.key == 0) return Lookup::Ambiguous;
    if (out) *out = slot;
    return Lookup::Found;
}
