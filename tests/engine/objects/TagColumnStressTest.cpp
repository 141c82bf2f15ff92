// Random changes to one column, on eight threads and against a plain model: some fifty to
// each key, so that every key gathers and loses values many times over.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <thread>

#include "TagColumnSupport.h"

namespace TagColumnStressTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint32_t kOperations = 250000;
constexpr int64_t kDistinctValues = 1000;
constexpr uint64_t kKeys = 5000;

enum class Op { Add, Replace, RemoveLink, DeleteKey };

// One draw of 0 to 99 gives 55 % adds, 15 % replacements, 20 % link removals and 10 % key
// deletions: 54 adds, 55 and 69 replace, 70 removes a link, 90 deletes. It takes exactly one
// number from rng, so a seed fixes the whole sequence of operations, keys and values.
Op Draw(std::mt19937_64& rng) {
    const uint32_t r = rng() % 100;
    return r < 55 ? Op::Add : r < 70 ? Op::Replace : r < 90 ? Op::RemoveLink : Op::DeleteKey;
}

// One change as both tests make it; answers what the column answered.
bool Apply(TagColumn& column, Op op, uint64_t key, int64_t value, int64_t replacement, int64_t* replaced) {
    switch (op) {
    case Op::Add: {
        Value v = KeyedInt(value, {key});
        // With linked keys skipped, adding a value the key already holds answers false, which is
        // what the model expects. Tracking can stay off because both tests mark the column
        // multi-valued first.
        return column.AddValue(&v, true, false);
    }
    case Op::Replace: {
        std::vector<std::unique_ptr<Value>> current;
        column.GetValuesOfKey(key, current);
        // Nothing locks the column between this read and the replacement, so in the threaded test
        // another thread may take the link away first; ReplaceValue then has to cope with an old
        // value the key no longer carries.
        if (current.empty()) return false;
        Value* old = current.front().get();
        for (const std::unique_ptr<Value>& v : current)
            if (v->ToInt64() < old->ToInt64()) old = v.get();  // the smallest, as the model picks
        if (replaced) *replaced = old->ToInt64();
        // Names this key alone, so other keys holding the same value keep it.
        old->MutableKeys() = {key};
        Value w = KeyedInt(replacement, {key});
        return column.ReplaceValue(old, &w);
    }
    case Op::RemoveLink: {
        Value v = KeyedInt(value);
        return column.RemoveLink(key, &v) != 0;
    }
    case Op::DeleteKey: return column.DeleteKey(key) != 0;
    }
    return false;
}

}  // namespace

TEST(TagColumnStress, EightThreadsOfMixedChangesLeaveAColumnThatChecks) {
    TagColumn column(ColumnIdOf(DataType::INTEGER, 11), "Stress", 3);
    column.SetMultiValued(true);
    const uint32_t threads = 8;
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // A generator for each thread, seeded 1000 to 1007: sharing one would be a data race.
            std::mt19937_64 rng(1000 + t);
            for (uint32_t i = 0; i < kOperations / threads; ++i) {
                const Op op = Draw(rng);
                const uint64_t key = 1 + rng() % kKeys;
                const int64_t value = static_cast<int64_t>(rng() % kDistinctValues);
                const int64_t replacement = static_cast<int64_t>(rng() % kDistinctValues);
                // The answer depends on how the threads interleave, so it is dropped; only the
                // finished column is judged.
                Apply(column, op, key, value, replacement, nullptr);
            }
        });
    }
    for (std::thread& w : workers) w.join();
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
    EXPECT_EQ(column.Values()->Values()->GetReferenceCount(nullptr), column.Links()->LinkCount());
    // Values are drawn from 0 to 999, so more than 1000 entries would mean that two threads stored
    // the same value twice.
    EXPECT_LE(column.Values()->ValueCount(), static_cast<uint32_t>(kDistinctValues));
}

TEST(TagColumnStress, OneThreadAgreesWithAModelKeyByKey) {
    TagColumn column(ColumnIdOf(DataType::INTEGER, 12), "Model", 3);
    column.SetMultiValued(true);
    std::map<uint64_t, std::multiset<int64_t>> model;
    std::mt19937_64 rng(99);
    uint32_t disagreements = 0;
    for (uint32_t i = 0; i < kOperations; ++i) {
        const Op op = Draw(rng);
        const uint64_t key = 1 + rng() % kKeys;
        const int64_t value = static_cast<int64_t>(rng() % kDistinctValues);
        const int64_t replacement = static_cast<int64_t>(rng() % kDistinctValues);
        std::multiset<int64_t>& held = model[key];
        bool expected = false;
        switch (op) {
        case Op::Add:
            expected = held.count(value) == 0;
            if (expected) held.insert(value);
            break;
        case Op::Replace:
            if (!held.empty()) {
                const int64_t old = *held.begin();
                // Replacing a value by itself changes nothing and is answered with false.
                expected = old != replacement;
                if (expected) {
                    held.erase(held.begin());
                    // A key already holding the replacement only loses the old value: {3, 8} with
                    // 3 replaced by 8 becomes {8}.
                    if (held.count(replacement) == 0) held.insert(replacement);
                }
            }
            break;
        case Op::RemoveLink: {
            auto it = held.find(value);
            expected = it != held.end();
            if (expected) held.erase(it);
            break;
        }
        case Op::DeleteKey:
            expected = !held.empty();
            held.clear();
            break;
        }
        int64_t replaced = -1;
        const bool answer = Apply(column, op, key, value, replacement, &replaced);
        if (answer != expected) ++disagreements;
        // Stops at the first disagreement, since column and model would differ from there on and
        // later messages would mislead.
        ASSERT_LT(disagreements, 1u) << "operation " << i << " kind " << static_cast<int>(op) << " key " << key;
    }
    uint32_t keysCompared = 0;
    for (uint64_t key = 1; key <= kKeys; ++key) {
        // A key that was never drawn has no entry in the model and must read as empty.
        auto it = model.find(key);
        std::vector<int64_t> want;
        if (it != model.end()) want.assign(it->second.begin(), it->second.end());
        ASSERT_EQ(IntsOfKey(column, key), want) << "key " << key;
        ++keysCompared;
    }
    EXPECT_EQ(keysCompared, kKeys);
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

}  // namespace
}  // namespace TagColumnStressTestFile
