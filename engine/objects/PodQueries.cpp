// The pod's read side for object-table entries: queries, listings and record look-ups.
#include <algorithm>
#include <memory>

#include "engine/objects/CandidateKeys.h"
#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/QueryDefinition.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/VorletKinds.h"

namespace {
constexpr uint16_t kRecordEvent = 128;
// This bounds the scan of one ListVorlets call, so it applies to one class at a time and not to
// the sum over several classes that ListSets or GetListsOfKind collects.
constexpr uint32_t kListLimit = 10'000'000;
// The order here is the order in which set listings append their records. System is left out, so
// ListSets and GetListsOfKind never report sets of that class.
constexpr VorletClass kSetClasses[] = {VorletClasses::Public, VorletClasses::Private,
                                       VorletClasses::SemiPrivate};
constexpr VorletClass kRecordClasses[] = {VorletClasses::Private, VorletClasses::Public,
                                          VorletClasses::SemiPrivate, VorletClasses::System};

// Begin and End markers of one operation, sharing a tag, written only while logging is on.
class RecordMarkers {
public:
    // The tag returned for the Begin marker is kept so that the End marker can carry the same one;
    // it stays 0 when nothing was logged here.
    RecordMarkers(Pod* pod, std::string name) : pod_(pod), name_(std::move(name)) {
        if (Logging()) tag_ = pod_->LogEvent(kRecordEvent, 0, "Begin: " + name_);
    }
    ~RecordMarkers() {
        if (Logging()) pod_->LogEvent(kRecordEvent, tag_, "End: " + name_);
    }
    RecordMarkers(const RecordMarkers&) = delete;
    RecordMarkers& operator=(const RecordMarkers&) = delete;

private:
    // Read afresh for each marker, so logging switched on or off during the operation leaves one
    // marker without its partner. Relaxed order suffices because the flag only decides whether to
    // log.
    bool Logging() const { return pod_->monitorPerformance.load(std::memory_order_relaxed); }
    // Borrowed: the pod must outlive the marker object, whose destructor still uses it.
    Pod* pod_;
    std::string name_;
    uint16_t tag_ = 0;
};

// Folds two cases into one null, a class without a table and a table without a manager, so callers
// need a single check.
Vorlet::TableBlockManager* ManagerOf(Vorlet::TableVorlet* table) {
    return table ? table->Table() : nullptr;
}
}  // namespace

// Detects an incomplete scan by comparing the table's running count of read failures before and
// after it. With a count of 3 before and 4 after, the rows just added are dropped, the answer is 0
// and the reason goes to failure if given.
uint64_t Pod::QueryVorletRecords(QueryCursor* cursor, std::vector<VorletRecord>& out,
                                 VorletQuery* query, const std::vector<ValueList*>* filters,
                                 Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    if (!cursor) return 0;
    // An entry block that did not read is not "no objects there": the scan fails instead.
    const Vorlet::TableVorlet* objects = TableOf(cursor->vorletClass);
    const uint64_t mark = objects ? objects->ReadBackFailures() : 0;
    const size_t before = out.size();
    const uint64_t found = ScanVorletRecords(cursor, out, query, filters);
    if (!objects || objects->ReadBackFailures() == mark) return found;
    // Only this scan's rows are cut off; records the caller had already collected in out stay.
    out.resize(before);
    if (failure) {
        *failure = Platform::Status::IOError("The object table of " + storage.HeaderLocation() +
                                             " cannot be read: " + objects->ReadBackFailure().Message());
    }
    return 0;
}

