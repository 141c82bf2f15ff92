/*
 * Imports dropped files and folders into a pod as File objects. Run first calls Search, which
 * walks the paths on the calling thread and fills items with the files the zone accepts; Import
 * then starts workers that draw batches from a WorkQueue and pass each file to ImportOne, and
 * Finish flushes the pod and words the report. CopyData reads, hashes and stores the content. The
 * items list must not change while workers run. The import list and the duplicate check each have
 * a mutex, and diskFull stops the workers.
 */
#include "import_export/file_import/FileImporter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/Vorlet.h"
#include "engine/platform/Env.h"
#include "engine/platform/StreamingWrites.h"
#include "engine/platform/System.h"
#include "engine/storage/BlockSize.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/WorkQueue.h"
#include "import_export/parse/ImportFileUtils.h"

namespace {

constexpr uint16_t kImportExportEvent = 256;
constexpr int kSearchProgressEvery = 67;
constexpr uint64_t kBatchBytes = 64ULL << 20;

// "/home/a.txt" gives "/home"; both "/a.txt" and a bare "a.txt" give an empty string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Avoids a doubled slash under the root: "/" and "a" give "/a", not "//a".
std::string JoinPath(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

QString Counted(const char* text, uint64_t n) { return QString(text).arg(static_cast<qulonglong>(n)); }

}  // namespace

// The kept files, handed out one folder's run at a time.
class FileImporter::WorkQueue {
public:
    explicit WorkQueue(const std::vector<ImportWorkItem>& items) : items(items) {}

