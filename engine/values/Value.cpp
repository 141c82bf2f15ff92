/*
 * Holds one typed cell value, either text or a number packed into 64 bits, together with the
 * operator it applies when it serves as a filter operand. Text comes in through a character
 * stripper and locale-free parsers, and goes out through formatters that treat sign and magnitude
 * separately. The current type decides how the payload is read, so a type change has to compute
 * the new payload before the old type and text go. Size, hashes and the compiled pattern are
 * caches derived from the content and are reset or refreshed when it changes. Matching answers 0
 * for a hit, and the two equality operators also give a direction.
 */
#include "engine/values/Value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <type_traits>

#include "engine/platform/Regex.h"
#include "engine/values/BoundedPattern.h"
#include "engine/values/AsciiText.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/SafeNumbers.h"
#include "engine/values/VorletId.h"

// The bound is fixed at 18, so a new operator needs a row here and a larger size. Numeric types
// answer just part of this list; see MatchOrdered.
const FilterOperatorEntry kFilterOperators[18] = {
    {CompareOp::MatchAny, "Match any"},
    {CompareOp::IsNull, "IS NULL"},
    {CompareOp::Equals, "Equals"},
    {CompareOp::EqualsCaseSensitive, "Equals (case sensitive)"},
    {CompareOp::NotEquals, "Not Equals"},
    {CompareOp::NotEqualsCaseSensitive, "Not Equals (case sensitive)"},
    {CompareOp::StartsWith, "Starts with"},
    {CompareOp::StartsWithCaseSensitive, "Starts with (case sensitive)"},
    {CompareOp::Contains, "Contains"},
    {CompareOp::ContainsCaseSensitive, "Contains (case sensitive)"},
    {CompareOp::EndsWith, "Ends with"},
    {CompareOp::EndsWithCaseSensitive, "Ends with (case sensitive)"},
    {CompareOp::GreaterThan, "Greater than"},
    {CompareOp::GreaterEqual, "Greater equal"},
    {CompareOp::LessThan, "Less than"},
    {CompareOp::LessEqual, "Less equal"},
    {CompareOp::In, "IN"},
    {CompareOp::MatchRegex, "Match Regular Expression"},
};

// ---------------------------------------------------------------------------------------
// Type vocabulary

namespace {

// Indexed by the numeric type code, so the order here must follow the enum. Code 13 is the last
// valid index, which is why range tests in this code compare with 13.
const char* const kTypeNames[14] = {"UNKNOWN", "CHAR",     "STRING", "INTEGER",  "BOOLEAN",   "DATETIME", "CURRENCY",
                                    "FORMULA", "VORLETID", "DOUBLE", "FLOAT",    "LATITUDE", "LONGITUDE", "ALTITUDE"};
// UNKNOWN is left out, so DataTypeFromName reaches it only as its fallback. The names are
// distinct, so the order affects how soon a name is found and not which type is returned.
const DataType kLookupOrder[13] = {DataType::STRING,   DataType::INTEGER,  DataType::DOUBLE,    DataType::BOOLEAN,
                                   DataType::CURRENCY, DataType::DATETIME, DataType::FORMULA,   DataType::VORLETID,
                                   DataType::CHAR,     DataType::FLOAT,    DataType::LATITUDE,  DataType::LONGITUDE,
                                   DataType::ALTITUDE};
// The order in which names are handed out. It differs from the lookup order in placing DATETIME
// before CURRENCY.
const DataType kListOrder[13] = {DataType::STRING,   DataType::INTEGER,  DataType::DOUBLE,   DataType::BOOLEAN,
                                 DataType::DATETIME, DataType::CURRENCY, DataType::FORMULA,  DataType::VORLETID,
                                 DataType::CHAR,     DataType::FLOAT,    DataType::LATITUDE, DataType::LONGITUDE,
                                 DataType::ALTITUDE};

// A value outside the enum's names survives the cast as a large code, which callers catch by
// testing against 13.
unsigned Code(DataType type) { return static_cast<unsigned>(type); }

}  // namespace

// These four share one payload form, an 8-byte double, and differ in type code and default number
// of decimals.
bool IsDoubleType(DataType type) {
    return type == DataType::DOUBLE || type == DataType::LATITUDE || type == DataType::LONGITUDE ||
           type == DataType::ALTITUDE;
}

// DATETIME is not counted as numeric here, although Add and MatchNumber do handle it as a 64-bit
// integer.
bool IsNumericType(DataType type) {
    return type == DataType::INTEGER || type == DataType::CURRENCY || type == DataType::FLOAT || IsDoubleType(type);
}

// The range test comes before the array access, so an out-of-range code yields a name instead of
// reading past the table.
std::string DataTypeName(DataType type) { return Code(type) <= 13 ? kTypeNames[Code(type)] : "UNKNOWN"; }

// The name is upper-cased first, so "integer" and "Integer" both find INTEGER. Text that names no
// listed type yields UNKNOWN.
DataType DataTypeFromName(const std::string& name) {
    std::string upper = AsciiUpperCopy(name);
    for (DataType type : kLookupOrder) {
        if (upper == kTypeNames[Code(type)]) return type;
    }
    return DataType::UNKNOWN;
}

// Appends to the vector without clearing it, so a caller that reuses one gets the names after its
// earlier content.
void ListDataTypeNames(std::vector<std::string>& out) {
    for (DataType type : kListOrder) out.push_back(kTypeNames[Code(type)]);
}

// FLOAT reports 8 bytes although its number fills 4, in line with the size_ the factories give it.
// STRING, UNKNOWN, FORMULA and out-of-range codes share the 1000 of the default branch; ConvertTo
// does not use that figure for them and sets their size itself.
uint16_t DataTypeSize(DataType type) {
    switch (type) {
        case DataType::CHAR:
        case DataType::BOOLEAN: return 1;
        case DataType::INTEGER:
        case DataType::DATETIME:
        case DataType::CURRENCY:
        case DataType::VORLETID:
        case DataType::DOUBLE:
        case DataType::FLOAT:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: return 8;
        default: return 1000;
    }
}

// ---------------------------------------------------------------------------------------
// Numbers from text, without undefined behaviour on any input

