// The octree over random boxes: the build for 10k and 100k boxes, and
// sphere queries through the tree against a brute-force pass over the same
// boxes, both counting their callback calls.
//
// The boxes are numbered along a Morton curve and the insert callback finds
// "the first fitting box from an id on" through a tree of bounds over the
// id order: a plain scan would make the callback, not the octree, quadratic
// (the build asks once per box and child whether that box fits).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kq_driver.h"
#include "kq_octree.h"
#include "kq_sys.h"

namespace {

// Random boxes are sorted along a space-filling curve and handed to the octree through a callback
// that picks boxes by id. A build repeatedly asks that callback for the next box that fits a cell,
// and the bounds tree answers without scanning all of them. Queries then run one sphere test
// either through the finished tree or over each box in turn. Ids are positions in the sorted
// arrays, so these must not change once the bounds are built.
constexpr float kq_bench_world = 1000.0f;
constexpr int kq_bench_leaf = 8; // boxes per leaf of the bounds tree

// Corners are stored per axis and indexed by box id. After filling them, buildbounds must run
// before insert is used, since the search reads its arrays.
struct Boxes {
    std::vector<float> lo[3];
    std::vector<float> hi[3];
    // Bounds tree over the id order: per node the largest lower and the
    // smallest upper corner, so that a node where no box can fit is passed.
    int leaves = 0;
    std::vector<float> maxlo[3];
    std::vector<float> minhi[3];
    long calls = 0;

    int size() const { return static_cast<int>(lo[0].size()); }

    // Computes the half sizes of the smallest box around centre c that holds box i, and accepts
    // when none exceeds s. A box from 10 to 14 seen from centre 8 needs 6, so it fits a half size
    // of 10. On failure e may be partly written.
    bool fits(int i, const float c[3], float *const s[3], float e[3]) const
    {
        for (int a = 0; a < 3; a++) {
            e[a] = std::fmax(hi[a][i] - c[a], c[a] - lo[a][i]);
            if (!(e[a] <= *s[a]))
                return false;
        }
        return true;
    }
    void buildbounds()
    {
        leaves = 1;
        // Rounds up to a power of two so that the tree is complete: 10000 boxes need 1250 leaves
        // and get 2048. Node 1 is the root, node n has children 2n and 2n + 1, and leaves start at
        // index leaves.
        while (leaves * kq_bench_leaf < size())
            leaves *= 2;
        for (int a = 0; a < 3; a++) {
            // Infinities are neutral for the maximum and minimum, so leaves without boxes do not
            // affect their parents and are themselves passed over in a search.
            maxlo[a].assign(static_cast<size_t>(2 * leaves), -INFINITY);
            minhi[a].assign(static_cast<size_t>(2 * leaves), INFINITY);
            for (int i = 0; i < size(); i++) {
                int n = leaves + i / kq_bench_leaf;
                maxlo[a][n] = std::fmax(maxlo[a][n], lo[a][i]);
                minhi[a][n] = std::fmin(minhi[a][n], hi[a][i]);
            }
            // Runs downwards so that both children are final before their parent is computed.
            for (int n = leaves - 1; n >= 1; n--) {
                maxlo[a][n] = std::fmax(maxlo[a][2 * n], maxlo[a][2 * n + 1]);
                minhi[a][n] = std::fmin(minhi[a][2 * n], minhi[a][2 * n + 1]);
            }
        }
    }
    // The first box from id on inside the box (c, s); -1 when none.
    int first(int node, int from, int span, int id, const float c[3], float *const s[3], float e[3]) const
    {
        // Skips ranges that end before the wanted id or start past the last box.
        if (from + span <= id || from >= size())
            return -1;
        // A fitting box needs its lower corner at or above c - s and its upper corner at or below
        // c + s. If even the best corner in the node fails on one axis, no box below can fit;
        // passing proves nothing yet, so leaves still test each box.
        for (int a = 0; a < 3; a++)
            if (maxlo[a][node] < c[a] - *s[a] || minhi[a][node] > c[a] + *s[a])
                return -1;
        if (node >= leaves) {
            for (int i = std::max(from, id); i < std::min(from + span, size()); i++)
                if (fits(i, c, s, e))
                    return i;
            return -1;
        }
        // The lower half goes first, which makes the result the smallest fitting id.
        int r = first(2 * node, from, span / 2, id, c, s, e);
        return r >= 0 ? r : first(2 * node + 1, from + span / 2, span / 2, id, c, s, e);
    }

