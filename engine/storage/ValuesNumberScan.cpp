// A scan of the stored numbers of a values object that reads the entries in place: the
// aggregates of a column visit every value once, and a Value made per entry would cost
// more than the arithmetic.
#include <mutex>

#include "engine/storage/ValuesBlock.h"
#include "engine/storage/ValuesBlockManager.h"

namespace Vorlet {

uint16_t ValuesBlock::VisitNumbers(const NumberVisitor& visit) {
    if (dataType == DataType::STRING) return 0;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    const uint16_t n = Readable();
    Scratch s;
    for (uint16_t i = 0; i < n; ++i) {
        const auto* payload = static_cast<const uint8_t*>(Operand(i, false, s));
        visit(LocatorOf(i), LoadU32(Slot(i), kValueEntryCountOffset), payload);
    }
    return n;
}

uint64_t ValuesBlockManager::VisitNumbers(const ValuesBlock::NumberVisitor& visit) {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    uint64_t visited = 0;
    for (StructuredBlock* block : allBlocks) visited += static_cast<ValuesBlock*>(block)->VisitNumbers(visit);
    return visited;
}

}  // namespace Vorlet
