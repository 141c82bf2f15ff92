/*
 * Fills, reads, prints and stores one filter condition, whose literal is a fixed byte field
 * holding either text or a row of 8-byte numbers. The column type decides which reading applies,
 * so type and operator must be in place before a literal is set from text. The setters write user
 * text or Values into the field, and the Literal methods read it back. ToWhereText prints the
 * result for people or as SQL, while ToParameterText writes placeholders and hands the values over
 * separately. Store and Load move the condition through a packed record that carries neither the
 * column name nor the date format.
 */
#include "engine/values/FilterCondition.h"

#include <algorithm>
#include <cstring>

#include "engine/values/DateTimeText.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/SafeNumbers.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/ValueReader.h"

namespace {

enum class LiteralKind { Text, DateTime, Currency, Floating, Integer };

// Groups the types by how their literal bytes are read. The default also catches types with no
// numeric reading at all, so a caller that needs real numbers must ask HasNumericValues as well.
LiteralKind KindOf(DataType type) {
    switch (type) {
        case DataType::STRING: return LiteralKind::Text;
        case DataType::DATETIME: return LiteralKind::DateTime;
        case DataType::CURRENCY: return LiteralKind::Currency;
        case DataType::DOUBLE:
        case DataType::FLOAT:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: return LiteralKind::Floating;
        default: return LiteralKind::Integer;
    }
}

// Whether a literal of this type yields Values (and prints): the integer-coded types that
// have a numeric reading, and the floating ones.
bool HasNumericValues(DataType type) {
    return type == DataType::INTEGER || type == DataType::DATETIME || type == DataType::CURRENCY ||
           KindOf(type) == LiteralKind::Floating;
}

// Only ASCII letters, digits and underscore pass, and a digit may not come first. An accented name
// therefore counts as not plain and gets quoted, and so does an empty one.
bool IsPlainIdentifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string JoinWithCommas(const std::vector<std::string>& parts) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += ",";
        joined += parts[i];
    }
    return joined;
}

// Reads one number of user input into a slot value; false when the text holds none.
bool ParseNumber(LiteralKind kind, const std::string& text, const std::string& dateFormat,
                 int64_t* bits) {
    switch (kind) {
        case LiteralKind::DateTime: *bits = TextToDateTime(text, dateFormat); return true;
        case LiteralKind::Currency: {
            // The operand the dialogs accepted ("$1,234.56", "1.005") is the value their
            // strict reading gave, never the leading digits or the double nearest them.
            const std::string whole = FilterCondition::Trimmed(text);
            double unused = 0;
            if (ReadNumberText(whole.data(), whole.size(), DataType::CURRENCY, bits, &unused)) return true;
            double d;
            // Reached only when the strict reading refuses the text. Currency is kept in
            // hundredths, so a reading of 12.5 is stored as 1250.
            if (!ReadLeadingDouble(text, &d)) return false;
            *bits = RoundToInt64(d * 100.0);
            return true;
        }
        case LiteralKind::Floating: {
            double d;
            if (!ReadLeadingDouble(text, &d)) return false;
            // The bit pattern is copied, not converted, so that the caller can store any kind of
            // number through SetSlot and floating ones are read back with SlotDouble.
            std::memcpy(bits, &d, sizeof(d));
            return true;
        }
        case LiteralKind::Integer: return ReadLeadingInt64(text, bits);
        // Text literals have no slots; SetLiteralFromText handles them before it would come here.
        case LiteralKind::Text: break;
    }
    return false;
}

// Stored offsets of the 126-byte record.
constexpr size_t kOffId = 0, kOffKind = 2, kOffNegate = 6, kOffColumn = 7, kOffColumnId = 11,
                 kOffOp = 19, kOffCount = 20, kOffOther = 21, kOffSpare1 = 25, kOffSpare2 = 27,
                 kOffSpare3 = 29, kOffLiteral = 30;
// 30 bytes of fields and 96 of literal make the 126. The fields are packed without padding, so the
// eight-byte column id starts at the odd offset 11 and the record cannot be copied straight over
// the struct.
static_assert(kOffLiteral + FilterCondition::kLiteralSize == FilterCondition::kStoredSize,
              "the literal ends the stored record");

}  // namespace

