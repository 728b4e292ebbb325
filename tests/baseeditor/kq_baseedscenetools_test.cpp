#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_material3d.h"
#include "kq_winbox.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_testidewindow.h"
#include "kq_winboxwindow.h"

namespace {

// The tools' dialogs answered through the dialog driver, in the IDE
// started on the null present; the scene holds one triangle.
class kq_baseedscenetools : public kq_testidewindow {
protected:
    kq_baseedscenetools() : kq_testidewindow(300) {}
    kq_tscn3d *scene = nullptr;
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        scene = kq_scn3d_new();
        kq_scn3d_insertobj3d(scene, "t", 0, 0, 0);
        kq_tstream *face = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
        const float p[3][2] = {{0, 0}, {64, 0}, {0, 64}};
        for (const auto &q : p)
            kq_scn3d_insertobj3dsimplepoint(scene, face, q[0], q[1], 0, 255, 255, 255, 255, 0, 0);
        kq_scn3d_insertobj3dsimpleface(scene, face, 0, 0, 0, 0, 255, 255, 255, 255, 2, 0);
    }
    void TearDown() override
    {
        kq_scn3d_free(scene);
        kq_testidewindow::TearDown();
    }
    // A text or int dialog (size in units) answered: the input at (2, 2)
    // clicked, its preset rubbed out, the text typed, Return.
    int answer(int n, int sizex, const std::string &text) const { return dialog.answer(n, sizex, text); }
    static std::vector<float> point(kq_tscn3d *s, int object, int index)
    {
        float x = 0, y = 0, z = 0;
        kq_obj3d_getpointsrc3d(kq_scn3d_getindexedobj3d(s, object), index, &x, &y, &z);
        return {x, y, z};
    }
};

// Closed at once: the defaults, at the editor camera.
TEST_F(kq_baseedscenetools, a_sphere_dialog_closed_at_once_makes_the_default_sphere_at_the_camera)
{
    ptr_tbaseed.camerapos[0] = 100;
    ptr_tbaseed.camerapos[1] = -200;
    ptr_tbaseed.camerapos[2] = 300;
    dialog.click(3, kq_testdialog_close({"Create sphere", 294, 38}));
    EXPECT_EQ(kq_baseed_scn3dobj3dcreatesphere(scene), 0);
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 2);
    kq_tobj3d *made = kq_scn3d_getindexedobj3d(scene, 1);
    EXPECT_STREQ(kq_obj3d_getname(made), "Sphere");

    kq_tscn3d *want = kq_scn3d_new();
    kq_scn3d_createsphere(want, "Sphere", 100, -200, 300, 256, 8, 0, 12, 255, 255, 255, 255);
    kq_tobj3d *w = kq_scn3d_getindexedobj3d(want, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_GT(kq_obj3d_getnbface(w), 0);
    EXPECT_EQ(kq_obj3d_getnbface(made), kq_obj3d_getnbface(w)) << "8 segments";
    ASSERT_EQ(kq_obj3d_getnbpoint(made), kq_obj3d_getnbpoint(w));
    for (int i = 0; i < kq_obj3d_getnbpoint(w); i++)
        EXPECT_EQ(point(scene, 1, i), point(want, 0, i)) << "radius 256 at the camera, point " << i;
    for (int f = 0; f < kq_obj3d_getnbface(made); f++) {
        int a = 0, r = 0, g = 0, b = 0;
        kq_obj3d_getfacecolor(made, f, 0, &a, &r, &g, &b);
        EXPECT_EQ(a + r + g + b, 4 * 255) << "white, face " << f;
        EXPECT_EQ(kq_obj3d_getfacerender(made, f, 0), 12) << "map";
        EXPECT_EQ(kq_obj3d_getfacematerial(made, f, 0), 0);
        EXPECT_EQ(kq_obj3d_getfaceflag(made, f) & kq_obj3d_faceflagdoubleside, 0u) << "not two-sided";
    }
    kq_scn3d_free(want);
}

// "Two sided" ticked: the new box's faces are double-sided.
TEST_F(kq_baseedscenetools, two_sided_makes_the_new_faces_double_sided)
{
    const kq_ttestdialogsize box{"Create box", 294, 38};
    const kq_ttestdialogrect tick = kq_testdialog_probe(box, [](kq_twbwindow *w) {
        static int value = 0;
        kq_winbox_windowcreatecheckboxressource(w, "Two sided", "Two sided", 246, 26, 1, 0, &value, 0);
        return "Two sided";
    });
    const int n = dialog.click(3, {tick.x + 3, tick.y + tick.h / 2});
    dialog.click(n + 1, kq_testdialog_close(box));
    EXPECT_EQ(kq_baseed_scn3dobj3dcreatebox(scene), 0);
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 2);
    kq_tobj3d *made = kq_scn3d_getindexedobj3d(scene, 1);
    EXPECT_STREQ(kq_obj3d_getname(made), "Box");
    ASSERT_GT(kq_obj3d_getnbface(made), 0);
    for (int f = 0; f < kq_obj3d_getnbface(made); f++)
        EXPECT_NE(kq_obj3d_getfaceflag(made, f) & kq_obj3d_faceflagdoubleside, 0u) << f;
}

