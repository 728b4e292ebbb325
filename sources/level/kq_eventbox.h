#ifndef KQ_EVENTBOX_H
#define KQ_EVENTBOX_H

// Trigger boxes: named volumes of a level, an oriented box or a sphere. With
// collision id 0 a box is a trigger that game code asks about; a non-zero id
// makes it solid for collision queries whose mask shares a bit with it. Each
// box owns an optional property sheet. Main thread only.

#include <cstdint>

#include "kq_field.h"
#include "kq_parentclass.h"

constexpr int kq_eventbox_namesize = 512;

constexpr uint32_t kq_eventbox_flagenabled = 0x1;

constexpr int kq_eventboxtype_box = 0;
constexpr int kq_eventboxtype_sphere = 1;

struct kq_teventbox {
    char name[kq_eventbox_namesize]; // first: the record is also its name
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;      // extra holders; free below 0 destroys
    uint32_t flags;   // 0x1 enabled; other bits kept as stored
    kq_tfield *field; // owned, may be null
    int32_t type;     // kq_eventboxtype_*
    int32_t collisionid;
    float firstposx, firstposy, firstposz; // the placement files store
    float posx, posy, posz;                // current, used by the tests
    float sizex, sizey, sizez;             // half sizes
    float radius;
    int32_t angx, angy, angz; // 8192 per turn
    int32_t currentsector;    // -1 when none
};

// ---- life cycle ----

kq_teventbox *kq_eventbox_new();
// Every field, then no parent, count 0 and a deep copy of the sheet.
kq_teventbox *kq_eventbox_copy(kq_teventbox *box);
// Drops one holder; below 0 frees the sheet, tells the parent and the record.
void kq_eventbox_free(kq_teventbox *box);

// ---- accessors: null boxes do nothing or answer null / 0; out-pointers are
// always written ----

void *kq_eventbox_getparentclass(kq_teventbox *box);
kq_teventbox *kq_eventbox_setparentclass(kq_teventbox *box, void *value, kq_tparentcallback callback);
kq_teventbox *kq_eventbox_addref(kq_teventbox *box);
int kq_eventbox_getref(kq_teventbox *box);
char *kq_eventbox_getname(kq_teventbox *box);
// Cut at 511 characters.
void kq_eventbox_setname(kq_teventbox *box, const char *name);
kq_tfield *kq_eventbox_getfield(kq_teventbox *box);
// The previous sheet is not freed.
kq_teventbox *kq_eventbox_setfield(kq_teventbox *box, kq_tfield *field);
// -1 for null.
int kq_eventbox_getcurrentsector(kq_teventbox *box);
kq_teventbox *kq_eventbox_enable(kq_teventbox *box);
kq_teventbox *kq_eventbox_disable(kq_teventbox *box);
int kq_eventbox_isenabled(kq_teventbox *box);
void kq_eventbox_getfirstpos(kq_teventbox *box, float *x, float *y, float *z);
// Sets the current position too.
void kq_eventbox_setfirstpos(kq_teventbox *box, float x, float y, float z);
void kq_eventbox_getpos(kq_teventbox *box, float *x, float *y, float *z);
kq_teventbox *kq_eventbox_setpos(kq_teventbox *box, float x, float y, float z);
int kq_eventbox_gettype(kq_teventbox *box);
void kq_eventbox_settype(kq_teventbox *box, int type);
float kq_eventbox_getradius(kq_teventbox *box);
// Negative or NaN gives 0; every half size becomes radius / sqrt(3).
void kq_eventbox_setradius(kq_teventbox *box, float radius);
void kq_eventbox_getsize(kq_teventbox *box, float *x, float *y, float *z);
// Negative or NaN halves give 0; the radius becomes the half-size length.
void kq_eventbox_setsize(kq_teventbox *box, float x, float y, float z);
void kq_eventbox_getang(kq_teventbox *box, int *x, int *y, int *z);
kq_teventbox *kq_eventbox_setang(kq_teventbox *box, int x, int y, int z);
int kq_eventbox_getcollisionid(kq_teventbox *box);
void kq_eventbox_setcollisionid(kq_teventbox *box, int id);

// ---- files: the EVTB chunk ----

// One EVTB chunk (childless for null); the closing chunk length.
int kq_eventbox_savechunck(kq_teventbox *box, int file);
// The first EVTB among the siblings from offset; null when absent or newer.
kq_teventbox *kq_eventbox_loadchunck(int file, int size, int offset);
// Through a temporary renamed over name: 0 when saved, -1 (old file kept)
// when not; 0 for null.
int kq_eventbox_save(kq_teventbox *box, const char *name);
// Null for a missing or empty file, silently.
kq_teventbox *kq_eventbox_load(const char *name);

// ---- collision tests (kq_eventboxcollision.cpp) ----

// A segment swept with radius r against a trigger box (collision id 0): 1 or 0.
int kq_eventbox_test(kq_teventbox *box, float x1, float y1, float z1, float x2, float y2, float z2, float r);
// A sphere against a solid box sharing a bit with mask: the corrected centre
// in o and the normal in n (always written); 1 on a hit.
int kq_eventbox_testcol3dsphere(kq_teventbox *box, int mask, float x, float y, float z, float r, float *ox, float *oy,
                                float *oz, float *nx, float *ny, float *nz);
// A sphere moving from s to e: e cut back and pushed out, n the normal;
// 1 when a face was crossed.
int kq_eventbox_testcol3dcylinder(kq_teventbox *box, int mask, float sx, float sy, float sz, float r, float *ex,
                                  float *ey, float *ez, float *nx, float *ny, float *nz);

#endif