    // The next run of items sharing one folder (empty when all are taken); answers the folder.
    // A run ends once it holds kBatchBytes of data, so that the large files of one folder go
    // to several workers; the folder's object is held for the whole import, so a split run
    // costs no second lookup.
    std::string NextBatch(std::vector<ImportWorkItem>& batch) {
        batch.clear();
        std::lock_guard<std::mutex> guard(mutex);
        if (cursor >= items.size()) return std::string();
        const std::string folder = FolderOf(items[cursor].path);
        uint64_t bytes = 0;
        // Takes at least one item whatever its size, so a batch is empty only at the end of the
        // list. Files of 40, 40 and 1 MiB in one folder split into a batch of two, as 80 passes
        // the 64 MiB limit, and a batch of one. Only neighbours are joined: a folder whose files
        // are interrupted by a subfolder's comes up again as a new run.
        do {
            bytes += items[cursor].size;
            batch.push_back(items[cursor++]);
        } while (cursor < items.size() && bytes < kBatchBytes && FolderOf(items[cursor].path) == folder);
        return folder;
    }

private:
    // Guards cursor; the items themselves are only read.
    std::mutex mutex;
    // Borrowed, so the list must outlive the queue and stay unchanged, or the reference and cursor
    // would no longer fit.
    const std::vector<ImportWorkItem>& items;
    size_t cursor = 0;
};

FileImporter::FileImporter(Pod* pod, std::string zoneName, const FileImportDefinition& zone, Platform::Env* env)
    : pod(pod),
      env(env ? env : Platform::Env::Default()),
      zoneName(std::move(zoneName)),
      types(zone.types),
      attributes(zone.attributes),
      fileSystemTags(zone.fileSystemTags),
      ignoreDuplicates(zone.ignoreDuplicates != 0),
      createNewFolders(zone.createNewFolders != 0),
      addToFolder(zone.addToFolder != 0),
      copyDataStream(zone.copyDataStream != 0),
      createSha1(zone.createSha1 != 0) {
    // Own copies of the tag lists, so the import does not depend on the zone's definition staying
    // alive or unchanged.
    for (const std::unique_ptr<ValueList>& list : zone.tags) {
        if (list) tags.push_back(std::make_unique<ValueList>(ValueList::FromValueList(*list)));
    }
}

FileImporter::~FileImporter() = default;

// Half the worker thread count but at least two: 8 gives 4, while 3 gives 2.
uint32_t FileImporter::DefaultWorkerCount() {
    const uint32_t workers = WorkerThreadCount();
    return workers >= 4 ? workers / 2 : 2;
}

// Without a listener nothing can cancel the run.
bool FileImporter::Cancelled() const { return listener && listener->IsCancelled(); }

// One matching entry is enough, and an empty list or a subtype of 0 takes every file. Otherwise
// the subtype must fit (kAnySubtype fits all) and then the format: 0 takes any, 0xFFFF any known
// one, 0xFFFE only files without a known format. A file of category 2 and format 7 passes {2,
// 0xFFFF} and fails {2, 0xFFFE}.
bool FileImporter::Accepts(const std::vector<TypeInfo>& types, uint16_t category, uint16_t format) {
    if (types.empty()) return true;
    for (const TypeInfo& t : types) {
        if (t.subtype == 0) return true;
        if (t.subtype != kAnySubtype && t.subtype != category) continue;
        if (t.third == 0 || t.third == format || (t.third == 0xFFFF && format != 0) ||
            (t.third == 0xFFFE && format == 0))
            return true;
    }
    return false;
}

// Fails only for an empty path. A missing or unregistered suffix is no failure: the file counts as
// Unknown with format 0, and Accepts decides.
bool FileImporter::GetFileType(const std::string& path, uint16_t& category, uint16_t& format) const {
    category = FileSubtypes::Unknown;
    format = 0;
    if (path.empty()) return false;
    const std::string suffix = FileSuffix(path);
    if (!suffix.empty() && !pod->GetFileTypeForExtension(suffix, category, format)) {
        category = FileSubtypes::Unknown;
        format = 0;
    }
    return true;
}

bool FileImporter::MatchFile(const std::string& path, uint64_t size) {
    uint16_t category = 0, format = 0;
    if (!GetFileType(path, category, format) || !Accepts(types, category, format)) return false;
    // Category and format share one 32-bit code, category on top: 2 and 5 give 0x00020005.
    // ImportOne takes it apart again.
    items.push_back(ImportWorkItem{path, uint32_t{category} << 16 | format, size});
    ++counts.filesMatched;
    return true;
}

// Walks a folder depth first and treats its links after all its other entries. A cancel empties
// items, so that a partly searched folder is not imported.
void FileImporter::ScanFolder(const std::string& folder) {
    std::vector<Platform::FolderEntry> entries;
    if (!env->ListFolder(folder, &entries)) return;
    std::vector<std::string> links;
    for (const Platform::FolderEntry& entry : entries) {
        if (Cancelled()) {
            items.clear();
            return;
        }
        const std::string path = JoinPath(folder, entry.name);
        Platform::FileInfo info;
        env->GetFileInfo(path, &info);
        switch (info.kind) {
        case Platform::FileKind::Link: links.push_back(path); break;
        case Platform::FileKind::Folder:
            ++counts.foldersScanned;
            // The subfolder's files enter items between those of this folder.
            ScanFolder(path);
            break;
        case Platform::FileKind::Regular:
            ++counts.filesExamined;
            if (!MatchFile(path, info.size)) ++counts.filesRefused;
            break;
        default: ++counts.entriesSkipped; break;  // a FIFO would block a worker for ever
        }
        // Also true at 0 and again for each entry that leaves the count unchanged, so the same
        // figure can be reported repeatedly.
        if (listener && counts.filesMatched % kSearchProgressEvery == 0)
            listener->ProgressUpdate(static_cast<int>(counts.filesMatched));
    }
    for (const std::string& link : links) {
        if (Cancelled()) {
            items.clear();
            return;
        }
        Platform::FileInfo info;
        env->GetFileInfo(link, &info);
        // Following links to folders could lead back to a folder above and never end.
        if (info.targetKind != Platform::FileKind::Regular) {
            ++counts.entriesSkipped;  // links to folders are not walked
            continue;
        }
        ++counts.filesExamined;
        // The target's path is queued, not the link's, so the object is read and tagged under the
        // file's real location.
        if (MatchFile(info.target, info.size)) ++counts.linksMatched;
        else ++counts.filesRefused;
    }
}

// False means cancelled, and Run then imports nothing. Paths dropped directly are checked against
// the zone's types just like files found in folders.
bool FileImporter::Search(const std::vector<std::string>& paths) {
    items.clear();
    for (const std::string& path : paths) {
        if (Cancelled()) {
            if (listener) listener->Activity("Search cancelled.");
            return false;
        }
        Platform::FileInfo info;
        env->GetFileInfo(path, &info);
        if (info.targetKind == Platform::FileKind::Folder) {
            // A missing path goes the other way, into the list of files below: ImportOne then
            // reports it as a file error instead of it silently disappearing.
            ScanFolder(path);  // a dropped link to a folder too: the user chose it
        } else if (info.targetKind == Platform::FileKind::Regular || info.kind == Platform::FileKind::Missing) {
            uint16_t category = 0, format = 0;
            if (GetFileType(path, category, format) && Accepts(types, category, format))
                items.push_back(ImportWorkItem{path, uint32_t{category} << 16 | format, info.size});
        } else {
            ++counts.entriesSkipped;
        }
    }
    return true;
}

// Decides why a store operation failed. Free space below the bytes still needed, or below one
// chunk if that is more, sets diskFull and thereby ends the import; anything else counts as a
// store error and the import goes on. The callers return !diskFull for this reason.
void FileImporter::StoreFailed(uint64_t bytesNeeded) {
    const std::string& medium = pod->MediumPath();
    uint64_t free = 0;
    const uint64_t wanted = std::max<uint64_t>(bytesNeeded, uint64_t{kImportChunkBlocks} * kBlockSize);
    if (!medium.empty() && env->FreeSpace(medium, &free) && free < wanted) {
        diskFull.exchange(true);
        return;
    }
    ++counts.storeErrors;
}

// Makes one File object: creates it, tags it, copies or hashes the data, checks for a duplicate
// and records it in the folder and import list. Returns false only when the disk is full, which
// ends the worker; an unreadable file is counted and answered with true, so the next one follows.
bool FileImporter::ImportOne(const ImportWorkItem& item, FileSystemTagger* tagger, int64_t importTime) {
    Platform::FileInfo info;
    // Looked up again because the file may have changed or gone since the search; size and times
    // come from this second look.
    if (!env->GetFileInfo(item.path, &info) || info.targetKind != Platform::FileKind::Regular) {
        ++counts.fileErrors;
        if (listener) listener->FileError(item.path);
        return true;
    }
    uint64_t size = info.size;
    // Only the first byteCap bytes of a larger file are hashed and stored; the file is counted as
    // truncated once the copy succeeds.
    if (size > byteCap) size = byteCap;

    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::File;
    spec.subtype = static_cast<uint16_t>(item.fileCode >> 16);
    spec.attributes = attributes;
    auto object = std::make_unique<Vorlet::FileVorlet>(spec);
    object->AdoptTags(pod->Tags()->NewTagList(0));
    if (!pod->AddVorlet(object.get(), true, false, true)) {
        StoreFailed(size);
        return !diskFull;
    }
    // Kept apart from the object, because both the deletion and the import list need it after the
    // object has been released.
    const VorletID id = object->Id();
    // A half-made object goes again: nothing of a file that could not be read stays.
    auto discard = [&] {
        // The handle is released first; the deletion then goes by ID.
        object.reset();
        pod->DeleteVorlet(id, false);
    };

    object->SetFileFormat(static_cast<uint16_t>(item.fileCode & 0xFFFF));
    uint64_t fileTags = 0;
    for (const std::unique_ptr<ValueList>& list : tags) {
        ValueList copy = ValueList::FromValueList(*list);
        if (object->AddTag(&copy, true) != 0) ++fileTags;
        else ++counts.tagFailures;
    }
    const std::string namePath = NamePath(item.path);
    FileTimes times;
    times.hasCreated = info.hasBirthTime;
    times.created = info.createdMs;
    times.modified = info.modifiedMs;
    times.accessed = info.accessedMs;
    times.imported = importTime;
    fileTags += tagger->AddFileSystemTags(object.get(), namePath, false, createNewFolders, &times);

    bool hashed = false;
    // With createSha1 alone the data is read and hashed but neither sized nor stored. An empty
    // file skips this block, gets no digest and so is never taken for a duplicate.
    if ((copyDataStream || createSha1) && size > 0) {
        if (copyDataStream && !object->SetSizeInBytes(size)) {
            discard();
            StoreFailed(size);
            return !diskFull;
        }
        Platform::Status status;
        std::unique_ptr<Platform::File> file = env->OpenFile(item.path, Platform::OpenMode::ReadRegular, &status);
        if (!file || (copyDataStream && !object->Open(Vorlet::Vorlet::kWrite, 0))) {
            discard();
            ++counts.fileErrors;
            if (listener) listener->FileError(item.path);
            return true;
        }
        uint64_t failedAt = 0;
        const CopyEnd end = CopyData(object.get(), file.get(), size, &failedAt);
        if (end == CopyEnd::ReadFailed) {
            discard();
            ++counts.fileErrors;
            if (listener) listener->FileError(item.path);
            return true;
        }
        if (end == CopyEnd::WriteFailed) {
            discard();
            // Only the part from the failed chunk on still needs room, so that is what gets
            // compared with the free space.
            StoreFailed(size - failedAt);
            return !diskFull;
        }
        if (copyDataStream) object->Close();
        hashed = true;
        if (info.size > byteCap) ++counts.truncatedFiles;
    }

    if (hashed) {
        const bool checkDuplicate = ignoreDuplicates && copyDataStream;
        // Held from adding the digest to deleting a duplicate. Without it two workers with equal
        // files could both add their digest, both count 2 and both discard, leaving no copy at
        // all.
        std::unique_lock<std::mutex> digestGuard(digestMutex, std::defer_lock);
        if (checkDuplicate) digestGuard.lock();
        ValueList digest(&digestKey);
        digest.AddUnique(std::make_unique<Value>(
            Value::FromText(object->Digest().HexDigest(), DataType::STRING, CompareOp::EqualsCaseSensitive)));
        if (digestKey != 0 && object->AddTag(&digest, true) != 0) ++fileTags;
        else ++counts.tagFailures;
        if (checkDuplicate && digestKey != 0) {
            object->Flush(false);  // the digest reaches its column before it is counted
            // The object's own digest is in the count: the first copy finds 1 and stays, the
            // second finds 2 and goes.
            if (pod->CountKeysWithTagValue(kDigestTagNumber, digest.At(0)) > 1) {
                ++counts.duplicates;
                discard();
                return true;
            }
        }
    }

    // Taken while the object is still open, for use after its release.
    const VorletRecord record = VorletRecord::FromEntry(object->Entry());
    object.reset();
    // Added only now, so the tags of discarded objects do not enter the total.
    counts.fileTags += fileTags;
    if (addToFolder) tagger->AddToFolder(ParentPath(namePath), record);
    {
        // All workers append to the one import list, so its use is serialised.
        std::lock_guard<std::mutex> guard(importListMutex);
        if (importList) importList->AddMember(id);
    }
    const uint64_t made = ++counts.fileObjects;
    if (listener) listener->ProgressUpdate(static_cast<int>(made));
    return true;
}

// Copies with two buffers in turn: while one chunk is hashed on a helper thread, this thread
// writes the same chunk and reads the next into the other buffer. With copyDataStream off it only
// reads and hashes. The size must be above 0, which ImportOne checks.
FileImporter::CopyEnd FileImporter::CopyData(Vorlet::Vorlet* object, Platform::File* file, uint64_t size,
                                             uint64_t* failedAt) {
    // Rounded up: two full blocks and one byte make three blocks.
    const uint64_t blocks = (size + kBlockSize - 1) / kBlockSize;
    const size_t bufferBytes = size_t{std::min<uint64_t>(blocks, kImportChunkBlocks)} * kBlockSize;
    std::vector<uint8_t> buffers[2];
    buffers[0].resize(bufferBytes);
    // A file that fits in one chunk never needs the second buffer.
    if (blocks > kImportChunkBlocks) buffers[1].resize(bufferBytes);
    // Reads the chunk from index on; the last block is hashed and stored padded with zeros.
    auto read = [&](uint64_t index, std::vector<uint8_t>& buffer, uint32_t* chunk) {
        *chunk = static_cast<uint32_t>(std::min<uint64_t>(blocks - index, kImportChunkBlocks));
        const uint64_t offset = index * kBlockSize;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - offset, uint64_t{*chunk} * kBlockSize));
        // Clears the tail first, because a reused buffer still holds bytes of an earlier chunk
        // that would otherwise be hashed and stored after the file's end.
        if (want < size_t{*chunk} * kBlockSize) std::memset(buffer.data() + want, 0, *chunk * kBlockSize - want);
        size_t got = 0;
        // A short read counts as a failure, as when the file has shrunk since its size was taken.
        return file->ReadAt(offset, buffer.data(), want, &got) && got == want;
    };
    // A large file's chunks go on to the pod's medium as they are written, instead of
    // filling the cache with the whole file first.
    Platform::StreamingWrites streaming;
    uint32_t chunk = 0;
    if (!read(0, buffers[0], &chunk)) {
        *failedAt = 0;
        return CopyEnd::ReadFailed;
    }
    int current = 0;
    for (uint64_t index = 0; index < blocks;) {
        const uint8_t* data = buffers[current].data();
        const uint64_t next = index + chunk;
        // A file of several chunks is hashed beside the writing of one chunk and the reading
        // of the next: the copy then costs little more than the digest alone.
        std::future<void> hashing;
        if (next < blocks) {
            try {
                // The helper and the write both only read data, and the next read goes into the
                // other buffer. If no thread can be started the future stays invalid and the chunk
                // is hashed right below.
                hashing = std::async(std::launch::async, [object, data, chunk] { object->HashBlocks(data, chunk); });
            } catch (const std::system_error&) {
            }
        }
        if (!hashing.valid()) object->HashBlocks(data, chunk);
        CopyEnd end = CopyEnd::Done;
        if (copyDataStream && object->WriteBlocks(static_cast<uint32_t>(index), chunk, data) < chunk)
            end = CopyEnd::WriteFailed;
        uint32_t nextChunk = 0;
        if (end == CopyEnd::Done && next < blocks && !read(next, buffers[1 - current], &nextChunk))
            end = CopyEnd::ReadFailed;
        // Waits before the buffers change roles or the function returns: the digest must take the
        // chunks in file order, and the helper still uses this buffer and the object.
        if (hashing.valid()) hashing.get();
        if (end != CopyEnd::Done) {
            *failedAt = (end == CopyEnd::WriteFailed ? index : next) * kBlockSize;
            return end;
        }
        index = next;
        chunk = nextChunk;
        current = 1 - current;
    }
    return CopyEnd::Done;
}