uint64_t Pod::ScanVorletRecords(QueryCursor* cursor, std::vector<VorletRecord>& out, VorletQuery* query,
                                const std::vector<ValueList*>* filters) {
    // Reset before the early returns below, so a scan that ends there does not leave the value of
    // an earlier one.
    cursor->more = 0;
    Vorlet::TableBlockManager* table = ManagerOf(TableOf(cursor->vorletClass));
    if (!table) return 0;
    if (query && filters && !filters->empty()) {
        // An object passes only when it carries every value of every filter: the keys each
        // value links to become candidates, so the scan's limit counts final hits.
        CandidateKeys keys;
        std::vector<uint64_t> linked;
        for (const ValueList* filter : *filters) {
            if (!filter) continue;
            const uint32_t tagNumber = static_cast<uint32_t>(filter->id);
            for (const std::unique_ptr<Value>& v : filter->values) {
                if (!v) continue;
                // The filter's value is copied because the comparison is forced to Equals here,
                // and the caller's list must keep its own operator.
                Value copy(*v);
                copy.SetOp(CompareOp::Equals);
                tagManager->KeysForValue(tagNumber, copy, linked);
                // Each value cuts the candidates further: keys 4, 7, 9 for one value and 7, 9, 12
                // for the next leave 7 and 9. The clear that follows gives the moved-from vector a
                // known state before it is filled again.
                keys.Narrow(std::move(linked));
                linked.clear();
                if (keys.IsEmpty()) break;
            }
            if (keys.IsEmpty()) break;
        }
        if (!keys.ApplyTo(*query)) return 0;
        RequireTagsForValueFilters(*query, filters->size());
    }
    ReserveScanOutput(out, *cursor, *table, query);
    return table->FindEntries(cursor, out, query);
}

// Runs each definition once per class it names and adds up the hits. Nothing here removes
// duplicates between definitions. No failure is asked for, so a class whose table cannot be read
// adds 0 and the other classes still count.
uint64_t Pod::FindVorlets(const std::vector<QueryDefinition*>& definitions,
                          std::vector<VorletRecord>& out) {
    RecordMarkers markers(this, "Find Vorlets");
    const uint32_t podLimit = header ? header->SearchLimit() : PodHeader::kOpenSearchLimit;
    uint64_t total = 0;
    for (const QueryDefinition* d : definitions) {
        if (!d || d->classes.empty()) continue;
        // Mandatory tags narrow every class alike, so their keys are gathered once.
        CandidateKeys mandatory;
        std::vector<uint64_t> keys;
        for (size_t s = 0; s < QueryDefinition::kMandatorySlots; ++s) {
            // A tag number of 0 marks an unused slot, which must not narrow anything.
            if (d->mandatoryTags[s] == 0) continue;
            tagManager->KeysByValueCount(d->mandatoryTags[s], d->mandatoryMin[s],
                                         d->mandatoryMax[s], keys);
            mandatory.Narrow(std::move(keys));
            keys.clear();
        }
        // This has to be false when no slot was used, since a definition without mandatory tags is
        // still scanned.
        if (mandatory.IsEmpty()) continue;

        // The query object's own tags, except its name, act as value filters.
        std::vector<ValueList> filterLists;
        if (d->queryObject != 0) {
            // If the query object is missing or has no tags, filterLists stays empty and the
            // definition runs without value filters.
            std::unique_ptr<Vorlet::Vorlet> object(GetVorlet(d->queryObject, 0, 0));
            if (object && object->Tags()) tagManager->CopyTagLists(object->Tags(), filterLists);
        }
        // These point into filterLists, so they are taken only once it is filled; growing it later
        // would leave them dangling.
        std::vector<ValueList*> filters;
        for (ValueList& list : filterLists) {
            if (static_cast<uint32_t>(list.id) != Vorlet::kNameTagNumber) filters.push_back(&list);
        }

        for (VorletClass cls : d->classes) {
            // Built anew for each class because both the mandatory keys and the value filters of
            // the scan are written into it.
            VorletQuery query;
            d->BuildClassQuery(query);
            if (!mandatory.ApplyTo(query)) continue;
            QueryCursor cursor = d->StartCursor(cls, podLimit);
            total += QueryVorletRecords(&cursor, out, &query, filters.empty() ? nullptr : &filters);
        }
    }
    return total;
}

uint64_t Pod::ListVorlets(VorletClass vorletClass, uint16_t type, uint16_t subtype,
                          std::vector<VorletRecord>& out) {
    VorletQuery query;
    TypeInfo entry;
    entry.type = type;
    entry.subtype = subtype;
    query.includeTypes.push_back(entry);
    QueryCursor cursor;
    cursor.limit = kListLimit;
    cursor.vorletClass = vorletClass;
    return QueryVorletRecords(&cursor, out, &query, nullptr);
}

