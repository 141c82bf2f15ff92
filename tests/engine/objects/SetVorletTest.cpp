// Set objects in a pod: key lists, record lists, menus and collections, their counts and
// masks in the entry, what survives reopening, and the key-list content check.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/storage/TableBlockManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/values/NumberFormat.h"

namespace SetVorletTestFile {
namespace {

using namespace Vorlet;

namespace {

// Fills in only class, type, subtype and list kind; the other fields keep their VorletSpec
// defaults. Sets made through it are in the Private class, while MakeObject makes its objects
// Public.
VorletSpec SetSpec(uint16_t subtype, uint16_t listKind = 0) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = subtype;
    spec.listKind = listKind;
    return spec;
}

// Narrows ownership to T. The type is tested before release(), so on a mismatch the object still
// belongs to the argument and is destroyed with it. A null argument also gives null, so callers
// check one result for both failures.
template <typename T>
std::unique_ptr<T> As(std::unique_ptr<Vorlet::Vorlet> owned) {
    if (!dynamic_cast<T*>(owned.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(owned.release()));
}

// Works on its own copy, so the caller's vector keeps its order. The tests compare through it
// because they assume no order for the members a set returns.
std::vector<uint64_t> Sorted(std::vector<uint64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The helpers create a set, close and reopen it, and read its table entry, so a test can compare
// the live object with what was stored.
class SetVorletTest : public OpenPodTest<> {
protected:
    // A stored object of that type; answers its ID.
    VorletID MakeObject(uint16_t type, uint16_t subtype) {
        std::unique_ptr<Vorlet::Vorlet> v(pod->CreateVorlet(SpecOf(VorletClasses::Public, type, subtype)));
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. A failed creation is recorded and the caller gets ID 0.
        EXPECT_TRUE(v);
        return v ? v->Id() : 0;
    }
    template <typename T>
    std::unique_ptr<T> Create(uint16_t subtype, uint16_t listKind = 0) {
        return As<T>(pod->CreateVorlet(SetSpec(subtype, listKind)));
    }
    template <typename T>
    std::unique_ptr<T> Reopen(std::unique_ptr<T>& handle) {
        // The ID has to be read before the handle is dropped. Blocks are flushed first, then the
        // handle is released, then the set is fetched by ID. The caller's pointer is left empty,
        // so the result is assigned back to it, and it is null if the fetch fails or gives another
        // type.
        VorletID id = handle->Id();
        handle->FlushBlocks(false, false);
        handle.reset();
        return As<T>(pod->GetVorlet(id, VorletTypes::Set, 0));
    }
    ObjectTableEntry Stored(VorletID id) {
        ObjectTableEntry e;
        // Looks in the table of the ID's own class instead of asking a live handle, so the tests
        // see the entry as the table holds it.
        pod->TableOf(ClassOfVorletId(id))->Table()->FindEntry(id, &e);
        return e;
    }

};

TEST_F(SetVorletTest, FactoryGivesTheSetClassesAndNothingForOthers) {
    struct Row {
        uint16_t subtype;
        bool opens;
    };
    const Row rows[] = {{SetSubtypes::RecordList, true}, {SetSubtypes::KeyList, true},
                        {SetSubtypes::Collection, true}, {SetSubtypes::Menu, true},
                        {SetSubtypes::Logger, false},    {0x200, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subtype);
        // This entry is built by hand with a fresh ID and is not put in a table first, so opening
        // is decided by the entry's type and subtype. An unsupported subtype must give null both
        // here and in CreateVorlet.
        ObjectTableEntry e;
        e.id = NewVorletId(VorletClasses::Private);
        e.type = VorletTypes::Set;
        e.subtype = row.subtype;
        std::unique_ptr<Vorlet::Vorlet> opened(pod->OpenVorlet(e));
        EXPECT_EQ(opened != nullptr, row.opens);
        std::unique_ptr<Vorlet::Vorlet> created(pod->CreateVorlet(SetSpec(row.subtype, 7)));
        ASSERT_EQ(created != nullptr, row.opens);
        if (created) {
            // The list kind is read back from the table, which shows that creation wrote it to the
            // entry and not just to the object.
            EXPECT_EQ(Stored(created->Id()).ListKind(), 7);
        }
    }
    // A menu opened from its entry leaves its blocks for first use.
    auto menu = Create<MenuVorlet>(SetSubtypes::Menu);
    ASSERT_TRUE(menu);
    // A second object is opened from the entry while the first handle is still alive. Only the new
    // one is asked whether its blocks are loaded.
    std::unique_ptr<Vorlet::Vorlet> reopened(pod->OpenVorlet(menu->Entry()));
    ASSERT_TRUE(dynamic_cast<MenuVorlet*>(reopened.get()));
    EXPECT_FALSE(static_cast<MenuVorlet*>(reopened.get())->BlocksLoaded());

    VorletID list = pod->CreateList(9, "Queries");
    ASSERT_NE(list, 0u);
    EXPECT_EQ(ClassOfVorletId(list), VorletClasses::Private);
    ObjectTableEntry e = Stored(list);
    EXPECT_EQ(e.type, VorletTypes::Set);
    EXPECT_EQ(e.subtype, SetSubtypes::RecordList);
    EXPECT_EQ(e.ListKind(), 9);
}

TEST_F(SetVorletTest, KeyListCountsEachKeyOnceAndKeepsItsKeys) {
    auto keys = Create<KeyListVorlet>(SetSubtypes::KeyList);
    ASSERT_TRUE(keys);
    EXPECT_FALSE(keys->AddKey(0));
    EXPECT_TRUE(keys->AddKey(42));
    EXPECT_TRUE(keys->AddKey(42));
    EXPECT_EQ(keys->MemberCount(), 1u);
    std::vector<uint64_t> many;
    // Gives 8, 15, 22 and so on up to 14001. 42 is not of the form 7k + 1, so the 2000 keys are
    // all new and the count goes from 1 to 2001.
    for (uint64_t k = 1; k <= 2000; ++k) many.push_back(k * 7 + 1);
    many.push_back(42);
    many.push_back(0);
    EXPECT_EQ(keys->AddMembers(many), 2000u);  // 42 was there, 0 is never a key
    EXPECT_EQ(keys->MemberCount(), 2001u);
    EXPECT_TRUE(keys->RemoveMember(8));
    EXPECT_FALSE(keys->RemoveMember(8));
    EXPECT_FALSE(keys->HasMember(8));
    EXPECT_TRUE(keys->HasMember(15));
    EXPECT_EQ(keys->MemberCount(), 2000u);
    // Key lists are not member lists of the walk, but their keys are their members.
    std::vector<VorletID> walked;
    // The call without masks returns 0 although 2000 keys are held. The mask test below gets the
    // keys through the call that takes both masks.
    EXPECT_EQ(keys->GetMembers(walked), 0u);

    keys = Reopen(keys);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->MemberCount(), 2000u);
    std::vector<uint64_t> read;
    keys->GetKeys(read);
    ASSERT_EQ(read.size(), 2000u);
    read = Sorted(read);
    // 8 was the smallest key and has been removed, so the next one, 2 * 7 + 1 = 15, must now come
    // first.
    EXPECT_EQ(read.front(), 15u);
    EXPECT_TRUE(std::binary_search(read.begin(), read.end(), 42u));
    IntegrityReport report;
    EXPECT_TRUE(keys->CheckContents(&report)) << report.Text();
    EXPECT_TRUE(keys->CheckIntegrity(&report));

    EXPECT_EQ(keys->RemoveAllMembers(), 2000u);
    read.clear();
    keys->GetKeys(read);
    EXPECT_TRUE(read.empty());
    // Emptying is checked again after a reopen, since a list that was cleared only in memory would
    // bring its keys back here.
    keys = Reopen(keys);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->MemberCount(), 0u);
    keys->GetKeys(read);
    EXPECT_TRUE(read.empty());
    IntegrityReport after;
    EXPECT_TRUE(keys->CheckContents(&after)) << after.Text();
    EXPECT_TRUE(keys->AddKey(5));  // emptied blocks are taken again
    EXPECT_EQ(keys->MemberCount(), 1u);
}

TEST_F(SetVorletTest, MasksSelectByCurrentTypeOnlyWhenGiven) {
    VorletID link = MakeObject(VorletTypes::Link, 1);
    VorletID connector = MakeObject(VorletTypes::Connector, 1);
    VorletID gone = NewVorletId(VorletClasses::Public);  // never stored
    auto keys = Create<KeyListVorlet>(SetSubtypes::KeyList);
    auto records = Create<RecordListVorlet>(SetSubtypes::RecordList);
    ASSERT_TRUE(keys && records);
    // The key list takes an ID as a plain number, so the unstored one counts too. The record list
    // needs a record from the pod for each ID and gets none for that one, hence 3 against 2.
    EXPECT_EQ(keys->AddMembers({link, connector, gone}), 3u);
    EXPECT_EQ(records->AddMembers({link, connector, gone}), 2u);  // an unknown ID is skipped

    struct Case {
        uint16_t typeMask, subtypeMask;
        std::vector<uint64_t> keys, records;
    };
    // A zero mask sets no limit, and two nonzero masks must both match. The unstored ID shows up
    // only in the first row, because it has no current type to match once a mask is given. In the
    // last row, subtype 1 does not match mask 2, so both lists give nothing.
    const Case cases[] = {
        {0, 0, Sorted({link, connector, gone}), Sorted({link, connector})},
        {VorletTypes::Link, 0, {link}, {link}},
        {VorletTypes::Link | VorletTypes::Connector, 1, Sorted({link, connector}), Sorted({link, connector})},
        {VorletTypes::File, 0, {}, {}},
        {0, 2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.typeMask << "/" << c.subtypeMask);
        std::vector<VorletID> got;
        keys->GetMembers(got, c.typeMask, c.subtypeMask);
        EXPECT_EQ(Sorted(got), c.keys);
        got.clear();
        records->GetMembers(got, c.typeMask, c.subtypeMask);
        EXPECT_EQ(Sorted(got), c.records);
        std::vector<VorletRecord> stored;
        // The same selection is made through whole records, whose IDs must agree with those from
        // GetMembers.
        records->GetRecords(stored, c.typeMask, c.subtypeMask);
        got.clear();
        for (const VorletRecord& r : stored) got.push_back(r.id);
        EXPECT_EQ(Sorted(got), c.records);
    }
}

TEST_F(SetVorletTest, RecordListKeepsRecordsTypeMaskAndCounts) {
    VorletID link = MakeObject(VorletTypes::Link, 1);
    VorletID connector = MakeObject(VorletTypes::Connector, 1);
    VorletID other = MakeObject(VorletTypes::Link, 1);
    auto list = Create<RecordListVorlet>(SetSubtypes::RecordList, 4);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->AddMember(0));
    EXPECT_FALSE(list->AddMember(NewVorletId(VorletClasses::Public)));
    EXPECT_TRUE(list->AddMember(link));
    EXPECT_TRUE(list->AddMember(link));  // already held: no second copy
    EXPECT_EQ(list->MemberCount(), 1u);
    VorletRecord record;
    ASSERT_TRUE(pod->GetVorletRecord(connector, &record));
    // The default-made record has no ID and is not counted, so only the connector adds to the
    // result.
    EXPECT_EQ(list->AddRecords({record, VorletRecord{}}, true), 1u);
    // AddRecords counts the records that are members afterwards, not just new ones. The key list's
    // AddMembers differs: there a key already held adds nothing to the result.
    EXPECT_EQ(list->AddRecords({record}, true), 1u);   // a member counts unchanged
    EXPECT_EQ(list->AddRecords({record}, false), 1u);  // and is not stored twice
    EXPECT_EQ(list->MemberCount(), 2u);
    EXPECT_EQ(list->MemberTypes(), VorletTypes::Link | VorletTypes::Connector);
    EXPECT_EQ(list->ListKind(), 4);

