#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedoptimize.h"
#include "kq_model.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_testidewindow.h"
#include "kq_testscn3d.h"
#include "kq_world3d.h"

namespace {

constexpr kq_ttestdialogsize kDialog{"Global Base Optimization", 256, 99};

std::vector<std::string> calls;
kq_tbase *recorded = nullptr;

std::string args(std::initializer_list<long> values)
{
    std::string s;
    for (long v : values)
        s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

// Each call named with its arguments; a scene by its name, a model by its
// skin's level-0 scene's object count.
const kq_tbaseedoptimizecalls kRecording = {
    [](kq_tbase *b, int minimum) { calls.push_back("anim " + args({b == recorded, minimum})); },
    [](kq_tbase *b, int shift, int colours) { calls.push_back("texture " + args({b == recorded, shift, colours})); },
    [](kq_tbase *b, kq_tmodel *m, kq_tscn3d *copy) {
        calls.push_back("lod " + std::string(kq_model_getname(m)) + " " +
                        args({b == recorded, copy != kq_skin_getscn3d(kq_model_getskin(m), 0),
                              kq_scn3d_getnbobj3d(copy)}));
        kq_scn3d_free(copy);
    },
    [](kq_tbase *b, int keep, float divisor) {
        calls.push_back("light " + args({b == recorded, keep, static_cast<long>(divisor * 10)}));
    },
    [](kq_tscn3d *s, int ratio, int explode, int faces, int size, int hideonly) {
        calls.push_back("scn3d " + std::string(kq_scn3d_getname(s)) + " " +
                        args({ratio, explode, faces, size, hideonly}));
    },
    [](kq_tbase *b, int type) {
        calls.push_back("geom " + args({b == recorded, type}));
        return 0;
    },
};

// A level whose world has the sectors "s0" and "s1" and whose models are
// "Bare" (no skin), "Tree" (level 0 only) and "Rock" (levels 0 and 1).
class kq_baseedoptimizetest : public kq_testidewindow {
protected:
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        level = recorded = kq_base_new();
        kq_tworld3d *world = kq_world3d_new("w");
        for (const char *name : {"s0", "s1"}) {
            kq_tscn3d *s = kq_testscn3d_triangles({"floor"});
            kq_scn3d_setname(s, name);
            kq_world3d_insertsector(world, s);
        }
        kq_base_insertworld3d(level, world);
        for (const char *name : {"Bare", "Tree", "Rock"})
            kq_base_insertmodel(level, name);
        skin(1, 1);
        skin(2, 2);
        kq_baseed_setptrbase(level);
        calls.clear();
        kq_baseed_setoptimizecalls(&kRecording);
    }
    void TearDown() override
    {
        kq_baseed_setoptimizecalls(nullptr);
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    void skin(int model, int levels)
    {
        kq_tmodel *m = kq_base_getindexedmodel(level, model);
        m->skin = kq_skin_new();
        kq_skin_setscn3d(kq_base_getworld3d(level), m->skin,
                         levels == 1 ? kq_testscn3d_triangles({"lvod0_body", "lvod0_arm"})
                                     : kq_testscn3d_triangles({"lvod0_body", "lvod0_arm", "lvod1_body"}));
    }
    static kq_ttestdialogpoint box(const char *name, int x, int y)
    {
        const kq_ttestdialogrect r = kq_testdialog_probe(kDialog, [&](kq_twbwindow *w) {
            int value = 0;
            kq_winbox_windowcreatecheckboxressource(w, name, name, x, y, 1, 0, &value, 0);
            return name;
        });
        return {r.x + 4, r.y + 4};
    }
    int click(int n, kq_ttestdialogpoint p) { return dialog.click(n, p); }
    int optimize(int n) { return click(n, kq_testdialog_button(kDialog, "Optimize", 2, 87)); }
    int cancel(int n) { return click(n, kq_testdialog_button(kDialog, "Cancel", 225, 86)); }
    kq_tbase *level = nullptr;
};

const struct {
    const char *name;
    int y;
} kOptions[] = {{"Optimize animation", 3},  {"Optimize textures", 11},     {"Generate models LOD", 19},
                {"Optimize lights", 27},     {"Auto hide worlds obj", 35}, {"Generate worlds obj LOD", 43}};

// Every box on: the steps in their order with the dialog's defaults, the
// sectors' scenes before the geometry; fan clicked after list leaves fan.
TEST_F(kq_baseedoptimizetest, every_box_on_runs_the_steps_in_order_with_the_dialogs_values)
{
    int n = 3;
    for (const auto &o : kOptions)
        n = click(n, box(o.name, 2, o.y));
    n = click(n, box("Geom triangle list", 2, 51));
    n = click(n, box("Geom triangle fan", 2, 59));
    n = optimize(n);
    cancel(n);
    EXPECT_EQ(kq_baseed_optimize(level), -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"anim 1,6", "texture 1,1,256", "lod Tree 1,1,2", "light 1,16,20",
                                               "scn3d s0 32,1024,32,4096,0", "scn3d s1 32,1024,32,4096,0",
                                               "scn3d s0 32,1024,32,4096,1", "scn3d s1 32,1024,32,4096,1",
                                               "geom 1,2"}));
}

// Optimize is pressed again with other settings: fan clicked again leaves
// no geometry box on; strip alone gives mode 3; no box on calls nothing.
TEST_F(kq_baseedoptimizetest, a_second_click_on_the_geometry_box_leaves_none_and_nothing_runs_unasked)
{
    int n = optimize(3);
    n = click(n, box("Geom triangle fan", 2, 59));
    n = click(n, box("Geom triangle fan", 2, 59));
    n = optimize(n);
    n = click(n, box("Geom triangle strip", 2, 67));
    n = optimize(n);
    n = click(n, box("Geom triangle fan & strip", 2, 75));
    n = click(n, box("Geom triangle list", 2, 51));
    n = optimize(n);
    dialog.click(n, kq_testdialog_close(kDialog));
    kq_baseed_optimize(level);
    EXPECT_EQ(calls, (std::vector<std::string>{"geom 1,3", "geom 1,1"}));
}

TEST_F(kq_baseedoptimizetest, the_geometry_word_keeps_only_the_clicked_bit)
{
    // (word after the box's own toggle, bit) -> word.
    const int cases[][3] = {{1 | 2, 2, 2}, {0, 2, 0}, {4 | 8, 8, 8}, {8, 8, 8}, {1, 1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_baseed_optimizegeometryclick(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// A light count of 0 merges nothing; on the level's own operations the
// model without a level 1 gets its levels of detail.
TEST_F(kq_baseedoptimizetest, no_light_count_calls_no_light_merge_and_the_real_steps_run_through)
{
    kq_tbaseedoptimize s = kq_baseed_optimizedefaults();
    s.options = kq_baseed_optimizelightbit;
    s.nblight = 0;
    kq_baseed_optimizerun(level, s);
    EXPECT_TRUE(calls.empty());
    kq_baseed_setoptimizecalls(nullptr);
    // The animation and texture steps end in the modal console: left out.
    s.options = 0x3c;
    s.nblight = 16;
    s.geometry = 8;
    kq_baseed_optimizerun(level, s);
    kq_baseed_optimizerun(nullptr, s);
    EXPECT_NE(kq_skin_getscn3d(kq_model_getskin(kq_base_getindexedmodel(level, 1)), 1), nullptr)
        << "Tree got its levels of detail";
    EXPECT_EQ(kq_world3d_getnbsector(kq_base_getworld3d(level)), 2);
}

} // namespace
