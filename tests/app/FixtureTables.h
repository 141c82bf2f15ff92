#pragma once
// Tables for the UI tests of the database folders: a memory pod holding the small table
// "Fixture" and tables of N generated rows, filled through DBTable::InsertRows as a load
// fills them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowBatch.h"
#include "engine/database/RowInsertContext.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"

namespace FixtureTables {

inline ColumnRecord Column(uint32_t number, DataType type, const std::string& name, uint8_t constraints = 0) {
    const ColumnId id = number | (uint64_t{static_cast<uint8_t>(type)} << 32) | (uint64_t{constraints} << 40);
    return ColumnRecord(id, name);
}

// The columns of "Fixture", in order.
enum : uint32_t { kId = 1, kCity = 2, kTags = 3, kWhen = 4, kAmount = 5, kRatio = 6 };
constexpr int kFixtureRows = 20;

inline std::vector<ColumnRecord> FixtureColumns() {
    return {Column(kId, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
            Column(kCity, DataType::STRING, "City"),
            Column(kTags, DataType::STRING, "Tags"),
            Column(kWhen, DataType::DATETIME, "When"),
            Column(kAmount, DataType::CURRENCY, "Amount"),
            Column(kRatio, DataType::DOUBLE, "Ratio")};
}

// A memory pod with the table factory registered; null when it does not open.
inline std::unique_ptr<Pod> MemoryPod(uint64_t blocks = 200000) {
    Database::DBTable::Register();
    PodDescription d;
    d.kind = PodStorageKinds::Memory;
    d.blockCount = blocks;
    auto pod = std::make_unique<Pod>(d, 0, 0, 1, nullptr, nullptr);
    if (!pod->Open()) return nullptr;
    return pod;
}

// Cells of one row: (column, value); the row keeps the values alive until the insert.
using RowMaker = std::function<void(uint64_t row, std::vector<std::pair<int32_t, Value>>* cells)>;

// A new stored table of rows 1..rows made by makeRow, inserted in batches of 10,000; empty
// when the table could not be made or a row was refused. A Large table's column blocks can
// leave memory once written (DBTable::FlushAndRelease).
inline std::shared_ptr<Database::DBTable> MakeTable(Pod& pod, const std::string& name,
                                                     const std::vector<ColumnRecord>& columns, uint64_t rows,
                                                     const RowMaker& makeRow,
                                                     Database::TableSizeClass sizeClass = Database::TableSizeClasses::Small) {
    Database::DBTable::Register();
    auto table = std::dynamic_pointer_cast<Database::DBTable>(pod.CreateDBTable(name, columns, sizeClass, nullptr));
    if (!table) return nullptr;
    RowInsertContext context;
    for (uint64_t first = 1; first <= rows; first += 10000) {
        const uint64_t last = std::min(rows, first + 9999);
        std::vector<std::vector<std::pair<int32_t, Value>>> cells(last - first + 1);
        Database::RowBatch batch;
        for (uint64_t row = first; row <= last; ++row) {
            auto& rowCells = cells[row - first];
            makeRow(row, &rowCells);
            for (auto& cell : rowCells) batch.Add(cell.first, &cell.second);
            batch.EndRow();
        }
        std::vector<uint64_t> keys;
        if (table->InsertRows(batch, &context, &keys) != batch.RowCount()) return nullptr;
    }
    return table;
}

// Row r of "Fixture": one of five cities; Tags with r % 4 values (none for r % 4 == 0);
// When a day per row from 2020-01-01; Amount r × 1.25; Ratio r / 8; every fifth row has
// no City.
inline void FixtureRow(uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
    static const char* const kCities[] = {"Oslo", "Lima", "Rome", "Kyiv", "Doha"};
    cells->emplace_back(kId, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
    if (r % 5 != 0) cells->emplace_back(kCity, Value::FromText(kCities[r % 5], DataType::STRING));
    for (uint64_t t = 0; t < r % 4; ++t)
        cells->emplace_back(kTags, Value::FromText("tag" + std::to_string(t), DataType::STRING));
    cells->emplace_back(kWhen, Value::FromInt64(1577836800000LL + static_cast<int64_t>(r) * 86400000LL,
                                                DataType::DATETIME));
    cells->emplace_back(kAmount, Value::FromInt64(static_cast<int64_t>(r) * 125, DataType::CURRENCY));
    cells->emplace_back(kRatio, Value::FromDouble(static_cast<double>(r) / 8.0, DataType::DOUBLE));
}

inline std::shared_ptr<Database::DBTable> MakeFixture(Pod& pod) {
    return MakeTable(pod, "Fixture", FixtureColumns(), kFixtureRows, FixtureRow);
}

// Every row and column of the table, in key order (a select-all query).
inline std::unique_ptr<Database::DBResultSet> SelectAll(const std::shared_ptr<Database::DBTable>& table) {
    if (!table) return nullptr;
    DBQuery query(nullptr, 0, {}, 0);
    query.SetName(table->Name(), true);
    return table->CreateResultSet(&query);
}

}  // namespace FixtureTables
