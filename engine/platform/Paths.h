#pragma once
// Path resolution: where a path really leads once links and "." / ".." are followed.

#include <string>

namespace Platform {

// The absolute path of an existing file or folder with every link followed; false (out
// untouched) when path does not exist or cannot be resolved.
bool ResolvePath(const std::string& path, std::string* out);

// True when child is base itself or lies below it; both are resolved paths.
bool IsWithinFolder(const std::string& base, const std::string& child);

}  // namespace Platform
