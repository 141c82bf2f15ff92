// Blocks leaving memory: full, clean links blocks of pool and file streams give their pages
// back and read back the bytes the store holds, through a pin or under their mutex; every
// other block stays; a read back that fails is an error, never a block of zeros.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/DiskBlockMapper.h"
#include "engine/storage/Extent.h"
#include "engine/storage/HeldBlocks.h"
#include "engine/storage/LinksBlock.h"
#include "engine/storage/StreamManager.h"
#include "RecordingMapper.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace BlockReleaseTestFile {
namespace {

using namespace BlockStreams;
using Vorlet::LinksBlock;
using Vorlet::VorletBlock;

namespace {

constexpr uint32_t kBlocks = 64;  // one chunk, of the system's pages
constexpr uint32_t kFull = 40;    // blocks 1 .. 40 full, 41 partial, the rest empty
constexpr uint32_t kPartial = kFull + 1;
constexpr uint32_t kHolding = kPartial;  // blocks 1 .. 41 hold links: all of them may leave
constexpr uint64_t kPoolFirst = 100;

uint64_t KeyOf(uint32_t block, uint16_t i) { return uint64_t{block} * 1000 + i + 1; }
uint64_t LocatorOf(uint32_t block, uint16_t i) { return (uint64_t{block} << 20) | (i + 1u); }
uint16_t LinksIn(uint32_t block) {
    return block >= 1 && block <= kFull ? Vorlet::kLinksPerBlock : block == kPartial ? 100 : 0;
}

// The bytes of a links block holding the block's links.
std::vector<unsigned char> LinksImage(uint32_t block) {
    std::vector<uint64_t> words(kBlockSize / 8, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());
    LinksBlock image(block, bytes, 16, 16);
    for (uint16_t i = 0; i < LinksIn(block); ++i) {
        uint64_t locator = LocatorOf(block, i);
        EXPECT_TRUE(image.AddLink(KeyOf(block, i), &locator));
    }
    return std::vector<unsigned char>(bytes, bytes + kBlockSize);
}

// Whether the block's page is in memory, asked without touching it.
bool Resident(const unsigned char* block) {
    unsigned char in = 0;
    EXPECT_EQ(::mincore(const_cast<unsigned char*>(block), kBlockSize, &in), 0);
    return (in & 1) != 0;
}

enum class Medium { kPodFile, kDataFiles, kStreamFile };

// A cached stream of kBlocks over a medium in a folder, through env; file is where a failed
// read of the medium is recorded (null for data files: one of several).
struct Opened {
    BlockDevice device{4000};
    BlockAllocator allocator{1000, 0};
    std::unique_ptr<StreamManager> manager;
    BlockFile* file = nullptr;
    uint64_t word = MakeExtent(kPoolFirst, kBlocks);
    uint8_t dirty = 0;
    std::unique_ptr<BlockStream> stream;
    std::vector<std::unique_ptr<VorletBlock>> blocks;

