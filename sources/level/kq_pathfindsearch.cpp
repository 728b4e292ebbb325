// Pathfinding graphs: the visible node nearest to a point, and the floor drop.
#include "kq_driver.h"
#include "kq_pathfind.h"
#include "kq_world3d.h"

// Finds the visible node of a graph nearest to a point, and drops a graph's nodes onto the floor.
// The two finders differ only in their measure and share search(), which fills one static context,
// tests the octree with a callback that passes over hopeless boxes and keeps the best node, then
// scans the nodes in index order if the octree gave none. Each call overwrites that context, so
// searches must not overlap. The global pointer is set only while a search runs.
tpathfindfindnodecb *ptr_tpathfindfindnodecb = nullptr;

namespace {

tpathfindfindnodecb context;

struct delta {
    float dx, dy, dz;
};

delta between(const tpathfindfindnodecb &c, const kq_tpathfindnode &n)
{
    return {n.posx - c.posx, n.posy - c.posy, n.posz - c.posz};
}

// Height counts four times in the squares, which favours nodes on the point's own level: one 3
// away on the level scores 9 and beats one 2 straight above, which scores 16.
float score2d(const delta &d)
{
    return d.dx * d.dx + d.dz * d.dz + 4.0f * d.dy * d.dy;
}

float length(const delta &d)
{
    return kq_driver_sqrt(d.dx * d.dx + d.dy * d.dy + d.dz * d.dz);
}

// Both ends raised by a quarter of the node's radius; a hit hides it.
bool visible(const tpathfindfindnodecb &c, const kq_tpathfindnode &n)
{
    if (c.world == nullptr)
        return true;
    const float lift = n.radius / 4.0f;
    float ex = n.posx, ey = n.posy - lift, ez = n.posz;
    float nx = 0, ny = 0, nz = 0;
    return kq_world3d_testcol3dcylinder(c.world, c.id, c.posx, c.posy - lift, c.posz, 0.0f, &ex, &ey, &ez, &nx, &ny,
                                        &nz) == 0;
}

// A box is passed over only when none of its nodes can beat the best by the
// measure that chooses: the distance in space; in the plane the score,
// which is at least the squared distance, so at least the square of the
// distance to the box's sphere.
int32_t box(const tpathfindfindnodecb &c, float posx, float posy, float posz, float radius, bool flat)
{
    if (c.best < 0)
        return 0;
    const delta d{posx - c.posx, posy - c.posy, posz - c.posz};
    // The least distance a point of the sphere can have: a centre 10 away with radius 4 gives 6,
    // so a best distance of 5 rules the box out.
    const float gap = length(d) - radius;
    if (!flat)
        return c.bestdistance >= gap ? 0 : -1;
    // With the point inside the sphere gap is negative and its square would pass for a real
    // distance, so that case is let through first.
    return gap <= 0.0f || c.bestscore >= gap * gap ? 0 : -1;
}

int search(kq_tpathfind *pathfind, kq_tworld3d *world, float posx, float posy, float posz, int id, float *radius,
           float *distance, bool flat)
{
    int found = -1;
    if (pathfind != nullptr && pathfind->node != nullptr && pathfind->nbnode > 0) {
        // The -1 in best lets the first visible node win without a comparison with the zeroed
        // score and distance.
        context = {pathfind, world, id, posx, posy, posz, 0.0f, 0.0f, -1};
        ptr_tpathfindfindnodecb = &context;
        if (kq_octree_getnbnode(&pathfind->octree) > 0)
            kq_octree_test(&pathfind->octree, flat ? kq_pathfind_findnode2dcbk : kq_pathfind_findnode3dcbk, &context);
        found = context.best;
        // Runs only while the octree has given nothing, so the squared 3D scores here never meet
        // the plain lengths that nodecallback stores in bestscore.
        for (int i = 0; found < 0 && i < pathfind->nbnode; i++) {
            const kq_tpathfindnode &n = pathfind->node[i];
            const delta d = between(context, n);
            const float s = flat ? score2d(d) : d.dx * d.dx + d.dy * d.dy + d.dz * d.dz;
            if ((context.best >= 0 && s >= context.bestscore) || !visible(context, n))
                continue;
            // A visible node that holds the point ends the scan, even if a later one is nearer:
            // with node 0 of radius 10 at distance 6 and node 1 at distance 2, the answer is 0.
            if (length(d) < n.radius) {
                found = i;
                break;
            }
            context.best = i;
            context.bestscore = s;
        }
        if (found < 0)
            found = context.best;
        ptr_tpathfindfindnodecb = nullptr;
    }
    if (radius != nullptr)
        *radius = found >= 0 ? pathfind->node[found].radius : 0.0f;
    // This is the length in space after a flat search too, not its weighted score. A null pathfind
    // leaves found at -1, so its nodes are not read.
    if (distance != nullptr)
        *distance = found >= 0 ? length(between(context, pathfind->node[found])) : 0.0f;
    return found;
}

int32_t nodecallback(float posx, float posy, float posz, float radius, void *item, void *user, bool flat)
{
    auto *c = static_cast<tpathfindfindnodecb *>(user);
    if (c == nullptr)
        return -1;
    if (item == nullptr)
        return box(*c, posx, posy, posz, radius, flat);
    const auto *n = static_cast<const kq_tpathfindnode *>(item);
    const delta d = between(*c, *n);
    const float s = flat ? score2d(d) : length(d);
    // The sweep through the world comes last, so it is made only for nodes that would replace the
    // best.
    if ((c->best < 0 || s < c->bestscore) && visible(*c, *n)) {
        // The index comes from the item's address, so the octree's items must point into the
        // graph's current node array.
        c->best = static_cast<int32_t>(n - c->pathfind->node);
        c->bestscore = s;
        c->bestdistance = length(d);
    }
    return 0;
}

} // namespace

