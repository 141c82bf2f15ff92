#include "engine/storage/VorletBlock.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/BlockSize.h"

namespace Vorlet {

namespace {
bool Fits(size_t offset, size_t n) {
    return offset <= kBlockSize && n <= kBlockSize - offset;
}
}  // namespace

bool VorletBlock::ReadBytes(size_t offset, void* out, size_t n) {
    if (!out || !Fits(offset, n)) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!data) return false;
    std::memcpy(out, data + offset, n);
    return true;
}

bool VorletBlock::WriteBytes(size_t offset, const void* in, size_t n) {
    if (!in || !Fits(offset, n)) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!data) return false;
    std::memcpy(data + offset, in, n);
    dirty = 1;
    return true;
}

bool VorletBlock::IsAllZero() {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return data && std::all_of(data, data + kBlockSize, [](uint8_t v) { return v == 0; });
}

}  // namespace Vorlet
