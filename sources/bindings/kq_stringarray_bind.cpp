/*
 * Exposes the string table operations to scripts through a constant table of rows, each pairing a
 * script name with a compile-time thunk and a declaration built from the same function. A call
 * normally goes straight to the shared thunk; two index lookups first pass through a small wrapper
 * that inspects argument 0 itself, so that failure gives a different value. The import callback
 * hands table and count to kq_bind_import, and the accessor returns them to C++ code.
 */
#include "kq_stringarray_bind.h"

#include <cstdint>

#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// Needs a name and static storage to serve as a template argument, which a bare string literal
// can't.
constexpr char kq_stringarray_scriptsource[] = "sources/bindings/kq_stringarray_bind";

// The line is a template argument, so it is fixed per row at compile time and an error report can
// point back to that row.
template <auto F, unsigned checked, int line>
constexpr auto kq_gstringarray = kq_zov_thunk<kq_stringarray_scriptsource, F, checked, line>;

// The lookups answer -1, not 0, for a null table.
template <auto F, int line> int kq_gstringarrayindex()
{
    // Null to begin with, so a read that stores nothing ends in the null branch rather than in a
    // test of an undefined pointer.
    void *table = nullptr;
    // Only looks at argument 0; the thunk called at the end takes no parameters and fetches the
    // arguments for F itself.
    kq_zov_getargumentvoid(0, &table);
    if (table == nullptr) {
        kq_zov_error(kq_stringarray_scriptsource, line);
        // Returns before the thunk runs, so F never sees the null table and the script can tell
        // this result from index 0.
        return -1;
    }
    // The table is known not to be null here, so the thunk's own check of argument 0, asked for by
    // mask 1, passes.
    return kq_gstringarray<F, 1, line>();
}

int kq_stringarray_setparentclassint(kq_tstringarray *table, void *value, kq_tparentcallback callback)
{
    // The result seen by scripts is a fixed 0, whatever happens in this call.
    kq_stringarray_setparentclass(table, value, callback);
    return 0;
}

// A row: the thunk of F and its declaration.
template <auto F, int line, unsigned checked = 1> constexpr kq_tzovbinding kq_gstringarrayrow(const char *name)
{
    // One F and one mask feed both thunk and declaration, which keeps them in step.
    return kq_zov_bindsigned<F, checked>(name, kq_gstringarray<F, checked, line>);
}

constexpr const char *kq_stringarray_ginstallwords[] = {"int"};