    static void *insert(float x, float y, float z, float *sx, float *sy, float *sz, float *radius, int32_t *index,
                        void *user, int mode)
    {
        Boxes &b = *static_cast<Boxes *>(user);
        b.calls++;
        if (radius == nullptr)
            return nullptr;
        const float c[3] = {x, y, z};
        float *const s[3] = {sx, sy, sz};
        // The node mode searches from the given id on and returns non-null when a box was found,
        // with its id, the tightened half sizes and the radius written back. The other modes only
        // write out a box's position or half sizes.
        if (mode == kq_octree_callbackparamnode) {
            float e[3];
            // The given id is tried directly first, which saves the descent when that box fits. A
            // negative id starts the search at 0.
            int i = *index >= 0 && *index < b.size() && b.fits(*index, c, s, e)
                        ? *index
                        : b.first(1, 0, b.leaves * kq_bench_leaf, *index < 0 ? 0 : *index, c, s, e);
            if (i < 0)
                return nullptr;
            *index = i;
            // Written only after the search, because s points at the caller's sizes, which are the
            // limits the fit was tested against.
            for (int a = 0; a < 3; a++)
                *s[a] = e[a];
            *radius = kq_driver_sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            return &b;
        }
        const int i = *index;
        // For a box from 10 to 14 the position is 12 and the half size 2.
        for (int a = 0; a < 3; a++)
            *s[a] = mode == kq_octree_callbackparamposition ? (b.lo[a][i] + b.hi[a][i]) / 2
                                                             : (b.hi[a][i] - b.lo[a][i]) / 2;
        if (mode == kq_octree_callbackparamsize)
            *radius = kq_driver_sqrt(*sx * *sx + *sy * *sy + *sz * *sz);
        return nullptr;
    }
};

// Moves the low 21 bits apart so that two zero bits follow each one: 5, binary 101, becomes 65,
// binary 1000001. Three such values shifted by 0, 1 and 2 interleave without overlap.
uint64_t spread(uint32_t v)
{
    uint64_t x = v & 0x1fffff;
    x = (x | x << 32) & 0x1f00000000ffffull;
    x = (x | x << 16) & 0x1f0000ff0000ffull;
    x = (x | x << 8) & 0x100f00f00f00f00full;
    x = (x | x << 4) & 0x10c30c30c30c30c3ull;
    x = (x | x << 2) & 0x1249249249249249ull;
    return x;
}

Boxes makeboxes(int n)
{
    std::mt19937 rng(1234);
    // Centres keep 20 from the border and half sizes stay at 10 or less, so each box lies wholly
    // inside the world.
    std::uniform_real_distribution<float> pos(-kq_bench_world + 20, kq_bench_world - 20);
    std::uniform_real_distribution<float> ext(0.5f, 10.0f);
    struct Raw {
        uint64_t key;
        float c[3], e[3];
    };
    std::vector<Raw> raw(static_cast<size_t>(n));
    for (Raw &r : raw) {
        for (int a = 0; a < 3; a++) {
            r.c[a] = pos(rng);
            r.e[a] = ext(rng);
        }
        r.key = 0;
        // Shifting by the world size makes the coordinates positive. The largest, 1980 * 512 =
        // 1013760, stays below 2^21, the range spread can take.
        for (int a = 0; a < 3; a++)
            r.key |= spread(static_cast<uint32_t>((r.c[a] + kq_bench_world) * 512)) << a;
    }
    // Neighbouring ids are now mostly near each other in space, which keeps the bounds of a node
    // tight.
    std::sort(raw.begin(), raw.end(), [](const Raw &x, const Raw &y) { return x.key < y.key; });
    Boxes b;
    for (const Raw &r : raw)
        for (int a = 0; a < 3; a++) {
            b.lo[a].push_back(r.c[a] - r.e[a]);
            b.hi[a].push_back(r.c[a] + r.e[a]);
        }
    b.buildbounds();
    return b;
}

kq_toctree *build(Boxes &b)
{
    return kq_octree_new(0, 0, 0, kq_bench_world, kq_bench_world, kq_bench_world, 1.0f, Boxes::insert, &b);
}

void BM_OctreeBuild(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    Boxes b = makeboxes(static_cast<int>(state.range(0)));
    int nodes = 0;
    int cells = 0;
    for (auto _ : state) {
        // Reset per build, so the callback counter shows one build, not the sum over iterations.
        b.calls = 0;
        kq_toctree *t = build(b);
        nodes = kq_octree_getnbnode(t);
        cells = 0;
        for (int i = 0; i < nodes; i++)
            cells += kq_octree_nodegetnbinclude(t, i);
        kq_octree_free(t);
    }
    state.counters["nodes"] = nodes;
    // Above one per box where siblings tied and both kept the box.
    state.counters["cells/box"] = static_cast<double>(cells) / static_cast<double>(state.range(0));
    state.counters["callbacks"] = static_cast<double>(b.calls);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- sphere queries ----

struct Query {
    float c[3];
    float r;
    const Boxes *b;
    long calls = 0;
    long hits = 0;
};

// Adds up the squared distance from the centre to the nearest point of the box; an axis where the
// centre lies within contributes 0. Gaps of 3 and 4 give 25, which just touches at radius 5.
bool touches(const float c[3], float r, const float lo[3], const float hi[3])
{
    float d = 0;
    for (int a = 0; a < 3; a++) {
        float v = std::fmax(std::fmax(lo[a] - c[a], c[a] - hi[a]), 0.0f);
        d += v * v;
    }
    return d <= r * r;
}

int32_t spheretest(float x, float y, float z, float sx, float sy, float sz, float, void *item, void *user)
{
    Query &q = *static_cast<Query *>(user);
    q.calls++;
    // Without an item the box given by the arguments is tested, and -1 reports a miss. With an
    // item the arguments are ignored and the stored corners are used.
    if (item == nullptr) {
        const float lo[3] = {x - sx, y - sy, z - sz};
        const float hi[3] = {x + sx, y + sy, z + sz};
        return touches(q.c, q.r, lo, hi) ? 0 : -1;
    }
    const int i = static_cast<int>(reinterpret_cast<intptr_t>(item)) - 1;
    const float lo[3] = {q.b->lo[0][i], q.b->lo[1][i], q.b->lo[2][i]};
    const float hi[3] = {q.b->hi[0][i], q.b->hi[1][i], q.b->hi[2][i]};
    if (touches(q.c, q.r, lo, hi))
        q.hits++;
    return 0;
}

// The offset of 1 keeps id 0 from becoming a null pointer, which spheretest takes to mean that
// there is no item; spheretest subtracts it again.
void *itemof(int32_t id, void *)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(id) + 1);
}

