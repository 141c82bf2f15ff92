// Objects in a pod: the factory's classes, adding and removing, and the entry lookups.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/objects/ActivityScope.h"
#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/MountTable.h"

namespace PodObjectsTestFile {
namespace {

using namespace Vorlet;

namespace {

// The tests here put objects into a pod through CreateVorlet, AddVorlet, SetPod or entries written
// straight into a table, and then compare what the pod reports by ID with what the handles held.
// The fixture supplies an open pod as `pod`; a handle works on a stored entry, so several tests
// drop or flush it before they ask the pod. Block usage is sampled just before a removal, which
// lets the freed amount be checked exactly. The thread test opens its own file pod instead,
// because it has to close and reopen it.
class PodObjectsTest : public OpenPodTest<> {
protected:
};

// One case for the factory: `opens` tells whether OpenVorlet must return an object for this type
// and subtype pair or null.
struct FactoryRow {
    uint16_t type;
    uint16_t subtype;
    bool opens;
};

TEST_F(PodObjectsTest, EntriesOpenAsTheClassOfTheirTypeOrNotAtAll) {
    // The subtype decides as well as the type: Utility opens with 8 but not with 0x20, and Link
    // with 1 but not with 4.
    const FactoryRow rows[] = {
        {VorletTypes::Workflow, 0, true},     {VorletTypes::Utility, 8, true},   {VorletTypes::Utility, 0x20, false},
        {VorletTypes::Lock, 3, true},         {VorletTypes::Marker, 16, true},   {VorletTypes::Link, 1, true},
        {VorletTypes::Link, 4, false},        {VorletTypes::File, 2, true},      {VorletTypes::Connector, 1, true},
        {VorletTypes::Activator, 0, true},    {0x0003, 0, false},                {0, 0, false},
    };
    for (const FactoryRow& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.type << "/" << row.subtype);
        ObjectTableEntry e;
        // The ID is fresh and the entry is never added to a table, so OpenVorlet has to work from
        // the entry it is handed.
        e.id = NewVorletId(VorletClasses::Public);
        e.type = row.type;
        e.subtype = row.subtype;
        std::unique_ptr<Vorlet::Vorlet> v(pod->OpenVorlet(e));
        EXPECT_EQ(v != nullptr, row.opens);
    }
    // A stored bitmap opens as a bitmap with its own bit count.
    std::unique_ptr<Vorlet::Vorlet> freeMap(pod->OpenSystemObject(MountTable::kFreeBitmapId));
    auto* bitmap = dynamic_cast<BitmapVorlet*>(freeMap.get());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->BitCount(), pod->GetSizeInBlocks());
}

TEST_F(PodObjectsTest, CreationStoresTheObjectOrNothing) {
    // Opening and creating have different rules: Workflow with subtype 0 opens from an entry in
    // the factory test, yet CreateVorlet refuses it here.
    EXPECT_EQ(pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Schema, 1)), nullptr);
    EXPECT_EQ(pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Workflow, 0)), nullptr);
    uint64_t before = pod->GetVorletCount(5);

    std::unique_ptr<Vorlet::Vorlet> connector(pod->CreateVorlet(SpecOf(VorletClasses::Private, VorletTypes::Connector, 1)));
    ASSERT_TRUE(connector);
    EXPECT_EQ(connector->GetSizeInBlocks(), 2u);
    VorletID id = connector->Id();
    EXPECT_EQ(id & kClassBits, kClassBitPrivate);  // a Private ID: bit 63 set, bit 62 clear
    EXPECT_EQ(connector->Stream()->GetKind(), BlockStreams::BlockStream::kPool);
    EXPECT_EQ(connector->Stream()->GrowthReserve(), 5u);
    EXPECT_NE(connector->Entry().CreatedStamp(), 0u);
    // The handle goes first, so the counts, size and fragments below are answered by the pod from
    // the ID alone.
    connector.reset();
    EXPECT_EQ(pod->GetVorletCount(1), 1u);
    EXPECT_EQ(pod->GetVorletCount(5), before + 1);
    EXPECT_EQ(pod->GetVorletSize(id), 2u);
    EXPECT_EQ(pod->GetFragmentCount(id), 1u);

    // Type and subtype act as filters in which 0 matches anything. The object is a Connector of
    // subtype 1, so asking for File, or for subtype 2 with any type, gives null, as do ID 0 and an
    // ID that differs in one bit.
    std::unique_ptr<Vorlet::Vorlet> reopened(pod->GetVorlet(id, VorletTypes::Connector, 0));
    ASSERT_TRUE(reopened);
    auto* c = dynamic_cast<ConnectorVorlet*>(reopened.get());
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->IsDamaged());
    EXPECT_EQ(pod->GetVorlet(id, VorletTypes::File, 0), nullptr);
    EXPECT_EQ(pod->GetVorlet(id, 0, 2), nullptr);
    EXPECT_EQ(pod->GetVorlet(0, 0, 0), nullptr);
    EXPECT_EQ(pod->GetVorlet(id ^ 1, 0, 0), nullptr);

    // Once stored, the same handle or ID is refused and nothing more is stored.
    EXPECT_FALSE(pod->AddVorlet(reopened.get(), true, false, true));
    // A second handle built from the same entry carries the same ID, which is enough for AddVorlet
    // to refuse it even though this object was never added itself.
    ObjectTableEntry entry = reopened->Entry();
    std::unique_ptr<Vorlet::Vorlet> copy(new LinkVorlet(entry, nullptr));
    EXPECT_FALSE(pod->AddVorlet(copy.get(), true, false, true));
    EXPECT_EQ(pod->GetVorletCount(1), 1u);

    // An object whose content lies on another pod's medium is not taken in.
    TempFolder otherDir;
    auto other = OpenPod(DescribePod(PodStorageKinds::File, otherDir));
    ASSERT_TRUE(other);
    std::unique_ptr<Vorlet::Vorlet> foreign(other->CreateVorlet(SpecOf(VorletClasses::Private, VorletTypes::Link, 1, 3)));
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(foreign->SetPod(pod.get(), true));
    EXPECT_EQ(foreign->Pod(), other.get());
    // Grown from 3 blocks to 5 after the refused move. The new size is looked up by ID once the
    // handle is gone, which shows that the handle still belonged to its first pod.
    EXPECT_TRUE(foreign->SetSizeInBytes(5 * kBlockSize));
    VorletID foreignId = foreign->Id();
    foreign.reset();
    EXPECT_EQ(other->GetVorletSize(foreignId), 5u);  // still written back in its own pod
    EXPECT_EQ(pod->GetVorletCount(1), 1u);
}

