/*
 * Checks which values a ValuesFilter lets through, by reference count, by length and by its list
 * of values to compare with. Small hand-made lists fix the rules, and longer ones are checked
 * against a plain scan, because there the filter sorts its list and searches it. The same
 * questions are also put to raw stored bytes through MatchesStored, which must agree with Matches
 * on the Value built from them. The last test lets several threads share filters whose list has
 * not been sorted beforehand.
 */
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "engine/values/ValuesFilter.h"
#include "engine/values/WorkQueue.h"

namespace ValuesFilterTestFile {
namespace {

// Builds a STRING value. For a list entry the operator says how it is compared, and a candidate's
// operator can matter too, so some tests set it on both sides.
Value Text(const std::string& t, CompareOp op = CompareOp::EqualsCaseSensitive) {
    return Value::FromText(t, DataType::STRING, op);
}

// The settings build up from step to step, so each check depends on the lines above it. A value's
// length is its stored length less one for the NUL, which makes "abc" 3 long and an eight-byte
// number 7.
TEST(ValuesFilterTest, RangesAndEmptyList) {
    ValuesFilter filter;
    Value v = Text("abc");
    EXPECT_TRUE(filter.Matches(&v, 1));
    Value empty = Text("");
    EXPECT_FALSE(filter.Matches(&empty, 1)) << "length -1 is below the default minimum";
    Value huge = Text(std::string(4000, 'x'));
    for (int i = 0; i < 20; ++i) huge.Add(Text(std::string(4000, 'y')));  // 84000 bytes
    EXPECT_FALSE(filter.Matches(&huge, 1)) << "the real length, not the saturated size";
    filter.minRefs = 2;
    filter.maxRefs = 5;
    // The second argument is the reference count, and both bounds are inclusive: with 2 to 5 set,
    // 1 and 6 fail while 5 passes.
    EXPECT_FALSE(filter.Matches(&v, 1));
    EXPECT_TRUE(filter.Matches(&v, 5));
    EXPECT_FALSE(filter.Matches(&v, 6));
    filter.minLength = 3;
    filter.maxLength = 3;
    Value number = Value::FromInt64(1, DataType::INTEGER);
    EXPECT_FALSE(filter.Matches(&number, 2)) << "8-byte values have length 7";
    filter.negate = 1;
    EXPECT_TRUE(filter.Matches(&v, 2)) << "negation does not apply to an empty list";
    EXPECT_FALSE(filter.Matches(nullptr, 2));
}

// Each entry is tested with its own operator, here without regard to case, as "jo" finds
// "Johnson". Joan meets the first entry but not the second: enough for any, not for all, and
// negation then turns that failure into a match.
TEST(ValuesFilterTest, ListTestsAnyAllAndNegate) {
    ValuesFilter filter;
    filter.AddValue(Text("jo", CompareOp::StartsWith));
    filter.AddValue(Text("son", CompareOp::EndsWith));
    Value john = Text("Johnson");
    Value joan = Text("Joan");
    Value ann = Text("Ann");
    EXPECT_TRUE(filter.Matches(&john, 1));
    EXPECT_TRUE(filter.Matches(&joan, 1));
    EXPECT_FALSE(filter.Matches(&ann, 1));
    filter.matchAll = 1;
    EXPECT_TRUE(filter.Matches(&john, 1));
    EXPECT_FALSE(filter.Matches(&joan, 1));
    filter.negate = 1;
    EXPECT_TRUE(filter.Matches(&joan, 1));
    Value number = Value::FromInt64(1, DataType::INTEGER);
    filter.matchAll = 0;
    filter.negate = 0;
    EXPECT_FALSE(filter.Matches(&number, 1)) << "another type never matches";
}

TEST(ValuesFilterTest, LongListsSearchInTheirSortOrder) {
    for (uint8_t caseSensitive : {0, 1}) {
        ValuesFilter filter;
        filter.caseSensitive = caseSensitive;
        // Fills the list with texts such as "a0" and "z25" to make it long. None of them is a bare
        // "x", so only the entry added next can match.
        for (int i = 0; i < 29; ++i) filter.AddValue(Text(std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i)));
        filter.AddValue(Text("x", CompareOp::Equals));
        Value candidate = Text("X", CompareOp::Equals);
        EXPECT_EQ(filter.Matches(&candidate, 1), caseSensitive == 0) << int(caseSensitive);
        for (const std::unique_ptr<Value>& v : filter.Values()) {
            // The entries went in with mixed operators. Once Matches has run, they all carry the
            // one that fits caseSensitive, since sorting and searching must use the same order.
            EXPECT_EQ(v->Op(), caseSensitive ? CompareOp::EqualsCaseSensitive : CompareOp::Equals);
        }
        Value exact = Text("x");
        EXPECT_TRUE(filter.Matches(&exact, 1));
    }
}

// The binary search must find exactly what a linear scan finds, for every list size
// (ranges of two included) and for lists with NaN and mixed types.
TEST(ValuesFilterTest, BinarySearchAgreesWithALinearScan) {
    // The fixed seed gives the same lists on each run, so a failing round can be repeated.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        // Gives 21 to 60 entries.
        size_t count = 21 + rng() % 40;
        ValuesFilter filter;
        std::vector<Value> listed;
        for (size_t i = 0; i < count; ++i) {
            switch (rng() % 6) {
                // NaN has no place in an order made with plain less-than, so it could mislead a
                // search that relies on one.
                case 0: listed.push_back(Value::FromDouble(std::nan(""), DataType::DOUBLE, CompareOp::Equals)); break;
                case 1: listed.push_back(Text(std::to_string(rng() % 30))); break;
                case 2: listed.push_back(Value::FromDouble(rng() % 30, DataType::DOUBLE, CompareOp::Equals)); break;
                default: listed.push_back(Value::FromInt64(rng() % 30, DataType::INTEGER, CompareOp::Equals)); break;
            }
            // The filter may reorder its own list, while listed keeps the order of insertion and
            // serves as the reference.
            filter.AddValue(listed.back());
        }
        for (int probe = 0; probe < 40; ++probe) {
            // Candidates take turns as DOUBLE, STRING and INTEGER. Entries stay below 30, so probe
            // 30 asks for a number that is certainly not listed.
            Value candidate = (probe % 3 == 0) ? Value::FromDouble(probe % 31, DataType::DOUBLE, CompareOp::Equals)
                              : (probe % 3 == 1) ? Text(std::to_string(probe % 31))
                                                 : Value::FromInt64(probe % 31, DataType::INTEGER, CompareOp::Equals);
            bool linear = false;
            for (Value& v : listed) linear = linear || v.Compare(candidate) == 0;
            ASSERT_EQ(filter.Matches(&candidate, 1), linear) << "round " << round << " probe " << probe;
        }
    }
}

