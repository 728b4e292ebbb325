/*
 * Makes the light operations callable from scripts through one constant table, where a row pairs a
 * script name with a thunk generated from the C function. The row templates decide how arguments
 * are treated: whether a null light is refused before the call, and which references are written
 * back afterwards. Merge has a thunk written by hand because two of its arguments need the null
 * test. Beside the table stands a list of text declarations for the header tool, which must be
 * kept in the same order and length. The import callback hands the table over, and the remaining
 * accessors lend out the constant data.
 */
#include "kq_light_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_light.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal, because it is passed as a template argument and C++ doesn't
// accept a string literal there. The error reports in the merge thunk use the same name.
constexpr char kq_light_sourcename[] = "sources/kq_light";

// A row taking the light first: a null one is reported with the row's line
// and gives 0 without calling the operation; bits of out name the
// references written back, read first unless their bit is also in fresh.
template <auto F, int line, unsigned out = 0, unsigned fresh = 0>
constexpr kq_tzovbinding kq_glight(const char *name)
{
    // The masks count arguments from bit 0, so 0x1 means argument 0, the light, is the one that
    // must not be null. The line is a template parameter filled in with __LINE__ at the row
    // itself; written inside this function, __LINE__ would be the same for all rows and a report
    // could not tell which operation was refused. F can also be an adapter, as in kq_bind_int
    // around the setters, which turns their record result into the 0 a script receives.
    return kq_bind_outrow<kq_light_sourcename, F, 0x1, out, fresh, 0, line>(name);
}
// A row whose references the operation only writes.
template <auto F, int line, unsigned out> constexpr kq_tzovbinding kq_glightfresh(const char *name)
{
    // Passing out twice puts each written-back reference in fresh too, so its old script value
    // isn't read first. For kq_light_getpos the mask is 0xe, binary 1110: bits 1, 2 and 3 are x, y
    // and z, and bit 0 stays clear because the light is only an input. kq_light_getlensflareangle
    // has two references and so uses 0x6, binary 110.
    return kq_glight<F, line, out, out>(name);
}
// A row without a light, or one whose operation takes a null light itself
// (the flag tests answer 0, savechunck writes an empty chunk).
template <auto F> constexpr kq_tzovbinding kq_glightfree(const char *name)
{
    // No mask and no line are given, so nothing is tested or reported here. Use it for a light
    // operation only if that operation copes with null itself; otherwise the null would reach the
    // C code.
    return kq_bind_row<kq_light_sourcename, F>(name);
}

// Both lights are tested, each reported from its own line.
int kq_glight_merge()
{
    // Starts as null so that a fetch that leaves it untouched ends in the error branch below and
    // not with a wild pointer.
    void *light = nullptr;
    kq_zov_getargumentvoid(0, &light);
    if (light == nullptr) {
        // __LINE__ has its value from this very line, so a report for the first light differs from
        // the one for the source further down. Moving both into a shared helper would lose that
        // difference.
        kq_zov_error(kq_light_sourcename, __LINE__);
        return 0;
    }
    // The source is fetched only once the first light has passed, so a call with two nulls gives
    // one report, for argument 0.
    void *src = nullptr;
    kq_zov_getargumentvoid(1, &src);
    if (src == nullptr) {
        kq_zov_error(kq_light_sourcename, __LINE__);
        return 0;
    }
    // A void pointer carries no type, so the casts rely on the script passing two lights; null is
    // the only case sorted out above. The order matters: argument 0 is the light merged into and
    // argument 1 the source.
    kq_light_merge(static_cast<kq_tlight *>(light), static_cast<kq_tlight *>(src));
    return 0;
}

// The first word is the result and the others are the arguments in order: an int, then two
// pointers as void. They are spelled out because the thunk takes no C++ parameters from which
// types could be derived, so they must be changed together with its fetches.
constexpr const char *kq_glight_mergewords[] = {"int", "void", "void"};

