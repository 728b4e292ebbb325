// Pathfinding graphs: the editor's tools that link, clean up and split a
// graph of placed nodes against the level's world.
#include "kq_consolprint.h"
#include "kq_math.h"
#include "kq_pathfind.h"
#include "kq_winboxprogress.h"
#include "kq_world3d.h"

namespace {

// Edits the links of a graph in three separate tools: one links the pairs of nodes with a free
// path between them, one removes crossing links and leads links through the nodes they touch, and
// one puts new nodes in the middle of long links. Each tool first deletes the way table, since
// ways built on the old links would no longer match, and shows its progress in a bar. The tools
// address nodes and links by index, and fetch them again after a change, because unlinking and
// inserting alter the arrays. A null graph is left at once with 0, the value also returned on
// completion.
constexpr int progressmode = 2;

// A link read from a file may name a node that is gone: the tools skip it.
bool validtarget(const kq_tpathfind *pathfind, int target)
{
    return target >= 0 && target < pathfind->nbnode;
}

float centredistance(const kq_tpathfindnode &a, const kq_tpathfindnode &b)
{
    return kq_math_getdistpoint(a.posx, a.posy, a.posz, b.posx, b.posy, b.posz);
}

// Measures to the segment, not to the endless line through it, so a node beyond an end is measured
// to that end.
float pointtolink(const kq_tpathfindnode &p, const kq_tpathfindnode &a, const kq_tpathfindnode &b)
{
    return kq_math_getdistpointsegment(p.posx, p.posy, p.posz, a.posx, a.posy, a.posz, b.posx, b.posy, b.posz);
}

float absf(float v)
{
    return v < 0.0f ? -v : v;
}

// The position of the first link of numnode to target, -1 when none.
int findlink(const kq_tpathfind *pathfind, int numnode, int target)
{
    const kq_tpathfindnode &n = pathfind->node[numnode];
    for (int l = 0; l < n.nblink; l++)
        if (n.link[l].target == target)
            return l;
    return -1;
}

// A sweep of the radius between the two points, both raised by lift (y grows
// downwards).
bool blocked(kq_tworld3d *world, int collisionid, float radius, const kq_tpathfindnode &from,
             const kq_tpathfindnode &to, float lift)
{
    float ex = to.posx, ey = to.posy - lift, ez = to.posz;
    float nx = 0, ny = 0, nz = 0;
    return kq_world3d_testcol3dcylinder(world, collisionid, from.posx, from.posy - lift, from.posz, radius, &ex, &ey,
                                        &ez, &nx, &ny, &nz) != 0;
}

// Node s stands in the way of i -> j when its sphere reaches both ends'.
bool standsbetween(const kq_tpathfind *pathfind, int i, int j)
{
    const kq_tpathfindnode &a = pathfind->node[i];
    const kq_tpathfindnode &b = pathfind->node[j];
    for (int s = 0; s < pathfind->nbnode; s++) {
        if (s == i || s == j)
            continue;
        const kq_tpathfindnode &n = pathfind->node[s];
        const float v = pointtolink(n, a, b);
        // Both tests must hold, so the smaller end decides: with ends of radius 10 and 20 and a
        // node of radius 5, a distance of 12 blocks the link, while 18 passes the 25 of one end
        // but not the 15 of the other.
        if (v <= n.radius + b.radius && v <= n.radius + a.radius)
            return true;
    }
    return false;
}

// Links a and b cross unless a node's sphere covers the middle of their
// closest points.
bool crossuncovered(const kq_tpathfind *pathfind, int a, int b, int c, int d)
{
    const kq_tpathfindnode &na = pathfind->node[a], &nb = pathfind->node[b];
    const kq_tpathfindnode &nc = pathfind->node[c], &nd = pathfind->node[d];
    const float m = kq_math_getdistsegment(na.posx, na.posy, na.posz, nb.posx, nb.posy, nb.posz, nc.posx, nc.posy,
                                           nc.posz, nd.posx, nd.posy, nd.posz);
    const float l = absf(na.posy - nb.posy);
    const float h = absf(nc.posy - nd.posy);
    // The mean radius is the base tolerance, and the height each link climbs is added to it: four
    // radii of 10 with climbs of 5 and 3 count as crossing below a distance of 18.
    const float r = (na.radius + nb.radius + nc.radius + nd.radius) * 0.25f;
    if (!(m < r + l + h))
        return false;
    // These go in as the far ends of the two segments and come back as the closest points, so they
    // must be loaded before the call.
    float sx = nb.posx, sy = nb.posy, sz = nb.posz;
    float dx = nd.posx, dy = nd.posy, dz = nd.posz;
    kq_math_projectsegmenttosegment(na.posx, na.posy, na.posz, &sx, &sy, &sz, nc.posx, nc.posy, nc.posz, &dx, &dy,
                                    &dz);
    const float mx = (sx + dx) * 0.5f, my = (sy + dy) * 0.5f, mz = (sz + dz) * 0.5f;
    // The four end nodes are tested as well, so links that meet close to one of their own ends do
    // not count as crossing. With r at 10, a node of radius 10 covers a middle less than 20 away.
    for (int p = 0; p < pathfind->nbnode; p++) {
        const kq_tpathfindnode &n = pathfind->node[p];
        if (kq_math_getdistpoint(mx, my, mz, n.posx, n.posy, n.posz) < r + n.radius)
            return false;
    }
    return true;
}

// Also called for links that exist one way only, so it relies on kq_pathfind_unlinknode accepting
// a link that is absent.
void unlinkboth(kq_tpathfind *pathfind, int a, int b)
{
    kq_pathfind_unlinknode(pathfind, a, b);
    kq_pathfind_unlinknode(pathfind, b, a);
}

// Removes the longer of two crossing links both ways; true when one went.
bool removecrossing(kq_tpathfind *pathfind, int a)
{
    for (int la = 0; la < pathfind->node[a].nblink; la++) {
        const int b = pathfind->node[a].link[la].target;
        if (!validtarget(pathfind, b))
            continue;
        // Starting above a looks at each pair of links from its lower source only. Pairs with a
        // lower c were settled when that node was a, and removing links creates no new crossing.
        for (int c = a + 1; c < pathfind->nbnode; c++) {
            if (c == b)
                continue;
            for (int lc = 0; lc < pathfind->node[c].nblink; lc++) {
                const int d = pathfind->node[c].link[lc].target;
                // Links that share a node meet there by design, so they are not compared; c == b
                // is skipped above for the same reason.
                if (d == a || d == b || !validtarget(pathfind, d) || !crossuncovered(pathfind, a, b, c, d))
                    continue;
                const kq_tpathfindnode *n = pathfind->node;
                // On equal lengths the link of a goes.
                if (centredistance(n[c], n[d]) <= centredistance(n[a], n[b]))
                    unlinkboth(pathfind, a, b);
                else
                    unlinkboth(pathfind, c, d);
                // The lists being walked have just changed, so the scan stops here and the caller
                // starts it afresh until nothing crosses.
                return true;
            }
        }
    }
    return false;
}

// Sends each link of a through every node whose sphere it crosses. A reroute
// takes one link of a and gives back at most one, so the scan ends.
void reroute(kq_tpathfind *pathfind, int a)
{
    for (int i = 0; i < pathfind->node[a].nblink; i++) {
        // The link count is tested again for every node, because a reroute can shorten the list
        // below i.
        for (int j = 0; j < pathfind->nbnode && i < pathfind->node[a].nblink; j++) {
            // A copy, not a reference: unlinkboth changes the list, and the radius is still needed
            // for the new links.
            const kq_tpathfindlink link = pathfind->node[a].link[i];
            const int b = link.target;
            if (j == a || j == b || !validtarget(pathfind, b))
                continue;
            const kq_tpathfindnode *n = pathfind->node;
            if (!(pointtolink(n[j], n[a], n[b]) < n[j].radius))
                continue;
            // Both directions are removed and four links made with the radius of a -> b, so a
            // one-way link comes out as a two-way path through j. A sphere of radius 10 whose
            // centre is 6 from the link causes this; one that just touches does not.
            unlinkboth(pathfind, a, b);
            kq_pathfind_linknode(pathfind, a, j, link.radius);
            kq_pathfind_linknode(pathfind, j, a, link.radius);
            kq_pathfind_linknode(pathfind, j, b, link.radius);
            kq_pathfind_linknode(pathfind, b, j, link.radius);
        }
    }
}

// The new node halfway along u -> v, with u's id and sector, dropped onto the
// floor below it; u -> N -> v replace u -> v and v -> u.
int split(kq_tpathfind *pathfind, kq_tworld3d *world, int collisionid, int u, int v, float radius)
{
    kq_pathfind_insertnode(pathfind);
    // The code takes the new node to be the last one, and reads the array's address only after the
    // insertion, which may move it.
    const int k = pathfind->nbnode - 1;
    kq_tpathfindnode *n = pathfind->node;
    n[k].id = n[u].id;
    n[k].sector = n[u].sector;
    n[k].posx = (n[u].posx + n[v].posx) * 0.5f;
    n[k].posy = (n[u].posy + n[v].posy) * 0.5f;
    n[k].posz = (n[u].posz + n[v].posz) * 0.5f;
    n[k].radius = (n[u].radius + n[v].radius) * 0.5f;
    float ex = n[k].posx, ey = n[k].posy + 8388607.0f, ez = n[k].posz;
    float nx = 0, ny = 0, nz = 0;
    // The drop starts at the midpoint itself, and without a hit the node stays halfway between the
    // two heights.
    if (kq_world3d_testcol3dcylinder(world, collisionid, n[k].posx, n[k].posy, n[k].posz, 1.0f, &ex, &ey, &ez, &nx,
                                     &ny, &nz) != 0)
        n[k].posy = ey;
    kq_pathfind_linknode(pathfind, u, k, radius);
    kq_pathfind_linknode(pathfind, k, v, radius);
    // The reverse link goes too and is not replaced here; a caller that wants it back must have
    // saved its radius and link through the returned index.
    unlinkboth(pathfind, u, v);
    return k;
}

} // namespace

