/*
 * Pins the results of the integer and float vector functions on hand-chosen numbers, with most
 * weight on the edges: wrapping sums, skipped divisors, wrapped lengths, infinities and null
 * records. The functions change a record in place, so table rows are copied to a local before each
 * run, while other tests chain several calls on one record and depend on their order. Floats are
 * compared exactly, which works because the inputs give results that are representable or round
 * the same way as the expected constant.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "kq_math.h"

namespace {

// ---- int families ----

struct kq_tivector2case {
    const char *name;
    // The functions in the table share this shape: they change the record in place and return
    // nothing, so one loop can run them.
    void (*op)(kq_tivector2 *, int);
    kq_tivector2 in;
    int value;
    kq_tivector2 out;
};

// Lengths truncate, divisions skip 0 and wrap INT_MIN / -1, shifts take the
// count modulo 32 and do nothing for 0 or less; every sum wraps.
const kq_tivector2case kq_ivector2cases[] = {
    {"add wraps", kq_math_ivector2add, {INT_MAX, -1}, 1, {INT_MIN, 0}},
    {"sub wraps", kq_math_ivector2sub, {INT_MIN, 5}, 1, {INT_MAX, 4}},
    {"mul wraps", kq_math_ivector2mul, {65536, -3}, 65536, {0, -196608}},
    {"div truncates", kq_math_ivector2div, {7, -7}, 2, {3, -3}},
    {"div by 0", kq_math_ivector2div, {7, -7}, 0, {7, -7}},
    {"div INT_MIN by -1", kq_math_ivector2div, {INT_MIN, 6}, -1, {INT_MIN, -6}},
    {"rightshift keeps the sign", kq_math_ivector2rightshift, {-8, 8}, 2, {-2, 2}},
    {"rightshift by 0", kq_math_ivector2rightshift, {-8, 8}, 0, {-8, 8}},
    {"rightshift by -1", kq_math_ivector2rightshift, {-8, 8}, -1, {-8, 8}},
    {"rightshift by 33", kq_math_ivector2rightshift, {-8, 8}, 33, {-4, 4}},
    {"leftshift by 33", kq_math_ivector2leftshift, {3, -3}, 33, {6, -6}},
    {"leftshift by 32", kq_math_ivector2leftshift, {3, -3}, 32, {3, -3}},
    {"leftshift out of the sign", kq_math_ivector2leftshift, {0x40000000, -1}, 1, {INT_MIN, -2}},
    {"leftshift by INT_MIN", kq_math_ivector2leftshift, {3, -3}, INT_MIN, {3, -3}},
};

// Runs each row on its own copy. Rows worth tracing: 65536 * 65536 is 2^32, whose low 32 bits are
// 0; a shift by 33 acts as a shift by 1, so -8 becomes -4; a shift by 32 acts as 0 and leaves the
// record alone.
TEST(kq_mathivector, ScalarOperations)
{
    for (const auto &c : kq_ivector2cases) {
        kq_tivector2 v = c.in;
        // The operation writes through its pointer and the rows are const, hence the copy.
        c.op(&v, c.value);
        EXPECT_EQ(v.x, c.out.x) << c.name;
        EXPECT_EQ(v.y, c.out.y) << c.name;
    }
}

struct kq_tnormalizecase {
    kq_tivector3 in, out;
    // Expected integer length of the input, taken before the record is normalized.
    int size;
};

// The length is the rounded-down root, so only a component that reaches it
// keeps a unit; (46341, 0, 0) squares past INT_MAX and measures 0.
const kq_tnormalizecase kq_normalizecases[] = {
    {{3, 4, 0}, {0, 0, 0}, 5},
    {{5, 0, 0}, {1, 0, 0}, 5},
    {{0, 0, 0}, {0, 0, 0}, 0},
    {{0, -7, 0}, {0, -1, 0}, 7},
    {{1, 1, 1}, {1, 1, 1}, 1},
    {{46341, 0, 0}, {46341, 0, 0}, 0},
    {{INT_MIN, 0, 0}, {INT_MIN, 0, 0}, 0},
};

// For (1, 1, 1) the sum is 3 and its root rounds down to 1, so dividing changes nothing. For (3,
// 4, 0) the length is 5, and both 3 / 5 and 4 / 5 truncate to 0. Where the length measures 0 the
// record must come back as it was.
TEST(kq_mathivector, NormalizeAndSizeByIntegerRoot)
{
    for (const auto &c : kq_normalizecases) {
        kq_tivector3 v = c.in;
        // The size has to be read first, because the next call overwrites the record.
        EXPECT_EQ(kq_math_ivector3getsize(&v), c.size) << c.in.x << " " << c.in.y;
        kq_math_ivector3normalize(&v);
        EXPECT_EQ(v.x, c.out.x) << c.in.x << " " << c.in.y;
        EXPECT_EQ(v.y, c.out.y) << c.in.x << " " << c.in.y;
        EXPECT_EQ(v.z, c.out.z) << c.in.x << " " << c.in.y;
    }
    kq_tivector2 v = {3, 4};
    kq_math_ivector2normalize(&v);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    kq_tivector2 wide = {46341, 0};
    // The product is formed in unsigned arithmetic because a signed overflow is undefined: 46341
    // squared is 2147488281, which as an int becomes -2147479015. The length of such a negative
    // sum is expected to be 0.
    EXPECT_EQ(kq_math_ivector2getsquaresize(&wide), static_cast<int>(46341u * 46341u));
    EXPECT_EQ(kq_math_ivector2getsize(&wide), 0);
}

TEST(kq_mathivector, VectorOperationsSkipZeroDivisors)
{
    kq_tivector3 v = {10, 7, -9};
    const kq_tivector3 by = {2, 0, 2};
    // Each component has its own divisor: 10 / 2 is 5, 7 stays because its divisor is 0, and -9 /
    // 2 truncates towards zero to -4.
    kq_math_ivector3divvector(&v, &by);
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.y, 7);
    EXPECT_EQ(v.z, -4);
    kq_math_ivector3div(&v, 0);
    EXPECT_EQ(v.x, 5);

    kq_tivector4 a = {INT_MIN, INT_MAX, 3, 4};
    const kq_tivector4 b = {-1, 1, -2, 5};
    // INT_MIN / -1 would be 2147483648, which does not fit and is expected to wrap back to
    // INT_MIN. 3 / -2 truncates to -1 and 4 / 5 to 0.
    kq_math_ivector4divvector(&a, &b);
    EXPECT_EQ(a.x, INT_MIN);
    EXPECT_EQ(a.y, INT_MAX);
    EXPECT_EQ(a.z, -1);
    EXPECT_EQ(a.w, 0);
    kq_tivector4 s = {INT_MAX, 0, 0, 0};
    // The three calls build on each other: adding -1 gives INT_MAX - 1, subtracting -1 restores
    // INT_MAX, and multiplying by -1 gives -INT_MAX. The w component goes 0, 5, 0 and stays 0.
    kq_math_ivector4addvector(&s, &b);
    EXPECT_EQ(s.x, INT_MAX - 1);
    kq_math_ivector4subvector(&s, &b);
    EXPECT_EQ(s.x, INT_MAX);
    kq_math_ivector4mulvector(&s, &b);
    EXPECT_EQ(s.x, -INT_MAX);
    EXPECT_EQ(s.w, 0);
}

TEST(kq_mathivector, DistancesByIntegerRoot)
{
    const kq_tivector3 a = {3, 4, 12}, o = {0, 0, 0};
    // 9 + 16 + 144 is 169, an exact square, so the rounded-down root loses nothing here.
    EXPECT_EQ(kq_math_ivector3getivectorsquareddistance(&a, &o), 169);
    EXPECT_EQ(kq_math_ivector3getivectordistance(&a, &o), 13);
    const kq_tivector2 p = {1, 1}, q = {4, 6};
    // The differences are 3 and 5, so the sum is 34 and its root, about 5.83, is cut to 5.
    EXPECT_EQ(kq_math_ivector2getivectorsquareddistance(&p, &q), 34);
    EXPECT_EQ(kq_math_ivector2getvectordistance(&p, &q), 5);
    const kq_tivector4 r = {1, 2, 3, 4}, t = {2, 3, 4, 5};
    EXPECT_EQ(kq_math_ivector4getivectorsquareddistance(&r, &t), 4);
    EXPECT_EQ(kq_math_ivector4getivectordistance(&r, &t), 2);
    // The difference wraps before it is squared.
    const kq_tivector2 far = {INT_MAX, 0}, near = {-1, 0};
    // INT_MAX - (-1) wraps to INT_MIN, whose square is 2^62; its low 32 bits are 0, so the two far
    // points measure 0 apart.
    EXPECT_EQ(kq_math_ivector2getivectorsquareddistance(&far, &near), 0);
    EXPECT_EQ(kq_math_ivector2getvectordistance(&far, &near), 0);
}

// ---- float families ----

TEST(kq_mathvector, NormalizeLeavesZeroAndUnitSums)
{
    // A zero vector has no length to divide by and must stay zero rather than turn into something
    // that is not a number.
    kq_tvector3 zero = {0, 0, 0}, unit = {1, 0, 0}, v = {0, 3, 4};
    kq_math_vector3normalize(&zero);
    kq_math_vector3normalize(&unit);
    kq_math_vector3normalize(&v);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(unit.x, 1.0f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.6f);
    EXPECT_EQ(v.z, 0.8f);
    kq_tvector4 w = {0, 0, 0, -2};
    kq_math_vector4normalize(&w);
    // The length of a vector with w alone is 2, so -2 / 2 keeps the sign and shows that w takes
    // part in the sum.
    EXPECT_EQ(w.w, -1.0f);
}

TEST(kq_mathvector, SizesAndDistances)
{
    // The lengths are whole numbers, such as 9 + 16 giving 5, so exact comparison is sound.
    const kq_tvector2 a = {1, 0}, b = {0, 0}, c = {3, 4};
    EXPECT_EQ(kq_math_vector2getsize(&a), 1.0f);
    EXPECT_EQ(kq_math_vector2getsize(&b), 0.0f);
    EXPECT_EQ(kq_math_vector2getsize(&c), 5.0f);
    EXPECT_EQ(kq_math_vector2getsquaresize(&c), 25.0f);
    const kq_tvector3 p = {1, 2, 3}, q = {4, 6, 3};
    EXPECT_EQ(kq_math_vector3getvectorsquareddistance(&p, &q), 25.0f);
    EXPECT_EQ(kq_math_vector3getvectordistance(&p, &q), 5.0f);
    const kq_tvector4 r = {1, 1, 1, 1}, s = {0, 0, 0, 0};
    EXPECT_EQ(kq_math_vector4getvectordistance(&r, &s), 2.0f);
    EXPECT_EQ(kq_math_vector4getsize(&r), 2.0f);
    // A sum that is not a number measures 0, as the driver's root gives it.
    const kq_tvector3 n = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    EXPECT_EQ(kq_math_vector3getvectordistance(&n, &p), 0.0f);
}

TEST(kq_mathvector, DivisionByZeroGivesInfinities)
{
    kq_tvector4 v = {1, -1, 0, 2};
    kq_math_vector4div(&v, 0.0f);
    EXPECT_EQ(v.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(v.y, -std::numeric_limits<float>::infinity());
    // Zero over zero is not a number, and such a value compares unequal even to itself, so it
    // needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(v.z));
    kq_tvector2 d = {6, 6};
    const kq_tvector2 by = {4, 0};
    // Unlike the integer family, a zero divisor is not skipped here: 6 / 4 is 1.5 and 6 / 0 is
    // infinity.
    kq_math_vector2divvector(&d, &by);
    EXPECT_EQ(d.x, 1.5f);
    EXPECT_EQ(d.y, std::numeric_limits<float>::infinity());
    // div multiplies by the reciprocal, so 3 / 3 is not exactly 1.
    kq_tvector2 t = {0.3f, 1.0f};
    kq_math_vector2div(&t, 3.0f);
    // The expected value repeats the multiplication by 1 / 3, since a direct 0.3f / 3.0f may round
    // differently.
    EXPECT_EQ(t.x, 0.3f * (1.0f / 3.0f));
}

TEST(kq_mathvector, ScalarAndVectorOperations)
{
    kq_tvector3 v = {1, 2, 3};
    // For x the steps are (1 + 1) * 2 - 0.5 = 3.5, so a changed order would change the result.
    kq_math_vector3add(&v, 1);
    kq_math_vector3mul(&v, 2);
    kq_math_vector3sub(&v, 0.5f);
    EXPECT_EQ(v.x, 3.5f);
    EXPECT_EQ(v.y, 5.5f);
    EXPECT_EQ(v.z, 7.5f);
    const kq_tvector3 w = {0.5f, 1.5f, -2.5f};
    // Continues from the values just checked: x is (3.5 + 0.5) * 0.5 - 0.5 = 1.5, and z is (7.5 -
    // 2.5) * -2.5 + 2.5 = -10.
    kq_math_vector3addvector(&v, &w);
    kq_math_vector3mulvector(&v, &w);
    kq_math_vector3subvector(&v, &w);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, 9.0f);
    EXPECT_EQ(v.z, -10.0f);
}

// ---- every family: components, and null records ----

TEST(kq_mathvectors, ComponentsInAndOut)
{
    kq_tvector4 f{};
    kq_math_vector4set(&f, 1, 2, 3, 4);
    kq_math_vector4setw(&f, 9);
    float x = 0, y = 0, z = 0, w = 0;
    kq_math_vector4get(&f, &x, &y, &z, &w);
    // Gives each component its own decimal place, 1 + 20 + 300 + 9000, so two swapped outputs
    // would show in the sum.
    EXPECT_EQ(x + y * 10 + z * 100 + w * 1000, 9321.0f);
    EXPECT_EQ(kq_math_vector4getz(&f), 3.0f);

    kq_tivector3 i{};
    kq_math_ivector3set(&i, -1, -2, -3);
    kq_math_ivector3sety(&i, 7);
    int a = 0, b = 0, c = 0;
    kq_math_ivector3get(&i, &a, &b, &c);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(c, -3);
    EXPECT_EQ(kq_math_ivector3getz(&i), -3);

    kq_tvector2 v2{};
    kq_math_vector2setx(&v2, 5);
    EXPECT_EQ(kq_math_vector2getx(&v2), 5.0f);
    // The record starts zeroed, so this shows that setting x left y alone.
    EXPECT_EQ(kq_math_vector2gety(&v2), 0.0f);
    kq_tivector4 i4{};
    kq_math_ivector4set(&i4, 1, 2, 3, 4);
    EXPECT_EQ(kq_math_ivector4getw(&i4), 4);
}

TEST(kq_mathvectors, NullRecordsDoNothing)
{
    // The sevens are markers: a getter handed a null record must leave its outputs unwritten, so
    // their sum stays 28.
    float x = 7, y = 7, z = 7, w = 7;
    kq_math_vector4get(nullptr, &x, &y, &z, &w);
    EXPECT_EQ(x + y + z + w, 28.0f);
    int a = 7, b = 7;
    kq_math_ivector2get(nullptr, &a, &b);
    EXPECT_EQ(a + b, 14);

    // These calls return nothing to compare; getting past them is the check.
    kq_math_vector3set(nullptr, 1, 2, 3);
    kq_math_vector3setx(nullptr, 1);
    kq_math_vector3normalize(nullptr);
    kq_math_ivector4normalize(nullptr);
    kq_math_ivector3div(nullptr, 2);
    kq_math_vector2div(nullptr, 2);
    kq_math_ivector2leftshift(nullptr, 1);
    kq_math_ivector4rightshift(nullptr, 1);
    EXPECT_EQ(kq_math_vector3getx(nullptr), 0.0f);
    EXPECT_EQ(kq_math_ivector4getw(nullptr), 0);
    EXPECT_EQ(kq_math_vector2getsize(nullptr), 0.0f);
    EXPECT_EQ(kq_math_ivector3getsquaresize(nullptr), 0);

    kq_tvector3 v = {1, 2, 3};
    // With a null operand on either side the other record must stay as it is, and the sizes and
    // distances below answer 0.
    kq_math_vector3addvector(&v, nullptr);
    kq_math_vector3divvector(&v, nullptr);
    kq_math_vector3addvector(nullptr, &v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(kq_math_vector3getvectordistance(&v, nullptr), 0.0f);
    EXPECT_EQ(kq_math_vector3getvectorsquareddistance(nullptr, &v), 0.0f);
    kq_tivector3 i = {1, 2, 3};
    kq_math_ivector3mulvector(&i, nullptr);
    EXPECT_EQ(i.x, 1);
    EXPECT_EQ(kq_math_ivector3getivectordistance(nullptr, &i), 0);
    EXPECT_EQ(kq_math_ivector2getivectorsquareddistance(nullptr, nullptr), 0);
}

} // namespace
