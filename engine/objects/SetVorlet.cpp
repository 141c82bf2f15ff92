/*
 * Stores the members of grouping objects in blocks and mirrors a summary of them (count, type
 * mask, list kind) in the info word of the object's entry. A change first passes CanChange, which
 * refuses read-only sets and loads the blocks; then the block manager alters the blocks, and only
 * what it reports as stored or removed moves the count. Readers go through EnsureLoaded and append
 * to the caller's vector. The summary is guarded by objectMutex, which is recursive, so several
 * summary changes can be grouped under one outer lock.
 */
#include "engine/objects/SetVorlet.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>

#include "engine/storage/CollectionBlock.h"
#include "engine/values/NumberFormat.h"

namespace Vorlet {

// A member record is stored as the first 32 bytes of the member's entry.
static_assert(kMemberRecordSize == kVorletRecordSize, "member records are entry records");
// ToMemberRecord and GetRecords copy whole records as raw bytes, so a change in the entry's layout
// has to fail here at compile time instead of misreading stored lists.
static_assert(kMemberRecordTypeWordOffset == offsetof(VorletRecord, type), "type word is the entry's type");
static_assert(offsetof(VorletRecord, subtype) == kMemberRecordTypeWordOffset + 2, "subtype follows the type");

namespace {

// Layout of the info word: bits 0-31 hold the count, 32-47 the type mask and 48-63 the list kind.
// Three members, types 0x0006 and kind 2 give 0x0002000600000003.
constexpr int kMemberTypesShift = 32;
constexpr int kListKindShift = 48;
constexpr uint64_t kMemberCountBits = 0xFFFFFFFFULL;
constexpr uint64_t kMemberTypesBits = 0xFFFFULL << kMemberTypesShift;
constexpr uint64_t kListKindBits = 0xFFFFULL << kListKindShift;
constexpr uint32_t kMaxMenuCountToAdd = 0xFFFE;

MemberRecord ToMemberRecord(const VorletRecord& record) {
    MemberRecord m;
    record.Store(m.bytes.data());
    return m;
}

// The largest 64-bit number has 20 digits, so the buffer cannot run out. to_chars writes no
// terminator; the length comes from the end pointer it returns.
std::string PlainNumber(uint64_t n) {
    char buffer[24];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), n);
    return std::string(buffer, r.ptr);
}

}  // namespace

// ---- SetVorlet ----

SetVorlet::SetVorlet(const VorletSpec& spec) : ManagedVorlet(spec) { SetListKind(spec.listKind); }

// The list kind is not set here: for a stored set it is already part of the entry's info word, as
// are the count and the type mask.
SetVorlet::SetVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : ManagedVorlet(e, p, block) {}

// The destructor is pure virtual but still needs a body, because the destructors of the derived
// classes call it.
SetVorlet::~SetVorlet() = default;

// Both checks run before their answers are combined, so a failing block manager does not keep the
// object's own errors out of the report.
bool SetVorlet::CheckIntegrity(IntegrityReport* report) {
    VorletBlockManager* manager = GetBlockManager();
    bool managerOk = manager ? manager->CheckIntegrity(report) : true;
    bool baseOk = ManagedVorlet::CheckIntegrity(report);
    return managerOk && baseOk;
}

uint32_t SetVorlet::MemberCount() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return static_cast<uint32_t>(entry.info & kMemberCountBits);
}

uint16_t SetVorlet::MemberTypes() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // The shift leaves the list kind above bit 15; the cast to 16 bits drops it.
    return static_cast<uint16_t>(entry.info >> kMemberTypesShift);
}

uint16_t SetVorlet::ListKind() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return static_cast<uint16_t>(entry.info >> kListKindShift);
}

