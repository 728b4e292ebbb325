/*
 * Does the engine's numeric work with angles as ints of 8192 units a turn: integer helpers, table
 * lookups for sines, arcs and roots, unit conversions, perspective scaling, and matrices and
 * quaternions with the conversions between them. Public matrix functions test for null, then hand
 * raw cells to private helpers; the 3 x 3 and 4 x 4 kinds share the same product, inversion and
 * extraction code, the larger one lending its nine rotation cells where only the rotation matters.
 * An angle that cannot be computed from a NaN comes back as kq_math_nanangle. The perspective
 * functions read ptr_teng3dview.genericfov, so the view must be set up before them.
 */
#include "kq_math.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "kq_driver.h"
#include "kq_view3d.h"

namespace {

// The product wrapped to 32 bits, then the remainder with the sign of the
// dividend; widened so that INT32_MIN % -1 stays defined.
inline int32_t kq_math_mulmod(int32_t a, int32_t b, int32_t modulus)
{
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    return static_cast<int32_t>(static_cast<int64_t>(product) % modulus);
}

} // namespace

float kq_math_getfsin(int ang)
{
    // The mask folds a negative or many-turn angle into one turn, so callers never need to wrap an
    // angle before a lookup.
    return kq_math_fsin[ang & kq_math_anglemask];
}

float kq_math_getfcos(int ang)
{
    return kq_math_fcos[ang & kq_math_anglemask];
}

// Square and multiply over the bits of the exponent, lowest first. For 3 to the 5 modulo 7, bit 0
// makes result 3 and power 2, bit 1 is clear and power becomes 4, bit 2 makes result 12 % 7 = 5.
int kq_math_powermod(int base, int exponent, int modulus)
{
    // Tested before the modulus, so an exponent of zero or less gives 1 even for a modulus of 0 or
    // 1.
    if (exponent <= 0)
        return 1;
    // kq_math_mulmod divides by the modulus, so zero has to leave here.
    if (modulus == 0)
        return 0;
    int32_t result = 1;
    int32_t power = base;
    for (uint32_t e = static_cast<uint32_t>(exponent); e != 0; e >>= 1) {
        if (e & 1)
            result = kq_math_mulmod(result, power, modulus);
        // The square made after the top bit would not be used, so the last round skips it.
        if (e > 1)
            power = kq_math_mulmod(power, power, modulus);
    }
    return result;
}

int kq_math_iabsolute(int value)
{
    // Negated in unsigned arithmetic, so the most negative int wraps to itself.
    uint32_t v = static_cast<uint32_t>(value);
    return static_cast<int>(value < 0 ? 0u - v : v);
}

int kq_math_clamp(int value, int min, int max)
{
    // The lower bound wins when the bounds are crossed: with min 10 and max 5, a value of 7 gives
    // 10, while 12 gives 5.
    if (value < min)
        return min;
    if (value >= max)
        return max;
    return value;
}

int kq_math_isqrt(int value)
{
    if (value < 0)
        return 0;
    if (value < kq_math_nbisqrt0)
        return kq_math_isqrt0[value];
    // The same root as the digit-by-digit method, ten times faster: the
    // double root of a 31-bit value is correctly rounded and stays more than
    // 1e-5 below the next integer, far above its rounding step, so its
    // truncation is floor(sqrt(value)) exactly.
    return static_cast<int>(std::sqrt(static_cast<double>(value)));
}

float kq_math_getvectorsize(float x, float y, float z)
{
    float n = x * x + y * y + z * z;
    // Written as n > 0 so that a NaN sum gives 0 as well as the null vector.
    return n > 0.0f ? std::sqrt(n) : 0.0f;
}

// ---- direction angles ----

int kq_math_getargument(float dx, float dy)
{
    // The smaller component is divided by the larger, which keeps the ratio within -1 .. 1, where
    // kq_math_getarctan has its finest table. The result is not wrapped: it runs from about -1024
    // (dx > 0, dy < 0) to about 7168, so mask it before comparing two directions.
    float ax = dx < 0 ? -dx : dx;
    float ay = dy < 0 ? -dy : dy;
    if (ax > ay) {
        int a = kq_math_getarctan(dy / dx);
        // With dx below zero the ratio gives the opposite direction, so half a turn is added: (-1,
        // 0) gives 4096. The NaN mark must pass unchanged, or adding 4096 would turn it into an
        // ordinary looking number.
        return dx > 0 || a == kq_math_nanangle ? a : a + 4096;
    }
    // Reached with dy zero only when dx is not larger in size, so the null vector gives a quarter
    // turn here instead of dividing 0 by 0.
    if (dy == 0)
        return 2048;
    int a = kq_math_getarctan(dx / dy);
    if (a == kq_math_nanangle)
        return a;
    // The ratio was turned over, so the angle is measured back from the vertical axis: 2048 for
    // upward directions, 6144 for downward ones. (0, -1) gives 6144.
    return (dy > 0 ? 2048 : 6144) - a;
}

// ---- trigonometric lookups ----

namespace {

// The steep ends of the curve are interpolated by the 16-bit fraction of
// the table position.
int kq_math_arcslookup(const int32_t (&table)[kq_math_nbarcsin], float value)
{
    // Values slightly outside -1 .. 1 are common after rounding in a matrix, so they take the end
    // entries rather than failing.
    if (value < -1.0f)
        return table[0];
    if (value > 1.0f)
        return table[kq_math_nbarcsin - 1];
    // Maps -1 .. 1 onto table positions 0 .. 4096. A NaN passes both range tests above and is
    // caught by the index test below, since its conversion gives INT_MIN.
    float p = value * 2048.0f + 2048.0f;
    int i = kq_math_floattoint(p);
    if (i < 0 || i >= kq_math_nbarcsin)
        return kq_math_nanangle;
    // From about -0.773 to 0.773 the curve is flat enough for the plain entry. Position 4096 also
    // leaves here, because the interpolation below reads the entry after i.
    if ((i >= 464 && i <= 3632) || i == 4096)
        return table[i];
    // The position in 16.16 fixed point less its whole part leaves the fraction. For 0.9 the
    // position is 3891.2, so i is 3891 and f about 13107, a fifth of the way to the next entry.
    // The largest product, 4096 * 65536, still fits an int.
    int f = kq_math_floattoint(p * 65536.0f) - i * 65536;
    if (f == 0)
        return table[i];
    return table[i] + (((table[i + 1] - table[i]) * f) >> 16);
}

} // namespace

float kq_math_getftan(int angle)
{
    // The tangent repeats every half turn, so 4096 entries are enough, the first one for -2048.
    // Angle 0 reads entry 2048, and 2048 shares entry 0 with -2048. The sum is unsigned so that
    // angles near INT_MAX wrap instead of overflowing.
    return kq_math_ftan[(static_cast<uint32_t>(angle) + 2048u) & 0xFFFu];
}

int kq_math_getarcsin(float value)
{
    return kq_math_arcslookup(kq_math_arcsin, value);
}

int kq_math_getarccos(float value)
{
    return kq_math_arcslookup(kq_math_arccos, value);
}

int kq_math_getarctan(float delta)
{
    // Only the size is looked up and the sign is put back at the end. Three tables cover it with
    // growing steps of 1/2048, 1/64 and 4: 0.5 reads entry 1024 of the first, 10 entry 640 of the
    // second, 20 entry 5 of the third. Above 1024, infinity included, the answer is 2047, one unit
    // short of a quarter turn; a NaN fails every comparison and falls to the last branch.
    float d = delta < 0 ? -delta : delta;
    int a;
    if (d <= 1.0f)
        a = kq_math_arctan1[kq_math_floattoint(d * 2048.0f)];
    else if (d <= 16.0f)
        a = kq_math_arctan2[kq_math_floattoint(d * 64.0f)];
    else if (d <= 1024.0f)
        a = kq_math_arctan3[kq_math_floattoint(d * 0.25f)];
    else if (d > 1024.0f)
        a = 2047;
    else
        return kq_math_nanangle;
    return delta < 0 ? -a : a;
}

