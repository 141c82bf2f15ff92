// A drop zone's settings: defaults, the exact stored bytes, refusal of more type entries
// than the block holds, and the description the zone shows as its tooltip.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/FileImportDefinition.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/Value.h"

namespace FileImportDefinitionTestFile {
namespace {

// The settings checked here are those of a record nobody has filled in; the Load test further down
// relies on some of them, since a field the block lacks has to get its value without being read.
TEST(FileImportDefinitionTest, NewRecordHasEveryTagAndAllSwitchesButIgnoreDuplicates) {
    const FileImportDefinition zone;
    EXPECT_EQ(zone.attributes, 0u);
    EXPECT_TRUE(zone.types.empty());
    EXPECT_TRUE(zone.tags.empty());
    EXPECT_EQ(zone.fileSystemTags, 0xFFFF);
    EXPECT_EQ(zone.ignoreDuplicates, 0);
    EXPECT_EQ(zone.createNewFolders, 1);
    EXPECT_EQ(zone.addToFolder, 1);
    EXPECT_EQ(zone.copyDataStream, 1);
    EXPECT_EQ(zone.createSha1, 1);
}

TEST(FileImportDefinitionTest, ThreeEntriesAreStoredAtTheirOffsetsWithZerosBetween) {
    FileImportDefinition zone;
    zone.types = {{0x1000, 4, 0xFFFF, 0}, {0x1000, 2, 7, 0}, {0x1000, 0x8000, 0xFFFE, 0}};
    zone.attributes = 0x80000001;
    zone.fileSystemTags = 0x0203;
    zone.ignoreDuplicates = 1;
    zone.createNewFolders = 0;
    zone.addToFolder = 0;  // not stored
    zone.copyDataStream = 1;
    zone.createSha1 = 0;
    // The block starts as 0xAB instead of zero, so a gap or spare byte that Store leaves unwritten
    // shows up in the comparison with the zero-filled expectation.
    std::vector<uint8_t> block(FileImportDefinition::kStoredSize, 0xAB);
    ASSERT_TRUE(zone.Store(block.data()));

    std::vector<uint8_t> expected(FileImportDefinition::kStoredSize, 0);
    expected[0] = 3;
    // Numbers are stored low byte first in 16-bit fields: type 0x1000 becomes 00 10, subtype
    // 0x8000 becomes 00 80, and third field 0xFFFE becomes FE FF.
    const uint8_t entries[3][8] = {{0x00, 0x10, 0x04, 0x00, 0xFF, 0xFF, 0, 0},
                                   {0x00, 0x10, 0x02, 0x00, 0x07, 0x00, 0, 0},
                                   {0x00, 0x10, 0x00, 0x80, 0xFE, 0xFF, 0, 0}};
    // The count sits in byte 0 and entry i starts at 8 + 8 * i, so the three entries cover bytes 8
    // to 31. Bytes 32 to 87 belong to the seven unused entries and must be zero.
    for (int i = 0; i < 3; ++i) std::memcpy(&expected[8 + 8 * i], entries[i], 8);
    // Bytes 88 to 97 hold the attributes (4 bytes), the file system tags (2) and then four
    // switches of one byte. The switches alternate 1, 0, 1, 0, so swapping two neighbours would be
    // noticed.
    const uint8_t fields[] = {0x01, 0x00, 0x00, 0x80, 0x03, 0x02, 1, 0, 1, 0};
    std::memcpy(&expected[88], fields, sizeof fields);
    EXPECT_EQ(block, expected);

    FileImportDefinition back;
    ASSERT_TRUE(FileImportDefinition::Load(block.data(), back));
    EXPECT_EQ(back.types.size(), 3u);
    EXPECT_EQ(back.types[2].subtype, 0x8000);
    EXPECT_EQ(back.addToFolder, 1);  // a zone read back always adds to its folder
    EXPECT_EQ(back.createSha1, 0);
}

TEST(FileImportDefinitionTest, ElevenEntriesAreRefusedAndTheBlockIsLeftAlone) {
    FileImportDefinition zone;
    zone.types.assign(FileImportDefinition::kMaxStoredTypes, TypeInfo{0x1000, 4, 0, 0});
    std::vector<uint8_t> block(FileImportDefinition::kStoredSize, 0xAB);
    ASSERT_TRUE(zone.Store(block.data()));
    EXPECT_EQ(block[0], 10);
    EXPECT_EQ(LoadU32(block.data(), 88), 0u);  // the tenth entry ends where the fields begin

    // An eleventh entry would take bytes 88 to 95, which hold the attributes, the file system tags
    // and the first two switches.
    zone.types.push_back(TypeInfo{0x1000, 2, 0, 0});
    // With the attributes set to all ones, a Store that wrote the fields before checking the entry
    // count would change the 0xAB bytes at offset 88.
    zone.attributes = 0xFFFFFFFF;
    std::vector<uint8_t> untouched(FileImportDefinition::kStoredSize, 0xAB);
    EXPECT_FALSE(zone.Store(untouched.data()));
    EXPECT_EQ(untouched, std::vector<uint8_t>(FileImportDefinition::kStoredSize, 0xAB));
}

// Descriptions need the names of a pod; a memory pod with one image format is enough.
class DropZoneDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir));
        ASSERT_TRUE(pod);
        FormatRecord jpeg;
        // The "three kinds" case names this id in its third field, and the description must turn
        // it into the extension jpg.
        jpeg.formatId = 3;
        jpeg.fileKind = FileSubtypes::Image;
        jpeg.SetExtension("jpg");
        jpeg.SetDescription("JPEG image");
        ASSERT_TRUE(pod->AddFormat(jpeg, false));
    }
    // Builds a single list under one name with a value for each text; the description prints a
    // line per value, so three texts give three lines with the same name.
    std::unique_ptr<ValueList> Tag(const std::string& name, const std::vector<std::string>& values) {
        const uint64_t key = 0x200070001ULL;
        auto list = std::make_unique<ValueList>(&key);
        list->SetName(name);
        for (const std::string& v : values)
            list->values.push_back(std::make_unique<Value>(Value::FromText(v, DataType::STRING)));
        return list;
    }
    // Declared before the pod so that it is destroyed after it: members go in reverse order, and
    // the folder outlives the pod opened on it.
    TempFolder dir;
    std::unique_ptr<Pod> pod;
};

