// Pathfinding graphs: the way table built by greedy walks and the node octree.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "kq_array.h"
#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_pathfind.h"
#include "kq_sys.h"

namespace {

constexpr char kq_pathfindway_source[] = "kq_pathfindway";
constexpr int kq_pathfind_attempts = 16;
constexpr int kq_pathfind_laidout = 64;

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

// The generator's draws as the build reads them: after every complete walk
// each visit count becomes one bit of a draw, N draws a walk. From any seed
// the generator falls into a cycle of some ten thousand states, so where its
// tail and cycle are short the draws are laid out once and a walk reads the
// bits it needs by index; the generator is left where the draws one by one
// would have left it. A longer orbit draws one by one.
class draws {
public:
    draws(int n, bool laidout) : n(n)
    {
        if (laidout)
            layout();
    }
    bool laidout() const { return !value.empty(); }
    // Index in value of the first of the next n draws.
    int64_t take()
    {
        const int64_t at = normal(count + 1);
        count += n;
        return at;
    }
    const uint8_t *bits() const { return bit.data(); }
    void finish() const
    {
        if (laidout())
            kq_sys_setrandomseed(static_cast<int>(value[static_cast<size_t>(normal(count))]));
    }

private:
    static constexpr int64_t limit = int64_t{1} << 21;
    static uint32_t step(uint32_t s)
    {
        kq_sys_setrandomseed(static_cast<int>(s));
        return static_cast<uint32_t>(kq_sys_getrandom());
    }
    // The states' tail mu and cycle length lam, by Brent's search.
    void layout()
    {
        const uint32_t start = static_cast<uint32_t>(kq_sys_getrandomseed());
        int64_t power = 1, length = 1;
        uint32_t slow = start, fast = step(start);
        while (slow != fast) {
            if (power == length) {
                if (power > limit) {
                    kq_sys_setrandomseed(static_cast<int>(start));
                    return;
                }
                slow = fast;
                power *= 2;
                length = 0;
            }
            fast = step(fast);
            length++;
        }
        slow = fast = start;
        for (int64_t i = 0; i < length; i++)
            fast = step(fast);
        int64_t tail = 0;
        for (; slow != fast && tail <= limit; tail++) {
            slow = step(slow);
            fast = step(fast);
        }
        if (tail > limit) {
            kq_sys_setrandomseed(static_cast<int>(start));
            return;
        }
        mu = tail;
        lam = length;
        value.resize(static_cast<size_t>(mu + lam + n + 1));
        value[0] = start;
        for (size_t i = 1; i < value.size(); i++)
            value[i] = step(value[i - 1]);
        bit.resize(value.size());
        for (size_t i = 0; i < value.size(); i++)
            bit[i] = static_cast<uint8_t>(value[i] & 1);
        kq_sys_setrandomseed(static_cast<int>(start));
    }
    // Index of the state after m steps.
    int64_t normal(int64_t m) const { return m < mu + lam ? m : mu + (m - mu) % lam; }

