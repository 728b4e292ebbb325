/*
 * Publishes the paint tool's functions to the script language. One table pairs each script name
 * with a C++ function through templates that build the call at compile time, and a parallel list
 * of text declarations gives the script side the result and parameter types. Installing hands the
 * table, together with a packed form of the declarations, to the shared import routine. Two
 * accessors expose the table and the unpacked header to other code, since both live in an unnamed
 * namespace. A function added here needs a table row and a declaration, and both counts raised, or
 * the build stops.
 */
#include "kq_bvale_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_bvale.h"
#include "kq_zov.h"

namespace {

// A named array is needed because a string literal cannot be a template argument. Together with a
// row's line number it identifies the row that refused a call.
constexpr char kq_bvale_sourcename[] = "sources/tools/kq_bvale_bind";

// A row: bit 0 of checked refuses a null bitmap, reported with the row's
// line and nothing called.
template <auto F, unsigned checked, int line> constexpr kq_tzovbinding kq_gbvale(const char *name)
{
    // The line is a template parameter so that the row supplies its own __LINE__; written here, it
    // would give this line for all rows. Checked is a bit mask: kq_bvale_save passes 0x1 and so
    // refuses a null bitmap, while kq_bvale_main passes 0x0 and lets null through. The
    // kq_bvale_setbrush row also passes 0x1, so a script cannot drop the brush with null although
    // the C++ function accepts it.
    return kq_bind_outrow<kq_bvale_sourcename, F, checked, 0, 0, 0, line>(name);
}
// The four colour variables, written and never read.
template <auto F> constexpr kq_tzovbinding kq_gbvaleout(const char *name)
{
    // 0xf is binary 1111, one bit for each of the four int pointers a, r, g and b. Checked stays 0
    // because the function takes no bitmap.
    return kq_bind_outrow<kq_bvale_sourcename, F, 0, 0xf, 0xf, 0, __LINE__>(name);
}

// The install function has its own row kind, which takes its types as words instead of deriving
// them from a template. The single word matches the "int" result in its declaration, and it has no
// parameters.
constexpr const char *kq_bvale_ginstallwords[] = {"int"};

// Functions with no result of their own give 0, the setters too (their
// bitmap is the script's already); "kq_bvale_main" takes null as "new
// picture".
const kq_tzovbinding kq_bvale_binding[] = {
    kq_zov_bindwords("kq_bvale_ginstall", kq_gbvale_ginstall, kq_bvale_ginstallwords),
    kq_gbvale<kq_bvale_main, 0x0, __LINE__>("kq_bvale_main"),
    kq_gbvale<kq_bvale_displaywindow, 0x0, __LINE__>("kq_bvale_displaywindow"),
    kq_gbvale<kq_bvale_display, 0x0, __LINE__>("kq_bvale_display"),
    kq_gbvale<kq_bvale_recordundo, 0x0, __LINE__>("kq_bvale_recordundo"),
    kq_gbvale<kq_bvale_undo, 0x0, __LINE__>("kq_bvale_undo"),
    kq_gbvale<kq_bvale_getmousex, 0x0, __LINE__>("kq_bvale_getmousex"),
    kq_gbvale<kq_bvale_getmousey, 0x0, __LINE__>("kq_bvale_getmousey"),
    kq_gbvale<kq_bvale_getbitmap, 0x0, __LINE__>("kq_bvale_getbitmap"),
    kq_gbvale<kq_bind_int<kq_bvale_setbitmap>, 0x1, __LINE__>("kq_bvale_setbitmap"),
    kq_gbvale<kq_bvale_getbrush, 0x0, __LINE__>("kq_bvale_getbrush"),
    kq_gbvale<kq_bind_int<kq_bvale_setbrush>, 0x1, __LINE__>("kq_bvale_setbrush"),
    kq_gbvaleout<kq_bvale_getbrushcolor>("kq_bvale_getbrushcolor"),
    kq_gbvale<kq_bvale_setbrushcolor, 0x0, __LINE__>("kq_bvale_setbrushcolor"),
    kq_gbvale<kq_bvale_getprecision, 0x0, __LINE__>("kq_bvale_getprecision"),
    kq_gbvale<kq_bvale_getoldpalette, 0x0, __LINE__>("kq_bvale_getoldpalette"),
    kq_gbvale<kq_bvale_getlastpalette, 0x0, __LINE__>("kq_bvale_getlastpalette"),
    kq_gbvale<kq_bvale_getcurrentpalette, 0x0, __LINE__>("kq_bvale_getcurrentpalette"),
    kq_gbvale<kq_bvale_newpicture, 0x0, __LINE__>("kq_bvale_newpicture"),
    kq_gbvale<kq_bvale_setsize, 0x0, __LINE__>("kq_bvale_setsize"),
    kq_gbvale<kq_bvale_changesize, 0x0, __LINE__>("kq_bvale_changesize"),
    kq_gbvale<kq_bvale_load, 0x0, __LINE__>("kq_bvale_load"),
    kq_gbvale<kq_bvale_save, 0x1, __LINE__>("kq_bvale_save"),
    kq_gbvale<kq_bvale_saveas, 0x1, __LINE__>("kq_bvale_saveas"),
    kq_gbvale<kq_bind_int<kq_bvale_shiftview>, 0x0, __LINE__>("kq_bvale_shiftview"),
    kq_gbvale<kq_bind_int<kq_bvale_shiftpicture>, 0x0, __LINE__>("kq_bvale_shiftpicture"),
    kq_gbvale<kq_bvale_viewpict, 0x0, __LINE__>("kq_bvale_viewpict"),
    kq_gbvale<kq_bvale_drawpoint, 0x0, __LINE__>("kq_bvale_drawpoint"),
    kq_gbvale<kq_bvale_drawline, 0x0, __LINE__>("kq_bvale_drawline"),
    kq_gbvale<kq_bvale_drawsquare, 0x0, __LINE__>("kq_bvale_drawsquare"),
    kq_gbvale<kq_bvale_drawbox, 0x0, __LINE__>("kq_bvale_drawbox"),
    kq_gbvale<kq_bvale_drawcurve, 0x0, __LINE__>("kq_bvale_drawcurve"),
    kq_gbvale<kq_bvale_drawcircle, 0x0, __LINE__>("kq_bvale_drawcircle"),
    kq_gbvale<kq_bvale_drawelipse, 0x0, __LINE__>("kq_bvale_drawelipse"),
    kq_gbvale<kq_bvale_drawfill, 0x0, __LINE__>("kq_bvale_drawfill"),
    kq_gbvale<kq_bvale_drawfillh, 0x0, __LINE__>("kq_bvale_drawfillh"),
    kq_gbvale<kq_bvale_drawfillv, 0x0, __LINE__>("kq_bvale_drawfillv"),
    kq_gbvale<kq_bvale_brushsetsmalltext, 0x0, __LINE__>("kq_bvale_brushsetsmalltext"),
    kq_gbvale<kq_bvale_brushsettext, 0x0, __LINE__>("kq_bvale_brushsettext"),
    kq_gbvale<kq_bind_int<kq_bvale_brushgetpoint>, 0x0, __LINE__>("kq_bvale_brushgetpoint"),
    kq_gbvale<kq_bvale_brushgetcolor, 0x0, __LINE__>("kq_bvale_brushgetcolor"),
    kq_gbvale<kq_bvale_brushcreate, 0x0, __LINE__>("kq_bvale_brushcreate"),
    kq_gbvale<kq_bvale_brushcreatesmooth, 0x0, __LINE__>("kq_bvale_brushcreatesmooth"),
    kq_gbvale<kq_bvale_brushmove, 0x0, __LINE__>("kq_bvale_brushmove"),
    kq_gbvale<kq_bvale_brushcopy, 0x0, __LINE__>("kq_bvale_brushcopy"),
    kq_gbvale<kq_bvale_brushmirrorh, 0x0, __LINE__>("kq_bvale_brushmirrorh"),
    kq_gbvale<kq_bvale_brushmirrorv, 0x0, __LINE__>("kq_bvale_brushmirrorv"),
    kq_gbvale<kq_bvale_brushrotate, 0x0, __LINE__>("kq_bvale_brushrotate"),
    kq_gbvale<kq_bvale_brushsetsize, 0x0, __LINE__>("kq_bvale_brushsetsize"),
    kq_gbvale<kq_bvale_brushchangesize, 0x0, __LINE__>("kq_bvale_brushchangesize"),
    kq_gbvale<kq_bvale_colorsimport, 0x0, __LINE__>("kq_bvale_colorsimport"),
    kq_gbvale<kq_bvale_colorsdefault, 0x0, __LINE__>("kq_bvale_colorsdefault"),
    kq_gbvale<kq_bvale_colorscopy, 0x0, __LINE__>("kq_bvale_colorscopy"),
    kq_gbvale<kq_bvale_colorsgradient, 0x0, __LINE__>("kq_bvale_colorsgradient"),
    kq_gbvale<kq_bvale_colorsscan, 0x0, __LINE__>("kq_bvale_colorsscan"),
    kq_gbvale<kq_bvale_colorsmonochrome, 0x0, __LINE__>("kq_bvale_colorsmonochrome"),
    kq_gbvale<kq_bind_int<kq_bvale_colorsadjust>, 0x0, __LINE__>("kq_bvale_colorsadjust"),
    kq_gbvale<kq_bvale_colorscopyblock, 0x0, __LINE__>("kq_bvale_colorscopyblock"),
    kq_gbvale<kq_bvale_colorsreduce, 0x0, __LINE__>("kq_bvale_colorsreduce"),
    kq_gbvale<kq_bvale_colorsorganize, 0x0, __LINE__>("kq_bvale_colorsorganize"),
    kq_gbvale<kq_bvale_filtersmooth, 0x0, __LINE__>("kq_bvale_filtersmooth"),
    kq_gbvale<kq_bvale_filtermonochrome, 0x0, __LINE__>("kq_bvale_filtermonochrome"),
    kq_gbvale<kq_bvale_filteraddcolor, 0x0, __LINE__>("kq_bvale_filteraddcolor"),
    kq_gbvale<kq_bvale_filterreplacecolor, 0x0, __LINE__>("kq_bvale_filterreplacecolor"),
    kq_gbvale<kq_bvale_filterrgbtoalpha, 0x0, __LINE__>("kq_bvale_filterrgbtoalpha"),
    kq_gbvale<kq_bvale_filteralphatorgb, 0x0, __LINE__>("kq_bvale_filteralphatorgb"),
    kq_gbvale<kq_bvale_createvideo, 0x0, __LINE__>("kq_bvale_createvideo"),
    kq_gbvale<kq_bvale_viewvideo, 0x0, __LINE__>("kq_bvale_viewvideo"),
    kq_gbvale<kq_bvale_printvideoinfo, 0x0, __LINE__>("kq_bvale_printvideoinfo"),
};
// The count comes from the array's size, which needs no element values, so it is a compile-time
// constant even though the table itself is only const.
constexpr int kq_bvale_nbbinding = static_cast<int>(sizeof kq_bvale_binding / sizeof kq_bvale_binding[0]);
// Fails the build when a row is added or dropped without a matching change here and at the
// declarations' own check below. Only the number is compared: a misspelt name or a wrong type
// still compiles, so those must be matched by hand.
static_assert(kq_bvale_nbbinding == 69);

// The declarations use this one type besides int, rint and string, and a new pointer type in a row
// would have to be listed here too.
constexpr const char *kq_bvale_type[] = {"kq_tbitmap"};
// Each entry is the result type, the function name, then type and name pairs, or "nothing" when
// there are no parameters. "int,kq_bvale_setbrushcolor,int,a,int,r,int,g,int,b" thus takes four
// ints. An int pointer that the function writes is spelt rint, as in kq_bvale_getbrushcolor. Void
// functions are declared int, since a script call to them gives 0. Entries stand in the same order
// as the table's rows, which makes the two lists easy to compare.
constexpr const char *kq_bvale_declaration[] = {
    "int,kq_bvale_ginstall,nothing",
    "kq_tbitmap,kq_bvale_main,kq_tbitmap,ptr_tbitmap",
    "int,kq_bvale_displaywindow,nothing",
    "int,kq_bvale_display,nothing",
    "int,kq_bvale_recordundo,nothing",
    "int,kq_bvale_undo,nothing",
    "int,kq_bvale_getmousex,nothing",
    "int,kq_bvale_getmousey,nothing",
    "kq_tbitmap,kq_bvale_getbitmap,nothing",
    "int,kq_bvale_setbitmap,kq_tbitmap,ptr_tbitmap",
    "kq_tbitmap,kq_bvale_getbrush,nothing",
    "int,kq_bvale_setbrush,kq_tbitmap,ptr_tbitmap",
    "int,kq_bvale_getbrushcolor,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bvale_setbrushcolor,int,a,int,r,int,g,int,b",
    "int,kq_bvale_getprecision,nothing",
    "int,kq_bvale_getoldpalette,nothing",
    "int,kq_bvale_getlastpalette,nothing",
    "int,kq_bvale_getcurrentpalette,nothing",
    "int,kq_bvale_newpicture,nothing",
    "int,kq_bvale_setsize,nothing",
    "int,kq_bvale_changesize,nothing",
    "kq_tbitmap,kq_bvale_load,nothing",
    "int,kq_bvale_save,kq_tbitmap,ptr_tbitmap",
    "int,kq_bvale_saveas,kq_tbitmap,ptr_tbitmap",
    "int,kq_bvale_shiftview,nothing",
    "int,kq_bvale_shiftpicture,nothing",
    "int,kq_bvale_viewpict,nothing",
    "int,kq_bvale_drawpoint,nothing",
    "int,kq_bvale_drawline,nothing",
    "int,kq_bvale_drawsquare,nothing",
    "int,kq_bvale_drawbox,nothing",
    "int,kq_bvale_drawcurve,nothing",
    "int,kq_bvale_drawcircle,nothing",
    "int,kq_bvale_drawelipse,nothing",
    "int,kq_bvale_drawfill,nothing",
    "int,kq_bvale_drawfillh,nothing",
    "int,kq_bvale_drawfillv,nothing",
    "int,kq_bvale_brushsetsmalltext,nothing",
    "int,kq_bvale_brushsettext,nothing",
    "int,kq_bvale_brushgetpoint,nothing",
    "int,kq_bvale_brushgetcolor,nothing",
    "int,kq_bvale_brushcreate,nothing",
    "int,kq_bvale_brushcreatesmooth,nothing",
    "int,kq_bvale_brushmove,nothing",
    "int,kq_bvale_brushcopy,nothing",
    "int,kq_bvale_brushmirrorh,nothing",
    "int,kq_bvale_brushmirrorv,nothing",
    "int,kq_bvale_brushrotate,nothing",
    "int,kq_bvale_brushsetsize,nothing",
    "int,kq_bvale_brushchangesize,nothing",
    "int,kq_bvale_colorsimport,nothing",
    "int,kq_bvale_colorsdefault,nothing",
    "int,kq_bvale_colorscopy,nothing",
    "int,kq_bvale_colorsgradient,nothing",
    "int,kq_bvale_colorsscan,nothing",
    "int,kq_bvale_colorsmonochrome,nothing",
    "int,kq_bvale_colorsadjust,nothing",
    "int,kq_bvale_colorscopyblock,nothing",
    "int,kq_bvale_colorsreduce,nothing",
    "int,kq_bvale_colorsorganize,nothing",
    "int,kq_bvale_filtersmooth,nothing",
    "int,kq_bvale_filtermonochrome,nothing",
    "int,kq_bvale_filteraddcolor,nothing",
    "int,kq_bvale_filterreplacecolor,nothing",
    "int,kq_bvale_filterrgbtoalpha,nothing",
    "int,kq_bvale_filteralphatorgb,nothing",
    "int,kq_bvale_createvideo,nothing",
    "int,kq_bvale_viewvideo,string,filename,string,soundtrack,int,flags",
    "int,kq_bvale_printvideoinfo,nothing",
};
// The same 69 as the table: the install function and 68 tool functions.
static_assert(sizeof kq_bvale_declaration / sizeof kq_bvale_declaration[0] == 69);
constexpr kq_tbindheader kq_bvale_header = kq_bind_header(kq_bvale_type, nullptr, nullptr, kq_bvale_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_bvale_zhz[] __attribute__((weak));
// Weak symbols let the program link when the generated data is absent; both addresses are then
// null. Extern matters as well, because a const at namespace scope is otherwise private to its own
// source, so the generated definition needs external linkage too.
extern const int kq_bvale_zhzsize __attribute__((weak));

// Registers the module under its script name and returns the import routine's result unchanged.
// The table has static storage, so pointers to its rows stay valid after the call.
int kq_bvale_ginstall()
{
    // The size goes by address, not by value: reading it here would dereference null when the weak
    // symbol has no definition.
    return kq_bind_import("tolvenarkq.kq_bvale", kq_bvale_binding, kq_bvale_nbbinding, kq_bvale_zhz, &kq_bvale_zhzsize);
}

// The target of the table's first row. A script that calls kq_bvale_ginstall arrives here and runs
// the same import as a C++ caller.
int kq_gbvale_ginstall()
{
    return kq_bvale_ginstall();
}

// Lends the table without a copy; it is static and const, so the caller neither frees nor changes
// it. Valid indexes run from 0 to count - 1, that is 0 to 68.
const kq_tzovbinding *kq_bvale_getbinding(int *count)
{
    // The count is optional, so a caller that wants only the rows may pass null.
    if (count != nullptr)
        *count = kq_bvale_nbbinding;
    return kq_bvale_binding;
}

// Gives the declarations in their unpacked form, built at compile time, and so available whether
// or not the packed header was linked in. The object is static and stays owned here.
const kq_tbindheader *kq_bvale_getheader()
{
    return &kq_bvale_header;
}
