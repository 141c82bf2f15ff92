/*
 * Turns a label pattern with numbered placeholders into the text for one stored object, and packs
 * a record with its finished label into a fixed-size menu item. BuildMenuLabel fetches the object
 * once, reads the value lists of one tag after another and has JoinLabelValues word them, falling
 * back on the tag name where there are no values. MakeMenuItem is a separate step that takes the
 * label as it is. No state is kept between calls.
 */
#include "ui/queries/results/MenuLabels.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/AsciiText.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

namespace {

QString ValueText(const Value* value) {
    return value ? QString::fromStdString(value->ToText(nullptr)) : QString();
}

// The list must hold at least one value: a size of 0 would land in the default case, which reads
// the first two entries. JoinLabelValues keeps empty lists away. Four values a, b, c, d give "a &
// b & ...".
QString JoinedValues(const ValueList& list) {
    const std::vector<std::unique_ptr<Value>>& v = list.values;
    switch (v.size()) {
    case 1: return ValueText(v[0].get());
    case 2: return ValueText(v[0].get()) + QStringLiteral(" & ") + ValueText(v[1].get());
    case 3:
        return ValueText(v[0].get()) + QStringLiteral(", ") + ValueText(v[1].get()) + QStringLiteral(", & ") +
               ValueText(v[2].get());
    default: return ValueText(v[0].get()) + QStringLiteral(" & ") + ValueText(v[1].get()) + QStringLiteral(" & ...");
    }
}

}  // namespace

void JoinLabelValues(QString& out, const std::vector<ValueList*>& values, const char* tagName) {
    const QString name = tagName ? QString::fromUtf8(tagName) : QString();
    out.clear();
    if (values.empty()) {
        out = name;
        return;
    }
    for (const ValueList* list : values) {
        if (!list || list->values.empty()) {
            out += name;
        } else {
            out = JoinedValues(*list);
        }
    }
}

QString BuildMenuLabel(Pod& pod, VorletID id, const QString& pattern, const std::vector<uint64_t>& tagIds) {
    QString label = pattern;
    std::unique_ptr<Vorlet::Vorlet> object = pod.GetVorlet(id, 0, 0);
    for (size_t k = 0; k < tagIds.size(); ++k) {
        if (tagIds[k] == 0) continue;
        const QString placeholder = QStringLiteral("%") + QString::number(k + 1);
        const int at = label.indexOf(placeholder, 0, Qt::CaseSensitive);
        if (at < 0) continue;
        std::vector<std::unique_ptr<ValueList>> lists;
        const uint32_t tagNumber = static_cast<uint32_t>(tagIds[k]);
        // When the object could not be fetched, lists stays empty and JoinLabelValues puts the tag
        // name in place of the placeholder.
        if (object) object->GetTags(lists, &tagNumber);
        std::vector<ValueList*> borrowed;
        for (const std::unique_ptr<ValueList>& list : lists) borrowed.push_back(list.get());
        std::unique_ptr<char[]> name = pod.CopyTagName(tagIds[k]);
        QString text;
        JoinLabelValues(text, borrowed, name.get());
        label.replace(at, placeholder.size(), text);
    }
    return label;
}

Vorlet::MenuItem MakeMenuItem(const VorletRecord& record, const QString& label) {
    Vorlet::MenuItem item;
    record.Store(item.bytes.data());
    item.bytes[Vorlet::MenuItem::kFlagOffset] = 1;
    // The limit counts bytes, not characters: 91 ASCII letters and one "é" make 93 bytes, and a
    // cut at 92 would split the "é", so n is 91.
    const QByteArray utf8 = label.toUtf8();
    // A cut inside a character would leave a label no reader can show whole.
    const size_t n = Utf8SafeLength(utf8.constData(), static_cast<size_t>(utf8.size()), Vorlet::MenuItem::kTextBytes);
    std::memcpy(item.bytes.data() + Vorlet::MenuItem::kTextOffset, utf8.constData(), n);
    return item;
}
