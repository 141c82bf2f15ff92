#pragma once
// The table model of a values list: the rows are the view's values, in its order, made
// visible 1000 at a time as the view asks for more. Column 0 the reference count, column 1
// the value's text. Within a column the cells differ only by their display text (the view
// sizes its cells by it). GUI thread only.

#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <QStringList>
#include <cstdint>

#include "engine/values/Value.h"

class ValuesTreeView;

class TagValuesListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr uint32_t kFetchRows = 1000;

    TagValuesListModel(ValuesTreeView* view, const QStringList& headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    void numberPopulatedSignal(int number);

public Q_SLOTS:
    // Starts again from no visible rows over the view's current values.
    void onResetModel();

public:
    // onResetModel in two steps, for a view that changes its list in between: from the
    // first the model shows no rows and reads no value.
    void BeginReset();
    void EndReset();

private:
    ValuesTreeView* view;
    QStringList headers;
    uint32_t loaded = 0;
    uint32_t total = 0;
    uint32_t columns;
    bool fetching = false;
    // Made once: a new icon or font per cell reads and decodes the image, or resolves the
    // font, again for every row painted.
    const QIcon rowIcon{QStringLiteral(":/VorletBrowser/Resources/icon_green.bmp")};
    const QFont rowFont{QStringLiteral("Courier New"), 9};
};

// The user role of a row holds its Value*.
Q_DECLARE_METATYPE(Value*)
