#pragma once
// Reading helpers shared by the readers of the JSON configuration files.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>

class QIODevice;

// A configuration file is a few kilobytes; a bigger one is not read whole into memory.
constexpr qint64 kMaxConfigJsonBytes = 64 * 1024 * 1024;

enum class ConfigJsonRead {
    Ok,
    CannotOpen,  // missing, unreadable or oversized: no message
    Invalid,     // does not parse: the parse-error box was shown
};

// Opens the file read-only (a missing file is never created), reads and parses it. The
// top-level object (empty for an array) goes to *top.
ConfigJsonRead ReadConfigJson(const QString& path, QJsonObject* top);

// The same over an open readable device, from its current position to its end; the
// device is rewound to its start afterwards. label names it in the parse-error box.
ConfigJsonRead ReadConfigJson(QIODevice* device, const QString& label, QJsonObject* top);

// A JSON number that is integral and fits a signed 32-bit integer; 0 otherwise.
int32_t ConfigInt32(const QJsonValue& value);
