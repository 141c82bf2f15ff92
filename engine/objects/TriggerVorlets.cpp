// Trigger objects: column choices, filters, transformations, drop zones and object queries.
#include "engine/objects/TriggerVorlets.h"

#include <algorithm>
#include <vector>

#include "engine/storage/BlockSize.h"
#include "engine/storage/DBFilterTriggerBlock.h"
#include "engine/storage/TagSchemaBlock.h"
#include "engine/storage/TransformBlock.h"
#include "engine/values/VorletId.h"

namespace Vorlet {

namespace {

// Implements the stored definitions behind table queries, drop zones and object queries. Each
// constructor creates a block manager with the object as its owner, then loads the stored blocks
// or, for a new single-block object, adds one. Filter conditions are checked and copied into
// memory, edited there, and put back into blocks by FlushBlocks; the single-block objects instead
// write and read a whole block image on each call. Shared members are guarded by objectMutex,
// which is released before work that may take other objects' locks or grow the object. Destructors
// release the blocks before the manager, because the final flush may still need it.
constexpr size_t kMaxFilterEntries = 0xFFFF;  // conditions are indexed by 16 bits
// Cannot clash with a real index: with at most 65535 entries the highest index is 65534.
constexpr uint16_t kNoCondition = 0xFFFF;

// Turns a zero hash byte into 1 and leaves other values alone, so the block constructors below do
// not receive 0.
uint8_t AtLeastOne(uint8_t n) { return n ? n : 1; }

// A null entry means a new object: blockCount then keeps the spec's default instead of a stored
// count.
BlockManagerSpec SpecFor(BlockOwner* owner, const ObjectTableEntry* entry) {
    BlockManagerSpec spec;
    spec.owner = owner;
    if (entry) spec.blockCount = static_cast<int32_t>(entry->blockCount);
    return spec;
}

}  // namespace

// ---- TriggerVorlet ----

TriggerVorlet::~TriggerVorlet() = default;

void TriggerVorlet::GetDescription(std::string& out) { out.clear(); }

Platform::Status TriggerVorlet::ReadFailure() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return readFailure;
}

// Records the reason and nothing more: a caller that must also block writes does so itself, as the
// filter constructor does with MarkCorrupt. No other method assigns readFailure, so a refusal
// stays for the life of the handle.
void TriggerVorlet::RefuseStored(const std::string& reason) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    readFailure = Platform::Status::Corruption("invalid filter in object " + VorletIdToText(entry.id) + ": " + reason);
}

// ---- DBTriggerVorlet ----

DBTriggerVorlet::~DBTriggerVorlet() = default;

void DBTriggerVorlet::SetColumns(const TriggerColumnMap& given) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    for (const auto& [number, column] : given) columns[number] = column;
}

// Answers a copy, so the caller can walk the map without holding objectMutex while SetColumns
// changes the original.
TriggerColumnMap DBTriggerVorlet::Columns() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return columns;
}

VorletID DBTriggerVorlet::TableId() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return entry.info;
}

void DBTriggerVorlet::SetTableId(VorletID table) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // An unchanged ID must not mark the entry dirty, or the next flush would write it back, with a
    // new modified stamp if it is a stamping one.
    if (entry.info == table) return;
    entry.info = table;
    headerDirty = 1;
}

// ---- DBColumnsTriggerVorlet ----

DBColumnsTriggerVorlet::DBColumnsTriggerVorlet(const VorletSpec& spec) : DBTriggerVorlet(spec) {
    manager_ = std::make_unique<TagSchemaBlockManager>(SpecFor(this, nullptr));
}

DBColumnsTriggerVorlet::DBColumnsTriggerVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : DBTriggerVorlet(e, p, block) {
    manager_ = std::make_unique<TagSchemaBlockManager>(SpecFor(this, &e));
    // Loading belongs in this constructor's body: ManagedVorlet::LoadBlocks makes its blocks
    // through the virtual NewBlock, and during a base constructor that call would reach the base
    // version, which answers null.
    manager_->LoadBlocks(-1);
}

