/*
 * Exercises the objects that hold a column's values and the links from keys to those values, first
 * separately and then joined in a column. A value is added first, and the locator it then carries
 * is what a link stores for a key. Tests that need storage create objects in a file pod, keep
 * their ids, drop or flush the handles, and open the objects again by id to see what survived.
 * Others build an object straight from a spec and need no pod. The last part runs the same cells
 * through single adds and one bulk add and compares the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "PodTestSupport.h"
#include "TagColumnSupport.h"
#include "engine/values/NameTables.h"

namespace TagVorletsTestFile {
namespace {

using namespace Vorlet;

namespace {

// One bucket number fills both hash fields, so a caller can't give them different sizes through
// this helper.
VorletSpec TagSpec(uint16_t subtype, uint64_t tagId, uint8_t buckets = 16) {
    VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Tag, subtype);
    spec.tagId = tagId;
    spec.hash1 = spec.hash2 = buckets;
    return spec;
}

// The caller owns the result and must check it for null before use, as the tests here do.
template <typename T>
std::unique_ptr<T> Reopen(Pod& pod, VorletID id) {
    return Vorlet::DowncastHandle<T>(pod.GetVorlet(id, 0, 0));
}

// The cast is tested before ownership moves: on a mismatch the first handle still owns the object
// and frees it, and null comes back. Releasing only after a successful cast leaves exactly one
// owner.
std::unique_ptr<ValuesVorlet> NewValues(Pod& pod, uint16_t subtype, uint64_t tagId) {
    std::unique_ptr<Vorlet::Vorlet> handle = pod.CreateVorlet(TagSpec(subtype, tagId));
    auto* typed = dynamic_cast<ValuesVorlet*>(handle.get());
    if (!typed) return nullptr;
    handle.release();
    return std::unique_ptr<ValuesVorlet>(typed);
}

// Sorting makes two lists comparable with a plain equality test, whatever order GetLinks returned
// them in.
std::vector<KeyLocator> SortedLinks(LinksVorlet& links) {
    std::vector<KeyLocator> all;
    EXPECT_TRUE(links.GetLinks(all));
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

using TagObjects = OpenPodTest<PodStorageKinds::File>;

TEST_F(TagObjects, FactoryMakesAndReopensLinksAndValuesObjects) {
    const uint64_t tagId = ColumnIdOf(DataType::INTEGER, 42);
    std::unique_ptr<Vorlet::Vorlet> links = pod->CreateVorlet(TagSpec(TagSubtypes::DBColumnLinks, tagId));
    std::unique_ptr<ValuesVorlet> values = NewValues(*pod, TagSubtypes::DBColumnValues, tagId);
    ASSERT_TRUE(links && values);
    auto* l = dynamic_cast<LinksVorlet*>(links.get());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Entry().TagNumber(), 42u);
    EXPECT_EQ(values->TagId(), tagId);
    Value v = KeyedInt(5);
    ASSERT_TRUE(values->AddValue(&v, false));
    // The locator is read only after the add has succeeded, because it is what the link to this
    // value must hold.
    uint64_t loc = v.Locator();
    // Key 0 is refused, so the single link counted after reopening is the one for key 9.
    EXPECT_FALSE(l->AddLink(0, &loc));
    ASSERT_TRUE(l->AddLink(9, &loc));
    l->SetMultiValued(true);
    values->SetReferenceLimit(3);
    // The ids are copied while the handles are alive, since they are all that is left to find the
    // objects by after the resets.
    const VorletID linksId = l->Id(), valuesId = values->Id();
    links.reset();
    values.reset();
    pod->Flush(false);

    std::unique_ptr<LinksVorlet> l2 = Reopen<LinksVorlet>(*pod, linksId);
    std::unique_ptr<ValuesVorlet> v2 = Reopen<ValuesVorlet>(*pod, valuesId);
    ASSERT_TRUE(l2 && v2);
    EXPECT_EQ(l2->TagId(), tagId);
    EXPECT_EQ(l2->LinkCount(), 1u);
    EXPECT_TRUE(l2->MultiValued());
    EXPECT_EQ(v2->ValueCount(), 1u);
    EXPECT_EQ(v2->ReferenceLimit(), 3u);
    IntegrityReport report;
    EXPECT_TRUE(l2->CheckIntegrity(&report)) << report.text;
    EXPECT_TRUE(v2->CheckIntegrity(&report)) << report.text;
    // Limit 3: a value holding 2 references refuses one more.
    Value more = KeyedInt(5);
    // The add before reopening left one reference to 5, so this one brings it to 2 and the next
    // would reach the limit of 3.
    ASSERT_TRUE(v2->AddValue(&more, false));
    Value third = KeyedInt(5);
    EXPECT_FALSE(v2->AddValue(&third, false));
}

TEST_F(TagObjects, AllowedValuesGuardAddsAndReplacementsAndSurviveReopening) {
    const uint64_t colours = ColumnIdOf(DataType::STRING, 3);
    std::unique_ptr<ValuesVorlet> source = NewValues(*pod, TagSubtypes::DictionaryValues, colours);
    ASSERT_TRUE(source);
    for (const char* c : {"Red", "Green"}) {
        Value v = KeyedText(c);
        ASSERT_TRUE(source->AddValue(&v, false));
    }
    const VorletID sourceId = source->Id();
    source.reset();

    TagColumn column(colours, "Colour", 7);
    ASSERT_TRUE(column.AttachToPod(pod.get()));
    // With no list loaded, asking to unload one with id 0 reports false; further down the same
    // call returns true because a list is present.
    EXPECT_FALSE(column.Values()->LoadSortedValues(0));
    ASSERT_TRUE(column.Values()->LoadSortedValues(sourceId));
    // The list holds "Red", so accepting "red" shows that matching ignores case, while the stored
    // text keeps the spelling that was added.
    Value red = KeyedText("red", {1});
    ASSERT_TRUE(column.AddValue(&red, false, false));
    Value blue = KeyedText("Blue", {2});
    EXPECT_FALSE(column.AddValue(&blue, false, false));

    // A refused replacement must leave everything as it was: "red" keeps its one reference and key
    // 1 still leads to it.
    Value old = KeyedText("red", {1});
    Value refused = KeyedText("Blue", {1});
    EXPECT_FALSE(column.ReplaceValue(&old, &refused));
    EXPECT_EQ(StoredRefs(column, KeyedText("red")), 1u);
    std::unique_ptr<Value> still = column.GetValue(1);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->Text(), "red");
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;

    const VorletID valuesId = column.Values()->Id();
    column.FlushObjects(false);
    {
        std::unique_ptr<ValuesVorlet> reopened = Reopen<ValuesVorlet>(*pod, valuesId);
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened->HasAllowedValues());
        Value again = KeyedText("BLUE");
        EXPECT_FALSE(reopened->AddValue(&again, false));
        // Unloading stores 0: the list does not come back.
        EXPECT_TRUE(reopened->LoadSortedValues(0));
        // The unloaded state is flushed before this handle goes out of scope, so the next open of
        // the same id finds no list.
        reopened->FlushBlocks(false, false);
    }
    std::unique_ptr<ValuesVorlet> plain = Reopen<ValuesVorlet>(*pod, valuesId);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasAllowedValues());
    // The same text was refused while the list was loaded, so its acceptance shows that the
    // restriction is really gone.
    Value now = KeyedText("Blue");
    EXPECT_TRUE(plain->AddValue(&now, false));
}

TEST_F(TagObjects, ColumnOfManyLinksReopensWhole) {
    const uint64_t tagId = ColumnIdOf(DataType::INTEGER, 77);
    VorletID linksId = 0, valuesId = 0;
    std::vector<KeyLocator> links;
    {
        TagColumn column(tagId, "Big", 0);
        ASSERT_TRUE(column.AttachToPod(pod.get()));
        std::vector<Value> values;
        values.reserve(10000);
        // Value i*7 gets the ten keys from 1+i*10 to 10+i*10, so keys run from 1 to 100000 without
        // overlap. For i = 100 the value is 700 with keys 1001 to 1010, which is why key 1005 is
        // expected to give 700 later.
        for (uint64_t i = 0; i < 10000; ++i) {
            std::vector<uint64_t> keys;
            for (uint64_t k = 0; k < 10; ++k) keys.push_back(1 + i * 10 + k);
            values.push_back(KeyedInt(static_cast<int64_t>(i * 7), keys));
        }
        // Pointers are taken only once the vector is complete, because growth during filling could
        // move the values and leave them dangling.
        std::vector<Value*> pointers;
        for (Value& v : values) pointers.push_back(&v);
        EXPECT_EQ(column.AddValues(&pointers, false, true), 10000u);
        EXPECT_EQ(column.Links()->LinkCount(), 100000u);
        links = SortedLinks(*column.Links());
        linksId = column.Links()->Id();
        valuesId = column.Values()->Id();
        column.FlushObjects(false);
    }
    // The old pod is closed before the same directory is opened again, so the checks below read
    // what was stored and not objects still held in memory.
    pod.reset();
    pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    TagColumn column(Reopen<LinksVorlet>(*pod, linksId), Reopen<ValuesVorlet>(*pod, valuesId));
    ASSERT_TRUE(column.Links() && column.Values());
    EXPECT_EQ(column.Id(), tagId);
    EXPECT_EQ(column.Links()->LinkCount(), 100000u);
    EXPECT_EQ(column.Values()->ValueCount(), 10000u);
    EXPECT_EQ(SortedLinks(*column.Links()), links);
    EXPECT_EQ(StoredRefs(column, KeyedInt(700)), 10u);
    EXPECT_EQ(IntsOfKey(column, 1005), std::vector<int64_t>{700});
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

// Latitude, longitude and double are accepted in each other's place in the pairs tried here, but a
// float is refused by an object of doubles.
TEST(ValuesObject, TypeFamiliesAndSizes) {
    ValuesVorlet latitude(TagSpec(TagSubtypes::TagValues, ColumnIdOf(DataType::LATITUDE, 1)));
    Value d = Value::FromDouble(1.5, DataType::DOUBLE);
    EXPECT_TRUE(latitude.AddValue(&d, false));
    ValuesVorlet doubles(TagSpec(TagSubtypes::TagValues, ColumnIdOf(DataType::DOUBLE, 1)));
    Value lon = Value::FromDouble(2.5, DataType::LONGITUDE);
    EXPECT_TRUE(doubles.AddValue(&lon, false));
    Value f = Value::FromFloat(1.0f);
    EXPECT_FALSE(doubles.AddValue(&f, false));
    ValuesVorlet texts(TagSpec(TagSubtypes::TagValues, ColumnIdOf(DataType::STRING, 1)));
    Value empty = Value::FromText("", DataType::STRING);
    EXPECT_FALSE(texts.AddValue(&empty, false));
    Value longest = Value::FromText(std::string(3999, 'x'), DataType::STRING);
    // Starts as true so that the later check proves the call itself wrote false, meaning 3999
    // characters fit without cutting.
    bool cut = true;
    EXPECT_TRUE(texts.AddValue(&longest, false, &cut));
    EXPECT_FALSE(cut);
    EXPECT_EQ(texts.ValueCount(), 1u);
}

TEST(ValuesObject, AdjustReferencesToZeroRemovesTheValue) {
    ValuesVorlet values(TagSpec(TagSubtypes::TagValues, ColumnIdOf(DataType::INTEGER, 1)));
    Value v = KeyedInt(3);
    // The add brings in the value's own count of 2; adding 3 gives 5, and taking 5 away gives 0,
    // at which point the value itself is removed.
    v.SetRefCount(2);
    ASSERT_TRUE(values.AddValue(&v, false));
    uint64_t l = v.Locator();
    EXPECT_EQ(values.AdjustReferences(&l, 3), 5u);
    EXPECT_EQ(values.AdjustReferences(&l, -5), 0u);
    EXPECT_EQ(values.ValueCount(), 0u);
}

TEST(LinksObject, RelinkAndCountChecks) {
    LinksVorlet links(TagSpec(TagSubtypes::TagLinks, ColumnIdOf(DataType::INTEGER, 1), 4));
    const uint64_t a = MakeLocator(1, 0, 0, 1), b = MakeLocator(1, 0, 0, 2);
    // A key of all ones makes Relink work on every key instead of a single one.
    uint64_t all = 0xFFFFFFFFFFFFFFFFULL, oa = a, ob = b;
    EXPECT_TRUE(links.Relink(all, &oa, &ob));  // no keys: nothing to move
    for (uint64_t k = 1; k <= 10; ++k) {
        uint64_t l = a;
        ASSERT_TRUE(links.AddLink(k, &l));
    }
    // All ten links move from a to b, and the count stays at 10 because a link is replaced, not
    // added.
    EXPECT_TRUE(links.Relink(all, &oa, &ob));
    std::vector<LocatorCount> toB{{b, 1}};
    for (uint64_t k = 1; k <= 10; ++k) EXPECT_TRUE(links.HasLink(k, &toB));
    EXPECT_EQ(links.LinkCount(), 10u);
    // A key without the old link keeps what it has.
    EXPECT_FALSE(links.Relink(3, &oa, &ob));
    EXPECT_TRUE(links.HasLink(3, &toB));
    EXPECT_EQ(links.LinkCount(), 10u);
    // A link removed behind the object's back: the entry says 10, the blocks hold 9.
    uint64_t l = b;
    ASSERT_TRUE(links.Links()->RemoveLink(4, &l));
    IntegrityReport report;
    EXPECT_FALSE(links.CheckIntegrity(&report));
    EXPECT_NE(report.text.find("Block links found (9) does not match Vorlet LinksCount (10)"), std::string::npos)
        << report.text;
}

// Each object names the other as the source of its allowed values. Opening one must therefore not
// follow the sources round in a circle, or it would never finish.
TEST_F(TagObjects, SourcesNamingEachOtherOpen) {
    const uint64_t tagId = ColumnIdOf(DataType::STRING, 6);
    std::unique_ptr<ValuesVorlet> a = NewValues(*pod, TagSubtypes::DictionaryValues, tagId);
    std::unique_ptr<ValuesVorlet> b = NewValues(*pod, TagSubtypes::DictionaryValues, tagId);
    ASSERT_TRUE(a && b);
    Value word = KeyedText("word");
    ASSERT_TRUE(a->AddValue(&word, false));
    Value other = KeyedText("word");
    ASSERT_TRUE(b->AddValue(&other, false));
    // LoadSortedValues is given only an id, so both words are flushed before either object is used
    // as a source.
    a->FlushBlocks(false, false);
    b->FlushBlocks(false, false);
    // An object can't be its own source, though two objects may name each other.
    EXPECT_FALSE(a->LoadSortedValues(a->Id()));
    ASSERT_TRUE(a->LoadSortedValues(b->Id()));
    ASSERT_TRUE(b->LoadSortedValues(a->Id()));
    const VorletID aId = a->Id();
    a.reset();
    b.reset();
    std::unique_ptr<ValuesVorlet> reopened = Reopen<ValuesVorlet>(*pod, aId);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->HasAllowedValues());
    Value w = KeyedText("WORD");
    EXPECT_TRUE(reopened->AddValue(&w, false));
}

namespace {

// The cells are given as a function, not a finished vector, so a test can build two equal but
// separate sets.
struct BulkAcceptCase {
    const char* name;
    bool allowedList;       // Red, Green, Blue only
    DataType objectType;
    std::vector<Value> (*cells)();
};

Value Counted(Value v, uint32_t refs = 1) {
    v.SetRefCount(refs);
    return v;
}

// Nine names repeat over 3000 cells while the count alternates between 1 and 2. As nine is odd, a
// name gets both counts: "red" has 1 at i = 0 and 2 at i = 9. The cells after the loop each test a
// special case.
std::vector<Value> ColourTexts() {
    std::vector<Value> out;
    const char* names[] = {"red", "RED", "Green", "purple", "", "blue", "Purple", "green", "Red"};
    for (int i = 0; i < 3000; ++i) out.push_back(Counted(Value::FromText(names[i % 9], DataType::STRING), 1 + i % 2));
    out.push_back(Counted(Value::FromInt64(4, DataType::INTEGER)));  // another type
    out.push_back(Counted(Value::FromText(std::string(4100, 'r'), DataType::STRING)));  // too long
    out.push_back(Counted(Value::FromText("Red", DataType::STRING), 0));  // no references
    out.push_back(Counted(Value()));
    return out;
}

// The test for 7 comes first, so i = 77 gives a latitude and not a text. Doubles repeat after 300
// steps, as with 0.5 at i = 2 and i = 302, so references have to add up on a stored value.
std::vector<Value> MixedNumbers() {
    std::vector<Value> out;
    for (int i = 0; i < 3000; ++i) {
        if (i % 7 == 0) {
            out.push_back(Counted(Value::FromDouble(i * 0.5, DataType::LATITUDE)));  // same family
        } else if (i % 11 == 0) {
            out.push_back(Counted(Value::FromText("12", DataType::STRING)));  // refused type
        } else {
            out.push_back(Counted(Value::FromDouble((i % 300) * 0.25, DataType::DOUBLE)));
        }
    }
    return out;
}

class BulkAcceptance : public OpenPodTest<PodStorageKinds::File>,
                       public ::testing::WithParamInterface<BulkAcceptCase> {};

// A values object's bulk add tests each value as AddValue does (size, type, allowed list):
// per value the same answer and locator target, the same stored values and counts.
TEST_P(BulkAcceptance, TakesWhatSingleAddsTake) {
    const BulkAcceptCase& c = GetParam();
    // Zero stands for no list, and the loading step below is skipped for it.
    uint64_t sourceId = 0;
    if (c.allowedList) {
        std::unique_ptr<ValuesVorlet> source =
            NewValues(*pod, TagSubtypes::DictionaryValues, ColumnIdOf(c.objectType, 90));
        ASSERT_TRUE(source);
        for (const char* name : {"Red", "Green", "Blue"}) {
            Value v = KeyedText(name);
            ASSERT_TRUE(source->AddValue(&v, false));
        }
        sourceId = source->Id();
    }
    std::unique_ptr<ValuesVorlet> single = NewValues(*pod, TagSubtypes::DBColumnValues, ColumnIdOf(c.objectType, 91));
    std::unique_ptr<ValuesVorlet> bulk = NewValues(*pod, TagSubtypes::DBColumnValues, ColumnIdOf(c.objectType, 92));
    ASSERT_TRUE(single && bulk);
    if (sourceId) {
        ASSERT_TRUE(single->LoadSortedValues(sourceId));
        ASSERT_TRUE(bulk->LoadSortedValues(sourceId));
    }
    // Two separate sets are needed because an add writes the locator into the value it is given.
    std::vector<Value> one = c.cells(), many = c.cells();
    std::vector<uint8_t> want;
    for (Value& v : one) want.push_back(single->AddValue(&v, false) ? 1 : 0);
    std::vector<Value*> pointers;
    for (Value& v : many) {
        CutTextForStore(&v);  // as the bulk add's callers do
        pointers.push_back(&v);
    }
    // A null pointer must be answered with 0 and not stop the batch. It goes into both lists at
    // the same position, so later entries still line up.
    pointers.insert(pointers.begin() + 5, nullptr);
    want.insert(want.begin() + 5, 0);
    std::vector<uint8_t> added;
    std::vector<uint64_t> locators;
    const uint32_t stored = bulk->AddValuesInBulk(pointers, 4, &added, &locators);
    // Stops the test on a mismatch, because the loop below indexes the answers by position and
    // relies on there being one for each pointer.
    ASSERT_EQ(added, want);
    // The returned number counts accepted entries, not distinct values, so repeats of a stored
    // value are included.
    EXPECT_EQ(stored, static_cast<uint32_t>(std::count(want.begin(), want.end(), uint8_t{1})));
    for (size_t i = 0; i < pointers.size(); ++i) {
        // A refused entry gets locator 0, and an accepted one gets the same locator that was
        // written into its value.
        EXPECT_EQ(locators[i] != 0, added[i] == 1) << i;
        if (added[i]) {
            EXPECT_EQ(locators[i], pointers[i]->Locator()) << i;
        }
    }
    EXPECT_EQ(bulk->ValueCount(), single->ValueCount());
    // Reduces an object to sorted pairs of text and reference count, so neither storage order nor
    // locators affect the comparison. Numbers go through to_string, whose six decimals keep the
    // quarter and half steps used here distinct.
    auto listed = [](ValuesVorlet& object) {
        std::vector<std::unique_ptr<Value>> all;
        object.GetValues(all, nullptr);
        std::vector<std::pair<std::string, uint32_t>> out;
        for (auto& v : all)
            out.emplace_back(v->Type() == DataType::STRING ? v->Text() : std::to_string(v->ToDouble()), v->RefCount());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(listed(*bulk), listed(*single));
}

// The case name becomes the end of the test name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    TagObjects, BulkAcceptance,
    ::testing::Values(BulkAcceptCase{"allowed_list_texts", true, DataType::STRING, ColourTexts},
                      BulkAcceptCase{"free_texts", false, DataType::STRING, ColourTexts},
                      BulkAcceptCase{"number_family_and_refused_type", false, DataType::DOUBLE, MixedNumbers}),
    [](const ::testing::TestParamInfo<BulkAcceptCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace
}  // namespace TagVorletsTestFile
