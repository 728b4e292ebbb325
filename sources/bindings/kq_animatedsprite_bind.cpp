/*
 * Makes the animated sprite functions callable from scripts, through one table that pairs each
 * script name with a handler. A row that takes a sprite goes through kq_ganimatedsprite_checked,
 * which looks at argument 0 before the general thunk takes over; the rows that take no sprite skip
 * that step. kq_animatedsprite_ginstall hands the table to the importer, while the two getters
 * give out the same table and the written-out header. Everything kept here is constant, so the
 * calls share no changing state and need no order among themselves.
 */
#include "kq_animatedsprite_bind.h"

#include <cstdint>

#include "kq_animatedsprite.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// A named array with static storage, because a string literal cannot be a template argument and
// the handlers take this name as one.
constexpr char kq_animatedsprite_sourcename[] = "kq_animatedsprite";

// The sprite in argument 0 is read before anything else: a null one is
// reported with the row's line and gives 0 (null) without reading further.
template <auto F, int line> typename kq_tzovarity<decltype(F)>::result kq_ganimatedsprite_checked()
{
    // Starts as null, so a read that stores nothing ends in the same refusal as a null sprite.
    void *sprite = nullptr;
    kq_zov_getargumentvoid(0, &sprite);
    if (sprite == nullptr) {
        kq_zov_error(kq_animatedsprite_sourcename, line);
        // The zero is made in the result type of F, so one template serves the int rows and the
        // pointer rows alike.
        return kq_zov_failurevalue<typename kq_tzovarity<decltype(F)>::result>(0);
    }
    // Argument 0 alone has been tested by now; a rule for a further argument has to be kept by the
    // thunk or by F.
    return kq_zov_thunk<kq_animatedsprite_sourcename, F, 0, line>();
}

// A row taking the sprite first.
template <auto F, int line> constexpr kq_tzovbinding kq_ganimatedsprite(const char *name)
{
    // The handler has no parameters of its own, so the signature is taken from F. As line is a
    // template argument, each row gets its own handler, and moving a row in the table changes the
    // number its null report shows.
    return kq_zov_bindsigned<F, 1>(name, kq_ganimatedsprite_checked<F, line>);
}
// A row without a sprite argument: nothing is checked.
template <auto F> constexpr kq_tzovbinding kq_ganimatedspritefree(const char *name)
{
    // Meant for functions such as kq_animatedsprite_new and kq_animatedsprite_load, which give a
    // sprite back instead of taking one; a test of argument 0 would misread a file name or number
    // as a sprite.
    return kq_bind_row<kq_animatedsprite_sourcename, F>(name);
}

// Written by hand because the C++ function takes no parameters while the script declaration of
// kq_animatedsprite_ginstall has one, so its own type could not supply this signature.
constexpr const char *kq_animatedsprite_ginstallwords[] = {"int", "void"};

// The script header as the module's documentation writes it.
constexpr const char *kq_animatedsprite_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tbitmap",
                                                  "kq_tanimatedsprite"};