    EXPECT_TRUE(list->ReplaceMember(link, other));
    // The first call took link out, so there is nothing left to replace. Both objects are of type
    // Link, so the type mask stays right after the swap.
    EXPECT_FALSE(list->ReplaceMember(link, other));
    EXPECT_FALSE(list->HasMember(link));
    EXPECT_TRUE(list->HasMember(other));

    list = Reopen(list);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->MemberCount(), 2u);
    EXPECT_EQ(list->ListKind(), 4);
    std::vector<VorletID> members;
    EXPECT_EQ(list->GetMembers(members), 2u);
    EXPECT_EQ(Sorted(members), Sorted({other, connector}));
    IntegrityReport report;
    EXPECT_TRUE(list->CheckIntegrity(&report)) << report.Text();

    EXPECT_TRUE(list->RemoveMember(connector));
    EXPECT_FALSE(list->RemoveMember(connector));
    EXPECT_EQ(list->MemberTypes(), VorletTypes::Link | VorletTypes::Connector);  // removal keeps the mask
    EXPECT_EQ(list->RemoveAllMembers(), 1u);
    EXPECT_EQ(list->MemberCount(), 0u);
    // Emptying the list resets the type mask, which removing a single member does not do.
    EXPECT_EQ(list->MemberTypes(), 0);
    EXPECT_EQ(list->RemoveAllMembers(), 0u);
    list = Reopen(list);
    ASSERT_TRUE(list);
    std::vector<VorletRecord> records;
    list->GetRecords(records, 0, 0);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(list->AddMember(connector));
}

