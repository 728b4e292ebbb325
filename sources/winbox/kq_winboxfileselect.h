#ifndef KQ_WINBOXFILESELECT_H
#define KQ_WINBOXFILESELECT_H

// The file selector over the file layer's volumes and directories, and the
// sorted name lists it shows. Browsing moves the file layer's current
// directory; by default the dialog leaves it where the user stopped, so a
// returned bare name opens relative to it. Main thread only.

#include "kq_winbox.h"

struct kq_txarray;

// Names are 512-byte cells.
constexpr int kq_winbox_filenamesize = kq_winbox_pathsize;
// The column where a row's kind begins; a longer name keeps one blank.
constexpr int kq_winbox_filekindcolumn = 51;

// New arrays of names sorted without regard to case, equal names in the
// reverse of the host's order; the caller frees them. Null when the host
// listed nothing (or the toolkit is not installed); getfile gives an empty
// array when files exist but none has the extension ("*" keeps all).
kq_txarray *kq_winbox_getvol();
kq_txarray *kq_winbox_getdir();
kq_txarray *kq_winbox_getfile(const char *extension);

// The order of kq_xarray_sort with kq_winbox_sortfileselect over 512-byte
// name cells, in n log n steps instead of n squared.
void kq_winbox_sortfilenames(kq_txarray *names);

// A display row: the name, blanks up to the kind column (at least one),
// then the kind text.
void kq_winbox_fileselectrow(char *row, const char *name, const char *kind);

// The dialog's rows in display order: directories, files (with their size
// in Ko, read relative to the current directory), volumes. A new array of
// 512-byte texts; null lists add nothing.
kq_txarray *kq_winbox_fileselectrows(kq_txarray *directories, kq_txarray *files, kq_txarray *volumes);

// The dialog; the path buffer (512 bytes) receives the chosen path or ""
// when cancelled. x and y are not used: the window is centred.
void kq_winbox_fileselect(const char *title, const char *extensions, char *path, int x, int y);

#endif
