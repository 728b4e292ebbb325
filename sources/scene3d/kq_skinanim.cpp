// Skin animation clips: named ranges of level 0's key tracks laid end to
// end, their time arithmetic, the sharing of keys between levels and
// between skins, and the release of a skin. A skin that plays keys it does
// not own never frees or reallocates them: edits of level 0's keys first
// take the borrowers off them and lend them again afterwards.
#include "kq_skin.h"

#include <cstdint>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_xarray.h"

namespace {

constexpr const char *source = "kq_skinanim";
constexpr int prefixsize = kq_skin_prefixsize;
constexpr int nblevel = kq_skin_nblod;

constexpr char msg_twoframes[] = "kq_skin_insertanim() warning, animation must have two frames or more!";
constexpr char msg_notfound[] = "kq_skin_cloneanim() warning: object animation not found:";

// The array functions take the address of the caller's pointer so that they can move or clear the
// table; this gives them that address as an untyped one.
template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// Bounds check shared by the clip functions: a null skin, a missing table or an index outside 0 to
// nbanim - 1 gives null. The result points into the table, so it must not be used after a clip has
// been inserted or deleted.
kq_tskinanim *clip(kq_tskin *skin, int index)
{
    if (skin == nullptr || skin->anim == nullptr || index < 0 || index >= skin->nbanim)
        return nullptr;
    return &skin->anim[index];
}

kq_tscn3d *level0(kq_tskin *skin)
{
    return skin != nullptr ? skin->scn3d[0] : nullptr;
}

// The quaternion speed, or the morph speed when the skin plays morph frames.
uint32_t trackspeed(kq_tscn3d *s)
{
    // A speed of zero means that kind of track is not played, which is why kq_skin_insertanim
    // zeroes one of the two when it recognises the other kind.
    return s->quaternspeed != 0 ? s->quaternspeed : s->morphspeed;
}

// Inverse of the clock to position step in kq_skin_updateanim, where position = clock x speed /
// 256 and a frame is 256 positions. Frame 10 is position 2560; at speed 64 that gives clock 10240,
// and 10240 x 64 / 256 is 2560 again. The division rounds down.
int clockof(int64_t position, uint32_t s)
{
    if (s == 0)
        return 0;
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint32_t>(position) * 256u) / s);
}

// Starts are the running sum of the sizes, wrapping as 32-bit words do.
void updatestart(kq_tskin *skin)
{
    // Sizes 10, 5 and 8 give starts 0, 10 and 15. This has to run after each change of a size or
    // of the table's order, because the edits find a clip's keys from its start.
    uint32_t sum = 0;
    for (int i = 0; skin->anim != nullptr && i < skin->nbanim; i++) {
        skin->anim[i].start = static_cast<int32_t>(sum);
        sum += static_cast<uint32_t>(skin->anim[i].size);
    }
}

bool hasprefix(const char *name, const char *prefix)
{
    return kq_skin_isprefix(name, prefix) != 0;
}

// Names may overlap their own tail: copied through a buffer.
void stripprefix(kq_tobj3d *o)
{
    char name[kq_obj3d_namesize];
    kq_str_copy(name, o->name + prefixsize);
    kq_obj3d_setname(o, name);
}

// Strips the prefixes without touching either speed, unlike the loop in kq_skin_insertanim, so
// replacing a clip does not change which kind of track the skin plays.
void striplevel0(kq_tscn3d *anim)
{
    for (int i = 0; anim->obj3d != nullptr && i < anim->nbobj3d; i++) {
        kq_tobj3d *o = &anim->obj3d[i];
        if (hasprefix(o->name, "lvod0_") || hasprefix(o->name, "weld0_") || hasprefix(o->name, "mrph0_"))
            stripprefix(o);
    }
}

// First object of the scene with that name, or null. With duplicate names the later objects are
// not reached, so they receive no lent keys.
kq_tobj3d *namesake(kq_tscn3d *s, const char *name)
{
    for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++)
        if (kq_str_cmpcase(s->obj3d[i].name, name) == 0)
            return &s->obj3d[i];
    return nullptr;
}