TEST_F(PodObjectsTest, RemovingFreesBlocksOnlyWithTheEntry) {
    uint64_t usedBefore = pod->GetUsedBlocks();
    auto v = pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1, 40));
    ASSERT_TRUE(v);
    // ID and first block are noted now because RemoveVorlet takes the handle over, and both are
    // needed after that.
    VorletID id = v->Id();
    uint64_t first = v->GetFirstBlock();
    EXPECT_EQ(v->GetSizeInBlocks(), 40u);
    EXPECT_GE(pod->GetUsedBlocks(), usedBefore + 40);
    ASSERT_TRUE(v->Open(Vorlet::Vorlet::kWrite, 0));
    std::vector<uint8_t> block(kBlockSize, 0xAB);
    ASSERT_TRUE(v->WriteBlock(3, block.data()));
    // Taken after the write and right before the removal, so the drop must be exactly 40 blocks;
    // the check after creation can only give a lower bound.
    uint64_t usedWith = pod->GetUsedBlocks();

    EXPECT_TRUE(pod->RemoveVorlet(std::move(v)));
    EXPECT_FALSE(pod->HasVorlet(id));
    EXPECT_EQ(pod->GetUsedBlocks(), usedWith - 40);
    // A set bit in this map marks a free block, so all 40 bits of the removed run must be set
    // again.
    auto* freeMap = static_cast<BitmapVorlet*>(pod->SystemObject(MountTable::kFreeBitmapId));
    for (uint64_t b = first; b < first + 40; ++b) ASSERT_TRUE(freeMap->Bits()->IsBitSet(b)) << b;

    // An object whose entry is gone already: nothing is freed a second time.
    auto kept = pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1, 8));
    ASSERT_TRUE(kept);
    ObjectTableEntry e = kept->Entry();
    kept.reset();
    // Two handles on one entry: the first removal takes the entry and its blocks, so the second
    // must return false and leave the used count as it is. Freeing again could release blocks that
    // another object had been given meanwhile.
    std::unique_ptr<Vorlet::Vorlet> first_handle = pod->GetVorlet(e.id, 0, 0);
    std::unique_ptr<Vorlet::Vorlet> second_handle = pod->GetVorlet(e.id, 0, 0);
    ASSERT_TRUE(first_handle && second_handle);
    EXPECT_TRUE(pod->RemoveVorlet(std::move(first_handle)));
    uint64_t usedAfter = pod->GetUsedBlocks();
    EXPECT_FALSE(pod->RemoveVorlet(std::move(second_handle)));
    EXPECT_EQ(pod->GetUsedBlocks(), usedAfter);
    EXPECT_FALSE(pod->RemoveVorlet(nullptr));
    // A handle of another pod frees nothing here, and its object stays there.
    TempFolder otherDir;
    auto other = OpenPod(DescribePod(PodStorageKinds::Memory, otherDir));
    ASSERT_TRUE(other);
    auto foreign = other->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1, 8));
    ASSERT_TRUE(foreign);
    VorletID foreignId = foreign->Id();
    EXPECT_FALSE(pod->RemoveVorlet(std::move(foreign)));
    EXPECT_TRUE(other->HasVorlet(foreignId));
    EXPECT_EQ(pod->GetUsedBlocks(), usedAfter);
    IntegrityReport report;
    EXPECT_TRUE(pod->Space()->CheckIntegrity(&report)) << report.text;
}

