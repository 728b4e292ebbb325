// Pathfinding graphs: the nearest-node search on 10 000 nodes through the
// node octree against the scan in index order, and the way table built by
// greedy walks for 50 to 1 000 nodes against a Floyd-Warshall next-hop
// table over the same links. "stretch" is the mean length of the built
// ways over the shortest ones (1.0: every way is a shortest one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_pathfind.h"
#include "kq_sys.h"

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
        kq_pathfind_buildoctree(g);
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

// A 32-bit FNV-1a of every cell of the built table: the same table gives
// the same figure from one version of the build to the next.
double tablehash(const kq_tpathfind *g)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < g->nbnode; i++)
        for (int c = 0; c < g->node[i].nbway; c++) {
            unsigned char bytes[sizeof(kq_tpathfindway)];
            std::memcpy(bytes, &g->node[i].way[c], sizeof bytes);
            for (unsigned char b : bytes)
                h = (h ^ b) * 16777619u;
        }
    return static_cast<double>(h);
}

void kq_bench_buildway(benchmark::State &state)
{
    kq_tpathfind *g = linkedgrid(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kq_pathfind_buildway(g);
        benchmark::DoNotOptimize(g->node[0].way);
    }
    // The draws go on from build to build: one more from a set seed.
    kq_sys_setrandomseed(1);
    kq_pathfind_buildway(g);
    nexthop t;
    floydwarshall(g, t);
    state.counters["stretch"] = stretch(g, t);
    state.counters["table"] = tablehash(g);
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
