// A column whose values object holds one value in two or more entries of a chain (older code
// stored a number again when a search missed it), keys linked to each entry: the check
// reports the entries too many, the repair moves their links to one entry (a key linked to
// both keeps one link), and afterwards the check is clean and every key reads and finds what
// it held. Values the store keeps apart by design stay apart: each NaN, and 0.0 beside -0.0
// (other bytes, another chain).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "TagColumnSupport.h"
#include "support/CountedEntries.h"

namespace TagColumnStoredTwiceTestFile {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct StoredEntry {
    Value value;
    std::vector<uint64_t> keys;
};

struct TwiceCase {
    const char* name;
    DataType type;
    std::vector<StoredEntry> entries;  // each stored as an entry of its own
    uint32_t twice;  // entries the repair drops
};

void PrintTo(const TwiceCase& c, std::ostream* os) { *os << c.name; }

StoredEntry Int(int64_t n, std::vector<uint64_t> keys) { return {Value::FromInt64(n, DataType::INTEGER), keys}; }
StoredEntry Text(const std::string& s, std::vector<uint64_t> keys) {
    return {Value::FromText(s, DataType::STRING), keys};
}
StoredEntry Real(double x, std::vector<uint64_t> keys) { return {Value::FromDouble(x, DataType::DOUBLE), keys}; }

// The stored bytes: what a key must read back.
std::string BytesOf(const Value& v) {
    if (v.Type() == DataType::STRING) return v.Text();
    return std::string(static_cast<const char*>(v.RawData()), 8);
}

bool IsNaN(const Value& v) { return v.Type() == DataType::DOUBLE && std::isnan(v.ToDouble()); }

std::vector<std::string> HeldBy(TagColumn& column, uint64_t key) {
    std::vector<std::unique_ptr<Value>> values;
    column.GetValuesOfKey(key, values);
    std::vector<std::string> out;
    for (const std::unique_ptr<Value>& v : values) out.push_back(BytesOf(*v));
    std::sort(out.begin(), out.end());
    return out;
}

class StoredTwice : public ::testing::TestWithParam<TwiceCase> {};

TEST_P(StoredTwice, RepairMergesTheEntriesAndKeepsEveryKeysValue) {
    const TwiceCase& c = GetParam();
    TagColumn column(ColumnIdOf(c.type, 9), "Twice", 7);
    // What each key holds, each value once (a NaN is each time another value).
    std::map<uint64_t, std::set<std::string>> held;
    std::set<std::string> distinct;
    uint32_t nans = 0, links = 0;
    for (const StoredEntry& e : c.entries) {
        Value v(e.value);
        v.SetRefCount(static_cast<uint32_t>(e.keys.size()));
        // isNew skips the search, as the missed search did.
        ASSERT_TRUE(column.Values()->AddValue(&v, true)) << c.name;
        ASSERT_EQ(column.Links()->AddLinks(e.keys, v.Locator()), e.keys.size());
        for (uint64_t key : e.keys) held[key].insert(BytesOf(e.value));
        if (IsNaN(e.value)) {
            ++nans;
        } else {
            distinct.insert(BytesOf(e.value));
        }
    }
    std::map<uint64_t, int> entriesOfKey;
    for (const StoredEntry& e : c.entries)
        for (uint64_t key : e.keys) ++entriesOfKey[key];
    // A key linked to two entries makes the column multi-valued, as its adds would.
    if (std::any_of(entriesOfKey.begin(), entriesOfKey.end(), [](const auto& p) { return p.second > 1; }))
        column.SetMultiValued(true);
    for (const auto& [key, values] : held) links += static_cast<uint32_t>(values.size());
    uint32_t entries = 0;
    ASSERT_TRUE(column.Values()->Values()->CountEntries(&entries));
    ASSERT_EQ(entries, c.entries.size());

    std::string text;
    EXPECT_EQ(ColumnChecks(column, &text), c.twice == 0) << text;
    if (c.twice != 0) {
        EXPECT_NE(text.find(std::to_string(c.twice) + " duplicate values found"), std::string::npos) << text;
    }
    IntegrityReport repair;
    repair.repair = 1;
    column.CheckIntegrity(&repair);
    EXPECT_GE(repair.fixes, c.twice) << repair.text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
    EXPECT_EQ(text.find("duplicate"), std::string::npos) << text;

    EXPECT_EQ(CountedEntries(column.Values()->Values()), static_cast<int>(distinct.size() + nans));
    EXPECT_EQ(column.Values()->ValueCount(), distinct.size() + nans);
    EXPECT_EQ(column.Links()->LinkCount(), links);
    EXPECT_EQ(column.Values()->Values()->GetReferenceCount(nullptr), links);
    for (const auto& [key, values] : held) {
        EXPECT_EQ(HeldBy(column, key), std::vector<std::string>(values.begin(), values.end())) << key;
    }
    // Every key holding a value's bytes is found by it (found may hold more: 0.0 and -0.0
    // compare equal).
    for (const StoredEntry& e : c.entries) {
        if (IsNaN(e.value)) continue;
        Value condition(e.value);
        condition.SetOp(CompareOp::EqualsCaseSensitive);
        std::vector<uint64_t> found;
        column.FindKeysByCondition(&found, &condition, false, nullptr);
        for (const auto& [key, values] : held) {
            if (values.count(BytesOf(e.value)) == 0) continue;
            EXPECT_NE(std::find(found.begin(), found.end(), key), found.end()) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Column, StoredTwice,
    ::testing::Values(
        TwiceCase{"IntegerTwice", DataType::INTEGER, {Int(7, {1, 2}), Int(7, {3}), Int(9, {4})}, 1},
        TwiceCase{"KeyLinkedToBothCopies", DataType::INTEGER, {Int(7, {1, 2}), Int(7, {2, 3}), Int(8, {2})}, 1},
        TwiceCase{"TextThreeTimes",
                  DataType::STRING,
                  {Text("Apple", {1}), Text("Apple", {2}), Text("Apple", {3, 4}), Text("Pear", {5})},
                  2},
        TwiceCase{"DoubleTwiceBesideNaNs",
                  DataType::DOUBLE,
                  {Real(2.5, {1}), Real(kNaN, {2}), Real(kNaN, {3}), Real(2.5, {4}), Real(-1, {5})},
                  1},
        TwiceCase{"SignedZerosAreTwoValues", DataType::DOUBLE, {Real(0.0, {1}), Real(-0.0, {2}), Real(0.0, {3})}, 1},
        TwiceCase{"NothingTwice", DataType::DOUBLE, {Real(0.0, {1}), Real(-0.0, {2}), Real(kNaN, {3})}, 0}),
    [](const ::testing::TestParamInfo<TwiceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TagColumnStoredTwiceTestFile