// Borrowing is recognised by the key pointer itself and not by name: a track with keys of its own
// under the same name does not count as lent, nor does a track without keys.
bool lentfrom(kq_tscn3d *owner, const kq_tquatern *keys)
{
    if (owner == nullptr || keys == nullptr)
        return false;
    for (int i = 0; owner->obj3d != nullptr && i < owner->nbobj3d; i++)
        if (owner->obj3d[i].quatern == keys)
            return true;
    return false;
}

// Clears the pointers without freeing anything, so it suits levels whose keys belong to another
// scene. The scene's longest track is worked out again afterwards, since its tracks are now empty.
void dropkeys(kq_tscn3d *s)
{
    for (int i = 0; s != nullptr && s->obj3d != nullptr && i < s->nbobj3d; i++) {
        s->obj3d[i].nbquatern = 0;
        s->obj3d[i].quatern = nullptr;
    }
    kq_scn3d_updatenbmaxanim(s);
}

// Levels 1 and 2 let go of the keys they play from level 0, so that
// nothing but level 0 frees or moves them. True when any did.
bool droplodkeys(kq_tskin *skin)
{
    bool shared = false;
    for (int l = 1; l < nblevel; l++) {
        kq_tscn3d *s = skin->scn3d[l];
        for (int i = 0; s != nullptr && s->obj3d != nullptr && i < s->nbobj3d; i++) {
            kq_tobj3d &o = s->obj3d[i];
            // Tracks with keys of their own fail this test and stay as they are.
            if (lentfrom(skin->scn3d[0], o.quatern)) {
                o.nbquatern = 0;
                o.quatern = nullptr;
                shared = true;
            }
        }
        kq_scn3d_updatenbmaxanim(s);
    }
    return shared;
}

// ---- the skins that play another's keys (cloneanim) ----

void registerclone(kq_tskin *src, kq_tskin *target)
{
    // The list is created on the first loan. It holds plain pointers to the borrowing skins, and
    // clonesource is the way back from borrower to owner.
    if (src->clonetarget == nullptr)
        src->clonetarget = kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_tskin *)), source, __LINE__);
    if (src->clonetarget == nullptr || kq_xarray_insertcellenddebug(src->clonetarget, source, __LINE__) == nullptr)
        return;
    kq_xarray_setcellvoid(src->clonetarget, kq_xarray_getnbcell(src->clonetarget) - 1, 0, target);
    target->clonesource = src;
}

// Looks at cell 0 and nothing else. The loops built on it end because kq_skin_uncloneanim takes
// the skin off this list; without that they would get the same skin again and again.
kq_tskin *firsttarget(kq_tskin *src)
{
    if (src->clonetarget == nullptr || kq_xarray_getnbcell(src->clonetarget) <= 0)
        return nullptr;
    return static_cast<kq_tskin *>(kq_xarray_getcellvoid(src->clonetarget, 0, 0));
}

// Around an edit of level 0's keys, which may move them: the borrowers
// first let go, and take the keys again once the edit is done.
struct kq_tkeyedit {
    // The owner of the keys being edited; the other fields record who had borrowed from it.
    kq_tskin *skin;
    bool lod = false;
    // Count and table of the skins to lend to again. They are kept here because letting go empties
    // the source's own list.
    int32_t nbtarget = 0;
    kq_tskin **targets = nullptr;
};

// Must run before the first change to level 0's keys and be paired with editend. Levels 1 and 2
// let go first, then the cloned skins, which lose their clip table as well as their keys.
void editbegin(kq_tkeyedit &e)
{
    e.lod = droplodkeys(e.skin);
    for (kq_tskin *t; (t = firsttarget(e.skin)) != nullptr;) {
        // Noted before the release below, which removes the skin from the list it was found in.
        if (auto *cell = static_cast<kq_tskin **>(kq_array_insertcellenddebug(
                &e.nbtarget, cells(&e.targets), sizeof(kq_tskin *), source, __LINE__)))
            *cell = t;
        kq_skin_uncloneanim(t);
    }
}

