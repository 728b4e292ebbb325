#ifndef KQ_PLAYER_H
#define KQ_PLAYER_H

// Player control: input values that scripts write each frame drive the
// actor of an automat through eight states (standard, jumps, fight, hit,
// death, dead), and the automat messages of its queue are obeyed.

#include <cstdint>

#include "kq_actor.h"
#include "kq_parentclass.h"

struct kq_tautomat;

enum kq_tplayerstate : int {
    kq_player_statestandard = 0,
    kq_player_statejumpstart = 1,
    kq_player_statejump = 2,
    kq_player_statejumpend = 3,
    kq_player_statefight = 4,
    kq_player_statehit = 5,
    kq_player_statedeath = 6,
    kq_player_statedead = 7,
    kq_player_numstate = 8
};

constexpr int kq_player_flagmove = 0x1;
constexpr int kq_player_flagrun = 0x2;
constexpr int kq_player_flagjump = 0x4;
constexpr int kq_player_flagdisabled = 0x10;

struct kq_tplayer {
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t flags;
    int32_t state;
    kq_tactor *actor; // not owned: its automat owns the player
    int32_t headangxmin, headangxmax; // 0 .. 8191
    int32_t keyup, keydown, keyleft, keyright;
    int32_t keyturnx, keyturny; // signed rates
    int32_t keyrun, keyjump, keyfire;
};

using kq_tplayerstatehandler = void (*)(kq_tplayer *player);
using kq_tplayermessagehandler = int (*)(kq_tautomat *automat, kq_tbasemessage *message);

// The handlers by state and by message code (null: the code has none),
// and the player whose messages are being handled.
struct kq_tglobalplayer {
    kq_tplayerstatehandler state[kq_player_numstate];
    kq_tplayermessagehandler message[13];
    kq_tplayer *current;
};
extern kq_tglobalplayer ptr_tglobalplayer;

// ---- lifecycle (kq_player.cpp) ----

// Both need an installed level: without one it is reported and new gives
// null, free 0.
kq_tplayer *kq_player_new();
// Below 0 holders: the owner goes, and the automat that still names the
// player lets go of it.
int kq_player_free(kq_tplayer *player);
kq_tplayer *kq_player_addref(kq_tplayer *player);
int kq_player_getref(kq_tplayer *player);
void *kq_player_getparentclass(kq_tplayer *player);
kq_tplayer *kq_player_setparentclass(kq_tplayer *player, void *value, kq_tparentcallback callback);
// Only an actor with an automat: it becomes the automat's player (the
// automat it drove before lets go; the automat's player before is unlinked,
// not freed), the head limits come from the sheet.
void kq_player_setactor(kq_tplayer *player, kq_tactor *actor);
void kq_player_setheadangxlimit(kq_tplayer *player, int min, int max);
void kq_player_enable(kq_tplayer *player);
void kq_player_disable(kq_tplayer *player);
int kq_player_isenabled(kq_tplayer *player);
void kq_player_ressurect(kq_tplayer *player, float life);

// Plain field access: the player must exist.
int kq_player_getflag(kq_tplayer *player);
int kq_player_getstate(kq_tplayer *player);
void kq_player_setstate(kq_tplayer *player, int state);
kq_tactor *kq_player_getactor(kq_tplayer *player);

#define KQ_PLAYER_KEYS(X)                                                                                              \
    X(up)                                                                                                              \
    X(down)                                                                                                            \
    X(left)                                                                                                            \
    X(right)                                                                                                           \
    X(turnx)                                                                                                           \
    X(turny)                                                                                                           \
    X(run)                                                                                                             \
    X(jump)                                                                                                            \
    X(fire)

#define KQ_PLAYER_DECLAREKEY(k)                                                                                        \
    int kq_player_getkey##k(kq_tplayer *player);                                                                       \
    void kq_player_setkey##k(kq_tplayer *player, int value);
KQ_PLAYER_KEYS(KQ_PLAYER_DECLAREKEY)
#undef KQ_PLAYER_DECLAREKEY

// ---- the frame step and messages (kq_player.cpp) ----

// Requires the actor and its automat.
void kq_player_manage(kq_tplayer *player);
// 1 when a handler kept its message this frame.
int kq_player_managemessage(kq_tplayer *player);
int kq_player_managemessagedisable(kq_tautomat *automat, kq_tbasemessage *message);
int kq_player_managemessagekilllife(kq_tautomat *automat, kq_tbasemessage *message);

// ---- the state handlers (kq_playerstate.cpp) ----

void kq_player_managestandard(kq_tplayer *player);
void kq_player_managejumpstart(kq_tplayer *player);
void kq_player_managejump(kq_tplayer *player);
void kq_player_managejumpend(kq_tplayer *player);
void kq_player_managefight(kq_tplayer *player);
void kq_player_managehit(kq_tplayer *player);
void kq_player_managedeath(kq_tplayer *player);
void kq_player_managedead(kq_tplayer *player);
// A sound of the automat heard from the level's camera.
void kq_player_playsound(kq_tautomat *automat, int sound);

#endif
