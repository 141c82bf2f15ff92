// The pod's open tables: one instance per table object whoever asks and however many ask
// at once, eviction of idle tables, tables made without a table object, the listing of
// cached and substitution tables, and substitution pairs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/MemoryTable.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"

namespace PodDBTablesTestFile {
namespace {

using namespace Vorlet;

namespace {

// Packs the type into the upper 32 bits and the column number into the lower ones, so column 2
// becomes STRING << 32 | 2. The value is widened to 64 bits first, because shifting a 32-bit value
// by 32 is undefined.
ColumnRecord TextColumn(uint32_t number, const char* name) {
    return ColumnRecord((uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | number, name);
}

class PodDBTablesTest : public OpenPodTest<> {
protected:
    // The counter and the flag are reached through static functions and outlive a test, so they
    // are reset here. That happens after the base has opened the pod, so nothing done during
    // opening is counted.
    void SetUp() override {
        OpenPodTest<>::SetUp();
        MemoryTable::Register();
        MemoryTable::Opened() = 0;
        MemoryTable::WithoutObject() = false;
    }
    // Runs even when an assertion leaves a test early, so a flag left on cannot spoil the next
    // test.
    void TearDown() override { MemoryTable::WithoutObject() = false; }

    // A stored table of that many text columns; answers its table object's ID.
    VorletID StoredTable(const std::string& name, uint32_t columns) {
        std::vector<ColumnRecord> records;
        // Column numbers start at 1, so two columns become c1 and c2.
        for (uint32_t n = 1; n <= columns; ++n) records.push_back(TextColumn(n, ("c" + std::to_string(n)).c_str()));
        std::shared_ptr<PodTable> table = pod->CreateDBTable(name, records, 0, nullptr);
        EXPECT_TRUE(table && table->TableObject());
        // A failed creation is recorded and answered with 0, which callers test for before using
        // the ID. The local pointer ends here, so afterwards no caller holds the table and it can
        // be evicted.
        return table && table->TableObject() ? table->TableObject()->Id() : 0;
    }
    // Leaves only tables that callers hold in the list.
    void EvictAll() {
        MemoryTable::WithoutObject() = true;
        // Each creation evicts one idle table, and a table made without a table object is not
        // listed itself, so every call can shrink the list by one. Eight calls are ample for the
        // tests here, which store one table before evicting.
        for (int i = 0; i < 8; ++i) pod->CreateDBTable("x", {}, 0, nullptr);
        MemoryTable::WithoutObject() = false;
    }
};

TEST_F(PodDBTablesTest, CachedAndUncachedOpensShareOneInstance) {
    const VorletID id = StoredTable("t", 2);
    ASSERT_NE(id, 0u);
    EvictAll();
    ASSERT_FALSE(pod->IsTableCached(id));

    // An uncached copy that a caller holds is the table every later caller gets.
    std::shared_ptr<PodTable> loose = pod->GetDBTable(id, false);
    ASSERT_TRUE(loose);
    EXPECT_FALSE(pod->IsTableCached(id));
    EXPECT_EQ(pod->GetDBTable(id, false), loose);
    // Asking for a cached table while a loose copy is held must put that same instance in the
    // list, not open a second one.
    EXPECT_EQ(pod->GetDBTable(id, true), loose);
    EXPECT_TRUE(pod->IsTableCached(id));
    EXPECT_EQ(pod->GetDBTable(id, true), loose);
    EXPECT_EQ(pod->GetDBTable(id, false), loose);
    // The counter was last zeroed in SetUp, so creating the table does not count as opening it;
    // the five requests above led to one open.
    EXPECT_EQ(MemoryTable::Opened(), 1);
    std::vector<VorletRecord> cached;
    pod->GetCachedTables(cached);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].id, id);
    EXPECT_EQ(cached[0].type, VorletTypes::Set);
    EXPECT_EQ(cached[0].subtype, SetSubtypes::DBTable);
}

TEST_F(PodDBTablesTest, ATableReleasedWhileSomeoneOpensItIsWrittenBeforeItReopens) {
    const VorletID id = StoredTable("t", 1);
    ASSERT_NE(id, 0u);
    EvictAll();
    // No instance may be alive when MostLive is zeroed, or the peak checked at the end would
    // include an older one.
    ASSERT_EQ(MemoryTable::Live(), 0);
    MemoryTable::MostLive() = 0;
    std::shared_ptr<PodTable> loose = pod->GetDBTable(id, false);
    ASSERT_TRUE(loose);
    // Taken before the releasing thread starts; read later, it could already include the closing
    // that the loop below waits for, and the loop would never end.
    const int closings = MemoryTable::ClosingsBegun();
    std::thread releaser([&] { loose.reset(); });
    while (MemoryTable::ClosingsBegun() == closings) std::this_thread::yield();
    // The spin above ends once the destructor has begun on the other thread, so this call is aimed
    // at the time while the old instance is still closing.
    std::shared_ptr<PodTable> again = pod->GetDBTable(id, false);
    releaser.join();
    ASSERT_TRUE(again);
    // A peak of one shows that the new instance was not built until the old one was gone.
    EXPECT_EQ(MemoryTable::MostLive(), 1);
}

TEST_F(PodDBTablesTest, OnlyTableSetsOpen) {
    const VorletID keyList = pod->CreateList(0, "not a table");
    const VorletID id = StoredTable("t", 1);
    EXPECT_FALSE(pod->GetDBTable(0, true));
    EXPECT_FALSE(pod->GetDBTable(keyList, true));
    // A fresh ID that belongs to no stored object.
    EXPECT_FALSE(pod->GetDBTable(NewVorletId(VorletClasses::Private), true));
    EXPECT_FALSE(pod->IsTableCached(keyList));
    EXPECT_TRUE(pod->GetDBTable(id, true));
}

TEST_F(PodDBTablesTest, ThreadsOpeningOneTableTogetherGetOneInstance) {
    const VorletID id = StoredTable("shared", 2);
    ASSERT_NE(id, 0u);
    EvictAll();
    // Counting restarts after the table was stored and evicted, so the threads' opens are counted
    // alone.
    MemoryTable::Opened() = 0;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<std::shared_ptr<PodTable>> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        // The index is captured by value because the loop changes it while threads run. Even
        // indexes ask for caching and odd ones do not, so both ways of opening race each other.
        threads.emplace_back([&, i] { got[i] = pod->GetDBTable(id, i % 2 == 0); });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(got[0]);
    for (const auto& t : got) EXPECT_EQ(t, got[0]);
    EXPECT_EQ(MemoryTable::Opened(), 1);
    std::vector<VorletRecord> cached;
    pod->GetCachedTables(cached);
    // Four threads asked for caching, yet the table is listed once.
    EXPECT_EQ(cached.size(), 1u);
}

TEST_F(PodDBTablesTest, TableWithoutTableObjectIsNeitherReturnedNorListed) {
    MemoryTable::WithoutObject() = true;
    EXPECT_FALSE(pod->CreateDBTable("none", {TextColumn(1, "a")}, 0, nullptr));
    std::vector<VorletRecord> cached;
    pod->GetCachedTables(cached);
    EXPECT_TRUE(cached.empty());
}

TEST_F(PodDBTablesTest, CreatingEvictsTheFirstIdleTableAndAppends) {
    // Holding the pointers keeps these tables from being idle, so the creations in this loop find
    // nothing to evict.
    std::vector<std::shared_ptr<PodTable>> held;
    std::vector<VorletID> ids;
    for (const char* name : {"one", "two", "three"}) {
        held.push_back(pod->CreateDBTable(name, {TextColumn(1, "a")}, 0, nullptr));
        ASSERT_TRUE(held.back());
        ids.push_back(held.back()->TableObject()->Id());
    }
    held[1].reset();  // only the second is idle
    std::shared_ptr<PodTable> fourth = pod->CreateDBTable("four", {TextColumn(1, "a")}, 0, nullptr);
    ASSERT_TRUE(fourth);
    std::vector<VorletRecord> cached;
    pod->GetCachedTables(cached);
    std::vector<VorletID> listed;
    for (const VorletRecord& r : cached) listed.push_back(r.id);
    // The second table leaves a gap that closes up, and the new one goes to the end: one, two,
    // three becomes one, three, four.
    EXPECT_EQ(listed, (std::vector<VorletID>{ids[0], ids[2], fourth->TableObject()->Id()}));
    // The evicted table reopens from what it wrote.
    std::shared_ptr<PodTable> again = pod->GetDBTable(ids[1], false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ColumnCount(), 1u);
}

TEST_F(PodDBTablesTest, OpenTableListKeepsTheFirstTableOfAnId) {
    const VorletID id = StoredTable("t", 1);
    std::shared_ptr<PodTable> first = pod->GetDBTable(id, true);
    ASSERT_TRUE(first);
    // Built outside the pod's list for an ID that is already open, to offer the list a rival
    // instance.
    auto other = std::make_shared<MemoryTable>(id, pod.get());
    // The answer is the table already listed, not the one offered, so callers must go on with the
    // returned pointer.
    EXPECT_EQ(pod->AddOpenTable(id, other), first);
    EXPECT_EQ(pod->GetOpenTable(id), first);
}

TEST_F(PodDBTablesTest, SubstitutionTablesAreTheNamedTwoColumnOnes) {
    const VorletID two = StoredTable("pairs", 2);
    const VorletID three = StoredTable("wide", 3);
    const VorletID unnamed = StoredTable("", 2);
    // All three must exist, or a missing table would look like one that was correctly filtered
    // out. One fails on its width and one on its empty name.
    ASSERT_TRUE(two && three && unnamed);
    std::vector<std::pair<VorletID, std::string>> listed;
    pod->ListSubstitutionTables(listed);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, two);
    EXPECT_EQ(listed[0].second, "pairs");
}

TEST_F(PodDBTablesTest, SubstitutionPairsSkipRowsMissingASecondValue) {
    const VorletID id = StoredTable("pairs", 2);
    ASSERT_NE(id, 0u);
    {
        std::shared_ptr<PodTable> shared = pod->GetDBTable(id, true);
        auto* table = dynamic_cast<MemoryTable*>(shared.get());
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->LoadColumns({}));
        for (uint64_t key = 1; key <= 1000; ++key) {
            std::vector<std::pair<uint32_t, std::string>> row{{1, "from" + std::to_string(key)}};
            // Row 500 gets its first column alone, so 1000 rows give 999 pairs.
            if (key != 500) row.push_back({2, "to" + std::to_string(key)});
            ASSERT_TRUE(table->AddRow(key, row));
        }
        table->Flush(false);
    }
    std::vector<Pod::SubstitutionPair> pairs;
    pod->GetSubstitutionPairs(id, pairs);
    ASSERT_EQ(pairs.size(), 999u);
    EXPECT_EQ(pairs[0].first->ToText(nullptr), "from1");
    EXPECT_EQ(pairs[0].second->ToText(nullptr), "to1");

