// The key-order row copy against the copy grouped by value: the same cells under the same
// new keys, the same stored values and counts, the same answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TagColumnSupport.h"

namespace TagColumnRowCopyTestFile {
namespace {

// Builds one text column from a case's settings, copies the same chosen rows of it into two
// equally prepared targets, once with the last CopyRowsTo argument false and once true, and
// compares what each target then holds. The first copy is the reference; the second must also
// match the source cell by cell where the target could neither refuse nor merge values. Row i of
// the request lands under key 5000 + i, so the order of the rows decides the new keys. A separate
// integer test covers requests that have nothing to copy.
struct RowCopyCase {
    const char* name;
    uint32_t sourceRows;
    uint32_t distinct;       // values spread over the rows
    uint32_t every;          // copy every n-th row
    bool shuffled;           // rows out of key order
    bool multiValued;        // some cells hold two or three values
    bool caseTwins;          // texts differing only in case on other rows
    uint32_t referenceLimit; // target refuses values with more references (0: none)
    bool targetHasValues;    // the target already holds some of the values
    bool strangers;          // rows the source has no links for
};

// Everything a copy leaves in the target: each key's texts (sorted), each value's count.
struct Snapshot {
    std::map<uint64_t, std::vector<std::string>> cells;
    std::map<std::string, uint32_t> counts;
    uint32_t valueCount = 0;
    uint32_t linkCount = 0;
    uint64_t textsCut = 0;
    bool clean = false;
    std::string report;
};

// Reads cells by way of the keys, and counts by way of the stored values. A link under a key not
// listed in keys is missing from cells and shows only in the totals, so callers pass each key they
// expect to be in use.
Snapshot Take(TagColumn& column, const std::vector<uint64_t>& keys) {
    Snapshot s;
    for (uint64_t key : keys) {
        std::vector<std::unique_ptr<Value>> values;
        column.GetValuesOfKey(key, values);
        // Creates the entry even when the key has no values, so a null cell compares as an empty
        // list and the later at() finds its key.
        std::vector<std::string>& texts = s.cells[key];
        for (const std::unique_ptr<Value>& v : values) texts.push_back(v->Text());
        std::sort(texts.begin(), texts.end());
    }
    std::vector<std::unique_ptr<Value>> all;
    std::vector<uint64_t> none;
    column.GetValues(&all, false, &none, nullptr);
    for (const std::unique_ptr<Value>& v : all) s.counts[v->Text()] = v->RefCount();
    s.valueCount = column.Values()->ValueCount();
    s.linkCount = column.Links()->LinkCount();
    s.textsCut = column.TextsCut();
    s.clean = ColumnChecks(column, &s.report);
    return s;
}

class TagColumnRowCopyPaths : public ::testing::TestWithParam<RowCopyCase> {};

TEST_P(TagColumnRowCopyPaths, KeyOrderCopyMatchesGroupedCopy) {
    const RowCopyCase& c = GetParam();
    const uint64_t id = ColumnIdOf(DataType::STRING, 4);
    TagColumn source(id, "S", 7);
    // A seed taken from the case gives each run the same texts for that case.
    std::mt19937_64 rng(c.sourceRows * 31 + c.distinct);
    std::map<std::string, std::vector<uint64_t>> keysOf;
    std::vector<uint64_t> sourceKeys;
    for (uint64_t k = 3; k <= uint64_t{c.sourceRows} * 3; k += 3) {
        sourceKeys.push_back(k);
        // The key stays in sourceKeys though it gets no value, so copies also meet rows with
        // nothing to link.
        if (k % 11 == 0) continue;  // a null cell
        std::string text = "v" + std::to_string(rng() % c.distinct);
        if (c.caseTwins && k % 5 == 0) text[0] = 'V';
        keysOf[text].push_back(k);
        // Listing a key under further texts is what makes its cell multi-valued: key 12 gets m5
        // and n0 beside its v text, key 8 would get only an m text but is no multiple of 3.
        if (c.multiValued && k % 4 == 0) keysOf["m" + std::to_string(k % 7)].push_back(k);
        if (c.multiValued && k % 12 == 0) keysOf["n" + std::to_string(k % 3)].push_back(k);
    }
    // One add per distinct text, carrying all its keys; case twins such as V3 and v3 are separate
    // entries here.
    for (auto& [text, keys] : keysOf) {
        Value v = KeyedText(text, keys);
        ASSERT_TRUE(source.AddValue(&v, false, true)) << text;
    }

    std::vector<uint64_t> rows;
    // With every = 97 over 5000 rows this takes indexes 0, 97, ... 4947, which makes 52 rows.
    for (size_t i = 0; i < sourceKeys.size(); i += c.every) rows.push_back(sourceKeys[i]);
    if (c.strangers) {
        // Source keys are multiples of 3, so 1 and 3n + 1 (1801 for 600 rows) can't be among them.
        rows.push_back(1);
        rows.push_back(uint64_t{c.sourceRows} * 3 + 1);
    }
    if (c.shuffled) std::shuffle(rows.begin(), rows.end(), rng);

    // Must stay above 40, the highest key a prefilled target uses, or copied cells would mix with
    // those already there.
    const uint64_t firstKey = 5000;
    auto makeTarget = [&](const std::string& name) {
        auto target = std::make_unique<TagColumn>(id, name, 7);
        if (c.referenceLimit) target->Values()->SetReferenceLimit(c.referenceLimit);
        if (c.targetHasValues) {
            for (uint64_t k = 1; k <= 40; ++k) {
                // Forty single-key adds over nine texts, v0 to v8, which overlap the source's v
                // texts.
                Value v = KeyedText("v" + std::to_string(k % 9), {k});
                target->AddValue(&v, false, true);
            }
        }
        return target;
    };
    std::unique_ptr<TagColumn> grouped = makeTarget("G");
    std::unique_ptr<TagColumn> inOrder = makeTarget("K");
    const uint32_t groupedLinks = source.CopyRowsTo(grouped.get(), rows, firstKey, false);
    const uint32_t inOrderLinks = source.CopyRowsTo(inOrder.get(), rows, firstKey, true);
    EXPECT_EQ(inOrderLinks, groupedLinks);
    // Both targets get the flag before they are read, so it can't be the cause of a difference.
    if (c.multiValued) {
        grouped->SetMultiValued(true);
        inOrder->SetMultiValued(true);
    }

    std::vector<uint64_t> keys;
    for (uint64_t k = 1; k <= 40; ++k) keys.push_back(k);
    for (size_t i = 0; i < rows.size(); ++i) keys.push_back(firstKey + i);
    const Snapshot want = Take(*grouped, keys);
    const Snapshot got = Take(*inOrder, keys);
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_EQ(got.counts, want.counts);
    EXPECT_EQ(got.valueCount, want.valueCount);
    EXPECT_EQ(got.linkCount, want.linkCount);
    EXPECT_EQ(got.textsCut, want.textsCut);
    EXPECT_TRUE(got.clean) << got.report;
    // Fails when the reference itself has a bad check, and then prints its report.
    EXPECT_EQ(got.clean, want.clean) << want.report;

    // Each copied row carries exactly the source row's cell.
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::unique_ptr<Value>> values;
        source.GetValuesOfKey(rows[i], values);
        std::vector<std::string> texts;
        for (const std::unique_ptr<Value>& v : values) texts.push_back(v->Text());
        std::sort(texts.begin(), texts.end());
        // In the remaining cases, null and unknown rows are compared too, as empty lists on both
        // sides.
        if (c.referenceLimit || c.targetHasValues) continue;  // refused or merged values
        EXPECT_EQ(got.cells.at(firstKey + i), texts) << "row " << i;
    }
}

const RowCopyCase kRowCopyCases[] = {
    {"WholeColumnInOrder", 3000, 300, 1, false, false, false, 0, false, false},
    {"WholeColumnShuffled", 3000, 3000, 1, true, false, false, 0, false, false},
    {"RepeatedValuesSubset", 4000, 5, 3, true, false, false, 0, false, false},
    {"MultiValuedCells", 2000, 50, 1, true, true, false, 0, false, false},
    {"MultiValuedFewRows", 5000, 4000, 97, false, true, false, 0, false, false},
    {"CaseTwins", 2000, 40, 2, false, false, true, 0, false, false},
    {"RefusedByReferenceLimit", 1500, 700, 1, true, true, false, 1, false, false},
    {"TargetAlreadyHoldsValues", 1500, 20, 1, false, true, true, 0, true, false},
    {"RowsWithoutLinks", 600, 30, 1, true, false, false, 0, false, true},
    {"SingleRow", 600, 30, 1000, false, true, false, 0, false, false},
};

// The name becomes part of the test's name, so each case needs a unique one made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TagColumnRowCopyPaths, ::testing::ValuesIn(kRowCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No rows, or rows none of which the source has: nothing stored, nothing linked.
TEST(TagColumnRowCopy, EmptyOrUnknownRowsCopyNothing) {
    const uint64_t id = ColumnIdOf(DataType::INTEGER, 4);
    TagColumn source(id, "S", 7);
    Value v = KeyedInt(7, {1, 2, 3});
    ASSERT_TRUE(source.AddValue(&v, false, false));
    for (const std::vector<uint64_t>& rows : {std::vector<uint64_t>{}, std::vector<uint64_t>{8, 9}}) {
        // A new target for each request, so the zero counts speak for that copy alone.
        TagColumn target(id, "T", 7);
        EXPECT_EQ(source.CopyRowsTo(&target, rows, 100), 0u);
        EXPECT_EQ(target.Values()->ValueCount(), 0u);
        EXPECT_EQ(target.Links()->LinkCount(), 0u);
        std::string text;
        EXPECT_TRUE(ColumnChecks(target, &text)) << text;
    }
}

}  // namespace
}  // namespace TagColumnRowCopyTestFile
