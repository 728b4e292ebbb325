// Levels: the savegame section of the memory-card stream (the trigger
// boxes' and the actors' state), and the script labels that save and load
// the classes' own state beside it.
#include <cstdint>
#include <cstring>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_eventbox.h"
#include "kq_player.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_weapon.h"

using kq_baselocal::notinstalled;
using kq_baselocal::source;

namespace {

// Ints and floats take the same four bytes.
constexpr int valuesize = kq_stream_intsize;

constexpr const char *sectionopen = "BASE";
constexpr const char *sectionclose = "base";

// One item of the section: an opening tag, the values of one object and a
// closing tag. The section has no counts, so every item keeps a fixed size.
struct carditem {
    const char *open;
    const char *close;
    int nbvalue;
    void (*write)(kq_tstream *stream, void *object);
    void (*read)(kq_tstream *stream, kq_tbase *level, void *object);
};

constexpr int64_t itemsize(const carditem &item)
{
    return 2 * kq_stream_tagsize + int64_t{item.nbvalue} * valuesize;
}

void writefloats(kq_tstream *stream, float x, float y, float z)
{
    kq_stream_writefloat(stream, x);
    kq_stream_writefloat(stream, y);
    kq_stream_writefloat(stream, z);
}

void writeints(kq_tstream *stream, int x, int y, int z)
{
    kq_stream_writeint(stream, x);
    kq_stream_writeint(stream, y);
    kq_stream_writeint(stream, z);
}

void writeswitch(kq_tstream *stream, int on)
{
    kq_stream_writeint(stream, on != 0 ? 1 : 0);
}

// In stream order: an argument list would leave the order open.
void readfloats(kq_tstream *stream, float (&v)[3])
{
    for (float &f : v)
        f = kq_stream_readfloat(stream);
}

void readints(kq_tstream *stream, int (&v)[3])
{
    for (int &i : v)
        i = kq_stream_readint(stream);
}

bool readswitch(kq_tstream *stream)
{
    return kq_stream_readint(stream) != 0;
}

void readswitch(kq_tstream *stream, kq_tactor *actor, void (*enable)(kq_tactor *), void (*disable)(kq_tactor *))
{
    if (readswitch(stream))
        enable(actor);
    else
        disable(actor);
}

// The eight speeds in stream order.
constexpr float (*automatspeeds[])(kq_tautomat *) = {
    kq_automat_getspeedwalk,  kq_automat_getspeedwalkdown, kq_automat_getspeedwalkleft, kq_automat_getspeedwalkright,
    kq_automat_getspeedrun,   kq_automat_getspeedrundown,  kq_automat_getspeedrunleft,  kq_automat_getspeedrunright};
constexpr void (*automatsetspeeds[])(kq_tautomat *, float) = {
    kq_automat_setspeedwalk,  kq_automat_setspeedwalkdown, kq_automat_setspeedwalkleft, kq_automat_setspeedwalkright,
    kq_automat_setspeedrun,   kq_automat_setspeedrundown,  kq_automat_setspeedrunleft,  kq_automat_setspeedrunright};

void writebox(kq_tstream *stream, void *object)
{
    auto *box = static_cast<kq_teventbox *>(object);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    kq_eventbox_getpos(box, &x, &y, &z);
    writeswitch(stream, kq_eventbox_isenabled(box));
    writefloats(stream, x, y, z);
}

void readbox(kq_tstream *stream, kq_tbase *, void *object)
{
    auto *box = static_cast<kq_teventbox *>(object);
    if (readswitch(stream))
        kq_eventbox_enable(box);
    else
        kq_eventbox_disable(box);
    float pos[3];
    readfloats(stream, pos);
    kq_eventbox_setpos(box, pos[0], pos[1], pos[2]);
}

void writeactor(kq_tstream *stream, void *object)
{
    auto *actor = static_cast<kq_tactor *>(object);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    kq_actor_getpos(actor, &x, &y, &z);
    writefloats(stream, x, y, z);
    int ax = 0, ay = 0, az = 0;
    kq_actor_getang(actor, &ax, &ay, &az);
    writeints(stream, ax, ay, az);
    kq_stream_writeint(stream, kq_actor_getmodelindex(actor));
    writeswitch(stream, kq_actor_getdisplaystate(actor));
    kq_actor_getheadang(actor, &ax, &ay, &az);
    writeints(stream, ax, ay, az);
    float height = 0.0f, radius = 0.0f;
    kq_actor_getcolcylinder(actor, &height, &radius);
    kq_stream_writefloat(stream, height);
    kq_stream_writefloat(stream, radius);
    writeswitch(stream, kq_actor_iscollision2d(actor));
    writeswitch(stream, kq_actor_iscollision3d(actor));
    writeswitch(stream, kq_actor_iscollisionactor(actor));
}

void readactor(kq_tstream *stream, kq_tbase *level, void *object)
{
    auto *actor = static_cast<kq_tactor *>(object);
    float pos[3];
    readfloats(stream, pos);
    kq_actor_setpos(actor, pos[0], pos[1], pos[2]);
    // The collision history starts again where the actor now stands.
    kq_actor_resetpos(actor);
    int ang[3];
    readints(stream, ang);
    kq_actor_setang(actor, ang[0], ang[1], ang[2]);
    kq_actor_setmodelindex(level, actor, kq_stream_readint(stream));
    readswitch(stream, actor, kq_actor_setdisplayon, kq_actor_setdisplayoff);
    readints(stream, ang);
    kq_actor_setheadang(actor, ang[0], ang[1], ang[2]);
    const float height = kq_stream_readfloat(stream);
    const float radius = kq_stream_readfloat(stream);
    kq_actor_setcolcylinder(actor, height, radius);
    readswitch(stream, actor, kq_actor_enablecollision2d, kq_actor_disablecollision2d);
    readswitch(stream, actor, kq_actor_enablecollision3d, kq_actor_disablecollision3d);
    readswitch(stream, actor, kq_actor_enablecollisionactor, kq_actor_disablecollisionactor);
}

// Enabled, position.
constexpr carditem boxitem = {"EVEN", "even", 4, writebox, readbox};
// Position, angles, model index, display, head angles, cylinder height and
// radius, the walking, 3D and actor collision switches.
constexpr carditem actoritem = {"ACTR", "actr", 16, writeactor, readactor};
static_assert(itemsize(boxitem) == 24);
static_assert(itemsize(actoritem) == 72);

void writeautomat(kq_tstream *stream, void *object)
{
    auto *automat = static_cast<kq_tautomat *>(object);
    int ax = 0, ay = 0, az = 0;
    kq_automat_getang(automat, &ax, &ay, &az);
    writeints(stream, ax, ay, az);
    kq_stream_writeint(stream, kq_automat_isenabled(automat));
    kq_stream_writeint(stream, kq_automat_getstate(automat));
    kq_stream_writefloat(stream, kq_automat_getlife(automat));
    kq_stream_writeint(stream, kq_automat_getflagagressive(automat));
    kq_stream_writefloat(stream, kq_automat_getheadstandardheight(automat));
    kq_stream_writefloat(stream, kq_automat_getvisibilityradius(automat));
    for (float (*get)(kq_tautomat *) : automatspeeds)
        kq_stream_writefloat(stream, get(automat));
    kq_stream_writefloat(stream, kq_automat_getrunlimit(automat));
    kq_stream_writefloat(stream, kq_automat_getpower(automat));
    kq_stream_writeint(stream, kq_automat_getcurrentweapon(automat));
}

void readautomat(kq_tstream *stream, kq_tbase *, void *object)
{
    auto *automat = static_cast<kq_tautomat *>(object);
    int ang[3];
    readints(stream, ang);
    kq_automat_setang(automat, ang[0], ang[1], ang[2]);
    if (readswitch(stream))
        kq_automat_enable(automat);
    else
        kq_automat_disable(automat);
    kq_automat_setstate(automat, kq_stream_readint(stream));
    kq_automat_setlife(automat, kq_stream_readfloat(stream));
    if (readswitch(stream))
        kq_automat_setflagagressive(automat);
    else
        kq_automat_resetflagagressive(automat);
    kq_automat_setheadstandardheight(automat, kq_stream_readfloat(stream));
    kq_automat_setvisibilityradius(automat, kq_stream_readfloat(stream));
    for (void (*set)(kq_tautomat *, float) : automatsetspeeds)
        set(automat, kq_stream_readfloat(stream));
    kq_automat_setrunlimit(automat, kq_stream_readfloat(stream));
    kq_automat_setpower(automat, kq_stream_readfloat(stream));
    kq_automat_setcurrentweapon(automat, kq_stream_readint(stream));
}

void writeweapon(kq_tstream *stream, void *object)
{
    auto *weapon = static_cast<kq_tweapon *>(object);
    kq_stream_writeint(stream, kq_weapon_getnbproj(weapon));
    writeswitch(stream, kq_weapon_isenabled(weapon));
}

void readweapon(kq_tstream *stream, kq_tbase *, void *object)
{
    auto *weapon = static_cast<kq_tweapon *>(object);
    kq_weapon_setnbproj(weapon, kq_stream_readint(stream));
    if (readswitch(stream))
        kq_weapon_enable(weapon);
    else
        kq_weapon_disable(weapon);
}

void writeplayer(kq_tstream *stream, void *object)
{
    writeswitch(stream, kq_player_isenabled(static_cast<kq_tplayer *>(object)));
}

void readplayer(kq_tstream *stream, kq_tbase *, void *object)
{
    auto *player = static_cast<kq_tplayer *>(object);
    if (readswitch(stream))
        kq_player_enable(player);
    else
        kq_player_disable(player);
}

// Angles, enabled, state, life, aggressive, head standard height,
// visibility radius, eight speeds, run limit, power, current weapon.
constexpr carditem automatitem = {"AUTM", "autm", 20, writeautomat, readautomat};
// Remaining projectiles, enabled.
constexpr carditem weaponitem = {"WEAP", "weap", 2, writeweapon, readweapon};
static_assert(itemsize(automatitem) == 88);
// Enabled.
constexpr carditem playeritem = {"PLYR", "plyr", 1, writeplayer, readplayer};
static_assert(itemsize(weaponitem) == 16);
static_assert(itemsize(playeritem) == 12);

// The items of one actor, in stream order: its own, then those of what it
// plays with (its automat, the automat's weapons and its player).
template <typename F> void eachactoritem(kq_tactor *actor, F &&f)
{
    f(actoritem, static_cast<void *>(actor));
    kq_tautomat *automat = kq_actor_getptrautomat(actor);
    if (automat == nullptr)
        return;
    f(automatitem, static_cast<void *>(automat));
    for (int i = 0; i < kq_automat_getnbweapon(automat); i++)
        f(weaponitem, static_cast<void *>(kq_automat_getindexedweapon(automat, i)));
    if (kq_automat_getptrplayer(automat) != nullptr)
        f(playeritem, static_cast<void *>(kq_automat_getptrplayer(automat)));
}

// The items between the section's tags, in stream order, each with its
// object: the writer, the check and the reader walk the same layout.
template <typename F> void eachitem(kq_tbase *level, F &&f)
{
    for (int i = 0; i < kq_base_getnbeventbox(level); i++)
        f(boxitem, static_cast<void *>(kq_base_getindexedeventbox(level, i)));
    for (int i = 0; i < kq_base_getnbactor(level); i++)
        eachactoritem(kq_base_getindexedactor(level, i), f);
}

// The first tag of the level's layout that the stream does not hold at its
// place from the read position (cut off counts as not held); null when
// every one is there.
const char *findmismatch(kq_tbase *level, kq_tstream *stream, int64_t *at)
{
    const auto *bytes = static_cast<const uint8_t *>(kq_stream_getbuffer(stream));
    const int64_t size = kq_stream_getsize(stream);
    int64_t offset = kq_stream_getpos(stream);
    const char *missing = nullptr;
    auto expect = [&](const char *tag, int64_t skip) {
        if (missing != nullptr)
            return;
        if (offset + kq_stream_tagsize > size || std::memcmp(bytes + offset, tag, kq_stream_tagsize) != 0) {
            missing = tag;
            *at = offset;
            return;
        }
        offset += kq_stream_tagsize + skip;
    };
    expect(sectionopen, 0);
    eachitem(level, [&](const carditem &item, void *) {
        expect(item.open, int64_t{item.nbvalue} * valuesize);
        expect(item.close, 0);
    });
    expect(sectionclose, 0);
    return missing;
}

// A section of another layout, or cut short, is refused before anything
// changes: read in step it would leave the level half restored. The stream
// reports the tag it meets at the place of the missing one (or its read
// overflow), and the read position goes back.
bool refusemismatch(kq_tbase *level, kq_tstream *stream)
{
    int64_t at = 0;
    const char *tag = findmismatch(level, stream, &at);
    if (tag == nullptr)
        return false;
    const int start = kq_stream_getpos(stream);
    const int64_t size = kq_stream_getsize(stream);
    kq_stream_setpos(stream, static_cast<int>(at < size ? at : size));
    kq_stream_readchunck(stream, tag);
    kq_stream_setpos(stream, start);
    return true;
}

// Without a stream the labels would have nothing to write to.
void runsequence(kq_tbase *level, int levellabel, int actorlabel, int line)
{
    if (level == nullptr || kq_base_getmemorycardstream() == nullptr)
        return;
    if (kq_base_isinstalled(level) == 0)
        kq_sys_interrupt(notinstalled, source, line);
    kq_baselocal::runlabel(level->scriptclass, level->label[levellabel], nullptr);
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *actor = kq_base_getindexedactor(level, i);
        if (actor != nullptr)
            kq_baselocal::runlabel(actor->scriptclass, actor->label[actorlabel], actor);
    }
}

} // namespace

