/*
 * Folds numeric values with repeat counts into a running sum, average, minimum or maximum. Values
 * enter through Take or TakeStored, which decode the payload and hand it to TakeInt or TakeDouble;
 * those keep an exact 128-bit sum, a double sum or the current extreme. Merge folds in another
 * aggregate, which must have the same formula and type. Finish turns the state into a Value
 * without changing it, and for sums and averages asks Overflowed first.
 */
#include "engine/values/NumberAggregate.h"

#include <cmath>
#include <cstring>

#include "engine/values/StoredBytes.h"

// ---- WideInt

WideInt WideInt::Product(int64_t value, uint64_t count) {
    // |value| as an unsigned word (INT64_MIN included), multiplied in 32-bit halves.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const uint64_t aLow = magnitude & 0xFFFFFFFFu, aHigh = magnitude >> 32;
    const uint64_t bLow = count & 0xFFFFFFFFu, bHigh = count >> 32;
    const uint64_t ll = aLow * bLow, lh = aLow * bHigh, hl = aHigh * bLow, hh = aHigh * bHigh;
    // Each of the three terms is below 2^32, so this sum cannot overflow; whatever exceeds 32 bits
    // is the carry into the high word.
    const uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    WideInt p;
    p.low_ = (middle << 32) | (ll & 0xFFFFFFFFu);
    p.high_ = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
    // The sign goes on last: -3 x 2 is built as 6 and then negated across both words.
    return value < 0 ? p.Negated() : p;
}

WideInt WideInt::Negated() const {
    WideInt n;
    n.low_ = ~low_ + 1;
    // Adding 1 to ~low_ carries into the high word only when low_ was 0, the one case where the
    // new low word wraps to 0.
    n.high_ = ~high_ + (n.low_ == 0 ? 1 : 0);
    return n;
}

WideInt& WideInt::operator+=(const WideInt& other) {
    const uint64_t low = low_ + other.low_;
    // Unsigned addition wraps, so a result below the old low_ means a carry. low_ must keep its
    // old value until this test is done.
    high_ = high_ + other.high_ + (low < low_ ? 1 : 0);
    low_ = low;
    return *this;
}

// A low word of 2^63 with a zero high word does not fit: read as int64_t it would turn negative.
bool WideInt::FitsInt64() const {
    // The high word must be the sign extension of the low word.
    return high_ == ((low_ >> 63) ? ~uint64_t{0} : 0);
}

// Divides the magnitude and restores the sign at the end, so the quotient is cut toward zero: -7
// by 2 gives -3. On false, *quotient is not written.
bool WideInt::DivideTo(uint64_t divisor, int64_t* quotient) const {
    if (divisor == 0 || !quotient) return false;
    const bool negative = Negative();
    const WideInt m = negative ? Negated() : *this;
    // Long division of the 128-bit magnitude, one bit at a time: done once per result.
    uint64_t qHigh = 0, qLow = 0, remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const uint64_t next = bit >= 64 ? (m.high_ >> (bit - 64)) & 1 : (m.low_ >> bit) & 1;
        // The bit shifted out of remainder stands for 2^64, so with carry set the divisor is sure
        // to go in, and the wrapping subtraction still leaves the right remainder. This can happen
        // only with divisors above 2^63.
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | next;
        if (carry || remainder >= divisor) {
            remainder -= divisor;
            if (bit >= 64) {
                qHigh |= uint64_t{1} << (bit - 64);
            } else {
                qLow |= uint64_t{1} << bit;
            }
        }
    }
    // A magnitude of 2^63 is allowed on the negative side only, where it is INT64_MIN.
    const uint64_t limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
    if (qHigh != 0 || qLow > limit) return false;
    *quotient = negative ? static_cast<int64_t>(0 - qLow) : static_cast<int64_t>(qLow);
    return true;
}

// ---- NumberAggregate

NumberAggregate::NumberAggregate(AggregateFormula formula, DataType type) : formula_(formula), type_(type) {}

void NumberAggregate::TakeInt(int64_t value, uint64_t count) {
    switch (formula_) {
        case AggregateFormula::Sum:
        case AggregateFormula::Average:
            intSum_ += WideInt::Product(value, count);
            count_ += count;
            break;
        case AggregateFormula::Minimum:
        case AggregateFormula::Maximum:
            // The first value is taken unconditionally; otherwise the initial 0 would win over a
            // minimum of 5.
            if (!haveExtreme_ || (formula_ == AggregateFormula::Minimum ? value < intExtreme_ : value > intExtreme_))
                intExtreme_ = value;
            haveExtreme_ = true;
            ++count_;
            break;
    }
}

void NumberAggregate::TakeDouble(double value, uint64_t count) {
    switch (formula_) {
        case AggregateFormula::Sum:
        case AggregateFormula::Average:
            // Without this exit, an infinite value times 0 would turn the sum into NaN.
            if (count == 0) break;
            if (std::isinf(value)) anyInfinite_ = true;
            doubleSum_ += value * static_cast<double>(count);
            count_ += count;
            break;
        case AggregateFormula::Minimum:
        case AggregateFormula::Maximum:
            // NaN is counted before it is passed by, so count_ can be positive while haveExtreme_
            // is still false.
            ++count_;
            if (std::isnan(value)) break;
            if (!haveExtreme_ ||
                (formula_ == AggregateFormula::Minimum ? value < doubleExtreme_ : value > doubleExtreme_))
                doubleExtreme_ = value;
            haveExtreme_ = true;
            break;
    }
}

