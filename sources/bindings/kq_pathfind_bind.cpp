/*
 * Describes the pathfinding graph's functions to the script engine in a constant table and offers
 * that table when a script imports the class. A script call passes through its row, which checks
 * the handles selected by a mask, calls the C++ function and writes the marked references back.
 * The same functions are listed a second time as text declarations for the header, and
 * compile-time checks hold both lists to the same length. Nothing here keeps changing state: the
 * table, the declarations and the header are all constants.
 */
#include "kq_pathfind_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_pathfind.h"
#include "kq_zov.h"

namespace {

// Passed as a template argument, which needs an object with a fixed address; it is the source name
// that goes with the line number in each checked row.
constexpr char kq_pathfind_sourcename[] = "sources/kq_pathfind";

// A row taking the graph first: a null one (or a null handle of another bit
// of checked) is reported with the row's line and gives 0 without calling
// the operation; bits of out name the references written back, which the
// operations only write.
template <auto F, int line, unsigned out = 0, unsigned checked = 0x1>
constexpr kq_tzovbinding kq_gpathfind(const char *name)
{
    // out is passed twice, as the written arguments and as the fresh ones, so no reference is read
    // from the script before the call. The path rows keep the two masks apart because some of
    // their arguments are inputs as well. The line comes from __LINE__ at the row, so it moves
    // whenever lines are added above the table.
    return kq_bind_outrow<kq_pathfind_sourcename, F, checked, out, out, 0, line>(name);
}
// A row without a graph, or one whose operation takes a null graph itself
// (savechunck and save write an empty PATH).
template <auto F> constexpr kq_tzovbinding kq_gpathfindfree(const char *name)
{
    // No mask and no line are given, so nothing is checked here and a null graph reaches the
    // function. Use it only for functions that can take that.
    return kq_bind_row<kq_pathfind_sourcename, F>(name);
}

// Bits count from the graph at 0 and numnode at 1, so posx, posy and posz are 4 + 8 + 16 = 28 =
// 0x1c.
constexpr unsigned kq_gpathfind_outpos = 0x1c;  // the position at 2 .. 4
// Two node numbers follow the graph, at 1 and 2, which puts the first result at bit 3: 8 + 16 + 32
// = 56 = 0x38.
constexpr unsigned kq_gpathfind_outway = 0x38;  // next, radius and distance at 3 .. 5
// Graph, world, three coordinates and id fill places 0 to 5, so the results are bits 6 and 7: 64 +
// 128 = 192 = 0xc0. Both searches share this argument order and so this mask.
constexpr unsigned kq_gpathfind_outnode = 0xc0; // radius and distance at 6, 7
// Bit 0 is the graph and bit 1 the world. The tessellate row uses it; the node searches must not,
// since a null world is a valid argument for them.
constexpr unsigned kq_gpathfind_withworld = 0x3;

// Written out by hand for the install row, whose C++ function returns an int and takes no
// arguments; the words say nothing and void instead.
constexpr const char *kq_pathfind_ginstallwords[] = {"nothing", "void"};

// The script header as the module's documentation writes it.
constexpr const char *kq_pathfind_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tworld3d", "kq_tpathfind"};
// The entries stand in the same order as the table's rows, which makes the two lists easy to
// compare. A result of "nothing" also covers functions that return a handle in C++ but give 0 to
// scripts, such as addref and setparentclass.
constexpr const char *kq_pathfind_declaration[] = {
    "nothing,kq_pathfind_ginstall,kq_tzov,ptr_tzov",
    "void,kq_pathfind_getparentclass,kq_tpathfind,ptr_tpathfind",
    "nothing,kq_pathfind_setparentclass,kq_tpathfind,ptr_tpathfind,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "kq_tpathfind,kq_pathfind_new,nothing",
    "kq_tpathfind,kq_pathfind_load,string,filename",
    "kq_tpathfind,kq_pathfind_loadchunck,int,filenum,int,filelen,int,offset",
    "int,kq_pathfind_save,kq_tpathfind,ptr_tpathfind,string,filename",
    "int,kq_pathfind_savechunck,kq_tpathfind,ptr_tpathfind,int,filenum",
    "int,kq_pathfind_free,kq_tpathfind,ptr_tpathfind",
    "nothing,kq_pathfind_addref,kq_tpathfind,ptr_tpathfind",
    "int,kq_pathfind_getref,kq_tpathfind,ptr_tpathfind",
    "kq_tpathfind,kq_pathfind_copy,kq_tpathfind,ptr_tpathfind",
    "string,kq_pathfind_getname,kq_tpathfind,ptr_tpathfind",
    "nothing,kq_pathfind_setname,kq_tpathfind,ptr_tpathfind,string,name",
    "int,kq_pathfind_getnbnode,kq_tpathfind,ptr_tpathfind",
    "int,kq_pathfind_insertnode,kq_tpathfind,ptr_tpathfind",
    "int,kq_pathfind_deletenode,kq_tpathfind,ptr_tpathfind,int,numnode",
    "int,kq_pathfind_getnamednode,kq_tpathfind,ptr_tpathfind,string,nodename",
    "string,kq_pathfind_getnodename,kq_tpathfind,ptr_tpathfind,int,numnode",
    "nothing,kq_pathfind_setnodename,kq_tpathfind,ptr_tpathfind,int,numnode,string,name",
    "int,kq_pathfind_getnodeid,kq_tpathfind,ptr_tpathfind,int,numnode",
    "nothing,kq_pathfind_setnodeid,kq_tpathfind,ptr_tpathfind,int,numnode,int,id",
    "float,kq_pathfind_getnoderadius,kq_tpathfind,ptr_tpathfind,int,numnode",
    "nothing,kq_pathfind_setnoderadius,kq_tpathfind,ptr_tpathfind,int,numnode,float,radius",
    "nothing,kq_pathfind_getnodepos,kq_tpathfind,ptr_tpathfind,int,numnode,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_pathfind_setnodepos,kq_tpathfind,ptr_tpathfind,int,numnode,float,posx,float,posy,float,posz",
    "int,kq_pathfind_getnodesector,kq_tpathfind,ptr_tpathfind,int,numnode",
    "nothing,kq_pathfind_setnodesector,kq_tpathfind,ptr_tpathfind,int,numnode,int,sector",
    "int,kq_pathfind_linknode,kq_tpathfind,ptr_tpathfind,int,numnode,int,numtargetnode,float,radius",
    "int,kq_pathfind_unlinknode,kq_tpathfind,ptr_tpathfind,int,numnode,int,numtargetnode",
    "int,kq_pathfind_unlinkall,kq_tpathfind,ptr_tpathfind",
    "int,kq_pathfind_autolink,kq_tpathfind,ptr_tpathfind,kq_tworld3d,ptr_tworld3d,float,radius,int,collisionid",
    "int,kq_pathfind_getnodenblink,kq_tpathfind,ptr_tpathfind,int,numnode",
    "int,kq_pathfind_getnodelink,kq_tpathfind,ptr_tpathfind,int,numnode,int,numlink",
    "float,kq_pathfind_getnodelinkradius,kq_tpathfind,ptr_tpathfind,int,numnode,int,numlink",
    "int,kq_pathfind_tessellate,kq_tpathfind,ptr_tpathfind,kq_tworld3d,ptr_tworld3d,int,collisionid",
    "int,kq_pathfind_move,kq_tpathfind,ptr_tpathfind,float,deltax,float,deltay,float,deltaz",
    "int,kq_pathfind_recaletofloor,kq_tpathfind,ptr_tpathfind,kq_tworld3d,ptr_tworld3d,float,radius,int,collisionid",
    "int,kq_pathfind_cleanup,kq_tpathfind,ptr_tpathfind",
    "int,kq_pathfind_buildway,kq_tpathfind,ptr_tpathfind",
    "nothing,kq_pathfind_deleteway,kq_tpathfind,ptr_tpathfind",
    "int,kq_pathfind_getwaypresent,kq_tpathfind,ptr_tpathfind",
    "int,kq_pathfind_getnodeway,kq_tpathfind,ptr_tpathfind,int,numsrcnode,int,numdstnode,rint,nextnode,rfloat,radius,"
    "rfloat,distance",
    "int,kq_pathfind_findnode3d,kq_tpathfind,ptr_tpathfind,kq_tworld3d,ptr_tworld3d,float,posx,float,posy,float,posz,"
    "int,id,rfloat,radius,rfloat,distance",
    "int,kq_pathfind_findnode2d,kq_tpathfind,ptr_tpathfind,kq_tworld3d,ptr_tworld3d,float,posx,float,posy,float,posz,"
    "int,id,rfloat,radius,rfloat,distance",
};
// constexpr, so the header is complete before any code runs and can be asked for at any time, even
// during static initialisation.
constexpr kq_tbindheader kq_pathfind_header =
    kq_bind_header(kq_pathfind_type, "kq_pathfind", "kq_tpathfind", kq_pathfind_declaration);

} // namespace

