#pragma once
// One open pod: its medium, header and mount table (blocks 0 and 1), space objects and
// block allocator, the four object tables, the tag and file-format managers, the open
// tables and the activity-log switch. Construct, Open, use, destroy; there is no close.
//
// Locks: registryMutex, tablesMutex and countMutex guard only their own lists and totals;
// no pod lock is held while the pod calls into objects, tables or managers.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/PodServices.h"
#include "engine/objects/PodTable.h"
#include "engine/objects/Vorlet.h"
#include "engine/platform/Status.h"
#include "engine/storage/BlockAllocator.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/storage/PodStorage.h"
#include "engine/storage/TableBlock.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletId.h"

class IntegrityReport;
class PodHeader;
class TagColumn;
class TagManager;
class Value;
class ValueList;
class ValuesFilter;
class VorletQuery;
struct ColumnRecord;
struct FormatRecord;
struct QueryCursor;
struct QueryDefinition;
struct ExtentListStatistics;
struct SpaceStatistics;
struct TableStatistics;
struct VorletCounts;
struct TagInfo;

namespace BlockStreams {
class BlockStream;
}
namespace FileFormats {
class FileFormatsManager;
}
namespace Platform {
class FileLock;
}
namespace Vorlet {
class BitmapVorlet;
class ExtentListVorlet;
class PodTable;
class SpaceManager;
class TableVorlet;
}  // namespace Vorlet

// Capacity of a 1 GB pod; smaller requests are raised to it (except FOLDER pods).
constexpr uint64_t kBlocksPerGigabyte = 244141;
// Blocks 0-9 (header, mount table, spare) are never handed out.
constexpr uint64_t kFirstAllocatedBlock = 10;

// Option bits of a pod.
namespace PodOptions {
constexpr int NoExtentLists = 1;
constexpr int NoReservedBitmap = 2;  // and new object tables are made at full size
constexpr int NoDisposableBitmap = 4;
}  // namespace PodOptions

class Pod : public Vorlet::PodServices {
public:
    // Reads and writes nothing yet. allocator (may be null) becomes the pod's. env (null =
    // the default) carries all file access of the medium.
    Pod(const PodDescription& description, int options, uint64_t domainId, uint16_t podNumber,
        std::unique_ptr<BlockAllocator> allocator = nullptr, Platform::Env* env = nullptr);
    // Logs the dismount, writes everything and releases the medium.
    ~Pod() override;
    Pod(const Pod&) = delete;
    Pod& operator=(const Pod&) = delete;

    // Mounts the pod, or formats it when its medium was made now. False, with the reason in
    // OpenFailure(), when the medium cannot be opened or locked, or an existing medium does
    // not hold a sound pod (it is never formatted over).
    bool Open();
    const Platform::Status& OpenFailure() const { return openFailure; }
    // OpenFailure()'s message: empty unless Open failed.
    const std::string& OpenError() const { return openFailure.Message(); }
    bool IsOpen() const { return opened; }
    bool IsNew() const { return createdNew; }
    bool OpenFailed() const { return openFailed; }

    // Writes what the pod holds, then makes it durable (every file written is synced, and
    // the folder of a file made); keepPartial leaves record blocks that are not full in
    // memory. Answers the sum of the counts written; when a write or sync failed since the
    // last flush, LastFailure() says why (naming the file) until the next flush.
    uint32_t Flush(bool keepPartial);
    // Ok when the last Flush made everything durable.
    Platform::Status LastFailure() const;

    static std::string GetStorageKindName(int kind);
    uint64_t GetSizeInBlocks() const { return sizeInBlocks; }
    PodStorageKind StorageKind() const { return storageKind; }
    // The medium's file or folder; empty for a pod held in memory.
    const std::string& MediumPath() const { return storage.Path(); }
    uint64_t EventCounter() const { return eventCounter.load(); }
    PodHeader* Header() const { return header.get(); }
    Vorlet::TableBlock* MountTable() const { return mountTable.get(); }
    Vorlet::SpaceManager* Space() const { return spaceManager.get(); }
    TagManager* Tags() const { return tagManager.get(); }
    FileFormats::FileFormatsManager* Formats() const { return formats.get(); }
    const NameTables& Names() const { return nameTables; }

