#pragma once
// Block mappers turn a pool block number into a block of a file. The base class is a
// null device: it accepts every block within its count, reads zeros and keeps nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Env.h"
#include "engine/platform/Status.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockSize.h"

class FailureLog;

namespace BlockStreams {

class DiskBlockMapper {
public:
    DiskBlockMapper() = default;
    virtual ~DiskBlockMapper() = default;
    DiskBlockMapper(const DiskBlockMapper&) = delete;
    DiskBlockMapper& operator=(const DiskBlockMapper&) = delete;

    // Opens the medium. *blockCount is the capacity asked for a new medium; on return it
    // holds the medium's real capacity. False (with Failure()) when the medium cannot be used.
    virtual bool Open(uint64_t* blockCount);
    // Single blocks: false unless open, block < BlockCount() and buffer non-null.
    virtual bool ReadBlock(uint64_t block, void* buffer);
    virtual bool WriteBlock(uint64_t block, const void* buffer);
    // Runs: count is cut to BlockCount() - first; the result is the blocks moved.
    virtual uint64_t ReadBlocks(uint64_t first, uint64_t count, void* buffer);
    virtual uint64_t WriteBlocks(uint64_t first, uint64_t count, const void* buffer);
    // ReadBlocks into a buffer that already holds zeros, for a medium that can leave the
    // blocks of a hole unread (their pages untouched); same result and bytes. This form reads.
    virtual uint64_t ReadBlocksOverZeros(uint64_t first, uint64_t count, void* zeroed) {
        return ReadBlocks(first, count, zeroed);
    }
    // Copies count blocks from block `from` to block `to` (the runs do not overlap); the
    // result is the blocks copied in order. This form reads and writes through a buffer.
    virtual uint64_t CopyBlocks(uint64_t from, uint64_t to, uint64_t count);
    // Copies `bytes` bytes from the start of block `first` into target (a file outside the
    // medium) at offset `at`; the last block may be cut short. False unless every byte was
    // copied or when the blocks reach past the medium; a failed write is in
    // target->LastFailure(). This form reads the blocks through a buffer.
    virtual bool CopyBytesToFile(uint64_t first, uint64_t bytes, Platform::File* target, uint64_t at);
    // True when the medium can tell without reading that the blocks read as zeros (a hole
    // of a sparse file); false when they may not, or it cannot tell (this form).
    virtual bool ReadsAsHole(uint64_t, uint64_t) { return false; }
    // The runs (first, count) of [first, first + count) that may hold data, ascending; the
    // blocks between them read as zeros. False when the medium cannot tell (this form).
    virtual bool DataRuns(uint64_t, uint64_t, std::vector<std::pair<uint64_t, uint64_t>>* runs) {
        runs->clear();
        return false;
    }
    // Starts writes not yet synced on their way to the device without waiting (a hint:
    // this form does nothing); Flush still syncs.
    virtual void StartWriteBack() {}
    // Data reaches the device, and the entries of files made since the last Flush reach
    // their folder; false when some file or folder could not be synced (the reason is in
    // the failure log).
    virtual bool Flush() { return true; }
    // Where failed writes and syncs of the medium's files are recorded (null: nowhere).
    // Set before Open; the log must outlive the mapper.
    void SetFailureLog(FailureLog* log) { failureLog_ = log; }

    uint64_t BlockCount() const { return blockCount_; }
    // The medium's length in bytes, for messages (it may end inside a block).
    virtual uint64_t MediumBytes() { return blockCount_ * kBlockSize; }
    bool IsOpen() const { return open_; }
    // True when Open made the medium now (it then holds no pod yet).
    bool Created() const { return created_; }
    // Why Open failed, naming the file; Ok otherwise.
    const Platform::Status& Failure() const { return failure_; }
    // Why a read of the block failed, from the file it lies in; Ok when that file kept no
    // reason (this form).
    virtual Platform::Status ReadFailureAt(uint64_t) { return Platform::Status(); }

protected:
    bool Accepts(uint64_t block, const void* buffer) const {
        return open_ && block < blockCount_ && buffer != nullptr;
    }

    uint64_t blockCount_ = 0;
    bool open_ = false;
    bool created_ = false;
    Platform::Status failure_;
    FailureLog* failureLog_ = nullptr;
};

// One sparse file; pool block n at byte n * 4096.
class FileMapper : public DiskBlockMapper {
public:
    explicit FileMapper(std::string path, Platform::Env* env = nullptr);
    ~FileMapper() override;

