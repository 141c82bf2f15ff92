// A filtered read of a values object gives exactly what testing every value of a plain read
// gives, in the same order: the stored-bytes test, the equality lookup, the rows a prefix
// rules out and the readers on workers must change nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PodTestSupport.h"
#include "TagColumnSupport.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/WorkQueue.h"

namespace ValuesFilteredReadTestFile {
namespace {

using namespace Vorlet;

namespace {

struct Listed {
    CompareOp op;
    std::string text;  // read in the object's type; "<null>" lists a null value
};

struct FilterCase {
    const char* name;
    std::vector<Listed> listed;
    uint8_t negate = 0;
    uint8_t matchAll = 0;
    uint8_t caseSensitive = 1;
    uint32_t minRefs = 1;
    uint32_t maxRefs = 0xFFFFFFFF;
    uint16_t minLength = 1;
    uint16_t maxLength = 0xFFFF;
};

std::unique_ptr<ValuesFilter> MakeFilter(const FilterCase& c, DataType type) {
    auto filter = std::make_unique<ValuesFilter>();
    filter->negate = c.negate;
    filter->matchAll = c.matchAll;
    filter->caseSensitive = c.caseSensitive;
    filter->minRefs = c.minRefs;
    filter->maxRefs = c.maxRefs;
    filter->minLength = c.minLength;
    filter->maxLength = c.maxLength;
    for (const Listed& l : c.listed) {
        if (l.text == "<null>") {
            filter->AddValue(Value());
            continue;
        }
        Value v = type == DataType::DOUBLE ? Value::FromDouble(std::stod(l.text), type, l.op)
                                           : Value::FromText(l.text, type, l.op);
        v.SetOp(l.op);
        filter->AddValue(v);
    }
    return filter;
}

std::vector<Listed> InList(const std::vector<std::string>& texts, CompareOp op = CompareOp::Equals) {
    std::vector<Listed> out;
    for (const std::string& t : texts) out.push_back({op, t});
    return out;
}

const std::string kLong = std::string(3990, 'x') + "ab-long";

// Distinct texts: spellings of one text in several letter cases, multi-byte characters,
// prefixes of one another, one near the longest stored, many more from a fixed seed.
std::vector<std::string> Texts() {
    std::vector<std::string> texts = {"abc", "ABC", "Abc", "aBc", "ab", "a", "b", "zz", "abz", "xab",
                                      "äbc", "Äbc", "ÄRGER", "ärger", "日本語", "日本", "ab€", "€ab", "€",
                                      "naïve", "NAÏVE", "_ab", "Z", "[ab]", kLong};
    std::mt19937 rng(7);
    const char letters[] = "abcdefgABCDEFGz_-9";
    for (int i = 0; i < 45000; ++i) {
        std::string t;
        const int n = 1 + static_cast<int>(rng() % 9);
        for (int k = 0; k < n; ++k) t += letters[rng() % (sizeof letters - 1)];
        if (rng() % 17 == 0) t += "ä";
        t += std::to_string(i);
        texts.push_back(t);
    }
    return texts;
}

std::vector<FilterCase> TextCases() {
    std::vector<std::string> longIn = {"abc", "ABC", "abc", "absent-1", "ÄRGER", "日本語", "zz", "xab", kLong};
    for (int i = 0; i < 40; ++i) longIn.push_back("a" + std::to_string(i * 997));
    std::vector<Listed> prefixes;
    for (int i = 0; i < 25; ++i) prefixes.push_back({CompareOp::StartsWith, std::string(1, "abcdefgz"[i % 8]) + "b"});
    std::vector<Listed> withNull = InList({"abc", "zz"});
    withNull.push_back({CompareOp::Equals, "<null>"});
    return {
        {"Contains", {{CompareOp::Contains, "ab"}}},
        {"ContainsUpper", {{CompareOp::Contains, "AB"}}},
        {"ContainsCaseSensitive", {{CompareOp::ContainsCaseSensitive, "AB"}}},
        {"ContainsEmpty", {{CompareOp::Contains, ""}}},
        {"ContainsMultiByte", {{CompareOp::Contains, "Ä"}}},
        {"StartsWith", {{CompareOp::StartsWith, "ab"}}},
        {"StartsWithUpper", {{CompareOp::StartsWith, "AB"}}},
        {"StartsWithCaseSensitive", {{CompareOp::StartsWithCaseSensitive, "Ab"}}},
        {"StartsWithEmpty", {{CompareOp::StartsWith, ""}}},
        {"StartsWithMultiByte", {{CompareOp::StartsWith, "ä"}}},
        {"StartsWithEuro", {{CompareOp::StartsWithCaseSensitive, "€"}}},
        {"StartsWithTwoPrefixes", {{CompareOp::StartsWith, "ab"}, {CompareOp::StartsWith, "Z"}}},
        {"StartsWithLongList", prefixes},
        {"StartsWithNegated", {{CompareOp::StartsWith, "ab"}}, 1},
        {"StartsWithAndEndsWith", {{CompareOp::StartsWith, "a"}, {CompareOp::EndsWith, "7"}}, 0, 1},
        {"EndsWithMultiByte", {{CompareOp::EndsWith, "€"}}},
        {"EndsWithCaseSensitive", {{CompareOp::EndsWithCaseSensitive, "C"}}},
        {"Equals", {{CompareOp::Equals, "abc"}}},
        {"EqualsCaseSensitive", {{CompareOp::EqualsCaseSensitive, "ABC"}}},
        {"EqualsEmpty", {{CompareOp::Equals, ""}}},
        {"EqualsMultiByte", {{CompareOp::Equals, "ärger"}}},
        {"EqualsLongest", {{CompareOp::EqualsCaseSensitive, kLong}}},
        {"EqualsNegated", {{CompareOp::Equals, "abc"}}, 1},
        {"InShort", InList({"abc", "absent", "ÄRGER", "x", "abc"})},
        {"InShortWithNull", withNull},
        {"InLongByteOrder", InList(longIn)},
        {"InLongIgnoringCase", InList(longIn), 0, 0, 0},
        {"InLongNegated", InList(longIn), 1},
        {"InOnlyAbsent", InList({"absent", "also-absent"})},
        {"InMatchAllOfTwo", InList({"abc", "ABC"}), 0, 1},
        {"InWithCounts", InList(longIn), 0, 0, 1, 3, 20},
        {"ContainsWithCountsAndLengths", {{CompareOp::Contains, "b"}}, 0, 0, 1, 2, 30, 3, 6},
        {"Regex", {{CompareOp::MatchRegex, "^a[bB].*[0-9]$"}}},
        {"GreaterThan", {{CompareOp::GreaterThan, "m"}}},
        {"NotEquals", {{CompareOp::NotEquals, "abc"}}},
        {"IsNull", {{CompareOp::IsNull, ""}}},
        {"MatchAny", {{CompareOp::MatchAny, ""}}},
        {"OnlyCounts", {}, 0, 0, 1, 40, 45},
    };
}

std::vector<FilterCase> IntegerCases() {
    return {
        {"In", InList({"3", "9", "-5", "3", "123456789"})},
        {"InLong", InList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15",
                           "16", "17", "18", "19", "20", "-1", "99999999"})},
        {"Equals", {{CompareOp::Equals, "-5"}}},
        {"GreaterThan", {{CompareOp::GreaterThan, "1000"}}},
        {"InNegated", InList({"3", "9"}), 1},
    };
}

std::vector<FilterCase> DoubleCases() {
    return {
        {"EqualsZero", {{CompareOp::Equals, "0"}}},
        {"EqualsNegativeZero", {{CompareOp::Equals, "-0.0"}}},
        {"In", InList({"0.5", "-2.25", "1e300"})},
        {"LessThan", {{CompareOp::LessThan, "-1"}}},
    };
}

struct ObjectCase {
    const char* name;
    DataType type;
    uint8_t buckets;
};
void PrintTo(const ObjectCase& c, std::ostream* os) { *os << c.name; }

// A values object of 44,000 values or more (enough for several readers), counts 1 to 50.
class ValuesObjectWorld {
protected:
    void Fill(const ObjectCase& c) {
        VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Tag, TagSubtypes::DBColumnValues);
        spec.tagId = ColumnIdOf(c.type, 1);
        spec.hash1 = spec.hash2 = c.buckets;
        object = std::make_unique<ValuesVorlet>(spec);
        std::vector<Value> values;
        std::mt19937 rng(3);
        if (c.type == DataType::STRING) {
            for (const std::string& t : Texts()) values.push_back(Value::FromText(t, DataType::STRING));
        } else if (c.type == DataType::INTEGER) {
            for (int64_t i = -22000; i < 22000; ++i) values.push_back(Value::FromInt64(i * 3, DataType::INTEGER));
        } else {
            for (double x : {0.0, -0.0, std::nan(""), 0.5, -2.25, 1e300, -1e300})
                values.push_back(Value::FromDouble(x, DataType::DOUBLE));
            for (int i = 0; i < 44000; ++i) values.push_back(Value::FromDouble(i * 0.37 - 9000, DataType::DOUBLE));
        }
        std::vector<Value*> pointers;
        for (Value& v : values) {
            v.SetRefCount(1 + static_cast<uint32_t>(rng() % 50));
            pointers.push_back(&v);
        }
        object->AddValues(pointers, false);
        ASSERT_GE(object->ValueCount(), 44000u);
        object->GetValues(all, nullptr);
        ASSERT_EQ(all.size(), object->ValueCount());
    }

