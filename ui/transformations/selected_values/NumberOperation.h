#pragma once
// One arithmetic step over number values: add, subtract, multiply or divide by an operand
// read in the values' own type. Results are exact where the type is integral and are never
// saturated or wrapped: a result the type cannot hold is a null value. Dividing by an
// operand that is 0 in the values' type changes nothing.

#include "engine/values/Value.h"

struct NumberOperation {
    enum Kind { Add = 0, Subtract = 1, Multiply = 2, Divide = 3 };

    Kind kind = Add;
    // A value of the values' type (TransformNumbersDlg reads it from a non-zero number).
    Value operand;

    NumberOperation() = default;
    NumberOperation(Kind k, const Value& v) : kind(k), operand(v) {}
    NumberOperation(const NumberOperation& other) : kind(other.kind), operand(other.operand) {}

    // The transformed copy of input, in input's type and with input's operator:
    //   INTEGER, CURRENCY (hundredths)  exact; a product or quotient truncated toward zero;
    //                                   the operand must be of the same type
    //   DOUBLE, LATITUDE, LONGITUDE, ALTITUDE in double, FLOAT in float; a result that is
    //                                   not finite does not fit
    //   other types                     a copy, content unchanged
    // A division by an operand that is 0 (in input's type) gives input unchanged. A null
    // value when input is null, the operand does not suit, or the result does not fit.
    // Input is not changed; any thread.
    Value Apply(const Value& input) const;
};