// Each script name is paired with the C constant of the same spelling, so a changed value follows
// by itself but a renamed constant needs its string edited as well.
constexpr kq_tbindconstant kq_light_constants[] = {
    {"kq_light_animnone", kq_light_animnone},
    {"kq_light_animrandom", kq_light_animrandom},
    {"kq_light_animfire", kq_light_animfire},
    {"kq_light_animpulse", kq_light_animpulse},
};

// The script header as the module's documentation writes it, in the order
// of the registrations.
constexpr const char *kq_light_type[] = {"kq_tlight", "kq_tfield", "kq_tdeleteparentclass"};
// An entry is a comma-separated list: result type, function name, then a type and a name for each
// argument, or the single word nothing when there are none. A leading r marks a reference, so
// "rint,anglex" is an int written back to the script. The setters are declared as nothing even
// though their rows give 0. These strings are plain text that the compiler doesn't compare with
// the C functions, so a changed signature has to be carried over by hand.
constexpr const char *kq_light_declaration[] = {
    "float,kq_light_getradius,kq_tlight,ptr_tlight",
    "float,kq_light_gethaloradius,kq_tlight,ptr_tlight",
    "float,kq_light_gethalodistance,kq_tlight,ptr_tlight",
    "float,kq_light_getlensflareradius,kq_tlight,ptr_tlight",
    "string,kq_light_getname,kq_tlight,ptr_tlight",
    "void,kq_light_getparentclass,kq_tlight,ptr_tlight",
    "kq_tlight,kq_light_new,nothing",
    "kq_tlight,kq_light_load,string,filename",
    "kq_tlight,kq_light_loadchunck,int,filenum,int,filelen,int,offset",
    "kq_tlight,kq_light_copy,kq_tlight,ptr_tlight",
    "kq_tfield,kq_light_getfield,kq_tlight,ptr_tlight",
    "string,kq_light_gethalomaterialname,kq_tlight,ptr_tlight",
    "string,kq_light_getlensflarematerialname,kq_tlight,ptr_tlight",
    "nothing,kq_light_setparentclass,kq_tlight,ptr_tlight,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "int,kq_light_save,kq_tlight,ptr_tlight,string,filename",
    "int,kq_light_savechunck,kq_tlight,ptr_tlight,int,filenum",
    "int,kq_light_free,kq_tlight,ptr_tlight",
    "nothing,kq_light_addref,kq_tlight,ptr_tlight",
    "int,kq_light_getref,kq_tlight,ptr_tlight",
    "nothing,kq_light_merge,kq_tlight,ptr_tlight,kq_tlight,src_tlight",
    "nothing,kq_light_setname,kq_tlight,ptr_tlight,string,name",
    "nothing,kq_light_setfield,kq_tlight,ptr_tlight,kq_tfield,ptr_tfield",
    "int,kq_light_getcurrentsector,kq_tlight,ptr_tlight",
    "nothing,kq_light_disable,kq_tlight,ptr_tlight",
    "nothing,kq_light_enable,kq_tlight,ptr_tlight",
    "int,kq_light_isenabled,kq_tlight,ptr_tlight",
    "nothing,kq_light_setworld,kq_tlight,ptr_tlight",
    "nothing,kq_light_unsetworld,kq_tlight,ptr_tlight",
    "int,kq_light_isworld,kq_tlight,ptr_tlight",
    "nothing,kq_light_setactor,kq_tlight,ptr_tlight",
    "nothing,kq_light_unsetactor,kq_tlight,ptr_tlight",
    "int,kq_light_isactor,kq_tlight,ptr_tlight",
    "nothing,kq_light_setshadow,kq_tlight,ptr_tlight",
    "nothing,kq_light_unsetshadow,kq_tlight,ptr_tlight",
    "int,kq_light_isshadow,kq_tlight,ptr_tlight",
    "nothing,kq_light_setambient,kq_tlight,ptr_tlight",
    "nothing,kq_light_unsetambient,kq_tlight,ptr_tlight",
    "int,kq_light_isambient,kq_tlight,ptr_tlight",
    "nothing,kq_light_getfirstpos,kq_tlight,ptr_tlight,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_light_setfirstpos,kq_tlight,ptr_tlight,float,posx,float,posy,float,posz",
    "nothing,kq_light_getpos,kq_tlight,ptr_tlight,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_light_setpos,kq_tlight,ptr_tlight,float,posx,float,posy,float,posz",
    "nothing,kq_light_setradius,kq_tlight,ptr_tlight,float,radius",
    "nothing,kq_light_getcolor,kq_tlight,ptr_tlight,rint,red,rint,green,rint,blue",
    "nothing,kq_light_setcolor,kq_tlight,ptr_tlight,int,red,int,green,int,blue",
    "int,kq_light_getanimtype,kq_tlight,ptr_tlight",
    "nothing,kq_light_setanimtype,kq_tlight,ptr_tlight,int,type",
    "nothing,kq_light_getanimlowcolor,kq_tlight,ptr_tlight,rint,red,rint,green,rint,blue",
    "nothing,kq_light_setanimlowcolor,kq_tlight,ptr_tlight,int,red,int,green,int,blue",
    "nothing,kq_light_getanimhighcolor,kq_tlight,ptr_tlight,rint,red,rint,green,rint,blue",
    "nothing,kq_light_setanimhighcolor,kq_tlight,ptr_tlight,int,red,int,green,int,blue",
    "int,kq_light_getanimfrequency,kq_tlight,ptr_tlight",
    "nothing,kq_light_setanimfrequency,kq_tlight,ptr_tlight,int,frequency",
    "nothing,kq_light_sethalomaterialname,kq_tlight,ptr_tlight,string,name",
    "int,kq_light_gethalomaterial,kq_tlight,ptr_tlight",
    "nothing,kq_light_sethalomaterial,kq_tlight,ptr_tlight,int,material",
    "nothing,kq_light_sethaloradius,kq_tlight,ptr_tlight,float,radius",
    "nothing,kq_light_sethalodistance,kq_tlight,ptr_tlight,float,distance",
    "nothing,kq_light_setlensflarematerialname,kq_tlight,ptr_tlight,string,name",
    "int,kq_light_getlensflarematerial,kq_tlight,ptr_tlight",
    "nothing,kq_light_setlensflarematerial,kq_tlight,ptr_tlight,int,material",
    "nothing,kq_light_setlensflareradius,kq_tlight,ptr_tlight,float,radius",
    "nothing,kq_light_getlensflareangle,kq_tlight,ptr_tlight,rint,anglex,rint,angley",
    "nothing,kq_light_setlensflareangle,kq_tlight,ptr_tlight,int,anglex,int,angley",
};
// Being constexpr, it is built during compilation and needs no start-up code, so
// kq_light_getheader can be called at any time, even from another file's static initialiser.
constexpr kq_tbindheader kq_light_header =
    kq_bind_header(kq_light_type, "kq_light", "kq_tlight", kq_light_declaration);

} // namespace

