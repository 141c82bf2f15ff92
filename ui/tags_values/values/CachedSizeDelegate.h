#pragma once
// The standard item delegate, with its size hints remembered until the model changes. A tree
// view sizing its columns to their contents asks every cell of up to a hundred rows for its
// size, and asks again for the same cells when its header repaints and when it works out its
// scroll range; each answer lays the cell's text out anew. Many cells also look alike (a
// column of reference counts holds few distinct numbers). A size is remembered per cell and
// per look (the text, font, icon and layout options the style sizes from), and is always the
// one the standard delegate gave, so widths and row heights stay exactly its own. GUI thread
// only.

#include <QFont>
#include <QHash>
#include <QPair>
#include <QSize>
#include <QString>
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

    // For a model whose cells differ, within a column, only by their display text (every
    // other role the same for all of the column's cells): cells are then sized by column and
    // text, without making their full options first.
    void SetSizedByText(bool byText) { sizedByText = byText; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What a cell's size is made from once its data is in the options.
    struct Look {
        QString text;
        QFont font;
        qint64 icon = 0;
        QSize decorationSize;
        int features = 0;
        int decorationPosition = 0;
        int decorationAlignment = 0;
        int displayAlignment = 0;
        int direction = 0;
        const QWidget* widget = nullptr;
        const QStyle* style = nullptr;
        bool operator==(const Look& o) const;
    };

public Q_SLOTS:
    void Forget();

private:
    // The view options a cell's size depends on; another set forgets every cell's size.
    struct Options {
        QFont font;
        QSize decorationSize;
        int decorationPosition = 0;
        int decorationAlignment = 0;
        int displayAlignment = 0;
        int features = 0;
        int textElideMode = 0;
        const QStyle* style = nullptr;
        bool Matches(const QStyleOptionViewItem& option) const;
    };
    static Options OptionsOf(const QStyleOptionViewItem& option);
    void Clear() const;
    // QStyledItemDelegate::sizeHint, with the size of a look already sized remembered.
    QSize SizeOfLook(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // Past this many entries the sizes start over: only the rows near the visible ones are
    // ever sized, so a long scroll should not keep every row's size.
    static constexpr int kMaxEntries = 8192;

    mutable Options options;
    mutable std::unordered_map<uint64_t, QSize> sizes;
    mutable QHash<Look, QSize> looks;
    bool sizedByText = false;
    mutable QHash<QPair<int, QString>, QSize> textSizes;
};

uint qHash(const CachedSizeDelegate::Look& look, uint seed = 0);
