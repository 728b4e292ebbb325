// Localized texts: the table loaded from UTF-16 files and the subtitle queue
// drawn and voiced once a frame.
#include "kq_localizer.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_font.h"
#include "kq_hashtable.h"
#include "kq_localizer_bind.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_scrolltext.h"
#include "kq_sound.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_unicode.h"
#include "kq_xarray.h"
#include "kq_zovsource.h"

// The one state shared by the functions below: the table of entries, its id index, the ring of
// subtitle slots and the drawing settings. It is an object, not a pointer, whatever its name
// suggests.
kq_tlocalizer ptr_tlocalizer;

namespace {

constexpr int defaultflag = kq_localizer_flagdisplay | kq_localizer_flagvoice;
constexpr float defaultx = 128.0f;
constexpr float defaulty = 221.0f;
constexpr int defaultalign = 1;
// Kept as -1 so that kq_localizer_getsubtitlemaxsize gives it back unchanged; draw alone turns it
// into 0.
constexpr int defaultwidth = -1;
constexpr int voicevolume = 255;
constexpr int voicepitch = 256;
// The actor's voice as its persistent sound.
constexpr int voiceflags = 2;
// Used for an actor that has no automat to ask for its sound distance.
constexpr float voicedistance = 2000.0f;
// The fixed size of a slot's text in bytes, two for each unit: 512 units take 1024. Queuing a
// subtitle can then copy into the slot without allocating.
constexpr int slotbytes = kq_localizer_textsize * static_cast<int>(sizeof(uint16_t));

// The public getters and setters test the result for null and do no range check of their own.
kq_tlocalizerentry *entry(int index)
{
    return static_cast<kq_tlocalizerentry *>(kq_xarray_getcell(ptr_tlocalizer.entries, index, 0));
}

kq_tlocalizerentry *slot(int index)
{
    return static_cast<kq_tlocalizerentry *>(kq_xarray_getcell(ptr_tlocalizer.slots, index, 0));
}

// The slots form a ring: after slot kq_localizer_nbslot - 1 comes slot 0.
int nextslot(int s)
{
    return (s + 1) % kq_localizer_nbslot;
}

// Waiting subtitles run from currentslot up to, but not including, freeslot, so equal positions
// mean empty. Missing slots count as empty too, which lets callers use slot() once this gives
// false.
bool queueempty()
{
    return ptr_tlocalizer.slots == nullptr || ptr_tlocalizer.currentslot == ptr_tlocalizer.freeslot;
}

// The level whose actors speak: the one set, else the installed one.
kq_tbase *speakinglevel()
{
    return ptr_tlocalizer.level != nullptr ? ptr_tlocalizer.level : kq_base_getinstalledbase();
}

// At most max - 1 units and a terminating 0.
void copyunits(uint16_t *dst, const uint16_t *src, int max)
{
    int n = 0;
    // A null source leaves an empty string. max must be at least 1, since the terminating 0 is
    // written in any case.
    if (src != nullptr)
        while (n < max - 1 && src[n] != 0) {
            dst[n] = src[n];
            n++;
        }
    dst[n] = 0;
}

// The low bytes of the units, at most size - 1 of them.
void copylowbytes(char *dst, const uint16_t *src, int size)
{
    // Narrows ids and sound names, whose high bytes are dropped: unit 0x0141 becomes 0x41, the
    // letter A. Unlike copyunits, this needs a source that is not null.
    int n = 0;
    while (n < size - 1 && src[n] != 0) {
        dst[n] = static_cast<char>(src[n] & 0xff);
        n++;
    }
    dst[n] = 0;
}

// A table text: (length + 1) units of its own, cut to 511.
uint16_t *newtext(const uint16_t *text)
{
    // Measures first so that the copy takes no more than it needs: a text of 3 units gets 4 units,
    // 8 bytes. Null gives an empty text of one unit. The entry owns the result, which freeentries
    // or kq_localizer_setunicode releases.
    int n = 0;
    if (text != nullptr)
        while (n < kq_localizer_textsize - 1 && text[n] != 0)
            n++;
    auto *t = static_cast<uint16_t *>(kq_mem_alloc(static_cast<unsigned>(n + 1) * sizeof(uint16_t)));
    if (t != nullptr)
        copyunits(t, text, n + 1);
    return t;
}

void playvoice(const kq_tlocalizerentry *s)
{
    kq_tbase *level = speakinglevel();
    // An actor of a level no longer in place is not reached through.
    if (s->actor != nullptr && s->actorlevel == level) {
        kq_tautomat *automat = kq_actor_getptrautomat(s->actor);
        const float distance = automat != nullptr ? kq_automat_getsounddistance(automat) : voicedistance;
        kq_actor_playsound(level, s->actor, s->sound, voicevolume, voicepitch, distance, voiceflags);
    } else {
        // Reached without an actor, or when the actor was queued under another level. Its pointer
        // may be stale by then, so the voice plays without a position instead.
        kq_sound_play2d(s->sound, voicevolume, voicepitch, 0, 0);
    }
}

void draw(const kq_tlocalizerentry *s)
{
    // The font is not null here, because kq_localizer_displaysubtitle returns early when none is
    // set.
    const kq_tlocalizer &l = ptr_tlocalizer;
    // -1 (the default) would give every word a line of its own: the font's
    // own width instead.
    const int width = l.subtitlewidth == -1 ? 0 : l.subtitlewidth;
    kq_font_unicodeprintwrap(l.subtitlefont, s->text, l.subtitlex, l.subtitley, l.subtitlea, l.subtitler,
                             l.subtitleg, l.subtitleb, width, l.subtitlealign);
}

// The slot the next subtitle takes, moved past; null when the queue is full
// or not there.
kq_tlocalizerentry *takeslot(bool *wascurrent)
{
    if (ptr_tlocalizer.slots == nullptr)
        return nullptr;
    // The ring is full when one more step would make freeslot meet currentslot, since that would
    // read as empty. One slot thus stays unused: with currentslot 0 and freeslot at the last slot,
    // the next is 0 and the subtitle is refused.
    const int w = ptr_tlocalizer.freeslot;
    if (nextslot(w) == ptr_tlocalizer.currentslot)
        return nullptr;
    // The slot counts as queued from here on, so the caller must fill it at once. It equals
    // currentslot exactly when the queue was empty before. wascurrent is written only on success,
    // which is why callers start it at false.
    ptr_tlocalizer.freeslot = nextslot(w);
    *wascurrent = w == ptr_tlocalizer.currentslot;
    return slot(w);
}

void freeentries()
{
    // The texts belong to the entries and must go before the cells that point to them. The id
    // index is emptied along with the table, because its values are positions in it.
    const int n = kq_xarray_getnbcell(ptr_tlocalizer.entries);
    for (int i = 0; i < n; i++)
        kq_mem_dealloc(entry(i)->text);
    kq_xarray_deleteall(ptr_tlocalizer.entries);
    kq_hashtable_deleteallcell(ptr_tlocalizer.idindex);
}

// An entry's id as the lookups see it: its case-blind CRC.
void indexid(int index)
{
    const int crc = kq_str_getcrccase(entry(index)->id);
    // The CRC serves both as the key that picks the bucket and as the cell's id; the value is the
    // entry's position. kq_localizer_getnamedid relies on this layout when it reads the bucket
    // directly.
    kq_hashtable_insertcell(ptr_tlocalizer.idindex, crc, crc, index, nullptr);
}

void unindexid(int index)
{
    // Must run while the entry still has its old id, as that id's CRC finds the bucket. Entries
    // may share a CRC, so the cell is recognised by its value, the entry's index.
    const int crc = kq_str_getcrccase(entry(index)->id);
    for (int c = 0; c < kq_hashtable_getnbcell(ptr_tlocalizer.idindex, crc); c++)
        if (kq_hashtable_getvalue(ptr_tlocalizer.idindex, crc, c) == index) {
            kq_hashtable_deletecell(ptr_tlocalizer.idindex, crc, c);
            return;
        }
}

void readlines(int handle, int size)
{
    kq_tunicode line;
    kq_tunicode field;
    int position = 2; // past the byte-order mark, untested
    while (kq_zov_unicodereadline(handle, size, line, &position) == 0) {
        // A line without a first field makes no entry. Otherwise fields 0 to 3 are the id, the
        // sound, the text and the time in milliseconds as decimal digits.
        if (kq_zov_unicodegetfield(field, line, 0) == -1)
            continue;
        auto *e = static_cast<kq_tlocalizerentry *>(kq_xarray_insertcellend(ptr_tlocalizer.entries));
        if (e == nullptr)
            return;
        e->index = kq_xarray_getnbcell(ptr_tlocalizer.entries) - 1;
        copylowbytes(e->id, field, kq_localizer_idsize);
        kq_zov_unicodegetfield(field, line, 1);
        copylowbytes(e->sound, field, kq_localizer_soundsize);
        kq_zov_unicodegetfield(field, line, 2);
        e->text = newtext(field);
        kq_zov_unicodegetfield(field, line, 3);
        e->time = kq_unicode_dectoint(field);
        // Comes after the id is stored, since the CRC is taken from the entry itself. A repeated
        // id is indexed as well, and lookups then give the earlier entry.
        indexid(e->index);
    }
}

} // namespace

