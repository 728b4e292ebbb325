#include "kq_dsp_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_dsp.h"

namespace {

constexpr char kq_dsp_sourcename[] = "sources/bindings/kq_dsp_bind";

// Straight through, without checks; the wide checksums write their running
// words back.
template <auto F, unsigned out = 0> kq_tzovbinding kq_gdsp(const char *name)
{
    return kq_bind_row<kq_dsp_sourcename, F, 0, out>(name);
}

constexpr unsigned kq_gdsp_words2 = 0x03;
constexpr unsigned kq_gdsp_words4 = 0x0f;
constexpr unsigned kq_gdsp_words8 = 0xff;
constexpr const char *kq_dsp_ginstallwords[] = {"int"};

} // namespace

extern const uint8_t kq_dsp_zhz[] __attribute__((weak));
extern const int kq_dsp_zhzsize __attribute__((weak));

const kq_tzovbinding kq_dsp_binding[] = {
    kq_zov_bindwords("kq_dsp_ginstall", kq_dsp_ginstall, kq_dsp_ginstallwords),
    kq_gdsp<kq_dsp_fill>("kq_dsp_fill"),
    kq_gdsp<kq_dsp_fill64>("kq_dsp_fill64"),
    kq_gdsp<kq_dsp_cmp>("kq_dsp_cmp"),
    kq_gdsp<kq_dsp_move>("kq_dsp_move"),
    kq_gdsp<kq_dsp_move8>("kq_dsp_move8"),
    kq_gdsp<kq_dsp_move16>("kq_dsp_move16"),
    kq_gdsp<kq_dsp_move32>("kq_dsp_move32"),
    kq_gdsp<kq_dsp_move64>("kq_dsp_move64"),
    kq_gdsp<kq_dsp_getcrc>("kq_dsp_getcrc"),
    kq_gdsp<kq_dsp_getcrc64, kq_gdsp_words2>("kq_dsp_getcrc64"),
    kq_gdsp<kq_dsp_getcrc128, kq_gdsp_words4>("kq_dsp_getcrc128"),
    kq_gdsp<kq_dsp_getcrc256, kq_gdsp_words8>("kq_dsp_getcrc256"),
    kq_gdsp<kq_dsp_flush8to16>("kq_dsp_flush8to16"),
    kq_gdsp<kq_dsp_flush16to8>("kq_dsp_flush16to8"),
    kq_gdsp<kq_dsp_flush16to15>("kq_dsp_flush16to15"),
    kq_gdsp<kq_dsp_flush16to24>("kq_dsp_flush16to24"),
    kq_gdsp<kq_dsp_flush16to32>("kq_dsp_flush16to32"),
    kq_gdsp<kq_dsp_flushblur16>("kq_dsp_flushblur16"),
    kq_gdsp<kq_dsp_boxzoom16>("kq_dsp_boxzoom16"),
    kq_gdsp<kq_dsp_invert16>("kq_dsp_invert16"),
    kq_gdsp<kq_dsp_boxzoominvert16>("kq_dsp_boxzoominvert16"),
    kq_gdsp<kq_dsp_bilinearzoomx16>("kq_dsp_bilinearzoomx16"),
    kq_gdsp<kq_dsp_bilinearzoomy16>("kq_dsp_bilinearzoomy16"),
    kq_gdsp<kq_dsp_bilinearzoom16>("kq_dsp_bilinearzoom16"),
    kq_gdsp<kq_dsp_bilinearzoomx12>("kq_dsp_bilinearzoomx12"),
    kq_gdsp<kq_dsp_bilinearzoomy12>("kq_dsp_bilinearzoomy12"),
    kq_gdsp<kq_dsp_bilinearzoom12>("kq_dsp_bilinearzoom12"),
};
constexpr int kq_dsp_nbbinding = static_cast<int>(sizeof kq_dsp_binding / sizeof kq_dsp_binding[0]);
static_assert(kq_dsp_nbbinding == 28);

int kq_dsp_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_dsp", kq_dsp_binding, kq_dsp_nbbinding, kq_dsp_zhz, &kq_dsp_zhzsize);
}

const kq_tzovbinding *kq_dsp_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_dsp_nbbinding;
    return kq_dsp_binding;
}
