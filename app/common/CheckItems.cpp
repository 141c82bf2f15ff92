/*
 * Packs a type triple into one 64-bit number and back, and builds tree items that carry a value
 * and a check box.
 */
#include "app/common/CheckItems.h"

#include <QStringList>
#include <QTreeWidgetItem>

qulonglong PackTypeInfo(const TypeInfo& t) {
    // Each field gets 16 bits: 1, 2 and 3 give 0x300020001. Widening comes before the shift, since
    // a shift by 32 would not fit an int.
    return static_cast<qulonglong>(t.type) | (static_cast<qulonglong>(t.subtype) << 16) |
           (static_cast<qulonglong>(t.third) << 32);
}

TypeInfo UnpackTypeInfo(qulonglong bits) {
    TypeInfo t;
    t.type = static_cast<uint16_t>(bits & 0xFFFF);
    t.subtype = static_cast<uint16_t>((bits >> 16) & 0xFFFF);
    t.third = static_cast<uint16_t>((bits >> 32) & 0xFFFF);
    return t;
}

QTreeWidgetItem* NewCheckItem(const QString& text, const QVariant& data) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    // The item has no parent yet, so the caller owns it until it is added to a tree.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, Qt::UserRole, data);
    return item;
}