// Call this once the keys, the sizes and the starts are final: kq_skin_cloneanim copies the clip
// table to the borrowers, so a later updatestart would leave them with old starts.
void editend(kq_tkeyedit &e)
{
    // Lent again only if the levels were borrowing before the edit; an edit does not start sharing
    // by itself.
    if (e.lod)
        kq_skin_clonelodanim(e.skin);
    for (int i = 0; e.targets != nullptr && i < e.nbtarget; i++)
        kq_skin_cloneanim(e.skin, e.targets[i]);
    kq_array_freedebug(&e.nbtarget, cells(&e.targets), source, __LINE__);
}

// The link lists hang from the weld cells, so they are released before the array that holds the
// pointers to them.
void freewelds(kq_tskin *skin)
{
    for (int l = 0; l < nblevel; l++) {
        for (int w = 0; skin->weld[l] != nullptr && w < skin->nbweld[l]; w++)
            if (skin->weld[l][w].vertexlink != nullptr) {
                kq_xarray_freedebug(skin->weld[l][w].vertexlink, source, __LINE__);
                skin->weld[l][w].vertexlink = nullptr;
            }
        kq_array_freedebug(&skin->nbweld[l], cells(&skin->weld[l]), source, __LINE__);
    }
}

// (a + b) x 0.5, float by float, into a.
void average(float *a, const float *b, int n)
{
    for (int k = 0; k < n; k++)
        a[k] = (a[k] + b[k]) * 0.5f;
}

// Key j - 1 of every track of level 0 that has a key j: a copy of key j,
// or the average of both.
void mergekeys(kq_tscn3d *s, int j, bool copy)
{
    // Works on flat runs of floats, so one routine serves key records and morph vectors alike; the
    // assertion below makes sure that neither type has padding or members of another size.
    auto merge = [copy](float *a, const float *b, int n) {
        if (copy)
            std::memcpy(a, b, sizeof(float) * static_cast<size_t>(n));
        else
            average(a, b, n);
    };
    constexpr int keyfloats = sizeof(kq_tquatern) / sizeof(float);
    static_assert(sizeof(kq_tquatern) == keyfloats * sizeof(float) && sizeof(kq_tvector3) == 3 * sizeof(float));
    if (s->camera != nullptr && j < s->nbcamera)
        merge(&s->camera[j - 1].posx, &s->camera[j].posx, keyfloats);
    for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        if (o.quatern != nullptr && j < o.nbquatern)
            merge(&o.quatern[j - 1].posx, &o.quatern[j].posx, keyfloats);
        // nbmorph counts frames, while the point and normal arrays hold the frames one after the
        // other.
        if (j >= o.nbmorph)
            continue;
        // 64-bit operands keep the index products below from overflowing an int.
        const int64_t np = o.nbpoint, nn = o.nbnormal;
        // Frame j has to be stored whole. With 100 points and j = 2, points 200 to 299 are merged
        // into 100 to 199, which needs at least 300 stored points.
        if (o.morphpoint != nullptr && np > 0 && (j + 1) * np <= o.nbmorphpoint)
            merge(&o.morphpoint[(j - 1) * np].x, &o.morphpoint[j * np].x, static_cast<int>(3 * np));
        if (o.morphnormal != nullptr && nn > 0 && (j + 1) * nn <= o.nbmorphnormal)
            merge(&o.morphnormal[(j - 1) * nn].x, &o.morphnormal[j * nn].x, static_cast<int>(3 * nn));
    }
}

} // namespace

// ---- clip table ----

int kq_skin_getnbanim(kq_tskin *skin)
{
    return skin != nullptr && skin->anim != nullptr ? skin->nbanim : 0;
}

