#pragma once
// Table-definition files ({"tables": [{"tableName", "tableType", "columns": [{"columnName",
// "dataType", "defaultValue", "constraints", "formula"}]}]}) and connector files
// ({"connectors": [{"connectorName", "driverName", "odbcDriver", "hostName",
// "databaseName", "userName", "password", "port"}]}): their readers, which create the
// definitions and connectors in a pod, and their writers. GUI thread only (the readers may
// show boxes).

#include <QString>
#include <string>
#include <vector>

#include "engine/values/VorletId.h"

class Pod;
class QIODevice;

// Reads the whole device and rewinds it: true when it parses and its top object has a
// "tables" array. Shows nothing, also for a syntax error.
bool IsTablesJson(QIODevice* device);

// Saves one private table definition per table object of the device (read from its
// position to its end, then rewound) and appends the ID of each one saved; a definition
// the pod refused appends nothing. A column the definition refuses gets the "Add Column"
// box and is left out. Answers the list's length (unchanged without a pod); 0, nothing
// appended, after the parse-error box.
int LoadTableDefinitionsJson(QIODevice* device, std::vector<VorletID>& ids, Pod* pod);

// Replaces the file with the definitions of those IDs (IDs that do not open are skipped).
// Answers the count written; 0, the file untouched, for an empty list, no pod, or a file
// that cannot be written.
int SaveTableDefinitionsJson(const QString& path, const std::vector<VorletID>& ids, Pod* pod);

// Creates, per connector object of the file, a private connector and a private connector
// view holding it, and appends the views' IDs. No password is stored. The file is opened
// read-only. Answers the list's length (unchanged when the file cannot be opened or there
// is no pod); 0, nothing created, after the parse-error box.
int LoadConnectorsJson(const QString& path, std::vector<VorletID>& ids, Pod* pod);

// Whether the writer puts the saved password into the file: only when the user asked,
// with the key it was saved under.
struct ConnectorPasswordExport {
    bool include = false;
    std::string key;
};

// Replaces the file with the connectors of those IDs (IDs that do not open are skipped).
// "password" is written only when asked, and the file is then readable by its owner only.
// Answers the count written; 0, the file untouched, for an empty list, no pod, or a file
// that cannot be written.
int SaveConnectorsJson(const QString& path, const std::vector<VorletID>& ids, Pod* pod,
                       const ConnectorPasswordExport& password = ConnectorPasswordExport());
