/*
 * Checks the path graph from editing to files: nodes and links are built by small helpers, a way
 * table and an octree are derived from them by buildway, and the searches and tools work on the
 * result. The way table holds, for a pair of nodes, the next node to step to, and edits that make
 * it stale lower a flag that many tests raise by hand with markway. The table is compared bit for
 * bit with a plain reference written here, which needs the same random seed before both runs. File
 * tests save, damage and reload graphs, and tool tests also read the captured console lines.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kq_pathfind.h"
#include "kq_driver.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_testworld3d.h"
#include "kq_world3d.h"

namespace {

class PathfindEdit : public kq_chunkfilecapturetest {};
class PathfindWay : public kq_chunkfilecapturetest {};
class PathfindSearch : public kq_chunkfilecapturetest {};

// The first node gets the defaults and the later ones copy it, so the nodes start alike, with
// radius 256 and id 1 at the origin. Tests that need other values set them afterwards.
kq_tpathfind *withnodes(int n)
{
    kq_tpathfind *p = kq_pathfind_new();
    for (int i = 0; i < n; i++)
        kq_pathfind_insertnode(p);
    return p;
}

// Pairs come out by source node and then in the order of that node's links, so a direct comparison
// also checks link order; tests that do not care about it go through sorted.
std::vector<std::pair<int, int>> links(kq_tpathfind *p)
{
    std::vector<std::pair<int, int>> all;
    for (int i = 0; i < kq_pathfind_getnbnode(p); i++)
        for (int l = 0; l < kq_pathfind_getnodenblink(p, i); l++)
            all.emplace_back(i, kq_pathfind_getnodelink(p, i, l));
    return all;
}

// Pretends a way table is built so that its dropping shows.
void markway(kq_tpathfind *p)
{
    // Raises the flag alone; no rows and no octree come with it. Asking for a way in this state
    // must therefore cope with nodes that have no row.
    p->flags |= kq_pathfind_flagway;
}

TEST_F(PathfindEdit, TheFirstNodeOfAnEmptyGraphIsNode0AndTheNextCopiesIt)
{
    kq_tpathfind *p = withnodes(1);
    EXPECT_STREQ(kq_pathfind_getnodename(p, 0), "node0");
    EXPECT_FLOAT_EQ(kq_pathfind_getnoderadius(p, 0), 256.0f);
    EXPECT_EQ(kq_pathfind_getnodeid(p, 0), 1);
    kq_pathfind_setnoderadius(p, 0, 40.0f);
    kq_pathfind_setnodeid(p, 0, 9);
    kq_pathfind_insertnode(p);
    EXPECT_STREQ(kq_pathfind_getnodename(p, 1), "node1");
    EXPECT_FLOAT_EQ(kq_pathfind_getnoderadius(p, 1), 40.0f);
    // Radius and id were changed on node 0 after it was made, so finding them on node 1 shows that
    // the copy is of the current node and not of the defaults. Name and index are its own.
    EXPECT_EQ(kq_pathfind_getnodeid(p, 1), 9);
    EXPECT_EQ(p->node[1].index, 1);
    kq_pathfind_free(p);
}

TEST_F(PathfindEdit, InsertNodeSkipsNamesTakenInAnyCase)
{
    kq_tpathfind *p = withnodes(2);
    kq_pathfind_setnodename(p, 1, "NODE1");
    kq_pathfind_insertnode(p);
    EXPECT_STREQ(kq_pathfind_getnodename(p, 2), "node2");
    EXPECT_EQ(kq_pathfind_getnamednode(p, "Node1"), 1);
    EXPECT_EQ(kq_pathfind_getnamednode(p, "node7"), -1);
    EXPECT_EQ(kq_pathfind_getnamednode(nullptr, "node0"), -1);
    kq_pathfind_free(p);
}

TEST_F(PathfindEdit, DeletingANodeDropsItsLinksAndLowersLaterTargets)
{
    kq_tpathfind *p = withnodes(5);
    kq_pathfind_linknode(p, 4, 3, 1.0f);
    kq_pathfind_linknode(p, 0, 2, 1.0f);
    kq_pathfind_linknode(p, 2, 0, 1.0f);
    kq_pathfind_linknode(p, 1, 2, 1.0f);
    kq_pathfind_linknode(p, 1, 4, 1.0f);
    markway(p);
    kq_pathfind_deletenode(p, 2);
    EXPECT_EQ(kq_pathfind_getwaypresent(p), 0);
    ASSERT_EQ(kq_pathfind_getnbnode(p), 4);
    EXPECT_STREQ(kq_pathfind_getnodename(p, 2), "node3");
    EXPECT_EQ(p->node[3].index, 3);
    // Three of the five links touch node 2 and go with it. Nodes 3 and 4 move down by one, so 1 ->
    // 4 becomes 1 -> 3 and 4 -> 3 becomes 3 -> 2.
    const std::vector<std::pair<int, int>> want = {{1, 3}, {3, 2}};
    EXPECT_EQ(links(p), want);
    kq_pathfind_free(p);
}

TEST_F(PathfindEdit, LinkingAnExistingTargetKeepsItsRadiusButDropsTheWay)
{
    kq_tpathfind *p = withnodes(2);
    kq_pathfind_linknode(p, 0, 1, 30.0f);
    markway(p);
    // The link exists already, so the 70 is ignored. The way table is dropped all the same: the
    // call does not first look whether it changes anything.
    kq_pathfind_linknode(p, 0, 1, 70.0f);
    EXPECT_EQ(kq_pathfind_getwaypresent(p), 0);
    ASSERT_EQ(kq_pathfind_getnodenblink(p, 0), 1);
    EXPECT_FLOAT_EQ(kq_pathfind_getnodelinkradius(p, 0, 0), 30.0f);
    kq_pathfind_free(p);
}

TEST_F(PathfindEdit, ALinkToATargetOutsideTheNodesIsRefused)
{
    kq_tpathfind *p = withnodes(5);
    kq_pathfind_linknode(p, 0, 7, 1.0f);
    kq_pathfind_linknode(p, 0, -1, 1.0f);
    EXPECT_EQ(kq_pathfind_getnodenblink(p, 0), 0);
    kq_pathfind_free(p);
}

TEST_F(PathfindEdit, UnlinkRemovesOneDirectionOnly)
{
    kq_tpathfind *p = withnodes(2);
    kq_pathfind_linknode(p, 0, 1, 1.0f);
    kq_pathfind_linknode(p, 1, 0, 1.0f);
    markway(p);
    kq_pathfind_unlinknode(p, 0, 1);
    EXPECT_EQ(kq_pathfind_getwaypresent(p), 0);
    const std::vector<std::pair<int, int>> want = {{1, 0}};
    EXPECT_EQ(links(p), want);
    kq_pathfind_unlinkall(p);
    EXPECT_TRUE(links(p).empty());
    kq_pathfind_free(p);
}

TEST_F(PathfindEdit, NodeSettersKeepTheWayAndMoveDropsItForEveryNode)
{
    kq_tpathfind *p = withnodes(3);
    markway(p);
    kq_pathfind_setnodepos(p, 2, 1.0f, 2.0f, 3.0f);
    kq_pathfind_setnodename(p, 0, "a");
    kq_pathfind_setnodesector(p, 1, 4);
    kq_pathfind_setnoderadius(p, 1, 5.0f);
    kq_pathfind_setnodeid(p, 1, 6);
    // Even setnodepos leaves the flag up. Code that moves single nodes of a built graph must call
    // buildway itself if the stored step lengths are to follow.
    EXPECT_EQ(kq_pathfind_getwaypresent(p), 1);
    kq_pathfind_move(p, 10.0f, 20.0f, 30.0f);
    EXPECT_EQ(kq_pathfind_getwaypresent(p), 0);
    float x = 0, y = 0, z = 0;
    kq_pathfind_getnodepos(p, 2, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 11.0f);
    EXPECT_FLOAT_EQ(y, 22.0f);
    EXPECT_FLOAT_EQ(z, 33.0f);
    EXPECT_EQ(kq_pathfind_getnodesector(p, 1), 4);
    kq_pathfind_free(p);
}

TEST_F(PathfindEdit, GettersOutsideTheNodesGiveZeros)
{
    kq_tpathfind *p = withnodes(1);
    // A node may link to itself. This gives node 0 one link, so link indexes -1, 1 and 1 << 30
    // below are all outside its list as well as outside the nodes.
    kq_pathfind_linknode(p, 0, 0, 3.0f);
    for (int n : {-1, 1, 1 << 30}) {
        // The 9s must be overwritten: a getter with a bad node index writes zeros and does not
        // leave the outputs alone.
        float x = 9, y = 9, z = 9;
        kq_pathfind_getnodepos(p, n, &x, &y, &z);
        EXPECT_EQ(x + y + z, 0.0f);
        EXPECT_EQ(kq_pathfind_getnodename(p, n), nullptr);
        EXPECT_EQ(kq_pathfind_getnodeid(p, n), 0);
        EXPECT_EQ(kq_pathfind_getnoderadius(p, n), 0.0f);
        EXPECT_EQ(kq_pathfind_getnodelink(p, 0, n), 0);
        EXPECT_EQ(kq_pathfind_getnodelinkradius(p, 0, n), 0.0f);
        kq_pathfind_setnodepos(p, n, 1, 1, 1);
    }
    EXPECT_EQ(kq_pathfind_deletenode(p, 3), 0);
    EXPECT_EQ(kq_pathfind_getnbnode(p), 1);
    kq_pathfind_free(p);
}

TEST_F(PathfindWay, ShortRowsAndBadNextsAnswerNoWay)
{
    kq_tpathfind *p = withnodes(3);
    int next = 0;
    float radius = 1, distance = 1;
    // Without a table the answer is -1, and next is set to -1 too, so a caller that ignores the
    // return value still holds no usable node.
    EXPECT_EQ(kq_pathfind_getnodeway(p, 0, 1, &next, &radius, &distance), -1);
    EXPECT_EQ(next, -1);
    markway(p);
    // A row of one cell though there are three nodes, and a next past them.
    p->node[0].nbway = 1;
    // The row is made with new[] and taken down with delete[] by this test. It claims one cell, so
    // a question about node 2 would read past its end if the length were not checked.
    p->node[0].way = new kq_tpathfindway[1]{{1, 2.0f, 3.0f}};
    EXPECT_EQ(kq_pathfind_getnodeway(p, 0, 0, &next, &radius, &distance), -1);
    EXPECT_EQ(kq_pathfind_getnodeway(p, 0, 2, &next, &radius, &distance), -1);
    delete[] p->node[0].way;
    // A full row this time. Cell 1 names node 9 of three and must be refused, while cell 2 names
    // node 1 and is answered with its distance of 3.
    p->node[0].way = new kq_tpathfindway[3]{{-1, 0, 0}, {9, 2.0f, 3.0f}, {1, 2.0f, 3.0f}};
    p->node[0].nbway = 3;
    EXPECT_EQ(kq_pathfind_getnodeway(p, 0, 1, &next, &radius, &distance), -1);
    EXPECT_EQ(kq_pathfind_getnodeway(p, 0, 2, &next, &radius, &distance), 0);
    EXPECT_EQ(next, 1);
    EXPECT_FLOAT_EQ(distance, 3.0f);
    delete[] p->node[0].way;
    // The row was deleted by hand, so the node must forget it before kq_pathfind_free looks at the
    // node's row.
    p->node[0].way = nullptr;
    p->node[0].nbway = 0;
    kq_pathfind_free(p);
}

// Straight distance between two node centres, the length the way table is expected to hold for one
// step.
float gap(kq_tpathfind *p, int a, int b)
{
    const kq_tpathfindnode &x = p->node[a];
    const kq_tpathfindnode &y = p->node[b];
    return std::sqrt((x.posx - y.posx) * (x.posx - y.posx) + (x.posy - y.posy) * (x.posy - y.posy) +
                     (x.posz - y.posz) * (x.posz - y.posz));
}

bool linked(kq_tpathfind *p, int a, int b)
{
    for (int l = 0; l < kq_pathfind_getnodenblink(p, a); l++)
        if (kq_pathfind_getnodelink(p, a, l) == b)
            return true;
    return false;
}

TEST_F(PathfindWay, AOneWayLinkGivesAWayOnlyInItsDirection)
{
    kq_tpathfind *p = withnodes(2);
    kq_pathfind_setnodepos(p, 1, 3.0f, 0.0f, 4.0f);
    kq_pathfind_linknode(p, 0, 1, 12.0f);
    kq_pathfind_buildway(p);
    EXPECT_EQ(kq_pathfind_getwaypresent(p), 1);
    int next = 0;
    float radius = 0, distance = 0;
    EXPECT_EQ(kq_pathfind_getnodeway(p, 0, 1, &next, &radius, &distance), 0);
    EXPECT_EQ(next, 1);
    EXPECT_FLOAT_EQ(radius, 12.0f);
    // Node 0 stands at the origin, so the step to 3, 0, 4 is 5 long. The radius reported is that
    // of the link, 12, not that of a node.
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_EQ(kq_pathfind_getnodeway(p, 1, 0, &next, &radius, &distance), -1);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(kq_pathfind_getnodeway(p, 0, 0, &next, &radius, &distance), -1);
    kq_pathfind_free(p);
}

TEST_F(PathfindWay, ATwoWayChainGivesEveryPairAWayOfCentreSteps)
{
    kq_tpathfind *p = withnodes(4);
    // Squared indexes put the nodes at 0, 100, 400 and 900, so the steps have different lengths.
    // From 0 to 3 the table must give next 1 and distance 100, the first step, and not the 900 of
    // the whole way.
    for (int i = 0; i < 4; i++)
        kq_pathfind_setnodepos(p, i, 100.0f * static_cast<float>(i * i), 0.0f, 0.0f);
    for (int i = 0; i + 1 < 4; i++) {
        kq_pathfind_linknode(p, i, i + 1, 8.0f);
        kq_pathfind_linknode(p, i + 1, i, 8.0f);
    }
    kq_pathfind_buildway(p);
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++) {
            if (a == b)
                continue;
            int next = -1;
            float radius = 0, distance = 0;
            ASSERT_EQ(kq_pathfind_getnodeway(p, a, b, &next, &radius, &distance), 0) << a << "->" << b;
            EXPECT_EQ(next, a < b ? a + 1 : a - 1);
            EXPECT_FLOAT_EQ(distance, gap(p, a, next));
        }
    kq_pathfind_free(p);
}

TEST_F(PathfindWay, EveryWayOfRandomConnectedGraphsReachesItsDestination)
{
    std::mt19937 rng(103);
    // buildway draws from the engine's own generator while rng shapes the graphs, so both need a
    // fixed seed for the test to repeat.
    kq_sys_setrandomseed(7);
    constexpr int n = 30;
    for (int g = 0; g < 20; g++) {
        kq_tpathfind *p = withnodes(n);
        std::uniform_real_distribution<float> pos(-1000.0f, 1000.0f);
        for (int i = 0; i < n; i++)
            kq_pathfind_setnodepos(p, i, pos(rng), pos(rng), pos(rng));
        // A random tree keeps it connected, a few more links make loops.
        for (int i = 1; i < n; i++) {
            const int other = std::uniform_int_distribution<int>(0, i - 1)(rng);
            kq_pathfind_linknode(p, i, other, 1.0f);
            kq_pathfind_linknode(p, other, i, 1.0f);
        }
        for (int e = 0; e < n; e++) {
            const int a = std::uniform_int_distribution<int>(0, n - 1)(rng);
            const int b = std::uniform_int_distribution<int>(0, n - 1)(rng);
            if (a != b) {
                kq_pathfind_linknode(p, a, b, 1.0f);
                kq_pathfind_linknode(p, b, a, 1.0f);
            }
        }
        kq_pathfind_buildway(p);
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++) {
                if (a == b)
                    continue;
                int at = a;
                int steps = 0;
                // A way that visits no node twice has at most n - 1 steps. If the next nodes run
                // in a circle, the loop ends at n steps with at still different from b.
                while (at != b && steps < n) {
                    int next = -1;
                    float radius = 0, distance = 0;
                    ASSERT_EQ(kq_pathfind_getnodeway(p, at, b, &next, &radius, &distance), 0)
                        << "graph " << g << " " << a << "->" << b << " at " << at;
                    ASSERT_TRUE(linked(p, at, next));
                    at = next;
                    steps++;
                }
                EXPECT_EQ(at, b) << "graph " << g << " " << a << "->" << b;
            }
        kq_pathfind_free(p);
    }
}

// The way table as the walks make it, written plainly: the reference the
// built table must match cell for cell, and the generator's state after it.
struct refcell {
    // A next of -1 means that no way is known. Radius and distance describe the one step to next,
    // not the rest of the way.
    int next = -1;
    float radius = 0, distance = 0;
};

// How often the reference's walks started again from their source, and how
// many found no end within their budget.
struct refcount {
    int restarts = 0, failed = 0;
};

// Fills an n by n table, with the cell for a pair at from * n + to. For a pair still unknown it
// walks the links from j towards k up to 16 times, keeps the shortest walk and enters its steps.
// Pairs are taken in rising order, and that order is part of the result: cells entered earlier end
// later walks sooner, and the random draws follow one another. Any change in order or in the
// number of draws gives another table.
std::vector<refcell> referenceways(const kq_tpathfind *p, refcount *count = nullptr)
{
    const int n = p->nbnode;
    std::vector<refcell> way(static_cast<size_t>(n) * n);
    auto known = [&](int from, int to) { return way[static_cast<size_t>(from) * n + to].next >= 0; };
    // Squared distance, enough for choosing the nearer node; the root is taken only for the length
    // stored with a step.
    auto d2 = [&](int a, int b) {
        const kq_tpathfindnode &x = p->node[a], &y = p->node[b];
        const float dx = x.posx - y.posx, dy = x.posy - y.posy, dz = x.posz - y.posz;
        return dx * dx + dy * dy + dz * dz;
    };
    std::vector<int> visits(static_cast<size_t>(n));
    for (int j = 0; j < n; j++)
        for (int k = 0; k < n; k++) {
            // Visit counts start at zero for a new pair but are carried over between the attempts
            // for that pair, which is what makes the attempts differ.
            std::fill(visits.begin(), visits.end(), 0);
            if (j == k || known(j, k))
                continue;
            std::vector<refcell> best;
            float bestcost = 0;
            for (int attempt = 0; attempt < 16; attempt++) {
                std::vector<refcell> walk;
                int current = j;
                bool done = false;
                // A step and a restart each use up one unit of the budget, so a walk that keeps
                // running into dead ends stops after 8 * n turns.
                for (int budget = 8 * n; budget > 0 && !done; budget--) {
                    const kq_tpathfindnode &c = p->node[current];
                    int t = -1;
                    float radius = 0, nearest = 0;
                    for (int l = 0; l < c.nblink; l++) {
                        const int u = c.link[l].target;
                        bool inwalk = false;
                        for (const refcell &s : walk)
                            inwalk = inwalk || s.next == u;
                        // The source and the nodes already in the walk are passed over, so a walk
                        // cannot cross itself and a link from a node to itself is not followed.
                        if (u == j || inwalk)
                            continue;
                        const float d = d2(u, k);
                        // Fewer visits come first, and the distance to k decides only between
                        // equal counts: an unvisited node at 90 beats one visited once at 10. The
                        // strict comparisons leave a full tie with the earlier link. A distance
                        // that is not a number compares false and so cannot displace a choice
                        // already made.
                        if (t < 0 || visits[u] < visits[t] || (visits[u] == visits[t] && d < nearest)) {
                            t = u;
                            radius = c.link[l].radius;
                            nearest = d;
                        }
                    }
                    if (t < 0) {
                        if (count != nullptr)
                            count->restarts++;
                        // In a dead end the walk starts over from j, but the visit counts stay, so
                        // the next try prefers links it has not taken yet.
                        walk.clear();
                        current = j;
                        continue;
                    }
                    walk.push_back({t, radius, kq_driver_sqrt(d2(current, t))});
                    visits[t]++;
                    // The walk may stop before k when it meets a node whose way to k is already in
                    // the table; the rest is read from there.
                    done = t == k || known(t, k);
                    current = t;
                }
                // A failed attempt leaves through continue and so skips the redraw of the visit
                // counts below. It takes nothing from the generator, and a build that drew here
                // would end in another state.
                if (!done) {
                    if (count != nullptr)
                        count->failed++;
                    continue;
                }
                // The known way's length from the walk's end, then the walk's steps.
                float cost = 0;
                // The sum begins with the known rest of the way and adds the walk's own steps
                // afterwards. Float sums depend on the order, and one differing bit can decide
                // which of two equally long walks is kept. If the walk ended at k itself, known(k,
                // k) is false and the loop adds nothing.
                for (int at = walk.back().next, guard = 0; guard < n && known(at, k); guard++) {
                    cost += way[static_cast<size_t>(at) * n + k].distance;
                    at = way[static_cast<size_t>(at) * n + k].next;
                }
                for (const refcell &s : walk)
                    cost += s.distance;
                // Strictly less, so of two attempts with the same cost the earlier one stays.
                if (best.empty() || cost < bestcost) {
                    best = walk;
                    bestcost = cost;
                }
                // Each successful attempt draws n numbers, one per node. The random zeros and ones
                // push the next walk away from some nodes, so that it may find another route.
                for (int &v : visits)
                    v = kq_sys_getrandom() & 1;
            }
            if (best.empty())
                continue;
            way[static_cast<size_t>(j) * n + k] = best[0];
            // The nodes along the walk get their own cell as well: the way from the m-th one to k
            // begins with the step after it. For a walk 0, 4, 7 towards 7, cell 0 -> 7 holds next
            // 4 and cell 4 -> 7 holds next 7.
            for (size_t m = 0; m + 1 < best.size(); m++)
                if (!known(best[m].next, k))
                    way[static_cast<size_t>(best[m].next) * n + k] = best[m + 1];
        }
    return way;
}

// The built octree is the one the graph's own callback gives, node for node.
void expectoctreeasscanned(kq_tpathfind *p)
{
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int i = 0; i < p->nbnode; i++) {
        const kq_tpathfindnode &n = p->node[i];
        const float c[3] = {n.posx, n.posy, n.posz};
        for (int a = 0; a < 3; a++) {
            // std::min and std::max return their first argument when the comparison is false, so a
            // centre that is not a number leaves the box unchanged, provided it is not node 0,
            // which starts the box.
            low[a] = i == 0 ? c[a] - n.radius : std::min(low[a], c[a] - n.radius);
            high[a] = i == 0 ? c[a] + n.radius : std::max(high[a], c[a] + n.radius);
        }
    }
    kq_toctree *o = kq_octree_new((low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f, (low[2] + high[2]) * 0.5f,
                                  (high[0] - low[0]) * 0.5f, (high[1] - low[1]) * 0.5f, (high[2] - low[2]) * 0.5f,
                                  1.0f, kq_pathfind_insertoctreecallback, p);
    // No tree can be made for this box, and then the graph must hold an empty one.
    if (o == nullptr) {
        EXPECT_EQ(p->octree.nbnode, 0);
        return;
    }
    ASSERT_EQ(p->octree.nbnode, o->nbnode);
    for (int i = 0; i < o->nbnode; i++) {
        const kq_toctreenode &a = p->octree.node[i], &b = o->node[i];
        // The bytes from flags up to nbchild are compared raw. What follows holds arrays of the
        // tree itself, whose addresses differ between two trees, so children are compared by index
        // and included nodes by id.
        ASSERT_EQ(std::memcmp(&a.flags, &b.flags, offsetof(kq_toctreenode, nbchild)), 0) << "node " << i;
        ASSERT_EQ(a.nbchild, b.nbchild) << "node " << i;
        ASSERT_EQ(a.nbinclude, b.nbinclude) << "node " << i;
        for (int c = 0; c < a.nbchild; c++)
            EXPECT_EQ(a.child[c].index, b.child[c].index) << "node " << i;
        for (int c = 0; c < a.nbinclude; c++)
            EXPECT_EQ(a.include[c].id, b.include[c].id) << "node " << i;
    }
    kq_octree_free(o);
}

// The build from a seed gives the reference's table, bit for bit, and leaves
// the generator where the reference leaves it.
void expectreferencetable(kq_tpathfind *p, int seed, int graph, refcount *count = nullptr)
{
    const int n = p->nbnode;
    // The reference runs first, its final generator state is kept, and the same seed is then set
    // again for the build. Equal states afterwards show that both took the same draws even where
    // the tables would agree by chance.
    kq_sys_setrandomseed(seed);
    const std::vector<refcell> expected = referenceways(p, count);
    const int after = kq_sys_getrandomseed();
    kq_sys_setrandomseed(seed);
    kq_pathfind_buildway(p);
    EXPECT_EQ(kq_sys_getrandomseed(), after) << "graph " << graph;
    int differ = 0;
    for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++) {
            const refcell &e = expected[static_cast<size_t>(a) * n + b];
            const kq_tpathfindway &got = p->node[a].way[b];
            // memcmp looks at the bits of the floats: a last-bit difference counts, and a value
            // that is not a number equals itself, which == would deny.
            const bool same = got.next == e.next && std::memcmp(&got.radius, &e.radius, sizeof(float)) == 0 &&
                              std::memcmp(&got.distance, &e.distance, sizeof(float)) == 0;
            // The first five differences are reported one by one, while differ goes on counting
            // for the total checked below.
            if (!same && differ++ < 5)
                ADD_FAILURE() << "graph " << graph << " " << a << "->" << b << ": next " << got.next << " expected "
                              << e.next;
        }
    EXPECT_EQ(differ, 0) << "graph " << graph;
}

// Graphs on an integer grid, so that many targets lie at the same distance
// from the destination (ties), with some links dropped and some one-way; the
// small graphs draw one by one, the large ones through the laid-out draws.
// A spacing of no exact binary form makes lengths whose sums round, and
// ways of the same length that differ in their last bit: the order in which
// a way's steps are added then counts.
TEST_F(PathfindWay, TheBuiltTableIsTheWalksTableForEveryPairTiesIncluded)
{
    struct {
        unsigned graph;
        int nodes, width;
        int seed;
        int odd; // a node whose centre is not a number, or -1
        float spacing;
    } cases[] = {{1, 12, 4, 7, -1, 10},          {2, 30, 6, 0x6A09E667, -1, 10}, {3, 63, 9, 12345, -1, 10},
                 {4, 64, 8, 1, -1, 10},          {5, 100, 10, -559038737, -1, 10}, {6, 150, 15, 777, -1, 10},
                 {7, 90, 30, 99, -1, 10},        {8, 80, 10, 5, 17, 10},          {9, 20, 5, 3, 6, 10},
                 {10, 40, 8, 4242, -1, 0.1f},    {11, 120, 10, 31337, -1, 0.37f}, {12, 200, 20, -7, -1, 1.3f}};
    for (const auto &c : cases) {
        std::mt19937 rng(c.graph);
        kq_tpathfind *p = withnodes(c.nodes);
        for (int i = 0; i < c.nodes; i++) {
            // Node i stands in column i % width and row i / width. With width 4, node 6 is at
            // column 2 and row 1.
            kq_pathfind_setnodepos(p, i, c.spacing * static_cast<float>(i % c.width), 0.0f,
                                   c.spacing * static_cast<float>(i / c.width));
            kq_pathfind_setnoderadius(p, i, static_cast<float>(1 + i % 4));
        }
        if (c.odd >= 0)
            kq_pathfind_setnodepos(p, c.odd, NAN, 0.0f, 10.0f);
        // The partners are the right neighbour and the one in the next row, or -1 at the edge.
        // With 12 nodes and width 4, node 3 has no right neighbour and links only to 7, and node
        // 11 has neither.
        for (int i = 0; i < c.nodes; i++)
            for (int other : {i % c.width + 1 < c.width ? i + 1 : -1, i + c.width < c.nodes ? i + c.width : -1}) {
                // The number is drawn before the edge test, so the sequence does not depend on
                // which partners exist. Kind 0 drops the link, kind 1 makes it one-way and the
                // other eight link both ways.
                const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
                if (other < 0 || kind == 0)
                    continue;
                const float radius = static_cast<float>(1 + kind);
                kq_pathfind_linknode(p, i, other, radius);
                if (kind != 1)
                    kq_pathfind_linknode(p, other, i, radius);
            }
        expectreferencetable(p, c.seed, static_cast<int>(c.graph));
        expectoctreeasscanned(p);
        kq_pathfind_free(p);
    }
}

// Sparse random graphs, many links one-way, with nodes that have no link:
// walks run into dead ends and start again, walks towards a node they cannot
// reach fail, and the nodes stand on a coarse lattice so that distances tie.
// Below 64 nodes the draws are taken one by one, from 64 on laid out.
TEST_F(PathfindWay, RandomGraphsWithDeadEndsAndFailingWalksBuildTheWalksTable)
{
    struct {
        int graph, nodes, links;
        int oneway; // in 10
        int lone;   // nodes left without links
        float lattice;
        int seed;
    } cases[] = {{1, 20, 30, 5, 2, 1.0f, 11},  {2, 40, 70, 3, 1, 0.5f, -3},  {3, 63, 90, 6, 1, 2.0f, 0x5bd1e995},
                 {4, 64, 140, 2, 1, 1.0f, 8},  {5, 80, 150, 4, 1, 0.25f, 77}};
    for (const auto &c : cases) {
        std::mt19937 rng(static_cast<unsigned>(c.graph) * 7919u);
        kq_tpathfind *p = withnodes(c.nodes);
        std::uniform_int_distribution<int> cell(0, 12);
        for (int i = 0; i < c.nodes; i++)
            kq_pathfind_setnodepos(p, i, c.lattice * static_cast<float>(cell(rng)), 0.0f,
                                   c.lattice * static_cast<float>(cell(rng)));
        // Link ends are drawn from lone upwards, so the first lone nodes have no link in or out.
        // Pairs that involve them are what makes walks fail.
        std::uniform_int_distribution<int> linked(c.lone, c.nodes - 1), tenth(0, 9);
        for (int e = 0; e < c.links; e++) {
            const int a = linked(rng), b = linked(rng);
            if (a == b)
                continue;
            kq_pathfind_linknode(p, a, b, 1.0f + static_cast<float>(e % 3));
            // The draw is 0 to 9, so with oneway at 3 the link back is left out in about three
            // cases of ten.
            if (tenth(rng) >= c.oneway)
                kq_pathfind_linknode(p, b, a, 1.0f + static_cast<float>(e % 3));
        }
        refcount count;
        expectreferencetable(p, c.seed, c.graph, &count);
        // These two make sure that the graphs do lead to dead ends and failed walks. Without them
        // the comparison could pass while those branches of the reference were not entered at all.
        EXPECT_GT(count.restarts, 0) << "graph " << c.graph;
        EXPECT_GT(count.failed, 0) << "graph " << c.graph;
        kq_pathfind_free(p);
    }
}

// One search answer. The helpers preset radius and distance to -1, so a search that writes 0 for
// no node can be told from one that writes nothing.
struct found {
    int node;
    float radius, distance;
};

found find2d(kq_tpathfind *p, kq_tworld3d *w, float x, float y, float z)
{
    found f{0, -1, -1};
    f.node = kq_pathfind_findnode2d(p, w, x, y, z, 1, &f.radius, &f.distance);
    return f;
}

found find3d(kq_tpathfind *p, kq_tworld3d *w, float x, float y, float z)
{
    found f{0, -1, -1};
    f.node = kq_pathfind_findnode3d(p, w, x, y, z, 1, &f.radius, &f.distance);
    return f;
}

// A box of half size 10 at the origin, collision id 1: its top lies at y = -10.
kq_tworld3d *boxworld()
{
    kq_tworld3d *w = kq_world3d_new("w");
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "sector_v", 0, 0, 0);
    kq_testworld3d_addbox(s, 0, 10.0f, 0);
    kq_obj3d_makepointer(&s->obj3d[0], s);
    // The searches below ask with collision id 1. The ids must share a bit for the box to block a
    // view or to serve as floor.
    s->obj3d[0].collisionid = 1;
    // The scene now belongs to the world's sectors, and the tests free the returned world alone.
    kq_world3d_insertsector(w, s);
    return w;
}

TEST_F(PathfindSearch, HeightCountsDoubleInThePlaneSearch)
{
    kq_tpathfind *p = withnodes(2);
    kq_pathfind_setnodepos(p, 0, 0.0f, -6.0f, 0.0f);
    kq_pathfind_setnodepos(p, 1, 10.0f, 0.0f, 0.0f);
    kq_pathfind_setnoderadius(p, 0, 1.0f);
    kq_pathfind_setnoderadius(p, 1, 2.0f);
    // Node 0 is 6 above the point and counts as 12 away, so node 1 at 10 wins in the plane. In
    // space the plain 6 beats 10 and node 0 is found.
    const found f = find2d(p, nullptr, 0, 0, 0);
    EXPECT_EQ(f.node, 1);
    EXPECT_FLOAT_EQ(f.radius, 2.0f);
    EXPECT_FLOAT_EQ(f.distance, 10.0f);
    EXPECT_EQ(find3d(p, nullptr, 0, 0, 0).node, 0);
    kq_pathfind_free(p);
}

TEST_F(PathfindSearch, TheScanTakesTheFirstNodeWhoseSphereHoldsThePoint)
{
    kq_tpathfind *p = withnodes(2);
    kq_pathfind_setnodepos(p, 0, 50.0f, 0.0f, 0.0f);
    kq_pathfind_setnodepos(p, 1, 5.0f, 0.0f, 0.0f);
    kq_pathfind_setnoderadius(p, 0, 100.0f);
    // Node 1 is far nearer at 5, but node 0 comes first and its radius of 100 reaches the point 50
    // away. Cutting that radius to 10 leaves the point to node 1, which still has the default 256.
    EXPECT_EQ(find2d(p, nullptr, 0, 0, 0).node, 0);
    EXPECT_EQ(find3d(p, nullptr, 0, 0, 0).node, 0);
    kq_pathfind_setnoderadius(p, 0, 10.0f);
    EXPECT_EQ(find3d(p, nullptr, 0, 0, 0).node, 1);
    kq_pathfind_free(p);
}

// The built octree answers as the scan does, by the weighted score in the
// plane and by distance in space, wherever the scan does not stop at a node
// whose sphere holds the point (the scan's own rule, order-bound).
TEST_F(PathfindSearch, TheOctreeAndTheScanAgreeOnPointsOutsideEveryNode)
{
    struct {
        unsigned seed;
        int nodes;
        float span;  // node and query coordinates in -span .. span
        float flat;  // node heights are this part of the span: flat graphs
    } graphs[] = {{5, 60, 1000.0f, 1.0f}, {11, 100, 500.0f, 0.1f}, {23, 30, 100.0f, 0.5f}, {42, 80, 2000.0f, 0.02f}};
    for (const auto &g : graphs) {
        std::mt19937 rng(g.seed);
        std::uniform_real_distribution<float> pos(-g.span, g.span);
        kq_tpathfind *p = withnodes(g.nodes);
        for (int i = 0; i < g.nodes; i++) {
            const float x = pos(rng), y = pos(rng) * g.flat, z = pos(rng);
            kq_pathfind_setnodepos(p, i, x, y, z);
            kq_pathfind_setnoderadius(p, i, 5.0f);
        }
        kq_pathfind_buildway(p);
        ASSERT_GT(kq_octree_getnbnode(&p->octree), 1) << g.seed;
        // The copy is made after the build and then loses its way table, and its octree goes with
        // it. That leaves two equal graphs, one searched through the octree and one node by node.
        kq_tpathfind *scan = kq_pathfind_copy(p);
        kq_pathfind_deleteway(scan);
        ASSERT_EQ(kq_octree_getnbnode(&scan->octree), 0);
        int compared = 0;
        for (int t = 0; t < 500; t++) {
            const float x = pos(rng), y = pos(rng) * g.flat, z = pos(rng);
            bool inside = false;
            for (int i = 0; i < g.nodes; i++) {
                const kq_tpathfindnode &n = p->node[i];
                const float dx = n.posx - x, dy = n.posy - y, dz = n.posz - z;
                inside = inside || kq_driver_sqrt(dx * dx + dy * dy + dz * dz) < n.radius;
            }
            // Inside a sphere the scan stops at the first node that holds the point, which need
            // not be the nearest, so such points would be unfair to compare.
            if (inside)
                continue;
            compared++;
            const found a3 = find3d(p, nullptr, x, y, z), b3 = find3d(scan, nullptr, x, y, z);
            ASSERT_EQ(a3.node, b3.node) << "3d, seed " << g.seed << " at " << x << " " << y << " " << z;
            // Exact equality is meant: both searches must report the same float for the same node,
            // not just one close to it.
            EXPECT_EQ(a3.distance, b3.distance);
            const found a2 = find2d(p, nullptr, x, y, z), b2 = find2d(scan, nullptr, x, y, z);
            ASSERT_EQ(a2.node, b2.node) << "2d, seed " << g.seed << " at " << x << " " << y << " " << z;
            EXPECT_EQ(a2.distance, b2.distance);
            EXPECT_EQ(a2.radius, b2.radius);
        }
        // At most 49 of the 500 points may fall inside a node. Otherwise too few comparisons would
        // remain for the test to mean much.
        EXPECT_GT(compared, 450) << g.seed;
        kq_pathfind_free(scan);
        kq_pathfind_free(p);
    }
}

// Six units straight above scores 144, ten across 100 (both radii 1): the
// octree's boxes are passed over by the score, not by the nearer node's
// distance.
TEST_F(PathfindSearch, TheBuiltOctreePrefersTheLowerScoreOverTheNearerNode)
{
    kq_tpathfind *p = withnodes(2);
    kq_pathfind_setnodepos(p, 0, 0.0f, -6.0f, 0.0f);
    kq_pathfind_setnodepos(p, 1, 10.0f, 0.0f, 0.0f);
    kq_pathfind_setnoderadius(p, 0, 1.0f);
    kq_pathfind_setnoderadius(p, 1, 1.0f);
    // Without an octree this is the scan's answer; the same question is put again after the build,
    // when the tree decides which boxes to look into.
    ASSERT_EQ(find2d(p, nullptr, 0, 0, 0).node, 1);
    kq_pathfind_buildway(p);
    ASSERT_GT(kq_octree_getnbnode(&p->octree), 0);
    const found f = find2d(p, nullptr, 0, 0, 0);
    EXPECT_EQ(f.node, 1);
    EXPECT_EQ(f.radius, 1.0f);
    EXPECT_EQ(f.distance, 10.0f);
    EXPECT_EQ(find3d(p, nullptr, 0, 0, 0).node, 0);
    kq_pathfind_free(p);
}

TEST_F(PathfindSearch, AWallHidingEveryNodeFindsNone)
{
    kq_tworld3d *w = boxworld();
    kq_tpathfind *p = withnodes(1);
    kq_pathfind_setnodepos(p, 0, 0.0f, 0.0f, 50.0f);
    kq_pathfind_setnoderadius(p, 0, 4.0f);
    // The box lies between the point at z = -50 and the node at z = 50. With no node in view the
    // outputs become 0, so the presets of -1 are gone.
    for (const found &f : {find2d(p, w, 0, 0, -50), find3d(p, w, 0, 0, -50)}) {
        EXPECT_EQ(f.node, -1);
        EXPECT_EQ(f.radius, 0.0f);
        EXPECT_EQ(f.distance, 0.0f);
    }
    // From z = 30 the node is on the same side of the box and can be seen.
    EXPECT_EQ(find2d(p, w, 0, 0, 30).node, 0);
    EXPECT_EQ(find2d(nullptr, w, 0, 0, 30).node, -1);
    EXPECT_EQ(find3d(nullptr, w, 0, 0, 30).node, -1);
    kq_pathfind_free(p);
    kq_world3d_free(w);
}

TEST_F(PathfindEdit, RecaleToFloorDropsEveryNodeOntoTheFloorBelow)
{
    kq_tworld3d *w = boxworld();
    kq_tpathfind *p = withnodes(2);
    kq_pathfind_setnodepos(p, 0, 40.0f, -30.0f, 0.0f);
    kq_pathfind_setnodepos(p, 1, 0.0f, -30.0f, 0.0f);
    kq_pathfind_setnoderadius(p, 1, 8.0f);
    markway(p);
    kq_pathfind_recaletofloor(p, w, 1000.0f, 1);
    EXPECT_EQ(kq_pathfind_getwaypresent(p), 0);
    // Node 0 at x = 40 has no floor under it and keeps its height. Node 1 rests one unit above the
    // top at -10, and its own radius of 8 does not enter into it.
    EXPECT_EQ(p->node[0].posy, -30.0f);
    EXPECT_NEAR(p->node[1].posy, -11.0f, 1e-3f);
    kq_pathfind_free(p);
    kq_world3d_free(w);
}

class PathfindFile : public kq_chunkfilecapturetest {};

TEST_F(PathfindFile, AGraphWithWayRowsAndOctreeResavesByteIdentical)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(-500.0f, 500.0f);
    kq_tpathfind *p = withnodes(12);
    for (int i = 0; i < 12; i++) {
        kq_pathfind_setnodepos(p, i, pos(rng), pos(rng), pos(rng));
        kq_pathfind_setnoderadius(p, i, 4.0f);
        // The modulus closes the chain into a ring: node 11 links to node 0.
        kq_pathfind_linknode(p, i, (i + 1) % 12, 3.0f);
        kq_pathfind_linknode(p, (i + 1) % 12, i, 3.0f);
    }
    kq_pathfind_buildway(p);
    ASSERT_GT(kq_octree_getnbnode(&p->octree), 1);
    ASSERT_EQ(kq_pathfind_save(p, "a.pfd"), 0);
    kq_tpathfind *r = kq_pathfind_load("a.pfd");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(kq_pathfind_getwaypresent(r), 1);
    EXPECT_GT(kq_octree_getnbnode(&r->octree), 1);
    ASSERT_EQ(kq_pathfind_save(r, "b.pfd"), 0);
    // Comparing the two files covers rows, links and octree at once: whatever the load lost or
    // changed would show in the second save.
    EXPECT_EQ(readall("a.pfd"), readall("b.pfd"));
    kq_pathfind_free(r);
    kq_pathfind_free(p);
    EXPECT_EQ(kq_pathfind_load("missing.pfd"), nullptr);
    ASSERT_EQ(kq_pathfind_save(nullptr, "empty.pfd"), 0);
    // Saving a null graph is not an error; it writes a PATH chunk with nothing in it.
    EXPECT_EQ(readall("empty.pfd"), kq_chunkbytes::chunk("PATH", ""));
}

TEST_F(PathfindFile, AFailedSaveKeepsTheOldFile)
{
    kq_tpathfind *p = withnodes(1);
    ASSERT_EQ(kq_pathfind_save(p, "kept.pfd"), 0);
    const std::string before = readall("kept.pfd");
    kq_pathfind_insertnode(p);
    // The limit is far too small for the file, so the save must fail, and the longer graph of two
    // nodes must not replace the saved one.
    kq_driver_setwritelimit(2);
    EXPECT_EQ(kq_pathfind_save(p, "kept.pfd"), -1);
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("kept.pfd"), before);
    kq_pathfind_free(p);
}

// An old graph: names of 256 raw bytes, no indexes, no octree.
std::string oldnode(const char *name, float x, float radius, int target)
{
    using namespace kq_chunkbytes;
    // The name fills a fixed field padded with zeros. It has to be shorter than 256 bytes, so that
    // a zero still ends it and the copy stays inside the string.
    std::string n(256, '\0');
    std::memcpy(n.data(), name, std::strlen(name));
    return n + le32(1) + f32(x) + f32(0) + f32(0) + f32(radius) + le32(0) + le32(1) + le32(target) + f32(6) +
           le32(0);
}

TEST_F(PathfindFile, AnOldGraphMarkedWithAWayIsRebuiltOnLoad)
{
    using namespace kq_chunkbytes;
    std::string name(512, '\0');
    name[0] = 'g';
    // The chunks are nested: PATH encloses the version, name, flags and nodes, and NODE starts
    // with the node count. The flag claims a way table that the nodes do not bring along, so the
    // load has to build it.
    const std::string file =
        chunk("PATH", chunk("VERS", le32(256)) + chunk("NAME", name) + chunk("FLAG", le32(1)) +
                          chunk("NODE", le32(2) + oldnode("a", 0, 10, 1) + oldnode("b", 50, -1, 0)));
    writeall("old.pfd", file);
    kq_tpathfind *r = kq_pathfind_load("old.pfd");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(kq_pathfind_getnodename(r, 1), "b");
    // The file gives this node a radius of -1, and the load turns that into 200.
    EXPECT_FLOAT_EQ(kq_pathfind_getnoderadius(r, 1), 200.0f);
    EXPECT_EQ(r->node[1].index, 1);
    EXPECT_EQ(kq_pathfind_getwaypresent(r), 1);
    int next = -1;
    float radius = 0, distance = 0;
    EXPECT_EQ(kq_pathfind_getnodeway(r, 1, 0, &next, &radius, &distance), 0);
    EXPECT_EQ(next, 0);
    EXPECT_FLOAT_EQ(distance, 50.0f);
    kq_pathfind_free(r);
}

TEST_F(PathfindFile, DamagedRowsNextsAndOctreeIdsAnswerSafely)
{
    kq_tpathfind *p = withnodes(12);
    for (int i = 0; i < 12; i++) {
        kq_pathfind_setnodepos(p, i, 100.0f * static_cast<float>(i), 50.0f * static_cast<float>(i % 3), 0.0f);
        kq_pathfind_setnoderadius(p, i, 4.0f);
        kq_pathfind_linknode(p, i, (i + 1) % 12, 3.0f);
    }
    kq_pathfind_buildway(p);
    ASSERT_GT(kq_octree_getnbnode(&p->octree), 1);
    // Next past the nodes in row 0, a row one short in node 1, an octree item past the nodes.
    p->node[0].way[5].next = 40;
    // The array still has twelve cells. Claiming fewer keeps the save inside the array while the
    // file gets a row that is one short.
    p->node[1].nbway = 11;
    int index = 0;
    void *pointer = nullptr;
    int box = 0;
    // Not all boxes hold nodes, so the first one that does is looked up, and the assertion after
    // the loop makes sure there was one.
    while (box < kq_octree_getnbnode(&p->octree) && kq_octree_nodegetnbinclude(&p->octree, box) == 0)
        box++;
    ASSERT_LT(box, kq_octree_getnbnode(&p->octree));
    kq_octree_nodegetinclude(&p->octree, box, 0, &index, &pointer);
    kq_octree_nodesetinclude(&p->octree, box, 0, 30, pointer);
    ASSERT_EQ(kq_pathfind_save(p, "bad.pfd"), 0);
    // Puts back the true length of the row before the graph is freed.
    p->node[1].nbway = 12;
    kq_pathfind_free(p);
    kq_tpathfind *r = kq_pathfind_load("bad.pfd");
    ASSERT_NE(r, nullptr);
    // One bad id is enough for the load to drop the whole octree, after which searches go back to
    // scanning the nodes.
    EXPECT_EQ(kq_octree_getnbnode(&r->octree), 0);
    EXPECT_EQ(kq_pathfind_getnodeway(r, 0, 5, nullptr, nullptr, nullptr), -1);
    // No answer is checked here: with the damaged rows in place, all pairs just have to return
    // without reading outside the table.
    for (int a = 0; a < 12; a++)
        for (int b = 0; b < 12; b++)
            kq_pathfind_getnodeway(r, a, b, nullptr, nullptr, nullptr);
    // Cell 3 would lie inside the eleven cells, yet a row that does not cover all nodes is not
    // used at all.
    EXPECT_EQ(kq_pathfind_getnodeway(r, 1, 3, nullptr, nullptr, nullptr), -1);
    // Node 11 stands at 1100, 100 and is 100 away. Node 10 at 1000, 50 is about 112 away, so the
    // scan must pick the last node.
    EXPECT_EQ(find3d(r, nullptr, 1100.0f, 0.0f, 0.0f).node, 11);
    // The links were not damaged, so a new build restores the ways.
    kq_pathfind_buildway(r);
    EXPECT_EQ(kq_pathfind_getnodeway(r, 0, 5, nullptr, nullptr, nullptr), 0);
    kq_pathfind_free(r);
}

class PathfindTools : public kq_chunkfilecapturetest {
protected:
    // The console lines since the last call.
    std::vector<std::string> console()
    {
        // The lines are copied out and cleared together, so a test that loops over cases sees just
        // the output of its latest tool call.
        std::vector<std::string> out = capture.console;
        capture.console.clear();
        return out;
    }
};

using linkset = std::vector<std::pair<int, int>>;

linkset sorted(linkset l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// Each entry is x, y, z and radius. The other fields keep what withnodes gave them.
kq_tpathfind *placed(const std::vector<std::array<float, 4>> &nodes)
{
    kq_tpathfind *p = withnodes(static_cast<int>(nodes.size()));
    for (size_t i = 0; i < nodes.size(); i++) {
        const auto &n = nodes[i];
        kq_pathfind_setnodepos(p, static_cast<int>(i), n[0], n[1], n[2]);
        kq_pathfind_setnoderadius(p, static_cast<int>(i), n[3]);
    }
    return p;
}

void linkboth(kq_tpathfind *p, int a, int b, float radius)
{
    kq_pathfind_linknode(p, a, b, radius);
    kq_pathfind_linknode(p, b, a, radius);
}

// A floor of collision id 1 whose top lies at y = 10, under x and z -200..200.
kq_tworld3d *floorworld()
{
    kq_tworld3d *w = kq_world3d_new("w");
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "sector_v", 0, 0, 0);
    // The centre is at y = 20 and the half height is 10, which puts the top at 10.
    kq_testworld3d_addboxat(s, 0, 0.0f, 20.0f, 0.0f, 200.0f, 10.0f, 200.0f, 0);
    kq_obj3d_makepointer(&s->obj3d[0], s);
    s->obj3d[0].collisionid = 1;
    kq_world3d_insertsector(w, s);
    return w;
}

TEST_F(PathfindTools, AutolinkJoinsTheOuterPairOnlyWhenTheMiddleNodeStandsAside)
{
    struct row {
        float middlez;
        linkset expected;
    };
    const linkset neighbours = {{0, 1}, {1, 0}, {1, 2}, {2, 1}};
    const linkset all = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    // The middle node stands this far off the straight line between the outer two. With radii of
    // 10 it is out of the way at 25, but at 20, exactly twice the radius, it still blocks the
    // direct link.
    for (const row &r : {row{25.0f, all}, row{20.0f, neighbours}, row{15.0f, neighbours}}) {
        kq_tpathfind *p = placed({{0, 0, 0, 10}, {50, 0, r.middlez, 10}, {100, 0, 0, 10}});
        markway(p);
        EXPECT_EQ(kq_pathfind_autolink(p, nullptr, 3.0f, 1), 0);
        EXPECT_EQ(sorted(links(p)), r.expected) << r.middlez;
        EXPECT_FLOAT_EQ(kq_pathfind_getnodelinkradius(p, 0, 0), 3.0f);
        EXPECT_EQ(kq_pathfind_getwaypresent(p), 0);
        const std::vector<std::string> lines = console();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Pathfind autolink...");
        EXPECT_EQ(lines[1], "0 per cent - Autolinking...");
        EXPECT_EQ(lines.back(), "100 per cent - Autolinking...");
        kq_pathfind_free(p);
    }
}

TEST_F(PathfindTools, AutolinkDoesNotLinkThroughAWall)
{
    kq_tworld3d *w = boxworld();
    kq_tpathfind *p = placed({{0, 0, -50, 4}, {0, 0, 50, 4}, {50, 0, -50, 4}, {50, 0, 50, 4}});
    kq_pathfind_autolink(p, w, 1.0f, 1);
    // 0 and 1 face each other across the box; the pair beside it sees.
    const linkset l = sorted(links(p));
    // Only the pairs straight across are counted, since the links on the diagonals are not the
    // question here.
    EXPECT_EQ(std::count(l.begin(), l.end(), std::make_pair(0, 1)), 0);
    EXPECT_EQ(std::count(l.begin(), l.end(), std::make_pair(1, 0)), 0);
    EXPECT_EQ(std::count(l.begin(), l.end(), std::make_pair(2, 3)), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), std::make_pair(3, 2)), 1);
    kq_pathfind_free(p);

    // Nothing linked still leaves the graph without its way table.
    kq_tpathfind *hidden = placed({{0, 0, -50, 4}, {0, 0, 50, 4}});
    markway(hidden);
    kq_pathfind_autolink(hidden, w, 1.0f, 1);
    EXPECT_TRUE(links(hidden).empty());
    EXPECT_EQ(kq_pathfind_getwaypresent(hidden), 0);
    kq_pathfind_free(hidden);
    kq_world3d_free(w);
}

TEST_F(PathfindTools, CleanupRemovesTheLongerOfTwoUncoveredCrossingLinksBothWays)
{
    struct row {
        const char *what;
        bool covered;
        linkset expected;
    };
    for (const row &r : {row{"uncovered", false, {{2, 3}, {3, 2}}},
                         row{"covered", true, {{0, 1}, {1, 0}, {2, 3}, {3, 2}}}}) {
        std::vector<std::array<float, 4>> nodes = {{-50, 0, 0, 1}, {50, 0, 0, 1}, {0, 0, -30, 1}, {0, 0, 30, 1}};
        // Within R + its radius of the crossing, yet off both links by more than its radius.
        if (r.covered)
            nodes.push_back({0, -5, 0, 4.5f});
        // The links cross at the origin, one 100 long and the other 60. The extra node is 5 away
        // from both with a radius of 4.5, so it covers the crossing but is not itself crossed,
        // which would have rerouted the links.
        kq_tpathfind *p = placed(nodes);
        linkboth(p, 0, 1, 2.0f);
        linkboth(p, 2, 3, 2.0f);
        markway(p);
        EXPECT_EQ(kq_pathfind_cleanup(p), 0);
        EXPECT_EQ(sorted(links(p)), r.expected) << r.what;
        EXPECT_EQ(kq_pathfind_getwaypresent(p), 0);
        const std::vector<std::string> lines = console();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Cleanup...");
        EXPECT_EQ(lines[1], "0 per cent - Check crossed links-links...");
        // How many progress lines come before the second pass is left open, so its first line is
        // searched for and not expected at a fixed place.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "0 per cent - Check crossed nodes-links..."), lines.end());
        EXPECT_EQ(lines.back(), "100 per cent - Check crossed nodes-links...");
        kq_pathfind_free(p);
    }
}

TEST_F(PathfindTools, CleanupRoutesALinkThroughTheNodeItCrosses)
{
    kq_tpathfind *p = placed({{0, 0, 0, 1}, {100, 0, 0, 1}, {50, 0, 3, 5}});
    linkboth(p, 0, 1, 7.0f);
    kq_pathfind_cleanup(p);
    // Node 2 is 3 off the line and has a radius of 5, so the direct link runs through it. It is
    // replaced by one link on either side, and both inherit the radius of 7 in both directions.
    EXPECT_EQ(sorted(links(p)), (linkset{{0, 2}, {1, 2}, {2, 0}, {2, 1}}));
    for (int i = 0; i < 3; i++)
        for (int l = 0; l < kq_pathfind_getnodenblink(p, i); l++)
            EXPECT_FLOAT_EQ(kq_pathfind_getnodelinkradius(p, i, l), 7.0f);
    kq_pathfind_free(p);
}

TEST_F(PathfindTools, TessellateSplitsALongTwoWayLinkWithANodeOnTheFloor)
{
    kq_tworld3d *w = floorworld();
    kq_tpathfind *p = placed({{0, 0, 0, 4}, {100, 0, 0, 6}});
    kq_pathfind_setnodeid(p, 0, 7);
    kq_pathfind_setnodesector(p, 0, 3);
    kq_pathfind_linknode(p, 0, 1, 3.0f);
    kq_pathfind_linknode(p, 1, 0, 6.0f);
    markway(p);
    // The link is 100 long against four times the radii, 4 * (4 + 6) = 40, so it is split in the
    // middle at x = 50.
    EXPECT_EQ(kq_pathfind_tessellate(p, w, 1), 0);
    ASSERT_EQ(kq_pathfind_getnbnode(p), 3);
    EXPECT_EQ(sorted(links(p)), (linkset{{0, 2}, {1, 2}, {2, 0}, {2, 1}}));
    // The two directions had different radii, and each half keeps that of the direction it came
    // from.
    EXPECT_FLOAT_EQ(kq_pathfind_getnodelinkradius(p, 0, 0), 3.0f);
    EXPECT_FLOAT_EQ(kq_pathfind_getnodelinkradius(p, 1, 0), 6.0f);
    const kq_tpathfindnode &n = p->node[2];
    EXPECT_EQ(n.posx, 50.0f);
    EXPECT_EQ(n.posz, 0.0f);
    EXPECT_NEAR(n.posy, 9.0f, 1e-3f); // the floor less the sweep radius
    // The new radius is the mean of 4 and 6. Id and sector come from node 0, the only one given 7
    // and 3.
    EXPECT_FLOAT_EQ(n.radius, 5.0f);
    EXPECT_EQ(n.id, 7);
    EXPECT_EQ(n.sector, 3);
    EXPECT_EQ(n.index, 2);
    EXPECT_EQ(kq_pathfind_getwaypresent(p), 0);
    const std::vector<std::string> lines = console();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Tesselating...");
    EXPECT_EQ(lines.back(), "100 per cent - Tesselating...");
    kq_pathfind_free(p);
    kq_world3d_free(w);
}

TEST_F(PathfindTools, TessellateLeavesLinksOfExactlyFourTimesTheRadiiAndSplitsLongOneWayLinksDown)
{
    // 4 * (4 + 6) is 40, exactly the length of the link, and the length must be greater for a
    // split.
    kq_tpathfind *exact = placed({{0, 0, 0, 4}, {40, 0, 0, 6}});
    linkboth(exact, 0, 1, 1.0f);
    kq_pathfind_tessellate(exact, nullptr, 1);
    EXPECT_EQ(kq_pathfind_getnbnode(exact), 2);
    EXPECT_EQ(sorted(links(exact)), (linkset{{0, 1}, {1, 0}}));
    kq_pathfind_free(exact);

    // 2 -> 0 is one way and longer than 1.5 times the radii; 1 -> 0 is the neighbour below.
    kq_tpathfind *down = placed({{0, 0, 0, 4}, {5, 0, 0, 4}, {20, 0, 0, 4}});
    kq_pathfind_setnodeid(down, 2, 9);
    kq_pathfind_linknode(down, 2, 0, 2.0f);
    kq_pathfind_linknode(down, 1, 0, 2.0f);
    // 2 -> 0 is 20 long, over 1.5 * (4 + 4) = 12 but under the 32 that a two-way link may have. It
    // is split at x = 10 with the id of its source. 1 -> 0 is only 5 long and stays.
    kq_pathfind_tessellate(down, nullptr, 1);
    ASSERT_EQ(kq_pathfind_getnbnode(down), 4);
    EXPECT_EQ(sorted(links(down)), (linkset{{1, 0}, {2, 3}, {3, 0}}));
    EXPECT_EQ(down->node[3].id, 9);
    EXPECT_EQ(down->node[3].posx, 10.0f);
    kq_pathfind_free(down);
}

TEST_F(PathfindTools, TheToolsOfANullGraphDoNothing)
{
    EXPECT_EQ(kq_pathfind_autolink(nullptr, nullptr, 1.0f, 1), 0);
    EXPECT_EQ(kq_pathfind_cleanup(nullptr), 0);
    EXPECT_EQ(kq_pathfind_tessellate(nullptr, nullptr, 1), 0);
    EXPECT_TRUE(console().empty());
}

TEST_F(PathfindTools, TheToolsSkipLinksToNodesThatAreGone)
{
    kq_tpathfind *p = placed({{0, 0, 0, 1}, {100, 0, 0, 1}, {50, 0, 0, 5}});
    kq_pathfind_linknode(p, 0, 1, 1.0f);
    // Written straight into the link because linknode refuses such a target. Node 2 stands on the
    // line from 0 to 1 to give cleanup something to reroute, but a link with no valid end must be
    // left as it is.
    p->node[0].link[0].target = 40; // as a damaged file may hold it
    kq_pathfind_cleanup(p);
    kq_pathfind_tessellate(p, nullptr, 1);
    EXPECT_EQ(kq_pathfind_getnbnode(p), 3);
    EXPECT_EQ(kq_pathfind_getnodelink(p, 0, 0), 40);
    kq_pathfind_free(p);
}

} // namespace
