// Pathfinding graphs: the nearest-node search on 10 000 nodes through the
// node octree against the scan in index order, and the way table built by
// greedy walks for 50, 100 and 200 nodes against a Floyd-Warshall next-hop
// table over the same links. "stretch" is the mean length of the built
// ways over the shortest ones (1.0: every way is a shortest one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_pathfind.h"

namespace {

constexpr char kq_bench_source[] = "kq_pathfind_bench";
constexpr float kq_bench_spacing = 10.0f;
constexpr int kq_bench_findnodes = 10000;
constexpr int kq_bench_queries = 4096;

// Nodes on a jittered grid of width columns, written straight into the
// array: insertnode's name search would make the setup quadratic.
kq_tpathfind *grid(int n, int width, float radius)
{
    kq_tpathfind *g = kq_pathfind_new();
    kq_array_createdebug(&g->nbnode, reinterpret_cast<void **>(&g->node), sizeof(kq_tpathfindnode), n,
                         kq_bench_source, __LINE__);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(-2.0f, 2.0f);
    for (int i = 0; i < g->nbnode; i++) {
        kq_tpathfindnode &node = g->node[i];
        std::snprintf(node.name, sizeof node.name, "node%d", i);
        node.id = 1;
        node.posx = static_cast<float>(i % width) * kq_bench_spacing + jitter(rng);
        node.posy = jitter(rng);
        node.posz = static_cast<float>(i / width) * kq_bench_spacing + jitter(rng);
        node.radius = radius;
    }
    kq_pathfind_update(g);
    return g;
}

// The engine's insert callback answers "the first node from an index on
// that fits the box" by a scan, which makes an octree over 10 000 nodes
// take seconds. The same answer, found block by block: a block of 16 nodes
// in index order is passed when no node of it can fit (its bounds, with a
// margin for rounding), the first node that fits is then handed to the
// engine's callback, which takes it at once.
constexpr int kq_bench_block = 16;
struct blocks {
    kq_tpathfind *g = nullptr;
    std::vector<float> maxlo[3], minhi[3];
};

void *fastinsert(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez, float *radius,
                 int32_t *index, void *user, int mode)
{
    auto *b = static_cast<blocks *>(user);
    if (mode != kq_octree_callbackparamnode || index == nullptr || sizex == nullptr)
        return kq_pathfind_insertoctreecallback(posx, posy, posz, sizex, sizey, sizez, radius, index, b->g, mode);
    const float c[3] = {posx, posy, posz}, h[3] = {*sizex, *sizey, *sizez};
    const float margin = 1e-3f * (1.0f + h[0] + h[1] + h[2]);
    for (int i = *index < 0 ? 0 : *index; i < b->g->nbnode;) {
        const int k = i / kq_bench_block;
        bool possible = true;
        for (int a = 0; a < 3; a++)
            possible = possible && b->maxlo[a][k] >= c[a] - h[a] - margin && b->minhi[a][k] <= c[a] + h[a] + margin;
        const int end = std::min(b->g->nbnode, (k + 1) * kq_bench_block);
        for (; possible && i < end; i++) {
            const kq_tpathfindnode &n = b->g->node[i];
            if (std::fabs(n.posx - posx) + n.radius <= h[0] && std::fabs(n.posy - posy) + n.radius <= h[1] &&
                std::fabs(n.posz - posz) + n.radius <= h[2]) {
                *index = i;
                return kq_pathfind_insertoctreecallback(posx, posy, posz, sizex, sizey, sizez, radius, index, b->g,
                                                        mode);
            }
        }
        i = end;
    }
    return nullptr;
}

// The node octree as the way build makes it, without the way.
void buildoctree(kq_tpathfind *g)
{
    blocks b;
    b.g = g;
    const int nbblock = (g->nbnode + kq_bench_block - 1) / kq_bench_block;
    for (int a = 0; a < 3; a++) {
        b.maxlo[a].assign(static_cast<size_t>(nbblock), -INFINITY);
        b.minhi[a].assign(static_cast<size_t>(nbblock), INFINITY);
    }
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int i = 0; i < g->nbnode; i++) {
        const kq_tpathfindnode &n = g->node[i];
        const float c[3] = {n.posx, n.posy, n.posz};
        for (int a = 0; a < 3; a++) {
            low[a] = i == 0 ? c[a] - n.radius : std::min(low[a], c[a] - n.radius);
            high[a] = i == 0 ? c[a] + n.radius : std::max(high[a], c[a] + n.radius);
            float &lo = b.maxlo[a][i / kq_bench_block], &hi = b.minhi[a][i / kq_bench_block];
            lo = std::max(lo, c[a] - n.radius);
            hi = std::min(hi, c[a] + n.radius);
        }
    }
    kq_toctree *o = kq_octree_new((low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f, (low[2] + high[2]) * 0.5f,
                                  (high[0] - low[0]) * 0.5f, (high[1] - low[1]) * 0.5f, (high[2] - low[2]) * 0.5f,
                                  1.0f, fastinsert, &b);
    if (o == nullptr)
        return;
    g->octree = *o;
    kq_mem_deallocdebug(o, kq_bench_source, __LINE__);
}

struct point {
    float x, y, z;
};

// Points over the grid's area, most of them between the node spheres.
std::vector<point> queries(int n, int width)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(0.0f, static_cast<float>(width) * kq_bench_spacing);
    std::uniform_real_distribution<float> z(0.0f, static_cast<float>(n / width) * kq_bench_spacing);
    std::uniform_real_distribution<float> y(-5.0f, 5.0f);
    std::vector<point> q(kq_bench_queries);
    for (point &p : q)
        p = {x(rng), y(rng), z(rng)};
    return q;
}

