#pragma once
// A value type as a QtTest data column. Declared once here, as test sources compiled together
// in one batch may declare it only once.

#include <QMetaType>

#include "engine/values/Value.h"

Q_DECLARE_METATYPE(DataType)
