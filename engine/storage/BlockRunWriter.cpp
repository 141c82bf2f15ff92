#include "engine/storage/BlockRunWriter.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/BlockStream.h"

namespace BlockStreams {

BlockRunWriter::BlockRunWriter(BlockStream* stream, uint32_t runBlocks)
    : stream_(stream), runBlocks_(std::max<uint32_t>(1, runBlocks)) {}

BlockRunWriter::~BlockRunWriter() = default;

bool BlockRunWriter::Add(uint32_t block) {
    if (!stream_) return false;
    if (count_ != 0 && (block != first_ + count_ || count_ == RunLimit())) WriteRun();
    if (count_ == capacity_) Enlarge();
    if (!stream_->CopyBlockOut(block, buffer_.get() + size_t{count_} * kBlockSize)) return false;
    if (count_ == 0) first_ = block;
    ++count_;
    return true;
}

uint32_t BlockRunWriter::RunLimit() const {
    return std::max<uint32_t>(1, std::min(runBlocks_, stream_->BlockCount()));
}

void BlockRunWriter::Enlarge() {
    // Doubling from a few blocks: most flushes write a handful of scattered blocks, and a
    // full-sized buffer for each would cost a quarter MiB of heap that a long run alone needs.
    const uint32_t limit = RunLimit();
    const uint32_t capacity = std::min(limit, std::max<uint32_t>(kFirstBlocks, capacity_ * 2));
    std::unique_ptr<unsigned char[]> larger(new unsigned char[size_t{capacity} * kBlockSize]);
    if (count_ != 0) std::memcpy(larger.get(), buffer_.get(), size_t{count_} * kBlockSize);
    buffer_ = std::move(larger);
    capacity_ = capacity;
}

void BlockRunWriter::WriteRun() {
    if (count_ == 0) return;
    if (stream_->WriteCopiesBack(first_, count_, buffer_.get())) {
        written_ += count_;
        // A big flush keeps the device busy while it goes on copying, so that less is left
        // for the closing sync to wait for.
        if (written_ - writeBackFrom_ >= kWriteBackEvery) {
            stream_->StartStoreWriteBack();
            writeBackFrom_ = written_;
        }
    } else {
        // As FlushBlock leaves a block whose write failed: dirty, for the next flush.
        for (uint32_t i = 0; i < count_; ++i) stream_->MarkDirty(first_ + i);
        PrintDebugText("Debug: Write failed for blocks %u to %u\n", first_, first_ + count_ - 1);
    }
    count_ = 0;
}

uint32_t BlockRunWriter::Finish() {
    WriteRun();
    return written_;
}

}  // namespace BlockStreams
