#ifndef KQ_OCTREE_H
#define KQ_OCTREE_H

// A static loose octree over items it never sees: the caller measures its
// items through an insert callback while the tree is built, and answers box
// and item tests through a test callback while it is walked. The tree keeps
// only item ids and opaque item pointers; nodes are addressed by index.
// Built, copied, edited and freed on the main thread; kq_octree_test only
// reads and keeps its walk state per call, so several threads may test one
// tree at once.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_toctreenode;

// The index is the truth; the reference is node array + index, refreshed
// wherever the node array may have moved (null after loading).
struct kq_toctreechild {
    int32_t index;
    kq_toctreenode *node;
};

struct kq_toctreeitem {
    int32_t id;    // the caller's item number
    void *pointer; // opaque; null after loading until updatepointer
};

struct kq_toctreenode {
    uint32_t flags; // bit 0: the node and its subtree are passed over by tests
    int32_t level;  // 0 for the root
    float posx, posy, posz;
    float sizex, sizey, sizez; // half sizes
    float sphere;              // bounding radius
    int32_t nbchild;
    kq_toctreechild *child;
    int32_t nbinclude;
    kq_toctreeitem *include;
};

// The parent pair and the count first, as every shared record has them.
struct kq_toctree {
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t nblevel;
    int32_t nbnode;
    kq_toctreenode *node;
    int32_t nbexclude;
    kq_toctreeitem *exclude;
};

constexpr uint32_t kq_octree_flagskip = 0x1;

// Modes of the insert callback.
constexpr int kq_octree_callbackparamnode = 0;
constexpr int kq_octree_callbackparamposition = 1;
constexpr int kq_octree_callbackparamsize = 2;

// Mode 0: the first item from *index on lying inside the box (centre, half
// sizes): its id into *index, its extents into the half sizes, their length
// into *radius, its pointer as result; null when none. With the four size
// pointers null it is the exclude query. Mode 1 writes the item's centre
// and mode 2 its half extents and radius for the item *index.
typedef void *(*kq_toctreeinsertcallback)(float posx, float posy, float posz, float *sizex, float *sizey,
                                          float *sizez, float *radius, int32_t *index, void *user, int mode);
// Item null: a node's box, 0 descend, 1 take the whole subtree, else skip.
// With an item: non-zero stops the test.
typedef int32_t (*kq_toctreetestcallback)(float posx, float posy, float posz, float sizex, float sizey,
                                          float sizez, float radius, void *item, void *user);
typedef void *(*kq_toctreepointercallback)(int32_t id, void *user);

// Null when the minimum node size is not above 0 (or not a number), above
// the largest half size + 0.5, allows one level only, or when the finished
// tree has one node or none.
kq_toctree *kq_octree_new(float posx, float posy, float posz, float sizex, float sizey, float sizez, float sizemin,
                          kq_toctreeinsertcallback callback, void *user);
// 0 when the walk completed, -1 when a node item stopped it, the answer of
// an exclude item that stopped it. The walk follows child indexes.
int kq_octree_test(kq_toctree *octree, kq_toctreetestcallback callback, void *user);
void kq_octree_updatepointer(kq_toctree *octree, kq_toctreepointercallback callback, void *user);
// Own arrays, count 0 and no parent; ids, pointers and child references as
// in the source (updatepointer before use).
kq_toctree *kq_octree_copy(kq_toctree *octree);
void kq_octree_optimize(kq_toctree *octree);
// Frees the arrays and zeroes the whole record (embedded octrees).
void kq_octree_deleteall(kq_toctree *octree);
// The count left; below 0 the record is released after the parent callback.
int kq_octree_free(kq_toctree *octree);

void *kq_octree_getparentclass(kq_toctree *octree);
void kq_octree_setparentclass(kq_toctree *octree, void *value, kq_tparentcallback callback);
void kq_octree_addref(kq_toctree *octree);
int kq_octree_getref(kq_toctree *octree);
int kq_octree_getnblevel(kq_toctree *octree);
int kq_octree_getnbnode(kq_toctree *octree);
int kq_octree_getnbexclude(kq_toctree *octree);

// Invalid node indexes and positions: 0 results; nodegetsize writes zeros,
// nodegetpos and the include and exclude getters leave their outputs.
int kq_octree_nodegetlevel(kq_toctree *octree, int numnode);
void kq_octree_nodegetpos(kq_toctree *octree, int numnode, float *posx, float *posy, float *posz);
void kq_octree_nodegetsize(kq_toctree *octree, int numnode, float *sizex, float *sizey, float *sizez);
float kq_octree_nodegetsphere(kq_toctree *octree, int numnode);
int kq_octree_nodegetnbinclude(kq_toctree *octree, int numnode);
void kq_octree_nodegetinclude(kq_toctree *octree, int numnode, int numinclude, int *index, void **pointer);
void kq_octree_nodesetinclude(kq_toctree *octree, int numnode, int numinclude, int index, void *pointer);
void kq_octree_nodeinsertinclude(kq_toctree *octree, int numnode, int numinclude);
void kq_octree_nodedeleteinclude(kq_toctree *octree, int numnode, int numinclude);
void kq_octree_getexclude(kq_toctree *octree, int numexclude, int *index, void **pointer);
void kq_octree_setexclude(kq_toctree *octree, int numexclude, int index, void *pointer);
void kq_octree_insertexclude(kq_toctree *octree, int numexclude);
void kq_octree_deleteexclude(kq_toctree *octree, int numexclude);

// ---- OTRE chunk ----

// Writer versions at which the node data changed.
constexpr int kq_octree_versionfirst = 256;        // below: no octree
constexpr int kq_octree_versionthreesizes = 6224;  // from here three half sizes
constexpr int kq_octree_versionstream = 8529;      // from here NODE and EXCL are STRM chunks

// The OTRE chunk at the file's position (without children for null); its
// length, header included.
int kq_octree_savechunck(kq_toctree *octree, int file);
// 0 when saved, -1 when the old file was kept.
int kq_octree_save(kq_toctree *octree, const char *filename);
// The first OTRE chunk inside the open chunk (between the offsets at the
// top level); flags 0 and pointers null until updatepointer.
kq_toctree *kq_octree_loadchunck(int file, int end, int offset);
kq_toctree *kq_octree_load(const char *filename);

#endif
