/*
 * Stores values of one data type in a block, sorted, each with an id, a reference count and its
 * bytes in entries of one size. A caller first tries AddReference, and InsertValue when that
 * answers Absent; removals lower the count and drop the entry when it runs out. Operations hold
 * the block's lock, ask Readable how many entries may be walked, and reach the bytes through
 * Operand. Equality lookups use binary search, other conditions scan. Beside the bytes, an
 * in-memory summary of hash bits can rule a value out without reading the block, so it may err
 * only towards "perhaps here".
 */
#include "engine/storage/ValuesBlock.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/platform/Cpu.h"
#include "engine/storage/MaxRefCountException.h"
#include "engine/values/AsciiText.h"

namespace Vorlet {

namespace {

// Searches in the block's order: "Equals", not negated, restored on the way out.
class BlockOrder {
public:
    // The search steers by the sign of the comparison, which has to follow the order the entries
    // were stored in, whatever operator the caller set. This changes the caller's Value for the
    // guard's lifetime, so two threads must not search with the same Value at once.
    explicit BlockOrder(Value* v) : v_(v), op_(v->Op()), negate_(v->Negate()) {
        v_->SetOp(CompareOp::Equals);
        v_->SetNegate(false);
    }
    // Runs on a throw as well, so AddReference gives back the caller's operator even when it
    // refuses a value.
    ~BlockOrder() {
        v_->SetOp(op_);
        v_->SetNegate(negate_);
    }
    BlockOrder(const BlockOrder&) = delete;
    BlockOrder& operator=(const BlockOrder&) = delete;

private:
    Value* v_;
    CompareOp op_;
    bool negate_;
};

// Bytes a value of the type needs inside an entry to be read in place.
size_t PayloadBytes(DataType type) {
    // One byte is the least a text (its terminator) or a boolean needs. A FLOAT also asks for 8,
    // although its value is in the first 4.
    if (type == DataType::STRING || type == DataType::BOOLEAN) return 1;
    return 8;
}

}  // namespace

ValuesBlock::ValuesBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2, DataType type)
    : StructuredBlock(index, data, hash1, hash2, 1), dataType(type) {
    // Numbers get half the words: their columns run to hundreds of thousands of blocks.
    if (HasSummary(type)) {
        // The shift turns the top bits of a 64-bit hash into a word number: 58 leaves 0 to 63, 59
        // leaves 0 to 31.
        summaryShift_ = type == DataType::STRING ? 58 : 59;
        summary_.reset(new std::atomic<uint64_t>[SummaryWords()]);
    }
    // Must follow the allocation: its DropSummary gives the new summary words their first value.
    ResetShape();
}

// Letters are lowered before they enter the hash, so "Abc" and "aBC" hash alike, as they must for
// a test that ignores case. The closing shifts and multiplication spread each byte's influence
// over the whole word, whose top bits choose the summary word. text must end in a zero byte and
// not be null.
uint64_t ValuesBlock::FoldedTextHash(const char* text) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (; *text; ++text) h = (h ^ static_cast<unsigned char>(AsciiLower(*text))) * 0x100000001B3ULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

void ValuesBlock::AddHashToSummary(uint64_t h) {
    if (!summary_) return;
    std::atomic<uint64_t>& word = summary_[h >> summaryShift_];
    const uint64_t bits = SummaryBits(h);
    // Bits already set are not written again, which spares the other cores a reload of the line.
    // fetch_or keeps the bits that two threads add to one word at the same time.
    if ((word.load(std::memory_order_relaxed) & bits) != bits) word.fetch_or(bits, std::memory_order_relaxed);
}

// One Scratch serves all entries, because each key is finished before the next Operand call may
// overwrite it.
void ValuesBlock::BuildSummary(uint16_t n) {
    Scratch s;
    const bool asText = dataType == DataType::STRING;
    BuildSummary(n, [&](uint16_t i) { return SummaryKeyOf(Operand(i, asText, s)); });
}

// All bits set lets each test pass, so a block without a built summary is searched, not skipped.
// Zeros would do the reverse and hide values that are there. The next AddReference or FindMatching
// that needs the summary builds it again.
void ValuesBlock::DropSummary() {
    if (summary_)
        for (uint32_t w = 0; w < SummaryWords(); ++w) summary_[w].store(~uint64_t{0}, std::memory_order_relaxed);
    summaryBuilt_ = false;
}

// 0 means there is nothing to test with: no value, or one of another type than the block's.
uint64_t ValuesBlock::EqualTestKey(DataType blockType, Value* v) {
    if (!v || v->Type() != blockType) return 0;
    return blockType == DataType::STRING ? TextTestKey(v->Text()) : IndexKey(blockType, v->RawData());
}

