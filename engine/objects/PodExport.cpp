// Export of File objects to the file system and the figures of the pod properties view.

#include "engine/objects/PodExport.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodStatistics.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TableVorlet.h"
#include "engine/platform/Env.h"
#include "engine/platform/Paths.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/TableStatistics.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace {

constexpr uint32_t kExportRunBlocks = 256;  // 1 MiB per read and write: the buffer stays in cache

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The components of a stored path, read below the export folder: an absolute path loses
// its leading separators (/data/x/f.txt is recreated as <folder>/data/x/f.txt). False for
// a drive letter, a ".." component, a NUL byte or nothing left.
bool PathComponents(const std::string& text, std::vector<std::string>& out) {
    out.clear();
    if (text.find('\0') != std::string::npos) return false;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        return false;
    }
    std::string part;
    auto take = [&]() {
        if (part == "..") return false;
        if (!part.empty() && part != ".") out.push_back(part);
        part.clear();
        return true;
    };
    for (char c : text) {
        if (!IsSeparator(c)) {
            part += c;
        } else if (!take()) {
            return false;
        }
    }
    return take() && !out.empty();
}

// A stored file name names one file in the folder: empty, ".", "..", a separator or a NUL
// byte refuse it rather than have it changed into some other name.
bool UsableFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return IsSeparator(c) || c == '\0'; });
}

// The first value of the object's tag (from its tag list, else from the pod's column).
std::unique_ptr<Value> FileTag(Vorlet::Vorlet* object, uint32_t number) {
    if (std::unique_ptr<Value> v = object->GetTagValue(number)) return v;
    if (auto* pod = dynamic_cast<Pod*>(object->Pod())) return pod->GetTagValue(object->Id(), number);
    return nullptr;
}

std::string TagText(Vorlet::Vorlet* object, uint32_t number) {
    std::unique_ptr<Value> v = FileTag(object, number);
    return v && !v->IsNull() ? v->ToText(nullptr) : std::string();
}

// A DATETIME tag in ms since 1970; -1 (leave the time alone) when missing or 0.
int64_t TagTime(Vorlet::Vorlet* object, uint32_t number) {
    std::unique_ptr<Value> v = FileTag(object, number);
    if (!v || v->IsNull() || v->Type() != DataType::DATETIME) return -1;
    const int64_t ms = v->ToInt64();
    return ms == 0 ? -1 : ms;
}

bool Refuse(Platform::Status* failure, Platform::Status status) {
    if (failure) *failure = std::move(status);
    return false;
}

// The path to create for the object, with every folder below base made; false when the
// stored name is refused or a folder resolves outside base.
bool TargetPath(Vorlet::Vorlet* object, const std::string& folder, bool keepPath, bool useFileName,
                Platform::Env* env, std::string* path, Platform::Status* failure) {
    std::string base;
    if (!Platform::ResolvePath(folder, &base) || !env->IsFolder(base)) {
        return Refuse(failure, Platform::Status::NotFound("The export folder " + folder + " does not exist."));
    }
    const std::string id = VorletIdToText(object->Id());
    std::vector<std::string> parts;
    const std::string pathTag = keepPath ? TagText(object, FileTags::Path) : std::string();
    if (!pathTag.empty()) {
        if (!PathComponents(pathTag, parts)) {
            return Refuse(failure, Platform::Status::InvalidArgument("The path \"" + pathTag + "\" of " + id +
                                                                     " leads outside the export folder."));
        }
    } else {
        std::string name = id;
        if (useFileName) {
            // A name tag that is present but empty (stored as a null value) is refused, not
            // replaced by the ID.
            std::unique_ptr<Value> stored = FileTag(object, FileTags::Name);
            if (stored) {
                name = stored->IsNull() ? std::string() : stored->ToText(nullptr);
                if (!UsableFileName(name)) {
                    return Refuse(failure, Platform::Status::InvalidArgument("The file name \"" + name + "\" of " +
                                                                             id + " cannot be used."));
                }
            }
        }
        parts.push_back(name);
    }
    // Most files of an export share folders made for an earlier one: a parent that already
    // resolves inside base is used as it is.
    if (parts.size() > 1) {
        std::string parent = base;
        for (size_t i = 0; i + 1 < parts.size(); ++i) parent += "/" + parts[i];
        std::string resolved;
        if (Platform::ResolvePath(parent, &resolved) && Platform::IsWithinFolder(base, resolved) &&
            env->IsFolder(resolved)) {
            *path = resolved + "/" + parts.back();
            return true;
        }
    }
    // Each folder level is resolved before the next is made, so a link inside the export
    // folder cannot have anything made or written beyond it.
    std::string at = base;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at += "/" + parts[i];
        std::string resolved;
        if (!env->MakeFolder(at) || !Platform::ResolvePath(at, &resolved) || !env->IsFolder(resolved) ||
            !Platform::IsWithinFolder(base, resolved)) {
            return Refuse(failure, Platform::Status::InvalidArgument("The path \"" + pathTag + "\" of " + id +
                                                                     " leads outside the export folder."));
        }
        at = resolved;
    }
    *path = at + "/" + parts.back();
    return true;
}

}  // namespace

