#include "kq_render.h"
#include "kq_render_local.h"

#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_screen.h"
#include "kq_thread.h"

kq_trenderpolygon ptr_trenderpolygon;
kq_trenderdeltamipmap ptr_trenderdeltamipmap;

namespace {

constexpr char kq_render_scansource[] = "kq_renderscan";

constexpr uint32_t kq_render_wireframe = kq_eng3d_flagwireframe;
constexpr uint32_t kq_render_notexture = kq_eng3d_flagnotexture;
constexpr int kq_render_typewire = 1;
constexpr int kq_render_firstmapped = 12;

// The untextured twin of every mapped shader type (types 12 .. 25).
constexpr int32_t kq_render_untextured[] = {
    2, 3, 4, 5, 6, 2, 3,   // map, maptrans, mapadd, mapsub, mapmul, mapbinary, mapalpha
    7, 8, 9, 10, 11, 7, 8, // gourmap ... gourmapmul, gourmapbinary, gourmapalpha
};

// The caller's slot first; the workers' slots follow in the pool's order.
constinit kq_trenderslot kq_render_slots[kq_render_slotmax]{{{}, {}, nullptr, nullptr, 0, 1}};

// ---- the frame list ----

// A triangle of the fan, or a wire edge (type 1: v[0] to v[1] in v[1]'s
// colour, already chosen).
struct kq_trenderrecord {
    int32_t type;
    uint32_t flags; // F at polygonshader
    kq_tmaterial3d *material;
    kq_trenderpolyvertex v[3];
};

constexpr int kq_render_recordmin = 16384;
constexpr int kq_render_recordmax = 1 << 18;

kq_trenderrecord *kq_render_list;
int kq_render_nbrecord;
int kq_render_maxrecord;
bool kq_render_listfull; // the list filled within a frame: grown at the next start
bool kq_render_framed;   // between the back end's start and stop
uint32_t kq_render_currentflags;
// The polygon being received: where its records start, the list's draw
// count then, and whether a non-finite vertex dropped it.
int kq_render_polygonmark;
uint32_t kq_render_drawcount;
uint32_t kq_render_polygondraw;
bool kq_render_dropped;

// Per-slot tables, rows by absolute screen y.
int kq_render_nbslottable; // slots with tables
int kq_render_nbrow;
int kq_render_nbrun;

// The list being drawn and the slot count, for the workers.
const kq_trenderrecord *kq_render_drawlist;
int kq_render_drawnb;
int kq_render_drawnbslot;

void kq_render_freeslots()
{
    for (int k = 0; k < kq_render_slotmax; k++) {
        kq_trenderslot &s = kq_render_slots[k];
        if (s.edge != nullptr)
            kq_mem_deallocdebug(s.edge, kq_render_scansource, __LINE__);
        if (s.run != nullptr)
            kq_mem_deallocdebug(s.run, kq_render_scansource, __LINE__);
        s.edge = nullptr;
        s.run = nullptr;
    }
    kq_render_nbslottable = 0;
}

// Tables for n slots; false when one could not be had.
bool kq_render_growslots(int n)
{
    for (int k = kq_render_nbslottable; k < n; k++) {
        kq_trenderslot &s = kq_render_slots[k];
        const int64_t edgebytes = kq_mem_getcellbytes(kq_render_nbrow, sizeof(kq_trenderedgerow));
        const int64_t runbytes = kq_mem_getcellbytes(kq_render_nbrun, sizeof(kq_trenderrun));
        if (edgebytes <= 0 || runbytes <= 0 || edgebytes > INT32_MAX || runbytes > INT32_MAX)
            return false;
        s.edge = static_cast<kq_trenderedgerow *>(
            kq_mem_clearallocdebug(static_cast<int>(edgebytes), kq_render_scansource, __LINE__));
        s.run = static_cast<kq_trenderrun *>(
            kq_mem_clearallocdebug(static_cast<int>(runbytes), kq_render_scansource, __LINE__));
        if (s.edge == nullptr || s.run == nullptr) {
            if (s.edge != nullptr)
                kq_mem_deallocdebug(s.edge, kq_render_scansource, __LINE__);
            if (s.run != nullptr)
                kq_mem_deallocdebug(s.run, kq_render_scansource, __LINE__);
            s.edge = nullptr;
            s.run = nullptr;
            return false;
        }
        kq_render_nbslottable = k + 1;
    }
    return true;
}

void kq_render_freelist()
{
    if (kq_render_list != nullptr)
        kq_mem_deallocdebug(kq_render_list, kq_render_scansource, __LINE__);
    kq_render_list = nullptr;
    kq_render_nbrecord = 0;
    kq_render_maxrecord = 0;
}

void kq_render_alloclist(int n)
{
    const int64_t bytes = kq_mem_getcellbytes(n, sizeof(kq_trenderrecord));
    auto *list = bytes > 0 && bytes <= INT32_MAX
                     ? static_cast<kq_trenderrecord *>(
                           kq_mem_allocdebug(static_cast<unsigned>(bytes), kq_render_scansource, __LINE__))
                     : nullptr;
    if (list == nullptr)
        return; // the old list, if any, stays
    kq_render_freelist();
    kq_render_list = list;
    kq_render_maxrecord = n;
}

// ---- the edge walk ----

struct kq_trenderend {
    int32_t y;
    float x, w, a, r, g, b, u, v;
};

// Rows top .. bottom - 1 of one side; values step by their difference over
// the row count plus one, added row by row. Every row is stepped, but only
// the slot's own rows and the middle row (for the mip level) are stored.
int kq_render_polygonline(kq_trenderslot &s, kq_trenderend p, kq_trenderend q, int side, int32_t mid)
{
    if (q.y < p.y) {
        const kq_trenderend t = p;
        p = q;
        q = t;
    }
    const int32_t n = q.y - p.y;
    s.mip.edgecount++;
    if (n <= 0)
        return 0;
    const float d = static_cast<float>(n + 1);
    const float sx = (q.x - p.x) / d, sw = (q.w - p.w) / d, sa = (q.a - p.a) / d, sr = (q.r - p.r) / d;
    const float sg = (q.g - p.g) / d, sb = (q.b - p.b) / d, su = (q.u - p.u) / d, sv = (q.v - p.v) / d;
    float x = p.x, w = p.w, a = p.a, r = p.r, g = p.g, b = p.b, u = p.u, v = p.v;
    float *row = &s.edge[p.y].xa + side;
    int32_t own = kq_render_slotrow(&s, p.y);
    for (int32_t y = p.y; y < q.y; y++, row += 16) {
        // Past the middle row and the slot's last row of this side: the
        // rest is not stored.
        if (own >= q.y && y > mid)
            break;
        if (y == own || y == mid) {
            own = y == own ? kq_render_nextslotrow(&s, own) : own;
            row[0] = x;
            row[2] = w;
            row[4] = a;
            row[6] = r;
            row[8] = g;
            row[10] = b;
            row[12] = u;
            row[14] = v;
        }
        x += sx;
        w += sw;
        a += sa;
        r += sr;
        g += sg;
        b += sb;
        u += su;
        v += sv;
    }
    return n;
}

float kq_render_clamp(float x, float low, float high)
{
    return x < low ? low : x > high ? high : x;
}

// Clipped faces are inside already; anything else keeps to the rows and
// columns of the rectangle.
kq_trenderpolyvertex kq_render_clampvertex(kq_trenderpolyvertex v)
{
    v.x = kq_render_clamp(v.x, ptr_teng3dview.clipleft, ptr_teng3dview.clipright);
    v.y = kq_render_clamp(v.y, ptr_teng3dview.cliptop, ptr_teng3dview.clipbottom);
    return v;
}

kq_trenderend kq_render_getend(const kq_trenderpolyvertex &v)
{
    return {kq_math_floattoint(v.y), v.x, v.w, v.a, v.r, v.g, v.b, v.u, v.v};
}

// A handle the driver made is no record of ours: such a cell draws untextured.
const kq_trendertexture *kq_render_gettexture(const kq_tmaterial3d *material)
{
    return material != nullptr && (material->flags & kq_material3d_flagcardhandle) == 0
               ? static_cast<const kq_trendertexture *>(material->handle3d)
               : nullptr;
}

// The level whose size is the first at most the on-screen size of one
// texture repeat along the more compressed axis at the middle row.
int32_t kq_render_choosemiplevel(const kq_trenderslot &s, const kq_trendertexture *texture)
{
    const int32_t mid = static_cast<int32_t>(
        (static_cast<uint32_t>(s.polygon.firstrow) + static_cast<uint32_t>(s.polygon.endrow))) >> 1;
    if (mid < 0 || mid >= kq_render_nbrow || texture->levels == nullptr || texture->nblevel < 1)
        return 0;
    const kq_trenderedgerow &row = s.edge[mid];
    const float width = row.xb - row.xa;
    if (!(width >= 2.0f))
        return 0;
    const float du = row.ub / row.wb - row.ua / row.wa;
    const float dv = row.vb / row.wb - row.va / row.wa;
    const float size0 = static_cast<float>(texture->firstlevel != nullptr ? texture->firstlevel->size : 0);
    float ratiou = du == 0.0f ? size0 : width * 16777216.0f / du;
    float ratiov = dv == 0.0f ? size0 : width * 16777216.0f / dv;
    ratiou = ratiou < 0.0f ? -ratiou : ratiou;
    ratiov = ratiov < 0.0f ? -ratiov : ratiov;
    const int32_t r = kq_math_floattoint(ratiou < ratiov ? ratiou : ratiov);
    for (int32_t k = 0; k < texture->nblevel; k++) {
        const auto *level = static_cast<const kq_trendermiplevel *>(kq_xarray_getcell(texture->levels, k, 0));
        if (level != nullptr && level->size <= r)
            return k;
    }
    return texture->nblevel - 1;
}

// The row of a vertex as the walk takes it: clamped to the rectangle.
inline int32_t kq_render_vertexrow(const kq_trenderpolyvertex &v)
{
    return kq_math_floattoint(kq_render_clamp(v.y, ptr_teng3dview.cliptop, ptr_teng3dview.clipbottom));
}

void kq_render_drawtriangle(kq_trenderslot &s, const kq_trenderrecord &rec)
{
    // Every slot reads every record: one with none of its rows is left
    // before anything is copied.
    if (s.nbslot > 1) {
        const int32_t y0 = kq_render_vertexrow(rec.v[0]);
        const int32_t y1 = kq_render_vertexrow(rec.v[1]);
        const int32_t y2 = kq_render_vertexrow(rec.v[2]);
        const int32_t low = y0 < y1 ? (y0 < y2 ? y0 : y2) : (y1 < y2 ? y1 : y2);
        const int32_t high = y0 > y1 ? (y0 > y2 ? y0 : y2) : (y1 > y2 ? y1 : y2);
        if (low >= high || kq_render_slotrow(&s, low) >= high)
            return;
    }
    kq_trenderpolygon &p = s.polygon;
    int32_t type = rec.type;
    const kq_trendertexture *texture = kq_render_gettexture(rec.material);
    if (type >= kq_render_firstmapped && type <= kq_render_shadermax && texture == nullptr)
        type = kq_render_untextured[type - kq_render_firstmapped];
    p.material = rec.material;
    p.type = type;
    const kq_trenderpolyvertex v0 = kq_render_clampvertex(rec.v[0]);
    const kq_trenderpolyvertex v1 = kq_render_clampvertex(rec.v[1]);
    const kq_trenderpolyvertex v2 = kq_render_clampvertex(rec.v[2]);
    p.first = v0;
    p.previous = v1;
    p.nbvertex = 3;
    const kq_trenderend e0 = kq_render_getend(v0);
    const kq_trenderend e1 = kq_render_getend(v1);
    const kq_trenderend e2 = kq_render_getend(v2);
    p.firstrow = 2147483647;
    p.endrow = -2147483647 - 1;
    const kq_trenderend *ends[4] = {&e0, &e1, &e2, &e0};
    // The rows are the vertex rows: known before the walk, so that a slot
    // with none of them skips the triangle.
    int32_t first = e0.y, end = e0.y;
    first = e1.y < first ? e1.y : first;
    first = e2.y < first ? e2.y : first;
    end = e1.y > end ? e1.y : end;
    end = e2.y > end ? e2.y : end;
    if (first >= end || kq_render_slotrow(&s, first) >= end)
        return;
    const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(end)) >> 1;
    for (int k = 0; k < 3; k++) {
        const kq_trenderend &a = *ends[k];
        const kq_trenderend &b = *ends[k + 1];
        kq_render_polygonline(s, a, b, a.y > b.y ? 1 : 0, mid);
        p.firstrow = a.y < p.firstrow ? a.y : p.firstrow;
        p.endrow = a.y > p.endrow ? a.y : p.endrow;
    }
    s.mip.miplevel = 0;
    if (p.firstrow >= p.endrow)
        return;
    int format = -1;
    if (type >= kq_render_firstmapped && type <= kq_render_shadermax) {
        s.mip.miplevel = kq_render_choosemiplevel(s, texture);
        format = texture->format;
    }
    const kq_trenderspan span = kq_render_getspan(type, format);
    if (span != nullptr)
        span();
}