// new, load and loadchunck use mask 0, so their argument 0 isn't checked; the other thunks keep
// the default mask 1. The -1 answer belongs to the two rows bound through kq_gstringarrayindex;
// the lookups ending in "case" use the ordinary thunk.
const kq_tzovbinding kq_stringarray_binding[] = {
    kq_gstringarrayrow<kq_stringarray_getparentclass, __LINE__>("kq_stringarray_getparentclass"),
    kq_gstringarrayrow<kq_stringarray_new, __LINE__, 0>("kq_stringarray_new"),
    kq_gstringarrayrow<kq_stringarray_load, __LINE__, 0>("kq_stringarray_load"),
    kq_gstringarrayrow<kq_stringarray_loadchunck, __LINE__, 0>("kq_stringarray_loadchunck"),
    kq_gstringarrayrow<kq_stringarray_copy, __LINE__>("kq_stringarray_copy"),
    kq_gstringarrayrow<kq_stringarray_getname, __LINE__>("kq_stringarray_getname"),
    kq_gstringarrayrow<kq_stringarray_getstring, __LINE__>("kq_stringarray_getstring"),
    kq_gstringarrayrow<kq_stringarray_getuserpointer, __LINE__>("kq_stringarray_getuserpointer"),
    kq_zov_bindwords("kq_stringarray_ginstall", kq_stringarray_ginstall, kq_stringarray_ginstallwords),
    kq_gstringarrayrow<kq_stringarray_setparentclassint, __LINE__>("kq_stringarray_setparentclass"),
    kq_gstringarrayrow<kq_stringarray_save, __LINE__>("kq_stringarray_save"),
    kq_gstringarrayrow<kq_stringarray_savechunck, __LINE__>("kq_stringarray_savechunck"),
    kq_gstringarrayrow<kq_stringarray_free, __LINE__>("kq_stringarray_free"),
    kq_gstringarrayrow<kq_stringarray_addref, __LINE__>("kq_stringarray_addref"),
    kq_gstringarrayrow<kq_stringarray_getref, __LINE__>("kq_stringarray_getref"),
    kq_gstringarrayrow<kq_stringarray_usehashlist, __LINE__>("kq_stringarray_usehashlist"),
    kq_gstringarrayrow<kq_stringarray_ishashlistused, __LINE__>("kq_stringarray_ishashlistused"),
    kq_gstringarrayrow<kq_stringarray_setname, __LINE__>("kq_stringarray_setname"),
    kq_gstringarrayrow<kq_stringarray_insertstring, __LINE__>("kq_stringarray_insertstring"),
    kq_gstringarrayrow<kq_stringarray_replacestring, __LINE__>("kq_stringarray_replacestring"),
    kq_gstringarrayrow<kq_stringarray_deletestring, __LINE__>("kq_stringarray_deletestring"),
    kq_gstringarrayrow<kq_stringarray_deleteall, __LINE__>("kq_stringarray_deleteall"),
    kq_gstringarrayrow<kq_stringarray_purge, __LINE__>("kq_stringarray_purge"),
    kq_gstringarrayrow<kq_stringarray_getnbstring, __LINE__>("kq_stringarray_getnbstring"),
    kq_zov_bindsigned<kq_stringarray_getstringindex, 1>("kq_stringarray_getstringindex",
                                                 kq_gstringarrayindex<kq_stringarray_getstringindex, __LINE__>),
    kq_gstringarrayrow<kq_stringarray_getstringindexcase, __LINE__>("kq_stringarray_getstringindexcase"),
    kq_zov_bindsigned<kq_stringarray_getnextstringindex, 1>("kq_stringarray_getnextstringindex",
                                                 kq_gstringarrayindex<kq_stringarray_getnextstringindex, __LINE__>),
    kq_gstringarrayrow<kq_stringarray_getnextstringindexcase, __LINE__>("kq_stringarray_getnextstringindexcase"),
    kq_gstringarrayrow<kq_stringarray_getuservalue, __LINE__>("kq_stringarray_getuservalue"),
    kq_gstringarrayrow<kq_stringarray_setuservalue, __LINE__>("kq_stringarray_setuservalue"),
    kq_gstringarrayrow<kq_stringarray_getuserid, __LINE__>("kq_stringarray_getuserid"),
    kq_gstringarrayrow<kq_stringarray_setuserid, __LINE__>("kq_stringarray_setuserid"),
    kq_gstringarrayrow<kq_stringarray_setuserpointer, __LINE__>("kq_stringarray_setuserpointer"),
};
constexpr int kq_stringarray_nbbinding =
    static_cast<int>(sizeof kq_stringarray_binding / sizeof kq_stringarray_binding[0]);
// Guards against a row lost or added unnoticed; change the number together with the table.
static_assert(kq_stringarray_nbbinding == 33);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_stringarray_zhz[] __attribute__((weak));
// With no definition linked in, both weak symbols have a null address instead of failing the link.
extern const int kq_stringarray_zhzsize __attribute__((weak));

int kq_stringarray_ginstall()
{
    // Passing the address of the size avoids reading it here, where it may not exist.
    return kq_bind_import("tolvenarkq.kq_stringarray", kq_stringarray_binding, kq_stringarray_nbbinding,
                          kq_stringarray_zhz, &kq_stringarray_zhzsize);
}

const kq_tzovbinding *kq_stringarray_getbinding(int *count)
{
    // The count is optional; the table is returned either way and remains owned by this module.
    if (count != nullptr)
        *count = kq_stringarray_nbbinding;
    return kq_stringarray_binding;
}
