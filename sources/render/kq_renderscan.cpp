#include "kq_render.h"
#include "kq_render_local.h"

#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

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
constinit kq_trenderslot kq_render_slots[kq_render_slotmax]{{{}, {}, nullptr, nullptr, 0, 1, 0, 0, 0}};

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

// A frame list: its records, and beside each the first and the last band
// it reaches (see kq_render_reach) and, for one with a setup, that setup's
// index.
struct kq_trenderframelist {
    kq_trenderrecord *record;
    int16_t *first;
    int16_t *last;
    int32_t *setupof;
};

// The recording's state, written record by record: on lines of its own, so
// that workers drawing meanwhile read nothing there.
struct alignas(64) kq_trenderrecording {
    kq_trenderframelist list;
    kq_trenderframelist spare; // the list of the frame before, or none
    int nbrecord;
    int maxrecord;
    bool listfull; // the list filled within a frame: grown at the next start
    bool framed;   // between the back end's start and stop
    uint32_t currentflags;
    // The polygon being received: where its records start, the list's draw
    // count then, and whether a non-finite vertex dropped it.
    int polygonmark;
    uint32_t drawcount;
    uint32_t polygondraw;
    bool dropped;
};
kq_trenderrecording kq_render_rec;

// Per-slot tables, rows by absolute screen y.
int kq_render_nbslottable; // slots with tables
// The tables' sizes, set at install: the workers read them, so they keep
// off the lines the recording writes record by record.
struct alignas(64) kq_trendersize {
    int nbrow;
    int nbrun;
    int32_t nbband;
};
kq_trendersize kq_render_size;

// The records one slot draws in order, when the bands do not draw them.
const kq_trenderrecord *kq_render_drawlist;
int kq_render_drawfirst;
int kq_render_drawnb;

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
        const int64_t edgebytes = kq_mem_getcellbytes(kq_render_size.nbrow, sizeof(kq_trenderedgerow));
        const int64_t runbytes = kq_mem_getcellbytes(kq_render_size.nbrun, sizeof(kq_trenderrun));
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

// A list of n records on whole cache lines (a record is two), with their
// bands and setups after them, each array on whole lines, or none; the
// block's start is kept in front of it.
kq_trenderframelist kq_render_newlist(int n)
{
    constexpr int64_t cell = sizeof(kq_trenderrecord) + 2 * sizeof(int16_t) + sizeof(int32_t);
    const int64_t bytes = kq_mem_getcellbytes(n, cell) + 3 * 64;
    if (n <= 0 || bytes <= 3 * 64 || bytes > INT32_MAX - 64)
        return {};
    void *block = kq_mem_allocdebug(static_cast<unsigned>(bytes + 64), kq_render_scansource, __LINE__);
    if (block == nullptr)
        return {};
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + 64) & ~static_cast<uintptr_t>(63);
    std::memcpy(reinterpret_cast<void *>(at - sizeof(void *)), &block, sizeof(void *));
    auto *record = reinterpret_cast<kq_trenderrecord *>(at);
    const auto line = [](uintptr_t a) { return (a + 63) & ~static_cast<uintptr_t>(63); };
    auto *first = reinterpret_cast<int16_t *>(record + n);
    auto *last = reinterpret_cast<int16_t *>(line(reinterpret_cast<uintptr_t>(first + n)));
    auto *setupof = reinterpret_cast<int32_t *>(line(reinterpret_cast<uintptr_t>(last + n)));
    return {record, first, last, setupof};
}

void kq_render_deletelist(kq_trenderframelist &list)
{
    if (list.record != nullptr) {
        void *block;
        std::memcpy(&block, reinterpret_cast<const char *>(list.record) - sizeof(void *), sizeof(void *));
        kq_mem_deallocdebug(block, kq_render_scansource, __LINE__);
    }
    list = {};
}

void kq_render_freelist()
{
    kq_render_deletelist(kq_render_rec.list);
    kq_render_deletelist(kq_render_rec.spare);
    kq_render_rec.nbrecord = 0;
    kq_render_rec.maxrecord = 0;
}

void kq_render_alloclist(int n)
{
    const kq_trenderframelist list = kq_render_newlist(n);
    if (list.record == nullptr)
        return; // the old list, if any, stays
    kq_render_freelist();
    kq_render_rec.list = list;
    kq_render_rec.maxrecord = n;
}

// ---- the edge walk ----

// The row last: the eight values are read and written four at a time,
// and a load of what two stores wrote, or of part of one, waits until
// they have reached the cache (a sixth to a third of the walk's time with
// the row first).
struct kq_trenderend {
    float x, w, a, r, g, b, u, v;
    int32_t y;
};

// The top and the bottom end of a side.
inline void kq_render_orderside(const kq_trenderend &a, const kq_trenderend &b, kq_trenderend *top,
                                kq_trenderend *bottom)
{
    *top = b.y < a.y ? b : a;
    *bottom = b.y < a.y ? a : b;
}

struct kq_trendersidestep {
    float x, w, a, r, g, b, u, v;
};

// Values step by their difference over the row count plus one: eight
// divisions in two instructions, each lane's quotient the one the division
// by itself gives.
inline kq_trendersidestep kq_render_sidestep(const kq_trenderend &p, const kq_trenderend &q)
{
    const float d = static_cast<float>(q.y - p.y + 1);
#if defined(__SSE2__)
    static_assert(offsetof(kq_trenderend, g) == offsetof(kq_trenderend, x) + 16 &&
                  offsetof(kq_trendersidestep, g) == offsetof(kq_trendersidestep, x) + 16);
    const __m128 each = _mm_set1_ps(d);
    kq_trendersidestep step;
    _mm_storeu_ps(&step.x, _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(&q.x), _mm_loadu_ps(&p.x)), each));
    _mm_storeu_ps(&step.g, _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(&q.g), _mm_loadu_ps(&p.g)), each));
    return step;
#else
    return {(q.x - p.x) / d, (q.w - p.w) / d, (q.a - p.a) / d, (q.r - p.r) / d,
            (q.g - p.g) / d, (q.b - p.b) / d, (q.u - p.u) / d, (q.v - p.v) / d};
#endif
}

inline void kq_render_stepend(kq_trenderend &c, const kq_trendersidestep &d)
{
    c.x += d.x;
    c.w += d.w;
    c.a += d.a;
    c.r += d.r;
    c.g += d.g;
    c.b += d.b;
    c.u += d.u;
    c.v += d.v;
}

inline void kq_render_storeside(kq_trenderedgerow &row, int side, const kq_trenderend &c)
{
    static_assert(offsetof(kq_trenderedgerow, xb) == offsetof(kq_trenderedgerow, xa) + 8 * sizeof(float));
    float *f = &row.xa + 8 * side;
    f[0] = c.x;
    f[1] = c.w;
    f[2] = c.a;
    f[3] = c.r;
    f[4] = c.g;
    f[5] = c.b;
    f[6] = c.u;
    f[7] = c.v;
}

