#ifndef KQ_WORLD3D_LOCAL_H
#define KQ_WORLD3D_LOCAL_H

// The world's units share these: the record, its sectors and the material
// list's operations. Internal to the worlds.

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_world3d.h"

// The world's textures loaded again, and shared again with its scenes,
// when they were loaded under the other 3D back end.
void kq_world3d_checkmaterial3d(kq_tworld3d *world);

namespace kq_world3dlocal {

constexpr int materialcellsize = static_cast<int>(sizeof(kq_tmaterial3d));

template <typename T> void **asarray(T **cells)
{
    return reinterpret_cast<void **>(cells);
}

template <typename T> void freearray(int32_t *count, T **cells, const char *source, int line)
{
    kq_array_freedebug(count, asarray(cells), source, line);
    // A block left under a count of 0 is still ours.
    if (*cells != nullptr) {
        kq_mem_deallocdebug(*cells, source, line);
        *cells = nullptr;
    }
}

template <typename R> void releaseparent(R &record)
{
    kq_parentclass_releaseparent(&record);
}

inline bool isreference(const kq_tmaterial3d &m)
{
    return (m.flags & kq_material3d_flagreference) != 0;
}

// A reference cell shows pixels its caller owns: it stays the scene's alone.
inline bool isshared(const kq_tmaterial3d &m)
{
    return m.bitmap != nullptr && !isreference(m);
}

// The first cell whose bitmap bears the name, any case; -1 when none.
inline int findnamed(const kq_tworld3d *w, const char *name)
{
    for (int i = 0; w->material != nullptr && i < w->nbmaterial; i++)
        if (w->material[i].bitmap != nullptr && kq_str_cmpcase(w->material[i].bitmap->name, name) == 0)
            return i;
    return -1;
}

inline bool holdsbitmap(const kq_tworld3d *w, const kq_tbitmap *bitmap)
{
    for (int i = 0; w->material != nullptr && i < w->nbmaterial; i++)
        if (w->material[i].bitmap == bitmap)
            return true;
    return false;
}

// The cells are about to move: no owner may keep an address in them.
inline void detachmaterials(kq_tworld3d *w)
{
    for (int i = 0; w->material != nullptr && i < w->nbmaterial; i++)
        releaseparent(w->material[i]);
}

// Moves a tree made or read on its own into the sector's record: its
// arrays become the sector's and the block goes.
inline void adoptoctree(kq_tworld3dsector &sector, kq_toctree *t, const char *source, int line)
{
    sector.octree = *t;
    sector.octree.parentvalue = nullptr;
    sector.octree.parentcallback = nullptr;
    sector.octree.ref = 0;
    kq_mem_deallocdebug(t, source, line);
}

// A sector's occluders, filled once when it is read or built.
inline kq_txarray *newoccluders(const char *source, int line)
{
    return kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_tworld3doccluder)), source, line);
}

// Drops the links of sector i to missing sectors or portal objects (and the
// way back through a missing object), a console line each.
void droplinks(kq_tworld3d *w, int i);

} // namespace kq_world3dlocal

#endif