    // ---- system objects (mount) ----
    // A loaded handle of the mount-table entry of that ID (the caller owns it), or null.
    std::unique_ptr<Vorlet::Vorlet> OpenSystemObject(VorletID id);
    std::unique_ptr<Vorlet::BitmapVorlet> OpenOrCreateBitmap(VorletID id, uint64_t bits,
                                                             uint32_t initialBit);
    std::unique_ptr<Vorlet::ExtentListVorlet> OpenOrCreateExtentList(VorletID id, uint32_t kind);
    std::unique_ptr<Vorlet::TableVorlet> OpenOrCreateTable(VorletID id, uint8_t tableClass,
                                                           uint32_t reserveBlocks);
    bool MountSpaceObjects();
    // Ok, or the medium's reason when a tag object or its listing did not read.
    Platform::Status LoadTags(bool isNew);
    uint32_t LoadFormats();
    void CreateSystemObjects();
    // The space object of that ID, or null (not owned by the caller).
    Vorlet::Vorlet* SystemObject(VorletID id) const;

    // ---- factory ----
    // A loaded handle of the entry's class (the caller owns it), or null for a type and
    // subtype without a class.
    std::unique_ptr<Vorlet::Vorlet> OpenVorlet(const ObjectTableEntry& entry);
    // OpenVorlet without the tag list.
    std::unique_ptr<Vorlet::Vorlet> OpenVorletOfKind(const ObjectTableEntry& entry);
    // A new object stored in this pod, or null.
    std::unique_ptr<Vorlet::Vorlet> CreateVorlet(const Vorlet::VorletSpec& spec);
    VorletID CreateList(uint16_t listKind, const std::string& name);
    bool CreateTagList(const std::string& name, const std::vector<ValueList*>& tags);

    // ---- adding and removing ----
    // The caller keeps the handle in both cases.
    bool AddVorlet(Vorlet::Vorlet* handle, bool rejectExisting, bool bindHandle, bool attachStream) override;
    // Moves a stream made in memory onto the pod's medium, or in a pod without one into the
    // blocks the pod holds for the object, so that later handles find what was written.
    bool AttachStream(Vorlet::Vorlet* handle);
    // Blocks a pod without a medium holds in memory for its stored objects; 0 for others.
    uint64_t HeldBlockCount() const;
    // Takes the handle over and deletes it, whatever the result. The entry goes first; only
    // then, with the handle discarded without writing, are its blocks and run-list slot
    // freed, and then its tag links (its name among them). When the entry cannot be
    // removed nothing is freed (the handle is closed normally) and the result is false.
    bool RemoveVorlet(std::unique_ptr<Vorlet::Vorlet> handle);

    // ---- clone, copy, move, delete (PodClone.cpp) ----
    // Sets of these {type, subtype} pairs are cloned without their members.
    using CloneExclusions = std::vector<std::pair<uint16_t, uint16_t>>;
    // A new object in this pod with the source's entry, tags and (copyContents) blocks under
    // a fresh ID of the source's class (Public becomes Private). With recursive, a set's
    // members are cloned too and the clone lists the new IDs. 0 when nothing was made.
    // A source (or member) whose content, tags or members did not read fails the whole
    // call: what it made is taken back, and why (optional) gets the reason.
    VorletID CloneVorlet(Vorlet::Vorlet* source, bool copyContents, bool recursive,
                         const CloneExclusions* exclusions, Platform::Status* why = nullptr);
    VorletID CloneVorletById(VorletID id, bool copyContents, bool recursive, const CloneExclusions* exclusions,
                             Platform::Status* why = nullptr);
    // Copies an object of another pod under its own ID, with blocks and tags, unless this
    // pod holds the ID already; with recursive, a set's members too. Answers the objects
    // copied. Fails whole as CloneVorlet does, answering 0.
    uint32_t CopyVorlet(Vorlet::Vorlet* source, bool recursive, Platform::Status* why = nullptr);
    // CopyVorlet that, once every copy is stored, deletes from the source pod each member
    // whose copy it stored; a failed move deletes nothing. The caller deletes the source
    // object itself.
    uint32_t MoveVorlet(Vorlet::Vorlet* source, bool recursive, Platform::Status* why = nullptr);
    // Removes the object (with recursive, first every member at every level); its tag
    // links go only once its entry is gone. False when it is absent or was not removed;
    // an object whose entry or tags did not read is not removed (nor, then, its members),
    // and *failure (may be null) names the medium's reason.
    bool DeleteVorlet(VorletID id, bool recursive, Platform::Status* failure = nullptr);
    // Answers the objects removed, members included; an object whose tags did not read
    // is left.
    uint32_t DeleteVorlets(const std::vector<VorletID>& ids, bool recursive);