// Rows top .. bottom - 1 of one side, added row by row from the top, or
// from `from`, the values the same walk had at row from->y. Only the
// slot's own rows and the middle row (for the mip level) are stored; the
// walk stops past both.
int kq_render_polygonline(kq_trenderslot &s, const kq_trenderend &a, const kq_trenderend &b, int side, int32_t mid,
                          const kq_trenderend *from)
{
    // The ends where they are, not copied: see kq_trenderend.
    const kq_trenderend &p = b.y < a.y ? b : a;
    const kq_trenderend &q = b.y < a.y ? a : b;
    const int32_t n = q.y - p.y;
    s.mip.edgecount++;
    if (n <= 0)
        return 0;
    const kq_trendersidestep d = kq_render_sidestep(p, q);
#if defined(__SSE2__)
    const kq_trenderend &c = from != nullptr ? *from : p;
#else
    kq_trenderend c = from != nullptr ? *from : p;
#endif
    // The slot's rows and edge table kept in registers: the vector stores
    // may alias anything, and they were read again at every row.
    kq_trenderslot rows;
    rows.index = s.index;
    rows.nbslot = s.nbslot;
    rows.bandfirst = s.bandfirst;
    rows.bandend = s.bandend;
    kq_trenderedgerow *const edge = s.edge;
    int32_t own = kq_render_slotrow(&rows, c.y);
    int64_t walked = 0;
#if defined(__SSE2__)
    // The eight values four to an addition, each lane's sum the one the
    // addition by itself gives; a row's side in two stores.
    __m128 low = _mm_loadu_ps(&c.x);
    __m128 high = _mm_loadu_ps(&c.g);
    const __m128 steplow = _mm_loadu_ps(&d.x);
    const __m128 stephigh = _mm_loadu_ps(&d.g);
#endif
    for (int32_t y = c.y; y < q.y; y++) {
        if (own >= q.y && y > mid)
            break;
        if (y == own || y == mid) {
            own = y == own ? kq_render_nextslotrow(&rows, own) : own;
#if defined(__SSE2__)
            float *f = &edge[y].xa + 8 * side;
            _mm_storeu_ps(f, low);
            _mm_storeu_ps(f + 4, high);
#else
            kq_render_storeside(edge[y], side, c);
#endif
        }
#if defined(__SSE2__)
        low = _mm_add_ps(low, steplow);
        high = _mm_add_ps(high, stephigh);
#else
        kq_render_stepend(c, d);
#endif
        walked++;
    }
    s.walkedrows += walked;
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

// The end of a recorded vertex, clamped as kq_render_clampvertex clamps it,
// written four values to a store: see kq_trenderend.
void kq_render_getend(const kq_trenderpolyvertex &v, kq_trenderend *e)
{
#if defined(__SSE2__)
    static_assert(offsetof(kq_trenderpolyvertex, g) == offsetof(kq_trenderpolyvertex, x) + 20 &&
                  sizeof(kq_trenderpolyvertex) == 36 && offsetof(kq_trenderend, g) == 16);
    // x < low ? low : x > high ? high : x, lane by lane; w and a kept.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const __m128 low = _mm_setr_ps(ptr_teng3dview.clipleft, ptr_teng3dview.cliptop, -inf, -inf);
    const __m128 high = _mm_setr_ps(ptr_teng3dview.clipright, ptr_teng3dview.clipbottom, inf, inf);
    const __m128 xywa = _mm_loadu_ps(&v.x);
    const __m128 below = _mm_cmplt_ps(xywa, low);
    const __m128 clamped = _mm_or_ps(_mm_and_ps(below, low), _mm_andnot_ps(below, _mm_min_ps(high, xywa)));
    const __m128 rgbu = _mm_loadu_ps(&v.r);
    const __m128 aarr = _mm_shuffle_ps(clamped, rgbu, _MM_SHUFFLE(0, 0, 3, 3));
    _mm_storeu_ps(&e->x, _mm_shuffle_ps(clamped, aarr, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(&e->g, _mm_loadu_ps(&v.g));
    e->y = _mm_cvttss_si32(_mm_shuffle_ps(clamped, clamped, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    const kq_trenderpolyvertex c = kq_render_clampvertex(v);
    *e = {c.x, c.w, c.a, c.r, c.g, c.b, c.u, c.v, kq_math_floattoint(c.y)};
#endif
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
    if (mid < 0 || mid >= kq_render_size.nbrow || texture->levels == nullptr || texture->nblevel < 1)
        return 0;
    const kq_trenderedgerow &row = s.edge[mid];
    const float width = row.xb - row.xa;
    if (!(width >= 2.0f))
        return 0;
    const float size0 = static_cast<float>(texture->firstlevel != nullptr ? texture->firstlevel->size : 0);
#if defined(__SSE2__)
    // The divisions four and two to an instruction, each lane's quotient
    // the one the division by itself gives.
    alignas(16) float q[4];
    _mm_store_ps(q, _mm_div_ps(_mm_setr_ps(row.ub, row.ua, row.vb, row.va), _mm_setr_ps(row.wb, row.wa, row.wb, row.wa)));
    const float du = q[0] - q[1];
    const float dv = q[2] - q[3];
    const float span = width * 16777216.0f;
    _mm_store_ps(q, _mm_div_ps(_mm_set1_ps(span), _mm_setr_ps(du, dv, 1.0f, 1.0f)));
    float ratiou = du == 0.0f ? size0 : q[0];
    float ratiov = dv == 0.0f ? size0 : q[1];
#else
    const float du = row.ub / row.wb - row.ua / row.wa;
    const float dv = row.vb / row.wb - row.va / row.wa;
    float ratiou = du == 0.0f ? size0 : width * 16777216.0f / du;
    float ratiov = dv == 0.0f ? size0 : width * 16777216.0f / dv;
#endif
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

// ---- the bands ----

// The rows of a band of the frame's draw. Bands of 16 rows drew half the
// faces of a frame of small ones twice, and each draw costs a face's setup
// again; 15 bands of 480 rows still share out among the workers.
// (kq_render_bandrows is the interleave of slots drawing without a band.)
constexpr int32_t kq_render_scanrows = 32;
// Band numbers are kept in 16 bits.
constexpr int32_t kq_render_bandmax = 32767;

// A record's reach, the bands it may draw in, first .. last; a first
// above the last reaches none.
constexpr int32_t kq_render_noreach = 1;

// A record over this many bands or more has a setup made once a frame, and
// every band after its first goes on from there. Over two bands the second
// band's walk from the top costs less than a setup.
constexpr int32_t kq_render_setupbands = 3;

inline bool kq_render_hassetup(int32_t first, int32_t last)
{
    return last - first >= kq_render_setupbands - 1;
}

// Where a set-up record's walk stands at a band's first row: a face's
// three sides as the walk from their top end reaches it, or a line's step.
union kq_trenderedgestate {
    kq_trenderend side[3];
    kq_trenderlinestep line;
};

// A record over the bands firstband .. lastband, with the states of the
// bands after the first.
struct kq_trendersetup {
    int32_t record;
    int32_t firstband;
    int32_t lastband;
    int32_t state; // the state of band firstband + 1
};

// What the slot that makes a setup leaves: apart from the setups, which the
// recording writes, so that it never writes over lines a slot wrote last.
// made is the frame's stamp times 4 plus kq_render_setup*; a stamp of an
// earlier frame is none.
struct kq_trendermark {
    uint64_t made;
    int32_t miplevel;
};

constexpr uint64_t kq_render_setupmaking = 1;
constexpr uint64_t kq_render_setupmade = 2;

template <typename T> struct kq_trendergrowing {
    T *cell;
    int32_t nb;
    int32_t max;
};

void kq_render_waitdraw();

// Room for n more cells; false when it could not be had (the cells stay).
// The workers may be reading them: the cells move only once they are done.
// clear: new cells read 0.
template <typename T> bool kq_render_reserve(kq_trendergrowing<T> &a, int32_t n, bool clear = false)
{
    if (n <= a.max - a.nb)
        return true;
    kq_render_waitdraw();
    int64_t max = a.max < 256 ? 256 : a.max;
    while (max < static_cast<int64_t>(a.nb) + n)
        max *= 2;
    const int64_t bytes = kq_mem_getcellbytes(max, sizeof(T));
    if (bytes <= 0 || bytes > INT32_MAX)
        return false;
    auto *cell = static_cast<T *>(
        clear ? kq_mem_clearallocdebug(static_cast<int>(bytes), kq_render_scansource, __LINE__)
              : kq_mem_allocdebug(static_cast<unsigned>(bytes), kq_render_scansource, __LINE__));
    if (cell == nullptr)
        return false;
    if (a.cell != nullptr) {
        std::memcpy(cell, a.cell, sizeof(T) * static_cast<size_t>(a.nb));
        kq_mem_deallocdebug(a.cell, kq_render_scansource, __LINE__);
    }
    a.cell = cell;
    a.max = static_cast<int32_t>(max);
    return true;
}

template <typename T> void kq_render_release(kq_trendergrowing<T> &a)
{
    if (a.cell != nullptr)
        kq_mem_deallocdebug(a.cell, kq_render_scansource, __LINE__);
    a = {};
}

// A band as the slots share it. The records handed out are the frame
// list's first kq_render_published; a slot holds one band at a time, draws
// those of them that reach it and that it has not looked at yet, in frame
// order, and lets it go.
struct alignas(64) kq_trenderbandstate {
    std::atomic<int32_t> drawn;  // records looked at, moved by the holder
    std::atomic<int32_t> held;   // 1 while a slot draws the band
    std::atomic<uint32_t> clear; // kq_render_clear*: made by the band's first draw
    std::atomic<int32_t> owner;  // the slot that draws it while it has records left
};
kq_trenderbandstate *kq_render_bandstate; // kq_render_size.nbband, aligned
void *kq_render_bandstateblock;

// What the workers read of the lists: moved only while no worker runs, so
// written then, and on lines of their own.
struct alignas(64) kq_trenderdraw {
    kq_trenderframelist list;
    const kq_trendersetup *setups;
    kq_trendermark *marks;
    kq_trenderedgestate *states;
    uint64_t stamp;
    int nbslot;
};
kq_trenderdraw kq_render_draw;

// Records recorded since the last hand-out before the next one. A hand-out
// is one count the workers read, so batches are small: a worker waits less
// for the recording's first ones.
constexpr int32_t kq_render_batchmin = 256;

// The lists' state, written record by record, on lines of its own too.
struct alignas(64) kq_trenderlisting {
    kq_trendergrowing<kq_trendersetup> setups;
    kq_trendergrowing<kq_trendersetup> sparesetups; // the frame before's
    kq_trendergrowing<kq_trendermark> marks; // as many cells as setups
    kq_trendergrowing<kq_trenderedgestate> states;
    uint64_t stamp; // moved on as the bands are cleared
    int32_t launched; // the frame list's records handed out
    int nbactive;     // workers started since the last finish
    int64_t nbhandout;
    int64_t nbtakenup; // hand-outs a waiting worker took up by its flag
    bool binning;   // the frame's records keep the bands they reach
    bool binfailed; // a list could not grow: the records are drawn by one slot
    float bintop;   // the rectangle's rows the reaches were worked out with
    float binbottom;
};
kq_trenderlisting kq_render_listing;

// The workers' flags, each on a line of its own.
struct alignas(64) kq_trendercounter {
    std::atomic<int32_t> value;
};
kq_trendercounter kq_render_published;                   // records handed out
kq_trendercounter kq_render_closing;                     // nothing more is handed out
kq_trendercounter kq_render_slotbusy[kq_render_slotmax]; // kq_render_slot*: what the slot's worker does

// A worker's slot: out of the draw (parked, or about to be), drawing, or
// done and waiting a while for the next hand-out. A parked worker takes a
// wake-up of some tens of microseconds at the next frame's first hand-out,
// about a band's worth of work for each; one still waiting is handed it by
// its flag alone.
constexpr int32_t kq_render_slotout = 0;
constexpr int32_t kq_render_slotdrawing = 1;
constexpr int32_t kq_render_slotwaiting = 2;
// Pauses a done worker waits before it parks, about a hundred microseconds:
// frames drawn back to back take it up, while the pool's other work, which
// waits for the worker to park, waits no longer than that.
constexpr int kq_render_waitrounds = 4096;

// ---- the clears the bands make ----

constexpr uint32_t kq_render_cleardepth = 1;
constexpr uint32_t kq_render_clearpixels = 2;

// What the bands' clears fill, set while no worker runs: the depth rows'
// length when the reset was asked, and the screen's fill.
struct alignas(64) kq_trenderclears {
    int32_t depthrow;
    kq_trenderscreenfill screen;
    uint32_t pending; // some band may still have these
};
kq_trenderclears kq_render_clears;

// Band b's part of what `what` asks: its rows of the depth (the last band
// to the buffer's end) and of the screen's fill.
void kq_render_clearband(int32_t b, uint32_t what)
{
    const int32_t first = b * kq_render_scanrows;
    const bool last = b == kq_render_size.nbband - 1;
    if ((what & kq_render_cleardepth) != 0) {
        const int64_t row = kq_render_clears.depthrow;
        kq_render_zbufferfill(first * row, last ? kq_render_zbuffercount() : (first + kq_render_scanrows) * row);
    }
    if ((what & kq_render_clearpixels) != 0)
        kq_render_fillscreenrows(kq_render_clears.screen, first, last ? INT32_MAX : first + kq_render_scanrows - 1);
}

// Whether the bands may take a clear: they exist, no worker runs and
// nothing waits to be drawn, so every later draw of a band comes after it.
bool kq_render_canclearbands()
{
    return kq_render_bandstate != nullptr && kq_render_size.nbband > 0 && kq_render_rec.nbrecord == 0 &&
           kq_render_listing.nbactive == 0;
}

// The clears `what` left to bands, made now; no worker runs.
void kq_render_resolve(uint32_t what)
{
    if ((kq_render_clears.pending & what) == 0)
        return;
    for (int32_t b = 0; b < kq_render_size.nbband; b++) {
        const uint32_t left = kq_render_bandstate[b].clear.load(std::memory_order_relaxed);
        if ((left & what) != 0)
            kq_render_clearband(b, left & what);
        kq_render_bandstate[b].clear.store(left & ~what, std::memory_order_relaxed);
    }
    kq_render_clears.pending &= ~what;
}

// Bands first .. last take `what`.
void kq_render_leaveclear(uint32_t what, int32_t first, int32_t last)
{
    for (int32_t b = first; b <= last; b++)
        kq_render_bandstate[b].clear.fetch_or(what, std::memory_order_relaxed);
    kq_render_clears.pending |= what;
}

// Records of a band fetched ahead of the one drawn, each two lines and
// its setup's: 16 ahead, more lines than a core keeps in flight, a record's
// first read still waited for memory in a quarter of a band's draw loop;
// 6 ahead, in a tenth.
constexpr int32_t kq_render_fetchahead = 6;
// Records a slot draws of a band before it lets the band go and looks
// again: at the frame's end a band's whole backlog held by one slot kept
// the others waiting for it. At most kq_render_scanmax records are looked
// at for them.
constexpr int32_t kq_render_takemax = 256;
constexpr int32_t kq_render_scanmax = 8192;
// Once the frame is closed, pieces of this many: a slot done with its
// bands waited for the others' last pieces of kq_render_takemax records,
// a tenth of a frame of small faces.
constexpr int32_t kq_render_closepiece = 32;
// Rounds a worker looks for bands to draw before it parks (the caller
// starts it again with the next batch): past the pauses, each yields its
// core, so a worker waits some hundreds of microseconds. Parked after 256
// pauses, the workers of a frame of small faces drawn faster than they
// are recorded were woken at most hand-outs, and the caller's wake-ups
// took a tenth of its time.
constexpr int kq_render_idlerounds = 2048;
// Rounds the caller waits, at the frame's end, for a worker to finish
// before it blocks: a worker's last band may take a few hundred
// microseconds more than the caller's, and a blocked caller is woken a
// hundred or more after the worker parks.
constexpr int kq_render_finishrounds = 1 << 16;

void kq_render_clearbins()
{
    kq_render_waitdraw();
    for (int32_t b = 0; b < kq_render_size.nbband; b++)
        kq_render_bandstate[b].drawn.store(0, std::memory_order_relaxed);
    kq_render_published.value.store(0, std::memory_order_relaxed);
    kq_render_listing.launched = 0;
    kq_render_listing.stamp++;
    kq_render_listing.setups.nb = 0;
    kq_render_listing.marks.nb = 0;
    kq_render_listing.states.nb = 0;
    kq_render_listing.binfailed = false;
    kq_render_listing.bintop = ptr_teng3dview.cliptop;
    kq_render_listing.binbottom = ptr_teng3dview.clipbottom;
}

void kq_render_freebins()
{
    if (kq_render_bandstateblock != nullptr)
        kq_mem_deallocdebug(kq_render_bandstateblock, kq_render_scansource, __LINE__);
    kq_render_bandstate = nullptr;
    kq_render_bandstateblock = nullptr;
    kq_render_size.nbband = 0;
    kq_render_release(kq_render_listing.setups);
    kq_render_release(kq_render_listing.sparesetups);
    kq_render_release(kq_render_listing.marks);
    kq_render_release(kq_render_listing.states);
    kq_render_listing.binning = false;
    kq_render_clears.pending = 0;
}

// The bands record index reaches, kept beside it, and its setup when it
// has one. A wire edge reaches the bands of the rows its ends are on, one
// row more each way. The rows are the walk's: the highest and the lowest
// vertex clamped to the rectangle.
void kq_render_reachrows(int32_t type, float y0, float y1, float y2, int32_t index)
{
    y2 = type == kq_render_typewire ? y1 : y2;
    const float ylow = y0 < y1 ? (y0 < y2 ? y0 : y2) : (y1 < y2 ? y1 : y2);
    const float yhigh = y0 > y1 ? (y0 > y2 ? y0 : y2) : (y1 > y2 ? y1 : y2);
    int32_t low = kq_math_floattoint(kq_render_clamp(ylow, ptr_teng3dview.cliptop, ptr_teng3dview.clipbottom));
    int32_t high = kq_math_floattoint(kq_render_clamp(yhigh, ptr_teng3dview.cliptop, ptr_teng3dview.clipbottom));
    if (type == kq_render_typewire) {
        low = low - 1 < 0 ? 0 : low - 1;
        high += 2; // the rows low .. high - 1
    }
    int32_t first = kq_render_noreach, last = 0;
    if (low < high && low >= 0) {
        first = static_cast<int32_t>(static_cast<uint32_t>(low) / kq_render_scanrows);
        last = static_cast<int32_t>(static_cast<uint32_t>(high - 1) / kq_render_scanrows);
        last = last < kq_render_size.nbband ? last : kq_render_size.nbband - 1;
        if (first > last) {
            first = kq_render_noreach;
            last = 0;
        }
    }
    if (kq_render_hassetup(first, last) && !kq_render_listing.binfailed) {
        if (!kq_render_reserve(kq_render_listing.setups, 1) || !kq_render_reserve(kq_render_listing.marks, 1, true) ||
            !kq_render_reserve(kq_render_listing.states, last - first)) {
            kq_render_listing.binfailed = true;
        } else {
            const int32_t setup = kq_render_listing.setups.nb++;
            kq_render_listing.marks.nb = kq_render_listing.setups.nb;
            kq_render_listing.setups.cell[setup] = {index, first, last, kq_render_listing.states.nb};
            kq_render_listing.states.nb += last - first;
            kq_render_rec.list.setupof[index] = setup;
        }
    }
    kq_render_rec.list.first[index] = static_cast<int16_t>(first);
    kq_render_rec.list.last[index] = static_cast<int16_t>(last);
}

inline void kq_render_reach(const kq_trenderrecord &rec, int32_t index)
{
    kq_render_reachrows(rec.type, rec.v[0].y, rec.v[1].y, rec.v[2].y, index);
}

// The records from mark on are gone: a dropped polygon. Their reaches are
// written again with the records that take their place.
void kq_render_unreach(int32_t mark)
{
    kq_trendergrowing<kq_trendersetup> &setups = kq_render_listing.setups;
    while (setups.nb > 0 && setups.cell[setups.nb - 1].record >= mark)
        setups.nb--;
    kq_render_listing.marks.nb = setups.nb;
    const kq_trendersetup *last = setups.nb > 0 ? &setups.cell[setups.nb - 1] : nullptr;
    kq_render_listing.states.nb = last != nullptr ? last->state + last->lastband - last->firstband : 0;
}

// The records from .. to - 1 that reach band b, at most max of them (up to
// kq_render_takemax), into found, in order; returns their count and sets *next to the
// first record not looked at. Only records below to are read: the ones
// past it may still be being written.
int32_t kq_render_findreach(const kq_trenderframelist &list, int32_t b, int32_t from, int32_t to, int32_t max,
                            int32_t *found, int32_t *next)
{
    int32_t n = 0;
    int32_t i = from;
#if defined(__SSE2__)
    // Eight records at a time, from the block that holds from on: the ones
    // before from are handed out already, and left out of the bits.
    const __m128i band = _mm_set1_epi16(static_cast<int16_t>(b));
    for (int32_t block = from & ~7; block + 8 <= to; block += 8) {
        const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i *>(list.first + block));
        const __m128i last = _mm_load_si128(reinterpret_cast<const __m128i *>(list.last + block));
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(first, band), _mm_cmpgt_epi16(band, last));
        uint32_t bits = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(outside, outside))) & 0xffu;
        bits &= block < from ? ~0u << (from - block) : ~0u;
        i = block + 8;
        while (bits != 0) {
            const int32_t k = block + std::countr_zero(bits);
            if (n == max) {
                *next = k;
                return n;
            }
            found[n++] = k;
            bits &= bits - 1;
        }
    }
#endif
    for (; i < to; i++) {
        if (list.first[i] > b || list.last[i] < b)
            continue;
        if (n == max) {
            *next = i;
            return n;
        }
        found[n++] = i;
    }
    *next = to;
    return n;
}

// ---- the triangles ----

// A triangle as each of its bands draws it: the type with its texture, the
// ends in the rectangle (the first again last), its rows first .. end - 1
// and the middle row.
struct kq_trendertriangle {
    int32_t type;
    const kq_trendertexture *texture;
    kq_trenderpolyvertex v0, v1;
    kq_trenderend e[4];
    int32_t first, end, mid;
};

inline bool kq_render_ismapped(int32_t type)
{
    return type >= kq_render_firstmapped && type <= kq_render_shadermax;
}

// False when the triangle has no row.
bool kq_render_preparetriangle(const kq_trenderrecord &rec, kq_trendertriangle *t)
{
    t->type = rec.type;
    t->texture = kq_render_gettexture(rec.material);
    if (kq_render_ismapped(t->type) && t->texture == nullptr)
        t->type = kq_render_untextured[t->type - kq_render_firstmapped];
    t->v0 = kq_render_clampvertex(rec.v[0]);
    t->v1 = kq_render_clampvertex(rec.v[1]);
    kq_render_getend(rec.v[0], &t->e[0]);
    kq_render_getend(rec.v[1], &t->e[1]);
    kq_render_getend(rec.v[2], &t->e[2]);
    kq_render_getend(rec.v[0], &t->e[3]);
    int32_t first = t->e[0].y, end = t->e[0].y;
    for (int k = 1; k < 3; k++) {
        first = t->e[k].y < first ? t->e[k].y : first;
        end = t->e[k].y > end ? t->e[k].y : end;
    }
    t->first = first;
    t->end = end;
    t->mid = static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(end)) >> 1;
    return first < end;
}

void kq_render_settriangle(kq_trenderslot &s, const kq_trenderrecord &rec, const kq_trendertriangle &t)
{
    kq_trenderpolygon &p = s.polygon;
    p.material = rec.material;
    p.type = t.type;
    p.first = t.v0;
    p.previous = t.v1;
    p.nbvertex = 3;
    p.firstrow = t.first;
    p.endrow = t.end;
}

inline int kq_render_side(const kq_trendertriangle &t, int k)
{
    return t.e[k].y > t.e[k + 1].y ? 1 : 0;
}

int32_t kq_render_trianglemip(const kq_trenderslot &s, const kq_trendertriangle &t)
{
    return kq_render_ismapped(t.type) ? kq_render_choosemiplevel(s, t.texture) : 0;
}

// The setup of a triangle over several bands: each side walked once from
// its top end, down to the middle row and the last band's first row,
// keeping the middle row for the mip level and the values at each later
// band's first row.
void kq_render_setuptriangle(kq_trenderslot &s, const kq_trendersetup &u, kq_trendermark &m)
{
    const kq_trenderrecord &rec = kq_render_draw.list.record[u.record];
    kq_trendertriangle t;
    m.miplevel = 0;
    if (!kq_render_preparetriangle(rec, &t))
        return;
    kq_render_settriangle(s, rec, t);
    kq_trenderedgestate *states = kq_render_draw.states + u.state - u.firstband - 1;
    const int32_t laststart = u.lastband * kq_render_scanrows;
    for (int k = 0; k < 3; k++) {
        kq_trenderend c, q;
        kq_render_orderside(t.e[k], t.e[k + 1], &c, &q);
        if (q.y <= c.y)
            continue;
        const kq_trendersidestep d = kq_render_sidestep(c, q);
        const int side = kq_render_side(t, k);
        for (int32_t y = c.y; y < q.y; y++) {
            if (y > t.mid && y > laststart)
                break;
            if (y == t.mid)
                kq_render_storeside(s.edge[y], side, c);
            const int32_t band = y / kq_render_scanrows;
            if (y % kq_render_scanrows == 0 && band > u.firstband && band <= u.lastband) {
                states[band].side[k] = c;
                states[band].side[k].y = y;
            }
            kq_render_stepend(c, d);
            s.walkedrows++;
        }
    }
    m.miplevel = kq_render_trianglemip(s, t);
}

// The triangle on the slot's rows: in a band after the first of a set-up
// triangle, each side crossing the band's first row goes on from its state.
void kq_render_drawtriangle(kq_trenderslot &s, const kq_trenderrecord &rec, const kq_trendermark *setup,
                            const kq_trenderedgestate *state)
{
    kq_trendertriangle t;
    if (!kq_render_preparetriangle(rec, &t) || kq_render_slotrow(&s, t.first) >= t.end)
        return;
    kq_render_settriangle(s, rec, t);
    for (int k = 0; k < 3; k++) {
        const kq_trenderend &a = t.e[k];
        const kq_trenderend &b = t.e[k + 1];
        const int32_t top = a.y < b.y ? a.y : b.y;
        const int32_t bottom = a.y < b.y ? b.y : a.y;
        const bool resume = state != nullptr && top < s.bandfirst && s.bandfirst < bottom;
        kq_render_polygonline(s, a, b, kq_render_side(t, k), setup != nullptr ? -1 : t.mid,
                              resume ? &state->side[k] : nullptr);
    }
    s.mip.miplevel = setup != nullptr ? setup->miplevel : kq_render_trianglemip(s, t);
    const kq_trenderspan span = kq_render_getspan(t.type, kq_render_ismapped(t.type) ? t.texture->format : -1);
    if (span != nullptr)
        span();
}

// A wire edge's walk; false when it draws nothing.
bool kq_render_recordwalk(const kq_trenderrecord &rec, kq_trenderlinewalk *w)
{
    const kq_trenderpolyvertex a = kq_render_clampvertex(rec.v[0]);
    const kq_trenderpolyvertex b = kq_render_clampvertex(rec.v[1]);
    if ((rec.flags & kq_render_wireframe) != 0)
        return kq_render_fastlinewalk(a.x - ptr_teng3dview.clipleft, a.y - ptr_teng3dview.cliptop,
                                      b.x - ptr_teng3dview.clipleft, b.y - ptr_teng3dview.cliptop, 0xffff, w);
    const float scale = b.w * 65536.0f;
    return kq_render_wirewalk(a.x, a.y, a.w, b.x, b.y, b.w, kq_math_floattoint(b.r / scale),
                              kq_math_floattoint(b.g / scale), kq_math_floattoint(b.b / scale), w);
}

// The setup of a wire edge over several bands: its walk once, down to the
// last band's first row, keeping the step at each later band's first row.
void kq_render_setupline(kq_trenderslot &s, const kq_trendersetup &u)
{
    const kq_trenderrecord &rec = kq_render_draw.list.record[u.record];
    kq_trenderedgestate *states = kq_render_draw.states + u.state;
    kq_trenderlinewalk w;
    if (!kq_render_recordwalk(rec, &w)) {
        for (int32_t b = u.firstband + 1; b <= u.lastband; b++)
            states[b - u.firstband - 1].line = {-1, 0.0f, 0.0f, 0.0f};
        return;
    }
    kq_trenderlinestep c = {0, w.x, w.y, w.z};
    for (int32_t b = u.firstband + 1; b <= u.lastband; b++) {
        c = kq_render_linestepto(w, c, b * kq_render_scanrows, &s.walkedrows);
        states[b - u.firstband - 1].line = c;
    }
}

void kq_render_drawrecord(kq_trenderslot &s, const kq_trenderrecord &rec, const kq_trendermark *setup,
                          const kq_trenderedgestate *state)
{
    if (rec.type != kq_render_typewire) {
        kq_render_drawtriangle(s, rec, setup, state);
        return;
    }
    kq_trenderlinewalk w;
    if (kq_render_recordwalk(rec, &w))
        kq_render_drawlinewalk(s, w, state != nullptr ? &state->line : nullptr);
}

// A plain __builtin_prefetch here was dropped whole: the compiler took a
// function doing nothing else for one without effects and removed its calls.
inline void kq_render_prefetchline(const char *c)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*c));
#else
    __builtin_prefetch(c);
