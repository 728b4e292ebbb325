/*
 * Exposes the interface screens to the script language through two parallel tables: one ties each
 * script name to a C++ function, the other gives the scripts its signature as text. A script call
 * goes through its binding row, which refuses a null screen where the row asks for it, and then
 * reaches the kq_interface function, or for widgetgettext a wrapper that first checks the buffer.
 * kq_interface_ginstall hands the binding table and the packed script header to the import code,
 * while two getters give out the binding table and the unpacked header. The tables are constant
 * and stay owned here.
 */
#include "kq_interface_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_interface.h"
#include "kq_zov.h"

namespace {

// A named array because kq_bind_outrow takes it as a template argument, which a string literal
// cannot be.
constexpr char kq_interface_sourcename[] = "sources/graph/kq_interface_bind";

// A row: bits of checked refuse a null screen (reported with the row's
// line, nothing called), bits of out name the colour and geometry
// variables written back, which the operation only writes.
template <auto F, unsigned checked, unsigned out, int line> constexpr kq_tzovbinding kq_ginterface(const char *name)
{
    // Bit n stands for parameter n, counted from 0. The screen is parameter 0, so checked is 0x1
    // in each row built here except that of kq_interface_new, which takes no parameter. In the two
    // rows with 0x3c, binary 111100, the bits are 2 to 5: the four pointers that follow the screen
    // and the index.
    return kq_bind_outrow<kq_interface_sourcename, F, checked, out, out, 0, line>(name);
}

// The script's buffer must hold the 512 bytes written into it.
template <int line> void kq_ginterface_gettext(kq_tinterface *interface, int index, char *buffer)
{
    // Null is tested by itself, so it is refused whatever kq_bind_holds answers for it. The size
    // must stay in step with the 512 bytes that kq_interface_widgetgettext may write.
    if (!kq_bind_holds(buffer, 512, 1) || buffer == nullptr) {
        // The table row passes its own __LINE__ both to this wrapper and to kq_ginterface, so a
        // refused buffer and a null screen are reported at the same line.
        kq_zov_error(kq_interface_sourcename, line);
        return;
    }
    // The screen needs no test here, as the row refuses a null one before this wrapper is entered.
    kq_interface_widgetgettext(interface, index, buffer);
}

// The one row whose words are written out: the C++ function takes nothing and gives an int, while
// its declaration below has no result and one kq_tzov parameter.
constexpr const char *kq_interface_ginstallwords[] = {"nothing", "void"};

// Functions without a result give 0.
const kq_tzovbinding kq_interface_binding[] = {
    kq_zov_bindwords("kq_interface_ginstall", kq_interface_ginstall, kq_interface_ginstallwords),
    kq_ginterface<kq_interface_new, 0x0, 0x0, __LINE__>("kq_interface_new"),
    kq_ginterface<kq_interface_free, 0x1, 0x0, __LINE__>("kq_interface_free"),
    kq_ginterface<kq_interface_getparentclass, 0x1, 0x0, __LINE__>("kq_interface_getparentclass"),
    kq_ginterface<kq_interface_setparentclass, 0x1, 0x0, __LINE__>("kq_interface_setparentclass"),
    kq_ginterface<kq_interface_addref, 0x1, 0x0, __LINE__>("kq_interface_addref"),
    kq_ginterface<kq_interface_getref, 0x1, 0x0, __LINE__>("kq_interface_getref"),
    kq_ginterface<kq_interface_getname, 0x1, 0x0, __LINE__>("kq_interface_getname"),
    kq_ginterface<kq_interface_setname, 0x1, 0x0, __LINE__>("kq_interface_setname"),
    kq_ginterface<kq_interface_getgrapheditor, 0x1, 0x0, __LINE__>("kq_interface_getgrapheditor"),
    kq_ginterface<kq_interface_setgrapheditor, 0x1, 0x0, __LINE__>("kq_interface_setgrapheditor"),
    kq_ginterface<kq_interface_getinputmode, 0x1, 0x0, __LINE__>("kq_interface_getinputmode"),
    kq_ginterface<kq_interface_setinputmode, 0x1, 0x0, __LINE__>("kq_interface_setinputmode"),
    kq_ginterface<kq_interface_setbackground, 0x1, 0x0, __LINE__>("kq_interface_setbackground"),
    kq_ginterface<kq_interface_setanim, 0x1, 0x0, __LINE__>("kq_interface_setanim"),
    kq_ginterface<kq_interface_getselectedwidget, 0x1, 0x0, __LINE__>("kq_interface_getselectedwidget"),
    kq_ginterface<kq_interface_setselectedwidget, 0x1, 0x0, __LINE__>("kq_interface_setselectedwidget"),
    kq_ginterface<kq_interface_getactivatedwidget, 0x1, 0x0, __LINE__>("kq_interface_getactivatedwidget"),
    kq_ginterface<kq_interface_setactivatedwidget, 0x1, 0x0, __LINE__>("kq_interface_setactivatedwidget"),
    kq_ginterface<kq_interface_preinstall, 0x1, 0x0, __LINE__>("kq_interface_preinstall"),
    kq_ginterface<kq_interface_install, 0x1, 0x0, __LINE__>("kq_interface_install"),
    kq_ginterface<kq_interface_uninstall, 0x1, 0x0, __LINE__>("kq_interface_uninstall"),
    kq_ginterface<kq_interface_postuninstall, 0x1, 0x0, __LINE__>("kq_interface_postuninstall"),
    kq_ginterface<kq_interface_manage, 0x1, 0x0, __LINE__>("kq_interface_manage"),
    kq_ginterface<kq_interface_display, 0x1, 0x0, __LINE__>("kq_interface_display"),
    kq_ginterface<kq_interface_getnbwidget, 0x1, 0x0, __LINE__>("kq_interface_getnbwidget"),
    kq_ginterface<kq_interface_getnamedwidget, 0x1, 0x0, __LINE__>("kq_interface_getnamedwidget"),
    kq_ginterface<kq_interface_widgetgetname, 0x1, 0x0, __LINE__>("kq_interface_widgetgetname"),
    kq_ginterface<kq_interface_widgetgettype, 0x1, 0x0, __LINE__>("kq_interface_widgetgettype"),
    kq_ginterface<kq_interface_widgetisenabled, 0x1, 0x0, __LINE__>("kq_interface_widgetisenabled"),
    kq_ginterface<kq_interface_widgetenable, 0x1, 0x0, __LINE__>("kq_interface_widgetenable"),
    kq_ginterface<kq_interface_widgetishidden, 0x1, 0x0, __LINE__>("kq_interface_widgetishidden"),
    kq_ginterface<kq_interface_widgethide, 0x1, 0x0, __LINE__>("kq_interface_widgethide"),
    kq_ginterface<kq_interface_widgetgetcolor, 0x1, 0x3c, __LINE__>("kq_interface_widgetgetcolor"),
    kq_ginterface<kq_interface_widgetsetcolor, 0x1, 0x0, __LINE__>("kq_interface_widgetsetcolor"),
    kq_ginterface<kq_interface_widgetgetattribute, 0x1, 0x3c, __LINE__>("kq_interface_widgetgetattribute"),
    kq_ginterface<kq_interface_widgetsetattribute, 0x1, 0x0, __LINE__>("kq_interface_widgetsetattribute"),
    kq_ginterface<kq_interface_widgetgetvalue, 0x1, 0x0, __LINE__>("kq_interface_widgetgetvalue"),
    kq_ginterface<kq_interface_widgetsetvalue, 0x1, 0x0, __LINE__>("kq_interface_widgetsetvalue"),
    kq_ginterface<kq_interface_widgetgetunicodetext, 0x1, 0x0, __LINE__>("kq_interface_widgetgetunicodetext"),
    kq_ginterface<kq_interface_widgetsetunicodetext, 0x1, 0x0, __LINE__>("kq_interface_widgetsetunicodetext"),
    kq_ginterface<kq_ginterface_gettext<__LINE__>, 0x1, 0x0, __LINE__>("kq_interface_widgetgettext"),
    kq_ginterface<kq_interface_widgetsettext, 0x1, 0x0, __LINE__>("kq_interface_widgetsettext"),
};
constexpr int kq_interface_nbbinding =
    static_cast<int>(sizeof kq_interface_binding / sizeof kq_interface_binding[0]);
// One row for each of the 42 functions declared in kq_interface.h, plus kq_interface_ginstall: 42
// + 1 = 43. Adding a row stops the build until this number is raised, a reminder to extend the
// declarations too.
static_assert(kq_interface_nbbinding == 43);

// The type names the declarations use beyond plain words such as int, string and void. A
// declaration that brings in a further kq_ type calls for its name here.
constexpr const char *kq_interface_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tgrapheditor",
                                             "kq_tinterface"};