int kq_math_getarctan2(float y, float x)
{
    // Both zero has no direction; it is given angle 0 here, whereas kq_math_getargument answers
    // 2048.
    if (y == 0 && x == 0)
        return 0;
    float ax = x < 0 ? -x : x;
    float ay = y < 0 ? -y : y;
    // Single-precision tests (no fast-math): x vanishes against y, or y
    // against x.
    if (ay - ax == ay)
        return y >= 0 ? 2048 : -2048;
    int a = ax - ay == ax ? 0 : kq_math_getarctan(y / x);
    if (a == kq_math_nanangle || x > 0)
        return a;
    // The quotient cannot tell a direction from its opposite, so for negative x half a turn is
    // added or taken away by the sign of y. For y = 1, x = -1 the arctangent is -1024 and the
    // result 3072. The whole range is -4096 .. 4096, signed and not wrapped.
    return y >= 0 ? a + 4096 : a - 4096;
}

// ---- roots and scalars ----

float kq_math_fastsqrt(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (value <= 1.0f)
        return value;
    // NaN and 2^32 and above: the driver's root (0 for NaN).
    if (!(value < 4294967296.0f))
        return kq_driver_sqrt(value);
    // The bucket is the count of bytes above the lowest one: sqrt0 for n up
    // to 0xFF, sqrt1[n >> 8] up to 0xFFFF and so on, without a branch.
    static const float *const tables[4] = {kq_math_sqrt0, kq_math_sqrt1, kq_math_sqrt2, kq_math_sqrt3};
    // The value is above 1 and below 2^32 here, so the conversion is defined. For 70000 the
    // highest set bit is 16, k is 2 and the entry is sqrt2[70000 >> 16], which is sqrt2[1]: only
    // the leading byte chooses the root, so the result is coarse just above a bucket's start.
    uint32_t n = static_cast<uint32_t>(value);
    int k = (31 - std::countl_zero(n | 1u)) >> 3;
    return tables[k][n >> (8 * k)];
}

float kq_math_fabsolute(float val)
{
    // NaN stays NaN, and +0 becomes -0, which still compares equal to 0.
    return val > 0 ? val : -val;
}

int kq_math_round(float value)
{
    return kq_math_floattoint(value > 0 ? value + 0.5f : value - 0.5f);
}

float kq_math_fclamp(float value, float min, float max)
{
    // A NaN value or bound would pass both comparisons and be returned as it is; sending it to min
    // gives a NaN value a usable result, as long as min itself is a number.
    if (std::isunordered(value, min) || std::isunordered(value, max) || value < min)
        return min;
    if (value >= max)
        return max;
    return value;
}

float kq_math_fastmodulo(float value, float modulo)
{
    // The conversion's INT_MIN for an out-of-range quotient keeps no
    // fraction bits: 0.
    uint32_t fraction = static_cast<uint32_t>(kq_math_floattoint(65536.0f / modulo * value)) & 0xFFFFu;
    return modulo * (1.0f / 65536.0f) * static_cast<float>(fraction);
}

// ---- unit conversions ----

float kq_math_angtodeg(int ang)
{
    // The angle is folded first, so the result is in 0 .. 360 with 360 excluded: 2048 gives 90 and
    // -2048 gives 270. kq_math_angtorad folds likewise.
    return static_cast<float>(ang & kq_math_anglemask) * 360.0f * (1.0f / 8192.0f);
}

int kq_math_degtoang(float deg)
{
    // Not folded, unlike the way back: 450 degrees give 10240, so a turn count survives until a
    // lookup masks it.
    return kq_math_floattoint(8192.0f * deg / 360.0f);
}

float kq_math_angtorad(int ang)
{
    return static_cast<float>(ang & kq_math_anglemask) * kq_math_twopi * (1.0f / 8192.0f);
}

int kq_math_radtoang(float rad)
{
    return kq_math_floattoint(8192.0f * rad / kq_math_twopi);
}

float kq_math_degtorad(float deg)
{
    return kq_math_twopi * deg / 360.0f;
}

float kq_math_radtodeg(float rad)
{
    return 360.0f * rad / kq_math_twopi;
}

int kq_math_convertanimationtofps(int speed)
{
    // An animation speed is a 16.16 fixed-point count of frames per millisecond, so a thousand of
    // them shifted down by 16 is frames per second. The product wraps at 32 bits and the shift
    // drops the fraction.
    return static_cast<int>(static_cast<uint32_t>(speed) * 1000u) >> 16;
}

int kq_math_convertfpstoanimation(int fps)
{
    // Both directions drop a fraction, so a round trip can lose one: 30 gives 1966, and 1966 *
    // 1000 >> 16 gives 29. Keep the original rate when it is needed again. From 32768 up the
    // product no longer fits a positive int.
    return static_cast<int>(static_cast<uint32_t>(fps) * 65536u) / 1000;
}

// ---- angles and positions ----

void kq_math_fitpos(float posx, float posy, float posz, int angx, int angy, int, float radius, float *x, float *y,
                    float *z)
{
    // Steps radius units from the position along the direction of the x and y angles; with both at
    // 0 that is straight along z. The three factors have squares summing to 1, so the distance is
    // the radius itself. The third angle is unnamed because a turn about the line of sight does
    // not move the point.
    float sx = kq_math_getfsin(angx), cx = kq_math_getfcos(angx);
    float sy = kq_math_getfsin(angy), cy = kq_math_getfcos(angy);
    *x = posx - sy * radius * cx;
    *y = posy + sx * radius;
    *z = posz + cy * cx * radius;
}

// Makes a straight interpolation between two angles take the shorter way round. 8000 and 100
// become 8000 and 8292, a step of 292 instead of -7900. One of the two may therefore end above a
// full turn, and the interpolated angle needs folding when it is stored or compared.
void kq_math_prepinterpolang(int *ang_1, int *ang_2)
{
    if (ang_1 == nullptr || ang_2 == nullptr)
        return;
    int a1 = *ang_1 & kq_math_anglemask;
    int a2 = *ang_2 & kq_math_anglemask;
    // Exactly half a turn apart is left alone, as both ways are equally long.
    if (a1 - a2 > 4096)
        a2 += kq_math_nbangle;
    else if (a2 - a1 > 4096)
        a1 += kq_math_nbangle;
    *ang_1 = a1;
    *ang_2 = a2;
}

void kq_math_convert2d(float *x, float *y, const float *z)
{
    // Depths under 1, negative ones and NaN count as 1, so points at or behind the eye do not
    // divide by zero or change sides.
    float d = *z >= 1.0f ? *z : 1.0f;
    float r = 1.0f / (d * ptr_teng3dview.genericfov);
    *x = *x * r;
    *y = *y * r;
}

void kq_math_invertconvert2d(float *x, float *y, float z)
{
    // Uses z as given, without the floor of 1 that kq_math_convert2d applies, so the two undo each
    // other only for depths of 1 and more.
    float s = z * ptr_teng3dview.genericfov;
    *x = *x * s;
    *y = *y * s;
}

// ---- transforming a point ----

namespace {

// The screen scale at a depth: the depth is at least 1.
inline float kq_math_screenscale(float z)
{
    return (z >= 1.0f ? z : 1.0f) * ptr_teng3dview.genericfov;
}

} // namespace

