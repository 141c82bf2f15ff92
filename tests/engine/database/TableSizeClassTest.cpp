/*
 * Checks the name and the hash bucket counts that each table size class code stands for, including
 * codes outside the known range.
 */
#include "engine/database/TableSizeClass.h"

namespace TableSizeClassTestFile {
namespace {

struct SizeRow {
    Database::TableSizeClass code;
    const char* name;
    int keyList, links, values;
};

TEST(TableSizeClassTest, BucketsAndNamesOfEveryCode) {
    const SizeRow rows[] = {
        {0, "LARGE", 50, 50, 20},     {1, "TINY", 1, 1, 1},           {2, "SMALL", 5, 2, 2},
        {3, "MEDIUM", 25, 5, 5},      {4, "HUGE", 100, 100, 50},      {5, "ENORMOUS", 250, 250, 100},
        {9, "", 16, 16, 16},          {-1, "", 16, 16, 16},           {6, "", 16, 16, 16},
    };
    // The last three codes are unknown and get an empty name and 16 for every count. Code 0 is
    // LARGE, and keyListHash2 is 16 throughout.
    for (const SizeRow& row : rows) {
        Database::SizeClassBuckets b = Database::BucketsOf(row.code);
        EXPECT_EQ(Database::TableSizeClassName(row.code), row.name) << row.code;
        EXPECT_EQ(b.keyListHash1, row.keyList) << row.code;
        EXPECT_EQ(b.keyListHash2, 16) << row.code;
        EXPECT_EQ(b.linksHash, row.links) << row.code;
        EXPECT_EQ(b.valuesHash, row.values) << row.code;
    }
}

}  // namespace
}  // namespace TableSizeClassTestFile
