/*
 * Checks the rules a list of column records must meet before it is accepted. Each case builds a
 * list, mostly the sound one plus a single bad column, and CheckColumnRecords must accept it or
 * refuse it with InvalidArgument. A refusal must also name the columns at fault, by quoted name or
 * by number where the name is of no use.
 */
#include "engine/values/ColumnRules.h"

#include <cstring>
#include <functional>

#include "engine/values/Value.h"
#include "support/CaseName.h"

namespace ColumnRulesTestFile {
namespace {

// Packs the id word the record constructor takes apart: number in the low 32 bits, type from bit
// 32, constraints from bit 40.
ColumnRecord Column(uint32_t number, DataType type, const std::string& name, uint8_t constraints = 0) {
    return ColumnRecord(number | (uint64_t{static_cast<uint8_t>(type)} << 32) | (uint64_t{constraints} << 40), name);
}

struct RuleCase {
    const char* name;
    std::function<std::vector<ColumnRecord>()> columns;
    bool ok;
    std::vector<std::string> named;  // the message names these columns
};

// Uses the numbers 1 to 3 and holds one primary key, so number 4 is free for an added column and a
// second key is already one too many.
std::vector<ColumnRecord> Good() {
    return {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::STRING, "Name"),
            Column(3, DataType::CURRENCY, "Price", ColumnConstraints::NotNull)};
}

const RuleCase kRuleCases[] = {
    {"Sound", Good, true, {}},
    {"Empty", [] { return std::vector<ColumnRecord>{}; }, true, {}},
    {"TwoPrimaryKeys",
     [] {
         auto c = Good();
         // 0x0F contains both key bits among others, so this column counts as a primary key as
         // well.
         c.push_back(Column(4, DataType::STRING, "Code", 0x0F));
         return c;
     },
     false, {"\"Id\"", "\"Code\""}},
    {"NamesDifferOnlyInCase",
     [] {
         auto c = Good();
         c.push_back(Column(4, DataType::STRING, "price"));
         return c;
     },
     false, {"\"Price\"", "\"price\""}},
    {"EmptyName",
     [] {
         auto c = Good();
         c.push_back(Column(4, DataType::STRING, ""));
         return c;
     },
     false, {"4"}},
    {"NumberZero",
     [] {
         auto c = Good();
         c.push_back(Column(0, DataType::STRING, "Zero"));
         return c;
     },
     false, {"\"Zero\""}},
    {"SharedNumber",
     [] {
         auto c = Good();
         c.push_back(Column(3, DataType::STRING, "Other"));
         return c;
     },
     false, {"\"Price\"", "\"Other\"", "3"}},
    {"NameFillsItsField",
     [] {
         auto c = Good();
         ColumnRecord r = Column(4, DataType::STRING, "x");
         // Leaves no closing zero in the field. It is written directly because SetName would cut
         // the text and add one.
         std::memset(r.name, 'n', sizeof(r.name));
         c.push_back(r);
         return c;
     },
     false, {"4"}},
    {"FourThousandNinetySix",
     [] {
         std::vector<ColumnRecord> c;
         // Exactly the largest count allowed; the next case goes one over, and its message must
         // give both the count and the limit.
         for (uint32_t i = 1; i <= 4096; ++i) c.push_back(Column(i, DataType::INTEGER, "C" + std::to_string(i)));
         return c;
     },
     true, {}},
    {"FourThousandNinetySeven",
     [] {
         std::vector<ColumnRecord> c;
         for (uint32_t i = 1; i <= 4097; ++i) c.push_back(Column(i, DataType::INTEGER, "C" + std::to_string(i)));
         return c;
     },
     false, {"4097", "4096"}},
};

class ColumnRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ColumnRulesTest, RefusalsNameTheColumns) {
    const RuleCase& c = GetParam();
    Platform::Status status = CheckColumnRecords(c.columns());
    EXPECT_EQ(status.IsOk(), c.ok) << status.Message();
    if (!c.ok) {
        EXPECT_EQ(status.Kind(), Platform::ErrorKind::InvalidArgument);
    }
    // Accepted cases list no names, so this loop does nothing for them.
    for (const std::string& part : c.named) EXPECT_NE(status.Message().find(part), std::string::npos) << status.Message();
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnRulesTest, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& i) { return CaseName(i.param.name); });

TEST(ColumnNameRuleTest, AsciiCaseOnly) {
    EXPECT_TRUE(SameColumnName("Price", "pRICE"));
    EXPECT_FALSE(SameColumnName("Price", "Prices"));
    EXPECT_FALSE(SameColumnName("\xC3\x84pfel", "\xC3\xA4pfel")) << "only ASCII letters fold";
}

}  // namespace
}  // namespace ColumnRulesTestFile
