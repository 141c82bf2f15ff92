/*
 * Checks the tables that translate numeric codes for types, subtypes, classes, attributes, events
 * and list kinds into names and back. On top of the plain lookups it covers the texts built from
 * them: type descriptions whose parts are joined by '|', attribute lists made from a bit mask, and
 * constraint names. File extensions are not in the tables but come through a FileFormatLookup,
 * which a small fake supplies here.
 */
#include <map>

#include "engine/values/AsciiText.h"
#include "engine/values/NameTables.h"

namespace NameTablesTestFile {
namespace {

namespace {

// A pod's formats as the type-list texts see them: image format 7 has extension "jpg".
class FakeFormats : public FileFormatLookup {
public:
    // Answers 0 for an unknown extension, which ParseTypeInfo takes as a failure: "File|Image|png"
    // yields an all-zero result.
    uint16_t FormatIdByExtension(uint16_t subtype, const std::string& ext) const override {
        return subtype == 4 && AsciiEqualNoCase(ext, "jpg") ? 7 : 0;
    }
    std::string FormatExtensionText(uint16_t subtype, uint16_t id) const override {
        return subtype == 4 && id == 7 ? "jpg" : "";
    }
};

}  // namespace

TEST(NameTablesTest, ListsAndCounts) {
    NameTables tables;
    EXPECT_EQ(tables.EntryCount(), 143u);

    NameList list;
    tables.ListSubtypes(0x20, list);
    EXPECT_TRUE(list.empty()) << "Lock has no subtypes, not even Any Subtype";
    tables.ListSubtypes(0x1000, list);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0].name, "Any Subtype");
    EXPECT_EQ(list[0].code, 0xFFFFu);
    EXPECT_EQ(list[11].name, "Unknown");

    // The same list is passed again while it still holds 12 entries. A size of 4 afterwards shows
    // that a List call replaces the contents and does not append.
    tables.ListClasses(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "Private");
    tables.ListTypes(list);
    ASSERT_EQ(list.size(), 17u);
    EXPECT_EQ(list[6].name, "Lock");
    tables.ListAttributes(list);
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list[29].name, "Write Protected");
    EXPECT_EQ(list[29].code, 0x20000000u);
    tables.ListEvents(list);
    EXPECT_EQ(list.front().name, "Time");
    tables.ListListKinds(list);
    EXPECT_EQ(list[3].name, "Import File List");
    // A position in the list is not the code: the entry at index 3 carries code 10.
    EXPECT_EQ(list[3].code, 10u);
}

TEST(NameTablesTest, TypeFlagToIndexTable) {
    // Only a single known flag has an index. Combined bits such as 0x0011, the unused 0x8000 and 0
    // itself give 0. The indexes do not follow bit order throughout: 0x0020 has index 5, between
    // 0x0800 and 0x0400.
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0x4000, 1}, {0x2000, 2}, {0x1000, 3}, {0x0800, 4},  {0x0020, 5},  {0x0400, 6},
        {0x0200, 7}, {0x0100, 8}, {0x0080, 9}, {0x0040, 10}, {0x0010, 11}, {0x0008, 12},
        {0x0004, 13}, {0x0002, 14}, {0x0001, 15}, {0x8000, 0}, {0xFFFF, 0}, {0x0011, 0}, {0, 0}};
    for (auto [type, index] : cases) EXPECT_EQ(TypeFlagToIndex(type), index) << type;
}

TEST(NameTablesTest, LookupsBothWays) {
    NameTables tables;
    EXPECT_EQ(tables.ClassName(3), "System");
    EXPECT_EQ(tables.ClassName(4), "");
    EXPECT_EQ(tables.TypeName(0x0003), "");
    EXPECT_EQ(tables.TypeName(0x0400), "Marker");
    // Subtype codes are reused between types: 0x10 is an event under 0x0400 and a log entry link
    // under 0x0008. A name can therefore be found only with the type and the subtype together.
    EXPECT_EQ(tables.SubtypeName(0x0400, 0x10), "Mount/Dismount Event");
    EXPECT_EQ(tables.SubtypeName(0x0008, 0x10), "Log Entry Links");
    EXPECT_EQ(tables.SubtypeName(0x0020, 1), "") << "only the type's own list is searched";
    EXPECT_EQ(tables.EventName(0x10), "Mount/Dismount");
    EXPECT_EQ(tables.ListKindName(9), "Query List");

    // The way back takes no type and is case-sensitive: "image" gives 0 although "Image" is a
    // known subtype. Here 0 stands for not found.
    EXPECT_EQ(tables.SubtypeCode("Any Subtype"), 0xFFFF);
    EXPECT_EQ(tables.SubtypeCode("Link"), 1);
    EXPECT_EQ(tables.SubtypeCode("Substitution Table"), 0x100);
    EXPECT_EQ(tables.SubtypeCode(""), 0);
    EXPECT_EQ(tables.SubtypeCode("image"), 0);
}

