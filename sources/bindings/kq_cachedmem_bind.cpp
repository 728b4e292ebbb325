/*
 * Exposes the cached memory functions to scripts through one constant table of name and function
 * pairs. Most rows go through a thunk instantiated for their function, which carries the source
 * name and the argument check setting. The installer hands the table to the import call, while the
 * getter lends out the same table.
 */
#include "kq_cachedmem_bind.h"

#include "kq_cachedmem.h"
#include "kq_zov.h"

namespace {

// A named array because a string literal cannot itself be a template argument.
constexpr char kq_cachedmem_scriptsource[] = "sources/bindings/kq_cachedmem_bind";

// The block in argument 0 is checked, except by the owner pair.
template <auto F, unsigned checked = 1u>
constexpr auto kq_gcachedmem = kq_zov_thunk<kq_cachedmem_scriptsource, F, checked, __LINE__>;

// Discards whatever the addref call may return, so the bound operation itself always returns 0.
int kq_gcachedmem_addrefop(kq_tcachedmem *block)
{
    kq_cachedmem_addref(block);
    return 0;
}

const kq_tzovbinding kq_cachedmem_binding[] = {
    kq_zov_bind("kq_cachedmem_getparentclass", kq_gcachedmem<kq_cachedmem_getparentclass, 0u>),
    kq_zov_bind("kq_cachedmem_new", kq_gcachedmem<kq_cachedmem_new, 0u>),
    kq_zov_bind("kq_cachedmem_mappointer", kq_gcachedmem<kq_cachedmem_mappointer>),
    kq_zov_bind("kq_cachedmem_ginstall", kq_cachedmem_ginstall),
    kq_zov_bind("kq_cachedmem_setparentclass", kq_gcachedmem<kq_cachedmem_setparentclass, 0u>),
    kq_zov_bind("kq_cachedmem_free", kq_gcachedmem<kq_cachedmem_free>),
    kq_zov_bind("kq_cachedmem_addref", kq_gcachedmem<kq_gcachedmem_addrefop>),
    kq_zov_bind("kq_cachedmem_getref", kq_gcachedmem<kq_cachedmem_getref>),
    kq_zov_bind("kq_cachedmem_unmappointer", kq_gcachedmem<kq_cachedmem_unmappointer>),
    kq_zov_bind("kq_cachedmem_getsize", kq_gcachedmem<kq_cachedmem_getsize>),
};
constexpr int kq_cachedmem_nbbinding = static_cast<int>(sizeof kq_cachedmem_binding / sizeof kq_cachedmem_binding[0]);
// Adding or dropping a row breaks the build until this number is changed too.
static_assert(kq_cachedmem_nbbinding == 10);

} // namespace

int kq_cachedmem_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_cachedmem", kq_cachedmem_binding, kq_cachedmem_nbbinding);
}

const kq_tzovbinding *kq_cachedmem_getbinding(int *count)
{
    // A null count is allowed; the table is static, so the caller must not free it.
    if (count != nullptr)
        *count = kq_cachedmem_nbbinding;
    return kq_cachedmem_binding;
}
