#pragma once
// The pod's file formats (format schemas and extensions). Until the formats are stored
// the manager accepts none and has nothing to write.

#include <cstdint>

class Pod;

namespace Vorlet {
class Vorlet;
}

namespace FileFormats {

class FileFormatsManager {
public:
    explicit FileFormatsManager(Pod* pod) : pod_(pod) {}

    // Takes over a format schema object; false leaves it with the caller.
    bool Accept(Vorlet::Vorlet* /*schema*/) { return false; }
    uint32_t Flush(bool /*keepPartial*/) { return 0; }
    void Release() {}

    Pod* OwnerPod() const { return pod_; }

private:
    Pod* pod_;
};

}  // namespace FileFormats
