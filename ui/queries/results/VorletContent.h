#pragma once
// Reading and rendering an object's content for display: the hexadecimal dump, text in
// UTF-8 or UTF-16LE, and pictures. Content comes from outside, so every read is bounded
// (only the blocks a view shows, at most kContentReadLimit bytes for text and pictures),
// pictures are refused by their declared size before any pixel is decoded, and rich text
// renders through a document that loads no resource. GUI thread only (pictures).

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTextDocument>
#include <cstdint>

#include "engine/storage/ObjectTableEntry.h"

namespace Vorlet {
class Vorlet;
}

// Where the content's blocks come from; the display reads through it.
class ContentBlockSource {
public:
    virtual ~ContentBlockSource() = default;
    // Reads count 4096-byte blocks from first into buffer; answers the blocks read.
    virtual uint32_t ReadBlocks(uint32_t first, uint32_t count, void* buffer) = 0;
};

// An object opened for reading (borrowed; the caller opens and closes it).
class VorletBlockSource : public ContentBlockSource {
public:
    explicit VorletBlockSource(Vorlet::Vorlet* vorlet) : vorlet(vorlet) {}
    uint32_t ReadBlocks(uint32_t first, uint32_t count, void* buffer) override;

private:
    Vorlet::Vorlet* vorlet;
};

namespace VorletContent {

constexpr uint64_t kBlockBytes = 4096;
constexpr uint32_t kHexDumpMaxBlocks = 1000;
constexpr uint64_t kContentReadLimit = 64ull * 1024 * 1024;
constexpr int kMaxPictureSide = 10000;
constexpr uint16_t kSvgFormat = 0x800B;

// The content's size in bytes from its block count and slack field.
uint64_t ContentBytes(uint32_t blockCount, uint16_t slack);

// Reads the first min(bytes, limit) bytes through source, in whole blocks; false (out
// empty) on a short read or when the buffer cannot be had.
bool ReadPrefix(ContentBlockSource& source, uint64_t bytes, uint64_t limit, QByteArray* out);

// The dump text of data, whose content has totalBlocks blocks; only the first 1000 blocks'
// bytes of data are dumped.
QString HexDumpText(uint64_t totalBlocks, const QByteArray& data);

// UTF-16LE from byte 2 after a 0xFF 0xFE mark (an odd last byte dropped), else UTF-8 up to
// the first zero byte.
QString DecodeText(const QByteArray& bytes);

enum class PictureResult { Loaded, TooLarge, NotLoaded };
// SVG renders onto a transparent 200 x 200 picture; other data goes through QImageReader,
// refused when its declared size is beyond kMaxPictureSide in either direction.
PictureResult LoadPicture(const QByteArray& bytes, bool svg, QPixmap* out);
// The same as an image (SVG in premultiplied 32-bit ARGB), for work off the screen.
PictureResult LoadImage(const QByteArray& bytes, bool svg, QImage* out);

// The first kContentReadLimit bytes of the content the entry describes, read through source.
bool ReadPictureBytes(ContentBlockSource& source, const ObjectTableEntry& entry, QByteArray* bytes);
// Opens the object (closing it again) and reads the first kContentReadLimit bytes of its
// content into bytes, with svg set from its file format; false when it does not open or
// reads short.
bool ReadPictureBytes(Vorlet::Vorlet& vorlet, QByteArray* bytes, bool* svg);

}  // namespace VorletContent

// A document that never fetches what its rich text refers to (images, style sheets): the
// text comes from an object and may name any local file.
class NoResourceTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;
    // Requests for resources since construction; none is ever answered.
    int ResourceRequests() const { return requests; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    int requests = 0;
};
