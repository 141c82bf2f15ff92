#pragma once
// The thumbnail list of the image viewer: an icon-mode list over the caller's rows, handed
// to the view 100 at a time by ImageListModel. Thumbnails are decoded from the objects'
// content when the view first asks for them, scaled to the icon size and kept in a cache
// found by object ID and bounded in bytes (the least recently used go first). Contents are
// untrusted: at most 64 MiB of one is read, and pictures declaring more than 10,000 pixels
// a side are refused before decoding. GUI thread only.

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/VorletId.h"

class ImageListView;
class Pod;

class ImageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kPortion = 100;

    explicit ImageListModel(ImageListView* view);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    void numberPopulatedSignal(int number);

public Q_SLOTS:
    void onResetModel();

private:
    ImageListView* view;
    int populated = 0;
    int total = 0;
};

class ImageListView : public QListView {
    Q_OBJECT
public:
    // Thumbnails kept at most, in bytes of pixels; a larger set is made again when shown.
    static constexpr int64_t kCacheBytes = 256ll * 1024 * 1024;

    explicit ImageListView(QWidget* parent = nullptr);
    ~ImageListView() override;

    // Sets the rows (borrowed: the caller keeps them alive and unchanged while the view
    // shows them) and the icon size, empties the cache and resets the model. The pod is
    // taken on the first call only.
    void SetImages(Pod* pod, std::vector<VorletRecord>* rows, int iconWidth, int iconHeight);
    // The cached or newly made thumbnail of the row, or null for an object that is gone,
    // not a File image, unreadable or not a picture (nothing is cached then). The view
    // keeps the pixmap; it stays valid until the next GetThumbnail or SetImages.
    QPixmap* GetThumbnail(const VorletRecord& row);
    // Turns the cached thumbnails of the selected rows a quarter turn; the objects are
    // untouched.
    void RotateSelected(bool clockwise);
    // Appends the records of all rows, or of the selected rows in selection order; true.
    bool CollectRows(std::vector<VorletRecord>* out, bool all);
    // The selected rows' indexes in selection order, each within the rows.
    std::vector<int> SelectedRows() const;

    std::vector<VorletRecord>* Rows() const { return rows; }
    // The object's name, or "<No Name>".
    QString NameOf(const VorletRecord& row) const;
    QSize IconSize() const { return {iconWidth, iconHeight}; }
    ImageListModel* Model() const { return model; }
    // Lowers or raises the cache bound (tests); the next thumbnail made applies it.
    void SetCacheLimit(int64_t bytes) { cacheLimit = bytes; }
    // Thumbnails in the cache and their bytes.
    size_t CachedCount() const { return cache.size(); }
    int64_t CachedBytes() const { return cachedBytes; }

private:
    struct Thumbnail {
        VorletID id;
        QPixmap pixmap;
    };
    void Evict();
    void ClearCache();

    std::vector<VorletRecord>* rows = nullptr;
    // Most recently used first; the map finds an entry by ID.
    std::list<Thumbnail> cache;
    std::unordered_map<VorletID, std::list<Thumbnail>::iterator> cacheIndex;
    int64_t cachedBytes = 0;
    int64_t cacheLimit = kCacheBytes;
    int iconWidth = 0;
    int iconHeight = 0;
    bool modelMade = false;
    ImageListModel* model = nullptr;
    Pod* pod = nullptr;
    uint32_t nameColumn = 0;  // 0: the pod defines no name tag
};
