/*
 * Reads tag definitions, tag lists and tag values from JSON. Definitions are turned into a full
 * name and a packed 64-bit key without needing a pod. The other two loaders go the opposite way
 * and look names up in the pod, so the definitions must be in the pod before lists or values that
 * use them are read. Results are appended to the caller's vector.
 */
#include "app/config/ConfigTags.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <cmath>

#include "app/common/ContinueListDlg.h"
#include "app/config/ConfigJson.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

namespace {

// In the tag number the group ID takes bits 16-27 and the tag's own ID bits 0-15. These limits
// keep the two apart and leave the top four of the 32 bits clear.
constexpr int64_t kMaxTagGroupId = 0x0FFF;
constexpr int64_t kMaxTagOwnId = 0xFFFF;

// A JSON number as a whole number; false for another type or one out of [lo, hi], which
// would otherwise spill into a neighbouring field of the key.
bool WholeNumberIn(const QJsonValue& value, int64_t lo, int64_t hi, int64_t& out) {
    // A missing or non-numeric value counts as 0 and passes when 0 is in range, so a tag without
    // "id" gets ID 0.
    if (!value.isDouble()) {
        out = 0;
        return 0 >= lo && 0 <= hi;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi)) return false;
    // The cast drops a fraction, so 7.9 gives 7.
    out = static_cast<int64_t>(d);
    return true;
}

// The 8 constraint bits of "flags"; a number outside the 32-bit range reads 0.
uint8_t FlagBits(const QJsonValue& value) {
    int64_t n = 0;
    if (!WholeNumberIn(value, INT32_MIN, UINT32_MAX, n)) return 0;
    // Only the low byte is kept: 258 gives 2, and -1 gives 0xFF.
    return static_cast<uint8_t>(static_cast<uint64_t>(n) & 0xFF);
}

}  // namespace

bool LoadTagDefinitionsJson(const QString& path, std::vector<TagDefinitionPair>& out, bool& isPublic) {
    QJsonObject top;
    if (ReadConfigJson(path, &top) != ConfigJsonRead::Ok) return false;
    const QJsonValue type = top.value(QStringLiteral("type"));
    // Needed before the loop, because the private bit of the keys depends on it. The flag is never
    // cleared, so a caller that passes true gets public tags from any file.
    if (type.isString() && type.toString() == QStringLiteral("Global")) isPublic = true;

    const QJsonArray groups = top.value(QStringLiteral("groups")).toArray();
    for (const QJsonValue& groupValue : groups) {
        const QJsonObject group = groupValue.toObject();
        const QString groupWord = group.value(QStringLiteral("group")).toString();
        int64_t groupId = 0;
        // A group ID out of range drops the group with all its tags, whereas a bad tag ID further
        // down drops just that tag.
        if (!WholeNumberIn(group.value(QStringLiteral("id")), 0, kMaxTagGroupId, groupId)) continue;
        const QJsonArray tags = group.value(QStringLiteral("tags")).toArray();
        for (const QJsonValue& tagValue : tags) {
            const QJsonObject tag = tagValue.toObject();
            int64_t tagId = 0;
            if (!WholeNumberIn(tag.value(QStringLiteral("id")), 0, kMaxTagOwnId, tagId)) continue;
            const std::string fullName =
                (QStringLiteral(".") + groupWord + QStringLiteral(".") + tag.value(QStringLiteral("name")).toString())
                    .toStdString();
            // The limit counts UTF-8 bytes, not characters. Group "Doc" and name "Title" make
            // ".Doc.Title", 10 bytes.
            if (fullName.size() > kMaxFullTagNameBytes) continue;
            const DataType dataType = DataTypeFromName(tag.value(QStringLiteral("type")).toString().toStdString());
            const uint8_t flags = FlagBits(tag.value(QStringLiteral("flags")));
            // Group 2 with tag 5 gives 0x00020005.
            uint32_t number = static_cast<uint32_t>(groupId << 16) + static_cast<uint32_t>(tagId);
            if (!isPublic) number |= kPrivateTagBit;
            // The number fills the low 32 bits, the data type starts at bit 32 and the flags at
            // bit 40. Public number 0x00020005 with type 1 and flags 2 gives 0x20100020005.
            const uint64_t key = static_cast<uint64_t>(number) | (static_cast<uint64_t>(dataType) << 32) |
                                 (static_cast<uint64_t>(flags) << 40);
            out.emplace_back(fullName, key);
        }
    }
    return true;
}

bool LoadTagListJson(Pod* pod, const QString& path, QString& listName, std::vector<std::unique_ptr<ValueList>>& out) {
    QJsonObject top;
    if (ReadConfigJson(path, &top) != ConfigJsonRead::Ok) return false;
    listName = top.value(QStringLiteral("listName")).toString();
    const QJsonArray tags = top.value(QStringLiteral("tags")).toArray();
    for (const QJsonValue& tagValue : tags) {
        const QJsonObject tag = tagValue.toObject();
        QString name = tag.value(QStringLiteral("name")).toString();
        // Full tag names begin with a dot, as built in LoadTagDefinitionsJson, so "Doc.Title" is
        // looked up as ".Doc.Title".
        if (!name.startsWith(QLatin1Char('.'))) name.prepend(QLatin1Char('.'));
        const uint64_t key = pod ? pod->FindTagIdByName(name.toStdString()) : 0;
        // A tag the pod does not know, or any tag when there is no pod, is dropped without a
        // message.
        if (key == 0) continue;
        auto list = std::make_unique<ValueList>(&key);
        // For other data types "values" is ignored, and the list goes out with its tag key but
        // nothing added.
        if (ColumnDataTypeOf(key) == static_cast<uint8_t>(DataType::STRING)) {
            const QJsonArray values = tag.value(QStringLiteral("values")).toArray();
            for (const QJsonValue& v : values) {
                if (!v.isString()) continue;
                list->AddUnique(std::make_unique<Value>(
                    Value::FromText(v.toString().toStdString(), DataType::STRING, CompareOp::EqualsCaseSensitive)));
            }
        }
        out.push_back(std::move(list));
    }
    return true;
}

bool LoadTagValuesJson(const QString& path, std::vector<std::pair<uint64_t, std::unique_ptr<Value>>>& out,
                       Pod* pod) {
    QJsonObject top;
    if (ReadConfigJson(path, &top) != ConfigJsonRead::Ok) return false;
    QStringList undefined;
    const QJsonArray tags = top.value(QStringLiteral("tags")).toArray();
    for (const QJsonValue& tagValue : tags) {
        const QJsonObject tag = tagValue.toObject();
        const QString name = tag.value(QStringLiteral("name")).toString();
        // The name is looked up just as the file gives it, without the leading dot that
        // LoadTagListJson adds.
        const uint64_t key = pod ? pod->FindTagIdByName(name.toStdString()) : 0;
        if (key == 0) {
            undefined.append(name);
            continue;
        }
        const QJsonArray values = tag.value(QStringLiteral("values")).toArray();
        for (const QJsonValue& v : values) {
            out.emplace_back(key, std::make_unique<Value>(Value::FromText(
                                      v.toString().toStdString(), DataType::STRING, CompareOp::EqualsCaseSensitive)));
        }
    }
    if (undefined.isEmpty()) return true;
    // Unknown names are gathered first so that the user is asked once for the whole file. By then
    // out already holds the values of the known tags, so the caller has to go by the answer: false
    // here means the user declined.
    ContinueListDlg dialog(QStringLiteral("%1 undefined Tag(s) found").arg(undefined.size()), undefined);
    return dialog.exec() == QDialog::Accepted;
}