// Each entry is the result type, the function name, then type and name pairs: setfreq reads as an
// int result, a sprite called ptr_tanimatedsprite and an int called freq. The word nothing stands
// for an empty argument list. Two entries are split over adjacent literals, which the compiler
// joins, so a comma between the halves would make two broken entries. The order follows the
// binding table.
constexpr const char *kq_animatedsprite_declaration[] = {
    "int,kq_animatedsprite_ginstall,kq_tzov,ptr_tzov",
    "void,kq_animatedsprite_getparentclass,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_setparentclass,kq_tanimatedsprite,ptr_tanimatedsprite,void,parentclass,"
    "kq_tdeleteparentclass,deleteparentclass",
    "kq_tanimatedsprite,kq_animatedsprite_new,nothing",
    "kq_tanimatedsprite,kq_animatedsprite_load,string,filename",
    "kq_tanimatedsprite,kq_animatedsprite_loadchunck,int,filenum,int,filelen,int,offset",
    "int,kq_animatedsprite_save,kq_tanimatedsprite,ptr_tanimatedsprite,string,filename",
    "int,kq_animatedsprite_savechunck,kq_tanimatedsprite,ptr_tanimatedsprite,int,filenum",
    "int,kq_animatedsprite_free,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_addref,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_getref,kq_tanimatedsprite,ptr_tanimatedsprite",
    "kq_tanimatedsprite,kq_animatedsprite_copy,kq_tanimatedsprite,ptr_tanimatedsprite",
    "string,kq_animatedsprite_getname,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_setname,kq_tanimatedsprite,ptr_tanimatedsprite,string,name",
    "int,kq_animatedsprite_getfreq,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_setfreq,kq_tanimatedsprite,ptr_tanimatedsprite,int,freq",
    "int,kq_animatedsprite_isinverseanim,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_setinverseanim,kq_tanimatedsprite,ptr_tanimatedsprite,int,inverseanim",
    "int,kq_animatedsprite_initiate,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_manage,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_getcurrentcounter,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_setcurrentcounter,kq_tanimatedsprite,ptr_tanimatedsprite,int,currentcounter",
    "int,kq_animatedsprite_getcurrentindex,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_setcurrentindex,kq_tanimatedsprite,ptr_tanimatedsprite,int,currentindex",
    "int,kq_animatedsprite_islooped,kq_tanimatedsprite,ptr_tanimatedsprite",
    "kq_tbitmap,kq_animatedsprite_getcurrentbitmap,kq_tanimatedsprite,ptr_tanimatedsprite",
    "int,kq_animatedsprite_insertbitmap,kq_tanimatedsprite,ptr_tanimatedsprite,kq_tbitmap,ptr_tbitmap,int,crunch,"
    "int,tolerance",
    "int,kq_animatedsprite_getnbbitmap,kq_tanimatedsprite,ptr_tanimatedsprite",
};
// Has static storage, so the address given out by kq_animatedsprite_getheader stays valid for the
// whole run.
constexpr kq_tbindheader kq_animatedsprite_header = kq_bind_header(
    kq_animatedsprite_type, "kq_animatedsprite", "kq_tanimatedsprite", kq_animatedsprite_declaration);

} // namespace

// Weak declarations let the program link without a definition of these two; their addresses are
// then null. Code here may therefore pass the addresses on but must not read the size directly.
extern const uint8_t kq_animatedsprite_zhz[] __attribute__((weak));
extern const int kq_animatedsprite_zhzsize __attribute__((weak));