// Derives the in-memory capacity and full flag from the stored header. A block without the
// signature counts as having room for one entry, so that InsertValue may put in the first value
// and fix the entry size. An unusable entry size gives capacity 0, which any count reaches, so the
// block is marked full and takes no inserts.
void ValuesBlock::ResetShape() {
    DropSummary();
    if (data && Signature() == kValuesBlockSignature) {
        uint16_t entrySize = StoredEntrySize();
        capacity = IsUsableEntrySize(entrySize) ? static_cast<uint16_t>(kEntryAreaSize / entrySize) : 0;
        full = StoredCount() >= capacity ? 1 : 0;
    } else {
        capacity = 1;
        full = 0;
    }
}

// Texts below 100 bytes are rounded up to a multiple of 10, so that nearby lengths share one size:
// 13 becomes 20, 20 stays 20, 99 becomes 100. Longer texts and other types keep their exact
// length. A length beyond 16 bits is held at 0xFFFF instead of wrapping to a small size.
uint16_t ValuesBlock::SlotSize(Value* v) {
    size_t size = v->StoredLength();
    if (size > 0xFFFF) return 0xFFFF;
    if (v->Type() == DataType::STRING && size < 100) size = (size + 9) / 10 * 10;
    return static_cast<uint16_t>(size);
}

uint16_t ValuesBlock::StoredEntrySize() const {
    return data ? LoadU16(data, StructuredBlockHeader::kEntrySizeOffset) : 0;
}
// 0 covers both a stored 0 and bytes that could not be had; the overload with a pointer tells them
// apart.
uint16_t ValuesBlock::LockedEntrySize() {
    uint16_t size = 0;
    return LockedEntrySize(&size) ? size : 0;
}

// On false, *size is left as it was.
bool ValuesBlock::LockedEntrySize(uint16_t* size) {
    ResidentLock guard(this);
    if (!guard) return false;
    *size = StoredEntrySize();
    return true;
}

uint16_t ValuesBlock::NextId() const { return data ? LoadU16(data, StructuredBlockHeader::kNextIdOffset) : 0; }
uint32_t ValuesBlock::TotalReferences() const {
    return data ? LoadU32(data, StructuredBlockHeader::kTotalReferencesOffset) : 0;
}
// Ids count upwards and a removed one is not handed out again while the block holds values, so a
// block can run out of ids with slots to spare. An empty block is not exhausted, since its next
// insert starts again at id 1.
bool ValuesBlock::IdsExhausted() const { return StoredCount() != 0 && NextId() >= kLastValueId; }

// An empty block takes any size because the first insert writes its header anew.
bool ValuesBlock::TakesEntrySize(uint16_t entrySize) const {
    return StoredCount() == 0 || StoredEntrySize() == entrySize;
}

void ValuesBlock::SetTotal(uint32_t total) { StoreU32(data, StructuredBlockHeader::kTotalReferencesOffset, total); }

// The bound for each walk over the entries. It is 0 without a buffer, without the signature or
// with entries too small for the type. The stored count is held to what the entry area can
// contain: a count of 50 where 40 fit gives 40, so damaged headers do not lead a walk past the
// area.
uint16_t ValuesBlock::Readable() const {
    if (!data || Signature() != kValuesBlockSignature) return 0;
    uint16_t entrySize = StoredEntrySize();
    if (!IsUsableEntrySize(entrySize) || entrySize < kValueEntryBytesOffset + PayloadBytes(dataType)) return 0;
    uint16_t cap = static_cast<uint16_t>(kEntryAreaSize / entrySize);
    uint16_t n = StoredCount();
    return n < cap ? n : cap;
}

// Gives the bytes in place where it can and a copy in s where it cannot, so the pointer lasts only
// until the next call with the same Scratch or a change of the block. A text that fills its entry
// without a terminator is copied to get one.
const void* ValuesBlock::Operand(uint16_t i, bool asText, Scratch& s) const {
    const uint8_t* p = Slot(i) + kValueEntryBytesOffset;
    size_t room = StoredEntrySize() - kValueEntryBytesOffset;
    if (asText) {
        // Usually the entry ends in zeros; only otherwise is the terminator looked for.
        if (room != 0 && (p[room - 1] == 0 || std::memchr(p, 0, room))) return p;
        s.text.assign(reinterpret_cast<const char*>(p), room);
        return s.text.c_str();
    }
    // A payload shorter than 8 bytes is widened with zeros; reading 8 bytes in place would take in
    // the next entry.
    if (room >= 8) return p;
    std::memset(s.word, 0, sizeof s.word);
    std::memcpy(s.word, p, room);
    return s.word;
}

std::unique_ptr<Value> ValuesBlock::MakeValue(uint16_t i, CompareOp op) const {
    Scratch s;
    auto v = std::make_unique<Value>(
        Value::FromRaw(Operand(i, dataType == DataType::STRING, s), dataType, op));
    v->SetRefCount(LoadU32(Slot(i), kValueEntryCountOffset));
    v->SetLocator(LocatorOf(i));
    return v;
}

