/*
 * Checks the rounding and overflow-checked integer helpers: halves round to even whatever the
 * floating-point mode, and results outside the 32-bit range raise a RuntimeError.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "base/Arithmetic.h"

namespace {

TEST(ArithmeticTest, RoundsHalvesToEven) {
    struct Case {
        double value, rounded;
    } cases[] = {
        {0.5, 0},           {1.5, 2},     {2.5, 2},           {3.5, 4},      {-0.5, 0},    {-1.5, -2},
        {-2.5, -2},         {2.4999, 2},  {2.5001, 3},        {-2.5001, -3}, {76.245, 76}, {32512.5, 32512},
        {-32512.5, -32512}, {111.8, 112}, {1e15 + 0.5, 1e15}, {7, 7},        {-7, -7},     {0, 0},
    };
    // 1e15 + 0.5 is an exact tie in a double, so it goes to the even 1e15.
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(ArithmeticTest, RoundingIgnoresTheFloatingPointMode) {
    // The mode is restored at the end so later tests do not run under FE_TOWARDZERO.
    const int saved = std::fegetround();
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        EXPECT_EQ(RoundHalfEven(2.5), 2);
        EXPECT_EQ(RoundHalfEven(-3.5), -4);
        // Under FE_DOWNWARD, 0.7 still gives 1.
        EXPECT_EQ(RoundHalfEven(0.7), 1);
    }
    std::fesetround(saved);
}

TEST(ArithmeticTest, ToInt32RaisesOverflowOutsideTheRange) {
    EXPECT_EQ(RoundToInt32(2147483647.4), INT32_MAX);
    // The tie rounds to even -2147483648, which is in range; 2147483647.5 rounds to 2147483648,
    // which is not.
    EXPECT_EQ(RoundToInt32(-2147483648.5), INT32_MIN);  // -2147483648 is even
    EXPECT_THROW(RoundToInt32(2147483647.5), RuntimeError);
    EXPECT_THROW(RoundToInt32(-2147483649.0), RuntimeError);
    EXPECT_THROW(RoundToInt32(std::numeric_limits<double>::quiet_NaN()), RuntimeError);
    EXPECT_THROW(RoundToInt32(std::numeric_limits<double>::infinity()), RuntimeError);
    try {
        RoundToInt32(1e10);
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, errors::kOverflow);
    }
}

TEST(ArithmeticTest, CheckedOperationsRaiseOverflow) {
    EXPECT_EQ(checked::Add(INT32_MAX - 1, 1), INT32_MAX);
    EXPECT_THROW(checked::Add(INT32_MAX, 1), RuntimeError);
    EXPECT_EQ(checked::Sub(INT32_MIN + 1, 1), INT32_MIN);
    EXPECT_THROW(checked::Sub(INT32_MIN, 1), RuntimeError);
    EXPECT_EQ(checked::Mul(46340, 46340), 2147395600);
    // 46340² = 2147395600 fits, but 46341² = 2147488281 exceeds INT32_MAX.
    EXPECT_THROW(checked::Mul(46341, 46341), RuntimeError);
    EXPECT_EQ(checked::Abs(-5), 5);
    EXPECT_EQ(checked::Neg(INT32_MAX), -INT32_MAX);
    EXPECT_THROW(checked::Abs(INT32_MIN), RuntimeError);
    // INT32_MIN has no positive counterpart in 32 bits.
    EXPECT_THROW(checked::Neg(INT32_MIN), RuntimeError);
}

}  // namespace
