#pragma once
// Readers of the three JSON files that carry tags: tag definitions
// ({"type", "groups": [{"group", "id", "tags": [{"name", "id", "type", "flags"}]}]}),
// tag lists ({"listName", "tags": [{"name", "values"}]}) and tag values
// ({"tags": [{"name", "values"}]}). They only read: the caller stores what they append and
// owns it. Each opens its file read-only, so a missing file is never created; each answers
// false without a message when the file cannot be opened, and false after the parse-error box
// when it does not parse. GUI thread (the boxes are modal).

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Pod;
class Value;
class ValueList;

// A full tag name ("." + class + "." + name) and its tag key (a ColumnId).
using TagDefinitionPair = std::pair<std::string, uint64_t>;

// The longest full tag name a definition holds; a longer one is skipped, since a cut name
// would match nothing the user writes.
constexpr size_t kMaxFullTagNameBytes = 49;

// Appends one pair per tag, in file order. A top-level "type" of "Global" sets isPublic (it is
// never cleared); tags read while it is false carry the private bit. A tag whose group id is
// above 0x0FFF or whose own id is above 0xFFFF (or either negative) is skipped: it would land
// in another group or set the private bit. So is a full name over kMaxFullTagNameBytes.
bool LoadTagDefinitionsJson(const QString& path, std::vector<TagDefinitionPair>& out, bool& isPublic);

// Reads the list's name and appends one value list per tag the pod knows (a name without a
// leading "." gets one), keyed by the tag key, holding the distinct STRING values when the
// tag is a STRING tag (otherwise empty). Unknown names are skipped silently.
bool LoadTagListJson(Pod* pod, const QString& path, QString& listName,
                     std::vector<std::unique_ptr<ValueList>>& out);

// Appends (tag key, STRING value) per value of every known tag, names taken as written, in
// file order, duplicates kept. Undefined names are offered in the continue dialog
// "%1 undefined Tag(s) found": false when the user cancels it.
bool LoadTagValuesJson(const QString& path, std::vector<std::pair<uint64_t, std::unique_ptr<Value>>>& out,
                       Pod* pod);
