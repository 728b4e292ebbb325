#ifndef KQ_ACTOR_H
#define KQ_ACTOR_H

// Actors: the placed, living objects of a level, instances of its models.
// A projectile cell begins with a whole actor record.

#include <cstdint>

#include "kq_material3d.h"
#include "kq_list.h"
#include "kq_math.h"

struct kq_tautomat;
struct kq_tplayer;
struct kq_tbase;
struct kq_teventbox;
struct kq_tfield;
struct kq_tmodel;
struct kq_tphysic;
struct kq_tskin;
struct kq_tzov;

constexpr int kq_actor_namesize = 512;

// ---- flags ----

constexpr uint32_t kq_actor_flagdisplay = 0x1;
constexpr uint32_t kq_actor_flagdead = 0x2; // a finished projectile
constexpr uint32_t kq_actor_flagblendanim = 0x4;
constexpr uint32_t kq_actor_flagforcecollision = 0x8;
constexpr uint32_t kq_actor_flagnocollision2d = 0x10;
constexpr uint32_t kq_actor_flagnocollision3d = 0x20;
constexpr uint32_t kq_actor_flagnocollisionactor = 0x40;
constexpr uint32_t kq_actor_flagshadow = 0x80;
constexpr uint32_t kq_actor_flagcollided = 0x100;
constexpr uint32_t kq_actor_flagvisible = 0x200;
constexpr uint32_t kq_actor_flagpauseanim = 0x400;

// Labels of the actor's script class, -1 when absent.
enum kq_tactorlabel : int {
    kq_actor_labelinstall = 0,
    kq_actor_labeluninstall = 1,
    kq_actor_labelmanage = 2,
    kq_actor_labeldisplay3d = 3,
    kq_actor_labeldisplay2d = 4,
    kq_actor_labelmemorycardload = 5,
    kq_actor_labelmemorycardsave = 6,
    kq_actor_nblabel = 7
};

constexpr int kq_basemessage_nbparam = 16;

// Order codes; what their parameters mean belongs to the consumers.
enum kq_tbasemessagecode : int {
    kq_basemessage_disable = 0,
    kq_basemessage_sleep = 1,
    kq_basemessage_wait = 2,
    kq_basemessage_anim = 3,
    kq_basemessage_killlife = 4,
    kq_basemessage_settarget = 5,
    kq_basemessage_movetoactor = 6,
    kq_basemessage_movetopos = 7,
    kq_basemessage_followpath = 8,
    kq_basemessage_turntoang = 9,
    kq_basemessage_turntoactor = 10,
    kq_basemessage_turntopos = 11,
    kq_basemessage_fire = 12
};

// One order of an actor's queue, a cell of the installed level's message
// pool (addresses never move; zeroed when taken).
struct kq_tbasemessage {
    int32_t type;
    int32_t priority; // 31 bits
    int32_t id;       // 31 bits: the receiver
    uint64_t param[kq_basemessage_nbparam]; // int, float: first 4 bytes; long, pointer: all 8
    kq_tlist node; // payload the cell itself; next older, last newer
};

struct kq_tactor {
    char name[kq_actor_namesize];
    char classname[kq_actor_namesize];
    void *parentvalue;
    int32_t ref; // extra holders; free below 0 destroys
    kq_tdeleteparentclass parentcallback;
    uint32_t flags;
    int32_t modelindex;
    kq_tmodel *model; // the level's, cached beside the index
    kq_tfield *field; // owned
    kq_tphysic *physic;   // owned while playing
    kq_tautomat *automat; // owned while playing
    int32_t lastcount;
    int32_t animcount;
    int32_t playedanim;
    int32_t currentanim;
    int32_t blendanimcount;
    int32_t blendanimnumber;
    float blendanimfactor; // 1.0: no blend
    int32_t timefactor;    // 256: normal speed
    int32_t animevent;
    void *userpointer;
    kq_tmatrix *custommatrix; // owned
    int32_t currentsector;
    float colcylinderheight;
    float colcylinderradius;
    int32_t colcylinderid;
    float boundingsize[4]; // x, y, z and radius
    float loddistance;
    float firstpos[3];
    int32_t firstang[3];
    float previouspos[3];
    float pos[3];
    float colpos[3];
    float colnorm[3];
    int32_t ang[3];
    int32_t headang[3];
    int32_t rendersequence;
    int32_t labelresult;
    kq_tzov *scriptclass; // the level's
    int32_t label[kq_actor_nblabel];
    int32_t nbmessage;
    kq_tlist *messagelist;    // newest; cells of the level's pool
    kq_tlist *messagecurrent; // oldest pending
    int32_t soundstate; // 0 none, 1 waiting for range, 2 playing
    char soundname[kq_actor_namesize];
    int32_t soundvoice;
    int32_t soundflags;
    int32_t soundpitch;
    int32_t soundvolume;
    float sounddistance;
    float cameradistance;
    void *clonedvar; // owned while playing
    int32_t colface; // face of the world's floor mesh, -1 none
    float col3dnorm[3];
};