// Replaces what out held and returns the number of operators, in the order of the table.
int ListFilterOperators(std::vector<std::pair<CompareOp, std::string>>& out) {
    out.clear();
    for (const FilterOperatorEntry& e : kFilterOperators) out.emplace_back(e.op, e.name);
    return static_cast<int>(out.size());
}

// The name must match exactly, including case. An unknown name is not reported: it yields
// MatchAny.
CompareOp FilterOperatorByName(const std::string& name) {
    for (const FilterOperatorEntry& e : kFilterOperators) {
        if (name == e.name) return e.op;
    }
    return CompareOp::MatchAny;
}

// An operator code that is not in the table gets the name of the table's first entry, so there is
// a text to show for any stored byte.
std::string FilterOperatorName(CompareOp op) {
    for (const FilterOperatorEntry& e : kFilterOperators) {
        if (e.op == op) return e.name;
    }
    return kFilterOperators[0].name;
}

// Doubles single quotes only, as in O'Brien to O''Brien. The surrounding quotes are left to the
// caller, which may need to put a wildcard inside them.
std::string SqlQuoteText(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted;
}

// A plain name stays bare. Otherwise it is put in double quotes with inner ones doubled: a"b
// becomes "a""b".
std::string SqlIdentifier(const std::string& name) {
    if (IsPlainIdentifier(name)) return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The list is split first and each item quoted afterwards, so the list a,b gives 'a','b'. The
// caller adds the parentheses and must pass the raw text, not one already quoted.
std::string InListText(const std::string& list) {
    std::string text;
    bool first = true;
    for (const std::string& item : SplitUniqueList(list)) {
        if (!first) text += ",";
        first = false;
        text += "'" + SqlQuoteText(item) + "'";
    }
    return text;
}

// Makes an AND/OR node, which needs no column or literal; those members keep their defaults.
FilterCondition FilterCondition::FromNode(uint16_t id, int32_t kind, uint8_t negate) {
    FilterCondition c;
    c.id = id;
    c.nodeKind = kind;
    c.negate = negate;
    return c;
}

// Takes the literal as raw bytes in the field's own layout, with no parsing. A null columnId is
// stored as 0, and a null literal or a length of zero or less leaves the literal at its default.
FilterCondition FilterCondition::FromColumn(uint16_t id, int32_t columnNumber,
                                            const uint64_t* columnId, const void* literalBytes,
                                            int length, uint8_t op, uint8_t negate) {
    FilterCondition c;
    c.id = id;
    c.nodeKind = kFilterCondition;
    c.negate = negate;
    c.columnNumber = columnNumber;
    c.columnId = columnId ? *columnId : 0;
    c.op = op;
    c.otherColumn = -1;
    if (literalBytes && length > 0) {
        // Longer input is cut at the 96 bytes of the field; shorter input leaves the remaining
        // bytes as they were.
        size_t n = std::min(static_cast<size_t>(length), kLiteralSize);
        std::memcpy(c.literal, literalBytes, n);
    }
    return c;
}

// Slot i covers the eight bytes from i * 8, so slot 2 is bytes 16 to 23. The field has room for
// twelve, and i is not checked here: callers must keep it below kMaxNumbers.
int64_t FilterCondition::Slot(size_t i) const { return LoadI64(literal, i * 8); }
double FilterCondition::SlotDouble(size_t i) const { return LoadF64(literal, i * 8); }
void FilterCondition::SetSlot(size_t i, int64_t v) { StoreI64(literal, i * 8, v); }
void FilterCondition::SetSlotDouble(size_t i, double v) { StoreF64(literal, i * 8, v); }

std::string FilterCondition::LiteralString() const {
    return LoadFixedText(reinterpret_cast<const char*>(literal), kLiteralSize);
}

LiteralFit FilterCondition::SetLiteralText(const std::string& text) {
    // One byte of the field is kept for the terminating NUL: at most 95 bytes of text.
    bool whole = StoreFixedText(reinterpret_cast<char*>(literal), kLiteralSize, text);
    return whole ? LiteralFit::Whole : LiteralFit::TextCut;
}

// Depends on Op() and LiteralType() already being right: the operator chooses between one value
// and a list, the type how each is parsed. The result tells whether something did not fit, not
// whether the text could be parsed.
LiteralFit FilterCondition::SetLiteralFromText(const std::string& text, const std::string& format) {
    // An empty text changes nothing, so the earlier literal and count stay.
    if (text.empty()) return LiteralFit::Whole;
    LiteralKind kind = KindOf(LiteralType());
    if (Op() != CompareOp::In) {
        valueCount = 1;
        if (kind == LiteralKind::Text) return SetLiteralText(text);
        int64_t bits;
        if (ParseNumber(kind, text, format, &bits)) SetSlot(0, bits);
        return LiteralFit::Whole;
    }

    std::vector<std::string> items = SplitUniqueList(text);
    if (kind == LiteralKind::Text) {
        // The count is a single byte, so 300 items are recorded as 255. It counts the items of the
        // list, even if the joined text is then cut to fit the field.
        valueCount = static_cast<uint8_t>(std::min<size_t>(items.size(), 255));
        return SetLiteralText(JoinWithCommas(items));
    }
    // The count doubles as the next free slot, which keeps the numbers packed when an item cannot
    // be read: if the middle one of three is skipped, slots 0 and 1 are filled and the count is 2.
    valueCount = 0;
    bool dropped = false;
    for (const std::string& item : items) {
        int64_t bits;
        if (!ParseNumber(kind, item, format, &bits)) continue;
        // Tested only after an item has parsed, so unreadable items behind the twelfth number do
        // not count as dropped values.
        if (valueCount == kMaxNumbers) {
            dropped = true;
            break;
        }
        SetSlot(valueCount++, bits);
    }
    return dropped ? LiteralFit::ValuesDropped : LiteralFit::Whole;
}

// The counterpart of SetLiteralFromText for ready Values. It does not look at the operator, and it
// stores the list as given, without removing duplicates. Null entries are allowed and become an
// empty text or zero, which keeps the later values in their positions.
LiteralFit FilterCondition::SetLiteralValues(const std::vector<Value*>& values) {
    DataType type = LiteralType();
    LiteralKind kind = KindOf(type);
    if (kind == LiteralKind::Text) {
        valueCount = static_cast<uint8_t>(std::min<size_t>(values.size(), 255));
        std::vector<std::string> texts;
        for (const Value* v : values) texts.push_back(v ? v->ToText(nullptr) : std::string());
        return SetLiteralText(JoinWithCommas(texts));
    }
    // These types have no slot form, so only the count is recorded and the literal bytes stay
    // untouched.
    if (!HasNumericValues(type)) {
        valueCount = static_cast<uint8_t>(std::min<size_t>(values.size(), kMaxNumbers));
        return values.size() > kMaxNumbers ? LiteralFit::ValuesDropped : LiteralFit::Whole;
    }
    size_t n = std::min(values.size(), kMaxNumbers);
    valueCount = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) {
        const Value* v = values[i];
        // The slot must be written in the form it will be read in: LiteralValue and LiteralValues
        // take floating types through SlotDouble and the others through Slot.
        if (kind == LiteralKind::Floating) {
            SetSlotDouble(i, v ? v->ToDouble() : 0.0);
        } else {
            SetSlot(i, v ? v->ToInt64() : 0);
        }
    }
    return values.size() > kMaxNumbers ? LiteralFit::ValuesDropped : LiteralFit::Whole;
}

