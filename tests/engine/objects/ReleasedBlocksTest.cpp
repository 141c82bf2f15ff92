// Long inserts that let their written, full blocks leave memory after each unit: every row
// reads back while the blocks come and go, after reopening the pod too, and readers that
// look keys up without locks while a writer inserts and releases never miss one.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "TagColumnSupport.h"

namespace ReleasedBlocksTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint64_t kColumnTag = 3 | (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32);
constexpr int64_t kDistinct = 3000;  // values recur: full values blocks are written again

VorletSpec TagSpec(uint16_t subtype) {
    VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Tag, subtype);
    spec.tagId = kColumnTag;
    // 64 chains: blocks fill, and growth comes in chunks of the system's pages.
    spec.hash1 = 16;
    spec.hash2 = 4;
    return spec;
}

int64_t ValueOfRow(uint64_t row) { return static_cast<int64_t>((row * 7919) % kDistinct); }

struct Column {
    std::unique_ptr<LinksVorlet> links;
    std::unique_ptr<ValuesVorlet> values;

    bool AddRow(uint64_t row) {
        Value v = KeyedInt(ValueOfRow(row));
        if (!values->AddValue(&v, false)) return false;
        uint64_t locator = v.Locator();
        return links->AddLink(row, &locator);
    }
    uint32_t Release() { return links->ReleaseCleanBlocks() + values->ReleaseCleanBlocks(); }
    // A unit's end in a long insert: written out, then the full blocks may go.
    uint32_t EndUnit() {
        links->FlushBlocks(true, false);
        values->FlushBlocks(true, false);
        return Release();
    }
    // The row's value read through the lock-free key lookup; false when not found.
    bool ReadRow(uint64_t row, int64_t* value) {
        uint64_t locator = 0;
        if (!links->Links()->FindValue(row, &locator)) return false;
        std::unique_ptr<Value> v = values->GetValue(locator);
        if (!v) return false;
        *value = v->ToInt64();
        return true;
    }
    // Every row 1 .. rows has its value; the rows that do not, at most a few named.
    std::string MissingRows(uint64_t rows) {
        std::string missing;
        int named = 0;
        for (uint64_t row = 1; row <= rows && named < 5; ++row) {
            int64_t value = -1;
            if (ReadRow(row, &value) && value == ValueOfRow(row)) continue;
            missing += " " + std::to_string(row) + "=" + std::to_string(value);
            ++named;
        }
        return missing;
    }
};

struct KindCase {
    PodStorageKind kind;
    const char* name;
};

class ReleasedBlocks : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override {
        pod = OpenPod(DescribePod(GetParam().kind, dir));
        ASSERT_TRUE(pod);
        column.links = DowncastHandle<LinksVorlet>(pod->CreateVorlet(TagSpec(TagSubtypes::DBColumnLinks)));
        column.values = DowncastHandle<ValuesVorlet>(pod->CreateVorlet(TagSpec(TagSubtypes::DBColumnValues)));
        ASSERT_TRUE(column.links && column.values);
    }
    bool Releases() const { return GetParam().kind != PodStorageKinds::Memory; }

    TempFolder dir;
    std::unique_ptr<Pod> pod;
    Column column;
};

}  // namespace

// Rows inserted in units, each ended by a flush and a release: all read back before and
// after reopening, reference counts whole, and the objects pass their checks.
TEST_P(ReleasedBlocks, EveryRowReadsBackAfterUnitsReleasedAndReopened) {
    constexpr uint64_t kRows = 24000, kUnit = 3000;
    uint32_t released = 0;
    for (uint64_t row = 1; row <= kRows; ++row) {
        ASSERT_TRUE(column.AddRow(row)) << "row " << row;
        if (row % kUnit == 0) released += column.EndUnit();
    }
    if (Releases()) {
        EXPECT_GT(released, 50u);
    } else {
        EXPECT_EQ(released, 0u);
    }
    EXPECT_EQ(column.MissingRows(kRows), "");
    EXPECT_EQ(column.values->ValueCount(), static_cast<uint32_t>(kDistinct));
    Value probe = KeyedInt(ValueOfRow(5));
    EXPECT_EQ(column.values->Values()->GetReferenceCount(&probe), kRows / kDistinct);
    const VorletID linksId = column.links->Id(), valuesId = column.values->Id();
    column.EndUnit();
    column = Column();

    pod.reset();
    pod = OpenPod(DescribePod(GetParam().kind, dir));
    ASSERT_TRUE(pod);
    if (!Releases()) return;  // a pod held in memory is gone with it
    column.links = DowncastHandle<LinksVorlet>(pod->GetVorlet(linksId, VorletTypes::Tag, TagSubtypes::DBColumnLinks));
    column.values =
        DowncastHandle<ValuesVorlet>(pod->GetVorlet(valuesId, VorletTypes::Tag, TagSubtypes::DBColumnValues));
    ASSERT_TRUE(column.links && column.values);
    EXPECT_EQ(column.MissingRows(kRows), "");
    EXPECT_EQ(column.links->LinkCount(), kRows);
    EXPECT_EQ(column.values->Values()->GetReferenceCount(&probe), kRows / kDistinct);
    IntegrityReport report;
    EXPECT_TRUE(column.links->CheckIntegrity(&report)) << report.text;
    EXPECT_TRUE(column.values->CheckIntegrity(&report)) << report.text;
}