// ---- lifecycle ----

// Every field 0.
kq_tactor *kq_actor_new();
// Drops one holder and returns the count left; below 0 the parent callback
// runs and the sheet and the record go. Nothing of play is released here:
// the level uninstalls its actors first.
int kq_actor_free(kq_tactor *actor);
kq_tactor *kq_actor_addref(kq_tactor *actor);
int kq_actor_getref(kq_tactor *actor);
void *kq_actor_getparentclass(kq_tactor *actor);
kq_tactor *kq_actor_setparentclass(kq_tactor *actor, void *value, kq_tdeleteparentclass callback);

// Prepares the actor for play in the installed level (model bound, clock,
// positions and angles from the first ones, the sheet's keys read) / ends
// its play (script links, messages, clone buffer, physics, automat and
// custom matrix released; the matrix's release is the result).
void kq_actor_install(kq_tactor *actor);
int kq_actor_uninstall(kq_tactor *actor);
// The actor's automat, made and bound when it has none; null for null.
kq_tautomat *kq_actor_createautomat(kq_tactor *actor);
// The automat's player, made (and the automat first) when there is none.
kq_tplayer *kq_actor_createplayer(kq_tactor *actor);
// A zeroed buffer of the class's clone size (an old one is not released);
// null without a class.
void *kq_actor_clonevar(kq_tactor *actor);
int kq_actor_freeclonedvar(kq_tactor *actor);
void *kq_actor_getclonedvar(kq_tactor *actor);

// Updates the actor's sector and sets its visible flag (0x200) when it is
// displayed, in managed range and in view of the level's world.
void kq_actor_computevisibility(kq_tbase *level, kq_tactor *actor);

// ---- properties ----

// The record itself; null for null. The name setters copy at most 511
// characters.
char *kq_actor_getname(kq_tactor *actor);
void kq_actor_setname(kq_tactor *actor, const char *name);
char *kq_actor_getclassname(kq_tactor *actor);
void kq_actor_setclassname(kq_tactor *actor, const char *name);
kq_tfield *kq_actor_getfield(kq_tactor *actor);
// The old sheet is not freed.
void kq_actor_setfield(kq_tactor *actor, kq_tfield *field);

// Binds the index and the model when 0 <= index < the level's model count.
void kq_actor_setmodelindex(kq_tbase *level, kq_tactor *actor, int index);
int kq_actor_getmodelindex(kq_tactor *actor);
kq_tmodel *kq_actor_getmodel(kq_tactor *actor);
// Name of the level's model at the actor's index; null when either is null
// or the index names no model.
char *kq_actor_getmodelname(kq_tbase *level, kq_tactor *actor);
kq_tskin *kq_actor_getskin(kq_tactor *actor);

// Getters of several values write zeros for null.
void kq_actor_getfirstpos(kq_tactor *actor, float *x, float *y, float *z);
// Sets the position too.
void kq_actor_setfirstpos(kq_tactor *actor, float x, float y, float z);
void kq_actor_getfirstang(kq_tactor *actor, int *x, int *y, int *z);
// Sets the angles too.
void kq_actor_setfirstang(kq_tactor *actor, int x, int y, int z);
void kq_actor_getpos(kq_tactor *actor, float *x, float *y, float *z);
void kq_actor_setpos(kq_tactor *actor, float x, float y, float z);
void kq_actor_getang(kq_tactor *actor, int *x, int *y, int *z);
void kq_actor_setang(kq_tactor *actor, int x, int y, int z);

