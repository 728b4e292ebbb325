#ifndef KQ_BINDROW_H
#define KQ_BINDROW_H

// What the module bindings share: a table row made from an operation and
// its generic thunk, the running script's file and line for the allocating
// thunks, and the import with the module's packed header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kq_mem.h"
#include "kq_zov.h"

// Whether a script's array at p holds count cells of size bytes, for the
// thunks that write (or read) that many values there: false when the
// script heap places p in a block with less room after it, or when the
// product is more than any block holds; an address the heap cannot place
// (host memory, the heap manager off) is the caller's word.
inline bool kq_bind_holds(const void *p, int64_t count, int64_t size)
{
    if (count <= 0 || size <= 0)
        return true;
    const int64_t room = kq_mem_getroom(p);
    if (room < 0)
        return true;
    const int64_t bytes = kq_mem_getcellbytes(count, size);
    return bytes >= 0 && bytes <= room;
}

// Operation F with argument P a script array that receives argument C
// cells of size bytes (times argument C2's value when C2 is not -1): an
// array that kq_bind_holds refuses is reported with the row's line and the
// call gives failure. Same parameters as F, so the row keeps its words.
template <const char *source, int line, auto F, int P, int C, int size, int C2, int failure> struct kq_tbindroom;
template <const char *source, int line, typename R, typename... A, R (*F)(A...), int P, int C, int size, int C2,
          int failure>
struct kq_tbindroom<source, line, F, P, C, size, C2, failure> {
    static R call(A... a)
    {
        const auto args = std::forward_as_tuple(a...);
        int64_t count = std::get<C>(args);
        if constexpr (C2 >= 0)
            count = std::get<C2>(args) > 0 ? count * std::get<C2>(args) : 0;
        if (!kq_bind_holds(std::get<P>(args), count, size)) {
            kq_zov_error(source, line);
            if constexpr (std::is_void_v<R>)
                return;
            else
                return static_cast<R>(failure);
        }
        return F(a...);
    }
};
template <const char *source, int line, auto F, int P, int C, int size = 1, int C2 = -1, int failure = 0>
constexpr auto kq_bind_room = kq_tbindroom<source, line, F, P, C, size, C2, failure>::call;

// Row of operation F under name: its thunk (checked handles, written-back
// outputs, the failure value of a refused call, the source line reported)
// and its declaration words.
template <const char *source, auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_bind_row(const char *name)
{
    return kq_zov_bindsigned<F, checked, out>(name, kq_zov_thunk<source, F, checked, line, out, failure>);
}

// A reference the operation reads only (const int *, const float *) takes
// the slot of its writable form: read, passed, written back unchanged.
template <typename T> struct kq_tbindunconstref {
    using type = T;
};
template <> struct kq_tbindunconstref<const int *> {
    using type = int *;
};
template <> struct kq_tbindunconstref<const float *> {
    using type = float *;
};
template <typename T> using kq_tbindunconst = typename kq_tbindunconstref<T>::type;

// Output-only references. kq_zov_thunk reads every written-back output
// before the call; an operation that only writes its reference (an angle
// or a point it computes) must not see the script's old value: its bit in
// fresh as well as in out passes a local that starts at 0 and is written
// back after the call without being read first.
template <typename P> struct kq_tbindfresh : kq_tzovwritten<P> {
    bool get(int, bool) { return true; }
};
template <typename T, bool written, bool fresh>
using kq_tbindslot = std::conditional_t<fresh, kq_tbindfresh<kq_tbindunconst<T>>,
                                        kq_tzovslot<std::conditional_t<written, kq_tbindunconst<T>, T>, written>>;

template <const char *source, int line, auto F, unsigned checked, unsigned out, unsigned fresh, int failure,
          typename R, typename... A, size_t... I>
typename kq_tzovarity<R (*)(A...)>::result kq_bind_invoke(R (*)(A...), std::index_sequence<I...>)
{
    using result = typename kq_tzovarity<R (*)(A...)>::result;
    std::tuple<kq_tbindslot<A, ((out >> I) & 1u) != 0, ((out & fresh) >> I & 1u) != 0>...> args;
    // In order, and none past a tested handle that is null.
    bool ok = (std::get<I>(args).get(static_cast<int>(I), ((checked >> I) & 1u) != 0) && ... && true);
    if (!ok) {
        kq_zov_error(source, line);
        return kq_zov_failurevalue<result>(failure);
    }
    return kq_zov_callput<F, R, A...>(args, std::index_sequence<I...>{});
}

