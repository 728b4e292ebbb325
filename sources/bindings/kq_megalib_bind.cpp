/*
 * Offers the PNG, JPEG, zlib and tokamak functions to scripts through one table of rows, cut into
 * ranges so that a group can also be registered alone. The callbacks take their request from the
 * plugin callback's slots: the class in 0, the imported name in 1 and the phase in 2. A separate
 * callback unpacks the generated header by way of temporary memory files. A static initialiser
 * passes the six entry points to the picture library, and rows reach a class only when one of them
 * is called. Table order, range constants and declaration strings describe the same list, so they
 * have to change together.
 */
#include "kq_megalib_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_megalib.h"
#include "kq_packfile.h"
#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovheader.h"

namespace {

// A named array because a string literal cannot be a template argument, and kq_bind_row takes the
// source name as one.
constexpr char kq_megalib_sourcename[] = "kq_megalib_cpp";

// A row: bit i of checked refuses a null argument i, bit i of out writes it
// back. Every int function gives 0 to a script.
template <auto F, unsigned checked = 0, unsigned out = 0, int line = 0> constexpr kq_tzovbinding kq_gmegalib(const char *name)
{
    return kq_bind_row<kq_megalib_sourcename, F, checked, out, 0, line>(name);
}
template <auto F, unsigned checked = 0, unsigned out = 0, int line = 0>
constexpr kq_tzovbinding kq_gmegalibzero(const char *name)
{
    return kq_gmegalib<kq_bind_int<F>, checked, out, line>(name);
}

// The script form carries a third argument that the unpacking ignores.
int kq_gmegalib_zlibunpack(uint8_t **source, uint8_t **destination, int)
{
    // The row's out bits 0 and 1 hand both moved cursors back to the script, which can go on from
    // there; the count of bytes produced is dropped.
    kq_megalib_zlibunpack(source, destination);
    return 0;
}

// Bit 2 is 1 << 2 = 0x4, the size of kq_megalib_zlibpack; bits 0 and 1 together are 0x3, the
// source and destination of the unpacking. The declarations further down mark the same arguments
// as rint and rvoid.
constexpr unsigned kq_gmegalib_packedsize = 0x4; // argument 2
constexpr unsigned kq_gmegalib_cursors = 0x3;    // arguments 0 and 1
// kq_sys_getfiletmp is called with the buffer alone and no length, so this must hold the longest
// name it can write.
constexpr int kq_megalib_namesize = 512;         // a temporary file name

// The range constants below index this table by position, so a row has to stay inside its group.
// The save rows refuse a null argument 0, the bitmap, and pass their own __LINE__ so that each has
// a distinct line.
const kq_tzovbinding kq_megalib_binding[] = {
    kq_gmegalib<kq_megalib_install>("kq_megalib_install"),
    kq_gmegalib<kq_megalib_uninstall>("kq_megalib_uninstall"),
    // PNG group
    kq_gmegalib<kq_megalib_pnginstall>("kq_megalib_pnginstall"),
    kq_gmegalib<kq_megalib_pnguninstall>("kq_megalib_pnguninstall"),
    kq_gmegalib<kq_megalib_pngloadbitmap>("kq_megalib_pngloadbitmap"),
    kq_gmegalib<kq_megalib_pngloadchunckbitmap>("kq_megalib_pngloadchunckbitmap"),
    kq_gmegalibzero<kq_megalib_pngsavebitmap, 1, 0, __LINE__>("kq_megalib_pngsavebitmap"),
    kq_gmegalibzero<kq_megalib_pngsavechunckbitmap, 1, 0, __LINE__>("kq_megalib_pngsavechunckbitmap"),
    // JPEG group
    kq_gmegalib<kq_megalib_jpeginstall>("kq_megalib_jpeginstall"),
    kq_gmegalib<kq_megalib_jpeguninstall>("kq_megalib_jpeguninstall"),
    kq_gmegalib<kq_megalib_jpegloadbitmap>("kq_megalib_jpegloadbitmap"),
    kq_gmegalib<kq_megalib_jpegloadchunckbitmap>("kq_megalib_jpegloadchunckbitmap"),
    kq_gmegalibzero<kq_megalib_jpegsavebitmap, 1, 0, __LINE__>("kq_megalib_jpegsavebitmap"),
    kq_gmegalibzero<kq_megalib_jpegsavechunckbitmap, 1, 0, __LINE__>("kq_megalib_jpegsavechunckbitmap"),
    // zlib group
    kq_gmegalib<kq_megalib_zlibinstall>("kq_megalib_zlibinstall"),
    kq_gmegalib<kq_megalib_zlibuninstall>("kq_megalib_zlibuninstall"),
    kq_gmegalibzero<kq_megalib_zlibpack, 0, kq_gmegalib_packedsize>("kq_megalib_zlibpack"),
    kq_gmegalib<kq_gmegalib_zlibunpack, 0, kq_gmegalib_cursors>("kq_megalib_zlibunpack"),
    // tokamak group
    kq_gmegalib<kq_megalib_tokamakinstall>("kq_megalib_tokamakinstall"),
    kq_gmegalib<kq_megalib_tokamakuninstall>("kq_megalib_tokamakuninstall"),
};
constexpr int kq_megalib_nbbinding = static_cast<int>(sizeof kq_megalib_binding / sizeof kq_megalib_binding[0]);
// Stops the build when a row is added or removed, as a reminder to adjust the positions below: one
// more PNG row would move the JPEG, zlib and tokamak starts up by one each.
static_assert(kq_megalib_nbbinding == 20);

// Where each group's rows lie in the table.
constexpr int kq_megalib_ownrows = 2;
constexpr int kq_megalib_pngfirst = 2;
constexpr int kq_megalib_jpegfirst = 8;
constexpr int kq_megalib_zlibfirst = 14;
constexpr int kq_megalib_tokamakfirst = 18;

// Registers the rows from first up to, but not including, first + count; the caller keeps that
// range inside the table. The class comes from slot 0 of the running callback, so this works only
// while such a callback is being served.
int kq_megalib_registerrows(int first, int count)
{
    auto *cls = static_cast<kq_tzov *>(kq_plugin_callbackgetvoidparameter(0));
    for (int i = first; i < first + count; i++)
        kq_zov_registerbinding(cls, &kq_megalib_binding[i]);
    return 1;
}

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_megalib_zhz[] __attribute__((weak));
// Weak, so the program links without a generated header; the address is then null and must be
// tested before the value is read.
extern const int kq_megalib_zhzsize __attribute__((weak));

int kq_megalib_pngginstall()
{
    // A group's length is the next group's start less its own: 8 - 2 = 6, rows 2 to 7.
    return kq_megalib_registerrows(kq_megalib_pngfirst, kq_megalib_jpegfirst - kq_megalib_pngfirst);
}

int kq_megalib_jpegginstall()
{
    return kq_megalib_registerrows(kq_megalib_jpegfirst, kq_megalib_zlibfirst - kq_megalib_jpegfirst);
}

int kq_megalib_zlipginstall()
{
    return kq_megalib_registerrows(kq_megalib_zlibfirst, kq_megalib_tokamakfirst - kq_megalib_zlibfirst);
}

int kq_megalib_tokamakginstall()
{
    // The last group has no successor, so the table's length closes it: 20 - 18 = 2, rows 18 and
    // 19.
    return kq_megalib_registerrows(kq_megalib_tokamakfirst, kq_megalib_nbbinding - kq_megalib_tokamakfirst);
}

// Only the first two rows go to kq_bind_import; giving it the whole table would register the group
// rows twice, since the four calls below add them. Those calls belong to phase 1 alone, and a
// class that does not match leaves before them.
int kq_megalib_ginstall()
{
    // Phase 0 and the two own rows as every module's; the groups follow.
    if (kq_bind_import("tolvenarkq.kq_megalib", kq_megalib_binding, kq_megalib_ownrows, kq_megalib_zhz,
                       &kq_megalib_zhzsize) == 0)
        return 0;
    if (kq_plugin_callbackgetintparameter(2) == 1) {
        kq_megalib_pngginstall();
        kq_megalib_jpegginstall();
        kq_megalib_zlipginstall();
        kq_megalib_tokamakginstall();
    }
    return 1;
}

// The result tells only whether the name matched: a header that is absent, empty or fails to
// unpack still gives 1. Unlike the import callback, it does not accept the wider names.
int kq_megalib_loadprecompiledheader()
{
    const char *imported = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(1));
    if (imported == nullptr || kq_str_cmpcase(imported, "tolvenarkq.kq_megalib") != 0)
        return 0;
    // The address test has to come first, because reading the size of an unlinked weak symbol
    // would go through a null address.
    if (&kq_megalib_zhzsize == nullptr || kq_megalib_zhzsize <= 0)
        return 1;
    char name[kq_megalib_namesize];
    // The pack loader reads by file name, so the packed bytes are put up as a memory file for the
    // length of the load and taken down again before the result is looked at, which covers the
    // failing case too.
    kq_sys_getfiletmp(name);
    kq_filememory_directinstall(name, kq_megalib_zhz, kq_megalib_zhzsize);
    void *plain = nullptr;
    int size = 0;
    kq_packfile_load(name, nullptr, &plain, &size, "");
    kq_filememory_uninstall(name);
    if (plain == nullptr)
        return 1;
    // Second round with a fresh name: the plain bytes now stand as a memory file, because the
    // precompiled header is also loaded by name.
    kq_sys_getfiletmp(name);
    kq_filememory_directinstall(name, plain, size);
    kq_mem_dealloc(plain);
    kq_zov_loadprecompiledheader(name);
    kq_filememory_uninstall(name);
    return 1;
}

