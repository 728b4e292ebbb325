#ifndef KQ_STRINGARRAY_H
#define KQ_STRINGARRAY_H

// Indexed lists of strings. Entries are numbered in insertion order; equal
// texts are stored once and shared. In the usual hash mode texts are found
// through 1024 chains keyed by the case-folded checksum and each entry has
// three user fields; the plain mode keeps only text offsets and searches
// linearly. Stored as the SARR chunk. Every operation accepts a null table.
// A table belongs to one thread at a time.

#include <cstdint>

#include "kq_str.h"
#include "kq_xarray.h"

constexpr uint32_t kq_stringarray_flagplain = 1;
constexpr int kq_stringarray_nbhash = 1024;
constexpr int kq_stringarray_hashmask = kq_stringarray_nbhash - 1;

// Writer versions that changed the stored form.
constexpr int kq_stringarray_versionpackedname21 = 6227; // below: plain 512-byte name
constexpr int kq_stringarray_versionpackedname = 8530;   // below: the older packed name
constexpr int kq_stringarray_versionhlst = 6480;         // above: HLST, else TEXT
constexpr int kq_stringarray_versionfullentry = 5974;    // below: 5-int entries, packed TBUF

// Hash-mode entry; stored as 8 ints (the user pointer stays in memory).
struct kq_tstringarrayentry {
    int32_t offset;   // of the text in the text buffer
    int32_t prevdup;  // entries with exactly the same text, -1 at the ends
    int32_t nextdup;
    int32_t hash;     // kq_str_getcrccase of the text
    int32_t prevslot; // the hash chain of the slot, -1 at the ends
    int32_t nextslot;
    void *userpointer;
    int32_t uservalue;
    int32_t userid;
};

constexpr int kq_stringarray_fileentryints = 8;
constexpr int kq_stringarray_oldentryints = 5;

struct kq_tstringarray {
    kq_tstr name;
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    uint32_t flags;       // bit 0: plain mode; the others are kept as loaded
    kq_txarray *entries;  // kq_tstringarrayentry, or int32 offsets in plain mode
    kq_txarray *text;     // 1-byte cells: the texts back to back, each with its NUL
    int32_t *heads;       // kq_stringarray_nbhash first entries, -1 empty; null in plain mode
    // In memory only: the chains copied slot by slot for the lookups, built
    // after enough lookups and dropped by every change; null until then.
    int32_t *slotindex;
    int32_t walks; // lookups through the chains since the last change
    // In memory only: a new value at each change, from one count for all
    // tables, so that a value names one table as it stands.
    uint32_t stamp;
};

// The stamp of the table's present contents (0 for none).
uint32_t kq_stringarray_getstamp(const kq_tstringarray *table);

kq_tstringarray *kq_stringarray_new();
kq_tstringarray *kq_stringarray_copy(kq_tstringarray *table);
// Drops one holder; the release below 0 frees the table and returns -1.
int kq_stringarray_free(kq_tstringarray *table);
void *kq_stringarray_getparentclass(kq_tstringarray *table);
kq_tstringarray *kq_stringarray_setparentclass(kq_tstringarray *table, void *value, kq_tparentcallback callback);
int kq_stringarray_addref(kq_tstringarray *table);
int kq_stringarray_getref(kq_tstringarray *table);
char *kq_stringarray_getname(kq_tstringarray *table);
void kq_stringarray_setname(kq_tstringarray *table, const char *text);
int kq_stringarray_ishashlistused(kq_tstringarray *table);
// Keeps the strings and their order; user fields start again at 0.
void kq_stringarray_usehashlist(kq_tstringarray *table, int on);
void kq_stringarray_purge(kq_tstringarray *table);
// Room for nbentry entries before the entries move again; a table that
// must grow for it takes at least twice the entries it holds. Hash mode
// only (a plain table is left as it is).
void kq_stringarray_reserve(kq_tstringarray *table, int nbentry);
void kq_stringarray_deleteall(kq_tstringarray *table);

// The new index, -1 for a null table or text.
int kq_stringarray_insertstring(kq_tstringarray *table, const char *text);
// kq_stringarray_insertstring, then the new entry's user value and id (hash
// mode; a plain table has no user fields).
int kq_stringarray_insertstringuser(kq_tstringarray *table, const char *text, int value, int id);
// The same with h, kq_str_getcrccase of text, taken by the caller.
int kq_stringarray_insertstringuserhashed(kq_tstringarray *table, const char *text, int value, int id, int32_t h);
// Clears the entry's user fields.
void kq_stringarray_replacestring(kq_tstringarray *table, int index, const char *text);
// Later entries move down by one.
void kq_stringarray_deletestring(kq_tstringarray *table, int index);
// The entries at indexes (ascending, distinct, in range; else nothing) at
// once: the table ends as after deleting them one by one.
void kq_stringarray_deletestrings(kq_tstringarray *table, const int32_t *indexes, int nb);
int kq_stringarray_getnbstring(kq_tstringarray *table);
// Inside the text buffer: valid until the next insert, replace or delete.
char *kq_stringarray_getstring(kq_tstringarray *table, int index);
// The start of the group of equal texts; -1 when none.
int kq_stringarray_getstringindex(kq_tstringarray *table, const char *text);
int kq_stringarray_getstringindexcase(kq_tstringarray *table, const char *text);
int kq_stringarray_getnextstringindex(kq_tstringarray *table, int index);
int kq_stringarray_getnextstringindexcase(kq_tstringarray *table, int index);

// Hash mode only; otherwise, and out of range, nothing and 0.
void kq_stringarray_setuserpointer(kq_tstringarray *table, int index, void *pointer);
void *kq_stringarray_getuserpointer(kq_tstringarray *table, int index);
void kq_stringarray_setuservalue(kq_tstringarray *table, int index, int value);
int kq_stringarray_getuservalue(kq_tstringarray *table, int index);
void kq_stringarray_setuserid(kq_tstringarray *table, int index, int id);
int kq_stringarray_getuserid(kq_tstringarray *table, int index);

// The SARR chunk is in kq_stringarraychunck.h.

#endif