void kq_math_matrixtransform3d(const kq_tmatrix *ptr_tmatrix, float sx, float sy, float sz, float *x, float *y,
                               float *z)
{
    // A null matrix leaves the outputs as they were; here and in the three functions below, a
    // caller that may pass null must set them first.
    if (ptr_tmatrix == nullptr)
        return;
    // Rows times a column vector. The source coordinates are passed by value, so the outputs may
    // be the variables they came from.
    const float *m = ptr_tmatrix->cell;
    *x = m[0] * sx + m[1] * sy + m[2] * sz;
    *y = m[3] * sx + m[4] * sy + m[5] * sz;
    *z = m[6] * sx + m[7] * sy + m[8] * sz;
}

void kq_math_matrixtransform2d(const kq_tmatrix *ptr_tmatrix, float sx, float sy, float sz, float *x, float *y,
                               float *z, float *w)
{
    if (ptr_tmatrix == nullptr)
        return;
    float cx, cy, cz;
    kq_math_matrixtransform3d(ptr_tmatrix, sx, sy, sz, &cx, &cy, &cz);
    // Only the divisor has the depth floor. z returns the true depth, even negative, and w the
    // divisor, so x * w and y * w give back the unprojected coordinates.
    float scale = kq_math_screenscale(cz);
    *x = cx / scale;
    *y = cy / scale;
    *z = cz;
    *w = scale;
}

void kq_math_matrix4transform3d(const kq_tmatrix4 *ptr_tmatrix4, float sx, float sy, float sz, float *x, float *y,
                                float *z)
{
    if (ptr_tmatrix4 == nullptr)
        return;
    // Cells 0 .. 2, 4 .. 6 and 8 .. 10 are the rotation rows, and the position is in 12 .. 14, the
    // bottom row. Cells 3, 7, 11 and 15 are not read.
    const float *m = ptr_tmatrix4->cell;
    *x = m[0] * sx + m[1] * sy + m[2] * sz + m[12];
    *y = m[4] * sx + m[5] * sy + m[6] * sz + m[13];
    *z = m[8] * sx + m[9] * sy + m[10] * sz + m[14];
}

void kq_math_matrix4transform2d(const kq_tmatrix4 *ptr_tmatrix4, float sx, float sy, float sz, float *x, float *y,
                                float *z, float *w)
{
    if (ptr_tmatrix4 == nullptr)
        return;
    float cx, cy, cz;
    kq_math_matrix4transform3d(ptr_tmatrix4, sx, sy, sz, &cx, &cy, &cz);
    float scale = kq_math_screenscale(cz);
    *x = cx / scale;
    *y = cy / scale;
    *z = cz;
    *w = scale;
}

// ---- 3 x 3 matrices ----

