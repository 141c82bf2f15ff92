/*
 * Checks how PodHeader formats, reads and changes block 0 in a raw buffer. Each test hands it
 * pointers to a block count and a domain id, a buffer and a flag for a new medium, then compares
 * bytes at fixed offsets with what the getters return. The header works in the caller's buffer,
 * and the two numbers go in by pointer because a stored header overwrites them. Formatting and
 * counter changes set the dirty flag, while name changes do not.
 */
#include <cstring>

#include "engine/storage/BlockSize.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/StoredBytes.h"

namespace PodHeaderTestFile {
namespace {

namespace {
// The two highest bits tell the ids apart: pod ids carry binary 10 and domain ids 01, so one kind
// can't be taken for the other.
constexpr uint64_t kTopBits = 0xC000000000000000ULL;
}

TEST(PodHeaderTest, FormatsAZeroBlockOfANewMedium) {
    std::vector<unsigned char> block(kBlockSize, 0);
    uint64_t count = 244141;
    uint64_t domain = 0;
    PodHeader header(&count, &domain, block.data(), true);
    EXPECT_TRUE(header.IsValid());
    EXPECT_TRUE(header.IsDirty());
    EXPECT_EQ(LoadU32(block.data(), 0), 0x05673966u);
    EXPECT_EQ(LoadU64(block.data(), 8), 244141u);
    EXPECT_EQ(LoadU64(block.data(), 24) & kTopBits, 0x8000000000000000ULL);
    EXPECT_EQ(domain & kTopBits, 0x4000000000000000ULL);
    EXPECT_EQ(LoadU64(block.data(), 32), domain);
    EXPECT_EQ(LoadU64(block.data(), 40), 1u);
    EXPECT_EQ(LoadU64(block.data(), 48), 5u);
    EXPECT_EQ(LoadU64(block.data(), 64), 0u);
    EXPECT_EQ(LoadU64(block.data(), 96), 1u);
    // Two less than the count stored at offset 8: 244141 - 2 = 244139.
    EXPECT_EQ(LoadU64(block.data(), 112), 244139u);
    EXPECT_EQ(LoadFixedText(reinterpret_cast<char*>(block.data()) + 152, 50), "New Pod");
    EXPECT_EQ(LoadFixedText(reinterpret_cast<char*>(block.data()) + 202, 50), "New Domain");
    EXPECT_EQ(header.SearchLimit(), 0u);
    EXPECT_EQ(header.EventCounter(), 0u);
    // Zero wherever no field is listed.
    for (size_t at : {4u, 16u, 60u, 72u, 104u, 120u, 252u}) EXPECT_EQ(LoadU32(block.data(), at), 0u) << at;
    // The last field is the four-byte search limit at offset 256, so the rest of the block starts
    // at 260.
    EXPECT_EQ(std::count(block.begin() + 260, block.end(), 0), static_cast<long>(kBlockSize - 260));
}

TEST(PodHeaderTest, KeepsAGivenDomainAndDrawsFreshPodIds) {
    std::vector<unsigned char> a(kBlockSize, 0), b(kBlockSize, 0);
    uint64_t count = 1000, domain = 0x4000000000001234ULL;
    PodHeader first(&count, &domain, a.data(), true);
    PodHeader second(&count, &domain, b.data(), true);
    // A domain id that isn't zero is kept. The zero in the test above asked for a fresh one.
    EXPECT_EQ(domain, 0x4000000000001234ULL);
    EXPECT_EQ(first.DomainId(), domain);
    EXPECT_NE(first.PodId(), second.PodId());
    EXPECT_EQ(second.PodId() & kTopBits, 0x8000000000000000ULL);
}

TEST(PodHeaderTest, ReadsAStoredHeaderWhateverTheCallerPasses) {
    std::vector<unsigned char> block(kBlockSize, 0);
    uint64_t count = 5000, domain = 0;
    PodHeader made(&count, &domain, block.data(), true);
    uint64_t storedDomain = domain;
    // Wrong on purpose: both values must be replaced by those in the block.
    uint64_t askCount = 7, askDomain = 9;
    PodHeader read(&askCount, &askDomain, block.data(), false);
    EXPECT_TRUE(read.IsValid());
    EXPECT_FALSE(read.IsDirty());
    EXPECT_EQ(askCount, 5000u);
    EXPECT_EQ(askDomain, storedDomain);
}

TEST(PodHeaderTest, NeverFormatsAnExistingMedium) {
    std::vector<unsigned char> block(kBlockSize, 0xAA);
    auto before = block;
    uint64_t count = 5000, domain = 0;
    PodHeader header(&count, &domain, block.data(), false);
    EXPECT_FALSE(header.IsValid());
    EXPECT_FALSE(header.IsDirty());
    EXPECT_EQ(block, before);
    EXPECT_EQ(domain, 0u);

    // Without a buffer the object stays inert even for a new medium: setters do nothing and
    // getters return empty values.
    PodHeader inert(&count, &domain, nullptr, true);
    EXPECT_FALSE(inert.IsValid());
    inert.SetSearchLimit(5);
    EXPECT_FALSE(inert.IsDirty());
    EXPECT_EQ(inert.PodName(), "");
}

TEST(PodHeaderTest, SettersAndDirtyState) {
    std::vector<unsigned char> block(kBlockSize, 0);
    uint64_t count = 1000, domain = 0;
    PodHeader header(&count, &domain, block.data(), true);
    header.ClearDirty();
    header.SetPodName(std::string(60, 'p'));
    header.SetDomainName("Research");
    EXPECT_FALSE(header.IsDirty());  // names wait for the next write of block 0
    EXPECT_EQ(header.PodName(), std::string(49, 'p'));
    // The name field spans bytes 152 to 201, so 49 characters leave its last byte for the closing
    // zero.
    EXPECT_EQ(block[152 + 49], 0);
    EXPECT_EQ(header.DomainName(), "Research");
    // Formatting already stored 0, and setting an equal value must not cause a write.
    header.SetSearchLimit(0);
    EXPECT_FALSE(header.IsDirty());
    header.SetSearchLimit(PodHeader::kOpenSearchLimit);
    EXPECT_TRUE(header.IsDirty());
    EXPECT_EQ(LoadU32(block.data(), 256), 10000000u);
    header.ClearDirty();
    header.SetEventCounter(0);
    EXPECT_FALSE(header.IsDirty());
    header.SetEventCounter(17);
    EXPECT_TRUE(header.IsDirty());
    EXPECT_EQ(LoadU64(block.data(), 64), 17u);
}

}  // namespace
}  // namespace PodHeaderTestFile
