#pragma once
// The texts and items a "Save to Menu" builds: the label of one object from the label
// builder's placeholders and the object's tag values, and the 126-byte item that keeps it.

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/storage/MenuBlock.h"
#include "engine/storage/ObjectTableEntry.h"

class Pod;
class ValueList;

// The text that stands for one tag in a label: the tag name for no value lists (empty for a
// null name); otherwise the lists in order, an empty list appending the tag name and a list
// with values replacing the text so far by "a", "a & b", "a, b, & c" or "a & b & ...".
void JoinLabelValues(QString& out, const std::vector<ValueList*>& values, const char* tagName);

// The label builder's text with "%k" (k from 1, over the given tags in order) replaced, at
// its first occurrence only, by the object's values of the k-th tag. A tag id of 0 fills
// nothing. Placeholders without a tag, and later occurrences, stay as they are.
QString BuildMenuLabel(Pod& pod, VorletID id, const QString& pattern, const std::vector<uint64_t>& tagIds);

// The item of one object: its record, the flag 1, the label's UTF-8 bytes cut at 92 on a
// character boundary and zero-filled, a final 0.
Vorlet::MenuItem MakeMenuItem(const VorletRecord& record, const QString& label);
