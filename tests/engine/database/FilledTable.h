#pragma once
// Stored tables with rows for the deletion and check tests, filled through the columns and
// the key list directly, and a reader of everything a table holds.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"

inline std::shared_ptr<Database::DBTable> OpenTable(Pod& pod, VorletID id) {
    return std::dynamic_pointer_cast<Database::DBTable>(pod.GetDBTable(id, true));
}

inline VorletID KeyListIdOf(Pod& pod, VorletID table) {
    std::vector<VorletRecord> members;
    pod.GetSetRecords(table, members);
    for (const VorletRecord& r : members) {
        if (r.type == VorletTypes::Set && r.subtype == SetSubtypes::KeyList) return r.id;
    }
    return 0;
}

inline std::unique_ptr<Vorlet::KeyListVorlet> OpenKeyList(Pod& pod, VorletID table) {
    std::unique_ptr<Vorlet::Vorlet> handle = pod.GetVorlet(KeyListIdOf(pod, table), 0, 0);
    auto* keys = dynamic_cast<Vorlet::KeyListVorlet*>(handle.get());
    if (!keys) return nullptr;
    handle.release();
    return std::unique_ptr<Vorlet::KeyListVorlet>(keys);
}

// Column 1 INTEGER: the key; column 2 STRING: one of seven words (shared by many rows);
// column 3 INTEGER: key % 3, empty for every third row.
inline std::optional<Value> CellOf(uint32_t column, uint64_t key) {
    switch (column) {
    case 1: return Value::FromInt64(static_cast<int64_t>(key), DataType::INTEGER);
    case 2: return Value::FromText("word" + std::to_string(key % 7), DataType::STRING);
    case 3:
        if (key % 3 == 0) return std::nullopt;
        return Value::FromInt64(static_cast<int64_t>(key % 3), DataType::INTEGER);
    default: return std::nullopt;
    }
}

inline std::vector<ColumnRecord> ThreeColumns() {
    return {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Word"),
            Column(3, DataType::INTEGER, "Rest")};
}

inline bool SetCell(Database::DBTable& table, uint32_t column, uint64_t key) {
    std::optional<Value> v = CellOf(column, key);
    if (!v) return true;
    v->MutableKeys() = {key};
    TagColumn* c = table.FindColumn(column);
    return c && c->AddValue(&*v, false, true);
}

// A stored table with rows 1..rows, every cell set; the key list leaves out `unlisted`.
// The table is closed again, so the next GetDBTable reads it from the pod.
inline VorletID MakeFilledTable(Pod& pod, const std::string& name, uint64_t rows,
                                const std::set<uint64_t>& unlisted = {}) {
    VorletID id = 0;
    {
        auto table = std::dynamic_pointer_cast<Database::DBTable>(
            pod.CreateDBTable(name, ThreeColumns(), Database::TableSizeClasses::Small, nullptr));
        EXPECT_TRUE(table);
        if (!table) return 0;
        id = table->TableObjectId();
        for (uint64_t key = 1; key <= rows; ++key) {
            for (uint32_t c = 1; c <= 3; ++c) EXPECT_TRUE(SetCell(*table, c, key)) << key << "/" << c;
        }
        pod.RemoveOpenTable(id);
    }
    std::unique_ptr<Vorlet::KeyListVorlet> keys = OpenKeyList(pod, id);
    EXPECT_TRUE(keys);
    if (!keys) return 0;
    std::vector<uint64_t> listed;
    for (uint64_t key = 1; key <= rows; ++key) {
        if (!unlisted.count(key)) listed.push_back(key);
    }
    EXPECT_EQ(keys->AddMembers(listed), listed.size());
    keys->FlushBlocks(false, false);
    return id;
}

// Everything a table holds in its loaded columns: the row keys (sorted), each row's cell
// texts, and each column's stored values with their reference counts.
struct TableContents {
    std::vector<uint64_t> rows;
    std::map<std::pair<uint32_t, uint64_t>, std::string> cells;
    std::map<uint32_t, std::multiset<std::pair<std::string, uint32_t>>> values;
    std::map<uint32_t, uint32_t> links;

    bool operator==(const TableContents& o) const {
        return rows == o.rows && cells == o.cells && values == o.values && links == o.links;
    }
};

inline TableContents ReadContents(Database::DBTable& table) {
    TableContents out;
    table.GetRowKeys(out.rows);
    std::sort(out.rows.begin(), out.rows.end());
    for (uint32_t n : table.ColumnOrder()) {
        TagColumn* c = table.FindColumn(n);
        if (!c) continue;
        for (uint64_t key : out.rows) {
            if (std::unique_ptr<Value> v = table.GetRowValue(n, key)) out.cells[{n, key}] = v->ToText(nullptr);
        }
        std::vector<std::unique_ptr<Value>> values;
        c->Values()->GetValues(values, nullptr);
        auto& stored = out.values[n];
        for (const auto& v : values) stored.insert({v->ToText(nullptr), v->RefCount()});
        out.links[n] = c->Links()->LinkCount();
    }
    return out;
}

// What a table of rows 1..rows holds once the given keys are gone.
inline TableContents ExpectedContents(uint64_t rows, const std::set<uint64_t>& gone) {
    TableContents out;
    std::map<uint32_t, std::map<std::string, uint32_t>> refs;
    for (uint64_t key = 1; key <= rows; ++key) {
        if (gone.count(key)) continue;
        out.rows.push_back(key);
        for (uint32_t c = 1; c <= 3; ++c) {
            std::optional<Value> v = CellOf(c, key);
            if (!v) continue;
            out.cells[{c, key}] = v->ToText(nullptr);
            ++refs[c][v->ToText(nullptr)];
            ++out.links[c];
        }
    }
    for (uint32_t c = 1; c <= 3; ++c) {
        out.links[c] += 0;  // a column with no link left still has its entry
        out.values[c];
        for (const auto& [text, count] : refs[c]) out.values[c].insert({text, count});
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const TableContents& c) {
    os << c.rows.size() << " rows, " << c.cells.size() << " cells;";
    for (const auto& [n, vs] : c.values) os << " column " << n << ": " << vs.size() << " values";
    return os;
}

// A FILE pod that a test can close and open again.
class StoredPodTest : public ::testing::Test {
protected:
    void SetUp() override {
        d = DescribePod(PodStorageKinds::File, dir);
        pod = OpenPod(d);
        ASSERT_TRUE(pod);
    }
    void Reopen() {
        pod.reset();
        pod = OpenPod(d);
        ASSERT_TRUE(pod);
    }
    TempFolder dir;
    PodDescription d;
    std::unique_ptr<Pod> pod;
};
