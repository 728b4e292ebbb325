/*
 * Gives scripts access to the physics bodies through a constant table that pairs each script name
 * with a native function. The row templates wrap the natives at compile time, so a script call on
 * a body goes through the null check on its first argument before the native runs. Beside the
 * table stand the body type constants and the written declarations, which are kept by hand and
 * must follow the table. kq_physic_ginstall offers the table and the packed script header to an
 * import, while the getters hand out the same static data.
 */
#include "kq_physic_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_physic.h"
#include "kq_zov.h"

namespace {

// A named array, not a literal at the point of use, because it is passed as a template argument
// and C++ does not accept a string literal there.
constexpr char kq_physic_sourcename[] = "sources/kq_physic";

// A row taking the record (for install the level) first: a null one is
// reported with the row's line and gives 0 without calling the operation.
template <auto F, int line> constexpr kq_tzovbinding kq_gphysic(const char *name)
{
    // The mask 0x1 has only bit 0 set, matching the record in argument 0. The line is a template
    // argument, so __LINE__ expands at the table row and a report points to the row the script
    // called; moving a row changes the line reported.
    return kq_bind_outrow<kq_physic_sourcename, F, 0x1, 0, 0, 0, line>(name);
}
// A row that reads no handle.
template <auto F> constexpr kq_tzovbinding kq_gphysicfree(const char *name)
{
    return kq_bind_row<kq_physic_sourcename, F>(name);
}

// Given by hand because the C++ signature differs: the function returns int and takes nothing,
// while the script declaration has no result and one pointer argument.
constexpr const char *kq_physic_ginstallwords[] = {"nothing", "void"};

// The values follow the constants of kq_physic.h, but the names are plain strings, so a renamed
// constant must be changed in both columns.
constexpr kq_tbindconstant kq_physic_constants[] = {
    {"kq_physic_typerigidbodysphere", kq_physic_typerigidbodysphere},
    {"kq_physic_typerigidbodycylinder", kq_physic_typerigidbodycylinder},
    {"kq_physic_typerigidbodybox", kq_physic_typerigidbodybox},
    {"kq_physic_typerigidbodyfull", kq_physic_typerigidbodyfull},
};

// The script header as the module's documentation writes it; manage is
// declared without a native.
constexpr const char *kq_physic_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tactor",
                                          "kq_tphysic"};
// Each entry lists the result, the function name, then a type and a name per parameter, or a
// single "nothing" when there are none. So the entry for settype reads as no result, a kq_tphysic
// named ptr_tphysic and an int named type.
constexpr const char *kq_physic_declaration[] = {
    "nothing,kq_physic_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_physic_setparentclass,kq_tphysic,ptr_tphysic,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "nothing,kq_physic_install,kq_tbase,ptr_tbase",
    "nothing,kq_physic_uninstall,nothing",
    "int,kq_physic_free,kq_tphysic,ptr_tphysic",
    "nothing,kq_physic_addref,kq_tphysic,ptr_tphysic",
    "int,kq_physic_getref,kq_tphysic,ptr_tphysic",
    "nothing,kq_physic_setactor,kq_tphysic,ptr_tphysic,kq_tactor,ptr_tactor",
    "int,kq_physic_gettype,kq_tphysic,ptr_tphysic",
    "nothing,kq_physic_settype,kq_tphysic,ptr_tphysic,int,type",
    "nothing,kq_physic_setgravity,kq_tphysic,ptr_tphysic,float,gravity",
    "void,kq_physic_getparentclass,kq_tphysic,ptr_tphysic",
    "kq_tphysic,kq_physic_new,nothing",
    "kq_tactor,kq_physic_getactor,kq_tphysic,ptr_tphysic",
    "float,kq_physic_getgravity,kq_tphysic,ptr_tphysic",
    "int,kq_physic_manage,kq_tphysic,ptr_tphysic",
};
constexpr kq_tbindheader kq_physic_header =
    kq_bind_header(kq_physic_type, "kq_physic", "kq_tphysic", kq_physic_declaration);

} // namespace

// Weak, so the program links even without a definition of the packed header; the address is then
// null. It is declared outside the unnamed namespace because it must have external linkage to meet
// its definition.
extern const uint8_t kq_physic_zhz[] __attribute__((weak));
extern const int kq_physic_zhzsize __attribute__((weak));

// The operations without a result, or handing the record or the previous
// actor back, give 0.
const kq_tzovbinding kq_physic_binding[] = {
    kq_zov_bindwords("kq_physic_ginstall", kq_physic_ginstall, kq_physic_ginstallwords),
    kq_gphysic<kq_bind_int<kq_physic_setparentclass>, __LINE__>("kq_physic_setparentclass"),
    kq_gphysic<kq_physic_install, __LINE__>("kq_physic_install"),
    kq_gphysicfree<kq_physic_uninstall>("kq_physic_uninstall"),
    kq_gphysic<kq_physic_free, __LINE__>("kq_physic_free"),
    kq_gphysic<kq_bind_int<kq_physic_addref>, __LINE__>("kq_physic_addref"),
    kq_gphysic<kq_physic_getref, __LINE__>("kq_physic_getref"),
    kq_gphysic<kq_bind_int<kq_physic_setactor>, __LINE__>("kq_physic_setactor"),
    kq_gphysic<kq_physic_gettype, __LINE__>("kq_physic_gettype"),
    kq_gphysic<kq_physic_settype, __LINE__>("kq_physic_settype"),
    kq_gphysic<kq_physic_setgravity, __LINE__>("kq_physic_setgravity"),
    kq_gphysic<kq_physic_getparentclass, __LINE__>("kq_physic_getparentclass"),
    kq_gphysicfree<kq_physic_new>("kq_physic_new"),
    kq_gphysic<kq_physic_getactor, __LINE__>("kq_physic_getactor"),
    kq_gphysic<kq_physic_getgravity, __LINE__>("kq_physic_getgravity"),
};
constexpr int kq_physic_nbbinding = static_cast<int>(sizeof kq_physic_binding / sizeof kq_physic_binding[0]);
// The two asserts differ by one because manage has a declaration but no row. A new script function
// needs a row, a declaration and both numbers raised, or the build stops here.
static_assert(kq_physic_nbbinding == 15);
static_assert(sizeof kq_physic_declaration / sizeof kq_physic_declaration[0] == 16);

int kq_physic_ginstall()
{
    // The size goes by address, not by value: reading it here would dereference null when the weak
    // symbol has no definition.
    return kq_bind_import("tolvenarkq.kq_physic", kq_physic_binding, kq_physic_nbbinding, kq_physic_zhz,
                          &kq_physic_zhzsize);
}

const kq_tzovbinding *kq_physic_getbinding(int *count)
{
    // A caller that wants only the table may pass null. The table is static and const, so the
    // pointer stays valid for the whole run and must not be freed.
    if (count != nullptr)
        *count = kq_physic_nbbinding;
    return kq_physic_binding;
}

const kq_tbindconstant *kq_physic_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_physic_constants / sizeof kq_physic_constants[0]);
    return kq_physic_constants;
}

const kq_tbindheader *kq_physic_getheader()
{
    return &kq_physic_header;
}
