/*
 * Gives scripts access to the thread operations: creation and release, state, locking, and the
 * parameters and return values of a thread. A constant table pairs each script name with a thunk
 * made at compile time and a matching declaration. The import callback offers that table to the
 * script engine, and the accessor lets C++ code read it directly.
 */
#include "kq_thread_bind.h"

#include <cstdint>

#include "kq_thread.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// The thunks take this array as a template argument, which requires static storage.
constexpr char kq_thread_scriptsource[] = "sources/bindings/kq_thread_bind";

// Mask and line are left to the defaults of kq_zov_thunk, so rows here carry no __LINE__.
template <auto F> constexpr auto kq_gthread = kq_zov_thunk<kq_thread_scriptsource, F>;

// A row: the thunk of F and its declaration.
template <auto F> constexpr kq_tzovbinding kq_gthreadrow(const char *name)
{
    // The declaration is built with mask 0: no argument is marked as checked.
    return kq_zov_bindsigned<F, 0>(name, kq_gthread<F>);
}

// Written by hand because the install callback is bound as it is, with no thunk to take a
// signature from.
constexpr const char *kq_thread_ginstallwords[] = {"int"};

// The first row refers to kq_thread_ginstall, defined further down; its declaration in the header
// makes that possible.
const kq_tzovbinding kq_thread_binding[] = {
    kq_zov_bindwords("kq_thread_ginstall", kq_thread_ginstall, kq_thread_ginstallwords),
    kq_gthreadrow<kq_thread_install>("kq_thread_install"),
    kq_gthreadrow<kq_thread_uninstall>("kq_thread_uninstall"),
    kq_gthreadrow<kq_thread_getinstallcount>("kq_thread_getinstallcount"),
    kq_gthreadrow<kq_thread_getnbcore>("kq_thread_getnbcore"),
    kq_gthreadrow<kq_thread_autocreate>("kq_thread_autocreate"),
    kq_gthreadrow<kq_thread_create>("kq_thread_create"),
    kq_gthreadrow<kq_thread_release>("kq_thread_release"),
    kq_gthreadrow<kq_thread_releaseall>("kq_thread_releaseall"),
    kq_gthreadrow<kq_thread_getstate>("kq_thread_getstate"),
    kq_gthreadrow<kq_thread_getwaiting>("kq_thread_getwaiting"),
    kq_gthreadrow<kq_thread_switch>("kq_thread_switch"),
    kq_gthreadrow<kq_thread_lock>("kq_thread_lock"),
    kq_gthreadrow<kq_thread_unlock>("kq_thread_unlock"),
    kq_gthreadrow<kq_thread_sethandle>("kq_thread_sethandle"),
    kq_gthreadrow<kq_thread_getindex>("kq_thread_getindex"),
    kq_gthreadrow<kq_thread_getintreturn>("kq_thread_getintreturn"),
    kq_gthreadrow<kq_thread_setintreturn>("kq_thread_setintreturn"),
    kq_gthreadrow<kq_thread_setfloatreturn>("kq_thread_setfloatreturn"),
    kq_gthreadrow<kq_thread_setvoidreturn>("kq_thread_setvoidreturn"),
    kq_gthreadrow<kq_thread_getintparameter>("kq_thread_getintparameter"),
    kq_gthreadrow<kq_thread_setintparameter>("kq_thread_setintparameter"),
    kq_gthreadrow<kq_thread_setfloatparameter>("kq_thread_setfloatparameter"),
    kq_gthreadrow<kq_thread_setlongparameter>("kq_thread_setlongparameter"),
    kq_gthreadrow<kq_thread_setvoidparameter>("kq_thread_setvoidparameter"),
    kq_gthreadrow<kq_thread_gethandle>("kq_thread_gethandle"),
    kq_gthreadrow<kq_thread_getvoidreturn>("kq_thread_getvoidreturn"),
    kq_gthreadrow<kq_thread_getvoidparameter>("kq_thread_getvoidparameter"),
    kq_gthreadrow<kq_thread_getfloatreturn>("kq_thread_getfloatreturn"),
    kq_gthreadrow<kq_thread_getfloatparameter>("kq_thread_getfloatparameter"),
    kq_gthreadrow<kq_thread_getlongparameter>("kq_thread_getlongparameter"),
};
constexpr int kq_thread_nbbinding = static_cast<int>(sizeof kq_thread_binding / sizeof kq_thread_binding[0]);
// Keeps the row count deliberate: any change to the table has to be repeated here.
static_assert(kq_thread_nbbinding == 31);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_thread_zhz[] __attribute__((weak));
// These may be left undefined at link time, in which case their addresses are null.
extern const int kq_thread_zhzsize __attribute__((weak));

int kq_thread_ginstall()
{
    // Hands over the size's address, leaving the value unread, since the symbol may be undefined.
    return kq_bind_import("tolvenarkq.kq_thread", kq_thread_binding, kq_thread_nbbinding, kq_thread_zhz,
                          &kq_thread_zhzsize);
}

const kq_tzovbinding *kq_thread_getbinding(int *count)
{
    // Callers may pass null when they don't need the count.
    if (count != nullptr)
        *count = kq_thread_nbbinding;
    return kq_thread_binding;
}
