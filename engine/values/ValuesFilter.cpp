#include "engine/values/ValuesFilter.h"

#include <cstring>
#include <mutex>
#include <string_view>

#include "engine/values/AsciiText.h"
#include "engine/values/ValueList.h"

namespace {

// Types a values block stores as an 8-byte payload that a Value made from it holds whole:
// compared through the same bytes, stored length 8.
bool IsPayloadType(DataType type) { return DataTypeSize(type) == 8; }

}  // namespace

void ValuesFilter::AddValue(const Value& v) {
    auto copy = std::make_unique<Value>(v);
    // Operator 17 caches its compiled pattern in the operand; compiling it now leaves the
    // scan's threads only reading it.
    copy->PrecompilePattern();
    values_.push_back(std::move(copy));
    sorted_.store(false);
}

bool ValuesFilter::Matches(Value* candidate, uint32_t refCount) {
    if (candidate == nullptr) return false;
    if (refCount < minRefs || refCount > maxRefs) return false;
    int64_t length = static_cast<int64_t>(candidate->StoredLength()) - 1;
    if (length < minLength || length > maxLength) return false;
    if (values_.empty()) return true;
    bool passes;
    if (sorted_.load(std::memory_order_acquire) || matchAll || values_.size() < kBinarySearchMin) {
        passes = ListTest(candidate);
    } else {
        std::shared_lock<std::shared_mutex> guard(lock_);
        passes = ListTest(candidate);
    }
    return negate ? !passes : passes;
}

bool ValuesFilter::ListTest(Value* candidate) {
    if (matchAll) {
        for (const std::unique_ptr<Value>& listed : values_) {
            if (listed->Compare(*candidate) != 0) return false;
        }
        return true;
    }
    CompareOp op = candidate->Op();
    if (values_.size() >= kBinarySearchMin && (op == CompareOp::Equals || op == CompareOp::EqualsCaseSensitive)) {
        return SearchSorted(candidate);
    }
    for (const std::unique_ptr<Value>& listed : values_) {
        if (listed->Compare(*candidate) == 0) return true;
    }
    return false;
}

void ValuesFilter::SortList() {
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (!sorted_.load(std::memory_order_relaxed)) {
        SortValues(values_, true, caseSensitive != 0);
        sorted_.store(true, std::memory_order_release);
    }
}

void ValuesFilter::Prepare() {
    if (LongListSorted() && !sorted_.load(std::memory_order_acquire)) SortList();
}

bool ValuesFilter::SearchSorted(Value* candidate) {
    if (!sorted_.load(std::memory_order_acquire)) {
        // Callers that got here hold the lock shared; the sort needs it alone.
        lock_.unlock_shared();
        SortList();
        lock_.lock_shared();
    }
    // Bisect in the sort's own order; the middle of an even range is its upper one, so a
    // range of two always shrinks.
    size_t lo = 0, hi = values_.size() - 1;
    while (lo < hi) {
        size_t mid = lo + (hi - lo + 1) / 2;
        Value* middle = values_[mid].get();
        if (middle->Compare(*candidate) == 0) return true;
        if (SortOrderLess(*candidate, *middle, caseSensitive != 0)) {
            hi = mid - 1;
        } else {
            lo = mid;
        }
    }
    return values_[lo]->Compare(*candidate) == 0;
}

bool ValuesFilter::MatchesStored(DataType type, const void* stored, uint32_t refCount) {
    if (refCount < minRefs || refCount > maxRefs) return false;
    // A long list is searched only once sorted; before Prepare the made Value takes the lock.
    const bool ready = !LongListSorted() || sorted_.load(std::memory_order_acquire);
    if (stored && ready && type == DataType::STRING) {
        const char* text = static_cast<const char*>(stored);
        // A longer text is cut by the Value made of it: that Value is asked below.
        const size_t n = strnlen(text, Value::kMaxTextBytes + 1);
        if (n <= Value::kMaxTextBytes) {
            const int64_t length = n == 0 ? -1 : static_cast<int64_t>(n);
            if (length < minLength || length > maxLength) return false;
            if (values_.empty()) return true;
            const bool passes = TextListTest(text);
            return negate ? !passes : passes;
        }
    } else if (stored && IsPayloadType(type) && !LongListSorted()) {
        constexpr int64_t kPayloadLength = 7;
        if (kPayloadLength < minLength || kPayloadLength > maxLength) return false;
        if (values_.empty()) return true;
        const bool passes = PayloadListTest(type, stored);
        return negate ? !passes : passes;
    }
    Value made = Value::FromRaw(stored, type, CompareOp::EqualsCaseSensitive);
    return Matches(&made, refCount);
}

bool ValuesFilter::TextListTest(const char* text) const {
    if (matchAll) {
        for (const std::unique_ptr<Value>& listed : values_) {
            if (listed->Type() != DataType::STRING || listed->CompareRaw(text) != 0) return false;
        }
        return true;
    }
    if (values_.size() >= kBinarySearchMin) return SearchSortedText(text);
    for (const std::unique_ptr<Value>& listed : values_) {
        if (listed->Type() == DataType::STRING && listed->CompareRaw(text) == 0) return true;
    }
    return false;
}

bool ValuesFilter::SearchSortedText(const char* text) const {
    const bool bytes = caseSensitive != 0;
    auto equal = [text](Value* listed) { return listed->Type() == DataType::STRING && listed->CompareRaw(text) == 0; };
    // SortOrderLess(candidate, listed) for a STRING candidate of this text.
    auto before = [text, bytes](const Value* listed) {
        if (listed->Type() != DataType::STRING) return DataType::STRING < listed->Type();
        if (bytes) return std::string_view(text).compare(listed->Text()) < 0;
        return AsciiCompareNoCase(text, listed->Text().c_str()) < 0;
    };
    size_t lo = 0, hi = values_.size() - 1;
    while (lo < hi) {
        size_t mid = lo + (hi - lo + 1) / 2;
        Value* middle = values_[mid].get();
        if (equal(middle)) return true;
        if (before(middle)) {
            hi = mid - 1;
        } else {
            lo = mid;
        }
    }
    return equal(values_[lo].get());
}

bool ValuesFilter::PayloadListTest(DataType type, const void* payload) const {
    for (const std::unique_ptr<Value>& listed : values_) {
        const bool equal = listed->Type() == type && listed->CompareRaw(payload) == 0;
        if (matchAll && !equal) return false;
        if (!matchAll && equal) return true;
    }
    return matchAll != 0;
}

bool ValuesFilter::EqualityList(DataType type, std::vector<const Value*>* equalTo) const {
    equalTo->clear();
    if (values_.empty() || negate || (matchAll && values_.size() > 1)) return false;
    if (LongListSorted() && !sorted_.load(std::memory_order_acquire)) return false;
    if (type != DataType::STRING && type != DataType::INTEGER && type != DataType::CURRENCY &&
        type != DataType::DATETIME)
        return false;
    for (const std::unique_ptr<Value>& listed : values_) {
        const CompareOp op = listed->Op();
        if (listed->Negate() || (op != CompareOp::Equals && op != CompareOp::EqualsCaseSensitive)) return false;
        // Another type equals nothing stored; an empty text only an empty one, whose length
        // (-1) no filter passes.
        if (listed->Type() != type || (type == DataType::STRING && listed->Text().empty())) continue;
        equalTo->push_back(listed.get());
    }
    return true;
}
