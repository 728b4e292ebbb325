/*
 * Defines the record of an automat and the calls that work on it, built around one global table of
 * handlers. In the frame step the record's state number and the codes of queued messages serve as
 * indexes into that table, so the enums, the counts and the table have to agree. An automat is
 * created while a level is installed, then bound to an actor, which fills its animation slots and
 * settings, and from then on stepped frame by frame. Handlers share everything through the record;
 * the family relations and the message tag belong to the whole module. Many plain accessors are
 * generated from field lists, while setters with a side effect are declared by hand.
 */
#ifndef KQ_AUTOMAT_H
#define KQ_AUTOMAT_H

// Automats: the behaviour of a computer-driven actor. It sleeps, wanders,
// chases, fights, fires its weapons, obeys the automat messages of its
// actor's queue and dies; its settings come from the actor's sheet.

#include <cstdint>

#include "kq_actor.h"
#include "kq_parentclass.h"

// These types appear here through pointers alone, so their names are enough; a source file that
// reads their members has to include their own headers.
struct kq_tpathfind;
struct kq_tplayer;
struct kq_tweapon;

// ---- states ----

enum kq_tautomatstate : int {
    // The values are written out because each one is an index into the state table of
    // kq_tglobalautomat. A new state needs the next free number, a larger kq_automat_numstate and
    // a handler in the matching entry.
    kq_automat_statesleep = 0,
    kq_automat_statewait = 1,
    kq_automat_statewalk = 2,
    kq_automat_stateturnwalk = 3,
    kq_automat_statejump = 4,
    kq_automat_staterun = 5,
    kq_automat_stateturnrun = 6,
    kq_automat_staterunpathfind = 7,
    kq_automat_stateturnrunpathfind = 8,
    kq_automat_statefight = 9,
    kq_automat_statefire = 10,
    kq_automat_stateprotect = 11,
    kq_automat_statehit = 12,
    kq_automat_statedeath = 13,
    kq_automat_statedead = 14,
    // A count, not a state: 15 entries cover the indexes 0 to 14, so 15 itself lies one past the
    // table.
    kq_automat_numstate = 15
};

// The size of the message table, so valid codes are 0 to 12. It matches the message handlers
// declared below, four with the frame step and nine for orders that span frames.
constexpr int kq_automatmessage_number = 13;
// Single bits that can be combined in one value: run and follow floor together give 0x1 | 0x4 =
// 0x5. Test them with a mask, not with an equality.
constexpr int kq_automatmessage_flagrun = 0x1;
constexpr int kq_automatmessage_flagfire = 0x2;
constexpr int kq_automatmessage_flagfollowfloor = 0x4;

// Bits of one cell of the family matrix. They have the same numbers as the first two automat
// flags, so a mask from one set gives a plausible but meaningless answer on the other; a cell of 3
// holds both relations.
constexpr int kq_automatfamily_flagenemi = 0x1;
constexpr int kq_automatfamily_flagsearch = 0x2;

// ---- flags ----

constexpr int kq_automat_flagenabled = 0x1;
// Each automat flag has its own bit so that all of them fit in the one flags field. The highest in
// use is 0x100, which makes 0x200 the next free bit.
constexpr int kq_automat_flagagressive = 0x2;
constexpr int kq_automat_flaglooktarget = 0x4;
constexpr int kq_automat_flagwaitturntarget = 0x8;
constexpr int kq_automat_flagfirewhenrun = 0x10;
// Unlike the other flags, this one has no accessor below, so it is reached through the flags field
// itself.
constexpr int kq_automat_flagfirstnode = 0x20;
constexpr int kq_automat_flagperpendicularangx = 0x40;
constexpr int kq_automat_flagperpendicularangz = 0x80;
// This bit does not fit in eight bits, so a copy of the flags in a byte would lose it.
constexpr int kq_automat_flaghiddenwhendead = 0x100;

// ---- group animation slots ----

