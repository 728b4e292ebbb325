// The software rasterizer against Mesa's llvmpipe on the same 20k
// mip-mapped triangles (map16, map8, gourmap16) at 2.5x overdraw, 640 x 480,
// with the depth test: ms per frame and Mpixel/s for 1, 2, 4 ... cores. The
// llvmpipe side runs in a child process per thread count (LP_NUM_THREADS)
// and needs a display: bash scripts/run-engine.sh build/release/kq_render_bench.
// "--engine-only" skips it; "--blend-only N kind [frames]" and
// "--opaque-only N[,M...] [frames]" time one kind alone, for a profile.
// Each core count is timed in three rounds, the best frame kept; with one
// core the llvmpipe child is kept to one core, as the engine's one thread.
// In the same run, blended faces at 4x overdraw (maptrans16, gourmaptrans8,
// mapadd16, gourmapmul12) against map16 and against llvmpipe with the
// matching blend functions, for the same core counts.
// Then whole pipeline frames (begin3d ... end3d, flush) under the console
// mode: 100000 small immediate-mode quads (map16, flat16) against the same
// quads in GL immediate mode on llvmpipe, and a level's fog.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_drivergl.h"
#include "kq_driverhost.h"
#include "kq_eng3d.h"
#include "kq_fog.h"
#include "kq_render.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_thread.h"
#include "kq_xarray.h"

