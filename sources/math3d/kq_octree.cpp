// The loose octree. The build works on vectors of its own and hands the
// finished nodes to caller-owned arrays, so that appending an item costs no
// reallocation of the whole array; the order of every callback call is the
// order the build steps give.
#include "kq_octree.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_version.h"

namespace {

constexpr char kq_octree_source[] = "kq_octree";

constexpr char kq_octree_imprecision[] = "kq_octree_new() error: Float imprecision detected!";
constexpr char kq_octree_redondancies[] = "Internal error, octree redondancies error!";
constexpr char kq_octree_notfound[] = "kq_octree_loadchunck() error: [OTRE] not found!";
constexpr char kq_octree_newer[] = "kq_octree_loadchunck() warning: newer version found.";
constexpr char kq_octree_damaged[] = "kq_octree_loadchunck() error: damaged node data!";

constexpr float kq_octree_grow = 0.5f;  // added to every half size
constexpr float kq_octree_giveback = 0.5f; // a child this close to its parent's size is no child

constexpr int kq_octree_nodesize = static_cast<int>(sizeof(kq_toctreenode));
constexpr int kq_octree_childsize = static_cast<int>(sizeof(kq_toctreechild));
constexpr int kq_octree_itemsize = static_cast<int>(sizeof(kq_toctreeitem));

// Stored node data: level, centre, three half sizes, radius, two counts;
// the oldest layout keeps one half size.
constexpr int kq_octree_storednode = 10 * 4;
constexpr int kq_octree_storednodeold = 8 * 4;
constexpr int kq_octree_storedindex = 4;

float length3(float x, float y, float z)
{
    return kq_driver_sqrt(x * x + y * y + z * z);
}

// ---- build ----

struct kq_tbuildnode {
    // Child links are indices into kq_tbuild::node rather than pointers, because push_back and
    // erase on that vector move the nodes. sphere stays 0 until rootitems (for the root) or
    // tighten (for the others) sets it.
    int32_t level = 0;
    float pos[3] = {};
    float size[3] = {};
    float sphere = 0.0f;
    std::vector<int32_t> child;
    std::vector<kq_toctreeitem> include;
};

struct kq_tbuild {
    kq_toctreeinsertcallback callback;
    void *user;
    std::vector<kq_tbuildnode> node;

    // The callback gets the addresses of size, radius and index and may overwrite them, so callers
    // pass in scratch copies and read the measured values back from those. The centre goes by
    // value, so in the position mode the item's centre comes back through size.
    void *ask(const float pos[3], float size[3], float *radius, int32_t *index, int mode) const
    {
        return callback(pos[0], pos[1], pos[2], &size[0], &size[1], &size[2], radius, index, user, mode);
    }
    // Mode 0 with the item's id over a box: the item fits when it is the
    // answer; its measured radius then in *radius.
    bool fits(const float pos[3], const float size[3], float sphere, int32_t id, float *radius = nullptr) const
    {
        // Scratch copies: a callback that writes its measurements here must not change the node's
        // own box.
        float s[3] = {size[0], size[1], size[2]};
        float r = sphere;
        int32_t index = id;
        void *answer = ask(pos, s, &r, &index, kq_octree_callbackparamnode);
        if (radius != nullptr)
            *radius = r;
        // A non-null answer alone is not enough: the callback may answer with another id that fits
        // the box, and that says nothing about the item asked for.
        return answer != nullptr && index == id;
    }
};

// The box of a node becomes the bounding box of its items, + 0.5.
void tighten(const kq_tbuild &b, kq_tbuildnode &n)
{
    // Without items there is nothing to bound, so the node keeps the box and sphere it had. After
    // subdivide such a node is dropped by removeempty.
    if (n.include.empty())
        return;
    // Inverted infinite limits let the first item set both ends on each axis without a special
    // case.
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const kq_toctreeitem &it : n.include) {
        // Despite its name this starts as the node's half sizes, the input the callback expects;
        // the call replaces it with the item's centre. n.pos and n.size stay unchanged until the
        // loop ends, so each item is measured against the same box.
        float centre[3] = {n.size[0], n.size[1], n.size[2]};
        float r = n.sphere;
        int32_t index = it.id;
        b.ask(n.pos, centre, &r, &index, kq_octree_callbackparamposition);
        float extent[3] = {n.size[0], n.size[1], n.size[2]};
        // Radius and index are set again because the position call may have written to them.
        r = n.sphere;
        index = it.id;
        b.ask(n.pos, extent, &r, &index, kq_octree_callbackparamsize);
        for (int a = 0; a < 3; a++) {
            lo[a] = std::fmin(lo[a], centre[a] - extent[a]);
            hi[a] = std::fmax(hi[a], centre[a] + extent[a]);
        }
    }
    for (int a = 0; a < 3; a++) {
        // One item with centre 10 and extent 2 on an axis gives limits 8 and 12, so the centre
        // becomes 10 and the half size 2 + 0.5 = 2.5.
        n.pos[a] = (lo[a] + hi[a]) / 2.0f;
        n.size[a] = (hi[a] - lo[a]) / 2.0f + kq_octree_grow;
    }
    // Computed after the half sizes have grown, so the sphere encloses the grown box: half sizes
    // of 2.5 on three axes give about 4.33.
    n.sphere = length3(n.size[0], n.size[1], n.size[2]);
}

// Which of two siblings loses a shared item: 0 the first, 1 the second.
// On a full tie the second, so that no built tree holds an item twice.
int loser(const kq_tbuild &b, const kq_tbuildnode &na, const kq_tbuildnode &nb, int32_t id)
{
    // The larger sphere loses, so a shared item stays in the tighter box. With spheres 6 and 4 the
    // first child loses the item.
    if (na.sphere > nb.sphere)
        return 0;
    if (nb.sphere > na.sphere)
        return 1;
    // With equal spheres the radius measured for the item in each box decides, the larger one
    // losing. A box that no longer accepts the item counts as infinitely large and loses to one
    // that does; if neither accepts it, the two are equal and the second loses.
    float ra = 0.0f;
    float rb = 0.0f;
    if (!b.fits(na.pos, na.size, na.sphere, id, &ra))
        ra = INFINITY;
    if (!b.fits(nb.pos, nb.size, nb.sphere, id, &rb))
        rb = INFINITY;
    if (ra > rb)
        return 0;
    return 1;
}