enum kq_tautomatgroupanim : int {
    // Slots count up from 0 and index groupanim in the record. Inserting one in the middle
    // renumbers all that follow, so every table or stored number that relies on the order must
    // change with it.
    kq_automatgroupanim_wait,
    kq_automatgroupanim_waitweapon,
    kq_automatgroupanim_walk,
    kq_automatgroupanim_walkdown,
    kq_automatgroupanim_walkleft,
    kq_automatgroupanim_walkright,
    kq_automatgroupanim_walkupleft,
    kq_automatgroupanim_walkdownleft,
    kq_automatgroupanim_walkupright,
    kq_automatgroupanim_walkdownright,
    // The armed walk slots repeat the eight unarmed ones in the same order, 8 further on: walkleft
    // is 4 and walkleftweapon 12. Keep both blocks in step if code computes one from the other.
    kq_automatgroupanim_walkweapon,
    kq_automatgroupanim_walkdownweapon,
    kq_automatgroupanim_walkleftweapon,
    kq_automatgroupanim_walkrightweapon,
    kq_automatgroupanim_walkupleftweapon,
    kq_automatgroupanim_walkdownleftweapon,
    kq_automatgroupanim_walkuprightweapon,
    kq_automatgroupanim_walkdownrightweapon,
    // The three phases of a jump, slots 18 to 20, have no armed twins, so a carried weapon cannot
    // select another slot here.
    kq_automatgroupanim_jumpstart,
    kq_automatgroupanim_jump,
    kq_automatgroupanim_jumpend,
    kq_automatgroupanim_run,
    kq_automatgroupanim_rundown,
    kq_automatgroupanim_runleft,
    kq_automatgroupanim_runright,
    kq_automatgroupanim_runupleft,
    kq_automatgroupanim_rundownleft,
    kq_automatgroupanim_runupright,
    kq_automatgroupanim_rundownright,
    // The run slots follow the walk layout, again with 8 between unarmed and armed: runleft is 23
    // and runleftweapon 31.
    kq_automatgroupanim_runweapon,
    kq_automatgroupanim_rundownweapon,
    kq_automatgroupanim_runleftweapon,
    kq_automatgroupanim_runrightweapon,
    kq_automatgroupanim_runupleftweapon,
    kq_automatgroupanim_rundownleftweapon,
    kq_automatgroupanim_runuprightweapon,
    kq_automatgroupanim_rundownrightweapon,
    kq_automatgroupanim_turnleft,
    kq_automatgroupanim_turnright,
    // The distance to the armed twin is 2 here, from turnleft 37 to turnleftweapon 39, and 1 for
    // the wait slots, so no single offset serves all the groups.
    kq_automatgroupanim_turnleftweapon,
    kq_automatgroupanim_turnrightweapon,
    kq_automatgroupanim_fight,
    kq_automatgroupanim_protect,
    kq_automatgroupanim_hit,
    kq_automatgroupanim_death,
    kq_automatgroupanim_dead,
    // Comes out as 46 and sizes groupanim, so it must stay last.
    kq_automatgroupanim_number
};

// ---- sounds ----

enum kq_tautomatsound : int {
    // Each value is a row of the sound array in the record. The order is the same as in
    // KQ_AUTOMAT_SOUNDS, and the names there match the endings used here.
    kq_automat_soundsurprise,
    kq_automat_soundfight,
    kq_automat_soundfire,
    kq_automat_soundtalk,
    kq_automat_soundruntalk,
    kq_automat_soundhappy,
    kq_automat_soundhit,
    kq_automat_sounddead,
    kq_automat_nbsound
};

// The size includes the terminating zero, so a stored name has at most 511 characters.
constexpr int kq_automat_namesize = 512;

