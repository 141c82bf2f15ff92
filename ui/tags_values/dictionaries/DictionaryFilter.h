#pragma once
// A filter item "DICT:" + name stands for every value of the dictionaries of that name (values
// objects of type Tag, subtype Dictionary Values, public or private). The tags filter, the
// word-index dialog and the table query builder expand such items through these two calls.

#include <string>

class Pod;
class ValuesFilter;

// True when text, upper-cased, starts with "DICT:" (nothing, not even a blank, before it).
bool IsDictionaryReference(const std::string& text);

// Adds a copy of every value of every public and private dictionary whose name equals the
// name in `text` (after "DICT:" and any blanks and tabs), ignoring ASCII case, to filter: with
// operator "Equals" when caseFlag is 0, "Equals (case sensitive)" otherwise. A name that
// matches nothing, a null pod or a null filter adds nothing. Not while a scan uses the filter.
void AddDictionaryValuesToFilter(const std::string& text, Pod* pod, ValuesFilter* filter, int caseFlag);
