#pragma once
// The check-box trees of the choice dialogs: an item carries its value under Qt::UserRole,
// a type as a TypeInfo packed into 64 bits (type in bits 0-15, subtype 16-31, third 32-47).

#include <QString>
#include <QVariant>

#include "engine/values/NameTables.h"

class QTreeWidgetItem;

qulonglong PackTypeInfo(const TypeInfo& t);
TypeInfo UnpackTypeInfo(qulonglong bits);

// A new unchecked, checkable item of one column with data under Qt::UserRole.
QTreeWidgetItem* NewCheckItem(const QString& text, const QVariant& data);
