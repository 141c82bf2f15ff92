// A file pod whose floating tag column holds a values block in the order older code left
// when a NaN met numbers in one chain (the NaNs first): the pod check reports it, the
// repair sorts it, and after reopening every object is found by its value again and reads
// its own value back, with no reference lost. Where a search then missed a number and
// stored it again in the chain, with objects linked to each entry, the repair moves every
// link to one entry and drops the others; NaN entries stay apart (a NaN equals nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/FileObjectSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/StructuredBlock.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/IntegrityReport.h"
#include "support/CountedEntries.h"

namespace PodNaNOrderTestFile {
namespace {

namespace {

constexpr uint32_t kReadingTag = 0x70011;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kProbeTag = 0x70013;

struct Tagged {
    VorletID id;
    double x;
};

bool Checks(Pod& pod, bool repair, std::string* text, uint32_t* fixes = nullptr) {
    IntegrityReport report;
    report.repair = repair ? 1 : 0;
    const bool ok = pod.CheckIntegrity(&report);
    *text = report.text;
    if (fixes) *fixes = report.fixes;
    return ok;
}

Vorlet::ValuesBlockManager* ValuesOf(Pod& pod) {
    TagColumn* column = pod.GetTag(kReadingTag);
    return column ? column->Values()->Values() : nullptr;
}

std::vector<VorletID> ObjectsWith(Pod& pod, CompareOp op, double x) {
    Value condition = Value::FromDouble(x, DataType::DOUBLE, op);
    std::vector<uint64_t> keys;
    pod.GetTag(kReadingTag)->FindKeysByCondition(&keys, &condition, false, nullptr);
    std::sort(keys.begin(), keys.end());
    return keys;
}

constexpr int kNaNEntry = -1;
constexpr size_t kNumbers = 6;

// One stored entry, in the block's stored order: the number it holds (an index into the
// kNumbers numbers of the chain, ascending, or kNaNEntry) and how many objects link to it.
struct Entry {
    int number;
    int objects;
};

struct StoredTwiceCase {
    const char* name;
    std::vector<Entry> entries;
    int twice;  // entries a repair drops
};

void PrintTo(const StoredTwiceCase& c, std::ostream* os) { *os << c.name; }

struct TaggedEntry {
    VorletID id;
    int number;
};

}  // namespace

TEST(PodNaNOrderTest, NaNsBeforeNumbersAreReportedAndRepairedWithEveryReferenceKept) {
    TempFolder dir;
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    std::vector<Tagged> tagged;
    uint32_t chainEntries = 0;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        ASSERT_TRUE(pod->AddTagDefinition(".test.Reading", (uint64_t{9} << 32) | kReadingTag, true));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        auto tag = [&](double x) {
            const VorletID id = StoreFileObject(*pod, "reading " + std::to_string(tagged.size()));
            Value v = Value::FromDouble(x, DataType::DOUBLE);
            ASSERT_NE(id, 0u);
            ASSERT_TRUE(pod->SetTagValue(id, kReadingTag, &v)) << tagged.size();
            tagged.push_back({id, x});
        };
        tag(nan);
        if (HasFatalFailure()) return;
        Vorlet::ValuesBlockManager* values = ValuesOf(*pod);
        ASSERT_TRUE(values);
        // More NaNs, and numbers filed in the NaNs' chain, so they share a block; one number twice.
        Value probe = Value::FromDouble(nan, DataType::DOUBLE);
        const uint32_t slot = values->SlotOfValue(&probe);
        std::vector<double> xs;
        for (int k = 1; xs.size() < 7 && k < 100000; ++k) {
            const double x = (k % 2 ? 1 : -1) * k * 0.125;
            Value v = Value::FromDouble(x, DataType::DOUBLE);
            if (values->SlotOfValue(&v) == slot) xs.push_back(x);
        }
        ASSERT_EQ(xs.size(), 7u);
        xs.insert(xs.begin() + 2, nan);
        xs.push_back(xs[1]);
        xs.push_back(nan);
        for (double x : xs) tag(x);
        if (HasFatalFailure()) return;
        std::string text;
        ASSERT_TRUE(Checks(*pod, false, &text)) << text;

        // The chain's block rewritten with its NaNs first, as older code kept them.
        std::vector<Vorlet::StructuredBlock*> blocks = values->PlacedBlocks();
        ASSERT_EQ(blocks.size(), 1u);
        Vorlet::StructuredBlock* block = blocks[0];
        uint16_t count = 0;
        ASSERT_TRUE(block->ReadBytes(Vorlet::StructuredBlockHeader::kCountOffset, &count, 2));
        chainEntries = count;
        std::vector<uint8_t> entries(count * kEntrySize), nans, numbers;
        ASSERT_TRUE(block->ReadBytes(Vorlet::kEntryAreaOffset, entries.data(), entries.size()));
        for (uint16_t i = 0; i < count; ++i) {
            double x;
            std::memcpy(&x, &entries[i * kEntrySize + 8], 8);
            std::vector<uint8_t>& to = std::isnan(x) ? nans : numbers;
            to.insert(to.end(), &entries[i * kEntrySize], &entries[(i + 1) * kEntrySize]);
        }
        ASSERT_EQ(nans.size(), 3 * kEntrySize);
        nans.insert(nans.end(), numbers.begin(), numbers.end());
        ASSERT_TRUE(block->WriteBytes(Vorlet::kEntryAreaOffset, nans.data(), nans.size()));
        pod->Flush(false);
    }
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        std::string text;
        EXPECT_FALSE(Checks(*pod, false, &text));
        EXPECT_NE(text.find("out of order"), std::string::npos) << text;
        uint32_t fixes = 0;
        Checks(*pod, true, &text, &fixes);
        EXPECT_GT(fixes, 0u) << text;
        pod->Flush(false);
    }
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    std::string text;
    EXPECT_TRUE(Checks(*pod, false, &text)) << text;
    EXPECT_EQ(CountedEntries(ValuesOf(*pod)), static_cast<int>(chainEntries));
    EXPECT_EQ(ValuesOf(*pod)->GetReferenceCount(nullptr), tagged.size());
    std::vector<VorletID> all;
    for (const Tagged& t : tagged) {
        all.push_back(t.id);
        std::unique_ptr<Value> own = pod->GetTagValue(t.id, kReadingTag);
        ASSERT_TRUE(own) << t.id;
        if (std::isnan(t.x)) {
            EXPECT_TRUE(std::isnan(own->ToDouble())) << t.id;
            continue;
        }
        EXPECT_EQ(own->ToDouble(), t.x) << t.id;
        std::vector<VorletID> want;
        for (const Tagged& u : tagged)
            if (u.x == t.x) want.push_back(u.id);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ObjectsWith(*pod, CompareOp::Equals, t.x), want) << t.x;
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(ObjectsWith(*pod, CompareOp::NotEquals, std::numeric_limits<double>::quiet_NaN()), all);
}

