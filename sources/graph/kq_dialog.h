#ifndef KQ_DIALOG_H
#define KQ_DIALOG_H

// Dialogues of non-player characters: a table of dialogue actors bound by
// name to the actors of the installed level, each with its lines (keys) in
// numbered groups, and actions that enable keys or move groups once a key
// was spoken. One line is spoken at a time; its subtitle and voice go
// through the localizer. Game scripts drive it; every operation does
// nothing (and gives its missing value) while the module is not installed.

#include <cstdint>

#include "kq_str.h"

struct kq_tactor;
struct kq_tautomat;
struct kq_tbase;
struct kq_txarray;

// Actor flags.
constexpr int kq_dialog_flagenabled = 1;
constexpr int kq_dialog_flagused = 2;
constexpr int kq_dialog_flagautomatsleep = 4;
// Key flags.
constexpr int kq_dialog_keyflagenabled = 1;
constexpr int kq_dialog_keyflagonceonly = 2;
constexpr int kq_dialog_keyflagused = 4;
constexpr int kq_dialog_keyflagautoexecute = 8;
// Action flags.
constexpr int kq_dialog_actionflagenabled = 1;
constexpr int kq_dialog_actionflagused = 2;
constexpr int kq_dialog_actionflagonceonly = 4;

// Action types.
constexpr int kq_dialog_actionenablekeyifkeyused = 0;
constexpr int kq_dialog_actiondisablekeyifkeyused = 1;
constexpr int kq_dialog_actionenablekeyifgroupactived = 2;
constexpr int kq_dialog_actiondisablekeyifgroupactived = 3;
constexpr int kq_dialog_actionsetgroupifkeyused = 4;
constexpr int kq_dialog_actionsetgroupifgroupactived = 5;

// What the loader reports; warnings let the line go on.
constexpr const char *kq_dialog_loaderror = "kq_dialog_load() error.";
constexpr const char *kq_dialog_errorparameter0 = "Error, parameter 0 not found in dialog line:";
constexpr const char *kq_dialog_errorparameter1 = "Error, parameter 1 not found in dialog line:";
constexpr const char *kq_dialog_errorparameter2 = "Error, parameter 2 not found in dialog line:";
constexpr const char *kq_dialog_errorparameter3 = "Error, parameter 3 not found in dialog line:";
constexpr const char *kq_dialog_errorparameter4 = "Error, parameter 4 not found in dialog line:";
constexpr const char *kq_dialog_errorparameter5 = "Error, parameter 5 not found in dialog line:";
constexpr const char *kq_dialog_errorparameter6 = "Error, parameter 6 not found in dialog line:";
constexpr const char *kq_dialog_errorflagparameter0 = "Error, flag parameter 0 not found in dialog line:";
constexpr const char *kq_dialog_errorunknownflag = "Error, unknown flag in dialog line:";
constexpr const char *kq_dialog_errorunknownkeyflag = "Error, unknown keyflag in dialog line:";
constexpr const char *kq_dialog_errorunknownaction = "Error, unknown action in dialog line:";
constexpr const char *kq_dialog_errorunknownactionflag = "Error, unknown actionflag found in dialog line:";
constexpr const char *kq_dialog_errorlocaleid = "Error, locale id not found in dialog line:";
constexpr const char *kq_dialog_warningactor = "Warning, actor not found in dialog line:";
constexpr const char *kq_dialog_warningactorindex = "Warning, actorindex not found in dialog line:";

struct kq_tdialogkey {
    int32_t subtitleid; // index in the localized table
    int32_t flag;
    int32_t group;
};

struct kq_tdialogaction {
    int32_t flag;
    int32_t type;
    int32_t actora;
    int32_t valuea;
    int32_t actorb;
    int32_t valueb;
};