// Both asked for and closed at once: the light goes where the scene camera
// was, and the camera is left at the origin with its angles 0.
TEST_F(kq_baseedscenetools, add_omni_leaves_the_scene_camera_at_the_origin)
{
    kq_scn3d_setcamera(scene, 100, -50, 30, 8, 9, 10);
    ASSERT_NE(ptr_twinbox.colorpck, nullptr);
    const kq_ttestdialogsize picker{"Select color", ptr_twinbox.colorpck->sizex / 2, ptr_twinbox.colorpck->sizey / 2};
    const int n = dialog.value(3, false);
    dialog.click(n + 1, kq_testdialog_close(picker));
    EXPECT_EQ(kq_baseed_scn3daddomni(scene), 0);
    float x = 1, y = 1, z = 1;
    kq_scn3d_getcamera(scene, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_LT(host->framesbegun, n + 8) << "the picker was closed";
}

// A missing factor is 0: "2" alone flattens y and z.
TEST_F(kq_baseedscenetools, a_scale_of_2_alone_scales_x_by_2_and_y_and_z_by_0)
{
    answer(1, 264, "2");
    EXPECT_EQ(kq_baseed_scn3dscale(scene), 0);
    EXPECT_EQ(point(scene, 0, 1), (std::vector<float>{128, 0, 0}));
    EXPECT_EQ(point(scene, 0, 2), (std::vector<float>{0, 0, 0}));
}

// Eight keys: first 5 and last 3 delete none, first = last one key.
TEST_F(kq_baseedscenetools, kill_frame_deletes_first_to_last_and_nothing_when_last_is_below_first)
{
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    for (int k = 0; k < 8; k++) {
        const kq_tquatern key{static_cast<float>(k), 0, 0, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(o, k, &key);
    }
    kq_scn3d_updatenbmaxanim(scene);
    ASSERT_EQ(kq_scn3d_getnbmaxanim(scene), 8);
    struct Case {
        const char *first, *last;
        int left;
    };
    for (const Case c : {Case{"5", "3", 8}, Case{"4", "4", 7}}) {
        SCOPED_TRACE(std::string(c.first) + ".." + c.last);
        answer(answer(host->framesbegun + 3, 136, c.first), 136, c.last);
        EXPECT_EQ(kq_baseed_scn3dkillframe(scene), 0);
        EXPECT_EQ(kq_scn3d_getnbmaxanim(scene), c.left);
    }
}

// "None" leaves the scene without render geometry; a build mode gives one.
TEST_F(kq_baseedscenetools, the_geometry_list_builds_in_the_chosen_mode_and_none_leaves_none)
{
    dialog.listselect(3, 1);
    EXPECT_EQ(kq_baseed_scn3dgenerategeom(scene), 0);
    EXPECT_NE(kq_scn3d_getgeom(scene), nullptr) << "Triangle list";
    dialog.listselect(host->framesbegun + 3, 0);
    EXPECT_EQ(kq_baseed_scn3dgenerategeom(scene), 0);
    EXPECT_EQ(kq_scn3d_getgeom(scene), nullptr);
    // A cancel changes nothing.
    dialog.listselect(host->framesbegun + 3, 1);
    kq_baseed_scn3dgenerategeom(scene);
    kq_tgeom *kept = kq_scn3d_getgeom(scene);
    dialog.listcancel(host->framesbegun + 3);
    EXPECT_EQ(kq_baseed_scn3dgenerategeom(scene), 0);
    EXPECT_EQ(kq_scn3d_getgeom(scene), kept);
}

} // namespace

namespace {

// The picture loader answers from a list, then none.
std::vector<kq_tbitmap *> kq_testpictures;
kq_tbitmap *nextpicture()
{
    if (kq_testpictures.empty())
        return nullptr;
    kq_tbitmap *b = kq_testpictures.front();
    kq_testpictures.erase(kq_testpictures.begin());
    return b;
}
kq_tbitmap *picture(const char *name, int size)
{
    return kq_bitmap_create(name, size, size, 16);
}

// A picture named like a material's bitmap takes its place; another is a
// new material. Replace with an index takes one picture only.
TEST_F(kq_baseedscenetools, an_inserted_picture_named_like_a_bitmap_replaces_it)
{
    kq_winbox_setpictureload(nextpicture);
    kq_scn3d_insertmaterial3d(scene, picture("brick", 8), 1);
    kq_scn3d_insertmaterial3d(scene, picture("stone", 8), 1);
    kq_testpictures = {picture("brick", 16), picture("grass", 8)};
    EXPECT_EQ(kq_baseed_scn3dtextureinsert(scene), 0);
    ASSERT_EQ(kq_scn3d_getnbmaterial3d(scene), 3);
    EXPECT_EQ(kq_material3d_getbitmap(kq_scn3d_getindexedmaterial3d(scene, 0))->sizex, 16);

    kq_tbitmap *left = picture("other", 4);
    kq_testpictures = {picture("new", 32), left};
    EXPECT_EQ(kq_baseed_scn3dtexturereplace(scene, 1), 0);
    EXPECT_EQ(kq_material3d_getbitmap(kq_scn3d_getindexedmaterial3d(scene, 1))->sizex, 32);
    ASSERT_EQ(kq_testpictures.size(), 1u) << "one picture asked for";
    kq_bitmap_free(left);
    kq_testpictures.clear();
    kq_winbox_setpictureload(nullptr);
}

} // namespace