    // ---- access ----
    // A new handle, or null when absent or of another non-zero type or subtype.
    std::unique_ptr<Vorlet::Vorlet> GetVorlet(VorletID id, uint16_t type, uint16_t subtype);
    bool HasVorlet(VorletID id);
    static uint8_t GetVorletClass(VorletID id) { return ClassOfVorletId(id); }
    uint32_t GetVorletSize(VorletID id);
    uint32_t GetFragmentCount(VorletID id);
    std::string GetVorletName(VorletID id);
    // Vorlet::SetName on the object, its tag values stored before the answer: false, *why
    // (may be null) the reason, when the object or its tag values did not read or a value
    // could not be stored; nothing is changed then.
    bool SetVorletName(VorletID id, const std::string& name, bool addValue, Platform::Status* why = nullptr);
    // 0 public, 1 private, 2 semi-private, 3 private + semi-private, 4 system, 5 all.
    uint64_t GetVorletCount(int which);
    uint64_t GetUsedBlocks();
    bool ClassifyFile(VorletID id, uint16_t subtype, uint16_t format);
    void GetCachedVorlets(std::vector<VorletRecord>& out);
    // Adds delta (-254..254, not 0) to the tag count of every record's entry, in parallel;
    // true when every count changed.
    bool AdjustTagCounts(const std::vector<VorletRecord>& records, int delta);
    void GetChangesSince(uint8_t vorletClass, std::vector<VorletRecord>& created,
                         std::vector<VorletRecord>& modified, std::vector<VorletRecord>& deleted, uint64_t from,
                         uint64_t to);
    // The object table of a class (0..3), or null.
    Vorlet::TableVorlet* TableOf(VorletClass vorletClass) const;
    // For a caller that found no object (GetVorlet, GetVorletRecord): a mark of the failed
    // reads of the object table that files id, taken before the lookup, and after it the
    // failure with the medium's reason when a read of that table failed since the mark (Ok
    // when none did: the object is simply not there).
    uint64_t ObjectReadMark(VorletID id) const;
    Platform::Status ObjectReadFailureSince(VorletID id, uint64_t mark) const;

    // ---- comparison and duplicates ----
    // A short report on two objects: type, subtype and size, and for two values objects
    // their definitions and values (at most 10 differences). Answers the report.
    std::string CompareVorlets(std::string& report, const VorletRecord& first, const VorletRecord& second);
    // Keeps one object of each content digest (by the pod-wide digest tag); empty objects,
    // untagged ones and those without a digest stay. Answers the duplicates dropped.
    uint32_t FindDuplicates(std::vector<VorletRecord>& records);
    // Replaces records by the duplicates among them (with includeFirst also the first of
    // each group) and answers the counts as text.
    std::string DescribeDuplicates(std::string& text, std::vector<VorletRecord>& records, bool includeFirst);

    // ---- synchronisation ----
    struct SyncCounts {
        uint64_t synced = 0;     // objects copied, updated or marked deleted
        uint64_t conflicts = 0;  // changed objects left as they were here
        // Why the replay stopped early: a read of either pod failed for one object, which
        // is not stored here (a changed one keeps its tags as they were).
        Platform::Status failure;
    };
    // Replays a pod's change lists (from its GetChangesSince) into this pod, up to batch
    // records counted (0: no bound); the records worked are removed from the front of
    // their lists. The source is not trusted: its entries are checked before use, and it
    // is never written. An object changed here since it came (modified stamp not 0), or
    // protected here, keeps its version and counts as a conflict. Answers synced plus
    // conflicts (0 once nothing is left, and for pods of different domains, which leave the
    // lists untouched); counts, when given, receives the two apart. A read that fails for
    // an object stops the replay there: that record and the ones after it stay in their
    // lists, and counts->failure says why.
    uint64_t SyncFrom(Pod* source, std::vector<VorletRecord>& newList, std::vector<VorletRecord>& changedList,
                      std::vector<VorletRecord>* deletedList, uint64_t batch, SyncCounts* counts = nullptr);

