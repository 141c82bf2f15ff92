/*
 * Tests the block lists that spread their entries over hashed buckets, where a bucket is a chain
 * of blocks: key, record, menu and mapping lists, plus the collection block read on its own.
 * ListObject puts a manager on top of an in-memory block owner whose factory makes the matching
 * block type. The tests add through the manager, then check its counts, collect a bucket's chain
 * and read the raw block bytes. The bulk add of keys is held against adding them singly, byte by
 * byte. Some tests overwrite stored bytes to see how damage is reported, repaired or read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/CollectionBlock.h"
#include "engine/storage/KeyListBlockManager.h"
#include "engine/storage/MapperBlockManager.h"
#include "engine/storage/MenuBlockManager.h"
#include "engine/storage/RecordListBlockManager.h"
#include "support/MemoryBlockOwner.h"

namespace ListBlocksTestFile {
namespace {

using namespace Vorlet;

namespace {

// Pairs one manager type with the block type its owner has to build. Tests cast blocks from a
// chain straight to Block, which holds because the factory makes no other type.
template <typename Manager, typename Block>
struct ListObject {
    // The two hash sizes set the number of buckets. A list hashed by key alone uses hash1; the
    // mapping list also takes hash2, which gives hash1 * hash2 cells.
    explicit ListObject(uint8_t hash1 = 16, uint8_t hash2 = 16)
        : owner(
              [](MemoryBlockOwner& o, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<VorletBlock> {
                  // Without data there is nothing to build a block over, so the owner gets a null
                  // block.
                  if (!data) return nullptr;
                  // The choice has to be made at compile time: the two kinds of block take
                  // different constructor arguments, and the branch not taken is never
                  // instantiated.
                  if constexpr (std::is_same_v<Block, MappingBlock>) return std::make_unique<Block>(index, data, o.Hash1(), o.Hash2());
                  else return std::make_unique<Block>(index, data, o.Hash1());
              },
              hash1, hash2) {
        BlockManagerSpec spec;
        spec.owner = &owner;
        manager = std::make_unique<Manager>(spec);
    }
    // Declared before the manager, which works through a pointer to it. Members are destroyed in
    // reverse order, so the manager goes first and the pointer stays valid for its whole life.
    MemoryBlockOwner owner;
    std::unique_ptr<Manager> manager;

    // Gives direct access to the first block of bucket 0, past the manager, so that a test can
    // call the block itself or damage its bytes. Null when the bucket has no block yet.
    StructuredBlock* FirstOfBucket0() {
        std::vector<StructuredBlock*> chain;
        manager->CollectChainBlocks(0, chain);
        return chain.empty() ? nullptr : chain[0];
    }
};

using KeyList = ListObject<KeyListBlockManager, KeyListBlock>;
using RecordList = ListObject<RecordListBlockManager, RecordListBlock>;
using Menu = ListObject<MenuBlockManager, MenuBlock>;
using Mapper = ListObject<MapperBlockManager, MappingBlock>;

// Sets just the ID at byte 0, the type at byte 12 and the subtype at byte 14; the other bytes stay
// as MemberRecord leaves them.
MemberRecord Record(uint64_t id, uint16_t type = 0x10, uint16_t subtype = 4) {
    MemberRecord r;
    StoreU64(r.bytes.data(), 0, id);
    StoreU16(r.bytes.data(), 12, type);
    StoreU16(r.bytes.data(), 14, subtype);
    return r;
}

// The text is copied without its terminator and without a length check, so it has to fit between
// the text offset and byte 125.
MenuItem Item(uint64_t id, uint16_t type, const char* text) {
    MenuItem item;
    StoreU64(item.bytes.data(), 0, id);
    StoreU16(item.bytes.data(), 12, type);
    item.bytes[MenuItem::kFlagOffset] = 1;
    std::memcpy(item.bytes.data() + MenuItem::kTextOffset, text, std::strlen(text));
    // A value that must not survive storing: the menu test expects this byte to read 0 in the
    // block.
    item.bytes[125] = 0xEE;
    return item;
}

}  // namespace

TEST(KeyListBlocks, BucketsLayoutAndSpill) {
    KeyList o(16);
    // 35 % 16 = 3, so the key goes to bucket 3. 51 % 16 is 3 as well, so the later lookup of 51
    // reaches the same block and must be turned down by comparing keys.
    ASSERT_TRUE(o.manager->AddKey(35));
    std::vector<StructuredBlock*> bucket;
    o.manager->CollectChainBlocks(3, bucket);
    ASSERT_EQ(bucket.size(), 1u);
    const uint8_t* d = bucket[0]->data;
    EXPECT_EQ(LoadU16(d, 0), 0xACDB);
    EXPECT_EQ(d[7], 3);
    EXPECT_EQ(d[8], 0);
    EXPECT_EQ(d[9], 8);
    EXPECT_TRUE(o.manager->ContainsKey(35));
    EXPECT_FALSE(o.manager->ContainsKey(51));
    EXPECT_FALSE(o.manager->AddKey(0));

    // Bucket 0 of a one-bucket list: 509 keys fill a block, the 510th takes a new one.
    KeyList one(1);
    std::vector<uint64_t> keys;
    for (uint64_t k = 1; k <= 510; ++k) keys.push_back(k);
    EXPECT_EQ(one.manager->AddKeys(keys), 510u);
    EXPECT_EQ(one.manager->AllBlocksSize(), 2u);
    // The first block is full with 509 keys; the second holds a single key and does not count.
    EXPECT_EQ(one.manager->fullCount.load(), 1);
    EXPECT_EQ(one.manager->AddKeys({5, 0, 600}), 1u);  // 5 already there, 0 skipped
    EXPECT_EQ(one.manager->entryCount.load(), 511);
    std::vector<uint64_t> all;
    one.manager->GetAllKeys(all);
    EXPECT_EQ(all.size(), 511u);
}

TEST(KeyListBlocks, KeyHeldByAFullOrUntriedBlockIsNotStoredAgain) {
    KeyList o(1);
    for (uint64_t k = 2; k <= 1018; k += 2) ASSERT_TRUE(o.manager->AddKey(k));  // 509: full
    ASSERT_TRUE(o.manager->AddKey(5000));                                     // second block
    const int32_t before = o.manager->entryCount.load();
    // The second block has room and does not hold 100, so the add has to look into the full block
    // before storing. It returns true for a key already held: the result says that the key is in
    // the list, and the unchanged count that nothing was stored.
    EXPECT_TRUE(o.manager->AddKey(100));  // held by the full first block
    EXPECT_EQ(o.manager->entryCount.load(), before);
    std::vector<uint64_t> all;
    o.manager->GetAllKeys(all);
    EXPECT_EQ(std::count(all.begin(), all.end(), 100u), 1);
    ASSERT_TRUE(o.manager->RemoveKey(100));
    EXPECT_FALSE(o.manager->ContainsKey(100));
    // The second removal fails, which shows that no other copy was left behind in the chain.
    EXPECT_FALSE(o.manager->RemoveKey(100));

    // Threads adding the same keys into one bucket store each once.
    KeyList shared(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            // With two buckets the even keys all go to bucket 0, so six threads compete for one
            // chain. 3000 keys need six blocks of 509, so the chain also grows while they race.
            for (uint64_t k = 1; k <= 3000; ++k) shared.manager->AddKey(k * 2);
        });
    for (auto& t : threads) t.join();
    std::vector<uint64_t> keys;
    shared.manager->GetAllKeys(keys);
    // Sorting brings equal keys together, as adjacent_find compares neighbours only.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys.size(), 3000u);
    EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end()) == keys.end());
    EXPECT_EQ(shared.manager->entryCount.load(), 3000);
}

// The bulk add of new keys against AddKey one key at a time in the same order: the same
// answers, counts and blocks, chain by chain and in chain order.
enum class NewKeys { Ascending, BetweenHeldKeys, Descending, RepeatsAndZero, RandomOverHeld };

// One row of the comparison: the name becomes part of the test's name, and hash1 is the number of
// buckets in both lists.
struct NewKeysCase {
    const char* name;
    uint8_t hash1;
    NewKeys keys;
};

// Keys put into both lists before the compared add: the 2000 odd keys up to 3999, or the 3000
// multiples of 10 up to 30000. The other kinds start from empty lists.
std::vector<uint64_t> HeldBefore(NewKeys kind) {
    std::vector<uint64_t> held;
    if (kind == NewKeys::BetweenHeldKeys)
        for (uint64_t k = 1; k <= 4000; k += 2) held.push_back(k);
    if (kind == NewKeys::RandomOverHeld)
        for (uint64_t k = 10; k <= 30000; k += 10) held.push_back(k);
    return held;
}

// The generator has a fixed seed, so a kind yields the same keys in the same order on every run.
std::vector<uint64_t> MakeNewKeys(NewKeys kind) {
    std::vector<uint64_t> keys;
    std::mt19937_64 rng(11);
    switch (kind) {
        case NewKeys::Ascending:
            for (uint64_t k = 1; k <= 3000; ++k) keys.push_back(k);
            break;
        case NewKeys::BetweenHeldKeys:
            // The odd keys are already held, so the 2000 even ones are new and must be slotted in
            // between them.
            for (uint64_t k = 1; k <= 4000; ++k) keys.push_back(k);
            break;
        case NewKeys::Descending:
            // Every key lands inside full blocks' ranges.
            for (uint64_t k = 2500; k >= 1; --k) keys.push_back(k);
            break;
        case NewKeys::RepeatsAndZero:
            // Mixes zeros with repeats: k = 1 and k = 701 both give key 2, while k = 0, 13, 26 and
            // so on give the refused key 0.
            for (uint64_t k = 0; k < 2000; ++k) keys.push_back(k % 13 == 0 ? 0 : 1 + k % 700);
            break;
        case NewKeys::RandomOverHeld:
            for (int i = 0; i < 4000; ++i) keys.push_back(1 + rng() % 30000);
            break;
    }
    return keys;
}

// Copies the blocks of every bucket in chain order and closes each chain with an empty vector.
// Blocks A and B in bucket 0 of two give {A, B, {}, {}}; one in each bucket gives {A, {}, B, {}}.
// Without the marker the two layouts would compare equal.
std::vector<std::vector<uint8_t>> ChainBytes(KeyList& o, uint8_t buckets) {
    std::vector<std::vector<uint8_t>> out;
    for (uint16_t b = 0; b < buckets; ++b) {
        std::vector<StructuredBlock*> chain;
        o.manager->CollectChainBlocks(b, chain);
        for (StructuredBlock* block : chain) out.emplace_back(block->data, block->data + kBlockSize);
        out.emplace_back();  // the end of a chain
    }
    return out;
}

class KeyListNewKeys : public ::testing::TestWithParam<NewKeysCase> {};

TEST_P(KeyListNewKeys, MatchesOneKeyAtATime) {
    const NewKeysCase& c = GetParam();
    KeyList single(c.hash1), bulk(c.hash1);
    for (uint64_t k : HeldBefore(c.keys)) {
        ASSERT_TRUE(single.manager->AddKey(k));
        ASSERT_TRUE(bulk.manager->AddKey(k));
    }
    const std::vector<uint64_t> keys = MakeNewKeys(c.keys);
    std::vector<uint8_t> expected;
    uint32_t expectedCount = 0;
    for (uint64_t k : keys) {
        // Declared inside the loop so that the answer for one key cannot carry over to the next.
        bool stored = false;
        // AddKey also returns true for a key that is already there, so its result alone would
        // count repeats. The key counts as new only when the flag is set too.
        expected.push_back(single.manager->AddKey(k, &stored) && stored ? 1 : 0);
        expectedCount += expected.back();
    }
    std::vector<uint8_t> stored;
    // The bulk add returns how many keys it stored and fills one byte per input key, in input
    // order, with 0 for a zero key, a repeat or a key already held.
    EXPECT_EQ(bulk.manager->AddNewKeys(keys, &stored), expectedCount);
    EXPECT_EQ(stored, expected);
    // Equal bytes mean the same keys in the same blocks at the same places, which is stricter than
    // holding the same set of keys.
    EXPECT_EQ(ChainBytes(bulk, c.hash1), ChainBytes(single, c.hash1));
    EXPECT_EQ(bulk.manager->entryCount.load(), single.manager->entryCount.load());
    EXPECT_EQ(bulk.manager->fullCount.load(), single.manager->fullCount.load());
    IntegrityReport report;
    uint32_t removed = 0;
    EXPECT_TRUE(bulk.manager->CheckIntegrity(&report, &removed));
    EXPECT_EQ(removed, 0u);
}

// The bucket counts differ so that chains of several lengths are compared; the one-bucket case
// puts 2500 keys into a single chain of at least five blocks. The last argument names the cases,
// and those names must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, KeyListNewKeys,
                         ::testing::Values(NewKeysCase{"Ascending", 4, NewKeys::Ascending},
                                           NewKeysCase{"BetweenHeldKeys", 3, NewKeys::BetweenHeldKeys},
                                           NewKeysCase{"Descending", 1, NewKeys::Descending},
                                           NewKeysCase{"RepeatsAndZero", 5, NewKeys::RepeatsAndZero},
                                           NewKeysCase{"RandomOverHeld", 7, NewKeys::RandomOverHeld}),
                         [](const ::testing::TestParamInfo<NewKeysCase>& info) { return std::string(info.param.name); });

TEST(KeyListBlocks, CheckReportsAndRepairsZeroDuplicateAndUnsortedKeys) {
    KeyList o(1);
    for (uint64_t k : {5, 6, 7, 8, 9}) ASSERT_TRUE(o.manager->AddKey(k));
    auto* block = static_cast<KeyListBlock*>(o.FirstOfBucket0());
    // Overwrites the five keys behind the block's back and leaves its count at 5: a zero in slot
    // 1, a second 7 in slot 3, and a 6 after 7. Only the 6 counts as unsorted; the zero is
    // reported as a zero key instead.
    const uint64_t stored[] = {5, 0, 7, 7, 6};
    for (int i = 0; i < 5; ++i) StoreU64(block->Entries(), i * 8, stored[i]);

    IntegrityReport check;
    uint32_t removed = 0;
    EXPECT_FALSE(o.manager->CheckIntegrity(&check, &removed));
    EXPECT_NE(check.text.find("Zero key in KeyList block found at slot 1 of 5"), std::string::npos) << check.text;
    EXPECT_NE(check.text.find("Duplicate key in KeyList block found"), std::string::npos);
    EXPECT_NE(check.text.find("1 unsorted keys in KeyList block found"), std::string::npos);
    // Without the repair switch the check reports but takes nothing out.
    EXPECT_EQ(removed, 0u);

    IntegrityReport repair;
    repair.repair = 1;
    EXPECT_TRUE(o.manager->CheckIntegrity(&repair, &removed)) << repair.text;
    // The zero and the second 7 are dropped, and the remaining 5, 7, 6 are put in order, so five
    // stored keys become three.
    EXPECT_EQ(removed, 2u);
    std::vector<uint64_t> keys;
    o.manager->GetAllKeys(keys);
    EXPECT_EQ(keys, (std::vector<uint64_t>{5, 6, 7}));
    // The block's own counter follows the repair: the next key keeps the earlier ones.
    ASSERT_TRUE(o.manager->AddKey(8));
    keys.clear();
    o.manager->GetAllKeys(keys);
    EXPECT_EQ(keys, (std::vector<uint64_t>{5, 6, 7, 8}));

    // Bytes 2 and 3 hold the block's entry count. 2000 is more than the 509 keys a block can hold,
    // so the check must refuse the count.
    StoreU16(block->data, 2, 2000);
    IntegrityReport big;
    EXPECT_FALSE(o.manager->CheckIntegrity(&big, &removed));
    EXPECT_NE(big.text.find("Entry count for KeyList block is too big"), std::string::npos) << big.text;
}

TEST(KeyListBlocks, ReopenedBlockKeepsItsKeysAndReusedBlocksStartOver) {
    KeyList o(1);
    for (uint64_t k = 10; k <= 12; ++k) ASSERT_TRUE(o.manager->AddKey(k));
    // Reopen: a second manager over the same stored bytes.
    MemoryBlockOwner again(
        [](MemoryBlockOwner& own, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<VorletBlock> {
            return data ? std::make_unique<KeyListBlock>(index, data, own.Hash1()) : nullptr;
        },
        1, 1);
    again.SeedBlock(o.owner.Content(1));
    BlockManagerSpec spec;
    spec.owner = &again;
    KeyListBlockManager reopened(spec);
    reopened.LoadBlocks(-1);
    // 11 is already in the stored block, so it is accepted without a second copy; 4 has to be
    // placed in front of 10.
    ASSERT_TRUE(reopened.AddKey(11) && reopened.AddKey(4));
    // The stored keys hold off new ones in bulk too, the highest among them.
    std::vector<uint8_t> stored;
    EXPECT_EQ(reopened.AddNewKeys({12, 13}, &stored), 1u);
    EXPECT_EQ(stored, (std::vector<uint8_t>{0, 1}));
    std::vector<uint64_t> keys;
    reopened.GetAllKeys(keys);
    EXPECT_EQ(keys, (std::vector<uint64_t>{4, 10, 11, 12, 13}));

    // A block emptied wholesale and reused holds only its new keys.
    ASSERT_TRUE(o.manager->RemoveAllEntries());
    ASSERT_TRUE(o.manager->AddKey(99));
    keys.clear();
    o.manager->GetAllKeys(keys);
    EXPECT_EQ(keys, std::vector<uint64_t>{99});
}

TEST(RecordListBlocks, SortedRecordsTypeMaskAndNoSecondCopy) {
    RecordList o(4);
    ASSERT_TRUE(o.manager->AddRecord(Record(9, 0x10, 4)));
    ASSERT_TRUE(o.manager->AddRecord(Record(1, 0x20, 1)));
    ASSERT_TRUE(o.manager->AddRecord(Record(5, 0x10, 4)));
    // Types are gathered in the low 16 bits and subtypes in the high 16: 0x10 | 0x20 and 4 | 1
    // give 0x00050030.
    EXPECT_EQ(o.manager->TypeMask(), (0x10u | (4u << 16)) | (0x20u | (1u << 16)));
    std::vector<StructuredBlock*> bucket;
    o.manager->CollectChainBlocks(1, bucket);
    ASSERT_EQ(bucket.size(), 1u);
    EXPECT_EQ(LoadU16(bucket[0]->data, 0), 0xAEDB);
    // Records start at byte 24 and take 32 bytes, so the slots lie at 24, 56 and 88. IDs 9, 1 and
    // 5 all fall into bucket 1 of 4 and come out in ascending order.
    EXPECT_EQ(LoadU64(bucket[0]->data, 24), 1u);
    EXPECT_EQ(LoadU64(bucket[0]->data, 56), 5u);
    EXPECT_EQ(LoadU64(bucket[0]->data, 88), 9u);

    // 127 records fill a bucket's block; a record the full block holds is not added again.
    RecordList one(1);
    // 127 records of 32 bytes after the 24-byte header end at byte 4088, which leaves no room for
    // another.
    for (uint64_t id = 1; id <= 127; ++id) ASSERT_TRUE(one.manager->AddRecord(Record(id * 2)));
    auto* full = static_cast<RecordListBlock*>(one.FirstOfBucket0());
    EXPECT_FALSE(full->AddRecord(Record(4)));  // full, even though it holds 4
    ASSERT_TRUE(one.manager->AddRecord(Record(1001)));
    // The second block has room, so the manager must find ID 4 in the full first block to keep
    // from storing it again. The count stays at 127 + 1.
    ASSERT_TRUE(one.manager->AddRecord(Record(4)));
    EXPECT_EQ(one.manager->entryCount.load(), 128);
    std::vector<uint64_t> ids;
    one.manager->GetMembers(ids);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 4u), 1);
    std::vector<MemberRecord> records;
    one.manager->GetAllRecords(records);
    EXPECT_EQ(records.size(), 128u);
    EXPECT_TRUE(one.manager->ContainsRecord(1001));
    ASSERT_TRUE(one.manager->RemoveRecord(1001));
    EXPECT_FALSE(one.manager->ContainsRecord(1001));
}

TEST(MenuBlocks, ItemsOfABucketShareABlock) {
    Menu o(16);
    ASSERT_TRUE(o.manager->AddMenuItem(Item(5, 0x10, "first")));
    // 21 % 16 = 5, the same bucket as ID 5. Unlike keys and records, an equal menu item is stored
    // again, which makes three entries.
    ASSERT_TRUE(o.manager->AddMenuItem(Item(21, 0x40, "second")));
    ASSERT_TRUE(o.manager->AddMenuItem(Item(21, 0x40, "second")));  // stored twice
    std::vector<StructuredBlock*> bucket;
    o.manager->CollectChainBlocks(5, bucket);
    ASSERT_EQ(bucket.size(), 1u);
    auto* block = static_cast<MenuBlock*>(bucket[0]);
    EXPECT_EQ(block->StoredCount(), 3);
    EXPECT_EQ(LoadU16(block->data, 0), 0x12DB);
    EXPECT_EQ(block->Hash1Index(), 5);
    // The types of the stored items are combined: 0x10 | 0x40 = 0x50.
    EXPECT_EQ(block->KindWord(), 0x50u);
    EXPECT_EQ(o.manager->TypeMask(), 0x50u);
    EXPECT_EQ(block->Entries()[125], 0);
    // An item takes 126 bytes, so the second starts at 126, and its text lies 33 bytes further on.
    EXPECT_STREQ(reinterpret_cast<const char*>(block->Entries() + 126 + 33), "second");
}

TEST(MappingBlocks, AddFindAndRanges) {
    Mapper o(16, 4);
    // A zero key or a zero value is refused, so a record with key 0 can stand for "not found" in
    // the lookups below.
    EXPECT_FALSE(o.manager->AddMapping({0, 5, 0, 0}));
    EXPECT_FALSE(o.manager->AddMapping({5, 0, 0, 0}));
    ASSERT_TRUE(o.manager->AddMapping({31, 7, 0, 77}));  // column 15, row 3
    ASSERT_TRUE(o.manager->AddMapping({15, 11, 0, 1}));
    ASSERT_TRUE(o.manager->AddMapping({47, 3, 0, 2}));
    // The lookup goes by the second field, the value, and gives back the record that holds it: 7
    // leads to key 31.
    MappingRecord m = o.manager->FindMapping(7);
    EXPECT_EQ(m.key, 31u);
    EXPECT_EQ(m.payload, 77u);
    EXPECT_EQ(o.manager->FindMapping(8).key, 0u);
    EXPECT_EQ(o.manager->FindMapping(0).key, 0u);
    std::vector<StructuredBlock*> chain;
    // A cell is numbered row * 16 + column. All three mappings have key % 16 = 15 and value % 4 =
    // 3, so they share cell 63.
    o.manager->CollectChainBlocks(3 * 16 + 15, chain);
    ASSERT_EQ(chain.size(), 1u);
    auto* block = static_cast<MappingBlock*>(chain[0]);
    // The block tracks the span of its keys and values, whatever the order of adding: keys 31, 15,
    // 47 and values 7, 11, 3.
    EXPECT_EQ(block->smallestKey, 15u);
    EXPECT_EQ(block->largestKey, 47u);
    EXPECT_EQ(block->smallestValue, 3u);
    EXPECT_EQ(block->largestValue, 11u);
    EXPECT_EQ(LoadU16(block->data, 0), 0x66DB);
    EXPECT_EQ(LoadU32(block->data, 24 + 12), 0u);

    block->full = 1;  // full by its indicator
    // 63 % 16 = 15 and 15 % 4 = 3, so this mapping belongs in the cell and the block has space for
    // it; the flag alone makes the block refuse it.
    EXPECT_FALSE(block->AddMapping({63, 15, 0, 0}));
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report));
}

TEST(CollectionBlocks, EntriesAndGroup) {
    uint8_t bytes[kBlockSize] = {};
    bytes[6] = 3;
    StoreU16(bytes, 2, 500);  // damaged count: read up to the capacity only
    for (int i = 0; i < 127; ++i) StoreU64(bytes, 24 + i * 32, i + 1);
    CollectionBlock block(1, bytes, 1);
    EXPECT_EQ(block.group, 1);
    std::vector<MemberRecord> out;
    block.GetEntries(out);
    // 500 records would reach byte 16024, far beyond the block, so reading must stop at the 127
    // that fit. The size has to be asserted because the last record is read next.
    ASSERT_EQ(out.size(), 127u);
    EXPECT_EQ(out[126].Id(), 127u);
}

}  // namespace
}  // namespace ListBlocksTestFile