namespace {

constexpr int kq_bench_width = 640;
constexpr int kq_bench_height = 480;
constexpr int kq_bench_nbtriangle = 20000;
constexpr int kq_bench_texturesize = 256;
constexpr double kq_bench_overdraw = 2.5;

struct kq_tbenchvertex {
    float x, y, z;    // screen pixels, camera depth
    float r, g, b;    // 0 .. 255
    float u, v;       // 256 units a repeat
};

constexpr double kq_bench_blendoverdraw = 4.0;

// The blended kinds' engine types and texture formats; kind 0 the opaque
// map16 they are measured against.
constexpr int kq_bench_nbblend = 5;
const char *const kq_bench_blendname[kq_bench_nbblend] = {"map16", "maptrans16", "gourmaptrans8", "mapadd16",
                                                          "gourmapmul12"};
constexpr int kq_bench_blendtype[kq_bench_nbblend] = {12, 13, 20, 14, 23};
constexpr bool kq_bench_blendgour[kq_bench_nbblend] = {false, false, true, false, true};
constexpr int kq_bench_blendalpha = 160; // below 255: the trans faces blend

// Immediate-mode sprites: each a screen-aligned quad of the whole texture
// (map16) or of its own colour (flat16), at its own depth.
constexpr int kq_bench_nbsprite = 100000;
constexpr float kq_bench_spritesize = 4.0f; // pixels a side
constexpr int kq_bench_nbspritekind = 2;
const char *const kq_bench_spritename[kq_bench_nbspritekind] = {"map16", "flat16"};
constexpr int kq_bench_spritetype[kq_bench_nbspritekind] = {12, 2};

struct kq_tbenchsprite {
    float x, y, z; // top left corner in pixels, camera depth
    int r, g, b;
};

struct kq_tbenchtriangle {
    int kind; // 0 map16, 1 map8, 2 gourmap16
    kq_tbenchvertex v[3];
};

uint32_t kq_bench_seed = 2024;
float kq_bench_rnd(float low, float high)
{
    kq_bench_seed = kq_bench_seed * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(kq_bench_seed >> 8) / 16777216.0f;
}

// Right-angled triangles of 2.5 x 640 x 480 / 20000 pixels each, spread
// over the screen, a repeat of the texture over about 64 pixels.
std::vector<kq_tbenchtriangle> kq_bench_triangles(double overdraw = kq_bench_overdraw)
{
    kq_bench_seed = 2024;
    std::vector<kq_tbenchtriangle> t(kq_bench_nbtriangle);
    const double area = overdraw * kq_bench_width * kq_bench_height / kq_bench_nbtriangle;
    float leg = 1.0f;
    while (leg * leg / 2 < area)
        leg += 0.01f;
    for (int i = 0; i < kq_bench_nbtriangle; i++) {
        kq_tbenchtriangle &tri = t[i];
        tri.kind = i % 3;
        const float x = kq_bench_rnd(0, kq_bench_width - leg), y = kq_bench_rnd(0, kq_bench_height - leg);
        const float z = kq_bench_rnd(2, 40), u = kq_bench_rnd(0, 256), v = kq_bench_rnd(0, 256);
        const float du = 256.0f * leg / 64.0f;
        const float px[3] = {x, x + leg, x}, py[3] = {y, y, y + leg};
        const float pu[3] = {u, u + du, u}, pv[3] = {v, v, v + du};
        for (int k = 0; k < 3; k++)
            tri.v[k] = {px[k], py[k], z + static_cast<float>(k), kq_bench_rnd(64, 255), kq_bench_rnd(64, 255),
                        kq_bench_rnd(64, 255), pu[k], pv[k]};
    }
    return t;
}

std::vector<kq_tbenchsprite> kq_bench_sprites()
{
    kq_bench_seed = 4202;
    std::vector<kq_tbenchsprite> s(kq_bench_nbsprite);
    for (kq_tbenchsprite &p : s) {
        p.x = kq_bench_rnd(0, kq_bench_width - kq_bench_spritesize);
        p.y = kq_bench_rnd(0, kq_bench_height - kq_bench_spritesize);
        p.z = kq_bench_rnd(2, 40);
        p.r = static_cast<int>(kq_bench_rnd(64, 255));
        p.g = static_cast<int>(kq_bench_rnd(64, 255));
        p.b = static_cast<int>(kq_bench_rnd(64, 255));
    }
    return s;
}

// The corners in order around the quad, and their texture coordinates.
constexpr float kq_bench_cornerx[4] = {0, 1, 1, 0}, kq_bench_cornery[4] = {0, 0, 1, 1};

// The texels of level s as RGB565 (and as palette indexes for map8).
uint16_t kq_bench_texel(int x, int y, int s)
{
    const int c = ((x * 8 / s) ^ (y * 8 / s)) & 1;
    return static_cast<uint16_t>(c ? 0xf800 | ((x * 63 / s) << 5) | (y * 31 / s) : 0x07e0 | (x * 31 / s));
}

// ---- the engine ----

struct kq_tbenchengine {
    std::vector<kq_trendertexture *> textures;
    std::vector<kq_tmaterial3d *> materials;
};

kq_tmaterial3d *kq_bench_texture(kq_tbenchengine &e, int format)
{
    auto *t = new kq_trendertexture{};
    t->format = format;
    t->levels = kq_xarray_newarray(sizeof(kq_trendermiplevel));
    for (int s = kq_bench_texturesize, k = 8; s >= 1; s >>= 1, k--) {
        kq_tbitmap *b = kq_bitmap_create("t", s, s, format == kq_render_format8 ? 8 : 16);
        for (int y = 0; y < s; y++)
            for (int x = 0; x < s; x++) {
                const uint16_t c = kq_bench_texel(x, y, s);
                if (format == kq_render_format8)
                    b->picture[y * s + x] = static_cast<uint8_t>(c ^ (c >> 8));
                else
                    std::memcpy(b->picture + 2 * (y * s + x), &c, 2);
            }
        if (b->palette != nullptr)
            for (int i = 0; i < 256; i++)
                b->palette[4 * i] = static_cast<uint8_t>(i); // the palette alpha of gourmaptrans8
        auto *level = static_cast<kq_trendermiplevel *>(kq_xarray_insertcellend(t->levels));
        level->size = s;
        level->ushift = 24 - k;
        level->umask = s - 1;
        level->vshift = 24 - 2 * k;
        level->vmask = (s - 1) * s;
        level->jitter = kq_render_bilinearmatrix[k < 10 ? k : 9];
        level->picture = b;
    }
    t->nblevel = kq_xarray_getnbcell(t->levels);
    t->firstlevel = static_cast<kq_trendermiplevel *>(kq_xarray_getcell(t->levels, 0, 0));
    auto *m = new kq_tmaterial3d{};
    m->handle3d = t;
    t->owner = m;
    e.textures.push_back(t);
    e.materials.push_back(m);
    return m;
}

double kq_bench_now();
double kq_bench_recordms; // of the last frame: clear and recording, before the stop draws
double kq_bench_recordcpums; // the same on the caller's own CPU clock
double kq_bench_clearcpums;  // of it, the clears (made at once on one core, left to the bands with workers)
double kq_bench_cpunow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void kq_bench_engineframe(const std::vector<kq_tbenchtriangle> &tris, kq_tmaterial3d *const *m)
{
    const double t0 = kq_bench_now(), c0 = kq_bench_cpunow();
    static const int types[3] = {12, 12, 19};
    kq_render_zbufferreset();
    kq_render_start();
    kq_render_clearscreen();
    kq_bench_clearcpums = kq_bench_cpunow() - c0;
    for (const kq_tbenchtriangle &t : tris) {
        kq_render_polygonshader(m[t.kind], types[t.kind], 0);
        kq_render_polygonbegin(3);
        for (const kq_tbenchvertex &v : t.v) {
            const float w = 1.0f / v.z, k = 65536.0f * w;
            const float white = t.kind == 2 ? 1.0f : 0.0f;
            kq_render_polygonvertex(v.x, v.y, w, 255 * k, (white ? v.r : 255) * k, (white ? v.g : 255) * k,
                                    (white ? v.b : 255) * k, v.u * k, v.v * k);
        }
        kq_render_polygonend();
    }
    kq_bench_recordms = kq_bench_now() - t0;
    kq_bench_recordcpums = kq_bench_cpunow() - c0;
    kq_render_stop();
}

// All triangles as one blended kind over a cleared frame.
void kq_bench_blendframe(const std::vector<kq_tbenchtriangle> &tris, int kind, kq_tmaterial3d *m)
{
    kq_render_zbufferreset();
    kq_render_start();
    kq_render_clearscreen();
    const bool gour = kq_bench_blendgour[kind];
    for (const kq_tbenchtriangle &t : tris) {
        kq_render_polygonshader(m, kq_bench_blendtype[kind], 0);
        kq_render_polygonbegin(3);
        for (const kq_tbenchvertex &v : t.v) {
            const float w = 1.0f / v.z, k = 65536.0f * w;
            kq_render_polygonvertex(v.x, v.y, w, kq_bench_blendalpha * k, (gour ? v.r : 255) * k,
                                    (gour ? v.g : 255) * k, (gour ? v.b : 255) * k, v.u * k, v.v * k);
        }
        kq_render_polygonend();
    }
    kq_render_stop();
}

bool kq_bench_overflow; // a pipeline frame ran out of face or point cells
// "--sprites-only": the sprite frames alone (of one kind when >= 0), for a
// profile of the immediate-mode path.
bool kq_bench_spritesonly = false;
int kq_bench_spriteonlykind = -1;
// "--opaque-only N[,M...] [frames]": the opaque frame alone, for a profile.
bool kq_bench_opaqueonly = false;
// "--blend-only N kind [frames]": one blended kind alone, for a profile.
int kq_bench_blendonly = -1;

// One pipeline frame of the sprites, each through the immediate interface
// in screen mode (256 render units across the clip rectangle).
void kq_bench_spriteframe(const std::vector<kq_tbenchsprite> &sprites, int kind)
{
    const int type = kq_bench_spritetype[kind];
    const bool flat = kind == 1;
    const float rx = 256.0f / kq_bench_width, ry = 256.0f / kq_bench_height;
    kq_eng3d_clearscreen();
    kq_eng3d_begin3d();
    for (const kq_tbenchsprite &p : sprites) {
        kq_render_shader(0, 0, 255, flat ? p.r : 255, flat ? p.g : 255, flat ? p.b : 255, type);
        kq_render_begin(kq_render_modescreen);
        for (int k = 0; k < 4; k++) {
            kq_render_vertex((p.x + kq_bench_cornerx[k] * kq_bench_spritesize) * rx,
                             (p.y + kq_bench_cornery[k] * kq_bench_spritesize) * ry, p.z, 255, 255, 255, 255);
            kq_render_mapchannel(256.0f * kq_bench_cornerx[k], 256.0f * kq_bench_cornery[k]);
        }
        kq_render_end();
    }
    kq_eng3d_end3d();
    kq_bench_overflow |= ptr_teng3d.faceoverflow != 0 || ptr_teng3d.pointoverflow != 0;
    kq_eng3d_flush();
}

// A level's fog: a stack of full-screen layers, a box seen from in front
// along z and from inside along x, and shells around the camera.
constexpr int kq_bench_foglayers = 8;
constexpr int kq_bench_fogboxlayers = 6;
constexpr int kq_bench_fogshells = 3;
constexpr int kq_bench_fogsegments = 12;

void kq_bench_fogframe()
{
    static const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_eng3d_clearscreen();
    kq_eng3d_begin3d();
    kq_fog_display(kq_bench_foglayers, 0, 20, 100, 400, 90, 100, 120);
    kq_fog_displayboxz(&identity, 0, 0, -400, 200, 150, 200, kq_bench_fogboxlayers, 24, 60, 70, 80);
    kq_fog_displayboxx(&identity, 0, 0, -150, 200, 150, 200, kq_bench_fogboxlayers, 24, 60, 70, 80);
    kq_fog_displaysphere(&identity, 0, 0, 0, 600, kq_bench_fogshells, 30, kq_bench_fogsegments, 120, 120, 130);
    kq_eng3d_end3d();
    kq_bench_overflow |= ptr_teng3d.faceoverflow != 0 || ptr_teng3d.pointoverflow != 0;
    kq_eng3d_flush();
}

double kq_bench_now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ms per frame with n cores (0: no pool at all).
std::vector<double> kq_bench_record;
// Every opaque frame's time and recording time, for each core count: the
// host's cores slow down by up to 1.7x for seconds at a time, and the best
// frame's recording says little of the recording's own cost.
struct kq_tbenchopaquetimes {
    double frame, record, recordcpu, clearcpu;
};
std::vector<std::vector<kq_tbenchopaquetimes>> kq_bench_opaqueall;
// ms per frame of each blended kind, for each core count.
std::vector<double> kq_bench_blendms[kq_bench_nbblend];
// ms per pipeline frame of each sprite kind and of the fog, for each core count.
std::vector<double> kq_bench_spritems[kq_bench_nbspritekind];
std::vector<double> kq_bench_fogms;

// The host's cores change speed from second to second: every core count is
// timed in each of a few rounds, one after the other, and keeps its best.
constexpr int kq_bench_rounds = 3;

// v[i] becomes ms when ms is less (or v has no cell i yet).
void kq_bench_keep(std::vector<double> &v, size_t i, double ms)
{
    if (v.size() <= i)
        v.resize(i + 1, 1e30);
    v[i] = ms < v[i] ? ms : v[i];
}

template <typename F> double kq_bench_best(int frames, F &&frame)
{
    frame();
    frame();
    double best = 1e30;
    for (int f = 0; f < frames; f++) {
        const double t0 = kq_bench_now();
        frame();
        const double t = kq_bench_now() - t0;
        best = t < best ? t : best;
    }
    return best;
}

// The whole pipeline installed over the same screen, the map16 texture as
// material 0 of its table.
void kq_bench_pipeline(const std::vector<int> &cores, int frames, kq_tmaterial3d *map16)
{
    const std::vector<kq_tbenchsprite> sprites = kq_bench_sprites();
    for (size_t k = 0; k < kq_bench_rounds * cores.size(); k++) {
        const size_t i = k % cores.size();
        kq_thread_forcenbcore(cores[i]);
        kq_thread_install();
        kq_eng3d_install(0, 4096);
        kq_eng3d_setclipping(0, kq_bench_width - 1, 0, kq_bench_height - 1, 32767);
        ptr_tmaterial3dpipeline = {1, map16};
        ptr_trenderdirect = kq_trenderdirect{};
        for (int kind = 0; kind < kq_bench_nbspritekind; kind++)
            kq_bench_keep(kq_bench_spritems[kind], i,
                          kq_bench_spriteonlykind >= 0 && kind != kq_bench_spriteonlykind
                              ? 0
                              : kq_bench_best(frames, [&] { kq_bench_spriteframe(sprites, kind); }));
        kq_bench_keep(kq_bench_fogms, i, kq_bench_spritesonly ? 0 : kq_bench_best(frames, kq_bench_fogframe));
        if (kq_bench_overflow)
            std::fprintf(stderr, "pipeline pools overflowed\n");
        ptr_tmaterial3dpipeline = {};
        ptr_trenderdirect = kq_trenderdirect{};
        kq_eng3d_uninstall();
        kq_thread_uninstall();
    }
    kq_thread_forcenbcore(0);
}

std::vector<double> kq_bench_engine(const std::vector<int> &cores, int frames)
{
    kq_driver_setexternplugin(kq_driver_start(nullptr, 256 * 1024 * 1024, nullptr));
    kq_scratchbuffer_install();
    kq_screen_freemode();
    kq_screen_insertmode(kq_bench_width, kq_bench_height, 16, 0, nullptr, nullptr, "console");
    kq_screen_setmode(kq_bench_width, kq_bench_height, 16, -1, "console");
    kq_screen_allocbuffer();
    ptr_teng3dview.flags = kq_eng3d_flagoutput;
    ptr_teng3d.screenbuffer = kq_screen_getbuffer();
    ptr_teng3d.rowlength = kq_bench_width;
    ptr_teng3d.rowpitch = kq_bench_width * 2;
    kq_eng3d_setclipping(0, kq_bench_width - 1, 0, kq_bench_height - 1, 32767);
    const std::vector<kq_tbenchtriangle> tris = kq_bench_triangles();
    std::vector<double> ms;
    kq_tbenchengine e;
    kq_tmaterial3d *m[3] = {kq_bench_texture(e, kq_render_format16), kq_bench_texture(e, kq_render_format8),
                            kq_bench_texture(e, kq_render_format16)};
    const std::vector<kq_tbenchtriangle> blendtris = kq_bench_triangles(kq_bench_blendoverdraw);
    kq_tmaterial3d *const blendm[kq_bench_nbblend] = {m[0], m[0], m[1], m[0], kq_bench_texture(e, kq_render_format12)};
    for (size_t k = 0; k < (kq_bench_spritesonly ? 0 : kq_bench_rounds * cores.size()); k++) {
        const size_t i = k % cores.size();
        kq_thread_forcenbcore(cores[i]);
        kq_thread_install();
        kq_render_install();
        kq_bench_engineframe(tris, m); // the list grows to a frame's size
        kq_bench_engineframe(tris, m);
        double best = 1e30, record = 0;
        for (int f = 0; f < (kq_bench_blendonly >= 0 ? 0 : frames); f++) {
            const double t0 = kq_bench_now();
            kq_bench_engineframe(tris, m);
            const double t = kq_bench_now() - t0;
            kq_bench_opaqueall.resize(cores.size());
            kq_bench_opaqueall[i].push_back({t, kq_bench_recordms, kq_bench_recordcpums, kq_bench_clearcpums});
            if (t < best) {
                best = t;
                record = kq_bench_recordms;
            }
        }
        // The recording time of the best frame of all rounds.
        if (ms.size() <= i || best < ms[i]) {
            kq_bench_record.resize(ms.size() > i + 1 ? ms.size() : i + 1);
            kq_bench_record[i] = record;
        }
        kq_bench_keep(ms, i, best);
        for (int kind = 0; kind < (kq_bench_opaqueonly ? 0 : kq_bench_nbblend); kind++) {
            if (kq_bench_blendonly >= 0 && kind != kq_bench_blendonly) {
                kq_bench_keep(kq_bench_blendms[kind], i, 0);
                continue;
            }
            kq_bench_blendframe(blendtris, kind, blendm[kind]);
            double blendbest = 1e30;
            for (int f = 0; f < frames; f++) {
                const double t0 = kq_bench_now();
                kq_bench_blendframe(blendtris, kind, blendm[kind]);
                const double t = kq_bench_now() - t0;
                blendbest = t < blendbest ? t : blendbest;
            }
            kq_bench_keep(kq_bench_blendms[kind], i, blendbest);
        }
        kq_render_uninstall();
        kq_thread_uninstall();
    }
    kq_thread_forcenbcore(0);
    if (!kq_bench_opaqueonly && kq_bench_blendonly < 0)
        kq_bench_pipeline(cores, frames, m[0]);
    for (kq_trendertexture *t : e.textures) {
        for (int i = 0; i < t->nblevel; i++)
            kq_bitmap_free(static_cast<kq_trendermiplevel *>(kq_xarray_getcell(t->levels, i, 0))->picture);
        kq_xarray_free(t->levels);
        delete t;
    }
    for (kq_tmaterial3d *mm : e.materials)
        delete mm;
    kq_screen_deallocbuffer();
    kq_scratchbuffer_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    return ms;
}

// ---- llvmpipe, in a child process ----

using kq_tglclear = void (*)(GLbitfield);
using kq_tglfinish = void (*)();
using kq_tglblendfunc = void (*)(GLenum, GLenum);
using kq_tglbegin = void (*)(GLenum);
using kq_tglend = void (*)();
using kq_tglvertex3f = void (*)(GLfloat, GLfloat, GLfloat);
using kq_tgltexcoord2f = void (*)(GLfloat, GLfloat);
using kq_tglcolor4ub = void (*)(GLubyte, GLubyte, GLubyte, GLubyte);

// The GL child's kinds past the blended ones: the sprites.
constexpr int kq_bench_glsprite = kq_bench_nbblend;

// The sprites as GL immediate-mode quads, one glBegin (GL_QUADS) .. glEnd a
// sprite as the engine's begin .. end, the texture bound once a frame.
double kq_bench_glsprites(int frames, int kind, GLuint texture, kq_tglclear glclear, kq_tglfinish glfinish)
{
    auto glbegin = reinterpret_cast<kq_tglbegin>(kq_drivergl_getopenglextension("", "glBegin"));
    auto glend = reinterpret_cast<kq_tglend>(kq_drivergl_getopenglextension("", "glEnd"));
    auto glvertex = reinterpret_cast<kq_tglvertex3f>(kq_drivergl_getopenglextension("", "glVertex3f"));
    auto gltexcoord = reinterpret_cast<kq_tgltexcoord2f>(kq_drivergl_getopenglextension("", "glTexCoord2f"));
    auto glcolor = reinterpret_cast<kq_tglcolor4ub>(kq_drivergl_getopenglextension("", "glColor4ub"));
    if (glbegin == nullptr || glend == nullptr || glvertex == nullptr || gltexcoord == nullptr || glcolor == nullptr)
        return -2;
    auto &gl = kq_drivergl;
    const bool flat = kind == 1;
    if (flat)
        gl.glDisable(GL_TEXTURE_2D);
    else
        gl.glBindTexture(GL_TEXTURE_2D, texture);
    // Normalised device coordinates; a screen-aligned quad needs no w.
    struct kq_tglsprite {
        float x[4], y[4], z;
        GLubyte r, g, b;
    };
    std::vector<kq_tglsprite> sprites;
    for (const kq_tbenchsprite &p : kq_bench_sprites()) {
        kq_tglsprite q;
        for (int k = 0; k < 4; k++) {
            q.x[k] = (p.x + kq_bench_cornerx[k] * kq_bench_spritesize) / (kq_bench_width / 2.0f) - 1.0f;
            q.y[k] = 1.0f - (p.y + kq_bench_cornery[k] * kq_bench_spritesize) / (kq_bench_height / 2.0f);
        }
        q.z = (p.z - 1.0f) / 50.0f * 2.0f - 1.0f;
        q.r = static_cast<GLubyte>(flat ? p.r : 255);
        q.g = static_cast<GLubyte>(flat ? p.g : 255);
        q.b = static_cast<GLubyte>(flat ? p.b : 255);
        sprites.push_back(q);
    }
    return kq_bench_best(frames, [&] {
        glclear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const kq_tglsprite &q : sprites) {
            glbegin(GL_QUADS);
            glcolor(q.r, q.g, q.b, 255);
            for (int k = 0; k < 4; k++) {
                gltexcoord(kq_bench_cornerx[k], kq_bench_cornery[k]);
                glvertex(q.x[k], q.y[k], q.z);
            }
            glend();
        }
        glfinish();
    });
}