// Names the entry by its id, not its position: inserts and removals shift positions, while the id
// moves along with the entry.
uint64_t ValuesBlock::LocatorOf(uint16_t i) const {
    return MakeLocator(index, Hash1Index(), Hash2Index(), LoadU16(Slot(i), kValueEntryIdOffset));
}

// Letter case decides only between texts that are otherwise equal. "AB" comes before "ab" because
// its bytes are lower, and both come before "ac". Spellings of one text therefore stand next to
// each other.
int ValuesBlock::CompareTexts(const char* a, const char* b) {
    const int r = AsciiCompareNoCase(a, b);
    if (r != 0) return r;
    const int bytes = std::strcmp(a, b);
    return (bytes > 0) - (bytes < 0);
}

// Binary search over the first n entries; v must be under a BlockOrder. When found, *pos is the
// entry; otherwise it is where v would be inserted, from 0 to n. Seeking 25 among 10, 20, 30, 40
// probes 20, then 30, and ends with *pos = 2. Without bySpelling a text may stop at whichever of
// its spellings is probed first.
bool ValuesBlock::Search(Value* v, uint16_t n, uint16_t* pos, bool bySpelling) const {
    const bool asText = v->Type() == DataType::STRING;
    bySpelling = bySpelling && asText;
    Scratch s;
    int lo = 0, hi = static_cast<int>(n) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        const void* operand = Operand(static_cast<uint16_t>(mid), asText, s);
        int r = v->CompareRaw(operand);
        // Breaks the tie by bytes, in the same direction as CompareTexts, so the search agrees
        // with the stored order.
        if (r == 0 && bySpelling) {
            const int bytes = std::strcmp(v->Text().c_str(), static_cast<const char*>(operand));
            r = (bytes > 0) - (bytes < 0);
        }
        if (r == 0) {
            *pos = static_cast<uint16_t>(mid);
            return true;
        }
        if (r < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    *pos = static_cast<uint16_t>(lo);
    return false;
}

// pos must come from a search by spelling that failed. With "AB" and "ac" stored, "ab" would go to
// position 1, and the entry before it is the other spelling.
bool ValuesBlock::OtherSpellingAt(Value* v, uint16_t n, uint16_t pos) const {
    if (v->Type() != DataType::STRING) return false;
    // The spellings of a text stand together, so one of them is next to where v would go.
    Scratch s;
    if (pos > 0 && v->CompareRaw(Operand(static_cast<uint16_t>(pos - 1), true, s)) == 0) return true;
    return pos < n && v->CompareRaw(Operand(pos, true, s)) == 0;
}

// With n = 5 and i = 1, the 3 entries behind move down one slot and slot 4 is zeroed. The total of
// references is left to the caller, who has to read the entry's count before this call. The
// summary keeps the removed value's bits, which costs at most a needless search.
void ValuesBlock::RemoveSlot(uint16_t i, uint16_t n) {
    const size_t entrySize = StoredEntrySize();
    uint8_t* at = Slot(i);
    std::memmove(at, at + entrySize, (n - i - 1) * entrySize);
    std::memset(Slot(static_cast<uint16_t>(n - 1)), 0, entrySize);
    StoreU16(data, StructuredBlockHeader::kCountOffset, static_cast<uint16_t>(n - 1));
    full = 0;
    dirty = 1;
}

// Adds v's reference count to a value already stored; a count of 0 just looks up its locator.
// Unread says the bytes could not be had, so the value may still be here, whereas Absent says it
// is not.
ValuesBlock::Lookup ValuesBlock::AddReference(Value* v, uint32_t limit) {
    ResidentLock guard(this);
    if (!guard) return Lookup::Unread;
    uint16_t n = Readable();
    if (n == 0) return Lookup::Absent;
    // Built here too for a block read from the store, so later adds pass it by its summary.
    if (SummaryUsable() && !summaryBuilt_) BuildSummary(n);
    BlockOrder order(v);
    uint16_t pos;
    if (!Search(v, n, &pos, true)) {
        // A value that must be unique is refused in any letter case, never stored beside it.
        if (limit <= 1 && OtherSpellingAt(v, n, pos)) throw Exceptions::MaxRefCountException();
        return Lookup::Absent;
    }
    uint8_t* entry = Slot(pos);
    uint32_t d = v->RefCount();
    if (d != 0) {
        uint64_t next = static_cast<uint64_t>(LoadU32(entry, kValueEntryCountOffset)) + d;
        uint64_t total = static_cast<uint64_t>(TotalReferences()) + d;
        // The sums are made in 64 bits so they cannot wrap, and tested before the first write, so
        // a throw leaves entry and total unchanged. The limit itself is not reached: with a limit
        // of 10 and a count of 7, adding 2 gives 9, while adding 3 throws.
        if (next >= limit || total > 0xFFFFFFFFull) throw Exceptions::MaxRefCountException();
        StoreU32(entry, kValueEntryCountOffset, static_cast<uint32_t>(next));
        v->SetResultCount(static_cast<uint32_t>(next));
        SetTotal(static_cast<uint32_t>(total));
        dirty = 1;
    }
    v->SetLocator(LocatorOf(pos));
    return Lookup::Found;
}

// Each refusal comes before the first write, so false leaves the stored bytes as they were. The
// caller can then try another block.
bool ValuesBlock::InsertValue(Value* v) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // A full block refuses without its bytes: one that left memory stays out.
    if (full || !ResidentLocked()) return false;
    // A value without references has no entry, so a count of 0 is turned away.
    if (!data || v->RefCount() == 0 || v->StoredLength() > kMaxStoredValueBytes) return false;
    const uint16_t entrySize = EntrySizeFor(v);
    const uint32_t d = v->RefCount();
    const size_t bytes = v->StoredLength();
    // The first value shapes the block: it sets the entry size and the hash indexes, and its id is
    // 1, with 2 as the next. Ids start over here even if the block held values before.
    if (StoredCount() == 0) {
        StructuredBlockHeader h;
        h.signature = kValuesBlockSignature;
        h.count = 1;
        h.entrySize = entrySize;
        h.hash1Index = static_cast<uint8_t>(v->ComputeHash() % hash1);
        h.hash2Index = static_cast<uint8_t>(v->SecondHash() % hash2);
        h.nextId = 2;
        h.totalReferences = d;
        // Clears what earlier entries left behind before the header and the first entry are
        // written.
        std::memset(data, 0, kBlockSize);
        h.Store(data);
        uint8_t* entry = Entries();
        StoreU16(entry, kValueEntryIdOffset, 1);
        StoreU32(entry, kValueEntryCountOffset, d);
        if (bytes) std::memcpy(entry + kValueEntryBytesOffset, v->RawData(), bytes);
        // The block held nothing: its summary starts over from this value.
        if (SummaryUsable()) BuildSummary(1);
        v->SetLocator(LocatorOf(0));
        v->SetResultCount(d);
        capacity = static_cast<uint16_t>(kEntryAreaSize / entrySize);
        // An entry so large that only one fits fills the block at once.
        full = capacity == 1 ? 1 : 0;
        dirty = 1;
        return true;
    }
    // Entries are found by multiplying position and size, so a value of another size cannot go in.
    if (full || IdsExhausted() || entrySize != StoredEntrySize()) return false;
    uint16_t n = Readable();
    // A stored count that differs from the readable one means a damaged header, and nothing is
    // added on top of it.
    if (n == 0 || n >= capacity || StoredCount() != n) return false;
    if (static_cast<uint64_t>(TotalReferences()) + d > 0xFFFFFFFFull) return false;
    uint16_t pos;
    {
        BlockOrder order(v);
        // The result is not looked at, only the position. A value already stored would get a
        // second entry, so AddReference must have answered Absent before.
        Search(v, n, &pos, true);
    }
    uint8_t* at = Slot(pos);
    // Opens the gap from pos on: with n = 5 and pos = 2, three entries move up one slot. The check
    // against capacity above guarantees the slot they need.
    std::memmove(at + entrySize, at, static_cast<size_t>(n - pos) * entrySize);
    // An insert writes only the id, the count and the value's bytes.
    uint16_t id = NextId();
    StoreU16(at, kValueEntryIdOffset, id);
    StoreU32(at, kValueEntryCountOffset, d);
    // The rest of the slot keeps what stood there before, so a text's last byte may not be 0 and
    // Operand has to look for the terminator.
    if (bytes) std::memcpy(at + kValueEntryBytesOffset, v->RawData(), bytes);
    // The key is taken from the stored bytes, just as BuildSummary takes it. A summary not built
    // yet needs no addition: its bits are all set, and building it later covers this entry.
    if (summaryBuilt_) {
        Scratch s;
        AddHashToSummary(SummaryKeyOf(Operand(pos, dataType == DataType::STRING, s)));
    }
    StoreU16(data, StructuredBlockHeader::kNextIdOffset, static_cast<uint16_t>(id + 1));
    SetTotal(TotalReferences() + d);
    StoreU16(data, StructuredBlockHeader::kCountOffset, static_cast<uint16_t>(n + 1));
    SetFullAfterWrite(n + 1 >= capacity);
    dirty = 1;
    v->SetLocator(LocatorOf(pos));
    v->SetResultCount(d);
    return true;
}