// An id held by several children stays with one. Radii and answers do not
// change during this step, so the fresh scan from the first child after a
// removal from a (and from a + 1 after one from b) meets the decisions
// already taken again: going on from where the removal happened is the
// same result without the quadratic rescans. Removed ids are struck per
// child and the arrays compacted once at the end.
void siblings(const kq_tbuild &b, std::vector<kq_tbuildnode> &node, const std::vector<int32_t> &kids)
{
    const size_t nc = kids.size();
    // A 32-bit mask is enough because a node is subdivided once and gets at most 24 children, one
    // for each candidate. A candidate table of more than 32 entries would need a wider mask.
    std::unordered_map<int32_t, uint32_t> holders; // bit k: child k holds the id
    for (size_t k = 0; k < nc; k++)
        for (const kq_toctreeitem &it : node[kids[k]].include)
            holders[it.id] |= 1u << k;
    std::vector<std::unordered_set<int32_t>> struck(nc);
    for (size_t a = 0; a < nc; a++) {
        kq_tbuildnode &na = node[kids[a]];
        for (const kq_toctreeitem &it : na.include) {
            const int32_t id = it.id;
            uint32_t &mask = holders[id];
            // An earlier child has already won this id from a, so a no longer competes for it.
            if ((mask & (1u << a)) == 0)
                continue;
            // Child a meets each later holder in turn. Take an id held by children 0, 3 and 5 with
            // spheres 4, 3 and 3: child 0 loses to 3 and leaves the loop, then child 3 meets 5
            // when its own turn comes, and the radii decide, or on a full tie 5 loses. One bit is
            // left at the end.
            for (size_t k = a + 1; k < nc; k++) {
                if ((mask & (1u << k)) == 0)
                    continue;
                int l = loser(b, na, node[kids[k]], id);
                if (l == 1) {
                    // The loss is only noted here: include arrays are still being iterated and
                    // must not shrink until the pass is over.
                    struck[k].insert(id);
                    mask &= ~(1u << k);
                } else if (l == 0) {
                    struck[a].insert(id);
                    mask &= ~(1u << a);
                    break;
                }
            }
        }
    }
    for (size_t k = 0; k < nc; k++) {
        if (struck[k].empty())
            continue;
        std::vector<kq_toctreeitem> &items = node[kids[k]].include;
        // Compacts in place and keeps the items' order, which later decides the order in which
        // they are offered and stored.
        size_t w = 0;
        for (const kq_toctreeitem &it : items)
            if (struck[k].count(it.id) == 0)
                items[w++] = it;
        items.resize(w);
    }
}

// Children within 0.5 of the node's size give their items back; the others
// take theirs out of the node.
void ownership(std::vector<kq_tbuildnode> &node, int32_t n, const std::vector<int32_t> &kids)
{
    // Distribution copied items into the children without taking them from the parent, so up to
    // here the parent still holds them all. Giving back therefore means clearing the child's copy,
    // and moving means deleting the parent's.
    std::unordered_set<int32_t> moved;
    for (int32_t k : kids) {
        kq_tbuildnode &c = node[k];
        const kq_tbuildnode &p = node[n];
        // The length of the difference of the half sizes is compared, not each axis. For a parent
        // of 4, 4, 4 a child of 3.8, 3.8, 3.8 differs by about 0.35 and gives its items back; one
        // of 3.5, 3.5, 3.5 differs by about 0.87 and keeps them.
        if (length3(p.size[0] - c.size[0], p.size[1] - c.size[1], p.size[2] - c.size[2]) <= kq_octree_giveback)
            c.include.clear();
        else
            for (const kq_toctreeitem &it : c.include)
                moved.insert(it.id);
    }
    if (moved.empty())
        return;
    std::vector<kq_toctreeitem> &items = node[n].include;
    size_t w = 0;
    for (const kq_toctreeitem &it : items)
        if (moved.count(it.id) == 0)
            items[w++] = it;
    items.resize(w);
}

// Nodes without children and items go, lowest index first. Before the pass
// over node n no such node exists, so only its new children (from first on,
// none of them a parent yet) can be empty, and n is their only parent.
void removeempty(std::vector<kq_tbuildnode> &node, int32_t n, int32_t first)
{
    // Each turn erases one node and searches again from first, since the erase shifts the later
    // indices. first itself stays valid because nothing below it is removed.
    for (;;) {
        int32_t e = -1;
        for (int32_t k = first; k < static_cast<int32_t>(node.size()); k++)
            if (node[k].child.empty() && node[k].include.empty()) {
                e = k;
                break;
            }
        if (e < 0)
            return;
        std::vector<int32_t> &kids = node[n].child;
        size_t w = 0;
        for (int32_t c : kids)
            if (c != e)
                kids[w++] = c > e ? c - 1 : c;
        kids.resize(w);
        node.erase(node.begin() + e);
    }
}

// The 24 candidate boxes: centre offsets and half sizes in halves of the
// node's half sizes (0: none, 1: half, 2: whole).
struct kq_tcandidate {
    int8_t offset[3]; // -1, 0, +1 times half the half size
    int8_t size[3];   // 1: half the half size, 2: the whole
};
// The eight corner boxes come first, then the centred box and its six shifts along one axis, then
// nine slabs halved along one axis at three positions each. The boxes overlap on purpose of the
// loose tree: an item across a corner boundary can still fit a centred box. The order counts,
// since it gives the order of the children and the earlier sibling wins a full tie.
constexpr kq_tcandidate kq_octree_candidates[24] = {
    {{-1, -1, -1}, {1, 1, 1}}, {{-1, -1, 1}, {1, 1, 1}}, {{-1, 1, -1}, {1, 1, 1}}, {{-1, 1, 1}, {1, 1, 1}},
    {{1, -1, -1}, {1, 1, 1}},  {{1, -1, 1}, {1, 1, 1}},  {{1, 1, -1}, {1, 1, 1}},  {{1, 1, 1}, {1, 1, 1}},
    {{0, 0, 0}, {1, 1, 1}},    {{1, 0, 0}, {1, 1, 1}},   {{-1, 0, 0}, {1, 1, 1}},  {{0, 1, 0}, {1, 1, 1}},
    {{0, -1, 0}, {1, 1, 1}},   {{0, 0, 1}, {1, 1, 1}},   {{0, 0, -1}, {1, 1, 1}},  {{-1, 0, 0}, {1, 2, 2}},
    {{0, 0, 0}, {1, 2, 2}},    {{1, 0, 0}, {1, 2, 2}},   {{0, -1, 0}, {2, 1, 2}},  {{0, 0, 0}, {2, 1, 2}},
    {{0, 1, 0}, {2, 1, 2}},    {{0, 0, -1}, {2, 2, 1}},  {{0, 0, 0}, {2, 2, 1}},   {{0, 0, 1}, {2, 2, 1}},
};