    int n;
    int64_t mu = 0, lam = 1, count = 0;
    std::vector<uint32_t> value;
    std::vector<uint8_t> bit;
};

// The nodes' centres and links, packed for the walks: links naming no node
// (read from a file) are left out, and each link's length is taken once.
struct graph {
    explicit graph(const kq_tpathfind *pathfind)
    {
        const int n = pathfind->nbnode;
        centre.resize(static_cast<size_t>(n));
        first.resize(static_cast<size_t>(n) + 1);
        for (int i = 0; i < n; i++) {
            const kq_tpathfindnode &c = pathfind->node[i];
            centre[static_cast<size_t>(i)] = {c.posx, c.posy, c.posz};
            finite = finite && std::isfinite(c.posx) && std::isfinite(c.posy) && std::isfinite(c.posz);
            first[static_cast<size_t>(i)] = static_cast<int>(link.size());
            for (int l = 0; l < c.nblink; l++) {
                const int t = c.link[l].target;
                if (t >= 0 && t < n)
                    link.push_back({t, c.link[l].radius, kq_driver_sqrt(distance2(c, pathfind->node[t]))});
            }
        }
        first[static_cast<size_t>(n)] = static_cast<int>(link.size());
    }
    float near(int a, int b) const
    {
        const point &p = centre[static_cast<size_t>(a)], &q = centre[static_cast<size_t>(b)];
        const float dx = p.x - q.x;
        const float dy = p.y - q.y;
        const float dz = p.z - q.z;
        return dx * dx + dy * dy + dz * dz;
    }
    struct point {
        float x, y, z;
    };
    std::vector<point> centre;
    std::vector<int> first;
    std::vector<kq_tpathfindway> link; // target, radius, length
    bool finite = true;                // every centre a finite number
};

// The ways known so far, beside the graph's rows. A walk near its source
// asks whether nearby nodes know a way to the destination, which reads the
// rows of those nodes (known, a bit a way, by source, small enough to stay
// in the cache). Each step's length is its link's, taken again from the
// centres. A known way never changes during the build, so each is summed
// once (summed, by source), and only where two walks' estimates do not
// tell them apart. Without room for these the graph's rows serve alone.
class ways {
public:
    ways(kq_tpathfind *pathfind, const graph &g)
        : pathfind(pathfind), g(g), n(pathfind->nbnode), words((static_cast<size_t>(n) + 63) / 64)
    {
        const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
        summed.reset(new (std::nothrow) float[cells]);
        known.reset(new (std::nothrow) uint64_t[static_cast<size_t>(n) * words]);
        if (summed == nullptr || known == nullptr) {
            summed.reset();
            known.reset();
            return;
        }
        std::fill(summed.get(), summed.get() + cells, -1.0f);
        std::fill(known.get(), known.get() + static_cast<size_t>(n) * words, uint64_t{0});
        // Without room for the estimates every walk is summed in full.
        reach.reset(new (std::nothrow) estimated[cells]);
    }
    bool hasrow(int node) const
    {
        const kq_tpathfindnode &r = pathfind->node[node];
        return r.way != nullptr && r.nbway == n;
    }
    bool has(int from, int to) const
    {
        if (known != nullptr)
            return bit(from, to);
        const kq_tpathfindnode &r = pathfind->node[from];
        return hasrow(from) && r.way[to].next >= 0 && r.way[to].next < n;
    }
    void set(int from, int to, const kq_tpathfindway &cell)
    {
        pathfind->node[from].way[to] = cell;
        if (known != nullptr)
            known[static_cast<size_t>(from) * words + static_cast<size_t>(to) / 64] |= uint64_t{1} << (to % 64);
    }
    // The length of the known way from node to k, summed from node on; a
    // loop ends it.
    float cost(int node, int k)
    {
        if (known == nullptr) {
            float sum = 0.0f;
            for (int guard = 0; guard < n && has(node, k); guard++) {
                sum += pathfind->node[node].way[k].distance;
                node = pathfind->node[node].way[k].next;
            }
            return sum;
        }
        if (!bit(node, k))
            return 0.0f;
        float &first = summed[at(node, k)];
        if (first >= 0.0f)
            return first;
        float sum = 0.0f;
        for (int from = node, guard = 0; guard < n && bit(from, k); guard++) {
            const int next = pathfind->node[from].way[k].next;
            sum += kq_driver_sqrt(g.near(from, next));
            from = next;
        }
        first = sum;
        return sum;
    }
    // A pair's chosen walk: its source, and every node on it that knew no
    // way there yet, take their next step from it. Each way it sets gets
    // its length, added from the walk's end back, and its step count.
    void keep(int j, int k, const std::vector<kq_tpathfindway> &walk)
    {
        set(j, k, walk[0]);
        for (size_t m = 0; m + 1 < walk.size(); m++) {
            const int node = walk[m].next;
            if (hasrow(node) && !has(node, k))
                set(node, k, walk[m + 1]);
        }
        if (reach == nullptr)
            return;
        for (size_t m = walk.size(); m-- > 0;) {
            const int from = m == 0 ? j : walk[m - 1].next;
            const int to = walk[m].next;
            if (!bit(from, k) || pathfind->node[from].way[k].next != to)
                continue;
            const estimated after = bit(to, k) ? reach[at(to, k)] : estimated{0.0f, 0};
            reach[at(from, k)] = {walk[m].distance + after.length, after.hops + 1};
        }
    }
    // The walk's cost as the build sums it in single precision (the known
    // way from its end, then its steps), estimated from the other end, and
    // a bound on their difference: a sum of count lengths, none negative,
    // rounds by at most (count - 1) units of 2^-24 of the whole either way,
    // here taken twice over. Infinite where no estimate is kept.
    void estimate(int k, const std::vector<kq_tpathfindway> &walk, double &length, double &bound) const
    {
        length = 0.0;
        bound = INFINITY;
        if (reach == nullptr)
            return;
        const int end = walk.back().next;
        int64_t count = static_cast<int64_t>(walk.size());
        if (bit(end, k)) {
            const estimated &e = reach[at(end, k)];
            if (e.hops >= n)
                return; // the sum stops at its guard
            length = static_cast<double>(e.length);
            count += e.hops;
        }
        for (const kq_tpathfindway &s : walk)
            length += static_cast<double>(s.distance);
        if (count < (int64_t{1} << 20))
            bound = length * static_cast<double>(count + 2) * 0x1p-22;
    }
    // The cost in single precision, added in the build's order.
    float exact(int k, const std::vector<kq_tpathfindway> &walk)
    {
        float sum = cost(walk.back().next, k);
        for (const kq_tpathfindway &s : walk)
            sum += s.distance;
        return sum;
    }

private:
    bool bit(int from, int to) const
    {
        return (known[static_cast<size_t>(from) * words + static_cast<size_t>(to) / 64] >> (to % 64) & 1) != 0;
    }
    size_t at(int row, int cell) const { return static_cast<size_t>(row) * static_cast<size_t>(n) + static_cast<size_t>(cell); }

