// A column's links read straight from the store while its blocks are not loaded, against
// the same links read from the loaded blocks; refused once they are loaded, and a read that
// fails leaves the object whole for a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "PodTestSupport.h"
#include "TagColumnSupport.h"
#include "engine/storage/LinksBlock.h"
#include "support/CaseName.h"
#include "support/FaultEnv.h"

namespace StoredBlockVisitTestFile {
namespace {

using namespace Vorlet;

namespace {

struct VisitCase {
    const char* name;
    uint32_t values;
    uint32_t keysPerValue;
    uint32_t valuesPerKey;  // 2 or more: each key linked to that many values
    uint32_t threads;
    bool failRead = false;  // a read of the store fails halfway
};

void PrintTo(const VisitCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredBlockVisitTest : public ::testing::TestWithParam<VisitCase> {
protected:
    std::vector<KeyLocator> Sorted(LinksVorlet& links) {
        std::vector<KeyLocator> all;
        EXPECT_TRUE(links.GetLinks(all));
        std::sort(all.begin(), all.end());
        return all;
    }

    TempFolder dir;
    FaultEnv env;
};

TEST_P(StoredBlockVisitTest, SameLinksAsTheLoadedBlocks) {
    const VisitCase& c = GetParam();
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    const uint64_t tagId = ColumnIdOf(DataType::INTEGER, 5);
    VorletID linksId = 0, valuesId = 0;
    {
        auto pod = OpenPod(d, &env);
        ASSERT_TRUE(pod);
        TagColumn column(tagId, "Column", 0);
        ASSERT_TRUE(column.AttachToPod(pod.get()));
        std::vector<Value> values;
        for (uint32_t i = 0; i < c.values; ++i) {
            // Value i links keys i / valuesPerKey * keysPerValue + 1 ...: with several values
            // per key, neighbouring values share their keys.
            std::vector<uint64_t> keys;
            const uint64_t base = uint64_t{i / c.valuesPerKey} * c.keysPerValue + 1;
            for (uint64_t k = 0; k < c.keysPerValue; ++k) keys.push_back(base + k);
            values.push_back(KeyedInt(static_cast<int64_t>(i) * 3 - 7, keys));
        }
        std::vector<Value*> pointers;
        for (Value& v : values) pointers.push_back(&v);
        ASSERT_EQ(column.AddValues(&pointers, false, c.valuesPerKey == 1), c.values);
        linksId = column.Links()->Id();
        valuesId = column.Values()->Id();
        column.FlushObjects(false);
        pod->Flush(false);
    }
    auto pod = OpenPod(d, &env);
    ASSERT_TRUE(pod);
    std::unique_ptr<LinksVorlet> links = DowncastHandle<LinksVorlet>(pod->GetVorlet(linksId, 0, 0));
    ASSERT_TRUE(links);
    ASSERT_FALSE(links->BlocksLoaded());
    if (c.failRead) env.failReadAt = env.reads + 3;
    std::mutex guard;
    std::vector<KeyLocator> stored;
    std::vector<uint32_t> workers;
    const bool whole =
        links->VisitStoredBlocks(c.threads, [&](uint32_t worker, const uint8_t* block) {
            std::vector<KeyLocator> mine;
            LinksBlock::VisitStoredLinks(
                block, [&](uint64_t key, uint64_t locator) { mine.emplace_back(key, locator); });
            std::lock_guard<std::mutex> hold(guard);
            stored.insert(stored.end(), mine.begin(), mine.end());
            workers.push_back(worker);
        });
    env.failReadAt = 0;
    EXPECT_EQ(whole, !c.failRead);
    for (uint32_t w : workers) EXPECT_LT(w, std::max(1u, c.threads));
    EXPECT_FALSE(links->BlocksLoaded());

    // The loaded blocks: the reference, and the visit is refused from now on.
    const std::vector<KeyLocator> loaded = Sorted(*links);
    EXPECT_EQ(loaded.size(), uint64_t{c.values} * c.keysPerValue);
    EXPECT_EQ(links->LinkCount(), loaded.size());
    std::sort(stored.begin(), stored.end());
    if (c.failRead) {
        EXPECT_TRUE(std::includes(loaded.begin(), loaded.end(), stored.begin(), stored.end()));
    } else {
        EXPECT_EQ(stored, loaded);
    }
    // An object without links has nothing to load.
    bool visited = false;
    EXPECT_EQ(
        links->VisitStoredBlocks(c.threads, [&](uint32_t, const uint8_t*) { visited = true; }),
        c.values == 0);
    EXPECT_FALSE(visited);
    TagColumn column(std::move(links),
                     DowncastHandle<ValuesVorlet>(pod->GetVorlet(valuesId, 0, 0)));
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

const VisitCase kVisitCases[] = {
    {"ManyBlocksOneWorker", 10000, 10, 1, 1},
    {"ManyBlocksFourWorkers", 10000, 10, 1, 4},
    {"SeveralValuesPerKey", 6000, 4, 3, 4},
    {"OneValueManyKeys", 1, 20000, 1, 4},
    {"NoLinks", 0, 1, 1, 4},
    {"ReadFailsHalfway", 10000, 10, 1, 4, true},
    {"ReadFailsOneWorker", 10000, 10, 1, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Links, StoredBlockVisitTest, ::testing::ValuesIn(kVisitCases),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace

}  // namespace
}  // namespace StoredBlockVisitTestFile
