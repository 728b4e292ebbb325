/*
 * Publishes the 3D converter's functions to scripts. A constant table pairs script names with
 * callable rows, and a parallel list of text declarations describes the same functions as a script
 * would declare them. Installing hands the table to the shared import helper under the module's
 * class name, together with a packed header produced by the build. Two getters give out the same
 * table and the header description without installing anything. The table and the declarations
 * must keep equal lengths, which the compiler checks, and the same order.
 */
#include "kq_converter3d_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_converter3d.h"
#include "kq_zov.h"

namespace {

// Used as a template argument below, so it has to be a named array with static storage; a string
// literal is not accepted there.
constexpr char kq_converter3d_sourcename[] = "sources/import3d/kq_converter3d_bind";

// A row: bit 0 of checked refuses a null scene (reported with the row's
// line, nothing written, 0 given).
template <auto F, unsigned checked, int line> constexpr kq_tzovbinding kq_gconverter3d(const char *name)
{
    // The line number arrives as a template argument because __LINE__ is expanded in the table, so
    // each row carries its own line and not this one.
    return kq_bind_row<kq_converter3d_sourcename, F, checked, 0, 0, line>(name);
}

constexpr const char *kq_converter3d_ginstallwords[] = {"int"};

// The other formats come with their readers and writers; each takes its
// place in the header's order then.
const kq_tzovbinding kq_converter3d_binding[] = {
    kq_zov_bindwords("kq_converter3d_ginstall", kq_converter3d_ginstall, kq_converter3d_ginstallwords),
    kq_gconverter3d<kq_converter3d_preimportixo, 0x0, __LINE__>("kq_converter3d_preimportixo"),
    kq_gconverter3d<kq_converter3d_importixo, 0x0, __LINE__>("kq_converter3d_importixo"),
    kq_gconverter3d<kq_bind_int<kq_converter3d_exportixo>, 0x1, __LINE__>("kq_converter3d_exportixo"),
    kq_gconverter3d<kq_converter3d_importobj, 0x0, __LINE__>("kq_converter3d_importobj"),
    kq_gconverter3d<kq_bind_int<kq_converter3d_exportobj>, 0x1, __LINE__>("kq_converter3d_exportobj"),
    kq_gconverter3d<kq_converter3d_import3ds, 0x0, __LINE__>("kq_converter3d_import3ds"),
    kq_gconverter3d<kq_bind_int<kq_converter3d_export3dsasc>, 0x1, __LINE__>("kq_converter3d_export3dsasc"),
    kq_gconverter3d<kq_converter3d_importms3d, 0x0, __LINE__>("kq_converter3d_importms3d"),
    kq_gconverter3d<kq_bind_int<kq_converter3d_exportms3d>, 0x1, __LINE__>("kq_converter3d_exportms3d"),
    kq_gconverter3d<kq_converter3d_importlwo, 0x0, __LINE__>("kq_converter3d_importlwo"),
    kq_gconverter3d<kq_bind_int<kq_converter3d_exportlwo>, 0x1, __LINE__>("kq_converter3d_exportlwo"),
    kq_gconverter3d<kq_converter3d_importb3d, 0x0, __LINE__>("kq_converter3d_importb3d"),
    kq_gconverter3d<kq_bind_int<kq_converter3d_exportb3d>, 0x1, __LINE__>("kq_converter3d_exportb3d"),
    kq_gconverter3d<kq_converter3d_importoff, 0x0, __LINE__>("kq_converter3d_importoff"),
    kq_gconverter3d<kq_converter3d_importdae, 0x0, __LINE__>("kq_converter3d_importdae"),
    kq_gconverter3d<kq_bind_int<kq_converter3d_exportdae>, 0x1, __LINE__>("kq_converter3d_exportdae"),
};
constexpr int kq_converter3d_nbbinding =
    static_cast<int>(sizeof kq_converter3d_binding / sizeof kq_converter3d_binding[0]);
// Adding or dropping a row stops the build here until the number is changed too.
static_assert(kq_converter3d_nbbinding == 17);

// The header below gives the length of this list as a plain 2, so a type added here needs that
// number changed with it.
constexpr const char *kq_converter3d_type[] = {"kq_timporter3d", "kq_tscn3d"};
// Each entry reads result type, function name, then type and name for each parameter, or "nothing"
// when there are none. The exports are declared as giving an int; their rows go through
// kq_bind_int for that, as kq_converter3d_exportb3d itself returns void.
constexpr const char *kq_converter3d_declaration[] = {
    "int,kq_converter3d_ginstall,nothing",
    "kq_timporter3d,kq_converter3d_preimportixo,string,filename",
    "kq_tscn3d,kq_converter3d_importixo,string,filename",
    "int,kq_converter3d_exportixo,kq_tscn3d,ptr_tscn3d,string,filename",
    "kq_tscn3d,kq_converter3d_importobj,string,filename",
    "int,kq_converter3d_exportobj,kq_tscn3d,ptr_tscn3d,string,filename",
    "kq_tscn3d,kq_converter3d_import3ds,string,filename",
    "int,kq_converter3d_export3dsasc,kq_tscn3d,ptr_tscn3d,string,filename",
    "kq_tscn3d,kq_converter3d_importms3d,string,filename",
    "int,kq_converter3d_exportms3d,kq_tscn3d,ptr_tscn3d,string,filename",
    "kq_tscn3d,kq_converter3d_importlwo,string,filename",
    "int,kq_converter3d_exportlwo,kq_tscn3d,ptr_tscn3d,string,filename",
    "kq_tscn3d,kq_converter3d_importb3d,string,filename",
    "int,kq_converter3d_exportb3d,kq_tscn3d,ptr_tscn3d,string,filename",
    "kq_tscn3d,kq_converter3d_importoff,string,filename",
    "kq_tscn3d,kq_converter3d_importdae,string,filename",
    "int,kq_converter3d_exportdae,kq_tscn3d,ptr_tscn3d,string,filename",
};
// Compares lengths only: swapping two entries in one list still compiles, so keep the order by
// hand.
static_assert(sizeof kq_converter3d_declaration / sizeof kq_converter3d_declaration[0] == kq_converter3d_nbbinding);
// No class of its own: the scenes and records are the other modules'.
constexpr kq_tbindheader kq_converter3d_header = {kq_converter3d_type, 2, nullptr, nullptr,
                                                  kq_converter3d_declaration, kq_converter3d_nbbinding};

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_converter3d_zhz[] __attribute__((weak));
// Weak, so the program links even when no object defines the packed header; both addresses are
// then null.
extern const int kq_converter3d_zhzsize __attribute__((weak));

int kq_converter3d_ginstall()
{
    // The size goes by address, since reading its value here would go through a null address when
    // the weak symbol is undefined.
    return kq_bind_import("tolvenarkq.kq_converter3d", kq_converter3d_binding, kq_converter3d_nbbinding,
                          kq_converter3d_zhz, &kq_converter3d_zhzsize);
}

const kq_tzovbinding *kq_converter3d_getbinding(int *count)
{
    // The count is optional: a caller that only wants the table may pass null.
    if (count != nullptr)
        *count = kq_converter3d_nbbinding;
    return kq_converter3d_binding;
}

const kq_tbindheader *kq_converter3d_getheader()
{
    return &kq_converter3d_header;
}