DBColumnsTriggerVorlet::~DBColumnsTriggerVorlet() {
    // Called here as well as in ManagedVorlet's destructor, because the flush inside it is virtual
    // and must run while this class still exists. The released flag turns the later call into a
    // no-op.
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> DBColumnsTriggerVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    // Callers such as ManagedVorlet::LoadBlocks skip a null block, so an index without data simply
    // gets no block object.
    if (!data) return nullptr;
    return std::make_unique<TagSchemaBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

// Works in three steps: answer the cached text under the lock, build a new one unlocked, then lock
// again to store it. The first text stored is kept, so a later SetTableId does not show in it.
// Columns ID and Size of table Files give "SELECT ID,Size FROM Files" when no name needs quoting.
void DBColumnsTriggerVorlet::GetDescription(std::string& out) {
    {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        if (!description.empty()) {
            out = description;
            return;
        }
    }
    // Built without objectMutex: the records and the table's name take other objects' locks.
    std::vector<ColumnRecord> records;
    manager_->GetColumnRecords(records);
    std::string text = "SELECT ";
    if (records.empty()) text += "*";
    for (size_t i = 0; i < records.size(); ++i) {
        if (i != 0) text += ",";
        text += SqlIdentifier(records[i].Name());
    }
    std::string tableName;
    // TableId takes and releases objectMutex by itself, so the lock is free again when the pod
    // opens the table and reads its name.
    const VorletID table = TableId();
    if (table != 0 && pod) {
        if (std::unique_ptr<Vorlet> handle = pod->GetVorlet(table)) tableName = handle->GetName();
    }
    text += " FROM ";
    // Without a table ID, a pod, a handle or a name, the text ends after " FROM ".
    if (!tableName.empty()) text += SqlIdentifier(tableName);
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // Two threads may have built the text at the same time; the first one stored wins and both
    // answer it.
    if (description.empty()) description = text;
    out = description;
}

// ---- DBFilterTriggerVorlet ----

DBFilterTriggerVorlet::DBFilterTriggerVorlet(const VorletSpec& spec) : DBTriggerVorlet(spec) {
    manager_ = std::make_unique<DBFilterBlockManager>(SpecFor(this, nullptr));
    // Called without conditions to create the empty tree, so that tree is not null once
    // construction ends.
    SetConditions();
}

DBFilterTriggerVorlet::DBFilterTriggerVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : DBTriggerVorlet(e, p, block) {
    manager_ = std::make_unique<DBFilterBlockManager>(SpecFor(this, &e));
    manager_->LoadBlocks(-1);
    std::vector<FilterCondition> stored;
    manager_->GetFilterRecords(stored);
    std::string reason;
    // The check comes before the records reach the condition tree, which is built from the array
    // as it stands.
    if (!IsValidFilter(stored, &reason)) {
        // Never rebuilt over, never written back: the stored records stay as they are.
        RefuseStored(reason);
        MarkCorrupt();
        // The refused records are dropped from memory, so the handle behaves as a filter without
        // conditions while ReadFailure tells why.
        stored.clear();
    }
    // SetConditions rather than SetFilterTree: loading must leave the changed flag at 0, or the
    // next flush would rewrite records that were just read.
    SetConditions(&stored);
}

DBFilterTriggerVorlet::~DBFilterTriggerVorlet() {
    // Must come first and without objectMutex: it runs this class's FlushBlocks, which stores
    // changed conditions through manager_ and takes blockListMutex, the lock that comes before
    // objectMutex.
    ReleaseBlocks();
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    tree.reset();
    manager_.reset();
}

std::unique_ptr<VorletBlock> DBFilterTriggerVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<DBFilterTriggerBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

bool DBFilterTriggerVorlet::IsValidFilter(const std::vector<FilterCondition>& given, std::string* reason) {
    // 65535 entries pass and 65536 do not, which keeps index 0xFFFF free for "not found". The size
    // is tested before the tree check walks the array.
    if (given.size() > kMaxFilterEntries) {
        if (reason) *reason = "The filter holds " + std::to_string(given.size()) + " entries; at most 65535 are allowed.";
        return false;
    }
    return ConditionTree::IsValidArray(given, reason);
}

// Must run after each change to conditions or columns, because the tree is given pointers to both
// members, not copies. highestId is counted afresh: ids 3, 9 and 4 give 9, and no conditions give
// 0. An empty array still gets a tree object, but BuildAll is not run on it.
void DBFilterTriggerVorlet::RebuildLocked() {
    highestId = 0;
    for (const FilterCondition& c : conditions) highestId = std::max(highestId, c.id);
    tree = std::make_unique<ConditionTree>(&conditions, &columns);
    if (!conditions.empty()) tree->BuildAll();
    description.clear();
}

void DBFilterTriggerVorlet::SetConditions(const std::vector<FilterCondition>* given) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // A null argument keeps the current conditions and just rebuilds over them, which is what
    // SetColumns needs after the column names change.
    if (given) conditions = *given;
    RebuildLocked();
}

bool DBFilterTriggerVorlet::SetFilterTree(const std::vector<FilterCondition>& given) {
    // A refused stored filter is never written back, so a change here would be lost.
    if (IsReadOnly() || !IsValidFilter(given, nullptr)) return false;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    conditions = given;
    RebuildLocked();
    // FlushBlocks stores the conditions only when this flag is set; SetConditions alone would
    // change them in memory without writing them.
    changed = 1;
    return true;
}

