/*
 * Lists the value transformations with their help labels and applies one of them to one value.
 * TransformValue hands Convert to the value itself; for any other code it copies a STRING value's
 * text, lets TransformText edit the copy and writes it back only on a true answer, so a refused
 * edit never reaches the value. Combine, the splits, ReplaceList and ReplaceConstant get false
 * from TransformText; the splits and ReplaceList have Value members of their own at the end. The
 * three list functions nest, each longer list starting with the shorter one.
 */
#include "engine/values/Transformation.h"

#include <algorithm>
#include <cstddef>

#include "engine/values/AsciiText.h"
#include "engine/values/SafeNumbers.h"

namespace {

// One entry of a list: the code to run and its label. Append copies help into a std::string, so
// the lists do not point into these tables.
struct TransformationRow {
    Transformation code;
    const char* help;
};

const TransformationRow kBasicRows[] = {
    {Transformation::Uppercase, "Uppercase: 'John F. Smith' ==> 'JOHN F. SMITH'"},
    {Transformation::Lowercase, "Lowercase: 'John F. Smith' ==> 'john f. smith'"},
    {Transformation::LeftTrim, "LeftTrim: ' John F. Smith' ==> 'John F. Smith'"},
    {Transformation::RightTrim, "RightTrim: 'John F. Smith ' ==> 'John F. Smith'"},
    {Transformation::Trim, "Trim: '  John F. Smith  ' ==> 'John F. Smith'"},
    {Transformation::Capitalize, "Capitalize: 'john f. smith' ==> 'John f. smith'"},
    {Transformation::CapitalizeAll, "CapitalizeAll: 'john f. smith' ==> 'John F. Smith'"},
    {Transformation::NoPunctuation, "NoPunctuation: '(ab1~23#456xyz?)78' ==> 'ab123456xyz78'"},
    {Transformation::NoWhiteSpace, "NoWhiteSpace: 'I am alive!' ==> 'Iamalive'"},
    {Transformation::SingleWhiteSpace, "SingleWhiteSpace: 'I  am    alive!' ==> 'I am alive'"},
    {Transformation::Convert, "Convert: 23 ==> '23' or '123' ==> 123"},
    {Transformation::TrimPunctuation, "TrimPunctuation: '<@John F. Smith>' ==> 'John F. Smith'"},
    {Transformation::TrimSingle, "TrimSingle: '[John F. Smith]' ==> 'John F. Smith'"},
};

// Two labels here start with "Replace:". The Replace row swaps occurrences of A for B, the
// ReplaceConstant row stands for the whole value, so the code and not the label tells them apart.
const TransformationRow kOperandRows[] = {
    {Transformation::Right, "Right: (3) 'John F. Smith' ==> 'John F. Sm'"},
    {Transformation::Left, "Left: (2) 'John F. Smith' ==> 'hn F. Smith'"},
    {Transformation::Truncate, "Truncate: (9) 'John F. Smith' ==> 'John F. S'"},
    {Transformation::Replace, "Replace: ($ !) '$45' ==> '!45'"},
    {Transformation::ReplaceList, "ReplaceList: 'UT' == 'Utah', 'ID' ==> 'Idaho', etc."},
    {Transformation::Prefix, "Prefix: ($) '123.45' ==> '$123.45'"},
    {Transformation::Postfix, "Postfix: (-) 'John' ==> 'John-'"},
    {Transformation::Wrap, "Wrap: (@ #) 'John Smith' ==> '@John Smith#'"},
    {Transformation::Strip, "Strip: (#) '123#456#78' ==> '12345678'."},
    {Transformation::Insert, "Insert: (* 3) '123456' ==> '123*456'"},
    {Transformation::Remove, "Remove: (3 4) 'John F. Smith' ==> 'John Smith'"},
    {Transformation::CutBefore, "CutBefore: (.) '123.456' ==> '.456'"},
    {Transformation::CutUntil, "CutUntil: (.) '123.456' ==> '456'"},
    {Transformation::CutAt, "CutAt: (.) '123.456' ==> '123'"},
    {Transformation::CutAfter, "CutAfter: (.) '123.456' ==> '123.'"},
    {Transformation::CutTail, "CutTail: (3) 'Hello World' ==> 'Hello Wo'"},
    {Transformation::CutTailIf, "CutTailIf: (#) 'Hello World#' ==> 'Hello World'"},
    {Transformation::ReplaceConstant, "Replace: (Hello) '<anything>' ==> 'Hello'"},
    {Transformation::PadBegin, "PadBegin: (0 8) '1234' ==> '00001234'"},
    {Transformation::PadEnd, "PadEnd: (0 8) '1234' ==> '12340000'"},
};

const TransformationRow kMultiValueRows[] = {
    {Transformation::Combine, "Combine: 'John' + 'F.' + 'Smith' ==> 'John F. Smith'"},
    {Transformation::SplitAtSeparator, "Split( ): '801 555-0199' ==> '801' + '555-0199'"},
    {Transformation::SplitAtPosition, "Split(3): '8015550199' ==> '801' + '5550199'"},
};

// N comes from the array itself, so a new row needs no count here. This only adds to out;
// ListBasicTransformations, which the longer lists call first, does the clearing.
template <size_t N>
void Append(const TransformationRow (&rows)[N], TransformationList& out) {
    for (const TransformationRow& row : rows) out.emplace_back(row.code, row.help);
}

// The trims' white space.
bool IsTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The C white-space class, without the locale.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Plain range tests: bytes of 0x80 and up match neither letters nor digits, whether char is signed
// or not.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

// Pads never ask for more than a text can hold.
size_t PadTarget(int64_t m) {
    return static_cast<size_t>(std::min<int64_t>(m, static_cast<int64_t>(Value::kMaxTextBytes)));
}

// Finds both ends first, then puts back the side that is not to be trimmed. That way a text of
// nothing but white space is refused for either side: '   ' stays as it is under LeftTrim,
// RightTrim and Trim alike.
bool TrimText(std::string& t, bool left, bool right) {
    size_t begin = 0;
    size_t end = t.size();
    while (begin < end && IsTrimSpace(t[begin])) ++begin;
    if (begin == end) return false;  // empty or all white space
    while (end > begin && IsTrimSpace(t[end - 1])) --end;
    if (!left) begin = 0;
    if (!right) end = t.size();
    t = t.substr(begin, end - begin);
    return true;
}

// Every occurrence of a non-empty `a` replaced by b, searching on after the inserted b.
bool ReplaceAll(std::string& t, const std::string& a, const std::string& b) {
    // Replacing "aa" by "b" in "aaa" gives "ba": after the match at 0 the search goes on at 2.
    // Inserted text is never searched, so replacing "a" by "aa" also ends.
    size_t pos = t.find(a);
    if (pos == std::string::npos) return false;
    std::string out;
    out.reserve(t.size() + (b.size() > a.size() ? b.size() - a.size() : 0) * 4);
    size_t from = 0;
    while (pos != std::string::npos) {
        out.append(t, from, pos - from);
        out.append(b);
        from = pos + a.size();
        if (out.size() > Value::kMaxTextBytes) break;  // the rest would be cut anyway
        pos = t.find(a, from);
    }
    // pos still holds a match after the early break, so the tail is added only when the search ran
    // out.
    if (pos == std::string::npos) out.append(t, from, std::string::npos);
    t.swap(out);
    return true;
}

// Applies a string code to t; true when the value is to take the new t.
bool TransformText(Transformation code, std::string& t, const TransformationSpec& spec) {
    const size_t len = t.size();
    switch (code) {
        case Transformation::Uppercase:
        case Transformation::Lowercase: {
            // A text already in the wanted case answers false, and the value is left unwritten.
            bool changed = false;
            for (char& c : t) {
                char n = code == Transformation::Uppercase ? AsciiUpper(c) : AsciiLower(c);
                changed |= n != c;
                c = n;
            }
            return changed;
        }
        case Transformation::LeftTrim: return TrimText(t, true, false);
        case Transformation::RightTrim: return TrimText(t, false, true);
        case Transformation::Trim: return TrimText(t, true, true);
        case Transformation::Right:
        case Transformation::CutTail:
            if (len == 0) return false;
            // position counts what is dropped from the end, not what is kept: 3 on 'Hello World'
            // (11) leaves 8, 'Hello Wo'. The comparison keeps len - position from wrapping below
            // zero.
            t.resize(spec.position >= len ? 0 : len - spec.position);
            return true;
        case Transformation::Left:
            if (len == 0) return false;
            t.erase(0, std::min<size_t>(spec.position, len));
            return true;
        case Transformation::Replace: {
            const std::string a = spec.Parameter(0);
            if (len == 0 || a.empty()) return false;  // an empty A occurs everywhere and would never end
            return ReplaceAll(t, a, spec.Parameter(1));
        }
        case Transformation::Capitalize:
        case Transformation::CapitalizeAll: {
            bool changed = false;
            // Only CapitalizeAll opens a new word at white space. Capitalize treats the text as
            // one word and lowers what follows the first character: 'JOHN SMITH' gives 'John
            // smith'.
            bool startOfWord = true;
            for (size_t i = 0; i < len; ++i) {
                char c = t[i];
                if (code == Transformation::CapitalizeAll && IsCSpace(c)) {
                    startOfWord = true;
                    continue;
                }
                char n = startOfWord ? AsciiUpper(c) : AsciiLower(c);
                startOfWord = false;
                changed |= n != c;
                t[i] = n;
            }
            return changed;
        }
        case Transformation::Prefix: t.insert(0, spec.Parameter(0)); return true;
        case Transformation::Postfix: t.append(spec.Parameter(0)); return true;
        case Transformation::Wrap:
            t.insert(0, spec.Parameter(0));
            t.append(spec.Parameter(1));
            return true;
        case Transformation::Strip: {
            const std::string a = spec.Parameter(0);
            if (len == 0 || a.empty() || len < a.size()) return false;
            size_t pos = t.find(a);
            if (pos == std::string::npos) return false;
            std::string out;
            out.reserve(len);
            size_t from = 0;
            // Removal then searching on at the same position: the kept text never rejoins
            // the search, so copying the gaps between matches gives the same result.
            while (pos != std::string::npos) {
                out.append(t, from, pos - from);
                from = pos + a.size();
                pos = t.find(a, from);
            }
            out.append(t, from, std::string::npos);
            t.swap(out);
            return true;
        }
        case Transformation::NoPunctuation:
        case Transformation::NoWhiteSpace: {
            const bool keepSpace = code == Transformation::NoPunctuation;
            auto drop = [&](char c) {
                return keepSpace ? !(IsAsciiAlnum(c) || IsCSpace(c)) : IsCSpace(c);
            };
            t.erase(std::remove_if(t.begin(), t.end(), drop), t.end());
            // Both codes only remove, so an equal length means an unchanged text.
            return t.size() != len;
        }
        case Transformation::SingleWhiteSpace: {
            size_t w = 0;
            bool afterSpace = false;
            for (size_t r = 0; r < len; ++r) {
                const bool space = IsCSpace(t[r]);
                // Keeps the first character of a white-space run as it is, so a tab followed by
                // blanks stays a tab. w never passes r, which is why copying in place works.
                if (!(space && afterSpace)) t[w++] = t[r];
                afterSpace = space;
            }
            t.resize(w);
            return w != len;
        }
        case Transformation::Insert: {
            int64_t at = 0;
            if (len == 0 || !ReadLeadingInt64(spec.Parameter(1), &at)) return false;
            // An offset equal to len is allowed and appends.
            if (at < 0 || static_cast<uint64_t>(at) > len) return false;  // outside the text
            t.insert(static_cast<size_t>(at), spec.Parameter(0));
            return true;
        }
        case Transformation::Remove: {
            int64_t s = 0;
            // The start comes from operand A and the count from position: start 1 and count 2 turn
            // 'abcdef' into 'adef'.
            const size_t n = spec.position;
            if (len == 0 || n == 0 || !ReadLeadingInt64(spec.Parameter(0), &s)) return false;
            if (s < 0 || static_cast<uint64_t>(s) >= len) return false;
            t.erase(static_cast<size_t>(s), n);  // erase clamps at the end
            return true;
        }
        case Transformation::Truncate:
            if (len == 0 || spec.position >= len) return false;
            t.resize(spec.position);
            return true;
        case Transformation::CutBefore:
        case Transformation::CutUntil: {
            const std::string a = spec.Parameter(0);
            if (len == 0 || len < a.size()) return false;
            // The first match counts. With '.', 'a.b.c' becomes '.b.c' by CutBefore and 'b.c' by
            // CutUntil.
            size_t pos = t.find(a);
            if (pos == std::string::npos) return false;
            t.erase(0, code == Transformation::CutBefore ? pos : pos + a.size());
            return true;
        }
        case Transformation::CutAt:
        case Transformation::CutAfter: {
            const std::string a = spec.Parameter(0);
            if (len == 0) return false;
            // The last match counts here, so 'a.b.c' becomes 'a.b' by CutAt and 'a.b.' by
            // CutAfter.
            size_t pos = t.rfind(a);
            if (pos == std::string::npos) return false;
            t.resize(code == Transformation::CutAt ? pos : pos + a.size());
            return true;
        }
        case Transformation::CutTailIf: {
            const std::string a = spec.Parameter(0);
            // The length test must come before compare, as len - a.size() would wrap for a longer
            // A. One tail is cut per call: 'a##' with '#' gives 'a#'.
            if (len == 0 || len < a.size() || t.compare(len - a.size(), a.size(), a) != 0) return false;
            t.resize(len - a.size());
            return true;
        }
        case Transformation::PadBegin:
        case Transformation::PadEnd: {
            const std::string a = spec.Parameter(0);
            int64_t m = 0;
            if (len == 0 || a.empty() || !ReadLeadingInt64(spec.Parameter(1), &m)) return false;
            // This is the wanted total length, not the number added: '1234' with 8 gets 4 more
            // characters. A negative length becomes 0 and so ends in the refusal below.
            const size_t target = m < 0 ? 0 : PadTarget(m);
            if (len >= target) return false;
            if (code == Transformation::PadBegin) t.insert(0, target - len, a[0]);
            else t.append(target - len, a[0]);
            return true;
        }
        case Transformation::TrimPunctuation: {
            size_t first = 0;
            while (first < len && !IsAsciiAlnum(t[first])) ++first;
            size_t last = len;  // one past the last letter or digit
            while (last > first && !IsAsciiAlnum(t[last - 1])) --last;
            std::string out;
            out.reserve(len);
            // White space before the first letter or digit is kept, punctuation there is dropped:
            // ' <ab>' gives ' ab'.
            for (size_t i = 0; i < first; ++i) {
                if (IsCSpace(t[i])) out.push_back(t[i]);
            }
            if (first < len) out.append(t, first, last - first);
            else out.clear();  // no letter or digit: nothing follows the last one
            // out holds characters of t in their order, so an equal length means nothing was
            // dropped.
            if (out.size() == len) return false;
            t.swap(out);
            return true;
        }
        case Transformation::TrimSingle:
            if (len == 0) return false;
            // One character goes at each end, whatever it is; a text of one or two characters
            // becomes empty.
            t = len < 3 ? std::string() : t.substr(1, len - 2);
            return true;
        default: return false;  // Combine, the splits, ReplaceList, Replace (constant), unknown
    }
}

}  // namespace