// ms per frame, or a negative value when no GL context could be had.
// kind < 0: the mixed opaque frame; below kq_bench_glsprite that blended
// kind alone at 4x; else sprite kind kind - kq_bench_glsprite.
double kq_bench_gl(int frames, std::string &renderer, int kind)
{
    kq_driver_setexternplugin(kq_driver_start(nullptr, 64 * 1024 * 1024, nullptr));
    kq_scratchbuffer_install();
    kq_screen_setmode(kq_bench_width, kq_bench_height, 32, -1, "opengl1");
    if (ptr_tdriver.window == nullptr)
        return -1;
    auto glclear = reinterpret_cast<kq_tglclear>(kq_drivergl_getopenglextension("", "glClear"));
    auto glfinish = reinterpret_cast<kq_tglfinish>(kq_drivergl_getopenglextension("", "glFinish"));
    auto glblendfunc = reinterpret_cast<kq_tglblendfunc>(kq_drivergl_getopenglextension("", "glBlendFunc"));
    if (glclear == nullptr || glfinish == nullptr || glblendfunc == nullptr)
        return -2;
    const GLubyte *name = kq_drivergl.glGetString(GL_RENDERER);
    renderer = name != nullptr ? reinterpret_cast<const char *>(name) : "?";
    auto &gl = kq_drivergl;
    gl.glViewport(0, 0, kq_bench_width, kq_bench_height);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_ALPHA_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glShadeModel(GL_SMOOTH);
    gl.glClearDepth(1.0);
    gl.glClearColor(0, 0, 0, 0);
    gl.glEnable(GL_TEXTURE_2D);
    if (kind > 0 && kind < kq_bench_glsprite) {
        // The engine's rules: trans src alpha over, add one + one, mul
        // 2 x d x s; blended faces test depth but do not write it.
        gl.glEnable(GL_BLEND);
        gl.glDepthMask(GL_FALSE);
        if (kind == 1 || kind == 2)
            glblendfunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else if (kind == 3)
            glblendfunc(GL_ONE, GL_ONE);
        else
            glblendfunc(GL_DST_COLOR, GL_SRC_COLOR);
    }
    // The same texels: map8's palette expanded, as GL has no palette.
    GLuint tex[3];
    gl.glGenTextures(3, tex);
    std::vector<uint16_t> pixels;
    for (int k = 0; k < 3; k++) {
        gl.glBindTexture(GL_TEXTURE_2D, tex[k]);
        for (int s = kq_bench_texturesize, level = 0; s >= 1; s >>= 1, level++) {
            pixels.resize(static_cast<size_t>(s) * s);
            for (int y = 0; y < s; y++)
                for (int x = 0; x < s; x++)
                    pixels[y * s + x] = kq_bench_texel(x, y, s);
            if (kind == 2) {
                // gourmaptrans8: the palette's alpha, the index as the engine keeps it.
                std::vector<uint8_t> rgba8(static_cast<size_t>(s) * s * 4);
                for (size_t i = 0; i < pixels.size(); i++) {
                    const uint16_t c = pixels[i];
                    const uint8_t texel[4] = {
                        static_cast<uint8_t>((c >> 8) & 0xf8), static_cast<uint8_t>((c >> 3) & 0xfc),
                        static_cast<uint8_t>((c << 3) & 0xf8), static_cast<uint8_t>(c ^ (c >> 8))};
                    std::memcpy(&rgba8[4 * i], texel, 4);
                }
                gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba8.data());
                continue;
            }
            gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, s, s, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels.data());
        }
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    if (kind >= kq_bench_glsprite) {
        const double ms = kq_bench_glsprites(frames, kind - kq_bench_glsprite, tex[0], glclear, glfinish);
        gl.glDeleteTextures(3, tex);
        kq_scratchbuffer_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        return ms;
    }
    // Clip coordinates with w = camera depth: perspective-correct, as the
    // engine's spans.
    const std::vector<kq_tbenchtriangle> tris =
        kq_bench_triangles(kind < 0 ? kq_bench_overdraw : kq_bench_blendoverdraw);
    std::vector<float> xyzw[3], uv[3];
    std::vector<uint8_t> rgba[3];
    for (const kq_tbenchtriangle &t : tris) {
        // One blended kind: every triangle in the first array.
        const int k = kind >= 0 ? 0 : t.kind;
        const bool gour = kind >= 0 ? kq_bench_blendgour[kind] : t.kind == 2;
        const auto alpha = static_cast<uint8_t>(kind > 0 ? kq_bench_blendalpha : 255);
        for (const kq_tbenchvertex &v : t.v) {
            const float w = v.z;
            const float nx = v.x / (kq_bench_width / 2.0f) - 1.0f, ny = 1.0f - v.y / (kq_bench_height / 2.0f);
            const float nz = (v.z - 1.0f) / 50.0f * 2.0f - 1.0f;
            xyzw[k].insert(xyzw[k].end(), {nx * w, ny * w, nz * w, w});
            uv[k].insert(uv[k].end(), {v.u / 256.0f, v.v / 256.0f});
            rgba[k].insert(rgba[k].end(), {static_cast<uint8_t>(gour ? v.r : 255),
                                           static_cast<uint8_t>(gour ? v.g : 255),
                                           static_cast<uint8_t>(gour ? v.b : 255), alpha});
        }
    }
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    auto frame = [&]() {
        glclear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int k = 0; k < 3; k++) {
            if (xyzw[k].empty())
                continue;
            gl.glBindTexture(GL_TEXTURE_2D, tex[k]);
            gl.glVertexPointer(4, GL_FLOAT, 0, xyzw[k].data());
            gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba[k].data());
            gl.glTexCoordPointer(2, GL_FLOAT, 0, uv[k].data());
            gl.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(xyzw[k].size() / 4));
        }
        glfinish();
    };
    const double best = kq_bench_best(frames, frame);
    gl.glDeleteTextures(3, tex);
    kq_scratchbuffer_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    return best;
}