// Splits node n: candidates that hold something become children, each item is copied to all
// children that accept it, then siblings leaves it with one and ownership with either parent or
// child. Works on n once, and expects n to have no children yet.
void subdivide(kq_tbuild &b, int32_t n)
{
    std::vector<kq_tbuildnode> &node = b.node;
    const int32_t first = static_cast<int32_t>(node.size());
    for (const kq_tcandidate &c : kq_octree_candidates) {
        // Taken anew on each turn, because the push_back below may move the whole vector and leave
        // an older reference dangling. For the same reason the child is linked through node[n] and
        // not through p.
        const kq_tbuildnode &p = node[n];
        kq_tbuildnode child;
        child.level = p.level + 1;
        for (int a = 0; a < 3; a++) {
            const float half = p.size[a] / 2.0f;
            // With a parent centre of 0 and half size of 8, half is 4: offset -1 gives centre -4
            // and half size 4, which spans -8 to 0, while offset 0 spans -4 to 4.
            child.pos[a] = p.pos[a] + static_cast<float>(c.offset[a]) * half;
            child.size[a] = c.size[a] == 2 ? p.size[a] : half;
        }
        float s[3] = {child.size[0], child.size[1], child.size[2]};
        float r = length3(s[0], s[1], s[2]);
        int32_t index = 0;
        // A probe with index 0: any answer keeps the candidate, whichever id it names. A candidate
        // without an answer never becomes a node.
        if (b.ask(child.pos, s, &r, &index, kq_octree_callbackparamnode) == nullptr)
            continue;
        node.push_back(std::move(child));
        node[n].child.push_back(static_cast<int32_t>(node.size()) - 1);
    }
    // The indices in this copy hold until removeempty, which comes last, because no step in
    // between adds or erases nodes.
    std::vector<int32_t> kids(node[n].child.begin(), node[n].child.end());
    // Without a child that holds anything the node stays a leaf and keeps its items.
    if (kids.empty())
        return;
    // Distribution.
    for (int32_t k : kids) {
        kq_tbuildnode &c = node[k];
        // An item may go to several children here, as the candidate boxes overlap. The pointer
        // stored is the one the callback gave for this child's box.
        for (const kq_toctreeitem &it : node[n].include) {
            float s[3] = {c.size[0], c.size[1], c.size[2]};
            float r = c.sphere;
            int32_t index = it.id;
            void *answer = b.ask(c.pos, s, &r, &index, kq_octree_callbackparamnode);
            if (answer != nullptr && index == it.id)
                c.include.push_back({it.id, answer});
        }
    }
    // Must come before siblings, which compares spheres: a new child's sphere is still 0, and
    // without this step every pair would look equal.
    for (int32_t k : kids)
        tighten(b, node[k]);
    siblings(b, node, kids);
    // Again, because children that lost shared items may now have smaller boxes, and ownership
    // compares those sizes with the parent's.
    for (int32_t k : kids)
        tighten(b, node[k]);
    ownership(node, n, kids);
    for (int32_t k : kids) {
        // Tightening rebuilt the boxes from measured centres and extents, so rounding can leave an
        // item just outside its own box. That gives a warning for each such item; the build goes
        // on with the tree as it is.
        const kq_tbuildnode &c = node[k];
        for (const kq_toctreeitem &it : c.include)
            if (!b.fits(c.pos, c.size, c.sphere, it.id))
                kq_winbox_printcolorconsol(kq_octree_imprecision, kq_winbox_warningcolor);
    }
    removeempty(node, n, first);
}

// The number of halvings of m until the minimum is above it; 0 when there
// is none to count (a minimum not above 0 or not a number, an endless m).
int levelcount(float m, float minimum)
{
    // Written as a negated comparison so that a minimum that is not a number is turned away too;
    // the loop condition below relies on this to end.
    if (!(minimum > 0.0f) || !std::isfinite(m) || minimum > m)
        return 0;
    int levels = 0;
    // For m = 100.5 and a minimum of 10 the halves are 50.25, 25.13, 12.56 and 6.28; the last is
    // below 10, so the result is 4. A minimum equal to m still counts one halving.
    do {
        m /= 2.0f;
        levels++;
    } while (!(minimum > m));
    return levels;
}

// Collects the root's items by asking for the next id from index on until the callback answers
// null, and measures them on the way. The callback must answer with an id not below the one asked
// for, or the scan does not end.
void rootitems(kq_tbuild &b)
{
    kq_tbuildnode &root = b.node[0];
    const float whole = length3(root.size[0], root.size[1], root.size[2]);
    float largest[3] = {0.0f, 0.0f, 0.0f};
    uint32_t index = 0;
    for (;;) {
        float s[3] = {root.size[0], root.size[1], root.size[2]};
        float r = whole;
        int32_t slot = static_cast<int32_t>(index);
        void *answer = b.ask(root.pos, s, &r, &slot, kq_octree_callbackparamnode);
        if (answer == nullptr)
            break;
        root.include.push_back({slot, answer});
        // The next search starts behind the id found, so gaps in the ids cost no calls. The
        // addition is unsigned because a signed one would overflow at the largest id.
        index = static_cast<uint32_t>(slot) + 1u;
        // The root's sphere starts at 0 and grows to the largest radius reported, but not beyond
        // the sphere of the box asked about.
        if (r > root.sphere)
            root.sphere = std::fmin(r, whole);
        for (int a = 0; a < 3; a++)
            largest[a] = std::fmax(largest[a], s[a]);
    }
    // The box can only shrink: with a half size of 100.5 and a largest reported size of 40 it
    // becomes 40, with a largest of 120 it stays 100.5. The centre is not moved.
    for (int a = 0; a < 3; a++)
        if (root.size[a] > largest[a])
            root.size[a] = largest[a];
}

// child[].index is the true link and child[].node a convenience derived from it. The pointers aim
// into t->node, so this has to run again after that array has moved or lost a cell. An index out
// of range gives null.
void refreshreferences(kq_toctree *t)
{
    for (int32_t i = 0; i < t->nbnode; i++) {
        kq_toctreenode &n = t->node[i];
        for (int32_t k = 0; k < n.nbchild; k++) {
            const int32_t c = n.child[k].index;
            n.child[k].node = c >= 0 && c < t->nbnode ? &t->node[c] : nullptr;
        }
    }
}

