#pragma once
// Object tables over an in-memory block owner, entries and holders for their tests.

#include <memory>

#include "engine/storage/TableBlockManager.h"
#include "support/MemoryBlockOwner.h"

inline MemoryBlockOwner::Factory TableBlockFactory() {
    return [](MemoryBlockOwner&, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<Vorlet::VorletBlock> {
        return data ? std::make_unique<Vorlet::TableBlock>(index, data) : nullptr;
    };
}

// An ID of the class with the low bits given.
inline uint64_t IdOf(VorletClass c, uint64_t low) {
    uint64_t top = 0;
    if (c == VorletClasses::Private) top = kClassBitPrivate;
    if (c == VorletClasses::SemiPrivate) top = kClassBitSemiPrivate;
    if (c == VorletClasses::System) top = kClassBits;
    return top | (low & ~kClassBits);
}

inline ObjectTableEntry EntryOf(uint64_t id, uint16_t type = 0x1000, uint16_t subtype = 0, uint32_t attributes = 0) {
    ObjectTableEntry e;
    e.id = id;
    e.type = type;
    e.subtype = subtype;
    e.attributes = attributes;
    return e;
}

inline Vorlet::TableEntryHolder HolderOf(const ObjectTableEntry& e) {
    Vorlet::TableEntryHolder h;
    h.entry = e;
    return h;
}

// A table of one class with its owner; segmentSize blocks per segment.
struct TestTable {
    explicit TestTable(uint16_t segmentSize = 4, VorletClass c = VorletClasses::Public,
                       std::shared_ptr<MemoryBlockOwner> existing = nullptr)
        : owner(existing ? std::move(existing) : std::make_shared<MemoryBlockOwner>(TableBlockFactory())),
          table(Vorlet::BlockManagerSpec{owner.get(), 0, 1, 1, 0}, segmentSize, c),
          vorletClass(c) {}

    bool Add(const ObjectTableEntry& e, bool rejectDuplicates = false) {
        Vorlet::TableEntryHolder h = HolderOf(e);
        return table.AddEntry(&h, false, rejectDuplicates);
    }
    bool Add(uint64_t low) { return Add(EntryOf(IdOf(vorletClass, low))); }
    // What the pod does to remove an object: each segment in turn, then one entry fewer.
    bool Remove(uint64_t id) {
        for (uint32_t s = 0; s < table.SegmentCount(); ++s) {
            if (table.Segment(s)->RemoveEntry(id)) {
                table.CountRemoval();
                return true;
            }
        }
        return false;
    }
    QueryCursor Cursor(uint32_t limit = 10'000'000) const {
        QueryCursor c;
        c.limit = limit;
        c.vorletClass = vorletClass;
        return c;
    }
    // The segment and block position of the block holding id, or {-1, -1}.
    std::pair<int, int> Where(uint64_t id) {
        Vorlet::TableBlock* b = table.FindEntry(id, nullptr);
        for (uint32_t s = 0; b && s < table.SegmentCount(); ++s) {
            auto* seg = table.Segment(s);
            for (uint32_t i = 0; i < seg->blockCount; ++i) {
                if (seg->blocks[i] == b) return {static_cast<int>(s), static_cast<int>(i)};
            }
        }
        return {-1, -1};
    }

    std::shared_ptr<MemoryBlockOwner> owner;
    Vorlet::TableBlockManager table;
    VorletClass vorletClass;
};

// The search record for one type (0 = any) and subtype, with an optional attribute bit
// (ANY mode), counting the entries that reach the predicate.
class TypeQuery : public VorletQuery {
public:
    explicit TypeQuery(uint16_t type, uint16_t subtype = 0, uint32_t attributes = 0) {
        if (type) AddTypeFilter(TypeInfo{type, subtype, 0, 0}, true, false);
        includeAttributes = attributes;
    }
    bool Matches(const ObjectTableEntry& e) const override {
        ++calls;
        return VorletQuery::Matches(e);
    }
    mutable uint64_t calls = 0;
};