namespace {

bool IntegerKind(DataType type) { return type == DataType::INTEGER || type == DataType::CURRENCY; }

// The payload of a floating value (FLOAT widened).
double FloatingOf(const Value& value) {
    const uint64_t bits = value.PayloadBits();
    if (value.Type() == DataType::FLOAT) {
        float x = 0;
        const uint32_t low = static_cast<uint32_t>(bits);
        std::memcpy(&x, &low, sizeof x);
        return static_cast<double>(x);
    }
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace

void NumberAggregate::Take(const Value& value, uint64_t count) {
    if (IntegerType()) {
        TakeInt(static_cast<int64_t>(value.PayloadBits()), count);
    } else {
        TakeDouble(FloatingOf(value), count);
    }
}

void NumberAggregate::TakeStored(const uint8_t* payload, uint64_t count) {
    // Eight bytes are read whatever the type, so payload must have them all readable even for a
    // FLOAT.
    const uint64_t bits = LoadU64(payload, 0);
    if (IntegerType()) {
        TakeInt(static_cast<int64_t>(bits), count);
    } else if (type_ == DataType::FLOAT) {
        const uint32_t low = LoadU32(payload, 0);
        float x = 0;
        std::memcpy(&x, &low, sizeof x);
        TakeDouble(static_cast<double>(x), count);
    } else {
        double x = 0;
        std::memcpy(&x, &bits, sizeof x);
        TakeDouble(x, count);
    }
}

// The start joins the sum but does not raise count_, so with no values taken Finish still leaves
// out alone.
void NumberAggregate::TakeStart(const Value& start) {
    if (formula_ != AggregateFormula::Sum && formula_ != AggregateFormula::Average) return;
    if (start.IsNull() || !IsNumericType(start.Type())) return;
    if (IntegerType()) {
        // A start of another kind than the column's is not added to it.
        if (IntegerKind(start.Type())) intSum_ += WideInt(static_cast<int64_t>(start.PayloadBits()));
        return;
    }
    if (IntegerKind(start.Type())) return;
    const double x = FloatingOf(start);
    if (std::isinf(x)) anyInfinite_ = true;
    doubleSum_ += x;
}

void NumberAggregate::Merge(const NumberAggregate& other) {
    count_ += other.count_;
    intSum_ += other.intSum_;
    doubleSum_ += other.doubleSum_;
    anyInfinite_ = anyInfinite_ || other.anyInfinite_;
    // Sums and averages never set haveExtreme_ and are complete here. For extremes, the Take call
    // below compares the other side's value but also adds one to count_: merging 3 and 4 values
    // gives 7, then 8, and the final decrement restores 7.
    if (!other.haveExtreme_) return;
    if (IntegerType()) {
        TakeInt(other.intExtreme_, 0);
    } else {
        TakeDouble(other.doubleExtreme_, 0);
    }
    --count_;  // the extreme was counted by the other side already
}

bool NumberAggregate::Overflowed() const {
    if (formula_ != AggregateFormula::Sum && formula_ != AggregateFormula::Average) return false;
    if (count_ == 0) return false;
    if (IntegerType()) {
        if (formula_ == AggregateFormula::Sum) return !intSum_.FitsInt64();
        int64_t q = 0;
        // An average overflows only when its quotient does not fit: two values of INT64_MAX sum
        // beyond 64 bits, yet their average is INT64_MAX.
        return !intSum_.DivideTo(count_, &q);
    }
    return !std::isfinite(doubleSum_) && !anyInfinite_ && !std::isnan(doubleSum_);
}

void NumberAggregate::Finish(Value* out) const {
    if (!out || count_ == 0) return;
    const bool summing = formula_ == AggregateFormula::Sum || formula_ == AggregateFormula::Average;
    const DataType resultType = summing && type_ == DataType::FLOAT ? DataType::DOUBLE : type_;
    if (summing && Overflowed()) {
        Value null = IntegerType() ? Value::FromInt64(0, resultType) : Value::FromDouble(0, resultType);
        null.SetNull(true);
        out->Assign(null);
        return;
    }
    if (summing) {
        if (IntegerType()) {
            int64_t result = intSum_.Low();
            // The division cannot fail here, because Overflowed has already tried the same one.
            if (formula_ == AggregateFormula::Average && count_ > 1) intSum_.DivideTo(count_, &result);
            out->Assign(Value::FromInt64(result, resultType));
        } else {
            const double result =
                formula_ == AggregateFormula::Average && count_ > 1 ? doubleSum_ / static_cast<double>(count_) : doubleSum_;
            out->Assign(Value::FromDouble(result, resultType));
        }
        return;
    }
    // With nothing but NaN taken there is a count but no extreme, and out stays as it was.
    if (!haveExtreme_) return;
    if (IntegerType()) {
        out->Assign(Value::FromInt64(intExtreme_, resultType));
    } else if (type_ == DataType::FLOAT) {
        out->Assign(Value::FromFloat(static_cast<float>(doubleExtreme_)));
    } else {
        out->Assign(Value::FromDouble(doubleExtreme_, resultType));
    }
}
