#include "engine/values/ColumnRecord.h"

TEST(ColumnRecordTest, IdWordAndFields) {
    ColumnId id = 7 | (5ULL << 32) | (3ULL << 40);
    ColumnRecord record(id, "When");
    EXPECT_EQ(record.number, 7u);
    EXPECT_EQ(record.dataType, 5);
    EXPECT_EQ(record.constraints, 3);
    EXPECT_EQ(record.position, 0);
    EXPECT_EQ(record.Id(), id);
    EXPECT_EQ(record.Name(), "When");

    unsigned char bytes[248];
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
    for (size_t length : {48u, 49u, 60u}) {
        ASSERT_TRUE(record.SetName(std::string(length, 'n')));
        EXPECT_EQ(record.Name(), std::string(std::min<size_t>(length, 49), 'n'));
        EXPECT_EQ(record.name[49], 0);
        EXPECT_EQ(record.defaultValue[0], 0) << "the next field is untouched";
    }
    EXPECT_FALSE(record.SetName(""));
    EXPECT_EQ(record.Name().size(), 49u) << "an empty name keeps the old one";
}
