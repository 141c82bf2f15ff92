#pragma once
// The regex library's own choices, behind a name with a portable fallback (see Cpu.h).

#include <regex>

namespace Platform {

// Flags for std::regex that keep matching polynomial in the subject's length and free of
// recursion per character: libstdc++'s backtracking matcher recurses per character and
// can take exponential time, so its breadth-first matcher is chosen (which refuses back-
// references at compile time). Where the library has no such choice this is empty and
// the library's own limits apply (MSVC throws error_complexity or error_stack), which
// callers already treat as a failed compile or no match.
inline std::regex_constants::syntax_option_type BoundedRegexFlags() {
#if defined(__GLIBCXX__)
    return std::regex_constants::__polynomial;
#else
    return std::regex_constants::syntax_option_type{};
#endif
}

}  // namespace Platform