// Takes v's reference count off the entry with the same spelling. From a count of 5, removing 2
// leaves 3, while removing 5 or 9 drops the entry and lowers the total by 5, the references it
// really had.
bool ValuesBlock::RemoveReferences(Value* v) {
    ResidentLock guard(this);
    if (!guard) return false;
    if (v->StoredLength() > kMaxStoredValueBytes) return false;
    uint16_t n = Readable();
    // An equal value would have this block's entry size, so a different size settles the matter
    // without a search.
    if (n == 0 || EntrySizeFor(v) != StoredEntrySize()) return false;
    uint16_t pos;
    {
        BlockOrder order(v);
        if (!Search(v, n, &pos, true)) return false;
    }
    // Set before the removal, while the entry still stands at pos, so the caller learns which one
    // it was even if it goes.
    v->SetLocator(LocatorOf(pos));
    uint8_t* entry = Slot(pos);
    uint32_t d = v->RefCount(), c = LoadU32(entry, kValueEntryCountOffset);
    uint32_t total = TotalReferences();
    if (d < c) {
        StoreU32(entry, kValueEntryCountOffset, c - d);
        v->SetResultCount(c - d);
        // Held at 0, as a stored total lower than the count would otherwise wrap to a huge number.
        SetTotal(total >= d ? total - d : 0);
    } else {
        RemoveSlot(pos, n);
        v->SetResultCount(0);
        SetTotal(total >= c ? total - c : 0);
    }
    dirty = 1;
    return true;
}

