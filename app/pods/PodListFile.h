#pragma once
// The pod-list JSON file: {"domains": [{"domainName", "pods": [{"name", "path", "type",
// "sizeInGB"}]}]}, its probe, reader and writer, and the parse-error box that every JSON
// reader of the configuration files shows.

#include <QString>
#include <memory>
#include <vector>

class QIODevice;
struct DomainEntry;
struct QJsonParseError;

// "MEMORY", "FILE", "FILE_SET", "PARTITION", "PARTITION_SET", "FOLDER", else "Unknown".
QString PodKindName(int kind);
// The kind of a name, compared without regard to case; 6 for any other name.
int PodKindFromName(const QString& name);

// Reads the whole (open, readable) device: true when it parses and its top object has a
// "domains" array. A syntax error shows the parse-error box. The device is left at its end.
bool IsDomainsJson(QIODevice& device);

// Appends one entry per domain object, in file order. The file is opened read-only, so a
// missing file is never created. False (nothing shown) when it cannot be opened; false
// after the parse-error box when it does not parse; true otherwise, also without "domains".
bool LoadDomainsJson(const QString& path, std::vector<std::unique_ptr<DomainEntry>>& out);

// Replaces the file's content atomically (a failed write keeps the old file). False with
// *error naming the file and the reason.
bool SaveDomainsJson(const QString& path, const std::vector<std::unique_ptr<DomainEntry>>& domains,
                     QString* error);

// The box titled "Invalid syntax at offset %1 in file:" for a document that does not parse.
void ShowJsonParseError(const QString& path, const QJsonParseError& error);