void kq_localizer_install()
{
    // Has to run before kq_localizer_load, which does nothing without the table. The font, the
    // prefix and the level are not reset here.
    kq_tlocalizer &l = ptr_tlocalizer;
    l.flag = defaultflag;
    l.subtitlex = defaultx;
    l.subtitley = defaulty;
    l.subtitlea = l.subtitler = l.subtitleg = l.subtitleb = 255;
    l.subtitlealign = defaultalign;
    l.subtitlewidth = defaultwidth;
    l.currentslot = l.freeslot = 0;
    l.elapsed = 0;
    // A second install empties the table and reuses what the first made.
    if (l.idindex == nullptr)
        l.idindex = kq_hashtable_new8();
    if (l.entries != nullptr)
        freeentries();
    else
        l.entries = kq_xarray_newarray(sizeof(kq_tlocalizerentry));
    if (l.slots != nullptr)
        return;
    l.slots = kq_xarray_newarray(sizeof(kq_tlocalizerentry));
    for (int i = 0; i < kq_localizer_nbslot; i++) {
        auto *s = static_cast<kq_tlocalizerentry *>(kq_xarray_insertcellend(l.slots));
        if (s == nullptr)
            break;
        // Each slot owns its buffer until uninstall; later subtitles overwrite it in place. The
        // index -1 stands for no table entry.
        s->text = static_cast<uint16_t *>(kq_mem_clearalloc(slotbytes));
        s->index = -1;
    }
}

