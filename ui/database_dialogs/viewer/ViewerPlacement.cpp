/*
 * Finds the usable screen area under the mouse pointer and computes a staggered window rectangle
 * within it. An installed lookup replaces the real screen query; an empty answer from either falls
 * back to the primary screen.
 */
#include "ui/database_dialogs/viewer/ViewerPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace ViewerPlacement {
namespace {

ScreenAreaLookup& Lookup() {
    static ScreenAreaLookup lookup;
    return lookup;
}

QRect RealScreenAreaAt(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

void SetScreenAreaLookup(ScreenAreaLookup lookup) { Lookup() = std::move(lookup); }

QRect AvailableAreaAtPointer() {
    const QPoint pointer = QCursor::pos();
    const QRect area = Lookup() ? Lookup()(pointer) : RealScreenAreaAt(pointer);
    if (!area.isEmpty()) return area;
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

QRect ViewerGeometry(int depth, const QRect& area) {
    // Depth 0 on a 1920x1080 area at the origin gives 1440x810 at (100, 100); depth 1 starts at
    // (125, 125).
    const int offset = (depth + 4) * 25;
    return QRect(area.left() + offset, area.top() + offset, area.width() * 3 / 4, area.height() * 3 / 4);
}

}  // namespace ViewerPlacement