void kq_render_drawrecords(kq_trenderslot &s, const kq_trenderrecord *list, int nb)
{
    for (int i = 0; i < nb; i++) {
        const kq_trenderrecord &rec = list[i];
        if (rec.type != kq_render_typewire) {
            kq_render_drawtriangle(s, rec);
            continue;
        }
        const kq_trenderpolyvertex a = kq_render_clampvertex(rec.v[0]);
        const kq_trenderpolyvertex b = kq_render_clampvertex(rec.v[1]);
        if ((rec.flags & kq_render_wireframe) != 0) {
            kq_render_drawfastline(s, a.x - ptr_teng3dview.clipleft, a.y - ptr_teng3dview.cliptop, b.x - ptr_teng3dview.clipleft,
                                   b.y - ptr_teng3dview.cliptop, 0xffff);
        } else {
            const float scale = b.w * 65536.0f;
            kq_render_drawwire(s, a.x, a.y, a.w, b.x, b.y, b.w, kq_math_floattoint(b.r / scale),
                               kq_math_floattoint(b.g / scale), kq_math_floattoint(b.b / scale));
        }
    }
}

int kq_render_drawslot(int slot)
{
    kq_trenderslot &s = kq_render_slots[slot];
    s.index = slot;
    s.nbslot = kq_render_drawnbslot;
    kq_render_currentslot = &s;
    kq_render_drawrecords(s, kq_render_drawlist, kq_render_drawnb);
    return 0;
}