void kq_localizer_uninstall()
{
    kq_tlocalizer &l = ptr_tlocalizer;
    if (l.entries != nullptr) {
        // Done before the hash table is freed below, because freeentries also empties that table.
        freeentries();
        kq_xarray_free(l.entries);
        l.entries = nullptr;
    }
    kq_hashtable_free(l.idindex);
    l.idindex = nullptr;
    if (l.slots != nullptr) {
        const int n = kq_xarray_getnbcell(l.slots);
        for (int i = 0; i < n; i++)
            kq_mem_dealloc(slot(i)->text);
        kq_xarray_free(l.slots);
        // The pointers go back to null because the queue tests, the lookup and the load take null
        // as not installed, and a later install then makes new ones.
        l.slots = nullptr;
    }
    l.currentslot = l.freeslot = 0;
    l.elapsed = 0;
}

void kq_localizer_load(const char *name)
{
    if (ptr_tlocalizer.entries == nullptr)
        return;
    // Entries are appended, so a second file adds to the first, and for an id found in both the
    // first file's entry is the one looked up.
    kq_packfile_readfile(name, readlines);
}

void kq_localizer_free()
{
    // Empties the table but keeps its array, so another load can follow. Queued subtitles are
    // unaffected, since they hold copies.
    freeentries();
}

int kq_localizer_getnbid()
{
    return kq_xarray_getnbcell(ptr_tlocalizer.entries);
}

int kq_localizer_getnamedid(const char *name)
{
    if (name == nullptr)
        return -1;
    char id[kq_localizer_idsize];
    // Cut to the size stored ids are cut to, so an overlong name still finds its entry.
    kq_str_copysize(id, name, kq_localizer_idsize);
    // The first entry of the id: the lowest index among the bucket's matches.
    const int crc = kq_str_getcrccase(id);
    kq_thashtable *t = ptr_tlocalizer.idindex;
    if (t == nullptr)
        return -1;
    // The cast matters: a CRC with its top bit set is a negative int, and its remainder could be a
    // negative bucket number.
    kq_txarray *bucket = t->buckets[static_cast<uint32_t>(crc) % kq_hashtable_nbbucket8];
    const int n = kq_xarray_getnbcell(bucket);
    const auto *cells = static_cast<const kq_thashcell *>(kq_xarray_getptrcell(bucket));
    // The bucket's order is not relied on, as renaming puts cells in again: matches at 7 and then
    // 3 give 3. The ids are compared as well, because different ids can share a CRC.
    int first = -1;
    for (int c = 0; c < n; c++)
        if (cells[c].id == crc && (first == -1 || cells[c].value < first) &&
            kq_str_cmpcase(entry(cells[c].value)->id, id) == 0)
            first = cells[c].value;
    return first;
}

