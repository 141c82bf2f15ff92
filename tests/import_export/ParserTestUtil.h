#pragma once
// Runs the row parsers over small inputs and prints what they give, one outcome a record:
// "1:a|2:b" for a row (column:text), "-" for a record that gives no row, and
// "! line L, column C: reason" for a refused one.

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Env.h"
#include "import_export/parse/ClipboardText.h"
#include "import_export/parse/DBParser.h"
#include "import_export/parse/JsonDBParser.h"

inline std::string CellText(const ImportCell& cell) {
    const Value& v = cell.value;
    switch (v.Type()) {
        case DataType::STRING: return v.Text();
        case DataType::BOOLEAN: return v.PayloadBits() ? "true" : "false";
        case DataType::INTEGER:
        case DataType::CURRENCY: return std::to_string(static_cast<int64_t>(v.PayloadBits()));
        case DataType::DOUBLE: {
            char buffer[32];
            auto r = std::to_chars(buffer, buffer + sizeof(buffer), v.ToDouble());
            return std::string(buffer, r.ptr);
        }
        default: return v.ToText(nullptr);
    }
}

inline std::string RowText(const ImportRow& row) {
    std::string out;
    for (const ImportCell& cell : row) {
        if (!out.empty()) out += "|";
        out += std::to_string(cell.column) + ":" + CellText(cell);
    }
    return out;
}

// Makes the clipboard hold the bytes for the rest of the test.
class ClipboardHolding {
public:
    explicit ClipboardHolding(std::string bytes) {
        RegisterClipboardTextReader([bytes](std::string* out) {
            *out = bytes;
            return true;
        });
    }
    ~ClipboardHolding() { RegisterClipboardTextReader(nullptr); }
};

inline std::vector<ColumnSlot> StringMap(uint32_t columns) {
    std::vector<ColumnSlot> map;
    for (uint32_t c = 1; c <= columns; ++c) map.push_back(ColumnSlot{c, DataType::STRING});
    return map;
}

// Every outcome of the parser until its end (at most `limit`).
inline std::vector<std::string> Drain(DBParser& parser, size_t limit = 10000) {
    std::vector<std::string> out;
    for (size_t n = 0; n < limit; ++n) {
        bool atEnd = false;
        ImportError error;
        std::unique_ptr<ImportRow> row = parser.NextRow(&atEnd, &error);
        if (error.IsSet()) {
            out.push_back("! " + error.Text());
        } else if (row) {
            out.push_back(RowText(*row));
        } else if (!atEnd) {
            out.push_back("-");
        }
        if (atEnd) break;
    }
    return out;
}

inline std::unique_ptr<Platform::File> OpenForTest(const std::string& path) {
    return Platform::Env::Default()->OpenFile(path, Platform::OpenMode::ReadExisting, nullptr);
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    auto file = Platform::Env::Default()->OpenFile(path, Platform::OpenMode::CreateNew, nullptr);
    if (file) file->WriteAt(0, bytes.data(), bytes.size());
}
