// The in-memory key and value indexes of the pod-wide tags: every writer keeps them in step
// with the blocks, so answers read through them match a model of the operations, alone,
// from many threads, and after the pod is opened again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/ObjectTagList.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/BlockIndex.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

namespace TagIndexTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint64_t kFirstKey = 0x0000000100000000ULL;

struct Tag {
    DataType type;
    uint32_t number;
    uint64_t Id() const { return (uint64_t{static_cast<uint8_t>(type)} << 32) | number; }
};

// The i-th value of a tag: a few dozen distinct ones, texts in varying letter case so that
// equal texts arrive spelled differently.
Value ValueOf(const Tag& tag, int i) {
    if (tag.type == DataType::STRING) {
        std::string t = "Value " + std::to_string(i);
        if (i % 2) t[0] = 'v';
        return Value::FromText(t, DataType::STRING);
    }
    return Value::FromInt64(i * 1000003LL - 7, DataType::INTEGER);
}
// The model's name for a value: texts compare without case.
std::string Canonical(const Tag& tag, int i) {
    if (tag.type == DataType::STRING) return "value " + std::to_string(i);
    return std::to_string(i * 1000003LL - 7);
}
std::string Canonical(const Value& v) {
    std::string t = v.ToText(nullptr);
    if (v.Type() == DataType::STRING) std::transform(t.begin(), t.end(), t.begin(), [](char c) { return std::tolower(c); });
    return t;
}

using Model = std::map<uint64_t, std::set<std::string>>;  // key -> its values

class TagOps {
public:
    TagOps(Pod& pod, const Tag& tag) : pod_(pod), tag_(tag) {
        def_.SetId(tag.Id());
        column_ = pod.Tags()->GetOrCreateColumn(tag.number);
    }
    bool Set(uint64_t key, int i) {
        Value v = ValueOf(tag_, i);
        return pod_.Tags()->SetTagValue(&def_, key, &v);
    }
    uint8_t Remove(uint64_t key, int i) {
        Value v = ValueOf(tag_, i);
        return column_->RemoveLink(key, &v);
    }
    uint8_t RemoveKey(uint64_t key) { return column_->RemoveLink(key, nullptr); }
    TagColumn* Column() const { return column_; }
    LinksBlockManager* Links() const { return column_->Links()->Links(); }
    ValuesBlockManager* Values() const { return column_->Values()->Values(); }

    // Every answer read through the indexes against the model.
    void ExpectMatches(const Model& model, const std::vector<uint64_t>& keys, int distinct) {
        ASSERT_TRUE(column_ && column_->Links() && column_->Values());
        LinksBlockManager* links = Links();
        ValuesBlockManager* values = Values();
        EXPECT_TRUE(links->KeyIndexCovers());
        EXPECT_TRUE(values->ValueIndexCovers());
        std::map<std::string, uint64_t> refs;
        for (uint64_t key : keys) {
            auto it = model.find(key);
            const std::set<std::string> want = it == model.end() ? std::set<std::string>{} : it->second;
            for (const std::string& w : want) ++refs[w];
            EXPECT_EQ(links->CountLinks(key), want.size()) << key;
            EXPECT_EQ(links->HasLink(key, nullptr), !want.empty()) << key;
            uint64_t any = 0;
            EXPECT_EQ(links->FindValue(key, &any), !want.empty()) << key;
            std::vector<LocatorCount> pairs;
            links->GetLinks(pairs, 0xFFFFFFFF, &key);
            std::set<std::string> got;
            for (const LocatorCount& p : pairs) {
                std::unique_ptr<Value> v = values->ValueByLocator(p.locator);
                ASSERT_TRUE(v) << key;
                got.insert(Canonical(*v));
            }
            EXPECT_EQ(got, want) << key;
        }
        for (int i = 0; i < distinct; ++i) {
            Value v = ValueOf(tag_, i);
            const auto it = refs.find(Canonical(tag_, i));
            EXPECT_EQ(values->GetReferenceCount(&v), it == refs.end() ? 0u : it->second) << i;
            std::vector<LocatorCount> found;
            v.SetOp(CompareOp::Equals);
            EXPECT_EQ(values->FindValues(&v, found), it == refs.end() ? 0u : 1u) << i;
        }
        IntegrityReport report;
        EXPECT_TRUE(column_->CheckIntegrity(&report)) << report.text;
    }

private:
    Pod& pod_;
    Tag tag_;
    ColumnRecord def_;
    TagColumn* column_ = nullptr;
};

