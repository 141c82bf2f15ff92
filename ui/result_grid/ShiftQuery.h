#pragma once
// Whether Shift is held as a result-pane action starts (it skips the sort question and
// widens a drill-down to the whole table). One injectable query, so tests can hold Shift
// offscreen. GUI thread only.

#include <functional>

namespace ResultGrid {

// By default the real keyboard's state (offscreen: not held).
bool ShiftHeld();
// Installs (or, with an empty function, removes) the query.
void SetShiftQuery(std::function<bool()> query);

}  // namespace ResultGrid