std::string OriginalPathOf(Vorlet::Vorlet* object) { return object ? TagText(object, FileTags::Path) : std::string(); }

bool ExportVorletToFile(Vorlet::Vorlet* object, const std::string& folder, bool keepPath, bool useFileName,
                        Platform::Env* env, Platform::Status* failure) {
    if (!object || object->Entry().type != VorletTypes::File) {
        return Refuse(failure, Platform::Status::InvalidArgument("Only file objects are exported."));
    }
    if (!env) env = Platform::Env::Default();
    std::string path;
    if (!TargetPath(object, folder, keepPath, useFileName, env, &path, failure)) return false;

    Platform::Status status;
    std::unique_ptr<Platform::File> file = env->OpenFile(path, Platform::OpenMode::CreateNew, &status);
    if (!file) return Refuse(failure, status);
    // From here every failure takes the file away again: half a file must not pass for the object.
    auto discard = [&](Platform::Status why) {
        file.reset();
        env->DeleteFile(path);
        return Refuse(failure, std::move(why));
    };

    const ObjectTableEntry entry = object->Entry();
    const uint32_t blocks = entry.blockCount;
    const uint64_t slack = blocks ? (entry.slack & kEntrySlackBytesMask) : 0;
    const uint64_t size = uint64_t{blocks} * kBlockSize - slack;
    const std::string id = VorletIdToText(entry.id);
    if (blocks > 0) {
        if (!object->Open(Vorlet::Vorlet::kRead, entry.lockOwner)) {
            return discard(Platform::Status::Busy("The file object " + id + " cannot be opened for reading."));
        }
        const auto unreadable = [&id]() {
            return Platform::Status::IOError("The blocks of file object " + id + " cannot be read.");
        };
        // The pod file's runs go straight into the new file, in the kernel where it can: no
        // pass through this process, as cp does.
        const BlockStreams::FileCopy direct = object->CopyContentToFile(size, file.get());
        if (direct == BlockStreams::FileCopy::Failed) {
            object->Close();
            Platform::Status why = file->LastFailure();
            return discard(why.IsOk() ? unreadable() : why);
        }
        std::vector<uint8_t> buffer(
            direct == BlockStreams::FileCopy::Copied ? 0 : size_t{std::min(blocks, kExportRunBlocks)} * kBlockSize);
        uint64_t written = 0;
        uint32_t done = direct == BlockStreams::FileCopy::Copied ? blocks : 0;
        while (done < blocks) {
            const uint32_t run = std::min(kExportRunBlocks, blocks - done);
            if (object->ReadBlocks(done, run, buffer.data()) != run) {
                object->Close();
                return discard(unreadable());
            }
            const uint64_t bytes = std::min<uint64_t>(uint64_t{run} * kBlockSize, size - written);
            if (!file->WriteAt(written, buffer.data(), static_cast<size_t>(bytes))) {
                object->Close();
                return discard(file->LastFailure());
            }
            written += bytes;
            done += run;
        }
        object->Close();
    }
    if (!file->Close()) return discard(file->LastFailure());
    file.reset();

    // The content is complete; a time the system will not take leaves the file as it is.
    env->SetFileTimes(path, TagTime(object, FileTags::Accessed), TagTime(object, FileTags::Modified));
    const int64_t created = TagTime(object, FileTags::Created);
    if (created >= 0) env->SetCreationTime(path, created);
    if (failure) *failure = Platform::Status();
    return true;
}