// Random adds, removals of one value, of a key and of key pairs; each answer checked
// against the model as it comes.
void RandomOps(const Tag& tag, TagOps& ops, Pod& pod, Model& model, const std::vector<uint64_t>& keys, int distinct,
               int count, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < count; ++n) {
        const uint64_t key = keys[rng() % keys.size()];
        const int i = static_cast<int>(rng() % distinct);
        const std::string name = Canonical(tag, i);
        std::set<std::string>& has = model[key];
        const int op = static_cast<int>(rng() % 10);
        if (op < 6) {
            // A pair already there is not linked twice.
            const bool fresh = has.count(name) == 0;
            ASSERT_EQ(ops.Set(key, i), fresh) << key << " " << name;
            has.insert(name);
        } else if (op < 8) {
            ASSERT_EQ(ops.Remove(key, i), has.erase(name) ? 1 : 0) << key << " " << name;
        } else if (op < 9) {
            ASSERT_EQ(ops.RemoveKey(key), has.empty() ? 0 : 1) << key;
            has.clear();
        } else {
            const uint64_t other = keys[rng() % keys.size()];
            std::set<uint64_t> batch{key, other};
            uint32_t links = 0;
            for (uint64_t k : batch) {
                links += static_cast<uint32_t>(model[k].size());
                model[k].clear();
            }
            ASSERT_EQ(pod.Tags()->DeleteKeys(std::vector<uint64_t>(batch.begin(), batch.end())), links) << key;
        }
    }
}

std::vector<uint64_t> KeyRange(uint64_t first, size_t n) {
    std::vector<uint64_t> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = first + i;
    return keys;
}

const Tag kTags[] = {{DataType::INTEGER, 0x70001}, {DataType::STRING, 0x70002}};

class TagIndexTest : public ::testing::TestWithParam<Tag> {
protected:
    void SetUp() override { ASSERT_TRUE(Open()); }
    bool Open() {
        pod = OpenPod(description);
        if (!pod) return false;
        pod->AddTagDefinition("Indexed", GetParam().Id(), true);
        ops = std::make_unique<TagOps>(*pod, GetParam());
        return ops->Column() != nullptr;
    }
    void Reopen() {
        ops.reset();
        pod->Flush(false);
        pod.reset();
        ASSERT_TRUE(Open());
    }
    TempFolder dir;
    PodDescription description = DescribePod(PodStorageKinds::File, dir, 20000);
    std::unique_ptr<Pod> pod;
    std::unique_ptr<TagOps> ops;
};

}  // namespace

// Thousands of keys over the pod-wide 16 x 16 buckets, dozens of values, every writer.
TEST_P(TagIndexTest, RandomOperationsMatchAModelAndSurviveReopen) {
    const Tag tag = GetParam();
    constexpr int kDistinct = 40;
    const std::vector<uint64_t> keys = KeyRange(kFirstKey, 3000);
    Model model;
    RandomOps(tag, *ops, *pod, model, keys, kDistinct, 20000, 7);
    ops->ExpectMatches(model, keys, kDistinct);
    Reopen();
    ops->ExpectMatches(model, keys, kDistinct);
    // Writers after the reopen keep the rebuilt indexes in step too.
    RandomOps(tag, *ops, *pod, model, keys, kDistinct, 5000, 8);
    ops->ExpectMatches(model, keys, kDistinct);
}

// Eight threads on their own keys and the same values: adds, removals and key deletes
// meet on the values' chains and on shared links blocks.
TEST_P(TagIndexTest, EightThreadsOfMixedOperationsLeaveAConsistentColumn) {
    const Tag tag = GetParam();
    constexpr int kThreads = 8, kDistinct = 30;
    std::vector<Model> models(kThreads);
    std::vector<std::vector<uint64_t>> keys;
    for (int t = 0; t < kThreads; ++t) keys.push_back(KeyRange(kFirstKey + 1000000u * static_cast<uint64_t>(t), 300));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Keys of one thread only: DeleteKeys of another thread never touches them.
            RandomOps(tag, *ops, *pod, models[t], keys[t], kDistinct, 3000, 100 + static_cast<uint32_t>(t));
        });
    }
    for (std::thread& th : threads) th.join();
    Model all;
    std::vector<uint64_t> allKeys;
    for (int t = 0; t < kThreads; ++t) {
        all.insert(models[t].begin(), models[t].end());
        allKeys.insert(allKeys.end(), keys[t].begin(), keys[t].end());
    }
    ops->ExpectMatches(all, allKeys, kDistinct);
    Reopen();
    ops->ExpectMatches(all, allKeys, kDistinct);
}

