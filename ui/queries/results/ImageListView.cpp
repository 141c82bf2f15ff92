/*
 * Feeds pictures to a Qt list view in portions and makes their thumbnails on demand. SetImages
 * stores the rows and icon size, empties the cache and resets the model. The view then pulls rows
 * through canFetchMore and fetchMore and asks data() about them, which calls back for names and
 * thumbnails. Model and view share the borrowed row vector, where a model row number is the index
 * of its record. The cache is a list in order of use plus an index by ID, and the two must change
 * together.
 */
#include "ui/queries/results/ImageListView.h"

#include <QItemSelectionModel>
#include <QTransform>
#include <algorithm>

#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/VorletContent.h"

namespace {

// The first factor is widened so that the product is computed in 64 bits. A 200 by 150 thumbnail
// at 32 bits counts as 200 * 150 * 4 = 120,000 bytes.
int64_t PixmapBytes(const QPixmap& pixmap) {
    return int64_t{pixmap.width()} * pixmap.height() * std::max(1, pixmap.depth() / 8);
}

}  // namespace

ImageListModel::ImageListModel(ImageListView* view) : QAbstractListModel(view), view(view) {}

int ImageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : populated;
}

QVariant ImageListModel::data(const QModelIndex& index, int role) const {
    const std::vector<VorletRecord>* rows = view->Rows();
    // The vector belongs to the caller, so its present size is tested as well as the count taken
    // at the last reset.
    if (!index.isValid() || index.row() < 0 || index.row() >= total || !rows ||
        static_cast<size_t>(index.row()) >= rows->size())
        return QVariant();
    const VorletRecord& row = (*rows)[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return view->NameOf(row);
    case Qt::DecorationRole:
        // The QVariant holds its own QPixmap, so a later eviction does not affect what the view
        // received.
        if (QPixmap* thumbnail = view->GetThumbnail(row)) return *thumbnail;
        return QVariant();
    case Qt::TextAlignmentRole:
        return int{Qt::AlignHCenter | Qt::AlignBottom};
    case Qt::ForegroundRole:
        return QColor(Qt::white);
    case Qt::SizeHintRole:
        return view->IconSize();
    default:
        return QVariant();
    }
}

bool ImageListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && populated < total;
}

// With 250 rows, successive calls add 100, 100 and 50. The count must change between the begin and
// end calls, which announce the new row numbers to the view.
void ImageListModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    const int n = std::min(total - populated, kPortion);
    if (n <= 0) return;
    beginInsertRows(QModelIndex(), populated, populated + n - 1);
    populated += n;
    endInsertRows();
    Q_EMIT numberPopulatedSignal(n);
}

void ImageListModel::onResetModel() {
    beginResetModel();
    populated = 0;
    const std::vector<VorletRecord>* rows = view->Rows();
    total = rows ? static_cast<int>(std::min<size_t>(rows->size(), static_cast<size_t>(INT32_MAX))) : 0;
    endResetModel();
}

ImageListView::ImageListView(QWidget* parent) : QListView(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("ImageListView"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("ImageListView"));
    setToolTip(QStringLiteral("View of the images selected"));
    QMetaObject::connectSlotsByName(this);
}

ImageListView::~ImageListView() = default;

void ImageListView::SetImages(Pod* newPod, std::vector<VorletRecord>* newRows, int width, int height) {
    rows = newRows;
    iconWidth = width;
    iconHeight = height;
    if (!modelMade) {
        pod = newPod;
        nameColumn = pod ? ColumnNumberOf(pod->GetTagDefinition(Vorlet::kNameTagNumber)) : 0;
        model = new ImageListModel(this);
        setModel(model);
        modelMade = true;
    }
    // Entries are found by ID alone, so after a size change a surviving cache would serve
    // thumbnails of the old size. The reset follows because it reads the new rows.
    ClearCache();
    model->onResetModel();
}

QString ImageListView::NameOf(const VorletRecord& row) const {
    std::unique_ptr<Value> name = pod && nameColumn != 0 ? pod->GetTagValue(row.id, nameColumn) : nullptr;
    return name ? QString::fromStdString(name->ToText(nullptr)) : QStringLiteral("<No Name>");
}

QPixmap* ImageListView::GetThumbnail(const VorletRecord& row) {
    const auto found = cacheIndex.find(row.id);
    if (found != cacheIndex.end()) {
        // splice moves the node without copying it, so the iterator kept in cacheIndex stays
        // valid.
        cache.splice(cache.begin(), cache, found->second);
        return &found->second->pixmap;
    }
    if (!pod) return nullptr;
    std::unique_ptr<Vorlet::Vorlet> vorlet = pod->GetVorlet(row.id, 0, 0);
    if (!vorlet) return nullptr;
    const ObjectTableEntry entry = vorlet->Entry();
    if (entry.type != VorletTypes::File || entry.subtype != FileSubtypes::Image) return nullptr;
    QByteArray bytes;
    bool svg = false;
    if (!VorletContent::ReadPictureBytes(*vorlet, &bytes, &svg)) return nullptr;
    vorlet.reset();
    QImage image;
    if (VorletContent::LoadImage(bytes, svg, &image) != VorletContent::PictureResult::Loaded) return nullptr;
    // The fast first step bounds the cost of the smooth one.
    image = image.scaled(400, 300, Qt::KeepAspectRatio, Qt::FastTransformation)
                .scaled(iconWidth, iconHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.isNull()) return nullptr;
    cache.push_front({row.id, QPixmap::fromImage(image)});
    cacheIndex.emplace(row.id, cache.begin());
    cachedBytes += PixmapBytes(cache.front().pixmap);
    Evict();
    return &cache.front().pixmap;
}

// Removes from the least recently used end. As the front entry survives, GetThumbnail can return
// its address after this call. Size and ID are read before pop_back destroys the entry.
void ImageListView::Evict() {
    // The newest thumbnail stays even when it alone is over the bound.
    while (cachedBytes > cacheLimit && cache.size() > 1) {
        cachedBytes -= PixmapBytes(cache.back().pixmap);
        cacheIndex.erase(cache.back().id);
        cache.pop_back();
    }
}

void ImageListView::ClearCache() {
    cacheIndex.clear();
    cache.clear();
    cachedBytes = 0;
}

std::vector<int> ImageListView::SelectedRows() const {
    std::vector<int> out;
    // Until the first SetImages there are no rows to select from.
    if (!selectionModel() || !rows) return out;
    for (const QModelIndex& index : selectionModel()->selectedRows(0))
        if (index.row() >= 0 && static_cast<size_t>(index.row()) < rows->size()) out.push_back(index.row());
    return out;
}

// The turn lives only in the cached pixmap, so a thumbnail made again after eviction or SetImages
// appears unturned. A quarter turn makes 150 by 200 out of 200 by 150; the pixel count stays the
// same, so cachedBytes is left alone.
void ImageListView::RotateSelected(bool clockwise) {
    QTransform turn;
    turn.rotate(clockwise ? 90 : 270);
    for (int r : SelectedRows()) {
        if (QPixmap* thumbnail = GetThumbnail((*rows)[static_cast<size_t>(r)]))
            *thumbnail = thumbnail->transformed(turn, Qt::FastTransformation);
    }
    viewport()->update();
}

bool ImageListView::CollectRows(std::vector<VorletRecord>* out, bool all) {
    if (!out || !rows) return true;
    if (all) {
        out->insert(out->end(), rows->begin(), rows->end());
        return true;
    }
    for (int r : SelectedRows()) out->push_back((*rows)[static_cast<size_t>(r)]);
    return true;
}
