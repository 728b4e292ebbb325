#include "kq_thread_bind.h"

#include "kq_thread.h"
#include "kq_zov.h"

namespace {

constexpr char kq_thread_scriptsource[] = "sources/bindings/kq_thread_bind";

template <auto F> constexpr auto kq_gthread = kq_zov_thunk<kq_thread_scriptsource, F>;

const kq_tzovbinding kq_thread_binding[] = {
    kq_zov_bind("kq_thread_ginstall", kq_thread_ginstall),
    kq_zov_bind("kq_thread_install", kq_gthread<kq_thread_install>),
    kq_zov_bind("kq_thread_uninstall", kq_gthread<kq_thread_uninstall>),
    kq_zov_bind("kq_thread_getinstallcount", kq_gthread<kq_thread_getinstallcount>),
    kq_zov_bind("kq_thread_getnbcore", kq_gthread<kq_thread_getnbcore>),
    kq_zov_bind("kq_thread_autocreate", kq_gthread<kq_thread_autocreate>),
    kq_zov_bind("kq_thread_create", kq_gthread<kq_thread_create>),
    kq_zov_bind("kq_thread_release", kq_gthread<kq_thread_release>),
    kq_zov_bind("kq_thread_releaseall", kq_gthread<kq_thread_releaseall>),
    kq_zov_bind("kq_thread_getstate", kq_gthread<kq_thread_getstate>),
    kq_zov_bind("kq_thread_getwaiting", kq_gthread<kq_thread_getwaiting>),
    kq_zov_bind("kq_thread_switch", kq_gthread<kq_thread_switch>),
    kq_zov_bind("kq_thread_lock", kq_gthread<kq_thread_lock>),
    kq_zov_bind("kq_thread_unlock", kq_gthread<kq_thread_unlock>),
    kq_zov_bind("kq_thread_sethandle", kq_gthread<kq_thread_sethandle>),
    kq_zov_bind("kq_thread_getindex", kq_gthread<kq_thread_getindex>),
    kq_zov_bind("kq_thread_getintreturn", kq_gthread<kq_thread_getintreturn>),
    kq_zov_bind("kq_thread_setintreturn", kq_gthread<kq_thread_setintreturn>),
    kq_zov_bind("kq_thread_setfloatreturn", kq_gthread<kq_thread_setfloatreturn>),
    kq_zov_bind("kq_thread_setvoidreturn", kq_gthread<kq_thread_setvoidreturn>),
    kq_zov_bind("kq_thread_getintparameter", kq_gthread<kq_thread_getintparameter>),
    kq_zov_bind("kq_thread_setintparameter", kq_gthread<kq_thread_setintparameter>),
    kq_zov_bind("kq_thread_setfloatparameter", kq_gthread<kq_thread_setfloatparameter>),
    kq_zov_bind("kq_thread_setlongparameter", kq_gthread<kq_thread_setlongparameter>),
    kq_zov_bind("kq_thread_setvoidparameter", kq_gthread<kq_thread_setvoidparameter>),
    kq_zov_bind("kq_thread_gethandle", kq_gthread<kq_thread_gethandle>),
    kq_zov_bind("kq_thread_getvoidreturn", kq_gthread<kq_thread_getvoidreturn>),
    kq_zov_bind("kq_thread_getvoidparameter", kq_gthread<kq_thread_getvoidparameter>),
    kq_zov_bind("kq_thread_getfloatreturn", kq_gthread<kq_thread_getfloatreturn>),
    kq_zov_bind("kq_thread_getfloatparameter", kq_gthread<kq_thread_getfloatparameter>),
    kq_zov_bind("kq_thread_getlongparameter", kq_gthread<kq_thread_getlongparameter>),
};
constexpr int kq_thread_nbbinding = static_cast<int>(sizeof kq_thread_binding / sizeof kq_thread_binding[0]);
static_assert(kq_thread_nbbinding == 31);

} // namespace

int kq_thread_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_thread", kq_thread_binding, kq_thread_nbbinding);
}

const kq_tzovbinding *kq_thread_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_thread_nbbinding;
    return kq_thread_binding;
}