#endif
}

template <typename T> inline void kq_render_prefetch(const T *p)
{
    const auto *c = reinterpret_cast<const char *>(p);
    kq_render_prefetchline(c);
    if constexpr (sizeof(T) > 64)
        kq_render_prefetchline(c + 64);
    kq_render_prefetchline(c + sizeof(T) - 1);
}

int kq_render_drawslot(int slot)
{
    kq_trenderslot &s = kq_render_slots[slot];
    s.index = slot;
    s.nbslot = 1;
    s.bandend = 0;
    kq_render_currentslot = &s;
    // The records ahead fetched while one is drawn: the spans' depth and
    // screen lines push them out of the caches, and half the time of a
    // face's setup outside its walk went to waiting for its record.
    for (int i = kq_render_drawfirst; i < kq_render_drawfirst + kq_render_fetchahead && i < kq_render_drawnb; i++)
        kq_render_prefetch(&kq_render_drawlist[i]);
    for (int i = kq_render_drawfirst; i < kq_render_drawnb; i++) {
        if (i + kq_render_fetchahead < kq_render_drawnb)
            kq_render_prefetch(&kq_render_drawlist[i + kq_render_fetchahead]);
        kq_render_drawrecord(s, kq_render_drawlist[i], nullptr, nullptr);
    }
    return 0;
}

