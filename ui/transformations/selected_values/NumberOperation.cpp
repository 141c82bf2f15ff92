/*
 * Applies one arithmetic step with a fixed operand to a value and keeps the value's type and
 * operator. INTEGER and CURRENCY are computed exactly on their 64-bit payloads, the real types in
 * double. A null on either side, an operand of another integral type, an overflow or a result that
 * is not finite gives a null value; types without arithmetic here come back as they were.
 */
#include "ui/transformations/selected_values/NumberOperation.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/values/SafeNumbers.h"

namespace {

// Negates after the cast, since the smallest int64_t has no positive counterpart; unsigned, it
// becomes 2^63.
uint64_t Magnitude(int64_t x) { return x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x); }

// a * m / d truncated, all magnitudes, d > 0; false when the quotient passes 64 bits. The
// product is held in two words so that no intermediate overflows (100 × a large amount of
// hundredths does), without a compiler's 128-bit type.
bool MulDiv(uint64_t a, uint64_t m, uint64_t d, uint64_t* quotient) {
    const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, mLo = m & 0xFFFFFFFFu, mHi = m >> 32;
    const uint64_t p0 = aLo * mLo, p1 = aLo * mHi, p2 = aHi * mLo, p3 = aHi * mHi;
    // Three numbers below 2^32 cannot overflow 64 bits; what passes the low half is carried into
    // hi.
    const uint64_t mid = (p0 >> 32) + (p1 & 0xFFFFFFFFu) + (p2 & 0xFFFFFFFFu);
    const uint64_t lo = (p0 & 0xFFFFFFFFu) | (mid << 32);
    const uint64_t hi = p3 + (p1 >> 32) + (p2 >> 32) + (mid >> 32);
    // With hi at or above d the quotient would need more than 64 bits. Passing this check also
    // means the remainder starts below d, as the long division requires.
    if (hi >= d) return false;
    uint64_t rest = hi, q = 0;
    for (int bit = 63; bit >= 0; --bit) {
        // The shift can push out the top bit when d exceeds 2^63. carry remembers it, and the
        // wrapping subtraction still leaves the right remainder.
        const bool carry = (rest >> 63) != 0;
        rest = (rest << 1) | ((lo >> bit) & 1u);
        q <<= 1;
        if (carry || rest >= d) {
            rest -= d;
            q |= 1u;
        }
    }
    *quotient = q;
    return true;
}

// a * m / d truncated toward zero, signed; false when it does not fit in 64 bits.
bool MulDivSigned(int64_t a, int64_t m, int64_t d, int64_t* out) {
    if (d == 0) return false;
    uint64_t q = 0;
    if (!MulDiv(Magnitude(a), Magnitude(m), Magnitude(d), &q)) return false;
    // The sign is taken apart from the size, so -7 / 2 divides 7 by 2 and gives -3. A zero
    // quotient counts as positive.
    const bool negative = q != 0 && ((a < 0) != (m < 0)) != (d < 0);
    // The negative side reaches one further, so the smallest int64_t is still a valid result.
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (q > limit) return false;
    *out = negative ? static_cast<int64_t>(0 - q) : static_cast<int64_t>(q);
    return true;
}

bool IntegralStep(NumberOperation::Kind kind, DataType type, int64_t a, int64_t b, int64_t* out) {
    const int64_t unit = type == DataType::CURRENCY ? 100 : 1;  // CURRENCY counts hundredths
    switch (kind) {
        case NumberOperation::Add: return AddInt64Checked(a, b, out);
        case NumberOperation::Subtract:
            // Negating the smallest int64_t would overflow, so that operand is refused before the
            // addition.
            return b != std::numeric_limits<int64_t>::min() && AddInt64Checked(a, -b, out);
        // A product of hundredths has to be scaled back: 1.50 × 2.00 is 150 × 200 / 100 = 300, or
        // 3.00. Division scales up first: 1.00 / 3.00 is 100 × 100 / 300 = 33, or 0.33.
        case NumberOperation::Multiply: return MulDivSigned(a, b, unit, out);
        case NumberOperation::Divide: return MulDivSigned(a, unit, b, out);
    }
    return false;
}

double RealStep(NumberOperation::Kind kind, double a, double b) {
    switch (kind) {
        case NumberOperation::Add: return a + b;
        case NumberOperation::Subtract: return a - b;
        case NumberOperation::Multiply: return a * b;
        case NumberOperation::Divide: return a / b;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The operand, in the representation the input computes with, is 0.
bool OperandIsZero(DataType type, const Value& operand) {
    switch (type) {
        case DataType::INTEGER:
        // A different type answers false, so Apply() goes on to its type check and returns null
        // instead of the input.
        case DataType::CURRENCY: return operand.Type() == type && operand.PayloadBits() == 0;
        // Narrowed first, because a tiny double such as 1e-50 becomes 0 as a float and would then
        // be the divisor.
        case DataType::FLOAT: return NarrowToFloat(operand.ToDouble()) == 0.0f;
        default: return operand.ToDouble() == 0.0;
    }
}

}  // namespace

Value NumberOperation::Apply(const Value& input) const {
    const DataType type = input.Type();
    if (input.IsNull() || operand.IsNull()) return Value();
    // Division by 0 changes nothing (0.001 as CURRENCY is 0.00): the value stays as it was.
    if (kind == Divide && OperandIsZero(type, operand)) return Value::FromValue(input);
    switch (type) {
        case DataType::INTEGER:
        case DataType::CURRENCY: {
            int64_t result = 0;
            // Integral operands are not converted: an INTEGER operand on a CURRENCY value gives
            // null.
            if (operand.Type() != type ||
                !IntegralStep(kind, type, static_cast<int64_t>(input.PayloadBits()),
                              static_cast<int64_t>(operand.PayloadBits()), &result)) {
                return Value();
            }
            return Value::FromInt64(result, type, input.Op());
        }
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: {
            const double result = RealStep(kind, input.ToDouble(), operand.ToDouble());
            if (!std::isfinite(result)) return Value();
            return Value::FromDouble(result, type, input.Op());
        }
        case DataType::FLOAT: {
            // The step runs in double and is narrowed once at the end; a result too large for a
            // float is caught by the check below.
            const float result = NarrowToFloat(RealStep(kind, input.ToFloat(), NarrowToFloat(operand.ToDouble())));
            if (!std::isfinite(result)) return Value();
            Value out = Value::FromFloat(result);
            out.SetOp(input.Op());
            return out;
        }
        default: return Value::FromValue(input);
    }
}
