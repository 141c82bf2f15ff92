#pragma once
// The standard item delegate, with each cell's size hint remembered until its model changes.
// A tree view sizing its columns to their contents asks every cell of up to a hundred rows
// for its size, and asks again for the same cells when its header repaints and when it works
// out its scroll range; each answer lays the cell's text out anew. The remembered answer is
// the one the standard delegate gave for the same cell and the same view options, so widths
// and row heights stay exactly those of the standard delegate. GUI thread only.

#include <QFont>
#include <QSize>
#include <QStyledItemDelegate>
#include <cstdint>
#include <unordered_map>

class QAbstractItemModel;
class QStyle;

class CachedSizeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CachedSizeDelegate(QObject* parent = nullptr);

    // Forgets the remembered sizes whenever model's cells may have changed (reset, layout
    // or data change, rows or columns moved, removed or inserted before the last). The
    // delegate must serve only this model's views.
    void Watch(const QAbstractItemModel* model);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

public Q_SLOTS:
    void Forget();

private:
    // The view options a size depends on; another set forgets every size.
    struct Options {
        QFont font;
        QSize decorationSize;
        int decorationPosition = 0;
        int decorationAlignment = 0;
        int displayAlignment = 0;
        int features = 0;
        int textElideMode = 0;
        const QStyle* style = nullptr;
        bool operator==(const Options& o) const;
    };
    static Options OptionsOf(const QStyleOptionViewItem& option);

    // Past this many cells the sizes start over: only the rows near the visible ones are
    // ever sized, so a long scroll should not keep every row's size.
    static constexpr size_t kMaxCells = 8192;

    mutable Options options;
    mutable std::unordered_map<uint64_t, QSize> sizes;
};