    kq_tpathfind *pathfind;
    const graph &g;
    int n;
    size_t words; // of a row of known ways
    std::unique_ptr<float[]> summed;
    std::unique_ptr<uint64_t[]> known; // a bit a way, by source
    // A known way's length added from its end, and its step count, by source.
    struct estimated {
        float length;
        int32_t hops;
    };
    std::unique_ptr<estimated[]> reach;
};

// The walks of one pair at a time. Each node keeps in one record its visit
// count (added over a base of zeros or of drawn bits, and marked by a stamp
// so that a reset costs nothing), whether the walk being made holds it, and
// its squared distance to the destination, taken once a pair.
class walker {
public:
    walker(const graph &g, const ways &known, int n)
        : g(g), known(known), zero(static_cast<size_t>(n)), bits(static_cast<size_t>(n)),
          node(static_cast<size_t>(n)), base(zero.data()), budget(8 * n)
    {
    }
    void begin(int source, int destination)
    {
        j = source;
        k = destination;
        base = zero.data();
        next(visitnow, &mark::visitstamp);
        next(pairnow, &mark::nearstamp);
    }
    void redraw(draws &d)
    {
        if (d.laidout()) {
            base = d.bits() + d.take();
        } else {
            for (uint8_t &b : bits)
                b = static_cast<uint8_t>(kq_sys_getrandom() & 1);
            base = bits.data();
        }
        next(visitnow, &mark::visitstamp);
    }
    // One walk from j towards k; true when it reached k or a node knowing a
    // way there.
    bool walk(std::vector<kq_tpathfindway> &steps) { return g.finite ? walk<true>(steps) : walk<false>(steps); }

private:
    // Keyed: with every centre a finite number no distance is NaN, so the
    // count and the distance's bits make one key ordered as the two
    // comparisons are, and the choice costs no branch.
    template <bool keyed> bool walk(std::vector<kq_tpathfindway> &steps)
    {
        steps.clear();
        next(walknow, &mark::walkstamp);
        int current = j;
        for (int left = budget; left > 0; left--) {
            const kq_tpathfindway *link = g.link.data() + g.first[static_cast<size_t>(current)];
            const kq_tpathfindway *end = g.link.data() + g.first[static_cast<size_t>(current) + 1];
            const kq_tpathfindway *best = nullptr;
            uint64_t bestkey = UINT64_MAX;
            int bestvisits = INT_MAX; // above every count: the first target qualifies
            float bestnear = 0.0f;
            for (; link < end; link++) {
                const int t = link->next;
                mark &m = node[static_cast<size_t>(t)];
                const int v = base[t] + (m.visitstamp == visitnow ? m.count : 0);
                if (m.nearstamp != pairnow) {
                    m.near = g.near(t, k);
                    m.nearstamp = pairnow;
                }
                const bool open = t != j && m.walkstamp != walknow;
                if constexpr (keyed) {
                    const uint64_t key = open ? (static_cast<uint64_t>(v) << 32) | std::bit_cast<uint32_t>(m.near)
                                              : UINT64_MAX;
                    const bool take = key < bestkey;
                    best = take ? link : best;
                    bestkey = take ? key : bestkey;
                } else {
                    const bool take = open && (v < bestvisits || (v == bestvisits && m.near < bestnear));
                    best = take ? link : best;
                    bestvisits = take ? v : bestvisits;
                    bestnear = take ? m.near : bestnear;
                }
            }
            if (best == nullptr) {
                steps.clear();
                next(walknow, &mark::walkstamp);
                current = j;
                continue;
            }
            steps.push_back(*best);
            mark &m = node[static_cast<size_t>(best->next)];
            m.walkstamp = walknow;
            m.count = m.visitstamp == visitnow ? m.count + 1 : 1;
            m.visitstamp = visitnow;
            if (best->next == k || known.has(best->next, k))
                return true;
            current = best->next;
        }
        steps.clear();
        return false;
    }

