/*
 * Collects headers, separators, rows and footers in one memory buffer and moves that buffer to the
 * current file at a tracked offset. The offset and the count of written rows advance only after
 * the whole buffer is in the file, so a failed flush is undone by cutting the file at the offset.
 * Single rows and numbered chunks share the same queueing step, which also decides when to go on
 * in a new file. Methods ending in Locked expect the caller to hold the mutex.
 */
#include "engine/database/ExportFileWriter.h"

#include <algorithm>
#include <vector>

#include "engine/storage/BlockFile.h"

namespace Database {

namespace {

constexpr int32_t kJsonArray = 3;

// Bytes [from, from + n) of an open file; false when they cannot all be read.
bool ReadTail(BlockFile& file, uint64_t from, uint64_t n, std::string* out) {
    out->clear();
    if (n == 0) return true;
    // Reads work in whole blocks, so the range is widened to block borders and cut out afterwards.
    // Two bytes from kBlockSize - 1 touch blocks 0 and 1. The early return for n == 0 keeps from +
    // n - 1 from wrapping below zero.
    uint64_t first = from / kBlockSize;
    uint64_t last = (from + n - 1) / kBlockSize;
    std::vector<char> blocks(static_cast<size_t>(last - first + 1) * kBlockSize, 0);
    file.ReadBlocks(first, static_cast<uint32_t>(last - first + 1), blocks.data());
    if (!file.LastFailure().IsOk()) return false;
    out->assign(blocks.data() + (from - first * kBlockSize), static_cast<size_t>(n));
    return true;
}

}  // namespace

void SplitExtension(const std::string& fileName, std::string* base, std::string* extension) {
    size_t slash = fileName.find_last_of("/\\");
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The last dot may belong to a directory, so it counts only at or after the start of the file
    // name.
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        *base = fileName;
        extension->clear();
        return;
    }
    *base = fileName.substr(0, dot);
    *extension = fileName.substr(dot);
}

ExportFileWriter::ExportFileWriter(std::string fileName, std::string header, std::string footer,
                                   std::string rowSeparator, uint32_t rowsPerFile, const ExportOptions* options,
                                   bool headerOnAppend, ExportFileMode mode, Platform::Env* env)
    : env_(env ? env : Platform::Env::Default()),
      fileName_(std::move(fileName)),
      header_(std::move(header)),
      footer_(std::move(footer)),
      rowSeparator_(std::move(rowSeparator)),
      rowsPerFile_(rowsPerFile == 0 ? UINT32_MAX : rowsPerFile) {
    SplitExtension(fileName_, &baseName_, &extension_);
    std::lock_guard<std::mutex> guard(mutex_);
    file_ = std::make_unique<BlockFile>(fileName_, env_);
    if (mode == ExportFileMode::CreateNew || !IsExistingFile(fileName_, env_)) {
        if (!file_->Create()) {
            FailLocked(file_->LastFailure());
            file_.reset();
            return;
        }
        isOpen_ = true;
        // The header is flushed at once, so an export without rows still leaves a file with its
        // header.
        if (!header_.empty()) {
            buffer_ = header_;
            FlushLocked();
        }
        return;
    }
    if (!file_->Open()) {
        FailLocked(file_->LastFailure());
        file_.reset();
        return;
    }
    bool jsonArray = options && options->FileTypeCode == kJsonArray;
    uint64_t size = file_->GetSize();
    if (jsonArray) {
        // New rows go between the last row and the footer, which must be there.
        std::string tail;
        // The size test comes first: a file shorter than the footer would make size -
        // footer_.size() wrap around.
        if (size < footer_.size() || !ReadTail(*file_, size - footer_.size(), footer_.size(), &tail) ||
            tail != footer_) {
            FailLocked(Platform::Status::InvalidArgument("Cannot append to " + fileName_ +
                                                         ": it does not end with the export's footer"));
            file_.reset();
            return;
        }
        offset_ = size - footer_.size();
        std::string head;
        // A file of just header and footer holds no rows yet, so the first new row must not get a
        // separator before it.
        bool onlyHeader = offset_ == header_.size() && ReadTail(*file_, 0, header_.size(), &head) && head == header_;
        separatorPending_ = !onlyHeader;
        isOpen_ = true;
        return;
    }
    offset_ = size;
    isOpen_ = true;
    if (headerOnAppend && !header_.empty()) {
        buffer_ = header_;
        FlushLocked();
    } else {
        // Only an empty file starts without a separator. It is held back until a row comes, so
        // appending nothing adds nothing.
        separatorPending_ = size > 0;
    }
}

ExportFileWriter::~ExportFileWriter() { Close(); }

bool ExportFileWriter::IsOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return isOpen_ && failure_.IsOk();
}

