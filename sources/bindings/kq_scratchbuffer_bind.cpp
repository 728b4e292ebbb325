/*
 * Exposes the scratch buffer operations to scripts. Each operation gets a thunk and a declaration
 * taken from its signature, and the rows sit in one constant table. The import callback hands that
 * table and the packed script header to kq_bind_import, and is itself a row of the table. The
 * getter gives the same table to C++ callers.
 */
#include "kq_scratchbuffer_bind.h"

#include <cstdint>

#include "kq_scratchbuffer.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// A named array with static storage, because a string literal cannot be a template argument of the
// thunks.
constexpr char kq_scratchbuffer_scriptsource[] = "sources/bindings/kq_scratchbuffer_bind";

template <auto F> constexpr auto kq_gscratchbuffer = kq_zov_thunk<kq_scratchbuffer_scriptsource, F>;

// A row: the thunk of F and its declaration.
template <auto F> constexpr kq_tzovbinding kq_gscratchbufferrow(const char *name)
{
    return kq_zov_bindsigned<F, 0>(name, kq_gscratchbuffer<F>);
}

constexpr const char *kq_scratchbuffer_ginstallwords[] = {"int"};

const kq_tzovbinding kq_scratchbuffer_binding[] = {
    kq_gscratchbufferrow<kq_scratchbuffer_alloc>("kq_scratchbuffer_alloc"),
    kq_gscratchbufferrow<kq_scratchbuffer_clearalloc>("kq_scratchbuffer_clearalloc"),
    kq_zov_bindwords("kq_scratchbuffer_ginstall", kq_scratchbuffer_ginstall, kq_scratchbuffer_ginstallwords),
    kq_gscratchbufferrow<kq_scratchbuffer_install>("kq_scratchbuffer_install"),
    kq_gscratchbufferrow<kq_scratchbuffer_uninstall>("kq_scratchbuffer_uninstall"),
    kq_gscratchbufferrow<kq_scratchbuffer_dealloc>("kq_scratchbuffer_dealloc"),
    kq_gscratchbufferrow<kq_scratchbuffer_purge>("kq_scratchbuffer_purge"),
};
constexpr int kq_scratchbuffer_nbbinding =
    static_cast<int>(sizeof kq_scratchbuffer_binding / sizeof kq_scratchbuffer_binding[0]);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_scratchbuffer_zhz[] __attribute__((weak));
// Weak, so the program still links when no generated header is present; both symbols then have a
// null address. That is why the import passes the size by address and does not read it here.
extern const int kq_scratchbuffer_zhzsize __attribute__((weak));

int kq_scratchbuffer_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_scratchbuffer", kq_scratchbuffer_binding, kq_scratchbuffer_nbbinding,
                          kq_scratchbuffer_zhz, &kq_scratchbuffer_zhzsize);
}

const kq_tzovbinding *kq_scratchbuffer_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_scratchbuffer_nbbinding;
    return kq_scratchbuffer_binding;
}
