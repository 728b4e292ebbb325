#ifndef KQ_ZOVHEADER_H
#define KQ_ZOVHEADER_H

// Precompiled headers: the declarations a compile added since its latest
// pass began (defines, templates, constants, types, functions, class types
// and useclass names) saved as one chunk file, plain (".zph") or packed
// (".zhz"), and merged back into a later compile.

// Oldest version a header may carry, and the ones whose layout differs:
// below 5973 a type has one more int, below 5970 a member one more string,
// and class types are read from 5971.
#include <cstdint>

#include "kq_plugin.h"

constexpr int kq_zov_headerrefused = 5714;
constexpr int kq_zov_headertypeint = 5973;
constexpr int kq_zov_headermemberstring = 5970;
constexpr int kq_zov_headerclasstypes = 5971;

// What a plain header image adds to each compile table, names then their
// bytes, the tables in the reader's order, added to sizes: 1, or 0 for an
// image the reader refuses (sizes unchanged).
constexpr int kq_zov_nbheadersize = 20;
int kq_zov_countprecompiledheader(const void *data, int size, int64_t *sizes);
// Replaces path (kept when the save fails); 1 when written.
int kq_zov_saveprecompiledheader(const char *path);
// Adds the file's entries to the compile state: 1, or 0 for a file without
// a header chunk, a refused version, or a damaged one (nothing added).
int kq_zov_loadprecompiledheader(const char *path);
// The header packed (empty key, no cipher) at path: 1, 0 when nothing was
// produced.
int kq_zov_savecompressedprecompiledheader(char *path);
// The plain reader's result on the unpacked bytes; 0 when the pack holds none.
int kq_zov_loadcompressedprecompiledheader(char *path);
// Ends the compile as a precompiled header at path: the declarations
// saved, then the compile finished and its class released, each failure
// reported on the console.
void kq_zov_precompilezph(const char *path);
// Loads a plain header with its console lines.
void kq_zov_includezph(const char *path);

// Replayed imports. While the callbacks given to begin are lent (import
// callbacks whose phase 0 only merges their module's packed header), phase
// 0 of an import that only they answer, met while the compile tables hold
// no declaration, runs once and is recorded: the tables it filled, the
// temporary names it took. A later such import with the same name, the
// same callbacks in the registry and the same debug mode copies the tables
// instead; any difference records afresh.
void kq_zov_beginimportreplay(const kq_tpluginfunction *callbacks, int count);
void kq_zov_endimportreplay();
// 0: every import runs its callbacks (the record is freed); 1: replays again.
void kq_zov_enableimportreplay(int on);
// Frees the record; forget drops it unfreed (its heap was reset).
void kq_zov_freeimportreplay();
void kq_zov_forgetimportreplay();
// 1 while a record is kept.
int kq_zov_isimportreplayed();
// Phase 0 of imported: run (the import callbacks' walk) or the record's
// copy; the walk's answer.
int kq_zov_importheaders(const char *imported, int (*run)(const char *imported));

#endif
