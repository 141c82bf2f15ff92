#pragma once
// Names for columns a result set gains from another source (join, pivot), where a name
// already shown must not hide the new column nor refuse it.

#include <functional>
#include <string>

namespace Database {

// name itself when taken(name) is false, else the first of name + "_2", name + "_3"...
// that is not taken. The base is cut (never inside a UTF-8 character) so that the whole
// fits a column record's 49 bytes; the suffix is never cut, so the answer stays free.
std::string UniqueColumnName(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace Database