void Pod::CollectExportRecords(const std::vector<VorletRecord>& records, std::vector<VorletRecord>& out,
                               uint16_t typeMask) {
    std::set<VorletID> expanded;
    CollectExportRecords(records, out, typeMask, expanded, false);
}

void Pod::CollectExportRecords(const std::vector<VorletRecord>& records, std::vector<VorletRecord>& out,
                               uint16_t typeMask, std::set<VorletID>& expanded, bool nested) {
    for (const VorletRecord& record : records) {
        const bool expandable = record.type == VorletTypes::Set && record.subtype != SetSubtypes::KeyList;
        if (expandable && expanded.insert(record.id).second) {
            std::vector<VorletRecord> members;
            {
                std::unique_ptr<Vorlet::Vorlet> set = GetVorlet(record.id, VorletTypes::Set, 0);
                if (set && set->Entry().MemberCount() != 0) {
                    if (auto* list = dynamic_cast<Vorlet::RecordListVorlet*>(set.get())) {
                        list->GetRecords(members, 0, 0);
                    } else {
                        std::vector<VorletID> ids;
                        set->GetMembers(ids);
                        GetVorletRecords(ids, members);
                    }
                }
            }
            // Members of every type at every depth: the mask chooses among the top records only.
            CollectExportRecords(members, out, 0xFFFF, expanded, true);
        }
        // A member set stands for its members: the export lists it no further.
        if ((record.type & typeMask) && !(nested && expandable)) out.push_back(record);
    }
}

void Pod::GetSpaceStatistics(SpaceStatistics& out) {
    out = SpaceStatistics{};
    out.capacity = sizeInBlocks;
    if (!spaceManager) return;
    auto setCount = [](Vorlet::BitmapVorlet* bitmap) -> uint64_t {
        if (!bitmap) return 0;
        std::lock_guard<std::mutex> guard(bitmap->Mutex());
        return bitmap->SetCount();
    };
    uint64_t bits = 0;
    if (freeBitmap) {
        std::lock_guard<std::mutex> guard(freeBitmap->Mutex());
        bits = freeBitmap->BitCount();
    }
    out.free = setCount(freeBitmap.get());
    out.reserved = setCount(reservedBitmap.get());
    out.disposable = setCount(disposableBitmap.get());
    // Damaged maps could count more set bits than they hold: never wrap round.
    const uint64_t unused = out.free + out.reserved;
    out.used = bits > unused ? bits - unused : 0;
}

void Pod::GetVorletCounts(VorletCounts& out) {
    out = VorletCounts{};
    auto entries = [](Vorlet::TableVorlet* table) -> uint64_t {
        return table && table->Table() ? table->Table()->Entries() : 0;
    };
    out.publicCount = entries(publicTable.get());
    out.privateCount = entries(privateTable.get());
    out.semiPrivateCount = entries(semiPrivateTable.get());
    out.systemCount = entries(systemTable.get());
    out.total = out.publicCount + out.privateCount + out.semiPrivateCount + out.systemCount;
}

void Pod::GetExtentListStatistics(ExtentListStatistics& out) {
    out = ExtentListStatistics{};
    struct Line {
        Vorlet::ExtentListVorlet* list;
        uint64_t* blocks;
        uint64_t* slots;
    };
    const Line lines[] = {{smallList.get(), &out.smallBlocks, &out.smallSlots},
                          {mediumList.get(), &out.mediumBlocks, &out.mediumSlots},
                          {largeList.get(), &out.largeBlocks, &out.largeSlots}};
    for (const Line& line : lines) {
        if (!line.list) continue;
        uint32_t blocks = 0, runs = 0, slots = 0;
        line.list->AddStatistics(blocks, runs, slots);
        *line.blocks += blocks;
        *line.slots += slots;
        out.runs += runs;
    }
}

bool Pod::GetStatistics(TableStatistics& out) {
    out = TableStatistics{};
    for (Vorlet::TableVorlet* table : {publicTable.get(), privateTable.get(), semiPrivateTable.get()}) {
        if (table) table->AddStatistics(&out);
    }
    return systemTable && systemTable->AddStatistics(&out);
}
