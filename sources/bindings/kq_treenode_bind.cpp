/*
 * Binds the tree node operations for scripts. Thunks made at compile time sit in a constant table
 * beside their script names, and the import callback passes that table to kq_zov_importmodule.
 * Rows carry only a name and a function, without a declaration, and no packed script header is
 * involved.
 */
#include "kq_treenode_bind.h"

#include "kq_treenode.h"
#include "kq_zov.h"

namespace {

constexpr char kq_treenode_scriptsource[] = "sources/bindings/kq_treenode_bind";

// Every thunk but new checks the node in argument 0.
template <auto F, unsigned checked = 1u>
constexpr auto kq_gtreenode = kq_zov_thunk<kq_treenode_scriptsource, F, checked, __LINE__>;

int kq_gtreenode_addrefop(kq_ttreenode *node)
{
    // The script always gets 0, not a reference count; kq_treenode_getref is bound separately for
    // that.
    kq_treenode_addref(node);
    return 0;
}

// Mask 1 covers argument 0 alone, so a null in a later argument is not caught by it.
// kq_treenode_new passes 0u to switch the check off, and the install callback is bound without a
// thunk.
const kq_tzovbinding kq_treenode_binding[] = {
    kq_zov_bind("kq_treenode_ginstall", kq_treenode_ginstall),
    kq_zov_bind("kq_treenode_setparentclass", kq_gtreenode<kq_treenode_setparentclass>),
    kq_zov_bind("kq_treenode_free", kq_gtreenode<kq_treenode_free>),
    kq_zov_bind("kq_treenode_addref", kq_gtreenode<kq_gtreenode_addrefop>),
    kq_zov_bind("kq_treenode_getref", kq_gtreenode<kq_treenode_getref>),
    kq_zov_bind("kq_treenode_gettype", kq_gtreenode<kq_treenode_gettype>),
    kq_zov_bind("kq_treenode_settype", kq_gtreenode<kq_treenode_settype>),
    kq_zov_bind("kq_treenode_setpointer", kq_gtreenode<kq_treenode_setpointer>),
    kq_zov_bind("kq_treenode_deletenode", kq_gtreenode<kq_treenode_deletenode>),
    kq_zov_bind("kq_treenode_getnbnode", kq_gtreenode<kq_treenode_getnbnode>),
    kq_zov_bind("kq_treenode_getnodeindex", kq_gtreenode<kq_treenode_getnodeindex>),
    kq_zov_bind("kq_treenode_getnbchild", kq_gtreenode<kq_treenode_getnbchild>),
    kq_zov_bind("kq_treenode_isparent", kq_gtreenode<kq_treenode_isparent>),
    kq_zov_bind("kq_treenode_link", kq_gtreenode<kq_treenode_link>),
    kq_zov_bind("kq_treenode_unlink", kq_gtreenode<kq_treenode_unlink>),
    kq_zov_bind("kq_treenode_getparentclass", kq_gtreenode<kq_treenode_getparentclass>),
    kq_zov_bind("kq_treenode_new", kq_gtreenode<kq_treenode_new, 0u>),
    kq_zov_bind("kq_treenode_getpointer", kq_gtreenode<kq_treenode_getpointer>),
    kq_zov_bind("kq_treenode_insertnode", kq_gtreenode<kq_treenode_insertnode>),
    kq_zov_bind("kq_treenode_getindexednode", kq_gtreenode<kq_treenode_getindexednode>),
    kq_zov_bind("kq_treenode_getroot", kq_gtreenode<kq_treenode_getroot>),
    kq_zov_bind("kq_treenode_getparent", kq_gtreenode<kq_treenode_getparent>),
    kq_zov_bind("kq_treenode_getchild", kq_gtreenode<kq_treenode_getchild>),
};
constexpr int kq_treenode_nbbinding = static_cast<int>(sizeof kq_treenode_binding / sizeof kq_treenode_binding[0]);
// Fails the build if the table and this number part ways, so update both together.
static_assert(kq_treenode_nbbinding == 23);

} // namespace

int kq_treenode_ginstall()
{
    // The count must go along, since the table has no end marker.
    return kq_zov_importmodule("tolvenarkq.kq_treenode", kq_treenode_binding, kq_treenode_nbbinding);
}

const kq_tzovbinding *kq_treenode_getbinding(int *count)
{
    // The count is written only if the caller gave somewhere to put it.
    if (count != nullptr)
        *count = kq_treenode_nbbinding;
    return kq_treenode_binding;
}
