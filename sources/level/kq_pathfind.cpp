// Pathfinding graphs: the record, its lifecycle and its names.
#include "kq_pathfind.h"

#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_parentclass.h"
#include "kq_str.h"

namespace {

// Creates, copies and frees pathfinding graphs and gives access to their names and node count. A
// graph owns its node array, the link and way arrays inside each node, and an embedded octree
// whose items are addresses of those nodes. That nesting sets the order of work: a copy builds its
// nodes before pointing the tree at them, and a free drops the tree first, then the inner arrays,
// then the nodes.
constexpr char kq_pathfind_source[] = "kq_pathfind";
constexpr char kq_pathfind_defaultname[] = "Pathfind";

template <typename T> void copycells(int32_t *count, T **cells, const T *source, int n)
{
    // Count and array are passed by address, so one call replaces both.
    kq_array_copydebug(count, reinterpret_cast<void **>(cells), sizeof(T), n, source, kq_pathfind_source, __LINE__);
}

template <typename T> void freecells(int32_t *count, T **cells)
{
    kq_array_freedebug(count, reinterpret_cast<void **>(cells), kq_pathfind_source, __LINE__);
}

} // namespace

kq_tpathfind *kq_pathfind_new()
{
    auto *pathfind =
        static_cast<kq_tpathfind *>(kq_mem_clearallocdebug(sizeof(kq_tpathfind), kq_pathfind_source, __LINE__));
    if (pathfind != nullptr)
        kq_str_copy(pathfind->name, kq_pathfind_defaultname);
    return pathfind;
}

kq_tpathfind *kq_pathfind_copy(kq_tpathfind *pathfind)
{
    if (pathfind == nullptr)
        return nullptr;
    // The byte copy still holds the source's node and tree pointers; the steps below must replace
    // them, or two graphs would free the same arrays.
    auto *copy = static_cast<kq_tpathfind *>(
        kq_mem_copyallocdebug(pathfind, sizeof(kq_tpathfind), kq_pathfind_source, __LINE__));
    if (copy == nullptr)
        return nullptr;
    copy->parentvalue = nullptr;
    copy->parentcallback = nullptr;
    copy->ref = 0;
    copycells(&copy->nbnode, &copy->node, pathfind->node, pathfind->nbnode);
    // The copied nodes still carry the source's link and way pointers, so each node gets its own
    // arrays here.
    for (int i = 0; i < copy->nbnode; i++) {
        kq_tpathfindnode &n = copy->node[i];
        const kq_tpathfindnode &s = pathfind->node[i];
        copycells(&n.nblink, &n.link, s.link, s.nblink);
        copycells(&n.nbway, &n.way, s.way, s.nbway);
    }
    // The embedded tree gets arrays of its own, its items the copy's nodes.
    std::memset(&copy->octree, 0, sizeof copy->octree);
    // The tree was zeroed above, so an empty source tree or a failed copy leaves the new graph
    // with an empty one.
    kq_toctree *octree = pathfind->octree.nbnode > 0 ? kq_octree_copy(&pathfind->octree) : nullptr;
    if (octree != nullptr) {
        copy->octree = *octree;
        // Frees the outer record alone: its arrays now belong to copy->octree.
        kq_mem_deallocdebug(octree, kq_pathfind_source, __LINE__);
        // Needs the copy's final node array, because the callback turns item ids into addresses
        // inside it.
        kq_octree_updatepointer(&copy->octree, kq_pathfind_updateoctreecallback, copy);
    }
    return copy;
}

int kq_pathfind_free(kq_tpathfind *pathfind)
{
    if (pathfind == nullptr)
        return 0;
    const int ref = kq_parentclass_release(pathfind);
    // Other holders remain, so nothing is released yet.
    if (ref >= 0)
        return ref;
    kq_octree_deleteall(&pathfind->octree);
    for (int i = 0; pathfind->node != nullptr && i < pathfind->nbnode; i++) {
        kq_tpathfindnode &n = pathfind->node[i];
        // The inner arrays go before the node array, which holds the sole pointers to them.
        freecells(&n.nblink, &n.link);
        freecells(&n.nbway, &n.way);
    }
    freecells(&pathfind->nbnode, &pathfind->node);
    kq_parentclass_notify(pathfind);
    kq_mem_deallocdebug(pathfind, kq_pathfind_source, __LINE__);
    return ref;
}

kq_tpathfind *kq_pathfind_addref(kq_tpathfind *pathfind)
{
    return kq_parentclass_addref(pathfind);
}

int kq_pathfind_getref(kq_tpathfind *pathfind)
{
    return kq_parentclass_getref(pathfind);
}

void *kq_pathfind_getparentclass(kq_tpathfind *pathfind)
{
    return kq_parentclass_getparentclass(pathfind);
}

kq_tpathfind *kq_pathfind_setparentclass(kq_tpathfind *pathfind, void *value, kq_tdeleteparentclass callback)
{
    return kq_parentclass_setparentclass(pathfind, value, callback);
}

void *kq_pathfind_updateoctreecallback(int32_t id, void *user)
{
    auto *pathfind = static_cast<kq_tpathfind *>(user);
    // A loaded tree may name any id: only nodes that exist get an address.
    if (pathfind == nullptr || pathfind->node == nullptr || id < 0 || id >= pathfind->nbnode)
        return nullptr;
    // An id is an index: with three nodes, 2 gives the last and 3 gives null. The address holds
    // only while the node array stays put, so the tree must be updated again if it moves.
    return &pathfind->node[id];
}

char *kq_pathfind_getname(kq_tpathfind *pathfind)
{
    return pathfind != nullptr ? pathfind->name : nullptr;
}

void kq_pathfind_setname(kq_tpathfind *pathfind, const char *name)
{
    if (pathfind != nullptr)
        kq_str_copy(pathfind->name, name);
}

int kq_pathfind_getnbnode(kq_tpathfind *pathfind)
{
    // A null graph counts as empty, so a loop over its nodes does not run.
    return pathfind != nullptr ? pathfind->nbnode : 0;
}
