#pragma once
// A regular expression compiled by the rules of the match-regular-expression operator, for
// other users of the same patterns (the string transformations), so that there is one set
// of rules: the ECMAScript grammar, caps on the pattern's length and complexity, and the
// matcher that neither recurses per subject character nor backtracks exponentially
// (engine/platform/Regex.h).

#include <cstddef>
#include <memory>
#include <regex>
#include <string>

struct BoundedPattern {
    std::regex expression;
    // The pattern behind a leading "any text": one pass with match_continuous tells whether
    // it matches anywhere (a search for the first match tries every start in turn).
    std::regex anywhere;
    // A match may look at no more than this many bytes of a subject; a longer subject is
    // matched on its first subjectLimit bytes, with std::regex_constants::match_not_eol.
    size_t subjectLimit = 0;
};

// The pattern compiled alone, or null when it is too long or too complex, or does not
// compile. Never throws. Matching with the result may still throw std::regex_error
// (error_complexity, error_stack on other libraries): callers catch it as "no match".
std::unique_ptr<BoundedPattern> CompileBoundedPattern(const std::string& pattern);
