#pragma once
// The string-transformation file "Config/Transformations/Transform.json":
// {"transformations": [{"transformation", "matchRegEx", "replaceRegEx", "RegExEngine",
// "Description", "Before", "After"}]}, and the names of the transformation codes.

#include <QString>
#include <vector>

// 1 "UppercaseAll" .. 41 "Custom5"; 0 names no transformation.
using StringTransformCode = int;

struct CustomTransformation {
    StringTransformCode code = 0;
    QString matchRegEx;
    QString replaceRegEx;
    QString regExEngine;
    QString description;
    QString before;
    QString after;
};

// The code of a transformation name, compared with exact case; 0 for any other text.
int TransformNameToCode(const QString& name);

// Appends every entry in file order (members missing or of another type read as empty text).
// The file is opened read-only. False without a message when it cannot be opened, false after
// the parse-error box when it does not parse, false when "transformations" is not an array.
bool LoadTransformationsJson(const QString& path, std::vector<CustomTransformation>& out);

// The first entry with that code (a later one with the same code is never used), or null.
const CustomTransformation* FindTransformation(const std::vector<CustomTransformation>& entries,
                                               StringTransformCode code);
