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
//              a decimal number (ReadNumberText): an optional sign, digits with at most one
//              '.', and an optional exponent ("1e3", "1.5E-2"); within the type's range
//              (CURRENCY rounds to hundredths, halves away from zero)
//   DATETIME   a local date and time in dateFormat (ReadDateTimeText)
//   VORLETID   "XXXX-XXXX-XXXX-XXXX" or 1 to 16 hexadecimal digits, either case
// Nothing else reads: no blanks around a number, no grouping, currency sign, parentheses,
// "nan", "inf" or hexadecimal number. No text, the empty one included, reads as UNKNOWN,
// CHAR, FORMULA or a code above 13: those types carry no payload, so every text would
// give the same empty value (Value::SetFromText stores nothing for them) and no values
// object stores it; the reason says that the type holds no data. A plain number (see
// ReadPlainNumber) reads as Value::SetFromText reads it; SetFromText stays the lenient
// reading of stored and computed texts and is never used on typed text.
// On refusal *out is unchanged and *reason names the text (QuoteForMessage) and the type.
bool ReadValueText(const std::string& text, DataType type, const std::string& dateFormat, Value* out,
                   std::string* reason);

// true/false/1/0/yes/no, ASCII case ignored. False when the text is none of them.
bool ReadBooleanWord(const std::string& text, bool* value);

// A number of INTEGER, CURRENCY, FLOAT or the double family from the whole text: *bits
// for INTEGER and CURRENCY (hundredths), *real for the double family and FLOAT (a value
// that fits in single precision). INTEGER takes an optional leading '-' and digits;
// the others also a leading '+', one '.' and a decimal exponent. False for any other
// text or type, for a value beyond the type's range ("1e400") and for one too small to
// be told from 0 ("1e-400"): never a cut or rounded-away number.
bool ReadNumberText(const char* text, size_t length, DataType type, int64_t* bits, double* real);

// The short road of ReadNumberText for a plain number (an optional leading minus,
// digits, and for types other than INTEGER at most one point), which most numbers of a
// load are. False for any other text, leaving it to ReadNumberText; where both read, the
// value is the same. For INTEGER, CURRENCY and the double family (not FLOAT).
bool ReadPlainNumber(const char* text, size_t length, DataType type, int64_t* bits, double* real);

// A text shortened for a message (at most 40 bytes, never half a character), in quotes.
std::string QuoteForMessage(const std::string& text);
