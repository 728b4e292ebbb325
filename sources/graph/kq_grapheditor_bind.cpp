/*
 * Publishes the graph functions to the script side. The same set of functions is described twice,
 * in the same order: by a table of binding rows that can be called, and by a list of text
 * declarations from which a header is built. kq_grapheditor_ginstall passes the rows and the
 * packed header to kq_bind_import, while the two getters give other code the table and the built
 * header. The tables are const, so nothing here changes once the program runs. A function added or
 * removed has to change in both lists, together with both count checks.
 */
#include "kq_grapheditor_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_grapheditor.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal at the point of use, because it is a template argument of
// kq_bind_row and a string literal cannot be one. Being at namespace scope gives it the fixed
// address such an argument needs. It is passed along with the row's line, so the two together
// point to one row of the table. Note that the name carries no file extension.
constexpr char kq_grapheditor_sourcename[] = "sources/graph/kq_grapheditor_bind";

// A row: bits of checked refuse a null handle (reported with the row's
// line, nothing called, failure given), bits of out name the colour,
// position and size variables written back.
template <auto F, unsigned checked, unsigned out, int failure, int line>
constexpr kq_tzovbinding kq_ggraph(const char *name)
{
    // All but the name are template arguments, so the function, masks and failure value of a row
    // are fixed at compile time. Bit 0 stands for the first parameter, bit 1 for the second, and
    // so on. For kq_grapheditor_nodesetbitmap checked is 0x3, 1 + 2, so graph and node must both
    // be given, while the bitmap number is not tested. For kq_grapheditor_nodegetpos out is 0x6, 2
    // + 4, the second and third parameters, posx and posy. Four colours after a handle make 2 + 4
    // + 8 + 16, 0x1e.
    return kq_bind_row<kq_grapheditor_sourcename, F, checked, out, failure, line>(name);
}

// Used by one row, the first, which goes through kq_zov_bindwords instead of kq_ggraph and so
// carries no masks, no failure value and no line. The C++ function takes no parameters while its
// script declaration lists a kq_tzov handle, so the two do not match parameter for parameter as
// they do for, say, kq_grapheditor_merge.
constexpr const char *kq_grapheditor_ginstallwords[] = {"nothing", "void"};