TEST_F(SetVorletTest, RecordListNotStoredRefusesRecords) {
    // Built straight from a spec, with no pod behind it, so an ID can't be turned into a record.
    RecordListVorlet loose(SetSpec(SetSubtypes::RecordList));
    VorletRecord record;
    record.id = 99;
    record.type = VorletTypes::Link;
    // Without a pod there is nothing to read records from.
    EXPECT_FALSE(loose.AddMember(99));
    EXPECT_EQ(loose.AddMembers({99}), 0u);
    ObjectTableEntry e;
    e.id = NewVorletId(VorletClasses::Private);
    e.type = VorletTypes::Set;
    e.subtype = SetSubtypes::RecordList;
    RecordListVorlet unstored(e, nullptr);
    // The record has an ID and a type, which is enough for a stored list in the thread test below.
    // What is missing here is the pod, and the count must stay 0.
    EXPECT_FALSE(unstored.AddRecord(record, true));
    EXPECT_EQ(unstored.MemberCount(), 0u);
}

TEST_F(SetVorletTest, MenuChangesOnlyThroughItemsAndCollectionHasNoMembers) {
    auto menu = Create<MenuVorlet>(SetSubtypes::Menu, 3);
    ASSERT_TRUE(menu);
    std::vector<MenuItem> items(40);
    // Each item carries its ID at byte 0 and its type at byte 12. Even IDs from 1000 to 1038 are
    // Link and odd ones from 1001 to 1039 are File, 20 of each.
    for (size_t i = 0; i < items.size(); ++i) {
        StoreU64(items[i].bytes.data(), 0, 1000 + i);
        StoreU16(items[i].bytes.data(), 12, i % 2 ? VorletTypes::File : VorletTypes::Link);
        items[i].bytes[MenuItem::kTextOffset] = 'a';
    }
    EXPECT_EQ(menu->AddItems(items), 40u);
    EXPECT_EQ(menu->MemberCount(), 40u);
    EXPECT_EQ(menu->MemberTypes(), VorletTypes::File | VorletTypes::Link);
    EXPECT_FALSE(menu->AddMember(5));
    EXPECT_EQ(menu->AddMembers({5}), 0u);
    // An item with ID 1000 is in the menu, yet the member calls do not find or remove it. The 40
    // items must still be there after the reopen.
    EXPECT_FALSE(menu->HasMember(1000));
    EXPECT_FALSE(menu->RemoveMember(1000));
    EXPECT_EQ(menu->RemoveAllMembers(), 0u);

    menu = Reopen(menu);
    ASSERT_TRUE(menu);
    std::vector<MenuItem> read;
    menu->GetItems(read);
    ASSERT_EQ(read.size(), 40u);
    std::vector<uint64_t> ids, expected;
    for (size_t i = 0; i < read.size(); ++i) {
        ids.push_back(read[i].Id());
        expected.push_back(1000 + i);
        EXPECT_EQ(read[i].bytes[MenuItem::kTextOffset], 'a');
    }
    EXPECT_EQ(Sorted(ids), expected);
    std::vector<VorletID> files;
    // The test creates no objects for these IDs. The expected answer follows the types written
    // into the items, so the File mask must give the 20 odd IDs.
    menu->GetMembers(files, VorletTypes::File, 0);
    EXPECT_EQ(files.size(), 20u);
    for (VorletID id : files) EXPECT_EQ(id % 2, 1u);

    auto collection = Create<CollectionVorlet>(SetSubtypes::Collection, 5);
    ASSERT_TRUE(collection);
    VorletID link = MakeObject(VorletTypes::Link, 1);
    EXPECT_FALSE(collection->AddMember(link));
    EXPECT_EQ(collection->AddMembers({link}), 0u);
    EXPECT_FALSE(collection->HasMember(link));
    std::vector<VorletID> none;
    collection->GetMembers(none, 0, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(collection->ListKind(), 5);
    IntegrityReport report;
    EXPECT_TRUE(collection->CheckIntegrity(&report));
}

TEST_F(SetVorletTest, KeyListCheckReportsOrRepairsACountThatDiffers) {
    auto keys = Create<KeyListVorlet>(SetSubtypes::KeyList);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->AddMembers({3, 4, 5}), 3u);
    VorletID id = keys->Id();
    keys->FlushBlocks(false, false);
    keys.reset();
    // The stored count says 5 while the blocks hold 3 keys.
    ObjectTableEntry e = Stored(id);
    // The low 32 bits of info hold the member count. Only these are replaced, so whatever the
    // upper bits hold is kept.
    e.info = (e.info & ~0xFFFFFFFFULL) | 5;
    ASSERT_TRUE(pod->TableOf(VorletClasses::Private)->Table()->UpdateEntry(e));

    // The order matters: the pass without repair must leave the stored 5 alone, or the repairing
    // pass would find nothing to fix.
    for (uint8_t repair : {0, 1}) {
        SCOPED_TRACE(int{repair});
        auto opened = As<KeyListVorlet>(pod->GetVorlet(id, 0, 0));
        ASSERT_TRUE(opened);
        IntegrityReport report;
        report.repair = repair;
        bool ok = opened->CheckContents(&report);
        if (repair) {
            EXPECT_TRUE(ok) << report.Text();
            EXPECT_EQ(report.FixCount(), 1u);
            EXPECT_EQ(opened->MemberCount(), 3u);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(report.Text().find("Keys found (3) does not match Vorlet KeysCount (5)"), std::string::npos)
                << report.Text();
            EXPECT_EQ(opened->MemberCount(), 5u);
        }
    }
    EXPECT_EQ(Stored(id).MemberCount(), 3u);  // the repair reached the entry
    // A key list without a pod fails the check, and the call must cope with a null report.
    EXPECT_FALSE(KeyListVorlet(SetSpec(SetSubtypes::KeyList)).CheckContents(nullptr));
}