// The atomic flag lets later calls return without a lock. The first callers queue on loadMutex,
// and those that waited find the blocks loaded when they test again.
bool SetVorlet::EnsureLoaded() {
    if (loaded.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> guard(loadMutex);
    // blockListMutex is held only for this read and is free again before the load starts.
    auto isLoaded = [this] {
        std::lock_guard<std::mutex> listGuard(blockListMutex);
        return blocksLoaded != 0;
    };
    if (!isLoaded()) {
        // A set without a block manager loads through its own LoadBlocks.
        if (VorletBlockManager* manager = GetBlockManager()) manager->LoadBlocks(-1);
        else LoadBlocks(-1);
    }
    bool now = isLoaded();
    // A failed load stores false, so the next call takes the slow path and tries once more.
    loaded.store(now, std::memory_order_release);
    return now;
}

// The read-only test comes first, so a refused change does not load any blocks.
bool SetVorlet::CanChange() { return !IsReadOnly() && EnsureLoaded(); }

// The count is clamped to 0..0xFFFFFFFF before it is merged. With a count of 2 and a delta of -5
// it becomes 0; an unclamped -3 would set all the high bits and destroy the type mask and list
// kind, and an overflow would carry into the mask.
void SetVorlet::AddToMemberCount(int64_t delta) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    int64_t count = static_cast<int64_t>(entry.info & kMemberCountBits) + delta;
    count = std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(kMemberCountBits)));
    entry.info = (entry.info & ~kMemberCountBits) | static_cast<uint64_t>(count);
    headerDirty = 1;
}

void SetVorlet::SetMemberCount(uint32_t count) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    entry.info = (entry.info & ~kMemberCountBits) | count;
    headerDirty = 1;
}

// Bits are only added here. Since one type can belong to many members, removing a single member
// leaves the mask as it is, and it may then name types no longer present.
void SetVorlet::AddMemberTypes(uint16_t types) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    entry.info |= static_cast<uint64_t>(types) << kMemberTypesShift;
    headerDirty = 1;
}

void SetVorlet::ClearMemberTypes() {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    entry.info &= ~kMemberTypesBits;
    headerDirty = 1;
}

// The old kind is cleared before the new one goes in; otherwise kind 1 followed by kind 2 would
// read as 3.
void SetVorlet::SetListKind(uint16_t kind) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    entry.info = (entry.info & ~kListKindBits) | (static_cast<uint64_t>(kind) << kListKindShift);
    headerDirty = 1;
}

// The types come from the pod's present records, not from the list. Without a pod every ID is
// dropped. The order of the remaining IDs is kept.
void SetVorlet::KeepCurrentTypes(std::vector<VorletID>& ids, uint16_t typeMask, uint16_t subtypeMask) {
    PodServices* services = Pod();
    auto rejected = [&](VorletID id) {
        VorletRecord record;
        if (!services || !services->GetVorletRecord(id, &record)) return true;
        return !PassesMasks(record.type, record.subtype, typeMask, subtypeMask);
    };
    ids.erase(std::remove_if(ids.begin(), ids.end(), rejected), ids.end());
}

// ---- KeyListVorlet ----

KeyListVorlet::KeyListVorlet(const VorletSpec& spec) : SetVorlet(spec) {
    // A key size of 0 in the spec means the default from the class declaration.
    if (spec.keySize != 0) keySize = spec.keySize;
    MakeManager(0, false);
}

// The blocks are loaded at once, unlike those of a menu. If that fails, EnsureLoaded tries again
// on first use.
KeyListVorlet::KeyListVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : SetVorlet(e, p, block) {
    MakeManager(static_cast<int32_t>(e.blockCount), true);
}

// The blocks are released here, while the manager exists and virtual calls still reach this class.
// In a base destructor GetBlockManager would no longer find this manager.
KeyListVorlet::~KeyListVorlet() {
    ReleaseBlocks();
    manager.reset();
}

void KeyListVorlet::MakeManager(int32_t blockCount, bool load) {
    BlockManagerSpec spec;
    spec.owner = this;
    spec.blockCount = blockCount;
    manager = std::make_unique<KeyListBlockManager>(spec);
    if (load) manager->LoadBlocks(-1);
}

std::unique_ptr<VorletBlock> KeyListVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    return data ? std::make_unique<KeyListBlock>(index, data, hash1, keySize) : nullptr;
}

bool KeyListVorlet::CheckIntegrity(IntegrityReport* report) { return ManagedVorlet::CheckIntegrity(report); }

// The manager's answer says whether the key is held now, stored whether it is new. Adding 7 twice
// answers true both times but raises the count once. The type mask is left alone, since only an ID
// is known here.
bool KeyListVorlet::AddKey(uint64_t key) {
    if (key == 0 || !CanChange()) return false;
    bool stored = false;
    if (!manager->AddKey(key, &stored)) return false;
    if (stored) AddToMemberCount(1);
    return true;
}

bool KeyListVorlet::AddNewKey(uint64_t key) {
    if (key == 0 || !CanChange()) return false;
    bool stored = false;
    if (!manager->AddKey(key, &stored) || !stored) return false;
    AddToMemberCount(1);
    return true;
}