// Gives equal values equal keys, so a key not found rules a value out; a key found is no proof,
// since different texts can share one. 0 is kept for "no key", as with null bytes or a type
// without keys. The integer 0 passes through the mixing as 0 and therefore gets key 1.
uint64_t ValuesBlock::IndexKey(DataType type, const void* bytes) {
    if (!bytes) return 0;
    uint64_t h;
    switch (type) {
        case DataType::STRING: return std::max<uint64_t>(FoldedTextHash(static_cast<const char*>(bytes)), 1);
        case DataType::INTEGER:
        case DataType::CURRENCY:
        case DataType::DATETIME: std::memcpy(&h, bytes, 8); break;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: {
            // "Equals" compares with ==: -0.0 equals +0.0, so both key as +0.0. A NaN equals
            // nothing, so whatever key it gets finds no equal entry.
            double x;
            std::memcpy(&x, bytes, 8);
            if (x == 0.0) x = 0.0;
            std::memcpy(&h, &x, 8);
            break;
        }
        case DataType::FLOAT: {
            // A single in the first 4 bytes, as "Equals" reads it; the others are not part
            // of the value.
            float x;
            std::memcpy(&x, bytes, 4);
            if (x == 0.0f) x = 0.0f;
            uint32_t single;
            std::memcpy(&single, &x, 4);
            h = single;
            break;
        }
        default: return 0;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h ? h : 1;
}

// Tries the entries one by one, because they are sorted by value and not by key. False also covers
// bytes that could not be had.
bool ValuesBlock::HoldsIndexKey(uint64_t key) {
    ResidentLock guard(this);
    if (!guard) return false;
    const uint16_t n = Readable();
    const bool asText = dataType == DataType::STRING;
    Scratch s;
    for (uint16_t i = 0; i < n; ++i)
        if (IndexKey(dataType, Operand(i, asText, s)) == key) return true;
    return false;
}

// Appends to out without clearing it. False means the bytes could not be had, so a caller can tell
// that from a block that has no keys. Entries of types without a key add nothing.
bool ValuesBlock::CollectIndexKeys(std::vector<uint64_t>& out) {
    ResidentLock guard(this);
    if (!guard) return false;
    const uint16_t n = Readable();
    const bool asText = dataType == DataType::STRING;
    Scratch s;
    for (uint16_t i = 0; i < n; ++i) {
        const uint64_t key = IndexKey(dataType, Operand(i, asText, s));
        if (key) out.push_back(key);
    }
    return true;
}

// Finds the entry by the id in the locator alone, so the caller must already have the right block.
// From a count of 3, a delta of -2 leaves 1, and -3 or less removes the entry. False means that
// nothing was changed.
bool ValuesBlock::AdjustReferences(uint64_t* locator, int32_t delta, uint32_t* newCount, uint64_t* goneKey) {
    if (!locator) return false;
    ResidentLock guard(this);
    if (!guard) return false;
    uint16_t n = Readable();
    const uint16_t id = LocatorId(*locator);
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* entry = Slot(i);
        if (LoadU16(entry, kValueEntryIdOffset) != id) continue;
        uint32_t c = LoadU32(entry, kValueEntryCountOffset), total = TotalReferences(), result;
        // Widened before the minus sign is applied: the lowest 32-bit delta has no positive
        // counterpart in 32 bits.
        if (delta > 0 || static_cast<int64_t>(c) > -static_cast<int64_t>(delta)) {
            int64_t next = static_cast<int64_t>(c) + delta;
            int64_t nextTotal = static_cast<int64_t>(total) + delta;
            if (next > 0xFFFFFFFFll || nextTotal > 0xFFFFFFFFll) return false;
            result = static_cast<uint32_t>(next);
            StoreU32(entry, kValueEntryCountOffset, result);
            SetTotal(nextTotal < 0 ? 0 : static_cast<uint32_t>(nextTotal));
        } else {
            // Taken before RemoveSlot, which moves the next entry into this slot or zeroes it.
            if (goneKey) {
                Scratch s;
                *goneKey = IndexKey(dataType, Operand(i, dataType == DataType::STRING, s));
            }
            RemoveSlot(i, n);
            SetTotal(total >= c ? total - c : 0);
            result = 0;
        }
        if (newCount) *newCount = result;
        dirty = 1;
        return true;
    }
    return false;
}

