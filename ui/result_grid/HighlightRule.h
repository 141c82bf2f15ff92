#pragma once
// One highlighted column of a result pane: cells whose value the filter accepts are painted
// in the colour, as background or as text.

#include <cstdint>
#include <memory>

#include "engine/values/ValuesFilter.h"

struct HighlightRule {
    int32_t columnNumber = 0;
    int32_t colour = 0;  // a Qt::GlobalColor
    // Shared: one "Highlight..." over the whole set gives every column the same filter; it
    // goes with the last rule that refers to it.
    std::shared_ptr<ValuesFilter> filter;
    bool background = true;
};
