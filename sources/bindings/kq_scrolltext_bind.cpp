/*
 * Makes the scrolling text operations callable from scripts. One template builds the rows from the
 * C++ signatures, and the import callback offers the resulting table with the packed script header
 * to kq_bind_import. A parallel list of written declarations, with parameter names the signatures
 * cannot supply, is served by its own getter. Both lists keep the same order and must be changed
 * together.
 */
#include "kq_scrolltext_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_scrolltext.h"

namespace {

constexpr char kq_scrolltext_sourcename[] = "kq_scrolltext";

// Bit i of checked marks argument i as one that must not be null; the default of 0 leaves the
// arguments unchecked. kq_scrolltext_setfont passes 1u, which is bit 0, the title font. The text
// font is argument 1 and stays unchecked, so a null there goes on to the operation; guarding both
// would take 3u.
template <auto F, unsigned checked = 0> constexpr kq_tzovbinding kq_gscrolltext(const char *name)
{
    return kq_bind_row<kq_scrolltext_sourcename, F, checked, 0, 0, __LINE__>(name);
}

constexpr const char *kq_scrolltext_ginstallwords[] = {"int"};

} // namespace

extern const uint8_t kq_scrolltext_zhz[] __attribute__((weak));
// Null address when the generated header is not linked in, hence the size is handed on by address
// below.
extern const int kq_scrolltext_zhzsize __attribute__((weak));

const kq_tzovbinding kq_scrolltext_binding[] = {
    kq_zov_bindwords("kq_scrolltext_ginstall", kq_scrolltext_ginstall, kq_scrolltext_ginstallwords),
    kq_gscrolltext<kq_scrolltext_install>("kq_scrolltext_install"),
    kq_gscrolltext<kq_scrolltext_uninstall>("kq_scrolltext_uninstall"),
    kq_gscrolltext<kq_scrolltext_settype>("kq_scrolltext_settype"),
    // A null title font sets nothing.
    kq_gscrolltext<kq_scrolltext_setfont, 1u>("kq_scrolltext_setfont"),
    kq_gscrolltext<kq_scrolltext_setviewport>("kq_scrolltext_setviewport"),
    kq_gscrolltext<kq_scrolltext_inserttitlelocaleid>("kq_scrolltext_inserttitlelocaleid"),
    kq_gscrolltext<kq_scrolltext_inserttitlestr>("kq_scrolltext_inserttitlestr"),
    kq_gscrolltext<kq_scrolltext_inserttitleunicode>("kq_scrolltext_inserttitleunicode"),
    kq_gscrolltext<kq_scrolltext_inserttextlocaleid>("kq_scrolltext_inserttextlocaleid"),
    kq_gscrolltext<kq_scrolltext_inserttextstr>("kq_scrolltext_inserttextstr"),
    kq_gscrolltext<kq_scrolltext_inserttextunicode>("kq_scrolltext_inserttextunicode"),
    kq_gscrolltext<kq_scrolltext_enable>("kq_scrolltext_enable"),
    kq_gscrolltext<kq_scrolltext_disable>("kq_scrolltext_disable"),
    kq_gscrolltext<kq_scrolltext_isenabled>("kq_scrolltext_isenabled"),
    kq_gscrolltext<kq_scrolltext_restart>("kq_scrolltext_restart"),
    kq_gscrolltext<kq_scrolltext_haslooped>("kq_scrolltext_haslooped"),
    kq_gscrolltext<kq_scrolltext_display>("kq_scrolltext_display"),
};
constexpr int kq_scrolltext_nbbinding =
    static_cast<int>(sizeof kq_scrolltext_binding / sizeof kq_scrolltext_binding[0]);
// Counts the import callback's row as well as the 17 operations.
static_assert(kq_scrolltext_nbbinding == 18);

int kq_scrolltext_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_scrolltext", kq_scrolltext_binding, kq_scrolltext_nbbinding,
                          kq_scrolltext_zhz, &kq_scrolltext_zhzsize);
}

const kq_tzovbinding *kq_scrolltext_getbinding(int *count)
{
    // A caller that needs no count may pass null.
    if (count != nullptr)
        *count = kq_scrolltext_nbbinding;
    return kq_scrolltext_binding;
}

namespace {

// The script header as the module's documentation writes it.
constexpr const char *kq_scrolltext_type[] = {"kq_tfont"};
// The written form of the table's rows, in the same order: result, name, then type and name pairs.
// No assert ties its length to the table, so a new row needs its entry added here by hand.
constexpr const char *kq_scrolltext_declaration[] = {
    "int,kq_scrolltext_ginstall,nothing",
    "int,kq_scrolltext_install,nothing",
    "int,kq_scrolltext_uninstall,nothing",
    "int,kq_scrolltext_settype,int,type",
    "int,kq_scrolltext_setfont,kq_tfont,titlefont,kq_tfont,textfont",
    "int,kq_scrolltext_setviewport,float,x,float,y,float,w,float,h",
    "int,kq_scrolltext_inserttitlelocaleid,int,id",
    "int,kq_scrolltext_inserttitlestr,string,text",
    "int,kq_scrolltext_inserttitleunicode,void,text",
    "int,kq_scrolltext_inserttextlocaleid,int,id",
    "int,kq_scrolltext_inserttextstr,string,text",
    "int,kq_scrolltext_inserttextunicode,void,text",
    "int,kq_scrolltext_enable,nothing",
    "int,kq_scrolltext_disable,nothing",
    "int,kq_scrolltext_isenabled,nothing",
    "int,kq_scrolltext_restart,nothing",
    "int,kq_scrolltext_haslooped,nothing",
    "int,kq_scrolltext_display,nothing",
};
// The two nulls stand where the screen's header passes a name and a type of its own; the one type
// listed here is the font taken by kq_scrolltext_setfont.
constexpr kq_tbindheader kq_scrolltext_header =
    kq_bind_header(kq_scrolltext_type, nullptr, nullptr, kq_scrolltext_declaration);

} // namespace

const kq_tbindheader *kq_scrolltext_getheader()
{
    return &kq_scrolltext_header;
}