TEST_F(DropZoneDescriptionTest, SectionsAppearOnlyWhenTheyHaveSomethingToSay) {
    struct Case {
        const char* what;
        std::vector<TypeInfo> types;
        uint32_t attributes;
        bool tags;
        std::string expected;
    };
    // The third field picks the ending of a file type: 0 adds nothing, 3 gives the extension,
    // 0xFFFF gives "All formats" and 0xFFFE "No formats". A subtype of 0 leaves plain "File".
    // Entries within brackets are separated by commas, while tags take a line each.
    const Case cases[] = {
        {"nothing", {}, 0, false, ""},
        {"any image with a format", {{0x1000, FileSubtypes::Image, 0xFFFF, 0}}, 0, false,
         "Types:\n  [File|Image|All formats]\n"},
        {"three kinds", {{0x1000, 0, 0, 0}, {0x1000, FileSubtypes::Image, 3, 0}, {0x1000, 0x8000, 0xFFFE, 0}}, 0, false,
         "Types:\n  [File, File|Image|jpg, File|Unknown|No formats]\n"},
        {"attributes only", {}, 0x1 | 0x1000, false, "Attributes:\n  [Activated, Immutable]\n"},
        {"tags only", {}, 0, true, "Tags:\n  .doc.Author = Ann\n  .doc.Author = Bob\n  .doc.Author = Cy\n"},
        {"all three", {{0x1000, FileSubtypes::Image, 0, 0}}, 0x2, true,
         "Types:\n  [File|Image]\nAttributes:\n  [Appendable]\nTags:\n  .doc.Author = Ann\n  .doc.Author = Bob\n"
         "  .doc.Author = Cy\n"},
    };
    for (const Case& c : cases) {
        FileImportDefinition zone;
        zone.types = c.types;
        zone.attributes = c.attributes;
        if (c.tags) zone.tags.push_back(Tag(".doc.Author", {"Ann", "Bob", "Cy"}));
        EXPECT_EQ(zone.GetDescription(pod.get()), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace FileImportDefinitionTestFile
