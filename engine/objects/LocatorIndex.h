#pragma once
// The position of each value in a list read from a values object, found by its locator:
// reads that group a million links under their values look each link up here instead of
// sorting the links by locator.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/Value.h"

class LocatorIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit LocatorIndex(const std::vector<std::unique_ptr<Value>>& values) {
        size_t capacity = 16;
        while (capacity < values.size() * 2) capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, Slot{0, kNone});
        for (uint32_t i = 0; i < values.size(); ++i) {
            const uint64_t locator = values[i]->Locator();
            size_t at = Home(locator);
            while (slots_[at].position != kNone && slots_[at].locator != locator) at = (at + 1) & mask_;
            if (slots_[at].position == kNone) slots_[at] = {locator, i};
        }
    }

    // Thread-safe: the table is not changed after construction.
    uint32_t Find(uint64_t locator) const {
        for (size_t at = Home(locator);; at = (at + 1) & mask_) {
            const Slot& s = slots_[at];
            if (s.position == kNone) return kNone;
            if (s.locator == locator) return s.position;
        }
    }

private:
    struct Slot {
        uint64_t locator;
        uint32_t position;
    };
    // Locators differ mostly in their low (entry) and high (block) bits: a multiplicative
    // mix spreads both over the table.
    size_t Home(uint64_t locator) const {
        return static_cast<size_t>((locator * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
};
