// Path resolution for writers that must stay inside a folder, and closing a file early.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/Env.h"
#include "engine/platform/Paths.h"
#include "support/TempFolder.h"

namespace PathsTestFile {
namespace {

// One row of the table: the two paths handed to IsWithinFolder and the answer expected for them.
struct Within {
    const char* base;
    const char* child;
    bool inside;
};

class IsWithinFolderTest : public ::testing::TestWithParam<Within> {};

TEST_P(IsWithinFolderTest, ComparesWholeComponents) {
    EXPECT_EQ(Platform::IsWithinFolder(GetParam().base, GetParam().child), GetParam().inside);
}

// "/a/bc" begins with the text "/a/b" but is a sibling, so a bare prefix comparison would fail
// that row. "/" already ends in its separator yet must still contain "/etc", and an empty base
// contains nothing.
INSTANTIATE_TEST_SUITE_P(Cases, IsWithinFolderTest,
                         ::testing::Values(Within{"/a/b", "/a/b", true}, Within{"/a/b", "/a/b/c", true},
                                           Within{"/a/b", "/a/bc", false}, Within{"/a/b", "/a", false},
                                           Within{"/", "/etc", true}, Within{"", "/x", false}));

TEST(ResolvePathTest, FollowsLinksAndDots) {
    TempFolder dir;
    std::string base;
    // The temporary folder's own path may run through a link, so the expected result is built from
    // its resolved form.
    ASSERT_TRUE(Platform::ResolvePath(dir.Path(), &base));
    std::filesystem::create_directory(dir.File("real"));
    std::filesystem::create_directory_symlink(dir.File("real"), dir.File("link"));
    std::string out;
    ASSERT_TRUE(Platform::ResolvePath(dir.File("link/../link"), &out));
    EXPECT_EQ(out, base + "/real");
    EXPECT_FALSE(Platform::ResolvePath(dir.File("missing"), &out));
    // A failed resolve must leave the earlier result in out untouched.
    EXPECT_EQ(out, base + "/real");
}

TEST(FileCloseTest, CloseReportsAndLaterCallsFail) {
    TempFolder dir;
    Platform::Env* env = Platform::Env::Default();
    std::unique_ptr<Platform::File> file = env->OpenFile(dir.File("f"), Platform::OpenMode::CreateNew, nullptr);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->WriteAt(0, "abc", 3));
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->WriteAt(3, "d", 1));
    EXPECT_FALSE(file->Close());
    EXPECT_FALSE(file->LastFailure().IsOk());
    // Three bytes, not four: the "d" refused after Close never reached offset 3.
    EXPECT_EQ(std::filesystem::file_size(dir.File("f")), 3u);
}

}  // namespace
}  // namespace PathsTestFile
