// Pathfinding graphs: the way table built by greedy walks and the node octree.
#include <algorithm>
#include <vector>

#include "kq_array.h"
#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_pathfind.h"
#include "kq_sys.h"

namespace {

constexpr char kq_pathfindway_source[] = "kq_pathfindway";
constexpr int kq_pathfind_attempts = 16;

float absf(float v)
{
    return v < 0.0f ? -v : v;
}

float distance2(const kq_tpathfindnode &a, const kq_tpathfindnode &b)
{
    const float dx = a.posx - b.posx;
    const float dy = a.posy - b.posy;
    const float dz = a.posz - b.posz;
    return dx * dx + dy * dy + dz * dz;
}

bool hasway(const kq_tpathfind *pathfind, int from, int to)
{
    const kq_tpathfindnode &n = pathfind->node[from];
    return n.way != nullptr && n.nbway == pathfind->nbnode && n.way[to].next >= 0 &&
           n.way[to].next < pathfind->nbnode;
}

// Follows the known way from node to k; a row or next that does not fit the
// nodes ends it, and so does a loop.
float waycost(const kq_tpathfind *pathfind, int node, int k)
{
    float cost = 0.0f;
    for (int guard = 0; guard < pathfind->nbnode && hasway(pathfind, node, k); guard++) {
        const kq_tpathfindway &cell = pathfind->node[node].way[k];
        cost += cell.distance;
        node = cell.next;
    }
    return cost;
}

// One walk from j towards k; true when it reached k or a node knowing a way there.
bool walk(kq_tpathfind *pathfind, int j, int k, std::vector<int> &visits, std::vector<kq_tpathfindway> &steps)
{
    const int n = pathfind->nbnode;
    const kq_tpathfindnode *nodes = pathfind->node;
    steps.clear();
    int current = j;
    for (int budget = 8 * n; budget > 0; budget--) {
        const kq_tpathfindnode &c = nodes[current];
        int best = -1;
        float bestradius = 0.0f;
        float bestnear = 0.0f;
        for (int l = 0; l < c.nblink; l++) {
            const int t = c.link[l].target;
            // Links read from a file may name no node.
            if (t < 0 || t >= n || t == j)
                continue;
            bool inwalk = false;
            for (const kq_tpathfindway &s : steps)
                inwalk = inwalk || s.next == t;
            if (inwalk)
                continue;
            const float nearer = distance2(nodes[t], nodes[k]);
            if (best < 0 || visits[t] < visits[best] || (visits[t] == visits[best] && nearer < bestnear)) {
                best = t;
                bestradius = c.link[l].radius;
                bestnear = nearer;
            }
        }
        if (best < 0) {
            steps.clear();
            current = j;
            continue;
        }
        steps.push_back({best, bestradius, kq_driver_sqrt(distance2(c, nodes[best]))});
        visits[best]++;
        if (best == k || hasway(pathfind, best, k))
            return true;
        current = best;
    }
    steps.clear();
    return false;
}

void buildoctree(kq_tpathfind *pathfind)
{
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int i = 0; i < pathfind->nbnode; i++) {
        const kq_tpathfindnode &n = pathfind->node[i];
        const float c[3] = {n.posx, n.posy, n.posz};
        for (int a = 0; a < 3; a++) {
            if (i == 0 || c[a] - n.radius < low[a])
                low[a] = c[a] - n.radius;
            if (i == 0 || c[a] + n.radius > high[a])
                high[a] = c[a] + n.radius;
        }
    }
    kq_toctree *octree = kq_octree_new((low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f,
                                       (low[2] + high[2]) * 0.5f, (high[0] - low[0]) * 0.5f,
                                       (high[1] - low[1]) * 0.5f, (high[2] - low[2]) * 0.5f, 1.0f,
                                       kq_pathfind_insertoctreecallback, pathfind);
    if (octree == nullptr)
        return;
    pathfind->octree = *octree;
    kq_mem_deallocdebug(octree, kq_pathfindway_source, __LINE__);
}

} // namespace