void ListBasicTransformations(TransformationList& out) {
    out.clear();
    Append(kBasicRows, out);
}

void ListTransformationsWithOperands(TransformationList& out) {
    ListBasicTransformations(out);
    Append(kOperandRows, out);
}

void ListAllTransformations(TransformationList& out) {
    ListTransformationsWithOperands(out);
    Append(kMultiValueRows, out);
}

bool TransformValue(Value& v, const TransformationSpec& spec) {
    const Transformation code = static_cast<Transformation>(spec.code);
    // Convert goes before the STRING test because it also starts from other types, as in 23 ==>
    // '23'.
    if (code == Transformation::Convert) {
        return v.ConvertTo(static_cast<DataType>(spec.targetType), spec.DateFormat());
    }
    if (v.Type() != DataType::STRING) return false;
    std::string t = v.Text();
    if (!TransformText(code, t, spec)) return false;
    v.SetFromText(t);  // cuts at the text limit without splitting a character
    v.SetHash1(0);
    return true;
}

// ---------------------------------------------------------------------------------------
// The value-level halves of Split( ), Split(3) and ReplaceList

namespace {

// Copies the source value first, then overwrites its text, so the part starts out with the
// source's type. The caller owns the result.
std::unique_ptr<Value> NewPart(const Value& from, const std::string& text) {
    auto part = std::make_unique<Value>(from);
    part->SetFromText(text);
    return part;
}

}  // namespace