    // ---- sets ----
    // Each opens the set for the one call; false when the set is not found.
    bool AddSetMember(VorletID set, VorletID member);
    bool RemoveSetMember(VorletID set, VorletID member);
    // Appends the member records of a record list; true when the set was found.
    bool GetSetRecords(VorletID set, std::vector<VorletRecord>& out);
    // A store self-test over a private key list "Test" that stays in the pod: ten passes of
    // count keys, each written and reopened, then every key read back. Answers 20 x count
    // when everything worked.
    uint32_t RunTest(uint64_t count);

    // ---- pod-wide tags ----
    // Each answers its empty result (null, 0, false, empty) when the tag, its definition
    // or its objects are missing. Values returned are new copies; a tag's column stays
    // the tag manager's.
    TagColumn* GetTag(uint32_t tagNumber);
    std::unique_ptr<Value> GetTagValue(VorletID key, uint32_t tagNumber);
    // For the tag number the tag's definition carries; null without a definition.
    std::unique_ptr<Value> GetDefinedTagValue(VorletID key, uint32_t tagNumber);
    // Sets the value and raises the key's tag count; false when either fails (the value
    // stays set when only the count was refused).
    bool SetTagValue(VorletID key, uint32_t tagNumber, Value* value);
    uint32_t GetTagValues(uint32_t tagNumber, std::vector<std::unique_ptr<Value>>& out, int flags,
                          ValuesFilter* filter);
    uint64_t CountKeysWithTagValue(uint32_t tagNumber, Value* value);
    uint64_t GetTagValueRefCount(uint32_t tagNumber, Value* value);
    VorletID FindVorletIdByTagValue(ValueList* tagValue);
    std::unique_ptr<Vorlet::Vorlet> FindVorletByTagValue(ValueList* tagValue);
    bool GetTagInfo(uint64_t tagId, TagInfo& info, std::string& name);
    std::string GetTagName(uint64_t tagId);
    // Only names that begin with "." are looked up.
    uint64_t FindTagIdByName(const std::string& name);
    uint32_t FindTagNumberByName(const std::string& name);
    void ListTagDefinitions(std::vector<std::pair<uint64_t, std::string>>& out);
    void GetTagDefinitions(bool isPublic, std::vector<ColumnRecord>& out, uint32_t group);
    uint64_t GetTagDefinition(uint32_t tagNumber) override;
    std::unique_ptr<char[]> CopyTagName(uint64_t tagId);
    // Copies of the object's tag value lists (the caller owns them); false when the object
    // is not found.
    bool GetVorletTags(VorletID id, std::vector<std::unique_ptr<ValueList>>& out);
    // A private definition gets the private bit in its tag number.
    bool AddTagDefinition(const std::string& name, uint64_t tagId, bool isPublic);
    uint32_t NextPrivateTagNumber();
    // Attaches each list's first value to every record's object and raises their tag
    // counts by the lists attached; answers objects x lists attached, 0 when any count
    // was refused.
    uint64_t AttachTags(const std::vector<VorletRecord>& records, const std::vector<ValueList*>& tagLists);

    // ---- file formats ----
    bool AddFormat(const FormatRecord& record, bool isPublic);
    bool UpdateFormat(const FormatRecord& record);
    void GetFormats(uint8_t formatClass, uint16_t fileSubtype, std::vector<FormatRecord>& out);
    bool GetFileTypeForExtension(const std::string& extension, uint16_t& subtype, uint16_t& format);
    bool DeleteFormat(uint16_t formatId, uint16_t fileSubtype);
    std::string GetFormatName(uint16_t fileSubtype, uint16_t formatId);

