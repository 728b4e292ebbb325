#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_math.h"
#include "kq_screen.h"
#include "kq_testeng3d.h"
#include "kq_testrender3d.h"

namespace {

class kq_eng3dmaterialtest : public kq_testeng3d {
protected:
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        install();
    }
    // Three materials named by their bitmaps; the pipeline's table.
    void maketable(std::vector<const char *> names)
    {
        cells.assign(names.size(), kq_tmaterial3d{});
        for (size_t i = 0; i < names.size(); i++) {
            cells[i].bitmap = kq_bitmap_create(names[i], 8, 8, 16);
            kq_bitmap_setname(cells[i].bitmap, names[i]);
        }
        ptr_tmaterial3dpipeline = {static_cast<int32_t>(cells.size()), cells.data()};
    }
    void TearDown() override
    {
        for (kq_tmaterial3d &m : cells)
            kq_bitmap_free(m.bitmap);
        ptr_tmaterial3dpipeline = {};
        kq_testeng3d::TearDown();
    }
    std::vector<kq_tmaterial3d> cells;
};

TEST_F(kq_eng3dmaterialtest, TheTableByIndexAddressAndName)
{
    maketable({"Rock", "WATER", "water"});
    kq_tmaterial3d foreign{};
    EXPECT_EQ(kq_eng3d_getnbmaterial3d(), 3);
    EXPECT_EQ(kq_eng3d_getindexedmaterial3d(-1), nullptr);
    EXPECT_EQ(kq_eng3d_getindexedmaterial3d(2), &cells[2]);
    EXPECT_EQ(kq_eng3d_getindexedmaterial3d(3), nullptr);
    EXPECT_EQ(kq_eng3d_getmaterial3dindex(&cells[1]), 1);
    EXPECT_EQ(kq_eng3d_getmaterial3dindex(&foreign), -1);
    EXPECT_EQ(kq_eng3d_getmaterial3dindex(nullptr), -1);
    // Any case; of two namesakes the lower index.
    EXPECT_EQ(kq_eng3d_getnamedmaterial3d("water"), &cells[1]);
    EXPECT_EQ(kq_eng3d_getnamedmaterial3d("rOCK"), &cells[0]);
    EXPECT_EQ(kq_eng3d_getnamedmaterial3d("sand"), nullptr);
    EXPECT_EQ(kq_eng3d_getnamedmaterial3d(nullptr), nullptr);
    ptr_tmaterial3dpipeline.nbmaterial = 0;
    EXPECT_EQ(kq_eng3d_getmaterial3dindex(&cells[0]), -1);
    EXPECT_EQ(kq_eng3d_getindexedmaterial3d(0), nullptr);
    EXPECT_EQ(kq_eng3d_getnamedmaterial3d("Rock"), nullptr);
}

// A face of two points (the second at twice the coordinates) in the
// software form with w = 0.5, or in camera space.
struct kq_tanimface {
    kq_teng3dpoint point[2] = {};
    kq_teng3dface face = {};
    kq_tanimface(float u, float v, bool camera)
    {
        for (int i = 0; i < 2; i++) {
            kq_teng3dpoint &p = point[i];
            p.depth = camera ? 10.0f : 0.5f;
            const float k = camera ? 1.0f : 65536.0f * p.depth;
            for (int c = 0; c < 4; c++) {
                p.u[c] = u * static_cast<float>(i + 1) * k;
                p.v[c] = v * static_cast<float>(i + 1) * k;
            }
        }
        point[0].next = &point[1];
        face.nbvertex = 2;
        face.nbchannel = 2;
        face.point = &point[0];
    }
    // Coordinate of point i, channel c, in 256-unit texture coordinates.
    float u(int i, int c, bool camera) const
    {
        return camera ? point[i].u[c] : point[i].u[c] / (65536.0f * point[i].depth);
    }
    float v(int i, int c, bool camera) const
    {
        return camera ? point[i].v[c] : point[i].v[c] / (65536.0f * point[i].depth);
    }
};

kq_tmaterial3d animated(int type, int speed, int sizex, int sizey)
{
    kq_tmaterial3d m{};
    m.animationtype = type;
    m.animationspeed = speed;
    m.sizex = sizex;
    m.sizey = sizey;
    return m;
}