char *kq_localizer_getidname(int index)
{
    kq_tlocalizerentry *e = entry(index);
    // This is the entry's own buffer, not a copy. Change an id through kq_localizer_setidname, or
    // the index keeps the old CRC.
    return e != nullptr ? e->id : nullptr;
}

char *kq_localizer_getsound(int index)
{
    kq_tlocalizerentry *e = entry(index);
    return e != nullptr ? e->sound : nullptr;
}

uint16_t *kq_localizer_getunicode(int index)
{
    kq_tlocalizerentry *e = entry(index);
    return e != nullptr ? e->text : nullptr;
}

int kq_localizer_gettime(int index)
{
    kq_tlocalizerentry *e = entry(index);
    return e != nullptr ? e->time : 0;
}

void kq_localizer_setidname(int index, const char *name)
{
    kq_tlocalizerentry *e = entry(index);
    if (e == nullptr)
        return;
    // Taken out under the old id, then put back under the new one; after the copy the old bucket
    // could no longer be worked out.
    unindexid(index);
    kq_str_copysize(e->id, name, kq_localizer_idsize);
    indexid(index);
}

void kq_localizer_setsound(int index, const char *name)
{
    if (kq_tlocalizerentry *e = entry(index))
        kq_str_copysize(e->sound, name, kq_localizer_soundsize);
}

void kq_localizer_setunicode(int index, const uint16_t *text)
{
    kq_tlocalizerentry *e = entry(index);
    if (e == nullptr)
        return;
    // The new copy first: the text given may be the entry's own.
    uint16_t *t = newtext(text);
    kq_mem_dealloc(e->text);
    e->text = t;
}

void kq_localizer_settime(int index, int milliseconds)
{
    if (kq_tlocalizerentry *e = entry(index))
        e->time = milliseconds;
}

char *kq_localizer_getprefix()
{
    return ptr_tlocalizer.prefix;
}

void kq_localizer_setprefix(const char *text)
{
    kq_str_copysize(ptr_tlocalizer.prefix, text, kq_str_size);
}

int kq_localizer_getflag()
{
    return ptr_tlocalizer.flag;
}

void kq_localizer_setflag(int flag)
{
    ptr_tlocalizer.flag = flag;
}

kq_tfont *kq_localizer_getsubtitlefont()
{
    return ptr_tlocalizer.subtitlefont;
}

void kq_localizer_setsubtitlefont(kq_tfont *font)
{
    // Only the pointer is kept. With a null font kq_localizer_displaysubtitle returns before its
    // clock advances, so the queue stands still.
    ptr_tlocalizer.subtitlefont = font;
}

void kq_localizer_getsubtitlepos(float *x, float *y)
{
    if (x != nullptr)
        *x = ptr_tlocalizer.subtitlex;
    if (y != nullptr)
        *y = ptr_tlocalizer.subtitley;
}

void kq_localizer_setsubtitlepos(float x, float y)
{
    ptr_tlocalizer.subtitlex = x;
    ptr_tlocalizer.subtitley = y;
}

void kq_localizer_getsubtitlecolor(int *a, int *r, int *g, int *b)
{
    const kq_tlocalizer &l = ptr_tlocalizer;
    // The first pair fixes the element type for the other three. Null pointers are skipped, so a
    // caller can ask for a single channel.
    for (auto [out, v] : {std::pair{a, l.subtitlea}, {r, l.subtitler}, {g, l.subtitleg}, {b, l.subtitleb}})
        if (out != nullptr)
            *out = v;
}

void kq_localizer_setsubtitlecolor(int a, int r, int g, int b)
{
    kq_tlocalizer &l = ptr_tlocalizer;
    l.subtitlea = a;
    l.subtitler = r;
    l.subtitleg = g;
    l.subtitleb = b;
}

int kq_localizer_getsubtitlealign()
{
    return ptr_tlocalizer.subtitlealign;
}

void kq_localizer_setsubtitlealign(int align)
{
    ptr_tlocalizer.subtitlealign = align;
}

int kq_localizer_getsubtitlemaxsize()
{
    return ptr_tlocalizer.subtitlewidth;
}

void kq_localizer_setsubtitlemaxsize(int width)
{
    ptr_tlocalizer.subtitlewidth = width;
}