namespace {

// Writes the stripped form of [in, in + n) to out (room for n bytes); returns its length.
size_t StripNumberChars(const char* in, size_t n, char* out, bool* keptPoint) {
    // Characters other than digits, the first point and a leading sign are dropped. "(1,234.50)"
    // becomes "-1234.50": the opening parenthesis turns into the minus, while the comma and the
    // closing parenthesis vanish. Output never outgrows input, because one input byte writes at
    // most one output byte.
    size_t len = 0;
    bool point = false;
    // Parentheses mean a negative amount only as a pair around the whole text, so "(5" gives "5"
    // and not "-5".
    bool parenthesised = n > 0 && in[0] == '(' && in[n - 1] == ')';
    for (size_t i = 0; i < n; ++i) {
        char c = in[i];
        if (c >= '0' && c <= '9') {
            out[len++] = c;
        } else if (c == '.') {
            // Later points are skipped but the digits after them stay, so "1.2.3" becomes "1.23".
            if (!point) out[len++] = c;
            point = true;
        } else if (i == 0 && (c == '-' || (c == '(' && parenthesised))) {
            // A sign counts only as the very first byte; a hyphen further in, as in "555-1234", is
            // dropped like other punctuation.
            out[len++] = '-';
        }
    }
    *keptPoint = point;
    return len;
}

// Strips into a stack buffer for the usual short texts.
template <typename Body>
auto WithStripped(const std::string& text, Body body) {
    // Calls body with a pointer and length that are valid only during the call. The buffer carries
    // no terminating NUL, so body must honour the length. Texts of up to 64 bytes need no heap
    // allocation.
    bool point = false;
    char small[64];
    if (text.size() <= sizeof(small)) {
        size_t len = StripNumberChars(text.data(), text.size(), small, &point);
        return body(small, len);
    }
    std::string big(text.size(), '\0');
    size_t len = StripNumberChars(text.data(), text.size(), &big[0], &point);
    return body(big.data(), len);
}

// from_chars stops at the first character that does not fit, so "12.7" gives 12. Empty text, a
// lone minus and a number beyond 64 bits return false and leave *out as it was.
bool ParseInt64(const char* p, size_t len, int64_t* out) {
    std::from_chars_result r = std::from_chars(p, p + len, *out);
    return r.ec == std::errc() && r.ptr != p;
}

// Fixed format accepts no exponent, and from_chars ignores the locale, so the point is the decimal
// mark everywhere. A number out of range for F returns false.
template <typename F>
bool ParseFloating(const char* p, size_t len, F* out) {
    std::from_chars_result r = std::from_chars(p, p + len, *out, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr != p;
}

// The longest result, the minimum int64_t, has 19 digits and a sign, so 24 bytes suffice and the
// error code needs no test.
std::string Int64Text(int64_t n) {
    char buffer[24];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), n);
    return std::string(buffer, r.ptr);
}

// Negating in unsigned arithmetic keeps the minimum int64_t defined: its magnitude
// 9223372036854775808 does not fit in int64_t but fits in uint64_t.
uint64_t Magnitude(int64_t n) { return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); }

std::string UInt64Text(uint64_t n) {
    char buffer[24];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), n);
    return std::string(buffer, r.ptr);
}

// Text() returns a reference even when a value has no text, so it needs an empty string that
// outlives the call.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

// Replaces the text by its stripped form and reports whether a decimal point was seen, which lets
// a caller tell "12." or "1.5" from a whole number.
bool StripToNumber(std::string& text) {
    bool point = false;
    std::string out(text.size(), '\0');
    out.resize(StripNumberChars(text.data(), text.size(), &out[0], &point));
    text.swap(out);
    return point;
}

