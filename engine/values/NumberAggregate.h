#pragma once
// Sum, average, minimum or maximum of the values of one numeric column, each value taken
// as many times as rows carry it. Integer sums (INTEGER, CURRENCY) are kept exactly in 128
// bits, so only a result that does not fit 64 bits is an overflow, whatever the order the
// values come in; FLOAT sums are kept in doubles. An overflow gives a null result, never a
// wrapped number. Partial aggregates of workers merge into one. The types are those of
// IsNumericType.

#include <cstdint>

#include "engine/values/Value.h"

enum class AggregateFormula : int { Sum = 0, Average = 1, Minimum = 2, Maximum = 3 };

// A signed 128-bit integer as two words; enough for any sum of 64-bit values times 32-bit
// counts over 2^32 values.
class WideInt {
public:
    WideInt() = default;
    explicit WideInt(int64_t v) : low_(static_cast<uint64_t>(v)), high_(v < 0 ? ~uint64_t{0} : 0) {}
    // value x count, exact.
    static WideInt Product(int64_t value, uint64_t count);
    WideInt& operator+=(const WideInt& other);
    bool Negative() const { return (high_ >> 63) != 0; }
    bool FitsInt64() const;
    // The low 64 bits as a signed number (meaningful when FitsInt64).
    int64_t Low() const { return static_cast<int64_t>(low_); }
    // Truncating division by a positive divisor; false when the quotient does not fit 64 bits.
    bool DivideTo(uint64_t divisor, int64_t* quotient) const;

private:
    WideInt Negated() const;

    uint64_t low_ = 0;
    uint64_t high_ = 0;
};

class NumberAggregate {
public:
    // type: the column's type; formula outside 0..3 takes nothing.
    NumberAggregate(AggregateFormula formula, DataType type);

    // A value of the column's type carried by count rows. Sum and average take it count
    // times; minimum and maximum once (count 0 included). NaN has no order: minimum and
    // maximum pass it by.
    void TakeInt(int64_t value, uint64_t count);
    void TakeDouble(double value, uint64_t count);
    void Take(const Value& value, uint64_t count);
    // The 8 stored payload bytes of a value of the column's type (FLOAT in the first 4).
    void TakeStored(const uint8_t* payload, uint64_t count);
    // A sum or average started by the caller (a value already in the output) joins the sum.
    void TakeStart(const Value& start);
    void Merge(const NumberAggregate& other);

    // Values taken (sum, average: times counted; minimum, maximum: values seen).
    uint64_t Count() const { return count_; }
    // The result: INTEGER and CURRENCY stay in their type (average by integer division),
    // FLOAT sums and averages become DOUBLE, minimum and maximum keep the column's type.
    // Null, in that type, on overflow; out is left alone when nothing was taken.
    void Finish(Value* out) const;
    bool Overflowed() const;

private:
    bool IntegerType() const { return type_ == DataType::INTEGER || type_ == DataType::CURRENCY; }

    AggregateFormula formula_;
    DataType type_;
    uint64_t count_ = 0;
    WideInt intSum_;
    double doubleSum_ = 0;
    bool anyInfinite_ = false;  // an infinite input makes an infinite sum no overflow
    bool haveExtreme_ = false;
    int64_t intExtreme_ = 0;
    double doubleExtreme_ = 0;
};
