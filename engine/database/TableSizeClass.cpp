#include "engine/database/TableSizeClass.h"

#include "engine/objects/TagColumn.h"

namespace Database {

namespace {
// The columns' bucket counts are the tag columns' own (TagColumn::LinksBuckets and
// ValuesBuckets); the key list's are the table's.
struct SizeClassRow {
    const char* name;
    uint8_t keyListHash1;
};
constexpr SizeClassRow kRows[] = {{"LARGE", 50}, {"TINY", 1}, {"SMALL", 5}, {"MEDIUM", 25}, {"HUGE", 100}, {"ENORMOUS", 250}};
constexpr SizeClassRow kOther = {"", 16};
constexpr uint8_t kKeyListHash2 = 16;

bool Known(TableSizeClass sizeClass) {
    return sizeClass >= 0 && sizeClass < static_cast<TableSizeClass>(sizeof(kRows) / sizeof(kRows[0]));
}
const SizeClassRow& RowOf(TableSizeClass sizeClass) { return Known(sizeClass) ? kRows[sizeClass] : kOther; }
}  // namespace

SizeClassBuckets BucketsOf(TableSizeClass sizeClass) {
    const uint16_t code = Known(sizeClass) ? static_cast<uint16_t>(sizeClass) : 0xFFFF;
    return {RowOf(sizeClass).keyListHash1, kKeyListHash2, TagColumn::LinksBuckets(code), TagColumn::ValuesBuckets(code)};
}

std::string TableSizeClassName(TableSizeClass sizeClass) { return RowOf(sizeClass).name; }

}  // namespace Database
