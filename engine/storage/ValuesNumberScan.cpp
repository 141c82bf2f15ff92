// A scan of the stored numbers of a values object that reads the entries in place: the
// aggregates of a column visit every value once, and a Value made per entry would cost
// more than the arithmetic.
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/storage/ValuesBlock.h"
#include "engine/storage/ValuesBlockManager.h"

namespace Vorlet {

// Hands a visitor the locator, count and payload of stored numbers, either for every readable
// entry or only for a block's least and greatest. The manager brings in its blocks, then walks
// them under allBlocksMutex, and each block calls the visitor under its own ResidentLock. A
// visitor run through the manager must therefore not call back into these scans. String blocks,
// and blocks whose bytes cannot be brought back, yield 0 without a visit.
uint16_t ValuesBlock::VisitNumbers(const NumberVisitor& visit) {
    if (dataType == DataType::STRING) return 0;
    ResidentLock guard(this);
    if (!guard) return 0;
    const uint16_t n = Readable();
    Scratch s;
    for (uint16_t i = 0; i < n; ++i) {
        const auto* payload = static_cast<const uint8_t*>(Operand(i, false, s));
        visit(LocatorOf(i), LoadU32(Slot(i), kValueEntryCountOffset), payload);
    }
    return n;
}

uint16_t ValuesBlock::VisitNumberExtremes(const NumberVisitor& visit) {
    const bool ordered =
        dataType == DataType::INTEGER || dataType == DataType::CURRENCY || dataType == DataType::DATETIME;
    const bool floating = dataType == DataType::FLOAT || IsDoubleType(dataType);
    if (!ordered && !floating) return 0;
    ResidentLock guard(this);
    if (!guard) return 0;
    const uint16_t n = Readable();
    // Leaves before n - 1 is formed, which for 0 would wrap to 65535.
    if (n == 0) return n;
    // Readable() leaves room for the type's payload in every entry.
    uint16_t least = 0, greatest = static_cast<uint16_t>(n - 1);
    // The other types rely on entries lying in ascending order: with n = 5, entries 0 and 4 are
    // the extremes. Floating entries are compared one by one.
    if (floating) {
        bool any = false;
        double low = 0, high = 0;
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* p = Slot(i) + kValueEntryBytesOffset;
            double x = 0;
            if (dataType == DataType::FLOAT) {
                float f = 0;
                std::memcpy(&f, p, sizeof f);
                x = static_cast<double>(f);
            } else {
                std::memcpy(&x, p, sizeof x);
            }
            if (std::isnan(x)) continue;
            // The first value that is not NaN seeds both bounds: 3, NaN, -2, 7 ends with least = 2
            // and greatest = 3.
            if (!any || x < low) {
                low = x;
                least = i;
            }
            if (!any || x > high) {
                high = x;
                greatest = i;
            }
            any = true;
        }
        // With only NaN entries nothing is visited, yet they still count.
        if (!any) return n;
    }
    Scratch s;
    visit(LocatorOf(least), LoadU32(Slot(least), kValueEntryCountOffset),
          static_cast<const uint8_t*>(Operand(least, false, s)));
    if (greatest != least)
        visit(LocatorOf(greatest), LoadU32(Slot(greatest), kValueEntryCountOffset),
              static_cast<const uint8_t*>(Operand(greatest, false, s)));
    return n;
}

uint64_t ValuesBlockManager::VisitNumbers(const ValuesBlock::NumberVisitor& visit) {
    if (owner) owner->BringInBlocks();
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    uint64_t visited = 0;
    for (StructuredBlock* block : allBlocks) visited += static_cast<ValuesBlock*>(block)->VisitNumbers(visit);
    return visited;
}

// The visitor gets at most two entries per block and must combine them across blocks; the sum
// counts entries held, not visits.
uint64_t ValuesBlockManager::VisitNumberExtremes(const ValuesBlock::NumberVisitor& visit) {
    if (owner) owner->BringInBlocks();
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    uint64_t held = 0;
    for (StructuredBlock* block : allBlocks) held += static_cast<ValuesBlock*>(block)->VisitNumberExtremes(visit);
    return held;
}

}  // namespace Vorlet
