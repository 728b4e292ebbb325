#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kq_render_local.h"
#include "kq_renderscanfixture.h"
#include "kq_testwinbox.h"

namespace {

using V = kq_trenderpolyvertex;

// Pictures of whole frames, drawn by 1, 2, 3 and 8 slots: the workers draw
// whole bands of rows, each face of a band in the frame's order, so all of
// them must give the same bytes in the frame and the z-buffer.
class kq_rendergolden : public kq_renderscantest {
public:
    kq_rendergolden() : kq_renderscantest(true) {}

    uint32_t next()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
    float rnd(float low, float high) { return low + (high - low) * static_cast<float>(next() % 65536) / 65536.0f; }

    void makematerials()
    {
        const int formats[5] = {kq_render_format16, kq_render_format15, kq_render_format12, kq_render_format8,
                                kq_render_format4};
        for (int k = 0; k < 5; k++) {
            mapped.push_back(texture(formats[k], 128, true, false, k));
            mapped.push_back(texture(formats[k], 64, true, true, k + 10));
            mapped.push_back(texture(formats[k], 32, false, false, k + 20));
        }
    }

    V vertex(float x, float y, float z, float repeat)
    {
        return kq_testscan_vertex(x, y, z, rnd(0, 255), rnd(0, 255), rnd(0, 255), rnd(-300, 300) * repeat,
                                  rnd(-300, 300) * repeat);
    }

    // Overlapping faces of every opaque type and format, fans, slivers,
    // faces on the clip edges and wire polygons.
    void scene()
    {
        seed = 12345;
        ptr_teng3d.backgroundred = 20;
        ptr_teng3d.backgroundgreen = 40;
        ptr_teng3d.backgroundblue = 90;
        kq_render_start();
        kq_render_zbufferreset();
        kq_render_clearscreen();
        const int types[] = {2, 7, 12, 19, 17, 24};
        for (int i = 0; i < 300; i++) {
            const int type = types[next() % 6];
            kq_tmaterial3d *m = mapped[next() % mapped.size()];
            const float cx = rnd(-40, 680), cy = rnd(-40, 520), size = rnd(5, 160), z = rnd(1, 50);
            const float repeat = rnd(0.05f, 2.0f);
            std::vector<V> v;
            const int n = 3 + static_cast<int>(next() % 4);
            for (int k = 0; k < n; k++) {
                // A convex fan: points around the centre in order.
                const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
                const float ca = 1.0f - a * a / 2 + a * a * a * a / 24 - a * a * a * a * a * a / 720;
                const float sa = a - a * a * a / 6 + a * a * a * a * a / 120 - a * a * a * a * a * a * a / 5040;
                float x = cx + size * (k % 2 == 0 ? 1.0f : 0.8f) * (a < 3.1415927f ? ca : -ca);
                float y = cy + size * (a < 3.1415927f ? sa : -sa) * 0.7f;
                x = x < 0 ? 0 : x > 640 ? 640 : x;
                y = y < 0 ? 0 : y > 480 ? 480 : y;
                v.push_back(vertex(x, y, z + rnd(0, 10), repeat));
            }
            polygon(m, type, v);
        }
        // Slivers, across and along the rows.
        for (int i = 0; i < 40; i++) {
            const float x = rnd(0, 630), y = rnd(0, 400), z = rnd(1, 20);
            polygon(mapped[i % mapped.size()], types[i % 6],
                    {vertex(x, y, z, 1), vertex(x + 0.4f, y + 70, z, 1), vertex(x + 0.9f, y + 1, z, 1)});
            polygon(nullptr, 7, {vertex(x, y, z, 1), vertex(x + 120, y + 0.6f, z, 1), vertex(x + 3, y + 0.2f, z, 1)});
        }
        // A fan on the clip edges: the rectangle's float bounds.
        polygon(mapped[0], 19,
                {vertex(0, 0, 30, 1), vertex(640, 0, 30, 1), vertex(640, 480, 40, 1), vertex(320, 480, 35, 1),
                 vertex(0, 480, 30, 1)});
        // Wire polygons with depth.
        for (int i = 0; i < 30; i++) {
            const float x = rnd(20, 600), y = rnd(20, 440), z = rnd(1, 30);
            polygon(nullptr, 1,
                    {vertex(x, y, z, 0), vertex(x + rnd(-90, 90), y + rnd(-90, 90), z, 0),
                     vertex(x + rnd(-90, 90), y + rnd(-90, 90), z + 5, 0), vertex(x + 10, y + 40, z, 0)});
        }
        kq_render_stop();
        kq_render_flush();
    }

