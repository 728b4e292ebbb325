#ifndef KQ_PARTICLE_LOCAL_H
#define KQ_PARTICLE_LOCAL_H

// Shared by the particle module's units.

#include <cmath>
#include <cstdint>

namespace kq_particlelocal {

// Truncated toward zero; NaN gives 0 and values past the int range stop at
// its ends, so a damaged float never reaches an undefined conversion.
inline int32_t toint(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Without a level a depth window applies once either limit is above 1.
inline bool outsidewindow(float z, float zmin, float zmax)
{
    return (zmin > 1.0f || zmax > 1.0f) && (z < zmin || z > zmax);
}

} // namespace kq_particlelocal

#endif
