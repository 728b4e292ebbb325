#ifndef KQ_MATH_H
#define KQ_MATH_H

#include <cstdint>

// Integer and geometric helpers of the 3D math module.

// base raised to exponent modulo modulus, square-and-multiply from the
// lowest exponent bit; products wrap as 32-bit signed values and take the
// signed remainder after every multiplication. 1 for an exponent of 0 or
// below; 0 for a modulus of 0, which has no remainder.
int kq_math_powermod(int base, int exponent, int modulus);

// Angles: 8192 units a turn, reduced to the low 13 bits by every lookup.
constexpr int kq_math_nbangle = 8192;
constexpr int kq_math_anglemask = kq_math_nbangle - 1;

// The tables are constants written by tools/kq_makemathtables.cpp, so they
// are ready before any code runs and never depend on the host's libm.
// Sine and cosine of angle i, of pi rounded to single precision, each value
// rounded to single precision and then to six decimals.
extern const float kq_math_fsin[kq_math_nbangle];
extern const float kq_math_fcos[kq_math_nbangle];

float kq_math_getfsin(int ang);
float kq_math_getfcos(int ang);

// floor(sqrt(i)) for i below 4096.
constexpr int kq_math_nbisqrt0 = 4096;
extern const unsigned char kq_math_isqrt0[kq_math_nbisqrt0];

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

// ---- float to int ----

// The engine's one float-to-int conversion, as the script interpreter
// converts: truncation toward zero, and INT_MIN for NaN and for values
// outside the int range (where a plain cast is undefined).
inline int kq_math_floattoint(float x)
{
    return x >= -2147483648.0f && x < 2147483648.0f ? static_cast<int>(x) : (-2147483647 - 1);
}
// What a NaN converts to, and so the angle the lookups give for one.
constexpr int kq_math_nanangle = -2147483647 - 1;

// ---- angle and root tables ----

// Tangent of angle i - 2048 (a half turn from -2048), of pi in double
// precision, rounded as the sine; entry 0 is the pole.
constexpr int kq_math_nbftan = 4096;
extern const float kq_math_ftan[kq_math_nbftan];

// Arctangents in angle units over three ranges of falling resolution:
// i/2048 (0 .. 1, rounded), i/64 (1 .. 16) and 4i (16 .. 1024), truncated.
constexpr int kq_math_nbarctan1 = 2049;
constexpr int kq_math_nbarctan2 = 1025;
constexpr int kq_math_nbarctan3 = 257;
extern const int32_t kq_math_arctan1[kq_math_nbarctan1];
extern const int32_t kq_math_arctan2[kq_math_nbarctan2];
extern const int32_t kq_math_arctan3[kq_math_nbarctan3];

// Arcsine and arccosine of (i - 2048) / 2048, truncated toward zero.
constexpr int kq_math_nbarcsin = 4097;
extern const int32_t kq_math_arcsin[kq_math_nbarcsin];
extern const int32_t kq_math_arccos[kq_math_nbarcsin];

// Square roots of i, 256 i, 65536 i and 16777216 i to six decimals.
constexpr int kq_math_nbsqrt = 257;
extern const float kq_math_sqrt0[kq_math_nbsqrt];
extern const float kq_math_sqrt1[kq_math_nbsqrt];
extern const float kq_math_sqrt2[kq_math_nbsqrt];
extern const float kq_math_sqrt3[kq_math_nbsqrt];

// ---- trigonometric lookups ----

// Every lookup below gives INT_MIN for a NaN argument, the value of the
// conversion above, and never indexes outside its table.

// ftan[(angle + 2048) & 0xFFF]: repeats every half turn.
float kq_math_getftan(int angle);
// Clamped outside -1 .. 1; interpolated at the steep ends.
int kq_math_getarcsin(float value);
int kq_math_getarccos(float value);
// -2047 .. 2047 from the tangent, 2047 beyond 1024.
int kq_math_getarctan(float delta);
// The angle of the direction (x, y), -4096 .. 4096; (0, 0) gives 0.
int kq_math_getarctan2(float y, float x);

// ---- roots and scalars ----

