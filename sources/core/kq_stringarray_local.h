#ifndef KQ_STRINGARRAY_LOCAL_H
#define KQ_STRINGARRAY_LOCAL_H

// The string table's record as its stored form (kq_stringarraychunck.cpp)
// builds, reads and repairs it; nobody else uses these.

#include <cstdint>

#include "kq_stringarray.h"

namespace kq_stringarraylocal {

using entry = kq_tstringarrayentry;

constexpr int kq_stringarray_intsize = 4;
constexpr int kq_stringarray_headsbytes = kq_stringarray_nbhash * kq_stringarray_intsize;

bool isplain(const kq_tstringarray *t);
int count(const kq_tstringarray *t);
entry *at(const kq_tstringarray *t, int i);
int32_t *plainat(const kq_tstringarray *t, int i);
char *textat(const kq_tstringarray *t, int offset);
const char *textblock(const kq_tstringarray *t);
int32_t *newheads();
kq_txarray *newentries(bool plain);
// An empty record with its text buffer; no entries or heads yet.
kq_tstringarray *newrecord();
// The chains of a loaded table: rebuilt from the texts, the slots alone
// of a table stored without them, and the check of stored ones.
void rebuildchains(kq_tstringarray *t);
void slotsonly(kq_tstringarray *t);
bool chainsvalid(const kq_tstringarray *t);

} // namespace kq_stringarraylocal

#endif
