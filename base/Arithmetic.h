// Number conversions and 32-bit arithmetic as the program does them: reals become whole numbers by rounding to
// the nearest, halves to the even one, and 32-bit results that do not fit raise an overflow error.
#pragma once
#include <cmath>
#include <cstdint>

#include "base/Errors.h"

// The nearest whole number, halves to the even one (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Independent of the
// floating-point rounding mode. NaN and infinities come back as they are.
inline double RoundHalfEven(double value) {
    const double f = std::floor(value);
    const double rest = value - f;  // exact: value and its floor share their exponent range
    if (rest > 0.5 || (rest == 0.5 && std::fmod(f, 2.0) != 0.0)) return f + 1.0;
    return f;
}

// RoundHalfEven as a 32-bit integer; raises an overflow error when it does not fit (NaN included).
inline int32_t RoundToInt32(double value) {
    const double r = RoundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) errors::RaiseOverflow();
    return static_cast<int32_t>(r);
}

// 32-bit signed arithmetic that raises an overflow error instead of wrapping.
namespace checked {
inline int32_t Add(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_add_overflow(a, b, &r)) errors::RaiseOverflow();
    return r;
}
inline int32_t Sub(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) errors::RaiseOverflow();
    return r;
}
inline int32_t Mul(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_mul_overflow(a, b, &r)) errors::RaiseOverflow();
    return r;
}
inline int32_t Neg(int32_t a) { return Sub(0, a); }
inline int32_t Abs(int32_t a) { return a < 0 ? Neg(a) : a; }
}  // namespace checked