namespace {

class PodStoredTwice : public ::testing::TestWithParam<StoredTwiceCase> {};

TEST_P(PodStoredTwice, CheckReportsItAndRepairMergesWithEveryObjectKept) {
    const StoredTwiceCase& c = GetParam();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TempFolder dir;
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    std::vector<double> numbers;  // of the NaNs' chain, ascending
    std::vector<TaggedEntry> tagged;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        ASSERT_TRUE(pod->AddTagDefinition(".test.Reading", (uint64_t{9} << 32) | kReadingTag, true));
        // Each entry is first made with a number of its own, then its bytes are rewritten.
        auto tag = [&](double x, int number) {
            const VorletID id = StoreFileObject(*pod, "reading " + std::to_string(tagged.size()));
            ASSERT_NE(id, 0u);
            Value v = Value::FromDouble(x, DataType::DOUBLE);
            ASSERT_TRUE(pod->SetTagValue(id, kReadingTag, &v)) << tagged.size();
            tagged.push_back({id, number});
        };
        // The chain a NaN goes to, asked of a tag of the same shape, so the reading tag holds
        // only the case's entries.
        ASSERT_TRUE(pod->AddTagDefinition(".test.Probe", (uint64_t{9} << 32) | kProbeTag, true));
        Value first = Value::FromDouble(nan, DataType::DOUBLE);
        ASSERT_TRUE(pod->SetTagValue(StoreFileObject(*pod, "probe"), kProbeTag, &first));
        Vorlet::ValuesBlockManager* probeValues = pod->GetTag(kProbeTag)->Values()->Values();
        ASSERT_TRUE(probeValues);
        Value probe = Value::FromDouble(nan, DataType::DOUBLE);
        const uint32_t slot = probeValues->SlotOfValue(&probe);
        std::vector<double> own;  // a distinct number per entry
        for (int k = 1; numbers.size() + own.size() < kNumbers + c.entries.size() && k < 100000; ++k) {
            const double x = (k % 2 ? 1 : -1) * k * 0.125;
            Value v = Value::FromDouble(x, DataType::DOUBLE);
            if (probeValues->SlotOfValue(&v) != slot) continue;
            (numbers.size() < kNumbers ? numbers : own).push_back(x);
        }
        ASSERT_EQ(own.size(), c.entries.size());
        std::sort(numbers.begin(), numbers.end());
        for (size_t e = 0; e < c.entries.size(); ++e)
            for (int k = 0; k < c.entries[e].objects; ++k) tag(own[e], c.entries[e].number);
        if (HasFatalFailure()) return;
        Vorlet::ValuesBlockManager* values = ValuesOf(*pod);
        ASSERT_TRUE(values);
        std::string text;
        ASSERT_TRUE(Checks(*pod, false, &text)) << text;

        // The chain's one block rewritten: the entries in the case's order, each keeping its
        // id and count (so its objects' links) and holding the case's number.
        std::vector<Vorlet::StructuredBlock*> blocks = values->PlacedBlocks();
        ASSERT_EQ(blocks.size(), 1u);
        uint16_t count = 0;
        ASSERT_TRUE(blocks[0]->ReadBytes(Vorlet::StructuredBlockHeader::kCountOffset, &count, 2));
        ASSERT_EQ(count, c.entries.size());
        std::vector<uint8_t> stored(count * kEntrySize), rewritten;
        ASSERT_TRUE(blocks[0]->ReadBytes(Vorlet::kEntryAreaOffset, stored.data(), stored.size()));
        for (size_t e = 0; e < c.entries.size(); ++e) {
            for (uint16_t i = 0; i < count; ++i) {
                double x;
                std::memcpy(&x, &stored[i * kEntrySize + 8], 8);
                if (x != own[e]) continue;
                const double now = c.entries[e].number == kNaNEntry ? nan : numbers[c.entries[e].number];
                std::memcpy(&stored[i * kEntrySize + 8], &now, 8);
                rewritten.insert(rewritten.end(), &stored[i * kEntrySize], &stored[(i + 1) * kEntrySize]);
            }
        }
        ASSERT_EQ(rewritten.size(), stored.size());
        ASSERT_TRUE(blocks[0]->WriteBytes(Vorlet::kEntryAreaOffset, rewritten.data(), rewritten.size()));
        pod->Flush(false);
    }
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        std::string text;
        const bool clean = Checks(*pod, false, &text);
        EXPECT_EQ(clean, c.twice == 0) << text;
        if (c.twice != 0) {
            EXPECT_NE(text.find(std::to_string(c.twice) + " duplicate values found"), std::string::npos) << text;
        }
        uint32_t fixes = 0;
        Checks(*pod, true, &text, &fixes);
        EXPECT_GE(fixes, static_cast<uint32_t>(c.twice)) << text;
        pod->Flush(false);
    }
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    std::string text;
    EXPECT_TRUE(Checks(*pod, false, &text)) << text;
    EXPECT_EQ(text.find("duplicate"), std::string::npos) << text;
    EXPECT_EQ(CountedEntries(ValuesOf(*pod)), static_cast<int>(c.entries.size()) - c.twice);
    EXPECT_EQ(ValuesOf(*pod)->GetReferenceCount(nullptr), tagged.size());
    std::vector<VorletID> all;
    std::set<int> held;
    for (const TaggedEntry& t : tagged) {
        all.push_back(t.id);
        std::unique_ptr<Value> own = pod->GetTagValue(t.id, kReadingTag);
        ASSERT_TRUE(own) << t.id;
        if (t.number == kNaNEntry) {
            EXPECT_TRUE(std::isnan(own->ToDouble())) << t.id;
            continue;
        }
        EXPECT_EQ(own->ToDouble(), numbers[t.number]) << t.id;
        held.insert(t.number);
    }
    for (int number : held) {
        std::vector<VorletID> want;
        for (const TaggedEntry& t : tagged)
            if (t.number == number) want.push_back(t.id);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ObjectsWith(*pod, CompareOp::Equals, numbers[number]), want) << numbers[number];
        EXPECT_EQ(ObjectsWith(*pod, CompareOp::NotEquals, numbers[number]).size(), tagged.size() - want.size())
            << numbers[number];
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(ObjectsWith(*pod, CompareOp::NotEquals, nan), all);
    EXPECT_TRUE(ObjectsWith(*pod, CompareOp::Equals, nan).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PodStoredTwice,
    ::testing::Values(
        StoredTwiceCase{"NumberTwiceSideBySide", {{1, 2}, {1, 1}, {3, 1}}, 1},
        StoredTwiceCase{"NumberThreeTimes", {{0, 1}, {2, 2}, {2, 1}, {2, 3}, {4, 1}}, 2},
        StoredTwiceCase{"TwoNumbersTwice", {{0, 1}, {0, 1}, {1, 1}, {1, 2}, {2, 1}}, 2},
        // As a missed search left it: a NaN before the numbers, the second 2 behind another NaN.
        StoredTwiceCase{"TwiceAroundNaN", {{kNaNEntry, 1}, {1, 1}, {2, 2}, {kNaNEntry, 1}, {2, 1}, {3, 1}}, 1},
        StoredTwiceCase{"NaNsStayApart", {{0, 1}, {0, 1}, {kNaNEntry, 1}, {kNaNEntry, 1}, {kNaNEntry, 1}}, 1},
        StoredTwiceCase{"NothingTwice", {{0, 1}, {1, 3}, {kNaNEntry, 1}, {kNaNEntry, 1}}, 0}),
    [](const ::testing::TestParamInfo<StoredTwiceCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace
}  // namespace PodNaNOrderTestFile
