#ifndef KQ_STRINGARRAYCHUNCK_H
#define KQ_STRINGARRAYCHUNCK_H

// A string table's stored form, the SARR chunk: name, flags, entries, the
// text buffer and the hash heads.

#include "kq_stringarray.h"

// A null table writes an empty chunk.
void kq_stringarray_savechunck(kq_tstringarray *table, int file);
void kq_stringarray_save(kq_tstringarray *table, const char *name);
kq_tstringarray *kq_stringarray_loadchunck(int file, int end, int offset);
kq_tstringarray *kq_stringarray_load(const char *name);

#endif
