#pragma once
// A Bloom filter of the index keys one chain of a values object holds: it may answer yes
// for a key the chain lacks, never no for one it holds. Each key sets six bits of one
// 512-bit line, so a test costs one line from memory per segment. About 12 bits per key at
// its fullest (under 2% false yes), which is what lets a bulk add pass over a new value
// without the value index (~30 bytes per value). A filter grows by segments, each as large
// as the keys before it. Not thread-safe: its chain's mutex guards it.

#include <cstdint>
#include <memory>
#include <vector>

namespace Vorlet {

class ChainFilter {
public:
    bool Built() const { return !segments_.empty(); }
    // Whether the newest segment took more keys than it was sized for: the owner rebuilds
    // the filter or extends it then.
    bool Crowded() const { return !segments_.empty() && newestKeys_ > segments_.back().Capacity(); }
    uint64_t Keys() const { return keys_; }
    bool MayHold(uint64_t key) const {
        const uint64_t h = Mix(key);
        for (const Segment& s : segments_)
            if (s.MayHold(h)) return true;
        return false;
    }
    void Add(uint64_t key) {
        segments_.back().Add(Mix(key));
        ++keys_;
        ++newestKeys_;
    }
    // One empty segment, with room for about twice keys before it is crowded.
    void Reset(uint64_t keys) {
        segments_.clear();
        keys_ = 0;
        AddSegment(2 * keys);
    }
    // A new segment for the keys to come, as large as the keys so far: the keys already in
    // stay where they are, so nothing is read again, at a line more per test.
    void Extend() { AddSegment(keys_); }
    // Unbuilt: the owner builds it again from the chain at its next use.
    void Drop() {
        segments_.clear();
        keys_ = 0;
        newestKeys_ = 0;
    }

private:
    static constexpr uint32_t kLineWords = 8;
    static constexpr uint32_t kKeysPerLine = 42;  // ~12 bits per key

    struct Segment {
        std::unique_ptr<uint64_t[]> words;
        uint32_t lines = 0;  // a power of two

        uint64_t Capacity() const { return uint64_t{lines} * kKeysPerLine; }
        bool MayHold(uint64_t h) const {
            const uint64_t* line = words.get() + (h & (lines - 1)) * kLineWords;
            uint64_t bits = Positions(h);
            for (int i = 0; i < 6; ++i, bits >>= 9) {
                const uint32_t at = static_cast<uint32_t>(bits) & 511;
                if (!(line[at >> 6] >> (at & 63) & 1)) return false;
            }
            return true;
        }
        void Add(uint64_t h) {
            uint64_t* line = words.get() + (h & (lines - 1)) * kLineWords;
            uint64_t bits = Positions(h);
            for (int i = 0; i < 6; ++i, bits >>= 9) {
                const uint32_t at = static_cast<uint32_t>(bits) & 511;
                line[at >> 6] |= uint64_t{1} << (at & 63);
            }
        }
    };

    void AddSegment(uint64_t keys) {
        uint64_t lines = 1;
        while (lines * kKeysPerLine < keys) lines *= 2;
        Segment s;
        s.lines = static_cast<uint32_t>(lines);
        s.words.reset(new uint64_t[lines * kLineWords]());
        segments_.push_back(std::move(s));
        newestKeys_ = 0;
    }
    // Index keys of numbers are their raw bits: spread them over the whole word.
    static uint64_t Mix(uint64_t key) {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        key *= 0xC4CEB9FE1A85EC53ull;
        return key ^ key >> 33;
    }
    // Six 9-bit bit positions within the line, independent of the line's number (the low bits).
    static uint64_t Positions(uint64_t h) { return (h * 0x9E3779B97F4A7C15ull) >> 10; }

    std::vector<Segment> segments_;  // adds go to the last
    uint64_t keys_ = 0;
    uint64_t newestKeys_ = 0;
};

}  // namespace Vorlet