// Runs on each worker thread, or on the caller's when none could be started. Cancel and disk full
// are looked at between batches; within a batch only a false from ImportOne stops the work.
void FileImporter::ImportWorker(WorkQueue* queue, FileSystemTagger* tagger, int64_t importTime) {
    std::vector<ImportWorkItem> batch;
    while (!Cancelled() && !diskFull) {
        queue->NextBatch(batch);
        if (batch.empty()) return;
        for (const ImportWorkItem& item : batch) {
            if (!ImportOne(item, tagger, importTime)) return;
        }
    }
}

// Sets up what the workers share, digestKey and the import list included, before the first thread
// starts. When the list cannot be created the files are imported all the same, without being
// listed.
void FileImporter::Import(int64_t importTime) {
    digestKey = pod->GetTagDefinition(kDigestTagNumber);
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::RecordList;
    spec.listKind = VorletListKinds::ImportFileList;
    spec.name = "Imported from: " + zoneName;
    importList = Vorlet::DowncastHandle<Vorlet::SetVorlet>(pod->CreateVorlet(spec));
    if (importList) {
        importListId = importList->Id();
        const uint64_t key = pod->GetTagDefinition(FileSystemTags::ImportDateTime);
        ValueList when(&key);
        when.AddUnique(std::make_unique<Value>(Value::FromInt64(importTime, DataType::DATETIME)));
        if (key != 0) importList->AddTag(&when, true);
    }

    FileSystemTagger tagger(pod, fileSystemTags, &counts);
    foldersUndefined = createNewFolders && !tagger.MakesFolders();
    WorkQueue queue(items);
    // A workerCount of 0 means the default.
    const uint32_t workers = workerCount ? workerCount : DefaultWorkerCount();
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(&FileImporter::ImportWorker, this, &queue, &tagger, importTime);
        } catch (const std::system_error&) {
            break;  // fewer threads; the caller works below when none started
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (threads.empty()) ImportWorker(&queue, &tagger, importTime);
    // The queue and tagger are locals the threads point to, so all threads must end before this
    // returns.
    for (std::thread& t : threads) t.join();
}