    // With the missing value filled every row pairs.
    std::shared_ptr<PodTable> shared = pod->GetDBTable(id, false);
    auto* table = dynamic_cast<MemoryTable*>(shared.get());
    ASSERT_TRUE(table);
    // Adds the second column to a row that already exists. The count of 1000 below needs the first
    // value to have survived this.
    ASSERT_TRUE(table->AddRow(500, {{2, "to500"}}));
    pairs.clear();
    pod->GetSubstitutionPairs(id, pairs);
    EXPECT_EQ(pairs.size(), 1000u);
    // Any other width leaves the output alone.
    const VorletID wide = StoredTable("wide", 3);
    // The list still holds the 1000 pairs of the previous call, so an unchanged size shows that it
    // was neither cleared nor added to.
    pod->GetSubstitutionPairs(wide, pairs);
    EXPECT_EQ(pairs.size(), 1000u);
}

TEST_F(PodDBTablesTest, ObjectTablesCountTheirEntries) {
    TableVorlet* table = pod->TableOf(VorletClasses::Private);
    ASSERT_TRUE(table && table->Table());
    const uint64_t before = table->EntryCount();
    EXPECT_EQ(before, table->Table()->Entries());
    std::unique_ptr<Vorlet::Vorlet> made =
        pod->CreateVorlet(SpecOf(VorletClasses::Private, VorletTypes::Set, SetSubtypes::Collection));
    ASSERT_TRUE(made);
    EXPECT_EQ(table->EntryCount(), before + 1);
    // Moves the handle into the pod, so made must not be used afterwards.
    EXPECT_TRUE(pod->RemoveVorlet(std::move(made)));
    EXPECT_EQ(table->EntryCount(), before);
    IntegrityReport report;
    EXPECT_TRUE(table->CheckContents(&report, true)) << report.text;

    // Shifts the recorded count without adding entries, so a table with 10 entries would claim 13
    // and the check has to notice.
    table->AddToEntryCount(3);
    IntegrityReport wrong;
    EXPECT_FALSE(table->CheckContents(&wrong, true));
    EXPECT_NE(wrong.text.find("does not match"), std::string::npos) << wrong.text;
    IntegrityReport repair;
    repair.repair = 1;
    // With repair switched on the same mismatch is mended and the check succeeds, bringing the
    // count back to the real number of entries.
    EXPECT_TRUE(table->CheckContents(&repair, true));
    EXPECT_EQ(table->EntryCount(), before);
}

TEST_F(PodDBTablesTest, ObjectTableCountSurvivesReopen) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Set, SetSubtypes::Collection)));
    // Read before the pod is released, since the table belongs to it.
    const uint64_t count = pod->TableOf(VorletClasses::Public)->EntryCount();
    // The old pod has to be closed before the same folder is opened again, otherwise two pods
    // would work on one store.
    pod.reset();
    pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    EXPECT_EQ(pod->TableOf(VorletClasses::Public)->EntryCount(), count);
    // The recorded count is compared with the entries really present as well, so a wrong count
    // that was faithfully stored would still fail.
    EXPECT_EQ(count, pod->TableOf(VorletClasses::Public)->Table()->Entries());
}

}  // namespace

}  // namespace
}  // namespace PodDBTablesTestFile