// Null means that the id is not in the block or that its bytes could not be had. Entries are
// ordered by value, so an id has to be sought from the front.
std::unique_ptr<Value> ValuesBlock::GetValueByLocator(uint64_t locator) {
    ResidentLock guard(this);
    if (!guard) return nullptr;
    uint16_t n = Readable();
    const uint16_t id = LocatorId(locator);
    // The entry size read once, not per entry: the search is the hot part of a value read.
    const size_t entrySize = StoredEntrySize();
    const uint8_t* entry = Entries() + kValueEntryIdOffset;
    for (uint16_t i = 0; i < n; ++i, entry += entrySize) {
        if (LoadU16(entry, 0) != id) continue;
        std::unique_ptr<Value> v = MakeValue(i, CompareOp::EqualsCaseSensitive);
        v->SetLocator(locator);
        return v;
    }
    return nullptr;
}

// Appends in the block's order and returns how many were added; 0 may also mean that the bytes
// could not be had.
uint16_t ValuesBlock::CollectValues(std::vector<std::unique_ptr<Value>>& out, ValuesFilter* filter) {
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = Readable(), added = 0;
    const bool asText = dataType == DataType::STRING;
    Scratch s;
    for (uint16_t i = 0; i < n; ++i) {
        // The stored bytes are tested first: a Value is made only for an entry that passes.
        if (filter && !filter->MatchesStored(dataType, Operand(i, asText, s), LoadU32(Slot(i), kValueEntryCountOffset)))
            continue;
        out.push_back(MakeValue(i, CompareOp::EqualsCaseSensitive));
        ++added;
    }
    return added;
}

// ids must be sorted upwards for the binary search. With 2, 5 and 9 asked for, the walk stops at
// the third hit. An id listed twice is met once, so left does not reach 0 and the walk runs to the
// end, with the same result.
uint16_t ValuesBlock::CollectValuesWithIds(const std::vector<uint16_t>& ids, std::vector<std::unique_ptr<Value>>& out,
                                           ValuesFilter* filter) {
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = Readable(), added = 0;
    const bool asText = dataType == DataType::STRING;
    Scratch s;
    // The entry size read once; the walk ends at the last id asked for.
    const size_t entrySize = StoredEntrySize();
    const uint8_t* entry = Entries();
    size_t left = ids.size();
    for (uint16_t i = 0; i < n && left > 0; ++i, entry += entrySize) {
        if (!std::binary_search(ids.begin(), ids.end(), LoadU16(entry, kValueEntryIdOffset))) continue;
        // Counted before the filter, since an entry the filter turns down has been found all the
        // same.
        --left;
        if (filter && !filter->MatchesStored(dataType, Operand(i, asText, s), LoadU32(entry, kValueEntryCountOffset)))
            continue;
        out.push_back(MakeValue(i, CompareOp::EqualsCaseSensitive));
        ++added;
    }
    return added;
}