TEST_F(PodObjectsTest, RemovingAFragmentedObjectFreesItsRunsAndListSlot) {
    auto* smallList = static_cast<ExtentListVorlet*>(pod->SystemObject(MountTable::kSmallExtentListId));
    // Reads the number of list slots in use at the moment of the call; the block and run counts
    // are needed only as arguments and are dropped.
    auto usedSlots = [&] {
        uint32_t blocks = 0, runs = 0, slots = 0;
        smallList->AddStatistics(blocks, runs, slots);
        return slots;
    };
    auto a = pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1, 4));
    // b is created right after a and kept alive, so that a cannot simply grow onward in one run.
    std::unique_ptr<Vorlet::Vorlet> b(pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1, 4)));
    ASSERT_TRUE(a && b);
    VorletID id = a->Id();
    uint32_t slotsBefore = usedSlots();
    uint64_t usedBefore = pod->GetUsedBlocks();
    // Past its growth reserve the object continues in a run of its own after b.
    ASSERT_EQ(a->SetSizeInBlocks(60), 60u);
    // The fragment count below is asked by ID, so the grown handle is flushed before it.
    a->Flush(false);
    EXPECT_EQ(pod->GetFragmentCount(id), 2u);
    EXPECT_EQ(usedSlots(), slotsBefore + 1);
    uint64_t usedWith = pod->GetUsedBlocks();
    // Growing from 4 to 60 blocks takes at least 56 more. The removal below must give back all 60,
    // from both runs, along with the one list slot.
    EXPECT_GE(usedWith, usedBefore + 56);

    EXPECT_TRUE(pod->RemoveVorlet(std::move(a)));
    EXPECT_EQ(usedSlots(), slotsBefore);
    EXPECT_EQ(pod->GetUsedBlocks(), usedWith - 60);
    EXPECT_EQ(pod->GetFragmentCount(id), 0u);
    IntegrityReport report;
    EXPECT_TRUE(pod->Space()->CheckIntegrity(&report)) << report.text;
}

