#pragma once
// Drop-zone list files ({"listName", "dropZones": [{"name", "types"}]}), file-format files
// ({"type", "definitions": [{"type", "index", "formats": [{"id", "label", "extensions"}]}]})
// and query-list files ({"listName", "queries": [{"name", "classes", "include", "exclude",
// "minTags", "maxTags", "minSize", "maxSize"}]}). The readers only read: they fill records
// and leave storing them to the caller. Each opens its file read-only, and answers false
// when it cannot be opened (no message) or does not parse (the parse-error box), true
// otherwise, also when the expected array is missing. GUI thread only.

#include <QString>
#include <vector>

#include "engine/objects/FileImportDefinition.h"
#include "engine/objects/QueryDefinition.h"
#include "engine/storage/FormatRecord.h"

class Pod;

// One drop zone as read: its name and the settings its trigger object stores.
struct DropZoneRecord {
    QString name;
    FileImportDefinition definition;
};

// One object query as read: its name and criteria.
struct QueryRecord {
    QString name;
    QueryDefinition definition;
};

// Type names ("Type|Subtype|Third") are looked up in pod's name tables and file formats
// (without a pod: the standard names, no formats); a name that names nothing adds an
// all-zero entry. Zones are appended in file order.
bool LoadDropZoneListJson(Pod* pod, const QString& path, QString& listName,
                          std::vector<DropZoneRecord>& out);

// One record per string extension of each format, in file order. A file whose top "type"
// is "Global" sets isGlobal (never clears it); the ids of its formats then carry 0x8000.
// A definition whose "index" is not 0-15 names no file kind and is skipped.
bool LoadFileFormatsJson(const QString& path, std::vector<FormatRecord>& out, bool& isGlobal);

// Queries are appended in file order. An "include" name that names nothing gets the box
// "TypeInfo: %1 not found" (titled with the path) and is left out; in "exclude" it adds an
// all-zero entry.
bool LoadQueriesJson(Pod* pod, const QString& path, QString& listName,
                     std::vector<QueryRecord>& out);
