#ifndef KQ_BINDROW_H
#define KQ_BINDROW_H

// What the module bindings share: a table row made from an operation and
// its generic thunk, the running script's file and line for the allocating
// thunks, and the import with the module's packed header.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kq_zov.h"

// Row of operation F under name: its thunk (checked handles, written-back
// outputs, the failure value of a refused call, the source line reported)
// and its declaration words.
template <const char *source, auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
kq_tzovbinding kq_bind_row(const char *name)
{
    return kq_zov_bindsigned<F, checked, out>(name, kq_zov_thunk<source, F, checked, line, out, failure>);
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