TEST_F(PodObjectsTest, SetPodMovesAHandleInAndOut) {
    // Built without a pod. SetPod with a pod stores the object there, while SetPod with null only
    // detaches the handle and leaves the object stored.
    auto v = std::make_unique<LinkVorlet>(SpecOf(VorletClasses::SemiPrivate, VorletTypes::Link, 1));
    EXPECT_TRUE(v->SetPod(pod.get(), true));
    EXPECT_EQ(v->Pod(), pod.get());
    VorletID id = v->Id();
    EXPECT_TRUE(pod->HasVorlet(id));
    EXPECT_EQ(ClassOfVorletId(id), VorletClasses::SemiPrivate);
    EXPECT_TRUE(v->SetPod(pod.get(), true));  // already there
    EXPECT_TRUE(v->SetPod(nullptr, false));
    EXPECT_EQ(v->Pod(), nullptr);
    v.reset();
    EXPECT_TRUE(pod->HasVorlet(id));
}

TEST_F(PodObjectsTest, EntryFactsAndTagCounts) {
    // The class sits in the top two bits, with bit 63 counting 1 and bit 62 counting 2: 0x8...
    // gives 1, 0x4... gives 2 and 0xC... gives 3.
    const std::pair<VorletID, uint8_t> classes[] = {
        {0x0000000000000001ULL, 0}, {0x8000000000000001ULL, 1}, {0x4000000000000001ULL, 2}, {0xC000000000000001ULL, 3}};
    for (auto& [id, c] : classes) EXPECT_EQ(Pod::GetVorletClass(id), c);

    std::vector<VorletRecord> records;
    // Marks the start of the window for GetChangesSince, so it must be read before the first
    // object is created.
    const uint64_t start = pod->EventCounter();
    for (int i = 0; i < 60; ++i) {
        std::unique_ptr<Vorlet::Vorlet> v(pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1)));
        ASSERT_TRUE(v);
        records.push_back(VorletRecord::FromEntry(v->Entry()));
    }
    // The record is a Link, not a File, and is refused.
    EXPECT_FALSE(pod->ClassifyFile(records[0].id, 2, 7));
    // A step of 255 is refused even though a count may reach 255 in smaller steps; a step of 0 and
    // an empty list are refused too.
    EXPECT_FALSE(pod->AdjustTagCounts(records, 255));
    EXPECT_FALSE(pod->AdjustTagCounts(records, 0));
    EXPECT_FALSE(pod->AdjustTagCounts({}, 1));
    EXPECT_TRUE(pod->AdjustTagCounts(records, 200));
    EXPECT_FALSE(pod->AdjustTagCounts(records, 56));  // 256 would pass the limit
    // 200 + 55 = 255 is the highest count allowed. Landing on it exactly also shows that the
    // refused step of 56 had changed nothing in the entry read below.
    EXPECT_TRUE(pod->AdjustTagCounts(records, 55));
    std::unique_ptr<Vorlet::Vorlet> v(pod->GetVorlet(records[7].id, 0, 0));
    EXPECT_EQ(v->Entry().tagCount, 255);
    records.push_back(VorletRecord{});  // an ID that is not stored
    EXPECT_FALSE(pod->AdjustTagCounts(records, -1));

    std::vector<VorletRecord> created, modified, deleted;
    pod->GetChangesSince(VorletClasses::Public, created, modified, deleted, start, pod->EventCounter());
    EXPECT_EQ(created.size(), 60u);
}