namespace {

// out = b x a over n x n cells, made in a local so that out may be a or b.
template <int N> void kq_math_product(const float *a, const float *b, float *out)
{
    float r[N * N];
    for (int row = 0; row < N; row++)
        for (int col = 0; col < N; col++) {
            float sum = b[row * N] * a[col];
            for (int k = 1; k < N; k++)
                sum = sum + b[row * N + k] * a[k * N + col];
            r[row * N + col] = sum;
        }
    for (int i = 0; i < N * N; i++)
        out[i] = r[i];
}

// The elementary rotations' cells, row-major 3 x 3.
enum kq_math_axis { kq_math_axisx, kq_math_axisy, kq_math_axisz };

// These cells are the transposes of the usual column-vector rotations: a quarter turn about z
// takes (1, 0, 0) to (0, -1, 0) in kq_math_matrixtransform3d. The builders and the quaternion
// conversion depend on the same signs, so changing one means changing them together.
kq_tmatrix kq_math_rotation(kq_math_axis axis, int ang)
{
    float c = kq_math_getfcos(ang), s = kq_math_getfsin(ang);
    switch (axis) {
    case kq_math_axisx:
        return {{1, 0, 0, 0, c, s, 0, -s, c}};
    case kq_math_axisy:
        return {{c, 0, -s, 0, 1, 0, s, 0, c}};
    default:
        return {{c, s, 0, -s, c, 0, 0, 0, 1}};
    }
}

kq_tmatrix4 kq_math_rotation4(kq_math_axis axis, int ang)
{
    kq_tmatrix r = kq_math_rotation(axis, ang);
    const float *m = r.cell;
    return {{m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1}};
}

// The rotation cells of a 4 x 4 matrix in the order of a 3 x 3 one.
constexpr int kq_math_rotationcell[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

kq_tmatrix kq_math_rotationof(const kq_tmatrix4 *m4)
{
    kq_tmatrix m;
    for (int i = 0; i < 9; i++)
        m.cell[i] = m4->cell[kq_math_rotationcell[i]];
    return m;
}

// Writes the nine rotation cells only; the position and the last column keep their values, which
// the inversion relies on.
void kq_math_setrotation(kq_tmatrix4 *m4, const kq_tmatrix &m)
{
    for (int i = 0; i < 9; i++)
        m4->cell[kq_math_rotationcell[i]] = m.cell[i];
}

// The members are unpacked by position at the callers, so their order here must match the names in
// those bindings.
struct kq_math_sincos {
    float sx, cx, sy, cy, sz, cz;
};

kq_math_sincos kq_math_getsincos(int angx, int angy, int angz)
{
    return {kq_math_getfsin(angx), kq_math_getfcos(angx), kq_math_getfsin(angy),
            kq_math_getfcos(angy), kq_math_getfsin(angz), kq_math_getfcos(angz)};
}

// Zero angles do not give the identity here but half a turn about y, with -1 in cells 0 and 8.
// kq_math_extractxzy allows for it by adding 4096 to its y angle. The other two builders give the
// identity.
kq_tmatrix kq_math_buildxzy(int angx, int angy, int angz)
{
    auto [sx, cx, sy, cy, sz, cz] = kq_math_getsincos(angx, angy, angz);
    return {{-cy * cz, sz, -sy * cz, sy * sx + cy * sz * cx, cz * cx, sz * sy * cx - cy * sx,
             sy * cx - cy * sz * sx, -cz * sx, -cy * cx - sx * sz * sy}};
}

kq_tmatrix kq_math_buildyzx(int angx, int angy, int angz)
{
    auto [sx, cx, sy, cy, sz, cz] = kq_math_getsincos(angx, angy, angz);
    return {{cz * cy, cy * cx * sz + sx * sy, sz * sx * cy - cx * sy, -sz, cx * cz, cz * sx, cz * sy,
             cx * sz * sy - sx * cy, sy * sz * sx + cy * cx}};
}

kq_tmatrix kq_math_buildzxy(int angx, int angy, int angz)
{
    auto [sx, cx, sy, cy, sz, cz] = kq_math_getsincos(angx, angy, angz);
    return {{cz * cy - sx * sz * sy, cy * sz + sy * sx * cz, -cx * sy, -sz * cx, cz * cx, sx,
             cz * sy + sx * sz * cy, sz * sy - sx * cz * cy, cy * cx}};
}

// The extractions; a quarter turn of the middle angle locks the other two
// into one.
void kq_math_extractxzy(const float *m, int *angx, int *angy, int *angz)
{
    // Cell 1 is the sine of z alone. Away from a quarter turn, the ratios of cells 7 to 4 and 2 to
    // 0 each share the factor cos z, which cancels. At the quarter turn that factor is zero and
    // those cells vanish, so cells 6 and 8, which then hold only x - y or x + y, give one combined
    // angle; it goes to x and y is set to 0.
    int z = kq_math_getarcsin(m[1]);
    if (z >= 2048) {
        *angx = kq_math_wrapneg(kq_math_getarctan2(m[6], -m[8]));
        *angy = 0;
    } else if (z <= -2048 && z != kq_math_nanangle) {
        *angx = kq_math_getarctan2(m[6], -m[8]);
        *angy = 0;
    } else {
        *angx = kq_math_wrapneg(kq_math_getarctan2(m[7], m[4]));
        *angy = kq_math_wrapadd(kq_math_getarctan2(m[2], m[0]), 4096);
    }
    *angz = z;
}

void kq_math_extractyzx(const float *m, int *angx, int *angy, int *angz)
{
    // Cell 3 holds minus the sine of z, hence the negation. At the upper lock the combined turn
    // goes to x, at the lower one to y, so a caller must use the three angles together and not
    // expect a given one to be zero.
    int z = kq_math_wrapneg(kq_math_getarcsin(m[3]));
    if (z >= 2048) {
        *angx = kq_math_wrapneg(kq_math_getarctan2(m[7], m[8]));
        *angy = 0;
    } else if (z <= -2048 && z != kq_math_nanangle) {
        *angx = 0;
        *angy = kq_math_wrapneg(kq_math_getarctan2(m[7], m[8]));
    } else {
        *angx = kq_math_wrapneg(kq_math_getarctan2(-m[5], m[4]));
        *angy = kq_math_wrapneg(kq_math_getarctan2(-m[6], m[0]));
    }
    *angz = z;
}

void kq_math_extractzxy(const float *m, int *angx, int *angy, int *angz)
{
    // Here x is the middle angle and locks, and the combined turn of y and z goes to y. In the
    // three extractions the middle angle comes back within a quarter turn, so angles built from a
    // larger one return as a different triple for the same rotation.
    int x = kq_math_getarcsin(m[5]);
    if (x >= 2048) {
        *angy = kq_math_wrapneg(kq_math_getarctan2(-m[1], m[0]));
        *angz = 0;
    } else if (x <= -2048 && x != kq_math_nanangle) {
        *angy = kq_math_getarctan2(-m[1], m[0]);
        *angz = 0;
    } else {
        *angy = kq_math_wrapneg(kq_math_getarctan2(m[2], m[8]));
        *angz = kq_math_wrapneg(kq_math_getarctan2(m[3], m[4]));
    }
    *angx = x;
}

void kq_math_zeroangles(int *angx, int *angy, int *angz)
{
    *angx = 0;
    *angy = 0;
    *angz = 0;
}

// The six products of the determinant split by sign: a determinant that
// vanishes against their sum of magnitudes is singular. Returns 0 then.
bool kq_math_invert3(float *m)
{
    // The cells are read again after they are overwritten, so the formulas work from a copy. On a
    // false return m has not been touched, which lets each caller choose its own fallback.
    float c[9];
    for (int i = 0; i < 9; i++)
        c[i] = m[i];
    const float products[6] = {c[0] * c[4] * c[8],  c[1] * c[5] * c[6],  c[2] * c[3] * c[7],
                               -c[2] * c[4] * c[6], -c[1] * c[3] * c[8], -c[0] * c[5] * c[7]};
    float pos = 0, neg = 0;
    for (float p : products) {
        if (p >= 0)
            pos = pos + p;
        else
            neg = neg + p;
    }
    float det = pos + neg;
    // For scales 2, 4 and 5 the only nonzero product is 40, so det is 40 and the ratio 1. The
    // second test catches a determinant so small against its terms that the quotient becomes zero.
    if (det == 0 || det / (pos - neg) == 0)
        return false;
    // Signed cofactors, transposed, over the determinant. With scales 2, 4 and 5 the first cell
    // becomes 4 * 5 / 40 = 0.5.
    m[0] = (c[4] * c[8] - c[5] * c[7]) / det;
    m[1] = -(c[1] * c[8] - c[2] * c[7]) / det;
    m[2] = (c[1] * c[5] - c[2] * c[4]) / det;
    m[3] = -(c[3] * c[8] - c[6] * c[5]) / det;
    m[4] = (c[0] * c[8] - c[2] * c[6]) / det;
    m[5] = -(c[0] * c[5] - c[3] * c[2]) / det;
    m[6] = (c[3] * c[7] - c[4] * c[6]) / det;
    m[7] = -(c[0] * c[7] - c[6] * c[1]) / det;
    m[8] = (c[0] * c[4] - c[3] * c[1]) / det;
    return true;
}

// Gram-Schmidt on the columns given by their first cell and the stride of
// the rows.
void kq_math_orthonormalize(float *m, int stride)
{
    // A stride of 3 walks a 3 x 3 matrix and 4 the rotation part of a 4 x 4 one, leaving its last
    // column and position alone. The columns must be nonzero and independent, since each is
    // divided by its length.
    auto at = [&](int col, int row) -> float & { return m[row * stride + col]; };
    auto dot = [&](int a, int b) { return at(a, 0) * at(b, 0) + at(a, 1) * at(b, 1) + at(a, 2) * at(b, 2); };
    auto unit = [&](int col) {
        float length = kq_driver_sqrt(dot(col, col));
        for (int row = 0; row < 3; row++)
            at(col, row) = at(col, row) / length;
    };
    // The order decides what is kept: column 0 keeps its direction, column 1 stays in the plane of
    // the first two, and column 2 takes the whole correction. Each projection needs the earlier
    // columns already at unit length.
    unit(0);
    float d10 = dot(1, 0);
    for (int row = 0; row < 3; row++)
        at(1, row) = at(1, row) - d10 * at(0, row);
    unit(1);
    float d20 = dot(2, 0), d21 = dot(2, 1);
    for (int row = 0; row < 3; row++)
        at(2, row) = at(2, row) - d20 * at(0, row) - d21 * at(1, row);
    unit(2);
}

template <int N> void kq_math_interpolcells(const float *a, const float *b, float *out, float factor)
{
    // Cell by cell, so out may be either input. The factor is not limited to 0 .. 1, and the blend
    // of two rotations is in general not a rotation, so normalize the result where unit axes
    // matter.
    for (int i = 0; i < N; i++)
        out[i] = a[i] + (b[i] - a[i]) * factor;
}

inline void kq_math_swap(float *m, int i, int j)
{
    float t = m[i];
    m[i] = m[j];
    m[j] = t;
}

} // namespace

void kq_math_matrixsetidentity(kq_tmatrix *ptr_tmatrix)
{
    if (ptr_tmatrix != nullptr)
        *ptr_tmatrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

void kq_math_matrixsetscale(kq_tmatrix *ptr_tmatrix, float scalex, float scaley, float scalez)
{
    if (ptr_tmatrix != nullptr)
        *ptr_tmatrix = {{scalex, 0, 0, 0, scaley, 0, 0, 0, scalez}};
}

float kq_math_matrixgetcell(const kq_tmatrix *ptr_tmatrix, int index)
{
    // The unsigned comparison rejects negative indexes too, since they become very large; the
    // other cell accessors use the same test.
    if (ptr_tmatrix == nullptr || static_cast<unsigned>(index) >= 9u)
        return 0.0f;
    return ptr_tmatrix->cell[index];
}

void kq_math_matrixsetcell(kq_tmatrix *ptr_tmatrix, int index, float value)
{
    if (ptr_tmatrix != nullptr && static_cast<unsigned>(index) < 9u)
        ptr_tmatrix->cell[index] = value;
}

void kq_math_angletomatrixxzy(kq_tmatrix *ptr_tmatrix, int angx, int angy, int angz)
{
    if (ptr_tmatrix != nullptr)
        *ptr_tmatrix = kq_math_buildxzy(angx, angy, angz);
}

void kq_math_angletomatrixyzx(kq_tmatrix *ptr_tmatrix, int angx, int angy, int angz)
{
    if (ptr_tmatrix != nullptr)
        *ptr_tmatrix = kq_math_buildyzx(angx, angy, angz);
}

void kq_math_angletomatrixzxy(kq_tmatrix *ptr_tmatrix, int angx, int angy, int angz)
{
    if (ptr_tmatrix != nullptr)
        *ptr_tmatrix = kq_math_buildzxy(angx, angy, angz);
}

void kq_math_matrixtoanglexzy(const kq_tmatrix *ptr_tmatrix, int *angx, int *angy, int *angz)
{
    if (ptr_tmatrix == nullptr)
        kq_math_zeroangles(angx, angy, angz);
    else
        kq_math_extractxzy(ptr_tmatrix->cell, angx, angy, angz);
}

void kq_math_matrixtoangleyzx(const kq_tmatrix *ptr_tmatrix, int *angx, int *angy, int *angz)
{
    if (ptr_tmatrix == nullptr)
        kq_math_zeroangles(angx, angy, angz);
    else
        kq_math_extractyzx(ptr_tmatrix->cell, angx, angy, angz);
}

void kq_math_matrixtoanglezxy(const kq_tmatrix *ptr_tmatrix, int *angx, int *angy, int *angz)
{
    if (ptr_tmatrix == nullptr)
        kq_math_zeroangles(angx, angy, angz);
    else
        kq_math_extractzxy(ptr_tmatrix->cell, angx, angy, angz);
}

// The second matrix stands on the left: the result is matrix2 x matrix1, so a transformed point
// meets matrix1 first. Swapping the arguments changes the result unless the two commute.
void kq_math_matrixmul(const kq_tmatrix *ptr_tmatrix1, const kq_tmatrix *ptr_tmatrix2, kq_tmatrix *ptr_tmatrix)
{
    if (ptr_tmatrix1 == nullptr || ptr_tmatrix2 == nullptr || ptr_tmatrix == nullptr)
        return;
    kq_math_product<3>(ptr_tmatrix1->cell, ptr_tmatrix2->cell, ptr_tmatrix->cell);
}

void kq_math_matrixrotatex(const kq_tmatrix *ptr_tmatrix, kq_tmatrix *dst_tmatrix, int ang)
{
    kq_tmatrix r = kq_math_rotation(kq_math_axisx, ang);
    // The new rotation is passed first, so it acts on the point before the existing matrix: the
    // turn is about the object's own axis, not the world's. The y and z versions, and the 4 x 4
    // ones, keep this order.
    kq_math_matrixmul(&r, ptr_tmatrix, dst_tmatrix);
}

void kq_math_matrixrotatey(const kq_tmatrix *ptr_tmatrix, kq_tmatrix *dst_tmatrix, int ang)
{
    kq_tmatrix r = kq_math_rotation(kq_math_axisy, ang);
    kq_math_matrixmul(&r, ptr_tmatrix, dst_tmatrix);
}

void kq_math_matrixrotatez(const kq_tmatrix *ptr_tmatrix, kq_tmatrix *dst_tmatrix, int ang)
{
    kq_tmatrix r = kq_math_rotation(kq_math_axisz, ang);
    kq_math_matrixmul(&r, ptr_tmatrix, dst_tmatrix);
}

void kq_math_matrixtranspos(kq_tmatrix *ptr_tmatrix)
{
    if (ptr_tmatrix == nullptr)
        return;
    kq_math_swap(ptr_tmatrix->cell, 1, 3);
    kq_math_swap(ptr_tmatrix->cell, 2, 6);
    kq_math_swap(ptr_tmatrix->cell, 5, 7);
}

void kq_math_matrixinvert(kq_tmatrix *ptr_tmatrix)
{
    // A singular matrix, such as one with a zero scale, becomes the identity, and the caller is
    // not told.
    if (ptr_tmatrix != nullptr && !kq_math_invert3(ptr_tmatrix->cell))
        kq_math_matrixsetidentity(ptr_tmatrix);
}

void kq_math_matrixnormalize(kq_tmatrix *ptr_tmatrix)
{
    if (ptr_tmatrix != nullptr)
        kq_math_orthonormalize(ptr_tmatrix->cell, 3);
}

void kq_math_matrixinterpol(const kq_tmatrix *ptr_tmatrix1, const kq_tmatrix *ptr_tmatrix2, kq_tmatrix *ptr_tmatrix,
                            float factor)
{
    if (ptr_tmatrix1 != nullptr && ptr_tmatrix2 != nullptr && ptr_tmatrix != nullptr)
        kq_math_interpolcells<9>(ptr_tmatrix1->cell, ptr_tmatrix2->cell, ptr_tmatrix->cell, factor);
}

// ---- 4 x 4 matrices ----

void kq_math_matrix4setidentity(kq_tmatrix4 *ptr_tmatrix4)
{
    if (ptr_tmatrix4 != nullptr)
        *ptr_tmatrix4 = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

void kq_math_matrix4setscale(kq_tmatrix4 *ptr_tmatrix4, float scalex, float scaley, float scalez)
{
    if (ptr_tmatrix4 != nullptr)
        *ptr_tmatrix4 = {{scalex, 0, 0, 0, 0, scaley, 0, 0, 0, 0, scalez, 0, 0, 0, 0, 1}};
}

float kq_math_matrix4getcell(const kq_tmatrix4 *ptr_tmatrix4, int index)
{
    if (ptr_tmatrix4 == nullptr || static_cast<unsigned>(index) >= 16u)
        return 0.0f;
    return ptr_tmatrix4->cell[index];
}

void kq_math_matrix4setcell(kq_tmatrix4 *ptr_tmatrix4, int index, float value)
{
    if (ptr_tmatrix4 != nullptr && static_cast<unsigned>(index) < 16u)
        ptr_tmatrix4->cell[index] = value;
}

namespace {

void kq_math_setbuilt4(kq_tmatrix4 *m4, const kq_tmatrix &m)
{
    *m4 = {};
    kq_math_setrotation(m4, m);
    m4->cell[15] = 1;
}

} // namespace

void kq_math_angletomatrix4xzy(kq_tmatrix4 *ptr_tmatrix4, int angx, int angy, int angz)
{
    if (ptr_tmatrix4 != nullptr)
        kq_math_setbuilt4(ptr_tmatrix4, kq_math_buildxzy(angx, angy, angz));
}

void kq_math_angletomatrix4yzx(kq_tmatrix4 *ptr_tmatrix4, int angx, int angy, int angz)
{
    if (ptr_tmatrix4 != nullptr)
        kq_math_setbuilt4(ptr_tmatrix4, kq_math_buildyzx(angx, angy, angz));
}

void kq_math_angletomatrix4zxy(kq_tmatrix4 *ptr_tmatrix4, int angx, int angy, int angz)
{
    if (ptr_tmatrix4 != nullptr)
        kq_math_setbuilt4(ptr_tmatrix4, kq_math_buildzxy(angx, angy, angz));
}

void kq_math_matrix4toanglexzy(const kq_tmatrix4 *ptr_tmatrix4, int *angx, int *angy, int *angz)
{
    if (ptr_tmatrix4 == nullptr)
        return kq_math_zeroangles(angx, angy, angz);
    kq_tmatrix m = kq_math_rotationof(ptr_tmatrix4);
    kq_math_extractxzy(m.cell, angx, angy, angz);
}

void kq_math_matrix4toangleyzx(const kq_tmatrix4 *ptr_tmatrix4, int *angx, int *angy, int *angz)
{
    if (ptr_tmatrix4 == nullptr)
        return kq_math_zeroangles(angx, angy, angz);
    kq_tmatrix m = kq_math_rotationof(ptr_tmatrix4);
    kq_math_extractyzx(m.cell, angx, angy, angz);
}

void kq_math_matrix4toanglezxy(const kq_tmatrix4 *ptr_tmatrix4, int *angx, int *angy, int *angz)
{
    if (ptr_tmatrix4 == nullptr)
        return kq_math_zeroangles(angx, angy, angz);
    kq_tmatrix m = kq_math_rotationof(ptr_tmatrix4);
    kq_math_extractzxy(m.cell, angx, angy, angz);
}

void kq_math_matrix4mul(const kq_tmatrix4 *ptr_tmatrix4_1, const kq_tmatrix4 *ptr_tmatrix4_2,
                        kq_tmatrix4 *ptr_tmatrix4)
{
    if (ptr_tmatrix4_1 == nullptr || ptr_tmatrix4_2 == nullptr || ptr_tmatrix4 == nullptr)
        return;
    kq_math_product<4>(ptr_tmatrix4_1->cell, ptr_tmatrix4_2->cell, ptr_tmatrix4->cell);
}

void kq_math_matrix4rotatex(const kq_tmatrix4 *ptr_tmatrix4, kq_tmatrix4 *dst_tmatrix4, int ang)
{
    kq_tmatrix4 r = kq_math_rotation4(kq_math_axisx, ang);
    // The bottom row is multiplied as well, so the position cells turn with the rotation: a z turn
    // of 2048 takes a position (1, 0, 0) to (0, 1, 0). To turn in place, read the position before
    // and set it again after.
    kq_math_matrix4mul(&r, ptr_tmatrix4, dst_tmatrix4);
}

void kq_math_matrix4rotatey(const kq_tmatrix4 *ptr_tmatrix4, kq_tmatrix4 *dst_tmatrix4, int ang)
{
    kq_tmatrix4 r = kq_math_rotation4(kq_math_axisy, ang);
    kq_math_matrix4mul(&r, ptr_tmatrix4, dst_tmatrix4);
}

void kq_math_matrix4rotatez(const kq_tmatrix4 *ptr_tmatrix4, kq_tmatrix4 *dst_tmatrix4, int ang)
{
    kq_tmatrix4 r = kq_math_rotation4(kq_math_axisz, ang);
    kq_math_matrix4mul(&r, ptr_tmatrix4, dst_tmatrix4);
}

void kq_math_translatematrix4(const kq_tmatrix4 *ptr_tmatrix4, kq_tmatrix4 *dst_tmatrix4, float posx, float posy,
                              float posz)
{
    const kq_tmatrix4 t = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, posx, posy, posz, 1}};
    // With a last column of 0, 0, 0, 1, this product adds posx, posy and posz directly to cells 12
    // .. 14 and leaves the rotation unchanged; the offset is not turned by it.
    kq_math_matrix4mul(&t, ptr_tmatrix4, dst_tmatrix4);
}

void kq_math_setmatrix4pos(kq_tmatrix4 *ptr_tmatrix4, float posx, float posy, float posz)
{
    if (ptr_tmatrix4 == nullptr)
        return;
    ptr_tmatrix4->cell[12] = posx;
    ptr_tmatrix4->cell[13] = posy;
    ptr_tmatrix4->cell[14] = posz;
}

void kq_math_getmatrix4pos(const kq_tmatrix4 *ptr_tmatrix4, float *posx, float *posy, float *posz)
{
    // A null matrix gives a zero position, unlike kq_math_quaterngetpos, which leaves the outputs
    // unchanged.
    const bool given = ptr_tmatrix4 != nullptr;
    *posx = given ? ptr_tmatrix4->cell[12] : 0.0f;
    *posy = given ? ptr_tmatrix4->cell[13] : 0.0f;
    *posz = given ? ptr_tmatrix4->cell[14] : 0.0f;
}

void kq_math_matrix4transpos(kq_tmatrix4 *ptr_tmatrix4)
{
    if (ptr_tmatrix4 == nullptr)
        return;
    // The pairs above and below the diagonal, once each, as a second swap would undo the first.
    // The position moves to cells 3, 7 and 11, where the point transforms do not read it.
    const int pairs[6][2] = {{1, 4}, {2, 8}, {6, 9}, {3, 12}, {7, 13}, {11, 14}};
    for (const auto &p : pairs)
        kq_math_swap(ptr_tmatrix4->cell, p[0], p[1]);
}

void kq_math_matrix4invert(kq_tmatrix4 *ptr_tmatrix4)
{
    if (ptr_tmatrix4 == nullptr)
        return;
    float *m = ptr_tmatrix4->cell;
    kq_tmatrix r = kq_math_rotationof(ptr_tmatrix4);
    if (!kq_math_invert3(r.cell)) {
        // The identity rows; the translation stays.
        const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        for (int i = 0; i < 12; i++)
            m[i] = identity[i];
        m[15] = 1;
        return;
    }
    // The inverted rotation must be in place before the position is computed, because the three
    // lines below read it from m.
    kq_math_setrotation(ptr_tmatrix4, r);
    // Copies, since each new position cell needs the three old ones. The result makes the 4 x 4
    // product of matrix and inverse have a zero position: scale 2 with posx 4 gives scale 0.5 and
    // posx -2. The last column is not touched and is taken to be 0, 0, 0, 1.
    float t0 = m[12], t1 = m[13], t2 = m[14];
    m[12] = -(t0 * m[0] + t1 * m[4] + t2 * m[8]);
    m[13] = -(t0 * m[1] + t1 * m[5] + t2 * m[9]);
    m[14] = -(t0 * m[2] + t1 * m[6] + t2 * m[10]);
}

void kq_math_matrix4normalize(kq_tmatrix4 *ptr_tmatrix4)
{
    // Only the rotation cells change, so any scale is lost and the position stays.
    if (ptr_tmatrix4 != nullptr)
        kq_math_orthonormalize(ptr_tmatrix4->cell, 4);
}

void kq_math_matrix4interpol(const kq_tmatrix4 *ptr_tmatrix4_1, const kq_tmatrix4 *ptr_tmatrix4_2,
                             kq_tmatrix4 *ptr_tmatrix4, float factor)
{
    if (ptr_tmatrix4_1 != nullptr && ptr_tmatrix4_2 != nullptr && ptr_tmatrix4 != nullptr)
        kq_math_interpolcells<16>(ptr_tmatrix4_1->cell, ptr_tmatrix4_2->cell, ptr_tmatrix4->cell, factor);
}

// ---- conversions between the kinds ----

void kq_math_matrix4tomatrix(const kq_tmatrix4 *ptr_tmatrix4, float *posx, float *posy, float *posz,
                             kq_tmatrix *ptr_tmatrix)
{
    if (ptr_tmatrix4 == nullptr || ptr_tmatrix == nullptr)
        return;
    *ptr_tmatrix = kq_math_rotationof(ptr_tmatrix4);
    *posx = ptr_tmatrix4->cell[12];
    *posy = ptr_tmatrix4->cell[13];
    *posz = ptr_tmatrix4->cell[14];
}

void kq_math_matrixtomatrix4(float posx, float posy, float posz, const kq_tmatrix *ptr_tmatrix,
                             kq_tmatrix4 *ptr_tmatrix4)
{
    if (ptr_tmatrix == nullptr || ptr_tmatrix4 == nullptr)
        return;
    // Has to come before the position is set, because it clears the whole matrix.
    kq_math_setbuilt4(ptr_tmatrix4, *ptr_tmatrix);
    kq_math_setmatrix4pos(ptr_tmatrix4, posx, posy, posz);
}

namespace {

// Expects a unit quaternion; another length scales and distorts the cells. With w = 1 and the rest
// 0 it gives the identity, and its signs agree with kq_math_rotation: a turn about z has its sine
// in cell 1 and minus its sine in cell 3.
kq_tmatrix kq_math_quaternrotation(const kq_tquatern &q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {{1 - 2 * (y * y + z * z), 2 * (w * z + x * y), 2 * (x * z - w * y), 2 * (x * y - w * z),
             1 - 2 * (z * z + x * x), 2 * (w * x + y * z), 2 * (x * z + w * y), 2 * (y * z - w * x),
             1 - 2 * (x * x + y * y)}};
}

// The quaternion of the usual column-vector matrix, from its largest
// diagonal cell when the trace is not positive.
void kq_math_rotationquatern(const float *m, kq_tquatern *q)
{
    float t = m[0] + m[4] + m[8];
    if (t > 0) {
        // For a unit quaternion the trace is 4 * w * w - 1, so s is twice w, and it is above 1
        // here, which keeps the divisions accurate. The identity has trace 3, giving s = 2 and w =
        // 1.
        float s = kq_driver_sqrt(t + 1);
        q->w = s / 2;
        q->x = (m[7] - m[5]) * 0.5f / s;
        q->y = (m[2] - m[6]) * 0.5f / s;
        q->z = (m[3] - m[1]) * 0.5f / s;
        return;
    }
    // With w small, dividing by it would magnify rounding, so the largest of x, y and z is found
    // from the diagonal and divides the others; its square is then at least a quarter. Half a turn
    // about x has the diagonal 1, -1, -1: cell 0 is chosen, s is 2 and x is 1. Ties go to the
    // lower cell.
    int largest = m[4] > m[0] ? (m[4] >= m[8] ? 4 : 8) : (m[8] > m[0] ? 8 : 0);
    if (largest == 0) {
        float s = kq_driver_sqrt(m[0] - (m[4] + m[8]) + 1);
        q->x = s / 2;
        q->w = (m[7] - m[5]) * 0.5f / s;
        q->y = (m[3] + m[1]) * 0.5f / s;
        q->z = (m[6] + m[2]) * 0.5f / s;
    } else if (largest == 4) {
        float s = kq_driver_sqrt(m[4] - (m[0] + m[8]) + 1);
        q->y = s / 2;
        q->w = (m[2] - m[6]) * 0.5f / s;
        q->z = (m[7] + m[5]) * 0.5f / s;
        q->x = (m[1] + m[3]) * 0.5f / s;
    } else {
        float s = kq_driver_sqrt(m[8] - (m[0] + m[4]) + 1);
        q->z = s / 2;
        q->w = (m[3] - m[1]) * 0.5f / s;
        q->x = (m[2] + m[6]) * 0.5f / s;
        q->y = (m[5] + m[7]) * 0.5f / s;
    }
}

} // namespace

void kq_math_quaterntomatrix(const kq_tquatern *ptr_tquatern, kq_tmatrix *ptr_tmatrix)
{
    if (ptr_tquatern != nullptr && ptr_tmatrix != nullptr)
        *ptr_tmatrix = kq_math_quaternrotation(*ptr_tquatern);
}

void kq_math_quaterntomatrix4(const kq_tquatern *ptr_tquatern, kq_tmatrix4 *ptr_tmatrix4)
{
    if (ptr_tquatern == nullptr || ptr_tmatrix4 == nullptr)
        return;
    // Cells 3, 7 and 11 are not written, so the destination must already hold zeros there, for
    // example from kq_math_matrix4setidentity.
    kq_math_setrotation(ptr_tmatrix4, kq_math_quaternrotation(*ptr_tquatern));
    kq_math_setmatrix4pos(ptr_tmatrix4, ptr_tquatern->posx, ptr_tquatern->posy, ptr_tquatern->posz);
    ptr_tmatrix4->cell[15] = 1;
}

void kq_math_matrixtoquatern(const kq_tmatrix *ptr_tmatrix, kq_tquatern *ptr_tquatern)
{
    // A 3 x 3 matrix has no position, so the quaternion's position fields keep their values; the 4
    // x 4 version fills them.
    if (ptr_tmatrix != nullptr && ptr_tquatern != nullptr)
        kq_math_rotationquatern(ptr_tmatrix->cell, ptr_tquatern);
}

void kq_math_matrix4toquatern(const kq_tmatrix4 *ptr_tmatrix4, kq_tquatern *ptr_tquatern)
{
    if (ptr_tmatrix4 == nullptr || ptr_tquatern == nullptr)
        return;
    kq_tmatrix m = kq_math_rotationof(ptr_tmatrix4);
    kq_math_rotationquatern(m.cell, ptr_tquatern);
    ptr_tquatern->posx = ptr_tmatrix4->cell[12];
    ptr_tquatern->posy = ptr_tmatrix4->cell[13];
    ptr_tquatern->posz = ptr_tmatrix4->cell[14];
}

// ---- quaterns ----

void kq_math_quaterngetpos(const kq_tquatern *ptr_tquatern, float *posx, float *posy, float *posz)
{
    if (ptr_tquatern == nullptr)
        return;
    *posx = ptr_tquatern->posx;
    *posy = ptr_tquatern->posy;
    *posz = ptr_tquatern->posz;
}

void kq_math_quaternsetpos(kq_tquatern *ptr_tquatern, float posx, float posy, float posz)
{
    if (ptr_tquatern == nullptr)
        return;
    ptr_tquatern->posx = posx;
    ptr_tquatern->posy = posy;
    ptr_tquatern->posz = posz;
}

void kq_math_quaterngetang(const kq_tquatern *ptr_tquatern, float *angx, float *angy, float *angz, float *angw)
{
    if (ptr_tquatern == nullptr)
        return;
    *angx = ptr_tquatern->x;
    *angy = ptr_tquatern->y;
    *angz = ptr_tquatern->z;
    *angw = ptr_tquatern->w;
}

void kq_math_quaternsetang(kq_tquatern *ptr_tquatern, float angx, float angy, float angz, float angw)
{
    if (ptr_tquatern == nullptr)
        return;
    // The four values are stored as they come, without normalizing. They are quaternion components
    // for most functions here, but kq_math_quaterninterpolposang reads x, y and z as engine angles
    // held in floats.
    ptr_tquatern->x = angx;
    ptr_tquatern->y = angy;
    ptr_tquatern->z = angz;
    ptr_tquatern->w = angw;
}

void kq_math_quaternmul(const kq_tquatern *ptr_tquatern1, const kq_tquatern *ptr_tquatern2,
                        kq_tquatern *ptr_tquatern)
{
    if (ptr_tquatern1 == nullptr || ptr_tquatern2 == nullptr || ptr_tquatern == nullptr)
        return;
    // Copies of both factors let the destination be one of them. The product is the usual Hamilton
    // a * b, so the order matters, and the destination's position fields are not touched.
    const kq_tquatern a = *ptr_tquatern1, b = *ptr_tquatern2;
    ptr_tquatern->x = a.x * b.w + a.w * b.x - a.z * b.y + a.y * b.z;
    ptr_tquatern->y = a.y * b.w + a.z * b.x + a.w * b.y - a.x * b.z;
    ptr_tquatern->z = a.z * b.w - a.y * b.x + a.x * b.y + a.w * b.z;
    ptr_tquatern->w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
}

void kq_math_quaterninvert(kq_tquatern *ptr_tquatern)
{
    if (ptr_tquatern == nullptr)
        return;
    // Flipping the vector part inverts a unit quaternion only; normalize first if the length may
    // have drifted. The position is not inverted.
    ptr_tquatern->x = -ptr_tquatern->x;
    ptr_tquatern->y = -ptr_tquatern->y;
    ptr_tquatern->z = -ptr_tquatern->z;
}

namespace {

inline float kq_math_lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

void kq_math_interpolpos(const kq_tquatern &a, const kq_tquatern &b, kq_tquatern *out, float t)
{
    out->posx = kq_math_lerp(a.posx, b.posx, t);
    out->posy = kq_math_lerp(a.posy, b.posy, t);
    out->posz = kq_math_lerp(a.posz, b.posz, t);
}

} // namespace

void kq_math_quaterninterpol(const kq_tquatern *ptr_tquatern_1, const kq_tquatern *ptr_tquatern_2,
                             kq_tquatern *ptr_tquatern, float interpol)
{
    if (ptr_tquatern_1 == nullptr || ptr_tquatern_2 == nullptr || ptr_tquatern == nullptr)
        return;
    const kq_tquatern a = *ptr_tquatern_1, b = *ptr_tquatern_2;
    kq_math_interpolpos(a, b, ptr_tquatern, interpol);
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation, so the second is flipped when the two
    // point apart; the blend then takes the shorter arc. With b equal to -a the result is a at
    // every factor, instead of passing through zero halfway.
    float sign = d < 0 ? -1.0f : 1.0f;
    ptr_tquatern->x = kq_math_lerp(a.x, sign * b.x, interpol);
    ptr_tquatern->y = kq_math_lerp(a.y, sign * b.y, interpol);
    ptr_tquatern->z = kq_math_lerp(a.z, sign * b.z, interpol);
    // A straight blend is shorter than unit length between the keys, so kq_math_quaternnormalize
    // should follow before it is made into a matrix.
    ptr_tquatern->w = kq_math_lerp(a.w, sign * b.w, interpol);
}

// Blends keys whose x, y and z are angles rather than quaternion components. The keys are inputs
// and outputs: their angles come back as whole numbers, folded and moved to the nearer turn. Keys
// 8000 and 100 become 8000 and 8292, and the halfway angle is 8146. The w of the result is not
// written.
void kq_math_quaterninterpolposang(kq_tquatern *ptr_tquatern_1, kq_tquatern *ptr_tquatern_2,
                                   kq_tquatern *ptr_tquatern, float interpol)
{
    if (ptr_tquatern_1 == nullptr || ptr_tquatern_2 == nullptr || ptr_tquatern == nullptr)
        return;
    kq_tquatern a = *ptr_tquatern_1, b = *ptr_tquatern_2;
    float kq_tquatern::*slots[3] = {&kq_tquatern::x, &kq_tquatern::y, &kq_tquatern::z};
    for (auto slot : slots) {
        int a1 = kq_math_floattoint(a.*slot), a2 = kq_math_floattoint(b.*slot);
        kq_math_prepinterpolang(&a1, &a2);
        a.*slot = static_cast<float>(a1);
        b.*slot = static_cast<float>(a2);
    }
    // The prepared angles go back into both keys, then out is made; out may
    // be one of them.
    for (auto slot : slots) {
        ptr_tquatern_1->*slot = a.*slot;
        ptr_tquatern_2->*slot = b.*slot;
    }
    kq_math_interpolpos(a, b, ptr_tquatern, interpol);
    for (auto slot : slots)
        ptr_tquatern->*slot = kq_math_lerp(a.*slot, b.*slot, interpol);
}

void kq_math_quaternnormalize(kq_tquatern *ptr_tquatern)
{
    if (ptr_tquatern == nullptr)
        return;
    kq_tquatern &q = *ptr_tquatern;
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A zero quaternion has no direction and is left as it is; a length of exactly 1 needs no
    // root.
    if (n == 0 || n == 1)
        return;
    float r = 1 / kq_driver_sqrt(n);
    q.x = q.x * r;
    q.y = q.y * r;
    q.z = q.z * r;
    q.w = q.w * r;
}

void kq_math_angletoquatern(kq_tquatern *ptr_tquatern, int angx, int angy, int angz)
{
    if (ptr_tquatern == nullptr)
        return;
    // A quaternion carries half the rotation angle, hence the shifts; the lowest bit of an odd
    // angle is lost. Adding a full turn to one angle moves its half by 4096 and negates all four
    // components, which is still the same rotation.
    auto [sx, cx, sy, cy, sz, cz] = kq_math_getsincos(angx >> 1, angy >> 1, angz >> 1);
    ptr_tquatern->x = sx * cy * cz + cx * sy * sz;
    ptr_tquatern->y = cx * sy * cz - cy * sx * sz;
    ptr_tquatern->z = sz * cx * cy + sy * sx * cz;
    ptr_tquatern->w = cy * cz * cx - sy * sz * sx;
}

void kq_math_quaterntoangle(const kq_tquatern *ptr_tquatern, int *angx, int *angy, int *angz)
{
    if (ptr_tquatern == nullptr)
        return kq_math_zeroangles(angx, angy, angz);
    // The arguments are the cells 5, 8, 2, 1 and 0 that kq_math_quaternrotation would make from a
    // unit quaternion, so no matrix is needed. The results are signed and not folded: y lies
    // within a quarter turn either way, x and z within half a turn.
    const float x = ptr_tquatern->x, y = ptr_tquatern->y, z = ptr_tquatern->z, w = ptr_tquatern->w;
    *angx = kq_math_getarctan2(2 * (y * z + w * x), w * w - x * x - y * y + z * z);
    *angy = kq_math_getarcsin(-2 * (x * z - w * y));
    *angz = kq_math_getarctan2(2 * (x * y + w * z), w * w + x * x - y * y - z * z);
}

void kq_math_vectortoquatern(kq_tquatern *ptr_tquatern, float vectx, float vecty, float vectz, int angw)
{
    if (ptr_tquatern == nullptr)
        return;
    // The vector is the rotation axis and must have unit length for the result to be a unit
    // quaternion, as it is only scaled by the sine of half the angle.
    float s = kq_math_getfsin(angw >> 1);
    ptr_tquatern->x = vectx * s;
    ptr_tquatern->y = vecty * s;
    ptr_tquatern->z = vectz * s;
    ptr_tquatern->w = kq_math_getfcos(angw >> 1);
}

void kq_math_quaterntovector(const kq_tquatern *ptr_tquatern, float *vectx, float *vecty, float *vectz,
                             int *angw)
{
    float s = ptr_tquatern != nullptr
                  ? ptr_tquatern->x * ptr_tquatern->x + ptr_tquatern->y * ptr_tquatern->y +
                        ptr_tquatern->z * ptr_tquatern->z
                  : 0.0f;
    // No rotation has no axis, so a null quaternion or an empty vector part gives the y axis with
    // angle 0. The negated test also sends a NaN here.
    if (!(s > 0)) {
        *vectx = 0;
        *vecty = 1;
        *vectz = 0;
        *angw = 0;
        return;
    }
    // The axis is divided by its own length, so it comes out as a unit vector even if the
    // quaternion is not. The angle uses w alone: w = 0 gives an arccosine of 2048 and an angle of
    // 4096, and a w slightly above 1 is held at the table's end.
    float length = kq_driver_sqrt(s);
    *vectx = ptr_tquatern->x / length;
    *vecty = ptr_tquatern->y / length;
    *vectz = ptr_tquatern->z / length;
    // Twice an angle wraps as the engine's ints do (a NaN's INT_MIN too).
    *angw = static_cast<int>(2u * static_cast<uint32_t>(kq_math_getarccos(ptr_tquatern->w)));
}
