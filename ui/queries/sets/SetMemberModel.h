#pragma once
// The model behind a set member list: the view's rows handed out 1000 at a time as the
// view scrolls, four columns (ID, type, subtype, name). Owns no rows. GUI thread only.

#include <QAbstractTableModel>
#include <QFont>
#include <memory>

#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/Value.h"

class SetMemberTreeView;

// One member of a set: its record and its name (null when it has none).
struct SetMemberRow {
    VorletRecord record;
    std::unique_ptr<Value> name;
};

class SetMemberModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPortion = 1000;

    // The view is borrowed and outlives the model.
    explicit SetMemberModel(SetMemberTreeView* view);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;

Q_SIGNALS:
    void numberPopulatedSignal(int number);

public Q_SLOTS:
    void onResetModel();
    void onClearModel();

private:
    SetMemberTreeView* view;
    int fetched = 0;
    int total = 0;
    int columns = 4;
    QFont cellFont;
};