// The calling thread, and the threads it starts later, kept to the
// lowest core it may run on.
void kq_bench_onecore()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return;
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &set)) {
            CPU_ZERO(&set);
            CPU_SET(c, &set);
            sched_setaffinity(0, sizeof set, &set);
            return;
        }
}

} // namespace

int main(int argc, char **argv)
{
    int frames = 20;
    if (argc >= 3 && std::strcmp(argv[1], "--gl") == 0) {
        // On one core llvmpipe's one drawing thread and the caller share
        // it, as the engine's one core draws: on two they hand each face
        // over from core to core.
        if (std::atoi(argv[2]) == 1)
            kq_bench_onecore();
        std::string renderer;
        // "--gl cores [kind]": the mixed frame, one blended kind or one sprite kind.
        const int kind = argc >= 4 ? std::atoi(argv[3]) : -1;
        const double ms =
            kq_bench_gl(frames, renderer, kind >= 0 && kind < kq_bench_glsprite + kq_bench_nbspritekind ? kind : -1);
        std::printf("%f %s\n", ms, renderer.c_str());
        return ms < 0 ? 1 : 0;
    }
    const bool engineonly = argc >= 2 && std::strcmp(argv[1], "--engine-only") == 0;
    // "--engine-only N": only N cores, for a profile.
    std::vector<int> cores = {1, 2, 4, 6};
    if (engineonly && argc >= 3)
        cores = {std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 1};
    // "--sprites-only N [kind]": the sprite frames on N cores (all four
    // counts for 0), one kind when given.
    if (argc >= 2 && std::strcmp(argv[1], "--sprites-only") == 0) {
        kq_bench_spritesonly = true;
        if (argc >= 3 && std::atoi(argv[2]) > 0)
            cores = {std::atoi(argv[2])};
        kq_bench_spriteonlykind = argc >= 4 ? std::atoi(argv[3]) : -1;
        kq_bench_engine(cores, frames);
        for (int kind = 0; kind < kq_bench_nbspritekind; kind++)
            for (size_t i = 0; i < cores.size(); i++)
                std::printf("%-14s %6d %12.2f %10.2f\n", kq_bench_spritename[kind], cores[i], kq_bench_spritems[kind][i],
                            kq_bench_spritems[kind][0] / kq_bench_spritems[kind][i]);
        return 0;
    }
    // "--opaque-only N[,M...] [frames]": the counts' rounds interleaved, so
    // a slow spell of the host falls on all of them; besides the best frame
    // and its recording, the medians of all frames and of their recordings.
    if (argc >= 3 && std::strcmp(argv[1], "--opaque-only") == 0) {
        kq_bench_opaqueonly = true;
        cores.clear();
        for (const char *c = argv[2]; *c != 0;) {
            char *end = nullptr;
            const long n = std::strtol(c, &end, 10);
            cores.push_back(n > 0 && n < 64 ? static_cast<int>(n) : 1);
            c = *end == ',' ? end + 1 : end;
            if (end == c && *c != 0)
                break;
        }
        if (cores.empty())
            cores = {1};
        frames = argc >= 4 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : frames;
        const std::vector<double> ms = kq_bench_engine(cores, frames);
        const auto median = [](const std::vector<kq_tbenchopaquetimes> &all, double kq_tbenchopaquetimes::*field) {
            std::vector<double> v;
            for (const kq_tbenchopaquetimes &x : all)
                v.push_back(x.*field);
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        std::printf("%6s %12s %10s %12s %10s %10s %10s\n", "cores", "best ms", "its record", "median ms",
                    "record", "record cpu", "clear cpu");
        for (size_t i = 0; i < cores.size(); i++) {
            const std::vector<kq_tbenchopaquetimes> &all = kq_bench_opaqueall[i];
            std::printf("%6d %12.2f %10.2f %12.2f %10.2f %10.2f %10.2f\n", cores[i], ms[i], kq_bench_record[i],
                        median(all, &kq_tbenchopaquetimes::frame), median(all, &kq_tbenchopaquetimes::record),
                        median(all, &kq_tbenchopaquetimes::recordcpu), median(all, &kq_tbenchopaquetimes::clearcpu));
        }
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--blend-only") == 0) {
        cores = {std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 1};
        const int kind = std::atoi(argv[3]);
        kq_bench_blendonly = kind >= 0 && kind < kq_bench_nbblend ? kind : 0;
        frames = argc >= 5 && std::atoi(argv[4]) > 0 ? std::atoi(argv[4]) : frames;
        kq_bench_engine(cores, frames);
        std::printf("%-14s %6d %12.2f\n", kq_bench_blendname[kq_bench_blendonly], cores[0],
                    kq_bench_blendms[kq_bench_blendonly][0]);
        return 0;
    }
    const std::vector<double> engine = kq_bench_engine(cores, frames);
    const double mpixel = kq_bench_overdraw * kq_bench_width * kq_bench_height / 1e6;
    std::vector<double> gl(cores.size(), -1);
    std::vector<double> blendgl[kq_bench_nbblend];
    for (std::vector<double> &b : blendgl)
        b.assign(cores.size(), -1);
    std::vector<double> spritegl[kq_bench_nbspritekind];
    for (std::vector<double> &b : spritegl)
        b.assign(cores.size(), -1);
    std::string renderer = "not run";
    if (!engineonly) {
        const char *tmp = std::getenv("TMPDIR");
        const std::string out = std::string(tmp != nullptr ? tmp : "/tmp") + "/kq_render_bench_gl.txt";
        // The rounds, then kind -1 the mixed frame, then each blended kind,
        // then each sprite kind.
        constexpr int nbkind = 1 + kq_bench_glsprite + kq_bench_nbspritekind;
        for (int k = 0; k < kq_bench_rounds * nbkind; k++)
            for (size_t i = 0; i < cores.size(); i++) {
                const int kind = k % nbkind - 1;
                const std::string cmd = "LP_NUM_THREADS=" + std::to_string(cores[i]) +
                                        " LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe " + argv[0] + " --gl " +
                                        std::to_string(cores[i]) + " " + std::to_string(kind) + " > " + out +
                                        " 2>/dev/null";
                if (std::system(cmd.c_str()) != 0)
                    continue;
                std::ifstream in(out);
                double ms = -1;
                in >> ms;
                std::getline(in, renderer);
                double &best = kind < 0                   ? gl[i]
                               : kind < kq_bench_glsprite ? blendgl[kind][i]
                                                          : spritegl[kind - kq_bench_glsprite][i];
                best = ms > 0 && (best < 0 || ms < best) ? ms : best;
            }
    }
    std::printf("640 x 480, %d triangles (map16, map8, gourmap16), %.1fx overdraw, best of %d frames in %d rounds\n",
                kq_bench_nbtriangle, kq_bench_overdraw, frames, kq_bench_rounds);
    std::printf("llvmpipe:%s\n", renderer.c_str());
    std::printf("%6s %12s %12s %10s %10s %12s %12s %10s\n", "cores", "engine ms", "Mpixel/s", "speed-up",
                "record ms", "llvmpipe ms", "Mpixel/s", "ratio");
    for (size_t i = 0; i < cores.size(); i++) {
        std::printf("%6d %12.2f %12.1f %10.2f %10.2f", cores[i], engine[i], mpixel / engine[i] * 1000.0,
                    engine[0] / engine[i], kq_bench_record[i]);
        if (gl[i] > 0)
            std::printf(" %12.2f %12.1f %10.2f\n", gl[i], mpixel / gl[i] * 1000.0, gl[i] / engine[i]);
        else
            std::printf(" %12s %12s %10s\n", "-", "-", "-");
    }
    const double blendmpixel = kq_bench_blendoverdraw * kq_bench_width * kq_bench_height / 1e6;
    std::printf("\nblended faces alone, %d triangles, %.1fx overdraw, alpha %d: cost against map16 and llvmpipe\n",
                kq_bench_nbtriangle, kq_bench_blendoverdraw, kq_bench_blendalpha);
    std::printf("%-14s %6s %12s %12s %10s %10s %12s %10s\n", "kind", "cores", "engine ms", "Mpixel/s", "speed-up",
                "vs map16", "llvmpipe ms", "ratio");
    for (int kind = 0; kind < kq_bench_nbblend; kind++)
        for (size_t i = 0; i < cores.size(); i++) {
            const double ms = kq_bench_blendms[kind][i];
            std::printf("%-14s %6d %12.2f %12.1f %10.2f %10.2f", kq_bench_blendname[kind], cores[i], ms,
                        blendmpixel / ms * 1000.0, kq_bench_blendms[kind][0] / ms, ms / kq_bench_blendms[0][i]);
            if (blendgl[kind][i] > 0)
                std::printf(" %12.2f %10.2f\n", blendgl[kind][i], blendgl[kind][i] / ms);
            else
                std::printf(" %12s %10s\n", "-", "-");
        }
    std::printf("\nwhole pipeline frames (begin3d .. end3d, flush): %d immediate-mode sprites of %.0f x %.0f pixels "
                "(shader, begin, 4 x vertex and mapchannel, end each) against GL immediate mode (glBegin .. glEnd "
                "each); fog: %d screen layers, 2 boxes of %d layers, %d shells of %d segments\n",
                kq_bench_nbsprite, kq_bench_spritesize, kq_bench_spritesize, kq_bench_foglayers,
                kq_bench_fogboxlayers, kq_bench_fogshells, kq_bench_fogsegments);
    std::printf("%-14s %6s %12s %12s %10s %12s %12s %10s\n", "kind", "cores", "engine ms", "Msprite/s", "speed-up",
                "llvmpipe ms", "Msprite/s", "ratio");
    for (int kind = 0; kind < kq_bench_nbspritekind; kind++)
        for (size_t i = 0; i < cores.size(); i++) {
            const double ms = kq_bench_spritems[kind][i];
            std::printf("%-14s %6d %12.2f %12.2f %10.2f", kq_bench_spritename[kind], cores[i], ms,
                        kq_bench_nbsprite / ms / 1000.0, kq_bench_spritems[kind][0] / ms);
            const double g = spritegl[kind][i];
            if (g > 0)
                std::printf(" %12.2f %12.2f %10.2f\n", g, kq_bench_nbsprite / g / 1000.0, g / ms);
            else
                std::printf(" %12s %12s %10s\n", "-", "-", "-");
        }
    for (size_t i = 0; i < cores.size(); i++)
        std::printf("%-14s %6d %12.2f %12s %10.2f %12s %12s %10s\n", "fog", cores[i], kq_bench_fogms[i], "-",
                    kq_bench_fogms[0] / kq_bench_fogms[i], "-", "-", "-");
    return 0;
}