// ---- frame accessors (0 or null for null; setters ignore null) ----

kq_tzov *kq_actor_getclass(kq_tactor *actor);
void kq_actor_setclass(kq_tactor *actor, kq_tzov *scriptclass);
kq_tphysic *kq_actor_getphysic(kq_tactor *actor);
kq_tautomat *kq_actor_getptrautomat(kq_tactor *actor);
void *kq_actor_getuserpointer(kq_tactor *actor);
void kq_actor_setuserpointer(kq_tactor *actor, void *pointer);
kq_tmatrix *kq_actor_getcustommatrix(kq_tactor *actor);
int kq_actor_getcurrentsector(kq_tactor *actor);
float kq_actor_getloddistance(kq_tactor *actor);
void kq_actor_setloddistance(kq_tactor *actor, float distance);
float kq_actor_getcameradistance(kq_tactor *actor);
// Below 1, or the camera nearer than 3 times it.
bool kq_actor_isinmanagedrange(const kq_tactor *actor);
int kq_actor_getrendersequence(kq_tactor *actor);
void kq_actor_setrendersequence(kq_tactor *actor, int sequence);

// Writes nothing for null.
void kq_actor_getcolcylinder(kq_tactor *actor, float *height, float *radius);
void kq_actor_setcolcylinder(kq_tactor *actor, float height, float radius);
int kq_actor_getcolcylinderid(kq_tactor *actor);
void kq_actor_setcolcylinderid(kq_tactor *actor, int id);
void kq_actor_getboundingsize(kq_tactor *actor, float *x, float *y, float *z, float *radius);
void kq_actor_setboundingsize(kq_tactor *actor, float x, float y, float z, float radius);
// Writes nothing for null.
void kq_actor_getcolpos(kq_tactor *actor, float *x, float *y, float *z);
void kq_actor_setcolpos(kq_tactor *actor, float x, float y, float z);
void kq_actor_getcolnorm(kq_tactor *actor, float *x, float *y, float *z);
void kq_actor_setcolnorm(kq_tactor *actor, float x, float y, float z);
void kq_actor_getcol3dnorm(kq_tactor *actor, float *x, float *y, float *z);
void kq_actor_getheadang(kq_tactor *actor, int *x, int *y, int *z);
void kq_actor_setheadang(kq_tactor *actor, int x, int y, int z);
void kq_actor_move(kq_tactor *actor, float dx, float dy, float dz);
// No wrapping.
void kq_actor_addang(kq_tactor *actor, int dx, int dy, int dz);
// Keeps the position and restarts the collision history there.
int kq_actor_resetpos(kq_tactor *actor);

// ---- animation and sound fields ----

int kq_actor_getcurrentanim(kq_tactor *actor);
int kq_actor_getplayedanim(kq_tactor *actor);
int kq_actor_getanimcount(kq_tactor *actor);
void kq_actor_setanimcount(kq_tactor *actor, int count);
int kq_actor_getlastcount(kq_tactor *actor);
int kq_actor_getblendanimnumber(kq_tactor *actor);
int kq_actor_getblendanimcount(kq_tactor *actor);
float kq_actor_getblendanimfactor(kq_tactor *actor);
// 256 (normal speed) for null.
int kq_actor_gettimefactor(kq_tactor *actor);
// Clamped to 0 .. 65536; the value stored.
int kq_actor_settimefactor(kq_tactor *actor, int factor);
int kq_actor_getanimevent(kq_tactor *actor);
void kq_actor_resetanimevent(kq_tactor *actor);
int kq_actor_getsoundstate(kq_tactor *actor);

// Clip count of the model's skin.
int kq_actor_getnbanim(kq_tactor *actor);
// The clip asked for, clamped to the skin's clips (0 without any); it
// becomes current.
int kq_actor_setnextanim(kq_tactor *actor, int clip);

// ---- sound ----

