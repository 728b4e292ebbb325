/*
 * Draws polygons and lines into a 640 by 480 RGB565 picture and reads back pixels, depths and the
 * chosen mip level to check coverage, routine choice, clipping and the handling of bad input. The
 * pictures compared within a test share one screen, so clear() has to run between them, and copy()
 * keeps a picture that a later one is measured against. Polygons passed between kq_render_start
 * and kq_render_stop are only recorded, so their pixels are counted after the stop or after a call
 * that forces drawing; outside such a pair they can be read back at once. Many tests add a minimum
 * pixel count, because an empty picture would otherwise satisfy the comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kq_renderscanfixture.h"

namespace {

using V = kq_trenderpolyvertex;

// The default colour is pure red, which packs to 0xf800 in RGB565 (31 << 11); tests that read a
// filled pixel compare with that value. Black vertices would be indistinguishable from the cleared
// screen.
V at(float x, float y, float z = 2.0f, float r = 255, float g = 0, float b = 0)
{
    return kq_testscan_vertex(x, y, z, r, g, b);
}

// Rows holding at least one pixel other than 0.
std::vector<int> rows(const uint16_t *s)
{
    std::vector<int> r;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (s[y * 640 + x] != 0) {
                r.push_back(y);
                // Leaving the row at its first hit lists each row once and in ascending order,
                // which the comparison with range() needs.
                break;
            }
    return r;
}

// Both ends are included. When last is below first the result is empty, so range(0, -1) stands for
// a polygon that covers no row.
std::vector<int> range(int first, int last)
{
    std::vector<int> r;
    for (int y = first; y <= last; y++)
        r.push_back(y);
    return r;
}

using kq_renderscan = kq_renderscantest;

// ---- coverage ----

TEST_F(kq_renderscan, AQuadIsTwoFanTrianglesThatShareTheirEdgePixelsOnce)
{
    // The fan splits the quad into p q r and p r s, so the diagonal from p to r is the shared
    // edge.
    const V p = at(100.3f, 50.2f), q = at(300.7f, 60.9f), r = at(280.1f, 200.4f), s = at(90.6f, 180.8f);
    polygon(nullptr, 2, {p, q, r, s});
    const std::vector<uint16_t> quad = copy();
    clear();
    polygon(nullptr, 2, {p, q, r});
    const std::vector<uint16_t> first = copy();
    clear();
    polygon(nullptr, 2, {p, r, s});
    const std::vector<uint16_t> second = copy();
    // A pixel written twice in one flat colour looks the same as one written once, so the overlap
    // can only be seen by drawing the triangles separately and comparing the pictures. The quad
    // must then equal their union.
    int both = 0, covered = 0, differ = 0;
    for (int i = 0; i < 640 * 480; i++) {
        both += first[i] != 0 && second[i] != 0 ? 1 : 0;
        covered += quad[i] != 0 ? 1 : 0;
        differ += (quad[i] != 0) != (first[i] != 0 || second[i] != 0) ? 1 : 0;
    }
    // The exact area is half the cross product of the diagonals (179.8, 150.2) and (-210.1,
    // 119.9), about 26557 pixels, so 25000 leaves room for the edges only.
    EXPECT_GT(covered, 25000);
    EXPECT_EQ(both, 0) << "pixels of the shared edge written twice";
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(quad[120 * 640 + 200], 0xf800);
}

TEST_F(kq_renderscan, RowsAreTheTruncatedVertexRowsEndExclusive)
{
    // In the first case the vertex rows 10.9, 10.2 and 20.5 truncate to 10, 10 and 20, which gives
    // rows 10 to 19. Rounding would have started at 11 for 10.9. In the last case all three
    // truncate to 10, and a range from 10 up to but excluding 10 is empty. The third case lists
    // the lowest vertex first, so the result may not depend on where the vertex list begins.
    const struct {
        float y0, y1, y2;
        int first, last; // last < first: none
    } cases[] = {
        {10.9f, 10.2f, 20.5f, 10, 19},
        {10.7f, 10.7f, 20.2f, 10, 19},
        {20.2f, 10.7f, 10.7f, 10, 19},
        {10.2f, 10.9f, 10.5f, 0, -1},
    };
    for (const auto &c : cases) {
        clear();
        polygon(nullptr, 2, {at(50, c.y0), at(200, c.y1), at(120, c.y2)});
        EXPECT_EQ(rows(screen()), range(c.first, c.last)) << c.y0 << " " << c.y1 << " " << c.y2;
    }
}

TEST_F(kq_renderscan, WireEdgesTakeTheirEndVertexColourAndTheClosingOneTheFirsts)
{
    polygon(nullptr, 1,
            {kq_testscan_vertex(100, 100, 2, 255, 0, 0), kq_testscan_vertex(300, 100, 2, 0, 255, 0),
             kq_testscan_vertex(200, 250, 2, 0, 0, 255)});
    // first -> second green, second -> third blue, third -> first red
    EXPECT_EQ(screen()[100 * 640 + 200], 0x07e0);
    // The top edge is 200 pixels long and the other two span 150 rows each. The limits 190 and 140
    // allow for corner pixels that a later edge overwrites.
    EXPECT_GE(count(0x07e0), 190);
    EXPECT_GE(count(0x001f), 140);
    EXPECT_GE(count(0xf800), 140);
    // The three pure colours and black add up to the whole screen, so no pixel holds a mix: an
    // edge has one colour along its length.
    EXPECT_EQ(count(0x07e0) + count(0x001f) + count(0xf800) + count(0), 640 * 480);
    // Lines write the depth of their pixels: a nearer line wins, a farther
    // one is hidden.
    kq_render_wire16(100, 300, 0.5f, 300, 300, 0.5f, 255, 255, 255);
    // The larger third coordinate is the nearer one: 0.25 is hidden behind the 0.5 already stored.
    // Row 300 lies below the triangle, whose lowest vertex is at 250, so its depths do not
    // interfere.
    kq_render_wire16(100, 300, 0.25f, 300, 300, 0.25f, 0, 255, 0);
    EXPECT_EQ(screen()[300 * 640 + 200], 0xffff);
    kq_render_wire16(100, 300, 0.5f, 300, 300, 0.5f, 255, 0, 0);
    EXPECT_EQ(screen()[300 * 640 + 200], 0xf800) << "equal depth overwrites";
}

TEST_F(kq_renderscan, WireframeOutlinesANullFaceInWhite)
{
    install(0x3);
    polygon(nullptr, 0, {at(100, 100), at(300, 120), at(200, 250)});
    // Counting one pixel per step of the longer axis, the edges take about 200, 130 and 150
    // pixels, 480 in all. The vertices are red, so white shows that their colours are not used
    // here.
    EXPECT_GT(count(0xffff), 400);
    EXPECT_EQ(count(0xffff) + count(0), 640 * 480);
    EXPECT_EQ(screen()[150 * 640 + 200], 0) << "no fill";
}

TEST_F(kq_renderscan, TheDispatchPicksOneRoutinePerTypeAndFormat)
{
    using S = kq_trenderspan;
    // Untextured types ignore the format, so even -1 and 99 yield their routine.
    EXPECT_EQ(kq_render_getspan(2, -1), static_cast<S>(kq_render_flat16));
    EXPECT_EQ(kq_render_getspan(7, 99), static_cast<S>(kq_render_gour16));
    const S map[5] = {kq_render_map4, kq_render_map8, kq_render_map16, kq_render_map12, kq_render_map15};
    const S gourmap[5] = {kq_render_gourmap4, kq_render_gourmap8, kq_render_gourmap16, kq_render_gourmap12,
                          kq_render_gourmap15};
    // Runs parallel to the two tables above: format 0 goes with the 4 routines, 1 with 8, 4 with
    // 16, 5 with 12 and 6 with 15.
    const int formats[5] = {0, 1, 4, 5, 6};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(kq_render_getspan(12, formats[k]), map[k]) << formats[k];
        EXPECT_EQ(kq_render_getspan(19, formats[k]), gourmap[k]) << formats[k];
    }
    // RGB565 has no alpha: binary is the plain routine.
    EXPECT_EQ(kq_render_getspan(17, 4), static_cast<S>(kq_render_map16));
    EXPECT_EQ(kq_render_getspan(24, 4), static_cast<S>(kq_render_gourmap16));
    // Textured types give null for a format without a routine, so a caller has to test the result
    // before calling it.
    for (int format : {2, 3, 7, -1, 1000})
        for (int type = 12; type <= 25; type++)
            EXPECT_EQ(kq_render_getspan(type, format), nullptr) << type << " " << format;
    for (int type : {-1, 0, 1, 26, 31, 1000})
        EXPECT_EQ(kq_render_getspan(type, 4), nullptr) << type;
}

TEST_F(kq_renderscan, NoTextureModeSendsGourmapalphaToGourtrans)
{
    install(0x5);
    kq_render_polygonshader(nullptr, 25, 0);
    EXPECT_EQ(ptr_trenderpolygon.type, 8);
    // Once the type has become 8 the texture format no longer matters: 4 and -1 select the same
    // routine.
    EXPECT_EQ(kq_render_getspan(ptr_trenderpolygon.type, 4), kq_render_getspan(8, -1));
}

// A textured type whose material or texture record is missing would read
// through a null record: it draws as its untextured twin instead.
TEST_F(kq_renderscan, ATexturedTypeWithoutItsRecordDrawsAsItsUntexturedTwin)
{
    kq_tmaterial3d bare{};
    const std::vector<V> tri = {kq_testscan_vertex(100, 100, 2, 200, 100, 50, 0, 0),
                                kq_testscan_vertex(400, 130, 3, 20, 200, 90, 256, 0),
                                kq_testscan_vertex(220, 300, 4, 90, 30, 250, 0, 256)};
    const struct {
        int type, twin;
        // Both ways of lacking a record are covered: no material at all, and a material that
        // carries none. Types 12 and 17 fall back to the flat type 2, 19 and 24 to the
        // interpolated type 7. The vertices differ in colour so that the two twins give different
        // pictures.
        kq_tmaterial3d *material;
    } cases[] = {{12, 2, nullptr}, {17, 2, &bare}, {19, 7, nullptr}, {24, 7, &bare}};
    for (const auto &c : cases) {
        clear();
        polygon(nullptr, c.twin, tri);
        const std::vector<uint16_t> want = copy();
        clear();
        polygon(c.material, c.type, tri);
        EXPECT_EQ(copy(), want) << c.type;
        // The triangle's area is (300 * 200 - 30 * 120) / 2 = 28200 pixels; the limit keeps two
        // empty pictures from counting as a match.
        EXPECT_GT(640 * 480 - count(0), 20000) << c.type;
    }
}

TEST_F(kq_renderscan, ANonFiniteVertexDropsItsWholePolygon)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int field = 0; field < 3; field++)
        for (float bad : {nan, inf, -inf}) {
            clear();
            kq_render_start();
            // The bad vertex is the fourth of five, so the first fan triangle has finite corners
            // only. It would still appear if the test for finite values were made per triangle
            // instead of per polygon.
            V v = at(150, 300);
            (field == 0 ? v.x : field == 1 ? v.y : v.w) = bad;
            // Type 2 fills and type 1 draws edges; both have to drop the polygon.
            for (int type : {2, 1})
                polygon(nullptr, type, {at(100, 100), at(300, 120), at(250, 250), v, at(90, 280)});
            kq_render_stop();
            EXPECT_EQ(count(0), 640 * 480) << field << " " << bad;
        }
    // The next polygon draws again.
    polygon(nullptr, 2, {at(100, 100), at(300, 120), at(250, 250)});
    EXPECT_GT(640 * 480 - count(0), 1000);
}

TEST_F(kq_renderscan, PolygonsOfAFrameAreDrawnAtItsStopAndBeforeWhatReadsTheScreen)
{
    kq_render_start();
    polygon(nullptr, 2, {at(100, 100), at(300, 120), at(250, 250)});
    EXPECT_EQ(count(0), 640 * 480) << "recorded, not drawn yet";
    uint16_t pixel = 0;
    kq_render_screencapture(&pixel, 1, 1); // reads the frame buffer: draws first
    EXPECT_NE(count(0), 640 * 480);
    polygon(nullptr, 2, {at(100, 300), at(300, 320), at(250, 450)});
    kq_render_sync();
    EXPECT_EQ(screen()[400 * 640 + 240], 0xf800);
    polygon(nullptr, 2, {at(400, 300), at(600, 320), at(550, 450)});
    kq_render_stop();
    EXPECT_EQ(screen()[400 * 640 + 540], 0xf800);
    // A frame larger than the list is drawn in parts, and all of it.
    clear();
    kq_render_start();
    for (int i = 0; i < 40000; i++) {
        // The last index, 39999, gives x = 39999 % 600 = 399 and y = 39999 / 600 = 66, the corner
        // of the final triangle. The pixel read after the stop is one to the right of it.
        const float x = static_cast<float>(i % 600), y = static_cast<float>((i / 600) % 470);
        polygon(nullptr, 2, {at(x, y), at(x + 3, y), at(x, y + 3)});
    }
    kq_render_stop();
    EXPECT_EQ(screen()[(66 % 470) * 640 + 399 + 1], 0xf800);
    // The list grew at the next start; a frame after that takes nothing.
    kq_render_start();
    kq_render_stop();
    // Taken after the list has grown, so that the growth itself is not counted. Three more frames
    // of the same 40000 polygons must then leave the number of blocks unchanged.
    const int before = liveblocks();
    for (int f = 0; f < 3; f++) {
        kq_render_start();
        for (int i = 0; i < 40000; i++)
            polygon(nullptr, 2, {at(10, 10), at(13, 10), at(10, 13)});
        kq_render_stop();
    }
    EXPECT_EQ(liveblocks(), before);
}

// ---- mip level ----

TEST_F(kq_renderscan, TheMipLevelIsTheFirstNotLargerThanARepeatOnScreen)
{
    // An unknown format draws nothing but still chooses its level.
    kq_tmaterial3d *m = texture(99, 256, true, false, 1);
    // A side of 256 halves down to 1 in nine levels: 256, 128, 64, 32, 16, 8, 4, 2, 1.
    ASSERT_EQ(static_cast<kq_trendertexture *>(m->handle3d)->nblevel, 9);
    const struct {
        float repeat; // pixels of one repeat along u; v stays
        float rightx;
        // For a repeat of 100 pixels, levels 0 and 1 (256 and 128) are larger and level 2 (64) is
        // the first that fits; 50 pixels lead to 32, level 3. At 300 even the full size fits. The
        // last case also repeats every 100 pixels, but the triangle is only 1.5 pixels wide at its
        // top and stays at level 0.
        int level;
    } cases[] = {{100, 200, 2}, {1000, 200, 0}, {50, 200, 3}, {300, 200, 0}, {100, 101.5f, 0}};
    for (const auto &c : cases) {
        // No valid level is -1, so a value left over from the previous case cannot pass for a
        // result.
        kq_render_getslot()->mip.miplevel = -1;
        // 256 units of u make one repeat. With rightx 200 and a repeat of 50 pixels, u reaches 256
        // * 100 / 50 = 512, two repeats over the 100 pixels.
        const float u = 256.0f * (c.rightx - 100.0f) / c.repeat;
        polygon(m, 12,
                {kq_testscan_vertex(100, 100, 1, 0, 0, 0, 0, 0), kq_testscan_vertex(100, 200, 1, 0, 0, 0, 0, 0),
                 kq_testscan_vertex(c.rightx, 100, 1, 0, 0, 0, u, 0)});
        EXPECT_EQ(kq_render_getslot()->mip.miplevel, c.level) << c.repeat << " " << c.rightx;
    }
    EXPECT_EQ(count(0), 640 * 480);
    // Side B left of side A at the middle row: level 0.
    polygon(m, 12,
            {kq_testscan_vertex(200, 100, 1, 0, 0, 0, 256, 0), kq_testscan_vertex(200, 200, 1, 0, 0, 0, 256, 0),
             kq_testscan_vertex(100, 100, 1, 0, 0, 0, 0, 0)});
    EXPECT_EQ(kq_render_getslot()->mip.miplevel, 0);
}

// ---- lines ----

TEST_F(kq_renderscan, FastLinesAreClippedToTheRectangle)
{
    kq_eng3d_setclipping(0, 639, 0, 479, 32767);
    kq_render_fastline2d(-10, 5, 10, 5, 0x1234);
    EXPECT_EQ(screen()[5 * 640 + 0], 0x1234);
    EXPECT_EQ(count(0x1234), 10) << "x 0 .. 9: the last pixel falls one step short";
    clear();
    kq_render_fastline2d(7.5f, 9.5f, 7.5f, 9.5f, 0x00ff);
    // A line of no length still draws one pixel, at the truncated position (7, 9).
    EXPECT_EQ(count(0x00ff), 1);
    EXPECT_EQ(screen()[9 * 640 + 7], 0x00ff);
    // Relative to an inner rectangle, nothing outside it.
    clear();
    kq_eng3d_setclipping(100, 539, 40, 439, 32767);
    kq_render_fastline2d(-100, -100, 1000, 1000, 0xffff);
    // Both ends lie left of the rectangle, so this line adds nothing.
    kq_render_fastline2d(-50, 10, -20, 400, 0xffff);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            if (x < 100 || x > 539 || y < 40 || y > 439) {
                // ASSERT ends the test at the first stray pixel instead of reporting thousands of
                // them.
                ASSERT_EQ(screen()[y * 640 + x], 0) << x << " " << y;
            }
        }
    EXPECT_GT(count(0xffff), 300);
    // Relative (0, 0) lies on the diagonal and is screen pixel (100, 40), the rectangle's corner.
    EXPECT_EQ(screen()[40 * 640 + 100], 0xffff);
}

// wire16 trusts its ends to come from clipped polygons; a direct call
// beyond the rectangle's left or top wrote outside the frame buffer.
TEST_F(kq_renderscan, Wire16SkipsPixelsOutsideTheRectangle)
{
    kq_eng3d_setclipping(100, 539, 40, 439, 32767);
    // The depths are copied before drawing because a skipped pixel must leave its depth alone as
    // well as its colour.
    std::vector<uint32_t> z(kq_render_zbuffer, kq_render_zbuffer + 640 * 480);
    // This line starts far above and to the left and crosses the rectangle; the next one ends at x
    // -50 and never reaches it.
    kq_render_wire16(-5000, -3000, 0.5f, 900, 700, 0.5f, 255, 255, 255);
    kq_render_wire16(-100000, 200, 0.5f, -50, 200, 0.5f, 255, 255, 255);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (x < 100 || x > 539 || y < 40 || y > 439) {
                ASSERT_EQ(screen()[y * 640 + x], 0) << x << " " << y;
                ASSERT_EQ(kq_render_zbuffer[y * 640 + x], z[y * 640 + x]) << x << " " << y;
            }
    // Skipping the outside pixels must not lose the part of the first line that is inside.
    EXPECT_GT(count(0xffff), 300);
}

// ---- guard border ----

TEST_F(kq_renderscan, NothingReachesPastTheClipRectangle)
{
    kq_eng3d_setclipping(100, 539, 40, 439, 32767);
    // A fill other than 0 also reveals a stray write of black.
    clear(0x0841);
    for (int i = 0; i < 640 * 480; i++)
        kq_render_zbuffer[i] = 0x12345678;
    for (int y = 40; y <= 439; y++)
        for (int x = 100; x <= 539; x++)
            kq_render_zbuffer[y * 640 + x] = 0xffffffffu;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Format 7 has no textured routine, so the four materials cover none at all, an unsupported
    // format, a usable texture and a missing record.
    kq_tmaterial3d *odd = texture(7, 16, false, false, 3);
    kq_tmaterial3d *t16 = texture(kq_render_format16, 64, true, true, 4);
    kq_tmaterial3d nullrecord{};
    const float far[] = {-1e30f, -1e9f, -70000.0f, 1e9f, 3e38f, 70000.0f};
    kq_render_start();
    int n = 0;
    for (int type = 0; type < 32; type++)
        for (kq_tmaterial3d *m : {static_cast<kq_tmaterial3d *>(nullptr), odd, t16, &nullrecord}) {
            for (int k = 0; k < 6; k++) {
                // Pairing entries two apart mixes magnitudes and signs: k = 1 gives -1e9 with 1e9,
                // k = 4 gives 3e38 with -1e30.
                const float a = far[k], b = far[(k + 2) % 6];
                polygon(m, type,
                        {kq_testscan_vertex(a, 200, 2, 255, 255, 255, 0, 0),
                         kq_testscan_vertex(300, b, 0.001f, 255, 0, 0, 9e9f, -9e9f),
                         kq_testscan_vertex(b, a, 1e9f, 0, 255, 0, 256, 256)});
            }
            polygon(m, type, {at(nan, 100), at(200, 200), at(300, 100)});
            polygon(m, type, {at(120, 100), at(200, inf), at(300, 100)});
            polygon(m, type, {at(120, 100), at(200, 300), at(300, 100)});
            // Lists of two, one and no vertices cannot form a triangle and must still be accepted
            // by every type.
            polygon(m, type, {at(120, 100), at(200, 300)});
            polygon(m, type, {at(120, 100)});
            polygon(m, type, {});
            // w of 0, negative and huge, colours far out of range.
            polygon(m, type,
                    {kq_testscan_vertex(120, 50, -3, 9e9f, -9e9f, 1e30f, 1e30f, -1e30f),
                     {400, 400, 0, 1e30f, -1e30f, 1e30f, 1e30f, 1e30f, 1e30f},
                     kq_testscan_vertex(530, 60, 1e-30f)});
            n++;
        }
    kq_render_stop();
    // 32 types times 4 materials make 128 combinations, which confirms that the loops ran in full.
    EXPECT_EQ(n, 128);
    int inside = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const bool in = x >= 100 && x <= 539 && y >= 40 && y <= 439;
            if (!in) {
                ASSERT_EQ(screen()[y * 640 + x], 0x0841) << x << " " << y;
                ASSERT_EQ(kq_render_zbuffer[y * 640 + x], 0x12345678u) << x << " " << y;
            } else {
                inside += screen()[y * 640 + x] != 0x0841 ? 1 : 0;
            }
        }
    // The plain triangle (120, 100), (200, 300), (300, 100) alone has an area of 18000 pixels, so
    // the extreme polygons recorded around it must not keep ordinary ones from being drawn.
    EXPECT_GT(inside, 10000);
}

} // namespace
