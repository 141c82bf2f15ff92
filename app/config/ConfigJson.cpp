/*
 * Turns a JSON configuration file or an open device into its top-level object, behind a size cap
 * that is checked before anything is read. Both ReadConfigJson forms end in Parse, which shows the
 * error box, so a refused open stays silent.
 */
#include "app/config/ConfigJson.h"

#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

#include "app/pods/PodListFile.h"

namespace {

ConfigJsonRead Parse(const QByteArray& bytes, const QString& label, QJsonObject* top) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // An empty file is a syntax error too and gets the box. *top then keeps what it held.
    if (doc.isNull()) {
        ShowJsonParseError(label, error);
        return ConfigJsonRead::Invalid;
    }
    *top = doc.object();
    return ConfigJsonRead::Ok;
}

}  // namespace

ConfigJsonRead ReadConfigJson(const QString& path, QJsonObject* top) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return ConfigJsonRead::CannotOpen;
    if (file.size() > kMaxConfigJsonBytes) return ConfigJsonRead::CannotOpen;
    const QByteArray bytes = file.readAll();
    file.close();
    return Parse(bytes, path, top);
}

ConfigJsonRead ReadConfigJson(QIODevice* device, const QString& label, QJsonObject* top) {
    if (!device || !device->isReadable()) return ConfigJsonRead::CannotOpen;
    // A sequential device has no known size, so the cap cannot be applied to it.
    if (!device->isSequential() && device->size() - device->pos() > kMaxConfigJsonBytes) {
        return ConfigJsonRead::CannotOpen;
    }
    const QByteArray bytes = device->readAll();
    device->seek(0);
    return Parse(bytes, label, top);
}

int32_t ConfigInt32(const QJsonValue& value) {
    if (!value.isDouble()) return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d)) return 0;
    // Tested before the cast, which is undefined for a double that does not fit: 3000000000 gives
    // 0.
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(d);
}
