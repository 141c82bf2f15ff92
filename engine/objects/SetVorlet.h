#pragma once
// Set objects: objects that group other objects. A set keeps its members (IDs, 32-byte
// records or menu items) in blocks of its own, and its member count, the OR of its
// members' types and its list kind in the info word of its entry, so that queries can pick
// sets without opening them. Counts and the type mask change under objectMutex; the
// blocks are guarded by the block manager.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/objects/Vorlet.h"
#include "engine/storage/KeyListBlockManager.h"
#include "engine/storage/MenuBlockManager.h"
#include "engine/storage/RecordListBlockManager.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/VorletKinds.h"

namespace Vorlet {

// A mask of 0 accepts everything; otherwise every bit of the value must lie in the mask.
inline bool PassesMasks(uint16_t type, uint16_t subtype, uint16_t typeMask, uint16_t subtypeMask) {
    return (typeMask == 0 || (typeMask & type) == type) && (subtypeMask == 0 || (subtypeMask & subtype) == subtype);
}

class SetVorlet : public ManagedVorlet {
public:
    // New: the list kind is the one asked for at creation.
    explicit SetVorlet(const VorletSpec& spec);
    SetVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~SetVorlet() override = 0;

    // The block manager's check (none: passes) and the managed-object check.
    bool CheckIntegrity(IntegrityReport* report) override;

    using Vorlet::GetMembers;
    void GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask) override = 0;
    virtual bool AddMember(VorletID id) = 0;
    // Answers the number of members added.
    virtual uint32_t AddMembers(const std::vector<VorletID>& ids) = 0;
    virtual bool HasMember(VorletID id) = 0;
    virtual bool RemoveMember(VorletID id) = 0;
    // Answers the number of members dropped; 0, nothing dropped, when a block of the list
    // could not be read back (its members are not known).
    virtual uint32_t RemoveAllMembers() = 0;

    uint32_t MemberCount() const;
    uint16_t MemberTypes() const;
    uint16_t ListKind() const;

protected:
    // Loads the blocks once, also when several threads ask at the same time; false when
    // the load failed (the next call loads again). Lock order: loadMutex, then blockListMutex.
    bool EnsureLoaded();
    bool LoadsAgainWhenUnread() const override { return true; }
    // Not read-only and loaded: changes would reach the store.
    bool CanChange();
    void AddToMemberCount(int64_t delta);
    void SetMemberCount(uint32_t count);
    void AddMemberTypes(uint16_t types);
    void ClearMemberTypes();
    void SetListKind(uint16_t kind);
    // Keeps the IDs whose objects exist in the pod with a current type and subtype that
    // pass the masks.
    void KeepCurrentTypes(std::vector<VorletID>& ids, uint16_t typeMask, uint16_t subtypeMask);

private:
    std::mutex loadMutex;
    std::atomic<bool> loaded{false};
};

// Plain member IDs (the key list of tables, word indexes).
class KeyListVorlet : public SetVorlet {
public:
    explicit KeyListVorlet(const VorletSpec& spec);
    KeyListVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~KeyListVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager.get(); }
    // The managed-object check only; the contents are checked by CheckContents.
    bool CheckIntegrity(IntegrityReport* report) override;

    using Vorlet::GetMembers;
    // Without masks every key, also those of objects that no longer exist.
    void GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask) override;
    // True also for a key already held (counted once); false for key 0.
    bool AddKey(uint64_t key);
    // As AddKey, but false also for a key already held.
    bool AddNewKey(uint64_t key);
    // AddNewKey for each key, each bucket searched once for all its keys;
    // (*added)[i] is 1 where AddNewKey would answer true.
    uint32_t AddNewKeys(const std::vector<uint64_t>& keys, std::vector<uint8_t>* added);
    bool AddMember(VorletID id) override { return AddKey(id); }
    uint32_t AddMembers(const std::vector<VorletID>& ids) override;
    bool HasMember(VorletID id) override;
    bool RemoveMember(VorletID id) override;
    uint32_t RemoveAllMembers() override;
    void GetKeys(std::vector<uint64_t>& out);
    // Zero keys, duplicates and a member count that differs from the keys found; repairs
    // the last two when the report asks for it. False when anything was found.
    bool CheckContents(IntegrityReport* report);

    KeyListBlockManager* Keys() { return manager.get(); }

private:
    void MakeManager(int32_t blockCount, bool load);

    std::unique_ptr<KeyListBlockManager> manager;
    uint8_t keySize = kKeyListKeySize;
};

// Member records (the first 32 bytes of each member's entry).
class RecordListVorlet : public SetVorlet {
public:
    explicit RecordListVorlet(const VorletSpec& spec);
    RecordListVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~RecordListVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager.get(); }

    using Vorlet::GetMembers;
    // With masks, each member's current type in the pod decides.
    void GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask) override;
    // With checkMember a member already held answers true unchanged. False for ID 0, a full
    // count or a set that is not stored yet.
    bool AddRecord(const VorletRecord& record, bool checkMember);
    // Reads the member's record from the pod; an unknown ID is refused.
    bool AddMember(VorletID id) override;
    // Unknown IDs are skipped; members already held are counted.
    uint32_t AddMembers(const std::vector<VorletID>& ids) override;
    // With skipMembers members already held are counted unchanged.
    uint32_t AddRecords(const std::vector<VorletRecord>& records, bool skipMembers);
    bool HasMember(VorletID id) override;
    // The type mask stays.
    bool RemoveMember(VorletID id) override;
    // Clears the type mask too.
    uint32_t RemoveAllMembers() override;
    // Filtered by the types stored in the records.
    void GetRecords(std::vector<VorletRecord>& out, uint16_t typeMask, uint16_t subtypeMask);
    // The new member is added before the old one goes; false, nothing changed, when the
    // new one cannot be added. The same ID on both sides answers true unchanged.
    bool ReplaceMember(VorletID oldId, VorletID newId);

    RecordListBlockManager* Records() { return manager.get(); }

private:
    void MakeManager(int32_t blockCount, bool load);

    std::unique_ptr<RecordListBlockManager> manager;
};

// Labelled menu items; changed only through AddItems.
class MenuVorlet : public SetVorlet {
public:
    explicit MenuVorlet(const VorletSpec& spec);
    // Blocks are loaded on first use.
    MenuVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~MenuVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager.get(); }

    using Vorlet::GetMembers;
    // Filtered by the types stored in the items.
    void GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask) override;
    bool AddMember(VorletID) override { return false; }
    uint32_t AddMembers(const std::vector<VorletID>&) override { return 0; }
    bool HasMember(VorletID) override { return false; }
    bool RemoveMember(VorletID) override { return false; }
    uint32_t RemoveAllMembers() override { return 0; }
    // Answers the number added; 0 when the menu holds more than 0xFFFE items.
    uint32_t AddItems(const std::vector<MenuItem>& items);
    void GetItems(std::vector<MenuItem>& out);

private:
    std::unique_ptr<MenuBlockManager> manager;
};

// A collection has no block manager and so no members.
class CollectionVorlet : public SetVorlet {
public:
    using SetVorlet::SetVorlet;
    ~CollectionVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;

    using Vorlet::GetMembers;
    void GetMembers(std::vector<VorletID>&, uint16_t, uint16_t) override {}
    bool AddMember(VorletID) override { return false; }
    uint32_t AddMembers(const std::vector<VorletID>&) override { return 0; }
    bool HasMember(VorletID) override { return false; }
    bool RemoveMember(VorletID) override { return false; }
    uint32_t RemoveAllMembers() override { return 0; }
};

}  // namespace Vorlet
