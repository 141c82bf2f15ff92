#pragma once
// Writes an owner's dirty blocks to the store in runs. Each block is copied out under its
// own lock, so the store never receives one halfway through a change, and neighbouring
// blocks then go out in one write instead of one write each.

#include <cstdint>
#include <memory>

namespace BlockStreams {

class BlockStream;

class BlockRunWriter {
public:
    // Runs of at most this many blocks (256 KiB, a stream's growth chunk) are written at
    // once. Against 16 KiB runs a 1M-row table's flush took half the CPU and 40% less time
    // (fewer writes, and larger page-cache pages that the device takes in fewer requests),
    // and a save of a result set a third less.
    static constexpr uint32_t kRunBlocks = 64;
    // Written blocks (2 MiB) after which the store is asked to start them on their way.
    static constexpr uint32_t kWriteBackEvery = 512;

    explicit BlockRunWriter(BlockStream* stream, uint32_t runBlocks = kRunBlocks);
    ~BlockRunWriter();
    BlockRunWriter(const BlockRunWriter&) = delete;
    BlockRunWriter& operator=(const BlockRunWriter&) = delete;

    // Under the block's lock, with its dirty state taken from the stream: copies it into the
    // run, writing the run first when the block does not continue it or it is full. False
    // when the stream has no block it would write there (the owner hands it to FlushBlock).
    bool Add(uint32_t block);
    // Writes the run gathered; the result is every block written since the writer was made.
    // Blocks of a run that failed are dirty in the stream again for the next flush.
    uint32_t Finish();

private:
    static constexpr uint32_t kFirstBlocks = 4;

    void WriteRun();
    // Room for more blocks in the run, up to RunLimit(); the blocks gathered stay.
    void Enlarge();
    // Blocks a run may hold: runBlocks, or the stream's block count when fewer.
    uint32_t RunLimit() const;

    BlockStream* stream_;
    uint32_t runBlocks_;
    std::unique_ptr<unsigned char[]> buffer_;
    uint32_t capacity_ = 0;
    uint32_t first_ = 0;
    uint32_t count_ = 0;
    uint32_t written_ = 0;
    uint32_t writeBackFrom_ = 0;  // written_ when write-back was last started
};

}  // namespace BlockStreams