// The per-node arrays go first, since their addresses are kept in the node array. The record
// itself is left to the caller.
void freearrays(kq_toctree *t)
{
    for (int32_t i = 0; i < t->nbnode && t->node != nullptr; i++) {
        kq_toctreenode &n = t->node[i];
        kq_array_freedebug(&n.nbchild, reinterpret_cast<void **>(&n.child), kq_octree_source, __LINE__);
        kq_array_freedebug(&n.nbinclude, reinterpret_cast<void **>(&n.include), kq_octree_source, __LINE__);
    }
    kq_array_freedebug(&t->nbnode, reinterpret_cast<void **>(&t->node), kq_octree_source, __LINE__);
    kq_array_freedebug(&t->nbexclude, reinterpret_cast<void **>(&t->exclude), kq_octree_source, __LINE__);
}

// For records that no caller has received yet: it skips the reference count and the notification
// that kq_octree_free goes through.
void release(kq_toctree *t)
{
    freearrays(t);
    kq_mem_deallocdebug(t, kq_octree_source, __LINE__);
}

// The rest of the code counts on the cleared memory: zero counts and null pointers are what the
// array calls start from, and they let release take a record that is only partly filled.
kq_toctree *newrecord()
{
    return static_cast<kq_toctree *>(kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_toctree)),
                                                             kq_octree_source, __LINE__));
}

// The finished build as the record's arrays; null when memory ran out.
kq_toctree *makerecord(const kq_tbuild &b, int levels)
{
    kq_toctree *t = newrecord();
    if (t == nullptr)
        return nullptr;
    // This is the number of split passes, not the depth reached. The last pass splits nodes of
    // level levels - 1, so a node's level can be as high as levels, and a sparse tree may stop
    // much earlier.
    t->nblevel = levels;
    const int n = static_cast<int>(b.node.size());
    kq_array_createdebug(&t->nbnode, reinterpret_cast<void **>(&t->node), kq_octree_nodesize, n, kq_octree_source,
                         __LINE__);
    // The array call shows a failure through the count it leaves behind, so the count is what gets
    // compared.
    if (t->nbnode != n) {
        release(t);
        return nullptr;
    }
    for (int i = 0; i < n; i++) {
        const kq_tbuildnode &s = b.node[i];
        kq_toctreenode &d = t->node[i];
        d.level = s.level;
        d.posx = s.pos[0];
        d.posy = s.pos[1];
        d.posz = s.pos[2];
        d.sizex = s.size[0];
        d.sizey = s.size[1];
        d.sizez = s.size[2];
        d.sphere = s.sphere;
        kq_array_createdebug(&d.nbchild, reinterpret_cast<void **>(&d.child), kq_octree_childsize,
                             static_cast<int>(s.child.size()), kq_octree_source, __LINE__);
        for (int32_t k = 0; k < d.nbchild; k++)
            d.child[k].index = s.child[k];
        kq_array_copydebug(&d.nbinclude, reinterpret_cast<void **>(&d.include), kq_octree_itemsize,
                           static_cast<int>(s.include.size()), s.include.data(), kq_octree_source, __LINE__);
    }
    // Comes after the loop, when the node array is complete and no longer moves.
    refreshreferences(t);
    return t;
}

void excludeitems(kq_toctree *t, const kq_tbuild &b)
{
    std::vector<kq_toctreeitem> items;
    int32_t index = 0;
    for (;;) {
        // The null size and radius pointers tell the callback that excluded items are wanted.
        // Unlike in rootitems the index is not advanced here: each call gets it back as the last
        // one left it, so the callback has to move on by itself and end with null.
        void *answer = b.callback(0.0f, 0.0f, 0.0f, nullptr, nullptr, nullptr, nullptr, &index, b.user,
                                  kq_octree_callbackparamnode);
        if (answer == nullptr)
            break;
        items.push_back({index, answer});
    }
    kq_array_copydebug(&t->nbexclude, reinterpret_cast<void **>(&t->exclude), kq_octree_itemsize,
                       static_cast<int>(items.size()), items.data(), kq_octree_source, __LINE__);
}

// Every later item of the same node and of later nodes with the same id
// is one report: an id met k times gives k (k - 1) / 2.
void checkredondancies(const kq_toctree *t)
{
    // Counts per id over all nodes, so an id met three times gives 0 + 1 + 2 = 3 reports. The
    // exclude list is not part of the count.
    std::unordered_map<int32_t, int> seen;
    for (int32_t i = 0; i < t->nbnode; i++) {
        const kq_toctreenode &n = t->node[i];
        for (int32_t k = 0; k < n.nbinclude; k++) {
            int &earlier = seen[n.include[k].id];
            for (int e = 0; e < earlier; e++)
                kq_sys_interrupt(kq_octree_redondancies, kq_octree_source, __LINE__);
            earlier++;
        }
    }
}

// ---- walk ----

struct kq_twalkframe {
    int32_t node;
    int32_t next; // the next child to look at
    bool quick;   // the whole subtree, no box tests
};

// Depth-first walk with its own stack: the first 32 frames lie in the object and deeper ones in
// the vector, so a tree of usual depth is walked without allocating. depth counts both parts
// together, and push, top and pop must agree on the limit of 32.
struct kq_twalk {
    const kq_toctree *octree;
    kq_toctreetestcallback callback;
    void *user;
    kq_twalkframe inlineframes[32];
    std::vector<kq_twalkframe> more;
    int depth = 0;

    void push(const kq_twalkframe &f)
    {
        if (depth < 32)
            inlineframes[depth] = f;
        else
            more.push_back(f);
        depth++;
    }
    kq_twalkframe &top() { return depth <= 32 ? inlineframes[depth - 1] : more.back(); }
    void pop()
    {
        if (depth > 32)
            more.pop_back();
        depth--;
    }
    // True when an item stopped the walk.
    bool offer(const kq_toctreenode &n) const
    {
        for (int32_t i = 0; i < n.nbinclude; i++)
            if (callback(n.posx, n.posy, n.posz, n.sizex, n.sizey, n.sizez, n.sphere, n.include[i].pointer, user) !=
                0)
                return true;
        return false;
    }
    // Children by index, never by the stored references, which a copy or a
    // load leaves pointing elsewhere until updatepointer.
    int run()
    {
        const kq_toctree *t = octree;
        // The root is not box-tested and its skip flag is not read: its items are offered at once
        // and the tests start with its children.
        if (offer(t->node[0]))
            return -1;
        push({0, 0, false});
        while (depth > 0) {
            kq_twalkframe &f = top();
            const kq_toctreenode &n = t->node[f.node];
            if (f.next >= n.nbchild) {
                pop();
                continue;
            }
            // next is advanced before anything can leave this turn, so a skipped child is not
            // looked at again. f may dangle after the push below, which can grow the vector, and
            // is not used past this point.
            const int32_t c = n.child[f.next++].index;
            // A local copy, so that an answer of 1 for this child does not spread to its siblings.
            bool quick = f.quick;
            if (c < 0 || c >= t->nbnode)
                continue;
            const kq_toctreenode &cn = t->node[c];
            // The flag hides the whole subtree, even below a node that was accepted as a whole.
            if ((cn.flags & kq_octree_flagskip) != 0)
                continue;
            if (!quick) {
                // An answer of 1 takes the subtree without further box tests, 0 takes the node's
                // items and goes on testing its children, and any other value drops the node with
                // all below it.
                int answer = callback(cn.posx, cn.posy, cn.posz, cn.sizex, cn.sizey, cn.sizez, cn.sphere, nullptr,
                                      user);
                if (answer == 1)
                    quick = true;
                else if (answer != 0)
                    continue;
            }
            // A node's items come before those of its children, and children follow in list order.
            if (offer(cn))
                return -1;
            push({c, 0, quick});
        }
        return 0;
    }
};

