#pragma once
// The result-set viewer tests' world: a table of a few hundred rows in a pod, a tab stand-in
// the viewer's pane attaches to, and a fixed screen for placing viewers.

#include <QRect>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "FixtureTables.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "ui/database_dialogs/viewer/ViewerPlacement.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabasesHost.h"

namespace ViewerWorld {

using FixtureTables::Column;

// The columns of "Rows", in order.
enum : uint32_t { kId = 1, kWord = 2, kWhen = 3, kCount = 4, kText = 5 };
constexpr int kRows = 300;

inline std::vector<ColumnRecord> RowsColumns() {
    return {Column(kId, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(kWord, DataType::STRING, "Word"),
            Column(kWhen, DataType::DATETIME, "When"), Column(kCount, DataType::INTEGER, "Count"),
            Column(kText, DataType::STRING, "Text")};
}

// Row r: Word "w" + r % 7; When a day per row from 2020-01-01; Count r % 10; Text 4,000 "a"s
// in every tenth row, else "x" + r.
inline void RowsRow(uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
    cells->emplace_back(kId, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
    cells->emplace_back(kWord, Value::FromText("w" + std::to_string(r % 7), DataType::STRING));
    cells->emplace_back(kWhen, Value::FromInt64(1577836800000LL + static_cast<int64_t>(r) * 86400000LL, DataType::DATETIME));
    cells->emplace_back(kCount, Value::FromInt64(static_cast<int64_t>(r % 10), DataType::INTEGER));
    const std::string text = r % 10 == 0 ? std::string(4000, 'a') : "x" + std::to_string(r);
    cells->emplace_back(kText, Value::FromText(text, DataType::STRING));
}

// A tab stand-in: its 3D choice, no operations, no BrowserTab.
class TestHost : public DatabasesHost {
public:
    std::shared_ptr<Database::DBTable> OpenTable(uint64_t) override { return nullptr; }
    bool Is3DMatchAll() const override { return matchAll; }
    void DBTableInsertSlot(std::unique_ptr<TableInsertStats>) override {}
    void onUpdateTableList() override {}
    void BindPane(DBQueryTreeView&) override { ++bound; }
    BrowserTab* HostTab() override { return nullptr; }
    QStringList DataTypeNames() const override { return {QStringLiteral("CHAR")}; }

    bool matchAll = false;
    int bound = 0;
};

// A fixed screen for the viewers while it lives; area empty: no screen under the pointer.
class FixedScreen {
public:
    explicit FixedScreen(const QRect& area) {
        ViewerPlacement::SetScreenAreaLookup([area](const QPoint&) { return area; });
    }
    ~FixedScreen() { ViewerPlacement::SetScreenAreaLookup({}); }
    FixedScreen(const FixedScreen&) = delete;
    FixedScreen& operator=(const FixedScreen&) = delete;
};

// A child of parent listing keys 1..rows, whether its table has them or not.
inline std::unique_ptr<Database::DBResultSet> RowsOnly(Database::DBResultSet* parent, uint64_t rows) {
    std::vector<uint64_t> keys(rows);
    for (uint64_t i = 0; i < rows; ++i) keys[i] = i + 1;
    return std::make_unique<Database::DBResultSet>(parent, &keys, false);
}

}  // namespace ViewerWorld
