/*
 * Builds the script binding of the virtual file module, whose images are passed to scripts as
 * kq_tfilevirtual handles. Template rows turn the C++ functions into script thunks, and calls that
 * take an image as their first argument are marked so that null is stopped before the operation
 * runs. The install function offers these rows with the packed header to the import helper, and
 * the getters give other code the same rows and the written header. Rows and declaration strings
 * run in the same order and must stay in step.
 */
#include "kq_filevirtual_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_filevirtual.h"
#include "kq_storagebindrow.h"
#include "kq_zov.h"

// Must come before the rows below, which instantiate the template for this pointer type. The name
// has to match the spelling in the declaration strings.
template <> struct kq_tstoragehandle<kq_tfilevirtual *> {
    static constexpr const char *name = "kq_tfilevirtual";
};

namespace {

constexpr char kq_filevirtual_sourcename[] = "sources/bindings/kq_filevirtual_bind";

// Bit 0 of checked: a null image is reported and the call gives 0.
template <auto F, unsigned checked = 0, unsigned out = 0> constexpr kq_tzovbinding kq_gfilevirtual(const char *name)
{
    // The defaults of 0 mean no null check and no write-back, so a row that needs either must say
    // so.
    return kq_storage_row<kq_filevirtual_sourcename, F, checked, out, 0, __LINE__>(name);
}

// Bit 0 stands for argument 0, the place of the image in the calls that take one. insert and the
// two lookups by index and name return an image instead, so their rows leave it out.
constexpr unsigned kq_gfilevirtual_image = 1;
// Bit 1 stands for argument 1. It serves findfile(name, index), which returns the image and writes
// the file's index back as a second result.
constexpr unsigned kq_gfilevirtual_index = 2;

constexpr const char *kq_filevirtual_ginstallwords[] = {"int"};

// The results of one row feed others: findfile gives an image and an index, which getfilename,
// getfileoffset and getfilesize take as their two arguments. The create calls carry no image, so
// the archive being built is not visible in their arguments, and they belong in the order
// createopen, the add calls, createclose.
const kq_tzovbinding kq_filevirtual_binding[] = {
    kq_zov_bindwords("kq_filevirtual_ginstall", kq_filevirtual_ginstall, kq_filevirtual_ginstallwords),
    kq_gfilevirtual<kq_filevirtual_install>("kq_filevirtual_install"),
    kq_gfilevirtual<kq_filevirtual_uninstall>("kq_filevirtual_uninstall"),
    kq_gfilevirtual<kq_filevirtual_getparentclass, kq_gfilevirtual_image>("kq_filevirtual_getparentclass"),
    kq_gfilevirtual<kq_filevirtual_setparentclass, kq_gfilevirtual_image>("kq_filevirtual_setparentclass"),
    kq_gfilevirtual<kq_filevirtual_insert>("kq_filevirtual_insert"),
    kq_gfilevirtual<kq_filevirtual_delete, kq_gfilevirtual_image>("kq_filevirtual_delete"),
    kq_gfilevirtual<kq_filevirtual_getname, kq_gfilevirtual_image>("kq_filevirtual_getname"),
    kq_gfilevirtual<kq_filevirtual_gethandle, kq_gfilevirtual_image>("kq_filevirtual_gethandle"),
    kq_gfilevirtual<kq_filevirtual_sethandle, kq_gfilevirtual_image>("kq_filevirtual_sethandle"),
    kq_gfilevirtual<kq_filevirtual_getnbfilevirtual>("kq_filevirtual_getnbfilevirtual"),
    kq_gfilevirtual<kq_filevirtual_getfilename, kq_gfilevirtual_image>("kq_filevirtual_getfilename"),
    kq_gfilevirtual<kq_filevirtual_getindexedfilevirtual>("kq_filevirtual_getindexedfilevirtual"),
    kq_gfilevirtual<kq_filevirtual_getnamedfilevirtual>("kq_filevirtual_getnamedfilevirtual"),
    kq_gfilevirtual<kq_filevirtual_getnbfile, kq_gfilevirtual_image>("kq_filevirtual_getnbfile"),
    kq_gfilevirtual<kq_filevirtual_getnamedfile, kq_gfilevirtual_image>("kq_filevirtual_getnamedfile"),
    kq_gfilevirtual<kq_filevirtual_getfileoffset, kq_gfilevirtual_image>("kq_filevirtual_getfileoffset"),
    kq_gfilevirtual<kq_filevirtual_getfilesize, kq_gfilevirtual_image>("kq_filevirtual_getfilesize"),
    kq_gfilevirtual<kq_filevirtual_findfile, 0, kq_gfilevirtual_index>("kq_filevirtual_findfile"),
    kq_gfilevirtual<kq_filevirtual_createopen>("kq_filevirtual_createopen"),
    kq_gfilevirtual<kq_filevirtual_createaddfile>("kq_filevirtual_createaddfile"),
    kq_gfilevirtual<kq_filevirtual_createadddirectory>("kq_filevirtual_createadddirectory"),
    kq_gfilevirtual<kq_filevirtual_createaddpackfile>("kq_filevirtual_createaddpackfile"),
    kq_gfilevirtual<kq_filevirtual_createaddpackdirectory>("kq_filevirtual_createaddpackdirectory"),
    kq_gfilevirtual<kq_filevirtual_createclose>("kq_filevirtual_createclose"),
    kq_gfilevirtual<kq_filevirtual_extract>("kq_filevirtual_extract"),
    kq_gfilevirtual<kq_filevirtual_attach>("kq_filevirtual_attach"),
    kq_gfilevirtual<kq_filevirtual_encrypt>("kq_filevirtual_encrypt"),
    kq_gfilevirtual<kq_filevirtual_decrypt>("kq_filevirtual_decrypt"),
};
constexpr int kq_filevirtual_nbbinding =
    static_cast<int>(sizeof kq_filevirtual_binding / sizeof kq_filevirtual_binding[0]);
// Guards the row count alone. When adding a function, extend the declaration list as well, since a
// missing string there would not trip this check.
static_assert(kq_filevirtual_nbbinding == 29);

// The script header as the module's documentation writes it.
constexpr const char *kq_filevirtual_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tfilevirtual"};
// A lone "nothing" after the function name stands for an empty parameter list, as for install and
// getnbfilevirtual, while in first place it means no result. The setparentclass entry uses
// kq_tdeleteparentclass, which is why that type is in the list above.
constexpr const char *kq_filevirtual_declaration[] = {
    "nothing,kq_filevirtual_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_filevirtual_install,nothing",
    "nothing,kq_filevirtual_uninstall,nothing",
    "void,kq_filevirtual_getparentclass,kq_tfilevirtual,ptr_tfilevirtual",
    "nothing,kq_filevirtual_setparentclass,kq_tfilevirtual,ptr_tfilevirtual,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "kq_tfilevirtual,kq_filevirtual_insert,string,filevirtualname,int,offset,string,password,int,crypttype",
    "nothing,kq_filevirtual_delete,kq_tfilevirtual,ptr_tfilevirtual",
    "string,kq_filevirtual_getname,kq_tfilevirtual,ptr_tfilevirtual",
    "int,kq_filevirtual_gethandle,kq_tfilevirtual,ptr_tfilevirtual",
    "nothing,kq_filevirtual_sethandle,kq_tfilevirtual,ptr_tfilevirtual,int,handle",
    "int,kq_filevirtual_getnbfilevirtual,nothing",
    "string,kq_filevirtual_getfilename,kq_tfilevirtual,ptr_tfilevirtual,int,index",
    "kq_tfilevirtual,kq_filevirtual_getindexedfilevirtual,int,index",
    "kq_tfilevirtual,kq_filevirtual_getnamedfilevirtual,string,filevirtualname",
    "int,kq_filevirtual_getnbfile,kq_tfilevirtual,ptr_tfilevirtual",
    "int,kq_filevirtual_getnamedfile,kq_tfilevirtual,ptr_tfilevirtual,string,filename",
    "int,kq_filevirtual_getfileoffset,kq_tfilevirtual,ptr_tfilevirtual,int,index",
    "int,kq_filevirtual_getfilesize,kq_tfilevirtual,ptr_tfilevirtual,int,index",
    "kq_tfilevirtual,kq_filevirtual_findfile,string,name,rint,index",
    "nothing,kq_filevirtual_createopen,string,filename",
    "int,kq_filevirtual_createaddfile,string,filesrc,string,filedst",
    "int,kq_filevirtual_createadddirectory,string,srcdir,string,dstdir,int,startfile,int,nbfile",
    "int,kq_filevirtual_createaddpackfile,string,filesrc,string,filedst,int,level,string,password,int,crypttype",
    "int,kq_filevirtual_createaddpackdirectory,string,srcdir,string,dstdir,int,level,string,password,int,crypttype,int,startfile,int,nbfile",
    "nothing,kq_filevirtual_createclose,string,password,int,crypttype",
    "nothing,kq_filevirtual_extract,string,filename",
    "nothing,kq_filevirtual_attach,string,filesrc,string,filedst",
    "nothing,kq_filevirtual_encrypt,string,filename,string,password,int,crypttype",
    "nothing,kq_filevirtual_decrypt,string,filename,string,password,int,crypttype",
};
// Built at compile time from the two arrays above, whose lengths come from their types.
constexpr kq_tbindheader kq_filevirtual_header =
    kq_bind_header(kq_filevirtual_type, "kq_filevirtual", "kq_tfilevirtual", kq_filevirtual_declaration);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_filevirtual_zhz[] __attribute__((weak));
// If the generated data isn't linked in, this symbol has a null address, so code must test the
// address before reading the size.
extern const int kq_filevirtual_zhzsize __attribute__((weak));

int kq_filevirtual_ginstall()
{
    // Hands over the size by address so that an absent header can still be recognised. The result
    // is 1 or 0 depending on whether the requested class matched.
    return kq_bind_import("tolvenarkq.kq_filevirtual", kq_filevirtual_binding, kq_filevirtual_nbbinding,
                          kq_filevirtual_zhz, &kq_filevirtual_zhzsize);
}

const kq_tzovbinding *kq_filevirtual_getbinding(int *count)
{
    // The count is optional, but without it a caller can't tell where the table ends, as no
    // closing row marks it.
    if (count != nullptr)
        *count = kq_filevirtual_nbbinding;
    return kq_filevirtual_binding;
}

// Returns the readable declarations, not the packed bytes that the install function passes on. The
// object is static and stays valid for the whole run.
const kq_tbindheader *kq_filevirtual_getheader()
{
    return &kq_filevirtual_header;
}
