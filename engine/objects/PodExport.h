#pragma once
// Writing stored file objects back to the file system, with the times recorded at import.

#include <cstdint>
#include <string>

#include "engine/platform/Status.h"

namespace Platform {
class Env;
}
namespace Vorlet {
class Vorlet;
}

// The file-system facts a File object carries as tags.
namespace FileTags {
constexpr uint32_t Name = 0x80001;
constexpr uint32_t Path = 0x80003;
constexpr uint32_t Created = 0x80007;   // DATETIME, ms since 1970
constexpr uint32_t Modified = 0x80008;  // last write
constexpr uint32_t Accessed = 0x80009;
}  // namespace FileTags

// Writes one File object into folder as a new file holding exactly the object's bytes
// (its blocks less the slack of the last one). The name is the path tag's text with
// keepPath (folders below folder are made), else the file-name tag's with useFileName,
// else the object's ID text. A path tag is recreated below folder (an absolute one loses
// its leading separators). Tags are stored data, so a path that climbs with "..", names a
// drive or resolves outside folder is refused, and so is a present file-name tag that is
// empty, "." or "..", or holds a separator. An existing file is never overwritten. Times come from the tags (0 or
// missing: left as the system set them; creation time is set where the system can).
// False, with the reason in *failure (may be null), when the object is not a file, the
// name is refused, or creating, reading, writing or closing fails; a partial file is
// removed. Call from one thread per object; the object's own locks guard its stream.
bool ExportVorletToFile(Vorlet::Vorlet* object, const std::string& folder, bool keepPath, bool useFileName,
                        Platform::Env* env = nullptr, Platform::Status* failure = nullptr);
// The path tag's text that ExportVorletToFile keeps with keepPath; empty for an object that
// was not imported from the file system (no path tag, or a null one).
std::string OriginalPathOf(Vorlet::Vorlet* object);
