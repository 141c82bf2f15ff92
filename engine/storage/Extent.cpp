/*
 * Turns a run word into text; both number fields print as stored, so a list locator shows its
 * block index as Start and its slot as Blocks.
 */
#include "engine/storage/Extent.h"

const char* ExtentKindText(uint32_t kind) {
    static const char* const kTexts[] = {"Unfragmented", "Small List", "Medium List", "Large List"};
    return kTexts[kind & 3];
}

std::string ExtentText(const uint64_t& word) {
    return std::string("(") + ExtentKindText(ExtentKind(word)) + ")  Start: " +
           std::to_string(ExtentFirst(word)) + "  Blocks: " + std::to_string(ExtentCount(word));
}
