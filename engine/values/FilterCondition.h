#pragma once
// One node of a filter tree: a condition on one table column, or an AND/OR node joining
// two subtrees. Table queries keep arrays of them in prefix order as 126-byte records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/values/Value.h"

enum FilterNodeType : int32_t {
    kFilterCondition = 1,
    kFilterAnd = 2,
    kFilterOr = 4,  // every kind other than 1 and 2 renders as OR
};

// Whether a literal took all of its input. The literal holds at most 95 characters of
// text or 12 numbers; whatever did not fit is reported so the caller can tell the user
// that the query no longer means what was typed.
enum class LiteralFit {
    Whole,
    TextCut,        // the text was cut to 95 bytes
    ValuesDropped,  // numbers after the 12th were dropped
};

// The filter-operator table as (operator, name) pairs in table order; returns 18.
int ListFilterOperators(std::vector<std::pair<CompareOp, std::string>>& out);
// Exact, case-sensitive; MatchAny when no operator has the name.
CompareOp FilterOperatorByName(const std::string& name);
// "Match any" for codes outside the table.
std::string FilterOperatorName(CompareOp op);

// A text as an SQL string literal body: single quotes doubled.
std::string SqlQuoteText(const std::string& text);
// A column name as an SQL identifier: plain names (letters, digits, '_', not starting
// with a digit) stay bare, others are double-quoted with inner double quotes doubled.
std::string SqlIdentifier(const std::string& name);
// The items of a comma list (empty parts and repeats dropped) as SQL string literals
// joined by ",": a,b,a gives 'a','b'.
std::string InListText(const std::string& list);

class FilterCondition {
public:
    static constexpr size_t kStoredSize = 126;
    static constexpr size_t kLiteralSize = 96;
    static constexpr size_t kMaxLiteralText = 95;
    static constexpr size_t kMaxNumbers = 12;
    static constexpr const char* kDefaultDateFormat = "yyyy-MM-ddThh:mm:ss";

    uint16_t id = 0;
    int32_t nodeKind = kFilterCondition;
    uint8_t negate = 0;
    int32_t columnNumber = 0;
    uint64_t columnId = 0;  // bits 32-39: the column's DataType, the literal type
    uint8_t op = 0;         // CompareOp
    uint8_t valueCount = 0;
    int32_t otherColumn = 0;  // -1 = none
    uint16_t spare1 = 0;      // written as zero, carried unchanged
    uint16_t spare2 = 0;
    uint8_t spare3 = 0;
    unsigned char literal[kLiteralSize] = {};
    std::string columnName;  // not stored; set before rendering
    std::string dateFormat = kDefaultDateFormat;  // not stored

    FilterCondition() = default;
    static FilterCondition FromNode(uint16_t id, int32_t kind, uint8_t negate);
    // A condition on a column: other column -1, the first min(length, 96) literal bytes.
    static FilterCondition FromColumn(uint16_t id, int32_t columnNumber, const uint64_t* columnId,
                                      const void* literalBytes, int length, uint8_t op,
                                      uint8_t negate);

    DataType LiteralType() const { return static_cast<DataType>(static_cast<uint8_t>(columnId >> 32)); }
    CompareOp Op() const { return static_cast<CompareOp>(op); }
    // Numbers the literal holds: the value count, never more than 12.
    size_t NumberCount() const { return valueCount < kMaxNumbers ? valueCount : kMaxNumbers; }

    // Zeroes the literal and copies at most 95 bytes (never half a UTF-8 character).
    LiteralFit SetLiteralText(const std::string& text);
    // Parses user input in the literal type; the value count is set as described for
    // single values and IN lists. An empty text changes nothing.
    LiteralFit SetLiteralFromText(const std::string& text, const std::string& dateFormat);
    LiteralFit SetLiteralValues(const std::vector<Value*>& values);

    // The first value; a null UNKNOWN Value for literal types without one.
    void LiteralValue(Value& out) const;
    // Every value as a new Value appended to out.
    void LiteralValues(std::vector<std::unique_ptr<Value>>& out, bool trim) const;
    std::string LiteralText() const;
    static std::string Trimmed(const std::string& text);

    // The text of this node alone: readable (sql false) or an SQL WHERE fragment.
    void ToWhereText(std::string& out, bool sql) const;
    // The SQL WHERE fragment with a "?" in place of each literal, whose value is appended
    // to parameters in placeholder order: (Name = ?) binds 'x'; an IN list binds each
    // item; a pattern operator binds its pattern ('x%' for starts-with) with '%', '_' and
    // '\' of the literal escaped by '\' (the fragment says ESCAPE '\'). The patterns that
    // ignore case compare both sides upper-cased, UPPER(Name) LIKE UPPER(?), which every
    // database runs (unlike ILIKE).
    void ToParameterText(std::string& out, std::vector<std::unique_ptr<Value>>& parameters) const;

    // The stored form, 126 bytes little-endian.
    void Store(unsigned char* out) const;
    // Replaces the stored fields from a 126-byte record; the column name is cleared and the
    // date format reset. A record is untrusted: the literal text is read within its field.
    void Load(const unsigned char* in);

private:
    std::string LiteralString() const;
    int64_t Slot(size_t i) const;
    double SlotDouble(size_t i) const;
    void SetSlot(size_t i, int64_t v);
    void SetSlotDouble(size_t i, double v);
};

static_assert(FilterCondition::kLiteralSize == FilterCondition::kMaxNumbers * 8,
              "the literal holds twelve 8-byte numbers");
