#pragma once
// Pictures made in the test (PNG, JPEG, SVG, and a PNG header declaring a huge size), File
// objects holding them in a FILE pod (whose content outlives a handle), and a block source
// that counts reads, for the content pane and image viewer tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include <utility>

#include "app/shell/Domain.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/VorletContent.h"

// Blocks of a content held in memory (or made up on the fly past its end), counting reads.
class CountingSource : public ContentBlockSource {
public:
    explicit CountingSource(QByteArray bytes) : bytes(std::move(bytes)) {}
    uint32_t ReadBlocks(uint32_t first, uint32_t count, void* buffer) override {
        blocksRead += count;
        auto* out = static_cast<char*>(buffer);
        for (uint64_t i = 0; i < uint64_t{count} * 4096; ++i) {
            const uint64_t at = uint64_t{first} * 4096 + i;
            out[i] = at < static_cast<uint64_t>(bytes.size()) ? bytes[static_cast<int>(at)] : 'x';
        }
        return count;
    }
    QByteArray bytes;
    uint64_t blocksRead = 0;
};

inline ObjectTableEntry EntryOf(uint16_t type, uint16_t subtype, uint64_t bytes) {
    ObjectTableEntry e;
    e.id = 1;
    e.type = type;
    e.subtype = subtype;
    e.blockCount = static_cast<uint32_t>((bytes + 4095) / 4096);
    e.slack = static_cast<uint16_t>(uint64_t{e.blockCount} * 4096 - bytes);
    return e;
}

inline QByteArray EncodePicture(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

inline QByteArray Png(int width, int height, const QColor& color = Qt::blue) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return EncodePicture(image, "PNG");
}

inline uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutU32(QByteArray& out, uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.append(static_cast<char>((v >> shift) & 0xFF));
}

// A PNG header that declares a huge picture, followed by the start of a real PNG's data.
inline QByteArray HugePngHeader(uint32_t side) {
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    PutU32(ihdr, side);
    PutU32(ihdr, side);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    PutU32(out, 13);
    out.append(ihdr);
    PutU32(out, Crc32(ihdr));
    out.append(Png(2, 2).mid(33));
    return out;
}

// A private File object of the subtype holding bytes, named when name is given; 0 on failure.
inline VorletID MakeFileObject(Pod& pod, uint16_t subtype, const QByteArray& bytes, const std::string& name = "",
                               uint16_t format = 0) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::File;
    spec.subtype = subtype;
    auto v = std::make_unique<Vorlet::FileVorlet>(spec);
    if (!pod.AddVorlet(v.get(), true, true, true) || !v->Open(Vorlet::Vorlet::kReadWrite, 0)) return 0;
    const uint32_t blocks = static_cast<uint32_t>((bytes.size() + 4095) / 4096);
    QByteArray padded = bytes;
    padded.resize(static_cast<int>(blocks * 4096));
    if ((blocks && v->WriteBlocks(0, blocks, padded.constData()) != blocks) ||
        !v->SetSizeInBytes(static_cast<uint64_t>(bytes.size())))
        return 0;
    if (format) v->SetFileFormat(format);
    const VorletID id = v->Id();
    v.reset();
    if (!name.empty()) pod.SetVorletName(id, name, false);
    return id;
}

// A new FILE pod at path, reached through a Domain as the tabs reach it; null when it does
// not open.
inline std::unique_ptr<Domain> FilePodDomain(const std::string& path) {
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = path;
    auto pod = std::make_unique<Pod>(d, 0, 0, 1);
    if (!pod->Open()) return nullptr;
    return std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Files"), QString(), nullptr,
                                    nullptr, std::move(pod));
}
