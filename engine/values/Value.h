#pragma once
// The engine's typed value: one data type, an inline 8-byte payload or an owned text, and
// the bookkeeping of the storage layers (cached stored size, two bucket hash bytes,
// locator, linked keys, reference counts) plus the operator and negate flag it carries
// when it is the operand of a comparison.
//
// The text forms, the stored size and both hash bytes are a stored format: values
// blocks file a value by its hash bytes and store Size() bytes of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>


enum class DataType : uint8_t {
    UNKNOWN = 0,
    CHAR = 1,
    STRING = 2,
    INTEGER = 3,
    BOOLEAN = 4,
    DATETIME = 5,
    CURRENCY = 6,
    FORMULA = 7,
    VORLETID = 8,
    DOUBLE = 9,
    FLOAT = 10,
    LATITUDE = 11,
    LONGITUDE = 12,
    ALTITUDE = 13,
};

// Filter operators; codes outside 0..17 are representable and never match.
enum class CompareOp : int32_t {
    MatchAny = 0,
    IsNull = 1,
    Equals = 2,
    EqualsCaseSensitive = 3,
    NotEquals = 4,
    NotEqualsCaseSensitive = 5,
    StartsWith = 6,
    StartsWithCaseSensitive = 7,
    Contains = 8,
    ContainsCaseSensitive = 9,
    EndsWith = 10,
    EndsWithCaseSensitive = 11,
    GreaterThan = 12,
    GreaterEqual = 13,
    LessThan = 14,
    LessEqual = 15,
    In = 16,
    MatchRegex = 17,
};

struct FilterOperatorEntry {
    CompareOp op;
    const char* name;
};
// The filter-operator table in code order; user interfaces list it in this order.
extern const FilterOperatorEntry kFilterOperators[18];

// DOUBLE, LATITUDE, LONGITUDE, ALTITUDE (not FLOAT).
bool IsDoubleType(DataType type);
// INTEGER, CURRENCY, FLOAT and the double family (not DATETIME).
bool IsNumericType(DataType type);

std::string DataTypeName(DataType type);  // "UNKNOWN" for codes above 13
DataType DataTypeFromName(const std::string& name);  // ASCII case-insensitive; 0 when unknown
void ListDataTypeNames(std::vector<std::string>& out);  // the 13 selectable names
uint16_t DataTypeSize(DataType type);

// Keeps digits, the first '.', a leading '-' and a leading '(' paired with a trailing
// ')' (read as '-'); drops everything else. True when a '.' was kept.
bool StripToNumber(std::string& text);

// Parts between commas, empty parts kept, none trimmed.
std::vector<std::string> SplitAtCommas(const std::string& text);
// SplitAtCommas without empty parts and without repeats; first occurrences keep their place.
std::vector<std::string> SplitUniqueList(const std::string& text);

struct NumberFormat;
struct CompiledPattern;

class Value {
public:
    static constexpr size_t kMaxTextBytes = 4000;

    // UNKNOWN, null.
    Value();
    // A deep copy; the compiled pattern is not copied, mark and resultCount start at 0.
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    // Assignment keeps the target's operator, flags, locator, keys and counts: use Assign.
    Value& operator=(const Value&) = delete;
    ~Value();

    static Value FromValue(const Value& other) { return Value(other); }
    static Value FromText(const std::string& text, DataType type,
                          CompareOp op = CompareOp::EqualsCaseSensitive);
    // Reads what a values block stores: a NUL-terminated text for STRING, else a payload.
    // A null pointer reads as empty.
    static Value FromRaw(const void* stored, DataType type, CompareOp op = CompareOp::EqualsCaseSensitive);
    // Raw payloads, not converted; meaningful for the integer-coded types.
    static Value FromInt64(int64_t bits, DataType type, CompareOp op = CompareOp::EqualsCaseSensitive);
    static Value FromDouble(double x, DataType type, CompareOp op = CompareOp::EqualsCaseSensitive);
    static Value FromFloat(float x);
    static Value FromBool(bool b);

    // Takes other's type, content, size, hash bytes, null flag and mark.
    void Assign(const Value& other);

    // ---- content
    bool SetFromText(const std::string& text);
    bool SetFromInt64(int64_t n);
    std::string ToText(const NumberFormat* format) const;
    std::string ToDateText(const std::string& dateFormat) const;
    int64_t ToInt64() const;
    double ToDouble() const;
    float ToFloat() const;
    bool ConvertTo(DataType target, const std::string& dateFormat);
    bool IsNumeric() const { return IsNumericType(type_); }
    bool IsNullOrEmpty() const;
    bool ContainsChar(const char* c) const;
    bool ToPattern();