// Whether the tables still cover what a recorded polygon may reach.
bool kq_render_candraw()
{
    return kq_render_nbslottable > 0 && ptr_teng3d.screenbuffer != nullptr && kq_render_zbuffer != nullptr &&
           ptr_teng3dview.clipymin >= 0 && ptr_teng3dview.clipxmin >= 0 && ptr_teng3dview.clipymax + 1 < kq_render_nbrow &&
           ptr_teng3dview.clipxmax + 1 < kq_render_nbrun && ptr_teng3dview.clipxmax < ptr_teng3d.rowlength &&
           ptr_teng3dview.clipymax < kq_screen_getsizey();
}

void kq_render_drawall(const kq_trenderrecord *list, int nb, bool pool)
{
    if (nb <= 0 || !kq_render_candraw())
        return;
    int n = pool ? kq_thread_getnbcore() : 1;
    n = n < 1 ? 1 : n > kq_render_slotmax ? kq_render_slotmax : n;
    if (n > kq_render_nbslottable && !kq_render_growslots(n))
        n = kq_render_nbslottable;
    kq_render_drawlist = list;
    kq_render_drawnb = nb;
    kq_render_drawnbslot = n;
    if (n == 1) {
        kq_render_drawslot(0);
    } else {
        for (int k = 1; k < n; k++)
            kq_thread_create(k, kq_render_drawslot);
        kq_thread_create(0, kq_render_drawslot);
        kq_thread_releaseall();
    }
    kq_render_slots[0].index = 0;
    kq_render_slots[0].nbslot = 1;
    kq_render_currentslot = &kq_render_slots[0];
}

