#pragma once
// Hash tables of the bulk column readers: key -> row and value locator -> ordinal. Not
// thread-safe; each reader builds its own (RowsOfKeys may be read by many once built).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/platform/Cpu.h"

// The place of each key in a list of row keys: an array over the keys' range when they are
// dense, else an open-addressing table. Exports and row copies find a link's row in O(1).
class RowsOfKeys {
public:
    static constexpr uint32_t kNone = ~uint32_t{0};
    // False when a key stands twice (callers then take their general path).
    bool Build(const std::vector<uint64_t>& keys);
    uint32_t RowOf(uint64_t key) const {
        if (!dense_.empty()) return key >= base_ && key - base_ < dense_.size() ? dense_[key - base_] : kNone;
        if (slots_.empty()) return kNone;
        for (size_t at = Hash(key) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at].row == kNone) return kNone;
            if (slots_[at].key == key) return slots_[at].row;
        }
    }
    uint32_t RowCount() const { return rows_; }

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t row = kNone;
    };
    static uint64_t Hash(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> 17; }

    uint32_t rows_ = 0;
    uint64_t base_ = 0;
    std::vector<uint32_t> dense_;
    std::vector<Slot> slots_;
};

// Value locator -> ordinal (0, 1, 2, ... in the order first met), by open addressing;
// locator 0 names no value and is never found.
class LocatorOrdinals {
public:
    explicit LocatorOrdinals(size_t expected) {
        size_t size = 64;
        while (size < expected * 2) size *= 2;
        slots_.assign(size, Slot{});
    }
    // The ordinal given to locator, if any.
    bool Lookup(uint64_t locator, uint32_t* ordinal) const {
        for (size_t at = Hash(locator) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[at];
            if (s.locator == locator && locator != 0) {
                *ordinal = s.ordinal;
                return true;
            }
            if (s.locator == 0) return false;
        }
    }
    // Starts loading the slot where the search for locator begins: a caller going through
    // many locators asks a few ahead, so the table's misses overlap.
    void Prefetch(uint64_t locator) const { Platform::Prefetch(&slots_[Hash(locator) & (slots_.size() - 1)]); }
    // The ordinal of locator; *fresh when it was given now (the next one in turn).
    uint32_t Find(uint64_t locator, bool* fresh) {
        *fresh = false;
        for (size_t at = Hash(locator) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[at];
            if (s.locator == locator) return s.ordinal;
            if (s.locator != 0) continue;
            if ((count_ + 1) * 2 > slots_.size()) {
                Grow();
                return Find(locator, fresh);
            }
            s = Slot{locator, count_++};
            *fresh = true;
            return s.ordinal;
        }
    }

private:
    struct Slot {
        uint64_t locator = 0;
        uint32_t ordinal = 0;
    };
    static uint64_t Hash(uint64_t l) { return (l * 0x9E3779B97F4A7C15ull) >> 19; }
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, Slot{});
        for (const Slot& s : old) {
            if (s.locator == 0) continue;
            for (size_t at = Hash(s.locator) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
                if (slots_[at].locator == 0) {
                    slots_[at] = s;
                    break;
                }
            }
        }
    }

    std::vector<Slot> slots_;
    uint32_t count_ = 0;
};

