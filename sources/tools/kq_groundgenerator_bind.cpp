/*
 * Exposes the terrain generator to scripts through two parallel tables: rows that tie a script
 * name to a native function, and text declarations that give the script-side signatures of the
 * same names. Both are constant data, tied together at compile time by their counts. On install,
 * the rows go to the shared import routine along with the packed form of the declarations, which
 * the build produces separately. Two accessors hand out the same rows and the unpacked header
 * without importing anything.
 */
#include "kq_groundgenerator_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_groundgenerator.h"
#include "kq_zov.h"

namespace {

// A named array because a string literal can't itself be a template argument; every row built by
// the helper below carries this name.
constexpr char kq_groundgenerator_sourcename[] = "sources/tools/kq_groundgenerator_bind";

// A row: bit i of checked refuses a null argument i, reported with the
// row's line and nothing called.
template <auto F, unsigned checked = 0, int line = 0> constexpr kq_tzovbinding kq_ggroundgenerator(const char *name)
{
    // The function is a template argument, so each row gets its own instantiation with the
    // signature known at compile time. With checked = 0x1 only bit 0 is set, so just the first
    // argument is tested for null. Rows without a check leave line at 0.
    return kq_bind_outrow<kq_groundgenerator_sourcename, F, checked, 0, 0, 0, line>(name);
}

// One word for a function that takes no arguments and returns an int.
constexpr const char *kq_groundgenerator_ginstallwords[] = {"int"};

// Setters, inserts and saves give the script 0; the height and ground
// setters take null as "clear", the two ceiling setters refuse it.
const kq_tzovbinding kq_groundgenerator_binding[] = {
    kq_zov_bindwords("kq_groundgenerator_ginstall", kq_ggroundgenerator_ginstall, kq_groundgenerator_ginstallwords),
    kq_ggroundgenerator<kq_groundgenerator_install>("kq_groundgenerator_install"),
    kq_ggroundgenerator<kq_groundgenerator_uninstall>("kq_groundgenerator_uninstall"),
    kq_ggroundgenerator<kq_groundgenerator_load>("kq_groundgenerator_load"),
    kq_ggroundgenerator<kq_groundgenerator_loadchunck>("kq_groundgenerator_loadchunck"),
    kq_ggroundgenerator<kq_bind_int<kq_groundgenerator_save>>("kq_groundgenerator_save"),
    kq_ggroundgenerator<kq_groundgenerator_savechunck>("kq_groundgenerator_savechunck"),
    kq_ggroundgenerator<kq_groundgenerator_launch>("kq_groundgenerator_launch"),
    kq_ggroundgenerator<kq_groundgenerator_generatescn3d>("kq_groundgenerator_generatescn3d"),
    kq_ggroundgenerator<kq_groundgenerator_free>("kq_groundgenerator_free"),
    kq_ggroundgenerator<kq_groundgenerator_getbitmapheight>("kq_groundgenerator_getbitmapheight"),
    kq_ggroundgenerator<kq_groundgenerator_setbitmapheight>("kq_groundgenerator_setbitmapheight"),
    kq_ggroundgenerator<kq_groundgenerator_getbitmapground>("kq_groundgenerator_getbitmapground"),
    kq_ggroundgenerator<kq_bind_int<kq_groundgenerator_setbitmapground>>("kq_groundgenerator_setbitmapground"),
    kq_ggroundgenerator<kq_groundgenerator_getbitmapheightceiling>("kq_groundgenerator_getbitmapheightceiling"),
    kq_ggroundgenerator<kq_bind_int<kq_groundgenerator_setbitmapheightceiling>, 0x1, __LINE__>(
        "kq_groundgenerator_setbitmapheightceiling"),
    kq_ggroundgenerator<kq_groundgenerator_getbitmapgroundceiling>("kq_groundgenerator_getbitmapgroundceiling"),
    kq_ggroundgenerator<kq_bind_int<kq_groundgenerator_setbitmapgroundceiling>, 0x1, __LINE__>(
        "kq_groundgenerator_setbitmapgroundceiling"),
    kq_ggroundgenerator<kq_groundgenerator_getnbmodel>("kq_groundgenerator_getnbmodel"),
    kq_ggroundgenerator<kq_bind_int<kq_groundgenerator_insertmodel>>("kq_groundgenerator_insertmodel"),
    kq_ggroundgenerator<kq_bind_int<kq_groundgenerator_deletemodel>>("kq_groundgenerator_deletemodel"),
    kq_ggroundgenerator<kq_groundgenerator_editmodel>("kq_groundgenerator_editmodel"),
    kq_ggroundgenerator<kq_groundgenerator_getmodelscn3d>("kq_groundgenerator_getmodelscn3d"),
    kq_ggroundgenerator<kq_groundgenerator_setmodelscn3d>("kq_groundgenerator_setmodelscn3d"),
    kq_ggroundgenerator<kq_groundgenerator_getnbmodelinstance>("kq_groundgenerator_getnbmodelinstance"),
    kq_ggroundgenerator<kq_groundgenerator_setnbmodelinstance>("kq_groundgenerator_setnbmodelinstance"),
    kq_ggroundgenerator<kq_groundgenerator_getmodelflag>("kq_groundgenerator_getmodelflag"),
    kq_ggroundgenerator<kq_groundgenerator_setmodelflag>("kq_groundgenerator_setmodelflag"),
};
// Taken from the array itself, so a new row changes the count passed to the import without another
// edit here.
constexpr int kq_groundgenerator_nbbinding =
    static_cast<int>(sizeof kq_groundgenerator_binding / sizeof kq_groundgenerator_binding[0]);
// Adding or removing a row stops the build until this number is changed too, a prompt to update
// the declarations with it.
static_assert(kq_groundgenerator_nbbinding == 28);

// The non-int types that the declarations below use for results and parameters, apart from string.
constexpr const char *kq_groundgenerator_type[] = {"kq_tbitmap", "kq_tscn3d"};
// Each entry reads result type, function name, then type and name pairs, or "nothing" when there
// are no parameters. The loadchunck entry thus has three pairs: handle, size and offset. Functions
// that are void in C++ are declared int here. Entries follow the order of the rows above.
constexpr const char *kq_groundgenerator_declaration[] = {
    "int,kq_groundgenerator_ginstall,nothing",
    "int,kq_groundgenerator_install,nothing",
    "int,kq_groundgenerator_uninstall,nothing",
    "int,kq_groundgenerator_load,string,filename",
    "int,kq_groundgenerator_loadchunck,int,handle,int,size,int,offset",
    "int,kq_groundgenerator_save,string,filename",
    "int,kq_groundgenerator_savechunck,int,handle",
    "int,kq_groundgenerator_launch,nothing",
    "kq_tscn3d,kq_groundgenerator_generatescn3d,nothing",
    "int,kq_groundgenerator_free,nothing",
    "kq_tbitmap,kq_groundgenerator_getbitmapheight,nothing",
    "int,kq_groundgenerator_setbitmapheight,kq_tbitmap,ptr_tbitmap",
    "kq_tbitmap,kq_groundgenerator_getbitmapground,nothing",
    "int,kq_groundgenerator_setbitmapground,kq_tbitmap,ptr_tbitmap",
    "kq_tbitmap,kq_groundgenerator_getbitmapheightceiling,nothing",
    "int,kq_groundgenerator_setbitmapheightceiling,kq_tbitmap,ptr_tbitmap",
    "kq_tbitmap,kq_groundgenerator_getbitmapgroundceiling,nothing",
    "int,kq_groundgenerator_setbitmapgroundceiling,kq_tbitmap,ptr_tbitmap",
    "int,kq_groundgenerator_getnbmodel,nothing",
    "int,kq_groundgenerator_insertmodel,nothing",
    "int,kq_groundgenerator_deletemodel,int,index",
    "int,kq_groundgenerator_editmodel,int,index",
    "kq_tscn3d,kq_groundgenerator_getmodelscn3d,int,index",
    "int,kq_groundgenerator_setmodelscn3d,int,index,kq_tscn3d,ptr_tscn3d",
    "int,kq_groundgenerator_getnbmodelinstance,int,index",
    "int,kq_groundgenerator_setnbmodelinstance,int,index,int,nbinstance",
    "int,kq_groundgenerator_getmodelflag,int,index",
    "int,kq_groundgenerator_setmodelflag,int,index,int,flags",
};
// Compares counts only: a misspelled name, a wrong parameter type or two swapped entries still
// compile, so check those by hand against the rows.
static_assert(sizeof kq_groundgenerator_declaration / sizeof kq_groundgenerator_declaration[0] ==
              kq_groundgenerator_nbbinding);
constexpr kq_tbindheader kq_groundgenerator_header =
    kq_bind_header(kq_groundgenerator_type, nullptr, nullptr, kq_groundgenerator_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_groundgenerator_zhz[] __attribute__((weak));
// Both symbols are weak, so the program links even without the generated data, and their addresses
// are then null. They stand outside the unnamed namespace because they need external linkage to
// match the generated definitions.
extern const int kq_groundgenerator_zhzsize __attribute__((weak));

int kq_groundgenerator_ginstall()
{
    // The size goes by address, since reading its value here would dereference null when the weak
    // symbol is absent.
    return kq_bind_import("tolvenarkq.kq_groundgenerator", kq_groundgenerator_binding, kq_groundgenerator_nbbinding,
                          kq_groundgenerator_zhz, &kq_groundgenerator_zhzsize);
}

// The form the first row binds, which lets a script run the install by name; it passes on the same
// result as the native call.
int kq_ggroundgenerator_ginstall()
{
    return kq_groundgenerator_ginstall();
}

// The rows are static and belong to this module, so the caller must not free them. A null count is
// allowed and simply skips the length, which is otherwise set to 28.
const kq_tzovbinding *kq_groundgenerator_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_groundgenerator_nbbinding;
    return kq_groundgenerator_binding;
}

// Points to static constant data, valid for the whole run and never to be freed.
const kq_tbindheader *kq_groundgenerator_getheader()
{
    return &kq_groundgenerator_header;
}