    // Block objects over every cached block, as an owner makes them.
    void TakeBlocks() {
        for (uint32_t b = 0; b < kBlocks; ++b)
            blocks.push_back(std::make_unique<LinksBlock>(b, stream->TakeCachedBlock(b), 16, 16));
    }
    LinksBlock* Links(uint32_t b) { return static_cast<LinksBlock*>(blocks[b].get()); }
};

std::unique_ptr<Opened> OpenMedium(Medium medium, TempFolder& temp, Platform::Env* env) {
    auto o = std::make_unique<Opened>();
    StreamDescriptor d;
    d.id = 0xAB;
    d.blockCount = kBlocks;
    d.extentWord = &o->word;
    d.dirtyFlag = &o->dirty;
    d.cached = true;
    if (medium == Medium::kStreamFile) {
        o->manager = std::make_unique<FileStreamManager>(temp.Path(), env);
        o->stream = o->manager->CreateStream(&d);
        if (!o->stream) return nullptr;
        o->stream->SetCached(true);
        o->file = static_cast<FileBlockStream*>(o->stream.get())->File();
        if (!o->file->SetSize(uint64_t{kBlocks} * kBlockSize)) return nullptr;
    } else {
        std::unique_ptr<DiskBlockMapper> mapper;
        if (medium == Medium::kPodFile) {
            auto file = std::make_unique<FileMapper>(temp.File("pod.dat"), env);
            o->file = file->File();
            mapper = std::move(file);
        } else {
            EXPECT_TRUE(CreateFolderPath(temp.File("set")));
            auto set = std::make_unique<FileSetMapper>(temp.File("set"), env);
            set->SetBlocksPerFile(30);  // the stream's blocks lie in three files
            mapper = std::move(set);
        }
        uint64_t count = o->device.blockCount;
        if (!mapper->Open(&count)) return nullptr;
        if (medium == Medium::kPodFile) o->file = static_cast<FileMapper*>(mapper.get())->File();
        o->device.SetMapper(std::move(mapper));
        o->allocator.total = o->device.blockCount;
        o->manager = std::make_unique<PoolStreamManager>(&o->device, &o->allocator);
        o->stream = o->manager->CreateStream(&d);
        if (!o->stream) return nullptr;
    }
    if (o->stream->LoadChunks(0, kBlocks, false, 0) != kBlocks) return nullptr;
    return o;
}

// Writes every block's links through the cache and out to the store.
void WriteImages(BlockStream* stream) {
    for (uint32_t b = 0; b < kBlocks; ++b) ASSERT_TRUE(stream->WriteBlock(b, LinksImage(b).data()));
    ASSERT_EQ(stream->Flush(), kBlocks);
}

struct MediumCase {
    Medium medium;
    const char* name;
};
const MediumCase kMedia[] = {{Medium::kPodFile, "one pod file"},
                             {Medium::kDataFiles, "data files of 30 blocks"},
                             {Medium::kStreamFile, "a file per stream"}};

}  // namespace

// Released blocks give their pages back and, read again through a pin (a lookup without
// the mutex) or under the mutex, hold the bytes they had; a change after release lands on
// the bytes read back. Full and partial blocks leave alike; dirty, pinned and empty ones stay.
TEST(BlockReleaseTest, FullCleanBlocksLeaveMemoryAndReadBackTheirBytes) {
    const bool pageIsBlock = ::sysconf(_SC_PAGESIZE) == static_cast<long>(kBlockSize);
    for (const MediumCase& m : kMedia) {
        SCOPED_TRACE(m.name);
        TempFolder temp;
        std::unique_ptr<Opened> o = OpenMedium(m.medium, temp, Platform::Env::Default());
        ASSERT_NE(o, nullptr);
        WriteImages(o->stream.get());
        o->TakeBlocks();
        o->blocks[5]->dirty = 1;  // changed as an object, not yet handed to the stream
        ASSERT_TRUE(o->blocks[6]->Pin());

        EXPECT_EQ(Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks), kHolding - 2);
        for (uint32_t b = 0; b < kBlocks; ++b) {
            const bool gone = b >= 1 && b <= kHolding && b != 5 && b != 6;
            EXPECT_EQ(o->blocks[b]->IsResident(), !gone) << "block " << b;
            if (gone && pageIsBlock) {
                EXPECT_FALSE(Resident(o->blocks[b]->data)) << "block " << b;
            }
        }
        o->blocks[6]->Unpin();
        o->blocks[5]->dirty = 0;

        // Lock-free lookups bring blocks back one by one.
        for (uint32_t b = 1; b <= kPartial; ++b) {
            for (uint16_t i = 0; i < LinksIn(b); i += 37) {
                uint64_t locator = 0;
                EXPECT_TRUE(o->Links(b)->FindValue(KeyOf(b, i), &locator)) << "block " << b << " link " << i;
                EXPECT_EQ(locator, LocatorOf(b, i));
            }
        }
        // The first lookup by key made each block's key summary under its mutex, so every
        // block was used since the last pass: it stays for this one and leaves at the next.
        EXPECT_EQ(Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks), 0u);
        // Released again: reads under the mutex see the same bytes.
        EXPECT_EQ(Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks), kHolding);
        std::vector<unsigned char> back(kBlockSize);
        for (uint32_t b = 0; b < kBlocks; ++b) {
            ASSERT_TRUE(o->blocks[b]->ReadBytes(0, back.data(), kBlockSize));
            EXPECT_TRUE(back == LinksImage(b)) << "block " << b;
            EXPECT_TRUE(o->blocks[b]->IsResident());
        }

        // Blocks used under their mutex since the last pass stay for one more.
        EXPECT_EQ(Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks), 0u);
        EXPECT_TRUE(o->blocks[3]->IsResident());

        // A writer on a released block changes the bytes read back, and the block stays
        // (dirty and no longer full) until written out.
        EXPECT_EQ(Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks), kHolding);
        uint64_t locator = LocatorOf(10, 3);
        ASSERT_TRUE(o->Links(10)->RemoveLink(KeyOf(10, 3), &locator));
        EXPECT_TRUE(o->blocks[10]->dirty);
        EXPECT_EQ(Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks), 0u);
        EXPECT_TRUE(o->blocks[10]->IsResident());
        std::vector<Vorlet::LocatorCount> links;
        EXPECT_EQ(o->Links(10)->GetLinks(links, nullptr), Vorlet::kLinksPerBlock - 1);
        EXPECT_FALSE(o->Links(10)->FindValue(KeyOf(10, 3), &locator));
        EXPECT_TRUE(o->Links(10)->FindValue(KeyOf(10, 4), &locator));

        // The write that fills a block again is no use after it: written out, the block
        // leaves at the next pass, not a pass later; one used after the fill stays.
        for (const bool usedAfter : {false, true}) {
            locator = LocatorOf(10, 3);
            ASSERT_TRUE(o->Links(10)->AddLink(KeyOf(10, 3), &locator));
            ASSERT_TRUE(o->Links(10)->IsFull());
            if (usedAfter) {
                EXPECT_EQ(o->Links(10)->GetLinks(links, nullptr), Vorlet::kLinksPerBlock);
            }
            o->stream->MarkDirty(10);
            EXPECT_EQ(o->stream->Flush(), 1u);
            o->blocks[10]->dirty = 0;
            EXPECT_EQ(Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks), usedAfter ? 0u : 1u);
            EXPECT_EQ(o->blocks[10]->IsResident(), usedAfter);
            locator = LocatorOf(10, 3);
            ASSERT_TRUE(o->Links(10)->RemoveLink(KeyOf(10, 3), &locator));
        }
    }
}

