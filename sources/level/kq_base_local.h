#ifndef KQ_BASE_LOCAL_H
#define KQ_BASE_LOCAL_H

// Shared by the level's units.

#include <cstdint>

#include "kq_array.h"
#include "kq_base.h"
#include "kq_xarray.h"

struct kq_tactor;
struct kq_txarray;
struct kq_tzov;

namespace kq_baselocal {

constexpr const char *source = "kq_base";
constexpr const char *notinstalled = kq_base_notinstalled;

inline bool has(const kq_tbase *level, uint32_t flag)
{
    return (level->flags & flag) != 0;
}


// Whole-level edits of a running level are reported, then carried out.
void reportinstalled(kq_tbase *level, int line);
// Reports a running level and says whether it runs: the work that would
// free what it plays with is then left undone.
bool refuseinstalled(kq_tbase *level, int line);

// Enters every model skin's three scenes and every bitmap material into the
// level's world.
void attachworld(kq_tbase *level);

// A new actor as the whole record of from, with its own sheet and none of
// the play state it holds; null when none could be made.
kq_tactor *copyactor(const kq_tactor *from);

template <typename T> void **asarray(T **cells)
{
    return reinterpret_cast<void **>(cells);
}

// Appends a record; its index, or -1 when the list cannot grow.
template <typename T> int append(int32_t *count, T ***cells, T *record)
{
    auto *cell = static_cast<T **>(kq_array_insertcellenddebug(count, asarray(cells), sizeof(T *), source, __LINE__));
    if (cell == nullptr)
        return -1;
    *cell = record;
    return *count - 1;
}

// Appends a copy the caller has made; the copy goes when no cell takes it.
template <typename T, typename F> T *appendcopy(int32_t *count, T ***cells, T *copy, F &&free)
{
    if (copy != nullptr && append(count, cells, copy) < 0) {
        free(copy);
        return nullptr;
    }
    return copy;
}


// Runs the label of cls at address (nothing and 0 for a null class or an
// absent label, -1) after the caller pushed its arguments. An actor's clone
// buffer, when it has one, is copied into the class before the run and,
// with save, back after it. The label's int result.
int runlabel(kq_tzov *cls, int address, kq_tactor *actor, bool save = true);

// Frees a list of the running level and clears its pointer.
void freepool(kq_txarray **pool);

// Every projectile cell of the running level in list order; the next one
// is taken first, so f may end the current one.
template <typename F> void eachprojectile(kq_tbase *level, F &&f)
{
    for (void *cell = kq_xarray_getptrcell(level->projectile); cell != nullptr;) {
        void *next = kq_xarray_getnextcell(level->projectile, cell);
        f(static_cast<kq_tactor *>(cell)); // a cell begins with its actor
        cell = next;
    }
}

// Ends a projectile cell: its owner is told, its clone buffer and the cell
// go back to their lists.
void releaseprojectile(kq_tbase *level, kq_tactor *projectile);

// Drawing steps of a sequence's end, from the immediate light list: the
// lights' world lighting, halos and lens flares; the shadows cast by scene
// objects; one actor's planar shadow (once per shadow light).
void displaylights(kq_tbase *level);
void displaysceneshadows(kq_tbase *level);
void displayactorshadow(kq_tbase *level, kq_tactor *actor);

// Bit s (AND 31) of a render-sequence mask; in sequence 0 a mask of 0
// selects.
bool isrendersequence(int32_t mask, int sequence);
// The level of detail of a skin by its levels 1 and 2, from the LOD
// distance and the camera distance; 0 for a NaN.
int getlod(bool haslevel1, bool haslevel2, float loddistance, float distance);

inline bool valid(int count, const void *cells, int index)
{
    return cells != nullptr && index >= 0 && index < count;
}

} // namespace kq_baselocal

#endif