    struct mark {
        uint32_t visitstamp = 0;
        int32_t count = 0;
        uint32_t walkstamp = 0;
        uint32_t nearstamp = 0;
        float near = 0.0f;
    };
    // A new stamp; when the stamps wrap, every record's old one goes.
    void next(uint32_t &now, uint32_t mark::*stamp)
    {
        if (++now == 0) {
            for (mark &m : node)
                m.*stamp = 0;
            now = 1;
        }
    }

    const graph &g;
    const ways &known;
    std::vector<uint8_t> zero, bits;
    std::vector<mark> node;
    const uint8_t *base;
    int budget;
    int j = 0, k = 0;
    uint32_t visitnow = 0, walknow = 0, pairnow = 0;
};

// The octree asks for the first node from an index on that fits a box; a
// scan from that index makes the build quadratic. Blocks of 16 nodes in
// index order keep bounds that every fitting node lies within (with a margin
// for rounding), so a block that cannot hold one is passed at once; a node
// that fits is handed to the graph's own callback, which takes it.
constexpr int kq_pathfind_block = 16;
struct blocks {
    kq_tpathfind *pathfind = nullptr;
    std::vector<float> maxlow[3], minhigh[3]; // over a block: max of centre - radius, min of centre + radius
};

void *blockinsert(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez, float *radius,
                  int32_t *index, void *user, int mode)
{
    auto *b = static_cast<blocks *>(user);
    kq_tpathfind *pathfind = b->pathfind;
    if (mode != kq_octree_callbackparamnode || radius == nullptr || sizex == nullptr || sizey == nullptr ||
        sizez == nullptr || index == nullptr)
        return kq_pathfind_insertoctreecallback(posx, posy, posz, sizex, sizey, sizez, radius, index, pathfind, mode);
    const float c[3] = {posx, posy, posz}, h[3] = {*sizex, *sizey, *sizez};
    const float margin = 1e-3f * (1.0f + absf(h[0]) + absf(h[1]) + absf(h[2]));
    for (int i = *index < 0 ? 0 : *index; i < pathfind->nbnode;) {
        const size_t k = static_cast<size_t>(i / kq_pathfind_block);
        bool possible = true;
        for (int a = 0; a < 3; a++)
            possible = possible && !(b->maxlow[a][k] < c[a] - h[a] - margin) && !(b->minhigh[a][k] > c[a] + h[a] + margin);
        const int end = std::min(pathfind->nbnode, (i / kq_pathfind_block + 1) * kq_pathfind_block);
        for (; possible && i < end; i++) {
            const kq_tpathfindnode &n = pathfind->node[i];
            if (h[0] >= absf(n.posx - posx) + n.radius && h[1] >= absf(n.posy - posy) + n.radius &&
                h[2] >= absf(n.posz - posz) + n.radius) {
                *index = i;
                return kq_pathfind_insertoctreecallback(posx, posy, posz, sizex, sizey, sizez, radius, index,
                                                        pathfind, mode);
            }
        }
        i = end;
    }
    return nullptr;
}

// The same steps cost the same: the later walk does not replace the kept one.
bool samewalk(const std::vector<kq_tpathfindway> &a, const std::vector<kq_tpathfindway> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].next != b[i].next || std::bit_cast<uint32_t>(a[i].distance) != std::bit_cast<uint32_t>(b[i].distance))
            return false;
    return true;
}

} // namespace