// The common gate of the node accessors: a null tree, a tree without nodes or a number out of
// range gives null, and each accessor then takes its own way out.
kq_toctreenode *nodeat(kq_toctree *t, int numnode)
{
    if (t == nullptr || t->node == nullptr || numnode < 0 || numnode >= t->nbnode)
        return nullptr;
    return &t->node[numnode];
}

// ---- OTRE ----

// The node and exclude data of one chunk, from a stream or the raw chunk.
struct kq_tsource {
    kq_tstream *stream; // null: raw little-endian chunk values
    int file;
    int64_t left; // bytes not yet read

    int32_t readint()
    {
        // left is only counted down here; the readers below compare it with what they are about to
        // read before they call.
        left -= 4;
        if (stream != nullptr)
            return kq_stream_readint(stream);
        int v = 0;
        kq_filechunck_readint(file, &v);
        return v;
    }
    float readfloat()
    {
        left -= 4;
        if (stream != nullptr)
            return kq_stream_readfloat(stream);
        float v = 0.0f;
        kq_filechunck_readfloat(file, &v);
        return v;
    }
};

// Node data: counts are measured against the bytes left before anything
// of that size is made; every child lies after its parent, before the
// count, under one parent only. False when damaged.
bool readnodes(kq_tsource &src, kq_toctree *t, int version)
{
    const int64_t nodebytes = version < kq_octree_versionthreesizes ? kq_octree_storednodeold : kq_octree_storednode;
    if (src.left < 4)
        return false;
    const int32_t count = src.readint();
    // Dividing the bytes left, rather than multiplying the count, avoids an overflow with a huge
    // count, and stops the allocation below from following a number the data cannot back up.
    if (count < 0 || count > src.left / nodebytes)
        return false;
    kq_array_createdebug(&t->nbnode, reinterpret_cast<void **>(&t->node), kq_octree_nodesize, count,
                         kq_octree_source, __LINE__);
    if (t->nbnode != count)
        return false;
    std::vector<uint8_t> parented(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; i++) {
        kq_toctreenode &n = t->node[i];
        n.level = src.readint();
        n.posx = src.readfloat();
        n.posy = src.readfloat();
        n.posz = src.readfloat();
        n.sizex = src.readfloat();
        if (nodebytes == kq_octree_storednodeold) {
            // The oldest layout stored a cube, so the one half size serves all three axes.
            n.sizey = n.sizex;
            n.sizez = n.sizex;
        } else {
            n.sizey = src.readfloat();
            n.sizez = src.readfloat();
        }
        n.sphere = src.readfloat();
        const int64_t nbchild = src.readint();
        const int64_t nbinclude = src.readint();
        // Bytes that the fixed parts of the nodes still to come will need. With 3 nodes of 40
        // bytes, node 0 reserves 80; if 100 are left, its two lists may hold 5 entries together.
        // The 64-bit sum of the counts cannot overflow.
        const int64_t later = static_cast<int64_t>(count - 1 - i) * nodebytes;
        if (nbchild < 0 || nbinclude < 0 || (nbchild + nbinclude) * kq_octree_storedindex > src.left - later)
            return false;
        kq_array_createdebug(&n.nbchild, reinterpret_cast<void **>(&n.child), kq_octree_childsize,
                             static_cast<int>(nbchild), kq_octree_source, __LINE__);
        kq_array_createdebug(&n.nbinclude, reinterpret_cast<void **>(&n.include), kq_octree_itemsize,
                             static_cast<int>(nbinclude), kq_octree_source, __LINE__);
        if (n.nbchild != nbchild || n.nbinclude != nbinclude)
            return false;
        for (int32_t k = 0; k < n.nbchild; k++) {
            const int32_t c = src.readint();
            // Children behind their parent rule out cycles, and a single parent rules out shared
            // subtrees, so a walk of the loaded tree ends and visits no node twice. A child listed
            // twice under the same parent fails as well.
            if (c <= i || c >= count || parented[c] != 0)
                return false;
            parented[c] = 1;
            n.child[k].index = c;
        }
        // Ids are all that is stored; the item pointers come later from updatepointer.
        for (int32_t k = 0; k < n.nbinclude; k++)
            n.include[k].id = src.readint();
    }
    return true;
}

// Same scheme as readnodes: the count is checked against the bytes left before the array is made.
// On false the partly filled record stays with the caller, which releases it.
bool readexcludes(kq_tsource &src, kq_toctree *t)
{
    if (src.left < 4)
        return false;
    const int32_t count = src.readint();
    if (count < 0 || count > src.left / kq_octree_storedindex)
        return false;
    kq_array_createdebug(&t->nbexclude, reinterpret_cast<void **>(&t->exclude), kq_octree_itemsize, count,
                         kq_octree_source, __LINE__);
    if (t->nbexclude != count)
        return false;
    for (int32_t k = 0; k < count; k++)
        t->exclude[k].id = src.readint();
    return true;
}

// A stored tree may hold an id more than once (the builder once kept it in
// both siblings of a full tie): its first holder keeps it, the exclude list
// before the nodes by index, so that a walk offers each item once. Either
// holder's box holds the item, so no walk loses it.
void dropduplicates(kq_toctree *t)
{
    // One set for the exclude list and all nodes, so an id counts as seen across both. As
    // readnodes puts children behind their parent, a parent's copy wins over one further down.
    std::unordered_set<int32_t> seen;
    auto keepfirst = [&](int32_t *count, kq_toctreeitem **items) {
        int32_t w = 0;
        for (int32_t k = 0; k < *count; k++)
            if (seen.insert((*items)[k].id).second)
                (*items)[w++] = (*items)[k];
        // The kept items were moved to the front, so the tail is what goes: ids 4, 7, 4 leave w =
        // 2 and one cell is deleted at position 2.
        if (w < *count)
            kq_array_deleteblockdebug(count, reinterpret_cast<void **>(items), kq_octree_itemsize, w, *count - w,
                                      kq_octree_source, __LINE__);
    };
    keepfirst(&t->nbexclude, &t->exclude);
    for (int32_t i = 0; i < t->nbnode; i++)
        keepfirst(&t->node[i].nbinclude, &t->node[i].include);
}