// Root tables for values below 2^32 (rounded down to a multiple of 1, 256,
// 65536 or 16777216 first), the driver's root above; negative gives 0, at
// most 1 is returned unchanged, NaN gives 0.
float kq_math_fastsqrt(float value);
float kq_math_fabsolute(float val);
// Halves away from zero, in single precision.
int kq_math_round(float value);
// min when value < min or unordered, else max when value >= max.
float kq_math_fclamp(float value, float min, float max);
// The remainder of value / modulo in steps of modulo / 65536, in
// [0, modulo) for a positive modulo while |value / modulo| < 32768.
float kq_math_fastmodulo(float value, float modulo);

// ---- unit conversions ----

// 2 pi in single precision.
constexpr float kq_math_twopi = 6.2831855f;

// angtodeg and angtorad reduce the angle first; degtoang and radtoang do
// not reduce their result (-90 degrees give -2048).
float kq_math_angtodeg(int ang);
int kq_math_degtoang(float deg);
float kq_math_angtorad(int ang);
int kq_math_radtoang(float rad);
float kq_math_degtorad(float deg);
float kq_math_radtodeg(float rad);

// Animation speeds are frames per millisecond in 16.16 fixed point; the
// products wrap at 32 bits (30 fps give 1966, 1966 gives 29).
int kq_math_convertanimationtofps(int speed);
int kq_math_convertfpstoanimation(int fps);

// ---- angles and positions ----

// The point at radius from pos along elevation angx and heading angy
// (heading 0 looks along +z); angz is not used.
void kq_math_fitpos(float posx, float posy, float posz, int angx, int angy, int angz, float radius, float *x,
                    float *y, float *z);
// Reduces both angles to 0 .. 8191, then raises the smaller by a turn when
// they lie more than a half turn apart, so that a linear interpolation takes
// the shorter way. Null does nothing.
void kq_math_prepinterpolang(int *ang_1, int *ang_2);

// Camera space to screen offsets from the projection centre and back, by the
// 3D pipeline's projection factor: the depth is at least 1 on the way there,
// unclamped on the way back; z is never written.
void kq_math_convert2d(float *x, float *y, const float *z);
void kq_math_invertconvert2d(float *x, float *y, float z);

// ---- what the 3D pipeline lends ----

// The projections read the pipeline's projection factor, projection centre
// and clip rectangle through these, lent by the pipeline's unit when the
// program loads; unset, they read a pipeline never set up: all 0.
struct kq_tmathpipelinelend {
    float (*getgenericfov)();
    float (*getcentrex)();
    float (*getcentrey)();
    int (*getclippingxmin)();
    int (*getclippingxmax)();
    int (*getclippingymin)();
    int (*getclippingymax)();
};
// Null puts back the unset view.
void kq_math_setpipelinelend(const kq_tmathpipelinelend *lend);
// Never null.
const kq_tmathpipelinelend *kq_math_getpipelinelend();

// ---- matrices and quaternions ----

// Nine cells, row-major: a point is transformed by dotting each row with it.
struct kq_tmatrix {
    float cell[9];
};
// Sixteen cells, row-major: the rotation rows in cells 0-2, 4-6, 8-10, the
// translation in 12-14, 3, 7 and 11 are 0 and 15 is 1 in every built one.
struct kq_tmatrix4 {
    float cell[16];
};
// A position and a rotation quaternion (w its scalar part); animation keys
// of angles keep them in the quaternion's x, y and z as floats.
struct kq_tquatern {
    float posx, posy, posz;
    float x, y, z, w;
};
static_assert(sizeof(kq_tmatrix) == 36 && sizeof(kq_tmatrix4) == 64 && sizeof(kq_tquatern) == 28,
              "the script objects are 32-bit floats without padding");

// A null record does nothing (getters give 0, extractions write zeros). A
// destination may also be an input: products are made in a local first.

void kq_math_matrixtransform3d(const kq_tmatrix *ptr_tmatrix, float sx, float sy, float sz, float *x, float *y,
                               float *z);
// As transform3d, then x and y divided by w = max(z, 1) x the projection
// factor: offsets from the projection centre (not added); z is the depth.
void kq_math_matrixtransform2d(const kq_tmatrix *ptr_tmatrix, float sx, float sy, float sz, float *x, float *y,
                               float *z, float *w);
void kq_math_matrix4transform3d(const kq_tmatrix4 *ptr_tmatrix4, float sx, float sy, float sz, float *x, float *y,
                                float *z);
void kq_math_matrix4transform2d(const kq_tmatrix4 *ptr_tmatrix4, float sx, float sy, float sz, float *x, float *y,
                                float *z, float *w);

// ---- end of angles, matrices and quaternions ----

#endif