// The thunk of kq_zov_thunk with output-only references (bits of fresh)
// and reading that stops at the first null tested handle.
template <const char *source, auto F, unsigned checked = 0, int line = 0, unsigned out = 0, unsigned fresh = 0,
          int failure = 0>
typename kq_tzovarity<decltype(F)>::result kq_bind_thunk()
{
    return kq_bind_invoke<source, line, F, checked, out, fresh, failure>(
        F, std::make_index_sequence<kq_tzovarity<decltype(F)>::n>{});
}

// The declaration words of such a thunk: a read-only reference is a
// reference as the script sees it.
template <auto F, unsigned checked, unsigned out> struct kq_tbindsignature;
template <typename R, typename... A, R (*F)(A...), unsigned checked, unsigned out>
struct kq_tbindsignature<F, checked, out> {
    template <size_t... I> static constexpr auto make(std::index_sequence<I...>)
    {
        using result = typename kq_tzovarity<R (*)(A...)>::result;
        return std::array<const char *, sizeof...(A) + 1>{
            kq_zov_resultword<result>(),
            kq_zov_paramword<kq_tbindunconst<A>>(((checked >> I) & 1u) != 0, ((out >> I) & 1u) != 0)...};
    }
    static constexpr const auto &words =
        kq_tzovwordlist<kq_zov_wordvalues(make(std::make_index_sequence<sizeof...(A)>{}))>::words;
};

// Row of operation F with that thunk.
template <const char *source, auto F, unsigned checked = 0, unsigned out = 0, unsigned fresh = 0, int failure = 0,
          int line = 0>
constexpr kq_tzovbinding kq_bind_outrow(const char *name)
{
    kq_tzovbinding row = kq_zov_bind(name, kq_bind_thunk<source, F, checked, line, out, fresh, failure>);
    row.words = kq_tbindsignature<F, checked, out>::words.data();
    row.nbword = static_cast<int>(kq_tbindsignature<F, checked, out>::words.size());
    return row;
}

// Operation F registered with an int result where its own result means
// nothing to a script (a pointer handed back unchanged): it gives 0.
template <auto F> struct kq_tbindint;
template <typename R, typename... A, R (*F)(A...)> struct kq_tbindint<F> {
    static int call(A... a)
    {
        F(a...);
        return 0;
    }
};
template <auto F> constexpr auto kq_bind_int = kq_tbindint<F>::call;

// The running script class's name and ".zov", and its script line, as the
// allocating thunks record them; outside a script ".zov" and 0.
struct kq_tbindwhere {
    char file[kq_zov_stringcellsize + 8] = {};
    int line = 0;
    kq_tbindwhere()
    {
        kq_zov_getcurrentclass(file, nullptr, nullptr, &line);
        std::strcat(file, ".zov");
    }
};

// One script constant of a module's header; text is the value as the
// header writes it ("0x10"), null for the value in decimal.
struct kq_tbindconstant {
    const char *name;
    int value;
    const char *text = nullptr;
};

// A module's script header as its documentation writes it, where the words
// of the C++ types are not the script's (names of parameters, strings that
// are buffers, handles by their type names): the handle types in order, the
// class and its record type (null for none), and one declaration per script
// function in the compiler's form "result,name,type,name,..." ("nothing" for
// no result or no parameters), the table's rows in their order among them.
// Declarations without a row have no native function behind them.
struct kq_tbindheader {
    const char *const *types;
    int nbtype;
    const char *classname;
    const char *classtype;
    const char *const *declarations;
    int nbdeclaration;
};

template <size_t T, size_t D>
constexpr kq_tbindheader kq_bind_header(const char *const (&types)[T], const char *classname, const char *classtype,
                                        const char *const (&declarations)[D])
{
    return {types, static_cast<int>(T), classname, classtype, declarations, static_cast<int>(D)};
}

// The import callback of a module with its weakly linked packed header.
inline int kq_bind_import(const char *moduleclass, const kq_tzovbinding *table, int count, const uint8_t *zhz,
                          const int *zhzsize)
{
    const int size = zhzsize != nullptr ? *zhzsize : 0;
    return kq_zov_importmodule(moduleclass, table, count, zhz, size);
}

#endif
