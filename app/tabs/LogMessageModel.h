#pragma once
// The message table of one log: column 0 the row number, the others the view's cached
// message texts, fetched in batches of 100 rows as the view scrolls. Logs are not read yet,
// so a loaded log has two columns and no rows.

#include <QAbstractTableModel>
#include <cstdint>

class LogMessageTreeView;

class LogMessageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // owner (borrowed) holds the message-text cache; it outlives the model.
    explicit LogMessageModel(LogMessageTreeView* owner);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    void numberPopulatedSignal(int number);

public Q_SLOTS:
    // No rows; the columns stay.
    void onResetModel();
    // No rows and no columns.
    void onClearModel();

private:
    static constexpr uint64_t kBatchRows = 100;

    LogMessageTreeView* owner;
    uint64_t fetched = 0;
    uint64_t total = 0;
    uint64_t columns = 2;
};
