#pragma once
// Writes export rows to one file or a series of files: a header at the start of each file,
// a row separator between rows, a footer at the end. With a number of rows per file the
// rows go on in base + "_" + n + extension (n from 2) once a file is full.
//
// Threads: every call may come from any thread; the writer's mutex makes each row with its
// separator and any file switch one step. WriteChunk puts chunks in the order of their
// sequence numbers whatever order the workers finish them in.
//
// Failures: the first failed write, file switch or refused open stops the writer for good:
// every later call answers false, LastFailure() says why, and the file is cut back to the
// rows written whole before the failure (no footer is written after a failure).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/database/ExportOptions.h"
#include "engine/platform/Env.h"
#include "engine/platform/Status.h"

class BlockFile;

namespace Database {

enum class ExportFileMode {
    CreateNew,  // the file must not exist yet
    Append,     // rows go on at the end of an existing file; a missing file is made
};

// "/data.v1/out.csv" -> ("/data.v1/out", ".csv"); "/data.v1/out" -> ("/data.v1/out", "").
// The extension is taken from the last path component only.
void SplitExtension(const std::string& fileName, std::string* base, std::string* extension);

class ExportFileWriter {
public:
    // Opens the first file as mode says; a file appended to gets the header again when
    // headerOnAppend (XML, HTML) and is otherwise continued with a row separator. A JSON
    // array file (options' type 3) is continued before its footer, and only when it ends
    // with that footer; otherwise the append is refused. rowsPerFile 0 or all bits set:
    // one file. env null: Env::Default(); it must outlive the writer.
    ExportFileWriter(std::string fileName, std::string header, std::string footer, std::string rowSeparator,
                     uint32_t rowsPerFile, const ExportOptions* options, bool headerOnAppend, ExportFileMode mode,
                     Platform::Env* env = nullptr);
    // Closes as Close() does.
    ~ExportFileWriter();
    ExportFileWriter(const ExportFileWriter&) = delete;
    ExportFileWriter& operator=(const ExportFileWriter&) = delete;

    // True while a file is open and nothing has failed.
    bool IsOpen() const;
    // One row, after those written so far; true when all its bytes were written.
    bool WriteRow(const std::string& row);
    // The rows of chunk number sequence (0, 1, 2, ... with no gap; each number once): the
    // caller waits until every earlier chunk is written. True when the whole chunk was
    // written; false after a failure (waiting callers are woken and write nothing).
    bool WriteChunk(uint64_t sequence, const std::vector<std::string>& rows);
    // Writes the footer (unless something failed) and closes the file; true when every
    // row and the footer were written.
    bool Close();

    // Rows written whole so far, over all files.
    uint64_t RowCount() const;
    // Ok while nothing failed.
    Platform::Status LastFailure() const;

private:
    bool OpenFirst(ExportFileMode mode);
    bool OpenForAppend();
    // Formats one row into the buffer, switching files when the current one is full.
    bool QueueRowLocked(const std::string& row);
    // Writes the buffer to the open file; cuts the file back on failure.
    bool FlushLocked();
    bool SwitchFileLocked();
    bool FailLocked(Platform::Status why);
    bool WriteChunkLocked(const std::vector<std::string>& rows);

    Platform::Env* env_;
    std::unique_ptr<BlockFile> file_;
    std::string fileName_;
    std::string baseName_;
    std::string extension_;
    std::string header_;
    std::string footer_;
    std::string rowSeparator_;
    int32_t fileCounter_ = 1;
    uint32_t rowsPerFile_;
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    bool isOpen_ = false;
    bool separatorPending_ = false;
    uint64_t rowsQueued_ = 0;   // rows in the files or in the buffer
    uint64_t rowsWritten_ = 0;  // rows in the files
    uint64_t bufferRows_ = 0;
    std::string buffer_;
    uint64_t offset_ = 0;  // where the buffer goes in the open file
    uint64_t nextChunk_ = 0;
    Platform::Status failure_;
};

}  // namespace Database
