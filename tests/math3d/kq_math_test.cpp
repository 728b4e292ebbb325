/*
 * Checks the integer and single-precision math helpers against tables of expected results and, for
 * the sine, cosine and square root tables, against values recomputed with the standard library.
 * The cases concentrate on the edges: 32-bit wrap, negative and zero arguments, the sign of zero
 * and the ends of the int range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "kq_math.h"

namespace {

// An exponent of 0 or below gives 1 in these cases, and a modulus of 0 gives 0 instead of
// dividing. INT32_MIN with modulus -1 must give 0, though the plain int division behind that
// remainder overflows. For -3 cubed, -27 leaves -6 with modulus 7.
struct kq_tpowercase {
    int base, exponent, modulus, result;
};

// Products wrap at 32 bits before the signed remainder: 100000^2 wraps to
// 1410065408, and negative bases keep negative remainders.
const kq_tpowercase kq_powercases[] = {
    {3, 0, 7, 1},
    {3, 4, 7, 4},
    {3, -5, 7, 1},
    {10, 1, 7, 3},
    {2, 10, 1000000, 1024},
    {100000, 2, 1000003, 1410065408 % 1000003},
    {-3, 3, 7, -6},
    {5, 3, 0, 0},
    {INT32_MIN, 1, -1, 0},
    {42, 7, 1, 0},
};

class kq_mathpowermod : public ::testing::TestWithParam<kq_tpowercase> {};

TEST_P(kq_mathpowermod, Result)
{
    const auto &c = GetParam();
    EXPECT_EQ(kq_math_powermod(c.base, c.exponent, c.modulus), c.result);
}

INSTANTIATE_TEST_SUITE_P(cases, kq_mathpowermod, ::testing::ValuesIn(kq_powercases));

} // namespace

namespace {

// A full turn is 8192 steps, so 2048 is a quarter turn; 8192 and -2048 check that angles outside
// one turn wrap.
struct kq_ttrigcase {
    int ang;
    float sine, cosine;
};

// pi in single precision lies above pi: a quarter turn's cosine and a half
// turn's sine are -0.0.
const kq_ttrigcase kq_trigcases[] = {
    {0, 0.0f, 1.0f},         {1, 0.000767f, 1.0f},       {2047, 1.0f, 0.000767f},
    {2048, 1.0f, -0.0f},     {4096, -0.0f, -1.0f},       {8192, 0.0f, 1.0f},
    {-2048, -1.0f, 0.0f},   {1024, 0.707107f, 0.707107f}, {6144, -1.0f, 0.0f},
};

TEST(kq_mathtrig, TablesFollowTheirRule)
{
    for (const auto &c : kq_trigcases) {
        EXPECT_EQ(kq_math_getfsin(c.ang), c.sine) << c.ang;
        EXPECT_EQ(kq_math_getfcos(c.ang), c.cosine) << c.ang;
        // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(kq_math_getfsin(c.ang)), std::signbit(c.sine)) << c.ang;
        EXPECT_EQ(std::signbit(kq_math_getfcos(c.ang)), std::signbit(c.cosine)) << c.ang;
    }
    // Rounded to float and widened again on purpose: the exact double value would lose the
    // negative zeros the tables contain.
    const double pi = static_cast<float>(M_PI);
    for (int i = 0; i < kq_math_nbangle; i++) {
        float s = static_cast<float>(std::sin(i * pi / 4096));
        // Sines are held to six decimals: step 1 is about 0.00076699 and is stored as 0.000767.
        // The cosine is only compared within a tolerance just above half of the last decimal.
        ASSERT_EQ(kq_math_fsin[i], static_cast<float>(std::round(static_cast<double>(s) * 1e6) / 1e6)) << i;
        ASSERT_NEAR(kq_math_fcos[i], std::cos(i * pi / 4096), 6e-7) << i;
    }
}

} // namespace

namespace {

TEST(kq_mathisqrt, TableAndDigitsAgreeWithTheRoundedDownRoot)
{
    for (int i = 0; i < kq_math_nbisqrt0; i++)
        ASSERT_EQ(kq_math_isqrt0[i], static_cast<int>(std::floor(std::sqrt(static_cast<double>(i))))) << i;
    // The pairs sit on both sides of a change: 4224 gives 64 and 4225, which is 65 squared, gives
    // 65. The largest root is 46340, as 46341 squared no longer fits an int.
    const int cases[][2] = {{-5, 0}, {INT32_MIN, 0}, {0, 0}, {4095, 63}, {4096, 64}, {4224, 64}, {4225, 65},
                            {65535, 255}, {65536, 256}, {2147395599, 46339}, {2147395600, 46340},
                            {2147483647, 46340}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_math_isqrt(c[0]), c[1]) << c[0];
    // Every perfect square and its neighbour below across the range.
    for (int64_t r = 64; r <= 46340; r += 7) {
        // The product is formed in 64 bits and fits an int for roots up to 46340. Steps of 7 end
        // at 46334; the last root is covered by the table above.
        int sq = static_cast<int>(r * r);
        ASSERT_EQ(kq_math_isqrt(sq), r);
        ASSERT_EQ(kq_math_isqrt(sq - 1), r - 1);
    }
}

TEST(kq_mathclamp, BoundsAndTheAbsoluteValue)
{
    // value, min, max, result: a value at max is max; min above max gives max
    // for values at or above min.
    const int cases[][4] = {{5, 0, 10, 5},  {-1, 0, 10, 0},  {10, 0, 10, 10}, {11, 0, 10, 10},
                            {0, 0, 10, 0},  {3, 5, 2, 5},    {7, 5, 2, 2},    {INT32_MIN, -128, 127, -128},
                            {INT32_MAX, -128, 127, 127}};
    // The rows with min 5 and max 2 fix the order of the tests: 3 is below min and gives 5, while
    // 7 passes min and gives 2.
    for (const auto &c : cases)
        EXPECT_EQ(kq_math_clamp(c[0], c[1], c[2]), c[3]) << c[0] << " " << c[1] << " " << c[2];
    // INT32_MIN has no positive counterpart in 32 bits and must come back unchanged.
    const int abs[][2] = {{0, 0}, {7, 7}, {-7, 7}, {INT32_MAX, INT32_MAX}, {-INT32_MAX, INT32_MAX},
                          {INT32_MIN, INT32_MIN}};
    for (const auto &c : abs)
        EXPECT_EQ(kq_math_iabsolute(c[0]), c[1]) << c[0];
}

TEST(kq_mathvectorsize, SinglePrecisionLength)
{
    // Exact comparison works because the squares and their sums are whole numbers a float holds
    // exactly, such as 4 + 9 + 36 = 49.
    EXPECT_EQ(kq_math_getvectorsize(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(kq_math_getvectorsize(3.0f, -4.0f, 0.0f), 5.0f);
    EXPECT_EQ(kq_math_getvectorsize(2.0f, 3.0f, 6.0f), 7.0f);
    EXPECT_EQ(kq_math_getvectorsize(256.0f, 256.0f, 0.0f), std::sqrt(131072.0f));
}

} // namespace