// Takes one of three ways: a text equality the summary rules out ends at once, an equality of the
// block's own type is searched for, and everything else is compared entry by entry. Matches are
// appended to out as locator and count.
uint16_t ValuesBlock::FindMatching(Value* condition, std::vector<LocatorCount>& out) {
    const CompareOp op = condition->Op();
    // A negated equality is left out: it matches nearly everything, so neither the summary nor a
    // search can help it.
    const bool equalityOp = !condition->Negate() && (op == CompareOp::Equals || op == CompareOp::EqualsCaseSensitive);
    // Tested before anything else of the block is read: a chain's other blocks cost one
    // line each.
    if (equalityOp && condition->Type() == DataType::STRING && !MayHoldEqualText(condition->Text())) return 0;
    // The header's load overlaps the lock, after which loads wait for it to complete.
    if (data) Platform::Prefetch(data);
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = Readable(), added = 0;
    const bool asText = condition->Type() == DataType::STRING;
    Scratch s;
    if (equalityOp && condition->Type() == dataType) {
        if (SummaryUsable() && !summaryBuilt_) BuildSummary(n);
        // The block is sorted under "Equals": the entries equal so stand together (a text's
        // spellings, which the condition's own operator then picks), found by search; an
        // equal value has the same entry size.
        if (n == 0 || EntrySizeFor(condition) != StoredEntrySize()) return 0;
        // The search's probes lie all over the entries; loading them together costs about
        // one miss where probing one after another would cost one per probe.
        const size_t used = size_t{n} * StoredEntrySize();
        // Steps of 64 bytes ask for each cache line of the used entries once.
        for (size_t at = 0; at < used; at += 64) Platform::Prefetch(Entries() + at);
        uint16_t pos, first, last;
        {
            BlockOrder order(condition);
            // Any spelling will do as a starting point; the two loops below widen it to the whole
            // run of equal entries.
            if (!Search(condition, n, &pos, false)) return 0;
            // A block written before NaN had its place may hold a value twice (a search
            // missed the first); once repaired the two stand side by side, each with its rows.
            first = pos;
            last = pos;
            while (first > 0 && condition->CompareRaw(Operand(static_cast<uint16_t>(first - 1), asText, s)) == 0)
                --first;
            while (last + 1 < n && condition->CompareRaw(Operand(static_cast<uint16_t>(last + 1), asText, s)) == 0)
                ++last;
        }
        // The guard's scope has ended, so the condition compares with its own operator again. With
        // "AB", "Ab" and "ab" stored, a case-sensitive "Ab" gets the run 0 to 2 and keeps only
        // position 1.
        for (uint16_t i = first; i <= last; ++i) {
            if (condition->CompareRaw(Operand(i, asText, s)) != 0) continue;
            out.push_back({LocatorOf(i), LoadU32(Slot(i), kValueEntryCountOffset)});
            ++added;
        }
        return added;
    }
    // The order of the entries says nothing about other operators or a condition of another type,
    // so each entry is compared.
    for (uint16_t i = 0; i < n; ++i) {
        if (condition->CompareRaw(Operand(i, asText, s)) != 0) continue;
        out.push_back({LocatorOf(i), LoadU32(Slot(i), kValueEntryCountOffset)});
        ++added;
    }
    return added;
}

// An entry has to meet every condition, and the first one it fails ends its test. An empty list is
// met by all entries.
uint16_t ValuesBlock::CollectMatchingAll(const std::vector<Value*>& list, std::vector<LocatorCount>& out) {
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = Readable(), added = 0;
    Scratch s;
    for (uint16_t i = 0; i < n; ++i) {
        bool meetsAll = true;
        for (Value* condition : list) {
            // The operand is fetched for each condition, since its type decides whether the bytes
            // are handed over as text.
            if (condition->CompareRaw(Operand(i, condition->Type() == DataType::STRING, s)) != 0) {
                meetsAll = false;
                break;
            }
        }
        if (!meetsAll) continue;
        out.push_back({LocatorOf(i), LoadU32(Slot(i), kValueEntryCountOffset)});
        ++added;
    }
    return added;
}

uint64_t ValuesBlock::GetReferenceCount(Value* v) {
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = Readable();
    // Without a value, the counts are summed from the entries themselves and the stored total is
    // not used.
    if (!v) {
        uint64_t sum = 0;
        for (uint16_t i = 0; i < n; ++i) sum += LoadU32(Slot(i), kValueEntryCountOffset);
        return sum;
    }
    if (n == 0 || EntrySizeFor(v) != StoredEntrySize()) return 0;
    BlockOrder order(v);
    uint16_t pos;
    // Searched by spelling: "ab" does not answer with the references of "AB".
    return Search(v, n, &pos, true) ? LoadU32(Slot(pos), kValueEntryCountOffset) : 0;
}

// Adds each value once per reference, so 10 with a count of 3 enters the accumulator as 10 three
// times. The time taken grows with the references, not the entries. The returned number of
// additions is held at the 32-bit maximum.
uint32_t ValuesBlock::AccumulateAll(Value* acc) {
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = Readable();
    uint64_t sum = 0;
    for (uint16_t i = 0; i < n; ++i) {
        std::unique_ptr<Value> v = MakeValue(i, CompareOp::EqualsCaseSensitive);
        for (uint32_t k = 0, c = v->RefCount(); k < c; ++k) acc->Add(*v);
        sum += v->RefCount();
    }
    return static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFFu));
}

