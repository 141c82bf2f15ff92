#pragma once
// The size class of a table: it picks the hash bucket counts of every object the table
// creates, and is stored in the table's schema (and a definition's) entry.

#include <cstdint>
#include <string>

namespace Database {

using TableSizeClass = int32_t;

namespace TableSizeClasses {
constexpr TableSizeClass Large = 0;
constexpr TableSizeClass Tiny = 1;
constexpr TableSizeClass Small = 2;
constexpr TableSizeClass Medium = 3;
constexpr TableSizeClass Huge = 4;
constexpr TableSizeClass Enormous = 5;
}  // namespace TableSizeClasses

// Bucket counts of the objects of one table.
struct SizeClassBuckets {
    uint8_t keyListHash1;
    uint8_t keyListHash2;
    uint8_t linksHash;   // hash1 and hash2 of each column's links object
    uint8_t valuesHash;  // hash1 and hash2 of each column's values object
};

// A code outside 0-5 gives 16 buckets everywhere.
SizeClassBuckets BucketsOf(TableSizeClass sizeClass);
// "LARGE", "TINY", "SMALL", "MEDIUM", "HUGE", "ENORMOUS"; empty for any other code.
std::string TableSizeClassName(TableSizeClass sizeClass);

}  // namespace Database