// added must not be null. On refusal it is still sized to match keys, so a caller can index it
// either way.
uint32_t KeyListVorlet::AddNewKeys(const std::vector<uint64_t>& keys, std::vector<uint8_t>* added) {
    if (!CanChange()) {
        added->assign(keys.size(), 0);
        return 0;
    }
    const uint32_t stored = manager->AddNewKeys(keys, added);
    AddToMemberCount(stored);
    return stored;
}

uint32_t KeyListVorlet::AddMembers(const std::vector<VorletID>& ids) {
    if (!CanChange()) return 0;
    uint32_t stored = manager->AddKeys(ids);
    AddToMemberCount(stored);
    return stored;
}

bool KeyListVorlet::HasMember(VorletID id) { return EnsureLoaded() && manager->ContainsKey(id); }

bool KeyListVorlet::RemoveMember(VorletID id) {
    if (!CanChange() || !manager->RemoveKey(id)) return false;
    AddToMemberCount(-1);
    return true;
}

uint32_t KeyListVorlet::RemoveAllMembers() {
    if (!CanChange()) return 0;
    // The blocks are emptied whole: a count of 0 over keys left in place would read as a
    // damaged block when the list is opened again. A block that cannot be read back refuses
    // the removal: its keys are not known, and the answer must count them.
    uint32_t removed = 0;
    // The answer is counted from the blocks before they are emptied, not taken from the info word,
    // which could differ from them.
    if (!manager->CountEntries(&removed)) return 0;
    manager->RemoveAllEntries();
    SetMemberCount(0);
    return removed;
}

// Keys are appended to what out already holds. The member count only sizes the reservation; the
// blocks decide how many keys arrive.
void KeyListVorlet::GetKeys(std::vector<uint64_t>& out) {
    if (!EnsureLoaded()) return;
    out.reserve(out.size() + MemberCount());
    manager->GetAllKeys(out);
}

void KeyListVorlet::GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask) {
    if (typeMask == 0 && subtypeMask == 0) {
        GetKeys(out);
        return;
    }
    // The filter works on a separate vector, because it would otherwise also drop entries the
    // caller had in out before.
    std::vector<VorletID> keys;
    GetKeys(keys);
    KeepCurrentTypes(keys, typeMask, subtypeMask);
    out.insert(out.end(), keys.begin(), keys.end());
}

// Runs the manager's check first, then compares the keys really found with each other and with the
// stored count. A failed step does not end the check, so one pass reports as much as it can.
bool KeyListVorlet::CheckContents(IntegrityReport* report) {
    if (!report) return false;
    const bool repair = report->repair != 0;
    bool result = true;
    if (!EnsureLoaded()) result = false;
    uint32_t keysRemoved = 0;
    if (!manager->CheckIntegrity(report, &keysRemoved)) {
        report->AddMessage("KeyList block manager has errors");
        result = false;
    }
    // Keys taken out by the manager's own repair must leave the count too, or the comparison below
    // would see a difference the repair itself made.
    if (repair && keysRemoved != 0) AddToMemberCount(-static_cast<int64_t>(keysRemoved));

    std::vector<uint64_t> keys;
    GetKeys(keys);
    // Sorting puts equal keys side by side, which the duplicate search depends on.
    std::sort(keys.begin(), keys.end());
    size_t zeros = static_cast<size_t>(std::count(keys.begin(), keys.end(), 0));
    if (zeros != 0) {
        report->AddMessage(PlainNumber(zeros) + " zero keys found");
        result = false;
    }
    // One entry is kept for each surplus copy. Keys 5, 7, 7, 7 give duplicates 7, 7; on repair two
    // removals leave one 7, and found goes from 4 to 2. RemoveMember lowers the stored count in
    // step, so a count of 4 also ends at 2.
    std::vector<uint64_t> duplicates;
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] == keys[i - 1]) duplicates.push_back(keys[i]);
    uint64_t found = keys.size();
    if (!duplicates.empty()) {
        if (repair) {
            for (uint64_t key : duplicates) {
                if (!RemoveMember(key)) continue;
                --found;
                report->AddFixes(1);
            }
        } else {
            report->AddMessage(PlainNumber(duplicates.size()) + " duplicate keys found");
        }
        result = false;
    }
    const uint32_t count = MemberCount();
    if (found != count) {
        // A read-only list (its stored bytes failed their checks) writes nothing back: no fix.
        if (repair && !IsReadOnly()) {
            SetMemberCount(static_cast<uint32_t>(std::min<uint64_t>(found, kMemberCountBits)));
            report->AddFixes(1);
        } else {
            report->AddMessage("Keys found (" + FormatCount(found) + ") does not match Vorlet KeysCount (" +
                               FormatCount(count) + ")");
            result = false;
        }
    }
    // The managed-object check is called directly, because SetVorlet's version would run the
    // manager's check a second time.
    bool baseOk = ManagedVorlet::CheckIntegrity(report);
    return result && baseOk;
}