    // ---- open tables ----
    // The table database's factory, for every pod of the process (replaces the last one;
    // tables already open stay). Until one is registered no table opens or is created.
    static void RegisterTableFactory(Vorlet::PodTableFactory factory);
    // Lists the table under the ID unless one is listed already; answers the listed one.
    std::shared_ptr<Vorlet::PodTable> AddOpenTable(VorletID id, std::shared_ptr<Vorlet::PodTable> table);
    std::shared_ptr<Vorlet::PodTable> GetOpenTable(VorletID id);
    bool RemoveOpenTable(VorletID id);
    // The table of a "DB Table" set; empty for ID 0, an ID of another kind or a table that
    // cannot be opened. One table is open per ID at a time: callers that ask together, or
    // while another caller still holds an uncached copy, get the same instance. With cache
    // the table is listed (and flushed with the pod) until evicted or the pod goes. A table
    // that did not read whole is not opened, *why (may be null) saying why; the next call
    // reads it again.
    std::shared_ptr<Vorlet::PodTable> GetDBTable(VorletID tableId, bool cache, Platform::Status* why = nullptr);
    // Evicts at most one idle listed table, then makes, stores, flushes and lists a new
    // table. Empty when the table could not be stored or its columns made; a table the
    // factory made without a table object is dropped (empty, nothing listed).
    std::shared_ptr<Vorlet::PodTable> CreateDBTable(const std::string& name, const std::vector<ColumnRecord>& columns,
                                                    int sizeClass, const std::vector<ValueList*>* tags);
    // The first 32 bytes of each listed table's entry, in list order (zeros without one).
    void GetCachedTables(std::vector<VorletRecord>& out);
    bool IsTableCached(VorletID id);
    // Named two-column tables of the Public, Private and Semi-Private classes.
    void ListSubstitutionTables(std::vector<std::pair<VorletID, std::string>>& out);
    // (first column's value, second column's value) of one row; the caller owns both.
    using SubstitutionPair = std::pair<std::unique_ptr<Value>, std::unique_ptr<Value>>;
    // Appends one pair per row that has a value in both columns of a two-column table,
    // in the table's key order; leaves out unchanged for any other table.
    void GetSubstitutionPairs(VorletID tableId, std::vector<SubstitutionPair>& out);

    // ---- activity log ----
    // Writes one marker of the event (tag 0: one drawn from 1..1000); answers the tag.
    uint16_t LogEvent(uint16_t eventCode, uint16_t tag, const std::string& text);
    static uint16_t LogMarker(Pod* pod, const std::string& text, uint16_t tag, uint16_t eventCode);
    void GetMarkers(std::set<MarkerRecord>& out, uint16_t eventMask, uint16_t tag, uint64_t fromMs, uint64_t toMs);

    // ---- queries ----
    // Object-table entries only; no object is opened except a query object for its tags.
    // Appends the records of the cursor's class that the query accepts (every entry without
    // a query), up to the cursor's limit; answers how many. Value filters (one tag number
    // per list and the values an object must carry) narrow the candidates before the scan,
    // so the limit counts final hits. Unknown class or missing table: 0.
    // A block of the class's object table that could not be read back appends nothing and
    // answers 0, *failure (may be null) saying why; Ok otherwise.
    uint64_t QueryVorletRecords(QueryCursor* cursor, std::vector<VorletRecord>& out, VorletQuery* query,
                                const std::vector<ValueList*>* filters, Platform::Status* failure = nullptr);
    // Appends the hits of every definition and of each of its classes in order (an object
    // found twice is appended twice); answers the number appended.
    uint64_t FindVorlets(const std::vector<QueryDefinition*>& definitions, std::vector<VorletRecord>& out);
    // Every object of the class with that type and subtype (0 = any subtype).
    uint64_t ListVorlets(VorletClass vorletClass, uint16_t type, uint16_t subtype, std::vector<VorletRecord>& out);
    // Sets of the subtype in the Public, Private and Semi-Private classes, in that order.
    uint64_t ListSets(std::vector<VorletRecord>& out, uint16_t subtype);
    // Lists of one list kind in the Public, Private and Semi-Private classes.
    uint64_t GetListsOfKind(std::vector<VorletRecord>& out, uint16_t listKind);
    // False when the entry or its table is missing.
    bool GetVorletRecord(VorletID id, VorletRecord& out);
    // Appends the records found; true when every ID was found.
    bool GetVorletRecords(const std::vector<VorletID>& ids, std::vector<VorletRecord>& out);
    // Appends the objects carrying the tag (value null) or that value of it; answers how many.
    // A block of the tag that could not be read back appends nothing and answers 0, with
    // *failure (may be null) saying why; Ok otherwise.
    uint64_t GetKeysWithTagValue(uint32_t tagNumber, std::vector<VorletID>& out, const Value* value,
                                 Platform::Status* failure = nullptr);
    struct TagCondition {
        uint32_t tagNumber = 0;
        const Value* value = nullptr;  // null: any value of the tag
    };
    // Narrows ids (empty: unrestricted) to the objects meeting every condition; answers the
    // number left. An unknown tag or a condition without keys empties ids; so does a block
    // of a tag that could not be read back, *failure (may be null) then saying why.
    uint64_t FindVorletsByTagValues(const std::vector<TagCondition>& conditions, std::vector<VorletID>& ids,
                                    Platform::Status* failure = nullptr);
    // The definition's text form with this pod's names and tag definitions.
    std::string DescribeQuery(const QueryDefinition& definition);

