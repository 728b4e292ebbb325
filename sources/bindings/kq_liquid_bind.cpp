/*
 * Exposes the liquid surface operations to scripts as a constant table of names and generated
 * thunks, and supplies matching text declarations for the header tool. Rows that take a surface go
 * through one template that refuses null and writes results back; creation takes no surface and
 * uses a plainer one. The install function plays two parts: it hands the table to the import, and
 * it is itself the first row of that table. A new operation needs both a row and a declaration at
 * the same position, plus new totals in the two checks.
 */
#include "kq_liquid_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_liquid.h"
#include "kq_zov.h"

namespace {

// Has to be a named array, since it serves as a template argument and a string literal isn't
// allowed there.
constexpr char kq_liquid_sourcename[] = "sources/kq_liquid";

// A row taking the surface first: a null one is reported with the row's
// line and gives 0 without calling the operation; bits of out name the
// arguments the operation only writes, written back after it.
template <auto F, int line, unsigned out = 0> constexpr kq_tzovbinding kq_gliquid(const char *name)
{
    // The 0x1 is bit 0, the surface. The out mask is passed twice, so whatever is written back is
    // also not read beforehand; an operation that needs the old value of a reference can't use
    // this template as it is.
    return kq_bind_outrow<kq_liquid_sourcename, F, 0x1, out, out, 0, line>(name);
}
// A row without a surface.
template <auto F> constexpr kq_tzovbinding kq_gliquidfree(const char *name)
{
    // Gives no null mask and no line, so an operation that takes a surface would lose its null
    // test here.
    return kq_bind_row<kq_liquid_sourcename, F>(name);
}

// Bits 1 and 2 (2 + 4 = 6), the two references after the surface, as in getsize, getsubdiv and
// getscroll. A mask must match the C function's argument positions, not just their number.
constexpr unsigned kq_gliquid_out2 = 0x6;
// Bits 1 to 3 (2 + 4 + 8 = 14), for the x, y and z of getpos.
constexpr unsigned kq_gliquid_out3 = 0xe;
// Bits 1 to 4 (2 + 4 + 8 + 16 = 30), for the a, r, g and b of the two colour getters.
constexpr unsigned kq_gliquid_out4 = 0x1e;

// Result first, then the arguments: no result and one pointer. The words state what a script
// passes, as the C++ function itself has no parameters to derive it from.
constexpr const char *kq_liquid_ginstallwords[] = {"nothing", "void"};

// The script header as the module's documentation writes it, in the order
// of the registrations.
constexpr const char *kq_liquid_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tliquid"};
// Each entry holds the result type, the name and then type and name pairs. The setparentclass
// entry is split over two literals with no comma between them, so the compiler joins them into one
// string; a comma there would make 28 entries and fail the count check below.
constexpr const char *kq_liquid_declaration[] = {
    "nothing,kq_liquid_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_liquid_setparentclass,kq_tliquid,ptr_tliquid,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "int,kq_liquid_free,kq_tliquid,ptr_tliquid",
    "nothing,kq_liquid_addref,kq_tliquid,ptr_tliquid",
    "int,kq_liquid_getref,kq_tliquid,ptr_tliquid",
    "int,kq_liquid_manage,kq_tliquid,ptr_tliquid,kq_tbase,ptr_tbase",
    "nothing,kq_liquid_display,kq_tliquid,ptr_tliquid,kq_tbase,ptr_tbase",
    "nothing,kq_liquid_getpos,kq_tliquid,ptr_tliquid,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_liquid_setpos,kq_tliquid,ptr_tliquid,float,posx,float,posy,float,posz",
    "nothing,kq_liquid_getsize,kq_tliquid,ptr_tliquid,rfloat,sizex,rfloat,sizez",
    "nothing,kq_liquid_setsize,kq_tliquid,ptr_tliquid,float,sizex,float,sizez",
    "nothing,kq_liquid_getsubdiv,kq_tliquid,ptr_tliquid,rint,subdivx,rint,subdivz",
    "nothing,kq_liquid_setsubdiv,kq_tliquid,ptr_tliquid,int,subdivx,int,subdivz",
    "nothing,kq_liquid_getdiffusecolor,kq_tliquid,ptr_tliquid,rint,a,rint,r,rint,g,rint,b",
    "nothing,kq_liquid_setdiffusecolor,kq_tliquid,ptr_tliquid,int,a,int,r,int,g,int,b",
    "int,kq_liquid_getdiffusematerial,kq_tliquid,ptr_tliquid",
    "nothing,kq_liquid_setdiffusematerial,kq_tliquid,ptr_tliquid,int,material",
    "nothing,kq_liquid_getspecularcolor,kq_tliquid,ptr_tliquid,rint,a,rint,r,rint,g,rint,b",
    "nothing,kq_liquid_setspecularcolor,kq_tliquid,ptr_tliquid,int,a,int,r,int,g,int,b",
    "int,kq_liquid_getspecularmaterial,kq_tliquid,ptr_tliquid",
    "nothing,kq_liquid_setspecularmaterial,kq_tliquid,ptr_tliquid,int,material",
    "nothing,kq_liquid_setwavesize,kq_tliquid,ptr_tliquid,float,wavesize",
    "nothing,kq_liquid_getscroll,kq_tliquid,ptr_tliquid,rint,scrollx,rint,scrollz",
    "nothing,kq_liquid_setscroll,kq_tliquid,ptr_tliquid,int,scrollx,int,scrollz",
    "void,kq_liquid_getparentclass,kq_tliquid,ptr_tliquid",
    "kq_tliquid,kq_liquid_new,nothing",
    "float,kq_liquid_getwavesize,kq_tliquid,ptr_tliquid",
};
constexpr kq_tbindheader kq_liquid_header =
    kq_bind_header(kq_liquid_type, "kq_liquid", "kq_tliquid", kq_liquid_declaration);

} // namespace