// Everything one automat carries from frame to frame. The ownership notes on the pointers decide
// what a release may destroy: the player and the weapons go with the record, while the actor, the
// target and the path data belong to others.
struct kq_tautomat {
    kq_tactor *actor;   // not owned
    kq_tplayer *player; // owned
    int32_t flags;
    void *parentvalue;
    kq_tparentcallback parentcallback;
    // The record survives while this is 0 or more, so 0 does not mean dead: from 1, two calls of
    // kq_automat_free are needed before the count falls below 0 and the teardown runs.
    int32_t ref;
    // Used as a table index, so it must stay from 0 to kq_automat_numstate - 1. It is a plain
    // integer, so the compiler does not catch a wrong value.
    int32_t state;
    int32_t currentgroupanim;
    // The wanted group. Writing it is a request: the clip changes when kq_automat_updategroupanim
    // finds the wanted group changed.
    int32_t nextgroupanim;
    void *userpointer;
    float firstlife;
    float life; // 0 or less: dead
    // Serves as row and as column of the family matrix, so it has to be below nbfamily. Insert the
    // families first, since kq_automat_setfamily ignores a number that does not exist yet.
    int32_t family;
    kq_tautomat *target; // not owned
    float targetdistance2d;
    float targetdistance3d;
    int32_t angx, angy, angz;
    int32_t targetangx, targetdeltaangx, targetangy, targetdeltaangy;
    // kq_automat_setang writes these and the actor's own angles together, so after a forced
    // heading there is no leftover turn to interpolate.
    int32_t goalangx, goalangy, goalangz;
    // With up being negative, the higher of two heads has the smaller value: -180 is above -150.
    float headheight; // negative is up
    float headstandardheight;
    float visibilityradius;
    // There are speeds for four directions but animation slots for eight, so diagonal movement has
    // no speed field of its own.
    float speedwalk, speedwalkdown, speedwalkleft, speedwalkright;
    float speedrun, speedrundown, speedrunleft, speedrunright;
    float runlimit;
    float power;
    float colsphere;
    float colcylinder;
    float colposition;
    // Valid indexes run from 0 to nbweapon - 1; with no weapons none is valid, whatever
    // currentweapon says.
    int32_t nbweapon;
    kq_tweapon **weapon; // owned, with the weapons
    int32_t currentweapon;
    kq_tpathfind *pathfind; // the level's
    int32_t waynode;
    int32_t destinationnode;
    // A float, whereas kq_automat_interpolang takes its step as an int. Converting drops the
    // fraction: 12.9 becomes 12, and a value below 1 becomes 0, a step that makes no progress.
    float speedrot;
    float jumpsize;
    float gravity;
    float distancetargetfight;
    float distancetargetdetectmin;
    float distancetargetdetectmax;
    int32_t visionanglemax;
    float distancetargetlost;
    int32_t fireanglemax;
    float movex, movez;
    float inertiax, inertiaz;
    float jumplevel;
    float jumpspeed;
    float lastjumplevel;
    int32_t jumptime;
    // Indexed by slot, each entry holding a group number of the model. An entry may be -1, so
    // check for that before using it as an index. The getter's 0 for a slot that does not exist
    // looks the same as a real group 0.
    int32_t groupanim[kq_automatgroupanim_number];
    float arearadius;
    float autosleepdistance;
    int32_t soundvolume;
    int32_t soundpitch;
    float sounddistance;
    // The names lie inside the record, 8 rows of 512 bytes, so they need no release of their own.
    char sound[kq_automat_nbsound][kq_automat_namesize];
};

using kq_tautomatstatehandler = void (*)(kq_tautomat *automat);
using kq_tautomatmessagehandler = int (*)(kq_tautomat *automat, kq_tbasemessage *message);

