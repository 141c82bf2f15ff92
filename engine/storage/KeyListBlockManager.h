#pragma once
// The manager of a key-list object's blocks: bucket = key mod hash1.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/KeyListBlock.h"
#include "engine/storage/ScatteredBlockManager.h"

namespace Vorlet {

class KeyListBlockManager : public SingleHashBlockManager {
public:
    explicit KeyListBlockManager(const BlockManagerSpec& spec);
    ~KeyListBlockManager() override;

    uint32_t BucketOf(uint64_t key) const { return static_cast<uint32_t>(key % hash1); }

    // True when the key is stored or was already there (then not counted); false for 0,
    // when no block can take it, and when a block of its bucket that may hold it could
    // not be read back (the stream counts the failure). The whole bucket is searched under
    // its chain mutex before an insert, so a key is never stored twice.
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

protected:
    void LoadedIntoChain(uint32_t slot, StructuredBlock* block) override;

private:
    // *stored: the key was not there before.
    bool Insert(uint64_t key, bool* stored);
    // Stores a key the bucket does not hold; the caller holds the bucket's chain mutex.
    bool StoreAbsentKey(uint32_t slot, uint64_t key, bool* stored);
    // No key of the bucket lies above this (0: none held), worked out from its blocks when
    // not known; the caller holds ChainMutex(slot). Rows mostly come with rising keys: a
    // key above it is absent without a search of the bucket's blocks.
    uint64_t HeldCeiling(uint32_t slot);

    // Per bucket, under its chain mutex. Removals leave it as it is (still a ceiling); a
    // loaded block makes it unknown.
    struct Ceiling {
        uint64_t key = 0;
        bool known = false;
    };
    std::unique_ptr<Ceiling[]> ceilings_;
};

}  // namespace Vorlet
