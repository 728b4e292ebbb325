/*
 * Builds octrees from generated boxes and checks their shape, walks, copies, edits, lifetime and
 * stored OTRE form. Boxes supplies the items through the insert callback, and the pointers it
 * hands out lead back to ids, so walks can be compared with a brute force search over the same
 * boxes. Stored trees are either saved and loaded again or put together byte by byte and loaded
 * from memory, while the captured console shows which refusals speak. The Octree fixture frees the
 * trees given to keep, so a test that frees a tree itself must not also keep it.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_octree.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_thread.h"
#include "kq_version.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le32;

// These lines are compared in full with the captured console, so a changed wording in the library
// breaks the tests that expect them.
constexpr char imprecision[] = "kq_octree_new() error: Float imprecision detected!";
constexpr char notfound[] = "kq_octree_loadchunck() error: [OTRE] not found!";
constexpr char newer[] = "kq_octree_loadchunck() warning: newer version found.";
constexpr char damaged[] = "kq_octree_loadchunck() error: damaged node data!";

// Axis-aligned boxes answering the insert protocol; excluded ones answer
// only the exclude query, which keeps its own cursor.
struct Box {
    // Absolute corners, not centre and half size; the latter are derived where they are needed.
    float lo[3];
    float hi[3];
    bool excluded = false;
};

// Serves as the user pointer of the build and owns the items. The tree stores addresses of the
// elements of box, so no box may be added once a tree has been built from it.
struct Boxes {
    std::vector<Box> box;
    // Index at which the next exclude query starts. Nothing rewinds it, so once a build has read
    // the excluded boxes to the end, a second build from the same object would be given none.
    int excursor = 0;
    // Number of calls for modes 0 to 2. The exclude query shares its mode with the node query, so
    // both count in the same slot.
    long calls[3] = {};

    // Half size that a box around centre needs on axis a to contain b, which is the distance to
    // its farther face. For a box from 4 to 6 this is 6 seen from 0, and 1 seen from its own
    // centre 5.
    static float extent(const Box &b, float centre, int a)
    {
        return std::fmax(std::fabs(b.hi[a] - centre), std::fabs(b.lo[a] - centre));
    }
    // Answers four kinds of question: the next excluded box, the next box that fits a given node,
    // and the position or half size of the box at *index. The first two return the item's address
    // and write its index; the last two answer through the output pointers alone.
    static void *insert(float x, float y, float z, float *sx, float *sy, float *sz, float *radius, int32_t *index,
                        void *user, int mode)
    {
        Boxes &s = *static_cast<Boxes *>(user);
        // The mode comes from the caller, so it is bounded before it is used as an index.
        if (mode >= 0 && mode <= 2)
            s.calls[mode]++;
        const int n = static_cast<int>(s.box.size());
        // A null radius is what tells the exclude query from the node query, so this test must
        // come before the node branch, which writes through radius.
        if (mode == kq_octree_callbackparamnode && radius == nullptr) {
            for (int i = s.excursor; i < n; i++)
                if (s.box[i].excluded) {
                    *index = i;
                    // Remembers the place after the hit, since this query does not read *index to
                    // learn where to go on.
                    s.excursor = i + 1;
                    return &s.box[i];
                }
            return nullptr;
        }
        if (mode == kq_octree_callbackparamnode) {
            const float c[3] = {x, y, z};
            float *sizes[3] = {sx, sy, sz};
            // The search includes *index itself, so a caller that wants the next item must pass
            // the found index plus one. A negative index starts from the beginning.
            for (int i = *index < 0 ? 0 : *index; i < n; i++) {
                const Box &b = s.box[i];
                if (b.excluded)
                    continue;
                float e[3];
                bool in = true;
                // Stops at the first axis that does not fit, so e is filled completely only when
                // in is still true.
                for (int a = 0; a < 3 && in; a++) {
                    e[a] = extent(b, c[a], a);
                    in = e[a] <= *sizes[a];
                }
                if (!in)
                    continue;
                *index = i;
                // Tightens the caller's sizes to what this item needs; when nothing fits they stay
                // as given. The radius reaches the corner of that box: extents of 3, 4 and 12 give
                // 13.
                for (int a = 0; a < 3; a++)
                    *sizes[a] = e[a];
                *radius = kq_driver_sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
                return &s.box[i];
            }
            return nullptr;
        }
        // An index outside the list leaves the outputs untouched.
        if (*index < 0 || *index >= n)
            return nullptr;
        const Box &b = s.box[*index];
        float v[3];
        // For a box from 4 to 6 the position is 5 and the half size 1.
        for (int a = 0; a < 3; a++)
            v[a] = mode == kq_octree_callbackparamposition ? (b.lo[a] + b.hi[a]) / 2 : (b.hi[a] - b.lo[a]) / 2;
        *sx = v[0];
        *sy = v[1];
        *sz = v[2];
        // A size query may come without a radius, so the pointer is tested before the write.
        if (mode == kq_octree_callbackparamsize && radius != nullptr)
            *radius = kq_driver_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Null is also the answer to a successful position or size query, so it does not mean
        // failure in those modes.
        return nullptr;
    }
    // Turns a stored id back into an address for kq_octree_updatepointer, and gives null for ids
    // outside the list.
    static void *pointer(int32_t id, void *user)
    {
        Boxes &s = *static_cast<Boxes *>(user);
        return id >= 0 && id < static_cast<int>(s.box.size()) ? &s.box[id] : nullptr;
    }
    // Takes centre and half sizes and stores corners; the item's id is its place in the list.
    void add(float cx, float cy, float cz, float ex, float ey, float ez, bool excluded = false)
    {
        box.push_back({{cx - ex, cy - ey, cz - ez}, {cx + ex, cy + ey, cz + ez}, excluded});
    }
    // Pointer subtraction, so p must point into the list of this very object.
    int id(const void *p) const { return static_cast<int>(static_cast<const Box *>(p) - box.data()); }
};

// Centres stay at least 10 inside the range and half sizes stay below about 8, so with the default
// range no box reaches past 98 and each fits a root of half size 100. The tests take their
// expected values from the returned boxes, not from fixed coordinates, so the exact random
// sequence does not matter.
Boxes randomboxes(int n, unsigned seed, float range = 100.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-range + 10, range - 10);
    std::uniform_real_distribution<float> ext(0.25f, 8.0f);
    Boxes s;
    for (int i = 0; i < n; i++)
        s.add(pos(rng), pos(rng), pos(rng), ext(rng), ext(rng), ext(rng));
    return s;
}

// Makes a cubic root around the origin, with s as the callback's user pointer, so s must stay in
// place while the tree's item pointers are in use.
kq_toctree *build(Boxes &s, float half = 100.0f, float minimum = 1.0f)
{
    return kq_octree_new(0, 0, 0, half, half, half, minimum, Boxes::insert, &s);
}

// Which node holds each id (several when shared).
std::map<int, std::vector<int>> holders(const kq_toctree *t)
{
    // Node indexes come out in rising order, and an id held by no node has no entry, so count
    // answers 0 for it.
    std::map<int, std::vector<int>> h;
    for (int i = 0; i < t->nbnode; i++)
        for (int k = 0; k < t->node[i].nbinclude; k++)
            h[t->node[i].include[k].id].push_back(i);
    return h;
}

// The shape every tree keeps: children after their parent, one level
// down, one parent each, references at their index; no empty node.
void expectshape(const kq_toctree *t)
{
    // Counts how often each node is named as a child. With children always above their parent
    // there can be no cycle, and with one parent each the nodes form a single tree under node 0.
    // The tree passed in must have at least one node.
    std::vector<int> parents(static_cast<size_t>(t->nbnode), 0);
    for (int i = 0; i < t->nbnode; i++) {
        const kq_toctreenode &n = t->node[i];
        EXPECT_TRUE(n.nbchild > 0 || n.nbinclude > 0) << "node " << i << " has neither children nor items";
        EXPECT_EQ(n.flags, 0u);
        for (int k = 0; k < n.nbchild; k++) {
            const int c = n.child[k].index;
            // These two must hold before c is used as an index. A failed ASSERT leaves this helper
            // alone, and the calling test runs on.
            ASSERT_GT(c, i);
            ASSERT_LT(c, t->nbnode);
            EXPECT_EQ(n.child[k].node, &t->node[c]);
            EXPECT_EQ(t->node[c].level, n.level + 1);
            parents[c]++;
        }
    }
    EXPECT_EQ(t->node[0].level, 0);
    for (int i = 1; i < t->nbnode; i++)
        EXPECT_EQ(parents[i], 1) << "node " << i;
}

// Adds ownership of trees to the capture fixture, so that a test which stops at a failed ASSERT
// still releases what it has kept.
class Octree : public kq_chunkfilecapturetest {
protected:
    void TearDown() override
    {
        // Trees go before the base class is torn down. One free is enough only for a tree whose
        // reference count is 0, since a higher count is merely lowered.
        for (kq_toctree *t : trees)
            kq_octree_free(t);
        kq_chunkfilecapturetest::TearDown();
    }
    // Passes null through without storing it, so a call can be wrapped directly and the result
    // tested afterwards.
    kq_toctree *keep(kq_toctree *t)
    {
        if (t != nullptr)
            trees.push_back(t);
        return t;
    }
    std::vector<kq_toctree *> trees;
};

// ---- build ----

TEST_F(Octree, thousand_boxes_every_id_held_no_empty_node_no_imprecision)
{
    Boxes s = randomboxes(1000, 7);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    EXPECT_GT(t->nbnode, 8);
    EXPECT_EQ(t->nblevel, 7); // 100.5 halved until below 1
    expectshape(t);
    std::map<int, std::vector<int>> h = holders(t);
    EXPECT_EQ(h.size(), 1000u);
    for (int id = 0; id < 1000; id++) {
        ASSERT_EQ(h.count(id), 1u) << id;
        // An id may sit in more than one node, so the containment check runs for each holder.
        for (int n : h[id]) {
            const kq_toctreenode &nd = t->node[n];
            EXPECT_EQ(nd.include[0].pointer != nullptr, true);
            // The holder's box holds the item.
            for (int a = 0; a < 3; a++) {
                const float c = a == 0 ? nd.posx : a == 1 ? nd.posy : nd.posz;
                const float e = a == 0 ? nd.sizex : a == 1 ? nd.sizey : nd.sizez;
                // Measured from the node's centre, the item's farthest face must lie within the
                // node's half size on each axis.
                EXPECT_LE(Boxes::extent(s.box[id], c, a), e) << id;
            }
        }
    }
    // Id and pointer are stored side by side in a cell; turning the pointer back into an index
    // proves that they belong to the same box.
    for (int i = 0; i < t->nbnode; i++)
        for (int k = 0; k < t->node[i].nbinclude; k++)
            EXPECT_EQ(s.id(t->node[i].include[k].pointer), t->node[i].include[k].id);
    for (const std::string &line : capture.console)
        EXPECT_NE(line, imprecision);
    // A fresh tree has no exclude items here because randomboxes marks none, and it starts with no
    // extra reference and no parent.
    EXPECT_EQ(t->nbexclude, 0);
    EXPECT_EQ(t->ref, 0);
    EXPECT_EQ(t->parentvalue, nullptr);
}

TEST_F(Octree, refusals_give_null)
{
    struct Case {
        const char *what;
        float half;
        float minimum;
        bool items;
    };
    const Case cases[] = {
        {"minimum above every half size + 0.5", 10.0f, 10.6f, true},
        {"minimum allowing one halving", 10.0f, 6.0f, true},
        {"minimum 0 never ends the level count", 10.0f, 0.0f, true},
        {"negative minimum", 10.0f, -1.0f, true},
        {"minimum not a number", 10.0f, NAN, true},
        {"endless half size", INFINITY, 1.0f, true},
        {"nothing fits the root", 10.0f, 1.0f, false},
    };
    for (const Case &c : cases) {
        Boxes s;
        if (c.items) {
            s.add(-5, -5, -5, 1, 1, 1);
            s.add(5, 5, 5, 1, 1, 1);
        } else {
            // The minimum is acceptable in this row; the refusal comes from the item, whose half
            // size of 50 exceeds the root on x, so the root query finds nothing.
            s.add(0, 0, 0, 50, 1, 1); // wider than the root
        }
        EXPECT_EQ(kq_octree_new(0, 0, 0, c.half, c.half, c.half, c.minimum, Boxes::insert, &s), nullptr) << c.what;
    }
    Boxes s;
    s.add(-5, -5, -5, 1, 1, 1);
    // The count starts from 10.5: the halves are 5.25 and 2.625, so a minimum of 3 is passed after
    // two steps. With the minimum of 6 in the table, one step is already enough, and that tree is
    // refused.
    kq_toctree *two = keep(kq_octree_new(0, 0, 0, 10, 10, 10, 3.0f, Boxes::insert, &s));
    ASSERT_NE(two, nullptr) << "two halvings are enough";
    EXPECT_EQ(two->nblevel, 2);
    // Covers the table above as well: the refusals are silent.
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(Octree, no_item_at_the_root_leaves_radius_zero_and_sizes_zero)
{
    // Only the mode 0 calls at the root centre with the root's sizes are
    // answered here: the root loop's first call gives nothing.
    Boxes s;
    s.add(0, 0, 0, 50, 50, 50);
    EXPECT_EQ(build(s, 10.0f), nullptr);
    // The total leaves no room for an exclude query, which would have been counted in the same
    // slot.
    EXPECT_EQ(s.calls[0], 1 + 24) << "one root query, then the 24 candidates of a zero-sized root";
}

TEST_F(Octree, an_item_in_overlapping_candidates_ends_in_the_smaller)
{
    Boxes s;
    s.add(0, 0, 0, 10, 10, 10);   // 0: anchors the root, fits no candidate
    s.add(5, 5, 0, 0.5, 0.5, 0.5); // 1: fits three overlapping candidates
    s.add(5, -3, 0, 0.5, 0.5, 0.5);
    s.add(-6, 5, 0, 0.5, 0.5, 0.5);
    // The root is searched with the half size plus 0.5, so 9.5 becomes 10 and item 0, which
    // reaches exactly 10, still fits.
    kq_toctree *t = keep(build(s, 9.5f));
    ASSERT_NE(t, nullptr);
    expectshape(t);
    std::map<int, std::vector<int>> h = holders(t);
    EXPECT_EQ(h[0], std::vector<int>{0});
    // Item 1 fitted candidates 18, 21 and 23; 18 (with item 2) was the
    // smallest after tightening, 21 and 23 lost everything and went.
    ASSERT_EQ(h[1].size(), 1u);
    const kq_toctreenode &holder = t->node[h[1][0]];
    EXPECT_EQ(holder.level, 1);
    EXPECT_EQ(holder.nbinclude, 1);
    const float box[6] = {holder.posx, holder.posy, holder.posz, holder.sizex, holder.sizey, holder.sizez};
    // The holder is centred on item 1, and its half size is the item's 0.5 plus a margin of 0.5.
    const float want[6] = {5, 5, 0, 1, 1, 1};
    for (int a = 0; a < 6; a++)
        EXPECT_FLOAT_EQ(box[a], want[a]) << a;
    // Candidates 10, 16 and 18 remain, in table order: 19 and 20 tied with
    // 10 on item 2, lost it to the first and went.
    ASSERT_EQ(t->node[0].nbchild, 3);
    // The third child left is candidate 18, the one that kept item 1.
    EXPECT_EQ(t->node[0].child[2].index, h[1][0]);
    EXPECT_EQ(h[2], std::vector<int>{t->node[0].child[0].index});
    EXPECT_EQ(h[3].size(), 1u) << "item 3 kept by 16 alone";
}

TEST_F(Octree, a_child_within_half_a_unit_gives_its_items_back)
{
    Boxes s;
    s.add(0, 0, 0, 1, 1, 1);               // 0: the root's size
    s.add(0.5f, 0, 0, 0.25f, 0.5f, 0.5f);  // 1: its candidates' boxes tighten to 0.25 of the root
    s.add(-0.85f, -0.85f, -0.85f, 0.05f, 0.05f, 0.05f); // 2: a small child of its own
    // The half size of 0.5 plus 0.5 gives a root of 1, which item 0 fills exactly.
    kq_toctree *t = keep(kq_octree_new(0, 0, 0, 0.5f, 0.5f, 0.5f, 0.1f, Boxes::insert, &s));
    ASSERT_NE(t, nullptr);
    std::map<int, std::vector<int>> h = holders(t);
    EXPECT_EQ(h[1], std::vector<int>{0}) << "item 1 stays with the root";
    EXPECT_EQ(h[0], std::vector<int>{0});
    // Candidates 1, 10, 16, 18, 19, 20, 22 and 23 became nodes 1 to 8; the
    // four of item 1 went empty, the four of item 2 tied on it and the
    // first kept it alone, shifted down to 1.
    EXPECT_EQ(h[2], std::vector<int>{1});
    // Counting nodes shows that the emptied candidates were removed and not just left without
    // items.
    ASSERT_EQ(t->nbnode, 2);
    ASSERT_EQ(t->node[0].nbchild, 1);
    EXPECT_EQ(t->node[0].child[0].index, 1);
    expectshape(t);
}

TEST_F(Octree, a_full_tie_leaves_the_item_in_the_first_sibling_alone)
{
    // Item 1 fits the centred candidates 9, 17, 20 and 23, which all tighten
    // to its box: the same sphere and radius in each. The default level
    // checks the built tree.
    Boxes s;
    // Reaches 10 on each axis, so it fits the root of 9.5 + 0.5 but none of the smaller
    // candidates.
    s.add(0, 0, 0, 10, 10, 10);
    s.add(0, 0, 0, 1, 1, 1);
    kq_toctree *t = keep(build(s, 9.5f));
    ASSERT_NE(t, nullptr);
    expectshape(t);
    std::map<int, std::vector<int>> h = holders(t);
    // A size of 1 is the point of the test: the item fitted four siblings, and a tie in sphere and
    // radius must still end in one holder.
    ASSERT_EQ(h[1].size(), 1u);
    ASSERT_EQ(t->node[0].nbchild, 1) << "the other three lost it and went";
    const kq_toctreenode &holder = t->node[t->node[0].child[0].index];
    EXPECT_EQ(h[1][0], t->node[0].child[0].index);
    const float box[6] = {holder.posx, holder.posy, holder.posz, holder.sizex, holder.sizey, holder.sizez};
    const float want[6] = {0, 0, 0, 1.5f, 1.5f, 1.5f}; // candidate 9's half sizes (5, 5, 5) tightened
    for (int a = 0; a < 6; a++)
        EXPECT_FLOAT_EQ(box[a], want[a]) << a;
    // The streamed front() is evaluated only when the expectation fails, which means the list has
    // an element, so an empty list is not read.
    EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
    EXPECT_TRUE(capture.console.empty()) << capture.console.front();
}

TEST_F(Octree, exclude_items_come_from_the_exclude_query)
{
    Boxes s = randomboxes(50, 3);
    // Added after 50 random boxes, so the two excluded ones have ids 50 and 51.
    s.add(0, 0, 0, 1, 1, 1, true);
    s.add(1, 1, 1, 1, 1, 1, true);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(kq_octree_getnbexclude(t), 2);
    int id = -1;
    void *p = nullptr;
    kq_octree_getexclude(t, 1, &id, &p);
    // Position 1 is the second exclude item, which shows that the list keeps the order in which
    // the callback gave them.
    EXPECT_EQ(id, 51);
    EXPECT_EQ(p, &s.box[51]);
    // The node query passes over excluded boxes, so they must appear in no node.
    EXPECT_EQ(holders(t).count(50), 0u);
}

// ---- walk ----

struct Query {
    // Centre of the query sphere, with its radius in r. A Query made with empty braces has both at
    // 0.
    float c[3];
    float r;
    // The object that the tree's item pointers lead into. It must be set before a walk, since the
    // callbacks use it to turn items back into ids.
    const Boxes *s;
    std::set<int> offered;
    // Counts the calls made for node boxes, those with a null item, and so shows how much of the
    // tree was visited.
    long boxcalls = 0;
    int takewhole = -1; // answer 1 at this depth of box calls (level)
    std::set<const void *> wholenodes;
};

// Adds up, per axis, the squared gap between the sphere's centre and the box, with 0 where the
// centre lies within the box's span. Gaps of 3, 4 and 0 give 25, so a radius of 5 still counts as
// a hit: touching is enough.
bool spherebox(const float c[3], float r, const float p[3], const float e[3])
{
    float d = 0;
    for (int a = 0; a < 3; a++) {
        float v = std::fmax(std::fabs(c[a] - p[a]) - e[a], 0.0f);
        d += v * v;
    }
    return d <= r * r;
}

// Plays two parts, told apart by item. For a node's box it answers 0 to go on down or -1 to leave
// that subtree out. For an item it records the id without testing it against the sphere, so the
// recorded set may hold more than the true hits.
int32_t spheretest(float x, float y, float z, float sx, float sy, float sz, float radius, void *item, void *user)
{
    Query &q = *static_cast<Query *>(user);
    if (item == nullptr) {
        q.boxcalls++;
        const float p[3] = {x, y, z};
        const float e[3] = {sx, sy, sz};
        return spherebox(q.c, q.r, p, e) ? 0 : -1;
    }
    (void)radius;
    // A set, so an id offered from several nodes is recorded once and repeats are not noticed
    // here.
    q.offered.insert(q.s->id(item));
    return 0;
}

// Tests each box directly, without the tree, and so gives the reference that a walk must cover. It
// uses the same overlap rule as spheretest, which makes the two comparable.
std::set<int> bruteforce(const Boxes &s, const float c[3], float r)
{
    std::set<int> hits;
    for (size_t i = 0; i < s.box.size(); i++) {
        const Box &b = s.box[i];
        const float p[3] = {(b.lo[0] + b.hi[0]) / 2, (b.lo[1] + b.hi[1]) / 2, (b.lo[2] + b.hi[2]) / 2};
        const float e[3] = {(b.hi[0] - b.lo[0]) / 2, (b.hi[1] - b.lo[1]) / 2, (b.hi[2] - b.lo[2]) / 2};
        if (spherebox(c, r, p, e))
            hits.insert(static_cast<int>(i));
    }
    return hits;
}

// The same count and seed give the same queries again, which the threaded test relies on. Each one
// keeps a pointer to s, so s must outlive them.
std::vector<Query> queries(const Boxes &s, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-100, 100);
    std::uniform_real_distribution<float> rad(1, 30);
    std::vector<Query> q(static_cast<size_t>(n));
    for (Query &e : q) {
        e.c[0] = pos(rng);
        e.c[1] = pos(rng);
        e.c[2] = pos(rng);
        e.r = rad(rng);
        e.s = &s;
    }
    return q;
}

TEST_F(Octree, sphere_queries_offer_a_superset_of_the_brute_force_hits)
{
    Boxes s = randomboxes(1000, 11);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    long offered = 0;
    for (Query &q : queries(s, 300, 5)) {
        ASSERT_EQ(kq_octree_test(t, spheretest, &q), 0);
        // A missing hit is the failure to catch: a subtree was left out although one of its items
        // touches the sphere.
        for (int hit : bruteforce(s, q.c, q.r))
            ASSERT_EQ(q.offered.count(hit), 1u) << hit;
        offered += static_cast<long>(q.offered.size());
    }
    // 300 queries over 1000 boxes could offer 300000 items; staying below a quarter shows that
    // subtrees really are skipped.
    EXPECT_LT(offered, 300L * 1000 / 4) << "the tree prunes";
}

// Answers 1 at the first box call, counting every later box call.
int32_t takefirst(float, float, float, float, float, float, float, void *item, void *user)
{
    Query &q = *static_cast<Query *>(user);
    if (item == nullptr) {
        q.boxcalls++;
        // The root itself gets no box call, so the first call is for its first child. Taking that
        // one with 1 and refusing the rest with -1 leaves a single subtree to be offered.
        return q.boxcalls == 1 ? 1 : -1;
    }
    q.offered.insert(q.s->id(item));
    return 0;
}

// Collects the ids at and below node n by following child indexes. A node carrying the skip flag
// ends its branch, except node 0, whose flag is ignored here.
std::set<int> subtreeids(const kq_toctree *t, int n)
{
    std::set<int> ids;
    const kq_toctreenode &nd = t->node[n];
    if ((nd.flags & kq_octree_flagskip) != 0 && n != 0)
        return ids;
    for (int k = 0; k < nd.nbinclude; k++)
        ids.insert(nd.include[k].id);
    for (int k = 0; k < nd.nbchild; k++)
        for (int id : subtreeids(t, nd.child[k].index))
            ids.insert(id);
    return ids;
}

TEST_F(Octree, answer_one_takes_the_subtree_without_box_calls)
{
    Boxes s = randomboxes(1000, 13);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    const kq_toctreenode &root = t->node[0];
    ASSERT_GT(root.nbchild, 1);
    const int first = root.child[0].index;
    // Without grandchildren the check on box calls would pass without proving anything.
    ASSERT_GT(t->node[first].nbchild, 0) << "a subtree of more than one level";
    Query q{};
    q.s = &s;
    EXPECT_EQ(kq_octree_test(t, takefirst, &q), 0);
    // One call for each child of the root; any call inside the taken subtree would push the count
    // higher.
    EXPECT_EQ(q.boxcalls, root.nbchild) << "no box call below the taken child";
    std::set<int> want = subtreeids(t, first);
    // The root's own items are offered without any box call, so they belong to the expected set
    // too.
    for (int k = 0; k < root.nbinclude; k++)
        want.insert(root.include[k].id);
    EXPECT_EQ(q.offered, want);
}

// Every item cell its own id and pointer, so that shared ids do not blur
// which node offered what.
Boxes relabel(kq_toctree *t)
{
    // Gives each item cell in the tree a distinct id and a box of its own to point at. The tree is
    // changed by this, and its ids no longer refer to the boxes it was built from.
    Boxes cells;
    int n = 0;
    for (int i = 0; i < t->nbnode; i++)
        n += t->node[i].nbinclude;
    // Sized once before any address is taken, because growing the vector later would move the
    // elements the tree points at. Returning the object by value keeps the same storage.
    cells.box.resize(static_cast<size_t>(n));
    int id = 0;
    for (int i = 0; i < t->nbnode; i++)
        for (int k = 0; k < t->node[i].nbinclude; k++, id++)
            kq_octree_nodesetinclude(t, i, k, id, &cells.box[id]);
    return cells;
}

TEST_F(Octree, a_flagged_node_and_its_subtree_are_never_offered)
{
    Boxes s = randomboxes(1000, 17);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    Boxes cells = relabel(t);
    int flagged = t->node[0].child[0].index;
    ASSERT_GT(t->node[flagged].nbchild, 0);
    // Must be gathered before the flag is set, since subtreeids returns nothing for a flagged
    // node.
    std::set<int> hidden = subtreeids(t, flagged);
    ASSERT_FALSE(hidden.empty());
    t->node[flagged].flags = kq_octree_flagskip;
    Query q{};
    // The centre is the origin and the radius covers the whole tree, so no node is left out by
    // distance and only the flag can hide one.
    q.r = 1000;
    q.s = &cells;
    ASSERT_EQ(kq_octree_test(t, spheretest, &q), 0);
    for (int id : hidden)
        EXPECT_EQ(q.offered.count(id), 0u) << id;
    // Relabelled ids are unique, so the offered and hidden counts must add up to the number of
    // cells.
    EXPECT_EQ(q.offered.size() + hidden.size(), cells.box.size()) << "everything else offered";
}

struct Trace {
    // One row per call: position, sizes, sphere radius, then 1 for an item or 0 for a null item.
    std::vector<std::vector<float>> calls;
    // Index of the call, counted from 0, that answers with stopwith. At -1 no call matches and the
    // walk runs through.
    int stopat = -1;
    int stopwith = 0;
};

int32_t trace(float x, float y, float z, float sx, float sy, float sz, float r, void *item, void *user)
{
    Trace &tr = *static_cast<Trace *>(user);
    tr.calls.push_back({x, y, z, sx, sy, sz, r, item == nullptr ? 0.0f : 1.0f});
    // The call has just been recorded, so its own index is the size minus one. With stopat 0 and
    // stopwith 7 the very first call answers 7.
    return static_cast<int>(tr.calls.size()) - 1 == tr.stopat ? tr.stopwith : 0;
}

TEST_F(Octree, exclude_items_come_first_and_results_follow_the_stopper)
{
    Boxes s = randomboxes(100, 19);
    s.add(0, 0, 0, 1, 1, 1, true);
    s.add(2, 2, 2, 1, 1, 1, true);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    Trace tr;
    EXPECT_EQ(kq_octree_test(t, trace, &tr), 0);
    ASSERT_GT(tr.calls.size(), 2u);
    // Exclude items belong to no node, so they arrive with position 0 and with -1 for the sizes
    // and the radius.
    const std::vector<float> exclude = {0, 0, 0, -1, -1, -1, -1, 1};
    EXPECT_EQ(tr.calls[0], exclude);
    EXPECT_EQ(tr.calls[1], exclude);
    const kq_toctreenode &root = t->node[0];
    for (int k = 0; k < root.nbinclude; k++) {
        // An item is offered with the box and sphere of the node holding it, not with its own.
        const std::vector<float> item = {root.posx, root.posy, root.posz, root.sizex, root.sizey, root.sizez,
                                         root.sphere, 1};
        EXPECT_EQ(tr.calls[2 + k], item) << "the root's items before any box call";
    }
    struct Stop {
        int at;
        int answer;
        int result;
    };
    const int firstnodeitem = 2;
    int firstbox = 2 + root.nbinclude;
    // The rows show how an answer becomes the result. From an exclude item 7 and -3 come back
    // unchanged, from a node's item 5 comes back as -1, and 9 from a box call does not stop the
    // walk, which ends with 0.
    const Stop stops[] = {{0, 7, 7}, {1, -3, -3}, {firstnodeitem, 5, -1}, {firstbox, 9, 0}};
    for (const Stop &st : stops) {
        // Without items in the root, call 2 would be a box call and would follow a different rule.
        if (st.at == firstnodeitem && root.nbinclude == 0)
            continue;
        Trace stopper;
        stopper.stopat = st.at;
        stopper.stopwith = st.answer;
        EXPECT_EQ(kq_octree_test(t, trace, &stopper), st.result) << st.at;
        if (st.result != 0) {
            EXPECT_EQ(static_cast<int>(stopper.calls.size()), st.at + 1) << "nothing after the stopper";
        }
    }
    // Borrows the exclude list of t and lives on the stack, so it must not be freed as a tree.
    kq_toctree empty{};
    empty.nbexclude = t->nbexclude;
    empty.exclude = t->exclude;
    Trace none;
    EXPECT_EQ(kq_octree_test(&empty, trace, &none), 0);
    EXPECT_TRUE(none.calls.empty()) << "no nodes: not even the exclude items";
    EXPECT_EQ(kq_octree_test(nullptr, trace, &none), 0);
}

// Four worker slots test the same tree at once.
struct Shared {
    kq_toctree *tree;
    // Points to an array of four lists, one per slot, so no two threads write to the same Query.
    std::vector<Query> *q;
    // Atomic because the four slots raise it at the same time.
    std::atomic<int> done{0};
};
// The worker receives nothing but its slot number, so the shared data has to be reached through a
// global, set before the threads are created.
Shared *shared = nullptr;

int worker(int slot)
{
    std::vector<Query> &q = shared->q[slot];
    for (Query &e : q)
        kq_octree_test(shared->tree, spheretest, &e);
    shared->done++;
    return 0;
}

TEST_F(Octree, four_worker_slots_walk_at_once_with_the_same_answers)
{
    Boxes s = randomboxes(1000, 23);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    // Answers from a single thread, kept as the reference for each slot.
    std::vector<Query> alone = queries(s, 100, 29);
    for (Query &e : alone)
        kq_octree_test(t, spheretest, &e);
    std::vector<Query> per[4];
    for (std::vector<Query> &p : per)
        p = queries(s, 100, 29);
    Shared sh;
    sh.tree = t;
    sh.q = per;
    shared = &sh;
    // Comes before the install so that four slots exist whatever machine runs the test.
    kq_thread_forcenbcore(4);
    ASSERT_EQ(kq_thread_install(), 0);
    ASSERT_EQ(kq_thread_getnbcore(), 4);
    for (int slot = 3; slot >= 0; slot--)
        kq_thread_create(slot, worker);
    kq_thread_releaseall();
    // The results are read only after this loop has undone every install; sh is a local of this
    // test and must outlive the workers.
    while (kq_thread_getinstallcount() >= 0)
        kq_thread_uninstall();
    kq_thread_forcenbcore(0);
    shared = nullptr;
    EXPECT_EQ(sh.done.load(), 4);
    for (const std::vector<Query> &p : per)
        for (size_t i = 0; i < p.size(); i++) {
            EXPECT_EQ(p[i].offered, alone[i].offered) << i;
            // Equal box calls show that the same path was taken, not just that the same items were
            // found.
            EXPECT_EQ(p[i].boxcalls, alone[i].boxcalls) << i;
        }
}

// ---- copy, optimize, edits, lifetime ----

TEST_F(Octree, a_copy_walks_its_own_nodes_before_and_after_updatepointer)
{
    Boxes s = randomboxes(300, 31);
    // Not handed to keep, because the test frees the source itself halfway through.
    kq_toctree *t = build(s);
    ASSERT_NE(t, nullptr);
    // Gives the source a parent value and an extra reference, so that the zeros in the copy prove
    // these are not carried over.
    kq_octree_setparentclass(t, &s, nullptr);
    kq_octree_addref(t);
    kq_toctree *c = keep(kq_octree_copy(t));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ref, 0);
    EXPECT_EQ(c->parentvalue, nullptr);
    ASSERT_EQ(c->nbnode, t->nbnode);
    EXPECT_NE(c->node, t->node);
    Query before{};
    before.r = 50;
    before.s = &s;
    Query original = before;
    kq_octree_test(t, spheretest, &original);
    // The source goes first: its nodes are no longer there to read.
    kq_octree_free(t);
    kq_octree_free(t);
    kq_octree_test(c, spheretest, &before);
    // The copy's nodes must be its own, since the source is gone by now; the boxes behind the item
    // pointers still belong to s.
    EXPECT_EQ(before.offered, original.offered);
    kq_octree_updatepointer(c, Boxes::pointer, &s);
    for (int i = 0; i < c->nbnode; i++)
        for (int k = 0; k < c->node[i].nbchild; k++)
            EXPECT_EQ(c->node[i].child[k].node, &c->node[c->node[i].child[k].index]);
    Query after = original;
    after.offered.clear();
    after.boxcalls = 0;
    kq_octree_test(c, spheretest, &after);
    EXPECT_EQ(after.offered, original.offered);
}

TEST_F(Octree, optimize_removes_emptied_nodes_and_shifts_the_indexes_above)
{
    Boxes s = randomboxes(400, 37);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    // A leaf in the middle of the array, emptied by hand.
    std::vector<int> parent(static_cast<size_t>(t->nbnode), -1);
    for (int i = 0; i < t->nbnode; i++)
        for (int k = 0; k < t->node[i].nbchild; k++)
            parent[t->node[i].child[k].index] = i;
    int leaf = -1;
    // Picks a node without children that is not the last, so that indexes above it have to shift.
    // Its parent must keep another child or an item, or the parent would become empty too and more
    // than one node would go.
    for (int i = t->nbnode / 2; i < t->nbnode - 1 && leaf < 0; i++)
        if (t->node[i].nbchild == 0 && (t->node[parent[i]].nbchild > 1 || t->node[parent[i]].nbinclude > 0))
            leaf = i;
    ASSERT_GT(leaf, 0);
    ASSERT_LT(leaf, t->nbnode - 1);
    // Deletes at position 0 each time, since the remaining items move down.
    while (kq_octree_nodegetnbinclude(t, leaf) > 0)
        kq_octree_nodedeleteinclude(t, leaf, 0);
    // The expected child lists after the removal: the leaf's own row and the reference to it are
    // dropped, and higher indexes fall by one. With leaf 40, a child at 41 is expected at 40 and
    // one at 39 stays.
    std::vector<std::vector<int>> kids;
    for (int i = 0; i < t->nbnode; i++) {
        std::vector<int> k;
        for (int j = 0; j < t->node[i].nbchild; j++)
            if (t->node[i].child[j].index != leaf)
                k.push_back(t->node[i].child[j].index > leaf ? t->node[i].child[j].index - 1
                                                              : t->node[i].child[j].index);
        if (i != leaf)
            kids.push_back(k);
    }
    const int before = t->nbnode;
    kq_octree_optimize(t);
    ASSERT_EQ(t->nbnode, before - 1);
    for (int i = 0; i < t->nbnode; i++) {
        std::vector<int> k;
        for (int j = 0; j < t->node[i].nbchild; j++)
            k.push_back(t->node[i].child[j].index);
        EXPECT_EQ(k, kids[i]) << i;
    }
    expectshape(t);
    // A tree emptied of every item loses every node, the root too.
    for (int i = 0; i < t->nbnode; i++)
        while (kq_octree_nodegetnbinclude(t, i) > 0)
            kq_octree_nodedeleteinclude(t, i, 0);
    // With no item left anywhere, each node counts as empty once its children are gone, so the
    // removal must reach the root.
    kq_octree_optimize(t);
    EXPECT_EQ(t->nbnode, 0);
    EXPECT_EQ(t->node, nullptr);
}

TEST_F(Octree, accessors_and_their_invalid_indexes)
{
    Boxes s = randomboxes(200, 41);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    const int n = t->nbnode;
    // Below the range, just past its end, and the largest int, where an index calculation could
    // overflow.
    for (int bad : {-1, n, 0x7fffffff}) {
        float x = 7, y = 8, z = 9;
        kq_octree_nodegetpos(t, bad, &x, &y, &z);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(z, 9);
        kq_octree_nodegetsize(t, bad, &x, &y, &z);
        // Unlike the position getter, which leaves its outputs alone, the size getter writes zeros
        // for an invalid node.
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(z, 0);
        EXPECT_EQ(kq_octree_nodegetlevel(t, bad), 0);
        EXPECT_EQ(kq_octree_nodegetsphere(t, bad), 0.0f);
        EXPECT_EQ(kq_octree_nodegetnbinclude(t, bad), 0);
        int id = 5;
        // The address of id serves as a marker that the getters must leave in place.
        void *p = &id;
        kq_octree_nodegetinclude(t, bad, 0, &id, &p);
        // Here the item position is the invalid part. The node count says nothing about positions
        // inside node 0, so it is replaced by that node's item count, the first position past its
        // end.
        kq_octree_nodegetinclude(t, 0, bad == n ? t->node[0].nbinclude : bad, &id, &p);
        kq_octree_getexclude(t, bad, &id, &p);
        EXPECT_EQ(id, 5);
        EXPECT_EQ(p, &id);
        kq_octree_nodesetinclude(t, bad, 0, 1, nullptr);
        kq_octree_nodeinsertinclude(t, bad, 0);
        kq_octree_nodedeleteinclude(t, 0, -1);
        kq_octree_setexclude(t, bad, 1, nullptr);
        kq_octree_deleteexclude(t, bad);
    }
    float x = 0, y = 0, z = 0;
    kq_octree_nodegetsize(nullptr, 0, &x, &y, &z);
    const int last = n - 1;
    kq_octree_nodegetpos(t, last, &x, &y, &z);
    EXPECT_EQ(x, t->node[last].posx);
    EXPECT_EQ(z, t->node[last].posz);
    EXPECT_EQ(kq_octree_nodegetlevel(t, last), t->node[last].level);
    EXPECT_EQ(kq_octree_nodegetsphere(t, last), t->node[last].sphere);
    // Include edits: a zeroed cell at the position, references refreshed.
    const int items = kq_octree_nodegetnbinclude(t, 0);
    kq_octree_nodeinsertinclude(t, 0, items + 1);
    EXPECT_EQ(kq_octree_nodegetnbinclude(t, 0), items) << "beyond the count";
    // Inserting at 0 makes room in front, and the new cell must read as id 0 and null, overwriting
    // the markers set below.
    kq_octree_nodeinsertinclude(t, 0, 0);
    ASSERT_EQ(kq_octree_nodegetnbinclude(t, 0), items + 1);
    int id = 3;
    void *p = &id;
    kq_octree_nodegetinclude(t, 0, 0, &id, &p);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(p, nullptr);
    // The address of s is just a recognisable value; nothing follows it.
    kq_octree_nodesetinclude(t, 0, 0, 77, &s);
    kq_octree_nodegetinclude(t, 0, 0, &id, &p);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(p, &s);
    // Breaks references by hand so that the following delete has something to restore; expectshape
    // then compares each reference with its index.
    for (int i = 0; i < t->nbnode; i++)
        if (t->node[i].nbchild > 0)
            t->node[i].child[0].node = nullptr;
    kq_octree_nodedeleteinclude(t, 0, 0);
    expectshape(t);
    // Exclude edits.
    kq_octree_insertexclude(t, 1);
    EXPECT_EQ(kq_octree_getnbexclude(t), 0);
    kq_octree_insertexclude(t, 0);
    kq_octree_setexclude(t, 0, 12, &s);
    kq_octree_getexclude(t, 0, &id, &p);
    EXPECT_EQ(id, 12);
    EXPECT_EQ(p, &s);
    kq_octree_deleteexclude(t, 0);
    EXPECT_EQ(kq_octree_getnbexclude(t), 0);
    // Removing the last exclude item must also release the array and leave null behind.
    EXPECT_EQ(t->exclude, nullptr);
}

// Globals, because the parent callback receives only the parent value and has no other way to
// report back.
int parentcalls = 0;
void *parentseen = nullptr;
void parentgone(void *value)
{
    parentcalls++;
    parentseen = value;
}

TEST_F(Octree, free_runs_the_parent_callback_once_below_zero_and_deleteall_zeroes)
{
    Boxes s = randomboxes(100, 43);
    kq_toctree *t = build(s);
    ASSERT_NE(t, nullptr);
    // Reset here, since globals keep their value from one test to the next.
    parentcalls = 0;
    kq_octree_setparentclass(t, &s, parentgone);
    EXPECT_EQ(kq_octree_getparentclass(t), &s);
    kq_octree_addref(t);
    EXPECT_EQ(kq_octree_getref(t), 1);
    // With a count of 1 this only lowers it: the tree stays usable and the callback does not run.
    // The next free finds the count at 0 and releases everything.
    EXPECT_EQ(kq_octree_free(t), 0);
    EXPECT_EQ(parentcalls, 0);
    EXPECT_GT(kq_octree_getnbnode(t), 1) << "still whole";
    kq_octree_free(t);
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(parentseen, &s);
    // No parent value: no call.
    kq_toctree *u = build(s);
    kq_octree_setparentclass(u, nullptr, parentgone);
    kq_octree_free(u);
    EXPECT_EQ(parentcalls, 1);
    // Embedded: emptied, parent pair and count zeroed, never freed.
    kq_toctree *v = build(s);
    // Copies the struct's fields alone, so embedded now holds the only pointers to the arrays. The
    // deallocation after it releases just the outer struct and must not be a kq_octree_free, which
    // would take the arrays as well.
    kq_toctree embedded = *v;
    kq_mem_dealloc(v);
    embedded.parentvalue = &s;
    embedded.parentcallback = parentgone;
    embedded.ref = 3;
    kq_octree_deleteall(&embedded);
    const kq_toctree zero{};
    // Compares the whole struct, so each field has to be zeroed, the parent pair and the count
    // included.
    EXPECT_EQ(std::memcmp(&embedded, &zero, sizeof zero), 0);
    // A parent value and callback were set, yet deleteall must clear them without making the call.
    EXPECT_EQ(parentcalls, 1);
}

// ---- OTRE ----

std::string filebytes(const char *name)
{
    return readall(name);
}

// Presents the bytes under a file name, loads them through the ordinary path and takes the name
// away again, so the next call can reuse it. The string stays alive until after the uninstall.
kq_toctree *loadbytes(const bytes &b)
{
    kq_filememory_directinstall("o.otr", b.data(), static_cast<int>(b.size()));
    kq_toctree *t = kq_octree_load("o.otr");
    kq_filememory_uninstall("o.otr");
    return t;
}

// The same tree: counts, nodes, children and ids.
void expectsame(const kq_toctree *a, const kq_toctree *b)
{
    // The counts are asserted first, because the loops below index both trees by the counts of a.
    ASSERT_EQ(a->nblevel, b->nblevel);
    ASSERT_EQ(a->nbnode, b->nbnode);
    ASSERT_EQ(a->nbexclude, b->nbexclude);
    for (int i = 0; i < a->nbnode; i++) {
        const kq_toctreenode &x = a->node[i];
        const kq_toctreenode &y = b->node[i];
        EXPECT_EQ(x.level, y.level);
        // Compares position, sizes and sphere bit by bit as one run of seven floats, which relies
        // on these fields lying next to each other from posx on.
        EXPECT_EQ(std::memcmp(&x.posx, &y.posx, 7 * sizeof(float)), 0) << i;
        ASSERT_EQ(x.nbchild, y.nbchild);
        ASSERT_EQ(x.nbinclude, y.nbinclude);
        for (int k = 0; k < x.nbchild; k++)
            EXPECT_EQ(x.child[k].index, y.child[k].index);
        for (int k = 0; k < x.nbinclude; k++)
            EXPECT_EQ(x.include[k].id, y.include[k].id);
    }
    for (int k = 0; k < a->nbexclude; k++)
        EXPECT_EQ(a->exclude[k].id, b->exclude[k].id);
}

TEST_F(Octree, otre_round_trip_gives_the_same_tree_and_answers)
{
    Boxes s = randomboxes(500, 47);
    s.add(0, 0, 0, 1, 1, 1, true);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(kq_octree_save(t, "tree.otr"), 0);
    kq_toctree *r = keep(kq_octree_load("tree.otr"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(capture.console.empty());
    expectsame(t, r);
    EXPECT_EQ(r->ref, 0);
    for (int i = 0; i < r->nbnode; i++) {
        EXPECT_EQ(r->node[i].flags, 0u);
        // Addresses are not stored in the file, so references and item pointers are null until
        // kq_octree_updatepointer fills them in.
        for (int k = 0; k < r->node[i].nbchild; k++)
            EXPECT_EQ(r->node[i].child[k].node, nullptr);
        for (int k = 0; k < r->node[i].nbinclude; k++)
            EXPECT_EQ(r->node[i].include[k].pointer, nullptr);
    }
    EXPECT_EQ(r->exclude[0].pointer, nullptr);
    kq_octree_updatepointer(r, Boxes::pointer, &s);
    for (Query &q : queries(s, 50, 53)) {
        // Copied before the first walk, so both trees start from the same question with nothing
        // recorded.
        Query o = q;
        kq_octree_test(t, spheretest, &q);
        kq_octree_test(r, spheretest, &o);
        EXPECT_EQ(q.offered, o.offered);
        EXPECT_EQ(q.boxcalls, o.boxcalls);
    }
    // The layout: VERS, PACK, LEVL, then NODE and EXCL each one STRM.
    const bytes file = filebytes("tree.otr");
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(file.substr(0, 4), "OTRE");
    // Offsets follow from the sizes: the OTRE header takes 8 bytes and each of the next three
    // chunks 12, for tag, size and one value. That puts them at 8, 20 and 32 and NODE at 44, with
    // its content starting at 52.
    EXPECT_EQ(file.substr(8, 12), bytes("VERS") + le32(12) + le32(kq_tolvenar_getversion()));
    EXPECT_EQ(file.substr(20, 12), bytes("PACK") + le32(12) + le32(0));
    EXPECT_EQ(file.substr(32, 12), bytes("LEVL") + le32(12) + le32(t->nblevel));
    EXPECT_EQ(file.substr(44, 4), "NODE");
    EXPECT_EQ(file.substr(52, 4), "STRM");
}

TEST_F(Octree, the_node_stream_is_big_endian_in_index_order)
{
    Boxes s;
    s.add(-5, -5, -5, 1, 1, 1);
    s.add(5, 5, 5, 1, 1, 1);
    kq_toctree *t = keep(build(s, 10.0f));
    ASSERT_NE(t, nullptr);
    int file = -1;
    kq_file_open("n.otr", &file, 0);
    kq_octree_savechunck(t, file);
    kq_file_close(file);
    kq_file_open("n.otr", &file, 1);
    // Chunks are opened from the outside in, OTRE and then NODE inside it, so two closes are
    // needed afterwards.
    ASSERT_GE(kq_filechunck_openread(file, kq_file_getsize("n.otr"), "OTRE", 0), 0);
    ASSERT_GE(kq_filechunck_openread(file, kq_file_getsize("n.otr"), "NODE", 0), 0);
    kq_tstream *st = kq_stream_loadchunck(file, kq_file_getsize("n.otr"), 0);
    kq_filechunck_close(file);
    kq_filechunck_close(file);
    kq_file_close(file);
    ASSERT_NE(st, nullptr);
    kq_stream_start(st);
    // The node count comes first, then per node the level, seven floats, both counts, the child
    // indexes and the item ids. The reads must keep this order, as the stream carries no tags.
    EXPECT_EQ(kq_stream_readint(st), t->nbnode);
    for (int i = 0; i < t->nbnode; i++) {
        const kq_toctreenode &n = t->node[i];
        EXPECT_EQ(kq_stream_readint(st), n.level);
        const float f[7] = {n.posx, n.posy, n.posz, n.sizex, n.sizey, n.sizez, n.sphere};
        for (float v : f)
            EXPECT_EQ(kq_stream_readfloat(st), v);
        EXPECT_EQ(kq_stream_readint(st), n.nbchild);
        EXPECT_EQ(kq_stream_readint(st), n.nbinclude);
        for (int k = 0; k < n.nbchild; k++)
            EXPECT_EQ(kq_stream_readint(st), n.child[k].index);
        for (int k = 0; k < n.nbinclude; k++)
            EXPECT_EQ(kq_stream_readint(st), n.include[k].id);
    }
    // Nothing may be left over once the last node has been read.
    EXPECT_EQ(kq_stream_getpos(st), kq_stream_getsize(st));
    kq_stream_free(st);
}

TEST_F(Octree, a_null_octree_writes_an_empty_otre_read_back_silently_as_null)
{
    EXPECT_EQ(kq_octree_save(nullptr, "null.otr"), 0);
    // The stored size includes the header, so an OTRE without content is 8 bytes long.
    EXPECT_EQ(filebytes("null.otr"), bytes("OTRE") + le32(8));
    EXPECT_EQ(kq_octree_load("null.otr"), nullptr);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(kq_octree_load("missing.otr"), nullptr);
    writeall("empty.otr", "");
    EXPECT_EQ(kq_octree_load("empty.otr"), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

// A hand-made tree of three nodes: the root with two children.
struct Fixture {
    // Chooses the layout the loader expects; the two flags below must agree with it.
    int version;
    bool onesize; // one half size for all three axes
    // True when the node and exclude data are big endian and wrapped in a STRM chunk, false for
    // plain little endian bytes.
    bool stream;
};

// For the value 1 this gives 01 00 00 00, or 00 00 00 01 when big is set.
bytes intbytes(int v, bool big)
{
    bytes b = le32(v);
    if (big)
        std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    return b;
}
bytes floatbytes(float f, bool big)
{
    int v = 0;
    // Takes over the bit pattern; a cast would convert the number instead.
    std::memcpy(&v, &f, 4);
    return intbytes(v, big);
}

// Lets the library write the STRM wrapping, so the helper need not know its format. The chunk can
// only be saved to a file, hence the detour through a temporary one, which is removed again.
bytes streamchunk(const bytes &data)
{
    kq_tstream *s = kq_stream_new();
    // The cast keeps bytes above 127 from being passed on as negative numbers.
    for (char c : data)
        kq_stream_writeint8(s, static_cast<unsigned char>(c));
    int file = -1;
    kq_file_open("s.tmp", &file, 0);
    kq_stream_savechunck(s, file);
    kq_file_close(file);
    kq_stream_free(s);
    bytes b = readall("s.tmp");
    kq_file_kill("s.tmp");
    return b;
}

bytes otre(int version, const bytes &node, const bytes &excl, bool stream)
{
    // Level count and chunk order are fixed; the version and the two data blocks are what the
    // tests vary.
    return chunk("OTRE", chunk("VERS", le32(version)) + chunk("PACK", le32(-1)) + chunk("LEVL", le32(2)) +
                             chunk("NODE", stream ? streamchunk(node) : node) +
                             chunk("EXCL", stream ? streamchunk(excl) : excl));
}

// Writes nodes in stored order from two lists of equal length, the children and the item ids of
// each node. The count written in front is the true one unless the caller passes another, which is
// how a lying header is made.
bytes nodedata(bool big, bool onesize, const std::vector<std::vector<int>> &kids,
               const std::vector<std::vector<int>> &ids, int count = INT32_MIN)
{
    bytes b = intbytes(count != INT32_MIN ? count : static_cast<int>(kids.size()), big);
    for (size_t i = 0; i < kids.size(); i++) {
        // Node 0 gets level 0 and the others level 1, which suits trees of two levels.
        b += intbytes(i == 0 ? 0 : 1, big);
        // The x position is the node's index, so a loaded node can be recognised by it.
        for (float v : {1.0f * i, 2.0f, 3.0f})
            b += floatbytes(v, big);
        if (onesize)
            b += floatbytes(4.0f, big);
        else
            for (float v : {4.0f, 5.0f, 6.0f})
                b += floatbytes(v, big);
        b += floatbytes(7.0f, big);
        b += intbytes(static_cast<int>(kids[i].size()), big) + intbytes(static_cast<int>(ids[i].size()), big);
        for (int k : kids[i])
            b += intbytes(k, big);
        for (int id : ids[i])
            b += intbytes(id, big);
    }
    return b;
}

TEST_F(Octree, every_stored_layout_loads_by_its_version)
{
    // The versions come in neighbouring pairs around each change: 6223 is the last here with one
    // size and 6224 has three, 8528 is still plain data and 8529 is a stream.
    const Fixture fixtures[] = {{6223, true, false}, {6224, false, false}, {8528, false, false},
                                {8529, false, true}, {12548, false, true}};
    const std::vector<std::vector<int>> kids = {{1, 2}, {}, {}};
    const std::vector<std::vector<int>> ids = {{}, {10, 11}, {12}};
    for (const Fixture &f : fixtures) {
        const bytes node = nodedata(f.stream, f.onesize, kids, ids);
        const bytes excl = intbytes(2, f.stream) + intbytes(40, f.stream) + intbytes(41, f.stream);
        kq_toctree *t = loadbytes(otre(f.version, node, excl, f.stream));
        ASSERT_NE(t, nullptr) << f.version;
        keep(t);
        EXPECT_EQ(t->nblevel, 2);
        ASSERT_EQ(t->nbnode, 3);
        EXPECT_EQ(t->node[2].posx, 2.0f);
        EXPECT_EQ(t->node[1].sizex, 4.0f);
        EXPECT_EQ(t->node[1].sizey, f.onesize ? 4.0f : 5.0f) << f.version;
        EXPECT_EQ(t->node[1].sizez, f.onesize ? 4.0f : 6.0f) << f.version;
        EXPECT_EQ(t->node[1].sphere, 7.0f);
        ASSERT_EQ(t->node[0].nbchild, 2);
        EXPECT_EQ(t->node[0].child[1].index, 2);
        ASSERT_EQ(t->node[1].nbinclude, 2);
        EXPECT_EQ(t->node[1].include[1].id, 11);
        ASSERT_EQ(t->nbexclude, 2);
        EXPECT_EQ(t->exclude[1].id, 41);
        // A walk before updatepointer follows the indexes, not null references.
        Trace tr;
        EXPECT_EQ(kq_octree_test(t, trace, &tr), 0);
        // Two exclude items, a box call for each of the two children, and three node items make
        // seven. Item pointers are still null here, so the number of calls is checked and not
        // their kind.
        EXPECT_EQ(tr.calls.size(), 2u + 2u + 3u);
    }
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(Octree, a_stored_tree_holding_an_id_twice_loads_and_offers_it_once)
{
    // Twice in the exclude list, twice in one node, in two nodes, in a node
    // and the exclude list: the first holder keeps it.
    const std::vector<std::vector<int>> kids = {{1, 2}, {}, {}};
    const std::vector<std::vector<int>> ids = {{}, {10, 11, 10}, {11, 12, 40}};
    for (bool stream : {false, true}) {
        const bytes excl = intbytes(2, stream) + intbytes(40, stream) + intbytes(40, stream);
        // Reading the exclude list as first holder leaves 40 there alone, node 1 keeps 10 and 11,
        // and node 2 loses 11 and 40 and keeps 12.
        kq_toctree *t = loadbytes(otre(stream ? 12548 : 8528, nodedata(stream, false, kids, ids), excl, stream));
        ASSERT_NE(t, nullptr) << stream;
        keep(t);
        ASSERT_EQ(t->nbexclude, 1);
        EXPECT_EQ(t->exclude[0].id, 40);
        ASSERT_EQ(t->node[1].nbinclude, 2);
        EXPECT_EQ(t->node[1].include[0].id, 10);
        EXPECT_EQ(t->node[1].include[1].id, 11);
        ASSERT_EQ(t->node[2].nbinclude, 1);
        EXPECT_EQ(t->node[2].include[0].id, 12);
        // Each id gets the address of its own cell, so subtracting the start gives the id back. It
        // is static because the lambdas capture nothing, and the ids used must stay below 64.
        static int cells[64];
        kq_octree_updatepointer(
            t, [](int32_t id, void *) -> void * { return &cells[id]; }, nullptr);
        std::map<int, int> offered;
        kq_octree_test(
            t,
            [](float, float, float, float, float, float, float, void *item, void *user) -> int32_t {
                if (item != nullptr)
                    (*static_cast<std::map<int, int> *>(user))[static_cast<int *>(item) - cells]++;
                return 0;
            },
            &offered);
        // A map of counts rather than a set, so an item offered twice would show as 2.
        EXPECT_EQ(offered, (std::map<int, int>{{10, 1}, {11, 1}, {12, 1}, {40, 1}})) << stream;
    }
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(Octree, refused_versions_and_missing_parts)
{
    const std::vector<std::vector<int>> kids = {{1}, {}};
    const std::vector<std::vector<int>> ids = {{}, {1}};
    const bytes node = nodedata(true, false, kids, ids);
    const bytes excl = intbytes(0, true);
    // Wrapped once up front, because the rows that leave out a chunk put the file together
    // themselves.
    const bytes s_node = streamchunk(node);
    const bytes s_excl = streamchunk(excl);
    struct Case {
        const char *what;
        bytes file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"newer", otre(12549, node, excl, true), {newer}},
        {"no OTRE", chunk("ABCD", le32(1)), {notfound}},
        {"no VERS", chunk("OTRE", chunk("LEVL", le32(2))), {}},
        {"VERS 255", otre(255, node, excl, false), {}},
        {"no LEVL", chunk("OTRE", chunk("VERS", le32(12548)) + chunk("NODE", s_node) + chunk("EXCL", s_excl)), {}},
        {"no NODE", chunk("OTRE", chunk("VERS", le32(12548)) + chunk("LEVL", le32(2)) + chunk("EXCL", s_excl)), {}},
        {"no EXCL", chunk("OTRE", chunk("VERS", le32(12548)) + chunk("LEVL", le32(2)) + chunk("NODE", s_node)), {}},
    };
    for (const Case &c : cases) {
        // Cleared for each row, so the lines compared belong to this load alone. An empty list in
        // the table means the refusal must be silent.
        capture.console.clear();
        EXPECT_EQ(loadbytes(c.file), nullptr) << c.what;
        EXPECT_EQ(capture.console, c.lines) << c.what;
    }
}

TEST_F(Octree, forged_node_data_is_damaged)
{
    using K = std::vector<std::vector<int>>;
    struct Case {
        const char *what;
        K kids;
        K ids;
        // The node count written in front of the data, which need not match the nodes that follow.
        int count;
    };
    const Case cases[] = {
        {"negative node count", {{1}, {}}, {{}, {1}}, -1},
        {"huge node count", {{1}, {}}, {{}, {1}}, 0x7fffffff},
        {"count above the bytes", {{1}, {}}, {{}, {1}}, 3},
        {"child pointing back", {{1}, {0}}, {{}, {1}}, 2},
        {"child pointing at itself", {{0}}, {{1}}, 1},
        {"child beyond the count", {{2}, {}}, {{}, {1}}, 2},
        {"child shared by two nodes", {{1, 2}, {2}, {}}, {{}, {}, {1}}, 3},
        {"child listed twice", {{1, 1}, {}}, {{}, {1}}, 2},
    };
    // Each row runs in both layouts, since plain and stream data are stored in different forms and
    // both must refuse the same lies.
    for (bool big : {true, false})
        for (const Case &c : cases) {
            const bytes node = nodedata(big, false, c.kids, c.ids, c.count);
            const bytes excl = intbytes(0, big);
            capture.console.clear();
            EXPECT_EQ(loadbytes(otre(big ? 12548 : 8528, node, excl, big)), nullptr) << c.what;
            EXPECT_EQ(capture.console, std::vector<std::string>{damaged}) << c.what;
        }
    // Counts per node and of the exclude data against what is left.
    const K kids = {{1}, {}};
    const K ids = {{}, {1}};
    for (int field : {8, 9}) {
        bytes node = nodedata(true, false, kids, ids);
        // The node count takes 4 bytes, and the level and seven floats of node 0 another 32, so
        // its child count lies at 36 and its item count at 40.
        const size_t at = 36 + static_cast<size_t>(field - 8) * 4; // node 0's child and item counts
        // 0x20000001 items of 4 bytes each no longer fit in a signed 32-bit size, so a check based
        // on that product could be misled.
        node.replace(at, 4, intbytes(field == 8 ? -2 : 0x20000001, true));
        capture.console.clear();
        EXPECT_EQ(loadbytes(otre(12548, node, intbytes(0, true), true)), nullptr) << field;
        EXPECT_EQ(capture.console, std::vector<std::string>{damaged});
    }
    // A single id follows the count, so even the modest value 2 asks for 4 bytes more than there
    // are.
    for (int count : {-1, 0x7fffffff, 2}) {
        capture.console.clear();
        EXPECT_EQ(loadbytes(otre(12548, nodedata(true, false, kids, ids), intbytes(count, true) + intbytes(5, true),
                                 true)),
                  nullptr)
            << count;
        EXPECT_EQ(capture.console, std::vector<std::string>{damaged});
    }
}

TEST_F(Octree, truncated_and_bit_flipped_otre_never_reads_past_the_data)
{
    Boxes s = randomboxes(60, 59);
    s.add(0, 0, 0, 1, 1, 1, true);
    kq_toctree *t = keep(build(s));
    ASSERT_NE(t, nullptr);
    // The hand-made layouts must load while intact; otherwise the damaged copies below could fail
    // for another reason and prove nothing.
    for (const bytes &file : {otre(8528, nodedata(false, false, {{1}, {}}, {{}, {3}}), intbytes(1, false) +
                                                                                                 intbytes(9, false),
                                   false),
                              otre(6000, nodedata(false, true, {{1}, {}}, {{}, {3}}), intbytes(0, false), false)}) {
        kq_toctree *r = loadbytes(file);
        ASSERT_NE(r, nullptr);
        kq_octree_free(r);
    }
    ASSERT_EQ(kq_octree_save(t, "f.otr"), 0);
    const bytes good = filebytes("f.otr");
    const bytes raw = otre(8528, nodedata(false, false, {{1, 2}, {}, {}}, {{}, {1, 2}, {3}}), intbytes(0, false),
                           false);
    std::mt19937 rng(61);
    for (const bytes &base : {good, raw}) {
        // The step grows with the file, which limits the cuts to about 97: a file of 970 bytes is
        // cut at every 11th byte, beginning with an empty one.
        for (size_t cut = 0; cut < base.size(); cut += 1 + base.size() / 97) {
            kq_toctree *r = loadbytes(base.substr(0, cut));
            // A shortened file may give null or a tree, and either result is passed to the free.
            kq_octree_free(r);
        }
        for (int i = 0; i < 300; i++) {
            bytes b = base;
            for (int f = 0; f < 3; f++) {
                size_t at = rng() % b.size();
                // Flips one bit of one byte. Two of the three flips may hit the same bit and
                // cancel out, which does no harm here.
                b[at] = static_cast<char>(b[at] ^ (1 << (rng() % 8)));
            }
            kq_toctree *r = loadbytes(b);
            // Damage can go unnoticed, for example in a position, so a tree may still come back.
            // It must then be fit to walk and to free; trace records the calls without following
            // the item pointers.
            if (r != nullptr) {
                Trace tr;
                kq_octree_test(r, trace, &tr);
                kq_octree_free(r);
            }
        }
    }
}

} // namespace
