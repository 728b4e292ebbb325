#ifndef KQ_TESTFORWARD_H
#define KQ_TESTFORWARD_H

// The object classes' forwarding methods against their operations: the
// signature traits for the static_assert tables, and a run that calls each
// method and its operation on twin records with arguments made from the
// parameter types, comparing answers and outputs.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

template <typename> struct opsig;
template <typename Ret, typename Rec, typename... A> struct opsig<Ret (*)(Rec *, A...)> {
    using result = Ret;
    using record = Rec;
    using args = std::tuple<A...>;
};
template <typename> struct methodsig;
template <typename Ret, typename W, typename... A> struct methodsig<Ret (W::*)(A...)> {
    using result = Ret;
    using object = W;
    using args = std::tuple<A...>;
};

// The method's parameters are the operation's less the record, with the
// same result.
template <typename M, typename F>
constexpr bool lessrecord = std::is_same_v<typename methodsig<M>::result, typename opsig<F>::result> &&
                            std::is_same_v<typename methodsig<M>::args, typename opsig<F>::args> &&
                            std::is_same_v<typename methodsig<M>::object::record, typename opsig<F>::record>;

// Outputs of one side; the arguments of a call are made from its types.
struct forwardouts {
    float f[16];
    int32_t i[16];
    void *p[8];
};

inline int token = 0;

// The argument at position k of type T: outputs into the side's own slots,
// a short text, the token for opaque pointers, null for records and
// callbacks, small numbers.
template <typename T> T argof(forwardouts &o, size_t k)
{
    if constexpr (std::is_same_v<T, float *>)
        return &o.f[k];
    else if constexpr (std::is_same_v<T, int32_t *>)
        return &o.i[k];
    else if constexpr (std::is_same_v<T, void **>)
        return &o.p[k];
    else if constexpr (std::is_same_v<T, const char *>)
        return "a";
    else if constexpr (std::is_same_v<T, void *>)
        return &token;
    else if constexpr (std::is_pointer_v<T>)
        return nullptr;
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(2.0f + static_cast<float>(k));
    else
        return static_cast<T>(0);
}

// A call's answer as a number: 0 for none, a text's hash, whether a
// pointer is set (the two sides' records differ), a float's bits.
template <typename F> long answer(F call)
{
    using T = decltype(call());
    if constexpr (std::is_void_v<T>) {
        call();
        return 0;
    }
    else if constexpr (std::is_same_v<T, char *> || std::is_same_v<T, const char *>) {
        const char *text = call();
        return text != nullptr ? static_cast<long>(std::hash<std::string>{}(text) >> 1) : -1;
    }
    else if constexpr (std::is_pointer_v<T>) {
        return call() != nullptr;
    }
    else if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<int32_t>(call());
    }
    else {
        return static_cast<long>(call());
    }
}

template <auto F, size_t... K> long callplain(void *record, forwardouts &o, std::index_sequence<K...>)
{
    using S = opsig<decltype(F)>;
    auto *r = static_cast<typename S::record *>(record);
    return answer([&] { return F(r, argof<std::tuple_element_t<K, typename S::args>>(o, K)...); });
}

template <auto M, size_t... K> long callmethod(void *object, forwardouts &o, std::index_sequence<K...>)
{
    using S = methodsig<decltype(M)>;
    auto *w = static_cast<typename S::object *>(object);
    return answer([&] { return (w->*M)(argof<std::tuple_element_t<K, typename S::args>>(o, K)...); });
}

struct forwardstep {
    const char *name;
    long (*plain)(void *, forwardouts &);
    long (*method)(void *, forwardouts &);
};

template <auto F> long plainstep(void *record, forwardouts &o)
{
    return callplain<F>(record, o, std::make_index_sequence<std::tuple_size_v<typename opsig<decltype(F)>::args>>{});
}

template <auto M> long methodstep(void *object, forwardouts &o)
{
    return callmethod<M>(object, o,
                         std::make_index_sequence<std::tuple_size_v<typename methodsig<decltype(M)>::args>>{});
}

#define KQ_STEP(module, name) forwardstep{#name, &plainstep<&kq_##module##_##name>, &methodstep<&kq_##module::name>},

// Each step on twin records, one plainly and one through its object: the
// same answers and outputs (pointers compared as set or not).
inline void expectforwards(const char *module, const std::vector<forwardstep> &steps, void *plain, void *object)
{
    forwardouts a{}, b{};
    for (const forwardstep &s : steps) {
        const long want = s.plain(plain, a);
        EXPECT_EQ(s.method(object, b), want) << module << "::" << s.name;
        for (forwardouts *side : {&a, &b})
            for (void *&p : side->p)
                p = p != nullptr ? &token : nullptr;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(forwardouts)), 0) << module << "::" << s.name;
    }
}

#endif
