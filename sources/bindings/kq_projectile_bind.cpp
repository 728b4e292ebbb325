/*
 * Publishes the projectile functions to scripts as six rows and answers the import through
 * kq_bind_import. Rows that take a projectile first go through a template that checks it, the
 * others through one without that mask. A second list of six declarations, in the same order,
 * describes the script signatures and feeds the header record. Both lists are fixed data, shared
 * by the import callback and the two accessors.
 */
#include "kq_projectile_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_projectile.h"
#include "kq_zov.h"

namespace {

constexpr char kq_projectile_sourcename[] = "sources/kq_projectile";

// A row taking the projectile first: a null one is reported with the row's
// line and gives 0 without calling the operation.
template <auto F, int line> constexpr kq_tzovbinding kq_gprojectile(const char *name)
{
    // Mask 0x1 is bit 0, the first argument. The line is a template parameter so that __LINE__,
    // written in the table, gives the row's own line instead of this one.
    return kq_bind_row<kq_projectile_sourcename, F, 0x1, 0, 0, line>(name);
}
// A row without a projectile; create refuses its own bad arguments.
template <auto F> constexpr kq_tzovbinding kq_gprojectilefree(const char *name)
{
    return kq_bind_row<kq_projectile_sourcename, F>(name);
}

// The script-side signature, result first: no result and one pointer, matching the kq_tzov
// parameter in the declaration below. The C++ function itself takes no arguments, so the words
// have to be given by hand.
constexpr const char *kq_projectile_ginstallwords[] = {"nothing", "void"};

// The script header in the order of the registrations.
constexpr const char *kq_projectile_type[] = {"kq_tzov", "kq_tactor", "kq_tweapon", "kq_tprojectile"};
// The declaration of kq_projectile_create spans two literals that the compiler joins, so the comma
// ending the first half must stay. Between separate entries the comma stands outside the quotes;
// leaving it out would merge two declarations and break the count of 6.
constexpr const char *kq_projectile_declaration[] = {
    "nothing,kq_projectile_ginstall,kq_tzov,ptr_tzov",
    "int,kq_projectile_delete,kq_tprojectile,ptr_tprojectile",
    "nothing,kq_projectile_manage,nothing",
    "kq_tprojectile,kq_projectile_create,int,nummodel,kq_tweapon,ptr_tweapon,kq_tzov,ptr_tzov,int,labelinstall,"
    "int,labeluninstall,int,labelmanage,float,posx,float,posy,float,posz,int,angx,int,angy,int,angz",
    "kq_tactor,kq_projectile_getactor,kq_tprojectile,ptr_tprojectile",
    "kq_tweapon,kq_projectile_getweapon,kq_tprojectile,ptr_tprojectile",
};
// Unlike a plain list of functions, this header also names a class, kq_projectile, and the record
// type behind it, kq_tprojectile.
constexpr kq_tbindheader kq_projectile_header =
    kq_bind_header(kq_projectile_type, "kq_projectile", "kq_tprojectile", kq_projectile_declaration);

} // namespace

extern const uint8_t kq_projectile_zhz[] __attribute__((weak));
// Weak, so the program links without the generated header; its address is then null, which is why
// the import below passes the address and not the value.
extern const int kq_projectile_zhzsize __attribute__((weak));

const kq_tzovbinding kq_projectile_binding[] = {
    kq_zov_bindwords("kq_projectile_ginstall", kq_projectile_ginstall, kq_projectile_ginstallwords),
    kq_gprojectile<kq_projectile_delete, __LINE__>("kq_projectile_delete"),
    kq_gprojectilefree<kq_projectile_manage>("kq_projectile_manage"),
    kq_gprojectilefree<kq_projectile_create>("kq_projectile_create"),
    kq_gprojectile<kq_projectile_getactor, __LINE__>("kq_projectile_getactor"),
    kq_gprojectile<kq_projectile_getweapon, __LINE__>("kq_projectile_getweapon"),
};
constexpr int kq_projectile_nbbinding =
    static_cast<int>(sizeof kq_projectile_binding / sizeof kq_projectile_binding[0]);
static_assert(kq_projectile_nbbinding == 6);
// The two assertions keep both lists at the same length but do not compare names or order; a new
// function must go in the same position in both.
static_assert(sizeof kq_projectile_declaration / sizeof kq_projectile_declaration[0] == 6);

int kq_projectile_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_projectile", kq_projectile_binding, kq_projectile_nbbinding,
                          kq_projectile_zhz, &kq_projectile_zhzsize);
}

const kq_tzovbinding *kq_projectile_getbinding(int *count)
{
    // Null is accepted when the caller has no use for the number of rows.
    if (count != nullptr)
        *count = kq_projectile_nbbinding;
    return kq_projectile_binding;
}

const kq_tbindheader *kq_projectile_getheader()
{
    return &kq_projectile_header;
}
