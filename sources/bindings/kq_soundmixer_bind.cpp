/*
 * Makes the software mixer callable from scripts by pairing script names with C++ operations in a
 * constant table. The row helper builds the entries, and the import callback passes the table and
 * the packed header to kq_bind_import, whose answer it returns. The getters hand out the same
 * table, the voice flags and the written header without going through an import. The mixer's own
 * state is not held here; the rows only lead to the operations that work on it.
 */
#include "kq_soundmixer_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_soundmixer.h"

namespace {

// A named array with static storage, because a string literal cannot itself be a template
// argument.
constexpr char kq_soundmixer_sourcename[] = "sources/bindings/kq_soundmixer_bind";

// The 0 passed on before out marks no argument as checked, so a row can vary only in its operation
// and its written-back arguments.
template <auto F, unsigned out = 0> constexpr kq_tzovbinding kq_gsoundmixer(const char *name)
{
    return kq_bind_row<kq_soundmixer_sourcename, F, 0, out>(name);
}

// The mixer stays with the sound output that started it.
int kq_gsoundmixer_uninstall()
{
    // A script's uninstall call ends here without reaching the mixer, so voices in use by the
    // sound output are left alone.
    return 0;
}

// Bit n stands for argument n. 0x7e is binary 1111110: bits 1 to 6 mark pos, estimatedpos, freq,
// vol, pan and flag as outputs, while bit 0 stays clear because voice is an input.
constexpr unsigned kq_gsoundmixer_state = 0x7e;

// Written by hand, since the C++ type of kq_soundmixer_ginstall, an int without parameters, would
// not give these words.
constexpr const char *kq_soundmixer_ginstallwords[] = {"nothing", "void"};

// Written in hexadecimal, as the header gives them.
constexpr kq_tbindconstant kq_soundmixer_constants[] = {
    {"kq_soundmixervoice_flagenabled", kq_soundmixervoice_flagenabled, "0x1"},
    {"kq_soundmixervoice_flagplaying", kq_soundmixervoice_flagplaying, "0x2"},
    {"kq_soundmixervoice_flagpaused", kq_soundmixervoice_flagpaused, "0x4"},
    {"kq_soundmixervoice_flagloop", kq_soundmixervoice_flagloop, "0x8"},
    {"kq_soundmixervoice_flaglooped", kq_soundmixervoice_flaglooped, "0x10"},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_soundmixer_type[] = {"kq_tzov", "kq_tsoundmixer"};
// Each line holds the result type, the name, then a type and a name per parameter, or a single
// nothing when there are none. The lines follow the order of the binding table; the static_assert
// below counts only that table, so a new function needs an entry in both.
constexpr const char *kq_soundmixer_declaration[] = {
    "nothing,kq_soundmixer_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_soundmixer_install,nothing",
    "nothing,kq_soundmixer_uninstall,nothing",
    "int,kq_soundmixer_getvoicebuffersize,nothing",
    "nothing,kq_soundmixer_setvoicebuffersize,int,size",
    "void,kq_soundmixer_init,int,nbchannel,int,soundbuffersize,int,soundbufferfreq",
    "nothing,kq_soundmixer_reset,nothing",
    "nothing,kq_soundmixer_update,nothing",
    "nothing,kq_soundmixer_updateestimation,nothing",
    "void,kq_soundmixer_allocvoice,int,voice,int,stereo,int,size",
    "nothing,kq_soundmixer_freevoice,int,voice",
    "int,kq_soundmixer_findfreevoice,nothing",
    "nothing,kq_soundmixer_playvoice,int,voice,int,pos,int,freq,int,vol,int,pan,int,flag",
    "nothing,kq_soundmixer_stopvoice,int,voice",
    "nothing,kq_soundmixer_getvoicestate,int,voice,rint,pos,rint,estimatedpos,rint,freq,rint,vol,rint,pan,rint,flag",
    "nothing,kq_soundmixer_changevoicestate,int,voice,int,pos,int,estimatedpos,int,freq,int,vol,int,pan,int,flag",
    "nothing,kq_soundmixer_pausevoice,int,voice",
    "nothing,kq_soundmixer_resumevoice,int,voice",
};
constexpr kq_tbindheader kq_soundmixer_header =
    kq_bind_header(kq_soundmixer_type, "kq_soundmixer", "kq_tsoundmixer", kq_soundmixer_declaration);

} // namespace

extern const uint8_t kq_soundmixer_zhz[] __attribute__((weak));
// A weak symbol without a definition has a null address, so this size must not be read before its
// address is tested.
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
// One ginstall row and 17 template rows; adding or removing a row stops the build until this
// number is changed too.
static_assert(kq_soundmixer_nbbinding == 18);

int kq_soundmixer_ginstall()
{
    // The size goes by address, not by value: reading it here would dereference null when the
    // packed header is not linked in.
    return kq_bind_import("tolvenarkq.kq_soundmixer", kq_soundmixer_binding, kq_soundmixer_nbbinding,
                          kq_soundmixer_zhz, &kq_soundmixer_zhzsize);
}

const kq_tzovbinding *kq_soundmixer_getbinding(int *count)
{
    // A caller that needs only the table may pass null for count. The table is static and is not
    // to be freed.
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

const kq_tbindheader *kq_soundmixer_getheader()
{
    return &kq_soundmixer_header;
}
