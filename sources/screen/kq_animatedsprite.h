#ifndef KQ_ANIMATEDSPRITE_H
#define KQ_ANIMATEDSPRITE_H

// Animated sprites: equally sized frames kept packed, played at a fixed
// time per frame forwards or backwards, with two decoded pictures (frame 0
// and the current frame), and the ASPR chunk. Main thread only.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tbitmap;
struct kq_txarray;

constexpr int kq_animatedsprite_namesize = 512;

// Bits of flag; the others are kept and saved.
constexpr int32_t kq_animatedsprite_flaglooped = 1;  // wrapped during the last manage
constexpr int32_t kq_animatedsprite_flaginverse = 2; // plays backwards

// Crunch modes: how the frames are packed.
enum kq_tanimatedspritemode : int {
    kq_animatedsprite_moderaw = 0,   // frames as inserted
    kq_animatedsprite_mode565 = 1,   // crunch type 9, against frame 0
    kq_animatedsprite_mode1555 = 2,  // crunch type 11, against frame 0
    kq_animatedsprite_mode4444 = 3,  // crunch type 13, against frame 0
    kq_animatedsprite_modetc10 = 4,  // crunch type 7, selector 10
    kq_animatedsprite_modetc11 = 5,  // crunch type 7, selector 11
    kq_animatedsprite_nbmode = 6
};

struct kq_tanimatedsprite {
    char name[kq_animatedsprite_namesize]; // first: a record pointer is a name pointer
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t flag;
    int32_t crunch;         // kq_tanimatedspritemode
    int32_t freq;           // ms per frame
    int32_t currentcounter; // ms towards the next frame
    int32_t currentindex;
    int32_t shownindex;     // the frame last prepared
    kq_tbitmap *firstbitmap;  // "firstanimatedsprite": frame 0 decoded
    kq_tbitmap *decodebitmap; // "animatedsprite": the current frame decoded
    kq_txarray *bitmaparray;  // kq_tbitmap * cells, owned
};

kq_tanimatedsprite *kq_animatedsprite_new();
// Drops one holder and returns the count left; below 0 the parent callback
// runs and the sprite goes with its frames. 0 for null.
int kq_animatedsprite_free(kq_tanimatedsprite *sprite);
// Frames copied packed; no parent, one owner. Null for null.
kq_tanimatedsprite *kq_animatedsprite_copy(kq_tanimatedsprite *sprite);
kq_tanimatedsprite *kq_animatedsprite_addref(kq_tanimatedsprite *sprite);

// Getters give 0 (null) for a null sprite; setters return the sprite.
int kq_animatedsprite_getref(kq_tanimatedsprite *sprite);
int kq_animatedsprite_getfreq(kq_tanimatedsprite *sprite);
int kq_animatedsprite_getcurrentcounter(kq_tanimatedsprite *sprite);
int kq_animatedsprite_getcurrentindex(kq_tanimatedsprite *sprite);
void *kq_animatedsprite_getparentclass(kq_tanimatedsprite *sprite);
int kq_animatedsprite_isinverseanim(kq_tanimatedsprite *sprite);
int kq_animatedsprite_islooped(kq_tanimatedsprite *sprite);
kq_tanimatedsprite *kq_animatedsprite_setfreq(kq_tanimatedsprite *sprite, int freq);
kq_tanimatedsprite *kq_animatedsprite_setcurrentcounter(kq_tanimatedsprite *sprite, int counter);
kq_tanimatedsprite *kq_animatedsprite_setinverseanim(kq_tanimatedsprite *sprite, int inverse);
kq_tanimatedsprite *kq_animatedsprite_setparentclass(kq_tanimatedsprite *sprite, void *value,
                                                     kq_tparentcallback callback);
char *kq_animatedsprite_getname(kq_tanimatedsprite *sprite);
void kq_animatedsprite_setname(kq_tanimatedsprite *sprite, const char *name);
int kq_animatedsprite_getnbbitmap(kq_tanimatedsprite *sprite);
// The frame itself in mode 0, else the decoded picture (frame 0's own in
// modes 1 to 3 at index 0).
kq_tbitmap *kq_animatedsprite_getcurrentbitmap(kq_tanimatedsprite *sprite);

// The sprite takes the bitmap. The first frame fixes the mode (0 or one
// outside 0..5 chooses it), size and format; later ones are resized and
// converted to frame 0's. Returns the frame count, -1 for a null argument.
int kq_animatedsprite_insertbitmap(kq_tanimatedsprite *sprite, kq_tbitmap *bitmap, int mode, int tolerance);
// Any index is taken modulo the frame count (negative ones too); the
// current one again does nothing but clear the looped bit.
void kq_animatedsprite_setcurrentindex(kq_tanimatedsprite *sprite, int index);
void kq_animatedsprite_initiate(kq_tanimatedsprite *sprite);
// Advances by kq_sys_gettimer(); a freq below 1 counts as 1.
void kq_animatedsprite_manage(kq_tanimatedsprite *sprite);

// The chunk's length (8 for null).
int kq_animatedsprite_savechunck(kq_tanimatedsprite *sprite, int file);
// A refused chunk is reported on the console and gives null; damaged or
// inconsistent frames refuse the whole sprite.
kq_tanimatedsprite *kq_animatedsprite_loadchunck(int file, int size, int position);
// 0 when saved (and for null, the file untouched); -1 when the old file was kept.
int kq_animatedsprite_save(kq_tanimatedsprite *sprite, const char *name);
kq_tanimatedsprite *kq_animatedsprite_load(const char *name);

#endif
