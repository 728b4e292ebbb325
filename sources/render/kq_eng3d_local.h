#ifndef KQ_ENG3D_LOCAL_H
#define KQ_ENG3D_LOCAL_H

// Shared by the pipeline's units.

#include "kq_eng3d.h"
#include "kq_memarray.h"

// Each pool that ran out last frame grows by a quarter, within its limit.
void kq_eng3d_growpools();
// The driver makes the frame buffer again at every screen close and open
// (a mode change, the full-screen switch): the renderer takes it, and lays
// a screen of another size out as an install does. Between frames only.
void kq_eng3d_followscreen();

// Shader types 7 .. 11 and from 19 on modulate the vertex colour.
inline bool kq_eng3d_isgouraud(int type)
{
    return (type >= 7 && type <= 11) || type >= 19;
}

// What the queue does with an opaque face outside camera space, with the
// face and its linked points anywhere: drawn at once. False, and nothing
// drawn, for a face the queue would keep.
bool kq_eng3d_drawopaque(const kq_teng3dface *face);

// Free cells for nbface faces and nbpoint points; else the pool that ran
// short marks its overflow (the face pool first) and false.
inline bool kq_eng3d_reservepools(int nbface, int nbpoint)
{
    if (kq_memarray_getnbfreecell(ptr_teng3d.facepool) < nbface) {
        ptr_teng3d.faceoverflow = 1;
        return false;
    }
    if (kq_memarray_getnbfreecell(ptr_teng3d.pointpool) < nbpoint) {
        ptr_teng3d.pointoverflow = 1;
        return false;
    }
    return true;
}

// ---- clipping: what the scene faces and the immediate polygons share ----

// The rule of every clip pass for the edge P -> Q, a and b their values
// along the axis, inside lo <= value <= hi: emit() keeps P, cross(plane)
// adds the crossing with one bound, in edge order.
template <typename E, typename C>
inline void kq_eng3d_clipedge(float a, float b, float lo, float hi, E &&emit, C &&cross)
{
    if (a >= lo && a <= hi) {
        emit();
        if (b < lo)
            cross(lo);
        else if (b > hi)
            cross(hi);
    } else if (a < lo && b >= lo) {
        cross(lo);
        if (b > hi)
            cross(hi);
    } else if (a > hi && b <= hi) {
        cross(hi);
        if (b < lo)
            cross(lo);
    }
}

// Some triple (p0, pk, pk+1) turns its front to the camera (y downwards).
inline bool kq_eng3d_isfrontfacing(const kq_teng3dpoint *p, int n)
{
    for (int k = 1; k + 1 < n; k++)
        if ((p[k + 1].y - p[0].y) * (p[k].x - p[0].x) - (p[k].y - p[0].y) * (p[k + 1].x - p[0].x) < 0.0f)
            return true;
    return false;
}

// Colour and the first m channels' coordinates at fraction s from P to Q.
inline void kq_eng3d_lerpvalues(kq_teng3dpoint &out, const kq_teng3dpoint &p, const kq_teng3dpoint &q, float s, int m)
{
    out.a = p.a + (q.a - p.a) * s;
    out.r = p.r + (q.r - p.r) * s;
    out.g = p.g + (q.g - p.g) * s;
    out.b = p.b + (q.b - p.b) * s;
    for (int c = 0; c < m; c++) {
        out.u[c] = p.u[c] + (q.u[c] - p.u[c]) * s;
        out.v[c] = p.v[c] + (q.v[c] - p.v[c]) * s;
    }
}

// Every value of the working vertex between P and Q, the axis landing on
// the plane exactly.
template <bool yaxis>
inline void kq_eng3d_crossplane(kq_teng3dpoint &out, const kq_teng3dpoint &p, const kq_teng3dpoint &q, float plane,
                                int m)
{
    const float s = yaxis ? (plane - p.y) / (q.y - p.y) : (plane - p.x) / (q.x - p.x);
    out.x = yaxis ? p.x + (q.x - p.x) * s : plane;
    out.y = yaxis ? plane : p.y + (q.y - p.y) * s;
    out.depth = p.depth + (q.depth - p.depth) * s;
    kq_eng3d_lerpvalues(out, p, q, s, m);
}

