// Pathfinding graphs: the PATH chunk.
#include "kq_pathfind.h"

#include <cstring>

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_objectchunck.h"
#include "kq_octree.h"
#include "kq_str.h"
#include "kq_version.h"

namespace {

// Writes a graph as one PATH chunk and reads it back, choosing the layout by the stored version.
// Loading takes version, name and flags first, then the nodes, then the octree, whose stored
// indexes can become node addresses once the nodes exist. Counts are compared with the bytes left
// before memory is taken for them, and a node list that breaks off is cut to its whole nodes
// instead of being refused. The node writer and the node reader must agree field by field.
constexpr char kq_pathfind_source[] = "kq_pathfindfile";
constexpr char kq_pathfind_notfound[] = "kq_pathfind_loadchunck() error: [PATH] not found!";
constexpr char kq_pathfind_nonode[] = "kq_pathfind_loadchunck() error: [NODE] not found in [PATH]!";
constexpr char kq_pathfind_newer[] = "kq_pathfind_loadchunck() warning: newer version found.";
constexpr char kq_pathfind_damagedcount[] = "kq_pathfind_loadchunck() warning: damaged count.";
constexpr char kq_pathfind_fewernodes[] = "kq_pathfind_loadchunck() warning: fewer nodes than counted.";
constexpr char kq_pathfind_wayrow[] = "kq_pathfind_loadchunck() warning: way row of a wrong size dropped.";

// Writer versions at which the stored graph changed.
constexpr int kq_pathfind_versionshortname = 2051; // up to here node names of 256 raw bytes
constexpr int kq_pathfind_versionoctree = 257;     // from here OTRE
constexpr int kq_pathfind_versionindex = 258;      // from here each node stores its index

constexpr int kq_pathfind_shortnamesize = 256;
constexpr int kq_pathfind_valuesize = 4;
// Sizes in the file, counted from the fields written and not from the structs: 8 bytes for a link,
// 12 for a way cell.
constexpr int kq_pathfind_linksize = 2 * kq_pathfind_valuesize;
constexpr int kq_pathfind_waysize = 3 * kq_pathfind_valuesize;
// Id, position, radius, sector, link count and way count.
constexpr int kq_pathfind_nodevalues = 8;
// A negative stored node radius stands for this one.
constexpr float kq_pathfind_defaultradius = 200.0f;

// The fewest bytes a stored node takes in a writer of that version.
int minnodesize(int version)
{
    // Only the fixed part counts, as a node may have no links and no way row. Version 257 gives
    // 256 + 0 + 32 = 288 bytes, version 258 adds the index and gives 292.
    int name = kq_pathfind_shortnamesize;
    if (version > kq_pathfind_versionshortname) {
        const int form = kq_objectchunck_stringform(version);
        name = form == kq_objectchunck_formraw ? kq_filechunck_stringsize
               : form == kq_objectchunck_formolder ? 4 : 6;
    }
    const int index = version >= kq_pathfind_versionindex ? kq_pathfind_valuesize : 0;
    return name + index + kq_pathfind_nodevalues * kq_pathfind_valuesize;
}

// A count of cells of that size the rest of the open chunk can hold.
bool countfits(int file, int32_t count, int cellsize)
{
    // The product is taken in 64 bits because a damaged count could overflow 32: 400000000 way
    // cells would need 4800000000 bytes. A negative count is refused and 0 passes.
    if (count >= 0 && int64_t(count) * cellsize <= kq_objectchunck_left(file))
        return true;
    kq_winbox_printcolorconsol(kq_pathfind_damagedcount, kq_winbox_warningcolor);
    return false;
}

// Picks the name layout by version. False means the name could not be read, and the node list ends
// before this node.
bool readname(int file, int version, char *name)
{
    if (version > kq_pathfind_versionshortname)
        return kq_objectchunck_readstring(file, kq_objectchunck_stringform(version), name);
    // Clears all 512 bytes first, since the old layout fills just the first 256.
    std::memset(name, 0, kq_pathfind_namesize);
    if (kq_objectchunck_left(file) < kq_pathfind_shortnamesize)
        return false;
    kq_filechunck_read(file, name, kq_pathfind_shortnamesize);
    // The 256 raw bytes may hold no terminator, so the last one is overwritten with 0.
    name[kq_pathfind_shortnamesize - 1] = 0;
    return true;
}

// Link targets and way rows stay as stored; a row of neither 0 nor one
// cell per node cannot be searched, so it is dropped.
bool readlists(int file, int nbnode, kq_tpathfindnode &n)
{
    // The count is used for the links first and then for the way row, in the order writenode
    // stores them. If the second part fails, the links already made stay in the node, and
    // keepnodes releases them.
    int32_t nb = 0;
    if (kq_objectchunck_readints(file, &nb, 1) < 1 || !countfits(file, nb, kq_pathfind_linksize))
        return false;
    kq_array_createdebug(&n.nblink, reinterpret_cast<void **>(&n.link), sizeof(kq_tpathfindlink), nb,
                         kq_pathfind_source, __LINE__);
    for (int i = 0; i < n.nblink; i++) {
        kq_objectchunck_readints(file, &n.link[i].target, 1);
        kq_objectchunck_readfloats(file, &n.link[i].radius, 1);
    }
    if (kq_objectchunck_readints(file, &nb, 1) < 1 || !countfits(file, nb, kq_pathfind_waysize))
        return false;
    if (nb != 0 && nb != nbnode) {
        // Moves past the unwanted row so the next node starts at the right byte: with 10 nodes and
        // a row of 7 cells, 84 bytes are skipped. The node itself and its links are kept.
        kq_filechunck_seek(file, kq_file_getpos(file) + nb * kq_pathfind_waysize, 0);
        kq_winbox_printcolorconsol(kq_pathfind_wayrow, kq_winbox_warningcolor);
        return true;
    }
    kq_array_createdebug(&n.nbway, reinterpret_cast<void **>(&n.way), sizeof(kq_tpathfindway), nb,
                         kq_pathfind_source, __LINE__);
    for (int i = 0; i < n.nbway; i++) {
        kq_objectchunck_readints(file, &n.way[i].next, 1);
        kq_objectchunck_readfloats(file, &n.way[i].radius, 1);
        kq_objectchunck_readfloats(file, &n.way[i].distance, 1);
    }
    return true;
}

// One node; false when the data ends or is damaged before its end.
bool readnode(int file, int version, int nbnode, kq_tpathfindnode &n)
{
    if (!readname(file, version, n.name))
        return false;
    // Older layouts have no index here; reading one anyway would shift the fields after it by 4
    // bytes.
    if (version >= kq_pathfind_versionindex && kq_objectchunck_readints(file, &n.index, 1) < 1)
        return false;
    // Position and radius lie next to each other in the file, so one read of four floats takes
    // them together.
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (kq_objectchunck_readints(file, &n.id, 1) < 1 || kq_objectchunck_readfloats(file, values, 4) < 4 ||
        kq_objectchunck_readints(file, &n.sector, 1) < 1)
        return false;
    n.posx = values[0];
    n.posy = values[1];
    n.posz = values[2];
    n.radius = values[3] < 0.0f ? kq_pathfind_defaultradius : values[3];
    return readlists(file, nbnode, n);
}

void freenode(kq_tpathfindnode &n)
{
    kq_array_freedebug(&n.nblink, reinterpret_cast<void **>(&n.link), kq_pathfind_source, __LINE__);
    kq_array_freedebug(&n.nbway, reinterpret_cast<void **>(&n.way), kq_pathfind_source, __LINE__);
}

// Keeps the first nb nodes, the whole ones.
void keepnodes(kq_tpathfind *g, int nb)
{
    // The first dropped node may be half read and already own a link list, so the lists are freed
    // from there on.
    for (int i = nb; i < g->nbnode; i++)
        freenode(g->node[i]);
    kq_tpathfindnode *old = g->node;
    int32_t count = 0;
    kq_tpathfindnode *kept = nullptr;
    kq_array_copydebug(&count, reinterpret_cast<void **>(&kept), sizeof(kq_tpathfindnode), nb, old,
                       kq_pathfind_source, __LINE__);
    // Just the old block is released: the link and way lists of the kept nodes now belong to the
    // copied cells. Rows made for the larger count no longer equal nbnode, so
    // kq_pathfind_getnodeway gives -1 for them.
    kq_mem_deallocdebug(old, kq_pathfind_source, __LINE__);
    g->node = kept;
    g->nbnode = count;
}

// The open NODE: the count, refused when the payload cannot hold that many
// nodes, then the nodes as far as they are whole.
void readnodes(int file, int version, kq_tpathfind *g)
{
    // An empty list is left without a warning, while a count that cannot fit prints one in
    // countfits. In both cases the graph keeps no nodes.
    int32_t nb = 0;
    if (kq_objectchunck_readints(file, &nb, 1) < 1 || nb == 0 || !countfits(file, nb, minnodesize(version)))
        return;
    kq_array_createdebug(&g->nbnode, reinterpret_cast<void **>(&g->node), sizeof(kq_tpathfindnode), nb,
                         kq_pathfind_source, __LINE__);
    int read = 0;
    // Stops at the first node that is not whole, because the start of the next one is then
    // unknown. Each node gets the stored count, against which its way row is measured.
    while (read < g->nbnode && readnode(file, version, g->nbnode, g->node[read]))
        read++;
    if (read < g->nbnode) {
        kq_winbox_printcolorconsol(kq_pathfind_fewernodes, kq_winbox_warningcolor);
        keepnodes(g, read);
    }
}

// A damaged tree may name nodes that do not exist; the searches then scan.
bool itemsfit(kq_tpathfind *g)
{
    // Checks the items inside the tree's nodes and those in its exclude list alike. One bad index
    // or null pointer rejects the whole tree.
    kq_toctree *t = &g->octree;
    for (int n = 0; n < kq_octree_getnbnode(t); n++)
        for (int i = 0; i < kq_octree_nodegetnbinclude(t, n); i++) {
            int index = -1;
            void *pointer = nullptr;
            kq_octree_nodegetinclude(t, n, i, &index, &pointer);
            if (index < 0 || index >= g->nbnode || pointer == nullptr)
                return false;
        }
    for (int e = 0; e < kq_octree_getnbexclude(t); e++) {
        int index = -1;
        void *pointer = nullptr;
        kq_octree_getexclude(t, e, &index, &pointer);
        if (index < 0 || index >= g->nbnode || pointer == nullptr)
            return false;
    }
    return true;
}

// Stored node indexes become addresses of this graph's nodes; without a
// built way the tree is not kept.
void readoctree(int file, int end, kq_tpathfind *g)
{
    kq_toctree *octree = kq_octree_loadchunck(file, end, 0);
    if (octree != nullptr) {
        // Takes over the loaded tree's contents by plain assignment, so afterwards just the outer
        // record is released; freeing the tree itself would take away what the graph now holds.
        g->octree = *octree;
        // The tree is now a member of the graph, so it starts with no parent and no extra holders
        // of its own.
        g->octree.parentvalue = nullptr;
        g->octree.parentcallback = nullptr;
        g->octree.ref = 0;
        kq_mem_deallocdebug(octree, kq_pathfind_source, __LINE__);
        // Must come before itemsfit, which also tests the pointers set here.
        kq_octree_updatepointer(&g->octree, kq_pathfind_updateoctreecallback, g);
    }
    // The chunk is read even when bit 0 is clear, and the tree is then emptied, which keeps the
    // rule that an octree goes with a built way.
    if ((g->flags & kq_pathfind_flagway) == 0 || !itemsfit(g))
        kq_octree_deleteall(&g->octree);
}

// For layouts below version 258, which store no index.
void renumber(kq_tpathfind *g)
{
    for (int i = 0; i < g->nbnode; i++)
        g->node[i].index = i;
}

// The order is the file format: name, index, id, position, radius, sector, links, way row. Any
// change here needs a new version step in readnode and in minnodesize.
void writenode(int file, const kq_tpathfindnode &n)
{
    kq_filechunck_writepackedstring(file, n.name);
    kq_filechunck_writeint32(file, n.index);
    kq_filechunck_writeint32(file, n.id);
    kq_filechunck_writefloat32(file, n.posx);
    kq_filechunck_writefloat32(file, n.posy);
    kq_filechunck_writefloat32(file, n.posz);
    kq_filechunck_writefloat32(file, n.radius);
    kq_filechunck_writeint32(file, n.sector);
    kq_filechunck_writeint32(file, n.nblink);
    for (int i = 0; i < n.nblink; i++) {
        kq_filechunck_writeint32(file, n.link[i].target);
        kq_filechunck_writefloat32(file, n.link[i].radius);
    }
    kq_filechunck_writeint32(file, n.nbway);
    for (int i = 0; i < n.nbway; i++) {
        kq_filechunck_writeint32(file, n.way[i].next);
        kq_filechunck_writefloat32(file, n.way[i].radius);
        kq_filechunck_writefloat32(file, n.way[i].distance);
    }
}

} // namespace