    // ---- integrity ----
    // Checks the mount table (the system objects the kind and options imply), the space
    // objects (and that every block in use is held by an object or a live handle's growth),
    // the four object tables (with the parts every stored table lists), the pod-wide tags
    // (and that their keys name objects) and the file formats, adding one summary line per
    // structure that failed. Repairs only what the structures' own checks repair under
    // report->repair. True when everything passed. Runs while the pod is in use.
    bool CheckIntegrity(IntegrityReport* report);
    // Every pod-wide tag's check, or that tag's only (tagNumber not 0).
    bool CheckTagIntegrity(IntegrityReport* report, uint32_t tagNumber);

    // ---- export and properties (read only) ----
    // Appends every record whose type has a bit in typeMask, after the members (at any
    // depth, whatever their type) of each set other than a key list; a set is expanded
    // once per call.
    void CollectExportRecords(const std::vector<VorletRecord>& records, std::vector<VorletRecord>& out,
                              uint16_t typeMask);
    void GetSpaceStatistics(SpaceStatistics& out);
    void GetVorletCounts(VorletCounts& out);
    void GetExtentListStatistics(ExtentListStatistics& out);
    // Zeroed, then filled by the Public, Private, Semi-Private and System tables; answers
    // the System table's result.
    bool GetStatistics(TableStatistics& out);

    // PodServices.
    BlockStreams::StreamManager* PersistentManager() override;
    BlockStreams::StreamManager* ObjectStreamManager() override;
    // A FOLDER pod keeps each stream in a file of its own: no stored field points into a
    // pool, so there is no bound to check against.
    uint64_t CapacityBlocks() const override {
        return storageKind == PodStorageKinds::Folder ? 0 : sizeInBlocks;
    }
    uint64_t NextEventStamp() override { return ++eventCounter; }
    std::unique_ptr<Vorlet::Vorlet> GetVorlet(uint64_t id) override { return GetVorlet(id, 0, 0); }
    bool GetVorletRecord(uint64_t id, VorletRecord* out) override;
    void ForgetHandle(Vorlet::Vorlet* handle) override;
    std::string DescribeRuns(uint64_t extentWord, uint32_t blockCount) override;