// Gives the literal as a single Value: the whole text, commas included, or the first slot only.
// Lists go through LiteralValues.
void FilterCondition::LiteralValue(Value& out) const {
    DataType type = LiteralType();
    if (type == DataType::STRING) {
        out = Value::FromText(LiteralString(), DataType::STRING, CompareOp::EqualsCaseSensitive);
    } else if (type == DataType::FLOAT) {
        // The slot holds a double; a FLOAT Value keeps a single in its low four bytes.
        out = Value::FromFloat(NarrowToFloat(SlotDouble(0)));
    } else if (KindOf(type) == LiteralKind::Floating) {
        out = Value::FromDouble(SlotDouble(0), type, CompareOp::EqualsCaseSensitive);
    } else if (HasNumericValues(type)) {
        out = Value::FromInt64(Slot(0), type, CompareOp::EqualsCaseSensitive);
    } else {
        // A type without a numeric reading yields a default Value that still carries the
        // comparison operator.
        out = Value();
        out.SetOp(CompareOp::EqualsCaseSensitive);
    }
}

// Appends to out without clearing it. Text is split at its commas, and trim matters only there;
// numbers come from the first NumberCount() slots. A type with no numeric reading adds nothing.
void FilterCondition::LiteralValues(std::vector<std::unique_ptr<Value>>& out, bool trim) const {
    DataType type = LiteralType();
    if (type == DataType::STRING) {
        for (const std::string& part : SplitAtCommas(LiteralString())) {
            out.push_back(std::make_unique<Value>(Value::FromText(
                trim ? Trimmed(part) : part, DataType::STRING, CompareOp::EqualsCaseSensitive)));
        }
        return;
    }
    if (!HasNumericValues(type)) return;
    for (size_t i = 0; i < NumberCount(); ++i) {
        const CompareOp op = CompareOp::EqualsCaseSensitive;
        if (type == DataType::FLOAT) {
            out.push_back(std::make_unique<Value>(Value::FromFloat(NarrowToFloat(SlotDouble(i)))));
        } else if (KindOf(type) == LiteralKind::Floating) {
            out.push_back(std::make_unique<Value>(Value::FromDouble(SlotDouble(i), type, op)));
        } else {
            out.push_back(std::make_unique<Value>(Value::FromInt64(Slot(i), type, op)));
        }
    }
}

