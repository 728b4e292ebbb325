#include "kq_obj3d.h"

#include <climits>
#include <cstdint>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_scn3d.h"

namespace {

constexpr const char *source = "kq_obj3d";
constexpr int keybytes = sizeof(kq_tquatern);
constexpr int vectorbytes = sizeof(kq_tvector3);

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

bool haspoints(const kq_tobj3d *o)
{
    return o->nbpoint > 0 && o->pointsrc3d != nullptr;
}

bool hasnormals(const kq_tobj3d *o)
{
    return o->nbnormal > 0 && o->normalsrc != nullptr;
}

// frame x count as a cell index, -1 when no array of ints can reach it.
int frameindex(int64_t frame, int64_t count)
{
    const int64_t i = frame * count;
    return frame < 0 || count < 0 || i > INT_MAX ? -1 : static_cast<int>(i);
}

// The opposite hemisphere test on the four rotation components: negating
// key b keeps its rotation and makes the blend from a take the short arc.
void hemisphere(kq_tquatern *key, int nb)
{
    for (int j = 0; j + 1 < nb; j++) {
        const float a[4] = {key[j].x, key[j].y, key[j].z, key[j].w};
        kq_tquatern &b = key[j + 1];
        const float c[4] = {b.x, b.y, b.z, b.w};
        float minus = 0.0f, plus = 0.0f;
        for (int i = 0; i < 4; i++) {
            minus += (a[i] - c[i]) * (a[i] - c[i]);
            plus += (a[i] + c[i]) * (a[i] + c[i]);
        }
        if (minus > plus) {
            b.x = -b.x;
            b.y = -b.y;
            b.z = -b.z;
            b.w = -b.w;
        }
    }
}

void hemisphere(kq_tobj3d *o)
{
    if (o->quatern != nullptr)
        hemisphere(o->quatern, o->nbquatern);
}

// The frame count from the morph points; an object without points keeps
// its count, since frames of no point hold no cell to count.
void updatenbmorph(kq_tobj3d *o)
{
    if (o->nbpoint > 0)
        o->nbmorph = o->nbmorphpoint / o->nbpoint;
}

// Inserts n cells copied from src; a source inside the array's own block
// (an object inserted into itself) goes through a copy, since the block
// moves while it grows.
void *insertcopy(int *count, void **block, int cellsize, int index, int n, const void *src)
{
    if (n <= 0 || src == nullptr)
        return nullptr;
    const auto s = reinterpret_cast<uintptr_t>(src);
    const auto b = reinterpret_cast<uintptr_t>(*block);
    const int64_t bytes = kq_mem_getcellbytes(n, cellsize);
    const int64_t have = kq_mem_getcellbytes(*count, cellsize);
    if (bytes < 0 || have < 0)
        return nullptr;
    if (*block == nullptr || s >= b + static_cast<uintptr_t>(have) || b >= s + static_cast<uintptr_t>(bytes))
        return kq_array_insertarraydebug(count, block, cellsize, index, n, src, source, __LINE__);
    void *copy = kq_mem_copyallocdebug(src, static_cast<int>(bytes), source, __LINE__);
    if (copy == nullptr)
        return nullptr;
    void *first = kq_array_insertarraydebug(count, block, cellsize, index, n, copy, source, __LINE__);
    kq_mem_deallocdebug(copy, source, __LINE__);
    return first;
}

// Removes n frames from first in both morph arrays, nothing when the range
// does not fit the frames.
void deleteframes(kq_tobj3d *o, int first, int nb)
{
    if (first < 0 || nb <= 0 || static_cast<int64_t>(first) + nb > o->nbmorph)
        return;
    if (o->nbpoint <= 0) {
        // Frames of no point: only the count shortens.
        o->nbmorph -= nb;
        return;
    }
    const int at = frameindex(first, o->nbpoint);
    const int n = frameindex(nb, o->nbpoint);
    if (at < 0 || n < 0)
        return;
    kq_array_deleteblockdebug(&o->nbmorphnormal, cells(&o->morphnormal), vectorbytes, at, n, source, __LINE__);
    kq_array_deleteblockdebug(&o->nbmorphpoint, cells(&o->morphpoint), vectorbytes, at, n, source, __LINE__);
    updatenbmorph(o);
}

// The source's frames before frame index, between objects of one point
// count only: without points there is no frame to insert nor a count to
// derive. Morph normals stay in step: the source's when it has them for
// every frame, else rebuilt; none on an object without normals.
void insertframes(kq_tobj3d *o, int index, const kq_tobj3d *from)
{
    const int nbpoint = o->nbpoint;
    if (nbpoint <= 0 || from->nbpoint != nbpoint || from->morphpoint == nullptr || index < 0)
        return;
    const int at = frameindex(index, nbpoint);
    const int n = frameindex(from->nbmorphpoint / nbpoint, nbpoint);
    if (at < 0 || n <= 0 || at > o->nbmorphpoint)
        return;
    const int64_t normals = static_cast<int64_t>(o->nbnormal) * o->nbmorph;
    if (insertcopy(&o->nbmorphpoint, cells(&o->morphpoint), vectorbytes, at, n, from->morphpoint) == nullptr)
        return;
    updatenbmorph(o);
    if (!hasnormals(o))
        return;
    const bool fits = o->nbnormal == nbpoint && o->nbmorphnormal == normals && at <= o->nbmorphnormal &&
                      from->morphnormal != nullptr && from->nbmorphnormal >= n;
    if (!fits ||
        insertcopy(&o->nbmorphnormal, cells(&o->morphnormal), vectorbytes, at, n, from->morphnormal) == nullptr) {
        kq_obj3d_deletenormpts(o);
        kq_obj3d_makenormpts(o);
    }
}

// Morph positions changed: the normals, morph normals with them, follow.
void dropnormals(kq_tobj3d *o, bool *had)
{
    *had = o->nbnormal != 0;
    kq_obj3d_deletenormpts(o);
}

void shapechanged(kq_tobj3d *o, bool had)
{
    kq_obj3d_makesphere(o);
    if (had)
        kq_obj3d_makenormpts(o);
}

kq_tvector3 *morphcell(kq_tobj3d *o, int frame, int point)
{
    if (o == nullptr || o->morphpoint == nullptr || frame < 0 || frame >= o->nbmorph || point < 0 ||
        point >= o->nbpoint)
        return nullptr;
    const int64_t i = static_cast<int64_t>(frame) * o->nbpoint + point;
    return i < o->nbmorphpoint ? &o->morphpoint[i] : nullptr;
}

// Runs the morph kernel over count cells of frames a and b into out.
void blend(kq_tvector3 *out, kq_tvector3 *frames, int64_t nbcell, int count, uint32_t a, uint32_t b, float f)
{
    if (out == nullptr || frames == nullptr || count <= 0 || (static_cast<int64_t>(b) + 1) * count > nbcell)
        return;
    kq_teng3drotate block{};
    block.source = out;
    block.camera = frames + static_cast<int64_t>(a) * count;
    block.projected = frames + static_cast<int64_t>(b) * count;
    block.count = count;
    block.factor = f;
    kq_obj3d_getpipelinelend()->morph3d(&block);
}

} // namespace