uint64_t Pod::ListSets(std::vector<VorletRecord>& out, uint16_t subtype) {
    uint64_t total = 0;
    for (VorletClass c : kSetClasses) total += ListVorlets(c, VorletTypes::Set, subtype, out);
    return total;
}

// Gathers all record lists in a local vector first, so out receives only those of the wanted kind.
uint64_t Pod::GetListsOfKind(std::vector<VorletRecord>& out, uint16_t listKind) {
    std::vector<VorletRecord> lists;
    for (VorletClass c : kSetClasses) ListVorlets(c, VorletTypes::Set, SetSubtypes::RecordList, lists);
    uint64_t kept = 0;
    for (const VorletRecord& r : lists) {
        // The kind sits in the top 16 bits of info: 0x0003000000000001 shifted right by 48 gives
        // 3.
        if (static_cast<uint16_t>(r.info >> 48) != listKind) continue;
        out.push_back(r);
        ++kept;
    }
    return kept;
}

bool Pod::GetVorletRecord(VorletID id, VorletRecord& out) {
    Vorlet::TableBlockManager* table = ManagerOf(TableOf(ClassOfVorletId(id)));
    return id != 0 && table && table->GetRecord(id, &out);
}

// Appends what it finds grouped by class, in the order of kRecordClasses and not of ids. The
// answer is true only if every ID was found; a zero ID is never looked up but still counts, so 5
// and 0 give at most 1 of 2 and false.
bool Pod::GetVorletRecords(const std::vector<VorletID>& ids, std::vector<VorletRecord>& out) {
    RecordMarkers markers(this, "GetVorletRecords");
    out.reserve(out.size() + ids.size());
    // Each table is asked only for the IDs of its own class.
    std::vector<VorletID> ofClass[4];
    for (VorletID id : ids) {
        if (id != 0) ofClass[ClassOfVorletId(id)].push_back(id);
    }
    uint64_t found = 0;
    for (VorletClass c : kRecordClasses) {
        Vorlet::TableBlockManager* table = ManagerOf(TableOf(c));
        if (table && !ofClass[c].empty()) found += table->GetRecords(ofClass[c], out);
    }
    return found == ids.size();
}

uint64_t Pod::GetKeysWithTagValue(uint32_t tagNumber, std::vector<VorletID>& out,
                                  const Value* value, Platform::Status* failure) {
    std::vector<uint64_t> keys;
    if (value) {
        tagManager->KeysForValue(tagNumber, *value, keys, failure);
    } else {
        tagManager->KeysWithValues(tagNumber, keys, failure);
    }
    out.insert(out.end(), keys.begin(), keys.end());
    return keys.size();
}

// Narrows ids in place, one condition after another, so the caller's list is the starting set;
// without conditions it comes back unchanged.
uint64_t Pod::FindVorletsByTagValues(const std::vector<TagCondition>& conditions,
                                     std::vector<VorletID>& ids, Platform::Status* failure) {
    std::vector<uint64_t> keys;
    if (failure) *failure = Platform::Status();
    for (const TagCondition& c : conditions) {
        keys.clear();
        Platform::Status why;
        if (c.value) {
            tagManager->KeysForValue(c.tagNumber, *c.value, keys, &why);
        } else {
            tagManager->KeysWithValues(c.tagNumber, keys, &why);
        }
        // A failed look-up does not end the loop by itself, and a later failure replaces an
        // earlier one.
        if (!why.IsOk() && failure) *failure = why;
        if (keys.empty() || KeepKeysAmong(ids, keys) == 0) {
            ids.clear();
            return 0;
        }
    }
    return ids.size();
}

// The callback holds a plain pointer to the tag manager, so it is valid only while this pod keeps
// that manager.
std::string Pod::DescribeQuery(const QueryDefinition& definition) {
    std::string text;
    TagManager* tags = tagManager.get();
    definition.Describe(text, nameTables, formats.get(),
                        [tags](uint32_t number) { return tags->NameOfTagNumber(number); });
    return text;
}
