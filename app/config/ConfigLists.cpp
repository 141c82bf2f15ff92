/*
 * Reads drop-zone, file-format and query lists from JSON into plain records for the caller to
 * store. Each loader takes the top object from ReadConfigJson, walks its arrays and appends to the
 * caller's vector, so entries already there stay. Type names go through ParseType, which uses the
 * pod for its name tables and file formats and falls back to standard names without one.
 */
#include "app/config/ConfigLists.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "app/common/MessageBox.h"
#include "app/config/ConfigJson.h"
#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/Pod.h"
#include "engine/values/VorletId.h"

namespace {

const NameTables& NamesOf(Pod* pod) {
    // One static instance, built on first use and kept, so the returned reference stays valid
    // after the call.
    static const NameTables standard;
    return pod ? pod->Names() : standard;
}

const FileFormatLookup* FormatsOf(Pod* pod) {
    return pod ? pod->Formats() : nullptr;
}

TypeInfo ParseType(Pod* pod, const QJsonValue& text) {
    // No success flag is taken from ParseTypeInfo: info starts zeroed, and a name that finds
    // nothing is recognised by its zeros (see IsZero).
    TypeInfo info{};
    NamesOf(pod).ParseTypeInfo(info, FormatsOf(pod), text.toString().toStdString());
    return info;
}

bool IsZero(const TypeInfo& info) {
    return info.type == 0 && info.subtype == 0 && info.third == 0;
}

// The match is exact and case-sensitive. Any other word, or a missing one, gives Private, so
// "public" does too.
VorletClass ClassFromName(const QString& name) {
    if (name == QLatin1String("Public")) return VorletClasses::Public;
    if (name == QLatin1String("Semi-Private")) return VorletClasses::SemiPrivate;
    if (name == QLatin1String("System")) return VorletClasses::System;
    return VorletClasses::Private;
}

// "index" is the file kind's bit number; absent reads as 0, anything else not 0-15 as none.
bool FileKindIndex(const QJsonValue& value, int* index) {
    if (!value.isDouble()) {
        *index = 0;
        return true;
    }
    const double d = value.toDouble();
    // Fractions are refused rather than cut, so 2.5 does not end up as kind 2.
    if (d != std::floor(d) || d < 0 || d > 15) return false;
    *index = static_cast<int>(d);
    return true;
}

}  // namespace

bool LoadDropZoneListJson(Pod* pod, const QString& path, QString& listName,
                          std::vector<DropZoneRecord>& out) {
    QJsonObject top;
    if (ReadConfigJson(path, &top) != ConfigJsonRead::Ok) return false;
    // Assigned even when the key is missing, which leaves listName empty.
    listName = top.value(QStringLiteral("listName")).toString();
    for (const QJsonValue& zoneValue : top.value(QStringLiteral("dropZones")).toArray()) {
        const QJsonObject zone = zoneValue.toObject();
        DropZoneRecord record;
        record.name = zone.value(QStringLiteral("name")).toString();
        for (const QJsonValue& type : zone.value(QStringLiteral("types")).toArray()) {
            // A zero result is kept, so types has one entry per element of the JSON array.
            record.definition.types.push_back(ParseType(pod, type));
        }
        out.push_back(std::move(record));
    }
    return true;
}

bool LoadFileFormatsJson(const QString& path, std::vector<FormatRecord>& out, bool& isGlobal) {
    QJsonObject top;
    if (ReadConfigJson(path, &top) != ConfigJsonRead::Ok) return false;
    // Must come before the loop, since the ids built there depend on it. The caller may pass the
    // flag already set, and then the formats are public whatever the file says.
    if (top.value(QStringLiteral("type")).toString() == QLatin1String("Global")) isGlobal = true;
    for (const QJsonValue& definitionValue : top.value(QStringLiteral("definitions")).toArray()) {
        const QJsonObject definition = definitionValue.toObject();
        int index = 0;
        // A kind outside the 16 subtype bits would shift past the field.
        if (!FileKindIndex(definition.value(QStringLiteral("index")), &index)) continue;
        for (const QJsonValue& formatValue :
             definition.value(QStringLiteral("formats")).toArray()) {
            const QJsonObject format = formatValue.toObject();
            const uint16_t id =
                static_cast<uint16_t>(ConfigInt32(format.value(QStringLiteral("id"))));
            const std::string label =
                format.value(QStringLiteral("label")).toString().toStdString();
            // Records are made per extension: a format with two extensions gives two records
            // sharing id, kind and label, and one without extensions gives none.
            for (const QJsonValue& extension :
                 format.value(QStringLiteral("extensions")).toArray()) {
                if (!extension.isString()) continue;
                FormatRecord record;
                // In a global file id 5 becomes 0x8005. An index of 3 gives the file kind 1 << 3 =
                // 8.
                record.formatId = isGlobal ? static_cast<uint16_t>(id + kPublicFormatBit) : id;
                record.fileKind = static_cast<uint16_t>(1u << index);
                record.SetExtension(extension.toString().toStdString());
                record.SetDescription(label);
                out.push_back(record);
            }
        }
    }
    return true;
}

bool LoadQueriesJson(Pod* pod, const QString& path, QString& listName,
                     std::vector<QueryRecord>& out) {
    QJsonObject top;
    if (ReadConfigJson(path, &top) != ConfigJsonRead::Ok) return false;
    listName = top.value(QStringLiteral("listName")).toString();
    for (const QJsonValue& queryValue : top.value(QStringLiteral("queries")).toArray()) {
        const QJsonObject query = queryValue.toObject();
        QueryRecord record;
        record.name = query.value(QStringLiteral("name")).toString();
        QueryDefinition& d = record.definition;
        for (const QJsonValue& name : query.value(QStringLiteral("classes")).toArray()) {
            d.classes.push_back(ClassFromName(name.toString()));
        }
        for (const QJsonValue& text : query.value(QStringLiteral("include")).toArray()) {
            const TypeInfo info = ParseType(pod, text);
            // The box is modal, so reading waits here; afterwards the loop goes on with the next
            // name and the query is still appended.
            if (IsZero(info)) {
                Ui::ShowMessageBox(nullptr, path,
                                   QStringLiteral("TypeInfo: %1 not found").arg(text.toString()),
                                   QMessageBox::Information);
                continue;
            }
            d.includeTypes.push_back(info);
        }
        for (const QJsonValue& text : query.value(QStringLiteral("exclude")).toArray()) {
            d.excludeTypes.push_back(ParseType(pod, text));
        }
        // The four limits are set only from JSON numbers. A missing key or a string keeps the
        // default of QueryDefinition.
        const QJsonValue minTags = query.value(QStringLiteral("minTags"));
        if (minTags.isDouble()) d.minTagCount = static_cast<uint8_t>(ConfigInt32(minTags));
        const QJsonValue maxTags = query.value(QStringLiteral("maxTags"));
        if (maxTags.isDouble()) d.maxTagCount = static_cast<uint8_t>(ConfigInt32(maxTags));
        const QJsonValue minSize = query.value(QStringLiteral("minSize"));
        if (minSize.isDouble())
            d.minSize = static_cast<uint64_t>(static_cast<int64_t>(ConfigInt32(minSize)));
        // ConfigInt32 holds the number to 32 bits, and the step through int64_t extends its sign,
        // so -1 becomes 0xFFFFFFFFFFFFFFFF.
        const QJsonValue maxSize = query.value(QStringLiteral("maxSize"));
        if (maxSize.isDouble())
            d.maxSize = static_cast<uint64_t>(static_cast<int64_t>(ConfigInt32(maxSize)));
        out.push_back(std::move(record));
    }
    return true;
}