// ---- quaternion keys ----

int kq_obj3d_getnbquaternanim(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->nbquatern : 0;
}

void kq_obj3d_getindexedquaternanim(kq_tobj3d *obj3d, int index, kq_tquatern *key)
{
    if (key == nullptr)
        return;
    if (obj3d == nullptr || obj3d->quatern == nullptr || index < 0 || index >= obj3d->nbquatern)
        *key = {};
    else
        *key = obj3d->quatern[index];
}

void kq_obj3d_setindexedquaternanim(kq_tobj3d *obj3d, int index, const kq_tquatern *key)
{
    if (obj3d == nullptr || key == nullptr || obj3d->quatern == nullptr || index < 0 || index >= obj3d->nbquatern)
        return;
    obj3d->quatern[index] = *key;
    hemisphere(obj3d);
}

void kq_obj3d_insertquaternanim(kq_tobj3d *obj3d, int index, const kq_tquatern *key)
{
    if (obj3d == nullptr || key == nullptr || index < 0 || index > obj3d->nbquatern)
        return;
    kq_obj3d_releaseoctree(obj3d);
    // The key may be a cell of the track itself: copy it before the block moves.
    const kq_tquatern copy = *key;
    auto *cell = static_cast<kq_tquatern *>(kq_array_insertcelldebug(&obj3d->nbquatern, cells(&obj3d->quatern),
                                                                     keybytes, index, source, __LINE__));
    if (cell == nullptr)
        return;
    *cell = copy;
    hemisphere(obj3d);
}

void kq_obj3d_deletequaternanim(kq_tobj3d *obj3d, int index)
{
    if (obj3d == nullptr)
        return;
    kq_array_deletecelldebug(&obj3d->nbquatern, cells(&obj3d->quatern), keybytes, index, source, __LINE__);
}

void kq_obj3d_freequaternanim(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    kq_array_freedebug(&obj3d->nbquatern, cells(&obj3d->quatern), source, __LINE__);
}

// ---- morph frames ----

int kq_obj3d_getnbmorphanim(kq_tobj3d *obj3d)
{
    return obj3d != nullptr ? obj3d->nbmorph : 0;
}

void kq_obj3d_getindexedmorphanim(kq_tobj3d *obj3d, int frame, int point, float *x, float *y, float *z)
{
    const kq_tvector3 *cell = morphcell(obj3d, frame, point);
    const kq_tvector3 v = cell != nullptr ? *cell : kq_tvector3{};
    if (x != nullptr)
        *x = v.x;
    if (y != nullptr)
        *y = v.y;
    if (z != nullptr)
        *z = v.z;
}

