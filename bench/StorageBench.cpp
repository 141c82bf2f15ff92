// Storage against its natural peers: flushing a cached pool stream against a raw pwrite
// loop, random block reads through one file mapper (with and without the per-file lock)
// against raw pread, and cached block reads against a plain memcpy.
//
// --flush_mib=N sets the size of the flush test (default 256; 1024 for the full run).

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/DiskBlockMapper.h"
#include "engine/storage/PodStorage.h"
#include "engine/storage/StreamManager.h"

using namespace BlockStreams;

namespace {

// Times block storage work beside bare system calls or memcpy over the same amount of data. main
// takes the flush size from the command line, makes the scratch folder and has PrepareReadFile
// write the read file and open both mappers. The benchmarks find all of this in globals, so that
// setup has to come before the run. Random readers draw block numbers from XorShift with fixed
// seeds, which makes a benchmark and its peer walk the same blocks.
uint64_t g_flushBytes = 256ULL << 20;
std::string g_folder;

constexpr uint64_t kReadFileBlocks = 65536;  // 256 MiB
constexpr uint32_t kCachedBlocks = 16384;    // 64 MiB
// 2 MiB for each pwrite call; the 256 MiB read file is exactly 128 such pieces.
constexpr size_t kRawPiece = 2 << 20;

// The state must not be zero: shifts and XORs of zero give zero for ever.
struct XorShift {
    uint64_t x;
    // Starting from x = 1 the three steps give 0x2001, 0x2041 and 0x40822041. The new state is
    // also the value returned.
    uint64_t Next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
};

void FillPattern(unsigned char* data, size_t bytes, uint32_t seed) {
    // The + 1 gives seed 0 a nonzero state; PrepareReadFile uses that seed for its first piece.
    XorShift r{seed * 0x9E3779B97F4A7C15ULL + 1};
    // Writes whole 8-byte words only. A length of 20 would fill bytes 0 to 15 and leave the last
    // four as they were.
    for (size_t i = 0; i + 8 <= bytes; i += 8) {
        uint64_t v = r.Next();
        std::memcpy(data + i, &v, 8);
    }
}

void BM_PoolStreamFlush(benchmark::State& state) {
    // The default of 256 MiB at 4 KiB a block makes 65536 blocks.
    uint32_t blocks = static_cast<uint32_t>(g_flushBytes / kBlockSize);
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = g_folder + "/flush.pod";
    // The pod is 2000 blocks larger than the stream, 67536 by default, so the stream does not take
    // up the whole file.
    d.blockCount = uint64_t{blocks} + 2000;
    PodStorage storage(d);
    storage.Open();
    // The manager comes back as a more general type; the cast gives null if it is not a pool
    // manager, and the benchmark is then skipped.
    auto* pool = dynamic_cast<PoolStreamManager*>(storage.PersistentManager());
    if (!storage.IsUsable() || !pool) {
        state.SkipWithError(storage.Failure().Message().c_str());
        return;
    }
    BlockAllocator allocator(1000, 0);
    allocator.total = storage.Device()->blockCount;
    pool->SetAllocator(&allocator);
    // The descriptor keeps a pointer to this word, so the word has to live as long as the stream.
    // Locals are destroyed in reverse order, so the stream goes before the word, the descriptor
    // and the allocator.
    uint64_t word = 0;
    StreamDescriptor desc;
    desc.id = 1;
    desc.blockCount = blocks;
    desc.extentWord = &word;
    desc.cached = true;
    std::unique_ptr<BlockStream> stream(pool->CreateStream(&desc));
    if (!stream || stream->LoadChunks(0, blocks, true, 0x5A5A5A5A) != blocks) {
        state.SkipWithError("no stream");
        return;
    }
    stream->Flush();  // the file's blocks exist from here on, as for the raw peer
    // Goes up with each round, so each flush gets a different fill pattern. The refill itself is
    // kept out of the timing.
    uint32_t pattern = 1;
    for (auto _ : state) {
        state.PauseTiming();
        stream->Fill(pattern++, 0, blocks);
        state.ResumeTiming();
        if (stream->Flush() != blocks) state.SkipWithError("short flush");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_flushBytes));
}