// The module's table: handlers by state and by message code (null: none
// yet), the family matrix ([f][t]: f's relation toward t) and the tag of the
// queue's automat messages.
struct kq_tglobalautomat {
    // Indexed by the automat's state. An entry may be null, so it has to be checked before the
    // call.
    kq_tautomatstatehandler state[kq_automat_numstate];
    // Indexed by message code, with the same null rule. The handler's result decides whether the
    // message stays queued for the next frame.
    kq_tautomatmessagehandler message[kq_automatmessage_number];
    int32_t nbfamily;
    // A square of nbfamily rows and columns in which direction matters: [0][1] and [1][0] are
    // separate cells, so mutual hostility takes two entries.
    int32_t **family;
    // Separates automat messages from others in the same actor's queue; sender and reader have to
    // use the same value.
    int32_t messageid;
};
// One object shared by all automats, not a pointer despite its prefix. Changing a handler or a
// family relation therefore affects every automat at once.
extern kq_tglobalautomat ptr_tglobalautomat;

// ---- lifecycle (kq_automat.cpp) ----

// Both need an installed level: without one it is reported and new gives
// null, free changes nothing.
kq_tautomat *kq_automat_new();
// Below 0 holders: weapons, player, the actor's link, the owner, the record
// and then the whole family matrix go; automats of the installed level
// aiming at it lose their target.
int kq_automat_free(kq_tautomat *automat);
// Each hold taken here has to be given back with its own kq_automat_free, or the count stays too
// high for the teardown to run.
kq_tautomat *kq_automat_addref(kq_tautomat *automat);
int kq_automat_getref(kq_tautomat *automat);
void *kq_automat_getparentclass(kq_tautomat *automat);
// The value is opaque to this interface, and the callback is set with it as a pair. During the
// teardown the owner's turn comes after the weapons, the player and the actor's link are gone but
// before the record is, so owner code must not count on those three.
kq_tautomat *kq_automat_setparentclass(kq_tautomat *automat, void *value, kq_tparentcallback callback);
// Binds both ways (an actor bound before lets go), fills the group slots
// from the model and reads the settings from the actor's sheet.
void kq_automat_setptractor(kq_tautomat *automat, kq_tactor *actor);

// ---- families and message id ----

int kq_automat_insertfamily();
// Takes the whole matrix; there is no call for removing a single family. Family numbers remembered
// by callers are stale afterwards.
void kq_automat_freefamily();
int kq_automat_getfamilyflag(int family, int targetfamily);
// The first family is the one that holds the opinion and the second is its object, so swapping the
// arguments edits a different cell.
void kq_automat_setfamilyflag(int family, int targetfamily, int flag);
int kq_automat_getmessageid();
void kq_automat_setmessageid(int id);

// ---- weapons ----

kq_tweapon *kq_automat_insertweapon(kq_tautomat *automat, const char *name);
// The automat owns its weapons, so a pointer obtained earlier from one of the getters must not be
// used once its weapon is deleted. Remembered indexes should be looked up again too.
void kq_automat_deleteweapon(kq_tautomat *automat, int index);
void kq_automat_freeweapon(kq_tautomat *automat);
int kq_automat_getnbweapon(kq_tautomat *automat);
kq_tweapon *kq_automat_getindexedweapon(kq_tautomat *automat, int index);
kq_tweapon *kq_automat_getnamedweapon(kq_tautomat *automat, const char *name);
int kq_automat_getweaponindex(kq_tautomat *automat, kq_tweapon *weapon);
// Gives the bare number, which need not name a held weapon. Use kq_automat_getcurrentweaponptr and
// test for null when the weapon itself is needed.
int kq_automat_getcurrentweapon(kq_tautomat *automat);
void kq_automat_setcurrentweapon(kq_tautomat *automat, int index);
// The current weapon when the index names a held one, else null.
kq_tweapon *kq_automat_getcurrentweaponptr(kq_tautomat *automat);
// 1 when the current weapon is held and still has projectiles.
int kq_automat_isarmed(kq_tautomat *automat);

// ---- motion ----