uint16_t DBFilterTriggerVorlet::FindCondition(uint16_t id) const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    const size_t n = std::min(conditions.size(), kMaxFilterEntries);
    // The test runs before the decrement, so the unsigned index goes from n - 1 down to 0 and an
    // empty array ends the loop at once.
    for (size_t i = n; i-- > 0;) {
        if (conditions[i].id == id) return static_cast<uint16_t>(i);
    }
    return kNoCondition;
}

uint16_t DBFilterTriggerVorlet::AddConditionGroup(uint16_t id) {
    if (IsReadOnly()) return 0;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // FindCondition locks objectMutex again, which works because the mutex is recursive. Holding
    // it throughout keeps the index valid until the inserts below.
    const uint16_t i = FindCondition(id);
    // Two new ids and two new entries must stay within 16 bits.
    if (i == kNoCondition || highestId > 0xFFFD || conditions.size() + 2 > kMaxFilterEntries) return 0;
    const uint16_t groupId = ++highestId;
    FilterCondition group;
    group.id = groupId;
    group.nodeKind = kFilterOr;
    FilterCondition copy = conditions[i];
    for (const FilterCondition& c : conditions) {
        if (c.id == id) {
            copy = c;
            break;
        }
    }
    copy.id = ++highestId;
    // The copy goes in behind the condition first, then the group in front of both, giving prefix
    // order. With ids 1, 2, 3 and a call for 2, the group becomes 4 and the copy 5: first 1, 2, 5,
    // 3, then 1, 4, 2, 5, 3.
    conditions.insert(conditions.begin() + i + 1, copy);
    conditions.insert(conditions.begin() + i, group);
    changed = 1;
    // The inserts move entries and may reallocate the vector, so the tree built over the earlier
    // array has to be replaced before the lock is let go.
    RebuildLocked();
    return groupId;
}

void DBFilterTriggerVorlet::GetDescription(std::string& out) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // The cached text is reused only while the filter is unchanged. Since the changed flag stays
    // set after a flush, an edited filter has its text built again on each call.
    if (description.empty() || changed) {
        description.clear();
        if (!conditions.empty() && tree) tree->ToSql(description, tree->Root());
    }
    out = description;
}

void DBFilterTriggerVorlet::SetColumns(const TriggerColumnMap& given) {
    DBTriggerVorlet::SetColumns(given);
    // Rebuilds the tree over the merged columns and empties the cached text, which may hold old
    // column names. The changed flag is left alone, so new columns by themselves cause no rewrite
    // of the conditions.
    SetConditions();
}

std::vector<FilterCondition> DBFilterTriggerVorlet::Conditions() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return conditions;
}

uint16_t DBFilterTriggerVorlet::HighestId() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return highestId;
}

bool DBFilterTriggerVorlet::Changed() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return changed != 0;
}

// Works from a copy of the conditions taken under the lock, so edits made while it is being stored
// do not disturb it. The count returned does not show a failed store; callers have to ask
// WriteFailure.
uint32_t DBFilterTriggerVorlet::FlushBlocks(bool keepPartial, bool stamp) {
    std::vector<FilterCondition> toWrite;
    bool write = false;
    {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        if (changed && !readOnly && manager_) {
            toWrite = conditions;
            write = true;
        }
    }
    // Outside objectMutex: storing may grow the object, which takes blockListMutex first.
    if (write) {
        const bool stored = manager_->ReplaceFilterRecords(toWrite);
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        // A successful store clears the failure of an earlier flush, so the status describes the
        // latest attempt.
        writeFailure = stored ? Platform::Status()
                              : Platform::Status::IOError("The filter " + VorletIdToText(entry.id) +
                                                          " cannot store its conditions: the object cannot grow.");
    }
    // Comes after the records are replaced, so that the blocks they were just put into go out in
    // this same flush.
    return ManagedVorlet::FlushBlocks(keepPartial, stamp);
}

Platform::Status DBFilterTriggerVorlet::WriteFailure() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return writeFailure;
}

// ---- single-block triggers ----

SingleBlockTriggerVorlet::~SingleBlockTriggerVorlet() = default;

// Meant for the constructor bodies of the concrete classes, where the virtual NewBlock already
// resolves to their own version. The manager is stored before it is asked to add or load blocks.
void SingleBlockTriggerVorlet::Start(std::unique_ptr<SimpleBlockManager> manager, bool isNewObject) {
    manager_ = std::move(manager);
    if (isNewObject) manager_->AddBlocks(1, 0);
    else manager_->LoadBlocks(-1);
}

VorletBlock* SingleBlockTriggerVorlet::DataBlock() {
    if (!manager_) return nullptr;
    std::vector<VorletBlock*> list = manager_->Blocks();
    // When the manager lists blocks, its first one decides: if that has no data the answer is null
    // and the object's own list is not tried.
    if (!list.empty()) return list.front()->HasData() ? list.front() : nullptr;
    std::lock_guard<std::mutex> guard(blockListMutex);
    // The pointer is borrowed: the list keeps ownership, and the block is gone once ReleaseBlocks
    // clears the list.
    if (!blocks.empty() && blocks.front()->HasData()) return blocks.front().get();
    return nullptr;
}

