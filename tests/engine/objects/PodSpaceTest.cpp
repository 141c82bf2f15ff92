// What a pod takes on disk: blocks never given data stay holes of a sparse file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <vector>

#include "engine/objects/PodTestSupport.h"
#include "engine/storage/BlockSize.h"

namespace PodSpaceTestFile {
namespace {

uint64_t AllocatedBytes(const std::string& path) {
    // st_blocks counts the 512-byte units the file system has really allotted, while st_size would
    // include the holes that this test is about.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

TEST(PodSpaceTest, OnlyBlocksGivenDataTakeSpace) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    uint64_t contentBlocks = 0;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        std::mt19937 rng(7);
        std::vector<uint8_t> data(5 * kBlockSize);
        for (int i = 0; i < 300; ++i) {
            // Alternates between 4 and 5 blocks, so 300 objects hold 150 * 4 + 150 * 5 = 1350
            // blocks. The buffer above is sized for the larger case.
            uint32_t blocks = 4 + i % 2;
            std::unique_ptr<Vorlet::Vorlet> v(pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1, blocks)));
            ASSERT_TRUE(v);
            // Random bytes make sure the blocks carry real data and not zeros.
            for (auto& b : data) b = static_cast<uint8_t>(rng());
            ASSERT_TRUE(v->Open(Vorlet::Vorlet::kWrite, 0));
            ASSERT_EQ(v->WriteBlocks(0, blocks, data.data()), blocks);
            v->Close();
            contentBlocks += blocks;
        }
        pod->Flush(false);
        ASSERT_TRUE(pod->LastFailure().IsOk()) << pod->LastFailure().Message();
    }
    uint64_t onDisk = AllocatedBytes(d.path);
    // For 1350 content blocks the whole file, tables included, must stay below 2700. The size is
    // read after the pod has been flushed and closed.
    EXPECT_LT(onDisk, 2 * contentBlocks * kBlockSize);
}

}  // namespace
}  // namespace PodSpaceTestFile