void kq_render_addrecord(const kq_trenderrecord &rec)
{
    if (!kq_render_framed) {
        // Outside a frame it is drawn at once, as one band.
        kq_render_drawall(&rec, 1, false);
        return;
    }
    if (kq_render_nbrecord >= kq_render_maxrecord) {
        kq_render_sync();
        kq_render_listfull = true;
        if (kq_render_maxrecord == 0) {
            kq_render_drawall(&rec, 1, false);
            return;
        }
    }
    kq_render_list[kq_render_nbrecord++] = rec;
}

bool kq_render_isfinite(float x)
{
    return x - x == 0.0f;
}

} // namespace

constinit thread_local kq_trenderslot *kq_render_currentslot = &kq_render_slots[0];

// ---- install ----

void kq_render_scaninstall()
{
    kq_render_scanuninstall();
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0)
        return;
    const int sizex = kq_screen_getsizex();
    const int sizey = kq_screen_getsizey();
    const int rows = sizey > ptr_teng3dview.clipymax + 1 ? sizey : ptr_teng3dview.clipymax + 1;
    const int columns = sizex > ptr_teng3dview.clipxmax + 1 ? sizex : ptr_teng3dview.clipxmax + 1;
    kq_render_nbrow = (rows > 0 ? rows : 0) + 1;
    kq_render_nbrun = (columns > 0 ? columns : 0) + 1;
    int n = kq_thread_getnbcore();
    n = n < 1 ? 1 : n > kq_render_slotmax ? kq_render_slotmax : n;
    kq_render_growslots(n);
    kq_render_alloclist(kq_render_recordmin);
}

