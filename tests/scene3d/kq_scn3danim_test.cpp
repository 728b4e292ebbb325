#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"

namespace {

int released = 0;
void onrelease(void *)
{
    released++;
}

// Scenes built through the scene's own inserts; afterwards no heap block
// is left.
class kq_scn3danimtest : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        released = 0;
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        EXPECT_TRUE(kq_testscn3d_invariants(scene, false));
        kq_scn3d_free(scene);
        for (kq_tscn3d *s : others)
            kq_scn3d_free(s);
        kq_streamtest::TearDown();
    }
    kq_tscn3d *other()
    {
        others.push_back(kq_scn3d_new());
        return others.back();
    }
    // An object with one triangle per (material, shader) given.
    int object(kq_tscn3d *s, const char *name, std::vector<std::pair<int, int>> faces = {})
    {
        kq_scn3d_insertobj3d(s, name, 0, 0, 0);
        const int i = s->nbobj3d - 1;
        kq_tobj3d *o = &s->obj3d[i];
        for (size_t f = 0; f < faces.size(); f++) {
            const int p = o->nbpoint;
            kq_obj3d_insertpoint(o, 0, 0, 0);
            kq_obj3d_insertpoint(o, 1, 0, 0);
            kq_obj3d_insertpoint(o, 0, 1, 0);
            kq_obj3d_insertface(o, p, p + 1, p + 2);
            o->face[f].material[0] = faces[f].first;
            o->face[f].render[0] = static_cast<uint8_t>(faces[f].second);
        }
        return i;
    }
    std::vector<std::string> names(kq_tscn3d *s)
    {
        std::vector<std::string> r;
        for (int i = 0; i < s->nbobj3d; i++)
            r.emplace_back(s->obj3d[i].name);
        return r;
    }
    std::string parentname(kq_tscn3d *s, int i)
    {
        const int p = s->obj3d[i].parent;
        return p < 0 ? "-" : s->obj3d[p].name;
    }
    kq_tscn3d *scene = nullptr;
    std::vector<kq_tscn3d *> others;
};

// ---- sort ----

TEST_F(kq_scn3danimtest, SortOrdersByMaterialThenShaderAndKeepsTheHierarchy)
{
    object(scene, "a", {{2, 5}});
    object(scene, "b");
    object(scene, "c", {{1, 7}});
    object(scene, "d", {{1, 3}, {0, 9}});
    kq_scn3d_linkobj3d(scene, 2, 0); // c under a
    kq_scn3d_linkobj3d(scene, 3, 2); // d under c
    for (int i = 0; i < scene->nbobj3d; i++)
        kq_obj3d_setparentclass(&scene->obj3d[i], &scene->obj3d[i], onrelease);
    kq_scn3d_sortobj3d(scene);
    EXPECT_EQ(released, 4);
    // d's faces were sorted first (material 0 leads); the faceless b never moves.
    EXPECT_EQ(names(scene), (std::vector<std::string>{"d", "b", "c", "a"}));
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    const int d = 0, b = 1, c = 2, a = 3;
    EXPECT_EQ(parentname(scene, a), "-");
    EXPECT_EQ(parentname(scene, b), "-");
    EXPECT_EQ(parentname(scene, c), "a");
    EXPECT_EQ(parentname(scene, d), "c");
    ASSERT_EQ(scene->nbparent, 2);
    EXPECT_EQ(scene->parent[0], a);
    EXPECT_EQ(scene->parent[1], b);
    for (int i = 0; i < scene->nbobj3d; i++)
        EXPECT_EQ(scene->obj3d[i].parentvalue, nullptr);
}

TEST_F(kq_scn3danimtest, SortBySharedMaterialUsesTheShaderAsUnsignedBytes)
{
    object(scene, "x", {{4, 200}});
    object(scene, "y", {{4, 1}});
    object(scene, "z", {{4, 20}});
    kq_scn3d_sortobj3d(scene);
    EXPECT_EQ(names(scene), (std::vector<std::string>{"y", "z", "x"}));
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3danimtest, SortNeverMovesAFacelessObject)
{
    object(scene, "late", {{3, 2}});
    object(scene, "empty");
    object(scene, "early", {{1, 2}});
    kq_scn3d_sortobj3d(scene);
    EXPECT_EQ(scene->obj3d[1].nbface, 0);
    EXPECT_STREQ(scene->obj3d[1].name, "empty");
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3danimtest, ComparatorRenumbersOnlyWhenItAnswersOne)
{
    object(scene, "p", {{5, 2}});
    object(scene, "q", {{1, 2}});
    object(scene, "r");
    kq_scn3d_linkobj3d(scene, 1, 0);
    kq_scn3d_linkobj3d(scene, 2, 1);
    // r has no faces: 0 and nothing rewritten.
    EXPECT_EQ(kq_scn3d_sortobj3dcb(&scene->obj3d[1], &scene->obj3d[2], scene), 0);
    EXPECT_EQ(scene->obj3d[2].parent, 1);
    // p after q by material: every reference to 0 and 1 changes sides.
    EXPECT_EQ(kq_scn3d_sortobj3dcb(&scene->obj3d[0], &scene->obj3d[1], scene), 1);
    EXPECT_EQ(scene->parent[0], 1);
    EXPECT_EQ(scene->obj3d[1].parent, 1); // where p will be after the swap
    EXPECT_EQ(scene->obj3d[0].child[0], 0);
    EXPECT_EQ(scene->obj3d[1].child[0], 2);
    EXPECT_EQ(scene->obj3d[2].parent, 0);
    // Swapping the cells as the sort does makes the records whole again.
    kq_tobj3d t = scene->obj3d[0];
    scene->obj3d[0] = scene->obj3d[1];
    scene->obj3d[1] = t;
    EXPECT_TRUE(kq_testscn3d_invariants(scene, false));
    EXPECT_STREQ(scene->obj3d[0].name, "q");
    EXPECT_EQ(kq_scn3d_sortobj3dcb(&scene->obj3d[0], &scene->obj3d[1], nullptr), 0);
}

TEST_F(kq_scn3danimtest, SortOfNullOrEmptyScenesDoesNothing)
{
    kq_scn3d_sortobj3d(nullptr);
    kq_scn3d_sortobj3d(scene);
    EXPECT_EQ(scene->nbobj3d, 0);
}

} // namespace
