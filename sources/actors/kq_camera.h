#ifndef KQ_CAMERA_H
#define KQ_CAMERA_H

// The game camera: the one script-driven camera of a running level. Once
// installed, each kq_camera_manage places the level's camera: following a
// parent actor in first person, third person against the world or an
// isometric view, smoothed, shaken, taken over by fixed cameras while the
// actor stands in their trigger boxes, and steered by a queue of scripted
// moves. Only scripts call it; every operation acts on ptr_tcamera.

#include <cstdint>

struct kq_tactor;
struct kq_tbase;
struct kq_teventbox;
struct kq_tpath;
struct kq_txarray;

constexpr int kq_camera_modefirst = 0;
constexpr int kq_camera_modethird = 1;
constexpr int kq_camera_modeiso = 2;

constexpr int kq_camera_messagetypesetcurrent = 0;
constexpr int kq_camera_messagetyperotate = 1;
constexpr int kq_camera_messagetypefreeinterpolate = 2;
constexpr int kq_camera_messagetypetargetinterpolate = 3;
constexpr int kq_camera_messagetypeactorinterpolate = 4;
constexpr int kq_camera_messagetyperotateinterpolate = 5;
constexpr int kq_camera_messagetypefreepath = 6;
constexpr int kq_camera_messagetypetargetpath = 7;
constexpr int kq_camera_messagetypeactorpath = 8;
constexpr int kq_camera_messagetypewait = 9;
constexpr int kq_camera_messagetypeshock = 10;
constexpr int kq_camera_messagetypereturn = 11;
constexpr int kq_camera_messagetypelockbase = 12;
constexpr int kq_camera_messagetypeunlockbase = 13;

// One queued move; a push clears what its type does not use.
struct kq_tcameramessage {
    int32_t type;
    float pos[3];
    int32_t ang[3];
    float target[3];
    kq_tactor *actor;
    int32_t time; // milliseconds
    kq_tpath *path;
    int32_t shockpower;
    float shockattenuation;
    float shockcorrection;
};

// A fixed camera taken from a "fixedcamera_" actor of the level.
struct kq_tcamerafixed {
    int32_t locked; // 1: its own angles; 0: turns toward the actor
    float pos[3];
    int32_t ang[3];
    kq_txarray *boxes; // kq_teventbox *, at least one
};

struct kq_tcamera {
    kq_tbase *level;
    int32_t enabled;
    int32_t mode;
    kq_tactor *parentactor;
    int32_t currentang[3]; // smoothed, 0 .. 16383
    float height; // y grows downwards: negative lies above the actor
    float distance;
    float colcylinder;
    float colsphere;
    float inertiapos; // 0 .. 256: share of the new position taken per frame
    float inertiaang;
    int32_t fov;
    int32_t offsetang[3];
    int32_t shockactive;
    float shockimpulse[3];
    float shockattenuation;
    float shockcorrection;
    float shockoffset[3];
    kq_txarray *fixed;                    // kq_tcamerafixed, in the level's actor order
    kq_txarray *message;                  // free list, the newest first
    kq_tcameramessage *currentmessage;    // the oldest, null when none
    float startpos[3];
    int32_t startang[3];
    float messagepos[3];
    int32_t messageang[3];
    float elapsed; // milliseconds in the current message
};

extern kq_tcamera *ptr_tcamera;

// ---- lifecycle (kq_camera.cpp) ----

// Reads the level's nine settings and its fixed cameras; an installed
// camera is freed first. Nothing for a null level.
void kq_camera_install(kq_tbase *level);
void kq_camera_uninstall();
// One frame: fixed cameras, following, smoothing, shock and messages.
void kq_camera_manage();

// What the camera holds may die first: these uninstall it with its level,
// or take away a parent actor (or a message's actor) about to be freed.
void kq_camera_forgetlevel(kq_tbase *level);
void kq_camera_forgetactor(kq_tactor *actor);
// The trigger box is going: no fixed camera keeps it.
void kq_camera_forgeteventbox(kq_teventbox *box);

// ---- properties: without a camera getters give 0, setters do nothing ----

void kq_camera_enable();
void kq_camera_disable();
int kq_camera_isenabled();
int kq_camera_getmode();
void kq_camera_setmode(int mode);
kq_tactor *kq_camera_getparentactor();
void kq_camera_setparentactor(kq_tactor *actor);
float kq_camera_getheight();
void kq_camera_setheight(float height);
float kq_camera_getdistance();
void kq_camera_setdistance(float distance);
float kq_camera_getcolcylinder();
void kq_camera_setcolcylinder(float radius);
float kq_camera_getcolsphere();
void kq_camera_setcolsphere(float radius);
float kq_camera_getinertiapos();
// Clamped to 0 .. 256; a NaN is stored as it is.
void kq_camera_setinertiapos(float value);
float kq_camera_getinertiaang();
void kq_camera_setinertiaang(float value);
int kq_camera_getfov();
// Clamped to 512 .. 3000.
void kq_camera_setfov(int fov);
void kq_camera_getcurrentang(int *angx, int *angy, int *angz);
void kq_camera_setcurrentang(int angx, int angy, int angz);
void kq_camera_getoffsetang(int *angx, int *angy, int *angz);
void kq_camera_setoffsetang(int angx, int angy, int angz);
// Random impulses within -power .. power; running offsets are kept. A
// correction not above 0 starts nothing.
void kq_camera_shock(int power, float attenuation, float correction);

// ---- the message queue (kq_cameramessage.cpp) ----

void kq_camera_pushmessagesetcurrent(float posx, float posy, float posz, int angx, int angy, int angz);
void kq_camera_pushmessagerotate(int angx, int angy, int angz, int time);
void kq_camera_pushmessagefreeinterpolate(float posx, float posy, float posz, int time);
void kq_camera_pushmessagetargetinterpolate(float posx, float posy, float posz, float targetx, float targety,
                                            float targetz, int time);
void kq_camera_pushmessageactorinterpolate(float posx, float posy, float posz, kq_tactor *actor, int time);
void kq_camera_pushmessagerotateinterpolate(float posx, float posy, float posz, int angx, int angy, int angz,
                                            int time);
void kq_camera_pushmessagefreepath(kq_tpath *path);
void kq_camera_pushmessagetargetpath(kq_tpath *path, float targetx, float targety, float targetz);
void kq_camera_pushmessageactorpath(kq_tpath *path, kq_tactor *actor);
// A time below 1 waits until the message is killed.
void kq_camera_pushmessagewait(int time);
void kq_camera_pushmessageshock(int power, float attenuation, float correction);
void kq_camera_pushmessagereturn(int time);
void kq_camera_pushmessagelockbase();
void kq_camera_pushmessageunlockbase();
int kq_camera_getnbmessage();
// The current message's type, -1 when none.
int kq_camera_getcurrentmessage();
// The next pushed becomes current from the start placement kept.
void kq_camera_killnextmessage();
void kq_camera_killallmessage();

#endif
