/*
 * Finds a free column name by trying the name itself, then numbered variants, each cut to the
 * length limit before the caller's predicate judges it.
 */
#include "engine/database/UniqueColumnName.h"

#include <cstdint>

#include "engine/values/AsciiText.h"

namespace Database {

namespace {

constexpr size_t kMaxNameBytes = 49;

std::string Fitted(const std::string& text, size_t maxBytes) {
    return text.substr(0, Utf8SafeLength(text.data(), text.size(), maxBytes));
}

}  // namespace

std::string UniqueColumnName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
    const std::string plain = Fitted(name, kMaxNameBytes);
    if (!taken(plain)) return plain;
    for (uint32_t n = 2;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        // Room for the suffix comes off first: with "_10" the base keeps at most 46 bytes.
        const std::string candidate = Fitted(name, kMaxNameBytes - suffix.size()) + suffix;
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace Database
