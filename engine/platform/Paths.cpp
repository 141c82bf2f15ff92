/*
 * Asks the file system for real paths, then judges containment by comparing text alone, without
 * touching the disk.
 */
#include "engine/platform/Paths.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace Platform {

bool ResolvePath(const std::string& path, std::string* out) {
    if (path.empty() || !out) return false;
    // Given a null buffer, realpath allocates the result with malloc, hence free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return false;
    *out = resolved.get();
    return true;
}

bool IsWithinFolder(const std::string& base, const std::string& child) {
    if (base.empty() || child.size() < base.size() || child.compare(0, base.size(), base) != 0) return false;
    // Equal lengths after the prefix match mean the same path.
    if (child.size() == base.size()) return true;
    // "/a/bc" is not inside "/a/b"; the root "/" holds everything.
    return base.back() == '/' || child[base.size()] == '/';
}

}  // namespace Platform
