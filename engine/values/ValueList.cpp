/*
 * Keeps groups of owned values free of duplicates, orders them and merges the keys linked to them.
 * A list's id fixes the element type that AddUnique accepts, but the values vector is public, so
 * its entries may be null and the loops here allow for that. SortOrderLess and the comparator
 * inside SortValues must agree on the ascending order, because searches over a sorted list depend
 * on it. Adding and sorting can both overwrite the operator stored in listed values.
 */
#include "engine/values/ValueList.h"

#include <algorithm>
#include <cmath>

#include "engine/values/AsciiText.h"

const char kDictionaryPrefix[] = "DICT:";

bool DictionaryReference(const std::string& text, std::string* name) {
    // sizeof counts the terminating NUL, so n is 5. "dict: Colors" yields "Colors", and on false
    // *name is left untouched.
    const size_t n = sizeof(kDictionaryPrefix) - 1;
    if (text.size() < n || !AsciiEqualNoCase(text.substr(0, n), kDictionaryPrefix)) return false;
    if (name) {
        size_t start = n;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
        *name = text.substr(start);
    }
    return true;
}

ValueList::ValueList(const uint64_t* id, uint64_t secondWord) : id(id ? *id : 0), secondWord(secondWord) {}

ValueList::ValueList(const ValueList& other) : id(other.id), secondWord(other.secondWord), name(other.name) {
    values.reserve(other.values.size());
    for (const std::unique_ptr<Value>& v : other.values) {
        // Null entries are copied as nulls, so every index means the same in both lists.
        values.push_back(v ? std::make_unique<Value>(*v) : nullptr);
    }
}

ValueList::ValueList(ValueList&& other) noexcept
    : values(std::move(other.values)), id(other.id), secondWord(other.secondWord), name(std::move(other.name)) {
    other.values.clear();
}

ValueList& ValueList::operator=(ValueList&& other) noexcept {
    // On a self-move, Clear would destroy the values about to be taken.
    if (this != &other) {
        Clear();
        values = std::move(other.values);
        other.values.clear();
        id = other.id;
        secondWord = other.secondWord;
        name = std::move(other.name);
    }
    return *this;
}

ValueList::~ValueList() { Clear(); }

// id and secondWord stay, so a reused list keeps its element type. Pointers obtained from At
// dangle afterwards.
void ValueList::Clear() {
    values.clear();
    name.clear();
}

Value* ValueList::At(uint32_t index) const {
    return index < values.size() ? values[index].get() : nullptr;
}

namespace {
// The double family shares one representation and counts as one element type.
DataType TypeClass(DataType t) { return IsDoubleType(t) ? DataType::DOUBLE : t; }
}  // namespace

bool ValueList::AddUnique(std::unique_ptr<Value>&& v) {
    if (v == nullptr) return false;
    for (const std::unique_ptr<Value>& listed : values) {
        if (!listed) continue;
        // The listed value is the operand of Compare, so its operator decides how they match. It
        // stays at Equals afterwards.
        listed->SetOp(CompareOp::Equals);
        if (listed->Compare(*v) == 0) {
            v.reset();
            return true;
        }
    }
    // A LATITUDE may join a DOUBLE list, a FLOAT may not.
    if (TypeClass(v->Type()) != TypeClass(ElementType())) return false;
    if (v->StoredLength() > Value::kMaxTextBytes) return false;
    values.push_back(std::move(v));
    return true;
}

std::string ValueList::ToText() const {
    std::string text = name + " = ";
    size_t shown = std::min<size_t>(values.size(), 20);
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) text += ", ";
        text += '"';
        if (values[i]) text += values[i]->ToText(nullptr);
        text += '"';
    }
    return text;
}

bool SortOrderLess(const Value& a, const Value& b, bool caseSensitive) {
    if (a.Type() != b.Type()) return a.Type() < b.Type();
    if (a.Type() == DataType::STRING) {
        if (caseSensitive) return a.Text().compare(b.Text()) < 0;
        return AsciiCompareNoCase(a.Text().c_str(), b.Text().c_str()) < 0;
    }
    if (IsDoubleType(a.Type()) || a.Type() == DataType::FLOAT) {
        double x = a.ToDouble(), y = b.ToDouble();
        bool xNan = std::isnan(x), yNan = std::isnan(y);
        // NaNs are equivalent to each other and follow every number. A plain x < y would make a
        // NaN equivalent to all numbers and break the ordering std::sort requires.
        if (xNan || yNan) return !xNan && yNan;
        return x < y;
    }
    return a.Less(b);
}

void SortValues(std::vector<std::unique_ptr<Value>>& values, bool ascending, bool caseSensitive) {
    if (values.empty()) return;
    if (values[0] && values[0]->Type() == DataType::STRING) {
        for (const std::unique_ptr<Value>& v : values) {
            if (v) v->SetOp(caseSensitive ? CompareOp::EqualsCaseSensitive : CompareOp::Equals);
        }
    }
    using Owned = std::unique_ptr<Value>;
    auto before = [ascending, caseSensitive](const Owned& a, const Owned& b) {
        if (!a || !b) return a && !b;  // nulls last
        if (a->Type() != b->Type()) return a->Type() < b->Type();
        // Handled here because swapping the arguments for a descending sort would put NaNs first:
        // 1, NaN, 3 descending gives 3, 1, NaN. Type groups likewise stay ascending in both
        // directions.
        if (IsDoubleType(a->Type()) || a->Type() == DataType::FLOAT) {
            double x = a->ToDouble(), y = b->ToDouble();
            bool xNan = std::isnan(x), yNan = std::isnan(y);
            if (xNan || yNan) return !xNan && yNan;
            return ascending ? x < y : x > y;
        }
        return ascending ? SortOrderLess(*a, *b, caseSensitive) : SortOrderLess(*b, *a, caseSensitive);
    };
    std::sort(values.begin(), values.end(), before);
}

void CollectValueKeys(const std::vector<Value*>& values, std::vector<uint64_t>& keys, bool intersect,
                      bool highWordOnly) {
    // Union steps binary-search what is already there, so the caller's keys are put in order.
    if (!intersect) std::sort(keys.begin(), keys.end());
    bool first = true;
    for (const Value* v : values) {
        if (!v) continue;
        std::vector<uint64_t> copy = v->Keys();
        if (highWordOnly) {
            // Keys 0x500000001 and 0x500000002 both become 0x500000000, and one remains.
            for (uint64_t& k : copy) k &= 0xFFFFFFFF00000000ULL;
            std::sort(copy.begin(), copy.end());
            copy.erase(std::unique(copy.begin(), copy.end()), copy.end());
        }
        if (intersect) {
            if (first) {
                // The first non-null value replaces whatever the caller passed in; later ones can
                // only narrow it.
                keys = std::move(copy);
            } else {
                std::vector<uint64_t> kept;
                for (uint64_t k : copy) {
                    if (std::binary_search(keys.begin(), keys.end(), k)) kept.push_back(k);
                }
                keys = std::move(kept);
            }
            // The next binary search needs sorted keys, and kept follows the order of the value's
            // own keys.
            std::sort(keys.begin(), keys.end());
            if (keys.empty()) return;
        } else {
            // Only the first `before` keys are sorted while new ones are appended behind them, so
            // the search stops there.
            size_t before = keys.size();
            for (uint64_t k : copy) {
                if (!std::binary_search(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(before), k)) {
                    keys.push_back(k);
                }
            }
            std::sort(keys.begin(), keys.end());
        }
        first = false;
    }
}
