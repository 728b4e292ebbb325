#ifndef KQ_BVALE_H
#define KQ_BVALE_H

// The paint tool's picture files: the load dialog the other editors share,
// and the name of the picture the tool works on. Main thread only.

struct kq_tbitmap;

constexpr int kq_bvale_namesize = 512;

struct kq_tbvale {
    char filename[kq_bvale_namesize]; // the remembered path; empty at the start
};

extern kq_tbvale ptr_tbvale;

// The file selector's filter for loading: the built-in extensions, then ","
// and the extension each "kq_bitmap_extensionload" plug-in writes (slot 0
// null, slot 1 a 512-byte buffer), in registry order; cut to fit size.
void kq_bvale_getloadextensions(char *list, int size);
// Asks for a picture with "Load picture" and reads it with
// kq_bitmap_loadall: the caller's new picture, or null when cancelled or
// unreadable. A chosen path is remembered before it is read.
kq_tbitmap *kq_bvale_load();

// Lends the load dialog and the render-type names to the editors below the
// tools (the text editor's "Bitmap" / "Insert", the particle editor), and
// the help browser to the IDE's "Browse help".
void kq_bvale_lend();

#endif