// Checks from the outside in: signature, entry size, count, then the entries, as each step relies
// on the ones before it to read the bytes. With repair on, what is mended counts as a fix and does
// not turn the result false. valueCount is added to, so one counter can run over many blocks.
bool ValuesBlock::CheckIntegrity(IntegrityReport* report, uint8_t hash1Size, uint8_t hash2Size,
                                 uint64_t* valueCount) {
    if (!report) return false;
    bool result = true;
    const bool repair = report->repair != 0;
    if (!data) {
        report->AddMessage("Values Block has invalid buffer.");
        return false;  // nothing below can be read without the bytes
    }
    ResidentLock guard(this);
    if (!guard) {
        report->AddMessage("Values Block could not be read.");
        return false;
    }
    // Repairs may make entries readable or rewrite them: the summary is built again.
    if (repair) DropSummary();
    if (valueCount) *valueCount += StoredCount();
    auto fault = [&](const char* message) {
        report->AddMessage(message);
        result = false;
    };
    if (Signature() != kValuesBlockSignature) {
        if (repair) {
            StoreU16(data, StructuredBlockHeader::kSignatureOffset, kValuesBlockSignature);
            dirty = 1;
            report->AddFixes();
            // The shape was derived while the signature was wrong, as if for an unused block with
            // one slot, so it is worked out again.
            ResetShape();
        } else {
            fault("Values Block has invalid signature.");
        }
    }
    uint16_t entrySize = StoredEntrySize();
    if (!IsUsableEntrySize(entrySize) || entrySize < kValueEntryBytesOffset + PayloadBytes(dataType)) {
        // No entry can be read; the block is reported, never walked.
        report->AddMessage("Values Block has invalid entry size.");
        return false;
    }
    capacity = static_cast<uint16_t>(kEntryAreaSize / entrySize);
    if (capacity < StoredCount()) {
        if (repair) {
            // Entries beyond the capacity cannot lie in the entry area, so the count is cut to
            // what fits.
            StoreU16(data, StructuredBlockHeader::kCountOffset, capacity);
            dirty = 1;
            report->AddFixes();
        } else {
            fault("Values Block has invalid entry count.");
        }
    }
    if (!CheckHashIndexesAndFullFlag(report, "Values Block", hash1Size, hash2Size)) result = false;
    if (Entries() != data + kEntryAreaOffset) fault("Values Block has misplaced first record.");

    // Asked after the repairs above, which can make entries readable that were not before.
    const uint16_t n = Readable();
    uint64_t sum = 0;
    uint32_t outOfOrder = 0, duplicates = 0;
    Scratch s;
    std::unique_ptr<Value> previous;
    const bool texts = dataType == DataType::STRING;
    for (uint16_t i = 0; i < n; ++i) {
        sum += LoadU32(Slot(i), kValueEntryCountOffset);
        // Compares neighbours only, so this counts the places where the order drops: 10, 30, 20,
        // 40 gives one.
        if (previous) {
            const void* operand = Operand(i, texts, s);
            // Texts by the block's whole order: only the same bytes twice is a duplicate.
            int r = texts ? CompareTexts(previous->Text().c_str(), static_cast<const char*>(operand))
                          : previous->CompareRaw(operand);
            if (r > 0) ++outOfOrder;
            if (r == 0) ++duplicates;
        }
        previous = MakeValue(i, CompareOp::Equals);
        previous->SetNegate(false);
    }
    if (duplicates && !repair) fault(("Found " + std::to_string(duplicates) + " duplicate values.").c_str());
    // The entries are taken as right and the stored total is set to their sum. A sum beyond 32
    // bits cannot be stored and is reported even with repair on.
    if (sum != TotalReferences()) {
        if (repair && sum <= 0xFFFFFFFFull) {
            SetTotal(static_cast<uint32_t>(sum));
            dirty = 1;
            report->AddFixes();
        } else {
            fault("Block reference counts incorrect");
        }
    }
    if (outOfOrder) {
        if (repair) {
            struct Entry {
                std::vector<uint8_t> bytes;
                std::unique_ptr<Value> value;
            };
            // All entries are copied out before one is written back, as sorting in place would
            // overwrite entries still to be moved. The copies include id and count, so locators
            // given out earlier still name the same values.
            std::vector<Entry> entries(n);
            for (uint16_t i = 0; i < n; ++i) {
                entries[i].bytes.assign(Slot(i), Slot(i) + entrySize);
                entries[i].value = MakeValue(i, CompareOp::Equals);
            }
            // a before b when b, as operand, finds a below it: a strict order also over NaN,
            // which as operand sorts after a NaN entry and as entry after every operand.
            std::stable_sort(entries.begin(), entries.end(), [texts](const Entry& a, const Entry& b) {
                if (texts) return CompareTexts(a.value->Text().c_str(), b.value->Text().c_str()) < 0;
                return b.value->CompareRaw(a.value->RawData()) > 0;
            });
            // Each entry goes back whole to its new position; the header needs no change, since
            // count, total and entry size are the same as before.
            for (uint16_t i = 0; i < n; ++i) std::memcpy(Slot(i), entries[i].bytes.data(), entrySize);
            dirty = 1;
            report->AddFixes();
        } else {
            fault(("Found " + std::to_string(outOfOrder) + " values out of order.").c_str());
        }
    }
    return result;
}

}  // namespace Vorlet
