// Updating a local file format: the record with the id is overwritten unless that would
// give the schema a second record with one extension, which the extension lookup could not
// tell apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CaseName.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/storage/FormatRecord.h"

namespace FormatUpdateTestFile {
namespace {

constexpr uint16_t kImage = 4;

// When updated is false, UpdateFormat must return false and leave the stored rows exactly as they
// were.
struct UpdateCase {
    const char* name;
    uint16_t id;
    const char* extension;
    bool updated;
};

FormatRecord Format(uint16_t id, const char* extension, const char* label) {
    FormatRecord record;
    record.formatId = id;
    record.fileKind = kImage;
    record.SetExtension(extension);
    record.SetDescription(label);
    return record;
}

// Turns the stored formats into rows such as "2 bmp Bitmap", in the order GetFormats gives them,
// so one vector comparison checks ids, extensions, labels and order.
std::vector<std::string> Stored(Pod& pod) {
    std::vector<FormatRecord> records;
    pod.GetFormats(1, kImage, records);
    std::vector<std::string> out;
    for (const FormatRecord& r : records) out.push_back(std::to_string(r.formatId) + " " + r.Extension() + " " + r.Description());
    return out;
}

class FormatUpdateTest : public OpenPodTest<PodStorageKinds::Memory>,
                         public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(FormatUpdateTest, KeepsExtensionsUnique) {
    const UpdateCase& c = GetParam();
    // Id 9 is added twice with different extensions, which AddFormat accepts, so an id alone does
    // not pick out one record.
    for (const FormatRecord& r : {Format(1, "gif", "GIF"), Format(2, "bmp", "Bitmap"), Format(9, "x1", "Pair"),
                                  Format(9, "x2", "Pair")}) {
        ASSERT_TRUE(pod->AddFormat(r, false));
    }
    const std::vector<std::string> before = Stored(*pod);
    EXPECT_EQ(pod->UpdateFormat(Format(c.id, c.extension, "New")), c.updated);
    std::vector<std::string> expected = before;
    if (c.updated) {
        for (std::string& row : expected) {
            // The space after the id keeps 2 from matching a row that starts with 20. The row is
            // replaced where it stands, because an update must not move the record.
            if (row.rfind(std::to_string(c.id) + " ", 0) == 0) {
                row = std::to_string(c.id) + " " + c.extension + " New";
                break;
            }
        }
    }
    EXPECT_EQ(Stored(*pod), expected);
    uint16_t kind = 0, format = 0;
    // After a refused update the lookup of "gif" must still give format 1, even when the update
    // tried to claim "GIF" for format 2.
    EXPECT_TRUE(pod->GetFileTypeForExtension(c.updated ? c.extension : "gif", kind, format));
    EXPECT_EQ(format, c.updated ? c.id : 1);
}

// Extensions are compared without regard to case, but a record does not clash with itself: "BMP"
// is accepted for format 2 and stored as written, while "GIF" is refused because format 1 has it.
// Giving id 9 the extension "x2" is refused because its other record already uses it.
INSTANTIATE_TEST_SUITE_P(Cases, FormatUpdateTest,
                         ::testing::Values(UpdateCase{"label only", 2, "bmp", true},
                                           UpdateCase{"own extension in other case", 2, "BMP", true},
                                           UpdateCase{"new extension", 2, "dib", true},
                                           UpdateCase{"another format's extension", 2, "GIF", false},
                                           UpdateCase{"same id's other extension", 9, "x2", false},
                                           UpdateCase{"unknown id", 5, "tga", false}),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return CaseName(info.param.name); });

}  // namespace
}  // namespace FormatUpdateTestFile