// The polygon against lo <= axis <= hi, into out; the output count. A
// convex polygon gains at most one vertex a plane; what a concave one
// makes past the buffer's kq_eng3d_nbbufferpoint is counted, not written.
template <bool yaxis>
inline int kq_eng3d_clipplanes(kq_teng3dpoint *out, const kq_teng3dpoint *in, int n, float lo, float hi, int m)
{
    int o = 0;
    for (int k = 0; k < n; k++) {
        const kq_teng3dpoint &p = in[k];
        const kq_teng3dpoint &q = in[k + 1 < n ? k + 1 : 0];
        kq_eng3d_clipedge(
            yaxis ? p.y : p.x, yaxis ? q.y : q.x, lo, hi,
            [&] {
                if (o < kq_eng3d_nbbufferpoint)
                    out[o] = p;
                o++;
            },
            [&](float plane) {
                if (o < kq_eng3d_nbbufferpoint)
                    kq_eng3d_crossplane<yaxis>(out[o], p, q, plane, m);
                o++;
            });
    }
    return o;
}

struct kq_teng3dbox {
    float minx, maxx, miny, maxy;
};

// Starts past the rectangle on every side, so that no vertex leaves it
// inside.
inline kq_teng3dbox kq_eng3d_boundingbox(const kq_teng3dpoint *p, int n)
{
    kq_teng3dbox box = {ptr_teng3dview.clipright + 1.0f, ptr_teng3dview.clipleft - 1.0f, ptr_teng3dview.clipbottom + 1.0f,
                        ptr_teng3dview.cliptop - 1.0f};
    for (int k = 0; k < n; k++) {
        box.minx = p[k].x < box.minx ? p[k].x : box.minx;
        box.maxx = p[k].x > box.maxx ? p[k].x : box.maxx;
        box.miny = p[k].y < box.miny ? p[k].y : box.miny;
        box.maxy = p[k].y > box.maxy ? p[k].y : box.maxy;
    }
    return box;
}

// The box against one axis of the rectangle: -1 wholly outside, 1 to be
// clipped, 0 inside.
inline int kq_eng3d_boxaxis(float lo, float hi, float low, float high)
{
    int cross = 0;
    if (lo < low) {
        if (hi < low)
            return -1;
        cross = 1;
    }
    if (hi > high) {
        if (lo > high)
            return -1;
        cross = 1;
    }
    return cross;
}

// Where the box meets the clip rectangle: false when it lies wholly
// outside; else the axes whose pass it needs.
struct kq_teng3dcross {
    bool x, y;
};
inline bool kq_eng3d_boxinside(const kq_teng3dbox &box, kq_teng3dcross *cross)
{
    const int crossx = kq_eng3d_boxaxis(box.minx, box.maxx, ptr_teng3dview.clipleft, ptr_teng3dview.clipright);
    if (crossx < 0)
        return false;
    const int crossy = kq_eng3d_boxaxis(box.miny, box.maxy, ptr_teng3dview.cliptop, ptr_teng3dview.clipbottom);
    if (crossy < 0)
        return false;
    *cross = {crossx != 0, crossy != 0};
    return true;
}

// The x pass and then the y pass where marked, from buffer into other and
// back; *result is the buffer holding the outcome. The vertex count, past
// kq_eng3d_nbbufferpoint when a pass overflowed.
inline int kq_eng3d_cliprectangle(kq_teng3dpoint *buffer, kq_teng3dpoint *other, int n, kq_teng3dcross cross, int m,
                                  kq_teng3dpoint **result)
{
    if (cross.x) {
        n = kq_eng3d_clipplanes<false>(other, buffer, n, ptr_teng3dview.clipleft, ptr_teng3dview.clipright, m);
        if (n > kq_eng3d_nbbufferpoint) {
            *result = other;
            return n;
        }
        kq_teng3dpoint *t = buffer;
        buffer = other;
        other = t;
    }
    if (cross.y) {
        n = kq_eng3d_clipplanes<true>(other, buffer, n, ptr_teng3dview.cliptop, ptr_teng3dview.clipbottom, m);
        buffer = other;
    }
    *result = buffer;
    return n;
}

// The buffer's first n vertices as linked point-pool cells, in order; the
// caller has made sure of the free cells.
inline kq_teng3dpoint *kq_eng3d_poolpoints(const kq_teng3dpoint *buffer, int n)
{
    kq_teng3dpoint *first = nullptr;
    kq_teng3dpoint **link = &first;
    for (int k = 0; k < n; k++) {
        auto *p = static_cast<kq_teng3dpoint *>(kq_memarray_alloc(ptr_teng3d.pointpool));
        *p = buffer[k];
        p->next = nullptr;
        *link = p;
        link = &p->next;
    }
    return first;
}

#endif
