#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_groundgenerator.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testfixtures.h"

namespace {

// A 24-bit picture of one colour.
kq_tbitmap *plain(int sizex, int sizey, int r, int g, int b)
{
    kq_tbitmap *p = kq_bitmap_create("p", sizex, sizey, 24);
    kq_bitmap_drawbox(p, 0, 0, sizex, sizey, 255, r, g, b, 0, 255, 255, 255, 255);
    return p;
}

class GroundScene : public kq_chunkfilecapturetest {
protected:
    kq_tscn3d *scene = nullptr;
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        kq_groundgenerator_install();
    }
    void TearDown() override
    {
        if (scene != nullptr)
            kq_scn3d_free(scene);
        kq_groundgenerator_free();
        kq_groundgenerator_uninstall();
        kq_chunkfilecapturetest::TearDown();
    }
    kq_tscn3d *generate()
    {
        if (scene != nullptr)
            kq_scn3d_free(scene);
        scene = kq_groundgenerator_generatescn3d();
        return scene;
    }
};

TEST_F(GroundScene, terrain_32_by_16_gives_two_tiles_and_1024_triangles)
{
    kq_groundgenerator_setflag(0);
    kq_groundgenerator_setbitmapheight(plain(32, 16, 10, 20, 30));
    kq_groundgenerator_setbitmapground(plain(8, 8, 200, 100, 50));
    ASSERT_NE(generate(), nullptr);
    EXPECT_STREQ(kq_scn3d_getname(scene), "Groundgenerator");
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 1);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    EXPECT_STREQ(kq_obj3d_getname(o), "Groundgenerator");
    EXPECT_EQ(kq_obj3d_getnbface(o), 1024);
    ASSERT_EQ(kq_scn3d_getnbmaterial3d(scene), 2);
}

} // namespace
