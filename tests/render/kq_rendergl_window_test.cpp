// The OpenGL 3D back end against the software renderer on a real window
// (CTest runs this binary through scripts/run-engine.sh, on a virtual
// display with a software OpenGL): the same immediate faces drawn once into
// the frame buffer, which must match the golden picture, and once through
// the back end on drivers 2 and 3, read back before the swap, which must
// match it too but for the rasterisers' own rounding along edges and
// texel boundaries.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_material3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_testglwindow.h"
#include "kq_testhooks.h"
#include "kq_testneed.h"
#include "kq_teststart.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"

namespace {

constexpr int kq_gl_width = 320;
constexpr int kq_gl_height = 240;

// Shader types compared (the sub types blend by another formula on the card).
constexpr int kq_gl_flat = 2;
constexpr int kq_gl_flattrans = 3;
constexpr int kq_gl_flatadd = 4;
constexpr int kq_gl_flatmul = 6;
constexpr int kq_gl_gour = 7;
constexpr int kq_gl_map = 12;
constexpr int kq_gl_maptrans = 13;
constexpr int kq_gl_mapbinary = 17;
constexpr int kq_gl_mapalpha = 18;
constexpr int kq_gl_gourmap = 19;

// A texture picture: 16 x 16 words, RGB565 or (alpha) 1-5-5-5.
constexpr int kq_gl_side = 16;
struct kq_tgltexture {
    const char *name;
    bool alpha;
    std::vector<uint16_t> texels;
};

uint16_t rgb565(int r, int g, int b)
{
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Components 0 or 255 only, so that every variant the texture cache makes
// of a picture (565, 1555, 4444, 8888) holds the same colours.
uint16_t argb1555(bool opaque, int r, int g, int b)
{
    return static_cast<uint16_t>((opaque ? 0x8000 : 0) | (r != 0 ? 0x7c00 : 0) | (g != 0 ? 0x03e0 : 0) |
                                 (b != 0 ? 0x001f : 0));
}

// Cells of 8 x 8 texels, each its own colour.
kq_tgltexture kq_gl_cells(const char *name, int salt)
{
    kq_tgltexture t{name, false, std::vector<uint16_t>(kq_gl_side * kq_gl_side)};
    for (int y = 0; y < kq_gl_side; y++)
        for (int x = 0; x < kq_gl_side; x++) {
            const int c = (y / 8) * 2 + x / 8 + salt;
            t.texels[y * kq_gl_side + x] = rgb565(40 + (c * 53) % 216, 40 + (c * 97) % 216, 40 + (c * 29) % 216);
        }
    return t;
}

// Holes between bars 4 texels wide, a bar across them at rows 8 to 11; a
// colour for each quarter.
kq_tgltexture kq_gl_fence(const char *name)
{
    static const int colours[4][3] = {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
    kq_tgltexture t{name, true, std::vector<uint16_t>(kq_gl_side * kq_gl_side)};
    for (int y = 0; y < kq_gl_side; y++)
        for (int x = 0; x < kq_gl_side; x++) {
            const int *c = colours[(y / 8) * 2 + x / 8];
            t.texels[y * kq_gl_side + x] = argb1555((x / 4) % 2 == 0 || y / 4 == 2, c[0], c[1], c[2]);
        }
    return t;
}

// A corner by its place on the screen and its depth; colour and texture
// coordinates as the pipeline takes them.
struct kq_tglcorner {
    float sx, sy, z;
    float a, r, g, b;
    float u, v;
};

struct kq_tglface {
    int material; // -1: none
    int type;
    int alpha, red, green, blue;
    std::vector<kq_tglcorner> corners;
};

struct kq_tglsegment {
    float x0, y0, x1, y1;
};

struct kq_tglscene {
    const char *golden;
    int background[3];
    std::vector<kq_tgltexture> textures;
    std::vector<kq_tglface> faces;
    // Where faces cross: boundaries of what shows that no edge draws.
    std::vector<kq_tglsegment> crossings;
};

// A rectangle on the screen whose depth runs from zleft to zright with 1/z
// linear across it, so that it is flat in camera space; colours by corner
// (top left, top right, bottom right, bottom left) and u, v over it.
kq_tglface kq_gl_rect(int material, int type, int alpha, const int colour[3], float x0, float y0, float x1, float y1,
                      float zleft, float zright, const float (*shade)[4] = nullptr, float u0 = 0, float v0 = 0,
                      float u1 = 256, float v1 = 256)
{
    static const float white[4][4] = {
        {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    const float (*s)[4] = shade != nullptr ? shade : white;
    kq_tglface f{material, type, alpha, colour[0], colour[1], colour[2], {}};
    f.corners = {{x0, y0, zleft, s[0][0], s[0][1], s[0][2], s[0][3], u0, v0},
                 {x1, y0, zright, s[1][0], s[1][1], s[1][2], s[1][3], u1, v0},
                 {x1, y1, zright, s[2][0], s[2][1], s[2][2], s[2][3], u1, v1},
                 {x0, y1, zleft, s[3][0], s[3][1], s[3][2], s[3][3], u0, v1}};
    return f;
}

// The screen x where two faces whose 1/z runs linearly across x cross.
float kq_gl_crossx(float x0, float x1, float za0, float za1, float zb0, float zb1)
{
    const float da = 1 / za1 - 1 / za0, db = 1 / zb1 - 1 / zb0;
    const float t = (1 / zb0 - 1 / za0) / (da - db);
    return x0 + t * (x1 - x0);
}

const int kq_gl_white[3] = {255, 255, 255};

// Opaque flat and gouraud faces, two crossing, and the flat blends over
// them and the background: one partly behind an opaque face, one behind a
// blend drawn before it, two in layers sent nearest first that the depth
// sort must turn round.
kq_tglscene kq_gl_untextured()
{
    kq_tglscene s{"glflat", {40, 60, 90}, {}, {}, {}};
    const int red[3] = {200, 60, 40}, green[3] = {60, 180, 90}, yellow[3] = {255, 255, 0};
    const int dim[3] = {60, 60, 120}, tint[3] = {120, 128, 90}, far[3] = {255, 0, 0}, nearc[3] = {0, 0, 255};
    const int lime[3] = {0, 255, 0};
    const float corners[4][4] = {{255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    // Colours that change down the face only: its depth changes across.
    const float rows[4][4] = {{255, 250, 200, 40}, {255, 250, 200, 40}, {255, 30, 90, 220}, {255, 30, 90, 220}};
    s.faces.push_back(kq_gl_rect(-1, kq_gl_flat, 255, red, 10, 10, 150, 110, 400, 400));
    s.faces.push_back(kq_gl_rect(-1, kq_gl_gour, 255, kq_gl_white, 170, 10, 310, 110, 300, 300, corners));
    s.faces.push_back(kq_gl_rect(-1, kq_gl_flat, 255, green, 20, 130, 150, 230, 100, 200));
    s.faces.push_back(kq_gl_rect(-1, kq_gl_gour, 255, kq_gl_white, 20, 150, 150, 210, 200, 100, rows));
    const float cx = kq_gl_crossx(20, 150, 100, 200, 200, 100);
    s.crossings.push_back({cx, 150, cx, 210});
    s.faces.push_back(kq_gl_rect(-1, kq_gl_flattrans, 128, yellow, 100, 40, 200, 90, 250, 250));
    // Deep at its left end, so drawn before the yellow face, which lies
    // behind its right end: blends write no depth.
    s.faces.push_back(kq_gl_rect(-1, kq_gl_flattrans, 100, lime, 120, 20, 200, 60, 380, 150));
    // Behind the gouraud face, in front of the background only.
    s.faces.push_back(kq_gl_rect(-1, kq_gl_flatadd, 255, dim, 230, 60, 315, 150, 350, 350));
    s.faces.push_back(kq_gl_rect(-1, kq_gl_flatmul, 255, tint, 110, 100, 200, 200, 90, 90));
    s.faces.push_back(kq_gl_rect(-1, kq_gl_flattrans, 160, nearc, 220, 160, 300, 235, 120, 120));
    s.faces.push_back(kq_gl_rect(-1, kq_gl_flattrans, 160, far, 180, 140, 280, 220, 150, 150));
    return s;
}

// A triangle with a vertical left edge at x0 from y0 to y1, its top edge
// to x1 and its long side back from there: the software renderer starts
// each of its rows on the left edge, at a whole pixel.
kq_tglface kq_gl_triangle(int material, int type, int alpha, float x0, float y0, float x1, float y1, float zleft,
                          float zright, const float (*shade)[4] = nullptr, float u1 = 256, float v1 = 256)
{
    kq_tglface f = kq_gl_rect(material, type, alpha, kq_gl_white, x0, y0, x1, y1, zleft, zright, shade, 0, 0, u1, v1);
    f.corners.erase(f.corners.begin() + 2);
    return f;
}

// The mapped types: map and gourmap side by side; an alpha-tested fence
// crossing a map face, in front on the left and sent first, so that its
// holes must not hide what lies behind; maptrans and mapalpha over them;
// two blended layers sent nearest first. The software renderer steps a
// value over the count of rows or pixels plus one and takes it at the
// pixel's top left corner, so its texels stand up to a pixel and a half up
// and left of the card's; faces whose rows start on a whole pixel keep
// them within that, where rows that start on a long side would not.
kq_tglscene kq_gl_textured()
{
    kq_tglscene s{"glmapped", {20, 30, 50}, {}, {}, {}};
    s.textures = {kq_gl_cells("glcells", 1), kq_gl_fence("glfence"), kq_gl_cells("glglass", 6)};
    const int cells = 0, fence = 1, glass = 2;
    const float rows[4][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 120, 200, 255}, {255, 120, 200, 255}};
    s.faces.push_back(kq_gl_triangle(cells, kq_gl_map, 255, 10, 10, 150, 110, 300, 300, nullptr, 384, 256));
    s.faces.push_back(kq_gl_triangle(glass, kq_gl_gourmap, 255, 170, 10, 310, 110, 300, 300, rows));
    s.faces.push_back(kq_gl_triangle(fence, kq_gl_mapbinary, 255, 20, 125, 150, 235, 100, 200));
    s.faces.push_back(kq_gl_triangle(cells, kq_gl_map, 255, 20, 140, 150, 220, 200, 100));
    const float cx = kq_gl_crossx(20, 150, 200, 100, 100, 200);
    s.crossings.push_back({cx, 140, cx, 220});
    s.faces.push_back(kq_gl_triangle(glass, kq_gl_maptrans, 140, 80, 30, 220, 105, 200, 200));
    s.faces.push_back(kq_gl_triangle(fence, kq_gl_mapalpha, 255, 200, 40, 310, 150, 250, 250));
    s.faces.push_back(kq_gl_triangle(fence, kq_gl_mapalpha, 255, 200, 150, 310, 235, 120, 120));
    s.faces.push_back(kq_gl_triangle(cells, kq_gl_maptrans, 150, 170, 135, 290, 225, 150, 150));
    return s;
}

// ---- drawing ----

void kq_gl_draw(const kq_tglface &f)
{
    static const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_render_camera(0, 0, 0, &identity);
    kq_render_shader(0, f.material < 0 ? 0 : f.material, f.alpha, f.red, f.green, f.blue, f.type);
    kq_render_begin(kq_render_modetwoside);
    // Camera space from the screen place: x / (z x genericfov) + centre.
    const float k = 2.0f / static_cast<float>(kq_gl_height);
    for (const kq_tglcorner &c : f.corners) {
        kq_render_vertex((c.sx - kq_gl_width / 2) * k * c.z, (c.sy - kq_gl_height / 2) * k * c.z, c.z, c.a, c.r, c.g,
                         c.b);
        kq_render_mapchannel(c.u, c.v);
    }
    kq_render_end();
}

kq_tbitmap *kq_gl_bitmap(const kq_tgltexture &t)
{
    kq_tbitmap *b = kq_bitmap_create(t.name, kq_gl_side, kq_gl_side, t.alpha ? 15 : 16);
    auto *p = reinterpret_cast<uint16_t *>(b->picture);
    for (size_t i = 0; i < t.texels.size(); i++)
        p[i] = t.texels[i];
    return b;
}

// The scene's frame through the pipeline installed with flags: the frame
// buffer for the software renderer, the window's back buffer read before
// the swap for the card. With other draw flags the scene is installed under
// the load flags, then the pipeline installed again with the draw flags for
// the frame, the scene's display and its uninstall.
kq_ttestframe kq_gl_render(const kq_tglscene &scene, uint32_t flags, uint32_t drawflags)
{
    kq_thread_forcenbcore(1);
    kq_thread_install();
    kq_eng3d_install(flags, 1000);
    EXPECT_EQ((kq_eng3d_getflag() & kq_eng3d_flaghardware) != 0, (flags & kq_eng3d_flaghardware) != 0);
    kq_tscn3d *s = kq_scn3d_new();
    for (const kq_tgltexture &t : scene.textures) {
        const int m = kq_scn3d_insertmaterial3d(s, kq_gl_bitmap(t), 0);
        kq_material3d_setmipmap(&s->material[m], 0);
        kq_material3d_setfiltering(&s->material[m], 0);
    }
    kq_scn3d_install(s);
    if (drawflags != flags) {
        kq_eng3d_uninstall();
        kq_eng3d_install(drawflags, 1000);
    }
    const bool card = (kq_eng3d_getflag() & kq_eng3d_flaghardware) != 0;
    EXPECT_EQ(card, (drawflags & kq_eng3d_flaghardware) != 0);
    kq_eng3d_setbackgroundcolor(scene.background[0], scene.background[1], scene.background[2]);
    kq_eng3d_clearscreen();
    kq_eng3d_begin3d();
    if (drawflags != flags)
        kq_scn3d_display(s);
    for (const kq_tglface &f : scene.faces)
        kq_gl_draw(f);
    kq_eng3d_end3d();
    kq_ttestframe frame;
    if (card) {
        frame = kq_testglwindow_read(kq_gl_width, kq_gl_height);
    } else {
        kq_render_sync();
        const uint16_t *buffer = kq_screen_getbuffer();
        frame.width = kq_gl_width;
        frame.height = kq_gl_height;
        frame.pixels.assign(buffer, buffer + kq_gl_width * kq_gl_height);
    }
    kq_eng3d_flush();
    kq_scn3d_uninstall(s);
    kq_scn3d_free(s);
    kq_eng3d_uninstall();
    kq_thread_uninstall();
    kq_thread_forcenbcore(0);
    return frame;
}

kq_ttestframe kq_gl_render(const kq_tglscene &scene, uint32_t flags)
{
    return kq_gl_render(scene, flags, flags);
}

// ---- comparison ----

// The pixel grown by one pixel on every side.
constexpr float kq_gl_reach = 1.5f;

// Whether the segment meets the square of half side r around (px, py).
bool kq_gl_meets(float px, float py, float r, const kq_tglsegment &s)
{
    float t0 = 0, t1 = 1;
    const float d[2] = {s.x1 - s.x0, s.y1 - s.y0};
    const float o[2] = {s.x0 - px, s.y0 - py};
    for (int k = 0; k < 2; k++) {
        if (d[k] == 0) {
            if (o[k] < -r || o[k] > r)
                return false;
            continue;
        }
        float a = (-r - o[k]) / d[k], b = (r - o[k]) / d[k];
        if (a > b)
            std::swap(a, b);
        t0 = a > t0 ? a : t0;
        t1 = b < t1 ? b : t1;
    }
    return t0 <= t1;
}

// The texel of the face under a point of the screen (perspective-correct,
// by the fan triangle that holds it); false outside the face.
bool kq_gl_texel(const kq_tglface &f, const kq_tgltexture &t, float px, float py, uint16_t *texel)
{
    const kq_tglcorner &a = f.corners[0];
    for (size_t i = 1; i + 1 < f.corners.size(); i++) {
        const kq_tglcorner &b = f.corners[i], &c = f.corners[i + 1];
        const float det = (b.sx - a.sx) * (c.sy - a.sy) - (c.sx - a.sx) * (b.sy - a.sy);
        if (det == 0)
            continue;
        const float l1 = ((px - a.sx) * (c.sy - a.sy) - (c.sx - a.sx) * (py - a.sy)) / det;
        const float l2 = ((b.sx - a.sx) * (py - a.sy) - (px - a.sx) * (b.sy - a.sy)) / det;
        const float l0 = 1 - l1 - l2;
        if (l0 < 0 || l1 < 0 || l2 < 0)
            continue;
        const float q = l0 / a.z + l1 / b.z + l2 / c.z;
        const float u = (l0 * a.u / a.z + l1 * b.u / b.z + l2 * c.u / c.z) / q;
        const float v = (l0 * a.v / a.z + l1 * b.v / b.z + l2 * c.v / c.z) / q;
        const int tu = static_cast<int>(std::floor(u * kq_gl_side / 256)) & (kq_gl_side - 1);
        const int tv = static_cast<int>(std::floor(v * kq_gl_side / 256)) & (kq_gl_side - 1);
        *texel = t.texels[tv * kq_gl_side + tu];
        return true;
    }
    return false;
}

// Pixels within 1 pixel of a projected edge, of a line where faces cross,
// or of a change of texel colour on a mapped face: there the two
// rasterisers may pick the other side.
std::vector<bool> kq_gl_boundaries(const kq_tglscene &scene)
{
    std::vector<kq_tglsegment> lines = scene.crossings;
    for (const kq_tglface &f : scene.faces)
        for (size_t i = 0; i < f.corners.size(); i++) {
            const kq_tglcorner &p = f.corners[i], &q = f.corners[(i + 1) % f.corners.size()];
            lines.push_back({p.sx, p.sy, q.sx, q.sy});
        }
    std::vector<bool> near(static_cast<size_t>(kq_gl_width) * kq_gl_height, false);
    for (int y = 0; y < kq_gl_height; y++)
        for (int x = 0; x < kq_gl_width; x++) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            bool n = false;
            for (const kq_tglsegment &s : lines)
                n = n || kq_gl_meets(px, py, kq_gl_reach, s);
            for (size_t k = 0; !n && k < scene.faces.size(); k++) {
                const kq_tglface &f = scene.faces[k];
                if (f.material < 0)
                    continue;
                const kq_tgltexture &t = scene.textures[static_cast<size_t>(f.material)];
                // A texel boundary is a line on the screen: one that meets the
                // grown pixel parts its corners.
                uint16_t first = 0, texel = 0;
                bool any = false;
                // Inclusive: a boundary through a corner is 1 pixel away.
                constexpr float r = kq_gl_reach + 1.0f / 64;
                for (const auto &[dx, dy] : {std::pair{-r, -r}, {r, -r}, {r, r}, {-r, r}, {0.0f, 0.0f}})
                    if (kq_gl_texel(f, t, px + dx, py + dy, &texel)) {
                        n = n || (any && texel != first);
                        first = any ? first : texel;
                        any = true;
                    }
            }
            near[static_cast<size_t>(y) * kq_gl_width + x] = n;
        }
    return near;
}

// The golden picture in RGB565 (it holds the frame's words widened by shifts).
bool kq_gl_readgolden(const char *name, kq_ttestframe *frame)
{
    const std::string path = std::string(KQ_TEST_SOURCE_DIR) + "/golden/render/" + name + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0)
        return false;
    frame->width = static_cast<int>(image.width);
    frame->height = static_cast<int>(image.height);
    frame->pixels.resize(rgb.size() / 3);
    for (size_t i = 0; i < frame->pixels.size(); i++)
        frame->pixels[i] = rgb565(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return true;
}

bool kq_gl_close(uint16_t a, uint16_t b)
{
    const int shift[3] = {11, 5, 0}, mask[3] = {31, 63, 31};
    for (int c = 0; c < 3; c++) {
        const int d = (a >> shift[c] & mask[c]) - (b >> shift[c] & mask[c]);
        if (d < -2 || d > 2)
            return false;
    }
    return true;
}

// Within 2 of the golden in each 565 field: every pixel away from the
// boundaries, and 98 % of all.
::testing::AssertionResult kq_gl_matches(const kq_ttestframe &got, const kq_ttestframe &want,
                                         const std::vector<bool> &boundaries)
{
    if (got.width != want.width || got.height != want.height || got.pixels.size() != boundaries.size())
        return ::testing::AssertionFailure() << "size " << got.width << " x " << got.height;
    size_t far = 0, farwrong = 0, close = 0, first = 0;
    for (size_t i = 0; i < got.pixels.size(); i++) {
        const bool ok = kq_gl_close(got.pixels[i], want.pixels[i]);
        close += ok ? 1 : 0;
        if (boundaries[i])
            continue;
        far++;
        if (!ok && farwrong++ == 0)
            first = i;
    }
    const size_t all = got.pixels.size();
    // The boundaries must leave most of the frame to the strict test.
    if (farwrong == 0 && close * 100 >= all * 98 && far * 2 > all)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << farwrong << " of " << far << " pixels off the boundaries differ, " << all - close << " of " << all
      << " in all";
    if (farwrong != 0)
        r << "; first at " << first % kq_gl_width << ", " << first / kq_gl_width << ": " << std::hex
          << got.pixels[first] << " for " << want.pixels[first];
    return r;
}

// The modules and a window of the size of the scenes on each OpenGL driver.
class kq_renderglwindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        KQ_TEST_NEEDDISPLAY();
        hooks = new kq_testhooks(capture);
        kq_teststartmodules(64 * 1024 * 1024);
        kq_screen_insertmode(kq_gl_width, kq_gl_height, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
        kq_screen_insertmode(kq_gl_width, kq_gl_height, 32, kq_screendriver_opengl2, nullptr, nullptr, "opengl2");
    }
    void TearDown() override
    {
        if (hooks == nullptr)
            return;
        kq_teststopmodules();
        delete hooks;
        ptr_tscreenbase = kq_tscreenbase{};
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
        EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
    }

    // The software frame against the golden picture, then the card's.
    void compare(const kq_tglscene &scene)
    {
        const std::vector<bool> boundaries = kq_gl_boundaries(scene);
        const std::pair<const char *, int> drivers[] = {{"opengl1", kq_screendriver_opengl1},
                                                        {"opengl2", kq_screendriver_opengl2}};
        for (const auto &[name, driver] : drivers) {
            kq_screen_setmode(kq_gl_width, kq_gl_height, 32, -1, name);
            ASSERT_NE(ptr_tdriver.window, nullptr) << name;
            ASSERT_EQ(kq_screen_getdriverid(), driver);
            ASSERT_EQ(kq_driver_extgetint(kq_driverext_hardware), 1) << name;
            ASSERT_EQ(kq_driver_screengetsizex(), kq_gl_width) << name;
            ASSERT_EQ(kq_driver_screengetsizey(), kq_gl_height) << name;
            const kq_ttestframe soft = kq_gl_render(scene, 0);
            EXPECT_TRUE(kq_testwinbox_checkgolden(soft, "render", scene.golden)) << name;
            kq_ttestframe golden;
            ASSERT_TRUE(kq_gl_readgolden(scene.golden, &golden)) << scene.golden;
            const kq_ttestframe card = kq_gl_render(scene, kq_eng3d_flaghardware);
            EXPECT_TRUE(kq_gl_matches(card, golden, boundaries)) << name;
        }
    }

    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

} // namespace

TEST_F(kq_renderglwindow, the_card_draws_the_flat_gouraud_and_blended_faces_of_the_software_renderer)
{
    compare(kq_gl_untextured());
}

TEST_F(kq_renderglwindow, the_card_draws_the_mapped_faces_of_the_software_renderer)
{
    compare(kq_gl_textured());
}

// A scene installed under one back end, then drawn and uninstalled with the
// pipeline installed again under the other: its display loads the textures
// again for the back end that draws, whose frame it is, and its uninstall
// frees through each back end what that one made.
TEST_F(kq_renderglwindow, a_scene_loaded_under_one_back_end_draws_and_unloads_under_the_other)
{
    const kq_tglscene scene = kq_gl_textured();
    const std::vector<bool> boundaries = kq_gl_boundaries(scene);
    kq_ttestframe golden;
    ASSERT_TRUE(kq_gl_readgolden(scene.golden, &golden));
    kq_screen_setmode(kq_gl_width, kq_gl_height, 32, -1, "opengl1");
    ASSERT_NE(ptr_tdriver.window, nullptr);
    ASSERT_EQ(kq_driver_extgetint(kq_driverext_hardware), 1);
    // The first frames make what the later ones keep using.
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_gl_render(scene, 0), "render", scene.golden));
    EXPECT_TRUE(kq_gl_matches(kq_gl_render(scene, kq_eng3d_flaghardware), golden, boundaries));
    const int blocks = kq_lowmem_getnbusedblock();
    kq_gl_render(scene, 0);
    kq_gl_render(scene, kq_eng3d_flaghardware);
    ASSERT_EQ(kq_lowmem_getnbusedblock(), blocks) << "a frame keeps no block";

    EXPECT_TRUE(kq_gl_matches(kq_gl_render(scene, 0, kq_eng3d_flaghardware), golden, boundaries)) << "card";
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks) << "the software records are freed";
    EXPECT_EQ(ptr_tdrivergl.handles, nullptr);

    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_gl_render(scene, kq_eng3d_flaghardware, 0), "render", scene.golden))
        << "software";
    EXPECT_EQ(ptr_tdrivergl.handles, nullptr) << "the card's textures are deleted";
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
}