inline void kq_render_pause(int round)
{
#if defined(__x86_64__) || defined(__i386__)
    if (round < 256) {
        __builtin_ia32_pause();
        return;
    }
#endif
    (void)round;
    kq_thread_switch();
}

inline void kq_render_pauseonly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Set while the caller hands a slot to the pool: a slot whose thread could
// not be started runs there at once, and waits for nothing when done.
constinit thread_local bool kq_render_oncaller = false;

// A set-up record's setup, and its state in band b when b is not its first.
struct kq_trenderentry {
    const kq_trendersetup *setup;
    kq_trendermark *mark;
    const kq_trenderedgestate *state;
};

inline kq_trenderentry kq_render_entry(const kq_trenderdraw &draw, int32_t record, int32_t b)
{
    const int32_t first = draw.list.first[record];
    if (!kq_render_hassetup(first, draw.list.last[record]))
        return {nullptr, nullptr, nullptr};
    const int32_t setup = draw.list.setupof[record];
    const kq_trendersetup &u = draw.setups[setup];
    return {&u, &draw.marks[setup], b > first ? &draw.states[u.state + b - first - 1] : nullptr};
}

void kq_render_fetch(const kq_trenderdraw &draw, int32_t record, int32_t b)
{
    kq_render_prefetch(&draw.list.record[record]);
    const kq_trenderentry e = kq_render_entry(draw, record, b);
    if (e.setup != nullptr) {
        kq_render_prefetch(e.mark);
        if (e.state != nullptr)
            kq_render_prefetch(e.state);
    }
}

