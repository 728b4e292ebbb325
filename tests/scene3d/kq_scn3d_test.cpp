#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>

#include "kq_obj3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"

namespace {

TEST(kq_scn3drecord, RenderFlagMarksTheOpaqueShaderTypes)
{
    const int opaque[] = {2, 7, 12, 17, 19, 24};
    for (int t = 0; t < kq_render_nbflag; t++) {
        bool isopaque = t > 25;
        for (int o : opaque)
            isopaque = isopaque || o == t;
        EXPECT_EQ(kq_render_flag[t], isopaque ? 0 : 2) << t;
    }
    // The object module reads the table the renderer lends it.
    EXPECT_EQ(kq_obj3d_getrenderblend(2), 0u);
    EXPECT_EQ(kq_obj3d_getrenderblend(3), kq_obj3d_faceflagblend);
    EXPECT_EQ(kq_obj3d_getrenderblend(26), 0u);
    EXPECT_EQ(kq_obj3d_getrenderblend(-1), 0u);
}

TEST(kq_scn3drecord, SetFlagKeepsTheHierarchyBit)
{
    struct {
        uint32_t before, set, after;
    } const cases[] = {
        {0x1, 0x0, 0x1}, {0x1, 0x7e, 0x7f}, {0x0, 0x1, 0x0}, {0x0, 0xffffffffu, 0xfffffffeu}, {0x41, 0x2, 0x3},
    };
    for (const auto &c : cases) {
        kq_tscn3d s{};
        s.flags = c.before;
        kq_scn3d_setflag(&s, c.set);
        EXPECT_EQ(kq_scn3d_getflag(&s), c.after) << c.before << " " << c.set;
    }
    kq_tscn3d s{};
    kq_scn3d_forcehierarchyanim(&s, 5);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(&s), 1);
    kq_scn3d_forcehierarchyanim(&s, 0);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(&s), 0);

    kq_scn3d_setflag(nullptr, 3);
    kq_scn3d_forcehierarchyanim(nullptr, 1);
    kq_scn3d_setcustommatrixtype(nullptr, 32);
    EXPECT_EQ(kq_scn3d_getflag(nullptr), 0u);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(nullptr), 0);
}

TEST(kq_scn3drecord, CustomMatrixTypeIsOneOfTwoOrNone)
{
    struct {
        int type;
        uint32_t flags;
    } const cases[] = {{32, 0x20}, {64, 0x40}, {48, 0x0}, {96, 0x0}, {0, 0x0}, {-32, 0x0}};
    for (const auto &c : cases) {
        kq_tscn3d s{};
        s.flags = 0x65; // both types and other bits
        kq_scn3d_setcustommatrixtype(&s, c.type);
        EXPECT_EQ(s.flags, 0x5u | c.flags) << c.type;
    }
}

TEST(kq_scn3drecord, TrackPositionWrapsIn32Bits)
{
    struct {
        uint32_t clock, speed;
        int nbkey, key, next;
        float fraction;
    } const cases[] = {
        {5, 65536, 4, 1, 2, 0.0f},
        {7, 65536, 4, 3, 0, 0.0f},
        {1, 0x18000, 4, 1, 2, 0.5f},
        {3, 0x14000, 1, 0, 0, 0.75f},         // one key blends with itself
        {0x10000, 0x10000, 4, 0, 1, 0.0f},    // the product wraps to 0
        {0x8001, 0x20000, 3, 2, 0, 0.0f},     // p = 0x20000: key 2 of 3
        {0xffffffffu, 0xffffffffu, 5, 0, 1, 0.0f}, // p = 1
        {9, 65536, 0, 0, 0, 0.0f},
    };
    for (const auto &c : cases) {
        int key = -9, next = -9;
        float fraction = -9.0f;
        kq_scn3d_gettrackkey(c.clock, c.speed, c.nbkey, &key, &next, &fraction);
        EXPECT_EQ(key, c.key) << c.clock << " x " << c.speed;
        EXPECT_EQ(next, c.next) << c.clock << " x " << c.speed;
        EXPECT_EQ(fraction, c.fraction) << c.clock << " x " << c.speed;
    }
    EXPECT_EQ(kq_scn3d_gettrackcount(10, 0x18000), 15);
    EXPECT_EQ(kq_scn3d_gettrackcount(0x20000, 0x10000), 0); // wraps as the track does
    EXPECT_EQ(kq_scn3d_gettrackclock(15, 0x18000), 10u);
    EXPECT_EQ(kq_scn3d_gettrackclock(15, 0), 0u);
}

} // namespace