TEST_F(SetVorletTest, KeyListCheckFindsDuplicatesAndRepairsThem) {
    auto keys = Create<KeyListVorlet>(SetSubtypes::KeyList);
    ASSERT_TRUE(keys);
    // One bucket over two blocks; then a key of the first block is slipped into the second.
    std::vector<uint64_t> bucket;
    // The keys 7, 23, 39 and so on all leave 7 when divided by 16. There is one more of them than
    // kKeyListCapacity, which forces a second block.
    for (uint64_t i = 0; i <= kKeyListCapacity; ++i) bucket.push_back(7 + 16 * i);
    ASSERT_EQ(keys->AddMembers(bucket), bucket.size());
    std::vector<StructuredBlock*> chain;
    keys->Keys()->CollectChainBlocks(7, chain);
    ASSERT_EQ(chain.size(), 2u);
    auto* second = static_cast<KeyListBlock*>(chain[1]);
    // Picks a key that the first block surely holds. If 7 is in the second block, the first
    // block's first key is used; otherwise 7 itself must be in the first.
    uint64_t twice = second->ContainsKey(7) ? static_cast<KeyListBlock*>(chain[0])->KeyAt(0) : 7;
    // Adding straight to the block bypasses the set's own count. The blocks now hold one key more
    // than the count says, so the check must report both the duplicate and the mismatch.
    ASSERT_TRUE(second->AddKey(twice));

    IntegrityReport report;
    EXPECT_FALSE(keys->CheckContents(&report));
    EXPECT_NE(report.Text().find("1 duplicate keys found"), std::string::npos) << report.Text();
    EXPECT_NE(report.Text().find("Keys found (" + FormatCount(bucket.size() + 1) + ") does not match Vorlet KeysCount (" +
                                 FormatCount(bucket.size()) + ")"),
              std::string::npos)
        << report.Text();
    EXPECT_EQ(report.FixCount(), 0u);

    IntegrityReport repair;
    repair.repair = 1;
    EXPECT_FALSE(keys->CheckContents(&repair));  // duplicates fail the check even when mended
    EXPECT_GE(repair.FixCount(), 1u);
    EXPECT_EQ(keys->MemberCount(), bucket.size());
    // Repair must drop just the extra copy, so the key is still a member and the count is back to
    // the number of distinct keys.
    EXPECT_TRUE(keys->HasMember(twice));
    IntegrityReport after;
    EXPECT_TRUE(keys->CheckContents(&after)) << after.Text();
}

