#pragma once
// Opening of one configuration JSON file, shared by the configuration readers.

#include <QJsonObject>
#include <QString>

// Reads the file read-only (a missing file is never created) and parses it. False without a
// message when it cannot be opened; false after the parse-error box when it does not parse.
// A document whose top level is not an object reads as an empty object.
bool ReadConfigJsonObject(const QString& path, QJsonObject& top);
