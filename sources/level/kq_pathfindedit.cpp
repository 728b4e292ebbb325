// Pathfinding graphs: node and link editing, the way table's lookup.
#include <cstdio>

#include "kq_array.h"
#include "kq_pathfind.h"
#include "kq_str.h"

namespace {

// Edits a graph's nodes and links by index and looks up single steps in its way table. Calls that
// take an index go through one bounds check, so a bad index gives a neutral value or changes
// nothing. Changes to the node list, to the links or to all positions at once first drop the way
// rows and the octree, which describe the graph they were built from; the list edits then renumber
// the nodes. The setters for one node write just their own field and leave a built way in place.
constexpr char kq_pathfindedit_source[] = "kq_pathfindedit";

// Gives null for a null graph, a graph without nodes or an index outside 0 to nbnode - 1. The
// result points into the node array, so do not keep it across an insertion or deletion of nodes.
kq_tpathfindnode *nodeat(kq_tpathfind *pathfind, int numnode)
{
    if (pathfind == nullptr || pathfind->node == nullptr || numnode < 0 || numnode >= pathfind->nbnode)
        return nullptr;
    return &pathfind->node[numnode];
}

// Checks the node first, then numlink against that node's own nblink. Adding or removing a link of
// the node can make the pointer stale.
kq_tpathfindlink *linkat(kq_tpathfind *pathfind, int numnode, int numlink)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    if (n == nullptr || n->link == nullptr || numlink < 0 || numlink >= n->nblink)
        return nullptr;
    return &n->link[numlink];
}

// Passes the addresses of both the count and the pointer, as the array helper may change either,
// so n.link has to be read again afterwards. The caller makes sure that numlink exists.
void deletelink(kq_tpathfindnode &n, int numlink)
{
    kq_array_deletecelldebug(&n.nblink, reinterpret_cast<void **>(&n.link), sizeof(kq_tpathfindlink), numlink,
                             kq_pathfindedit_source, __LINE__);
}

} // namespace

// Runs after the array has its final order, because index must equal the node's place. The loop
// condition also covers a null graph and a null array.
void kq_pathfind_update(kq_tpathfind *pathfind)
{
    for (int i = 0; pathfind != nullptr && pathfind->node != nullptr && i < pathfind->nbnode; i++)
        pathfind->node[i].index = i;
}

// The node array and the links stay where they are, so linknode, unlinknode and deletenode can
// fetch a node pointer before this call and go on using it after.
void kq_pathfind_deleteway(kq_tpathfind *pathfind)
{
    if (pathfind == nullptr)
        return;
    for (int i = 0; pathfind->node != nullptr && i < pathfind->nbnode; i++) {
        kq_tpathfindnode &n = pathfind->node[i];
        kq_array_freedebug(&n.nbway, reinterpret_cast<void **>(&n.way), kq_pathfindedit_source, __LINE__);
    }
    kq_octree_deleteall(&pathfind->octree);
    // The other flag bits are kept. With bit 0 clear, kq_pathfind_getnodeway answers -1 until the
    // next build.
    pathfind->flags &= ~kq_pathfind_flagway;
}

int kq_pathfind_getwaypresent(kq_tpathfind *pathfind)
{
    return pathfind != nullptr ? static_cast<int>(pathfind->flags & kq_pathfind_flagway) : 0;
}

// Returns 0 whether or not a node was added, so a caller who needs to know compares
// kq_pathfind_getnbnode before and after. The way is gone even if the array could not grow.
int kq_pathfind_insertnode(kq_tpathfind *pathfind)
{
    if (pathfind == nullptr)
        return 0;
    kq_pathfind_deleteway(pathfind);
    // The count from before the insertion is also the index of the new cell, and it keeps the name
    // search from comparing against that cell.
    const int count = pathfind->nbnode;
    if (kq_array_insertcellenddebug(&pathfind->nbnode, reinterpret_cast<void **>(&pathfind->node),
                                    sizeof(kq_tpathfindnode), kq_pathfindedit_source, __LINE__) == nullptr)
        return 0;
    kq_pathfind_update(pathfind);
    float radius = 256.0f;
    int32_t id = 1;
    char candidate[kq_pathfind_namesize] = {};
    // Radius and id are picked up during the name search: the pass that finds a free name has run
    // over all old nodes, so the last one's values remain. With nodes "node0", "NODE1" and "door",
    // 0 and 1 are taken, 2 is free, and "node2" gets the radius and id of "door".
    for (int k = 0; k < 65536; k++) {
        std::snprintf(candidate, sizeof candidate, "node%d", k);
        bool taken = false;
        for (int i = 0; i < count && !taken; i++) {
            radius = pathfind->node[i].radius;
            id = pathfind->node[i].id;
            taken = kq_str_cmpcase(candidate, pathfind->node[i].name) == 0;
        }
        if (!taken)
            break;
    }
    kq_tpathfindnode &n = pathfind->node[count];
    kq_str_copy(n.name, candidate);
    n.radius = radius;
    n.id = id;
    return 0;
}