// ---- RecordListVorlet ----

RecordListVorlet::RecordListVorlet(const VorletSpec& spec) : SetVorlet(spec) { MakeManager(0, false); }

RecordListVorlet::RecordListVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : SetVorlet(e, p, block) {
    MakeManager(static_cast<int32_t>(e.blockCount), true);
}

// As for key lists, the blocks must go while this class's overrides and its manager are still in
// place.
RecordListVorlet::~RecordListVorlet() {
    ReleaseBlocks();
    manager.reset();
}

void RecordListVorlet::MakeManager(int32_t blockCount, bool load) {
    BlockManagerSpec spec;
    spec.owner = this;
    spec.blockCount = blockCount;
    manager = std::make_unique<RecordListBlockManager>(spec);
    if (load) manager->LoadBlocks(-1);
}

std::unique_ptr<VorletBlock> RecordListVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    return data ? std::make_unique<RecordListBlock>(index, data, hash1) : nullptr;
}

// Membership is tested before the other refusals, so a member already held answers true even when
// the count is full or the list cannot be changed.
bool RecordListVorlet::AddRecord(const VorletRecord& record, bool checkMember) {
    if (record.id == 0) return false;
    if (checkMember && HasMember(record.id)) return true;
    if (MemberCount() == kMemberCountBits || Entry().blockCount == 0) return false;
    if (!CanChange()) return false;
    bool stored = false;
    if (!manager->AddRecord(ToMemberRecord(record), &stored)) return false;
    if (stored) {
        // One outer lock covers both updates, so another thread cannot take the mutex between the
        // new count and the new type bits.
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        AddToMemberCount(1);
        AddMemberTypes(record.type);
    }
    return true;
}

bool RecordListVorlet::AddMember(VorletID id) {
    VorletRecord record;
    if (!Pod() || id == 0 || !Pod()->GetVorletRecord(id, &record)) return false;
    return AddRecord(record, true);
}

uint32_t RecordListVorlet::AddMembers(const std::vector<VorletID>& ids) {
    if (!Pod()) return 0;
    uint32_t counted = 0;
    for (VorletID id : ids) {
        VorletRecord record;
        if (id == 0 || !Pod()->GetVorletRecord(id, &record)) continue;
        // Membership was tested just before, so AddRecord is told not to look the ID up again.
        if (HasMember(id) || AddRecord(record, false)) ++counted;
    }
    return counted;
}

// With skipMembers false, a record whose ID is already held goes to the manager, which decides
// whether anything is stored; the record counts here whenever it is accepted.
uint32_t RecordListVorlet::AddRecords(const std::vector<VorletRecord>& records, bool skipMembers) {
    uint32_t counted = 0;
    for (const VorletRecord& record : records) {
        if (record.id == 0) continue;
        if ((skipMembers && HasMember(record.id)) || AddRecord(record, false)) ++counted;
    }
    return counted;
}

// An empty set answers from the info word without loading its blocks.
bool RecordListVorlet::HasMember(VorletID id) {
    return MemberCount() != 0 && EnsureLoaded() && manager->ContainsRecord(id);
}

bool RecordListVorlet::RemoveMember(VorletID id) {
    if (MemberCount() == 0 || !CanChange() || !manager->RemoveRecord(id)) return false;
    AddToMemberCount(-1);
    return true;
}

uint32_t RecordListVorlet::RemoveAllMembers() {
    if (MemberCount() == 0 || !CanChange()) return 0;
    // Emptied whole, as for key lists, so that a reopened list finds no damaged counts; a
    // block that cannot be read back refuses it, as there.
    uint32_t removed = 0;
    if (!manager->CountEntries(&removed)) return 0;
    {
        // The count drops to 0 before the blocks are cleared, so HasMember and the readers, which
        // test it first, already treat the list as empty during the clearing.
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        SetMemberCount(0);
        ClearMemberTypes();
    }
    manager->Clear();
    return removed;
}