// The stream keeps every block it could not read back as it was: nothing behind it
// (memory, held blocks), heap memory the system would not take back, a block changed in
// the cache, and every block once release is off; a block a short load left uncached has
// nothing to release.
TEST(BlockReleaseTest, StreamsKeepBlocksTheyCannotReadBack) {
    BlockDevice device(4000);
    auto owned = std::make_unique<RecordingMapper>(device.blockCount);
    RecordingMapper* mapper = owned.get();
    device.SetMapper(std::move(owned));
    BlockAllocator allocator(1000, 0);
    allocator.total = device.blockCount;
    PoolStreamManager pool(&device, &allocator);
    for (uint64_t b = kPoolFirst; b < kPoolFirst + kBlocks; ++b)
        mapper->blocks[b] = LinksImage(static_cast<uint32_t>(b - kPoolFirst));
    auto poolStream = [&](uint32_t blocks, uint64_t* word, uint32_t loaded) {
        StreamDescriptor d;
        d.blockCount = blocks;
        d.extentWord = word;
        d.cached = true;
        std::unique_ptr<BlockStream> s = pool.CreateStream(&d);
        EXPECT_NE(s, nullptr);
        testing::internal::CaptureStdout();  // a short load says so
        if (s) {
            EXPECT_EQ(s->LoadChunks(0, blocks, false, 0), loaded);
        }
        testing::internal::GetCapturedStdout();
        return s;
    };
    uint64_t word = MakeExtent(kPoolFirst, kBlocks);
    std::unique_ptr<BlockStream> clean = poolStream(kBlocks, &word, kBlocks);
    uint64_t at = 0;
    ASSERT_TRUE(clean->MayReleaseBlock(3, &at));
    EXPECT_EQ(at, kPoolFirst + 3);

    MemoryStreamManager memory;
    StreamDescriptor md;
    md.blockCount = kBlocks;
    std::unique_ptr<BlockStream> inMemory = memory.CreateStream(&md);
    HeldBlockStream held(9, kBlocks, 0, true, std::make_shared<HeldBlocks>());
    held.LoadChunks(0, kBlocks, false, 0);
    uint64_t smallWord = MakeExtent(kPoolFirst, 8);
    std::unique_ptr<BlockStream> small = poolStream(8, &smallWord, 8);  // heap memory
    uint64_t changedWord = MakeExtent(kPoolFirst, kBlocks);
    std::unique_ptr<BlockStream> changed = poolStream(kBlocks, &changedWord, kBlocks);
    ASSERT_TRUE(changed->WriteBlock(3, LinksImage(3).data()));
    mapper->refused.insert(kPoolFirst + 2);
    uint64_t shortWord = MakeExtent(kPoolFirst, kBlocks);
    std::unique_ptr<BlockStream> shortLoad = poolStream(kBlocks, &shortWord, 2);
    mapper->refused.clear();
    uint64_t offWord = MakeExtent(kPoolFirst, kBlocks);
    std::unique_ptr<BlockStream> off = poolStream(kBlocks, &offWord, kBlocks);
    off->SetReleaseAllowed(false);

    const struct {
        const char* name;
        BlockStream* stream;
    } cases[] = {{"memory stream", inMemory.get()}, {"held blocks", &held},
                 {"heap memory", small.get()},      {"changed in the cache", changed.get()},
                 {"short load", shortLoad.get()},   {"release off", off.get()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.stream->MayReleaseBlock(3, &at));
        std::vector<std::unique_ptr<VorletBlock>> blocks;
        blocks.push_back(std::make_unique<LinksBlock>(3, c.stream->TakeCachedBlock(3), 16, 16));
        EXPECT_EQ(Vorlet::ReleaseCleanBlocks(c.stream, blocks), 0u);
        EXPECT_TRUE(blocks[0]->IsResident());
    }
}

