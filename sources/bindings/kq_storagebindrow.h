#ifndef KQ_STORAGEBINDROW_H
#define KQ_STORAGEBINDROW_H

// Rows of the storage bindings: their headers declare an operation without
// a result as nothing, a text the operation writes (a char *, taken as the
// script's own buffer) as a string, and the module's records by their
// handle type's name.

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "kq_zov.h"

// The declared name of a record pointer; void for any other pointer.
template <typename T> struct kq_tstoragehandle {
    static constexpr const char *name = "void";
};

template <typename T> constexpr const char *kq_storage_resultword()
{
    if constexpr (std::is_void_v<T>)
        return "nothing";
    else if constexpr (std::is_same_v<T, char *>)
        return "string";
    else if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, const char *> && !std::is_same_v<T, char *>)
        return kq_tstoragehandle<T>::name;
    else
        return kq_zov_resultword<T>();
}

template <typename T> constexpr const char *kq_storage_paramword(bool checked, bool out)
{
    if constexpr (std::is_same_v<T, char *>)
        return "string";
    else if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, const char *>)
        return out ? kq_zov_outword<T>() : kq_tstoragehandle<T>::name;
    else
        return kq_zov_paramword<T>(checked, out);
}

template <auto F, unsigned checked, unsigned out> struct kq_tstoragesignature;
template <typename R, typename... A, R (*F)(A...), unsigned checked, unsigned out>
struct kq_tstoragesignature<F, checked, out> {
    template <size_t... I> static constexpr auto make(std::index_sequence<I...>)
    {
        return std::array<const char *, sizeof...(A) + 1>{
            kq_storage_resultword<R>(), kq_storage_paramword<A>(((checked >> I) & 1u) != 0, ((out >> I) & 1u) != 0)...};
    }
    static constexpr const auto &words =
        kq_tzovwordlist<kq_zov_wordvalues(make(std::make_index_sequence<sizeof...(A)>{}))>::words;
};

// The generic thunk, but a handle in argument 0 (bit 0 of checked) is
// tested before anything else is read: a null one is reported and no
// further argument is fetched.
template <const char *source, auto F, unsigned checked, unsigned out, int failure, int line>
typename kq_tzovarity<decltype(F)>::result kq_storage_thunk()
{
    if constexpr ((checked & 1u) != 0) {
        void *handle = nullptr;
        kq_zov_getargumentvoid(0, &handle);
        if (handle == nullptr) {
            kq_zov_error(source, line);
            return kq_zov_failurevalue<typename kq_tzovarity<decltype(F)>::result>(failure);
        }
    }
    return kq_zov_thunk<source, F, checked, line, out, failure>();
}

// Row of operation F under name: the generic thunk (checked arguments,
// written-back outputs, the failure value of a refused call) and the
// declaration words of the operation's own types.
template <const char *source, auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_storage_row(const char *name)
{
    kq_tzovbinding row = kq_zov_bind(name, kq_storage_thunk<source, F, checked, out, failure, line>);
    row.words = kq_tstoragesignature<F, checked, out>::words.data();
    row.nbword = static_cast<int>(kq_tstoragesignature<F, checked, out>::words.size());
    return row;
}

// Operation F declared nothing where its own result means nothing to a
// script: the thunk gives 0.
template <auto F> struct kq_tstoragenothing;
template <typename R, typename... A, R (*F)(A...)> struct kq_tstoragenothing<F> {
    static void call(A... a) { F(a...); }
};
template <auto F> constexpr auto kq_storage_nothing = kq_tstoragenothing<F>::call;

#endif
