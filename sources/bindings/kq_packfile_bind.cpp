/*
 * Offers the pack file operations to scripts as a static table of six rows, each pairing a script
 * name with a wrapper around a C++ operation. Import requests reach kq_packfile_ginstall, which
 * hands the table, its length and the packed script header to kq_bind_import; a call to a script
 * function then goes through its row. The two getters show the table and the written-out header to
 * other code without importing anything.
 */
#include "kq_packfile_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_packfile.h"
#include "kq_storagebindrow.h"
#include "kq_zov.h"

namespace {

constexpr char kq_packfile_sourcename[] = "sources/bindings/kq_packfile_bind";

template <auto F, unsigned checked = 0, unsigned out = 0> constexpr kq_tzovbinding kq_gpackfile(const char *name)
{
    return kq_storage_row<kq_packfile_sourcename, F, checked, out, 0, __LINE__>(name);
}

// The stored name of getinfo is declared a plain pointer; it is the
// script's own buffer either way.
template <auto F, unsigned out, size_t N>
constexpr kq_tzovbinding kq_gpackfilewords(const char *name, const char *const (&words)[N])
{
    return kq_zov_bindwords(name, kq_zov_thunk<kq_packfile_sourcename, F, 0, 0, out>, words);
}

constexpr const char *kq_packfile_ginstallwords[] = {"int"};
// Result word first, then one per argument: filesrc, filename, crunch, crypttype and size.
constexpr const char *kq_packfile_getinfowords[] = {"nothing", "string", "void", "rint", "rint", "rint"};
// Bit n names argument n, counted from 0, so arguments 2, 3 and 4 give 0x4 + 0x8 + 0x10 = 0x1c.
constexpr unsigned kq_gpackfile_info = 0x1c;  // crunch, cipher type and size
constexpr unsigned kq_gpackfile_loaded = 0xc; // buffer and size

const kq_tzovbinding kq_packfile_binding[] = {
    kq_zov_bindwords("kq_packfile_ginstall", kq_packfile_ginstall, kq_packfile_ginstallwords),
    kq_gpackfilewords<kq_packfile_getinfo, kq_gpackfile_info>("kq_packfile_getinfo", kq_packfile_getinfowords),
    kq_gpackfile<kq_packfile_load, 0, kq_gpackfile_loaded>("kq_packfile_load"),
    kq_gpackfile<kq_packfile_save>("kq_packfile_save"),
    kq_gpackfile<kq_packfile_crunchfile>("kq_packfile_crunchfile"),
    kq_gpackfile<kq_packfile_decrunchfile>("kq_packfile_decrunchfile"),
};
constexpr int kq_packfile_nbbinding = static_cast<int>(sizeof kq_packfile_binding / sizeof kq_packfile_binding[0]);
// Counts the rows only. The declarations below repeat the same six functions and have to be
// changed along with the table.
static_assert(kq_packfile_nbbinding == 6);

// The script header as the module's documentation writes it.
constexpr const char *kq_packfile_type[] = {"kq_tzov", "kq_tpackfile"};
constexpr const char *kq_packfile_declaration[] = {
    "nothing,kq_packfile_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_packfile_getinfo,string,filesrc,void,filename,rint,crunch,rint,crypttype,rint,size",
    "nothing,kq_packfile_load,string,filesrc,string,filename,rvoid,bufferdst,rint,size,string,password",
    "nothing,kq_packfile_save,string,filetarget,string,filename,void,buffersrc,int,pack,int,size,string,password,int,crypttype",
    "nothing,kq_packfile_crunchfile,string,filedst,string,filesrc,int,pack,string,password,int,crypttype",
    "nothing,kq_packfile_decrunchfile,string,filedst,string,filesrc,string,password",
};
constexpr kq_tbindheader kq_packfile_header =
    kq_bind_header(kq_packfile_type, "kq_packfile", "kq_tpackfile", kq_packfile_declaration);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_packfile_zhz[] __attribute__((weak));
// A weak symbol without a definition has a null address, so the bindings link without the
// generated header; the size may be read only once that address is known not to be null.
extern const int kq_packfile_zhzsize __attribute__((weak));

int kq_packfile_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_packfile", kq_packfile_binding, kq_packfile_nbbinding, kq_packfile_zhz,
                          &kq_packfile_zhzsize);
}

const kq_tzovbinding *kq_packfile_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_packfile_nbbinding;
    return kq_packfile_binding;
}

const kq_tbindheader *kq_packfile_getheader()
{
    return &kq_packfile_header;
}
