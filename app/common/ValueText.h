#pragma once
// A value's text for the interface, as a Qt string.

#include <QString>

class Value;
struct NumberFormat;

// ToText(format) as a Qt string; a null format means grouping on, two fixed decimals; a null
// value gives an empty string.
QString ValueToQString(const Value* value, const NumberFormat* format);
