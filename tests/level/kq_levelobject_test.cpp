/*
 * Checks the life cycle of models, paths and pathfinding graphs: creation, reference counting,
 * release, deep copy and the answers given for a null object. Release callbacks append to one
 * shared log, which a test clears before it reads the order in which things went. The copy tests
 * free the source first and then read the copy, so a copy that still leaned on the source's memory
 * would be reading freed blocks. Builder helpers fill the objects with values that differ from
 * cell to cell, so that a mixed-up index shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_field.h"
#include "kq_model.h"
#include "kq_octree.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_skin.h"
#include "kq_str.h"

namespace {

// Each release callback logs what went, so a test can read the order.
std::vector<std::string> gone;
// Ignores its argument and logs only a word. The log outlives a test, so a test that reads it must
// clear it first.
void logskin(void *)
{
    gone.push_back("skin");
}
void logowner(void *)
{
    gone.push_back("owner");
}

// The array functions take the address of a block pointer as void **, to which a T ** doesn't
// convert by itself. The cast passes the field itself, so they can store a new block in it.
template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// The caller owns the sheet until a model takes it over, and the model then frees it with its last
// release.
kq_tfield *sheet(const char *key, const char *value)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, key, value, "");
    return f;
}

// ---- models ----

// A skin that owns a block (two clips), reporting its release.
kq_tskin *smallskin()
{
    kq_tskin *s = kq_skin_new();
    // Gives the skin a block of its own, so its release has more to free than the skin itself. The
    // count of 2 is read again later to show that the skin outlived a first release.
    kq_array_createdebug(&s->nbanim, cells(&s->anim), sizeof(kq_tskinanim), 2, "test", __LINE__);
    kq_str_copy(s->anim[1].name, "walk");
    s->parentvalue = s;
    s->parentcallback = logskin;
    return s;
}

void addgroup(kq_tmodel *m, const char *name, std::initializer_list<int32_t> anims)
{
    // Groups are added at the end, so a group's index is the order of the addgroup calls.
    auto *g = static_cast<kq_tmodelgroupanim *>(
        kq_array_insertcellenddebug(&m->nbgroupanim, cells(&m->groupanim), sizeof(kq_tmodelgroupanim), "test",
                                    __LINE__));
    kq_str_copy(g->name, name);
    // The storage of the initializer list ends with the call, so the ids have to be copied into
    // the group's own block. An empty list makes a group without members.
    kq_array_copydebug(&g->nbanim, cells(&g->anim), sizeof(int32_t), static_cast<int>(anims.size()),
                       std::data(anims), "test", __LINE__);
}

TEST(kq_model, a_new_model_is_zeroed)
{
    kq_tmodel *m = kq_model_new();
    const kq_tmodel zero = {};
    EXPECT_EQ(std::memcmp(m, &zero, sizeof zero), 0);
    EXPECT_EQ(kq_model_getname(m), m->name);
    // The count starts at 0 for a single holder, so the last release returns -1, not 0.
    EXPECT_EQ(kq_model_free(m, nullptr), -1);
}

TEST(kq_model, the_last_release_tells_the_owner_then_frees_groups_skin_and_sheet)
{
    gone.clear();
    kq_tmodel *m = kq_model_new();
    kq_model_setname(m, "guard");
    m->skin = smallskin();
    kq_model_setfield(m, sheet("life", "10"));
    addgroup(m, "walk", {1, 3});
    addgroup(m, "run", {2});
    kq_model_setparentclass(m, m, logowner);
    EXPECT_EQ(kq_model_getparentclass(m), m);
    EXPECT_EQ(kq_model_getnbgroupanim(m), 2);
    // The count goes from 0 to 1 here. The first free brings it back to 0 and must release
    // nothing, and the second returns -1 and does the real work.
    EXPECT_EQ(kq_model_addref(m), m);
    EXPECT_EQ(kq_model_getref(m), 1);
    EXPECT_EQ(kq_model_free(m, nullptr), 0);
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(kq_model_getskin(m)->nbanim, 2);
    EXPECT_EQ(kq_model_free(m, nullptr), -1);
    // The owner hears first, while the model still has its skin.
    EXPECT_EQ(gone, std::vector<std::string>({"owner", "skin"}));
}

TEST(kq_model, mass_clamps_to_a_byte_and_the_other_setters_store_as_given)
{
    kq_tmodel *m = kq_model_new();
    // The values sit on both sides of each limit, with the two ends of int. The lowest int is
    // written as a subtraction because 2147483648 doesn't fit an int, so its negation would have a
    // wider type.
    const int cases[][2] = {{-5, 0}, {0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {300, 255},
                            {-2147483647 - 1, 0}, {2147483647, 255}};
    for (const auto &c : cases) {
        kq_model_setmass(m, c[0]);
        EXPECT_EQ(kq_model_getmass(m), c[1]) << c[0];
    }
    kq_model_setdynamiclighttype(m, 9);
    EXPECT_EQ(kq_model_getdynamiclighttype(m), 9);
    // A negative radius comes back unchanged, so range checks are left to the caller.
    kq_model_setcolcylinder(m, 180.0f, -20.5f);
    float size = 0, radius = 0;
    kq_model_getcolcylinder(m, &size, &radius);
    EXPECT_EQ(size, 180.0f);
    EXPECT_EQ(radius, -20.5f);
    // A name that is too long is cut, not refused: of 700 letters the first 511 stay.
    kq_model_setname(m, std::string(700, 'm').c_str());
    EXPECT_EQ(std::string(kq_model_getname(m)), std::string(511, 'm'));
    kq_tfield *a = sheet("a", "1");
    kq_model_setfield(m, a);
    EXPECT_EQ(kq_model_getfield(m), a);
    kq_model_setfield(m, nullptr);
    EXPECT_EQ(kq_model_getfield(m), nullptr);
    // Setting another sheet only replaces the pointer and doesn't free the old one, so the test
    // still owns this sheet and must free it.
    kq_field_free(a);
    kq_model_free(m, nullptr);
}

TEST(kq_model, a_null_model_answers_zero_and_writes_nothing)
{
    // Null gives 0, the same answer as for a model that others still hold. Only -1 means that the
    // model is gone.
    EXPECT_EQ(kq_model_free(nullptr, nullptr), 0);
    EXPECT_EQ(kq_model_addref(nullptr), nullptr);
    EXPECT_EQ(kq_model_getref(nullptr), 0);
    EXPECT_EQ(kq_model_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_model_setparentclass(nullptr, &gone, logowner), nullptr);
    EXPECT_EQ(kq_model_getname(nullptr), nullptr);
    EXPECT_EQ(kq_model_getfield(nullptr), nullptr);
    EXPECT_EQ(kq_model_getskin(nullptr), nullptr);
    EXPECT_EQ(kq_model_getdynamiclighttype(nullptr), 0);
    EXPECT_EQ(kq_model_getmass(nullptr), 0);
    EXPECT_EQ(kq_model_getnbgroupanim(nullptr), 0);
    kq_model_setname(nullptr, "x");
    kq_model_setfield(nullptr, nullptr);
    kq_model_setdynamiclighttype(nullptr, 1);
    kq_model_setcolcylinder(nullptr, 1, 2);
    kq_model_setmass(nullptr, 3);
    // The getter leaves its outputs alone for a null model, so a caller that may pass null has to
    // set them beforehand.
    float size = 7, radius = 8;
    kq_model_getcolcylinder(nullptr, &size, &radius);
    EXPECT_EQ(size, 7.0f);
    EXPECT_EQ(radius, 8.0f);
}

TEST(kq_model, groups_are_found_by_name_in_any_case_and_draw_one_of_their_members)
{
    kq_tmodel *m = kq_model_new();
    // This group and the next have the same name but for case. A search finds the first of them,
    // so the second can be reached only by its index.
    addgroup(m, "Walk", {4, 6});
    addgroup(m, "walk", {9});
    addgroup(m, "empty", {});
    for (const auto &[name, index] :
         std::vector<std::pair<const char *, int>>{{"walk", 0}, {"WALK", 0}, {"empty", 2}, {"run", -1}, {"", -1}})
        EXPECT_EQ(kq_model_getnamedgroupanim(m, name), index) << name;
    EXPECT_EQ(kq_model_getnamedgroupanim(m, nullptr), -1);
    EXPECT_EQ(kq_model_getnamedgroupanim(nullptr, "walk"), -1);
    bool seen[2] = {};
    // A fair draw would miss one of the two members in all 64 rounds with a chance of 2 in 2^64,
    // so this doesn't fail by luck.
    for (int k = 0; k < 64; k++) {
        const int a = kq_model_getrandomgroupanim(m, 0);
        ASSERT_TRUE(a == 4 || a == 6) << a;
        seen[a == 6] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    EXPECT_EQ(kq_model_getrandomgroupanim(m, 1), 9);
    // Index 2 is the group without members, 3 is past the end and -1 before the start. The answer
    // 0 could also be a real member, so it doesn't mark an error by itself.
    for (int bad : {2, 3, -1})
        EXPECT_EQ(kq_model_getrandomgroupanim(m, bad), 0) << bad;
    EXPECT_EQ(kq_model_getrandomgroupanim(nullptr, 0), 0);
    EXPECT_EQ(kq_model_getflagmirrorcolcylinder(m), 0);
    // Another flag is set as well, to show that the getter picks out its own bit and answers 1.
    m->flags = kq_model_flagmirrorcolcylinder | kq_model_flagdynamicgeom;
    EXPECT_EQ(kq_model_getflagmirrorcolcylinder(m), 1);
    EXPECT_EQ(kq_model_getflagmirrorcolcylinder(nullptr), 0);
    kq_model_free(m, nullptr);
}

// ---- paths ----

kq_tpath *keyedpath()
{
    kq_tpath *p = kq_path_new();
    kq_path_setname(p, "patrol");
    p->collisionid = 6;
    // This is 196608, too large for 16 bits, so a copy that narrowed the field would show.
    p->animationspeed = 65536u * 3u;
    p->count = 12.5f;
    kq_array_createdebug(&p->nbkey, cells(&p->key), sizeof(kq_tquatern), 3, "test", __LINE__);
    for (int i = 0; i < 3; i++)
        p->key[i] = {float(i), float(-i), 2.0f * i, float(i * 100), 0.0f, 8191.0f, 0.5f};
    return p;
}

TEST(kq_path, a_new_path_is_zeroed)
{
    kq_tpath *p = kq_path_new();
    const kq_tpath zero = {};
    EXPECT_EQ(std::memcmp(p, &zero, sizeof zero), 0);
    EXPECT_EQ(kq_path_getnbkey(p), 0);
    EXPECT_EQ(kq_path_free(p), -1);
}

TEST(kq_path, a_copy_owns_its_keys_and_has_no_owner)
{
    gone.clear();
    kq_tpath *p = keyedpath();
    kq_path_setparentclass(p, p, logowner);
    // Raises the source's count to 1, so that a copy which took over the count would be found out:
    // it has to start at 0 with its own single holder.
    kq_path_addref(p);
    kq_tpath *c = kq_path_copy(p);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->key, p->key);
    EXPECT_EQ(kq_path_getparentclass(c), nullptr);
    EXPECT_EQ(c->parentcallback, nullptr);
    EXPECT_EQ(kq_path_getref(c), 0);
    EXPECT_EQ(kq_path_free(p), 0);
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(kq_path_free(p), -1);
    EXPECT_EQ(gone, std::vector<std::string>({"owner"}));
    // The source is gone by now, so these values have to come from the copy's own memory.
    EXPECT_STREQ(kq_path_getname(c), "patrol");
    EXPECT_EQ(c->collisionid, 6);
    EXPECT_EQ(c->animationspeed, 196608u);
    EXPECT_EQ(c->count, 12.5f);
    ASSERT_EQ(kq_path_getnbkey(c), 3);
    EXPECT_EQ(c->key[2].posx, 2.0f);
    EXPECT_EQ(c->key[2].posz, 4.0f);
    EXPECT_EQ(c->key[2].x, 200.0f);
    EXPECT_EQ(c->key[1].z, 8191.0f);
    EXPECT_EQ(c->key[1].w, 0.5f);
    EXPECT_EQ(kq_path_free(c), -1);
    // The copy has no owner callback, so its release adds nothing to the log.
    EXPECT_EQ(gone.size(), 1u);

    // A path without keys has to give a copy with a null key pointer, not an empty block.
    kq_tpath *bare = kq_path_new();
    kq_tpath *empty = kq_path_copy(bare);
    EXPECT_EQ(empty->key, nullptr);
    EXPECT_EQ(kq_path_getnbkey(empty), 0);
    kq_path_free(bare);
    kq_path_free(empty);
}

TEST(kq_path, a_null_path_answers_zero)
{
    EXPECT_EQ(kq_path_copy(nullptr), nullptr);
    EXPECT_EQ(kq_path_free(nullptr), 0);
    EXPECT_EQ(kq_path_addref(nullptr), nullptr);
    EXPECT_EQ(kq_path_getref(nullptr), 0);
    EXPECT_EQ(kq_path_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_path_setparentclass(nullptr, &gone, logowner), nullptr);
    EXPECT_EQ(kq_path_getname(nullptr), nullptr);
    EXPECT_EQ(kq_path_getnbkey(nullptr), 0);
    kq_path_setname(nullptr, "x");
}

// ---- pathfinding graphs ----

// Three nodes, links 0->1, 1->0, 1->2, way rows on nodes 0 and 2, and a
// one-node octree that lists nodes 0 and 2 and excludes node 1.
kq_tpathfind *graph()
{
    kq_tpathfind *g = kq_pathfind_new();
    kq_array_createdebug(&g->nbnode, cells(&g->node), sizeof(kq_tpathfindnode), 3, "test", __LINE__);
    const std::vector<std::vector<int>> links = {{1}, {0, 2}, {}};
    for (int i = 0; i < 3; i++) {
        kq_tpathfindnode &n = g->node[i];
        kq_str_copy(n.name, ("node" + std::to_string(i + 1)).c_str());
        n.id = 1;
        n.index = i;
        n.posx = 100.0f * i;
        n.radius = 30.0f;
        // Gives -1, 0 and 1, so a negative sector is carried through a copy too.
        n.sector = i - 1;
        for (int t : links[i]) {
            auto *l = static_cast<kq_tpathfindlink *>(
                kq_array_insertcellenddebug(&n.nblink, cells(&n.link), sizeof(kq_tpathfindlink), "test", __LINE__));
            *l = {t, 10.0f + t};
        }
    }
    // A row has one entry per target node k: the next node on the way, -1 at the node itself, and
    // a distance made from the index difference. For node 2 the distances are -200, -100 and 0.
    // Node 1 gets no row, so a copy also meets a node without one.
    for (int i : {0, 2}) {
        kq_tpathfindnode &n = g->node[i];
        kq_array_createdebug(&n.nbway, cells(&n.way), sizeof(kq_tpathfindway), 3, "test", __LINE__);
        for (int k = 0; k < 3; k++)
            n.way[k] = {k == i ? -1 : 1, 11.0f, 100.0f * (k - i)};
    }
    // The extra bit shows that a copy keeps flags other than the way flag.
    g->flags = kq_pathfind_flagway | 0x40u;
    kq_toctree &o = g->octree;
    o.nblevel = 1;
    kq_array_createdebug(&o.nbnode, cells(&o.node), sizeof(kq_toctreenode), 1, "test", __LINE__);
    kq_toctreenode &root = o.node[0];
    root.sizex = root.sizey = root.sizez = 512.0f;
    // The tree items hold addresses inside g->node, so the node block must be complete and stay
    // where it is once they are filled in.
    kq_array_createdebug(&root.nbinclude, cells(&root.include), sizeof(kq_toctreeitem), 2, "test", __LINE__);
    root.include[0] = {0, &g->node[0]};
    root.include[1] = {2, &g->node[2]};
    kq_array_createdebug(&o.nbexclude, cells(&o.exclude), sizeof(kq_toctreeitem), 1, "test", __LINE__);
    o.exclude[0] = {1, &g->node[1]};
    return g;
}

TEST(kq_pathfind, a_new_graph_is_named_and_otherwise_zeroed)
{
    kq_tpathfind *g = kq_pathfind_new();
    EXPECT_STREQ(kq_pathfind_getname(g), "Pathfind");
    kq_tpathfind zero = {};
    // The name is the one field a new graph fills, so it has to be put into the zeroed block
    // before the two are compared byte by byte.
    kq_str_copy(zero.name, "Pathfind");
    EXPECT_EQ(std::memcmp(g, &zero, sizeof zero), 0);
    EXPECT_EQ(kq_pathfind_getnbnode(g), 0);
    EXPECT_EQ(kq_pathfind_free(g), -1);
}

TEST(kq_pathfind, a_copy_owns_nodes_links_ways_and_a_tree_over_its_own_nodes)
{
    gone.clear();
    kq_tpathfind *g = graph();
    kq_pathfind_setparentclass(g, g, logowner);
    kq_tpathfind *c = kq_pathfind_copy(g);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(kq_pathfind_getparentclass(c), nullptr);
    EXPECT_EQ(c->parentcallback, nullptr);
    EXPECT_EQ(kq_pathfind_getref(c), 0);
    EXPECT_NE(c->node, g->node);
    EXPECT_NE(c->node[1].link, g->node[1].link);
    EXPECT_NE(c->node[2].way, g->node[2].way);
    EXPECT_NE(c->octree.node, g->octree.node);
    // The source is freed before the contents are checked, so a block shared with it would be
    // caught below.
    EXPECT_EQ(kq_pathfind_free(g), -1);
    EXPECT_EQ(gone, std::vector<std::string>({"owner"}));

    EXPECT_STREQ(kq_pathfind_getname(c), "Pathfind");
    EXPECT_EQ(c->flags, 0x41u);
    ASSERT_EQ(kq_pathfind_getnbnode(c), 3);
    EXPECT_STREQ(c->node[2].name, "node3");
    EXPECT_EQ(c->node[2].posx, 200.0f);
    EXPECT_EQ(c->node[0].sector, -1);
    ASSERT_EQ(c->node[1].nblink, 2);
    EXPECT_EQ(c->node[1].link[1].target, 2);
    // The link radius was made as 10 plus the target, so 12 belongs to the link to node 2.
    EXPECT_EQ(c->node[1].link[1].radius, 12.0f);
    EXPECT_EQ(c->node[2].nblink, 0);
    EXPECT_EQ(c->node[2].link, nullptr);
    EXPECT_EQ(c->node[1].nbway, 0);
    ASSERT_EQ(c->node[2].nbway, 3);
    EXPECT_EQ(c->node[2].way[2].next, -1);
    EXPECT_EQ(c->node[2].way[0].distance, -200.0f);
    ASSERT_EQ(c->octree.nbnode, 1);
    EXPECT_EQ(c->octree.nblevel, 1);
    ASSERT_EQ(c->octree.node[0].nbinclude, 2);
    // The tree's pointers must be moved over to the copy's own nodes. Copied as they were, they
    // would point into the block freed above.
    EXPECT_EQ(c->octree.node[0].include[0].pointer, &c->node[0]);
    EXPECT_EQ(c->octree.node[0].include[1].id, 2);
    EXPECT_EQ(c->octree.node[0].include[1].pointer, &c->node[2]);
    ASSERT_EQ(c->octree.nbexclude, 1);
    EXPECT_EQ(c->octree.exclude[0].pointer, &c->node[1]);
    EXPECT_EQ(c->octree.node[0].sizey, 512.0f);
    EXPECT_EQ(kq_pathfind_free(c), -1);
    EXPECT_EQ(gone.size(), 1u);
}

TEST(kq_pathfind, a_copy_without_a_tree_keeps_its_tree_empty)
{
    kq_tpathfind *g = kq_pathfind_new();
    kq_array_createdebug(&g->nbnode, cells(&g->node), sizeof(kq_tpathfindnode), 1, "test", __LINE__);
    kq_tpathfind *c = kq_pathfind_copy(g);
    const kq_toctree empty = {};
    // Without a tree in the source, the copy's tree has to stay all zero bytes, with no blocks
    // made for it.
    EXPECT_EQ(std::memcmp(&c->octree, &empty, sizeof empty), 0);
    EXPECT_EQ(kq_pathfind_getnbnode(c), 1);
    kq_pathfind_free(g);
    kq_pathfind_free(c);
}

TEST(kq_pathfind, a_held_graph_survives_one_free_and_the_tree_callback_refuses_bad_ids)
{
    gone.clear();
    kq_tpathfind *g = graph();
    kq_pathfind_setparentclass(g, g, logowner);
    EXPECT_EQ(kq_pathfind_addref(g), g);
    EXPECT_EQ(kq_pathfind_free(g), 0);
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(g->octree.node[0].include[1].pointer, &g->node[2]);
    // Turns a node id into the address of that node. Ids 0 to 2 are valid here, and anything else,
    // up to the largest int, must give null instead of an address outside the block.
    EXPECT_EQ(kq_pathfind_updateoctreecallback(1, g), &g->node[1]);
    for (int id : {-1, 3, 0x7fffffff})
        EXPECT_EQ(kq_pathfind_updateoctreecallback(id, g), nullptr) << id;
    EXPECT_EQ(kq_pathfind_updateoctreecallback(0, nullptr), nullptr);
    kq_pathfind_setname(g, std::string(520, 'p').c_str());
    EXPECT_EQ(std::string(kq_pathfind_getname(g)), std::string(511, 'p'));
    EXPECT_EQ(kq_pathfind_free(g), -1);
    EXPECT_EQ(gone.size(), 1u);
}

TEST(kq_pathfind, a_null_graph_answers_zero)
{
    EXPECT_EQ(kq_pathfind_copy(nullptr), nullptr);
    // As with models, 0 is also the answer for a graph that is still held, so it doesn't tell the
    // two cases apart.
    EXPECT_EQ(kq_pathfind_free(nullptr), 0);
    EXPECT_EQ(kq_pathfind_addref(nullptr), nullptr);
    EXPECT_EQ(kq_pathfind_getref(nullptr), 0);
    EXPECT_EQ(kq_pathfind_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_pathfind_setparentclass(nullptr, &gone, logowner), nullptr);
    EXPECT_EQ(kq_pathfind_getname(nullptr), nullptr);
    EXPECT_EQ(kq_pathfind_getnbnode(nullptr), 0);
    kq_pathfind_setname(nullptr, "x");
}

} // namespace
