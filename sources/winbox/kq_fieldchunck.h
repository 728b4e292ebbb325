#ifndef KQ_FIELDCHUNCK_H
#define KQ_FIELDCHUNCK_H

// A field's stored form, the FIEL chunk: its keys, its sub-fields and its
// documents, the text document stored by the text editor itself. It sits
// with the editor because the field's chunk holds the editor's.

#include <cstdint>

#include "kq_field.h"

// ---- chunk form: one FIEL chunk ----

// Bytes of one key in the key stream: name, value, control, id, colour.
constexpr int kq_field_streamkeysize = kq_fieldkey_namesize + kq_fieldkey_valuesize + kq_fieldkey_controlsize + 4 + 4;
// Writer versions of the older layouts.
constexpr int kq_field_versionoldest = 256;
constexpr int kq_field_versionnode = 2067;     // from here keys inside NODE
constexpr int kq_field_versionstream = 8529;   // from here the key stream
constexpr int kq_field_versionpackedname = 8530;
// Sub-fields nested deeper than this are not read.
constexpr int kq_field_maxdepth = 64;

// A null field writes a header-only FIEL; the final chunk close's result.
int kq_field_savechunck(kq_tfield *field, int file);
// The first FIEL (or KINF) from start inside the handle's current chunk
// (up to end at the top level); values are taken as stored.
kq_tfield *kq_field_loadchunck(int file, int end, int start);
// The FIEL (or KINF) chunk from start to stop, inside a parent up to end,
// read as kq_field_loadchunck reads it but from the file's bytes held in
// memory (from the file position base up to limit); false (and nothing
// given) when the chunk opens must read it.
bool kq_field_loadheld(const uint8_t *bytes, int64_t base, int64_t limit, int end, int64_t start, int64_t stop,
                       kq_tfield **field);
// The same for a field nested depth deep (past kq_field_maxdepth, null),
// silent when no FIEL is there: for the documents a field holds, whose
// own fields go on counting.
kq_tfield *kq_field_loadchunckdepth(int file, int end, int start, int depth);
// The GRPH child's writer and reader, lent by the graph module
// (kq_grapheditor.cpp): save writes the whole GRPH chunk (the empty one for
// no graph), load reads the GRPH found from offset inside the open FIEL
// with the field's depth plus one. Unset, and for a GRPH that does not
// load, its payload is kept as stored and written back unchanged.
void kq_field_setgraphchunck(int (*save)(kq_tgrapheditor *graph, int file),
                             kq_tgrapheditor *(*load)(int file, int end, int offset, int depth));
int kq_field_save(kq_tfield *field, const char *name);
kq_tfield *kq_field_load(const char *name);
// Test seam: 0 has each key's FIEL found by a chunk open (the reference),
// 1 (the default) by one walk over the node's bytes.
void kq_field_setkeywalk(int on);
// Test seam: 0 has a FIEL read by its chunk opens alone; 1 (the default)
// reads it at once and takes it apart in memory where it can.
void kq_field_setwholeread(int on);

#endif
