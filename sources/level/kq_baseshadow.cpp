// Levels: the projected shadows.
#include "kq_array.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_str.h"

using namespace kq_baselocal;

namespace {

// Keeps the low 13 bits, so an angle is stored in the range 0 to 8191 and wraps at 8192.
constexpr uint32_t angmask = 0x1fff;
constexpr uint32_t colormask = 0xff;
// The precision and distance an entry starts with. Distance has a setter below.
constexpr float newprecision = 3.0f;
constexpr float newdistance = 1024.0f;

// The single gate of the functions that take an index: a null level or a bad index gives null,
// which setters treat as nothing to do. The pointer goes into the array itself, so it is good only
// until an entry is inserted or deleted.
kq_tbaseshadow *entry(kq_tbase *level, int index)
{
    if (level == nullptr || !valid(level->nbshadow, level->shadow, index))
        return nullptr;
    return &level->shadow[index];
}

// The masking is done on unsigned values, where a negative input has a defined bit pattern. With
// the mask 0x1fff, -1 becomes 8191 and 9000 becomes 808; with 0xff, 300 becomes 44.
int masked(int value, uint32_t mask)
{
    return static_cast<int>(static_cast<uint32_t>(value) & mask);
}

// The three fields are named by member pointers, so position and angle share one body. T is
// deduced from fields and values together: they must have exactly the same type, or the call does
// not compile.
template <typename T>
void set3(kq_tbase *level, int index, T kq_tbaseshadow::*a, T kq_tbaseshadow::*b, T kq_tbaseshadow::*c, T va, T vb,
          T vc)
{
    if (kq_tbaseshadow *s = entry(level, index)) {
        s->*a = va;
        s->*b = vb;
        s->*c = vc;
    }
}

// A bad index writes zeros.
template <typename T>
void get3(kq_tbase *level, int index, T kq_tbaseshadow::*a, T kq_tbaseshadow::*b, T kq_tbaseshadow::*c, T *va,
          T *vb, T *vc)
{
    // The outputs are written in either case, so none of the three pointers may be null.
    kq_tbaseshadow *s = entry(level, index);
    *va = s != nullptr ? s->*a : T{};
    *vb = s != nullptr ? s->*b : T{};
    *vc = s != nullptr ? s->*c : T{};
}

// Both names must match. The same object in another sector is a different shadow.
bool samepair(const kq_tbaseshadow &a, const char *sectorname, const char *objectname)
{
    return kq_str_cmpcase(a.sectorname, sectorname) == 0 && kq_str_cmpcase(a.objectname, objectname) == 0;
}

void deleteentry(kq_tbase *level, int index)
{
    kq_array_deletecelldebug(&level->nbshadow, asarray(&level->shadow), sizeof(kq_tbaseshadow), index, source,
                             __LINE__);
}

// The first entry of a pair stays; every later one with that pair goes.
void removeduplicates(kq_tbase *level)
{
    // With no entries the bound is -1 and with one it is 0, so the loop does not start.
    for (int i = 0; i < level->nbshadow - 1; i++) {
        int j = i + 1;
        while (j < level->nbshadow) {
            // Taken anew on each turn, because a deletion may change the array and leave an older
            // reference pointing at nothing.
            const kq_tbaseshadow &first = level->shadow[i];
            if (samepair(level->shadow[j], first.sectorname, first.objectname)) {
                deleteentry(level, j);
                // The scan starts again right behind the first entry, so no cell is missed after
                // the array has closed the gap. From A, B, A, A the entry at 2 goes, B is passed
                // again, the next A goes, and A, B remain.
                j = i + 1;
            } else {
                j++;
            }
        }
    }
}

} // namespace

int kq_base_insertshadow(kq_tbase *level, const char *sectorname, const char *objectname)
{
    if (level == nullptr)
        return -1;
    // This only reports: the result is not tested, and the insertion goes on in a running level
    // too.
    reportinstalled(level, __LINE__);
    auto *s = static_cast<kq_tbaseshadow *>(kq_array_insertcellenddebug(
        &level->nbshadow, asarray(&level->shadow), sizeof(kq_tbaseshadow), source, __LINE__));
    if (s == nullptr)
        return -1;
    // The names must be in place before the duplicates are looked for, as they are what the
    // entries are compared by. When the pair was already listed, the older entry survives with its
    // settings.
    kq_str_copy(s->sectorname, sectorname);
    kq_str_copy(s->objectname, objectname);
    s->precision = newprecision;
    s->distance = newdistance;
    // After this call s may point at a moved or deleted entry, so all fields are set before it.
    removeduplicates(level);
    return level->nbshadow - 1;
}

void kq_base_setshadowname(kq_tbase *level, int index, const char *sectorname, const char *objectname)
{
    kq_tbaseshadow *s = entry(level, index);
    if (s == nullptr)
        return;
    kq_str_copy(s->sectorname, sectorname);
    kq_str_copy(s->objectname, objectname);
    // The new names may equal those of another entry, and then the one with the higher index goes,
    // even if it is the one just renamed. Indices a caller kept from before may be out of date
    // afterwards.
    removeduplicates(level);
}

