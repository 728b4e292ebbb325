/*
 * Pins the numeric behaviour of the angle and scalar functions of kq_math, where a full turn is
 * 8192 units. The table tests fix the lookup arrays first, by checksum, by spot value and by
 * recomputing entries from their formulas. The later tests then call the functions and compare
 * them with table entries, true angles in double precision, or literal results at the edges. Most
 * cases sit in local tables of a label, a result and an expected value, so a new case is one more
 * row. The screen conversion test is the one that changes shared state, the global view, and it
 * puts that back at its end.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kq_math.h"
#include "kq_view3d.h"
#include "kq_zovexec.h"

namespace {

// Angle units per radian, about 1303.797. Multiplying a result of std::atan or std::asin by it
// gives the module's angle: pi / 4 becomes 1024.
const double kq_unit = 8192 / (2 * M_PI);
const float kq_nan = std::numeric_limits<float>::quiet_NaN();
const float kq_inf = std::numeric_limits<float>::infinity();

// Taking the array by reference keeps its length, so sizeof covers the whole table and not a
// pointer. The sum runs over the raw bytes, so a change in the last bit of one float, or a
// different element type or byte order, changes the result.
template <typename T, int N> uint32_t crcof(const T (&table)[N])
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(table), sizeof table));
}

// Stored animations and levels depend on these values bit for bit: a
// changed rule, generator or compiler shows here first.
TEST(kq_mathtables, ChecksumsAndSpotValues)
{
    struct {
        const char *name;
        uint32_t crc, expected;
    } crcs[] = {
        {"fsin", crcof(kq_math_fsin), 0x77c639b1u},       {"fcos", crcof(kq_math_fcos), 0xaffe2dd9u},
        {"ftan", crcof(kq_math_ftan), 0x9b8d0727u},       {"arctan1", crcof(kq_math_arctan1), 0x1dc6c0b6u},
        {"arctan2", crcof(kq_math_arctan2), 0x808d9f7bu}, {"arctan3", crcof(kq_math_arctan3), 0xc3973b42u},
        {"arcsin", crcof(kq_math_arcsin), 0x5d570082u},   {"arccos", crcof(kq_math_arccos), 0xb082214eu},
        {"sqrt0", crcof(kq_math_sqrt0), 0x0195b6afu},     {"sqrt1", crcof(kq_math_sqrt1), 0x706cc3b5u},
        {"sqrt2", crcof(kq_math_sqrt2), 0x415997e0u},     {"sqrt3", crcof(kq_math_sqrt3), 0x54b575beu},
        {"isqrt0", crcof(kq_math_isqrt0), 0x7763babeu},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each table that moved, with
    // its new sum in hex.
    for (const auto &c : crcs)
        EXPECT_EQ(c.crc, c.expected) << c.name << std::hex << " 0x" << c.crc;

    // The tangent of minus a quarter turn. In double precision -pi / 2 is not exact, so the result
    // is a huge finite number and not an infinity.
    EXPECT_EQ(kq_math_ftan[0], -1.6331778e16f);
    EXPECT_EQ(kq_math_ftan[1], -1303.796997f);
    EXPECT_EQ(kq_math_ftan[4095], 1303.796997f);
    EXPECT_EQ(kq_math_ftan[2048], 0.0f);
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of the zero needs a check of its own.
    EXPECT_FALSE(std::signbit(kq_math_ftan[2048]));
    // Entries that lie one above the nearest integer. For index 114, atan(114 / 2048) is about
    // 72.4998 units, which rounds to 72, while the table holds 73. TablesFollowTheirRules lists
    // the same six indices, so the two lists must change together.
    const int high[][2] = {{114, 73}, {939, 561}, {1235, 708}, {1287, 732}, {1597, 864}, {2006, 1011}};
    for (const auto &h : high)
        EXPECT_EQ(kq_math_arctan1[h[0]], h[1]) << h[0];
    EXPECT_EQ(kq_math_arctan1[2048], 1024);
    EXPECT_EQ(kq_math_arctan3[256], 2046);
    EXPECT_EQ(kq_math_arcsin[2048], 0);
    EXPECT_EQ(kq_math_arcsin[0], -2048);
    EXPECT_EQ(kq_math_arcsin[4096], 2048);
    EXPECT_EQ(kq_math_arccos[0], 4096);
    EXPECT_EQ(kq_math_arccos[2048], 2048);
    EXPECT_EQ(kq_math_arccos[4096], 0);
    // Entry i of root table k is the square root of i * 256^k. Index 256 therefore gives 16, 256,
    // 4096 and 65536, each the point where the next table takes over.
    EXPECT_EQ(kq_math_sqrt0[256], 16.0f);
    EXPECT_EQ(kq_math_sqrt1[256], 256.0f);
    EXPECT_EQ(kq_math_sqrt2[256], 4096.0f);
    EXPECT_EQ(kq_math_sqrt3[256], 65536.0f);
}

// Each table against its rule, worked out here in double precision.
TEST(kq_mathtables, TablesFollowTheirRules)
{
    // Rounds to six decimals before narrowing to float, because the tables hold values of that
    // precision. Comparing with the unrounded tangent or root would fail in the last bits.
    auto six = [](double v) { return static_cast<float>(std::round(v * 1e6) / 1e6); };
    // Entry 0 is left out here because ChecksumsAndSpotValues compares it with a literal. The
    // inner cast narrows the tangent to float before the rounding, and that order can change the
    // last digit.
    for (int j = 1; j < kq_math_nbftan; j++)
        ASSERT_EQ(kq_math_ftan[j], six(static_cast<float>(std::tan((j - 2048) * M_PI / 4096)))) << j;
    for (int i = 0; i < kq_math_nbarctan1; i++) {
        // This table is rounded to the nearest unit, while the other inverse tables below are cut
        // toward zero by the cast to int.
        long r = std::lround(std::atan(i / 2048.0) * kq_unit);
        bool high = i == 114 || i == 939 || i == 1235 || i == 1287 || i == 1597 || i == 2006;
        ASSERT_EQ(kq_math_arctan1[i], r + (high ? 1 : 0)) << i;
    }
    for (int i = 0; i < kq_math_nbarctan2; i++)
        ASSERT_EQ(kq_math_arctan2[i], static_cast<int>(std::atan(i / 64.0) * kq_unit)) << i;
    // One step is 4 in the tangent. Index 256 stands for 1024, whose angle is about 2046.7 units
    // and is cut to 2046.
    for (int i = 0; i < kq_math_nbarctan3; i++)
        ASSERT_EQ(kq_math_arctan3[i], static_cast<int>(std::atan(4.0 * i) * kq_unit)) << i;
    // Index 2048 stands for the value 0, so the index runs over -1 to 1 in steps of 1 / 2048. The
    // cast cuts toward zero, which means upward for the negative half of the arcsine.
    for (int i = 0; i < kq_math_nbarcsin; i++) {
        ASSERT_EQ(kq_math_arcsin[i], static_cast<int>(std::asin((i - 2048) / 2048.0) * kq_unit)) << i;
        ASSERT_EQ(kq_math_arccos[i], static_cast<int>(std::acos((i - 2048) / 2048.0) * kq_unit)) << i;
    }
    const float *roots[] = {kq_math_sqrt0, kq_math_sqrt1, kq_math_sqrt2, kq_math_sqrt3};
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < kq_math_nbsqrt; i++)
            ASSERT_EQ(roots[k][i], six(std::sqrt(i * std::pow(256.0, k)))) << k << " " << i;
}

// The script interpreter's conversion is the rule the module shares.
TEST(kq_mathfloattoint, AsTheInterpreterConverts)
{
    // The values straddle the limits of int. 2147483520 is the largest float below 2^31, and
    // -2147483904 is the first float below -2^31. Anything that doesn't fit, NaN included, has to
    // come out as INT_MIN, and fractions are cut toward zero.
    const float values[] = {0.0f,          -0.0f,        0.99f,       -0.99f,          1.5f,
                            -2.5f,         2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f,
                            1e30f,         -1e30f,       kq_inf,      -kq_inf,         kq_nan};
    for (float v : values)
        EXPECT_EQ(kq_math_floattoint(v), kq_zov_floattoint(v)) << v;
    EXPECT_EQ(kq_math_floattoint(kq_nan), INT_MIN);
    EXPECT_EQ(kq_math_floattoint(2147483648.0f), INT_MIN);
    EXPECT_EQ(kq_math_floattoint(-2147483648.0f), INT_MIN);
    EXPECT_EQ(kq_math_floattoint(-2.5f), -2);
}

TEST(kq_mathlookup, TangentRepeatsEveryHalfTurn)
{
    EXPECT_EQ(kq_math_getftan(2047), 1303.796997f);
    EXPECT_EQ(kq_math_getftan(-2047), -1303.796997f);
    EXPECT_EQ(kq_math_getftan(2048), -1.6331778e16f);
    EXPECT_EQ(kq_math_getftan(6144), kq_math_getftan(2048));
    EXPECT_EQ(kq_math_getftan(0), 0.0f);
    EXPECT_EQ(kq_math_getftan(1024), kq_math_ftan[3072]);
    EXPECT_EQ(kq_math_getftan(1024 + 4096 * 3), kq_math_getftan(1024));
    // The offset of 2048 is added unsigned, so it cannot overflow. INT_MAX + 2048 masked with
    // 0xFFF is 2047, the entry just before the zero of the tangent.
    EXPECT_EQ(kq_math_getftan(INT_MAX), kq_math_ftan[(2147483647u + 2048u) & 0xFFF]);
    EXPECT_EQ(kq_math_getftan(INT_MIN), kq_math_ftan[2048]);
}

struct kq_tanglecase {
    const char *what;
    int got, expected;
};

TEST(kq_mathlookup, CasesOfTheLookupsAndConversions)
{
    // Each pair is adjusted in place so that plain interpolation takes the shorter way round. 100
    // and 8000 are 7900 apart, more than half a turn, so the smaller one gains 8192 and becomes
    // 8292. A gap of exactly 4096 is left alone, and the smaller angle is raised whichever
    // argument it is.
    int a1 = 100, a2 = 8000, b1 = 8000, b2 = 100, c1 = 0, c2 = 4096, d1 = -100, d2 = 8292;
    kq_math_prepinterpolang(&a1, &a2);
    kq_math_prepinterpolang(&b1, &b2);
    kq_math_prepinterpolang(&c1, &c2);
    kq_math_prepinterpolang(&d1, &d2);
    // The animation rows follow from 32-bit arithmetic. 40000 * 65536 wraps to -1673527296, and
    // dividing by 1000 gives -1673527. INT_MAX * 1000 wraps to -1000, and over 65536 that comes
    // out as -1, rounded down and not toward zero. Angles from degrees are not reduced to one
    // turn: 450 degrees stays 10240.
    const kq_tanglecase cases[] = {
        {"arctan2(-1, -1)", kq_math_getarctan2(-1, -1), -3072},
        {"arctan2(0, -1)", kq_math_getarctan2(0, -1), 4096},
        {"arctan2(0, 0)", kq_math_getarctan2(0, 0), 0},
        {"arctan2(1, 0)", kq_math_getarctan2(1, 0), 2048},
        {"arctan2(-1, 0)", kq_math_getarctan2(-1, 0), -2048},
        {"arctan2(1, 1)", kq_math_getarctan2(1, 1), 1024},
        {"arctan2(-1, 1)", kq_math_getarctan2(-1, 1), -1024},
        {"arctan2(1, -1)", kq_math_getarctan2(1, -1), 3072},
        // x vanishes against y in single precision, on either side.
        {"arctan2(1, -1e-8)", kq_math_getarctan2(1, -1e-8f), 2048},
        {"arctan2(-1e8, 1)", kq_math_getarctan2(-1e8f, 1), -2048},
        {"arctan2(1e-8, -1)", kq_math_getarctan2(1e-8f, -1), 4096},
        {"arctan2(-1e-8, -1)", kq_math_getarctan2(-1e-8f, -1), -4096},
        {"arctan(1)", kq_math_getarctan(1), 1024},
        {"arctan(-1)", kq_math_getarctan(-1), -1024},
        {"arctan(2000)", kq_math_getarctan(2000), 2047},
        {"arctan(16)", kq_math_getarctan(16), kq_math_arctan2[1024]},
        {"arctan(1024)", kq_math_getarctan(1024), 2046},
        {"arctan(-0.5)", kq_math_getarctan(-0.5f), -kq_math_arctan1[1024]},
        {"arcsin(1.5)", kq_math_getarcsin(1.5f), 2048},
        {"arcsin(-7)", kq_math_getarcsin(-7), -2048},
        {"arcsin(0)", kq_math_getarcsin(0), 0},
        {"arcsin(1)", kq_math_getarcsin(1), 2048},
        {"arcsin(0.5)", kq_math_getarcsin(0.5f), kq_math_arcsin[3072]},
        {"arccos(-1)", kq_math_getarccos(-1), 4096},
        {"arccos(1)", kq_math_getarccos(1), 0},
        {"arccos(0)", kq_math_getarccos(0), 2048},
        {"round(-0.4)", kq_math_round(-0.4f), 0},
        {"round(0.5)", kq_math_round(0.5f), 1},
        {"round(2.5)", kq_math_round(2.5f), 3},
        {"round(-2.5)", kq_math_round(-2.5f), -3},
        {"round(-0.5)", kq_math_round(-0.5f), -1},
        {"round(2147483520)", kq_math_round(2147483520.0f), 2147483520},
        {"degtoang(-90)", kq_math_degtoang(-90), -2048},
        {"degtoang(450)", kq_math_degtoang(450), 10240},
        {"radtoang(2 pi)", kq_math_radtoang(kq_math_twopi), 8192},
        {"radtoang(-pi)", kq_math_radtoang(-3.14159274f), -4096},
        {"fpstoanimation(30)", kq_math_convertfpstoanimation(30), 1966},
        {"animationtofps(1966)", kq_math_convertanimationtofps(1966), 29},
        // The 32-bit products wrap.
        {"fpstoanimation(40000)", kq_math_convertfpstoanimation(40000), -1673527},
        {"animationtofps(INT_MAX)", kq_math_convertanimationtofps(INT_MAX), -1},
        {"animationtofps(-65536)", kq_math_convertanimationtofps(-65536), -1000},
        {"prep (100, 8000) first", a1, 8292},
        {"prep (100, 8000) second", a2, 8000},
        {"prep (8000, 100) first", b1, 8000},
        {"prep (8000, 100) second", b2, 8292},
        {"prep (0, 4096) first", c1, 0},
        {"prep (0, 4096) second", c2, 4096},
        {"prep (-100, 8292) first", d1, 8092},
        {"prep (-100, 8292) second", d2, 8292},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // a1 still holds 8292 from the first call above, so an unchanged value shows that the null was
    // noticed before anything was written.
    kq_math_prepinterpolang(nullptr, &a1);
    EXPECT_EQ(a1, 8292) << "a null angle does nothing";
}

TEST(kq_mathlookup, SteepEndsOfTheArcsineAreInterpolated)
{
    // Between the table's entries: within two units of the true angle
    // (linear steps over the last entries, where the curve turns sharply),
    // and never falling as the value rises.
    int lastsin = -2049, lastcos = 4097;
    // The start values lie one outside the possible results, so the first comparison passes. The
    // step of 1 / 100000 is much finer than the table's 1 / 2048, which puts about 49 samples
    // between neighbouring entries.
    for (int k = -100000; k <= 100000; k++) {
        float v = k / 100000.0f;
        int s = kq_math_getarcsin(v), c = kq_math_getarccos(v);
        // Near -1 and 1 the true curve is almost vertical, so a straight line between two entries
        // strays further from it. The wider limit applies there and nowhere else.
        double tolerance = std::fabs(v) < 0.99f ? 2.0 : 12.0;
        ASSERT_NEAR(s, std::asin(static_cast<double>(v)) * kq_unit, tolerance) << v;
        ASSERT_NEAR(c, std::acos(static_cast<double>(v)) * kq_unit, tolerance) << v;
        ASSERT_GE(s, lastsin) << v;
        ASSERT_LE(c, lastcos) << v;
        lastsin = s;
        lastcos = c;
    }
    // The middle reads the entry without interpolation.
    EXPECT_EQ(kq_math_getarcsin((3632 - 2048) / 2048.0f + 0.0001f), kq_math_arcsin[3632]);
}

TEST(kq_mathlookup, ArctangentsFollowTheTrueAngle)
{
    // Three tables of falling resolution: 1/2048, 1/64 and 4 in the tangent,
    // about 20 units at worst just past a tangent of 16.
    for (int k = -4000; k <= 4000; k++) {
        // Covers -20 to 20 in steps of 0.005, which passes the table changes on both sides of
        // zero.
        float d = k / 200.0f;
        ASSERT_NEAR(kq_math_getarctan(d), std::atan(static_cast<double>(d)) * kq_unit, 21.0) << d;
    }
    // Stops short of 4096 on both sides, because half a turn can come back as 4096 or -4096
    // depending on the sign of y. The step of 7 still visits angle 0.
    for (int a = -4095; a <= 4095; a += 7) {
        float y = static_cast<float>(std::sin(a / kq_unit)), x = static_cast<float>(std::cos(a / kq_unit));
        ASSERT_NEAR(kq_math_getarctan2(y, x), a, 21.0) << a;
    }
}

// A faster root must keep every value of the digit-by-digit one; only the
// squares and the values just below them can tell.
TEST(kq_mathscalar, IntegerRootAtEverySquare)
{
    // 46340 is the largest integer whose square fits an int. The 64-bit counter keeps r * r + 2 *
    // r from overflowing before it is compared with INT_MAX, and for the last r that sum no longer
    // fits.
    for (int64_t r = 1; r <= 46340; r++) {
        int sq = static_cast<int>(r * r);
        ASSERT_EQ(kq_math_isqrt(sq), r);
        ASSERT_EQ(kq_math_isqrt(sq - 1), r - 1);
        if (r * r + 2 * r <= INT_MAX) {
            ASSERT_EQ(kq_math_isqrt(static_cast<int>(r * r + 2 * r)), r) << "the last value below the next square";
        }
    }
    EXPECT_EQ(kq_math_isqrt(INT_MAX), 46340);
}

// The bucket of the value's size: the root of the value rounded down to a
// multiple of 1, 256, 65536 or 16777216.
TEST(kq_mathscalar, FastRootBuckets)
{
    // An independent copy of the table choice. For 300, the second branch reads entry 300 >> 8 = 1
    // of sqrt1, which is the root of 256, so the expected result is 16.
    auto bucket = [](uint32_t n) {
        if (n <= 0xFF)
            return kq_math_sqrt0[n];
        if (n <= 0xFFFF)
            return kq_math_sqrt1[n >> 8];
        if (n <= 0xFFFFFF)
            return kq_math_sqrt2[n >> 16];
        return kq_math_sqrt3[n >> 24];
    };
    // Floats hold each of these integers exactly, so the bucket can be taken from n itself.
    for (uint32_t n = 2; n < 0x20000; n++)
        ASSERT_EQ(kq_math_fastsqrt(static_cast<float>(n)), bucket(n)) << n;
    // The odd step varies the low bits along with the high ones. Above 2^24 the conversion to
    // float may round, so the bucket is taken from v and not from n.
    for (uint64_t n = 0x20000; n < 0x100000000ull; n += 0x10001) {
        float v = static_cast<float>(n);
        // Values close to the end may round up to 2^32, which no longer fits the cast to uint32_t.
        if (v < 4294967296.0f) {
            ASSERT_EQ(kq_math_fastsqrt(v), bucket(static_cast<uint32_t>(v))) << n;
        }
    }
    EXPECT_EQ(kq_math_fastsqrt(1.5f), 1.0f) << "1.5 rounds down to 1";
}

TEST(kq_mathscalar, RootsAndScalars)
{
    // Rows on both sides of each limit. 0.25 comes back unchanged, negative values give 0, and
    // from 2^32 on the true root is returned. 4294967040 is the largest float that still reads a
    // table.
    struct {
        float value, root;
    } roots[] = {
        {0.25f, 0.25f},   {1.0f, 1.0f},         {-1.0f, 0.0f},
        {0.0f, 0.0f},     {300.0f, 16.0f},      {2.0f, kq_math_sqrt0[2]},
        {255.9f, kq_math_sqrt0[255]}, {256.0f, 16.0f}, {65535.0f, kq_math_sqrt1[255]},
        {65536.0f, 256.0f}, {16777215.0f, kq_math_sqrt2[255]}, {16777216.0f, 4096.0f},
        {4294967040.0f, kq_math_sqrt3[255]}, {4294967296.0f, 65536.0f}, {1e30f, 1e15f},
    };
    for (const auto &r : roots)
        EXPECT_EQ(kq_math_fastsqrt(r.value), r.root) << r.value;

    // The modulo result takes the sign of the divisor: -1 over 4 leaves 3. A NaN value, a NaN
    // upper bound and a value under crossed bounds all clamp to the lower bound. The conversions
    // from angle units reduce to one turn first, so -2048 becomes 270 degrees and 8192 becomes 0.
    struct {
        float got, expected;
    } floats[] = {
        {kq_math_fastmodulo(-1, 4), 3.0f},
        {kq_math_fastmodulo(5, 4), 1.0f},
        {kq_math_fastmodulo(0.5f, 1), 0.5f},
        {kq_math_fastmodulo(-0.25f, 1), 0.75f},
        {kq_math_fabsolute(-2.5f), 2.5f},
        {kq_math_fabsolute(3.0f), 3.0f},
        {kq_math_fclamp(2, 0, 1), 1.0f},
        {kq_math_fclamp(1, 0, 1), 1.0f},
        {kq_math_fclamp(0.5f, 0, 1), 0.5f},
        {kq_math_fclamp(-1, 0, 1), 0.0f},
        {kq_math_fclamp(kq_nan, 0, 1), 0.0f},
        {kq_math_fclamp(0.5f, 0, kq_nan), 0.0f},
        {kq_math_fclamp(1, 3, 2), 3.0f},
        {kq_math_angtodeg(2048), 90.0f},
        {kq_math_angtodeg(-2048), 270.0f},
        {kq_math_angtodeg(8192), 0.0f},
        {kq_math_angtorad(4096), 3.14159274f},
        {kq_math_angtorad(4096 + 8192), 3.14159274f},
    };
    for (size_t i = 0; i < sizeof floats / sizeof floats[0]; i++)
        EXPECT_EQ(floats[i].got, floats[i].expected) << i;
    EXPECT_EQ(kq_math_twopi, static_cast<float>(2 * M_PI));
    // The tolerances here and below allow about one float step at these magnitudes.
    EXPECT_NEAR(kq_math_degtorad(180), 3.14159274f, 3e-7);
    EXPECT_NEAR(kq_math_radtodeg(kq_math_twopi), 360.0f, 4e-5);
}

TEST(kq_mathscalar, FitposAlongHeadingAndElevation)
{
    struct {
        int angx, angy;
        float x, y, z;
    } cases[] = {{0, 0, 1, 2, 13}, {0, 2048, -9, 2, 3}, {2048, 0, 1, 12, 3}, {0, 4096, 1, 2, -7}};
    for (const auto &c : cases) {
        float x, y, z;
        // The point lands at distance 10 opposite to the direction kq_math_getangletovector gives
        // for the same angles: heading 0 looks along -z, so z goes from 3 to 13. The 12345 leaves
        // no trace in the expected positions.
        kq_math_fitpos(1, 2, 3, c.angx, c.angy, 12345, 10, &x, &y, &z);
        EXPECT_NEAR(x, c.x, 1e-4) << c.angx << " " << c.angy;
        EXPECT_NEAR(y, c.y, 1e-4) << c.angx << " " << c.angy;
        EXPECT_NEAR(z, c.z, 1e-4) << c.angx << " " << c.angy;
    }
}

// The projection factor alone matters here.
constexpr float kq_testfactor = 0.005f;

TEST(kq_mathscalar, ScreenConversionsUseThePipelinesFactor)
{
    // The view is a global that other tests read, so a copy is kept. The checks use EXPECT because
    // a failing ASSERT would return before the line that restores it.
    const kq_teng3dview before = ptr_teng3dview;
    ptr_teng3dview.genericfov = kq_testfactor;
    for (float z : {0.5f, 1.0f, -3.0f}) {
        float x = 2, y = -4;
        const float zz = z;
        kq_math_convert2d(&x, &y, &zz);
        // A depth below 1 projects as depth 1.
        EXPECT_EQ(x, 2 * (1.0f / kq_testfactor)) << z;
        EXPECT_EQ(y, -4 * (1.0f / kq_testfactor)) << z;
        EXPECT_EQ(zz, z);
    }
    float x = 2, y = -4, z = 8;
    kq_math_convert2d(&x, &y, &z);
    // At depth 8 the scale is 1 / (8 * 0.005) = 25, so x goes from 2 to 50.
    EXPECT_EQ(x, 2 * (1.0f / (8 * kq_testfactor)));
    float bx = 100, by = 50;
    kq_math_invertconvert2d(&bx, &by, 0.5f);
    // The depth of 0.5 is used as it is: 100 * 0.5 * 0.005 gives 0.25, where a depth raised to 1
    // would give 0.5.
    EXPECT_EQ(bx, 100 * (0.5f * kq_testfactor)) << "no clamp on the way back";
    EXPECT_EQ(by, 50 * (0.5f * kq_testfactor));
    ptr_teng3dview = before;
}

// NaN, the infinities and values far outside the int range through every
// function that turns a float into an int (run under UBSan): defined
// results, no table read outside.
TEST(kq_mathscalar, NonFiniteAndHugeValuesConvertDefined)
{
    // Limits and undefined quotients part ways here. An infinite ratio still has an angle, while
    // inf over inf is NaN and gives INT_MIN without a quadrant offset. The one-argument arctangent
    // ends at its last table value, 2047, but the two-argument form reaches a full 2048.
    struct {
        const char *what;
        int got, expected;
    } cases[] = {
        {"arcsin(NaN)", kq_math_getarcsin(kq_nan), INT_MIN},
        {"arcsin(inf)", kq_math_getarcsin(kq_inf), 2048},
        {"arcsin(-inf)", kq_math_getarcsin(-kq_inf), -2048},
        {"arcsin(1e30)", kq_math_getarcsin(1e30f), 2048},
        {"arccos(NaN)", kq_math_getarccos(kq_nan), INT_MIN},
        {"arccos(inf)", kq_math_getarccos(kq_inf), 0},
        {"arccos(-1e30)", kq_math_getarccos(-1e30f), 4096},
        {"arctan(NaN)", kq_math_getarctan(kq_nan), INT_MIN},
        {"arctan(inf)", kq_math_getarctan(kq_inf), 2047},
        {"arctan(-inf)", kq_math_getarctan(-kq_inf), -2047},
        {"arctan(1e30)", kq_math_getarctan(1e30f), 2047},
        {"arctan2(NaN, 1)", kq_math_getarctan2(kq_nan, 1), INT_MIN},
        {"arctan2(1, NaN)", kq_math_getarctan2(1, kq_nan), INT_MIN},
        {"arctan2(-1, NaN)", kq_math_getarctan2(-1, kq_nan), INT_MIN},
        {"arctan2(inf, inf)", kq_math_getarctan2(kq_inf, kq_inf), INT_MIN},
        {"arctan2(-inf, -inf)", kq_math_getarctan2(-kq_inf, -kq_inf), INT_MIN},
        {"arctan2(inf, 1)", kq_math_getarctan2(kq_inf, 1), 2048},
        {"arctan2(1, inf)", kq_math_getarctan2(1, kq_inf), 0},
        {"arctan2(-1, -inf)", kq_math_getarctan2(-1, -kq_inf), -4096},
        {"arctan2(1e30, 1)", kq_math_getarctan2(1e30f, 1), 2048},
        {"arctan2(1, -1e30)", kq_math_getarctan2(1, -1e30f), 4096},
        {"argument(0, NaN)", kq_math_getargument(0, kq_nan), INT_MIN},
        {"argument(-1, NaN)", kq_math_getargument(-1, kq_nan), INT_MIN},
        {"argument(inf, inf)", kq_math_getargument(kq_inf, kq_inf), INT_MIN},
        {"argument(-inf, inf)", kq_math_getargument(-kq_inf, kq_inf), INT_MIN},
        {"argument(inf, 1)", kq_math_getargument(kq_inf, 1), 0},
        {"argument(-inf, 1)", kq_math_getargument(-kq_inf, 1), 4096},
        {"argument(1, -1e30)", kq_math_getargument(1, -1e30f), 6144},
        {"round(NaN)", kq_math_round(kq_nan), INT_MIN},
        {"round(inf)", kq_math_round(kq_inf), INT_MIN},
        {"round(-inf)", kq_math_round(-kq_inf), INT_MIN},
        {"round(1e30)", kq_math_round(1e30f), INT_MIN},
        {"round(-1e30)", kq_math_round(-1e30f), INT_MIN},
        {"degtoang(NaN)", kq_math_degtoang(kq_nan), INT_MIN},
        {"degtoang(inf)", kq_math_degtoang(kq_inf), INT_MIN},
        {"degtoang(-1e30)", kq_math_degtoang(-1e30f), INT_MIN},
        {"radtoang(NaN)", kq_math_radtoang(kq_nan), INT_MIN},
        {"radtoang(-inf)", kq_math_radtoang(-kq_inf), INT_MIN},
        {"radtoang(1e30)", kq_math_radtoang(1e30f), INT_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    struct {
        const char *what;
        float got, expected;
    } floats[] = {
        {"fastsqrt(NaN)", kq_math_fastsqrt(kq_nan), 0.0f},
        {"fastsqrt(inf)", kq_math_fastsqrt(kq_inf), kq_inf},
        {"fastsqrt(-inf)", kq_math_fastsqrt(-kq_inf), 0.0f},
        {"fastsqrt(-1e30)", kq_math_fastsqrt(-1e30f), 0.0f},
        // The quotient's conversion keeps no fraction bits.
        {"fastmodulo(NaN, 4)", kq_math_fastmodulo(kq_nan, 4), 0.0f},
        {"fastmodulo(inf, 4)", kq_math_fastmodulo(kq_inf, 4), 0.0f},
        {"fastmodulo(-1e30, 4)", kq_math_fastmodulo(-1e30f, 4), 0.0f},
        {"fastmodulo(1, 0)", kq_math_fastmodulo(1, 0), 0.0f},
        {"fastmodulo(1, 1e-30)", kq_math_fastmodulo(1, 1e-30f), 0.0f},
    };
    for (const auto &f : floats)
        EXPECT_EQ(f.got, f.expected) << f.what;
    // NaN differs from itself, so EXPECT_EQ cannot be used for these results and they stay out of
    // the table above.
    EXPECT_TRUE(std::isnan(kq_math_fastmodulo(1, kq_nan)));
    EXPECT_TRUE(std::isnan(kq_math_fastmodulo(1, kq_inf))) << "inf x 0";
}

} // namespace