// The setup of a band's record, made by the first slot that reaches it;
// another slot making it is never waiting for anything.
void kq_render_makesetup(kq_trenderslot &s, const kq_trendersetup &u, kq_trendermark &m)
{
    std::atomic_ref<uint64_t> made(m.made);
    const uint64_t making = kq_render_draw.stamp * 4 + kq_render_setupmaking;
    const uint64_t done = kq_render_draw.stamp * 4 + kq_render_setupmade;
    uint64_t was = made.load(std::memory_order_acquire);
    if (was == done)
        return;
    if (was != making && made.compare_exchange_strong(was, making, std::memory_order_acquire)) {
        if (kq_render_draw.list.record[u.record].type == kq_render_typewire)
            kq_render_setupline(s, u);
        else
            kq_render_setuptriangle(s, u, m);
        made.store(done, std::memory_order_release);
        return;
    }
    for (int round = 0; made.load(std::memory_order_acquire) != done; round++)
        kq_render_pause(round);
}

// Band b's records handed out that it has not looked at yet, at most max,
// when no other slot holds it; false when there was nothing to take.
bool kq_render_drawband(kq_trenderslot &s, int32_t b, int32_t max)
{
    kq_trenderbandstate &band = kq_render_bandstate[b];
    if (band.held.load(std::memory_order_relaxed) != 0 ||
        (band.drawn.load(std::memory_order_relaxed) >= kq_render_published.value.load(std::memory_order_relaxed) &&
         band.clear.load(std::memory_order_relaxed) == 0))
        return false;
    int32_t free = 0;
    if (!band.held.compare_exchange_strong(free, 1, std::memory_order_acquire))
        return false;
    // The band's clear, on the core that goes on to draw it.
    const uint32_t clear = band.clear.load(std::memory_order_relaxed);
    if (clear != 0) {
        kq_render_clearband(b, clear);
        band.clear.store(0, std::memory_order_relaxed);
    }
    const int32_t from = band.drawn.load(std::memory_order_relaxed);
    const int32_t published = kq_render_published.value.load(std::memory_order_acquire);
    if (from < published) {
        const kq_trenderdraw &draw = kq_render_draw;
        int32_t found[kq_render_takemax];
        int32_t next = from;
        const int32_t to = published - from > kq_render_scanmax ? from + kq_render_scanmax : published;
        const int32_t nb = kq_render_findreach(draw.list, b, from, to, max, found, &next);
        s.bandfirst = b * kq_render_scanrows;
        s.bandend = s.bandfirst + kq_render_scanrows;
        for (int32_t k = 0; k < nb && k < kq_render_fetchahead; k++)
            kq_render_fetch(draw, found[k], b);
        for (int32_t k = 0; k < nb; k++) {
            // A band's records lie apart in the list: the later ones are
            // fetched while this one is drawn.
            if (k + kq_render_fetchahead < nb)
                kq_render_fetch(draw, found[k + kq_render_fetchahead], b);
            const kq_trenderentry e = kq_render_entry(draw, found[k], b);
            if (e.setup != nullptr)
                kq_render_makesetup(s, *e.setup, *e.mark);
            kq_render_drawrecord(s, draw.list.record[found[k]], e.mark, e.state);
        }
        band.drawn.store(next, std::memory_order_relaxed);
    }
    band.held.store(0, std::memory_order_release);
    return true;
}

