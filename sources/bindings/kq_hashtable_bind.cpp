/*
 * Makes the hash table functions callable from scripts: a constant table pairs each script name
 * with a native function, and the import callback hands that table to kq_zov_importmodule. All
 * rows but the one for kq_hashtable_ginstall go through a thunk that the kq_ghashtable template
 * generates. Two small wrappers stand in where the native result is not passed on to the script.
 */
#include "kq_hashtable_bind.h"

#include "kq_hashtable.h"
#include "kq_zov.h"

namespace {

// A named array with static storage, because a string literal cannot itself be a template
// argument.
constexpr char kq_hashtable_scriptsource[] = "sources/bindings/kq_hashtable_bind";

// Every thunk but the two constructors checks the table in argument 0.
template <auto F, unsigned checked = 1u>
constexpr auto kq_ghashtable = kq_zov_thunk<kq_hashtable_scriptsource, F, checked, __LINE__>;

// Drops any result of kq_hashtable_addref, so the script gets a constant 0.
int kq_ghashtable_addrefop(kq_thashtable *table)
{
    kq_hashtable_addref(table);
    return 0;
}

// Registered without a result: the cell's address would not outlive the
// bucket's next change.
int kq_ghashtable_insertcellop(kq_thashtable *table, int hash, int id, int value, void *pointer)
{
    kq_hashtable_insertcell(table, hash, id, value, pointer);
    return 0;
}

// The constructors pass 0u because they have no existing table to check; kq_hashtable_ginstall
// takes no arguments and is bound directly.
const kq_tzovbinding kq_hashtable_binding[] = {
    kq_zov_bind("kq_hashtable_getparentclass", kq_ghashtable<kq_hashtable_getparentclass>),
    kq_zov_bind("kq_hashtable_new8", kq_ghashtable<kq_hashtable_new8, 0u>),
    kq_zov_bind("kq_hashtable_new16", kq_ghashtable<kq_hashtable_new16, 0u>),
    kq_zov_bind("kq_hashtable_getpointer", kq_ghashtable<kq_hashtable_getpointer>),
    kq_zov_bind("kq_hashtable_inserthashtable", kq_ghashtable<kq_hashtable_inserthashtable>),
    kq_zov_bind("kq_hashtable_gethashtable", kq_ghashtable<kq_hashtable_gethashtable>),
    kq_zov_bind("kq_hashtable_ginstall", kq_hashtable_ginstall),
    kq_zov_bind("kq_hashtable_setparentclass", kq_ghashtable<kq_hashtable_setparentclass>),
    kq_zov_bind("kq_hashtable_free", kq_ghashtable<kq_hashtable_free>),
    kq_zov_bind("kq_hashtable_addref", kq_ghashtable<kq_ghashtable_addrefop>),
    kq_zov_bind("kq_hashtable_getref", kq_ghashtable<kq_hashtable_getref>),
    kq_zov_bind("kq_hashtable_getnbcell", kq_ghashtable<kq_hashtable_getnbcell>),
    kq_zov_bind("kq_hashtable_insertcell", kq_ghashtable<kq_ghashtable_insertcellop>),
    kq_zov_bind("kq_hashtable_deletecell", kq_ghashtable<kq_hashtable_deletecell>),
    kq_zov_bind("kq_hashtable_deleteallcell", kq_ghashtable<kq_hashtable_deleteallcell>),
    kq_zov_bind("kq_hashtable_getid", kq_ghashtable<kq_hashtable_getid>),
    kq_zov_bind("kq_hashtable_setid", kq_ghashtable<kq_hashtable_setid>),
    kq_zov_bind("kq_hashtable_getvalue", kq_ghashtable<kq_hashtable_getvalue>),
    kq_zov_bind("kq_hashtable_setvalue", kq_ghashtable<kq_hashtable_setvalue>),
    kq_zov_bind("kq_hashtable_setpointer", kq_ghashtable<kq_hashtable_setpointer>),
    kq_zov_bind("kq_hashtable_deletehashtable", kq_ghashtable<kq_hashtable_deletehashtable>),
};
constexpr int kq_hashtable_nbbinding = static_cast<int>(sizeof kq_hashtable_binding / sizeof kq_hashtable_binding[0]);
// Adding or removing a row stops the build until this number is changed as well.
static_assert(kq_hashtable_nbbinding == 21);

} // namespace

int kq_hashtable_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_hashtable", kq_hashtable_binding, kq_hashtable_nbbinding);
}

const kq_tzovbinding *kq_hashtable_getbinding(int *count)
{
    // A caller that wants the table alone may pass null.
    if (count != nullptr)
        *count = kq_hashtable_nbbinding;
    return kq_hashtable_binding;
}