void kq_pathfind_buildoctree(kq_tpathfind *pathfind)
{
    if (pathfind == nullptr || pathfind->node == nullptr || pathfind->nbnode <= 0)
        return;
    blocks b;
    b.pathfind = pathfind;
    const size_t nbblock = static_cast<size_t>((pathfind->nbnode + kq_pathfind_block - 1) / kq_pathfind_block);
    for (int a = 0; a < 3; a++) {
        b.maxlow[a].assign(nbblock, -INFINITY);
        b.minhigh[a].assign(nbblock, INFINITY);
    }
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int i = 0; i < pathfind->nbnode; i++) {
        const kq_tpathfindnode &n = pathfind->node[i];
        const float c[3] = {n.posx, n.posy, n.posz};
        for (int a = 0; a < 3; a++) {
            if (i == 0 || c[a] - n.radius < low[a])
                low[a] = c[a] - n.radius;
            if (i == 0 || c[a] + n.radius > high[a])
                high[a] = c[a] + n.radius;
            float &lo = b.maxlow[a][static_cast<size_t>(i / kq_pathfind_block)];
            float &hi = b.minhigh[a][static_cast<size_t>(i / kq_pathfind_block)];
            // A node that is not a number never fits; it leaves the bounds alone.
            if (c[a] - n.radius > lo)
                lo = c[a] - n.radius;
            if (c[a] + n.radius < hi)
                hi = c[a] + n.radius;
        }
    }
    kq_toctree *octree = kq_octree_new((low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f,
                                       (low[2] + high[2]) * 0.5f, (high[0] - low[0]) * 0.5f,
                                       (high[1] - low[1]) * 0.5f, (high[2] - low[2]) * 0.5f, 1.0f, blockinsert, &b);
    if (octree == nullptr)
        return;
    pathfind->octree = *octree;
    kq_mem_deallocdebug(octree, kq_pathfindway_source, __LINE__);
}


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
    // Small graphs draw little; laying the draws out would cost more.
    draws draws(n, n >= kq_pathfind_laidout);
    const graph g(pathfind);
    ways known(pathfind, g);
    walker walker(g, known, n);
    std::vector<kq_tpathfindway> steps, best;
    for (int j = 0; j < n; j++) {
        for (int k = 0; k < n; k++) {
            if (j == k || !known.hasrow(j) || known.has(j, k))
                continue;
            walker.begin(j, k);
            best.clear();
            // The best walk's cost, summed only when an estimate cannot
            // tell two walks apart.
            float bestcost = 0.0f;
            bool bestsummed = false;
            double bestlength = 0.0, bestbound = 0.0;
            for (int attempt = 0; attempt < kq_pathfind_attempts; attempt++) {
                if (!walker.walk(steps))
                    continue;
                walker.redraw(draws);
                if (!best.empty() && samewalk(steps, best))
                    continue;
                double length = 0.0, bound = 0.0;
                known.estimate(k, steps, length, bound);
                bool better = best.empty();
                bool summed = false;
                float cost = 0.0f;
                if (better) {
                } else if (length + bound < bestlength - bestbound) {
                    better = true;
                } else if (!(length - bound >= bestlength + bestbound)) {
                    if (!bestsummed)
                        bestcost = known.exact(k, best);
                    bestsummed = true;
                    cost = known.exact(k, steps);
                    summed = true;
                    better = cost < bestcost;
                }
                if (better) {
                    best.swap(steps);
                    bestlength = length;
                    bestbound = bound;
                    bestcost = cost;
                    bestsummed = summed;
                }
            }
            if (!best.empty())
                known.keep(j, k, best);
        }
    }
    draws.finish();
    kq_pathfind_buildoctree(pathfind);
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