void kq_localizer_newsubtitle(kq_tactor *actor, int index, int time)
{
    const kq_tlocalizerentry *e = entry(index);
    bool wascurrent = false;
    // The entry is looked up first, so an unknown index uses up no slot. When the queue is full
    // the subtitle is dropped.
    kq_tlocalizerentry *s = e != nullptr ? takeslot(&wascurrent) : nullptr;
    if (s == nullptr)
        return;
    // Copied rather than pointed to, because the table may be emptied or edited while the subtitle
    // waits.
    copyunits(s->text, e->text, kq_localizer_textsize);
    std::memcpy(s->sound, e->sound, sizeof s->sound);
    s->index = index;
    s->actor = actor;
    s->actorlevel = actor != nullptr ? speakinglevel() : nullptr;
    // A time of 0 means the entry's own: with 2500 in the table, 0 shows it for 2500 ms and 1000
    // for 1000 ms.
    s->time = time != 0 ? time : e->time;
    // The first subtitle of an empty queue speaks at once, whatever the flags.
    if (wascurrent && s->sound[0] != 0) {
        playvoice(s);
        kq_sound_uncache(s->sound);
    }
}

void kq_localizer_newunicodesubtitle(const uint16_t *text, int time)
{
    bool wascurrent = false;
    kq_tlocalizerentry *s = takeslot(&wascurrent);
    if (s == nullptr)
        return;
    copyunits(s->text, text, kq_localizer_textsize);
    // Clears the sound an earlier subtitle left in this reused slot, which would otherwise be
    // played with the new text.
    s->sound[0] = 0;
    s->index = -1;
    s->actor = nullptr;
    s->actorlevel = nullptr;
    s->time = time;
}

void kq_localizer_displaysubtitle()
{
    kq_tlocalizer &l = ptr_tlocalizer;
    if (l.subtitlefont == nullptr || queueempty())
        return;
    const kq_tlocalizerentry *s = slot(l.currentslot);
    // With a time of 1000 and 400 added per call, the calls see 0, 400, 800 and 1200: three draw
    // the subtitle and the fourth moves on. The excess 200 is not carried over.
    if (l.elapsed > s->time) {
        l.currentslot = nextslot(l.currentslot);
        l.elapsed = 0;
        // After the last subtitle the clock stays at 0, ready for the next one queued.
        if (queueempty())
            return;
        s = slot(l.currentslot);
        if ((l.flag & kq_localizer_flagdisplay) != 0)
            draw(s);
        if (s->sound[0] != 0 && (l.flag & kq_localizer_flagvoice) != 0)
            playvoice(s);
    } else if ((l.flag & kq_localizer_flagdisplay) != 0) {
        draw(s);
    }
    // Added even when the display flag is off, so hidden subtitles still run out in time.
    l.elapsed += kq_sys_gettimer();
}

int kq_localizer_getcurrentsubtitle()
{
    // Also -1 for a subtitle made from plain text; kq_localizer_getcurrentunicodesubtitle tells
    // that from an empty queue.
    return queueempty() ? -1 : slot(ptr_tlocalizer.currentslot)->index;
}

uint16_t *kq_localizer_getcurrentunicodesubtitle()
{
    // Points into the slot, whose text is overwritten once the ring comes round to it again.
    return queueempty() ? nullptr : slot(ptr_tlocalizer.currentslot)->text;
}

void kq_localizer_deletecurrentsubtitle()
{
    if (queueempty())
        return;
    ptr_tlocalizer.currentslot = nextslot(ptr_tlocalizer.currentslot);
    // The next subtitle gets its full time.
    ptr_tlocalizer.elapsed = 0;
}

void kq_localizer_deleteallactivesubtitle()
{
    if (ptr_tlocalizer.slots == nullptr)
        return;
    // Moving currentslot up to freeslot empties the ring; the slots keep their buffers for reuse.
    ptr_tlocalizer.currentslot = ptr_tlocalizer.freeslot;
    ptr_tlocalizer.elapsed = 0;
    // Stops each actor of the speaking level that has an automat, whether or not a subtitle named
    // it.
    kq_tbase *level = speakinglevel();
    const int n = kq_base_getnbactor(level);
    for (int i = 0; i < n; i++) {
        kq_tactor *actor = kq_base_getindexedactor(level, i);
        if (actor != nullptr && kq_actor_getptrautomat(actor) != nullptr)
            kq_actor_stopsound(actor);
    }
}

namespace {

// The credits' localized lines read this table, and the import list's
// "localizer" slot answers with this binding; lent when the program loads.
[[maybe_unused]] const bool kq_localizer_lent = (kq_scrolltext_setlocalizer(kq_localizer_getunicode),
                                                 kq_tolvenar_lendimport("localizer", kq_localizer_ginstall), true);

} // namespace
