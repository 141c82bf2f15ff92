#pragma once
// Date-time texts through Qt date-time formats, English names, the local time zone.

#include <cstdint>
#include <string>

extern const char kDefaultDateTimeFormat[];  // "yyyy-MM-ddThh:mm:ss"
extern const char kMsSinceEpochFormat[];     // "MS_SINCE_EPOCH"

// ms since 1970 UTC printed in local time; "MS_SINCE_EPOCH" prints the number itself.
// An instant Qt cannot represent gives "".
std::string DateTimeToText(int64_t ms, const std::string& format);
// Reads local time in the format (at most three digits after the last '.'); 0 when the
// text does not match. A local time the clock shows twice reads as the earlier instant.
int64_t TextToDateTime(const std::string& text, const std::string& format);
// The same, telling a text that does not match (false) from the instant 0.
bool ReadDateTimeText(const std::string& text, const std::string& format, int64_t* ms);