void kq_render_scanuninstall()
{
    kq_render_freelist();
    kq_render_freeslots();
    kq_render_nbrow = 0;
    kq_render_nbrun = 0;
    kq_render_framed = false;
    kq_render_listfull = false;
}

void kq_render_sync()
{
    const int nb = kq_render_nbrecord;
    kq_render_nbrecord = 0;
    if (nb <= 0)
        return;
    kq_render_drawcount++;
    kq_render_drawall(kq_render_list, nb, true);
}

// ---- dispatch ----

kq_trenderspan kq_render_getspan(int type, int format)
{
    static const kq_trenderspan fixed[12] = {
        nullptr,
        nullptr,
        kq_render_flat16,
        kq_render_flattrans16,
        kq_render_flatadd16,
        kq_render_flatsub16,
        kq_render_flatmul16,
        kq_render_gour16,
        kq_render_gourtrans16,
        kq_render_gouradd16,
        kq_render_goursub16,
        kq_render_gourmul16,
    };
    // Endings 4, 8, 16, 12, 15 for the format codes 0, 1, 4, 5, 6; an
    // RGB565 texture has no alpha, so its binary and alpha types are the
    // plain and the trans ones.
    static const kq_trenderspan mapped[14][5] = {
        {kq_render_map4, kq_render_map8, kq_render_map16, kq_render_map12, kq_render_map15},
        {kq_render_maptrans4, kq_render_maptrans8, kq_render_maptrans16, kq_render_maptrans12, kq_render_maptrans15},
        {kq_render_mapadd4, kq_render_mapadd8, kq_render_mapadd16, kq_render_mapadd12, kq_render_mapadd15},
        {kq_render_mapsub4, kq_render_mapsub8, kq_render_mapsub16, kq_render_mapsub12, kq_render_mapsub15},
        {kq_render_mapmul4, kq_render_mapmul8, kq_render_mapmul16, kq_render_mapmul12, kq_render_mapmul15},
        {kq_render_mapbinary4, kq_render_mapbinary8, kq_render_map16, kq_render_mapbinary12, kq_render_mapbinary15},
        {kq_render_mapalpha4, kq_render_mapalpha8, kq_render_maptrans16, kq_render_mapalpha12, kq_render_mapalpha15},
        {kq_render_gourmap4, kq_render_gourmap8, kq_render_gourmap16, kq_render_gourmap12, kq_render_gourmap15},
        {kq_render_gourmaptrans4, kq_render_gourmaptrans8, kq_render_gourmaptrans16, kq_render_gourmaptrans12,
         kq_render_gourmaptrans15},
        {kq_render_gourmapadd4, kq_render_gourmapadd8, kq_render_gourmapadd16, kq_render_gourmapadd12,
         kq_render_gourmapadd15},
        {kq_render_gourmapsub4, kq_render_gourmapsub8, kq_render_gourmapsub16, kq_render_gourmapsub12,
         kq_render_gourmapsub15},
        {kq_render_gourmapmul4, kq_render_gourmapmul8, kq_render_gourmapmul16, kq_render_gourmapmul12,
         kq_render_gourmapmul15},
        {kq_render_gourmapbinary4, kq_render_gourmapbinary8, kq_render_gourmap16, kq_render_gourmapbinary12,
         kq_render_gourmapbinary15},
        {kq_render_gourmapalpha4, kq_render_gourmapalpha8, kq_render_gourmaptrans16, kq_render_gourmapalpha12,
         kq_render_gourmapalpha15},
    };
    if (type >= 0 && type < 12)
        return fixed[type];
    if (type < kq_render_firstmapped || type > kq_render_shadermax)
        return nullptr;
    int column;
    switch (format) {
    case kq_render_format4: column = 0; break;
    case kq_render_format8: column = 1; break;
    case kq_render_format16: column = 2; break;
    case kq_render_format12: column = 3; break;
    case kq_render_format15: column = 4; break;
    default: return nullptr;
    }
    return mapped[type - kq_render_firstmapped][column];
}

