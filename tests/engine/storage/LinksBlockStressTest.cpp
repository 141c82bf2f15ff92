// Key lookups read links blocks without their mutex while writers shift, empty and reuse
// the same blocks. A key that stays linked throughout must be found every time, with its
// own locator: never missed, never paired with a neighbour's locator.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "ValueBlocksSupport.h"

namespace LinksBlockStressTestFile {
namespace {

using namespace Vorlet;

namespace {

// Every key links to a locator that names it, so a locator read beside the wrong key shows.
uint64_t LocatorOf(uint64_t key) {
    return MakeLocator(static_cast<uint32_t>(key), 0, 0, 1);
}

struct Misses {
    std::atomic<uint64_t> missed{0};
    std::atomic<uint64_t> wrong{0};
    std::atomic<uint64_t> lookups{0};
};

// Runs write(writer, round) on each writer thread for rounds rounds while every reader
// thread repeats read() (which counts its own lookups) until the writers are done.
template <typename Write, typename Read>
void RunAgainstWriters(int writers, int rounds, int readers, Write write, Read read) {
    std::atomic<int> writing{writers};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 0; round < rounds; ++round) write(w, round);
            --writing;
        });
    }
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            do {
                read(r);
            } while (writing.load() > 0);
        });
    }
    for (std::thread& t : threads) t.join();
}

}  // namespace

// One block: stable keys every fourth key, writers inserting and removing the keys between
// them in random order, so that every insert and removal moves stable links by a slot.
TEST(LinksLockFreeReads, BlockLookupsNeverSeeAShiftedOrTornLink) {
    std::vector<uint8_t> bytes(kBlockSize, 0);
    LinksBlock block(1, bytes.data(), 1, 1);
    std::vector<uint64_t> stable;
    for (uint64_t k = 4; k <= 4 * 60; k += 4) {
        uint64_t locator = LocatorOf(k);
        ASSERT_TRUE(block.AddLink(k, &locator));
        stable.push_back(k);
    }
    // Writer w owns the keys 4i + w + 1: three writers, 180 keys, 240 links at most.
    constexpr int kWriters = 3, kReaders = 3, kRounds = 150;
    Misses m;
    RunAgainstWriters(
        kWriters, kRounds, kReaders,
        [&](int w, int round) {
            std::vector<uint64_t> own;
            for (uint64_t k = static_cast<uint64_t>(w) + 1; k < 4 * 60; k += 4) own.push_back(k);
            std::mt19937 rng(static_cast<uint32_t>(w * 1000 + round));
            std::shuffle(own.begin(), own.end(), rng);
            for (uint64_t k : own) {
                uint64_t locator = LocatorOf(k);
                ASSERT_TRUE(block.AddLink(k, &locator)) << k;
            }
            std::shuffle(own.begin(), own.end(), rng);
            std::vector<LocatorCount> removed;
            for (size_t i = 0; i < own.size(); ++i) {
                uint64_t locator = LocatorOf(own[i]);
                if (i % 2 == 0) {
                    ASSERT_TRUE(block.RemoveLink(own[i], &locator)) << own[i];
                } else {
                    ASSERT_EQ(block.RemoveKey(own[i], removed), 1u) << own[i];
                }
            }
        },
        [&](int) {
            for (uint64_t k : stable) {
                uint64_t locator = 0;
                if (!block.FindValue(k, &locator))
                    ++m.missed;
                else if (locator != LocatorOf(k))
                    ++m.wrong;
                ++m.lookups;
            }
        });
    EXPECT_EQ(m.missed.load(), 0u) << "of " << m.lookups.load() << " lookups";
    EXPECT_EQ(m.wrong.load(), 0u) << "of " << m.lookups.load() << " lookups";
    EXPECT_EQ(block.StoredCount(), stable.size());
    for (size_t i = 0; i < stable.size(); ++i) {
        EXPECT_EQ(block.KeyAt(static_cast<uint16_t>(i)), stable[i]);
        EXPECT_EQ(block.LocatorAt(static_cast<uint16_t>(i)), LocatorOf(stable[i]));
    }
}