void BM_RawPwrite(benchmark::State& state) {
    std::string path = g_folder + "/raw.dat";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::unique_ptr<unsigned char[]> data(new unsigned char[g_flushBytes]);
    FillPattern(data.get(), g_flushBytes, 3);
    auto writeAll = [&] {
        for (uint64_t at = 0; at < g_flushBytes; at += kRawPiece) {
            // A short write counts as a failure here and is not continued.
            if (::pwrite(fd, data.get() + at, kRawPiece, static_cast<off_t>(at)) != static_cast<ssize_t>(kRawPiece)) {
                return false;
            }
        }
        return true;
    };
    // An untimed first pass, so that the timed rounds overwrite blocks the file already has
    // instead of extending it.
    writeAll();
    for (auto _ : state) {
        state.PauseTiming();
        data[0]++;  // the peer of refilling the cache: new content, same bytes count
        state.ResumeTiming();
        if (!writeAll()) state.SkipWithError("pwrite failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_flushBytes));
    ::close(fd);
    ::unlink(path.c_str());
}

// Shared by the read benchmarks; made in main before they run.
std::unique_ptr<FileMapper> g_lockedMapper;
// Opened on the same file as the locked one; PrepareReadFile turns the read lock on for the other
// mapper only.
std::unique_ptr<FileMapper> g_unlockedMapper;
int g_readFd = -1;

void MapperReads(benchmark::State& state, FileMapper* mapper) {
    // Each thread has its own generator and buffer but shares the mapper. Thread 0 starts from 17,
    // thread 1 from 7936, so the threads follow different sequences.
    XorShift r{static_cast<uint64_t>(state.thread_index()) * 7919 + 17};
    alignas(64) unsigned char block[kBlockSize];
    for (auto _ : state) {
        if (!mapper->ReadBlock(r.Next() % kReadFileBlocks, block)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(block);
    }
    // Counts this thread's iterations only; the benchmark library adds up the threads.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

void BM_MapperReadLocked(benchmark::State& state) { MapperReads(state, g_lockedMapper.get()); }
void BM_MapperReadUnlocked(benchmark::State& state) { MapperReads(state, g_unlockedMapper.get()); }

void BM_RawPread(benchmark::State& state) {
    // The same seeds as in MapperReads, so each thread asks for the same blocks in the same order.
    XorShift r{static_cast<uint64_t>(state.thread_index()) * 7919 + 17};
    alignas(64) unsigned char block[kBlockSize];
    for (auto _ : state) {
        // Block 3 lies at byte 12288. pread takes its offset as an argument, so the threads can
        // share one descriptor without moving a common file position.
        off_t at = static_cast<off_t>((r.Next() % kReadFileBlocks) * kBlockSize);
        if (::pread(g_readFd, block, kBlockSize, at) != static_cast<ssize_t>(kBlockSize)) {
            state.SkipWithError("pread failed");
        }
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

void BM_CachedBlockRead(benchmark::State& state) {
    // Declared before the stream so that it is destroyed after it.
    MemoryStreamManager manager;
    StreamDescriptor d;
    d.blockCount = kCachedBlocks;
    std::unique_ptr<BlockStream> stream(manager.CreateStream(&d));
    XorShift r{99};
    alignas(64) unsigned char block[kBlockSize];
    for (auto _ : state) {
        if (!stream->ReadBlock(static_cast<uint32_t>(r.Next() % kCachedBlocks), block)) {
            state.SkipWithError("not cached");
        }
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

void BM_FlatMemcpy(benchmark::State& state) {
    // The closing () zeroes the 64 MiB, so the loop copies initialised memory. Seed 99 matches
    // BM_CachedBlockRead and gives the same block order.
    std::unique_ptr<unsigned char[]> flat(new unsigned char[size_t{kCachedBlocks} * kBlockSize]());
    XorShift r{99};
    alignas(64) unsigned char block[kBlockSize];
    for (auto _ : state) {
        std::memcpy(block, flat.get() + (r.Next() % kCachedBlocks) * kBlockSize, kBlockSize);
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

bool PrepareReadFile() {
    std::string path = g_folder + "/read.dat";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::unique_ptr<unsigned char[]> data(new unsigned char[kRawPiece]);
    for (uint64_t at = 0; at < kReadFileBlocks * kBlockSize; at += kRawPiece) {
        // The piece number, 0 to 127, is the seed, so the pieces differ from each other.
        FillPattern(data.get(), kRawPiece, static_cast<uint32_t>(at / kRawPiece));
        if (::pwrite(fd, data.get(), kRawPiece, static_cast<off_t>(at)) != static_cast<ssize_t>(kRawPiece)) {
            return false;
        }
    }
    g_readFd = fd;
    for (std::unique_ptr<FileMapper>* m : {&g_lockedMapper, &g_unlockedMapper}) {
        *m = std::make_unique<FileMapper>(path);
        uint64_t count = 0;
        // The readers pick any block below kReadFileBlocks, so a mapper that sees another size
        // would make their reads fail or miss part of the file.
        if (!(*m)->Open(&count) || count != kReadFileBlocks) return false;
    }
    g_lockedMapper->File()->SetReadLock(true);
    return true;
}

}  // namespace

// Wall-clock time, because time spent waiting for the disk would not show up as CPU time.
BENCHMARK(BM_PoolStreamFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RawPwrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_MapperReadLocked)->Threads(8)->UseRealTime();
BENCHMARK(BM_MapperReadUnlocked)->Threads(8)->UseRealTime();
BENCHMARK(BM_RawPread)->Threads(8)->UseRealTime();
BENCHMARK(BM_CachedBlockRead);
BENCHMARK(BM_FlatMemcpy);

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const char* flag = "--flush_mib=";
        // This flag is taken out of the list before the benchmark library parses the rest.
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            // 1024 becomes 1 GiB. Text without digits parses as 0, which falls back to the default
            // on the next line.
            g_flushBytes = std::strtoull(argv[i] + std::strlen(flag), nullptr, 10) << 20;
            if (g_flushBytes == 0) g_flushBytes = 256ULL << 20;
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    std::string pattern = (std::filesystem::temp_directory_path() / "vbbench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer
    // and the X's at its end.
    if (!::mkdtemp(pattern.data())) return 1;
    g_folder = pattern;
    if (!PrepareReadFile()) {
        std::fprintf(stderr, "cannot prepare %s\n", g_folder.c_str());
        return 1;
    }

    RatioReporter reporter;
    reporter.AddPair("BM_PoolStreamFlush", "BM_RawPwrite");
    // Both mapper runs have the same raw peer, so their two ratios differ by the cost of the lock.
    reporter.AddPair("BM_MapperReadLocked", "BM_RawPread");
    reporter.AddPair("BM_MapperReadUnlocked", "BM_RawPread");
    reporter.AddPair("BM_CachedBlockRead", "BM_FlatMemcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();

    // The mappers and the descriptor are let go before the folder with their file is removed.
    g_lockedMapper.reset();
    g_unlockedMapper.reset();
    ::close(g_readFd);
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    benchmark::Shutdown();
    return 0;
}
