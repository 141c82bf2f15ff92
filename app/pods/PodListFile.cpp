/*
 * Reads and writes the JSON pod list: a top object with a domains array, whose entries hold a
 * domainName and a pods array. IsDomainsJson() probes an open device for the domains array,
 * LoadDomainsJson() turns a file into entries and SaveDomainsJson() writes them back. Storage
 * kinds are stored by name, and syntax errors go to the user through ShowJsonParseError().
 */
#include "app/pods/PodListFile.h"

#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <limits>

#include "app/common/MessageBox.h"
#include "app/pods/PodList.h"

namespace {

// The position is the kind number, used in both directions: FOLDER is 5. Reordering the names
// would give the kinds in existing files other numbers.
const char* const kKindNames[] = {"MEMORY",    "FILE",          "FILE_SET",
                                  "PARTITION", "PARTITION_SET", "FOLDER"};
constexpr int kKindCount = 6;
// A pod-list file is a few kilobytes; a bigger one is not read whole into memory.
constexpr qint64 kMaxPodListBytes = 64 * 1024 * 1024;

// JSON numbers arrive as doubles. 100 stays 100; 12.5, -1, 3000000000 (above the int32_t limit)
// and a quoted "100" all become 0.
int32_t SizeInGB(const QJsonValue& value) {
    if (!value.isDouble()) return 0;
    const double d = value.toDouble();
    if (d != static_cast<double>(static_cast<int64_t>(d))) return 0;  // not integral
    if (d < 0 || d > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(d);
}

}  // namespace

// Kind 6 gives Unknown, which PodKindFromName() turns back into 6.
QString PodKindName(int kind) {
    if (kind >= 0 && kind < kKindCount) return QString::fromLatin1(kKindNames[kind]);
    return QStringLiteral("Unknown");
}

int PodKindFromName(const QString& name) {
    for (int kind = 0; kind < kKindCount; ++kind) {
        if (name.compare(QLatin1String(kKindNames[kind]), Qt::CaseInsensitive) == 0) return kind;
    }
    return 6;
}

// Reads the device to its end, so a caller that wants the content again must rewind. Broken syntax
// shows a message box; valid JSON of another shape is refused silently.
bool IsDomainsJson(QIODevice& device) {
    if (device.size() > kMaxPodListBytes) return false;
    const QByteArray bytes = device.readAll();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (doc.isNull()) {
        auto* file = qobject_cast<QFile*>(&device);
        ShowJsonParseError(file ? file->fileName() : QString(), error);
        return false;
    }
    return doc.isObject() && doc.object().value(QStringLiteral("domains")).isArray();
}

// Appends to out and leaves it untouched when it returns false, since every failure return comes
// before the first push_back.
bool LoadDomainsJson(const QString& path, std::vector<std::unique_ptr<DomainEntry>>& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    if (file.size() > kMaxPodListBytes) return false;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (doc.isNull()) {
        ShowJsonParseError(path, error);
        return false;
    }
    const QJsonObject top = doc.object();
    const QJsonValue domains = top.value(QStringLiteral("domains"));
    // An array at the top makes doc.object() empty, so it too ends here: success with no domains
    // added.
    if (!domains.isArray()) return true;
    for (const QJsonValue& domainValue : domains.toArray()) {
        // toObject() gives an empty object for an entry of another type, so such an entry is kept
        // with an empty name rather than dropped.
        const QJsonObject domainObject = domainValue.toObject();
        auto domain = std::make_unique<DomainEntry>();
        domain->domainName = domainObject.value(QStringLiteral("domainName")).toString();
        const QJsonValue pods = domainObject.value(QStringLiteral("pods"));
        if (pods.isArray()) {
            for (const QJsonValue& podValue : pods.toArray()) {
                const QJsonObject podObject = podValue.toObject();
                auto pod = std::make_unique<PodEntry>();
                pod->name = podObject.value(QStringLiteral("name")).toString();
                pod->path = podObject.value(QStringLiteral("path")).toString();
                const QJsonValue type = podObject.value(QStringLiteral("type"));
                pod->type = type.isString() ? PodKindFromName(type.toString()) : 6;
                pod->sizeInGB = SizeInGB(podObject.value(QStringLiteral("sizeInGB")));
                domain->pods.push_back(std::move(pod));
            }
        }
        out.push_back(std::move(domain));
    }
    return true;
}

// Rebuilds the whole file from the entries, so keys that the entries do not hold are not carried
// over.
bool SaveDomainsJson(const QString& path, const std::vector<std::unique_ptr<DomainEntry>>& domains,
                     QString* error) {
    QJsonArray domainArray;
    for (const auto& domain : domains) {
        QJsonArray podArray;
        for (const auto& pod : domain->pods) {
            if (!pod) continue;
            QJsonObject podObject;
            podObject.insert(QStringLiteral("name"), pod->name);
            podObject.insert(QStringLiteral("path"), pod->path);
            podObject.insert(QStringLiteral("type"), PodKindName(pod->type));
            podObject.insert(QStringLiteral("sizeInGB"), pod->sizeInGB);
            podArray.append(podObject);
        }
        QJsonObject domainObject;
        domainObject.insert(QStringLiteral("domainName"), domain->domainName);
        domainObject.insert(QStringLiteral("pods"), podArray);
        domainArray.append(domainObject);
    }
    QJsonObject top;
    top.insert(QStringLiteral("domains"), domainArray);

    // QSaveFile writes to a temporary file and replaces the target in commit(), so the old list
    // survives a failed write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error) *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The error text is taken before cancelWriting(), which sets an error of its own.
        if (error) *error = path + QStringLiteral(": ") + file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void ShowJsonParseError(const QString& path, const QJsonParseError& error) {
    // The two-argument arg() fills both places in one pass, so a %2 inside the path is not
    // replaced.
    Ui::ShowMessageBox(nullptr,
                       QStringLiteral("Invalid syntax at offset %1 in file:").arg(error.offset),
                       QStringLiteral("%1\n\nError: %2").arg(path, error.errorString()),
                       QMessageBox::NoIcon, QMessageBox::Ok, 300);
}