// Call after the workers have ended. The import list's handle is released before the flush, and
// the lines for errors and special cases appear only when their count is not zero.
QStringList FileImporter::Finish() {
    {
        std::lock_guard<std::mutex> guard(importListMutex);
        importList.reset();
    }
    pod->Flush(false);
    QStringList lines;
    if (diskFull) lines << "ERROR: Disk Full.";
    if (counts.folderObjects)
        lines << QString("Created %L1 folder Vorlets with %L2 tags.")
                     .arg(static_cast<qulonglong>(counts.folderObjects))
                     .arg(static_cast<qulonglong>(counts.folderTags));
    if (foldersUndefined) lines << "No folder Vorlets made: the pod has no definition of the Full Path tag.";
    if (counts.fileErrors) lines << Counted("Errors creating files %L1.", counts.fileErrors);
    if (counts.folderErrors) lines << Counted("Errors creating folders %L1.", counts.folderErrors);
    if (counts.storeErrors) lines << Counted("Errors storing %L1 objects.", counts.storeErrors);
    if (counts.truncatedFiles)
        lines << Counted("Truncated %L1 files larger than 1,000,000,000 bytes.", counts.truncatedFiles);
    if (counts.linksMatched) {
        lines << QString("Created %L1 file Vorlets (%L2 were SymLinks) with %L3 tags.")
                     .arg(static_cast<qulonglong>(counts.fileObjects))
                     .arg(static_cast<qulonglong>(counts.linksMatched))
                     .arg(static_cast<qulonglong>(counts.fileTags));
    } else {
        lines << QString("Created %L1 file Vorlets with %L2 tags.")
                     .arg(static_cast<qulonglong>(counts.fileObjects))
                     .arg(static_cast<qulonglong>(counts.fileTags));
    }
    if (counts.tagFailures) lines << Counted("Failed to attach %L1 tags.", counts.tagFailures);
    if (counts.duplicates) lines << Counted("%L1 duplicate files ignored.", counts.duplicates);
    return lines;
}