// Readers look up rows of finished units without locks while the writer adds units and
// releases after each: a reader that met a released block as zeros would miss its row.
TEST_P(ReleasedBlocks, LockFreeReadersNeverMissARowWhileBlocksAreReleased) {
    constexpr uint64_t kUnits = 12, kUnit = 2000;
    constexpr int kReaders = 3;
    std::atomic<uint64_t> finished{0};
    std::atomic<bool> done{false};
    std::atomic<uint64_t> misses{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937_64 random(static_cast<uint64_t>(r) + 1);
            while (!done.load()) {
                const uint64_t rows = finished.load();
                if (rows == 0) {
                    std::this_thread::yield();
                    continue;
                }
                const uint64_t row = random() % rows + 1;
                int64_t value = -1;
                if (!column.ReadRow(row, &value) || value != ValueOfRow(row)) misses.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    }
    uint32_t released = 0;
    for (uint64_t unit = 0; unit < kUnits; ++unit) {
        for (uint64_t row = unit * kUnit + 1; row <= (unit + 1) * kUnit; ++row) {
            if (!column.AddRow(row)) {
                ADD_FAILURE() << "row " << row;
                break;
            }
        }
        released += column.EndUnit();
        finished.store((unit + 1) * kUnit);
    }
    // The last release with readers still at work.
    const uint64_t target = reads.load() + 10000;
    while (reads.load() < target) released += column.Release();
    done.store(true);
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(misses.load(), 0u) << "of " << reads.load() << " reads";
    if (Releases()) {
        EXPECT_GT(released, 50u);
    }
    EXPECT_EQ(column.MissingRows(kUnits * kUnit), "");
}

// Values added one at a time: a block their adds fill leaves at the first pass after it is
// written, and a later add of a value held far down its chain reads back only the block
// that holds it (the others' summaries rule the value out), not every block before it.
TEST(ReleasedValuesBlocks, FilledBlocksLeaveAtOnceAndAnAddReadsBackOnlyItsHolder) {
    TempFolder dir;
    std::unique_ptr<Pod> pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    // 32 chains, grown 32 blocks at a time: chunks of the system's pages, which can be released.
    VorletSpec spec = TagSpec(TagSubtypes::DBColumnValues);
    spec.hash1 = 32;
    spec.hash2 = 1;
    auto values = DowncastHandle<ValuesVorlet>(pod->CreateVorlet(spec));
    ASSERT_TRUE(values);
    constexpr int64_t kValues = 56000;  // about seven blocks a chain
    std::vector<uint64_t> locators;
    auto addUpTo = [&](int64_t end) {
        for (int64_t i = static_cast<int64_t>(locators.size()); i < end; ++i) {
            Value v = KeyedInt(i * 7919);
            if (!values->AddValue(&v, false)) return false;
            locators.push_back(v.Locator());
        }
        values->FlushBlocks(true, false);
        return true;
    };
    auto fullBlocks = [&] {
        std::vector<StructuredBlock*> full;
        for (StructuredBlock* b : values->Values()->PlacedBlocks())
            if (b->SeemsFull()) full.push_back(b);
        return full;
    };
    ASSERT_TRUE(addUpTo(kValues / 2));
    const std::vector<StructuredBlock*> earlier = fullBlocks();
    values->ReleaseCleanBlocks();
    ASSERT_TRUE(addUpTo(kValues));
    values->ReleaseCleanBlocks();
    uint32_t filled = 0, kept = 0;
    for (StructuredBlock* b : fullBlocks()) {
        if (std::find(earlier.begin(), earlier.end(), b) != earlier.end()) continue;
        ++filled;
        kept += b->IsResident() ? 1 : 0;
    }
    ASSERT_GT(filled, 50u);
    EXPECT_LE(kept, filled / 10) << "blocks filled since the last pass kept a pass longer";

    // The last value of a chain's last full block: the chain's other full blocks lie ahead
    // of it. A block's chain is read from the locators, not from the block's bytes.
    values->ReleaseCleanBlocks();
    const std::vector<StructuredBlock*> full = fullBlocks();
    std::map<uint32_t, uint8_t> chainOf;
    for (uint64_t l : locators) chainOf[LocatorBlockIndex(l)] = LocatorHash1Index(l);
    int64_t target = -1;
    StructuredBlock* holder = nullptr;
    for (int64_t i = kValues - 1; i >= 0 && !holder; --i) {
        for (StructuredBlock* b : full)
            if (b->Index() == LocatorBlockIndex(locators[static_cast<size_t>(i)])) holder = b;
        if (holder) target = i;
    }
    ASSERT_TRUE(holder);
    uint32_t sameChain = 0;
    for (StructuredBlock* b : full) sameChain += chainOf[b->Index()] == chainOf[holder->Index()] ? 1 : 0;
    ASSERT_GE(sameChain, 4u);
    std::vector<bool> residentBefore;
    for (StructuredBlock* b : full) residentBefore.push_back(b->IsResident());
    Value again = KeyedInt(target * 7919);
    ASSERT_TRUE(values->AddValue(&again, false));
    EXPECT_EQ(again.Locator(), locators[static_cast<size_t>(target)]);
    EXPECT_TRUE(holder->IsResident());
    uint32_t readBack = 0;
    for (size_t b = 0; b < full.size(); ++b) readBack += !residentBefore[b] && full[b]->IsResident() ? 1 : 0;
    EXPECT_LE(readBack, 2u) << "blocks read back by one add, with " << sameChain << " full in its chain";
    Value probe = KeyedInt(target * 7919);
    EXPECT_EQ(values->Values()->GetReferenceCount(&probe), 2u);
    EXPECT_EQ(values->ValueCount(), static_cast<uint32_t>(kValues));
}

// Rows of one key class at a time (keys of one column of the links chains): the last,
// partial blocks of the other columns' chains are written at the first pass that finds
// them left alone and leave memory, those being filled stay; a class's next turn reads
// its blocks back and appends to them.
TEST(ReleasedLinksBlocks, QuietPartialBlocksLeaveAndTakeLinksAgainOnTheirTurn) {
    TempFolder dir;
    std::unique_ptr<Pod> pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    Column column;
    column.links = DowncastHandle<LinksVorlet>(pod->CreateVorlet(TagSpec(TagSubtypes::DBColumnLinks)));
    column.values = DowncastHandle<ValuesVorlet>(pod->CreateVorlet(TagSpec(TagSubtypes::DBColumnValues)));
    ASSERT_TRUE(column.links && column.values);
    constexpr uint64_t kColumns = 16, kRows = 6000;  // most chains' blocks stay partial
    for (uint64_t row = 1; row <= kRows; ++row) ASSERT_TRUE(column.AddRow(row)) << "row " << row;
    auto residentPartial = [&](uint32_t* otherColumns) {
        uint32_t resident = 0;
        *otherColumns = 0;
        for (StructuredBlock* b : column.links->Links()->PlacedBlocks()) {
            if (b->SeemsFull() || !b->IsResident()) continue;
            ++resident;
            if (b->Hash1Index() != 0) ++*otherColumns;
        }
        return resident;
    };
    uint32_t partial = 0, others = 0;
    for (StructuredBlock* b : column.links->Links()->PlacedBlocks()) partial += b->SeemsFull() ? 0 : 1;
    ASSERT_GT(partial, kColumns);
    column.EndUnit();  // filled since the last pass: kept
    EXPECT_EQ(residentPartial(&others), partial);
    column.EndUnit();  // left alone since: written and released
    EXPECT_EQ(residentPartial(&others), 0u);

    // Turns of column 0 alone (keys kColumns apart): its chains' blocks come back and stay.
    std::vector<uint64_t> turn;
    for (uint64_t row = kRows + kColumns; turn.size() < 500; row += kColumns) turn.push_back(row);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = static_cast<size_t>(pass); i < turn.size(); i += 2) ASSERT_TRUE(column.AddRow(turn[i]));
        column.EndUnit();
        EXPECT_GT(residentPartial(&others), 0u);
        EXPECT_EQ(others, 0u) << "blocks of columns left alone stayed in memory";
    }
    EXPECT_EQ(column.MissingRows(kRows), "");
    for (uint64_t row : turn) {
        int64_t value = -1;
        EXPECT_TRUE(column.ReadRow(row, &value) && value == ValueOfRow(row)) << "row " << row;
    }
    EXPECT_EQ(column.links->LinkCount(), kRows + turn.size());
    IntegrityReport report;
    EXPECT_TRUE(column.links->CheckIntegrity(&report)) << report.text;
}

