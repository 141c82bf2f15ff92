/*
 * Exercises the storage of reference-counted values, from the bytes of one block up to the manager
 * that spreads values over chains of blocks. A value's two hashes choose a chain, the manager
 * picks or takes a block there, and the value receives a locator through which it can be read
 * again. Many tests use hash sizes of 1 and 1 to force all values into a single chain, where full
 * blocks, entry sizes and IDs decide the placing. Others damage block bytes directly and then run
 * the integrity check, with or without repair. Tests that change stored values mostly end with a
 * check that must pass.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "ValueBlocksSupport.h"
#include "engine/storage/MaxRefCountException.h"

namespace ValuesBlockTestFile {
namespace {

using namespace Vorlet;

namespace {

// Gives null unless exactly one block is placed, so a caller's check for null also asserts that
// the values so far share one block.
ValuesBlock* OnlyBlock(ValuesObject& o) {
    auto blocks = o.manager->PlacedBlocks();
    return blocks.size() == 1 ? static_cast<ValuesBlock*>(blocks[0]) : nullptr;
}

struct SizeCase {
    Value value;
    uint16_t entrySize;
    uint16_t capacity;
};

}  // namespace

TEST(ValuesBlockLayout, EntrySizesAndCapacities) {
    // An entry is 8 bytes plus the stored value, and a text stores its terminator too. Up to 100
    // stored bytes are rounded up to a multiple of 10: "1234567890" needs 11, takes 20 and makes
    // an entry of 28. Above that the exact length counts, so 100 characters give 101 + 8 = 109.
    // The capacity is 4072 divided by the entry size and rounded down, such as 4072 / 28 = 145.
    const SizeCase cases[] = {
        {Int(7), 16, 254},
        {Value::FromBool(true), 9, 452},
        {Text("a"), 18, 226},
        {Text("123456789"), 18, 226},
        {Text("1234567890"), 28, 145},
        {Text(std::string(91, 'x')), 108, 37},
        {Text(std::string(99, 'x')), 108, 37},
        {Text(std::string(100, 'x')), 109, 37},
        {Text(std::string(2028, 'x')), 2037, 1},
    };
    for (const SizeCase& c : cases) {
        Value v = Value::FromValue(c.value);
        EXPECT_EQ(ValuesBlock::EntrySizeFor(&v), c.entrySize) << v.StoredLength();
        EXPECT_EQ(4072 / c.entrySize, c.capacity);
    }
}

TEST(ValuesBlockLayout, FirstInsertWritesHeaderEntryAndLocator) {
    // Hash sizes of 50 differ from the default of 16, so a place where the default was built in
    // would show up here.
    ValuesObject o(DataType::STRING, 50, 50);
    Value v = Text("Hello");
    v.SetRefCount(3);
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
    EXPECT_TRUE(isNew);
    ValuesBlock* block = OnlyBlock(o);
    ASSERT_NE(block, nullptr);
    const uint8_t* d = block->data;
    // The first hash gives the column and the second the row, and the chain number is row * 50 +
    // column. Row 3 and column 7 would be chain 157.
    const uint8_t column = v.ComputeHash() % 50, row = v.SecondHash() % 50;
    // These offsets are the stored format, so a change that moves one of them makes existing
    // blocks unreadable. After the signature come the entry count, the entry size, column and row,
    // the next ID, which is 2 once ID 1 is given out, and the total of references. Entries start
    // at byte 24, each with its ID, its own reference count 4 bytes further on, and the value
    // after 8 bytes.
    EXPECT_EQ(LoadU16(d, 0), 0x89DB);
    EXPECT_EQ(LoadU16(d, 2), 1);
    EXPECT_EQ(LoadU16(d, 4), 18);
    EXPECT_EQ(d[6], 0);
    EXPECT_EQ(d[7], column);
    EXPECT_EQ(d[8], row);
    EXPECT_EQ(d[9], 0);
    EXPECT_EQ(LoadU16(d, 10), 2);
    EXPECT_EQ(LoadU32(d, 12), 3u);
    EXPECT_EQ(LoadU64(d, 16), 0u);
    EXPECT_EQ(LoadU16(d, 24), 1);
    EXPECT_EQ(LoadU32(d, 28), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(d + 32), "Hello");
    // From the top down a locator holds the block index, 8 bits of row, 8 bits of column and the
    // 16-bit ID. Block 2, row 3, column 7 and ID 1 would give 0x203070001.
    EXPECT_EQ(v.Locator(), (uint64_t{block->index} << 32) | (uint64_t{row} << 24) | (uint64_t{column} << 16) | 1);
    std::vector<StructuredBlock*> chain;
    o.manager->CollectChainBlocks(static_cast<uint16_t>(row * 50 + column), chain);
    EXPECT_EQ(chain.size(), 1u);
}

// Each spelling of a text is its own entry, byte for byte; "Equals" still finds them all,
// "Equals (case sensitive)" only its own; removal by value takes only its own spelling.
TEST(ValuesBlockManager, CaseVariantsAreValuesOfTheirOwn) {
    ValuesObject o(DataType::STRING);
    const std::vector<std::string> spellings{"Lafayette", "LaFayette", "LAFAYETTE", "lafayette"};
    std::vector<uint64_t> locators;
    for (const std::string& s : spellings) {
        Value v = Text(s);
        bool isNew = false;
        ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew)) << s;
        EXPECT_TRUE(isNew) << s;
        // Adding has to match byte for byte whatever the value's operator is, and must hand the
        // value back with the operator it came with.
        EXPECT_EQ(v.Op(), CompareOp::EqualsCaseSensitive) << "restored";
        locators.push_back(v.Locator());
    }
    EXPECT_EQ(std::set<uint64_t>(locators.begin(), locators.end()).size(), spellings.size());
    EXPECT_EQ(o.manager->entryCount.load(), 4);
    // A repeat of one spelling counts on that spelling's entry only.
    Value again = Text("LaFayette");
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&again, 0xFFFFFFFF, &isNew));
    EXPECT_FALSE(isNew);
    EXPECT_EQ(again.Locator(), locators[1]);
    // After an add, ResultCount holds the references the entry has now, here one from the loop and
    // one from this repeat.
    EXPECT_EQ(again.ResultCount(), 2u);
    for (size_t i = 0; i < spellings.size(); ++i) {
        std::unique_ptr<Value> stored = o.manager->ValueByLocator(locators[i]);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Text(), spellings[i]);
        EXPECT_EQ(stored->RefCount(), i == 1 ? 2u : 1u);
        Value exact = Text(spellings[i]);
        EXPECT_EQ(o.manager->GetReferenceCount(&exact), i == 1 ? 2u : 1u);
    }
    // Returns the locators as a set, so the comparisons below do not depend on the order in which
    // blocks and entries are searched.
    auto finds = [&](const std::string& s, CompareOp op) {
        Value c = Value::FromText(s, DataType::STRING, op);
        std::vector<LocatorCount> out;
        o.manager->FindValues(&c, out);
        std::set<uint64_t> found;
        for (const LocatorCount& p : out) found.insert(p.locator);
        return found;
    };
    EXPECT_EQ(finds("lAfAyEtTe", CompareOp::Equals), std::set<uint64_t>(locators.begin(), locators.end()));
    for (size_t i = 0; i < spellings.size(); ++i)
        EXPECT_EQ(finds(spellings[i], CompareOp::EqualsCaseSensitive), std::set<uint64_t>{locators[i]});
    EXPECT_TRUE(finds("lAfAyEtTe", CompareOp::EqualsCaseSensitive).empty());
    // "Equals" would accept any of the four spellings as the first hit; the case-sensitive
    // operator leaves just one right answer.
    Value first = Value::FromText("LAFAYETTE", DataType::STRING, CompareOp::EqualsCaseSensitive);
    uint64_t firstFound = 0;
    ASSERT_TRUE(o.manager->FindFirstValue(&first, &firstFound));
    EXPECT_EQ(firstFound, locators[2]);
    // Removing one spelling by value leaves the others.
    Value drop = Text("LAFAYETTE");
    ASSERT_TRUE(o.manager->RemoveValue(&drop));
    EXPECT_EQ(drop.ResultCount(), 0u);
    EXPECT_FALSE(o.manager->ValueByLocator(locators[2]));
    // The spelling searched for is gone, yet "Equals" must still reach the other three through it.
    EXPECT_EQ(finds("LAFAYETTE", CompareOp::Equals).size(), 3u);
    Value absent = Text("LAFAYETTE");
    EXPECT_FALSE(o.manager->RemoveValue(&absent));
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
}

// Under limit 1 a text held in any letter case is refused, one at a time and in bulk.
TEST(ValuesBlockManager, UniqueValuesRefuseEverySpellingOfAHeldText) {
    ValuesObject o(DataType::STRING);
    Value held = Text("Holiday");
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&held, 1, &isNew));
    for (const char* s : {"Holiday", "holiday", "HOLIDAY"}) {
        Value v = Text(s);
        // Reset for each try, because the successful add above left it true.
        isNew = false;
        EXPECT_FALSE(o.manager->AddValue(&v, 1, &isNew)) << s;
        EXPECT_FALSE(isNew) << s;
        EXPECT_EQ(v.Locator(), 0u) << s;
    }
    // One entry clashes with the stored "Holiday", and the other two clash with each other, so
    // exactly one of the three can go in. Which of the two spellings of "Workday" wins is left
    // open on purpose; the checks below only count texts.
    std::vector<Value> bulk{Text("holiDAY"), Text("Workday"), Text("WORKDAY")};
    std::vector<Value*> pointers;
    for (Value& b : bulk) pointers.push_back(&b);
    int fresh = 0;
    EXPECT_EQ(o.manager->AddValues(pointers, 1, false, &fresh), 1u);
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(o.manager->entryCount.load(), 2);
    std::vector<std::unique_ptr<Value>> all;
    for (StructuredBlock* b : o.manager->PlacedBlocks()) static_cast<ValuesBlock*>(b)->CollectValues(all, nullptr);
    std::set<std::string> texts;
    for (auto& v : all) texts.insert(v->Text());
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.count("Holiday"), 1u);
    // Without a limit the other spellings go in beside it.
    Value other = Text("holiday");
    isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&other, 0xFFFFFFFF, &isNew));
    EXPECT_TRUE(isNew);
}

TEST(ValuesBlockManager, ReferenceLimitBoundsOnlyReferencesToStoredValues) {
    ValuesObject o(DataType::INTEGER);
    // Under limit 1 a new value is stored once; a second reference is refused.
    Value v = Int(5);
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&v, 1, &isNew));
    EXPECT_TRUE(isNew);
    Value again = Int(5);
    isNew = false;
    EXPECT_FALSE(o.manager->AddValue(&again, 1, &isNew));
    EXPECT_FALSE(isNew);
    EXPECT_EQ(again.Locator(), 0u);
    EXPECT_EQ(o.manager->GetReferenceCount(&again), 1u);
    EXPECT_EQ(o.manager->entryCount.load(), 1);
    // The bulk add keeps the same rule: the new values go in, the repeat is refused.
    std::vector<Value> bulk;
    for (int i = 10; i < 15; ++i) bulk.push_back(Int(i));
    bulk.push_back(Int(5));
    std::vector<Value*> pointers;
    for (Value& b : bulk) pointers.push_back(&b);
    // Six values are offered and five are new. The returned count leaves out the refused 5, and so
    // does the number of fresh ones.
    int fresh = 0;
    EXPECT_EQ(o.manager->AddValues(pointers, 1, false, &fresh), 5u);
    EXPECT_EQ(fresh, 5);
    EXPECT_EQ(o.manager->GetReferenceCount(&again), 1u);
    // Limit 3: a value holding 2 references refuses a third.
    Value seven = Int(7);
    // A value not yet stored may come with several references at once. For a stored one the sum
    // has to stay below the limit: 2 + 1 reaches 3 and is refused.
    seven.SetRefCount(2);
    ASSERT_TRUE(o.manager->AddValue(&seven, 3, &isNew));
    Value oneMore = Int(7);
    isNew = false;
    EXPECT_FALSE(o.manager->AddValue(&oneMore, 3, &isNew));
    EXPECT_EQ(o.manager->GetReferenceCount(&oneMore), 2u);

    // The highest count reachable under the default limit is 0xFFFFFFFE.
    Value big = Int(6);
    // One more reference gives 0xFFFFFFFE, still below the limit. The next would make 0xFFFFFFFF,
    // which equals the limit, so it is turned down and the count stays put.
    big.SetRefCount(0xFFFFFFFD);
    ASSERT_TRUE(o.manager->AddValue(&big, 0xFFFFFFFF, &isNew));
    Value one = Int(6);
    isNew = false;
    EXPECT_TRUE(o.manager->AddValue(&one, 0xFFFFFFFF, &isNew));
    EXPECT_FALSE(o.manager->AddValue(&one, 0xFFFFFFFF, &isNew));
    EXPECT_EQ(o.manager->GetReferenceCount(&one), 0xFFFFFFFEu);
}

TEST(ValuesBlock, AddReferenceThrowsAtLimitAndBlockTotalNeverWraps) {
    // A single chain, so that the second value would naturally go into the same block as the
    // first.
    ValuesObject o(DataType::INTEGER, 1, 1);
    Value a = Int(1), b = Int(2);
    // Together the two counts make 0x110000000, one bit more than the block's 32-bit total can
    // hold, although each count fits by itself.
    a.SetRefCount(0xF0000000u);
    b.SetRefCount(0x20000000u);
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&a, 0xFFFFFFFF, &isNew));
    ValuesBlock* block = OnlyBlock(o);
    ASSERT_NE(block, nullptr);
    // The block's total would pass 32 bits: the block refuses, the manager uses another.
    EXPECT_FALSE(block->InsertValue(&b));
    ASSERT_TRUE(o.manager->AddValue(&b, 0xFFFFFFFF, &isNew));
    EXPECT_EQ(o.manager->PlacedBlocks().size(), 2u);
    Value more = Int(1);
    // 0xF0000000 + 0x0FFFFFFF is exactly the limit 0xFFFFFFFF. The block throws in that case,
    // whereas AddValue on the manager answers such a refusal with false.
    more.SetRefCount(0x0FFFFFFFu);
    EXPECT_THROW(block->AddReference(&more, 0xFFFFFFFF), Exceptions::MaxRefCountException);
    EXPECT_EQ(block->TotalReferences(), 0xF0000000u);
    uint64_t locator = a.Locator();
    uint32_t count = 0;
    // Adding 0x10000000 would wrap the total to 0. The adjustment must be refused as a whole,
    // leaving entry and total unchanged.
    EXPECT_FALSE(block->AdjustReferences(&locator, 0x10000000, &count));
    EXPECT_EQ(block->TotalReferences(), 0xF0000000u);
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
}

TEST(ValuesBlockManager, RemovalsDropEntriesAndFreeFullBlocks) {
    ValuesObject o(DataType::INTEGER, 1, 1);
    // Multiples of 256 all hash into the one chain; 254 fill a block.
    std::vector<Value> values;
    // An integer entry takes 16 bytes, and 4072 / 16 = 254, so these values fill one block to the
    // last slot.
    for (int i = 0; i < 254; ++i) values.push_back(Int(i));
    bool isNew;
    for (Value& v : values) {
        v.SetRefCount(3);
        isNew = false;
        ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
    }
    ValuesBlock* block = OnlyBlock(o);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->IsFull());
    EXPECT_EQ(o.manager->fullCount.load(), 1);

    Value drop = Int(10);
    // Asking to remove 5 of 3 references drops the entry and takes off just the 3 it had. That
    // leaves 253 * 3 = 759 in the block, and the block moves from the full ones to the partly
    // filled ones.
    drop.SetRefCount(5);
    ASSERT_TRUE(o.manager->RemoveValue(&drop));
    EXPECT_EQ(drop.ResultCount(), 0u);
    EXPECT_EQ(block->TotalReferences(), 253u * 3);
    EXPECT_EQ(o.manager->fullCount.load(), 0);
    EXPECT_EQ(o.manager->partialCount.load(), 1);

    // Taking exactly the 3 references held removes the entry, so a second call with the same
    // locator finds nothing and returns false.
    uint64_t locator = values[20].Locator();
    uint32_t newCount = 99;
    ASSERT_TRUE(block->AdjustReferences(&locator, -3, &newCount));
    EXPECT_EQ(newCount, 0u);
    EXPECT_FALSE(block->AdjustReferences(&locator, -1, &newCount));

    Value fresh = Int(1000);
    isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&fresh, 0xFFFFFFFF, &isNew));
    EXPECT_EQ(o.manager->PlacedBlocks().size(), 1u);
    // Ids are not reused while the block holds values.
    EXPECT_EQ(LocatorId(fresh.Locator()), 255);
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;

    Value missing = Int(5000);
    EXPECT_FALSE(o.manager->RemoveValue(&missing));
}

TEST(ValuesBlockManager, SizeBoundsAndEntrySizesKeepBlocksApart) {
    ValuesObject o(DataType::STRING, 1, 1);
    bool isNew = false;
    // The limit is 4000 stored bytes including the terminator, so 3999 characters are the longest
    // text that goes in. Its entry of 4008 bytes leaves no room for a second one in the 4072
    // available.
    Value tooBig = Text(std::string(4000, 'a'));  // 4001 stored bytes
    EXPECT_FALSE(o.manager->AddValue(&tooBig, 0xFFFFFFFF, &isNew));
    Value largest = Text(std::string(3999, 'b'));  // 4000 bytes
    ASSERT_TRUE(o.manager->AddValue(&largest, 0xFFFFFFFF, &isNew));
    ValuesBlock* block = OnlyBlock(o);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->capacity, 1);
    EXPECT_TRUE(block->IsFull());
    // One hash chain for all: a 9 and a 10 character text still need separate blocks.
    Value nine = Text("abcdefghi"), ten = Text("abcdefghij");
    ASSERT_TRUE(o.manager->AddValue(&nine, 0xFFFFFFFF, &isNew));
    ASSERT_TRUE(o.manager->AddValue(&ten, 0xFFFFFFFF, &isNew));
    EXPECT_EQ(o.manager->PlacedBlocks().size(), 3u);
    EXPECT_NE(LocatorBlockIndex(nine.Locator()), LocatorBlockIndex(ten.Locator()));
}

TEST(ValuesBlockManager, RefusedValuesNeverTakeOrLeakBlocks) {
    ValuesObject o(DataType::STRING, 4, 4);
    const size_t grownBefore = o.owner.ContentBlocks();
    // Both values are refused, one for having no references and the other for its length.
    // Repeating this 100 times makes a block lost per refusal visible: the owner must not have
    // grown, and all its blocks must still be in the empty list.
    for (int i = 0; i < 100; ++i) {
        Value zero = Text("x" + std::to_string(i));
        zero.SetRefCount(0);
        Value huge = Text(std::string(5000, 'q'));
        bool isNew = true;
        EXPECT_FALSE(o.manager->AddValue(&zero, 0xFFFFFFFF, &isNew));
        EXPECT_FALSE(o.manager->AddValue(&huge, 0xFFFFFFFF, &isNew));
    }
    EXPECT_EQ(o.owner.ContentBlocks(), grownBefore);
    EXPECT_EQ(o.manager->EmptyListSize(), grownBefore);
    EXPECT_EQ(o.manager->entryCount.load(), 0);
}

TEST(ValuesBlockManager, ExhaustedIdsMakeABlockFull) {
    ValuesObject o(DataType::INTEGER, 1, 1);
    Value first = Int(1);
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&first, 0xFFFFFFFF, &isNew));
    ValuesBlock* block = OnlyBlock(o);
    ASSERT_NE(block, nullptr);
    // Sets the next ID close to the end of its 16 bits, which saves adding some 65000 values.
    // 0xFFFE is the last ID handed out; after it the block takes no more values even though it has
    // plenty of room.
    StoreU16(block->data, StructuredBlockHeader::kNextIdOffset, 0xFFFE);
    Value second = Int(2), third = Int(3);
    ASSERT_TRUE(o.manager->AddValue(&second, 0xFFFFFFFF, &isNew));
    EXPECT_EQ(LocatorId(second.Locator()), 0xFFFE);
    EXPECT_TRUE(block->IdsExhausted());
    ASSERT_TRUE(o.manager->AddValue(&third, 0xFFFFFFFF, &isNew));
    EXPECT_NE(LocatorBlockIndex(third.Locator()), block->index);
    // Three different locators show that neither the last ID nor an earlier one was given out
    // twice.
    std::set<uint64_t> locators{first.Locator(), second.Locator(), third.Locator()};
    EXPECT_EQ(locators.size(), 3u);
}

TEST(ValuesBlockManager, FindByOperatorUsesTheRightCandidates) {
    ValuesObject o(DataType::STRING);
    bool isNew;
    for (const char* s : {"apple", "Avocado", "banana", "cherry", "apricot"}) {
        Value v = Text(s);
        isNew = false;
        ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
    }
    std::vector<LocatorCount> out;
    // "Avocado" counts too, because this operator ignores case. Unlike equality, a prefix does not
    // tell which chain the text hashed to.
    Value starts = Value::FromText("a", DataType::STRING, CompareOp::StartsWith);
    EXPECT_EQ(o.manager->FindValues(&starts, out), 3u);
    Value equals = Value::FromText("BANANA", DataType::STRING, CompareOp::Equals);
    out.clear();
    ASSERT_EQ(o.manager->FindValues(&equals, out), 1u);
    EXPECT_EQ(out[0].count, 1u);
    uint64_t locator = 0;
    EXPECT_TRUE(o.manager->FindFirstValue(&equals, &locator));
    EXPECT_EQ(locator, out[0].locator);
    starts.SetNegate(true);
    out.clear();
    EXPECT_EQ(o.manager->FindValues(&starts, out), 2u);  // banana, cherry: every block scanned

    std::vector<Value*> list;
    // Between "b" and "c" lies just "banana", as "cherry" sorts after "c".
    Value ge = Value::FromText("b", DataType::STRING, CompareOp::GreaterEqual);
    Value le = Value::FromText("c", DataType::STRING, CompareOp::LessEqual);
    list = {&ge, &le};
    out.clear();
    // The same search runs twice on the same output list and must return the same number, so the
    // result may not depend on what the list already holds.
    EXPECT_EQ(o.manager->FindValuesByList(list, out, true), o.manager->FindValuesByList(list, out, true));
    Value e1 = Value::FromText("cherry", DataType::STRING, CompareOp::Equals);
    Value e2 = Value::FromText("apple", DataType::STRING, CompareOp::Equals);
    std::vector<Value*> either{&e1, &e2};
    out.clear();
    // With false as the last argument a value needs to match just one of the conditions; no text
    // could equal both.
    EXPECT_EQ(o.manager->FindValuesByList(either, out, false), 2u);
}

TEST(ValuesBlockManager, Aggregates) {
    ValuesObject o(DataType::INTEGER);
    Value two = Int(2), five = Int(5);
    // The 2 counts twice, so the sum is 2 + 2 + 5 = 9 and the average 9 / 3 = 3. Sum and average
    // return the number of references, 3, while lowest and highest return the number of stored
    // values, 2.
    two.SetRefCount(2);
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&two, 0xFFFFFFFF, &isNew));
    ASSERT_TRUE(o.manager->AddValue(&five, 0xFFFFFFFF, &isNew));
    Value avg;
    EXPECT_EQ(o.manager->AggregateValues(1, &avg), 3u);
    EXPECT_EQ(avg.ToInt64(), 3);
    Value sum;
    EXPECT_EQ(o.manager->AggregateValues(0, &sum), 3u);
    EXPECT_EQ(sum.ToInt64(), 9);
    Value lowest, highest;
    EXPECT_EQ(o.manager->AggregateValues(2, &lowest), 2u);
    EXPECT_EQ(lowest.ToInt64(), 2);
    EXPECT_EQ(o.manager->AggregateValues(3, &highest), 2u);
    EXPECT_EQ(highest.ToInt64(), 5);
    Value untouched;
    // An operation number outside the known ones returns 0.
    EXPECT_EQ(o.manager->AggregateValues(9, &untouched), 0u);
    // Without a value the count covers all stored values, here 2 + 1.
    EXPECT_EQ(o.manager->GetReferenceCount(nullptr), 3u);
}

TEST(ValuesBlockCheck, FindsAndRepairsOrderTotalsAndMisfiling) {
    ValuesObject o(DataType::STRING, 1, 1);
    Value a = Text("a"), b = Text("b");
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&a, 0xFFFFFFFF, &isNew));
    ASSERT_TRUE(o.manager->AddValue(&b, 0xFFFFFFFF, &isNew));
    ValuesBlock* block = OnlyBlock(o);
    ASSERT_NE(block, nullptr);
    // Swap the two entries and damage the total.
    uint8_t tmp[18];
    std::memcpy(tmp, block->Entries(), 18);
    std::memcpy(block->Entries(), block->Entries() + 18, 18);
    std::memcpy(block->Entries() + 18, tmp, 18);
    StoreU32(block->data, StructuredBlockHeader::kTotalReferencesOffset, 7);

    // A check without repair has to report the damage and still count both values. The real total
    // is 2, not the 7 written above.
    IntegrityReport check;
    uint64_t values = 0;
    EXPECT_FALSE(o.manager->CheckIntegrity(&check, &values));
    EXPECT_EQ(values, 2u);
    EXPECT_NE(check.text.find("Found 1 values out of order."), std::string::npos) << check.text;
    EXPECT_NE(check.text.find("Block reference counts incorrect"), std::string::npos);
    EXPECT_NE(check.text.find("1 values block errors found"), std::string::npos);

    IntegrityReport repair;
    repair.repair = 1;
    EXPECT_TRUE(o.manager->CheckIntegrity(&repair)) << repair.text;
    // One fix for the order and one for the total. The repair run itself returns true once it has
    // put everything right.
    EXPECT_EQ(repair.fixes, 2u);
    // Skips the 8 bytes of ID and reference count to reach the text.
    EXPECT_STREQ(reinterpret_cast<const char*>(block->Entries() + 8), "a");
    // Locators name an ID, not a position, so they must survive the sorting of the entries.
    std::unique_ptr<Value> va = o.manager->ValueByLocator(a.Locator()), vb = o.manager->ValueByLocator(b.Locator());
    ASSERT_TRUE(va && vb);
    EXPECT_EQ(va->Text(), "a");
    EXPECT_EQ(vb->Text(), "b");
    IntegrityReport clean;
    EXPECT_TRUE(o.manager->CheckIntegrity(&clean)) << clean.text;
}

// Spellings of one text stand in byte order: the check holds them to it, a repair restores
// it with every locator still naming its own spelling, and only the same bytes twice is a
// duplicate.
TEST(ValuesBlockCheck, SpellingsOfATextKeepByteOrderAndAreNoDuplicates) {
    ValuesObject o(DataType::STRING, 1, 1);
    Value lower = Text("abc"), upper = Text("ABC");
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&lower, 0xFFFFFFFF, &isNew));
    ASSERT_TRUE(o.manager->AddValue(&upper, 0xFFFFFFFF, &isNew));
    ValuesBlock* block = OnlyBlock(o);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->StoredCount(), 2u);
    // "ABC" was added second but stands first, since 'A' is 0x41 and 'a' is 0x61. Without byte
    // order as the tie-break, two spellings that are equal apart from case would have no fixed
    // place.
    EXPECT_STREQ(reinterpret_cast<const char*>(block->Entries() + 8), "ABC");
    IntegrityReport clean;
    EXPECT_TRUE(o.manager->CheckIntegrity(&clean)) << clean.text;

    uint8_t tmp[18];
    std::memcpy(tmp, block->Entries(), 18);
    std::memcpy(block->Entries(), block->Entries() + 18, 18);
    std::memcpy(block->Entries() + 18, tmp, 18);
    // The swapped spellings compare as equal when case is ignored, so a check that judged
    // duplicates that way would report one here.
    IntegrityReport check;
    EXPECT_FALSE(o.manager->CheckIntegrity(&check));
    EXPECT_NE(check.text.find("Found 1 values out of order."), std::string::npos) << check.text;
    EXPECT_EQ(check.text.find("duplicate"), std::string::npos) << check.text;
    IntegrityReport repair;
    repair.repair = 1;
    EXPECT_TRUE(o.manager->CheckIntegrity(&repair)) << repair.text;
    EXPECT_STREQ(reinterpret_cast<const char*>(block->Entries() + 8), "ABC");
    EXPECT_EQ(o.manager->ValueByLocator(lower.Locator())->Text(), "abc");
    EXPECT_EQ(o.manager->ValueByLocator(upper.Locator())->Text(), "ABC");

    // The same bytes in both entries is a duplicate.
    std::memcpy(block->Entries() + 18 + 8, "ABC", 4);
    IntegrityReport twice;
    EXPECT_FALSE(o.manager->CheckIntegrity(&twice));
    EXPECT_NE(twice.text.find("Found 1 duplicate values."), std::string::npos) << twice.text;
}

TEST(ValuesBlockCheck, MisfiledBlockIsReported) {
    ValuesObject o(DataType::INTEGER, 4, 4);
    Value v = Int(1);
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
    ValuesBlock* block = OnlyBlock(o);
    // Flipping the lowest bit keeps the index within 0 to 3, so the block names a chain that
    // exists but is not the one it is filed in.
    block->data[StructuredBlockHeader::kHash1IndexOffset] ^= 1;  // now names another chain
    IntegrityReport report;
    EXPECT_FALSE(o.manager->CheckIntegrity(&report));
    EXPECT_NE(report.text.find("Misfiled blocks found in chains."), std::string::npos) << report.text;
}

TEST(ValuesBlockCheck, DamagedStoredBlocksAreReadSafely) {
    // Blocks as a medium may hold them: counts past capacity, impossible entry sizes,
    // texts without terminators.
    ValuesObject o(DataType::STRING, 1, 1);
    uint8_t bytes[kBlockSize];
    // Filling with 'z' leaves no zero byte in the entries, so a reader that looks for a terminator
    // has to stop at the end of the entry.
    std::memset(bytes, 'z', sizeof bytes);
    StoreU16(bytes, 0, kValuesBlockSignature);
    StoreU16(bytes, 2, 0xFFFF);
    StoreU16(bytes, 4, 18);
    // Column and row must be 0, the one valid pair when both hash sizes are 1, so that the blocks
    // are placed and the calls below get to read them.
    bytes[7] = 0;
    bytes[8] = 0;
    o.owner.SeedBlock(bytes);
    StoreU16(bytes, 4, 3);  // cannot hold an entry
    o.owner.SeedBlock(bytes);
    StoreU16(bytes, 4, 0xFFFF);
    o.owner.SeedBlock(bytes);
    o.manager->LoadBlocks(-1);
    ASSERT_EQ(o.manager->PlacedBlocks().size(), 3u);

    // Drives finding, adding, removing and aggregating through the damaged blocks. Results are
    // mostly ignored, because such data has no right answer; what matters is that each call
    // returns. The integer condition is put to a block of texts on purpose.
    Value probe = Value::FromText("zz", DataType::STRING, CompareOp::Contains);
    std::vector<LocatorCount> out;
    o.manager->FindValues(&probe, out);
    Value num = Value::FromInt64(1, DataType::INTEGER, CompareOp::GreaterThan);
    o.manager->FindValues(&num, out);
    Value add = Text("zzz");
    bool isNew = false;
    o.manager->AddValue(&add, 0xFFFFFFFF, &isNew);
    o.manager->RemoveValue(&add);
    Value acc;
    o.manager->AggregateValues(2, &acc);
    o.manager->GetReferenceCount(nullptr);
    IntegrityReport report;
    EXPECT_FALSE(o.manager->CheckIntegrity(&report));
    EXPECT_NE(report.text.find("Values Block has invalid entry count."), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("Values Block has invalid entry size."), std::string::npos);
}

TEST(ValuesBlockManager, ParallelAddsOfTheSameNewValuesStoreEachOnce) {
    ValuesObject o(DataType::INTEGER, 4, 4);
    // Eight threads add the same values in the same order into 16 chains, so they keep meeting on
    // the same new value.
    constexpr int kThreads = 8, kValues = 3000;
    std::vector<std::thread> threads;
    std::atomic<int> newOnes{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kValues; ++i) {
                Value v = Int(i * 7);
                bool isNew = false;
                // For each value exactly one thread may see it as new. If looking up and inserting
                // were not one step to the other threads, two of them could both store it and this
                // total would pass 3000.
                if (o.manager->AddValue(&v, 0xFFFFFFFF, &isNew) && isNew) ++newOnes;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(newOnes.load(), kValues);
    EXPECT_EQ(o.manager->entryCount.load(), kValues);
    // Adds that came second must not be lost either: 8 * 3000 = 24000 references in all, 8 on each
    // value.
    EXPECT_EQ(o.manager->GetReferenceCount(nullptr), uint64_t{kThreads} * kValues);
    for (int i = 0; i < kValues; i += 97) {
        Value v = Int(i * 7);
        EXPECT_EQ(o.manager->GetReferenceCount(&v), uint64_t{kThreads});
    }
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
}

TEST(ValuesBlockManager, AddValuesCountsAddedAndNew) {
    ValuesObject o(DataType::STRING);
    Value x1 = Text("x"), y = Text("y"), x2 = Text("x");
    std::vector<Value*> list{&x1, &y, &x2};
    int newCount = 0;
    EXPECT_EQ(o.manager->AddValues(list, 0xFFFFFFFF, false, &newCount), 3u);
    EXPECT_EQ(newCount, 2);
    // The repeat within the list must end up at the entry its first copy created.
    EXPECT_EQ(x2.Locator(), x1.Locator());
    EXPECT_EQ(o.manager->AddValues({}, 0xFFFFFFFF, false, &newCount), 0u);

    // A large list with every value twice, spread over workers, stores each value once.
    ValuesObject big(DataType::INTEGER, 8, 8);
    std::vector<Value> storage;
    for (int i = 0; i < 20000; ++i) storage.push_back(Int(i % 10000));
    // Pointers are gathered after the storage is complete, since a growing vector moves its
    // elements and would leave earlier pointers dangling.
    std::vector<Value*> ptrs;
    for (Value& v : storage) ptrs.push_back(&v);
    newCount = 0;
    EXPECT_EQ(big.manager->AddValues(ptrs, 0xFFFFFFFF, false, &newCount), 20000u);
    EXPECT_EQ(newCount, 10000);
    EXPECT_EQ(big.manager->entryCount.load(), 10000);

    std::vector<LocatorCount> pairs;
    // The first 3000 values are all different, so this gives 3000 distinct locators. The two extra
    // pairs, a zero locator and one with block index 0xFFFFFFFF, name nothing and must be skipped
    // without ending the work early.
    for (int i = 0; i < 3000; ++i) pairs.push_back({storage[i].Locator(), 1});
    pairs.push_back({0, 1});
    pairs.push_back({0xFFFFFFFF00000000ull, 1});
    WorkQueue queue(static_cast<uint32_t>(pairs.size()), 1000);
    std::vector<std::unique_ptr<Value>> found;
    int total = 0;
    // The workers share the queue, the result list and the total. No lock is taken here, so
    // GetValuesByLocators has to guard the shared results itself.
    RunWorkers(ThreadsForItems(pairs.size(), 1000), [&](uint32_t) {
        big.manager->GetValuesByLocators(&queue, pairs, found, &total);
    });
    EXPECT_EQ(total, 3000);
    ASSERT_EQ(found.size(), 3000u);
    // The count comes from the stored entry, which was added twice, and not from the 1 in the
    // pair.
    for (const std::unique_ptr<Value>& v : found) EXPECT_EQ(v->RefCount(), 2u);
}

TEST(ValuesBlockManager, RemoveAllValuesEmptiesEverything) {
    ValuesObject o(DataType::INTEGER, 2, 2);
    bool isNew;
    // 600 integers over four chains, so several blocks are in use before the removal.
    for (int i = 0; i < 600; ++i) {
        Value v = Int(i);
        isNew = false;
        ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew));
    }
    const size_t blocks = o.manager->AllBlocksSize();
    ASSERT_TRUE(o.manager->RemoveAllValues());
    EXPECT_EQ(o.manager->AllBlocksSize(), 0u);
    // The emptied blocks go back to the empty list. It may have held others before, so their
    // number is a lower bound.
    EXPECT_GE(o.manager->EmptyListSize(), blocks);
    EXPECT_EQ(o.manager->GetReferenceCount(nullptr), 0u);
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
}

TEST(ValuesBlockManager, ObjectThatCannotGrowRefusesAndKeepsItsBlocks) {
    ValuesObject o(DataType::INTEGER, 4, 4);
    // The owner may grow once. That serves the first value; the second belongs to another chain,
    // cannot share its block and has nowhere to go.
    o.owner.growLimit = 1;
    Value first = Int(1), other = Int(2);  // different chains
    bool isNew = false;
    ASSERT_TRUE(o.manager->AddValue(&first, 0xFFFFFFFF, &isNew));
    isNew = false;
    EXPECT_FALSE(o.manager->AddValue(&other, 0xFFFFFFFF, &isNew));
    EXPECT_EQ(o.manager->entryCount.load(), 1);
    // A failed growth must not lose a block: each one the owner has is either in use or in the
    // empty list.
    EXPECT_EQ(o.manager->AllBlocksSize() + o.manager->EmptyListSize(), o.owner.ContentBlocks());
    // References that would bring a stored value to the limit are refused.
    Value many = Int(1);
    // The stored value has 1 reference, and 5 more would make 6 against a limit of 5. The stored
    // count must remain 1.
    many.SetRefCount(5);
    EXPECT_FALSE(o.manager->AddValue(&many, 5, &isNew));
    EXPECT_EQ(o.manager->GetReferenceCount(&first), 1u);
}

TEST(ValuesBlock, EqualityFindsSeeEveryTextThroughAddsRemovalsReuseAndRepair) {
    ValuesObject o(DataType::STRING, 1, 1);
    auto add = [&](const std::string& s) {
        Value v = Text(s);
        bool isNew = false;
        return o.manager->AddValue(&v, 0xFFFFFFFF, &isNew);
    };
    auto finds = [&](const std::string& s, CompareOp op) {
        Value c = Value::FromText(s, DataType::STRING, op);
        std::vector<LocatorCount> out;
        return o.manager->FindValues(&c, out);
    };
    // The offset of 1000 keeps all texts at eight characters and so at one entry size. That puts
    // up to 226 of them into a single block, more than this test ever stores at once.
    auto name = [](int i) { return "text" + std::to_string(1000 + i); };
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(add(name(i)));
    ValuesBlock* block = OnlyBlock(o);
    ASSERT_NE(block, nullptr);
    // Present texts under either operator and in another case; absent ones not.
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(finds(name(i), CompareOp::EqualsCaseSensitive), 1u) << i;
        EXPECT_EQ(finds("TEXT" + std::to_string(1000 + i), CompareOp::Equals), 1u) << i;
        EXPECT_EQ(finds("TEXT" + std::to_string(1000 + i), CompareOp::EqualsCaseSensitive), 0u) << i;
    }
    int passed = 0;
    for (int i = 60; i < 1060; ++i) {
        EXPECT_EQ(finds(name(i), CompareOp::Equals), 0u);
        Value c = Value::FromText(name(i), DataType::STRING, CompareOp::Equals);
        // MayHoldEqualText may say yes for an absent text, which costs a search, but never no for
        // a stored one, since equality finds would then pass over it. The bound allows fewer than
        // 100 wrong answers in 1000.
        passed += block->MayHoldEqualText(c.Text());
    }
    EXPECT_LT(passed, 100) << "the summary should rule out most absent texts without a search";
    // Added after the summary was built, then removed, then the block emptied and reused.
    for (int i = 60; i < 90; ++i) ASSERT_TRUE(add(name(i)));
    for (int i = 0; i < 90; ++i) EXPECT_EQ(finds(name(i), CompareOp::Equals), 1u) << i;
    for (int i = 0; i < 90; ++i) {
        Value v = Text(name(i));
        ASSERT_TRUE(o.manager->RemoveValue(&v)) << i;
    }
    // The reused storage must not answer from the old summary: the first 90 texts have to stay
    // gone and the 20 new ones must be found.
    for (int i = 200; i < 220; ++i) ASSERT_TRUE(add(name(i)));
    for (int i = 0; i < 90; ++i) EXPECT_EQ(finds(name(i), CompareOp::Equals), 0u) << i;
    for (int i = 200; i < 220; ++i) EXPECT_EQ(finds(name(i), CompareOp::Equals), 1u) << i;

    // A stored block loaded with a damaged signature reads as empty, and its first search
    // sums up nothing; once repair restores the signature every text is found again.
    ValuesBlock* live = OnlyBlock(o);
    ASSERT_NE(live, nullptr);
    // Works on a copy, so neither the damage nor the repair reaches the manager's block. The bytes
    // are declared before the block that reads and repairs them in place, and so outlive it.
    std::vector<uint8_t> bytes(live->data, live->data + kBlockSize);
    StoreU16(bytes.data(), 0, 0x1234);
    ValuesBlock loaded(7, bytes.data(), 1, 1, DataType::STRING);
    Value probe = Value::FromText(name(205), DataType::STRING, CompareOp::Equals);
    std::vector<LocatorCount> out;
    // This search has to come before the repair, as it makes the block sum up its texts while it
    // seems empty. If the repair kept that summary, the finds below would all return 0.
    EXPECT_EQ(loaded.FindMatching(&probe, out), 0u);
    IntegrityReport report;
    report.repair = 1;
    loaded.CheckIntegrity(&report, 1, 1, nullptr);
    ASSERT_EQ(LoadU16(bytes.data(), 0), kValuesBlockSignature);
    for (int i = 200; i < 220; ++i) {
        Value c = Value::FromText(name(i), DataType::STRING, CompareOp::Equals);
        EXPECT_EQ(loaded.FindMatching(&c, out), 1u) << i;
    }
}

// Adds and equality finds pass over blocks whose text summary rules a text out: across a
// chain of many blocks each spelling of a stored text must reach its own entry, and
// "Equals" every spelling.
TEST(ValuesBlockManager, ChainOfManyBlocksKeepsEachSpellingOnce) {
    ValuesObject o(DataType::STRING, 1, 1);
    auto name = [](int i) { return "Object " + std::to_string(i); };
    auto upper = [](int i) { return "OBJECT " + std::to_string(i); };
    // One hundred texts have up to nine characters and fit entries of 18 bytes. The other 1900
    // need 28 bytes, at 145 to a block, which makes at least 14 blocks in the one chain.
    constexpr int kTexts = 2000;
    std::vector<uint64_t> locators, upperLocators;
    for (int i = 0; i < kTexts; ++i) {
        Value v = Text(name(i));
        bool isNew = false;
        ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew)) << i;
        ASSERT_TRUE(isNew) << i;
        locators.push_back(v.Locator());
    }
    ASSERT_GT(o.manager->PlacedBlocks().size(), 4u) << "the texts should span several blocks";
    for (int i = 0; i < kTexts; ++i) {
        Value v = Text(upper(i));
        bool isNew = false;
        ASSERT_TRUE(o.manager->AddValue(&v, 0xFFFFFFFF, &isNew)) << i;
        // The upper-case text equals a stored one apart from case, so the adds must look past that
        // entry and still store a new one.
        ASSERT_TRUE(isNew) << i;
        upperLocators.push_back(v.Locator());
    }
    for (int i = 0; i < kTexts; ++i) {
        const size_t at = static_cast<size_t>(i);
        // Adds a second reference to both spellings, so the two entries found below carry 2 + 2 =
        // 4 references. A spelling that reached the wrong entry would show in the locator, and one
        // stored again would show as new.
        for (const std::string& spelling : {name(i), upper(i)}) {
            Value again = Text(spelling);
            bool isNew = false;
            ASSERT_TRUE(o.manager->AddValue(&again, 0xFFFFFFFF, &isNew)) << spelling;
            EXPECT_FALSE(isNew) << spelling;
            EXPECT_EQ(again.Locator(), spelling == name(i) ? locators[at] : upperLocators[at]) << spelling;
        }
        Value c = Value::FromText("oBjEcT " + std::to_string(i), DataType::STRING, CompareOp::Equals);
        std::vector<LocatorCount> out;
        ASSERT_EQ(o.manager->FindValues(&c, out), 2u) << i;
        std::set<uint64_t> found{out[0].locator, out[1].locator};
        EXPECT_EQ(found, (std::set<uint64_t>{locators[at], upperLocators[at]}));
        EXPECT_EQ(out[0].count + out[1].count, 4u);
        Value exact = Value::FromText(upper(i), DataType::STRING, CompareOp::EqualsCaseSensitive);
        out.clear();
        ASSERT_EQ(o.manager->FindValues(&exact, out), 1u) << i;
        EXPECT_EQ(out[0].locator, upperLocators[at]);
    }
    EXPECT_EQ(o.manager->entryCount.load(), 2 * kTexts);
    // The loops stop at 1999, so number 2000 is the first text that was never added.
    Value absent = Value::FromText(name(kTexts), DataType::STRING, CompareOp::Equals);
    std::vector<LocatorCount> none;
    EXPECT_EQ(o.manager->FindValues(&absent, none), 0u);
    IntegrityReport report;
    EXPECT_TRUE(o.manager->CheckIntegrity(&report)) << report.text;
}

}  // namespace
}  // namespace ValuesBlockTestFile
