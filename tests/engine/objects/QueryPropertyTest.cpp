// Object queries over four object tables of mixed entries: every random definition must
// find exactly what a plain reading of its criteria finds in the same entries.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <set>

#include "engine/objects/CandidateKeys.h"
#include "engine/objects/PlainQueryReading.h"
#include "engine/objects/QueryDefinition.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/ObjectTableFixtures.h"

namespace QueryPropertyTestFile {
namespace {

namespace {

// 1M entries in an optimised build; 120k under the sanitizers, which the
// environment can raise.
size_t EntryTotal() {
    // Text that is not a number reads as 0, which leaves the tables empty and fails the coverage
    // checks at the end of the test.
    if (const char* v = std::getenv("VB_QUERY_PROPERTY_ENTRIES")) return std::strtoull(v, nullptr, 10);
#ifdef NDEBUG
    return 1'000'000;
#else
    return 120'000;
#endif
}

// Stands in for the limit when a definition stores 0.
constexpr uint32_t kPodDefaultLimit = 20'000;
constexpr int kDefinitions = 200;
// Stamps above 32 bits, so a comparison that drops the high word gives wrong results.
constexpr uint64_t kStampRange = uint64_t{1} << 36;  // high words in use

// The one source of randomness, passed by reference so that each draw advances the same sequence
// and a fixed seed repeats it. Chance(30) is true for 30 of the 100 values Pick(100) can give.
// Pick() needs a nonzero range, because it takes a remainder.
struct Pool {
    std::mt19937_64 rng;
    explicit Pool(uint64_t seed) : rng(seed) {}
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    bool Chance(uint32_t percent) { return Pick(100) < percent; }
    template <typename T, size_t N>
    T From(const std::array<T, N>& a) { return a[Pick(N)]; }
};

// Each type is a single bit, so types can be joined into masks for runs and filters.
const std::array<uint16_t, 7> kTypes = {0x1000, 0x10, 0x8, 0x400, 0x800, 0x2, 0x40};
const std::array<uint16_t, 4> kSubtypes = {0, 1, 2, 4};
const std::array<uint16_t, 4> kListKinds = {1, 3, 4, 9};

// A run of entries shares a few types and attribute bits, so segments and blocks differ in
// their masks and the quick rejects have something to skip.
ObjectTableEntry RandomEntry(Pool& p, VorletClass c, uint16_t runTypes, uint32_t runAttributes) {
    ObjectTableEntry e;
    // The lowest bit keeps the number nonzero. Numbers may repeat, which the test handles when it
    // adds the entry.
    e.id = IdOf(c, p.rng() | 1);
    // Redraws until the type belongs to the run, but lets an outsider through at 3 percent of the
    // misses, so that runs are not perfectly uniform.
    do {
        e.type = kTypes[p.Pick(kTypes.size())];
    } while (!(e.type & runTypes) && !p.Chance(3));
    e.subtype = p.From(kSubtypes);
    if (e.type == VorletTypes::File) e.info = p.Chance(40) ? 0 : 1 + p.Pick(5);
    // The list kind goes into the top 16 bits and a number below 1000 into the low ones, so a
    // filter on the kind must ignore the rest.
    if (e.type == VorletTypes::Set) e.info = (uint64_t{p.From(kListKinds)} << 48) | p.Pick(1000);
    e.attributes = p.Chance(70) ? static_cast<uint32_t>(p.rng()) & runAttributes : 0;
    // Half have no tags, and a few have 255, the largest value the byte holds.
    e.tagCount = p.Chance(50) ? 0 : p.Chance(95) ? static_cast<uint8_t>(p.Pick(12)) : 255;
    e.blockCount = p.Chance(5) ? 0 : p.Pick(60);
    e.slack = static_cast<uint16_t>(p.rng());  // the high bits are not slack
    e.SetCreatedStamp(1 + p.rng() % kStampRange);
    e.SetModifiedStamp(p.Chance(30) ? 0 : 1 + p.rng() % kStampRange);
    e.SetAccessedStamp(1 + p.rng() % kStampRange);
    return e;
}

TypeInfo RandomFilter(Pool& p) {
    TypeInfo t;
    t.type = p.From(kTypes);
    if (p.Chance(20)) t.type |= p.From(kTypes);
    // Repeated values weight the draw: 0 comes up in two of six subtypes and, below, in three of
    // eight thirds.
    const std::array<uint16_t, 6> subtypes = {0, 0, 0xFFFF, 1, 2, 4};
    t.subtype = p.From(subtypes);
    const std::array<uint16_t, 8> thirds = {0, 0, 0, 0xFFFE, 0xFFFF, 3, 9, 2};
    t.third = p.From(thirds);
    return t;
}

// Zero leaves the bound unset; a bound that is set is at least 1. Both ends of a range are drawn
// independently, so they may cross.
uint64_t Stamp(Pool& p, uint32_t percent) { return p.Chance(percent) ? 1 + p.rng() % kStampRange : 0; }

QueryDefinition RandomDefinition(Pool& p) {
    QueryDefinition d;
    std::vector<VorletClass> classes = {0, 1, 2, 3};
    std::shuffle(classes.begin(), classes.end(), p.rng);
    // One in twenty definitions names no class and so runs no scan. The shuffle before the cut
    // keeps the classes distinct.
    classes.resize(p.Chance(5) ? 0 : 1 + p.Pick(4));
    d.classes = classes;
    for (uint32_t i = p.Chance(35) ? 0 : 1 + p.Pick(4); i > 0; --i) d.includeTypes.push_back(RandomFilter(p));
    for (uint32_t i = p.Pick(3); i > 0; --i) d.excludeTypes.push_back(RandomFilter(p));
    // Independent draws would seldom repeat a filter, so an include filter is copied here to
    // exercise entries that are both wanted and excluded.
    if (!d.includeTypes.empty() && p.Chance(30)) d.excludeTypes.push_back(d.includeTypes[p.Pick(d.includeTypes.size())]);
    // Limited to the six bits that the runs of entries use; other bits would match nothing.
    if (p.Chance(30)) d.includeAttributes = static_cast<uint32_t>(p.rng()) & 0x3F;
    if (p.Chance(30)) d.excludeAttributes = static_cast<uint32_t>(p.rng()) & 0x3F;
    d.includeAny = p.Pick(2);
    d.excludeAny = p.Pick(2);
    if (p.Chance(20)) d.minTagCount = static_cast<uint8_t>(p.Pick(6));
    if (p.Chance(20)) d.maxTagCount = static_cast<uint8_t>(p.Pick(20));
    if (p.Chance(20)) d.minSize = p.Pick(200'000);
    if (p.Chance(20)) d.maxSize = p.Pick(250'000);
    d.createdFrom = Stamp(p, 15);
    d.createdTo = Stamp(p, 15);
    d.modifiedFrom = Stamp(p, 10);
    d.modifiedTo = Stamp(p, 10);
    d.accessedFrom = Stamp(p, 10);
    d.accessedTo = Stamp(p, 10);
    const std::array<uint32_t, 5> limits = {0, 0xFFFFFFFF, 1, 50, 3000};
    // The random limit can also be 0, which again means the default.
    d.searchLimit = p.Chance(20) ? p.Pick(2000) : p.From(limits);
    return d;
}

// ---- the plain reading of a definition ------------------------------------------------

struct Narrowing {
    // Kept apart from the keys: an active narrowing with no keys lets nothing through, an inactive
    // one lets everything through.
    bool active = false;
    std::vector<uint64_t> keys;  // sorted
    size_t valueFilters = 0;
};

// keyed: whether the entry is among the narrowing's keys.
bool Wanted(const QueryDefinition& d, const Narrowing& n, bool keyed, const ObjectTableEntry& e) {
    return (!n.active || keyed) && PlainQueryReading::Wants(d, e, n.valueFilters);
}

// One table for each class 0 to 3, indexed by class, beside a plain copy of the entries it
// accepted. The copy is what the expected results are read from, so the two must hold the same
// entries.
struct Tables {
    Tables() {
        for (VorletClass c = 0; c < 4; ++c) tables.push_back(std::make_unique<TestTable>(16, c));
    }
    std::vector<std::unique_ptr<TestTable>> tables;
    std::array<std::vector<ObjectTableEntry>, 4> entries;  // what each table holds
    std::vector<uint64_t> allIds;
};

}  // namespace

TEST(QueryPropertyTest, RandomDefinitionsFindWhatTheirCriteriaDescribe) {
    Pool p(20261214);
    Tables t;
    const size_t total = EntryTotal();
    // Percent of the total for each class: 120,000 entries give 60,000, 30,000, 18,000 and 12,000.
    const std::array<uint32_t, 4> share = {50, 25, 15, 10};
    for (VorletClass c = 0; c < 4; ++c) {
        const size_t n = total * share[c] / 100;
        while (t.entries[c].size() < n) {
            const uint16_t runTypes = static_cast<uint16_t>(p.From(kTypes) | (p.Chance(50) ? p.From(kTypes) : 0));
            const uint32_t runAttributes = static_cast<uint32_t>(p.rng()) & 0x3F;
            for (size_t i = 0; i < 3000 && t.entries[c].size() < n; ++i) {
                ObjectTableEntry e = RandomEntry(p, c, runTypes, runAttributes);
                // An entry the table refuses is not recorded, and the loop goes on until the
                // recorded ones reach the share.
                if (t.tables[c]->Add(e)) t.entries[c].push_back(e);
            }
        }
        // The walk over the keys and the binary search below both need ascending ids.
        std::sort(t.entries[c].begin(), t.entries[c].end(),
                  [](const ObjectTableEntry& a, const ObjectTableEntry& b) { return a.id < b.id; });
        for (const ObjectTableEntry& e : t.entries[c]) t.allIds.push_back(e.id);
    }

    uint64_t found = 0, limited = 0, narrowed = 0;
    for (int round = 0; round < kDefinitions; ++round) {
        // Through the stored form, as a query object would hand it over.
        std::vector<uint8_t> block(QueryDefinition::kStoredSize);
        ASSERT_TRUE(RandomDefinition(p).Store(block.data()));
        const QueryDefinition d = QueryDefinition::Load(block.data());

        // Mandatory tags and value filters arrive as key lists (some IDs no table holds).
        Narrowing n;
        CandidateKeys keys;
        if (p.Chance(25)) {
            n.active = true;
            for (uint32_t lists = 1 + p.Pick(2); lists > 0; --lists) {
                std::vector<uint64_t> list;
                // Chosen once for each list. Two lists at 20 percent would leave about 4 percent
                // of the ids in common.
                const uint32_t percent = 1 + p.Pick(20);
                for (uint64_t id : t.allIds) {
                    if (p.Pick(100) < percent) list.push_back(id);
                }
                for (int i = 0; i < 100; ++i) list.push_back(p.rng());
                keys.Narrow(list);
            }
            n.keys = keys.Keys();
            n.valueFilters = p.Pick(3);
        }

        for (VorletClass c : d.classes) {
            SCOPED_TRACE("definition " + std::to_string(round) + ", class " + std::to_string(c));
            // Built anew for each class, because ApplyTo() writes the keys into its candidates.
            VorletQuery q;
            d.BuildClassQuery(q);
            RequireTagsForValueFilters(q, n.valueFilters);
            std::vector<VorletRecord> out;
            // False means the keys leave nothing to look for. The output then stays empty, and the
            // plain reading must find nothing either.
            if (keys.ApplyTo(q)) {
                QueryCursor cursor = d.StartCursor(c, kPodDefaultLimit);
                ReserveScanOutput(out, cursor, t.tables[c]->table, &q);
                t.tables[c]->table.FindEntries(&cursor, out, &q);
                EXPECT_EQ(cursor.results, out.size());
            }

            // Entries and keys both ascend: one walk tells which entries are keyed.
            std::vector<const ObjectTableEntry*> wanted;
            auto key = n.keys.begin();
            for (const ObjectTableEntry& e : t.entries[c]) {
                while (key != n.keys.end() && *key < e.id) ++key;
                // The key position only moves forward. With keys 15 and 20, entry 10 stops at 15
                // and is not keyed, then entry 20 reaches 20 and is.
                if (Wanted(d, n, key != n.keys.end() && *key == e.id, e)) wanted.push_back(&e);
            }
            const uint64_t limit = d.SearchLimitOr(kPodDefaultLimit);
            // With a limit of 50 and 80 wanted entries exactly 50 must come back; fewer would mean
            // the scan stopped early.
            ASSERT_EQ(out.size(), std::min<uint64_t>(limit, wanted.size()));
            // Which ones a limit keeps depends on the table's order; each must be wanted, once.
            std::sort(out.begin(), out.end(), [](const VorletRecord& a, const VorletRecord& b) { return a.id < b.id; });
            auto w = wanted.begin();
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_TRUE(i == 0 || out[i - 1].id < out[i].id) << "duplicate " << out[i].id;
                // The search resumes at the last match, which is enough because the results ascend
                // by now.
                w = std::lower_bound(w, wanted.end(), out[i].id, [](auto* e, uint64_t id) { return e->id < id; });
                ASSERT_TRUE(w != wanted.end() && (*w)->id == out[i].id) << "unwanted " << out[i].id;
                const VorletRecord expected = VorletRecord::FromEntry(**w);
                // Compares the records byte by byte, so a wrong value in a field without a check
                // of its own shows too.
                ASSERT_EQ(std::memcmp(&expected, &out[i], sizeof expected), 0);
            }
            found += out.size();
            // These counters go up once for each class scanned, not once for each definition.
            limited += wanted.size() > limit;
            narrowed += n.active;
        }
    }
    // The cases must have covered what they are meant to.
    EXPECT_GT(found, 10'000u);
    // Guards the generators: if a change to them left hardly any limited or narrowed scans, the
    // comparisons above would still pass while testing little.
    EXPECT_GT(limited, 20u);
    EXPECT_GT(narrowed, 20u);
}

}  // namespace
}  // namespace QueryPropertyTestFile
