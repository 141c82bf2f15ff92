#pragma once
// Where the result-set viewers open: each nesting level 25 pixels further down and right on
// the screen under the pointer. The screen lookup is one replaceable function, so tests can
// place viewers without a real screen. GUI thread only.

#include <QPoint>
#include <QRect>
#include <functional>

namespace ViewerPlacement {

// The available area of the screen at a point; an empty rectangle when no screen is there.
using ScreenAreaLookup = std::function<QRect(const QPoint& point)>;

// Replaces the lookup (tests); an empty function restores the real screens.
void SetScreenAreaLookup(ScreenAreaLookup lookup);

// The available area of the screen under the pointer, or of the primary screen when no
// screen is under it (offscreen, between screens); empty only when there is no screen at all.
QRect AvailableAreaAtPointer();

// A viewer of a set at that depth (0: no set) in area: left and top at (depth + 4) × 25 from
// the area's corner, three quarters of its width and height.
QRect ViewerGeometry(int depth, const QRect& area);

}  // namespace ViewerPlacement
