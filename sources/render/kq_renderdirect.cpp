// Immediate-mode polygons: built vertex by vertex in the pipeline's vertex
// buffer, then brought to camera space, clipped, projected, culled and
// queued with the scene's faces.
#include "kq_render.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kq_eng3d.h"
#include "kq_eng3d_local.h"
#include "kq_math.h"
#include "kq_memarray.h"

static_assert(offsetof(kq_trendervertex, v) == offsetof(kq_teng3dpoint, v) &&
                  sizeof(kq_trendervertex) == offsetof(kq_teng3dpoint, v) + sizeof(kq_teng3dpoint::v),
              "an immediate vertex is a point without its link");

namespace {

// Points a polygon asks beyond its vertices: one a clipping plane.
constexpr int kq_render_pointmargin = 6;

inline int kq_render_getnbchannel()
{
    const int m = ptr_trenderdirect.nbchannel;
    return m < 1 ? 1 : m > kq_render_nbchannel ? kq_render_nbchannel : m;
}

bool kq_render_isfinite(const kq_teng3dpoint *p, int n)
{
    for (int k = 0; k < n; k++)
        if (!std::isfinite(p[k].x) || !std::isfinite(p[k].y) || !std::isfinite(p[k].depth))
            return false;
    return true;
}

// The depth key of a camera z: truncated, and the int far distance itself
// from it on (kept off the range where the conversion gives up).
inline int kq_render_depthkey(float z)
{
    return z >= static_cast<float>(ptr_teng3dview.farz) ? ptr_teng3dview.farz : kq_math_floattoint(z);
}

// The key of the polygon's depth range, raised to 1 for the driver's
// camera space; 0 when the polygon is to be dropped.
int kq_render_rangekey(float minz, float maxz, bool atleastone)
{
    int key = kq_render_depthkey(maxz);
    if (atleastone && key < 1)
        key = 1;
    if (key >= ptr_teng3dview.farz) {
        if (kq_render_depthkey(minz) >= ptr_teng3dview.farz)
            return 0;
        key = ptr_teng3dview.farz - 1;
    }
    return key < 1 ? 0 : key;
}

inline float kq_render_project(float t, float z, float centre)
{
    return t / ((z > 1.0f ? z : 1.0f) * ptr_teng3dview.genericfov) + centre;
}

// In place: x, y, z become camera space, or for mode 0 the screen
// position and the given depth. False when a value is then not a finite
// number, as it is whenever one was not before.
bool kq_render_transform(kq_teng3dpoint *p, int n, int mode)
{
    const kq_trenderdirect &d = ptr_trenderdirect;
    const float *m = d.cameramatrix.cell;
    constexpr float most = std::numeric_limits<float>::max();
    bool finite = true;
    for (int k = 0; k < n; k++) {
        kq_teng3dpoint &v = p[k];
        if (mode == kq_render_modescreen) {
            v.x = ptr_teng3dview.clipleft + (ptr_teng3dview.clipright - ptr_teng3dview.clipleft) * v.x / 256.0f;
            v.y = ptr_teng3dview.cliptop + (ptr_teng3dview.clipbottom - ptr_teng3dview.cliptop) * v.y / 256.0f;
        } else if (mode == kq_render_modecamera) {
            v.x = v.x - (d.camerax * m[0] + d.cameray * m[1] + d.cameraz * m[2]);
            v.y = v.y - (d.camerax * m[3] + d.cameray * m[4] + d.cameraz * m[5]);
            v.depth = v.depth - (d.camerax * m[6] + d.cameray * m[7] + d.cameraz * m[8]);
        } else {
            const float dx = v.x - d.camerax, dy = v.y - d.cameray, dz = v.depth - d.cameraz;
            v.x = dx * m[0] + dy * m[1] + dz * m[2];
            v.y = dx * m[3] + dy * m[4] + dz * m[5];
            v.depth = dx * m[6] + dy * m[7] + dz * m[8];
        }
        // Not a branch a vertex: a NaN fails every comparison.
        finite &= (std::fabs(v.x) <= most) & (std::fabs(v.y) <= most) & (std::fabs(v.depth) <= most);
    }
    return finite;
}

// A clip-buffer vertex: screen position, w, and the values of src times
// 65536 x w.
void kq_render_store(kq_teng3dpoint &out, float x, float y, float w, const kq_teng3dpoint &src, int m)
{
    out.x = x;
    out.y = y;
    out.depth = w;
    out.a = src.a * 65536.0f * w;
    out.r = src.r * 65536.0f * w;
    out.g = src.g * 65536.0f * w;
    out.b = src.b * 65536.0f * w;
    for (int c = 0; c < m; c++) {
        out.u[c] = src.u[c] * 65536.0f * w;
        out.v[c] = src.v[c] * 65536.0f * w;
    }
}

// The crossing of P -> Q with the plane z = plane: camera x and y
// interpolated and projected at the plane, or the screen position itself
// in mode 0.
void kq_render_crossdepth(kq_teng3dpoint &out, const kq_teng3dpoint &p, const kq_teng3dpoint &q, float plane, int m,
                          bool screen)
{
    const float s = (plane - p.depth) / (q.depth - p.depth);
    kq_teng3dpoint t;
    t.x = p.x + (q.x - p.x) * s;
    t.y = p.y + (q.y - p.y) * s;
    kq_eng3d_lerpvalues(t, p, q, s, m);
    if (!screen) {
        t.x = kq_render_project(t.x, plane, ptr_teng3dview.centrex);
        t.y = kq_render_project(t.y, plane, ptr_teng3dview.centrey);
    }
    kq_render_store(out, t.x, t.y, 1.0f / plane, t, m);
}

struct kq_trenderdepthpass {
    int n;      // vertices written to out; past the buffer when it overflowed
    float minz; // over the input
    float maxz;
};

// Near and far in one pass over the edges, from the transformed input into
// out.
kq_trenderdepthpass kq_render_clipdepth(kq_teng3dpoint *out, const kq_teng3dpoint *in, int n, int m, bool screen)
{
    kq_trenderdepthpass r = {0, in[0].depth, in[0].depth};
    for (int k = 1; k < n; k++) {
        r.minz = in[k].depth < r.minz ? in[k].depth : r.minz;
        r.maxz = in[k].depth > r.maxz ? in[k].depth : r.maxz;
    }
    if (r.minz >= 1.0f && r.maxz <= ptr_teng3dview.farzf && n <= kq_eng3d_nbbufferpoint) {
        // Between the planes no edge crosses one: every vertex is kept.
        for (int k = 0; k < n; k++) {
            const kq_teng3dpoint &p = in[k];
            const float x = screen ? p.x : kq_render_project(p.x, p.depth, ptr_teng3dview.centrex);
            const float y = screen ? p.y : kq_render_project(p.y, p.depth, ptr_teng3dview.centrey);
            kq_render_store(out[k], x, y, 1.0f / p.depth, p, m);
        }
        r.n = n;
        return r;
    }
    for (int k = 0; k < n; k++) {
        const kq_teng3dpoint &p = in[k];
        const kq_teng3dpoint &q = in[k + 1 < n ? k + 1 : 0];
        kq_eng3d_clipedge(
            p.depth, q.depth, 1.0f, ptr_teng3dview.farzf,
            [&] {
                if (r.n < kq_eng3d_nbbufferpoint) {
                    const float x = screen ? p.x : kq_render_project(p.x, p.depth, ptr_teng3dview.centrex);
                    const float y = screen ? p.y : kq_render_project(p.y, p.depth, ptr_teng3dview.centrey);
                    kq_render_store(out[r.n], x, y, 1.0f / p.depth, p, m);
                }
                r.n++;
            },
            [&](float plane) {
                if (r.n < kq_eng3d_nbbufferpoint)
                    kq_render_crossdepth(out[r.n], p, q, plane, m, screen);
                r.n++;
            });
    }
    return r;
}

// The face of n points from the channels; its points are the caller's.
void kq_render_fillface(kq_teng3dface &face, int n, int m)
{
    const kq_trendershader *channel = ptr_trenderdirect.channel;
    const auto t = static_cast<uint32_t>(channel[0].render);
    // The channels past m stay empty.
    face = kq_teng3dface{};
    face.flag = t < static_cast<uint32_t>(kq_render_nbflag) ? static_cast<uint32_t>(kq_render_flag[t]) : 0u;
    face.nbvertex = static_cast<uint16_t>(n);
    face.nbchannel = static_cast<uint16_t>(m);
    for (int c = 0; c < m && c < kq_eng3d_nbchannel; c++) {
        const kq_trendershader &s = channel[c];
        face.shader[c] = static_cast<uint8_t>(s.render);
        face.color[c][0] = static_cast<uint8_t>(s.alpha & 0xff);
        face.color[c][1] = static_cast<uint8_t>(s.red & 0xff);
        face.color[c][2] = static_cast<uint8_t>(s.green & 0xff);
        face.color[c][3] = static_cast<uint8_t>(s.blue & 0xff);
        // Null past the loaded table, and with none loaded.
        face.material[c] = kq_eng3d_getindexedmaterial3d(s.material);
    }
}

// The face in a cell of its own over the pooled points, queued by the key.
void kq_render_queue(const kq_teng3dface &face, kq_teng3dpoint *first, int key)
{
    auto *cell = static_cast<kq_teng3dface *>(kq_memarray_alloc(ptr_teng3d.facepool));
    *cell = face;
    cell->point = first;
    kq_eng3d_addfacetowzlist(cell, key);
}

// The input vertices as given, in points; the driver projects and clips.
void kq_render_queueinput(int n, int m, int key)
{
    kq_teng3dpoint *first = kq_eng3d_poolpoints(ptr_teng3d.vertexbuffer, n);
    kq_teng3dface face;
    kq_render_fillface(face, n, m);
    kq_render_queue(face, first, key);
}

// Mode 0 for a driver taking camera space: render units back into camera
// space at each vertex's depth; no near, far or rectangle test.
void kq_render_endscreencamera(int n, int m)
{
    kq_teng3dpoint *p = ptr_teng3d.vertexbuffer;
    float minz = p[0].depth, maxz = p[0].depth;
    for (int k = 1; k < n; k++) {
        minz = p[k].depth < minz ? p[k].depth : minz;
        maxz = p[k].depth > maxz ? p[k].depth : maxz;
    }
    const int key = kq_render_rangekey(minz, maxz, true);
    if (key == 0)
        return;
    const float f = ptr_teng3dview.genericfov;
    const float sizex = ptr_teng3dview.clipright - ptr_teng3dview.clipleft;
    const float sizey = ptr_teng3dview.clipbottom - ptr_teng3dview.cliptop;
    for (int k = 0; k < n; k++) {
        p[k].x = (p[k].x - 128.0f) * f * p[k].depth * sizex / 256.0f;
        p[k].y = (p[k].y - 128.0f) * f * p[k].depth * sizey / 256.0f;
    }
    kq_render_queueinput(n, m, key);
}

} // namespace