bool Value::SplitAtSeparator(const std::string& separator, std::vector<std::unique_ptr<Value>>& out,
                             uint16_t parts) const {
    if (type_ != DataType::STRING || Text().empty()) return false;
    const std::string& text = Text();
    size_t from = 0;
    // Makes at most parts - 1 cuts, so the last part takes the rest with any separators in it:
    // 'a-b-c' with '-' and 2 parts gives 'a' and 'b-c'. An empty separator would match at the same
    // place each time, so it makes no cut.
    for (unsigned cut = 1; cut < parts && !separator.empty(); ++cut) {
        size_t pos = text.find(separator, from);
        if (pos == std::string::npos) break;
        out.push_back(NewPart(*this, text.substr(from, pos - from)));
        from = pos + separator.size();
    }
    // Only the last part is trimmed, and it is left out when blank: 'a,' cut at ',' gives 'a'
    // alone. An empty part between two separators is still added.
    size_t begin = from;
    size_t end = text.size();
    while (begin < end && IsTrimSpace(text[begin])) ++begin;
    while (end > begin && IsTrimSpace(text[end - 1])) --end;
    if (begin < end) out.push_back(NewPart(*this, text.substr(begin, end - begin)));
    return true;
}

bool Value::SplitAtPosition(uint16_t position, std::vector<std::unique_ptr<Value>>& out) const {
    if (type_ != DataType::STRING || Text().empty()) return false;
    const std::string& text = Text();
    // A position at or past the end makes one part of the whole text; position 0 makes an empty
    // first part.
    const size_t cut = std::min<size_t>(position, text.size());
    out.push_back(NewPart(*this, text.substr(0, cut)));
    if (cut < text.size()) out.push_back(NewPart(*this, text.substr(cut)));
    return true;
}

bool Value::ReplaceFromList(const std::vector<std::pair<Value*, Value*>>& pairs) {
    for (const auto& pair : pairs) {
        if (pair.first == nullptr || pair.second == nullptr) continue;
        // The first pair whose left value compares equal decides; later pairs are not tried, even
        // when its replacement is refused.
        if (pair.first->Compare(*this) != 0) continue;
        const std::string text = pair.second->ToText(nullptr);
        // A text that does not read in this type must not count as a replacement.
        Value trial = Value::FromText("", type_);
        // Tried on a spare value of the same type, so a refused text leaves this value untouched.
        if (!trial.SetFromText(text)) return false;
        return SetFromText(text);
    }
    return false;
}