// A text with n commas gives n + 1 parts, empty ones included: "a,,b" yields "a", "" and "b", and
// an empty text yields one empty part.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Keeps the first occurrence of a part, in input order, and drops empty parts: "b,a,,b" yields "b"
// and "a". Parts are compared byte for byte, so "A" and "a" both stay. The scan of kept parts
// makes the cost quadratic in the number of distinct parts.
std::vector<std::string> SplitUniqueList(const std::string& text) {
    std::vector<std::string> kept;
    for (std::string& part : SplitAtCommas(text)) {
        if (part.empty()) continue;
        bool seen = false;
        for (const std::string& k : kept) {
            if (k == part) {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(std::move(part));
    }
    return kept;
}

// ---------------------------------------------------------------------------------------
// Regular expressions of operator 17
//
// libstdc++'s default (depth-first) matcher backtracks exponentially and recurses per
// subject character. Patterns therefore run in its polynomial (breadth-first) mode, which
// refuses back-references, as one pass over the subject; patterns and subjects are bounded
// so that one comparison of a stored text stays within tens of milliseconds.

struct CompiledPattern {
    // The form with the leading "any text", not the bare pattern, so it has to be run with
    // match_continuous.
    std::regex expression;
    // Number of subject bytes that are searched; the rest of a longer text is ignored.
    size_t subjectLimit;
};

namespace {

// Checked before the weight is computed, so the scan in PatternWeight runs over a short text.
constexpr size_t kMaxPatternBytes = 256;
constexpr size_t kMaxSubjectBytes = 4096;  // every stored text (at most 4000 bytes) whole
// A lookahead runs a nested match, with its own copy of the automaton, at every position:
// such patterns search a shorter prefix and must stay small.
constexpr size_t kMaxLookaheadSubjectBytes = 256;
// Compared with the result of PatternWeight, so these two limits count estimated automaton states
// and not bytes.
constexpr uint64_t kMaxLookaheadPatternWeight = 100;
constexpr uint64_t kMaxPatternWeight = 500;

// A rough count of the automaton states the pattern expands to: counted repetitions
// multiply what they repeat ("(a?){5000}" is short but huge).
uint64_t PatternWeight(const std::string& p) {
    // Capping after each step keeps the sums and products within 64 bits: two factors near 2^30
    // multiply to about 2^60.
    auto cap = [](uint64_t w) { return std::min<uint64_t>(w, 1u << 30); };
    // A stack with one running weight per open parenthesis; the bottom entry stands for the
    // pattern outside the groups and is never popped.
    std::vector<uint64_t> groups(1, 0);
    // Weight of the latest item, which is what a following counted repetition multiplies.
    uint64_t last = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        // An escape and the character after it count as one item, so an escaped bracket or brace
        // does not open anything here.
        if (c == '\\') {
            ++i;
            last = 1;
            groups.back() = cap(groups.back() + 1);
        } else if (c == '[') {
            // A bracket class counts 1 however many characters it lists. The loop steps over
            // escaped characters so that an escaped ']' does not end the class early.
            size_t j = i + 1;
            if (j < p.size() && p[j] == '^') ++j;
            for (; j < p.size() && p[j] != ']'; ++j) {
                if (p[j] == '\\') ++j;
            }
            i = j;
            last = 1;
            groups.back() = cap(groups.back() + 1);
        } else if (c == '(') {
            // A group costs 2 on top of its content.
            groups.push_back(2);
        } else if (c == ')') {
            // The closed group's weight moves into the enclosing one and becomes the item a
            // repetition would multiply. An unmatched ')' is passed over so that the bottom entry
            // stays.
            if (groups.size() > 1) {
                last = groups.back();
                groups.pop_back();
                groups.back() = cap(groups.back() + last);
            }
        } else if (c == '{') {
            // Reads {n}, {n,} or {n,m}. An open upper bound counts as low + 1, so {3,} is weighed
            // like {3,4}.
            uint64_t low = 0, high = 0;
            size_t j = i + 1;
            bool digits = false;
            for (; j < p.size() && p[j] >= '0' && p[j] <= '9'; ++j, digits = true) low = cap(low * 10 + uint64_t(p[j] - '0'));
            high = low;
            if (j < p.size() && p[j] == ',') {
                ++j;
                high = low + 1;
                uint64_t h = 0;
                bool hd = false;
                for (; j < p.size() && p[j] >= '0' && p[j] <= '9'; ++j, hd = true) h = cap(h * 10 + uint64_t(p[j] - '0'));
                if (hd) high = h;
            }
            if (digits && j < p.size() && p[j] == '}') {
                // Traced on "(a?){5000}": the group weighs 2 + 1 + 1 = 4, count is 5001, and 4 *
                // 5001 = 20004 is added to the 4 already counted, giving 20008, far above either
                // limit.
                uint64_t count = std::max(low, high) + 1;
                groups.back() = cap(groups.back() + cap(last * count));
                // Storing the product as the latest item makes nested repetitions multiply: a
                // group that holds a repetition carries the expanded weight outward.
                last = cap(last * count);
                i = j;
            } else {
                // A brace that does not form a repetition counts as one plain character, and since
                // i stays put, what follows it is weighed as usual.
                last = 1;
                groups.back() = cap(groups.back() + 1);
            }
        } else {
            last = 1;
            groups.back() = cap(groups.back() + 1);
        }
    }
    uint64_t total = 0;
    // Groups left open still have their weight on the stack, so the sum covers all entries.
    for (uint64_t g : groups) total = cap(total + g);
    return total;
}

// Takes over the unanchored form and its limit from the bounded pattern; the bare expression is
// dropped. Null means the pattern was rejected.
std::unique_ptr<CompiledPattern> CompilePattern(const std::string& pattern) {
    std::unique_ptr<BoundedPattern> bounded = CompileBoundedPattern(pattern);
    if (!bounded) return nullptr;
    auto compiled = std::make_unique<CompiledPattern>();
    compiled->expression = std::move(bounded->anywhere);
    compiled->subjectLimit = bounded->subjectLimit;
    return compiled;
}

bool SearchPattern(const CompiledPattern& compiled, const char* subject) {
    // Asking for one byte beyond the limit separates a text that just fits from a longer one: with
    // a limit of 4096, a 4096-byte text is searched whole, while a 5000-byte text reports 4097 and
    // is cut.
    size_t len = strnlen(subject, compiled.subjectLimit + 1);
    // The expression itself begins with "any text", so anchoring the match at the first byte still
    // finds the pattern anywhere and avoids a fresh attempt per position.
    auto flags = std::regex_constants::match_continuous;
    if (len > compiled.subjectLimit) {
        len = compiled.subjectLimit;
        flags |= std::regex_constants::match_not_eol;  // the cut is not the end of the text
    }
    // The matcher may throw while it runs, for example on exhausted resources; that counts as no
    // match and does not leave the comparison.
    try {
        return std::regex_search(subject, subject + len, compiled.expression, flags);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Cheap tests come first: length, then weight, and only then the compilation, whose cost those
// tests bound. Null is returned for a pattern that is too long, too heavy or invalid.
std::unique_ptr<BoundedPattern> CompileBoundedPattern(const std::string& pattern) {
    if (pattern.size() > kMaxPatternBytes) return nullptr;
    // A plain text search, so an escaped parenthesis followed by "?=" also counts as a lookahead.
    // Such a mistake only applies the stricter limits.
    const bool lookahead = pattern.find("(?=") != std::string::npos || pattern.find("(?!") != std::string::npos;
    if (PatternWeight(pattern) > (lookahead ? kMaxLookaheadPatternWeight : kMaxPatternWeight)) return nullptr;
    try {
        const auto flags = std::regex::ECMAScript | Platform::BoundedRegexFlags();
        auto compiled = std::make_unique<BoundedPattern>();
        // Without this first compilation, "a)(?:b" would slip through: it is invalid alone, but
        // the wrapping below would close its parentheses.
        compiled->expression = std::regex(pattern, flags);  // the pattern must be valid on its own
        // A leading "any text" lets one pass find a match starting anywhere.
        compiled->anywhere = std::regex("[\\s\\S]*(?:" + pattern + ")", flags);
        compiled->subjectLimit = lookahead ? kMaxLookaheadSubjectBytes : kMaxSubjectBytes;
        return compiled;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Construction

Value::Value() = default;

// Text and keys are duplicated, so the copy shares no storage with the source. The compiled
// pattern is not copied; a copied regex operand compiles its own when it is first needed.
Value::Value(const Value& other)
    : bits_(other.bits_),
      text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr),
      locator_(other.locator_),
      keys_(other.keys_ ? std::make_unique<std::vector<uint64_t>>(*other.keys_) : nullptr),
      refCount_(other.refCount_),
      op_(other.op_),
      size_(other.size_),
      type_(other.type_),
      hash1_(other.hash1_),
      hash2_(other.hash2_),
      negate_(other.negate_),
      isNull_(other.isNull_) {}

// One shared empty vector lets a reference be returned where a value has no key list.
const std::vector<uint64_t>& Value::NoKeys() {
    static const std::vector<uint64_t> none;
    return none;
}

// CompiledPattern is complete only from its definition above, so the members that may have to
// destroy one are defaulted here.
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

// Null is allowed, as delete does nothing with it.
void DeleteValue(Value* value) { delete value; }

// The type must be set before SetFromText, which chooses its parser by it. The parser's result is
// not passed on: "abc" as an INTEGER strips to nothing, fails to parse and still gives a value
// that is not NULL.
Value Value::FromText(const std::string& text, DataType type, CompareOp op) {
    Value v;
    v.type_ = type;
    v.op_ = op;
    v.isNull_ = 0;
    v.SetFromText(text);
    return v;
}

// Reads as many bytes as the type needs: one for BOOLEAN, four for FLOAT, eight for the other
// numbers, and text up to its NUL. The buffer must hold at least that much. CHAR, FORMULA and
// UNKNOWN read nothing.
Value Value::FromRaw(const void* stored, DataType type, CompareOp op) {
    Value v;
    v.type_ = type;
    v.op_ = op;
    v.isNull_ = 0;
    if (type == DataType::STRING) {
        const char* text = static_cast<const char*>(stored);
        // Nothing past the 4000 kept bytes (and the one that tells a cut character) is read.
        v.SetFromText(text ? std::string(text, strnlen(text, kMaxTextBytes + 1)) : std::string());
        return v;
    }
    // A null pointer does not make the value NULL: isNull_ is already 0, and the payload keeps its
    // initial state.
    if (stored == nullptr) return v;
    switch (type) {
        case DataType::BOOLEAN:
            v.bits_ = *static_cast<const unsigned char*>(stored);
            v.size_ = 1;
            break;
        case DataType::FLOAT: {
            float f;
            std::memcpy(&f, stored, 4);
            v.SetF32(f);
            v.size_ = 8;
            break;
        }
        case DataType::INTEGER:
        case DataType::DATETIME:
        case DataType::CURRENCY:
        case DataType::VORLETID:
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE:
            // memcpy puts no alignment demand on the stored bytes, which may lie anywhere in a
            // record.
            std::memcpy(&v.bits_, stored, 8);
            v.size_ = 8;
            break;
        default: break;
    }
    return v;
}

// Takes the payload as stored, without scaling: 1050 as CURRENCY means 10.50. SetFromInt64
// differs, as it takes whole units and multiplies by 100.
Value Value::FromInt64(int64_t bits, DataType type, CompareOp op) {
    Value v;
    v.type_ = type;
    v.op_ = op;
    v.isNull_ = 0;
    if (type == DataType::STRING) {
        // A STRING's payload is its text: raw bits would make a text out of nothing.
        v.text_ = std::make_unique<std::string>();
        return v;
    }
    v.SetI64(bits);
    // A FLOAT's payload is the bit pattern of a single in the low four bytes, so the argument is
    // read as such a pattern and not as a number to convert.
    if (type == DataType::FLOAT) v.bits_ &= 0xFFFFFFFFu;
    v.size_ = 8;
    return v;
}

// Outside FLOAT and STRING the double's bit pattern goes into the payload unconverted, which reads
// back as the same number for the double family.
Value Value::FromDouble(double x, DataType type, CompareOp op) {
    Value v;
    v.type_ = type;
    v.op_ = op;
    v.isNull_ = 0;
    if (type == DataType::STRING) {
        v.text_ = std::make_unique<std::string>();
        return v;
    }
    if (type == DataType::FLOAT) {
        v.SetF32(NarrowToFloat(x));  // a FLOAT reads its first 4 bytes as a single
    } else {
        v.SetF64(x);
    }
    v.size_ = 8;
    return v;
}

Value Value::FromFloat(float x) {
    Value v;
    v.type_ = DataType::FLOAT;
    v.isNull_ = 0;
    v.SetF32(x);
    v.size_ = 8;
    return v;
}

Value Value::FromBool(bool b) {
    Value v;
    v.type_ = DataType::BOOLEAN;
    v.isNull_ = 0;
    // Exactly 1 matters, because ToText prints "true" for that byte value alone.
    v.bits_ = b ? 1 : 0;
    v.size_ = 1;
    return v;
}

// Takes over type, content, caches and NULL state, but leaves operator, negation, reference count,
// locator and keys alone, so a filter operand can receive a new value and still compare the same
// way.
void Value::Assign(const Value& other) {
    if (&other == this) return;
    type_ = other.type_;
    // The compiled pattern belongs to the old text and would otherwise go on matching it.
    regex_.reset();
    if (type_ == DataType::STRING) {
        text_ = std::make_unique<std::string>(other.text_ ? *other.text_ : std::string());
        bits_ = 0;
    } else {
        text_.reset();
        switch (type_) {
            // Just the bytes that belong to the type are taken, so stray upper bytes of the source
            // do not reach the hash or later reads of the whole word.
            case DataType::BOOLEAN: bits_ = other.bits_ & 0xFF; break;
            case DataType::FLOAT: bits_ = other.bits_ & 0xFFFFFFFFu; break;
            case DataType::UNKNOWN:
            case DataType::CHAR:
            case DataType::FORMULA: break;
            default:
                if (Code(type_) <= 13) bits_ = other.bits_;
                break;
        }
    }
    size_ = other.size_;
    hash1_ = other.hash1_;
    hash2_ = other.hash2_;
    isNull_ = other.isNull_;
    mark_ = other.mark_;
}

// ---------------------------------------------------------------------------------------
// Payload helpers

double Value::F64() const {
    // Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
    // aliasing rules.
    double d;
    std::memcpy(&d, &bits_, 8);
    return d;
}

float Value::F32() const {
    float f;
    // Reads the low half of the word, the same half that SetF32 writes.
    uint32_t low = static_cast<uint32_t>(bits_);
    std::memcpy(&f, &low, 4);
    return f;
}

void Value::SetF64(double v) { std::memcpy(&bits_, &v, 8); }

void Value::SetF32(float v) {
    uint32_t low;
    std::memcpy(&low, &v, 4);
    // The widening clears the upper four bytes, so one float always produces one 64-bit word and
    // thus one hash.
    bits_ = low;
}

// Gives an empty string for other types and for a STRING without storage, which spares callers a
// null test. The reference lasts until the text is replaced or dropped.
const std::string& Value::Text() const {
    return (type_ == DataType::STRING && text_) ? *text_ : EmptyText();
}

// Points into this object or its string, so it is valid only while the value lives and its content
// stays unchanged.
const void* Value::RawData() const {
    if (type_ == DataType::STRING) return Text().c_str();
    return &bits_;
}

// type_ must already be STRING, since the size is derived through ContentLength, which goes by the
// type. The length is not limited here; cutting is left to SetFromText.
void Value::SetText(std::string text) {
    regex_.reset();
    if (text_) {
        *text_ = std::move(text);
    } else {
        text_ = std::make_unique<std::string>(std::move(text));
    }
    SetStringSize();
}

void Value::DropText() {
    text_.reset();
    regex_.reset();
}

// The 16-bit field saturates: a text of 70000 bytes stores 65535, and StoredLength takes that
// figure as a sign to count again.
void Value::SetStringSize() { size_ = static_cast<uint16_t>(std::min<size_t>(ContentLength(), 0xFFFF)); }

size_t Value::StoredLength() const {
    // 0 means not yet known and 0xFFFF means too long for the field; both lead to a fresh count.
    if (size_ != 0 && size_ != 0xFFFF) return size_;
    return ContentLength();
}

size_t Value::ContentLength() const {
    switch (type_) {
        case DataType::STRING: {
            // A text counts its terminating NUL, so "abc" has length 4, while an empty text has
            // length 0 and not 1.
            size_t len = Text().size();
            return len == 0 ? 0 : len + 1;
        }
        case DataType::BOOLEAN: return 1;
        case DataType::UNKNOWN:
        case DataType::CHAR:
        case DataType::FORMULA: return 0;
        default: return Code(type_) <= 13 ? 8 : 0;
    }
}

// ---------------------------------------------------------------------------------------
// Content

bool Value::SetFromText(const std::string& text) {
    // Clears the hashes up front, even when parsing fails below. On failure the payload and size
    // stay as they were and false is returned. isNull_ is not touched, so a caller that fills a
    // NULL value has to clear it.
    hash1_ = 0;
    hash2_ = 0;
    if (type_ == DataType::STRING) {
        size_t keep = Utf8SafeLength(text.data(), text.size(), kMaxTextBytes);
        // The cut happens here and not in SetText, so that sums built by Add can grow beyond the
        // limit.
        SetText(keep < text.size() ? text.substr(0, keep) : text);
        hash1_ = ComputeHash();
        return true;
    }
    // Empty text means zero for the other types and succeeds, although the parsers would refuse
    // it.
    if (text.empty()) {
        bits_ = 0;
        return true;
    }
    switch (type_) {
        case DataType::INTEGER: {
            int64_t n = 0;
            // The number is parsed into a local, so a failed parse cannot disturb the payload.
            // Digits after a point are ignored: "1,234.9" gives 1234.
            if (!WithStripped(text, [&](const char* p, size_t len) { return ParseInt64(p, len, &n); })) return false;
            SetI64(n);
            size_ = 8;
            return true;
        }
        case DataType::BOOLEAN:
            bits_ = 1;
            size_ = 1;
            return true;
        case DataType::DATETIME:
            SetI64(TextToDateTime(text, kDefaultDateTimeFormat));
            size_ = 8;
            return true;
        case DataType::CURRENCY: {
            double d = 0;
            if (!WithStripped(text, [&](const char* p, size_t len) { return ParseFloating(p, len, &d); })) return false;
            // Amounts are kept in hundredths. Rounding is needed because 0.29 * 100 comes out
            // slightly below 29 in binary, and truncation would store 28.
            double cents = std::round(d * 100.0);
            // Casting a double outside the int64_t range is undefined, so the test must come
            // before the cast.
            if (!FitsInt64(cents)) return false;
            SetI64(static_cast<int64_t>(cents));
            size_ = 8;
            return true;
        }
        case DataType::VORLETID: {
            VorletID id = 0;
            if (!VorletIdFromText(text, &id)) return false;
            bits_ = id;
            size_ = 8;
            return true;
        }
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: {
            double d = 0;
            if (!WithStripped(text, [&](const char* p, size_t len) { return ParseFloating(p, len, &d); })) return false;
            SetF64(d);
            size_ = 8;
            return true;
        }
        case DataType::FLOAT: {
            // Parsed directly as a float, so the text is rounded once and not first to double and
            // then to single.
            float f = 0;
            if (!WithStripped(text, [&](const char* p, size_t len) { return ParseFloating(p, len, &f); })) return false;
            SetF32(f);
            size_ = 8;
            return true;
        }
        default:
            bits_ = 0;
            size_ = 0;
            return true;
    }
}

// Types without content are refused before anything changes. For the others n is a number to
// convert: 12 becomes 1200 hundredths as CURRENCY, 12.0 as DOUBLE and "12" as STRING.
bool Value::SetFromInt64(int64_t n) {
    if (type_ == DataType::UNKNOWN || type_ == DataType::CHAR || type_ == DataType::FORMULA || Code(type_) > 13) {
        return false;
    }
    hash1_ = 0;
    hash2_ = 0;
    switch (type_) {
        case DataType::STRING:
            SetText(Int64Text(n));
            hash1_ = ComputeHash();
            return true;
        case DataType::BOOLEAN:
            bits_ = n != 0 ? 1 : 0;
            size_ = 1;
            return true;
        case DataType::CURRENCY: SetI64(WrapMul(n, 100)); break;
        case DataType::FLOAT: SetF32(static_cast<float>(n)); break;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: SetF64(static_cast<double>(n)); break;
        default: SetI64(n); break;  // INTEGER, DATETIME, VORLETID
    }
    size_ = 8;
    return true;
}

namespace {

// prefix + magnitude + postfix, signed as the format says.
std::string WrapSigned(const NumberFormat& f, const std::string& magnitude, bool negative) {
    // magnitude must carry no sign. The sign goes outside the prefix: with prefix "$", minus 5
    // reads "-$5" or "($5)".
    std::string t = f.prefix + magnitude + f.postfix;
    if (!negative) return t;
    return f.negativeInParentheses ? "(" + t + ")" : "-" + t;
}

// With grouping off and fixed decimals on, the text keeps only the asked decimals.
std::string CutDecimals(std::string m, int decimals, int keep) {
    // Shortens but does not pad or round: "12.3400" with keep 2 gives "12.34", and "12" is
    // returned as it is. With no decimals asked, the point goes too. Both callers pass a positive
    // keep whenever decimals is positive, which the cast to size_t relies on.
    size_t point = m.find('.');
    if (point == std::string::npos) return m;
    if (decimals <= 0) {
        m.resize(point);
    } else if (m.size() > point + 1 + static_cast<size_t>(keep)) {
        m.resize(point + 1 + static_cast<size_t>(keep));
    }
    return m;
}

}  // namespace

// NULL is tested first, so the payload of a NULL value does not show. Without a format, the
// number's plain form is returned; with one, the magnitude is formatted alone and WrapSigned adds
// sign, prefix and postfix.
std::string Value::ToText(const NumberFormat* f) const {
    if (isNull_) return "NULL";
    switch (type_) {
        case DataType::STRING: return Text();
        case DataType::INTEGER: {
            int64_t n = I64();
            if (!f) return Int64Text(n);
            // Splitting off the sign keeps it out of the digit grouping and also covers the
            // minimum int64_t, which has no positive counterpart.
            std::string m = UInt64Text(Magnitude(n));
            if (f->grouping) m = GroupDigits(m);
            return WrapSigned(*f, m, n < 0);
        }
        case DataType::BOOLEAN: return (bits_ & 0xFF) == 1 ? "true" : "false";
        case DataType::DATETIME: return DateTimeToText(I64(), kDefaultDateTimeFormat);
        case DataType::CURRENCY: {
            double v = static_cast<double>(I64()) / 100.0;
            if (!f) return DoubleToFixedText(v, 2);
            // Stored amounts have two decimals, so a request for more is held at 2, while a
            // request for 1 gives 1.
            int d = f->fixedDecimals ? std::min(f->decimals, 2) : 2;
            std::string m;
            // Grouped amounts show two decimals whatever the format asks for.
            if (f->grouping) {
                m = FormatGroupedFixed(std::fabs(v), 2);
            } else {
                m = DoubleToFixedText(std::fabs(v), d);
                if (f->fixedDecimals) m = CutDecimals(m, f->decimals, d);
            }
            return WrapSigned(*f, m, v < 0);
        }
        case DataType::VORLETID: return VorletIdToText(bits_);
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: {
            double x = F64();
            // Coordinates and altitude get 6 decimals by default, plain doubles 4; a format with
            // fixed decimals replaces either.
            int g = type_ == DataType::DOUBLE ? 4 : 6;
            if (!f) return DoubleToFixedText(x, g);
            if (f->fixedDecimals) g = f->decimals;
            std::string m;
            if (f->grouping) {
                m = FormatGroupedFixed(std::fabs(x), g);
            } else {
                m = DoubleToFixedText(std::fabs(x), g);
                if (f->fixedDecimals) m = CutDecimals(m, f->decimals, g);
            }
            return WrapSigned(*f, m, x < 0);
        }
        case DataType::FLOAT: return "FLOAT!";
        default: return std::string();
    }
}

// A NULL gives empty text here, unlike ToText. The format matters for DATETIME alone; an empty
// format or another type falls back to the plain form.
std::string Value::ToDateText(const std::string& dateFormat) const {
    if (isNull_) return std::string();
    if (type_ == DataType::DATETIME && !dateFormat.empty()) return DateTimeToText(I64(), dateFormat);
    return ToText(nullptr);
}

int64_t Value::ToInt64() const {
    switch (type_) {
        case DataType::STRING: {
            int64_t n = 0;
            return WithStripped(Text(), [&](const char* p, size_t len) { return ParseInt64(p, len, &n); }) ? n : 0;
        }
        case DataType::INTEGER:
        case DataType::DATETIME:
        case DataType::CURRENCY: return I64();
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: return RoundToInt64(F64());
        case DataType::FLOAT: return RoundToInt64(F32());
        default: return 0;
    }
}

// CURRENCY is scaled back to whole units, which makes this the common route into the double family
// in ConvertTo. Unparsable text gives 0, not an error.
double Value::ToDouble() const {
    switch (type_) {
        case DataType::STRING: {
            double d = 0;
            return WithStripped(Text(), [&](const char* p, size_t len) { return ParseFloating(p, len, &d); }) ? d : 0.0;
        }
        case DataType::INTEGER: return static_cast<double>(I64());
        case DataType::DATETIME: return static_cast<double>(bits_);
        case DataType::CURRENCY: return static_cast<double>(I64()) / 100.0;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: return F64();
        case DataType::FLOAT: return F32();
        default: return 0.0;
    }
}

float Value::ToFloat() const {
    switch (type_) {
        case DataType::STRING: {
            float f = 0;
            return WithStripped(Text(), [&](const char* p, size_t len) { return ParseFloating(p, len, &f); }) ? f : 0.0f;
        }
        case DataType::INTEGER: return static_cast<float>(I64());
        case DataType::DATETIME: return static_cast<float>(bits_);
        case DataType::CURRENCY: return static_cast<float>(I64()) / 100.0f;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        // Goes through NarrowToFloat, as FromDouble does, because a plain cast of a double beyond
        // the float range is undefined.
        case DataType::ALTITUDE: return NarrowToFloat(F64());
        case DataType::FLOAT: return F32();
        default: return 0.0f;
    }
}

bool Value::ConvertTo(DataType t, const std::string& dateFormat) {
    if (t == type_) return false;
    const DataType from = type_;
    const bool fromDouble = IsDoubleType(from);
    // BOOLEAN, VORLETID and the types without content cannot be a source.
    if (!(from == DataType::STRING || from == DataType::INTEGER || from == DataType::DATETIME ||
          from == DataType::CURRENCY || from == DataType::FLOAT || fromDouble)) {
        return false;
    }
    const bool toDouble = IsDoubleType(t);
    const bool toOther = !(t == DataType::STRING || t == DataType::INTEGER || t == DataType::DATETIME ||
                           t == DataType::CURRENCY || t == DataType::FLOAT || toDouble);
    // A text has no rule to become a flag, an ID or a type without content.
    if (from == DataType::STRING && toOther) return false;

    std::string newText;
    // Starting from the old bits means that a target without a rule below simply keeps them.
    uint64_t newBits = bits_;
    auto setDouble = [&](double d) { std::memcpy(&newBits, &d, 8); };
    auto setFloat = [&](float f) {
        uint32_t low;
        std::memcpy(&low, &f, 4);
        newBits = low;
    };
    auto setInt = [&](int64_t n) { newBits = static_cast<uint64_t>(n); };

    if (t == DataType::STRING) {
        if (from == DataType::INTEGER) newText = Int64Text(I64());
        else if (from == DataType::DATETIME) newText = DateTimeToText(I64(), dateFormat);
        else if (from == DataType::CURRENCY) newText = DoubleToFixedText(static_cast<double>(I64()) / 100.0, 6);
        else if (fromDouble) newText = DoubleToFixedText(F64(), 6);
        else newText = DoubleToFixedText(F32(), 6);  // FLOAT
    } else if (toDouble) {
        setDouble(ToDouble());  // a double-family source keeps its double
    } else if (t == DataType::FLOAT) {
        setFloat(ToFloat());
    } else if (t == DataType::INTEGER) {
        // Integer division drops the cents toward zero: 1999 hundredths give 19, and -1999 give
        // -19.
        if (from == DataType::CURRENCY) setInt(I64() / 100);
        else if (from == DataType::DATETIME) newBits = bits_;
        else setInt(ToInt64());  // STRING, doubles and FLOAT rounded
    } else if (t == DataType::DATETIME) {
        if (from == DataType::STRING) setInt(TextToDateTime(Text(), dateFormat));
        else if (fromDouble || from == DataType::FLOAT) setInt(ToInt64());
        else newBits = bits_;  // INTEGER, CURRENCY
    } else if (t == DataType::CURRENCY) {
        // Text goes through a double and is rounded to hundredths: "12.5" gives 12.5 and then
        // 1250.
        if (from == DataType::STRING) setInt(RoundToInt64(ToDouble() * 100.0));
        else if (from == DataType::INTEGER) setInt(WrapMul(I64(), 100));
        else if (fromDouble) setInt(RoundToInt64(F64() * 100.0));
        else if (from == DataType::FLOAT) setInt(RoundToInt64(static_cast<double>(F32() * 100.0f)));
        else newBits = bits_;  // DATETIME keeps its milliseconds
    }
    // Other targets keep the payload.

    if (from == DataType::STRING) DropText();
    type_ = t;
    bits_ = newBits;
    // SetText sizes the value by type_, so it runs after the type has been switched.
    if (t == DataType::STRING) {
        bits_ = 0;
        SetText(std::move(newText));
    } else if (t == DataType::UNKNOWN || t == DataType::FORMULA || Code(t) > 13) {
        size_ = 0;
    } else {
        size_ = DataTypeSize(t);
    }
    // Cleared because the hashes described the old content; SecondHash takes 0 as not yet
    // computed.
    hash1_ = 0;
    hash2_ = 0;
    return true;
}

// Emptiness applies to text alone: a number that is 0 is not empty.
bool Value::IsNullOrEmpty() const { return isNull_ || (type_ == DataType::STRING && Text().empty()); }

bool Value::ContainsChar(const char* c) const {
    // Only the first byte at c is looked for, so a longer string is not searched as a whole.
    if (type_ != DataType::STRING || c == nullptr || Text().empty()) return false;
    return Text().find(*c) != std::string::npos;
}

// Reduces a text to its shape: "Ab-12" becomes "Xx-99". Punctuation and bytes outside ASCII stay,
// and so does the length. The original text is lost.
bool Value::ToPattern() {
    if (type_ != DataType::STRING) return false;
    std::string shape = Text();
    for (char& ch : shape) {
        if (ch >= 'A' && ch <= 'Z') ch = 'X';
        else if (ch >= 'a' && ch <= 'z') ch = 'x';
        else if (ch >= '0' && ch <= '9') ch = '9';
    }
    SetText(std::move(shape));
    hash1_ = 0;
    hash2_ = 0;
    return true;
}

// ---------------------------------------------------------------------------------------
// Size and hashes

uint16_t Value::Size() {
    // Computed on demand and cached, with 0 for unknown. An empty text also has size 0 and is
    // therefore counted again at each call, which costs little.
    if (size_ != 0) return size_;
    switch (type_) {
        case DataType::STRING: SetStringSize(); return size_;
        case DataType::BOOLEAN: size_ = 1; return size_;
        case DataType::UNKNOWN:
        case DataType::CHAR:
        case DataType::FORMULA: return 0;
        default:
            if (Code(type_) > 13) return 0;
            size_ = 8;
            return size_;
    }
}

uint8_t Value::ComputeHash() const {
    switch (type_) {
        case DataType::STRING: {
            unsigned sum = 0;
            // Folding case gives texts that differ only in ASCII case the same hash, as the
            // case-insensitive Equals needs. The sum ignores order, so "ab" and "BA" both give 65
            // + 66 = 131: equal hashes do not prove equal texts.
            for (char c : Text()) sum += static_cast<unsigned char>(AsciiUpper(c));
            return static_cast<uint8_t>(sum & 0xFF);
        }
        case DataType::BOOLEAN: return 1;
        case DataType::UNKNOWN:
        case DataType::CHAR:
        case DataType::FORMULA: return 0;
        default:
            if (Code(type_) > 13) return 0;
            // For the double family and FLOAT this works on the bit pattern read as an integer,
            // not on the number. A negative remainder wraps into a byte: -1 gives 255.
            return static_cast<uint8_t>(static_cast<uint64_t>(I64() % 100) & 0xFF);
    }
}

// Cached, with 0 for not yet computed. Text uses its first byte with ASCII case folded, so "apple"
// and "Avocado" both give 65; other types use the low payload byte. Code that changes the content
// has to reset the cache.
uint8_t Value::SecondHash() {
    if (hash2_ != 0) return hash2_;
    if (type_ == DataType::STRING) {
        hash2_ = Text().empty() ? 0 : static_cast<uint8_t>(AsciiUpper(Text()[0]));
    } else {
        hash2_ = static_cast<uint8_t>(bits_ & 0xFF);
    }
    return hash2_;
}

// ---------------------------------------------------------------------------------------
// Matching

namespace {

// strcmp promises no more than a sign. Reducing it to -1, 0 or 1 keeps text results clear of the
// -2 that Compare returns for differing types.
int Sign(int x) { return (x > 0) - (x < 0); }

int ByteOrder(const char* a, const char* b) { return Sign(std::strcmp(a, b)); }

bool ContainsNoCase(const char* haystack, const char* needle) {
    // An empty needle is found in every text, the empty one included, which the loop below would
    // miss.
    if (*needle == '\0') return true;
    // Tries each start position in turn, so the cost can reach the product of both lengths.
    for (; *haystack; ++haystack) {
        const char* h = haystack;
        const char* n = needle;
        while (*h && *n && AsciiUpper(*h) == AsciiUpper(*n)) {
            ++h;
            ++n;
        }
        if (*n == '\0') return true;
    }
    return false;
}

// The sign under operators 2 and 3 is the order values blocks keep and search. A NaN equals
// nothing, itself included, yet has one place in that order: after every number (a NaN
// operand goes past the numbers and before the NaNs already there), so a block holding
// NaNs stays sorted and every number in it stays findable.
template <typename T>
int MatchOrdered(CompareOp op, T c, T p) {
    // c is the candidate and p the operand. Under equality the sign tells where the operand lies:
    // with operand 5, candidate 3 gives 1 and candidate 8 gives -1. The other operators answer
    // just 0 for a match and 1 for none.
    switch (op) {
        case CompareOp::Equals:
        case CompareOp::EqualsCaseSensitive:
            if (c == p) return 0;
            if (c < p) return 1;
            if (c > p) return -1;
            // Reached only when a NaN is involved, as the three tests above then all fail. Operand
            // NaN with candidate 7 gives 1, as if 7 were smaller; a NaN candidate gives -1.
            if constexpr (std::is_floating_point_v<T>) return std::isnan(p) && !std::isnan(c) ? 1 : -1;
            return -1;
        case CompareOp::NotEquals: return c == p ? 1 : 0;
        case CompareOp::GreaterThan: return c > p ? 0 : 1;
        case CompareOp::GreaterEqual: return c >= p ? 0 : 1;
        case CompareOp::LessThan: return c < p ? 0 : 1;
        case CompareOp::LessEqual: return c <= p ? 0 : 1;
        // Operators without a numeric meaning here, such as Contains or StartsWith, report no
        // match.
        default: return 1;
    }
}

}  // namespace

// Compiles ahead of the first comparison, so that MatchText later finds regex_ set and does not
// write it. Calling it again is cheap. False means the value is no regex operand or its pattern
// was rejected.
bool Value::PrecompilePattern() {
    if (type_ != DataType::STRING || op_ != CompareOp::MatchRegex) return false;
    if (!regex_) {
        std::unique_ptr<CompiledPattern> compiled = CompilePattern(Text());
        if (!compiled) return false;
        regex_ = std::move(compiled);
    }
    return true;
}

// Compares the candidate c with this operand's text; 0 is a match. A null candidate counts as
// empty text.
int Value::MatchText(const char* c) {
    if (c == nullptr) c = "";
    const std::string& pText = Text();
    const char* p = pText.c_str();
    switch (op_) {
        case CompareOp::MatchAny: return 0;
        case CompareOp::IsNull: return pText.empty() ? 1 : 0;
        // The operand comes first in the comparison, which gives the same direction as
        // MatchOrdered: positive when the candidate is the smaller one. In treats the operand as
        // one text, commas included.
        case CompareOp::Equals:
        case CompareOp::In: return AsciiCompareNoCase(p, c);
        case CompareOp::EqualsCaseSensitive: return ByteOrder(p, c);
        case CompareOp::NotEquals: return AsciiCompareNoCase(p, c) == 0 ? 1 : 0;
        case CompareOp::NotEqualsCaseSensitive: return std::strcmp(p, c) == 0 ? 1 : 0;
        // Compares just the operand's length, so an empty operand matches every candidate.
        case CompareOp::StartsWith: return AsciiCompareNoCaseN(p, c, pText.size());
        case CompareOp::StartsWithCaseSensitive: return Sign(std::strncmp(p, c, pText.size()));
        case CompareOp::Contains: return ContainsNoCase(c, p) ? 0 : 1;
        case CompareOp::ContainsCaseSensitive: return std::strstr(c, p) ? 0 : 1;
        case CompareOp::EndsWith:
        case CompareOp::EndsWithCaseSensitive: {
            size_t cLen = std::strlen(c);
            // A shorter candidate cannot end with the operand, and without this test the unsigned
            // subtraction below would wrap and point outside the text.
            if (cLen < pText.size()) return 1;
            const char* tail = c + (cLen - pText.size());
            return op_ == CompareOp::EndsWith ? AsciiCompareNoCase(tail, p) : ByteOrder(tail, p);
        }
        // Here the candidate comes first, so the test reads as the operator's name does. These
        // four go by byte value, with case: "a" is greater than "B".
        case CompareOp::GreaterThan: return std::strcmp(c, p) > 0 ? 0 : 1;
        case CompareOp::GreaterEqual: return std::strcmp(c, p) >= 0 ? 0 : 1;
        case CompareOp::LessThan: return std::strcmp(c, p) < 0 ? 0 : 1;
        case CompareOp::LessEqual: return std::strcmp(c, p) <= 0 ? 0 : 1;
        case CompareOp::MatchRegex: {
            if (!regex_) {
                // A pattern that does not compile leaves the operand untouched (no write that
                // threads sharing a filter's operand could race on) and is tried again next time.
                std::unique_ptr<CompiledPattern> compiled = CompilePattern(pText);
                if (!compiled) return 1;
                regex_ = std::move(compiled);
            }
            return SearchPattern(*regex_, c) ? 0 : 1;
        }
        default: return 1;
    }
}

// The candidate must point to bytes of this value's own type, as no type travels with it. Null and
// types without a case give 1.
int Value::MatchNumber(const void* candidate) {
    if (candidate == nullptr) return 1;
    switch (type_) {
        case DataType::INTEGER:
        case DataType::CURRENCY:
        case DataType::DATETIME: {  // milliseconds since 1970, signed: earlier dates are below
            int64_t c;
            std::memcpy(&c, candidate, 8);
            return MatchOrdered<int64_t>(op_, c, I64());
        }
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: {
            double c;
            std::memcpy(&c, candidate, 8);
            return MatchOrdered<double>(op_, c, F64());
        }
        case DataType::FLOAT: {
            float c;
            // Copies the first four bytes. When Compare passes the address of a 64-bit payload,
            // those are the low half on a little-endian machine, where SetF32 puts the float.
            std::memcpy(&c, candidate, 4);
            return MatchOrdered<float>(op_, c, F32());
        }
        default: return 1;
    }
}

// Identity and a type mismatch are answered before the negation, so a negated operand still gives
// 0 against itself and -2 against another type.
int Value::Compare(const Value& candidate) {
    if (&candidate == this) return 0;
    if (candidate.type_ != type_) return -2;
    int r = type_ == DataType::STRING ? MatchText(candidate.Text().c_str()) : MatchNumber(&candidate.bits_);
    // Negation folds the result to 0 or 1, so the direction is lost and a negated operand cannot
    // steer an ordered search.
    if (negate_) r = r == 0 ? 1 : 0;
    return r;
}

// Works like Compare on stored bytes but cannot check the type, so the caller must supply data of
// this value's type, NUL-terminated for text. A null number is no match, which negation turns into
// a match.
int Value::CompareRaw(const void* stored) {
    int r = type_ == DataType::STRING ? MatchText(static_cast<const char*>(stored)) : MatchNumber(stored);
    if (negate_) r = r == 0 ? 1 : 0;
    return r;
}

// Sorts text without regard to case when this value's operator is Equals, and by bytes otherwise,
// so the values of one sorted set need the same operator. Different types are not ordered, and
// neither is a NaN: both directions give false.
bool Value::Less(const Value& other) const {
    if (&other == this || other.type_ != type_) return false;
    switch (type_) {
        case DataType::STRING:
            if (op_ == CompareOp::Equals) return AsciiCompareNoCase(Text().c_str(), other.Text().c_str()) < 0;
            return Text().compare(other.Text()) < 0;
        case DataType::INTEGER:
        case DataType::CURRENCY:
        case DataType::DATETIME: return I64() < other.I64();
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: return F64() < other.F64();
        case DataType::FLOAT: return F32() < other.F32();
        default: return false;
    }
}

// Mirrors Less but is not its opposite: for equal values, different types or a NaN both return
// false. A change to the ordering has to be made in both.
bool Value::Greater(const Value& other) const {
    if (&other == this || other.type_ != type_) return false;
    switch (type_) {
        case DataType::STRING:
            if (op_ == CompareOp::Equals) return AsciiCompareNoCase(Text().c_str(), other.Text().c_str()) > 0;
            return Text().compare(other.Text()) > 0;
        case DataType::INTEGER:
        case DataType::CURRENCY:
        case DataType::DATETIME: return I64() > other.I64();
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: return F64() > other.F64();
        case DataType::FLOAT: return F32() > other.F32();
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------
// Arithmetic

void Value::FinishArithmetic() {
    // The first hash is refreshed at once, the second left for SecondHash. Clearing isNull_ means
    // that arithmetic on a NULL value yields a proper value.
    hash1_ = ComputeHash();
    hash2_ = 0;
    isNull_ = 0;
}

Value& Value::Add(const Value& other) {
    // A value without a type takes that of the first addend and starts from zero or empty text, so
    // a running total needs no type beforehand.
    if (type_ == DataType::UNKNOWN) {
        type_ = other.type_;
        bits_ = 0;
        if (type_ == DataType::STRING) SetText(std::string());
    }
    switch (type_) {
        case DataType::STRING: {
            std::string grown = Text();
            // Other types are appended in their plain form: "a" plus the INTEGER 5 gives "a5", and
            // a NULL number adds "NULL".
            grown += other.type_ == DataType::STRING ? other.Text() : other.ToText(nullptr);
            SetText(std::move(grown));  // not cut: sums of texts may pass 4000 bytes
            break;
        }
        case DataType::INTEGER:
        // Two CURRENCY values add in hundredths, 1050 + 250 = 1300, so no rounding occurs.
        case DataType::CURRENCY: SetI64(WrapAdd(I64(), other.ToInt64())); break;
        case DataType::DATETIME: SetI64(WrapAdd(I64(), other.I64())); break;
        // The other payload is read as a double without conversion, so both operands must belong
        // to the double family; FLOAT below likewise expects a FLOAT.
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: SetF64(F64() + other.F64()); break;
        case DataType::FLOAT: SetF32(F32() + other.F32()); break;
        default: break;
    }
    FinishArithmetic();
    return *this;
}

// A null pointer adds nothing and leaves even the NULL flag and hashes unchanged.
Value& Value::Accumulate(const Value* other) {
    if (other) Add(*other);
    return *this;
}

Value& Value::Subtract(const Value& other) {
    // Negates a copy and adds it, which leaves the argument intact and also works when a value is
    // subtracted from itself. An untyped value minus the INTEGER 5 becomes an INTEGER and ends at
    // 0 + (-5) = -5. Text has no negative, so it is appended as in Add.
    Value negated(other);
    switch (negated.type_) {
        case DataType::INTEGER:
        case DataType::DATETIME:
        case DataType::CURRENCY: negated.SetI64(WrapNeg(negated.I64())); break;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: negated.SetF64(-negated.F64()); break;
        case DataType::FLOAT: negated.SetF32(-negated.F32()); break;
        default: break;
    }
    negated.hash1_ = negated.ComputeHash();
    negated.hash2_ = 0;
    return Add(negated);
}

// CURRENCY needs no rescaling, since hundredths times a plain number are still hundredths: 1050 *
// 3 = 3150, or 31.50.
Value& Value::MultiplyByInt(int64_t n) {
    if (type_ == DataType::UNKNOWN) type_ = DataType::INTEGER;
    switch (type_) {
        case DataType::INTEGER:
        case DataType::CURRENCY: SetI64(WrapMul(I64(), n)); break;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: SetF64(F64() * static_cast<double>(n)); break;
        case DataType::FLOAT: SetF32(F32() * static_cast<float>(n)); break;
        default: break;
    }
    FinishArithmetic();
    return *this;
}

Value& Value::MultiplyByDouble(double x) {
    if (type_ == DataType::UNKNOWN) type_ = DataType::INTEGER;
    switch (type_) {
        // On CURRENCY the fraction of a cent is cut: 1999 * 0.5 = 999.5 is stored as 999.
        case DataType::INTEGER:
        // The product is truncated, not the factor: 10 × 2.5 is 25, never 20.
        case DataType::CURRENCY: SetI64(TruncToInt64(static_cast<double>(I64()) * x)); break;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: SetF64(F64() * x); break;
        case DataType::FLOAT: SetF32(F32() * NarrowToFloat(x)); break;
        default: break;
    }
    FinishArithmetic();
    return *this;
}

Value& Value::DivideByInt(int64_t n) {
    if (type_ == DataType::UNKNOWN) type_ = DataType::INTEGER;
    // A zero divisor leaves number, hashes and NULL flag as they were, though an untyped value has
    // already become an INTEGER.
    if (n == 0) return *this;
    switch (type_) {
        case DataType::INTEGER:
        case DataType::CURRENCY: SetI64(WrapDiv(I64(), n)); break;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: SetF64(F64() / static_cast<double>(n)); break;
        case DataType::FLOAT: SetF32(F32() / static_cast<float>(n)); break;
        // Types without division return before FinishArithmetic, so a NULL text stays NULL here,
        // whereas the multiplications clear the flag.
        default: return *this;
    }
    FinishArithmetic();
    return *this;
}

Value& Value::DivideByDouble(double x) {
    if (type_ == DataType::UNKNOWN) type_ = DataType::INTEGER;
    // Also true for negative zero, so neither zero reaches the divisions below.
    if (x == 0.0) return *this;
    switch (type_) {
        case DataType::INTEGER:
        // Divides as doubles and truncates the quotient: 1000 / 3 gives 333. Integers beyond 2^53
        // may lose low digits in the cast.
        case DataType::CURRENCY: SetI64(TruncToInt64(static_cast<double>(I64()) / x)); break;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: SetF64(F64() / x); break;
        case DataType::FLOAT: SetF32(F32() / NarrowToFloat(x)); break;
        default: return *this;
    }
    FinishArithmetic();
    return *this;
}
