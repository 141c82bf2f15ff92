// Many row keys at once against the same keys added one at a time into a twin table: the
// same answers key by key, the same row keys in the same order, the same next key, the same
// key list once the pod is opened again.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "support/CaseName.h"

namespace AddKeysTestFile {
namespace {

using Database::DBTable;
using namespace querytest;

namespace {

constexpr uint64_t kSentinel = ~uint64_t{0};

struct KeysCase {
    const char* name;
    std::vector<uint64_t> held;  // in the list before
    std::vector<uint64_t> keys;  // given at once
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

// from, from + step, ... as far as to.
std::vector<uint64_t> Run(int64_t from, int64_t to, int64_t step) {
    std::vector<uint64_t> out;
    for (int64_t k = from; step > 0 ? k <= to : k >= to; k += step) out.push_back(static_cast<uint64_t>(k));
    return out;
}

std::vector<KeysCase> Cases() {
    std::vector<KeysCase> out;
    out.push_back({"AscendingIntoEmptyList", {}, Run(1, 60000, 1)});
    out.push_back({"DescendingBesideHeldKeys", Run(7, 21000, 7), Run(20000, 1, -1)});
    {
        // Repeats next to each other and apart within one worker's range, 0 and the sentinel.
        std::vector<uint64_t> keys = Run(100, 4000, 3);
        keys.insert(keys.begin() + 10, keys[10]);
        keys.insert(keys.begin() + 900, keys[20]);
        keys.insert(keys.begin() + 40, 0);
        keys.insert(keys.begin() + 50, kSentinel);
        keys.push_back(keys[5]);
        out.push_back({"RepeatsZeroAndSentinel", {}, keys});
    }
    out.push_back({"EveryKeyHeld", Run(1, 9000, 1), Run(9000, 1, -1)});
    out.push_back({"KeysFarAboveTheNext", Run(1, 10, 1), Run(1000000000, 1000090000, 7)});
    out.push_back({"NoKeys", Run(1, 5, 1), {}});
    return out;
}

class AddKeysTest : public StoredPodTest, public ::testing::WithParamInterface<KeysCase> {
protected:
    std::shared_ptr<DBTable> Make(const std::string& name) {
        auto t = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable(name, SalesColumns(), Database::TableSizeClasses::Large, nullptr));
        EXPECT_TRUE(t);
        if (!t) return t;
        for (uint64_t k : GetParam().held) EXPECT_TRUE(t->AddKey(k));
        return t;
    }
};

TEST_P(AddKeysTest, ManyAtOnceAddWhatOneAtATimeAdds) {
    const KeysCase& c = GetParam();
    std::shared_ptr<DBTable> bulk = Make("Bulk");
    std::shared_ptr<DBTable> single = Make("Single");
    ASSERT_TRUE(bulk && single);

    std::vector<uint8_t> added;
    const uint64_t answer = bulk->AddKeys(c.keys, &added);
    std::vector<uint8_t> wanted;
    uint64_t wantedAnswer = 0;
    for (uint64_t k : c.keys) {
        wanted.push_back(single->AddKey(k) ? 1 : 0);
        wantedAnswer += wanted.back();
    }
    EXPECT_EQ(answer, wantedAnswer);
    EXPECT_EQ(added, wanted);
    std::vector<uint64_t> bulkRows, singleRows;
    bulk->GetRowKeys(bulkRows);
    single->GetRowKeys(singleRows);
    EXPECT_EQ(bulkRows, singleRows);
    EXPECT_EQ(bulk->RowCount(), single->RowCount());
    EXPECT_EQ(bulk->NextRowKey(), single->NextRowKey());
    IntegrityReport report;
    EXPECT_TRUE(bulk->CheckIntegrity(&report)) << report.text;

    const VorletID bulkId = bulk->TableObjectId(), singleId = single->TableObjectId();
    bulk->Flush(false);
    single->Flush(false);
    bulk.reset();
    single.reset();
    Reopen();
    std::vector<uint64_t> listed[2];
    int at = 0;
    for (VorletID id : {bulkId, singleId}) {
        std::unique_ptr<Vorlet::KeyListVorlet> keys = OpenKeyList(*pod, id);
        ASSERT_TRUE(keys);
        keys->GetKeys(listed[at]);
        std::sort(listed[at].begin(), listed[at].end());
        ++at;
    }
    EXPECT_EQ(listed[0], listed[1]);
    EXPECT_EQ(listed[0].size(), c.held.size() + wantedAnswer);
}

INSTANTIATE_TEST_SUITE_P(Keys, AddKeysTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace

}  // namespace
}  // namespace AddKeysTestFile