void kq_render_camera(float x, float y, float z, const kq_tmatrix *matrix)
{
    // Without a matrix the call has nothing to copy: the camera stays whole.
    if (matrix == nullptr)
        return;
    ptr_trenderdirect.camerax = x;
    ptr_trenderdirect.cameray = y;
    ptr_trenderdirect.cameraz = z;
    ptr_trenderdirect.cameramatrix = *matrix;
}

void kq_render_begin(int mode)
{
    ptr_trenderdirect.mode = mode;
    ptr_trenderdirect.nbchannel = 0;
    ptr_trenderdirect.cursor = 0;
    ptr_teng3d.nbvertex = 0;
}

void kq_render_vertex(float x, float y, float z, float a, float r, float g, float b)
{
    if (ptr_teng3d.vertexbuffer == nullptr || ptr_teng3d.nbvertex < 0 ||
        ptr_teng3d.nbvertex >= kq_render_nbvertexmax) {
        // The refused vertex's channels must not land on the last one kept.
        ptr_trenderdirect.cursor = kq_render_nbchannel;
        return;
    }
    ptr_teng3d.vertexbuffer[ptr_teng3d.nbvertex++] = {x, y, z, a, r, g, b, {}, {}, nullptr};
    ptr_trenderdirect.cursor = 0;
}