// Plays a sound at the actor heard from the level's camera; flags 2 or 4
// make it the actor's persistent sound (4 loops it, and it waits while out
// of range). The voice of a one-shot sound, else 0.
int kq_actor_playsound(kq_tbase *level, kq_tactor *actor, const char *file, int volume, int pitch, float distance,
                       int flags);
// The level's next step applies them to the persistent sound.
void kq_actor_updatesound(kq_tactor *actor, int volume, int pitch, float distance);
// Stops a playing positioned sound, or forgets a waiting one: state 0,
// no voice; 0.
int kq_actor_stopsound(kq_tactor *actor);

// ---- flags ----

void kq_actor_setdisplayon(kq_tactor *actor);
void kq_actor_setdisplayoff(kq_tactor *actor);
int kq_actor_getdisplaystate(kq_tactor *actor);
void kq_actor_enableblendanim(kq_tactor *actor);
void kq_actor_disableblendanim(kq_tactor *actor);
int kq_actor_isblendanim(kq_tactor *actor);
void kq_actor_forcecollision(kq_tactor *actor);
// The switches answer 1 while the collision kind is on (its bit clear).
void kq_actor_enablecollision2d(kq_tactor *actor);
void kq_actor_disablecollision2d(kq_tactor *actor);
int kq_actor_iscollision2d(kq_tactor *actor);
void kq_actor_enablecollision3d(kq_tactor *actor);
void kq_actor_disablecollision3d(kq_tactor *actor);
int kq_actor_iscollision3d(kq_tactor *actor);
void kq_actor_enablecollisionactor(kq_tactor *actor);
void kq_actor_disablecollisionactor(kq_tactor *actor);
int kq_actor_iscollisionactor(kq_tactor *actor);
void kq_actor_enableshadow(kq_tactor *actor);
void kq_actor_disableshadow(kq_tactor *actor);
int kq_actor_isshadowenabled(kq_tactor *actor);
int kq_actor_getlastcollision(kq_tactor *actor);
int kq_actor_isvisible(kq_tactor *actor);
void kq_actor_pauseanim(kq_tactor *actor);
void kq_actor_resumeanim(kq_tactor *actor);
int kq_actor_isanimpaused(kq_tactor *actor);

// The existing matrix, else a new identity one.
kq_tmatrix *kq_actor_insertcustommatrix(kq_tactor *actor);
// 0 when there is none.
int kq_actor_deletecustommatrix(kq_tactor *actor);

// ---- clips, perception, measures and vectors (kq_actoranim.cpp) ----

// The perception tests of checkactorvisible.
constexpr int kq_actor_checkactorvisible_cone = 1;
constexpr int kq_actor_checkactorvisible_ray = 2;

// Plays the current clip from its start without blending; the new clock.
int kq_actor_resetanimcount(kq_tactor *actor);
// Both clocks on a random frame of the played clip, without blending; the
// clock, unchanged when the skin has no finest scene or speed, or the clip
// is not one of it.
int kq_actor_randomanimcount(kq_tactor *actor);
// 1 when the actor perceives the target: too close to miss, or in range and
// through the tests of flag (cone first); the ray asks the installed level.
int kq_actor_checkactorvisible(kq_tactor *actor, kq_tactor *target, float distancemin, float distancemax,
                               int anglemax, float headheight, float targetheadheight, float collisionradius,
                               int collisionid, int flag);
// Between the cylinder centres; 2d counts the vertical difference 4 times.
// 0 when either is null.
float kq_actor_getactordistance3d(kq_tactor *self, kq_tactor *other);
float kq_actor_getactordistance2d(kq_tactor *self, kq_tactor *other);
// Pitch and yaw from the cylinder centre toward the point and what is left
// to turn; the actor's x and y angles are reduced to 0 .. 8191 on the way.
// The yaw left (0 for null, nothing written).
int kq_actor_getangdelta(kq_tactor *actor, float posx, float posy, float posz, int *angx, int *deltaangx, int *angy,
                         int *deltaangy);
int kq_actor_getactorangdelta(kq_tactor *actor, kq_tactor *target, int *angx, int *deltaangx, int *angy,
                              int *deltaangy);
