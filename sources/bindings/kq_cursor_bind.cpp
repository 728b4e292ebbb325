/*
 * Binds the game cursor's operations to script names in one table and offers it through
 * kq_cursor_ginstall. The rows add no null tests of their own, and one of them, for the 3D
 * position, writes results back into the script's variables. The header text sits after the
 * functions that use the table and is reached only through kq_cursor_getheader. No constants are
 * given out here, so the accessors cover just the rows and the header.
 */
#include "kq_cursor_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_cursor.h"

namespace {

constexpr char kq_cursor_sourcename[] = "kq_cursor";

// The cursor's thunks check nothing: the module itself ignores bad indexes
// and a missing install.
template <auto F, unsigned out = 0> constexpr kq_tzovbinding kq_gcursor(const char *name)
{
    // The 0 is the mask of arguments to test for null, so no row built here can refuse one; out is
    // the write-back mask.
    return kq_bind_row<kq_cursor_sourcename, F, 0, out>(name);
}

// 0xe is 2 + 4 + 8, the bits of arguments 1, 2 and 3. Bit 0 stays clear because argument 0 of
// kq_cursor_getpos3d is the index, declared as a plain int.
constexpr unsigned kq_gcursor_pos3d = 0xe; // x, y and z written back

constexpr const char *kq_cursor_ginstallwords[] = {"int"};

} // namespace

extern const uint8_t kq_cursor_zhz[] __attribute__((weak));
// Weak like the data above: when undefined its address is null, so the value must not be read
// without testing that address.
extern const int kq_cursor_zhzsize __attribute__((weak));

const kq_tzovbinding kq_cursor_binding[] = {
    kq_zov_bindwords("kq_cursor_ginstall", kq_cursor_ginstall, kq_cursor_ginstallwords),
    kq_gcursor<kq_cursor_install>("kq_cursor_install"),
    kq_gcursor<kq_cursor_uninstall>("kq_cursor_uninstall"),
    kq_gcursor<kq_cursor_free>("kq_cursor_free"),
    kq_gcursor<kq_cursor_insert>("kq_cursor_insert"),
    kq_gcursor<kq_cursor_enable>("kq_cursor_enable"),
    kq_gcursor<kq_cursor_disable>("kq_cursor_disable"),
    kq_gcursor<kq_cursor_enabledisplay>("kq_cursor_enabledisplay"),
    kq_gcursor<kq_cursor_disabledisplay>("kq_cursor_disabledisplay"),
    kq_gcursor<kq_cursor_isenabled>("kq_cursor_isenabled"),
    kq_gcursor<kq_cursor_isdisplayenabled>("kq_cursor_isdisplayenabled"),
    kq_gcursor<kq_cursor_getnbcursor>("kq_cursor_getnbcursor"),
    kq_gcursor<kq_cursor_getcurrent>("kq_cursor_getcurrent"),
    kq_gcursor<kq_cursor_enablecontrolmode>("kq_cursor_enablecontrolmode"),
    kq_gcursor<kq_cursor_disablecontrolmode>("kq_cursor_disablecontrolmode"),
    kq_gcursor<kq_cursor_iscontrolmodeenabled>("kq_cursor_iscontrolmodeenabled"),
    // Scripts read the stored index back with getcurrent.
    kq_gcursor<kq_bind_int<kq_cursor_setcurrent>>("kq_cursor_setcurrent"),
    kq_gcursor<kq_cursor_getposx>("kq_cursor_getposx"),
    kq_gcursor<kq_cursor_getposy>("kq_cursor_getposy"),
    kq_gcursor<kq_cursor_setpos>("kq_cursor_setpos"),
    kq_gcursor<kq_cursor_getpos3d, kq_gcursor_pos3d>("kq_cursor_getpos3d"),
    kq_gcursor<kq_cursor_display>("kq_cursor_display"),
    kq_gcursor<kq_cursor_manage>("kq_cursor_manage"),
};
constexpr int kq_cursor_nbbinding = static_cast<int>(sizeof kq_cursor_binding / sizeof kq_cursor_binding[0]);
// Guards the rows alone. The declarations further down are not counted, so a new function has to
// be added there by hand.
static_assert(kq_cursor_nbbinding == 23);

int kq_cursor_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_cursor", kq_cursor_binding, kq_cursor_nbbinding, kq_cursor_zhz,
                          &kq_cursor_zhzsize);
}

// A null count is allowed, and the pointer stays valid for the whole run.
const kq_tzovbinding *kq_cursor_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_cursor_nbbinding;
    return kq_cursor_binding;
}

namespace {

// The script header as the module's documentation writes it.
constexpr const char *kq_cursor_type[] = {"kq_tbitmap"};
// The entry for kq_cursor_insert is two literals joined by the compiler; a comma between them
// would make two broken entries.
constexpr const char *kq_cursor_declaration[] = {
    "int,kq_cursor_ginstall,nothing",
    "int,kq_cursor_install,nothing",
    "int,kq_cursor_uninstall,nothing",
    "int,kq_cursor_free,nothing",
    "int,kq_cursor_insert,kq_tbitmap,ptr_tbitmap,string,materialname,float,sizex,float,sizey,float,hotx,float,hoty,"
    "int,mode",
    "int,kq_cursor_enable,nothing",
    "int,kq_cursor_disable,nothing",
    "int,kq_cursor_enabledisplay,nothing",
    "int,kq_cursor_disabledisplay,nothing",
    "int,kq_cursor_isenabled,nothing",
    "int,kq_cursor_isdisplayenabled,nothing",
    "int,kq_cursor_getnbcursor,nothing",
    "int,kq_cursor_getcurrent,nothing",
    "int,kq_cursor_enablecontrolmode,int,mask",
    "int,kq_cursor_disablecontrolmode,int,mask",
    "int,kq_cursor_iscontrolmodeenabled,int,mask",
    "int,kq_cursor_setcurrent,int,index",
    "float,kq_cursor_getposx,int,index",
    "float,kq_cursor_getposy,int,index",
    "int,kq_cursor_setpos,int,index,float,x,float,y",
    "int,kq_cursor_getpos3d,int,index,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_cursor_display,nothing",
    "int,kq_cursor_manage,nothing",
};
// The two names are null and the type list holds only kq_tbitmap, which kq_cursor_insert takes: no
// type of the cursor's own is declared.
constexpr kq_tbindheader kq_cursor_header = kq_bind_header(kq_cursor_type, nullptr, nullptr, kq_cursor_declaration);

} // namespace

const kq_tbindheader *kq_cursor_getheader()
{
    return &kq_cursor_header;
}
