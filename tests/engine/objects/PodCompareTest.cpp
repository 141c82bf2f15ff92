/*
 * Checks how a pod describes the differences between two records and how it finds objects with
 * equal digests. The entry tests pass made-up records to CompareVorlets, while the fixture's
 * helpers store real values objects and files and return their records. FindDuplicates and
 * DescribeDuplicates change the list they are given, so the tests look at both the returned result
 * and what is left in the list. Expected reports are written out as text, so a change of wording
 * breaks these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PodTestSupport.h"
#include "TagColumnSupport.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace PodCompareTestFile {
namespace {

using namespace Vorlet;

namespace {

// FindDuplicates groups by the values of this tag, so NewFile has to store its digests under the
// same number.
constexpr uint32_t kDigestTag = 0x60002;

// Fills in just the fields the comparison of entries looks at. Both sides get ID 1, so a report
// can differ only through type, subtype or block count.
VorletRecord Record(uint16_t type, uint16_t subtype, uint32_t blocks) {
    VorletRecord r;
    r.id = 1;
    r.type = type;
    r.subtype = subtype;
    r.blockCount = blocks;
    return r;
}

struct CompareRow {
    VorletRecord first, second;
    const char* report;
};

// Combines the fixture that opens a pod with the parameter interface, which is what TEST_P needs
// when the fixture is not itself a TestWithParam.
class EntryCompareTest : public OpenPodTest<PodStorageKinds::File>,
                         public ::testing::WithParamInterface<CompareRow> {};

TEST_P(EntryCompareTest, ReportsTypeSubtypeAndSize) {
    std::string report;
    // The report is both returned and left in the argument, and both must match.
    EXPECT_EQ(pod->CompareVorlets(report, GetParam().first, GetParam().second), GetParam().report);
    EXPECT_EQ(report, GetParam().report);
}

constexpr uint16_t kFile = VorletTypes::File;
// The limit is more than 10 blocks: 100 against 110 only counts as different, 100 against 111 as
// bigger. The last row has a difference of 4000000000, beyond the signed 32-bit range, so a signed
// subtraction would name the wrong side.
INSTANTIATE_TEST_SUITE_P(
    Rows, EntryCompareTest,
    ::testing::Values(
        CompareRow{Record(kFile, 2, 3), Record(VorletTypes::Tag, 2, 3), "The two Vorlets have different types."},
        CompareRow{Record(kFile, 2, 3), Record(kFile, 4, 3), "The two Vorlets have different subtypes."},
        CompareRow{Record(kFile, 2, 3), Record(kFile, 2, 3),
                   "The two Vorlets have the same Type and Subtype.\nThe two Vorlets have the same size."},
        CompareRow{Record(kFile, 2, 100), Record(kFile, 2, 110),
                   "The two Vorlets have the same Type and Subtype.\nThe two Vorlets have different sizes."},
        CompareRow{Record(kFile, 2, 100), Record(kFile, 2, 111), "The second Vorlet is bigger by more than 10 blocks."},
        CompareRow{Record(kFile, 2, 111), Record(kFile, 2, 100), "The first Vorlet is bigger by more than 10 blocks."},
        CompareRow{Record(kFile, 2, 0), Record(kFile, 2, 4000000000u),
                   "The second Vorlet is bigger by more than 10 blocks."}));

class PodCompareTest : public OpenPodTest<PodStorageKinds::File> {
protected:
    // A stored values object of one tag with these texts (each once, or as often as
    // repeated) and its record.
    VorletRecord NewValues(uint64_t tagId, const std::vector<std::string>& texts) {
        VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Tag, TagSubtypes::TagValues);
        spec.tagId = tagId;
        std::unique_ptr<Vorlet::Vorlet> handle = pod->CreateVorlet(spec);
        auto* values = dynamic_cast<ValuesVorlet*>(handle.get());
        EXPECT_TRUE(values);
        if (!values) return VorletRecord();
        for (const std::string& t : texts) {
            Value v = KeyedText(t);
            // Adding a text again raises its reference count instead of storing a second value;
            // the test of differing counts relies on this.
            EXPECT_TRUE(values->AddValue(&v, false));
        }
        const VorletID id = handle->Id();
        handle.reset();
        VorletRecord r;
        // The record is read after the handle is released and comes from the pod, so it shows the
        // object as stored.
        EXPECT_TRUE(pod->GetVorletRecord(id, r));
        return r;
    }

    std::string Compare(const VorletRecord& x, const VorletRecord& y) {
        std::string report;
        return pod->CompareVorlets(report, x, y);
    }

    // A file of that many blocks, with a digest value unless digest is empty.
    VorletRecord NewFile(uint32_t blocks, const std::string& digest, bool named = false) {
        auto file = std::make_unique<FileVorlet>(SpecOf(VorletClasses::Public, VorletTypes::File, 2));
        file->AdoptTags(pod->Tags()->NewTagList(0));
        EXPECT_TRUE(pod->AddVorlet(file.get(), true, false, true));
        file->SetSizeInBlocks(blocks);
        // A name gives the file a tag but no digest, which is a different case from a file without
        // tags.
        if (named) file->SetName("plain", false);
        const VorletID id = file->Id();
        file.reset();
        if (!digest.empty()) {
            Value v = Value::FromText(digest, DataType::STRING);
            EXPECT_TRUE(pod->SetTagValue(id, kDigestTag, &v));
        }
        VorletRecord r;
        EXPECT_TRUE(pod->GetVorletRecord(id, r));
        return r;
    }
};

// Lets lists be compared by identity, whatever order the pod leaves them in.
std::set<VorletID> IdsOf(const std::vector<VorletRecord>& records) {
    std::set<VorletID> ids;
    for (const VorletRecord& r : records) ids.insert(r.id);
    return ids;
}

TEST_F(PodCompareTest, ValuesObjectsAreComparedValueByValue) {
    const uint64_t tag = ColumnIdOf(DataType::STRING, 7);
    const std::string head =
        "The two Vorlets have the same Type and Subtype.\nThe two Vorlets have the same size.";
    const std::string sized = "The two Vorlets have the same Type and Subtype.";
    // Cuts off the first two lines of a report. The search starts just past the first line break,
    // so it finds the second one; the size line may then say either thing. The report needs a
    // third line, or substr throws.
    auto body = [&](const std::string& report) { return report.substr(report.find('\n', sized.size() + 1)); };

    // {a, b, c} against {a, c}: one missing value, no extra values.
    VorletRecord abc = NewValues(tag, {"a", "b", "c"});
    VorletRecord ac = NewValues(tag, {"a", "c"});
    const std::string missing = Compare(abc, ac);
    EXPECT_NE(missing.find("\nThe Tag Vorlets have different number of values.\nFirst Vorlet missing value b"),
              std::string::npos)
        << missing;
    // After the missing b, c still pairs with c and both lists end together, so nothing is left
    // over to be called extra.
    EXPECT_EQ(missing.find("extra values"), std::string::npos) << missing;

    // Equal lists with one more reference on one side; another definition.
    VorletRecord twice = NewValues(tag, {"a", "b", "c", "b"});
    // Both objects hold the values a, b and c, but b was added twice to the second, hence 1
    // against 2.
    std::string counted = Compare(abc, twice);
    EXPECT_NE(counted.find("\nDifferent Ref Counts for b. 1 <--> 2"), std::string::npos) << counted;
    // The same texts under column 8 instead of 7: the report stops at the definition and does not
    // go on to the values.
    VorletRecord other = NewValues(ColumnIdOf(DataType::STRING, 8), {"a", "b", "c"});
    EXPECT_EQ(Compare(abc, other), head + "\nThe Tag Vorlets have different Definitions.");

    // 30 different values each: 10 differences, then the stop line.
    std::vector<std::string> left, right;
    for (int i = 0; i < 30; ++i) {
        // Starting at 100 keeps the numbers at three digits, so text order equals number order. No
        // L value equals an R value, so 30 differences would be possible.
        left.push_back("L" + std::to_string(100 + i));
        right.push_back("R" + std::to_string(100 + i));
    }
    const std::string many = Compare(NewValues(tag, left), NewValues(tag, right));
    size_t lines = 0;
    for (size_t at = many.find("\nDifferent values. "); at != std::string::npos;
         at = many.find("\nDifferent values. ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u) << many;
    const std::string stop = "\nStopped at 10 differences...";
    // The stop line must be the very end of the report, with nothing after it.
    EXPECT_EQ(many.substr(many.size() - stop.size()), stop);

    // Extra values at the end of one list.
    const std::string extra = Compare(NewValues(tag, {"a", "b", "c", "d", "e"}), NewValues(tag, {"a", "b", "c"}));
    EXPECT_EQ(body(extra), "\nThe Tag Vorlets have different number of values.\nFirst Vorlet has 2 extra values.");
}

TEST_F(PodCompareTest, FindDuplicatesKeepsOneOfEachDigestAndEverythingWithoutOne) {
    VorletRecord same1 = NewFile(5, "d1"), same2 = NewFile(5, "d1"), same3 = NewFile(5, "d1");
    // Shares the digest d1 but has no blocks, so it must not be treated as a duplicate of the
    // 5-block files.
    VorletRecord empty = NewFile(0, "d1");
    VorletRecord unique = NewFile(2, "d2");
    VorletRecord noDigest = NewFile(3, "", true);
    VorletRecord untagged = NewFile(3, "");
    ASSERT_GT(noDigest.tagCount, 0u);
    ASSERT_EQ(untagged.tagCount, 0u);
    std::vector<VorletRecord> records{same1, empty, same2, noDigest, unique, same3, untagged};
    // Of 7 records 2 are dropped, both from the three 5-block files with d1.
    EXPECT_EQ(pod->FindDuplicates(records), 2u);
    ASSERT_EQ(records.size(), 5u);
    std::set<VorletID> ids = IdsOf(records);
    EXPECT_TRUE(ids.count(empty.id));
    EXPECT_TRUE(ids.count(unique.id));
    EXPECT_TRUE(ids.count(noDigest.id)) << "an object without a digest is kept";
    EXPECT_TRUE(ids.count(untagged.id));
    // Exactly one of the three stays; which one is left open.
    EXPECT_EQ(ids.count(same1.id) + ids.count(same2.id) + ids.count(same3.id), 1u);

    // Asked again, nothing more is dropped.
    EXPECT_EQ(pod->FindDuplicates(records), 0u);
    EXPECT_EQ(records.size(), 5u);
}

TEST_F(PodCompareTest, FindDuplicatesWithoutDigestsLeavesTheListAlone) {
    std::vector<VorletRecord> records{NewFile(1, "", true), NewFile(2, "", true)};
    const std::set<VorletID> before = IdsOf(records);
    EXPECT_EQ(pod->FindDuplicates(records), 0u);
    EXPECT_EQ(IdsOf(records), before);
}

TEST_F(PodCompareTest, DescribeDuplicatesCountsGroupsWithLocaleGrouping) {
    // The number locale is shared state, so it is put back at the end. The test uses no fatal
    // assertions, which would return before that line.
    const NumberLocale saved = CurrentNumberLocale();
    SetNumberLocale(NumberLocale{",", "."});
    VorletRecord f1 = NewFile(5, "same"), f2 = NewFile(5, "same"), f3 = NewFile(5, "same");
    VorletRecord alone = NewFile(4, "alone");
    std::vector<VorletRecord> records{f1, f2, f3, alone};
    std::string text;
    // Three equal files of 5 blocks make 2 duplicates, 10 blocks and 10 * 4096 = 40,960 bytes.
    // With true, the list keeps the whole group and drops the file that has no double.
    EXPECT_EQ(pod->DescribeDuplicates(text, records, true),
              "Duplicates found:   2\nBlocks duplicated:   10\nBytes duplicated:   40,960");
    EXPECT_EQ(IdsOf(records), (std::set<VorletID>{f1.id, f2.id, f3.id}));

    // A new list is needed, as the call above has changed the first. With false, one file of the
    // group and the single one remain.
    std::vector<VorletRecord> without{f1, f2, f3, alone};
    pod->DescribeDuplicates(text, without, false);
    EXPECT_EQ(without.size(), 2u);
    EXPECT_EQ(text, "Duplicates found:   2\nBlocks duplicated:   10\nBytes duplicated:   40,960");

    // Only the given records count: two of the three make one duplicate.
    std::vector<VorletRecord> some{f1, f3};
    // The second file is still in the pod with the same digest but is not in the list, so the
    // result is 1 duplicate of 5 * 4096 = 20,480 bytes.
    pod->DescribeDuplicates(text, some, false);
    EXPECT_EQ(text, "Duplicates found:   1\nBlocks duplicated:   5\nBytes duplicated:   20,480");
    SetNumberLocale(saved);
}

}  // namespace

}  // namespace
}  // namespace PodCompareTestFile