// The loader treats both failures alike except for the message, which it prints for damaged and
// not for missing.
enum class kq_tpart { missing, damaged, read };

// One of NODE and EXCL, found from the start of OTRE: a STRM inside it
// from the stream version on, else its raw payload.
template <typename R> kq_tpart readpart(int file, int end, const char *tag, int version, R reader)
{
    if (kq_filechunck_openread(file, end, tag, 0) < 0)
        return kq_tpart::missing;
    kq_tsource src{nullptr, file, 0};
    bool ok = false;
    if (version >= kq_octree_versionstream) {
        // A stream that cannot be loaded leaves ok false, so the part counts as damaged rather
        // than missing.
        src.stream = kq_stream_loadchunck(file, end, 0);
        if (src.stream != nullptr) {
            src.left = kq_stream_getsize(src.stream);
            ok = reader(src);
            kq_stream_free(src.stream);
        }
    } else {
        src.left = kq_filechunck_getpayloadsize(file);
        ok = reader(src);
    }
    // Reached on success and on damage alike, so the chunk opened above is closed before the
    // caller goes on.
    kq_filechunck_close(file);
    return ok ? kq_tpart::read : kq_tpart::damaged;
}

// The field order must match readnodes, and the fixed part must stay at the ten values that
// kq_octree_storednode counts. Trees read from the oldest layout are also written with three half
// sizes.
void writenodes(kq_tstream *s, const kq_toctree *t)
{
    kq_stream_writeint(s, t->nbnode);
    for (int32_t i = 0; i < t->nbnode; i++) {
        const kq_toctreenode &n = t->node[i];
        kq_stream_writeint(s, n.level);
        kq_stream_writefloat(s, n.posx);
        kq_stream_writefloat(s, n.posy);
        kq_stream_writefloat(s, n.posz);
        kq_stream_writefloat(s, n.sizex);
        kq_stream_writefloat(s, n.sizey);
        kq_stream_writefloat(s, n.sizez);
        kq_stream_writefloat(s, n.sphere);
        kq_stream_writeint(s, n.nbchild);
        kq_stream_writeint(s, n.nbinclude);
        for (int32_t k = 0; k < n.nbchild; k++)
            kq_stream_writeint(s, n.child[k].index);
        for (int32_t k = 0; k < n.nbinclude; k++)
            kq_stream_writeint(s, n.include[k].id);
    }
}

void writeexcludes(kq_tstream *s, const kq_toctree *t)
{
    kq_stream_writeint(s, t->nbexclude);
    for (int32_t k = 0; k < t->nbexclude; k++)
        kq_stream_writeint(s, t->exclude[k].id);
}

template <typename W> void writepart(int file, const char *tag, const kq_toctree *t, W writer)
{
    kq_filechunck_openwrite(file, tag);
    kq_tstream *s = kq_stream_new();
    writer(s, t);
    kq_stream_savechunck(s, file);
    kq_stream_free(s);
    kq_filechunck_close(file);
}

} // namespace

// Returns null when there is no callback, when fewer than two levels fit between the box and
// sizemin, when no child survives the build, or when memory runs out. The caller must be able to
// work without a tree.
kq_toctree *kq_octree_new(float posx, float posy, float posz, float sizex, float sizey, float sizez, float sizemin,
                          kq_toctreeinsertcallback callback, void *user)
{
    if (callback == nullptr)
        return nullptr;
    float size[3] = {sizex + kq_octree_grow, sizey + kq_octree_grow, sizez + kq_octree_grow};
    // The longest axis alone sets the number of levels. A half size of 9.5 becomes 10, and with
    // sizemin 6 one halving already goes below it, which is too few for a tree.
    const float m = std::fmax(size[0], std::fmax(size[1], size[2]));
    const int levels = levelcount(m, sizemin);
    if (levels < 2)
        return nullptr;
    kq_tbuild b{callback, user, {}};
    b.node.emplace_back();
    kq_tbuildnode &root = b.node[0];
    root.pos[0] = posx;
    root.pos[1] = posy;
    root.pos[2] = posz;
    std::memcpy(root.size, size, sizeof size);
    rootitems(b);
    // One pass per level. The size is read again on each turn because subdivide appends nodes and
    // removes empty ones; the new ones have level j + 1 and wait for the next pass. Node n itself
    // keeps its index, since removals happen behind it.
    for (int j = 0; j < levels; j++)
        for (int32_t n = 0; n < static_cast<int32_t>(b.node.size()); n++)
            if (b.node[n].level == j)
                subdivide(b, n);
    if (b.node.size() <= 1)
        return nullptr;
    kq_toctree *t = makerecord(b, levels);
    if (t == nullptr)
        return nullptr;
    // Asked after the node queries are finished, which is part of the callback order users may
    // see.
    excludeitems(t, b);
    if (kq_sys_getdebugmode() != 0)
        checkredondancies(t);
    return t;
}

// Offers the excluded items first, then walks the nodes. A non-zero answer for an excluded item is
// returned unchanged, a stop inside the nodes gives -1 and a complete walk 0. A tree without nodes
// offers nothing, not even its excluded items.
int kq_octree_test(kq_toctree *octree, kq_toctreetestcallback callback, void *user)
{
    if (octree == nullptr || callback == nullptr || octree->nbnode <= 0 || octree->node == nullptr)
        return 0;
    for (int32_t k = 0; k < octree->nbexclude; k++) {
        // The -1 sizes and radius mark an item without a box, which the callback must not test as
        // one.
        int answer = callback(0.0f, 0.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f, octree->exclude[k].pointer, user);
        if (answer != 0)
            return answer;
    }
    kq_twalk walk{octree, callback, user, {}, {}, 0};
    return walk.run();
}

// Turns stored ids back into item pointers and rebuilds the child references. Call it after a
// load, which has ids alone, and after a copy, whose child references still aim at the source
// tree.
void kq_octree_updatepointer(kq_toctree *octree, kq_toctreepointercallback callback, void *user)
{
    if (octree == nullptr || callback == nullptr)
        return;
    for (int32_t i = 0; i < octree->nbnode; i++) {
        kq_toctreenode &n = octree->node[i];
        for (int32_t k = 0; k < n.nbinclude; k++)
            n.include[k].pointer = callback(n.include[k].id, user);
        for (int32_t k = 0; k < n.nbchild; k++) {
            const int32_t c = n.child[k].index;
            n.child[k].node = c >= 0 && c < octree->nbnode ? &octree->node[c] : nullptr;
        }
    }
    for (int32_t k = 0; k < octree->nbexclude; k++)
        octree->exclude[k].pointer = callback(octree->exclude[k].id, user);
}

