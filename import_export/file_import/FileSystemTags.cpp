/*
 * Turns an absolute path into tags on an object and, when asked, into a chain of linked folder
 * objects in the pod. The path helpers cut the path up, the constructor looks up the tag keys
 * once, and AddFileSystemTags walks the path from the root down, building the lists and calling
 * CreateFolderVorlet on the way. That method calls AddFileSystemTags back to tag the new folder,
 * then links it into its parent. AddToFolder looks up a folder object and adds a record to it,
 * without creating one. Folder lookups, creation and links share one mutex and one map; the keys
 * and bits are only read after construction and the counters are atomic.
 */
#include "import_export/file_import/FileSystemTags.h"

#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

namespace {

// The case-sensitive operator goes into stored tags and into the value FindFolderLocked searches
// with, so both sides are built alike.
std::unique_ptr<Value> Text(const std::string& text) {
    return std::make_unique<Value>(Value::FromText(text, DataType::STRING, CompareOp::EqualsCaseSensitive));
}

std::unique_ptr<Value> Time(int64_t ms) { return std::make_unique<Value>(Value::FromInt64(ms, DataType::DATETIME)); }

}  // namespace

// C:/data/x becomes /data/x. The size test comes first so that an empty or one-character path
// comes back unchanged.
std::string NamePath(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
}

std::string ParentPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A slash at position 0 means the parent is the root: /data gives "/". "/" is its own parent,
    // which CreateFolderVorlet has to allow for.
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::vector<std::string> SplitFolderPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The text before the first slash is replaced by "/" and the last part is dropped, so a
    // folder's own name is not among its parts: /data/x gives "/" and data. Both /file.txt and "/"
    // give "/" alone.
    std::vector<std::string> out{"/"};
    for (size_t i = 1; i + 1 < parts.size(); ++i) out.push_back(parts[i]);
    return out;
}

FileSystemTagger::FileSystemTagger(Pod* pod, uint16_t fileSystemTags, FileImportCounts* counts)
    : pod(pod), bits(fileSystemTags), counts(counts) {
    for (int i = 0; i < FileSystemTags::kCount; ++i) keys[i] = pod->GetTagDefinition(FileSystemTags::kFirst + i);
}

FileSystemTagger::~FileSystemTagger() {
    for (auto& [path, folder] : folders) folder->Flush(true);
}

uint64_t FileSystemTagger::Key(uint32_t tagNumber) const {
    // A number below kFirst wraps round to a huge unsigned index, so the one comparison below
    // rejects numbers on either side of the range.
    const uint32_t index = tagNumber - FileSystemTags::kFirst;
    return index < FileSystemTags::kCount ? keys[index] : 0;
}

bool FileSystemTagger::AttachOne(Vorlet::Vorlet* object, uint32_t tagNumber, std::unique_ptr<Value> value) {
    const uint64_t key = Key(tagNumber);
    ValueList list(&key);
    if (!list.AddUnique(std::move(value))) ++counts->valueFailures;
    // Key 0 marks a tag the pod does not define; the test comes first so that AddTag is not called
    // with it.
    if (key == 0 || object->AddTag(&list, true) == 0) {
        ++counts->tagFailures;
        return false;
    }
    return true;
}

uint16_t FileSystemTagger::AddFileSystemTags(Vorlet::Vorlet* object, const std::string& path, bool isFolder,
                                             bool createFolders, const FileTimes* times) {
    namespace B = FileSystemTags::Bits;
    namespace T = FileSystemTags;
    uint16_t count = 0;
    // Without a slash, npos + 1 wraps to 0 and the whole path is taken as the name.
    const std::string fileName = path.substr(path.find_last_of('/') + 1);
    if (object->SetName(isFolder ? path : fileName, false)) ++count;
    else ++counts->tagFailures;

    if ((bits & B::FullPath) && AttachOne(object, T::FullPath, Text(path))) ++count;
    if (!isFolder) {
        if ((bits & B::FileName) && AttachOne(object, T::FileName, Text(fileName))) ++count;
        const size_t dot = fileName.find_last_of('.');
        // Only the text after the last dot counts: a.tar.gz gives gz. A name without a dot, or
        // ending in one, gives an empty suffix and no tag.
        const std::string suffix = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
        if ((bits & B::FileExtension) && !suffix.empty() && AttachOne(object, T::FileExtension, Text(suffix))) ++count;
        if (times) {
            // A file system without birth times gives no creation tag rather than a wrong one.
            if ((bits & B::CreateDateTime) && times->hasCreated &&
                AttachOne(object, T::CreateDateTime, Time(times->created)))
                ++count;
            if ((bits & B::ModifyDateTime) && AttachOne(object, T::ModifyDateTime, Time(times->modified))) ++count;
            if ((bits & B::AccessDateTime) && AttachOne(object, T::AccessDateTime, Time(times->accessed))) ++count;
            if ((bits & B::ImportDateTime) && AttachOne(object, T::ImportDateTime, Time(times->imported))) ++count;
        }
    }

    const uint64_t foldersKey = Key(T::Folders);
    const uint64_t ancestorsKey = Key(T::AncestorFolders);
    ValueList folderList(&foldersKey);
    ValueList ancestorList(&ancestorsKey);
    const std::vector<std::string> components = SplitFolderPath(path);
    std::string accumulated;
    // For /data/x/file.txt, accumulated grows through "/", "/data" and "/data/x". Folders collects
    // the single parts, AncestorFolders these growing paths, and ParentFolder takes the last one.
    // For the two lists count rises by one per value, not per list.
    for (size_t i = 0; i < components.size(); ++i) {
        if (bits & B::Folders) {
            if (folderList.AddUnique(Text(components[i]))) ++count;
            else ++counts->valueFailures;
        }
        // The root already ends in a slash; without this test the second step would give //data,
        // which matches no folder's Full Path.
        if (!accumulated.empty() && accumulated.back() != '/') accumulated += '/';
        accumulated += components[i];
        // Going from the root down means each parent has been handled before CreateFolderVorlet
        // looks for it to link the child.
        if (createFolders && MakesFolders() && CreateFolderVorlet(accumulated)) ++counts->folderObjects;
        if (bits & B::AncestorFolders) {
            if (ancestorList.AddUnique(Text(accumulated))) ++count;
            else ++counts->valueFailures;
        }
        if (i + 1 == components.size() && (bits & B::ParentFolder) &&
            AttachOne(object, T::ParentFolder, Text(accumulated)))
            ++count;
    }
    // Each list is attached once, after the loop, as one tag with several values. It is empty when
    // its bit is off, and then no failure is counted.
    if (!ancestorList.values.empty() && (ancestorsKey == 0 || object->AddTag(&ancestorList, true) == 0))
        ++counts->tagFailures;
    if (!folderList.values.empty() && (foldersKey == 0 || object->AddTag(&folderList, true) == 0))
        ++counts->tagFailures;
    return count;
}