// A block whose read back fails stays out of memory and says so to every reader, with
// the medium's I/O error kept; the next read that succeeds brings the right bytes.
TEST(BlockReleaseTest, FailedReadBackIsAnErrorNeverZeros) {
    for (const MediumCase& m : kMedia) {
        if (m.medium == Medium::kDataFiles) continue;  // the same pool path as one pod file
        SCOPED_TRACE(m.name);
        TempFolder temp;
        FaultEnv env;
        std::unique_ptr<Opened> o = OpenMedium(m.medium, temp, &env);
        ASSERT_NE(o, nullptr);
        WriteImages(o->stream.get());
        o->TakeBlocks();
        ASSERT_EQ(Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks), kHolding);

        EXPECT_EQ(o->stream->ReadBackFailures(), 0u);
        env.failReadAt = env.reads + 1;
        uint64_t locator = 0;
        EXPECT_FALSE(o->Links(7)->FindValue(KeyOf(7, 0), &locator));
        EXPECT_EQ(o->file->LastFailure().Kind(), Platform::ErrorKind::IOError);
        env.failReadAt = env.reads + 1;
        std::vector<unsigned char> back(kBlockSize, 0xEE);
        EXPECT_FALSE(o->blocks[7]->ReadBytes(0, back.data(), kBlockSize));
        EXPECT_EQ(back, std::vector<unsigned char>(kBlockSize, 0xEE));
        env.failReadAt = env.reads + 1;
        std::vector<Vorlet::LocatorCount> links;
        EXPECT_EQ(o->Links(7)->GetLinks(links, nullptr), 0u);
        // A walk over the links says it could not read them, never that there are none.
        env.failReadAt = env.reads + 1;
        bool visited = false;
        EXPECT_FALSE(o->Links(7)->VisitLinks([&](uint64_t, uint64_t) { visited = true; }));
        EXPECT_FALSE(visited);
        env.failReadAt = env.reads + 1;
        uint64_t gone = LocatorOf(7, 0);
        EXPECT_FALSE(o->Links(7)->RemoveLink(KeyOf(7, 0), &gone));
        // A full block refuses a new link without reading its bytes.
        const long readsBefore = env.reads;
        uint64_t added = LocatorOf(7, 999);
        EXPECT_FALSE(o->Links(7)->AddLink(KeyOf(7, 999), &added));
        EXPECT_EQ(env.reads, readsBefore);
        EXPECT_FALSE(o->blocks[7]->IsResident());
        EXPECT_FALSE(o->blocks[7]->dirty);
        // The stream counts each failed read-back and keeps the medium's reason.
        EXPECT_EQ(o->stream->ReadBackFailures(), 5u);
        EXPECT_EQ(o->stream->ReadBackFailure().Kind(), Platform::ErrorKind::IOError);
        EXPECT_NE(o->stream->ReadBackFailure().Message().find("Cannot read"), std::string::npos)
            << o->stream->ReadBackFailure().Message();

        env.failReadAt = 0;
        EXPECT_TRUE(o->Links(7)->FindValue(KeyOf(7, 0), &locator));
        EXPECT_EQ(locator, LocatorOf(7, 0));
        ASSERT_TRUE(o->blocks[7]->ReadBytes(0, back.data(), kBlockSize));
        EXPECT_TRUE(back == LinksImage(7));
    }
}

