#include "kq_stringarray_bind.h"

#include "kq_stringarray.h"
#include "kq_zov.h"

namespace {

constexpr char kq_stringarray_scriptsource[] = "sources/bindings/kq_stringarray_bind";

template <auto F, unsigned checked = 1>
constexpr auto kq_gstringarray = kq_zov_thunk<kq_stringarray_scriptsource, F, checked>;

// The lookups answer -1, not 0, for a null table.
template <auto F> int kq_gstringarrayindex()
{
    void *table = nullptr;
    kq_zov_getargumentvoid(0, &table);
    if (table == nullptr) {
        kq_zov_error(kq_stringarray_scriptsource, 0);
        return -1;
    }
    return kq_gstringarray<F>();
}

int kq_stringarray_setparentclassint(kq_tstringarray *table, void *value, kq_tparentcallback callback)
{
    kq_stringarray_setparentclass(table, value, callback);
    return 0;
}

const kq_tzovbinding kq_stringarray_binding[] = {
    kq_zov_bind("kq_stringarray_getparentclass", kq_gstringarray<kq_stringarray_getparentclass>),
    kq_zov_bind("kq_stringarray_new", kq_gstringarray<kq_stringarray_new, 0>),
    kq_zov_bind("kq_stringarray_load", kq_gstringarray<kq_stringarray_load, 0>),
    kq_zov_bind("kq_stringarray_loadchunck", kq_gstringarray<kq_stringarray_loadchunck, 0>),
    kq_zov_bind("kq_stringarray_copy", kq_gstringarray<kq_stringarray_copy>),
    kq_zov_bind("kq_stringarray_getname", kq_gstringarray<kq_stringarray_getname>),
    kq_zov_bind("kq_stringarray_getstring", kq_gstringarray<kq_stringarray_getstring>),
    kq_zov_bind("kq_stringarray_getuserpointer", kq_gstringarray<kq_stringarray_getuserpointer>),
    kq_zov_bind("kq_stringarray_ginstall", kq_stringarray_ginstall),
    kq_zov_bind("kq_stringarray_setparentclass", kq_gstringarray<kq_stringarray_setparentclassint>),
    kq_zov_bind("kq_stringarray_save", kq_gstringarray<kq_stringarray_save>),
    kq_zov_bind("kq_stringarray_savechunck", kq_gstringarray<kq_stringarray_savechunck>),
    kq_zov_bind("kq_stringarray_free", kq_gstringarray<kq_stringarray_free>),
    kq_zov_bind("kq_stringarray_addref", kq_gstringarray<kq_stringarray_addref>),
    kq_zov_bind("kq_stringarray_getref", kq_gstringarray<kq_stringarray_getref>),
    kq_zov_bind("kq_stringarray_usehashlist", kq_gstringarray<kq_stringarray_usehashlist>),
    kq_zov_bind("kq_stringarray_ishashlistused", kq_gstringarray<kq_stringarray_ishashlistused>),
    kq_zov_bind("kq_stringarray_setname", kq_gstringarray<kq_stringarray_setname>),
    kq_zov_bind("kq_stringarray_insertstring", kq_gstringarray<kq_stringarray_insertstring>),
    kq_zov_bind("kq_stringarray_replacestring", kq_gstringarray<kq_stringarray_replacestring>),
    kq_zov_bind("kq_stringarray_deletestring", kq_gstringarray<kq_stringarray_deletestring>),
    kq_zov_bind("kq_stringarray_deleteall", kq_gstringarray<kq_stringarray_deleteall>),
    kq_zov_bind("kq_stringarray_purge", kq_gstringarray<kq_stringarray_purge>),
    kq_zov_bind("kq_stringarray_getnbstring", kq_gstringarray<kq_stringarray_getnbstring>),
    kq_zov_bind("kq_stringarray_getstringindex", kq_gstringarrayindex<kq_stringarray_getstringindex>),
    kq_zov_bind("kq_stringarray_getstringindexcase", kq_gstringarray<kq_stringarray_getstringindexcase>),
    kq_zov_bind("kq_stringarray_getnextstringindex", kq_gstringarrayindex<kq_stringarray_getnextstringindex>),
    kq_zov_bind("kq_stringarray_getnextstringindexcase", kq_gstringarray<kq_stringarray_getnextstringindexcase>),
    kq_zov_bind("kq_stringarray_getuservalue", kq_gstringarray<kq_stringarray_getuservalue>),
    kq_zov_bind("kq_stringarray_setuservalue", kq_gstringarray<kq_stringarray_setuservalue>),
    kq_zov_bind("kq_stringarray_getuserid", kq_gstringarray<kq_stringarray_getuserid>),
    kq_zov_bind("kq_stringarray_setuserid", kq_gstringarray<kq_stringarray_setuserid>),
    kq_zov_bind("kq_stringarray_setuserpointer", kq_gstringarray<kq_stringarray_setuserpointer>),
};
constexpr int kq_stringarray_nbbinding =
    static_cast<int>(sizeof kq_stringarray_binding / sizeof kq_stringarray_binding[0]);
static_assert(kq_stringarray_nbbinding == 33);

} // namespace

int kq_stringarray_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_stringarray", kq_stringarray_binding, kq_stringarray_nbbinding);
}

const kq_tzovbinding *kq_stringarray_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_stringarray_nbbinding;
    return kq_stringarray_binding;
}
