#pragma once
// Names for parameterised cases. gtest takes only letters, digits and '_' in a name, and
// without a generator it prints a case's bytes (pointers included), so the names ctest
// lists would change from build to build. Names come from the case table instead.

#include <cstddef>
#include <string>

// Letters and digits kept; every other run of characters becomes one '_'.
inline std::string CaseName(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) out += c;
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? std::string("empty") : out;
}

// For tables whose rows share descriptions: the row number keeps the names apart.
inline std::string CaseName(size_t row, const std::string& text) {
    return std::to_string(row) + "_" + CaseName(text);
}
