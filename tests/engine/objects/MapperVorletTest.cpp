// Mapper objects: numbers mapped to objects, kept across reopen and across a crash after a
// flush.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/objects/MapperVorlet.h"
#include "engine/objects/PodTestSupport.h"
#include "support/FaultEnv.h"

namespace MapperVorletTestFile {
namespace {

using namespace Vorlet;

namespace {

// The type is checked before the handle is released. On a null or different object, v still owns
// the handle and frees it on return; releasing first would leak it.
std::unique_ptr<MapperVorlet> AsMapper(std::unique_ptr<Vorlet::Vorlet> v) {
    if (!dynamic_cast<MapperVorlet*>(v.get())) return nullptr;
    return std::unique_ptr<MapperVorlet>(static_cast<MapperVorlet*>(v.release()));
}

std::unique_ptr<MapperVorlet> NewMapper(Pod& pod) {
    return AsMapper(pod.CreateVorlet(SpecOf(VorletClasses::Private, VorletTypes::Link, LinkSubtypes::Mapper)));
}

std::unique_ptr<MapperVorlet> OpenMapper(Pod& pod, VorletID id) {
    return AsMapper(pod.GetVorlet(id, VorletTypes::Link, LinkSubtypes::Mapper));
}

// Distinct non-zero numbers, each mapped to key n * 7 + 1 with payload n.
std::vector<uint32_t> Numbers(size_t n, uint32_t seed) {
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<uint32_t> out;
    std::vector<bool> seen(1u << 24, false);
    while (out.size() < n) {
        uint32_t v = random() & 0xFFFFFF;
        // Zero is skipped because AddMapping refuses it. Repeats are skipped because a find
        // returns one mapping per number, and the tests expect exactly the key made from the
        // index.
        if (v == 0 || seen[v]) continue;
        seen[v] = true;
        out.push_back(v);
    }
    return out;
}

// The added 1 keeps the key non-zero for n = 0, as a zero key is refused. For n = 2 the key is 15
// and the payload 2.
MappingRecord Mapping(uint32_t value, uint64_t n) { return {n * 7 + 1, value, 0, n}; }

class MapperVorletTest : public OpenPodTest<> {};

TEST_F(MapperVorletTest, AddsFindsAndRefuses) {
    auto mapper = NewMapper(*pod);
    ASSERT_TRUE(mapper);
    struct Case {
        MappingRecord mapping;
        bool added;
    };
    // The first two are refused for a zero number and a zero key. The other three go in, though
    // two share the number 9 and the last has payload 0, so the count runs 0, 0, 1, 2, 3.
    const Case cases[] = {
        {{5, 0, 0, 0}, false}, {{0, 5, 0, 0}, false}, {{5, 9, 0, 44}, true}, {{6, 9, 0, 45}, true}, {{7, 10, 0, 0}, true},
    };
    uint64_t count = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(mapper->AddMapping(c.mapping), c.added);
        count += c.added;
        EXPECT_EQ(mapper->MappingCount(), count);
    }
    // A miss is reported as a record with key 0, which cannot be confused with a hit because no
    // mapping can have that key.
    EXPECT_EQ(mapper->FindMapping(11).key, 0u);
    EXPECT_EQ(mapper->FindMapping(0).key, 0u);
    const MappingRecord ten = mapper->FindMapping(10);
    EXPECT_EQ(ten.key, 7u);
    // Two mappings of one number: the manager's search order decides (columns by key).
    const MappingRecord nine = mapper->FindMapping(9);
    EXPECT_EQ(nine.key, 5u);
    EXPECT_EQ(nine.payload, 44u);
    // Added after finds began: a new number is found at once, and a second mapping that
    // comes first in the search order answers from then on.
    ASSERT_TRUE(mapper->AddMapping({8, 12, 0, 1}));
    EXPECT_EQ(mapper->FindMapping(12).key, 8u);
    ASSERT_TRUE(mapper->AddMapping({4, 10, 0, 2}));
    EXPECT_EQ(mapper->FindMapping(10).key, 4u);
    ASSERT_TRUE(mapper->AddMapping({25, 12, 0, 3}));  // a later column (9): the first stays
    EXPECT_EQ(mapper->FindMapping(12).key, 8u);
    IntegrityReport report;
    EXPECT_TRUE(mapper->CheckIntegrity(&report)) << report.text;
}

TEST_F(MapperVorletTest, ReopenedMapperFindsEveryMapping) {
    const std::vector<uint32_t> numbers = Numbers(5000, 7);
    VorletID id;
    {
        // The inner scope closes the mapper handle before the pod it came from is released below.
        auto mapper = NewMapper(*pod);
        ASSERT_TRUE(mapper);
        id = mapper->Id();
        for (size_t i = 0; i < numbers.size(); ++i) ASSERT_TRUE(mapper->AddMapping(Mapping(numbers[i], i)));
    }
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    // The old pod has to go first: in a plain assignment OpenPod would run while the old pod still
    // had the same storage open.
    pod.reset();
    pod = OpenPod(d);
    ASSERT_TRUE(pod);
    auto mapper = OpenMapper(*pod, id);
    ASSERT_TRUE(mapper);
    EXPECT_EQ(mapper->MappingCount(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const MappingRecord m = mapper->FindMapping(numbers[i]);
        ASSERT_EQ(m.key, i * 7 + 1) << i;
        ASSERT_EQ(m.payload, i);
    }
}

TEST_F(MapperVorletTest, AddsAndFindsFromSeveralThreads) {
    auto mapper = NewMapper(*pod);
    ASSERT_TRUE(mapper);
    const std::vector<uint32_t> numbers = Numbers(8000, 3);
    const size_t half = numbers.size() / 2;
    // The first half is mapped before any thread starts, so the readers can expect each of these
    // finds to succeed while the writers add the rest.
    for (size_t i = 0; i < half; ++i) ASSERT_TRUE(mapper->AddMapping(Mapping(numbers[i], i)));
    std::atomic<size_t> misses{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Writer t starts at half + t and steps by 4, so with 4000 as the half, writer 1 takes
            // 4001, 4005 and so on, and no two writers add the same number. A refused add is not
            // noticed here but by the count after the join.
            for (size_t i = half + t; i < numbers.size(); i += 4) mapper->AddMapping(Mapping(numbers[i], i));
        });
    }
    for (size_t t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            // A wrong or missing key adds one to the shared atomic counter, which is checked once
            // the threads have finished.
            for (size_t i = 0; i < half; ++i) misses += mapper->FindMapping(numbers[i]).key != i * 7 + 1;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(misses.load(), 0u);
    EXPECT_EQ(mapper->MappingCount(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(mapper->FindMapping(numbers[i]).key, i * 7 + 1) << i;
}

// The handle stays open, as a long-lived owner keeps it: its flush must persist the
// mappings, since the kill loses everything written afterwards (the handle's own close too).
TEST(MapperCrashTest, FlushedMappingsSurviveAKill) {
    TempFolder dir;
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    const std::vector<uint32_t> numbers = Numbers(100000, 11);
    // Declared outside the inner scope because the pod uses it until it is destroyed there, and
    // its write counters are read afterwards.
    FaultEnv env;
    VorletID id;
    {
        auto pod = OpenPod(d, &env);
        ASSERT_TRUE(pod);
        auto mapper = NewMapper(*pod);
        ASSERT_TRUE(mapper);
        id = mapper->Id();
        for (size_t i = 0; i < numbers.size(); ++i) ASSERT_TRUE(mapper->AddMapping(Mapping(numbers[i], i)));
        // The handle's own blocks are written before the pod is flushed, and both come before the
        // cut-off is set, so they count as persisted.
        mapper->FlushBlocks(false, false);
        pod->Flush(false);
        ASSERT_TRUE(pod->LastFailure().IsOk()) << pod->LastFailure().Message();
        // Taking the current write count as the limit drops the writes that follow. Set before the
        // flush, it would lose the very mappings the test expects back.
        env.dropWritesAfter = env.writes.load();
        // The extra numbers start at 0x1000001, above the 24-bit range of Numbers, so they cannot
        // collide with the flushed ones. If they survived, the count after reopening would be too
        // high.
        for (uint32_t extra = 1; extra <= 1000; ++extra) mapper->AddMapping(Mapping(0x1000000 + extra, 1));
        mapper.reset();
    }
    EXPECT_GT(env.writes.load(), env.dropWritesAfter.load());  // something was lost
    // This pod is opened without the fault environment, so it sees just what reached the file.
    Pod pod(d, 0, 0, 1);
    ASSERT_TRUE(pod.Open()) << pod.OpenError();
    auto mapper = OpenMapper(pod, id);
    ASSERT_TRUE(mapper);
    EXPECT_EQ(mapper->MappingCount(), numbers.size());
    size_t found = 0;
    // Hits are summed instead of asserted one by one, so a failure shows how many mappings were
    // lost.
    for (size_t i = 0; i < numbers.size(); ++i) found += mapper->FindMapping(numbers[i]).key == i * 7 + 1;
    EXPECT_EQ(found, numbers.size());
}

}  // namespace

}  // namespace
}  // namespace MapperVorletTestFile