    // The scene drawn with n slots: the frame and the z-buffer's CRC.
    std::pair<kq_ttestframe, uint32_t> draw(int slots, void (kq_rendergolden::*what)())
    {
        kq_thread_forcenbcore(slots);
        kq_thread_install();
        EXPECT_EQ(kq_thread_getnbcore(), slots);
        present->frames.clear();
        (this->*what)();
        kq_thread_uninstall();
        kq_thread_forcenbcore(0);
        EXPECT_EQ(present->frames.size(), 1u);
        depth.assign(kq_render_zbuffer, kq_render_zbuffer + 640 * 480);
        const uint32_t crc = kq_testwinbox_crc(reinterpret_cast<const uint16_t *>(kq_render_zbuffer), 640 * 480 * 2);
        return {present->frames.empty() ? kq_ttestframe{} : present->frames.back(), crc};
    }

    // Alpha-tested fences crossing alpha-blended faces over an opaque
    // background, textures of the formats with alpha only (RGB565 sends
    // these types to the combining spans).
    void alphascene()
    {
        seed = 8989;
        ptr_teng3d.backgroundred = 60;
        ptr_teng3d.backgroundgreen = 20;
        ptr_teng3d.backgroundblue = 40;
        kq_render_start();
        kq_render_zbufferreset();
        kq_render_clearscreen();
        for (int i = 0; i < 12; i++) {
            const float x = rnd(-60, 600), y = rnd(-60, 440), z = rnd(30, 60);
            polygon(mapped[next() % mapped.size()], 12 + 7 * static_cast<int>(next() % 2),
                    {vertex(x, y, z, 1), vertex(x + 200, y + rnd(0, 40), z, 1), vertex(x + rnd(0, 80), y + 180, z + 5, 1)});
        }
        const int types[] = {17, 24, 18, 25};
        for (int i = 0; i < 160; i++) {
            const int type = types[next() % 4];
            kq_tmaterial3d *m = alphamapped[next() % alphamapped.size()];
            const float x = rnd(-40, 640), y = rnd(-40, 480), z = rnd(1, 40);
            // Fences long and thin, blended faces wide.
            const bool fence = type == 17 || type == 24;
            const float dx = fence ? rnd(200, 500) : rnd(40, 220), dy = fence ? rnd(8, 30) : rnd(40, 200);
            std::vector<V> v = {vertex(x, y, z, 2), vertex(x + dx, y + rnd(-30, 30), z + rnd(0, 10), 2),
                                vertex(x + dx * 0.8f, y + dy, z, 2), vertex(x - dx * 0.1f, y + dy * 0.9f, z, 2)};
            for (V &p : v) {
                p.x = p.x < 0 ? 0 : p.x > 640 ? 640 : p.x;
                p.y = p.y < 0 ? 0 : p.y > 480 ? 480 : p.y;
                p.a = rnd(0, 255) * 65536.0f * p.w;
            }
            polygon(m, type, v);
        }
        kq_render_stop();
        kq_render_flush();
    }