void FileImporter::Run(const std::vector<std::string>& paths, FileImportListener* runListener) {
    listener = runListener;
    FileImportListener silent;
    // The silent listener lets this method report without null checks; the other methods test the
    // member instead.
    FileImportListener& out = listener ? *listener : silent;
    if (paths.size() == 1) out.Activity(QString("Item %1 dropped on drop zone.").arg(QString::fromStdString(paths[0])));
    else out.Activity(Counted("%L1 Items dropped on drop zone.", paths.size()));

    out.ProgressStart(" Searching for matching files (%v found)");
    bool searched;
    {
        // The inner block ends the scope with the search, so the import is timed by one of its
        // own.
        ActivityScope scope(pod, "FindFiles", kImportExportEvent);
        searched = Search(paths);
        out.ShowTiming(static_cast<int>(scope.ElapsedMs()));
    }
    // Left without Finish, as no object has been made yet.
    if (!searched) {
        out.ProgressDone("Canceled");
        listener = nullptr;
        return;
    }
    out.ProgressDone("Finished search");
    if (items.empty()) out.Activity("No files matching the drop zone found.");
    else out.Activity(Counted("Found %L1 files matching the drop zone.", items.size()));
    if (counts.entriesSkipped)
        out.Activity(Counted("Skipped %L1 entries that are not regular files.", counts.entriesSkipped));
    if (!items.empty()) {
        out.ProgressStart(Counted(" Creating File Vorlets: %v of %L1", items.size()));
        out.ProgressSetMax(static_cast<int>(items.size()));
        {
            ActivityScope scope(pod, "ImportFiles", kImportExportEvent);
            // One time for the whole run: the import list and every file carry the same import
            // date.
            Import(Platform::SystemMilliseconds());
            out.ShowTiming(static_cast<int>(scope.ElapsedMs()));
        }
        const QStringList lines = Finish();
        out.ProgressDone(Counted("Created %L1 File Vorlets", counts.fileObjects));
        for (const QString& line : lines) out.Activity(line);
    }
    // The listener is borrowed for this run only, so the pointer is dropped on both ways out.
    listener = nullptr;
}
