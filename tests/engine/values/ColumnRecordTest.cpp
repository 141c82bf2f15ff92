/*
 * Checks the column record's id word, byte layout, name handling and key test, and that a choice
 * takes over a record whole.
 */
#include "engine/values/ColumnRecord.h"
#include <cstring>
#include <utility>

namespace ColumnRecordTestFile {
namespace {

TEST(ColumnRecordTest, IdWordAndFields) {
    // The word packs the number into bits 0 to 31, the data type into bits 32 to 39 and the
    // constraints into bits 40 to 47.
    ColumnId id = 7 | (5ULL << 32) | (3ULL << 40);
    ColumnRecord record(id, "When");
    EXPECT_EQ(record.number, 7u);
    EXPECT_EQ(record.dataType, 5);
    EXPECT_EQ(record.constraints, 3);
    EXPECT_EQ(record.position, 0);
    EXPECT_EQ(record.Id(), id);
    EXPECT_EQ(record.Name(), "When");

    unsigned char bytes[248];
    // Looks at the raw bytes because the layout itself is fixed: number at offset 0 with its low
    // byte first, type at 4, constraints at 5, name from 8.
    std::memcpy(bytes, &record, sizeof(bytes));
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(bytes[5], 3);
    EXPECT_EQ(bytes[8], 'W');
}

TEST(ColumnRecordTest, NamesAreCutNeverOverrun) {
    ColumnRecord record;
    EXPECT_FALSE(record.SetName(""));
    EXPECT_EQ(record.Name(), "");
    // One below the longest name, exactly the longest, and beyond it: 60 characters are cut to 49,
    // and byte 49 stays the closing zero.
    for (size_t length : {48u, 49u, 60u}) {
        ASSERT_TRUE(record.SetName(std::string(length, 'n')));
        EXPECT_EQ(record.Name(), std::string(std::min<size_t>(length, 49), 'n'));
        EXPECT_EQ(record.name[49], 0);
        EXPECT_EQ(record.defaultValue[0], 0) << "the next field is untouched";
    }
    EXPECT_FALSE(record.SetName(""));
    EXPECT_EQ(record.Name().size(), 49u) << "an empty name keeps the old one";
}

TEST(ColumnRecordTest, TruncateAtCommaKeepsTheHeadOfAHeader) {
    const std::pair<std::string, std::string> cases[] = {
        {"Price, EUR", "Price"}, {"Price", "Price"}, {",Price", ""}, {"", ""}, {"a,b,c", "a"}, {"Price,", "Price"},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncateAtComma(c.first), c.second) << c.first;
}

TEST(ColumnRecordTest, PrimaryKeyNeedsBothBitsAndChoicesCopyWholeRecords) {
    EXPECT_TRUE(IsPrimaryKeyConstraint(ColumnConstraints::NotNull | ColumnConstraints::Unique));
    EXPECT_TRUE(IsPrimaryKeyConstraint(0x0F));
    EXPECT_FALSE(IsPrimaryKeyConstraint(ColumnConstraints::NotNull));
    EXPECT_FALSE(IsPrimaryKeyConstraint(ColumnConstraints::Unique | ColumnConstraints::Check));

    ColumnRecord record(3 | (3ULL << 32) | (3ULL << 40), "Id");
    std::memset(record.formula, 'f', sizeof(record.formula) - 1);
    // A different value in each byte makes a skipped or shifted copy show up in the compare below.
    for (size_t i = 0; i < sizeof(record.reserved); ++i) record.reserved[i] = static_cast<unsigned char>(0xA0 + i);
    record.valuesSourceId = 0x1122334455667788ULL;
    EXPECT_TRUE(record.IsPrimaryKey());

    ColumnChoice choice;
    // Set to nonzero first, so that the zeros checked at the end can only come from SetColumn.
    choice.userData = 9;
    choice.flag = 1;
    choice.SetColumn(record);
    EXPECT_EQ(std::memcmp(&choice.record, &record, sizeof(ColumnRecord)), 0) << "all 248 bytes, reserved included";
    EXPECT_EQ(choice.userData, 0u);
    EXPECT_EQ(choice.flag, 0);
}

}  // namespace
}  // namespace ColumnRecordTestFile