void findnode2d(benchmark::State &state, bool octree)
{
    constexpr int width = 100;
    kq_tpathfind *g = grid(kq_bench_findnodes, width, 3.0f);
    if (octree)
        buildoctree(g);
    if (octree && kq_octree_getnbnode(&g->octree) == 0)
        state.SkipWithError("no octree");
    const std::vector<point> q = queries(kq_bench_findnodes, width);
    size_t i = 0;
    double inside = 0;
    for (auto _ : state) {
        const point &p = q[i++ % q.size()];
        float radius = 0, distance = 0;
        const int found = kq_pathfind_findnode2d(g, nullptr, p.x, p.y, p.z, 0, &radius, &distance);
        benchmark::DoNotOptimize(found);
        inside += distance < radius ? 1 : 0;
    }
    state.counters["inside"] = benchmark::Counter(inside, benchmark::Counter::kAvgIterations);
    kq_pathfind_free(g);
}

void kq_bench_findnode2doctree(benchmark::State &state)
{
    findnode2d(state, true);
}
void kq_bench_findnode2dscan(benchmark::State &state)
{
    findnode2d(state, false);
}

// A grid of n nodes, 10 wide, each linked both ways to its right and lower
// neighbours.
kq_tpathfind *linkedgrid(int n)
{
    constexpr int width = 10;
    kq_tpathfind *g = grid(n, width, 1.0f);
    for (int i = 0; i < n; i++) {
        for (int j : {i % width + 1 < width ? i + 1 : -1, i + width < n ? i + width : -1}) {
            if (j < 0)
                continue;
            kq_pathfind_linknode(g, i, j, 2.0f);
            kq_pathfind_linknode(g, j, i, 2.0f);
        }
    }
    return g;
}

float steplength(const kq_tpathfindnode &a, const kq_tpathfindnode &b)
{
    const float dx = a.posx - b.posx, dy = a.posy - b.posy, dz = a.posz - b.posz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Shortest distances and the first step of a shortest way, over the links.
struct nexthop {
    std::vector<float> dist;
    std::vector<int> next;
};

void floydwarshall(const kq_tpathfind *g, nexthop &t)
{
    const int n = g->nbnode;
    const float inf = INFINITY;
    t.dist.assign(static_cast<size_t>(n) * n, inf);
    t.next.assign(static_cast<size_t>(n) * n, -1);
    for (int i = 0; i < n; i++) {
        const kq_tpathfindnode &a = g->node[i];
        for (int l = 0; l < a.nblink; l++) {
            const int j = a.link[l].target;
            t.dist[i * n + j] = steplength(a, g->node[j]);
            t.next[i * n + j] = j;
        }
    }
    for (int k = 0; k < n; k++)
        for (int i = 0; i < n; i++) {
            const float ik = t.dist[i * n + k];
            if (ik == inf)
                continue;
            for (int j = 0; j < n; j++)
                if (ik + t.dist[k * n + j] < t.dist[i * n + j]) {
                    t.dist[i * n + j] = ik + t.dist[k * n + j];
                    t.next[i * n + j] = t.next[i * n + k];
                }
        }
}

// Mean over the pairs of the built way's length over the shortest one.
double stretch(kq_tpathfind *g, const nexthop &t)
{
    const int n = g->nbnode;
    double sum = 0;
    int pairs = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            if (i == j)
                continue;
            float length = 0;
            int at = i;
            for (int steps = 0; at != j && steps < n; steps++) {
                int next = -1;
                float radius = 0, distance = 0;
                if (kq_pathfind_getnodeway(g, at, j, &next, &radius, &distance) != 0)
                    break;
                length += distance;
                at = next;
            }
            if (at != j)
                continue;
            sum += length / t.dist[i * n + j];
            pairs++;
        }
    return pairs > 0 ? sum / pairs : 0.0;
}

void kq_bench_buildway(benchmark::State &state)
{
    kq_tpathfind *g = linkedgrid(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kq_pathfind_buildway(g);
        benchmark::DoNotOptimize(g->node[0].way);
    }
    nexthop t;
    floydwarshall(g, t);
    state.counters["stretch"] = stretch(g, t);
    kq_pathfind_free(g);
}

void kq_bench_floydwarshall(benchmark::State &state)
{
    kq_tpathfind *g = linkedgrid(static_cast<int>(state.range(0)));
    nexthop t;
    for (auto _ : state) {
        floydwarshall(g, t);
        benchmark::DoNotOptimize(t.next.data());
    }
    kq_pathfind_free(g);
}

} // namespace

BENCHMARK(kq_bench_findnode2doctree);
BENCHMARK(kq_bench_findnode2dscan);
BENCHMARK(kq_bench_buildway)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_floydwarshall)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