// The first clip of that name wins when names repeat; -1 when there is none.
int kq_skin_getnamedanim(kq_tskin *skin, const char *name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < kq_skin_getnbanim(skin); i++)
        if (kq_str_cmpcase(skin->anim[i].name, name) == 0)
            return i;
    return -1;
}

char *kq_skin_getanimname(kq_tskin *skin, int index)
{
    kq_tskinanim *c = clip(skin, index);
    return c != nullptr ? c->name : nullptr;
}

void kq_skin_setanimname(kq_tskin *skin, int index, const char *animname)
{
    kq_tskinanim *c = clip(skin, index);
    if (c == nullptr || animname == nullptr)
        return;
    // strncpy writes no terminator when the name fills the field, hence the explicit zero in the
    // last byte. Longer names are cut.
    std::strncpy(c->name, animname, kq_skin_animnamesize - 1);
    c->name[kq_skin_animnamesize - 1] = 0;
}

// A missing clip also reads as 0, the same value as the start of the first clip, so callers that
// must tell them apart check the index themselves.
int kq_skin_getanimstart(kq_tskin *skin, int index)
{
    kq_tskinanim *c = clip(skin, index);
    return c != nullptr ? c->start : 0;
}

int kq_skin_getanimsize(kq_tskin *skin, int index)
{
    kq_tskinanim *c = clip(skin, index);
    return c != nullptr ? c->size : 0;
}

int kq_skin_getanimevent(kq_tskin *skin, int index)
{
    kq_tskinanim *c = clip(skin, index);
    return c != nullptr ? c->event : 0;
}

// The event is a frame counted from the clip's own start, from 0 to size - 1. Values outside that
// range are ignored and the previous event stays.
void kq_skin_setanimevent(kq_tskin *skin, int index, int event)
{
    kq_tskinanim *c = clip(skin, index);
    if (c != nullptr && event >= 0 && event < c->size)
        c->event = event;
}

int kq_skin_getanimblend(kq_tskin *skin, int index)
{
    kq_tskinanim *c = clip(skin, index);
    return c != nullptr ? c->blend : 0;
}

void kq_skin_setanimblend(kq_tskin *skin, int index, int type)
{
    if (kq_tskinanim *c = clip(skin, index))
        c->blend = type;
}

int kq_skin_getanimblendanim(kq_tskin *skin, int anim)
{
    kq_tskinanim *c = clip(skin, anim);
    return c != nullptr ? c->blendanim : -1;
}

// Stores the index of another clip, or -1 for none; an index outside the table becomes -1.
// kq_skin_deleteanim keeps these indexes in step when clips move down.
void kq_skin_setanimblendanim(kq_tskin *skin, int anim, int blendanim)
{
    if (kq_tskinanim *c = clip(skin, anim))
        c->blendanim = blendanim >= -1 && blendanim < skin->nbanim ? blendanim : -1;
}

// ---- time ----

int kq_skin_initanim(kq_tskin *skin, int numanim)
{
    kq_tscn3d *s = level0(skin);
    kq_tskinanim *c = clip(skin, numanim);
    if (s == nullptr || c == nullptr || trackspeed(s) == 0)
        return 0;
    // Same scale as clockof: the start times 256 for the position and 256 again for the clock.
    // Start 10 at speed 64 gives 655360 / 64 = 10240. A speed of zero was turned away above, so
    // the division is defined.
    return static_cast<int>((static_cast<uint32_t>(c->start) << 16) / trackspeed(s));
}