// extern is needed because a const at namespace scope is otherwise private to its file; weak lets
// the link succeed with no definition, leaving a null address.
extern const uint8_t kq_pathfind_zhz[] __attribute__((weak));
// Test this address before reading the value: without a definition there is no integer behind it.
extern const int kq_pathfind_zhzsize __attribute__((weak));

// The operations handing the graph back give 0; the node searches take a
// null world as one that hides nothing.
const kq_tzovbinding kq_pathfind_binding[] = {
    kq_zov_bindwords("kq_pathfind_ginstall", kq_pathfind_ginstall, kq_pathfind_ginstallwords),
    kq_gpathfind<kq_pathfind_getparentclass, __LINE__>("kq_pathfind_getparentclass"),
    kq_gpathfind<kq_bind_int<kq_pathfind_setparentclass>, __LINE__>("kq_pathfind_setparentclass"),
    kq_gpathfindfree<kq_pathfind_new>("kq_pathfind_new"),
    kq_gpathfindfree<kq_pathfind_load>("kq_pathfind_load"),
    kq_gpathfindfree<kq_pathfind_loadchunck>("kq_pathfind_loadchunck"),
    kq_gpathfindfree<kq_pathfind_save>("kq_pathfind_save"),
    kq_gpathfindfree<kq_pathfind_savechunck>("kq_pathfind_savechunck"),
    kq_gpathfind<kq_pathfind_free, __LINE__>("kq_pathfind_free"),
    kq_gpathfind<kq_bind_int<kq_pathfind_addref>, __LINE__>("kq_pathfind_addref"),
    kq_gpathfind<kq_pathfind_getref, __LINE__>("kq_pathfind_getref"),
    kq_gpathfind<kq_pathfind_copy, __LINE__>("kq_pathfind_copy"),
    kq_gpathfind<kq_pathfind_getname, __LINE__>("kq_pathfind_getname"),
    kq_gpathfind<kq_pathfind_setname, __LINE__>("kq_pathfind_setname"),
    kq_gpathfind<kq_pathfind_getnbnode, __LINE__>("kq_pathfind_getnbnode"),
    kq_gpathfind<kq_pathfind_insertnode, __LINE__>("kq_pathfind_insertnode"),
    kq_gpathfind<kq_pathfind_deletenode, __LINE__>("kq_pathfind_deletenode"),
    kq_gpathfind<kq_pathfind_getnamednode, __LINE__>("kq_pathfind_getnamednode"),
    kq_gpathfind<kq_pathfind_getnodename, __LINE__>("kq_pathfind_getnodename"),
    kq_gpathfind<kq_pathfind_setnodename, __LINE__>("kq_pathfind_setnodename"),
    kq_gpathfind<kq_pathfind_getnodeid, __LINE__>("kq_pathfind_getnodeid"),
    kq_gpathfind<kq_pathfind_setnodeid, __LINE__>("kq_pathfind_setnodeid"),
    kq_gpathfind<kq_pathfind_getnoderadius, __LINE__>("kq_pathfind_getnoderadius"),
    kq_gpathfind<kq_pathfind_setnoderadius, __LINE__>("kq_pathfind_setnoderadius"),
    kq_gpathfind<kq_pathfind_getnodepos, __LINE__, kq_gpathfind_outpos>("kq_pathfind_getnodepos"),
    kq_gpathfind<kq_pathfind_setnodepos, __LINE__>("kq_pathfind_setnodepos"),
    kq_gpathfind<kq_pathfind_getnodesector, __LINE__>("kq_pathfind_getnodesector"),
    kq_gpathfind<kq_pathfind_setnodesector, __LINE__>("kq_pathfind_setnodesector"),
    kq_gpathfind<kq_pathfind_linknode, __LINE__>("kq_pathfind_linknode"),
    kq_gpathfind<kq_pathfind_unlinknode, __LINE__>("kq_pathfind_unlinknode"),
    kq_gpathfind<kq_pathfind_unlinkall, __LINE__>("kq_pathfind_unlinkall"),
    kq_gpathfind<kq_pathfind_autolink, __LINE__>("kq_pathfind_autolink"),
    kq_gpathfind<kq_pathfind_getnodenblink, __LINE__>("kq_pathfind_getnodenblink"),
    kq_gpathfind<kq_pathfind_getnodelink, __LINE__>("kq_pathfind_getnodelink"),
    kq_gpathfind<kq_pathfind_getnodelinkradius, __LINE__>("kq_pathfind_getnodelinkradius"),
    // New nodes are dropped onto the world: a null one is reported as a null
    // graph is.
    kq_gpathfind<kq_pathfind_tessellate, __LINE__, 0, kq_gpathfind_withworld>("kq_pathfind_tessellate"),
    kq_gpathfind<kq_pathfind_move, __LINE__>("kq_pathfind_move"),
    kq_gpathfind<kq_pathfind_recaletofloor, __LINE__>("kq_pathfind_recaletofloor"),
    kq_gpathfind<kq_pathfind_cleanup, __LINE__>("kq_pathfind_cleanup"),
    kq_gpathfind<kq_pathfind_buildway, __LINE__>("kq_pathfind_buildway"),
    kq_gpathfind<kq_pathfind_deleteway, __LINE__>("kq_pathfind_deleteway"),
    kq_gpathfind<kq_pathfind_getwaypresent, __LINE__>("kq_pathfind_getwaypresent"),
    kq_gpathfind<kq_pathfind_getnodeway, __LINE__, kq_gpathfind_outway>("kq_pathfind_getnodeway"),
    kq_gpathfind<kq_pathfind_findnode3d, __LINE__, kq_gpathfind_outnode>("kq_pathfind_findnode3d"),
    kq_gpathfind<kq_pathfind_findnode2d, __LINE__, kq_gpathfind_outnode>("kq_pathfind_findnode2d"),
};
// Cast to int because the importer call and the getter's count use int, while sizeof yields an
// unsigned size.
constexpr int kq_pathfind_nbbinding = static_cast<int>(sizeof kq_pathfind_binding / sizeof kq_pathfind_binding[0]);
// Fails the build when a row is added or dropped without a deliberate change of the number.
static_assert(kq_pathfind_nbbinding == 45);
// Also catches a missing comma in the declarations, which would silently join two entries into one
// and leave 44.
static_assert(sizeof kq_pathfind_declaration / sizeof kq_pathfind_declaration[0] == 45);

int kq_pathfind_ginstall()
{
    // Both weak symbols are passed as addresses, so this call is valid whether or not the data is
    // linked in. The name is the one an import request is matched against.
    return kq_bind_import("tolvenarkq.kq_pathfind", kq_pathfind_binding, kq_pathfind_nbbinding, kq_pathfind_zhz,
                          &kq_pathfind_zhzsize);
}

const kq_tzovbinding *kq_pathfind_getbinding(int *count)
{
    // The count is optional; the table is returned either way.
    if (count != nullptr)
        *count = kq_pathfind_nbbinding;
    // The table itself is shared, not a copy, and has no end marker, so the caller needs the count
    // to walk it.
    return kq_pathfind_binding;
}

const kq_tbindheader *kq_pathfind_getheader()
{
    // The header is a constant of this file, so the pointer stays valid for the whole run.
    return &kq_pathfind_header;
}
