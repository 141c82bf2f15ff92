/*
 * Fills a spec with its defaults and gives bounded access to its fixed text fields, leaving the
 * cutting and NUL handling to StoredBytes.
 */
#include "engine/values/TransformationSpec.h"

#include <cstring>

#include "engine/values/StoredBytes.h"

TransformationSpec::TransformationSpec() {
    // The fill must come first, since it would wipe the defaults set below. It also clears any
    // padding, which byte-for-byte copies carry along.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    count = 1;
    position = 0;
    substitutionTable = 0;
    otherRows = 0;
    splitCount = 1;
    intoNewColumn = 1;
}

std::string TransformationSpec::Parameter(size_t index) const {
    if (index >= kParameterCount) return std::string();
    return LoadFixedText(parameters[index], kParameterBytes);
}

bool TransformationSpec::SetParameter(size_t index, const std::string& text) {
    if (index >= kParameterCount) return false;
    return StoreFixedText(parameters[index], kParameterBytes, text);
}

std::string TransformationSpec::DateFormat() const { return LoadFixedText(dateFormat, sizeof(dateFormat)); }

bool TransformationSpec::SetDateFormat(const std::string& text) {
    return StoreFixedText(dateFormat, sizeof(dateFormat), text);
}