// Turns both clocks into positions, keeps the new one inside the clip and returns the flags for
// what happened on the way. *newpostrack is rewritten only when the clock lies before the clip or
// has reached its end.
int kq_skin_updateanim(kq_tskin *skin, int numanim, int lastpostrack, int *newpostrack)
{
    kq_tscn3d *s = level0(skin);
    if (s == nullptr || kq_skin_getnbanim(skin) == 0 || newpostrack == nullptr)
        return 0;
    const kq_tskinanim *c = clip(skin, numanim);
    // An unknown clip number falls back to the first clip, which exists because an empty table has
    // already returned.
    if (c == nullptr)
        c = &skin->anim[0];
    const uint32_t sp = trackspeed(s);
    // Positions are the engine's 32-bit words, compared signed; the clip
    // bounds are worked in 64 bits so that no stored size can overflow.
    const int64_t last = static_cast<int32_t>((static_cast<uint32_t>(lastpostrack) * sp) >> 8);
    const int64_t now = static_cast<int32_t>((static_cast<uint32_t>(*newpostrack) * sp) >> 8);
    const int64_t first = static_cast<int64_t>(c->start) * 256;
    const int64_t eventpos = first + static_cast<int64_t>(c->event) * 256;
    // A clip runs from its first frame to its last, so 5 frames span 4 intervals, or 1024
    // positions. The last frame is where the loop closes, not an interval of its own.
    const int64_t span = (static_cast<int64_t>(c->size) - 1) * 256;
    const int64_t end = first + span;
    // A clock from before the clip is pulled to its first frame, and neither flag is raised.
    if (now < first) {
        *newpostrack = clockof(first, sp);
        return 0;
    }
    // Open on the left and closed on the right, so successive calls report an event once: with the
    // event at 3072, moving from 3000 to 3100 reports it and moving on from 3100 does not.
    if (now < end)
        return last < eventpos && eventpos <= now ? kq_skinanim_flagevent : 0;
    // Keeps the overshoot instead of restarting at the first frame. Start 10 and size 5 give first
    // 2560 and end 3584; position 3700 is 1140 past first, 1140 % 1024 = 116, so play goes on at
    // 2676. A clip of one frame or none has no span to divide by and stays at first.
    const int64_t wrapped = span > 0 ? first + (now - first) % span : first;
    *newpostrack = clockof(wrapped, sp);
    // After a loop the event counts as passed if the new position has reached it, so an event on
    // frame 0 is reported at each loop.
    return wrapped >= eventpos ? kq_skinanim_flagevent | kq_skinanim_flagloop : kq_skinanim_flagloop;
}

// Either clip can decide, and the modes are tested in a fixed order: none, quarter, half. A half
// clip followed by a quarter clip gives 0.75; if neither clip asks for one of these modes the
// result is 0.
float kq_skin_initanimblend(kq_tskin *skin, int lastanim, int nextanim)
{
    kq_tskinanim *last = clip(skin, lastanim);
    kq_tskinanim *next = clip(skin, nextanim);
    if (last == nullptr || next == nullptr)
        return 0.0f;
    auto either = [&](int mode) { return last->blend == mode || next->blend == mode; };
    if (either(kq_skinanim_blendtypenone))
        return 1.0f;
    if (either(kq_skinanim_blendtypequarter))
        return 0.75f;
    if (either(kq_skinanim_blendtypehalf))
        return 0.5f;
    return 0.0f;
}

int kq_skin_initanimblendanim(kq_tskin *skin, int lastanim, int nextanim)
{
    kq_tskinanim *next = clip(skin, nextanim);
    if (clip(skin, lastanim) == nullptr || next == nullptr)
        return nextanim;
    // Without a clip of its own to blend from, the next clip blends from the one that was playing.
    return next->blendanim == -1 ? lastanim : next->blendanim;
}

// ---- clip edits ----

