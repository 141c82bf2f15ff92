// Schema objects and the test object.
#include "engine/objects/SchemaVorlets.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/FormatSchemaBlock.h"
#include "engine/storage/TagSchemaBlock.h"
#include "engine/storage/TestBlock.h"
#include "engine/values/Value.h"

namespace Vorlet {

namespace {
// Masks for the entry's info word. With info 0x0003000000020005 the count is 5, the size class 2
// and the file kind 3. Each setter must keep the bits outside its own field, as the fields share
// one word.
constexpr uint64_t kCountBits = 0xFFFF;
constexpr uint64_t kSizeClassBits = 0xFFFF0000ULL;
constexpr int kFileKindShift = 48;
// Both bits must be set: a constraints value of 1 or 2 is not a primary key, 3 and 7 are.
constexpr uint8_t kPrimaryKeyBits = 0x3;  // the "PK" constraint: both low bits

// Keeps a hash setting of 0 from reaching the block constructors, which get 1 instead.
uint8_t AtLeastOne(uint8_t n) { return n ? n : 1; }

// A null entry stands for a new object and leaves the spec's default counts in place. For an
// opened object the block count comes from the entry and the record count from the low 16 bits of
// its info word.
BlockManagerSpec SpecFor(BlockOwner* owner, const ObjectTableEntry* entry) {
    BlockManagerSpec spec;
    spec.owner = owner;
    if (entry) {
        spec.blockCount = static_cast<int32_t>(entry->blockCount);
        spec.entryCount = static_cast<int32_t>(entry->info & kCountBits);
    }
    return spec;
}
}  // namespace

// ---- SchemaVorlet ----

SchemaVorlet::~SchemaVorlet() = default;

// Null when there is no manager or when it is not an ordered one; callers must test the result
// before using it.
OrderedBlockManager* SchemaVorlet::Ordered() { return dynamic_cast<OrderedBlockManager*>(GetBlockManager()); }

uint16_t SchemaVorlet::ColumnCount() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return static_cast<uint16_t>(entry.info & kCountBits);
}

// Replaces bits 0-15 only and marks the header as changed under the same lock as the edit.
void SchemaVorlet::SetColumnCount(uint16_t count) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    entry.info = (entry.info & ~kCountBits) | count;
    headerDirty = 1;
}

// The flag is read under blockListMutex, but the lock is dropped before loading: the mutex is not
// recursive, so load code that takes it on this thread would block forever. The flag is read again
// afterwards because it, not the call, tells whether loading succeeded.
bool SchemaVorlet::EnsureBlocksLoaded() {
    VorletBlockManager* manager = GetBlockManager();
    if (!manager) return false;
    {
        std::lock_guard<std::mutex> guard(blockListMutex);
        if (blocksLoaded) return true;
    }
    manager->LoadBlocks(-1);
    std::lock_guard<std::mutex> guard(blockListMutex);
    return blocksLoaded != 0;
}

// All or nothing: when the second of three records is refused, added is 1 and the first record is
// removed again by its column number. The count is raised only once all records are in.
bool SchemaVorlet::AddColumns(const std::vector<ColumnRecord>& records) {
    OrderedBlockManager* manager = Ordered();
    if (!manager) return false;
    // Added one by one so that a refusal leaves no record of this call behind.
    size_t added = 0;
    for (const ColumnRecord& r : records) {
        if (!manager->AddColumnRecord(r)) break;
        ++added;
    }
    if (added != records.size()) {
        for (size_t i = 0; i < added; ++i) manager->RemoveColumnRecord(static_cast<int32_t>(records[i].number));
        return false;
    }
    SetColumnCount(static_cast<uint16_t>(ColumnCount() + records.size()));
    return true;
}

// The count is set to 0 before the flush, so the header already agrees with the emptied records
// when the blocks are written.
bool SchemaVorlet::ClearColumns() {
    OrderedBlockManager* manager = Ordered();
    if (!manager) return false;
    manager->ClearRecords();
    SetColumnCount(0);
    FlushBlocks(false, false);
    return true;
}

