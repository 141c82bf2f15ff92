// Texts that differ only in letter case are values of their own: whichever way a column
// takes its rows (one add per row, a bulk add, the batch add of new rows), each row reads
// back its own bytes, and every text operator finds the rows a comparison of each row's
// own text with the operand finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TagColumnSupport.h"
#include "engine/values/IntegrityReport.h"

namespace TagColumnLetterCaseTestFile {
namespace {

// OneByOne and Bulk carry each row's key inside its value; NewRows passes keyless values and gives
// the keys in a separate array.
enum class AddPath { OneByOne, Bulk, NewRows };

// The texts come from a function, so they are built when the test runs and not when the cases are
// registered.
struct LetterCaseCase {
    const char* name;
    AddPath path;
    // The text of row key k (from 1).
    std::vector<std::string> (*texts)();
};

// A few spellings met many times: short texts (whole in the store's order key) and long
// ones sharing a folded prefix.
std::vector<std::string> FewSpellings() {
    // Four spellings of one word, three of another, and one longer text that starts with the first
    // word, so prefix and equality operators have to give different rows.
    const std::vector<std::string> spellings{"Lafayette", "LaFayette", "LAFAYETTE", "lafayette",
                                             "Paris",     "PARIS",     "paris",     "Lafayette Hill"};
    std::vector<std::string> out;
    // 7 and 8 share no factor, so every eight rows in a run meet all eight spellings once, in the
    // order 0, 7, 6, 5 and so on. 400 rows give each spelling 50 references.
    for (int i = 0; i < 400; ++i) out.push_back(spellings[static_cast<size_t>(i * 7 % 8)]);
    return out;
}

// Mostly distinct texts, each number in three spellings, some met again.
std::vector<std::string> ManySpellings() {
    // Rows 0-299 are "City n", 300-599 "CITY n", 600-899 "city n", and 900-999 return to "City 0"
    // through "City 99". That makes 900 distinct texts, 100 of them held by two rows: "City 0"
    // belongs to keys 1 and 901.
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i % 300);
        const int spelling = (i / 300) % 3;
        out.push_back((spelling == 0 ? "City " : spelling == 1 ? "CITY " : "city ") + n);
    }
    return out;
}

// Row k of the texts gets key k + 1 on every path, which the checks in the test rely on. The
// ASSERTs here end only this helper, so the caller has to look for a fatal failure itself.
void AddRows(TagColumn& column, const std::vector<std::string>& texts, AddPath path) {
    std::vector<Value> values;
    for (size_t k = 0; k < texts.size(); ++k)
        values.push_back(path == AddPath::NewRows ? Value::FromText(texts[k], DataType::STRING)
                                                  : KeyedText(texts[k], {k + 1}));
    // Pointers are taken only once the vector is full, because growing it would move the values
    // and leave them dangling.
    std::vector<Value*> pointers;
    for (Value& v : values) pointers.push_back(&v);
    switch (path) {
        case AddPath::OneByOne:
            for (size_t k = 0; k < values.size(); ++k) ASSERT_TRUE(column.AddValue(&values[k], false, true)) << k;
            break;
        case AddPath::Bulk:
            ASSERT_EQ(column.AddValues(&pointers, false, true), values.size());
            break;
        case AddPath::NewRows: {
            std::vector<uint64_t> keys;
            for (size_t k = 0; k < values.size(); ++k) keys.push_back(k + 1);
            std::vector<uint8_t> outcome;
            column.AddRowValues(&pointers, TagColumn::CellKeys{keys.data(), nullptr, keys.size()}, 4, &outcome);
            for (size_t k = 0; k < outcome.size(); ++k) ASSERT_TRUE(outcome[k] & TagColumn::kRowValueLinked) << k;
            break;
        }
    }
    // Each value is marked with the locator of its own spelling.
    for (size_t k = 0; k < values.size(); ++k) {
        // Reading back through the locator left in the caller's value catches an add that stored
        // the right text but reported the place of another spelling.
        std::unique_ptr<Value> stored = column.Values()->GetValue(values[k].Locator());
        ASSERT_TRUE(stored) << k;
        EXPECT_EQ(stored->Text(), texts[k]) << k;
    }
}

class TagColumnLetterCase : public ::testing::TestWithParam<LetterCaseCase> {};

