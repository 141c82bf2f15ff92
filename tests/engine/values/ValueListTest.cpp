/*
 * Checks ValueList, which owns a set of Values of one element type taken from its id, together
 * with the free functions that sort values, collect their keys and recognize dictionary
 * references. Ownership is a recurring point: AddUnique takes a value over only when it returns
 * true, and a refused one stays with the caller. The sorting tests go through SortValues and hold
 * its result against SortOrderLess, also for mixed types and NaN, while the key tests reuse one
 * output vector to show what happens to keys already in it.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/values/ValueList.h"

namespace ValueListTestFile {
namespace {

// Puts the type into the upper 32 bits and a number into the lower 32. The list reads its element
// type back from the upper half, so an id built any other way would make AddUnique refuse the
// wrong values.
uint64_t ListId(DataType type, uint32_t number = 7) { return (static_cast<uint64_t>(type) << 32) | number; }

std::unique_ptr<Value> Text(const char* t) { return std::make_unique<Value>(Value::FromText(t, DataType::STRING)); }

TEST(ValueListTest, AddUniqueIgnoresCaseAndChecksTypeAndSize) {
    uint64_t id = ListId(DataType::STRING);
    ValueList list(&id);
    EXPECT_EQ(list.ElementType(), DataType::STRING);
    EXPECT_TRUE(list.AddUnique(Text("ABC")));
    // True means that the list has taken care of the value, not that it grew. Only the size tells
    // whether the value was added.
    EXPECT_TRUE(list.AddUnique(Text("abc")));  // equal ignoring case: deleted, list unchanged
    ASSERT_EQ(list.values.size(), 1u);
    EXPECT_EQ(list.At(0)->Text(), "ABC");
    EXPECT_EQ(list.At(0)->Op(), CompareOp::Equals);
    EXPECT_EQ(list.At(1), nullptr);
    EXPECT_EQ(list.At(0xFFFFFFFF), nullptr);
    EXPECT_FALSE(list.AddUnique(nullptr));

    // A text grown past 4000 bytes is refused and left to the caller, however long it is.
    for (int pieces : {1, 17}) {  // 4001 bytes, and 69001 bytes whose cached size saturates
        auto big = std::make_unique<Value>(Value::FromText(std::string(4000, 'x'), DataType::STRING));
        // The first piece is the single byte "y", which already takes the text over the limit;
        // later pieces are 4000 bytes each.
        for (int i = 0; i < pieces; ++i) big->Add(Value::FromText(i ? std::string(4000, 'z') : "y", DataType::STRING));
        EXPECT_FALSE(list.AddUnique(std::move(big))) << pieces;
        // The pointer is still set although it was passed with std::move: AddUnique empties it
        // only on acceptance. A parameter taken by value would lose the refused text here.
        EXPECT_NE(big, nullptr) << pieces;
    }
    auto number = std::make_unique<Value>(Value::FromInt64(1, DataType::INTEGER));
    EXPECT_FALSE(list.AddUnique(std::move(number)));
    EXPECT_NE(number, nullptr);
    EXPECT_EQ(list.values.size(), 1u);

    uint64_t doubleId = ListId(DataType::DOUBLE);
    ValueList doubles(&doubleId);
    auto integer = std::make_unique<Value>(Value::FromInt64(3, DataType::INTEGER));
    EXPECT_FALSE(doubles.AddUnique(std::move(integer)));
    EXPECT_NE(integer, nullptr);
    // The type check is not plain equality: a DOUBLE list takes a LATITUDE, yet refuses an
    // INTEGER. The second 2.0 below counts as a repeat, so two values remain.
    EXPECT_TRUE(doubles.AddUnique(std::make_unique<Value>(Value::FromDouble(40.5, DataType::LATITUDE))));
    EXPECT_TRUE(doubles.AddUnique(std::make_unique<Value>(Value::FromDouble(2.0, DataType::DOUBLE))));
    EXPECT_TRUE(doubles.AddUnique(std::make_unique<Value>(Value::FromDouble(2.0, DataType::DOUBLE))));
    EXPECT_EQ(doubles.values.size(), 2u);

    // Flags never compare equal, so repeats are kept.
    uint64_t boolId = ListId(DataType::BOOLEAN);
    ValueList flags(&boolId);
    EXPECT_TRUE(flags.AddUnique(std::make_unique<Value>(Value::FromBool(true))));
    EXPECT_TRUE(flags.AddUnique(std::make_unique<Value>(Value::FromBool(true))));
    EXPECT_EQ(flags.values.size(), 2u);
}

TEST(ValueListTest, CopiesTextAndReuse) {
    uint64_t id = ListId(DataType::INTEGER, 3);
    ValueList list(&id, 99);
    list.SetName("count");
    // More values than ToText prints: of the 25, numbers 0 to 19 appear and the text ends after
    // the twentieth, with no mark that five are left out.
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(list.AddUnique(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER))));
    std::string text = list.ToText();
    EXPECT_EQ(text.rfind("count = \"0\", \"1\", ", 0), 0u);
    EXPECT_NE(text.find("\"19\""), std::string::npos);
    EXPECT_EQ(text.find("\"20\""), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), ", \"19\"");

    ValueList copy = ValueList::FromValueList(list);
    EXPECT_EQ(copy.id, id);
    EXPECT_EQ(copy.secondWord, 99u);
    EXPECT_EQ(copy.name, "count");
    ASSERT_EQ(copy.values.size(), 25u);
    // The copy has Values of its own. With shared pointers both lists would free the same objects,
    // and the Clear below would take the copy's values away.
    EXPECT_NE(copy.At(3), list.At(3));
    EXPECT_EQ(copy.At(3)->ToInt64(), 3);

    list.Clear();
    EXPECT_TRUE(list.values.empty());
    // Clear drops the name along with the values, so only the separator between the two is left.
    EXPECT_EQ(list.ToText(), " = ");
    EXPECT_EQ(ValueList(nullptr).id, 0u);
}

using Owned = std::vector<std::unique_ptr<Value>>;

std::vector<std::string> Texts(const Owned& values) {
    std::vector<std::string> out;
    // Uses ToText rather than Text so that numbers can be listed too; a double appears with four
    // decimals, as "1.0000".
    for (const std::unique_ptr<Value>& v : values) out.push_back(v->ToText(nullptr));
    return out;
}

TEST(SortValuesTest, TextCaseAndDirection) {
    Owned o;
    o.push_back(Text("b"));
    o.push_back(Text("A"));
    o.push_back(Text("a"));
    SortValues(o, true, false);
    // Ignoring case, "A" and "a" are equal and may come out in either order, so only the place of
    // "b" is certain.
    EXPECT_EQ(o[2]->Text(), "b");
    // Sorting also sets the operator of the values: Equals when case is ignored,
    // EqualsCaseSensitive otherwise. Code that relies on an operator set earlier must expect it to
    // change.
    EXPECT_EQ(o[0]->Op(), CompareOp::Equals);
    SortValues(o, true, true);
    EXPECT_EQ(Texts(o), (std::vector<std::string>{"A", "a", "b"}));
    EXPECT_EQ(o[1]->Op(), CompareOp::EqualsCaseSensitive);
    SortValues(o, false, true);
    EXPECT_EQ(Texts(o), (std::vector<std::string>{"b", "a", "A"}));
    Owned none;
    SortValues(none, true, true);
}

TEST(SortValuesTest, MixedTypesAndNaNSortWithoutFault) {
    const double nan = std::nan("");
    Owned o;
    for (const Value& v : {Value::FromDouble(2, DataType::DOUBLE), Value::FromInt64(1, DataType::INTEGER),
                           Value::FromDouble(nan, DataType::DOUBLE), Value::FromDouble(1, DataType::DOUBLE),
                           Value::FromText("x", DataType::STRING), Value::FromInt64(0, DataType::INTEGER)}) {
        o.push_back(std::make_unique<Value>(v));
    }
    SortValues(o, true, true);
    EXPECT_EQ(Texts(o), (std::vector<std::string>{"x", "0", "1", "1.0000", "2.0000", "nan"}));
    SortValues(o, false, true);
    // Descending is not the ascending order reversed. The types keep their places, text before
    // integers before doubles, and NaN stays last; only the order within a type turns round, so 0,
    // 1 becomes 1, 0.
    EXPECT_EQ(Texts(o), (std::vector<std::string>{"x", "1", "0", "2.0000", "1.0000", "nan"}));

    // A large mixed list: an order that is not strict weak makes std::sort run off the end.
    std::mt19937 rng(7);
    Owned big;
    for (int i = 0; i < 5000; ++i) {
        switch (rng() % 5) {
            case 0: big.push_back(std::make_unique<Value>(Value::FromDouble(nan, DataType::DOUBLE))); break;
            case 1: big.push_back(std::make_unique<Value>(Value::FromDouble(rng() % 50, DataType::DOUBLE))); break;
            case 2: big.push_back(std::make_unique<Value>(Value::FromInt64(rng() % 50, DataType::INTEGER))); break;
            case 3: big.push_back(Text(std::to_string(rng() % 50).c_str())); break;
            default: big.push_back(std::make_unique<Value>(Value::FromFloat(static_cast<float>(rng() % 50)))); break;
        }
    }
    for (bool caseSensitive : {true, false}) {
        SortValues(big, true, caseSensitive);
        EXPECT_TRUE(std::is_sorted(big.begin(), big.end(), [&](const std::unique_ptr<Value>& a, const std::unique_ptr<Value>& b) {
            return SortOrderLess(*a, *b, caseSensitive);
        }));
    }
}

TEST(CollectValueKeysTest, UnionIntersectionAndHighWords) {
    Value a = Value::FromInt64(1, DataType::INTEGER);
    Value b = Value::FromInt64(2, DataType::INTEGER);
    for (uint64_t k : {3, 1, 2}) a.AddKey(k);
    for (uint64_t k : {4, 2, 3}) b.AddKey(k);
    std::vector<Value*> both = {&a, &b};

    // The 99 must be gone afterwards: an intersection starts from the values' keys {1, 2, 3} and
    // {2, 3, 4} and replaces what the vector held.
    std::vector<uint64_t> keys = {99};
    CollectValueKeys(both, keys, true, false);
    EXPECT_EQ(keys, (std::vector<uint64_t>{2, 3}));

    keys = {9, 2};  // the caller's keys stay and take part
    CollectValueKeys(both, keys, false, false);
    EXPECT_EQ(keys, (std::vector<uint64_t>{1, 2, 3, 4, 9}));

    Value hi = Value::FromInt64(3, DataType::INTEGER);
    hi.AddKey(0x0000000500000001ULL);
    hi.AddKey(0x0000000500000002ULL);
    hi.AddKey(0x0000000600000000ULL);
    std::vector<Value*> one = {&hi};
    keys.clear();
    // The last flag reduces keys to their upper 32 bits with the lower half zeroed. The two keys
    // that start with 5 then become equal and are given once, so three keys yield two.
    CollectValueKeys(one, keys, false, true);
    EXPECT_EQ(keys, (std::vector<uint64_t>{0x0000000500000000ULL, 0x0000000600000000ULL}));

    Value repeats = Value::FromInt64(4, DataType::INTEGER);
    repeats.AddKey(5);
    repeats.AddKey(5);
    std::vector<Value*> rep = {&repeats};
    keys.clear();
    CollectValueKeys(rep, keys, false, false);
    // A plain union over a single value passes its keys on as they are, repeats included. Callers
    // that need distinct keys cannot count on this call for it.
    EXPECT_EQ(keys, (std::vector<uint64_t>{5, 5}));

    Value disjoint = Value::FromInt64(5, DataType::INTEGER);
    disjoint.AddKey(100);
    // The vector still holds 5, 5 from the step before. The value in the middle shares no key with
    // the others, so the result is empty and the old keys must go as well.
    std::vector<Value*> three = {&a, &disjoint, &b};
    CollectValueKeys(three, keys, true, false);
    EXPECT_TRUE(keys.empty());
}

TEST(DictionaryPrefixTest, References) {
    struct Row {
        const char* text;
        bool isReference;
        const char* name;
    } rows[] = {{"dict: Colors", true, "Colors"}, {"DICT:\t  x y", true, "x y"}, {"Dict:", true, ""},
                {"DIC", false, ""},               {" DICT:a", false, ""},      {"dictionary", false, ""}};
    // The prefix matches in any case but only at the very start, so " DICT:a" fails, and it needs
    // the colon, so "dictionary" fails. White space after the colon is skipped and that inside the
    // name is kept: "DICT:\t  x y" gives "x y". A bare prefix is a reference with an empty name.
    for (const Row& r : rows) {
        std::string name;
        EXPECT_EQ(DictionaryReference(r.text, &name), r.isReference) << r.text;
        EXPECT_EQ(name, r.name) << r.text;
    }
    EXPECT_STREQ(kDictionaryPrefix, "DICT:");
}

}  // namespace
}  // namespace ValueListTestFile
