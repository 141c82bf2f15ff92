#pragma once
// The table model behind a result pane. It copies no data: every cell text, alignment and
// colour is read from the result set when the view asks. Large sets (25,000 rows or more)
// are handed to the view 1000 rows at a time. GUI thread only.

#include <QAbstractTableModel>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"

class DBQueryTreeView;
namespace Database {
class DBResultSet;
class DBTable;
}  // namespace Database

class DatabaseQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr uint64_t kFetchStep = 1000;
    static constexpr uint64_t kIncrementalFrom = 25000;

    // view: whose highlight rules colour the cells and whose delegates edit them (may be
    // null); table is kept alive as long as the model lives.
    DatabaseQueryModel(DBQueryTreeView* view, std::shared_ptr<Database::DBTable> table, QObject* parent = nullptr);
    ~DatabaseQueryModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;

    // Cells are coloured by the view's rules only while this is on.
    void SetHighlightEnabled(bool on) { highlightEnabled = on; }
    bool HighlightEnabled() const { return highlightEnabled; }
    uint64_t TotalRows() const { return totalRows; }
    Database::DBResultSet* ResultSet() const { return resultSet; }

    // The number of values of one cell, read in full (a cell may hold more than 65,535).
    static uint32_t CellValueCount(const Database::DBResultSet& set, int number, uint32_t row);

public Q_SLOTS:
    void onResetModel(const std::vector<ColumnRecord>& columns, Database::DBResultSet* pResultSet = nullptr);
    void onClearModel();

Q_SIGNALS:
    void numberPopulatedSignal(int number);

private:
    // The cells of one column over a window of rows: a paint asks for every role of each
    // visible cell, and a lookup per cell in the engine costs far more than one read of
    // the window's rows together.
    struct CellWindow {
        uint32_t first = 0;
        uint32_t count = 0;  // 0: nothing held
        std::vector<QString> texts;
        std::vector<std::unique_ptr<Value>> values;
    };
    static constexpr uint32_t kWindowRows = 64;
    static bool Holds(const CellWindow& window, uint32_t row) {
        return row >= window.first && row - window.first < window.count;
    }
    // The window of the column at position holding row, read when the row lies outside the
    // one held. Windows live until the event loop next turns (or a reset), so a paint reads
    // each cell once and a change made between paints is seen by the next.
    const CellWindow& WindowOf(int position, int number, uint32_t row) const;
    void FillWindow(CellWindow* window, int number, uint32_t first) const;
    void DropWindows() const;

    void BuildHeaderLabels();
    QString BuildTooltip(int position) const;
    QVariant HighlightBrush(int position, int number, uint32_t row, bool background) const;

    DBQueryTreeView* view;
    uint64_t fetchedRows = 0;
    uint64_t totalRows = 0;
    int32_t columnCountValue = 0;
    bool incremental = true;
    std::vector<ColumnRecord> columnRecords;
    QStringList headerLabels;
    Database::DBResultSet* resultSet = nullptr;
    std::shared_ptr<Database::DBTable> table;
    bool highlightEnabled = false;
    mutable std::map<int32_t, QString> tooltipCache;
    std::vector<int> alignments;  // per column position, from the last reset
    QFont cellFont;
    mutable std::vector<CellWindow> windows;  // per column position
    mutable bool dropQueued = false;
};
