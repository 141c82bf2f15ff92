#pragma once
// Stored tables made from cell maps (row key -> values; none is a null cell, several a
// multi-valued cell), result sets over chosen rows of them, and readers of what a set
// shows: the ground the join and pivot tests stand on.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/database/FilledTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"

namespace joinpivot {

using Cells = std::map<uint64_t, std::vector<Value>>;

struct ColumnData {
    ColumnRecord record;
    Cells cells;
};

inline Value Int(int64_t n) { return Value::FromInt64(n, DataType::INTEGER); }
inline Value Text(const std::string& s) { return Value::FromText(s, DataType::STRING); }
inline Value Real(double x) { return Value::FromDouble(x, DataType::DOUBLE); }
inline Value Cents(int64_t n) { return Value::FromInt64(n, DataType::CURRENCY); }

// One text per value that keeps every bit that matters for equality.
inline std::string Canonical(const Value& v) {
    char text[40];
    switch (v.Type()) {
        case DataType::STRING: return "s:" + v.Text();
        case DataType::DOUBLE:
            std::snprintf(text, sizeof text, "d:%.17g", v.ToDouble());
            return text;
        default: return "i:" + std::to_string(v.ToInt64());
    }
}

// Values with the rows they carry (sorted), by canonical text: the unmatched lists of a join.
inline std::map<std::string, std::vector<uint64_t>> ByValue(const std::vector<std::unique_ptr<Value>>& values) {
    std::map<std::string, std::vector<uint64_t>> out;
    for (const auto& v : values) {
        std::vector<uint64_t> keys = v->Keys();
        std::sort(keys.begin(), keys.end());
        out[Canonical(*v)] = keys;
    }
    return out;
}

class JoinPivotTest : public StoredPodTest {
protected:
    // A stored table holding rows 1..rowCount and the cells, and a set over it that shows
    // every column and holds rows, in that order.
    std::shared_ptr<Database::DBResultSet> MakeSet(const std::string& name, const std::vector<ColumnData>& columns,
                                                   uint64_t rowCount, const std::vector<uint64_t>& rows) {
        std::vector<ColumnRecord> records;
        for (const ColumnData& c : columns) records.push_back(c.record);
        auto table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable(name, records, Database::TableSizeClasses::Small, nullptr));
        EXPECT_TRUE(table);
        if (!table) return nullptr;
        for (uint64_t k = 1; k <= rowCount; ++k) EXPECT_TRUE(table->AddKey(k));
        for (const ColumnData& c : columns) {
            TagColumn* column = table->FindColumn(c.record.number);
            bool multi = false;
            for (const auto& [key, values] : c.cells) {
                multi = multi || values.size() > 1;
                for (const Value& cell : values) {
                    Value v = cell;
                    v.MutableKeys() = {key};
                    EXPECT_TRUE(column->AddValue(&v, false, true)) << name << " " << c.record.Name() << " " << key;
                }
            }
            if (multi) table->SetColumnMultiValued(static_cast<int32_t>(c.record.number));
        }
        auto root = std::make_unique<Database::DBResultSet>(std::vector<uint32_t>{}, table);
        for (const ColumnData& c : columns) EXPECT_TRUE(root->AddTableColumn(static_cast<int>(c.record.number)));
        auto set = std::make_shared<Database::DBResultSet>(root.get(), &rows, false);
        set->SetPod(pod.get());
        roots_.push_back(std::move(root));
        return set;
    }

    static std::vector<uint64_t> Rows(uint64_t first, uint64_t last) {
        std::vector<uint64_t> out;
        for (uint64_t k = first; k <= last; ++k) out.push_back(k);
        return out;
    }

    // The canonical texts of a cell.
    static std::set<std::string> CellTexts(const Database::DBResultSet& set, int number, uint64_t key) {
        std::vector<std::unique_ptr<Value>> values;
        set.GetValuesForKey(number, key, &values);
        std::set<std::string> out;
        for (const auto& v : values) out.insert(Canonical(*v));
        return out;
    }

    static std::vector<std::string> ColumnNames(const Database::DBResultSet& set) {
        std::vector<std::string> out;
        for (const ColumnRecord& r : set.ColumnRecords()) out.push_back(r.Name());
        return out;
    }

    // Values with their rows in the set, each key list sorted, as the browser hands them on.
    static std::vector<std::unique_ptr<Value>> ValuesWithRows(const Database::DBResultSet& set, int number) {
        std::vector<std::unique_ptr<Value>> out;
        set.GetColumnValues(number, &out, true);
        for (auto& v : out) std::sort(v->MutableKeys().begin(), v->MutableKeys().end());
        return out;
    }

    void TearDown() override { roots_.clear(); }

private:
    // The parents of the sets handed out; a set needs its parent while it lives.
    std::vector<std::unique_ptr<Database::DBResultSet>> roots_;
};

}  // namespace joinpivot
