#ifndef KQ_MATH_H
#define KQ_MATH_H

// Integer and geometric helpers of the 3D math module.

// base raised to exponent modulo modulus, square-and-multiply from the
// lowest exponent bit; products wrap as 32-bit signed values and take the
// signed remainder after every multiplication. 1 for an exponent of 0 or
// below; 0 for a modulus of 0, which has no remainder.
int kq_math_powermod(int base, int exponent, int modulus);

// Angles: 8192 units a turn, reduced to the low 13 bits by every lookup.
constexpr int kq_math_nbangle = 8192;
constexpr int kq_math_anglemask = kq_math_nbangle - 1;

// Sine and cosine of angle i, of pi rounded to single precision, each value
// rounded to single precision and then to six decimals.
extern const float (&kq_math_fsin)[kq_math_nbangle];
extern const float (&kq_math_fcos)[kq_math_nbangle];

float kq_math_getfsin(int ang);
float kq_math_getfcos(int ang);

// floor(sqrt(i)) for i below 4096.
constexpr int kq_math_nbisqrt0 = 4096;
extern const unsigned char (&kq_math_isqrt0)[kq_math_nbisqrt0];

// The integer square root rounded down, exact for every int; 0 for a
// negative value.
int kq_math_isqrt(int value);

// The two's-complement absolute value: the most negative int stays itself.
int kq_math_iabsolute(int value);

// min when value < min, else max when value >= max, else value.
int kq_math_clamp(int value, int min, int max);

// The single-precision length of (x, y, z).
float kq_math_getvectorsize(float x, float y, float z);

// ---- direction angles ----

// The angle of (dx, dy) from +x toward +y, -1024 .. 7168, unreduced:
// (1, 0) 0, (0, 1) 2048, (-1, 0) 4096, (0, -1) 6144, (0, 0) 2048.
int kq_math_getargument(float dx, float dy);

#endif
