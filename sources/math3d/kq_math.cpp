#include "kq_math.h"

#include <cmath>
#include <cstdint>

#include "kq_driver.h"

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
    return kq_math_fsin[ang & kq_math_anglemask];
}

float kq_math_getfcos(int ang)
{
    return kq_math_fcos[ang & kq_math_anglemask];
}

int kq_math_powermod(int base, int exponent, int modulus)
{
    if (exponent <= 0)
        return 1;
    if (modulus == 0)
        return 0;
    int32_t result = 1;
    int32_t power = base;
    for (uint32_t e = static_cast<uint32_t>(exponent); e != 0; e >>= 1) {
        if (e & 1)
            result = kq_math_mulmod(result, power, modulus);
        if (e > 1)
            power = kq_math_mulmod(power, power, modulus);
    }
    return result;
}

// Two bits of the value at a time from the top: the remainder takes them,
// and the root grows by one bit whenever 4 * root + 1 fits into it.
int kq_math_iabsolute(int value)
{
    // Negated in unsigned arithmetic, so the most negative int wraps to itself.
    uint32_t v = static_cast<uint32_t>(value);
    return static_cast<int>(value < 0 ? 0u - v : v);
}

int kq_math_clamp(int value, int min, int max)
{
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
    uint32_t v = static_cast<uint32_t>(value);
    uint32_t remainder = 0;
    uint32_t root = 0;
    for (int i = 0; i < 16; i++) {
        remainder = (remainder << 2) | (v >> 30);
        v <<= 2;
        root <<= 1;
        uint32_t test = (root << 1) + 1;
        if (remainder >= test) {
            remainder -= test;
            root++;
        }
    }
    return static_cast<int>(root);
}

float kq_math_getvectorsize(float x, float y, float z)
{
    float n = x * x + y * y + z * z;
    return n > 0.0f ? std::sqrt(n) : 0.0f;
}

// ---- direction angles ----

int kq_math_getargument(float dx, float dy)
{
    float ax = dx < 0 ? -dx : dx;
    float ay = dy < 0 ? -dy : dy;
    if (ax > ay) {
        int a = kq_math_getarctan(dy / dx);
        return dx > 0 || a == kq_math_nanangle ? a : a + 4096;
    }
    if (dy == 0)
        return 2048;
    int a = kq_math_getarctan(dx / dy);
    if (a == kq_math_nanangle)
        return a;
    return (dy > 0 ? 2048 : 6144) - a;
}

// ---- trigonometric lookups ----

namespace {

// Sums and differences of angles wrap as the engine's 32-bit arithmetic
// does, so a NaN's INT_MIN stays defined through them.
inline int kq_math_wrapadd(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int kq_math_wrapneg(int a)
{
    return static_cast<int>(0u - static_cast<uint32_t>(a));
}

// The steep ends of the curve are interpolated by the 16-bit fraction of
// the table position.
int kq_math_arcslookup(const int32_t (&table)[kq_math_nbarcsin], float value)
{
    if (value < -1.0f)
        return table[0];
    if (value > 1.0f)
        return table[kq_math_nbarcsin - 1];
    float p = value * 2048.0f + 2048.0f;
    int i = kq_math_floattoint(p);
    if (i < 0 || i >= kq_math_nbarcsin)
        return kq_math_nanangle;
    if ((i >= 464 && i <= 3632) || i == 4096)
        return table[i];
    int f = kq_math_floattoint(p * 65536.0f) - i * 65536;
    if (f == 0)
        return table[i];
    return table[i] + (((table[i + 1] - table[i]) * f) >> 16);
}

} // namespace

float kq_math_getftan(int angle)
{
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
    uint32_t n = static_cast<uint32_t>(value);
    if (n <= 0xFFu)
        return kq_math_sqrt0[n];
    if (n <= 0xFFFFu)
        return kq_math_sqrt1[n >> 8];
    if (n <= 0xFFFFFFu)
        return kq_math_sqrt2[n >> 16];
    return kq_math_sqrt3[n >> 24];
}

float kq_math_fabsolute(float val)
{
    return val > 0 ? val : -val;
}

int kq_math_round(float value)
{
    return kq_math_floattoint(value > 0 ? value + 0.5f : value - 0.5f);
}

float kq_math_fclamp(float value, float min, float max)
{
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
    return static_cast<float>(ang & kq_math_anglemask) * 360.0f * (1.0f / 8192.0f);
}

int kq_math_degtoang(float deg)
{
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
    return static_cast<int>(static_cast<uint32_t>(speed) * 1000u) >> 16;
}

int kq_math_convertfpstoanimation(int fps)
{
    return static_cast<int>(static_cast<uint32_t>(fps) * 65536u) / 1000;
}

// ---- angles and positions ----

void kq_math_fitpos(float posx, float posy, float posz, int angx, int angy, int, float radius, float *x, float *y,
                    float *z)
{
    float sx = kq_math_getfsin(angx), cx = kq_math_getfcos(angx);
    float sy = kq_math_getfsin(angy), cy = kq_math_getfcos(angy);
    *x = posx - sy * radius * cx;
    *y = posy + sx * radius;
    *z = posz + cy * cx * radius;
}

void kq_math_prepinterpolang(int *ang_1, int *ang_2)
{
    if (ang_1 == nullptr || ang_2 == nullptr)
        return;
    int a1 = *ang_1 & kq_math_anglemask;
    int a2 = *ang_2 & kq_math_anglemask;
    if (a1 - a2 > 4096)
        a2 += kq_math_nbangle;
    else if (a2 - a1 > 4096)
        a1 += kq_math_nbangle;
    *ang_1 = a1;
    *ang_2 = a2;
}

// ---- what the 3D pipeline lends ----

namespace {

constexpr kq_tmathpipelinelend kq_math_pipelineunset = {
    [] { return 0.0f; }, [] { return 0.0f; }, [] { return 0.0f; }, [] { return 0; },
    [] { return 0; },    [] { return 0; },    [] { return 0; },
};
const kq_tmathpipelinelend *kq_math_pipelinelend = &kq_math_pipelineunset;

} // namespace

void kq_math_setpipelinelend(const kq_tmathpipelinelend *lend)
{
    kq_math_pipelinelend = lend != nullptr ? lend : &kq_math_pipelineunset;
}

const kq_tmathpipelinelend *kq_math_getpipelinelend()
{
    return kq_math_pipelinelend;
}

void kq_math_convert2d(float *x, float *y, const float *z)
{
    float d = *z >= 1.0f ? *z : 1.0f;
    float r = 1.0f / (d * kq_math_pipelinelend->getgenericfov());
    *x = *x * r;
    *y = *y * r;
}

void kq_math_invertconvert2d(float *x, float *y, float z)
{
    float s = z * kq_math_pipelinelend->getgenericfov();
    *x = *x * s;
    *y = *y * s;
}

// ---- transforming a point ----

namespace {

// The screen scale at a depth: the depth is at least 1.
inline float kq_math_screenscale(float z)
{
    return (z >= 1.0f ? z : 1.0f) * kq_math_pipelinelend->getgenericfov();
}

} // namespace

void kq_math_matrixtransform3d(const kq_tmatrix *ptr_tmatrix, float sx, float sy, float sz, float *x, float *y,
                               float *z)
{
    if (ptr_tmatrix == nullptr)
        return;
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