// Setters and the operations without a result of their own give 0; free
// gives 0 too, the count left being no script's business.
const kq_tzovbinding kq_animatedsprite_binding[] = {
    kq_zov_bindwords("kq_animatedsprite_ginstall", kq_animatedsprite_ginstall, kq_animatedsprite_ginstallwords),
    kq_ganimatedsprite<kq_animatedsprite_getparentclass, __LINE__>("kq_animatedsprite_getparentclass"),
    kq_ganimatedsprite<kq_bind_int<kq_animatedsprite_setparentclass>, __LINE__>("kq_animatedsprite_setparentclass"),
    kq_ganimatedspritefree<kq_animatedsprite_new>("kq_animatedsprite_new"),
    kq_ganimatedspritefree<kq_animatedsprite_load>("kq_animatedsprite_load"),
    kq_ganimatedspritefree<kq_animatedsprite_loadchunck>("kq_animatedsprite_loadchunck"),
    kq_ganimatedsprite<kq_animatedsprite_save, __LINE__>("kq_animatedsprite_save"),
    kq_ganimatedsprite<kq_animatedsprite_savechunck, __LINE__>("kq_animatedsprite_savechunck"),
    kq_ganimatedsprite<kq_bind_int<kq_animatedsprite_free>, __LINE__>("kq_animatedsprite_free"),
    kq_ganimatedsprite<kq_bind_int<kq_animatedsprite_addref>, __LINE__>("kq_animatedsprite_addref"),
    kq_ganimatedsprite<kq_animatedsprite_getref, __LINE__>("kq_animatedsprite_getref"),
    kq_ganimatedsprite<kq_animatedsprite_copy, __LINE__>("kq_animatedsprite_copy"),
    kq_ganimatedsprite<kq_animatedsprite_getname, __LINE__>("kq_animatedsprite_getname"),
    kq_ganimatedsprite<kq_animatedsprite_setname, __LINE__>("kq_animatedsprite_setname"),
    kq_ganimatedsprite<kq_animatedsprite_getfreq, __LINE__>("kq_animatedsprite_getfreq"),
    kq_ganimatedsprite<kq_bind_int<kq_animatedsprite_setfreq>, __LINE__>("kq_animatedsprite_setfreq"),
    kq_ganimatedsprite<kq_animatedsprite_isinverseanim, __LINE__>("kq_animatedsprite_isinverseanim"),
    kq_ganimatedsprite<kq_bind_int<kq_animatedsprite_setinverseanim>, __LINE__>("kq_animatedsprite_setinverseanim"),
    kq_ganimatedsprite<kq_animatedsprite_initiate, __LINE__>("kq_animatedsprite_initiate"),
    kq_ganimatedsprite<kq_animatedsprite_manage, __LINE__>("kq_animatedsprite_manage"),
    kq_ganimatedsprite<kq_animatedsprite_getcurrentcounter, __LINE__>("kq_animatedsprite_getcurrentcounter"),
    kq_ganimatedsprite<kq_bind_int<kq_animatedsprite_setcurrentcounter>, __LINE__>(
        "kq_animatedsprite_setcurrentcounter"),
    kq_ganimatedsprite<kq_animatedsprite_getcurrentindex, __LINE__>("kq_animatedsprite_getcurrentindex"),
    kq_ganimatedsprite<kq_animatedsprite_setcurrentindex, __LINE__>("kq_animatedsprite_setcurrentindex"),
    kq_ganimatedsprite<kq_animatedsprite_islooped, __LINE__>("kq_animatedsprite_islooped"),
    kq_ganimatedsprite<kq_animatedsprite_getcurrentbitmap, __LINE__>("kq_animatedsprite_getcurrentbitmap"),
    kq_ganimatedsprite<kq_animatedsprite_insertbitmap, __LINE__>("kq_animatedsprite_insertbitmap"),
    kq_ganimatedsprite<kq_animatedsprite_getnbbitmap, __LINE__>("kq_animatedsprite_getnbbitmap"),
};
// Taken from the array itself, so the count passed to the importer cannot drift from the rows.
constexpr int kq_animatedsprite_nbbinding =
    static_cast<int>(sizeof kq_animatedsprite_binding / sizeof kq_animatedsprite_binding[0]);
// Stops the build when a row is added or lost. The declaration list above is not covered by this
// test, so change it together with the table and this number.
static_assert(kq_animatedsprite_nbbinding == 28);

int kq_animatedsprite_ginstall()
{
    // The size goes over as an address, not a value, since reading it here would go through a null
    // address when the weak symbol is undefined.
    return kq_bind_import("tolvenarkq.kq_animatedsprite", kq_animatedsprite_binding, kq_animatedsprite_nbbinding,
                          kq_animatedsprite_zhz, &kq_animatedsprite_zhzsize);
}

const kq_tzovbinding *kq_animatedsprite_getbinding(int *count)
{
    // A caller that wants just the table may pass null for the count.
    if (count != nullptr)
        *count = kq_animatedsprite_nbbinding;
    // Points at the static table, which the caller must not free. The table has no closing row, so
    // the count is the way to know where it ends.
    return kq_animatedsprite_binding;
}

const kq_tbindheader *kq_animatedsprite_getheader()
{
    return &kq_animatedsprite_header;
}
