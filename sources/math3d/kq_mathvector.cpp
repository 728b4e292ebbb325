/*
 * Does component-wise arithmetic, normalizing, lengths, distances and bit shifts on float and int
 * vectors of two to four components. Macros at the end generate the exported functions, which
 * forward to templates; these reach the components through a table of member pointers kept for
 * each vector type. Vectors are changed in place and no state is kept between calls. A null vector
 * makes an operation do nothing, or makes a query return 0.
 */
#include "kq_math.h"

#include <cstdint>
#include <type_traits>

#include "kq_driver.h"

// The six vector families share one template; only the component type and
// count differ. Int kinds compute in unsigned 32 bits so that they wrap.

namespace {

// Left undefined, so using a vector type without a specialization fails to compile. In each
// specialization T is the component type and c lists the members in x, y, z, w order, which the
// component indexes rely on.
template <typename V> struct kq_tvectorkind;
template <> struct kq_tvectorkind<kq_tvector2> {
    using T = float;
    // Members are reached by pointer to member, so nothing depends on the record's layout: v.*c[1]
    // is v.y.
    static constexpr float kq_tvector2::*c[] = {&kq_tvector2::x, &kq_tvector2::y};
};
template <> struct kq_tvectorkind<kq_tvector3> {
    using T = float;
    static constexpr float kq_tvector3::*c[] = {&kq_tvector3::x, &kq_tvector3::y, &kq_tvector3::z};
};
template <> struct kq_tvectorkind<kq_tvector4> {
    using T = float;
    static constexpr float kq_tvector4::*c[] = {&kq_tvector4::x, &kq_tvector4::y, &kq_tvector4::z,
                                                &kq_tvector4::w};
};
template <> struct kq_tvectorkind<kq_tivector2> {
    using T = int;
    // With T as int, the overloads and constexpr branches below pick integer arithmetic.
    static constexpr int kq_tivector2::*c[] = {&kq_tivector2::x, &kq_tivector2::y};
};
template <> struct kq_tvectorkind<kq_tivector3> {
    using T = int;
    static constexpr int kq_tivector3::*c[] = {&kq_tivector3::x, &kq_tivector3::y, &kq_tivector3::z};
};
template <> struct kq_tvectorkind<kq_tivector4> {
    using T = int;
    static constexpr int kq_tivector4::*c[] = {&kq_tivector4::x, &kq_tivector4::y, &kq_tivector4::z,
                                               &kq_tivector4::w};
};

// Used as a parameter type, this is not deduced, so V comes from the vector pointer alone and the
// value converts to the component type.
template <typename V> using kq_tcomponent = typename kq_tvectorkind<V>::T;

// Scalar steps, float as the arithmetic gives them, int wrapping.
inline float kq_math_vadd(float a, float b) { return a + b; }
inline float kq_math_vsub(float a, float b) { return a - b; }
inline float kq_math_vmul(float a, float b) { return a * b; }
// Signed overflow is undefined in C++, so the sum is formed unsigned and converted back:
// 2147483647 + 1 gives -2147483648.
inline int kq_math_vadd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int kq_math_vsub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// High bits are lost: 65536 * 65536 gives 0, so a squared size can come out 0 or negative for
// large components.
inline int kq_math_vmul(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Truncating division that wraps the most negative int divided by -1 to
// itself instead of trapping; the divisor is never 0 here.
inline int kq_math_vdiv(int a, int b)
{
    // Dividing by -1 is negation, done here as an unsigned subtraction from 0: 7 gives -7.
    if (b == -1)
        return static_cast<int>(0u - static_cast<uint32_t>(a));
    return a / b;
}

// Sums the squares of the components, so (3, 4) gives 25. Each int step wraps.
template <typename V> kq_tcomponent<V> kq_math_vsquaresize(const V &v)
{
    kq_tcomponent<V> n = 0;
    for (auto m : kq_tvectorkind<V>::c)
        n = kq_math_vadd(n, kq_math_vmul(v.*m, v.*m));
    return n;
}

// Squares the differences, so swapping the two vectors gives the same result: (1, 2) and (4, 6)
// give 9 + 16 = 25.
template <typename V> kq_tcomponent<V> kq_math_vsquaredistance(const V &dst, const V &src)
{
    kq_tcomponent<V> n = 0;
    for (auto m : kq_tvectorkind<V>::c) {
        kq_tcomponent<V> d = kq_math_vsub(dst.*m, src.*m);
        n = kq_math_vadd(n, kq_math_vmul(d, d));
    }
    return n;
}

// Float roots come from the driver (0 for a sum that is not positive).
inline float kq_math_vroot(float n) { return kq_driver_sqrt(n); }
// Overloaded on the component type, so the distance template can call one name for both kinds.
inline int kq_math_vroot(int n) { return kq_math_isqrt(n); }

// The index is not checked against the table; callers must pass one below the component count of
// V.
template <typename V> kq_tcomponent<V> kq_math_vget(const V *ptr, int i)
{
    return ptr ? ptr->*kq_tvectorkind<V>::c[i] : 0;
}

template <typename V> void kq_math_vset(V *ptr, int i, kq_tcomponent<V> value)
{
    if (ptr)
        ptr->*kq_tvectorkind<V>::c[i] = value;
}

// The number of output pointers decides how many components are read. With a null vector the
// outputs keep their old values; the output pointers themselves are not tested.
template <typename V, typename... T> void kq_math_vgetall(const V *ptr, T *...out)
{
    if (!ptr)
        return;
    // The comma fold runs left to right, so the first argument pairs with x, the second with y,
    // and so on.
    int i = 0;
    ((*out = ptr->*kq_tvectorkind<V>::c[i++]), ...);
}

// Mirror of kq_math_vgetall: values are stored in argument order, and there must be no more of
// them than V has components.
template <typename V, typename... T> void kq_math_vsetall(V *ptr, T... in)
{
    if (!ptr)
        return;
    int i = 0;
    ((ptr->*kq_tvectorkind<V>::c[i++] = in), ...);
}

template <typename V> void kq_math_vnormalize(V *ptr)
{
    if (!ptr)
        return;
    kq_tcomponent<V> n = kq_math_vsquaresize(*ptr);
    if constexpr (std::is_same_v<kq_tcomponent<V>, float>) {
        // A zero vector has no direction to scale, and a unit one needs no change. The test is
        // exact, so a sum merely close to 1 is still scaled.
        if (n == 0.0f || n == 1.0f)
            return;
        // One division serves all components: (3, 4) has n = 25, so each is multiplied by about
        // 0.2, giving (0.6, 0.8).
        float inverse = 1.0f / kq_driver_sqrt(n);
        for (auto m : kq_tvectorkind<V>::c)
            ptr->*m *= inverse;
    } else {
        int l = kq_math_isqrt(n);
        // Guards the divisions below; the vector stays unchanged.
        if (l == 0)
            return;
        // Integer division truncates: with l = 5, (3, 4) becomes (0, 0), and with l = 10, (10, 0)
        // becomes (1, 0).
        for (auto m : kq_tvectorkind<V>::c)
            ptr->*m /= l;
    }
}

template <typename V> kq_tcomponent<V> kq_math_vgetsize(const V *ptr)
{
    if (!ptr)
        return 0;
    kq_tcomponent<V> n = kq_math_vsquaresize(*ptr);
    if constexpr (std::is_same_v<kq_tcomponent<V>, float>) {
        // 0 and 1 are their own square roots, so the driver call is skipped.
        if (n == 0.0f || n == 1.0f)
            return n;
    }
    return kq_math_vroot(n);
}

// Skips the root, which is enough for comparing lengths.
template <typename V> kq_tcomponent<V> kq_math_vgetsquaresize(const V *ptr)
{
    return ptr ? kq_math_vsquaresize(*ptr) : 0;
}

enum kq_evectorop { kq_vectoradd, kq_vectorsub, kq_vectormul, kq_vectordiv };

// The operation is a template argument, so the choice is made at compile time. An int divided by 0
// keeps its value, so 7 / 0 gives 7; float division has no such test.
template <kq_evectorop op, typename T> T kq_math_vapply(T a, T b)
{
    if constexpr (op == kq_vectoradd)
        return kq_math_vadd(a, b);
    else if constexpr (op == kq_vectorsub)
        return kq_math_vsub(a, b);
    else if constexpr (op == kq_vectormul)
        return kq_math_vmul(a, b);
    else if constexpr (std::is_same_v<T, float>)
        return a / b;
    else
        return b != 0 ? kq_math_vdiv(a, b) : a;
}

template <kq_evectorop op, typename V> void kq_math_vscalar(V *ptr, kq_tcomponent<V> value)
{
    if (!ptr)
        return;
    if constexpr (op == kq_vectordiv) {
        // Floats multiply by the reciprocal; ints skip a zero divisor.
        if constexpr (std::is_same_v<kq_tcomponent<V>, float>) {
            // A zero value is not tested for floats. Multiplying by the rounded reciprocal can
            // differ in the last bits from the direct division used between two vectors.
            float inverse = 1.0f / value;
            for (auto m : kq_tvectorkind<V>::c)
                ptr->*m *= inverse;
            // Leaves before the general loop, which would divide a second time.
            return;
        } else if (value == 0) {
            return;
        }
    }
    for (auto m : kq_tvectorkind<V>::c)
        ptr->*m = kq_math_vapply<op>(ptr->*m, value);
}

// Both operands are read before each component is written, so dst and src may be the same vector:
// adding one to itself doubles it. Int zero divisors are skipped per component: (8, 9) divided by
// (2, 0) gives (4, 9).
template <kq_evectorop op, typename V> void kq_math_vvector(V *dst, const V *src)
{
    if (!dst || !src)
        return;
    for (auto m : kq_tvectorkind<V>::c)
        dst->*m = kq_math_vapply<op>(dst->*m, src->*m);
}

// Returns 0 if either vector is null, which a caller cannot tell from two equal vectors.
template <typename V> kq_tcomponent<V> kq_math_vgetsquareddistance(const V *dst, const V *src)
{
    return dst && src ? kq_math_vsquaredistance(*dst, *src) : 0;
}

template <typename V> kq_tcomponent<V> kq_math_vgetdistance(const V *dst, const V *src)
{
    return dst && src ? kq_math_vroot(kq_math_vsquaredistance(*dst, *src)) : 0;
}

// The shift count is taken modulo 32, as the 32-bit shift instruction does.
template <bool left, typename V> void kq_math_vshift(V *ptr, int value)
{
    // Tested before the mask, since a count of -1 would otherwise turn into a shift by 31.
    if (!ptr || value <= 0)
        return;
    // Keeps the count below the width of an int, beyond which a C++ shift is undefined: 33 shifts
    // by 1, and 32 changes nothing.
    const unsigned s = static_cast<unsigned>(value) & 31;
    for (auto m : kq_tvectorkind<V>::c) {
        // Left shifts go through unsigned so that bits move into or past the sign bit: 1 shifted
        // by 31 gives -2147483648. Right shifts stay signed and keep the sign on common compilers,
        // so -7 shifted by 1 gives -4, where division by 2 gives -3.
        if constexpr (left)
            ptr->*m = static_cast<int>(static_cast<uint32_t>(ptr->*m) << s);
        else
            ptr->*m = ptr->*m >> s;
    }
}

} // namespace

// The named operations of each family, one line each over the template.
#define KQ_MATH_VECTORCOMPONENT(K, V, T, C, I)                                                                \
    T kq_math_##K##get##C(const V *ptr) { return kq_math_vget(ptr, I); }                                      \
    void kq_math_##K##set##C(V *ptr, T C) { kq_math_vset(ptr, I, C); }

// The two distance names are parameters because the families differ: ivector2 uses
// getvectordistance, while ivector3 and ivector4 use getivectordistance. The pasted text becomes
// the function's public name.
#define KQ_MATH_VECTORCOMMON(K, V, T, SQUAREDDISTANCE, DISTANCE)                                              \
    void kq_math_##K##normalize(V *ptr) { kq_math_vnormalize(ptr); }                                          \
    T kq_math_##K##getsquaresize(const V *ptr) { return kq_math_vgetsquaresize(ptr); }                        \
    T kq_math_##K##getsize(const V *ptr) { return kq_math_vgetsize(ptr); }                                    \
    void kq_math_##K##add(V *ptr, T value) { kq_math_vscalar<kq_vectoradd>(ptr, value); }                     \
    void kq_math_##K##sub(V *ptr, T value) { kq_math_vscalar<kq_vectorsub>(ptr, value); }                     \
    void kq_math_##K##mul(V *ptr, T value) { kq_math_vscalar<kq_vectormul>(ptr, value); }                     \
    void kq_math_##K##div(V *ptr, T value) { kq_math_vscalar<kq_vectordiv>(ptr, value); }                     \
    void kq_math_##K##addvector(V *dst, const V *src) { kq_math_vvector<kq_vectoradd>(dst, src); }            \
    void kq_math_##K##subvector(V *dst, const V *src) { kq_math_vvector<kq_vectorsub>(dst, src); }            \
    void kq_math_##K##mulvector(V *dst, const V *src) { kq_math_vvector<kq_vectormul>(dst, src); }            \
    void kq_math_##K##divvector(V *dst, const V *src) { kq_math_vvector<kq_vectordiv>(dst, src); }            \
    T kq_math_##K##SQUAREDDISTANCE(const V *dst, const V *src) { return kq_math_vgetsquareddistance(dst, src); } \
    T kq_math_##K##DISTANCE(const V *dst, const V *src) { return kq_math_vgetdistance(dst, src); }

// Only for int families, as C++ has no shift operators for float.
#define KQ_MATH_VECTORSHIFT(K, V)                                                                             \
    void kq_math_##K##leftshift(V *ptr, int value) { kq_math_vshift<true>(ptr, value); }                      \
    void kq_math_##K##rightshift(V *ptr, int value) { kq_math_vshift<false>(ptr, value); }

// Each index must match the member's place in the table c, or a getter would read the wrong
// component. For vector2 the first line yields kq_math_vector2getx and kq_math_vector2setx.
#define KQ_MATH_VECTOR2(K, V, T)                                                                              \
    KQ_MATH_VECTORCOMPONENT(K, V, T, x, 0)                                                                    \
    KQ_MATH_VECTORCOMPONENT(K, V, T, y, 1)                                                                    \
    void kq_math_##K##get(const V *ptr, T *x, T *y) { kq_math_vgetall(ptr, x, y); }                           \
    void kq_math_##K##set(V *ptr, T x, T y) { kq_math_vsetall(ptr, x, y); }

#define KQ_MATH_VECTOR3(K, V, T)                                                                              \
    KQ_MATH_VECTORCOMPONENT(K, V, T, x, 0)                                                                    \
    KQ_MATH_VECTORCOMPONENT(K, V, T, y, 1)                                                                    \
    KQ_MATH_VECTORCOMPONENT(K, V, T, z, 2)                                                                    \
    void kq_math_##K##get(const V *ptr, T *x, T *y, T *z) { kq_math_vgetall(ptr, x, y, z); }                  \
    void kq_math_##K##set(V *ptr, T x, T y, T z) { kq_math_vsetall(ptr, x, y, z); }

// Index 3 exists only in the four-component tables.
#define KQ_MATH_VECTOR4(K, V, T)                                                                              \
    KQ_MATH_VECTORCOMPONENT(K, V, T, x, 0)                                                                    \
    KQ_MATH_VECTORCOMPONENT(K, V, T, y, 1)                                                                    \
    KQ_MATH_VECTORCOMPONENT(K, V, T, z, 2)                                                                    \
    KQ_MATH_VECTORCOMPONENT(K, V, T, w, 3)                                                                    \
    void kq_math_##K##get(const V *ptr, T *x, T *y, T *z, T *w) { kq_math_vgetall(ptr, x, y, z, w); }         \
    void kq_math_##K##set(V *ptr, T x, T y, T z, T w) { kq_math_vsetall(ptr, x, y, z, w); }

// The expansions are complete function definitions, so no semicolons follow. K is the name prefix,
// V the record and T its component type, which must agree with the T in the table for V.
KQ_MATH_VECTOR2(vector2, kq_tvector2, float)
KQ_MATH_VECTOR3(vector3, kq_tvector3, float)
KQ_MATH_VECTOR4(vector4, kq_tvector4, float)
KQ_MATH_VECTOR2(ivector2, kq_tivector2, int)
KQ_MATH_VECTOR3(ivector3, kq_tivector3, int)
KQ_MATH_VECTOR4(ivector4, kq_tivector4, int)

KQ_MATH_VECTORCOMMON(vector2, kq_tvector2, float, getvectorsquareddistance, getvectordistance)
KQ_MATH_VECTORCOMMON(vector3, kq_tvector3, float, getvectorsquareddistance, getvectordistance)
KQ_MATH_VECTORCOMMON(vector4, kq_tvector4, float, getvectorsquareddistance, getvectordistance)
KQ_MATH_VECTORCOMMON(ivector2, kq_tivector2, int, getivectorsquareddistance, getvectordistance)
KQ_MATH_VECTORCOMMON(ivector3, kq_tivector3, int, getivectorsquareddistance, getivectordistance)
KQ_MATH_VECTORCOMMON(ivector4, kq_tivector4, int, getivectorsquareddistance, getivectordistance)

KQ_MATH_VECTORSHIFT(ivector2, kq_tivector2)
KQ_MATH_VECTORSHIFT(ivector3, kq_tivector3)
KQ_MATH_VECTORSHIFT(ivector4, kq_tivector4)
