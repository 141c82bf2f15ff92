#pragma once
// The SQLite peer of an object table: one row per object, its ID as the integer primary key
// and a 64-byte entry. Include after <sqlite3.h>.

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/values/VorletId.h"
#include "engine/values/VorletKinds.h"

inline bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// A new database with its table, as the pod is opened before the timed part.
inline sqlite3* CreateSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        !Exec(db, "CREATE TABLE objects(id INTEGER PRIMARY KEY, entry BLOB NOT NULL)")) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Inserts n rows in one transaction and closes the database (also on failure).
inline bool FillSqlite(sqlite3* db, int n) {
    bool ok = Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO objects VALUES(?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    unsigned char entry[64] = {};
    for (int i = 0; ok && i < n; ++i) {
        int64_t id = static_cast<int64_t>(NewVorletId(VorletClasses::Public));
        std::memcpy(entry, &id, sizeof id);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_blob(insert, 2, entry, sizeof entry, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && Exec(db, "COMMIT");
    return sqlite3_close(db) == SQLITE_OK && ok;
}
