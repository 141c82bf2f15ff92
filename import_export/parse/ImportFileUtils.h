#pragma once
// File helpers that the table import and its dialogs share: file types by suffix, the
// import format lists, previews, names, suffixes and sizes of files.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

namespace Platform {
class File;
}

// The file-format code shared by import and export.
enum FileTypeCode : uint32_t {
    kFileTypeUnknown = 0,
    kFileTypeText = 1,
    kFileTypeCsv = 2,
    kFileTypeJson = 3,
    kFileTypeJsonLines = 4,
    kFileTypeXml = 5,
    kFileTypeXls = 6,
    kFileTypeXlsx = 7,
    kFileTypeCustom = 8,
    kFileTypeHtml = 9,
};

// By the suffix in lower case: csv 2, json 3, jsonl 4, xml 5, xls 6, xlsx 7, htm/html 9,
// anything else (and no suffix) 0.
FileTypeCode FileTypeFromSuffix(const QString& path);

// Appends ("CSV", 2), ("Json", 3), ("Json Lines", 4), ("HTML", 9), ("XML", 5).
void ImportFormatList(std::vector<std::pair<QString, FileTypeCode>>& formats);

// "CSV (*.csv);;Json (*.json);;XML (*.xml);;XLS (*.xls);;XLSX (*.xlsx);;HTML (*.html)"
QString ImportFileFilter();

// The first `count` lines of the file, each ended by "\n" (CRLF and a lone CR read as
// one line end); fewer, or nothing, when the file is shorter or cannot be opened.
QString PeekFileLines(const QString& path, int count);

// The file name before its last '.'; with withSuffix and a non-empty suffix, "." and
// the suffix follow.
std::string FileBaseName(const std::string& path, bool withSuffix);
// The text after the last '.' of the file name; empty when there is none.
QString FileSuffix(const QString& path);
std::string FileSuffix(const std::string& path);

// The size of the file in bytes; 0 when it cannot be read.
int64_t FileSize(const QString& path);

// Opens an import file for reading only. Null with *errorText naming the file and the
// system's reason when it cannot.
std::unique_ptr<Platform::File> OpenImportFile(const QString& path, QString* errorText);

// True when the first 10000 bytes hold a carriage return not followed by a line feed (a
// CR as the last byte read counts). The reader takes such files as they are; this only
// tells the user. False when the file cannot be opened.
bool HasLoneCarriageReturns(const QString& path);