struct kq_tdialogactor {
    kq_tstr name;
    kq_tactor *actor;
    kq_tautomat *automat;
    int32_t running;
    float radius;
    int32_t anglemax;
    kq_txarray *keys; // kq_tdialogkey
    int32_t flag;
    int32_t currentgroup;
    int32_t currentkey;
    int32_t endanimgroup;
    int32_t talkanimgroup;
    int32_t elapsed;  // ms
    int32_t duration; // ms
    // The level installed when the actor was bound: once another level is
    // in its place the actor and its automat count as unbound.
    kq_tbase *actorlevel;
};

struct kq_tglobaldialog {
    kq_txarray *actors;  // kq_tdialogactor
    kq_txarray *actions; // kq_tdialogaction
    int32_t currentplayer;
    int32_t runningactor; // -1: no line spoken
};
extern kq_tglobaldialog *ptr_tglobaldialog;

// The record; a second install gives the one already there.
kq_tglobaldialog *kq_dialog_install();
void kq_dialog_uninstall();
void kq_dialog_free();
void kq_dialog_load(const char *name);
// Rebinds every actor by name to the installed level.
void kq_dialog_update();
// Once a frame: ends the spoken line when its time is over, runs the actions.
void kq_dialog_manage();

int kq_dialog_insertactor(const char *name, int flag);
void kq_dialog_setactor(int index, kq_tactor *actor);
int kq_dialog_getnbactor();
int kq_dialog_getactorindex(const char *name);
char *kq_dialog_getactorname(int index);
void kq_dialog_setactorname(int index, const char *name);
// The bound level actor; null when unbound or bound in another level.
kq_tactor *kq_dialog_getactor(int index);
int kq_dialog_getflag(int index);
void kq_dialog_setflag(int index, int flag);
float kq_dialog_getradius(int index);
void kq_dialog_setradius(int index, float radius);
int kq_dialog_getanglemax(int index);
void kq_dialog_setanglemax(int index, int angle);
void kq_dialog_setgroupanim(int index, int endgroup, int talkgroup);

int kq_dialog_insertkey(int actor, int subtitleid, int group, int flag);
int kq_dialog_getactornbkey(int actor);
int kq_dialog_getkeyindex(int actor, int subtitleid);
int kq_dialog_getkeysubtitleid(int actor, int key);
void kq_dialog_setkeysubtitleid(int actor, int key, int subtitleid);
int kq_dialog_getkeyflag(int actor, int key);
void kq_dialog_setkeyflag(int actor, int key, int flag);
int kq_dialog_getkeygroup(int actor, int key);
void kq_dialog_setkeygroup(int actor, int key, int group);

int kq_dialog_insertaction(int type, int actora, int valuea, int actorb, int valueb, int flag);
int kq_dialog_getactionflag(int index);
void kq_dialog_setactionflag(int index, int flag);

void kq_dialog_setcurrentplayer(int index);
int kq_dialog_getcurrentgroup(int index);
void kq_dialog_setcurrentgroup(int index, int group);
int kq_dialog_getcurrentkey(int index);
void kq_dialog_setcurrentkey(int index, int key);
// 1 the current key may be spoken, 2 it was moved to one, 0 there is none.
int kq_dialog_checkcurrentkey(int index);
// 1 when a key that may be spoken is current after moving past this one.
int kq_dialog_skipcurrentkey(int index);
// -1 when the actor may not talk to the player now, else its score (lower
// is closer and more face-on).
int kq_dialog_isdialogready(int index);
// The ready actor of the lowest score (the higher index among equals), or -1.
int kq_dialog_isonedialogready();
int kq_dialog_isdialogrunning(int index);
int kq_dialog_isonedialogrunning();
// Starts the actor's current line; -1 forgets the running one. group -1 is
// the actor's talk group, -2 no animation nor message.
void kq_dialog_activate(int index, int group);

// The DLOG record at the memory-card stream's position. The load refuses a
// record of other tables (or cut short) whole: one report, the position
// back, nothing changed.
void kq_dialog_memorycardsave();
void kq_dialog_memorycardload();
// Bytes of the DLOG record of the tables as they are.
int kq_dialog_getmemorycardsize();

#endif
