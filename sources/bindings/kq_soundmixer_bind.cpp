#include "kq_soundmixer_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_soundmixer.h"

namespace {

constexpr char kq_soundmixer_sourcename[] = "sources/bindings/kq_soundmixer_bind";

template <auto F, unsigned out = 0> kq_tzovbinding kq_gsoundmixer(const char *name)
{
    return kq_bind_row<kq_soundmixer_sourcename, F, 0, out>(name);
}

// The mixer stays with the sound output that started it.
int kq_gsoundmixer_uninstall()
{
    return 0;
}

constexpr unsigned kq_gsoundmixer_state = 0x7e;

constexpr const char *kq_soundmixer_ginstallwords[] = {"nothing", "void"};

constexpr kq_tbindconstant kq_soundmixer_constants[] = {
    {"kq_soundmixervoice_flagenabled", kq_soundmixervoice_flagenabled},
    {"kq_soundmixervoice_flagplaying", kq_soundmixervoice_flagplaying},
    {"kq_soundmixervoice_flagpaused", kq_soundmixervoice_flagpaused},
    {"kq_soundmixervoice_flagloop", kq_soundmixervoice_flagloop},
    {"kq_soundmixervoice_flaglooped", kq_soundmixervoice_flaglooped},
};

} // namespace

extern const uint8_t kq_soundmixer_zhz[] __attribute__((weak));
extern const int kq_soundmixer_zhzsize __attribute__((weak));

const kq_tzovbinding kq_soundmixer_binding[] = {
    kq_zov_bindwords("kq_soundmixer_ginstall", kq_soundmixer_ginstall, kq_soundmixer_ginstallwords),
    kq_gsoundmixer<kq_soundmixer_install>("kq_soundmixer_install"),
    kq_gsoundmixer<kq_gsoundmixer_uninstall>("kq_soundmixer_uninstall"),
    kq_gsoundmixer<kq_soundmixer_getvoicebuffersize>("kq_soundmixer_getvoicebuffersize"),
    kq_gsoundmixer<kq_soundmixer_setvoicebuffersize>("kq_soundmixer_setvoicebuffersize"),
    kq_gsoundmixer<kq_soundmixer_init>("kq_soundmixer_init"),
    kq_gsoundmixer<kq_soundmixer_reset>("kq_soundmixer_reset"),
    kq_gsoundmixer<kq_soundmixer_update>("kq_soundmixer_update"),
    kq_gsoundmixer<kq_soundmixer_updateestimation>("kq_soundmixer_updateestimation"),
    kq_gsoundmixer<kq_soundmixer_allocvoice>("kq_soundmixer_allocvoice"),
    kq_gsoundmixer<kq_soundmixer_freevoice>("kq_soundmixer_freevoice"),
    kq_gsoundmixer<kq_soundmixer_findfreevoice>("kq_soundmixer_findfreevoice"),
    kq_gsoundmixer<kq_soundmixer_playvoice>("kq_soundmixer_playvoice"),
    kq_gsoundmixer<kq_soundmixer_stopvoice>("kq_soundmixer_stopvoice"),
    kq_gsoundmixer<kq_soundmixer_getvoicestate, kq_gsoundmixer_state>("kq_soundmixer_getvoicestate"),
    kq_gsoundmixer<kq_soundmixer_changevoicestate>("kq_soundmixer_changevoicestate"),
    kq_gsoundmixer<kq_soundmixer_pausevoice>("kq_soundmixer_pausevoice"),
    kq_gsoundmixer<kq_soundmixer_resumevoice>("kq_soundmixer_resumevoice"),
};
constexpr int kq_soundmixer_nbbinding =
    static_cast<int>(sizeof kq_soundmixer_binding / sizeof kq_soundmixer_binding[0]);
static_assert(kq_soundmixer_nbbinding == 18);

int kq_soundmixer_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_soundmixer", kq_soundmixer_binding, kq_soundmixer_nbbinding,
                          kq_soundmixer_zhz, &kq_soundmixer_zhzsize);
}

const kq_tzovbinding *kq_soundmixer_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_soundmixer_nbbinding;
    return kq_soundmixer_binding;
}

const kq_tbindconstant *kq_soundmixer_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_soundmixer_constants / sizeof kq_soundmixer_constants[0]);
    return kq_soundmixer_constants;
}
