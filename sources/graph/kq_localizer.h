#ifndef KQ_LOCALIZER_H
#define KQ_LOCALIZER_H

// The game's localized texts: one global table of entries, each a short id,
// a voice sound name, a UTF-16 text and a display time, beside a queue of
// subtitle slots. Entries are only ever appended, so an index stays valid.

#include <cstdint>

#include "kq_str.h"

struct kq_tactor;
struct kq_tbase;
struct kq_tfont;
struct kq_txarray;

constexpr int kq_localizer_idsize = 16;
constexpr int kq_localizer_soundsize = 32;

struct kq_tlocalizerentry {
    char id[kq_localizer_idsize];
    char sound[kq_localizer_soundsize];
    uint16_t *text; // owned: a table allocation or a slot's buffer
    int32_t index;  // own position in the table; the source entry (or -1) in a slot
    int32_t time;   // ms
    kq_tactor *actor;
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
    kq_tbase *level;
    kq_txarray *entries; // kq_tlocalizerentry, null until install
    kq_txarray *slots;
};
extern kq_tlocalizer ptr_tlocalizer;

// The entry's text, owned by the table; null for an index outside it.
uint16_t *kq_localizer_getunicode(int index);

#endif