void kq_base_getshadowname(kq_tbase *level, int index, char *sectorname, char *objectname)
{
    // A bad index leaves both buffers untouched, unlike the position and angle getters, which
    // write zeros.
    kq_tbaseshadow *s = entry(level, index);
    if (s == nullptr)
        return;
    kq_str_copy(sectorname, s->sectorname);
    kq_str_copy(objectname, s->objectname);
}

// Gives the first match, or -1 for no match, a null level or an empty list. The level merge relies
// on this to leave out pairs already present.
int kq_base_getshadowindex(kq_tbase *level, const char *sectorname, const char *objectname)
{
    for (int i = 0; level != nullptr && level->shadow != nullptr && i < level->nbshadow; i++)
        if (samepair(level->shadow[i], sectorname, objectname))
            return i;
    return -1;
}

void kq_base_deleteshadow(kq_tbase *level, int index)
{
    // The index is tested before the report, so a call that changes nothing reports nothing.
    if (entry(level, index) == nullptr)
        return;
    reportinstalled(level, __LINE__);
    deleteentry(level, index);
}

void kq_base_freeshadow(kq_tbase *level)
{
    if (level == nullptr)
        return;
    reportinstalled(level, __LINE__);
    kq_array_freedebug(&level->nbshadow, asarray(&level->shadow), source, __LINE__);
}

void kq_base_setshadowmaterialname(kq_tbase *level, int index, const char *name)
{
    kq_tbaseshadow *s = entry(level, index);
    if (s == nullptr)
        return;
    reportinstalled(level, __LINE__);
    kq_str_copy(s->materialname, name);
}

// Returns the entry's own text, not a copy. It must not be freed, and it is not to be kept across
// an insertion or deletion.
char *kq_base_getshadowmaterialname(kq_tbase *level, int index)
{
    kq_tbaseshadow *s = entry(level, index);
    return s != nullptr ? s->materialname : nullptr;
}

void kq_base_setshadowrender(kq_tbase *level, int index, int render)
{
    kq_tbaseshadow *s = entry(level, index);
    if (s == nullptr)
        return;
    reportinstalled(level, __LINE__);
    s->render = render;
}

// A bad index gives 0, which cannot be told from a stored 0.
int kq_base_getshadowrender(kq_tbase *level, int index)
{
    kq_tbaseshadow *s = entry(level, index);
    return s != nullptr ? s->render : 0;
}

void kq_base_setshadowpos(kq_tbase *level, int index, float x, float y, float z)
{
    set3(level, index, &kq_tbaseshadow::posx, &kq_tbaseshadow::posy, &kq_tbaseshadow::posz, x, y, z);
}

void kq_base_getshadowpos(kq_tbase *level, int index, float *x, float *y, float *z)
{
    get3(level, index, &kq_tbaseshadow::posx, &kq_tbaseshadow::posy, &kq_tbaseshadow::posz, x, y, z);
}

void kq_base_setshadowang(kq_tbase *level, int index, int x, int y, int z)
{
    // The angles are wrapped on the way in, so the getter can return them as they are stored.
    set3(level, index, &kq_tbaseshadow::angx, &kq_tbaseshadow::angy, &kq_tbaseshadow::angz, masked(x, angmask),
         masked(y, angmask), masked(z, angmask));
}

void kq_base_getshadowang(kq_tbase *level, int index, int *x, int *y, int *z)
{
    get3(level, index, &kq_tbaseshadow::angx, &kq_tbaseshadow::angy, &kq_tbaseshadow::angz, x, y, z);
}

void kq_base_setshadowcolor(kq_tbase *level, int index, int alpha, int red, int green, int blue)
{
    kq_tbaseshadow *s = entry(level, index);
    if (s == nullptr)
        return;
    // Each part is cut to its low 8 bits and not clamped: 256 becomes 0 and not 255.
    s->alpha = masked(alpha, colormask);
    s->red = masked(red, colormask);
    s->green = masked(green, colormask);
    s->blue = masked(blue, colormask);
}

// The zeros are written first, so a bad index leaves a defined colour. All four pointers must be
// valid.
void kq_base_getshadowcolor(kq_tbase *level, int index, int *alpha, int *red, int *green, int *blue)
{
    *alpha = *red = *green = *blue = 0;
    kq_tbaseshadow *s = entry(level, index);
    if (s == nullptr)
        return;
    *alpha = s->alpha;
    *red = s->red;
    *green = s->green;
    *blue = s->blue;
}

// The value is stored as given, with no range test.
void kq_base_setshadowdistance(kq_tbase *level, int index, float distance)
{
    kq_tbaseshadow *s = entry(level, index);
    if (s != nullptr)
        s->distance = distance;
}

float kq_base_getshadowdistance(kq_tbase *level, int index)
{
    kq_tbaseshadow *s = entry(level, index);
    return s != nullptr ? s->distance : 0.0f;
}