    void makealphamaterials()
    {
        const int formats[4] = {kq_render_format15, kq_render_format12, kq_render_format8, kq_render_format4};
        for (int k = 0; k < 4; k++) {
            alphamapped.push_back(texture(formats[k], 64, true, false, k + 30));
            alphamapped.push_back(texture(formats[k], 32, true, true, k + 40));
        }
        // Palette alpha bytes from 0 to 255 over the entries.
        for (kq_tmaterial3d *m : alphamapped) {
            auto *t = static_cast<kq_trendertexture *>(m->handle3d);
            for (int i = 0; i < t->nblevel; i++) {
                auto *level = static_cast<kq_trendermiplevel *>(kq_xarray_getcell(t->levels, i, 0));
                if (level->picture->palette != nullptr)
                    for (int e = 0; e < 256; e++)
                        level->picture->palette[4 * e] = static_cast<uint8_t>(e * 37);
            }
        }
    }

    // A material per format, largest first: 16, 15, 12, 8, 4; the palettes'
    // alpha bytes run from 0 to 255 over the entries.
    void makeblendmaterials()
    {
        const int formats[5] = {kq_render_format16, kq_render_format15, kq_render_format12, kq_render_format8,
                                kq_render_format4};
        for (int k = 0; k < 5; k++)
            blendmapped.push_back(texture(formats[k], 64, true, k % 2 == 0, k + 50));
        for (kq_tmaterial3d *m : blendmapped) {
            auto *t = static_cast<kq_trendertexture *>(m->handle3d);
            for (int i = 0; i < t->nblevel; i++) {
                auto *level = static_cast<kq_trendermiplevel *>(kq_xarray_getcell(t->levels, i, 0));
                if (level->picture->palette != nullptr)
                    for (int e = 0; e < 256; e++)
                        level->picture->palette[4 * e] = static_cast<uint8_t>(e * 53);
            }
        }
    }

    // A long thin alpha-tested fence whose depth runs from near to far.
    void fence(int i)
    {
        const float x = rnd(-100, 600), y = rnd(-20, 480), len = rnd(300, 600), thick = rnd(10, 30);
        const float slope = rnd(-0.6f, 0.6f);
        std::vector<V> v = {vertex(x, y, 5, 3), vertex(x + len, y + len * slope, 40, 3),
                            vertex(x + len, y + len * slope + thick, 40, 3), vertex(x, y + thick, 5, 3)};
        for (V &p : v) {
            p.x = p.x < 0 ? 0 : p.x > 640 ? 640 : p.x;
            p.y = p.y < 0 ? 0 : p.y > 480 ? 480 : p.y;
        }
        polygon(blendmapped[i % 5], i % 2 == 0 ? 17 : 24, v);
    }