// Each string gives the result, the function's name, then a type and a name for each parameter; a
// lone "nothing" stands for an empty parameter list. So kq_interface_widgetgetvalue has an int
// result, a kq_tinterface and an int index. rint and rfloat mark variables written back and stand
// where the binding rows have their 0x3c bits. The strings keep the order of the binding table.
constexpr const char *kq_interface_declaration[] = {
    "nothing,kq_interface_ginstall,kq_tzov,ptr_tzov",
    "kq_tinterface,kq_interface_new,nothing",
    "nothing,kq_interface_free,kq_tinterface,ptr_tinterface",
    "void,kq_interface_getparentclass,kq_tinterface,ptr_tinterface",
    "nothing,kq_interface_setparentclass,kq_tinterface,ptr_tinterface,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "nothing,kq_interface_addref,kq_tinterface,ptr_tinterface",
    "int,kq_interface_getref,kq_tinterface,ptr_tinterface",
    "string,kq_interface_getname,kq_tinterface,ptr_tinterface",
    "nothing,kq_interface_setname,kq_tinterface,ptr_tinterface,string,name",
    "kq_tgrapheditor,kq_interface_getgrapheditor,kq_tinterface,ptr_tinterface",
    "nothing,kq_interface_setgrapheditor,kq_tinterface,ptr_tinterface,kq_tgrapheditor,ptr_tgrapheditor",
    "int,kq_interface_getinputmode,kq_tinterface,ptr_tinterface",
    "nothing,kq_interface_setinputmode,kq_tinterface,ptr_tinterface,int,mode",
    "nothing,kq_interface_setbackground,kq_tinterface,ptr_tinterface,int,index,int,render,int,alpha,int,red,int,green,int,blue,float,depth",
    "nothing,kq_interface_setanim,kq_tinterface,ptr_tinterface,float,posy,int,render,int,alpha,int,red,int,green,int,blue,float,depth",
    "int,kq_interface_getselectedwidget,kq_tinterface,ptr_tinterface",
    "nothing,kq_interface_setselectedwidget,kq_tinterface,ptr_tinterface,int,index",
    "int,kq_interface_getactivatedwidget,kq_tinterface,ptr_tinterface",
    "nothing,kq_interface_setactivatedwidget,kq_tinterface,ptr_tinterface,int,index",
    "nothing,kq_interface_preinstall,kq_tinterface,ptr_tinterface,kq_tbase,ptr_tbase",
    "nothing,kq_interface_install,kq_tinterface,ptr_tinterface,kq_tbase,ptr_tbase",
    "nothing,kq_interface_uninstall,kq_tinterface,ptr_tinterface,kq_tbase,ptr_tbase",
    "nothing,kq_interface_postuninstall,kq_tinterface,ptr_tinterface,kq_tbase,ptr_tbase",
    "nothing,kq_interface_manage,kq_tinterface,ptr_tinterface",
    "nothing,kq_interface_display,kq_tinterface,ptr_tinterface",
    "int,kq_interface_getnbwidget,kq_tinterface,ptr_tinterface",
    "int,kq_interface_getnamedwidget,kq_tinterface,ptr_tinterface,string,name",
    "string,kq_interface_widgetgetname,kq_tinterface,ptr_tinterface,int,index",
    "int,kq_interface_widgetgettype,kq_tinterface,ptr_tinterface,int,index",
    "int,kq_interface_widgetisenabled,kq_tinterface,ptr_tinterface,int,index",
    "nothing,kq_interface_widgetenable,kq_tinterface,ptr_tinterface,int,index,int,flag",
    "int,kq_interface_widgetishidden,kq_tinterface,ptr_tinterface,int,index",
    "nothing,kq_interface_widgethide,kq_tinterface,ptr_tinterface,int,index,int,flag",
    "nothing,kq_interface_widgetgetcolor,kq_tinterface,ptr_tinterface,int,index,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_interface_widgetsetcolor,kq_tinterface,ptr_tinterface,int,index,int,alpha,int,red,int,green,int,blue",
    "nothing,kq_interface_widgetgetattribute,kq_tinterface,ptr_tinterface,int,index,rfloat,posx,rfloat,posy,rfloat,sizex,rfloat,sizey",
    "nothing,kq_interface_widgetsetattribute,kq_tinterface,ptr_tinterface,int,index,float,posx,float,posy,float,sizex,float,sizey",
    "int,kq_interface_widgetgetvalue,kq_tinterface,ptr_tinterface,int,index",
    "nothing,kq_interface_widgetsetvalue,kq_tinterface,ptr_tinterface,int,index,int,value",
    "void,kq_interface_widgetgetunicodetext,kq_tinterface,ptr_tinterface,int,index",
    "nothing,kq_interface_widgetsetunicodetext,kq_tinterface,ptr_tinterface,int,index,void,text",
    "nothing,kq_interface_widgetgettext,kq_tinterface,ptr_tinterface,int,index,void,text",
    "nothing,kq_interface_widgetsettext,kq_tinterface,ptr_tinterface,int,index,string,text",
};
// Only the number of strings is compared. A wrong name, type or order still compiles, so change a
// declaration together with its row and its C++ prototype.
static_assert(sizeof kq_interface_declaration / sizeof kq_interface_declaration[0] == 43);
constexpr kq_tbindheader kq_interface_header =
    kq_bind_header(kq_interface_type, nullptr, nullptr, kq_interface_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_interface_zhz[] __attribute__((weak));
// Weak, so the program links even when no packed header is built in; both symbols then have a null
// address, and reading the size itself would go through null.
extern const int kq_interface_zhzsize __attribute__((weak));

int kq_interface_ginstall()
{
    // The size is passed by address for that reason: kq_bind_import receives a null pointer it can
    // test, where a plain value would already have been read here.
    return kq_bind_import("tolvenarkq.kq_interface", kq_interface_binding, kq_interface_nbbinding,
                          kq_interface_zhz, &kq_interface_zhzsize);
}

// The table is static: the caller must not free it, and the pointer holds for the whole run.
const kq_tzovbinding *kq_interface_getbinding(int *count)
{
    // count is optional; when given it receives 43.
    if (count != nullptr)
        *count = kq_interface_nbbinding;
    return kq_interface_binding;
}

// Static like the binding table, so not to be freed either.
const kq_tbindheader *kq_interface_getheader()
{
    return &kq_interface_header;
}
