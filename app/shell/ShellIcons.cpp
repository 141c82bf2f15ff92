/*
 * Chooses a picture path from a type, a fill percentage or a tab position, and wraps it in a
 * QIcon. The path functions make all the choices and the icon functions only load the result.
 * Types and positions without a picture of their own get "unknown", so a path always comes back.
 * InitShellResources must run before the first icon is loaded when the resources are linked from a
 * static library.
 */
#include "app/shell/ShellIcons.h"

#include <QHash>

#include "engine/storage/ObjectTableEntry.h"

// Outside any namespace, as Q_INIT_RESOURCE needs.
static void InitResourceBundle() {
    // The reference made here keeps the linker from dropping the resource data of a static
    // library.
    Q_INIT_RESOURCE(Resources);
}

namespace {

QString ResourcePath(const QString& name, const char* suffix = ".png") {
    return QStringLiteral(":/VorletBrowser/Resources/") + name + QLatin1String(suffix);
}

// The cases are single bits but are compared as whole numbers, so a combination such as 3 (1 and
// 2) gives "unknown".
const char* FileSubtypeIcon(uint16_t subtype) {
    switch (subtype) {
        case 1:
            return "audio";
        case 2:
            return "document";
        case 4:
            return "image";
        case 8:
            return "message";
        case 16:
            return "script";
        case 32:
            return "software";
        case 64:
            return "structured_data";
        case 128:
            return "text";
        case 256:
            return "video";
        default:
            return "unknown";
    }
}

}  // namespace

void InitShellResources() {
    InitResourceBundle();
}

QString VorletTypeIconPath(uint16_t type, uint16_t subtype, uint16_t setKind) {
    const char* name = "unknown";
    switch (type) {
        case 8:
            name = "tag";
            break;
        case 16:
            // Both conditions must hold for a folder: subtype 1 with setKind 3 is still a "set".
            // The other types ignore setKind.
            name = (subtype == 1 && setKind == 4) ? "folder" : "set";
            break;
        case 1024:
            name = "marker";
            break;
        case 2048:
            name = "link";
            break;
        case 4096:
            name = FileSubtypeIcon(subtype);
            break;
        default:
            break;
    }
    return ResourcePath(QLatin1String(name));
}

// Rounds down to a picture that exists, testing from the top so that each branch needs only its
// lower bound. 99 gives "98", so "100" appears only for a full pod; 97 gives 97 / 5 * 5 = 95, 7
// gives "05", 4 gives "02" and 1 gives "00". The steps below 10 are written out because
// QString::number would leave off the leading zero.
QString PodFillIconPath(uint8_t percent) {
    QString step;
    if (percent >= 100)
        step = QStringLiteral("100");
    else if (percent >= 98)
        step = QStringLiteral("98");
    else if (percent >= 10)
        step = QString::number(percent / 5 * 5);
    else if (percent >= 5)
        step = QStringLiteral("05");
    else if (percent >= 2)
        step = QStringLiteral("02");
    else
        step = QStringLiteral("00");
    return ResourcePath(QStringLiteral("percentX") + step);
}

// Takes a position counted from 0, not a tab ID; positions without a case, negative ones included,
// give "unknown".
QString SubTabIconPath(int position) {
    const char* name = "unknown";
    switch (position) {
        case 0:
            name = "create";
            break;
        case 1:
            name = "query";
            break;
        case 2:
            name = "status";
            break;
        case 7:
            name = "database";
            break;
        case 11:
            name = "link";
            break;
        case 14:
            name = "marker";
            break;
        case 17:
            name = "set";
            break;
        case 18:
            name = "tag";
            break;
        default:
            break;
    }
    return ResourcePath(QLatin1String(name));
}

QIcon VorletTypeIcon(uint16_t type, uint16_t subtype, uint16_t setKind) {
    return QIcon(VorletTypeIconPath(type, subtype, setKind));
}

// ListKind() is passed for every record, though it matters only for type 16.
QIcon VorletRecordIcon(const VorletRecord& record) {
    return VorletTypeIcon(record.type, record.subtype, record.ListKind());
}

QIcon PodFillIcon(uint8_t percent) {
    // Every pod's item takes its icon at start-up and at each refresh; reading the picture
    // once per step, not per item, also lets the items share one painted pixmap.
    static QHash<QString, QIcon> loaded;
    // The path is the key, so 10 to 14 percent share one entry and the table stays as small as the
    // number of steps. It has no lock, and icons belong to the GUI thread, so call this only
    // there.
    const QString path = PodFillIconPath(percent);
    auto found = loaded.constFind(path);
    if (found == loaded.constEnd()) found = loaded.insert(path, QIcon(path));
    return found.value();
}

QIcon SubTabIcon(int position) {
    return QIcon(SubTabIconPath(position));
}
