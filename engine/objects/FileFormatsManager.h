#pragma once
// The pod's file formats: format records kept in format schema objects, one schema per
// store class (0 public, 1 private) and file kind, and the map from upper-cased extension
// to file kind and format id. The map is rebuilt after every change, so lookups see
// formats added, updated or deleted at once.
//
// Lock order: mapMutex before listMutex. Failures answer false, 0 or empty.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/FormatRecord.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/NameTables.h"

class Pod;

namespace Vorlet {
class Vorlet;
class FormatSchemaVorlet;
}  // namespace Vorlet

namespace FileFormats {

// The file kind an unknown extension reports.
constexpr uint16_t kUnknownFileKind = 0x8000;

class FileFormatsManager : public FileFormatLookup {
public:
    explicit FileFormatsManager(Pod* pod);
    ~FileFormatsManager() override;
    FileFormatsManager(const FileFormatsManager&) = delete;
    FileFormatsManager& operator=(const FileFormatsManager&) = delete;

    // Takes a format schema object over (schema left null); false leaves it with the caller.
    bool Accept(std::unique_ptr<Vorlet::Vorlet>&& schema);
    // A new format schema of that class and file kind, stored in the pod and kept; null
    // when it cannot be made.
    Vorlet::FormatSchemaVorlet* CreateSchema(uint8_t storeClass, uint16_t fileKind);
    // Into the first schema of the class and kind (made and named when there is none);
    // false when the extension is already there ignoring case.
    bool AddFormat(const FormatRecord& record, bool isPublic);
    // Private formats only: the first record with the id is overwritten.
    bool UpdateFormat(const FormatRecord& record);
    // Formats of the class (0 public, 1 private), of one file subtype or of all (0).
    void GetFormats(uint8_t formatClass, uint16_t fileSubtype, std::vector<FormatRecord>& out);
    // Kind and format of an extension (a private format wins over a public one); false with
    // kUnknownFileKind and 0 when unknown.
    bool GetFileTypeForExtension(const std::string& extension, uint16_t& subtype, uint16_t& format);
    // Private formats only; public ones are never deleted.
    bool DeleteFormat(uint16_t formatId, uint16_t fileSubtype);
    std::string FormatName(uint16_t fileSubtype, uint16_t formatId);
    // -1 "All formats", -2 "No formats", else the first matching record's text.
    std::string FormatDescriptionText(uint16_t fileSubtype, int16_t formatId);

    // FileFormatLookup.
    uint16_t FormatIdByExtension(uint16_t fileSubtype, const std::string& extension) const override;
    std::string FormatExtensionText(uint16_t fileSubtype, uint16_t formatId) const override;

    bool CheckIntegrity(IntegrityReport* report);
    uint32_t Flush(bool keepPartial);
    // Writes and lets go of every schema before the pod closes.
    void Release();
    size_t SchemaCount() const;

    Pod* OwnerPod() const { return pod_; }

private:
    // Kept schemas of the class and kind (0: any), in list order; borrowed.
    std::vector<Vorlet::FormatSchemaVorlet*> SchemasOf(uint8_t storeClass, uint16_t fileKind) const;
    // Formats of class 0, then class 1.
    std::vector<FormatRecord> AllFormats() const;
    void BuildExtensionMap();
    void InvalidateMap();

    Pod* pod_;
    std::vector<std::unique_ptr<Vorlet::FormatSchemaVorlet>> schemas_;
    mutable std::mutex listMutex_;
    bool mapBuilt_ = false;
    std::vector<FormatRecord> cache_;
    std::map<std::string, uint32_t> extensionMap_;
    mutable std::mutex mapMutex_;
};

}  // namespace FileFormats