    // ---- splitting and list replacement (defined with the transformations)
    // Up to parts - 1 cuts at the first remaining occurrence of separator; the rest,
    // trimmed at its ends, is the last part when not empty. The parts are copies of this
    // value appended to out. False for a non-STRING or empty value. An empty separator
    // occurs nowhere.
    bool SplitAtSeparator(const std::string& separator, std::vector<std::unique_ptr<Value>>& out,
                          uint16_t parts) const;
    // The first min(position, length) bytes, then the rest when not empty.
    bool SplitAtPosition(uint16_t position, std::vector<std::unique_ptr<Value>>& out) const;
    // The first pair whose first value (as operand) matches this value gives it the text
    // of its second value, read in this value's type. False, unchanged, when no pair
    // matches or the text does not read in this type. Null entries are skipped. Operands
    // with a pattern operator must be precompiled before pairs are shared by threads.
    bool ReplaceFromList(const std::vector<std::pair<Value*, Value*>>& pairs);

    // ---- stored size and bucket hashes
    // The cached stored size (0 = not computed); saturates at 65535 for grown texts.
    uint16_t Size();
    // Size() without the 16-bit cap: what a "size above N" refusal must test.
    size_t StoredLength() const;
    uint8_t ComputeHash() const;
    uint8_t SecondHash();

    // ---- matching (this Value is the operand; 0 is a match)
    // Floating numbers: a NaN matches no operator but 4 (not equal), not even against a NaN;
    // under operators 2 and 3 it sorts after every number (Value.cpp, MatchOrdered).
    int MatchText(const char* candidate);
    int MatchNumber(const void* candidate);
    int Compare(const Value& candidate);
    int CompareRaw(const void* stored);
    // Compiles an operator-17 operand's pattern now, so that later comparisons only read
    // it and several threads may compare with this operand. False when the pattern does
    // not compile or is refused as too long or too complex.
    bool PrecompilePattern();
    bool Less(const Value& other) const;
    bool Greater(const Value& other) const;

    // ---- arithmetic in place
    Value& Add(const Value& other);
    Value& Accumulate(const Value* other);
    Value& Subtract(const Value& other);
    Value& MultiplyByInt(int64_t n);
    Value& MultiplyByDouble(double x);
    Value& DivideByInt(int64_t n);
    Value& DivideByDouble(double x);

    // ---- accessors
    DataType Type() const { return type_; }
    // The text of a STRING ("" when none); empty for other types.
    const std::string& Text() const;
    // The 8 payload bytes as one little-endian word (BOOLEAN in the low byte, FLOAT in the
    // low 4 bytes with the upper 4 zero).
    uint64_t PayloadBits() const { return bits_; }
    // What a values block stores: the NUL-terminated text of a STRING, else the payload.
    const void* RawData() const;

    CompareOp Op() const { return op_; }
    void SetOp(CompareOp op) { op_ = op; }
    bool Negate() const { return negate_ != 0; }
    void SetNegate(bool negate) { negate_ = negate ? 1 : 0; }
    bool IsNull() const { return isNull_ != 0; }
    void SetNull(bool isNull) { isNull_ = isNull ? 1 : 0; }
    uint8_t Hash1() const { return hash1_; }
    void SetHash1(uint8_t h) { hash1_ = h; }
    uint8_t Hash2() const { return hash2_; }
    uint64_t Locator() const { return locator_; }
    void SetLocator(uint64_t locator) { locator_ = locator; }
    const std::vector<uint64_t>& Keys() const { return keys_ ? *keys_ : NoKeys(); }
    std::vector<uint64_t>& MutableKeys() {
        if (!keys_) keys_ = std::make_unique<std::vector<uint64_t>>();
        return *keys_;
    }
    void AddKey(uint64_t key) { MutableKeys().push_back(key); }
    uint32_t RefCount() const { return refCount_; }
    void SetRefCount(uint32_t n) { refCount_ = n; }
    uint32_t ResultCount() const { return resultCount_; }
    void SetResultCount(uint32_t n) { resultCount_ = n; }
    uint8_t Mark() const { return mark_; }
    void SetMark(uint8_t mark) { mark_ = mark; }

private:
    static const std::vector<uint64_t>& NoKeys();
    int64_t I64() const { return static_cast<int64_t>(bits_); }
    double F64() const;
    float F32() const;
    void SetI64(int64_t v) { bits_ = static_cast<uint64_t>(v); }
    void SetF64(double v);
    void SetF32(float v);  // zeroes the upper 4 bytes
    void SetText(std::string text);
    void DropText();
    void SetStringSize();
    size_t ContentLength() const;  // the stored size the content has, uncapped
    void FinishArithmetic();

    // Largest first, so that no padding falls between the fields: a table's insert holds
    // a Value for every cell of its batch. Keys are for the few values that carry them.
    uint64_t bits_ = 0;
    std::unique_ptr<std::string> text_;
    uint64_t locator_ = 0;
    std::unique_ptr<std::vector<uint64_t>> keys_;
    std::unique_ptr<CompiledPattern> regex_;
    uint32_t refCount_ = 1;
    uint32_t resultCount_ = 0;
    CompareOp op_ = CompareOp::EqualsCaseSensitive;
    uint16_t size_ = 0;
    DataType type_ = DataType::UNKNOWN;
    uint8_t hash1_ = 0;
    uint8_t hash2_ = 0;
    uint8_t negate_ = 0;
    uint8_t isNull_ = 1;
    uint8_t mark_ = 0;
};

// Destroys and frees a heap Value.
void DeleteValue(Value* value);