// The band not held with the most records handed out and not looked at,
// of the given owner or of any (-1); -1 when there is none.
int32_t kq_render_mostleft(int32_t owner = -1)
{
    int32_t most = -1, left = 0;
    const int32_t published = kq_render_published.value.load(std::memory_order_relaxed);
    for (int32_t b = 0; b < kq_render_size.nbband; b++) {
        const kq_trenderbandstate &band = kq_render_bandstate[b];
        const int32_t n = published - band.drawn.load(std::memory_order_relaxed);
        if (n > left && band.held.load(std::memory_order_relaxed) == 0 &&
            (owner < 0 || band.owner.load(std::memory_order_relaxed) == owner)) {
            most = b;
            left = n;
        }
    }
    return most;
}

// A slot of the frame's draw. Each band has an owner, at first one of the
// workers, each a run of bands; the caller, recording meanwhile, owns none.
// A slot draws the bands it owns, and one with nothing of its own left
// takes the band with the most left and owns it from then on: a band's
// depth and screen lines then stay in one core's caches, where bands drawn
// a piece at a time by whichever slot came moved them from core to core
// (most of a frame's pieces did, and the workers drew a frame's faces in
// half as long again). It goes on until the frame is closed and nothing is left to
// take, or, before that, until it has found nothing for a while.
void kq_render_drawloop(int slot)
{
    kq_trenderslot &s = kq_render_slots[slot];
    s.index = 0;
    s.nbslot = 1;
    s.bandend = 0;
    kq_render_currentslot = &s;
    const int32_t nbband = kq_render_size.nbband;
    int32_t b = 0;
    for (int idle = 0; idle < kq_render_idlerounds;) {
        const bool closing = kq_render_closing.value.load(std::memory_order_acquire) != 0;
        bool took = false;
        const int32_t piece = closing ? kq_render_closepiece : kq_render_takemax;
        // Once the frame is closed each piece is of the slot's own band with
        // the most left: drawn to its end first, a slot's last band was
        // often its fullest, drawn alone while the others waited.
        if (closing) {
            const int32_t own = kq_render_mostleft(slot);
            took = own >= 0 && kq_render_drawband(s, own, piece);
            b = own >= 0 ? own : b;
        }
        for (int32_t k = 0; k < nbband && !took; k++) {
            took = kq_render_bandstate[b].owner.load(std::memory_order_relaxed) == slot &&
                   kq_render_drawband(s, b, piece);
            b = took ? b : b + 1 < nbband ? b + 1 : 0;
        }
        if (!took) {
            const int32_t most = kq_render_mostleft();
            if (most >= 0) {
                kq_render_bandstate[most].owner.store(slot, std::memory_order_relaxed);
                b = most;
                if (!kq_render_drawband(s, most, piece))
                    continue;
                took = true;
            }
        }
        if (took) {
            idle = 0;
            continue;
        }
        if (closing)
            break;
        kq_render_pause(idle++);
    }
    s.bandfirst = 0;
    s.bandend = 0;
    // A slot whose thread could not be started ran on the caller's.
    kq_render_currentslot = &kq_render_slots[0];
}