bool SchemaVorlet::GetColumns(std::vector<ColumnRecord>& out) {
    OrderedBlockManager* manager = Ordered();
    if (!manager || !EnsureBlocksLoaded()) return false;
    manager->GetColumnRecords(out);
    // One non-zero position switches the whole list to position order, and records without a
    // position then come first: positions 2, 0, 1 come out as 0, 1, 2. Records with equal keys
    // have no fixed order among themselves, as std::sort is not stable.
    bool byPosition = std::any_of(out.begin(), out.end(), [](const ColumnRecord& r) { return r.position != 0; });
    std::sort(out.begin(), out.end(), [byPosition](const ColumnRecord& a, const ColumnRecord& b) {
        return byPosition ? a.position < b.position : a.number < b.number;
    });
    return true;
}

// Copies all records out of the manager on each call and scans them in that order, so repeated
// lookups are better served by one GetColumns call. On failure out is left as it was.
bool SchemaVorlet::FindColumn(uint32_t columnNumber, ColumnRecord& out) {
    OrderedBlockManager* manager = Ordered();
    if (!manager || !EnsureBlocksLoaded()) return false;
    std::vector<ColumnRecord> all;
    manager->GetColumnRecords(all);
    for (const ColumnRecord& r : all) {
        if (r.number == columnNumber) {
            out = r;
            return true;
        }
    }
    return false;
}

// The number is compared as unsigned, so -1 looks for column 4294967295.
bool SchemaVorlet::GetColumnName(int32_t columnNumber, std::string& out) {
    ColumnRecord r;
    if (!FindColumn(static_cast<uint32_t>(columnNumber), r)) return false;
    out = r.Name();
    return true;
}

uint16_t SchemaVorlet::GetSizeClass() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return static_cast<uint16_t>((entry.info & kSizeClassBits) >> 16);
}

void SchemaVorlet::SetSizeClass(uint16_t sizeClass) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // GetSizeClass locks objectMutex again, which works only because the mutex is recursive. An
    // equal value returns early and leaves the header unmarked.
    if (GetSizeClass() == sizeClass) return;
    // Widened before the shift: a plain uint16_t would be promoted to int, where a size class of
    // 0x8000 or more does not fit after shifting by 16.
    entry.info = (entry.info & ~kSizeClassBits) | (uint64_t{sizeClass} << 16);
    headerDirty = 1;
}

// Appends to out without clearing it. When the columns cannot be read the list stays empty and
// nothing is added.
void SchemaVorlet::GetDescription(std::string& out, int maxLines) {
    std::vector<ColumnRecord> columns;
    GetColumns(columns);
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnRecord& c = columns[i];
        if (i != 0) out += "\n";
        out += c.Name() + "  (" + DataTypeName(static_cast<DataType>(c.dataType)) + ")";
        if ((c.constraints & kPrimaryKeyBits) == kPrimaryKeyBits) out += " (Primary Key)";
        // Tested after the line is written, so maxLines 2 gives two columns and then the dots.
        // Zero or a negative value never matches, and all columns are written.
        if (maxLines == static_cast<int>(i) + 1) {
            out += "\n...";
            return;
        }
    }
}

// ---- TagSchemaVorlet ----

TagSchemaVorlet::TagSchemaVorlet(const VorletSpec& spec) : SchemaVorlet(spec) {
    // A new object has no table entry yet, so the manager starts from the default counts; the
    // constructor below takes them from the entry.
    manager_ = std::make_unique<TagSchemaBlockManager>(SpecFor(this, nullptr));
}

TagSchemaVorlet::TagSchemaVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : SchemaVorlet(e, p, block) {
    manager_ = std::make_unique<TagSchemaBlockManager>(SpecFor(this, &e));
}

TagSchemaVorlet::~TagSchemaVorlet() {
    // Has to happen in this destructor: once the base destructor runs, manager_ is gone and
    // virtual calls no longer reach this class's GetBlockManager. The blocks are released while
    // the manager still exists, and only then is it destroyed. The other classes below keep the
    // same order.
    ReleaseBlocks();
    manager_.reset();
}