int32_t kq_pathfind_findnode2dcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float radius, void *item, void *user)
{
    (void)sizex, (void)sizey, (void)sizez;
    return nodecallback(posx, posy, posz, radius, item, user, true);
}

int32_t kq_pathfind_findnode3dcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float radius, void *item, void *user)
{
    (void)sizex, (void)sizey, (void)sizez;
    return nodecallback(posx, posy, posz, radius, item, user, false);
}

int kq_pathfind_findnode2d(kq_tpathfind *pathfind, kq_tworld3d *world, float posx, float posy, float posz, int id,
                           float *radius, float *distance)
{
    return search(pathfind, world, posx, posy, posz, id, radius, distance, true);
}

int kq_pathfind_findnode3d(kq_tpathfind *pathfind, kq_tworld3d *world, float posx, float posy, float posz, int id,
                           float *radius, float *distance)
{
    return search(pathfind, world, posx, posy, posz, id, radius, distance, false);
}

int kq_pathfind_recaletofloor(kq_tpathfind *pathfind, kq_tworld3d *world, float radius, int collisionid)
{
    (void)radius;
    if (pathfind == nullptr)
        return 0;
    kq_pathfind_deleteway(pathfind);
    for (int i = 0; world != nullptr && pathfind->node != nullptr && i < pathfind->nbnode; i++) {
        kq_tpathfindnode &n = pathfind->node[i];
        float ex = n.posx, ey = n.posy + 8388607.0f, ez = n.posz;
        float nx = 0, ny = 0, nz = 0;
        // The sweep starts a radius above the centre, so a node sunk by less than that still meets
        // its floor: posy 100 and radius 20 start it at 80. Without a hit the node keeps its
        // height.
        if (kq_world3d_testcol3dcylinder(world, collisionid, n.posx, n.posy - n.radius, n.posz, 1.0f, &ex, &ey, &ez,
                                         &nx, &ny, &nz) != 0)
            n.posy = ey;
    }
    return 0;
}