void kq_skin_insertanim(kq_tskin *skin, kq_tscn3d *scn3d, const char *name)
{
    kq_tscn3d *s = level0(skin);
    // A clone plays another skin's keys: its tracks are not its own to grow.
    if (s == nullptr || scn3d == nullptr || (skin->flags & kq_skin_flagclonedanim) != 0)
        return;
    // The name prefix tells which kind of track the incoming scene carries. The speed of the other
    // kind is zeroed so that trackspeed picks the right one, and the prefix then comes off the
    // name in scn3d itself.
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        kq_tobj3d *o = &scn3d->obj3d[i];
        if (hasprefix(o->name, "lvod0_") || hasprefix(o->name, "weld0_")) {
            s->morphspeed = 0;
            stripprefix(o);
        } else if (hasprefix(o->name, "mrph0_")) {
            s->quaternspeed = 0;
            stripprefix(o);
        }
    }
    // A warning and no more: the clip is still inserted. With a single frame, kq_skin_updateanim
    // has no span to play and holds the clip at its start.
    if (scn3d->nbmaxanim < 2)
        kq_winbox_printcolorconsol(msg_twoframes, kq_bitmap_pixelconvert24to16(255, 0, 0));
    const int size = static_cast<int>(scn3d->nbmaxanim);
    kq_tkeyedit e{skin};
    editbegin(e);
    // The keys go in at the end of level 0's tracks and the clip at the end of the table, so the
    // start that updatestart gives the clip falls on these keys as long as the clips cover the
    // tracks from end to end.
    kq_scn3d_insertanim(s, static_cast<int>(s->nbmaxanim), scn3d);
    auto *c = static_cast<kq_tskinanim *>(
        kq_array_insertcellenddebug(&skin->nbanim, cells(&skin->anim), sizeof(kq_tskinanim), source, __LINE__));
    if (c != nullptr) {
        kq_str_clear(c->name);
        if (name != nullptr) {
            std::strncpy(c->name, name, kq_skin_animnamesize - 1);
            c->name[kq_skin_animnamesize - 1] = 0;
        }
        c->blend = kq_skinanim_blendtypefull;
        c->blendanim = -1;
        c->size = size;
        // The event defaults to the middle frame, 5 for a clip of 10.
        c->event = size / 2;
    }
    updatestart(skin);
    editend(e);
}

void kq_skin_replaceanim(kq_tskin *skin, int numanim, kq_tscn3d *scn3d, const char *name)
{
    kq_tskinanim *c = clip(skin, numanim);
    if (c == nullptr || scn3d == nullptr || (skin->flags & kq_skin_flagclonedanim) != 0)
        return;
    kq_tscn3d *s = level0(skin);
    kq_tkeyedit e{skin};
    editbegin(e);
    if (s != nullptr) {
        striplevel0(scn3d);
        // Old keys out, new ones in at the same start. The clip still has its old size here, which
        // is the number of keys to delete; the new size is stored further down.
        kq_scn3d_deleteanim(s, c->start, c->size);
        kq_scn3d_insertanim(s, c->start, scn3d);
    }
    if (name != nullptr) {
        std::strncpy(c->name, name, kq_skin_animnamesize - 1);
        c->name[kq_skin_animnamesize - 1] = 0;
    }
    c->size = static_cast<int>(scn3d->nbmaxanim);
    c->event = c->size / 2;
    updatestart(skin);
    editend(e);
}

void kq_skin_deleteanim(kq_tskin *skin, int numanim)
{
    kq_tskinanim *c = clip(skin, numanim);
    if (c == nullptr)
        return;
    kq_tkeyedit e{skin};
    // A clone's table is its own copy; the keys stay the source's.
    const bool own = (skin->flags & kq_skin_flagclonedanim) == 0;
    if (own) {
        editbegin(e);
        // Comes before the table cell is removed, because c points into that cell.
        kq_scn3d_deleteanim(level0(skin), c->start, c->size);
    }
    kq_array_deletecelldebug(&skin->nbanim, cells(&skin->anim), sizeof(kq_tskinanim), numanim, source, __LINE__);
    // Clips after the deleted one move down by one. When clip 1 goes, a blendanim of 3 becomes 2
    // and a blendanim of 1 becomes -1; a stored -1 matches neither test and stays.
    for (int i = 0; skin->anim != nullptr && i < skin->nbanim; i++) {
        if (skin->anim[i].blendanim == numanim)
            skin->anim[i].blendanim = -1;
        else if (skin->anim[i].blendanim > numanim)
            skin->anim[i].blendanim--;
    }
    updatestart(skin);
    if (own)
        editend(e);
}

