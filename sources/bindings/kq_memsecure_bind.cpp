/*
 * Lets scripts allocate, resize and free blocks and manage pools through kq_memsecure. The debug
 * entry points want a source name and a line that a script does not give, so small wrappers add
 * this file's own. A template turns each function into a thunk, a table pairs the thunks with
 * their script names, and kq_memsecure_ginstall hands that table to the import together with the
 * packed header.
 */
#include "kq_memsecure_bind.h"

#include <cstdint>

#include "kq_memsecure.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

int kq_gmemsecure_insertpool()
{
    // __LINE__ is fixed where it stands, so a pool inserted by a script is recorded under this one
    // line, whichever script asked for it.
    return kq_memsecure_insertpooldebug(__FILE__, __LINE__);
}

int kq_gmemsecure_deletepool()
{
    kq_memsecure_deletepooldebug(__FILE__, __LINE__);
    return 0;
}

int kq_gmemsecure_setcurrentpool(int index)
{
    kq_memsecure_setcurrentpool(index);
    return 0;
}

void *kq_gmemsecure_alloc(int size)
{
    return kq_memsecure_allocdebug(static_cast<unsigned>(size), __FILE__, __LINE__);
}

void *kq_gmemsecure_clearalloc(int size)
{
    return kq_memsecure_clearallocdebug(size, __FILE__, __LINE__);
}

void *kq_gmemsecure_realloc(void *p, int size)
{
    return kq_memsecure_reallocdebug(p, static_cast<unsigned>(size), __FILE__, __LINE__);
}

void *kq_gmemsecure_copyalloc(void *source, int size)
{
    return kq_memsecure_copyallocdebug(source, size, __FILE__, __LINE__);
}

int kq_gmemsecure_dealloc(void *p)
{
    kq_memsecure_deallocdebug(p, __FILE__, __LINE__);
    return 0;
}

// A named array, because a string literal cannot be a template argument and the thunks take their
// source name as one.
constexpr char kq_memsecure_scriptsource[] = "sources/bindings/kq_memsecure_bind";

template <auto F> constexpr auto kq_gmemsecure = kq_zov_thunk<kq_memsecure_scriptsource, F>;

// A row: the thunk of F and its declaration.
template <auto F> constexpr kq_tzovbinding kq_gmemsecurerow(const char *name)
{
    return kq_zov_bindsigned<F, 0>(name, kq_gmemsecure<F>);
}

constexpr const char *kq_memsecure_ginstallwords[] = {"int"};

const kq_tzovbinding kq_memsecure_binding[] = {
    kq_gmemsecurerow<kq_gmemsecure_alloc>("kq_memsecure_alloc"),
    kq_gmemsecurerow<kq_gmemsecure_clearalloc>("kq_memsecure_clearalloc"),
    kq_gmemsecurerow<kq_gmemsecure_realloc>("kq_memsecure_realloc"),
    kq_gmemsecurerow<kq_gmemsecure_copyalloc>("kq_memsecure_copyalloc"),
    kq_zov_bindwords("kq_memsecure_ginstall", kq_memsecure_ginstall, kq_memsecure_ginstallwords),
    kq_gmemsecurerow<kq_gmemsecure_insertpool>("kq_memsecure_insertpool"),
    kq_gmemsecurerow<kq_gmemsecure_deletepool>("kq_memsecure_deletepool"),
    kq_gmemsecurerow<kq_memsecure_getnbpool>("kq_memsecure_getnbpool"),
    kq_gmemsecurerow<kq_memsecure_getcurrentpool>("kq_memsecure_getcurrentpool"),
    kq_gmemsecurerow<kq_gmemsecure_setcurrentpool>("kq_memsecure_setcurrentpool"),
    kq_gmemsecurerow<kq_gmemsecure_dealloc>("kq_memsecure_dealloc"),
};
constexpr int kq_memsecure_nbbinding =
    static_cast<int>(sizeof kq_memsecure_binding / sizeof kq_memsecure_binding[0]);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_memsecure_zhz[] __attribute__((weak));
// Weak, so the program still links without the generated data and both addresses are then null.
// This is why the import gets the address of the size: reading the value here would go through
// that null.
extern const int kq_memsecure_zhzsize __attribute__((weak));

int kq_memsecure_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_memsecure", kq_memsecure_binding, kq_memsecure_nbbinding, kq_memsecure_zhz,
                          &kq_memsecure_zhzsize);
}

const kq_tzovbinding *kq_memsecure_getbinding(int *count)
{
    // The count is optional: pass null when only the table is wanted.
    if (count != nullptr)
        *count = kq_memsecure_nbbinding;
    return kq_memsecure_binding;
}
