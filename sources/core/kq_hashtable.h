#ifndef KQ_HASHTABLE_H
#define KQ_HASHTABLE_H

// Bucket tables for callers that hash for themselves: a hash picks a bucket
// (its low 8 or 16 bits), an index a cell of that bucket in insertion order.
// No key is compared. A cell may own a sub-table, so that tables nest into
// trees released with their root, each sub-table under its own count.

#include <cstddef>
#include <cstdint>

#include "kq_parentclass.h"
#include "kq_xarray.h"

constexpr int kq_hashtable_nbbucket8 = 256;
constexpr int kq_hashtable_nbbucket16 = 65536;

struct kq_thashtable;

struct kq_thashcell {
    int32_t id;
    int32_t value;
    void *pointer;
    kq_thashtable *table; // owned by the cell, null when none
};

// Pointer-sized fields behind the two ints: pointer at 8, sub-table at 16.
static_assert(offsetof(kq_thashcell, value) == 4 && offsetof(kq_thashcell, pointer) == 8 &&
              offsetof(kq_thashcell, table) == 16);

struct kq_thashtable {
    kq_tparentclass header;
    int32_t wide;          // 0: 256 buckets, 1: 65536
    kq_txarray **buckets;  // null while a bucket is empty
};

kq_thashtable *kq_hashtable_new8();
kq_thashtable *kq_hashtable_new16();
int kq_hashtable_free(kq_thashtable *table);
kq_thashtable *kq_hashtable_addref(kq_thashtable *table);
int kq_hashtable_getref(kq_thashtable *table);
void *kq_hashtable_getparentclass(kq_thashtable *table);
void kq_hashtable_setparentclass(kq_thashtable *table, void *value, kq_tparentcallback callback);

// The new cell's address, valid until its bucket changes.
kq_thashcell *kq_hashtable_insertcell(kq_thashtable *table, int hash, int id, int value, void *pointer);
int kq_hashtable_getnbcell(kq_thashtable *table, int hash);
int kq_hashtable_getid(kq_thashtable *table, int hash, int index);
int kq_hashtable_getvalue(kq_thashtable *table, int hash, int index);
void *kq_hashtable_getpointer(kq_thashtable *table, int hash, int index);
kq_thashtable *kq_hashtable_gethashtable(kq_thashtable *table, int hash, int index);
void kq_hashtable_setid(kq_thashtable *table, int hash, int index, int id);
void kq_hashtable_setvalue(kq_thashtable *table, int hash, int index, int value);
void kq_hashtable_setpointer(kq_thashtable *table, int hash, int index, void *pointer);
// Later cells of the bucket move down by one.
void kq_hashtable_deletecell(kq_thashtable *table, int hash, int index);
void kq_hashtable_deleteallcell(kq_thashtable *table);
// Wide tables only: a new wide sub-table for the cell, replacing (and
// releasing) the one it had.
kq_thashtable *kq_hashtable_inserthashtable(kq_thashtable *table, int hash, int index);
void kq_hashtable_deletehashtable(kq_thashtable *table, int hash, int index);

#endif