// Functions declared without a result give 0; a ginstall and a savechunck
// give their operation's value, which the declarations hide.
const kq_tzovbinding kq_grapheditor_binding[] = {
    kq_zov_bindwords("kq_grapheditor_ginstall", kq_grapheditor_ginstall, kq_grapheditor_ginstallwords),
    kq_ggraph<kq_grapheditor_getparentclass, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getparentclass"),
    kq_ggraph<kq_bind_int<kq_grapheditor_setparentclass>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_setparentclass"),
    kq_ggraph<kq_grapheditor_new, 0x0, 0x0, 0, __LINE__>("kq_grapheditor_new"),
    kq_ggraph<kq_grapheditor_load, 0x0, 0x0, 0, __LINE__>("kq_grapheditor_load"),
    kq_ggraph<kq_grapheditor_loadchunck, 0x0, 0x0, 0, __LINE__>("kq_grapheditor_loadchunck"),
    kq_ggraph<kq_bind_int<kq_grapheditor_save>, 0x0, 0x0, 0, __LINE__>("kq_grapheditor_save"),
    kq_ggraph<kq_grapheditor_savechunck, 0x1, 0, 0, __LINE__>("kq_grapheditor_savechunck"),
    kq_ggraph<kq_bind_int<kq_grapheditor_savehtm>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_savehtm"),
    kq_ggraph<kq_bind_int<kq_grapheditor_free>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_free"),
    kq_ggraph<kq_bind_int<kq_grapheditor_addref>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_addref"),
    kq_ggraph<kq_grapheditor_getref, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getref"),
    kq_ggraph<kq_grapheditor_copy, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_copy"),
    kq_ggraph<kq_bind_int<kq_grapheditor_merge>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_merge"),
    kq_ggraph<kq_grapheditor_getname, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getname"),
    kq_ggraph<kq_bind_int<kq_grapheditor_setname>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_setname"),
    kq_ggraph<kq_grapheditor_getfield, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getfield"),
    kq_ggraph<kq_bind_int<kq_grapheditor_setfield>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_setfield"),
    kq_ggraph<kq_grapheditor_istinynode, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_istinynode"),
    kq_ggraph<kq_bind_int<kq_grapheditor_settinynode>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_settinynode"),
    kq_ggraph<kq_grapheditor_launch, 0x0, 0x0, 0, __LINE__>("kq_grapheditor_launch"),
    kq_ggraph<kq_grapheditor_getcurrentgrapheditor, 0x0, 0x0, 0, __LINE__>("kq_grapheditor_getcurrentgrapheditor"),
    kq_ggraph<kq_bind_int<kq_grapheditor_editorsave>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_editorsave"),
    kq_ggraph<kq_bind_int<kq_grapheditor_editorsaveas>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_editorsaveas"),
    kq_ggraph<kq_bind_int<kq_grapheditor_editorsaveascompressed>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_editorsaveascompressed"),
    kq_ggraph<kq_grapheditor_editorload, 0x0, 0x0, 0, __LINE__>("kq_grapheditor_editorload"),
    kq_ggraph<kq_bind_int<kq_grapheditor_getbackgroundcolor>, 0x1, 0x1e, 0, __LINE__>("kq_grapheditor_getbackgroundcolor"),
    kq_ggraph<kq_bind_int<kq_grapheditor_setbackgroundcolor>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_setbackgroundcolor"),
    kq_ggraph<kq_grapheditor_getbackgroundbitmap, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getbackgroundbitmap"),
    kq_ggraph<kq_bind_int<kq_grapheditor_setbackgroundbitmap>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_setbackgroundbitmap"),
    kq_ggraph<kq_grapheditor_getworld3d, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getworld3d"),
    kq_ggraph<kq_bind_int<kq_grapheditor_setworld3d>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_setworld3d"),
    kq_ggraph<kq_bind_int<kq_grapheditor_insertref>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_insertref"),
    kq_ggraph<kq_bind_int<kq_grapheditor_deleteref>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_deleteref"),
    kq_ggraph<kq_bind_int<kq_grapheditor_freeref>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_freeref"),
    kq_ggraph<kq_grapheditor_getnbref, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnbref"),
    kq_ggraph<kq_grapheditor_getindexedref, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getindexedref"),
    kq_ggraph<kq_grapheditor_getnamedref, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnamedref"),
    kq_ggraph<kq_grapheditor_getrefindex, 0x1, 0x0, -1, __LINE__>("kq_grapheditor_getrefindex"),
    kq_ggraph<kq_grapheditor_refgettype, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_refgettype"),
    kq_ggraph<kq_bind_int<kq_grapheditor_refsettype>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_refsettype"),
    kq_ggraph<kq_bind_int<kq_grapheditor_refgetcolor>, 0x1, 0x1e, 0, __LINE__>("kq_grapheditor_refgetcolor"),
    kq_ggraph<kq_bind_int<kq_grapheditor_refsetcolor>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_refsetcolor"),
    kq_ggraph<kq_grapheditor_refgetbitmap, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_refgetbitmap"),
    kq_ggraph<kq_bind_int<kq_grapheditor_refsetbitmap>, 0x3, 0x0, 0, __LINE__>("kq_grapheditor_refsetbitmap"),
    kq_ggraph<kq_grapheditor_refgetfield, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_refgetfield"),
    kq_ggraph<kq_bind_int<kq_grapheditor_refsetfield>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_refsetfield"),
    kq_ggraph<kq_bind_int<kq_grapheditor_insertnode>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_insertnode"),
    kq_ggraph<kq_bind_int<kq_grapheditor_deletenode>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_deletenode"),
    kq_ggraph<kq_bind_int<kq_grapheditor_freenode>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_freenode"),
    kq_ggraph<kq_grapheditor_getnbnode, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnbnode"),
    kq_ggraph<kq_grapheditor_getindexednode, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getindexednode"),
    kq_ggraph<kq_grapheditor_getnamednode, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnamednode"),
    kq_ggraph<kq_grapheditor_getnodeindex, 0x1, 0x0, -1, __LINE__>("kq_grapheditor_getnodeindex"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodeproperty>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodeproperty"),
    kq_ggraph<kq_grapheditor_nodegetname, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodegetname"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodesetname>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodesetname"),
    kq_ggraph<kq_grapheditor_nodegettype, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodegettype"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodesettype>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodesettype"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodegetpos>, 0x1, 0x6, 0, __LINE__>("kq_grapheditor_nodegetpos"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodesetpos>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodesetpos"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodegetcolor>, 0x1, 0x1e, 0, __LINE__>("kq_grapheditor_nodegetcolor"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodesetcolor>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodesetcolor"),
    kq_ggraph<kq_grapheditor_nodegetbitmap, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodegetbitmap"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodesetbitmap>, 0x3, 0x0, 0, __LINE__>("kq_grapheditor_nodesetbitmap"),
    kq_ggraph<kq_grapheditor_nodegetfield, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodegetfield"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodesetfield>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodesetfield"),
    kq_ggraph<kq_grapheditor_nodeisparent, 0x0, 0x0, 0, __LINE__>("kq_grapheditor_nodeisparent"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodeinsertlink>, 0x3, 0x0, 0, __LINE__>("kq_grapheditor_nodeinsertlink"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodedeletelink>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodedeletelink"),
    kq_ggraph<kq_bind_int<kq_grapheditor_nodefreelink>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodefreelink"),
    kq_ggraph<kq_grapheditor_nodegetnblink, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodegetnblink"),
    kq_ggraph<kq_grapheditor_nodegetindexedlink, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodegetindexedlink"),
    kq_ggraph<kq_grapheditor_nodegetnamedlink, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_nodegetnamedlink"),
    kq_ggraph<kq_grapheditor_nodegetlinkindex, 0x1, 0x0, -1, __LINE__>("kq_grapheditor_nodegetlinkindex"),
    kq_ggraph<kq_grapheditor_linkgetname, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linkgetname"),
    kq_ggraph<kq_bind_int<kq_grapheditor_linksetname>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linksetname"),
    kq_ggraph<kq_grapheditor_linkgettype, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linkgettype"),
    kq_ggraph<kq_bind_int<kq_grapheditor_linksettype>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linksettype"),
    kq_ggraph<kq_bind_int<kq_grapheditor_linkgetcolor>, 0x1, 0x1e, 0, __LINE__>("kq_grapheditor_linkgetcolor"),
    kq_ggraph<kq_bind_int<kq_grapheditor_linksetcolor>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linksetcolor"),
    kq_ggraph<kq_grapheditor_linkgetfield, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linkgetfield"),
    kq_ggraph<kq_bind_int<kq_grapheditor_linksetfield>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linksetfield"),
    kq_ggraph<kq_grapheditor_linkgettargetnode, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linkgettargetnode"),
    kq_ggraph<kq_bind_int<kq_grapheditor_linksettargetnode>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_linksettargetnode"),
    kq_ggraph<kq_bind_int<kq_grapheditor_insertbitmap>, 0x3, 0x0, 0, __LINE__>("kq_grapheditor_insertbitmap"),
    kq_ggraph<kq_bind_int<kq_grapheditor_deletebitmap>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_deletebitmap"),
    kq_ggraph<kq_bind_int<kq_grapheditor_freebitmap>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_freebitmap"),
    kq_ggraph<kq_grapheditor_getnbbitmap, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnbbitmap"),
    kq_ggraph<kq_grapheditor_getindexedbitmap, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getindexedbitmap"),
    kq_ggraph<kq_grapheditor_getnamedbitmap, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnamedbitmap"),
    kq_ggraph<kq_grapheditor_getbitmapindex, 0x1, 0x0, -1, __LINE__>("kq_grapheditor_getbitmapindex"),
    kq_ggraph<kq_bind_int<kq_grapheditor_insertevent>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_insertevent"),
    kq_ggraph<kq_bind_int<kq_grapheditor_deleteevent>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_deleteevent"),
    kq_ggraph<kq_bind_int<kq_grapheditor_freeevent>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_freeevent"),
    kq_ggraph<kq_grapheditor_getnbevent, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnbevent"),
    kq_ggraph<kq_grapheditor_getindexedevent, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getindexedevent"),
    kq_ggraph<kq_grapheditor_getnamedevent, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnamedevent"),
    kq_ggraph<kq_grapheditor_geteventindex, 0x1, 0x0, -1, __LINE__>("kq_grapheditor_geteventindex"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventproperty>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventproperty"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventmovetopos>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventmovetopos"),
    kq_ggraph<kq_grapheditor_eventgetname, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventgetname"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventsetname>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventsetname"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventgetpos>, 0x1, 0x6, 0, __LINE__>("kq_grapheditor_eventgetpos"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventsetpos>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventsetpos"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventgetsize>, 0x1, 0x6, 0, __LINE__>("kq_grapheditor_eventgetsize"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventsetsize>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventsetsize"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventgetcolor>, 0x1, 0x1e, 0, __LINE__>("kq_grapheditor_eventgetcolor"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventsetcolor>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventsetcolor"),
    kq_ggraph<kq_grapheditor_eventgetbitmap, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventgetbitmap"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventsetbitmap>, 0x3, 0x0, 0, __LINE__>("kq_grapheditor_eventsetbitmap"),
    kq_ggraph<kq_grapheditor_eventgetfield, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventgetfield"),
    kq_ggraph<kq_bind_int<kq_grapheditor_eventsetfield>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_eventsetfield"),
    kq_ggraph<kq_bind_int<kq_grapheditor_insertpath>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_insertpath"),
    kq_ggraph<kq_bind_int<kq_grapheditor_deletepath>, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_deletepath"),
    kq_ggraph<kq_grapheditor_getnbpath, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnbpath"),
    kq_ggraph<kq_grapheditor_getindexedpath, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getindexedpath"),
    kq_ggraph<kq_grapheditor_getnamedpath, 0x1, 0x0, 0, __LINE__>("kq_grapheditor_getnamedpath"),
    kq_ggraph<kq_grapheditor_getpathindex, 0x1, 0x0, -1, __LINE__>("kq_grapheditor_getpathindex"),
};
// The size of the whole table divided by the size of one row, so the count follows the table by
// itself; the cast is there because sizeof gives an unsigned type and the count is handed out as
// an int. When editing rows, note that the index lookups, such as kq_grapheditor_getnodeindex,
// fail with -1, which keeps a refused handle apart from index 0, while the others fail with 0.
// Rows with a checked mask of 0x0 that take handles, those of save, launch and nodeisparent, let a
// null handle through to the function itself.
constexpr int kq_grapheditor_nbbinding =
    static_cast<int>(sizeof kq_grapheditor_binding / sizeof kq_grapheditor_binding[0]);
// Stops the build when a row is added or dropped without this number being changed too. The
// declaration list is held to the same 119 further down, so a function entered in one list alone
// fails one of the two checks. Counts are all that is compared: two swapped entries, or a name
// spelled differently in the two lists, would still pass, so those have to be checked by eye.
static_assert(kq_grapheditor_nbbinding == 119);

// The handle and callback types by name. Every kq_ type used as a result or parameter in the
// declarations below is in this list, so a declaration that brings in a new one calls for an entry
// here. The plain words int, rint, string, void and nothing are not listed. The graph's own type
// stands last, and its name is also given separately to kq_bind_header.
constexpr const char *kq_grapheditor_type[] = {
    "kq_tdeleteparentclass", "kq_tzov",           "kq_tfield",           "kq_twbtexteditor",
    "kq_tbitmap",            "kq_tpath",          "kq_tgrapheditorref",  "kq_tgrapheditornode",
    "kq_tgrapheditorlink",   "kq_tgrapheditorevent", "kq_tworld3d",      "kq_tgrapheditor"};
// An entry is one comma-separated text: result type, function name, then a type and a name for
// each parameter, or the single word nothing where there are none. The entry for
// kq_grapheditor_nodegetpos has the result nothing, a node handle, then rint posx and rint posy.
// Those two are the second and third parameters, which agrees with the out mask 0x6 in its row;
// the colour getters have four rint after the handle and the mask 0x1e. Reordering parameters here
// therefore means changing the masks there. Since commas part the fields, no name may contain one.
constexpr const char *kq_grapheditor_declaration[] = {
    "nothing,kq_grapheditor_ginstall,kq_tzov,ptr_tzov",
    "void,kq_grapheditor_getparentclass,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_setparentclass,kq_tgrapheditor,ptr_tgrapheditor,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "kq_tgrapheditor,kq_grapheditor_new,nothing",
    "kq_tgrapheditor,kq_grapheditor_load,string,filename",
    "kq_tgrapheditor,kq_grapheditor_loadchunck,int,filenum,int,filelen,int,offset",
    "nothing,kq_grapheditor_save,kq_tgrapheditor,ptr_tgrapheditor,string,filename",
    "nothing,kq_grapheditor_savechunck,kq_tgrapheditor,ptr_tgrapheditor,int,filenum",
    "nothing,kq_grapheditor_savehtm,kq_tgrapheditor,ptr_tgrapheditor,string,filename",
    "nothing,kq_grapheditor_free,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_addref,kq_tgrapheditor,ptr_tgrapheditor",
    "int,kq_grapheditor_getref,kq_tgrapheditor,ptr_tgrapheditor",
    "kq_tgrapheditor,kq_grapheditor_copy,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_merge,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditor,src_tgrapheditor",
    "string,kq_grapheditor_getname,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_setname,kq_tgrapheditor,ptr_tgrapheditor,string,name",
    "kq_tfield,kq_grapheditor_getfield,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_setfield,kq_tgrapheditor,ptr_tgrapheditor,kq_tfield,ptr_tfield",
    "int,kq_grapheditor_istinynode,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_settinynode,kq_tgrapheditor,ptr_tgrapheditor,int,flag",
    "kq_tgrapheditor,kq_grapheditor_launch,kq_tgrapheditor,ptr_tgrapheditor",
    "kq_tgrapheditor,kq_grapheditor_getcurrentgrapheditor,nothing",
    "nothing,kq_grapheditor_editorsave,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_editorsaveas,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_editorsaveascompressed,kq_tgrapheditor,ptr_tgrapheditor",
    "kq_tgrapheditor,kq_grapheditor_editorload,nothing",
    "nothing,kq_grapheditor_getbackgroundcolor,kq_tgrapheditor,ptr_tgrapheditor,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_grapheditor_setbackgroundcolor,kq_tgrapheditor,ptr_tgrapheditor,int,alpha,int,red,int,green,int,blue",
    "int,kq_grapheditor_getbackgroundbitmap,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_setbackgroundbitmap,kq_tgrapheditor,ptr_tgrapheditor,int,bitmap",
    "kq_tworld3d,kq_grapheditor_getworld3d,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_setworld3d,kq_tgrapheditor,ptr_tgrapheditor,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_grapheditor_insertref,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_deleteref,kq_tgrapheditor,ptr_tgrapheditor,int,numref",
    "nothing,kq_grapheditor_freeref,kq_tgrapheditor,ptr_tgrapheditor",
    "int,kq_grapheditor_getnbref,kq_tgrapheditor,ptr_tgrapheditor",
    "kq_tgrapheditorref,kq_grapheditor_getindexedref,kq_tgrapheditor,ptr_tgrapheditor,int,numref",
    "kq_tgrapheditorref,kq_grapheditor_getnamedref,kq_tgrapheditor,ptr_tgrapheditor,string,refname",
    "int,kq_grapheditor_getrefindex,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditorref,ptr_tgrapheditorref",
    "string,kq_grapheditor_refgettype,kq_tgrapheditorref,ptr_tgrapheditorref",
    "nothing,kq_grapheditor_refsettype,kq_tgrapheditorref,ptr_tgrapheditorref,string,type",
    "nothing,kq_grapheditor_refgetcolor,kq_tgrapheditorref,ptr_tgrapheditorref,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_grapheditor_refsetcolor,kq_tgrapheditorref,ptr_tgrapheditorref,int,alpha,int,red,int,green,int,blue",
    "int,kq_grapheditor_refgetbitmap,kq_tgrapheditorref,ptr_tgrapheditorref",
    "nothing,kq_grapheditor_refsetbitmap,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditorref,ptr_tgrapheditorref,int,bitmap",
    "kq_tfield,kq_grapheditor_refgetfield,kq_tgrapheditorref,ptr_tgrapheditorref",
    "nothing,kq_grapheditor_refsetfield,kq_tgrapheditorref,ptr_tgrapheditorref,kq_tfield,field",
    "nothing,kq_grapheditor_insertnode,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_deletenode,kq_tgrapheditor,ptr_tgrapheditor,int,numnode",
    "nothing,kq_grapheditor_freenode,kq_tgrapheditor,ptr_tgrapheditor",
    "int,kq_grapheditor_getnbnode,kq_tgrapheditor,ptr_tgrapheditor",
    "kq_tgrapheditornode,kq_grapheditor_getindexednode,kq_tgrapheditor,ptr_tgrapheditor,int,numnode",
    "kq_tgrapheditornode,kq_grapheditor_getnamednode,kq_tgrapheditor,ptr_tgrapheditor,string,nodename",
    "int,kq_grapheditor_getnodeindex,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditornode,ptr_tgrapheditornode",
    "nothing,kq_grapheditor_nodeproperty,kq_tgrapheditor,ptr_tgrapheditor,int,index",
    "string,kq_grapheditor_nodegetname,kq_tgrapheditornode,ptr_tgrapheditornode",
    "nothing,kq_grapheditor_nodesetname,kq_tgrapheditornode,ptr_tgrapheditornode,string,name",
    "string,kq_grapheditor_nodegettype,kq_tgrapheditornode,ptr_tgrapheditornode",
    "nothing,kq_grapheditor_nodesettype,kq_tgrapheditornode,ptr_tgrapheditornode,string,type",
    "nothing,kq_grapheditor_nodegetpos,kq_tgrapheditornode,ptr_tgrapheditornode,rint,posx,rint,posy",
    "nothing,kq_grapheditor_nodesetpos,kq_tgrapheditornode,ptr_tgrapheditornode,int,posx,int,posy",
    "nothing,kq_grapheditor_nodegetcolor,kq_tgrapheditornode,ptr_tgrapheditornode,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_grapheditor_nodesetcolor,kq_tgrapheditornode,ptr_tgrapheditornode,int,alpha,int,red,int,green,int,blue",
    "int,kq_grapheditor_nodegetbitmap,kq_tgrapheditornode,ptr_tgrapheditornode",
    "nothing,kq_grapheditor_nodesetbitmap,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditornode,ptr_tgrapheditornode,int,bitmap",
    "kq_tfield,kq_grapheditor_nodegetfield,kq_tgrapheditornode,ptr_tgrapheditornode",
    "nothing,kq_grapheditor_nodesetfield,kq_tgrapheditornode,ptr_tgrapheditornode,kq_tfield,ptr_tfield",
    "int,kq_grapheditor_nodeisparent,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditornode,ptr_tgrapheditornode,kq_tgrapheditornode,child_tgrapheditornode",
    "nothing,kq_grapheditor_nodeinsertlink,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditornode,ptr_tgrapheditornode,int,nodetarget",
    "nothing,kq_grapheditor_nodedeletelink,kq_tgrapheditornode,ptr_tgrapheditornode,int,numlink",
    "nothing,kq_grapheditor_nodefreelink,kq_tgrapheditornode,ptr_tgrapheditornode",
    "int,kq_grapheditor_nodegetnblink,kq_tgrapheditornode,ptr_tgrapheditornode",
    "kq_tgrapheditorlink,kq_grapheditor_nodegetindexedlink,kq_tgrapheditornode,ptr_tgrapheditornode,int,numlink",
    "kq_tgrapheditorlink,kq_grapheditor_nodegetnamedlink,kq_tgrapheditornode,ptr_tgrapheditornode,string,linkname",
    "int,kq_grapheditor_nodegetlinkindex,kq_tgrapheditornode,ptr_tgrapheditornode,kq_tgrapheditorlink,ptr_tgrapheditorlink",
    "string,kq_grapheditor_linkgetname,kq_tgrapheditorlink,ptr_tgrapheditorlink",
    "nothing,kq_grapheditor_linksetname,kq_tgrapheditorlink,ptr_tgrapheditorlink,string,name",
    "string,kq_grapheditor_linkgettype,kq_tgrapheditorlink,ptr_tgrapheditorlink",
    "nothing,kq_grapheditor_linksettype,kq_tgrapheditorlink,ptr_tgrapheditorlink,string,type",
    "nothing,kq_grapheditor_linkgetcolor,kq_tgrapheditorlink,ptr_tgrapheditorlink,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_grapheditor_linksetcolor,kq_tgrapheditorlink,ptr_tgrapheditorlink,int,alpha,int,red,int,green,int,blue",
    "kq_tfield,kq_grapheditor_linkgetfield,kq_tgrapheditorlink,ptr_tgrapheditorlink",
    "nothing,kq_grapheditor_linksetfield,kq_tgrapheditorlink,ptr_tgrapheditorlink,kq_tfield,field",
    "int,kq_grapheditor_linkgettargetnode,kq_tgrapheditorlink,ptr_tgrapheditorlink",
    "nothing,kq_grapheditor_linksettargetnode,kq_tgrapheditorlink,ptr_tgrapheditorlink,int,targetnode",
    "nothing,kq_grapheditor_insertbitmap,kq_tgrapheditor,ptr_tgrapheditor,kq_tbitmap,ptr_tbitmap",
    "nothing,kq_grapheditor_deletebitmap,kq_tgrapheditor,ptr_tgrapheditor,int,numbitmap",
    "nothing,kq_grapheditor_freebitmap,kq_tgrapheditor,ptr_tgrapheditor",
    "int,kq_grapheditor_getnbbitmap,kq_tgrapheditor,ptr_tgrapheditor",
    "kq_tbitmap,kq_grapheditor_getindexedbitmap,kq_tgrapheditor,ptr_tgrapheditor,int,numbitmap",
    "kq_tbitmap,kq_grapheditor_getnamedbitmap,kq_tgrapheditor,ptr_tgrapheditor,string,bitmapname",
    "int,kq_grapheditor_getbitmapindex,kq_tgrapheditor,ptr_tgrapheditor,kq_tbitmap,ptr_tbitmap",
    "nothing,kq_grapheditor_insertevent,kq_tgrapheditor,ptr_tgrapheditor",
    "nothing,kq_grapheditor_deleteevent,kq_tgrapheditor,ptr_tgrapheditor,int,index",
    "nothing,kq_grapheditor_freeevent,kq_tgrapheditor,ptr_tgrapheditor",
    "int,kq_grapheditor_getnbevent,kq_tgrapheditor,ptr_tgrapheditor",
    "kq_tgrapheditorevent,kq_grapheditor_getindexedevent,kq_tgrapheditor,ptr_tgrapheditor,int,index",
    "kq_tgrapheditorevent,kq_grapheditor_getnamedevent,kq_tgrapheditor,ptr_tgrapheditor,string,name",
    "int,kq_grapheditor_geteventindex,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditorevent,ptr_tgrapheditorevent",
    "nothing,kq_grapheditor_eventproperty,kq_tgrapheditor,ptr_tgrapheditor,int,index",
    "nothing,kq_grapheditor_eventmovetopos,kq_tgrapheditor,ptr_tgrapheditor,int,index,int,targetindex",
    "string,kq_grapheditor_eventgetname,kq_tgrapheditorevent,ptr_tgrapheditorevent",
    "nothing,kq_grapheditor_eventsetname,kq_tgrapheditorevent,ptr_tgrapheditorevent,string,name",
    "nothing,kq_grapheditor_eventgetpos,kq_tgrapheditorevent,ptr_tgrapheditorevent,rint,posx,rint,posy",
    "nothing,kq_grapheditor_eventsetpos,kq_tgrapheditorevent,ptr_tgrapheditorevent,int,posx,int,posy",
    "nothing,kq_grapheditor_eventgetsize,kq_tgrapheditorevent,ptr_tgrapheditorevent,rint,sizex,rint,sizey",
    "nothing,kq_grapheditor_eventsetsize,kq_tgrapheditorevent,ptr_tgrapheditorevent,int,sizex,int,sizey",
    "nothing,kq_grapheditor_eventgetcolor,kq_tgrapheditorevent,ptr_tgrapheditorevent,rint,alpha,rint,red,rint,green,rint,blue",
    "nothing,kq_grapheditor_eventsetcolor,kq_tgrapheditorevent,ptr_tgrapheditorevent,int,alpha,int,red,int,green,int,blue",
    "int,kq_grapheditor_eventgetbitmap,kq_tgrapheditorevent,ptr_tgrapheditorevent",
    "nothing,kq_grapheditor_eventsetbitmap,kq_tgrapheditor,ptr_tgrapheditor,kq_tgrapheditorevent,ptr_tgrapheditorevent,int,bitmap",
    "kq_tfield,kq_grapheditor_eventgetfield,kq_tgrapheditorevent,ptr_tgrapheditorevent",
    "nothing,kq_grapheditor_eventsetfield,kq_tgrapheditorevent,ptr_tgrapheditorevent,kq_tfield,ptr_tfield",
    "nothing,kq_grapheditor_insertpath,kq_tgrapheditor,ptr_tgrapheditor,kq_tpath,ptr_tpath",
    "nothing,kq_grapheditor_deletepath,kq_tgrapheditor,ptr_tgrapheditor,int,index",
    "int,kq_grapheditor_getnbpath,kq_tgrapheditor,ptr_tgrapheditor",
    "kq_tpath,kq_grapheditor_getindexedpath,kq_tgrapheditor,ptr_tgrapheditor,int,index",
    "kq_tpath,kq_grapheditor_getnamedpath,kq_tgrapheditor,ptr_tgrapheditor,string,name",
    "int,kq_grapheditor_getpathindex,kq_tgrapheditor,ptr_tgrapheditor,kq_tpath,ptr_tpath",
};
// Compares with the written number and not with the row count, so both checks have to be raised
// together: after one new function each must read 120. It also catches a comma left out between
// two entries, because neighbouring string literals are joined into one and the count would drop
// to 118.
static_assert(sizeof kq_grapheditor_declaration / sizeof kq_grapheditor_declaration[0] == 119);
// Built at compile time from the type list, the two names and the declarations, so an input that
// kq_bind_header cannot evaluate then stops the build. The rows take no part in it, so what a
// script is told about a function comes from its declaration alone. For example,
// kq_grapheditor_insertnode is declared with the result nothing although the C++ function returns
// the node, so a script has to reach a new node through a lookup such as
// kq_grapheditor_getindexednode.
constexpr kq_tbindheader kq_grapheditor_header =
    kq_bind_header(kq_grapheditor_type, "kq_grapheditor", "kq_tgrapheditor", kq_grapheditor_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_grapheditor_zhz[] __attribute__((weak));
// Weak, so the program still links when the build supplies neither symbol; their addresses are
// then null. Both stand outside the unnamed namespace because a name inside it is local to this
// source file and could not match a definition made elsewhere. They need extern for a similar
// reason: a const at namespace scope is otherwise local as well, and would have to be defined on
// the spot.
extern const int kq_grapheditor_zhzsize __attribute__((weak));

// Reached from C++ through kq_grapheditor::ginstall and from scripts through the first row of the
// very table it installs. Table and function refer to each other, which works because the function
// is declared in an included header before the table names it. The int is the result of
// kq_bind_import, handed back unchanged, so look there for its meaning.
int kq_grapheditor_ginstall()
{
    // The rows go with their count because a pointer does not carry the length of its array. For
    // the packed header the address of the size is passed and not its value: when the weak symbol
    // is undefined that address is null and can be tested, whereas reading the value here would go
    // through a null address. The packed data needs no such care, since the name of an array
    // already stands for its address. The import therefore gets either two usable addresses or two
    // null ones, as long as the build defines both symbols or neither.
    return kq_bind_import("tolvenarkq.kq_grapheditor", kq_grapheditor_binding, kq_grapheditor_nbbinding,
                          kq_grapheditor_zhz, &kq_grapheditor_zhzsize);
}

// Gives out the table itself and not a copy. It is const and lives as long as the program, so the
// caller must neither change nor free it. The rows stand in the order of the declarations, which
// lets a caller pair them by position: the second row and the second declaration both concern
// kq_grapheditor_getparentclass.
const kq_tzovbinding *kq_grapheditor_getbinding(int *count)
{
    // A null count is allowed for a caller that wants just the rows. The table has no closing
    // empty entry, its last row being kq_grapheditor_getpathindex, so such a caller must know the
    // length from elsewhere. With a count given, 119 is written.
    if (count != nullptr)
        *count = kq_grapheditor_nbbinding;
    // The array turns into a pointer to its first row, the one for kq_grapheditor_ginstall; the
    // remaining rows are at indexes 1 to 118.
    return kq_grapheditor_binding;
}

// Gives the same constant object on every call, so the result is not null and needs no release. It
// does not depend on kq_grapheditor_ginstall having run, because the header is complete at compile
// time. This is the header built from the declarations above, not the packed one, so it is there
// even when the build supplies no packed data.
const kq_tbindheader *kq_grapheditor_getheader()
{
    // The name kq_grapheditor_header is local to this source file, but its address can be used
    // anywhere. As the object has static storage, the pointer stays valid after the return.
    return &kq_grapheditor_header;
}