// Null data gives no block, so the caller must expect null. The hash settings come from the
// object, not from the block's bytes.
std::unique_ptr<VorletBlock> TagSchemaVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<TagSchemaBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

// ---- FormatSchemaVorlet ----

FormatSchemaVorlet::FormatSchemaVorlet(const VorletSpec& spec) : SchemaVorlet(spec) {
    manager_ = std::make_unique<FormatSchemaBlockManager>(SpecFor(this, nullptr));
}

FormatSchemaVorlet::FormatSchemaVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : SchemaVorlet(e, p, block) {
    manager_ = std::make_unique<FormatSchemaBlockManager>(SpecFor(this, &e));
}

FormatSchemaVorlet::~FormatSchemaVorlet() {
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> FormatSchemaVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<FormatSchemaBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

uint16_t FormatSchemaVorlet::FileKind() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // The kind sits in the top 16 bits, so the shift alone isolates it and no mask is needed.
    return static_cast<uint16_t>(entry.info >> kFileKindShift);
}

void FormatSchemaVorlet::SetFileKind(uint16_t kind) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // The kind is widened to 64 bits first, since a shift by 48 is not defined for a 32-bit int.
    entry.info = (entry.info & ~(uint64_t{0xFFFF} << kFileKindShift)) | (uint64_t{kind} << kFileKindShift);
    headerDirty = 1;
}

// Appends to out without clearing it, so a caller cannot tell a failed load from an empty schema
// by the result.
void FormatSchemaVorlet::GetFormats(std::vector<FormatRecord>& out) {
    if (!EnsureBlocksLoaded()) return;
    for (StructuredBlock* b : manager_->PlacedBlocks()) {
        auto* block = static_cast<OrderedRecordBlock*>(b);
        // Each visit below copies sizeof(FormatRecord) bytes, so a block with records of another
        // size is passed over instead of being misread.
        if (block->RecordSize() != sizeof(FormatRecord)) continue;
        block->VisitRecords([&out](const uint8_t* stored) {
            FormatRecord r;
            // Copied bytewise because the stored pointer carries no promise of alignment for a
            // FormatRecord.
            std::memcpy(static_cast<void*>(&r), stored, sizeof r);
            out.push_back(r);
        });
    }
}

bool FormatSchemaVorlet::ReplaceFormat(const FormatRecord& record) {
    // The replacement is tried only when the blocks are loaded, since the record is searched for
    // in them.
    return EnsureBlocksLoaded() && manager_->ReplaceFormat(record);
}

// ---- TransformationSchemaVorlet ----

TransformationSchemaVorlet::TransformationSchemaVorlet(const VorletSpec& spec) : SchemaVorlet(spec) {
    manager_ = std::make_unique<TransformationBlockManager>(SpecFor(this, nullptr));
}

TransformationSchemaVorlet::TransformationSchemaVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : SchemaVorlet(e, p, block) {
    manager_ = std::make_unique<TransformationBlockManager>(SpecFor(this, &e));
}

TransformationSchemaVorlet::~TransformationSchemaVorlet() {
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> TransformationSchemaVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    // A plain block without hash settings, unlike the tag and format schemas.
    return std::make_unique<VorletBlock>(index, data);
}

// ---- TestVorlet ----

TestBlockManagerDoubleHash::~TestBlockManagerDoubleHash() = default;

TestVorlet::TestVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : UtilityVorlet(e, p, block) {
    manager_ = std::make_unique<TestBlockManagerDoubleHash>(SpecFor(this, &e));
    // The manager must be in place before this call. Virtual calls made back into the object while
    // loading already reach TestVorlet's own overrides, as its constructor body is running.
    manager_->LoadBlocks(-1);
}

TestVorlet::~TestVorlet() {
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> TestVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<TestBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

bool TestVorlet::CheckIntegrity(IntegrityReport* report) {
    // Both results are put in variables first; joining the two calls with && would skip the second
    // check after a failure and leave its findings out of the report.
    bool managerOk = manager_->CheckIntegrity(report);
    bool baseOk = ManagedVorlet::CheckIntegrity(report);
    return managerOk && baseOk;
}

}  // namespace Vorlet