void kq_automat_project(kq_tautomat *automat, float speed, float speedgravity, int angy);
void kq_automat_resetjump(kq_tautomat *automat);
void kq_automat_resetinertiapos(kq_tautomat *automat);
// Actor axes to world axes, in place; zeros for null.
void kq_automat_transformvector2d(kq_tautomat *automat, float *x, float *z);
// Works through the pointers like the 2D form, with the height included; keep a copy if the vector
// in actor axes is still needed.
void kq_automat_transformvector3d(kq_tautomat *automat, float *x, float *y, float *z);

// ---- accessors (null: setters do nothing, getters 0) ----

kq_tactor *kq_automat_getptractor(kq_tautomat *automat);
kq_tplayer *kq_automat_getptrplayer(kq_tautomat *automat);
// The 0 returned for null equals kq_automat_statesleep, so a missing automat looks asleep here,
// while kq_automat_issleeping answers 0, not asleep, for the same null.
int kq_automat_getstate(kq_tautomat *automat);
void kq_automat_setstate(kq_tautomat *automat, int state);
// Enabled is a bit in flags and sleeping is a state, so they are two separate questions and one
// does not answer the other.
int kq_automat_isenabled(kq_tautomat *automat);
void kq_automat_enable(kq_tautomat *automat);
void kq_automat_disable(kq_tautomat *automat);
void kq_automat_sleep(kq_tautomat *automat);
void kq_automat_unsleep(kq_tautomat *automat);
int kq_automat_issleeping(kq_tautomat *automat);
void kq_automat_getang(kq_tautomat *automat, int *angx, int *angy, int *angz);
// The goal angles and the actor's too.
void kq_automat_setang(kq_tautomat *automat, int angx, int angy, int angz);
void kq_automat_gettargetang(kq_tautomat *automat, int *angx, int *angy);
void kq_automat_gettargetdeltaang(kq_tautomat *automat, int *deltaangx, int *deltaangy);
int kq_automat_getwaitturntarget(kq_tautomat *automat);
void kq_automat_setwaitturntarget(kq_tautomat *automat, int flag);
void kq_automat_looktarget(kq_tautomat *automat);
void kq_automat_dontlooktarget(kq_tautomat *automat);
int kq_automat_islookingtarget(kq_tautomat *automat);
void kq_automat_firewhenrun(kq_tautomat *automat);
void kq_automat_dontfirewhenrun(kq_tautomat *automat);
int kq_automat_isfirewhenrun(kq_tautomat *automat);
// The masked bit: 2 or 0.
int kq_automat_getflagagressive(kq_tautomat *automat);
void kq_automat_setflagagressive(kq_tautomat *automat);
void kq_automat_resetflagagressive(kq_tautomat *automat);
int kq_automat_getperpendicularangx(kq_tautomat *automat);
void kq_automat_setperpendicularangx(kq_tautomat *automat, int flag);
int kq_automat_getperpendicularangz(kq_tautomat *automat);
void kq_automat_setperpendicularangz(kq_tautomat *automat, int flag);
int kq_automat_gethiddenwhendead(kq_tautomat *automat);
void kq_automat_sethiddenwhendead(kq_tautomat *automat, int flag);
void *kq_automat_getuserpointer(kq_tautomat *automat);
void kq_automat_setuserpointer(kq_tautomat *automat, void *pointer);
float kq_automat_getfirstlife(kq_tautomat *automat);
// Sets the life too.
void kq_automat_setfirstlife(kq_tautomat *automat, float life);
// For null the result is 0, which reads as dead under the rule that 0 or less means dead.
float kq_automat_getlife(kq_tautomat *automat);
// Call this after kq_automat_setfirstlife when the two values differ: first life 100 and then life
// 40 gives 40 of 100, while the reverse order ends with both at 100.
void kq_automat_setlife(kq_tautomat *automat, float life);
int kq_automat_getfamily(kq_tautomat *automat);
// Ignored outside the families that exist.
void kq_automat_setfamily(kq_tautomat *automat, int family);
kq_tautomat *kq_automat_gettarget(kq_tautomat *automat);
void kq_automat_settarget(kq_tautomat *automat, kq_tautomat *target);
float kq_automat_getlastjumplevel(kq_tautomat *automat);
void kq_automat_resetlastjumplevel(kq_tautomat *automat);
kq_tpathfind *kq_automat_getpathfind(kq_tautomat *automat);
void kq_automat_setpathfind(kq_tautomat *automat, kq_tpathfind *pathfind);
int kq_automat_getcurrentgroupanim(kq_tautomat *automat);
int kq_automat_getnextgroupanim(kq_tautomat *automat);
void kq_automat_setnextgroupanim(kq_tautomat *automat, int group);
// 0 outside the slots.
int kq_automat_getgroupanim(kq_tautomat *automat, int slot);
// Kept when the slot exists and -1 <= value < the model's group count.
void kq_automat_setgroupanim(kq_tautomat *automat, int slot, int value);