    std::unique_ptr<ValuesVorlet> object;
    std::vector<std::unique_ptr<Value>> all;
};

class FilteredRead : public ValuesObjectWorld, public ::testing::TestWithParam<ObjectCase> {
protected:
    void SetUp() override { Fill(GetParam()); }
    void TearDown() override { OverrideWorkerThreadCountForTests(0); }

    std::vector<FilterCase> Cases() const {
        switch (GetParam().type) {
            case DataType::STRING: return TextCases();
            case DataType::INTEGER: return IntegerCases();
            default: return DoubleCases();
        }
    }
};

TEST_P(FilteredRead, GivesWhatTestingEveryValueGives) {
    const DataType type = GetParam().type;
    for (const FilterCase& c : Cases()) {
        // The plain scan: every value of an unfiltered read, tested one by one.
        std::unique_ptr<ValuesFilter> reference = MakeFilter(c, type);
        std::vector<const Value*> expected;
        for (const std::unique_ptr<Value>& v : all)
            if (reference->Matches(v.get(), v->RefCount())) expected.push_back(v.get());
        for (uint32_t workers : {1u, 4u}) {
            OverrideWorkerThreadCountForTests(workers);
            std::unique_ptr<ValuesFilter> filter = MakeFilter(c, type);
            std::vector<std::unique_ptr<Value>> got;
            const uint32_t n = object->GetValues(got, filter.get());
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            ASSERT_EQ(n, got.size());
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i]->Locator(), expected[i]->Locator()) << "at " << i;
                EXPECT_EQ(got[i]->RefCount(), expected[i]->RefCount());
                EXPECT_EQ(got[i]->Type(), expected[i]->Type());
                EXPECT_EQ(got[i]->Text(), expected[i]->Text());
                EXPECT_EQ(got[i]->PayloadBits(), expected[i]->PayloadBits());
                EXPECT_EQ(got[i]->Op(), CompareOp::EqualsCaseSensitive);
            }
        }
    }
}