// Keeps the first failure and ignores later ones. Buffered rows are dropped, so the queued count
// falls back to the written count, and waiting chunk callers are woken to see the failure. Returns
// false so that callers can return its result directly.
bool ExportFileWriter::FailLocked(Platform::Status why) {
    if (failure_.IsOk()) {
        failure_ = why.IsOk() ? Platform::Status::IOError("Cannot write " + fileName_) : std::move(why);
    }
    isOpen_ = false;
    buffer_.clear();
    bufferRows_ = 0;
    rowsQueued_ = rowsWritten_;
    turn_.notify_all();
    return false;
}

bool ExportFileWriter::FlushLocked() {
    if (buffer_.empty()) return true;
    if (!file_ || !failure_.IsOk()) return false;
    const char* p = buffer_.data();
    uint64_t left = buffer_.size();
    uint64_t at = offset_;
    bool ok = file_->Seek(at);
    while (ok && left > 0) {
        // A piece is counted in 32 bits, so a larger buffer goes out in parts of at most 1 GiB:
        // 2.5 GiB takes three writes.
        uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(left, 1u << 30));
        uint32_t done = file_->Write(p, piece);
        if (done != piece) ok = false;
        p += done;
        left -= done;
    }
    if (!ok) {
        // The reason is copied before SetSize, which is itself a file operation and might replace
        // it.
        Platform::Status why = file_->LastFailure();
        // Whole rows only: what this flush put in the file goes again.
        file_->SetSize(offset_);
        return FailLocked(std::move(why));
    }
    offset_ += buffer_.size();
    rowsWritten_ += bufferRows_;
    buffer_.clear();
    bufferRows_ = 0;
    return true;
}

// The footer leaves with the rows still buffered for the old file. The new file's header only
// waits in the buffer, at offset 0, and goes out with the next flush.
bool ExportFileWriter::SwitchFileLocked() {
    if (!footer_.empty()) buffer_ += footer_;
    if (!FlushLocked()) return false;
    file_->Close();
    ++fileCounter_;
    std::string name = baseName_ + "_" + std::to_string(fileCounter_) + extension_;
    file_ = std::make_unique<BlockFile>(name, env_);
    offset_ = 0;
    if (!file_->Create()) {
        Platform::Status why = file_->LastFailure();
        file_.reset();
        return FailLocked(std::move(why));
    }
    buffer_ = header_;
    return true;
}

bool ExportFileWriter::QueueRowLocked(const std::string& row) {
    if (!isOpen_ || !failure_.IsOk()) return false;
    // The switch happens when a further row arrives, not when a file fills up, so no file without
    // rows is left at the end. With 2 rows per file, rows 1 and 2 go to the first file and row 3
    // finds 2 % 2 == 0 and opens "_2". Rows already in an appended file are not counted.
    if (rowsQueued_ == 0) {
        if (separatorPending_) buffer_ += rowSeparator_;
        separatorPending_ = false;
    } else if (rowsQueued_ % rowsPerFile_ != 0) {
        buffer_ += rowSeparator_;
    } else if (!SwitchFileLocked()) {
        return false;
    }
    ++rowsQueued_;
    ++bufferRows_;
    buffer_ += row;
    return true;
}

bool ExportFileWriter::WriteChunkLocked(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
        if (!QueueRowLocked(row)) return false;
        // Keep the buffer small when rows are long; flush at file switches anyway.
        if (buffer_.size() >= (4u << 20) && !FlushLocked()) return false;
    }
    return FlushLocked();
}

bool ExportFileWriter::WriteRow(const std::string& row) {
    std::lock_guard<std::mutex> guard(mutex_);
    return QueueRowLocked(row) && FlushLocked();
}

bool ExportFileWriter::WriteChunk(uint64_t sequence, const std::vector<std::string>& rows) {
    std::unique_lock<std::mutex> guard(mutex_);
    // The failure is part of the condition because after one an earlier chunk may never be
    // written, and its successors would wait forever.
    turn_.wait(guard, [&] { return nextChunk_ == sequence || !failure_.IsOk(); });
    if (!failure_.IsOk()) return false;
    bool ok = WriteChunkLocked(rows);
    ++nextChunk_;
    turn_.notify_all();
    return ok;
}

// A second call finds no file and only reports whether anything failed. After a failure the footer
// is skipped but the file is still closed.
bool ExportFileWriter::Close() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!file_) return failure_.IsOk();
    bool ok = failure_.IsOk();
    if (ok && isOpen_ && !footer_.empty()) {
        buffer_ += footer_;
        ok = FlushLocked();
    }
    if (ok && file_->GetSize() > offset_) {
        // A JSON append stops before the old footer; nothing of it may stay behind.
        ok = file_->SetSize(offset_) || FailLocked(file_->LastFailure());
    }
    file_->Close();
    file_.reset();
    isOpen_ = false;
    return ok;
}

uint64_t ExportFileWriter::RowCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return rowsWritten_;
}

Platform::Status ExportFileWriter::LastFailure() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return failure_;
}

}  // namespace Database
