#pragma once
// The parts of one delimited text, as "Stack Values..." splits a cell: a delimiter between
// double quotes is ordinary text, the quotes stay in the parts, and each distinct part
// (case-sensitive) is kept once in the order it first appears.

#include <QString>
#include <QStringList>

// Appends to parts the distinct parts of text not already in parts. An empty delimiter
// leaves text whole.
void SplitDelimitedValues(const QString& text, const QString& delimiter, QStringList& parts);
