/*
 * Answers ShiftHeld from the installed query, or from the live keyboard when none is set; a
 * function-local static holds that one query.
 */
#include "ui/result_grid/ShiftQuery.h"

#include <QGuiApplication>

namespace ResultGrid {
namespace {
std::function<bool()>& Query() {
    static std::function<bool()> query;
    return query;
}
}  // namespace

bool ShiftHeld() {
    if (Query()) return Query()();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void SetShiftQuery(std::function<bool()> query) { Query() = std::move(query); }

}  // namespace ResultGrid