// The test of stored bytes answers as Matches does for the Value a block makes of them,
// texts past the longest a Value keeps (cut there, whole characters) included.
TEST(ValuesFilterTest, StoredBytesAnswerAsTheirValue) {
    // The two-byte character takes bytes 4000 and 4001, so the value made from this text keeps
    // 3999 bytes.
    const std::string cutInCharacter = std::string(3999, 'a') + "\xC3\xA4" + "tail";  // 'ä' across byte 4000
    // The last text loses its "zz" in the cut at 4000, so there EndsWith "zz" must fail and
    // EndsWith "a" succeed, also when the raw bytes are tested.
    const std::vector<std::string> stored = {"abc", "ABC", "", "äbc", "xäb", std::string(4000, 'b'), cutInCharacter,
                                             std::string(4010, 'a') + "zz"};
    struct Case {
        std::vector<std::pair<CompareOp, std::string>> listed;
        uint8_t negate, matchAll, caseSensitive;
        // The limits 3999 and 4000 lie right at the cut, where a length taken from the uncut bytes
        // would give another answer.
        uint16_t maxLength;
    };
    std::vector<std::pair<CompareOp, std::string>> longList;
    for (int i = 0; i < 30; ++i) longList.push_back({CompareOp::Equals, std::to_string(i)});
    longList.push_back({CompareOp::Equals, "abc"});
    const std::vector<Case> cases = {
        {{{CompareOp::Contains, "b"}}, 0, 0, 1, 0xFFFF},
        {{{CompareOp::EndsWith, "zz"}}, 0, 0, 1, 0xFFFF},
        {{{CompareOp::EndsWith, "a"}}, 0, 0, 1, 0xFFFF},
        {{{CompareOp::StartsWith, "AB"}}, 1, 0, 1, 0xFFFF},
        {{{CompareOp::Contains, "a"}, {CompareOp::Contains, "ä"}}, 0, 1, 1, 0xFFFF},
        {{{CompareOp::Contains, ""}}, 0, 0, 1, 3999},
        {longList, 0, 0, 1, 0xFFFF},
        {longList, 0, 0, 0, 0xFFFF},
        {{}, 0, 0, 1, 4000},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        // Two filters with equal settings, so that preparing one cannot influence the other.
        ValuesFilter byValue, byBytes;
        for (ValuesFilter* f : {&byValue, &byBytes}) {
            f->negate = cases[k].negate;
            f->matchAll = cases[k].matchAll;
            f->caseSensitive = cases[k].caseSensitive;
            f->maxLength = cases[k].maxLength;
            for (const auto& [op, text] : cases[k].listed) f->AddValue(Text(text, op));
        }
        // Called once the list is complete and before the first MatchesStored. The other filter
        // gets along without it, through Matches.
        byBytes.Prepare();
        for (const std::string& s : stored) {
            Value made = Value::FromRaw(s.c_str(), DataType::STRING);
            EXPECT_EQ(byBytes.MatchesStored(DataType::STRING, s.c_str(), 1), byValue.Matches(&made, 1))
                << "case " << k << ", text of " << s.size() << " bytes";
        }
        // The same filters also get a number, so the answers must agree for a type that is not in
        // the list as well.
        const int64_t n = -7;
        Value number = Value::FromRaw(&n, DataType::INTEGER);
        EXPECT_EQ(byBytes.MatchesStored(DataType::INTEGER, &n, 1), byValue.Matches(&number, 1)) << "case " << k;
    }
}