// A whole links object in one chain: blocks half full of stable keys take the writers'
// keys and shift, blocks holding only writers' keys are emptied, zeroed and taken again,
// while FindValuesForKeys and FindValue look the stable keys up through current blocks
// and chain walks.
TEST(LinksLockFreeReads, ScansFindEveryStableKeyWithItsLocatorWhileBlocksChange) {
    LinksObject o(1, 1);
    constexpr uint64_t kStable = 1200, kStep = 16;
    std::vector<uint64_t> stable;
    // Fillers between the stable keys are added with them and then removed, leaving every
    // block with room, so writers' links land among stable ones in more than one block.
    for (uint64_t i = 1; i <= kStable; ++i) {
        uint64_t locator = LocatorOf(i * kStep), filler = LocatorOf(i * kStep + 8);
        ASSERT_TRUE(o.manager->AddLink(i * kStep, &locator));
        ASSERT_TRUE(o.manager->AddLink(i * kStep + 8, &filler));
        stable.push_back(i * kStep);
    }
    for (uint64_t i = 1; i <= kStable; ++i) {
        uint64_t filler = LocatorOf(i * kStep + 8);
        ASSERT_TRUE(o.manager->RemoveLink(i * kStep + 8, &filler));
    }
    constexpr int kWriters = 3, kReaders = 3, kRounds = 40;
    constexpr uint64_t kOwnKeys = 400;
    Misses m;
    RunAgainstWriters(
        kWriters, kRounds, kReaders,
        [&](int w, int round) {
            // Writer w owns the keys i * kStep + w + 1, between the stable ones.
            std::mt19937 rng(static_cast<uint32_t>(w * 7919 + round));
            std::vector<uint64_t> own;
            for (uint64_t i = 0; i < kOwnKeys; ++i)
                own.push_back((1 + rng() % kStable) * kStep + w + 1);
            std::sort(own.begin(), own.end());
            own.erase(std::unique(own.begin(), own.end()), own.end());
            std::shuffle(own.begin(), own.end(), rng);
            for (uint64_t k : own) {
                uint64_t locator = LocatorOf(k);
                ASSERT_TRUE(o.manager->AddLink(k, &locator)) << k;
            }
            std::shuffle(own.begin(), own.end(), rng);
            std::vector<LocatorCount> removed;
            for (size_t i = 0; i < own.size(); ++i) {
                uint64_t locator = LocatorOf(own[i]);
                if (i % 2 == 0) {
                    ASSERT_TRUE(o.manager->RemoveLink(own[i], &locator)) << own[i];
                } else {
                    ASSERT_EQ(o.manager->RemoveKey(own[i], removed), 1u) << own[i];
                }
            }
        },
        [&](int r) {
            std::vector<KeyLocator> pairs;
            o.manager->FindValuesForKeys(stable, pairs, false, 2);
            std::vector<bool> seen(stable.size(), false);
            for (const KeyLocator& p : pairs) {
                if (p.second != LocatorOf(p.first)) ++m.wrong;
                if (p.first % kStep == 0 && p.first / kStep - 1 < seen.size())
                    seen[p.first / kStep - 1] = true;
            }
            m.missed += static_cast<uint64_t>(std::count(seen.begin(), seen.end(), false));
            m.lookups += stable.size();
            for (size_t i = static_cast<size_t>(r); i < stable.size(); i += 5) {
                uint64_t locator = 0;
                if (!o.manager->FindValue(stable[i], &locator))
                    ++m.missed;
                else if (locator != LocatorOf(stable[i]))
                    ++m.wrong;
                ++m.lookups;
            }
        });
    EXPECT_EQ(m.missed.load(), 0u) << "of " << m.lookups.load() << " lookups";
    EXPECT_EQ(m.wrong.load(), 0u) << "of " << m.lookups.load() << " lookups";
    EXPECT_EQ(o.manager->entryCount.load(), static_cast<int32_t>(kStable));
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
}

}  // namespace
}  // namespace LinksBlockStressTestFile
