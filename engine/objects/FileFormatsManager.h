#pragma once
// The pod's file formats (format schemas and extensions). Until the formats are stored
// the manager accepts none and has nothing to write.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/FormatRecord.h"

class Pod;

namespace Vorlet {
class Vorlet;
}

namespace FileFormats {

class FileFormatsManager {
public:
    explicit FileFormatsManager(Pod* pod) : pod_(pod) {}

    // Takes a format schema object over (schema left null); false leaves it with the caller.
    bool Accept(std::unique_ptr<Vorlet::Vorlet>&& /*schema*/) { return false; }
    // Each false / empty when the format cannot be found or kept.
    bool AddFormat(const FormatRecord& /*record*/, bool /*isPublic*/) { return false; }
    bool UpdateFormat(const FormatRecord& /*record*/) { return false; }
    // Formats of the class (0 public, 1 private), of one file subtype or of all (0).
    void GetFormats(uint8_t /*formatClass*/, uint16_t /*fileSubtype*/, std::vector<FormatRecord>& /*out*/) {}
    bool GetFileTypeForExtension(const std::string& /*extension*/, uint16_t& /*subtype*/, uint16_t& /*format*/) {
        return false;
    }
    // Private formats only; public ones are never deleted.
    bool DeleteFormat(uint16_t /*formatId*/, uint16_t /*fileSubtype*/) { return false; }
    std::string FormatName(uint16_t /*fileSubtype*/, uint16_t /*formatId*/) { return ""; }

    uint32_t Flush(bool /*keepPartial*/) { return 0; }
    void Release() {}

    Pod* OwnerPod() const { return pod_; }

private:
    Pod* pod_;
};

}  // namespace FileFormats
