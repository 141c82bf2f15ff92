#pragma once
// The strict reading of a text as a value: what a person types into a dialog (a tag value,
// a search operand, a cell) and the forms on which the row parsers read a field the same
// way. A text is read whole or refused, never cut to a number, 0 or true.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/values/Value.h"

// A value of `type` from the whole of `text`, with the operator "Equals (case sensitive)":
//   STRING     any text of at most Value::kMaxTextBytes bytes, byte for byte (also empty)
//   BOOLEAN    true/false, 1/0, yes/no (ReadBooleanWord)
//   INTEGER    an optional leading '-' and digits, within 64 bits
//   CURRENCY, FLOAT and the double family
//              a plain number: an optional leading '-', digits and at most one '.', with
//              at least one digit; within the type's range (CURRENCY rounds to hundredths,
//              halves away from zero)
//   DATETIME   a local date and time in dateFormat (ReadDateTimeText)
//   VORLETID   "XXXX-XXXX-XXXX-XXXX" or 1 to 16 hexadecimal digits, either case
// Nothing else reads: no blanks around a number, no '+', grouping, exponent or
// parentheses. No text, the empty one included, reads as UNKNOWN, CHAR, FORMULA or a code
// above 13: those types carry no payload, so every text would give the same empty value
// (Value::SetFromText stores nothing for them) and no values object stores it; the reason
// says that the type holds no data. Each value read is the one Value::SetFromText (and so
// a table load) gives the same text.
// On refusal *out is unchanged and *reason names the text (QuoteForMessage) and the type.
bool ReadValueText(const std::string& text, DataType type, const std::string& dateFormat, Value* out,
                   std::string* reason);

// true/false/1/0/yes/no, ASCII case ignored. False when the text is none of them.
bool ReadBooleanWord(const std::string& text, bool* value);

// A plain number (an optional leading minus, digits, at most one point) of INTEGER,
// CURRENCY or the double family, read as Value::SetFromText reads it: *bits for INTEGER
// (the digits before a point) and CURRENCY (hundredths), *real for the double family.
// False for any other text or type, and for a number out of the type's range.
bool ReadPlainNumber(const char* text, size_t length, DataType type, int64_t* bits, double* real);

// A text shortened for a message (at most 40 bytes, never half a character), in quotes.
std::string QuoteForMessage(const std::string& text);
