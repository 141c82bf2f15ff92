/*
 * Renders a Value as Qt text, building a standard number format on the spot when the caller passes
 * none.
 */
#include "app/common/ValueText.h"

#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"

QString ValueToQString(const Value* value, const NumberFormat* format) {
    if (value == nullptr) return QString();
    if (format) return QString::fromStdString(value->ToText(format));
    NumberFormat standard;
    standard.grouping = 1;
    standard.fixedDecimals = 1;
    standard.decimals = 2;
    return QString::fromStdString(value->ToText(&standard));
}