TEST(ValuesFilterTest, SharedByWorkerThreads) {
    ValuesFilter filter;
    // Holds the even numbers 0 to 78. The filter is not prepared here, so the first search happens
    // inside the workers.
    for (int i = 0; i < 40; ++i) filter.AddValue(Value::FromInt64(i * 2, DataType::INTEGER, CompareOp::Equals));
    ValuesFilter patterns;
    patterns.AddValue(Text("^a.*z$", CompareOp::MatchRegex));
    // An unclosed parenthesis is not a valid regular expression. The counts below require that it
    // matches neither text and does not disturb the pattern beside it.
    patterns.AddValue(Text("(", CompareOp::MatchRegex));
    // Atomic because eight workers add to it; the test looks at the total once they are done.
    std::atomic<int> wrong{0};
    // The lambda refers to local variables, so RunWorkers must not return before its workers have
    // finished.
    RunWorkers(8, [&](uint32_t worker) {
        for (int i = 0; i < 400; ++i) {
            // The worker number shifts the start, so threads look for different numbers at the
            // same time.
            Value even = Value::FromInt64((i + static_cast<int>(worker)) % 80, DataType::INTEGER, CompareOp::Equals);
            bool expected = ((i + static_cast<int>(worker)) % 80) % 2 == 0;
            if (filter.Matches(&even, 1) != expected) ++wrong;
            // A linear reader may run while another thread's first search sorts the list.
            Value any = Value::FromInt64(3, DataType::INTEGER, CompareOp::GreaterThan);
            // The result is ignored: the call is there to read the list while another thread may
            // be sorting it.
            filter.Matches(&any, 1);
            Value text = Text(i % 2 ? "abcz" : "abc");
            // "abcz" fits the pattern and "abc" does not, so odd rounds must match and even ones
            // must not.
            if (patterns.Matches(&text, 1) != (i % 2 == 1)) ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ValuesFilterTestFile