// Readers that take no lock look links up in full blocks while the owner's thread keeps
// releasing them and changing some: every lookup finds its link. A reader that met a
// released block's page as zeros would miss it.
TEST(BlockReleaseTest, LockFreeReadersNeverSeeAReleasedBlock) {
    TempFolder temp;
    std::unique_ptr<Opened> o = OpenMedium(Medium::kPodFile, temp, Platform::Env::Default());
    ASSERT_NE(o, nullptr);
    WriteImages(o->stream.get());
    o->TakeBlocks();
    std::atomic<bool> done{false};
    std::atomic<uint64_t> misses{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937 random(static_cast<uint32_t>(r) + 7);
            while (!done.load()) {
                const uint32_t b = 1 + random() % kFull;
                // Link 0 of each block is the one the owner moves; the others stay.
                const uint16_t i = static_cast<uint16_t>(1 + random() % (Vorlet::kLinksPerBlock - 1));
                uint64_t locator = 0;
                if (!o->Links(b)->FindValue(KeyOf(b, i), &locator) || locator != LocatorOf(b, i)) misses.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    }
    // The owner: releases, and takes a link out of a block and puts it back, writing the
    // block out under its mutex as a flush does.
    uint32_t released = 0;
    for (uint32_t round = 0; round < 200; ++round) {
        released += Vorlet::ReleaseCleanBlocks(o->stream.get(), o->blocks);
        const uint32_t b = 1 + round % kFull;
        uint64_t locator = LocatorOf(b, 0);
        EXPECT_TRUE(o->Links(b)->RemoveLink(KeyOf(b, 0), &locator));
        EXPECT_TRUE(o->Links(b)->AddLink(KeyOf(b, 0), &locator));
        o->blocks[b]->FlushLocked([] { return false; }, [&] { return o->stream->TakeDirty(b); },
                                  [&] {
                                      o->stream->MarkDirty(b);
                                      return o->stream->FlushBlock(b) == 1;
                                  });
        const uint64_t target = reads.load() + 200;
        while (reads.load() < target) std::this_thread::yield();
    }
    done.store(true);
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(misses.load(), 0u) << "of " << reads.load() << " reads";
    EXPECT_GT(released, 200u);
}

}  // namespace
}  // namespace BlockReleaseTestFile