int kq_pathfind_autolink(kq_tpathfind *pathfind, kq_tworld3d *world, float radius, int collisionid)
{
    if (pathfind == nullptr)
        return 0;
    kq_winbox_printconsol("Pathfind autolink...");
    kq_winboxprogressbar bar("Autolinking...", progressmode);
    kq_pathfind_deleteway(pathfind);
    const int count = pathfind->nbnode;
    for (int i = 0; count >= 2 && i < count - 1; i++) {
        bar.step(i, count - 1);
        for (int j = i + 1; j < count; j++) {
            const kq_tpathfindnode &a = pathfind->node[i];
            const kq_tpathfindnode &b = pathfind->node[j];
            // One lift, from the lower-numbered node, serves both sweeps, so they follow the same
            // line: a radius of 8 raises it by 2.
            const float lift = a.radius / 4.0f;
            // A hit in either direction, or a node in the way, prevents both links. The swept
            // radius is also the one stored in them.
            if (blocked(world, collisionid, radius, a, b, lift) || blocked(world, collisionid, radius, b, a, lift) ||
                standsbetween(pathfind, i, j))
                continue;
            kq_pathfind_linknode(pathfind, i, j, radius);
            kq_pathfind_linknode(pathfind, j, i, radius);
        }
    }
    bar.close();
    return 0;
}

