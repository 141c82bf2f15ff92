/*
 * Turns the entries of the transformation file into records with numeric codes and finds them
 * again by code. The order of the name table defines the codes: LoadTransformationsJson resolves
 * each entry's name through TransformNameToCode, and FindTransformation then compares plain
 * integers. No state is kept here; the caller holds the vector between loading and lookup.
 */
#include "app/config/ConfigTransformations.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "app/config/ConfigJson.h"

namespace {

// In code order: the name at index i has code i + 1.
const char* const kTransformNames[] = {
    "UppercaseAll",        "LowercaseAll",         "CapitalizeFirst",  "CapitalizeAll",  "TrimLeftWS",
    "TrimRightWS",         "TrimWS",               "StripWS",          "StripExtraWS",   "TrimLeftPunctuation",
    "TrimRightPunctuation", "TrimPunctuation",     "StripPunctuation", "TrimLeftChars",  "TrimRightChars",
    "TrimChars",           "TrimCharsAt",          "CutFirst",         "CutLast",        "CutBefore",
    "CutThrough",          "CutAt",                "CutAfter",         "CutTail",        "PadLeft",
    "PadRight",            "PadBoth",              "Truncate",         "InsertLeft",     "InsertRight",
    "InsertAt",            "Misc1",                "Misc2",            "Misc3",          "Misc4",
    "Misc5",               "Custom1",              "Custom2",          "Custom3",        "Custom4",
    "Custom5",
};
// A name added or dropped stops the build until this count is changed, and the loop bound in
// TransformNameToCode must change with it. New names belong at the end, since one put in the
// middle shifts the codes after it.
static_assert(sizeof(kTransformNames) / sizeof(kTransformNames[0]) == 41, "41 transformations");

}  // namespace

// "TrimWS" is at index 6 and gives 7; "trimws" matches nothing and gives 0.
int TransformNameToCode(const QString& name) {
    for (int i = 0; i < 41; ++i) {
        if (name == QLatin1String(kTransformNames[i])) return i + 1;
    }
    return 0;
}

bool LoadTransformationsJson(const QString& path, std::vector<CustomTransformation>& out) {
    QJsonObject top;
    if (ReadConfigJson(path, &top) != ConfigJsonRead::Ok) return false;
    const QJsonValue entries = top.value(QStringLiteral("transformations"));
    // The failure exits all come before the loop, so out is unchanged whenever the result is
    // false.
    if (!entries.isArray()) return false;
    for (const QJsonValue& value : entries.toArray()) {
        const QJsonObject entry = value.toObject();
        CustomTransformation t;
        // A missing or unknown name gives code 0 and the entry is still appended;
        // FindTransformation refuses 0, so it is never found.
        t.code = TransformNameToCode(entry.value(QStringLiteral("transformation")).toString());
        t.matchRegEx = entry.value(QStringLiteral("matchRegEx")).toString();
        t.replaceRegEx = entry.value(QStringLiteral("replaceRegEx")).toString();
        t.regExEngine = entry.value(QStringLiteral("RegExEngine")).toString();
        t.description = entry.value(QStringLiteral("Description")).toString();
        t.before = entry.value(QStringLiteral("Before")).toString();
        t.after = entry.value(QStringLiteral("After")).toString();
        out.push_back(std::move(t));
    }
    return true;
}

// The result points into entries, so it must not be used after the vector has changed.
const CustomTransformation* FindTransformation(const std::vector<CustomTransformation>& entries,
                                               StringTransformCode code) {
    if (code == 0) return nullptr;
    for (const CustomTransformation& t : entries) {
        if (t.code == code) return &t;
    }
    return nullptr;
}