std::vector<Query> makequeries(const Boxes &b, int n)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-kq_bench_world, kq_bench_world);
    std::uniform_real_distribution<float> rad(5, 50);
    std::vector<Query> q(static_cast<size_t>(n));
    for (Query &e : q) {
        for (float &v : e.c)
            v = pos(rng);
        e.r = rad(rng);
        // Queries keep the address of the boxes, so these must outlive them and stay in place.
        e.b = &b;
    }
    return q;
}

constexpr int kq_bench_nbquery = 1000;

void BM_OctreeSphereQuery(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    Boxes b = makeboxes(static_cast<int>(state.range(0)));
    kq_toctree *t = build(b);
    // Needed before the first query, because spheretest decodes the pointers made by itemof.
    kq_octree_updatepointer(t, itemof, nullptr);
    std::vector<Query> q = makequeries(b, kq_bench_nbquery);
    long calls = 0;
    long hits = 0;
    for (auto _ : state) {
        calls = hits = 0;
        for (Query &e : q) {
            e.calls = e.hits = 0;
            kq_octree_test(t, spheretest, &e);
            calls += e.calls;
            hits += e.hits;
        }
    }
    state.counters["callbacks/query"] = static_cast<double>(calls) / kq_bench_nbquery;
    state.counters["hits/query"] = static_cast<double>(hits) / kq_bench_nbquery;
    state.SetItemsProcessed(state.iterations() * kq_bench_nbquery);
    kq_octree_free(t);
}

void BM_BruteForceSphereQuery(benchmark::State &state)
{
    Boxes b = makeboxes(static_cast<int>(state.range(0)));
    std::vector<Query> q = makequeries(b, kq_bench_nbquery);
    long calls = 0;
    long hits = 0;
    for (auto _ : state) {
        calls = hits = 0;
        for (Query &e : q) {
            e.calls = e.hits = 0;
            // Each box is tested for each query, so the callback count per query equals the number
            // of boxes.
            for (int i = 0; i < b.size(); i++)
                spheretest(0, 0, 0, 0, 0, 0, 0, reinterpret_cast<void *>(static_cast<intptr_t>(i) + 1), &e);
            calls += e.calls;
            hits += e.hits;
        }
    }
    state.counters["callbacks/query"] = static_cast<double>(calls) / kq_bench_nbquery;
    state.counters["hits/query"] = static_cast<double>(hits) / kq_bench_nbquery;
    state.SetItemsProcessed(state.iterations() * kq_bench_nbquery);
}

} // namespace

BENCHMARK(BM_OctreeBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeSphereQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceSphereQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
