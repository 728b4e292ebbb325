/*
 * Exposes the octree operations to scripts through one static table, in which a row pairs a script
 * name with a C++ function. Templates build the rows at two levels: one kind checks the octree
 * argument before calling, the other passes the arguments straight on. The install function hands
 * the table to the shared import helper, while separate getters give out the table, the named
 * constants and the script header text. Rows, header declarations and output masks describe the
 * same functions, so a changed signature has to be carried through all three.
 */
#include "kq_octree_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_octree.h"
#include "kq_zov.h"

namespace {

// A named array with static storage, because a string literal cannot be a template argument and
// the rows take this name as one.
constexpr char kq_octree_sourcename[] = "kq_octree";

// A row taking the octree first: a null one is reported with the row's
// line and gives 0 without calling the operation; bits of out name the
// arguments written back (an output the operation leaves keeps the
// script's value).
template <auto F, int line, unsigned out = 0> constexpr kq_tzovbinding kq_goctree(const char *name)
{
    // The line has to come in as a template argument: __LINE__ written here would give every row
    // this same line instead of its own in the table.
    return kq_bind_row<kq_octree_sourcename, F, 1, out, 0, line>(name);
}
// A row without a guard: the operation takes null itself.
template <auto F> constexpr kq_tzovbinding kq_goctreefree(const char *name)
{
    // No output mask or line is passed, so this form suits only functions whose arguments are all
    // inputs.
    return kq_bind_row<kq_octree_sourcename, F>(name);
}

// Scripts declare eight parameters: the builder's user value is null.
kq_toctree *kq_goctree_new(float posx, float posy, float posz, float sizex, float sizey, float sizez, float sizemin,
                           kq_toctreeinsertcallback callback)
{
    // The row takes its parameters from this wrapper's signature, which is what keeps the ninth
    // one, user, out of the script's sight.
    return kq_octree_new(posx, posy, posz, sizex, sizey, sizez, sizemin, callback, nullptr);
}

// Bit n stands for argument n, with the octree as 0 and numnode as 1: 4 + 8 + 16 = 0x1c marks the
// three floats after them.
constexpr unsigned kq_goctree_outxyz = 0x1c;     // arguments 2, 3, 4
// The octree is 0 and numexclude 1, so index and pointer are bits 2 and 3: 4 + 8 = 0xc.
constexpr unsigned kq_goctree_outexclude = 0xc;  // id and pointer at 2, 3
// The extra numinclude argument moves both outputs up by one place compared with the exclude mask:
// 8 + 16 = 0x18.
constexpr unsigned kq_goctree_outinclude = 0x18; // id and pointer at 3, 4

// The install row is the one row given its words by hand, since the function behind it takes no
// parameters for a template to read.
constexpr const char *kq_octree_ginstallwords[] = {"nothing", "void"};

// These are reached through kq_octree_getconstants only; the import call is not given them.
constexpr kq_tbindconstant kq_octree_constants[] = {
    {"kq_octree_callbackparamnode", kq_octree_callbackparamnode},
    {"kq_octree_callbackparamposition", kq_octree_callbackparamposition},
    {"kq_octree_callbackparamsize", kq_octree_callbackparamsize},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_octree_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_toctree"};
// Each entry reads result type, function name, then pairs of parameter type and name; rfloat, rint
// and rvoid mark the arguments that the masks above write back. Entries follow the order of the
// binding table. Two of them span two literals, so the comma closing the first half belongs to the
// text, whereas a comma forgotten between entries would silently join two declarations into one.
constexpr const char *kq_octree_declaration[] = {
    "nothing,kq_octree_ginstall,kq_tzov,ptr_tzov",
    "void,kq_octree_getparentclass,kq_toctree,ptr_toctree",
    "nothing,kq_octree_setparentclass,kq_toctree,ptr_toctree,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "kq_toctree,kq_octree_new,float,posx,float,posy,float,posz,float,sizex,float,sizey,float,sizez,float,sizemin,"
    "void,callback",
    "kq_toctree,kq_octree_load,string,filename",
    "kq_toctree,kq_octree_loadchunck,int,filenum,int,filelen,int,offset",
    "nothing,kq_octree_save,kq_toctree,ptr_toctree,string,filename",
    "int,kq_octree_savechunck,kq_toctree,ptr_toctree,int,filenum",
    "nothing,kq_octree_free,kq_toctree,ptr_toctree",
    "nothing,kq_octree_addref,kq_toctree,ptr_toctree",
    "nothing,kq_octree_deleteall,kq_toctree,ptr_toctree",
    "nothing,kq_octree_optimize,kq_toctree,ptr_toctree",
    "int,kq_octree_getref,kq_toctree,ptr_toctree",
    "int,kq_octree_getnblevel,kq_toctree,ptr_toctree",
    "int,kq_octree_getnbnode,kq_toctree,ptr_toctree",
    "int,kq_octree_getnbexclude,kq_toctree,ptr_toctree",
    "kq_toctree,kq_octree_copy,kq_toctree,ptr_toctree",
    "nothing,kq_octree_updatepointer,kq_toctree,ptr_toctree,void,callback,void,user",
    "nothing,kq_octree_test,kq_toctree,ptr_toctree,void,callback,void,user",
    "int,kq_octree_nodegetlevel,kq_toctree,ptr_toctree,int,numnode",
    "int,kq_octree_nodegetnbinclude,kq_toctree,ptr_toctree,int,numnode",
    "nothing,kq_octree_nodegetpos,kq_toctree,ptr_toctree,int,numnode,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_octree_nodegetsize,kq_toctree,ptr_toctree,int,numnode,rfloat,sizex,rfloat,sizey,rfloat,sizez",
    "float,kq_octree_nodegetsphere,kq_toctree,ptr_toctree,int,numnode",
    "nothing,kq_octree_insertexclude,kq_toctree,ptr_toctree,int,numexclude",
    "nothing,kq_octree_deleteexclude,kq_toctree,ptr_toctree,int,numexclude",
    "nothing,kq_octree_getexclude,kq_toctree,ptr_toctree,int,numexclude,rint,index,rvoid,pointer",
    "nothing,kq_octree_setexclude,kq_toctree,ptr_toctree,int,numexclude,int,index,void,pointer",
    "nothing,kq_octree_nodeinsertinclude,kq_toctree,ptr_toctree,int,numnode,int,numinclude",
    "nothing,kq_octree_nodedeleteinclude,kq_toctree,ptr_toctree,int,numnode,int,numinclude",
    "nothing,kq_octree_nodegetinclude,kq_toctree,ptr_toctree,int,numnode,int,numinclude,rint,index,rvoid,pointer",
    "nothing,kq_octree_nodesetinclude,kq_toctree,ptr_toctree,int,numnode,int,numinclude,int,index,void,pointer",
};
constexpr kq_tbindheader kq_octree_header =
    kq_bind_header(kq_octree_type, "kq_octree", "kq_toctree", kq_octree_declaration);

} // namespace

// Being weak, both symbols may stay undefined at link time, and their addresses are then null.
// They stand outside the unnamed namespace because inside it they would get internal linkage and
// could not refer to a definition elsewhere.
extern const uint8_t kq_octree_zhz[] __attribute__((weak));
extern const int kq_octree_zhzsize __attribute__((weak));

// The operations without a result, free and test among them, give 0.
const kq_tzovbinding kq_octree_binding[] = {
    kq_zov_bindwords("kq_octree_ginstall", kq_octree_ginstall, kq_octree_ginstallwords),
    kq_goctree<kq_octree_getparentclass, __LINE__>("kq_octree_getparentclass"),
    kq_goctree<kq_octree_setparentclass, __LINE__>("kq_octree_setparentclass"),
    kq_goctreefree<kq_goctree_new>("kq_octree_new"),
    kq_goctreefree<kq_octree_load>("kq_octree_load"),
    kq_goctreefree<kq_octree_loadchunck>("kq_octree_loadchunck"),
    kq_goctreefree<kq_bind_int<kq_octree_save>>("kq_octree_save"),
    kq_goctreefree<kq_octree_savechunck>("kq_octree_savechunck"),
    kq_goctree<kq_bind_int<kq_octree_free>, __LINE__>("kq_octree_free"),
    kq_goctree<kq_octree_addref, __LINE__>("kq_octree_addref"),
    kq_goctree<kq_octree_deleteall, __LINE__>("kq_octree_deleteall"),
    kq_goctree<kq_octree_optimize, __LINE__>("kq_octree_optimize"),
    kq_goctree<kq_octree_getref, __LINE__>("kq_octree_getref"),
    kq_goctree<kq_octree_getnblevel, __LINE__>("kq_octree_getnblevel"),
    kq_goctree<kq_octree_getnbnode, __LINE__>("kq_octree_getnbnode"),
    kq_goctree<kq_octree_getnbexclude, __LINE__>("kq_octree_getnbexclude"),
    kq_goctree<kq_octree_copy, __LINE__>("kq_octree_copy"),
    kq_goctree<kq_octree_updatepointer, __LINE__>("kq_octree_updatepointer"),
    kq_goctree<kq_bind_int<kq_octree_test>, __LINE__>("kq_octree_test"),
    kq_goctree<kq_octree_nodegetlevel, __LINE__>("kq_octree_nodegetlevel"),
    kq_goctree<kq_octree_nodegetnbinclude, __LINE__>("kq_octree_nodegetnbinclude"),
    kq_goctree<kq_octree_nodegetpos, __LINE__, kq_goctree_outxyz>("kq_octree_nodegetpos"),
    kq_goctree<kq_octree_nodegetsize, __LINE__, kq_goctree_outxyz>("kq_octree_nodegetsize"),
    kq_goctree<kq_octree_nodegetsphere, __LINE__>("kq_octree_nodegetsphere"),
    kq_goctree<kq_octree_insertexclude, __LINE__>("kq_octree_insertexclude"),
    kq_goctree<kq_octree_deleteexclude, __LINE__>("kq_octree_deleteexclude"),
    kq_goctree<kq_octree_getexclude, __LINE__, kq_goctree_outexclude>("kq_octree_getexclude"),
    kq_goctree<kq_octree_setexclude, __LINE__>("kq_octree_setexclude"),
    kq_goctree<kq_octree_nodeinsertinclude, __LINE__>("kq_octree_nodeinsertinclude"),
    kq_goctree<kq_octree_nodedeleteinclude, __LINE__>("kq_octree_nodedeleteinclude"),
    kq_goctree<kq_octree_nodegetinclude, __LINE__, kq_goctree_outinclude>("kq_octree_nodegetinclude"),
    kq_goctree<kq_octree_nodesetinclude, __LINE__>("kq_octree_nodesetinclude"),
};
// Counted from the array itself, so the number passed to the import and to callers follows the
// table.
constexpr int kq_octree_nbbinding = static_cast<int>(sizeof kq_octree_binding / sizeof kq_octree_binding[0]);
// Adding or dropping a row stops the build until this number is changed too, a prompt to update
// the declarations, whose own count is not checked here.
static_assert(kq_octree_nbbinding == 32);

// Passes the table on and returns the helper's answer unchanged. The table in turn holds a row for
// this very function.
int kq_octree_ginstall()
{
    // The size goes by address, not by value: reading it here would dereference null when the weak
    // symbol has no definition.
    return kq_bind_import("tolvenarkq.kq_octree", kq_octree_binding, kq_octree_nbbinding, kq_octree_zhz,
                          &kq_octree_zhzsize);
}

// Gives the table in place, with no copy made, so the caller must not free it.
const kq_tzovbinding *kq_octree_getbinding(int *count)
{
    // A caller that needs only the table may pass null for count.
    if (count != nullptr)
        *count = kq_octree_nbbinding;
    return kq_octree_binding;
}

// Works like the binding getter: static storage is returned and a null count is accepted.
const kq_tbindconstant *kq_octree_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_octree_constants / sizeof kq_octree_constants[0]);
    return kq_octree_constants;
}

// The header is a constant built at compile time, so the pointer stays valid for the whole run and
// needs no earlier install call.
const kq_tbindheader *kq_octree_getheader()
{
    return &kq_octree_header;
}
