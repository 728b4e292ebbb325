#ifndef KQ_PATHFIND_H
#define KQ_PATHFIND_H

// Pathfinding graphs: named nodes (spheres an actor can stand in) joined by
// directed links with a corridor radius, with the way table and the node
// octree built from the finished graph.

#include <cstdint>

#include "kq_material3d.h"
#include "kq_octree.h"

struct kq_tworld3d;

constexpr int kq_pathfind_namesize = 512;

// Bit 0 of the flags: the way table is built and valid.
constexpr uint32_t kq_pathfind_flagway = 0x1;

struct kq_tpathfindlink {
    int32_t target; // node index
    float radius;
};

// One cell of a node's row of the way table.
struct kq_tpathfindway {
    int32_t next; // -1: no way known
    float radius; // of the link to the next node
    float distance; // length of that step
};

struct kq_tpathfindnode {
    char name[kq_pathfind_namesize];
    int32_t id;
    int32_t index; // its own place, rewritten after every edit
    float posx, posy, posz;
    float radius;
    int32_t sector;
    int32_t nblink;
    kq_tpathfindlink *link; // owned
    int32_t nbway;
    kq_tpathfindway *way; // owned; one cell per node when built
};

// The parent pair and the count come first in this record.
struct kq_tpathfind {
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref; // extra holders; free below 0 destroys
    char name[kq_pathfind_namesize];
    uint32_t flags;
    int32_t nbnode;
    kq_tpathfindnode *node; // owned; moves when nodes come or go
    kq_toctree octree;      // over the nodes; empty unless the way is built
};

// ---- lifecycle ----

// Every field 0 but the name, "Pathfind".
kq_tpathfind *kq_pathfind_new();
// Nodes, links, way rows and the octree copied, the octree's items pointing
// at the copy's nodes; no parent, count 0. Null for null.
kq_tpathfind *kq_pathfind_copy(kq_tpathfind *pathfind);
// Drops one holder and returns the count left; below 0 the octree, the
// nodes with their links and way rows go, the parent callback runs and the
// record is released.
int kq_pathfind_free(kq_tpathfind *pathfind);
kq_tpathfind *kq_pathfind_addref(kq_tpathfind *pathfind);
int kq_pathfind_getref(kq_tpathfind *pathfind);
void *kq_pathfind_getparentclass(kq_tpathfind *pathfind);
kq_tpathfind *kq_pathfind_setparentclass(kq_tpathfind *pathfind, void *value, kq_tdeleteparentclass callback);
// The octree's items are node indexes: the node of that index.
void *kq_pathfind_updateoctreecallback(int32_t id, void *user);

// One PATH chunk (empty for null), way rows and node octree as they are /
// the first PATH into a new graph.
int kq_pathfind_savechunck(kq_tpathfind *pathfind, int file);
kq_tpathfind *kq_pathfind_loadchunck(int file, int end, int offset);

// The name buffer; null for null. setname copies at most 511 characters.
char *kq_pathfind_getname(kq_tpathfind *pathfind);
void kq_pathfind_setname(kq_tpathfind *pathfind, const char *name);
int kq_pathfind_getnbnode(kq_tpathfind *pathfind);

// ---- editing ----
// Every node or link change drops the way first; the node setters do not.

