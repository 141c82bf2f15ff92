#pragma once
// The manager of a record-list object's blocks: bucket = record ID mod hash1.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/storage/RecordListBlock.h"
#include "engine/storage/ScatteredBlockManager.h"

namespace Vorlet {

class RecordListBlockManager : public SingleHashBlockManager {
public:
    explicit RecordListBlockManager(const BlockManagerSpec& spec);
    ~RecordListBlockManager() override;

    uint32_t BucketOf(uint64_t id) const { return static_cast<uint32_t>(id % hash1); }

    // True when stored or already held (then not counted). The whole bucket is searched
    // under its chain mutex first, so a record is never stored twice. stored (optional)
    // tells whether the record was new.
    bool AddRecord(const MemberRecord& record, bool* stored = nullptr);
    bool ContainsRecord(uint64_t id);
    bool RemoveRecord(uint64_t id);
    void GetMembers(std::vector<uint64_t>& out);
    void GetAllRecords(std::vector<MemberRecord>& out);
    uint64_t TypeMask() const { return typeMask.load(); }
    // Removes every record (RemoveAllEntries) and forgets the type mask.
    void Clear();

    std::atomic<uint64_t> typeMask{0};
};

}  // namespace Vorlet