// Each entry must be spelled exactly like a field of kq_tautomat, because accessor names are built
// from it. The order is free, but every line except the last needs its backslash. The list stays
// defined after this header, so a source file can expand it with its own macro. firstlife is
// absent because its setter changes life as well.
#define KQ_AUTOMAT_FLOATFIELDS(X)                                                                                     \
    X(headheight)                                                                                                      \
    X(headstandardheight)                                                                                              \
    X(visibilityradius)                                                                                                \
    X(speedwalk)                                                                                                       \
    X(speedwalkdown)                                                                                                   \
    X(speedwalkleft)                                                                                                   \
    X(speedwalkright)                                                                                                  \
    X(speedrun)                                                                                                        \
    X(speedrundown)                                                                                                    \
    X(speedrunleft)                                                                                                    \
    X(speedrunright)                                                                                                   \
    X(runlimit)                                                                                                        \
    X(power)                                                                                                           \
    X(colcylinder)                                                                                                     \
    X(colsphere)                                                                                                       \
    X(colposition)                                                                                                     \
    X(speedrot)                                                                                                        \
    X(jumpsize)                                                                                                        \
    X(gravity)                                                                                                         \
    X(distancetargetfight)                                                                                             \
    X(distancetargetdetectmin)                                                                                         \
    X(distancetargetdetectmax)                                                                                         \
    X(distancetargetlost)                                                                                              \
    X(arearadius)                                                                                                      \
    X(autosleepdistance)                                                                                               \
    X(sounddistance)

// Kept apart from the floats so that the accessors take and return int. In the float list, whole
// numbers above 16777216 could lose precision on the way through.
#define KQ_AUTOMAT_INTFIELDS(X)                                                                                       \
    X(visionanglemax)                                                                                                  \
    X(fireanglemax)                                                                                                    \
    X(soundvolume)                                                                                                     \
    X(soundpitch)

// An entry supplies the ending of a setter's name: runtalk gives kq_automat_setsoundruntalk, whose
// matching row is kq_automat_soundruntalk, number 4.
#define KQ_AUTOMAT_SOUNDS(X)                                                                                          \
    X(surprise)                                                                                                        \
    X(fight)                                                                                                           \
    X(fire)                                                                                                            \
    X(talk)                                                                                                            \
    X(runtalk)                                                                                                         \
    X(happy)                                                                                                           \
    X(hit)                                                                                                             \
    X(dead)

// Pastes the field name into a getter and a setter: gravity becomes kq_automat_getgravity and
// kq_automat_setgravity. A text search for the full name will not find the declaration here.
#define KQ_AUTOMAT_DECLAREFLOAT(f)                                                                                    \
    float kq_automat_get##f(kq_tautomat *automat);                                                                     \
    void kq_automat_set##f(kq_tautomat *automat, float value);
#define KQ_AUTOMAT_DECLAREINT(f)                                                                                      \
    int kq_automat_get##f(kq_tautomat *automat);                                                                       \
    void kq_automat_set##f(kq_tautomat *automat, int value);