int kq_pathfind_deletenode(kq_tpathfind *pathfind, int numnode)
{
    kq_tpathfindnode *gone = nodeat(pathfind, numnode);
    if (gone == nullptr)
        return 0;
    kq_pathfind_deleteway(pathfind);
    for (int i = 0; i < pathfind->nbnode; i++) {
        if (i == numnode)
            continue;
        kq_tpathfindnode &n = pathfind->node[i];
        // Goes backwards so that removing a link does not make the loop skip the one that moves
        // into its place. When node 2 goes, a link to 2 is removed, a link to 5 becomes 4 and a
        // link to 1 stays.
        for (int l = n.nblink - 1; l >= 0; l--) {
            if (n.link[l].target == numnode)
                deletelink(n, l);
            else if (n.link[l].target > numnode)
                n.link[l].target--;
        }
    }
    // The link list must go before the cell that holds its pointer. The node array has not moved
    // yet, so gone is still valid, and its way row went with kq_pathfind_deleteway.
    kq_array_freedebug(&gone->nblink, reinterpret_cast<void **>(&gone->link), kq_pathfindedit_source, __LINE__);
    kq_array_deletecelldebug(&pathfind->nbnode, reinterpret_cast<void **>(&pathfind->node), sizeof(kq_tpathfindnode),
                             numnode, kq_pathfindedit_source, __LINE__);
    kq_pathfind_update(pathfind);
    return 0;
}

int kq_pathfind_getnamednode(kq_tpathfind *pathfind, const char *nodename)
{
    if (pathfind == nullptr || nodename == nullptr)
        return -1;
    for (int i = 0; pathfind->node != nullptr && i < pathfind->nbnode; i++)
        if (kq_str_cmpcase(pathfind->node[i].name, nodename) == 0)
            return i;
    return -1;
}

char *kq_pathfind_getnodename(kq_tpathfind *pathfind, int numnode)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    return n != nullptr ? n->name : nullptr;
}

// Names are not checked for duplicates: with two nodes of the same name, kq_pathfind_getnamednode
// finds the one with the lower index.
void kq_pathfind_setnodename(kq_tpathfind *pathfind, int numnode, const char *name)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    if (n != nullptr)
        kq_str_copy(n->name, name);
}

int kq_pathfind_getnodeid(kq_tpathfind *pathfind, int numnode)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    return n != nullptr ? n->id : 0;
}

void kq_pathfind_setnodeid(kq_tpathfind *pathfind, int numnode, int id)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    if (n != nullptr)
        n->id = id;
}

// Each output pointer may be null on its own, so a caller can ask for a single coordinate.
void kq_pathfind_getnodepos(kq_tpathfind *pathfind, int numnode, float *posx, float *posy, float *posz)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    if (posx != nullptr)
        *posx = n != nullptr ? n->posx : 0.0f;
    if (posy != nullptr)
        *posy = n != nullptr ? n->posy : 0.0f;
    if (posz != nullptr)
        *posz = n != nullptr ? n->posz : 0.0f;
}

// A built way and octree are left as they are; build them again when searches have to follow the
// new position.
void kq_pathfind_setnodepos(kq_tpathfind *pathfind, int numnode, float posx, float posy, float posz)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    if (n == nullptr)
        return;
    n->posx = posx;
    n->posy = posy;
    n->posz = posz;
}

float kq_pathfind_getnoderadius(kq_tpathfind *pathfind, int numnode)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    return n != nullptr ? n->radius : 0.0f;
}

void kq_pathfind_setnoderadius(kq_tpathfind *pathfind, int numnode, float radius)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    if (n != nullptr)
        n->radius = radius;
}

int kq_pathfind_getnodesector(kq_tpathfind *pathfind, int numnode)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    return n != nullptr ? n->sector : 0;
}

void kq_pathfind_setnodesector(kq_tpathfind *pathfind, int numnode, int sector)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    if (n != nullptr)
        n->sector = sector;
}

int kq_pathfind_getnodenblink(kq_tpathfind *pathfind, int numnode)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    return n != nullptr ? n->nblink : 0;
}