    // Every blended and alpha type in every format over an opaque
    // background, alpha-tested fences crossing them, then full-screen add,
    // sub and mul quads. Without the faces that only blend (opaqueonly) the
    // z-buffer must come out the same: blending never writes depth.
    void blendscene()
    {
        seed = 8990;
        ptr_teng3d.backgroundred = 30;
        ptr_teng3d.backgroundgreen = 70;
        ptr_teng3d.backgroundblue = 50;
        kq_render_start();
        kq_render_zbufferreset();
        kq_render_clearscreen();
        polygon(blendmapped[0], 19,
                {vertex(0, 0, 80, 4), vertex(640, 0, 80, 4), vertex(640, 480, 90, 4), vertex(0, 480, 85, 4)});
        const int opaque[4] = {12, 19, 2, 7};
        for (int i = 0; i < 16; i++) {
            const float x = rnd(-60, 600), y = rnd(-60, 440), z = rnd(50, 70);
            polygon(i % 4 < 2 ? blendmapped[next() % 5] : nullptr, opaque[i % 4],
                    {vertex(x, y, z, 1), vertex(x + 220, y + rnd(0, 40), z, 1),
                     vertex(x + rnd(0, 80), y + 200, z + 5, 1)});
        }
        for (int i = 0; i < 16; i++)
            fence(i);
        {
            // 8 untextured types, then 12 textured ones in 5 formats: a
            // 10 x 7 grid of overlapping faces.
            std::vector<std::pair<int, kq_tmaterial3d *>> cells;
            for (int type : {3, 4, 5, 6, 8, 9, 10, 11})
                cells.emplace_back(type, nullptr);
            for (int type : {13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25})
                for (kq_tmaterial3d *m : blendmapped)
                    cells.emplace_back(type, m);
            for (size_t c = 0; c < cells.size(); c++) {
                const float x = static_cast<float>(c % 10) * 64.0f - 12, y = static_cast<float>(c / 10) * 68.0f - 12;
                std::vector<V> v = {vertex(x, y, rnd(10, 30), 1), vertex(x + 90, y + rnd(0, 10), rnd(10, 30), 1),
                                    vertex(x + 86, y + 92, rnd(10, 30), 1),
                                    vertex(x + rnd(0, 8), y + 88, rnd(10, 30), 1)};
                for (V &p : v) {
                    p.x = p.x < 0 ? 0 : p.x > 640 ? 640 : p.x;
                    p.y = p.y < 0 ? 0 : p.y > 480 ? 480 : p.y;
                    // Every fourth cell fully opaque: the trans faces hand over.
                    p.a = (c % 4 == 3 ? 255.0f : rnd(0, 255)) * 65536.0f * p.w;
                }
                // Those that write depth: the alpha-tested ones and the opaque
                // trans faces handed to their opaque twin (RGB565 mapalpha is
                // maptrans).
                const int type = cells[c].first;
                const bool tested = type == 17 || type == 24;
                const bool handover =
                    c % 4 == 3 && (type == 3 || type == 13 || (type == 18 && cells[c].second == blendmapped[0]));
                if (!opaqueonly || tested || handover)
                    polygon(cells[c].second, cells[c].first, v);
            }
        }
        for (int i = 16; i < 24; i++)
            fence(i);
        if (!opaqueonly) {
            const int types[3] = {4, 5, 6};
            const float colour[3][3] = {{24, 16, 8}, {8, 16, 24}, {136, 128, 120}};
            for (int q = 0; q < 3; q++) {
                std::vector<V> v;
                for (const auto &[x, y] : {std::pair{0.0f, 0.0f}, {640.0f, 0.0f}, {640.0f, 480.0f}, {0.0f, 480.0f}})
                    v.push_back(kq_testscan_vertex(x, y, 0.5f + 0.1f * static_cast<float>(q), colour[q][0],
                                                   colour[q][1], colour[q][2]));
                polygon(nullptr, types[q], v);
            }
        }
        kq_render_stop();
        kq_render_flush();
    }

    void wireframe()
    {
        install(0x3);
        scene();
    }

    // The bench's frame, smaller: right-angled faces of map16, map8 and
    // gourmap16 spread over the screen at 2.5x overdraw, most within one
    // band of rows, many across two, enough for the workers to be given
    // some while the frame is recorded; then tall faces over every band.
    void benchscene()
    {
        seed = 2024;
        kq_render_start();
        kq_render_zbufferreset();
        kq_render_clearscreen();
        const int types[3] = {12, 12, 19};
        kq_tmaterial3d *const m[3] = {mapped[0], mapped[9], mapped[0]};
        const float leg = 17.5f;
        for (int i = 0; i < 5000; i++) {
            const int kind = i % 3;
            const float x = rnd(0, 640 - leg), y = rnd(0, 480 - leg), z = rnd(2, 40);
            polygon(m[kind], types[kind], {vertex(x, y, z, 0.4f), vertex(x + leg, y, z + 1, 0.4f),
                                           vertex(x, y + leg, z + 2, 0.4f)});
        }
        // The workers' pool stopped while the frame is open: what was
        // handed out is drawn by the caller, at the stop.
        if (stoppool)
            kq_thread_uninstall();
        tallscene();
        kq_render_stop();
        kq_render_flush();
    }