TEST_P(TagColumnLetterCase, EachRowKeepsItsSpellingAndEveryOperatorFindsItsRows) {
    const LetterCaseCase& c = GetParam();
    const std::vector<std::string> texts = c.texts();
    TagColumn column(ColumnIdOf(DataType::STRING, 31), "City", 3);
    AddRows(column, texts, c.path);
    if (HasFatalFailure()) return;

    // The map compares exact bytes, so each spelling gets its own count: 50 apiece for the few
    // spellings, 1 or 2 for the many.
    std::map<std::string, uint32_t> refs;
    for (const std::string& t : texts) ++refs[t];
    for (size_t k = 0; k < texts.size(); ++k) {
        std::unique_ptr<Value> v = column.GetValue(k + 1);
        ASSERT_TRUE(v) << k;
        EXPECT_EQ(v->Text(), texts[k]) << k;
    }
    std::vector<std::unique_ptr<Value>> stored;
    column.GetValues(&stored, false, nullptr, nullptr);
    std::map<std::string, uint32_t> got;
    // emplace fails on a text already seen, so one spelling stored as two values is caught even if
    // their counts would add up to the right total.
    for (const auto& v : stored) EXPECT_TRUE(got.emplace(v->Text(), v->RefCount()).second) << v->Text();
    EXPECT_EQ(got, refs);
    for (const auto& [text, count] : refs) EXPECT_EQ(StoredRefs(column, Value::FromText(text, DataType::STRING)), count);

    const std::vector<CompareOp> ops{CompareOp::Equals,     CompareOp::EqualsCaseSensitive,
                                     CompareOp::NotEquals,  CompareOp::NotEqualsCaseSensitive,
                                     CompareOp::StartsWith, CompareOp::StartsWithCaseSensitive,
                                     CompareOp::Contains,   CompareOp::ContainsCaseSensitive,
                                     CompareOp::EndsWith,   CompareOp::EndsWithCaseSensitive,
                                     CompareOp::GreaterThan, CompareOp::LessEqual};
    // The operands cover a whole text in another case, a prefix, an ending, and numbers that are
    // also prefixes: "city 12" begins "city 120" to "city 129" as well.
    const std::vector<std::string> operands{"lafayette", "LaFayette", "PARIS", "La", "ETTE", "city 12", "CITY 7"};
    for (CompareOp op : ops) {
        for (const std::string& operand : operands) {
            std::vector<uint64_t> want;
            for (size_t k = 0; k < texts.size(); ++k) {
                // The model applies the same operator to each row's own text without using the
                // column, and a result of 0 means the row matches. Keys are collected in ascending
                // order.
                Value model = Value::FromText(operand, DataType::STRING, op);
                if (model.CompareRaw(texts[k].c_str()) == 0) want.push_back(k + 1);
            }
            Value condition = Value::FromText(operand, DataType::STRING, op);
            std::vector<uint64_t> keys;
            column.FindKeysByCondition(&keys, &condition, false, nullptr);
            // Only the order is evened out. Repeated keys stay in, so a row found twice still
            // fails the comparison. With the few spellings, "LaFayette" sits at keys 8, 16 and so
            // on up to 400.
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys, want) << "operator " << static_cast<int>(op) << " operand " << operand;
        }
    }
    IntegrityReport report;
    EXPECT_TRUE(column.CheckIntegrity(&report)) << report.text;
}

// Both text sets run through all three add paths, so a failure seen under one path alone points at
// that path.
INSTANTIATE_TEST_SUITE_P(
    Paths, TagColumnLetterCase,
    ::testing::Values(LetterCaseCase{"FewOneByOne", AddPath::OneByOne, FewSpellings},
                      LetterCaseCase{"FewBulk", AddPath::Bulk, FewSpellings},
                      LetterCaseCase{"FewNewRows", AddPath::NewRows, FewSpellings},
                      LetterCaseCase{"ManyOneByOne", AddPath::OneByOne, ManySpellings},
                      LetterCaseCase{"ManyBulk", AddPath::Bulk, ManySpellings},
                      LetterCaseCase{"ManyNewRows", AddPath::NewRows, ManySpellings}),
    [](const ::testing::TestParamInfo<LetterCaseCase>& info) { return std::string(info.param.name); });

// Removing, deleting and replacing by value touch only the value of those very bytes; a
// replacement that changes only the letter case is a change.
TEST(TagColumnLetterCaseEdits, RemoveDeleteAndReplaceTakeOnlyTheirOwnSpelling) {
    // Rows 1 and 4 share "Holiday", while rows 2 and 3 each have a spelling of their own. The
    // steps below build on one another, so their order matters.
    TagColumn column(ColumnIdOf(DataType::STRING, 32), "Day", 3);
    const std::vector<std::string> texts{"Holiday", "holiday", "HOLIDAY", "Holiday"};
    for (size_t k = 0; k < texts.size(); ++k) {
        Value v = KeyedText(texts[k], {k + 1});
        ASSERT_TRUE(column.AddValue(&v, false, true)) << k;
    }
    // Gives an empty string when the row has no value. No text used here is empty, so "" means the
    // row was unlinked.
    auto textOf = [&](uint64_t key) {
        std::unique_ptr<Value> v = column.GetValue(key);
        return v ? v->Text() : std::string();
    };
    Value holiday = Value::FromText("holiday", DataType::STRING);
    // The value must match the row's own bytes: "holiday" unlinks nothing from row 1, then takes
    // the one link of row 2, after which no reference to it is left.
    EXPECT_EQ(column.RemoveLink(1, &holiday), 0u) << "row 1 holds another spelling";
    EXPECT_EQ(column.RemoveLink(2, &holiday), 1u);
    EXPECT_EQ(textOf(1), "Holiday");
    EXPECT_EQ(textOf(2), "");
    EXPECT_EQ(StoredRefs(column, holiday), 0u);

    // Deleting "HOLIDAY" clears row 3 only; the two references of "Holiday" from rows 1 and 4 must
    // remain.
    Value upper = KeyedText("HOLIDAY", {3});
    ASSERT_TRUE(column.DeleteValue(&upper));
    EXPECT_EQ(textOf(3), "");
    EXPECT_EQ(StoredRefs(column, Value::FromText("Holiday", DataType::STRING)), 2u);

    // The old value names both rows that hold it. Afterwards its two references have moved to
    // "HoliDay" and none stay behind, which would fail if the two spellings were taken as equal
    // and the replacement skipped.
    Value old = KeyedText("Holiday", {1, 4});
    Value replacement = Value::FromText("HoliDay", DataType::STRING);
    ASSERT_TRUE(column.ReplaceValue(&old, &replacement));
    EXPECT_EQ(textOf(1), "HoliDay");
    EXPECT_EQ(textOf(4), "HoliDay");
    EXPECT_EQ(StoredRefs(column, Value::FromText("Holiday", DataType::STRING)), 0u);
    EXPECT_EQ(StoredRefs(column, Value::FromText("HoliDay", DataType::STRING)), 2u);
    IntegrityReport report;
    EXPECT_TRUE(column.CheckIntegrity(&report)) << report.text;
}

}  // namespace
}  // namespace TagColumnLetterCaseTestFile