// The 0 for a missing link is also a valid node index, so bound numlink by
// kq_pathfind_getnodenblink instead of testing the result.
int kq_pathfind_getnodelink(kq_tpathfind *pathfind, int numnode, int numlink)
{
    kq_tpathfindlink *l = linkat(pathfind, numnode, numlink);
    return l != nullptr ? l->target : 0;
}

float kq_pathfind_getnodelinkradius(kq_tpathfind *pathfind, int numnode, int numlink)
{
    kq_tpathfindlink *l = linkat(pathfind, numnode, numlink);
    return l != nullptr ? l->radius : 0.0f;
}

int kq_pathfind_linknode(kq_tpathfind *pathfind, int numnode, int numtargetnode, float radius)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    // A link must name a node that exists: the way search follows it blindly.
    if (n == nullptr || nodeat(pathfind, numtargetnode) == nullptr)
        return 0;
    kq_pathfind_deleteway(pathfind);
    // A second link to the same target is not stored, so calling again with another radius does
    // not change the first; unlink before linking to replace it.
    for (int l = 0; l < n->nblink; l++)
        if (n->link[l].target == numtargetnode) {
            kq_pathfind_update(pathfind);
            return 0;
        }
    auto *link = static_cast<kq_tpathfindlink *>(kq_array_insertcellenddebug(
        &n->nblink, reinterpret_cast<void **>(&n->link), sizeof(kq_tpathfindlink), kq_pathfindedit_source, __LINE__));
    if (link != nullptr) {
        link->target = numtargetnode;
        link->radius = radius;
    }
    kq_pathfind_update(pathfind);
    return 0;
}

// The way is dropped even when no link to the target is found. The link from the target back to
// this node, if there is one, is not touched.
int kq_pathfind_unlinknode(kq_tpathfind *pathfind, int numnode, int numtargetnode)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    if (n == nullptr)
        return 0;
    kq_pathfind_deleteway(pathfind);
    for (int l = 0; l < n->nblink; l++)
        if (n->link[l].target == numtargetnode) {
            deletelink(*n, l);
            break;
        }
    kq_pathfind_update(pathfind);
    return 0;
}

int kq_pathfind_unlinkall(kq_tpathfind *pathfind)
{
    if (pathfind == nullptr)
        return 0;
    kq_pathfind_deleteway(pathfind);
    for (int i = 0; pathfind->node != nullptr && i < pathfind->nbnode; i++) {
        kq_tpathfindnode &n = pathfind->node[i];
        kq_array_freedebug(&n.nblink, reinterpret_cast<void **>(&n.link), kq_pathfindedit_source, __LINE__);
    }
    kq_pathfind_update(pathfind);
    return 0;
}

// The octree was built over the old positions, so it is dropped with the way. Links hold indexes
// and radii, which a shift does not alter.
int kq_pathfind_move(kq_tpathfind *pathfind, float deltax, float deltay, float deltaz)
{
    if (pathfind == nullptr)
        return 0;
    kq_pathfind_deleteway(pathfind);
    for (int i = 0; pathfind->node != nullptr && i < pathfind->nbnode; i++) {
        pathfind->node[i].posx += deltax;
        pathfind->node[i].posy += deltay;
        pathfind->node[i].posz += deltaz;
    }
    return 0;
}

int kq_pathfind_getnodeway(kq_tpathfind *pathfind, int numnode, int numtargetnode, int *next, float *radius,
                           float *distance)
{
    kq_tpathfindnode *n = nodeat(pathfind, numnode);
    const kq_tpathfindway *cell = nullptr;
    // A loaded row may be short or name a next past the nodes.
    if (n != nullptr && (pathfind->flags & kq_pathfind_flagway) != 0 && nodeat(pathfind, numtargetnode) != nullptr &&
        n->way != nullptr && n->nbway == pathfind->nbnode) {
        // The row is indexed by the final target, and the cell names just the next node on the way
        // there. A caller walks a route by asking again from that node until it reaches the
        // target.
        cell = &n->way[numtargetnode];
        if (cell->next < 0 || cell->next >= pathfind->nbnode)
            cell = nullptr;
    }
    if (next != nullptr)
        *next = cell != nullptr ? cell->next : -1;
    if (radius != nullptr)
        *radius = cell != nullptr ? cell->radius : 0.0f;
    if (distance != nullptr)
        *distance = cell != nullptr ? cell->distance : 0.0f;
    return cell != nullptr ? 0 : -1;
}
