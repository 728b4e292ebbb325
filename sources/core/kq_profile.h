#ifndef KQ_PROFILE_H
#define KQ_PROFILE_H

// The profiler: named counters, timers and texts that modules feed during a
// frame. Once a frame it computes the frame figures, and every 256 ms of
// frame time it publishes each element's value for display. It records
// only while enabled and never while locked (the lock is a counter, not a
// thread lock). Main thread only.

#include <cstdint>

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

// Zero-fills the record (disabled, unlocked) and creates the standard elements.
int kq_profile_install();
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
// These three record nothing while locked; a negative amount is ignored.
int kq_profile_setelementcount(int id, int value);
int kq_profile_addelementcount(int id, int amount);
int kq_profile_setelementstring(int id, const char *text);

// Nested begins of one timer only count; an enclosing timer counts only
// its own time.
int kq_profile_beginelementtime(int id);
int kq_profile_endelementtime(int id);

// The per-frame step of the screen and 3D flushes.
int kq_profile_clear();

#endif