const kq_tzovbinding *kq_megalib_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_megalib_nbbinding;
    return kq_megalib_binding;
}

namespace {

// The script header as the module's documentation writes it.
constexpr const char *kq_megalib_type[] = {"kq_tbitmap"};
// Each string is the result type, the function name, then a type and a name for each argument, or
// the single word nothing. The order follows the binding table row by row.
constexpr const char *kq_megalib_declaration[] = {
    "int,kq_megalib_install,nothing",
    "int,kq_megalib_uninstall,nothing",
    "int,kq_megalib_pnginstall,nothing",
    "int,kq_megalib_pnguninstall,nothing",
    "kq_tbitmap,kq_megalib_pngloadbitmap,string,filename",
    "kq_tbitmap,kq_megalib_pngloadchunckbitmap,int,filenum",
    "int,kq_megalib_pngsavebitmap,kq_tbitmap,ptr_tbitmap,string,filename",
    "int,kq_megalib_pngsavechunckbitmap,kq_tbitmap,ptr_tbitmap,int,filenum",
    "int,kq_megalib_jpeginstall,nothing",
    "int,kq_megalib_jpeguninstall,nothing",
    "kq_tbitmap,kq_megalib_jpegloadbitmap,string,filename",
    "kq_tbitmap,kq_megalib_jpegloadchunckbitmap,int,filenum",
    "int,kq_megalib_jpegsavebitmap,kq_tbitmap,ptr_tbitmap,string,filename",
    "int,kq_megalib_jpegsavechunckbitmap,kq_tbitmap,ptr_tbitmap,int,filenum",
    "int,kq_megalib_zlibinstall,nothing",
    "int,kq_megalib_zlibuninstall,nothing",
    "int,kq_megalib_zlibpack,void,source,void,destination,rint,size",
    "int,kq_megalib_zlibunpack,rvoid,source,rvoid,destination,int,size",
    "int,kq_megalib_tokamakinstall,nothing",
    "int,kq_megalib_tokamakuninstall,nothing",
};
constexpr kq_tbindheader kq_megalib_header = kq_bind_header(kq_megalib_type, nullptr, nullptr, kq_megalib_declaration);

} // namespace

const kq_tbindheader *kq_megalib_getheader()
{
    return &kq_megalib_header;
}

namespace {

// The picture library's installs register these script bindings; lent when
// the program loads.
constexpr kq_tmegalibbindings kq_megalib_bindlent = {
    kq_megalib_ginstall,     kq_megalib_loadprecompiledheader, kq_megalib_pngginstall,
    kq_megalib_jpegginstall, kq_megalib_zlipginstall,          kq_megalib_tokamakginstall,
};
// The variable exists for its initialiser: the comma expression makes the call and then yields
// true. The lent structure is constexpr, so it is complete before this runs, whatever the order of
// other static initialisers. All six functions have the same signature, so swapped entries would
// compile unnoticed.
[[maybe_unused]] const bool kq_megalib_bindingslent = (kq_megalib_setbindings(&kq_megalib_bindlent), true);

} // namespace
