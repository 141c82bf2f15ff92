#pragma once
// Value transformations: the codes the user picks from, their help texts (the dialogs
// show them as the labels) and TransformValue, which applies one code to one value.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QMetaType>

#include "engine/values/TransformationSpec.h"
#include "engine/values/Value.h"

enum class Transformation : uint32_t {
    Combine = 0,
    SplitAtSeparator = 1,  // "Split( )"
    SplitAtPosition = 2,   // "Split(3)"
    Uppercase = 3,
    Lowercase = 4,
    LeftTrim = 5,
    RightTrim = 6,
    Trim = 7,
    Right = 8,
    Left = 9,
    Replace = 10,
    ReplaceList = 11,
    Capitalize = 12,
    CapitalizeAll = 13,
    Prefix = 14,
    Postfix = 15,
    Wrap = 16,
    Strip = 17,
    NoPunctuation = 18,
    Insert = 19,
    Remove = 20,
    Convert = 21,
    Truncate = 22,
    NoWhiteSpace = 23,
    SingleWhiteSpace = 24,
    CutBefore = 25,
    CutUntil = 26,
    CutAt = 27,
    CutAfter = 28,
    ReplaceConstant = 29,  // the whole value by operand B, applied by the column layer
    CutTail = 30,
    CutTailIf = 31,
    PadBegin = 32,
    PadEnd = 33,
    TrimPunctuation = 34,
    TrimSingle = 35,
};
Q_DECLARE_METATYPE(Transformation)

using TransformationList = std::vector<std::pair<Transformation, std::string>>;

// The 13 transformations without operands, in the order the user sees them.
void ListBasicTransformations(TransformationList& out);
// The basic ones followed by the 20 with operands (33).
void ListTransformationsWithOperands(TransformationList& out);
// All of the above, then Combine, Split( ) and Split(3) (36).
void ListAllTransformations(TransformationList& out);

// Applies spec.code to v in place. Every code but Convert works only on STRING values.
// True when v was changed; then both its hash bytes are 0 (the storing layer computes
// them again). False leaves v as it was. Reads only code, parameters 0 and 1, position,
// targetType and dateFormat, so one spec may be shared by many threads.
bool TransformValue(Value& v, const TransformationSpec& spec);
