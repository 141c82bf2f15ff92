/*
 * Answers size requests for item view cells from three caches, so that the style's text layout
 * runs only for what has not been sized yet. sizeHint looks first by cell position, then, for
 * models sized by text, by column and text; SizeOfLook looks last, by everything the style sizes
 * from. Watch ties the caches to a model's change signals, and a change in the view's options
 * empties them too. The caches are mutable because sizeHint is const.
 */
#include "ui/tags_values/values/CachedSizeDelegate.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QStyle>
#include <QWidget>

CachedSizeDelegate::CachedSizeDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CachedSizeDelegate::Watch(const QAbstractItemModel* model) {
    // Sizes are keyed by position alone, so those of an earlier model would be taken for this
    // one's.
    Forget();
    if (!model) return;
    // Forgetting on both sides of a reset drops sizes that were asked for while it was under way.
    for (auto signal : {&QAbstractItemModel::modelAboutToBeReset, &QAbstractItemModel::modelReset})
        connect(model, signal, this, &CachedSizeDelegate::Forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CachedSizeDelegate::Forget);
    connect(model, &QAbstractItemModel::dataChanged, this, &CachedSizeDelegate::Forget);
    for (auto signal : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::columnsInserted,
                        &QAbstractItemModel::columnsRemoved})
        connect(model, signal, this, &CachedSizeDelegate::Forget);
    for (auto signal : {&QAbstractItemModel::rowsMoved, &QAbstractItemModel::columnsMoved})
        connect(model, signal, this, &CachedSizeDelegate::Forget);
    // Rows added at the end leave every earlier row where it was; rows at or past the first
    // inserted one are others now.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first) {
        // Here first counts among the children of parent and says nothing about the top-level rows
        // in the keys, so everything is dropped.
        if (parent.isValid()) {
            Forget();
            return;
        }
        for (auto it = sizes.begin(); it != sizes.end();) {
            // The row sits above the low 16 bits of the key. With first = 3, key 131073 (row 2,
            // column 1) stays and key 196608 (row 3, column 0) goes. looks and textSizes hold no
            // row numbers, so they are left alone.
            if ((it->first >> 16) >= static_cast<uint64_t>(first)) it = sizes.erase(it);
            else ++it;
        }
    });
}

void CachedSizeDelegate::Forget() { Clear(); }

// Const so that sizeHint can call it. It leaves options as they are; sizeHint sets them right
// after clearing on a mismatch.
void CachedSizeDelegate::Clear() const {
    sizes.clear();
    looks.clear();
    textSizes.clear();
}

// The text and font come last, so that looks differing in a plain number are told apart before the
// costlier compares.
bool CachedSizeDelegate::Look::operator==(const Look& o) const {
    return icon == o.icon && decorationSize == o.decorationSize && features == o.features &&
           decorationPosition == o.decorationPosition && decorationAlignment == o.decorationAlignment &&
           displayAlignment == o.displayAlignment && direction == o.direction && widget == o.widget &&
           style == o.style && text == o.text && font == o.font;
}

// Hashes only some of the fields operator== compares. Equal looks still hash equally, and looks
// that differ in the font alone, say, share a hash and are separated by operator==.
uint qHash(const CachedSizeDelegate::Look& look, uint seed) {
    return qHash(look.text, seed) ^ qHash(look.icon) ^ static_cast<uint>(look.features) ^
           (static_cast<uint>(look.decorationSize.width()) << 8);
}

// Must compare the same fields that OptionsOf copies: one missing here would let a change in it go
// unnoticed.
bool CachedSizeDelegate::Options::Matches(const QStyleOptionViewItem& option) const {
    // Compared in place: a copy of the font per call costs more than the compare.
    return decorationSize == option.decorationSize && decorationPosition == option.decorationPosition &&
           decorationAlignment == static_cast<int>(option.decorationAlignment) &&
           displayAlignment == static_cast<int>(option.displayAlignment) &&
           features == static_cast<int>(option.features) && textElideMode == option.textElideMode &&
           style == (option.widget ? option.widget->style() : nullptr) && font == option.font;
}

CachedSizeDelegate::Options CachedSizeDelegate::OptionsOf(const QStyleOptionViewItem& option) {
    Options o;
    o.font = option.font;
    o.decorationSize = option.decorationSize;
    o.decorationPosition = option.decorationPosition;
    o.decorationAlignment = static_cast<int>(option.decorationAlignment);
    o.displayAlignment = static_cast<int>(option.displayAlignment);
    o.features = static_cast<int>(option.features);
    o.textElideMode = option.textElideMode;
    o.style = option.widget ? option.widget->style() : nullptr;
    return o;
}

// Cells without a usable key go to the standard delegate: child cells, whose row numbers repeat
// under each parent, and columns past 65535, which would spill into the row's bits.
QSize CachedSizeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A wrapped text's size depends on the width it is given, which the views vary.
    if ((option.features & QStyleOptionViewItem::WrapText) || !index.isValid() || index.parent().isValid() ||
        index.row() < 0 || index.column() < 0 || index.column() > 0xFFFF)
        return QStyledItemDelegate::sizeHint(option, index);
    if (!options.Matches(option)) {
        Clear();
        options = OptionsOf(option);
    }
    // Row 3, column 2 gives 3 * 65536 + 2 = 196610.
    const uint64_t key = (static_cast<uint64_t>(index.row()) << 16) | static_cast<uint64_t>(index.column());
    const auto found = sizes.find(key);
    if (found != sizes.end()) return found->second;
    QSize size;
    if (sizedByText) {
        const QPair<int, QString> look(index.column(), index.data(Qt::DisplayRole).toString());
        const auto same = textSizes.constFind(look);
        if (same != textSizes.constEnd()) {
            size = *same;
        } else {
            size = SizeOfLook(option, index);
            // At 8192 entries the whole cache is dropped, not just the oldest ones; size is a
            // local copy and survives that.
            if (textSizes.size() >= kMaxEntries) textSizes.clear();
            textSizes.insert(look, size);
        }
    } else {
        size = SizeOfLook(option, index);
    }
    if (sizes.size() >= static_cast<size_t>(kMaxEntries)) sizes.clear();
    sizes.emplace(key, size);
    return size;
}

QSize CachedSizeDelegate::SizeOfLook(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The steps of QStyledItemDelegate::sizeHint, the style's sizing remembered per look.
    const QVariant given = index.data(Qt::SizeHintRole);
    // A size set by the model wins over the style's. It is not stored by look, since another cell
    // with the same look may be given a different one.
    if (given.isValid()) return qvariant_cast<QSize>(given);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    Look look;
    look.text = cell.text;
    look.font = cell.font;
    look.icon = cell.icon.cacheKey();
    look.decorationSize = cell.decorationSize;
    look.features = static_cast<int>(cell.features);
    look.decorationPosition = cell.decorationPosition;
    look.decorationAlignment = static_cast<int>(cell.decorationAlignment);
    look.displayAlignment = static_cast<int>(cell.displayAlignment);
    look.direction = cell.direction;
    look.widget = cell.widget;
    look.style = style;
    const auto found = looks.constFind(look);
    if (found != looks.constEnd()) return *found;
    const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), cell.widget);
    if (looks.size() >= kMaxEntries) looks.clear();
    looks.insert(look, size);
    return size;
}