    bool Open(uint64_t* blockCount) override;
    bool ReadBlock(uint64_t block, void* buffer) override;
    bool WriteBlock(uint64_t block, const void* buffer) override;
    uint64_t ReadBlocks(uint64_t first, uint64_t count, void* buffer) override;
    uint64_t WriteBlocks(uint64_t first, uint64_t count, const void* buffer) override;
    uint64_t ReadBlocksOverZeros(uint64_t first, uint64_t count, void* zeroed) override;
    uint64_t CopyBlocks(uint64_t from, uint64_t to, uint64_t count) override;
    // Through the kernel where it can copy between the two files.
    bool CopyBytesToFile(uint64_t first, uint64_t bytes, Platform::File* target, uint64_t at) override;
    bool ReadsAsHole(uint64_t first, uint64_t count) override;
    bool DataRuns(uint64_t first, uint64_t count, std::vector<std::pair<uint64_t, uint64_t>>* runs) override;
    void StartWriteBack() override;
    bool Flush() override;
    Platform::Status ReadFailureAt(uint64_t block) override;
    uint64_t MediumBytes() override { return file_ ? file_->GetSize() : 0; }

    const std::string& Path() const { return path_; }
    BlockFile* File() const { return file_.get(); }

private:
    bool Refuse(const Platform::Status& status);
    // The file's reads are capped per call: a long run goes in steps, stopping at a short one.
    uint64_t ReadInSteps(uint64_t first, uint64_t count, void* buffer,
                         uint32_t (BlockFile::*read)(uint64_t, uint32_t, void*));

    std::string path_;
    Platform::Env* env_;
    std::unique_ptr<BlockFile> file_;
    bool folderUnsynced_ = false;  // the file was made and its folder not synced since
};

// A folder with "Header.dat" and data files "Blocks_<first block>.dat".
class FileSetMapper : public DiskBlockMapper {
public:
    static constexpr uint64_t kDefaultBlocksPerFile = 1000000;
    static constexpr size_t kEntrySize = 64;
    static constexpr size_t kEntriesPerBlock = kBlockSize / kEntrySize;
    static constexpr size_t kNameSize = 56;
    // Header block 0 fields.
    static constexpr size_t kTotalOffset = 8;
    static constexpr size_t kBlocksPerFileOffset = 16;
    static constexpr size_t kFileCountOffset = 24;

    explicit FileSetMapper(std::string folder, Platform::Env* env = nullptr);
    ~FileSetMapper() override;

    void SetBlocksPerFile(uint64_t blocks) { blocksPerFile_ = blocks; }
    uint64_t BlocksPerFile() const { return blocksPerFile_; }
    size_t DataFileCount() const { return files_.size(); }

    bool Open(uint64_t* blockCount) override;
    bool ReadBlock(uint64_t block, void* buffer) override;
    bool WriteBlock(uint64_t block, const void* buffer) override;
    uint64_t ReadBlocks(uint64_t first, uint64_t count, void* buffer) override;
    uint64_t WriteBlocks(uint64_t first, uint64_t count, const void* buffer) override;
    uint64_t ReadBlocksOverZeros(uint64_t first, uint64_t count, void* zeroed) override;
    // Data file by data file, each through the kernel where it can.
    bool CopyBytesToFile(uint64_t first, uint64_t bytes, Platform::File* target, uint64_t at) override;
    // A hole only when every data file the blocks lie in answers so.
    bool ReadsAsHole(uint64_t first, uint64_t count) override;
    // Told only when every data file the blocks lie in tells its own.
    bool DataRuns(uint64_t first, uint64_t count, std::vector<std::pair<uint64_t, uint64_t>>* runs) override;
    Platform::Status ReadFailureAt(uint64_t block) override;
    // Each data file written since its last sync.
    void StartWriteBack() override;
    // Syncs the data files, then writes the header and entries back (only when they were
    // read in full or made now).
    bool Flush() override;

    // "Blocks_" + first + ".dat".
    static std::string DataFileName(uint64_t first);

private:
    struct DataFile {
        uint32_t index;
        std::unique_ptr<BlockFile> file;
    };
    bool Fail(const Platform::Status& status);
    std::unique_ptr<BlockFile> NewFile(const std::string& name);
    bool CreateSet(uint64_t total);
    bool LoadSet();
    bool CreateDataFile(uint32_t index, uint64_t first, uint64_t count);
    void CloseAll();
    template <typename Op>
    uint64_t Walk(uint64_t first, uint64_t count, Op op);

    std::string folder_;
    Platform::Env* env_;
    uint64_t blocksPerFile_ = kDefaultBlocksPerFile;
    std::vector<unsigned char> header_;
    std::vector<unsigned char> entries_;
    uint32_t entryBlockCount_ = 0;
    std::unique_ptr<BlockFile> headerFile_;
    std::vector<DataFile> files_;
    bool headerKnown_ = false;  // header_ and entries_ were read in full or made now
    bool folderUnsynced_ = false;  // files were made and the folder not synced since
};

}  // namespace BlockStreams
