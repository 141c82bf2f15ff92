#pragma once
// The "sales" data set of the shared tool (id, region, product, qty, price, amount, ts,
// note) read into rows, for the benchmarks that load it into a table and into SQLite.
// The tool's path comes from VB_SALES_TOOL in the environment, else from the build.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/values/Value.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_SALES_SQLITE 1
#endif

namespace sales {

constexpr uint32_t kColumns = 8;
const DataType kTypes[kColumns] = {DataType::INTEGER, DataType::STRING,   DataType::STRING,   DataType::INTEGER,
                                   DataType::DOUBLE,  DataType::CURRENCY, DataType::DATETIME, DataType::STRING};
const char* const kNames[kColumns] = {"id", "region", "product", "qty", "price", "amount", "ts", "note"};

struct Row {
    int64_t id = 0;
    std::string region;
    std::string product;
    int64_t qty = 0;
    double price = 0;
    int64_t amountCents = 0;
    int64_t tsMillis = 0;
    std::string note;  // empty: no value
};

// The fields of one CSV line (quotes doubled inside quoted fields).
inline std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

inline int64_t ToInt(const std::string& s) {
    int64_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

// yyyy-MM-ddThh:mm:ss (UTC) in milliseconds since 1970.
inline int64_t ToMillis(const std::string& s) {
    if (s.size() < 19) return 0;
    const int64_t y = ToInt(s.substr(0, 4)), m = ToInt(s.substr(5, 2)), d = ToInt(s.substr(8, 2));
    const int64_t hh = ToInt(s.substr(11, 2)), mm = ToInt(s.substr(14, 2)), ss = ToInt(s.substr(17, 2));
    // Days from civil (proleptic Gregorian).
    const int64_t yy = y - (m <= 2);
    const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const int64_t yoe = yy - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    return ((days * 24 + hh) * 60 + mm) * 60000 + ss * 1000;
}

// Runs the tool for that many rows into the CSV file csv; false when it failed.
inline bool WriteCsv(const std::string& csv, uint32_t rows, const char* builtTool) {
    const char* tool = std::getenv("VB_SALES_TOOL");
    const std::string command =
        std::string("python3 '") + (tool ? tool : builtTool) + "' " + std::to_string(rows) + " '" + csv + "'";
    return std::system(command.c_str()) == 0;
}

// Runs the tool for that many rows into folder and reads them back; empty on failure.
inline std::vector<Row> Load(const std::string& folder, uint32_t rows, const char* builtTool) {
    std::vector<Row> out;
    const std::string csv = folder + "/sales.csv";
    if (!WriteCsv(csv, rows, builtTool)) return out;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);  // header
    out.reserve(rows);
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitCsv(line);
        if (f.size() != kColumns) continue;
        Row r;
        r.id = ToInt(f[0]);
        r.region = f[1];
        r.product = f[2];
        r.qty = ToInt(f[3]);
        r.price = std::strtod(f[4].c_str(), nullptr);
        r.amountCents = static_cast<int64_t>(std::strtod(f[5].c_str(), nullptr) * 100.0 + 0.5);
        r.tsMillis = ToMillis(f[6]);
        r.note = f[7];
        out.push_back(std::move(r));
    }
    std::filesystem::remove(csv);
    return out;
}

#ifdef VB_SALES_SQLITE
// The SQLite peer's load: every row through one prepared INSERT into table, whose eight
// columns follow the data set's order (an empty note as NULL). The caller brackets it in a
// transaction; false at the first row SQLite refuses.
inline bool InsertIntoSqlite(sqlite3* db, const char* table, const std::vector<Row>& rows) {
    sqlite3_stmt* insert = nullptr;
    const std::string sql = std::string("INSERT INTO ") + table + " VALUES(?, ?, ?, ?, ?, ?, ?, ?)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) return false;
    bool ok = true;
    for (const Row& r : rows) {
        sqlite3_bind_int64(insert, 1, r.id);
        sqlite3_bind_text(insert, 2, r.region.data(), static_cast<int>(r.region.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, r.product.data(), static_cast<int>(r.product.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, r.qty);
        sqlite3_bind_double(insert, 5, r.price);
        sqlite3_bind_int64(insert, 6, r.amountCents);
        sqlite3_bind_int64(insert, 7, r.tsMillis);
        if (r.note.empty()) {
            sqlite3_bind_null(insert, 8);
        } else {
            sqlite3_bind_text(insert, 8, r.note.data(), static_cast<int>(r.note.size()), SQLITE_STATIC);
        }
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        if (!ok) break;
    }
    sqlite3_finalize(insert);
    return ok;
}
#endif

// The values of every row, eight to a row; an empty note is a null value and no cell.
inline std::vector<Value> RowValues(const std::vector<Row>& rows) {
    std::vector<Value> values;
    values.reserve(rows.size() * kColumns);
    for (const Row& r : rows) {
        values.push_back(Value::FromInt64(r.id, DataType::INTEGER));
        values.push_back(Value::FromText(r.region, DataType::STRING));
        values.push_back(Value::FromText(r.product, DataType::STRING));
        values.push_back(Value::FromInt64(r.qty, DataType::INTEGER));
        values.push_back(Value::FromDouble(r.price, DataType::DOUBLE));
        values.push_back(Value::FromInt64(r.amountCents, DataType::CURRENCY));
        values.push_back(Value::FromInt64(r.tsMillis, DataType::DATETIME));
        values.push_back(r.note.empty() ? Value() : Value::FromText(r.note, DataType::STRING));
    }
    return values;
}

}  // namespace sales
