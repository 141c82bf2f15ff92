#pragma once
// The manager of a key-list object's blocks: bucket = key mod hash1.

#include <cstdint>
#include <vector>

#include "engine/storage/KeyListBlock.h"
#include "engine/storage/ScatteredBlockManager.h"

namespace Vorlet {

class KeyListBlockManager : public SingleHashBlockManager {
public:
    explicit KeyListBlockManager(const BlockManagerSpec& spec);
    ~KeyListBlockManager() override;

    uint32_t BucketOf(uint64_t key) const { return static_cast<uint32_t>(key % hash1); }

    // True when the key is stored or was already there (then not counted); false for 0
    // or when no block can take it. The whole bucket is searched under its chain mutex
    // before an insert, so a key is never stored twice.
    bool AddKey(uint64_t key);
    // As AddKey; *stored tells whether the key was new.
    bool AddKey(uint64_t key, bool* stored) { return Insert(key, stored); }
    uint32_t AddKeys(const std::vector<uint64_t>& keys);
    // AddKey(key, &stored) for each key, in the given order within each bucket, with each
    // bucket's mutex taken once and each of its blocks searched once for all its keys.
    // (*stored)[i] is 1 for a key that was new and is stored now; answers how many were.
    uint32_t AddNewKeys(const std::vector<uint64_t>& keys, std::vector<uint8_t>* stored);
    bool ContainsKey(uint64_t key);
    bool RemoveKey(uint64_t key);
    void GetAllKeys(std::vector<uint64_t>& out);
    bool CheckIntegrity(IntegrityReport* report, uint32_t* keysRemoved);
    bool CheckIntegrity(IntegrityReport* report) override;

private:
    // *stored: the key was not there before.
    bool Insert(uint64_t key, bool* stored);
    // Stores a key the bucket does not hold; the caller holds the bucket's chain mutex.
    bool StoreAbsentKey(uint32_t slot, uint64_t key, bool* stored);
};

}  // namespace Vorlet
