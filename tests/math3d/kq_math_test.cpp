#include <gtest/gtest.h>

#include <cstdint>

#include "kq_math.h"

namespace {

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
