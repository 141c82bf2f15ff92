// Adds to objects whose full blocks have left memory, with every read failing from the add
// on: an add that must search a block it cannot bring back stores nothing and the object
// counts the failure; once reads work, the entry is there once, as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PodTestSupport.h"
#include "TagColumnSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/storage/KeyListBlock.h"
#include "support/FaultEnv.h"

namespace UnreadBlockWritesTestFile {
namespace {

using namespace Vorlet;

constexpr uint64_t kColumnTag = 3 | (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32);
constexpr int64_t kValues = 56000;  // about seven full blocks a chain
constexpr uint64_t kKeys = 100000;  // about six full blocks a bucket

bool IsMediumFailure(const Platform::Status& s) {
    return s.Kind() == Platform::ErrorKind::IOError && s.Message().find("Cannot read") != std::string::npos;
}

// A values object and a key list on a FILE pod over a medium that can refuse reads, each
// filled, written out and its full blocks released; a stored value and a held key whose
// blocks are out of memory.
struct World {
    TempFolder dir;
    FaultEnv env;
    std::unique_ptr<Pod> pod;
    std::unique_ptr<ValuesVorlet> values;
    std::unique_ptr<KeyListVorlet> keys;
    int64_t storedValue = -1;
    uint64_t storedLocator = 0;
    uint64_t heldKey = 0;

    ::testing::AssertionResult Make() {
        pod = OpenPod(DescribePod(PodStorageKinds::File, dir), &env);
        if (!pod) return ::testing::AssertionFailure() << "no pod";
        // 32 chains grown 32 blocks at a time: chunks of the system's pages, which can leave.
        VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Tag, TagSubtypes::DBColumnValues);
        spec.tagId = kColumnTag;
        spec.hash1 = 32;
        spec.hash2 = 1;
        values = DowncastHandle<ValuesVorlet>(pod->CreateVorlet(spec));
        VorletSpec listSpec = SpecOf(VorletClasses::Private, VorletTypes::Set, SetSubtypes::KeyList);
        listSpec.hash1 = 32;
        keys = DowncastHandle<KeyListVorlet>(pod->CreateVorlet(listSpec));
        if (!values || !keys) return ::testing::AssertionFailure() << "no objects";
        std::vector<uint64_t> locators;
        for (int64_t i = 0; i < kValues; ++i) {
            Value v = KeyedInt(i * 7919);
            if (!values->AddValue(&v, false)) return ::testing::AssertionFailure() << "value " << i << " refused";
            locators.push_back(v.Locator());
        }
        std::vector<uint64_t> rising;
        for (uint64_t k = 1; k <= kKeys; ++k) rising.push_back(3 * k);
        std::vector<uint8_t> added;
        if (keys->AddNewKeys(rising, &added) != kKeys) return ::testing::AssertionFailure() << "keys refused";
        for (int pass = 0; pass < 2; ++pass) {
            values->FlushBlocks(true, false);
            keys->FlushBlocks(true, false);
            values->ReleaseCleanBlocks();
            keys->ReleaseCleanBlocks();
        }
        for (int64_t i = 0; i < kValues && storedValue < 0; ++i) {
            for (StructuredBlock* b : values->Values()->PlacedBlocks()) {
                if (b->Index() != LocatorBlockIndex(locators[static_cast<size_t>(i)]) || b->IsResident()) continue;
                storedValue = i * 7919;
                storedLocator = locators[static_cast<size_t>(i)];
            }
        }
        // A block's last key, which nothing removed: held there.
        for (const auto& b : keys->BlockList()) {
            if (heldKey == 0 && b->IsStructured() && !b->IsResident())
                heldKey = static_cast<KeyListBlock*>(b.get())->LastKey();
        }
        if (storedValue < 0 || heldKey == 0) return ::testing::AssertionFailure() << "no block left memory";
        return ::testing::AssertionSuccess();
    }
};

struct WriteCase {
    const char* name;
    bool keyList;
    // Answers whether the write stored its entry.
    std::function<bool(World&)> write;
};

const WriteCase kWrites[] = {
    {"ValueAdd", false,
     [](World& w) {
         Value v = KeyedInt(w.storedValue);
         return w.values->AddValue(&v, false);
     }},
    {"ValueBulkAdd", false,
     [](World& w) {
         Value v = KeyedInt(w.storedValue);
         std::vector<uint8_t> added;
         return w.values->AddValuesInBulk({&v}, 1, &added) != 0;
     }},
    {"KeyAdd", true, [](World& w) { return w.keys->AddKey(w.heldKey); }},
    {"KeyAddNew", true,
     [](World& w) {
         std::vector<uint8_t> added;
         return w.keys->AddNewKeys({w.heldKey}, &added) != 0;
     }},
};

class UnreadBlockWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(UnreadBlockWrites, AnAddThatCannotSearchStoresNothingAndTheEntryStaysOnce) {
    const WriteCase& c = GetParam();
    World w;
    ASSERT_TRUE(w.Make());
    ManagedVorlet* object = c.keyList ? static_cast<ManagedVorlet*>(w.keys.get()) : w.values.get();
    const uint64_t failuresBefore = object->ReadBackFailures();
    w.env.failLaterReads = true;
    w.env.failReadAt = w.env.reads.load() + 1;
    const bool stored = c.write(w);
    w.env.failReadAt = 0;
    w.env.failLaterReads = false;
    EXPECT_FALSE(stored) << "stored beside an entry it could not read";
    EXPECT_GT(object->ReadBackFailures(), failuresBefore);
    EXPECT_TRUE(IsMediumFailure(object->ReadBackFailure())) << object->ReadBackFailure().Message();

    IntegrityReport report;
    if (c.keyList) {
        EXPECT_EQ(w.keys->MemberCount(), kKeys);
        std::vector<uint64_t> held;
        w.keys->GetKeys(held);
        EXPECT_EQ(std::count(held.begin(), held.end(), w.heldKey), 1);
        EXPECT_EQ(held.size(), kKeys);
        EXPECT_TRUE(w.keys->CheckContents(&report)) << report.Text();
        EXPECT_TRUE(w.keys->AddKey(w.heldKey));
        EXPECT_EQ(w.keys->MemberCount(), kKeys);
    } else {
        EXPECT_EQ(w.values->ValueCount(), static_cast<uint32_t>(kValues));
        Value probe = KeyedInt(w.storedValue);
        EXPECT_EQ(w.values->Values()->GetReferenceCount(&probe), 1u);
        Value again = KeyedInt(w.storedValue);
        ASSERT_TRUE(w.values->AddValue(&again, false));
        EXPECT_EQ(again.Locator(), w.storedLocator);
        EXPECT_EQ(w.values->ValueCount(), static_cast<uint32_t>(kValues));
        EXPECT_TRUE(w.values->CheckIntegrity(&report)) << report.Text();
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, UnreadBlockWrites, ::testing::ValuesIn(kWrites),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace UnreadBlockWritesTestFile
