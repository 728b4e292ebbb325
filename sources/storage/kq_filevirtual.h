#ifndef KQ_FILEVIRTUAL_H
#define KQ_FILEVIRTUAL_H

// Virtual-file images: many files packed into one "FVRT" chunk file (the
// writer's version, the contents back to back, then a string-table
// directory: text = stored name, user value = size, user id = offset from
// the first byte of "FVRT"), optionally appended to another file with a
// trailing 32-bit start offset. The builder writes one image at a time;
// mounted images are read by name through kq_file_open in mode 1 as
// windows of their container's handle, newest mount first. Main thread
// only, no locks.

#include <cstdint>

#include "kq_filechunck.h"
#include "kq_parentclass.h"
#include "kq_stringarray.h"

typedef kq_tparentcallback kq_tdeleteparentclass;

// Offsets and sizes inside an image.
constexpr int kq_filevirtual_headersize = kq_filechunck_headersize;
constexpr int kq_filevirtual_verssize = kq_filevirtual_headersize + static_cast<int>(sizeof(int32_t)); // "VERS"
constexpr int kq_filevirtual_firstoffset =
    kq_filevirtual_headersize + kq_filevirtual_verssize + kq_filevirtual_headersize; // 28
// The last writer version whose directory may stand unwrapped in "FVRT".
constexpr int kq_filevirtual_versionoldform = 8785;
constexpr int kq_filevirtual_trailersize = static_cast<int>(sizeof(int32_t));
constexpr int kq_filevirtual_copyblock = 65536;

// One mounted image; records never move while mounted.
struct kq_tfilevirtual {
    char *name;
    void *parentclass;
    kq_tdeleteparentclass deleteparentclass;
    kq_tstringarray *directory; // user id: absolute offset in the container
    int32_t handle;             // -1: unreadable
};

// Builder state, zeroed by kq_filevirtual_createopen.
struct kq_tfilevirtualmake {
    kq_tstringarray *directory; // null while no image is being built
    int32_t handle;
    int32_t runningoffset;
    char temporary[kq_file_namesize]; // the output's save name until the close
    char filename[kq_file_namesize];
};

extern kq_tfilevirtualmake ptr_tfilevirtualmake;

// ---- builder ----

// The output replaces filename only when the close writes it whole.
void kq_filevirtual_createopen(const char *filename);
// 0, or -1 when filesrc is missing, empty or no image is being built.
int kq_filevirtual_createaddfile(const char *filesrc, const char *filedst);
// The files of srcdir (not its subdirectories), sorted by name without
// regard to case, from startfile (negative: 0), nbfile of them (0 or less:
// all); stops at the first file that fails.
int kq_filevirtual_createadddirectory(const char *srcdir, const char *dstdir, int startfile, int nbfile);
// Each file stored as a pack file; returns the add's result.
int kq_filevirtual_createaddpackfile(const char *filesrc, const char *filedst, int level, const char *password,
                                     int crypttype);
int kq_filevirtual_createaddpackdirectory(const char *srcdir, const char *dstdir, int level, const char *password,
                                          int crypttype, int startfile, int nbfile);
// Writes the (enciphered) directory and ends the image; nothing when none
// is being built.
void kq_filevirtual_createclose(const char *password, int crypttype);
int kq_filevirtual_createadddirectorysort(const char *a, const char *b);
// filedst + filesrc + int32 size of the old filedst.
void kq_filevirtual_attach(const char *filesrc, const char *filedst);

// ---- mounting ----

void kq_filevirtual_install();
// Records still mounted are not unmounted.
void kq_filevirtual_uninstall();
// offset -1 reads the image's start from the container's last 4 bytes.
kq_tfilevirtual *kq_filevirtual_insert(const char *filevirtualname, int offset, const char *password, int crypttype);
void kq_filevirtual_delete(kq_tfilevirtual *image);
kq_tfilevirtual *kq_filevirtual_findfile(const char *name, int *index);
int kq_filevirtual_getnamedfile(kq_tfilevirtual *image, const char *filename);
int kq_filevirtual_getfilesize(kq_tfilevirtual *image, int index);
int kq_filevirtual_getfileoffset(kq_tfilevirtual *image, int index);
char *kq_filevirtual_getfilename(kq_tfilevirtual *image, int index);
int kq_filevirtual_getnbfile(kq_tfilevirtual *image);
int kq_filevirtual_getnbfilevirtual();
kq_tfilevirtual *kq_filevirtual_getindexedfilevirtual(int index);
kq_tfilevirtual *kq_filevirtual_getnamedfilevirtual(const char *filevirtualname);
char *kq_filevirtual_getname(kq_tfilevirtual *image);
int kq_filevirtual_gethandle(kq_tfilevirtual *image);
void kq_filevirtual_sethandle(kq_tfilevirtual *image, int handle);
void *kq_filevirtual_getparentclass(kq_tfilevirtual *image);
void kq_filevirtual_setparentclass(kq_tfilevirtual *image, void *parentclass,
                                   kq_tdeleteparentclass deleteparentclass);

// Writes every entry of a plain-directory image under its stored name,
// relative to the current directory; names that would leave it (absolute,
// with a volume or a ".." part) are refused on the console.
void kq_filevirtual_extract(const char *filename);
// The virtual-file image the program embeds (the toolkit's pictures and
// fonts, the splash picture): null and 0 in a binary linked without it.
const void *kq_filevirtual_getimagepointer();
int kq_filevirtual_getimagesize();
// The stored directory of a stand-alone image file, in place.
void kq_filevirtual_encrypt(const char *filename, const char *password, int crypttype);
void kq_filevirtual_decrypt(const char *filename, const char *password, int crypttype);

#endif