kq_toctree *kq_octree_copy(kq_toctree *octree)
{
    if (octree == nullptr)
        return nullptr;
    kq_toctree *t = newrecord();
    if (t == nullptr)
        return nullptr;
    t->nblevel = octree->nblevel;
    kq_array_copydebug(&t->nbnode, reinterpret_cast<void **>(&t->node), kq_octree_nodesize, octree->nbnode,
                       octree->node, kq_octree_source, __LINE__);
    for (int32_t i = 0; i < t->nbnode; i++) {
        kq_toctreenode &d = t->node[i];
        const kq_toctreenode &s = octree->node[i];
        // The node array was copied as raw cells, so these fields still hold the source's arrays.
        // They are cleared first so that the copy calls below make arrays of the copy's own
        // instead of working on those of the source.
        d.nbchild = 0;
        d.child = nullptr;
        d.nbinclude = 0;
        d.include = nullptr;
        kq_array_copydebug(&d.nbchild, reinterpret_cast<void **>(&d.child), kq_octree_childsize, s.nbchild, s.child,
                           kq_octree_source, __LINE__);
        kq_array_copydebug(&d.nbinclude, reinterpret_cast<void **>(&d.include), kq_octree_itemsize, s.nbinclude,
                           s.include, kq_octree_source, __LINE__);
    }
    kq_array_copydebug(&t->nbexclude, reinterpret_cast<void **>(&t->exclude), kq_octree_itemsize, octree->nbexclude,
                       octree->exclude, kq_octree_source, __LINE__);
    return t;
}

// Removes leaves without items until none is left. Removing one can empty its parent, so the
// search starts over each time: if node 1 has no items and node 4 is its one child, 4 goes and
// then 1. An empty root goes as well, leaving a tree without nodes.
void kq_octree_optimize(kq_toctree *octree)
{
    if (octree == nullptr)
        return;
    for (;;) {
        int32_t e = -1;
        for (int32_t i = 0; i < octree->nbnode; i++)
            if (octree->node[i].nbchild == 0 && octree->node[i].nbinclude == 0) {
                e = i;
                break;
            }
        if (e < 0)
            break;
        for (int32_t i = 0; i < octree->nbnode; i++) {
            kq_toctreenode &n = octree->node[i];
            // k stands still after a deletion, because the next child has moved into its place.
            for (int32_t k = 0; k < n.nbchild;) {
                if (n.child[k].index == e) {
                    kq_array_deletecelldebug(&n.nbchild, reinterpret_cast<void **>(&n.child), kq_octree_childsize, k,
                                             kq_octree_source, __LINE__);
                    continue;
                }
                // The node array is about to close the gap at e, so links to later nodes move down
                // by one. All parents are checked, as unlike in removeempty any node can hold such
                // a link.
                if (n.child[k].index > e)
                    n.child[k].index--;
                k++;
            }
        }
        kq_array_deletecelldebug(&octree->nbnode, reinterpret_cast<void **>(&octree->node), kq_octree_nodesize, e,
                                 kq_octree_source, __LINE__);
    }
    // The deletions shifted the nodes, so the references are stale until this runs.
    refreshreferences(octree);
}

// Empties the tree but keeps the record, which still belongs to the caller. The memset clears each
// field, the level count included.
void kq_octree_deleteall(kq_toctree *octree)
{
    if (octree == nullptr)
        return;
    freearrays(octree);
    std::memset(static_cast<void *>(octree), 0, sizeof *octree);
}

int kq_octree_free(kq_toctree *octree)
{
    if (octree == nullptr)
        return 0;
    // A result of 0 or more means that others still hold the tree, which then stays untouched. A
    // negative one means the last holder has let go.
    const int left = kq_parentclass_release(octree);
    if (left >= 0)
        return left;
    freearrays(octree);
    // The notification receives the record and so must come before its memory is given back; the
    // tree's arrays are already gone by then.
    kq_parentclass_notify(octree);
    kq_mem_deallocdebug(octree, kq_octree_source, __LINE__);
    return left;
}

void *kq_octree_getparentclass(kq_toctree *octree)
{
    return kq_parentclass_getparentclass(octree);
}

void kq_octree_setparentclass(kq_toctree *octree, void *value, kq_tparentcallback callback)
{
    kq_parentclass_setparentclass(octree, value, callback);
}

void kq_octree_addref(kq_toctree *octree)
{
    kq_parentclass_addref(octree);
}

int kq_octree_getref(kq_toctree *octree)
{
    return kq_parentclass_getref(octree);
}

int kq_octree_getnblevel(kq_toctree *octree)
{
    return octree != nullptr ? octree->nblevel : 0;
}

int kq_octree_getnbnode(kq_toctree *octree)
{
    return octree != nullptr ? octree->nbnode : 0;
}

int kq_octree_getnbexclude(kq_toctree *octree)
{
    return octree != nullptr ? octree->nbexclude : 0;
}

int kq_octree_nodegetlevel(kq_toctree *octree, int numnode)
{
    const kq_toctreenode *n = nodeat(octree, numnode);
    return n != nullptr ? n->level : 0;
}

// For an invalid node the outputs keep their old values, unlike kq_octree_nodegetsize, which sets
// them to 0.
void kq_octree_nodegetpos(kq_toctree *octree, int numnode, float *posx, float *posy, float *posz)
{
    const kq_toctreenode *n = nodeat(octree, numnode);
    if (n == nullptr)
        return;
    if (posx != nullptr)
        *posx = n->posx;
    if (posy != nullptr)
        *posy = n->posy;
    if (posz != nullptr)
        *posz = n->posz;
}

void kq_octree_nodegetsize(kq_toctree *octree, int numnode, float *sizex, float *sizey, float *sizez)
{
    const kq_toctreenode *n = nodeat(octree, numnode);
    if (sizex != nullptr)
        *sizex = n != nullptr ? n->sizex : 0.0f;
    if (sizey != nullptr)
        *sizey = n != nullptr ? n->sizey : 0.0f;
    if (sizez != nullptr)
        *sizez = n != nullptr ? n->sizez : 0.0f;
}

float kq_octree_nodegetsphere(kq_toctree *octree, int numnode)
{
    const kq_toctreenode *n = nodeat(octree, numnode);
    return n != nullptr ? n->sphere : 0.0f;
}

