/*
 * Turns an object's stored blocks into something a widget can show. ContentBytes works out the
 * true length, ReadPrefix fetches whole blocks through a ContentBlockSource and trims them to it,
 * and the bytes then go to HexDumpText, DecodeText or LoadPicture. The ReadPictureBytes that takes
 * a source expects an object that is already open, while the one that takes a Vorlet opens and
 * closes it itself.
 */
#include "ui/queries/results/VorletContent.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <new>
#include <string>

#include "engine/objects/Vorlet.h"

// With no object it answers 0 blocks, which ReadPrefix reports as a short read.
uint32_t VorletBlockSource::ReadBlocks(uint32_t first, uint32_t count, void* buffer) {
    return vorlet ? vorlet->ReadBlocks(first, count, buffer) : 0;
}

QVariant NoResourceTextDocument::loadResource(int, const QUrl&) {
    ++requests;
    return QVariant();
}

namespace VorletContent {

// Slack is the unused tail of the last block, held in the low 12 bits (0 to 4095). 3 blocks with
// slack 100 give 12288 - 100 = 12188 bytes; 0 blocks give 0 instead of wrapping below zero.
uint64_t ContentBytes(uint32_t blockCount, uint16_t slack) {
    const uint64_t whole = uint64_t{blockCount} * kBlockBytes;
    const uint64_t unused = slack & 0x0FFFu;
    return whole > unused ? whole - unused : 0;
}

bool ReadPrefix(ContentBlockSource& source, uint64_t bytes, uint64_t limit, QByteArray* out) {
    out->clear();
    const uint64_t wanted = std::min(bytes, limit);
    if (wanted == 0) return true;
    // Rounds up to whole blocks: 5000 wanted bytes need 2 blocks, so 8192 bytes are read and the
    // buffer is then cut back to 5000.
    const uint64_t blocks = (wanted + kBlockBytes - 1) / kBlockBytes;
    QByteArray buffer;
    try {
        buffer.resize(static_cast<int>(blocks * kBlockBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (source.ReadBlocks(0, static_cast<uint32_t>(blocks), buffer.data()) < blocks) return false;
    buffer.truncate(static_cast<int>(wanted));
    *out = std::move(buffer);
    return true;
}

QString HexDumpText(uint64_t totalBlocks, const QByteArray& data) {
    static const char digits[] = "0123456789ABCDEF";
    const uint64_t shownBlocks = std::min<uint64_t>(totalBlocks, kHexDumpMaxBlocks);
    const int bytes = static_cast<int>(
        std::min<uint64_t>(static_cast<uint64_t>(data.size()), uint64_t{kHexDumpMaxBlocks} * kBlockBytes));
    std::string text = "Hexadecimal Display of the first " + std::to_string(shownBlocks) + " blocks of data";
    // A full line takes 86 characters: 16 columns of 4, the middle gap, 4 spaces, 16 text
    // characters and the newline. Block headings are not counted and may still make the string
    // grow.
    text.reserve(text.size() + static_cast<size_t>(bytes) / 16 * 86 + 64);
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    for (int line = 0; line < bytes; line += 16) {
        if (line % static_cast<int>(kBlockBytes) == 0)
            text += "\nBlock " + std::to_string(line / static_cast<int>(kBlockBytes) + 1) + ":\n";
        const int n = std::min(16, bytes - line);
        for (int i = 0; i < 16; ++i) {
            if (i == 8) text += ' ';
            if (i < n) {
                text += digits[p[line + i] >> 4];
                text += digits[p[line + i] & 15];
                text += "  ";
            } else {
                // As wide as two digits and two spaces, so the text column of a short last line
                // stays aligned.
                text += "    ";
            }
        }
        text += "    ";
        for (int i = 0; i < n; ++i) {
            const unsigned char c = p[line + i];
            text += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
        }
        text += '\n';
    }
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

QString DecodeText(const QByteArray& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        const int units = (bytes.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        // Joins the bytes by hand, so the result does not depend on the machine's byte order: FF
        // FE 41 00 42 gives one unit, 0x0041, or "A".
        for (int i = 0; i < units; ++i) {
            const auto lo = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const auto hi = static_cast<unsigned char>(bytes[3 + 2 * i]);
            text[i] = QChar(static_cast<ushort>(lo | (hi << 8)));
        }
        return text;
    }
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), end < 0 ? bytes.size() : end);
}

PictureResult LoadPicture(const QByteArray& bytes, bool svg, QPixmap* out) {
    QImage image;
    const PictureResult result = LoadImage(bytes, svg, &image);
    if (result == PictureResult::Loaded) *out = QPixmap::fromImage(image);
    return result;
}

PictureResult LoadImage(const QByteArray& bytes, bool svg, QImage* out) {
    if (svg) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(bytes);
        QPainter painter(&image);
        renderer.render(&painter);
        // The painter must finish with the image before the image is moved out.
        painter.end();
        *out = std::move(image);
        return PictureResult::Loaded;
    }
    // QBuffer wants a non-const array; the copy shares its data with bytes.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    // A side of exactly 10000 still passes; 10001 is refused before read decodes the pixels.
    if (declared.width() > kMaxPictureSide || declared.height() > kMaxPictureSide) return PictureResult::TooLarge;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return PictureResult::NotLoaded;
    *out = std::move(image);
    return PictureResult::Loaded;
}

bool ReadPictureBytes(ContentBlockSource& source, const ObjectTableEntry& entry, QByteArray* bytes) {
    return ReadPrefix(source, ContentBytes(entry.blockCount, entry.slack), kContentReadLimit, bytes);
}

bool ReadPictureBytes(Vorlet::Vorlet& vorlet, QByteArray* bytes, bool* svg) {
    bytes->clear();
    if (!vorlet.Open(Vorlet::Vorlet::kRead, 0)) return false;
    const ObjectTableEntry entry = vorlet.Entry();
    *svg = vorlet.GetFileFormat() == kSvgFormat;
    VorletBlockSource source(&vorlet);
    // The result is kept so that Close runs after a failed read too.
    const bool read = ReadPictureBytes(source, entry, bytes);
    vorlet.Close();
    return read;
}

}  // namespace VorletContent