void kq_base_memorycardsave(kq_tbase *level)
{
    kq_tstream *stream = kq_base_getmemorycardstream();
    if (level == nullptr || stream == nullptr)
        return;
    kq_stream_writechunck(stream, sectionopen);
    eachitem(level, [&](const carditem &item, void *object) {
        kq_stream_writechunck(stream, item.open);
        item.write(stream, object);
        kq_stream_writechunck(stream, item.close);
    });
    kq_stream_writechunck(stream, sectionclose);
}

void kq_base_memorycardload(kq_tbase *level)
{
    kq_tstream *stream = kq_base_getmemorycardstream();
    if (level == nullptr || stream == nullptr || refusemismatch(level, stream))
        return;
    kq_stream_readchunck(stream, sectionopen);
    eachitem(level, [&](const carditem &item, void *object) {
        kq_stream_readchunck(stream, item.open);
        item.read(stream, level, object);
        kq_stream_readchunck(stream, item.close);
    });
    kq_stream_readchunck(stream, sectionclose);
}

void kq_base_savesequence(kq_tbase *level)
{
    runsequence(level, kq_base_labelmemorycardsave, kq_actor_labelmemorycardsave, __LINE__);
}

void kq_base_loadsequence(kq_tbase *level)
{
    runsequence(level, kq_base_labelmemorycardload, kq_actor_labelmemorycardload, __LINE__);
}