void RecordListVorlet::GetRecords(std::vector<VorletRecord>& out, uint16_t typeMask, uint16_t subtypeMask) {
    uint32_t count = MemberCount();
    if (count == 0 || !EnsureLoaded()) return;
    std::vector<MemberRecord> stored;
    stored.reserve(count);
    manager->GetAllRecords(stored);
    out.reserve(out.size() + stored.size());
    for (const MemberRecord& m : stored) {
        // The stored copy may be older than the object's present record, so the same masks can
        // select differently here than in GetMembers, which asks the pod.
        VorletRecord record = VorletRecord::Load(m.bytes.data());
        if (PassesMasks(record.type, record.subtype, typeMask, subtypeMask)) out.push_back(record);
    }
}

void RecordListVorlet::GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask) {
    uint32_t count = MemberCount();
    if (count == 0 || !EnsureLoaded()) return;
    std::vector<VorletID> ids;
    ids.reserve(count);
    manager->GetMembers(ids);
    if (typeMask != 0 || subtypeMask != 0) KeepCurrentTypes(ids, typeMask, subtypeMask);
    out.insert(out.end(), ids.begin(), ids.end());
}

// If newId is already a member, nothing is added and only oldId goes: replacing A by B in {A, B}
// leaves {B} and a count of 1. The type bits of the old member stay in the mask.
bool RecordListVorlet::ReplaceMember(VorletID oldId, VorletID newId) {
    VorletRecord record;
    if (!HasMember(oldId) || !Pod() || newId == 0 || !Pod()->GetVorletRecord(newId, &record)) return false;
    if (oldId == newId) return true;
    // The new member first: when the list cannot take it, the old one must still be there.
    return AddRecord(record, true) && RemoveMember(oldId);
}

// ---- MenuVorlet ----

MenuVorlet::MenuVorlet(const VorletSpec& spec) : SetVorlet(spec) {
    BlockManagerSpec ms;
    ms.owner = this;
    ms.blockCount = static_cast<int32_t>(spec.initialBlocks);
    manager = std::make_unique<MenuBlockManager>(ms);
}

MenuVorlet::MenuVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : SetVorlet(e, p, block) {
    BlockManagerSpec ms;
    ms.owner = this;
    // The manager is given one block fewer than the entry counts. The test for 0 keeps the
    // subtraction from going below zero.
    ms.blockCount = e.blockCount == 0 ? 0 : static_cast<int32_t>(e.blockCount - 1);
    manager = std::make_unique<MenuBlockManager>(ms);
}

MenuVorlet::~MenuVorlet() {
    ReleaseBlocks();
    manager.reset();
}

std::unique_ptr<VorletBlock> MenuVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    return data ? std::make_unique<MenuBlock>(index, data, hash1) : nullptr;
}

uint32_t MenuVorlet::AddItems(const std::vector<MenuItem>& items) {
    // The limit is tested once for the whole batch: a menu of 65534 items still takes every item
    // offered, one of 65535 takes none.
    if (MemberCount() > kMaxMenuCountToAdd || !manager || !CanChange()) return 0;
    uint32_t added = 0;
    for (const MenuItem& item : items) {
        // A refused item is skipped and the rest are still tried, so the answer can be smaller
        // than the batch.
        if (!manager->AddMenuItem(item)) continue;
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        AddToMemberCount(1);
        AddMemberTypes(static_cast<uint16_t>(item.TypeWord()));
        ++added;
    }
    return added;
}

void MenuVorlet::GetItems(std::vector<MenuItem>& out) {
    if (MemberCount() == 0 || !manager || !EnsureLoaded()) return;
    manager->GetAllItems(out);
}

void MenuVorlet::GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask) {
    std::vector<MenuItem> items;
    GetItems(items);
    for (const MenuItem& item : items) {
        // The low half of the word is the type and the high half the subtype: 0x00020001 is type
        // 1, subtype 2.
        uint32_t word = item.TypeWord();
        if (PassesMasks(static_cast<uint16_t>(word), static_cast<uint16_t>(word >> 16), typeMask, subtypeMask))
            out.push_back(item.Id());
    }
}

// ---- CollectionVorlet ----

CollectionVorlet::~CollectionVorlet() = default;

std::unique_ptr<VorletBlock> CollectionVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    return data ? std::make_unique<CollectionBlock>(index, data, hash1) : nullptr;
}

}  // namespace Vorlet
