#include "engine/values/ValuesFilter.h"

#include <mutex>

#include "engine/values/ValueList.h"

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

bool ValuesFilter::SearchSorted(Value* candidate) {
    if (!sorted_.load(std::memory_order_acquire)) {
        // Callers that got here hold the lock shared; the sort needs it alone.
        lock_.unlock_shared();
        {
            std::unique_lock<std::shared_mutex> guard(lock_);
            if (!sorted_.load(std::memory_order_relaxed)) {
                SortValues(values_, true, caseSensitive != 0);
                sorted_.store(true, std::memory_order_release);
            }
        }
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