    // Faces from near the top to near the bottom of the screen, of every
    // opaque kind, each over about 28 bands.
    void tallscene()
    {
        const int types[] = {2, 7, 12, 19, 17, 24};
        for (int i = 0; i < 12; i++) {
            const float x = rnd(0, 500), top = rnd(0, 20), z = rnd(1, 45);
            polygon(mapped[i % mapped.size()], types[i % 6],
                    {vertex(x, top, z, 1), vertex(x + rnd(40, 140), top + rnd(200, 300), z + 3, 1),
                     vertex(x + rnd(0, 60), rnd(440, 480), z + 1, 1)});
        }
    }

    void tallframe()
    {
        seed = 77;
        kq_render_start();
        kq_render_zbufferreset();
        kq_render_clearscreen();
        tallscene();
        kq_render_stop();
        kq_render_flush();
    }

    // Frames of the bench's kind drawn back to back, one flush after the
    // last: the workers done with a frame are still waiting at the next.
    void backtoback()
    {
        seed = 4242;
        const int types[3] = {12, 12, 19};
        kq_tmaterial3d *const m[3] = {mapped[0], mapped[9], mapped[0]};
        const float leg = 17.5f;
        for (int frame = 0; frame < 6; frame++) {
            kq_render_start();
            kq_render_zbufferreset();
            kq_render_clearscreen();
            for (int i = 0; i < 1500; i++) {
                const int kind = (i + frame) % 3;
                const float x = rnd(0, 640 - leg), y = rnd(0, 480 - leg), z = rnd(2, 40);
                polygon(m[kind], types[kind], {vertex(x, y, z, 0.4f), vertex(x + leg, y, z + 1, 0.4f),
                                               vertex(x, y + leg, z + 2, 0.4f)});
            }
            kq_render_stop();
        }
        kq_render_flush();
    }

    // Small faces with large fans between them that a vertex of no value
    // drops after their first triangles are recorded: one across the 4096th
    // record, then one every 700 faces. Halfway the recording stops long
    // enough for idle workers to park, and goes on.
    void droppedframe()
    {
        seed = 31337;
        kq_render_start();
        kq_render_zbufferreset();
        kq_render_clearscreen();
        const float leg = 17.5f;
        auto fan = [&] {
            const float cx = rnd(100, 540), cy = rnd(80, 400);
            std::vector<V> v = {vertex(cx, cy, 1.5f, 1)};
            for (int k = 0; k <= 40; k++)
                v.push_back(vertex(cx + rnd(-100, 100), cy + rnd(-80, 80), 1.5f, 1));
            v.push_back(vertex(cx, cy, std::numeric_limits<float>::quiet_NaN(), 1)); // w is not a number
            polygon(mapped[1], 12, v);
        };
        for (int i = 0; i < 9000; i++) {
            if (i == 4080 || i % 700 == 699)
                fan();
            if (i == 6000)
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            const float x = rnd(0, 640 - leg), y = rnd(0, 480 - leg), z = rnd(2, 40);
            polygon(mapped[i % 3], 12 + 7 * (i % 2), {vertex(x, y, z, 0.4f), vertex(x + leg, y, z + 1, 0.4f),
                                                       vertex(x, y + leg, z + 2, 0.4f)});
        }
        kq_render_stop();
        kq_render_flush();
    }

    // A frame of faces all over the screen, then one whose depth reset comes
    // before its start, as the pipeline's does, and whose faces reach only
    // the top 60 rows: every band below keeps nothing of the first frame.
    // Then a reset outside any frame, which the sync makes.
    void topframe()
    {
        seed = 4242;
        ptr_teng3d.backgroundred = 0;
        ptr_teng3d.backgroundgreen = 0;
        ptr_teng3d.backgroundblue = 0;
        const float leg = 17.5f;
        for (int frame = 0; frame < 2; frame++) {
            if (frame == 1) {
                kq_render_zbufferreset();
                ptr_teng3d.backgroundred = 200;
                ptr_teng3d.backgroundgreen = 100;
                ptr_teng3d.backgroundblue = 40;
            }
            kq_render_start();
            if (frame == 0)
                kq_render_zbufferreset();
            kq_render_clearscreen();
            for (int i = 0; i < 4000; i++) {
                const float x = rnd(0, 640 - leg), y = rnd(0, (frame == 0 ? 480 : 60) - leg), z = rnd(2, 40);
                polygon(mapped[i % 3], 12 + 7 * (i % 2), {vertex(x, y, z, 0.4f), vertex(x + leg, y, z + 1, 0.4f),
                                                           vertex(x, y + leg, z + 2, 0.4f)});
            }
            kq_render_stop();
        }
        kq_render_flush();
        framedepth.assign(kq_render_zbuffer, kq_render_zbuffer + 640 * 480);
        kq_render_zbufferreset();
        kq_render_sync();
    }

