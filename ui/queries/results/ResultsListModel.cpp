/*
 * Feeds Qt from the record vector that the tree view holds, without copying any rows. onResetModel
 * takes the row total and sets the handed-out count to zero; canFetchMore and fetchMore then raise
 * that count in portions until it reaches the total. The two classes call each other: the tree
 * view creates and resets the model, and the model asks the tree view for rows and cell texts.
 */
#include "ui/queries/results/ResultsListModel.h"

#include <QIcon>
#include <algorithm>
#include <limits>

#include "app/shell/ShellIcons.h"
#include "engine/objects/Pod.h"
#include "ui/queries/results/ResultsListTreeView.h"

QString FormatNameText(Pod* pod, uint16_t fileSubtype, uint16_t formatCode) {
    const std::string name = pod ? pod->GetFormatName(fileSubtype, formatCode) : std::string();
    if (!name.empty()) return QString::fromStdString(name);
    return QStringLiteral("Unknown Format(%1)").arg(formatCode);
}

ResultsListModel::ResultsListModel(ResultsListTreeView* view, std::vector<ResultColumn>* columns,
                                   int columnCount)
    : view(view), columns(columns), columnTotal(columnCount) {
    cellFont = QFont(QStringLiteral("Courier New"), 9);
}

int ResultsListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children. Only the rows handed
    // out so far are counted, not the total.
    return parent.isValid() ? 0 : populated;
}

int ResultsListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnTotal;
}

bool ResultsListModel::canFetchMore(const QModelIndex&) const {
    return populated < total;
}

void ResultsListModel::fetchMore(const QModelIndex&) {
    // With 2500 rows and portions of 1000, successive calls add 1000, 1000 and 500.
    const int n = std::min(total - populated, kPortion);
    if (n <= 0) return;
    // Qt expects inclusive first and last rows here, and the count must change between the begin
    // and end calls.
    beginInsertRows(QModelIndex(), populated, populated + n - 1);
    populated += n;
    endInsertRows();
    Q_EMIT numberPopulatedSignal(n);
}

void ResultsListModel::onResetModel() {
    beginResetModel();
    populated = 0;
    const std::vector<VorletRecord>* rows = view ? view->Rows() : nullptr;
    // A model row is an int: a longer list shows its first INT_MAX rows.
    const size_t size = rows ? rows->size() : 0;
    total = static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()));
    endResetModel();
}

QVariant ResultsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= total) return QVariant();
    switch (role) {
    case Qt::DisplayRole: return view ? view->CellText(index) : QString();
    case Qt::DecorationRole: {
        if (index.column() != 0) return QVariant();
        const VorletRecord* record = view ? view->RowAt(index.row()) : nullptr;
        if (!record) return QIcon(QStringLiteral(":/VorletBrowser/Resources/unknown.png"));
        return VorletRecordIcon(*record);
    }
    case Qt::FontRole: return cellFont;
    default: return QVariant();
    }
}

QVariant ResultsListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !columns || section < 0 ||
        static_cast<size_t>(section) >= columns->size())
        return QVariant();
    return QString::fromStdString((*columns)[static_cast<size_t>(section)].name);
}
