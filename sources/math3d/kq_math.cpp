#include "kq_math.h"

#include <cmath>
#include <cstdint>

namespace {

// The product wrapped to 32 bits, then the remainder with the sign of the
// dividend; widened so that INT32_MIN % -1 stays defined.
inline int32_t kq_math_mulmod(int32_t a, int32_t b, int32_t modulus)
{
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    return static_cast<int32_t>(static_cast<int64_t>(product) % modulus);
}

struct kq_math_trigtables {
    float sine[kq_math_nbangle];
    float cosine[kq_math_nbangle];
};

// Rounding to six decimals keeps the sign of a tiny negative value: the
// cosine of a quarter turn is -0.0.
float kq_math_sixdecimals(double v)
{
    return static_cast<float>(std::round(static_cast<double>(static_cast<float>(v)) * 1e6) / 1e6);
}

const kq_math_trigtables &kq_math_gettrigtables()
{
    static const kq_math_trigtables tables = [] {
        kq_math_trigtables t{};
        const double pi = static_cast<float>(M_PI);
        for (int i = 0; i < kq_math_nbangle; i++) {
            double a = i * pi / (kq_math_nbangle / 2);
            t.sine[i] = kq_math_sixdecimals(std::sin(a));
            t.cosine[i] = kq_math_sixdecimals(std::cos(a));
        }
        return t;
    }();
    return tables;
}

struct kq_math_isqrttable {
    unsigned char root[kq_math_nbisqrt0];
};

constexpr kq_math_isqrttable kq_math_makeisqrt0()
{
    kq_math_isqrttable t{};
    int r = 0;
    for (int i = 0; i < kq_math_nbisqrt0; i++) {
        if ((r + 1) * (r + 1) <= i)
            r++;
        t.root[i] = static_cast<unsigned char>(r);
    }
    return t;
}

constexpr kq_math_isqrttable kq_math_isqrt0table = kq_math_makeisqrt0();

} // namespace

const unsigned char (&kq_math_isqrt0)[kq_math_nbisqrt0] = kq_math_isqrt0table.root;

const float (&kq_math_fsin)[kq_math_nbangle] = kq_math_gettrigtables().sine;
const float (&kq_math_fcos)[kq_math_nbangle] = kq_math_gettrigtables().cosine;

float kq_math_getfsin(int ang)
{
    return kq_math_gettrigtables().sine[ang & kq_math_anglemask];
}

float kq_math_getfcos(int ang)
{
    return kq_math_gettrigtables().cosine[ang & kq_math_anglemask];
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
        return kq_math_isqrt0table.root[value];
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

namespace {

// Arctangents in angle units over three ranges of falling resolution:
// i/2048 (0 .. 1), i/64 (1 .. 16) and 4i (16 .. 1024).
struct kq_math_arctantables {
    int32_t arctan1[2049];
    int32_t arctan2[1025];
    int32_t arctan3[257];
};

const kq_math_arctantables &kq_math_getarctantables()
{
    static const kq_math_arctantables tables = [] {
        kq_math_arctantables t{};
        const double unit = kq_math_nbangle / (2.0 * M_PI);
        for (int i = 0; i <= 2048; i++)
            t.arctan1[i] = static_cast<int32_t>(std::lround(std::atan(i / 2048.0) * unit));
        // Entries that sit one above the rounded value.
        constexpr int high[] = {114, 939, 1235, 1287, 1597, 2006};
        for (int i : high)
            t.arctan1[i]++;
        for (int i = 0; i <= 1024; i++)
            t.arctan2[i] = static_cast<int32_t>(std::atan(i / 64.0) * unit);
        for (int i = 0; i <= 256; i++)
            t.arctan3[i] = static_cast<int32_t>(std::atan(4.0 * i) * unit);
        return t;
    }();
    return tables;
}

int kq_math_argumentarctan(float delta)
{
    const kq_math_arctantables &t = kq_math_getarctantables();
    float d = delta < 0 ? -delta : delta;
    int a;
    if (d <= 1.0f)
        a = t.arctan1[static_cast<int>(d * 2048.0f)];
    else if (d <= 16.0f)
        a = t.arctan2[static_cast<int>(d * 64.0f)];
    else if (d <= 1024.0f)
        a = t.arctan3[static_cast<int>(d * 0.25f)];
    else
        a = 2047;
    return delta < 0 ? -a : a;
}

} // namespace

int kq_math_getargument(float dx, float dy)
{
    float ax = dx < 0 ? -dx : dx;
    float ay = dy < 0 ? -dy : dy;
    if (ax > ay)
        return dx > 0 ? kq_math_argumentarctan(dy / dx) : kq_math_argumentarctan(dy / dx) + 4096;
    if (dy == 0)
        return 2048;
    return (dy > 0 ? 2048 : 6144) - kq_math_argumentarctan(dx / dy);
}
