#ifndef KQ_LOCALIZER_H
#define KQ_LOCALIZER_H

// The game's localized texts: one global table of entries, each a short id,
// a voice sound name, a UTF-16 text and a display time, beside a queue of
// subtitle slots. Entries are only ever appended, so an index stays valid.
// Game scripts drive it; nothing in the engine installs it.

#include <cstdint>

#include "kq_str.h"

struct kq_tactor;
struct kq_tbase;
struct kq_tfont;
struct kq_thashtable;
struct kq_txarray;

constexpr int kq_localizer_idsize = 16;
constexpr int kq_localizer_soundsize = 32;
// Code units of a text, its terminating 0 unit included.
constexpr int kq_localizer_textsize = 512;
// Queue slots; one always stays free, so 15 subtitles wait at most.
constexpr int kq_localizer_nbslot = 16;

// Flag word bits.
constexpr int kq_localizer_flagdisplay = 1;
constexpr int kq_localizer_flagvoice = 2;

struct kq_tlocalizerentry {
    char id[kq_localizer_idsize];
    char sound[kq_localizer_soundsize];
    uint16_t *text; // owned: a table allocation or a slot's buffer
    int32_t index;  // own position in the table; the source entry (or -1) in a slot
    int32_t time;   // ms
    kq_tactor *actor;
    // In a slot: the level the actor belonged to when queued; once another
    // level is in its place the actor is gone and the voice plays in 2D.
    kq_tbase *actorlevel;
};

struct kq_tlocalizer {
    kq_tstr prefix;
    kq_tfont *subtitlefont; // not owned
    int32_t flag;
    float subtitlex, subtitley;
    int32_t subtitlea, subtitler, subtitleg, subtitleb;
    int32_t subtitlealign;
    int32_t subtitlewidth;
    int32_t currentslot;
    int32_t freeslot;
    int32_t elapsed;
    kq_tbase *level; // null: the installed level
    kq_txarray *entries; // kq_tlocalizerentry, null until install
    kq_txarray *slots;
    // The table's indexes by the case-blind CRC of their ids, so that a
    // lookup compares the few ids of one bucket, not the whole table.
    kq_thashtable *idindex;
};
extern kq_tlocalizer ptr_tlocalizer;

// Install resets flags, position, colour, alignment and width and makes the
// empty table and the 16 slots; prefix and font keep their values.
void kq_localizer_install();
void kq_localizer_uninstall();

// Appends the entries of a UTF-16 text file (or its PAKF pack); a missing,
// empty or unreadable file changes nothing.
void kq_localizer_load(const char *name);
// Empties the table.
void kq_localizer_free();

int kq_localizer_getnbid();
// The first entry of that id (cut to 15, any case), or -1.
int kq_localizer_getnamedid(const char *name);
// Owned by the table; null for an index outside it.
char *kq_localizer_getidname(int index);
char *kq_localizer_getsound(int index);
uint16_t *kq_localizer_getunicode(int index);
// 0 for an index outside the table.
int kq_localizer_gettime(int index);
// Nothing for an index outside the table; names cut to 15 or 31, the text
// to 511 units.
void kq_localizer_setidname(int index, const char *name);
void kq_localizer_setsound(int index, const char *name);
void kq_localizer_setunicode(int index, const uint16_t *text);
void kq_localizer_settime(int index, int milliseconds);

char *kq_localizer_getprefix();
void kq_localizer_setprefix(const char *text);
int kq_localizer_getflag();
void kq_localizer_setflag(int flag);
kq_tfont *kq_localizer_getsubtitlefont();
void kq_localizer_setsubtitlefont(kq_tfont *font);
void kq_localizer_getsubtitlepos(float *x, float *y);
void kq_localizer_setsubtitlepos(float x, float y);
void kq_localizer_getsubtitlecolor(int *a, int *r, int *g, int *b);
void kq_localizer_setsubtitlecolor(int a, int r, int g, int b);
int kq_localizer_getsubtitlealign();
void kq_localizer_setsubtitlealign(int align);
int kq_localizer_getsubtitlemaxsize();
void kq_localizer_setsubtitlemaxsize(int width);

// Queues the subtitle of an entry (time 0: the entry's own); the actor may
// be null. A bad index or a full queue queues nothing. When the queue was
// empty the voice plays at once.
void kq_localizer_newsubtitle(kq_tactor *actor, int index, int time);
// Queues a text: no voice, index -1.
void kq_localizer_newunicodesubtitle(const uint16_t *text, int time);
// Once a frame: expires, draws and voices the queue.
void kq_localizer_displaysubtitle();
// The current slot's index (-1 for a text or an empty queue) and text.
int kq_localizer_getcurrentsubtitle();
uint16_t *kq_localizer_getcurrentunicodesubtitle();
void kq_localizer_deletecurrentsubtitle();
// Empties the queue and stops the persistent sounds of the level's actors
// that have an automat.
void kq_localizer_deleteallactivesubtitle();

#endif
