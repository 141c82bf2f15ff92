#include "engine/database/TableSizeClass.h"

namespace Database {

namespace {
struct SizeClassRow {
    const char* name;
    SizeClassBuckets buckets;
};
constexpr SizeClassRow kRows[] = {
    {"LARGE", {50, 16, 50, 20}},  {"TINY", {1, 16, 1, 1}},        {"SMALL", {5, 16, 2, 2}},
    {"MEDIUM", {25, 16, 5, 5}},   {"HUGE", {100, 16, 100, 50}},   {"ENORMOUS", {250, 16, 250, 100}},
};
constexpr SizeClassRow kOther = {"", {16, 16, 16, 16}};

const SizeClassRow& RowOf(TableSizeClass sizeClass) {
    if (sizeClass < 0 || sizeClass >= static_cast<TableSizeClass>(sizeof(kRows) / sizeof(kRows[0]))) return kOther;
    return kRows[sizeClass];
}
}  // namespace

SizeClassBuckets BucketsOf(TableSizeClass sizeClass) { return RowOf(sizeClass).buckets; }

std::string TableSizeClassName(TableSizeClass sizeClass) { return RowOf(sizeClass).name; }

}  // namespace Database
