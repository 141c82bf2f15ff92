#include "engine/values/SafeNumbers.h"

namespace {

// Position after leading white space and a '+' (from_chars takes '-' but not '+').
const char* SkipToDigits(const std::string& text, bool* plus) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    *plus = p < end && *p == '+';
    if (*plus) ++p;
    return p;
}

}  // namespace

bool ReadLeadingInt64(const std::string& text, int64_t* out) {
    bool plus = false;
    const char* p = SkipToDigits(text, &plus);
    const char* end = text.data() + text.size();
    if (plus && p < end && *p == '-') return false;
    int64_t value = 0;
    std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec != std::errc() || r.ptr == p) return false;
    *out = value;
    return true;
}

bool ReadLeadingDouble(const std::string& text, double* out) {
    bool plus = false;
    const char* p = SkipToDigits(text, &plus);
    const char* end = text.data() + text.size();
    if (plus && p < end && *p == '-') return false;
    double value = 0;
    std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ptr == p) return false;
    if (r.ec == std::errc::result_out_of_range) return false;
    *out = value;
    return true;
}
