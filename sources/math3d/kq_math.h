#ifndef KQ_MATH_H
#define KQ_MATH_H

// Integer and geometric helpers of the 3D math module.

// base raised to exponent modulo modulus, square-and-multiply from the
// lowest exponent bit; products wrap as 32-bit signed values and take the
// signed remainder after every multiplication. 1 for an exponent of 0 or
// below; 0 for a modulus of 0, which has no remainder.
int kq_math_powermod(int base, int exponent, int modulus);

#endif