// A key list filled with rising keys: its full blocks leave memory at the first pass after
// they are written; keys outside every block's range are answered without reading one back,
// and a held key in a block that left is found, refused as new and removed through it.
TEST(ReleasedKeyListBlocks, FullBlocksLeaveAndTheirKeysStayFoundRefusedAndRemovable) {
    TempFolder dir;
    std::unique_ptr<Pod> pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Set, SetSubtypes::KeyList);
    spec.hash1 = 32;  // grown 32 blocks at a time: chunks of the system's pages
    auto keys = DowncastHandle<KeyListVorlet>(pod->CreateVorlet(spec));
    ASSERT_TRUE(keys);
    constexpr uint64_t kKeys = 100000;  // about six blocks a bucket
    std::vector<uint64_t> rising;
    for (uint64_t k = 1; k <= kKeys; ++k) rising.push_back(3 * k);
    std::vector<uint8_t> added;
    ASSERT_EQ(keys->AddNewKeys(rising, &added), kKeys);
    keys->FlushBlocks(true, false);
    keys->ReleaseCleanBlocks();
    auto resident = [&] {
        uint32_t n = 0;
        for (const auto& b : keys->BlockList()) n += b->IsResident() ? 1 : 0;
        return n;
    };
    uint32_t released = 0;
    for (const auto& b : keys->BlockList())
        if (b->IsStructured() && static_cast<StructuredBlock*>(b.get())->SeemsFull()) released += b->IsResident() ? 0 : 1;
    ASSERT_GE(released, 150u) << "full blocks stayed in memory";

    const uint32_t before = resident();
    EXPECT_FALSE(keys->HasMember(1));
    EXPECT_FALSE(keys->HasMember(3 * kKeys + 4));
    EXPECT_EQ(resident(), before) << "a key outside every range read a block back";

    EXPECT_TRUE(keys->HasMember(3 * 100));
    EXPECT_FALSE(keys->HasMember(3 * 100 + 4));
    const std::vector<uint64_t> mixed{3 * 200, 3 * kKeys + 3, 3 * 300 + 1};
    EXPECT_EQ(keys->AddNewKeys(mixed, &added), 2u);
    EXPECT_EQ(added, (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_TRUE(keys->RemoveMember(3 * 50));
    EXPECT_FALSE(keys->HasMember(3 * 50));

    std::vector<uint64_t> expected = rising;
    expected.erase(std::find(expected.begin(), expected.end(), 3 * 50));
    expected.push_back(3 * kKeys + 3);
    expected.push_back(3 * 300 + 1);
    std::sort(expected.begin(), expected.end());
    std::vector<uint64_t> held;
    keys->GetKeys(held);
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, expected);
    IntegrityReport report;
    EXPECT_TRUE(keys->CheckContents(&report)) << report.Text();
    EXPECT_TRUE(keys->CheckIntegrity(&report)) << report.Text();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReleasedBlocks,
                         ::testing::Values(KindCase{PodStorageKinds::Memory, "Memory"},
                                           KindCase{PodStorageKinds::File, "File"},
                                           KindCase{PodStorageKinds::FileSet, "FileSet"},
                                           KindCase{PodStorageKinds::Folder, "Folder"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ReleasedBlocksTestFile