// Text is returned as stored; numbers are joined with a comma and a space. The fixed decimals
// round, so this text may be less exact than the slots. That is why ToParameterText binds Values
// instead of using it.
std::string FilterCondition::LiteralText() const {
    DataType type = LiteralType();
    if (type == DataType::STRING) return LiteralString();
    if (!HasNumericValues(type)) return std::string();
    std::string text;
    for (size_t i = 0; i < NumberCount(); ++i) {
        if (i) text += ", ";
        switch (type) {
            case DataType::INTEGER: text += std::to_string(Slot(i)); break;
            case DataType::DATETIME:
                text += Value::FromInt64(Slot(i), DataType::DATETIME).ToDateText(dateFormat);
                break;
            // Hundredths back to units: a slot of 123456 prints as 1234.56.
            case DataType::CURRENCY: text += DoubleToFixedText(static_cast<double>(Slot(i)) / 100.0, 2); break;
            case DataType::DOUBLE: text += DoubleToFixedText(SlotDouble(i), 4); break;
            default: text += DoubleToFixedText(SlotDouble(i), 6); break;
        }
    }
    return text;
}

// The range from tab to carriage return also covers newline, vertical tab and form feed, whatever
// the locale. Text made only of spaces moves begin up to end and gives an empty string.
std::string FilterCondition::Trimmed(const std::string& text) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin])) ++begin;
    while (end > begin && space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

namespace {

// The words between a column name and its literal; empty for the operators whose words
// go with the literal (patterns, "Match any").
const char* OperatorWords(CompareOp op) {
    // The words bring their own spaces on both sides, except IS NULL, which has nothing after it.
    switch (op) {
        case CompareOp::IsNull: return " IS NULL";
        case CompareOp::Equals:
        case CompareOp::EqualsCaseSensitive: return " = ";
        case CompareOp::NotEquals:
        case CompareOp::NotEqualsCaseSensitive: return " <> ";
        case CompareOp::GreaterThan: return " > ";
        case CompareOp::GreaterEqual: return " >= ";
        case CompareOp::LessThan: return " < ";
        case CompareOp::LessEqual: return " <= ";
        case CompareOp::In: return " IN ";
        default: return "";
    }
}

}  // namespace

// Replaces out rather than appending. An INTEGER condition price above 5 gives (price > 5), or
// NOT(price > 5) when negated.
void FilterCondition::ToWhereText(std::string& out, bool sql) const {
    if (nodeKind != kFilterCondition) {
        // An AND/OR node gives only the joining word; its operands are separate conditions placed
        // around it by the tree.
        out = nodeKind == kFilterAnd ? " AND " : " OR ";
        return;
    }
    out = negate ? "NOT(" : "(";
    out += sql ? SqlIdentifier(columnName) : columnName;

    CompareOp o = Op();
    out += OperatorWords(o);

    if (o != CompareOp::IsNull) {
        if (LiteralType() == DataType::STRING) {
            std::string text = LiteralString();
            if (!sql) {
                // The operators listed here, apart from In, got no words from OperatorWords, so
                // they add their own with a leading space. Plain comparisons already have theirs
                // and need just the text.
                switch (o) {
                    case CompareOp::StartsWith:
                    case CompareOp::StartsWithCaseSensitive: out += " startsWith " + text; break;
                    case CompareOp::Contains:
                    case CompareOp::ContainsCaseSensitive: out += " contains " + text; break;
                    case CompareOp::EndsWith:
                    case CompareOp::EndsWithCaseSensitive: out += " endsWith " + text; break;
                    case CompareOp::In: out += "(" + InListText(text) + ")"; break;
                    case CompareOp::MatchRegex: out += " RegEx " + text; break;
                    default: out += text; break;
                }
            } else {
                // Quotes are doubled before the wildcards go on, so StartsWith with O'B gives
                // ILIKE 'O''B%'.
                std::string q = SqlQuoteText(text);
                switch (o) {
                    case CompareOp::StartsWith: out += " ILIKE '" + q + "%'"; break;
                    case CompareOp::StartsWithCaseSensitive: out += " LIKE '" + q + "%'"; break;
                    case CompareOp::Contains: out += " ILIKE '%" + q + "%'"; break;
                    case CompareOp::ContainsCaseSensitive: out += " LIKE '%" + q + "%'"; break;
                    case CompareOp::EndsWith: out += " ILIKE '%" + q + "'"; break;
                    case CompareOp::EndsWithCaseSensitive: out += " LIKE '%" + q + "'"; break;
                    // Uses the raw text, not q: InListText doubles the quotes of each item itself,
                    // and passing q would double them twice.
                    case CompareOp::In: out += "(" + InListText(text) + ")"; break;
                    case CompareOp::MatchRegex: out += " ~ '" + q + "'"; break;
                    default: out += "'" + q + "'"; break;
                }
            }
        } else if (o == CompareOp::In) {
            out += "(" + LiteralText() + ")";
        } else {
            out += LiteralText();
        }
    }
    out += ")";
}

namespace {

// A text for a LIKE pattern taken literally: its wildcards and the escape character escaped.
std::string LikeEscaped(const std::string& text) {
    // The backslash must be escaped along with the wildcards, or one in the text would swallow the
    // character after it. 50%_a becomes 50\%\_a. This relies on the ESCAPE clause that
    // ToParameterText writes after the pattern.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::unique_ptr<Value> TextParameter(const std::string& text) {
    return std::make_unique<Value>(Value::FromText(text, DataType::STRING));
}

}  // namespace

// Replaces out but only appends to parameters, so one vector can collect the values of a whole
// tree. The order of the appended values must match the order of the question marks, since the
// placeholders carry no names.
void FilterCondition::ToParameterText(std::string& out, std::vector<std::unique_ptr<Value>>& parameters) const {
    if (nodeKind != kFilterCondition) {
        ToWhereText(out, true);
        return;
    }
    out = negate ? "NOT(" : "(";
    const CompareOp o = Op();
    const bool isText = LiteralType() == DataType::STRING;
    // Outside databases differ in how LIKE treats case and few know ILIKE: both sides
    // upper-cased compare the same way everywhere (ASCII at least, as our own rule).
    const bool anyCase =
        isText && (o == CompareOp::StartsWith || o == CompareOp::Contains || o == CompareOp::EndsWith);
    // Upper-casing the column goes together with UPPER(?) on the pattern below; changing one side
    // alone would stop mixed-case text from matching.
    out += anyCase ? "UPPER(" + SqlIdentifier(columnName) + ")" : SqlIdentifier(columnName);
    out += OperatorWords(o);
    // IS NULL takes no literal, so it must leave before a placeholder is written.
    if (o == CompareOp::IsNull) {
        out += ")";
        return;
    }
    if (isText) {
        const std::string text = LiteralString();
        const char* like = nullptr;
        std::string pattern;
        switch (o) {
            case CompareOp::StartsWith:
            case CompareOp::StartsWithCaseSensitive: pattern = LikeEscaped(text) + "%"; break;
            case CompareOp::Contains:
            case CompareOp::ContainsCaseSensitive: pattern = "%" + LikeEscaped(text) + "%"; break;
            case CompareOp::EndsWith:
            case CompareOp::EndsWithCaseSensitive: pattern = "%" + LikeEscaped(text); break;
            default: break;
        }
        // The pattern operators add a %, so their pattern is not empty even for an empty text. An
        // empty pattern therefore means that the operator is not a LIKE one.
        if (!pattern.empty()) like = anyCase ? " LIKE UPPER(?)" : " LIKE ?";
        if (like) {
            out += like;
            out += " ESCAPE '\\'";
            parameters.push_back(TextParameter(pattern));
        } else if (o == CompareOp::In) {
            out += "(";
            bool first = true;
            // One placeholder and one parameter per item, added in the same pass: three items give
            // (?,?,?).
            for (const std::string& item : SplitUniqueList(text)) {
                out += first ? "?" : ",?";
                first = false;
                parameters.push_back(TextParameter(item));
            }
            out += ")";
        } else {
            // The regex operator has no entry in OperatorWords, so its sign is written here; the
            // comparisons already have theirs in out.
            out += o == CompareOp::MatchRegex ? " ~ ?" : "?";
            parameters.push_back(TextParameter(text));
        }
    } else if (o == CompareOp::In) {
        std::vector<std::unique_ptr<Value>> values;
        // Read into a local list first, because the number of placeholders is known only once the
        // values are. The false leaves trimming off, which would affect text only.
        LiteralValues(values, false);
        out += "(";
        for (size_t i = 0; i < values.size(); ++i) out += i ? ",?" : "?";
        out += ")";
        for (std::unique_ptr<Value>& v : values) parameters.push_back(std::move(v));
    } else {
        auto value = std::make_unique<Value>();
        LiteralValue(*value);
        out += "?";
        parameters.push_back(std::move(value));
    }
    out += ")";
}

// Writes exactly kStoredSize bytes, so out must have room for them. Offsets and widths here must
// stay in step with Load, or records already stored would be misread.
void FilterCondition::Store(unsigned char* out) const {
    StoreU16(out, kOffId, id);
    StoreI32(out, kOffKind, nodeKind);
    StoreU8(out, kOffNegate, negate);
    StoreI32(out, kOffColumn, columnNumber);
    StoreU64(out, kOffColumnId, columnId);
    StoreU8(out, kOffOp, op);
    StoreU8(out, kOffCount, valueCount);
    StoreI32(out, kOffOther, otherColumn);
    StoreU16(out, kOffSpare1, spare1);
    StoreU16(out, kOffSpare2, spare2);
    StoreU8(out, kOffSpare3, spare3);
    std::memcpy(out + kOffLiteral, literal, kLiteralSize);
}

// Reads kStoredSize bytes without a length check, so the caller must have made sure that they are
// there.
void FilterCondition::Load(const unsigned char* in) {
    id = LoadU16(in, kOffId);
    nodeKind = LoadI32(in, kOffKind);
    negate = LoadU8(in, kOffNegate);
    columnNumber = LoadI32(in, kOffColumn);
    columnId = LoadU64(in, kOffColumnId);
    op = LoadU8(in, kOffOp);
    valueCount = LoadU8(in, kOffCount);
    otherColumn = LoadI32(in, kOffOther);
    spare1 = LoadU16(in, kOffSpare1);
    spare2 = LoadU16(in, kOffSpare2);
    spare3 = LoadU8(in, kOffSpare3);
    std::memcpy(literal, in + kOffLiteral, kLiteralSize);
    // A stored count beyond the literal's twelve numbers must never index past it.
    if (LiteralType() != DataType::STRING && valueCount > kMaxNumbers) valueCount = kMaxNumbers;
    // The record holds neither of these. Resetting them keeps the name and format of an earlier
    // condition from showing up in this one's texts; a caller that prints after Load has to set
    // the column name first.
    columnName.clear();
    dateFormat = kDefaultDateFormat;
}