// Weak, so linking succeeds without a definition and the address is then null. It needs external
// linkage and so stays outside the unnamed namespace.
extern const uint8_t kq_liquid_zhz[] __attribute__((weak));
extern const int kq_liquid_zhzsize __attribute__((weak));

// Manage and display, and the operations handing the surface back, give 0.
const kq_tzovbinding kq_liquid_binding[] = {
    kq_zov_bindwords("kq_liquid_ginstall", kq_liquid_ginstall, kq_liquid_ginstallwords),
    kq_gliquid<kq_bind_int<kq_liquid_setparentclass>, __LINE__>("kq_liquid_setparentclass"),
    kq_gliquid<kq_liquid_free, __LINE__>("kq_liquid_free"),
    kq_gliquid<kq_bind_int<kq_liquid_addref>, __LINE__>("kq_liquid_addref"),
    kq_gliquid<kq_liquid_getref, __LINE__>("kq_liquid_getref"),
    kq_gliquid<kq_bind_int<kq_liquid_manage>, __LINE__>("kq_liquid_manage"),
    kq_gliquid<kq_liquid_display, __LINE__>("kq_liquid_display"),
    kq_gliquid<kq_liquid_getpos, __LINE__, kq_gliquid_out3>("kq_liquid_getpos"),
    kq_gliquid<kq_liquid_setpos, __LINE__>("kq_liquid_setpos"),
    kq_gliquid<kq_liquid_getsize, __LINE__, kq_gliquid_out2>("kq_liquid_getsize"),
    kq_gliquid<kq_liquid_setsize, __LINE__>("kq_liquid_setsize"),
    kq_gliquid<kq_liquid_getsubdiv, __LINE__, kq_gliquid_out2>("kq_liquid_getsubdiv"),
    kq_gliquid<kq_liquid_setsubdiv, __LINE__>("kq_liquid_setsubdiv"),
    kq_gliquid<kq_liquid_getdiffusecolor, __LINE__, kq_gliquid_out4>("kq_liquid_getdiffusecolor"),
    kq_gliquid<kq_liquid_setdiffusecolor, __LINE__>("kq_liquid_setdiffusecolor"),
    kq_gliquid<kq_liquid_getdiffusematerial, __LINE__>("kq_liquid_getdiffusematerial"),
    kq_gliquid<kq_liquid_setdiffusematerial, __LINE__>("kq_liquid_setdiffusematerial"),
    kq_gliquid<kq_liquid_getspecularcolor, __LINE__, kq_gliquid_out4>("kq_liquid_getspecularcolor"),
    kq_gliquid<kq_liquid_setspecularcolor, __LINE__>("kq_liquid_setspecularcolor"),
    kq_gliquid<kq_liquid_getspecularmaterial, __LINE__>("kq_liquid_getspecularmaterial"),
    kq_gliquid<kq_liquid_setspecularmaterial, __LINE__>("kq_liquid_setspecularmaterial"),
    kq_gliquid<kq_liquid_setwavesize, __LINE__>("kq_liquid_setwavesize"),
    kq_gliquid<kq_liquid_getscroll, __LINE__, kq_gliquid_out2>("kq_liquid_getscroll"),
    kq_gliquid<kq_liquid_setscroll, __LINE__>("kq_liquid_setscroll"),
    kq_gliquid<kq_liquid_getparentclass, __LINE__>("kq_liquid_getparentclass"),
    kq_gliquidfree<kq_liquid_new>("kq_liquid_new"),
    kq_gliquid<kq_liquid_getwavesize, __LINE__>("kq_liquid_getwavesize"),
};
// Derived from the array, so the import and kq_liquid_getbinding see the same number of rows.
constexpr int kq_liquid_nbbinding = static_cast<int>(sizeof kq_liquid_binding / sizeof kq_liquid_binding[0]);
static_assert(kq_liquid_nbbinding == 27);
// Holds the declarations to the same 27 as the rows. It compares totals only, so the matching
// order has to be kept by hand.
static_assert(sizeof kq_liquid_declaration / sizeof kq_liquid_declaration[0] == 27);

int kq_liquid_ginstall()
{
    // Passes the address of the size, because its value can't be read when the weak symbol is
    // undefined.
    return kq_bind_import("tolvenarkq.kq_liquid", kq_liquid_binding, kq_liquid_nbbinding, kq_liquid_zhz,
                          &kq_liquid_zhzsize);
}

const kq_tzovbinding *kq_liquid_getbinding(int *count)
{
    // Null is accepted for a caller that needs just the table, which is static and not to be
    // freed.
    if (count != nullptr)
        *count = kq_liquid_nbbinding;
    return kq_liquid_binding;
}

// Lends the header built at compile time; it stays valid for the whole run.
const kq_tbindheader *kq_liquid_getheader()
{
    return &kq_liquid_header;
}