TEST_F(PodObjectsTest, DeepTableCheckOpensEveryObject) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1, 2)));
    auto* table = static_cast<TableVorlet*>(pod->SystemObject(MountTable::kPublicTableId));
    IntegrityReport report;
    report.deep = 1;
    EXPECT_TRUE(table->CheckContents(&report, true)) << report.text;

    // An entry of a type without a class cannot be opened.
    TableEntryHolder holder;
    holder.entry.id = NewVorletId(VorletClasses::Public);
    holder.entry.type = VorletTypes::Set;
    holder.entry.subtype = 8;
    ASSERT_TRUE(table->Table()->AddEntry(&holder, true, true));
    IntegrityReport deep;
    deep.deep = 1;
    EXPECT_FALSE(table->CheckContents(&deep, true));
    EXPECT_NE(deep.text.find("cannot be opened"), std::string::npos) << deep.text;
}

TEST_F(PodObjectsTest, DeepTableCheckNamesAnObjectWhoseExtentIsDamaged) {
    auto* table = static_cast<TableVorlet*>(pod->SystemObject(MountTable::kPublicTableId));
    TableEntryHolder holder;
    holder.entry.id = NewVorletId(VorletClasses::Public);
    // Link with subtype 1 is a pair the factory opens, so the failure must come from the extent
    // and not from the type.
    holder.entry.type = VorletTypes::Link;
    holder.entry.subtype = 1;
    holder.entry.blockCount = 2;
    holder.entry.extent = MakeExtent(pod->CapacityBlocks() + 10, 2);  // a run beyond the pod
    ASSERT_TRUE(table->Table()->AddEntry(&holder, true, true));
    IntegrityReport deep;
    deep.deep = 1;
    EXPECT_FALSE(table->CheckContents(&deep, true));
    EXPECT_NE(deep.text.find("Vorlet " + VorletIdToText(holder.entry.id) + " is damaged"),
              std::string::npos)
        << "got: " << deep.text;
}

TEST(PodThreadsTest, WorkersAddWhileTwoThreadsFlushThePod) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    constexpr int kThreads = 4, kEach = 150;
    // Sized before the threads start: each worker appends only to its own inner list, so the lists
    // need no lock.
    std::vector<std::vector<VorletID>> ids(kThreads);
    uint64_t podOwn = 0;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        // The pod holds entries before any worker runs, so the final count is compared with this
        // base plus 4 * 150 = 600.
        podOwn = pod->GetVorletCount(3) + pod->GetVorletCount(0);  // the tag definitions
        std::atomic<int> running{kThreads};
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) {
            // `t` is captured by value because the loop goes on changing it while the workers run.
            workers.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    // The class cycles through the values 0 to 2 and the size through 1 to 4
                    // blocks, so the threads mix tables and run lengths.
                    auto v = pod->CreateVorlet(SpecOf(static_cast<VorletClass>((t + i) % 3), VorletTypes::Link, 1, 1 + i % 4));
                    // A failed creation is not reported here; it shows up later as a list shorter
                    // than kEach.
                    if (v) ids[t].push_back(v->Id());
                }
                // Counted down only after the worker's last object, so both flush loops may run
                // for as long as objects are still being added.
                --running;
            });
        }
        pod->monitorPerformance = true;
        // Two flushers, as loads into two tables of one pod flush it each.
        std::thread second([&] {
            while (running.load() > 0) pod->Flush(false);
        });
        while (running.load() > 0) {
            ActivityScope scope(pod.get(), "Refresh");
            pod->Flush(true);
        }
        // A zero in `running` does not mean that the threads have ended. They must be joined
        // before the pod they use by reference is destroyed at the end of this block.
        for (auto& w : workers) w.join();
        second.join();
    }
    // Opened anew from the file, so the IDs are looked up in what was stored and not in the memory
    // of the first pod.
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    for (auto& list : ids) {
        EXPECT_EQ(list.size(), size_t{kEach});
        for (VorletID id : list) EXPECT_TRUE(pod->HasVorlet(id));
    }
    EXPECT_EQ(pod->GetVorletCount(3) + pod->GetVorletCount(0), podOwn + kThreads * kEach);
    IntegrityReport report;
    EXPECT_TRUE(pod->Space()->CheckIntegrity(&report)) << report.text;
}

}  // namespace

}  // namespace
}  // namespace PodObjectsTestFile