INSTANTIATE_TEST_SUITE_P(Types, TagIndexTest, ::testing::ValuesIn(kTags),
                         [](const ::testing::TestParamInfo<Tag>& info) {
                             return info.param.type == DataType::STRING ? std::string("Text") : std::string("Integer");
                         });

// The index's own table: growth, removals from the middle of probe runs and keys held by
// several blocks, against a plain multimap.
TEST(BlockIndex, AgreesWithAMultimapThroughGrowthAndRemovals) {
    BlockIndex index;
    std::multimap<uint64_t, StructuredBlock*> model;
    std::vector<StructuredBlock*> blocks;
    for (uintptr_t b = 1; b <= 7; ++b) blocks.push_back(reinterpret_cast<StructuredBlock*>(b * 64));
    std::mt19937_64 rng(3);
    auto has = [&](uint64_t key, StructuredBlock* b) {
        auto range = model.equal_range(key);
        return std::any_of(range.first, range.second, [b](const auto& p) { return p.second == b; });
    };
    for (int n = 0; n < 60000; ++n) {
        const uint64_t key = 1 + rng() % 5000;
        StructuredBlock* b = blocks[rng() % blocks.size()];
        if (rng() % 3) {
            index.Add(key, b);
            if (!has(key, b)) model.emplace(key, b);
        } else {
            // Forgotten only when the block no longer holds the key.
            const bool keep = rng() % 4 == 0;
            index.Forget(key, b, [keep](StructuredBlock*) { return keep; });
            if (!keep) {
                auto range = model.equal_range(key);
                for (auto it = range.first; it != range.second; ++it) {
                    if (it->second != b) continue;
                    model.erase(it);
                    break;
                }
            }
        }
    }
    EXPECT_EQ(index.PairCount(), model.size());
    for (uint64_t key = 1; key <= 5000; ++key) {
        std::vector<StructuredBlock*> got;
        index.Blocks(key, got);
        std::vector<StructuredBlock*> want;
        auto range = model.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) want.push_back(it->second);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got, want) << key;
        StructuredBlock* few[2];
        EXPECT_EQ(index.Blocks(key, few, 2), want.size());
    }
    index.Add(0, blocks[0]);
    EXPECT_EQ(index.PairCount(), model.size());
    index.Clear();
    EXPECT_EQ(index.PairCount(), 0u);
}

// A tag list kept past its pod neither reaches the freed tag manager nor loses what it
// holds in memory: loads and saves fail, the values it holds stay readable.
TEST(TagListPastItsPod, FailsCleanlyWhenThePodIsGone) {
    TempFolder dir;
    std::unique_ptr<Pod> pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 20000));
    ASSERT_TRUE(pod);
    std::unique_ptr<Vorlet::ObjectTags> tags = pod->Tags()->NewTagList(kFirstKey + 5);
    auto* list = dynamic_cast<ObjectTagList*>(tags.get());
    ASSERT_NE(list, nullptr);
    uint64_t nameId = list->NameTagId();
    auto one = std::make_unique<ValueList>(&nameId);
    one->values.push_back(std::make_unique<Value>(Value::FromText("kept", DataType::STRING)));
    ASSERT_EQ(list->Add(std::move(one), true), 1);
    pod.reset();
    EXPECT_EQ(list->Save(), 0u);
    EXPECT_EQ(list->PendingLists(), 1u);
    EXPECT_EQ(list->Load(-1), 0u);
    std::vector<std::unique_ptr<ValueList>> held;
    list->GetTags(held, nullptr);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->values.at(0)->Text(), "kept");
    EXPECT_EQ(list->RemoveTagValues(0), 1u);
    EXPECT_EQ(list->NameTagId(), Vorlet::kDefaultNameTagId);
    tags.reset();
}

}  // namespace
}  // namespace TagIndexTestFile