    uint32_t seed = 0;
    std::vector<uint32_t> framedepth; // topframe's z-buffer at its stop
    std::vector<uint32_t> depth; // the z-buffer after the last draw
    std::vector<kq_tmaterial3d *> mapped;
    std::vector<kq_tmaterial3d *> alphamapped;
    std::vector<kq_tmaterial3d *> blendmapped;
    bool opaqueonly = false;
    bool stoppool = false;
};

TEST_F(kq_rendergolden, OverlappingFacesOfEveryOpaqueTypeAndFormat)
{
    makematerials();
    const auto one = draw(1, &kq_rendergolden::scene);
    EXPECT_TRUE(kq_testwinbox_checkgolden(one.first, "render", "faces"));
    EXPECT_EQ(one.second, 2593161168u) << "z-buffer CRC";
    for (int slots : {2, 3, 4, 8}) {
        const auto many = draw(slots, &kq_rendergolden::scene);
        int differ = 0, first = -1;
        for (size_t i = 0; i < many.first.pixels.size() && i < one.first.pixels.size(); i++)
            if (many.first.pixels[i] != one.first.pixels[i]) {
                differ++;
                first = first < 0 ? static_cast<int>(i) : first;
            }
        EXPECT_EQ(differ, 0) << slots << " slots, first at " << first % 640 << ", " << first / 640
                             << (first >= 0 ? " " + std::to_string(one.first.pixels[first]) + " / " +
                                                  std::to_string(many.first.pixels[first])
                                            : "");
        EXPECT_EQ(many.first.pixels.size(), one.first.pixels.size());
        EXPECT_EQ(many.second, one.second) << slots << " slots";
    }
}

// Every pixel and every depth of the bench's kind of frame, for 1 to 8
// workers drawing bands, some while the frame is still recorded.
TEST_F(kq_rendergolden, TheBenchFrameIsTheSameForOneToEightWorkers)
{
    makematerials();
    const auto one = draw(1, &kq_rendergolden::benchscene);
    const std::vector<uint32_t> onedepth = depth;
    ASSERT_EQ(one.first.pixels.size(), 640u * 480u);
    for (int slots = 2; slots <= 8; slots++) {
        const int64_t handed = kq_render_getnbhandout();
        const auto many = draw(slots, &kq_rendergolden::benchscene);
        // Some of the faces were drawn while the rest were recorded.
        EXPECT_GT(kq_render_getnbhandout(), handed) << slots << " slots";
        ASSERT_EQ(many.first.pixels.size(), one.first.pixels.size());
        int pixels = 0, depths = 0;
        for (size_t i = 0; i < one.first.pixels.size(); i++) {
            pixels += many.first.pixels[i] != one.first.pixels[i];
            depths += depth[i] != onedepth[i];
        }
        EXPECT_EQ(pixels, 0) << slots << " slots";
        EXPECT_EQ(depths, 0) << slots << " slots";
    }
}

// The depth reset and the screen clear are made band by band by the
// workers: in bands no face reaches too, whether the reset came before the
// frame's start or outside any frame.
TEST_F(kq_rendergolden, ClearsReachTheBandsNoFaceReachesForAnyWorkers)
{
    makematerials();
    const uint16_t background = (200 & 0xf8) << 8 | (100 & 0xfc) << 3 | 40 >> 3;
    const auto one = draw(1, &kq_rendergolden::topframe);
    const std::vector<uint32_t> onedepth = framedepth;
    for (int slots : {1, 2, 4, 8}) {
        const auto many = slots == 1 ? one : draw(slots, &kq_rendergolden::topframe);
        ASSERT_EQ(many.first.pixels.size(), 640u * 480u);
        int pixels = 0, depths = 0, below = 0, reset = 0;
        for (size_t i = 0; i < many.first.pixels.size(); i++) {
            pixels += many.first.pixels[i] != one.first.pixels[i];
            depths += framedepth[i] != onedepth[i];
            below += i >= 64 * 640 && (many.first.pixels[i] != background || framedepth[i] != UINT32_MAX);
            reset += depth[i] != UINT32_MAX;
        }
        EXPECT_EQ(pixels, 0) << slots << " slots";
        EXPECT_EQ(depths, 0) << slots << " slots";
        EXPECT_EQ(below, 0) << slots << " slots";
        EXPECT_EQ(reset, 0) << slots << " slots";
    }
}

// Workers idle in an open frame leave it before long: a pool stopped
// before the frame ends does not wait for them, and the frame is the one
// of one worker.
TEST_F(kq_rendergolden, APoolStoppedWithTheFrameOpenLeavesTheFrameOfOneWorker)
{
    makematerials();
    const auto one = draw(1, &kq_rendergolden::benchscene);
    const std::vector<uint32_t> onedepth = depth;
    kq_thread_forcenbcore(4);
    kq_thread_install();
    // Both sets of lists grow to the frame's size: no worker leaves the
    // third frame for that.
    benchscene();
    benchscene();
    const int64_t handed = kq_render_getnbhandout();
    present->frames.clear();
    stoppool = true;
    benchscene();
    stoppool = false;
    kq_thread_forcenbcore(0);
    EXPECT_GT(kq_render_getnbhandout(), handed);
    ASSERT_EQ(present->frames.size(), 1u);
    EXPECT_TRUE(present->frames.back().pixels == one.first.pixels);
    EXPECT_TRUE(std::equal(onedepth.begin(), onedepth.end(), kq_render_zbuffer));
}

// A worker done with a frame waits a while before it parks: frames drawn
// back to back are handed to it by its flag, without a wake-up, and each
// frame is the one of one worker. Whether a worker still waits when the
// next frame is handed out depends on how the host runs the threads (on a
// loaded machine it may have parked): the frames are drawn again, each
// time checked, until one was taken up.
TEST_F(kq_rendergolden, WorkersStillWaitingTakeUpTheNextFrameWithTheSamePixels)
{
    makematerials();
    const auto one = draw(1, &kq_rendergolden::backtoback);
    const std::vector<uint32_t> onedepth = depth;
    for (int slots : {2, 4, 8}) {
        const int64_t taken = kq_render_getnbtakenup();
        for (int attempt = 0; attempt < 20 && kq_render_getnbtakenup() == taken; attempt++) {
            const auto many = draw(slots, &kq_rendergolden::backtoback);
            ASSERT_TRUE(many.first.pixels == one.first.pixels) << slots << " slots";
            ASSERT_TRUE(depth == onedepth) << slots << " slots";
        }
        EXPECT_GT(kq_render_getnbtakenup(), taken) << slots << " slots";
    }
}

// A face over many bands is set up once: its sides are walked down to the
// last band's first row once, and each band goes on from there over its
// own rows, so the rows walked stay within twice those of one worker
// however many workers draw (each walking from the top would step them
// about once a worker). The same holds for the steps of a wire edge.
TEST_F(kq_rendergolden, AFaceOrAWireEdgeOverManyBandsIsWalkedOnceAFrameWhateverTheWorkers)
{
    makematerials();
    for (const bool wire : {false, true}) {
        if (wire)
            install(0x3); // the faces' outlines
        int64_t before = kq_render_getwalkedrows();
        const auto one = draw(1, &kq_rendergolden::tallframe);
        const int64_t rows = kq_render_getwalkedrows() - before;
        ASSERT_GT(rows, 12 * 400) << (wire ? "wire" : "faces");
        for (int slots : {2, 4, 8}) {
            before = kq_render_getwalkedrows();
            const auto many = draw(slots, &kq_rendergolden::tallframe);
            const int64_t walked = kq_render_getwalkedrows() - before;
            EXPECT_LE(walked, 2 * rows) << slots << " slots" << (wire ? ", wire" : "");
            EXPECT_GE(walked, rows) << slots << " slots" << (wire ? ", wire" : "");
            EXPECT_TRUE(many.first.pixels == one.first.pixels) << slots << " slots" << (wire ? ", wire" : "");
        }
    }
}

// Faces are handed out to the workers between polygons only, so a polygon
// dropped for a vertex of no value is dropped whole, as with one worker,
// and workers parked while the recording pauses take up the rest.
TEST_F(kq_rendergolden, AFanDroppedAfterItsFirstTrianglesIsDroppedWholeByAnyWorkers)
{
    makematerials();
    const auto one = draw(1, &kq_rendergolden::droppedframe);
    const std::vector<uint32_t> onedepth = depth;
    for (int slots : {2, 4, 8}) {
        const auto many = draw(slots, &kq_rendergolden::droppedframe);
        int pixels = 0, depths = 0;
        for (size_t i = 0; i < one.first.pixels.size() && i < many.first.pixels.size(); i++) {
            pixels += many.first.pixels[i] != one.first.pixels[i];
            depths += depth[i] != onedepth[i];
        }
        EXPECT_EQ(many.first.pixels.size(), one.first.pixels.size());
        EXPECT_EQ(pixels, 0) << slots << " slots";
        EXPECT_EQ(depths, 0) << slots << " slots";
    }
}

TEST_F(kq_rendergolden, AlphaTestedFencesCrossAlphaBlendedFaces)
{
    makematerials();
    makealphamaterials();
    const auto one = draw(1, &kq_rendergolden::alphascene);
    EXPECT_TRUE(kq_testwinbox_checkgolden(one.first, "render", "alpha"));
    for (int slots : {2, 3, 4, 8}) {
        const auto many = draw(slots, &kq_rendergolden::alphascene);
        EXPECT_TRUE(many.first.pixels == one.first.pixels) << slots << " slots";
        EXPECT_EQ(many.second, one.second) << slots << " slots";
    }
}

TEST_F(kq_rendergolden, BlendedAndAlphaFacesOfEveryTypeAndFormat)
{
    makeblendmaterials();
    opaqueonly = true;
    const uint32_t opaquecrc = draw(1, &kq_rendergolden::blendscene).second;
    opaqueonly = false;
    const auto one = draw(1, &kq_rendergolden::blendscene);
    EXPECT_TRUE(kq_testwinbox_checkgolden(one.first, "render", "blend"));
    EXPECT_EQ(one.second, opaquecrc) << "blended faces wrote depth";
    for (int slots : {2, 3, 4, 8}) {
        const auto many = draw(slots, &kq_rendergolden::blendscene);
        EXPECT_TRUE(many.first.pixels == one.first.pixels) << slots << " slots";
        EXPECT_EQ(many.second, one.second) << slots << " slots";
    }
}

TEST_F(kq_rendergolden, WireframeOutlinesEveryFaceInWhite)
{
    makematerials();
    const auto one = draw(1, &kq_rendergolden::wireframe);
    EXPECT_TRUE(kq_testwinbox_checkgolden(one.first, "render", "wireframe"));
    for (int slots : {2, 3, 4, 8}) {
        const auto many = draw(slots, &kq_rendergolden::wireframe);
        EXPECT_TRUE(many.first.pixels == one.first.pixels) << slots << " slots";
    }
}

} // namespace
