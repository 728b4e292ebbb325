#include "kq_scratchbuffer_bind.h"

#include "kq_scratchbuffer.h"
#include "kq_zov.h"

namespace {

constexpr char kq_scratchbuffer_scriptsource[] = "sources/bindings/kq_scratchbuffer_bind";

template <auto F> constexpr auto kq_gscratchbuffer = kq_zov_thunk<kq_scratchbuffer_scriptsource, F>;

const kq_tzovbinding kq_scratchbuffer_binding[] = {
    kq_zov_bind("kq_scratchbuffer_alloc", kq_gscratchbuffer<kq_scratchbuffer_alloc>),
    kq_zov_bind("kq_scratchbuffer_clearalloc", kq_gscratchbuffer<kq_scratchbuffer_clearalloc>),
    kq_zov_bind("kq_scratchbuffer_ginstall", kq_scratchbuffer_ginstall),
    kq_zov_bind("kq_scratchbuffer_install", kq_gscratchbuffer<kq_scratchbuffer_install>),
    kq_zov_bind("kq_scratchbuffer_uninstall", kq_gscratchbuffer<kq_scratchbuffer_uninstall>),
    kq_zov_bind("kq_scratchbuffer_dealloc", kq_gscratchbuffer<kq_scratchbuffer_dealloc>),
    kq_zov_bind("kq_scratchbuffer_purge", kq_gscratchbuffer<kq_scratchbuffer_purge>),
};
constexpr int kq_scratchbuffer_nbbinding =
    static_cast<int>(sizeof kq_scratchbuffer_binding / sizeof kq_scratchbuffer_binding[0]);

} // namespace

int kq_scratchbuffer_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_scratchbuffer", kq_scratchbuffer_binding,
                               kq_scratchbuffer_nbbinding);
}

const kq_tzovbinding *kq_scratchbuffer_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_scratchbuffer_nbbinding;
    return kq_scratchbuffer_binding;
}