// Halves a clip's keys, rounding up, by merging neighbours. Frames 0 to 4 end as 0, the average of
// 2 and 3, and 4; frames 0 to 3 end as 0 and 3. Clips under three frames are left alone.
void kq_skin_optimizeanim(kq_tskin *skin, int numanim)
{
    kq_tskinanim *c = clip(skin, numanim);
    kq_tscn3d *s = level0(skin);
    if (c == nullptr || c->size < 3 || s == nullptr || (skin->flags & kq_skin_flagclonedanim) != 0)
        return;
    kq_tkeyedit e{skin};
    editbegin(e);
    const int n = c->size / 2;
    // Halved along with the frames, which keeps it inside the clip: the last frame of 5, event 4,
    // becomes 2 in a clip of 3.
    c->event >>= 1;
    for (int i = 1; i <= n; i++) {
        // Earlier deletions have already closed the gaps, so going one key further per pass moves
        // two original frames ahead.
        const int j = c->start + i;
        // The first pass just drops the second frame, so the clip's opening key stays exact. A
        // copy is used when the current size is odd and j is the clip's last key, so that key
        // survives unblended.
        if (i > 1)
            mergekeys(s, j, (c->size & 1) != 0 && c->size == i + 1);
        kq_scn3d_deleteanim(s, j, 1);
        // The size shrinks inside the loop and the copy test above reads the current value; n was
        // fixed beforehand for that reason.
        c->size--;
    }
    updatestart(skin);
    editend(e);
}

// ---- key sharing ----

void kq_skin_clonelodanim(kq_tskin *skin)
{
    // Lends pointers and counts, not copies, so level 0 must keep its key arrays in place until
    // droplodkeys or dropkeys has run. Objects without a namesake in the lower level are passed
    // over.
    kq_tscn3d *s = level0(skin);
    if (s == nullptr)
        return;
    for (int l = 1; l < nblevel; l++) {
        kq_tscn3d *lod = skin->scn3d[l];
        if (lod == nullptr)
            continue;
        for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++) {
            kq_tobj3d *o = namesake(lod, s->obj3d[i].name);
            if (o == nullptr)
                continue;
            o->nbquatern = s->obj3d[i].nbquatern;
            o->quatern = s->obj3d[i].quatern;
        }
        kq_scn3d_updatenbmaxanim(lod);
    }
}

void kq_skin_install(kq_tworld3d *world, kq_tskin *skin)
{
    if (world == nullptr || skin == nullptr)
        return;
    // The sharing is renewed on each install because kq_skin_uninstall empties the tracks of
    // levels 1 and 2.
    kq_skin_clonelodanim(skin);
    const kq_tskinworldlend *lend = kq_skin_getworldlend();
    for (int l = 0; l < nblevel; l++)
        lend->installskin(world, skin, l);
}

void kq_skin_uninstall(kq_tworld3d *world, kq_tskin *skin)
{
    if (world == nullptr || skin == nullptr)
        return;
    const kq_tskinworldlend *lend = kq_skin_getworldlend();
    for (int l = 0; l < nblevel; l++)
        if (skin->scn3d[l] != nullptr)
            lend->uninstallskin(world, skin, l);
    // Starts at level 1: level 0 keeps its keys, so a later install can lend them again.
    for (int l = 1; l < nblevel; l++)
        dropkeys(skin->scn3d[l]);
}

