#ifndef KQ_FILE_H
#define KQ_FILE_H

// The file layer: int handles into one open-file table over disk files,
// named memory files and read-only windows into other open files. Outcomes
// show only in kq_file_error (0 or -1), in neutral results and in a handle's
// failed status; nothing is printed. Main thread only, no locks.

#include <cstdint>

#include "kq_xarray.h"

constexpr int kq_file_namesize = 512;

// Handle kinds.
constexpr int32_t kq_file_kindnone = 0;
constexpr int32_t kq_file_kinddisk = 1;
constexpr int32_t kq_file_kindwindow = 2;
constexpr int32_t kq_file_kindmemory = 3;
constexpr int32_t kq_file_kindclosed = 4;

constexpr int32_t kq_file_statusok = 0;
constexpr int32_t kq_file_statusfailed = -1;

// Read-ahead size the program's start-up sets.
constexpr int kq_file_startupcachesize = 8192;

// One slot of the open-file table.
struct kq_tfilehandle {
    int32_t kind;
    int32_t status;       // -1 for good after a host failure: only close works
    void *driverfile;     // disk: the host file
    int32_t container;    // window: handle of the file holding the window
    int32_t entry;        // memory: table position; window: index in its image
    int32_t mode;         // 0 write (and read), 1 read
    int32_t position;
    int32_t size;         // as known to this handle
    int32_t windowoffset; // window: absolute position of its first byte
    int32_t cachesize;    // read-ahead bytes, taken from the global at open
    int32_t cachecursor;  // file position of the next cached byte, -1: no window
    int32_t cachebase;    // file position of the cache buffer's first byte
    uint8_t *cachebuffer; // allocated at the first buffered read
};

struct kq_tfilememoryentry {
    char *name;              // heap copy, length + 1 bytes
    kq_txarray *bytes;       // fast array of 1-byte cells
    const uint8_t *borrowed; // read in place instead of bytes until a write or a kill
    int32_t borrowedsize;
};

struct kq_tfileglobal {
    int32_t nbhandle;
    kq_tfilehandle *handles;
    int32_t nbmemory;
    kq_tfilememoryentry *memories; // oldest first
    kq_txarray *chunckstack;       // the chunk layer's, created by its first use
    int32_t cachesize;
};

extern kq_tfileglobal ptr_tfileglobal;
extern int kq_file_error;

// ---- handles ----

// Mode 0 writes (never truncates; a missing disk file is created), mode 1
// reads. A name of 512 characters or more is refused.
void kq_file_open(const char *name, int *handle, int mode);
void kq_file_close(int handle);
int kq_file_getpos(int handle);
// Oldest memory file of the name first; 0 for an empty or missing name.
int kq_file_getsize(const char *name);
// Replaces "$key$" (any case) by the value of every system-field key whose
// control is "envvar"; each occurrence once, so a value holding its own
// pattern ends. The 512-byte buffer cuts the result at 511 characters.
void kq_file_convertenvvarname(char *path);

// ---- bytes ----

// Reads and writes move the position by the bytes actually delivered; a
// host read that comes up short (the file shrank) lowers the handle's size.
int kq_file_read(int handle, void *buffer, int n);
int kq_file_write(int handle, const void *buffer, int n);
// The next n bytes of a memory file in place, the position moved past them
// as a read of n moves it; null, nothing moved, for any other handle or
// fewer than n bytes left. Valid until the memory file is written or removed.
const void *kq_file_readinplace(int handle, int n);
// origin 0 start, 1 current, 2 end; the position is clamped to 0 .. size.
void kq_file_seek(int handle, int offset, int origin);
void kq_file_resetcache(int handle);
// Rounded down to a multiple of 4 (negative: 0); handles opened later use it.
void kq_file_setcachesize(int bytes);
int kq_file_getcachesize();

// ---- typed values (little-endian; int64, long and pointers take 4 bytes) ----