// Writes each node's own index.
void kq_pathfind_update(kq_tpathfind *pathfind);
// Way rows freed, octree emptied, flags bit 0 cleared.
void kq_pathfind_deleteway(kq_tpathfind *pathfind);
int kq_pathfind_getwaypresent(kq_tpathfind *pathfind);
// Appends a node named "node" + the first free number (any case), with the
// radius and id of the node before it (256.0 and 1 for the first).
int kq_pathfind_insertnode(kq_tpathfind *pathfind);
// Removes the node and every link to it; later targets move down by one.
int kq_pathfind_deletenode(kq_tpathfind *pathfind, int numnode);
// The first node of that name in any case; -1 if none.
int kq_pathfind_getnamednode(kq_tpathfind *pathfind, const char *nodename);
// Outside the nodes the getters give 0, null or zeros; the setters do nothing.
char *kq_pathfind_getnodename(kq_tpathfind *pathfind, int numnode);
void kq_pathfind_setnodename(kq_tpathfind *pathfind, int numnode, const char *name);
int kq_pathfind_getnodeid(kq_tpathfind *pathfind, int numnode);
void kq_pathfind_setnodeid(kq_tpathfind *pathfind, int numnode, int id);
void kq_pathfind_getnodepos(kq_tpathfind *pathfind, int numnode, float *posx, float *posy, float *posz);
void kq_pathfind_setnodepos(kq_tpathfind *pathfind, int numnode, float posx, float posy, float posz);
float kq_pathfind_getnoderadius(kq_tpathfind *pathfind, int numnode);
void kq_pathfind_setnoderadius(kq_tpathfind *pathfind, int numnode, float radius);
int kq_pathfind_getnodesector(kq_tpathfind *pathfind, int numnode);
void kq_pathfind_setnodesector(kq_tpathfind *pathfind, int numnode, int sector);
int kq_pathfind_getnodenblink(kq_tpathfind *pathfind, int numnode);
int kq_pathfind_getnodelink(kq_tpathfind *pathfind, int numnode, int numlink);
float kq_pathfind_getnodelinkradius(kq_tpathfind *pathfind, int numnode, int numlink);
// Adds numnode -> numtargetnode unless one exists (its radius is kept); a
// target outside the nodes is refused.
int kq_pathfind_linknode(kq_tpathfind *pathfind, int numnode, int numtargetnode, float radius);
// Removes the first link to the target, one way only.
int kq_pathfind_unlinknode(kq_tpathfind *pathfind, int numnode, int numtargetnode);
int kq_pathfind_unlinkall(kq_tpathfind *pathfind);
int kq_pathfind_move(kq_tpathfind *pathfind, float deltax, float deltay, float deltaz);

// ---- way table ----

// 0 and the cell when both nodes exist, the way is built and its next is a
// node; else -1 with (-1, 0, 0).
int kq_pathfind_getnodeway(kq_tpathfind *pathfind, int numnode, int numtargetnode, int *next, float *radius,
                           float *distance);


// Rows of one cell per node from the cheapest of 16 greedy walks per pair,
// then the node octree; sets bit 0. Nothing for a null or empty graph.
int kq_pathfind_buildway(kq_tpathfind *pathfind);
// The node octree alone, as the way build ends; the way is left as it is.
void kq_pathfind_buildoctree(kq_tpathfind *pathfind);
// The octree's insert callback over the node spheres, modes 0 to 2.
void *kq_pathfind_insertoctreecallback(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez,
                                       float *radius, int32_t *index, void *user, int mode);


// The context of the running node search (one at a time, main thread).
struct tpathfindfindnodecb {
    kq_tpathfind *pathfind;
    kq_tworld3d *world; // null: every node is visible
    int32_t id;         // collision id of the visibility sweep
    float posx, posy, posz;
    float bestdistance;
    float bestscore;
    int32_t best; // -1: none yet
};
extern tpathfindfindnodecb *ptr_tpathfindfindnodecb;

// The visible node nearest to the point by dx^2 + dz^2 + 4dy^2 (2d) or by
// distance (3d), through the octree when built, else by the scan; its radius
// and true distance out. -1 with zeros when none, or for a null graph.
int kq_pathfind_findnode2d(kq_tpathfind *pathfind, kq_tworld3d *world, float posx, float posy, float posz, int id,
                           float *radius, float *distance);
int kq_pathfind_findnode3d(kq_tpathfind *pathfind, kq_tworld3d *world, float posx, float posy, float posz, int id,
                           float *radius, float *distance);
int32_t kq_pathfind_findnode2dcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float radius, void *item, void *user);
int32_t kq_pathfind_findnode3dcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float radius, void *item, void *user);
// Drops the way, then every node onto the floor below it; radius is unused.
int kq_pathfind_recaletofloor(kq_tpathfind *pathfind, kq_tworld3d *world, float radius, int collisionid);

// Editor tools over a whole graph; each drops the way and shows a progress
// window. autolink: links both ways every pair that sees each other, with the
// given link radius. cleanup: removes crossing links, reroutes links through
// nodes. tessellate: splits long links with new nodes dropped to the floor.
int kq_pathfind_autolink(kq_tpathfind *pathfind, kq_tworld3d *world, float radius, int collisionid);
int kq_pathfind_cleanup(kq_tpathfind *pathfind);
int kq_pathfind_tessellate(kq_tpathfind *pathfind, kq_tworld3d *world, int collisionid);


// A "pfd" file of one PATH chunk (empty for null), through a temporary file;
// 0 when saved. load: null for a missing or empty file.
int kq_pathfind_save(kq_tpathfind *pathfind, const char *filename);
kq_tpathfind *kq_pathfind_load(const char *filename);

#endif