    // The activity-log switch: read by workers, set by the user interface.
    std::atomic<bool> monitorPerformance{false};

private:
    // Open failures: a pod medium that holds no sound pod (Corruption), or the medium's own.
    bool Fail(const std::string& reason);
    bool Fail(const Platform::Status& status);
    // An open that failed while the medium refused a read (an object that did not open at
    // all, so none kept the reason) fails with the medium's reason, not as damage; false.
    bool NameReadFailure();
    // QueryVorletRecords without the read check.
    uint64_t ScanVorletRecords(QueryCursor* cursor, std::vector<VorletRecord>& out, VorletQuery* query,
                               const std::vector<ValueList*>* filters);
    bool LockMedium();
    bool LoadHeader();
    // Compares the header's capacity with the medium's: a shorter medium is refused, a
    // longer one keeps the header's capacity.
    bool FitCapacityToHeader(uint64_t headerBlocks);
    bool MountTables();
    // Files a system object's entry in the mount table and ties the handle to it.
    bool FileInMountTable(Vorlet::Vorlet* handle, VorletID id);
    // AttachStream for the objects of the mount table. In a pod without a medium they keep
    // their memory streams: such a pod is always new, so they are never opened again.
    bool AttachSystemStream(Vorlet::Vorlet* handle);
    // AttachStream onto the given manager's streams; a null manager keeps the memory stream.
    bool MoveStreamTo(Vorlet::Vorlet* handle, BlockStreams::StreamManager* manager);
    // Takes the entry out of its table; false when no segment holds it.
    static bool RemoveEntry(Vorlet::TableVorlet* table, VorletID id);
    static uint32_t GrowthReserveFor(const Vorlet::Vorlet& handle);
    // Synchronisation steps (PodSync.cpp).
    enum class SyncOutcome { Skipped, Synced, Conflict, Failed };
    bool ReadSyncSourceEntry(VorletID id, ObjectTableEntry* out);
    // ReadSyncSourceEntry of the source; false with why set when its entry did not read.
    static bool ReadSyncSource(Pod* source, VorletID id, ObjectTableEntry* out, Platform::Status* why);
    // The source object opened read-only; null (why set when a read failed) when it does not open.
    static std::unique_ptr<Vorlet::Vorlet> OpenSyncSource(Pod* source, const ObjectTableEntry& e,
                                                          Platform::Status* why);
    static void MakeReadOnly(Vorlet::Vorlet& handle);
    SyncOutcome SyncNewObject(Pod* source, VorletID id, Platform::Status* why);
    SyncOutcome SyncChangedObject(Pod* source, VorletID id, Platform::Status* why);
    SyncOutcome SyncDeletedObject(Pod* source, VorletID id, Platform::Status* why);
    // Flushes the registered handles without holding registryMutex while they flush.
    uint32_t FlushRegistered();
    // Lets a registry walk in progress finish first.
    void WaitForRegistryWalks();
    // Why the tags of the object do not read; Ok when they do.
    Platform::Status TagsUnreadFor(VorletID id);
    // RemoveVorlet without the tag links, for callers that remove those for many at once.
    bool RemoveStored(std::unique_ptr<Vorlet::Vorlet> handle);
    // A loaded handle without its tag list, for removal; null when absent.
    std::unique_ptr<Vorlet::Vorlet> OpenForRemoval(VorletID id);
    // Removes each ID's object (collecting members when asked) and then its tag links;
    // appends the IDs removed.
    uint32_t RemoveObjects(const std::vector<VorletID>& ids, std::vector<VorletID>* members,
                           std::vector<VorletID>& removed);
    struct CopyWalk;
    VorletID CloneOne(Vorlet::Vorlet* source, bool copyContents, bool recursive, const CloneExclusions* exclusions,
                      CopyWalk& walk);
    uint32_t CopyOne(Vorlet::Vorlet* source, bool recursive, Pod* moveFrom, CopyWalk& walk, bool* stored);
    uint32_t CopyAll(Vorlet::Vorlet* source, bool recursive, Pod* moveFrom, Platform::Status* why);
    // The source's content (or zeros) and tags into a copy just filed; Ok, or why not.
    Platform::Status FillCopy(Vorlet::Vorlet* source, Vorlet::Vorlet* copy, bool copyContents);
    Platform::Status SaveCopiedTags(Vorlet::Vorlet* copy);
    // A cloned set lists the clones in place of the source's members.
    bool ListClones(VorletID set, const std::vector<VorletID>& clones, Platform::Status* why);
    // Blocks of the object that failed to come back from the store so far, and why since a
    // mark of that count (Ok when none failed since).
    static uint64_t BlockReadMark(const Vorlet::Vorlet& object);
    static Platform::Status BlocksUnreadSince(const Vorlet::Vorlet& object, uint64_t mark);
    // The source's members; false with the reason when its member list did not read.
    static bool ReadMembers(Vorlet::Vorlet* source, std::vector<VorletID>& members, Platform::Status* why);
    // Deletes what a failed walk made, newest first.
    void TakeBack(CopyWalk& walk);
    // A handle over a new entry of this pod with blocks of its own; null when refused.
    std::unique_ptr<Vorlet::Vorlet> AddPlainObject(const ObjectTableEntry& entry, uint32_t blocks, bool rejectExisting);
    // Blocks marked in use (neither free nor reserved) that no object's runs cover.
    bool CheckBlockOwnership(IntegrityReport* report);
    // Runs of blocks marked in use that neither a stored entry nor a live stream's growth
    // holds, ascending as (first, count).
    std::vector<std::pair<uint64_t, uint64_t>> UnheldRuns();
    // The mount table's own check, then the system objects the kind and options imply.
    bool CheckMountTable(IntegrityReport* report, bool withSpace);
    // A table of the objects (or the mount table, for system IDs) holds the ID.
    bool HoldsEntry(VorletID id);
    // Each "DB Table" set of the class: every part it lists (schema, key list, column
    // objects) exists. False when one is missing.
    bool CheckTableParts(IntegrityReport* report, VorletClass vorletClass);
    // Forgets the space manager's handed-out runs of streams that have gone.
    void SettleHandouts();
    // The IDs of the medium's live streams, sorted.
    std::vector<uint64_t> LiveStreams();
    void CollectExportRecords(const std::vector<VorletRecord>& records, std::vector<VorletRecord>& out,
                              uint16_t typeMask, std::set<VorletID>& expanded, bool nested);