// Weak, so the program links even if nothing defines the array; its address is then null. It
// stands outside the unnamed namespace because a name in there has internal linkage and could not
// match a definition in another file.
extern const uint8_t kq_light_zhz[] __attribute__((weak));
// Weak like the array it belongs to, so its value must not be read before its address has been
// tested.
extern const int kq_light_zhzsize __attribute__((weak));

// The setters hand the light back, which means nothing to a script: they
// give 0.
const kq_tzovbinding kq_light_binding[] = {
    kq_glight<kq_light_getradius, __LINE__>("kq_light_getradius"),
    kq_glight<kq_light_gethaloradius, __LINE__>("kq_light_gethaloradius"),
    kq_glight<kq_light_gethalodistance, __LINE__>("kq_light_gethalodistance"),
    kq_glight<kq_light_getlensflareradius, __LINE__>("kq_light_getlensflareradius"),
    kq_glight<kq_light_getname, __LINE__>("kq_light_getname"),
    kq_glight<kq_light_getparentclass, __LINE__>("kq_light_getparentclass"),
    kq_glightfree<kq_light_new>("kq_light_new"),
    kq_glightfree<kq_light_load>("kq_light_load"),
    kq_glightfree<kq_light_loadchunck>("kq_light_loadchunck"),
    kq_glight<kq_light_copy, __LINE__>("kq_light_copy"),
    kq_glight<kq_light_getfield, __LINE__>("kq_light_getfield"),
    kq_glight<kq_light_gethalomaterialname, __LINE__>("kq_light_gethalomaterialname"),
    kq_glight<kq_light_getlensflarematerialname, __LINE__>("kq_light_getlensflarematerialname"),
    kq_glight<kq_bind_int<kq_light_setparentclass>, __LINE__>("kq_light_setparentclass"),
    kq_glight<kq_light_save, __LINE__>("kq_light_save"),
    kq_glightfree<kq_light_savechunck>("kq_light_savechunck"),
    kq_glight<kq_light_free, __LINE__>("kq_light_free"),
    kq_glight<kq_bind_int<kq_light_addref>, __LINE__>("kq_light_addref"),
    kq_glight<kq_light_getref, __LINE__>("kq_light_getref"),
    kq_zov_bindwords("kq_light_merge", kq_glight_merge, kq_glight_mergewords),
    kq_glight<kq_bind_int<kq_light_setname>, __LINE__>("kq_light_setname"),
    kq_glight<kq_bind_int<kq_light_setfield>, __LINE__>("kq_light_setfield"),
    kq_glight<kq_light_getcurrentsector, __LINE__>("kq_light_getcurrentsector"),
    kq_glight<kq_bind_int<kq_light_disable>, __LINE__>("kq_light_disable"),
    kq_glight<kq_bind_int<kq_light_enable>, __LINE__>("kq_light_enable"),
    kq_glightfree<kq_light_isenabled>("kq_light_isenabled"),
    kq_glight<kq_bind_int<kq_light_setworld>, __LINE__>("kq_light_setworld"),
    kq_glight<kq_bind_int<kq_light_unsetworld>, __LINE__>("kq_light_unsetworld"),
    kq_glightfree<kq_light_isworld>("kq_light_isworld"),
    kq_glight<kq_bind_int<kq_light_setactor>, __LINE__>("kq_light_setactor"),
    kq_glight<kq_bind_int<kq_light_unsetactor>, __LINE__>("kq_light_unsetactor"),
    kq_glightfree<kq_light_isactor>("kq_light_isactor"),
    kq_glight<kq_bind_int<kq_light_setshadow>, __LINE__>("kq_light_setshadow"),
    kq_glight<kq_bind_int<kq_light_unsetshadow>, __LINE__>("kq_light_unsetshadow"),
    kq_glightfree<kq_light_isshadow>("kq_light_isshadow"),
    kq_glight<kq_bind_int<kq_light_setambient>, __LINE__>("kq_light_setambient"),
    kq_glight<kq_bind_int<kq_light_unsetambient>, __LINE__>("kq_light_unsetambient"),
    kq_glightfree<kq_light_isambient>("kq_light_isambient"),
    kq_glightfresh<kq_light_getfirstpos, __LINE__, 0xe>("kq_light_getfirstpos"),
    kq_glight<kq_bind_int<kq_light_setfirstpos>, __LINE__>("kq_light_setfirstpos"),
    kq_glightfresh<kq_light_getpos, __LINE__, 0xe>("kq_light_getpos"),
    kq_glight<kq_bind_int<kq_light_setpos>, __LINE__>("kq_light_setpos"),
    kq_glight<kq_bind_int<kq_light_setradius>, __LINE__>("kq_light_setradius"),
    kq_glightfresh<kq_light_getcolor, __LINE__, 0xe>("kq_light_getcolor"),
    kq_glight<kq_bind_int<kq_light_setcolor>, __LINE__>("kq_light_setcolor"),
    kq_glight<kq_light_getanimtype, __LINE__>("kq_light_getanimtype"),
    kq_glight<kq_bind_int<kq_light_setanimtype>, __LINE__>("kq_light_setanimtype"),
    kq_glightfresh<kq_light_getanimlowcolor, __LINE__, 0xe>("kq_light_getanimlowcolor"),
    kq_glight<kq_bind_int<kq_light_setanimlowcolor>, __LINE__>("kq_light_setanimlowcolor"),
    kq_glightfresh<kq_light_getanimhighcolor, __LINE__, 0xe>("kq_light_getanimhighcolor"),
    kq_glight<kq_bind_int<kq_light_setanimhighcolor>, __LINE__>("kq_light_setanimhighcolor"),
    kq_glight<kq_light_getanimfrequency, __LINE__>("kq_light_getanimfrequency"),
    kq_glight<kq_bind_int<kq_light_setanimfrequency>, __LINE__>("kq_light_setanimfrequency"),
    kq_glight<kq_bind_int<kq_light_sethalomaterialname>, __LINE__>("kq_light_sethalomaterialname"),
    kq_glight<kq_light_gethalomaterial, __LINE__>("kq_light_gethalomaterial"),
    kq_glight<kq_bind_int<kq_light_sethalomaterial>, __LINE__>("kq_light_sethalomaterial"),
    kq_glight<kq_bind_int<kq_light_sethaloradius>, __LINE__>("kq_light_sethaloradius"),
    kq_glight<kq_bind_int<kq_light_sethalodistance>, __LINE__>("kq_light_sethalodistance"),
    kq_glight<kq_bind_int<kq_light_setlensflarematerialname>, __LINE__>("kq_light_setlensflarematerialname"),
    kq_glight<kq_light_getlensflarematerial, __LINE__>("kq_light_getlensflarematerial"),
    kq_glight<kq_bind_int<kq_light_setlensflarematerial>, __LINE__>("kq_light_setlensflarematerial"),
    kq_glight<kq_bind_int<kq_light_setlensflareradius>, __LINE__>("kq_light_setlensflareradius"),
    kq_glightfresh<kq_light_getlensflareangle, __LINE__, 0x6>("kq_light_getlensflareangle"),
    kq_glight<kq_bind_int<kq_light_setlensflareangle>, __LINE__>("kq_light_setlensflareangle"),
};
// Taken from the array itself, so the count given to the import and to kq_light_getbinding can't
// drift from the rows.
constexpr int kq_light_nbbinding = static_cast<int>(sizeof kq_light_binding / sizeof kq_light_binding[0]);
// Adding or removing a row stops the build until this number is changed, a reminder that the
// declarations need the same edit.
static_assert(kq_light_nbbinding == 64);
// Together with the check above this keeps both lists at 64 entries. Only the totals are compared:
// a row missing from one list is caught, but two entries swapped in one of them are not.
static_assert(sizeof kq_light_declaration / sizeof kq_light_declaration[0] == 64);

int kq_light_ginstall()
{
    // The size goes in as an address and not as a value, since reading it here would dereference
    // null when the weak symbol has no definition.
    return kq_bind_import("tolvenarkq.kq_light", kq_light_binding, kq_light_nbbinding, kq_light_zhz,
                          &kq_light_zhzsize);
}

// Lends the static table, which lives as long as the program, so the caller must not free it.
const kq_tzovbinding *kq_light_getbinding(int *count)
{
    // A caller that wants only the table may pass null for count.
    if (count != nullptr)
        *count = kq_light_nbbinding;
    return kq_light_binding;
}

// Works like kq_light_getbinding: the array is lent and count is optional. The number is worked
// out from the array, so a new constant needs no other change here.
const kq_tbindconstant *kq_light_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_light_constants / sizeof kq_light_constants[0]);
    return kq_light_constants;
}

// Returns the address of constant data, so repeated calls give the same pointer and there is
// nothing to release.
const kq_tbindheader *kq_light_getheader()
{
    return &kq_light_header;
}