int kq_octree_nodegetnbinclude(kq_toctree *octree, int numnode)
{
    const kq_toctreenode *n = nodeat(octree, numnode);
    return n != nullptr ? n->nbinclude : 0;
}

void kq_octree_nodegetinclude(kq_toctree *octree, int numnode, int numinclude, int *index, void **pointer)
{
    const kq_toctreenode *n = nodeat(octree, numnode);
    if (n == nullptr || numinclude < 0 || numinclude >= n->nbinclude)
        return;
    if (index != nullptr)
        *index = n->include[numinclude].id;
    if (pointer != nullptr)
        *pointer = n->include[numinclude].pointer;
}

void kq_octree_nodesetinclude(kq_toctree *octree, int numnode, int numinclude, int index, void *pointer)
{
    kq_toctreenode *n = nodeat(octree, numnode);
    if (n == nullptr || numinclude < 0 || numinclude >= n->nbinclude)
        return;
    n->include[numinclude].id = index;
    n->include[numinclude].pointer = pointer;
}

// Makes room in the node's list; the id and pointer are then set with kq_octree_nodesetinclude.
// The node's box is not adapted, so the caller has to pick a node that encloses the item.
void kq_octree_nodeinsertinclude(kq_toctree *octree, int numnode, int numinclude)
{
    kq_toctreenode *n = nodeat(octree, numnode);
    if (n == nullptr)
        return;
    kq_array_insertcelldebug(&n->nbinclude, reinterpret_cast<void **>(&n->include), kq_octree_itemsize, numinclude,
                             kq_octree_source, __LINE__);
    refreshreferences(octree);
}

void kq_octree_nodedeleteinclude(kq_toctree *octree, int numnode, int numinclude)
{
    kq_toctreenode *n = nodeat(octree, numnode);
    if (n == nullptr)
        return;
    kq_array_deletecelldebug(&n->nbinclude, reinterpret_cast<void **>(&n->include), kq_octree_itemsize, numinclude,
                             kq_octree_source, __LINE__);
    refreshreferences(octree);
}

void kq_octree_getexclude(kq_toctree *octree, int numexclude, int *index, void **pointer)
{
    if (octree == nullptr || numexclude < 0 || numexclude >= octree->nbexclude)
        return;
    if (index != nullptr)
        *index = octree->exclude[numexclude].id;
    if (pointer != nullptr)
        *pointer = octree->exclude[numexclude].pointer;
}

void kq_octree_setexclude(kq_toctree *octree, int numexclude, int index, void *pointer)
{
    if (octree == nullptr || numexclude < 0 || numexclude >= octree->nbexclude)
        return;
    octree->exclude[numexclude].id = index;
    octree->exclude[numexclude].pointer = pointer;
}

void kq_octree_insertexclude(kq_toctree *octree, int numexclude)
{
    if (octree == nullptr)
        return;
    kq_array_insertcelldebug(&octree->nbexclude, reinterpret_cast<void **>(&octree->exclude), kq_octree_itemsize,
                             numexclude, kq_octree_source, __LINE__);
}

void kq_octree_deleteexclude(kq_toctree *octree, int numexclude)
{
    if (octree == nullptr)
        return;
    kq_array_deletecelldebug(&octree->nbexclude, reinterpret_cast<void **>(&octree->exclude), kq_octree_itemsize,
                             numexclude, kq_octree_source, __LINE__);
}

// A null tree gives an empty OTRE chunk, which kq_octree_loadchunck turns down for lack of VERS.
// The version is what later selects the layout of NODE and EXCL on reading.
int kq_octree_savechunck(kq_toctree *octree, int file)
{
    kq_filechunck_openwrite(file, "OTRE");
    if (octree != nullptr) {
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_filechunck_writechildint(file, "PACK", kq_sys_getpack());
        kq_filechunck_writechildint(file, "LEVL", octree->nblevel);
        writepart(file, "NODE", octree, writenodes);
        writepart(file, "EXCL", octree, writeexcludes);
    }
    return kq_filechunck_close(file);
}

int kq_octree_save(kq_toctree *octree, const char *filename)
{
    char temporary[kq_file_namesize];
    int file = -1;
    // Writing goes through a temporary name, and kq_file_closesave finishes the job with the final
    // one. If no file could be opened, nothing is written and the result is -1.
    kq_file_opensave(filename, &file, temporary);
    if (file < 0)
        return -1;
    kq_octree_savechunck(octree, file);
    return kq_file_closesave(file, filename, temporary);
}

kq_toctree *kq_octree_loadchunck(int file, int end, int offset)
{
    if (kq_filechunck_openread(file, end, "OTRE", offset) < 0) {
        kq_winbox_printcolorconsol(kq_octree_notfound, kq_winbox_warningcolor);
        return nullptr;
    }
    int version = 0;
    if (kq_filechunck_readchildint(file, end, "VERS", &version) == 0 || version < kq_octree_versionfirst) {
        kq_filechunck_close(file);
        return nullptr;
    }
    int pack = 0;
    // The value is not used and the result not checked, so a chunk without PACK loads as well.
    kq_filechunck_readchildint(file, end, "PACK", &pack);
    // Data of a newer version is refused before anything is allocated, since its layout is not
    // known here.
    if (kq_tolvenar_getversion() < version) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_octree_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    kq_toctree *t = newrecord();
    if (t == nullptr || kq_filechunck_readchildint(file, end, "LEVL", &t->nblevel) == 0) {
        kq_filechunck_close(file);
        // No arrays exist yet, so the bare record is given back without release.
        kq_mem_deallocdebug(t, kq_octree_source, __LINE__);
        return nullptr;
    }
    kq_tpart part = readpart(file, end, "NODE", version, [&](kq_tsource &s) { return readnodes(s, t, version); });
    // EXCL is tried only after NODE was read, so part ends up as the first failure or as read.
    if (part == kq_tpart::read)
        part = readpart(file, end, "EXCL", version, [&](kq_tsource &s) { return readexcludes(s, t); });
    kq_filechunck_close(file);
    if (part != kq_tpart::read) {
        if (part == kq_tpart::damaged)
            kq_winbox_printcolorconsol(kq_octree_damaged, kq_winbox_warningcolor);
        // A reader may have stopped halfway; release frees whatever arrays it had already made.
        release(t);
        return nullptr;
    }
    // Needs both parts in place, because the exclude list has first claim on an id. The returned
    // tree still lacks its item pointers.
    dropduplicates(t);
    return t;
}

kq_toctree *kq_octree_load(const char *filename)
{
    return kq_filechunck_loadfile(filename, kq_octree_loadchunck);
}