// Looks in the held folders first, then in the pod, and holds what it finds there. The map owns
// the object and drops no entry before the tagger is destroyed, so the pointer stays valid until
// then.
Vorlet::RecordListVorlet* FileSystemTagger::FindFolderLocked(const std::string& path) {
    auto cached = folders.find(path);
    if (cached != folders.end()) return cached->second.get();
    const uint64_t key = Key(FileSystemTags::FullPath);
    if (key == 0) return nullptr;
    ValueList wanted(&key);
    wanted.AddUnique(Text(path));
    std::unique_ptr<Vorlet::Vorlet> found = pod->FindVorletByTagValue(&wanted);
    // Other objects can carry the same Full Path, so anything but a record list is turned down
    // here.
    if (!found || found->Entry().type != VorletTypes::Set || found->Entry().subtype != SetSubtypes::RecordList)
        return nullptr;
    auto folder = Vorlet::DowncastHandle<Vorlet::RecordListVorlet>(std::move(found));
    if (!folder) return nullptr;
    return (folders[path] = std::move(folder)).get();
}

bool FileSystemTagger::CreateFolderVorlet(const std::string& path) {
    // Held from the lookup to the end, so two workers meeting the same new folder cannot both
    // create it.
    std::lock_guard<std::mutex> guard(folderMutex);
    if (FindFolderLocked(path)) return false;
    const uint64_t fullPathKey = Key(FileSystemTags::FullPath);
    if (fullPathKey != 0) {
        std::unique_ptr<Value> value = Text(path);
        // Catches a path already carried by an object that FindFolderLocked turned down for its
        // type; no second object with that Full Path is made.
        if (pod->GetTagValueRefCount(FileSystemTags::FullPath, value.get()) != 0) return false;
    }
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::RecordList;
    spec.listKind = VorletListKinds::Folder;
    auto folder = Vorlet::DowncastHandle<Vorlet::RecordListVorlet>(pod->CreateVorlet(spec));
    if (!folder) {
        ++counts->folderErrors;
        return false;
    }
    // createFolders must be false here: folderMutex is already held and is not recursive, so a
    // nested CreateFolderVorlet would lock it again on the same thread.
    counts->folderTags += AddFileSystemTags(folder.get(), path, true, false, nullptr);
    folder->Flush(true);  // its tags reach the columns: the next lookup finds it

    VorletRecord record;
    // The root is left out because ParentPath("/") is "/" again, and it would be linked into
    // itself.
    if (path != "/") {
        Vorlet::RecordListVorlet* parent = FindFolderLocked(ParentPath(path));
        // A failed link is only counted; the new folder is kept and the method still answers true.
        if (!parent || !pod->GetVorletRecord(folder->Id(), record) || !parent->AddRecord(record, false))
            ++counts->folderLinkFailures;
    }
    // Without its Full Path it would never be found again: not held.
    if ((bits & FileSystemTags::Bits::FullPath) && fullPathKey != 0) folders[path] = std::move(folder);
    return true;
}

bool FileSystemTagger::AddToFolder(const std::string& folderPath, const VorletRecord& record) {
    // Held until AddRecord returns, so workers adding files to the same folder object change it
    // one at a time.
    std::lock_guard<std::mutex> guard(folderMutex);
    Vorlet::RecordListVorlet* folder = FindFolderLocked(folderPath);
    if (!folder || !folder->AddRecord(record, false)) {
        ++counts->folderLinkFailures;
        return false;
    }
    return true;
}
