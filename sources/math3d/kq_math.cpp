#include "kq_math.h"

#include <cstdint>

namespace {

// The product wrapped to 32 bits, then the remainder with the sign of the
// dividend; widened so that INT32_MIN % -1 stays defined.
inline int32_t kq_math_mulmod(int32_t a, int32_t b, int32_t modulus)
{
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    return static_cast<int32_t>(static_cast<int64_t>(product) % modulus);
}

} // namespace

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