bool SingleBlockTriggerVorlet::WriteImage(const uint8_t* image) {
    VorletBlock* b = DataBlock();
    if (!b || IsReadOnly()) return false;
    // Replaces the whole block from offset 0, so image must point to kBlockSize readable bytes.
    return b->WriteBytes(0, image, kBlockSize);
}

bool SingleBlockTriggerVorlet::ReadImage(uint8_t* image) {
    VorletBlock* b = DataBlock();
    return b && b->ReadBytes(0, image, kBlockSize);
}

TransformTriggerVorlet::TransformTriggerVorlet(const VorletSpec& spec) : SingleBlockTriggerVorlet(spec) {
    Start(std::make_unique<TransformBlockManager>(SpecFor(this, nullptr)), true);
}

TransformTriggerVorlet::TransformTriggerVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : SingleBlockTriggerVorlet(e, p, block) {
    Start(std::make_unique<TransformBlockManager>(SpecFor(this, &e)), false);
}

TransformTriggerVorlet::~TransformTriggerVorlet() {
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> TransformTriggerVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<TransformBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

FileImportTriggerVorlet::FileImportTriggerVorlet(const VorletSpec& spec) : SingleBlockTriggerVorlet(spec) {
    Start(std::make_unique<FileImportBlockManager>(SpecFor(this, nullptr)), true);
}

FileImportTriggerVorlet::FileImportTriggerVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : SingleBlockTriggerVorlet(e, p, block) {
    Start(std::make_unique<FileImportBlockManager>(SpecFor(this, &e)), false);
}

FileImportTriggerVorlet::~FileImportTriggerVorlet() {
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> FileImportTriggerVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    // A plain block is enough here, since GetDefinition interprets the bytes from a copied image;
    // the hash bytes are not used.
    return data ? std::make_unique<VorletBlock>(index, data) : nullptr;
}

bool FileImportTriggerVorlet::SetDefinition(const FileImportDefinition& definition) {
    // The image starts as zeros and replaces the whole block, so nothing of an earlier definition
    // remains. If Store refuses, the stored block has not been touched.
    std::vector<uint8_t> image(kBlockSize, 0);
    if (!definition.Store(image.data())) return false;
    return WriteImage(image.data());
}

std::unique_ptr<FileImportDefinition> FileImportTriggerVorlet::GetDefinition() {
    auto definition = std::make_unique<FileImportDefinition>();
    std::vector<uint8_t> image(kBlockSize, 0);
    // Callers must tell two cases apart: no readable block gives a default definition, while a
    // block that Load refuses gives null.
    if (!ReadImage(image.data())) return definition;
    if (!FileImportDefinition::Load(image.data(), *definition)) {
        // The count in the message is taken from the raw image, because Load has refused to fill
        // the definition.
        RefuseStored("the drop zone stores " + std::to_string(image[DropZoneOffsets::TypeCount]) +
                     " type entries; there is room for " + std::to_string(FileImportDefinition::kMaxStoredTypes) + ".");
        return nullptr;
    }
    return definition;
}

QueryDefinitionVorlet::QueryDefinitionVorlet(const VorletSpec& spec) : SingleBlockTriggerVorlet(spec) {
    Start(std::make_unique<QueryBlockManager>(SpecFor(this, nullptr)), true);
}

QueryDefinitionVorlet::QueryDefinitionVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : SingleBlockTriggerVorlet(e, p, block) {
    Start(std::make_unique<QueryBlockManager>(SpecFor(this, &e)), false);
}

QueryDefinitionVorlet::~QueryDefinitionVorlet() {
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> QueryDefinitionVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    return data ? std::make_unique<VorletBlock>(index, data) : nullptr;
}

bool QueryDefinitionVorlet::SetDefinition(const QueryDefinition& definition) {
    std::vector<uint8_t> image(kBlockSize, 0);
    if (!definition.Store(image.data())) return false;
    // Reached only with a complete image, so a definition that does not fit leaves the stored one
    // as it was.
    return WriteImage(image.data());
}

std::unique_ptr<QueryDefinition> QueryDefinitionVorlet::GetDefinition() {
    std::vector<uint8_t> image(kBlockSize, 0);
    // Unlike the drop zone's GetDefinition, this one has no null answer: an unreadable block gives
    // a new definition, and Load's result is returned as it comes.
    if (!ReadImage(image.data())) return std::make_unique<QueryDefinition>();
    return std::make_unique<QueryDefinition>(QueryDefinition::Load(image.data()));
}

}  // namespace Vorlet