// The draw of a slot; a worker's, once done, waits a while for the next
// hand-out before it parks.
int kq_render_drawbands(int slot)
{
    for (;;) {
        kq_render_drawloop(slot);
        std::atomic<int32_t> &state = kq_render_slotbusy[slot].value;
        if (slot == 0)
            return 0;
        if (kq_render_oncaller) {
            state.store(kq_render_slotout, std::memory_order_release);
            return 0;
        }
        state.store(kq_render_slotwaiting, std::memory_order_release);
        int round = 0;
        while (round < kq_render_waitrounds && state.load(std::memory_order_acquire) != kq_render_slotdrawing) {
            kq_render_pauseonly();
            round++;
        }
        int32_t was = kq_render_slotwaiting;
        if (round == kq_render_waitrounds &&
            state.compare_exchange_strong(was, kq_render_slotout, std::memory_order_acq_rel))
            return 0;
        // Handed out meanwhile: the hand-out's lists are read after its flag.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
}

// Whether the tables still cover what a recorded polygon may reach.
bool kq_render_candraw()
{
    return kq_render_nbslottable > 0 && ptr_teng3d.screenbuffer != nullptr && kq_render_zbuffer != nullptr &&
           ptr_teng3dview.clipymin >= 0 && ptr_teng3dview.clipxmin >= 0 && ptr_teng3dview.clipymax + 1 < kq_render_size.nbrow &&
           ptr_teng3dview.clipxmax + 1 < kq_render_size.nbrun && ptr_teng3dview.clipxmax < ptr_teng3d.rowlength &&
           ptr_teng3dview.clipymax < kq_screen_getsizey();
}

// Whether the frame list's reaches hold for the rectangle's rows as they
// are now.
bool kq_render_isbinned()
{
    return kq_render_listing.binning && !kq_render_listing.binfailed && kq_render_listing.bintop == ptr_teng3dview.cliptop &&
           kq_render_listing.binbottom == ptr_teng3dview.clipbottom;
}

// The slots the pool has, with their tables.
int kq_render_getnbslot(bool pool)
{
    int n = pool ? kq_thread_getnbcore() : 1;
    n = n < 1 ? 1 : n > kq_render_slotmax ? kq_render_slotmax : n;
    if (n > kq_render_nbslottable && !kq_render_growslots(n))
        n = kq_render_nbslottable;
    return n;
}

// The frame list's records up to upto handed out; the idle workers of the
// n slots start on them.
void kq_render_launch(int n, int32_t upto)
{
    if (kq_render_listing.nbactive == 0) {
        kq_render_draw = {kq_render_rec.list,          kq_render_listing.setups.cell, kq_render_listing.marks.cell,
                          kq_render_listing.states.cell, kq_render_listing.stamp,       n};
        // Worker k owns the k-th run of bands.
        const int32_t nbband = kq_render_size.nbband;
        for (int32_t b = 0; b < nbband; b++)
            kq_render_bandstate[b].owner.store(1 + static_cast<int32_t>(int64_t{b} * (n - 1) / nbband),
                                               std::memory_order_relaxed);
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed records before the count that hands them out
#endif
    kq_render_published.value.store(upto, std::memory_order_release);
    kq_render_listing.launched = upto;
    for (int k = 1; k < n; k++) {
        // Read first: a drawing worker's flag is not written at each hand-out.
        std::atomic<int32_t> &state = kq_render_slotbusy[k].value;
        int32_t was = state.load(std::memory_order_acquire);
        if (was == kq_render_slotwaiting &&
            state.compare_exchange_strong(was, kq_render_slotdrawing, std::memory_order_acq_rel)) {
            kq_render_listing.nbactive++;
            kq_render_listing.nbtakenup++;
        } else if (was == kq_render_slotout) {
            state.store(kq_render_slotdrawing, std::memory_order_relaxed);
            kq_render_listing.nbactive++;
            kq_render_oncaller = true;
            kq_thread_create(k, kq_render_drawbands);
            kq_render_oncaller = false;
        }
    }
}

// Everything handed out is drawn, the caller drawing too, and no worker
// runs: the lists may move.
void kq_render_waitdraw()
{
    if (kq_render_listing.nbactive == 0)
        return;
    kq_render_closing.value.store(1, std::memory_order_release);
    kq_render_drawbands(0);
    // The workers end their last draws about when the caller does: waited
    // for a while before the pool's blocking wait, which takes a wake-up.
    // A worker waiting for the next hand-out reads nothing of the lists.
    for (int k = 1; k < kq_render_nbslottable; k++) {
        const std::atomic<int32_t> &state = kq_render_slotbusy[k].value;
        for (int round = 0; state.load(std::memory_order_acquire) == kq_render_slotdrawing; round++)
            kq_render_pause(round < kq_render_finishrounds ? 0 : round);
        if (state.load(std::memory_order_acquire) == kq_render_slotwaiting)
            continue;
        for (int round = 0; round < kq_render_finishrounds && kq_thread_getstate(k) != 0; round++)
            kq_render_pause(0);
        kq_thread_release(k);
    }
    kq_render_closing.value.store(0, std::memory_order_relaxed);
    kq_render_listing.nbactive = 0;
}

// Enough records since the last hand-out, or the frame's first polygon:
// the workers draw them while the caller records the next ones. Started
// at the first, the workers make their bands' clears and are awake for the
// first batch.
void kq_render_handout()
{
    if ((kq_render_listing.nbactive != 0 && kq_render_rec.nbrecord - kq_render_listing.launched < kq_render_batchmin) ||
        !kq_render_isbinned() || !kq_render_candraw())
        return;
    const int n = kq_render_getnbslot(true);
    if (n < 2)
        return;
    kq_render_rec.drawcount++;
    kq_render_listing.nbhandout++;
    kq_render_launch(n, kq_render_rec.nbrecord);
}

// The records of list not drawn yet, first nb; pool: the frame list,
// drawn by the workers when its reaches are kept.
void kq_render_drawall(const kq_trenderrecord *list, int nb, bool pool)
{
    if (nb <= 0 || (pool && kq_render_listing.launched >= nb) || !kq_render_candraw()) {
        kq_render_waitdraw();
        return;
    }
    const int n = kq_render_getnbslot(pool);
    if (n > 1 && pool && kq_render_isbinned()) {
        kq_render_launch(n, nb);
        kq_render_waitdraw();
    } else {
        // What was handed out first, then the clears left, then the rest
        // in frame order.
        kq_render_waitdraw();
        kq_render_resolve(kq_render_cleardepth | kq_render_clearpixels);
        // Records without reaches: one slot draws them all, in order.
        kq_render_drawlist = list;
        kq_render_drawfirst = pool ? kq_render_listing.launched : 0;
        kq_render_drawnb = nb;
        kq_render_drawslot(0);
    }
    kq_render_slots[0].index = 0;
    kq_render_slots[0].nbslot = 1;
    kq_render_slots[0].bandend = 0;
    kq_render_currentslot = &kq_render_slots[0];
}

// Outside a frame, or with the list full.
[[gnu::noinline]] bool kq_render_addrecordwait(const kq_trenderrecord &rec)
{
    if (!kq_render_rec.framed) {
        // Outside a frame it is drawn at once, as one band.
        kq_render_drawall(&rec, 1, false);
        return false;
    }
    kq_render_sync();
    kq_render_rec.listfull = true;
    if (kq_render_rec.maxrecord == 0) {
        kq_render_drawall(&rec, 1, false);
        return false;
    }
    return true;
}

// A record the workers draw, written past this core's caches: read from
// another core's cache each of its lines costs more than from memory, and
// writing over lines the workers read last frame waits for each of them.
inline void kq_render_streamrecord(kq_trenderrecord *to, const kq_trenderrecord &rec)
{
    static_assert(sizeof(kq_trenderrecord) == 128);
#if defined(__SSE2__)
    const auto *from = reinterpret_cast<const __m128i *>(&rec);
    auto *at = reinterpret_cast<__m128i *>(to);
    for (int k = 0; k < 8; k++)
        _mm_stream_si128(at + k, _mm_loadu_si128(from + k));
#else
    *to = rec;
#endif
}

// Inline: a fan's records are appended where the vertices arrive.
inline void kq_render_addrecord(const kq_trenderrecord &rec)
{
    if ((!kq_render_rec.framed || kq_render_rec.nbrecord >= kq_render_rec.maxrecord) &&
        !kq_render_addrecordwait(rec))
        return;
    if (kq_render_listing.binning) {
        kq_render_streamrecord(&kq_render_rec.list.record[kq_render_rec.nbrecord], rec);
        kq_render_reach(rec, kq_render_rec.nbrecord);
    } else {
        kq_render_rec.list.record[kq_render_rec.nbrecord] = rec;
    }
    kq_render_rec.nbrecord++;
}

#if defined(__SSE2__)
// The fan's first and previous vertex as the record's 16-byte pieces
// 1 .. 5 hold them, each stored whole when its vertex arrives: a piece
// loaded where it was stored whole comes straight from the store, where
// loading it across the vertices' own stores waited for them.
struct alignas(64) kq_trenderfanpieces {
    __m128 first0;   // first x, y, w, a
    __m128 first1;   // first r, g, b, u
    __m128 previous0; // first v, previous x, y, w
    __m128 previous1; // previous a, r, g, b
    __m128 previous2; // previous u, v
    bool on; // the polygon's records are streamed: kept from its begin on
};
kq_trenderfanpieces kq_render_fan;

inline void kq_render_setfanfirst(const kq_trenderpolyvertex &v)
{
    if (!kq_render_fan.on)
        return;
    kq_render_fan.first0 = _mm_setr_ps(v.x, v.y, v.w, v.a);
    kq_render_fan.first1 = _mm_setr_ps(v.r, v.g, v.b, v.u);
}

inline void kq_render_setfanprevious(const kq_trenderpolyvertex &first, const kq_trenderpolyvertex &v)
{
    if (!kq_render_fan.on)
        return;
    kq_render_fan.previous0 = _mm_setr_ps(first.v, v.x, v.y, v.w);
    kq_render_fan.previous1 = _mm_setr_ps(v.a, v.r, v.g, v.b);
    kq_render_fan.previous2 = _mm_setr_ps(v.u, v.v, 0.0f, 0.0f);
}

inline void kq_render_beginfan()
{
    kq_render_fan.on = kq_render_listing.binning;
}
#else
inline void kq_render_beginfan() {}
inline void kq_render_setfanfirst(const kq_trenderpolyvertex &) {}
inline void kq_render_setfanprevious(const kq_trenderpolyvertex &, const kq_trenderpolyvertex &) {}
#endif

// A triangle of the fan, {p.first, p.previous, vertex}, as kq_render_addrecord
// adds it. While binning, its record is streamed from the fan's pieces and
// the new vertex's registers: gathered on the stack first, the record's
// loads each waited for the scalar stores before them.
inline void kq_render_addtriangle(const kq_trenderpolygon &p, uint32_t f, const kq_trenderpolyvertex &vertex)
{
#if defined(__SSE2__)
    static_assert(sizeof(kq_trenderrecord) == 128 && offsetof(kq_trenderrecord, v) == 16 &&
                  sizeof(kq_trenderpolyvertex) == 36);
    if (kq_render_fan.on && kq_render_listing.binning && kq_render_rec.framed &&
        kq_render_rec.nbrecord < kq_render_rec.maxrecord) {
        auto *at = reinterpret_cast<__m128i *>(&kq_render_rec.list.record[kq_render_rec.nbrecord]);
        const uint64_t head = static_cast<uint32_t>(p.type) | static_cast<uint64_t>(f) << 32;
        _mm_stream_si128(at, _mm_set_epi64x(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p.material)),
                                            static_cast<int64_t>(head)));
        _mm_stream_si128(at + 1, _mm_castps_si128(kq_render_fan.first0));
        _mm_stream_si128(at + 2, _mm_castps_si128(kq_render_fan.first1));
        _mm_stream_si128(at + 3, _mm_castps_si128(kq_render_fan.previous0));
        _mm_stream_si128(at + 4, _mm_castps_si128(kq_render_fan.previous1));
        _mm_stream_si128(at + 5, _mm_castps_si128(_mm_movelh_ps(kq_render_fan.previous2,
                                                                _mm_setr_ps(vertex.x, vertex.y, 0.0f, 0.0f))));
        _mm_stream_si128(at + 6, _mm_castps_si128(_mm_setr_ps(vertex.w, vertex.a, vertex.r, vertex.g)));
        _mm_stream_si128(at + 7, _mm_castps_si128(_mm_setr_ps(vertex.b, vertex.u, vertex.v, 0.0f)));
        kq_render_reachrows(p.type, p.first.y, p.previous.y, vertex.y, kq_render_rec.nbrecord);
        kq_render_rec.nbrecord++;
        return;
    }
#endif
    kq_render_addrecord({p.type, f, p.material, {p.first, p.previous, vertex}});
}