TEST(NameTablesTest, ParseTypeInfoTable) {
    NameTables tables;
    FakeFormats formats;
    // One unknown part clears the whole result, even if the parts before it were good: "Set|Vorlet
    // List|Nope" gives four zeros. A third part is looked up only where the subtype has one, so
    // "Tag|Tag Values|whatever" still succeeds. The 7 for "Photo Album" comes from the tables,
    // since the fake knows formats for subtype 4 alone.
    struct Case {
        const char* text;
        TypeInfo expected;
    } cases[] = {
        {"Set|Vorlet List|Photo Album", {0x10, 1, 7, 0}},
        {"Set|Vorlet List", {0x10, 1, 0, 0}},
        {"Tag|Tag Values|whatever", {8, 0x20, 0, 0}},
        {"File|Image|JPG", {0x1000, 4, 7, 0}},
        {"File|Image|png", {0, 0, 0, 0}},
        {"File|Image", {0x1000, 4, 0, 0}},
        {"Marker|Link", {0x400, 1, 0, 0}},  // a subtype name is found in any type's list
        {"Set|Vorlet List|Nope", {0, 0, 0, 0}},
        {"Nope", {0, 0, 0, 0}},
        {"Set|Nope", {0, 0, 0, 0}},
        {"Set|", {0, 0, 0, 0}},
        {"|Link", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"Any Type", {0xFFFF, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The fields start out nonzero so that a failed parse has to clear them visibly; leaving
        // them untouched would fail the test.
        TypeInfo t{1, 2, 3, 4};
        tables.ParseTypeInfo(t, &formats, c.text);
        EXPECT_EQ(t.type, c.expected.type) << c.text;
        EXPECT_EQ(t.subtype, c.expected.subtype) << c.text;
        EXPECT_EQ(t.third, c.expected.third) << c.text;
        EXPECT_EQ(t.zero, 0) << c.text;
    }
    TypeInfo t;
    tables.ParseTypeInfo(t, nullptr, "File|Image|jpg");
    EXPECT_EQ(t.type, 0) << "no formats known";

    // Empty pieces are kept, also behind the last bar, so a missing part keeps its position and
    // can be told from a part that was never there.
    EXPECT_EQ(NameTables::SplitTypeInfoText("a||b|"), (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(NameTablesTest, DescribeTexts) {
    NameTables tables;
    FakeFormats formats;
    std::string text;
    DescribeTypes(text, &formats, tables, {{0x1000, 4, 0, 0}, {0x10, 1, 7, 0}, {8, 0, 0, 0}});
    EXPECT_EQ(text, "File|Image, Set|Vorlet List|Photo Album, Tag");
    // The text still holds the previous description, so this also shows that the call overwrites
    // its output.
    DescribeTypes(text, &formats, tables, {{0x10, 1, 0, 0}});
    EXPECT_EQ(text, "Set|Vorlet List|");
    DescribeTypes(text, &formats, tables, {{0x1000, 4, 7, 0}});
    EXPECT_EQ(text, "File|Image|jpg");

    // Names follow the bits from low to high. Bit 30 lies above the last listed attribute,
    // 0x20000000, so 0x40000001 yields the first name, a separator and an empty name.
    const std::pair<uint32_t, const char*> masks[] = {
        {0, ""},
        {0x3, "Activated, Appendable"},
        {0x30000, "Multiple Tags, Partitioned"},
        {0x40000001, "Activated, "},
    };
    for (auto [mask, expected] : masks) {
        DescribeAttributes(text, tables, mask);
        EXPECT_EQ(text, expected) << mask;
    }
}

TEST(NameTablesTest, ConstraintNames) {
    // The primary key's code 3 contains bits 1 and 2, which alone mean NOT_NULL and UNIQUE. It has
    // to be recognised as a whole first, or the result would be those two names and not "PK".
    EXPECT_EQ(ConstraintNames(3), (std::vector<std::string>{"PK"}));
    EXPECT_EQ(ConstraintNames(1 | 4), (std::vector<std::string>{"NOT_NULL", "CHECK"}));
    EXPECT_EQ(ConstraintNames(2 | 8), (std::vector<std::string>{"UNIQUE", "FOREIGN_KEY"}));
    EXPECT_EQ(ConstraintFromName("PK"), 3);
    EXPECT_EQ(ConstraintFromName("FOREIGN_KEY"), 8);
    EXPECT_EQ(ConstraintFromName("pk"), 0);
}

}  // namespace
}  // namespace NameTablesTestFile