// Reads return the bytes delivered; a value not delivered whole reads as 0.
int kq_file_writeint8(int handle, int value);
int kq_file_readint8(int handle, int *value);
int kq_file_readuint8(int handle, int *value);
int kq_file_writeint16(int handle, int value);
int kq_file_readint16(int handle, int *value);
int kq_file_readuint16(int handle, int *value);
int kq_file_writeint32(int handle, int value);
int kq_file_readint32(int handle, int *value);
int kq_file_readuint32(int handle, int *value);
int kq_file_writeint64(int handle, int value);
int kq_file_readint64(int handle, int *value);
int kq_file_readuint64(int handle, int *value);
int kq_file_writeint(int handle, int value);
int kq_file_readint(int handle, int *value);
// The low 32 bits; read back sign-extended.
int kq_file_writelong(int handle, long value);
int kq_file_readlong(int handle, long *value);
// The low 32 bits of the address; read back zero-extended, never to be used
// as an address.
int kq_file_writevoid(int handle, const void *value);
int kq_file_readvoid(int handle, void **value);
int kq_file_writefloat32(int handle, float value);
int kq_file_readfloat32(int handle, float *value);
int kq_file_writefloat(int handle, float value);
int kq_file_readfloat(int handle, float *value);
// A float widened to a double in the file.
int kq_file_writefloat64(int handle, float value);
int kq_file_readfloat64(int handle, float *value);
int kq_file_writecpu(int handle, const void *buffer, int n);
int kq_file_readcpu(int handle, void *buffer, int n);
// The whole 512-byte buffer. A read always leaves the buffer terminated.
int kq_file_writestring(int handle, const char *string);
int kq_file_readstring(int handle, char *string);

// ---- memory files ----

// Names compare without regard to ASCII case and may repeat; the newest
// entry of a name wins everywhere except kq_file_getsize.
kq_txarray *kq_filememory_directcreate(const char *name);
int kq_filememory_directinstall(const char *name, const void *data, int n);
// As directinstall, but the n bytes are read where they are, not copied:
// they must stay unchanged until the entry is uninstalled. A write, a kill
// or kq_filememory_getbuffer takes a copy first; data is never written.
int kq_filememory_borrowinstall(const char *name, const void *data, int n);
// 0 (nothing installed) for a missing or empty file, -1 when it cannot be
// opened, 1 when installed.
int kq_filememory_install(const char *name);
void kq_filememory_getbuffer(const char *name, void **pointer, int *size);
// Open handles on the removed entry fail from then on.
void kq_filememory_uninstall(const char *name);
int kq_filememory_isinstalled(const char *name);
void kq_file_openinmemory(const char *name, int *handle, int mode);
// Mode 0: the disk file is replaced by the memory file's bytes.
void kq_file_closeinmemory(int handle);

// ---- whole files, directories, volumes ----

// The zero-filled tracked block is the caller's; untouched when 0 is returned.
int kq_file_load(const char *name, void **buffer);
void kq_file_save(const char *name, const void *data, int n);

// Saves that keep the old file when they fail: opensave opens "<name>.tmp"
// beside a disk file (a memory file is written in place) and closesave
// renames it over the target only when every write went through. temporary
// is a 512-byte buffer that carries the name between the two. opensave
// gives -1 in *handle when nothing can be opened; closesave gives 0 when
// saved, -1 when the old file was kept.
void kq_file_opensave(const char *name, int *handle, char *temporary);
int kq_file_closesave(int handle, const char *name, const char *temporary);
// Copy and middle refuse a target that names the source.
void kq_file_copy(const char *source, const char *target);
void kq_file_backup(const char *name);
void kq_file_append(const char *source, const char *target);
void kq_file_middle(const char *source, const char *target, int offset, int length);
// A memory file is emptied and stays installed; images are never touched.
void kq_file_kill(const char *name);

void kq_file_createdirectory(const char *name);
void kq_file_deletedirectory(const char *name);
// Every prefix ending in "/": "a/b/c" makes a/ and a/b/.
void kq_file_createdirectoryrecursive(const char *path);
// The same prefixes, longest first; only empty directories go.
void kq_file_deletedirectoryrecursive(const char *path);
int kq_file_setcurrentdirectory(const char *name);
void kq_file_getcurrentdirectory(char *buffer);
int kq_file_setparentdirectory();
int kq_file_setrootdirectory();
int kq_file_setcurrentvolume(const char *name);
void kq_file_getcurrentvolume(char *buffer);
// Files, directories and volumes share one enumeration state.
void kq_file_getfirstfile(char *buffer);
void kq_file_getnextfile(char *buffer);
void kq_file_closegetfile();
void kq_file_getfirstdirectory(char *buffer);
void kq_file_getnextdirectory(char *buffer);
void kq_file_closegetdirectory();
void kq_file_getfirstvolume(char *buffer);
void kq_file_getnextvolume(char *buffer);
void kq_file_closegetvolume();

// ---- asynchronous reads ----

struct kq_tfileasync {
    int32_t handle;
    int32_t total;
    int32_t done;
    void *buffer;
    int32_t step;
};

// Never null. Without background reads of the driver, each poll reads one
// step; a step of 0 or less reads the rest at once.
kq_tfileasync *kq_file_asyncstart(int handle, int total, void *buffer, int step);
// 1 while incomplete, 0 when complete or for null.
int kq_file_asyncread(kq_tfileasync *request);
// Completes the read and frees the record; null is ignored.
void kq_file_asyncstop(kq_tfileasync *request);

#endif