int kq_pathfind_cleanup(kq_tpathfind *pathfind)
{
    if (pathfind == nullptr)
        return 0;
    kq_winbox_printconsol("Cleanup...");
    kq_winboxprogressbar bar("Check crossed links-links...", progressmode);
    kq_pathfind_deleteway(pathfind);
    const int count = pathfind->nbnode;
    // The last node needs no turn, as removecrossing only compares with higher indexes. Each
    // repeat has removed a link, so the loop runs out of crossings.
    for (int a = 0; count >= 2 && a < count - 1; a++) {
        bar.step(a, count - 1);
        while (removecrossing(pathfind, a)) {
        }
    }
    bar.retitle("Check crossed nodes-links...");
    // Comes after the crossings are gone and takes every node, since each one is responsible for
    // the links that leave it.
    for (int a = 0; a < pathfind->nbnode; a++) {
        bar.step(a, pathfind->nbnode);
        reroute(pathfind, a);
    }
    bar.close();
    return 0;
}

int kq_pathfind_tessellate(kq_tpathfind *pathfind, kq_tworld3d *world, int collisionid)
{
    if (pathfind == nullptr)
        return 0;
    kq_winbox_printconsol("Tesselating...");
    kq_winboxprogressbar bar("Tesselating...", progressmode);
    kq_pathfind_deleteway(pathfind);
    // Fixed before the first split, so the new nodes, numbered from t on, are not visited: a long
    // link is halved once per call, and its halves wait for another call.
    const int t = pathfind->nbnode;
    for (int i = 0; i < t - 1; i++) {
        bar.step(i, t);
        for (int l = i + 1; l < t; l++) {
            const int forward = findlink(pathfind, i, l);
            if (forward < 0)
                continue;
            const kq_tpathfindnode *n = pathfind->node;
            // Two radii of 10 give a limit of 80, so a link of 100 is split and one of exactly 80
            // stays.
            if (!(centredistance(n[i], n[l]) > (n[i].radius + n[l].radius) * 4.0f))
                continue;
            const float radius = n[i].link[forward].radius;
            // The way back is read before the split, which deletes it, and is rebuilt below with
            // its own radius. If there was none, the link stays one-way.
            const int backward = findlink(pathfind, l, i);
            const float backradius = backward >= 0 ? n[l].link[backward].radius : 0.0f;
            const int mid = split(pathfind, world, collisionid, i, l, radius);
            if (backward >= 0) {
                kq_pathfind_linknode(pathfind, l, mid, backradius);
                kq_pathfind_linknode(pathfind, mid, i, backradius);
            }
        }
    }
    // One-way links down the indexes; the node just below is left alone.
    for (int k = 2; k < t; k++)
        for (int m = 0; m <= k - 2; m++) {
            const int down = findlink(pathfind, k, m);
            // Pairs linked both ways belong to the pass above and are left alone here, even when
            // they exceed this shorter limit.
            if (down < 0 || findlink(pathfind, m, k) >= 0)
                continue;
            const kq_tpathfindnode *n = pathfind->node;
            // Two radii of 10 split a one-way link longer than 30. The link's radius is passed by
            // value, so it outlives the insertion.
            if (centredistance(n[k], n[m]) > (n[k].radius + n[m].radius) * 1.5f)
                split(pathfind, world, collisionid, k, m, n[k].link[down].radius);
        }
    kq_pathfind_update(pathfind);
    bar.close();
    return 0;
}
