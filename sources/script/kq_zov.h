#ifndef KQ_ZOV_H
#define KQ_ZOV_H

// The script language as the bindings meet it: the line tokenizer and line
// readers (kq_zovline.h), the argument accessors every native thunk reads its
// arguments with (kq_zovarg.h), the error report of thunks, the import
// protocol of module bindings and the generic thunk template.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kq_plugin.h"
#include "kq_zovarg.h"
#include "kq_zovline.h"

struct kq_tzov;

// ---- script state ----

// 1 while a script class runs (the accessors then address its operands).
int kq_zov_isrunning();

// ---- errors and breaks ----

// Reports an invalid script call (a bad handle given to a thunk) in five
// console lines and asks for a break before the next instruction. The thunk
// then returns its failure value without calling the operation.
void kq_zov_error(const char *file, int line);
int kq_zov_setbreakpoint();
// 0 running, 1 break requested before the next instruction.
int kq_zov_getdebugstate();
int kq_zov_setdebugstate(int state);
// Copies the running class's name into name and its script line into *line;
// outside a script nothing is written. Null outputs are skipped.
int kq_zov_getcurrentclass(char *name, void *unused1, void *unused2, int *line);

// ---- native functions and the import protocol ----

typedef int (*kq_tzovintfunction)();
typedef float (*kq_tzovfloatfunction)();
typedef long (*kq_tzovlongfunction)();
typedef void *(*kq_tzovvoidfunction)();

// Result types of native functions.
constexpr int kq_zov_resultint = 0;
constexpr int kq_zov_resultfloat = 1;
constexpr int kq_zov_resultlong = 2;
constexpr int kq_zov_resultvoid = 3;

// Bind a native function to the call sites of cls named name (any case): 0
// when a site was bound, else -1. A null class inserts the function as a
// plugin callback under name instead (append 0) and returns -1.
int kq_zov_registerintfunction(kq_tzov *cls, const char *name, kq_tzovintfunction function);
int kq_zov_registerfloatfunction(kq_tzov *cls, const char *name, kq_tzovfloatfunction function);
int kq_zov_registerlongfunction(kq_tzov *cls, const char *name, kq_tzovlongfunction function);
int kq_zov_registervoidfunction(kq_tzov *cls, const char *name, kq_tzovvoidfunction function);

// One row of a module's binding table: the table drives the registration
// (and the script header), so the two cannot disagree.
struct kq_tzovbinding {
    const char *name;
    int result;
    kq_tpluginfunction function;
};
inline kq_tzovbinding kq_zov_bind(const char *name, kq_tzovintfunction f)
{
    return {name, kq_zov_resultint, reinterpret_cast<kq_tpluginfunction>(f)};
}
inline kq_tzovbinding kq_zov_bind(const char *name, kq_tzovfloatfunction f)
{
    return {name, kq_zov_resultfloat, reinterpret_cast<kq_tpluginfunction>(f)};
}
inline kq_tzovbinding kq_zov_bind(const char *name, kq_tzovlongfunction f)
{
    return {name, kq_zov_resultlong, reinterpret_cast<kq_tpluginfunction>(f)};
}
inline kq_tzovbinding kq_zov_bind(const char *name, kq_tzovvoidfunction f)
{
    return {name, kq_zov_resultvoid, reinterpret_cast<kq_tpluginfunction>(f)};
}

// The callback every module binding registers under.
constexpr const char *kq_zov_importcbname = "kq_zov_importcb";
// The import callback of a module whose script class is moduleclass
// ("tolvenarkq.kq_str"): reads slot 0 (class), 1 (imported name), 2 (phase).
// Answers 0 unless slot 1 names moduleclass, "tolvenarkq" or "all" in any
// case; phase 1 registers every row of the table; returns 1 on a match.
int kq_zov_importmodule(const char *moduleclass, const kq_tzovbinding *table, int count);
// Registers one row (with a null class: inserts it as a plugin callback).
int kq_zov_registerbinding(kq_tzov *cls, const kq_tzovbinding *row);

// ---- generic thunks ----

// One script argument of a thunk, fetched by the operation's parameter type.
// A checked pointer (its bit set in the thunk's mask) must not be null; a
// const char * without its bit is a string by value, copied into a buffer
// of the thunk's own; other pointers pass as they are.
template <typename T, typename = void> struct kq_tzovarg;

template <> struct kq_tzovarg<int> {
    int value = 0;
    bool get(int i, bool) { return kq_zov_getargumentint(i, &value), true; }
};
template <> struct kq_tzovarg<long> {
    long value = 0;
    bool get(int i, bool) { return kq_zov_getargumentlong(i, &value), true; }
};
template <> struct kq_tzovarg<float> {
    float value = 0.0f;
    bool get(int i, bool) { return kq_zov_getargumentfloat(i, &value), true; }
};
template <typename P> struct kq_tzovarg<P, std::enable_if_t<std::is_pointer_v<P>>> {
    static constexpr bool text = std::is_same_v<P, const char *>;
    char buffer[text ? 512 : 1];
    P value = nullptr;
    bool get(int i, bool checked)
    {
        if (text && !checked) {
            buffer[0] = 0;
            kq_zov_getargumentstring(i, buffer);
            value = reinterpret_cast<P>(buffer);
            return true;
        }
        void *p = nullptr;
        kq_zov_getargumentvoid(i, &p);
        value = reinterpret_cast<P>(p);
        return !checked || p != nullptr;
    }
};

template <typename F> struct kq_tzovarity;
template <typename R, typename... A> struct kq_tzovarity<R (*)(A...)> {
    static constexpr size_t n = sizeof...(A);
    // Results as scripts see them: nothing gives 0, any pointer a void *.
    using result = std::conditional_t<std::is_void_v<R>, int, std::conditional_t<std::is_pointer_v<R>, void *, R>>;
};

template <const char *source, int line, auto F, unsigned checked, typename R, typename... A, size_t... I>
typename kq_tzovarity<R (*)(A...)>::result kq_zov_invoke(R (*)(A...), std::index_sequence<I...>)
{
    using result = typename kq_tzovarity<R (*)(A...)>::result;
    std::tuple<kq_tzovarg<A>...> args;
    bool ok = (std::get<I>(args).get(static_cast<int>(I), ((checked >> I) & 1u) != 0) & ... & true);
    if (!ok) {
        kq_zov_error(source, line);
        return result{};
    }
    if constexpr (std::is_void_v<R>) {
        F(std::get<I>(args).value...);
        return 0;
    } else if constexpr (std::is_pointer_v<R>) {
        return const_cast<void *>(reinterpret_cast<const void *>(F(std::get<I>(args).value...)));
    } else {
        return F(std::get<I>(args).value...);
    }
}

// The thunk of operation F: fetches its arguments by position, calls it and
// returns its result; bit i of checked marks argument i as a handle or
// reference that is reported (with source and line) and not passed on when
// null.
template <const char *source, auto F, unsigned checked = 0, int line = 0>
typename kq_tzovarity<decltype(F)>::result kq_zov_thunk()
{
    return kq_zov_invoke<source, line, F, checked>(F, std::make_index_sequence<kq_tzovarity<decltype(F)>::n>{});
}

#endif
