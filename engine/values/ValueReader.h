#pragma once
// The strict reading of a text as a value: what a person types into a dialog (a tag value,
// a search operand, a cell) and the forms on which the row parsers read a field the same
// way. A text is read whole or refused, never cut to a number, 0 or true.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/values/Value.h"

// The currency signs a CURRENCY text may carry before its digits, in UTF-8: the dollar
// "$", the euro (U+20AC), the pound (U+00A3) and the yen (U+00A5).
inline constexpr const char* kCurrencySigns[] = {"$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"};

// A value of `type` from the whole of `text`, with the operator "Equals (case sensitive)":
//   STRING     any text of at most Value::kMaxTextBytes bytes, byte for byte (also empty)
//   BOOLEAN    true/false, 1/0, yes/no (ReadBooleanWord)
//   INTEGER    an optional leading sign and digits, within 64 bits
//   FLOAT and the double family
//              a decimal number (ReadNumberText): an optional sign, digits with at most one
//              '.', and an optional exponent ("1e3", "1.5E-2"); within the type's range
//   CURRENCY   a decimal number as above, or money: an optional sign, one currency sign
//              (kCurrencySigns) right before the digits, and an integer part whose digits
//              may be grouped by three with ',' ("$5", "-$5", "1,234", "$1,234.56"); the
//              whole of either, currency sign included, in parentheses is a negative
//              ("(1,234.56)", "($1,234.56)"). Money has no exponent. Rounded to hundredths
//              on the decimal digits, halves away from zero ("1.005" is 1.01)
//   DATETIME   a local date and time in dateFormat (ReadDateTimeText)
//   VORLETID   "XXXX-XXXX-XXXX-XXXX" or 1 to 16 hexadecimal digits, either case
// Nothing else reads: no blanks around or inside a number; no grouping, currency sign or
// parentheses but CURRENCY's forms above (not "1,5", "1,2345", "0,123", "$$5", "$-5",
// "(-5)", "$ 5", "5$", "$1e3"); no "nan", "inf" or hexadecimal number. No text, the empty
// one included, reads as UNKNOWN, CHAR, FORMULA or a code above 13: those types carry no
// payload, so every text would give the same empty value (Value::SetFromText stores
// nothing for them) and no values object stores it; the reason says that the type holds
// no data. A plain number (see ReadPlainNumber) reads as Value::SetFromText reads it, with
// one exception: CURRENCY rounds on the decimal digits where SetFromText rounds the double
// nearest them, so a half the double misses differs ("1.005": 101 here, 100 there), as
// may a value at the very end of the 64 bits. SetFromText stays the lenient reading of
// stored and computed texts and is never used on typed text.
// On refusal *out is unchanged and *reason names the text (QuoteForMessage) and the type.
bool ReadValueText(const std::string& text, DataType type, const std::string& dateFormat, Value* out,
                   std::string* reason);

// true/false/1/0/yes/no, ASCII case ignored. False when the text is none of them.
bool ReadBooleanWord(const std::string& text, bool* value);

// A number of INTEGER, CURRENCY, FLOAT or the double family from the whole text: *bits
// for INTEGER and CURRENCY (hundredths, as DecimalToHundredths rounds), *real for the
// double family and FLOAT (a value that fits in single precision). INTEGER takes an
// optional leading sign and digits; the others also one '.' and a decimal exponent, and
// CURRENCY its money forms (ReadValueText). False for any other text or type, for a value
// beyond the type's range ("1e400") and for one too small to be told from 0 ("1e-400"):
// never a cut or rounded-away number.
bool ReadNumberText(const char* text, size_t length, DataType type, int64_t* bits, double* real);

// The short road of ReadNumberText for a plain number (an optional leading minus,
// digits, and for types other than INTEGER at most one point), which most numbers of a
// load are. False for any other text, leaving it to ReadNumberText; where both read, the
// value is the same. For INTEGER, CURRENCY and the double family (not FLOAT).
bool ReadPlainNumber(const char* text, size_t length, DataType type, int64_t* bits, double* real);

// A text shortened for a message (at most 40 bytes, never half a character), in quotes.
std::string QuoteForMessage(const std::string& text);
