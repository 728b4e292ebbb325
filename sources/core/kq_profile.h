#ifndef KQ_PROFILE_H
#define KQ_PROFILE_H

// The profiler: named counters, timers and texts that modules feed during a
// frame. Once a frame it computes the frame figures, and every 256 ms of
// frame time it publishes each element's value for display. It records
// only while enabled and never while locked (the lock is a counter, not a
// thread lock). Main thread only.

#include <cstdint>

#include "kq_str.h"

struct kq_txarray;

constexpr int kq_profile_namesize = 64;

constexpr int kq_profile_typecounter = 0;
constexpr int kq_profile_typetimer = 1;
constexpr int kq_profile_typetext = 2;

// The standard elements, created by install in this order.
enum {
    kq_profile_elementfasttimer = 0,
    kq_profile_elementtimer,
    kq_profile_elementfps,
    kq_profile_elementnbfacefan,
    kq_profile_elementnbtriangle,
    kq_profile_elementlight,
    kq_profile_elementrender,
    kq_profile_elementbase,
    kq_profile_elementflush,
    kq_profile_elementprofile,
    kq_profile_elementnbcollision,
    kq_profile_elementnbcolprimitive,
    kq_profile_elementcollision,
    kq_profile_elementshadow,
    kq_profile_elementshadowprimitive,
    kq_profile_elementother,
    kq_profile_elementsector,
    kq_profile_elementzovinstructions,
    kq_profile_elementsoundvoices,
    kq_profile_elementmemory,
    kq_profile_elementvram,
    kq_profile_elementcampos,
    kq_profile_elementnetwork,
    kq_profile_nbstandardelement
};

constexpr uint32_t kq_profile_flagenabled = 1;

struct kq_tprofileelement {
    int32_t type;
    char name[kq_profile_namesize];
    int32_t depth;       // nesting of begin and end (timers)
    int32_t accumulator; // this frame's count or time
    int32_t start;       // fast-timer stamp of the outermost begin; element 0: the frame start
    int32_t value;       // the published value
    char text[kq_profile_namesize];
    char showntext[kq_profile_namesize];
};

struct kq_tprofile {
    uint32_t flags;
    int32_t lockcount;      // 0: unlocked
    int32_t samplingtime;   // ms of frame time since the last publish
    int32_t publishcounter; // 0 to 15; memory is sampled when it wraps
    int32_t consolecounter; // 0 to 1023
    kq_txarray *elements;   // an element's id is its index
};

extern kq_tprofile ptr_tprofile;

// Zero-fills the record (disabled, unlocked) and creates the standard
// elements; a second install first frees the list of the first.
int kq_profile_install();
// After it every operation does nothing and reads 0 or null until the next install.
int kq_profile_uninstall();
int kq_profile_enable();
int kq_profile_disable();
int kq_profile_isenabled();
int kq_profile_lock();
// Below 0 the count goes back to 0 (a fatal report in debug mode).
int kq_profile_unlock();

// Ids outside the list are ignored by the writers and read as 0 or null.
int kq_profile_insertelement(const char *name, int type);
int kq_profile_getnbelement();
// The first id whose name matches without regard to case, -1 when none.
int kq_profile_getnamedelement(const char *name);
int kq_profile_getelementtype(int id);
int kq_profile_getelementvalue(int id);
const char *kq_profile_getelementname(int id);
// The counts record nothing while locked or disabled (a counter fed every
// frame would otherwise grow until it wraps, as nothing clears it), the
// text nothing while locked; a negative amount is ignored.
int kq_profile_setelementcount(int id, int value);
int kq_profile_addelementcount(int id, int amount);
int kq_profile_setelementstring(int id, const char *text);

// Nested begins of one timer only count; an enclosing timer counts only
// its own time.
int kq_profile_beginelementtime(int id);
int kq_profile_endelementtime(int id);

// The per-frame step of the screen and 3D flushes.
int kq_profile_clear();

// The script engine's count of executed instructions, read and reset by the
// per-frame step: lent by the script module when the program loads
// (kq_zov.cpp). Unset, "Zov instructions" reads 0.
typedef int (*kq_tprofileinstructioncount)();
void kq_profile_setinstructioncount(kq_tprofileinstructioncount get, kq_tprofileinstructioncount reset);

// The display line of one element into buffer (at least kq_str_size bytes):
// empty while disabled or for an id outside the list.
int kq_profile_generatedisplaystring(int id, char *buffer);

// ---- the rows every overlay shows ----

// Bars behind a row: the frame-time bar of the "Fps" row, the share of
// the frame behind a timer row. Each overlay picks its own alpha per kind.
constexpr int kq_profile_barframe = 0;
constexpr int kq_profile_bartimer = 1;

struct kq_tprofilebar {
    int kind;
    int length; // in the overlay's units, 0 up to its full length
    int red, green, blue;
};

// One line of an overlay: its text and its bars in drawing order (the
// frame's red bar comes after its yellow one, over it).
struct kq_tprofilerow {
    char text[kq_str_size];
    int nbbar;
    kq_tprofilebar bars[2];
};

// Rows shown: the elements from id 0 (only 0 to 2 at debug mode 0), then
// the application's name; 0 when the profiler is not installed.
int kq_profile_getnbrow();
// Row index with its bars for a full bar length of fulllength; 0, or -1
// (an empty row) for an index outside the rows.
int kq_profile_getrow(int index, int fulllength, kq_tprofilerow *row);

// Every 1024th call while enabled: an empty line, then the rows, on the
// console (and in the log). The 2D overlay is the toolkit's
// (kq_profilegraph.h): it draws with the screen and the toolkit's font.
int kq_profile_displayconsole();

#endif