// One step of speedrot toward each goal the shorter way; an axis within a
// step lands on its goal as given. 1 when all three did (and for null).
int kq_actor_interpolang(kq_tactor *actor, int angx, int angy, int angz, int speedrot);
// The unit vector the actor faces.
void kq_actor_getvector3d(kq_tactor *actor, float *x, float *y, float *z);
// A vector of the actor's own axes in level axes, in place: by the yaw, or
// by all three angles.
void kq_actor_transformvector2d(kq_tactor *actor, float *x, float *z);
void kq_actor_transformvector3d(kq_tactor *actor, float *x, float *y, float *z);
// Places the actor distance behind the point, height below it, at the angles.
void kq_actor_setcamerafollow(kq_tactor *actor, float posx, float posy, float posz, int angx, int angy, int angz,
                              float height, float distance);
// Places the actor at the source looking at the destination.
void kq_actor_setcameratarget(kq_tactor *actor, float srcposx, float srcposy, float srcposz, float dstposx,
                              float dstposy, float dstposz, int angz);

// ---- collision (kq_actorcollision.cpp) ----
// The tests ask the installed level, the actor's own id held at 0 meanwhile.

// Walking: corrects pos x and z of the move from colpos against the level,
// probes the floor below into colpos y and colnorm; pos y is left to the
// caller. Non-zero when the move hit something or a collision was forced.
int kq_actor_testcol2d(kq_tactor *actor, int id, float height, float cylinderradius, float sphereradius);
// The whole move from colpos swept; pos stops at the contact.
int kq_actor_testcol3d(kq_tactor *actor, int id, float radius);
// Pushes two overlapping cylinders apart in x and z by their models' mass
// values; 1 when they overlapped.
int kq_actor_recalecol2dactor(kq_tactor *self, kq_tactor *other);
// 1 when self's move of this frame passes through other's cylinder.
int kq_actor_testcol2dactor(kq_tactor *self, kq_tactor *other);
// The move of this frame swept with radius against the box: 1 or 0.
int kq_actor_testeventbox(kq_tactor *actor, kq_teventbox *box, float radius);

// ---- model binding by name ----

// Binds the first model of the level of that name in any case; nothing
// changes when none bears it.
void kq_actor_setnamedmodel(kq_tbase *level, kq_tactor *actor, const char *name);

// ---- message queue ----

// Messages are cells of the installed level's pool: none without one.
constexpr int kq_actor_messagelimit = 192;
constexpr int kq_actor_messagewarning = 256;

// A zeroed message at the newest end, priority and id with bit 31 cleared.
// Refused (null) with no installed level, or at 192 messages while the
// level is locked or the actor has a range (loddistance >= 1) and is in it.
kq_tbasemessage *kq_actor_pushmessage(kq_tactor *actor, int type, int priority, int id);
int kq_actor_getnbmessage(kq_tactor *actor);
// The oldest message (*id -1, its id written back) or the oldest with that
// id; type and priority written. Nothing is written when none is found.
kq_tbasemessage *kq_actor_getnextmessage(kq_tactor *actor, int *type, int *priority, int *id);
// Removes the oldest message (id -1) or the oldest with that id; 0, or -1
// when nothing was removed.
int kq_actor_popmessage(kq_tactor *actor, int id);
// Removes every message of a priority at or above the limit (-1: all); 0.
int kq_actor_freemessage(kq_tactor *actor, int priority);

// Slots 0 .. 15; another slot or a null message reads 0 and writes
// nothing. The write forms return the slot.
int kq_actor_readmessageint(kq_tbasemessage *message, int slot);
float kq_actor_readmessagefloat(kq_tbasemessage *message, int slot);
long kq_actor_readmessagelong(kq_tbasemessage *message, int slot);
void *kq_actor_readmessagevoid(kq_tbasemessage *message, int slot);
int kq_actor_writemessageint(kq_tbasemessage *message, int slot, int value);
int kq_actor_writemessagefloat(kq_tbasemessage *message, int slot, float value);
int kq_actor_writemessagelong(kq_tbasemessage *message, int slot, long value);
int kq_actor_writemessagevoid(kq_tbasemessage *message, int slot, void *value);

#endif