// ---- back-end entries ----

void kq_render_start()
{
    if (kq_render_listfull && kq_render_maxrecord < kq_render_recordmax) {
        kq_render_sync();
        kq_render_alloclist(kq_render_maxrecord * 2);
    }
    kq_render_listfull = false;
    kq_render_framed = true;
}

void kq_render_stop()
{
    kq_render_sync();
    kq_render_framed = false;
}

void kq_render_polygonshader(kq_tmaterial3d *material, int type, int doubleside)
{
    (void)doubleside;
    // Materials loaded in wireframe or no-texture mode have no texture
    // record, so the snapshot keeps the substitution for them.
    const uint32_t f = ptr_teng3dview.flags | ptr_tglobalrender.flags;
    if ((f & kq_render_wireframe) != 0)
        type = kq_render_typewire;
    else if ((f & kq_render_notexture) != 0 && type >= kq_render_firstmapped && type <= kq_render_shadermax)
        type = kq_render_untextured[type - kq_render_firstmapped];
    ptr_trenderpolygon.material = material;
    ptr_trenderpolygon.type = type;
    kq_render_currentflags = f;
}

void kq_render_polygonbegin(int nbvertex)
{
    (void)nbvertex;
    ptr_trenderpolygon.nbvertex = 0;
    kq_render_polygonmark = kq_render_nbrecord;
    kq_render_polygondraw = kq_render_drawcount;
    kq_render_dropped = false;
}

// The first vertex is the centre of the fan; each later one closes a
// triangle with the previous one. The triangles are recorded and drawn
// with the frame list.
void kq_render_polygonvertex(float x, float y, float w, float a, float r, float g, float b, float u, float v)
{
    kq_trenderpolygon &p = ptr_trenderpolygon;
    if (kq_render_dropped)
        return;
    if (!kq_render_isfinite(x) || !kq_render_isfinite(y) || !kq_render_isfinite(w)) {
        // Nothing of the polygon is drawn, as far as it is still in the list.
        kq_render_dropped = true;
        if (kq_render_polygondraw == kq_render_drawcount && kq_render_polygonmark <= kq_render_nbrecord)
            kq_render_nbrecord = kq_render_polygonmark;
        return;
    }
    const kq_trenderpolyvertex vertex = {x, y, w, a, r, g, b, u, v};
    const uint32_t f = kq_render_currentflags;
    if (p.nbvertex == 0) {
        p.first = vertex;
    } else if (p.type == kq_render_typewire) {
        const kq_trenderpolyvertex &from = p.nbvertex == 1 ? p.first : p.previous;
        kq_render_addrecord({kq_render_typewire, f, p.material, {from, vertex, vertex}});
        p.previous = vertex;
    } else {
        if (p.nbvertex == 1) {
            ptr_trenderdeltamipmap.edgecount = 0;
            ptr_trenderdeltamipmap.miplevel = 0;
        } else if (p.type > 1 && p.type <= kq_render_shadermax) {
            kq_render_addrecord({p.type, f, p.material, {p.first, p.previous, vertex}});
        }
        p.previous = vertex;
    }
    if (p.nbvertex < INT32_MAX)
        p.nbvertex++;
}

// A wire polygon closes with the edge from its last vertex to the first,
// in the first one's colour.
void kq_render_polygonend()
{
    const kq_trenderpolygon &p = ptr_trenderpolygon;
    if (kq_render_dropped || p.type != kq_render_typewire || p.nbvertex < 2)
        return;
    kq_render_addrecord({kq_render_typewire, kq_render_currentflags, p.material, {p.previous, p.first, p.first}});
}