// Worth checking on its own: the cases above must not pass by finding nothing.
class FilteredTexts : public ValuesObjectWorld, public ::testing::Test {
protected:
    void SetUp() override { Fill({"Texts", DataType::STRING, 100}); }
};

TEST_F(FilteredTexts, CasesFindSomethingAndLeaveSomethingOut) {
    auto count = [&](const char* name) {
        for (const FilterCase& c : TextCases()) {
            if (std::string(c.name) != name) continue;
            std::unique_ptr<ValuesFilter> filter = MakeFilter(c, DataType::STRING);
            std::vector<std::unique_ptr<Value>> got;
            object->GetValues(got, filter.get());
            return got.size();
        }
        return size_t{0};
    };
    EXPECT_EQ(count("Equals"), 4u) << "every spelling of abc";
    EXPECT_EQ(count("EqualsCaseSensitive"), 1u);
    EXPECT_EQ(count("EqualsLongest"), 1u);
    EXPECT_EQ(count("EqualsEmpty"), 0u);
    EXPECT_EQ(count("InShort"), 5u) << "four spellings of abc and ÄRGER";
    EXPECT_EQ(count("InShortWithNull"), 5u);
    EXPECT_EQ(count("InOnlyAbsent"), 0u);
    EXPECT_EQ(count("StartsWithEmpty"), all.size());
    EXPECT_EQ(count("ContainsEmpty"), all.size());
    const size_t prefix = count("StartsWith");
    EXPECT_GT(prefix, 100u);
    EXPECT_LT(prefix, all.size() / 5);
    EXPECT_EQ(count("StartsWithUpper"), prefix);
    EXPECT_EQ(count("StartsWithNegated"), all.size() - prefix);
    EXPECT_EQ(count("StartsWithMultiByte"), 2u) << "äbc and ärger";
    EXPECT_EQ(count("EndsWithMultiByte"), 2u) << "ab€ and €";
}

INSTANTIATE_TEST_SUITE_P(ValuesObject, FilteredRead,
                         ::testing::Values(ObjectCase{"TextsOneBucket", DataType::STRING, 1},
                                           ObjectCase{"TextsManyBuckets", DataType::STRING, 100},
                                           ObjectCase{"Integers", DataType::INTEGER, 20},
                                           ObjectCase{"Doubles", DataType::DOUBLE, 20}),
                         [](const ::testing::TestParamInfo<ObjectCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace
}  // namespace ValuesFilteredReadTestFile