int kq_pathfind_savechunck(kq_tpathfind *pathfind, int file)
{
    // A null graph still opens and closes PATH, so the file holds a chunk without children; the
    // loader finds no VERS in it and returns null.
    kq_filechunck_openwrite(file, "PATH");
    if (pathfind != nullptr) {
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_objectchunck_writechildstring(file, "NAME", pathfind->name);
        kq_filechunck_writechildint(file, "FLAG", static_cast<int>(pathfind->flags));
        kq_filechunck_openwrite(file, "NODE");
        kq_filechunck_writeint32(file, pathfind->nbnode);
        for (int i = 0; i < pathfind->nbnode; i++)
            writenode(file, pathfind->node[i]);
        kq_filechunck_close(file);
        // Written after NODE is closed, as a child of PATH beside it; the loader reads it from
        // that level.
        kq_octree_savechunck(&pathfind->octree, file);
    }
    return kq_filechunck_close(file);
}

kq_tpathfind *kq_pathfind_loadchunck(int file, int end, int offset)
{
    if (kq_filechunck_openread(file, end, "PATH", offset) < 0) {
        kq_winbox_printcolorconsol(kq_pathfind_notfound, kq_winbox_warningcolor);
        return nullptr;
    }
    int32_t version = 0;
    if (kq_objectchunck_readchildints(file, end, "VERS", &version, 1) < 0) {
        kq_filechunck_close(file);
        return nullptr;
    }
    // A chunk from a newer writer may have a layout unknown here, so it is refused as a whole. As
    // on the other early exits, PATH is closed first.
    if (kq_tolvenar_getversion() < version) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_pathfind_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    if (kq_filechunck_openread(file, end, "NAME", 0) < 0) {
        kq_filechunck_close(file);
        return nullptr;
    }
    char name[kq_filechunck_stringsize];
    kq_objectchunck_readstring(file, kq_objectchunck_stringform(version), name);
    kq_filechunck_close(file);
    int32_t flags = 0;
    // The result is not tested: without a FLAG the value stays 0, which means no built way, and
    // the octree is then dropped.
    kq_objectchunck_readchildints(file, end, "FLAG", &flags, 1);
    if (kq_filechunck_openread(file, end, "NODE", 0) < 0) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_pathfind_nonode, kq_winbox_warningcolor);
        return nullptr;
    }
    kq_tpathfind *g = kq_pathfind_new();
    if (g == nullptr) {
        // Two chunks are open at this point: the first call closes NODE, the second PATH.
        kq_filechunck_close(file);
        kq_filechunck_close(file);
        return nullptr;
    }
    kq_str_copy(g->name, name);
    // Set before the octree is handled, because readoctree and the rebuild for older files both
    // decide by bit 0.
    g->flags = static_cast<uint32_t>(flags);
    readnodes(file, version, g);
    kq_filechunck_close(file);
    if (version >= kq_pathfind_versionoctree)
        readoctree(file, end, g);
    else if ((g->flags & kq_pathfind_flagway) != 0) {
        // Older writers stored no octree: the table is built again.
        kq_pathfind_deleteway(g);
        // Bit 0 of the stored flags says that the writer had a way, so one is computed from the
        // loaded links. An old file without that bit stays without a way.
        kq_pathfind_buildway(g);
    }
    kq_filechunck_close(file);
    // From version 258 on the stored indexes are kept as read.
    if (version < kq_pathfind_versionindex)
        renumber(g);
    return g;
}

namespace {

// Stands for the null graph, which still writes its empty PATH.
kq_tpathfind *nullgraph = nullptr;

// Fits the chunk writer to kq_filechunck_savefile, which is given the address of a graph pointer
// and not the graph.
int savethrough(kq_tpathfind **pathfind, int file)
{
    return kq_pathfind_savechunck(*pathfind, file);
}

} // namespace

int kq_pathfind_save(kq_tpathfind *pathfind, const char *filename)
{
    // Through a temporary file: a failed save keeps the old one.
    kq_tpathfind *which = pathfind;
    // The address of a local is enough, since it is needed just while this call runs. The result
    // is passed on as it comes.
    return kq_filechunck_savefile(filename, pathfind != nullptr ? &which : &nullgraph, savethrough);
}

// The loader is handed over as a callback, so a file takes the same checks and version steps as a
// PATH inside a larger file.
kq_tpathfind *kq_pathfind_load(const char *filename)
{
    return kq_filechunck_loadfile(filename, kq_pathfind_loadchunck);
}
