/*
 * Reads a whole file into memory, parses it as JSON and hands over the top-level object.
 */
#include "app/ConfigJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include "app/PodListFile.h"

bool ReadConfigJsonObject(const QString& path, QJsonObject& top) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        ShowJsonParseError(path, error);
        return false;
    }
    // top is assigned only here, so after either failure the caller's object still holds what it
    // held before.
    top = document.object();
    return true;
}