// Makes target play skin's keys on its three levels, with its own copy of the clip table. Neither
// skin may already be a clone, so a borrower cannot lend on what it has borrowed.
void kq_skin_cloneanim(kq_tskin *skin, kq_tskin *target)
{
    if (skin == nullptr || target == nullptr || skin == target ||
        ((skin->flags | target->flags) & kq_skin_flagclonedanim) != 0)
        return;
    // Target is not yet flagged as a clone, so each deletion also removes the clip's keys from its
    // level 0. Deleting index 0 until none is left works because the later clips move down.
    while (kq_skin_getnbanim(target) > 0)
        kq_skin_deleteanim(target, 0);
    if (kq_tscn3d *s = skin->scn3d[0]) {
        // Keys the target still owns outside its clips go before the
        // pointers are overwritten; its levels 1 and 2 only borrow.
        droplodkeys(target);
        for (int i = 0; target->scn3d[0] != nullptr && target->scn3d[0]->obj3d != nullptr &&
                        i < target->scn3d[0]->nbobj3d;
             i++) {
            kq_tobj3d &o = target->scn3d[0]->obj3d[i];
            if (o.quatern != nullptr)
                kq_array_freedebug(&o.nbquatern, cells(&o.quatern), source, __LINE__);
        }
        for (int l = 0; l < nblevel; l++) {
            kq_tscn3d *lod = target->scn3d[l];
            if (lod == nullptr)
                continue;
            for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++) {
                kq_tobj3d *o = namesake(lod, s->obj3d[i].name);
                // Reported and skipped: the remaining objects still receive their keys.
                if (o == nullptr) {
                    char line[kq_scn3d_namesize];
                    kq_str_copy(line, msg_notfound);
                    kq_str_append(line, s->obj3d[i].name);
                    kq_winbox_printconsol(line);
                    continue;
                }
                o->nbquatern = s->obj3d[i].nbquatern;
                o->quatern = s->obj3d[i].quatern;
            }
            kq_scn3d_updatenbmaxanim(lod);
        }
    }
    // A copy of the table, so a name, event or blend set on the clone does not reach the source.
    if (skin->anim != nullptr && skin->nbanim > 0)
        kq_array_copydebug(&target->nbanim, cells(&target->anim), sizeof(kq_tskinanim), skin->nbanim, skin->anim,
                           source, __LINE__);
    // From here on the insert, replace and optimize edits refuse this skin, and
    // kq_skin_uncloneanim accepts it.
    target->flags |= kq_skin_flagclonedanim;
    registerclone(skin, target);
}

void kq_skin_uncloneanim(kq_tskin *skin)
{
    if (skin == nullptr || (skin->flags & kq_skin_flagclonedanim) == 0)
        return;
    // Every level lets go of the source's keys and the source's list of it.
    kq_skin_dropsharedkeys(skin);
    // The copied table goes with the borrowed keys, so the skin is left without clips until it is
    // given new ones or cloned again.
    kq_array_freedebug(&skin->nbanim, cells(&skin->anim), source, __LINE__);
    skin->flags &= ~kq_skin_flagclonedanim;
}

// ---- release ----

int kq_skin_free(kq_tworld3d *world, kq_tskin *skin)
{
    if (skin == nullptr)
        return 0;
    // ref counts the holders beyond the first: with ref 2, two calls return 1 and 0 and the third
    // releases the skin and returns -1.
    if (--skin->ref >= 0)
        return skin->ref;
    // If this skin is itself a borrower, it lets go of the source's keys before its own scenes are
    // deleted.
    kq_skin_uncloneanim(skin);
    // No clone may go on playing keys that are about to be freed.
    for (kq_tskin *t; (t = firsttarget(skin)) != nullptr;)
        kq_skin_uncloneanim(t);
    kq_skin_dropsharedkeys(skin);
    if (skin->clonetarget != nullptr)
        kq_xarray_freedebug(skin->clonetarget, source, __LINE__);
    kq_array_freedebug(&skin->nbanim, cells(&skin->anim), source, __LINE__);
    freewelds(skin);
    if (world != nullptr) {
        const kq_tskinworldlend *lend = kq_skin_getworldlend();
        for (int l = 0; l < nblevel; l++)
            if (skin->scn3d[l] != nullptr) {
                lend->deletescn3d(world, skin->scn3d[l]);
                skin->scn3d[l] = nullptr;
            }
    }
    // Called while the skin's memory still exists, because both the callback and its argument are
    // read from it.
    if (skin->parentvalue != nullptr && skin->parentcallback != nullptr)
        skin->parentcallback(skin->parentvalue);
    kq_mem_deallocdebug(skin, source, __LINE__);
    return -1;
}
