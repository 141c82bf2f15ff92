#pragma once
// The model behind a results list: the caller's rows (VorletRecords) and columns, handed to
// the view in portions of 1000 as it scrolls. It owns no rows and builds every cell's text
// only when the view asks (the view keeps the texts that needed a pod lookup). GUI thread
// only.

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class Pod;
class ResultsListTreeView;

// One column choice of a results list.
struct ResultColumn {
    // What a column shows; any other key is a 64-bit tag id (tag number in the low half).
    enum Key : uint64_t { Id = 1, Type = 2, Subtype = 3, Miscellaneous = 4, Tags = 5, Blocks = 6 };

    std::string name;  // the header text (UTF-8)
    bool shown = true;
    uint64_t key = Id;
};

// The pod's name of that format of the file subtype, else "Unknown Format(<code>)".
QString FormatNameText(Pod* pod, uint16_t fileSubtype, uint16_t formatCode);

class ResultsListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPortion = 1000;

    // Neither the view nor the columns are owned; both outlive the model.
    ResultsListModel(ResultsListTreeView* view, std::vector<ResultColumn>* columns, int columnCount);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;

    int Populated() const { return populated; }
    int Total() const { return total; }

Q_SIGNALS:
    void numberPopulatedSignal(int number);

public Q_SLOTS:
    // Starts over with the rows the view holds now: nothing handed out yet.
    void onResetModel();

private:
    ResultsListTreeView* view;
    std::vector<ResultColumn>* columns;
    int populated = 0;
    int total = 0;
    int columnTotal;
    QFont cellFont;
};