int kq_pathfind_buildway(kq_tpathfind *pathfind)
{
    if (pathfind == nullptr || pathfind->node == nullptr || pathfind->nbnode <= 0)
        return 0;
    kq_pathfind_deleteway(pathfind);
    kq_pathfind_update(pathfind);
    const int n = pathfind->nbnode;
    for (int i = 0; i < n; i++) {
        kq_tpathfindnode &node = pathfind->node[i];
        kq_array_createdebug(&node.nbway, reinterpret_cast<void **>(&node.way), sizeof(kq_tpathfindway), n,
                             kq_pathfindway_source, __LINE__);
        for (int c = 0; node.way != nullptr && c < n; c++)
            node.way[c] = {-1, 0.0f, 0.0f};
        if (node.way == nullptr)
            node.nbway = 0;
    }
    std::vector<int> visits(static_cast<size_t>(n));
    std::vector<kq_tpathfindway> steps, best;
    for (int j = 0; j < n; j++) {
        for (int k = 0; k < n; k++) {
            std::fill(visits.begin(), visits.end(), 0);
            if (j == k || hasway(pathfind, j, k) || pathfind->node[j].nbway != n)
                continue;
            best.clear();
            float bestcost = 0.0f;
            for (int attempt = 0; attempt < kq_pathfind_attempts; attempt++) {
                if (!walk(pathfind, j, k, visits, steps))
                    continue;
                float cost = waycost(pathfind, steps.back().next, k);
                for (const kq_tpathfindway &s : steps)
                    cost += s.distance;
                if (best.empty() || cost < bestcost) {
                    best = steps;
                    bestcost = cost;
                }
                for (int &v : visits)
                    v = kq_sys_getrandom() & 1;
            }
            if (best.empty())
                continue;
            pathfind->node[j].way[k] = best[0];
            for (size_t m = 0; m + 1 < best.size(); m++) {
                const int at = best[m].next;
                if (pathfind->node[at].nbway == n && !hasway(pathfind, at, k))
                    pathfind->node[at].way[k] = best[m + 1];
            }
        }
    }
    buildoctree(pathfind);
    pathfind->flags |= kq_pathfind_flagway;
    return 0;
}

void *kq_pathfind_insertoctreecallback(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez,
                                       float *radius, int32_t *index, void *user, int mode)
{
    auto *pathfind = static_cast<kq_tpathfind *>(user);
    if (radius == nullptr || sizex == nullptr || sizey == nullptr || sizez == nullptr || index == nullptr ||
        pathfind == nullptr || pathfind->node == nullptr)
        return nullptr;
    if (mode == kq_octree_callbackparamnode) {
        for (int i = *index < 0 ? 0 : *index; i < pathfind->nbnode; i++) {
            kq_tpathfindnode &n = pathfind->node[i];
            const float ex = absf(n.posx - posx) + n.radius;
            const float ey = absf(n.posy - posy) + n.radius;
            const float ez = absf(n.posz - posz) + n.radius;
            if (!(*sizex >= ex && *sizey >= ey && *sizez >= ez))
                continue;
            *sizex = ex;
            *sizey = ey;
            *sizez = ez;
            *index = i;
            *radius = kq_driver_sqrt(ex * ex + ey * ey + ez * ez);
            return &n;
        }
        return nullptr;
    }
    if (*index < 0 || *index >= pathfind->nbnode)
        return nullptr;
    kq_tpathfindnode &n = pathfind->node[*index];
    if (mode == kq_octree_callbackparamposition) {
        *sizex = n.posx;
        *sizey = n.posy;
        *sizez = n.posz;
        return &n;
    }
    if (mode == kq_octree_callbackparamsize) {
        *sizex = n.radius;
        *sizey = n.radius;
        *sizez = n.radius;
        *radius = n.radius;
        return &n;
    }
    return nullptr;
}