void kq_obj3d_setindexedmorphanim(kq_tobj3d *obj3d, int frame, int point, float x, float y, float z)
{
    kq_tvector3 *cell = morphcell(obj3d, frame, point);
    if (cell == nullptr)
        return;
    bool had = false;
    dropnormals(obj3d, &had);
    *cell = {x, y, z};
    shapechanged(obj3d, had);
}

void kq_obj3d_insertmorphanim(kq_tobj3d *obj3d, int frame)
{
    if (obj3d == nullptr || !haspoints(obj3d) || frame < 0 || frame > obj3d->nbmorph)
        return;
    const int at = frameindex(frame, obj3d->nbpoint);
    if (at < 0 || at > obj3d->nbmorphpoint)
        return;
    kq_obj3d_releaseoctree(obj3d);
    bool had = false;
    dropnormals(obj3d, &had);
    kq_array_insertblockdebug(&obj3d->nbmorphpoint, cells(&obj3d->morphpoint), vectorbytes, at, obj3d->nbpoint,
                              source, __LINE__);
    updatenbmorph(obj3d);
    shapechanged(obj3d, had);
}

int kq_obj3d_insertmorphanimobj3d(kq_tobj3d *obj3d, int frame, kq_tobj3d *source3d)
{
    // Without points of its own the object cannot count the frame it would
    // get: refused, as for a source of another shape.
    if (obj3d == nullptr || source3d == nullptr || !haspoints(obj3d) || source3d->nbpoint != obj3d->nbpoint ||
        source3d->pointsrc3d == nullptr || frame < 0 || frame > obj3d->nbmorph)
        return -1;
    const int at = frameindex(frame, obj3d->nbpoint);
    if (at < 0 || at > obj3d->nbmorphpoint)
        return -1;
    kq_obj3d_releaseoctree(obj3d);
    bool had = false;
    dropnormals(obj3d, &had);
    const void *done = insertcopy(&obj3d->nbmorphpoint, cells(&obj3d->morphpoint), vectorbytes, at,
                                  obj3d->nbpoint, source3d->pointsrc3d);
    updatenbmorph(obj3d);
    shapechanged(obj3d, had);
    return done != nullptr ? 0 : -1;
}

void kq_obj3d_deletemorphanim(kq_tobj3d *obj3d, int first, int nb)
{
    if (obj3d == nullptr)
        return;
    deleteframes(obj3d, first, nb);
}

void kq_obj3d_freemorphanim(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    kq_array_freedebug(&obj3d->nbmorphpoint, cells(&obj3d->morphpoint), source, __LINE__);
    kq_array_freedebug(&obj3d->nbmorphnormal, cells(&obj3d->morphnormal), source, __LINE__);
    obj3d->nbmorph = 0;
}

// ---- both tracks ----

void kq_obj3d_insertanim(kq_tobj3d *obj3d, int index, kq_tobj3d *source3d)
{
    if (obj3d == nullptr || source3d == nullptr)
        return;
    kq_obj3d_releaseoctree(obj3d);
    if (source3d->quatern != nullptr && index >= 0 && index <= obj3d->nbquatern &&
        insertcopy(&obj3d->nbquatern, cells(&obj3d->quatern), keybytes, index, source3d->nbquatern,
                   source3d->quatern) != nullptr)
        hemisphere(obj3d);
    insertframes(obj3d, index, source3d);
    if (source3d->nbmorph > 0)
        kq_obj3d_makesphere(obj3d);
}

void kq_obj3d_deleteanim(kq_tobj3d *obj3d, int first, int nb)
{
    if (obj3d == nullptr)
        return;
    kq_array_deleteblockdebug(&obj3d->nbquatern, cells(&obj3d->quatern), keybytes, first, nb, source, __LINE__);
    deleteframes(obj3d, first, nb);
}

void kq_obj3d_freeanim(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    kq_obj3d_freequaternanim(obj3d);
    kq_obj3d_freemorphanim(obj3d);
}

// ---- per frame ----

void kq_obj3d_morph(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr || obj3d->nbmorph <= 0 || !haspoints(obj3d))
        return;
    const uint32_t n = static_cast<uint32_t>(obj3d->nbmorph);
    const uint32_t speed = scn3d->morphspeed;
    uint32_t a = 0, b = 0;
    // The track never blends from its last frame back to the first.
    if (n > 1) {
        a = ((speed * obj3d->count) >> 16) % (n - 1);
        b = a + 1;
    }
    const float f = static_cast<float>(((scn3d->count * speed) >> 8) & 255u) / 256.0f;
    blend(obj3d->pointsrc3d, obj3d->morphpoint, obj3d->nbmorphpoint, obj3d->nbpoint, a, b, f);
    if (hasnormals(obj3d))
        blend(obj3d->normalsrc, obj3d->morphnormal, obj3d->nbmorphnormal, obj3d->nbnormal, a, b, f);
}
