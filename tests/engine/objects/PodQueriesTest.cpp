// Object queries over a pod: finds against a plain reading of the tables, listings and
// record look-ups.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/objects/PlainQueryReading.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/QueryDefinition.h"
#include "engine/objects/TableVorlet.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/Value.h"

namespace PodQueriesTestFile {
namespace {

// Stamps are drawn from 1 to this value, for the entries and for the bounds of random definitions
// alike, so a random bound tends to fall among the entries rather than beside them.
constexpr uint64_t kStampRange = uint64_t{1} << 34;
const std::array<uint16_t, 6> kTypes = {0x1000, 0x10, 0x8, 0x800, 0x2, 0x40};
const std::array<uint16_t, 4> kSubtypes = {1, 2, 4, 8};
const std::array<uint16_t, 4> kListKinds = {1, 3, 4, 9};

// The seed fixes the whole sequence of draws, so a failing entry or definition comes back on the
// next run. Adding, removing or moving a draw changes all that follow it.
struct Rng {
    std::mt19937_64 g;
    explicit Rng(uint64_t seed) : g(seed) {}
    // Gives 0 to n - 1, so n must not be 0. Chance(40) is true for the draws 0 to 39 of Pick(100).
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(g() % n); }
    bool Chance(uint32_t percent) { return Pick(100) < percent; }
    template <typename T, size_t N>
    T From(const std::array<T, N>& a) {
        return a[Pick(N)];
    }
};

// Fills an entry with values that the filters of RandomDefinition can tell apart. The ID comes
// from NewVorletId and not from the seeded generator, so a seed repeats the fields of an entry but
// need not repeat its ID.
ObjectTableEntry RandomEntry(Rng& r, VorletClass c) {
    ObjectTableEntry e;
    e.id = NewVorletId(c);
    e.type = r.From(kTypes);
    e.subtype = r.From(kSubtypes);
    // About 40 percent of the files keep info 0 and the others get 1 to 5, so that filters on
    // third values 0xFFFE and 0xFFFF both have files to tell apart.
    if (e.type == VorletTypes::File) e.info = r.Chance(40) ? 0 : 1 + r.Pick(5);
    // A set carries its list kind in the top 16 bits of info and a small number below: kind 3 with
    // 7 gives 0x0003000000000007. Every set gets a kind here, whatever its subtype, so list
    // queries have to check the subtype too.
    if (e.type == VorletTypes::Set) e.info = (uint64_t{r.From(kListKinds)} << 48) | r.Pick(1000);
    e.attributes = r.Chance(60) ? static_cast<uint32_t>(r.g()) & 0x3F : 0;
    e.tagCount = static_cast<uint8_t>(r.Pick(8));
    e.blockCount = r.Pick(40);
    e.slack = static_cast<uint16_t>(r.Pick(4096));
    // The added 1 keeps a drawn stamp from being 0.
    e.SetCreatedStamp(1 + r.g() % kStampRange);
    e.SetModifiedStamp(1 + r.g() % kStampRange);
    e.SetAccessedStamp(1 + r.g() % kStampRange);
    return e;
}

// Builds one type condition. Subtype 0 stands for any subtype, and third 0 sets no third
// condition; what another third value is compared with depends on the type, such as the list kind
// for a set.
TypeInfo Filter(uint16_t type, uint16_t subtype, uint16_t third = 0) {
    TypeInfo t;
    t.type = type;
    t.subtype = subtype;
    t.third = third;
    return t;
}

// Draws a definition in which each condition is present only some of the time, so that over many
// draws conditions meet in changing combinations. A result need not be non-empty: the finds are
// judged against the plain reading, whatever that gives.
QueryDefinition RandomDefinition(Rng& r) {
    QueryDefinition d;
    std::vector<VorletClass> classes = {0, 1, 2, 3};
    // The classes are shuffled and then cut to one to four, so none appears twice and their order
    // is arbitrary. ExpectFindsAsPlainReading expects the results in just that order.
    std::shuffle(classes.begin(), classes.end(), r.g);
    classes.resize(1 + r.Pick(4));
    d.classes = classes;
    const std::array<uint16_t, 5> thirds = {0, 0, 0xFFFE, 0xFFFF, 3};
    // In three of ten draws there is no include filter at all, otherwise there are one to three.
    // The count is drawn once, before the loop starts.
    for (uint32_t i = r.Chance(30) ? 0 : 1 + r.Pick(3); i > 0; --i) {
        d.includeTypes.push_back(
            Filter(r.From(kTypes), r.Chance(50) ? 0 : r.From(kSubtypes), r.From(thirds)));
    }
    for (uint32_t i = r.Pick(2); i > 0; --i) {
        d.excludeTypes.push_back(
            Filter(r.From(kTypes), r.Chance(50) ? 0 : r.From(kSubtypes), r.From(thirds)));
    }
    // The mask covers the same six low bits that RandomEntry sets, so the condition can be met. It
    // may also come out as 0.
    if (r.Chance(30)) d.includeAttributes = static_cast<uint32_t>(r.g()) & 0x3F;
    if (r.Chance(30)) d.excludeAttributes = static_cast<uint32_t>(r.g()) & 0x3F;
    d.includeAny = r.Pick(2);
    d.excludeAny = r.Pick(2);
    // Lower and upper bounds are drawn independently, so a definition may ask for at least 4 tags
    // and at most 1. The query and the plain reading must then still agree.
    if (r.Chance(25)) d.minTagCount = static_cast<uint8_t>(r.Pick(5));
    if (r.Chance(25)) d.maxTagCount = static_cast<uint8_t>(r.Pick(8));
    if (r.Chance(25)) d.minSize = r.Pick(100'000);
    if (r.Chance(25)) d.maxSize = r.Pick(150'000);
    if (r.Chance(20)) d.createdFrom = 1 + r.g() % kStampRange;
    if (r.Chance(20)) d.modifiedTo = 1 + r.g() % kStampRange;
    if (r.Chance(20)) d.accessedFrom = 1 + r.g() % kStampRange;
    // 0 leaves the limit to the pod, 0xFFFFFFFF is more than the tables hold, and 1 and 40 are
    // small enough to cut a class short.
    const std::array<uint32_t, 4> limits = {0, 0xFFFFFFFF, 1, 40};
    d.searchLimit = r.From(limits);
    return d;
}

// ---- the plain reading of a definition -------------------------------------------------

std::vector<ObjectTableEntry> AllEntries(Pod& pod, VorletClass c) {
    std::vector<ObjectTableEntry> all;
    Vorlet::TableVorlet* table = pod.TableOf(c);
    // A class without a loaded table counts as empty, so a query on it is expected to find
    // nothing.
    if (!table || !table->Table()) return all;
    // The cursor keeps the position between calls; a fresh one for each call would start the walk
    // over again.
    QueryCursor cursor;
    cursor.vorletClass = c;
    ObjectTableEntry e;
    while (table->Table()->FindNextEntry(&cursor, &e)) {
        all.push_back(e);
        // FindNextEntry also reads the entry it is given, as a pattern to match (the key list
        // look-up in PodSetsTest.cpp sets type and subtype that way). Without the reset, the entry
        // just found would narrow the search for the next one.
        e = ObjectTableEntry();
    }
    return all;
}

// Sorting makes the comparison independent of the order of results. Duplicates are kept, so an
// object returned twice still makes a comparison fail. With from, records that were in the output
// before the call are left out.
std::vector<uint64_t> IdsOf(const std::vector<VorletRecord>& records, size_t from = 0) {
    std::vector<uint64_t> ids;
    for (size_t i = from; i < records.size(); ++i) ids.push_back(records[i].id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Checks one definition's finds, class by class, against the plain reading: exactly the
// matches when the limit is not reached, else that many of them.
void ExpectFindsAsPlainReading(Pod& pod, const QueryDefinition& d) {
    std::vector<VorletRecord> found;
    // The cast is needed because FindVorlets takes pointers to non-const definitions.
    std::vector<QueryDefinition*> one = {const_cast<QueryDefinition*>(&d)};
    const uint64_t total = pod.FindVorlets(one, found);
    ASSERT_EQ(total, found.size());
    // The limit holds for each class by itself and not for the whole result: with limit 25 and two
    // well-filled classes, 50 records are expected.
    const uint64_t limit = d.SearchLimitOr(pod.Header()->SearchLimit());
    // Start of the current class's slice in found. Results of one class lie together, in the order
    // of d.classes, and each slice has min(limit, matches) records.
    size_t at = 0;
    for (VorletClass c : d.classes) {
        std::vector<uint64_t> expected;
        for (const ObjectTableEntry& e : AllEntries(pod, c)) {
            if (PlainQueryReading::Wants(d, e)) expected.push_back(e.id);
        }
        std::sort(expected.begin(), expected.end());
        const size_t n = static_cast<size_t>(std::min<uint64_t>(limit, expected.size()));
        // Has to stop the check here, since the loop below reads found up to at + n.
        ASSERT_LE(at + n, found.size()) << "class " << int(c);
        std::vector<uint64_t> got;
        for (size_t i = at; i < at + n; ++i) got.push_back(found[i].id);
        std::sort(got.begin(), got.end());
        if (n == expected.size()) {
            EXPECT_EQ(got, expected) << "class " << int(c);
        } else {
            // Which matches a limited scan returns is left open, so they only have to be among the
            // expected ones. std::includes needs both ranges sorted, as they are by now.
            EXPECT_TRUE(std::includes(expected.begin(), expected.end(), got.begin(), got.end()))
                << "class " << int(c);
            // In the sorted list an object found twice would show as two equal neighbours.
            EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
        }
        at += n;
    }
    // Records beyond the last slice would belong to no class of the definition. With no classes
    // the loop does not run and found must be empty.
    EXPECT_EQ(at, found.size());
}

// Gives each test a new pod in its own temporary folder. The tests fill it with real objects
// through MakePodObjects, whose IDs go to made, and with bare table entries through FileEntries,
// copies of which go to filed.
class PodQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
        ASSERT_TRUE(pod);
    }

    // Objects made through the pod, of three sizes in three classes, plus markers.
    void MakePodObjects() {
        // The order of these loops fixes the places in made: 0 to 2 are Public, 3 to 5 Private, 6
        // to 8 Semi-Private, each with 0, 3 and 9 blocks, and 9 is the connector. So made[4] is
        // the Private link with 3 blocks.
        const VorletClass classes[] = {VorletClasses::Public, VorletClasses::Private,
                                       VorletClasses::SemiPrivate};
        const uint32_t sizes[] = {0, 3, 9};
        for (VorletClass c : classes) {
            for (uint32_t blocks : sizes) {
                Vorlet::VorletSpec spec;
                spec.vorletClass = c;
                spec.type = VorletTypes::Link;
                spec.subtype = 1;
                spec.initialBlocks = blocks;
                std::unique_ptr<Vorlet::Vorlet> v(pod->CreateVorlet(spec));
                ASSERT_TRUE(v);
                made.push_back(v->Id());
            }
        }
        Vorlet::VorletSpec connector;
        connector.vorletClass = VorletClasses::Private;
        connector.type = VorletTypes::Connector;
        connector.subtype = 1;
        std::unique_ptr<Vorlet::Vorlet> v(pod->CreateVorlet(connector));
        ASSERT_TRUE(v);
        made.push_back(v->Id());
        pod->LogEvent(16, 0, "note");
    }

    // Entries of mixed types, attributes, sizes and stamps filed in the pod's tables.
    void FileEntries(size_t count, uint64_t seed) {
        // Entries go straight into the class tables, without creating an object through the pod.
        // That makes thousands of them cheap, and table queries need no more.
        Rng r(seed);
        for (size_t i = 0; i < count; ++i) {
            const VorletClass c = static_cast<VorletClass>(r.Pick(4));
            Vorlet::TableEntryHolder h;
            h.entry = RandomEntry(r, c);
            ASSERT_TRUE(pod->TableOf(c)->Table()->AddEntry(&h, false, true));
            filed.push_back(h.entry);
        }
    }

    // Declared before pod, so it is destroyed after it: the pod is closed before its folder goes.
    TempFolder dir;
    std::unique_ptr<Pod> pod;
    std::vector<VorletID> made;
    std::vector<ObjectTableEntry> filed;
};

// Each row aims at one kind of condition and is checked against the plain reading. The code after
// the loop picks rows by position (0, 1, 12 and 13), so a new row belongs at the end.
TEST_F(PodQueriesTest, FindsWhatAPlainReadingOfTheTablesFinds) {
    MakePodObjects();
    FileEntries(600, 7);
    // Far below the 150 or so entries that each class gets from 600, so a row that leaves the
    // limit to the pod is really cut short.
    pod->Header()->SetSearchLimit(25);

    struct Row {
        const char* what;
        QueryDefinition d;
    };
    std::vector<Row> rows;
    // Every row starts without an effective limit. The row's own function runs after that, so the
    // two limit rows can replace the value.
    auto add = [&](const char* what, std::vector<VorletClass> classes, auto&& set) {
        Row row{what, QueryDefinition()};
        row.d.classes = std::move(classes);
        row.d.searchLimit = 0xFFFFFFFF;
        set(row.d);
        rows.push_back(std::move(row));
    };
    add("everything", {0, 1, 2, 3}, [](QueryDefinition&) {});
    // The classes are deliberately out of numeric order: the results must follow the definition
    // and not the class numbers.
    add("links of each size", {1, 0, 2},
        [](QueryDefinition& d) { d.includeTypes = {Filter(0x800, 1)}; });
    add("merged types", {0, 1}, [](QueryDefinition& d) {
        d.includeTypes = {Filter(0x8, 0), Filter(0x1000, 0)};
    });
    add("files without format", {0, 2},
        [](QueryDefinition& d) { d.includeTypes = {Filter(0x1000, 0, 0xFFFE)}; });
    add("files with format", {0, 3},
        [](QueryDefinition& d) { d.includeTypes = {Filter(0x1000, 0, 0xFFFF)}; });
    add("lists of kind 3", {1, 2},
        [](QueryDefinition& d) { d.includeTypes = {Filter(0x10, 1, 3)}; });
    // None of the sets filed here has kind 7. Whether an exclusion looks at the third value
    // therefore decides between dropping the sets and keeping them, and query and plain reading
    // must decide alike.
    add("no sets at all", {0, 1, 2, 3},
        [](QueryDefinition& d) { d.excludeTypes = {Filter(0x10, 0, 7)}; });
    add("all of attrs", {0, 1}, [](QueryDefinition& d) { d.includeAttributes = 0x5; });
    // 0x5 is two bits. An entry with attributes 0x4 has one of them, so it meets this condition
    // but not the one of the row before, which wants both. With 0xC it also has the excluded bit
    // 0x8 and drops out.
    add("any of attrs", {0, 1}, [](QueryDefinition& d) {
        d.includeAttributes = 0x5;
        d.includeAny = 1;
        d.excludeAttributes = 0x8;
        d.excludeAny = 1;
    });
    add("sizes and tags", {2, 1, 0}, [](QueryDefinition& d) {
        d.minSize = 12188;
        d.maxSize = 80000;
        d.minTagCount = 2;
        d.maxTagCount = 5;
    });
    // With a range of 2^34 the bounds are 2^32, 2^33 and 2^31. The first two do not fit in 32
    // bits, so a comparison that cut stamps down to 32 bits would give other results.
    add("stamps", {0, 1, 2, 3}, [](QueryDefinition& d) {
        d.createdFrom = kStampRange / 4;
        d.createdTo = kStampRange / 2;
        d.accessedFrom = kStampRange / 8;
    });
    add("limit 5", {0, 1, 2, 3}, [](QueryDefinition& d) { d.searchLimit = 5; });
    add("limit 0 is the pod's", {0, 1}, [](QueryDefinition& d) { d.searchLimit = 0; });
    add("no classes", {}, [](QueryDefinition&) {});
    // A query object without tags, or one that no longer exists, adds no value filter.
    const VorletID queryObject = made[4];
    add("tagless query object", {0, 1, 2},
        [&](QueryDefinition& d) { d.queryObject = queryObject; });
    // Flipping the lowest bit gives an ID that differs from the existing object's and belongs to
    // nothing in the pod.
    add("missing query object", {1, 0},
        [&](QueryDefinition& d) { d.queryObject = queryObject ^ 1; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ExpectFindsAsPlainReading(*pod, row.d);
    }

    // Several definitions append in order, an object once per definition that finds it,
    // after what the output already held.
    std::vector<VorletRecord> out(3);
    // Links found by rows[1] are found again by rows[0] and count twice. rows[13] has no classes
    // and adds nothing, which is why the total below is the sum of only two separate finds.
    std::vector<QueryDefinition*> both = {&rows[1].d, &rows[0].d, &rows[13].d};
    const uint64_t total = pod->FindVorlets(both, out);
    std::vector<VorletRecord> first, second;
    pod->FindVorlets({&rows[1].d}, first);
    pod->FindVorlets({&rows[0].d}, second);
    EXPECT_EQ(total, first.size() + second.size());
    EXPECT_EQ(out.size(), 3 + total);
    EXPECT_EQ(IdsOf(out, 3).size(), total);

    // The pod's default limit stops each class after that many.
    std::vector<VorletRecord> limited;
    // The row names two classes, each with more than 25 matches, so the limit of 25 set above
    // gives 2 * 25 = 50.
    EXPECT_EQ(pod->FindVorlets({&rows[12].d}, limited), 50u);
}

TEST_F(PodQueriesTest, TagConditionsOnUnknownTagsFindNothing) {
    FileEntries(200, 3);
    QueryDefinition d;
    d.classes = {0, 1, 2, 3};
    QueryDefinition slotted = d;
    slotted.mandatoryTags[1] = 0x60002;  // defined by every pod, yet no column holds keys yet
    // The maximum belongs to the tag in the same slot. Slot 0 keeps its default, so the condition
    // must be honoured even though the slot before it is not in use.
    slotted.mandatoryMax[1] = 255;
    std::vector<VorletRecord> out;
    EXPECT_EQ(pod->FindVorlets({&slotted}, out), 0u);
    EXPECT_TRUE(out.empty());
    // The same classes without the tag condition do find entries, so the 0 above comes from the
    // condition and not from empty tables.
    EXPECT_GT(pod->FindVorlets({&d}, out), 0u);

    // Value filters on a tag nobody carries leave nothing, before any scan.
    const uint64_t tagId = 0x200000777ULL;
    ValueList filter(&tagId);
    ASSERT_TRUE(filter.AddUnique(std::make_unique<Value>(Value::FromText("red", DataType::STRING))));
    std::vector<ValueList*> filters = {&filter};
    // The query itself has no conditions and the cursor's limit leaves room, so only the value
    // filter can empty the result.
    VorletQuery query;
    QueryCursor cursor;
    cursor.limit = 100;
    cursor.vorletClass = VorletClasses::Public;
    out.clear();
    EXPECT_EQ(pod->QueryVorletRecords(&cursor, out, &query, &filters), 0u);
    EXPECT_TRUE(out.empty());

    // The list is both input and output: it comes in as the candidates and is narrowed to those
    // that meet the conditions. Nobody carries tag 0x777, so both candidates go.
    std::vector<VorletID> ids = {5, 6};
    const Value red = Value::FromText("red", DataType::STRING);
    EXPECT_EQ(pod->FindVorletsByTagValues({{0x777, &red}, {0x778, nullptr}}, ids), 0u);
    EXPECT_TRUE(ids.empty());
    ids = {5, 6};
    // Without conditions nothing is narrowed and both candidates stay. GetKeysWithTagValue, given
    // no value, returns 0 and leaves the list alone as well.
    EXPECT_EQ(pod->FindVorletsByTagValues({}, ids), 2u);
    EXPECT_EQ(pod->GetKeysWithTagValue(0x777, ids, nullptr), 0u);
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(PodQueriesTest, ScansRefuseUnknownClassesAndListWithoutAQuery) {
    FileEntries(300, 11);
    struct Row {
        VorletClass cls;
        uint32_t limit;
    };
    // The rows pair the four classes with no effective limit, 10, 1 and 0, and add two classes
    // that do not exist. A cursor's limit of 0 really means no records, unlike a definition's
    // searchLimit of 0, which takes the pod's limit.
    const Row rows[] = {{0, 0xFFFFFFFF}, {1, 10}, {3, 1}, {2, 0}, {4, 100}, {200, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.cls));
        QueryCursor cursor;
        cursor.limit = row.limit;
        cursor.vorletClass = row.cls;
        std::vector<VorletRecord> out;
        const uint64_t n = pod->QueryVorletRecords(&cursor, out, nullptr, nullptr);
        EXPECT_EQ(n, out.size());
        if (row.cls > 3) {
            EXPECT_EQ(n, 0u);
            continue;
        }
        const size_t all = AllEntries(*pod, row.cls).size();
        EXPECT_EQ(n, std::min<uint64_t>(all, row.limit));
        // A record's class can be read from its ID, so this shows that the scan stayed in the
        // table it was asked for.
        for (const VorletRecord& r : out) EXPECT_EQ(ClassOfVorletId(r.id), row.cls);
    }
    std::vector<VorletRecord> none;
    EXPECT_EQ(pod->QueryVorletRecords(nullptr, none, nullptr, nullptr), 0u);
}

TEST_F(PodQueriesTest, ListsSetsAndLooksUpRecords) {
    MakePodObjects();
    FileEntries(400, 5);
    // No entry is filed with kind 2, so that round expects an empty list and a count of 0.
    for (uint16_t kind : {uint16_t{1}, uint16_t{3}, uint16_t{9}, uint16_t{2}}) {
        SCOPED_TRACE(kind);
        std::vector<uint64_t> expected;
        for (const ObjectTableEntry& e : filed) {
            // The listing leaves out the System class, though FileEntries also puts sets there.
            // Only subtype 1 counts as a list, while entries of other subtypes carry a kind too.
            if (e.Class() != VorletClasses::System && e.type == 0x10 && e.subtype == 1 &&
                e.ListKind() == kind)
                expected.push_back(e.id);
        }
        std::sort(expected.begin(), expected.end());
        // Starts with one record to show that results are appended. IdsOf skips it, or its ID
        // would be compared with the expected ones.
        std::vector<VorletRecord> out(1);
        EXPECT_EQ(pod->GetListsOfKind(out, kind), expected.size());
        EXPECT_EQ(IdsOf(out, 1), expected);
    }
    for (uint16_t subtype : {uint16_t{1}, uint16_t{4}, uint16_t{0}}) {
        SCOPED_TRACE(subtype);
        std::vector<uint64_t> expected;
        for (const ObjectTableEntry& e : filed) {
            if (e.Class() != VorletClasses::System && e.type == 0x10 &&
                (subtype == 0 || e.subtype == subtype))
                expected.push_back(e.id);
        }
        std::sort(expected.begin(), expected.end());
        std::vector<VorletRecord> out;
        EXPECT_EQ(pod->ListSets(out, subtype), expected.size());
        EXPECT_EQ(IdsOf(out), expected);
        // Classes come in order: Public (0), Private (1), Semi-Private (2).
        for (size_t i = 1; i < out.size(); ++i)
            EXPECT_LE(ClassOfVorletId(out[i - 1].id), ClassOfVorletId(out[i].id));
    }

    VorletRecord one;
    // One record is reused for all look-ups, so each successful call has to overwrite what the
    // last one left. Entries of the System class are looked up too.
    for (const ObjectTableEntry& e : filed) {
        ASSERT_TRUE(pod->GetVorletRecord(e.id, one));
        EXPECT_EQ(one.type, e.type);
        EXPECT_EQ(one.info, e.info);
        EXPECT_EQ(one.blockCount, e.blockCount);
    }
    for (VorletID id : made) EXPECT_TRUE(pod->GetVorletRecord(id, one));
    EXPECT_FALSE(pod->GetVorletRecord(0, one));
    EXPECT_FALSE(pod->GetVorletRecord(made[0] ^ 1, one));

    std::vector<VorletID> ids(made);
    // Every third of the 400 entries gives 134 IDs, which with the 10 made objects makes 144,
    // mixed over all classes.
    for (size_t i = 0; i < filed.size(); i += 3) ids.push_back(filed[i].id);
    std::vector<VorletRecord> records(2);
    EXPECT_TRUE(pod->GetVorletRecords(ids, records));
    std::vector<uint64_t> sortedIds(ids.begin(), ids.end());
    std::sort(sortedIds.begin(), sortedIds.end());
    EXPECT_EQ(IdsOf(records, 2), sortedIds);

    // A missing ID fails the call; the records found are still appended.
    ids.push_back(made[1] ^ 1);
    ids.push_back(0);
    records.clear();
    EXPECT_FALSE(pod->GetVorletRecords(ids, records));
    EXPECT_EQ(IdsOf(records), sortedIds);
}

TEST_F(PodQueriesTest, MarkersAreWrittenOnlyWhileLogging) {
    FileEntries(50, 9);
    QueryDefinition d;
    d.classes = {0};
    std::vector<VorletRecord> out;
    std::vector<VorletID> ids = {filed[0].id};
    // The pod may already hold markers of its own, so the test compares with this count instead of
    // expecting none.
    const size_t before = MarkersOf(*pod, 128).size();
    pod->FindVorlets({&d}, out);
    pod->GetVorletRecords(ids, out);
    EXPECT_EQ(MarkersOf(*pod, 128).size(), before);

    pod->monitorPerformance = true;
    pod->FindVorlets({&d}, out);
    pod->GetVorletRecords(ids, out);
    pod->monitorPerformance = false;
    const std::set<MarkerRecord> markers = MarkersOf(*pod, 128);
    // Two calls were made while the flag was on, and each writes a Begin and an End.
    ASSERT_EQ(markers.size(), before + 4);
    // Begin and End of each call share a tag.
    std::vector<uint16_t> tags;
    for (const MarkerRecord& m : markers) tags.push_back(m.markerTag);
    // The set is sorted, and the indexes rely on the four new markers sorting behind the older
    // ones, with each Begin next to its End.
    EXPECT_EQ(tags[before], tags[before + 1]);
    EXPECT_EQ(tags[before + 2], tags[before + 3]);
    pod->FindVorlets({&d}, out);
    EXPECT_EQ(MarkersOf(*pod, 128).size(), before + 4);
}

// Both seeds are fixed, so the definition number in a failure message leads back to the same
// definition. The trace adds its description in words, which is enough to turn it into a row of
// the fixed test.
TEST_F(PodQueriesTest, RandomDefinitionsFindWhatAPlainReadingFinds) {
    MakePodObjects();
    FileEntries(20'000, 42);
    Rng r(1234);
    for (int i = 0; i < 50; ++i) {
        const QueryDefinition d = RandomDefinition(r);
        SCOPED_TRACE(testing::Message() << "definition " << i << ": " << pod->DescribeQuery(d));
        ExpectFindsAsPlainReading(*pod, d);
    }
}

TEST_F(PodQueriesTest, DescribesWithThePodsNames) {
    QueryDefinition d;
    EXPECT_EQ(pod->DescribeQuery(d), "");
    // The creation bound is set first but described last: the text follows a fixed order and not
    // the order of assignment. Each part begins with a line break, and unset conditions leave no
    // text.
    d.createdTo = 42;
    d.minTagCount = 2;
    EXPECT_EQ(pod->DescribeQuery(d), "\nMinTags: 2\nCreated: Before: 42");
}

// A file handle whose entry the test changes, as a sync does when it marks an object it
// carried over as deleted.
class EditableFile : public Vorlet::FileVorlet {
public:
    using FileVorlet::FileVorlet;
    // Subtype is replaced, attributes are only added to. Setting headerDirty is what makes the
    // later Flush write the entry back; without it the change would stay in this handle.
    void Mark(uint16_t subtype, uint32_t attributes) {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        entry.subtype = subtype;
        entry.attributes |= attributes;
        headerDirty = 1;
    }
};

std::set<VorletID> FoundIds(Pod& pod, VorletQuery& query) {
    QueryCursor cursor;
    cursor.limit = 1'000'000;
    cursor.vorletClass = VorletClasses::Public;
    std::vector<VorletRecord> out;
    pod.QueryVorletRecords(&cursor, out, &query, nullptr);
    std::set<VorletID> ids;
    for (const VorletRecord& r : out) ids.insert(r.id);
    // The set would swallow an object returned twice, so its size is compared with the raw result.
    EXPECT_EQ(ids.size(), out.size()) << "each object once";
    return ids;
}

TEST(PodWriteBackTest, ChangesWrittenBackThroughHandlesAreFoundByQueriesAlsoAfterReopen) {
    constexpr uint16_t kOldSubtype = 1, kNewSubtype = 4;
    constexpr uint32_t kDeleted = 0x80;
    TempFolder dir;
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    std::vector<VorletID> ids;
    std::set<VorletID> marked, rest;
    // The four queries form two pairs. A changed entry has to be found by its new subtype and by
    // the deleted bit, and must no longer be found by the old subtype or among the objects not
    // deleted. Subtype 0 in the middle queries accepts both subtypes.
    auto expectFound = [&](Pod& pod, const char* when) {
        VorletQuery bySubtype;
        bySubtype.AddTypeFilter(TypeInfo{VorletTypes::File, kNewSubtype, 0, 0}, true, false);
        EXPECT_EQ(FoundIds(pod, bySubtype), marked) << when;
        VorletQuery deleted;
        deleted.AddTypeFilter(TypeInfo{VorletTypes::File, 0, 0, 0}, true, false);
        deleted.includeAttributes = kDeleted;
        EXPECT_EQ(FoundIds(pod, deleted), marked) << when;
        VorletQuery byOldSubtype;
        byOldSubtype.AddTypeFilter(TypeInfo{VorletTypes::File, kOldSubtype, 0, 0}, true, false);
        EXPECT_EQ(FoundIds(pod, byOldSubtype), rest) << when;
        VorletQuery notDeleted;
        notDeleted.AddTypeFilter(TypeInfo{VorletTypes::File, 0, 0, 0}, true, false);
        notDeleted.excludeAttributes = kDeleted;
        EXPECT_EQ(FoundIds(pod, notDeleted), rest) << when;
    };
    {
        std::unique_ptr<Pod> pod = OpenPod(d);
        ASSERT_TRUE(pod);
        for (int i = 0; i < 10'000; ++i) {
            auto file = std::make_unique<Vorlet::FileVorlet>(
                SpecOf(VorletClasses::Public, VorletTypes::File, kOldSubtype));
            ASSERT_TRUE(pod->AddVorlet(file.get(), true, false, true));
            ids.push_back(file->Id());
        }
        // Every 20th by ID: spread over the whole table rather than a few blocks.
        std::sort(ids.begin(), ids.end());
        // One of every 20 goes to marked, at positions 7, 27, 47 and so on, which makes 10,000 /
        // 20 = 500. The others go to rest, so the two sets share no ID and together cover all
        // objects.
        for (size_t i = 0; i < ids.size(); ++i) (i % 20 == 7 ? marked : rest).insert(ids[i]);
        ASSERT_EQ(marked.size(), 500u);
        Vorlet::TableBlockManager* table = pod->TableOf(VorletClasses::Public)->Table();
        for (VorletID id : marked) {
            ObjectTableEntry e;
            Vorlet::TableBlock* block = table->FindEntry(id, &e);
            ASSERT_TRUE(block);
            // The handle gets a copy of the entry together with the block that holds it, so Flush
            // knows where to write the changed copy.
            EditableFile handle(e, pod.get(), block);
            handle.Mark(kNewSubtype, kDeleted);
            EXPECT_EQ(handle.Flush(false), 1u) << "the entry is written back";
        }
        // Write out the changes before the block ends and the pod is closed. The second pod is
        // opened only after that, so it sees what is in the file and nothing held in memory.
        pod->Flush(false);
        expectFound(*pod, "before reopen");
    }
    std::unique_ptr<Pod> reopened = OpenPod(d);
    ASSERT_TRUE(reopened);
    expectFound(*reopened, "after reopen");
    IntegrityReport report;
    EXPECT_TRUE(reopened->TableOf(VorletClasses::Public)->CheckContents(&report, true))
        << report.text;
}

}  // namespace
}  // namespace PodQueriesTestFile