void kq_render_mapchannel(float u, float v)
{
    kq_trenderdirect &d = ptr_trenderdirect;
    // Before any vertex there is none to fill; a vertex has four channels.
    if (ptr_teng3d.vertexbuffer == nullptr || ptr_teng3d.nbvertex <= 0 ||
        ptr_teng3d.nbvertex > kq_render_nbvertexmax || d.cursor < 0 || d.cursor >= kq_render_nbchannel)
        return;
    kq_teng3dpoint &p = ptr_teng3d.vertexbuffer[ptr_teng3d.nbvertex - 1];
    p.u[d.cursor] = u;
    p.v[d.cursor] = v;
    d.cursor++;
    if (d.nbchannel < d.cursor)
        d.nbchannel = d.cursor;
}

void kq_render_end()
{
    if ((ptr_teng3dview.flags & kq_eng3d_flagoutput) == 0 || ptr_teng3d.facepool == nullptr ||
        ptr_teng3d.pointpool == nullptr || ptr_teng3d.vertexbuffer == nullptr || ptr_teng3d.clipbuffer == nullptr)
        return;
    const int count = ptr_teng3d.nbvertex < 0                       ? 0
                      : ptr_teng3d.nbvertex > kq_render_nbvertexmax ? kq_render_nbvertexmax
                                                                    : ptr_teng3d.nbvertex;
    if (!kq_eng3d_reservepools(1, count + kq_render_pointmargin))
        return;
    if (count < 3)
        return;
    kq_teng3dpoint *input = ptr_teng3d.vertexbuffer;
    const int m = kq_render_getnbchannel();
    const int mode = ptr_trenderdirect.mode;
    const bool screen = mode == kq_render_modescreen;
    const bool camera = (ptr_teng3dview.flags & kq_eng3d_flagcameraspace) != 0;
    if (screen && camera) {
        if (kq_render_isfinite(input, count))
            kq_render_endscreencamera(count, m);
        return;
    }
    // A finite vertex can also overflow on its way to camera space.
    if (!kq_render_transform(input, count, mode))
        return;
    kq_teng3dpoint *buffer = ptr_teng3d.clipbuffer;
    const kq_trenderdepthpass pass = kq_render_clipdepth(buffer, input, count, m, screen);
    if (pass.n == 0 || pass.n > kq_eng3d_nbbufferpoint)
        return;
    const int key = kq_render_rangekey(pass.minz, pass.maxz, false);
    if (key == 0)
        return;
    if (mode == kq_render_modeoneside && (pass.n < 3 || !kq_eng3d_isfrontfacing(buffer, pass.n)))
        return;
    kq_teng3dcross cross;
    if (!kq_eng3d_boxinside(kq_eng3d_boundingbox(buffer, pass.n), &cross))
        return;
    if (camera) {
        kq_render_queueinput(count, m, key);
        return;
    }
    const int n = kq_eng3d_cliprectangle(buffer, input, pass.n, cross, m, &buffer);
    if (n < 3 || n > kq_eng3d_nbbufferpoint)
        return;
    // A concave polygon may have grown past the cells asked for.
    if (!kq_eng3d_reservepools(1, n))
        return;
    // An opaque face is drawn as the queue would draw it, straight from the
    // clip buffer: its points need no cells.
    kq_teng3dface face;
    kq_render_fillface(face, n, m);
    for (int k = 0; k + 1 < n; k++)
        buffer[k].next = &buffer[k + 1];
    buffer[n - 1].next = nullptr;
    face.point = buffer;
    if (kq_eng3d_drawopaque(&face))
        return;
    kq_render_queue(face, kq_eng3d_poolpoints(buffer, n), key);
}