TEST_F(SetVorletTest, ThreadsAddingToOneSetCountEachMemberOnce) {
    auto keys = Create<KeyListVorlet>(SetSubtypes::KeyList);
    auto list = Create<RecordListVorlet>(SetSubtypes::RecordList);
    ASSERT_TRUE(keys && list);
    constexpr int kThreads = 4;
    constexpr uint64_t kKeys = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Every thread adds every key, from a different starting point.
            for (uint64_t i = 0; i < kKeys; ++i) {
                // With 3000 keys and 4 threads, the starting keys are 1, 751, 1501 and 2251, and
                // each thread wraps around after 3000. Adding 1 keeps the keys in 1 to 3000, since
                // 0 is never a key. The sets see 12000 adds but must count 3000 members.
                uint64_t key = (i + t * kKeys / kThreads) % kKeys + 1;
                keys->AddKey(key);
                VorletRecord r;
                r.id = key;
                r.type = VorletTypes::Link;
                list->AddRecord(r, true);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(keys->MemberCount(), kKeys);
    EXPECT_EQ(list->MemberCount(), kKeys);
    // The counts above come from the live objects. Reading the reopened sets shows whether the
    // blocks also hold each member once.
    keys = Reopen(keys);
    list = Reopen(list);
    ASSERT_TRUE(keys && list);
    std::vector<uint64_t> read;
    keys->GetKeys(read);
    EXPECT_EQ(read.size(), kKeys);
    std::vector<VorletRecord> records;
    list->GetRecords(records, 0, 0);
    EXPECT_EQ(records.size(), kKeys);
    IntegrityReport report;
    EXPECT_TRUE(keys->CheckContents(&report)) << report.Text();

    // A reopened menu loads its blocks on first use, once, whichever thread comes first.
    auto menu = Create<MenuVorlet>(SetSubtypes::Menu);
    ASSERT_TRUE(menu);
    std::vector<MenuItem> first(1);
    StoreU64(first[0].bytes.data(), 0, 1);
    ASSERT_EQ(menu->AddItems(first), 1u);
    menu = Reopen(menu);
    ASSERT_TRUE(menu);
    // One slot per thread, sized beforehand, so no two threads write to the same element.
    std::vector<uint32_t> added(kThreads, 0);
    // The joined threads must be removed, because the second join loop would otherwise join them
    // again and throw.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<MenuItem> items(50);
            // Thread 0 uses IDs 100 to 149 and thread 3 uses 250 to 299. The ranges do not overlap
            // and leave out ID 1, which is already in the menu.
            for (size_t i = 0; i < items.size(); ++i) StoreU64(items[i].bytes.data(), 0, 100 + t * 50 + i);
            added[t] = menu->AddItems(items);
        });
    }
    for (std::thread& t : threads) t.join();
    for (uint32_t n : added) EXPECT_EQ(n, 50u);
    std::vector<MenuItem> items;
    menu->GetItems(items);
    // 1 + 4 * 50 = 201. A second load of the blocks could show up here as a repeated first item or
    // as lost additions.
    EXPECT_EQ(items.size(), 1u + kThreads * 50);
}

}  // namespace

}  // namespace
}  // namespace SetVorletTestFile
