#pragma once
// The options of an export of rows to files or text.

#include <cstdint>
#include <string>

struct ExportOptions {
    // 1 text, 2 CSV, 3 JSON, 4 JSON Lines, 5 XML, 6 XLS, 7 XLSX, 8 custom text, 9 HTML.
    int32_t FileTypeCode = 1;
    std::string valueDelimiter = ",";  // its first character separates CSV values
    std::string rowDelimiter = "\n";
    uint64_t maxRows = UINT64_MAX;  // the most rows written as text; all bits set: no limit
    int64_t maxRowsPerFile = -1;    // -1: no split
    std::string header;
    std::string footer;
    std::string xmlRowTag = "row";
};