TEST_F(kq_eng3dmaterialtest, AnimationMovesChannelOneOfEveryPoint)
{
    struct {
        const char *what;
        int type, speed, sizex, sizey;
        uint32_t clock;
        float u, v;   // coordinates of the first point
        float eu, ev; // and after
    } cases[] = {
        // 64 blocks a row, block 5: (3.5 + 5 x 4) cut to the texel.
        {"block x", 1, 65536, 2, 0, 5, 3.5f, 1.25f, 23.0f, 1.25f},
        // Block 200 of 64 x 128: column 8, row 3.
        {"block x y", 1, 65536, 2, 1, 200, 3.5f, 1.25f, 35.0f, 7.0f},
        {"block without x", 1, 65536, 0, 3, 200, 3.5f, 1.25f, 3.5f, 1.25f},
        {"scroll x", 2, 1, 1, 0, 100, 10.0f, 2.0f, 10.0f + 100.0f / 65536.0f, 2.0f},
        {"scroll y", 2, 1, 0, 3, 100, 10.0f, 2.0f, 10.0f, 2.0f + 400.0f / 65536.0f},
        {"texture x", 4, 1, 1, 0, 100, 10.0f, 2.0f, 10.0f + 100.0f / 65536.0f, 2.0f},
        {"texture still", 4, 1000, 0, 0, 100, 10.0f, 2.0f, 10.0f, 2.0f},
        // T x S = 2621400000 wraps to -1673567296; low 24 bits 4154304.
        {"scroll wraps", 2, 65535, 1, 0, 40000, 0.0f, 0.0f, 4154304.0f / 65536.0f, 0.0f},
        {"no type", 5, 1000, 1, 1, 100, 10.0f, 2.0f, 10.0f, 2.0f},
    };
    for (bool camera : {false, true}) {
        ptr_teng3dview.flags = camera ? kq_eng3d_flagcameraspace : 0;
        for (const auto &c : cases) {
            kq_tanimface f(c.u, c.v, camera);
            const kq_tmaterial3d m = animated(c.type, c.speed, c.sizex, c.sizey);
            kq_eng3d_updatematerialanim(&f.face, &m, c.clock, 1);
            EXPECT_FLOAT_EQ(f.u(0, 1, camera), c.eu) << c.what << " camera " << camera;
            EXPECT_FLOAT_EQ(f.v(0, 1, camera), c.ev) << c.what << " camera " << camera;
            // Channel 0 as it was; the second point moved too.
            EXPECT_FLOAT_EQ(f.u(0, 0, camera), c.u) << c.what;
            EXPECT_FLOAT_EQ(f.v(0, 0, camera), c.v) << c.what;
            if (c.type == 2) {
                EXPECT_NEAR(f.u(1, 1, camera), 2.0f * c.u + (c.eu - c.u), 1e-5) << c.what;
            }
        }
    }
}

TEST_F(kq_eng3dmaterialtest, WaveAtThePhaseOfTheClock)
{
    // At clock 0 a point at the origin: u moves by cos 0 x cos 0 x 2^X, v
    // by sin of the moved u's 1/16 units x 2^Y.
    kq_tanimface f(0.0f, 0.0f, false);
    const kq_tmaterial3d m = animated(3, 1000, 1, 2);
    kq_eng3d_updatematerialanim(&f.face, &m, 0, 0);
    EXPECT_EQ(f.point[0].u[0], 0.5f * 131072.0f);
    EXPECT_EQ(f.point[0].v[0], 0.5f * static_cast<float>(kq_math_floattoint(kq_math_fsin[32] * 65536.0f * 4.0f)));
    // A scroll without steps waves at half the speed with amplitude 32.
    for (bool camera : {false, true}) {
        ptr_teng3dview.flags = camera ? kq_eng3d_flagcameraspace : 0;
        for (uint32_t t : {1u, 7u, 300u, 5000u}) {
            kq_tanimface a(3.25f, 17.5f, camera), b(3.25f, 17.5f, camera);
            const kq_tmaterial3d scroll = animated(2, 4321, 0, 0), wave = animated(3, 4321, 5, 5);
            kq_eng3d_updatematerialanim(&a.face, &scroll, 2 * t, 0);
            kq_eng3d_updatematerialanim(&b.face, &wave, t, 0);
            for (int i = 0; i < 2; i++) {
                EXPECT_EQ(a.point[i].u[0], b.point[i].u[0]) << t;
                EXPECT_EQ(a.point[i].v[0], b.point[i].v[0]) << t;
            }
            EXPECT_NE(a.point[0].u[0], kq_tanimface(3.25f, 17.5f, camera).point[0].u[0]) << t;
        }
    }
}

TEST_F(kq_eng3dmaterialtest, PictureServicesGoToTheActiveBackEnd)
{
    kq_testrender3d seam(0, 0, 0, 0);
    kq_tmaterial3d m{};
    uint16_t pixels[16] = {};
    // The capture's scratch pool stays once made.
    const int before = kq_lowmem_getnbusedblock();
    kq_eng3d_screencapture(pixels, 4, 4);
    blocks += kq_lowmem_getnbusedblock() - before;
    // The software column: a material without a dynamic texture is not
    // updated; the frame is captured.
    EXPECT_EQ(kq_eng3d_updatematerial(&m, pixels, 4, 4), 0);
    EXPECT_EQ(kq_eng3d_screentomaterial(&m), 0);
    const int captured = kq_screen_getbuffer() != nullptr ? 1 : 0;
    EXPECT_EQ(kq_eng3d_screencapture(pixels, 4, 4), captured);
    EXPECT_TRUE(seam.calls.empty());
    // The card's column answers nothing.
    ptr_teng3dview.flags |= kq_eng3d_flaghardware;
    EXPECT_EQ(kq_eng3d_updatematerial(&m, pixels, 4, 2), 0);
    EXPECT_EQ(kq_eng3d_screencapture(pixels, 2, 8), 0);
    EXPECT_EQ(kq_eng3d_screentomaterial(&m), 0);
    EXPECT_EQ(seam.names(), (std::vector<std::string>{"updatematerial", "screencapture", "screentomaterial"}));
    ASSERT_EQ(seam.calls.size(), 3u);
    EXPECT_EQ(seam.calls[0].material, &m);
    EXPECT_EQ(seam.calls[0].pixels, pixels);
    EXPECT_EQ(seam.calls[0].width, 4);
    EXPECT_EQ(seam.calls[0].height, 2);
    EXPECT_EQ(seam.calls[1].pixels, pixels);
    EXPECT_EQ(seam.calls[1].width, 2);
    EXPECT_EQ(seam.calls[1].height, 8);
    EXPECT_EQ(seam.calls[2].material, &m);
    ptr_teng3dview.flags &= ~kq_eng3d_flaghardware;
}

} // namespace