    // Declared first so that they outlive the storage, whose streams may still use them.
    std::unique_ptr<Platform::FileLock> mediumLock;
    std::string lockKey;
    std::unique_ptr<BlockAllocator> blockAllocator;

    uint16_t podNumber;
    uint64_t domainId;
    PodStorageKind storageKind;
    PodStorage storage;
    std::unique_ptr<BlockStreams::BlockStream> headerStream;
    bool opened = false;
    bool createdNew = false;
    bool openFailed = false;
    int options;
    uint64_t sizeInBlocks;
    uint64_t headerExtent = 0;
    std::unique_ptr<PodHeader> header;
    std::vector<uint8_t> headerBuffer;  // blocks 0 and 1
    uint8_t* mountBuffer = nullptr;     // block 1 inside headerBuffer
    std::mutex countMutex;
    // The header blocks' write-out: loads into several tables of one pod flush it at once.
    std::mutex headerFlushMutex;
    std::mutex registryMutex;
    std::mutex tablesMutex;
    std::atomic<uint64_t> eventCounter{0};
    std::unique_ptr<Vorlet::TableBlock> mountTable;
    std::unique_ptr<Vorlet::SpaceManager> spaceManager;
    std::unique_ptr<Vorlet::BitmapVorlet> freeBitmap, reservedBitmap, disposableBitmap;
    std::unique_ptr<Vorlet::ExtentListVorlet> smallList, mediumList, largeList;
    std::unique_ptr<TagManager> tagManager;
    std::unique_ptr<FileFormats::FileFormatsManager> formats;
    std::unique_ptr<Vorlet::TableVorlet> privateTable, publicTable, semiPrivateTable, systemTable;
    NameTables nameTables;
    std::vector<std::pair<VorletID, Vorlet::Vorlet*>> registry;
    // Under registryMutex: handles a registry walk is flushing now, and walks running.
    std::vector<Vorlet::Vorlet*> flushingHandles;
    int registryWalks = 0;
    std::condition_variable registryIdle;
    std::vector<std::pair<VorletID, std::shared_ptr<Vorlet::PodTable>>> openTables;
    // Under tablesMutex: uncached tables still held by callers, and the IDs being opened
    // now (a second caller waits on tablesChanged rather than open a copy of its own).
    std::vector<std::pair<VorletID, std::weak_ptr<Vorlet::PodTable>>> looseTables;
    std::vector<VorletID> openingTables;
    std::condition_variable tablesChanged;
    Platform::Status openFailure;
    mutable std::mutex failureMutex;
    Platform::Status lastFailure;  // of the last Flush
    Platform::Env* env;
};