// The lists the recording writes, two of each, taken in turn frame by frame:
// the slots that drew the last frame still hold its lines in their caches,
// and the recording writing over them again would wait for each line. No
// worker runs here.
void kq_render_turnlists()
{
    // The spare list is made at the first frame with workers; without it
    // every frame writes the same list.
    if (kq_render_rec.spare.record == nullptr && kq_render_rec.list.record != nullptr)
        kq_render_rec.spare = kq_render_newlist(kq_render_rec.maxrecord);
    if (kq_render_rec.spare.record != nullptr)
        std::swap(kq_render_rec.list, kq_render_rec.spare);
    std::swap(kq_render_listing.setups, kq_render_listing.sparesetups);
    kq_render_listing.setups.nb = 0;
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
    kq_render_size.nbrow = (rows > 0 ? rows : 0) + 1;
    kq_render_size.nbrun = (columns > 0 ? columns : 0) + 1;
    int n = kq_thread_getnbcore();
    n = n < 1 ? 1 : n > kq_render_slotmax ? kq_render_slotmax : n;
    kq_render_growslots(n);
    kq_render_alloclist(kq_render_recordmin);
    const int32_t nbband = (kq_render_size.nbrow + kq_render_scanrows - 1) / kq_render_scanrows;
    // One band a cache line: the holders write their band's counts. A
    // screen of more bands than their numbers hold draws with one slot.
    const int64_t statebytes = kq_mem_getcellbytes(static_cast<int64_t>(nbband) + 1, sizeof(kq_trenderbandstate));
    if (nbband <= kq_render_bandmax && statebytes > 0 && statebytes <= INT32_MAX)
        kq_render_bandstateblock = kq_mem_clearallocdebug(static_cast<int>(statebytes), kq_render_scansource, __LINE__);
    if (kq_render_bandstateblock != nullptr) {
        const auto at = (reinterpret_cast<uintptr_t>(kq_render_bandstateblock) + 63) & ~static_cast<uintptr_t>(63);
        kq_render_bandstate = reinterpret_cast<kq_trenderbandstate *>(at);
        for (int32_t b = 0; b < nbband; b++)
            new (&kq_render_bandstate[b]) kq_trenderbandstate{};
        kq_render_size.nbband = nbband;
    } else {
        kq_render_freebins();
    }
}

int64_t kq_render_getnbhandout()
{
    return kq_render_listing.nbhandout;
}

int64_t kq_render_getnbtakenup()
{
    return kq_render_listing.nbtakenup;
}

int64_t kq_render_getwalkedrows()
{
    int64_t n = 0;
    for (const kq_trenderslot &s : kq_render_slots)
        n += s.walkedrows;
    return n;
}

void kq_render_scanuninstall()
{
    kq_render_waitdraw();
    // A screen clear left to the bands belongs to a frame that goes with
    // the tables, and its buffer may be gone already; the depth is ours.
    kq_render_resolve(kq_render_cleardepth);
    kq_render_freelist();
    kq_render_freeslots();
    kq_render_freebins();
    for (kq_trenderslot &s : kq_render_slots)
        s.walkedrows = 0;
    kq_render_size.nbrow = 0;
    kq_render_size.nbrun = 0;
    kq_render_rec.framed = false;
    kq_render_rec.listfull = false;
}

bool kq_render_deferdepth()
{
    if (!kq_render_canclearbands() || ptr_teng3d.rowlength <= 0 || kq_thread_getnbcore() < 2)
        return false;
    if (kq_render_clears.depthrow != ptr_teng3d.rowlength)
        kq_render_resolve(kq_render_cleardepth);
    kq_render_clears.depthrow = ptr_teng3d.rowlength;
    kq_render_leaveclear(kq_render_cleardepth, 0, kq_render_size.nbband - 1);
    return true;
}

bool kq_render_deferscreen(const kq_trenderscreenfill &f)
{
    // The bands' rows are the draw's: the same buffer and row length.
    if (!kq_render_rec.framed || !kq_render_listing.binning || !kq_render_canclearbands() || f.top < 0 ||
        f.bottom >= kq_render_size.nbband * kq_render_scanrows || f.buffer != ptr_teng3d.screenbuffer ||
        f.sizex != ptr_teng3d.rowlength)
        return false;
    kq_render_resolve(kq_render_clearpixels);
    kq_render_clears.screen = f;
    kq_render_leaveclear(kq_render_clearpixels, f.top / kq_render_scanrows, f.bottom / kq_render_scanrows);
    return true;
}

void kq_render_resolveclears()
{
    kq_render_resolve(kq_render_cleardepth | kq_render_clearpixels);
}

void kq_render_dropdepthclears()
{
    if ((kq_render_clears.pending & kq_render_cleardepth) == 0)
        return;
    for (int32_t b = 0; b < kq_render_size.nbband; b++)
        kq_render_bandstate[b].clear.fetch_and(~kq_render_cleardepth, std::memory_order_relaxed);
    kq_render_clears.pending &= ~kq_render_cleardepth;
}

void kq_render_sync()
{
    kq_render_drawqueued();
    kq_render_resolveclears();
}

void kq_render_drawqueued()
{
    const int nb = kq_render_rec.nbrecord;
    kq_render_rec.nbrecord = 0;
    if (nb <= 0) {
        kq_render_waitdraw();
        return;
    }
    kq_render_rec.drawcount++;
    kq_render_drawall(kq_render_rec.list.record, nb, true);
    kq_render_clearbins();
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
    if (kq_render_rec.listfull && kq_render_rec.maxrecord < kq_render_recordmax) {
        kq_render_sync();
        kq_render_alloclist(kq_render_rec.maxrecord * 2);
    }
    kq_render_rec.listfull = false;
    kq_render_rec.framed = true;
    // With one core the list is drawn in order by one slot: nothing to list.
    // Records still waiting keep the lists they have.
    if (kq_render_rec.nbrecord == 0) {
        kq_render_clearbins();
        kq_render_listing.binning = kq_render_bandstate != nullptr && kq_thread_getnbcore() > 1;
        if (kq_render_listing.binning)
            kq_render_turnlists();
    }
    // Bands that draw with one slot, or depth rows of another length, take
    // no clear.
    if (!kq_render_listing.binning)
        kq_render_resolveclears();
    else if (kq_render_clears.depthrow != ptr_teng3d.rowlength)
        kq_render_resolve(kq_render_cleardepth);
}

void kq_render_stop()
{
    kq_render_sync();
    kq_render_rec.framed = false;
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
    kq_render_rec.currentflags = f;
}

void kq_render_polygonbegin(int nbvertex)
{
    (void)nbvertex;
    ptr_trenderpolygon.nbvertex = 0;
    kq_render_beginfan();
    // Handed out between polygons only: a dropped polygon's records are
    // never drawn by some workers.
    if (kq_render_listing.binning && kq_render_rec.framed)
        kq_render_handout();
    kq_render_rec.polygonmark = kq_render_rec.nbrecord;
    kq_render_rec.polygondraw = kq_render_rec.drawcount;
    kq_render_rec.dropped = false;
}

// The first vertex is the centre of the fan; each later one closes a
// triangle with the previous one. The triangles are recorded and drawn
// with the frame list.
void kq_render_polygonvertex(float x, float y, float w, float a, float r, float g, float b, float u, float v)
{
    kq_trenderpolygon &p = ptr_trenderpolygon;
    if (kq_render_rec.dropped)
        return;
    if (!kq_render_isfinite(x) || !kq_render_isfinite(y) || !kq_render_isfinite(w)) {
        // Nothing of the polygon is drawn, as far as it is still in the list.
        kq_render_rec.dropped = true;
        if (kq_render_rec.polygondraw == kq_render_rec.drawcount && kq_render_rec.polygonmark <= kq_render_rec.nbrecord) {
            kq_render_rec.nbrecord = kq_render_rec.polygonmark;
            kq_render_unreach(kq_render_rec.polygonmark);
        }
        return;
    }
    const kq_trenderpolyvertex vertex = {x, y, w, a, r, g, b, u, v};
    const uint32_t f = kq_render_rec.currentflags;
    if (p.nbvertex == 0) {
        p.first = vertex;
        kq_render_setfanfirst(vertex);
    } else if (p.type == kq_render_typewire) {
        const kq_trenderpolyvertex &from = p.nbvertex == 1 ? p.first : p.previous;
        kq_render_addrecord({kq_render_typewire, f, p.material, {from, vertex, vertex}});
        p.previous = vertex;
        kq_render_setfanprevious(p.first, vertex);
    } else {
        if (p.nbvertex == 1) {
            ptr_trenderdeltamipmap.edgecount = 0;
            ptr_trenderdeltamipmap.miplevel = 0;
        } else if (p.type > 1 && p.type <= kq_render_shadermax) {
            kq_render_addtriangle(p, f, vertex);
        }
        p.previous = vertex;
        kq_render_setfanprevious(p.first, vertex);
    }
    if (p.nbvertex < INT32_MAX)
        p.nbvertex++;
}

// A wire polygon closes with the edge from its last vertex to the first,
// in the first one's colour.
void kq_render_polygonend()
{
    const kq_trenderpolygon &p = ptr_trenderpolygon;
    if (kq_render_rec.dropped || p.type != kq_render_typewire || p.nbvertex < 2)
        return;
    kq_render_addrecord({kq_render_typewire, kq_render_rec.currentflags, p.material, {p.previous, p.first, p.first}});
}
