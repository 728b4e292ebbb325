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

} // namespace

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