#define KQ_AUTOMAT_DECLARESOUND(s) void kq_automat_setsound##s(kq_tautomat *automat, const char *name);
// The accessors come into being at these three expansions. The helper macros are undefined
// straight afterwards so that they do not leak into files that include this header.
KQ_AUTOMAT_FLOATFIELDS(KQ_AUTOMAT_DECLAREFLOAT)
KQ_AUTOMAT_INTFIELDS(KQ_AUTOMAT_DECLAREINT)
KQ_AUTOMAT_SOUNDS(KQ_AUTOMAT_DECLARESOUND)
#undef KQ_AUTOMAT_DECLAREFLOAT
#undef KQ_AUTOMAT_DECLAREINT
#undef KQ_AUTOMAT_DECLARESOUND

// ---- the frame step (kq_automatstate.cpp) ----

void kq_automat_manage(kq_tautomat *automat);
// Starts a member of the wanted group when it changes, now and then
// another at the end of a clip.
void kq_automat_updategroupanim(kq_tautomat *automat);
// One step toward each angle; an axis within a step lands on it. 1 when
// all three did.
int kq_automat_interpolang(kq_tautomat *automat, int angx, int angy, int angz, int step);
// How far the heading lies from the actor's facing, -4096 .. 4096.
int kq_automat_getdeltaanglook(kq_tautomat *automat);
// 1 while a message occupies the automat this frame.
int kq_automat_managemessage(kq_tautomat *automat);

// The state handlers of the table.
void kq_automat_managesleep(kq_tautomat *automat);
// The state handlers share the signature of kq_tautomatstatehandler, which lets them sit in one
// table. They return nothing, so a change of state has to be made through the record.
void kq_automat_managewait(kq_tautomat *automat);
void kq_automat_managewalk(kq_tautomat *automat);
void kq_automat_manageturnwalk(kq_tautomat *automat);
void kq_automat_managejump(kq_tautomat *automat);
void kq_automat_managerun(kq_tautomat *automat);
void kq_automat_manageturnrun(kq_tautomat *automat);
void kq_automat_managerunpathfind(kq_tautomat *automat);
void kq_automat_manageturnrunpathfind(kq_tautomat *automat);
void kq_automat_managedeath(kq_tautomat *automat);
void kq_automat_managedead(kq_tautomat *automat);

// The message handlers of the table: 1 keeps the message.
int kq_automat_managemessagedisable(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessagesleep(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessagekilllife(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessagesettarget(kq_tautomat *automat, kq_tbasemessage *message);

// ---- orders that span frames (kq_automatorder.cpp) ----

int kq_automat_managemessagewait(kq_tautomat *automat, kq_tbasemessage *message);
// An order that needs several frames returns 1 until it is finished, which keeps its message and
// has the handler called again. A path that fails to return 0 in the end would keep the automat
// occupied.
int kq_automat_managemessageanim(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessagemovetoactor(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessagemovetopos(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessagefollowpath(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessageturntoang(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessageturntoactor(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessageturntopos(kq_tautomat *automat, kq_tbasemessage *message);
int kq_automat_managemessagefire(kq_tautomat *automat, kq_tbasemessage *message);

// ---- target and combat (kq_automatcombat.cpp) ----

// The target after its update or search; null when none.
kq_tautomat *kq_automat_checktarget(kq_tautomat *automat);
// Dead means 0 or less, so a blow larger than the life left also kills: 40 taken from 30 is
// enough, and tests for death must not compare with exactly 0.
void kq_automat_killlife(kq_tautomat *automat, kq_tautomat *attacker, float numlife, int flaghit);
// This and the three handlers after it fill the state entries 9 to 12. They are declared apart
// from the others because they live with the combat code, but they obey the same signature.
void kq_automat_managefight(kq_tautomat *automat);
void kq_automat_managefire(kq_tautomat *automat);
void kq_automat_manageprotect(kq_tautomat *automat);
void kq_automat_managehit(kq_tautomat *automat);

#endif
