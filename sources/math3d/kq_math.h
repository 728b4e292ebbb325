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
// (1, 0) 0, (0, 1) 2048, (-1, 0) 4096, (0, -1) 6144, (0, 0) 2048; INT_MIN
// when the ratio of the two is NaN, as kq_math_getarctan gives.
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

// Sums, differences, products and negations of angles, int components and
// clocks wrap as the engine's 32-bit arithmetic does, so a NaN's INT_MIN
// stays defined through them.
inline int kq_math_wrapadd(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int kq_math_wrapsub(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int kq_math_wrapmul(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int kq_math_wrapneg(int a) { return static_cast<int>(0u - static_cast<uint32_t>(a)); }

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

// Every angle lookup below gives INT_MIN for a NaN argument, the value of
// the conversion above, and none reads outside its table.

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

void kq_math_matrixsetidentity(kq_tmatrix *ptr_tmatrix);
void kq_math_matrixsetscale(kq_tmatrix *ptr_tmatrix, float scalex, float scaley, float scalez);
// 0 outside 0 .. 8.
float kq_math_matrixgetcell(const kq_tmatrix *ptr_tmatrix, int index);
void kq_math_matrixsetcell(kq_tmatrix *ptr_tmatrix, int index, float value);

// Built from table sines and cosines; all angles 0 give the identity in the
// orders yzx and zxy and the half turn about y in the order xzy.
void kq_math_angletomatrixxzy(kq_tmatrix *ptr_tmatrix, int angx, int angy, int angz);
void kq_math_angletomatrixyzx(kq_tmatrix *ptr_tmatrix, int angx, int angy, int angz);
void kq_math_angletomatrixzxy(kq_tmatrix *ptr_tmatrix, int angx, int angy, int angz);
// The angles that rebuild the matrix; with the middle angle at a quarter
// turn the other rotation is carried by one angle. xzy's angy lies in 0 .. 8192.
void kq_math_matrixtoanglexzy(const kq_tmatrix *ptr_tmatrix, int *angx, int *angy, int *angz);
void kq_math_matrixtoangleyzx(const kq_tmatrix *ptr_tmatrix, int *angx, int *angy, int *angz);
void kq_math_matrixtoanglezxy(const kq_tmatrix *ptr_tmatrix, int *angx, int *angy, int *angz);

// ptr_tmatrix = ptr_tmatrix2 x ptr_tmatrix1.
void kq_math_matrixmul(const kq_tmatrix *ptr_tmatrix1, const kq_tmatrix *ptr_tmatrix2, kq_tmatrix *ptr_tmatrix);
// dst = m x R, R the rotation by ang about the axis.
void kq_math_matrixrotatex(const kq_tmatrix *ptr_tmatrix, kq_tmatrix *dst_tmatrix, int ang);
void kq_math_matrixrotatey(const kq_tmatrix *ptr_tmatrix, kq_tmatrix *dst_tmatrix, int ang);
void kq_math_matrixrotatez(const kq_tmatrix *ptr_tmatrix, kq_tmatrix *dst_tmatrix, int ang);
void kq_math_matrixtranspos(kq_tmatrix *ptr_tmatrix);
// In place; a singular matrix becomes the identity.
void kq_math_matrixinvert(kq_tmatrix *ptr_tmatrix);
// Gram-Schmidt on the columns, in place.
void kq_math_matrixnormalize(kq_tmatrix *ptr_tmatrix);
// Cell by cell, not re-orthonormalised.
void kq_math_matrixinterpol(const kq_tmatrix *ptr_tmatrix1, const kq_tmatrix *ptr_tmatrix2, kq_tmatrix *ptr_tmatrix,
                            float factor);

void kq_math_matrix4setidentity(kq_tmatrix4 *ptr_tmatrix4);
void kq_math_matrix4setscale(kq_tmatrix4 *ptr_tmatrix4, float scalex, float scaley, float scalez);
// 0 outside 0 .. 15.
float kq_math_matrix4getcell(const kq_tmatrix4 *ptr_tmatrix4, int index);
void kq_math_matrix4setcell(kq_tmatrix4 *ptr_tmatrix4, int index, float value);
void kq_math_angletomatrix4xzy(kq_tmatrix4 *ptr_tmatrix4, int angx, int angy, int angz);
void kq_math_angletomatrix4yzx(kq_tmatrix4 *ptr_tmatrix4, int angx, int angy, int angz);
void kq_math_angletomatrix4zxy(kq_tmatrix4 *ptr_tmatrix4, int angx, int angy, int angz);
void kq_math_matrix4toanglexzy(const kq_tmatrix4 *ptr_tmatrix4, int *angx, int *angy, int *angz);
void kq_math_matrix4toangleyzx(const kq_tmatrix4 *ptr_tmatrix4, int *angx, int *angy, int *angz);
void kq_math_matrix4toanglezxy(const kq_tmatrix4 *ptr_tmatrix4, int *angx, int *angy, int *angz);
// ptr_tmatrix4 = ptr_tmatrix4_2 x ptr_tmatrix4_1, all sixteen cells.
void kq_math_matrix4mul(const kq_tmatrix4 *ptr_tmatrix4_1, const kq_tmatrix4 *ptr_tmatrix4_2,
                        kq_tmatrix4 *ptr_tmatrix4);
void kq_math_matrix4rotatex(const kq_tmatrix4 *ptr_tmatrix4, kq_tmatrix4 *dst_tmatrix4, int ang);
void kq_math_matrix4rotatey(const kq_tmatrix4 *ptr_tmatrix4, kq_tmatrix4 *dst_tmatrix4, int ang);
void kq_math_matrix4rotatez(const kq_tmatrix4 *ptr_tmatrix4, kq_tmatrix4 *dst_tmatrix4, int ang);
// dst = m x T, T the translation by pos.
void kq_math_translatematrix4(const kq_tmatrix4 *ptr_tmatrix4, kq_tmatrix4 *dst_tmatrix4, float posx, float posy,
                              float posz);
void kq_math_setmatrix4pos(kq_tmatrix4 *ptr_tmatrix4, float posx, float posy, float posz);
// Zeros for a null matrix.
void kq_math_getmatrix4pos(const kq_tmatrix4 *ptr_tmatrix4, float *posx, float *posy, float *posz);
void kq_math_matrix4transpos(kq_tmatrix4 *ptr_tmatrix4);
// The rotation inverted as the 3 x 3 one, the translation -t x R^-1; a
// singular rotation becomes the identity and keeps the translation.
void kq_math_matrix4invert(kq_tmatrix4 *ptr_tmatrix4);
void kq_math_matrix4normalize(kq_tmatrix4 *ptr_tmatrix4);
void kq_math_matrix4interpol(const kq_tmatrix4 *ptr_tmatrix4_1, const kq_tmatrix4 *ptr_tmatrix4_2,
                             kq_tmatrix4 *ptr_tmatrix4, float factor);

void kq_math_matrix4tomatrix(const kq_tmatrix4 *ptr_tmatrix4, float *posx, float *posy, float *posz,
                             kq_tmatrix *ptr_tmatrix);
void kq_math_matrixtomatrix4(float posx, float posy, float posz, const kq_tmatrix *ptr_tmatrix,
                             kq_tmatrix4 *ptr_tmatrix4);
// The transpose of the usual column-vector matrix of q; converting back
// gives the conjugate.
void kq_math_quaterntomatrix(const kq_tquatern *ptr_tquatern, kq_tmatrix *ptr_tmatrix);
void kq_math_quaterntomatrix4(const kq_tquatern *ptr_tquatern, kq_tmatrix4 *ptr_tmatrix4);
void kq_math_matrixtoquatern(const kq_tmatrix *ptr_tmatrix, kq_tquatern *ptr_tquatern);
void kq_math_matrix4toquatern(const kq_tmatrix4 *ptr_tmatrix4, kq_tquatern *ptr_tquatern);

void kq_math_quaterngetpos(const kq_tquatern *ptr_tquatern, float *posx, float *posy, float *posz);
void kq_math_quaternsetpos(kq_tquatern *ptr_tquatern, float posx, float posy, float posz);
void kq_math_quaterngetang(const kq_tquatern *ptr_tquatern, float *angx, float *angy, float *angz, float *angw);
void kq_math_quaternsetang(kq_tquatern *ptr_tquatern, float angx, float angy, float angz, float angw);
// The Hamilton product ptr_tquatern1 x ptr_tquatern2; out's position stays.
void kq_math_quaternmul(const kq_tquatern *ptr_tquatern1, const kq_tquatern *ptr_tquatern2,
                        kq_tquatern *ptr_tquatern);
// The conjugate.
void kq_math_quaterninvert(kq_tquatern *ptr_tquatern);
// Linear, toward -b when the quaternions point apart; not normalised.
void kq_math_quaterninterpol(const kq_tquatern *ptr_tquatern_1, const kq_tquatern *ptr_tquatern_2,
                             kq_tquatern *ptr_tquatern, float interpol);
// The quaternion x, y, z taken as angles, prepared as prepinterpolang and
// written back into both keys; out's w is not written.
void kq_math_quaterninterpolposang(kq_tquatern *ptr_tquatern_1, kq_tquatern *ptr_tquatern_2,
                                   kq_tquatern *ptr_tquatern, float interpol);
// Unchanged when the squared length is exactly 0 or 1.
void kq_math_quaternnormalize(kq_tquatern *ptr_tquatern);
// qx x qy x qz of half angles ang >> 1.
void kq_math_angletoquatern(kq_tquatern *ptr_tquatern, int angx, int angy, int angz);
// Inverts qz x qy x qx; zeros for a null quatern.
void kq_math_quaterntoangle(const kq_tquatern *ptr_tquatern, int *angx, int *angy, int *angz);
void kq_math_vectortoquatern(kq_tquatern *ptr_tquatern, float vectx, float vecty, float vectz, int angw);
// The axis (0, 1, 0) and angle 0 for a null quatern or a zero axis.
void kq_math_quaterntovector(const kq_tquatern *ptr_tquatern, float *vectx, float *vecty, float *vectz,
                             int *angw);

// Transforming a point by a matrix.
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

// ---- vector families ----
// Two, three and four floats or ints; scripts hold them by handle. A null
// record makes every operation do nothing, and every getter answer 0.
struct kq_tvector2 {
    float x, y;
};
struct kq_tvector3 {
    float x, y, z;
};
struct kq_tvector4 {
    float x, y, z, w;
};
struct kq_tivector2 {
    int x, y;
};
struct kq_tivector3 {
    int x, y, z;
};
struct kq_tivector4 {
    int x, y, z, w;
};
static_assert(sizeof(kq_tvector2) == 8 && sizeof(kq_tvector3) == 12 && sizeof(kq_tvector4) == 16);
static_assert(sizeof(kq_tivector2) == 8 && sizeof(kq_tivector3) == 12 && sizeof(kq_tivector4) == 16);

// Int kinds wrap at 32 bits, normalize and getsize go through kq_math_isqrt,
// divisions by 0 are skipped and shifts by 0 or less do nothing. Float kinds
// take no root for a sum of squares of exactly 0 or 1.
float kq_math_vector2getx(const kq_tvector2 *ptr);
void kq_math_vector2setx(kq_tvector2 *ptr, float x);
float kq_math_vector2gety(const kq_tvector2 *ptr);
void kq_math_vector2sety(kq_tvector2 *ptr, float y);
void kq_math_vector2get(const kq_tvector2 *ptr, float *x, float *y);
void kq_math_vector2set(kq_tvector2 *ptr, float x, float y);
void kq_math_vector2normalize(kq_tvector2 *ptr);
float kq_math_vector2getsquaresize(const kq_tvector2 *ptr);
float kq_math_vector2getsize(const kq_tvector2 *ptr);
void kq_math_vector2add(kq_tvector2 *ptr, float value);
void kq_math_vector2sub(kq_tvector2 *ptr, float value);
void kq_math_vector2mul(kq_tvector2 *ptr, float value);
void kq_math_vector2div(kq_tvector2 *ptr, float value);
void kq_math_vector2addvector(kq_tvector2 *dst, const kq_tvector2 *src);
void kq_math_vector2subvector(kq_tvector2 *dst, const kq_tvector2 *src);
void kq_math_vector2mulvector(kq_tvector2 *dst, const kq_tvector2 *src);
void kq_math_vector2divvector(kq_tvector2 *dst, const kq_tvector2 *src);
float kq_math_vector2getvectorsquareddistance(const kq_tvector2 *dst, const kq_tvector2 *src);
float kq_math_vector2getvectordistance(const kq_tvector2 *dst, const kq_tvector2 *src);

float kq_math_vector3getx(const kq_tvector3 *ptr);
void kq_math_vector3setx(kq_tvector3 *ptr, float x);
float kq_math_vector3gety(const kq_tvector3 *ptr);
void kq_math_vector3sety(kq_tvector3 *ptr, float y);
float kq_math_vector3getz(const kq_tvector3 *ptr);
void kq_math_vector3setz(kq_tvector3 *ptr, float z);
void kq_math_vector3get(const kq_tvector3 *ptr, float *x, float *y, float *z);
void kq_math_vector3set(kq_tvector3 *ptr, float x, float y, float z);
void kq_math_vector3normalize(kq_tvector3 *ptr);
float kq_math_vector3getsquaresize(const kq_tvector3 *ptr);
float kq_math_vector3getsize(const kq_tvector3 *ptr);
void kq_math_vector3add(kq_tvector3 *ptr, float value);
void kq_math_vector3sub(kq_tvector3 *ptr, float value);
void kq_math_vector3mul(kq_tvector3 *ptr, float value);
void kq_math_vector3div(kq_tvector3 *ptr, float value);
void kq_math_vector3addvector(kq_tvector3 *dst, const kq_tvector3 *src);
void kq_math_vector3subvector(kq_tvector3 *dst, const kq_tvector3 *src);
void kq_math_vector3mulvector(kq_tvector3 *dst, const kq_tvector3 *src);
void kq_math_vector3divvector(kq_tvector3 *dst, const kq_tvector3 *src);
float kq_math_vector3getvectorsquareddistance(const kq_tvector3 *dst, const kq_tvector3 *src);
float kq_math_vector3getvectordistance(const kq_tvector3 *dst, const kq_tvector3 *src);

float kq_math_vector4getx(const kq_tvector4 *ptr);
void kq_math_vector4setx(kq_tvector4 *ptr, float x);
float kq_math_vector4gety(const kq_tvector4 *ptr);
void kq_math_vector4sety(kq_tvector4 *ptr, float y);
float kq_math_vector4getz(const kq_tvector4 *ptr);
void kq_math_vector4setz(kq_tvector4 *ptr, float z);
float kq_math_vector4getw(const kq_tvector4 *ptr);
void kq_math_vector4setw(kq_tvector4 *ptr, float w);
void kq_math_vector4get(const kq_tvector4 *ptr, float *x, float *y, float *z, float *w);
void kq_math_vector4set(kq_tvector4 *ptr, float x, float y, float z, float w);
void kq_math_vector4normalize(kq_tvector4 *ptr);
float kq_math_vector4getsquaresize(const kq_tvector4 *ptr);
float kq_math_vector4getsize(const kq_tvector4 *ptr);
void kq_math_vector4add(kq_tvector4 *ptr, float value);
void kq_math_vector4sub(kq_tvector4 *ptr, float value);
void kq_math_vector4mul(kq_tvector4 *ptr, float value);
void kq_math_vector4div(kq_tvector4 *ptr, float value);
void kq_math_vector4addvector(kq_tvector4 *dst, const kq_tvector4 *src);
void kq_math_vector4subvector(kq_tvector4 *dst, const kq_tvector4 *src);
void kq_math_vector4mulvector(kq_tvector4 *dst, const kq_tvector4 *src);
void kq_math_vector4divvector(kq_tvector4 *dst, const kq_tvector4 *src);
float kq_math_vector4getvectorsquareddistance(const kq_tvector4 *dst, const kq_tvector4 *src);
float kq_math_vector4getvectordistance(const kq_tvector4 *dst, const kq_tvector4 *src);

int kq_math_ivector2getx(const kq_tivector2 *ptr);
void kq_math_ivector2setx(kq_tivector2 *ptr, int x);
int kq_math_ivector2gety(const kq_tivector2 *ptr);
void kq_math_ivector2sety(kq_tivector2 *ptr, int y);
void kq_math_ivector2get(const kq_tivector2 *ptr, int *x, int *y);
void kq_math_ivector2set(kq_tivector2 *ptr, int x, int y);
void kq_math_ivector2normalize(kq_tivector2 *ptr);
int kq_math_ivector2getsquaresize(const kq_tivector2 *ptr);
int kq_math_ivector2getsize(const kq_tivector2 *ptr);
void kq_math_ivector2add(kq_tivector2 *ptr, int value);
void kq_math_ivector2sub(kq_tivector2 *ptr, int value);
void kq_math_ivector2mul(kq_tivector2 *ptr, int value);
void kq_math_ivector2div(kq_tivector2 *ptr, int value);
void kq_math_ivector2leftshift(kq_tivector2 *ptr, int value);
void kq_math_ivector2rightshift(kq_tivector2 *ptr, int value);
void kq_math_ivector2addvector(kq_tivector2 *dst, const kq_tivector2 *src);
void kq_math_ivector2subvector(kq_tivector2 *dst, const kq_tivector2 *src);
void kq_math_ivector2mulvector(kq_tivector2 *dst, const kq_tivector2 *src);
void kq_math_ivector2divvector(kq_tivector2 *dst, const kq_tivector2 *src);
int kq_math_ivector2getivectorsquareddistance(const kq_tivector2 *dst, const kq_tivector2 *src);
int kq_math_ivector2getvectordistance(const kq_tivector2 *dst, const kq_tivector2 *src);

int kq_math_ivector3getx(const kq_tivector3 *ptr);
void kq_math_ivector3setx(kq_tivector3 *ptr, int x);
int kq_math_ivector3gety(const kq_tivector3 *ptr);
void kq_math_ivector3sety(kq_tivector3 *ptr, int y);
int kq_math_ivector3getz(const kq_tivector3 *ptr);
void kq_math_ivector3setz(kq_tivector3 *ptr, int z);
void kq_math_ivector3get(const kq_tivector3 *ptr, int *x, int *y, int *z);
void kq_math_ivector3set(kq_tivector3 *ptr, int x, int y, int z);
void kq_math_ivector3normalize(kq_tivector3 *ptr);
int kq_math_ivector3getsquaresize(const kq_tivector3 *ptr);
int kq_math_ivector3getsize(const kq_tivector3 *ptr);
void kq_math_ivector3add(kq_tivector3 *ptr, int value);
void kq_math_ivector3sub(kq_tivector3 *ptr, int value);
void kq_math_ivector3mul(kq_tivector3 *ptr, int value);
void kq_math_ivector3div(kq_tivector3 *ptr, int value);
void kq_math_ivector3leftshift(kq_tivector3 *ptr, int value);
void kq_math_ivector3rightshift(kq_tivector3 *ptr, int value);
void kq_math_ivector3addvector(kq_tivector3 *dst, const kq_tivector3 *src);
void kq_math_ivector3subvector(kq_tivector3 *dst, const kq_tivector3 *src);
void kq_math_ivector3mulvector(kq_tivector3 *dst, const kq_tivector3 *src);
void kq_math_ivector3divvector(kq_tivector3 *dst, const kq_tivector3 *src);
int kq_math_ivector3getivectorsquareddistance(const kq_tivector3 *dst, const kq_tivector3 *src);
int kq_math_ivector3getivectordistance(const kq_tivector3 *dst, const kq_tivector3 *src);

int kq_math_ivector4getx(const kq_tivector4 *ptr);
void kq_math_ivector4setx(kq_tivector4 *ptr, int x);
int kq_math_ivector4gety(const kq_tivector4 *ptr);
void kq_math_ivector4sety(kq_tivector4 *ptr, int y);
int kq_math_ivector4getz(const kq_tivector4 *ptr);
void kq_math_ivector4setz(kq_tivector4 *ptr, int z);
int kq_math_ivector4getw(const kq_tivector4 *ptr);
void kq_math_ivector4setw(kq_tivector4 *ptr, int w);
void kq_math_ivector4get(const kq_tivector4 *ptr, int *x, int *y, int *z, int *w);
void kq_math_ivector4set(kq_tivector4 *ptr, int x, int y, int z, int w);
void kq_math_ivector4normalize(kq_tivector4 *ptr);
int kq_math_ivector4getsquaresize(const kq_tivector4 *ptr);
int kq_math_ivector4getsize(const kq_tivector4 *ptr);
void kq_math_ivector4add(kq_tivector4 *ptr, int value);
void kq_math_ivector4sub(kq_tivector4 *ptr, int value);
void kq_math_ivector4mul(kq_tivector4 *ptr, int value);
void kq_math_ivector4div(kq_tivector4 *ptr, int value);
void kq_math_ivector4leftshift(kq_tivector4 *ptr, int value);
void kq_math_ivector4rightshift(kq_tivector4 *ptr, int value);
void kq_math_ivector4addvector(kq_tivector4 *dst, const kq_tivector4 *src);
void kq_math_ivector4subvector(kq_tivector4 *dst, const kq_tivector4 *src);
void kq_math_ivector4mulvector(kq_tivector4 *dst, const kq_tivector4 *src);
void kq_math_ivector4divvector(kq_tivector4 *dst, const kq_tivector4 *src);
int kq_math_ivector4getivectorsquareddistance(const kq_tivector4 *dst, const kq_tivector4 *src);
int kq_math_ivector4getivectordistance(const kq_tivector4 *dst, const kq_tivector4 *src);

// ---- geometric queries, projections and splines ----

// Direction angles, unreduced. vectortoangle looks from the camera at the
// target (straight up: angx -2048); normaltoangle takes angy as the heading.
void kq_math_getangdelta(float x0, float y0, float z0, float x1, float y1, float z1, int *angx, int *angy);
void kq_math_vectortoangle(float camera_posx, float camera_posy, float camera_posz, float target_posx,
                           float target_posy, float target_posz, int *angx, int *angy);
void kq_math_normaltoangle(float normx, float normy, float normz, int *angx, int angy, int *angz);
// The unit view direction of a camera with these angles.
void kq_math_getangletovector(int angx, int angy, float *x, float *y, float *z);
void kq_math_rotatepoint3d(float xsrc, float ysrc, float zsrc, int angx, int angy, int angz, float *xdst,
                           float *ydst, float *zdst);

// Camera projections through a camera matrix from the camera position pos;
// x, y, z are the point on input. camera3d gives camera space; camera2d the
// screen point about the projection centre (depth at least 1 for the scale,
// z the unclamped depth); convert3dtoscreen2d adds half the clip rectangle
// only at a depth of at least 1. A null matrix does nothing.
void kq_math_projectpointtocamera3d(float posx, float posy, float posz, const kq_tmatrix *ptr_tmatrix, float *x,
                                    float *y, float *z);
void kq_math_projectpointtocamera2d(float posx, float posy, float posz, const kq_tmatrix *ptr_tmatrix, float *x,
                                    float *y, float *z);
void kq_math_convert3dtoscreen2d(float posx, float posy, float posz, const kq_tmatrix *ptr_tmatrix, float *x,
                                 float *y, float *z);
// The screen point (x, y) at depth z back in world space, for a camera given
// by position and angles.
void kq_math_invertcamera2d(float posx, float posy, float posz, int angx, int angy, int angz, float *x, float *y,
                            float *z);

float kq_math_getvectorsquaresize(float x, float y, float z);
// Leaves a vector of length exactly 0 or 1 as it is.
void kq_math_normalizevector(float *vectx, float *vecty, float *vectz);
// (P1 - P0) x (P2 - P1), not normalised.
void kq_math_getcrossproduct(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                             float z2, float *nx, float *ny, float *nz);
float kq_math_getscalarproduct(float x0, float y0, float z0, float x1, float y1, float z1);

float kq_math_getdistpoint(float x1, float y1, float z1, float x2, float y2, float z2);
float kq_math_getdistpointline(float x, float y, float z, float x1, float y1, float z1, float x2, float y2,
                               float z2);
// A segment of zero length is measured from its midpoint.
float kq_math_getdistpointsegment(float x, float y, float z, float x1, float y1, float z1, float x2, float y2,
                                  float z2);
float kq_math_getdistpointplane(float x, float y, float z, float planeposx, float planeposy, float planeposz,
                                float planenormx, float planenormy, float planenormz);
// Parallel lines and segments measure |dst0 - src0|. A segment pair whose
// closest points fall outside measures between endpoints chosen against 0.5.
float kq_math_getdistline(float srcx0, float srcy0, float srcz0, float srcx1, float srcy1, float srcz1,
                          float dstx0, float dsty0, float dstz0, float dstx1, float dsty1, float dstz1);
float kq_math_getdistsegment(float srcx0, float srcy0, float srcz0, float srcx1, float srcy1, float srcz1,
                             float dstx0, float dsty0, float dstz0, float dstx1, float dsty1, float dstz1);

// Moves the point onto the segment; the parameter 0..1, 0.5 for a segment of
// zero length.
float kq_math_projectpointtosegment(float *x, float *y, float *z, float x1, float y1, float z1, float x2,
                                    float y2, float z2);
void kq_math_projectpointtoplane(float *x, float *y, float *z, float planeposx, float planeposy, float planeposz,
                                 float planenormx, float planenormy, float planenormz);
// Writes the closest points of the two lines (segments) into src1 and dst1;
// parallel ones get their midpoints.
void kq_math_projectlinetoline(float srcx0, float srcy0, float srcz0, float *srcx1, float *srcy1, float *srcz1,
                               float dstx0, float dsty0, float dstz0, float *dstx1, float *dsty1, float *dstz1);
void kq_math_projectsegmenttosegment(float srcx0, float srcy0, float srcz0, float *srcx1, float *srcy1,
                                     float *srcz1, float dstx0, float dsty0, float dstz0, float *dstx1,
                                     float *dsty1, float *dstz1);
// Moves P2 to where the line P1 P2 crosses the plane and returns its
// parameter: 0 when parallel (P2 untouched), 0.00001 for a crossing at P1.
float kq_math_projectlinetoplane(float x1, float y1, float z1, float *x2, float *y2, float *z2, float planeposx,
                                 float planeposy, float planeposz, float planenormx, float planenormy,
                                 float planenormz);
// P1 becomes the segment's point nearest the plane along the segment, the
// plane position where it meets or faces the plane.
void kq_math_projectsegmenttoplane(float x0, float y0, float z0, float *x1, float *y1, float *z1,
                                   float *planeposx, float *planeposy, float *planeposz, float planenormx,
                                   float planenormy, float planenormz);

// Texel coordinates 0..254 of the eye reflected on the triangle, per corner.
void kq_math_facerefmap(float posx, float posy, float posz, float x0, float y0, float z0, float x1, float y1,
                        float z1, float x2, float y2, float z2, float *coordx0, float *coordy0, float *coordx1,
                        float *coordy1, float *coordx2, float *coordy2);

// (gravity t - startspeed) t + startposition at t = count; count advances
// by timer.
float kq_math_getgravity(float startposition, float startspeed, int *count, float gravity, int timer);
// Mirrors the velocity on the unit plane normal.
void kq_math_getrebound(float *vectorx, float *vectory, float *vectorz, float planex, float planey, float planez);

// Samples nbframe frames of the uniform cubic spline through nbkey keys at
// increasing frame times; frames from the last key repeat the last value
// written. Nothing for nbkey < 1, nbframe < 0 or a null array.
void kq_math_getspline(int nbkey, const int *listkey, const float *listkeyval, int nbframe, float *splinedest);
// The cubic of each segment i = 1 .. count - 1, on u from -1 (key i - 1) to
// 0 (key i): ((u d[i] + c[i]) u + b[i]) u + values[i]. Nothing for count < 2.
void kq_math_getsplinecoef(int count, const float *values, float *b, float *c, float *d);

// ---- script math objects: records, creation, release, copy ----
// Plain blocks of 32-bit values without a header; scripts hold them as
// handles. A new one is all zeros (a new matrix or quatern is not the
// identity).

// A position, then a rotation, inline: a member handle points into it.
struct kq_ttransform {
    kq_tvector3 position;
    kq_tmatrix rotation;
};
static_assert(sizeof(kq_ttransform) == sizeof(kq_tvector3) + sizeof(kq_tmatrix));

// new: zero-filled from the tracked heap under the source kq_math; free:
// back to it (null ignored). The vector, integer-vector and transform
// copies take (destination, source), the matrix, 4 x 4 matrix and quatern
// copies (source, destination); no copy touches a null record.
kq_tvector2 *kq_math_vector2new();
void kq_math_vector2free(kq_tvector2 *ptr_tvector2);
void kq_math_vector2copy(kq_tvector2 *dst_tvector2, const kq_tvector2 *src_tvector2);
kq_tvector3 *kq_math_vector3new();
void kq_math_vector3free(kq_tvector3 *ptr_tvector3);
void kq_math_vector3copy(kq_tvector3 *dst_tvector3, const kq_tvector3 *src_tvector3);
kq_tvector4 *kq_math_vector4new();
void kq_math_vector4free(kq_tvector4 *ptr_tvector4);
void kq_math_vector4copy(kq_tvector4 *dst_tvector4, const kq_tvector4 *src_tvector4);
kq_tivector2 *kq_math_ivector2new();
void kq_math_ivector2free(kq_tivector2 *ptr_tivector2);
void kq_math_ivector2copy(kq_tivector2 *dst_tivector2, const kq_tivector2 *src_tivector2);
kq_tivector3 *kq_math_ivector3new();
void kq_math_ivector3free(kq_tivector3 *ptr_tivector3);
void kq_math_ivector3copy(kq_tivector3 *dst_tivector3, const kq_tivector3 *src_tivector3);
kq_tivector4 *kq_math_ivector4new();
void kq_math_ivector4free(kq_tivector4 *ptr_tivector4);
void kq_math_ivector4copy(kq_tivector4 *dst_tivector4, const kq_tivector4 *src_tivector4);
kq_tmatrix *kq_math_matrixnew();
void kq_math_matrixfree(kq_tmatrix *ptr_tmatrix);
void kq_math_matrixcopy(const kq_tmatrix *ptr_tmatrixsrc, kq_tmatrix *ptr_tmatrixdst);
kq_tmatrix4 *kq_math_matrix4new();
void kq_math_matrix4free(kq_tmatrix4 *ptr_tmatrix4);
void kq_math_matrix4copy(const kq_tmatrix4 *ptr_tmatrix4src, kq_tmatrix4 *ptr_tmatrix4dst);
kq_tquatern *kq_math_quaternnew();
void kq_math_quaternfree(kq_tquatern *ptr_tquatern);
void kq_math_quaterncopy(const kq_tquatern *src_tquatern, kq_tquatern *dst_tquatern);
kq_ttransform *kq_math_transformnew();
void kq_math_transformfree(kq_ttransform *ptr_ttransform);
void kq_math_transformcopy(kq_ttransform *dst_ttransform, const kq_ttransform *src_ttransform);

// The transform's members: the position's handle is the transform's own,
// the rotation's follows it; both live as long as the transform (null for
// a null transform). The setters copy in as vector3copy and matrixcopy do.
kq_tvector3 *kq_math_transformgetvector3(kq_ttransform *ptr_ttransform);
kq_tmatrix *kq_math_transformgetmatrix(kq_ttransform *ptr_ttransform);
void kq_math_transformsetvector3(kq_ttransform *ptr_ttransform, const kq_tvector3 *ptr_tvector3);
void kq_math_transformsetmatrix(kq_ttransform *ptr_ttransform, const kq_tmatrix *ptr_tmatrix);

#endif
